/*
 * Checks the event image scheme and the play-range image on three levels: handle geometry as plain
 * arithmetic, single drawing calls into a small picture, and a whole window driven by hover and
 * clicks. Both fixtures first swap the program's skin for one of solid colours, so a pixel read
 * back names the resource that drew it, and put the earlier description back at the end. The
 * scheme fixture builds its scheme only after that swap and drops it before the swap is undone.
 * The window tests also install the scheme globally and remove it again as their last step. One
 * test compares a crop of the window with a stored reference picture.
 */
#include "app/scheme/ptesseleventimagescheme.h"
#include "app/scheme/ptesselplayrangeeventimage.h"

#include "tessel/tests/editors/timeview/eventimageschemetesting.h"
#include "tessel/tests/editors/timeview/meventimagetesting.h"

#include "base/components/fcomponentregistry.h"
#include "base/object/finitializer.h"
#include "editors/range/prangeselection.h"
#include "gui/editing/gmanipulator.h"
#include "gui/editing/gselection.h"
#include "gui/schemes/uscheme.h"
#include "testsupport/referenceimage.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using EventImageSchemeTesting::SchemeDrawingTest;
using EventImageSchemeTesting::SchemeEvent;

// The solid pictures the skin gives the scheme, one colour each, so that a
// pixel tells which resource drew it.
constexpr uint32 kAppSchemeShader[] = {0x102030, 0x203040, 0x304050, 0x405070};
// Paired by index with kAppSchemeShader. The steps of 4 give each shader its own range of event
// heights: an event 13 high gets the 12-pixel picture, one 17 high the 16-pixel picture.
constexpr int32 kAppSchemeShaderHeights[] = {4, 8, 12, 16};
constexpr uint32 kAppSchemeSizerLeft = 0xE01010;
constexpr uint32 kAppSchemeSizerRight = 0x10E010;
constexpr uint32 kAppSchemeMuteWhite = 0xF8F8F0;
constexpr uint32 kAppSchemeMuteBlack = 0x080810;
constexpr uint32 kAppSchemeRepeat = 0xE0E010;
constexpr uint32 kAppSchemeHilite = 0x10E0E0;
constexpr uint32 kAppSchemeOverlap = 0xE010E0;
constexpr uint32 kAppSchemeBlackGlyph = 0x303030;
constexpr uint32 kAppSchemeGreyGlyph = 0xD0D0D0;

// Fills a picture with one opaque colour and hangs it on the named bitmap node. The assertion
// leaves only this helper, so a missing name marks the test as failed but the caller carries on
// with the next resource.
void appSchemeGive(UIDescription* description, const char* name, int32 width, int32 height, uint32 colour)
{
    // The null check turns a description that failed to parse into a failed assertion with the
    // resource's name instead of a crash.
    FBitmapNode* node = description ? description->findBitmapNode(name) : nullptr;
    ASSERT_NE(node, nullptr) << name;
    Platform::Image picture;
    picture.allocate(width, height);
    for (int32 y = 0; y < height; ++y)
        for (int32 x = 0; x < width; ++x)
            picture.setPixel(x, y, 0xFF000000 | colour);
    auto* bitmap = new UDIBitmap;
    bitmap->setFromImage(picture);
    node->setBitmap(bitmap);
    // Gives up the reference from new; from here the bitmap lives only through the node.
    bitmap->release();
}

// The scheme's bitmaps and two fonts of solid 4 x 7 glyphs for "A" to "D",
// once per program.
// The test's own description, installed for each test: merged into one an
// earlier test left (the program's skin has the same names), the earlier
// resources would win.
UIDescription* appSchemeGiveSkinItsResources()
{
    // Retained before the wizard lets go of it, since the wizard may hold the last reference. The
    // caller receives that reference, or null if no description was installed, and must release it
    // after putting the description back.
    UIDescription* before = UIWizard::instance()->peekDescription();
    if (before) before->retain();
    UIWizard::instance()->setDescription(nullptr);
    std::string text = "<skin><resources>";
    // The first four entries must stay the shaders in ascending height, because the loop below
    // pairs them by index with the colour and height tables. The order of the others is free, as
    // they are filled by name.
    const char* names[] = {
        "bmEventShader0",     "bmEventShader1", "bmEventShader2", "bmEventShader4", "bmSizerL",
        "bmSizerR",           "bmMuteW",        "bmMuteB",        "bmRepeat",       "bmEventHiliteZone",
        "bmEventOverlapZone", "glyphsBlack",    "glyphsGrey"};
    for (const char* name : names)
        text += std::string("<bitmap name='") + name + "' path='" + name + ".png'/>";
    // Four columns over a 16 x 7 bitmap make each glyph 4 x 7. Characters outside "ABCD" have no
    // glyph here, so event names in these tests keep to those letters.
    text += "<bitmapfont name='bfAZLCD67black50' bitmap='glyphsBlack' chars='ABCD' columns='4'/>"
            "<bitmapfont name='bfAZLCD67ltgray' bitmap='glyphsGrey' chars='ABCD' columns='4'/>"
            "</resources></skin>";
    UIWizard::instance()->parseText(text.c_str());
    UIDescription* description = UIWizard::instance()->peekDescription();
    for (int32 i = 0; i < 4; ++i)
        appSchemeGive(description, names[i], 5, kAppSchemeShaderHeights[i], kAppSchemeShader[i]);
    appSchemeGive(description, "bmSizerL", 8, 13, kAppSchemeSizerLeft);
    appSchemeGive(description, "bmSizerR", 8, 13, kAppSchemeSizerRight);
    appSchemeGive(description, "bmMuteW", 12, 12, kAppSchemeMuteWhite);
    appSchemeGive(description, "bmMuteB", 12, 12, kAppSchemeMuteBlack);
    appSchemeGive(description, "bmRepeat", 10, 10, kAppSchemeRepeat);
    appSchemeGive(description, "bmEventHiliteZone", 3, 13, kAppSchemeHilite);
    appSchemeGive(description, "bmEventOverlapZone", 3, 8, kAppSchemeOverlap);
    appSchemeGive(description, "glyphsBlack", 16, 7, kAppSchemeBlackGlyph);
    appSchemeGive(description, "glyphsGrey", 16, 7, kAppSchemeGreyGlyph);
    // Sent only after each bitmap has its picture, so that listeners reading the skin now find the
    // finished resources.
    UGuiDescription::notifySkinChanged();
    return before;
}

