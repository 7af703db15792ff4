// The hue, saturation and luminance views: the wheel's and the strip's
// formulas, what they draw into the window's pixels, where their markers go,
// what their mouse loops report to the window, and the fade between two
// colours of a set.

#include "gui/colorsets/uhuesatselectorview.h"

#include "base/messages/fmessage.h"
#include "gui/colorsets/ucolorset.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uscreen.h"
#include "gui/views/usprite.h"
#include "testsupport/testsupport.h"

#include "frame/tests/gui/controls/controlwindow.h"
#include "frame/tests/gui/windows/windowtesting.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace HueSatTesting
{

// A point and the size of the wheel it is tested on. Each case becomes one line of the reference's
// input, such as "60 30 100 60".
struct HueSatCase
{
    int32 x, y, width, height;
};

// The wheel's formulas written out once more, in Python, with the centre
// taken from the width for x and the height for y.
const char* const kHueSatReference = R"(
import math, sys
for line in sys.stdin:
    px, py, w, h = map(int, line.split())
    cx = w // 2; cy = h // 2; r = 0.5 * w
    dx = cx - px; dy = cy - py
    if dy == 0:
        a = 0.75 if dx < 1 else 0.25; d = abs(dx)
    elif dx == 0:
        a = 0.5 if dy < 0 else 0.0; d = abs(dy)
    else:
        d = math.sqrt(dx * dx + dy * dy)
        if dx < 0 and dy < 0: a = (math.asin(-dx / d) + 3.14159265) / 6.2831853
        elif dx < 0 and dy > 0: a = (6.2831853 - math.asin(-dx / d)) / 6.2831853
        elif dx > 0 and dy < 0: a = (math.asin(-dy / d) + 1.570796325) / 6.2831853
        else: a = math.asin(dx / d) / 6.2831853
    print(int(a * 255), int(min(d, r) / r * 255), 1 if d <= r else 0)
)";

// Computes each case twice, in the view's function and in the Python script, and compares the
// results. The script prints one line per input line, so matching relies purely on the order of
// the cases.
TEST(HueSatSelector, PointsMapAsTheWheelsFormulasSay)
{
    // The centre, the four axes, each quadrant, the rim, outside; then a
    // wheel wider than tall, whose centre lies at half its height.
    const std::vector<HueSatCase> cases = {
        {50, 50, 100, 100}, {80, 50, 100, 100}, {20, 50, 100, 100}, {50, 10, 100, 100}, {50, 90, 100, 100},
        {70, 80, 100, 100}, {30, 80, 100, 100}, {70, 20, 100, 100}, {30, 20, 100, 100}, {0, 0, 100, 100},
        {99, 50, 100, 100}, {50, 0, 100, 100},  {10, 70, 100, 100}, {51, 50, 100, 100}, {60, 30, 100, 60},
        {20, 40, 100, 60},  {50, 30, 100, 60},  {100, 30, 100, 60}, {50, 0, 100, 60},   {0, 59, 100, 60}};
    QuivraTesting::TempFolder folder("huesat");
    std::string input;
    for (const HueSatCase& c : cases)
        input += std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.width) + " " +
                 std::to_string(c.height) + "\n";
    ASSERT_TRUE(QuivraTesting::writeFile(folder.at("reference.py"), kHueSatReference));
    ASSERT_TRUE(QuivraTesting::writeFile(folder.at("points.txt"), input));
    std::string output;
    // The script's result arrives as text in output. The paths are put in single quotes so that
    // the shell takes each as one word, even with a space in it.
    ASSERT_EQ(QuivraTesting::runCommand("/usr/bin/python3 '" + folder.at("reference.py") + "' < '" +
                                            folder.at("points.txt") + "'",
                                        output),
              0)
        << "the reference needs /usr/bin/python3";
    std::istringstream expected(output);
    for (const HueSatCase& c : cases)
    {
        int32 hue = -1, saturation = -1, inside = -1;
        // Stops at the first missing or malformed line, so a script that broke off early is not
        // read as a set of wrong values.
        ASSERT_TRUE(expected >> hue >> saturation >> inside);
        int32 gotHue = -1, gotSaturation = -1;
        const bool gotInside = UHueSatSelectorView::pointToHueSat(Veltraxon::Point(c.x, c.y), c.width,
                                                                  c.height, gotHue, gotSaturation);
        EXPECT_EQ(gotHue, hue) << c.x << "," << c.y << " in " << c.width << "x" << c.height;
        EXPECT_EQ(gotSaturation, saturation) << c.x << "," << c.y << " in " << c.width << "x" << c.height;
        EXPECT_EQ(gotInside, inside == 1) << c.x << "," << c.y << " in " << c.width << "x" << c.height;
    }
    // Spot values of the square wheel, so that a reference gone wrong shows too.
    int32 hue = 0, saturation = 0;
    // Here dx is 0 and dy is 40, so the angle is 0 and the saturation 40 / 50 * 255 = 204. The
    // corner (0, 0) is about 70.7 pixels from the centre, beyond the radius of 50, so it is
    // reported as outside with the saturation held at 255.
    EXPECT_TRUE(UHueSatSelectorView::pointToHueSat(Veltraxon::Point(50, 10), 100, 100, hue, saturation));
    EXPECT_EQ(hue, 0);
    EXPECT_EQ(saturation, 204);
    EXPECT_FALSE(UHueSatSelectorView::pointToHueSat(Veltraxon::Point(0, 0), 100, 100, hue, saturation));
    EXPECT_EQ(saturation, 255);
    // Wider than tall: the centre row is 30, so (60, 30) is 10 px right of it.
    EXPECT_TRUE(UHueSatSelectorView::pointToHueSat(Veltraxon::Point(60, 30), 100, 60, hue, saturation));
    // With dy = 0 and dx = -10 the turn is 0.75, and 0.75 * 255 = 191.25 is cut to 191. The
    // saturation is 10 / 50 * 255 = 51, because the radius comes from the width even on a flat
    // wheel.
    EXPECT_EQ(hue, 191);
    EXPECT_EQ(saturation, 51);
}

