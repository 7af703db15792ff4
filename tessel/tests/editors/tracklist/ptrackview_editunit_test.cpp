// A track row as the event area asks it through its edit unit: the lane
// geometry of a track that shows lanes, the selection's rectangle and span
// over the row's own context, the hit at a time, and the overlay container
// answering with its front view's unit in its own coordinates.

#include "tessel/tests/editors/timeview/mtimeviewtesting.h"

#include "editors/automation/moverlaytimeview.h"
#include "editors/range/prangeselection.h"
#include "editors/tracklist/ptrackview.h"
#include "gui/views/udragpack.h"
#include "gui/views/uscale.h"

using namespace MTimeViewTesting;

namespace
{

// A track whose lane display is the test's switch.
class LaneTrack : public MidiPartTesting::PartTestTrack
{
public:
    using PartTestTrack::PartTestTrack;
    bool usesLanes() const override { return lanes; }
    bool lanes = true;
};

// The query adds a reference, which is given back at once. The result is therefore borrowed: it is
// valid while the view lives, and callers must not release it. It is null when the view does not
// offer the interface.
Veltraxon::IEditUnit* unitOf(UView* view)
{
    void* face = nullptr;
    if (view->queryInterface(Veltraxon::IEditUnit::iid, &face) != Veltraxon::kResultOk) return nullptr;
    auto* unit = static_cast<Veltraxon::IEditUnit*>(face);
    unit->release();
    return unit;
}

} // namespace

// Puts a row of a lane track into the event area. The fixture keeps its own references to the row,
// its context and the track's content, so tests may move the row to another parent and still rely
// on `TearDown` to dispose of it.
class TrackViewEditUnitTest : public MTimeViewTest
{
protected:
    // The row's place in the area. The unit counts from the row's own top, so the expected y
    // values in the tests do not contain these 40 pixels.
    static constexpr int32 kRowTop = 40;

    // The base set-up has to run first, as it provides the area, the root and the root context
    // used here. The track must exist before the context that is built on it, and the context
    // before the row.
    void SetUp() override
    {
        MTimeViewTest::SetUp();
        laneTrack = new LaneTrack(laneContent);
        insertEvent(top, laneTrack);
        laneContent->setRoot(root);
        laneContext = new MEditContext(*rootContext, laneTrack);
        row = makeRow(laneTrack, laneContext, 30);
        view()->addView(row);
    }
    void TearDown() override
    {
        // `plainRow` is null unless a test made one, and a test may have taken a row out of its
        // parent already, hence both checks. A row is detached before its release, so that no
        // parent keeps it as a child.
        for (PTrackView* each : {row, plainRow})
            if (each)
            {
                if (each->getParent()) each->getParent()->removeView(each);
                each->releaseRef();
            }
        // The rows are gone by now, so nothing shows this context any more. The base class comes
        // last because the area and the root belong to it.
        laneContext->releaseRef();
        laneContent->releaseRef();
        MTimeViewTest::TearDown();
    }
    // Returns a row without a parent, holding its creation reference. It shares the area's time
    // scale and width, so times map to the same x positions in both.
    PTrackView* makeRow(MTrackEvent* shown, MContext* context, int32 height)
    {
        auto* made = new PTrackView(shown, context);
        made->setTimeScale(scale());
        made->setFrameRect(URect(0, kRowTop, view()->getWidth(), kRowTop + height), false);
        return made;
    }
    RowEvent* addLaneEvent(double start, double length, int32 lane)
    {
        auto* event = new RowEvent(start, length, lane);
        insertEvent(laneContent, event);
        return event;
    }
    // Moves only the bottom edge. The top stays at `kRowTop`, so the height alone changes the size
    // of the lanes.
    void setRowHeight(int32 height)
    {
        row->setFrameRect(URect(0, kRowTop, view()->getWidth(), kRowTop + height), false);
    }

    MListNode* laneContent = new MListNode(u"Lanes");
    LaneTrack* laneTrack = nullptr;
    MEditContext* laneContext = nullptr;
    PTrackView* row = nullptr;
    PTrackView* plainRow = nullptr;
};

