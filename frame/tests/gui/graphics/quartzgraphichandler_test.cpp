/*
 * Drives the handlers registered for PNG and JPEG, and the wildcard handler, through loading,
 * saving, registration and copying. Handlers are looked up in the program's type registry with
 * `handlerFor` and `wildcardHandler`, then given a bitmap and a `RecordingStream` that notes how
 * it is read and sought. Decoded pixels come back through `createImage` and are compared channel
 * by channel, with the files in the data folder, a picture from `fillSharp` or the output of a
 * Python reader as the reference. The registry is shared by the whole process, so types registered
 * in one test stay visible to the others.
 */
#include "gui/graphics/quartzgraphichandler.h"
#include "gui/graphics/ubitmapfilehandler.h"

#include "base/files/ffiletype.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "gui/graphics/ubitmap.h"
#include "platform/imageio/imageio.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{

// The path is built from `__FILE__`, so the data folder has to stay beside this source.
std::filesystem::path dataFolder()
{
    return QuivraTesting::sourcePath(__FILE__).parent_path() / "data";
}

std::string readFixture(const char* name)
{
    std::ifstream file(dataFolder() / name, std::ios::binary);
    // A missing file is reported but does not stop the caller, which goes on with an empty string.
    // The fatal ASSERT macros cannot be used here because the function returns a value.
    EXPECT_TRUE(file.good()) << name;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Turns a string into a std::u16string so that EXPECT_EQ compares characters and not addresses.
std::u16string text(const Veltraxon::ConstString& string)
{
    return string.text16();
}

// A memory stream that records where every read starts and every seek asked of it.
class RecordingStream : public FMemoryStream
{
public:
    struct Seek
    {
        int64 position;
        int32 mode;
        bool operator==(const Seek&) const = default;
    };

    // Fills the stream and goes back to its start. The base class's methods are called by name, so
    // this setup leaves nothing in `seeks`.
    explicit RecordingStream(const std::string& content = std::string())
    {
        FMemoryStream::writeRaw(content.data(), static_cast<int64>(content.size()));
        FMemoryStream::seek(0, 0);
    }

    int64 readRaw(void* buffer, int64 count) override
    {
        // The position is noted before the read, because the read moves it.
        readStarts.push_back(FMemoryStream::tell());
        return FMemoryStream::readRaw(buffer, count);
    }
    int64 seek(int64 position, int32 mode) override
    {
        seeks.push_back({position, mode});
        return FMemoryStream::seek(position, mode);
    }
    using FMemoryStream::seek;
    using FMemoryStream::tell;

    std::string content() const
    {
        return std::string(static_cast<const char*>(getData()), static_cast<size_t>(getSize()));
    }

    // Both lists grow until a test clears them, and seeks made by the test itself are recorded
    // too.
    std::vector<int64> readStarts;
    std::vector<Seek> seeks;
};

// The lookup also takes a MIME type in place of an extension, as the registration test does. An
// unregistered name gives null, so callers check before use.
UGraphicFileHandler* handlerFor(const char16* extension)
{
    FFileType* type = FFileType::findRegistered(extension);
    return type ? UGraphicFileHandler::findHandler(*type) : nullptr;
}

UGraphicFileHandler* wildcardHandler()
{
    return UGraphicFileHandler::findHandler(UGraphicFileHandler::getDefaultFileType());
}

// The cast is unchecked: pass nothing but a QuartzGraphicHandler. The wildcard handler answers
// null, the others a C string to be compared with EXPECT_STREQ.
const char* identifierOf(UGraphicFileHandler* handler)
{
    return static_cast<QuartzGraphicHandler*>(handler)->getTypeIdentifier();
}

// A picture with transparent, half-transparent and opaque pixels.
void fillSharp(UBitmap& bitmap, int32 width, int32 height)
{
    Platform::Image image;
    // A failing ASSERT leaves this function but not the test that called it.
    ASSERT_TRUE(image.allocate(width, height));
    for (int32 y = 0; y < height; ++y)
        for (int32 x = 0; x < width; ++x)
        {
            // Alpha cycles along the diagonals through 0, 0x7F and 0xFF. The colour terms are not
            // masked, so 7 x 5 is the largest size that fits: x = 6 gives red 243 and y = 4 gives
            // green 207, while x = 7 would give 283 and spill into alpha, and y = 5 would give 257
            // and spill into red.
            uint32 alpha = (x + y) % 3 == 0 ? 0 : ((x + y) % 3 == 1 ? 0x7F : 0xFF);
            image.setPixel(
                x, y, (alpha << 24) | uint32(x * 40 + 3) << 16 | uint32(y * 50 + 7) << 8 | uint32(x * y + 1));
        }
    ASSERT_TRUE(bitmap.setFromImage(image));
}

// Makes a whole image for one pixel, which is fine for these tiny pictures; `expectPixels` makes
// one image and reuses it.
uint32 pixelOf(UBitmap& bitmap, int32 x, int32 y)
{
    return bitmap.createImage()->getPixel(x, y);
}

// Gives the largest difference over the four bytes, alpha included, and not their sum: 0xFF102030
// against 0xFF142031 gives 4.
int channelDifference(uint32 a, uint32 b)
{
    int most = 0;
    for (int shift = 0; shift < 32; shift += 8)
        most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return most;
}

// The parts are not masked, so a value above 255 would run into the next channel. Fixture formulas
// that can pass 255 mask themselves: x = 4, y = 3 in rgba8.png gives blue 365, which & 0xFF makes
// 109.
uint32 argb(uint32 a, uint32 r, uint32 g, uint32 b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

using TemporaryFolder = QuivraTesting::TempFolder;

TEST(QuartzGraphicHandlerTest, PngAndJpegAreRegisteredWithTypesAndSavingHandlers)
{
    struct Case
    {
        const char16* extension;
        const char16* mimeType;
        const char16* code;
        uint32 macType;
        // The identifier is the handler's own name for the format; here it equals the extension,
        // but the test formats further down have names that differ from theirs.
        const char* identifier;
    } cases[] = {
        {u"png", u"image/png", u"PNGf", 0x504E4766, "png"},
        {u"jpeg", u"image/jpeg", u"JPEG", 0x4A504547, "jpeg"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.identifier));
        FFileType* type = FFileType::findRegistered(c.extension);
        // Fatal, because the type is dereferenced next; the remaining cases are then not run.
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(text(type->getDosType()), c.extension);
        EXPECT_EQ(text(type->getUnixType()), c.extension);
        EXPECT_EQ(text(type->getMimeType()), c.mimeType);
        EXPECT_TRUE(type->getMimeType2().isEmpty());
        EXPECT_EQ(type->getMacType(), c.macType);
        EXPECT_FALSE(type->getName().isEmpty());
        // The same type answers to its MIME type and its type code.
        EXPECT_EQ(FFileType::findRegistered(c.mimeType), type);
        EXPECT_EQ(FFileType::findRegistered(c.code), type);

        // Finding a handler takes two steps, from name to type and from type to handler, so this
        // also shows that the registered type is one its handler accepts.
        UGraphicFileHandler* handler = UGraphicFileHandler::findHandler(*type);
        ASSERT_NE(handler, nullptr);
        EXPECT_TRUE(handler->isA("QuartzGraphicHandler"));
        EXPECT_TRUE(handler->isA("UGraphicFileHandler"));
        EXPECT_STREQ(identifierOf(handler), c.identifier);
        EXPECT_TRUE(handler->canSave());
        EXPECT_EQ(handler->createSettingsView(), nullptr);
        EXPECT_EQ(handler->getErrorText(), nullptr);
    }
}

// Asks in two ways, with a type described by hand and with the registered one, since a platform
// handler could claim BMP through either.
TEST(QuartzGraphicHandlerTest, NoPlatformHandlerServesBmp)
{
    // BMP files are the graphics layer's own handler's.
    for (UGraphicFileHandler* handler :
         {UGraphicFileHandler::findHandler(FFileType(nullptr, u"BMPf", u"bmp", u"bmp", u"image/bmp")),
          handlerFor(u"bmp")})
    {
        ASSERT_NE(handler, nullptr);
        EXPECT_FALSE(handler->isA("QuartzGraphicHandler"));
        EXPECT_TRUE(handler->isA("UBitmapFileHandler"));
    }
}

// The wildcard handler can read but has no format to write. A refused save must also leave the
// stream empty, so a caller is not left with a partial file.
TEST(QuartzGraphicHandlerTest, WildcardHandlerHasNoFormatAndCannotSave)
{
    const FFileType& wildcard = UGraphicFileHandler::getDefaultFileType();
    EXPECT_EQ(text(wildcard.getName()), u"Meta Bitmap Importer");
    EXPECT_EQ(wildcard.getMacType(), 0x2A2A2A2Au);
    EXPECT_EQ(text(wildcard.getMimeType()), u"image/***");

    UGraphicFileHandler* handler = wildcardHandler();
    ASSERT_NE(handler, nullptr);
    EXPECT_TRUE(handler->isA("QuartzGraphicHandler"));
    EXPECT_EQ(identifierOf(handler), nullptr);
    EXPECT_FALSE(handler->canSave());

    UBitmap bitmap;
    fillSharp(bitmap, 2, 2);
    FMemoryStream stream;
    EXPECT_FALSE(handler->save(&bitmap, &stream));
    EXPECT_EQ(stream.getSize(), 0);
}

// What each fixture holds; the formulas are those of data/makefixtures.py.
struct Fixture
{
    const char* file;
    int32 width;
    int32 height;
    std::function<uint32(int32, int32)> pixel;
    // Largest difference allowed in one channel: 0 for exact formats, more where decoding rounds
    // or loses detail.
    int tolerance;
};

std::vector<Fixture> fixtures()
{
    return {
        {"rgba8.png", 5, 4,
         [](int32 x, int32 y)
         { return argb(x * 40 + y * 10 + 15, x * 50 + 10, y * 60 + 20, (x * y * 30 + 5) & 0xFF); },
         0},
        {"rgb8.png", 5, 4,
         [](int32 x, int32 y) { return argb(255, x * 50 + 10, y * 60 + 20, (x * y * 30 + 5) & 0xFF); }, 0},
        {"gray2.png", 6, 3,
         [](int32 x, int32 y)
         {
             // Two-bit grey has four levels, spread over the full range as 0, 85, 170 and 255.
             uint32 level = (x + y) % 4 * 85;
             return argb(255, level, level, level);
         },
         0},
        {"palette.png", 4, 2,
         [](int32 x, int32 y)
         {
             // The third colour is fully transparent blue. With a tolerance of 0 its blue must
             // still be 255 after loading, so a decoder that clears the colour under alpha 0 fails
             // at x = 2, y = 0.
             const uint32 colours[] = {argb(255, 255, 0, 0), argb(128, 0, 255, 0), argb(0, 0, 0, 255)};
             return colours[(x + y) % 3];
         },
         0},
        // 16-bit samples scale to 8 bits with rounding: alpha 0x8000 is 127 or 128.
        {"grayalpha16.png", 3, 3,
         [](int32 x, int32 y)
         {
             // Alpha depends on the row and grey on the column, so the picture covers each pairing
             // of three alphas with the greys 0, 85 and 170.
             const uint32 alpha[] = {255, 128, 0};
             return argb(alpha[y], x * 85, x * 85, x * 85);
         },
         1},
        {"interlaced.png", 9, 9, [](int32 x, int32 y) { return argb(255, x * 28, y * 28, (x + y) * 14); }, 0},
        {"twoblocks.jpg", 16, 8,
         [](int32 x, int32) { return x < 8 ? argb(255, 200, 40, 60) : argb(255, 30, 120, 220); }, 3},
        {"gray.jpg", 8, 8, [](int32, int32) { return argb(255, 77, 77, 77); }, 1},
    };
}

void expectPixels(UBitmap& bitmap, const Fixture& fixture)
{
    // The sizes are checked first and fatally, as the loops below read up to the fixture's size
    // and would leave a smaller picture.
    ASSERT_EQ(bitmap.getWidth(), fixture.width);
    ASSERT_EQ(bitmap.getHeight(), fixture.height);
    std::unique_ptr<Platform::Image> image = bitmap.createImage();
    for (int32 y = 0; y < fixture.height; ++y)
        for (int32 x = 0; x < fixture.width; ++x)
            EXPECT_LE(channelDifference(image->getPixel(x, y), fixture.pixel(x, y)), fixture.tolerance)
                << "pixel " << x << "," << y << " is " << std::hex << image->getPixel(x, y);
}

// Each handler gets a fresh stream and bitmap, so the second load can rely on neither the position
// nor the pixels left by the first.
TEST(QuartzGraphicHandlerTest, ReadsFixturesThroughTheirOwnAndTheWildcardHandler)
{
    for (const Fixture& fixture : fixtures())
    {
        SCOPED_TRACE(fixture.file);
        std::string bytes = readFixture(fixture.file);
        bool isPng = std::string(fixture.file).ends_with(".png");
        for (UGraphicFileHandler* handler : {handlerFor(isPng ? u"png" : u"jpeg"), wildcardHandler()})
        {
            ASSERT_NE(handler, nullptr);
            RecordingStream stream(bytes);
            UBitmap bitmap;
            ASSERT_TRUE(handler->load(&bitmap, &stream));
            expectPixels(bitmap, fixture);
        }
    }
}

TEST(QuartzGraphicHandlerTest, LoadingStartsAtTheStreamPositionAndRewindsThere)
{
    for (const char* file : {"rgba8.png", "twoblocks.jpg"})
    {
        SCOPED_TRACE(file);
        std::string bytes = readFixture(file);
        // The 100 filler bytes stand for data in front of an embedded picture. A loader that went
        // back to 0 would meet them instead of the file's signature.
        RecordingStream stream(std::string(100, 'x') + bytes);
        stream.seek(100, 0);
        // Drops the test's own seek to 100; otherwise the search for the rewind below would find
        // it and prove nothing.
        stream.seeks.clear();
        UBitmap bitmap;
        ASSERT_TRUE(wildcardHandler()->load(&bitmap, &stream));
        for (const Fixture& fixture : fixtures())
            if (std::string(fixture.file) == file) expectPixels(bitmap, fixture);

        // Has to hold before `front` is called on the list.
        ASSERT_FALSE(stream.readStarts.empty());
        EXPECT_EQ(stream.readStarts.front(), 100);
        for (int64 start : stream.readStarts)
            EXPECT_GE(start, 100);
        // Every absolute seek is the rewind to 100, or the way back from the end
        // after measuring what is left; the JPEG's long comment is passed over
        // with a relative seek.
        EXPECT_NE(std::find(stream.seeks.begin(), stream.seeks.end(), RecordingStream::Seek{100, 0}),
                  stream.seeks.end());
        // Modes are 0 for absolute, 1 for relative and 2 for from the end. A jump to the end must
        // be {0, 2} and be followed by an absolute seek back to 100 or later; the extra ++i steps
        // over that return, which may be somewhere other than 100. Thus {0, 2}, {140, 0} passes,
        // while {140, 0} alone fails.
        for (size_t i = 0; i < stream.seeks.size(); ++i)
        {
            const RecordingStream::Seek& seek = stream.seeks[i];
            if (seek.mode == 2)
            {
                EXPECT_EQ(seek, (RecordingStream::Seek{0, 2}));
                ASSERT_LT(i + 1, stream.seeks.size());
                EXPECT_EQ(stream.seeks[i + 1].mode, 0);
                EXPECT_GE(stream.seeks[i + 1].position, 100);
                ++i;
            }
            else if (seek.mode != 1)
            {
                EXPECT_EQ(seek, (RecordingStream::Seek{100, 0}));
            }
        }
        if (std::string(file).ends_with(".jpg"))
        {
            EXPECT_TRUE(std::any_of(stream.seeks.begin(), stream.seeks.end(),
                                    [](const RecordingStream::Seek& s)
                                    { return s.mode == 1 && s.position > 0; }));
        }
        // The adapter gave its reference back.
        EXPECT_EQ(stream.getRefCount(), 1);
    }
}

// A failed load must return false, leave the bitmap as it was and give back its hold on the
// stream. Both an empty and a filled bitmap are tried.
TEST(QuartzGraphicHandlerTest, EmptyTruncatedAndForeignStreamsFailAndLeaveTheBitmap)
{
    std::string png = readFixture("rgba8.png");
    std::string jpeg = readFixture("twoblocks.jpg");
    // The cuts count bytes of the fixtures, so regenerated files must still suit them. The first
    // 20 bytes of a PNG are its 8-byte signature, 8 bytes of chunk length and type, and the width,
    // so the header breaks off before the height. The last 12 bytes are the closing IEND chunk,
    // which means a PNG with all its picture data is still refused without it.
    struct Case
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"png cut in the header", png.substr(0, 20)},
        {"png cut in the data", png.substr(0, png.size() - 30)},
        {"png without its end", png.substr(0, png.size() - 12)},
        {"jpeg cut in the comment", jpeg.substr(0, 3000)},
        {"jpeg cut near its end", jpeg.substr(0, jpeg.size() - 6)},
        {"text", "just some text, no picture"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingStream stream(c.bytes);
        UBitmap bitmap;
        EXPECT_FALSE(wildcardHandler()->load(&bitmap, &stream));
        EXPECT_FALSE(bitmap.hasPixels());

        // A bitmap that had pixels keeps them.
        UBitmap filled;
        fillSharp(filled, 3, 2);
        // This pixel is 0xFF2B3902, opaque and coloured, so a bitmap that was cleared by the
        // failed load would be noticed.
        uint32 before = pixelOf(filled, 1, 1);
        RecordingStream again(c.bytes);
        // A fresh stream is used because the first attempt has moved the other one. The PNG
        // handler also gets the JPEG bytes here.
        EXPECT_FALSE(handlerFor(u"png")->load(&filled, &again));
        EXPECT_EQ(filled.getWidth(), 3);
        EXPECT_EQ(pixelOf(filled, 1, 1), before);
        // The one remaining reference is the test's own.
        EXPECT_EQ(stream.getRefCount(), 1);
    }
}

