/*
 * Checks the drawing device of a window in two ways. One fixture hands the device a recording
 * context and compares the calls and arguments that reach it, which shows what the state cache
 * sends and what it leaves out. The other lets the device draw into the window's back buffer and
 * reads single pixels. State set on the device, such as clip, brush, pen and shadow, reaches the
 * context only when something is drawn. Both fixtures need the headless display installed before
 * the window is created, and release the device before the window.
 */
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"

#include "platform/display/display.h"
#include "platform/graphics/recordingcontext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// A full 8-bit channel reaches the context as 65280 / 65536 = 0.99609375, not as 1.0.
constexpr double kDrawDeviceWhite = 0xFF00 / 65536.0;

// Supplies a shown window of 500 by 400 on a headless display. The display is a member, so it
// outlives the window, which TearDown() releases.
class DeviceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The display must be in place before the window is made and shown, and TearDown() undoes
        // this in reverse order.
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, 500, 400), u"device");
        window->show();
    }
    void TearDown() override
    {
        window->release();
        UPlatformDisplay::set(nullptr);
    }

    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
};

// Drawing that the state cache keeps to what changed.
class RecordedDeviceTest : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        screen = new UScreen(window, &recording);
        screen->setClipRect(Rect(0, 0, 500, 400));
        // Drops whatever the setup recorded, so that the counts in the tests start at zero.
        recording.clear();
    }
    void TearDown() override
    {
        // The device refers to the window and to the recording, so it goes first.
        screen->release();
        DeviceTest::TearDown();
    }
    Platform::RecordingContext recording;
    UScreen* screen = nullptr;
};

TEST_F(RecordedDeviceTest, ColoursAndTheClipAreSentOnlyWhenTheyChange)
{
    screen->setBrush(UBrush(UColor::kWhite));
    screen->fillRect(Rect(0, 0, 10, 10));
    screen->fillRect(Rect(20, 0, 30, 10));
    EXPECT_EQ(recording.count("setFillColor"), 1);
    // The clip was set before the recording was cleared, yet it is counted here: it is applied
    // with the first fill, and the second fill finds it already in place.
    EXPECT_EQ(recording.count("clipToRect"), 1);
    EXPECT_EQ(recording.count("fillRect"), 2);
    EXPECT_EQ(recording.last("setFillColor")->arguments,
              (std::vector<double>{kDrawDeviceWhite, kDrawDeviceWhite, kDrawDeviceWhite, 1.0}));

    // getBrush() gives access to the device's own brush, so no setter is told of this change; the
    // cache has to compare the alpha when it prepares the fill.
    screen->getBrush().alpha = 0.5f; // only the alpha: sent again
    screen->fillRect(Rect(0, 0, 10, 10));
    EXPECT_EQ(recording.count("setFillColor"), 2);
    EXPECT_EQ(recording.last("setFillColor")->arguments[3], 0.5);

    // A new clip goes back to the base state: the cache starts over.
    screen->setClipRect(Rect(0, 0, 100, 100));
    recording.clear();
    screen->fillRect(Rect(0, 0, 10, 10));
    // The restore removes the old clip and the save keeps the base state for the next change. The
    // restore also discards the fill colour, so it is sent again although the brush is the same.
    EXPECT_EQ(recording.names(), "restore save clipToRect setFillColor fillRect");
}

TEST_F(RecordedDeviceTest, APortsEndResetsTheCache)
{
    auto* view = new UView(Rect(0, 0, 100, 100));
    window->addView(view);
    screen->setClipRect(Rect(0, 0, 500, 400));
    {
        UDrawPort port(view);
        port.setFillColor(UColor::kRed);
        port.fillRect(Rect(0, 0, 5, 5));
    }
    // Cleared between the two ports, so that only the second one is counted.
    recording.clear();
    {
        UDrawPort port(view);
        port.setFillColor(UColor::kRed);
        port.fillRect(Rect(0, 0, 5, 5));
    }
    EXPECT_EQ(recording.count("setFillColor"), 1); // sent again after the reset
    EXPECT_EQ(recording.count("clipToRect"), 1);
}

