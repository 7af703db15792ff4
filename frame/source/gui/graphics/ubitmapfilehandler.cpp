/*
 * Turns bitmap files into UBitmap pixels and back, and registers the file type, detector and
 * handler that make this known to the program. Loading works forward through the stream: file
 * header, info header, palette, a skip to the pixel data, then one row at a time into an image
 * that the bitmap receives only at the end. Saving builds the 54 header bytes in memory, then
 * writes the rows from the last to the first. Both directions take their row size from the same
 * padding rule. The registrations share the single FFileType object held by bitmapType.
 */
#include "gui/graphics/ubitmapfilehandler.h"

#include "base/archive/fattributes.h"
#include "base/files/ffiletype.h"
#include "base/object/finitializer.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "gui/graphics/ubitmap.h"
#include "platform/imageio/image.h"

#include <cstring>
#include <vector>

namespace
{

constexpr int32 kFileHeaderSize = 14;
constexpr int32 kInfoHeaderSize = 40;

// Each byte is widened before its shift, because a byte of 0x80 or more shifted by 24 would not
// fit a signed int. The bytes 36 04 00 00 give 0x36 + 0x400 = 1078, whatever the byte order of the
// machine.
uint32 le32(const uint8* p)
{
    return uint32(p[0]) | (uint32(p[1]) << 8) | (uint32(p[2]) << 16) | (uint32(p[3]) << 24);
}

uint16 le16(const uint8* p)
{
    return uint16(p[0] | (p[1] << 8));
}

void put32(std::vector<uint8>& out, uint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8(value >> shift));
}

void put16(std::vector<uint8>& out, uint16 value)
{
    out.push_back(uint8(value));
    out.push_back(uint8(value >> 8));
}

// Bytes of one row before padding, by the depth; 0 for depths without a rule
// that gives one (2 bits, 1 bit narrower than 8 pixels, depth 0).
int64 unpaddedRowBytes(int64 width, int32 depth)
{
    if (depth == 1) return width / 8;
    if (depth == 4) return (width + 1) / 2;
    return width * (depth / 8);
}

// Rounds up to a multiple of four, as rows are stored in the file. Five pixels at 24 bits take 15
// bytes: 15 + 3 = 18, and clearing the two low bits gives 16. An unpadded size of 0 stays 0, which
// load uses to reject a picture.
int64 paddedRowBytes(int64 width, int32 depth)
{
    return (unpaddedRowBytes(width, depth) + 3) & ~int64(3);
}

// A short read counts as failure, so callers never work on a half-filled buffer.
bool readExactly(FStream& stream, void* buffer, int64 count)
{
    return count == 0 || stream.readRaw(buffer, count) == count;
}

// Bytes left after the position, or -1 when the stream cannot tell.
int64 bytesLeft(FStream& stream)
{
    const int64 position = stream.tell();
    if (position < 0) return -1;
    const int64 end = stream.seek(0, 2);
    // The seek back comes first in the condition, so it is tried even when the seek to the end
    // failed. Rows are read from this position afterwards, so a stream that cannot return to it
    // must not pass as measured.
    if (stream.seek(position, 0) != position || end < 0) return -1;
    return end > position ? end - position : 0;
}

// Built on the first call, so registration during static initialisation finds a complete object in
// whatever order the source files are initialised.
FFileType& bitmapType()
{
    static FFileType type(u"Bitmap File", u"BMP ", u"bmp", u"bmp", u"image/bitmap");
    return type;
}

// The size is tested first, so data shorter than two bytes is never read.
FFileType* detectBitmap(const void* data, int32 size)
{
    const auto* bytes = static_cast<const uint8*>(data);
    return size >= 2 && bytes[0] == 'B' && bytes[1] == 'M' ? &bitmapType() : nullptr;
}

// Registered before the first use, so that whether a BMP path is accepted
// never depends on what was read before.
const bool bitmapHandlerRegistered = (UBitmapFileHandler::registerBitmapHandler(), true);

// The type's name in the user's language, once the language is known.
FInitializer bitmapTypeName(
    []()
    {
        static const UTranslatedString name(u"Bitmap File");
        const char16* text = name.getText();
        // A missing or empty translation leaves the name given to the constructor.
        if (text && *text) bitmapType().setName(Veltraxon::String(text));
    },
    "UBitmapFileHandler");

} // namespace

const FFileType& UBitmapFileHandler::getBitmapFileType()
{
    return bitmapType();
}

void UBitmapFileHandler::registerBitmapHandler()
{
    static bool registered = false;
    if (registered) return;
    // Set before the calls below, so a call made from within them returns at once instead of
    // registering twice.
    registered = true;
    FFileType::registerFileType(&bitmapType());
    FFileType::addDetector(detectBitmap);
    UGraphicFileHandler::registerHandler(bitmapType(), new UBitmapFileHandler);
}

