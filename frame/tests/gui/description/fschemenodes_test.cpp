/*
 * Reads size, font and color elements from attribute pairs and checks the values their nodes give,
 * what they write back and what survives a trip through the binary record. Expected metrics and
 * scheme fonts are asked from the default UScheme rather than fixed as numbers, so the cases hold
 * for whatever that scheme defines. The last test builds a tree by hand to see which font a view
 * gets from the elements around it.
 */
#include "gui/description/fschemenodes.h"

#include "descriptiontesting.h"
#include "gui/description/fviewnode.h"
#include "gui/schemes/uscheme.h"

#include <gtest/gtest.h>

using namespace DescriptionTesting;

// A value that is given wins over the name: "margin" with "7" is 7, while "margin" alone is the
// scheme's metric. A name without a metric gives 0, and so does "gap" with the text "many", which
// holds no number.
TEST(SchemeNodes, ASizeWithoutValueTakesTheMetricOfItsName)
{
    UScheme* scheme = UScheme::getDefault();
    const int32 margin = scheme->getMetric(UScheme::kMargin);
    struct Case
    {
        const char* name;
        const char* value;
        int32 expected;
    };
    for (const Case& c : {Case{"margin", nullptr, margin}, Case{"gap", nullptr, 0}, Case{"margin", "7", 7},
                          Case{"gap", "-3", -3}, Case{"gap", "many", 0}})
    {
        auto node = c.value ? parsed<FSizeNode>("size", {{"name", c.name}, {"value", c.value}})
                            : parsed<FSizeNode>("size", {{"name", c.name}});
        EXPECT_EQ(node->getValue(), c.expected) << c.name << " " << (c.value ? c.value : "-");
        EXPECT_EQ(roundTrip(*node)->getValue(), c.expected);
    }
}

TEST(SchemeNodes, FontStyleModeAndValidity)
{
    struct Case
    {
        const char* style;
        const char* mode;
        int16 expectedStyle;
        int32 expectedMode;
        const char* writtenStyle;
        const char* writtenMode;
    };
    // Style words may be parted by spaces or by a bar and are written joined with a bar. Only
    // whole words count, so "bolder" sets no bit. Mode words are case-sensitive: "Opaque" reads as
    // 0, which is written as an empty text.
    const Case cases[] = {
        {"bold italic", "opaque", 0x3, 1, "bold|italic", "opaque"},
        {"underline|outline", "Opaque", 0x84, 0, "underline|outline", ""},
        {"bolder", "transparent", 0, 0, "", ""},
    };
    for (const Case& c : cases)
    {
        auto font = parsed<FFontNode>("font", {{"name", "title"}, {"style", c.style}, {"mode", c.mode}});
        EXPECT_EQ(font->getStyle(), c.expectedStyle) << c.style;
        EXPECT_EQ(font->getMode(), c.expectedMode) << c.mode;
        EXPECT_EQ(written(*font, "style"), c.writtenStyle);
        EXPECT_EQ(written(*font, "mode"), c.writtenMode);
    }
    // A name or a face alone makes a font valid, but a size alone does not.
    EXPECT_TRUE(parsed("font", {{"name", "title"}})->isValid());
    EXPECT_TRUE(parsed("font", {{"face", "Helvetica"}})->isValid());
    EXPECT_FALSE(parsed("font", {{"size", "9"}})->isValid());
    EXPECT_EQ(parsed<FFontNode>("font", {{"name", "x"}})->getSize(), 12);
}

TEST(SchemeNodes, FontsAreFoundByFaceThenBySchemeName)
{
    // The face is a comma list tried in order: NoSuchFace is passed over and the next entry
    // answers, in spite of the space before it.
    auto system =
        parsed<FFontNode>("font", {{"face", "NoSuchFace, helvetica"}, {"size", "17"}, {"style", "bold"}});
    UFont font;
    ASSERT_TRUE(system->getFont(font));
    EXPECT_EQ(font.getSize(), 17);
    EXPECT_EQ(font.getStyle(), UFont::kBold);

    // The face must fail here for the name to be tried. The size then comes from the scheme's font
    // 0, not from the element's own default of 12.
    const char* schemeFont = UScheme::fontName(0);
    auto named = parsed<FFontNode>("font", {{"name", schemeFont}, {"face", "NoSuchFace"}});
    ASSERT_TRUE(named->getFont(font));
    EXPECT_EQ(font.getSize(), UScheme::getDefault()->getFont(0).getSize());
    EXPECT_FALSE(parsed<FFontNode>("font", {{"name", "nofont"}, {"face", "NoSuchFace"}})->getFont(font));
}

TEST(SchemeNodes, ColourRecordsKeepTheExactComponents)
{
    auto color = parsed<FColorNode>("color", {{"name", "accent"}, {"value", "#12AB9F"}});
    EXPECT_EQ(color->getColor().getRGB(), 0x12AB9Fu);
    Stream stream = saved(*color);
    EXPECT_EQ(stream->getSize(), 4 + 7 + 4 + 6); // name, empty data, three words
    auto copy = roundTrip(*color);
    ASSERT_TRUE(copy);
    // Components are 16 bits wide with the 8-bit value in the high byte, so 0x12 becomes 0x1200.
    EXPECT_EQ(copy->getColor().getRed(), 0x1200);
    EXPECT_EQ(copy->getColor().getGreen(), 0xAB00);
    EXPECT_EQ(copy->getColor().getBlue(), 0x9F00);
    EXPECT_EQ(written(*copy, "value"), "#12AB9F");

    auto kept = parsed<FColorNode>("color", {{"name", "x"}, {"value", "not a colour"}});
    EXPECT_EQ(kept->getColor(), UColor());
}

TEST(SchemeNodes, FontRecordsRoundTrip)
{
    auto font = parsed<FFontNode>("font", {{"name", "n"},
                                           {"face", "Courier"},
                                           {"size", "9"},
                                           {"style", "italic"},
                                           {"mode", "opaque"},
                                           {"color", "#010203"}});
    auto copy = roundTrip(*font);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getFace(), "Courier");
    EXPECT_EQ(copy->getSize(), 9);
    EXPECT_EQ(copy->getStyle(), UFont::kItalic);
    EXPECT_EQ(copy->getMode(), 1);
    EXPECT_EQ(copy->getColor().getRGB(), 0x010203u);
}

TEST(SchemeNodes, AViewTakesTheFontOfTheNearestEnclosingFontElement)
{
    FTagNode root;
    auto* outer = parsed<FFontNode>("font", {{"face", "Times"}, {"size", "20"}}).release();
    auto* inner = parsed<FFontNode>("font", {{"face", "Courier"}, {"size", "9"}}).release();
    auto* frame = new FViewNode;
    auto* deep = new FViewNode;
    auto* outside = new FViewNode;
    root.addChild(outer);
    root.addChild(outside);
    outer->addChild(inner);
    inner->addChild(frame);
    frame->addChild(deep);
    UFont font;
    // The search climbs from deep past frame, which is no font element, and stops at inner, hence
    // 9 and not 20.
    ASSERT_TRUE(deep->getFont(font));
    EXPECT_EQ(font.getSize(), 9);
    ASSERT_TRUE(frame->getFont(font));
    EXPECT_EQ(font.getSize(), 9);
    // outside is a sibling of outer, so no font element encloses it.
    EXPECT_FALSE(outside->getFont(font));
}