TEST_F(RecordedDeviceTest, StrokeWidthAndAntialiasGoTogetherWhenTheFlagChanges)
{
    UPen pen(UColor::kBlack);
    pen.width = 3;
    screen->setPen(pen);
    screen->drawRect(Rect(0, 0, 10, 10));
    // A first stroke with the default antialiasing sends the width but not the flag.
    EXPECT_EQ(recording.count("setLineWidth"), 1);
    EXPECT_EQ(recording.count("setAntialias"), 0);
    screen->drawRect(Rect(0, 0, 10, 10));
    EXPECT_EQ(recording.count("setLineWidth"), 1);
    screen->getPen().antialias = true;
    screen->drawRect(Rect(0, 0, 10, 10));
    // The width is still 3, but a change of the flag sends both again, taking the width count from
    // 1 to 2.
    EXPECT_EQ(recording.count("setLineWidth"), 2);
    EXPECT_EQ(recording.count("setAntialias"), 1);
}

TEST_F(RecordedDeviceTest, HugeLinesAreClampedJustBeyondTheClip)
{
    screen->setPen(UPen(UColor::kBlack));
    screen->moveTo(Point(-100000, 100));
    screen->lineTo(Point(100000, 100));
    ASSERT_NE(recording.last("moveTo"), nullptr);
    // With a clip 500 wide the ends are cut to -5 and 510, just outside the visible range, while y
    // stays 100.
    EXPECT_EQ(recording.last("moveTo")->arguments, (std::vector<double>{-5, 100}));
    EXPECT_EQ(recording.last("lineTo")->arguments, (std::vector<double>{510, 100}));
    screen->moveTo(Point(200, -100000));
    screen->lineTo(Point(200, 100000));
    EXPECT_EQ(recording.last("moveTo")->arguments, (std::vector<double>{200, -5}));
    // The vertical line also ends at 510 although the clip is only 400 high: one square bounds
    // both axes.
    EXPECT_EQ(recording.last("lineTo")->arguments, (std::vector<double>{200, 510}));
    // Half a pixel of shift puts a line one pixel wide over whole pixels: at y 100 it covers 100
    // to 101 instead of straddling two rows.
    EXPECT_EQ(recording.last("translate")->arguments, (std::vector<double>{0.5, 0.5}));

    // A slanted line is clipped to the square and drawn from left to right.
    screen->moveTo(Point(300, 0));
    screen->lineTo(Point(0, 300));
    // The line was requested from (300, 0) to (0, 300), so its ends have been swapped to start at
    // the smaller x.
    EXPECT_EQ(recording.last("moveTo")->arguments, (std::vector<double>{0, 300}));

    recording.clear();
    screen->getPen().mode = 2;
    screen->moveTo(Point(0, 0));
    screen->lineTo(Point(50, 50));
    EXPECT_EQ(recording.count("strokePath"), 0); // mode 2 only moves the pen
    EXPECT_EQ(screen->getPenPosition(), UPoint(50, 50));

    screen->getPen().mode = 0;
    screen->getPen().style = 1;
    // The line below starts at (50, 50), where the mode 2 line left the pen.
    screen->lineTo(Point(60, 60));
    EXPECT_EQ(recording.last("setLineDash")->arguments, (std::vector<double>{0, 0.5, 1.5}));
}

