// The event time view's contexts and selection: activating a context and
// scrolling it into view near the visible edges, the auto-selection under
// the cursor, the selection's time span and the contexts' span.
#include "tessel/tests/editors/timeview/mtimeviewtesting.h"

#include "base/containers/cmlinkedlist.h"
#include "gui/editing/gselection.h"

using namespace MTimeViewTesting;
using Veltraxon::Rect;

namespace
{

class TimeViewContextTest : public MTimeViewTest
{
protected:
    void SetUp() override
    {
        MTimeViewTest::SetUp();
        secondPart = new ViewPart(secondContent);
        secondPart->start = 30.0;
        secondPart->length = 10.0;
        insertEvent(trackContent, secondPart);
        secondContent->setRoot(root);
        secondContext = new MEditContext(*trackContext, secondPart);
        view()->addContext(secondContext);
    }
    void TearDown() override
    {
        MTimeViewTest::TearDown();
        secondContext->releaseRef();
        secondContent->releaseRef();
    }

    void showRange(double left, double right)
    {
        ASSERT_TRUE(controller->setVisibleRange(seconds(left), seconds(right), true, false, 0));
    }
    double visibleLeft()
    {
        TTime left, right;
        controller->getVisibleRange(left, right);
        return left.seconds();
    }
    double visibleLength()
    {
        TTime left, right;
        controller->getVisibleRange(left, right);
        return right.seconds() - left.seconds();
    }

    MListNode* secondContent = new MListNode(u"Second");
    ViewPart* secondPart = nullptr;
    MEditContext* secondContext = nullptr;
};

} // namespace

TEST_F(TimeViewContextTest, ActivationAnswersFalseForAForeignOrTheCurrentContext)
{
    MEditContext foreign(*trackContext, part);
    EXPECT_FALSE(view()->activateContext(&foreign, true, false));
    ASSERT_EQ(view()->getFirstContext(), partContext);
    view()->invalidations = 0;
    EXPECT_FALSE(view()->activateContext(partContext, true, true));
    EXPECT_EQ(view()->invalidations, 0);
    EXPECT_TRUE(view()->activateContext(secondContext, false, false));
    EXPECT_EQ(view()->getFirstContext(), secondContext);
    EXPECT_GT(view()->invalidations, 0);
}

TEST_F(TimeViewContextTest, ActivationScrollsOnlyWithinTenPixelsOfTheVisibleEdges)
{
    // The first part spans 10..20 s; at 10 pixels a second.
    struct Case
    {
        double left;     // the visible range starts here, 60 s long
        double expected; // where it starts after activating the first part
    };
    const Case cases[] = {
        {0.0, 0.0},   // well inside
        {19.5, 10.0}, // the part ends 5 pixels after the visible start
        {19.15, 10.0}, // 8.5 pixels after
        {19.0, 19.0},  // exactly 10 pixels after: out of reach
        {18.9, 18.9},  // 11 pixels after
        {25.0, 10.0}, // the part lies left of the view
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(view()->activateContext(secondContext, false, false));
        showRange(c.left, c.left + 60.0);
        ASSERT_TRUE(view()->activateContext(partContext, true, true)) << c.left;
        EXPECT_NEAR(visibleLeft(), c.expected, 1e-9) << c.left;
        EXPECT_NEAR(visibleLength(), 60.0, 1e-9) << c.left;
    }
}

TEST_F(TimeViewContextTest, ActivationScrollsAContextThatStartsNearTheVisibleEnd)
{
    // The second part starts at 30 s: 4 pixels before the end of 0..30.2.
    ASSERT_EQ(view()->getFirstContext(), partContext);
    showRange(0.0, 30.2);
    const double length = visibleLength();
    ASSERT_NEAR(length, 30.2, 1e-9);
    ASSERT_GT(pixelOf(30.0), pixelOf(30.2) - 10);
    ASSERT_TRUE(view()->activateContext(secondContext, true, false));
    // The editor scrolls by whole pixels (0.05 s here).
    EXPECT_NEAR(visibleLeft(), 30.0, 0.03);
    EXPECT_NEAR(visibleLength(), length, 0.03);
    // Without the scroll request nothing moves.
    showRange(0.0, 30.2);
    ASSERT_TRUE(view()->activateContext(partContext, false, false));
    ASSERT_TRUE(view()->activateContext(secondContext, false, false));
    EXPECT_NEAR(visibleLeft(), 0.0, 1e-9);
}

