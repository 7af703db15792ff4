/*
 * Checks picture reading and writing end to end in memory: small pictures made by formula are
 * encoded into a byte vector, which a test source plays back to readImage whole, cut short or
 * altered. The source and sink carry switches, such as short reads, a refused rewind, an unknown
 * length or a byte limit, which a test sets after construction and before the call, and counters
 * it looks at afterwards. PNG files with false sizes are put together here with matching
 * checksums, while JPEG files are encoded first and then patched at offsets from a marker. Several
 * of the failure tests ask for an empty picture as well as a false result.
 */
#include "platform/imageio/imageio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>
#include <vector>

using namespace Platform;

namespace
{

// Bytes in memory; records rewinds and skips, and can deliver short reads or
// refuse to rewind.
class MemorySource : public ImageByteSource
{
public:
    explicit MemorySource(std::vector<uint8_t> bytes) : bytes(std::move(bytes)) {}

    // Delivers the smallest of what was asked for, what is left and the chunk limit. With 10
    // bytes, position 8, chunk 3 and a request for 5 it delivers 2. A skip may have moved the
    // position past the end; what is left is then negative and the read returns 0, like any read
    // at the end.
    int64_t getBytes(void* buffer, int64_t count) override
    {
        int64_t left = static_cast<int64_t>(bytes.size()) - position;
        int64_t n = std::min({count, left, chunk > 0 ? chunk : count});
        if (n <= 0) return 0;
        std::memcpy(buffer, bytes.data() + position, static_cast<size_t>(n));
        position += n;
        return n;
    }
    // Succeeds even when it goes past the end, so a reader learns of missing bytes only from the
    // next read or from bytesLeft.
    bool skipBytes(int64_t count) override
    {
        skipped += count;
        position += count;
        return true;
    }
    bool rewind() override
    {
        // Counted before the refusal, so a refused rewind shows in the count too.
        ++rewinds;
        if (refuseRewind) return false;
        position = 0;
        return true;
    }
    // Returns -1 for a length that is not known. Otherwise the result is held at 0 or above, so
    // that a skip past the end cannot be taken for that -1.
    int64_t bytesLeft() override
    {
        return unknownLength ? -1 : std::max<int64_t>(0, static_cast<int64_t>(bytes.size()) - position);
    }

    std::vector<uint8_t> bytes;
    int64_t position = 0;
    int64_t chunk = 0; // above 0: no read delivers more
    int32_t rewinds = 0;
    int64_t skipped = 0;
    bool refuseRewind = false;
    bool unknownLength = false;
};

// The sanitizer runtimes count the heap bytes in use; without one, glibc does.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

// The weak declaration lets the program link without a sanitizer runtime. The function's address
// is then null, and the condition tests that address before the call is made.
size_t heapBytesInUse()
{
    if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
    return mallinfo2().uordblks;
}

// A memory source that notes the most heap in use, above what was in use when
// it was made, each time the reader asks for bytes.
class HeapWatchingSource : public MemorySource
{
public:
    explicit HeapWatchingSource(std::vector<uint8_t> bytes) : MemorySource(std::move(bytes)) {}

    int64_t getBytes(void* buffer, int64_t count) override
    {
        size_t now = heapBytesInUse();
        // Both values are unsigned: without the comparison, a heap smaller than at the start would
        // wrap to a huge difference and stay as the maximum.
        if (now > baseline) mostAbove = std::max(mostAbove, now - baseline);
        return MemorySource::getBytes(buffer, count);
    }

    // Set after the base class has taken over the bytes, so the encoded file itself is part of the
    // baseline and does not count against the reader.
    size_t baseline = heapBytesInUse();
    size_t mostAbove = 0;
};

// Collects bytes; with a limit it takes no more than that in total.
class MemorySink : public ImageByteSink
{
public:
    // Takes as much as the limit still allows and returns that number, so a writer can meet a
    // partial write before a refusal. With a limit of 10 and 8 bytes held, 5 offered bytes give 2,
    // and the next call gives 0.
    int64_t putBytes(const void* buffer, int64_t count) override
    {
        int64_t n = limit >= 0 ? std::min<int64_t>(count, limit - static_cast<int64_t>(bytes.size())) : count;
        if (n <= 0) return 0;
        const auto* p = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + n);
        return n;
    }