TEST_F(RecordedDeviceTest, ShapesInContextUnits)
{
    screen->setPen(UPen(UColor::kBlack));
    screen->drawRect(Rect(10, 10, 20, 20));
    // Width and height are 20 - 10 - 1 = 9, so the stroke, shifted by half a pixel, has its last
    // column at 19 and stays inside the rectangle.
    EXPECT_EQ(recording.last("strokeRect")->arguments, (std::vector<double>{10, 10, 9, 9}));
    screen->drawRect(Rect(10, 10, 10, 20)); // empty: nothing
    EXPECT_EQ(recording.count("strokeRect"), 1);

    screen->setFillColor(UColor::kBlue);
    screen->fillRoundRect(Rect(0, 0, 20, 10), 0);
    // A radius of 0 takes the plain rectangle path instead of arcs. The sides are 20 - 1 = 19 and
    // 10 - 0.5 = 9.5.
    EXPECT_EQ(recording.last("addRect")->arguments, (std::vector<double>{0, 0, 19, 9.5}));
    EXPECT_EQ(recording.count("addArcToPoint"), 0);
    screen->fillRoundRect(Rect(0, 0, 20, 10), 4);
    // One arc for each of the four corners.
    EXPECT_EQ(recording.count("addArcToPoint"), 4);

    recording.clear();
    screen->invertRect(Rect(0, 0, 10, 10));
    EXPECT_EQ(recording.count("fillRect"), 0);               // mode 2 draws nothing
    EXPECT_EQ(screen->getBrush().color.getRGB(), 0x0000FFu); // and the brush is back

    // Four numbers make one segment, and the count passed below is that of the numbers, 8 for two
    // segments. Here each coordinate is limited to between -510 and 510, unlike the -5 that
    // lineTo() uses on the low side.
    int32 segments[] = {-100000, 5, 100000, 5, 1, 2, 3, 4};
    screen->drawLines(segments, 8);
    EXPECT_EQ(recording.last("strokeLineSegments")->arguments,
              (std::vector<double>{-510, 5, 510, 5, 1, 2, 3, 4}));
}

TEST_F(RecordedDeviceTest, AnInvertedClipIsStoredEmptyAndNothingIsDrawn)
{
    screen->setClipRect(Rect(50, 10, 40, 30));
    Rect clip;
    screen->getClipRect(clip);
    // The right edge 40 lies before the left edge 50, so the left is pulled back to 40. The width
    // becomes 0 and the vertical range is kept.
    EXPECT_EQ(clip, Rect(40, 10, 40, 30));
    recording.clear();
    screen->setFillColor(UColor::kRed);
    screen->fillRect(Rect(0, 0, 100, 100));
    screen->drawStringAt(u"text", Point(0, 20));
    EXPECT_EQ(recording.count("fillRect"), 0);
    EXPECT_EQ(recording.count("paint"), 0);
}

TEST_F(RecordedDeviceTest, ShadowsGoWithTheNextPreparationAndLeaveWithAnOpaqueFill)
{
    UShadow shadow(UPoint(2, 3), UColor(UColor::kRed), 1.5f, 0.5f);
    screen->setShadow(&shadow);
    // Setting the shadow only stores it; the context learns of it when the next fill is prepared.
    EXPECT_EQ(recording.count("setShadow"), 0);
    screen->setFillColor(UColor::kWhite);
    screen->fillRect(Rect(0, 0, 10, 10));
    ASSERT_EQ(recording.count("setShadow"), 1);
    // The arguments are the offset, the blur, the three colour channels and the alpha.
    EXPECT_EQ(recording.last("setShadow")->arguments,
              (std::vector<double>{2, 3, 1.5, kDrawDeviceWhite, 0, 0, 0.5}));
    screen->fillRect(Rect(0, 0, 10, 10));
    // An unchanged shadow is not sent twice.
    EXPECT_EQ(recording.count("setShadow"), 1);
    screen->eraseRect(Rect(0, 0, 10, 10));
    EXPECT_EQ(recording.count("clearShadow"), 1);
    // The same shadow set again is a new copy: sent again, whatever its address.
    for (int i = 0; i < 3; ++i)
    {
        screen->setShadow(nullptr);
        screen->setShadow(&shadow);
        screen->fillRect(Rect(0, 0, 10, 10));
    }
    // One from the first fill and one from each of the three rounds. A cache that compared only
    // addresses could miss a new copy placed where the old one had been.
    EXPECT_EQ(recording.count("setShadow"), 4);
}

