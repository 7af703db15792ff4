// The event commands of the event area on the fixture project, sent as the
// command layer sends them ("CanInterpret", then "Interpret") and checked
// through the root's undo history: one step with its title, undo and redo
// restore the starts and the selection.

#include "tessel/tests/editors/tracklist/trackviewlistsynctesting.h"

#include "base/actions/gactionprocessor.h"
#include "editors/range/prangeselection.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timescale/ptimesnapper.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/editing/geditunitcontroller.h"
#include "gui/graphics/urect.h"
#include "gui/windows/uclipboard.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mparamevent.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/events/mvirtualgroup.h"
#include "model/transfer/mtransfermatrix.h"
#include "model/transfer/mtransfertrack.h"
#include "transport/transport/tgtransport.h"

using namespace TrackViewListTesting;

namespace
{

TTime secondsTime(double value)
{
    return TTime(TTimeDomain::secondsDomain, value);
}

} // namespace

// Puts the area under a time editor's controller, which supplies the time scale, the cursor and
// the snapper. The tests build an action, pass it through send() and then compare the events'
// starts, the selection and the undo history.
class TrackViewListCommandsTest : public TrackViewListTest
{
protected:
    void SetUp() override
    {
        TrackViewListTest::SetUp();
        controller = new PTimeEditController;
        unit = new GEditUnitController;
        unit->setController(controller);
        area->setUnitController(unit);
        area->setTimeScale(controller->getTimeScale());
        // rowY() uses the frames of these views as positions in the area, so each view has to sit
        // directly in it.
        for (PTrackView* view : PTrackListSelection::trackViewsOf(list))
            ASSERT_EQ(view->getParent(), area);
    }
    void TearDown() override
    {
        // The area lets go of the unit before the base class takes the fixture down. Unit and
        // controller are released only afterwards, so they still exist while the area is being
        // dismantled.
        area->setUnitController(nullptr);
        TrackViewListTest::TearDown();
        unit->releaseRef();
        controller->releaseRef();
    }

    // The answers to the two phases, kept apart because they can differ: a Glue click is answered
    // -1 by the query and 1 when it is carried out.
    struct Answers
    {
        int32 query;
        int32 done;
    };
    // The action (taken over) asked, then interpreted.
    Answers send(GAction* action)
    {
        // Both messages only borrow the action (flag 0). The caller's reference is dropped at the
        // end, so an action must not be used after send(). "Interpret" goes out whatever the query
        // answered, which lets a test check a refusal in each phase.
        Answers answers{};
        FMessage query("CanInterpret");
        query.setObject("Action", action, 0);
        answers.query = GCommandManager::ask(area, query);
        FMessage message("Interpret");
        message.setObject("Action", action, 0);
        answers.done = GCommandManager::ask(area, message);
        action->releaseRef();
        return answers;
    }
    static GAction* edit(const char8* name) { return new GAction("Edit", name); }

    GActionProcessor* history() { return root->getActionHistory(); }
    // Undoes every step and redoes as many, so the model ends where it stood: with two steps in
    // the history it goes back twice, forward twice and returns 2. The model really passes through
    // its older states on the way, so a count after a command also exercises its undo and redo.
    int32 undoCount()
    {
        int32 count = 0;
        while (history()->undo())
            ++count;
        for (int32 i = 0; i < count; ++i)
            history()->redo();
        return count;
    }
    // Empty when there is nothing to undo. The text is copied into a std::string because the
    // FString it comes from is a temporary that ends with the statement.
    std::string undoTitle()
    {
        GAction* last = history()->getUndoAction();
        return last ? std::string(FString(last->getTitle()).text8()) : std::string();
    }
    // Starts in the order of the track's node, which is sorted by start, so a moved event shows up
    // at its new place in the list and not at its old index.
    std::vector<double> startsOf(int32 track)
    {
        std::vector<double> starts;
        MAccessor* accessor = tracks[track]->getChildNode()->createAccessor(MAccessor::kRead);
        while (MEvent* each = accessor->next())
            starts.push_back(each->getStart());
        accessor->release();
        return starts;
    }
    // The middle of a row of the area; below the rows for a row past them.
    int32 rowY(int32 row)
    {
        PTrackView* view = area->getTrackViewAt(row);
        if (!view) return area->getContentHeight() + 1000;
        const URect frame = view->getFrameRect();
        return (frame.top + frame.bottom) / 2;
    }
    int32 pixelOf(double seconds)
    {
        int32 x = 0;
        area->timeToPixel(secondsTime(seconds), x);
        return x;
    }

