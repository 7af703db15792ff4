// 10,000 events in 16 contexts (the parts of 16 tracks, 625 events each,
// one row per part, 10 px a second) drawn by an event time view through its
// event image and the program-wide scheme, beside plain cairo and pango
// drawing the same boxes and labels on an image surface of the same size.
// Between the two, the scheme alone is handed the same draw records the
// image makes (frame and fill, overlap shade against the events drawn before
// in the same context, name label), which shows what the image and the
// view's walk add. The floor is the plain pair; what counts is the ratio, not
// the times. Every eighth event is longer and overlaps the next one.

#include "base/containers/cmlinkedlist.h"
#include "base/threads/frwlock.h"
#include "bench/eventbenchsupport.h"
#include "bench/plainpango.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timeview/meventimage.h"
#include "editors/timeview/meventimagescheme.h"
#include "editors/timeview/mtimeview.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "platform/display/display.h"
#include "platform/graphics/surface.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int32 kEventDrawContexts = 16;
constexpr int32 kEventDrawPerContext = 625;
constexpr int32 kEventDrawStep = 16;
constexpr int32 kEventDrawRowHeight = 40;
constexpr int32 kEventDrawWidth = kEventDrawPerContext * kEventDrawStep + 32;
constexpr int32 kEventDrawHeight = kEventDrawContexts * kEventDrawRowHeight;
// Seconds per pixel: an event every 1.6 s is one every 16 pixels.
constexpr double kEventDrawZoom = 0.1;

// The event view of the 16 parts: one row per part, 10 px a second.
class EventDrawBenchView : public MTimeView
{
public:
    explicit EventDrawBenchView(const Veltraxon::Rect& frame) : MTimeView(frame, nullptr) {}
    bool getEventRect(MEvent* event, MContext* context, URect& rect) override
    {
        int32 left = 0, right = 0;
        if (!timeToPixel(TTime(TTimeDomain::secondsDomain, context->getEventStart(event)), left) ||
            !timeToPixel(TTime(TTimeDomain::secondsDomain, context->getEventEnd(event)), right))
            return false;
        const int32 top = static_cast<EventBench::Event*>(event)->row * kEventDrawRowHeight + 2;
        rect = URect(left, top, right, top + 36);
        return true;
    }
};

// One event as both sides draw it.
struct EventDrawBenchItem
{
    EventBench::Event* event;
    MContext* context;
    URect rect;
    uint32 colour;
};

struct EventDrawBenchScene
{
    EventDrawBenchScene()
    {
        UPlatformDisplay::set(&display);
        root->setChildNode(top);
        top->setRoot(root);
        rootContext = std::make_unique<MEditContext>(root);
        const uint32 colours[] = {0x3080C0, 0xC08030, 0x80C030, 0xC03080};
        for (int32 c = 0; c < kEventDrawContexts; ++c)
        {
            auto* node = new MListNode(u"Part");
            node->setRoot(root);
            auto* part = new EventBench::Part(node);
            part->length = 1800.0;
            top->insertEvent(part);
            contexts.push_back(std::make_unique<MEditContext>(*rootContext, part));
            for (int32 e = 0; e < kEventDrawPerContext; ++e)
            {
                const int32 left = e * kEventDrawStep;
                const int32 top = c * kEventDrawRowHeight + 2;
                const int32 width = e % 8 == 7 ? kEventDrawStep + 10 : kEventDrawStep - 2;
                auto* event = new EventBench::Event(left * kEventDrawZoom, width * kEventDrawZoom, c);
                event->name = u"Event " + std::u16string(1, char16(u'A' + e % 26)) +
                              std::u16string(1, char16(u'0' + e % 10));
                event->colour = colours[(c + e) % 4];
                event->setInt(MEvent::kColorId, event->colour);
                node->insertEvent(event);
                items.push_back(
                    {event, contexts.back().get(), URect(left, top, left + width, top + 36), event->colour});
            }
            node->releaseRef();
        }
        scale = new PTimeScale;
        scale->setEnd(TTime(TTimeDomain::secondsDomain, 1800.0));
        scale->setZoom(kEventDrawZoom);
        window = new UWindow(URect(0, 0, kEventDrawWidth, kEventDrawHeight), u"events");
        view = new EventDrawBenchView(URect(0, 0, kEventDrawWidth, kEventDrawHeight));
        view->setTimeScale(scale);
        for (const auto& context : contexts)
            view->addContext(context.get());
        view->setViewImage(new MEventImage(view));
        view->enableOverlapMarking(false);
        window->addView(view);
        window->show();
    }
    ~EventDrawBenchScene()
    {
        window->hide();
        window->releaseRef();
        scale->releaseRef();
        contexts.clear();
        rootContext.reset();
        top->releaseRef();
        root->releaseRef();
        UPlatformDisplay::set(nullptr);
    }