TEST_F(RecordedDeviceTest, StringsAreAlignedByFlagsAndMetrics)
{
    UFont font;
    font.setSize(11);
    screen->setFont(font);
    TextMetrics m;
    screen->getFontMetrics(m);
    EXPECT_EQ(m.ascent, 10);
    EXPECT_EQ(m.descent, 2);
    int32 width = screen->getStringWidth(u"Stereo Out");
    EXPECT_EQ(width, font.getStringWidth(u"Stereo Out"));

    screen->drawString(u"Stereo Out", Rect(10, 30, 210, 50), 0x12, 4);
    std::string drawn = recording.last("paint")->text;
    // Right aligned, the text ends 4 pixels before the right edge: x is 210 minus the width minus
    // the indent.
    EXPECT_NE(drawn.find("at " + std::to_string(210 - width - 4) + ",39"), std::string::npos)
        << drawn; // 30+10-2+1

    screen->drawString(u"Stereo Out", Rect(0, 0, 100, 20), 0, 0);
    drawn = recording.last("paint")->text;
    // Flags of 0 centre both ways. The text is 10 + 2 = 12 high, so its top is at (20 - 12) / 2 =
    // 4 and its baseline at 4 + 10 = 14.
    EXPECT_NE(drawn.find("at " + std::to_string((100 - width) / 2) + ",14"), std::string::npos) << drawn;
    screen->drawString(u"Stereo Out", Rect(0, 0, 100, 20), 0x21, 3);
    // These flags align to the left, with the indent of 3 as x, and put the baseline on the bottom
    // edge, 20.
    EXPECT_NE(recording.last("paint")->text.find("at 3,20"), std::string::npos);
    EXPECT_EQ(recording.last("paint")->text.find("DejaVu Sans 11"), 0u);

    Rect r;
    screen->getStringRect(u"Stereo Out", r);
    // The height is ascent plus descent, 10 + 2.
    EXPECT_EQ(r, Rect(0, 0, width, 12));

    recording.clear();
    screen->getFont().setMode(1); // opaque: the box is painted first
    screen->setFillColor(UColor::kYellow);
    screen->drawStringAt(u"AB", Point(5, 20));
    EXPECT_EQ(recording.names().find("fillRect") < recording.names().find("paint"), true);
    int32 ab = screen->getStringWidth(u"AB");
    // The box reaches one pixel beyond the text above and below: it starts at 20 - 10 - 1 = 9 and
    // is 10 + 2 + 2 = 14 high.
    EXPECT_EQ(recording.last("fillRect")->arguments, (std::vector<double>{5, 9, double(ab), 14}));
}

// A device that has drawn a text draws it again where a new text, a new size
// or a new face puts it: centred by the width of what it now draws.
TEST_F(RecordedDeviceTest, AlignedStringsFollowTheTextAndTheFontOfADeviceInUse)
{
    UFont font;
    font.setSize(11);
    // One buffer is reused for all steps, so the text changes while its address stays the same. A
    // width remembered by pointer alone would centre the new text wrongly.
    char16 text[] = u"Bus 1";
    const Rect cell(0, 0, 120, 20);
    auto centredAt = [&](const UFont& f, const char16* shown)
    {
        // Measures with a separate font object, so the expected position does not depend on
        // anything the device remembers.
        UFont measured(f);
        return "at " + std::to_string((120 - measured.getStringWidth(shown)) / 2) + ",";
    };
    struct Step
    {
        const char* what;
        const char16* shown;
        const char* utf8;
        int size;
        int16 style;
    };
    // Each step changes the text, the size or the style, apart from the repeat; the last returns
    // to the first combination after the others have been used.
    const Step steps[] = {
        {"first", u"Bus 1", "Bus 1", 11, 0},           {"again", u"Bus 1", "Bus 1", 11, 0},
        {"new text", u"Bus W", "Bus W", 11, 0},        {"larger", u"Bus W", "Bus W", 17, 0},
        {"bold", u"Bus W", "Bus W", 17, UFont::kBold}, {"back", u"Bus 1", "Bus 1", 11, 0},
    };
    for (const Step& step : steps)
    {
        // Six units are five characters and the terminating zero, so each text in the table must
        // be exactly five characters long.
        std::copy(step.shown, step.shown + 6, text);
        font.setSize(step.size);
        font.setStyle(step.style);
        screen->setFont(font);
        screen->drawString(text, cell, 0, 0);
        const std::string drawn = recording.last("paint")->text;
        const std::string face =
            "DejaVu Sans " + std::to_string(step.size) + (step.style ? " bold" : "") + " #";
        EXPECT_EQ(drawn.find(face), 0u) << step.what << ": " << drawn;
        EXPECT_NE(drawn.find("\"" + std::string(step.utf8) + "\" " + centredAt(font, step.shown)),
                  std::string::npos)
            << step.what << ": " << drawn;
    }
}

