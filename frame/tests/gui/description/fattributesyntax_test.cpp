/*
 * Checks how attribute texts become numbers, rectangles, colours, style words and size
 * expressions, and how they are written back and stored in records. Most tests are tables: a text
 * goes into a fresh attribute list, a reader is called on it, and the result is compared with the
 * expected value. Output variables often start at a marker value such as 9, so that a refused text
 * can be seen to leave them alone. Size expressions need views in a tree, since they can name a
 * neighbour, a scheme metric or a definition of the enclosing skin.
 */
#include "gui/description/fattributesyntax.h"

#include "descriptiontesting.h"
#include "gui/description/fcontrolnodes.h"
#include "gui/description/flayoutnodes.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/urect.h"
#include "gui/text/ubitmapfont.h"
#include "gui/schemes/uscheme.h"
#include "storage/xml/fxmlattribute.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using namespace DescriptionTesting;

TEST(AttributeSyntax, IntegersReadDecimalOrHashHexAndFallBackToTheDefault)
{
    struct Case
    {
        const char* text;
        int32 expected;
    };
    // Reading skips a leading blank and stops at the first character that is no digit, so " 12px"
    // gives 12. The default 77 comes back when not one digit was read, which covers "#" and "#zz"
    // as well as the empty text.
    for (const Case& c : {Case{"#ff", 255}, Case{"#FF", 255}, Case{"12", 12}, Case{" 12px", 12},
                          Case{"-3", -3}, Case{"abc", 77}, Case{"#", 77}, Case{"#zz", 77}, Case{"", 77}})
        EXPECT_EQ(getAttributeInt(*attributes({{"v", c.text}}), "v", 77), c.expected) << c.text;
    EXPECT_EQ(getAttributeInt(*attributes({}), "v", 77), 77);

    List list = attributes({});
    setAttributeInt(*list, "hex", 255, true);
    setAttributeInt(*list, "dec", 255);
    // A negative number in hex is written as its 32-bit pattern, so -1 becomes eight F digits and
    // carries no minus sign.
    setAttributeInt(*list, "negative", -1, true);
    EXPECT_STREQ(getAttributeText(*list, "hex"), "#FF");
    EXPECT_STREQ(getAttributeText(*list, "dec"), "255");
    EXPECT_STREQ(getAttributeText(*list, "negative"), "#FFFFFFFF");
}

TEST(AttributeSyntax, TheFirstEntryOfANameWinsAndWritingReplacesIt)
{
    List list = attributes({{"a", "1"}});
    // The second "a" is added to the array directly, because setAttribute would replace the first
    // entry instead of making a duplicate.
    list->add(new FXmlAttribute("a", "2"));
    EXPECT_STREQ(getAttributeText(*list, "a"), "1");
    setAttribute(*list, "a", "3");
    EXPECT_STREQ(getAttributeTextAt(*list, 0), "3");
    EXPECT_STREQ(getAttributeTextAt(*list, 1), "2");
    EXPECT_EQ(getAttributeTextAt(*list, 2), nullptr);
    EXPECT_STREQ(getAttributeNameAt(*list, 1), "a");

    // The separator goes in only between two texts that are there: "x" starts the value, "" leaves
    // it at "x", "y" makes "x|y", and "z" with separator 0 is joined on directly as "x|yz".
    appendAttribute(*list, "b", "x", '|');
    appendAttribute(*list, "b", "", '|');
    appendAttribute(*list, "b", "y", '|');
    appendAttribute(*list, "b", "z", 0);
    EXPECT_STREQ(getAttributeText(*list, "b"), "x|yz");
}

TEST(AttributeSyntax, RectanglesTakeStarsAndSizesRefuseWords)
{
    struct Case
    {
        const char* text;
        bool rectRead;
        URect rect;
        bool sizeRead;
    };
    // A star stands for the largest int32. The last row is where the two readers differ: the
    // rectangle takes the 4 of "4x" and drops the rest, while the size refuses the whole text.
    const Case cases[] = {
        {"1,2,*,*", true, URect(1, 2, 2147483647, 2147483647), true},
        {"1, 2, 3, 4", true, URect(1, 2, 3, 4), true},
        {"1,2,3", false, URect(9, 9, 9, 9), false},
        {"0,0,width,20", false, URect(9, 9, 9, 9), false},
        {"1,2,3,4x", true, URect(1, 2, 3, 4), false},
    };
    for (const Case& c : cases)
    {
        List list = attributes({{"r", c.text}});
        URect rect(9, 9, 9, 9);
        EXPECT_EQ(getAttributeRect(*list, "r", rect), c.rectRead) << c.text;
        EXPECT_EQ(rect, c.rect) << c.text;
        UPoint position(9, 9);
        int32 width = 9, height = 9;
        EXPECT_EQ(getAttributeSize(*list, "r", position, width, height), c.sizeRead) << c.text;
        // The text "1,2,3,4x" is refused only at its fourth piece, so the position must not be
        // stored until all four have been read; otherwise it would hold 1,2 here.
        if (!c.sizeRead)
        {
            EXPECT_EQ(position, UPoint(9, 9)) << c.text;
        }
    }
    UPoint point(7, 7);
    EXPECT_FALSE(getAttributePoint(*attributes({{"p", "5"}}), "p", point));
    EXPECT_EQ(point, UPoint(7, 7));
    EXPECT_TRUE(getAttributePoint(*attributes({{"p", "5,-6"}}), "p", point));
    EXPECT_EQ(point, UPoint(5, -6));
}

