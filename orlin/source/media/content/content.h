#pragma once
// One content library as the content manager records it: the archive file,
// its kind ("qebsound" or "tonvale"), the identity its description gives
// (identifier and edition), its family and name, and whether it may be
// missing without a question. The open archive is kept while the library is
// mounted.

#include "base/files/fnpath.h"
#include "base/object/cmobject.h"
#include "base/object/fuid.h"

#include <string>

namespace WzMedia
{

class ContentPack;

class Content : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::Content, CmObject)

public:
    Content() = default;
    explicit Content(const FNPath& path) : path(path) {}
    // Every field but the open archive.
    Content(const Content& other);
    Content& operator=(const Content&) = delete;
    ~Content() override;

    FClass* classInfo() const override { return &classRecord; }
    static FClass classRecord;
    CmObject* clone() const override { return new Content(*this); }

    // Records without identifiers are equal by path; otherwise by identifier
    // text, so one with an identifier never equals one without.
    bool isEqual(const CmObject* other) const override;
    // 0 for equal records, -1 otherwise.
    int32 compare(const CmObject* other) const override;

    // "ArchiveID", "Protocol", "Name" (16-bit texts), "Path" (the path's own
    // attributes), "NoWarning" and "Version", in this order.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // Opens the archive of a record of a known kind and takes its identity;
    // true when it is open already.
    bool open();
    // Reads the file's description without keeping the archive: the kind
    // follows from its format version (below 2 tonvale), then the identity.
    bool readInfo();
    // A record of the file whose description reads, or null. One reference.
    static Content* createFromFile(const FNPath& path);
    // Closes and lets go of the open archive; false without one.
    bool close();

    // The protocol, "://" and the identifier text.
    std::string url() const { return protocol + "://" + identifierText; }
    bool noWarning() const { return optional; }
    // 1 when this edition is higher, -1 when lower or `other` is no record.
    int32 compareEditions(const CmObject* other) const;

    ContentPack* getArchive() const { return archive; }
    const FNPath& getPath() const { return path; }

    FNPath path;
    std::string protocol;
    std::string identifierText;
    Veltraxon::FUID identifier;
    std::u16string family;
    std::u16string name;
    int32 edition = -1;
    bool optional = false;

private:
    // The identity from an open pack's description.
    void takeIdentity(ContentPack& pack);

    ContentPack* archive = nullptr;
};

} // namespace WzMedia
