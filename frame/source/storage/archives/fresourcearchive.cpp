/*
 * Reads, builds and rewrites archives that hold a header line, the entries' bytes, a directory and
 * a trailer ending in a format code. open() starts from that code, and readDirectory() turns the
 * records into the node tree that openFile() reads through. Writing runs in file order:
 * startFile() puts the header, writeEntryData() appends content and notes its position in the
 * node, and writeDirectory() comes last because the records need those positions. packFolder()
 * fills a new archive from a folder; saveChanges() copies into a second archive object, lends it
 * the tree and reopens the file. Entries share one engine and codec, which close() releases.
 */
#include "storage/archives/fresourcearchive.h"
#include "base/object/cmref.h"

#include "base/components/fcomponentregistry.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/notify/falerthost.h"
#include "base/object/finitializer.h"
#include "base/object/fuid.h"
#include "base/streams/ffilestream.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/utranslator.h"
#include "platform/files/fileops.h"
#include "platform/text/charclass.h"
#include "storage/archives/fvfilesystem.h"
#include "storage/compression/fcompressionengine.h"
#include "storage/streams/fcompressionstream.h"
#include "storage/streams/fstreamproxy.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

using Veltraxon::String;

namespace
{

constexpr const char* kEngineCategory = "Compression Engine";
// The UTF-8 byte order mark. It stands before an entry name to say that the name is UTF-8;
// writeRecord() puts it there just for names that are not plain ASCII.
constexpr uint8 kUtf8Marker[3] = {0xEF, 0xBB, 0xBF};

// Tells whether a value survives a cast to int32 unchanged: 2147483647 does, 2147483648 does not.
// It decides between 32-bit and 64-bit records and guards each cast in writeRecord().
bool fitsIn32(int64 value)
{
    return value >= std::numeric_limits<int32>::min() && value <= std::numeric_limits<int32>::max();
}

FNFileSystem* resourceNativeSystem()
{
    return FNFileSystem::instance();
}

// The walks below start here and follow getNext(), so a null result simply ends them before the
// first round.
CmILink* firstChild(FFileArchiveNode* node)
{
    return static_cast<CmILink*>(node->getChildren().at(0));
}

// Whether any file lies below the folder, at any depth.
bool holdsFiles(FFileArchiveNode* node)
{
    // The removed state is not looked at: addFolderContents() asks this about a subtree it has
    // just built, where no entry has been removed.
    for (CmILink* link = firstChild(node); link; link = link->getNext())
    {
        auto* child = static_cast<FFileArchiveNode*>(link);
        if (!child->isFolder() || holdsFiles(child)) return true;
    }
    return false;
}

// Gives saveChanges() the maximum for its progress display, which copyEntryData() advances by one
// for each file it writes. Folders add their content but do not count themselves.
int32 countFileEntries(FFileArchiveNode* node)
{
    int32 count = 0;
    for (CmILink* link = firstChild(node); link; link = link->getNext())
    {
        auto* child = static_cast<FFileArchiveNode*>(link);
        if (child->hasState(FFileArchiveNode::kRemoved)) continue;
        count += child->isFolder() ? countFileEntries(child) : 1;
    }
    return count;
}

// Whether any position or size below the folder needs 64 bits.
bool needsWideRecords(FFileArchiveNode* node)
{
    for (CmILink* link = firstChild(node); link; link = link->getNext())
    {
        auto* child = static_cast<FFileArchiveNode*>(link);
        // A removed entry gets no record in writeRecords(), so its numbers must not force the
        // wider format on the others.
        if (child->hasState(FFileArchiveNode::kRemoved)) continue;
        if (child->isFolder())
        {
            if (needsWideRecords(child)) return true;
        }
        else if (!fitsIn32(child->getOffset()) || !fitsIn32(child->getStoredSize()) ||
                 !fitsIn32(child->getOriginalSize()))
        {
            return true;
        }
    }
    return false;
}

// Owns the one reference each descriptor was created with and gives it back when the process ends.
// Look-ups take the first match, so the order of registration decides between descriptors with
// equal values.
struct FormatRegistry
{
    FormatRegistry() = default;
    FormatRegistry(const FormatRegistry&) = delete;
    FormatRegistry& operator=(const FormatRegistry&) = delete;
    ~FormatRegistry()
    {
        for (ArchiveFormatDesc* desc : formats)
            desc->releaseRef();
    }
    std::vector<ArchiveFormatDesc*> formats;
};

FormatRegistry& formatRegistry()
{
    // A static inside a function is built at its first use, so formats can be registered from
    // static initializers of other source files in whatever order those run.
    static FormatRegistry registry;
    return registry;
}

FFileType* detectResourceFile(const void* data, int32 size)
{
    return FResourceArchive::hasHeader(data, size) ? &FResourceArchive::getFileType() : nullptr;
}

// The caller receives the archive already opened, together with its one reference. If open() fails
// the object is released here and null is returned, so no half-opened archive gets out.
FFileSystem* createForVfs(FPath* path)
{
    auto* archive = new FResourceArchive(path);
    if (!archive->open())
    {
        archive->releaseRef();
        return nullptr;
    }
    return archive;
}

FInitializer gResourceArchiveInitializer([] { FResourceArchive::registerFileType(); }, "FResourceArchive");

} // namespace

// ---------------------------------------------------------------------------
// ArchiveFormatDesc

void ArchiveFormatDesc::registerFormat(uint32 code, int16 version, bool defaultForWriting)
{
    formatRegistry().formats.push_back(new ArchiveFormatDesc(code, version, defaultForWriting));
}

// The built-in codes are tested first, so a registered format cannot change what they mean. An
// unknown code gives 0, which open() takes as a reason to refuse the file.
int16 ArchiveFormatDesc::versionOfCode(uint32 code)
{
    if (code == ResourceFileTrailer::kCodeV3) return 3;
    if (code == ResourceFileTrailer::kCodeV1) return 1;
    if (code == ResourceFileTrailer::kCodeV2) return 2;
    for (ArchiveFormatDesc* desc : formatRegistry().formats)
        if (desc->code == code) return desc->version;
    return 0;
}

