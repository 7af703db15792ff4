#pragma once
// A content archive: a packed resource file that carries a library of sounds,
// presets and loops with the library's description as the member
// "/.veltraxon/archive.xml" (always stored uncompressed). Members whose leaf
// name begins with "." are hidden from listings, and the description is
// hidden from every path filter. Two kinds exist, told apart by file type:
// "qebsound" archives and the older "tonvale" ones; the description's
// "ArchiveInfoVersion" says which (below 2 tonvale).

#include "media/content/archiveinfo.h"

#include "storage/archives/fresourcearchive.h"

class FFileType;
class FNPath;
class UProgressHook;

namespace WzMedia
{

class ContentPack : public FResourceArchive
{
    CM_DECLARE_CLASS_IDENTITY(ContentPack, FResourceArchive)

public:
    static constexpr const char* kArchiveInfoPath = "/.veltraxon/archive.xml";

    ContentPack();
    // The path is copied by the base.
    explicit ContentPack(FPath* path);
    // Over a stream the caller opened; the base keeps a reference.
    explicit ContentPack(FStream* stream);
    ContentPack(const ContentPack&) = delete;
    ContentPack& operator=(const ContentPack&) = delete;
    ~ContentPack() override;

    FClass* classInfo() const override { return &classRecord; }
    static FClass classRecord;
    // A new, unopened pack on the same file with the same description and a
    // wrapper of its own around the same caller's filter.
    CmObject* clone() const override;

    // Lists a folder without the members whose names begin with ".".
    FFileIterator* newIterator(FPath* folder, bool resolveAliases) override;
    // The resource file and its description; false without a readable one
    // (the base stays open: callers release the object).
    bool open() override;
    // The caller's filter (not owned; null allowed) behind one that rejects
    // the description (also installed, around none, from the start).
    void setPathFilter(IResourceArchivePathFilter* filter) override;
    // The description member first; without it (or with a description of
    // neither identifier, edition nor names) no directory is written.
    bool writeDirectory() override;

    // The description takes what `source` stores; its answer.
    bool setArchiveInfo(CmObject* source);
    // `target` takes what the description stores; its answer.
    bool getArchiveInfo(CmObject* target);
    ArchiveInfo& getInfo() { return info; }
    // The description's edition as a number; 0 when it is none (empty, not
    // all digits, out of range).
    int32 getEditionNumber() const;

    bool readArchiveInfo();
    bool writeArchiveInfo();
    // Appends the stream's bytes unchanged at the end of this archive's file
    // and records them, uncompressed, in the entry.
    bool storeStreamRaw(FStream* source, FResourceEntry* entry);

    // Writes the next edition of this library at `target` from the files of
    // `folder` (its ".veltraxon/archive.xml" gives the description, whose
    // edition becomes this one's plus 1): a member whose file is unchanged
    // is copied as stored, byte for byte; a new or changed file is written
    // anew; empty files are left out. Refuses this archive's own file; the
    // new archive is written beside the target and put in its place once
    // finished, so a failure leaves the target as it was.
    bool updateFromFolder(FNPath* folder, FNPath* target, UProgressHook* progress);

    // The two kinds' file types.
    static FFileType& qebsoundType();
    static FFileType& tonvaleType();
    // The kinds' content detectors: both accept the same bytes (a resource
    // file's header line), and qebsound registers first, so detection
    // never answers tonvale.
    static FFileType* detectQebsound(const void* data, int32 size);
    static FFileType* detectTonvale(const void* data, int32 size);
    // Registers both kinds (file type, content detector, virtual file
    // system handler), qebsound first; later calls do nothing.
    static bool registerKinds();

private:
    class DescriptionFilter;

    bool mergeFolder(FResourceEntry* parent, FPath* folder, ContentPack* target, UProgressHook* progress);
    // The member's stored bytes appended to the target's file as they are;
    // the target entry takes this one's compressed flag and sizes.
    bool copyEntryRaw(FPath* member, ContentPack* target, FResourceEntry* targetEntry);
    int64 copyEntryBytes(FFileArchiveNode* node, ContentPack* target);

    ArchiveInfo info;
    DescriptionFilter* wrapper = nullptr;
    // A running update's progress: bytes of the folder merged so far, and
    // the power of ten they are reported in.
    int64 mergedBytes = 0;
    int64 progressScale = 1;
};

// Lists one folder of a content pack without the hidden members.
class ContentPackIterator : public FFileArchiveIterator
{
    CM_DECLARE_CLASS_IDENTITY(ContentPackIterator, FFileArchiveIterator)

public:
    using FFileArchiveIterator::FFileArchiveIterator;
    CmObject* clone() const override { return new ContentPackIterator(*this); }
    FPath* next() override;
};

// A pack on the path whose open succeeded, or null. One reference.
ContentPack* openContentPack(FPath* path);

} // namespace WzMedia
