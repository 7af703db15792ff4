// The mouse tools of an automation lane: which manipulator a press gets, the
// select tool's drags of points and segments (limits, returns, one undo
// step), the live value drag of a lane that is not read, drawing through
// the recorder, and the feedback text. A lane view of a device's parameter
// 100 (0..100), 10 pixels a second, 44 pixels high (value v at
// y = 42 - trunc(40 v)), in a window on the headless display; drags are
// pointer scripts run by an idle client, each step held two passes.

#include "tessel/tests/editors/automation/autotooltesting.h"
#include "tessel/tests/editors/timeview/eventviewtesting.h"
#include "tessel/tests/model/automation/mautomationtracktesting.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/notify/fdependencies.h"
#include "base/values/uvalueproxy.h"
#include "editors/automation/pautomationtools.h"
#include "editors/automation/pautotrackview.h"
#include "editors/timescale/ptimescale.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/tools/gtool.h"
#include "gui/views/uwindow.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationrecorder.h"
#include "model/automation/mparamevent.h"
#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcontext.h"
#include "platform/display/display.h"
#include "transport/tempo/tdefaulttracks.h"
#include "transport/tempo/tsingletempotrack.h"
#include "transport/values/ttimevalue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

constexpr int32 kTag = 100;
// yOf below is written for this height: value 1 lies at y 2 and value 0 at y 42. Changing one
// means changing the other.
constexpr int32 kHeight = 44;

// Parameter units that are not the normalised value: plain = 100 v^2, so that
// a group moved "by the same amount" moves by different normalised steps.
class CurvedDevice : public AutomationTesting::TestDeviceNode
{
public:
    CurvedDevice() : TestDeviceNode("Device", 3, PDeviceNode::kAutomationOwner) {}
    // With the curve on, 0.5 gives 25 units and 1.0 gives 100, so equal steps in units are unequal
    // steps in the normalised value.
    double normalizedToPlain(int32 tag, double value) override
    {
        return curved ? 100.0 * value * value : TestDeviceNode::normalizedToPlain(tag, value);
    }
    // Inverse of the method above: 25 units give sqrt(0.25) = 0.5. The max keeps a negative amount
    // from reaching sqrt, which would return NaN.
    double plainToNormalized(int32 tag, double value) override
    {
        return curved ? std::sqrt(std::max(0.0, value) / 100.0)
                      : TestDeviceNode::plainToNormalized(tag, value);
    }
    // Lets a test put its own value object in the parameter's place. Other tags, and a null
    // answer, go to the base class.
    UValue* getParameterByTag(int32 tag) override
    {
        return answer && tag == kTag ? answer : TestDeviceNode::getParameterByTag(tag);
    }
    bool curved = false;
    // Not owned. A test that sets it must clear it again before it releases the object.
    UValue* answer = nullptr;
};

// A value whose display text is empty.
class SilentValue : public UIntValue
{
    CM_DECLARE_CLASS_NO_RECORD(SilentValue, UIntValue)

    SilentValue() : UIntValue(0, 100) {}
    SilentValue(const SilentValue&) = default;
    // With no value text the feedback is expected to leave out the separator as well and show the
    // time alone.
    void getDisplayString(Veltraxon::String& out) override { out = Veltraxon::String(u""); }
};

// A lane view that brings its own selection list, so a test can fill and read the selection
// directly and two views of one lane do not share theirs.
class ToolLaneView : public PAutoTrackView
{
public:
    ToolLaneView(MAutomationTrackEvent* lane, MContext* context) : PAutoTrackView(lane, context) {}
    ~ToolLaneView() override { selection->releaseRef(); }
    GSelection* getSelection() override { return selection; }

    // Created with the view and released by its destructor; tests borrow the pointer.
    GSelectionList* selection = new GSelectionList;
};

using AutoToolTesting::Step;

} // namespace

