// An event viewer over 16 parts of 625 notes each (10,000 notes, a note every
// 0.36 s of each 225-second part): "Select All", "Select in Loop" (a cycle
// over the middle half of the project) and "Split At Cursor" (the cursor in
// the ninth part) through the viewer's command handler, each beside the same
// walk over the parts' accessors as the floor: selecting every event, the
// events inside the cycle, and preparing the split of the event under the
// cursor. What the benchmark shows is the handler's cost over the walk; what
// counts is the ratio, not the times. Every iteration is put back (selection
// emptied, split undone) outside the timing.

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "bench/eventbenchsupport.h"
#include "editors/timescale/ptimescale.h"
#include "editors/viewer/meventviewer.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/urect.h"
#include "gui/views/uwindow.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/nodes/mlistnode.h"
#include "platform/display/display.h"
#include "transportdevices/transportdevice.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

constexpr int32 kVcbParts = 16;
constexpr int32 kVcbNotesPerPart = 625;
constexpr double kVcbPartLength = 225.0;
constexpr double kVcbNoteStep = 0.36;
constexpr double kVcbNoteLength = 0.3;
// The cycle's edges fall on part borders: 900 s is the start of the fifth part and 2,700 s the
// start of the thirteenth. So 8 parts with 5,000 notes lie inside it.
constexpr double kVcbLoopStart = 900.0;
constexpr double kVcbLoopEnd = 2700.0;
// 1800 + 36 + 0.1 = 1836.1 s. Note 100 of the ninth part runs from 1836.0 to 1836.3, so the cursor
// is inside a note and not on an edge or in a gap; the split benchmarks fail if a changed constant
// moves it out.
constexpr double kVcbCursor = 8 * kVcbPartLength + 100.0 * kVcbNoteStep + 0.1;
constexpr int32 kVcbWidth = 1200;
constexpr int32 kVcbHeight = 120;

// The parts' edit methods: the model's own.
MEditMethods vcbMethods;

// A viewer without an editor around it: its cursor is the benchmark's.
class VcbViewer : public MEventViewer
{
public:
    explicit VcbViewer(const Veltraxon::Rect& frame) : MEventViewer(frame, static_cast<MContext*>(nullptr)) {}
    double getCursor() const override { return kVcbCursor; }
};

// Besides the document and the window, this scene replaces the global transport device for as long
// as it lives. The destructor restores that first, then takes down the window, the contexts and
// the nodes.
struct VcbScene
{
    VcbScene()
    {
        UPlatformDisplay::set(&display);
        root->setChildNode(top);
        top->setRoot(root);
        rootContext = std::make_unique<MEditContext>(root);
        scale = new PTimeScale;
        scale->setEnd(TTime(TTimeDomain::secondsDomain, kVcbParts * kVcbPartLength));
        window = new UWindow(URect(0, 0, kVcbWidth, kVcbHeight), u"viewer");
        viewer = new VcbViewer(URect(0, 0, kVcbWidth, kVcbHeight));
        viewer->setTimeScale(scale);
        for (int32 p = 0; p < kVcbParts; ++p)
        {
            auto* content = new MListNode(u"Part");
            content->setRoot(root);
            auto* part = new EventBench::Part(content, &vcbMethods);
            // The part carries the offset in the project; the notes in it are placed from 0 to 225
            // s, the same in every part. Absolute times come from the context.
            part->start = p * kVcbPartLength;
            part->length = kVcbPartLength;
            top->insertEvent(part);
            for (int32 i = 0; i < kVcbNotesPerPart; ++i)
                content->insertEvent(new EventBench::Event(i * kVcbNoteStep, kVcbNoteLength));
            contents.push_back(content);
            // The viewer gets a plain pointer. The contexts are held by unique_ptr, so they stay
            // at their address when the vector grows; stored by value, they would move and leave
            // the viewer with stale pointers.
            contexts.push_back(std::make_unique<MEditContext>(*rootContext, part));
            viewer->addContext(contexts.back().get());
        }
        window->addView(viewer);
        window->show();
        device = new TransportDevice;
        // Remembered so that the destructor can put it back.
        previousDevice = TransportDevice::getInstance();
        TransportDevice::setInstance(device);
        // Set once for all iterations. The floor does not ask the device but compares with the
        // same two constants.
        device->setCycle(kVcbLoopStart, kVcbLoopEnd);
    }
    ~VcbScene()
    {
        // The old device goes back before ours is released, so the global pointer never refers to
        // a released object.
        TransportDevice::setInstance(previousDevice);
        device->releaseRef();
        window->hide();
        window->releaseRef();
        scale->releaseRef();
        // All part contexts were derived from rootContext, so they are destroyed before it, and
        // before the contents they lead to.
        contexts.clear();
        rootContext.reset();
        for (MListNode* content : contents)
            content->releaseRef();
        top->releaseRef();
        root->releaseRef();
        UPlatformDisplay::set(nullptr);
    }

    int32 interpret(const char8* name)
    {
        // Sends the command as the viewer's command handling expects it and returns the handler's
        // answer. Creating and releasing the action falls into the callers' timing.
        auto* action = new GAction("Edit", name);
        FMessage message("Interpret");
        message.setObject("Action", action, 0);
        const int32 answer = GCommandManager::ask(viewer, message);
        action->release();
        return answer;
    }
    void deselect() { viewer->getSelection()->removeAll(); }
    // The walk every floor makes: each part's events in order.
    template <typename Visit>
    void walk(Visit visit)
    {
        // Calls visit for each event with its context. When visit returns false, only the current
        // part is left and the walk goes on with the next, so a visitor can skip the rest of a
        // part but not end the whole walk.
        for (const auto& context : contexts)
        {
            // One accessor per part. The break leaves only the inner loop, so release() is reached
            // in either case.
            MAccessor* accessor = context->getContentNode()->createAccessor(MAccessor::kRead);
            accessor->first();
            while (MEvent* event = accessor->next())
                if (!visit(event, context.get())) break;
            accessor->release();
        }
    }