// The shade of a colour as the look defines it: lightness and saturation
// times the factors through the colour's own conversions, at most 255.
uint32 appSchemeShade(uint32 rgb, float lightnessFactor, float saturationFactor)
{
    // Must round as the scheme does, since the tests compare exact pixels. The products are cut to
    // int, not rounded: a lightness of 101 times 0.5 gives 50. The cap matters for factors above
    // 1: 255 times 1.05 is 267 and becomes 255.
    UColor colour = UColor::fromRgb(rgb);
    int hue = 0, lightness = 0, saturation = 0;
    colour.getHSL(hue, lightness, saturation);
    colour.setHSL(hue, std::min(255, int(float(lightness) * lightnessFactor)),
                  std::min(255, int(float(saturation) * saturationFactor)));
    // The mask drops the top byte, so the result compares directly with 0xRRGGBB constants and
    // with pixels that had their alpha removed.
    return colour.getRGB() & 0xFFFFFF;
}

// A named colour of the current scheme for a scope.
class AppSchemeNamedColour
{
public:
    // Keeps the name's pointer, not a copy of the text, so the string must outlive the object; the
    // tests pass literals. Declare the colour before this object, so that it is destroyed after
    // the name has been taken back.
    AppSchemeNamedColour(const char* name, const UColor* colour) : name(name)
    {
        UScheme::current()->setNamedColor(name, colour);
    }
    // Passes null, not an earlier value: what the name held before the constructor ran is not
    // remembered, so two of these for one name do not nest.
    ~AppSchemeNamedColour() { UScheme::current()->setNamedColor(name, nullptr); }
    // A copy would take the name back a second time, and at the end of the wrong scope.
    AppSchemeNamedColour(const AppSchemeNamedColour&) = delete;
    AppSchemeNamedColour& operator=(const AppSchemeNamedColour&) = delete;

private:
    const char* name;
};

// Fixture for tests that call the scheme's drawing methods directly, without a window. Each test
// gets a new scheme, so its caches and its count of shade computations start empty.
class AppEventSchemeTest : public SchemeDrawingTest
{
protected:
    void SetUp() override
    {
        SchemeDrawingTest::SetUp();
        // The skin has to be in place before the scheme is constructed on the next line, so that
        // the scheme meets the solid test bitmaps from the start.
        before = appSchemeGiveSkinItsResources();
        scheme = std::make_unique<PTesselEventImageScheme>();
    }
    void TearDown() override
    {
        // The scheme goes first, while the description whose bitmaps it uses is still installed.
        scheme.reset();
        UIWizard::instance()->setDescription(before);
        // Balances the retain made when the test skin was installed, and comes after
        // setDescription so that the object is not lost in between.
        if (before) before->releaseRef();
        UGuiDescription::notifySkinChanged();
        SchemeDrawingTest::TearDown();
    }

    std::unique_ptr<PTesselEventImageScheme> scheme;
    // The description to put back, holding one reference; null when the program had none.
    UIDescription* before = nullptr;
};