TEST_F(TrackViewEditUnitTest, LanesCountTheTracksLanesPlusOneOrTwoAndNeverShrinkBelowAPixel)
{
    addLaneEvent(1.0, 2.0, 0);
    RowEvent* upper = addLaneEvent(4.0, 2.0, 1);
    // A height of 30 over three lanes gives 10 pixels each, so y 25 lies in lane 2, and 40 over
    // four lanes puts y 35 in lane 3. The event in lane 1 starts 2 pixels below the lane's top: 10
    // + 2 = 12, down to 20. At a height of 2 the lanes are held at one pixel, so y 2 is lane 2,
    // and the event's top of 1 + 2 = 3 pulls its bottom along to 3. Without lanes it takes 0 to
    // 29, the row less its last pixel.
    struct Case
    {
        const char* what;
        bool lanes;
        uint16 mode;
        int32 height;
        int32 y;
        bool found;
        int32 lane;
        int32 upperTop, upperBottom;
        bool extraLane;
    };
    // Two lanes in use: three lanes, four in mode 2.
    const Case cases[] = {
        {"mode 0, 10 px lanes", true, 0, 30, 25, true, 2, 12, 20, false},
        {"mode 2, 10 px lanes", true, 2, 40, 35, true, 3, 12, 20, true},
        {"mode 1 counts as mode 0", true, 1, 30, 9, true, 0, 12, 20, false},
        {"lower than its lane count", true, 0, 2, 2, true, 2, 3, 3, false},
        {"no lanes shown", false, 0, 30, 25, false, -1, 0, 29, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        laneTrack->lanes = c.lanes;
        laneTrack->setLaneMode(c.mode);
        setRowHeight(c.height);
        Veltraxon::IEditUnit* unit = unitOf(row);
        ASSERT_NE(unit, nullptr);
        int32 lane = -1;
        EXPECT_EQ(unit->laneAt(c.y, lane), c.found);
        // A miss is judged by the return value, so the lane is compared only on a hit. The row's
        // own `laneAt` has no separate result and reports a miss as -1.
        EXPECT_EQ(c.found ? lane : -1, c.lane);
        EXPECT_EQ(row->laneAt(c.y), c.lane);
        EXPECT_EQ(row->isLaneMode(), c.lanes);
        EXPECT_EQ(unit->refusesVerticalMove(nullptr), !c.lanes);
        EXPECT_EQ(unit->showsExtraLane(), c.extraLane);
        URect rect;
        ASSERT_TRUE(unit->eventRect(upper, laneContext, rect));
        EXPECT_EQ(rect, URect(pixelOf(4.0), c.upperTop, pixelOf(6.0), c.upperBottom));
    }
    URect rect;
    EXPECT_FALSE(unitOf(row)->eventRect(nullptr, laneContext, rect));
}

TEST_F(TrackViewEditUnitTest, ARowWithoutTrackHasNoLanesAndRefusesVerticalMoves)
{
    // Made without track, context, time scale or frame. Keeping it in the fixture's field lets
    // `TearDown` remove and release it.
    plainRow = new PTrackView;
    view()->addView(plainRow);
    Veltraxon::IEditUnit* unit = unitOf(plainRow);
    // An odd start value shows that a failed call leaves the lane untouched and does not write -1
    // or 0.
    int32 lane = 7;
    EXPECT_FALSE(unit->laneAt(3, lane));
    EXPECT_EQ(lane, 7);
    EXPECT_TRUE(unit->refusesVerticalMove(nullptr));
    EXPECT_FALSE(unit->showsExtraLane());
    EXPECT_EQ(unit->currentContext(), nullptr);
    EXPECT_TRUE(unit->contextList().empty());
    // The result is null and not an empty iterator, so callers have to check it before they walk.
    EXPECT_EQ(unit->newEventIterator(0, nullptr), nullptr);
    TTime start, end;
    EXPECT_FALSE(unit->eventsSpan(start, end));
}

TEST_F(TrackViewEditUnitTest, TheRowAnswersThroughTheInterfaceForItsContextFlagsAndDrags)
{
    // The first event covers 2 to 5 s and the second is a point at 8 s, which makes the span asked
    // for below 2 to 8 s.
    RowEvent* first = addLaneEvent(2.0, 3.0, 0);
    addLaneEvent(8.0, 0.0, 0);
    Veltraxon::IEditUnit* unit = unitOf(row);
    EXPECT_EQ(unit->pageSize(), 1);
    EXPECT_EQ(unit->currentContext(), laneContext);
    EXPECT_EQ(unit->firstContext(), laneContext);
    ASSERT_EQ(unit->contextList().size(), 1u);
    EXPECT_TRUE(unit->showsContext(laneContext));
    EXPECT_FALSE(unit->showsContext(nullptr));
    EXPECT_FALSE(unit->lanesCountUpward());
    EXPECT_FALSE(unit->wantsSimpleFeedback(first));
    EXPECT_FALSE(unit->showEvent(first, true));

    // The iterator walks the context's events; the caller releases it.
    MAccessor* events = unit->newEventIterator(0, nullptr);
    ASSERT_NE(events, nullptr);
    int32 walked = 0;
    while (events->next())
        ++walked;
    events->release();
    EXPECT_EQ(walked, 2);

    // The events' span counts the zero-length one with its start.
    TTime start, end;
    ASSERT_TRUE(unit->eventsSpan(start, end));
    EXPECT_DOUBLE_EQ(start.seconds(), 2.0);
    EXPECT_DOUBLE_EQ(end.seconds(), 8.0);

    struct Flag
    {
        void (Veltraxon::IEditUnit::*set)(bool);
        uint32 bit;
    };
    for (const Flag& flag : {Flag{&Veltraxon::IEditUnit::setSelectionNoted, PTimeView::kSelectionShown},
                             Flag{&Veltraxon::IEditUnit::setFrontFlagA, 0x4000u},
                             Flag{&Veltraxon::IEditUnit::setFrontFlagB, 0x8000u}})
    {
        SCOPED_TRACE(flag.bit);
        // Each flag is switched off before it is switched on, since one that was already set would
        // make the second step prove nothing. The other bits are noted beforehand to compare them
        // after both steps.
        const uint32 others = row->getViewerFlags() & ~flag.bit;
        (unit->*flag.set)(false);
        EXPECT_FALSE(row->hasViewerFlag(flag.bit));
        (unit->*flag.set)(true);
        EXPECT_TRUE(row->hasViewerFlag(flag.bit));
        EXPECT_EQ(row->getViewerFlags() & ~flag.bit, others) << "no other bit changes";
    }

    // Both packs carry the same event and differ in their source view alone, so the answer must
    // come from the source.
    auto* own = new UDragPack(first, row, 0);
    auto* other = new UDragPack(first, view(), 0);
    EXPECT_TRUE(unit->takesDrag(own));
    EXPECT_FALSE(unit->takesDrag(other));
    own->releaseRef();
    other->releaseRef();
}

TEST_F(TrackViewEditUnitTest, TheEventAtATimeIsTheTopmostCoveringItAndAPointEventOnlyAtItsStart)
{
    // The two events overlap from 3 to 5 s, and there the upper one wins, as at 3.5. A start
    // belongs to its event, as 1.0 shows, and an end does not: at 7.0 nothing is found. The marker
    // has no length, so it is hit at exactly 10.0 and missed at 10.1.
    RowEvent* lower = addLaneEvent(1.0, 4.0, 0);
    RowEvent* upper = addLaneEvent(3.0, 4.0, 1);
    RowEvent* marker = addLaneEvent(10.0, 0.0, 0);
    struct Case
    {
        double seconds;
        MEvent* expected;
    };
    const Case cases[] = {
        {0.5, nullptr}, {1.0, lower},   {3.5, upper},    {5.0, upper},
        {7.0, nullptr}, {10.0, marker}, {10.1, nullptr},
    };
    Veltraxon::IEditUnit* unit = unitOf(row);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.seconds);
        // Both are reset for each case, so a miss must leave them null and cannot show the hit of
        // the case before.
        MEvent* event = nullptr;
        MContext* context = nullptr;
        EXPECT_EQ(unit->eventAtTime(event, context, c.seconds, 0), c.expected != nullptr);
        EXPECT_EQ(event, c.expected);
        EXPECT_EQ(context, c.expected ? laneContext : nullptr);
    }
}

