// An event viewer over one part of 10,000 notes (a note every 0.18 s on 12
// rows, 10 px a second): the "Move" of 1,000 selected notes by one second
// and one row as one undo step through the viewer's action path, beside the
// same moves prepared directly through a command preparer as the floor.
// Each iteration is undone outside the timing, so every move starts from the
// same document. What counts is the ratio, not the times.

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "base/threads/frwlock.h"
#include "bench/eventbenchsupport.h"
#include "editors/timescale/ptimescale.h"
#include "editors/viewer/meventviewer.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/urect.h"
#include "gui/views/uwindow.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "platform/display/display.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

// Both benchmarks work on the same static scene and the same first 1,000 notes, and each undoes
// its move, so the order in which they run does not matter. Notes are 1.8 pixels apart, so the
// selected ones span about 1,800 pixels and reach past the 1,200 of the window. The last of all
// ends near 1,800 s, which leaves room in the 3,600 s part for a move to the right.
constexpr int32 kViewerBenchNotes = 10000;
constexpr int32 kViewerBenchMoved = 1000;
constexpr int32 kViewerBenchRows = 12;
constexpr int32 kViewerBenchRowHeight = 10;
constexpr int32 kViewerBenchWidth = 1200;
constexpr int32 kViewerBenchHeight = kViewerBenchRows * kViewerBenchRowHeight;
constexpr double kViewerBenchZoom = 0.1; // seconds per pixel

// The parts' edit methods: the viewer's moves ask them.
MEditMethods viewerBenchMethods;

// Rows from the top, the highest value first.
class ViewerBenchViewer : public MEventViewer
{
public:
    explicit ViewerBenchViewer(const Veltraxon::Rect& frame)
        : MEventViewer(frame, static_cast<MContext*>(nullptr))
    {
    }
    bool valueAtY(const int32& y, int32& value) override
    {
        // Pixels 0 to 9 give value 11 and 110 to 119 give value 0. At y = 120 the value becomes -1
        // and the answer is false. The test for y is needed as well, since -5 / 10 is 0 and would
        // pass as the top row.
        value = kViewerBenchRows - 1 - y / kViewerBenchRowHeight;
        return y >= 0 && value >= 0;
    }
    void yOfValue(int32 value, int32& y) override
    {
        // The inverse of valueAtY() for a row's top edge: value 11 gives 0, value 0 gives 110. The
        // two must change together, or notes would be drawn on one row and hit on another.
        y = (kViewerBenchRows - 1 - value) * kViewerBenchRowHeight;
    }
    int32 maxValue() override { return kViewerBenchRows - 1; }
    bool getEventRect(MEvent* event, MContext* context, URect& rect) override
    {
        int32 left = 0, right = 0;
        if (!timeToPixel(TTime(TTimeDomain::secondsDomain, context->getEventStart(event)), left) ||
            !timeToPixel(TTime(TTimeDomain::secondsDomain, context->getEventEnd(event)), right))
            return false;
        int32 top = 0;
        yOfValue(event->getVertical(), top);
        rect = URect(left, top, right, top + kViewerBenchRowHeight);
        return true;
    }
};

// Holds the document, its contexts, the window and the selection for both benchmarks. Contexts
// refer to the document and the viewer to a context, so teardown starts at the window and ends at
// the root.
struct ViewerBenchScene
{
    ViewerBenchScene()
    {
        UPlatformDisplay::set(&display);
        root->setChildNode(top);
        top->setRoot(root);
        content->setRoot(root);
        part = new EventBench::Part(content, &viewerBenchMethods);
        part->length = 3600.0;
        top->insertEvent(part);
        rootContext = std::make_unique<MEditContext>(root);
        context = std::make_unique<MEditContext>(*rootContext, part);
        for (int32 i = 0; i < kViewerBenchNotes; ++i)
        {
            auto* note = new EventBench::Event(i * 0.18, 0.15, i % kViewerBenchRows);
            content->insertEvent(note);
            // The first 1,000 notes are remembered as plain pointers, for the selection below and
            // for the floor's loop, so both sides move exactly the same events.
            if (i < kViewerBenchMoved) moved.push_back(note);
        }
        scale = new PTimeScale;
        scale->setEnd(TTime(TTimeDomain::secondsDomain, 3600.0));
        scale->setZoom(kViewerBenchZoom);
        window = new UWindow(URect(0, 0, kViewerBenchWidth, kViewerBenchHeight), u"viewer");
        viewer = new ViewerBenchViewer(URect(0, 0, kViewerBenchWidth, kViewerBenchHeight));
        viewer->setTimeScale(scale);
        viewer->addContext(context.get());
        window->addView(viewer);
        window->show();
        // The selection is made once. The viewer's benchmark never renews it and relies on the
        // notes still being selected after each move and undo.
        GSelection* selection = viewer->getSelection();
        for (MEvent* note : moved)
            selection->add(note);
    }
    ~ViewerBenchScene()
    {
        window->hide();
        window->releaseRef();
        scale->releaseRef();
        // The part's context was derived from rootContext and goes first; the nodes follow only
        // when no context is left.
        context.reset();
        rootContext.reset();
        // The scene kept its own reference to the part's content from construction on, so it has
        // to give that back here.
        content->releaseRef();
        top->releaseRef();
        root->releaseRef();
        // The display is a member and is destroyed after this body, so the platform must let go of
        // it now.
        UPlatformDisplay::set(nullptr);
    }

