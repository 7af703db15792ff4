/*
 * Draws film strips and bitmap sections onto a recording device and compares the calls that arrive
 * with the rectangles expected in the source bitmap. Coordinates given to a strip or section are
 * shifted to the current frame or section and passed on to the source. The source is reference
 * counted and shared, so the tests also follow its count through cloning and release.
 */
#include "gui/graphics/ufilmstrip.h"

#include "recordingdevice.h"

#include <gtest/gtest.h>

namespace FilmStripTesting
{

using BitmapTesting::DrawCall;
using BitmapTesting::RecordingBitmap;
using BitmapTesting::RecordingDevice;
using R = Veltraxon::Rect;

// Keeps one reference to the bitmap and one to the strip for the length of a test. The strip takes
// a further reference to the bitmap.
struct Strip
{
    Strip(int32 w, int32 h, int32 frames, int32 horizontal)
        : source(new RecordingBitmap(w, h)), strip(new UFilmStrip(source, frames, horizontal, 100, 0))
    {
    }
    ~Strip()
    {
        // Each new above gave the test a reference, so both are given back; the bitmap goes last,
        // after the strip has dropped its own hold on it.
        strip->release();
        source->release();
    }
    RecordingBitmap* source;
    UFilmStrip* strip;
};

TEST(UFilmStripTest, FramesDivideTheSourceByIntegers)
{
    struct Case
    {
        int32 w, h, frames, horizontal;
        int32 frameWidth, frameHeight;
        int32 index;
        R frame;
    };
    // Integer division sets the frame size: 50 / 4 = 12 rows, so frame 3 covers rows 36 to 47, and
    // rows 48 and 49 belong to none. The index is not clamped here: 5 x 33 = 165 lies past a
    // source 100 wide.
    const Case cases[] = {
        {100, 20, 0, 1, 100, 20, 0, R(0, 0, 100, 20)}, // a count of 0 is one frame, the whole source
        {100, 20, 3, 1, 33, 20, 0, R(0, 0, 33, 20)},
        {100, 20, 3, 1, 33, 20, 1, R(33, 0, 66, 20)},
        {100, 20, 3, 1, 33, 20, 2, R(66, 0, 99, 20)}, // column 99 is never shown
        {20, 50, 4, 0, 20, 12, 3, R(0, 36, 20, 48)},
        {100, 20, 3, 1, 33, 20, 5, R(165, 0, 198, 20)}, // outside the strip: outside the source
    };
    for (const Case& c : cases)
    {
        Strip s(c.w, c.h, c.frames, c.horizontal);
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " / " << c.frames << " #" << c.index);
        EXPECT_EQ(s.strip->getWidth(), c.frameWidth);
        EXPECT_EQ(s.strip->getHeight(), c.frameHeight);
        URect frame;
        EXPECT_EQ(s.strip->getFrameRect(frame, c.index), c.frame);
    }
}

TEST(UFilmStripTest, DrawValuePicksTheNearestFrame)
{
    struct Case
    {
        float value;
        int32 frame;
    };
    // 5 frames on the scale 0 ... 4, halves rounded up: 0.62 x 4 + 0.5 = 2.98.
    const Case cases[] = {{0.0f, 0}, {0.5f, 2}, {0.62f, 2}, {0.63f, 3}, {1.0f, 4}, {1.2f, 4}, {-1.0f, 0}};
    // Values outside 0 to 1 end at the first or last frame: 1.2 x 4 + 0.5 = 5.3 is held to 4. 0.63
    // x 4 + 0.5 = 3.02 already gives frame 3.
    Strip s(50, 10, 5, 1);
    for (const Case& c : cases)
    {
        RecordingDevice device;
        ASSERT_TRUE(s.strip->drawValue(device, UPoint(7, 3), c.value, 4));
        ASSERT_EQ(device.calls.size(), 1u);
        EXPECT_EQ(device.calls[0],
                  (DrawCall{s.source, R(c.frame * 10, 0, c.frame * 10 + 10, 10), R(7, 3, 17, 13), 4, -1}))
            << "value " << c.value;
    }
}

TEST(UFilmStripTest, PortionsAreTheFirstFramesTogether)
{
    Strip s(80, 6, 10, 1); // 10 frames of 8 pixels
    URect portion;
    EXPECT_EQ(s.strip->getPortionRect(portion, 0.5f), R(0, 0, 40, 6));
    EXPECT_EQ(s.strip->getPortionRect(portion, 0.0f), R(0, 0, 0, 6));
    Strip v(6, 80, 10, 0);
    // A portion ends on a frame boundary: a quarter of 80 rows would be 20, but two whole frames
    // of 8 give 16.
    EXPECT_EQ(v.strip->getPortionRect(portion, 0.25f), R(0, 0, 6, 16));

    RecordingDevice device;
    s.strip->drawPortion(device, UPoint(1, 2), 0.5f);
    ASSERT_EQ(device.calls.size(), 1u);
    EXPECT_EQ(device.calls[0], (DrawCall{s.source, R(0, 0, 40, 6), R(1, 2, 41, 8), 4, -1}));
}