TEST_F(TrackViewEditUnitTest, SelectionRectAndSpanCoverOnlyTheRowsContextAndARangeGivesItsSpan)
{
    RowEvent* a = addLaneEvent(2.0, 3.0, 0);
    RowEvent* b = addLaneEvent(6.0, 1.0, 1);
    Veltraxon::IEditUnit* unit = unitOf(row);
    GSelection* selection = view()->getSelection();
    ASSERT_EQ(row->getSelection(), selection);

    // Nothing of the row selected: a zeroed rectangle and no span, even
    // with an event of another track in the selection.
    selection->add(part);
    // Filled with other values on purpose, so that the zeroed result is seen to be written by the
    // failing call.
    URect rect(1, 2, 3, 4);
    EXPECT_FALSE(unit->selectionRect(nullptr, rect));
    EXPECT_EQ(rect, URect());
    double start = -1.0, end = -1.0;
    EXPECT_FALSE(unit->selectionSpan(nullptr, start, end));

    selection->add(a);
    selection->add(b);
    // The other track's event is still selected but adds nothing. The rectangle runs from the
    // start of `a` at 2 s to the end of `b` at 6 + 1 = 7 s and takes the full row height, not the
    // lanes of the two events.
    ASSERT_TRUE(unit->selectionRect(nullptr, rect));
    EXPECT_EQ(rect, URect(pixelOf(2.0), 0, pixelOf(7.0), 30));
    ASSERT_TRUE(unit->selectionSpan(nullptr, start, end));
    EXPECT_DOUBLE_EQ(start, 2.0);
    EXPECT_DOUBLE_EQ(end, 7.0);
    selection->removeAll();

    // A range selection over the row: its span and its rectangle.
    UScale rows(1.0, 1.0, 1.0);
    // With cells of 30 pixels, the row's top at 40 falls into row 1 (30 to 60). Selecting row 1
    // therefore meets this track row, and selecting row 3 misses it.
    rows.setCellSize(30);
    rows.setRowCount(4);
    auto* range = new PRangeSelection(view(), &rows);
    range->setRange(seconds(12.0), seconds(14.0));
    range->selectRows(1, 1);
    view()->setSelection(range);
    // No event is selected any more, so these times can only come from the range.
    ASSERT_TRUE(unit->selectionSpan(nullptr, start, end));
    EXPECT_DOUBLE_EQ(start, 12.0);
    EXPECT_DOUBLE_EQ(end, 14.0);
    ASSERT_TRUE(unit->rangeSelectionRect(rect));
    EXPECT_EQ(rect, URect(pixelOf(12.0), 0, pixelOf(14.0), 30));
    range->selectRows(3, 3);
    EXPECT_FALSE(unit->rangeSelectionRect(rect)) << "the range holds another row";
    view()->setSelection(nullptr);
    EXPECT_FALSE(unit->rangeSelectionRect(rect)) << "an event selection has no range";
}

