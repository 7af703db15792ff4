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
#include "model/automation/mautomationnode.h"
#include "model/automation/mparamevent.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/events/mvirtualgroup.h"
#include "transportdevices/transportdevice.h"

#include <cmath>

using namespace TrackViewListTesting;

namespace
{

// An event that keeps the priority it is given.
class RankedEvent : public SyncEvent
{
    // The tests read rank directly, so the value seen is what the edit last wrote and not
    // something worked out on the way.
    CM_DECLARE_CLASS_NO_RECORD(RankedEvent, SyncEvent)

    RankedEvent(double start, int32 rank) : SyncEvent(start), rank(rank) {}
    RankedEvent(const RankedEvent& other) = default;
    int32 getPriority() const override { return rank; }
    void setPriority(int32 value) override { rank = value; }
    int32 rank;
};

// An event that keeps the lane it is given.
class LaneEvent : public SyncEvent
{
    // Start and lane are independent here: a move in time leaves lane alone, and a lane move shows
    // up in this field only.
    CM_DECLARE_CLASS_NO_RECORD(LaneEvent, SyncEvent)

    LaneEvent(double start, int32 lane) : SyncEvent(start), lane(lane) {}
    LaneEvent(const LaneEvent& other) = default;
    int32 getVertical() const override { return lane; }
    void setVertical(int32 value) override { lane = value; }
    int32 lane;
};

// A part whose content starts before it: its start was trimmed.
class TrimmedPart : public SyncPart
{
    CM_DECLARE_CLASS_NO_RECORD(TrimmedPart, SyncPart)

    TrimmedPart(double start, MDataNode* node, double offset) : SyncPart(start, node), offset(offset) {}
    TrimmedPart(const TrimmedPart& other) = default;
    // Seconds by which the content starts ahead of the part: a part at 30.0 with offset 2.0 has
    // content that begins at 28.0.
    double getOffset() const override { return offset; }
    double offset;
};

// Takes the "Transport" commands fired and writes down their names.
class TransportRecorder : public CmObject
{
public:
    // Registered for exactly the lifetime of the object, so a local recorder stops taking commands
    // when its test returns.
    TransportRecorder() { GCommandManager::instance().addHandler(this); }
    ~TransportRecorder() override { GCommandManager::instance().removeHandler(this); }
    // Other messages and categories return false and are left to whoever else handles them. Both
    // the query and the command are answered with 1, so a sender that asks first goes on to send
    // the command.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Interpret") && !message.isMessage("CanInterpret")) return false;
        auto* action = dynamic_cast<GAction*>(message.getObject("Action"));
        if (!action || action->getCategory() != "Transport") return false;
        // Written down on "Interpret" alone; a command that is first queried and then sent would
        // otherwise appear twice in fired.
        if (message.isMessage("Interpret")) fired.push_back(action->getName().text8());
        return GCommandManager::answer(message, 1);
    }
    std::vector<std::string> fired;
};

} // namespace

// Adds an edit unit and a time scale to the base fixture's area, then sends actions to that area
// and compares event data, undo count and undo title. Expected positions are built from
// stepSeconds and not from fixed numbers, so they hold for whatever grid the scale starts with.
class TrackViewListNudgeTest : public TrackViewListTest
{
protected:
    void SetUp() override
    {
        // The base goes first because it provides the area that the lines below connect to.
        TrackViewListTest::SetUp();
        controller = new PTimeEditController;
        unit = new GEditUnitController;
        unit->setController(controller);
        area->setUnitController(unit);
        // The area and the tests share the controller's scale, so a snap worked out in a test uses
        // the same grid as the command.
        area->setTimeScale(controller->getTimeScale());
        TTime step(TTimeDomain::secondsDomain, 0.0);
        // The step is read from the area itself. A zero step would make a nudge that does nothing
        // look correct, hence the check for a positive value.
        ASSERT_TRUE(area->getSnapStep(step));
        stepSeconds = step.seconds();
        ASSERT_GT(stepSeconds, 0.0);
    }
    void TearDown() override
    {
        // The preference is static and would carry over into the next test; resetting it here also
        // covers a test that an ASSERT ended early.
        PEventEditPreferences::setUpDownSelectingTracksOnly(false);
        // The area lets go of the unit before the base takes the area down, and the test's
        // references to unit and controller are dropped only after that.
        area->setUnitController(nullptr);
        TrackViewListTest::TearDown();
        unit->releaseRef();
        controller->releaseRef();
    }

