// The commands and notices every event view answers itself: range sides and
// selections to the cursor, switching parts, locating and looping to the
// selection, nudging and cutting at a range, and following the selection in
// the transport's edit mode. The editor of the command snapshot table: parts
// A (10..20 s) and B (30..40 s), notes A1 11..13, A2 14..16, B1 32..34, the
// cursors at 15 s.

#include "tessel/tests/editors/commandsnapshot.h"

#include "editors/range/prangeselecttool.h"
#include "gui/graphics/urect.h"
#include "gui/menus/umenu.h"
#include "transport/transport/tgtransport.h"

#include <set>
#include <string>

namespace
{

using CommandSnapshot::Given;

// Tests run a command through perform and then read the result back through span, selected,
// current or the transport device, so a command that gives the right answer but leaves the wrong
// state still fails.
class TimeViewCommandTest : public CommandSnapshot::CommandTest
{
protected:
    // The count-in query is a static of MTimeView and outlives the fixture, so it is reset here;
    // otherwise a later test would still consult testCountIn. The references of addPartC are
    // dropped before the base class takes down the rest, and both pointers are null in tests that
    // never added part C.
    void TearDown() override
    {
        MTimeView::setCountInQuery(nullptr);
        if (contextC) contextC->releaseRef();
        if (contentC) contentC->releaseRef();
        CommandSnapshot::CommandTest::TearDown();
    }

    // The tests read 1 as accepted or carried out, 0 as applicable but with nothing to do, and -1
    // as refused.
    struct Answers
    {
        int32 query;
        int32 done;
    };
    // Sends the same action twice, first as a question and then for execution. The question has to
    // come first, because its answer must describe the state before the command changed anything.
    // A refused question does not stop the second send, so tests can check that both answers
    // agree.
    Answers perform(const char8* category, const char8* name, int64 repeat = 0)
    {
        GAction action(category, name);
        if (repeat) action.setInt("Repeat", repeat);
        Answers answers{send(action, false), 0};
        answers.done = send(action, true);
        return answers;
    }

    // Null while the viewer holds an event selection rather than a range.
    PRangeSelection* range() { return dynamic_cast<PRangeSelection*>(viewer()->getSelection()); }
    // Without a range this gives -1 for both sides, a span that no case expects, so a lost range
    // shows up as a failed comparison and not as a null access.
    std::pair<double, double> span()
    {
        PRangeSelection* shown = range();
        return shown ? std::make_pair(shown->getStart().seconds(), shown->getEnd().seconds())
                     : std::make_pair(-1.0, -1.0);
    }

    // Collects names into a set, so the order in which the selection walks its events does not
    // matter to the comparisons. The iterator belongs to the caller and is deleted here; a null
    // iterator yields an empty set.
    std::set<std::string> selected()
    {
        std::set<std::string> names;
        CmIterator* walk = viewer()->getSelection()->newSelectionIterator();
        while (CmObject* object = walk ? walk->next() : nullptr)
            names.insert(nameOf(object));
        delete walk;
        return names;
    }

    // A third part, C at 50..60 s, shown after B.
    void addPartC()
    {
        // The fixture keeps this reference, and the one of contextC below, until TearDown.
        contentC = new MListNode(u"C");
        addPart(contentC, 50.0);
        // The context is built on the part event that partC looks up in the track, so the part has
        // to be added first.
        contextC = new MEditContext(*trackContext, partC());
        unit->addContext(contextC);
    }
    // Finds the part by its start, which addPartC sets to exactly 50.0, so the plain comparison of
    // doubles holds. The walk runs to the end of the track, and the accessor is released before
    // the return; null means no part starts there.
    MEvent* partC()
    {
        MAccessor* accessor = trackContent->createAccessor(MAccessor::kRead);
        accessor->first();
        MEvent* found = nullptr;
        while (MEvent* event = accessor->next())
            if (event->getStart() == 50.0) found = event;
        accessor->release();
        return found;
    }
    // The current part is read as the viewer's first context, so activating a part shows here as
    // that context coming to the front. A context other than those of the three parts, such as the
    // project's own, gives "?".
    std::string current()
    {
        MContext* first = viewer()->getFirstContext();
        return first == contextA ? "A" : first == contextB ? "B" : first == contextC ? "C" : "?";
    }

    void editMode(bool on) { device->setParameterValue(TransportDevice::kEditMode, on ? 1 : 0); }
    // As the viewer changes its selection: quietly, then one notice.
    void choose(MEvent* event, bool add)
    {
        GSelection* selection = viewer()->getSelection();
        selection->setNotify(false);
        if (add)
            selection->add(event);
        else
            selection->remove(event);
        selection->setNotify(true);
        // Delivers the deferred notice now, so that a check right after choose already sees how
        // the view reacted to the selection.
        FDependencies::instance()->flushDeferred(nullptr);
    }
    // Has the transport announce a change and delivers it at once. The edit mode test needs this
    // after it flips countingIn, which is a plain variable and tells nobody that it changed.
    static void transportNotice()
    {
        static_cast<CmObject*>(TGTransport::getGlobal())->changed(1);
        FDependencies::instance()->flushDeferred(nullptr);
    }