TEST(QuartzGraphicHandlerTest, SaveThenLoadRoundTrips)
{
    struct Case
    {
        const char16* extension;
        // JPEG gets a wide margin since neighbouring pixels in `fillSharp` differ strongly, which
        // lossy compression blurs.
        int tolerance;
        bool keepsAlpha;
    } cases[] = {{u"png", 0, true}, {u"jpeg", 40, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.keepsAlpha ? "png" : "jpeg"));
        UBitmap original;
        fillSharp(original, 7, 5);
        RecordingStream stream("head");
        // Saving starts at the current position, so the four bytes of "head" must survive.
        stream.seek(4, 0);
        ASSERT_TRUE(handlerFor(c.extension)->save(&original, &stream));
        EXPECT_EQ(stream.content().substr(0, 4), "head");
        EXPECT_EQ(stream.getRefCount(), 1);

        // Saving leaves the position behind what it wrote; loading needs it back at the start of
        // the picture.
        stream.seek(4, 0);
        UBitmap loaded;
        ASSERT_TRUE(wildcardHandler()->load(&loaded, &stream));
        ASSERT_EQ(loaded.getWidth(), 7);
        ASSERT_EQ(loaded.getHeight(), 5);
        for (int32 y = 0; y < 5; ++y)
            for (int32 x = 0; x < 7; ++x)
            {
                // Colours are compared even where alpha is 0, so saving must not blend them away.
                // Pixel 6,0 is transparent with red 243; blended onto black it would come back as
                // 0, far outside the JPEG margin.
                uint32 want = pixelOf(original, x, y);
                uint32 got = pixelOf(loaded, x, y);
                if (c.keepsAlpha)
                    EXPECT_EQ(got, want) << x << "," << y;
                else
                {
                    EXPECT_EQ(got >> 24, 0xFFu);
                    // Alpha is forced to 0xFF on both sides, because JPEG returns opaque pixels
                    // and the lost alpha would otherwise count as a difference of up to 255.
                    EXPECT_LE(channelDifference(got | 0xFF000000u, want | 0xFF000000u), c.tolerance)
                        << x << "," << y;
                }
            }
    }
}