// Pins the sizes at which each handle appears. Height has a gap: at width 100 the handles exist at
// 34 and 41 but not at 35, 38 or 40. At height 20 the width decides: sizers from 17, the repeat
// handle from 20, the name from 29. The scheme is built without the test skin, so these limits do
// not rest on its bitmaps.
TEST(AppEventSchemeGeometry, HandlesFollowTheEventsHeightAndWidth)
{
    PTesselEventImageScheme scheme;
    struct Case
    {
        int32 width;
        int32 height;
        bool sizers;
        // Expected answer of getSplitHandleRect. In the table it goes together with the sizers,
        // between which the strip lies.
        bool grip;
        bool repeat;
        // Expected answer of getTakeHandleRect. It does not need the sizers' width: at 16 x 20 it
        // is there while they are not, and at 100 x 17 it is the other way round.
        bool stack;
        bool name;
    };
    const Case cases[] = {
        {100, 34, true, true, true, true, true},      {100, 35, false, false, false, false, false},
        {100, 38, false, false, false, false, false}, {100, 40, false, false, false, false, false},
        {100, 41, true, true, true, true, true},      {16, 20, false, false, false, true, false},
        {17, 20, true, true, false, true, false},     {19, 20, true, true, false, true, false},
        {20, 20, true, true, true, true, false},      {28, 20, true, true, true, true, false},
        {29, 20, true, true, true, true, true},       {100, 17, true, true, true, false, true},
    };
    for (const Case& c : cases)
    {
        // Offset from the origin, so that a limit tested against right or bottom instead of width
        // or height would show up.
        const URect event(10, 5, 10 + c.width, 5 + c.height);
        URect out;
        const std::string what = std::to_string(c.width) + " x " + std::to_string(c.height);
        EXPECT_EQ(scheme.getSizeHandleRect(event, MEventImageScheme::kStartEdge, out), c.sizers) << what;
        EXPECT_EQ(scheme.getSizeHandleRect(event, MEventImageScheme::kEndEdge, out), c.sizers) << what;
        EXPECT_EQ(scheme.getSplitHandleRect(event, out), c.grip) << what;
        EXPECT_EQ(scheme.getRepeatHandleRect(event, out), c.repeat) << what;
        EXPECT_EQ(scheme.getTakeHandleRect(event, out), c.stack) << what;
        EXPECT_EQ(scheme.getNameRect(event, URect(0, 0, 500, 100), out), c.name) << what;
        EXPECT_TRUE(scheme.getMuteButtonRect(event, out))
            << what << ": the mute indicator always has a place";
    }

    // Where the handles of a 100 x 30 event at (10, 5) lie.
    const URect event(10, 5, 110, 35);
    // The expected rectangles follow from the event's edges. The sizers are 8 x 13 in the bottom
    // corners: 35 - 13 = 22 and 110 - 8 = 102. The split strip runs from the left sizer's end, 18,
    // to one pixel into the right sizer, 103. The 10 x 10 repeat handle ends 3 above the bottom,
    // the 12 x 12 mute indicator starts 3 below the top, and the 12 x 12 take handle ends 2 above
    // the bottom.
    URect out;
    ASSERT_TRUE(scheme.getSizeHandleRect(event, MEventImageScheme::kStartEdge, out));
    EXPECT_EQ(out, URect(10, 22, 18, 35));
    ASSERT_TRUE(scheme.getSizeHandleRect(event, MEventImageScheme::kEndEdge, out));
    EXPECT_EQ(out, URect(102, 22, 110, 35));
    ASSERT_TRUE(scheme.getSplitHandleRect(event, out));
    EXPECT_EQ(out, URect(18, 22, 103, 35));
    ASSERT_TRUE(scheme.getRepeatHandleRect(event, out));
    EXPECT_EQ(out, URect(100, 22, 110, 32));
    ASSERT_TRUE(scheme.getMuteButtonRect(event, out));
    EXPECT_EQ(out, URect(98, 8, 110, 20));
    ASSERT_TRUE(scheme.getTakeHandleRect(event, out));
    EXPECT_EQ(out, URect(10, 21, 22, 33));
    // With a default-constructed visible rectangle the name is not shifted: it starts 4 right of
    // and 1 below the event's corner and runs to the event's right edge.
    ASSERT_TRUE(scheme.getNameRect(event, URect(), out));
    EXPECT_EQ(out, URect(14, 6, 110, 20));
}

// The area starts 18 rows below the event's top and stops 2 above its bottom. At height 31 that
// leaves rows 23 to 33, eleven of them; at height 30 only ten remain and the call answers false.
TEST(AppEventSchemeGeometry, TheContentAreaNeedsElevenRowsBelowTheNameBar)
{
    PTesselEventImageScheme scheme;
    struct Case
    {
        int32 height;
        bool valid;
    };
    for (const Case c : {Case{20, false}, Case{30, false}, Case{31, true}, Case{60, true}})
    {
        // Starts with odd values to show that a refused call clears the rectangle instead of
        // leaving it untouched.
        URect out(1, 2, 3, 4);
        EXPECT_EQ(scheme.getInnerRect(URect(10, 5, 90, 5 + c.height), out), c.valid) << c.height;
        if (c.valid)
            EXPECT_EQ(out, URect(10, 23, 90, 5 + c.height - 2)) << c.height;
        else
            EXPECT_EQ(out, URect(0, 0, 0, 0)) << c.height;
    }
}