TEST(HueSatSelector, AxesCentreRimAndTheInverse)
{
    struct Case
    {
        int32 x, y;
        int32 hue, saturation;
        bool inside;
    };
    // A 100 x 100 wheel: centre (50, 50), radius 50.
    const Case cases[] = {
        {50, 20, 0, 153, true},    // straight above
        {20, 50, 63, 153, true},   // left: trunc(0.25 * 255)
        {50, 80, 127, 153, true},  // below
        {80, 50, 191, 153, true},  // right
        {50, 50, 191, 0, true},    // the centre: dy = dx = 0 gives t = 0.75
        {50, -40, 0, 255, false},  // outside: saturation 255
        {120, 50, 191, 255, false} // outside to the right
    };
    // The four axis points lie 30 pixels from the centre, which gives 30 / 50 * 255 = 153. Points
    // outside still get the hue of their direction, and that is what lets a drag go on past the
    // rim.
    for (const Case& c : cases)
    {
        int32 hue = -1, saturation = -1;
        EXPECT_EQ(UHueSatSelectorView::pointToHueSat(Veltraxon::Point(c.x, c.y), 100, 100, hue, saturation),
                  c.inside)
            << c.x << "," << c.y;
        EXPECT_EQ(hue, c.hue) << c.x << "," << c.y;
        EXPECT_EQ(saturation, c.saturation) << c.x << "," << c.y;
    }
    // No width or no height: nothing lies on the wheel.
    int32 hue = 7, saturation = 7;
    // A width of 0 would make the radius 0 and the saturation a division by zero. A height of 0
    // leaves the radius usable, so it has to be refused separately. The saturation goes from 7 to
    // 0, so that output is written although the call returns false.
    EXPECT_FALSE(UHueSatSelectorView::pointToHueSat(Veltraxon::Point(0, 0), 0, 100, hue, saturation));
    EXPECT_FALSE(UHueSatSelectorView::pointToHueSat(Veltraxon::Point(0, 0), 100, 0, hue, saturation));
    EXPECT_EQ(saturation, 0);

    // The marker's place: (cx - trunc(sin(a) r), cy - trunc(cos(a) r)).
    struct Place
    {
        int32 hue, saturation, width, height, x, y;
    };
    // The angle is hue / 255 of a full turn and r is saturation / 255 of half the width. For hue
    // 32 and saturation 128 on an 80 pixel wheel, the angle is about 45.2 degrees and r about
    // 20.1. Both offsets are a little over 14 and are cut to 14, which gives (26, 26).
    const Place places[] = {{0, 255, 100, 100, 50, 0},    // the top of the wheel: (w / 2, h / 2 - w / 2)
                            {0, 255, 100, 140, 50, 20},   // taller than wide
                            {0, 0, 100, 100, 50, 50},     // the centre
                            {63, 255, 100, 100, 1, 50},   // hue 63 is just short of a quarter turn
                            {127, 255, 100, 100, 50, 99}, // half a turn, truncated towards the centre
                            {191, 255, 100, 100, 99, 50}, {32, 128, 80, 80, 26, 26}};
    for (const Place& p : places)
    {
        const Veltraxon::Point at =
            UHueSatSelectorView::hueSatToPoint(p.hue, p.saturation, p.width, p.height);
        EXPECT_EQ(at.x, p.x) << p.hue << "/" << p.saturation;
        EXPECT_EQ(at.y, p.y) << p.hue << "/" << p.saturation;
    }
}