// Registered formats come first here, unlike in versionOfCode(), so a descriptor marked as default
// for writing replaces the built-in code of its version. Without one, versions above 2 share the
// version 3 code and those below 2 share the version 1 code.
uint32 ArchiveFormatDesc::codeForVersion(int16 version)
{
    for (ArchiveFormatDesc* desc : formatRegistry().formats)
        if (desc->defaultForWriting && desc->version == version) return desc->code;
    if (version > 2) return ResourceFileTrailer::kCodeV3;
    if (version == 2) return ResourceFileTrailer::kCodeV2;
    return ResourceFileTrailer::kCodeV1;
}

// ---------------------------------------------------------------------------
// ResourceFileTrailer

void ResourceFileTrailer::init(int16 version, int32 count, int32 size)
{
    // Clears the id because version 1 archives and archives without an engine never set it. A zero
    // byte is no hex digit, so getEngineId() later reports such a trailer as having no engine.
    std::memset(engineId, 0, sizeof(engineId));
    directorySize = size;
    recordCount = count;
    trailerSize = version < 2 ? kSizeV1 : kSizeV2;
    code = ArchiveFormatDesc::codeForVersion(version);
}

// Reads all fields but the code, which the caller must have set already: the version derived from
// it tells whether an engine id comes first. The stream must stand on the trailer's first byte.
bool ResourceFileTrailer::read(FStream* stream)
{
    if (!stream) return false;
    if (version() > 1 && stream->readRaw(engineId, sizeof(engineId)) != static_cast<int64>(sizeof(engineId)))
        return false;
    return stream->readInt32(directorySize) && stream->readInt32(recordCount) &&
           stream->readInt32(trailerSize);
}

// The code goes last so that open() can find it in the file's final four bytes before it knows how
// long the trailer is. A version 1 trailer is four 32-bit values, 16 bytes; later versions put the
// engine id in front of them.
bool ResourceFileTrailer::write(FStream* stream) const
{
    if (!stream) return false;
    if (version() > 1 && stream->writeRaw(engineId, sizeof(engineId)) != static_cast<int64>(sizeof(engineId)))
        return false;
    return stream->writeInt32(directorySize) && stream->writeInt32(recordCount) &&
           stream->writeInt32(trailerSize) && stream->writeInt32u(code);
}

int16 ResourceFileTrailer::version() const
{
    return ArchiveFormatDesc::versionOfCode(code);
}

// Accepts the id only when it is 32 hex digits that parse to a valid id. The digits are copied
// first because the field has no terminating zero. On failure the caller's id keeps its value.
bool ResourceFileTrailer::getEngineId(Veltraxon::FUID& id) const
{
    if (version() <= 1) return false;
    char text[33];
    for (int32 index = 0; index < 32; ++index)
    {
        const char c = engineId[index];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (!hex) return false;
        text[index] = c;
    }
    text[32] = 0;
    Veltraxon::FUID parsed;
    if (!parsed.fromString(text) || !parsed.isValid()) return false;
    id = parsed;
    return true;
}

bool ResourceFileTrailer::hasEngineId() const
{
    Veltraxon::FUID id;
    return getEngineId(id);
}

void ResourceFileTrailer::setEngineId(const Veltraxon::FUID& id)
{
    char text[33];
    id.toString(text);
    // Copies the digits without the terminator that toString() needs room for; the field in the
    // file has a fixed length.
    std::memcpy(engineId, text, sizeof(engineId));
}

// ---------------------------------------------------------------------------
// FResourceEntry

CM_IMPLEMENT_CLASS(FResourceEntry, FFileArchiveNode, 1);

// The copy takes over the positions as well, so it stands for the same stored bytes as the
// original.
FResourceEntry::FResourceEntry(const FResourceEntry& other)
    : FFileArchiveNode(other), flags(other.flags), offset(other.offset), storedSize(other.storedSize),
      uncompressedSize(other.uncompressedSize), name(other.name)
{
}

// Null becomes an empty name. The text is brought to its wide form at once because other code here
// reads it with text16() without converting it first.
void FResourceEntry::setName(const char16* text)
{
    name.assign(text ? text : u"");
    name.toWideString();
}

// Reads one record: flags, offset, stored size, the content size if the entry is compressed, then
// the name up to a zero byte. Version 3 uses 64-bit numbers, earlier ones 32-bit. An uncompressed
// version 1 record for "a.txt" takes 4 + 4 + 4 + 6 = 18 bytes; a compressed version 3 record for
// it takes 4 + 8 + 8 + 8 + 6 = 34. False means the stream ended inside the record, so the reader
// has lost its place.
bool FResourceEntry::readRecord(FStream* stream, int16 version)
{
    if (!stream || !stream->readInt32(flags)) return false;
    if (version >= 3)
    {
        if (!stream->readInt64(offset) || !stream->readInt64(storedSize)) return false;
        if (flags & kCompressed)
        {
            if (!stream->readInt64(uncompressedSize)) return false;
        }
        else
        {
            // Without the compressed flag no third number is in the record; stored and original
            // size are the same, and reading one anyway would swallow the start of the name.
            uncompressedSize = storedSize;
        }
    }
    else
    {
        int32 value = 0;
        if (!stream->readInt32(value)) return false;
        offset = value;
        if (!stream->readInt32(value)) return false;
        storedSize = value;
        if (flags & kCompressed)
        {
            if (!stream->readInt32(value)) return false;
            uncompressedSize = value;
        }
        else
        {
            uncompressedSize = storedSize;
        }
    }

    // The name: bytes up to a zero byte, which must come.
    std::string bytes;
    // The name has no length field, so it is read byte by byte. The loop ends at the zero byte or
    // when the stream runs out, which makes the record unusable.
    for (;;)
    {
        char byte = 0;
        if (stream->readRaw(&byte, 1) != 1) return false;
        if (byte == 0) break;
        bytes.push_back(byte);
    }
    name = String();
    // The marker selects UTF-8 (code page 65001); a name without it is converted with code page 0.
    // If the conversion fails the name stays empty and the record still counts as read, so the
    // stream stays in step and readDirectory() can refuse that one entry.
    if (bytes.size() >= 3 && std::memcmp(bytes.data(), kUtf8Marker, 3) == 0)
    {
        String text(bytes.c_str() + 3);
        if (!text.isEmpty() && text.toWideString(65001)) name = text;
    }
    else if (!bytes.empty())
    {
        String text(bytes.c_str());
        if (text.toWideString(0)) name = text;
    }
    if (name.length() > kMaxNameLength) name.remove(kMaxNameLength);
    name.toWideString();
    return true;
}