    Platform::HeadlessDisplay display{{{24, 32, {0, 0, kVcbWidth, kVcbHeight}}}};
    EventBench::Root* root = new EventBench::Root({kVcbParts * kVcbPartLength, true, false});
    MListNode* top = new MListNode(u"Tracks");
    std::vector<MListNode*> contents;
    std::unique_ptr<MEditContext> rootContext;
    std::vector<std::unique_ptr<MEditContext>> contexts;
    PTimeScale* scale = nullptr;
    UWindow* window = nullptr;
    VcbViewer* viewer = nullptr;
    TransportDevice* device = nullptr;
    TransportDevice* previousDevice = nullptr;
};

VcbScene& vcbScene()
{
    // Built at the first request and shared by all six benchmarks, so each has to leave selection
    // and document as it found them.
    static VcbScene scene;
    return scene;
}

void BM_ViewerSelectAll(benchmark::State& state)
{
    VcbScene& scene = vcbScene();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(scene.interpret("Select All"));
        state.PauseTiming();
        // Without this, the second iteration would find everything already selected and measure a
        // different case.
        scene.deselect();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kVcbParts * kVcbNotesPerPart);
}
BENCHMARK(BM_ViewerSelectAll)->Unit(benchmark::kMillisecond);

void BM_AccessorSelectAllFloor(benchmark::State& state)
{
    VcbScene& scene = vcbScene();
    for (auto _ : state)
    {
        // The floor marks the events themselves and leaves the viewer's selection out, so a
        // second, untimed walk takes the marks off again.
        scene.walk(
            [](MEvent* event, MContext*)
            {
                event->setSelected(true);
                return true;
            });
        state.PauseTiming();
        scene.walk(
            [](MEvent* event, MContext*)
            {
                event->setSelected(false);
                return true;
            });
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kVcbParts * kVcbNotesPerPart);
}
BENCHMARK(BM_AccessorSelectAllFloor)->Unit(benchmark::kMillisecond);

void BM_ViewerSelectInLoop(benchmark::State& state)
{
    VcbScene& scene = vcbScene();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(scene.interpret("Select in Loop"));
        state.PauseTiming();
        scene.deselect();
        state.ResumeTiming();
    }
    // The rate is counted over all 10,000 notes, not the 5,000 inside the cycle, so it can be
    // compared with the other benchmarks of this scene.
    state.SetItemsProcessed(state.iterations() * kVcbParts * kVcbNotesPerPart);
}
BENCHMARK(BM_ViewerSelectInLoop)->Unit(benchmark::kMillisecond);

void BM_AccessorSelectInLoopFloor(benchmark::State& state)
{
    VcbScene& scene = vcbScene();
    // Selects what overlaps the cycle: a note ending exactly at 900 s or starting exactly at 2,700
    // s stays out. The return value relies on events coming in order of start. The first four
    // parts are walked to the end without a hit, while the last three are left after one note
    // each.
    const auto inLoop = [](MEvent* event, MContext* context)
    {
        const double start = context->getEventStart(event);
        if (context->getEventEnd(event) > kVcbLoopStart && start < kVcbLoopEnd) event->setSelected(true);
        return start <= kVcbLoopEnd;
    };
    for (auto _ : state)
    {
        scene.walk(inLoop);
        state.PauseTiming();
        scene.deselect();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kVcbParts * kVcbNotesPerPart);
}
BENCHMARK(BM_AccessorSelectInLoopFloor)->Unit(benchmark::kMillisecond);

void BM_ViewerSplitAtCursor(benchmark::State& state)
{
    VcbScene& scene = vcbScene();
    for (auto _ : state)
    {
        const int32 answer = scene.interpret("Split At Cursor");
        state.PauseTiming();
        // This benchmark takes 2 as the answer for a split that was made. Any other answer ends
        // the run before undo(), since there would be no step of this iteration to take back.
        if (answer != 2)
        {
            state.SkipWithError("nothing was split");
            break;
        }
        scene.root->getActionHistory()->undo();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kVcbParts * kVcbNotesPerPart);
}
BENCHMARK(BM_ViewerSplitAtCursor)->Unit(benchmark::kMillisecond);

void BM_AccessorSplitAtCursorFloor(benchmark::State& state)
{
    VcbScene& scene = vcbScene();
    for (auto _ : state)
    {
        // New in each iteration, so a commit never contains an earlier split.
        MCommandPreparer preparer(scene.root, nullptr, false);
        scene.walk(
            [&preparer](MEvent* event, MContext* context)
            {
                // Both comparisons are strict, so a cursor on a note's edge splits nothing. The
                // eight parts before the cursor are walked in full, the ninth up to its note 101,
                // which starts at 1836.36, and each later part is left after its first note.
                const double start = context->getEventStart(event);
                if (start < kVcbCursor && kVcbCursor < context->getEventEnd(event))
                    preparer.prepareSplit(event, context, kVcbCursor);
                return start < kVcbCursor;
            });
        // Timed along with the walk. False means that nothing was committed, and then there is
        // nothing to undo.
        const bool split = preparer.commit(u"Split at Cursor");
        state.PauseTiming();
        if (!split)
        {
            state.SkipWithError("nothing was split");
            break;
        }
        scene.root->getActionHistory()->undo();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kVcbParts * kVcbNotesPerPart);
}
BENCHMARK(BM_AccessorSplitAtCursorFloor)->Unit(benchmark::kMillisecond);

} // namespace
