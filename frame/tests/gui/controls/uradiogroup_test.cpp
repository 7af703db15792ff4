/*
 * Checks the three ways of keeping one choice on among several: a group view around separate radio
 * buttons, a control that builds its buttons from a string list, and a value group without views.
 * In each, a member that turns on moves the shared index and the index switches the members, so a
 * change has to pass both ways without running in a circle. Most values notify at once; the tests
 * about delayed notices flush them or idle the controller before they check. Groups made by the
 * tests and values passed through keep() are released by the fixture.
 */
#include "gui/controls/uradiogroup.h"

#include "base/notify/fdependencies.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/controls/ucheckbox.h"
#include "gui/controls/uswitch.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udibitmap.h"

#include "controlwindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace radiogrouptest
{

// Makes a value report changes at once and returns it, so that it can wrap the creation. Without
// it the group would learn of a change after the next flush.
UIntValue* immediate(UIntValue* v)
{
    v->setImmediateNotify(true);
    return v;
}

class RadioGroupTest : public ControlTesting::ControlWindowTest
{
protected:
    // The views go first, while the values they show still have the fixture's reference. The
    // parent is checked because some tests never put their view in a window.
    void TearDown() override
    {
        for (UView* view : made)
        {
            if (view->getParent()) view->getParent()->removeView(view);
            view->releaseRef();
        }
        for (UValue* v : values)
            v->releaseRef();
        ControlWindowTest::TearDown();
    }
    // Leaves the reference from creation with the fixture and returns the pointer in its own type.
    // A value kept here must not be released by the test as well.
    template <typename T>
    T* keep(T* v)
    {
        values.push_back(v);
        return v;
    }
    // A group of three radio buttons on values of their own.
    URadioGroup* makeGroup(UValue* groupValue, URadioButton* (&buttons)[3])
    {
        // The group joins the window before its buttons are added. The array is passed by
        // reference with its size of 3, so the caller can reach the buttons by index afterwards.
        auto* group = new URadioGroup(Rect(10, 10, 200, 100), u"", groupValue, 0);
        window->addView(group);
        made.push_back(group);
        for (int32 i = 0; i < 3; ++i)
        {
            UIntValue* v = keep(immediate(new UIntValue(0, 1)));
            buttons[i] = new URadioButton(Rect(0, 30 * i, 150, 30 * i + 20), v, u"Choice");
            group->addView(buttons[i]);
        }
        return group;
    }
    std::vector<UView*> made;
    std::vector<UValue*> values;
};

TEST_F(RadioGroupTest, ClickingAMemberSetsTheGroupAndTurnsTheOthersOff)
{
    UIntValue* groupValue = keep(immediate(new UIntValue(0, 100)));
    URadioButton* b[3];
    URadioGroup* group = makeGroup(groupValue, b);
    EXPECT_EQ(group->countMembers(), 3);
    // The starting maximum of 100 does not survive: without members it is 0, and three members
    // bring it to 2, the index of the last one.
    EXPECT_EQ(groupValue->getMax(), 2); // raised as the members joined

    b[0]->getValue()->setValue(1);
    press(b[1], 2);
    b[1]->onMouseDown(Point(2, 2));
    EXPECT_EQ(groupValue->getValue(), 1);
    EXPECT_EQ(b[0]->getIntValue(), 0);
    EXPECT_EQ(b[1]->getIntValue(), 1);
    EXPECT_EQ(b[2]->getIntValue(), 0);

    // Now the other direction: the change starts at the group's value and has to reach the
    // buttons.
    groupValue->setValue(2);
    EXPECT_EQ(b[0]->getIntValue(), 0);
    EXPECT_EQ(b[1]->getIntValue(), 0);
    EXPECT_EQ(b[2]->getIntValue(), 1);
    // The position is the order of joining, counted from 0, and a position past the end gives
    // null.
    EXPECT_EQ(group->getControl(2), b[2]);
    EXPECT_EQ(group->getControl(3), nullptr);
}

// Notices wait to be delivered: a member's notice from before the group's
// own change must not take the group back to that member.
TEST_F(RadioGroupTest, AMembersNoticeOlderThanTheGroupsChangeLeavesTheNewChoice)
{
    // Neither this value nor the members' values notify at once, so the test can decide which
    // notice the group sees first.
    UIntValue* groupValue = keep(new UIntValue(0, 100));
    auto* group = new URadioGroup(Rect(10, 10, 200, 100), u"", groupValue, 0);
    window->addView(group);
    made.push_back(group);
    URadioButton* b[3];
    for (int32 i = 0; i < 3; ++i)
    {
        b[i] = new URadioButton(Rect(0, 30 * i, 150, 30 * i + 20), keep(new UIntValue(0, 1)), u"Choice");
        group->addView(b[i]);
    }
    // Clears the notices left from joining, so that what is pending later comes from the two
    // changes below.
    FDependencies::instance()->flushDeferred();
    // The first member is on, the group's value has moved on to the third,
    // and the member's notice arrives before the group's own.
    b[0]->getValue()->setValue(1);
    groupValue->setValue(2);
    // The notice is delivered by hand to fix the order. The first button is on at this moment, so
    // a group that simply followed it would go back from 2 to 0.
    group->update(b[0]->getValue(), UValue::kChanged);
    EXPECT_EQ(groupValue->getValue(), 2) << "the older notice does not take the group back";
    group->update(groupValue, UValue::kChanged);
    // The queued notices of the same two changes arrive now, after the group has already acted on
    // them. Repeating them must change nothing.
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(groupValue->getValue(), 2);
    EXPECT_EQ(b[0]->getIntValue(), 0);
    EXPECT_EQ(b[1]->getIntValue(), 0);
    EXPECT_EQ(b[2]->getIntValue(), 1);

    // A member the user turns on still chooses.
    b[1]->getValue()->setValueAndUpdate(1);
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(groupValue->getValue(), 1);
    EXPECT_EQ(b[2]->getIntValue(), 0);
}

TEST_F(RadioGroupTest, ADisabledMemberIsNotTurnedOnByTheGroup)
{
    UIntValue* groupValue = keep(immediate(new UIntValue(0, 100)));
    URadioButton* b[3];
    makeGroup(groupValue, b);
    b[0]->getValue()->setValue(1);
    b[2]->getValue()->setEnabled(false);
    // The group's value may name a disabled member. The buttons then stay as they were, so for a
    // while the value says 2 while the first button is the one that is on.
    groupValue->setValue(2);
    EXPECT_EQ(b[2]->getIntValue(), 0);
    EXPECT_EQ(b[0]->getIntValue(), 1); // left alone
}

TEST_F(RadioGroupTest, DisablingTheGroupDisablesEveryMemberAndDropsTheFocus)
{
    UIntValue* groupValue = keep(immediate(new UIntValue(0, 100)));
    URadioButton* b[3];
    URadioGroup* group = makeGroup(groupValue, b);
    group->setWantsFocus(true);
    window->setFocus(group);
    // Without the focus at this point the check for its loss below would hold for a group that
    // never had it.
    ASSERT_TRUE(window->hasFocus(group));
    // The group is disabled through its value, and from there the state passes to the group and on
    // to the values of its members.
    groupValue->setEnabled(false);
    EXPECT_FALSE(group->isEnabled());
    for (URadioButton* button : b)
        EXPECT_FALSE(button->getValue()->isEnabled());
    EXPECT_FALSE(window->hasFocus(group));
    // A member that joins a disabled group is disabled too.
    UIntValue* late = keep(immediate(new UIntValue(0, 1)));
    group->addView(new URadioButton(Rect(0, 90, 100, 110), late, u"Late"));
    EXPECT_FALSE(late->isEnabled());
    // Enabling passes the state back down in the same way, so no member has to be enabled on its
    // own.
    groupValue->setEnabled(true);
    for (URadioButton* button : b)
        EXPECT_TRUE(button->getValue()->isEnabled());
}

TEST_F(RadioGroupTest, MembersJoinOnceAndOnlyControlsJoin)
{
    UIntValue* groupValue = keep(immediate(new UIntValue(0, 100)));
    auto* group = new URadioGroup(Rect(10, 10, 200, 100), u"", groupValue, 0);
    window->addView(group);
    made.push_back(group);
    // A group without members allows just the index 0, whatever maximum its value came with.
    EXPECT_EQ(groupValue->getMax(), 0);
    UIntValue* shared = keep(immediate(new UIntValue(0, 1)));
    // The value is on before its button joins, so joining has to deal with a member that already
    // claims the choice.
    shared->setValue(1);
    group->addView(new UView(Rect(0, 0, 10, 10)));
    group->addView(new URadioButton(Rect(0, 0, 100, 20), shared, u"A"));
    // A check box is a control and could join, but its value is already a member. Membership goes
    // by value, so the count stays at 1.
    group->addView(new UCheckBox(Rect(0, 30, 100, 50), shared, u"A again"));
    EXPECT_EQ(group->countMembers(), 1);
    EXPECT_EQ(groupValue->getValue(), 0); // an on member sets the group without an owner
    // Controls are counted apart from members: the check box is control 1 although there is a
    // single member.
    EXPECT_EQ(group->getControl(1)->getValue(), shared);
    shared->setTag(7);
    // The tag belongs to the shared value, so both controls match it, and the first one is
    // returned.
    EXPECT_EQ(group->findControl(7), group->getControl(0));
}

TEST_F(RadioGroupTest, RespectValueSetsTheMaximumOnceWhenAttached)
{
    UIntValue* groupValue = keep(immediate(new UIntValue(0, 100)));
    auto* group = new URadioGroup(Rect(10, 10, 200, 100), u"", groupValue, URadioGroup::kRespectValue);
    made.push_back(group);
    for (int32 i = 0; i < 4; ++i)
        group->addView(
            new URadioButton(Rect(0, 20 * i, 100, 20 * i + 20), keep(immediate(new UIntValue(0, 1))), u"R"));
    // Joining leaves the value alone in this style; the other groups have already changed their
    // maximum by now. Attaching then sets it to the last index, 4 - 1 = 3.
    EXPECT_EQ(groupValue->getMax(), 100);
    window->addView(group);
    EXPECT_EQ(groupValue->getMax(), 3);
}

// --------------------------------------------------------- group control

TEST_F(RadioGroupTest, AGroupControlLaysItsButtonsOutInAColumnOrARow)
{
    struct Case
    {
        const char* what;
        int16 style;
        Rect frame;
        std::vector<Rect> frames; // before the buttons fit their widths
    };
    // The control divides its frame evenly among the entries: 90 / 3 gives rows of 30, and 300 / 3
    // gives columns of 100. The right edges are left at 0 and are not compared, since each button
    // sets its own width.
    const std::vector<Case> cases = {
        {"column", 0x100, Rect(0, 0, 120, 90), {Rect(0, 0, 0, 30), Rect(0, 30, 0, 60), Rect(0, 60, 0, 90)}},
        {"row", 0x200, Rect(0, 0, 300, 40), {Rect(0, 0, 0, 40), Rect(100, 0, 0, 40), Rect(200, 0, 0, 40)}},
    };
    // The null marks the end of the list, so three entries give three buttons.
    const char16* entries[] = {u"Low", u"Mid", u"High", nullptr};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* list = keep(new UStringListValue(entries));
        list->setImmediateNotify(true);
        // The choice is made before the control exists, so building the buttons must take it over
        // and not reset it to the first entry.
        list->setValue(1);
        auto* control = new URadioGroupControl(c.frame, c.style, list, nullptr);
        window->addView(control);
        made.push_back(control);
        // The loop below casts and reads each button by index, so the test has to stop here if one
        // is missing.
        ASSERT_EQ(control->countSubViews(), 3);
        for (int32 i = 0; i < 3; ++i)
        {
            auto* button = static_cast<URadioButton*>(control->getSubView(i));
            EXPECT_STREQ(button->className(), "URadioButton");
            const URect& f = button->getFrameRect();
            EXPECT_EQ(f.left, c.frames[size_t(i)].left);
            EXPECT_EQ(f.top, c.frames[size_t(i)].top);
            EXPECT_EQ(f.bottom, c.frames[size_t(i)].bottom);
            EXPECT_EQ(button->getTitle(), entries[i]);
            EXPECT_EQ(button->getMax(), 100); // a value of its own
        }
        EXPECT_EQ(list->getValue(), 1); // set back
        controller().idle();
        // The buttons' own values run to 100, so on reads as 100 here and not as 1.
        EXPECT_EQ(static_cast<UControl*>(control->getSubView(1))->getIntValue(), 100);

        // Clicking the third button moves the list and turns the others off.
        auto* third = static_cast<UControl*>(control->getSubView(2));
        press(third, 2);
        third->onMouseDown(Point(2, 2));
        // The click reaches the list and the other buttons by notices, which are delivered while
        // the controller idles.
        controller().idle();
        EXPECT_EQ(list->getValue(), 2);
        EXPECT_EQ(static_cast<UControl*>(control->getSubView(1))->getIntValue(), 0);
        EXPECT_EQ(third->getIntValue(), 100);
    }
}