    // Null until addPartC runs, which TearDown relies on.
    MListNode* contentC = nullptr;
    MEditContext* contextC = nullptr;
};

// Records the wheel steps and context menus the view hands it; answers
// what the test says.
class ServiceImage : public MTimeViewTesting::TestImage
{
public:
    using TestImage::TestImage;
    // Keeps each step with its direction, so the last entry tells how the view translated the
    // latest wheel message.
    bool handleStep(int32 value, bool vertical) override
    {
        steps.emplace_back(value, vertical);
        return takesSteps;
    }
    // Notes which event the view found under the pointer and returns the answer the test has set,
    // which lets the test see what the view does with different answers.
    int32 addToContextMenu(UMenu*, int32, MEvent* event) override
    {
        menuEvents.push_back(event);
        return menuAnswer;
    }
    std::vector<std::pair<int32, bool>> steps;
    std::vector<MEvent*> menuEvents;
    bool takesSteps = true;
    int32 menuAnswer = 1;
};

// The query is a bare function pointer without arguments, so its answer has to live at file scope.
// The value survives from test to test; a test that installs the query sets it first.
bool countingIn = false;
bool testCountIn()
{
    return countingIn;
}

} // namespace

// The start-up's key table: each key once, also when the start-up runs the
// registration again.
TEST_F(TimeViewCommandTest, TheKeyTableBindsEachKeyOnceToItsCommand)
{
    GCommandManager& manager = GCommandManager::instance();
    MTimeView::registerCommands();
    MTimeView::registerCommands();
    struct Binding
    {
        const char8* category;
        const char8* name;
        UKeyCode key;
    };
    // Only these five commands are expected to have a key; the two range commands checked after
    // the loop must exist without one.
    const Binding bindings[] = {
        {"Edit", "Left Selection Side to Cursor", UKeyCode(u'e', 0, 0)},
        {"Edit", "Right Selection Side to Cursor", UKeyCode(u'd', 0, 0)},
        {"Transport", "Locators to Selection", UKeyCode(u'p', 0, 0)},
        {"Transport", "Locate Selection", UKeyCode(u'l', 0, 0)},
        {"Transport", "Loop Selection", UKeyCode(u'g', 0, UKeyCode::kShift)},
    };
    for (const Binding& binding : bindings)
    {
        SCOPED_TRACE(binding.name);
        GKeyCommand* found = manager.findKeyCommand(binding.key);
        // Stops the test here on a missing binding, since the next line dereferences the pointer.
        ASSERT_NE(found, nullptr);
        EXPECT_TRUE(found->isCommand(binding.category, binding.name));
        std::vector<GKeyCommand*> all;
        // The lookup now runs the other way, from command to keys. A second registration that
        // added its key again would give two entries here, although the lookup by key above would
        // still succeed.
        manager.findKeyCommands(binding.category, binding.name, all);
        EXPECT_EQ(all.size(), 1u);
        GCommand* command = manager.findCommand(binding.category, binding.name);
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->countKeys(), 1);
    }
    for (const char8* name : {"Select from Start to Cursor", "Select from Cursor to End"})
    {
        std::vector<GKeyCommand*> all;
        manager.findKeyCommands("Edit", name, all);
        EXPECT_NE(manager.findCommand("Edit", name), nullptr) << name;
        EXPECT_TRUE(all.empty()) << name;
    }
}

// A side that passes the other side takes it along.
TEST_F(TimeViewCommandTest, ASideMovedToTheCursorTakesTheOtherSideAlongWhenItPassesIt)
{
    struct Case
    {
        const char8* name;
        double start, end, cursor;
        double expectedStart, expectedEnd;
    };
    // In the second case the cursor at 15 lies past the end at 14, so both sides land on 15 and
    // the range is empty. The last case mirrors it: the end moved to 11 passes the start at 12 and
    // pulls it to 11. In the others the far side stays put.
    const Case cases[] = {
        {"Left Selection Side to Cursor", 12.0, 14.0, 13.0, 13.0, 14.0},
        {"Left Selection Side to Cursor", 12.0, 14.0, 15.0, 15.0, 15.0},
        {"Left Selection Side to Cursor", 12.0, 14.0, 0.0, 0.0, 14.0},
        {"Right Selection Side to Cursor", 12.0, 14.0, 17.0, 12.0, 17.0},
        {"Right Selection Side to Cursor", 12.0, 14.0, 11.0, 11.0, 11.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " cursor " + std::to_string(c.cursor));
        // Each case gets a fresh range, because the command of the case before has moved the old
        // one.
        makeRange(c.start, c.end);
        placeCursor(c.cursor);
        const Answers answers = perform("Edit", c.name);
        EXPECT_EQ(answers.query, 1);
        EXPECT_EQ(answers.done, 1);
        EXPECT_EQ(span(), std::make_pair(c.expectedStart, c.expectedEnd));
    }
}

