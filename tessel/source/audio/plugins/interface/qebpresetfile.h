#pragma once
// The plug-in preset file ("qebpreset"): a 48-byte header ("QEB3", version,
// the class identifier as 32 hex digits, the offset of the chunk directory),
// the chunks one after the other, and the directory ("List", a count, then
// kind, offset and size of each chunk). All integers little-endian, no
// padding. `PresetFile` reads and writes it over any plug-in byte stream and
// keeps no file open itself; a plug-in reads its chunk through a window of
// the stream that ends with the chunk. `Char16Buffer` is the bounded 16-bit
// text helper of the interface layer, `FileStream` a byte stream on a C file.

#include "audio/plugins/interface/qebinterfaces.h"

#include <atomic>
#include <cstdio>
#include <functional>

namespace Veltraxon
{
namespace Qeb
{

using ChunkID = char[4];

enum ChunkType
{
    kHeader,
    kComponentState,
    kControllerState,
    kProgramData,
    kMetaInfo,
    kChunkList,
    kNumPresetChunks
};

// The four characters of a kind, in the table's order.
const ChunkID& getChunkID(ChunkType type);

class PresetFile
{
public:
    static constexpr int32 kMaxEntries = 128;
    static constexpr int64 kHeaderSize = 48;
    static constexpr int64 kListOffsetPos = 40;

    struct Entry
    {
        ChunkID id;
        int64 offset;
        int64 size;
    };

    // Retains the stream until destruction.
    explicit PresetFile(IBStream* stream);
    PresetFile(const PresetFile&) = delete;
    PresetFile& operator=(const PresetFile&) = delete;
    virtual ~PresetFile();

    const FUID& getClassID() const { return classId; }
    void setClassID(const FUID& id) { classId = id; }
    int32 getEntryCount() const { return entryCount; }
    const Entry& at(int32 index) const { return entries[index]; }
    IBStream* getStream() const { return stream; }

    bool readChunkDirectory();
    bool writeFileHeader();
    // At the current position; patches its offset into the header.
    bool writeChunkDirectory();

    bool putComponentState(IComponent* component);
    bool putControllerState(IEditController* controller);
    bool putProgramDataFromStream(IBStream* source, int32 listId);
    // Size -1: the length of the zero-terminated text, written without it.
    bool putMetaInfo(const char8* xml, int32 size = -1);

    bool applyComponentState(IComponent* component);
    bool applyComponentStateToController(IEditController* controller);
    bool applyControllerState(IEditController* controller);
    // `expectedListId` -1 takes any list.
    bool applyProgramData(IProgramDataAccess* access, int32 expectedListId, int32 programIndex);
    // Without a buffer: the chunk's size in `size`, true when above 0. With
    // one: at most `size` bytes (and no more than the file holds) read, `size`
    // set to the count read.
    bool getMetaInfo(char8* buffer, int32& size);
    // Positions the stream where a new "Info" chunk goes: at an "Info" chunk
    // that is the last chunk of the file, else after the last chunk, or at 48
    // for an empty directory.
    bool rewindForMetaInfo();

    const Entry* findChunk(ChunkType which) const;
    bool openChunk(Entry& entry, ChunkType which);
    bool closeChunk(Entry& entry);
    bool expectChunkKind(ChunkType which);

    // Component state, then controller state and meta information when given.
    static bool writePresetFile(IBStream* stream, const FUID& classId, IComponent* component,
                                IEditController* controller = nullptr, const char8* xml = nullptr,
                                int32 xmlSize = -1);
    // The same into a file at `path`, through a temporary name beside it:
    // the file is written, synced and renamed into place, so that a failed
    // save leaves an earlier file of that name as it was and no partial file.
    static bool savePresetFile(const char8* path, const FUID& classId, IComponent* component,
                               IEditController* controller = nullptr, const char8* xml = nullptr,
                               int32 xmlSize = -1);
    // The class identifier must match before any plug-in call.
    static bool readPresetFile(IBStream* stream, const FUID& classId, IComponent* component,
                               IEditController* controller = nullptr);
    // Replaces the meta information of the preset file at `path` (size -1: the
    // text's length): a copy is given the new "Info" chunk where
    // rewindForMetaInfo puts it, then the directory, is cut behind it, synced
    // and renamed over the file. False, the file untouched, when it does not
    // read or its "Info" chunk is not the last one.
    static bool replaceMetaInfo(const char8* path, const char8* xml, int32 size = -1);

private:
    bool seekTo(int64 position);
    bool readBytes(void* data, int32 size);
    bool writeBytes(const void* data, int32 size);
    bool streamSize(int64& size);
    // Seeks to the chunk; null when it is absent or cannot be reached.
    const Entry* seekToChunk(ChunkType which);

    IBStream* stream;
    FUID classId;
    Entry entries[kMaxEntries];
    int32 entryCount = 0;
};

// A 16-bit text buffer of a given capacity in units.
class Char16Buffer
{
public:
    Char16Buffer(char16* units, int32 capacity) : units(units), capacity(capacity) {}

    // Units before the first zero; the capacity when there is none.
    int32 length() const;
    void assign(const char16* text, int32 n = -1);
    void assignAscii(const char8* text, int32 n = -1);
    void copyTo(char16* target, int32 size) const;
    void copyToAscii(char8* target, int32 size) const;
    void printDecimal(double value);
    bool scanDecimal(double& value) const;

private:
    char16* units;
    int32 capacity;
};

// A plug-in byte stream on a C file, which it owns.
class FileStream final : public IBStream
{
public:
    // "rb", "wb", ... as the C library takes them; null when the file does not open.
    static IBStream* open(const char8* path, const char8* mode);
    // Takes over an open file.
    static FileStream* adopt(std::FILE* file) { return file ? new FileStream(file) : nullptr; }

    // Flushes the C library's buffer and the system's to the disk.
    bool sync();
    // Cuts the file at the current position.
    bool truncateHere();

    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return ++refCount; }
    uint32 release() override;
    tresult read(void* buffer, int32 numBytes, int32* numBytesRead = nullptr) override;
    tresult write(const void* buffer, int32 numBytes, int32* numBytesWritten = nullptr) override;
    tresult seek(int64 pos, int32 mode, int64* result = nullptr) override;
    tresult tell(int64* pos) override;

private:
    explicit FileStream(std::FILE* file) : file(file) {}
    ~FileStream();
    std::atomic<uint32> refCount{1};
    std::FILE* file;
};

// Writes a file through a temporary name beside `path`: `write` fills the
// temporary file (a read-write stream, kept with the mode a replaced file
// had), which is then synced and renamed into place, the folder synced; on
// any failure it is removed and an earlier file of that name stays as it was.
bool writeThroughTemporary(const char8* path, const std::function<bool(FileStream*)>& write);

} // namespace Qeb
} // namespace Veltraxon

class FFileType;

// The file types of plug-in bundles, preset files and remote-representation
// XML files; start-up registers the preset type.
struct QebPresetFileTypes
{
    static const FFileType& plugIn();
    static const FFileType& preset();
    static const FFileType& xml();
};