// Writes the layout readRecord() expects, so a change to one must be made in the other. The caller
// picks the version for the whole directory, as records carry no version of their own.
bool FResourceEntry::writeRecord(FStream* stream, int16 version)
{
    if (!stream) return false;
    // The name flag is set in the written value and not in the entry, so writing leaves the node's
    // own flags alone.
    const int32 written = flags | kNameText;
    if (!stream->writeInt32(written)) return false;
    if (version >= 3)
    {
        if (!stream->writeInt64(offset) || !stream->writeInt64(storedSize)) return false;
        if ((flags & kCompressed) && !stream->writeInt64(uncompressedSize)) return false;
    }
    else
    {
        // Refuses numbers that versions 1 and 2 would cut off, since a truncated offset would
        // point at another entry's bytes. writeDirectory() avoids this case by choosing version 3.
        if (!fitsIn32(offset) || !fitsIn32(storedSize) || !fitsIn32(uncompressedSize)) return false;
        if (!stream->writeInt32(static_cast<int32>(offset)) ||
            !stream->writeInt32(static_cast<int32>(storedSize)))
            return false;
        if ((flags & kCompressed) && !stream->writeInt32(static_cast<int32>(uncompressedSize))) return false;
    }

    // Converts a copy, so the node keeps its wide name. A name of the single letter "é" becomes
    // the marker EF BB BF, the bytes C3 A9 and a zero: six bytes, of which the last three are
    // covered by the count below.
    String text(name);
    const bool ascii = text.isEmpty() || text.isAsciiString();
    if (!text.isEmpty() && !text.toMultiByte(ascii ? 0 : 65001)) return false;
    if (!ascii && stream->writeRaw(kUtf8Marker, 3) != 3) return false;
    const int64 count = static_cast<int64>(text.length()) + 1;
    if (text.isEmpty()) return stream->writeRaw("", 1) == 1;
    return stream->writeRaw(text.text8(), count) == count;
}

// ---------------------------------------------------------------------------
// FResourceArchive

CM_IMPLEMENT_CLASS(FResourceArchive, FFileArchive, 1);

namespace
{
// Written on the GUI thread, read by whichever thread writes an archive.
std::atomic<float> gResourceCompressionLevel{FResourceArchive::kCompressionLevel};
} // namespace

// The level is one value for the whole process. writeEntryData() loads it for the estimate and
// again for the compression, so a change takes effect even in an archive that is already being
// written.
void FResourceArchive::setCompressionLevel(float level)
{
    gResourceCompressionLevel.store(level);
}

float FResourceArchive::getCompressionLevel()
{
    return gResourceCompressionLevel.load();
}

FResourceArchive::FResourceArchive() : FFileArchive(static_cast<FPath*>(nullptr)) {}

FResourceArchive::FResourceArchive(FPath* path) : FFileArchive(path) {}

FResourceArchive::FResourceArchive(FStream* givenStream) : FFileArchive(givenStream) {}

// Needed besides close(): when the base destructor runs, this class's part is gone and a virtual
// call from there would no longer reach the override that releases the engine.
FResourceArchive::~FResourceArchive()
{
    releaseEngine();
}

// Gives a new archive object on the same path or stream, without the tree and not yet opened. The
// path is tested first because an opened archive with a path has a stream too, one that it opened
// itself.
CmObject* FResourceArchive::clone() const
{
    if (archivePath) return new FResourceArchive(archivePath);
    if (stream) return new FResourceArchive(stream);
    return new FResourceArchive();
}

// The codec was made from the engine, so it goes first. Both pointers are cleared, which makes
// repeated calls harmless: close() and the destructor both come here.
void FResourceArchive::releaseEngine()
{
    delete entryCodec;
    entryCodec = nullptr;
    if (engine) engine->releaseRef();
    engine = nullptr;
}

FFileType& FResourceArchive::getFileType()
{
    static FFileType type(u"Veltraxon Resource File", u"QKZF", u"qkz", u"qkz");
    return type;
}

// A quick test on the first bytes for type detection. It needs at least the whole header in the
// buffer; shorter data is no match.
bool FResourceArchive::hasHeader(const void* data, int32 size)
{
    return data && size >= kHeaderSize && std::memcmp(data, kHeader, kHeaderSize) == 0;
}

bool FResourceArchive::registerFileType()
{
    // Direct calls and the initializer above can both end up here; the flag keeps the detector and
    // the handler from being added twice.
    static bool registered = false;
    if (registered) return true;
    registered = true;
    FFileType::registerFileType(&getFileType());
    FFileType::addDetector(&detectResourceFile);
    registerVfsHandler(&getFileType(), &createForVfs);
    return true;
}

// Picks the engine with the given id, or the first one of the category when there is no id. The
// earlier engine is released before the look-up, so after a failure the archive has none and new
// entries are stored uncompressed.
bool FResourceArchive::setCompressionEngine(const Veltraxon::FUID* engineId)
{
    releaseEngine();
    FComponentRegistry* registry = FComponentRegistry::instance();
    CmObject* component = engineId ? registry->createComponentById(nullptr, *engineId)
                                   : registry->createComponentByIndex(nullptr, kEngineCategory, 0);
    if (!component) return false;
    // The id may belong to a component of another kind, and the static cast below is valid only
    // for a compression engine.
    if (!component->isA("FCompressionEngine"))
    {
        component->releaseRef();
        return false;
    }
    engine = static_cast<FCompressionEngine*>(component);
    return true;
}

// The pointer is stored as it is and no reference is taken here. The filter has to stay alive
// while it is set; null removes it.
void FResourceArchive::setPathFilter(IResourceArchivePathFilter* filter)
{
    pathFilter = filter;
}

FFileArchiveNode* FResourceArchive::newNode(bool isFolder)
{
    return new FResourceEntry(isFolder ? FResourceEntry::kFolder : FResourceEntry::kFile);
}

// The engine goes with the stream and the tree, so anything that still needs its id must ask
// before this call, as saveChanges() does.
bool FResourceArchive::close()
{
    releaseEngine();
    return FFileArchive::close();
}

