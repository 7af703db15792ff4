#include "audio/plugins/menus/aslotdragmodifiercallback.h"

#include "gui/commands/ukeycode.h"
#include "gui/views/geditmodifierpool.h"

#include <gtest/gtest.h>

namespace
{

constexpr uint32 kShift = UKeyCode::kShift;
constexpr uint32 kOption = UKeyCode::kOption;
constexpr uint32 kCommand = UKeyCode::kCommand;

TEST(SlotDragModifiers, CopyNeedsExactKeysConstraintAllowsMore)
{
    GEditModifiers set;
    set.setModifiers("Copy", static_cast<int32>(kOption));
    set.setModifiers("Constraint Direction", static_cast<int32>(kShift));
    const ASlotDragModifierCallback callback(&set);
    struct Case
    {
        uint32 held;
        bool copy;
        bool constrained;
    };
    const Case cases[] = {
        {0, false, false},     {kOption, true, false},           {kOption | kShift, false, true},
        {kShift, false, true}, {kShift | kCommand, false, true}, {kCommand, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.held);
        EXPECT_EQ(callback.isCopy(c.held), c.copy);
        EXPECT_EQ(callback.isConstrained(c.held), c.constrained);
    }
}

TEST(SlotDragModifiers, UnassignedActionsAreNeverMet)
{
    GEditModifiers empty;
    const ASlotDragModifierCallback callback(&empty);
    EXPECT_FALSE(callback.isCopy(0));
    EXPECT_FALSE(callback.isConstrained(0));
    EXPECT_FALSE(callback.isConstrained(kShift | kOption | kCommand));
}

TEST(SlotDragModifiers, ReadsTheDragAndDropGroupOfThePool)
{
    GEditModifiers* group = GEditModifierPool::find("Drag & Drop");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getModifiers("Copy"), static_cast<int32>(kOption));
    EXPECT_EQ(group->getModifiers("Constraint Direction"), static_cast<int32>(kCommand));
    const ASlotDragModifierCallback callback;
    EXPECT_EQ(callback.getCopyMask(), kOption);
    EXPECT_EQ(callback.getConstrainMask(), kCommand);
    EXPECT_TRUE(callback.isCopy(kOption));
}

} // namespace
