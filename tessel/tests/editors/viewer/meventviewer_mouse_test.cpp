// The event viewer's mouse edits through the action path ("CanInterpret",
// then "Interpret"): moves and copies of selected events, sizing with limits,
// splits into equal parts and moves of the range selection, each one undo
// step that undo and redo take back and forth.
#include "tessel/tests/editors/viewer/viewertesting.h"

#include "base/containers/cmlinkedlist.h"
#include "editors/range/prangeselection.h"
#include "editors/timescale/ptimesnapper.h"
#include "gui/windows/udesktop.h"

using namespace ViewerTesting;

namespace
{

// Base of the mouse tests. It reduces events to start and value, so that a whole edit can be
// compared in one expectation. The starts are part-local while the drags are given in global
// seconds, and the part begins at 10 s: a note at 1.0 is grabbed at 11.0.
class ViewerMouseTest : public ViewerTest
{
protected:
    // Part-local start and value of each event.
    struct Place
    {
        double start;
        int32 value;
        // Times may differ by less than 1e-9 s, which absorbs the rounding of conversions between
        // local and global time; values must match exactly. Comparing two vectors of places goes
        // through this operator.
        bool operator==(const Place& other) const
        {
            return std::abs(start - other.start) < 1e-9 && value == other.value;
        }
    };
    // The result keeps the order of the given list, not the order in time, so two snapshots
    // compare only when both were taken with the same list.
    static std::vector<Place> placesOf(std::initializer_list<MEvent*> events)
    {
        std::vector<Place> out;
        for (MEvent* event : events)
            out.push_back({event->getStart(), event->getVertical()});
        return out;
    }
    // Expects the edit just made to be the sole undo step, so the history must be empty before
    // that edit. It ends with the edit redone, not undone: a caller that loops still has the moved
    // events in the part and one step in the history.
    void expectOneStepBackAndForth(const std::vector<Place>& before, std::initializer_list<MEvent*> events,
                                   const char* title)
    {
        // Read before the undo, since this is the state that the redo has to reproduce.
        const std::vector<Place> after = placesOf(events);
        EXPECT_EQ(history()->countUndo(), 1);
        EXPECT_EQ(undoTitle(), title);
        ASSERT_TRUE(history()->undo());
        EXPECT_EQ(placesOf(events), before);
        ASSERT_TRUE(history()->redo());
        EXPECT_EQ(placesOf(events), after);
    }
};

} // namespace

TEST_F(ViewerMouseTest, GestureQueriesAreRefusedAndOnlyTheirInterpretationActs)
{
    NoteEvent* note = addNote(1.0, 1.0, 3);
    select({note});
    for (const char8* name : {"Move", "Size", "Split"})
    {
        SCOPED_TRACE(name);
        // The drag spans one second, so a query that already acted would show up below as a start
        // of 2.0 instead of 1.0.
        auto* action = dragAction(name, Point(pixelOf(11.0), yOf(3)), Point(pixelOf(12.0), yOf(3)));
        EXPECT_EQ(perform(action, false).query, -1);
        action->release();
    }
    EXPECT_EQ(history()->countUndo(), 0);
    EXPECT_DOUBLE_EQ(note->getStart(), 1.0);
}

