#pragma once
// The packed resource file: a whole folder tree in one file.
//
// Layout: the 25-byte header line "Veltraxon Resource File" CR LF, the stored
// bytes of every file back to back, a directory with one record per entry, and
// a trailer at the very end whose last four bytes are the format code ("QKZF"
// version 1, "QKZ2" version 2, "QKZ3" version 3). The trailer gives the
// directory's size and record count, and from version 2 on the class
// identifier of the compression engine of compressed entries. Versions 1 and 2
// store positions and sizes as 32-bit numbers, version 3 as 64-bit numbers.
// The directory lists the root's children in pre-order; a folder's records are
// followed by an end marker, a folder record named "..". Integers are
// little-endian.
//
// FResourceArchive reads the directory into the node tree of FFileArchive and
// writes such files (from a folder, or from an archive with its changes). A
// file comes from anywhere (skins, packed projects, content), so reading
// trusts nothing in it: the trailer and the directory must lie inside the
// file, record counts are bounded by the directory's size, folders nest at
// most FFileArchive::kMaxDepth deep, a tree holds at most kMaxEntries
// entries, entries whose names are no plain path component and folders that
// repeat the name of an earlier folder beside them (ignoring case) are left
// out, and an entry whose bytes do not lie inside the file cannot be opened.

#include "storage/archives/ffilearchive.h"

#include "base/strings/vstring.h"

class FCompressionEngine;
class FReusableCompressor;
class FResourceArchive;
class FResourceEntry;
class FFileType;
class FMemoryStream;

// Listens to the writing of an archive and filters what is packed.
class IResourceArchivePathFilter
{
public:
    virtual ~IResourceArchivePathFilter() = default;

    // Virtual operations in slot order.
    // Whether the file or folder is packed.
    virtual bool accept(FPath* /*item*/) { return true; }
    virtual void willWriteEntry(FResourceArchive* /*archive*/, FResourceEntry* /*entry*/) {}
    // An entry could not be opened while saving; clearing `abort` skips it.
    virtual void onOpenError(FResourceArchive* /*archive*/, FResourceEntry* /*entry*/, bool* /*abort*/) {}
};

// A format code registered in addition to the three built-in ones.
class ArchiveFormatDesc : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(ArchiveFormatDesc, CmObject)

    ArchiveFormatDesc(uint32 code = 0, int16 version = 0, bool defaultForWriting = false)
        : code(code), version(version), defaultForWriting(defaultForWriting)
    {
    }

    // Appends a record to the process-wide registry (start-up only).
    static void registerFormat(uint32 code, int16 version, bool defaultForWriting);
    // The version of a code; 0 when it is unknown.
    static int16 versionOfCode(uint32 code);
    // The code written for a version.
    static uint32 codeForVersion(int16 version);
    // The four bytes of a code text as stored in a file.
    static constexpr uint32 makeCode(const char (&text)[5])
    {
        return static_cast<uint32>(static_cast<uint8>(text[0])) |
               static_cast<uint32>(static_cast<uint8>(text[1])) << 8 |
               static_cast<uint32>(static_cast<uint8>(text[2])) << 16 |
               static_cast<uint32>(static_cast<uint8>(text[3])) << 24;
    }

    uint32 code;
    int16 version;
    bool defaultForWriting;
};

// The trailer as it is in the file.
struct ResourceFileTrailer
{
    static constexpr int32 kSizeV1 = 16;
    static constexpr int32 kSizeV2 = 48;
    static constexpr uint32 kCodeV1 = ArchiveFormatDesc::makeCode("QKZF");
    static constexpr uint32 kCodeV2 = ArchiveFormatDesc::makeCode("QKZ2");
    static constexpr uint32 kCodeV3 = ArchiveFormatDesc::makeCode("QKZ3");

    char engineId[32] = {};
    int32 directorySize = 0;
    int32 recordCount = 0;
    int32 trailerSize = kSizeV1;
    uint32 code = kCodeV1;

    // Zero identifier, the size and code of the version.
    void init(int16 version, int32 count, int32 size);
    // The fields after the code, from the stream's position (the identifier
    // only for versions above 1); the code is kept. False on a short read.
    bool read(FStream* stream);
    // Identifier (versions above 1), sizes, count and code.
    bool write(FStream* stream) const;
    // 0 when the code is unknown.
    int16 version() const;
    // Version above 1 and the text parses to a valid identifier.
    bool hasEngineId() const;
    bool getEngineId(Veltraxon::FUID& id) const;
    void setEngineId(const Veltraxon::FUID& id);
};

class FResourceEntry : public FFileArchiveNode
{
    CM_DECLARE_CLASS(FResourceEntry, FFileArchiveNode)

    enum Flags : int32
    {
        kFolder = 1,
        kFile = 2,
        kCompressed = 4,
        kNameText = 8
    };
    // Names longer than this many UTF-16 units are cut.
    static constexpr int32 kMaxNameLength = 255;

    explicit FResourceEntry(int32 flags = kFile) : flags(flags) {}
    FResourceEntry(const FResourceEntry& other);

