// One step of the event viewer's move feedback over a viewer of 10,000
// notes (one part, 100 rows, 10 px a second) with 20 of them selected: the
// pointer moves, the feedback moves its copies of the 20 events by the time
// and row shift, draws them on the drag's overlay through the viewer's event
// drawing and puts the copies back. Beside it the floor: the same 20 events
// drawn on the overlay directly at their places, without the displacement,
// the ordering or the restore. What counts is the ratio, not the times.

#include "base/threads/frwlock.h"
#include "bench/eventbenchsupport.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timeview/meventimage.h"
#include "editors/viewer/meventdragfeedback.h"
#include "editors/viewer/meventviewer.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/udragpack.h"
#include "gui/views/uwindow.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "platform/display/display.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

// Two benchmarks measure on one scene, built at the first request and shared, so whatever one of
// them changes in the viewer must be put back before it returns. The timed loops only move or
// draw; building the window, the contexts and the selection stays outside them. With a note every
// 0.1 s and 0.1 s per pixel, each note starts one pixel after the one before, and the last ends at
// 1000.4 s, inside the part's 1800 s.
constexpr int32 kMoveBenchNotes = 10000;
constexpr int32 kMoveBenchSelected = 20;
constexpr int32 kMoveBenchRows = 100;
constexpr int32 kMoveBenchRowHeight = 8;
constexpr int32 kMoveBenchWidth = 1200;
constexpr int32 kMoveBenchHeight = kMoveBenchRows * kMoveBenchRowHeight;
constexpr double kMoveBenchZoom = 0.1; // seconds per pixel

// Rows from the top, 8 pixels each.
class MoveBenchViewer : public MEventViewer
{
public:
    explicit MoveBenchViewer(const Veltraxon::Rect& frame)
        : MEventViewer(frame, static_cast<MContext*>(nullptr))
    {
        setOption(kValuesTopDown, true);
    }
    bool valueAtY(const int32& y, int32& value) override
    {
        // The negative case is separate because integer division rounds toward zero: y = -5 would
        // otherwise give row 0 instead of -1.
        value = y >= 0 ? y / kMoveBenchRowHeight : -1;
        return true;
    }
    void yOfValue(int32 value, int32& y) override { y = value * kMoveBenchRowHeight; }
    int32 maxValue() override { return kMoveBenchRows - 1; }
    bool getEventRect(MEvent* event, MContext* context, URect& rect) override
    {
        // Both ends of the note go through the viewer's time scale, and false tells the caller
        // that rect was not filled in.
        int32 left = 0, right = 0;
        if (!timeToPixel(TTime(TTimeDomain::secondsDomain, context->getEventStart(event)), left) ||
            !timeToPixel(TTime(TTimeDomain::secondsDomain, context->getEventEnd(event)), right))
            return false;
        const int32 top = event->getVertical() * kMoveBenchRowHeight;
        // A note that rounds to no width still gets one pixel. The bottom stops one short of the
        // next row's top: row 3 runs from 24 to 31, row 4 begins at 32.
        rect = URect(left, top, std::max(right, left + 1), top + kMoveBenchRowHeight - 1);
        return true;
    }
};

// Owns everything the two benchmarks draw. The constructor goes from the document to the contexts
// to the window, and the destructor takes it down in the opposite direction, because the viewer
// holds a plain pointer to the context and the contexts are built on the document.
struct MoveBenchScene
{
    MoveBenchScene()
    {
        // The display has to be in place before the window is created and shown further down.
        UPlatformDisplay::set(&display);
        root->setChildNode(top);
        top->setRoot(root);
        rootContext = std::make_unique<MEditContext>(root);
        auto* node = new MListNode(u"Part");
        node->setRoot(root);
        auto* part = new EventBench::Part(node);
        part->length = 1800.0;
        top->insertEvent(part);
        // Built on rootContext, so it has to go before it; the destructor resets the two in that
        // order.
        context = std::make_unique<MEditContext>(*rootContext, part);
        for (int32 i = 0; i < kMoveBenchNotes; ++i)
        {
            // 37 and 100 share no factor, so any 100 notes in a row cover each of the 100 rows
            // once. Notes 100, 101, 102 and 103 land on rows 0, 37, 74 and 11.
            auto* note = new EventBench::Event(i * 0.1, 0.5, (i * 37) % kMoveBenchRows);
            node->insertEvent(note);
            notes.push_back(note);
        }
        // The scene gives up its own reference once the notes are in, which is why the destructor
        // releases top and root but not this node.
        node->releaseRef();
        scale = new PTimeScale;
        scale->setEnd(TTime(TTimeDomain::secondsDomain, 1800.0));
        scale->setZoom(kMoveBenchZoom);
        window = new UWindow(URect(0, 0, kMoveBenchWidth, kMoveBenchHeight), u"notes");
        viewer = new MoveBenchViewer(URect(0, 0, kMoveBenchWidth, kMoveBenchHeight));
        viewer->setTimeScale(scale);
        viewer->addContext(context.get());
        viewer->setViewImage(new MEventImage(viewer));
        window->addView(viewer);
        window->show();
        // 20 neighbours on screen, from the 100th note on.
        GSelection* selection = viewer->getSelection();
        for (int32 i = 100; i < 100 + kMoveBenchSelected; ++i)
            selection->add(notes[size_t(i)]);
    }
    ~MoveBenchScene()
    {
        window->hide();
        window->releaseRef();
        scale->releaseRef();
        // The contexts go after the window that used them and before the nodes they refer to.
        context.reset();
        rootContext.reset();
        top->releaseRef();
        root->releaseRef();
        // Must happen in the destructor's body: the display member is destroyed right after it,
        // and the platform would be left with a dangling pointer.
        UPlatformDisplay::set(nullptr);
    }
    // Takes the point by value, since localToGlobal() converts in place; the caller keeps its
    // local point.
    Veltraxon::Point global(Veltraxon::Point local)
    {
        viewer->localToGlobal(local);
        return local;
    }