TEST_F(TimeViewContextTest, AutoSelectLeavesTheSelectionAloneWhenNothingOrTheSameIsUnderTheCursor)
{
    RowEvent* a = addEvent(1.0, 2.0); // 11..13 s: columns 110..130
    RowEvent* b = addEvent(5.0, 2.0); // 15..17 s: columns 150..170
    GSelection* selection = view()->getSelection();
    selection->add(a);
    struct Case
    {
        int32 x;
        MEvent* selected;
        bool changes;
    };
    const Case cases[] = {
        {140, a, false}, // nothing under the cursor
        {120, a, false}, // exactly the selected event
        {160, b, true},  // another event
        {160, b, false}, // the same again
    };
    for (const Case& c : cases)
    {
        view()->setViewerFlag(PTimeView::kAutoSelected, false);
        view()->invalidations = 0;
        view()->selectObjectsAt(c.x);
        EXPECT_EQ(selection->count(), 1) << c.x;
        EXPECT_TRUE(selection->contains(c.selected)) << c.x;
        EXPECT_EQ(view()->hasViewerFlag(PTimeView::kAutoSelected), c.changes) << c.x;
        if (!c.changes)
        {
            EXPECT_EQ(view()->invalidations, 0) << c.x;
        }
    }
}

TEST_F(TimeViewContextTest, AutoSelectGathersTheEditableEventsOfEveryContextUnderTheCursor)
{
    RowEvent* first = addEvent(20.0, 2.0, 0);                     // 30..32 s in the first part
    RowEvent* second = addEvent(0.0, 5.0, 1, secondContent);      // 30..35 s in the second
    RowEvent* recording = addEvent(-1.0, 4.0, 2, secondContent);  // 29..33 s, not editable
    recording->setRecording(true);
    GSelection* selection = view()->getSelection();
    view()->selectObjectsAt(pixelOf(31.0));
    EXPECT_EQ(selection->count(), 2);
    EXPECT_TRUE(selection->contains(first));
    EXPECT_TRUE(selection->contains(second));
    EXPECT_TRUE(view()->hasViewerFlag(PTimeView::kAutoSelected));
    recording->setRecording(false);
    // In step mode no event has an end to contain the cursor.
    selection->removeAll();
    view()->setViewerFlag(MTimeView::kStepMode, true);
    view()->selectObjectsAt(pixelOf(31.0));
    EXPECT_EQ(selection->count(), 0);
}

TEST_F(TimeViewContextTest, TheSelectionSpansItsEventsInTheirOwnContexts)
{
    RowEvent* a = addEvent(2.0, 1.0);                  // 12..13 s
    RowEvent* b = addEvent(4.0, 2.0, 0, secondContent); // 34..36 s
    GSelection* selection = view()->getSelection();
    double start = 0.0, end = 0.0;
    EXPECT_FALSE(view()->getSelectionRange(nullptr, start, end));
    EXPECT_FALSE(view()->getPlayRange(start, end));
    selection->add(b);
    selection->add(a);
    ASSERT_TRUE(view()->getSelectionRange(selection, start, end));
    EXPECT_DOUBLE_EQ(start, 12.0);
    EXPECT_DOUBLE_EQ(end, 36.0);
    ASSERT_TRUE(view()->getPlayRange(start, end));
    EXPECT_DOUBLE_EQ(end, 36.0);
    // In step mode an event contributes its start as its end.
    view()->setViewerFlag(MTimeView::kStepMode, true);
    ASSERT_TRUE(view()->getSelectionRange(nullptr, start, end));
    EXPECT_DOUBLE_EQ(end, 34.0);
    double earliest = 0.0;
    ASSERT_TRUE(view()->getEarliestSelectedPosition(earliest));
    EXPECT_DOUBLE_EQ(earliest, 12.0);
    selection->removeAll();
}

TEST_F(TimeViewContextTest, TheContextsSpanTheirOwnerEvents)
{
    TTime start(TTimeDomain::secondsDomain, 0.0);
    TTime end(TTimeDomain::secondsDomain, 0.0);
    ASSERT_TRUE(view()->getEventsTimeRange(start, end));
    EXPECT_DOUBLE_EQ(start.seconds(), 10.0);
    EXPECT_DOUBLE_EQ(end.seconds(), 40.0);
    // A context without an enclosing one has no owner span.
    view()->removeContext(partContext);
    view()->removeContext(secondContext);
    view()->addContext(rootContext);
    EXPECT_FALSE(view()->getEventsTimeRange(start, end));
}

