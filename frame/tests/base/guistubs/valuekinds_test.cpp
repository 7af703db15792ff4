// Typed text and steps of the integer value, and the preference page of
// switches.

#include "gui/preferences/gpreferencevalue.h"
#include "base/guistubs/ucontroller.h"
#include "base/values/uvalue.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace
{

// Logs the tags the preference tells.
std::vector<int32> preferenceTags;
// This handler receives no argument of the caller's, so the tags go into a variable shared by the
// file, which the test clears first.
void logPreferenceTag(GPreferenceValue*, int32 tag)
{
    preferenceTags.push_back(tag);
}

} // namespace

TEST(UValueKinds, IntegerValuesReadTextAndStep)
{
    UIntValue number(-5, 5);
    number.fromString(u"  3");
    EXPECT_EQ(number.getValue(), 3);
    number.fromString(u"99");
    EXPECT_EQ(number.getValue(), 5);
    number.fromString(u"none"); // no number in it: 0
    EXPECT_EQ(number.getValue(), 0);
    number.fromString(nullptr);
    EXPECT_EQ(number.getValue(), 0);
    number.setValue(5);
    // At either end of the range a step leaves the value where it is.
    number.increment();
    EXPECT_EQ(number.getValue(), 5);
    number.setValue(-5);
    number.decrement();
    EXPECT_EQ(number.getValue(), -5);
    number.increment();
    EXPECT_EQ(number.getValue(), -4);

    // The widest range steps without overflowing.
    UIntValue wide(std::numeric_limits<int32>::min(), std::numeric_limits<int32>::max());
    wide.setValue(std::numeric_limits<int32>::max());
    // Adding 1 to the largest int32 would overflow, which is undefined for signed numbers, so the
    // limit has to be tested before the addition.
    wide.increment();
    EXPECT_EQ(wide.getValue(), std::numeric_limits<int32>::max());
    // The number does not fit into 32 bits; it ends at the minimum instead of wrapping round.
    wide.fromString(u"-99999999999");
    EXPECT_EQ(wide.getValue(), std::numeric_limits<int32>::min());
    wide.decrement();
    EXPECT_EQ(wide.getValue(), std::numeric_limits<int32>::min());
}

TEST(UValueKinds, PreferenceValueTellsChangedSwitches)
{
    preferenceTags.clear();
    auto* item = new GPreferenceValue(u"Display", logPreferenceTag);
    item->addSwitch(0, u"First", false);
    item->addSwitch(3, u"Second", true);
    // The repeated tag changes neither the title nor the state of the switch added first.
    item->addSwitch(3, u"Again", false); // a tag is added once
    EXPECT_EQ(item->countSwitches(), 2);
    EXPECT_EQ(Veltraxon::ConstString(item->getSwitchTitle(3)), u"Second");
    // Switches are found by tag, not by position: there are two, but none has the tag 1.
    EXPECT_EQ(item->getSwitchTitle(1), nullptr);
    item->setSwitch(3, true);
    item->setSwitch(0, true);
    item->setSwitch(1, true);
    item->setSwitch(3, false);
    // Only real changes are told. Switch 3 was already on, 0 goes on, 1 does not exist and 3 goes
    // off, which leaves 0 and 3.
    EXPECT_EQ(preferenceTags, (std::vector<int32>{0, 3}));
    EXPECT_TRUE(item->getSwitch(0));
    EXPECT_FALSE(item->getSwitch(3));
    EXPECT_FALSE(item->getSwitch(1));

    GPreferenceManager manager;
    // The path is a list of names ended by null, so this one has a single step.
    const char16* const path[] = {u"Transport", nullptr};
    EXPECT_TRUE(manager.addPreference(item, path));
    ASSERT_EQ(manager.getEntries().size(), 1u);
    EXPECT_EQ(manager.getEntries()[0].preference, item);
    EXPECT_EQ(manager.getEntries()[0].path.size(), 1u);
}
