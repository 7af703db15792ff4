/*
 * Turns a parsed description into cache bytes and builds a description back from them. Writing
 * goes through writeDescription and the recursive writeNode into memory, and the finished bytes
 * then reach the disk. Reading compares file times first, takes the whole file into memory and
 * lets readDescription and readNode rebuild the tree. The two directions mirror each other field
 * by field, so a change to one needs the same change in the other and a new version number. The
 * include check is the one optional state of an object and must be set before reading starts.
 * Reading a scheme also changes the application scheme, not just the returned description.
 */
#include "gui/description/uicompiledfile.h"

#include "base/files/fnpath.h"
#include "base/streams/fmemorystream.h"
#include "base/streams/fstreamer.h"
#include "base/strings/utf8text.h"
#include "base/strings/utranslator.h"
#include "gui/description/felementtable.h"
#include "gui/description/flogicnodes.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/fschemenodes.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/udibitmap.h"
#include "gui/schemes/uscheme.h"
#include "platform/files/fileops.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace
{

struct CompiledFileTime
{
    int64 seconds = 0;
    int32 nanoseconds = 0;
    bool operator<(const CompiledFileTime& other) const
    {
        // Nanoseconds decide when the seconds are equal: 10 s 5 ns is before 10 s 7 ns, and two
        // equal times are not before each other in either direction.
        return seconds != other.seconds ? seconds < other.seconds : nanoseconds < other.nanoseconds;
    }
};

// A missing item and a failed query both give false, and time is then left as it was.
bool compiledFileTime(const std::string& path, CompiledFileTime& time)
{
    Platform::ItemInfo info;
    if (!Platform::getItemInfo(path.c_str(), true, info, nullptr) || info.kind == Platform::kItemMissing)
        return false;
    time.seconds = info.modified;
    time.nanoseconds = info.modifiedNanoseconds;
    return true;
}

std::string compiledLanguage()
{
    const char8* code = UTranslator::global() ? UTranslator::global()->getLanguageCode() : nullptr;
    return code ? code : "";
}

// The bytes left between the stream's position and its end.
int64 compiledBytesLeft(Veltraxon::FStreamer& stream)
{
    // The size is found by moving to the end, so the old position is put back before returning.
    // The caller goes on reading where it was.
    const int64 here = stream.tell();
    const int64 end = stream.seek(0, 2);
    stream.seek(here, 0);
    // A failed position or an end before it counts as nothing left, which makes a length check
    // against the result refuse.
    return here < 0 || end < here ? 0 : end - here;
}

bool compiledRead32(Veltraxon::FStreamer& stream, uint32& value)
{
    return stream.readInt32u(value);
}

// Each bitmap resource holds its pixels before it is written.
void compiledLoadBitmaps(UIDescription* description)
{
    // Section 6 is the resources node, the same kind getResources uses. Peeking gives null when
    // there is none, and the loop then does not run.
    FTagNode* resources = description->getRoot()->peekSection(6);
    for (int32 i = 0; resources && i < resources->countChildren(); ++i)
        if (auto* bitmap = dynamic_cast<FBitmapNode*>(resources->getChild(i)))
            description->getBitmapOfNode(bitmap, true);
}

} // namespace

// For "A" (65) the hash is 65 + 0 + 5000 = 5065; for "AB" it is 66 + 4 * 5065 + 5000 = 25326. The
// cast through int8 fixes the sign, so a byte like 0xC3 adds -61 whatever the platform's char is.
// The sum wraps at 32 bits.
uint32 UICompiledFile::hashFolder(const std::string& folderText)
{
    uint32 h = 0;
    for (char c : folderText)
        h = static_cast<uint32>(static_cast<int32>(static_cast<int8>(c))) + 4u * h + 5000u;
    return h;
}

std::string UICompiledFile::getFileName(const std::string& folderText, const std::string& leaf)
{
    // Eight hex digits, the underscore and the end mark take 10 of the 16 bytes.
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%08X_", hashFolder(folderText));
    // Folder "AB" with leaf "dark.xml" gives "000062EE_dark.xml.compiled". Skins of the same leaf
    // in different folders are told apart by the hash alone.
    return prefix + leaf + ".compiled";
}

