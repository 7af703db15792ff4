// The group-linked level in a project: its float and its group reference
// survive a store and restore, and whoever hears the restored value already
// sees the restored reference.

#include "base/archive/fattributes.h"
#include "model/devices/channels/pmixergroupdbvalue.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Records the reference the value holds when its change is told.
class GroupDbWatcher : public CmObject
{
public:
    explicit GroupDbWatcher(const PMixerGroupdBValue& watched) : value(watched) {}
    void update(CmObject*, int32 code) override
    {
        if (code != UValue::kChanged) return;
        ++changes;
        referenceSeen = value.getGroupReference();
    }
    const PMixerGroupdBValue& value;
    int32 changes = 0;
    double referenceSeen = 0.0;
};

} // namespace

TEST(PMixerGroupdBValueAttributes, StoreAndRestoreKeepValueAndReference)
{
    struct Case
    {
        float value;
        double reference;
    };
    const Case cases[] = {
        {0.5f, 0.0},            // unity
        {0.25f, -6.0205999132}, // a fractional float and reference
        {0.0f, -200.0},         // a silent member's reference
        {1.0f, 6.0205999132},   // the top, at the group limit
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        PMixerGroupdBValue stored;
        stored.setFloat(c.value);
        stored.setGroupReference(c.reference);
        FAttributes attributes;
        ASSERT_TRUE(stored.storeAttributes(attributes));

        double number = 0.0;
        ASSERT_TRUE(attributes.getFloat("Value", number));
        EXPECT_DOUBLE_EQ(number, c.value);
        ASSERT_TRUE(attributes.getFloat("AnchorValue", number));
        EXPECT_DOUBLE_EQ(number, c.reference);

        PMixerGroupdBValue restored;
        restored.setFloat(0.75f);
        restored.setGroupReference(3.0);
        restored.setImmediateNotify(true);
        GroupDbWatcher watcher(restored);
        restored.addDependent(&watcher);
        ASSERT_TRUE(restored.restoreAttributes(attributes));
        restored.removeDependent(&watcher);

        EXPECT_FLOAT_EQ(restored.getFloat(), c.value);
        EXPECT_DOUBLE_EQ(restored.getGroupReference(), c.reference);
        EXPECT_EQ(watcher.changes, 1);
        EXPECT_DOUBLE_EQ(watcher.referenceSeen, c.reference);
    }
}

// A list without the keys (a value stored by a writer that knew neither)
// leaves the value as it is; an integer "Value" reads as its number.
TEST(PMixerGroupdBValueAttributes, MissingKeysKeepTheStateAndIntegersRead)
{
    PMixerGroupdBValue value;
    value.setFloat(0.3f);
    value.setGroupReference(-4.0);
    FAttributes empty;
    EXPECT_TRUE(value.restoreAttributes(empty));
    EXPECT_FLOAT_EQ(value.getFloat(), 0.3f);
    EXPECT_DOUBLE_EQ(value.getGroupReference(), -4.0);

    FAttributes whole;
    whole.setInt64("Value", 1);
    EXPECT_TRUE(value.restoreAttributes(whole));
    EXPECT_FLOAT_EQ(value.getFloat(), 1.0f);
    EXPECT_DOUBLE_EQ(value.getGroupReference(), -4.0);
}
