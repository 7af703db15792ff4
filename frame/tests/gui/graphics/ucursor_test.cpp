/*
 * Checks cursors from three sources: the shared cache, cursor files, and records in the program's
 * bundle. The cache holds a reference of its own and gives each caller another, so what getCursor
 * returns is paired with releaseRef. A cursor file is reduced to a small black and white record of
 * picture bits, mask bits and a hot spot; when it has no usable image, the arrow's picture is
 * borrowed. The bundle test switches the main bundle for the whole process and must set it back.
 */
#include "gui/graphics/ucursor.h"

#include "base/streams/fmemorystream.h"
#include "platform/display/cursor.h"
#include "platform/modules/resourcemap.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

TEST(CursorCache, HandsOutOneSharedCursorWithAReferenceForEachCaller)
{
    UCursor* first = UCursor::getCursor(5);
    int32 held = first->getRefCount();
    UCursor* second = UCursor::getCursor(5);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->getRefCount(), held + 1);
    EXPECT_GE(held, 2); // the cache's and ours
    second->releaseRef();
    first->releaseRef();

    UCursor* beam = UCursor::getCursorByName("beam");
    UCursor* two = UCursor::getCursor(2);
    // The name and the number lead to the same cached object, so each of the two calls has its own
    // reference to give back.
    EXPECT_EQ(beam, two);
    EXPECT_EQ(UCursor::getCursorByName("Beam"), nullptr);
    EXPECT_EQ(UCursor::getCursorByName(nullptr), nullptr);
    beam->releaseRef();
    two->releaseRef();
}

TEST(CursorCache, ASkinReplacesAStandardCursor)
{
    // This reference keeps the standard cursor alive while the cache holds the replacement, so
    // that it can be put back below.
    UCursor* original = UCursor::getCursor(0);
    auto* replacement = new UCursor;
    UCursor::setCursor(0, replacement);
    UCursor* now = UCursor::getCursor(0);
    EXPECT_EQ(now, replacement);
    // The three references are the test's from creation, the cache's from setCursor and the one
    // getCursor just gave.
    EXPECT_EQ(replacement->getRefCount(), 3);
    now->releaseRef();
    UCursor::setCursor(0, original);
    // Putting the original back makes the cache drop its reference, and only the one from creation
    // is left.
    EXPECT_EQ(replacement->getRefCount(), 1);
    replacement->releaseRef();
    original->releaseRef();
}

TEST(CursorCache, ThemeKindsMapToThePlatformsThemeCursors)
{
    // The position is the kind and the value is the theme cursor expected for it. Several kinds
    // share a shape: 1, 7 and 8 all give 5.
    const int32 expected[] = {0, 5, 18, 0, 4, 17, 21, 5, 5, 0, 7, 1};
    for (int32 kind = 0; kind < 12; ++kind)
    {
        UCursor* cursor = UCursor::createThemeCursor(kind);
        EXPECT_EQ(cursor->getThemeCursor(), expected[kind]) << kind;
        EXPECT_EQ(cursor->getImage(), nullptr);
        // Theme cursors are made anew for each call and are not held by the cache, so the caller
        // has the only reference.
        EXPECT_EQ(cursor->getRefCount(), 1);
        cursor->releaseRef();
    }
    UCursor plain;
    EXPECT_EQ(plain.getThemeCursor(), UCursor::kNoThemeCursor);
}

// Cursor files written by icotool from pictures ImageMagick makes.
class CursorFile : public testing::Test
{
protected:
    // Runs the picture command and then icotool in the temporary folder and returns the bytes of
    // the cursor file. The steps are joined with &&, so a failure in one stops the rest and shows
    // in the exit status.
    std::vector<uint8> make(const std::string& pictures, const std::string& options)
    {
        std::string command = "cd " + folder.path + " && " + pictures + " && icotool -c --cursor " + options +
                              " -o made.cur *.png 2>&1 >/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << "ImageMagick and icotool are needed: " << command;
        std::ifstream in(folder.at("made.cur"), std::ios::binary);
        return std::vector<uint8>(std::istreambuf_iterator<char>(in), {});
    }
    // Builds a cursor from bytes in memory. The stream is let go as soon as the cursor is made,
    // and the caller must end the cursor with releaseRef.
    UCursor* read(std::vector<uint8> bytes)
    {
        auto* stream = new FMemoryStream(bytes.data(), int32(bytes.size()));
        auto* cursor = new UCursor(stream);
        stream->release();
        return cursor;
    }
    QuivraTesting::TempFolder folder;
};