// Follows one event colour through its three uses. Hover and selection change the background
// alone, while the contents pen and the outline keep their own factors of the plain colour. Mute
// replaces the event's colour by fixed greys, one for the background and another for both pens.
TEST_F(AppEventSchemeTest, BackgroundPensAndOutlineTakeTheirShadesOfTheEventColour)
{
    constexpr uint32 kColour = 0x3080C0;
    struct Case
    {
        uint32 colour;
        bool hovered;
        bool selected;
        bool muted;
        uint32 back;
        uint32 contents;
        uint32 outline;
        const char* what;
    };
    // The last row tests the cap: white hovered would get a lightness of 255 * 1.05 = 267, which
    // is held at 255 and so stays white.
    const Case cases[] = {
        {kColour, false, false, false, kColour, appSchemeShade(kColour, 0.5f, 1.0f),
         appSchemeShade(kColour, 0.85f, 0.5f), "plain"},
        {kColour, true, false, false, appSchemeShade(kColour, 1.05f, 0.95f),
         appSchemeShade(kColour, 0.5f, 1.0f), appSchemeShade(kColour, 0.85f, 0.5f), "hovered"},
        {kColour, false, true, false, appSchemeShade(kColour, 0.85f, 0.75f),
         appSchemeShade(kColour, 0.5f, 1.0f), appSchemeShade(kColour, 0.85f, 0.5f), "selected"},
        {kColour, true, true, false, appSchemeShade(kColour, 1.05f, 0.95f),
         appSchemeShade(kColour, 0.5f, 1.0f), appSchemeShade(kColour, 0.85f, 0.5f),
         "hovered wins over selected"},
        {kColour, true, false, true, appSchemeShade(0xB4B4B4, 1.05f, 0.95f),
         appSchemeShade(0xA0A0A0, 0.5f, 1.0f), appSchemeShade(0xA0A0A0, 0.85f, 0.5f), "muted and hovered"},
        {kColour, false, false, true, 0xB4B4B4, appSchemeShade(0xA0A0A0, 0.5f, 1.0f),
         appSchemeShade(0xA0A0A0, 0.85f, 0.5f), "muted"},
        {0xFFFFFF, true, false, false, 0xFFFFFF, appSchemeShade(0xFFFFFF, 0.5f, 1.0f),
         appSchemeShade(0xFFFFFF, 0.85f, 0.5f), "a hovered white event stays white"},
    };
    for (const Case& c : cases)
    {
        // 60 wide, 34 high: content below the name bar, the shader in rows 0..15.
        MEventImageDrawRecord record = recordFor(URect(20, 10, 80, 50), UColor::fromRgb(c.colour));
        record.hover = c.hovered;
        record.selected = c.selected;
        record.muted = c.muted;
        // Filled by hand because no image prepares the record here; the 40-row event is high
        // enough for a valid area.
        scheme->getInnerRect(record.eventRect, record.innerRect);
        paint(
            [&](UDrawPort& port)
            {
                // Has to run before the line is drawn, since it leaves the contents pen set in the
                // port. An assertion inside the lambda leaves only the lambda, so the pixel checks
                // below still run.
                ASSERT_TRUE(scheme->drawBackground(port, record));
                // The image draws its contents with the pen the background left.
                port.moveTo(Veltraxon::Point(30, 40));
                port.lineTo(Veltraxon::Point(60, 40));
                scheme->drawLabels(port, record, nullptr, nullptr);
            });
        // Row 35 lies below the shader, which covers rows 10 to 25, and off the contents line in
        // row 40, so only the background colour can be there.
        EXPECT_EQ(rgbAt(50, 35), c.back) << c.what;
        EXPECT_EQ(rgbAt(45, 40), c.contents) << c.what;
        EXPECT_EQ(rgbAt(20, 30), c.outline) << c.what << ": the left edge";
        EXPECT_EQ(rgbAt(50, 48), c.outline) << c.what << ": the bottom line";
        EXPECT_EQ(rgbAt(80, 30), c.outline) << c.what << ": the right edge, one column right of the event";
        // The event's rectangle ends at 50, yet the outline closes in row 48; row 49 must still
        // show the canvas.
        EXPECT_EQ(rgbAt(50, 49), EventImageSchemeTesting::kSchemeBackground)
            << c.what << ": the last row is left";
    }
}

// Counts how often a shade is really computed. The key is the colour together with its use, so a
// change of state or colour costs only the shades not met before. Only drawBackground is called,
// so the outline's shade does not enter the counts.
TEST_F(AppEventSchemeTest, EachColourIsShadedOncePerUseAndTheCachesOutliveSkinChanges)
{
    MEventImageDrawRecord record = recordFor(URect(20, 10, 80, 50), UColor::fromRgb(0x6040A0));
    record.hover = true;
    paint([&](UDrawPort& port) { scheme->drawBackground(port, record); });
    // The hovered background and the contents pen.
    EXPECT_EQ(scheme->countShadeComputations(), 2);
    paint([&](UDrawPort& port) { scheme->drawBackground(port, record); });
    EXPECT_EQ(scheme->countShadeComputations(), 2) << "the second drawing finds both shades";
    scheme->skinChanged();
    paint([&](UDrawPort& port) { scheme->drawBackground(port, record); });
    EXPECT_EQ(scheme->countShadeComputations(), 2) << "a skin change keeps the caches";
    record.hover = false;
    record.selected = true;
    paint([&](UDrawPort& port) { scheme->drawBackground(port, record); });
    // One more and not two: the contents pen of this colour is still cached from the hovered
    // drawing.
    EXPECT_EQ(scheme->countShadeComputations(), 3) << "selected is a use of its own";
    record.color = UColor::fromRgb(0x6040A1);
    paint([&](UDrawPort& port) { scheme->drawBackground(port, record); });
    // A colour differing by one in blue shares nothing with the first: its selected background and
    // its contents pen are both new, 3 + 2 = 5.
    EXPECT_EQ(scheme->countShadeComputations(), 5) << "another colour";
    // Made after the selected drawing of 0x6040A0, so the copy finds both shades it needs. Its
    // counter starts at zero instead of taking over the 5.
    PTesselEventImageScheme copy(*scheme);
    record.color = UColor::fromRgb(0x6040A0);
    paint([&](UDrawPort& port) { copy.drawBackground(port, record); });
    EXPECT_EQ(copy.countShadeComputations(), 0) << "a copy has the caches";
}

// The comparison is strict: an event of 16 rows gets the 12-pixel shader, and only 17 rows allow
// the 16-pixel one. At 4 rows even the lowest shader is not lower than the event, so there is
// none.
TEST_F(AppEventSchemeTest, TheShaderIsTheLastOneLowerThanTheEvent)
{
    struct Case
    {
        int32 height;
        int32 shader; // index, -1 none
    };
    for (const Case c : {Case{4, -1}, Case{5, 0}, Case{13, 2}, Case{16, 2}, Case{17, 3}, Case{60, 3}})
    {
        // Compared by pointer with the scheme's own list, so the test also fixes that list's order
        // from low to high.
        UBitmap* found = scheme->findShader(c.height);
        EXPECT_EQ(found, c.shader < 0 ? nullptr : scheme->getShaders()[size_t(c.shader)]) << c.height;
    }
    // 13 rows high, from 10 to 22, which selects the 12-pixel shader at index 2.
    MEventImageDrawRecord record = recordFor(URect(20, 10, 80, 23), UColor::fromRgb(0x808080));
    paint([&](UDrawPort& port) { scheme->drawBackground(port, record); });
    // Rows 10 to 21 over the full 60 columns make 720 pixels. The edges count too, because
    // drawLabels, which follows in the other tests, is not called here.
    EXPECT_EQ(countColour(20, 10, 80, 22, kAppSchemeShader[2]), 60 * 12)
        << "the 12-pixel shader across the event";
    EXPECT_EQ(countColour(0, 0, kWidth, kHeight, kAppSchemeShader[3]), 0);
    record = recordFor(URect(20, 10, 80, 14), UColor::fromRgb(0x808080));
    paint([&](UDrawPort& port) { scheme->drawBackground(port, record); });
    for (uint32 shader : kAppSchemeShader)
        EXPECT_EQ(countColour(0, 0, kWidth, kHeight, shader), 0) << "a 4-pixel event has no shader";
}