// Both write and read take the path from here. The hash depends on the exact folder text, so a
// differently spelled folder leads to another cache.
std::string UICompiledFile::getPath(const FPath& skin)
{
    Veltraxon::String folder;
    skin.getFolderPath(folder);
    const std::string name = getFileName(utf8Of(folder), utf8Of(skin.getName()));
    Veltraxon::String wide;
    wide.fromUtf8(name.c_str());
    FNPath path(wide.text16(), FNPath::kSettingsFolder, FPath::kFile, u"Compiled Skins", false);
    std::string native;
    path.toNative(native);
    return native;
}

bool UICompiledFile::write(UIDescription* description, const FPath& skin)
{
    if (!description) return false;
    const std::string path = getPath(skin);
    if (path.empty()) return false;
    const size_t slash = path.rfind('/');
    // The result is not looked at: if the folder cannot be used, opening the temporary file below
    // fails and ends the write.
    if (slash != std::string::npos) Platform::makeFolder(path.substr(0, slash).c_str(), nullptr);

    // The whole cache is built in memory first, so a node that fails to save leaves the disk
    // untouched.
    FMemoryStream bytes;
    UICompiledFile file(bytes);
    if (!file.writeDescription(description)) return false;

    // Whole or not at all: a temporary file, synced, renamed over the cache.
    const std::string temporary = path + ".tmp";
    std::FILE* out = Platform::openStream(temporary.c_str(), "wb", nullptr);
    if (!out) return false;
    const size_t size = static_cast<size_t>(bytes.getSize());
    // The chain stops at the first failure: after a short write nothing is flushed or synced.
    bool written = std::fwrite(bytes.getData(), 1, size, out) == size && std::fflush(out) == 0 &&
                   Platform::syncDescriptor(fileno(out), nullptr);
    // closeStream stands first so that it runs even when the write has already failed; the other
    // way round, the short circuit would leave the stream open.
    written = Platform::closeStream(out, nullptr) && written;
    if (!written || !Platform::renameEntry(temporary.c_str(), path.c_str(), true, nullptr))
    {
        // Reached for a failed write as well as a failed rename, so no partial file stays behind.
        Platform::removeFile(temporary.c_str(), nullptr);
        return false;
    }
    return true;
}

UIDescription* UICompiledFile::read(const FPath& skin, bool headerOnly)
{
    const std::string path = getPath(skin);
    std::string skinPath;
    {
        Veltraxon::String folder;
        skin.getFolderPath(folder);
        skinPath = utf8Of(folder);
        // The leaf is appended directly below, so the folder must end in a slash.
        if (!skinPath.empty() && skinPath.back() != '/') skinPath.push_back('/');
    }
    const std::string leaf = utf8Of(skin.getName());
    CompiledFileTime skinTime;
    CompiledFileTime cacheTime;
    // Without a time for both files their ages cannot be compared, and the cache is not used.
    if (!compiledFileTime(skinPath + leaf, skinTime) || !compiledFileTime(path, cacheTime)) return nullptr;
    // A skin changed in the cache's own instant may be newer than it.
    if (!(skinTime < cacheTime)) return nullptr;

    std::FILE* in = Platform::openStream(path.c_str(), "rb", nullptr);
    if (!in) return nullptr;
    std::vector<uint8> data;
    uint8 buffer[65536];
    size_t got = 0;
    // fread gives 0 at the end of the file and on an error alike, so ferror has to tell them apart
    // afterwards.
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        data.insert(data.end(), buffer, buffer + got);
    const bool failed = std::ferror(in) != 0;
    Platform::closeStream(in, nullptr);
    // The memory stream takes its size as int32, so a larger file is refused before the cast.
    if (failed || data.empty() || data.size() > static_cast<size_t>(INT_MAX)) return nullptr;

    auto* stream = new FMemoryStream(data.data(), static_cast<int32>(data.size()));
    UICompiledFile file(*stream);
    // The include check is set for leaves that end in exactly ".xml". For other leaves the skin
    // file's own time decides.
    const size_t dot = leaf.rfind('.');
    if (dot != std::string::npos && leaf.substr(dot) == ".xml")
        file.setIncludeCheck(skinPath, cacheTime.seconds, cacheTime.nanoseconds);
    UIDescription* description = file.readDescription(headerOnly);
    // The description is complete at this point and no more is read, so the stream can go.
    stream->release();
    return description;
}