    bool isFolder() const override { return (flags & kFolder) != 0; }
    void getDisplayName(Veltraxon::String& out) const override { out = name; }
    void getName(Veltraxon::String& out) const override { out = name; }
    void setName(const char16* text) override;
    int64 getOffset() const override { return offset; }
    int64 getStoredSize() const override { return storedSize; }
    int64 getOriginalSize() const override { return uncompressedSize; }

    // One directory record; the read answers false when the record is cut off.
    bool readRecord(FStream* stream, int16 version);
    bool writeRecord(FStream* stream, int16 version);

    int32 getFlags() const { return flags; }
    void setFlags(int32 value) { flags = value; }
    bool isCompressed() const { return (flags & kCompressed) != 0; }
    const Veltraxon::String& getNameText() const { return name; }
    void setPositions(int64 newOffset, int64 stored, int64 uncompressed)
    {
        offset = newOffset;
        storedSize = stored;
        uncompressedSize = uncompressed;
    }

private:
    int32 flags;
    int64 offset = 0;
    int64 storedSize = 0;
    int64 uncompressedSize = 0;
    Veltraxon::String name;
};

class FResourceArchive : public FFileArchive
{
    CM_DECLARE_ABSTRACT_CLASS(FResourceArchive, FFileArchive)

    // packFolder options.
    enum PackOptions : int16
    {
        kIncludeSubfolders = 1,
        kCompress = 2,
        kDropEmptyFolders = 4
    };
    static constexpr const char* kHeader = "Veltraxon Resource File\r\n";
    static constexpr int32 kHeaderSize = 25;
    // Entries a read tree keeps, well above the largest content library.
    static constexpr int32 kMaxEntries = 1 << 20;
    static constexpr int32 kDataBlockSize = 65536;
    // The initial compression level, on the engine's scale of 0 to 1.
    static constexpr float kCompressionLevel = 0.5f;

    // The program-wide level at which every archive written from now on
    // tries and compresses its entries (kCompressionLevel at first).
    static void setCompressionLevel(float level);
    static float getCompressionLevel();

    // An archive without a path (the class record's create function).
    FResourceArchive();
    // The path is copied by the base.
    explicit FResourceArchive(FPath* path);
    // Over a stream the caller opened; the base keeps a reference.
    explicit FResourceArchive(FStream* stream);
    ~FResourceArchive() override;

    // A new, unopened archive on the same file or stream.
    CmObject* clone() const override;

    // FFileSystem
    FStream* openFile(FPath* path, int32 mode, int* error) override;
    int64 getStreamSize(FStream* stream) override;

    // FFileArchive
    bool packFolder(FPath* folder, int16 options, UProgressHook* progress,
                    const Veltraxon::FUID* engineId) override;
    bool open() override;
    bool saveChanges(uint8 options, FPath* destination, UProgressHook* progress) override;
    bool close() override;
    FFileArchiveNode* newNode(bool isFolder) override;

    // Own virtual operations, in slot order.
    // Starts a new file holding only the header; option 2 compresses.
    virtual bool create(uint8 options, const Veltraxon::FUID* engineId);
    // Not owned.
    virtual void setPathFilter(IResourceArchivePathFilter* filter);
    // The engine of that class identifier, or the default engine for null.
    virtual bool setCompressionEngine(const Veltraxon::FUID* engineId);
    // Directory and trailer at the stream's position.
    virtual bool writeDirectory();

    // Appends one entry's data at the archive stream's position and fills the
    // entry's positions.
    bool writeEntryData(FStream* source, FResourceEntry* entry, UProgressHook* progress);

    FCompressionEngine* getCompressionEngine() const { return engine; }
    // Directory records the last open left out (names that are no plain path
    // component, folders too deep, a directory cut off before its count),
    // each counted with what lies below it: an extraction of such a file is
    // not the whole of what it names.
    int32 countLeftOut() const { return leftOut; }
    IResourceArchivePathFilter* getPathFilter() const { return pathFilter; }

    // Registers the file type, its content detector and the virtual file
    // system's handler; later calls do nothing. Always true.
    static bool registerFileType();
    // The resource file type ("Veltraxon Resource File", "QKZF", "qkz").
    static FFileType& getFileType();
    // Whether the bytes begin with the header line.
    static bool hasHeader(const void* data, int32 size);

private:
    // Writes the header after create or packFolder opened the file.
    bool startFile(uint8 options, const Veltraxon::FUID* engineId);
    // Reads the directory held in `directory`; false when it is damaged.
    bool readDirectory(FMemoryStream& directory, int32 count, int16 version);
    int32 writeRecords(FFileArchiveNode* parent, FStream* out, int16 version);
    bool addFolderContents(FResourceEntry* parent, FPath* folder, int16 options, UProgressHook* progress,
                           bool* cancelFlag, int32 depth);
    bool copyEntryData(FResourceArchive* target, FFileArchiveNode* node, UProgressHook* progress);
    void releaseEngine();

    FCompressionEngine* engine = nullptr;
    // The engine's codec and block for the entries written, made with the
    // first compressed entry and kept until the engine goes.
    FReusableCompressor* entryCodec = nullptr;
    IResourceArchivePathFilter* pathFilter = nullptr;
    int32 leftOut = 0;
};
