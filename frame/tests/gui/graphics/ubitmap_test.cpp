/*
 * Draws tiny bitmaps, and pictures loaded from a bundle, onto a Canvas and compares single canvas
 * pixels as 32-bit alpha, red, green, blue values. The expected values are premultiplied, since
 * they are read back after drawing. Most tests take a bitmap from plainBitmap, which hands over
 * one reference, and release it at the end. The resource tests point the process-wide main bundle
 * at a temporary folder, so each has to put the earlier one back when it ends.
 */
#include "gui/graphics/ubitmap.h"

#include "frame/tests/gui/graphics/bitmaptesting.h"
#include "platform/modules/resourcemap.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace BitmapTesting;

namespace
{

// Opaque colours, which premultiplying leaves unchanged, so a plain drawing gives back these same
// values.
constexpr uint32 kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

TEST(BitmapDrawing, AlphaZeroDrawsNothingAndAnswersTrue)
{
    UBitmap* red = plainBitmap(1, 1, {kRed});
    Canvas canvas(2, 2);
    // The 0 is the alpha and the 4 the mode. True only says that the drawing did not fail; the
    // clear pixel below shows that nothing was drawn.
    EXPECT_TRUE(red->drawImage(*canvas, URect(0, 0, 1, 1), URect(0, 0, 2, 2), 0, 4));
    EXPECT_EQ(canvas.at(0, 0), 0u);
    red->release();
}

TEST(BitmapDrawing, WholeBitmapsScaleFromTheTopLeftAndPartsStretch)
{
    // The whole bitmap is scaled by 2, so canvas pixel (1, 1) falls in source pixel (0, 0), red,
    // and (2, 0) in (1, 0), green. With the destination starting at 1, (1, 1) is the first pixel
    // drawn and (0, 0) stays clear. The source part (1, 0, 2, 1) is the green pixel alone,
    // stretched over the whole destination.
    UBitmap* quad = plainBitmap(2, 2, {kRed, kGreen, kBlue, kWhite});
    struct Case
    {
        URect src, dst;
        int32 x, y;
        uint32 expected;
    } cases[] = {
        {URect(0, 0, 2, 2), URect(0, 0, 4, 4), 1, 1, kRed},
        {URect(0, 0, 2, 2), URect(0, 0, 4, 4), 2, 0, kGreen},
        {URect(0, 0, 2, 2), URect(0, 0, 4, 4), 0, 3, kBlue},
        {URect(0, 0, 2, 2), URect(0, 0, 4, 4), 3, 3, kWhite},
        {URect(0, 0, 2, 2), URect(1, 1, 5, 5), 1, 1, kRed},
        {URect(0, 0, 2, 2), URect(1, 1, 5, 5), 0, 0, 0},
        {URect(1, 0, 2, 1), URect(0, 0, 4, 4), 0, 0, kGreen},
        {URect(1, 0, 2, 1), URect(0, 0, 4, 4), 3, 3, kGreen},
    };
    for (const Case& c : cases)
    {
        // A new canvas for each case, or pixels of the case before would show where nothing is
        // drawn.
        Canvas canvas(6, 6);
        canvas->drawBitmapRect(quad, c.src, c.dst, 4);
        EXPECT_EQ(canvas.at(c.x, c.y), c.expected) << c.dst.left << " " << c.x << "," << c.y;
    }
    quad->release();
}

TEST(BitmapDrawing, KeyColoursMatchExactRgbWhateverTheAlpha)
{
    struct Case
    {
        const char* what;
        uint32 pixel;
        bool withKey; // key (10, 20, 30)
        int16 mode;
        uint32 expected;
    } cases[] = {
        {"key pixel, translucent", 0x800A141E, true, 4, 0},
        {"one step off the key", 0xFF0A141F, true, 4, 0xFF0A141F},
        {"mode 3 keys out white", kWhite, false, 3, 0},
        {"mode 3 keeps near white", 0xFFFFFFFE, false, 3, 0xFFFFFFFE},
        {"mode 3 with a key uses it", kWhite, true, 3, kWhite},
        {"white is plain otherwise", kWhite, false, 4, kWhite},
    };
    for (const Case& c : cases)
    {
        UBitmap* bitmap = plainBitmap(1, 1, {c.pixel});
        // UColor takes 16-bit channels with the 8-bit value in the high byte: 10 << 8 has to match
        // the red byte 0x0A. The pixel 0xFF0A141F has blue 31 instead of 30 and is therefore
        // drawn.
        if (c.withKey) bitmap->setKeyColor(UColor(uint16(10 << 8), uint16(20 << 8), uint16(30 << 8)));
        Canvas canvas(1, 1);
        canvas->drawBitmapRect(bitmap, URect(0, 0, 1, 1), URect(0, 0, 1, 1), c.mode);
        EXPECT_EQ(canvas.at(0, 0), c.expected) << c.what;
        EXPECT_EQ(bitmap->hasKeyColor(), c.withKey) << c.what; // mode 3's white is for one drawing
        bitmap->release();
    }
}

TEST(BitmapDrawing, DisabledDrawingGreysAndFades)
{
    const UColor red(uint16(0xFF00), uint16(0), uint16(0));
    struct Case
    {
        const char* what;
        uint32 pixel;
        // A red key takes out red pixels and also changes how others are drawn: white gives 0x45
        // per channel without it and 0x17 with it.
        bool keyRed;
        int16 mode;
        // Alpha 0x55 is 85, a third of 255, so a stored channel stands for a straight value three
        // times as large: 0x45 (69) is grey 207, and 0x17 (23) is grey 69.
        uint32 expected; // premultiplied as drawn onto a cleared canvas
    } cases[] = {
        {"white without key", kWhite, false, 5, 0x55454545},
        {"white, another key", kWhite, true, 5, 0x55171717},
        {"the key pixel vanishes", kRed, true, 5, 0},
        {"mode 8: the tint white is the key", kWhite, false, 8, 0},
        {"mode 8: other colours grey by 33", 0xFF636363, false, 8, 0x55090909},
    };
    for (const Case& c : cases)
    {
        UBitmap* bitmap = plainBitmap(1, 1, {c.pixel});
        if (c.keyRed) bitmap->setKeyColor(red);
        Canvas canvas(1, 1);
        canvas->drawBitmapRect(bitmap, URect(0, 0, 1, 1), URect(0, 0, 1, 1), c.mode);
        EXPECT_EQ(canvas.at(0, 0), c.expected) << c.what;
        bitmap->release();
    }
}

TEST(BitmapDrawing, ABitmapWithoutPixelsDrawsAnOutline)
{
    UBitmap empty;
    Canvas canvas(6, 6);
    // The destination covers pixels 1 to 4, as right and bottom lie outside it. So (4, 4) is the
    // last corner of the outline and (2, 2) the first pixel inside it.
    canvas->drawBitmapRect(&empty, URect(0, 0, 0, 0), URect(1, 1, 5, 5), 4);
    EXPECT_EQ(canvas.at(1, 1), 0xFF000000u);
    EXPECT_EQ(canvas.at(4, 4), 0xFF000000u);
    EXPECT_EQ(canvas.at(2, 2), 0u);
    EXPECT_EQ(canvas.at(0, 0), 0u);
    URect r;
    EXPECT_TRUE(empty.getRect(r).isEmpty());
    EXPECT_EQ(empty.getWidth(), 0);
}

TEST(BitmapChanges, ACopyKeepsItsPictureAndChangesOnlyItself)
{
    UBitmap* original = plainBitmap(2, 1, {kRed, kGreen});
    auto* copy = static_cast<UBitmap*>(original->clone());
    // If both shared one picture, this fill would turn the copy blue as well. The second half
    // tries the same in the other direction.
    original->fill(UColor(uint16(0), uint16(0), uint16(0xFF00)));
    Canvas fromCopy(2, 1);
    fromCopy->drawBitmap(copy, Veltraxon::Point(0, 0), 4);
    EXPECT_EQ(fromCopy.at(0, 0), kRed);
    EXPECT_EQ(fromCopy.at(1, 0), kGreen);

    copy->fill(UColor(uint16(0xFF00), uint16(0xFF00), uint16(0xFF00)));
    Canvas fromOriginal(2, 1);
    fromOriginal->drawBitmap(original, Veltraxon::Point(0, 0), 4);
    // Still the blue of the first fill: the copy's white has not reached the original.
    EXPECT_EQ(fromOriginal.at(1, 0), kBlue);
    copy->release();
    original->release();
}

TEST(BitmapChanges, EveryChangeTellsTheDependentsOnce)
{
    UBitmap* bitmap = plainBitmap(1, 1, {kRed});
    auto* notices = new NoticeCounter(bitmap);
    bitmap->setKeyColor(UColor(UColor::kWhite));
    EXPECT_EQ(notices->count, 1);
    bitmap->removeKeyColor();
    bitmap->markDirty();
    // One notice from each of the two calls above, on top of the first: 1 + 2 = 3.
    EXPECT_EQ(notices->count, 3);
    EXPECT_TRUE(bitmap->isDirty());
    Canvas canvas(1, 1);
    canvas->drawBitmap(bitmap, Veltraxon::Point(0, 0), 4);
    EXPECT_FALSE(bitmap->isDirty()); // the image is made once and kept
    notices->release();
    bitmap->release();
}

TEST(SkinBitmap, ANameTheSkinLacksIsEmptyAndLooksAgainAtTheNextChange)
{
    auto* bitmap = new USkinBitmap("bmNotInAnySkin");
    EXPECT_FALSE(bitmap->isValid());
    EXPECT_EQ(bitmap->getWidth(), 0);
    EXPECT_EQ(bitmap->getLoaded(), nullptr);
    Canvas canvas(2, 2);
    EXPECT_FALSE(bitmap->draw(*canvas, URect(0, 0, 2, 2), URect(0, 0, 2, 2), 4));
    EXPECT_TRUE(UGuiDescription::isSkinDependent(bitmap));
    bitmap->release();
    EXPECT_EQ(UBitmap::getBitmap("bmAudioTrack"), UBitmap::getBitmap("bmAudioTrack"));
    EXPECT_EQ(UBitmap::getBitmap(""), nullptr);
}

// Numbered pictures come from the bundle's resources, bmp before png before
// jpg before pict; the files are written by ImageMagick.
class ResourceBitmap : public testing::Test
{
protected:
    void SetUp() override
    {
        // The folder exists before the main bundle is set to it, and previous is read before the
        // change, because afterwards mainBundle() would answer with the test's own folder.
        std::filesystem::create_directories(folder.at("Test.bundle/Contents/Resources"));
        previous = Platform::mainBundle();
        Platform::setMainBundle(folder.at("Test.bundle"));
    }
    void TearDown() override { Platform::setMainBundle(previous); }
    void write(const char* leaf, const char* colour)
    {
        // Makes a 3 x 2 picture of one colour. The # in a colour such as #00ff00 stands inside a
        // word, so the shell does not take it for the start of a comment.
        std::string command = std::string("convert -size 3x2 xc:") + colour + " " +
                              folder.at(std::string("Test.bundle/Contents/Resources/") + leaf) +
                              " 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << "ImageMagick's convert is needed: " << command;
    }
    uint32 drawn(UBitmap* bitmap)
    {
        Canvas canvas(3, 2);
        canvas->drawBitmap(bitmap, Veltraxon::Point(0, 0), 4);
        // One sample is enough, because write() makes pictures of a single colour.
        return canvas.at(1, 1);
    }

