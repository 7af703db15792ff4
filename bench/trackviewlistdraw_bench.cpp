// The project window's event area drawing an arrangement of 64 tracks x 200
// events: the event area stacks one track view per track, each draws its
// events through the default event image (body, frame, name), over the
// area's background, locator shade and grid, into a window's back buffer.
// Beside it plain cairo and pango drawing the same row lines, rectangles and
// names on an image surface of the same size, the floor. What counts is the
// ratio of the pair, not the times.

#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/notify/fdependencies.h"
#include "bench/plainpango.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timeview/meventimage.h"
#include "editors/tracklist/ptrackview.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/application/gdocument.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "model/access/maccessor.h"
#include "model/events/mevent.h"
#include "model/nodes/mlistnode.h"
#include "model/project/editunitfactory.h"
#include "model/project/ptracklist.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "platform/display/display.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>
#include <vector>

namespace
{

// With the step of 16 pixels these give 12,800 events, each with its own name, so a frame holds
// 12,800 bodies, frames and texts.
constexpr int32 kAreaTracks = 64;
constexpr int32 kAreaEvents = 200;
// One event every 16 pixels, 12 pixels long: a second every 16 pixels.
constexpr int32 kAreaStep = 16;
// A pixel is 0.0625 seconds. The event starting at second 5 therefore begins at pixel 80, and its
// 0.75 seconds end at pixel 92, which leaves a gap of 4 pixels before the next one.
constexpr double kAreaSecondsPerPixel = 1.0 / kAreaStep;
constexpr double kAreaEventLength = 0.75;
// 3200 pixels: the last event runs from 3184 to 3196, so the whole arrangement fits without
// scrolling and stays within the 4096 pixels of the headless display.
constexpr int32 kAreaWidth = kAreaEvents * kAreaStep;

// Keeps start and length as plain members, so reading an event's position while drawing costs no
// more than a virtual call.
class AreaBenchEvent : public MEvent
{
    CM_DECLARE_CLASS_NO_RECORD(AreaBenchEvent, MEvent)

    explicit AreaBenchEvent(double start) : start(start) {}
    AreaBenchEvent(const AreaBenchEvent& other) = default;
    void setStart(double value) override { start = value; }
    double getStart() const override { return start; }
    void setLength(double value) override { length = value; }
    double getLength() const override { return length; }

    double start;
    double length = kAreaEventLength;
};

// The class name is also the string the factory is registered under in AreaScene; rename both
// together.
class AreaBenchTrack : public MTrackEvent
{
    CM_DECLARE_CLASS_NO_RECORD(AreaBenchTrack, MTrackEvent)

    AreaBenchTrack(MDataNode* node, MTrack* data) : MTrackEvent(node, data) {}
    AreaBenchTrack(const AreaBenchTrack& other) = default;
};

// Running total across frames. It also counts whatever is drawn while the scene is being set up,
// so the benchmark resets it before its loop.
int64 gAreaEventsDrawn = 0;

// A track view that counts the events it hands to its image.
class AreaBenchTrackView : public PTrackView
{
public:
    using PTrackView::PTrackView;
    // Counts the call and passes every argument on unchanged, so the picture is the one PTrackView
    // draws.
    void drawEvent(MEvent* event, MContext* context, UDrawPort& port, const URect& eventRect,
                   const URect& updateRect, const URect& visibleRect) override
    {
        ++gAreaEventsDrawn;
        PTrackView::drawEvent(event, context, port, eventRect, updateRect, visibleRect);
    }
};

// Each track's edit unit is a track view over its context that draws its
// events through the default event image, as the program's rows do.
class AreaBenchFactory : public EditUnitFactory
{
    CM_DECLARE_CLASS_IDENTITY(AreaBenchFactory, EditUnitFactory)

    explicit AreaBenchFactory(MTrackEvent* track) : track(track) {}
    // A copy would share the view pointer, and both destructors would release the one reference
    // held.
    AreaBenchFactory(const AreaBenchFactory&) = delete;
    // Gives back only the factory's own reference; those handed out by createView belong to the
    // callers. The pointer is null if no view was ever asked for.
    ~AreaBenchFactory() override
    {
        if (view) view->releaseRef();
    }
    CmObject* clone() const override { return nullptr; }