TEST(AttributeSyntax, ColoursAreTextsThenSchemeSlotsThenSchemeEntries)
{
    UScheme::getDefault();
    UScheme* scheme = UScheme::getDefault();
    ASSERT_NE(scheme, nullptr);
    scheme->setNamedColor("skinred", nullptr);
    UColor entry = UColor::fromRgb(0x102030);
    scheme->setNamedColor("skinred", &entry);

    UColor out;
    ASSERT_TRUE(getAttributeColor(*attributes({{"c", "#A0B0C0"}}), "c", out));
    EXPECT_EQ(out.getRGB(), 0xA0B0C0u);
    ASSERT_TRUE(getAttributeColor(*attributes({{"c", "buttonface"}}), "c", out));
    EXPECT_EQ(out, scheme->getColor(0));
    ASSERT_TRUE(getAttributeColor(*attributes({{"c", "skinred"}}), "c", out));
    EXPECT_EQ(out.getRGB(), 0x102030u);
    // Both failing reads below, an unknown name and a missing attribute, must leave the last
    // colour read in place, so a caller can preset its own default.
    const UColor before = out;
    EXPECT_FALSE(getAttributeColor(*attributes({{"c", "no such colour"}}), "c", out));
    EXPECT_FALSE(getAttributeColor(*attributes({}), "c", out));
    EXPECT_EQ(out, before);
    scheme->setNamedColor("skinred", nullptr);
}

TEST(AttributeSyntax, WordsCountOnlyWhereTheyStandAlone)
{
    struct Case
    {
        const char* text;
        int32 expected;
    };
    // A hyphen counts as part of a word, so "-border" is not "border" and "no-title" is one word.
    // In "borderline border" the letters first turn up inside a longer word, and the later one
    // that stands alone does not count either.
    for (const Case& c :
         {Case{"bordered", 0}, Case{"-border", 0}, Case{"border|led", 0x21}, Case{"led border", 0x21},
          Case{"borderline border", 0}, Case{"no-title", 0x2}, Case{"", 0}})
        EXPECT_EQ(parseWords(c.text, kControlStyleWords), c.expected) << c.text;
    EXPECT_EQ(parseWords(nullptr, kControlStyleWords), 0);

    // This reader yields one value out of the table, not a sum of bits. "onoff" gives 1 and not
    // the 2 of "on", because "on" does not stand alone there.
    EXPECT_EQ(parseFirstWord("on", kButtonModeWords), 2);
    EXPECT_EQ(parseFirstWord("onoff", kButtonModeWords), 1);
    EXPECT_EQ(parseFirstWord("toggle menu", kButtonModeWords), 5);
    EXPECT_EQ(parseValueBoxStyle("border|no-updown"), 0x8001);
    EXPECT_EQ(parseAnimationMode("repeat backward"), 0x21);

    // The stale text shows that the string is replaced, not appended to. Words come out joined by
    // "|", and a value with no bits set gives an empty string.
    std::string out = "stale";
    writeWords(out, 0x21, kControlStyleWords);
    EXPECT_EQ(out, "border|led");
    writeWords(out, 0, kControlStyleWords);
    EXPECT_EQ(out, "");
}

