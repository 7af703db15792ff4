// The track view in the event area: the time editor's lane view stands for
// the event area, a PTrackView of the fixture's track inside it shows the
// track's parts (the first one 10..20 s). The view's events take the full
// row less its last pixel; the selection, content zoom and tool mode are the
// area's; events the view's context does not hold are the area's to place.

#include "tessel/tests/editors/timeview/mtimeviewtesting.h"

#include "base/containers/cmlinkedlist.h"
#include "editors/range/prangeselection.h"
#include "editors/tracklist/ptrackview.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/views/udragpack.h"
#include "gui/views/uscale.h"

using namespace MTimeViewTesting;

namespace
{

// The area's content zoom, which a plain event view has at 1.
class ZoomedEventView : public TestEventView
{
public:
    using TestEventView::TestEventView;
    double getContentZoom() override { return 2.5; }
};

// Counts the notices the track's controller hears before the view's own.
class NoticeCounter : public CmObject
{
public:
    void update(CmObject* sender, int32 code) override { notices.push_back({sender, code}); }
    std::vector<std::pair<CmObject*, int32>> notices;
};

} // namespace

class TrackViewTest : public MTimeViewTest
{
protected:
    static constexpr int32 kRowTop = 40;
    static constexpr int32 kRowHeight = 30;

    void SetUp() override
    {
        MTimeViewTest::SetUp();
        trackView = new PTrackView(track, trackContext);
        trackView->setTimeScale(scale());
        trackView->setFrameRect(URect(0, kRowTop, view()->getWidth(), kRowTop + kRowHeight), false);
        view()->addView(trackView);
    }
    void TearDown() override
    {
        if (trackView->getParent()) trackView->getParent()->removeView(trackView);
        trackView->releaseRef();
        MTimeViewTest::TearDown();
    }
    ViewPart* addPart(double start, double length)
    {
        auto* node = new MListNode(u"Part");
        auto* made = new ViewPart(node);
        node->releaseRef();
        made->start = start;
        made->length = length;
        insertEvent(trackContent, made);
        return made;
    }

    PTrackView* trackView = nullptr;
};

TEST_F(TrackViewTest, EventsTakeTheWholeRowLessItsLastPixelAndTheSelectionTheirSpan)
{
    ViewPart* second = addPart(30.0, 5.0);
    URect rect;
    ASSERT_TRUE(trackView->getEventRect(part, trackContext, rect));
    EXPECT_EQ(rect, URect(pixelOf(10.0), 0, pixelOf(20.0), kRowHeight - 1));
    EXPECT_FALSE(trackView->getEventRect(nullptr, trackContext, rect));

    // Nothing selected: an empty span.
    EXPECT_FALSE(trackView->getSelectionRect(nullptr, rect));
    EXPECT_TRUE(rect.isEmpty());
    // The area's selection is the view's; its span covers the whole row.
    GSelection* selection = view()->getSelection();
    ASSERT_EQ(trackView->getSelection(), selection);
    selection->add(part);
    selection->add(second);
    ASSERT_TRUE(trackView->getSelectionRect(nullptr, rect));
    EXPECT_EQ(rect, URect(pixelOf(10.0), 0, pixelOf(35.0), kRowHeight));
    // An event of a part's content is no event of this row.
    GSelection* inner = view()->getSelection();
    inner->removeAll();
    inner->add(addEvent(1.0, 1.0));
    EXPECT_FALSE(trackView->getSelectionRect(nullptr, rect));
}