    std::vector<uint8_t> bytes;
    // Below 0: no limit. 0 refuses the very first byte.
    int64_t limit = -1;
};

// A picture with every alpha value class (0, partial, 255) and distinct colours.
Image makeSharpImage(int32_t width, int32_t height)
{
    Image image;
    // EXPECT and not ASSERT: a failed ASSERT returns without a value, which does not compile in a
    // function that returns a picture.
    EXPECT_TRUE(image.allocate(width, height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            // Alpha runs through 0, 0x80 and 0xFF along x + y, while the colour is set whatever
            // the alpha. Pixel (2, 1) has the sum 3, so it is 0x004A3B21: fully transparent, yet
            // with a colour that an exact round trip has to keep.
            uint32_t a = (x + y) % 3 == 0 ? 0 : ((x + y) % 3 == 1 ? 0x80 : 0xFF);
            image.setPixel(x, y,
                           (a << 24) | (uint32_t(x * 37 & 0xFF) << 16) | (uint32_t(y * 59 & 0xFF) << 8) |
                               uint32_t((x ^ y) * 11 & 0xFF));
        }
    return image;
}

// A smooth opaque picture that JPEG keeps close.
Image makeSmoothImage(int32_t width, int32_t height)
{
    Image image;
    EXPECT_TRUE(image.allocate(width, height));
    // The channels are not masked, so the size must keep each within 0 to 255 or it spills into
    // its neighbour: x up to 53 for red and y up to 39 for green. The largest picture asked for
    // here, 32 x 24, ends at red 164, green 175 and blue 96.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            image.setPixel(x, y,
                           0xFF000000u | (uint32_t(40 + x * 4) << 16) | (uint32_t(60 + y * 5) << 8) |
                               uint32_t(150 - x - y));
    return image;
}

// The identifier must name a writable format. A failed write is reported but does not stop the
// test, which then goes on with whatever bytes the sink took.
std::vector<uint8_t> encode(const Image& image, const char* identifier)
{
    MemorySink sink;
    EXPECT_TRUE(writeImage(image, identifier, sink));
    return sink.bytes;
}

// The largest difference of any one channel, not their sum, and alpha counts like the colours.
// 0xFF336699 against 0xFF306799 gives 3, from red.
int channelDifference(uint32_t a, uint32_t b)
{
    int most = 0;
    for (int shift = 0; shift < 32; shift += 8)
        most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return most;
}

// The CRC-32 that PNG chunks carry, worked out bit by bit with no table. Subtracting the lowest
// bit from 0 gives a mask of all ones or all zeros, so the polynomial is mixed in only when a 1 is
// shifted out. No data gives 0.
uint32_t crc32(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// PNG stores its numbers with the highest byte first, whatever the machine's own order: 13 becomes
// 00 00 00 0D.
void putBigEndian(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

// A PNG signature and a valid header chunk claiming the size, then no data.
std::vector<uint8_t> pngHeaderOnly(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The type stands in the same vector as the data because the chunk's CRC covers both. The
    // length does not count the type: 4 bytes of width, 4 of height and 5 more make 13.
    std::vector<uint8_t> body = {'I', 'H', 'D', 'R'};
    putBigEndian(body, width);
    putBigEndian(body, height);
    body.insert(body.end(), {8, 6, 0, 0, 0});
    putBigEndian(out, 13);
    out.insert(out.end(), body.begin(), body.end());
    putBigEndian(out, crc32(body.data(), body.size()));
    return out;
}

// Appends length, type, data and CRC. The type must point to at least four characters, and only
// four are used. Eight bytes of data give the length 8 but a CRC over 12 bytes; empty data gives
// the length 0 and a CRC over the type alone.
void putChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    putBigEndian(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), body.begin(), body.end());
    putBigEndian(out, crc32(body.data(), body.size()));
}

