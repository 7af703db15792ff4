// One step of the event area's move feedback over 64 tracks with 20 of their
// events selected (one in each of the first 20 rows): the pointer moves, the
// feedback moves its copies of the 20 events by the time and row offsets,
// works out the shape in the destination rows, draws the copies on the
// drag's overlay through their track views and puts them back. Beside it
// the floor: plain cairo clearing the area and filling the same 20
// rectangles on an image surface. What counts is the ratio, not the times.

#include "base/notify/fdependencies.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timeview/meventimage.h"
#include "editors/tracklist/ptrackview.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "editors/tracklist/ptrackviewlist_feedback.h"
#include "gui/application/gdocument.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/geditunitcontroller.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/udragpack.h"
#include "gui/views/uwindow.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mlistnode.h"
#include "model/project/ptracklist.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "platform/display/display.h"

#include "bench/eventareabenchsupport.h"
#include "bench/eventbenchsupport.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <vector>

namespace
{

constexpr int32 kFeedbackBenchTracks = 64;
constexpr int32 kFeedbackBenchSelected = 20;
constexpr int32 kFeedbackBenchWidth = 1600;
constexpr int32 kFeedbackBenchHeight = 2400;

struct FeedbackScene : EventAreaBench::Scene
{
    FeedbackScene()
        : Scene(
              kFeedbackBenchTracks,
              [](int32 row, MAccessor& events)
              {
                  for (int32 i = 0; i < 8; ++i)
                      events.insert(new EventBench::Event(i * 4.0 + row * 0.1, 2.0));
              },
              URect(0, 0, kFeedbackBenchWidth, kFeedbackBenchHeight),
              {0, 0, kFeedbackBenchWidth, kFeedbackBenchHeight}, true, true)
    {
        // Every row draws its events through the plain event image.
        for (int32 row = 0; row < kFeedbackBenchTracks; ++row)
            if (PTrackView* view = area->getTrackViewAt(row); view && !view->getViewImage())
                view->setViewImage(new MEventImage(view));
        // The third event of each of the first 20 rows.
        GSelection* selection = area->getSelection();
        for (int32 row = 0; row < kFeedbackBenchSelected; ++row)
        {
            MEvent* third = eventsOf(row)[2];
            selection->add(third);
            if (!grabbed) grabbed = third;
        }
    }
    Veltraxon::Point global(Veltraxon::Point local)
    {
        area->localToGlobal(local);
        return local;
    }
    Veltraxon::Point press()
    {
        URect rect;
        area->getEventRect(grabbed, nullptr, rect);
        return Veltraxon::Point(rect.left + 3, rect.top + 3);
    }

    MEvent* grabbed = nullptr;
};

FeedbackScene& feedbackScene()
{
    static FeedbackScene scene;
    return scene;
}

// The pointer's offsets of step `step`: over 60 pixels and 9 rows.
void feedbackStep(int32 step, int32& dx, int32& rows)
{
    dx = (step % 60) - 30;
    rows = (step % 9) - 4;
}

void BM_EventAreaMoveFeedbackStepOfTwentyEvents(benchmark::State& state)
{
    FeedbackScene& scene = feedbackScene();
    const Veltraxon::Point press = scene.press();
    const Veltraxon::Point start = scene.global(press);
    UController::instance().setMousePosition(start.x, start.y);
    auto* pack = new UDragPack(scene.grabbed, scene.area, 0);
    pack->setRefObject(scene.grabbed);
    PTVLMoveFeedback feedback(scene.area, pack, true);
    const int32 rowHeight = scene.area->getRowTopAt(1) - scene.area->getRowTopAt(0);
    int32 step = 0;
    for (auto _ : state)
    {
        int32 dx = 0, rows = 0;
        feedbackStep(step++, dx, rows);
        const Veltraxon::Point to = scene.global(Veltraxon::Point(press.x + dx, press.y + rows * rowHeight));
        feedback.move(pack, scene.area, UPoint(to.x, to.y));
    }
    if (feedback.getShown().size() != size_t(kFeedbackBenchSelected))
        state.SkipWithError("the feedback did not show the 20 events");
    feedback.hide(pack, scene.area);
    pack->releaseRef();
}
BENCHMARK(BM_EventAreaMoveFeedbackStepOfTwentyEvents)->Unit(benchmark::kMicrosecond);

// The floor: the same 20 rectangles, cleared and filled with plain cairo.
void BM_EventAreaTwentyRectanglesWithCairo(benchmark::State& state)
{
    FeedbackScene& scene = feedbackScene();
    std::vector<URect> rects;
    for (int32 row = 0; row < kFeedbackBenchSelected; ++row)
    {
        URect rect;
        scene.area->getEventRect(scene.eventsOf(row)[2], nullptr, rect);
        rects.push_back(rect);
    }
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kFeedbackBenchWidth, kFeedbackBenchHeight);
    cairo_t* cr = cairo_create(surface);
    int32 step = 0;
    const int32 rowHeight = scene.area->getRowTopAt(1) - scene.area->getRowTopAt(0);
    URect last;
    for (auto _ : state)
    {
        int32 dx = 0, rows = 0;
        feedbackStep(step++, dx, rows);
        if (!last.isEmpty())
        {
            cairo_save(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_rectangle(cr, last.left, last.top, last.getWidth(), last.getHeight());
            cairo_fill(cr);
            cairo_restore(cr);
        }
        last = URect();
        cairo_set_source_rgb(cr, 0.4, 0.5, 0.8);
        for (const URect& each : rects)
        {
            const int32 top = std::max(0, each.top + rows * rowHeight);
            cairo_rectangle(cr, each.left + dx, top, each.getWidth(), each.getHeight());
            const URect moved(each.left + dx, top, each.right + dx, top + each.getHeight());
            if (last.isEmpty())
                last = moved;
            else
                last.join(moved);
        }
        cairo_fill(cr);
        cairo_surface_flush(surface);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_EventAreaTwentyRectanglesWithCairo)->Unit(benchmark::kMicrosecond);

} // namespace
