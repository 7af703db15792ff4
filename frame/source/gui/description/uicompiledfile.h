#pragma once
// The compiled GUI cache: a parsed description as one binary file, so that a
// skin can be loaded without parsing its XML and decoding its images again.
// A cache belongs to one skin file and one interface language, lives in
// "Compiled Skins" of the settings folder, and is used only while the skin
// file (and, for a plain "skin.xml", every include) is strictly older than
// it. The file is in the host's byte order: it never leaves the machine.
//
// Layout: "UIDC", version 0x100A, the language code, then the sections
// header ("SHDR" and a node tree), resources ("RSRC", a count, trees),
// scheme ("SCHM", a tree) and templates ("TMPL", a count, trees), each
// written as 32-bit 0 when empty. A node tree is "NODE", the kind, the node's
// own record (its `save`), the child count and the children. Scripts and
// definitions are not kept.
//
// Everything read is checked: a short read, a wrong tag, an unknown kind, a
// record that does not load, a child count that does not match or a bitmap
// whose size does not fit the bytes left gives null, and the loader parses
// the XML instead. Nothing is reported.

#include "base/object/ftypes.h"

#include <cstdint>
#include <string>

class FPath;
class FTagNode;
class UBitmap;
class UIDescription;
namespace Veltraxon
{
class FStreamer;
}

class UICompiledFile
{
public:
    static constexpr uint32 kMagic = 0x43444955; // "UIDC" on a little-endian host
    static constexpr uint32 kVersion = 0x100A;
    static constexpr uint32 kHeaderTag = 0x52444853;
    static constexpr uint32 kResourcesTag = 0x43525352;
    static constexpr uint32 kSchemeTag = 0x4D484353;
    static constexpr uint32 kTemplatesTag = 0x4C504D54;
    static constexpr uint32 kNodeTag = 0x45444F4E;
    // Node trees nest at most this deep.
    static constexpr int32 kMaxDepth = 256;
    // Bitmaps: sides and pixel count.
    static constexpr int32 kMaxBitmapSide = 16384;
    static constexpr int64 kMaxBitmapPixels = int64(4096) * 4096;

    explicit UICompiledFile(Veltraxon::FStreamer& stream) : stream(stream) {}

    // ----- Naming
    // The hash of a folder text: each byte as a signed number, h = c + 4h + 5000.
    static uint32 hashFolder(const std::string& folderText);
    // "%08X_" of the folder's hash, the leaf, ".compiled".
    static std::string getFileName(const std::string& folderText, const std::string& leaf);
    // The cache file of the skin file, a native path (not made).
    static std::string getPath(const FPath& skin);

    // ----- Whole files
    // Written beside the cache and renamed over it once complete; false when
    // anything fails (the old cache then stays).
    static bool write(UIDescription* description, const FPath& skin);
    // A new description (one reference) or null.
    static UIDescription* read(const FPath& skin, bool headerOnly);

    // ----- The parts
    bool writeDescription(UIDescription* description);
    UIDescription* readDescription(bool headerOnly);
    bool writeNode(const FTagNode* node);
    FTagNode* readNode(int32 depth = 0);
    // Include checks while reading: the skin's folder and the cache's time.
    void setIncludeCheck(const std::string& skinFolder, int64 seconds, int32 nanoseconds);
    bool isIncludeNewer(const std::string& includeName) const;

    // ----- The bitmap record: width, height, depth, length L, a flag byte (1
    // compressed), then L bytes: the payload and 4 zero bytes. Row bytes are
    // width / 8 (depth 1), (width + 1) / 2 (depth 4), else depth / 8 * width,
    // rounded up to 64.
    static int64 rowBytesOf(int32 width, int32 depth);
    static bool writeBitmap(Veltraxon::FStreamer& stream, UBitmap* bitmap, float compressionLevel);
    // A new bitmap (one reference) or null.
    static UBitmap* readBitmap(Veltraxon::FStreamer& stream);

private:
    Veltraxon::FStreamer& stream;
    bool checkIncludes = false;
    std::string skinFolder;
    int64 cacheSeconds = 0;
    int32 cacheNanoseconds = 0;
};
