/*
 * Saves and loads plug-in presets as a chunked stream: a header, the chunk bodies, then a
 * directory giving each body's kind, offset and size. For writing, the header goes first with a
 * zero directory offset, the put methods append one body each and record its entry, and
 * writeChunkDirectory comes last to fill in that offset. For reading, readChunkDirectory must run
 * first, because the apply methods and getMetaInfo find their chunks in the entries it loads.
 * Files on disk are replaced through a temporary file and a rename. Bounded UTF-16 text helpers, a
 * stdio-backed stream and file type registration complete the code.
 */
#include "audio/plugins/interface/qebpresetfile.h"

#include "base/files/ffiletype.h"
#include "base/object/finitializer.h"
#include "platform/files/fileops.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Veltraxon
{
namespace Qeb
{

namespace
{

// Indexed by ChunkType, so the order must follow that enum; a swap would label one kind of body
// with another's id.
const ChunkID kChunkIDs[kNumPresetChunks] = {{'Q', 'E', 'B', '3'}, {'C', 'o', 'm', 'p'},
                                             {'C', 'o', 'n', 't'}, {'P', 'r', 'o', 'g'},
                                             {'I', 'n', 'f', 'o'}, {'L', 'i', 's', 't'}};

bool sameKind(const ChunkID a, const ChunkID b)
{
    return std::memcmp(a, b, 4) == 0;
}

// A plug-in that answers kNotImplemented for a state call does not spoil the preset: saving then
// records whatever was written, possibly an empty chunk.
bool acceptedResult(tresult result)
{
    return result == kResultOk || result == kNotImplemented;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Writes exactly 32 characters and no terminator, high half of each byte first: 0x3F becomes '3',
// 'F'.
void toDigits(const FUID& id, char digits[32])
{
    const char* bytes = id.toTUID();
    for (int i = 0; i < 16; ++i)
    {
        // With a signed char, a byte such as 0xA7 would be negative and byte >> 4 would index
        // before the table.
        const auto byte = static_cast<unsigned char>(bytes[i]);
        digits[i * 2] = kHexDigits[byte >> 4];
        digits[i * 2 + 1] = kHexDigits[byte & 15];
    }
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Accepts both letter cases. One bad digit makes it return false, and id is assigned after the
// loop, so it then keeps its old value.
bool fromDigits(const char digits[32], FUID& id)
{
    TUID bytes;
    for (int i = 0; i < 16; ++i)
    {
        const int high = hexValue(digits[i * 2]);
        const int low = hexValue(digits[i * 2 + 1]);
        if (high < 0 || low < 0) return false;
        bytes[i] = static_cast<char>(high * 16 + low);
    }
    id = FUID(bytes);
    return true;
}

// The part of a stream that holds one chunk: reads end with the chunk, and
// positions count from its start.
class ChunkWindow : public IBStream
{
public:
    // Takes no reference on the stream, which therefore has to outlive the window. Callers pass an
    // entry that seekToChunk has checked for negative offset and size.
    ChunkWindow(IBStream* stream, int64 offset, int64 size) : stream(stream), offset(offset), size(size) {}

    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (sameIid(iid, kBStreamIid) || sameIid(iid, kFUnknownIid))
        {
            addRef();
            *obj = this;
            return kResultOk;
        }
        // The file's name and attributes are the whole stream's.
        if (sameIid(iid, IStreamAttributes::iid.toTUID())) return stream->queryInterface(iid, obj);
        *obj = nullptr;
        return kNoInterface;
    }
    // Lives on the caller's stack for one plug-in call.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    // Clips the request to what is left of the chunk. With size 10 and position 8, a request for 4
    // bytes delivers 2 and answers kResultFalse, the same short-read answer FileStream gives.
    tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const int64 left = std::max<int64>(0, size - position);
        const int32 wanted = static_cast<int32>(std::min<int64>(std::max(numBytes, 0), left));
        int32 got = 0;
        tresult result = kResultOk;
        if (wanted > 0)
        {
            int64 at = 0;
            // The window keeps its own position, so the shared stream is placed anew before each
            // read; it may have been moved in between.
            if (stream->seek(offset + position, 0, &at) != kResultOk || at != offset + position)
                return kResultFalse;
            result = stream->read(buffer, wanted, &got);
        }
        position += got;
        if (numBytesRead) *numBytesRead = got;
        // Reported after position and numBytesRead are updated, so bytes that arrived before an
        // error still count.
        if (result != kResultOk) return result;
        return got < numBytes ? kResultFalse : kResultOk;
    }
    tresult write(const void*, int32, int32* numBytesWritten) override
    {
        if (numBytesWritten) *numBytesWritten = 0;
        return kResultFalse;
    }
    tresult seek(int64 pos, int32 mode, int64* result) override
    {
        // Mode 1 counts from the current position, 2 from the chunk's end, anything else from its
        // start. In a 100-byte chunk, mode 2 with pos -4 gives 96.
        const int64 base = mode == 1 ? position : mode == 2 ? size : 0;
        const int64 target = base + pos;
        // The end itself is a valid target. A refused seek leaves position and *result as they
        // were.
        if (target < 0 || target > size) return kResultFalse;
        position = target;
        if (result) *result = position;
        return kResultOk;
    }
    tresult tell(int64* pos) override
    {
        if (pos) *pos = position;
        return kResultOk;
    }

private:
    IBStream* stream;
    int64 offset;
    int64 size;
    int64 position = 0;
};

} // namespace

const ChunkID& getChunkID(ChunkType type)
{
    return kChunkIDs[type];
}

PresetFile::PresetFile(IBStream* stream) : stream(stream), entries{}
{
    // Holds a reference for the object's lifetime, given back in the destructor. A null stream is
    // tolerated here and there, but the reading and writing methods need a real one.
    if (stream) stream->addRef();
}

PresetFile::~PresetFile()
{
    if (stream) stream->release();
}

bool PresetFile::seekTo(int64 position)
{
    // Starts at -1 so that a stream which reports success without setting the position reached
    // does not pass as having arrived.
    int64 reached = -1;
    return stream->seek(position, 0, &reached) == kResultOk && reached == position;
}

// A partial transfer counts as failure, here and in writeBytes. Numbers pass through both as raw
// memory, so the file carries the host's byte order.
bool PresetFile::readBytes(void* data, int32 size)
{
    int32 got = 0;
    return stream->read(data, size, &got) == kResultOk && got == size;
}

bool PresetFile::writeBytes(const void* data, int32 size)
{
    int32 written = 0;
    return stream->write(data, size, &written) == kResultOk && written == size;
}

// Measures by seeking to the end, then returns to the earlier position even if that seek failed,
// so callers can ask in the middle of other work.
bool PresetFile::streamSize(int64& size)
{
    int64 here = 0;
    if (stream->tell(&here) != kResultOk) return false;
    const bool ok = stream->seek(0, 2, &size) == kResultOk;
    stream->seek(here, 0, nullptr);
    return ok;
}

// The first match wins if a loaded directory repeats an id. The put methods also use this to
// refuse a second chunk of the same kind.
const PresetFile::Entry* PresetFile::findChunk(ChunkType which) const
{
    for (int32 i = 0; i < entryCount; ++i)
        if (sameKind(entries[i].id, kChunkIDs[which])) return &entries[i];
    return nullptr;
}

bool PresetFile::expectChunkKind(ChunkType which)
{
    ChunkID id;
    int32 got = 0;
    return stream->read(id, 4, &got) == kResultOk && got == 4 && sameKind(id, kChunkIDs[which]);
}

// Notes where the body starts in the caller's local entry. The entries array stays untouched until
// closeChunk, so a body that fails halfway is not listed in the directory.
bool PresetFile::openChunk(Entry& entry, ChunkType which)
{
    if (entryCount >= kMaxEntries) return false;
    std::memcpy(entry.id, kChunkIDs[which], 4);
    int64 position = 0;
    if (stream->tell(&position) != kResultOk) return false;
    entry.offset = position;
    entry.size = 0;
    return true;
}

bool PresetFile::closeChunk(Entry& entry)
{
    if (entryCount >= kMaxEntries) return false;
    int64 position = 0;
    if (stream->tell(&position) != kResultOk) return false;
    // The size comes from how far the stream has moved, so whoever wrote the body must leave the
    // position at its end: a start at 48 and an end at 148 give 100.
    entry.size = position - entry.offset;
    entries[entryCount++] = entry;
    return true;
}

bool PresetFile::readChunkDirectory()
{
    entryCount = 0;
    if (!seekTo(0)) return false;
    if (!expectChunkKind(kHeader)) return false;
    int32 version = 0;
    if (!readBytes(&version, 4)) return false;
    char digits[32];
    int32 got = 0;
    if (!acceptedResult(stream->read(digits, 32, &got))) return false;
    int64 listOffset = 0;
    // Zero is the placeholder from writeFileHeader, so a preset whose directory was not written is
    // refused here.
    if (!readBytes(&listOffset, 8) || listOffset <= 0) return false;
    if (!seekTo(listOffset)) return false;
    // The class id is taken over when all 32 digits arrived; otherwise the previous one stays and
    // readPresetFile compares against that.
    if (got == 32) fromDigits(digits, classId);
    if (!expectChunkKind(kChunkList)) return false;
    int32 count = 0;
    if (!readBytes(&count, 4)) return false;
    // The count comes from the file and is capped to the room in entries. A negative count skips
    // the loop and makes the result false.
    count = std::min(count, kMaxEntries);
    for (int32 i = 0; i < count; ++i)
    {
        Entry entry;
        // A list cut short keeps its complete entries: if three are announced and the third is
        // incomplete, two remain and loading goes on.
        if (!readBytes(entry.id, 4) || !readBytes(&entry.offset, 8) || !readBytes(&entry.size, 8)) break;
        entries[entryCount++] = entry;
    }
    return entryCount > 0;
}

// Lays down 4 + 4 + 32 + 8 = 48 bytes: id, version, class id digits and the directory offset. That
// offset stays zero until writeChunkDirectory knows the real one.
bool PresetFile::writeFileHeader()
{
    char digits[32];
    toDigits(classId, digits);
    if (!seekTo(0)) return false;
    const int32 version = 1;
    if (!writeBytes(kChunkIDs[kHeader], 4) || !writeBytes(&version, 4)) return false;
    int32 written = 0;
    if (!acceptedResult(stream->write(digits, 32, &written))) return false;
    const int64 zero = 0;
    return writeBytes(&zero, 8);
}

// Expects the stream to stand at the end of the last body, since the list is placed there. With
// one body from 48 to 148, it stores 148 in the header, returns to 148 and writes 8 + 20 bytes,
// ending at 176.
bool PresetFile::writeChunkDirectory()
{
    int64 listOffset = 0;
    if (stream->tell(&listOffset) != kResultOk) return false;
    if (!seekTo(kListOffsetPos) || !writeBytes(&listOffset, 8)) return false;
    if (!seekTo(listOffset)) return false;
    if (!writeBytes(kChunkIDs[kChunkList], 4) || !writeBytes(&entryCount, 4)) return false;
    for (int32 i = 0; i < entryCount; ++i)
        if (!writeBytes(entries[i].id, 4) || !writeBytes(&entries[i].offset, 8) ||
            !writeBytes(&entries[i].size, 8))
            return false;
    return true;
}

bool PresetFile::putComponentState(IComponent* component)
{
    if (!component || findChunk(kComponentState)) return false;
    Entry entry;
    if (!openChunk(entry, kComponentState)) return false;
    if (!acceptedResult(component->saveState(stream))) return false;
    return closeChunk(entry);
}

bool PresetFile::putControllerState(IEditController* controller)
{
    if (!controller || findChunk(kControllerState)) return false;
    Entry entry;
    if (!openChunk(entry, kControllerState)) return false;
    if (!acceptedResult(controller->saveControllerState(stream))) return false;
    return closeChunk(entry);
}

// Copies from the source's current position to its end. The list id is written after openChunk, so
// its 4 bytes belong to the chunk's size, and applyProgramData steps over them.
bool PresetFile::putProgramDataFromStream(IBStream* source, int32 listId)
{
    if (!source || findChunk(kProgramData)) return false;
    Entry entry;
    if (!openChunk(entry, kProgramData)) return false;
    if (!writeBytes(&listId, 4)) return false;
    char piece[128];
    for (;;)
    {
        int32 got = 0;
        if (source->read(piece, sizeof(piece), &got) != kResultOk || got <= 0)
        {
            // The last piece may be short: the stream answers false for it.
            if (got <= 0) break;
        }
        int32 written = 0;
        if (stream->write(piece, got, &written) != kResultOk) return false;
        // A short piece marks the end: 300 bytes arrive as 128, 128 and 44. A source of exactly
        // 256 bytes needs a third read, which yields nothing and leaves the loop above.
        if (got < static_cast<int32>(sizeof(piece))) break;
    }
    return closeChunk(entry);
}

bool PresetFile::putMetaInfo(const char8* xml, int32 size)
{
    if (!xml || findChunk(kMetaInfo)) return false;
    // A negative size means the text is zero-terminated. The terminator is not stored; size 0
    // gives an empty chunk.
    if (size < 0) size = static_cast<int32>(std::strlen(xml));
    Entry entry;
    if (!openChunk(entry, kMetaInfo)) return false;
    if (size > 0 && !writeBytes(xml, size)) return false;
    return closeChunk(entry);
}

// Offsets and sizes come from the file, so negative ones are refused before a window is built on
// them. The result points into entries and is valid while the directory stays unchanged.
const PresetFile::Entry* PresetFile::seekToChunk(ChunkType which)
{
    const Entry* entry = findChunk(which);
    if (!entry || entry->offset < 0 || entry->size < 0 || !seekTo(entry->offset)) return nullptr;
    return entry;
}

bool PresetFile::applyComponentState(IComponent* component)
{
    const Entry* entry = component ? seekToChunk(kComponentState) : nullptr;
    if (!entry) return false;
    ChunkWindow window(stream, entry->offset, entry->size);
    return acceptedResult(component->loadState(&window));
}

// Feeds the controller the same chunk the component loaded, through a fresh window that starts at
// the chunk's first byte again.
bool PresetFile::applyComponentStateToController(IEditController* controller)
{
    const Entry* entry = controller ? seekToChunk(kComponentState) : nullptr;
    if (!entry) return false;
    ChunkWindow window(stream, entry->offset, entry->size);
    return acceptedResult(controller->syncFromComponentState(&window));
}

bool PresetFile::applyControllerState(IEditController* controller)
{
    const Entry* entry = controller ? seekToChunk(kControllerState) : nullptr;
    if (!entry) return false;
    ChunkWindow window(stream, entry->offset, entry->size);
    return acceptedResult(controller->loadControllerState(&window));
}

bool PresetFile::applyProgramData(IProgramDataAccess* access, int32 expectedListId, int32 programIndex)
{
    const Entry* entry = access ? seekToChunk(kProgramData) : nullptr;
    if (!entry || entry->size < 4) return false;
    int32 listId = 0;
    if (!readBytes(&listId, 4)) return false;
    // An expected id of -1 accepts whichever list the preset names; the stored id is what
    // setProgramData receives.
    if (expectedListId != -1 && listId != expectedListId) return false;
    // The window starts behind the list id: a 304-byte chunk shows the plug-in 300 bytes of
    // program data.
    ChunkWindow window(stream, entry->offset + 4, entry->size - 4);
    return acceptedResult(access->setProgramData(listId, programIndex, &window));
}

// With a null buffer, size receives the length to allocate, and an empty chunk gives false.
// Otherwise size is the buffer's capacity going in and the bytes read coming out. No terminator is
// added.
bool PresetFile::getMetaInfo(char8* buffer, int32& size)
{
    const Entry* entry = findChunk(kMetaInfo);
    if (!entry) return false;
    // The directory's size is outside input: never more than the file holds.
    int64 total = 0;
    if (!streamSize(total) || entry->offset < 0 || entry->offset > total) return false;
    // An entry at offset 900 claiming 500 bytes in a 1000-byte file yields 100.
    const int64 available = std::min(entry->size, total - entry->offset);
    if (!buffer)
    {
        size = static_cast<int32>(std::clamp<int64>(available, 0, INT32_MAX));
        return size > 0;
    }
    if (!seekTo(entry->offset)) return false;
    const int32 wanted =
        static_cast<int32>(std::clamp<int64>(std::min<int64>(size, available), 0, INT32_MAX));
    int32 got = 0;
    const tresult result = wanted > 0 ? stream->read(buffer, wanted, &got) : kResultOk;
    size = got;
    return acceptedResult(result) || got > 0;
}

namespace
{

// Where a chunk ends; false for a negative extent or one past the 64-bit range.
bool chunkEnd(const PresetFile::Entry& entry, int64& end)
{
    // Tested by subtraction because offset + size could itself overflow.
    if (entry.offset < 0 || entry.size < 0 || entry.size > INT64_MAX - entry.offset) return false;
    end = entry.offset + entry.size;
    return true;
}

} // namespace

// Prepares a loaded preset for a new "Info" chunk and places the stream where writing resumes.
// Without an old "Info" that is the end of the directory's last entry, or the end of the header
// when there are no entries; the old directory is written anew afterwards.
bool PresetFile::rewindForMetaInfo()
{
    // Rewriting from the position on replaces what lies there: it must be
    // after the header and inside the file.
    int64 total = 0;
    if (!streamSize(total)) return false;
    int64 position = kHeaderSize;
    if (const Entry* info = findChunk(kMetaInfo))
    {
        // Only an "Info" chunk that is the directory's last entry and the
        // last chunk in the file.
        if (info != &entries[entryCount - 1]) return false;
        if (info->offset < kHeaderSize || info->offset > total) return false;
        for (int32 i = 0; i + 1 < entryCount; ++i)
        {
            int64 end = 0;
            // Each other body must end at or before "Info", since everything from there on gets
            // overwritten.
            if (!chunkEnd(entries[i], end) || end > info->offset) return false;
        }
        position = info->offset;
        // Dropped here because putMetaInfo refuses while findChunk still sees an "Info" entry.
        --entryCount;
    }
    else if (entryCount > 0)
    {
        if (!chunkEnd(entries[entryCount - 1], position)) return false;
        if (position < kHeaderSize || position > total) return false;
    }
    return seekTo(position);
}

// The component is required; controller and xml may be null. A failure leaves a partial stream
// behind, which savePresetFile's temporary file absorbs.
bool PresetFile::writePresetFile(IBStream* stream, const FUID& classId, IComponent* component,
                                 IEditController* controller, const char8* xml, int32 xmlSize)
{
    PresetFile file(stream);
    file.setClassID(classId);
    if (!file.writeFileHeader()) return false;
    if (!file.putComponentState(component)) return false;
    if (controller && !file.putControllerState(controller)) return false;
    if (xml && !file.putMetaInfo(xml, xmlSize)) return false;
    return file.writeChunkDirectory();
}

bool PresetFile::savePresetFile(const char8* path, const FUID& classId, IComponent* component,
                                IEditController* controller, const char8* xml, int32 xmlSize)
{
    return writeThroughTemporary(
        path, [&](FileStream* stream)
        { return writePresetFile(stream, classId, component, controller, xml, xmlSize); });
}

bool PresetFile::replaceMetaInfo(const char8* path, const char8* xml, int32 size)
{
    if (!path || !*path || !xml) return false;
    std::FILE* original = std::fopen(path, "rb");
    if (!original) return false;
    std::string bytes;
    char block[65536];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof(block), original)) > 0)
        bytes.append(block, got);
    // fread returns 0 both at the end and on an error; ferror tells them apart, so a half-read
    // file is not taken for the whole.
    const bool readWhole = std::ferror(original) == 0;
    std::fclose(original);
    if (!readWhole) return false;
    // The copy is changed as the file would be in place; the file itself only
    // by the rename.
    return writeThroughTemporary(
        path,
        [&](FileStream* stream)
        {
            int32 written = 0;
            if (!bytes.empty() &&
                (stream->write(bytes.data(), static_cast<int32>(bytes.size()), &written) != kResultOk ||
                 written != static_cast<int32>(bytes.size())))
                return false;
            if (stream->seek(0, 0) != kResultOk) return false;
            PresetFile file(stream);
            // The order matters: rewinding needs the loaded entries, and truncateHere needs the
            // position just after the new directory. If the old file had 500 bytes and the new
            // directory ends at 420, the last 80 are cut off.
            return file.readChunkDirectory() && file.rewindForMetaInfo() && file.putMetaInfo(xml, size) &&
                   file.writeChunkDirectory() && stream->truncateHere();
        });
}

