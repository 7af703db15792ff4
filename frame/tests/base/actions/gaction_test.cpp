// Actions: what execution keeps of a tree of actions, the order of undo and
// redo, removing descendants, and the parameters an action carries.

#include "actiontesting.h"

#include "base/containers/cmlinkedlist.h"

#include <gtest/gtest.h>

namespace
{

using namespace actiontesting;

// Builds a fresh group for each case, executes it and compares what is left of its children. The
// group's own flag can come from two sources: its executor or a child that was kept.
TEST(GAction, ExecutionKeepsTheUndoableChildrenAndAGroupWithChildrenBecomesUndoable)
{
    struct Case
    {
        std::vector<bool> children; // whether each child's executor marks it undoable
        int executor;               // 0 none, 1 marks the action, 2 leaves it
        int32 kept;
        bool undoable;
    };
    // In {true, false} without an executor, one child stays and that alone makes the group
    // undoable. In {false} with a marking executor the child goes, but the group is still undoable
    // through its own executor. In {true} with an executor that leaves it unmarked, the kept child
    // decides.
    const Case cases[] = {
        {{true, false}, 0, 1, true}, {{false, false}, 0, 0, false}, {{}, 0, 0, false},    {{}, 1, 0, true},
        {{}, 2, 0, false},           {{false}, 1, 0, true},         {{true}, 2, 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.children.size() << " children, executor " << c.executor);
        Log log;
        // Lives on the stack, so the group, which holds a reference to it, has to be released
        // before the end of the loop body.
        RecordingExecutor own(&log, "own", c.executor == 1);
        GAction* group = makeAction(c.executor ? &own : nullptr);
        EXPECT_FALSE(group->isUndoable());
        for (bool undoable : c.children)
        {
            auto* executor = new RecordingExecutor(&log, "child", undoable);
            group->addSubAction(makeAction(executor));
            // makeAction took a reference for the action, so the one from new is given up here and
            // the executor goes with its action.
            executor->releaseRef();
        }
        EXPECT_TRUE(group->execute());
        EXPECT_EQ(group->countSubActions(), c.kept);
        EXPECT_EQ(group->isUndoable(), c.undoable);
        for (int32 i = 0; i < group->countSubActions(); ++i)
            EXPECT_TRUE(group->getSubAction(i)->isUndoable());
        group->releaseRef();
    }
}

// The tree is group(child(inner), second), two levels deep, so the log shows both the order among
// siblings and the order between a parent and its children.
TEST(GAction, UndoRunsTheChildrenBackwardsThenTheExecutorAndRedoForwardsThenTheExecutor)
{
    Log log;
    RecordingExecutor own(&log, "own"), first(&log, "first"), second(&log, "second"), inner(&log, "inner");
    GAction* group = makeAction(&own);
    GAction* child = makeAction(&first);
    child->addSubAction(makeAction(&inner));
    group->addSubAction(child);
    group->addSubAction(makeAction(&second));

    group->execute();
    // Children run before their parent's executor at both levels, which is why "inner" comes
    // before "first" and "own" is last.
    EXPECT_EQ(log, (Log{"Execute:inner", "Execute:first", "Execute:second", "Execute:own"}));
    log.clear();
    group->undo();
    // Only the siblings are reversed. The executor still runs after its children, so undo is not
    // the exact mirror of execution: "inner" stays ahead of "first".
    EXPECT_EQ(log, (Log{"Undo:second", "Undo:inner", "Undo:first", "Undo:own"}));
    log.clear();
    group->redo();
    EXPECT_EQ(log, (Log{"Redo:inner", "Redo:first", "Redo:second", "Redo:own"}));
    group->releaseRef();

    // Without executor and children every step does nothing.
    auto* empty = new GAction("Edit", "Nothing");
    EXPECT_TRUE(empty->execute());
    EXPECT_TRUE(empty->undo());
    EXPECT_TRUE(empty->redo());
    EXPECT_FALSE(empty->isUndoable());
    empty->releaseRef();
}

// The grandchild is removed through the root, two levels up. Whether its parent goes too depends
// on what the parent still has: an executor of its own or one in the remaining sibling.
TEST(GAction, RemovingAGrandchildTakesItsParentAlongWhenNoExecutorIsLeftInIt)
{
    struct Case
    {
        bool parentExecutor;
        bool siblingWithExecutor;
        int32 childrenLeft;
    };
    // With neither, the parent goes and the root is left with 0 children; either one alone is
    // enough to keep it, leaving 1.
    const Case cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.parentExecutor << c.siblingWithExecutor);
        RecordingExecutor executor(nullptr, "x");
        auto* root = new GAction("Edit", "Group");
        GAction* parent = makeAction(c.parentExecutor ? &executor : nullptr);
        GAction* grandchild = makeAction(&executor);
        parent->addSubAction(grandchild);
        parent->addSubAction(makeAction(c.siblingWithExecutor ? &executor : nullptr));
        root->addSubAction(parent);
        // Keeps the grandchild alive after the tree lets go of it, so that its count can be read
        // and it can be passed to the second removal.
        grandchild->retain();