TEST(LumSelector, MarkerPlaceLuminanceOfARowAndTheBar)
{
    struct Case
    {
        int32 luminance, height, y;
    };
    // The expected rows fit height * (1 - luminance / 255), rounded to the nearest and limited to
    // height - 2, so that a marker two pixels high stays inside the strip. Luminance 128 gives
    // 49.8, hence 50; 8 gives 96.9, hence 97; 3 gives 98.8, hence 99, which the limit turns into
    // 98.
    const Case places[] = {{255, 100, 0}, {0, 100, 98}, {128, 100, 50}, {1, 100, 98},
                           {3, 100, 98},  {8, 100, 97}, {255, 256, 0},  {0, 256, 254}};
    for (const Case& c : places)
        EXPECT_EQ(ULumSelectorView::luminanceToY(c.luminance, c.height), c.y)
            << c.luminance << "/" << c.height;
    // The same struct is read the other way round here: y is the input and luminance the expected
    // result. Row 1 of 100 gives 0.99 * 255 = 252.45, cut to 252. Row 100, just past the last one,
    // gives 0, and a height of 0 gives 0 without dividing.
    const Case rows[] = {{255, 100, 0}, {0, 100, 100}, {127, 100, 50}, {252, 100, 1}, {0, 0, 5}};
    for (const Case& c : rows)
        EXPECT_EQ(ULumSelectorView::yToLuminance(c.y, c.height), c.luminance) << c.y << "/" << c.height;
    struct Bar
    {
        int32 width, left, barWidth;
    };
    // The values fit a quarter of the width for the left edge and half for the bar, each rounded
    // to the nearest. A width of 7 gives 1.75 and 3.5, so 2 and 4; a width of 1 still gets a bar
    // one pixel wide.
    for (const Bar& b : {Bar{20, 5, 10}, Bar{21, 5, 11}, Bar{1, 0, 1}, Bar{0, 0, 0}, Bar{7, 2, 4}})
    {
        int32 left = -1, barWidth = -1;
        ULumSelectorView::barOf(b.width, left, barWidth);
        EXPECT_EQ(left, b.left) << b.width;
        EXPECT_EQ(barWidth, b.barWidth) << b.width;
    }
}

// Drops the top byte, so that colours compare equal whatever that byte holds in the buffer.
uint32 hueSatRgbOf(uint32 pixel)
{
    return pixel & 0xFFFFFFu;
}

