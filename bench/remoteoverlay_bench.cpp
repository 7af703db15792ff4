// The remote setup overlay over a window of 64 strips of 30 remotable knobs
// (1,920 gadgets): rebuilding its gadgets, and one draw of the overlay alone
// into the window's back buffer, each beside plain cairo filling and
// stroking the same rectangles on a surface of its own. The bounds table
// gives each ratio, both sides timed one right after the other.
#include "boundstable.h"

#include "base/messages/fmessenger.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/skin/uiwizard.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "remote/premoteitem.h"
#include "remote/premoteoverlayview.h"
#include "remote/premoteviewscontroller.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using Veltraxon::Rect;

namespace
{

// Measures how long the remote overlay takes to rebuild its gadgets and to draw itself, against
// cairo painting the same rectangles. A generated skin lays out the knobs, a value container
// supplies a value for each by name, and the rig turns both into a window with the overlay on top.
// The rig also copies the gadgets' rectangles, from which the cairo side draws. The benchmarks and
// the bounds table use the same rig and cairo classes, so they time the same work.
constexpr int kOverlayStrips = 64, kOverlayRows = 30;
constexpr int kOverlayStrip = 40, kOverlayRow = 32, kOverlayKnob = 24;
// 64 * 40 by 30 * 32 gives a window of 2560 x 960 pixels.
constexpr int kOverlayWidth = kOverlayStrips * kOverlayStrip, kOverlayHeight = kOverlayRows * kOverlayRow;
constexpr int kOverlayControls = kOverlayStrips * kOverlayRows;
// Measured here (medians 1.27-1.35 and 1.16-1.18 of the table on a loaded
// shared machine), with room for its spread.
constexpr double kRebuildBound = 2.0, kDrawBound = 1.8;

// Builds the skin as text: one definition view that first lists every knob's name as a remote
// property and then holds the knobs themselves. The names k0, k1 and so on must agree between the
// properties, the knobs and the value container.
std::string overlayBenchSkin()
{
    std::string body = "<view name='RemoteDefinition' data='Bench' size='0,0," + std::to_string(kOverlayWidth) +
                       "," + std::to_string(kOverlayHeight) + "'>";
    for (int i = 0; i < kOverlayControls; ++i)
        body += "<property name='remote' value='k" + std::to_string(i) + "'/>";
    for (int i = 0; i < kOverlayControls; ++i)
    {
        // Knobs run down each strip before the next one starts: knob 31 is in strip 1, row 1, at x
        // = 48 and y = 36.
        const int x = (i / kOverlayRows) * kOverlayStrip + 8, y = (i % kOverlayRows) * kOverlayRow + 4;
        body += "<knob name='k" + std::to_string(i) + "' size='" + std::to_string(x) + "," + std::to_string(y) + "," +
                std::to_string(kOverlayKnob) + "," + std::to_string(kOverlayKnob) + "'/>";
    }
    body += "</view>";
    return "<skin><templates><template name='RemoteOverlayBench' size='0,0," + std::to_string(kOverlayWidth) + "," +
           std::to_string(kOverlayHeight) + "'>" + body + "</template></templates></skin>";
}

class OverlayBenchKnobs : public UValueContainer
{
public:
    OverlayBenchKnobs()
    {
        // Each value takes the name of the knob it belongs to, so the count and the naming must
        // follow the skin's.
        for (int i = 0; i < kOverlayControls; ++i)
            addIntValue(0, 127, this, 0, ("k" + std::to_string(i)).c_str());
    }
};

// The window with its knobs, their items and the overlay over them.
class OverlayBenchRig
{
public:
    OverlayBenchRig() : display({{24, 32, {0, 0, kOverlayWidth, kOverlayHeight}}})
    {
        // The order matters: the display is registered before any window exists, the controller is
        // initialized before its instance is fetched, and the skin is parsed before a view is
        // created from its template.
        UPlatformDisplay::set(&display);
        PRemoteViewsController::initialize();
        views = PRemoteViewsController::getInstance();
        UIWizard::instance()->parseText(overlayBenchSkin().c_str());
        window = new UWindow(Rect(0, 0, kOverlayWidth, kOverlayHeight), u"bench");
        content = UIWizard::instance()->createView("RemoteOverlayBench", &knobs);
        window->addView(content);
        window->show();
        // The definition view's update pass makes the items.
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
        // Made only after the messages were delivered, so that the items exist when the overlay
        // looks for them.
        overlay = new PRemoteOverlayView(window, views);
        window->addView(overlay);
        window->updateNow(true);
        // A copy of the rectangles, which stays usable after the overlay and the rig are gone.
        rects.reserve(overlay->getGadgets().size());
        for (PRemoteItemGadget* gadget : overlay->getGadgets())
            rects.push_back(gadget->getRect());
    }
    ~OverlayBenchRig()
    {
        if (views->getOverlay()) views->closeOverlay();
        window->release();
        // The controller is shared by all rigs in the process, so its model is emptied here;
        // otherwise the next rig would start with this one's items.
        views->getModel()->removeAll();
        UPlatformDisplay::set(nullptr);
    }
    // A copy would release the same window twice.
    OverlayBenchRig(const OverlayBenchRig&) = delete;
    OverlayBenchRig& operator=(const OverlayBenchRig&) = delete;