TEST_F(TrackViewTest, TimeRangesComeFromTheRowsEventsAndAZeroLengthEventCountsWithItsStart)
{
    TTime start, end;
    ASSERT_TRUE(trackView->getEventsTimeRange(start, end));
    EXPECT_DOUBLE_EQ(start.seconds(), 10.0);
    EXPECT_DOUBLE_EQ(end.seconds(), 20.0);
    ViewPart* empty = addPart(40.0, 0.0);
    ASSERT_TRUE(trackView->getEventsTimeRange(start, end));
    EXPECT_DOUBLE_EQ(end.seconds(), 40.0);

    // One selected event: its span, the zero-length one with its start.
    GSelection* selection = view()->getSelection();
    selection->add(empty);
    double from = 0.0, to = 0.0;
    ASSERT_TRUE(trackView->getSelectionRange(nullptr, from, to));
    EXPECT_DOUBLE_EQ(from, 40.0);
    EXPECT_DOUBLE_EQ(to, 40.0);
    selection->removeAll();
    selection->add(part);
    ASSERT_TRUE(trackView->getSelectionRange(nullptr, from, to));
    EXPECT_DOUBLE_EQ(from, 10.0);
    EXPECT_DOUBLE_EQ(to, 20.0);

    // A view without events has no range.
    auto* lone = new PTrackView;
    EXPECT_FALSE(lone->getEventsTimeRange(start, end));
    lone->releaseRef();
}

TEST_F(TrackViewTest, TheEnclosingAreaAnswersSelectionZoomToolModeAndForeignEvents)
{
    RowEvent* inPart = addEvent(1.0, 1.0);
    // The row's own context holds its parts; the area finds the others.
    EXPECT_EQ(trackView->contextOfEvent(part), trackContext);
    EXPECT_EQ(trackView->contextOfEvent(inPart), partContext);
    view()->setSelectToolOption(1);
    EXPECT_EQ(trackView->selectToolMode(), 1);
    EXPECT_DOUBLE_EQ(trackView->getContentZoom(), 1.0);

    auto* zoomed = new ZoomedEventView(URect(0, 0, 600, 100));
    view()->removeView(trackView);
    zoomed->addView(trackView);
    EXPECT_DOUBLE_EQ(trackView->getContentZoom(), 2.5);
    zoomed->removeView(trackView);
    zoomed->releaseRef();

    // Alone: no selection, no foreign events, the view's own tool mode.
    EXPECT_EQ(trackView->getSelection(), nullptr);
    EXPECT_EQ(trackView->contextOfEvent(inPart), nullptr);
    EXPECT_EQ(trackView->contextOfEvent(part), trackContext);
    EXPECT_EQ(trackView->selectToolMode(), 0);
    GSelection* none = nullptr;
    URect rect;
    EXPECT_FALSE(trackView->getSelectionRect(none, rect));
    EXPECT_FALSE(trackView->getRangeRect(rect));
}

TEST_F(TrackViewTest, TheAreasRangeSelectionBecomesTheRowsRectOnlyOnASelectedRow)
{
    URect rect;
    EXPECT_FALSE(trackView->getRangeRect(rect)) << "an event selection has no range";
    // Rows of the area 30 pixels each: the row's top (40) lies in row 1.
    UScale rows(1.0, 1.0, 1.0);
    rows.setCellSize(30);
    rows.setRowCount(4);
    auto* range = new PRangeSelection(view(), &rows);
    range->setRange(seconds(12.0), seconds(14.0));
    range->selectRows(1, 1);
    view()->setSelection(range);
    ASSERT_TRUE(trackView->getRangeRect(rect));
    EXPECT_EQ(rect.left, pixelOf(12.0));
    EXPECT_EQ(rect.right, pixelOf(14.0));
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.bottom, kRowHeight);
    range->selectRows(2, 3);
    EXPECT_FALSE(trackView->getRangeRect(rect)) << "the range holds other rows";
    view()->setSelection(nullptr);
}

