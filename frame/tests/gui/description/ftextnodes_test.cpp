/*
 * Checks the elements that show or edit text, from plain displays to option menus and path
 * selectors. Most of it is tables for checkCases: a row holds an element, the attributes it is
 * given, those it must write and, where needed, those its record does not keep. The checks after a
 * table look at what written text cannot show, such as raw style bits, defaults and brushes.
 */
#include "gui/description/ftextnodes.h"

#include "controlnodetesting.h"
#include "descriptiontesting.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/upen.h"

#include <gtest/gtest.h>

// Named, since the test files of a folder are compiled together.
namespace TextNodeTests
{

using namespace ControlNodeTesting;
using namespace DescriptionTesting;

TEST(TextNodes, TextDisplaysReadStyleJustificationBackgroundWidthAndUnits)
{
    // Known words come back joined with a bar, and words the class does not know are dropped:
    // rationalbox keeps "border" but neither "immediate" nor "no-updown". "center" is the default
    // here and is written as an empty text, and a width that is no number becomes -1.
    checkCases({
        {"text", {}, {{"style", ""}, {"just", ""}, {"bgcolor", ""}, {"displaywidth", "-1"}, {"units", ""}}},
        {"text", {{"style", "border led autotooltip"}}, {{"style", "border|led|autotooltip"}}},
        {"text", {{"just", "right top"}}, {{"just", "right|top"}}},
        {"text", {{"just", "center"}}, {{"just", ""}}},
        {"text", {{"just", "sideways"}}, {{"just", ""}}},
        {"text", {{"bgcolor", "#C01020"}, {"units", "dB"}}, {{"bgcolor", "#C01020"}, {"units", "dB"}}},
        {"text", {{"bgcolor", "no colour"}}, {{"bgcolor", ""}}},
        {"text", {{"displaywidth", "40"}}, {{"displaywidth", "40"}}},
        {"text", {{"displaywidth", "wide"}}, {{"displaywidth", "-1"}}},
        {"rationalbox", {{"style", "border immediate no-updown"}}, {{"style", "border"}}},
        {"opttoggle",
         {{"style", "transparent popdown"}, {"just", "left"}},
         {{"style", "transparent"}, {"just", "left"}}},
    });
    EXPECT_EQ(made<FTextDisplayNode>("text", {})->getJustification(), 0);
    // The colour is held as a brush, which has to be built again when the record is loaded.
    auto coloured = made<FTextDisplayNode>("text", {{"bgcolor", "#C01020"}});
    ASSERT_NE(coloured->getBackgroundBrush(), nullptr);
    EXPECT_EQ(coloured->getBackgroundBrush()->getColor().getRGB(), 0xC01020u);
    auto loaded = roundTrip(*coloured);
    ASSERT_NE(loaded->getBackgroundBrush(), nullptr);
    EXPECT_EQ(loaded->getBackgroundBrush()->getColor().getRGB(), 0xC01020u);
    // A record whose marker is 0 gives no brush.
    EXPECT_EQ(roundTrip(*made<FTextDisplayNode>("text", {}))->getBackgroundBrush(), nullptr);
}

TEST(TextNodes, TheBitsFromTheSubclassOnMeanWhatTheElementSays)
{
    checkCases({
        {"edit", {{"style", "immediate border"}}, {{"style", "border|immediate"}}},
        {"edit", {{"style", "always-notify"}}, {{"style", "always-notify"}}},
        {"valuebox", {{"style", "no-updown"}}, {{"style", "no-updown"}}},
        {"valuebox",
         {{"style", "popup-slider bilinear close-after-change"}},
         {{"style", "popup-slider|bilinear|close-after-change"}}},
        {"bitmaptext",
         {{"style", "border rotate-180"}, {"bitmapfont", "lcd"}},
         {{"style", "border|rotate-180"}, {"bitmapfont", "lcd"}}},
        // One rotation only: the first of the table found.
        {"bitmaptext", {{"style", "rotate-270 rotate-90"}}, {{"style", "rotate-90"}}},
    });
    // The same bit 0x8000 means "immediate" on an edit and "no-updown" on a valuebox, so a style
    // can only be turned back into words with the table of its own class.
    EXPECT_EQ(made<FTextDisplayNode>("edit", {{"style", "immediate"}})->getTextStyle(), 0x8000);
    EXPECT_EQ(made<FTextDisplayNode>("valuebox", {{"style", "no-updown"}})->getTextStyle(), 0x8000);
    // This style does not fit in 16 bits, so it must not be narrowed on the way.
    EXPECT_EQ(made<FTextDisplayNode>("bitmaptext", {{"style", "border rotate-180"}})->getTextStyle(),
              0x10001);
}

TEST(TextNodes, OptionMenusAreLeftAlignedAndPopDownUnlessTold)
{
    // The pop-up rectangle is not in the record.
    const Entries lost = {{"popup-size", "0,0,0,0"}};
    // Left is the default here, so "left" and unknown words are written as an empty text and
    // "center" by name, the reverse of a text display. In "popup-size" a star is written back as
    // 2147483646, while a single part that cannot be read, as in "left,2,30,40", empties the whole
    // rectangle.
    checkCases({
        {"optmenu", {}, {{"just", ""}, {"style", "popdown"}}, lost},
        {"optmenu", {{"just", "center"}}, {{"just", "center"}}, lost},
        {"optmenu", {{"just", "left"}}, {{"just", ""}}, lost},
        {"optmenu", {{"just", "unknown"}}, {{"just", ""}}, lost},
        {"optmenu", {{"style", "popdown"}}, {{"style", "popdown"}}, lost},
        // Written with the word that keeps it from popping down when read again.
        {"optmenu", {{"style", "nopopdown"}}, {{"style", "nopopdown"}}, lost},
        {"optmenu",
         {{"style", "border nopopdown hidefirst"}},
         {{"style", "border|hidefirst|nopopdown"}},
         lost},
        {"optmenu", {{"popup-size", "1,2,30,40"}}, {{"popup-size", "1,2,30,40"}}, lost},
        {"optmenu", {{"popup-size", "1,2,*,40"}}, {{"popup-size", "1,2,2147483646,40"}}, lost},
        {"optmenu", {{"popup-size", "left,2,30,40"}}, {{"popup-size", "0,0,0,0"}}, lost},
    });
    struct Case
    {
        const char* style;
        bool popDown;
    };
    // A null style means that the attribute is missing and "" that it is empty; both leave the
    // menu popping down. Only "nopopdown" clears the bit, also when other words stand beside it.
    for (const Case& c : {Case{nullptr, true}, Case{"nopopdown", false}, Case{"popdown", true},
                          Case{"", true}, Case{"border", true}, Case{"nopopdown commandmenu", false}})
    {
        auto menu = c.style ? made<FOptionMenuNode>("optmenu", {{"style", c.style}})
                            : made<FOptionMenuNode>("optmenu", {});
        EXPECT_EQ((menu->getTextStyle() & FOptionMenuNode::kPopDown) != 0, c.popDown)
            << (c.style ? c.style : "-");
    }
    auto menu = made<FOptionMenuNode>("optmenu", {{"popup-size", "1,2,30,40"}});
    EXPECT_EQ(menu->getJustification(), 1);
    // The text gives position and extent: 1 + 30 is 31 and 2 + 40 is 42.
    EXPECT_EQ(menu->getPopupRect(), URect(1, 2, 31, 42));
    EXPECT_TRUE(roundTrip(*menu)->getPopupRect().isEmpty());
    // The default belongs to the node itself and does not depend on an element having been read.
    EXPECT_EQ(FOptionMenuNode().getJustification(), 1);
}

TEST(TextNodes, LabelsTextViewsAndUpDownBoxes)
{
    // Words are written in the order of the class's table, not of the input: "wordwrap left"
    // becomes "left|wordwrap". An unknown justification falls back to left, which is the value 1
    // and is written as an empty text.
    checkCases({
        {"label", {}, {{"just", ""}, {"style", ""}}},
        {"label", {{"just", "frobnicate"}}, {{"just", ""}}},
        {"label", {{"just", "center"}, {"style", "autowidth"}}, {{"just", "center"}, {"style", "autowidth"}}},
        {"label", {{"just", "right bottom"}}, {{"just", "right|bottom"}}},
        {"textview", {{"just", "wordwrap left"}}, {{"just", "left|wordwrap"}}},
        {"textview", {}, {{"just", ""}}},
        {"updownbox", {{"style", "leftright repeat"}}, {{"style", "leftright|repeat"}}},
        {"updownbox", {{"style", "up down left right"}}, {{"style", "up|down|left|right"}}},
    });
    EXPECT_EQ(made<FLabelNode>("label", {{"just", "frobnicate"}})->getJustification(), 1);
    EXPECT_EQ(made<FTextViewNode>("textview", {})->getJustification(), 1);
}

TEST(TextNodes, TextEditorsAndPathSelectorsKeepTheirOwnColour)
{
    // The two classes know different words: "dirs-only" is lost on a texteditor but kept by a
    // pathselector. "lable-top" and "path-must-exists" are matched letter for letter.
    checkCases({
        {"texteditor",
         {{"style", "sync-on-focus wordwrap"}, {"bgcolor", "#10C020"}},
         {{"style", "wordwrap|sync-on-focus"}, {"bgcolor", "#10C020"}}},
        {"texteditor", {{"style", "dirs-only"}}, {{"style", ""}, {"bgcolor", ""}}},
        {"pathselector", {{"style", "dirs-only lable-top"}}, {{"style", "lable-top|dirs-only"}}},
        {"pathselector",
         {{"style", "hide-inactive path-must-exists"}, {"bgcolor", "#2010C0"}},
         {{"style", "hide-inactive|path-must-exists"}, {"bgcolor", "#2010C0"}}},
    });
    auto editor = made<FTextEditorNode>("texteditor", {{"bgcolor", "#10C020"}});
    ASSERT_NE(editor->getBackgroundColor(), nullptr);
    EXPECT_EQ(roundTrip(*editor)->getBackgroundColor()->getRGB(), 0x10C020u);
    // A missing colour stays null after loading and does not turn into some default colour.
    EXPECT_EQ(roundTrip(*made<FPathSelectorNode>("pathselector", {}))->getBackgroundColor(), nullptr);
}

TEST(TextNodes, RecordsCutShortDoNotLoad)
{
    // A record without its end must make load fail, not leave a half-filled node that passes for a
    // good one. Several classes are tried, since a class that reads fields of its own has to
    // report a failed read itself.
    EXPECT_FALSE(loadsWhenCut(*made("text", {{"bgcolor", "#C01020"}, {"units", "Hz"}}), 1));
    EXPECT_FALSE(loadsWhenCut(*made("bitmaptext", {{"bitmapfont", "lcd"}}), 1));
    EXPECT_FALSE(loadsWhenCut(*made("texteditor", {{"bgcolor", "#C01020"}}), 1));
    EXPECT_FALSE(loadsWhenCut(*made("label", {}), 1));
    EXPECT_FALSE(loadsWhenCut(*made("updownbox", {}), 1));
}

} // namespace TextNodeTests