// Builds one device, one track and one lane for each test. A test then adds points and a view, in
// either order, and runs pointer scripts with drag. The views, the tools, the context and the
// scale are references the fixture holds and gives back in dropViews and TearDown, so a test must
// not release them without also clearing the fixture's pointer.
class AutomationToolsTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        // The display is set before the window is created and shown, and TearDown unsets it after
        // the window is gone.
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, 400, 100), u"lanes");
        window->show();
        MAutomationRecorder::instance().reset();
        // The recorder is shared by the whole process, so the transport it had is kept here and
        // put back in TearDown.
        previousTransport = MAutomationRecorder::setTransport(&transport);
        device = std::make_unique<CurvedDevice>();
        track = new MAutomationTrack(nullptr, PConnectionInfo());
        // The device has to be connected before the lane for its parameter is made from it.
        ASSERT_TRUE(track->setConnectedObject(device.get()));
        node = new MAutomationNode(track);
        // The node holds the track from here on. The raw pointer stays usable until the node is
        // released in TearDown.
        track->releaseRef();
        lane = node->createTrackEvent(kTag, device.get());
        ASSERT_NE(lane, nullptr);
        node->refreshContent();
        // On a lane that is read the select tool drags points; on one that is not, it moves the
        // live value. Most tests here need the first.
        track->setRead(true);
        scale = new PTimeScale;
        // Seconds a pixel: x 100 is 10 s, and a move of 10 pixels is 1 s.
        scale->setZoom(0.1);
        UController::instance().addIdleClient(&timeline);
        // The drag state is one object for all views. It is reset before and after each test, so a
        // drag left over from a failed test cannot block the next one.
        PAutoDragState::shared().reset();
    }
    // Takes things down from the users to the used: first the pointer script and the keys, then
    // the views, then the context, scale and node they were built on, and the window and display
    // last.
    void TearDown() override
    {
        UController::instance().removeIdleClient(&timeline);
        UController::instance().setMouseButtons(0);
        UController::instance().setModifiers(0);
        PAutoDragState::shared().reset();
        dropViews();
        // Null when the test made no view, since makeView is what creates the context.
        if (context) context->releaseRef();
        scale->releaseRef();
        node->invalidateContexts();
        node->releaseRef();
        MAutomationRecorder::setTransport(previousTransport);
        MAutomationRecorder::instance().reset();
        window->hide();
        window->releaseRef();
        root->releaseRef();
        UPlatformDisplay::set(nullptr);
    }

    // Drops the views before the tools that were set on them. The context survives, so the next
    // makeView uses the same one, and clearing `view` lets that call choose the default view anew.
    void dropViews()
    {
        for (ToolLaneView* each : views)
        {
            window->removeView(each);
            each->releaseRef();
        }
        views.clear();
        view = nullptr;
        for (GTool* each : tools)
            each->releaseRef();
        tools.clear();
    }
    // A lane view at the top of the window with the given tool (owned by
    // the fixture); with `musical` the lane counts in ticks at 120 BPM.
    ToolLaneView* makeView(GTool* tool = nullptr, int32 kind = MAutomationTrackEvent::kContinuous,
                           bool musical = false)
    {
        // The kind belongs to the lane, not to the view, so it changes for the other views of the
        // lane too.
        lane->setValueKind(kind);
        // The context is made once and kept, so `musical` takes effect just on the call that
        // creates it. A test that changes the domain must release the context and null the pointer
        // first.
        if (!context)
        {
            // The point list gets its domain before the context is built on that list.
            if (musical) lane->getPointList()->setDomain(TTimeDomain(tempo, signature));
            context = new MContext(root, lane->getPointList());
        }
        auto* made = new ToolLaneView(lane, context);
        made->setTimeScale(scale);
        made->setFrameRect(Rect(0, 0, 400, kHeight), false);
        window->addView(made);
        if (!tool) tool = new GSelectTool;
        // The fixture takes over the caller's reference to the tool and gives it back in
        // dropViews.
        tools.push_back(tool);
        made->setTool(tool);
        views.push_back(made);
        // The first view made stays the default: drag presses it and at() measures with it. Later
        // views have to be passed as the target.
        if (!view) view = made;
        return made;
    }
    // Inserts at the sorted place through a write accessor, then refreshes the lane's curve. The
    // position is in the lane's own units, so a musical lane expects ticks.
    MParamEvent* addPoint(double position, float value, bool endPoint = false)
    {
        auto* point = new MParamEvent(position, value, endPoint);
        MAccessor* accessor = lane->getPointList()->createAccessor(MAccessor::kWrite);
        accessor->insertSorted(point);
        accessor->release();
        lane->updateCurve();
        return point;
    }
    void clearPoints()
    {
        // The selections are emptied first, as nothing in this fixture drops removed points from
        // them.
        for (ToolLaneView* each : views)
            each->selection->removeAll();
        MAccessor* accessor = lane->getPointList()->createAccessor(MAccessor::kWrite);
        accessor->removeAll();
        accessor->release();
        lane->updateCurve();
    }
    // The points in list order, not sorted here, so that tests can check the order the lane itself
    // keeps. The cast relies on the list holding nothing but MParamEvents.
    std::vector<MParamEvent*> points() const
    {
        std::vector<MParamEvent*> out;
        MDataNode* list = lane->getPointList();
        for (int32 i = 0; i < list->count(); ++i)
            out.push_back(static_cast<MParamEvent*>(list->eventAt(i)));
        return out;
    }
    // The local position of a column (seconds unless musical).
    double at(int32 x) const { return view->positionOfX(x); }
    // The cast cuts off the fraction: 0.25 gives 32, 0.5 gives 22, 0.625 gives 17, 0.75 gives 12.
    // Read backwards, 4 pixels are a step of 0.1.
    static int32 yOf(float value) { return 42 - static_cast<int32>(40.0f * value); }
    GActionProcessor& history() { return *root->history; }

    // Presses the view (or `target`) at `from`, moves along the steps and
    // releases; whether the press was consumed.
    bool drag(Point from, std::vector<Step> steps, std::function<void(int)> check = nullptr, int32 keys = 0,
              ToolLaneView* target = nullptr)
    {
        // The script is played by the timeline, which must be registered as an idle client; SetUp
        // does that.
        return AutoToolTesting::runDrag(display, timeline, view, target ? target : view, from, steps, check,
                                        keys);
    }

    // Declared first, so it is destroyed after the other members.
    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    AutomationTesting::ScriptedTransport transport;
    IRecorderTransport* previousTransport = nullptr;
    EventViewTesting::ViewRoot* root = new EventViewTesting::ViewRoot;
    // Owned here and destroyed after TearDown, so the node and its track are released while the
    // device still exists.
    std::unique_ptr<CurvedDevice> device;
    MAutomationTrack* track = nullptr;
    MAutomationNode* node = nullptr;
    MAutomationTrackEvent* lane = nullptr;
    // Null until the first makeView.
    MContext* context = nullptr;
    PTimeScale* scale = nullptr;
    AutoToolTesting::Timeline timeline;
    ToolLaneView* view = nullptr;
    std::vector<ToolLaneView*> views;
    std::vector<GTool*> tools;
    // Used when makeView is asked for a musical lane. At 120 BPM a second holds two quarters, so
    // 960 ticks a second are 480 a quarter.
    TSingleTempoTrack* tempo = new TSingleTempoTrack(120.0f);
    TDefaultSignatureTrack* signature = new TDefaultSignatureTrack;

public:
    // Released here rather than in TearDown, when the lane and context whose domain was built from
    // these tracks are already gone.
    ~AutomationToolsTest() override
    {
        tempo->releaseRef();
        signature->releaseRef();
    }
};

// ---------------------------------------------------------------------------
// Choosing the manipulator