TEST(AttributeSyntax, ControlAccessorsReadTheKeptList)
{
    struct Case
    {
        const char* just;
        bool read;
        int32 value;
    };
    // The result tells "center", whose value is 0, from an empty attribute, which returns false
    // and leaves the -1. The one style text serves two readers: the button style takes 2, 0x400
    // and 0x100 from it, the style with notification just 0x8000.
    for (const Case& c : {Case{"center", true, 0}, Case{"left top", true, 0x11}, Case{"", false, -1}})
    {
        auto control =
            parsed<FControlNode>("control", {{"just", c.just}, {"style", "on|rollover immediate"}});
        int32 value = -1;
        EXPECT_EQ(control->getJustification(value), c.read) << c.just;
        EXPECT_EQ(value, c.value) << c.just;
        ASSERT_TRUE(control->getButtonStyle(value));
        EXPECT_EQ(value, 2 | 0x400 | 0x100);
        ASSERT_TRUE(control->getStyleAndNotify(value));
        EXPECT_EQ(value, 0x8000);
    }
    auto control =
        parsed<FControlNode>("control", {{"class", "Meter"}, {"count", "12 items"}, {"empty", ""}});
    std::string text;
    EXPECT_TRUE(control->getClass(text));
    EXPECT_EQ(text, "Meter");
    int32 count = 0;
    EXPECT_TRUE(control->getIntAttribute("count", count));
    EXPECT_EQ(count, 12);
    EXPECT_FALSE(control->getIntAttribute("empty", count));
    // A failed string read clears its output: text still held "Meter" from the class read above.
    EXPECT_FALSE(control->getStringAttribute("missing", text));
    EXPECT_EQ(text, "");
    // Unlike the justification, a missing style sets the output to 0 although the call returns
    // false, so a preset value such as this 5 does not survive.
    int32 style = 5;
    EXPECT_FALSE(control->getStyle(style));
    EXPECT_EQ(style, 0);
}

TEST(AttributeSyntax, ListRecordsRoundTripAndStopAtTheFirstFailure)
{
    List list = attributes({{"name", "knob"}, {"value", "#80"}});
    Stream stream(new FMemoryStream);
    ASSERT_TRUE(saveAttributes(*list, *stream));
    stream->rewind();
    // Loading adds to the entries already in the list and does not clear it first.
    List read = attributes({{"kept", "1"}});
    ASSERT_TRUE(loadAttributes(*read, *stream));
    EXPECT_STREQ(getAttributeText(*read, "kept"), "1");
    EXPECT_STREQ(getAttributeText(*read, "value"), "#80");

    const int64 size = stream->getSize();
    stream->rewind();
    std::vector<uint8> bytes(static_cast<size_t>(size));
    stream->readRaw(bytes.data(), size);
    // With one byte missing the last entry is incomplete, so the load returns false, but a caller
    // then holds a partly filled list.
    Stream truncated(new FMemoryStream);
    truncated->writeRaw(bytes.data(), size - 1);
    truncated->rewind();
    List partial = attributes({});
    EXPECT_FALSE(loadAttributes(*partial, *truncated));
    EXPECT_STREQ(getAttributeText(*partial, "name"), "knob"); // what it read before stays
}

// Size expressions, on a template holding the node under test and a neighbour.
class SizeExpression : public ::testing::Test
{
protected:
    // Sizes are x, y, width and height, so the neighbour covers 10,5 to 30,13 and the node 1,2 to
    // 4,6. The expected values in the tests below build on these edges.
    void SetUp() override
    {
        owner.addChild(neighbour);
        owner.addChild(node);
        neighbour->setName("neighbour");
        neighbour->setSize(10, 5, 20, 8);
        node->setName("node");
        node->setSize(1, 2, 3, 4);
    }

    // Expressions are evaluated for node, so a bare "left" or "width" is its own, while
    // "neighbour.right" is looked up by name.
    bool evaluate(const char* expression, URect& rect) { return evaluateSize(node, expression, rect, 0); }

    FTemplateNode owner;
    FViewNode* neighbour = new FViewNode;
    FViewNode* node = new FViewNode;
};

