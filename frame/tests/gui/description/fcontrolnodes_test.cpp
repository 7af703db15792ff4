/*
 * Feeds attribute lists to the control nodes and compares what they write back as text, both
 * directly and after a trip through their binary record. Style words become numbers and numbers
 * become words again, so the tests look at both sides: the text through checkCases, the number
 * through the getters. Records cut short and one built by hand show what load accepts. One test
 * goes through the parser, where a node without its required class is dropped from the tree.
 */
#include "gui/description/fcontrolnodes.h"

#include "controlnodetesting.h"
#include "descriptiontesting.h"
#include "gui/description/flayoutnodes.h"
#include "parsertesting.h"

#include <gtest/gtest.h>

// Named, since the test files of a folder are compiled together.
namespace ControlNodeTests
{

using namespace ControlNodeTesting;
using namespace DescriptionTesting;

TEST(ControlNodes, SwitchStylesJustificationAndOffsetRoundTrip)
{
    // A case holds the element, the attributes given and the entries expected back; a fourth list
    // names entries that read differently once the node comes from its record. The offset 3,-4 is
    // written as such but is 0,0 after loading. An offset of one number, 3, counts as none and
    // gives 0,0 at once.
    checkCases({
        {"switch", {{"style", "toggle push"}}, {{"style", "push|toggle"}}},
        // Words joined into one count as neither.
        {"switch", {{"style", "pushbutton"}}, {{"style", "push"}}},
        {"switch", {}, {{"style", "onoff"}, {"just", ""}}},
        {"switch", {{"style", "edit"}}, {{"style", "push|clickthrough|edit"}}},
        {"switch", {{"style", "multiple rollover scheme"}}, {{"style", "multiple|rollover|scheme"}}},
        {"switch", {{"just", "left wordwrap"}}, {{"just", "left|wordwrap"}}},
        {"switch", {{"just", "center"}}, {{"just", ""}}},
        {"switch", {{"just", "middle"}}, {{"just", ""}}},
        // The offset is written but not kept in the record.
        {"switch", {{"offset", "3,-4"}}, {{"offset", "3,-4"}}, {{"offset", "0,0"}}},
        {"switch", {{"offset", "3"}}, {{"offset", "0,0"}}},
        {"switch",
         {{"bitmap", "sw"}, {"icon", "ic"}, {"blink", "flash"}, {"onMousedown", "script:click"}},
         {{"bitmap", "sw"},
          {"icon", "ic"},
          {"blink", "flash"},
          {"onMousedown", "script:click"},
          {"onSwitchoff", ""}},
         {{"offset", "0,0"}}},
    });
    auto toggle = made<FSwitchNode>("switch", {{"style", "toggle push"}});
    // Two words go out for this style, push|toggle, yet the number has a single bit: push adds
    // nothing to it.
    EXPECT_EQ(toggle->getSwitchStyle(), 0x20000);
    // A missing style is not the same as one without a known word: the first gives 1, written as
    // onoff, the second is written as push, as the pushbutton case shows.
    EXPECT_EQ(made<FSwitchNode>("switch", {})->getSwitchStyle(), 1);
    EXPECT_EQ(made<FSwitchNode>("switch", {{"style", "edit"}})->getSwitchStyle(), 0x2000);
}

TEST(ControlNodes, SwitchEventTextsFollowAMarkerOnlyWhenOneIsSet)
{
    auto plain = made<FSwitchNode>("switch", {{"bitmap", "b"}});
    EXPECT_FALSE(plain->hasEventScripts());
    // Without texts the record ends with the marker 0.
    Stream stream = saved(*plain);
    // Origin 2 counts from the end, so reading starts at the last four bytes, the size of one
    // int32.
    stream->seek(-4, 2);
    // Starts at a value other than 0, so that a read which sets nothing cannot pass for the
    // marker.
    int32 marker = -1;
    ASSERT_TRUE(stream->readInt32(marker));
    EXPECT_EQ(marker, 0);
    EXPECT_EQ(stream->tell(), stream->getSize());

    auto scripted = made<FSwitchNode>("switch", {{"onSwitchon", "inline:go()"}, {"onMouseout", "fade"}});
    EXPECT_TRUE(scripted->hasEventScripts());
    // A lower bound, not the exact size: the two texts alone have 11 and 4 characters.
    EXPECT_GT(saved(*scripted)->getSize(), saved(*plain)->getSize() + 6);
    auto loaded = roundTrip(*scripted);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getEventScript(FSwitchNode::kSwitchOn), "inline:go()");
    EXPECT_EQ(loaded->getEventScript(FSwitchNode::kMouseOut), "fade");
    EXPECT_EQ(loaded->getEventScript(FSwitchNode::kMouseOver), "");
    // The count used as an index lies past the last event and must yield empty text.
    EXPECT_EQ(loaded->getEventScript(FSwitchNode::kEventCount), "");
    EXPECT_TRUE(loaded->hasEventScripts());
    // A record cut inside the event texts fails to load.
    EXPECT_FALSE(loadsWhenCut(*scripted, 3));
    // Two bytes less split the four-byte marker, so a switch without texts needs its marker whole
    // too.
    EXPECT_FALSE(loadsWhenCut(*plain, 2));
}