TEST_F(AutomationToolsTest, APressGetsTheManipulatorItsToolKeysAndLaneStateCallFor)
{
    struct Case
    {
        const char* why;
        // A factory instead of a tool, because every row gets a fresh one that the fixture then
        // owns and releases.
        std::function<GTool*()> tool;
        // Runs once the row's view exists and before the keys are set. What it changes on the
        // lane, the track or the device is put back at the end of the loop body.
        std::function<void(AutomationToolsTest&)> arrange;
        int32 keys;
        Point where;
        const char* expected; // class name; "" for none
        bool consumes;        // for the null manipulators
    };
    // A ramp from (10 s, 0.25) to (20 s, 0.75): a point at x 100, a segment
    // at x 150 (y of 0.5), empty space high above the line at x 150.
    const Point onPoint(100, yOf(0.25f));
    // The ramp is at 0.5 halfway, so this is (150, 22).
    const Point onSegment(150, yOf(0.5f));
    // 19 pixels above the ramp, well outside the reach of a segment.
    const Point empty(150, 3);
    const auto select = [] { return static_cast<GTool*>(new GSelectTool); };
    const auto draw = [] { return static_cast<GTool*>(new GDrawTool(nullptr)); };
    const auto none = [](AutomationToolsTest&) {};
    const std::vector<Case> cases = {
        {"a point", select, none, 0, onPoint, "GDirectManipulator", false},
        {"a segment", select, none, 0, onSegment, "GDirectManipulator", false},
        {"Option in empty space draws", select, none, UController::kOption, empty, "PAutoDrawManipulator",
         false},
        {"empty space: the track view's own", select, none, 0, empty, "", false},
        {"Shift on a point: the track view's own", select, none, UController::kShift, onPoint, "", false},
        {"Shift and Option: no draw", select, none, UController::kShift | UController::kOption, empty, "",
         false},
        {"the draw tool", draw, none, 0, empty, "PAutoDrawManipulator", false},
        {"another tool", [] { return static_cast<GTool*>(new GSizeTool(nullptr, 15)); }, none, 0, onPoint, "",
         false},
        {"a locked lane", select, [](AutomationToolsTest& t) { t.lane->setLockFlag(MEvent::kLocked, true); },
         0, onPoint, "GNullManipulator", false},
        {"a locked lane, draw tool", draw,
         [](AutomationToolsTest& t) { t.lane->setLockFlag(MEvent::kLocked, true); }, 0, empty,
         "GNullManipulator", false},
        {"a blocked device", select,
         [](AutomationToolsTest& t)
         {
             t.device->setNodeFlags(t.device->getNodeFlags() | 0x40);
             t.device->value(0)->setEnabled(false);
         },
         0, onPoint, "GNullManipulator", false},
        {"no device", select, [](AutomationToolsTest& t) { t.track->resetConnection(); }, 0, onPoint,
         "GNullManipulator", false},
        {"editing disabled", select,
         [](AutomationToolsTest& t) { t.view->setViewerFlag(PAutoTrackView::kEditingDisabled, true); }, 0,
         onPoint, "GNullManipulator", true},
        {"a track-locked lane refuses edits: the track view's own", select,
         [](AutomationToolsTest& t) { t.lane->setTrackLocked(true); }, 0, onPoint, "", false},
        {"a track-locked lane, draw tool", draw, [](AutomationToolsTest& t) { t.lane->setTrackLocked(true); },
         0, empty, "GNullManipulator", false},
    };
    // One pair of points serves all rows: createManipulator is called directly and no drag is run,
    // so a row does not move them.
    addPoint(10.0, 0.25f);
    addPoint(20.0, 0.75f);
    for (const Case& c : cases)
    {
        dropViews();
        makeView(c.tool());
        c.arrange(*this);
        // The keys go through the controller because createManipulator has no argument for them.
        // They are cleared straight after the call, so a failing row does not pass them on.
        UController::instance().setModifiers(c.keys);
        GManipulator* made = view->createManipulator(view->getTool(), c.where);
        UController::instance().setModifiers(0);
        // A null result leaves the press to the track view's usual handling, which differs from a
        // null manipulator, an object that stands for a refused press.
        if (*c.expected == 0)
        {
            EXPECT_EQ(made, nullptr) << c.why << ": " << (made ? made->className() : "");
        }
        else
        {
            ASSERT_NE(made, nullptr) << c.why;
            EXPECT_STREQ(made->className(), c.expected) << c.why;
            // The cast is valid for this class alone, so the consuming flag is checked here and
            // ignored in the other rows.
            if (made->isA("GNullManipulator"))
            {
                EXPECT_EQ(static_cast<GNullManipulator*>(made)->isConsuming(), c.consumes) << c.why;
            }
            made->releaseRef();
        }
        // Puts back what any row may have changed. The view's own flag needs no reset, as the view
        // is dropped at the top of the loop.
        lane->setLockFlag(MEvent::kLocked, false);
        lane->setTrackLocked(false);
        device->setNodeFlags(PDeviceNode::kAutomationOwner);
        device->value(0)->setEnabled(true);
        // The row without a device cut the connection; the rows after it need it again.
        if (!track->isConnected())
        {
            ASSERT_TRUE(track->setConnectedObject(device.get()));
        }
    }
}

TEST_F(AutomationToolsTest, APointHitSelectsItAloneAndItsDragRecordCarriesIt)
{
    MParamEvent* a = addPoint(10.0, 0.25f);
    MParamEvent* b = addPoint(20.0, 0.75f);
    makeView();
    // 4 pixels beside the point in x and y still hit it; 5 miss it.
    struct Offset
    {
        int32 dx, dy;
        bool hits;
    };
    // The reach is a square, not a circle: (4, 4) hits although it is about 5.7 pixels away, while
    // (5, 0) misses.
    for (const Offset& o : std::vector<Offset>{{4, 0, true},
                                               {0, 4, true},
                                               {-4, -4, true},
                                               {4, 4, true},
                                               {5, 0, false},
                                               {0, 5, false},
                                               {-5, 3, false}})
    {
        // Each offset starts with just b selected, so a hit has to replace the selection and not
        // merely add to it.
        view->selection->removeAll();
        view->selection->add(b);
        GManipulator* made = view->createManipulator(view->getTool(), Point(100 + o.dx, yOf(0.25f) + o.dy));
        PAutoDragRecord* record = PAutoDragRecord::of(made);
        // An offset that misses the point can still lie on the ramp and yield a record for the
        // segment. A point hit is therefore a record that names this point.
        const bool hit = record && record->point == a;
        EXPECT_EQ(hit, o.hits) << o.dx << "," << o.dy;
        if (hit)
        {
            EXPECT_EQ(static_cast<GDirectManipulator*>(made)->getDragFlags(), 0x13u);
            // The manipulator carries the record as its client, which is how a later drag finds
            // what was pressed.
            EXPECT_EQ(static_cast<GDirectManipulator*>(made)->getClient(), record);
            EXPECT_TRUE(view->selection->contains(a));
            EXPECT_FALSE(view->selection->contains(b)) << "an unselected point becomes the only one";
        }
        if (made) made->releaseRef();
    }
    // A selected point keeps the selection as it is.
    view->selection->removeAll();
    view->selection->add(a);
    view->selection->add(b);
    GManipulator* made = view->createManipulator(view->getTool(), Point(100, yOf(0.25f)));
    // Group drags depend on this: pressing one of several selected points must leave the others
    // selected.
    EXPECT_EQ(view->selection->count(), 2);
    made->releaseRef();
}

// ---------------------------------------------------------------------------
// The segment under the mouse