TEST_F(TrackViewEditUnitTest, TheOverlayAnswersWithItsFrontViewInItsOwnCoordinates)
{
    RowEvent* upper = addLaneEvent(4.0, 2.0, 1);
    addLaneEvent(1.0, 1.0, 0);
    // The row has to leave the area before it can become a child of the overlay further down.
    // Until then the overlay has no front view.
    view()->removeView(row);
    auto* overlay = new MOverlayTimeView(URect(0, kRowTop, view()->getWidth(), kRowTop + 40));
    overlay->setTimeScale(scale());
    view()->addView(overlay);
    Veltraxon::IEditUnit* unit = unitOf(overlay);
    ASSERT_NE(unit, nullptr);

    // Without a front view: no lanes, no rectangles, vertical moves refused.
    int32 lane = -1;
    EXPECT_FALSE(unit->laneAt(10, lane));
    EXPECT_TRUE(unit->refusesVerticalMove(nullptr));
    URect rect(1, 1, 2, 2);
    EXPECT_FALSE(unit->selectionRect(nullptr, rect));
    EXPECT_EQ(rect, URect());
    EXPECT_EQ(unit->currentContext(), nullptr);

    // The lane row lies 10 pixels down in the container, 30 high: lanes of
    // 10 pixels from there.
    row->setFrameRect(URect(0, 10, view()->getWidth(), 40), false);
    overlay->addView(row);
    ASSERT_EQ(overlay->getFrontView(), row);
    // The container's y of 35 is 25 within the row, which is lane 2 with lanes of 10 pixels.
    EXPECT_TRUE(unit->laneAt(35, lane));
    EXPECT_EQ(lane, 2);
    EXPECT_FALSE(unit->refusesVerticalMove(nullptr));
    EXPECT_EQ(unit->currentContext(), laneContext);
    ASSERT_TRUE(unit->eventRect(upper, laneContext, rect));
    // The row itself would answer 12 to 20 for lane 1. The container adds the row's offset of 10,
    // which gives 22 to 30.
    EXPECT_EQ(rect, URect(pixelOf(4.0), 22, pixelOf(6.0), 30));
    view()->getSelection()->add(upper);
    ASSERT_TRUE(unit->selectionRect(nullptr, rect));
    // The selection takes the whole row, 0 to 30, moved down by the same 10 pixels. Times and x
    // positions need no shift, as the row starts at the container's left edge.
    EXPECT_EQ(rect, URect(pixelOf(4.0), 10, pixelOf(6.0), 40));
    double start = 0.0, end = 0.0;
    ASSERT_TRUE(unit->selectionSpan(nullptr, start, end));
    EXPECT_DOUBLE_EQ(start, 4.0);
    EXPECT_DOUBLE_EQ(end, 6.0);
    MEvent* event = nullptr;
    MContext* context = nullptr;
    ASSERT_TRUE(unit->eventAtTime(event, context, 5.0, 0));
    EXPECT_EQ(event, upper);

    // Flags of the front view, not of the container.
    unit->setFrontFlagA(true);
    EXPECT_TRUE(row->hasViewerFlag(0x4000));
    EXPECT_FALSE(overlay->hasViewerFlag(0x4000));

    // The row leaves the overlay before the overlay is released, so `TearDown` finds it without a
    // parent and only has to give back its reference.
    view()->getSelection()->removeAll();
    overlay->removeView(row);
    view()->removeView(overlay);
    overlay->releaseRef();
}
