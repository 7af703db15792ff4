// Seeds of the BMP harness: one file per header size (12, 40, 64) and depth
// (4, 8, 24, 32), a top-down file and a palette shorter than its depth
// allows, built field by field as other programs write them, and what our
// own writer makes.
#include "seeds/seeds.h"

#include "base/files/ffiletype.h"
#include "base/streams/fmemorystream.h"
#include "gui/graphics/ubitmapfilehandler.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/ugraphicfilehandler.h"

#include <string>

namespace
{

// Shifting from the low byte up gives little-endian output on every host: 40 becomes 28 00 00 00.
void put32(Seeds::Bytes& out, uint32_t v)
{
    for (int s = 0; s < 32; s += 8)
        out.push_back(static_cast<uint8_t>(v >> s));
}

void put16(Seeds::Bytes& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// A negative height marks a top-down file, and zero colours asks for the full palette of the
// depth. The sizes are worked out first because the file header, written first, already needs the
// total size and the pixel offset.
Seeds::Bytes bmpFile(uint32_t headerSize, uint16_t depth, int32_t width, int32_t height, uint32_t colours)
{
    // Palette entries take three bytes after the 12-byte header and four after the larger ones.
    const uint32_t entry = headerSize == 12 ? 3 : 4;
    // Zero colours gives 16 entries at depth 4 and 256 at depth 8. Depths 24 and 32 have no
    // palette.
    const uint32_t entries = depth <= 8 ? (colours ? colours : 1u << depth) : 0;
    const int32_t rows = height < 0 ? -height : height;
    // Rows are padded to a multiple of four bytes. Width 5 takes 3 bytes at depth 4, stored as 4,
    // and 15 bytes at depth 24, stored as 16.
    const uint32_t rowBytes =
        ((depth == 4 ? (uint32_t(width) + 1) / 2 : uint32_t(width) * (depth / 8)) + 3) & ~3u;
    // With a 12-byte header at depth 8 this is 14 + 12 + 256 * 3 = 794.
    const uint32_t offset = 14 + headerSize + entries * entry;
    Seeds::Bytes out{'B', 'M'};
    put32(out, offset + rowBytes * uint32_t(rows));
    put32(out, 0);
    put32(out, offset);
    put32(out, headerSize);
    // The 12-byte header stores width and height in 16 bits each, the larger ones in 32.
    if (headerSize == 12)
    {
        put16(out, uint16_t(width));
        put16(out, uint16_t(height));
        put16(out, 1);
        put16(out, depth);
    }
    else
    {
        put32(out, uint32_t(width));
        // The sign survives the cast, so -2 is stored as FE FF FF FF, while the size fields use
        // the positive row count.
        put32(out, uint32_t(height));
        put16(out, 1);
        put16(out, depth);
        for (uint32_t v : {0u, rowBytes * uint32_t(rows), 2835u, 2835u, colours, 0u})
            put32(out, v);
        // The fields so far fill 40 bytes, so this changes nothing for that size. A 64-byte header
        // gains 24 zero bytes, which puts the palette where the offset above expects it.
        out.resize(14 + headerSize, 0);
    }
    for (uint32_t i = 0; i < entries; ++i)
        for (uint32_t b = 0; b < entry; ++b)
            out.push_back(static_cast<uint8_t>(i * 37 + b * 11));
    // The pattern also fills the row padding, so those bytes are not zero.
    for (uint32_t i = 0; i < rowBytes * uint32_t(rows); ++i)
        out.push_back(static_cast<uint8_t>(i * 29 + 3));
    return out;
}

} // namespace

QUIVRA_SEEDS(bmp)
{
    std::vector<Seeds::Seed> seeds;
    for (uint32_t header : {12u, 40u, 64u})
        for (uint16_t depth : {uint16_t(4), uint16_t(8), uint16_t(24), uint16_t(32)})
            seeds.push_back({"h" + std::to_string(header) + "_d" + std::to_string(depth),
                             bmpFile(header, depth, 5, 3, 0)});
    seeds.push_back({"top_down", bmpFile(40, 24, 3, -2, 0)});
    // The pixel bytes run 3, 32, 61 and so on, so only the first of the eight is an index inside
    // the 16-entry palette.
    seeds.push_back({"sixteen_colours", bmpFile(40, 8, 4, 2, 16)});

    UDIBitmap picture(UPoint(4, 3), 32);
    picture.fill(UColor(0x8000, 0x4000, 0xC000));
    FMemoryStream stream;
    UBitmapFileHandler handler;
    if (handler.save(&picture, &stream)) seeds.push_back({"written", Seeds::contentOf(stream)});
    return seeds;
}

// Seeds of the picture detection harness: our own BMP, PNG and JPEG files.
QUIVRA_SEEDS(graphicfiles)
{
    std::vector<Seeds::Seed> seeds;
    UDIBitmap picture(UPoint(6, 4), 32);
    picture.fill(UColor(0x2000, 0x8000, 0xF000));
    for (const char16* extension : {u"bmp", u"png", u"jpeg"})
    {
        FFileType* type = FFileType::findRegistered(extension);
        // An extension with no registered type is skipped, so the number of seeds depends on the
        // registered types.
        if (!type) continue;
        FMemoryStream stream;
        // The stream carries the file type into the save call, which is given no format of its
        // own.
        stream.setFileType(*type);
        if (UDIBitmap::save(&picture, &stream, false, 0))
        {
            std::string name;
            // Narrowing each character is enough because the extensions are plain ASCII.
            for (const char16* c = extension; *c; ++c)
                name.push_back(char(*c));
            seeds.push_back({"written_" + name, Seeds::contentOf(stream)});
        }
    }
    seeds.push_back({"bmp_h12_d8", bmpFile(12, 8, 5, 3, 0)});
    seeds.push_back({"bmp_h40_d32", bmpFile(40, 32, 5, 3, 0)});
    return seeds;
}