    // Declared first, so it is constructed before and destroyed after all other members.
    Platform::HeadlessDisplay display{{{24, 32, {0, 0, kViewerBenchWidth, kViewerBenchHeight}}}};
    EventBench::Root* root = new EventBench::Root({3600.0, true, false});
    MListNode* top = new MListNode(u"Tracks");
    MListNode* content = new MListNode(u"Part");
    EventBench::Part* part = nullptr;
    std::unique_ptr<MEditContext> rootContext;
    std::unique_ptr<MEditContext> context;
    std::vector<MEvent*> moved;
    PTimeScale* scale = nullptr;
    UWindow* window = nullptr;
    ViewerBenchViewer* viewer = nullptr;
};

ViewerBenchScene& viewerBenchScene()
{
    // Constructed when the first of the two benchmarks asks for it, before its timed loop begins,
    // and kept until the program ends.
    static ViewerBenchScene scene;
    return scene;
}

void BM_ViewerMoveThousandSelected(benchmark::State& state)
{
    ViewerBenchScene& scene = viewerBenchScene();
    for (auto _ : state)
    {
        // The action and the message are built inside the timing, as part of the path that is
        // measured.
        auto* action = new GAction("Edit", "Move");
        // From x = 100 to 110 is 10 pixels of 0.1 s, so one second later. From y = 55 to 45 is
        // value 6 to value 7, so one row up. These numbers depend on the zoom and the row height
        // above.
        action->setObject("Origin", new UPoint(100, 55), true);
        action->setObject("Destination", new UPoint(110, 45), true);
        FMessage message("Interpret");
        message.setObject("Action", action, 0);
        benchmark::DoNotOptimize(GCommandManager::ask(scene.viewer, message));
        state.PauseTiming();
        action->release();
        // A single undo() suffices because the whole move is one step. Without it the notes would
        // drift a second further with each iteration.
        scene.root->getActionHistory()->undo();
        // The message goes out of scope after this line, so its destruction counts as timed.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kViewerBenchMoved);
}
BENCHMARK(BM_ViewerMoveThousandSelected)->Unit(benchmark::kMillisecond);

// The floor: the same moves prepared and committed directly.
void BM_PreparerMoveThousandFloor(benchmark::State& state)
{
    ViewerBenchScene& scene = viewerBenchScene();
    for (auto _ : state)
    {
        // A fresh preparer for each iteration, so every commit holds only this iteration's 1,000
        // moves. Its construction is timed, and so is its destruction at the end of the loop body.
        MCommandPreparer preparer(scene.root, nullptr, false);
        // The new start is computed from the note's present one, so this loop too needs the undo
        // to begin from the same place. A note on row 10 goes to 11; one on row 11 would need row
        // 12, which does not exist, and gets -1 instead. That concerns 83 of the 1,000 notes.
        for (MEvent* note : scene.moved)
            preparer.prepareMoveInside(note, scene.context.get(), note->getStart() + 1.0, false,
                                       note->getVertical() + 1 < kViewerBenchRows ? note->getVertical() + 1
                                                                                  : -1);
        // The commit belongs to the floor's time, since the viewer's path has to commit its move
        // as well.
        benchmark::DoNotOptimize(preparer.commit(u"Move Events"));
        state.PauseTiming();
        scene.root->getActionHistory()->undo();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kViewerBenchMoved);
}
BENCHMARK(BM_PreparerMoveThousandFloor)->Unit(benchmark::kMillisecond);

} // namespace