    PTimeEditController* controller = nullptr;
    GEditUnitController* unit = nullptr;
};

TEST_F(TrackViewListCommandsTest, MoveToCursorPutsTheEarliestSnapPointOnTheCursorAndKeepsTheDistances)
{
    struct Case
    {
        double cursor;
        double snapOffset; // of B's event at 10 s
        std::vector<double> a, b;
    };
    // All selected events move by one amount, set by the earliest snap point. Case one: 32 - 10 =
    // 22, so 20 becomes 42 and 10 becomes 32. Case two: the snap point is at 13, the move is 19,
    // giving 39 and 29. Case three would be 1 - 13 = -12 and put B's event at -2; it stops at 0,
    // so both move by -10.
    const Case cases[] = {
        // A@20 and B@10 selected, 10 s apart: the earlier one, B's, goes to
        // the cursor although A comes first in row order (the nodes keep
        // their events sorted by start).
        {32.0, 0.0, {0.0, 10.0, 42.0}, {0.0, 20.0, 32.0}},
        // The snap point 3 s in: the start lands 3 s before the cursor.
        {32.0, 3.0, {0.0, 10.0, 39.0}, {0.0, 20.0, 29.0}},
        // A snap offset beyond the cursor starts the event at 0.
        {1.0, 3.0, {0.0, 10.0, 10.0}, {0.0, 0.0, 20.0}},
    };
    for (const Case& c : cases)
    {
        event(1, 1)->snapOffset = c.snapOffset;
        controller->showCursorTime(secondsTime(c.cursor));
        selection()->removeAll();
        selection()->add(event(0, 2));
        selection()->add(event(1, 1));
        // Counted afresh in each round and compared as a difference, so the check does not depend
        // on what the history already holds.
        const int32 before = undoCount();
        const Answers answers = send(edit("Move to Cursor"));
        EXPECT_EQ(answers.query, 1);
        EXPECT_EQ(answers.done, 1);
        EXPECT_EQ(undoCount(), before + 1);
        EXPECT_EQ(undoTitle(), "Move Events");
        EXPECT_EQ(startsOf(0), c.a) << c.cursor;
        EXPECT_EQ(startsOf(1), c.b) << c.cursor;
        ASSERT_TRUE(history()->undo());
        EXPECT_EQ(startsOf(0), (std::vector<double>{0.0, 10.0, 20.0}));
        EXPECT_EQ(startsOf(1), (std::vector<double>{0.0, 10.0, 20.0}));
        ASSERT_TRUE(history()->redo());
        EXPECT_EQ(startsOf(1), c.b);
        // The last undo puts the starts back to 0, 10 and 20, which the next case takes as its
        // starting point.
        ASSERT_TRUE(history()->undo());
    }
    // Nothing selected: refused in both phases.
    selection()->removeAll();
    const Answers none = send(edit("Move to Cursor"));
    EXPECT_EQ(none.query, -1);
    EXPECT_EQ(none.done, -1);
}

