// Sizing events in the event area, sent as a size drag sends it ("Size"
// with the grabbed event's old and new rectangle), through "CanInterpret"
// then "Interpret", and checked on the tracks' events, on the flags the edit
// methods hear and on the root's undo history.

#include "tessel/tests/editors/tracklist/trackviewlistsynctesting.h"

#include "base/actions/gactionprocessor.h"
#include "base/values/uvalue.h"
#include "editors/range/prangeselection.h"
#include "editors/range/prangeselecttool.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timescale/ptimesnapper.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/editing/geditunitcontroller.h"
#include "gui/graphics/urect.h"
#include "gui/preferences/gpreference.h"
#include "gui/tools/gtool.h"
#include "gui/views/udragpack.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/tempo/mtempotrackevent.h"

using namespace TrackViewListTesting;

namespace
{

// Hears every edge the sizing hands over; a time-stretched one is sized
// plainly so that the step commits.
class SizingMethods : public MEditMethods
{
public:
    struct Call
    {
        int32 mode;
        MEvent* event;
        double time;
    };
    bool setEventTime(int32 mode, MEvent* event, MContext* context, MCommandPreparer* preparer,
                      double time) override
    {
        calls.push_back({mode, event, time});
        const int32 plain = (mode & kEditStretch) ? ((mode & kEditEnd) | kEditSize) : mode;
        return MEditMethods::setEventTime(plain, event, context, preparer, time);
    }
    bool deleteOverlaps() override { return overlaps; }
    std::vector<Call> calls;
    bool overlaps = true;
};

// An event whose content ends at a set time (an audio event's clip), and
// which tells when an overlap clean-up asks it whether it keeps its overlap
// (it does, so nothing is cut).
class LimitedEvent : public SyncEvent
{
    CM_DECLARE_CLASS_NO_RECORD(LimitedEvent, SyncEvent)

    LimitedEvent(double start, double length, double contentEnd) : SyncEvent(start), contentEnd(contentEnd)
    {
        this->length = length;
    }
    LimitedEvent(const LimitedEvent& other) = default;
    bool getSizeLimits(MContext* context, int32 mode, double& lowestStart, double& highestStart,
                       double& lowestEnd, double& highestEnd) override
    {
        if (!MEvent::getSizeLimits(context, mode, lowestStart, highestStart, lowestEnd, highestEnd))
            return false;
        // Like an audio event: the flag asks for the limits of the normal
        // sizing, where the content stays and bounds both edges; without it
        // the content moves with the edge and only the other edge's side
        // bounds it (here: not at all).
        if (boundOnlyWithFlag && mode == 0) return true;
        highestEnd = contentEnd;
        lowestStart = contentStart;
        return true;
    }
    bool notify(FMessage& message) override
    {
        if (message.isMessage("Should Keep Overlaps"))
        {
            ++overlapQuestions;
            return true;
        }
        return SyncEvent::notify(message);
    }
    double contentEnd;
    double contentStart = 0.0;
    bool boundOnlyWithFlag = false;
    int32 overlapQuestions = 0;
};

} // namespace