    // Makes the view on the first call and returns the same one afterwards, so the context of a
    // later call is ignored.
    Veltraxon::IEditUnit* createView(int32, MContext* context) override
    {
        if (!view)
        {
            view = new AreaBenchTrackView(track, context);
            view->setViewImage(new MEventImage(view));
        }
        // The factory keeps the reference from the creation and adds one for the caller, whose
        // release then leaves the factory's pointer valid.
        view->addRef();
        return view;
    }
    // Never creates the view: the result is null until createView has run.
    UView* getView() override
    {
        if (view) view->retain();
        return view;
    }

    // Borrowed: no reference is taken here, so the track has to outlive the factory's use of it.
    MTrackEvent* track;
    PTrackView* view = nullptr;
};

// Takes the track from the context it is given. A null context, or an object that is no
// MTrackEvent, still yields a factory, but one with a null track.
CmObject* areaBenchCreateFactory(Veltraxon::FUnknown* context, FComponentDescription*)
{
    auto* object = dynamic_cast<CmObject*>(context);
    return new AreaBenchFactory(object && object->isA("MTrackEvent") ? static_cast<MTrackEvent*>(object)
                                                                     : nullptr);
}

// Widens the text unit by unit, which is enough because it is pure ASCII, such as "T3 E17".
std::u16string areaBenchName(int32 track, int32 event)
{
    const std::string text = "T" + std::to_string(track) + " E" + std::to_string(event);
    return std::u16string(text.begin(), text.end());
}

// The arrangement, its event area in a window of the area's size.
struct AreaScene
{
    // The order matters: the display is set before any window exists, and the factory is
    // registered before the first track is inserted and the area is built.
    AreaScene() : display({{24, 32, {0, 0, 4096, 4096}}})
    {
        UPlatformDisplay::set(&display);
        FComponentRegistry::instance()->registerComponent(EditUnitFactory::kCategory, "AreaBenchTrack",
                                                          0x7FFFFFFF, areaBenchCreateFactory);
        root = new MRoot(&document);
        MAccessor* tracks = root->getChildNode()->createAccessor(MAccessor::kWrite);
        for (int32 t = 0; t < kAreaTracks; ++t)
        {
            auto* content = new MListNode(u"Track");
            MAccessor* events = content->createAccessor(MAccessor::kWrite);
            for (int32 e = 0; e < kAreaEvents; ++e)
            {
                // Event e starts at second e, so the events go in already ordered by start and
                // never overlap.
                auto* event = new AreaBenchEvent(double(e));
                event->setName(areaBenchName(t, e).c_str());
                events->insert(event);
            }
            events->release();
            auto* data = new MTrack;
            auto* track = new AreaBenchTrack(content, data);
            // The track has been built from both objects by now, so the references from their
            // creation are dropped.
            content->releaseRef();
            data->releaseRef();
            track->setName(u"Track");
            tracks->insert(track);
        }
        tracks->release();
        list = new PTrackList(root, -1);
        controller = new PTimeEditController;
        controller->getTimeScale()->setZoom(kAreaSecondsPerPixel);
        controller->getTimeScale()->setOrigin(TTime(TTimeDomain::secondsDomain, 0.0));
        // Created with height 0 because the height depends on the rows. The update and the flush
        // come first, then the content height is read and used for both the window and the area's
        // frame.
        area = new PTrackViewList(URect(0, 0, kAreaWidth, 0), list);
        area->setTimeScale(controller->getTimeScale());
        area->update(list, 0);
        FDependencies::instance()->flushDeferred(nullptr);
        height = area->getContentHeight();
        window = new UWindow(URect(0, 0, kAreaWidth, height), u"arrangement");
        area->setFrameRect(URect(0, 0, kAreaWidth, height), false);
        window->addView(area);
        window->show();
        // Delivers what was deferred while the window was set up and shown, so that it does not
        // fall into the first timed frame.
        FDependencies::instance()->flushDeferred(nullptr);
    }
    // Takes things down from the user to the used: the window, whose area works on the time scale
    // and the list, then controller and list, then the root the list was made from. The display is
    // unset last, while the member itself still exists.
    ~AreaScene()
    {
        window->hide();
        window->releaseRef();
        controller->releaseRef();
        list->releaseRef();
        root->clearUpdateQueue();
        root->releaseRef();
        UPlatformDisplay::set(nullptr);
    }