    // In these tests 1 means available or done, -1 refused, and 0 that the area does not take the
    // command at all.
    struct Answers
    {
        int32 query;
        int32 done;
    };
    // Takes over the caller's reference to the action, so callers pass a fresh one and must not
    // use it afterwards. "Interpret" is sent even when the query was refused, which lets a test
    // check that a refused command also does nothing.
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
    // Counts by undoing until nothing is left and then redoing the same number of steps, so the
    // data ends where it began. Steps that were already undone before the call stay undone,
    // because only count steps are redone.
    int32 undoCount()
    {
        int32 count = 0;
        while (history()->undo())
            ++count;
        for (int32 i = 0; i < count; ++i)
            history()->redo();
        return count;
    }
    // Title of the step the next undo would take back, or an empty string when there is none.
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
    // Replaces the selection. Each pair is a track index and an event index, looked up at the
    // moment of the call.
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
    // With "Repeat" 3 the middle event goes from 10 to 10 + 3s in one edit, not in three. In the
    // fourth case A's event is at s / 2, so the full step would take it to -s / 2; the whole
    // selection therefore moves by s / 2 and B's event ends at 20 - s / 2, which keeps their
    // distance.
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
        // Written straight into the event and not through an edit, so it adds no undo step. B's
        // last event needs no reset, since a case that moved it has undone the move.
        event(0, 1)->start = c.startA1;
        select({{0, 1}, {1, 2}});
        const std::vector<double> beforeA = startsOf(0), beforeB = startsOf(1);
        const int32 before = undoCount();
        auto* action = new GAction("Nudge", c.name);
        // Left out when zero, so these cases also show that an action without "Repeat" moves by a
        // single step.
        if (c.repeat) action->setInt("Repeat", c.repeat);
        const Answers answers = send(action);
        // The query is 1 even for the event already at 0: that nothing can move is found out only
        // when the command is carried out.
        EXPECT_EQ(answers.query, 1) << c.name;
        EXPECT_EQ(answers.done, c.answer) << c.name << " " << c.startA1;
        EXPECT_EQ(startsOf(0), c.a) << c.name << " " << c.startA1;
        EXPECT_EQ(startsOf(1), c.b) << c.name << " " << c.startA1;
        // A refused nudge has recorded nothing, so the undo checks below must be skipped; an undo
        // here would not belong to this case.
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
        // Redo has to give the same positions as the first run; the undo after it puts the data
        // back for the next case.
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
    // This lock is on the track and not on the event: C's selected event has no lock of its own
    // and must still stay, both when moved and when sized.
    tracks[2]->setLockFlag(MEvent::kLocked, true);
    select({{0, 1}, {1, 1}, {2, 1}});

    // The answer is 1 as soon as something moved; locked members of the selection do not turn it
    // into a refusal.
    EXPECT_EQ(send(new GAction("Nudge", "Right")).done, 1);
    EXPECT_EQ(startsOf(0), (std::vector<double>{0.0, 10.0, 20.0}));
    EXPECT_EQ(startsOf(1), (std::vector<double>{0.0, 10.0 + stepSeconds, 20.0}));
    EXPECT_EQ(startsOf(2), (std::vector<double>{0.0, 10.0, 20.0}));

    // The first nudge is not undone, so B's event is now at 10 + s. Only lengths are compared from
    // here: A's grows from 5 to 5 + s, while the size-locked one and the one on the locked track
    // keep 5.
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
    // Having nothing to do counts as done, unlike the nudge at time 0, which answers -1. Neither
    // leaves an undo step.
    EXPECT_EQ(answers.done, 1);
    EXPECT_EQ(undoCount(), before);
    // Names of other receivers are left to them.
    select({{0, 1}});
    // The query gives 0, not -1: the name is not taken here at all. An event is selected so that a
    // wrongly accepted name would show up as a move.
    EXPECT_EQ(send(new GAction("Nudge", "Loop Range Left")).query, 0);
    EXPECT_EQ(startsOf(0), (std::vector<double>{0.0, 10.0, 20.0}));
}