// Call this before readDescription, which checks the includes right after the header.
void UICompiledFile::setIncludeCheck(const std::string& folder, int64 seconds, int32 nanoseconds)
{
    checkIncludes = true;
    skinFolder = folder;
    if (!skinFolder.empty() && skinFolder.back() != '/') skinFolder.push_back('/');
    cacheSeconds = seconds;
    cacheNanoseconds = nanoseconds;
}

bool UICompiledFile::isIncludeNewer(const std::string& includeName) const
{
    CompiledFileTime included;
    // An include whose time cannot be had does not count as newer and so does not void the cache
    // by itself.
    if (!compiledFileTime(skinFolder + includeName, included)) return false;
    const CompiledFileTime cache{cacheSeconds, cacheNanoseconds};
    return cache < included;
}

// Writes parents before children: tag, kind, the node's record, the child count, then each child
// in the same form. One failure anywhere fails the whole tree.
bool UICompiledFile::writeNode(const FTagNode* node)
{
    if (!node) return false;
    if (!stream.writeInt32u(kNodeTag) || !stream.writeInt32(node->getKind())) return false;
    if (!node->save(stream)) return false;
    const int32 count = node->countChildren();
    if (!stream.writeInt32(count)) return false;
    for (int32 i = 0; i < count; ++i)
        if (!writeNode(node->getChild(i))) return false;
    return true;
}

FTagNode* UICompiledFile::readNode(int32 depth)
{
    // The top node has depth 0, so 256 is still accepted and 257 is not. The limit keeps a damaged
    // file from exhausting the stack.
    if (depth > kMaxDepth) return nullptr;
    uint32 tag = 0;
    int32 kind = -1;
    if (!compiledRead32(stream, tag) || tag != kNodeTag || !stream.readInt32(kind)) return nullptr;
    // Until release at the end, each early return frees the node together with the children
    // already added.
    std::unique_ptr<FTagNode> node(createNode(kind));
    // The kind is compared again so that a node is not loaded from a record meant for another
    // kind.
    if (!node || node->getKind() != kind) return nullptr;
    if (!node->load(stream)) return nullptr;
    int32 count = 0;
    if (!stream.readInt32(count) || count < 0) return nullptr;
    for (int32 i = 0; i < count; ++i)
    {
        FTagNode* child = readNode(depth + 1);
        if (!child) return nullptr;
        if (!node->addChild(child))
        {
            // A refused child belongs to nobody else, so it must be deleted here.
            delete child;
            return nullptr;
        }
    }
    return node->countChildren() == count ? node.release() : nullptr;
}

bool UICompiledFile::writeDescription(UIDescription* description)
{
    if (!description) return false;
    // Must come before any node is saved, since the bitmap nodes write the pixels they hold.
    compiledLoadBitmaps(description);
    FSkinNode* root = description->getRoot();
    if (!stream.writeInt32u(kMagic) || !stream.writeInt32u(kVersion) ||
        !FTagNode::writeText(stream, compiledLanguage()))
        return false;

    // Peeking, unlike getHeader, does not add an empty section to the description that is being
    // written.
    FTagNode* header = root->peekSection(3);
    if (header && header->countChildren() > 0)
    {
        if (!stream.writeInt32u(kHeaderTag) || !writeNode(header)) return false;
    }
    else if (!stream.writeInt32u(0))
        return false;

    // readDescription expects resources, scheme and templates in this order.
    for (const auto& [kind, tag] : {std::pair{6, kResourcesTag}, {21, kSchemeTag}, {33, kTemplatesTag}})
    {
        FTagNode* section = root->peekSection(kind);
        // The scheme is written as one tree with its own node, even when it has no children.
        // Resources and templates have a count and their children instead, because the reader puts
        // those into sections it already has.
        if (kind == 21)
        {
            if (section)
            {
                if (!stream.writeInt32u(tag) || !writeNode(section)) return false;
            }
            else if (!stream.writeInt32u(0))
                return false;
            continue;
        }
        if (section && section->countChildren() > 0)
        {
            if (!stream.writeInt32u(tag) || !stream.writeInt32(section->countChildren())) return false;
            for (int32 i = 0; i < section->countChildren(); ++i)
                if (!writeNode(section->getChild(i))) return false;
        }
        else if (!stream.writeInt32u(0))
            return false;
    }
    return true;
}

