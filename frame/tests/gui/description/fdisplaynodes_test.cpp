/*
 * Builds nodes from attribute lists or a small skin text and compares three results: the values
 * their getters give, the attributes they write back, and what a copy still knows after being
 * saved as a binary record and loaded again. Table rows handed to checkCases cover the plain
 * cases, and direct getter calls follow where the written text alone would not prove the stored
 * value. The custom view test goes through the parser instead, since its expressions need named
 * neighbours and a resolve of the template. The last test feeds shortened records to load.
 */
#include "gui/description/fdisplaynodes.h"

#include "controlnodetesting.h"
#include "descriptiontesting.h"
#include "gui/description/flayoutnodes.h"
#include "parsertesting.h"

#include <gtest/gtest.h>

#include <climits>

// Named, since the test files of a folder are compiled together.
namespace DisplayNodeTests
{

using namespace ControlNodeTesting;
using namespace DescriptionTesting;

TEST(DisplayNodes, ImagesBitmapDisplaysAndGraphicsNeedWhatTheyDraw)
{
    // A row holds the element, the attributes it is given and the entries it must write. Two
    // optional parts follow: the entries a copy read from the record must write, and false for a
    // node that must not count as valid. The first image row shows that style words are split at
    // spaces but written in a fixed order with bars, so keepaspect scale becomes scale|keepaspect.
    checkCases({
        {"image",
         {{"bitmap", "logo"}, {"style", "keepaspect scale"}, {"margins", "1,2,3,4"}},
         {{"bitmap", "logo"}, {"style", "scale|keepaspect"}, {"margins", "1,2,3,4"}}},
        // Three numbers are no rectangle.
        {"image", {{"bitmap", "logo"}, {"margins", "1,2,3"}}, {{"margins", "0,0,0,0"}}},
        {"image", {{"bitmap", "logo"}, {"margins", "0,0,*,*"}}, {{"margins", "0,0,2147483647,2147483647"}}},
        {"image", {{"style", "scale"}}, {{"bitmap", ""}}, {}, false},
        {"bitmapdisplay", {{"bitmap", "led"}, {"style", "inactive-nodraw"}}, {{"style", "inactive-nodraw"}}},
        {"bitmapdisplay", {{"style", "inactive-dimmed"}}, {{"bitmap", ""}}, {}, false},
        {"graphics", {{"script", "drawMeter"}}, {{"script", "drawMeter"}}},
        {"graphics", {}, {{"script", ""}}, {}, false},
    });
    // A star stands for the largest int32, so 0,0,*,* puts 2147483647 in right and bottom.
    auto image = made<FImageNode>("image", {{"bitmap", "logo"}, {"margins", "0,0,*,*"}});
    EXPECT_EQ(image->getMargins().right, INT32_MAX);
    EXPECT_EQ(image->getMargins().bottom, INT32_MAX);
    EXPECT_TRUE(
        made<FImageNode>("image", {{"bitmap", "logo"}, {"margins", "1,2,3"}})->getMargins().isEmpty());
}

TEST(DisplayNodes, LinksSeparatorsExtensiblesAndHoverPads)
{
    // A link without an address is valid when it has a name, but a title alone is not enough. A
    // separator's minimum that is absent or no number, such as x, becomes 35. An extensible
    // without an extension is invalid, and so is one whose only style word is unknown, as with
    // sideways.
    checkCases({
        {"a", {{"href", "https://example.org/a?b&c"}}, {{"href", "https://example.org/a?b&c"}}},
        {"a", {{"name", "homepage"}}, {{"href", ""}}},
        {"a", {{"title", "%url"}}, {{"href", ""}}, {}, false},
        {"separated", {}, {{"style", ""}, {"min-topleft", "35"}, {"min-bottomright", "35"}}},
        {"separated",
         {{"style", "vertical keep-br reset-dclick"}, {"min-topleft", "10"}, {"min-bottomright", "x"}},
         {{"style", "vertical|keep-br|reset-dclick"}, {"min-topleft", "10"}, {"min-bottomright", "35"}}},
        {"separated", {{"bitmap", "grip"}, {"style", "horizontal"}}, {{"bitmap", "grip"}, {"style", ""}}},
        {"extensible",
         {{"style", "bottom resize"}, {"base", "b"}, {"extension", "e"}},
         {{"style", "bottom|resize"}, {"base", "b"}, {"extension", "e"}}},
        // The first direction of the table found; flags alone make it valid.
        {"extensible", {{"style", "top left"}, {"base", "b"}, {"extension", "e"}}, {{"style", "left"}}},
        {"extensible", {{"style", "separator"}, {"base", "b"}, {"extension", "e"}}, {{"style", "separator"}}},
        {"extensible",
         {{"style", "sideways"}, {"base", "b"}, {"extension", "e"}},
         {{"style", ""}},
         {},
         false},
        {"extensible", {{"style", "left"}, {"base", "b"}}, {{"extension", ""}}, {}, false},
        {"hoverpad", {{"style", "modified hesitate"}}, {{"style", "hesitate|modified"}}},
        {"hoverpad", {}, {{"style", ""}}},
    });
    EXPECT_EQ(made<FSeparatorViewNode>("separated", {})->getMinTopLeft(), 35);
    // The side and the flag share one mask: bottom and resize together give 0x10 | 0x4 = 0x14.
    EXPECT_EQ(made<FExtensibleViewNode>("extensible",
                                        {{"style", "bottom resize"}, {"base", "b"}, {"extension", "e"}})
                  ->getExtensibleStyle(),
              0x14);
}

TEST(DisplayNodes, ListBoxesAndMatricesShareTheScrollAndListWords)
{
    checkCases({
        // Bit 34 does not fit the 32-bit style.
        {"listbox", {{"style", "extLastCol"}}, {{"style", ""}}},
        {"listbox",
         {{"style", "select vscroll vlines border keyselection"}},
         {{"style", "vscroll|border|vlines|select|keyselection"}}},
        {"matrix",
         {{"style", "hscroll autohidevertical close extLastCol"}},
         {{"style", "hscroll|autohidevertical|close"}}},
    });
    // Zero also rules out a shift count that wrapped: 34 - 32 = 2 would set 0x4 here.
    EXPECT_EQ(made<FListBoxNode>("listbox", {{"style", "extLastCol"}})->getListStyle(), 0);
    auto matrix = made("matrix", {});
    // Code that tests for 77 or 45 accepts a matrix too, while 87 tells it from a list box.
    EXPECT_TRUE(matrix->isKind(87));
    EXPECT_TRUE(matrix->isKind(77));
    EXPECT_TRUE(matrix->isKind(45));
    EXPECT_FALSE(made("listbox", {})->isKind(87));
}

TEST(DisplayNodes, ColumnsKeepOnlyNameAndDataInTheirRecords)
{
    // What a column read from the record writes.
    const Entries columnLost = {{"title", ""}, {"just", "center"}, {"width", "0"}, {"minwidth", "0"},
                                {"tip", ""},   {"style", ""},      {"disable", ""}};
    // The bitmap entry is written only for a column with the bitmap style. The record drops the
    // style, so the loaded copy writes no bitmap although its data still holds the name.
    Entries withBitmapLost = columnLost;
    withBitmapLost.emplace_back("bitmap", "<absent>");
    // Without a just attribute a parsed column writes an empty one, but a copy from the record
    // writes center. The fourth list must therefore not be taken for the parse defaults.
    checkCases({
        {"columns",
         {{"name", "cols"}, {"style", "sort move"}, {"autosave", "Browser Columns"}},
         {{"style", "move|sort"}, {"autosave", "Browser Columns"}},
         {{"style", ""}, {"autosave", "<absent>"}}},
        {"columns", {{"name", "cols"}}, {{"autosave", "<absent>"}}},
        {"column",
         {{"name", "level"},
          {"title", "Level"},
          {"width", "80"},
          {"minwidth", "20"},
          {"tip", "Peak level"},
          {"style", "text edit"},
          {"disable", "size hideable"},
          {"just", "right"}},
         {{"title", "Level"},
          {"width", "80"},
          {"minwidth", "20"},
          {"tip", "Peak level"},
          {"style", "text|edit"},
          {"disable", "size|hideable"},
          {"just", "right"},
          {"bitmap", "<absent>"}},
         columnLost},
        {"column", {{"name", "c"}}, {{"just", ""}, {"width", "0"}, {"style", ""}}, columnLost},
        {"column", {{"just", "center"}, {"width", "wide"}}, {{"just", "center"}, {"width", "0"}}, columnLost},
        // A bitmap column's data names its bitmap.
        {"column",
         {{"data", "x"}, {"style", "bitmap doubleclick"}, {"bitmap", "icons"}},
         {{"data", "icons"}, {"bitmap", "icons"}, {"style", "bitmap|doubleclick"}},
         withBitmapLost},
        {"column", {{"data", "x"}, {"bitmap", "icons"}}, {{"data", "x"}, {"bitmap", "<absent>"}}, columnLost},
    });
    // The getters show that title and width are lost in the record itself, not merely left out
    // when attributes are written: 80 comes back as 0.
    auto column = made<FColumnNode>("column", {{"title", "Level"}, {"width", "80"}});
    auto loaded = roundTrip(*column);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->getTitle().isEmpty());
    EXPECT_EQ(loaded->getWidth(), 0);
    EXPECT_FALSE(column->isKind(45));
}