TEST_F(CursorFile, TheHotSpotAndTheTopLeftPixelsBecomeTheRecord)
{
    // Black top-left quarter on white, opaque, hot spot (5, 7).
    UCursor* cursor = read(make("convert -size 32x32 xc:white -fill black -draw 'rectangle 0,0 7,3' a.png",
                                "--hotspot-x=5 --hotspot-y=7"));
    ASSERT_NE(cursor->getImage(), nullptr);
    const Platform::CursorRecord& image = *cursor->getImage();
    // The vertical part comes from y and the horizontal part from x. The two differ so that a swap
    // would be noticed.
    EXPECT_EQ(image.hotV, 7);
    EXPECT_EQ(image.hotH, 5);
    EXPECT_TRUE(cursor->ownsImage());
    // The rectangle covers columns 0 to 7 and rows 0 to 3. The points (8, 0) and (0, 4) are the
    // first ones past its right and lower edges, and they must be shown but white.
    EXPECT_TRUE(image.isShown(0, 0) && image.isBlack(0, 0));
    EXPECT_TRUE(image.isShown(8, 0) && !image.isBlack(8, 0));
    EXPECT_TRUE(image.isShown(0, 4) && !image.isBlack(0, 4));
    cursor->releaseRef();
}

TEST_F(CursorFile, ATransparentImageGivesZeroWords)
{
    UCursor* cursor = read(make("convert -size 32x32 xc:none a.png", "--hotspot-x=0 --hotspot-y=0"));
    ASSERT_NE(cursor->getImage(), nullptr);
    // A transparent pixel sets neither its mask bit nor its picture bit, so both halves of the
    // record stay zero.
    EXPECT_EQ(cursor->getImage()->data, (std::array<uint16_t, 16>{}));
    EXPECT_EQ(cursor->getImage()->mask, (std::array<uint16_t, 16>{}));
    cursor->releaseRef();
}

TEST_F(CursorFile, WithoutA32By32ImageTheArrowIsShown)
{
    UCursor* arrow = UCursor::getCursor(UCursor::kArrow);
    // Compares by content, because the cursor is an object of its own that only borrows the
    // arrow's picture. The arrow may have no picture here, and then the cursor must have none
    // either. It also releases the cursor it is given.
    auto sameAsArrow = [&](UCursor* cursor)
    {
        bool same = arrow->getImage() ? cursor->getImage() && *cursor->getImage() == *arrow->getImage()
                                      : cursor->getImage() == nullptr;
        EXPECT_FALSE(cursor->ownsImage());
        cursor->releaseRef();
        return same;
    };
    EXPECT_TRUE(sameAsArrow(read(make("convert -size 16x16 xc:black a.png", "--hotspot-x=1 --hotspot-y=1"))));

    // Hand-made directories: no entries; more entries stated than there
    // are; an image offset past the end.
    std::vector<uint8> none = {0, 0, 2, 0, 0, 0};
    // The count says 200 entries, but only 8 bytes follow, half of one 16-byte entry.
    std::vector<uint8> overstated = {0, 0, 2, 0, 200, 0, 16, 16, 0, 0, 1, 0, 1, 0};
    // One 32 by 32 entry with a length of 256 and an offset of 0x7FFFFFF0. Their sum does not fit
    // a signed 32-bit number, so a bounds check that simply adds them would overflow.
    std::vector<uint8> farOffset = {0, 0, 2, 0, 1, 0, 32, 32,   0,    0,    1,
                                    0, 1, 0, 0, 1, 0, 0,  0xF0, 0xFF, 0xFF, 0x7F};
    for (const auto& bytes : {none, overstated, farOffset})
        EXPECT_TRUE(sameAsArrow(read(bytes)));
    arrow->releaseRef();

    // The type field is 1, where cursors have 2. Such a stream gives no picture at all, not even a
    // borrowed one.
    UCursor* notACursor = read({0, 0, 1, 0, 1, 0}); // an icon file
    EXPECT_EQ(notACursor->getImage(), nullptr);
    notACursor->releaseRef();
}