TEST_F(TrackViewListCommandsTest, DeleteFromTheKeyboardSelectsTheNextEventAndByMouseNothing)
{
    struct Case
    {
        bool byMouse;
        bool nextSelected;
    };
    // The two rounds differ only in the "MouseManipulation" flag. An action without it counts as
    // coming from the keyboard.
    for (const Case c : {Case{false, true}, Case{true, false}})
    {
        selection()->removeAll();
        // Two events of A and one of C go, which leaves A with 20 and C with 0 and 20. C's event
        // at 10 s is the last deleted one in row order, so the search for the next event continues
        // in C and not in A.
        selection()->add(event(0, 0));
        selection()->add(event(0, 1));
        selection()->add(event(2, 1));
        GAction* action = edit("Delete");
        if (c.byMouse) action->setInt("MouseManipulation", 1);
        const Answers answers = send(action);
        EXPECT_EQ(answers.query, 1);
        EXPECT_EQ(answers.done, 1);
        EXPECT_EQ(undoTitle(), "Delete");
        EXPECT_EQ(startsOf(0), (std::vector<double>{20.0}));
        EXPECT_EQ(startsOf(2), (std::vector<double>{0.0, 20.0}));
        // The event after the last deleted one (C's at 20 s).
        EXPECT_EQ(event(2, 2)->isSelected(), c.nextSelected) << c.byMouse;
        // The count also shows that the deleted events have left the selection: only the newly
        // chosen one may remain.
        EXPECT_EQ(selection()->count(), c.nextSelected ? 1 : 0);
        ASSERT_TRUE(history()->undo());
        EXPECT_EQ(startsOf(0), (std::vector<double>{0.0, 10.0, 20.0}));
        EXPECT_EQ(startsOf(2), (std::vector<double>{0.0, 10.0, 20.0}));
    }
}

TEST_F(TrackViewListCommandsTest, DeleteSkipsLockedTracksAndKeepsUndeletableEvents)
{
    // Three selected events meet three rules: B's stays because its track is locked, C's at 0 s
    // because it is not removable, and C's at 10 s is deleted. One protected event does not stop
    // the command for the others.
    tracks[1]->setLockFlag(MEvent::kLocked, true);
    event(2, 0)->setRemovable(false);
    selection()->add(event(1, 0));
    selection()->add(event(2, 0));
    selection()->add(event(2, 1));
    send(edit("Delete"));
    EXPECT_EQ(startsOf(1), (std::vector<double>{0.0, 10.0, 20.0}));
    EXPECT_EQ(startsOf(2), (std::vector<double>{0.0, 20.0}));
    // The kept event stays selected; the one after the deleted is added.
    EXPECT_TRUE(event(2, 0)->isSelected());
    EXPECT_TRUE(event(2, 2)->isSelected());
}

TEST_F(TrackViewListCommandsTest, DeleteLaterKeepsEventsStartingBeforeTheClickEvenWhenTheyEndAfterIt)
{
    // Row 1 (B) at 3 s: B's first event (0..5 s) stays.
    GAction* action = edit("Delete Later");
    // The test selects nothing: row and time come from the point alone, which the action takes
    // over (true). Events of that row starting at 3 s or later go, here those at 10 and 20 s.
    action->setObject("Where", new UPoint(pixelOf(3.0), rowY(1)), true);
    const Answers answers = send(action);
    EXPECT_EQ(answers.query, 1);
    EXPECT_EQ(answers.done, 1);
    EXPECT_EQ(startsOf(1), (std::vector<double>{0.0}));
    EXPECT_EQ(startsOf(0), (std::vector<double>{0.0, 10.0, 20.0}));
    EXPECT_EQ(undoTitle(), "Delete");
    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(startsOf(1), (std::vector<double>{0.0, 10.0, 20.0}));

    // Without a point it is refused; below the rows nothing happens.
    EXPECT_EQ(send(edit("Delete Later")).done, -1);
    action = edit("Delete Later");
    // There is no row 10, so rowY() answers a height 1000 below the content. The command then
    // counts as handled (1) with nothing deleted, unlike the missing point, which is refused (-1).
    action->setObject("Where", new UPoint(pixelOf(3.0), rowY(10)), true);
    EXPECT_EQ(send(action).done, 1);
    EXPECT_EQ(startsOf(1), (std::vector<double>{0.0, 10.0, 20.0}));
}

