// One live step of sizing 20 events by their end in a project of 64 tracks
// of 200 events: the press on the border, one pointer move through the
// sizing manipulator's own tracking loop (20 size commands performed outside
// the history, the nodes told, one idle pass and the window brought up to
// date with the event view drawing its track's events), and the release
// that gives the 20 events their old values back. Beside it the floor: the
// same 20 size commands made and performed directly, then set back the same
// way, without a view, a drag or an idle pass. The project's update queue
// is the least one: a changed node tells its dependents on the next idle
// pass. What counts is the ratio of the pair, not the times.

#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "base/threads/frwlock.h"
#include "bench/eventbenchsupport.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timeview/psizeeventmanipulator.h"
#include "editors/timeview/ptimeview.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "model/commands/msizecommand.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "platform/display/display.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

constexpr int32 kSizeBenchTracks = 64;
constexpr int32 kSizeBenchEvents = 200;
constexpr int32 kSizeBenchSized = 20;
constexpr int32 kSizeBenchWidth = 1600;
constexpr int32 kSizeBenchHeight = 60;
// Seconds per pixel: the first 20 events (2 s apart) fill the view.
constexpr double kSizeBenchZoom = 0.05;
constexpr int32 kSizeBenchMove = 7;

TTime sizeBenchSeconds(double value)
{
    return TTime(TTimeDomain::secondsDomain, value);
}

// The event view of the first track: its events as bars, redrawn when its
// node tells of a change.
class SizeBenchView : public PTimeView
{
public:
    SizeBenchView() : PTimeView(Veltraxon::Rect(0, 0, kSizeBenchWidth, kSizeBenchHeight)) {}
    MContext* getContext(MEvent* event) override
    {
        return event && event->getParentNode() == context->getContentNode() ? context : nullptr;
    }
    void update(CmObject* sender, int32 code) override
    {
        if (sender && sender->isA("MDataNode")) invalidate();
        PTimeView::update(sender, code);
    }
    bool drawUnderlay(UDrawPort& port, const Veltraxon::Rect& rect) override
    {
        port.setBrush(UBrush(UColor::fromRgb(0x3060C0)));
        for (MEvent* event : *events)
        {
            int32 left = 0, right = 0;
            getTimeScale()->timeToPixel(sizeBenchSeconds(context->getEventStart(event)), left);
            getTimeScale()->timeToPixel(sizeBenchSeconds(context->getEventEnd(event)), right);
            if (right < rect.left || left > rect.right) continue;
            port.fillRect(URect(left, 20, right, 40));
        }
        return PTimeView::drawUnderlay(port, rect);
    }
    bool draw(const Veltraxon::Rect& update) override
    {
        ++draws;
        return PTimeView::draw(update);
    }
    MContext* context = nullptr;
    const std::vector<EventBench::Event*>* events = nullptr;
    int64 draws = 0;
};

// Moves the pointer once with the button held, then lets it go.
class SizeBenchScript : public CmObject
{
public:
    SizeBenchScript(Platform::HeadlessDisplay& display, Veltraxon::Point moved, MEvent* watched)
        : display(display), moved(moved), watched(watched)
    {
    }
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        ++pass;
        // The live step's own idle pass: the event has its live size.
        if (pass == 2 && watched->getLength() != 1.0) live = true;
        display.setPointer(moved.x, moved.y, pass == 1 ? 1 : 0);
        if (pass > 1) UController::instance().setMouseButtons(0);
        return true;
    }
    Platform::HeadlessDisplay& display;
    Veltraxon::Point moved;
    MEvent* watched;
    int pass = 0;
    bool live = false;
};