// Answers false so that a caller can store the text and leave in one statement.
bool UBitmapFileHandler::fail(const char16* text)
{
    errorText = Veltraxon::String(text);
    return false;
}

bool UBitmapFileHandler::load(UBitmap* bitmap, FStream* stream, int32, uint8 flags, FAttributes* info)
{
    if (!stream || (!bitmap && !(flags & kDescriptionOnly))) return false;

    // Headers. A stream that ends inside a header fails like a wrong one.
    uint8 fileHeader[kFileHeaderSize];
    if (!readExactly(*stream, fileHeader, kFileHeaderSize) || fileHeader[0] != 'B' || fileHeader[1] != 'M')
        return fail(u"'BM' signature not found!");
    const int64 dataOffset = le32(fileHeader + 10);

    uint8 header[64] = {};
    if (!readExactly(*stream, header, 4)) return fail(u"Invalid info header size!");
    const uint32 headerSize = le32(header);
    // Only these sizes pass, which also keeps the next read inside the 64 bytes of `header`.
    if (headerSize != 12 && headerSize != 40 && headerSize != 64) return fail(u"Invalid info header size!");
    if (!readExactly(*stream, header + 4, headerSize - 4)) return fail(u"Invalid info header size!");

    int64 width, height;
    int32 depth, xResolution = 72, yResolution = 72, entrySize = 0;
    int64 coloursUsed = 0;
    bool topDown = false;
    if (headerSize == 12)
    {
        // The short header has unsigned 16-bit sides, so its rows are always taken as bottom-up,
        // and the resolution stays at 72.
        width = le16(header + 4);
        height = le16(header + 6);
        depth = le16(header + 10);
        if (depth <= 8) entrySize = 3;
    }
    else
    {
        const auto w = static_cast<int32>(le32(header + 4));
        const auto h = static_cast<int32>(le32(header + 8));
        // Negated in 64 bits, since the lowest 32-bit value has no positive counterpart in 32
        // bits: -2147483648 becomes 2147483648 and is left to the limit check.
        width = w < 0 ? -int64(w) : w;
        height = h < 0 ? -int64(h) : h;
        topDown = h < 0;
        depth = le16(header + 14);
        if (le32(header + 16) != 0) return fail(u"Bitmap decompression not supported!");
        xResolution = static_cast<int32>(le32(header + 24));
        yResolution = static_cast<int32>(le32(header + 28));
        coloursUsed = static_cast<int32>(le32(header + 32));
        if (depth <= 8) entrySize = 4;
    }

    const int64 rowBytes = paddedRowBytes(width, depth);
    // A width of 0 also gives 0 bytes and ends here.
    if (rowBytes == 0) return fail(u"Bit depth not supported!");
    if (!Platform::Image::fitsLimits(width, height)) return fail(u"Picture size not supported!");

    // Palette: colours used, or all 2^depth entries; never more than those.
    std::vector<uint32> palette;
    // Bytes between the info header and the pixel data, less the palette once that is read. With
    // an offset of 1078, a 40-byte header and 256 entries of 4 bytes: 1078 - 40 - 14 = 1024, less
    // 1024 leaves 0, so nothing is skipped.
    int64 gap = dataOffset - int64(headerSize) - kFileHeaderSize;
    if (entrySize != 0)
    {
        const int64 most = int64(1) << depth;
        // Zero, or a value that turned negative when read as signed, means the full palette.
        const int64 count = coloursUsed <= 0 ? most : coloursUsed;
        if (count > most) return fail(u"Invalid palette size!");
        std::vector<uint8> entries(static_cast<size_t>(count * entrySize));
        if (!readExactly(*stream, entries.data(), int64(entries.size()))) return false;
        for (int64 i = 0; i < count; ++i)
        {
            const uint8* e = entries.data() + i * entrySize;
            palette.push_back((uint32(e[2]) << 16) | (uint32(e[1]) << 8) | uint32(e[0]));
        }
        gap -= count * entrySize;
    }
    if (gap > 0 && stream->seek(gap, 1) < 0) return false;

    // Filled before the pixels are looked at, so the description can be there even when the load
    // then fails.
    if (info)
    {
        auto* format = new UGraphicFormat;
        format->size = UPoint(int32(width), int32(height));
        format->horizontalResolution = xResolution;
        format->verticalResolution = yResolution;
        format->depth = depth;
        format->kind = depth < 24 ? 1 : 2;
        info->setObject("GFmt", format, 1);
    }
    if (flags & kDescriptionOnly) return true;

    // Rows that cannot all be there are not asked memory for.
    const int64 left = bytesLeft(*stream);
    // An unknown length (-1) skips this test; the row reads below then find a short stream. A 100
    // by 100 picture at 24 bits needs 300 * 100 = 30000 bytes.
    if (left >= 0 && left < rowBytes * height) return false;

    Platform::Image image;
    if (!image.allocate(int32(width), int32(height))) return false;
    std::vector<uint8> row(static_cast<size_t>(rowBytes));
    // A pixel may name an entry beyond a shortened palette. It becomes opaque black: index 20 with
    // 16 entries gives 0xFF000000.
    auto colour = [&palette](uint32 index) -> uint32
    { return 0xFF000000u | (index < palette.size() ? palette[index] : 0u); };
    for (int64 i = 0; i < height; ++i)
    {
        if (!readExactly(*stream, row.data(), rowBytes)) return false;
        // Rows normally arrive from the bottom up: with a height of 3, the first row read goes to
        // y = 2.
        const auto y = int32(topDown ? i : height - 1 - i);
        uint8* out = image.getRow(y);
        // Writes alpha, red, green, blue as single bytes, so the layout in memory does not depend
        // on the machine's byte order.
        auto put = [&out](uint32 argb)
        {
            *out++ = uint8(argb >> 24);
            *out++ = uint8(argb >> 16);
            *out++ = uint8(argb >> 8);
            *out++ = uint8(argb);
        };
        const uint8* in = row.data();
        switch (depth)
        {
        case 4:
            // The high half of a byte is the left pixel: 0x3A gives index 3, then index 10.
            for (int64 x = 0; x < width; ++x)
                put(colour(x % 2 == 0 ? in[x / 2] >> 4 : in[x / 2] & 0x0F));
            break;
        case 8:
            for (int64 x = 0; x < width; ++x)
                put(colour(in[x]));
            break;
        case 24:
            for (int64 x = 0; x < width; ++x, in += 3)
                put(0xFF000000u | (uint32(in[2]) << 16) | (uint32(in[1]) << 8) | in[0]);
            break;
        case 32:
            for (int64 x = 0; x < width; ++x, in += 4)
                put((uint32(in[3]) << 24) | (uint32(in[2]) << 16) | (uint32(in[1]) << 8) | in[0]);
            break;
        default: // other depths load transparent
            break;
        }
    }
    return bitmap->setFromImage(image);
}