class TrackViewListSizingTest : public TrackViewListTest
{
protected:
    void SetUp() override
    {
        TrackViewListTest::SetUp();
        controller = new PTimeEditController;
        unit = new GEditUnitController;
        unit->setController(controller);
        area->setUnitController(unit);
        // Eight pixels a second from 0: every whole second has a pixel.
        controller->getTimeScale()->setZoom(0.125);
        controller->getTimeScale()->setOrigin(TTime(TTimeDomain::secondsDomain, 0.0));
        area->setTimeScale(controller->getTimeScale());
        for (SyncTrack* track : tracks)
            track->methods = &methods;
    }
    void TearDown() override
    {
        for (SyncTrack* track : tracks)
            track->methods = nullptr;
        UController::instance().setModifiers(0);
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
    // The action asked, then interpreted; the caller keeps its reference.
    Answers send(GAction* action)
    {
        Answers answers{};
        FMessage query("CanInterpret");
        query.setObject("Action", action, 0);
        answers.query = GCommandManager::ask(area, query);
        FMessage message("Interpret");
        message.setObject("Action", action, 0);
        answers.done = GCommandManager::ask(area, message);
        return answers;
    }
    int32 pixelOf(double seconds)
    {
        int32 x = 0;
        area->timeToPixel(TTime(TTimeDomain::secondsDomain, seconds), x);
        return x;
    }
    // The grabbed event's rectangle in the area, before and after its start
    // and end moved by the seconds given.
    GAction* sizeAction(MEvent* object, double startBy, double endBy, bool noSnapping = true)
    {
        URect before;
        EXPECT_TRUE(area->getObjectRect(object, before));
        URect after(before);
        after.left = pixelOf(object->getStart() + startBy);
        after.right = pixelOf(object->getStart() + object->getLength() + endBy);
        auto* action = new GAction("Edit", "Size");
        action->setObject("Object", object, false);
        action->setObject("OldSize", new URect(before), true);
        action->setObject("NewSize", new URect(after), true);
        if (noSnapping) action->setInt("No Snapping", 1);
        return action;
    }
    LimitedEvent* addLimited(int32 track, double start, double length, double contentEnd)
    {
        auto* event = new LimitedEvent(start, length, contentEnd);
        insertTrack(tracks[track]->getChildNode(), event);
        return event;
    }
    GActionProcessor* history() { return root->getActionHistory(); }
    std::string undoTitle()
    {
        GAction* last = history()->getUndoAction();
        return last ? std::string(FString(last->getTitle()).text8()) : std::string();
    }
    static double endOf(MEvent* event) { return event->getStart() + event->getLength(); }

    SizingMethods methods;
    PTimeEditController* controller = nullptr;
    GEditUnitController* unit = nullptr;
};

TEST_F(TrackViewListSizingTest, TheMostLimitedEventStopsEveryEventOfEveryRowAndTheStepUndoes)
{
    // The grabbed event on A ends at 5 s; B's event at 30 s may end by 37 s
    // only (its content ends there): a drag of 5 s moves both ends 2 s.
    SyncEvent* grabbed = event(0, 0);
    LimitedEvent* limited = addLimited(1, 30.0, 5.0, 37.0);
    selection()->add(grabbed);
    selection()->add(limited);
    selection()->add(event(2, 1));
    tracks[2]->setLockFlag(MEvent::kLocked, true); // C's selected event stays
    GAction* action = sizeAction(grabbed, 0.0, 5.0);
    action->setInt("SizeSelection", 1);
    const int32 undoBefore = history()->countUndo();
    const Answers answers = send(action);
    EXPECT_EQ(answers.query, -1);
    EXPECT_EQ(answers.done, 1);
    EXPECT_DOUBLE_EQ(endOf(grabbed), 7.0);
    EXPECT_DOUBLE_EQ(endOf(limited), 37.0);
    EXPECT_DOUBLE_EQ(grabbed->getStart(), 0.0);
    EXPECT_DOUBLE_EQ(endOf(event(2, 1)), 15.0);
    // The geometry is gone from the action; no stretch was done.
    for (const char8* key : {"Object", "NewSize", "OldSize"})
        EXPECT_EQ(action->getObject(key), nullptr) << key;
    int64 stretched = 0;
    EXPECT_FALSE(action->getInt("Time Stretched", stretched));
    action->release();
    EXPECT_EQ(history()->countUndo(), undoBefore + 1);
    EXPECT_EQ(undoTitle(), "Size Events");
    ASSERT_TRUE(history()->undo());
    EXPECT_DOUBLE_EQ(endOf(grabbed), 5.0);
    EXPECT_DOUBLE_EQ(endOf(limited), 35.0);
    ASSERT_TRUE(history()->redo());
    EXPECT_DOUBLE_EQ(endOf(limited), 37.0);

    // The start side likewise: the lowest start B's content allows (28 s)
    // stops a drag of 6 s to the left at 2 s for both.
    limited->contentStart = 28.0;
    SyncEvent* later = event(0, 2); // 20 s
    selection()->removeAll();
    selection()->add(later);
    selection()->add(limited);
    GAction* left = sizeAction(later, -6.0, 0.0);
    left->setInt("SizeSelection", 1);
    EXPECT_EQ(send(left).done, 1);
    left->release();
    EXPECT_DOUBLE_EQ(later->getStart(), 18.0);
    EXPECT_DOUBLE_EQ(limited->getStart(), 28.0);
    EXPECT_DOUBLE_EQ(endOf(later), 25.0);
}

TEST_F(TrackViewListSizingTest, WhatIsSizedWithTheGrabbedEvent)
{
    struct Case
    {
        const char* name;
        bool sizeSelection;
        bool additional;
        std::vector<double> ends; // of A@0, B@0, C@0
    };
    const Case cases[] = {
        {"the grabbed event alone", false, false, {8.0, 5.0, 5.0}},
        {"the selection", true, false, {8.0, 8.0, 5.0}},
        {"the listed events", false, true, {8.0, 5.0, 8.0}},
    };
    for (const Case& c : cases)
    {
        selection()->removeAll();
        selection()->add(event(1, 0));
        CmLinkedList listed;
        listed.add(event(2, 0));
        GAction* action = sizeAction(event(0, 0), 0.0, 3.0);
        if (c.sizeSelection) action->setInt("SizeSelection", 1);
        if (c.additional) action->setObject("Additional Objects", &listed, false);
        EXPECT_EQ(send(action).done, 1) << c.name;
        action->removeParameter("Additional Objects");
        action->release();
        listed.removeAll();
        EXPECT_EQ((std::vector<double>{endOf(event(0, 0)), endOf(event(1, 0)), endOf(event(2, 0))}), c.ends)
            << c.name;
        ASSERT_TRUE(history()->undo()) << c.name;
    }
}

TEST_F(TrackViewListSizingTest, CommonPositionMovesEveryEdgeToOneTimeInsideAllLimits)
{
    // Three events whose allowed starts do not overlap: A@0 up to 4.99 s,
    // B's from 30 s and C's from 40 s; their starts stay.
    LimitedEvent* b = addLimited(1, 31.0, 5.0, 100.0);
    b->contentStart = 30.0;
    LimitedEvent* c = addLimited(2, 41.0, 5.0, 100.0);
    c->contentStart = 40.0;
    selection()->add(event(0, 0));
    selection()->add(b);
    selection()->add(c);
    GAction* starts = sizeAction(event(0, 0), 2.0, 0.0);
    starts->setInt("SizeSelection", 1);
    starts->setInt("Common Position", 1);
    EXPECT_EQ(send(starts).done, 0);
    starts->release();
    EXPECT_DOUBLE_EQ(event(0, 0)->getStart(), 0.0);
    EXPECT_DOUBLE_EQ(b->getStart(), 31.0);
    EXPECT_DOUBLE_EQ(c->getStart(), 41.0);
    EXPECT_TRUE(methods.calls.empty());

    // The allowed ends overlap from just after C's start (41 s) on: a drag
    // of A's end to 8 s puts every end there, the earliest end all allow.
    GAction* ends = sizeAction(event(0, 0), 0.0, 3.0);
    ends->setInt("SizeSelection", 1);
    ends->setInt("Common Position", 1);
    EXPECT_EQ(send(ends).done, 1);
    ends->release();
    EXPECT_NEAR(endOf(c), 41.0, 0.001);
    EXPECT_GT(endOf(c), 41.0);
    EXPECT_DOUBLE_EQ(endOf(event(0, 0)), endOf(c));
    EXPECT_DOUBLE_EQ(endOf(b), endOf(c));
    EXPECT_DOUBLE_EQ(b->getStart(), 31.0);
}

// The event's limits are asked for the sizing the select tool does: in the
// normal mode, with the content-bound flag, an end dragged past the content
// stops at its end; in the other mode the content moves along and the end
// goes where it is dragged.
TEST_F(TrackViewListSizingTest, TheNormalModeAsksTheContentBoundLimits)
{
    struct Case
    {
        const char* name;
        int32 mode;
        double end;
    };
    for (const Case& c : {Case{"normal", 0, 37.0}, Case{"the other option", 1, 40.0}})
    {
        area->setSelectToolOption(c.mode);
        LimitedEvent* limited = addLimited(1, 30.0, 5.0, 37.0);
        limited->boundOnlyWithFlag = true;
        selection()->removeAll();
        selection()->add(limited);
        GAction* action = sizeAction(limited, 0.0, 5.0);
        action->setInt("SizeSelection", 1);
        EXPECT_EQ(send(action).done, 1) << c.name;
        action->release();
        EXPECT_DOUBLE_EQ(endOf(limited), c.end) << c.name;
        ASSERT_TRUE(history()->undo()) << c.name;
    }
    area->setSelectToolOption(0);
}

TEST_F(TrackViewListSizingTest, TheSizeFlagsFollowTheModeTheSnappingAndShift)
{
    GPreferenceManager* previous = GPreferenceManager::instance();
    PSnapper::releaseZeroCrossingValue();
    auto* preferences = new GPreferenceManager;
    GPreferenceManager::setInstance(preferences);
    PSnapper::registerPreferences();
    ASSERT_NE(PSnapper::getZeroCrossingValue(), nullptr);

    struct Case
    {
        const char* name;
        int32 mode; // the select tool's sizing option
        bool snapSwitch;
        bool noSnapping;
        bool two; // a second event, on another row
        bool shift;
        int32 flags; // of the end
    };
    const int32 end = PTrackViewList::kSizeEnd;
    const Case cases[] = {
        {"one event snapping", 0, true, false, false, false, end | 2 | 8},
        {"no snapping asked", 0, true, true, false, false, end | 2},
        {"the switch off", 0, false, false, false, false, end | 2},
        {"two events", 0, true, false, true, false, end | 2},
        {"the other option", 1, true, false, false, false, end},
        {"time stretch", 2, true, false, false, false, end | 4},
        {"Shift", 0, false, true, true, true, end | 2 | 16},
    };
    for (const Case& c : cases)
    {
        PSnapper::getZeroCrossingValue()->setValue(c.snapSwitch ? 1 : 0);
        area->setSelectToolOption(c.mode);
        methods.calls.clear();
        // A neighbour each sized event runs into: the clean-up asks it.
        LimitedEvent* neighbourA = addLimited(0, 6.0, 1.0, 100.0);
        LimitedEvent* neighbourB = addLimited(1, 6.0, 1.0, 100.0);
        selection()->removeAll();
        selection()->add(event(0, 0));
        if (c.two) selection()->add(event(1, 0));
        UController::instance().setModifiers(c.shift ? UController::kShift : 0);
        GAction* action = sizeAction(event(0, 0), 0.0, 3.0, c.noSnapping);
        action->setInt("SizeSelection", 1);
        EXPECT_EQ(send(action).done, 1) << c.name;
        UController::instance().setModifiers(0);
        int64 stretched = 0;
        EXPECT_EQ(action->getInt("Time Stretched", stretched) && stretched == 1, c.mode == 2) << c.name;
        action->release();
        ASSERT_EQ(methods.calls.size(), c.two ? 2u : 1u) << c.name;
        for (const SizingMethods::Call& call : methods.calls)
            EXPECT_EQ(call.mode, c.flags) << c.name;
        // The clean-up after the sizing, not with Shift held.
        EXPECT_EQ(neighbourA->overlapQuestions > 0, !c.shift) << c.name;
        EXPECT_EQ(neighbourB->overlapQuestions > 0, c.two && !c.shift) << c.name;
        ASSERT_TRUE(history()->undo()) << c.name;
    }
    area->setSelectToolOption(0);
    PSnapper::releaseZeroCrossingValue();
    GPreferenceManager::setInstance(previous);
    preferences->release();
}

TEST_F(TrackViewListSizingTest, TimeStretchIgnoresTheLimits)
{
    LimitedEvent* limited = addLimited(1, 30.0, 5.0, 36.0);
    area->setSelectToolOption(2);
    GAction* action = sizeAction(limited, 0.0, 4.0);
    EXPECT_EQ(send(action).done, 1);
    EXPECT_EQ(action->getInt("Time Stretched"), 1);
    action->release();
    area->setSelectToolOption(0);
    ASSERT_EQ(methods.calls.size(), 1u);
    EXPECT_DOUBLE_EQ(methods.calls[0].time, 39.0);
}

TEST_F(TrackViewListSizingTest, RefusalsAndNothingToDo)
{
    struct Case
    {
        const char* name;
        int32 mode;
        uint32 trackLock; // the grabbed event's track
        bool unchanged;
        bool withoutObject;
        int32 done;
    };
    const Case cases[] = {
        {"equal rectangles", 0, 0, true, false, 0},
        {"no object", 0, 0, false, true, 0},
        {"a locked track", 0, MEvent::kLocked, false, false, -1},
        // The lock query counts a position lock too.
        {"a position-locked track, other option", 1, MEvent::kPositionLocked, false, false, -1},
        {"a position-locked track, normal sizing", 0, MEvent::kPositionLocked, false, false, -1},
        {"an unlocked track", 0, 0, false, false, 1},
    };
    for (const Case& c : cases)
    {
        tracks[0]->setLockFlag(MEvent::kLocked, false);
        tracks[0]->setLockFlag(MEvent::kPositionLocked, false);
        if (c.trackLock) tracks[0]->setLockFlag(c.trackLock, true);
        area->setSelectToolOption(c.mode);
        const int32 undoBefore = history()->countUndo();
        GAction* action = sizeAction(event(0, 0), 0.0, c.unchanged ? 0.0 : 3.0);
        if (c.withoutObject) action->removeParameter("Object");
        const Answers answers = send(action);
        action->release();
        EXPECT_EQ(answers.query, -1) << c.name;
        EXPECT_EQ(answers.done, c.done) << c.name;
        EXPECT_EQ(history()->countUndo(), undoBefore + (c.done == 1 ? 1 : 0)) << c.name;
        EXPECT_DOUBLE_EQ(endOf(event(0, 0)), c.done == 1 ? 8.0 : 5.0) << c.name;
        if (c.done == 1)
        {
            ASSERT_TRUE(history()->undo());
        }
    }
    area->setSelectToolOption(0);
    tracks[0]->setLockFlag(MEvent::kPositionLocked, false);

    // In the other option a position-locked event is not sized with the
    // grabbed one; a size-locked event never is.
    area->setSelectToolOption(1);
    event(1, 0)->setLockFlag(MEvent::kPositionLocked, true);
    event(2, 0)->setLockFlag(MEvent::kSizeLocked, true);
    selection()->add(event(0, 0));
    selection()->add(event(1, 0));
    selection()->add(event(2, 0));
    GAction* action = sizeAction(event(0, 0), 0.0, 3.0);
    action->setInt("SizeSelection", 1);
    EXPECT_EQ(send(action).done, 1);
    action->release();
    area->setSelectToolOption(0);
    EXPECT_DOUBLE_EQ(endOf(event(0, 0)), 8.0);
    EXPECT_DOUBLE_EQ(endOf(event(1, 0)), 5.0);
    EXPECT_DOUBLE_EQ(endOf(event(2, 0)), 5.0);
}

// Move to Cursor clears the overlaps it makes as the sizing does: one
// clean-up for each run of events of one context, for containers whose
// edits remove overlaps.
using TrackViewListMoveToCursorTest = TrackViewListSizingTest;

TEST_F(TrackViewListMoveToCursorTest, EachMovedRunJoinsItsContextsOverlapCleanUp)
{
    for (const bool overlaps : {true, false})
    {
        methods.overlaps = overlaps;
        // A@0 and B@0 move to the cursor at 10 s, onto 10..15 s, over a
        // neighbour at 12 s in each row; C's neighbour is not touched.
        LimitedEvent* neighbours[] = {addLimited(0, 12.0, 1.0, 100.0), addLimited(1, 12.0, 1.0, 100.0),
                                      addLimited(2, 12.0, 1.0, 100.0)};
        controller->showCursorTime(TTime(TTimeDomain::secondsDomain, 10.0));
        selection()->removeAll();
        selection()->add(event(0, 0));
        selection()->add(event(1, 0));
        auto* action = new GAction("Edit", "Move to Cursor");
        EXPECT_EQ(send(action).done, 1) << overlaps;
        action->release();
        EXPECT_DOUBLE_EQ(event(0, 0)->getStart(), 10.0);
        EXPECT_DOUBLE_EQ(event(1, 0)->getStart(), 10.0);
        EXPECT_EQ(neighbours[0]->overlapQuestions > 0, overlaps);
        EXPECT_EQ(neighbours[1]->overlapQuestions > 0, overlaps);
        EXPECT_EQ(neighbours[2]->overlapQuestions, 0);
        ASSERT_TRUE(history()->undo());
    }
}

// ---------------------------------------------------------------------------
// Snapping across rows, the tool, the drag label and the tempo track

namespace
{

// A row that shows lanes and names the lane under a position, and counts
// its invalidations.
class ProbeTrackView : public PTrackView
{
public:
    using PTrackView::PTrackView;
    bool isLaneMode() const override { return lanes; }
    bool getLaneText(int32 y, Veltraxon::String& text) override
    {
        text = Veltraxon::String(y < 10 ? u"upper" : u"lower");
        return true;
    }
    bool invalidRect(const Veltraxon::Rect& rect) override
    {
        ++invalidations;
        return PTrackView::invalidRect(rect);
    }
    bool lanes = false;
    int32 invalidations = 0;
};

} // namespace

class TrackViewListSnapTest : public TrackViewListSizingTest
{
protected:
    void SetUp() override
    {
        TrackViewListSizingTest::SetUp();
        snapper = dynamic_cast<PSnapper*>(controller->getSnapper());
        ASSERT_NE(snapper, nullptr);
        snapper->setMode(PSnapper::kShuffle);
        controller->getSnapValue()->setValue(1);
    }
    void TearDown() override
    {
        if (pack) pack->releaseRef();
        TrackViewListSizingTest::TearDown();
    }
    int32 rowY(int32 row)
    {
        const URect frame = area->getTrackViewAt(row)->getFrameRect();
        return (frame.top + frame.bottom) / 2;
    }
    // A drag of the event that starts in the row given.
    void startDrag(MEvent* dragged, int32 row)
    {
        Veltraxon::Point at(pixelOf(dragged->getStart()), rowY(row));
        area->localToGlobal(at);
        UController::instance().setMousePosition(at.x, at.y);
        if (pack) pack->releaseRef();
        pack = new UDragPack(dragged, area, 0);
        ASSERT_EQ(pack->getStartPoint().y, rowY(row));
    }
    // The time a drag to `seconds` over row `row` snaps to; -1 when refused.
    double snapped(double seconds, int32 y, CmObject* object)
    {
        TTime time(TTimeDomain::secondsDomain, seconds);
        if (!area->snapTime(time, y, object, 0)) return -1.0;
        return time.seconds();
    }