// Checks the file from both ends before it builds a tree: the header line, the format code in the
// last four bytes, the trailer, then the directory. Each failed check closes the archive again, so
// false never leaves it half open.
bool FResourceArchive::open()
{
    if (!FFileArchive::open()) return false;
    stream->setByteOrder(0);

    // The header line, exactly.
    char line[256] = {};
    if (stream->seek(0, 0) != 0)
    {
        close();
        return false;
    }
    stream->readLine(line, 255);
    std::string header(line);
    // The line end is put back before the comparison because kHeader includes it. Comparing whole
    // strings also refuses a first line that merely begins like the header.
    header += "\r\n";
    if (header != kHeader)
    {
        close();
        return false;
    }

    // The format code is the file's last four bytes.
    const int64 length = getArchiveLength();
    ResourceFileTrailer trailer;
    uint32 code = 0;
    // Without the length test a very short file could have its header bytes taken for a code. A
    // length of -1, meaning unknown, fails here too.
    if (length < kHeaderSize + 4 || stream->seek(length - 4, 0) != length - 4 || !stream->readInt32u(code))
    {
        close();
        return false;
    }
    trailer.code = code;
    const int16 version = trailer.version();
    if (version == 0)
    {
        close();
        return false;
    }
    // The version fixes the trailer's size and so where it starts. The size stored inside it is
    // compared with this one below and is not used to find it.
    const int32 expectedSize = version > 1 ? ResourceFileTrailer::kSizeV2 : ResourceFileTrailer::kSizeV1;
    if (length < kHeaderSize + expectedSize ||
        stream->seek(length - expectedSize, 0) != length - expectedSize || !trailer.read(stream))
    {
        close();
        return false;
    }
    // The directory must lie between the header and the trailer.
    const int64 directoryStart = length - static_cast<int64>(trailer.trailerSize) - trailer.directorySize;
    // With a file of 1000 bytes, a trailer of 16 and a directory of 200, the directory starts at
    // 1000 - 16 - 200 = 784. Since the start may not lie before the header's end, the size is also
    // bounded by the file's length before memory is requested for it.
    if (trailer.trailerSize != expectedSize || trailer.directorySize < 0 || directoryStart < kHeaderSize)
    {
        close();
        return false;
    }

    Veltraxon::FUID engineId;
    // A trailer without an id passes, as its entries need no engine. An id whose engine cannot be
    // created fails the whole archive, and the user is told why.
    if (trailer.getEngineId(engineId) && !setCompressionEngine(&engineId))
    {
        close();
        static UTranslatedString message(u"Resource File Error: Compression not supported!");
        FAlertHost::showMessage(message.getText());
        return false;
    }

    FMemoryStream directory;
    if (trailer.directorySize > 0)
    {
        directory.setSize(trailer.directorySize);
        // The size is asked for again because the memory may not have been granted; the read below
        // writes straight into the buffer.
        if (directory.getSize() != trailer.directorySize ||
            stream->seek(directoryStart, 0) != directoryStart ||
            stream->readRaw(directory.getData(), trailer.directorySize) != trailer.directorySize)
        {
            close();
            return false;
        }
    }
    directory.rewind();
    // readDirectory() hangs its entries below this node, so the root must be in place before the
    // call. It has no record of its own in the directory.
    setRootNode(new FResourceEntry(FResourceEntry::kFolder));
    if (!readDirectory(directory, trailer.recordCount, version))
    {
        close();
        return false;
    }
    return true;
}

namespace
{

// A name as the archive's look-ups meet it: a path's components are
// trimmed, then compared unit by unit in upper case. Empty for a name that
// trims away, which a path cannot name at all (it would stand for the
// folder the entry lies in).
std::u16string resourceNameKey(const String& name)
{
    // Works on a copy, so the entry keeps its spelling. " Data " and "DATA" both give the key
    // "DATA" and therefore count as the same folder name.
    String trimmed(name);
    trimmed.trim();
    trimmed.toWideString();
    std::u16string key;
    const int32 length = trimmed.length();
    key.reserve(static_cast<size_t>(length));
    for (int32 index = 0; index < length; ++index)
        key.push_back(Platform::toUpper16(trimmed.getChar16(index)));
    return key;
}

} // namespace

// Rebuilds the nesting from a flat list in which a folder's record is followed by its content and
// then by a folder record named "..". The records folder a, file x, "..", file y put x below a and
// y below the root. Refused or unreadable entries do not fail the call; they add to leftOut, which
// starts at 0 for each directory.
bool FResourceArchive::readDirectory(FMemoryStream& directory, int32 count, int16 version)
{
    // Iterative, with the open folders on a stack, so that the nesting of a
    // file cannot run the reader out of stack. Entries that cannot be kept
    // (a name that is no plain path component or that a path's trimming
    // takes away, a folder too deep, a folder of a name an earlier folder
    // beside it has, an entry past the count a tree may hold) are read over
    // together with everything below them. A
    // path names the first entry of its name (names compare ignoring case):
    // a later folder of the same name is unreachable, and a walk that
    // entered what it listed would go into the first one's tree again for
    // each such twin, each level doubling. (The archive makes no such twins
    // itself either: createNodes goes into the folder that is there.)
    struct OpenFolder
    {
        // Not owned: the node belongs to the tree, which keeps it alive while the folder is on the
        // stack.
        FFileArchiveNode* node;
        std::unordered_set<std::u16string> folderNames;
    };
    std::vector<OpenFolder> open;
    open.push_back({rootNode, {}});
    // Counts the open folders inside a refused one. A refused folder sets it to 1, a folder within
    // raises it to 2, and two end markers bring it back to 0, where entries are kept again.
    int32 skipping = 0;
    int32 kept = 0;
    leftOut = 0;
    // The count comes from the file and is no more than an upper limit: zero or a negative number
    // reads nothing, and a short directory ends the loop early.
    for (int32 consumed = 0; consumed < count; ++consumed)
    {
        CmRef<FResourceEntry> entry(new FResourceEntry(FResourceEntry::kFile));
        // A directory shorter than its count is taken as far as it goes.
        if (!entry->readRecord(&directory, version))
        {
            ++leftOut;
            break;
        }

        const bool folder = entry->isFolder();
        // End markers are looked for before the skipping test, because they must be counted inside
        // a refused folder too. They are never added as nodes.
        if (folder && entry->getNameText() == "..")
        {
            if (skipping > 0)
                --skipping;
            else if (open.size() > 1)
                open.pop_back();
            else
            {
                // The root has no end marker: nothing after one is read.
                leftOut += count - consumed - 1;
                // Index 4 of 10 leaves the records 5 to 9 unread, which is 10 - 4 - 1 = 5.
                break;
            }
            continue;
        }
        if (skipping > 0)
        {
            if (folder) ++skipping;
            ++leftOut;
            continue;
        }
        // The order of the tests matters. Adding the folder's key to the set comes last, so a
        // folder refused for another reason does not claim the name from a later one that is
        // acceptable. The stack holds the root as well, so its size is the depth a new folder
        // would get: 128 is accepted, 129 is not. Files with equal names are kept.
        const std::u16string key = resourceNameKey(entry->getNameText());
        if (!isValidEntryName(entry->getNameText()) || key.empty() ||
            (folder && static_cast<int32>(open.size()) > kMaxDepth) || kept >= kMaxEntries ||
            (folder && !open.back().folderNames.insert(key).second))
        {
            if (folder) skipping = 1;
            ++leftOut;
            continue;
        }
        FFileArchiveNode* parent = open.back().node;
        // take() gives up the reference held here and addChild() takes it over. Entries that leave
        // the loop earlier are released by the CmRef.
        FResourceEntry* node = entry.take();
        parent->addChild(node);
        ++kept;
        if (folder) open.push_back({node, {}});
    }
    return true;
}