// Luminance comes before saturation here, as in setHSL, whereas the views pass hue and saturation
// side by side. Swapping the last two arguments would compile without a warning and compare
// against the wrong colour.
uint32 hueSatHsl(int32 hue, int32 luminance, int32 saturation)
{
    UColor color;
    color.setHSL(hue, luminance, saturation);
    return color.getRGB();
}

// Puts a recording controller on the window and turns each "HLS Change" message into a Report,
// which lets the tests check what a view sent, how often and in what order.
class HueSatViewTest : public ControlTesting::ControlWindowTest
{
protected:
    void SetUp() override
    {
        ControlWindowTest::SetUp();
        recorder = new WindowTesting::RecordingController;
        recorder->onMessage = [this](FMessage& message)
        {
            // Other messages that reach the controller are passed over, so the number of reports
            // is the number of colour changes.
            if (!message.isMessage("HLS Change")) return;
            Report report;
            report.hue = int32(message.getInt("Hue"));
            report.saturation = int32(message.getInt("Sat"));
            // A message without a "Lum" attribute is kept as -1, which no real luminance equals.
            // The tests use this to tell the wheel's reports, which carry hue and saturation, from
            // the strip's, which carry all three.
            report.luminance = message.hasAttribute("Lum") ? int32(message.getInt("Lum")) : -1;
            report.sender = message.getObject("Sender");
            reports.push_back(report);
        };
        window->setController(static_cast<IController*>(recorder));
    }
    void TearDown() override
    {
        // The window lets go of the recorder before the test releases it, and before the base
        // class takes its turn, so the window is not left with a pointer to a released controller.
        window->setController(static_cast<IController*>(nullptr));
        recorder->release();
        ControlWindowTest::TearDown();
    }
    // The alpha of the window's sprite layer of the marker at a view point.
    static uint8 layerAlpha(USprite* sprite, UView* view, Veltraxon::Point p)
    {
        // The sprite's overlay is addressed in window coordinates, so the point, a copy of the
        // caller's, is converted first. Byte 0 of a pixel is its alpha.
        view->toWindowCoords(p);
        return sprite->getOverlay()->getPicture()->getPixel(p.x, p.y)[0];
    }
    struct Report
    {
        int32 hue, saturation, luminance;
        CmObject* sender;
    };
    WindowTesting::RecordingController* recorder = nullptr;
    std::vector<Report> reports;
};

TEST_F(HueSatViewTest, TheComputedWheelUsesLuminance130AtEachPixelsHueAndSaturation)
{
    auto* wheel = new UHueSatSelectorView(URect(10, 10, 110, 110), nullptr);
    window->addView(wheel);
    // The known paper colour makes untouched pixels recognizable, as the corner checks at the end
    // need.
    window->getBackBuffer()->fill(ControlTesting::kPaper);
    // Calling drawBackground directly puts the bare wheel into the buffer, without waiting for the
    // window's own drawing.
    wheel->drawBackground(Veltraxon::Rect(0, 0, 100, 100));
    for (Veltraxon::Point p : {Veltraxon::Point(50, 20), Veltraxon::Point(20, 50), Veltraxon::Point(50, 80),
                               Veltraxon::Point(80, 50), Veltraxon::Point(70, 30), Veltraxon::Point(35, 60),
                               Veltraxon::Point(51, 49), Veltraxon::Point(90, 55)})
    {
        int32 hue = 0, saturation = 0;
        ASSERT_TRUE(UHueSatSelectorView::pointToHueSat(p, 100, 100, hue, saturation));
        EXPECT_EQ(hueSatRgbOf(pixelOf(wheel, p)), hueSatHsl(hue, 130, saturation)) << p.x << "," << p.y;
        // Ruling out 128 as well shows that the match above really tells the two close luminances
        // apart. Weakly coloured points are left out: (51, 49) has a saturation of 7 and is
        // skipped, while (50, 20) has 153 and is checked.
        if (saturation > 100)
        {
            EXPECT_NE(hueSatRgbOf(pixelOf(wheel, p)), hueSatHsl(hue, 128, saturation)) << p.x << "," << p.y;
        }
    }
    // The corners lie off the wheel and keep the paper.
    EXPECT_EQ(pixelOf(wheel, Veltraxon::Point(1, 1)), ControlTesting::kPaper);
    EXPECT_EQ(pixelOf(wheel, Veltraxon::Point(98, 98)), ControlTesting::kPaper);
}