// The name bar is drawn only for selected events: black, or grey 0x6E6E6E when muted. The same
// choice switches the name to the light font, since the dark glyphs would be hard to see on the
// bar.
TEST_F(AppEventSchemeTest, TheSelectedNameBarAndTheNameFontFollowSelectionAndMute)
{
    SchemeEvent* event = addEvent(content, 0.0, 1.0, u"ABCD");
    struct Case
    {
        bool selected;
        bool muted;
        uint32 bar;
        uint32 glyph;
    };
    for (const Case c :
         {Case{true, true, 0x6E6E6E, kAppSchemeGreyGlyph}, Case{true, false, 0x000000, kAppSchemeGreyGlyph},
          Case{false, false, 0x8090A0, kAppSchemeBlackGlyph}})
    {
        MEventImageDrawRecord record = recordFor(URect(20, 10, 120, 50), UColor::fromRgb(0x8090A0));
        record.selected = c.selected;
        record.muted = c.muted;
        scheme->getInnerRect(record.eventRect, record.innerRect);
        paint(
            [&](UDrawPort& port)
            {
                // The body in the event's own colour, so that the bar shows alone.
                port.setBrush(UBrush(c.muted ? UColor(UColor::kGray40) : record.color));
                // Stands in for drawBackground, whose shader would otherwise colour the rows in
                // which the bar is read.
                port.fillRect(URect(21, 11, 120, 49));
                scheme->drawLabels(port, record, event, context.get());
            });
        const std::string what = std::string(c.selected ? "selected" : "plain") + (c.muted ? " muted" : "");
        // Column 100 is far right of the name, whose four glyphs end near column 40, so the pixel
        // shows the bar and not a letter.
        EXPECT_EQ(rgbAt(100, 12), c.muted && !c.selected ? 0xB4B4B4u : c.bar) << what << ": the name bar";
        EXPECT_GT(countColour(24, 11, 50, 25, c.glyph), 0) << what << ": the name's font";
        EXPECT_EQ(rgbAt(100, 30), c.muted ? 0xB4B4B4u : 0x8090A0u) << what << ": below the bar";
    }
    // The last argument is the selected state, which picks the white or the black bitmap.
    paint([&](UDrawPort& port) { scheme->drawMuteButton(port, URect(50, 20, 62, 32), true); });
    EXPECT_EQ(rgbAt(55, 25), kAppSchemeMuteWhite) << "a selected event's mute indicator is white";
    paint([&](UDrawPort& port) { scheme->drawMuteButton(port, URect(50, 20, 62, 32), false); });
    EXPECT_EQ(rgbAt(55, 25), kAppSchemeMuteBlack);
}

// Draws the same half-hidden event with both schemes. The default scheme moves the name to the
// visible left edge, while the play-range scheme leaves it at the event's start, 4 pixels inside.
TEST_F(AppEventSchemeTest, ANameSlidesIntoViewExceptInThePlayRangeScheme)
{
    SchemeEvent* event = addEvent(content, 0.0, 1.0, u"AB");
    PTesselPlayRangeEventImageScheme playRange;
    // The cast gives both list elements one pointer type; without it the type of the braced list
    // could not be deduced.
    for (PTesselEventImageScheme* each : {scheme.get(), static_cast<PTesselEventImageScheme*>(&playRange)})
    {
        const bool slides = each == scheme.get();
        // The event starts 40 pixels left of the visible part.
        MEventImageDrawRecord record = recordFor(URect(10, 10, 150, 30), UColor::fromRgb(0x8090A0));
        // Only the record says that columns left of 50 are hidden. They are still painted, which
        // is why a name that did not slide can be found at column 14.
        record.visibleRect = URect(50, 0, kWidth, kHeight);
        paint([&](UDrawPort& port) { each->drawLabels(port, record, event, context.get()); });
        // Two glyphs of 4 columns make the name 8 wide, hence the ranges 50 to 57 here and 14 to
        // 21 below.
        EXPECT_EQ(countColour(50, 11, 58, 25, kAppSchemeBlackGlyph) > 0, slides)
            << "at the visible left edge";
        EXPECT_EQ(countColour(14, 11, 22, 25, kAppSchemeBlackGlyph) > 0, !slides) << "at the event's start";
    }
    EXPECT_TRUE(scheme->keepsNameVisible());
    EXPECT_FALSE(playRange.keepsNameVisible());
}

