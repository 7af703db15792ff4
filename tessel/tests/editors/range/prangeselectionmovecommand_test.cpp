// The move of a range selection as an undoable step: do and undo both put
// the range to apply into the editor that shows the part and swap the two
// ranges; with the editor closed they only swap.
#include "editors/range/prangeselectionmovecommand.h"

#include "base/containers/cmlinkedlist.h"
#include "editors/range/prangeselection.h"
#include "gui/editing/gselection.h"
#include "gui/windows/udesktop.h"
#include "tessel/tests/editors/timeview/mtimeviewtesting.h"

#include <gtest/gtest.h>

#include <utility>

using namespace MTimeViewTesting;

namespace
{

// Counts the change notices of a range selection.
class RangeMoveListener : public CmObject
{
public:
    void update(CmObject*, int32 code) override
    {
        if (code == 1) ++notices;
    }
    int32 notices = 0;
};

// The event view's editor on the desktop as the window of the part; its
// view shows a range selection.
class RangeMoveCommandTest : public MTimeViewTest
{
protected:
    void SetUp() override
    {
        MTimeViewTest::SetUp();
        putOnDesktop(window, controller);
    }
    void TearDown() override
    {
        closeEditor();
        MTimeViewTest::TearDown();
    }
    void putOnDesktop(UWindow* shown, PTimeEditController* owner)
    {
        shown->setController(static_cast<CmObject*>(owner));
        shown->setModel(part);
        shown->retain();
        UDesktop::addWindow(shown, UDesktop::kDocumentPlane); // takes over that reference
    }
    void closeEditor()
    {
        if (!window) return;
        UDesktop::removeWindow(window);
        window->setController(static_cast<CmObject*>(nullptr));
        close();
    }
    // A new editor of the part, as a reopened one is.
    TestEventView* reopen()
    {
        controller = new PTimeEditController;
        lane = new MTimeViewLane;
        lanes.push_back(lane);
        controller->addUnit(lane);
        window = new UWindow(URect(0, 0, kWidth, kHeight), u"events");
        frame = controller->createMainView(URect(0, 0, kWidth, kHeight));
        window->addView(frame);
        window->show();
        FMessage message("Before Open");
        controller->notify(message);
        lane->eventView->addContext(partContext);
        putOnDesktop(window, controller);
        return lane->eventView;
    }
    static PRangeSelection* showRange(MTimeView* shown, double start, double end)
    {
        auto* range = new PRangeSelection(shown, nullptr);
        range->setRange(seconds(start), seconds(end));
        shown->setSelection(range);
        return range;
    }
    static PRangeSelection* rangeOf(MTimeView* shown)
    {
        GSelection* selection = shown->getSelection();
        return selection && selection->isA("PRangeSelection") ? static_cast<PRangeSelection*>(selection)
                                                              : nullptr;
    }
    static std::pair<double, double> span(const PRangeSelection* range)
    {
        return {range->getStart().seconds(), range->getEnd().seconds()};
    }
};

} // namespace

TEST_F(RangeMoveCommandTest, DoAndUndoApplyTheirRangeAndSwap)
{
    PRangeSelection* range = showRange(view(), 10.0, 20.0);
    ASSERT_EQ(rangeOf(view()), range);
    // The edit clones the range, moves it and hands both over.
    auto* before = static_cast<PRangeSelection*>(range->clone());
    range->setRange(seconds(15.0), seconds(25.0));
    auto* after = static_cast<PRangeSelection*>(range->clone());
    auto* command = new PRangeSelectionMoveCommand(part, before, after);
    EXPECT_TRUE(command->isA("PRangeSelectionMoveCommand"));
    EXPECT_EQ(command->getRangeToApply(), after);
    EXPECT_EQ(command->getOtherRange(), before);

    RangeMoveListener listener;
    PRangeSelection::addListener(range, &listener);
    const struct
    {
        void (*run)(MCommand*);
        double start;
        double end;
    } steps[] = {
        {&MCommand::perform, 15.0, 25.0},     // the edit itself: the moved range
        {&MCommand::performUndo, 10.0, 20.0}, // undo: the range before the edit
        {&MCommand::perform, 15.0, 25.0},     // redo: where the edit put it
        {&MCommand::performUndo, 10.0, 20.0},
    };
    int32 step = 0;
    for (const auto& s : steps)
    {
        s.run(command);
        ++step;
        EXPECT_EQ(span(rangeOf(view())), std::make_pair(s.start, s.end)) << "step " << step;
        EXPECT_EQ(listener.notices, step) << "one change notice per execution";
    }
    EXPECT_EQ(rangeOf(view()), range) << "the view keeps its own selection";
    EXPECT_EQ(command->getRangeToApply(), after) << "two swaps after the undo";
    PRangeSelection::removeListener(range, &listener);

    // Nothing of its own for the edit's description.
    CmLinkedList nodes;
    CmLinkedList events;
    command->collectObjects(&nodes, &events);
    EXPECT_TRUE(nodes.isEmpty());
    EXPECT_TRUE(events.isEmpty());
    command->releaseRef();
}