struct SizeBenchProject
{
    SizeBenchProject()
    {
        UPlatformDisplay::set(&display);
        root->setChildNode(top);
        top->setRoot(root);
        for (int32 t = 0; t < kSizeBenchTracks; ++t)
        {
            auto* node = new MListNode(u"Track");
            node->setRoot(root);
            std::vector<EventBench::Event*> list;
            for (int32 e = 0; e < kSizeBenchEvents; ++e)
            {
                auto* event = new EventBench::Event(1.0 + e * 2.0, 1.0);
                node->insertEvent(event);
                list.push_back(event);
            }
            auto* part = new EventBench::Part(node);
            top->insertEvent(part);
            node->releaseRef();
            if (t == 0)
            {
                first = part;
                events = list;
            }
        }
        rootContext = std::make_unique<MContext>(root);
        context = std::make_unique<MContext>(*rootContext, first);

        scale = new PTimeScale;
        scale->setEnd(sizeBenchSeconds(1800.0));
        scale->setZoom(kSizeBenchZoom);
        window = new UWindow(URect(0, 0, kSizeBenchWidth, kSizeBenchHeight), u"sizing");
        view = new SizeBenchView;
        view->setTimeScale(scale);
        view->context = context.get();
        view->events = &events;
        window->addView(view);
        context->getContentNode()->addDependent(view);
        window->show();
        window->setUpdateLocked(false);
        window->updateNow(true);
    }
    ~SizeBenchProject()
    {
        context->getContentNode()->removeDependent(view);
        window->hide();
        window->releaseRef();
        scale->releaseRef();
        context.reset();
        rootContext.reset();
        top->releaseRef();
        root->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    int32 endColumn(MEvent* event)
    {
        int32 x = 0;
        scale->timeToPixel(sizeBenchSeconds(context->getEventEnd(event)), x);
        return x;
    }

    Platform::HeadlessDisplay display{{{24, 32, {0, 0, kSizeBenchWidth, kSizeBenchHeight}}}};
    EventBench::Root* root = new EventBench::Root({1800.0, true, true});
    MListNode* top = new MListNode(u"Tracks");
    EventBench::Part* first = nullptr;
    std::vector<EventBench::Event*> events;
    std::unique_ptr<MContext> rootContext;
    std::unique_ptr<MContext> context;
    PTimeScale* scale = nullptr;
    UWindow* window = nullptr;
    SizeBenchView* view = nullptr;
};

void OneLiveSizingStepOfTwentyEvents(benchmark::State& state)
{
    SizeBenchProject project;
    MEvent* main = project.events[0];
    const int32 border = project.endColumn(main);
    int32 checked = 0;
    int64 liveSteps = 0;
    const int64 drawsBefore = project.view->draws;
    for (auto _ : state)
    {
        Veltraxon::Point press(border, 30);
        project.view->localToGlobal(press);
        Veltraxon::Point moved(border + kSizeBenchMove, 30);
        project.view->localToGlobal(moved);
        SizeBenchScript script(project.display, moved, main);
        UController::instance().addIdleClient(&script);
        project.display.setPointer(press.x, press.y, 1);
        UController::instance().setMouseButtons(1);
        PSizeEventManipulator size(project.view, Veltraxon::Point(border, 30), GSizeManipulator::kRight,
                                   URect(border - 20, 20, border, 40), URect(), main, true, nullptr);
        for (int32 i = 1; i < kSizeBenchSized; ++i)
            size.addEvent(project.events[static_cast<size_t>(i)]);
        benchmark::DoNotOptimize(size.track());
        UController::instance().removeIdleClient(&script);
        UController::instance().setMouseButtons(0);
        checked += main->getLength() == 1.0 ? 1 : 0;
        liveSteps += script.live ? 1 : 0;
    }
    if (checked != state.iterations()) state.SkipWithError("the sized events did not get their lengths back");
    if (liveSteps != state.iterations()) state.SkipWithError("a drag made no live step");
    state.counters["draws"] = benchmark::Counter(static_cast<double>(project.view->draws - drawsBefore),
                                                 benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * kSizeBenchSized);
}
BENCHMARK(OneLiveSizingStepOfTwentyEvents)->Unit(benchmark::kMicrosecond);

void TheSameSizeCommandsPerformedDirectly(benchmark::State& state)
{
    SizeBenchProject project;
    MContext* context = project.context.get();
    MDataNode* node = context->getContentNode();
    TTime moved = sizeBenchSeconds(0.0);
    project.scale->pixelToTime(project.endColumn(project.events[0]) + kSizeBenchMove, moved);
    const double delta = moved.seconds() - context->getEventEnd(project.events[0]);
    for (auto _ : state)
    {
        for (int32 i = 0; i < kSizeBenchSized; ++i)
        {
            EventBench::Event* event = project.events[static_cast<size_t>(i)];
            auto* command = new MSizeEndCommand(
                event, context, context->toLocalTime(context->getEventEnd(event) + delta), nullptr);
            MCommand::perform(command);
            command->releaseRef();
        }
        for (int32 i = 0; i < kSizeBenchSized; ++i)
        {
            EventBench::Event* event = project.events[static_cast<size_t>(i)];
            node->notifyEventChanged(event, false);
            event->setLength(1.0);
            node->notifyEventChanged(event, false);
            node->changed(1);
        }
    }
    if (project.events[0]->getLength() != 1.0) state.SkipWithError("the lengths did not come back");
    state.SetItemsProcessed(state.iterations() * kSizeBenchSized);
}
BENCHMARK(TheSameSizeCommandsPerformedDirectly)->Unit(benchmark::kMicrosecond);

} // namespace