TEST_F(AutomationToolsTest, SegmentsAreTheRampTheHoldsTheLeadInAndTheLineAfterTheLastPoint)
{
    struct Case
    {
        const char* why;
        int32 kind;
        Point where;
        bool hits;
        double value; // of the line at the mouse
    };
    // Points (10 s, 0.25), end point (20 s, 0.75), (30 s, 0.5), (35 s, 1.0);
    // the lane's value at zero is its first point's.
    const std::vector<Case> cases = {
        {"the ramp between two points", MAutomationTrackEvent::kContinuous, {150, yOf(0.5f)}, true, 0.5},
        {"the reversed ramp", MAutomationTrackEvent::kContinuous2, {150, 22}, true, 0.5},
        {"4 pixels off the ramp", MAutomationTrackEvent::kContinuous, {150, yOf(0.5f) + 4}, true, 0.5},
        {"6 pixels off the ramp", MAutomationTrackEvent::kContinuous, {150, yOf(0.5f) + 6}, false, 0.0},
        {"a hold takes the earlier value", MAutomationTrackEvent::kDiscrete, {150, yOf(0.25f)}, true, 0.25},
        {"a toggle holds too", MAutomationTrackEvent::kToggle, {150, yOf(0.25f)}, true, 0.25},
        {"from an end point nothing", MAutomationTrackEvent::kContinuous, {250, yOf(0.625f)}, false, 0.0},
        {"after the last point its level", MAutomationTrackEvent::kContinuous, {390, yOf(1.0f)}, true, 1.0},
        {"the lead-in at the lane's value at zero",
         MAutomationTrackEvent::kContinuous,
         {50, yOf(0.25f)},
         true,
         0.25},
        {"above the lead-in nothing", MAutomationTrackEvent::kContinuous, {50, yOf(0.25f) - 6}, false, 0.0},
        {"the lead-in of a hold", MAutomationTrackEvent::kDiscrete, {50, yOf(0.25f) + 3}, true, 0.25},
    };
    addPoint(10.0, 0.25f);
    // The end point leaves a gap up to 30 s. A line across it would be at 0.625 at x 250, and the
    // row that presses there expects nothing.
    addPoint(20.0, 0.75f, true);
    addPoint(30.0, 0.5f);
    addPoint(35.0, 1.0f);
    lane->setValueKind(MAutomationTrackEvent::kContinuous);
    for (const Case& c : cases)
    {
        dropViews();
        // The kind decides between ramp and hold, so each row gets a new view made with its own
        // kind.
        makeView(nullptr, c.kind);
        // The lane's value at zero is the parameter's before the first point.
        PAutoDragRecord record;
        // The finder is called by itself, without a manipulator, and fills in the record.
        const bool hit = findAutomationSegment(*view, c.where, record);
        EXPECT_EQ(hit, c.hits) << c.why;
        // The line in the record is looked at only when a hit was both expected and found.
        if (!hit || !c.hits) continue;
        // The record describes the line as slope and offset over time. For the ramp, 0.05 a second
        // and -0.25 give 0.75 - 0.25 = 0.5 at 15 s. The tolerance is less than one pixel, which is
        // 0.025.
        EXPECT_NEAR(record.slope * record.time + record.offset, c.value, 0.02) << c.why;
        EXPECT_NEAR(record.time, at(c.where.x), 1e-9) << c.why;
        // A null point is what tells a segment hit from a point hit.
        EXPECT_EQ(record.point, nullptr);
    }
}

// ---------------------------------------------------------------------------
// Dragging points

TEST_F(AutomationToolsTest, AGroupStopsAtTheTopAndMovesDownByOneAmountInParameterUnits)
{
    // The straight mapping could not tell a move by equal units from a move by equal normalised
    // steps.
    device->curved = true;
    MParamEvent* top = addPoint(10.0, 1.0f);
    MParamEvent* low = addPoint(20.0, 0.5f);
    makeView();
    // Both are selected beforehand, so the press on the lower point keeps the group together.
    view->selection->add(top);
    view->selection->add(low);
    // Up: the point at the maximum holds the group.
    drag(Point(200, yOf(0.5f)), {{200, yOf(0.5f) - 8}, {200, yOf(0.5f) - 16}});
    // 16 pixels up would have taken the lower point to 0.9, but a point already at the maximum
    // leaves the whole group no room.
    EXPECT_FLOAT_EQ(top->getParamValue(), 1.0f);
    EXPECT_FLOAT_EQ(low->getParamValue(), 0.5f);
    EXPECT_EQ(history().countUndo(), 0) << "a drag that changed nothing records nothing";

    // Down by 12 pixels: 0.5 -> 0.2, which is 25 - 4 = 21 units; the top
    // point loses the same 21 units, a far larger step in the curve.
    drag(Point(200, yOf(0.5f)), {{200, yOf(0.5f) + 12}});
    const double lowUnits = 100.0 * 0.5 * 0.5 - 100.0 * low->getParamValue() * low->getParamValue();
    // 100 - 21 = 79 units is a normalised value of sqrt(0.79), about 0.889. The top point thus
    // falls by about 0.111 while the lower one falls by 0.3, which is what the comparison below
    // checks.
    const double topUnits = 100.0 - 100.0 * top->getParamValue() * top->getParamValue();
    EXPECT_NEAR(low->getParamValue(), 0.2f, 1e-6);
    EXPECT_NEAR(topUnits, lowUnits, 1e-3);
    EXPECT_GT(1.0f - top->getParamValue(), 0.0f);
    EXPECT_LT(1.0f - top->getParamValue(), 0.5f - low->getParamValue());
    EXPECT_DOUBLE_EQ(top->getStart(), 10.0) << "no sideways move";
    EXPECT_DOUBLE_EQ(low->getStart(), 20.0);
    // This counts the second drag alone, as the first recorded nothing.
    ASSERT_EQ(history().countUndo(), 1);
}

