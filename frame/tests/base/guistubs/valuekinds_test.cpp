// The value kinds of the GUI stand-ins beyond the integer value: floats,
// rationals, a choice among texts, typed text and steps, and the preference
// page of switches.

#include "base/guistubs/gpreference.h"
#include "base/guistubs/ucontroller.h"
#include "base/guistubs/ufloatvalue.h"
#include "base/guistubs/urationalvalue.h"
#include "base/guistubs/ustringlistvalue.h"
#include "base/values/uvalue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{

std::string shownText(const UValue& value)
{
    Veltraxon::String text;
    value.toString(text);
    char buffer[128] = {};
    text.copyTo8(buffer, sizeof(buffer));
    return buffer;
}

class KindsWatcher : public CmObject
{
public:
    void update(CmObject*, int32 code) override
    {
        if (code == UValue::kChanged) ++changes;
    }
    int changes = 0;
};

// Logs the tags the preference tells.
std::vector<int32> preferenceTags;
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
    wide.increment();
    EXPECT_EQ(wide.getValue(), std::numeric_limits<int32>::max());
    wide.fromString(u"-99999999999");
    EXPECT_EQ(wide.getValue(), std::numeric_limits<int32>::min());
    wide.decrement();
    EXPECT_EQ(wide.getValue(), std::numeric_limits<int32>::min());
}

TEST(UValueKinds, FloatValueKeepsToItsRangeAndDigits)
{
    UFloatValue level(-1.5f, 300.25f);
    EXPECT_EQ(level.getFloat(), -1.5f);
    KindsWatcher watcher;
    level.addDependent(&watcher);
    level.setFloat(2.126f);
    EXPECT_EQ(shownText(level), "2.13");
    level.setDigits(3);
    EXPECT_EQ(shownText(level), "2.126");
    level.setFloat(2.126f);
    UController::instance().idle(); // notices wait for the idle pass
    EXPECT_EQ(watcher.changes, 1);
    level.setFloat(std::nanf(""));
    EXPECT_EQ(level.getFloat(), 2.126f);
    level.setFloat(1000.0f);
    EXPECT_EQ(level.getFloat(), 300.25f);
    level.fromString(u"12,5");
    EXPECT_EQ(level.getFloat(), 12.5f);
    level.fromString(u"abc");
    EXPECT_EQ(level.getFloat(), 12.5f);
    level.decrement();
    EXPECT_EQ(level.getFloat(), 11.5f);
    level.removeDependent(&watcher);

    // The integer views: the value truncated, the ends rounded outwards.
    EXPECT_EQ(level.getValue(), 11);
    EXPECT_EQ(level.getMin(), -2);
    EXPECT_EQ(level.getMax(), 301);
    level.setValue(-1);
    EXPECT_EQ(level.getFloat(), -1.0f);
    level.setFloatRange(0.0f, 10.0f);
    EXPECT_EQ(level.getFloat(), 0.0f);
    UFloatValue huge(-1e20f, 1e20f);
    EXPECT_EQ(huge.getMin(), std::numeric_limits<int32>::min());
    EXPECT_EQ(huge.getMax(), std::numeric_limits<int32>::max());
    UFloatValue reversed(5.0f, 1.0f);
    EXPECT_EQ(reversed.getMaxFloat(), 5.0f);
}

TEST(UValueKinds, RationalValueReadsAndWritesAFraction)
{
    URationalValue ratio;
    EXPECT_EQ(shownText(ratio), "1/1");
    KindsWatcher watcher;
    ratio.addDependent(&watcher);
    ratio.setRational(3, 8);
    ratio.setRational(3, 8);
    UController::instance().idle();
    EXPECT_EQ(watcher.changes, 1);
    EXPECT_EQ(shownText(ratio), "3/8");
    ratio.setDenominator(0);
    EXPECT_EQ(ratio.getDenominator(), 1);
    const struct
    {
        const char16* text;
        const char* shown;
    } typed[] = {{u"7/16", "7/16"}, {u"5", "5/16"}, {u"x/2", "5/16"}, {u"6/", "5/16"}, {u"-2/3", "-2/3"}};
    for (const auto& t : typed)
    {
        ratio.fromString(t.text);
        EXPECT_EQ(shownText(ratio), t.shown);
    }
    ratio.increment();
    EXPECT_EQ(ratio.getValue(), -1);
    ratio.removeDependent(&watcher);
}

TEST(UValueKinds, StringListValueChoosesAmongItsTexts)
{
    const char16* const names[] = {u"Mono", u"Stereo", u"Surround", nullptr};
    UStringListValue list(names);
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.getMax(), 2);
    EXPECT_EQ(shownText(list), "Mono");
    list.setValue(7);
    EXPECT_EQ(shownText(list), "Surround");
    list.fromString(u"Stereo");
    EXPECT_EQ(list.getValue(), 1);
    list.fromString(u"Quad");
    EXPECT_EQ(list.getValue(), 1);
    EXPECT_EQ(list.indexOf(u"Surround"), 2);
    EXPECT_EQ(list.indexOf(nullptr), -1);
    EXPECT_EQ(list.getStringAt(3), nullptr);

    KindsWatcher watcher;
    list.addDependent(&watcher);
    list.appendString(u"Quad");
    UController::instance().idle();
    EXPECT_EQ(watcher.changes, 1);
    EXPECT_EQ(list.getMax(), 3);
    list.removeAll();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.getValue(), 0);
    EXPECT_EQ(shownText(list), "");
    list.removeDependent(&watcher);

    // A copy is a list of its own.
    list.appendString(u"One");
    UStringListValue copy(list);
    copy.appendString(u"Two");
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(copy.count(), 2);
}

TEST(UValueKinds, PreferenceValueTellsChangedSwitches)
{
    preferenceTags.clear();
    auto* item = new GPreferenceValue(u"Display", logPreferenceTag);
    item->addSwitch(0, u"First", false);
    item->addSwitch(3, u"Second", true);
    item->addSwitch(3, u"Again", false); // a tag is added once
    EXPECT_EQ(item->countSwitches(), 2);
    EXPECT_EQ(Veltraxon::ConstString(item->getSwitchTitle(3)), u"Second");
    EXPECT_EQ(item->getSwitchTitle(1), nullptr);
    item->setSwitch(3, true);
    item->setSwitch(0, true);
    item->setSwitch(1, true);
    item->setSwitch(3, false);
    EXPECT_EQ(preferenceTags, (std::vector<int32>{0, 3}));
    EXPECT_TRUE(item->getSwitch(0));
    EXPECT_FALSE(item->getSwitch(3));
    EXPECT_FALSE(item->getSwitch(1));

    GPreferenceManager manager;
    const char16* const path[] = {u"Transport", nullptr};
    EXPECT_TRUE(manager.addPreference(item, path));
    ASSERT_EQ(manager.getEntries().size(), 1u);
    EXPECT_EQ(manager.getEntries()[0].preference, item);
    EXPECT_EQ(manager.getEntries()[0].path.size(), 1u);
}
