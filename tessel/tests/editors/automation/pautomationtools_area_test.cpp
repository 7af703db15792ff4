// The lane tools where the program uses them: an automation lane inside the
// event area, beside the track its automation belongs to. A press on the
// area reaches the lane through the area's tool, the drag works on the area's
// selection, and the project's history gets the one "Edit Automation" step.
// 10 pixels a second; the lane 24 pixels high at y 100 (value v at
// 22 - trunc(20 v) in the lane).

#include "tessel/tests/editors/automation/autotooltesting.h"
#include "tessel/tests/editors/tracklist/trackviewlisttesting.h"
#include "tessel/tests/model/automation/mautomationtracktesting.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "editors/automation/pautomationtools.h"
#include "editors/automation/pautotrackview.h"
#include "editors/timescale/ptimescale.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/editing/gselection.h"
#include "gui/tools/gtool.h"
#include "model/access/maccessor.h"
#include "model/automation/mparamevent.h"
#include "model/contexts/mcontext.h"

#include <memory>
#include <string>

namespace
{

using namespace TrackListTesting;
using namespace TrackViewListTesting;
using Veltraxon::Point;

class LaneInAreaTest : public TrackListTest
{
protected:
    void SetUp() override
    {
        TrackListTest::SetUp();
        registerAreaViewFactory();
        audio = makeAreaTrack(u"Audio");
        insertTrack(top(), audio);
        attachController(audio);
        device =
            std::make_unique<AutomationTesting::TestDeviceNode>("Device", 1, PDeviceNode::kAutomationOwner);
        auto* track = new MAutomationTrack(nullptr, PConnectionInfo());
        ASSERT_TRUE(track->setConnectedObject(device.get()));
        node = new MAutomationNode(track);
        track->releaseRef();
        lane = node->createTrackEvent(100, device.get());
        audio->setAutomationNode(node);
        track->setRead(true);
        open();
        area = new PTrackViewList(URect(0, 0, 600, 0), list);
        area->update(list, 0);
        window->addView(area);
        scale = new PTimeScale;
        scale->setZoom(0.1);
        area->setTimeScale(scale);
        tool = new GSelectTool;
        area->setTool(tool);
        laneContext = new MContext(root, lane->getPointList());
        laneView = new PAutoTrackView(lane, laneContext);
        laneView->setTimeScale(scale);
        laneView->setFrameRect(Veltraxon::Rect(0, 100, 600, 124), false);
        area->addView(laneView);
        UController::instance().addIdleClient(&timeline);
    }
    void TearDown() override
    {
        UController::instance().removeIdleClient(&timeline);
        area->getSelection()->removeAll();
        area->removeView(laneView);
        laneView->releaseRef();
        laneContext->releaseRef();
        window->removeView(area);
        area->releaseRef();
        tool->releaseRef();
        scale->releaseRef();
        root->getActionHistory()->clear();
        audio->setAutomationNode(nullptr);
        node->invalidateContexts();
        node->releaseRef();
        TrackListTest::TearDown();
    }
    MParamEvent* addPoint(double seconds, float value)
    {
        auto* point = new MParamEvent(seconds, value);
        MAccessor* accessor = lane->getPointList()->createAccessor(MAccessor::kWrite);
        accessor->insertSorted(point);
        accessor->release();
        return point;
    }
    static int32 yOf(float value) { return 22 - static_cast<int32>(20.0f * value); }
    // A drag in the lane's coordinates, pressed on the area.
    bool drag(Point from, std::vector<AutoToolTesting::Step> steps, std::function<void(int)> check = nullptr)
    {
        return AutoToolTesting::runDrag(display, timeline, laneView, area, from, steps, check);
    }

    AreaTrack* audio = nullptr;
    std::unique_ptr<AutomationTesting::TestDeviceNode> device;
    MAutomationNode* node = nullptr;
    MAutomationTrackEvent* lane = nullptr;
    PTrackViewList* area = nullptr;
    PTimeScale* scale = nullptr;
    GSelectTool* tool = nullptr;
    MContext* laneContext = nullptr;
    PAutoTrackView* laneView = nullptr;
    AutoToolTesting::Timeline timeline;
};

} // namespace

TEST_F(LaneInAreaTest, APressOnTheAreaDragsTheLanesPointOnTheAreasSelectionAsOneProjectStep)
{
    MParamEvent* a = addPoint(5.0, 0.5f);
    MParamEvent* b = addPoint(10.0, 0.25f);
    GSelection* selection = area->getSelection();
    ASSERT_EQ(laneView->getSelection(), selection) << "the lane borrows the area's selection";
    GActionProcessor* history = root->getActionHistory();
    const int32 before = history->countUndo();

    // (The area's selection is the events' own flags over its list's rows;
    // this lane is no row of the list, so only what it selects itself is
    // looked at.)
    bool selected = false;
    drag(Point(50, yOf(0.5f)), {{70, yOf(0.5f) - 4}, {80, yOf(0.5f) - 4}},
         [&](int step)
         {
             if (step == 0)
                 selected = selection->contains(a) && !selection->contains(b) &&
                            PAutoDragState::shared().getView() == laneView;
         });
    EXPECT_TRUE(selected) << "the clicked point, through the area's tool";
    EXPECT_DOUBLE_EQ(a->getStart(), 8.0);
    EXPECT_FLOAT_EQ(a->getParamValue(), 0.7f);
    EXPECT_DOUBLE_EQ(b->getStart(), 10.0);
    EXPECT_FLOAT_EQ(b->getParamValue(), 0.25f);
    ASSERT_EQ(history->countUndo(), before + 1);
    EXPECT_EQ(std::u16string(history->getUndoAction()->getTitle().text16()), u"Edit Automation");
    ASSERT_TRUE(history->undo());
    EXPECT_DOUBLE_EQ(a->getStart(), 5.0);
    EXPECT_FLOAT_EQ(a->getParamValue(), 0.5f);

    // Empty lane space without keys: the area's own press (no point moves,
    // no step).
    drag(Point(150, 2), {{160, 8}});
    EXPECT_DOUBLE_EQ(a->getStart(), 5.0);
    EXPECT_DOUBLE_EQ(b->getStart(), 10.0);
    EXPECT_EQ(history->countUndo(), before);
}