TEST_F(AutomationToolsTest, APointStopsBeforeAnUnselectedNeighbourAndAtZeroInEitherDomain)
{
    struct Case
    {
        bool musical;
        // The least distance the drag keeps between neighbours, in the lane's units: 1e-10 s or
        // 0.01 tick.
        double spacing;
    };
    for (const Case& c : {Case{false, 1e-10}, Case{true, 0.01}})
    {
        dropViews();
        // makeView reads `musical` only while there is no context, so the old one is released and
        // the pointer cleared, after the views that used it are gone.
        if (context) context->releaseRef();
        context = nullptr;
        clearPoints();
        makeView(nullptr, MAutomationTrackEvent::kContinuous, c.musical);
        // Positions in the lane's own units: seconds, or ticks (960 a second).
        const double unit = c.musical ? 960.0 : 1.0;
        MParamEvent* moving = addPoint(10.0 * unit, 0.5f);
        MParamEvent* neighbour = addPoint(15.0 * unit, 0.5f);
        MParamEvent* left = addPoint(30.0 * unit, 0.5f);
        view->selection->removeAll();
        // The neighbour stays unselected on purpose: a selected one would move along and set no
        // limit.
        view->selection->add(moving);
        double during = 0.0;
        // The second step asks for 25 s, past the neighbour at 15 s. The spacing is read inside
        // the callback, while the drag is running.
        drag(Point(100, yOf(0.5f)), {{130, yOf(0.5f)}, {250, yOf(0.5f)}},
             [&](int step)
             {
                 if (step == 0) during = moving->getStart();
                 EXPECT_EQ(PAutoDragState::shared().getSpacing(), c.spacing);
             });
        // 30 pixels are 3 s, or 2880 ticks on the musical lane.
        EXPECT_NEAR(during, 13.0 * unit, 1e-6 * unit) << "free until the neighbour";
        EXPECT_DOUBLE_EQ(moving->getStart(), neighbour->getStart() - c.spacing) << "musical " << c.musical;
        EXPECT_DOUBLE_EQ(neighbour->getStart(), 15.0 * unit);

        // Left of zero it stops at zero, and keeps the node's order.
        view->selection->removeAll();
        view->selection->add(left);
        // The steps ask for 1 s and then 0 s, both left of the neighbour at 15 s.
        drag(Point(300, yOf(0.5f)), {{10, yOf(0.5f)}, {0, yOf(0.5f)}});
        EXPECT_DOUBLE_EQ(left->getStart(), neighbour->getStart() + c.spacing)
            << "the neighbour holds it first";
        view->selection->removeAll();
        // With all three selected no neighbour limits the move, and zero is the one bound left.
        view->selection->add(moving);
        view->selection->add(neighbour);
        view->selection->add(left);
        // All three lie within a pixel of x 150, and whichever is hit, the selection stays. The
        // full 15 s to the left would put the first point, one spacing before 15 s, just below
        // zero, so the group stops when that point reaches zero.
        drag(Point(150, yOf(0.5f)), {{60, yOf(0.5f)}, {0, yOf(0.5f)}});
        EXPECT_DOUBLE_EQ(moving->getStart(), 0.0) << "musical " << c.musical;
        const std::vector<MParamEvent*> order = points();
        ASSERT_EQ(order.size(), 3u);
        EXPECT_EQ(order[0], moving);
        EXPECT_EQ(order[1], neighbour);
        EXPECT_EQ(order[2], left);
        // The tolerance scales with the spacing. Doubles near 15 are about 1.8e-15 apart, far less
        // than the 1e-13 allowed for seconds.
        EXPECT_NEAR(neighbour->getStart() - moving->getStart(), c.spacing, c.spacing * 1e-3)
            << "the group keeps its spacing";
    }
}

TEST_F(AutomationToolsTest, ReturningToTheStartRestoresAndTheDragIsOneUndoStep)
{
    MParamEvent* a = addPoint(10.0, 0.5f);
    MParamEvent* b = addPoint(20.0, 0.25f);
    makeView();
    view->selection->add(a);
    view->selection->add(b);
    // The drag changes the points in place, so each step's state is copied for checking
    // afterwards.
    struct Seen
    {
        double aStart, bStart;
        float aValue, bValue;
        MParamEvent* moved;
    };
    std::vector<Seen> seen;
    // The steps are positions, not increments. Measured from the press at (100, 22) they ask for
    // +4 s and +0.2, then 0 s and +0.2, then +2 s and 0, then +2 s and -0.1.
    drag(Point(100, yOf(0.5f)),
         {{140, yOf(0.5f) - 8}, {100, yOf(0.5f) - 8}, {120, yOf(0.5f)}, {120, yOf(0.5f) + 4}},
         [&](int)
         {
             seen.push_back({a->getStart(), b->getStart(), a->getParamValue(), b->getParamValue(),
                             view->getMovedPoint()});
         });
    // The checks below index into the vector, so a step without a callback must end the test here.
    ASSERT_EQ(seen.size(), 4u);
    // Right and up: both points move together.
    EXPECT_DOUBLE_EQ(seen[0].aStart, 14.0);
    EXPECT_DOUBLE_EQ(seen[0].bStart, 24.0);
    EXPECT_FLOAT_EQ(seen[0].aValue, 0.7f);
    EXPECT_FLOAT_EQ(seen[0].bValue, 0.45f);
    // Both points move, but the moved point is the one that was pressed.
    EXPECT_EQ(seen[0].moved, a) << "the hot point follows the mouse";
    // Back to the start x: the start positions, the values stay.
    EXPECT_DOUBLE_EQ(seen[1].aStart, 10.0);
    EXPECT_DOUBLE_EQ(seen[1].bStart, 20.0);
    EXPECT_FLOAT_EQ(seen[1].aValue, 0.7f);
    // Back to the start y: the start values.
    EXPECT_FLOAT_EQ(seen[2].aValue, 0.5f);
    EXPECT_FLOAT_EQ(seen[2].bValue, 0.25f);
    // Time and value return separately: the value is back at its start while the point is still 2
    // s to the right.
    EXPECT_DOUBLE_EQ(seen[2].aStart, 12.0);
    EXPECT_EQ(view->getMovedPoint(), nullptr) << "cleared at the end";
    EXPECT_FALSE(PAutoDragState::shared().isRunning());

    // One step, whatever the path; undo gives the start back, redo the end.
    ASSERT_EQ(history().countUndo(), 1);
    EXPECT_EQ(std::u16string(history().getUndoAction()->getTitle().text16()), u"Edit Automation");
    // The last step ended at y 26, which is (42 - 26) / 40 = 0.4. It is kept here because undo
    // overwrites it.
    const float aEnd = a->getParamValue();
    ASSERT_TRUE(history().undo());
    EXPECT_DOUBLE_EQ(a->getStart(), 10.0);
    EXPECT_DOUBLE_EQ(b->getStart(), 20.0);
    EXPECT_FLOAT_EQ(a->getParamValue(), 0.5f);
    EXPECT_FLOAT_EQ(b->getParamValue(), 0.25f);
    ASSERT_TRUE(history().redo());
    EXPECT_DOUBLE_EQ(a->getStart(), 12.0);
    EXPECT_DOUBLE_EQ(b->getStart(), 22.0);
    EXPECT_FLOAT_EQ(a->getParamValue(), aEnd);
    EXPECT_EQ(points()[0], a) << "the node keeps its order through undo and redo";

    // A click without a move leaves no step.
    drag(Point(120, yOf(aEnd)), {});
    // The press is on the point where the drag left it, x 120, so it does reach a point and still
    // adds no step.
    EXPECT_EQ(history().countUndo(), 1);
}

