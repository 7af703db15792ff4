// An automation lane of 100,000 points (one every half second, 5 px apart at
// 10 px a second) drawn by the lane view over a 400-pixel update at the
// lane's start and at its end, and hit-tested there: the view seeks to the
// left edge and stops after the first point beyond the right, so both ends
// cost the same and follow the 80 visible points, not the lane's length.
// Beside it, plain cairo strokes the same 80 segments and fills their
// handles on an image surface of the same size: the floor. What counts is
// the ratio and that start and end match, not the times.

#include "base/values/uvalue.h"
#include "bench/eventbenchsupport.h"
#include "editors/automation/pautotrackview.h"
#include "editors/timescale/ptimescale.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mautomationrecorder.h"
#include "model/automation/mautomationtrack.h"
#include "model/automation/mparamevent.h"
#include "model/contexts/mcontext.h"
#include "model/devices/nodes/pdevicenode.h"
#include "platform/display/display.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <memory>

namespace
{

constexpr int32 kLanePoints = 100000;
constexpr double kLaneSpacing = 0.5;
constexpr int32 kLaneUpdateWidth = 400;
constexpr int32 kLaneHeight = 40;

class LaneBenchDevice : public PDeviceNode
{
public:
    LaneBenchDevice() : PDeviceNode("Device", nullptr, nullptr)
    {
        setNodeFlags(kAutomationOwner);
        value.setFormatter(this, 100, false);
    }
    ~LaneBenchDevice() override { value.setFormatter(nullptr, 100, false); }
    int32 countParameters() override { return 1; }
    int32 getParameterTag(int32 index) override { return index == 0 ? 100 : -1; }
    UValue* getParameterByTag(int32 tag) override { return tag == 100 ? &value : nullptr; }
    UIntValue value{0, 100};
};

struct LaneBenchScene
{
    LaneBenchScene()
    {
        UPlatformDisplay::set(&display);
        auto* track = new MAutomationTrack(nullptr, PConnectionInfo());
        track->setConnectedObject(&device);
        node = new MAutomationNode(track);
        track->releaseRef();
        lane = node->createTrackEvent(100, &device);
        MAccessor* writer = lane->getPointList()->createAccessor(MAccessor::kWrite);
        for (int32 i = 0; i < kLanePoints; ++i)
            writer->insert(new MParamEvent(i * kLaneSpacing, 0.5f + 0.4f * std::sin(i * 0.1), false));
        writer->release();
        lane->updateCurve();
        node->refreshContent();
        track->setRead(true);
        context = new MContext(root, lane->getPointList());
        scale = new PTimeScale;
        scale->setEnd(TTime(TTimeDomain::secondsDomain, kLanePoints * kLaneSpacing + 10.0));
        scale->setZoom(0.1);
        window = new UWindow(URect(0, 0, kLaneUpdateWidth, kLaneHeight), u"lane");
        view = new PAutoTrackView(lane, context);
        view->setTimeScale(scale);
        view->setFrameRect(Veltraxon::Rect(0, 0, kLaneUpdateWidth, kLaneHeight), false);
        window->addView(view);
        window->show();
    }
    ~LaneBenchScene()
    {
        window->removeView(view);
        view->releaseRef();
        window->hide();
        window->releaseRef();
        scale->releaseRef();
        context->releaseRef();
        node->invalidateContexts();
        node->releaseRef();
        root->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    // The view's columns of a position on the lane: the view scrolls by its
    // time scale's origin.
    void scrollTo(double seconds) { scale->setOrigin(TTime(TTimeDomain::secondsDomain, seconds)); }

    Platform::HeadlessDisplay display{{{24, 32, {0, 0, kLaneUpdateWidth, kLaneHeight}}}};
    LaneBenchDevice device;
    EventBench::Root* root = new EventBench::Root;
    MAutomationNode* node = nullptr;
    MAutomationTrackEvent* lane = nullptr;
    MContext* context = nullptr;
    PTimeScale* scale = nullptr;
    UWindow* window = nullptr;
    PAutoTrackView* view = nullptr;
};

void laneBenchDraw(benchmark::State& state, double origin)
{
    LaneBenchScene scene;
    scene.scrollTo(origin);
    for (auto _ : state)
    {
        UDrawPort port(scene.view);
        scene.view->drawEvents(port, Veltraxon::Rect(0, 0, kLaneUpdateWidth, kLaneHeight));
    }
    state.counters["visiblePoints"] = kLaneUpdateWidth / (kLaneSpacing * 10.0);
}

void BM_LaneDrawAtTheStart(benchmark::State& state)
{
    laneBenchDraw(state, 0.0);
}
BENCHMARK(BM_LaneDrawAtTheStart)->Unit(benchmark::kMicrosecond);

void BM_LaneDrawAtTheEnd(benchmark::State& state)
{
    laneBenchDraw(state, kLanePoints * kLaneSpacing - kLaneUpdateWidth / 10.0);
}
BENCHMARK(BM_LaneDrawAtTheEnd)->Unit(benchmark::kMicrosecond);

void BM_LaneHitTestAtTheEnd(benchmark::State& state)
{
    LaneBenchScene scene;
    scene.scrollTo(kLanePoints * kLaneSpacing - kLaneUpdateWidth / 10.0);
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.view->findObjectAt(Veltraxon::Point(200, kLaneHeight / 2)));
}
BENCHMARK(BM_LaneHitTestAtTheEnd)->Unit(benchmark::kMicrosecond);

void BM_LanePlainCairo(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kLaneUpdateWidth, kLaneHeight);
    cairo_t* cr = cairo_create(surface);
    const int32 count = static_cast<int32>(kLaneUpdateWidth / (kLaneSpacing * 10.0));
    for (auto _ : state)
    {
        cairo_set_source_rgb(cr, 0.0, 0.0, 1.0);
        cairo_set_line_width(cr, 2.0);
        for (int32 i = 0; i < count; ++i)
        {
            const double x = i * 5.0, y = 20.0 + 16.0 * std::sin(i * 0.1);
            cairo_move_to(cr, x, y);
            cairo_line_to(cr, x + 5.0, 20.0 + 16.0 * std::sin((i + 1) * 0.1));
            cairo_stroke(cr);
        }
        cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
        for (int32 i = 0; i < count; ++i)
        {
            cairo_rectangle(cr, i * 5.0 - 2.0, 20.0 + 16.0 * std::sin(i * 0.1) - 2.0, 4.0, 4.0);
            cairo_fill(cr);
        }
        cairo_surface_flush(surface);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_LanePlainCairo)->Unit(benchmark::kMicrosecond);

} // namespace