// The expected place is the old one plus the drag: from 11.0 to 13.0 is 2 s, so the start goes
// from 1.0 to 3.0, while the unchanged y leaves the value at 3.
TEST_F(ViewerMouseTest, EqualCoordinatesKeepThatAxis)
{
    struct Case
    {
        const char* what;
        double toTime; // global
        int32 toValue;
        Place expected;
    };
    const Case cases[] = {
        {"equal x: only the value", 11.0, 6, {1.0, 6}},
        {"equal y: only the time", 13.0, 3, {3.0, 3}},
        {"both", 14.0, 1, {4.0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        NoteEvent* note = addNote(1.0, 1.0, 3);
        // The note of the previous case is still in the part, and select adds to what is selected
        // already. Without this the old note would be dragged along, and the drag would no longer
        // be that of a single event.
        viewer()->getSelection()->removeAll();
        select({note});
        // The previous case ended with its step redone; left in the history, it would make the
        // count of undo steps two.
        history()->clear();
        const std::vector<Place> before = placesOf({note});
        auto* action =
            dragAction("Move", Point(pixelOf(11.0), yOf(3)), Point(pixelOf(c.toTime), yOf(c.toValue)));
        EXPECT_EQ(perform(action).done, 1);
        action->release();
        EXPECT_EQ(placesOf({note}), std::vector<Place>{c.expected});
        expectOneStepBackAndForth(before, {note}, "Move Events");
    }
}

TEST_F(ViewerMouseTest, OneEventLandsOnTheRowUnderTheMouseSeveralShiftByTheRowDifference)
{
    NoteEvent* a = addNote(1.0, 1.0, 3);
    NoteEvent* b = addNote(2.0, 1.0, 5);
    // Grabbed two rows above its own row: a single event still lands on the
    // row under the mouse.
    select({a});
    // The rows dragged over are 5 to 7, a difference of two. Added to the note's value 3 that
    // would give 5, but the single event takes the row under the mouse, 7.
    auto* single = dragAction("Move", Point(pixelOf(11.0), yOf(5)), Point(pixelOf(11.0), yOf(7)), a);
    EXPECT_EQ(perform(single).done, 1);
    single->release();
    EXPECT_EQ(a->getVertical(), 7);

    // This adds b to the selection that still holds a, so the next drag moves two events and the
    // row difference counts: one row up takes a from 7 to 8 and b from 5 to 6.
    select({b});
    // Taken after the first move, so the undo below has to bring a back to 7, not to its original
    // 3.
    const std::vector<Place> before = placesOf({a, b});
    auto* both = dragAction("Move", Point(pixelOf(11.0), yOf(7)), Point(pixelOf(11.0), yOf(8)), a);
    EXPECT_EQ(perform(both).done, 1);
    both->release();
    EXPECT_EQ(a->getVertical(), 8);
    EXPECT_EQ(b->getVertical(), 6);
    EXPECT_EQ(undoTitle(), "Move Events");
    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(placesOf({a, b}), before);
}

// The limit is applied to each event by itself and not to the group. The lower note has room for
// its three rows, 6 to 9, while the upper one can go only from 8 to 9, so the two rows between
// them are lost.
TEST_F(ViewerMouseTest, ValuesStopAtTheAxisEnds)
{
    NoteEvent* a = addNote(1.0, 1.0, 8);
    NoteEvent* b = addNote(2.0, 1.0, 6);
    select({a, b});
    // Three rows up: the upper one stops at the top value 9.
    auto* action = dragAction("Move", Point(pixelOf(11.0), yOf(5)), Point(pixelOf(11.0), yOf(8)));
    EXPECT_EQ(perform(action).done, 1);
    action->release();
    EXPECT_EQ(a->getVertical(), 9);
    EXPECT_EQ(b->getVertical(), 9);
}

// One locked event in the selection is enough to hold all of it in time: a carries no lock, yet it
// stays at 1.0 although the drag covers 4 s. The two rows still apply, 3 to 5 and 4 to 6.
TEST_F(ViewerMouseTest, APositionLockedCandidateFreezesEveryTimeButNotTheValues)
{
    NoteEvent* a = addNote(1.0, 1.0, 3);
    NoteEvent* b = addNote(2.0, 1.0, 4);
    b->setLockFlag(MEvent::kPositionLocked, true);
    select({a, b});
    auto* action = dragAction("Move", Point(pixelOf(11.0), yOf(3)), Point(pixelOf(15.0), yOf(5)));
    EXPECT_EQ(perform(action).done, 1);
    action->release();
    EXPECT_EQ(placesOf({a, b}), (std::vector<Place>{{1.0, 5}, {2.0, 6}}));
}

TEST_F(ViewerMouseTest, ACopySelectsTheCopiesWithoutTheirPositionLock)
{
    NoteEvent* a = addNote(1.0, 1.0, 3);
    NoteEvent* b = addNote(2.0, 1.0, 4);
    b->setLockFlag(MEvent::kPositionLocked, true);
    select({a, b});
    auto* action = dragAction("Duplicate", Point(pixelOf(11.0), yOf(3)), Point(pixelOf(15.0), yOf(4)));
    EXPECT_EQ(perform(action).done, 1);
    action->release();

    GSelection* selection = viewer()->getSelection();
    EXPECT_FALSE(selection->contains(a));
    EXPECT_FALSE(selection->contains(b));
    ASSERT_EQ(selection->count(), 2);
    std::vector<MEvent*> all = eventsOf(content);
    ASSERT_EQ(all.size(), 4u);
    // The copies are recognised as the events that are neither a nor b. One of them comes from the
    // locked b, which is what gives the flag check its meaning.
    for (MEvent* event : all)
    {
        if (event == a || event == b) continue;
        EXPECT_TRUE(selection->contains(event));
        EXPECT_EQ(event->getFlags() & MEvent::kPositionLocked, 0u);
    }
    // The copies moved by 4 s and one row; the originals stayed.
    EXPECT_EQ(placesOf({a, b}), (std::vector<Place>{{1.0, 3}, {2.0, 4}}));
    EXPECT_EQ(undoTitle(), "Duplicate");
    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(eventsOf(content).size(), 2u);
    ASSERT_TRUE(history()->redo());
    EXPECT_EQ(eventsOf(content).size(), 4u);
}

// A row on screen is the index of the context times stackRows plus the value inside that context.
// With five rows each, absolute 5 is index 1 and value 0, and absolute 8 is index 1 and value 3.
TEST_F(ViewerMouseTest, InStackedContextsAValuePastTheTopMovesIntoTheContextAbove)
{
    addSecondPart();
    viewer()->stackRows = 5;
    viewer()->stack = {partContext, secondContext};
    viewer()->rows = 9;
    // The first part holds values 0..4, the second 5..9.
    NoteEvent* low = addNote(1.0, 1.0, 3);
    select({low});
    // Two rows up from 3 (absolute 3) to absolute 5: the second part's 0.
    auto* up = dragAction("Move", Point(pixelOf(11.0), yOf(3)), Point(pixelOf(11.0), yOf(5)));
    EXPECT_EQ(perform(up).done, 1);
    up->release();
    ASSERT_EQ(eventsOf(secondContent).size(), 1u);
    // The move hands the same object over to the other content instead of making a copy, so the
    // pointer stays usable across the move and its undo.
    EXPECT_EQ(eventsOf(secondContent)[0], low);
    EXPECT_EQ(low->getVertical(), 0);
    EXPECT_TRUE(eventsOf(content).empty());
    EXPECT_EQ(undoTitle(), "Move Events");
    ASSERT_TRUE(history()->undo());
    ASSERT_EQ(eventsOf(content).size(), 1u);
    EXPECT_EQ(low->getVertical(), 3);

    // Past the top of the upper context nothing is above: it stops at its top.
    NoteEvent* high = addNote(1.0, 1.0, 3, secondContent);
    viewer()->getSelection()->removeAll();
    select({high});
    // Absolute 8 is the note's own row, value 3 in the second part; absolute 9 is value 4, the
    // highest of its five.
    auto* over = dragAction("Move", Point(pixelOf(11.0), yOf(8)), Point(pixelOf(11.0), yOf(9)));
    over->setObject("RefObject", high, false);
    EXPECT_EQ(perform(over).done, 1);
    over->release();
    EXPECT_EQ(high->getVertical(), 4);
    EXPECT_EQ(eventsOf(secondContent).size(), 1u);
}

// The drag covers 14 s, so the note goes from part-local 8 to 22 and ends at global 33. The part,
// 10 s long from 10 s on, has to reach at least that far, and a single undo must restore both the
// note and the part's length.
TEST_F(ViewerMouseTest, ShowingEditFeedbackGrowsThePartInTheSameStep)
{
    viewer()->setOption(MEventViewer::kShowEditFeedback, true);
    NoteEvent* note = addNote(8.0, 1.0, 3);
    select({note});
    // To 22..23 s: past the part's end at 20 s.
    auto* action = dragAction("Move", Point(pixelOf(18.0), yOf(3)), Point(pixelOf(32.0), yOf(3)));
    EXPECT_EQ(perform(action).done, 1);
    action->release();
    EXPECT_DOUBLE_EQ(note->getStart(), 22.0);
    EXPECT_GE(part->start + part->length, 33.0 - 1e-9);
    EXPECT_EQ(history()->countUndo(), 1);
    ASSERT_TRUE(history()->undo());
    EXPECT_DOUBLE_EQ(note->getStart(), 8.0);
    EXPECT_DOUBLE_EQ(part->length, 10.0);
}

// ---------------------------------------------------------------------------
// Sizing

namespace
{

// Builds a sizing gesture from the rectangle before and after the drag; the edge that differs
// between the two is the one being dragged. The rectangles are created here and go over to the
// action, while the event is only referred to. The caller adds the options that vary and releases
// the action.
GAction* sizeAction(MEvent* object, URect oldSize, URect newSize)
{
    auto* action = new GAction("Edit", "Size");
    action->setObject("Object", object, false);
    action->setObject("OldSize", new URect(oldSize), true);
    action->setObject("NewSize", new URect(newSize), true);
    action->setInt("DeltaStart", 1);
    action->setInt("DeltaEnd", 1);
    return action;
}

} // namespace

// Limits are global seconds and apply to one common start. The edge is dragged to 9.0; a raises
// that to 10.5; b's maximum of 11.0 leaves it alone, then b's minimum lifts it to 11.5. Both notes
// therefore start at 11.5, which is part-local 1.5.
TEST_F(ViewerMouseTest, SizingLimitsApplyEventByEventInListOrderTheMinimumWinning)
{
    // Both start at 12 s (part-local 2), 4 s long; the start edge moves 3 s left.
    NoteEvent* a = addNote(2.0, 4.0, 3);
    NoteEvent* b = addNote(2.0, 4.0, 5);
    // a allows starts from 10.5 s; b's limits contradict themselves: the
    // minimum 11.5 s wins over the maximum 11.0 s, and b comes later.
    a->limit(10.5, 15.0, 12.1, 100.0);
    b->limit(11.5, 11.0, 12.1, 100.0);
    select({a, b});
    const URect before(pixelOf(12.0), yOf(3) - 5, pixelOf(16.0), yOf(3) + 5);
    const URect after(pixelOf(9.0), before.top, before.right, before.bottom);
    GAction* action = sizeAction(a, before, after);
    action->setInt("SizeSelection", 1);
    // Keeps snapping out of the result, so that the limits alone decide where the edge ends up.
    action->setInt("No Snapping", 1);
    const Answers answers = perform(action);
    EXPECT_EQ(answers.query, -1);
    EXPECT_EQ(answers.done, 1);
    EXPECT_NEAR(a->getStart(), 1.5, 1e-9);
    EXPECT_NEAR(b->getStart(), 1.5, 1e-9);
    // Carrying out the sizing leaves none of these as objects on the action. This has to be looked
    // at before the action is released.
    for (const char8* key : {"Object", "DeltaStart", "DeltaEnd", "NewSize", "OldSize"})
        EXPECT_EQ(action->getObject(key), nullptr) << key;
    int64 stretched = 0;
    // A false return means the attribute is absent: plain sizing leaves no such mark, unlike the
    // time stretch further down.
    EXPECT_FALSE(action->getInt("Time Stretched", stretched));
    action->release();
    EXPECT_EQ(undoTitle(), "Size Events");
    ASSERT_TRUE(history()->undo());
    EXPECT_DOUBLE_EQ(a->getStart(), 2.0);
    EXPECT_DOUBLE_EQ(b->getStart(), 2.0);
}

// With a common position asked for, the start has to satisfy both events at once: 10.0 to 11.0 for
// a and 11.5 to 12.0 for b. The larger minimum, 11.5, lies above the smaller maximum, 11.0, so no
// start is left. The edit then answers 0 and records no undo step.
TEST_F(ViewerMouseTest, CommonPositionWithoutAnIntersectionOfLimitsDoesNothing)
{
    NoteEvent* a = addNote(2.0, 4.0, 3);
    NoteEvent* b = addNote(2.0, 4.0, 5);
    a->limit(10.0, 11.0, 12.1, 100.0);
    b->limit(11.5, 12.0, 12.1, 100.0);
    select({a, b});
    const URect before(pixelOf(12.0), 0, pixelOf(16.0), 10);
    const URect after(pixelOf(9.0), 0, before.right, 10);
    GAction* action = sizeAction(a, before, after);
    action->setInt("SizeSelection", 1);
    action->setInt("Common Position", 1);
    action->setInt("No Snapping", 1);
    EXPECT_EQ(perform(action).done, 0);
    action->release();
    EXPECT_EQ(history()->countUndo(), 0);
    EXPECT_DOUBLE_EQ(a->getStart(), 2.0);
}

// The note already ends at 16.0, the latest end its limits allow, and the edge is dragged on to
// 20.0. Under tool option 2 the edit is done nevertheless.
TEST_F(ViewerMouseTest, TimeStretchIgnoresTheLimitsAndMarksTheAction)
{
    NoteEvent* a = addNote(2.0, 4.0, 3);
    a->limit(11.9, 12.0, 15.9, 16.0);
    select({a});
    viewer()->setSelectToolOption(2);
    const URect before(pixelOf(12.0), 0, pixelOf(16.0), 10);
    const URect after(before.left, 0, pixelOf(20.0), 10);
    GAction* action = sizeAction(a, before, after);
    action->setInt("No Snapping", 1);
    EXPECT_EQ(perform(action).done, 1);
    EXPECT_EQ(action->getInt("Time Stretched"), 1);
    action->release();
}

// ---------------------------------------------------------------------------
// Zero crossings and the overlap rule's exemption

namespace
{

// A note whose audio crosses zero at every global time k + phase (whole
// seconds k); it may ask to keep its overlaps.
class WaveNote : public NoteEvent
{
    CM_DECLARE_CLASS_NO_RECORD(WaveNote, NoteEvent)

    WaveNote(double start, double length, int32 row, double phase)
        : NoteEvent(start, length, row), phase(phase)
    {
    }
    // A copy takes phase and keepsOverlaps with it, so it crosses zero at the same times as its
    // source.
    WaveNote(const WaveNote& other) = default;
    // Rounds to the nearest crossing, and halfway between two it takes the later one. For 20.0 and
    // phase 0.3: 19.7 + 0.5 = 20.2, floored to 20, gives 20.3. The context is ignored, so the time
    // is taken as global.
    bool snapToZeroCrossing(MContext*, double& seconds) override
    {
        const double crossing = std::floor(seconds - phase + 0.5) + phase;
        // When the time is on a crossing already, it is left untouched and false reports that
        // nothing moved.
        if (crossing == seconds) return false;
        seconds = crossing;
        return true;
    }
    bool ignoresOverlaps() const override { return keepsOverlaps; }
    double phase;
    bool keepsOverlaps = false;
};

// The editor's snapper with the program-wide zero-crossing switch as the
// test sets it.
class ZeroCrossingSnapper : public PSnapper
{
public:
    explicit ZeroCrossingSnapper(CmObject* owner) : PSnapper(owner) {}
    // Answers from the test's own field, so the result does not depend on the program-wide setting
    // and the tests need not change it.
    bool isGlobalSwitchOn() override { return on; }
    bool on = false;
};

// Puts a snapper with a controllable switch into the controller before each test. The switch
// starts off, so a test has to set it for zero crossings to matter.
class ViewerZeroCrossingTest : public ViewerMouseTest
{
protected:
    void SetUp() override
    {
        ViewerMouseTest::SetUp();
        snapper = new ZeroCrossingSnapper(controller);
        controller->setSnapper(snapper); // retained by the controller
        // Gives up the reference from creation. It has to follow setSnapper, for until then that
        // reference is the one keeping the object alive; afterwards the plain pointer is good as
        // long as the controller holds the snapper.
        snapper->releaseRef();
    }
    WaveNote* addWave(double start, double length, int32 row, double phase)
    {
        auto* event = new WaveNote(start, length, row, phase);
        insertEvent(content, event);
        return event;
    }
    ZeroCrossingSnapper* snapper = nullptr;
};

} // namespace

// The first case is the base, where the dragged 20.0 goes on to the crossing at 20.3. Each other
// case changes one condition of it, and that alone is enough to leave the edge at 20.0.
TEST_F(ViewerZeroCrossingTest, SizingGoesToAZeroCrossingOnlyForOnePlainlySizedEvent)
{
    // Notes from 12 s to 16 s whose audio crosses zero at k + 0.3 s; the end
    // edge is dragged to 20 s.
    struct Case
    {
        const char* name;
        bool switchOn;
        bool noSnapping;
        bool two;       // both notes sized together
        int32 toolMode; // 0 plain sizing, 1 moving the contents
        double end;     // of the grabbed note, global seconds
    };
    const Case cases[] = {
        {"one note, plain sizing", true, false, false, 0, 20.3},
        {"switch off", false, false, false, 0, 20.0},
        {"no snapping", true, true, false, 0, 20.0},
        {"two notes", true, false, true, 0, 20.0},
        {"moving the contents", true, false, false, 1, 20.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WaveNote* a = addWave(2.0, 4.0, 3, 0.3);
        // The second note is in the part in every case; what differs is whether it is selected and
        // so sized too. It has the same phase as a, so in the case with two notes it is not a
        // disagreement about the crossing that prevents the move.
        WaveNote* b = addWave(2.0, 4.0, 5, 0.3);
        viewer()->getSelection()->removeAll();
        select(c.two ? std::initializer_list<MEvent*>{a, b} : std::initializer_list<MEvent*>{a});
        snapper->on = c.switchOn;
        viewer()->setSelectToolOption(c.toolMode);
        const URect before(pixelOf(12.0), yOf(3) - 5, pixelOf(16.0), yOf(3) + 5);
        const URect after(before.left, before.top, pixelOf(20.0), before.bottom);
        GAction* action = sizeAction(a, before, after);
        action->setInt("SizeSelection", 1);
        if (c.noSnapping) action->setInt("No Snapping", 1);
        EXPECT_EQ(perform(action).done, 1);
        action->release();
        EXPECT_NEAR(partContext->getEventEnd(a), c.end, 1e-9);
        if (c.two)
        {
            EXPECT_NEAR(partContext->getEventEnd(b), 20.0, 1e-9);
        }
        EXPECT_EQ(undoTitle(), "Size Events");
        ASSERT_TRUE(history()->undo());
        EXPECT_NEAR(partContext->getEventEnd(a), 16.0, 1e-9);
        // The notes go and the history is cleared so that the next case starts from an empty part,
        // with no redo step left that refers to removed events.
        for (MEvent* event : eventsOf(content))
        {
            MAccessor* accessor = content->createAccessor(MAccessor::kWrite);
            accessor->remove(event);
            accessor->release();
        }
        history()->clear();
    }
    // The last case left the option on moving the contents.
    viewer()->setSelectToolOption(0);
}

// Carrying the time along matters for the second note. From 13.3 its nearest crossing is 13.6, but
// from the clicked 13.0 it would be 12.6, since floor(13.0 - 0.6 + 0.5) is 12. The result thus
// depends on the order of the events.
TEST_F(ViewerZeroCrossingTest, ASplitMovesItsTimeFromCrossingToCrossingAlongTheEvents)
{
    // The first note crosses zero at k + 0.3 s, the second at k + 0.6 s. A
    // click at 13 s: the first is split at 13.3 s, the second, taking the
    // moved time, at 13.6 s. With the switch off both at 13 s.
    for (const bool on : {true, false})
    {
        SCOPED_TRACE(on ? "switch on" : "switch off");
        WaveNote* a = addWave(2.0, 4.0, 3, 0.3);
        WaveNote* b = addWave(2.0, 4.0, 5, 0.6);
        snapper->on = on;
        auto* action = new GAction("Edit", "Split");
        auto* objects = new CmLinkedList;
        // a has to come before b, because the time moved by the first event is what the second one
        // starts from.
        objects->add(a);
        objects->add(b);
        action->setObject("Objects", objects, true);
        action->setObject("Point", new UPoint(pixelOf(13.0), yOf(3)), true);
        EXPECT_EQ(perform(action).done, 1);
        action->release();
        std::vector<std::pair<int32, double>> starts; // row, global start
        for (MEvent* event : eventsOf(content))
            starts.emplace_back(event->getVertical(), partContext->getEventStart(event));
        // Sorted by row and then by start, entries 0 and 1 are the pieces of the note on row 3,
        // and entries 2 and 3 those on row 5.
        std::sort(starts.begin(), starts.end());
        const double first = on ? 13.3 : 13.0;
        const double second = on ? 13.6 : 13.0;
        ASSERT_EQ(starts.size(), 4u);
        EXPECT_NEAR(starts[0].second, 12.0, 1e-9);
        EXPECT_NEAR(starts[1].second, first, 1e-9);
        EXPECT_NEAR(starts[2].second, 12.0, 1e-9);
        EXPECT_NEAR(starts[3].second, second, 1e-9);
        EXPECT_EQ(history()->countUndo(), 1);
        ASSERT_TRUE(history()->undo());
        ASSERT_EQ(eventsOf(content).size(), 2u);
        for (MEvent* event : eventsOf(content))
        {
            MAccessor* accessor = content->createAccessor(MAccessor::kWrite);
            accessor->remove(event);
            accessor->release();
        }
        history()->clear();
    }
}

TEST_F(ViewerZeroCrossingTest, AnEventThatKeepsItsOverlapsIsLeftOutOfTheOverlapRule)
{
    // In a part whose edits remove overlaps, A (12..13 s) moves 4 s onto B
    // (15.5..17 s) on the same row: B loses what A covers, unless A keeps
    // its overlaps.
    methods.deletes = true;
    // A lands on 16..17 s. Without the flag B has to give up that second and keeps at most
    // 15.5..16; with it B stays whole and the two overlap for one second.
    for (const bool keeps : {false, true})
    {
        SCOPED_TRACE(keeps ? "A keeps its overlaps" : "A does not");
        WaveNote* a = addWave(2.0, 1.0, 3, 0.0);
        WaveNote* b = addWave(5.5, 1.5, 3, 0.0);
        a->keepsOverlaps = keeps;
        viewer()->getSelection()->removeAll();
        select({a});
        GAction* action = dragAction("Move", Point(pixelOf(12.5), yOf(3)), Point(pixelOf(16.5), yOf(3)), a);
        EXPECT_EQ(perform(action).done, 1);
        action->release();
        EXPECT_NEAR(partContext->getEventStart(a), 16.0, 1e-9);
        // Sums over all events but A instead of looking at B alone, so the check holds however the
        // rule cuts or replaces B. The lower bound of zero keeps an event outside 16..17 from
        // counting negatively.
        double covered = 0.0; // of 16..17 s by other events than A
        for (MEvent* event : eventsOf(content))
            if (event != a)
                covered += std::max(0.0, std::min(17.0, partContext->getEventEnd(event)) -
                                             std::max(16.0, partContext->getEventStart(event)));
        EXPECT_NEAR(covered, keeps ? 1.0 : 0.0, 1e-9);
        ASSERT_TRUE(history()->undo());
        // One step takes back the move and the trim alike.
        EXPECT_NEAR(partContext->getEventStart(a), 12.0, 1e-9);
        EXPECT_NEAR(partContext->getEventStart(b), 15.5, 1e-9);
        EXPECT_NEAR(partContext->getEventEnd(b), 17.0, 1e-9);
        EXPECT_EQ(eventsOf(content).size(), 2u);
        for (MEvent* event : eventsOf(content))
        {
            MAccessor* accessor = content->createAccessor(MAccessor::kWrite);
            accessor->remove(event);
            accessor->release();
        }
        history()->clear();
    }
}

// ---------------------------------------------------------------------------
// Splitting

TEST_F(ViewerMouseTest, EqualPartsCutTheWholeEventIntoPiecesOfTheClickedLength)
{
    // The distance from the event's start to the click is the length of a piece. A click at 13.0
    // on a note from 12 to 16 s gives 1 s and so four pieces; a click on the start itself gives a
    // length of zero, and the note stays in one piece although the edit still answers 1.
    struct Case
    {
        double click; // global seconds
        size_t pieces;
    };
    for (const Case& c : {Case{13.0, 4}, Case{12.0, 1}})
    {
        SCOPED_TRACE(c.click);
        // Cleared at the start of a round and not at its end, because the checks leave a note in
        // the part.
        for (MEvent* event : eventsOf(content))
        {
            MAccessor* accessor = content->createAccessor(MAccessor::kWrite);
            accessor->remove(event);
            accessor->release();
        }
        history()->clear();
        NoteEvent* note = addNote(2.0, 4.0, 3);
        auto* action = new GAction("Edit", "Split");
        auto* objects = new CmLinkedList;
        objects->add(note);
        action->setObject("Objects", objects, true);
        action->setObject("Point", new UPoint(pixelOf(c.click), yOf(3)), true);
        action->setInt("Equal Parts", 1);
        const Answers answers = perform(action);
        EXPECT_EQ(answers.query, -1);
        EXPECT_EQ(answers.done, 1);
        action->release();
        const std::vector<MEvent*> pieces = eventsOf(content);
        ASSERT_EQ(pieces.size(), c.pieces);
        if (c.pieces == 4)
        {
            for (size_t i = 0; i < pieces.size(); ++i)
            {
                EXPECT_NEAR(pieces[i]->getStart(), 2.0 + double(i), 1e-9);
                EXPECT_NEAR(pieces[i]->getLength(), 1.0, 1e-9);
            }
            EXPECT_EQ(undoTitle(), "Split");
            ASSERT_TRUE(history()->undo());
            EXPECT_EQ(eventsOf(content).size(), 1u);
            EXPECT_NEAR(note->getLength(), 4.0, 1e-9);
        }
    }
}

// With a thousandth of a second across the whole view, one pixel is a tiny piece length: 10 s
// would be cut into 10,000 pieces for each pixel of the view's width. The edit answers 0, leaves
// the note whole and adds nothing to the history.
TEST_F(ViewerMouseTest, EqualPartsBeyondTheMaximumAreRefusedBeforeAnythingIsPrepared)
{
    NoteEvent* note = addNote(0.0, 10.0, 3);
    controller->setVisibleRange(seconds(10.0), seconds(10.001), true, false, 0);
    auto* action = new GAction("Edit", "Split");
    auto* objects = new CmLinkedList;
    objects->add(note);
    action->setObject("Objects", objects, true);
    // One pixel after the start.
    int32 x = 0;
    // The pixel is asked for after the zoom was set, since the same time lies elsewhere at another
    // zoom.
    scale()->timeToPixel(seconds(10.0), x);
    action->setObject("Point", new UPoint(x + 1, yOf(3)), true);
    action->setInt("Equal Parts", 1);
    EXPECT_EQ(perform(action).done, 0);
    action->release();
    EXPECT_EQ(eventsOf(content).size(), 1u);
    EXPECT_EQ(history()->countUndo(), 0);
}

// ---------------------------------------------------------------------------
// Range moves

namespace
{

// The range 11..13 s holds the source note and is dragged by 4 s to 15..17 s, where the
// destination note lies. The two notes are on different rows, so what happens to the destination
// follows from the time range and not from two notes colliding.
class ViewerRangeMoveTest : public ViewerMouseTest
{
protected:
    void SetUp() override
    {
        ViewerMouseTest::SetUp();
        viewer()->setVerticalLocked(true);
        methods.deletes = true;
        source = addNote(1.0, 1.0, 3);      // 11..12 s
        destination = addNote(5.5, 0.5, 6); // 15.5..16 s
        range = new PRangeSelection(viewer(), nullptr);
        range->setObjectMode(true);
        range->setRange(seconds(11.0), seconds(13.0));
        viewer()->setSelection(range); // the viewer takes the reference over
        // The range follows an edit in the window on the desktop that shows the part.
        window->setController(static_cast<CmObject*>(controller));
        window->setModel(part);
        // addWindow takes one reference over, so another is added for it and the fixture keeps its
        // own.
        window->retain();
        UDesktop::addWindow(window, UDesktop::kDocumentPlane); // takes over that reference
    }
    // The modifiers belong to a controller shared by the whole program, so a shift set by one test
    // would otherwise reach the next. The window leaves the desktop and lets go of the controller
    // before the base class tears down.
    void TearDown() override
    {
        UController::instance().setModifiers(0);
        UDesktop::removeWindow(window);
        window->setController(static_cast<CmObject*>(nullptr));
        ViewerMouseTest::TearDown();
    }
    // Drags the range from 11 to 15 s at one height and returns the answer of the edit. It also
    // expects the edit to have taken both drag points off the action, which has to be checked
    // before the release.
    int32 rangeMove(const char8* name)
    {
        auto* action = dragAction(name, Point(pixelOf(11.0), 5), Point(pixelOf(15.0), 5));
        const int32 done = perform(action).done;
        EXPECT_EQ(action->getObject("Origin"), nullptr);
        EXPECT_EQ(action->getObject("Destination"), nullptr);
        action->release();
        return done;
    }
    std::vector<double> startsOf(MDataNode* node)
    {
        std::vector<double> out;
        for (MEvent* event : eventsOf(node))
            out.push_back(event->getStart());
        return out;
    }
    // In global seconds, unlike the event starts above: after the move this is 15.0 while the
    // moved note starts at 5.0.
    double rangeStart()
    {
        double start = 0.0, end = 0.0;
        range->getRange(start, end);
        return start;
    }

    NoteEvent* source = nullptr;
    NoteEvent* destination = nullptr;
    // Not released in TearDown: the viewer owns the reference once setSelection has taken it.
    PRangeSelection* range = nullptr;
};

} // namespace

// Only the source is left, at 5.0. The destination note at 5.5 is gone although it lay on row 6
// and the moved note is on row 3. The undo puts back both notes and the selected range in one
// step.
TEST_F(ViewerRangeMoveTest, AMoveClearsTheDestinationFirstAndUndoRestoresTheRange)
{
    EXPECT_EQ(rangeMove("Move"), 1);
    EXPECT_EQ(startsOf(content), std::vector<double>{5.0});
    EXPECT_DOUBLE_EQ(rangeStart(), 15.0);
    EXPECT_EQ(undoTitle(), "Move Range");
    EXPECT_EQ(history()->countUndo(), 1);
    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(startsOf(content), (std::vector<double>{1.0, 5.5}));
    EXPECT_DOUBLE_EQ(rangeStart(), 11.0);
}

TEST_F(ViewerRangeMoveTest, WithShiftTheDestinationKeepsItsEvents)
{
    // Stays set until TearDown resets it.
    UController::instance().setModifiers(1);
    EXPECT_EQ(rangeMove("Move"), 1);
    EXPECT_EQ(startsOf(content), (std::vector<double>{5.0, 5.5}));
}

// The copy appears at 5.0 beside the source at 1.0. The destination is cleared just as in a move,
// so the note at 5.5 is missing until the undo.
TEST_F(ViewerRangeMoveTest, ACopyKeepsTheSource)
{
    EXPECT_EQ(rangeMove("Duplicate"), 1);
    EXPECT_EQ(startsOf(content), (std::vector<double>{1.0, 5.0}));
    EXPECT_EQ(undoTitle(), "Duplicate Range");
    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(startsOf(content), (std::vector<double>{1.0, 5.5}));
}

// Both selected notes move by 2 s, a from 1.0 to 3.0 and c from 5.0 to 7.0. The unselected b sits
// at 3.0, exactly where a lands, and is replaced although its row is 6 and not 3: here the time
// alone decides.
TEST_F(ViewerMouseTest, ADistinctMoveReplacesTheUnselectedEventWhereItLandsInOneStep)
{
    viewer()->setDistinctMoves(true);
    NoteEvent* a = addNote(1.0, 0.5, 3);
    NoteEvent* b = addNote(3.0, 0.5, 6);
    NoteEvent* c = addNote(5.0, 0.5, 2);
    select({a, c});
    auto* action = dragAction("Move", Point(pixelOf(11.0), yOf(3)), Point(pixelOf(13.0), yOf(3)), a);
    EXPECT_GE(perform(action).done, 1);
    action->release();
    EXPECT_EQ(eventsOf(content), (std::vector<MEvent*>{a, c}));
    EXPECT_DOUBLE_EQ(a->getStart(), 3.0);
    EXPECT_DOUBLE_EQ(c->getStart(), 7.0);
    EXPECT_EQ(history()->countUndo(), 1);
    EXPECT_EQ(undoTitle(), "Move Events");
    ASSERT_TRUE(history()->undo());
    // The comparison is by pointer, so the undo has to bring back the very object b and not an
    // equal copy.
    EXPECT_EQ(eventsOf(content), (std::vector<MEvent*>{a, b, c}));
    EXPECT_DOUBLE_EQ(a->getStart(), 1.0);
    ASSERT_TRUE(history()->redo());
    EXPECT_EQ(eventsOf(content), (std::vector<MEvent*>{a, c}));

    // Copies are refused in such a view.
    auto* copy = dragAction("Duplicate", Point(pixelOf(13.0), yOf(3)), Point(pixelOf(15.0), yOf(3)), a);
    EXPECT_EQ(perform(copy).done, -1);
    copy->release();
    EXPECT_EQ(eventsOf(content).size(), 2u);
}

// From 13.0 s on, values are shown two higher. The note at 11 s has value 5 and is shown at 5;
// moved to 15 s it would be shown at 7, so its own value becomes 3 to keep it on the same row.
TEST_F(ViewerMouseTest, WithTransposedValuesShownATimeMoveCorrectsTheValueByTheTranspositionDifference)
{
    viewer()->setViewerFlag(MTimeView::kTransposedValues, true);
    viewer()->transposeFrom = 13.0;
    viewer()->transposeBy = 2;
    NoteEvent* note = addNote(1.0, 1.0, 5);
    select({note});
    // Equal y: the note keeps its place on screen, so its own value drops
    // by the transposition it moves into.
    auto* action = dragAction("Move", Point(pixelOf(11.0), yOf(5)), Point(pixelOf(15.0), yOf(5)));
    EXPECT_EQ(perform(action).done, 1);
    action->release();
    EXPECT_DOUBLE_EQ(note->getStart(), 5.0);
    EXPECT_EQ(note->getVertical(), 3);
}