// The grip is drawn by drawLabels when the record says hovered, whereas sizers and repeat handle
// are drawn by separate calls once their rectangles exist.
TEST_F(AppEventSchemeTest, TheHoveredEventShowsItsGripAndTheHandlesTheirBitmaps)
{
    MEventImageDrawRecord record = recordFor(URect(20, 10, 120, 40), UColor::fromRgb(0x8090A0));
    record.hover = true;
    paint(
        [&](UDrawPort& port)
        {
            scheme->drawLabels(port, record, nullptr, nullptr);
            URect handle;
            for (int32 edge : {MEventImageScheme::kStartEdge, MEventImageScheme::kEndEdge})
                if (scheme->getSizeHandleRect(record.eventRect, edge, handle))
                    scheme->drawSizeHandle(port, handle, edge, true);
            // Drawn last on purpose: the repeat handle at 110 to 119, rows 27 to 36, covers the
            // upper part of the right sizer. So the repeat colour is read at row 28 and the
            // sizer's at row 38, just below it.
            if (scheme->getRepeatHandleRect(record.eventRect, handle)) scheme->drawRepeatHandle(port, handle);
        });
    // The grip strip between the sizers, one row in and one up: rows 27..37.
    EXPECT_EQ(rgbAt(60, 27), kAppSchemeHilite);
    EXPECT_EQ(rgbAt(60, 37), kAppSchemeHilite);
    EXPECT_NE(rgbAt(60, 38), kAppSchemeHilite);
    EXPECT_EQ(rgbAt(22, 35), kAppSchemeSizerLeft);
    EXPECT_EQ(rgbAt(115, 38), kAppSchemeSizerRight);
    EXPECT_EQ(rgbAt(112, 28), kAppSchemeRepeat);
    record.hover = false;
    paint([&](UDrawPort& port) { scheme->drawLabels(port, record, nullptr, nullptr); });
    EXPECT_EQ(countColour(0, 0, kWidth, kHeight, kAppSchemeHilite), 0) << "no grip on an event not hovered";
}

// The event colour is looked up at each call: the scheme existed before "eventBack" was named and
// still returns the new value. The range colours, in contrast, are handed to PRangeSelection when
// a scheme is constructed.
TEST_F(AppEventSchemeTest, TheDefaultColourAndTheRangeColoursComeFromTheScheme)
{
    UColor colour;
    ASSERT_TRUE(scheme->getEventBackColor(colour));
    EXPECT_EQ(colour.getRGB() & 0xFFFFFF, 0xC8C8C8u) << "without \"eventBack\"";
    const UColor back = UColor::fromRgb(0x405060);
    AppSchemeNamedColour named("eventBack", &back);
    ASSERT_TRUE(scheme->getEventBackColor(colour));
    EXPECT_EQ(colour.getRGB() & 0xFFFFFF, 0x405060u);

    // These colours are static and shared by the whole program, so they are saved here and put
    // back below; otherwise later tests would see 0x123456.
    const UColor objectBefore = PRangeSelection::getObjectColor();
    const UColor backBefore = PRangeSelection::getBackColor();
    {
        const UColor object = UColor::fromRgb(0x123456);
        AppSchemeNamedColour rangeObject("rangeObject", &object);
        // Constructed only for its side effect on the range colours.
        PTesselEventImageScheme made;
        EXPECT_EQ(PRangeSelection::getObjectColor().getRGB() & 0xFFFFFF, 0x123456u);
        EXPECT_EQ(PRangeSelection::getBackColor().getRGB(), backBefore.getRGB())
            << "a missing \"rangeBack\" leaves the selection's own";
    }
    PRangeSelection::setObjectColor(objectBefore);
    PRangeSelection::setBackColor(backBefore);
    EXPECT_FALSE(scheme->wantsOverlapMarking());
    CmLinkedList marks;
    // Null arguments are fine here because the default scheme marks no overlaps and answers false.
    EXPECT_FALSE(scheme->collectMarks(nullptr, nullptr, marks));
}

// ---------------------------------------------------------------------------
// The play-range image

using namespace EventImageTesting;

// Test kinds that answer the play order's class names.
class RangeTrack : public ViewPart
{
public:
    explicit RangeTrack(MDataNode* node) : ViewPart(node) {}
    RangeTrack(const RangeTrack& other) = default;
    const char* className() const override { return "RangeTrack"; }
    bool isA(const char* name) const override
    {
        // The null test comes first since strcmp must not be given a null pointer. Other names go
        // on to ViewPart, so the base kinds still match.
        return (name && std::strcmp(name, "MPlayRangeTrackEvent") == 0) || ViewPart::isA(name);
    }
    CmObject* clone() const override { return new RangeTrack(*this); }
    // Together with isPart below this makes an owner built on ViewPart pass as a track.
    bool isTrack() const override { return true; }
    bool isPart() const override { return false; }
};

// An event that can be a play range or an ordinary one. The flag only changes the answer of isA,
// so tests can put both kinds side by side with otherwise equal behaviour.
class RangeEvent : public ViewEvent
{
public:
    RangeEvent(double start, double length, bool range) : ViewEvent(start, length), range(range) {}
    RangeEvent(const RangeEvent& other) = default;
    const char* className() const override { return "RangeEvent"; }
    bool isA(const char* name) const override
    {
        return (range && name && std::strcmp(name, "MPlayRangeEvent") == 0) || ViewEvent::isA(name);
    }
    CmObject* clone() const override { return new RangeEvent(*this); }
    // Uses only letters for which the test fonts have glyphs.
    const char16* getName() const override { return u"AB"; }
    bool range;
};

// Fixture for the play-range image inside a real view and window. It differs from the scheme
// fixture in that drawing, hovering and clicking go through the view, as they do in the program.
class PlayRangeImageTest : public EventImageTest
{
protected:
    void SetUp() override
    {
        FInitializer::runAll();
        before = appSchemeGiveSkinItsResources();
        // Set before build(false), so that the owner is already a RangeTrack when the view is
        // made.
        makeOwner = [](MDataNode* node) -> ViewPart* { return new RangeTrack(node); };
        build(false);
        // Only possible after build, because the image is constructed for the view it is attached
        // to.
        view()->setViewImage(new PTesselPlayRangeEventImage(view()));
    }
    // Inserts the event into the content and returns a plain pointer for the test to use; the test
    // does not release it. Pass false for an event that does not answer to the play-range class
    // name.
    RangeEvent* addRange(double start, double length, bool range = true)
    {
        auto* event = new RangeEvent(start, length, range);
        insertEvent(content, event);
        return event;
    }
    void TearDown() override
    {
        // The base goes first, so that the view and its image are taken down while the test skin
        // is still installed.
        EventImageTest::TearDown();
        UIWizard::instance()->setDescription(before);
        if (before) before->releaseRef();
    }
    GSelection* selection() { return view()->getSelection(); }