TEST_F(TrackViewListNudgeTest, SnapEventsMovesEachContextByItsFirstEventsOffset)
{
    PTimeScale* scale = controller->getTimeScale();
    const TTimeDomain domain = scale->getDomain();
    // Works out the expected position with the scale's own snap, in the scale's domain, and
    // returns seconds.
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
    // With equal offsets the test could not tell one offset for each context from a single offset
    // for the whole selection.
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
    // One event is not enough for a group, and the query already says so.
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
    // Which event is first is taken from the group's own order and not assumed from the order of
    // selection.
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
    // The flags are swapped and nothing else changes, so the first member's flag alone decides
    // between -1 and 1.
    second->setSelected(false);
    first->setSelected(true);
    const Answers removed = send(new GAction("Edit", "Ungroup"));
    EXPECT_EQ(removed.query, 1);
    EXPECT_EQ(removed.done, 1);
    EXPECT_EQ(undoTitle(), "Remove Group");
    EXPECT_EQ(groups(), 0);
    EXPECT_FALSE(event(1, 1)->isInGroup());
    // One undo brings the whole group back.
    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(groups(), 1);
}

TEST_F(TrackViewListNudgeTest, CropRangeSkipsALockedRowAndStillCropsTheRowsBelow)
{
    auto* range = new PRangeSelection(area, list->getHeightScale());
    // The area now works on a range in place of the event selection; the crop acts on what lies in
    // the range, and no events are selected for it.
    area->setSelection(range);
    // Without a length: not available, and nothing happens.
    range->setRangeAndRows(TTime(TTimeDomain::secondsDomain, 12.0), TTime(TTimeDomain::secondsDomain, 12.0),
                           0, 2);
    const Answers empty = send(new GAction("Edit", "Crop Range"));
    EXPECT_EQ(empty.query, -1);
    EXPECT_EQ(empty.done, -1);

    // B lies between the two rows that are cropped, so a crop that stopped at the locked row would
    // leave C untouched and fail below.
    tracks[1]->setLockFlag(MEvent::kLocked, true);
    range->setRangeAndRows(TTime(TTimeDomain::secondsDomain, 12.0), TTime(TTimeDomain::secondsDomain, 22.0),
                           0, 2);
    const int32 before = undoCount();
    const Answers cropped = send(new GAction("Edit", "Crop Range"));
    EXPECT_EQ(cropped.query, 1);
    EXPECT_EQ(cropped.done, 1);
    EXPECT_EQ(undoCount(), before + 1);
    EXPECT_EQ(undoTitle(), "Crop Range");
    // The range is 12 to 22. The middle event, 10 to 15, loses its first 2 s and becomes 12 to 15,
    // length 3; the last one, 20 to 25, is cut at 22 and keeps length 2.
    for (int32 track : {0, 2})
    {
        EXPECT_DOUBLE_EQ(event(track, 1)->start, 12.0) << track;
        EXPECT_DOUBLE_EQ(event(track, 1)->getLength(), 3.0) << track;
        EXPECT_DOUBLE_EQ(event(track, 2)->start, 20.0) << track;
        EXPECT_DOUBLE_EQ(event(track, 2)->getLength(), 2.0) << track;
    }
    EXPECT_DOUBLE_EQ(event(1, 1)->start, 10.0);
    EXPECT_DOUBLE_EQ(event(1, 1)->getLength(), 5.0);
    // One undo restores both cropped rows: the checks look at A's middle event and at C's last
    // one.
    ASSERT_TRUE(history()->undo());
    EXPECT_DOUBLE_EQ(event(0, 1)->start, 10.0);
    EXPECT_DOUBLE_EQ(event(2, 2)->getLength(), 5.0);
}