TEST_F(HueSatViewTest, ASkinsWheelBitmapIsDrawnInsteadOfTheComputedWheel)
{
    auto* bitmap = new UDIBitmap(UPoint(40, 40), 32);
    for (int32 y = 0; y < 40; ++y)
        for (int32 x = 0; x < 40; ++x)
        {
            uint8* p = bitmap->getPixel(x, y);
            // The bytes of a pixel are alpha, red, green and blue in this order, so these four
            // make up an opaque 0x123456.
            p[0] = 0xFF;
            p[1] = 0x12;
            p[2] = 0x34;
            p[3] = 0x56;
        }
    bitmap->pixelsModified();
    auto* wheel = new UHueSatSelectorView(URect(10, 10, 50, 50), bitmap);
    // The test gives up its own reference as soon as the view has the bitmap. The drawing below
    // therefore relies on the view keeping the bitmap alive.
    bitmap->release();
    window->addView(wheel);
    window->getBackBuffer()->fill(ControlTesting::kPaper);
    wheel->drawBackground(Veltraxon::Rect(0, 0, 40, 40));
    // The corner lies off the wheel but the picture covers it.
    EXPECT_EQ(hueSatRgbOf(pixelOf(wheel, Veltraxon::Point(1, 1))), 0x123456u);
    EXPECT_EQ(hueSatRgbOf(pixelOf(wheel, Veltraxon::Point(20, 5))), 0x123456u);
    // Hit test and marker are the wheel's all the same.
    ASSERT_NE(wheel->getMarker(), nullptr);
    // The wheel is 40 by 40 and starts at saturation 0, so the marker sits on the centre (20, 20).
    // It is 11 pixels square and reaches 5 to the left of and above its point, hence 15 to 26.
    EXPECT_EQ(wheel->getMarker()->getRect(), URect(15, 15, 26, 26));
}

TEST_F(HueSatViewTest, TheStripShowsEachRowsLuminanceInACentredBarHalfAsWide)
{
    auto* strip = new ULumSelectorView(URect(200, 10, 220, 110));
    window->addView(strip);
    strip->setHueSat(40, 200);
    window->getBackBuffer()->fill(ControlTesting::kPaper);
    strip->draw(Veltraxon::Rect(0, 0, 20, 100));
    // The bar covers x from 5 up to but not including 15, so 5 and 14 are its outermost columns.
    // Row 37 has the luminance 0.63 * 255 = 160.65, cut to 160.
    for (int32 y : {0, 1, 37, 50, 99})
        for (int32 x : {5, 10, 14})
            EXPECT_EQ(hueSatRgbOf(pixelOf(strip, Veltraxon::Point(x, y))),
                      hueSatHsl(40, int32((1.0 - y / 100.0) * 255), 200))
                << x << "," << y;
    // Outside the bar (5 .. 15) nothing is drawn.
    EXPECT_EQ(pixelOf(strip, Veltraxon::Point(4, 30)), ControlTesting::kPaper);
    EXPECT_EQ(pixelOf(strip, Veltraxon::Point(15, 30)), ControlTesting::kPaper);
    // Redrawn at once (through an offscreen, or by the window) with the new colour.
    strip->setHueSat(200, 90);
    strip->redrawStrip();
    // A window that defers its drawing draws the invalidated strip now.
    window->updateNow(true);
    // Row 60 of 100 leaves 0.4 of the full luminance, which is 102.
    EXPECT_EQ(hueSatRgbOf(pixelOf(strip, Veltraxon::Point(7, 60))), hueSatHsl(200, int32(0.4 * 255), 90));
}