// A whole PNG file that claims the size and holds a few bytes of picture data.
std::vector<uint8_t> pngWithTinyData(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> out = pngHeaderOnly(width, height);
    // A zlib stream: one fixed-Huffman block, cut off after a few symbols.
    putChunk(out, "IDAT", {0x78, 0x9C, 0x63, 0x60, 0x60, 0x60, 0x00, 0x00});
    // The closing chunk keeps the chunk structure whole, so that what the file lacks is picture
    // data and not its end.
    putChunk(out, "IEND", {});
    return out;
}

// The offset of the first marker FF <code> after the start marker; npos when none.
size_t findMarker(const std::vector<uint8_t>& jpeg, uint8_t code)
{
    // Starts at 2 to pass over the start marker. The bound adds to i and does not subtract from
    // the size, which would wrap for an empty vector. The result points at the FF byte, and the
    // tests count their offsets from there.
    for (size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i;
    return std::string::npos;
}

TEST(ImageTest, LimitsAreCheckedBeforeAnyAllocation)
{
    struct Case
    {
        int64_t width, height;
        bool fits;
    } cases[] = {
        {1, 1, true},
        {Image::kMaxSide, Image::kMaxSide, true},
        {Image::kMaxSide, 1, true},
        {0, 1, false},
        {1, 0, false},
        {-1, 5, false},
        {Image::kMaxSide + 1, 1, false},
        {1, Image::kMaxSide + 1, false},
        {int64_t(1) << 32, int64_t(1) << 32, false}, // a product beyond 32 bits
        {INT64_MAX, 2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(Image::fitsLimits(c.width, c.height), c.fits);
        // allocate takes 32-bit sides, so wider cases would change in the cast (2^32 would become
        // 0) and are tried on fitsLimits alone. Sizes that fit are left out too, which spares
        // allocating the largest picture.
        if (c.width <= INT32_MAX && c.height <= INT32_MAX && !c.fits)
        {
            Image image;
            EXPECT_FALSE(image.allocate(static_cast<int32_t>(c.width), static_cast<int32_t>(c.height)));
            EXPECT_TRUE(image.isEmpty());
            EXPECT_EQ(image.getWidth(), 0);
        }
    }
}

TEST(ImageTest, PixelsAreStoredAsAlphaRedGreenBlueBytes)
{
    Image image;
    ASSERT_TRUE(image.allocate(2, 1));
    image.setPixel(1, 0, 0x11223344);
    // Compares raw memory, so the order of the bytes must not depend on the machine. The first
    // pixel was never set: its four zeros ask allocate to hand out cleared pixels.
    const uint8_t expected[] = {0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(std::memcmp(image.getData(), expected, sizeof(expected)), 0);
    EXPECT_EQ(image.getPixel(1, 0), 0x11223344u);
}

TEST(ImageIoTest, RecognisesFormatsByTheirFirstBytes)
{
    const uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0};
    const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0};
    const uint8_t bmp[] = {'B', 'M', 0, 0, 0, 0, 0, 0};
    struct Case
    {
        const uint8_t* data;
        // The size told to the function, which may be less than the array holds: the same PNG
        // bytes count as PNG with 8 told and as nothing with 7. A null pointer must be refused
        // even with a size above 0.
        int64_t size;
        const char* identifier; // null: not recognised
    } cases[] = {
        {png, sizeof(png), "png"}, {png, 8, "png"},   {png, 7, nullptr},     {jpeg, 3, "jpeg"},
        {jpeg, 2, nullptr},        {bmp, 8, nullptr}, {nullptr, 8, nullptr}, {png, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        const ImageFormat* format = recogniseImageFormat(c.data, c.size);
        if (!c.identifier)
            EXPECT_EQ(format, nullptr);
        else
        {
            ASSERT_NE(format, nullptr);
            EXPECT_STREQ(format->identifier, c.identifier);
        }
    }
}

// Goes through the writable formats: each must also be listed as readable, and what its writer
// makes must be recognised as that same format.
TEST(ImageIoTest, EveryRecognisedFormatIsListedAsReadable)
{
    for (const ImageFormat& format : writableImageFormats())
    {
        // Iterators from separate calls are compared with each other, so readableImageFormats must
        // refer to one lasting list and not build a new one for each call.
        auto readable = std::find_if(readableImageFormats().begin(), readableImageFormats().end(),
                                     [&](const ImageFormat& f)
                                     { return std::strcmp(f.identifier, format.identifier) == 0; });
        EXPECT_NE(readable, readableImageFormats().end()) << format.identifier;
        std::vector<uint8_t> bytes = encode(makeSharpImage(3, 2), format.identifier);
        const ImageFormat* found = recogniseImageFormat(bytes.data(), static_cast<int64_t>(bytes.size()));
        ASSERT_NE(found, nullptr);
        EXPECT_STREQ(found->identifier, format.identifier);
    }
}

TEST(ImageIoTest, PngRoundTripIsExactWithAlpha)
{
    // The smallest picture, then sides that are odd, then one much wider than it is high, so that
    // a mix-up of width and height shows.
    for (auto [width, height] : {std::pair{1, 1}, std::pair{7, 5}, std::pair{64, 3}})
    {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        Image original = makeSharpImage(width, height);
        MemorySource source(encode(original, "png"));
        source.chunk = 3; // the reader must gather short reads
        Image decoded;
        ASSERT_TRUE(readImage(source, decoded));
        ASSERT_EQ(decoded.getWidth(), width);
        ASSERT_EQ(decoded.getHeight(), height);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                ASSERT_EQ(decoded.getPixel(x, y), original.getPixel(x, y));
    }
}

TEST(ImageIoTest, JpegRoundTripIsCloseAndOpaque)
{
    // JPEG codes blocks of 8 x 8 pixels: 17 x 9 leaves partly filled blocks at the right and the
    // bottom, 32 x 24 leaves none.
    for (auto [width, height] : {std::pair{1, 1}, std::pair{17, 9}, std::pair{32, 24}})
    {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        Image original = makeSmoothImage(width, height);
        // Transparency must not leak into the colour: JPEG drops the alpha byte.
        original.setPixel(0, 0, original.getPixel(0, 0) & 0x00FFFFFF);
        MemorySource source(encode(original, "jpeg"));
        Image decoded;
        ASSERT_TRUE(readImage(source, decoded));
        ASSERT_EQ(decoded.getWidth(), width);
        ASSERT_EQ(decoded.getHeight(), height);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
            {
                EXPECT_EQ(decoded.getPixel(x, y) >> 24, 0xFFu);
                // Alpha is forced to 0xFF on both sides because pixel (0, 0) of the original had
                // its alpha cleared, which would otherwise count as a difference of 255. The slack
                // of 12 is for JPEG's loss.
                EXPECT_LE(channelDifference(decoded.getPixel(x, y) | 0xFF000000u,
                                            original.getPixel(x, y) | 0xFF000000u),
                          12)
                    << x << "," << y;
            }
    }
}

TEST(ImageIoTest, ReadingRewindsOnceAfterRecognisingTheFormat)
{
    for (const char* identifier : {"png", "jpeg"})
    {
        SCOPED_TRACE(identifier);
        MemorySource source(encode(makeSmoothImage(4, 4), identifier));
        Image decoded;
        EXPECT_TRUE(readImage(source, decoded));
        EXPECT_EQ(source.rewinds, 1);

        // The first read only copied from the source, so its bytes are still whole and can serve
        // again.
        MemorySource stuck(source.bytes);
        stuck.refuseRewind = true;
        // The picture still holds the result of the successful read, so the failed one has to
        // clear it and not merely leave it alone.
        EXPECT_FALSE(readImage(stuck, decoded));
        EXPECT_TRUE(decoded.isEmpty());
    }
}

TEST(ImageIoTest, LongMarkerSegmentsArePassedOverThroughTheSource)
{
    std::vector<uint8_t> jpeg = encode(makeSmoothImage(8, 8), "jpeg");
    // A comment segment far longer than the reader's buffer right after the start marker.
    std::vector<uint8_t> comment = {0xFF, 0xFE, 0xEA, 0x62}; // length 60002
    // A segment's length counts its own two bytes but not the marker's two: 0xEA62 is 60002, so
    // the whole segment takes 60004 bytes. resize keeps the four bytes already there and adds
    // 60000 of filler.
    comment.resize(60002 + 2, 'c');
    jpeg.insert(jpeg.begin() + 2, comment.begin(), comment.end());
    MemorySource source(jpeg);
    Image decoded;
    EXPECT_TRUE(readImage(source, decoded));
    // Shows that the reader called skipBytes and did not read the whole segment through its
    // buffer.
    EXPECT_GT(source.skipped, 0);
    EXPECT_EQ(decoded.getWidth(), 8);
}

TEST(ImageIoTest, EmptyOrForeignDataIsRefused)
{
    for (std::vector<uint8_t> bytes :
         {std::vector<uint8_t>{}, std::vector<uint8_t>{'B', 'M', 1, 2, 3, 4, 5, 6, 7},
          std::vector<uint8_t>{0x89, 'P', 'N'}})
    {
        MemorySource source(bytes);
        Image decoded;
        EXPECT_FALSE(readImage(source, decoded));
        EXPECT_TRUE(decoded.isEmpty());
    }
}

TEST(ImageIoTest, EveryTruncationFailsCleanly)
{
    for (const char* identifier : {"png", "jpeg"})
    {
        std::vector<uint8_t> whole = encode(makeSharpImage(9, 7), identifier);
        // Runs from nothing at all to a file that lacks only its last byte, so the reader must
        // insist on a complete end even when the pixels before it are all there.
        for (size_t size = 0; size < whole.size(); ++size)
        {
            SCOPED_TRACE(std::string(identifier) + " cut to " + std::to_string(size));
            MemorySource source(std::vector<uint8_t>(whole.begin(), whole.begin() + size));
            Image decoded;
            EXPECT_FALSE(readImage(source, decoded));
            EXPECT_TRUE(decoded.isEmpty());
        }
    }
}

TEST(ImageIoTest, EveryChangedPngByteIsDetected)
{
    // Every byte of a PNG is covered by the signature, a length, a chunk CRC
    // or the CRC itself, so no single change may pass.
    std::vector<uint8_t> whole = encode(makeSharpImage(6, 4), "png");
    for (size_t i = 0; i < whole.size(); ++i)
    {
        SCOPED_TRACE("byte " + std::to_string(i));
        std::vector<uint8_t> bytes = whole;
        // The mask is not 0, so every byte really changes.
        bytes[i] ^= 0x5A;
        MemorySource source(bytes);
        Image decoded;
        EXPECT_FALSE(readImage(source, decoded));
    }
}

TEST(ImageIoTest, ChangedJpegBytesNeverBreakTheReader)
{
    // Entropy-coded data may still decode after a change; what must hold is
    // that the reader ends either with a whole picture or with nothing.
    std::vector<uint8_t> whole = encode(makeSharpImage(16, 16), "jpeg");
    // Each byte is tried with all its bits turned and with only the lowest one turned: 0xC0
    // becomes 0x3F, then 0xC1.
    for (size_t i = 0; i < whole.size(); ++i)
        for (uint8_t flip : {uint8_t(0xFF), uint8_t(0x01)})
        {
            std::vector<uint8_t> bytes = whole;
            bytes[i] ^= flip;
            MemorySource source(bytes);
            Image decoded;
            if (readImage(source, decoded))
            {
                EXPECT_FALSE(decoded.isEmpty());
                // A whole picture has rows of exactly four bytes a pixel, with no padding.
                EXPECT_EQ(decoded.getRowBytes() * decoded.getHeight(),
                          static_cast<int32_t>(decoded.getWidth() * 4 * decoded.getHeight()));
            }
            else
                EXPECT_TRUE(decoded.isEmpty()) << "byte " << i;
        }
}

TEST(ImageIoTest, CorruptJpegStructureFails)
{
    const std::vector<uint8_t> whole = encode(makeSmoothImage(16, 16), "jpeg");
    // Counted from the marker's FF, a frame header has its length at 2, the precision at 4, the
    // height at 5, the width at 7 and the component count at 9. The cases below rely on these
    // offsets, and on the writer making a baseline frame, marker C0.
    size_t frame = findMarker(whole, 0xC0);
    // With three components the scan header ends 14 bytes after its marker begins, so offset 20
    // lies in the coded data.
    size_t scan = findMarker(whole, 0xDA);
    ASSERT_NE(frame, std::string::npos);
    ASSERT_NE(scan, std::string::npos);
    struct Case
    {
        const char* name;
        size_t offset;
        // Written over the old bytes and not inserted, so the file keeps its size and everything
        // behind it keeps its place. Offset and length together must stay within the file.
        std::vector<uint8_t> replacement;
    } cases[] = {
        // Frame header: length, precision, height, width, component count.
        {"no components", frame + 9, {0}},
        {"precision 12 in a baseline frame", frame + 4, {12}},
        {"zero width", frame + 7, {0, 0}},
        {"frame length too short", frame + 2, {0, 3}},
        // An end marker in the middle of the entropy-coded data.
        {"early end marker", scan + 20, {0xFF, 0xD9}},
        // A marker that does not exist where the next segment should start.
        {"unknown marker after start", 2, {0xFF, 0x02}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = whole;
        std::copy(c.replacement.begin(), c.replacement.end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(c.offset));
        MemorySource source(bytes);
        Image decoded;
        EXPECT_FALSE(readImage(source, decoded));
        EXPECT_TRUE(decoded.isEmpty());
    }
}

TEST(ImageIoTest, OversizedPicturesAreRefusedFromTheHeader)
{
    struct Case
    {
        uint32_t width, height;
    } cases[] = {
        {Image::kMaxSide + 1, 1}, {1, Image::kMaxSide + 1}, {100000, 100000}, {0x7FFFFFFF, 0x7FFFFFFF}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        MemorySource png(pngHeaderOnly(c.width, c.height));
        Image decoded;
        EXPECT_FALSE(readImage(png, decoded));

        // A JPEG frame header holds 16-bit sizes: only those in that range.
        if (c.width > 65535 || c.height > 65535) continue;
        std::vector<uint8_t> jpeg = encode(makeSmoothImage(8, 8), "jpeg");
        size_t frame = findMarker(jpeg, 0xC0);
        ASSERT_NE(frame, std::string::npos);
        // Height comes before width, each with its high byte first. JPEG has no checksum over the
        // header, so nothing else needs to be brought into line.
        jpeg[frame + 5] = uint8_t(c.height >> 8);
        jpeg[frame + 6] = uint8_t(c.height);
        jpeg[frame + 7] = uint8_t(c.width >> 8);
        jpeg[frame + 8] = uint8_t(c.width);
        MemorySource source(jpeg);
        EXPECT_FALSE(readImage(source, decoded));
    }
    // The largest JPEG frame: its pixel count overflows 32 bits.
    std::vector<uint8_t> jpeg = encode(makeSmoothImage(8, 8), "jpeg");
    // Height and width all become FF, that is 65535 x 65535 = 4294836225 pixels: more than a
    // signed 32-bit number holds, and at four bytes each far beyond an unsigned one.
    size_t frame = findMarker(jpeg, 0xC0);
    for (size_t i = 5; i < 9; ++i)
        jpeg[frame + i] = 0xFF;
    MemorySource source(jpeg);
    Image decoded;
    EXPECT_FALSE(readImage(source, decoded));
}

// A header may claim up to the size limit, but a few hundred bytes cannot
// hold such a picture: the reader refuses it before allocating its pixels.
TEST(ImageIoTest, ForgedSizesAreRefusedBeforeThePixelsAreAllocated)
{
    // 8388608 bytes, which leaves the reader room for its own tables and buffers.
    constexpr size_t kFewMegabytes = 8u << 20;
    std::vector<uint8_t> png = pngWithTinyData(Image::kMaxSide, Image::kMaxSide);
    std::vector<uint8_t> jpeg = encode(makeSmoothImage(8, 8), "jpeg");
    size_t frame = findMarker(jpeg, 0xC0);
    ASSERT_NE(frame, std::string::npos);
    // The first bytes of height and width; each pass writes the high byte, then the low one.
    for (size_t i : {5, 7})
    {
        jpeg[frame + i] = uint8_t(Image::kMaxSide >> 8);
        jpeg[frame + i + 1] = uint8_t(Image::kMaxSide);
    }
    for (bool unknownLength : {false, true})
        for (const std::vector<uint8_t>* bytes : {&png, &jpeg})
        {
            SCOPED_TRACE(std::string(bytes == &png ? "png" : "jpeg") +
                         (unknownLength ? ", unknown length" : ""));
            // Keeps the test honest: both files must be tiny for the claimed size to be out of
            // proportion.
            ASSERT_LT(bytes->size(), 1000u);
            // Works on a copy, so both files are unchanged for the second round with an unknown
            // length.
            HeapWatchingSource source(*bytes);
            source.unknownLength = unknownLength;
            source.chunk = 16; // so that the picture data is asked for after the header
            Image decoded;
            EXPECT_FALSE(readImage(source, decoded));
            EXPECT_TRUE(decoded.isEmpty());
            EXPECT_LT(source.mostAbove, kFewMegabytes);
        }
}

// The bound leaves room for what real encoders make of plain pictures, from
// sources of known and of unknown length.
TEST(ImageIoTest, PlainPicturesThatCompressWellStillRead)
{
    Image plain;
    // 16 MB of pixels in a single colour: the file becomes very small for its size, and a reader
    // that is too strict about that ratio would refuse it.
    ASSERT_TRUE(plain.allocate(2048, 2048));
    for (int32_t y = 0; y < plain.getHeight(); ++y)
        for (int32_t x = 0; x < plain.getWidth(); ++x)
            plain.setPixel(x, y, 0xFF336699u);
    for (const char* identifier : {"png", "jpeg"})
        for (bool unknownLength : {false, true})
        {
            SCOPED_TRACE(std::string(identifier) + (unknownLength ? ", unknown length" : ""));
            MemorySource source(encode(plain, identifier));
            source.unknownLength = unknownLength;
            Image decoded;
            ASSERT_TRUE(readImage(source, decoded));
            EXPECT_EQ(decoded.getWidth(), 2048);
            EXPECT_EQ(decoded.getHeight(), 2048);
            // One pixel well inside stands for the whole picture. The slack of 2 is for JPEG's
            // colour conversion and rounding.
            EXPECT_LE(channelDifference(decoded.getPixel(1000, 1000), 0xFF336699u), 2);
        }
}

TEST(ImageIoTest, WritingFailsWhenTheSinkRefusesBytes)
{
    for (const char* identifier : {"png", "jpeg"})
    {
        // Large enough for the JPEG writer to fill its buffer more than once.
        Image image = makeSharpImage(120, 90);
        size_t full = encode(image, identifier).size();
        // A limit of 0 fails the first write and one of full - 1 only the very last byte, so the
        // writer must also heed the result of its final write.
        for (int64_t limit : {int64_t(0), int64_t(10), int64_t(full / 2), int64_t(full - 1)})
        {
            SCOPED_TRACE(std::string(identifier) + " limit " + std::to_string(limit));
            MemorySink sink;
            sink.limit = limit;
            EXPECT_FALSE(writeImage(image, identifier, sink));
        }
        // The exact size must be enough: the writer may not offer a byte more than it did without
        // a limit.
        MemorySink exact;
        exact.limit = static_cast<int64_t>(full);
        EXPECT_TRUE(writeImage(image, identifier, exact));
    }
}

TEST(ImageIoTest, WritingNeedsPixelsAndAWritableFormat)
{
    // One sink serves all the refused calls, so the check at the end shows that none of them wrote
    // anything before it failed.
    MemorySink sink;
    EXPECT_FALSE(writeImage(Image(), "png", sink));
    // Names are matched by exact case, so "PNG" is refused, and so is a null name. The cast gives
    // the null the same type as the other entries, without which the list's type could not be
    // deduced.
    for (const char* identifier : {"bmp", "PNG", "", static_cast<const char*>(nullptr)})
        EXPECT_FALSE(writeImage(makeSharpImage(2, 2), identifier, sink));
    EXPECT_TRUE(sink.bytes.empty());
}

} // namespace
