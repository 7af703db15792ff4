// A pencil stroke across a controller lane of 1,000 to 100,000 controller
// events (the lane's 600 pixels show the first 60 s, 20 events a second): 60
// steps of 10 pixels each along a wave, with Command held so that the stroke
// changes the events it passes and inserts none, recorded as one action and
// undone outside the measurement. Beside it, the same value changes made on a
// plain sorted array of the events' starts, found by binary search and set
// along the same lines: what counts is that a step's cost follows the events
// under the step, not the lane's length, and the ratio to the plain walk.

#include "bench/eventbenchsupport.h"
#include "bench/lanebenchsupport.h"
#include "editors/midi/imidilanemaster.h"
#include "editors/midi/pmidicontrollerview.h"
#include "editors/timescale/ptimescale.h"
#include "editors/viewer/meventviewer.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "midi/model/mmidievent.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mlistnode.h"
#include "platform/display/display.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr double kLaneBenchSpacing = 0.05;
constexpr int32 kLaneBenchWidth = 600;
constexpr int32 kLaneBenchHeight = 104;
constexpr int32 kLaneBenchSteps = 60;

// The y of a stroke step: a wave over the lane's height.
int32 laneBenchY(int32 step)
{
    return 10 + int32(40.0 + 40.0 * std::sin(step * 0.3));
}

struct LaneBenchScene
{
    explicit LaneBenchScene(int32 count)
    {
        UPlatformDisplay::set(&display);
        root->setChildNode(top);
        top->setRoot(root);
        part = new EventBench::Part(content);
        part->length = count * kLaneBenchSpacing + 10.0;
        MAccessor* writer = top->createAccessor(MAccessor::kWrite);
        writer->insert(part);
        writer->release();
        content->setRoot(root);
        writer = content->createAccessor(MAccessor::kWrite);
        for (int32 i = 0; i < count; ++i)
        {
            auto* event = new MMidiController(7, uint8(i % 128));
            event->setStart(i * kLaneBenchSpacing);
            writer->insert(event);
            events.push_back(event);
        }
        writer->release();
        rootContext = new MContext(root);
        context = new MContext(*rootContext, part);
        scale = new PTimeScale;
        scale->setEnd(TTime(TTimeDomain::secondsDomain, count * kLaneBenchSpacing + 10.0));
        master = new LaneBenchMaster(kLaneBenchWidth);
        master->addContext(context);
        master->setTimeScale(scale);
        lane = new PMidiControllerView(master);
        lane->setLaneType(PMidiControllerView::kControllerLane, 7);
        lane->setTimeScale(scale);
        lane->setFrameRect(Veltraxon::Rect(0, 0, kLaneBenchWidth, kLaneBenchHeight), false);
        window = new UWindow(URect(0, 0, kLaneBenchWidth, kLaneBenchHeight), u"lane");
        window->addView(lane);
        // The first minute over the lane's width.
        scale->setZoom(60.0 / kLaneBenchWidth);
    }
    ~LaneBenchScene()
    {
        window->removeView(lane);
        lane->releaseRef();
        master->releaseRef();
        window->releaseRef();
        scale->releaseRef();
        context->releaseRef();
        rootContext->releaseRef();
        content->releaseRef();
        top->releaseRef();
        root->releaseRef();
        UPlatformDisplay::set(nullptr);
    }

    Platform::HeadlessDisplay display;
    EventBench::Root* root = new EventBench::Root(EventBench::RootOptions{1e6, true, false});
    MListNode* top = new MListNode(u"Tracks");
    MListNode* content = new MListNode(u"Content");
    EventBench::Part* part = nullptr;
    MContext* rootContext = nullptr;
    MContext* context = nullptr;
    PTimeScale* scale = nullptr;
    LaneBenchMaster* master = nullptr;
    PMidiControllerView* lane = nullptr;
    UWindow* window = nullptr;
    std::vector<MMidiController*> events;
};

void BM_ControllerLaneStroke(benchmark::State& state)
{
    LaneBenchScene scene(static_cast<int32>(state.range(0)));
    UController::instance().setModifiers(UController::kCommand);
    GActionProcessor* history = scene.root->getActionHistory();
    for (auto _ : state)
    {
        scene.lane->drawControllerStroke(Veltraxon::Point(0, laneBenchY(0)), 1);
        for (int32 step = 1; step <= kLaneBenchSteps; ++step)
            scene.lane->drawControllerStroke(Veltraxon::Point(step * 10, laneBenchY(step)), 2);
        scene.lane->drawControllerStroke(Veltraxon::Point(kLaneBenchSteps * 10, laneBenchY(kLaneBenchSteps)), 3);
        state.PauseTiming();
        history->undo();
        state.ResumeTiming();
    }
    UController::instance().setModifiers(0);
    state.counters["steps"] = kLaneBenchSteps;
    state.SetComplexityN(state.range(0));
}

// The plain reference: the events under each step's columns found in a
// sorted array of starts and given the line's value at their column.
void BM_PlainStrokeReference(benchmark::State& state)
{
    LaneBenchScene scene(static_cast<int32>(state.range(0)));
    std::vector<double> starts;
    for (MMidiController* event : scene.events)
        starts.push_back(event->getStart());
    auto secondsAt = [&](int32 x)
    {
        TTime time(TTimeDomain::secondsDomain, 0.0);
        scene.scale->pixelToTime(x, time);
        return time.seconds();
    };
    std::vector<double> columnTimes;
    for (int32 x = 0; x <= kLaneBenchSteps * 10; ++x)
        columnTimes.push_back(secondsAt(x));
    const double pixelsPerSecond = double(kLaneBenchWidth) / 60.0;
    for (auto _ : state)
    {
        for (int32 step = 1; step <= kLaneBenchSteps; ++step)
        {
            const int32 left = (step - 1) * 10, right = step * 10;
            const int32 y0 = laneBenchY(step - 1), y1 = laneBenchY(step);
            auto first = std::lower_bound(starts.begin(), starts.end(), columnTimes[size_t(left)]);
            auto last = std::upper_bound(first, starts.end(), columnTimes[size_t(right)]);
            for (auto at = first; at != last; ++at)
            {
                const double x = *at * pixelsPerSecond;
                const int32 y = int32(y0 + (y1 - y0) * (x - left) / double(right - left));
                scene.events[size_t(at - starts.begin())]->setValue(scene.lane->pixelToValue(y));
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_ControllerLaneStroke)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainStrokeReference)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);