// "Select Objects" from another window.
TEST_F(TrackViewListNudgeTest, SelectObjectsSelectsTheEventsFoundAndATrackOnlyWhenNoEventIs)
{
    // The list lives on the stack and is there only while the message is answered. Work put off
    // until idle time is run before returning, so callers see the final selection. The answer for
    // a list that was dealt with is 2, not 1.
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
    // Looks only at the nine events the fixture made, three on each of three tracks. Events a test
    // inserts itself are not reported here.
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
    // The part has the node by now, so the test gives up its own reference; inner is then reached
    // through the part.
    content->releaseRef();
    insertTrack(tracks[0]->getChildNode(), part);
    idle();
    EXPECT_EQ(find({inner}), 2);
    EXPECT_TRUE(part->isSelected());
    // Empty because the part is not one of the fixture's events; the count of 1 below shows that
    // the part is the whole selection.
    EXPECT_EQ(selectedEvents(), (std::vector<MEvent*>{}));
    EXPECT_EQ(selection()->count(), 1);

    // The same objects again change nothing; an empty list empties it.
    EXPECT_EQ(find({inner}), 2);
    EXPECT_TRUE(part->isSelected());
    // An empty list is a valid request that deselects and answers 2, whereas a message with no
    // list at all is refused with -1 further down.
    EXPECT_EQ(find({}), 2);
    EXPECT_FALSE(part->isSelected());
    EXPECT_EQ(selection()->count(), 0);
    // Without a list: refused.
    FMessage bare("Select Objects");
    EXPECT_EQ(GCommandManager::ask(area, bare), -1);
}

TEST_F(TrackViewListNudgeTest, NavigateMovesFromEventToEventAndAddExtendsThenShrinksFromTheOtherEnd)
{
    // Checks that the command was available and returns only the answer of the carried-out
    // command.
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
    // Clears the direction that earlier moves may have set, so the first "Add Right" decides which
    // way the selection grows. Traced: {0}, {0, 1}, {0, 1, 2}, and then "Add Left" gives up event
    // 2 and leaves {0, 1}.
    area->setExtendDirection(0);
    EXPECT_EQ(navigate("Add Right"), 1);
    EXPECT_EQ(navigate("Add Right"), 1);
    EXPECT_EQ(selectedOf(0), (std::vector<int32>{0, 1, 2}));
    EXPECT_EQ(navigate("Add Left"), 1);
    EXPECT_EQ(selectedOf(0), (std::vector<int32>{0, 1}));

    // No neighbour to the left of a lone first event: the selection empties.
    select({{0, 0}});
    // Still answered with 1, although the result is an empty selection.
    EXPECT_EQ(navigate("Left"), 1);
    EXPECT_EQ(selection()->count(), 0);
    // An unknown name in this category is refused with -1, not passed on with 0.
    EXPECT_EQ(send(new GAction("Navigate", "Sideways")).query, -1);
}

TEST_F(TrackViewListNudgeTest, NavigateDownAtTheLastRowSelectsOnlyTheLastOfSeveralTracks)
{
    // With this preference on, up and down go from track to track and not from event to event.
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
        // The events are deselected and idle work is run before the rows are chosen, so a late
        // reaction to the event selection cannot change the rows set up here.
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
    // Checked before the undo, while this step is still the last one.
    EXPECT_EQ(undoTitle(), "Move to Back");
    // Only the later one of the span, below all others (lowest 0 - 1).
    EXPECT_EQ(ranks(), (std::vector<int32>{5, -1, 4}));
    // What plays in its place is the selection now.
    EXPECT_TRUE(first->isSelected());
    EXPECT_FALSE(second->isSelected());
    EXPECT_EQ(selection()->count(), 1);
    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(ranks(), (std::vector<int32>{5, 6, 4}));

    // Selected anew because "Move to Back" left only first selected, and this part needs both
    // events of the span again.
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
        // Cleared after the folder is opened or closed, so that only messages caused by the
        // request below are counted.
        folder->heard.clear();
        CmLinkedList wanted;
        wanted.add(stray);
        FMessage message("Select Objects");
        message.setObject("List", &wanted, 0);
        // The answer is 2 in both rounds although the event is found nowhere; only what the folder
        // heard tells the two apart.
        EXPECT_EQ(GCommandManager::ask(area, message), 2);
        const bool asked =
            std::find(folder->heard.begin(), folder->heard.end(), "Find Objects") != folder->heard.end();
        EXPECT_EQ(asked, !open) << open;
    }
    stray->releaseRef();
}