TEST(CursorRecords, AStoredRecordReadsHighBytesFirst)
{
    // A record is 68 bytes: 16 picture words in bytes 0 to 31, 16 mask words in bytes 32 to 63,
    // then the two hot spot words. Byte 0 is therefore the high half of the first picture word.
    std::vector<uint8_t> bytes(68, 0);
    bytes[0] = 0x80;  // data word 0: the leftmost pixel
    bytes[33] = 0x01; // mask word 0: the rightmost pixel
    bytes[65] = 3;    // hot spot v
    bytes[67] = 9;    // hot spot h
    Platform::CursorRecord record;
    ASSERT_TRUE(Platform::parseCursorRecord(bytes.data(), bytes.size(), record));
    EXPECT_EQ(record.data[0], 0x8000);
    EXPECT_EQ(record.mask[0], 0x0001);
    EXPECT_EQ(record.hotV, 3);
    EXPECT_EQ(record.hotH, 9);
    // One byte short is refused, so a cut-off record is not read in part.
    EXPECT_FALSE(Platform::parseCursorRecord(bytes.data(), 67, record));
}

TEST(CursorResources, StandardCursorsAreTheBundlesRecords1000On)
{
    QuivraTesting::TempFolder folder;
    // Cursor numbers map to files by adding 1000, so cursor 5 looks for 1005 in this folder.
    std::filesystem::create_directories(folder.at("Test.bundle/Contents/Resources/CURS"));
    std::vector<char> record(68, 0);
    record[0] = char(0x80);
    record[65] = 2;
    std::ofstream(folder.at("Test.bundle/Contents/Resources/CURS/1005.curs"), std::ios::binary)
        .write(record.data(), std::streamsize(record.size()));
    // The main bundle belongs to the whole process and is restored at the end for the tests that
    // follow.
    std::string previous = Platform::mainBundle();
    Platform::setMainBundle(folder.at("Test.bundle"));
    {
        // These cursors do not own their pictures, so the block ends them before the bundle is
        // switched.
        UCursor five(5), six(6);
        ASSERT_NE(five.getImage(), nullptr);
        EXPECT_EQ(five.getImage()->data[0], 0x8000);
        EXPECT_EQ(five.getImage()->hotV, 2);
        EXPECT_FALSE(five.ownsImage());
        EXPECT_EQ(six.getImage(), nullptr);
        EXPECT_EQ(five.getResource().getId(), 1005);
        EXPECT_EQ(five.getThemeCursor(), UCursor::kNoThemeCursor) << "the bundle's picture wins";
        // Without pictures the move and resize cursors show theme shapes, others the arrow.
        UCursor eight(8);
        EXPECT_EQ(eight.getImage(), nullptr);
        EXPECT_EQ(eight.getThemeCursor(), UCursor::kThemeResizeLeftRight);
        EXPECT_EQ(six.getThemeCursor(), UCursor::kNoThemeCursor);
    }
    // Nothing was created under this name, so no picture can be found, and cursor 5 now takes the
    // theme shape that its picture kept away before.
    Platform::setMainBundle(folder.at("Empty.bundle"));
    {
        UCursor five(5);
        EXPECT_EQ(five.getImage(), nullptr);
        EXPECT_EQ(five.getThemeCursor(), UCursor::kThemeClosedHand);
    }
    Platform::setMainBundle(previous);
}

} // namespace