TEST_F(TimeViewContextTest, TheModelFindsTheUnitAndItsViewThroughTheObject)
{
    CmObject* object = view();
    MEditUnit* unit = MEditUnit::fromObject(object);
    ASSERT_EQ(unit, static_cast<MEditUnit*>(view()));
    EXPECT_EQ(MEditUnit::toObject(unit), object);
    EXPECT_EQ(unit->getTimeView(), view());
    EXPECT_EQ(unit->getCurrentSelection(), view()->getSelection());
    EXPECT_EQ(unit->getEnclosingViewer(), nullptr);
    EXPECT_TRUE(unit->getTimeDomain() == scale()->getDomain());
    // The nudge step of the model is the time scale's snap step.
    TTime step;
    ASSERT_TRUE(unit->getGridStep(step));
    EXPECT_GT(step.seconds(), 0.0);
    EXPECT_EQ(unit->interpretOpen(nullptr, true), -1);
    // The displayed transposition follows the view's flag or the program's.
    EXPECT_FALSE(unit->showsTransposedPitches());
    view()->setViewerFlag(MTimeView::kTransposedValues, true);
    EXPECT_TRUE(unit->showsTransposedPitches());
    view()->setViewerFlag(MTimeView::kTransposedValues, false);
    MEditUnit::setGlobalDisplayTransposed(true);
    EXPECT_TRUE(unit->showsTransposedPitches());
    MEditUnit::setGlobalDisplayTransposed(false);
}

TEST_F(TimeViewContextTest, ASubViewHandsSelectionContextAndOpenToItsEnclosingView)
{
    // The view itself becomes the enclosing event view of a row inside it.
    auto* row = new TestEventView(URect(0, 0, 600, 40));
    row->setTimeScale(scale());
    row->setViewerFlag(MTimeView::kSubView, true);
    view()->addView(row);
    RowEvent* event = addEvent(1.0, 1.0);
    EXPECT_EQ(row->getEnclosingViewer(), view());
    EXPECT_EQ(row->getSelection(), view()->getSelection());
    // The row has no contexts; the enclosing view finds the event's.
    EXPECT_EQ(row->contextOfEvent(event), partContext);
    EXPECT_EQ(row->interpretOpen(nullptr, true), 0);
    EXPECT_EQ(row->findTimeEditController(), controller);
    view()->removeView(row);
    row->releaseRef();
}

namespace
{

// A part that keeps its own transposition.
class TransposeLockedPart : public ViewPart
{
    CM_DECLARE_CLASS_NO_RECORD(TransposeLockedPart, ViewPart)

    using ViewPart::ViewPart;
    TransposeLockedPart(const TransposeLockedPart& other) = default;
    bool isTransposeLocked() const override { return true; }
    int32 getTranspose() const override { return -3; }
};

} // namespace

TEST_F(TimeViewContextTest, ATransposeLockedOwnerAnswersItsOwnTransposition)
{
    // Without a transposing track the program-wide answer is none.
    EXPECT_EQ(view()->transposeAt(12.0, nullptr), 0);
    EXPECT_EQ(view()->transposeAt(12.0, rootContext), 0); // no owner event
    auto* lockedContent = new MListNode(u"Locked");
    auto* locked = new TransposeLockedPart(lockedContent);
    insertEvent(trackContent, locked);
    auto* lockedContext = new MEditContext(*trackContext, locked);
    EXPECT_EQ(view()->transposeAt(12.0, lockedContext), -3);
    EXPECT_EQ(view()->getDisplayTransposition(12.0), 0);
    lockedContext->releaseRef();
    lockedContent->releaseRef();
}

TEST_F(TimeViewContextTest, TracksOfATypeAreCollectedOnceEach)
{
    // Both parts lie on the one track.
    CmLinkedList tracks;
    EXPECT_TRUE(view()->collectTracksOfType("PartTestTrack", tracks));
    EXPECT_EQ(tracks.count(), 1);
    EXPECT_TRUE(tracks.containsIdentical(track));
    // The type is the track's own, not one of its bases.
    CmLinkedList none;
    EXPECT_FALSE(view()->collectTracksOfType("MTrackEvent", none));
    EXPECT_EQ(none.count(), 0);
}

TEST_F(TimeViewContextTest, ARootChangeRedrawsOnlyWhenAShownNodeCarriesItsChangeMark)
{
    // A redraw draws at once or, while the window defers, invalidates.
    auto redraws = [this] { return view()->draws + view()->invalidations; };
    view()->draws = 0;
    view()->invalidations = 0;
    view()->rootChanged();
    EXPECT_EQ(redraws(), 0);
    // A node the view does not show changes nothing either.
    trackContent->setFlags(MDataNode::kChangeContent);
    view()->rootChanged();
    EXPECT_EQ(redraws(), 0);
    trackContent->clearFlags(MDataNode::kChangeContent);
    secondContent->setFlags(MDataNode::kChangeContent);
    view()->rootChanged();
    EXPECT_GT(redraws(), 0);
    secondContent->clearFlags(MDataNode::kChangeContent);
}
