#pragma once
// The fixture of the automation lane view's tests: a device node with three
// parameters (tags 100..102, 0..100 each), its automation track with read on,
// the node's lane of tag 100 and a lane view over the lane's points, 10
// pixels a second from 0 s, at the top left of a window on the headless
// display. The view's drawing goes to a recorder of drawing calls, or to the
// window's back buffer for pictures.
//
// The test view keeps a selection of its own (a lane in a track list
// borrows the event area's) and a selection colour the test can set.

#include "tessel/tests/editors/timeview/eventviewtesting.h"
#include "tessel/tests/model/automation/mautomationtracktesting.h"

#include "base/notify/fdependencies.h"
#include "editors/automation/pautotrackview.h"
#include "editors/timescale/ptimescale.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/uscreen.h"
#include "gui/views/uwindow.h"
#include "model/access/maccessor.h"
#include "model/automation/mparamevent.h"
#include "model/contexts/mcontext.h"
#include "platform/display/display.h"
#include "platform/graphics/recordingcontext.h"
#include "platform/graphics/surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace AutoTrackViewTesting
{

using Veltraxon::Point;
using Veltraxon::Rect;

// The test device with a name for the first parameter when one is set.
class LaneTestDevice : public AutomationTesting::TestDeviceNode
{
public:
    LaneTestDevice() : TestDeviceNode("Device", 3, PDeviceNode::kAutomationOwner) {}
    bool getParameterName(int32 tag, Veltraxon::String& out) override
    {
        if (tag != 100 || firstName.empty()) return TestDeviceNode::getParameterName(tag, out);
        out.assign(firstName.c_str());
        return true;
    }
    std::u16string firstName;
};

class TestLaneView : public PAutoTrackView
{
public:
    TestLaneView(MAutomationTrackEvent* lane, MContext* context) : PAutoTrackView(lane, context) {}
    ~TestLaneView() override { selection->releaseRef(); }
    GSelection* getSelection() override
    {
        if (!withSelection) return nullptr;
        return range ? static_cast<GSelection*>(range) : selection;
    }
    const UColor& getSelectionColor() override { return selectionColour; }
    bool redrawRect(const Veltraxon::Rect& r) override
    {
        ++redraws;
        return PAutoTrackView::redrawRect(r);
    }

    GSelectionList* selection = new GSelectionList;
    // When set (not held), the view's selection is this range instead.
    GSelection* range = nullptr;
    bool withSelection = true;
    UColor selectionColour{UColor::kRed};
    int32 redraws = 0;
};

// One straight line the view drew, from a moveTo or the previous lineTo.
struct Segment
{
    int32 x1, y1, x2, y2;
    uint32 colour;
    bool operator==(const Segment&) const = default;
};
inline void PrintTo(const Segment& s, std::ostream* out)
{
    *out << "(" << s.x1 << "," << s.y1 << ")-(" << s.x2 << "," << s.y2 << ") #" << std::hex << s.colour;
}

struct Fill
{
    int32 left, top, right, bottom;
    uint32 colour;
    bool operator==(const Fill&) const = default;
};
inline void PrintTo(const Fill& f, std::ostream* out)
{
    *out << "[" << f.left << "," << f.top << "," << f.right << "," << f.bottom << "] #" << std::hex
         << f.colour;
}

inline uint32 recordedColour(const std::vector<double>& rgba)
{
    // The device hands components on as byte / 256.
    auto byte = [](double c) { return std::min<uint32>(255, static_cast<uint32>(c * 256.0 + 0.5)); };
    return (byte(rgba[0]) << 16) | (byte(rgba[1]) << 8) | byte(rgba[2]);
}

class AutoTrackViewTest : public ::testing::Test
{
protected:
    static constexpr int32 kWidth = 400;

    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, kWidth, 100), u"lanes");
        window->show();
        window->setUpdateLocked(false);
        MAutomationRecorder::instance().reset();
        previousTransport = MAutomationRecorder::setTransport(&transport);
        device = std::make_unique<LaneTestDevice>();
        track = new MAutomationTrack(nullptr, PConnectionInfo());
        ASSERT_TRUE(track->setConnectedObject(device.get()));
        node = new MAutomationNode(track);
        track->releaseRef();
        lane = node->createTrackEvent(100, device.get());
        ASSERT_NE(lane, nullptr);
        node->refreshContent();
        track->setRead(true);
        context = new MContext(root, lane->getPointList());
        scale = new PTimeScale;
        scale->setZoom(0.1);
    }
    void TearDown() override
    {
        dropView();
        if (screen) screen->release();
        context->releaseRef();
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

    void dropView()
    {
        if (!view) return;
        window->removeView(view);
        view->releaseRef();
        view = nullptr;
    }
    // A view of the lane in the given kind and height; the drawing calls
    // are recorded unless `pictures`.
    TestLaneView* makeView(int32 kind = MAutomationTrackEvent::kContinuous, int32 height = 24,
                           bool pictures = false)
    {
        dropView();
        lane->setValueKind(kind);
        if (!pictures && !screen) screen = new UScreen(window, &recording);
        view = new TestLaneView(lane, context);
        view->setTimeScale(scale);
        view->setFrameRect(Rect(0, 0, kWidth, height), false);
        window->addView(view);
        return view;
    }
    MParamEvent* addPoint(double seconds, float value, bool endPoint = false)
    {
        auto* point = new MParamEvent(seconds, value, endPoint);
        MAccessor* accessor = lane->getPointList()->createAccessor(MAccessor::kWrite);
        accessor->insertSorted(point);
        accessor->release();
        lane->updateCurve();
        return point;
    }
    void setRead(bool on)
    {
        track->setRead(on);
        FDependencies::instance()->flushDeferred(nullptr);
    }

    // The curve's calls for the update rectangle.
    void drawEvents(const Rect& update)
    {
        recording.clear();
        UDrawPort port(view);
        view->drawEvents(port, update);
    }
    std::vector<Segment> segments() const
    {
        std::vector<Segment> out;
        double x = 0, y = 0;
        uint32 colour = 0;
        for (const auto& call : recording.getCalls())
        {
            if (call.name == "setStrokeColor") colour = recordedColour(call.arguments);
            if (call.name == "moveTo")
            {
                x = call.arguments[0];
                y = call.arguments[1];
            }
            if (call.name == "lineTo")
            {
                out.push_back(
                    {int32(x), int32(y), int32(call.arguments[0]), int32(call.arguments[1]), colour});
                x = call.arguments[0];
                y = call.arguments[1];
            }
        }
        return out;
    }
    std::vector<Fill> fills() const
    {
        std::vector<Fill> out;
        uint32 colour = 0;
        for (const auto& call : recording.getCalls())
        {
            if (call.name == "setFillColor") colour = recordedColour(call.arguments);
            if (call.name == "fillRect")
                out.push_back({int32(call.arguments[0]), int32(call.arguments[1]),
                               int32(call.arguments[0] + call.arguments[2]),
                               int32(call.arguments[1] + call.arguments[3]), colour});
        }
        return out;
    }

    Platform::HeadlessDisplay display;
    Platform::RecordingContext recording;
    UWindow* window = nullptr;
    UScreen* screen = nullptr;
    AutomationTesting::ScriptedTransport transport;
    IRecorderTransport* previousTransport = nullptr;
    EventViewTesting::ViewRoot* root = new EventViewTesting::ViewRoot;
    std::unique_ptr<LaneTestDevice> device;
    MAutomationTrack* track = nullptr;
    MAutomationNode* node = nullptr;
    MAutomationTrackEvent* lane = nullptr;
    MContext* context = nullptr;
    PTimeScale* scale = nullptr;
    TestLaneView* view = nullptr;
};

} // namespace AutoTrackViewTesting
