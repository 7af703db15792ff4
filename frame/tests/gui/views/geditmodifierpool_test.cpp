#include "gui/views/geditmodifierpool.h"

#include "base/archive/fattributes.h"
#include "base/strings/vstring.h"
#include "gui/controller/ucontroller.h"
#include "gui/tools/gtool.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

constexpr int32 kShift = UController::kShift;
constexpr int32 kOption = UController::kOption;
constexpr int32 kCommand = UController::kCommand;

// "Drag & Drop" as the start-up registers it, in a pool of the test's own.
GEditModifiers* editModifiersDragGroup()
{
    auto* group = new GEditModifiers("Drag & Drop");
    group->addAction("Shared Copy", 0);
    group->addAction("Copy", kCommand);
    group->addAction("Constraint Direction", 0);
    return group;
}

std::string editModifiersText(FAttributes& list, const char* key)
{
    Veltraxon::String text;
    if (!list.getString(key, text)) return "(missing)";
    return text.text8();
}

TEST(EditModifiers, GroupsAreFoundByTheirExactNameAndListActionsInNameOrder)
{
    GEditModifierPool pool;
    EXPECT_TRUE(pool.addGroup(editModifiersDragGroup()));
    EXPECT_FALSE(pool.addGroup(nullptr));
    GEditModifiers* group = pool.findGroup("Drag & Drop");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(pool.findGroup("drag & drop"), nullptr);
    EXPECT_EQ(pool.findGroup("Drag &"), nullptr);
    EXPECT_EQ(pool.findGroup(nullptr), nullptr);
    ASSERT_EQ(group->countActions(), 3);
    EXPECT_STREQ(group->getActionName(0), "Constraint Direction");
    EXPECT_STREQ(group->getActionName(1), "Copy");
    EXPECT_STREQ(group->getActionName(2), "Shared Copy");
    EXPECT_EQ(group->getModifiersAt(1), kCommand);
    EXPECT_EQ(group->getActionName(3), nullptr);
    EXPECT_EQ(group->getModifiersAt(-1), 0);
    EXPECT_FALSE(group->setModifiersAt(3, kShift));
    EXPECT_TRUE(group->setModifiersAt(0, kShift));
    EXPECT_EQ(group->getModifiers("Constraint Direction"), kShift);
    EXPECT_EQ(group->getModifiers("Paste"), 0) << "an action the group lacks";
    EXPECT_TRUE(group->addAction("Copy", kOption));
    EXPECT_EQ(group->countActions(), 3) << "reassigned, not added";
    EXPECT_EQ(group->getModifiers("Copy"), kOption);

    auto* copy = static_cast<GEditModifierPool*>(pool.clone());
    EXPECT_NE(copy->findGroup("Drag & Drop"), group) << "a clone of every group";
    EXPECT_EQ(copy->findGroup("Drag & Drop")->getModifiers("Copy"), kOption);
    copy->releaseRef();
}

TEST(EditModifiers, AnActionIsHeldOnlyWhenItsNonZeroKeysAreExactlyTheKeysHeld)
{
    GEditModifiers* group = editModifiersDragGroup();
    UController& controller = UController::instance();
    const struct
    {
        const char* action;
        int32 held;
        bool expected;
    } cases[] = {
        {"Copy", kCommand, true},          {"Copy", kCommand | kShift, false}, {"Copy", 0, false},
        {"Shared Copy", 0, false},         {"Missing", 0, false},              {"Missing", kCommand, false},
    };
    for (const auto& c : cases)
    {
        controller.setModifiers(c.held);
        EXPECT_EQ(group->isHeld(c.action), c.expected) << c.action << " " << c.held;
    }
    controller.setModifiers(0);
    group->releaseRef();
}

TEST(EditModifiers, StoringWritesTheControllersNamesOrNone)
{
    GEditModifiers* group = editModifiersDragGroup();
    group->addAction("Constraint Direction", kShift | kCommand);
    FAttributes list;
    EXPECT_TRUE(group->storeAttributes(list));
    EXPECT_EQ(editModifiersText(list, "Copy"), "Command");
    EXPECT_EQ(editModifiersText(list, "Constraint Direction"), "Shift+Command");
    EXPECT_EQ(editModifiersText(list, "Shared Copy"), "none");
    group->releaseRef();
}

TEST(EditModifiers, RestoringParsesNamesAndRefusesASetThatAssignsOneCombinationTwice)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, const char*>> stored;
        int32 copy;
        int32 shared;
        int32 constraint;
    };
    const std::vector<Case> cases = {
        {"names in any order", {{"Copy", "Option"}, {"Constraint Direction", "Shift+Ctrl"}}, kOption, 0,
         kShift | kCommand},
        {"none clears", {{"Copy", "none"}}, 0, 0, 0},
        {"a text without names clears", {{"Copy", "whatever"}}, 0, 0, 0},
        {"unknown actions are ignored, missing ones kept", {{"Paste", "Shift"}}, kCommand, 0, 0},
        {"one combination twice: all three kept",
         {{"Copy", "Command"}, {"Shared Copy", "Command"}, {"Constraint Direction", "Shift"}}, kCommand, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GEditModifiers* group = editModifiersDragGroup();
        FAttributes list;
        for (const auto& [key, text] : c.stored)
            list.setString(key, text);
        EXPECT_TRUE(group->restoreAttributes(list));
        EXPECT_EQ(group->getModifiers("Copy"), c.copy);
        EXPECT_EQ(group->getModifiers("Shared Copy"), c.shared);
        EXPECT_EQ(group->getModifiers("Constraint Direction"), c.constraint);
        EXPECT_FALSE(group->hasDuplicates());
        group->releaseRef();
    }
}

TEST(EditModifiers, ThePoolRestoresOnlyTheGroupsItHas)
{
    GEditModifierPool pool;
    pool.addGroup(editModifiersDragGroup());
    FAttributes stored;
    EXPECT_TRUE(pool.storeAttributes(stored));
    FAttributes* dragList = stored.getSubAttributes("Drag & Drop");
    ASSERT_NE(dragList, nullptr);
    EXPECT_EQ(editModifiersText(*dragList, "Copy"), "Command");

    FAttributes incoming;
    auto* unknown = new FAttributes;
    unknown->setString("Split Event", "Option");
    incoming.setObject("Select Tool", unknown, 1);
    auto* drag = new FAttributes;
    drag->setString("Copy", "Option");
    incoming.setObject("Drag & Drop", drag, 1);
    EXPECT_TRUE(pool.restoreAttributes(incoming));
    EXPECT_EQ(pool.countGroups(), 1) << "reading makes no group";
    EXPECT_EQ(pool.findGroup("Drag & Drop")->getModifiers("Copy"), kOption);
}

TEST(EditModifiers, TheStartUpGroupsAreRegisteredOnce)
{
    GTool::registerDragModifiers(4, 0, 0);
    const int32 before = GEditModifierPool::global().countGroups();
    GTool::registerDragModifiers(4, 0, 0);
    EXPECT_EQ(GEditModifierPool::global().countGroups(), before);
    GEditModifiers* group = GEditModifierPool::find("Drag & Drop");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->countActions(), 3);
    EXPECT_EQ(GEditModifierPool::getModifiers("Drag & Drop", "Copy"), kCommand);
    EXPECT_EQ(GEditModifierPool::getModifiers("Nothing", "Copy"), 0);
    EXPECT_TRUE(group->isA("GEditModifiers"));
    EXPECT_TRUE(GEditModifierPool::global().isA("GEditModifierPool"));
}

} // namespace