TEST_F(SizeExpression, PiecesAreSumsOfTermsFromLeftToRight)
{
    struct Case
    {
        const char* expression;
        URect expected;
    };
    // Expressions give x, y, width and height, the expected rectangles give edges: "10,20,30,40"
    // ends at 10+30 and 20+40. There is no precedence, so 2+3*4 is 20, and dividing by 0 keeps the
    // left value. An empty piece is skipped and the later ones move up: "10,,30,40" is x 10, y 30,
    // width 40, height 0. Of several operators in a row the first counts, so "2 * + 3" is 6. An
    // unknown view counts as 0.
    const Case cases[] = {
        {"10,20,30,40", URect(10, 20, 40, 60)},
        {"0,0,2+3*4,1", URect(0, 0, 20, 1)},
        {"0,0,100/0,1", URect(0, 0, 100, 1)},
        {"0,0,-7/2,1", URect(0, 0, -7, 1)}, // a leading "-" is a plain number
        {"0,0,0-7/2,1", URect(0, 0, -3, 1)},
        {"10,,30,40", URect(10, 30, 50, 30)},
        {"-5,0,0,0", URect(-5, 0, -5, 0)},
        {"0-5,0,0,0", URect(-5, 0, -5, 0)},
        {"+-3,0,0,0", URect(3, 0, 3, 0)},
        {"2 * + 3,0,0,0", URect(6, 0, 6, 0)},
        {"neighbour.right+4,neighbour.bottom,width,height", URect(34, 13, 37, 17)},
        {"left+1,top,right,bottom", URect(2, 2, 6, 8)},
        {"nosuch.right+4,0,0,0", URect(4, 0, 4, 0)},
        {"12abc,7", URect(12, 7, 12, 7)},
    };
    for (const Case& c : cases)
    {
        URect rect(9, 9, 9, 9);
        ASSERT_TRUE(evaluate(c.expression, rect)) << c.expression;
        EXPECT_EQ(rect, c.expected) << c.expression;
    }
    URect rect(9, 9, 9, 9);
    EXPECT_FALSE(evaluate("", rect));
    EXPECT_EQ(rect, URect(9, 9, 9, 9));
}

TEST_F(SizeExpression, ArithmeticSaturatesInsteadOfOverflowing)
{
    struct Case
    {
        const char* expression;
        URect expected;
    };
    // Each step is clamped to the int32 range, including the reading of a number and the sum of x
    // and width. 65536*65536 is 2 to the power of 32, which would wrap to 0 in 32 bits.
    const Case cases[] = {
        {"2147483647+1,0,0,0", URect(INT32_MAX, 0, INT32_MAX, 0)},
        {"0-2147483647-2147483647,0,0,0", URect(INT32_MIN, 0, INT32_MIN, 0)},
        {"0-2147483647-1/-1,0,0,0", URect(INT32_MIN, 0, INT32_MIN, 0)}, // "/-" is one operator
        {"65536*65536,0,0,0", URect(INT32_MAX, 0, INT32_MAX, 0)},
        {"2147483647,0,2147483647,1", URect(INT32_MAX, 0, INT32_MAX, 1)},
        {"99999999999,0,0,0", URect(INT32_MAX, 0, INT32_MAX, 0)},
    };
    for (const Case& c : cases)
    {
        URect rect;
        ASSERT_TRUE(evaluate(c.expression, rect)) << c.expression;
        EXPECT_EQ(rect, c.expected) << c.expression;
    }
}

TEST_F(SizeExpression, ReferencesResolveTheOtherViewFirstAndFailOnDeepChainsOrCycles)
{
    // Each of the two views needs the other one resolved first. The failure must leave both
    // rectangles as they were, not just that of the view that was asked.
    neighbour->setSizeExpression("node.left+1,0,5,5");
    node->setSizeExpression("neighbour.right,0,1,1");
    EXPECT_FALSE(node->resolveSize());
    EXPECT_EQ(node->getRect(), URect(1, 2, 4, 6)); // unchanged
    EXPECT_EQ(neighbour->getRect(), URect(10, 5, 30, 13));

    // A chain of thirteen views, each to the right of the one before.
    FTemplateNode chain;
    FViewNode* previous = nullptr;
    // View v0 has a plain size, and every later one starts at the right edge of the one before, so
    // v12 depends on twelve others and v5 on five.
    for (int i = 0; i < 13; ++i)
    {
        auto* link = new FViewNode;
        link->setName("v" + std::to_string(i));
        link->setSize(0, 0, 1, 1);
        if (previous) link->setSizeExpression(previous->getName() + ".right,0,1,1");
        chain.addChild(link);
        previous = link;
    }
    // The deep end first: a resolved view keeps no expression, so resolving
    // the short end first would shorten the chain.
    auto* short1 = static_cast<FViewNode*>(chain.getChild(5));
    EXPECT_FALSE(previous->resolveSize());
    EXPECT_EQ(previous->getX(), 0);
    // Each view is one unit wide, so v1 lands at 1, v2 at 2 and v5 at 5.
    EXPECT_TRUE(short1->resolveSize());
    EXPECT_EQ(short1->getX(), 5);
}

