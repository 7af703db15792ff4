// One move step of a select-tool drag in an automation lane: every 100th
// point selected (100 of a lane of 10,000, 1,000 of 100,000), moved 0.1 s
// sideways and back, each step through the drag state as the mouse does it.
// Beside it, the same moves as move commands performed directly, which take
// every point out of the lane's list and put it back in order (a walk from
// the lane's end). A step keeps the lane's order, so the drag sets positions
// in place: what counts is that its cost follows the selected points, not the
// lane's length, and the ratio to the commands.

#include "bench/eventbenchsupport.h"
#include "editors/automation/pautomationtools.h"
#include "editors/automation/pautotrackview.h"
#include "editors/timescale/ptimescale.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/tools/gtool.h"
#include "gui/views/uwindow.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mautomationtrack.h"
#include "model/automation/mparamevent.h"
#include "model/commands/mmovecommand.h"
#include "model/contexts/mcontext.h"
#include "model/devices/nodes/pdevicenode.h"
#include "platform/display/display.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

constexpr int32 kDragEvery = 100;
constexpr double kDragSpacing = 0.5;

class DragBenchDevice : public PDeviceNode
{
public:
    DragBenchDevice() : PDeviceNode("Device", nullptr, nullptr)
    {
        setNodeFlags(kAutomationOwner);
        value.setFormatter(this, 100, false);
    }
    ~DragBenchDevice() override { value.setFormatter(nullptr, 100, false); }
    int32 countParameters() override { return 1; }
    int32 getParameterTag(int32 index) override { return index == 0 ? 100 : -1; }
    UValue* getParameterByTag(int32 tag) override { return tag == 100 ? &value : nullptr; }
    UIntValue value{0, 100};
};

class DragBenchView : public PAutoTrackView
{
public:
    DragBenchView(MAutomationTrackEvent* lane, MContext* context) : PAutoTrackView(lane, context) {}
    ~DragBenchView() override { selection->releaseRef(); }
    GSelection* getSelection() override { return selection; }
    GSelectionList* selection = new GSelectionList;
};

struct DragBenchScene
{
    explicit DragBenchScene(int32 count)
    {
        UPlatformDisplay::set(&display);
        auto* track = new MAutomationTrack(nullptr, PConnectionInfo());
        track->setConnectedObject(&device);
        node = new MAutomationNode(track);
        track->releaseRef();
        lane = node->createTrackEvent(100, &device);
        MAccessor* writer = lane->getPointList()->createAccessor(MAccessor::kWrite);
        for (int32 i = 0; i < count; ++i)
        {
            auto* point = new MParamEvent(i * kDragSpacing, 0.5f, false);
            writer->insert(point);
            if (i % kDragEvery == kDragEvery / 2) selected.push_back(point);
        }
        writer->release();
        node->refreshContent();
        track->setRead(true);
        context = new MContext(root, lane->getPointList());
        scale = new PTimeScale;
        scale->setEnd(TTime(TTimeDomain::secondsDomain, count * kDragSpacing + 10.0));
        scale->setZoom(0.1);
        window = new UWindow(URect(0, 0, 400, 40), u"lane");
        view = new DragBenchView(lane, context);
        view->setTimeScale(scale);
        view->setFrameRect(Veltraxon::Rect(0, 0, 400, 40), false);
        window->addView(view);
        tool = new GSelectTool;
        view->setTool(tool);
        for (MParamEvent* point : selected)
            view->selection->add(point);
    }
    ~DragBenchScene()
    {
        view->selection->removeAll();
        window->removeView(view);
        view->releaseRef();
        tool->releaseRef();
        window->releaseRef();
        scale->releaseRef();
        context->releaseRef();
        node->invalidateContexts();
        node->releaseRef();
        root->releaseRef();
        UPlatformDisplay::set(nullptr);
    }

    Platform::HeadlessDisplay display;
    DragBenchDevice device;
    EventBench::Root* root = new EventBench::Root;
    MAutomationNode* node = nullptr;
    MAutomationTrackEvent* lane = nullptr;
    MContext* context = nullptr;
    PTimeScale* scale = nullptr;
    UWindow* window = nullptr;
    DragBenchView* view = nullptr;
    GSelectTool* tool = nullptr;
    std::vector<MParamEvent*> selected;
};

void BM_AutomationDragStep(benchmark::State& state)
{
    DragBenchScene scene(static_cast<int32>(state.range(0)));
    MParamEvent* hot = scene.selected.front();
    const int32 x = scene.view->xOfPosition(hot->getStart());
    const Veltraxon::Point start(x, 20);
    auto* record = new PAutoDragRecord;
    record->point = hot;
    GManipulator* gesture = record->attachTo(new GDirectManipulator(scene.view, start, 0x13, record));
    // Option: no grid snapping, so every step moves by one column.
    UController::instance().setModifiers(UController::kOption);
    PAutoDragState& drag = PAutoDragState::shared();
    drag.begin(*scene.view, gesture, start);
    bool right = true;
    for (auto _ : state)
    {
        drag.move(*scene.view, gesture, Veltraxon::Point(right ? x + 1 : x, 20));
        right = !right;
    }
    drag.end(*scene.view, gesture);
    UController::instance().setModifiers(0);
    gesture->releaseRef();
    scene.root->getActionHistory()->clear();
    state.counters["moved"] = static_cast<double>(scene.selected.size());
}
BENCHMARK(BM_AutomationDragStep)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_AutomationDragMoveCommands(benchmark::State& state)
{
    DragBenchScene scene(static_cast<int32>(state.range(0)));
    MDataNode* points = scene.lane->getPointList();
    bool right = true;
    for (auto _ : state)
    {
        const double step = right ? 0.1 : -0.1;
        for (MParamEvent* point : scene.selected)
        {
            auto* command = new MSimpleMoveCommand(point, points, point->getStart() + step);
            MCommand::perform(command);
            command->releaseRef();
        }
        right = !right;
    }
    state.counters["moved"] = static_cast<double>(scene.selected.size());
}
BENCHMARK(BM_AutomationDragMoveCommands)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace
