// Nudging the event area's selected events from the keyboard, grouping,
// cropping and "Select Objects", sent as the command layer sends them
// ("CanInterpret", then "Interpret"): the step is the time scale's, each
// edit is one undo step under its title, time 0 is a wall.

#include "tessel/tests/editors/tracklist/trackviewlistsynctesting.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "editors/range/prangeselection.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timescale/ptimescale.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/editing/geditunitcontroller.h"
#include "model/access/maccessor.h"
#include "model/events/mvirtualgroup.h"

using namespace TrackViewListTesting;

namespace
{

// An event that keeps the priority it is given.
class RankedEvent : public SyncEvent
{
    CM_DECLARE_CLASS_NO_RECORD(RankedEvent, SyncEvent)

    RankedEvent(double start, int32 rank) : SyncEvent(start), rank(rank) {}
    RankedEvent(const RankedEvent& other) = default;
    int32 getPriority() const override { return rank; }
    void setPriority(int32 value) override { rank = value; }
    int32 rank;
};

} // namespace

class TrackViewListNudgeTest : public TrackViewListTest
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
        TTime step(TTimeDomain::secondsDomain, 0.0);
        ASSERT_TRUE(area->getSnapStep(step));
        stepSeconds = step.seconds();
        ASSERT_GT(stepSeconds, 0.0);
    }
    void TearDown() override
    {
        PEventEditPreferences::setUpDownSelectingTracksOnly(false);
        area->setUnitController(nullptr);
        TrackViewListTest::TearDown();
        unit->releaseRef();
        controller->releaseRef();
    }

    struct Answers
    {
        int32 query;
        int32 done;
    };
    Answers send(GAction* action)
    {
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
    GActionProcessor* history() { return root->getActionHistory(); }
    int32 undoCount()
    {
        int32 count = 0;
        while (history()->undo())
            ++count;
        for (int32 i = 0; i < count; ++i)
            history()->redo();
        return count;
    }
    std::string undoTitle()
    {
        GAction* last = history()->getUndoAction();
        return last ? std::string(FString(last->getTitle()).text8()) : std::string();
    }
    // Starts and lengths of a track's events, in the node's order.
    std::vector<double> startsOf(int32 track)
    {
        std::vector<double> starts;
        MAccessor* accessor = tracks[track]->getChildNode()->createAccessor(MAccessor::kRead);
        while (MEvent* each = accessor->next())
            starts.push_back(each->getStart());
        accessor->release();
        return starts;
    }
    void select(std::initializer_list<std::pair<int32, int32>> which)
    {
        selection()->removeAll();
        for (auto [track, index] : which)
            selection()->add(event(track, index));
    }

    PTimeEditController* controller = nullptr;
    GEditUnitController* unit = nullptr;
    double stepSeconds = 0.0;
};

TEST_F(TrackViewListNudgeTest, MovesByTheStepAsOneUndoStepAndStopsAtTimeZero)
{
    const double s = stepSeconds;
    struct Case
    {
        const char8* name;
        int64 repeat;
        double startA1; // A's middle event, selected with B's last one
        int32 answer;
        std::vector<double> a, b;
    };
    const Case cases[] = {
        {"Right", 0, 10.0, 1, {0.0, 10.0 + s, 20.0}, {0.0, 10.0, 20.0 + s}},
        {"Left", 0, 10.0, 1, {0.0, 10.0 - s, 20.0}, {0.0, 10.0, 20.0 - s}},
        {"Right", 3, 10.0, 1, {0.0, 10.0 + 3 * s, 20.0}, {0.0, 10.0, 20.0 + 3 * s}},
        // Half a step from 0: the step shrinks to that half for every event.
        {"Left", 0, s / 2, 1, {0.0, 0.0, 20.0}, {0.0, 10.0, 20.0 - s / 2}},
        // Already at 0: nothing moves, no undo step.
        {"Left", 0, 0.0, -1, {0.0, 0.0, 20.0}, {0.0, 10.0, 20.0}},
    };
    for (const Case& c : cases)
    {
        event(0, 1)->start = c.startA1;
        select({{0, 1}, {1, 2}});
        const std::vector<double> beforeA = startsOf(0), beforeB = startsOf(1);
        const int32 before = undoCount();
        auto* action = new GAction("Nudge", c.name);
        if (c.repeat) action->setInt("Repeat", c.repeat);
        const Answers answers = send(action);
        EXPECT_EQ(answers.query, 1) << c.name;
        EXPECT_EQ(answers.done, c.answer) << c.name << " " << c.startA1;
        EXPECT_EQ(startsOf(0), c.a) << c.name << " " << c.startA1;
        EXPECT_EQ(startsOf(1), c.b) << c.name << " " << c.startA1;
        if (c.answer != 1)
        {
            EXPECT_EQ(undoCount(), before);
            continue;
        }
        EXPECT_EQ(undoCount(), before + 1);
        EXPECT_EQ(undoTitle(), "Nudge");
        ASSERT_TRUE(history()->undo());
        EXPECT_EQ(startsOf(0), beforeA);
        EXPECT_EQ(startsOf(1), beforeB);
        ASSERT_TRUE(history()->redo());
        EXPECT_EQ(startsOf(1), c.b);
        ASSERT_TRUE(history()->undo());
    }
}

TEST_F(TrackViewListNudgeTest, LockedEventsAndRowsStayWhileTheOthersMove)
{
    // A position-locked event keeps its place on a move but is sized; a
    // size-locked one is moved but keeps its length.
    event(0, 1)->setLockFlag(MEvent::kPositionLocked, true);
    event(1, 1)->setLockFlag(MEvent::kSizeLocked, true);
    tracks[2]->setLockFlag(MEvent::kLocked, true);
    select({{0, 1}, {1, 1}, {2, 1}});

    EXPECT_EQ(send(new GAction("Nudge", "Right")).done, 1);
    EXPECT_EQ(startsOf(0), (std::vector<double>{0.0, 10.0, 20.0}));
    EXPECT_EQ(startsOf(1), (std::vector<double>{0.0, 10.0 + stepSeconds, 20.0}));
    EXPECT_EQ(startsOf(2), (std::vector<double>{0.0, 10.0, 20.0}));

    EXPECT_EQ(send(new GAction("Nudge", "End Right")).done, 1);
    EXPECT_DOUBLE_EQ(event(0, 1)->getLength(), 5.0 + stepSeconds);
    EXPECT_DOUBLE_EQ(event(1, 1)->getLength(), 5.0);
    EXPECT_DOUBLE_EQ(event(2, 1)->getLength(), 5.0);
    EXPECT_EQ(undoTitle(), "Nudge");
}

TEST_F(TrackViewListNudgeTest, NothingSelectedIsRefusedOnlyWhenThereIsNoSelectionAtAll)
{
    // An empty event selection: available (every nudge is), and nothing to do.
    selection()->removeAll();
    const int32 before = undoCount();
    const Answers answers = send(new GAction("Nudge", "Right"));
    EXPECT_EQ(answers.query, 1);
    EXPECT_EQ(answers.done, 1);
    EXPECT_EQ(undoCount(), before);
    // Names of other receivers are left to them.
    select({{0, 1}});
    EXPECT_EQ(send(new GAction("Nudge", "Loop Range Left")).query, 0);
    EXPECT_EQ(startsOf(0), (std::vector<double>{0.0, 10.0, 20.0}));
}

TEST_F(TrackViewListNudgeTest, SnapEventsMovesEachContextByItsFirstEventsOffset)
{
    PTimeScale* scale = controller->getTimeScale();
    const TTimeDomain domain = scale->getDomain();
    auto snapped = [&](double seconds)
    {
        TTime time(domain, TTime(TTimeDomain::secondsDomain, seconds).convertTo(domain));
        EXPECT_TRUE(scale->snap(time, PTimeScale::kNearest));
        return time.seconds();
    };
    // Off the grid by a third and a quarter of a step.
    const double a1 = 10.0 + stepSeconds / 3, a2 = 20.0 + stepSeconds / 3 + 0.01;
    const double b1 = 10.0 + stepSeconds / 4;
    event(0, 1)->start = a1;
    event(0, 2)->start = a2;
    event(1, 1)->start = b1;
    select({{0, 1}, {0, 2}, {1, 1}});
    const double offsetA = snapped(a1) - a1, offsetB = snapped(b1) - b1;
    ASSERT_NE(offsetA, offsetB);

    const Answers answers = send(new GAction("Edit", "Snap Events"));
    EXPECT_EQ(answers.query, 1);
    EXPECT_EQ(answers.done, 1);
    EXPECT_EQ(undoTitle(), "Nudge");
    // A's second event keeps its distance to the first, off the grid.
    EXPECT_DOUBLE_EQ(event(0, 1)->start, a1 + offsetA);
    EXPECT_DOUBLE_EQ(event(0, 2)->start, a2 + offsetA);
    EXPECT_DOUBLE_EQ(event(1, 1)->start, b1 + offsetB);
}

// Grouping and cropping share the nudges' fixture: one undo step each.
TEST_F(TrackViewListNudgeTest, GroupTakesTwoOrMoreUngroupedEventsAndUngroupOnlyByTheFirstMember)
{
    auto groups = [&] { return root->getVirtualGroups().count(); };
    select({{0, 1}});
    EXPECT_EQ(send(new GAction("Edit", "Group")).query, -1);
    EXPECT_EQ(groups(), 0);

    select({{0, 1}, {1, 1}});
    const int32 before = undoCount();
    const Answers grouped = send(new GAction("Edit", "Group"));
    EXPECT_EQ(grouped.query, 1);
    EXPECT_EQ(grouped.done, 1);
    EXPECT_EQ(undoCount(), before + 1);
    EXPECT_EQ(undoTitle(), "Create Group");
    ASSERT_EQ(groups(), 1);
    EXPECT_TRUE(event(0, 1)->isInGroup());
    EXPECT_TRUE(event(1, 1)->isInGroup());
    EXPECT_FALSE(event(2, 1)->isInGroup());
    // Both members grouped already: nothing left to group.
    EXPECT_EQ(send(new GAction("Edit", "Group")).query, -1);
    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(groups(), 0);
    EXPECT_FALSE(event(0, 1)->isInGroup());
    ASSERT_TRUE(history()->redo());
    ASSERT_EQ(groups(), 1);

    // The second member alone does not ungroup; the first one does.
    auto* group = dynamic_cast<MVirtualGroupEvent*>(root->getVirtualGroups().at(0));
    ASSERT_NE(group, nullptr);
    ASSERT_NE(group->getGroup(), nullptr);
    ASSERT_EQ(group->getGroup()->count(), 2);
    MEvent* first = group->getGroup()->eventAt(0);
    MEvent* second = group->getGroup()->eventAt(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The selection takes a group whole; the flag of one member alone is
    // what another editor may leave behind.
    selection()->removeAll();
    selection()->add(event(2, 2));
    selection()->add(event(2, 1));
    second->setSelected(true);
    ASSERT_FALSE(first->isSelected());
    const Answers kept = send(new GAction("Edit", "Ungroup"));
    EXPECT_EQ(kept.query, -1);
    EXPECT_EQ(groups(), 1);
    second->setSelected(false);
    first->setSelected(true);
    const Answers removed = send(new GAction("Edit", "Ungroup"));
    EXPECT_EQ(removed.query, 1);
    EXPECT_EQ(removed.done, 1);
    EXPECT_EQ(undoTitle(), "Remove Group");
    EXPECT_EQ(groups(), 0);
    EXPECT_FALSE(event(1, 1)->isInGroup());
    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(groups(), 1);
}

TEST_F(TrackViewListNudgeTest, CropRangeSkipsALockedRowAndStillCropsTheRowsBelow)
{
    auto* range = new PRangeSelection(area, list->getHeightScale());
    area->setSelection(range);
    // Without a length: not available, and nothing happens.
    range->setRangeAndRows(TTime(TTimeDomain::secondsDomain, 12.0), TTime(TTimeDomain::secondsDomain, 12.0),
                           0, 2);
    const Answers empty = send(new GAction("Edit", "Crop Range"));
    EXPECT_EQ(empty.query, -1);
    EXPECT_EQ(empty.done, -1);

    tracks[1]->setLockFlag(MEvent::kLocked, true);
    range->setRangeAndRows(TTime(TTimeDomain::secondsDomain, 12.0), TTime(TTimeDomain::secondsDomain, 22.0),
                           0, 2);
    const int32 before = undoCount();
    const Answers cropped = send(new GAction("Edit", "Crop Range"));
    EXPECT_EQ(cropped.query, 1);
    EXPECT_EQ(cropped.done, 1);
    EXPECT_EQ(undoCount(), before + 1);
    EXPECT_EQ(undoTitle(), "Crop Range");
    for (int32 track : {0, 2})
    {
        EXPECT_DOUBLE_EQ(event(track, 1)->start, 12.0) << track;
        EXPECT_DOUBLE_EQ(event(track, 1)->getLength(), 3.0) << track;
        EXPECT_DOUBLE_EQ(event(track, 2)->start, 20.0) << track;
        EXPECT_DOUBLE_EQ(event(track, 2)->getLength(), 2.0) << track;
    }
    EXPECT_DOUBLE_EQ(event(1, 1)->start, 10.0);
    EXPECT_DOUBLE_EQ(event(1, 1)->getLength(), 5.0);
    ASSERT_TRUE(history()->undo());
    EXPECT_DOUBLE_EQ(event(0, 1)->start, 10.0);
    EXPECT_DOUBLE_EQ(event(2, 2)->getLength(), 5.0);
}

// "Select Objects" from another window.
TEST_F(TrackViewListNudgeTest, SelectObjectsSelectsTheEventsFoundAndATrackOnlyWhenNoEventIs)
{
    auto find = [&](std::initializer_list<CmObject*> objects)
    {
        CmLinkedList wanted;
        for (CmObject* each : objects)
            wanted.add(each);
        FMessage message("Select Objects");
        message.setObject("List", &wanted, 0);
        const int32 answer = GCommandManager::ask(area, message);
        idle();
        return answer;
    };
    auto selectedEvents = [&]
    {
        std::vector<MEvent*> out;
        for (int32 track = 0; track < 3; ++track)
            for (int32 i = 0; i < 3; ++i)
                if (event(track, i)->isSelected()) out.push_back(event(track, i));
        return out;
    };

    // A track alone: the only selected track, the events deselected.
    select({{0, 1}, {2, 2}});
    EXPECT_EQ(find({tracks[1]}), 2);
    EXPECT_TRUE(selectedEvents().empty());
    EXPECT_EQ(selectedRows(), (std::vector<int32>{1}));

    // A track and an event of another track: the event wins.
    EXPECT_EQ(find({tracks[0], event(2, 1)}), 2);
    EXPECT_EQ(selectedEvents(), (std::vector<MEvent*>{event(2, 1)}));
    EXPECT_FALSE(tracks[0]->isSelected());

    // Something inside a part selects the part that holds it.
    auto* content = new MListNode(u"P");
    auto* inner = new SyncEvent(1.0);
    insertTrack(content, inner);
    auto* part = new SyncPart(30.0, content);
    content->releaseRef();
    insertTrack(tracks[0]->getChildNode(), part);
    idle();
    EXPECT_EQ(find({inner}), 2);
    EXPECT_TRUE(part->isSelected());
    EXPECT_EQ(selectedEvents(), (std::vector<MEvent*>{}));
    EXPECT_EQ(selection()->count(), 1);

    // The same objects again change nothing; an empty list empties it.
    EXPECT_EQ(find({inner}), 2);
    EXPECT_TRUE(part->isSelected());
    EXPECT_EQ(find({}), 2);
    EXPECT_FALSE(part->isSelected());
    EXPECT_EQ(selection()->count(), 0);
    // Without a list: refused.
    FMessage bare("Select Objects");
    EXPECT_EQ(GCommandManager::ask(area, bare), -1);
}

TEST_F(TrackViewListNudgeTest, NavigateMovesFromEventToEventAndAddExtendsThenShrinksFromTheOtherEnd)
{
    auto navigate = [&](const char8* name)
    {
        const Answers answers = send(new GAction("Navigate", name));
        EXPECT_EQ(answers.query, 1) << name;
        return answers.done;
    };
    auto selectedOf = [&](int32 track)
    {
        std::vector<int32> out;
        for (int32 i = 0; i < 3; ++i)
            if (event(track, i)->isSelected()) out.push_back(i);
        return out;
    };
    select({{0, 0}});
    EXPECT_EQ(navigate("Right"), 1);
    EXPECT_EQ(selectedOf(0), (std::vector<int32>{1}));
    EXPECT_EQ(selection()->count(), 1);
    // Down to the nearest start of the next row; its track alone selected.
    EXPECT_EQ(navigate("Down"), 1);
    EXPECT_EQ(selectedOf(0), (std::vector<int32>{}));
    EXPECT_EQ(selectedOf(1), (std::vector<int32>{1}));
    EXPECT_EQ(selectedRows(), (std::vector<int32>{1}));

    // Add Right twice, then Add Left takes the rightmost added one away.
    select({{0, 0}});
    area->setExtendDirection(0);
    EXPECT_EQ(navigate("Add Right"), 1);
    EXPECT_EQ(navigate("Add Right"), 1);
    EXPECT_EQ(selectedOf(0), (std::vector<int32>{0, 1, 2}));
    EXPECT_EQ(navigate("Add Left"), 1);
    EXPECT_EQ(selectedOf(0), (std::vector<int32>{0, 1}));

    // No neighbour to the left of a lone first event: the selection empties.
    select({{0, 0}});
    EXPECT_EQ(navigate("Left"), 1);
    EXPECT_EQ(selection()->count(), 0);
    EXPECT_EQ(send(new GAction("Navigate", "Sideways")).query, -1);
}

TEST_F(TrackViewListNudgeTest, NavigateDownAtTheLastRowSelectsOnlyTheLastOfSeveralTracks)
{
    PEventEditPreferences::setUpDownSelectingTracksOnly(true);
    struct Case
    {
        std::vector<int32> selected, after;
    };
    // Rows with a view: A, B, C and the folder (entry 3).
    const Case cases[] = {
        {{3}, {3}},
        {{1, 2, 3}, {3}},
        {{0}, {1}},
    };
    for (const Case& c : cases)
    {
        selection()->removeAll();
        idle();
        list->deselectAll();
        for (int32 index : c.selected)
            list->setEntrySelected(entry(index), true);
        const Answers answers = send(new GAction("Navigate", "Down"));
        EXPECT_EQ(answers.done, 1);
        EXPECT_EQ(selectedRows(), c.after) << c.selected.size();
    }
    PEventEditPreferences::setUpDownSelectingTracksOnly(false);
}

TEST_F(TrackViewListNudgeTest, MoveToBackAndFrontTakeOneOfEqualSpansAndBackSelectsWhatNowPlays)
{
    // On B: two selected events of one span (within 0.01 s) over a third.
    auto* first = new RankedEvent(40.0, 5);
    auto* second = new RankedEvent(40.005, 6);
    auto* below = new RankedEvent(42.0, 4);
    for (RankedEvent* each : {first, second, below})
        insertTrack(tracks[1]->getChildNode(), each);
    idle();
    auto ranks = [&] { return std::vector<int32>{first->rank, second->rank, below->rank}; };
    selection()->removeAll();
    selection()->add(first);
    selection()->add(second);

    const Answers back = send(new GAction("Edit", "Move to Back"));
    EXPECT_EQ(back.query, 1);
    EXPECT_EQ(back.done, 1);
    EXPECT_EQ(undoTitle(), "Move to Back");
    // Only the later one of the span, below all others (lowest 0 - 1).
    EXPECT_EQ(ranks(), (std::vector<int32>{5, -1, 4}));
    // What plays in its place is the selection now.
    EXPECT_TRUE(first->isSelected());
    EXPECT_FALSE(second->isSelected());
    EXPECT_EQ(selection()->count(), 1);
    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(ranks(), (std::vector<int32>{5, 6, 4}));

    selection()->removeAll();
    selection()->add(first);
    selection()->add(second);
    const Answers front = send(new GAction("Edit", "Move to Front"));
    EXPECT_EQ(front.done, 1);
    EXPECT_EQ(undoTitle(), "To Front");
    // Only the first of the span, above every other.
    EXPECT_GT(first->rank, 6);
    EXPECT_EQ(second->rank, 6);
    EXPECT_EQ(below->rank, 4);

    selection()->removeAll();
    EXPECT_EQ(send(new GAction("Edit", "Move to Front")).query, -1);
}

TEST_F(TrackViewListNudgeTest, SelectObjectsAsksAClosedFolderAndNotAnOpenOne)
{
    // An event no row shows: the walk reaches the folder's row.
    auto* stray = new SyncEvent(3.0);
    for (bool open : {false, true})
    {
        folder->setExpanded(open, true);
        folder->heard.clear();
        CmLinkedList wanted;
        wanted.add(stray);
        FMessage message("Select Objects");
        message.setObject("List", &wanted, 0);
        EXPECT_EQ(GCommandManager::ask(area, message), 2);
        const bool asked =
            std::find(folder->heard.begin(), folder->heard.end(), "Find Objects") != folder->heard.end();
        EXPECT_EQ(asked, !open) << open;
    }
    stray->releaseRef();
}