TEST_F(TrackViewListCommandsTest, GlobalCopyIsRefusedForEqualLocatorsAndARangeCopyLeavesTheClipboard)
{
    auto* transport = new TGTransport;
    UClipboard* clipboard = UClipboard::getInstance();
    clipboard->clear();
    // A marker that shows whether the clipboard was touched. Once the test drops its own
    // reference, the clipboard's keeps the point alive.
    auto* kept = new UPoint(1, 2);
    clipboard->add(kept);
    kept->releaseRef();

    // Equal locators span no time, so there is nothing to copy. Both phases must refuse, and the
    // marker must still be in the clipboard afterwards.
    transport->setLocators(secondsTime(4.0), secondsTime(4.0));
    const Answers equal = send(new GAction("Edit", "Global Copy"));
    EXPECT_EQ(equal.query, -1);
    EXPECT_EQ(equal.done, -1);
    EXPECT_EQ(clipboard->count(), 1);

    // A range selection's copy replaces it: a transfer track per covered
    // row over the range's span.
    auto* range = new PRangeSelection(area, list->getHeightScale());
    // The area takes the range over, so the test does not release it.
    area->setSelection(range);
    // Both row numbers are included: 0 to 1 covers two rows and gives two transfer tracks.
    range->setRangeAndRows(secondsTime(2.0), secondsTime(8.0), 0, 1);
    const Answers copy = send(edit("Copy"));
    EXPECT_EQ(copy.query, 1);
    EXPECT_EQ(copy.done, 1);
    ASSERT_EQ(clipboard->count(), 1);
    auto* ranged = dynamic_cast<MTransferMatrix*>(clipboard->at(0));
    ASSERT_NE(ranged, nullptr);
    EXPECT_NE(clipboard->at(0), kept);
    ASSERT_EQ(ranged->countTracks(), 2);
    EXPECT_EQ(static_cast<MTransferTrack*>(ranged->getTracks().at(0))->getRow(), 0);
    EXPECT_EQ(static_cast<MTransferTrack*>(ranged->getTracks().at(1))->getRow(), 1);
    EXPECT_DOUBLE_EQ(ranged->getLinearRange().getStart(), 2.0);
    EXPECT_DOUBLE_EQ(ranged->getLinearRange().getEnd(), 8.0);
    // The clipboard is a shared instance, so the copied matrix is not left in it for later tests.
    clipboard->clear();
    transport->releaseRef();
}

TEST_F(TrackViewListCommandsTest, NudgingARangeGoesToTheNeighbouringBoundaryOfItsFirstRow)
{
    auto* range = new PRangeSelection(area, list->getHeightScale());
    area->setSelection(range);
    struct Case
    {
        bool right;
        double start, end;
        double newStart, newEnd;
    };
    // The start moves to the nearest boundary in the given direction and the length is kept. From
    // 12 to 14 s, left finds 10 and gives 10 to 12; right finds 15 and gives 15 to 17.
    const Case cases[] = {
        {false, 12.0, 14.0, 10.0, 12.0}, // B: boundaries 0, 5, 10, 15, 20, 25
        {true, 12.0, 14.0, 15.0, 17.0},
        {false, 0.5, 1.0, 0.0, 0.5},    // only the project start before it
        {true, 30.0, 31.0, 30.0, 31.0}, // nothing after: unchanged
    };
    for (const Case& c : cases)
    {
        range->setRangeAndRows(secondsTime(c.start), secondsTime(c.end), 1, 1);
        URect before;
        ASSERT_TRUE(range->getRect(before));
        // With true the call only asks: it answers 1 and the range stays where it was. The same
        // call with false moves it. Both answer 1 even when there is no boundary left to go to.
        EXPECT_EQ(area->nudgeRangeToEvent(c.right, true), 1);
        EXPECT_DOUBLE_EQ(range->getStart().seconds(), c.start);
        EXPECT_EQ(area->nudgeRangeToEvent(c.right, false), 1);
        EXPECT_DOUBLE_EQ(range->getStart().seconds(), c.newStart) << c.start << " " << c.right;
        EXPECT_DOUBLE_EQ(range->getEnd().seconds(), c.newEnd) << c.start << " " << c.right;
        // A range that did not move has no new place to redraw, so the comparison below is
        // skipped.
        if (c.newStart == c.start) continue;
        URect after;
        ASSERT_TRUE(range->getRect(after));
        // The redraw has to cover the old and the new place plus 2 pixels on either side. If the
        // range went from 120..140 to 100..120, the area redrawn would be 98..142; anything less
        // could leave parts of the old frame on screen.
        URect expected = before;
        expected.join(after);
        expected.left -= 2;
        expected.right += 2;
        EXPECT_EQ(area->getLastNudgeRedraw(), expected);
    }
    // An event selection is no range to nudge.
    area->setSelection(new PTrackListSelection(area, list));
    EXPECT_EQ(area->nudgeRangeToEvent(true, false), 0);
}