TEST_F(HueSatViewTest, MarkersAreMadeOnAttachingAndGoWhereTheValuesSay)
{
    // The marker belongs to a window, so a view that was not added has none. Such a view also
    // stays the test's own to release.
    auto* loose = new UHueSatSelectorView(URect(0, 0, 100, 100), nullptr);
    EXPECT_EQ(loose->getMarker(), nullptr);
    loose->release();

    auto* wheel = new UHueSatSelectorView(URect(10, 10, 110, 110), nullptr);
    window->addView(wheel);
    USprite* marker = wheel->getMarker();
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->getRect(), URect(45, 45, 56, 56));
    // The sprite has to be shown before its overlay can be read for the marker's pixels.
    marker->show(nullptr);
    // Four 2-pixel bars around an open centre.
    for (Veltraxon::Point bar : {Veltraxon::Point(50, 45), Veltraxon::Point(51, 47), Veltraxon::Point(45, 50),
                                 Veltraxon::Point(47, 51), Veltraxon::Point(50, 53), Veltraxon::Point(51, 55),
                                 Veltraxon::Point(53, 50), Veltraxon::Point(55, 51)})
        EXPECT_EQ(layerAlpha(marker, wheel, bar), 255) << bar.x << "," << bar.y;
    // These points pin down the marker's edges: (49, 45) lies just left of the upper bar, which
    // covers x 50 and 51, and (48, 50) lies just past the inner end of the left bar, which covers
    // x 45 to 47.
    for (Veltraxon::Point open :
         {Veltraxon::Point(50, 50), Veltraxon::Point(51, 51), Veltraxon::Point(45, 45),
          Veltraxon::Point(49, 45), Veltraxon::Point(48, 50), Veltraxon::Point(55, 55)})
        EXPECT_EQ(layerAlpha(marker, wheel, open), 0) << open.x << "," << open.y;

    wheel->setHueSat(0, 255);
    wheel->moveMarker();
    // The position is the point that the marker marks, while the rectangle starts 5 pixels to the
    // left and above. At the top of the wheel the rectangle therefore begins at -5, and it is not
    // pushed back into the view.
    EXPECT_EQ(marker->getPosition(), UPoint(50, 0));
    EXPECT_EQ(marker->getRect(), URect(45, -5, 56, 6));
    wheel->setHueSat(191, 255);
    wheel->moveMarker();
    // Hue 191 is just short of three quarters of a turn. The offset to the right is a little under
    // 50 and is cut to 49, so x is 99 and not 100.
    EXPECT_EQ(marker->getPosition(), UPoint(99, 50));

    auto* strip = new ULumSelectorView(URect(200, 10, 220, 110));
    window->addView(strip);
    ASSERT_NE(strip->getMarker(), nullptr);
    EXPECT_EQ(strip->getMarker()->getRect(), URect(0, 0, 20, 2)); // luminance 255 at the start
    strip->setLuminance(0);
    strip->moveMarker();
    EXPECT_EQ(strip->getMarker()->getRect(), URect(0, 98, 20, 100));
    strip->setLuminance(128);
    strip->moveMarker();
    EXPECT_EQ(strip->getMarker()->getRect().top, 50);

    // Leaving the window drops them.
    window->removeView(wheel);
    // Once removed from the window, the view is the test's to release. It is still valid here,
    // which allows the check that its marker is gone.
    EXPECT_EQ(wheel->getMarker(), nullptr);
    wheel->release();
}