TEST_F(TimeViewCommandTest, ARangeFromTheStartOrToTheEndCoversEveryRowAndReachesTheLastPartsEnd)
{
    makeRange(12.0, 14.0);
    EXPECT_EQ(perform("Edit", "Select from Start to Cursor").done, 1);
    EXPECT_EQ(span(), std::make_pair(0.0, 15.0));
    EXPECT_TRUE(range()->hasFlag(PRangeSelection::kFullVertical));
    EXPECT_TRUE(range()->hasFlag(PRangeSelection::kShown));

    makeRange(12.0, 14.0);
    EXPECT_EQ(perform("Edit", "Select from Cursor to End").done, 1);
    // The range to the end starts at the cursor, which still stands at 15 as the fixture left it,
    // and not at the old range's start of 12.
    EXPECT_EQ(span(), std::make_pair(15.0, 40.0)) << "to the end of part B";

    // At 0 there is nothing before the cursor.
    makeRange(12.0, 14.0);
    placeCursor(0.0);
    GAction action("Edit", "Select from Start to Cursor");
    // With a range selection the empty stretch before 0 is refused with -1 and the old range stays
    // as it was. The event selection further down answers the same situation with 0.
    EXPECT_EQ(send(action, false), -1);
    EXPECT_EQ(span(), std::make_pair(12.0, 14.0));
    // The opposite direction still has something to cover from a cursor at 0, so it is accepted.
    EXPECT_EQ(perform("Edit", "Select from Cursor to End").query, 1);

    // With an event selection the cursor's pixel bounds the rectangle: at 0
    // nothing lies before it.
    viewer()->setSelection(nullptr);
    // Selects A1, which must still be selected after the command found nothing to do.
    prepare(Given::kEvents);
    const Answers none = perform("Edit", "Select from Start to Cursor");
    EXPECT_EQ(none.query, 0);
    EXPECT_EQ(none.done, 0);
    EXPECT_EQ(selected(), std::set<std::string>{"A1"});
}