TEST_F(RangeMoveCommandTest, WithTheEditorClosedItOnlySwaps)
{
    PRangeSelection* range = showRange(view(), 10.0, 20.0);
    auto* before = static_cast<PRangeSelection*>(range->clone());
    range->setRange(seconds(15.0), seconds(25.0));
    auto* command =
        new PRangeSelectionMoveCommand(part, before, static_cast<PRangeSelection*>(range->clone()));
    MCommand::perform(command);
    closeEditor();
    ASSERT_EQ(PRangeSelectionMoveCommand::findViewShowing(part), nullptr);

    // Undo with no editor: the ranges swap all the same.
    MCommand::performUndo(command);
    EXPECT_DOUBLE_EQ(command->getRangeToApply()->getStart().seconds(), 15.0);
    EXPECT_TRUE(command->isUndoable()) << "the step stays in the history";

    // A reopened editor gets the right state from the redo.
    TestEventView* reopened = reopen();
    showRange(reopened, 0.0, 5.0);
    MCommand::perform(command);
    EXPECT_EQ(span(rangeOf(reopened)), std::make_pair(15.0, 25.0));
    command->releaseRef();
}

TEST_F(RangeMoveCommandTest, OtherSelectionsAndOtherModelsAreLeftAlone)
{
    showRange(view(), 10.0, 20.0);
    auto* first = new PRangeSelection(view(), nullptr);
    first->setRange(seconds(1.0), seconds(2.0));
    auto* second = new PRangeSelection(view(), nullptr);
    second->setRange(seconds(3.0), seconds(4.0));

    // A command for a model that no editor's context has as owner only swaps.
    auto* elsewhere = new PRangeSelectionMoveCommand(track, first, second);
    MCommand::perform(elsewhere);
    EXPECT_EQ(span(rangeOf(view())), std::make_pair(10.0, 20.0));
    EXPECT_EQ(elsewhere->getRangeToApply(), first);

    // A view whose selection is no range keeps it.
    auto* list = new GSelectionList;
    view()->setSelection(list);
    first->retain();
    second->retain();
    auto* command = new PRangeSelectionMoveCommand(part, first, second);
    MCommand::perform(command);
    EXPECT_EQ(view()->getSelection(), list);
    EXPECT_EQ(command->getRangeToApply(), first) << "swapped all the same";

    // A copy shares both ranges with references of its own.
    auto* copy = static_cast<PRangeSelectionMoveCommand*>(command->clone());
    command->releaseRef();
    EXPECT_EQ(copy->getRangeToApply(), first);
    EXPECT_EQ(copy->getOtherRange(), second);
    EXPECT_EQ(copy->getOwnerEvent(), part);
    copy->releaseRef();
    elsewhere->releaseRef();

    // Without ranges (the default form) an execution is harmless.
    PRangeSelectionMoveCommand empty;
    empty.doIt();
    EXPECT_EQ(empty.getRangeToApply(), nullptr);
}

TEST_F(RangeMoveCommandTest, AMoveOfTheViewsRangeIsAppliedByItsFirstExecution)
{
    PRangeSelection* range = showRange(view(), 10.0, 20.0);
    PRangeSelectionMoveCommand* command = PRangeSelectionMoveCommand::createMove(part, range, 30.0, 45.0);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(span(rangeOf(view())), std::make_pair(10.0, 20.0)) << "nothing moves before the edit runs";
    EXPECT_EQ(span(command->getRangeToApply()), std::make_pair(30.0, 45.0));
    EXPECT_EQ(span(command->getOtherRange()), std::make_pair(10.0, 20.0));
    EXPECT_NE(command->getRangeToApply(), range) << "copies, not the view's own range";
    EXPECT_NE(command->getOtherRange(), range);

    MCommand::perform(command);
    EXPECT_EQ(span(rangeOf(view())), std::make_pair(30.0, 45.0));
    MCommand::performUndo(command);
    EXPECT_EQ(span(rangeOf(view())), std::make_pair(10.0, 20.0));
    command->releaseRef();

    // A selection of events is no range to move.
    auto* list = new GSelectionList;
    EXPECT_EQ(PRangeSelectionMoveCommand::createMove(part, list, 30.0, 45.0), nullptr);
    list->releaseRef();
    EXPECT_EQ(PRangeSelectionMoveCommand::createMove(part, nullptr, 30.0, 45.0), nullptr);
}

// What the edit unit asks of its view when a clipboard paste goes into a
// range: the range's first row and the move, owned by the root it names.
TEST_F(RangeMoveCommandTest, TheViewAnswersItsUnitsRangeQuestions)
{
    PRangeSelection* range = showRange(view(), 10.0, 20.0);
    range->setFirstRow(3);
    MEditUnit* unit = view();
    EXPECT_EQ(unit->getRangeFirstRow(range), 3);
    MCommand* made = unit->createRangeMoveCommand(range, root, 30.0, 45.0);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->isA("PRangeSelectionMoveCommand"));
    auto* command = static_cast<PRangeSelectionMoveCommand*>(made);
    EXPECT_EQ(command->getOwnerEvent(), root);
    EXPECT_EQ(span(command->getRangeToApply()), std::make_pair(30.0, 45.0));
    EXPECT_EQ(span(command->getOtherRange()), std::make_pair(10.0, 20.0));
    command->releaseRef();

    auto* list = new GSelectionList;
    EXPECT_EQ(unit->getRangeFirstRow(list), -1);
    EXPECT_EQ(unit->createRangeMoveCommand(list, root, 30.0, 45.0), nullptr);
    list->releaseRef();
}
