// Moving and duplicating events across the event area's rows, sent as the
// drag sends them ("CanInterpret", then "Interpret") on the fixture project
// of tracks A, B and C (events at 0, 10 and 20 s) and the folder F, and
// checked through the root's undo history: one step with its title, undo
// then redo bring back the starts, the tracks and the selection.

#include "tessel/tests/editors/tracklist/trackviewlistsynctesting.h"

#include "editors/timeedit/ptimeeditcontroller.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/dialogs/ualert.h"
#include "gui/editing/geditunitcontroller.h"
#include "gui/graphics/urect.h"
#include "gui/views/uscale.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mparamevent.h"
#include "model/editing/meditmethods.h"
#include "model/events/mvirtualgroup.h"

#include <cmath>

using namespace TrackViewListTesting;

namespace
{

TTime movesSeconds(double value)
{
    return TTime(TTimeDomain::secondsDomain, value);
}

// A part whose copies share its content (light) or copy it (real), as the
// program's parts do; a real copy can be refused.
class MovePart : public SyncPart
{
    CM_DECLARE_CLASS_NO_RECORD(MovePart, SyncPart)

    MovePart(double start, MDataNode* node) : SyncPart(start, node) {}
    MovePart(const MovePart& other) = default;
    MEvent* duplicate(int32 level) override
    {
        if (level == 2) return static_cast<MEvent*>(clone());
        if (level != 0 || refuseRealCopy) return nullptr;
        auto* content = new MListNode(u"copy");
        content->setDomain(getChildNode()->getDomain());
        for (int32 i = 0; i < getChildNode()->count(); ++i)
            insertTrack(content, static_cast<MEvent*>(getChildNode()->eventAt(i)->clone()));
        auto* copy = new MovePart(*this);
        copy->setChildNode(content);
        content->releaseRef();
        return copy;
    }
    bool refuseRealCopy = false;
};

// An event with a layer of its own.
class LayeredEvent : public SyncEvent
{
    CM_DECLARE_CLASS_NO_RECORD(LayeredEvent, SyncEvent)

    LayeredEvent(double start, int32 layer) : SyncEvent(start), layer(layer) {}
    LayeredEvent(const LayeredEvent& other) = default;
    int32 getPriority() const override { return layer; }
    void setPriority(int32 value) override { layer = value; }
    int32 layer;
};

} // namespace

class TrackViewListMovesTest : public TrackViewListTest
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
        alerts.clear();
        shownAlerts = &alerts;
        previousPresenter = UAlert::setPresenter(
            [](const UAlert::Request& request) -> int32
            {
                shownAlerts->push_back(request.text ? request.text : u"");
                return 1;
            });
    }
    void TearDown() override
    {
        UAlert::setPresenter(previousPresenter);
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
    // The drag's action from one point to another (taken over), asked, then
    // interpreted.
    Answers drag(const char8* name, const Veltraxon::Point& from, const Veltraxon::Point& to,
                 GAction* action = nullptr)
    {
        if (!action) action = new GAction("Edit", name);
        action->setObject("Origin", new UPoint(from), true);
        action->setObject("Destination", new UPoint(to), true);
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
    int32 undoCount()
    {
        int32 count = 0;
        while (root->getActionHistory()->undo())
            ++count;
        for (int32 i = 0; i < count; ++i)
            root->getActionHistory()->redo();
        return count;
    }
    std::string undoTitle()
    {
        GAction* last = root->getActionHistory()->getUndoAction();
        return last ? std::string(FString(last->getTitle()).text8()) : std::string();
    }
    static std::vector<double> startsIn(MDataNode* node)
    {
        std::vector<double> starts;
        MAccessor* accessor = node->createAccessor(MAccessor::kRead);
        while (MEvent* each = accessor->next())
            starts.push_back(std::round(each->getStart() * 1000.0) / 1000.0);
        accessor->release();
        return starts;
    }
    std::vector<double> startsOf(int32 track) { return startsIn(tracks[track]->getChildNode()); }
    int32 rowY(int32 row)
    {
        const URect frame = area->getTrackViewAt(row)->getFrameRect();
        return (frame.top + frame.bottom) / 2;
    }
    int32 pixelOf(double seconds)
    {
        int32 x = 0;
        area->timeToPixel(movesSeconds(seconds), x);
        return x;
    }
    Veltraxon::Point at(double seconds, int32 row) { return Veltraxon::Point(pixelOf(seconds), rowY(row)); }
    void select(std::initializer_list<MEvent*> chosen)
    {
        selection()->removeAll();
        for (MEvent* each : chosen)
            selection()->add(each);
    }
    int32 topTrackCount() { return top()->count(); }

    PTimeEditController* controller = nullptr;
    GEditUnitController* unit = nullptr;
    std::vector<std::u16string> alerts;
    static inline std::vector<std::u16string>* shownAlerts = nullptr;
    UAlert::Presenter previousPresenter = nullptr;
};

TEST_F(TrackViewListMovesTest, EventsOfTwoTracksGoOneRowDownEachAsOneStep)
{
    // A@10 and B@20 one row down and 5 s later: A's to B, B's to C.
    select({event(0, 1), event(1, 2)});
    const Answers answers = drag("Move", at(10.0, 0), at(15.0, 1));
    EXPECT_EQ(answers.query, -1);
    EXPECT_EQ(answers.done, 1);
    EXPECT_EQ(startsOf(0), (std::vector<double>{0.0, 20.0}));
    EXPECT_EQ(startsOf(1), (std::vector<double>{0.0, 10.0, 15.0}));
    EXPECT_EQ(startsOf(2), (std::vector<double>{0.0, 10.0, 20.0, 25.0}));
    EXPECT_EQ(undoCount(), 1);
    EXPECT_EQ(undoTitle(), "Move Events");
    // The moved events stay selected where they went.
    EXPECT_TRUE(event(0, 1)->isSelected());
    EXPECT_EQ(event(0, 1)->getParentNode(), tracks[1]->getChildNode());
    EXPECT_EQ(event(1, 2)->getParentNode(), tracks[2]->getChildNode());

    ASSERT_TRUE(root->getActionHistory()->undo());
    for (int32 t = 0; t < 3; ++t)
        EXPECT_EQ(startsOf(t), (std::vector<double>{0.0, 10.0, 20.0})) << t;
    EXPECT_EQ(event(0, 1)->getParentNode(), tracks[0]->getChildNode());
    ASSERT_TRUE(root->getActionHistory()->redo());
    EXPECT_EQ(startsOf(2), (std::vector<double>{0.0, 10.0, 20.0, 25.0}));
}

TEST_F(TrackViewListMovesTest, OffsetsInTimeAndRowsAreLimitedAtTheStartAndTheTopRow)
{
    struct Case
    {
        const char* what;
        double fromTime, seconds; // the drag's length in time
        int32 fromRow, toRow;
        int32 packRow; // -1: no "Pack Size"
        std::vector<double> a, b, c;
        int32 steps;
    };
    const Case cases[] = {
        // A click without movement does nothing.
        {"equal points", 10.0, 0.0, 1, 1, -1, {0, 10, 20}, {0, 10, 20}, {0, 10, 20}, 0},
        // 15 s to the left from B@10 and C@20: the earliest lands at 0, the
        // other keeps its distance.
        {"left past the start", 10.0, -15.0, 1, 1, -1, {0, 10, 20}, {0, 0, 20}, {0, 10, 10}, 1},
        // Two rows up with the pack's top on row 1: one row only.
        {"pack at the top", 10.0, 0.0, 2, 0, 1, {0, 10, 10, 20}, {0, 20, 20}, {0, 10}, 1},
        // Without a pack two rows up: B's events have no row above the
        // first and stay (no track is made for them); C's go to A.
        {"above the first row", 10.0, 0.0, 2, 0, -1, {0, 10, 20, 20}, {0, 10, 20}, {0, 10}, 1},
    };
    for (const Case& c : cases)
    {
        select({event(1, 1), event(2, 2)});
        auto* action = new GAction("Edit", "Move");
        if (c.packRow >= 0)
        {
            const URect frame = area->getTrackViewAt(c.packRow)->getFrameRect();
            action->setObject("Pack Size", new URect(0, frame.top + 1, 10, frame.bottom), true);
        }
        const int32 dx = pixelOf(std::fabs(c.seconds)) - pixelOf(0.0);
        const Veltraxon::Point from(pixelOf(c.fromTime), rowY(c.fromRow));
        const Veltraxon::Point to(from.x + (c.seconds < 0 ? -dx : dx), rowY(c.toRow));
        const Answers answers = drag("Move", from, to, action);
        EXPECT_EQ(answers.done, c.steps ? 1 : -1) << c.what;
        EXPECT_EQ(startsOf(0), c.a) << c.what;
        EXPECT_EQ(startsOf(1), c.b) << c.what;
        EXPECT_EQ(startsOf(2), c.c) << c.what;
        EXPECT_EQ(undoCount(), c.steps) << c.what;
        EXPECT_EQ(topTrackCount(), 5) << c.what;
        while (root->getActionHistory()->undo())
        {
        }
        for (int32 t = 0; t < 3; ++t)
            ASSERT_EQ(startsOf(t), (std::vector<double>{0.0, 10.0, 20.0})) << c.what;
    }
}

TEST_F(TrackViewListMovesTest, PastTheLastRowNewTracksAreEmptyCopiesOfTheSources)
{
    // C's event two rows down: row 3 is the folder, row 4 has no view, so a
    // copy of C is made for it; A's event one row down goes to B.
    // Past every row of the list the rows go on at the default height.
    UScale* rows = area->getValueScale();
    int32 end = 0;
    rows->getPosition(list->count(), end);
    EXPECT_EQ(area->rowIndexAt(end + 2 * rows->getCellSize() + 1), list->count() + 2);

    const int32 before = topTrackCount();
    select({event(2, 0)});
    const int32 below = area->getTrackViewAt(3)->getFrameRect().bottom + 5;
    ASSERT_EQ(area->getTrackViewAt(4), nullptr);
    EXPECT_EQ(drag("Move", at(0.0, 2), Veltraxon::Point(pixelOf(0.0), below)).done, 1);
    ASSERT_EQ(topTrackCount(), before + 1);
    auto* made = static_cast<MTrackEvent*>(top()->eventAt(top()->count() - 1));
    EXPECT_EQ(std::u16string(made->getName() ? made->getName() : u""), u"C");
    EXPECT_NE(made, tracks[2]);
    // Only the moved event: the copy brought none of C's own.
    EXPECT_EQ(startsIn(made->getChildNode()), (std::vector<double>{0.0}));
    EXPECT_EQ(event(2, 0)->getParentNode(), made->getChildNode());
    EXPECT_EQ(startsOf(2), (std::vector<double>{10.0, 20.0}));
    EXPECT_EQ(undoCount(), 1);
    EXPECT_EQ(undoTitle(), "Move Events");
    // The list takes the new track in (as the root's notice has it do),
    // and the area gives it a row whose view shows the moved event.
    list->rebuild();
    settle();
    ASSERT_EQ(area->countSubViews(), 5);
    PTrackView* newRow = area->getTrackViewAt(4);
    ASSERT_NE(newRow, nullptr);
    EXPECT_EQ(newRow->getTrack(), made);
    MEvent* shown = nullptr;
    MContext* shownIn = nullptr;
    const URect rowFrame = newRow->getFrameRect();
    EXPECT_TRUE(area->findEventAt(Veltraxon::Point(pixelOf(0.5), (rowFrame.top + rowFrame.bottom) / 2), shown,
                                  shownIn));
    EXPECT_EQ(shown, event(2, 0));

    // Undo takes the new track away and brings the event home.
    ASSERT_TRUE(root->getActionHistory()->undo());
    EXPECT_EQ(topTrackCount(), before);
    EXPECT_EQ(startsOf(2), (std::vector<double>{0.0, 10.0, 20.0}));
    list->rebuild();
    settle();
    EXPECT_EQ(area->countSubViews(), 4);
    ASSERT_TRUE(root->getActionHistory()->redo());
    EXPECT_EQ(topTrackCount(), before + 1);
}

TEST_F(TrackViewListMovesTest, EventsMovedIntoAnotherTrackLieAboveItsOwnAndKeepTheirLayering)
{
    auto* low = new LayeredEvent(30.0, 2);
    auto* high = new LayeredEvent(32.0, 5);
    auto* there = new LayeredEvent(40.0, 7);
    insertTrack(tracks[0]->getChildNode(), low);
    insertTrack(tracks[0]->getChildNode(), high);
    insertTrack(tracks[1]->getChildNode(), there);
    select({low, high});
    EXPECT_EQ(drag("Move", at(30.0, 0), at(30.0, 1)).done, 1);
    ASSERT_EQ(low->getParentNode(), tracks[1]->getChildNode());
    EXPECT_EQ(low->layer, 8);
    EXPECT_EQ(high->layer, 11);
    EXPECT_EQ(there->layer, 7);
    ASSERT_TRUE(root->getActionHistory()->undo());
    EXPECT_EQ(low->layer, 2);
    EXPECT_EQ(high->layer, 5);
}

TEST_F(TrackViewListMovesTest, LockedTracksAreNeitherSourcesNorDestinations)
{
    struct Case
    {
        int32 locked;
        std::vector<double> a, b, c;
    };
    const Case cases[] = {
        // A locked source keeps its event; B's still goes to C.
        {0, {0, 10, 20}, {0, 20}, {0, 10, 10, 20}},
        // A locked destination (B) takes nothing, and B's own event, locked
        // with its track, stays; C takes nothing either.
        {1, {0, 10, 20}, {0, 10, 20}, {0, 10, 20}},
    };
    for (const Case& c : cases)
    {
        tracks[c.locked]->setTrackFlags(MTrackEvent::kTrackLocked, true);
        select({event(0, 1), event(1, 1)});
        drag("Move", at(10.0, 0), at(10.0, 1));
        EXPECT_EQ(startsOf(0), c.a) << c.locked;
        EXPECT_EQ(startsOf(1), c.b) << c.locked;
        EXPECT_EQ(startsOf(2), c.c) << c.locked;
        while (root->getActionHistory()->undo())
        {
        }
        tracks[c.locked]->setTrackFlags(MTrackEvent::kTrackLocked, false);
    }
}

TEST_F(TrackViewListMovesTest, TracksInsideAFolderStayWhileTheEventsMove)
{
    // The folder's row lists the tracks inside it, and a selected track is
    // flagged as a selected event would be: it must not go with the events.
    TestTrack* inner = addTrack(u"Inner", folder->getChildNode());
    settle();
    area->update(list, 0);
    const int32 before = topTrackCount();
    select({event(0, 1)});
    inner->setSelected(true);
    EXPECT_EQ(drag("Move", at(10.0, 0), at(10.0, 1)).done, 1);
    EXPECT_EQ(startsOf(1), (std::vector<double>{0.0, 10.0, 10.0, 20.0}));
    EXPECT_EQ(inner->getParentNode(), folder->getChildNode());
    EXPECT_EQ(topTrackCount(), before);
    EXPECT_EQ(undoCount(), 1);
}

TEST_F(TrackViewListMovesTest, DuplicateLeavesTheOriginalsAndSelectsTheCopies)
{
    select({event(0, 1), event(1, 1)});
    const Answers answers = drag("Duplicate", at(10.0, 0), at(12.0, 1));
    EXPECT_EQ(answers.query, -1);
    EXPECT_EQ(answers.done, 1);
    EXPECT_EQ(startsOf(0), (std::vector<double>{0.0, 10.0, 20.0}));
    EXPECT_EQ(startsOf(1), (std::vector<double>{0.0, 10.0, 12.0, 20.0}));
    EXPECT_EQ(startsOf(2), (std::vector<double>{0.0, 10.0, 12.0, 20.0}));
    EXPECT_EQ(undoTitle(), "Duplicate");
    EXPECT_EQ(undoCount(), 1);
    // The originals left the selection; the copies are it.
    EXPECT_FALSE(event(0, 1)->isSelected());
    EXPECT_FALSE(event(1, 1)->isSelected());
    EXPECT_EQ(selection()->count(), 2);
    for (int32 t : {1, 2})
    {
        MAccessor* accessor = tracks[t]->getChildNode()->createAccessor(MAccessor::kRead);
        while (MEvent* each = accessor->next())
            EXPECT_EQ(each->isSelected(), each->getStart() == 12.0) << t;
        accessor->release();
    }
    ASSERT_TRUE(root->getActionHistory()->undo());
    for (int32 t = 0; t < 3; ++t)
        EXPECT_EQ(startsOf(t), (std::vector<double>{0.0, 10.0, 20.0})) << t;
}

TEST_F(TrackViewListMovesTest, CopiesOfAGroupsMembersMakeANewGroupOfTheSameName)
{
    // A@10 and B@20 are one group; A@20 is in none. The copies go one row
    // down, 2 s later, into two different tracks.
    MVirtualGroupEvent* group = root->createVirtualGroup(u"Chorus");
    ASSERT_TRUE(group->getGroup()->insertEvent(event(0, 1)));
    ASSERT_TRUE(group->getGroup()->insertEvent(event(1, 2)));
    select({event(0, 1), event(0, 2), event(1, 2)});
    ASSERT_EQ(drag("Duplicate", at(10.0, 0), at(12.0, 1)).done, 1);
    EXPECT_EQ(undoCount(), 1);

    auto copyAt = [&](int32 t, double start) -> MEvent*
    {
        MAccessor* accessor = tracks[t]->getChildNode()->createAccessor(MAccessor::kRead);
        MEvent* found = nullptr;
        while (MEvent* each = accessor->next())
            if (std::fabs(each->getStart() - start) < 1e-9) found = each;
        accessor->release();
        return found;
    };
    MEvent* first = copyAt(1, 12.0);
    MEvent* second = copyAt(2, 22.0);
    MEvent* loose = copyAt(1, 22.0);
    ASSERT_TRUE(first && second && loose);
    auto groups = [&] { return root->getVirtualGroups().count(); };
    EXPECT_EQ(groups(), 2);
    MVirtualGroupEvent* made = root->findVirtualGroupOf(first);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, group);
    EXPECT_EQ(root->findVirtualGroupOf(second), made);
    EXPECT_EQ(made->getGroup()->count(), 2);
    EXPECT_FALSE(loose->isInGroup());
    EXPECT_EQ(std::u16string(made->getName() ? made->getName() : u""), u"Chorus");
    // The originals keep their own group.
    EXPECT_EQ(root->findVirtualGroupOf(event(0, 1)), group);
    EXPECT_EQ(root->findVirtualGroupOf(event(1, 2)), group);
    EXPECT_EQ(group->getGroup()->count(), 2);

    ASSERT_TRUE(root->getActionHistory()->undo());
    EXPECT_EQ(groups(), 1);
    EXPECT_EQ(root->findVirtualGroupOf(event(0, 1)), group);
    EXPECT_EQ(startsOf(1), (std::vector<double>{0.0, 10.0, 20.0}));
    ASSERT_TRUE(root->getActionHistory()->redo());
    EXPECT_EQ(groups(), 2);
    EXPECT_EQ(root->findVirtualGroupOf(first), made);
    EXPECT_EQ(root->findVirtualGroupOf(second), made);
    EXPECT_TRUE(first->isInGroup());
}