// A round trip through the same library could hide an error made alike in writing and reading, so
// a separate Python script decodes the saved file.
TEST(QuartzGraphicHandlerTest, SavedPngDecodesWithAnIndependentReader)
{
    UBitmap bitmap;
    fillSharp(bitmap, 6, 4);
    RecordingStream stream;
    ASSERT_TRUE(handlerFor(u"png")->save(&bitmap, &stream));

    TemporaryFolder folder;
    ASSERT_FALSE(folder.path.empty());
    std::string file = folder.path + "/saved.png";
    {
        // The inner block closes the file, which flushes it before the script opens it.
        std::ofstream out(file, std::ios::binary);
        out << stream.content();
    }
    std::string script = (QuivraTesting::sourcePath(__FILE__).parent_path() / "pngdump.py").string();
    // The script's error output is merged into its normal output, so that a failure message below
    // shows why it stopped.
    std::string command = "/usr/bin/python3 '" + script + "' '" + file + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char chunk[256];
    // Reads until the pipe ends, before `pclose`, so the script can write everything and exit
    // normally.
    while (size_t n = fread(chunk, 1, sizeof(chunk), pipe))
        output.append(chunk, n);
    // The result is a wait status and not an exit code, hence the two macros.
    int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;

    std::istringstream lines(output);
    int32 width = 0, height = 0;
    // The script prints the width and height first, then one hexadecimal word per pixel, row by
    // row.
    lines >> width >> height;
    ASSERT_EQ(width, 6);
    ASSERT_EQ(height, 4);
    for (int32 y = 0; y < height; ++y)
        for (int32 x = 0; x < width; ++x)
        {
            std::string word;
            lines >> word;
            uint32 rgba = static_cast<uint32>(std::stoul(word, nullptr, 16));
            // The words are RRGGBBAA and are turned to AARRGGBB by moving the last byte to the
            // front: 2B3902FF becomes FF2B3902.
            EXPECT_EQ((rgba >> 8) | (rgba << 24), pixelOf(bitmap, x, y)) << x << "," << y;
        }
}