    UIDescription* before = nullptr;
};

// Goes through the registry by class names, as the program would, and then calls create directly
// with an object that is no time view to get null. Components made this way belong to the caller,
// hence the releaseRef calls.
TEST_F(PlayRangeImageTest, TheComponentIsMadeOnlyForATimeView)
{
    CmObject* made = FComponentRegistry::instance()->createComponent(static_cast<CmObject*>(view()),
                                                                     "MEventImage", "PPlayRangeEventImage");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("PTesselPlayRangeEventImage"));
    EXPECT_TRUE(made->isA("MEventImage"));
    made->releaseRef();
    EXPECT_EQ(PTesselPlayRangeEventImage::create(static_cast<CmObject*>(frame)), nullptr) << "no MTimeView";
    CmObject* transpose = FComponentRegistry::instance()->createComponent(
        static_cast<CmObject*>(view()), "MEventImage", "PTransposeEventImage");
    ASSERT_NE(transpose, nullptr);
    EXPECT_TRUE(transpose->isA("PTesselTransposeEventImage"));
    transpose->releaseRef();
    EXPECT_NE(view()->getOverlapRects(), nullptr)
        << "the view collects overlap zones although the default scheme asks for none";
}

// Only a double click without modifiers gets the special handling. It selects the clicked event
// alone and returns a null manipulator so that no drag starts; the locators move only if the event
// is a play range. For the second event that means 30 and 30 + 5 = 35.
TEST_F(PlayRangeImageTest, ADoubleClickSelectsTheRangeAloneAndSetsTheLocators)
{
    useTool();
    RangeEvent* first = addRange(10.0, 10.0);
    RangeEvent* second = addRange(30.0, 5.0);
    RangeEvent* other = addRange(40.0, 5.0, false);
    struct Case
    {
        RangeEvent* event;
        int32 modifiers;
        int32 doubleClick;
        bool locators;
        bool consumed;
        const char* what;
    };
    const Case cases[] = {
        {second, 0, 2, true, true, "a double click"},
        {first, UController::kShift, 2, false, false, "shift: the base handling"},
        {other, 0, 2, false, true, "no play range: consumed, no locators"},
        {first, 0, 0, false, false, "a single click: the base handling"},
    };
    for (const Case& c : cases)
    {
        // Reset for each case to values away from the events' own limits, so that both a move and
        // the lack of one can be told apart.
        device->getCycleLeftValue().setTime(seconds(100.0));
        device->getCycleRightValue().setTime(seconds(200.0));
        selection()->removeAll();
        // Two events are selected beforehand, so a count of 1 afterwards proves that the click
        // replaced the selection instead of adding to it.
        selection()->add(first);
        selection()->add(other);
        UController::instance().setModifiers(c.modifiers);
        UController::instance().setDoubleClickState(c.doubleClick);
        // Clicks one second into the event, clear of its start.
        GManipulator* manipulator =
            image()->createManipulator(tool, Point(pixelOf(c.event->start + 1.0), 40));
        if (c.consumed)
        {
            ASSERT_NE(manipulator, nullptr) << c.what;
            EXPECT_TRUE(manipulator->isA("GNullManipulator")) << c.what << ": no drag follows";
        }
        // The shift case is left out here: its selection is up to the base handling.
        if (c.modifiers == 0)
        {
            EXPECT_EQ(selection()->count(), 1) << c.what;
            EXPECT_TRUE(selection()->contains(c.event)) << c.what << ": the only selection";
        }
        if (c.locators)
        {
            EXPECT_DOUBLE_EQ(device->getCycleLeft(), c.event->start) << c.what;
            EXPECT_DOUBLE_EQ(device->getCycleRight(), c.event->start + c.event->length) << c.what;
        }
        else
        {
            EXPECT_DOUBLE_EQ(device->getCycleLeft(), 100.0) << c.what;
            EXPECT_DOUBLE_EQ(device->getCycleRight(), 200.0) << c.what;
        }
        // Non-null in the consumed cases; the base handling may also return one, and whatever
        // comes back belongs to the test.
        if (manipulator) manipulator->releaseRef();
        // The controller is a singleton, so its forced state would otherwise carry over into the
        // next case.
        UController::instance().setModifiers(0);
        UController::instance().setDoubleClickState(-1);
    }
    // Without a tool there is no manipulator, even over a play range.
    EXPECT_EQ(image()->createManipulator(nullptr, Point(pixelOf(11.0), 40)), nullptr);
}