TEST(SizeExpressionPrefixes, SchemeMetricsAndDefinitionsOfTheEnclosingSkin)
{
    UScheme* scheme = UScheme::getDefault();
    const int32 margin = scheme->getMetric(UScheme::kMargin);
    auto* skin = createNode(elementKind("skin"));
    auto* owner = new FTemplateNode;
    auto* node = new FViewNode;
    skin->addChild(owner);
    owner->addChild(node);
    URect rect;
    // An unknown metric and a missing definition both count as 0 without failing the expression.
    // The width is therefore 0, and the right edge equals the left one at the margin.
    ASSERT_TRUE(evaluateSize(node, "scheme.margin,scheme.nosuch,def.missing,1", rect, 0));
    EXPECT_EQ(rect, URect(margin, 0, margin, 1));
    // Asking for a definition made the section, empty.
    ASSERT_EQ(skin->countChildren(), 2);
    FTagNode* definitions = skin->getChild(1);
    EXPECT_EQ(definitions->getKind(), 29);
    auto* define = createNode(elementKind("define"));
    define->setAttributes(*attributes({{"name", "gap"}, {"value", "#10"}}));
    definitions->addChild(define);
    // The definition's text "#10" is read as hex, so gap is 16 and the piece gives 32.
    ASSERT_TRUE(evaluateSize(node, "def.gap*2,0,0,0", rect, 0));
    EXPECT_EQ(rect.left, 32);
    delete skin;
}

TEST(AttributeNumbers, TextsAreReadInTheCLocaleWhateverTheProcessLocale)
{
    // The name is copied into a string because a later setlocale call may overwrite the text the
    // pointer refers to.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // German uses a decimal comma. A reader that followed the locale would take "3,4" as one
    // number and stop "0.5" at the 0.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "./dev deps generates the locale";
    UPoint offset;
    // Results are only collected here and checked after the locale is restored, so a failing check
    // cannot leave the German locale to later tests.
    const bool pointRead = getAttributePoint(*attributes({{"offset", "3,4"}}), "offset", offset);
    auto font = parsed<FBitmapFontNode>("bitmapfont", {{"charwidth", "a=0.5;b=3,c=0.25"}});
    auto* made = new UBitmapFont;
    font->setBitmapFont(made);
    // The test gives up its own reference but goes on using the font, which relies on the node
    // holding one until the end of the test.
    made->release();
    font->applyMetrics();
    std::setlocale(LC_ALL, before.c_str());

    EXPECT_TRUE(pointRead);
    EXPECT_EQ(offset, UPoint(3, 4));
    const auto& fractional = made->getFractionalMetrics();
    ASSERT_EQ(fractional.size(), 1u); // "c" has no separator after it
    EXPECT_FLOAT_EQ(fractional.at(u'a'), 0.5f);
    ASSERT_EQ(made->getIntegerMetrics().size(), 1u);
    EXPECT_EQ(made->getIntegerMetrics().at(u'b'), 3);
}

TEST(AttributeSyntax, AValueBeginningWithTheByteOrderMarkKeepsItThroughRecordsOnceReadAsText)
{
    // Reading a value as text narrows it in place; one that began with
    // U+FEFF then begins with the mark bytes, which the reader would drop.
    auto recordOf = [](const CmArray& list)
    {
        // These helpers use EXPECT because a failing ASSERT does a plain return, which does not
        // compile in a function that returns a value.
        Stream stream(new FMemoryStream);
        EXPECT_TRUE(saveAttributes(list, *stream));
        return std::string(static_cast<const char*>(stream->getData()), size_t(stream->getSize()));
    };
    auto readBack = [](const std::string& record)
    {
        Stream stream(new FMemoryStream);
        stream->writeRaw(record.data(), int64(record.size()));
        stream->rewind();
        List read = attributes({});
        EXPECT_TRUE(loadAttributes(*read, *stream));
        return read;
    };
    // The mark is written in octal because an octal escape ends after three digits, while a hex
    // escape would swallow the letters a, b and c as further digits.
    const char* const kMarked = "\357\273\277abc"; // U+FEFF "abc" in UTF-8
    List list = attributes({{"class", "knob"}});
    setAttribute16(*list, "title", Veltraxon::String(u"\uFEFFabc"));
    setAttribute(*list, "tooltip", kMarked);
    // This read has to come before the first record is taken: it turns the 16-bit title into the
    // narrow form whose leading mark bytes are at stake. The tooltip was set in that form from the
    // start.
    EXPECT_STREQ(getAttributeText(*list, "title"), kMarked);
    const std::string first = recordOf(*list);
    List read = readBack(first);
    EXPECT_STREQ(getAttributeText(*read, "title"), kMarked);
    EXPECT_STREQ(getAttributeText(*read, "tooltip"), kMarked);
    EXPECT_STREQ(getAttributeText(*read, "class"), "knob");
    // Read as text again (narrowed) and written again: the very same record.
    EXPECT_EQ(recordOf(*read), first);
    List again = readBack(recordOf(*read));
    EXPECT_STREQ(getAttributeText(*again, "title"), kMarked);
    EXPECT_EQ(recordOf(*again), first);
}