// The editable events leave the selection first; what lies beyond the
// cursor's pixel comes in. An event of a context the editor may not edit
// keeps its selection and is not added.
TEST_F(TimeViewCommandTest, SelectingFromTheCursorToTheEndReplacesTheEditableSelection)
{
    struct Case
    {
        const char8* name;
        // When true, only the current part A may be edited, which makes B1 an event the command
        // must leave as it is.
        bool activeOnly;
        double cursor;
        std::set<std::string> expected;
    };
    // Every case starts with A1 and B1 selected. With the cursor at 33, B1 (32..34) counts as
    // beyond it because it reaches past the cursor, although it begins before. The two cases at 35
    // differ only in the flag: B1 ends at 34, so it is dropped when it is editable and kept when
    // only A is. In the last case A2 comes in by the command, while B1 merely keeps its selection.
    const Case cases[] = {
        {"Select from Cursor to End", false, 13.5, {"A2", "B1"}},
        {"Select from Cursor to End", true, 13.5, {"A2", "B1"}},
        {"Select from Cursor to End", false, 33.0, {"B1"}},
        {"Select from Cursor to End", true, 35.0, {"B1"}},
        {"Select from Cursor to End", false, 35.0, {}},
        {"Select from Start to Cursor", false, 13.5, {"A1"}},
        {"Select from Start to Cursor", true, 40.0, {"A1", "A2", "B1"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " cursor " + std::to_string(c.cursor) +
                     (c.activeOnly ? " A only" : ""));
        viewer()->setEditActiveContextOnly(c.activeOnly);
        GSelection* selection = viewer()->getSelection();
        // The cases share one viewer, so the selection is rebuilt for each of them.
        selection->removeAll();
        selection->add(a1);
        selection->add(b1);
        placeCursor(c.cursor);
        EXPECT_EQ(perform("Edit", c.name).done, 1);
        EXPECT_EQ(selected(), c.expected);
        // The flag on the event itself must agree with what the selection contains.
        EXPECT_EQ(a1->isSelected(), c.expected.count("A1") == 1);
        EXPECT_EQ(a2->isSelected(), c.expected.count("A2") == 1);
    }
}

TEST_F(TimeViewCommandTest, TheNextAndPreviousPartTakeTurnsAndAQueryActivatesNothing)
{
    // With two parts, the next part after B is A again.
    EXPECT_EQ(perform("Edit", "Activate Next Part").done, 1);
    EXPECT_EQ(current(), "B");
    EXPECT_EQ(perform("Edit", "Activate Next Part").done, 1);
    EXPECT_EQ(current(), "A") << "two parts toggle";

    addPartC();
    std::string visited;
    for (int32 i = 0; i < 3; ++i)
    {
        GAction action("Edit", "Activate Next Part");
        EXPECT_EQ(send(action, false), 1);
        // The question must not switch parts: the current one is still the last letter of visited,
        // or A before the first round. In the second round visited is "B", so B is expected before
        // the command and C after it.
        EXPECT_EQ(current(), visited.empty() ? "A" : visited.substr(visited.size() - 1));
        EXPECT_EQ(send(action, true), 1);
        visited += current();
    }
    // From A the order runs B, C and wraps round to A, which is also where the backward walk below
    // begins; its first step wraps from A to C.
    EXPECT_EQ(visited, "BCA");
    visited.clear();
    for (int32 i = 0; i < 3; ++i)
    {
        EXPECT_EQ(perform("Edit", "Activate Previous Part").done, 1);
        visited += current();
    }
    EXPECT_EQ(visited, "CBA");

    // With A as the only part left there is nothing to switch to, and both commands must refuse
    // instead of activating A again.
    unit->removeContext(contextB);
    unit->removeContext(contextC);
    ASSERT_EQ(viewer()->countContexts(), 1);
    for (const char8* name : {"Activate Next Part", "Activate Previous Part"})
    {
        const Answers answers = perform("Edit", name);
        EXPECT_EQ(answers.query, -1) << name;
        EXPECT_EQ(answers.done, -1) << name;
    }
    EXPECT_EQ(current(), "A");
}

TEST_F(TimeViewCommandTest, TheInsertCursorGoesToTheStartOfTheCurrentPart)
{
    EXPECT_EQ(perform("Edit", "Move Insert Cursor To Part Start").done, 1);
    EXPECT_DOUBLE_EQ(editor->getInsertCursor().seconds(), 10.0);
    // The target follows the current part, so after the switch to B the cursor goes to 30 and no
    // longer to 10.
    viewer()->activateContext(contextB, false, false);
    EXPECT_EQ(perform("Edit", "Move Insert Cursor To Part Start").done, 1);
    EXPECT_DOUBLE_EQ(editor->getInsertCursor().seconds(), 30.0);

    // The project's own context lies in no other.
    viewer()->addContext(rootContext);
    // No part encloses this context, so there is no part start to go to. The command refuses and
    // the cursor stays at the 30 of the step before.
    viewer()->activateContext(rootContext, false, false);
    const Answers answers = perform("Edit", "Move Insert Cursor To Part Start");
    EXPECT_EQ(answers.query, -1);
    EXPECT_EQ(answers.done, -1);
    EXPECT_DOUBLE_EQ(editor->getInsertCursor().seconds(), 30.0);
}

// Without a selection the current part stands for it.
TEST_F(TimeViewCommandTest, TheTransportGoesToTheSelectionOrToTheWholePart)
{
    struct Case
    {
        Given given;
        const char8* name;
        double position, left, right; // a negative position is not looked at
        bool cycle;
    };
    // With nothing selected the span is part A, 10..20. All events together run from the start of
    // A1 at 11 to the end of B1 at 34, across both parts, and the range is 12..15. The locate
    // commands must leave the cycle at 0..4, and setting the locators must leave the position at
    // 15 and the cycle switched off.
    const Case cases[] = {
        {Given::kNothing, "Loop Selection", -1.0, 10.0, 20.0, true},
        {Given::kAllEvents, "Loop Selection", -1.0, 11.0, 34.0, true},
        {Given::kAllEvents, "Locators to Selection", 15.0, 11.0, 34.0, false},
        {Given::kRange, "Locators to Selection", 15.0, 12.0, 15.0, false},
        {Given::kRange, "Locate Selection", 12.0, 0.0, 4.0, false},
        {Given::kAllEvents, "Locate Selection End", 34.0, 0.0, 4.0, false},
        {Given::kNothing, "Locate Selection End", 20.0, 0.0, 4.0, false},
        {Given::kAllEvents, "Locate Selection Grab", 11.0, 0.0, 4.0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " given " + std::to_string(static_cast<int>(c.given)));
        // Each case starts without a selection and with a cycle of 0..4 switched off, so that
        // leftovers of the previous case cannot pass for a result.
        viewer()->getSelection()->removeAll();
        viewer()->setSelection(nullptr);
        device->setCycle(0.0, 4.0);
        device->setCycleActive(false);
        placeCursor(15.0);
        prepare(c.given);
        EXPECT_EQ(perform("Transport", c.name).done, 1);
        if (c.position >= 0.0)
        {
            EXPECT_DOUBLE_EQ(device->getPosition(), c.position);
        }
        EXPECT_DOUBLE_EQ(device->getCycleLeft(), c.left);
        EXPECT_DOUBLE_EQ(device->getCycleRight(), c.right);
        EXPECT_EQ(device->isCycleActive(), c.cycle);
    }
}

// An editor with a time frame of its own only moves its own cursor.
TEST_F(TimeViewCommandTest, AnEditorWithItsOwnTimeFrameLocatesOnlyItsCursor)
{
    prepare(Given::kEvents);
    // Adds the flag to the ones already set, so the editor otherwise behaves as before.
    editor->setStateFlags(editor->getStateFlags() | PTimeEditController::kNoTransport);
    EXPECT_EQ(perform("Transport", "Locate Selection").done, 1);
    EXPECT_DOUBLE_EQ(editor->getCursorTime().seconds(), 11.0);
    // The editor's cursor went to the start of A1 at 11 while the transport stayed at 15.
    EXPECT_DOUBLE_EQ(device->getPosition(), 15.0);
    // These commands would change the transport, so they are refused here and the cycle must
    // remain untouched.
    for (const char8* name : {"Locators to Selection", "Loop Selection", "Locate Selection End"})
    {
        const Answers answers = perform("Transport", name);
        EXPECT_EQ(answers.query, -1) << name;
        EXPECT_EQ(answers.done, -1) << name;
    }
    EXPECT_DOUBLE_EQ(device->getCycleLeft(), 0.0);
    EXPECT_FALSE(device->isCycleActive());
}

// A boundary on the cursor's own pixel does not count: the cursor would not
// move to be seen.
TEST_F(TimeViewCommandTest, TheNextEventBoundaryLeavesTheCursorsPixel)
{
    struct Case
    {
        const char8* name;
        double cursor;
        double expected;
    };
    // The boundaries of part A are 11, 13, 14 and 16. From 14.02 the previous one is 13, because
    // 14 falls on the cursor's own pixel; from 15 it is 14. After 16 no boundary follows in part
    // A, so the cursor stays at 17 and does not go on to B1 at 32. Before the first boundary the
    // way back leads to 0.
    const Case cases[] = {
        {"Locate Next Event", 12.0, 13.0},      {"Locate Next Event", 14.02, 16.0},
        {"Locate Previous Event", 14.02, 13.0}, {"Locate Previous Event", 15.0, 14.0},
        {"Locate Next Event", 17.0, 17.0},      {"Locate Previous Event", 10.5, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " from " + std::to_string(c.cursor));
        placeCursor(c.cursor);
        EXPECT_EQ(perform("Transport", c.name).done, 1);
        EXPECT_NEAR(device->getPosition(), c.expected, 1e-9);
    }
}

// A view inside another event view leaves the boundaries to its parent.
TEST_F(TimeViewCommandTest, AViewInsideAnEventViewLeavesTheEventBoundariesToIt)
{
    auto* inner = new MTimeViewTesting::TestEventView(URect(0, 0, 100, 20));
    inner->addContext(contextA);
    viewer()->addView(inner);
    GAction action("Transport", "Locate Next Event");
    FMessage query("CanInterpret");
    query.setObject("Action", &action, 0);
    // The inner view accepts the question but answers the command itself with 0 and leaves the
    // transport at 15.
    EXPECT_EQ(GCommandManager::ask(inner, query), 1);
    FMessage message("Interpret");
    message.setObject("Action", &action, 0);
    EXPECT_EQ(GCommandManager::ask(inner, message), 0);
    EXPECT_DOUBLE_EQ(device->getPosition(), 15.0);
    // Taken out, the view is the test's again.
    viewer()->removeView(inner);
    inner->releaseRef();
}

TEST_F(TimeViewCommandTest, ARangeNudgesByTheGridStepAndRefusesOtherNames)
{
    TTime grid;
    ASSERT_TRUE(viewer()->getSnapStep(grid));
    // The expected values are built from the view's own grid step, so the test does not depend on
    // how wide the grid is.
    const double step = grid.seconds();
    ASSERT_GT(step, 0.0);
    struct Case
    {
        const char8* name;
        int64 repeat;
        double start, end;
    };
    // The first word picks the side to move, or both sides if there is none, and Repeat multiplies
    // the step: "End Left" with 3 takes the end from 15 to 15 - 3 * step. Zero stands for an
    // action without a Repeat value.
    const Case cases[] = {
        {"Left", 0, 12.0 - step, 15.0 - step},  {"Right", 2, 12.0 + 2 * step, 15.0 + 2 * step},
        {"Start Left", 0, 12.0 - step, 15.0},   {"Start Right", 0, 12.0 + step, 15.0},
        {"End Left", 3, 12.0, 15.0 - 3 * step}, {"End Right", 0, 12.0, 15.0 + step},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        makeRange(12.0, 15.0);
        GAction action("Nudge", c.name);
        if (c.repeat) action.setInt("Repeat", c.repeat);
        // Here true means only asking, the reverse of the flag that send takes. The same holds for
        // cutAtRange and moveRangeSelectionToEvent.
        EXPECT_EQ(viewer()->nudgeRange(&action, true), 1);
        EXPECT_EQ(span(), std::make_pair(12.0, 15.0)) << "asked";
        // Nudging may lock the window's redraw while it works, so the state from before is kept
        // for comparison afterwards.
        const bool locked = window->isUpdateLocked();
        EXPECT_EQ(viewer()->nudgeRange(&action, false), 1);
        EXPECT_NEAR(span().first, c.start, 1e-9);
        EXPECT_NEAR(span().second, c.end, 1e-9);
        EXPECT_EQ(window->isUpdateLocked(), locked) << "the redraw is given back";
    }

    // Before the project's start the range stops at 0.
    makeRange(step / 2, 3 * step);
    GAction left("Nudge", "Left");
    EXPECT_EQ(viewer()->nudgeRange(&left, false), 1);
    EXPECT_NEAR(span().first, 0.0, 1e-9);
    EXPECT_NEAR(span().second, 2 * step, 1e-9);

    makeRange(12.0, 15.0);
    GAction up("Nudge", "Up");
    // A refusal must leave the lock as it was found, whether the window was locked or not, so both
    // states are tried.
    for (const bool locked : {false, true})
    {
        window->setUpdateLocked(locked);
        EXPECT_EQ(viewer()->nudgeRange(&up, true), -1);
        EXPECT_EQ(viewer()->nudgeRange(&up, false), -1);
        EXPECT_EQ(span(), std::make_pair(12.0, 15.0));
        EXPECT_EQ(window->isUpdateLocked(), locked);
    }

    prepare(Given::kEvents);
    viewer()->setSelection(nullptr);
    prepare(Given::kEvents);
    EXPECT_EQ(viewer()->nudgeRange(&left, false), -1) << "an event selection";
}

// The events inside the range are cut at its start or its end in one step,
// and the range shrinks to that side.
TEST_F(TimeViewCommandTest, CuttingAtTheRangeTrimsItsEventsAndShrinksTheRange)
{
    struct Case
    {
        bool head;
        const char8* title;
        std::pair<double, double> a1, a2, range;
    };
    // The range is 12..15. Cutting the head at 12 trims A1 from 11..13 to 12..13 and leaves A2,
    // which starts later. Cutting the tail at 15 trims A2 from 14..16 to 14..15 and leaves A1,
    // which ends earlier.
    const Case cases[] = {
        {true, "Cut Head", {12.0, 13.0}, {14.0, 16.0}, {12.0, 12.0}},
        {false, "Cut Tail", {11.0, 13.0}, {14.0, 15.0}, {15.0, 15.0}},
    };
    // Notes store their start relative to their part, and part A begins at 10, so 10 is added to
    // compare project times. This holds for the notes of part A only.
    auto spanOf = [](MEvent* note)
    { return std::make_pair(10.0 + note->getStart(), 10.0 + note->getStart() + note->getLength()); };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        prepare(Given::kRange);
        EXPECT_EQ(viewer()->cutAtRange(c.head, true), 1);
        EXPECT_EQ(spanOf(a1), std::make_pair(11.0, 13.0)) << "asked";
        EXPECT_EQ(span(), std::make_pair(12.0, 15.0)) << "asked";
        // Counted after the question and before the cut, so the cut itself must account for
        // exactly one more undo step.
        const int32 steps = root->history->countUndo();
        EXPECT_EQ(viewer()->cutAtRange(c.head, false), 1);
        EXPECT_EQ(spanOf(a1), c.a1);
        EXPECT_EQ(spanOf(a2), c.a2);
        EXPECT_EQ(span(), c.range);
        EXPECT_EQ(root->history->countUndo(), steps + 1);
        EXPECT_EQ(undoTitle(), c.title);
        // One undo must restore both notes, which also gives the next case its starting state.
        root->history->undo();
        EXPECT_EQ(spanOf(a1), std::make_pair(11.0, 13.0));
        EXPECT_EQ(spanOf(a2), std::make_pair(14.0, 16.0));
    }

    // An event selection is cut at the editor's cursor.
    viewer()->getSelection()->removeAll();
    viewer()->setSelection(nullptr);
    prepare(Given::kNothing);
    viewer()->getSelection()->add(a2);
    // The cursor stands at 15, inside A2, so its head from 14 to 15 goes.
    EXPECT_EQ(viewer()->cutAtRange(true, false), 1);
    EXPECT_EQ(spanOf(a2), std::make_pair(15.0, 16.0));
    EXPECT_EQ(undoTitle(), "Cut Head");
    root->history->undo();

    // Nothing under the range: refused, nothing recorded.
    makeRange(22.0, 25.0);
    const int32 steps = root->history->countUndo();
    EXPECT_EQ(viewer()->cutAtRange(true, true), -1);
    EXPECT_EQ(viewer()->cutAtRange(true, false), -1);
    EXPECT_EQ(root->history->countUndo(), steps);
}