        EXPECT_TRUE(root->removeSubAction(grandchild));
        // Only the test's own reference is left, so the tree has released its one.
        EXPECT_EQ(grandchild->getRefCount(), 1);
        EXPECT_EQ(root->countSubActions(), c.childrenLeft);
        EXPECT_FALSE(root->removeSubAction(grandchild));
        grandchild->releaseRef();
        root->releaseRef();
    }
}

// The tree is root(first(deep), second). Only "deep" and "second" have executors, which lets the
// queries tell an action's own executor from one further down.
TEST(GAction, SearchesCountsAndCollectsTheDescendantsDepthFirst)
{
    RecordingExecutor a(nullptr, "a"), b(nullptr, "b"), other(nullptr, "other");
    auto* root = new GAction("Edit", "Group");
    GAction* first = makeAction(nullptr, u"first");
    GAction* deep = makeAction(&b, u"deep");
    first->addSubAction(deep);
    root->addSubAction(first);
    GAction* second = makeAction(&a, u"second");
    root->addSubAction(second);

    EXPECT_EQ(root->countSubActions(), 2);
    // The plain count sees the two direct children; the recursive one adds "deep".
    EXPECT_EQ(root->countSubActions(true), 3);
    CmLinkedList all;
    EXPECT_TRUE(root->collectSubActions(all));
    ASSERT_EQ(all.count(), 3);
    // A parent is listed before its children, and a whole branch before the next sibling.
    EXPECT_EQ(all.at(0), first);
    EXPECT_EQ(all.at(1), deep);
    EXPECT_EQ(all.at(2), second);

    struct ByTitle : GActionIdentifier
    {
        explicit ByTitle(const char16* title) : title(title) {}
        bool matches(GAction* action) override { return action->getTitle() == title; }
        const char16* title;
    };
    ByTitle findDeep(u"deep");
    EXPECT_EQ(root->findSubAction(findDeep), deep);
    // The action itself is not among its descendants.
    root->setTitle(u"root");
    ByTitle findItself(u"root");
    EXPECT_EQ(root->findSubAction(findItself), nullptr);

    EXPECT_TRUE(root->hasExecutor());
    // getExecutor looks at the action itself, hasExecutor also at its descendants: "first" has
    // none of its own but finds the one in "deep".
    EXPECT_FALSE(first->getExecutor());
    EXPECT_TRUE(first->hasExecutor());
    EXPECT_TRUE(root->usesExecutor(&b));
    EXPECT_FALSE(root->usesExecutor(&other));
    // Null is not taken as a match, although "first" has no executor.
    EXPECT_FALSE(root->usesExecutor(nullptr));
    root->releaseRef();
}

// The executors append their names to one shared text and put ", " in front only if something is
// there already.
TEST(GAction, DescriptionsComeFromTheExecutorThenTheChildren)
{
    RecordingExecutor own(nullptr, "own"), child(nullptr, "child"), silent(nullptr, "silent");
    own.describe = true;
    child.describe = true;
    GAction* group = makeAction(&own);
    // This executor answers false and adds nothing, so no empty entry or extra separator appears
    // between "own" and "child".
    group->addSubAction(makeAction(&silent));
    group->addSubAction(makeAction(&child));
    CmString text;
    EXPECT_TRUE(group->getDescription(text));
    EXPECT_EQ(text, "own, child");

    own.describe = false;
    child.describe = false;
    CmString none;
    // With no executor contributing, the result is false and the text stays empty.
    EXPECT_FALSE(group->getDescription(none));
    EXPECT_TRUE(none.isEmpty());
    group->releaseRef();
}

