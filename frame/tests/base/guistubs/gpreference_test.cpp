// The yes/no preference: it moves its owner's flag to and from the defaults
// pool and restores the default it was given.

#include "gui/preferences/gpreferencevalue.h"
#include "base/settings/fdefaultpool.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Each test of the fixture files its entry under this one group, so clearing the group is enough
// to undo whatever a test stored.
constexpr const char8* kPrefTestGroup = "GPrefBoolValueTest";

class GPrefBoolValueTest : public ::testing::Test
{
protected:
    // The pool is reached through a shared instance and outlives the test. The group is emptied on
    // both sides, because the test for a missing entry relies on finding none.
    void SetUp() override { FDefaultPool::instance()->removeDefaults(kPrefTestGroup); }
    void TearDown() override { FDefaultPool::instance()->removeDefaults(kPrefTestGroup); }
};

TEST_F(GPrefBoolValueTest, StoresAndLoadsTheFlagUnderItsGroupAndKey)
{
    // The flag starts opposite to the default, so the 1 found in the pool can only come from the
    // flag.
    bool flag = true;
    auto* preference = new GPrefBoolValue(u"Flag", &flag, false, kPrefTestGroup, "Flag Key", "Topic");
    EXPECT_EQ(preference->getName(), u"Flag");
    EXPECT_EQ(preference->getHelpTopic(), "Topic");

    preference->store();
    // Starts at -1, which the flag never stores, so a getInt() that left it untouched would show.
    int32 stored = -1;
    ASSERT_EQ(FDefaultPool::instance()->getInt(kPrefTestGroup, "Flag Key", stored), 1);
    EXPECT_EQ(stored, 1);

    // Changes the entry behind the preference's back; load() must then take 0 from the pool,
    // although the flag is still true.
    FDefaultPool::instance()->setInt(kPrefTestGroup, "Flag Key", 0);
    preference->load();
    EXPECT_FALSE(flag);
    preference->releaseRef();
}

TEST_F(GPrefBoolValueTest, LoadingWithoutAStoredEntryKeepsTheFlag)
{
    // The default is the opposite of the flag in both rounds, so a load that fell back to the
    // default would flip the flag and fail.
    for (const bool state : {false, true})
    {
        bool flag = state;
        auto* preference = new GPrefBoolValue(u"Flag", &flag, !state, kPrefTestGroup, "Missing");
        preference->load();
        EXPECT_EQ(flag, state);
        preference->releaseRef();
    }
}

TEST_F(GPrefBoolValueTest, ResetRestoresTheGivenDefaultNotTheFlagsValueAtConstruction)
{
    bool flag = true;
    auto* preference = new GPrefBoolValue(u"Flag", &flag, false, kPrefTestGroup, "Flag Key");
    EXPECT_FALSE(preference->getDefault());
    preference->resetToDefaults();
    EXPECT_FALSE(flag);
    preference->setValue(true);
    EXPECT_TRUE(preference->getValue());
    preference->releaseRef();
}

} // namespace

// A preference item of one integer value: clamped into its kind's range, its
// normalised value, and the owner's handler told which way the value moves.
namespace
{

// Its address travels as the item's argument, so the handler can log without global state.
struct PrefItemHeard
{
    int32 tag = 0;
    void* argument = nullptr;
    std::vector<bool> applied;
};

void prefItemHandler(GPreferenceValue* /*item*/, int32 tag, void* argument, bool applied)
{
    auto* heard = static_cast<PrefItemHeard*>(argument);
    heard->tag = tag;
    heard->argument = argument;
    heard->applied.push_back(applied);
}

} // namespace

TEST(GPreferenceItem, ValuesStayInsideTheKindsRangeAndNormaliseOverIt)
{
    // One row per rule. An on/off item is given the range 0 to 0 and still keeps 7 as 1, so its
    // bounds come from its kind.
    struct Case
    {
        const char* name;
        int32 kind;
        int32 minimum;
        int32 maximum;
        int32 texts;
        int32 set;
        int32 kept;
        double normalized;
    } const cases[] = {
        {"range inside", GPreferenceValue::kSlider, 0, 1000, 0, 250, 250, 0.25},
        {"range above", GPreferenceValue::kSlider, 0, 100, 0, 130, 100, 1.0},
        {"range below", GPreferenceValue::kSlider, 10, 20, 0, -5, 10, 0.0},
        {"switch", GPreferenceValue::kOnOff, 0, 0, 0, 7, 1, 1.0},
        {"list of four", GPreferenceValue::kChoice, 0, 0, 4, 5, 3, 1.0},
        {"list, second", GPreferenceValue::kChoice, 0, 0, 3, 1, 1, 0.5},
        {"empty range", GPreferenceValue::kNumber, 5, 5, 0, 9, 5, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PrefItemHeard heard;
        auto* item = new GPreferenceValue(c.kind, u"Item", &prefItemHandler, 42, &heard);
        // A choice gets its range from its entries instead: four entries allow 0 to 3, so setting
        // 5 keeps 3. They are appended before setValue() so that this bound is in place.
        if (c.kind != GPreferenceValue::kChoice) item->setRange(c.minimum, c.maximum);
        for (int32 i = 0; i < c.texts; ++i)
            item->appendText(u"entry");
        item->setValue(c.set);
        EXPECT_EQ(item->getValue(), c.kept);
        // The value's distance from the minimum is divided by the width: 250 / 1000 is 0.25. The
        // range 5 to 5 has no width and answers 0 instead of dividing by zero.
        EXPECT_DOUBLE_EQ(item->getNormalized(), c.normalized);
        item->apply();
        item->load();
        EXPECT_EQ(heard.tag, 42);
        EXPECT_EQ(heard.argument, &heard);
        // Only apply() and load() call the handler, with true and false in that order; a call from
        // setValue() would add a third entry.
        EXPECT_EQ(heard.applied, (std::vector<bool>{true, false}));
        item->release();
    }
}

TEST(GPreferenceItem, APageOfSwitchesHasNoKindAndNoHandler)
{
    auto* page = new GPreferenceValue(u"Page");
    EXPECT_EQ(page->getKind(), -1);
    // With no handler installed, both calls must simply return.
    page->apply();
    page->load();
    page->setCategory("Func");
    page->setKey("Owner", u"Title");
    EXPECT_EQ(page->getCategory(), "Func");
    EXPECT_EQ(page->getKeyName(), u"Title");
    page->release();
}
