#include "audio/plugins/menus/aslotdragmodifiercallback.h"

#include "gui/commands/ukeycode.h"
#include "gui/tools/gtool.h"
#include "gui/views/geditmodifierpool.h"

#include <gtest/gtest.h>

namespace
{

constexpr uint32 kShift = UKeyCode::kShift;
constexpr uint32 kOption = UKeyCode::kOption;
constexpr uint32 kCommand = UKeyCode::kCommand;

TEST(SlotDragModifiers, CopyNeedsExactKeysConstraintAllowsMore)
{
    GEditModifiers set("Drag & Drop");
    set.addAction("Copy", kOption);
    set.addAction("Constraint Direction", kShift);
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
    // The start-up's group: Copy on Command, no constraint keys.
    if (!GEditModifierPool::find("Drag & Drop")) GTool::registerDragModifiers(kCommand, 0, 0);
    GEditModifiers* group = GEditModifierPool::find("Drag & Drop");
    ASSERT_NE(group, nullptr);
    const ASlotDragModifierCallback callback;
    EXPECT_EQ(callback.getCopyMask(), static_cast<uint32>(group->getModifiers("Copy")));
    EXPECT_EQ(callback.getConstrainMask(), static_cast<uint32>(group->getModifiers("Constraint Direction")));
    EXPECT_EQ(callback.isCopy(kCommand), group->getModifiers("Copy") == static_cast<int32>(kCommand));
}

} // namespace