TEST_F(AutomationToolsTest, ASegmentClickMakesAPointOnTheLineAndCommandKeepsItThere)
{
    MParamEvent* a = addPoint(10.0, 0.25f);
    MParamEvent* b = addPoint(20.0, 0.75f);
    makeView();
    view->selection->add(a);
    // On the ramp at 15 s: a new point at 0.5, alone in the selection.
    MParamEvent* made = nullptr;
    drag(Point(150, yOf(0.5f)), {{150, yOf(0.5f) + 8}},
         [&](int)
         {
             made = view->getMovedPoint();
             // A failed ASSERT leaves just the lambda, not the test, so the pointer is checked
             // once more after the drag.
             ASSERT_NE(made, nullptr);
             EXPECT_TRUE(view->selection->contains(made));
             EXPECT_FALSE(view->selection->contains(a));
         });
    ASSERT_EQ(points().size(), 3u);
    ASSERT_NE(made, nullptr);
    EXPECT_DOUBLE_EQ(made->getStart(), 15.0);
    // 8 pixels are 0.2, taken from the 0.5 the point was made with.
    EXPECT_FLOAT_EQ(made->getParamValue(), 0.3f) << "then dragged down 8 pixels";
    EXPECT_FLOAT_EQ(a->getParamValue(), 0.25f) << "the old selection does not move";
    ASSERT_EQ(history().countUndo(), 1);
    ASSERT_TRUE(history().undo());
    // Making the point and dragging it are one step, so a single undo removes both.
    EXPECT_EQ(points().size(), 2u) << "undo takes the new point out";
    // The event area drops removed events from its selection; here the test does.
    view->selection->removeAll();
    history().clear();

    // With Command the new point slides along its line.
    drag(Point(150, yOf(0.5f)), {{170, 3, UController::kCommand}, {130, 40, UController::kCommand}}, nullptr,
         UController::kCommand);
    ASSERT_EQ(points().size(), 3u);
    // Sorted between a and b, hence index 1.
    MParamEvent* slid = points()[1];
    EXPECT_DOUBLE_EQ(slid->getStart(), 13.0);
    // The steps' heights, y 3 and y 40, are ignored. The ramp gives 0.25 + 0.05 * 3 = 0.4 at 13 s.
    EXPECT_NEAR(slid->getParamValue(), 0.4f, 1e-6) << "on the ramp at 13 s";
    history().clear();

    // After the last point: a point at its level.
    drag(Point(300, yOf(0.75f)), {{301, yOf(0.75f)}});
    // Both earlier points, the one slid along the ramp and the new one at the end make four.
    ASSERT_EQ(points().size(), 4u);
    EXPECT_FLOAT_EQ(points().back()->getParamValue(), 0.75f);
    // The press at x 300 makes the point at 30 s, and the move by one pixel adds 0.1 s.
    EXPECT_NEAR(points().back()->getStart(), 30.1, 1e-9);
    EXPECT_EQ(b, points()[2]);
}

TEST_F(AutomationToolsTest, ShiftClicksAndBandsSelectAsTheTrackViewsDoAndOptionDragsDraw)
{
    MParamEvent* a = addPoint(10.0, 0.25f);
    MParamEvent* b = addPoint(20.0, 0.75f);
    makeView();
    view->selection->add(a);
    // Shift on a point: the usual selection click, no drag.
    drag(Point(200, yOf(0.75f)), {{220, yOf(0.75f), UController::kShift}}, nullptr, UController::kShift);
    // The click adds to the selection: a, selected before, must remain.
    EXPECT_TRUE(view->selection->contains(a));
    EXPECT_TRUE(view->selection->contains(b));
    EXPECT_DOUBLE_EQ(b->getStart(), 20.0);
    EXPECT_EQ(history().countUndo(), 0);

    // Shift in empty space: the rubber band selects the points it covers.
    view->selection->removeAll();
    // From (50, 1) to (250, 43) the band encloses both points, at (100, 32) and (200, 12). Shift
    // is held in the steps as well as at the press.
    drag(Point(50, 1), {{150, 30, UController::kShift}, {250, 43, UController::kShift}}, nullptr,
         UController::kShift);
    EXPECT_TRUE(view->selection->contains(a));
    EXPECT_TRUE(view->selection->contains(b));
    EXPECT_DOUBLE_EQ(a->getStart(), 10.0) << "a band moves nothing";
    EXPECT_EQ(history().countUndo(), 0);

    // Option in the empty space above the line draws through the recorder.
    drag(Point(120, 3), {{125, 10, UController::kOption}, {130, 20, UController::kOption}}, nullptr,
         UController::kOption);
    // The recorder may leave further points, so the test looks for one at the first step: x 125 is
    // 12.5 s, and y 10 is (42 - 10) / 40 = 0.8.
    bool drawn = false;
    for (MParamEvent* p : points())
        drawn =
            drawn || (std::fabs(p->getStart() - 12.5) < 1e-6 && std::fabs(p->getParamValue() - 0.8f) < 1e-6);
    EXPECT_TRUE(drawn) << "a point where the mouse went";
    // The flag holds the recorder's idle pass off the lane while it is drawn on. If it stayed set,
    // the lane would remain held out after the drawing.
    EXPECT_EQ(lane->getTrackFlags() & MAutomationRecorder::kNoIdleAdvance, 0u);
}

// ---------------------------------------------------------------------------
// Lanes that are not read, and the draw tool