TEST(UFilmStripTest, AsABitmapItShowsTheCurrentFrameThroughTheSource)
{
    Strip s(40, 10, 4, 1);
    s.strip->setFrame(2);
    URect rect;
    EXPECT_EQ(s.strip->getRect(rect), R(0, 0, 10, 10)) << "getRect stays at the origin";
    EXPECT_EQ(s.strip->getCurrentFrame(), 2);

    RecordingDevice device;
    ASSERT_TRUE(s.strip->draw(device, URect(0, 0, 10, 10), URect(5, 5, 15, 15), 3));
    ASSERT_EQ(device.calls.size(), 1u);
    EXPECT_EQ(device.calls[0], (DrawCall{s.source, R(20, 0, 30, 10), R(5, 5, 15, 15), 3, -1}));

    // Copies into the strip land in the current frame of the source.
    s.strip->drawBitmapInto(nullptr, URect(0, 0, 2, 2), URect(1, 1, 3, 3), 4);
    // The offset of frame 2 is 2 x 10 = 20 columns, so x 1 to 3 arrives as 21 to 23 while y stays.
    ASSERT_EQ(s.source->copies.size(), 1u);
    EXPECT_EQ(s.source->copies[0].dst, R(21, 1, 23, 3));
    EXPECT_FALSE(s.strip->pixelsChanged(UPoint(0, 0)));

    // A clone shares the source and keeps the frame.
    auto* copy = static_cast<UFilmStrip*>(s.strip->clone());
    EXPECT_EQ(copy->getSource(), s.source);
    EXPECT_EQ(copy->getCurrentFrame(), 2);
    // One reference each for the test, the strip and the clone.
    EXPECT_EQ(s.source->getRefCount(), 3);
    copy->release();
    EXPECT_EQ(s.source->getRefCount(), 2);
}

TEST(UBitmapSectionTest, ShowsItsRectangleOfTheSource)
{
    auto* source = new RecordingBitmap(64, 64);
    auto* section = new UBitmapSection(source, URect(10, 10, 30, 20));
    EXPECT_EQ(section->getWidth(), 20);
    EXPECT_EQ(section->getHeight(), 10);
    URect rect;
    EXPECT_EQ(section->getRect(rect), R(0, 0, 20, 10));

    RecordingDevice device;
    section->draw(device, URect(0, 0, 20, 10), URect(100, 100, 120, 110), 4);
    ASSERT_EQ(device.calls.size(), 1u);
    EXPECT_EQ(device.calls[0], (DrawCall{source, R(10, 10, 30, 20), R(100, 100, 120, 110), 4, -1}));

    section->drawBitmapInto(nullptr, URect(0, 0, 5, 5), URect(0, 0, 5, 5), 4);
    ASSERT_EQ(source->copies.size(), 1u);
    EXPECT_EQ(source->copies[0].dst, R(10, 10, 15, 15));
    section->release();
    EXPECT_EQ(source->getRefCount(), 1);
    source->release();
}

TEST(UFilmStripTest, SkinAttributesGiveTheStrip)
{
    struct Case
    {
        const char *count, *align, *interval, *frame;
        int32 frames, interval_;
        bool horizontal;
        int32 current;
    };
    // Missing attributes give one vertical frame and an interval of 100. An interval of 0 or below
    // falls back to 100 as well, and an unknown align word such as "diagonal" counts as vertical.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, 1, 100, false, 0},
        {"4", "horizontal", "40", "2", 4, 40, true, 2},
        {"4", "vertical", "0", nullptr, 4, 100, false, 0},
        {"3", "diagonal", "-5", "1", 3, 100, false, 1},
    };
    auto* source = new RecordingBitmap(40, 40);
    for (const Case& c : cases)
    {
        UFilmStrip* strip = UFilmStrip::fromDescription(source, c.count, c.align, c.interval, c.frame);
        EXPECT_EQ(strip->getFrameCount(), c.frames);
        EXPECT_EQ(strip->getInterval(), c.interval_);
        EXPECT_EQ(strip->isHorizontal(), c.horizontal);
        EXPECT_EQ(strip->getCurrentFrame(), c.current);
        strip->release();
    }
    // The last argument chooses between a section that refers to the source and a separate bitmap
    // of the section's size.
    UBitmap* referring = UBitmapSection::fromDescription(source, URect(0, 0, 8, 8), true);
    EXPECT_TRUE(referring->isA("UBitmapSection"));
    referring->release();
    UBitmap* copied = UBitmapSection::fromDescription(source, URect(0, 0, 8, 8), false);
    ASSERT_NE(copied, nullptr);
    EXPECT_FALSE(copied->isA("UBitmapSection"));
    EXPECT_EQ(copied->getWidth(), 8);
    copied->release();
    source->release();
}

} // namespace FilmStripTesting