    Platform::HeadlessDisplay display{{{24, 32, {0, 0, kMoveBenchWidth, kMoveBenchHeight}}}};
    EventBench::Root* root = new EventBench::Root;
    MListNode* top = new MListNode(u"Tracks");
    std::unique_ptr<MEditContext> rootContext;
    std::unique_ptr<MEditContext> context;
    // Plain pointers that keep nothing alive; they are valid as long as the document is.
    std::vector<EventBench::Event*> notes;
    PTimeScale* scale = nullptr;
    UWindow* window = nullptr;
    MoveBenchViewer* viewer = nullptr;
};

MoveBenchScene& moveBenchScene()
{
    // Built on the first call and destroyed at program exit, so the cost of inserting 10,000 notes
    // stays out of both timed loops.
    static MoveBenchScene scene;
    return scene;
}

void BM_MoveFeedbackStepOfTwentyNotes(benchmark::State& state)
{
    MoveBenchScene& scene = moveBenchScene();
    EventBench::Event* grabbed = scene.notes[100];
    // Note 100 starts at 10 s on row 0, which gives the point 102, 3: two pixels into a note five
    // pixels wide and three below its top.
    const Veltraxon::Point press(int32(grabbed->start / kMoveBenchZoom) + 2,
                                 grabbed->row * kMoveBenchRowHeight + 3);
    const Veltraxon::Point start = scene.global(press);
    // The pointer is put on the press point before the pack and the feedback exist, so both are
    // created with the mouse where the drag begins.
    UController::instance().setMousePosition(start.x, start.y);
    auto* pack = new UDragPack(grabbed, scene.viewer, 0);
    MEVMoveFeedback feedback(scene.viewer, pack);
    int32 step = 0;
    for (auto _ : state)
    {
        // Back and forth over 40 pixels and 5 rows.
        const int32 dx = (step % 40) - 20, rows = (step % 10) - 5;
        ++step;
        const Veltraxon::Point to =
            scene.global(Veltraxon::Point(press.x + dx, press.y + rows * kMoveBenchRowHeight));
        feedback.move(pack, scene.viewer, UPoint(to.x, to.y));
    }
    // Read before hide(), while the feedback of the last step is still up.
    state.counters["shown"] = static_cast<double>(feedback.getShown().size());
    feedback.hide(pack, scene.viewer);
    pack->releaseRef();
}
BENCHMARK(BM_MoveFeedbackStepOfTwentyNotes)->Unit(benchmark::kMicrosecond);

// The floor: the 20 events drawn on the overlay where they are.
void BM_TwentyNotesDrawnOnTheOverlay(benchmark::State& state)
{
    MoveBenchScene& scene = moveBenchScene();
    // Lives across the iterations like the feedback object of the other benchmark; only the port
    // is fetched anew each time.
    UOverlayDrawing overlay;
    URect visible;
    scene.viewer->getVisibleRect(visible);
    for (auto _ : state)
    {
        UDrawPort* port = overlay.getDrawPort(scene.viewer);
        URect area;
        for (int32 i = 100; i < 100 + kMoveBenchSelected; ++i)
        {
            EventBench::Event* note = scene.notes[size_t(i)];
            URect rect;
            if (!scene.viewer->getEventRect(note, scene.context.get(), rect)) continue;
            // The first rect is taken over as it is, so that the union starts at a note and not at
            // the default rect. Notes 100 to 119 lie on rows between 0 and 96, so the area becomes
            // a narrow strip from y = 0 to 775.
            if (area.isEmpty())
                area = rect;
            else
                area.join(rect);
            if (port) scene.viewer->drawEvent(note, scene.context.get(), *port, rect, visible, visible);
        }
        // The drawn area is reported while the port is still held. The rects are gathered and
        // restoreRect() is called even if the overlay gave no port.
        if (port)
        {
            overlay.addDirty(*port, area);
            port->release();
        }
        overlay.restoreRect(area, scene.viewer, true);
    }
}
BENCHMARK(BM_TwentyNotesDrawnOnTheOverlay)->Unit(benchmark::kMicrosecond);

} // namespace
