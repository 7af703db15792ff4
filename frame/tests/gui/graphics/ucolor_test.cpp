/*
 * Follows a colour from its 16-bit channels up to the skin that can override it by name. An 8-bit
 * value sits in the high byte of a channel, and the tests trace such values through packing, text,
 * HSV and HSL, platform components, archives and attributes. A lookup by name asks the skin's
 * description first, then reads the text itself, then takes the default; the description is
 * shared, so tests that change it put it back. The last tests cover the skin change notice and the
 * colour space, which takes its depth from the display installed beforehand.
 */
#include "gui/description/uguidescription.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/ucolorspace.h"
#include "gui/graphics/uplatformdisplay.h"

#include "base/archive/fattributes.h"
#include "base/object/fseam.h"
#include "base/strings/utranslator.h"
#include "frame/tests/gui/guitesting.h"
#include "platform/display/display.h"
#include "testsupport/translationtesting.h"

#include <gtest/gtest.h>

namespace
{

// Returns the colour's text as 8-bit characters, so that it can be compared with plain literals.
std::string text(const UColor& color)
{
    Veltraxon::String out;
    color.toString(out);
    return out.text8();
}

TEST(UColorTest, ChannelsHoldEightBitValuesInTheirHighByte)
{
    UColor c = UColor::fromRgb(0x123456);
    EXPECT_EQ(c.getRed(), 0x1200);
    EXPECT_EQ(c.getGreen(), 0x3400);
    EXPECT_EQ(c.getBlue(), 0x5600);
    EXPECT_EQ(c.getRGB(), 0x123456u);
    EXPECT_EQ(c.getIndex(), -1);
    // The top byte of the packed value is dropped, so an opaque ARGB value gives the same colour
    // as its RGB part.
    EXPECT_EQ(UColor::fromRgb(0xFF123456).getRGB(), 0x123456u);

    UColor white(UColor::kWhite);
    EXPECT_EQ(white.getRed(), 0xFF00);
    white.invert();
    EXPECT_EQ(white.getRGB(), 0u);
    UColor black;
    black.invert();
    // Inverting black gives 0xFF00 and not 0xFFFF: the low byte stays 0, so the result equals the
    // standard white.
    EXPECT_EQ(black.getBlue(), 0xFF00);
    // A literal int picks the standard colour, not the packed value.
    EXPECT_EQ(UColor(3).getRGB(), 0xEBEBEBu);
    EXPECT_EQ(UColor(99).getRGB(), 0u); // outside the table: black, never a read past it
}

TEST(UColorTest, EqualityByIndexForPaletteColours)
{
    UColor a = UColor::fromRgb(0x102030), b = UColor::fromRgb(0x102031);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
    // From here both colours have a palette index, and the index alone decides. They count as
    // equal although their blue channels still differ by one step.
    a.setIndex(5);
    b.setIndex(5);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    b.setIndex(6);
    EXPECT_FALSE(a == b);
}

TEST(UColorTest, ParsesAndPrintsTexts)
{
    struct Case
    {
        const char* text;
        bool parses;
        uint32 rgb;
    };
    // Names must match in case, so "Black" fails, while hex digits may be in either case. "#FF80"
    // fails because it is too short for six digits.
    const Case cases[] = {
        {"#ff8000", true, 0xFF8000},
        {"#FF8000", true, 0xFF8000},
        {"#FF80", false, 0},
        {"Black", false, 0},
        {"black70", true, 0x464646},
        {"gold", true, 0xFFCC66},
        {"#zz8000", true, 0x000000}, // scanning stops at the first bad digit; the rest stay 0
        {"", false, 0},
        {nullptr, false, 0},
    };
    for (const Case& c : cases)
    {
        // Starting from a colour that no case produces shows that a failed parse leaves the output
        // as it was.
        UColor out = UColor::fromRgb(0xABCDEF);
        EXPECT_EQ(UColor::parse(c.text, out), c.parses) << (c.text ? c.text : "null");
        EXPECT_EQ(out.getRGB(), c.parses ? c.rgb : 0xABCDEFu) << (c.text ? c.text : "null");
    }
    EXPECT_EQ(text(UColor(3)), "gray5"); // gray10 has gray5's value, found first
    EXPECT_EQ(text(UColor::fromRgb(0x010203)), "#010203");
    EXPECT_EQ(text(UColor::fromRgb(0xFFCC66)), "gold");
    UColor odd(0x1234, 0, 0); // a low byte: not a standard colour
    // Only the high bytes are printed: 0x1234 becomes 12 and its low byte 0x34 is lost in the
    // text.
    EXPECT_EQ(text(odd), "#120000");
}

TEST(UColorTest, HsvAndHslConversions)
{
    int h, s, v;
    UColor(UColor::kRed).getHSV(h, s, v);
    EXPECT_EQ((std::vector<int>{h, s, v}), (std::vector<int>{0, 255, 255}));
    UColor(UColor::kWhite).getHSV(h, s, v);
    EXPECT_EQ((std::vector<int>{h, s, v}), (std::vector<int>{0, 0, 255}));
    UColor::fromRgb(0x00FF00).getHSV(h, s, v);
    // Hue runs over 255 steps instead of 360 degrees, so green at 120 degrees becomes 120 * 255 /
    // 360 = 85.
    EXPECT_EQ(h, 85);

    struct Hsl
    {
        uint32 rgb;
        int hue, lightness, saturation;
    };
    // Results are cut to whole numbers. For 0xFFCC66 the largest and smallest channels are 255 and
    // 102, so lightness is 357 / 2 = 178, and the hue of 40 degrees becomes 40 * 255 / 360 = 28.
    // Pure red has lightness 255 / 2 = 127.
    const Hsl rows[] = {
        {0x808080, 0, 128, 0},     {0xFF0000, 0, 127, 255},  {0x00FF00, 85, 127, 255},
        {0x0000FF, 170, 127, 255}, {0xFFCC66, 28, 178, 255},
    };
    for (const Hsl& row : rows)
    {
        int hue, lightness, saturation;
        UColor::fromRgb(row.rgb).getHSL(hue, lightness, saturation);
        EXPECT_EQ((std::vector<int>{hue, lightness, saturation}),
                  (std::vector<int>{row.hue, row.lightness, row.saturation}))
            << std::hex << row.rgb;
    }
    UColor c;
    c.setHSL(0, 128, 0);
    EXPECT_EQ(c.getRGB(), 0x808080u);
    c.setHSL(0, 127, 255);
    // Going to HSL and back loses a step: red was measured at lightness 127, and 2 * 127 gives
    // 254, or 0xFE, instead of 0xFF.
    EXPECT_EQ(c.getRGB(), 0xFE0000u);
    UColor palette = UColor::fromRgb(0);
    palette.setIndex(7);
    palette.setHSL(0, 127, 255);
    EXPECT_EQ(palette.getIndex(), 7); // channels only

    UColor hue = UColor::fromRgb(0xFF0000);
    hue.setHue(85);
    // Hue 85 is a third of the way round, so full red turns into full green. The mask leaves the
    // red and blue bytes unchecked.
    EXPECT_EQ(hue.getRGB() & 0x00FF00, 0x00FF00u);
    UColor grey = UColor::fromRgb(0x404040);
    // A grey has no saturation, so there is no hue to turn and the colour stays the same.
    grey.setHue(100);
    EXPECT_EQ(grey.getRGB(), 0x404040u);

    // A plain product would leave black at 0. The expected value is the part of the factor above 1
    // taken of the full range: 0.5 * 255 = 127.5, cut to 127, or 0x7F.
    EXPECT_EQ(UColor().scaleLightness(1.5f).getRGB(), 0x7F7F7Fu);
    EXPECT_EQ(UColor::fromRgb(0x808080).scaleLightness(4.0f).getRGB(), 0xFFFFFFu); // capped at 255
    UColor mid(UColor(UColor::kBlack), UColor(UColor::kWhite), 0.5f);
    // Mixing works on whole 16-bit channels: half of 0xFF00 is 0x7F80, so the low byte is in use
    // here.
    EXPECT_EQ(mid.getRed(), 0x7F80);
}

TEST(UColorTest, ByNameTheSkinFirstThenTheTextThenTheDefault)
{
    EXPECT_EQ(UColor("gold", 0).getRGB(), 0xFFCC66u);
    EXPECT_EQ(UColor("#102030", 0).getRGB(), 0x102030u);
    // Neither the skin nor the text knows this name, so the second argument decides. It picks a
    // standard colour and is not a packed value.
    EXPECT_EQ(UColor("NoSuchColour", UColor::kBlue).getRGB(), 0x0000FFu);
    UGuiDescription::setColor("gold", UColor::fromRgb(0x123456));
    EXPECT_EQ(UColor("gold", 0).getRGB(), 0x123456u);
    // The description outlives the test, so its entry is removed. After that the name falls back
    // to the gold that the text itself stands for.
    UGuiDescription::getDescription()->removeColor("gold");
    EXPECT_EQ(UColor("gold", 0).getRGB(), 0xFFCC66u);
}

TEST(UColorTest, TheDescriptionInstallsTheNamedColoursAndWithoutThemNoNameIsFound)
{
    const FSeam* seam = FSeam::find("UColor::setNamedColors");
    ASSERT_NE(seam, nullptr);
    EXPECT_TRUE(seam->isInstalled()) << "installed when the library loads";
    UColor::changeNamedColor("gold", UColor::fromRgb(0x123456));
    EXPECT_EQ(UColor("gold", 0).getRGB(), 0x123456u) << "a change reaches the skin's description";

    // The call returns the functions that were installed, and they have to be kept to be put back
    // later. The empty set cuts colours off from the description without changing what it holds.
    const UColor::NamedColors before = UColor::setNamedColors({});
    EXPECT_FALSE(seam->isInstalled());
    EXPECT_EQ(UColor("gold", 0).getRGB(), 0xFFCC66u) << "the text's own colour";
    UColor::changeNamedColor("gold", UColor::fromRgb(0x654321));
    UColor::setNamedColors(before);
    EXPECT_EQ(UColor("gold", 0).getRGB(), 0x123456u) << "the change without the description went nowhere";
    UGuiDescription::getDescription()->removeColor("gold");
}

TEST(UColorTest, StandardNamesAreTranslated)
{
    // An index outside the table gives a fixed text instead of reading past the end.
    EXPECT_TRUE(Veltraxon::String(UColor::getStandardName(99)) == u"Unknown Color");
    // A name is translated once, at its first use in the process: the colour
    // set dialog's tests use the first 30, so this one is beyond them.
    QuivraTesting::ScopedTranslation translation;
    translation.add(u"Gold", u"Goldgelb");
    EXPECT_TRUE(Veltraxon::String(UColor::getStandardName(30)) == u"Goldgelb");
    // The key stays the same under a translation, since it is the text that parsing and printing
    // use.
    EXPECT_STREQ(UColor::getStandardKey(30), "gold");
    EXPECT_STREQ(UColor::getStandardKey(13), "lightred");
}

TEST(UColorTest, PlatformComponentsAreChannelsOver65536)
{
    // Channels are divided by 65536, so even white stays a little below 1: 65280 / 65536 =
    // 0.99609375. Binary fractions hold that value exactly.
    UPlatformColor p = UColor(UColor::kWhite).createCGColor(0.5f);
    EXPECT_DOUBLE_EQ(p.red, 0xFF00 / 65536.0);
    EXPECT_DOUBLE_EQ(p.red, 0.99609375);
    EXPECT_DOUBLE_EQ(p.alpha, 0.5);
}

TEST(UColorTest, StoredFormsKeepChannelOrder)
{
    UColor c(0x1100, 0x2200, 0x3300);
    FMemoryStream stream;
    {
        // The inner scope ends the writing archive before the stream is rewound and read.
        GuiTesting::TestArchive out(&stream, true);
        ASSERT_TRUE(c.writeBinary(out));
    }
    stream.rewind();
    uint16 first, second, third;
    stream.readInt16u(first);
    stream.readInt16u(second);
    stream.readInt16u(third);
    // The stored order is red, blue, green. A reader that expected green second would swap two
    // channels.
    EXPECT_EQ((std::vector<uint16>{first, second, third}), (std::vector<uint16>{0x1100, 0x3300, 0x2200}));
    stream.rewind();
    UColor back;
    // The stream holds no index, so reading has to clear this one. Otherwise the colour would keep
    // passing for a palette entry.
    back.setIndex(4);
    GuiTesting::TestArchive in(&stream, false);
    ASSERT_TRUE(back.readBinary(in));
    EXPECT_EQ(back, c);
    EXPECT_EQ(back.getIndex(), -1);

    FAttributes attributes;
    c.storeAttributes(attributes);
    EXPECT_EQ(attributes.getInt64Value("Green"), 0x2200);
    FAttributes partial;
    // Only one channel is present. The missing ones keep their values, and so does the index,
    // unlike after readBinary.
    partial.setInt("Blue", 0xAB00);
    UColor restored = UColor::fromRgb(0x010203);
    restored.setIndex(9);
    EXPECT_TRUE(restored.restoreAttributes(partial));
    EXPECT_EQ(restored.getBlue(), 0xAB00);
    EXPECT_EQ(restored.getRed(), 0x0100);
    EXPECT_EQ(restored.getIndex(), 9);
}

// Counts the notices it gets. The tests never register it, so deriving from the interface is
// enough to be told.
struct SkinListener : ISkinDependent
{
    int heard = 0;
    void skinChanged() override { ++heard; }
};

TEST(SkinDependentTest, EveryLiveDependentHearsTheSkinChange)
{
    SkinListener a;
    {
        // This one ends with the inner scope, so the second notice must reach only the outer
        // listener, which then has heard two.
        SkinListener b;
        UGuiDescription::notifySkinChanged();
        EXPECT_EQ(b.heard, 1);
    }
    UGuiDescription::notifySkinChanged();
    EXPECT_EQ(a.heard, 2);
    EXPECT_TRUE(UGuiDescription::isSkinDependent(&a));
}

TEST(UColorSpaceTest, TheDeepestScreenDecides)
{
    struct Case
    {
        std::vector<Platform::ScreenInfo> screens;
        int32 depth, colors;
        int16 componentSize;
    };
    // The deepest screen wins wherever it stands in the list. A colour count of -1 stands for
    // depth 32, and having no screen at all is treated like one of 8 bits.
    const Case cases[] = {
        {{{8, 8, {}}, {16, 16, {}}}, 16, 65536, 5},
        {{{24, 32, {}}}, 32, -1, 8}, // depth 24 in 32 bits counts as 32
        {{{8, 8, {}}}, 8, 256, 8},
        {{}, 8, 256, 8},
    };
    for (const Case& c : cases)
    {
        Platform::HeadlessDisplay display(c.screens);
        // The display is installed before the colour space is made, so that the space finds these
        // screens.
        UPlatformDisplay::set(&display);
        auto* space = new UColorSpace;
        EXPECT_EQ(UColorSpace::getInstance(), space);
        EXPECT_EQ(space->getDepth(), c.depth);
        EXPECT_EQ(space->getColorCount(), c.colors);
        EXPECT_EQ(space->getPixelFormat().componentSize, c.componentSize);
        EXPECT_EQ(space->getPalette()->getCount(), 256);
        space->release();
        EXPECT_EQ(UColorSpace::getInstance(), nullptr);
        // The display is a local of this loop pass, so the shared pointer is cleared before it
        // goes out of scope.
        UPlatformDisplay::set(nullptr);
    }
}

} // namespace