bool UBitmapFileHandler::save(UBitmap* bitmap, FStream* stream)
{
    if (!bitmap || !stream) return fail(u"Nothing to write!");
    int32 memoryRowBytes = 0;
    const uint8* pixels = bitmap->getPixelMemory(memoryRowBytes);
    const int64 width = bitmap->getWidth(), height = bitmap->getHeight();
    if (!pixels || width < 1 || height < 1) return fail(u"Nothing to write!");

    // The pixel memory holds four bytes a pixel whatever the depth: every
    // bitmap is written with 24 bits.
    const int32 depth = 24;
    const int64 rowBytes = paddedRowBytes(width, depth);
    const int64 imageSize = rowBytes * height;
    // The file size field has 32 bits, so a larger total could not be stated in the header.
    if (imageSize + 54 > 0xFFFFFFFFll) return fail(u"Picture too large for a bitmap file!");

    std::vector<uint8> header;
    header.push_back('B');
    header.push_back('M');
    put32(header, uint32(imageSize + 54));
    put16(header, 0);
    put16(header, 0);
    put32(header, 54);
    put32(header, kInfoHeaderSize);
    put32(header, uint32(width));
    put32(header, uint32(height));
    put16(header, 1);
    put16(header, uint16(depth));
    put32(header, 0);
    put32(header, uint32(imageSize));
    put32(header, 0);
    put32(header, 0);
    put32(header, 0);
    put32(header, 0);

    // The fields are written as bytes; the byte order is still put back as
    // it was for the stream's next user.
    const uint16 byteOrder = stream->getByteOrder();
    stream->setByteOrder(0);
    bool ok = stream->writeRaw(header.data(), int64(header.size())) == int64(header.size());
    // The zeros matter: the loop fills only three bytes a pixel, and the rest of the row goes out
    // as padding. Five pixels fill 15 of 16 bytes.
    std::vector<uint8> row(size_t(rowBytes), 0);
    // The signed counter lets the loop end below row 0, and the first failed write stops it. The
    // byte order is restored after that too.
    for (int64 y = height - 1; ok && y >= 0; --y)
    {
        const uint8* in = pixels + size_t(y) * size_t(memoryRowBytes);
        uint8* out = row.data();
        for (int64 x = 0; x < width; ++x, in += 4, out += 3)
        {
            // Memory holds alpha, red, green, blue and the file wants blue, green, red; alpha is
            // dropped.
            out[0] = in[3];
            out[1] = in[2];
            out[2] = in[1];
        }
        ok = stream->writeRaw(row.data(), rowBytes) == rowBytes;
    }
    stream->setByteOrder(byteOrder);
    if (!ok || !stream->isValid()) return fail(u"The bitmap file could not be written completely!");
    return true;
}