TEST_F(RecordedDeviceTest, ADeviceWithoutContextOrCacheDrawsNothing)
{
    // The cast selects the constructor that takes a view, since a bare null would not say which
    // pointer is meant.
    UScreen alone(static_cast<UView*>(nullptr));
    alone.setFillColor(UColor::kRed);
    alone.fillRect(Rect(0, 0, 10, 10));
    alone.moveTo(Point(0, 0));
    alone.lineTo(Point(5, 5));
    // The pen position is kept by the device itself, so it moves even though nothing can be drawn.
    EXPECT_EQ(alone.getPenPosition(), UPoint(5, 5));
    EXPECT_EQ(alone.getStringWidth(u"x"), 0);
    EXPECT_FALSE(alone.prepareFill());
    alone.scrollRect(Rect(0, 0, 10, 10), Point(0, 5)); // no window: nothing happens
    alone.retain();                                    // on the stack: keep the count from reaching 0
}

// Pixels in the window's back buffer.
class PixelDeviceTest : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // No context is passed in, so the drawing goes to the window's back buffer, where pixel()
        // reads it.
        screen = new UScreen(window, nullptr);
        screen->setClipRect(Rect(0, 0, 500, 400));
        screen->setFillColor(UColor::kWhite);
        // A white ground lets the tests tell untouched pixels from drawn ones.
        screen->fillRect(Rect(0, 0, 500, 400));
    }
    void TearDown() override
    {
        if (screen) screen->release();
        DeviceTest::TearDown();
    }
    uint32 pixel(int x, int y)
    {
        // Drawing may still be pending in the context; it has to be finished before the buffer is
        // read.
        if (screen->getContext()) screen->getContext()->synchronize();
        return window->getBackBuffer()->getPixel(x, y);
    }
    UScreen* screen = nullptr;
};

TEST_F(PixelDeviceTest, EveryEightBitValueFillsExactly)
{
    for (uint32 value : {0x12u, 0x80u, 0x81u, 0xC8u, 0xFFu})
    {
        screen->setBrush(UBrush(UColor::fromRgb(value << 16 | value << 8 | value)));
        screen->fillRect(Rect(0, 0, 10, 10));
        // Channels go through a fraction of 256, so the way back must match. For 0xC8 the fraction
        // is 200 / 256 = 0.78125; multiplied by 255 it would give 199.2 and come back as 199.
        EXPECT_EQ(pixel(5, 5), 0xFF000000u | value << 16 | value << 8 | value) << std::hex << value;
    }
}

