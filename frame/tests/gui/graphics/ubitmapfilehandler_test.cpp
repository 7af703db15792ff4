/*
 * Builds BMP files byte by byte in memory, loads them through the handler and checks pixels, error
 * texts and stream positions, then saves bitmaps and checks the bytes written. BmpBuilder makes
 * the input, loadInto runs one load, and Loaded keeps the outcome until its scope ends. Rows are
 * stored bottom first unless the height is negative, so in the two-row pictures the first stored
 * row is normally y 1. The BitmapToolsTest cases exchange real files with ImageMagick, Netpbm and
 * Pillow and need those tools installed.
 */
#include "gui/graphics/ubitmapfilehandler.h"

#include "base/archive/fattributes.h"
#include "base/files/ffiletype.h"
#include "base/streams/fmemorystream.h"
#include "bitmaptesting.h"
#include "gui/graphics/udibitmap.h"
#include "platform/imageio/image.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace BitmapFileTesting
{

using BitmapTesting::pixelOf;

// A BMP file put together field by field, so that each case changes only
// what it is about.
struct BmpBuilder
{
    // Chooses the layout in build(): 12 gives the short header with 16-bit sizes and 3-byte
    // palette entries, any other value the long one with 4-byte entries.
    int32 headerSize = 40;
    // A negative height says that the first stored row is the top one. A coloursUsed of 0 stands
    // for a full palette of 2^depth entries. It is not derived from palette, so a case must set
    // both to agree, or can make them disagree on purpose.
    int32 width = 2, height = 2, depth = 24, compression = 0, coloursUsed = 0;
    std::vector<uint32> palette;   // 0x00RRGGBB
    std::vector<std::string> rows; // stored order, unpadded
    int32 extraGap = 0;            // bytes between palette and pixels
    char second = 'M';

    static void put32(std::string& out, uint32 v)
    {
        // Low byte first whatever the host's own order: 0x11223344 becomes 44 33 22 11.
        for (int s = 0; s < 32; s += 8)
            out.push_back(char(v >> s));
    }
    static void put16(std::string& out, uint16 v)
    {
        out.push_back(char(v));
        out.push_back(char(v >> 8));
    }
    std::string build() const
    {
        const int32 entry = headerSize == 12 ? 3 : 4;
        std::string pal;
        for (uint32 c : palette)
        {
            // Blue, green, red: 0x112233 is stored as 33 22 11.
            pal.push_back(char(c));
            pal.push_back(char(c >> 8));
            pal.push_back(char(c >> 16));
            if (entry == 4) pal.push_back(0);
        }
        std::string info;
        put32(info, uint32(headerSize));
        if (headerSize == 12)
        {
            put16(info, uint16(width));
            put16(info, uint16(height));
            put16(info, 1);
            put16(info, uint16(depth));
        }
        else
        {
            put32(info, uint32(width));
            put32(info, uint32(height));
            put16(info, 1);
            put16(info, uint16(depth));
            put32(info, uint32(compression));
            // The size of the pixel data. BMP allows 0 here for uncompressed pictures, so loading
            // has to work without it.
            put32(info, 0);
            // Horizontal and vertical resolution; DescribesWithoutReadingPixels expects this
            // number back.
            put32(info, 2835);
            put32(info, 2835);
            put32(info, uint32(coloursUsed));
            put32(info, 0);
            // The fields above come to 40 bytes. A header of 64 gets 24 zero bytes more, so that
            // the palette starts where the header size says it does.
            info.resize(size_t(headerSize), '\0');
        }
        std::string pixels;
        for (const std::string& row : rows)
        {
            pixels += row;
            // Each row is filled up to a multiple of 4 bytes. Rounding the running total does this
            // because the rows before are already padded: 6 bytes become 8, then 8 + 6 = 14 become
            // 16.
            pixels.resize((pixels.size() + 3) & ~size_t(3), '\0');
        }
        std::string file = "B";
        file.push_back(second);
        put32(file, uint32(14 + info.size() + pal.size() + extraGap + pixels.size()));
        put32(file, 0);
        // The pixel offset, counted from the 'B'. Without palette and gap it is 14 + 40 = 54; with
        // 16 four-byte entries and a gap of 6 it is 124.
        put32(file, uint32(14 + info.size() + pal.size() + extraGap));
        // The gap holds 0x5A instead of zeros, so that a reader that starts too early gets a
        // palette index no case uses.
        return file + info + pal + std::string(size_t(extraGap), '\x5A') + pixels;
    }
};

// The outcome of one load. It owns a reference to bitmap and releases it at the end of its scope,
// so it is passed by reference: a copy would release the same bitmap twice. Each load needs a new
// one, because loadInto overwrites the pointer.
struct Loaded
{
    bool ok = false;
    std::u16string error;
    UDIBitmap* bitmap = nullptr;
    int64 position = 0;
    ~Loaded()
    {
        if (bitmap) bitmap->release();
    }
};

// Puts offset zero bytes before the file and starts reading after them, which tests a BMP lying
// inside a longer stream. The position kept in result is that of the whole stream, offset
// included.
void loadInto(Loaded& result, const std::string& bytes, int64 offset = 0)
{
    std::string padded = std::string(size_t(offset), '\0') + bytes;
    FMemoryStream stream(padded.data(), int32(padded.size()));
    stream.seek(offset, 0);
    UBitmapFileHandler handler;
    result.bitmap = new UDIBitmap;
    result.ok = handler.load(result.bitmap, &stream);
    result.position = stream.tell();
    // The text is copied because handler ends with this function. Without a text, error stays
    // empty, which the tests tell apart from a refusal with a reason.
    if (const char16* text = handler.getErrorText()) result.error = text;
}

TEST(UBitmapFileHandlerTest, RefusesWhatItCannotReadWithItsTexts)
{
    struct Case
    {
        const char* name;
        BmpBuilder file;
        std::u16string error;
    };
    // Starts each case from the same 2 x 2 file of 24 bits, then applies the change. The rows are
    // not fitted to the new sizes, since a refusal has to come before they are read.
    auto with = [](auto change)
    {
        BmpBuilder b;
        b.rows = {"\1\2\3\4\5\6", "\7\10\11\12\13\14"};
        change(b);
        return b;
    };
    const std::vector<Case> cases = {
        {"BA", with([](BmpBuilder& b) { b.second = 'A'; }), u"'BM' signature not found!"},
        {"header 108", with([](BmpBuilder& b) { b.headerSize = 108; }), u"Invalid info header size!"},
        {"header 124", with([](BmpBuilder& b) { b.headerSize = 124; }), u"Invalid info header size!"},
        {"header 41", with([](BmpBuilder& b) { b.headerSize = 41; }), u"Invalid info header size!"},
        {"header 0", with([](BmpBuilder& b) { b.headerSize = 0; }), u"Invalid info header size!"},
        {"compressed", with([](BmpBuilder& b) { b.compression = 1; }),
         u"Bitmap decompression not supported!"},
        {"2 bits", with([](BmpBuilder& b) { b.depth = 2; }), u"Bit depth not supported!"},
        {"1 bit, 7 wide",
         with(
             [](BmpBuilder& b)
             {
                 b.depth = 1;
                 b.width = 7;
             }),
         u"Bit depth not supported!"},
        {"depth 0", with([](BmpBuilder& b) { b.depth = 0; }), u"Bit depth not supported!"},
        {"too wide", with([](BmpBuilder& b) { b.width = 40000; }), u"Picture size not supported!"},
        {"no rows", with([](BmpBuilder& b) { b.height = 0; }), u"Picture size not supported!"},
        {"huge",
         with(
             [](BmpBuilder& b)
             {
                 // Width times height times 4 bytes is just under 2^64, more than a signed 64-bit
                 // number holds, so a limit tested only on such a product could be passed by
                 // overflow.
                 b.width = 0x7FFFFFFF;
                 b.height = 0x7FFFFFFF;
                 b.depth = 32;
             }),
         u"Picture size not supported!"},
        {"palette beyond 2^depth",
         with(
             [](BmpBuilder& b)
             {
                 b.depth = 4;
                 // Four bits can index 2^4 = 16 colours, so 17 is one too many.
                 b.coloursUsed = 17;
             }),
         u"Invalid palette size!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Loaded loaded;
        loadInto(loaded, c.file.build());
        EXPECT_FALSE(loaded.ok);
        EXPECT_EQ(loaded.error, c.error);
        EXPECT_FALSE(loaded.bitmap->getPixels());
    }

    // A refused header size is refused before anything more is read.
    Loaded refused;
    loadInto(refused, with([](BmpBuilder& b) { b.headerSize = 108; }).build());
    // The 14 bytes of the file header and the 4 of the header size.
    EXPECT_EQ(refused.position, 18);

    // A stream that ends inside a header.
    std::string whole = with([](BmpBuilder&) {}).build();
    // 5 ends inside the 14-byte file header, 16 inside the header size at bytes 14 to 17, and 30
    // inside the rest of the info header, which runs to byte 53.
    for (size_t cut : {size_t(5), size_t(16), size_t(30)})
    {
        Loaded shortFile;
        loadInto(shortFile, whole.substr(0, cut));
        EXPECT_FALSE(shortFile.ok) << cut;
        EXPECT_FALSE(shortFile.error.empty()) << cut;
    }
    // Rows missing: false, no text, the bitmap left empty.
    Loaded noRows;
    // The file is 70 bytes long and its last row ends in 2 bytes of padding, so cutting 3 takes
    // one byte of the picture itself.
    loadInto(noRows, whole.substr(0, whole.size() - 3));
    EXPECT_FALSE(noRows.ok);
    EXPECT_TRUE(noRows.error.empty());
    EXPECT_FALSE(noRows.bitmap->getPixels());
}

TEST(UBitmapFileHandlerTest, ReadsEachDepthAndHeaderSize)
{
    struct Case
    {
        const char* name;
        BmpBuilder file;
        // Their length is also the expected width, which is compared before any pixel is read.
        std::vector<uint32> top, bottom; // expected straight A,R,G,B of the two rows
    };
    // Takes the bottom row first, as the file stores it, while the expected rows in Case have the
    // top first.
    auto make = [](int32 header, int32 depth, int32 w, std::vector<uint32> palette, std::string bottomRow,
                   std::string topRow)
    {
        BmpBuilder b;
        b.headerSize = header;
        b.depth = depth;
        b.width = w;
        b.palette = std::move(palette);
        b.rows = {std::move(bottomRow), std::move(topRow)};
        return b;
    };
    // coloursUsed stays 0, so all 16 entries have to be in the file; with fewer, pixel bytes would
    // be taken for colours. The bytes 1F 10 hold the indexes 1, 15 and 1 for a width of 3, and
    // their last nibble is unused.
    std::vector<uint32> sixteen(16, 0);
    sixteen[1] = 0x112233;
    sixteen[15] = 0xFFEEDD;
    // 0xC8 is 200 and 0x07 is 7, so the row C8 07 is blue, then red. All other entries are black,
    // which makes a wrong index show.
    std::vector<uint32> all(256, 0);
    all[200] = 0x0000FF;
    all[7] = 0xFF0000;
    const std::vector<Case> cases = {
        {"24 bits, 40",
         make(40, 24, 2, {}, "\x03\x02\x01\x06\x05\x04", "\x30\x20\x10\x60\x50\x40"),
         {0xFF102030, 0xFF405060},
         {0xFF010203, 0xFF040506}},
        {"24 bits, 12",
         make(12, 24, 2, {}, "\x03\x02\x01\x06\x05\x04", "\x30\x20\x10\x60\x50\x40"),
         {0xFF102030, 0xFF405060},
         {0xFF010203, 0xFF040506}},
        {"24 bits, 64",
         make(64, 24, 2, {}, "\x03\x02\x01\x06\x05\x04", "\x30\x20\x10\x60\x50\x40"),
         {0xFF102030, 0xFF405060},
         {0xFF010203, 0xFF040506}},
        {"4 bits, high nibble first",
         make(40, 4, 3, sixteen, "\x1F\x10", "\xF1\xF0"),
         {0xFFFFEEDD, 0xFF112233, 0xFFFFEEDD},
         {0xFF112233, 0xFFFFEEDD, 0xFF112233}},
        {"8 bits, 12-byte header",
         make(12, 8, 2, all, std::string("\xC8\x07", 2), std::string("\x07\xC8", 2)),
         {0xFFFF0000, 0xFF0000FF},
         {0xFF0000FF, 0xFFFF0000}},
        {"16 bits load transparent",
         make(40, 16, 2, {}, std::string(4, '\x7F'), std::string(4, '\x7F')),
         {0, 0},
         {0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Loaded loaded;
        loadInto(loaded, c.file.build());
        // Narrows the 16-bit characters for the failure message only, which is enough for plain
        // ASCII texts.
        ASSERT_TRUE(loaded.ok) << std::string(loaded.error.begin(), loaded.error.end());
        ASSERT_EQ(loaded.bitmap->getWidth(), int32(c.top.size()));
        ASSERT_EQ(loaded.bitmap->getHeight(), 2);
        for (size_t x = 0; x < c.top.size(); ++x)
        {
            EXPECT_EQ(pixelOf(*loaded.bitmap, int32(x), 0), c.top[x]) << x;
            EXPECT_EQ(pixelOf(*loaded.bitmap, int32(x), 1), c.bottom[x]) << x;
        }
    }
}

TEST(UBitmapFileHandlerTest, PalettesAndTheGapBeforeThePixels)
{
    struct Case
    {
        int32 coloursUsed;
        int32 entries;
        int32 extraGap;
    };
    // Colours used 0 reads 2^8 entries; 16 reads 16. The gap skip accounts
    // for exactly those, relative to where the palette ended.
    for (const Case& c : {Case{0, 256, 0}, Case{16, 16, 0}, Case{16, 16, 6}, Case{0, 256, 9}})
    {
        BmpBuilder b;
        b.depth = 8;
        b.width = 1;
        b.coloursUsed = c.coloursUsed;
        b.palette.assign(size_t(c.entries), 0x010101);
        // Only entry 5 differs. The bottom pixel uses it and the top one uses entry 0, so a
        // palette read one entry off, or swapped rows, would give other colours.
        b.palette[5] = 0xABCDEF;
        b.extraGap = c.extraGap;
        b.rows = {"\x05", std::string(1, '\0')};
        // With 16 colours and a gap of 6 the palette ends at 14 + 40 + 64 = 118 and the pixels
        // start at 124. At offset 100 these become 218 and 224, so the loader has to move on by 6;
        // a seek to 124 would land in the info header.
        for (int64 offset : {int64(0), int64(100)})
        {
            Loaded loaded;
            loadInto(loaded, b.build(), offset);
            ASSERT_TRUE(loaded.ok) << c.coloursUsed << " gap " << c.extraGap << " at " << offset;
            EXPECT_EQ(pixelOf(*loaded.bitmap, 0, 1), 0xFFABCDEFu);
            EXPECT_EQ(pixelOf(*loaded.bitmap, 0, 0), 0xFF010101u);
        }
    }
}

TEST(UBitmapFileHandlerTest, ThirtyTwoBitsKeepAlphaPremultipliedAndNegativeHeightsAreTopDown)
{
    BmpBuilder b;
    b.depth = 32;
    b.width = 1;
    // Stored as blue, green, red, alpha. In the first row red is 192, and 192 * 128 / 255 rounds
    // to 96, or 0x60; green goes from 0x80 to 0x40 and blue from 0x40 to 0x20. The second row is
    // opaque and keeps its values.
    b.rows = {std::string("\x40\x80\xC0\x80", 4), std::string("\x10\x20\x30\xFF", 4)};
    Loaded bottomUp;
    loadInto(bottomUp, b.build());
    ASSERT_TRUE(bottomUp.ok);
    // (alpha 0x80, red 0xC0, green 0x80, blue 0x40) premultiplied.
    EXPECT_EQ(pixelOf(*bottomUp.bitmap, 0, 1), 0x80604020u);
    EXPECT_EQ(pixelOf(*bottomUp.bitmap, 0, 0), 0xFF302010u);

    // The stored rows stay as they are and only change places in the result. The bitmap itself
    // reports the height without its sign.
    b.height = -2;
    Loaded topDown;
    loadInto(topDown, b.build());
    ASSERT_TRUE(topDown.ok);
    EXPECT_EQ(topDown.bitmap->getHeight(), 2);
    EXPECT_EQ(pixelOf(*topDown.bitmap, 0, 0), 0x80604020u) << "the first stored row is the top";
    EXPECT_EQ(pixelOf(*topDown.bitmap, 0, 1), 0xFF302010u);
}

TEST(UBitmapFileHandlerTest, DescribesWithoutReadingPixels)
{
    BmpBuilder b;
    b.depth = 8;
    b.width = 3;
    b.coloursUsed = 2;
    b.palette = {0, 0xFFFFFF};
    // The lengths are given because a string made from a plain literal would end at its first zero
    // byte.
    b.rows = {std::string("\0\1\0", 3), std::string("\1\0\1", 3)};
    std::string bytes = b.build();
    FMemoryStream stream(bytes.data(), int32(bytes.size()));
    auto* info = new FAttributes;
    UBitmapFileHandler handler;
    UDIBitmap bitmap;
    // The description goes into info, and the bitmap stays empty although the stream holds
    // complete rows.
    ASSERT_TRUE(handler.load(&bitmap, &stream, 32, UBitmapFileHandler::kDescriptionOnly, info));
    EXPECT_FALSE(bitmap.getPixels());
    CmObject* stored = info->getXmlObject("GFmt", "UGraphicFormat");
    // The cast gives null for a missing object as well as for one of another type, so one check
    // covers both. format is used only until info is released.
    auto* format = dynamic_cast<UGraphicFormat*>(stored);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->size, UPoint(3, 2));
    EXPECT_EQ(format->depth, 8);
    EXPECT_EQ(format->kind, 1);
    EXPECT_EQ(format->horizontalResolution, 2835);
    info->release();
}

// A stream that takes only so many bytes, like a full disk.
class FullStream : public FMemoryStream
{
public:
    explicit FullStream(int64 room) : room(room) {}
    // Takes what still fits and returns that count: with room for 60, a write of 14 leaves 46.
    // Once room is 0 it writes nothing and returns 0. The writer learns of the full disk only from
    // a count smaller than it asked for.
    int64 writeRaw(const void* buffer, int64 count) override
    {
        int64 taken = std::min(count, room);
        room -= taken;
        return taken > 0 ? FMemoryStream::writeRaw(buffer, taken) : 0;
    }
    int64 room;
};

TEST(UBitmapFileHandlerTest, SavesTwentyFourBitsBottomRowFirst)
{
    UDIBitmap bitmap(UPoint(3, 2), 32);
    const uint32 top[3] = {0xFF112233, 0xFF445566, 0xFF778899};
    // All six pixels are opaque, so the 24-bit file, which has no place for alpha, loses nothing.
    const uint32 bottom[3] = {0xFFAABBCC, 0xFFDDEEFF, 0xFF010203};
    for (int32 x = 0; x < 3; ++x)
    {
        BitmapTesting::setPixel(bitmap, x, 0, top[x]);
        BitmapTesting::setPixel(bitmap, x, 1, bottom[x]);
    }
    FMemoryStream stream;
    // Set before saving so that the test can see it restored. The numbers in the file have to be
    // low byte first whatever the stream was set to.
    stream.setByteOrder(1);
    UBitmapFileHandler handler;
    ASSERT_TRUE(handler.save(&bitmap, &stream));
    EXPECT_EQ(stream.getByteOrder(), 1) << "the byte order is put back";
    // 14 + 40 bytes of headers and two rows of 9 bytes, each padded to 12: 54 + 24 = 78.
    ASSERT_EQ(stream.getSize(), 78);
    // Taken from the stream itself, so nothing may be written to stream as long as bytes is in
    // use; the last save into it comes after that.
    const auto* bytes = static_cast<const uint8*>(stream.getData());
    // Puts the number together from single bytes, so the checks do not depend on the host's byte
    // order.
    auto le32 = [bytes](int at)
    { return uint32(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24); };
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    // Positions count from the 'B': file size at 2, pixel offset at 10, header size at 14, width
    // at 18, height at 22, depth at 28 and size of the pixel data at 34.
    EXPECT_EQ(le32(2), 78u);
    EXPECT_EQ(le32(10), 54u);
    EXPECT_EQ(le32(14), 40u);
    EXPECT_EQ(le32(18), 3u);
    EXPECT_EQ(le32(22), 2u);
    EXPECT_EQ(bytes[28], 24);
    EXPECT_EQ(le32(34), 24u);
    // Each pixel is blue, green, red, so 0xFFAABBCC becomes CC BB AA, and three zero bytes end
    // each row.
    const uint8 rows[24] = {0xCC, 0xBB, 0xAA, 0xFF, 0xEE, 0xDD, 0x03, 0x02, 0x01, 0, 0, 0,
                            0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0x99, 0x88, 0x77, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8>(bytes + 54, bytes + 78), std::vector<uint8>(rows, rows + 24));

    // What it writes it reads back.
    Loaded again;
    loadInto(again, std::string(reinterpret_cast<const char*>(bytes), 78));
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(pixelOf(*again.bitmap, 2, 1), 0xFF010203u);

    // A full disk is a failure, with a text.
    for (int64 room : {int64(10), int64(60)})
    {
        FullStream full(room);
        UBitmapFileHandler writer;
        EXPECT_FALSE(writer.save(&bitmap, &full)) << room;
        EXPECT_NE(writer.getErrorText(), nullptr);
    }
    UDIBitmap empty;
    EXPECT_FALSE(handler.save(&empty, &stream));
}

TEST(UBitmapFileHandlerTest, IsRegisteredBeforeFirstUseWithItsDetector)
{
    const FFileType& type = UBitmapFileHandler::getBitmapFileType();
    // The type asked for has nothing but its extension set, so the handler has to be found by that
    // alone.
    UGraphicFileHandler* handler = UGraphicFileHandler::findHandler(FFileType(nullptr, nullptr, u"bmp"));
    ASSERT_NE(handler, nullptr);
    EXPECT_TRUE(handler->isA("UBitmapFileHandler"));
    EXPECT_TRUE(handler->canSave());
    EXPECT_EQ(std::u16string(type.getMimeType().text16()), u"image/bitmap");

    // Apart from the signature everything is zero, so the detector has to recognise the type by
    // those two letters. The result is compared by address: it must be the registered type object,
    // not an equal copy.
    std::string bytes = "BM" + std::string(60, '\0');
    FMemoryStream stream(bytes.data(), int32(bytes.size()));
    EXPECT_EQ(FFileType::detect(&stream), &type);
}

// ----- Outside tools -----

std::string run(const std::string& command, int* status = nullptr)
{
    FILE* pipe = popen(("(" + command + ") 2>&1").c_str(), "r");
    if (!pipe) return std::string();
    std::string output;
    char chunk[4096];
    // fread answers 0 at the end of the output, which ends the loop. Everything is read before
    // pclose, because closing the pipe early could cut off a command that is still writing.
    while (size_t n = fread(chunk, 1, sizeof(chunk), pipe))
        output.append(chunk, n);
    int result = pclose(pipe);
    if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return output;
}

// A 5 x 3 picture with every pixel different, as a plain PPM.
struct Picture
{
    static constexpr int32 w = 5, h = 3;
    static uint32 at(int32 x, int32 y)
    {
        // Every channel stays within a byte: red reaches 200, green 180, and blue falls from 200
        // to 118. Pixel (4, 2) is 0xFFC8B476. Red alone tells the column and green the row, so a
        // wrong value shows which pixel was read instead. The 15 colours also fit a palette of 16
        // or 256 entries without loss.
        return 0xFF000000u | uint32(x * 50) << 16 | uint32(y * 90) << 8 | uint32(200 - x * 20 - y);
    }
    static std::string ppm()
    {
        // P3 is the text form of PPM: size, largest value, then red, green and blue of each pixel
        // from the top row down.
        std::ostringstream out;
        out << "P3\n" << w << " " << h << "\n255\n";
        for (int32 y = 0; y < h; ++y)
            for (int32 x = 0; x < w; ++x)
                out << ((at(x, y) >> 16) & 255) << " " << ((at(x, y) >> 8) & 255) << " " << (at(x, y) & 255)
                    << "\n";
        return out.str();
    }
};

class BitmapToolsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.path.empty());
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before a tool opens it.
        std::ofstream(folder.at("picture.ppm")) << Picture::ppm();
    }
    void load(Loaded& result, const std::string& file)
    {
        std::string bytes = QuivraTesting::readFile(folder.at(file));
        ASSERT_FALSE(bytes.empty()) << file;
        loadInto(result, bytes);
    }
    static void expectPicture(const UDIBitmap& bitmap)
    {
        // A wrong size ends the check here, before the loops ask for pixels that may not exist.
        ASSERT_EQ(const_cast<UDIBitmap&>(bitmap).getWidth(), Picture::w);
        ASSERT_EQ(const_cast<UDIBitmap&>(bitmap).getHeight(), Picture::h);
        for (int32 y = 0; y < Picture::h; ++y)
            for (int32 x = 0; x < Picture::w; ++x)
                EXPECT_EQ(pixelOf(bitmap, x, y), Picture::at(x, y)) << x << "," << y;
    }
    QuivraTesting::TempFolder folder{"bmptools"};
};