TEST(DisplayNodes, ACustomViewEvaluatesItsSpacingAtResolve)
{
    // Spacing is read as x, y, width and height. The view plain has numbers only, later names a
    // neighbour, and self names itself while its size names ref.
    ParserTesting::Parsed parsed = ParserTesting::parseText(
        "<skin><templates><template name='t'><view name='ref' size='5,6,40,30'/>"
        "<customview name='plain' spacing='1,2,3,4'/>"
        "<customview name='later' spacing='ref.left,ref.top,ref.width,10'/>"
        "<customview name='self' spacing='self.left,2,3,4' size='ref.right,0,10,10'/></template></templates>"
        "</skin>");
    ASSERT_TRUE(parsed.ok) << parsed.message;
    FTemplateNode* found = parsed.description->findTemplate("t");
    ASSERT_NE(found, nullptr);
    // static_cast checks nothing; it holds because the three names belong to customview elements
    // in the text above.
    auto* plain = static_cast<FCustomViewNode*>(found->findViewByName("plain"));
    auto* later = static_cast<FCustomViewNode*>(found->findViewByName("later"));
    auto* self = static_cast<FCustomViewNode*>(found->findViewByName("self"));
    ASSERT_TRUE(plain && later && self);
    // Four plain numbers are stored while parsing and leave no expression behind. Names wait as
    // text, with the width still 0.
    EXPECT_EQ(plain->getSpacingPosition().x, 1);
    EXPECT_EQ(plain->getSpacingHeight(), 4);
    EXPECT_EQ(plain->getSpacingExpression(), "");
    EXPECT_EQ(later->getSpacingExpression(), "ref.left,ref.top,ref.width,10");
    EXPECT_EQ(later->getSpacingWidth(), 0);

    found->resolve();
    EXPECT_EQ(later->getSpacingExpression(), "");
    // ref sits at 5,6 and is 40 by 30, so ref.left, ref.top and ref.width give 5, 6 and 40, and
    // the 10 is taken as it stands.
    EXPECT_EQ(later->getSpacingPosition().x, 5);
    EXPECT_EQ(later->getSpacingPosition().y, 6);
    EXPECT_EQ(later->getSpacingWidth(), 40);
    EXPECT_EQ(later->getSpacingHeight(), 10);
    // A custom view's resolve leaves its own size expression alone.
    EXPECT_EQ(self->getSpacingExpression(), "");
    EXPECT_EQ(self->getSizeExpression(), "ref.right,0,10,10");

    // Neither the spacing nor its expression is written or kept in the record.
    auto copy = roundTrip(*later);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getSpacingWidth(), 0);
    EXPECT_EQ(valueIn(writtenEntries(*later), "spacing"), "<absent>");
}

// The bare list box and hover pad have bytes to lose as well, so load must report failure for them
// just as for nodes with texts.
TEST(DisplayNodes, RecordsCutShortDoNotLoad)
{
    EXPECT_FALSE(loadsWhenCut(*made("image", {{"bitmap", "b"}}), 1));
    EXPECT_FALSE(loadsWhenCut(*made("a", {{"href", "x"}}), 1));
    EXPECT_FALSE(loadsWhenCut(*made("separated", {{"bitmap", "g"}}), 1));
    EXPECT_FALSE(loadsWhenCut(*made("extensible", {{"extension", "e"}}), 1));
    EXPECT_FALSE(loadsWhenCut(*made("listbox", {}), 1));
    EXPECT_FALSE(loadsWhenCut(*made("hoverpad", {}), 1));
}

} // namespace DisplayNodeTests