    Platform::HeadlessDisplay display;
    GDocument document;
    MRoot* root = nullptr;
    PTrackList* list = nullptr;
    PTimeEditController* controller = nullptr;
    PTrackViewList* area = nullptr; // the window's
    UWindow* window = nullptr;
    int32 height = 0;
};

// Built on first use and shared by both benchmarks, so the costly set-up happens once and outside
// their timed loops.
AreaScene& areaScene()
{
    static AreaScene scene;
    return scene;
}

// Invalidates the whole window in each iteration, since otherwise a frame after the first would
// have nothing left to redraw.
void BM_EventAreaOf64TracksBy200EventsDrawn(benchmark::State& state)
{
    AreaScene& scene = areaScene();
    gAreaEventsDrawn = 0;
    for (auto _ : state)
    {
        scene.window->invalidate();
        scene.window->updateNow(true);
    }
    // Events drawn per frame. 12,800 means that, on average, each event was drawn once; a lower
    // value means some were left out, and the ratio to plain cairo no longer compares equal work.
    state.counters["events"] = double(gAreaEventsDrawn) / double(state.iterations());
    state.counters["rows"] = scene.area->countSubViews();
    state.counters["height"] = scene.height;
    state.SetItemsProcessed(state.iterations() * kAreaTracks * kAreaEvents);
}
BENCHMARK(BM_EventAreaOf64TracksBy200EventsDrawn)->Unit(benchmark::kMillisecond);

// The same picture by plain cairo and pango: the background, a line under
// each row, and per event a filled body, its frame and its name.
void BM_EventAreaOf64TracksBy200EventsPlainCairo(benchmark::State& state)
{
    // Needed only for the height, so both pictures have the same size even when this benchmark
    // runs alone.
    AreaScene& scene = areaScene();
    const int32 height = scene.height;
    // Divides by one more than the tracks, which leaves about a row free at the bottom: a height
    // of 1300 gives rows of 20, and the tracks end at 1280.
    const int32 row = height / (kAreaTracks + 1);
    BenchPango::Canvas canvas(kAreaWidth, height, 10);
    cairo_t* cr = canvas.cr;
    PangoLayout* layout = canvas.layout;
    // Built before the loop, so string formatting stays out of the times.
    std::vector<std::string> names;
    for (int32 t = 0; t < kAreaTracks; ++t)
        for (int32 e = 0; e < kAreaEvents; ++e)
            names.push_back("T" + std::to_string(t) + " E" + std::to_string(e));
    for (auto _ : state)
    {
        cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
        cairo_paint(cr);
        for (int32 t = 0; t < kAreaTracks; ++t)
        {
            const int32 y = t * row;
            cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
            // The half pixel puts the line on the centres of the row's last pixel line, which the
            // bodies, one pixel shorter than the row, leave free.
            cairo_move_to(cr, 0, y + row - 0.5);
            cairo_line_to(cr, kAreaWidth, y + row - 0.5);
            cairo_stroke(cr);
            for (int32 e = 0; e < kAreaEvents; ++e)
            {
                const int32 x = e * kAreaStep;
                cairo_set_source_rgb(cr, 0.55, 0.65, 0.8);
                cairo_rectangle(cr, x, y, kAreaStep - 4, row - 1);
                cairo_fill(cr);
                cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
                // Inset by half a pixel and one pixel smaller than the body, so the path runs
                // through the centres of the body's outermost pixels.
                cairo_rectangle(cr, x + 0.5, y + 0.5, kAreaStep - 5, row - 2);
                cairo_stroke(cr);
                // A clip can only shrink. Without this save and its restore, the next event's clip
                // would be intersected with this one, and nothing after the first name would show.
                cairo_save(cr);
                cairo_rectangle(cr, x, y, kAreaStep - 4, row - 1);
                cairo_clip(cr);
                // Names lie track after track: track 2, event 5 is entry 2 * 200 + 5 = 405.
                pango_layout_set_text(layout, names[size_t(t * kAreaEvents + e)].c_str(), -1);
                cairo_move_to(cr, x + 2, y + 1);
                pango_cairo_show_layout(cr, layout);
                cairo_restore(cr);
            }
        }
        // Completes any pending drawing inside the timed loop.
        cairo_surface_flush(canvas.surface);
    }
    state.SetItemsProcessed(state.iterations() * kAreaTracks * kAreaEvents);
}
BENCHMARK(BM_EventAreaOf64TracksBy200EventsPlainCairo)->Unit(benchmark::kMillisecond);

} // namespace