TEST_F(AutomationToolsTest, OnALaneNotReadTheSelectToolMovesTheLiveValueAndNoPoint)
{
    // The press lands right on this point, so its staying put shows that the lane's read state
    // decides, not a missed hit.
    MParamEvent* a = addPoint(10.0, 0.25f);
    makeView();
    track->setRead(false);
    // As long as the change is waiting in the deferred queue, the view would still take the lane
    // as read and drag the point.
    FDependencies::instance()->flushDeferred(nullptr);
    ASSERT_FALSE(view->isReadOn());
    AutomationTesting::ReportingValue* value = device->value(0);
    std::vector<int32> seen;
    bool editing = false;
    // The steps go to the bottom (y 42), the middle (y 22), the top (y 2) and beyond it. The last
    // one has to stay at the maximum of 100.
    drag(Point(100, yOf(0.25f)), {{100, 42}, {100, 22}, {100, 2}, {100, -20}},
         [&](int)
         {
             seen.push_back(value->getValue());
             // Collected over the steps, because the edit bracket is closed again by the time drag
             // returns.
             editing = editing || value->isEditing();
         });
    EXPECT_EQ(seen, (std::vector<int32>{0, 50, 100, 100})) << "bottom to top, minimum to maximum";
    EXPECT_TRUE(editing) << "inside an edit bracket";
    EXPECT_FALSE(value->isEditing()) << "closed at the end";
    EXPECT_DOUBLE_EQ(a->getStart(), 10.0);
    EXPECT_FLOAT_EQ(a->getParamValue(), 0.25f);
    // Moving the live value is no edit of the lane, so there is nothing to undo.
    EXPECT_EQ(history().countUndo(), 0);
}

TEST_F(AutomationToolsTest, TheDrawToolSwitchesReadingOnFirstAndWritesWhereTheMouseGoes)
{
    // The lane starts with no points, so those found later come from the drawing.
    makeView(new GDrawTool(nullptr));
    track->setRead(false);
    FDependencies::instance()->flushDeferred(nullptr);
    ASSERT_FALSE(view->isReadOn());
    bool heldOut = false;
    bool readWhileDrawing = false;
    // The press is at 10 s with 0.25, and the steps go on to 11 s with 0.5 and 12 s with 0.75.
    drag(Point(100, yOf(0.25f)), {{110, yOf(0.5f)}, {120, yOf(0.75f)}},
         [&](int)
         {
             // Both flags are sampled during the drag, since the end of the drawing clears the
             // first one.
             heldOut = heldOut || (lane->getTrackFlags() & MAutomationRecorder::kNoIdleAdvance) != 0;
             readWhileDrawing = readWhileDrawing || view->isReadOn();
         });
    EXPECT_TRUE(track->isRead());
    EXPECT_TRUE(readWhileDrawing) << "the view is read before the drawing starts";
    EXPECT_TRUE(heldOut) << "the recorder's idle pass leaves the lane alone while it is drawn";
    EXPECT_EQ(lane->getTrackFlags() & MAutomationRecorder::kNoIdleAdvance, 0u);
    // The drawing's pass ends with it: the lane plays what was drawn at once,
    // not only after the transport next ran.
    EXPECT_EQ(lane->getWriteState(), nullptr);
    EXPECT_TRUE(MAutomationRecorder::instance().isReading(lane));
    ASSERT_FALSE(points().empty());
    // A value outside 0 to 1, so the comparison fails if no point was written at 12 s.
    float reached = -1.0f;
    for (MParamEvent* p : points())
        if (std::fabs(p->getStart() - 12.0) < 1e-6) reached = p->getParamValue();
    EXPECT_FLOAT_EQ(reached, 0.75f);

    // A locked lane is not drawn on and the click is not consumed.
    const size_t before = points().size();
    lane->setTrackLocked(true);
    // The track lock gives the draw tool a null manipulator that does not consume, so drag returns
    // false.
    EXPECT_FALSE(drag(Point(200, 10), {{210, 20}}));
    EXPECT_EQ(points().size(), before);
}

// ---------------------------------------------------------------------------
// Feedback and the one drag at a time

TEST_F(AutomationToolsTest, TheFeedbackIsTimeAndValueOrOnlyTheTime)
{
    // At x 125 and y 22, away from the mouse position used below, so the two sources of the text
    // cannot be confused.
    MParamEvent* a = addPoint(12.5, 0.5f);
    makeView();
    // Builds the expected text in the domain of the scale, so the test does not fix a time format
    // of its own.
    const auto timeText = [&](double seconds)
    {
        Veltraxon::String text;
        TTimeValue(TTime(scale->getDomain(), TTime(TTimeDomain::secondsDomain, seconds))).toString(text);
        text.toWideString();
        return std::u16string(text.text16());
    };
    // Formats through a separate value with the same range as the parameter, so the device's value
    // is left alone.
    const auto valueText = [&](float normalised)
    {
        Veltraxon::String text;
        UIntValue copy(0, 100);
        copy.setNormalized(normalised);
        copy.getDisplayString(text);
        text.toWideString();
        return std::u16string(text.text16());
    };
    // An empty value text would make the comparisons below miss the second half of the feedback.
    ASSERT_FALSE(valueText(0.5f).empty());
    {
        PAutomationManipStringFeedback feedback(a);
        Veltraxon::String text;
        // The point's own time and value, wherever the mouse is.
        ASSERT_TRUE(feedback.getFeedbackString(view, Point(300, 40), text));
        EXPECT_EQ(std::u16string(text.text16()), timeText(12.5) + u" | " + valueText(0.5f));
        // The text shows 0.5 while the parameter is still 0: the feedback formats a copy of the
        // value.
        EXPECT_EQ(device->value(0)->getValue(), 0) << "the device's value is not touched";
        EXPECT_NE(feedback.getValueCopy(), device->value(0));
    }
    {
        // Without a point: the mouse's time and the value under it.
        PAutomationManipStringFeedback feedback;
        Veltraxon::String text;
        // x 200 is 20 s, and y 22 is (42 - 22) / 40 = 0.5.
        ASSERT_TRUE(feedback.getFeedbackString(view, Point(200, 22), text));
        EXPECT_EQ(std::u16string(text.text16()), timeText(20.0) + u" | " + valueText(0.5f));
        // A view that is no lane has neither a time nor a value to show, and the call returns
        // false.
        UView plain;
        EXPECT_FALSE(feedback.getFeedbackString(&plain, Point(0, 0), text)) << "only on a lane";
    }
    {
        // A value that shows no text, behind a proxy: only the time.
        SilentValue silent;
        auto* proxy = new UValueProxy(&silent);
        device->answer = proxy;
        PAutomationManipStringFeedback feedback(a);
        Veltraxon::String text;
        ASSERT_TRUE(feedback.getFeedbackString(view, Point(0, 0), text));
        EXPECT_EQ(std::u16string(text.text16()), timeText(12.5));
        EXPECT_TRUE(feedback.getValueCopy() && feedback.getValueCopy()->isA("SilentValue"))
            << "the copy is of the value the proxy forwards to";
        // Cleared before the proxy is released, so that the device cannot hand out a deleted
        // object.
        device->answer = nullptr;
        proxy->releaseRef();
    }
}