// Handles just the reading of compressed entries whose bytes are still in the archive file. Plain
// entries, content moved to an outside file and write modes go to the base class, which works
// without decompression.
FStream* FResourceArchive::openFile(FPath* path, int32 mode, int* error)
{
    if (path && path->isFile() && stream && !(mode & 2))
    {
        FFileArchiveNode* node = findNode(path);
        if (node && !node->isFolder() && node->isA("FResourceEntry") &&
            static_cast<FResourceEntry*>(node)->isCompressed() &&
            !node->hasState(FFileArchiveNode::kContentOutside))
        {
            // Answered here and not passed on, so a removed compressed entry cannot be opened by
            // way of the base class.
            if (node->hasState(FFileArchiveNode::kRemoved)) return nullptr;
            if (node->getOffset() < 0 || node->getStoredSize() <= 0) return nullptr;
            FStream* window = openEntryStream(node);
            if (!window) return nullptr;
            auto* decompressing = new FCompressionStream(window, engine);
            window->releaseRef();
            // The content's length comes from the directory record and is handed to the
            // decompressor. If it cannot start, the stream is released and the caller gets null,
            // as for an entry that is not there.
            if (!decompressing->openDecompressor(node->getOriginalSize()))
            {
                decompressing->releaseRef();
                return nullptr;
            }
            return decompressing;
        }
    }
    return FFileArchive::openFile(path, mode, error);
}

// For an entry being decompressed the size callers want is that of the content, not of the stored
// bytes in the window. A compression stream whose inner stream is no proxy gives 0.
int64 FResourceArchive::getStreamSize(FStream* fileStream)
{
    if (fileStream && fileStream->isA("FCompressionStream"))
    {
        auto* compression = static_cast<FCompressionStream*>(fileStream);
        FStream* inner = compression->getInner();
        return inner && inner->isA("FStreamProxy") ? compression->getExpectedSize() : 0;
    }
    return FFileArchive::getStreamSize(fileStream);
}

// Starts a new file at the archive's path and leaves the stream right behind the header, where the
// first entry's bytes go. close() has to come before the engine is chosen, as it would release it
// again. If no engine is found the file is still made and its entries are stored plain.
bool FResourceArchive::startFile(uint8 options, const Veltraxon::FUID* engineId)
{
    close();
    if (options & kCompress) setCompressionEngine(engineId);
    FNFileSystem* native = resourceNativeSystem();
    if (!archivePath || !native) return false;
    stream = native->createFile(archivePath, 7, nullptr);
    if (!stream) return false;
    stream->setByteOrder(0);
    if (stream->writeRaw(kHeader, kHeaderSize) != kHeaderSize) return false;
    return true;
}

// Leaves an open archive with an empty root, ready for writeEntryData() and a final
// writeDirectory(). After a failure getStream() still tells whether the file had been made, which
// saveChanges() uses to decide on removing it.
bool FResourceArchive::create(uint8 options, const Veltraxon::FUID* engineId)
{
    if (!startFile(options, engineId)) return false;
    setRootNode(new FResourceEntry(FResourceEntry::kFolder));
    return true;
}

// Appends the source's whole content at the stream's current position and records where it went in
// the entry. The entry's old position is overwritten, so the source must have been opened before
// the call. False means the entry is incomplete and must not be listed.
bool FResourceArchive::writeEntryData(FStream* source, FResourceEntry* entry, UProgressHook* progress)
{
    if (!source || !entry || !stream) return false;
    if (pathFilter) pathFilter->willWriteEntry(this, entry);

    bool compress = false;
    if (engine)
    {
        // Made for the first entry and then used for all that follow, so its setup is not repeated
        // for each file.
        if (!entryCodec) entryCodec = new FReusableCompressor(engine);
        const float ratio = FCompressionStream::estimateRatio(*source, *entryCodec, getCompressionLevel());
        // Content that would not shrink is stored plain: an estimate of 0.8 leads to compression,
        // 1.0 does not. The choice is made per entry, so both kinds can occur in one archive.
        compress = ratio < 1.0f;
    }
    // The estimate has read from the source; without going back, the entry would lack its first
    // bytes.
    source->rewind();
    const int64 offset = stream->tell();
    if (offset < 0) return false;

    if (compress)
    {
        const bool done = FCompressionStream::compressStream(*source, *stream, *entryCodec,
                                                             getCompressionLevel(), progress);
        const int64 end = stream->tell();
        // The stored size is what the output grew by, the original size what the source delivered.
        // Starting at 500 and ending at 800 after 1000 source bytes gives offset 500, stored size
        // 300 and original size 1000.
        entry->setPositions(offset, end - offset, source->tell());
        entry->setFlags(entry->getFlags() | FResourceEntry::kCompressed);
        return done && end >= offset;
    }

    // Stored as it is: the flag of an earlier compressed form must go, or the
    // reader would decompress plain bytes.
    entry->setFlags(entry->getFlags() & ~FResourceEntry::kCompressed);
    std::unique_ptr<char[]> block(new char[kDataBlockSize]);
    int64 total = 0;
    bool failed = false;
    for (;;)
    {
        const int64 countRead = source->readRaw(block.get(), kDataBlockSize);
        if (countRead <= 0)
        {
            failed = countRead < 0;
            break;
        }
        const int64 written = stream->writeRaw(block.get(), countRead);
        // Counts bytes that arrived in the file, not bytes read, so the recorded size stays true
        // after a short write.
        if (written > 0) total += written;
        if (progress)
        {
            // The display counts in units of its scale, set by packFolder() so that large totals
            // fit 32 bits. A scale of 0 is taken as 1 to avoid a division by zero.
            const int32 scale = progress->getScale() != 0 ? progress->getScale() : 1;
            progress->setProgress(static_cast<int32>(total / scale));
            if (progress->isCanceled())
            {
                entry->setPositions(offset, total, total);
                return false;
            }
        }
        if (written != countRead)
        {
            failed = true;
            break;
        }
    }
    entry->setPositions(offset, total, total);
    // A damaged source (a decompressing stream that met bad data) ends early.
    return !failed && source->isValid() && stream->isValid();
}