// Runs the writer on a new file beside the target and renames it over the target on success. Being
// in the same folder keeps the rename within one file system, so the path leads to either the old
// content or the complete new one.
bool writeThroughTemporary(const char8* path, const std::function<bool(FileStream*)>& write)
{
    if (!path || !*path) return false;
    std::string temporary = std::string(path) + ".XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) return false;
    // The temporary name is private; the file keeps the mode a replaced one had.
    struct stat existing
    {
    };
    ::fchmod(descriptor, ::stat(path, &existing) == 0 ? (existing.st_mode & 07777) : 0644);
    // Opened for reading too, because replaceMetaInfo reads the directory back. On success the
    // FILE owns the descriptor; the failure branch has to close it by hand.
    std::FILE* file = ::fdopen(descriptor, "w+b");
    if (!file)
    {
        ::close(descriptor);
        ::unlink(temporary.c_str());
        return false;
    }
    FileStream* stream = FileStream::adopt(file);
    // Flushed to disk before the rename, so that the final name does not point to data still held
    // in memory.
    bool saved = write(stream) && stream->sync();
    stream->release();
    saved = saved && std::rename(temporary.c_str(), path) == 0;
    if (!saved)
    {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename has already taken effect, so this step has no say in the result.
    Platform::syncParentFolder(path, nullptr);
    return true;
}

// The class id is compared before any state is handed over. The component loads first, then the
// controller receives that same state, then its own chunk if there is one. A late failure does not
// undo the earlier steps.
bool PresetFile::readPresetFile(IBStream* stream, const FUID& classId, IComponent* component,
                                IEditController* controller)
{
    PresetFile file(stream);
    if (!file.readChunkDirectory()) return false;
    if (!sameIid(file.getClassID().toTUID(), classId.toTUID())) return false;
    if (!file.applyComponentState(component)) return false;
    if (!controller) return true;
    if (!file.applyComponentStateToController(controller)) return false;
    if (!file.findChunk(kControllerState)) return true;
    return file.applyControllerState(controller);
}

// ----- Char16Buffer -----

int32 Char16Buffer::length() const
{
    // A negative capacity means zero-terminated text of unknown length; otherwise counting stops
    // at capacity even without a terminator.
    if (capacity == 0 || !units) return 0;
    int32 n = 0;
    while ((capacity < 0 || n < capacity) && units[n])
        ++n;
    return n;
}

// A negative n, or one of at least capacity, copies up to the source's terminator or a full
// buffer. The last unit is then forced to zero, so capacity 8 holds at most 7 units. Null text
// clears the buffer.
void Char16Buffer::assign(const char16* text, int32 n)
{
    if (!units || capacity <= 0) return;
    const int32 limit = n >= 0 && n < capacity ? n : capacity;
    for (int32 i = 0; i < limit; ++i)
    {
        units[i] = text ? text[i] : 0;
        if (!units[i]) break;
    }
    if (limit < capacity && (!text || limit == n)) units[limit] = 0;
    units[capacity - 1] = 0;
}

void Char16Buffer::assignAscii(const char8* text, int32 n)
{
    if (!units || capacity <= 0) return;
    const int32 limit = n >= 0 && n < capacity ? n : capacity;
    for (int32 i = 0; i < limit; ++i)
    {
        // Going through unsigned char keeps byte 0xE9 as U+00E9 instead of sign-extending it to
        // 0xFFE9.
        units[i] = text ? static_cast<char16>(static_cast<unsigned char>(text[i])) : 0;
        if (!units[i]) break;
    }
    if (limit < capacity && (!text || limit == n)) units[limit] = 0;
    units[capacity - 1] = 0;
}

void Char16Buffer::copyTo(char16* target, int32 size) const
{
    if (!target || size <= 0) return;
    const int32 limit = capacity < 0 ? size : std::min(capacity, size);
    for (int32 i = 0; i < limit; ++i)
    {
        target[i] = units[i];
        if (!target[i]) break;
    }
    target[size - 1] = 0;
}

// Keeps the low byte of each unit, so U+0141 comes out as 'A'; a low byte of zero ends the copy.
void Char16Buffer::copyToAscii(char8* target, int32 size) const
{
    if (!target || size <= 0) return;
    const int32 limit = capacity < 0 ? size : std::min(capacity, size);
    for (int32 i = 0; i < limit; ++i)
    {
        target[i] = static_cast<char8>(units[i] & 0xFF);
        if (!target[i]) break;
    }
    target[size - 1] = 0;
}

void Char16Buffer::printDecimal(double value)
{
    if (!units || capacity <= 0) return;
    char text[64];
    std::snprintf(text, sizeof(text), "%.4lf", value);
    // Leaves one unit for the terminator: 0.5 prints as "0.5000", and a capacity of 5 keeps
    // "0.50".
    assignAscii(text, std::min<int32>(static_cast<int32>(std::strlen(text)), capacity - 1));
}

bool Char16Buffer::scanDecimal(double& value) const
{
    if (!units) return false;
    char text[128];
    const int32 n = std::min(length(), 127);
    // Other characters become '?', where strtod stops. Text without a leading number gives 0 and
    // still returns true.
    for (int32 i = 0; i < n; ++i)
        text[i] = units[i] < 128 ? static_cast<char>(units[i]) : '?';
    text[n] = 0;
    value = std::strtod(text, nullptr);
    return true;
}

// ----- FileStream -----

IBStream* FileStream::open(const char8* path, const char8* mode)
{
    std::FILE* file = path && mode ? std::fopen(path, mode) : nullptr;
    return file ? new FileStream(file) : nullptr;
}

FileStream::~FileStream()
{
    if (file) std::fclose(file);
}

tresult FileStream::queryInterface(const TUID iid, void** obj)
{
    if (sameIid(iid, kBStreamIid) || sameIid(iid, kFUnknownIid))
    {
        addRef();
        *obj = this;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 FileStream::release()
{
    // Kept in a local because the member no longer exists after delete this.
    const uint32 left = --refCount;
    if (left == 0) delete this;
    return left;
}

// A short read still reports its bytes through numBytesRead along with kResultFalse, so callers
// must look at the count. A zero or negative request succeeds without touching the buffer.
tresult FileStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    const size_t got = numBytes > 0 ? std::fread(buffer, 1, static_cast<size_t>(numBytes), file) : 0;
    if (numBytesRead) *numBytesRead = static_cast<int32>(got);
    return static_cast<int32>(got) < numBytes ? kResultFalse : kResultOk;
}

tresult FileStream::write(const void* buffer, int32 numBytes, int32* numBytesWritten)
{
    const size_t written = numBytes > 0 ? std::fwrite(buffer, 1, static_cast<size_t>(numBytes), file) : 0;
    if (numBytesWritten) *numBytesWritten = static_cast<int32>(written);
    return static_cast<int32>(written) < numBytes ? kResultFalse : kResultOk;
}

tresult FileStream::seek(int64 pos, int32 mode, int64* result)
{
    const int whence = mode == 1 ? SEEK_CUR : mode == 2 ? SEEK_END : SEEK_SET;
    if (std::fseek(file, static_cast<long>(pos), whence) != 0) return kResultFalse;
    if (result) *result = std::ftell(file);
    return kResultOk;
}

// fflush moves stdio's buffer to the system first; fsync alone would miss those bytes.
bool FileStream::sync()
{
    return std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
}

// Flushes before cutting, as bytes still buffered could otherwise be written out after the cut and
// change the length again.
bool FileStream::truncateHere()
{
    const long position = std::ftell(file);
    return position >= 0 && std::fflush(file) == 0 && ::ftruncate(::fileno(file), position) == 0;
}

tresult FileStream::tell(int64* pos)
{
    if (pos) *pos = std::ftell(file);
    return kResultOk;
}

} // namespace Qeb
} // namespace Veltraxon

// ----- File types -----

const FFileType& QebPresetFileTypes::plugIn()
{
    // Created on the first call and not deleted, so the returned reference stays valid even while
    // static objects are being destroyed.
    static const FFileType* type = new FFileType(u"QEB3 Plug-In", u"QEB3", u"qeb3", u"qeb3");
    return *type;
}

const FFileType& QebPresetFileTypes::preset()
{
    static FFileType* type =
        new FFileType(u"QEB3 Preset", u"QEBP", u"qebpreset", u"qebpreset", u"application/x-qeb3-preset");
    return *type;
}

const FFileType& QebPresetFileTypes::xml()
{
    static const FFileType* type = new FFileType(u"QEB XML File", u"xml ", u"xml", u"xml");
    return *type;
}

namespace
{

// The first two calls are made just to create their types; preset() is the one passed to
// registerFileType.
void registerPresetType()
{
    QebPresetFileTypes::plugIn();
    QebPresetFileTypes::xml();
    FFileType::registerFileType(const_cast<FFileType*>(&QebPresetFileTypes::preset()));
}

// Constructed during static initialization, which is how registerPresetType gets handed over
// without an explicit call from elsewhere.
FInitializer gPresetTypeRecord(&registerPresetType, "QEB3PresetType");

} // namespace