UIDescription* UICompiledFile::readDescription(bool headerOnly)
{
    uint32 magic = 0;
    uint32 version = 0;
    std::string language;
    // Magic, version and language are checked before a description is made, so a cache of another
    // language costs no more than this.
    if (!compiledRead32(stream, magic) || magic != kMagic || !compiledRead32(stream, version) ||
        version != kVersion || !FTagNode::readText(stream, language) || language != compiledLanguage())
        return nullptr;

    auto* description = new UIDescription;
    // Releasing the description also deletes the nodes already attached to it. A node not yet
    // attached must be deleted before calling this.
    auto fail = [description]() -> UIDescription*
    {
        description->release();
        return nullptr;
    };
    FSkinNode* root = description->getRoot();
    uint32 tag = 0;

    if (!compiledRead32(stream, tag)) return fail();
    if (tag == kHeaderTag)
    {
        FTagNode* node = readNode();
        if (!node || node->getKind() != 3)
        {
            // readNode may have given null here, and deleting null does nothing.
            delete node;
            return fail();
        }
        root->setHeader(static_cast<FHeaderNode*>(node));
        for (int32 i = 0; checkIncludes && i < node->countChildren(); ++i)
        {
            FTagNode* child = node->getChild(i);
            // One newer include drops the whole cache before the larger sections are read.
            if (child->getKind() == 5 && isIncludeNewer(child->getName())) return fail();
        }
    }
    // The include check has been made by now, so a header-only read refuses an outdated cache too.
    if (headerOnly) return description;

    if (!compiledRead32(stream, tag)) return fail();
    if (tag == kResourcesTag)
    {
        int32 count = 0;
        if (!stream.readInt32(count) || count < 0) return fail();
        FTagNode* resources = root->getResources();
        for (int32 i = 0; i < count; ++i)
        {
            FTagNode* node = readNode();
            if (!node) return fail();
            // Sorted insertion keeps the order that a sorted search by name depends on.
            if (!resources->addSorted(node))
            {
                delete node;
                return fail();
            }
        }
    }

    if (!compiledRead32(stream, tag)) return fail();
    if (tag == kSchemeTag)
    {
        FTagNode* node = readNode();
        if (!node || node->getKind() != 21)
        {
            delete node;
            return fail();
        }
        root->setScheme(static_cast<FSchemeNode*>(node));
        if (UScheme* scheme = UScheme::getApplicationScheme())
        {
            // The reset comes first so that values of the skin before do not remain under the new
            // scheme.
            scheme->resetSkin();
            scheme->applySchemeNode(node);
        }
    }

    if (!compiledRead32(stream, tag)) return fail();
    if (tag == kTemplatesTag)
    {
        int32 count = 0;
        if (!stream.readInt32(count) || count < 0) return fail();
        FTagNode* templates = root->getTemplates();
        for (int32 i = 0; i < count; ++i)
        {
            FTagNode* node = readNode();
            if (!node) return fail();
            if (!templates->addSorted(node))
            {
                delete node;
                return fail();
            }
        }
    }
    return description;
}

// Width 10 at depth 24 needs 30 bytes and takes 64; width 100 at depth 8 needs 100 and takes 128.
// Working in int64 keeps large sides from overflowing.
int64 UICompiledFile::rowBytesOf(int32 width, int32 depth)
{
    int64 bytes = 0;
    if (depth == 1)
        bytes = width / 8;
    else if (depth == 4)
        bytes = (int64(width) + 1) / 2;
    else
        bytes = int64(depth / 8) * width;
    return (bytes + 63) / 64 * 64;
}