    void rebuild() { overlay->rebuildGadgets(); }
    // Only the overlay draws: the knobs under it are hidden.
    void drawOverlay()
    {
        // Without marking the overlay as dirty first, the update would have nothing of it to
        // redraw.
        overlay->invalidate();
        window->updateNow(false);
    }
    void showContent(bool on) { on ? content->show() : content->hide(); }
    size_t gadgets() const { return overlay->getGadgets().size(); }

    Platform::HeadlessDisplay display;
    PRemoteViewsController* views = nullptr;
    OverlayBenchKnobs knobs;
    UWindow* window = nullptr;
    UView* content = nullptr;
    PRemoteOverlayView* overlay = nullptr;
    std::vector<URect> rects;
};

// Plain cairo: the frame, then every rectangle filled (every fourth, as the
// assigned ones) and stroked twice, as the overlay draws its gadgets.
class CairoRects
{
public:
    // The members are initialized in the order of their declaration, so the surface has to stay
    // declared before the context that is created on it.
    explicit CairoRects(const std::vector<URect>& rects)
        : rects(rects), surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kOverlayWidth, kOverlayHeight)),
          cr(cairo_create(surface))
    {
        cairo_set_line_width(cr, 1);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    }
    ~CairoRects()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    CairoRects(const CairoRects&) = delete;
    CairoRects& operator=(const CairoRects&) = delete;

    void draw()
    {
        cairo_set_source_rgb(cr, 0, 0, 0);
        // With a line width of 1, a stroke centred on half coordinates covers whole pixels. The
        // rectangles inset by 0.5 and 1.5 together make a border two pixels thick.
        cairo_rectangle(cr, 0.5, 0.5, kOverlayWidth - 1, kOverlayHeight - 1);
        cairo_rectangle(cr, 1.5, 1.5, kOverlayWidth - 3, kOverlayHeight - 3);
        cairo_stroke(cr);
        for (size_t i = 0; i < rects.size(); ++i)
        {
            const URect& r = rects[i];
            // This fills 480 of the 1,920 rectangles.
            if (i % 4 == 0)
            {
                cairo_set_source_rgba(cr, 0, 0.4, 0.4, 0.5);
                cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
                cairo_fill(cr);
            }
            cairo_set_source_rgb(cr, 0, 0, 0);
            // For a knob at x = 8 and 24 wide, the outer stroke covers columns 8 and 31 and the
            // inner one 9 and 30.
            cairo_rectangle(cr, r.left + 0.5, r.top + 0.5, r.getWidth() - 1, r.getHeight() - 1);
            cairo_rectangle(cr, r.left + 1.5, r.top + 1.5, r.getWidth() - 3, r.getHeight() - 3);
            cairo_stroke(cr);
        }
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }

private:
    std::vector<URect> rects;
    cairo_surface_t* surface;
    cairo_t* cr;
};

void RebuildGadgets(benchmark::State& state)
{
    OverlayBenchRig rig;
    for (auto _ : state)
        rig.rebuild();
    state.counters["gadgets"] = double(rig.gadgets());
    state.SetItemsProcessed(state.iterations() * kOverlayControls);
}

void DrawTheOverlay(benchmark::State& state)
{
    OverlayBenchRig rig;
    // Hidden before the loop, so that the knobs' own drawing stays out of the time.
    rig.showContent(false);
    for (auto _ : state)
        rig.drawOverlay();
    state.SetItemsProcessed(state.iterations() * kOverlayControls);
}

void SameRectsInPlainCairo(benchmark::State& state)
{
    std::vector<URect> rects;
    {
        // The rig lives only in this block: its rectangles are copied out, and the window and
        // overlay are gone before cairo is timed.
        OverlayBenchRig rig;
        rects = rig.rects;
    }
    CairoRects cairo(rects);
    for (auto _ : state)
        cairo.draw();
    state.SetItemsProcessed(state.iterations() * kOverlayControls);
}

} // namespace

BENCHMARK(RebuildGadgets)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawTheOverlay)->Unit(benchmark::kMillisecond);
BENCHMARK(SameRectsInPlainCairo)->Unit(benchmark::kMillisecond);

namespace
{

constexpr int kOverlayBenchRepeats = 5;
constexpr int kOverlayBenchPasses = 20;

// Returns the mean wall-clock nanoseconds of one call over 20 calls in a row, which evens out the
// jitter of single passes.
template <class Work>
double overlayBenchNs(Work&& work)
{
    const auto from = std::chrono::steady_clock::now();
    for (int pass = 0; pass < kOverlayBenchPasses; ++pass)
        work();
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - from)
                      .count()) /
           kOverlayBenchPasses;
}

void overlayBenchBounds()
{
    BenchSupport::BoundRows rows;
    // This reference is still used after the next row is added, so adding a row must not move the
    // earlier ones.
    BenchSupport::BoundRow& rebuild =
        rows.add("rebuildGadgets, 1,920 knobs", "cairo fill+stroke, same rects", true, kRebuildBound);
    BenchSupport::BoundRow& draw =
        rows.add("one overlay draw, 1,920 gadgets", "cairo fill+stroke, same rects", true, kDrawBound);
    OverlayBenchRig rig;
    CairoRects cairo(rig.rects);
    for (int repeat = 0; repeat < kOverlayBenchRepeats; ++repeat)
    {
        // One cairo time serves as the divisor for both ratios of the repeat. If cairo takes 2 ms
        // and a rebuild 3 ms, the sample is 1.5, within the bound of 2.0.
        const double plain = overlayBenchNs([&] { cairo.draw(); });
        // The previous repeat ended with the knobs hidden, so they are shown again for the rebuild
        // and hidden once more for the draw.
        rig.showContent(true);
        rebuild.samples.push_back(overlayBenchNs([&] { rig.rebuild(); }) / plain);
        rig.showContent(false);
        draw.samples.push_back(overlayBenchNs([&] { rig.drawOverlay(); }) / plain);
    }
    std::printf("\nRemote overlay bounds (%zu gadgets): medians of %d repeats, each ratio taken within one repeat\n",
                rig.gadgets(), kOverlayBenchRepeats);
    BenchSupport::printBoundRows(rows, 34);
}

} // namespace

// The benchmarks as usual, then the bounds table; --bounds_only runs only the table.
int main(int argc, char** argv)
{
    return BenchSupport::runWithBounds(argc, argv, overlayBenchBounds);
}