// Writes the records of everything below the parent, depth first, and returns how many there were,
// or -1 on failure. Each folder takes two more than its content, its own record and the end
// marker: a root holding one file and one folder with one file gives 1 + (1 + 1 + 1) = 4. The root
// itself gets neither, which is why readDirectory() stops at a marker on that level.
int32 FResourceArchive::writeRecords(FFileArchiveNode* parent, FStream* out, int16 version)
{
    int32 count = 0;
    for (CmILink* link = firstChild(parent); link; link = link->getNext())
    {
        auto* child = static_cast<FFileArchiveNode*>(link);
        if (child->hasState(FFileArchiveNode::kRemoved) || !child->isA("FResourceEntry")) continue;
        auto* entry = static_cast<FResourceEntry*>(child);
        if (!entry->writeRecord(out, version)) return -1;
        ++count;
        if (!entry->isFolder()) continue;
        const int32 inner = writeRecords(entry, out, version);
        if (inner < 0) return -1;
        count += inner;
        // An ordinary folder record with the reserved name. Empty folders need it too, or the
        // entries after them would be read as their content.
        FResourceEntry marker(FResourceEntry::kFolder);
        marker.setName(u"..");
        if (!marker.writeRecord(out, version)) return -1;
        ++count;
    }
    return count;
}

// Finishes the file, so all entry data must have been written and the stream must stand behind it.
// The records are built in memory first, because their number and size go into the trailer and a
// failure there leaves nothing of the directory in the file.
bool FResourceArchive::writeDirectory()
{
    if (!stream || !rootNode) return false;
    FMemoryStream directory;
    directory.setSize(4096);
    directory.setSize(0);
    directory.setByteOrder(0);

    // Positions beyond 32 bits cannot be written as versions 1 and 2 store
    // them: such an archive is written as version 3.
    int16 version = engine ? 2 : 1;
    // Can be decided only now, as the positions are final once the data has been written.
    if (needsWideRecords(rootNode)) version = 3;
    const int32 count = writeRecords(rootNode, &directory, version);
    // The trailer stores the directory's size as a 32-bit number, in version 3 as well.
    if (count < 0 || !directory.isValid() || !fitsIn32(directory.getSize())) return false;

    ResourceFileTrailer trailer;
    // The size is taken before the trailer is appended to the same buffer, so it covers the
    // records alone, as open() expects when it works out where the directory starts.
    trailer.init(version, count, static_cast<int32>(directory.getSize()));
    if (engine && version > 1)
    {
        Veltraxon::FUID id;
        engine->getID(id);
        trailer.setEngineId(id);
    }
    if (!trailer.write(&directory) || !directory.isValid()) return false;
    const int64 size = directory.getSize();
    return stream->writeRaw(directory.getData(), size) == size && stream->isValid();
}

namespace
{

// The bytes of the files packFolder takes from `folder`.
int64 resourcePackedBytes(FNFileSystem* native, IResourceArchivePathFilter* filter, FPath* folder,
                          int16 options, int32 depth)
{
    FFileIterator* iterator = native->newIterator(folder, true);
    if (!iterator) return 0;
    iterator->reset();
    int64 total = 0;
    while (FPath* item = iterator->next())
    {
        if (filter && !filter->accept(item)) continue;
        if (!item->isFolder())
        {
            const int64 size = native->getFileSize(item);
            // A sum that would overflow is left as it is. The total only sets the range of a
            // progress display, so a value that is too small does no harm to the archive.
            if (size > 0 && total <= std::numeric_limits<int64>::max() - size) total += size;
            continue;
        }
        // Must match the conditions in addFolderContents(), or the display would count bytes that
        // are never packed.
        if (!(options & FResourceArchive::kIncludeSubfolders) || depth + 1 >= FFileArchive::kMaxDepth)
            continue;
        // The iterator's path changes at its next call.
        CmRef<FPath> subFolder(static_cast<FPath*>(item->clone()));
        const int64 size = resourcePackedBytes(native, filter, subFolder.get(), options, depth + 1);
        if (total <= std::numeric_limits<int64>::max() - size) total += size;
    }
    iterator->releaseRef();
    return total;
}

} // namespace