TEST_F(BitmapToolsTest, ReadsWhatImageMagickAndNetpbmWrite)
{
    struct Case
    {
        const char* command;
        const char* file;
        // The header size the tool is expected to write. It is checked at byte 14 before loading,
        // so a tool that writes another format fails there and not as a fault of the loader.
        uint32 headerSize;
    };
    const Case cases[] = {
        {"convert picture.ppm BMP3:m3.bmp", "m3.bmp", 40},
        {"convert picture.ppm BMP2:m2.bmp", "m2.bmp", 12},
        {"convert picture.ppm -type palette BMP3:m8.bmp", "m8.bmp", 40},
        {"ppmtobmp -os2 -bpp=8 picture.ppm 2>/dev/null > os2.bmp", "os2.bmp", 12},
        {"ppmtobmp -windows -bpp=24 picture.ppm 2>/dev/null > win.bmp", "win.bmp", 40},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        int status = 0;
        // The commands use bare file names, so they have to run inside the folder.
        std::string output = run("cd '" + folder.path + "' && " + c.command, &status);
        ASSERT_EQ(status, 0) << output;
        std::string bytes = QuivraTesting::readFile(folder.at(c.file));
        ASSERT_GT(bytes.size(), 18u);
        EXPECT_EQ(uint8(bytes[14]), c.headerSize);
        Loaded loaded;
        load(loaded, c.file);
        ASSERT_TRUE(loaded.ok) << std::string(loaded.error.begin(), loaded.error.end());
        expectPicture(*loaded.bitmap);
    }

    // Its plain BMP: writes the 108- or 124-byte header, which is refused.
    int status = 0;
    std::string output = run("cd '" + folder.path + "' && convert picture.ppm BMP:m5.bmp", &status);
    ASSERT_EQ(status, 0) << output;
    Loaded refused;
    load(refused, "m5.bmp");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, u"Invalid info header size!");
}