TEST_F(TrackViewListNudgeTest, UpAndDownMoveTheSelectedEventsByOneLaneAndSkipThoseThatWouldLeaveLaneZero)
{
    // On A, a track with lanes: two lane events and an others-locked one;
    // on B, whose row shows no lanes, one more. All of them selected.
    auto* upper = new LaneEvent(40.0, 0);
    auto* lower = new LaneEvent(50.0, 2);
    auto* locked = new LaneEvent(60.0, 1);
    auto* laneless = new LaneEvent(40.0, 1);
    locked->setLockFlag(MEvent::kLocked, true);
    // Turns lanes on for A's row only. B's event is selected as well but has to keep its lane,
    // because its own row shows none.
    tracks[0]->lanes = true;
    for (LaneEvent* each : {upper, lower, locked})
        insertTrack(tracks[0]->getChildNode(), each);
    insertTrack(tracks[1]->getChildNode(), laneless);
    idle();
    struct Case
    {
        const char8* name;
        int32 upperFrom, lowerFrom;
        int32 upperTo, lowerTo;
    };
    // For "Up" from 0 and 2, the first would need lane -1 and stays at 0 while the second goes to
    // 1; unlike at time 0, one event at the wall does not hold back the others.
    const Case cases[] = {
        {"Down", 0, 2, 1, 3},
        // A track row pages by one lane.
        {"Down More", 0, 2, 1, 3},
        // Lane 0 has nothing above it: that one stays, the other moves.
        {"Up", 0, 2, 0, 1},
        {"Up More", 1, 2, 0, 1},
        // Nothing can move: no step.
        {"Up", 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        // Lanes are set directly, without an undo step, so each case starts from its own values.
        upper->lane = c.upperFrom;
        lower->lane = c.lowerFrom;
        locked->lane = 1;
        selection()->removeAll();
        for (LaneEvent* each : {upper, lower, locked, laneless})
            selection()->add(each);
        const int32 before = undoCount();
        const Answers answers = send(new GAction("Nudge", c.name));
        EXPECT_EQ(answers.query, 1) << c.name;
        // The answer is 1 even for the case where both events are in lane 0 and stay there; only
        // the undo count shows that nothing was recorded.
        EXPECT_EQ(answers.done, 1) << c.name;
        EXPECT_EQ(upper->lane, c.upperTo) << c.name << " from " << c.upperFrom;
        EXPECT_EQ(lower->lane, c.lowerTo) << c.name << " from " << c.lowerFrom;
        EXPECT_EQ(locked->lane, 1) << c.name;
        EXPECT_EQ(laneless->lane, 1) << c.name;
        // One event changing lane is enough for an undo step. "Up" from 0 and 2 counts as moved,
        // "Up" from 0 and 0 does not.
        const bool moved = c.upperTo != c.upperFrom || c.lowerTo != c.lowerFrom;
        EXPECT_EQ(undoCount(), before + (moved ? 1 : 0)) << c.name;
        if (!moved) continue;
        EXPECT_EQ(undoTitle(), "Nudge") << c.name;
        ASSERT_TRUE(history()->undo());
        EXPECT_EQ(upper->lane, c.upperFrom) << c.name;
        EXPECT_EQ(lower->lane, c.lowerFrom) << c.name;
        ASSERT_TRUE(history()->redo());
        EXPECT_EQ(lower->lane, c.lowerTo) << c.name;
        ASSERT_TRUE(history()->undo());
    }
    // Without a row that shows lanes the lane moves are not available.
    lower->lane = 2;
    tracks[0]->lanes = false;
    EXPECT_EQ(send(new GAction("Nudge", "Down")).query, 1) << "every nudge is, when only asked";
    const int32 before = undoCount();
    EXPECT_EQ(send(new GAction("Nudge", "Down")).done, 1);
    EXPECT_EQ(lower->lane, 2);
    EXPECT_EQ(undoCount(), before);
    // Called directly, the lane move gives its own answer, which depends on the rows: -1 while
    // none shows lanes and 1 once A does. The command's query above is 1 either way.
    EXPECT_EQ(area->moveEventsVertically(nullptr, true, false, u"Nudge", true), -1);
    tracks[0]->lanes = true;
    EXPECT_EQ(area->moveEventsVertically(nullptr, true, false, u"Nudge", true), 1);
    tracks[0]->lanes = false;
}

TEST_F(TrackViewListNudgeTest, InTimeStretchModeOnlyMovesAreTakenAndEditModeLocatesAfterwards)
{
    // The transport device is a global instance, so the one found is kept and put back at the end.
    TransportDevice* previous = TransportDevice::getInstance();
    auto* device = new TransportDevice;
    TransportDevice::setInstance(device);
    // Stands in as the receiver of the "Transport" commands that a nudge sends after itself, so
    // the test can read their names.
    TransportRecorder recorder;
    struct Case
    {
        const char8* name;
        int32 toolOption; // 2 is the "Time Stretch" sizing
        bool editMode;
        int32 answer;
        const char* located; // the "Transport" command that follows; null none
    };
    // With option 2 sizing is refused and moving is not. With edit mode on, the command that
    // follows depends on what changed: a move grabs, a changed end goes to the end, a changed
    // start to the selection itself. With edit mode off the nudge works but nothing follows.
    const Case cases[] = {
        {"Start Right", 2, true, -1, nullptr},
        {"End Left", 2, true, -1, nullptr},
        {"Right", 2, true, 1, "Locate Selection Grab"},
        {"Right", 0, false, 1, nullptr},
        {"End Right", 0, true, 1, "Locate Selection End"},
        {"Start Right", 0, true, 1, "Locate Selection"},
        {"Left", 1, true, 1, "Locate Selection Grab"},
    };
    for (const Case& c : cases)
    {
        area->setSelectToolOption(c.toolOption);
        device->setParameterValue(TransportDevice::kEditMode, c.editMode ? 1 : 0);
        ASSERT_EQ(device->isEditModeOn(), c.editMode);
        // Emptied for each case, since the comparison below expects exactly one name.
        recorder.fired.clear();
        select({{0, 1}});
        const int32 before = undoCount();
        const Answers answers = send(new GAction("Nudge", c.name));
        EXPECT_EQ(answers.done, c.answer) << c.name << " " << c.toolOption;
        EXPECT_EQ(undoCount(), before + (c.answer == 1 ? 1 : 0)) << c.name << " " << c.toolOption;
        if (c.located)
        {
            EXPECT_EQ(recorder.fired, (std::vector<std::string>{c.located})) << c.name;
        }
        else
        {
            EXPECT_TRUE(recorder.fired.empty()) << c.name << " " << c.toolOption;
        }
        // A refused sizing has nothing to undo; start 10 and length 5 must be unchanged as they
        // are.
        if (c.answer != 1)
        {
            EXPECT_DOUBLE_EQ(event(0, 1)->start, 10.0) << c.name;
            EXPECT_DOUBLE_EQ(event(0, 1)->getLength(), 5.0) << c.name;
            continue;
        }
        ASSERT_TRUE(history()->undo());
        EXPECT_DOUBLE_EQ(event(0, 1)->start, 10.0) << c.name;
        EXPECT_DOUBLE_EQ(event(0, 1)->getLength(), 5.0) << c.name;
    }
    area->setSelectToolOption(0);
    // The global is pointed back to the earlier device before this one is released, so it does not
    // refer to a released object.
    TransportDevice::setInstance(previous);
    device->releaseRef();
}

TEST_F(TrackViewListNudgeTest, ShiftKeepsTheOverlapsANudgeMakes)
{
    // A's middle event nudged exactly onto its last one: the overlap
    // clean-up takes the covered one away, unless Shift is held.
    static uint8 deleteOverlaps = 1;
    MEditMethods::bindDeleteOverlaps(&deleteOverlaps);
    for (const int32 modifiers : {0, UController::kShift})
    {
        // Exactly one step before the last event, so a nudge to the right makes both start at 20.
        event(0, 1)->start = 20.0 - stepSeconds;
        select({{0, 1}});
        UController::instance().setModifiers(modifiers);
        const Answers answers = send(new GAction("Nudge", "Right"));
        // Modifiers are global and are reset before the checks, so neither the undo below nor a
        // later test runs with Shift held.
        UController::instance().setModifiers(0);
        EXPECT_EQ(answers.done, 1) << modifiers;
        const std::vector<double> starts = startsOf(0);
        // With Shift both events are left at 20, without it only one.
        EXPECT_EQ(std::count(starts.begin(), starts.end(), 20.0), modifiers ? 2 : 1) << modifiers;
        EXPECT_EQ(undoTitle(), "Nudge");
        // Moving the event and taking the covered one away are a single step: one undo brings back
        // all three starts.
        ASSERT_TRUE(history()->undo());
        EXPECT_EQ(startsOf(0), (std::vector<double>{0.0, 20.0 - stepSeconds, 20.0})) << modifiers;
    }
    MEditMethods::bindDeleteOverlaps(nullptr);
    event(0, 1)->start = 10.0;
}

TEST_F(TrackViewListNudgeTest, TheAutomationUnderAMovedEventFollowsItButNotASizing)
{
    // A's lane of parameter 7 has points at 11, 13 and 40 s, under and
    // after its middle event (10 to 15 s).
    auto* lanes = new MAutomationNode(u"Automation");
    lanes->setRoot(root);
    // The cast gives the null pointer a type, so the constructor that takes a track and a
    // parameter number is chosen.
    auto* lane = new MAutomationTrackEvent(static_cast<MAutomationTrack*>(nullptr), 7);
    for (double time : {11.0, 13.0, 40.0})
    {
        // A write accessor is opened and released for each point, so none is still open when the
        // commands run.
        MAccessor* accessor = lane->getPointList()->createAccessor(MAccessor::kWrite);
        accessor->insert(new MParamEvent(time, 0.5f, false));
        accessor->release();
    }
    insertTrack(lanes, lane);
    tracks[0]->setAutomationNode(lanes);
    lanes->releaseRef();
    // Compares within a millionth of a second, so rounding in a moved point's time does not
    // matter.
    auto has = [&](double time)
    {
        MDataNode* points = lane->getPointList();
        for (int32 i = 0; i < points->count(); ++i)
            if (std::abs(points->eventAt(i)->getStart() - time) < 1e-6) return true;
        return false;
    };
    static uint8 follows = 1;
    // Returns the pointer bound before, which is put back at the end of the test.
    uint8* const foundFollows = MEditMethods::bindAutomationFollowsEvents(&follows);
    const double s = stepSeconds;
    struct Case
    {
        const char8* name;
        uint8 follows;
        std::vector<double> in, notIn;
    };
    // A point belongs to the move if it lies under the event: 11 and 13 are inside 10 to 15 and
    // shift by s, 40 is outside and stays. The notIn times show that points were moved and not
    // copied.
    const Case cases[] = {
        {"Right", 1, {11.0 + s, 13.0 + s, 40.0}, {11.0, 13.0}},
        {"Left", 1, {11.0 - s, 13.0 - s, 40.0}, {11.0, 13.0}},
        {"Right", 0, {11.0, 13.0, 40.0}, {11.0 + s, 13.0 + s}},
        // A sizing moves no points.
        {"End Right", 1, {11.0, 13.0, 40.0}, {11.0 + s, 13.0 + s}},
    };
    for (const Case& c : cases)
    {
        // The binding refers to this variable, so writing it switches the setting without binding
        // again.
        follows = c.follows;
        select({{0, 1}});
        const int32 before = undoCount();
        EXPECT_EQ(send(new GAction("Nudge", c.name)).done, 1) << c.name;
        EXPECT_EQ(undoCount(), before + 1) << c.name;
        for (double time : c.in)
            EXPECT_TRUE(has(time)) << c.name << " " << int(c.follows) << " " << time;
        for (double time : c.notIn)
            EXPECT_FALSE(has(time)) << c.name << " " << int(c.follows) << " " << time;
        // One step takes the event and its points back.
        ASSERT_TRUE(history()->undo());
        EXPECT_DOUBLE_EQ(event(0, 1)->start, 10.0) << c.name;
        EXPECT_TRUE(has(11.0) && has(13.0) && has(40.0)) << c.name;
        // Catches a point left over or lost by the undo, which looking for the three times alone
        // would miss.
        EXPECT_EQ(lane->getPointList()->count(), 3) << c.name;
    }
    MEditMethods::bindAutomationFollowsEvents(foundFollows);
    tracks[0]->setAutomationNode(nullptr);
}

TEST_F(TrackViewListNudgeTest, LocatorsToSelectionTakesThePartOfAnOpenInPlaceEditorWithoutASelection)
{
    TransportDevice* previous = TransportDevice::getInstance();
    auto* device = new TransportDevice;
    TransportDevice::setInstance(device);
    // A part at 30 s, 8 s long, whose content starts 2 s before it; A's row
    // edits it in place.
    auto* content = new MListNode(u"P");
    auto* part = new TrimmedPart(30.0, content, 2.0);
    part->length = 8.0;
    content->releaseRef();
    insertTrack(tracks[0]->getChildNode(), part);
    idle();
    MEditContext* partContext = root->contextFor(part);
    ASSERT_NE(partContext, nullptr);
    // The context starts where the content does, 30 - 2 = 28, and not where the part does. The
    // locators expected below start at 30, which tells the two apart.
    ASSERT_DOUBLE_EQ(partContext->getStart().seconds(), 28.0);
    // The in-place editor shows the part alone.
    auto* factory = dynamic_cast<TrackViewFactory*>(entry(0)->getEditUnitFactory());
    ASSERT_NE(factory, nullptr);
    auto* editor = new PTrackView;
    editor->addContext(partContext);
    // The factory hands this editor out when the entry is put into edit state 1, and the check
    // inside the loop confirms it.
    factory->inPlace = editor;

    struct Case
    {
        const char* what;
        bool eventSelected; // A's middle event (10 to 15 s)
        int16 editState;
        bool trackSelected;
        int32 answer;
        double left, right;
    };
    // A selected event comes first: 10 to 15, although the editor is open too. Without one, the
    // open editor's part is taken, 30 to 30 + 8 = 38, but only if its track is selected. Otherwise
    // the command is refused and the locators stay at 1 and 2.
    const Case cases[] = {
        // The time view sets them for the selection it knows.
        {"selected event", true, 1, true, 1, 10.0, 15.0},
        {"in-place editor", false, 1, true, 1, 30.0, 38.0},
        {"editor of an unselected track", false, 1, false, -1, 1.0, 2.0},
        {"no editor open", false, 0, true, -1, 1.0, 2.0},
    };
    for (const Case& c : cases)
    {
        // Known values that no successful case produces, so locators left alone can be recognised.
        device->setCycle(1.0, 2.0);
        selection()->removeAll();
        if (c.eventSelected) selection()->add(event(0, 1));
        idle();
        entry(0)->setEditState(c.editState);
        ASSERT_EQ(entry(0)->getEditUnit() == editor, c.editState == 1) << c.what;
        // Tracks are set after the idle call and the edit state, so the case's track selection is
        // the last thing changed before the command.
        list->deselectAll();
        if (c.trackSelected) list->setEntrySelected(entry(0), true);
        const Answers answers = send(new GAction("Transport", "Locators to Selection"));
        // Here the query already looks at selection and editor, so it agrees with the result,
        // unlike the nudges, which are available in any case.
        EXPECT_EQ(answers.query, c.answer) << c.what;
        EXPECT_EQ(answers.done, c.answer) << c.what;
        EXPECT_DOUBLE_EQ(device->getCycleLeft(), c.left) << c.what;
        EXPECT_DOUBLE_EQ(device->getCycleRight(), c.right) << c.what;
        // Moving the locators does not switch the cycle on.
        EXPECT_FALSE(device->isCycleActive()) << c.what;
    }
    // Taken apart in reverse: the entry closes the editor, the factory forgets it, the editor
    // drops the context, and only then are editor and context released.
    entry(0)->setEditState(0);
    factory->inPlace = nullptr;
    editor->removeContext(partContext);
    editor->releaseRef();
    partContext->releaseRef();
    TransportDevice::setInstance(previous);
    device->releaseRef();
}