// In edit mode the project cursor follows a new selection of the editor in
// front; a count-in holds it back until the transport tells it has ended.
TEST_F(TimeViewCommandTest, InEditModeTheCursorFollowsTheSelectionOfTheFrontEditorAfterACountIn)
{
    MTimeView::setCountInQuery(&testCountIn);
    countingIn = false;
    choose(b1, true);
    EXPECT_DOUBLE_EQ(device->getPosition(), 15.0) << "edit mode off";

    editMode(true);
    choose(a2, true);
    // B1 at 32 and A2 at 14 are both selected now; the earlier start decides, not the event added
    // last.
    EXPECT_DOUBLE_EQ(device->getPosition(), 14.0) << "the earliest selected";
    transportNotice();
    EXPECT_FALSE(viewer()->hasViewerFlag(PTimeView::kCursorShown)) << "edit mode hides the cursor line";

    countingIn = true;
    // The cursor line is updated when the transport gives notice, so changing countingIn alone
    // would show nothing yet.
    transportNotice();
    EXPECT_TRUE(viewer()->hasViewerFlag(PTimeView::kCursorShown)) << "during a count-in";
    choose(a1, true);
    EXPECT_DOUBLE_EQ(device->getPosition(), 14.0) << "held back by the count-in";
    // The move to A1 is not lost but remembered in this flag, and the first notice after the
    // count-in carries it out.
    EXPECT_TRUE(viewer()->hasViewerFlag(MTimeView::kLocatePending));
    countingIn = false;
    transportNotice();
    EXPECT_DOUBLE_EQ(device->getPosition(), 11.0) << "after the count-in";
    EXPECT_FALSE(viewer()->hasViewerFlag(MTimeView::kLocatePending));
    EXPECT_FALSE(viewer()->hasViewerFlag(PTimeView::kCursorShown));
    // An editor that keeps its cursor line in edit mode.
    editor->setStateFlags(editor->getStateFlags() | 0x10);
    transportNotice();
    EXPECT_TRUE(viewer()->hasViewerFlag(PTimeView::kCursorShown));
    editor->setStateFlags(editor->getStateFlags() & ~0x10u);

    // Another window in front and active: this editor does not move the cursor.
    auto* other = new UWindow(URect(0, 0, 100, 100), u"other");
    UDesktop::addWindow(other, UDesktop::kDocumentPlane);
    UDesktop::setActiveWindow(other);
    // If the editor still followed, removing A1 would move the project cursor to A2 at 14 and
    // removing A2 would move it to B1 at 32. It has to stay at 11.
    choose(a1, false);
    choose(a2, false);
    EXPECT_DOUBLE_EQ(device->getPosition(), 11.0);
    // The other window gives up being active before it is taken off the desktop.
    UDesktop::setActiveWindow(nullptr);
    UDesktop::removeWindow(other);
}