// Missing arguments and a bitmap without pixels are refused with false, and the refused saves
// write nothing to the stream.
TEST(QuartzGraphicHandlerTest, SavingNeedsPixelsAndAStream)
{
    UBitmap empty;
    RecordingStream stream;
    EXPECT_FALSE(handlerFor(u"png")->save(&empty, &stream));
    EXPECT_FALSE(handlerFor(u"png")->save(nullptr, &stream));
    EXPECT_EQ(stream.getSize(), 0);
    UBitmap bitmap;
    fillSharp(bitmap, 2, 2);
    EXPECT_FALSE(handlerFor(u"png")->save(&bitmap, nullptr));
    EXPECT_FALSE(handlerFor(u"png")->load(&bitmap, nullptr));
    EXPECT_FALSE(handlerFor(u"png")->load(nullptr, &stream));
}

TEST(QuartzGraphicHandlerTest, RegistrationSkipsBmpAndFormatsWithoutNamesAndMarksOnlyWritableOnes)
{
    // Two of these four may be registered. "test.bmp" is refused for its extension, though its
    // MIME type and code are new, and "test.nameless" has neither extension nor MIME type.
    // "test.both" shows that a type code of 0 is no obstacle.
    const std::vector<Platform::ImageFormat> readable = {
        {"test.readonly", "qtro", "image/x-quivra-readonly", 0x5154524F, "Read-only Test Picture"},
        {"test.bmp", "bmp", "image/x-quivra-bmp", 0x51424D50, "Test BMP"},
        {"test.nameless", "", "", 0, "Nameless"},
        {"test.both", "qtrw", "image/x-quivra-both", 0, "Writable Test Picture"},
    };
    // The second identifier is one letter short of "test.readonly" and agrees with it in
    // extension, MIME type and code. A format counts as writable when the whole identifier
    // matches, so the read-only handler must still refuse to save.
    const std::vector<Platform::ImageFormat> writable = {
        {"test.both", "qtrw", "image/x-quivra-both", 0, "Writable Test Picture"},
        {"test.readonl", "qtro", "image/x-quivra-readonly", 0x5154524F, "prefix only: no match"},
    };
    // The registry is the program's: a repeated run finds both formats taken
    // and registers nothing, the rest holds as before.
    const bool firstRun = FFileType::findRegistered(u"qtro") == nullptr;
    // `firstRun` has to be read before this call, which itself registers "qtro".
    EXPECT_EQ(QuartzGraphicHandler::registerFormats(readable, writable, false), firstRun ? 2 : 0);

    UGraphicFileHandler* readOnly = handlerFor(u"qtro");
    ASSERT_NE(readOnly, nullptr);
    EXPECT_STREQ(identifierOf(readOnly), "test.readonly");
    EXPECT_FALSE(readOnly->canSave());
    // Its format cannot be written, so saving fails without writing.
    UBitmap bitmap;
    fillSharp(bitmap, 2, 2);
    RecordingStream stream;
    EXPECT_FALSE(readOnly->save(&bitmap, &stream));
    EXPECT_EQ(stream.getSize(), 0);

    // Looked up by MIME type here and by extension below, so both names are shown to be
    // registered.
    UGraphicFileHandler* both = handlerFor(u"image/x-quivra-both");
    ASSERT_NE(both, nullptr);
    EXPECT_TRUE(both->canSave());
    FFileType* bothType = FFileType::findRegistered(u"qtrw");
    ASSERT_NE(bothType, nullptr);
    EXPECT_EQ(text(bothType->getName()), u"Writable Test Picture");
    EXPECT_EQ(bothType->getMacType(), 0u);

    // The only "bmp" type and handler are the BMP handler's, not the platform's.
    ASSERT_NE(FFileType::findRegistered(u"bmp"), nullptr);
    EXPECT_EQ(text(FFileType::findRegistered(u"bmp")->getMimeType()), u"image/bitmap");
    // The MIME type is what proves the skip, since "bmp" finds a type either way.
    EXPECT_EQ(FFileType::findRegistered(u"image/x-quivra-bmp"), nullptr);
    EXPECT_TRUE(
        UGraphicFileHandler::findHandler(FFileType(nullptr, nullptr, u"bmp"))->isA("UBitmapFileHandler"));

    // A second run finds every type taken and registers nothing more.
    EXPECT_EQ(QuartzGraphicHandler::registerFormats(readable, writable, true), 0);
}

// An object made by class name has no format and so behaves like the wildcard handler; a clone
// must carry over both the identifier and the ability to save.
TEST(QuartzGraphicHandlerTest, ClassRecordMakesTheWildcardKindAndCopiesKeepTheFormat)
{
    CmObject* made = FClassRegistry::instance()->createInstance("QuartzGraphicHandler");
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->isA("QuartzGraphicHandler"));
    // The class record gives CmObject as the direct parent, although `isA` also answers to
    // "UGraphicFileHandler".
    EXPECT_STREQ(made->classInfo()->getParent()->getName(), "CmObject");
    auto* handler = static_cast<QuartzGraphicHandler*>(made);
    EXPECT_EQ(handler->getTypeIdentifier(), nullptr);
    EXPECT_FALSE(handler->canSave());
    // The created object belongs to the test, and so does the clone below; each is released once.
    made->release();

    CmObject* copy = handlerFor(u"png")->clone();
    ASSERT_TRUE(copy->isA("QuartzGraphicHandler"));
    EXPECT_STREQ(static_cast<QuartzGraphicHandler*>(copy)->getTypeIdentifier(), "png");
    EXPECT_TRUE(static_cast<QuartzGraphicHandler*>(copy)->canSave());
    copy->release();
}

} // namespace