bool UICompiledFile::writeBitmap(Veltraxon::FStreamer& stream, UBitmap* bitmap, float compressionLevel)
{
    // Other bitmap classes give no access to pixel memory here, so they cannot be written.
    auto* pixels = dynamic_cast<UDIBitmap*>(bitmap);
    if (!pixels) return false;
    int32 memoryRowBytes = 0;
    uint8* memory = pixels->getPixelMemory(memoryRowBytes);
    const int32 width = pixels->getWidth(), height = pixels->getHeight(), depth = pixels->getDepth();
    if (!memory || width < 1 || height < 1) return false;
    const int64 rowBytes = rowBytesOf(width, depth);
    const int64 size = rowBytes * height;
    if (size <= 0 || size > INT_MAX) return false;
    // The payload in the file's row layout.
    std::vector<uint8> payload(static_cast<size_t>(size), 0);
    // Rows in memory and in the file may differ in length. Copying the shorter one stays inside
    // both buffers, and the rest of a file row stays zero.
    const int64 copied = std::min<int64>(rowBytes, memoryRowBytes);
    for (int32 row = 0; row < height; ++row)
        std::memcpy(payload.data() + row * rowBytes, memory + int64(row) * memoryRowBytes,
                    static_cast<size_t>(copied));
    if (!stream.writeInt32(width) || !stream.writeInt32(height) || !stream.writeInt32(depth)) return false;

    std::vector<uint8> packed;
    const int level = static_cast<int>(compressionLevel);
    // A level of 0.5 is above zero but becomes 0 as a whole number, so the pixels are stored raw,
    // just as for levels above 9.
    if (compressionLevel > 0 && level >= 1 && level <= 9)
    {
        uLongf length = compressBound(static_cast<uLong>(size));
        // compress2 needs room for the worst case; the buffer is cut to the real length after it
        // succeeds. On failure it is emptied, which selects the raw form.
        packed.resize(length);
        if (compress2(packed.data(), &length, payload.data(), static_cast<uLong>(size), level) == Z_OK)
            packed.resize(length);
        else
            packed.clear();
    }
    const std::vector<uint8>& body = packed.empty() ? payload : packed;
    static const uint8 padding[4] = {0, 0, 0, 0};
    // The length counts the body and the 4 padding bytes but not the flag: a raw body of 64 bytes
    // is written as 68.
    return stream.writeInt32(static_cast<int32>(body.size() + 4)) &&
           stream.writeUInt8(packed.empty() ? 0 : 1) &&
           stream.writeRaw(body.data(), static_cast<int64>(body.size())) == static_cast<int64>(body.size()) &&
           stream.writeRaw(padding, 4) == 4;
}

UBitmap* UICompiledFile::readBitmap(Veltraxon::FStreamer& stream)
{
    int32 width = 0, height = 0, depth = 0, length = 0;
    uint8 flag = 0;
    if (!stream.readInt32(width) || !stream.readInt32(height) || !stream.readInt32(depth) ||
        !stream.readInt32(length) || !stream.readUInt8(flag))
        return nullptr;
    // The sides are multiplied as int64. 16384 by 1024 is exactly the pixel limit and passes,
    // while 16384 by 1025 is refused.
    if (width < 1 || height < 1 || width > kMaxBitmapSide || height > kMaxBitmapSide ||
        int64(width) * height > kMaxBitmapPixels)
        return nullptr;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32) return nullptr;
    // The smallest length is the padding alone. The upper bound keeps a damaged length from
    // causing a huge allocation.
    if (flag > 1 || length < 4 || length > compiledBytesLeft(stream)) return nullptr;
    const int64 size = rowBytesOf(width, depth) * height;
    if (size <= 0) return nullptr;
    // Raw pixels must all be there before anything is allocated for them.
    if (flag == 0 && int64(length) - 4 < size) return nullptr;

    std::vector<uint8> body(static_cast<size_t>(length));
    // The padding is read along with the body, which leaves the stream at the next record.
    if (stream.readRaw(body.data(), length) != length) return nullptr;
    std::vector<uint8> payload;
    if (flag == 1)
    {
        payload.resize(static_cast<size_t>(size));
        uLongf unpacked = static_cast<uLongf>(size);
        // The output cannot exceed the buffer: data that unpacks to more than the size gives an
        // error. Data that unpacks to less is accepted, and the remaining pixels stay zero from
        // the resize.
        const int result = uncompress(payload.data(), &unpacked, body.data(), static_cast<uLong>(length - 4));
        if (result != Z_OK || unpacked < 1) return nullptr;
    }
    const uint8* source = flag == 1 ? payload.data() : body.data();

    auto* made = new UDIBitmap(UPoint(width, height), depth);
    int32 memoryRowBytes = 0;
    uint8* memory = made->getPixelMemory(memoryRowBytes);
    // The pixels are copied by the sizes from the record, so a bitmap that came out with other
    // sides must not be filled.
    if (!memory || made->getWidth() != width || made->getHeight() != height || memoryRowBytes <= 0)
    {
        made->release();
        return nullptr;
    }
    const int64 rowBytes = rowBytesOf(width, depth);
    const int64 copied = std::min<int64>(rowBytes, memoryRowBytes);
    for (int32 row = 0; row < height; ++row)
        std::memcpy(memory + int64(row) * memoryRowBytes, source + row * rowBytes,
                    static_cast<size_t>(copied));
    return made;
}