// Packs in one pass: header, the files' bytes as the folder is walked, then the directory. False
// does not have to mean that there is no archive, since items that cannot be stored are left out
// and the rest is still written.
bool FResourceArchive::packFolder(FPath* folder, int16 options, UProgressHook* progress,
                                  const Veltraxon::FUID* engineId)
{
    FNFileSystem* native = resourceNativeSystem();
    if (!folder || !native) return false;
    if (!startFile(static_cast<uint8>(options & kCompress), engineId)) return false;

    bool cancel = false;
    bool* previousFlag = nullptr;
    if (progress)
    {
        // Only what will be packed counts: the filter's refusals (links that
        // lead away) are not walked, and the walk ends at the depth limit.
        const int64 total = resourcePackedBytes(native, pathFilter, folder, options, 0);
        // Finds the smallest power of ten that brings the total into 32 bits. For 5,000,000,000
        // bytes a scale of 1 is too small and 10 gives a maximum of 500,000,000.
        int64 scale = 1;
        while (total / scale > std::numeric_limits<int32>::max())
            scale *= 10;
        progress->setScale(static_cast<int32>(scale));
        previousFlag = progress->getCancelFlag();
        // The flag is a local variable, so the earlier one has to be put back before returning;
        // the hook would otherwise keep a pointer to a dead stack frame.
        progress->setCancelFlag(&cancel);
        progress->setText(u"");
        progress->setMinimum(0);
        progress->setMaximum(static_cast<int32>(total / scale));
        progress->setProgress(0);
        progress->begin();
    }

    auto* root = new FResourceEntry(FResourceEntry::kFolder);
    // The archive owns the root from here on, and the walk adds to it in place, so
    // writeDirectory() finds whatever was packed.
    setRootNode(root);
    bool result = addFolderContents(root, folder, options, progress, &cancel, 0);
    // A cancelled pack holds only part of the folder.
    if (cancel) result = false;
    // Also done after a failure or a cancel, so that the entries finished by then can be read from
    // the file.
    if (!writeDirectory()) result = false;
    if (progress)
    {
        progress->end();
        progress->setCancelFlag(previousFlag);
    }
    return result;
}

// Writes each file's data as it meets it and adds the node afterwards. An item that cannot be
// stored makes the result false but does not stop the walk; a cancel does. The result alone does
// not tell of a cancel, so the callers look at the flag as well.
bool FResourceArchive::addFolderContents(FResourceEntry* parent, FPath* folder, int16 options,
                                         UProgressHook* progress, bool* cancelFlag, int32 depth)
{
    FNFileSystem* native = resourceNativeSystem();
    if (!native) return false;
    FFileIterator* iterator = native->newIterator(folder, true);
    if (!iterator) return true;
    iterator->reset();

    bool result = true;
    while (FPath* item = iterator->next())
    {
        if (*cancelFlag) break;
        const String name(item->getName());
        if (!item->isFolder())
        {
            if (pathFilter && !pathFilter->accept(item)) continue;
            // A name that no reader would take back is not stored.
            if (!isValidEntryName(name))
            {
                result = false;
                continue;
            }
            FStream* source = native->openFile(item, kReadMode, nullptr);
            if (!source)
            {
                result = false;
                continue;
            }
            CmRef<FResourceEntry> entry(new FResourceEntry(FResourceEntry::kFile));
            String wide(name);
            wide.toWideString();
            entry->setName(wide.text16());
            bool written;
            if (progress)
            {
                progress->setText(wide.text16());
                // Made anew for each file, because it takes the display's value at that moment as
                // its base. writeEntryData() can then count from 0 for each file while the display
                // goes on from the files before it.
                UFileArchiveLocalHook local(progress);
                written = writeEntryData(source, entry.get(), &local);
            }
            else
            {
                written = writeEntryData(source, entry.get(), nullptr);
            }
            native->closeFile(source);
            // The bytes already written stay in the archive file, but no record will point at
            // them.
            if (!written)
            {
                // Part of an entry is no entry: it is left out.
                if (*cancelFlag) break;
                result = false;
                continue;
            }
            // Files that stored no bytes get no entry, which fits openFile(), where a compressed
            // entry without stored bytes is refused. The CmRef releases the unused node.
            if (entry->getStoredSize() > 0) parent->addChild(entry.take());
            continue;
        }

        // Leaving out subfolders on request, or by the filter, is no failure. A bad name or too
        // great a depth below is one, as the caller asked for that content.
        if (!(options & kIncludeSubfolders)) continue;
        if (pathFilter && !pathFilter->accept(item)) continue;
        if (!isValidEntryName(name) || depth + 1 >= kMaxDepth)
        {
            result = false;
            continue;
        }
        // The folder is filled before it is added to its parent, so the test for empty folders can
        // still drop it with all it holds.
        CmRef<FResourceEntry> entry(new FResourceEntry(FResourceEntry::kFolder));
        String wide(name);
        wide.toWideString();
        entry->setName(wide.text16());
        // The iterator's path changes at its next call.
        CmRef<FPath> subFolder(static_cast<FPath*>(item->clone()));
        if (!addFolderContents(entry.get(), subFolder.get(), options, progress, cancelFlag, depth + 1))
        {
            if (*cancelFlag) break;
            result = false;
        }
        if ((options & kDropEmptyFolders) && !holdsFiles(entry.get())) continue;
        parent->addChild(entry.take());
    }
    iterator->releaseRef();
    return result;
}

// Copies the content of all files below the node into the target, reading through this archive's
// openFile(), so compressed and outside content come in alike. Each entry's position changes to
// the new file once it is copied, so this tree no longer describes its own file and has to be
// dropped afterwards, even when the copy fails.
bool FResourceArchive::copyEntryData(FResourceArchive* target, FFileArchiveNode* node,
                                     UProgressHook* progress)
{
    for (CmILink* link = firstChild(node); link; link = link->getNext())
    {
        auto* child = static_cast<FFileArchiveNode*>(link);
        if (child->hasState(FFileArchiveNode::kRemoved) || !child->isA("FResourceEntry")) continue;
        if (progress && progress->isCanceled()) return false;
        auto* entry = static_cast<FResourceEntry*>(child);
        if (entry->isFolder())
        {
            if (!copyEntryData(target, entry, progress)) return false;
            continue;
        }

        CmRef<FPath> entryPath(new FPath);
        nodeToPath(entry, *entryPath.get());
        FStream* source = openFile(entryPath.get(), kReadMode, nullptr);
        if (!source)
        {
            bool abort = true;
            // Without a filter an entry that cannot be opened stops the save. A filter may clear
            // the flag, and the archive is then written without that entry.
            if (pathFilter) pathFilter->onOpenError(this, entry, &abort);
            if (abort) return false;
            // Its record would point at bytes of the old file: it is left out.
            entry->addState(FFileArchiveNode::kRemoved);
            continue;
        }
        if (progress)
        {
            static UTranslatedString adding(u"Adding File: %s...");
            String text;
            text.printf(adding.getText(), entry->getNameText().text16());
            progress->setText(text.text16());
        }
        // The source was opened with the old position and flags, so the new ones set here do not
        // disturb it. No hook is passed because the display counts files in a save, not bytes.
        const bool written = target->writeEntryData(source, entry, nullptr);
        closeFile(source);
        if (progress) progress->advance(1);
        if (!written) return false;
    }
    return true;
}