// Follows one action through its parameters, then through both kinds of copy. The reference count
// of "held" shows at each step who owns it.
TEST(GAction, ParametersHoldNumbersTextsAndObjectsWithTheirReferences)
{
    auto* action = new GAction("Edit", "Command");
    EXPECT_FALSE(action->isUndoable());
    EXPECT_TRUE(action->isAction("Edit", "Command"));
    // The names are compared with regard to case.
    EXPECT_FALSE(action->isAction("Edit", "command"));
    // Nothing written yet: nothing to remove, everything reads as nothing.
    EXPECT_FALSE(action->removeParameter("Missing"));
    EXPECT_EQ(action->getInt("Missing"), 0);
    EXPECT_EQ(action->getFloat("Missing"), 0.0);
    EXPECT_EQ(action->getString("Missing"), nullptr);
    EXPECT_EQ(action->getObject("Missing"), nullptr);

    EXPECT_TRUE(action->setInt("Count", 7));
    EXPECT_TRUE(action->setFloat("Gain", 0.5));
    EXPECT_TRUE(action->setString("Name", u"Lead"));
    EXPECT_EQ(action->getInt("Count"), 7);
    int64 count = 0;
    EXPECT_TRUE(action->getInt("Count", count));
    EXPECT_EQ(count, 7);
    // This form reports whether the parameter exists, which the plain getInt cannot: there,
    // missing and zero both read as 0.
    EXPECT_FALSE(action->getInt("Missing", count));
    EXPECT_EQ(action->getFloat("Gain"), 0.5);
    EXPECT_EQ(std::u16string(action->getString("Name")), u"Lead");
    // A number is not an object.
    EXPECT_EQ(action->getObject("Count"), nullptr);
    EXPECT_FALSE(action->setInt(nullptr, 1));

    auto* held = new CmObject;
    // One reference for the test and one to hand over. Passing true gives the second to the
    // action, so the count stays at 2.
    held->retain();
    EXPECT_TRUE(action->setObject("Held", held, true));
    EXPECT_EQ(held->getRefCount(), 2);
    // Storing the held object again changes only the count handed over.
    held->retain();
    action->setObject("Held", held, true);
    EXPECT_EQ(held->getRefCount(), 2);
    // A referred object becomes held when stored as owned.
    action->setObject("Borrowed", held, false);
    // Stored as not owned, the object is not counted for this second key.
    EXPECT_EQ(held->getRefCount(), 2);
    held->retain();
    action->setObject("Borrowed", held, true);
    // The test and both keys now hold one reference each.
    EXPECT_EQ(held->getRefCount(), 3);
    EXPECT_TRUE(action->removeParameter("Borrowed"));
    EXPECT_EQ(held->getRefCount(), 2);
    // A refused store still takes the reference over.
    held->retain();
    EXPECT_FALSE(action->setObject(nullptr, held, true));
    EXPECT_EQ(held->getRefCount(), 2);

    // A copy shares the held objects with references of its own.
    RecordingExecutor executor(nullptr, "x");
    // Sets the pointer alone; unlike makeAction it stores no object under the executor key.
    action->setExecutorPointer(&executor);
    action->setUndoable(true);
    action->setTitle(u"Move");
    action->addSubAction(new GAction("Edit", "Child"));
    auto* copy = static_cast<GAction*>(action->clone());
    // Held by the test, the action and the copy.
    EXPECT_EQ(held->getRefCount(), 3);
    EXPECT_EQ(copy->getObject("Held"), held);
    EXPECT_EQ(copy->getExecutor(), &executor);
    EXPECT_TRUE(copy->isUndoable());
    EXPECT_EQ(copy->getTitle(), u"Move");
    EXPECT_EQ(copy->getInt("Count"), 7);
    ASSERT_EQ(copy->countSubActions(), 1);
    // Sub-actions are copied, not shared between the two trees.
    EXPECT_NE(copy->getSubAction(0), action->getSubAction(0));
    copy->releaseRef();

    // The plain copy keeps the parameters and the title only.
    GAction* plain = action->cloneWithoutExecutor();
    EXPECT_EQ(plain->getExecutor(), nullptr);
    EXPECT_EQ(plain->countSubActions(), 0);
    EXPECT_FALSE(plain->isUndoable());
    EXPECT_EQ(plain->getTitle(), u"Move");
    EXPECT_EQ(plain->getObject("Held"), held);
    plain->releaseRef();

    // Both copies have given their references back; the test and the action remain.
    EXPECT_EQ(held->getRefCount(), 2);
    action->releaseRef();
    EXPECT_EQ(held->getRefCount(), 1);
    held->releaseRef();
}

} // namespace