    Platform::HeadlessDisplay display{{{24, 32, {0, 0, kEventDrawWidth, kEventDrawHeight}}}};
    EventBench::Root* root = new EventBench::Root;
    MListNode* top = new MListNode(u"Tracks");
    std::unique_ptr<MEditContext> rootContext;
    std::vector<std::unique_ptr<MEditContext>> contexts;
    std::vector<EventDrawBenchItem> items;
    PTimeScale* scale = nullptr;
    UWindow* window = nullptr;
    EventDrawBenchView* view = nullptr;
};

EventDrawBenchScene& eventDrawBenchScene()
{
    static EventDrawBenchScene scene;
    return scene;
}

// The scheme's overlap shade from the drawn list, as the view's own list
// hands it over.
struct EventDrawBenchShade : MEventImageScheme
{
    static void shade(UDrawPort& port, const MEventImageDrawRecord& record, const CmContainer& rects)
    {
        shadeOverlaps(port, record, rects);
    }
};

// What an event image does with the scheme for one event.
void eventDrawBenchThroughScheme(UDrawPort& port, const EventDrawBenchItem& item, CmLinkedList& drawn)
{
    MEventImageScheme* scheme = MEventImageScheme::getDefault();
    MEventImageDrawRecord record;
    record.eventRect = item.rect;
    record.visibleRect = URect(0, 0, kEventDrawWidth, kEventDrawHeight);
    record.updateRect = record.visibleRect;
    record.color = UColor::fromRgb(item.colour);
    const bool hasInner = scheme->getInnerRect(record.eventRect, record.innerRect);
    if (scheme->drawBackground(port, record))
    {
        if (hasInner) EventDrawBenchShade::shade(port, record, drawn);
        scheme->drawLabels(port, record, item.event, item.context);
    }
    drawn.add(new URect(item.rect));
}

void BM_TenThousandEventsThroughTheImageAndScheme(benchmark::State& state)
{
    EventDrawBenchScene& scene = eventDrawBenchScene();
    const URect all(0, 0, kEventDrawWidth, kEventDrawHeight);
    for (auto _ : state)
    {
        UDrawPort port(scene.view);
        scene.view->drawEvents(port, all);
        scene.window->getBackBuffer()->flush();
    }
    state.counters["events"] = static_cast<double>(scene.items.size());
    const URect& last = scene.items.back().rect;
    Platform::Surface* buffer = scene.window->getBackBuffer();
    state.counters["lastFramed"] =
        buffer && (buffer->getStraightPixel(last.left, last.top + 10) & 0xFFFFFF) == 0;
}
BENCHMARK(BM_TenThousandEventsThroughTheImageAndScheme)->Unit(benchmark::kMillisecond);