TEST(ControlNodes, CheckBoxesAndRadioGroupsReadTheirWordTables)
{
    // The order written does not follow the input: "radio cross" comes back as cross|radio. An
    // unknown align such as diagonal is written empty, and a spacing that is no number becomes 0,
    // while -3 keeps its sign.
    checkCases({
        {"checkbox", {{"style", "radio cross"}}, {{"style", "cross|radio"}}},
        {"checkbox",
         {{"style", "push usefont"}, {"bitmap", "box"}},
         {{"style", "usefont|push"}, {"bitmap", "box"}}},
        {"checkbox", {}, {{"style", ""}, {"bitmap", ""}}},
        // The first row of the table that counts wins.
        {"radiogroup", {{"align", "bySubView vert"}}, {{"align", "vert"}}},
        {"radiogroup", {{"align", "horiz"}, {"spacing", "12"}}, {{"align", "horiz"}, {"spacing", "12"}}},
        {"radiogroup", {{"align", "bySubView"}}, {{"align", "bySubView"}}},
        {"radiogroup", {{"align", "diagonal"}, {"spacing", "wide"}}, {{"align", ""}, {"spacing", "0"}}},
        {"radiogroup",
         {{"style", "respectValue"}, {"bitmaps", "leds"}, {"spacing", "-3"}},
         {{"style", "respectValue"}, {"bitmaps", "leds"}, {"spacing", "-3"}}},
    });
    // Both words count here and add up to 3, unlike align, where one word alone decides.
    EXPECT_EQ(made<FCheckBoxNode>("checkbox", {{"style", "radio cross"}})->getCheckBoxStyle(), 3);
    EXPECT_EQ(made<FRadioGroupNode>("radiogroup", {{"align", "bySubView vert"}})->getOrientation(), 1);
}

TEST(ControlNodes, ButtonsKeepOnlyTheViewAttributesAndHelpButtonsTheirLocator)
{
    checkCases({
        {"button", {{"name", "ok"}, {"size", "1,2,30,20"}}, {{"name", "ok"}}},
        {"radiobutton", {{"name", "r"}}, {{"name", "r"}}},
        {"bitmapradiobutton", {{"name", "r"}, {"data", "2"}}, {{"data", "2"}}},
        {"helpbutton", {{"locator", "help://mixer"}}, {{"locator", "help://mixer"}}},
        {"helpbutton", {}, {{"locator", ""}}},
    });
    for (const char* element : {"button", "radiobutton", "bitmapradiobutton"})
    {
        auto node = made(element, {{"locator", "x"}, {"style", "push"}});
        // valueIn returns a text of its own for a missing entry, which keeps this apart from an
        // entry written empty, as the help button does with its locator.
        EXPECT_EQ(valueIn(writtenEntries(*node), "locator"), "<absent>") << element;
        EXPECT_EQ(valueIn(writtenEntries(*node), "style"), "<absent>") << element;
    }
}

TEST(ControlNodes, AControlKeepsItsWholeListAndNeedsAClass)
{
    // Validity depends on the class entry being there, not on its text: a lone name fails, an
    // empty class passes.
    checkCases({
        {"control", {{"class", "Meter"}, {"count", "12"}}, {{"class", "Meter"}, {"count", "12"}}},
        {"control", {{"name", "gain"}}, {{"class", ""}}, {}, false},
        {"control", {{"class", ""}, {"bgcolor", "#FF0000"}}, {{"class", ""}, {"bgcolor", "#FF0000"}}},
    });
    // Kept entries come first, in element order.
    auto control = made<FControlNode>("control", {{"zeta", "1"}, {"class", "Meter"}, {"name", "n"}});
    const Entries entries = writtenEntries(*control);
    // Ends the test when entries are missing, since the indexes below would run past the end.
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries[0].first, "zeta");
    EXPECT_EQ(entries[1].first, "class");
    EXPECT_EQ(entries[2].first, "name");
    // A node made empty has no list and writes an empty class.
    FControlNode empty;
    EXPECT_EQ(empty.getKeptAttributes(), nullptr);
    EXPECT_FALSE(empty.isValid());
    EXPECT_EQ(written(empty, "class"), "");
    auto loaded = roundTrip(empty);
    ASSERT_NE(loaded, nullptr);
    // The saved node had no list at all, the loaded one has a list without entries: a null list
    // does not survive the record.
    ASSERT_NE(loaded->getKeptAttributes(), nullptr);
    EXPECT_EQ(loaded->getKeptAttributes()->count(), 0);
}

TEST(ControlNodes, TheParserDropsAControlWithoutClassWithItsContent)
{
    ParserTesting::Parsed parsed = ParserTesting::parseText(
        "<skin><templates><template name='t'><control name='gone'><button name='inner'/>"
        "</control><control name='kept' class='Meter'/></template></templates></skin>");
    ASSERT_TRUE(parsed.ok) << parsed.message;
    FTemplateNode* found = parsed.description->findTemplate("t");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(ParserTesting::childNames(found), std::vector<std::string>{"kept"});
    // The button must not move up into the template when its parent is dropped.
    EXPECT_EQ(found->findViewByName("inner"), nullptr);
}

TEST(ControlNodes, AControlRecordKeepsTheLaterOfTwoEntriesOfOneName)
{
    // A record written by hand: the view record, then two pairs of one name.
    FViewNode view;
    Stream stream(new FMemoryStream);
    ASSERT_TRUE(view.save(*stream));
    // Counts pairs, not different names, so load has to read both pairs although one entry
    // remains.
    ASSERT_TRUE(stream->writeInt32(2));
    for (const char* value : {"first", "second"})
        ASSERT_TRUE(FTagNode::writeText(*stream, "class") && FTagNode::writeText(*stream, value));
    // Writing left the position at the end, and load reads from where the stream stands.
    stream->rewind();
    FControlNode control;
    ASSERT_TRUE(control.load(*stream));
    std::string text;
    EXPECT_TRUE(control.getClass(text));
    EXPECT_EQ(text, "second");
    EXPECT_EQ(control.getKeptAttributes()->count(), 1);
    // Even a single byte missing from the last value makes the load fail.
    EXPECT_FALSE(loadsWhenCut(*made("control", {{"class", "Meter"}}), 1));
}

} // namespace ControlNodeTests
