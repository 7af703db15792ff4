// The viewer's side of distinct moves: finding the event at a destination
// within 1e-5, leaving selected events alone, handing the found event to the
// distinct move command of its node or to the preparer otherwise, and the
// whole move through the history (do, undo, redo).

#include "tessel/tests/editors/viewer/rowviewertesting.h"

#include "editors/viewer/mdistinctmovecommand.h"
#include "model/editing/mcommandpreparer.h"

#include <gtest/gtest.h>

using namespace RowViewerTesting;

namespace
{

class DistinctMoveTest : public RowViewerTest
{
};

TEST_F(DistinctMoveTest, FindsTheEventStartingWithinTheToleranceAndStopsAtLaterStarts)
{
    CountedEvent* b = addEvent(3.0, 0.5, 2);
    addEvent(5.0, 0.5, 3);
    struct Case
    {
        double time;
        MEvent* expected;
    };
    const Case cases[] = {
        {3.0, b}, {3.0 + 9e-6, b}, {3.0 - 9e-6, b}, {3.00002, nullptr}, {0.5, nullptr}, {9.0, nullptr},
    };
    for (const Case& c : cases)
    {
        MEvent* found = reinterpret_cast<MEvent*>(1);
        EXPECT_EQ(viewer()->findEventStartingAt(partContext, c.time, found), c.expected != nullptr) << c.time;
        EXPECT_EQ(found, c.expected) << c.time;
    }
    MEvent* found = nullptr;
    EXPECT_FALSE(viewer()->findEventStartingAt(nullptr, 3.0, found));
}

TEST_F(DistinctMoveTest, AMoveOntoAnUnselectedStartRemovesItAsOneUndoableStep)
{
    CountedEvent* a = addEvent(1.0, 0.5, 1);
    CountedEvent* b = addEvent(3.0, 0.5, 2);
    CountedEvent* c = addEvent(5.0, 0.5, 3);
    addEvent(7.00002, 0.5, 4);
    select({a, c});
    const std::vector<std::string> before = contents(content);

    auto* command = new MDistinctMoveCommand(content);
    MCommandPreparer preparer(root, nullptr, false);
    // A lands on B (less than 1e-5 apart), C on the selected C, D 2e-5 away.
    viewer()->removeEventAtDestination(3.0 + 5e-6, a, partContext, &preparer, command);
    viewer()->removeEventAtDestination(5.0, c, partContext, &preparer, command);
    viewer()->removeEventAtDestination(7.0, c, partContext, &preparer, command);
    ASSERT_EQ(command->getRemovedEvents().count(), 1);
    EXPECT_EQ(command->getRemovedEvents().at(0), b);
    EXPECT_TRUE(preparer.isEmpty());
    command->addMoveItem(a, 3.0, 6);
    command->addMoveItem(c, 7.0, -1);
    ASSERT_TRUE(MCommand::execute(command, u"Move", root));
    command->releaseRef();

    const std::vector<std::string> after{"3000:6", "7000:3", "7000:4"};
    EXPECT_EQ(contents(content), after);
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(history()->undo());
        EXPECT_EQ(contents(content), before) << round;
        ASSERT_TRUE(history()->redo());
        EXPECT_EQ(contents(content), after) << round;
    }
    EXPECT_EQ(history()->countUndo(), 1);
    EXPECT_EQ(lastTitle(), u"Move");
}

TEST_F(DistinctMoveTest, AnEventOfAnotherNodeGoesThroughThePreparer)
{
    CountedEvent* a = addEvent(1.0, 0.5, 1);
    CountedEvent* b = addEvent(3.0, 0.5, 2);
    select({a});
    MListNode* other = new MListNode(u"Other");
    auto* command = new MDistinctMoveCommand(other);
    {
        MCommandPreparer preparer(root, nullptr, false);
        viewer()->removeEventAtDestination(3.0, a, partContext, &preparer, command);
        EXPECT_EQ(command->getRemovedEvents().count(), 0);
        EXPECT_FALSE(preparer.isEmpty());
        // Without a command as well.
        MCommandPreparer second(root, nullptr, false);
        viewer()->removeEventAtDestination(3.0, a, partContext, &second, nullptr);
        EXPECT_FALSE(second.isEmpty());
        ASSERT_TRUE(preparer.commit(u"Move"));
    }
    EXPECT_EQ(b->getParentNode(), nullptr);
    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(b->getParentNode(), content);
    command->releaseRef();
    other->releaseRef();
}

} // namespace