TEST_F(AutomationToolsTest, OneDragAtATimeAndASecondViewCannotResetIt)
{
    MParamEvent* a = addPoint(10.0, 0.5f);
    makeView();
    // A second view of the same lane, which gets its own selection and tool. The default view
    // stays the first one.
    ToolLaneView* other = makeView();
    other->setFrameRect(Rect(0, 50, 400, 50 + kHeight), false);
    bool refused = false;
    bool stillOurs = false;
    drag(Point(100, yOf(0.5f)), {{120, yOf(0.5f)}, {140, yOf(0.5f)}},
         [&](int step)
         {
             // Once is enough, and it has to happen while the first drag is running with a step
             // still to come.
             if (step != 0) return;
             // Built by hand, since the pointer script is busy with the first view. Its phase is
             // set directly and the view is called as a running manipulation would call it.
             GDirectManipulator second(other, Point(100, 60), 0, nullptr);
             second.setPhase(1);
             refused = !other->trackManipulation(&second, Point(100, 60));
             // Being refused is not enough: the shared state must still name the first view and
             // its one point, or the second view has disturbed it.
             stillOurs = PAutoDragState::shared().getView() == view &&
                         PAutoDragState::shared().countCandidates() == 1;
         });
    EXPECT_TRUE(refused);
    EXPECT_TRUE(stillOurs);
    // 12 s was reached before the second view tried. Arriving at 14 s shows that the step after
    // the refusal still counted.
    EXPECT_DOUBLE_EQ(a->getStart(), 14.0) << "the first drag went on to its end";
    EXPECT_EQ(history().countUndo(), 1);
}

TEST_F(AutomationToolsTest, ADragWhoseDeviceGoesEndsAllTheSameAndTheNextDragStarts)
{
    MParamEvent* a = addPoint(10.0, 0.5f);
    makeView();
    drag(Point(100, yOf(0.5f)), {{120, yOf(0.5f)}, {140, yOf(0.5f)}, {160, yOf(0.5f)}},
         [&](int step)
         {
             // The first step has already moved the point to 12 s when the connection goes; the
             // two later steps must change nothing.
             if (step == 0) track->resetConnection();
         });
    EXPECT_DOUBLE_EQ(a->getStart(), 12.0) << "the moves stop with the device";
    // The drag has to end properly without its device. State left running would refuse the next
    // drag.
    EXPECT_FALSE(PAutoDragState::shared().isRunning());
    EXPECT_EQ(view->getMovedPoint(), nullptr);
    ASSERT_EQ(history().countUndo(), 1) << "what was done is one step";

    ASSERT_TRUE(track->setConnectedObject(device.get()));
    // A new connection starts unread.
    track->setRead(true);
    FDependencies::instance()->flushDeferred(nullptr);
    ASSERT_TRUE(view->isReadOn());
    drag(Point(120, yOf(0.5f)), {{150, yOf(0.5f)}});
    // From x 120, where the first drag stopped, 30 pixels add 3 s.
    EXPECT_DOUBLE_EQ(a->getStart(), 15.0);
    // (The history may unite the two quick steps of one point.)
    ASSERT_TRUE(history().undo());
    // Undoes whatever is left, so the result holds whether the drags are one step or two.
    while (history().undo())
    {
    }
    EXPECT_DOUBLE_EQ(a->getStart(), 10.0);
}

TEST_F(AutomationToolsTest, CancellingADrawingStopsItWhereItWas)
{
    makeView(new GDrawTool(nullptr));
    // One step for each second from 11 to 13. The cancel is posted during the first, so the later
    // two must leave no trace.
    drag(Point(100, yOf(0.25f)), {{110, yOf(0.5f)}, {120, yOf(0.75f)}, {130, yOf(1.0f)}},
         [&](int step)
         {
             if (step != 0) return;
             // Ctrl+. waiting in the display's queue.
             Platform::DisplayEvent key;
             key.kind = Platform::DisplayEventKind::kKeyPress;
             key.keysym = 0x2E;
             key.modifiers = Platform::DisplayEvent::kControl;
             // Posted to the display and not sent to the manipulator, so the cancel takes the path
             // of a real key press.
             display.postEvent(key);
         });
    bool early = false;
    bool late = false;
    for (MParamEvent* p : points())
    {
        early = early || std::fabs(p->getStart() - 11.0) < 1e-6;
        // The margin keeps the point at 11 s itself from counting as late.
        late = late || p->getStart() > 11.0 + 1e-6;
    }
    EXPECT_TRUE(early) << "what was drawn before stays";
    EXPECT_FALSE(late) << "nothing after the cancel";
    // A cancelled drawing must let go of the lane just as a finished one does.
    EXPECT_EQ(lane->getTrackFlags() & MAutomationRecorder::kNoIdleAdvance, 0u);
}

TEST_F(AutomationToolsTest, AGroupDraggedFurtherThanItsGapsKeepsTheLanesOrder)
{
    MParamEvent* a = addPoint(10.0, 0.5f);
    MParamEvent* b = addPoint(11.0, 0.5f);
    // Not selected and far to the right: the group gets no further than 16 s, so this point does
    // not limit it.
    MParamEvent* c = addPoint(30.0, 0.5f);
    makeView();
    view->selection->add(a);
    view->selection->add(b);
    // Each step passes the other selected point's old place, rightwards and
    // then leftwards.
    drag(Point(100, yOf(0.5f)), {{150, yOf(0.5f)}, {120, yOf(0.5f)}});
    // The first step puts the pair at 15 and 16 s, past b's old place at 11 s. The second takes it
    // back to 12 and 13 s, so b crosses a's place at 15 s.
    EXPECT_DOUBLE_EQ(a->getStart(), 12.0);
    EXPECT_DOUBLE_EQ(b->getStart(), 13.0);
    // Comparing pointers checks the list's own order, which the starts alone would not show if the
    // two had been swapped in the list.
    EXPECT_EQ(points(), (std::vector<MParamEvent*>{a, b, c}));
    ASSERT_TRUE(history().undo());
    EXPECT_DOUBLE_EQ(a->getStart(), 10.0);
    EXPECT_DOUBLE_EQ(b->getStart(), 11.0);
    // Undo moves both points back across each other's places and has to keep the order too.
    EXPECT_EQ(points(), (std::vector<MParamEvent*>{a, b, c}));
}