TEST_F(TrackViewListMovesTest, ShiftKeepsTheOverlapCleanUpOutOfADuplicate)
{
    // With overlaps removed after edits, a copy of A@10 laid over B@10 cuts
    // B's event away; with Shift held it stays.
    static uint8 deleteOverlaps = 1;
    MEditMethods::bindDeleteOverlaps(&deleteOverlaps);
    for (const int32 modifiers : {0, UController::kShift})
    {
        select({event(0, 1)});
        UController::instance().setModifiers(modifiers);
        EXPECT_EQ(drag("Duplicate", at(10.0, 0), at(10.0, 1)).done, 1);
        UController::instance().setModifiers(0);
        const std::vector<double> starts = startsOf(1);
        EXPECT_EQ(std::count(starts.begin(), starts.end(), 10.0), modifiers ? 2 : 1) << modifiers;
        ASSERT_TRUE(root->getActionHistory()->undo());
        EXPECT_EQ(startsOf(1), (std::vector<double>{0.0, 10.0, 20.0}));
    }
    MEditMethods::bindDeleteOverlaps(nullptr);
}

TEST_F(TrackViewListMovesTest, ALightCopyIntoAnotherTimebaseConvertsWithinTheStep)
{
    // The fixture's tracks count seconds; the parts' content musical time.
    ASSERT_EQ(tracks[1]->getChildNode()->getDomain().getType(), TTimeDomain::kSeconds);
    const TTimeDomain musical(root->getTempoTrack(), root->getSignatureTrack());
    ASSERT_EQ(musical.getType(), TTimeDomain::kMusical);
    auto makePart = [&](double start, bool withEvent)
    {
        auto* content = new MListNode(u"content");
        content->setDomain(musical);
        if (withEvent) insertTrack(content, new SyncEvent(0.0));
        auto* part = new MovePart(start, content);
        content->releaseRef();
        insertTrack(tracks[0]->getChildNode(), part);
        return part;
    };
    MovePart* empty = makePart(30.0, false);
    MovePart* full = makePart(40.0, true);
    auto light = []
    {
        auto* action = new GAction("Edit", "Duplicate");
        action->setInt("LightCopy", 1);
        return action;
    };

    // An empty shared content is converted into B's kind of time with the step, so
    // undo gives it back its own; no alert, the copy shares it.
    select({empty});
    EXPECT_EQ(drag("Duplicate", at(30.0, 0), at(30.0, 1), light()).done, 1);
    EXPECT_EQ(empty->getChildNode()->getDomain().getType(), TTimeDomain::kSeconds);
    EXPECT_EQ(empty->getChildNode()->instanceCount(), 2u);
    EXPECT_TRUE(alerts.empty());
    ASSERT_TRUE(root->getActionHistory()->undo());
    EXPECT_EQ(empty->getChildNode()->getDomain().getType(), TTimeDomain::kMusical);
    EXPECT_EQ(empty->getChildNode()->instanceCount(), 1u);

    // Content with events: a real copy takes the light copy's place, and the
    // alert follows the commit.
    select({full});
    EXPECT_EQ(drag("Duplicate", at(40.0, 0), at(40.0, 1), light()).done, 1);
    EXPECT_EQ(full->getChildNode()->instanceCount(), 1u);
    EXPECT_EQ(full->getChildNode()->getDomain().getType(), TTimeDomain::kMusical);
    MEvent* copy = nullptr;
    for (int32 i = 0; i < tracks[1]->getChildNode()->count(); ++i)
        if (tracks[1]->getChildNode()->eventAt(i)->isA("MovePart"))
            copy = tracks[1]->getChildNode()->eventAt(i);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->getChildNode(), full->getChildNode());
    EXPECT_EQ(copy->getChildNode()->getDomain().getType(), TTimeDomain::kSeconds);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], u"Is is not possible to create a shared copy if the timebase of the tracks do not "
                         u"match.\nA real copy was created instead.");
    ASSERT_TRUE(root->getActionHistory()->undo());

    // A real copy that cannot be made ends the whole edit: nothing is
    // committed, and the conversion already prepared for the empty part is
    // not left behind.
    const int32 steps = undoCount();
    full->refuseRealCopy = true;
    select({empty, full});
    EXPECT_EQ(drag("Duplicate", at(30.0, 0), at(30.0, 1), light()).done, -1);
    EXPECT_EQ(undoCount(), steps);
    EXPECT_EQ(empty->getChildNode()->getDomain().getType(), TTimeDomain::kMusical);
    EXPECT_EQ(empty->getChildNode()->instanceCount(), 1u);
    EXPECT_EQ(startsOf(1), (std::vector<double>{0.0, 10.0, 20.0}));
    EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(TrackViewListMovesTest, AutomationOfTheMovedSpanFollowsWhenAsked)
{
    // A's lane of parameter 7 has points at 11, 13 and 40 s; B has an empty
    // lane of the same parameter.
    auto makeLanes = [&](SyncTrack* track, std::vector<double> times)
    {
        auto* lanes = new MAutomationNode(u"Automation");
        lanes->setRoot(root);
        auto* lane = new MAutomationTrackEvent(static_cast<MAutomationTrack*>(nullptr), 7);
        for (double time : times)
        {
            MAccessor* accessor = lane->getPointList()->createAccessor(MAccessor::kWrite);
            accessor->insert(new MParamEvent(time, 0.5f, false));
            accessor->release();
        }
        insertTrack(lanes, lane);
        track->setAutomationNode(lanes);
        lanes->releaseRef();
        return lane;
    };
    MAutomationTrackEvent* laneA = makeLanes(tracks[0], {11.0, 13.0, 40.0});
    MAutomationTrackEvent* laneB = makeLanes(tracks[1], {});
    auto has = [](MAutomationTrackEvent* lane, double time)
    {
        MDataNode* points = lane->getPointList();
        for (int32 i = 0; i < points->count(); ++i)
            if (std::round(points->eventAt(i)->getStart() * 1000.0) / 1000.0 == time) return true;
        return false;
    };
    static uint8 follows = 1;
    uint8* const foundFollows = MEditMethods::bindAutomationFollowsEvents(&follows);
    struct Case
    {
        const char* what;
        const char8* name;
        uint8 follows;
        double toTime;
        int32 toRow;
        std::vector<double> inA, notInA, inB;
    };
    const Case cases[] = {
        // A's event at 10 s 20 s later within its track: the span's points go along.
        {"move in the track", "Move", 1, 30.0, 0, {31.0, 33.0, 40.0}, {11.0, 13.0}, {}},
        {"preference off", "Move", 0, 30.0, 0, {11.0, 13.0, 40.0}, {31.0, 33.0}, {}},
        // Into B: B's lane of the parameter takes them, A's gives all of them up.
        {"move to B", "Move", 1, 10.0, 1, {40.0}, {11.0, 13.0}, {11.0, 13.0}},
        // A copy within the track copies them and leaves the originals.
        {"copy in the track", "Duplicate", 1, 30.0, 0, {11.0, 13.0, 31.0, 33.0, 40.0}, {}, {}},
    };
    for (const Case& c : cases)
    {
        follows = c.follows;
        select({event(0, 1)});
        EXPECT_EQ(drag(c.name, at(10.0, 0), at(c.toTime, c.toRow)).done, 1) << c.what;
        for (double time : c.inA)
            EXPECT_TRUE(has(laneA, time)) << c.what << " " << time;
        for (double time : c.notInA)
            EXPECT_FALSE(has(laneA, time)) << c.what << " " << time;
        for (double time : c.inB)
            EXPECT_TRUE(has(laneB, time)) << c.what << " " << time;
        if (c.inB.empty())
        {
            EXPECT_EQ(laneB->getPointList()->count(), 0) << c.what;
        }
        EXPECT_EQ(undoCount(), 1) << c.what;
        ASSERT_TRUE(root->getActionHistory()->undo());
        EXPECT_TRUE(has(laneA, 11.0) && has(laneA, 13.0) && has(laneA, 40.0)) << c.what;
        EXPECT_EQ(laneA->getPointList()->count(), 3) << c.what;
        EXPECT_EQ(laneB->getPointList()->count(), 0) << c.what;
    }
    follows = 1;

    // C has automation but no lane of the parameter: the move makes one in
    // the same step, and undo takes it away again.
    auto* lanesC = new MAutomationNode(u"Automation");
    lanesC->setRoot(root);
    tracks[2]->setAutomationNode(lanesC);
    lanesC->releaseRef();
    select({event(0, 1)});
    ASSERT_EQ(drag("Move", at(10.0, 0), at(10.0, 2)).done, 1);
    EXPECT_EQ(event(0, 1)->getParentNode(), tracks[2]->getChildNode());
    ASSERT_EQ(lanesC->countTrackEvents(), 1);
    MAutomationTrackEvent* made = lanesC->trackEventAt(0);
    EXPECT_EQ(made->getTag(), 7);
    EXPECT_TRUE(has(made, 11.0) && has(made, 13.0));
    // The span's edges keep their values, as in any other lane.
    EXPECT_FALSE(has(laneA, 11.0) || has(laneA, 13.0));
    EXPECT_TRUE(has(laneA, 40.0));
    EXPECT_EQ(laneB->getPointList()->count(), 0);
    EXPECT_EQ(undoCount(), 1);
    ASSERT_TRUE(root->getActionHistory()->undo());
    EXPECT_EQ(lanesC->countTrackEvents(), 0);
    EXPECT_EQ(laneA->getPointList()->count(), 3);
    ASSERT_TRUE(root->getActionHistory()->redo());
    ASSERT_EQ(lanesC->countTrackEvents(), 1);
    EXPECT_TRUE(has(lanesC->trackEventAt(0), 11.0) && has(lanesC->trackEventAt(0), 13.0));
    ASSERT_TRUE(root->getActionHistory()->undo());

    tracks[0]->setAutomationNode(nullptr);
    tracks[1]->setAutomationNode(nullptr);
    tracks[2]->setAutomationNode(nullptr);
    MEditMethods::bindAutomationFollowsEvents(foundFollows);
}