TEST_F(HueSatViewTest, TheWheelsDragReportsHueAndSaturationAndKeepsTheMarkerOnTheWheel)
{
    auto* wheel = new UHueSatSelectorView(URect(10, 10, 110, 110), nullptr);
    window->addView(wheel);
    USprite* marker = wheel->getMarker();
    ASSERT_NE(marker, nullptr);
    // A click above the centre, released at once: one pass.
    pointerAt(wheel, Veltraxon::Point(50, 20));
    // With no button down, the mouse loop ends after its first pass. A button still held would
    // keep the loop running, as there is no step set here that releases it.
    controller().setMouseButtons(0);
    wheel->onMouseDown(Veltraxon::Point(50, 20));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].hue, 0);
    EXPECT_EQ(reports[0].saturation, 153);
    EXPECT_EQ(reports[0].luminance, -1);
    EXPECT_EQ(reports[0].sender, wheel);
    EXPECT_EQ(marker->getPosition(), UPoint(50, 20));

    // A drag: left, then far outside to the right, then released.
    reports.clear();
    pointerAt(wheel, Veltraxon::Point(20, 50));
    controller().setMouseButtons(1);
    // The pass count starts again from 0 because the step function below acts on fixed pass
    // numbers.
    timeline.passes = 0;
    // The loop calls this on its passes. It moves the pointer at pass 2 and releases the button at
    // pass 4, without which onMouseDown would not return. The passes in between see an unchanged
    // point.
    timeline.step = [&](int pass)
    {
        if (pass == 2) pointerAt(wheel, Veltraxon::Point(300, 50));
        if (pass == 4) controller().setMouseButtons(0);
    };
    wheel->onMouseDown(Veltraxon::Point(20, 50));
    // The lambda captures the test's locals by reference, so it is removed before they go out of
    // scope.
    timeline.step = nullptr;
    // The unchanged point is not reported again.
    ASSERT_EQ(reports.size(), 2u);
    // 30 pixels to the left of the centre is a quarter turn, and 0.25 * 255 = 63.75 is cut to 63.
    // The second point, 250 pixels to the right, gives 0.75 of a turn and so 191, with its
    // distance held at the rim.
    EXPECT_EQ(reports[0].hue, 63);
    EXPECT_EQ(reports[1].hue, 191);
    EXPECT_EQ(reports[1].saturation, 255);
    // Outside the wheel the marker goes to the rim at that angle.
    EXPECT_EQ(marker->getPosition(), UPoint(99, 50));
    EXPECT_EQ(wheel->getHue(), 191);
    EXPECT_EQ(wheel->getSaturation(), 255);
}

TEST_F(HueSatViewTest, TheStripsClickReportsLuminanceFromTopToBottom)
{
    auto* strip = new ULumSelectorView(URect(200, 10, 220, 110));
    window->addView(strip);
    strip->setHueSat(12, 34);
    struct Case
    {
        int32 y, luminance, markerTop;
    };
    // Row 100 lies one past the last row yet counts as luminance 0, so the bottom value can be
    // reached at all: row 99 still gives 0.01 * 255 = 2.55, cut to 2. Both leave the marker at 98,
    // its lowest place.
    for (const Case& c : {Case{0, 255, 0}, Case{100, 0, 98}, Case{50, 127, 50}, Case{99, 2, 98}})
    {
        reports.clear();
        pointerAt(strip, Veltraxon::Point(10, c.y));
        controller().setMouseButtons(0);
        strip->onMouseDown(Veltraxon::Point(10, c.y));
        ASSERT_EQ(reports.size(), 1u) << c.y;
        EXPECT_EQ(reports[0].luminance, c.luminance) << c.y;
        EXPECT_EQ(reports[0].hue, 12);
        EXPECT_EQ(reports[0].saturation, 34);
        EXPECT_EQ(reports[0].sender, strip);
        EXPECT_EQ(strip->getLuminance(), c.luminance);
        EXPECT_EQ(strip->getMarker()->getRect().top, c.markerTop) << c.y;
    }
    // Above or below the strip nothing is handled.
    reports.clear();
    // Row 101 is the first one that is refused below the strip, as row 100 was accepted above. The
    // button is still up from the last case.
    pointerAt(strip, Veltraxon::Point(10, 101));
    strip->onMouseDown(Veltraxon::Point(10, 101));
    EXPECT_TRUE(reports.empty());
}