TEST_F(RadioGroupTest, AGroupControlAnswersAsAViewAndBuildsBitmapSwitchesFromACollection)
{
    auto* collection = new UBitmapCollection;
    // The two bitmaps have different widths, 30 and 40, so a switch that took the wrong one would
    // show it in its size.
    for (int32 i = 0; i < 2; ++i)
    {
        auto* bitmap = new UDIBitmap(UPoint(30 + 10 * i, 40), 24);
        collection->add(bitmap); // takes a reference of its own
        bitmap->releaseRef();
    }
    const char16* entries[] = {u"A", u"B", nullptr};
    auto* list = keep(new UStringListValue(entries));
    // In the row style a frame of 200 gives each of the two buttons 100, which puts the second one
    // at 100. Its size comes from its bitmap and not from that share.
    auto* control = new URadioGroupControl(Rect(0, 0, 200, 100), int16(0x200), list, collection);
    made.push_back(control);
    EXPECT_FALSE(control->isA("UControl"));
    EXPECT_TRUE(control->isA("UView"));
    EXPECT_TRUE(control->isA("URadioGroupControl"));
    ASSERT_EQ(control->countSubViews(), 2);
    auto* second = static_cast<USwitch*>(control->getSubView(1));
    EXPECT_STREQ(second->className(), "USwitch");
    EXPECT_EQ(second->getStyle(), 1);
    EXPECT_EQ(second->getBitmap(), collection->at(1));
    EXPECT_EQ(second->getFrameRect(), URect(100, 0, 140, 10)); // a frame of the strip: 40 / 4
    // The control takes no reference on the collection; the buttons hold
    // their bitmaps.
    EXPECT_EQ(collection->getRefCount(), 1);
    // This drops the last reference to the collection. The bitmap read next is then alive through
    // the switch alone.
    collection->releaseRef();
    EXPECT_EQ(second->getBitmap()->getWidth(), 40);

    // Without a value: a string list of its own and no buttons; empty lists
    // build nothing.
    auto* bare = new URadioGroupControl(Rect(0, 0, 100, 100), int16(0), nullptr, nullptr);
    made.push_back(bare);
    EXPECT_EQ(bare->countSubViews(), 0);
    EXPECT_TRUE(bare->getValue()->isA("UStringListValue"));
    auto* empty = new URadioGroupControl(Rect(0, 0, 100, 100), int16(0), keep(new UStringListValue), nullptr);
    made.push_back(empty);
    EXPECT_EQ(empty->countSubViews(), 0);
}