// Renders two ranges that share the time from 15 s to 20 s and reads the window's pixels. The
// checks depend on order: the overlap is read before any hover, and the sizers only after
// updateHoverRect and a second rendering.
TEST_F(PlayRangeImageTest, RangesShowSizersWhenHoveredButNoRepeatOrMuteAndMarkTheirOverlaps)
{
    // The handles the image draws through helpers are the default scheme's.
    PTesselEventImageScheme::install();
    MEventImage::eventImageOptions = MEventImage::kStartupOptions;
    // Gives the event rows 20 to 49 of the view; the pixel rows checked below are derived from
    // these limits.
    view()->rows[addRange(10.0, 10.0)] = {20, 50};
    view()->rows[addRange(15.0, 10.0)] = {20, 50};
    // What the window shows at a point of the view.
    Platform::Image picture;
    auto show = [&]
    {
        // Marks the whole window as dirty first, so that updateNow redraws everything and the
        // picture does not keep parts of an earlier state.
        window->invalidate();
        window->updateNow(true);
        ASSERT_TRUE(display.readPicture(window->getPlatformWindow(), picture));
    };
    auto rgb = [&](int32 x, int32 y)
    {
        Veltraxon::Point p(x, y), origin(0, 0);
        // View and window origin are both taken to global coordinates; their difference is the
        // place in the window's picture.
        view()->localToGlobal(p);
        window->localToGlobal(origin);
        return picture.getPixel(p.x - origin.x, p.y - origin.y) & 0xFFFFFF;
    };
    show();
    // The second range overlaps the first from 15 s to 20 s: the strip 3 to
    // 11 pixels above its bottom (rows 39..46).
    EXPECT_EQ(rgb(pixelOf(17.0), 42), kAppSchemeOverlap) << "the overlap zone";
    // At 22 s only the second range is present, in the same row, so the strip must have ended.
    EXPECT_NE(rgb(pixelOf(22.0), 42), kAppSchemeOverlap) << "beyond the overlap";

    // Hovering the second range: its sizers, no repeat or mute handle.
    image()->updateHoverRect(Point(pixelOf(23.0), 30));
    show();
    // The second range ends at 25 s. Three pixels before that, in row 45, lies within the 8 x 13
    // sizer, which covers rows 37 to 49.
    EXPECT_EQ(rgb(pixelOf(25.0) - 3, 45), kAppSchemeSizerRight);
    // Counted over the whole window, so a repeat or mute handle would be noticed wherever it was
    // drawn.
    int32 hilite = 0, repeatOrMute = 0;
    for (int32 y = 0; y < picture.getHeight(); ++y)
        for (int32 x = 0; x < picture.getWidth(); ++x)
        {
            const uint32 pixel = picture.getPixel(x, y) & 0xFFFFFF;
            hilite += pixel == kAppSchemeHilite;
            repeatOrMute += pixel == kAppSchemeRepeat || pixel == kAppSchemeMuteBlack;
        }
    EXPECT_GT(hilite, 0) << "the frame still highlights the strip between the sizers";
    EXPECT_EQ(repeatOrMute, 0);
    PTesselEventImageScheme::remove();
}

} // namespace

namespace
{

// The part of the window's picture that shows [left, right) x [top, bottom)
// of the view.
Platform::Image appSchemeCrop(const Platform::Image& picture, UView* view, UWindow* window, const URect& area)
{
    // Translated once for the area's corner; the loop then adds x and y. The area has to lie
    // within the window's picture, since no bounds are checked here.
    Veltraxon::Point corner(area.left, area.top), origin(0, 0);
    view->localToGlobal(corner);
    window->localToGlobal(origin);
    Platform::Image out;
    out.allocate(area.getWidth(), area.getHeight());
    for (int32 y = 0; y < area.getHeight(); ++y)
        for (int32 x = 0; x < area.getWidth(); ++x)
            out.setPixel(x, y,
                         picture.getPixel(corner.x - origin.x + x, corner.y - origin.y + y) | 0xFF000000);
    // Each pixel was made opaque on the way, so the comparison does not depend on the alpha the
    // display delivers.
    return out;
}

// The program's look of events through the plain event image: plain,
// selected, muted, selected and muted, hovered (grip strip, sizers, repeat
// and mute handles).
TEST_F(PlayRangeImageTest, EventsInTheirStatesLookAsTheReferenceShows)
{
    PTesselEventImageScheme::install();
    MEventImage::eventImageOptions = MEventImage::kStartupOptions;
    // Replaces the play-range image that SetUp attached, because this test shows the ordinary look
    // with all its handles.
    view()->setViewImage(new MEventImage(view()));
    std::vector<RangeEvent*> events;
    for (int32 i = 0; i < 5; ++i)
    {
        // Events of 10 s with gaps of 1 s start at 10, 21, 32, 43 and 54, so that no state's edges
        // touch its neighbour's.
        RangeEvent* event = addRange(10.0 + i * 11.0, 10.0, false);
        view()->rows[event] = {20, 54};
        events.push_back(event);
    }
    // Indices 2 and 3 are muted and 1 and 3 selected, which makes index 3 the combined state;
    // index 0 stays plain.
    events[2]->setMuted(true);
    events[3]->setMuted(true);
    view()->setViewerFlag(PTimeView::kSelectionShown, true);
    GSelection* selection = view()->getSelection();
    selection->add(events[1]);
    selection->add(events[3]);
    // 59 s falls in the middle of the last event, which runs from 54 s to 64 s, and makes it the
    // hovered one.
    image()->updateHoverRect(Point(pixelOf(59.0), 30));
    window->invalidate();
    window->updateNow(true);
    Platform::Image picture;
    ASSERT_TRUE(display.readPicture(window->getPlatformWindow(), picture));
    // Leaves a margin of 1 s on the left, 2 s on the right and 4 rows above and below the events,
    // so outlines drawn just outside an event are compared too.
    const Platform::Image states =
        appSchemeCrop(picture, view(), window, URect(pixelOf(9.0), 16, pixelOf(66.0), 58));
    // The comparison returns a message, and an empty one means that the pictures match; on a
    // mismatch the test prints the text.
    EXPECT_EQ(QuivraTesting::compareWithReference(states, QUIVRA_APP_TEST_DATA, "app-event-states"), "");
    PTesselEventImageScheme::remove();
}

} // namespace