void BM_TenThousandEventsThroughTheScheme(benchmark::State& state)
{
    EventDrawBenchScene& scene = eventDrawBenchScene();
    CmLinkedList drawn;
    drawn.ownership = 1;
    for (auto _ : state)
    {
        UDrawPort port(scene.view);
        MContext* context = nullptr;
        for (const EventDrawBenchItem& item : scene.items)
        {
            // The view empties its overlap list after each context.
            if (item.context != context) drawn.removeAll();
            context = item.context;
            eventDrawBenchThroughScheme(port, item, drawn);
        }
        drawn.removeAll();
        scene.window->getBackBuffer()->flush();
    }
    state.counters["events"] = static_cast<double>(scene.items.size());
    // The last event's frame, far right: the whole width is drawn.
    const URect& last = scene.items.back().rect;
    Platform::Surface* buffer = scene.window->getBackBuffer();
    state.counters["lastFramed"] =
        buffer && (buffer->getStraightPixel(last.left, last.top + 10) & 0xFFFFFF) == 0;
}
BENCHMARK(BM_TenThousandEventsThroughTheScheme)->Unit(benchmark::kMillisecond);

// The same boxes (frame, fill inside) and labels (white, from 2 pixels
// inside, clipped to the name rectangle) with cairo and one pango layout.
void BM_TenThousandEventsPlainCairoAndPango(benchmark::State& state)
{
    EventDrawBenchScene& scene = eventDrawBenchScene();
    BenchPango::Canvas canvas(kEventDrawWidth, kEventDrawHeight, 10);
    // Each text shaped once, before the loop, as the toolkit's text layout
    // keeps the pango layouts of the texts it drew.
    std::map<std::string, PangoLayout*> shaped;
    std::vector<PangoLayout*> labels;
    for (const EventDrawBenchItem& item : scene.items)
    {
        std::string text;
        for (const char16* c = item.event->getName(); *c; ++c)
            text += static_cast<char>(*c);
        PangoLayout*& layout = shaped[text];
        if (!layout)
        {
            layout = pango_layout_new(canvas.context);
            pango_layout_set_font_description(layout, canvas.description);
            pango_layout_set_text(layout, text.c_str(), -1);
            int width = 0;
            pango_layout_get_pixel_size(layout, &width, nullptr);
        }
        labels.push_back(layout);
    }
    cairo_t* cr = canvas.cr;
    for (auto _ : state)
    {
        for (size_t i = 0; i < scene.items.size(); ++i)
        {
            const EventDrawBenchItem& item = scene.items[i];
            const URect& r = item.rect;
            // Whole pixels, as the toolkit's rectangles are: the frame's four
            // sides and the inside, each one fill.
            cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
            cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
            cairo_rectangle(cr, r.left, r.top, r.getWidth(), 1);
            cairo_rectangle(cr, r.left, r.bottom - 1, r.getWidth(), 1);
            cairo_rectangle(cr, r.left, r.top + 1, 1, r.getHeight() - 2);
            cairo_rectangle(cr, r.right - 1, r.top + 1, 1, r.getHeight() - 2);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, ((item.colour >> 16) & 0xFF) / 255.0,
                                 ((item.colour >> 8) & 0xFF) / 255.0, (item.colour & 0xFF) / 255.0);
            cairo_rectangle(cr, r.left + 1, r.top + 1, r.getWidth() - 2, r.getHeight() - 2);
            cairo_fill(cr);
            cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
            cairo_save(cr);
            cairo_rectangle(cr, r.left + 3, r.top + 2, r.getWidth() - 6, r.getHeight() - 4);
            cairo_clip(cr);
            cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
            cairo_move_to(cr, r.left + 4, r.top + 2);
            pango_cairo_show_layout(cr, labels[i]);
            cairo_restore(cr);
        }
        cairo_surface_flush(canvas.surface);
    }
    state.counters["events"] = static_cast<double>(scene.items.size());
    for (auto& [text, layout] : shaped)
        g_object_unref(layout);
}
BENCHMARK(BM_TenThousandEventsPlainCairoAndPango)->Unit(benchmark::kMillisecond);

} // namespace