TEST_F(TrackViewListCommandsTest, NavigationStaysInTheNodeOrGoesToTheNearestEventOfTheNextRow)
{
    // A's middle event is locked, and B's last one is moved to 13 s, which keeps B in order (0,
    // 10, 13) but gives the step between rows a clear nearest event.
    event(0, 1)->setLockFlag(MEvent::kLocked, true);
    event(1, 2)->start = 13.0;
    struct Case
    {
        MEvent* from;
        int32 direction;
        MEvent* expected;
    };
    // 11 and 13 go to the earlier and the later event of the node, 12 and 14 to the row above and
    // below; another number finds nothing. From A's event at 20 s, 14 picks B's at 13 s, 7 s away,
    // over the one at 10 s. There is no wrapping at the ends.
    const Case cases[] = {
        {event(0, 0), 13, event(0, 2)}, // the locked, unselected one is skipped
        {event(0, 2), 11, event(0, 0)}, {event(0, 0), 11, nullptr},
        {event(0, 0), 12, nullptr}, // nothing above row 0
        {event(0, 2), 14, event(1, 2)}, {event(1, 1), 14, event(2, 1)},
        {event(0, 0), 99, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(area->findNeighbourEvent(c.from, c.direction), c.expected) << c.direction;
    // A selected locked event is a stop.
    event(0, 1)->setSelected(true);
    EXPECT_EQ(area->findNeighbourEvent(event(0, 0), 13), event(0, 1));
}

// Adds what the Glue tests need: spans as (start, length) pairs and an action that carries a
// click. A glued event keeps its start and grows, so the starts alone would not show how far it
// reaches.
class TrackViewListGlueTest : public TrackViewListCommandsTest
{
protected:
    using Spans = std::vector<std::pair<double, double>>;
    Spans spansOf(int32 track)
    {
        Spans spans;
        MAccessor* accessor = tracks[track]->getChildNode()->createAccessor(MAccessor::kRead);
        while (MEvent* each = accessor->next())
            spans.emplace_back(each->getStart(), each->getLength());
        accessor->release();
        return spans;
    }
    // A click on the event at `seconds` in its row.
    GAction* glueAt(MEvent* object, int32 row, double seconds)
    {
        GAction* action = edit("Glue");
        // The event still belongs to its node, so the action only borrows it (false), while the
        // point is made for the action and handed over (true).
        action->setObject("Object", object, false);
        action->setObject("Point", new UPoint(pixelOf(seconds), rowY(row)), true);
        return action;
    }
};

TEST_F(TrackViewListGlueTest, GlueJoinsTheFollowingEventsAsOneStep)
{
    const Spans whole{{0.0, 5.0}, {10.0, 5.0}, {20.0, 5.0}};
    struct Case
    {
        const char* name;
        const char8* flag; // "Glue All", "Glue Selected" or none
        Spans a, b;
    };
    // The joined event reaches from the first start to the last end, gaps included. Events at 0..5
    // and 10..15 become one of length 15, all three become one of length 25, and A's at 10 and 20
    // s become one from 10 with length 15.
    const Case cases[] = {
        // The clicked event and the next one.
        {"plain", nullptr, {{0.0, 15.0}, {20.0, 5.0}}, whole},
        // Every later event of the node.
        {"all", "Glue All", {{0.0, 25.0}}, whole},
        // The selection of each track: A's two selected ones together, B's
        // single one with its following event.
        {"selected", "Glue Selected", {{0.0, 5.0}, {10.0, 15.0}}, {{0.0, 15.0}, {20.0, 5.0}}},
    };
    for (const Case& c : cases)
    {
        // The selection is the same in every round. "plain" and "all" therefore also show that it
        // is ignored without the "Glue Selected" flag: B, which has a selected event, stays whole.
        selection()->removeAll();
        selection()->add(event(0, 1));
        selection()->add(event(0, 2));
        selection()->add(event(1, 0));
        // For "Glue Selected" the click lands on an event that is itself selected, A's at 10 s,
        // hit at 12 s. The other rounds click the event at 0 s, hit at 2 s.
        GAction* action = glueAt(c.flag && std::string(c.flag) == "Glue Selected" ? event(0, 1) : event(0, 0),
                                 0, c.flag && std::string(c.flag) == "Glue Selected" ? 12.0 : 2.0);
        if (c.flag) action->setInt(c.flag, 1);
        const int32 before = undoCount();
        const Answers answers = send(action);
        // With both an object and a point the query answers -1, yet "Interpret" carries the glue
        // out. The query's answer is therefore no sign of whether a click will work.
        EXPECT_EQ(answers.query, -1) << c.name;
        EXPECT_EQ(answers.done, 1) << c.name;
        EXPECT_EQ(undoCount(), before + 1) << c.name;
        EXPECT_EQ(undoTitle(), "Glue");
        EXPECT_EQ(spansOf(0), c.a) << c.name;
        EXPECT_EQ(spansOf(1), c.b) << c.name;
        ASSERT_TRUE(history()->undo());
        EXPECT_EQ(spansOf(0), whole) << c.name;
        EXPECT_EQ(spansOf(1), whole) << c.name;
    }
}

TEST_F(TrackViewListGlueTest, ASharedCopyMemberGluesEveryOtherMemberInItsOwnContext)
{
    auto* group = new MVirtualGroupEvent(u"Shared");
    // A's and C's first events become members of one group. The click is on A's only; C's then
    // joins with the event that follows it in its own track, and B, which has no member, stays as
    // it was.
    group->getGroup()->insertEvent(event(0, 0));
    group->getGroup()->insertEvent(event(2, 0));
    ASSERT_TRUE(root->addVirtualGroup(group));
    send(glueAt(event(0, 0), 0, 2.0));
    const Spans joined{{0.0, 15.0}, {20.0, 5.0}};
    EXPECT_EQ(spansOf(0), joined);
    EXPECT_EQ(spansOf(2), joined);
    EXPECT_EQ(spansOf(1), (Spans{{0.0, 5.0}, {10.0, 5.0}, {20.0, 5.0}}));
}

TEST_F(TrackViewListGlueTest, WithoutObjectOrPointNothingIsGluedAndLockedOnesAreRefused)
{
    const int32 before = undoCount();
    // An object without a point is accepted in both phases but changes nothing and adds no undo
    // step. Locked events and tracks are different: they are refused with -1.
    GAction* noPoint = edit("Glue");
    noPoint->setObject("Object", event(0, 0), false);
    const Answers none = send(noPoint);
    EXPECT_EQ(none.query, 1);
    EXPECT_EQ(none.done, 1);
    EXPECT_EQ(undoCount(), before);

    event(0, 0)->setLockFlag(MEvent::kLocked, true);
    EXPECT_EQ(send(glueAt(event(0, 0), 0, 2.0)).done, -1);
    // The event is unlocked before its track is locked, so the second refusal can only come from
    // the track.
    event(0, 0)->setLockFlag(MEvent::kLocked, false);
    tracks[0]->setLockFlag(MEvent::kLocked, true);
    EXPECT_EQ(send(glueAt(event(0, 0), 0, 2.0)).done, -1);
    EXPECT_EQ(undoCount(), before);
}

TEST_F(TrackViewListCommandsTest, ToRealCopyGivesEverySelectedSharedCopyContentOfItsOwn)
{
    // Two parts at 30 s, after the fixture's own events, share this one node. They hold their own
    // references to it, so the test can drop its own and still compare the pointer later.
    auto* content = new MListNode(u"Shared");
    auto* first = new SyncPart(30.0, content);
    auto* second = new SyncPart(30.0, content);
    content->releaseRef();
    insertTrack(tracks[0]->getChildNode(), first);
    insertTrack(tracks[1]->getChildNode(), second);

    // Events without shared content do not qualify.
    selection()->add(event(0, 0));
    // An unsuitable selection is answered 0 by the query, not -1 as for a refusal.
    EXPECT_EQ(send(edit("To Real Copy")).query, 0);

    // The plain event stays selected beside the part: one event with shared content is enough for
    // the command to apply.
    selection()->add(first);
    const Answers answers = send(edit("To Real Copy"));
    EXPECT_EQ(answers.query, 1);
    EXPECT_EQ(answers.done, 1);
    EXPECT_EQ(undoTitle(), "Convert to Real Copies");
    // Only the selected part gets a node of its own; the other keeps the shared one. Undo has to
    // bring back that very node and not an equal copy, or the two parts would no longer share
    // their content.
    EXPECT_NE(first->getChildNode(), second->getChildNode());
    EXPECT_EQ(second->getChildNode(), content);
    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(first->getChildNode(), content);
}

TEST_F(TrackViewListCommandsTest, MoveToCursorTakesTheTracksAutomationAlongWhenAutomationFollowsEvents)
{
    auto* lanes = new MAutomationNode(u"Automation");
    lanes->setRoot(root);
    auto* lane = new MAutomationTrackEvent(static_cast<MAutomationTrack*>(nullptr), 7);
    // The points at 11 and 13 s lie inside A's event from 10 to 15 s. The one at 40 s lies outside
    // both the old span and the new one (30 to 35 s) and must stay in either mode.
    for (double time : {11.0, 13.0, 40.0})
    {
        MAccessor* accessor = lane->getPointList()->createAccessor(MAccessor::kWrite);
        ASSERT_TRUE(accessor->insert(new MParamEvent(time, 0.5f, false)));
        accessor->release();
    }
    insertTrack(lanes, lane);
    ASSERT_TRUE(tracks[0]->setAutomationNode(lanes));
    auto pointTimes = [&]()
    {
        std::vector<double> out;
        MDataNode* points = lane->getPointList();
        for (int32 i = 0; i < points->count(); ++i)
            out.push_back(std::round(points->eventAt(i)->getStart() * 1000.0) / 1000.0);
        // Moved times are computed in floating point, so they are rounded to milliseconds to let
        // has() compare them exactly. Sorting makes the list comparable after the undo.
        std::sort(out.begin(), out.end());
        return out;
    };
    // The setting is read through the bound pointer, and binding returns the previous one. Being
    // static, the variable keeps its address valid even if an ASSERT leaves the test before the
    // old binding is put back.
    static uint8 follows = 1;
    uint8* const foundFollows = MEditMethods::bindAutomationFollowsEvents(&follows);
    auto has = [&](double time)
    {
        const std::vector<double> points = pointTimes();
        return std::find(points.begin(), points.end(), time) != points.end();
    };
    // A's event at 10 s moves to 30 s: the points inside its span go along
    // (the edges of the old and the new span keep the curve's values).
    for (const uint8 on : {uint8(1), uint8(0)})
    {
        follows = on;
        // The event moves from 10 to 30 s, so points that follow go from 11 and 13 to 31 and 33.
        // The event itself moves the same way in both modes.
        controller->showCursorTime(secondsTime(30.0));
        selection()->removeAll();
        selection()->add(event(0, 1));
        send(edit("Move to Cursor"));
        EXPECT_EQ(startsOf(0), (std::vector<double>{0.0, 20.0, 30.0}));
        EXPECT_EQ(has(31.0) && has(33.0), on != 0) << int32(on);
        EXPECT_EQ(has(11.0) || has(13.0), on == 0) << int32(on);
        EXPECT_TRUE(has(40.0));
        ASSERT_TRUE(history()->undo());
        // Exactly the three original points have to be back, so the undo must also remove those
        // that the move added at the edges of the spans.
        EXPECT_EQ(pointTimes(), (std::vector<double>{11.0, 13.0, 40.0}));
    }
    MEditMethods::bindAutomationFollowsEvents(foundFollows);
    // The track lets go of the lanes before the test drops its own reference.
    tracks[0]->setAutomationNode(nullptr);
    lanes->releaseRef();
}

TEST_F(TrackViewListCommandsTest, NudgeReachesTheRangeOnlyInTheEventSnapModes)
{
    auto* snapper = dynamic_cast<PSnapper*>(controller->getSnapper());
    ASSERT_NE(snapper, nullptr);
    auto* range = new PRangeSelection(area, list->getHeightScale());
    area->setSelection(range);
    struct Case
    {
        int32 mode;
        bool handled;
    };
    for (const Case c : {Case{2, true}, Case{6, true}, Case{7, true}, Case{0, false}, Case{3, false}})
    {
        snapper->setMode(c.mode);
        // Confirms that the snapper took the mode; otherwise the answers below would belong to
        // another one.
        ASSERT_EQ(snapper->getMode(), c.mode);
        range->setRangeAndRows(secondsTime(12.0), secondsTime(14.0), 1, 1);
        const Answers answers = send(new GAction("Nudge", "Left"));
        // The expected 10 also shows that the query only asks. Had both phases moved the range, it
        // would have gone from 12 to 10 and on to 5, B's next boundary to the left.
        EXPECT_EQ(range->getStart().seconds(), c.handled ? 10.0 : 12.0) << c.mode;
        EXPECT_EQ(answers.query, c.handled ? 1 : 0) << c.mode;
    }
}

TEST_F(TrackViewListCommandsTest, AnotherEditorsSelectionChangeConcernsTheAreaOnlyForItsOwnContexts)
{
    selection()->add(event(0, 0));
    ASSERT_EQ(selection()->count(), 1);
    // Changed behind the selection: only a recount sees it.
    event(1, 0)->setSelected(true);
    // A context of something other than the area's tracks: neither the flag nor the count may
    // change, so the event marked above stays uncounted.
    CmLinkedList foreign;
    MEditContext* other = root->contextFor(plain);
    foreign.append(other);
    area->contextListChanged(foreign);
    EXPECT_EQ(area->getListFlags() & PTrackViewList::kContextListChanged, 0);
    EXPECT_EQ(selection()->count(), 1);

    CmLinkedList own;
    MEditContext* mine = root->contextFor(tracks[1]);
    own.append(mine);
    area->contextListChanged(own);
    // The context of B's track makes the area set its flag and recount, which finds the second
    // selected event.
    EXPECT_NE(area->getListFlags() & PTrackViewList::kContextListChanged, 0);
    EXPECT_EQ(selection()->count(), 2);
    other->releaseRef();
    mine->releaseRef();
}

TEST_F(TrackViewListCommandsTest, SelectionFinishedSwitchesTheNoticesOnAgain)
{
    GSelection* events = selection();
    // Switched off first, so that the check below can only pass through selectionFinished().
    events->setNotify(false);
    area->selectionFinished();
    EXPECT_TRUE(events->isNotifying());
}

TEST_F(TrackViewListCommandsTest, TheEraseToolsClickDeletesTheOneEventUnlessItOrItsTrackIsLocked)
{
    // A Delete that carries an object is the tool's click and concerns that event alone, whatever
    // is selected.
    auto erase = [this](MEvent* object)
    {
        GAction* action = edit("Delete");
        action->setObject("Object", object, false);
        return send(action);
    };
    selection()->add(event(0, 1));
    const Answers answers = erase(event(0, 1));
    // As with a Glue click, the query answers -1 while "Interpret" does the work. The deleted
    // event leaves the selection and no next one is chosen, unlike a Delete from the keyboard.
    EXPECT_EQ(answers.query, -1);
    EXPECT_EQ(answers.done, 1);
    EXPECT_EQ(undoTitle(), "Delete");
    EXPECT_EQ(startsOf(0), (std::vector<double>{0.0, 20.0}));
    EXPECT_EQ(selection()->count(), 0);
    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(startsOf(0), (std::vector<double>{0.0, 10.0, 20.0}));

    const int32 before = undoCount();
    // An event that is not removable leaves the click handled (1) without effect, while a locked
    // track refuses it (-1). Neither may add an undo step.
    event(1, 0)->setRemovable(false);
    EXPECT_EQ(erase(event(1, 0)).done, 1); // nothing to delete
    tracks[2]->setLockFlag(MEvent::kLocked, true);
    EXPECT_EQ(erase(event(2, 0)).done, -1);
    EXPECT_EQ(undoCount(), before);
    EXPECT_EQ(startsOf(1), (std::vector<double>{0.0, 10.0, 20.0}));
    EXPECT_EQ(startsOf(2), (std::vector<double>{0.0, 10.0, 20.0}));
}
