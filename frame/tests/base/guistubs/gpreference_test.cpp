// The yes/no preference: it moves its owner's flag to and from the defaults
// pool and restores the default it was given.

#include "base/guistubs/gpreference.h"
#include "base/settings/fdefaultpool.h"

#include <gtest/gtest.h>

namespace
{

constexpr const char8* kPrefTestGroup = "GPrefBoolValueTest";

class GPrefBoolValueTest : public ::testing::Test
{
protected:
    void SetUp() override { FDefaultPool::instance()->removeDefaults(kPrefTestGroup); }
    void TearDown() override { FDefaultPool::instance()->removeDefaults(kPrefTestGroup); }
};

TEST_F(GPrefBoolValueTest, StoresAndLoadsTheFlagUnderItsGroupAndKey)
{
    bool flag = true;
    auto* preference = new GPrefBoolValue(u"Flag", &flag, false, kPrefTestGroup, "Flag Key", "Topic");
    EXPECT_EQ(preference->getName(), u"Flag");
    EXPECT_EQ(preference->getHelpTopic(), "Topic");

    preference->store();
    int32 stored = -1;
    ASSERT_EQ(FDefaultPool::instance()->getInt(kPrefTestGroup, "Flag Key", stored), 1);
    EXPECT_EQ(stored, 1);

    FDefaultPool::instance()->setInt(kPrefTestGroup, "Flag Key", 0);
    preference->load();
    EXPECT_FALSE(flag);
    preference->releaseRef();
}

TEST_F(GPrefBoolValueTest, LoadingWithoutAStoredEntryKeepsTheFlag)
{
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