TEST_F(HueSatViewTest, ViewsWithoutWidthOrHeightDrawAndReportNothing)
{
    // Equal left and right edges make the wheel 0 pixels wide, and equal top and bottom edges make
    // the strip 0 pixels high. Each view thus covers one of the two ways to be empty.
    auto* wheel = new UHueSatSelectorView(URect(10, 10, 10, 110), nullptr);
    auto* strip = new ULumSelectorView(URect(200, 10, 220, 10));
    window->addView(wheel);
    window->addView(strip);
    // Attaching a view normally makes its marker, so the drawing and mouse calls below also run
    // with a null marker.
    EXPECT_EQ(wheel->getMarker(), nullptr);
    EXPECT_EQ(strip->getMarker(), nullptr);
    window->getBackBuffer()->fill(ControlTesting::kPaper);
    wheel->drawBackground(Veltraxon::Rect(0, 0, 0, 100));
    strip->draw(Veltraxon::Rect(0, 0, 20, 0));
    strip->redrawStrip();
    pointerAt(wheel, Veltraxon::Point(0, 0));
    wheel->onMouseDown(Veltraxon::Point(0, 0));
    strip->onMouseDown(Veltraxon::Point(0, 0));
    EXPECT_TRUE(reports.empty());
    // An empty ink rectangle means that no pixel differs from the paper, which covers all the
    // drawing calls above at once.
    EXPECT_EQ(ink(window), Veltraxon::Rect());
}

TEST_F(HueSatViewTest, TheFadeRunsFromColourAToColourBAndFollowsTheSet)
{
    auto* set = new UColorSet(u"Fades");
    set->insertColor(u"a", UColor(uint32(0x000000)), -1);
    set->insertColor(u"b", UColor(uint32(0xFF8000)), -1);
    // width + 1 columns: x = 0 is colour A, x = width colour B.
    {
        // The bitmap is 51 pixels wide because a fade of width 50 paints 51 columns. The last one,
        // x = 50, is the column that holds colour B unmixed.
        UDIBitmap bitmap(UPoint(51, 4), 32);
        auto* device = new UOffscreen(&bitmap);
        UColorFadeView::drawFade(*device, set->getColor(0), set->getColor(1), 50, 4);
        // The offscreen draws into a bitmap on the stack, so it is released before the block ends
        // and the bitmap goes away.
        device->release();
        const auto rgb = [&](int32 x)
        {
            const uint8* p = bitmap.getPixel(x, 2);
            return (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | p[3];
        };
        EXPECT_EQ(rgb(0), 0x000000u);
        EXPECT_EQ(rgb(50), 0xFF8000u);
        // Halfway: trunc(0xFF00 * 0.5) in single precision.
        EXPECT_EQ(rgb(25), 0x7F4000u);
    }
    auto* fade = new UColorFadeView(URect(10, 150, 60, 160), set, 0, 1);
    window->addView(fade);
    window->getBackBuffer()->fill(ControlTesting::kPaper);
    fade->draw(Veltraxon::Rect(0, 0, 50, 10));
    EXPECT_EQ(hueSatRgbOf(pixelOf(fade, Veltraxon::Point(0, 5))), 0x000000u);
    // The view is 50 pixels wide, so column 50 with the pure colour B falls outside it. The last
    // visible column is 49, at 49 / 50 = 0.98 of the way from A to B.
    EXPECT_EQ(hueSatRgbOf(pixelOf(fade, Veltraxon::Point(49, 5))),
              UColor(set->getColor(0), set->getColor(1), 0.98f).getRGB());

    set->setColor(1, UColor(uint32(0x0000FF)));
    // The fade gets its colour from the set without being told of the change. The pixel check
    // after updateNow then shows that the view is repainted as well.
    EXPECT_EQ(fade->getColorB().getRGB(), 0x0000FFu);
    window->updateNow(true);
    EXPECT_EQ(hueSatRgbOf(pixelOf(fade, Veltraxon::Point(49, 5))),
              UColor(set->getColor(0), set->getColor(1), 0.98f).getRGB());

    // An index outside the set shows white.
    auto* outside = new UColorFadeView(URect(10, 170, 60, 180), set, 0, 7);
    // The set holds two colours, so index 7 has no entry. White is returned in its place and the
    // set is not extended.
    EXPECT_EQ(outside->getColorB().getRGB(), 0xFFFFFFu);
    outside->release();
    set->release();
}

} // namespace HueSatTesting
