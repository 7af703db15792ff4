// The lane tools inside the automation overlay of an audio or instrument
// track: with the lane in front, a press on the overlay reaches the lane's
// tools and drags its point as one project step; with the track in front the
// lane's points are not dragged.

#include "automationoverlaytesting.h"

#include "tessel/tests/editors/automation/autotooltesting.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/notify/fdependencies.h"
#include "editors/automation/pautomationtools.h"
#include "editors/timescale/ptimescale.h"
#include "gui/editing/gselection.h"
#include "gui/tools/gtool.h"
#include "gui/views/uwindow.h"
#include "model/automation/mparamevent.h"
#include "model/project/ieditunit.h"

#include <string>

using namespace AutomationOverlayTesting;

namespace
{

// Registers the timeline as an idle client after the base set-up and removes it before the base
// tear-down. The controller is a singleton and the timeline a member, so it must be taken off
// before the fixture dies.
class OverlayToolsTest : public OverlayTest
{
protected:
    void SetUp() override
    {
        OverlayTest::SetUp();
        UController::instance().addIdleClient(&timeline);
    }
    void TearDown() override
    {
        UController::instance().removeIdleClient(&timeline);
        OverlayTest::TearDown();
    }
    AutoToolTesting::Timeline timeline;
};

TEST_F(OverlayToolsTest, APressOnTheOverlayDragsTheLaneInFrontAndNotTheOneBehind)
{
    MTrackEvent* track = addTrack(true);
    TestOverlayFactory factory(track);
    // Argument 3 brings the lane to the front, and 2 further down puts another view there.
    Veltraxon::IEditUnit* unit = factory.createView(3, parent);
    MOverlayTimeView* overlay = factory.peekOverlay();
    ASSERT_NE(overlay, nullptr);
    PAutoTrackView* laneView = nullptr;
    for (int32 i = 0; i < overlay->countSubViews(); ++i)
        if (overlay->getSubView(i)->isA("PAutoTrackView"))
            laneView = static_cast<PAutoTrackView*>(overlay->getSubView(i));
    ASSERT_NE(laneView, nullptr);
    ASSERT_EQ(overlay->getFrontView(), laneView);
    MAutomationTrackEvent* lane = laneView->getLane();
    lane->getAutomationTrack()->setRead(true);
    // The view learns of the read flag through a deferred notification, so without this flush
    // isReadOn could still give the old state.
    FDependencies::instance()->flushDeferred(nullptr);
    ASSERT_TRUE(laneView->isReadOn());

    auto* scale = new PTimeScale;
    // 0.1 s a pixel puts x 100 at 10 s. Overlay and lane share the scale, so one column means the
    // same time in both.
    scale->setZoom(0.1);
    overlay->setTimeScale(scale);
    laneView->setTimeScale(scale);
    auto* window = new UWindow(URect(0, 0, 400, 100), u"overlay");
    // This extra reference is the test's own and is given back after removeView at the end.
    overlay->retain();
    ASSERT_TRUE(window->addView(overlay));
    window->show();
    auto* tool = new GSelectTool;
    overlay->setTool(tool);

    auto* point = new MParamEvent(10.0, 0.5f);
    MAccessor* writer = lane->getPointList()->createAccessor(MAccessor::kWrite);
    writer->insertSorted(point);
    writer->release();
    const int32 y = laneView->valueToY(0.5f);
    GActionProcessor* history = root->getActionHistory();
    const int32 before = history->countUndo();

    AutoToolTesting::runDrag(display, timeline, laneView, overlay, Veltraxon::Point(100, y),
                             {{130, y}, {140, y}});
    // From x 100 to x 140 is 40 pixels, or 4 s, added to the start at 10 s.
    EXPECT_DOUBLE_EQ(point->getStart(), 14.0);
    // Two moves were made, yet the history grows by one step.
    ASSERT_EQ(history->countUndo(), before + 1);
    EXPECT_EQ(std::u16string(history->getUndoAction()->getTitle().text16()), u"Edit Automation");
    EXPECT_FALSE(PAutoDragState::shared().isRunning());

    // The track in front: the press is the track view's, the point stays.
    Veltraxon::IEditUnit* swapped = factory.createView(2, parent);
    ASSERT_NE(overlay->getFrontView(), laneView);
    // The press is at x 140, where the point now lies. Had the lane taken it, 30 pixels would have
    // moved the point to 17 s.
    AutoToolTesting::runDrag(display, timeline, laneView, overlay, Veltraxon::Point(140, y), {{170, y}});
    EXPECT_DOUBLE_EQ(point->getStart(), 14.0);
    EXPECT_EQ(history->countUndo(), before + 1);

    // Selection and history are emptied while the lane and its point still exist.
    if (GSelection* selection = laneView->getSelection()) selection->removeAll();
    history->clear();
    swapped->release();
    window->hide();
    window->removeView(overlay);
    overlay->releaseRef();
    window->releaseRef();
    tool->releaseRef();
    scale->releaseRef();
    unit->release();
}

} // namespace