TEST_F(PixelDeviceTest, FramedRectanglesLightExactlyTheirEdges)
{
    screen->setPen(UPen(UColor::kBlack));
    screen->drawRect(Rect(10, 10, 20, 20));
    // The rectangle covers pixels 10 to 19 both ways, so the loop walks its four edges, corners
    // included.
    for (int i = 10; i < 20; ++i)
    {
        EXPECT_EQ(pixel(i, 10), 0xFF000000u) << i;
        EXPECT_EQ(pixel(i, 19), 0xFF000000u) << i;
        EXPECT_EQ(pixel(10, i), 0xFF000000u) << i;
        EXPECT_EQ(pixel(19, i), 0xFF000000u) << i;
    }
    // One pixel inside the frame stays white, as do those just outside it on the right, bottom and
    // left.
    EXPECT_EQ(pixel(11, 11), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(20, 15), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(15, 20), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(9, 15), 0xFFFFFFFFu);

    // Fills cover [left, right) x [top, bottom), erasing too.
    screen->setFillColor(UColor::kRed);
    screen->fillRect(Rect(30, 30, 40, 40));
    screen->setFillColor(UColor::kBlue);
    screen->eraseRect(Rect(50, 30, 60, 40));
    EXPECT_EQ(pixel(30, 30), 0xFFFF0000u);
    EXPECT_EQ(pixel(39, 39), 0xFFFF0000u);
    EXPECT_EQ(pixel(40, 39), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(50, 30), 0xFF0000FFu);
    EXPECT_EQ(pixel(59, 39), 0xFF0000FFu);
    EXPECT_EQ(pixel(60, 35), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(55, 40), 0xFFFFFFFFu);

    // A line with butt ends between pixel centres: the end point stays out.
    screen->moveTo(Point(100, 100));
    screen->lineTo(Point(109, 100));
    EXPECT_EQ(pixel(100, 100), 0xFF000000u);
    EXPECT_EQ(pixel(108, 100), 0xFF000000u);
    EXPECT_EQ(pixel(109, 100), 0xFFFFFFFFu);
    // The row below stays white, so the line is exactly one pixel thick.
    EXPECT_EQ(pixel(100, 101), 0xFFFFFFFFu);
}

TEST_F(PixelDeviceTest, ScrollingCopiesPixelsAndInvalidatesOnlyTheUncoveredStrip)
{
    for (int y = 0; y < 100; ++y)
    {
        // Each row gets its own number as its colour, so a pixel read later tells which row it
        // came from.
        screen->setBrush(UBrush(UColor::fromRgb(uint32(y))));
        screen->fillRect(Rect(0, y, 100, y + 1));
    }
    // Starts with nothing left to update and no presented areas, so that what follows comes from
    // the scroll alone.
    display.validate(window->getPlatformWindow(), {0, 0, 500, 400});
    display.clearPresented();
    screen->scrollRect(Rect(0, 0, 100, 100), Point(0, -10));
    EXPECT_EQ(pixel(50, 0), 0xFF00000Au); // row 10 moved up to row 0
    // Row 89 is the last one copied and came from row 99, which is 0x63.
    EXPECT_EQ(pixel(50, 89), 0xFF000063u);
    // The strip left behind was invalidated and drawn at once (updateNow):
    // erased with the window's background.
    EXPECT_EQ(pixel(50, 95), 0xFFFFFFFFu);
    EXPECT_TRUE(display.getUpdateRegion(window->getPlatformWindow())->isEmpty());
    ASSERT_GE(display.getPresented().size(), 2u);
    // Moving up by 10 leaves 100 - 10 = 90 copied rows, presented first; the uncovered rows 90 to
    // 99 follow as a second area.
    EXPECT_EQ(display.getPresented()[0].second, (Platform::PixelRect{0, 0, 100, 90}));
    EXPECT_EQ(display.getPresented()[1].second, (Platform::PixelRect{0, 90, 100, 10}));
}

TEST_F(PixelDeviceTest, OvalsAndPolygonsFillInside)
{
    screen->setFillColor(UColor::kGreen);
    screen->fillOval(Rect(100, 100, 141, 121));
    EXPECT_EQ(pixel(120, 110), 0xFF00FF00u);
    // This pixel is inside the bounding rectangle, so it would be green if the whole rectangle
    // were filled.
    EXPECT_EQ(pixel(101, 101), 0xFFFFFFFFu); // the corner is outside the ellipse
    UPolygon triangle;
    triangle.moveTo(200, 200);
    triangle.lineTo(240, 200);
    triangle.lineTo(200, 240);
    // The outline is not closed by a last lineTo(); the fill treats it as closed.
    screen->fillPolygon(triangle);
    EXPECT_EQ(pixel(205, 205), 0xFF00FF00u);
    // The slanted side runs where x + y = 440. The point (205, 205) adds up to 410 and is inside,
    // while (235, 235) adds up to 470 and is outside, though within the bounding box.
    EXPECT_EQ(pixel(235, 235), 0xFFFFFFFFu);
}

} // namespace