TEST_F(TimeViewCommandTest, TheServiceMessagesAnswerTimesToolOptionsAndSnapping)
{
    TTime left, right;
    FMessage times("Get Object Times");
    times.setObject("Object", b1, 0);
    times.setObject("Left", &left, 0);
    times.setObject("Right", &right, 0);
    // The view writes the times into the two objects supplied with the message, in project time.
    EXPECT_EQ(GCommandManager::ask(viewer(), times), 1);
    EXPECT_DOUBLE_EQ(left.seconds(), 32.0);
    EXPECT_DOUBLE_EQ(right.seconds(), 34.0);
    FMessage noTimes("Get Object Times");
    noTimes.setObject("Object", b1, 0);
    // Without Left and Right there is nowhere to put the result, so the message is answered with
    // 0.
    EXPECT_EQ(GCommandManager::ask(viewer(), noTimes), 0);

    GSelectTool select;
    FMessage configure("ToolConfigure");
    configure.setObject("Tool", &select, 0);
    configure.setInt("OptionTag", 3);
    EXPECT_EQ(GCommandManager::ask(viewer(), configure), 1);
    EXPECT_EQ(viewer()->getSelectToolOption(), 3);
    FMessage noTool("ToolConfigure");
    EXPECT_EQ(GCommandManager::ask(viewer(), noTool), 0);
}