namespace
{

// Whether two native paths name the same existing file.
bool sameFile(FNPath* first, FNPath* second)
{
    // Two spellings or links can lead to one file, so device and inode are compared when the texts
    // differ. A destination that does not exist yet has no item information and is never the same
    // file.
    char a[FNPath::kMaxPathBytes] = {};
    char b[FNPath::kMaxPathBytes] = {};
    first->getPOSIXPath(a);
    second->getPOSIXPath(b);
    if (!a[0] || !b[0]) return false;
    if (std::strcmp(a, b) == 0) return true;
    Platform::ItemInfo infoA, infoB;
    return Platform::getItemInfo(a, true, infoA, nullptr) && Platform::getItemInfo(b, true, infoB, nullptr) &&
           infoA.device == infoB.device && infoA.inode == infoB.inode;
}

} // namespace

// Writes a complete new archive from the current tree and then reopens this one. The new file goes
// to the destination or, without one, to a temporary file that takes the original's name at the
// end. The original is not written to on the way, so a failed copy leaves it usable.
bool FResourceArchive::saveChanges(uint8 options, FPath* destination, UProgressHook* progress)
{
    FNFileSystem* native = resourceNativeSystem();
    if (!archivePath || !stream || !rootNode || !native) return false;
    // Only a native destination can be written to.
    if (destination && !destination->isA("FNPath")) return false;
    // An engine the archive was opened with is kept, so such an archive is compressed again even
    // when the option is not set.
    if ((options & kCompress) && !engine) setCompressionEngine(nullptr);

    bool cancel = false;
    bool* previousFlag = nullptr;
    if (progress)
    {
        previousFlag = progress->getCancelFlag();
        progress->setCancelFlag(&cancel);
        progress->setText(u"");
        progress->setMinimum(0);
        progress->setMaximum(countFileEntries(rootNode));
        progress->setProgress(0);
        progress->begin();
    }
    auto finish = [&](bool result)
    {
        if (progress)
        {
            progress->end();
            progress->setCancelFlag(previousFlag);
        }
        // open() stands first so that it runs after a failed save too. The tree was dropped by
        // then, and without this the object would be left closed.
        return open() && result;
    };

    // Writing over the file being read would destroy it before it is read:
    // such a destination is taken as none.
    if (destination && archivePath->isA("FNPath") &&
        sameFile(static_cast<FNPath*>(destination), static_cast<FNPath*>(archivePath)))
        destination = nullptr;

    const bool replacing = destination == nullptr;
    CmRef<FPath> target(nullptr);
    if (replacing)
    {
        // The temporary file lies beside the original, "~data.qkz" for "data.qkz", so the final
        // step is a rename within one folder and needs no copying.
        auto* temporary = static_cast<FPath*>(archivePath->clone());
        String name(u"~");
        name.append(archivePath->getName());
        name.toWideString();
        temporary->setName(name.text16());
        target.reset(temporary);
    }
    else
    {
        target.reset(static_cast<FPath*>(destination->clone()));
    }

    // Read here because the new archive creates an engine of its own from this id, and because
    // close() below releases the one held by this archive.
    Veltraxon::FUID engineId;
    if (engine) engine->getID(engineId);
    CmRef<FResourceArchive> written(new FResourceArchive(target.get()));
    if (!written->create(engine ? kCompress : 0, engine ? &engineId : nullptr))
    {
        // Only a file this call made is taken away again.
        const bool made = written->getStream() != nullptr;
        // The stream is asked for before this call, since closing gives it up. This exit does not
        // use finish(): nothing has been copied yet, so the tree is still valid and the archive
        // stays open.
        written->close();
        if (made) native->removeFile(target.get());
        if (progress)
        {
            progress->end();
            progress->setCancelFlag(previousFlag);
        }
        return false;
    }

    // The filter hears of each entry from the archive that writes it, so the new one needs it
    // during the copy. It is taken away again straight after.
    written->setPathFilter(pathFilter);
    bool result = copyEntryData(written.get(), rootNode, progress);
    written->setPathFilter(nullptr);

    if (result)
    {
        // The new file's directory lists this archive's tree, whose entries
        // now carry their positions in the new file.
        written->setRootNode(rootNode);
        result = written->writeDirectory();
        // The tree was only lent. Without taking it back, both archives would release it.
        written->takeRootNode();
    }
    // The new file's bytes must be on the disk before its name replaces the
    // original's.
    if (result)
    {
        FStream* output = written->getStream();
        // Has to happen before close(), while the stream is still there to be synced. Output that
        // is no file stream counts as a failure, because nothing could then be said about its
        // bytes being on the disk.
        result = output && output->isA("FFileStream") && static_cast<FFileStream*>(output)->sync();
    }
    if (!written->close()) result = false;
    // This archive's tree carries positions in the new file now; it is read
    // again from its file below.
    close();

    if (!result)
    {
        // The original stays as it was; the unfinished file goes.
        native->removeFile(target.get());
        return finish(false);
    }
    if (replacing)
    {
        // One rename over the original: at every moment either the old or the
        // new archive is there under its name.
        if (archivePath->isA("FNPath") && target->isA("FNPath"))
        {
            char from[FNPath::kMaxPathBytes] = {};
            char to[FNPath::kMaxPathBytes] = {};
            static_cast<FNPath*>(target.get())->getPOSIXPath(from);
            static_cast<FNPath*>(archivePath)->getPOSIXPath(to);
            // An empty text means that the path could not be converted, and no rename is tried
            // then.
            result = from[0] && to[0] && Platform::renameEntry(from, to, true, nullptr);
            if (result) native->notifyChange(FileSystemChange::kRenamed, archivePath, target.get());
            // The new name is an entry of the folder, so the folder is synced as well. If that
            // fails the result is false although the rename has taken place, and the reopened
            // archive is the new one.
            if (result) result = Platform::syncParentFolder(to, nullptr);
        }
        else
        {
            result = false;
        }
    }
    // The archive is opened from its own path: after replacing, that is the new file; after saving
    // to a destination, it is still the original and not the copy.
    return finish(result);
}
