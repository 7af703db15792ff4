// The transport's edit mode and the lane tools: while points are dragged the
// project cursor follows the earliest new position of the moved points (not
// the mouse), and only while the transport stands. A lane view 44 pixels high
// (value v at 42 - trunc(40 v)), 10 pixels a second.

#include "tessel/tests/editors/automation/autotooltesting.h"
#include "tessel/tests/editors/timeview/eventviewtesting.h"
#include "tessel/tests/model/automation/mautomationtracktesting.h"
#include "tessel/tests/transportdevices/transportdevicetesting.h"

#include "editors/automation/pautotrackview.h"
#include "editors/timescale/ptimescale.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/tools/gtool.h"
#include "gui/views/uwindow.h"
#include "model/access/maccessor.h"
#include "model/automation/mparamevent.h"
#include "model/contexts/mcontext.h"
#include "platform/display/display.h"

#include <memory>
#include <vector>

namespace
{

using Veltraxon::Point;

// A lane view with a selection of its own, so a test can select points directly and have one drag
// move them together. The view owns the list and releases it in its destructor.
class EditModeLaneView : public PAutoTrackView
{
public:
    EditModeLaneView(MAutomationTrackEvent* lane, MContext* context) : PAutoTrackView(lane, context) {}
    ~EditModeLaneView() override { selection->releaseRef(); }
    GSelection* getSelection() override { return selection; }
    GSelectionList* selection = new GSelectionList;
};

// Joins the transport device fixture to a lane view on a headless display, so the cursor that a
// drag moves can be read from the device.
class LaneEditModeTest : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    void SetUp() override
    {
        ActivatedDeviceTest::SetUp();
        // The base SetUp runs first because device comes from it. The instance found here is put
        // back by TearDown before the base fixture goes down.
        previousDevice = TransportDevice::getInstance();
        TransportDevice::setInstance(device);
        UPlatformDisplay::set(&display);
        window = new UWindow(URect(0, 0, 400, 100), u"lanes");
        window->show();
        automationDevice =
            std::make_unique<AutomationTesting::TestDeviceNode>("Device", 1, PDeviceNode::kAutomationOwner);
        auto* track = new MAutomationTrack(nullptr, PConnectionInfo());
        ASSERT_TRUE(track->setConnectedObject(automationDevice.get()));
        node = new MAutomationNode(track);
        // Gives up the creating reference; the setRead call below still uses track and relies on
        // the node keeping it alive.
        track->releaseRef();
        lane = node->createTrackEvent(100, automationDevice.get());
        node->refreshContent();
        track->setRead(true);
        context = new MContext(root, lane->getPointList());
        scale = new PTimeScale;
        scale->setZoom(0.1);
        view = new EditModeLaneView(lane, context);
        view->setTimeScale(scale);
        view->setFrameRect(URect(0, 0, 400, 44), false);
        window->addView(view);
        tool = new GSelectTool;
        view->setTool(tool);
        UController::instance().addIdleClient(&timeline);
    }
    void TearDown() override
    {
        // The timeline is a member of the fixture, so it must leave the controller before it is
        // destroyed.
        UController::instance().removeIdleClient(&timeline);
        device->setParameterValue(TransportDevice::kEditMode, 0);
        window->removeView(view);
        view->releaseRef();
        tool->releaseRef();
        scale->releaseRef();
        context->releaseRef();
        node->invalidateContexts();
        node->releaseRef();
        window->hide();
        window->releaseRef();
        root->releaseRef();
        UPlatformDisplay::set(nullptr);
        TransportDevice::setInstance(previousDevice);
        ActivatedDeviceTest::TearDown();
    }
    MParamEvent* addPoint(double seconds, float value)
    {
        auto* point = new MParamEvent(seconds, value);
        MAccessor* accessor = lane->getPointList()->createAccessor(MAccessor::kWrite);
        accessor->insertSorted(point);
        accessor->release();
        return point;
    }
    double cursor() { return device->getDisplayTimeValue().getTime().seconds(); }

    TransportDevice* previousDevice = nullptr;
    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    EventViewTesting::ViewRoot* root = new EventViewTesting::ViewRoot;
    std::unique_ptr<AutomationTesting::TestDeviceNode> automationDevice;
    MAutomationNode* node = nullptr;
    MAutomationTrackEvent* lane = nullptr;
    MContext* context = nullptr;
    PTimeScale* scale = nullptr;
    EditModeLaneView* view = nullptr;
    GSelectTool* tool = nullptr;
    AutoToolTesting::Timeline timeline;
};

} // namespace

TEST_F(LaneEditModeTest, TheCursorFollowsTheEarliestMovedPointWhileTheTransportStands)
{
    MParamEvent* early = addPoint(10.0, 0.5f);
    MParamEvent* late = addPoint(30.0, 0.5f);
    view->selection->add(early);
    view->selection->add(late);
    // Without the edit mode the cursor stays.
    const double before = cursor();
    // The press hits late: 30 s is x 300, and value 0.5 is y 42 - 20 = 22. Both points are
    // selected, so 20 pixels to the right move both by 2 s, to 12 s and 32 s.
    AutoToolTesting::runDrag(display, timeline, view, view, Point(300, 22), {{320, 22}});
    EXPECT_DOUBLE_EQ(cursor(), before);
    ASSERT_DOUBLE_EQ(early->getStart(), 12.0);

    // With it, dragging the later point: the cursor is at the earlier one,
    // at the earliest position the drag gave it.
    device->setParameterValue(TransportDevice::kEditMode, 1);
    ASSERT_TRUE(device->isEditModeOn());
    std::vector<double> seen;
    // Step 0 is 30 pixels from the press, taking early from 12 s to 15 s. Step 1 is 40 pixels from
    // it, taking early to 16 s, and its 12 pixels upwards add 0.3 to the values. The cursor stays
    // at 15 s, the smaller of the two positions.
    AutoToolTesting::runDrag(display, timeline, view, view, Point(320, 22), {{350, 22}, {360, 10}},
                             [&](int) { seen.push_back(cursor()); });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NEAR(seen[0], 15.0, 1e-9);
    EXPECT_NEAR(seen[1], 15.0, 1e-9) << "the earliest the drag reached, not where it is now";
    EXPECT_DOUBLE_EQ(early->getStart(), 16.0);

    // A running transport keeps its own position.
    playDevice();
    ASSERT_TRUE(device->isRunning());
    // Read after the start, so this is the running transport's own position, which the drag must
    // leave alone.
    const double running = cursor();
    seen.clear();
    // late is now at 36 s with value 0.8, which is x 360 and y 42 - 32 = 10. The 20 pixels take
    // early from 16 s to 18 s, so the points still move and only the cursor holds still.
    AutoToolTesting::runDrag(display, timeline, view, view, Point(360, 10), {{380, 10}},
                             [&](int) { seen.push_back(cursor()); });
    EXPECT_DOUBLE_EQ(early->getStart(), 18.0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NEAR(seen[0], running, 1e-9) << "not moved while running";
    device->stop();
    step();
}