// The range jumps to the next or previous event boundary, as a whole or by
// one side.
TEST_F(TimeViewCommandTest, TheRangeMovesToTheNextOrPreviousEventBoundary)
{
    struct Case
    {
        bool forward, extend;
        std::pair<double, double> expected;
    };
    // Going forward without extending is measured from the start: after 12 comes 13, and both
    // sides collapse there. Extending forward moves the end from 14.5 to 16 and keeps the start;
    // extending backward moves the start from 12 to 11 and keeps the end.
    const Case cases[] = {
        {true, false, {13.0, 13.0}},
        {true, true, {12.0, 16.0}},
        {false, true, {11.0, 14.5}},
        {false, false, {11.0, 11.0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.forward ? "forward" : "backward") + (c.extend ? " extending" : ""));
        makeRange(12.0, 14.5);
        EXPECT_EQ(viewer()->moveRangeSelectionToEvent(c.forward, true, c.extend), 1);
        EXPECT_EQ(span(), std::make_pair(12.0, 14.5)) << "asked";
        EXPECT_EQ(viewer()->moveRangeSelectionToEvent(c.forward, false, c.extend), 1);
        EXPECT_EQ(span(), c.expected);
    }
    viewer()->setSelection(nullptr);
    prepare(Given::kEvents);
    // An event selection has no sides to move, so it is refused even as a question.
    EXPECT_EQ(viewer()->moveRangeSelectionToEvent(true, true, false), -1);
}