TEST_F(TrackViewTest, IsTheTracksEditUnitAndItsControllerHearsNoticesFirst)
{
    // The entry holds the view through the edit unit: one object, counted.
    void* found = nullptr;
    ASSERT_EQ(trackView->queryInterface(Veltraxon::IEditUnit::iid, &found), Veltraxon::kResultOk);
    auto* unit = static_cast<Veltraxon::IEditUnit*>(found);
    EXPECT_EQ(static_cast<Veltraxon::IEditUnit*>(trackView), unit);
    const int32 held = trackView->getRefCount();
    unit->release();
    EXPECT_EQ(trackView->getRefCount(), held - 1);
    FAttributes attributes;
    EXPECT_FALSE(unit->storeState(attributes));
    EXPECT_FALSE(unit->restoreState(attributes));
    EXPECT_EQ(unit->maxValue(), -1);
    EXPECT_TRUE(trackView->isSingleLane());
    EXPECT_FALSE(trackView->isLaneMode());
    EXPECT_EQ(trackView->laneAt(5), -1);
    // The view shows its selection from the start.
    EXPECT_TRUE(trackView->hasViewerFlag(PTimeView::kSelectionShown));

    auto* counter = new NoticeCounter;
    track->setObject(MEvent::kControllerId, counter, 1, 3);
    trackView->update(part, 77);
    ASSERT_EQ(counter->notices.size(), 1u);
    EXPECT_EQ(counter->notices[0], std::make_pair(static_cast<CmObject*>(part), 77));
    track->setObject(MEvent::kControllerId, nullptr, 1, 3);
}

TEST_F(TrackViewTest, MovesGoToTheImageAloneAndDragsAreKnownBySource)
{
    EXPECT_FALSE(trackView->onMouseMove(Point(10, 10))) << "no image";
    auto* image = new TestImage(trackView);
    trackView->setViewImage(image);
    EXPECT_FALSE(trackView->onMouseMove(Point(10, 10)));
    image->takesMoves = true;
    EXPECT_TRUE(trackView->onMouseMove(Point(12, 10)));
    EXPECT_EQ(image->moves.size(), 2u);

    auto* own = new UDragPack(part, trackView, 0);
    auto* other = new UDragPack(part, view(), 0);
    EXPECT_TRUE(trackView->isDragSource(own));
    EXPECT_FALSE(trackView->isDragSource(other));
    EXPECT_FALSE(trackView->isDragSource(nullptr));
    own->releaseRef();
    other->releaseRef();
}

TEST_F(TrackViewTest, FindsAndMarksItsTrackListAreaAndKnowsTracksInsideFolders)
{
    EXPECT_EQ(trackView->findTrackViewList(), nullptr);
    EXPECT_FALSE(trackView->markTrackViewList());
    view()->removeView(trackView);
    auto* area = new PTrackViewList(URect(0, 0, 600, 100), nullptr);
    auto* holder = new UView(URect(0, 0, 600, 100));
    area->addView(holder);
    holder->addView(trackView);
    EXPECT_EQ(trackView->findTrackViewList(), area);
    EXPECT_TRUE(trackView->markTrackViewList());
    EXPECT_EQ(area->getViewerFlags() & PTrackView::kTrackViewListMark, PTrackView::kTrackViewListMark);
    holder->removeView(trackView);
    area->releaseRef();

    // A track inside the fixture's track (its content node) is inside
    // whatever holds that track; the root's tracks hold nothing further up.
    auto* nestedContent = new MListNode(u"Nested");
    auto* nested = new MidiPartTesting::PartTestTrack(nestedContent);
    nestedContent->releaseRef();
    insertEvent(trackContent, nested);
    CmLinkedList container;
    EXPECT_FALSE(PTrackView::isTrackInside(nested, container));
    container.add(part);
    EXPECT_FALSE(PTrackView::isTrackInside(nested, container));
    container.add(track);
    EXPECT_TRUE(PTrackView::isTrackInside(nested, container));
    EXPECT_TRUE(PTrackView::isTrackInside(track, container));
    container.removeAll();
    container.add(nested);
    EXPECT_FALSE(PTrackView::isTrackInside(track, container)) << "a track is not inside what it holds";
    container.removeAll();
}