TEST_F(RadioGroupTest, AButtonWhoseValueGoesLeavesTheGroupControl)
{
    const char16* entries[] = {u"A", u"B", nullptr};
    auto* list = keep(new UStringListValue(entries));
    auto* control = new URadioGroupControl(Rect(0, 0, 100, 60), int16(0), list, nullptr);
    made.push_back(control);
    auto* first = static_cast<UControl*>(control->getSubView(0));
    // The control lets go of the button during this test. The extra reference keeps it alive for
    // the checks and is given back at the end.
    first->retain();
    auto* replacement = new UIntValue(0, 1);
    first->setValue(replacement); // the old value goes
    // The button holds the replacement from here on, so the test gives up its own reference.
    replacement->releaseRef();
    // The control notices that the button's old value is gone and takes the button out, since that
    // value was its link to the list.
    EXPECT_EQ(control->countSubViews(), 1);
    EXPECT_EQ(first->getParent(), nullptr);
    first->releaseRef();
}

// ----------------------------------------------------------- value group

TEST_F(RadioGroupTest, AValueGroupNamesItsMembersAndKeepsOneOn)
{
    // The value group is no view, so the fixture does not look after it and the test releases it
    // by hand.
    auto* group = new URadioValueGroup;
    UIntValue* m[3];
    // The loop variable refers to the array's pointers themselves, so the assignment fills the
    // array.
    for (UIntValue*& v : m)
    {
        v = keep(immediate(new UIntValue(0, 1)));
        group->addValue(v, u"");
    }
    // The second name is dropped together with the second joining: the member is still found as 1
    // below.
    group->addValue(m[1], u"again"); // joins once
    EXPECT_EQ(group->countMembers(), 3);
    UStringListValue* index = group->getIndexValue();
    ASSERT_EQ(index->count(), 3);
    EXPECT_EQ(Veltraxon::String(index->getStringAt(0)), u"0");
    EXPECT_EQ(Veltraxon::String(index->getStringAt(2)), u"2");
    EXPECT_EQ(index->getMax(), 2);

    struct Lookup
    {
        const char* name;
        UValue* found;
    };
    // A member is looked up by its position written as a whole number. A position past the end, a
    // negative one, a word and a number with trailing letters all give null, while the name index
    // gives the index value itself.
    for (const Lookup& l :
         {Lookup{"index", index}, Lookup{"0", m[0]}, Lookup{"1", m[1]}, Lookup{"3", nullptr},
          Lookup{"-1", nullptr}, Lookup{"one", nullptr}, Lookup{"1x", nullptr}})
    {
        SCOPED_TRACE(l.name);
        EXPECT_EQ(group->findValue(l.name), l.found);
    }

    m[2]->setValue(1);
    EXPECT_EQ(index->getValue(), 2);
    // The member turned on last wins: the index moves from 2 to 0, and through it the earlier
    // member goes off.
    m[0]->setValue(1);
    EXPECT_EQ(index->getValue(), 0);
    EXPECT_EQ(m[2]->getValue(), 0);

    // The index as the user edits it turns its member on.
    index->setValueAndUpdate(1);
    EXPECT_EQ(m[1]->getValue(), 1);
    EXPECT_EQ(m[0]->getValue(), 0);
    EXPECT_EQ(index->getValue(), 1);

    // A copy shares the index; the original going leaves it usable.
    auto* copy = static_cast<URadioValueGroup*>(group->clone());
    // The copy has the same index object and not one of its own, so the pointer stays valid once
    // the original is released.
    EXPECT_EQ(copy->getIndexValue(), index);
    group->releaseRef();
    // The index changes while the copy alone holds it. This must not reach the group that has
    // gone.
    index->setValueAndUpdate(2);
    copy->releaseRef();
}

TEST_F(RadioGroupTest, NamedMembersKeepTheirNames)
{
    auto* group = new URadioValueGroup;
    UIntValue* a = keep(immediate(new UIntValue(0, 1)));
    UIntValue* b = keep(immediate(new UIntValue(0, 1)));
    group->addValue(a, u"Mono");
    group->addValue(b, u"");
    EXPECT_EQ(Veltraxon::String(group->getIndexValue()->getStringAt(0)), u"Mono");
    // The position counts all members, including those with a name, so the second member reads 1
    // and not 0. The lookup below finds it under that text.
    EXPECT_EQ(Veltraxon::String(group->getIndexValue()->getStringAt(1)), u"1");
    EXPECT_EQ(group->findValue("1"), b);
    group->releaseRef();
}

} // namespace radiogrouptest