// The wheel and the context menu go to the view's image first.
TEST_F(TimeViewCommandTest, TheImageTakesTheWheelAndTheContextMenuFirst)
{
    auto* image = new ServiceImage(viewer());
    viewer()->setViewImage(image);
    struct Case
    {
        int64 axis;
        int32 modifiers;
        bool vertical;
    };
    // Axis 1 gives a vertical step even with a modifier held. Axis 0 is vertical without keys and
    // turns horizontal with either of the two modifiers tried, and axis 2 is horizontal.
    for (const Case& c :
         {Case{1, 1, true}, Case{0, 0, true}, Case{0, 1, false}, Case{0, 4, false}, Case{2, 0, false}})
    {
        // The modifiers belong to the one shared controller, so they are set back to 0 after the
        // loop; otherwise they would carry over to whatever runs next.
        UController::instance().setModifiers(c.modifiers);
        FMessage wheel("Wheel");
        wheel.setInt("Axis", c.axis);
        wheel.setInt("Distance", 3);
        EXPECT_EQ(GCommandManager::ask(viewer(), wheel), 1);
        ASSERT_FALSE(image->steps.empty());
        EXPECT_EQ(image->steps.back(), std::make_pair(3, c.vertical))
            << "axis " << c.axis << " keys " << c.modifiers;
    }
    UController::instance().setModifiers(0);

    UMenu menu(u"Events");
    // The image's answers 1 and -1 must come back unchanged. For 2 the view's own answer is left
    // open, and the test only requires that the image was asked.
    for (const int32 answer : {1, -1, 2})
    {
        image->menuAnswer = answer;
        FMessage context("ContextMenu");
        context.setObject("Menu", &menu, 0);
        context.setObject("Where", new UPoint(125, 75), 1);
        const int32 asked = GCommandManager::ask(viewer(), context);
        if (answer != 2)
        {
            EXPECT_EQ(asked, answer);
        }
        ASSERT_FALSE(image->menuEvents.empty());
        EXPECT_EQ(image->menuEvents.back(), a1) << "the event under the point";
    }
}

// The range tool's option follows the tag: its stored selections are
// exchanged only when they differ.
TEST_F(TimeViewCommandTest, ConfiguringTheRangeToolSwitchesItsOptionOnlyWhenItDiffers)
{
    auto* tool = new PRangeSelectTool;
    viewer()->setTool(tool);
    tool->releaseRef(); // the view's from here on
    // The sequence covers switching on, repeating, switching off and repeating. A view that
    // exchanged the selections on every message would already fail at the second 1, where kShowsB
    // would be cleared again.
    for (const int64 tag : {1, 1, 0, 0})
    {
        FMessage configure("ToolConfigure");
        configure.setObject("Tool", tool, 0);
        configure.setInt("OptionTag", tag);
        EXPECT_EQ(GCommandManager::ask(viewer(), configure), 1);
        EXPECT_EQ((tool->getToolState() & PRangeSelectTool::kShowsB) != 0, tag != 0) << "tag " << tag;
    }
    viewer()->setTool(nullptr);
}