    QuivraTesting::TempFolder folder;
    std::string previous;
};

TEST_F(ResourceBitmap, TheFirstExtensionFoundIsTaken)
{
    write("bmp00012.jpg", "#0000ff");
    write("bmp00012.png", "#00ff00");
    write("bmp00013.jpg", "#ff0000");
    // The number is padded to five digits in the file name. For 12 there are a blue jpg and a
    // green png, so green shows that png is taken first; 13 has only its jpg.
    UBitmapResource twelve(12, 0), thirteen(13, 0);
    EXPECT_EQ(drawn(&twelve), kGreen);
    EXPECT_EQ(twelve.getWidth(), 3);
    uint32 jpeg = drawn(&thirteen);
    EXPECT_GE((jpeg >> 16) & 0xFF, 0xF0u) << std::hex << jpeg; // lossy, but red
    EXPECT_LE(jpeg & 0xFFFF, 0x1010u) << std::hex << jpeg;
}

TEST_F(ResourceBitmap, AFailedLoadIsNotTriedAgain)
{
    UBitmapResource bitmap(14, 0);
    EXPECT_EQ(bitmap.getBits(), nullptr);
    EXPECT_TRUE(bitmap.wasLoadTried());
    // The file is there now, but the first getBits() has marked the load as tried, so the answer
    // stays null.
    write("bmp00014.png", "#00ff00");
    EXPECT_EQ(bitmap.getBits(), nullptr);
    EXPECT_EQ(bitmap.getWidth(), 0);
}

TEST_F(ResourceBitmap, AClassicPictureResourceStopsTheLookup)
{
    write("bmp00015.png", "#00ff00");
    std::filesystem::create_directories(folder.at("Test.bundle/Contents/Resources/PICT"));
    // This text is not a picture, so the null below shows that the lookup ended here. Had it gone
    // on to the png, getBits() would have found pixels.
    std::ofstream(folder.at("Test.bundle/Contents/Resources/PICT/15.pict")) << "old picture";
    Platform::setMainBundle(folder.at("Test.bundle")); // maps are read when opened
    UBitmapResource bitmap(15, 0);
    EXPECT_EQ(bitmap.getBits(), nullptr);
}

TEST(BitmapCollection, HoldsAReferenceToEachAndSelectsInsideTheList)
{
    UBitmapCollection none(12, 0, 0);
    EXPECT_EQ(none.count(), 0);
    EXPECT_EQ(none.getCurrent(), nullptr);

    UBitmap* first = plainBitmap(1, 1, {kRed});
    UBitmap* second = plainBitmap(1, 1, {kGreen});
    {
        // The inner block ends the collection's life, so the counts after it show whether its
        // references were given back.
        UBitmapCollection collection(first);
        collection.add(second);
        // One reference from plainBitmap and one from the collection.
        EXPECT_EQ(first->getRefCount(), 2);
        EXPECT_EQ(collection.getCurrent(), first);
        struct Case
        {
            // The list has indexes 0 and 1. For -1 and 2 select() still answers true but leaves no
            // current bitmap. The cases run in order on one collection, so 0 after -1 also shows
            // that a valid index brings a current bitmap back.
            int32 index;
            UBitmap* current;
        } cases[] = {{1, second}, {-1, nullptr}, {0, first}, {2, nullptr}};
        for (const Case& c : cases)
        {
            EXPECT_TRUE(collection.select(c.index));
            EXPECT_EQ(collection.getCurrent(), c.current) << c.index;
        }
        EXPECT_EQ(collection.at(2), nullptr);
        UBitmapCollection numbered(20, 3, 0);
        EXPECT_EQ(numbered.count(), 3);
        EXPECT_TRUE(numbered.at(2)->isA("UBitmapResource"));
    }
    EXPECT_EQ(first->getRefCount(), 1);
    EXPECT_EQ(second->getRefCount(), 1);
    first->release();
    second->release();
}

} // namespace