TEST_F(BitmapToolsTest, NetpbmAndPillowReadWhatWeSaveAndLoad)
{
    UDIBitmap bitmap(UPoint(Picture::w, Picture::h), 32);
    for (int32 y = 0; y < Picture::h; ++y)
        for (int32 x = 0; x < Picture::w; ++x)
            BitmapTesting::setPixel(bitmap, x, y, Picture::at(x, y));
    FMemoryStream stream;
    UBitmapFileHandler handler;
    ASSERT_TRUE(handler.save(&bitmap, &stream));
    {
        // The block closes the file, and so writes out what is buffered, before bmptopnm reads it.
        std::ofstream out(folder.at("saved.bmp"), std::ios::binary);
        out.write(static_cast<const char*>(stream.getData()), stream.getSize());
    }
    int status = 0;
    // The shell reports the status of the last command in a pipeline only, so the checks of P3 and
    // the size below are needed to notice a bmptopnm that gave no picture.
    std::string plain =
        run("bmptopnm '" + folder.at("saved.bmp") + "' 2>/dev/null | pnmtoplainpnm 2>/dev/null", &status);
    ASSERT_EQ(status, 0) << plain;
    std::istringstream words(plain);
    std::string magic;
    int32 w = 0, h = 0, maxval = 0;
    words >> magic >> w >> h >> maxval;
    ASSERT_EQ(magic, "P3");
    ASSERT_EQ(w, Picture::w);
    ASSERT_EQ(h, Picture::h);
    for (int32 y = 0; y < h; ++y)
        for (int32 x = 0; x < w; ++x)
        {
            uint32 r = 0, g = 0, b = 0;
            words >> r >> g >> b;
            EXPECT_EQ(0xFF000000u | r << 16 | g << 8 | b, Picture::at(x, y)) << x << "," << y;
        }

    // Pillow's reading of an ImageMagick file against ours, pixel by pixel.
    ASSERT_EQ(
        run("cd '" + folder.path + "' && convert picture.ppm -alpha on -channel A -fx 'i/4' BMP3:alpha.bmp",
            &status),
        "");
    ASSERT_EQ(status, 0);
    // Prints the size, then each pixel as rrggbbaa. The file's alpha was set to i/4, where i is
    // the column, so it goes from 0 in column 0 through about 128 in column 2 to 255 in column 4.
    std::string pillow =
        run("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + folder.at("alpha.bmp") +
                "').convert('RGBA'); print(im.size[0], im.size[1]); "
                "print(' '.join('%02x%02x%02x%02x' % p for p in im.getdata()))\"",
            &status);
    ASSERT_EQ(status, 0) << pillow;
    Loaded loaded;
    load(loaded, "alpha.bmp");
    ASSERT_TRUE(loaded.ok);
    std::istringstream pil(pillow);
    pil >> w >> h;
    ASSERT_EQ(w, Picture::w);
    ASSERT_EQ(h, Picture::h);
    // Loading has premultiplied the colours. This turns them back into straight ones, the form
    // Pillow prints.
    std::unique_ptr<Platform::Image> straight = loaded.bitmap->createStraightImage();
    ASSERT_TRUE(straight);
    for (int32 y = 0; y < h; ++y)
        for (int32 x = 0; x < w; ++x)
        {
            std::string word;
            pil >> word;
            uint32 rgba = uint32(std::stoul(word, nullptr, 16));
            // Alpha is the lowest byte of Pillow's word and the highest of ours. That is why the
            // colours below are shifted by 8 more on Pillow's side: red is at 16 in ours and at 24
            // in its word.
            uint32 alpha = rgba & 0xFF;
            uint32 ours = straight->getPixel(x, y);
            // Alpha has to match exactly. The room given to the colours grows as alpha falls: 2 at
            // 255, about 5 at 64, and 255 at 0, where premultiplying has wiped the colour out and
            // any value passes.
            EXPECT_EQ(ours >> 24, alpha) << x << "," << y;
            // Premultiplied and back: colours of translucent pixels may move by rounding.
            for (int shift : {16, 8, 0})
                EXPECT_NEAR(double((ours >> shift) & 255), double((rgba >> (shift + 8)) & 255),
                            alpha ? 255.0 / alpha + 1 : 255)
                    << x << "," << y;
        }
}

} // namespace BitmapFileTesting