    // The row's child becomes a probe over the same track and context (the
    // children are the rows); restoreRow puts the row's own view back.
    ProbeTrackView* swapRow(int32 row)
    {
        PTrackView* own = area->getTrackViewAt(row);
        auto* probe = new ProbeTrackView(own->getTrack(), own->getFirstContext());
        probe->setTimeScale(own->getTimeScale());
        probe->setFrameRect(own->getFrameRect(), false);
        area->removeView(own); // its reference comes to the fixture
        area->insertView(row, probe);
        swapped[row] = own;
        return probe;
    }
    void restoreRow(int32 row)
    {
        PTrackView* probe = area->getTrackViewAt(row);
        area->removeView(probe);
        probe->releaseRef();
        area->insertView(row, swapped[row]);
        swapped.erase(row);
    }

    PSnapper* snapper = nullptr;
    UDragPack* pack = nullptr;
    std::map<int32, PTrackView*> swapped;
};

TEST_F(TrackViewListSnapTest, ADraggedSelectionPacksAmongTheEventsOfTheRowUnderThePointer)
{
    // A's event at 10 s dragged: to 11 s over B it lands on B's event start
    // (10 s), to 13 s on its end (15 s), both in B's node.
    selection()->add(event(0, 1));
    startDrag(event(0, 1), 0);
    EXPECT_DOUBLE_EQ(snapped(11.0, rowY(1), pack), 10.0);
    EXPECT_DOUBLE_EQ(snapped(13.0, rowY(1), pack), 15.0);

    // A row in another time domain refuses the group; so does a drag past
    // the last row, a drag without selected events there and no pack at all.
    MContext* third = area->getTrackViewAt(2)->getFirstContext();
    const TTimeDomain linear = third->getDomain();
    third->setDomain(TTimeDomain(root->getTempoTrack(), root->getSignatureTrack()));
    EXPECT_EQ(snapped(13.0, rowY(2), pack), -1.0);
    third->setDomain(linear);
    EXPECT_DOUBLE_EQ(snapped(13.0, rowY(2), pack), 15.0);
    EXPECT_EQ(snapped(13.0, area->getContentHeight() + 500, pack), -1.0);
    EXPECT_EQ(snapped(13.0, rowY(1), nullptr), -1.0);
    selection()->removeAll();
    EXPECT_EQ(snapped(13.0, rowY(1), pack), -1.0);

    // Above the first row is the first row.
    selection()->add(event(1, 1));
    startDrag(event(1, 1), 1);
    EXPECT_DOUBLE_EQ(snapped(11.0, -100, pack), snapped(11.0, rowY(0), pack));

    // Another snap mode: the time view's snapping, no group.
    snapper->setMode(PSnapper::kGrid);
    for (const double seconds : {13.25, 31.0})
    {
        TTime own(TTimeDomain::secondsDomain, seconds);
        TTime base(TTimeDomain::secondsDomain, seconds);
        EXPECT_EQ(area->snapTime(own, rowY(1), pack, 0), area->MTimeView::snapTime(base, rowY(1), pack, 0));
        EXPECT_DOUBLE_EQ(own.seconds(), base.seconds());
    }
}

TEST_F(TrackViewListSnapTest, TheRangeToolTakesContentsAlongAndOtherToolsAreLeftAlone)
{
    auto* range = new PRangeSelectTool;
    area->setTool(range);
    EXPECT_EQ(area->getTool(), range);
    EXPECT_NE(range->getToolState() & PRangeSelectTool::kDragsContents, 0u);
    auto* select = new GSelectTool;
    const uint32 before = select->getFlags();
    area->setTool(select);
    EXPECT_EQ(select->getFlags(), before);
    area->setTool(nullptr);
    range->releaseRef();
    select->releaseRef();
}

TEST_F(TrackViewListSnapTest, TheDragLabelNamesTheLaneOfARowThatShowsLanes)
{
    snapper->setMode(PSnapper::kGrid);
    controller->getSnapValue()->setValue(0);
    startDrag(event(0, 1), 0);
    auto labelAt = [&](int32 y)
    {
        Veltraxon::String label;
        EXPECT_TRUE(area->getDropLabel(Veltraxon::Point(pixelOf(12.0), y), pack, label));
        label.toWideString();
        return std::u16string(label.text16() ? label.text16() : u"");
    };
    const std::u16string plain = labelAt(rowY(1));
    EXPECT_EQ(plain.find(u" / "), std::u16string::npos);
    ProbeTrackView* probe = swapRow(1);
    const int32 top = probe->getFrameRect().top;
    EXPECT_EQ(labelAt(top + 2), plain); // no lanes shown
    probe->lanes = true;
    EXPECT_EQ(labelAt(top + 2), plain + u" / upper");
    EXPECT_EQ(labelAt(top + 12), plain + u" / lower");
    restoreRow(1);
}

TEST_F(TrackViewListSnapTest, TempoChangesRedrawOnlyRowsWithMusicalContent)
{
    MEvent* tempo = area->getFollowedTempoTrack();
    ASSERT_NE(tempo, nullptr);
    ASSERT_EQ(tempo, dynamic_cast<MEvent*>(root->getTempoTrackEvent()));
    ProbeTrackView* linearRow = swapRow(0);
    ProbeTrackView* musicalRow = swapRow(1);
    MContext* musical = musicalRow->getFirstContext();
    const TTimeDomain linear = musical->getDomain();
    musical->setDomain(TTimeDomain(root->getTempoTrack(), root->getSignatureTrack()));
    area->update(tempo, 0);
    EXPECT_EQ(linearRow->invalidations, 0);
    EXPECT_GT(musicalRow->invalidations, 0);
    musical->setDomain(linear);

    // With a range selection the display is marked too.
    auto* range = new PRangeSelection(area, nullptr);
    area->setSelection(range);
    area->setViewerFlags(area->getViewerFlags() & ~PTrackViewList::kSelectionDisplayDirty);
    area->update(tempo, 0);
    EXPECT_TRUE(area->hasViewerFlag(PTrackViewList::kSelectionDisplayDirty));
    restoreRow(1);
    restoreRow(0);
}
