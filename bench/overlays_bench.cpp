// Transient marks and grids against the plain work they stand on: a
// selection band tracked through 1,000 points over a mixer-sized window on
// its overlay (cleared and drawn again at each point, the window's content
// untouched) beside redrawing the window's content under the band at each
// point, and beside cairo drawing the same rectangles on a surface of its
// own; and a line batch of 10,000 grid segments beside cairo's own
// move_to / line_to / stroke of the same segments. What counts is the ratio
// of each pair, not the times.

#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/layout/uformlayouter.h"
#include "gui/views/uwindow.h"
#include "gui/windows/urubberband.h"
#include "platform/display/display.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <vector>

using Veltraxon::Rect;

namespace
{

constexpr int kWidth = 1600, kHeight = 900;
constexpr int kStrip = 80; // a mixer channel strip
constexpr int kPoints = 1000;
constexpr int kGridSegments = 10000;

// Channel strips: a face, a fader track and a meter each.
class Strips : public UView
{
public:
    explicit Strips(const Rect& frame) : UView(frame) {}
    bool draw(const Rect& update) override
    {
        UDrawPort port(this);
        for (int32 x = update.left / kStrip * kStrip; x < update.right; x += kStrip)
        {
            port.setFillColor(3 + (x / kStrip) % 8);
            port.fillRect(Rect(x, 0, x + kStrip - 1, kHeight));
            port.setFillColor(0);
            port.fillRect(Rect(x + 30, 200, x + 36, 800));
            port.setFillColor(15);
            port.fillRect(Rect(x + 50, 300 + (x / kStrip) % 200, x + 56, 800));
        }
        return true;
    }
};

struct MixerScene
{
    MixerScene()
    {
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, kWidth, kHeight), u"mixer");
        content = new Strips(Rect(0, 0, kWidth, kHeight));
        window->addView(content);
        window->show();
        window->setUpdateLocked(false);
        window->updateNow(true);
    }
    ~MixerScene()
    {
        window->hide();
        window->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    // The pointer's path: a diagonal sweep from the band's corner.
    static Veltraxon::Point point(int i) { return Veltraxon::Point(100 + i % 1200, 80 + (i * 7) % 700); }

    Platform::HeadlessDisplay display{{{24, 32, {0, 0, kWidth, kHeight}}}};
    UWindow* window = nullptr;
    UView* content = nullptr;
};

void BandTrackedOnItsOverlay(benchmark::State& state)
{
    MixerScene scene;
    for (auto _ : state)
    {
        URubberBand band(scene.content, Rect(100, 80, 100, 80), Veltraxon::Point(100, 80), URubberBand::kSelection);
        for (int i = 0; i < kPoints; ++i)
            band.trackTo(MixerScene::point(i));
        band.hide();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BandTrackedOnItsOverlay)->Unit(benchmark::kMillisecond);

void BandByRedrawingTheContent(benchmark::State& state)
{
    MixerScene scene;
    for (auto _ : state)
    {
        Rect shown(100, 80, 100, 80);
        for (int i = 0; i < kPoints; ++i)
        {
            const Veltraxon::Point p = MixerScene::point(i);
            // The content under the old and the new band is drawn again, the
            // band over it, and the area presented.
            Rect now(100, 80, p.x, p.y);
            Rect area = shown;
            area.join(now);
            area.inset(-2, -2);
            scene.window->invalidRect(area);
            scene.window->updateNow(true);
            {
                UDrawPort port(scene.content);
                port.setFillColor(30);
                port.fillRect(now);
                port.setPenColor(0);
                port.drawRect(now);
            }
            shown = now;
        }
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BandByRedrawingTheContent)->Unit(benchmark::kMillisecond);

void CairoDrawsTheSameRectangles(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    for (auto _ : state)
    {
        double left = 100, top = 80, right = 100, bottom = 80;
        for (int i = 0; i < kPoints; ++i)
        {
            const Veltraxon::Point p = MixerScene::point(i);
            cairo_save(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_rectangle(cr, left - 1, top - 1, right - left + 2, bottom - top + 2);
            cairo_fill(cr);
            cairo_restore(cr);
            right = p.x;
            bottom = p.y;
            cairo_rectangle(cr, left, top, right - left, bottom - top);
            cairo_set_source_rgba(cr, 0.3, 0.4, 0.6, 0.15);
            cairo_fill_preserve(cr);
            cairo_set_line_width(cr, 1);
            cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
            cairo_stroke(cr);
            cairo_rectangle(cr, left + 1.5, top + 1.5, right - left - 3, bottom - top - 3);
            cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
            cairo_stroke(cr);
            cairo_surface_flush(surface);
        }
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(CairoDrawsTheSameRectangles)->Unit(benchmark::kMillisecond);

// The grid: horizontal and vertical segments of 10-pixel cells.
std::vector<Rect> gridSegments()
{
    std::vector<Rect> segments;
    for (int i = 0; int(segments.size()) < kGridSegments; ++i)
    {
        const int column = i % 100, row = i / 100;
        const int x = 10 + column * 10, y = 10 + row * 10;
        segments.emplace_back(x, y, x + 10, y);
        segments.emplace_back(x, y, x, y + 10);
    }
    segments.resize(kGridSegments);
    return segments;
}

void LineBatchDrawsTheGrid(benchmark::State& state)
{
    MixerScene scene;
    const std::vector<Rect> segments = gridSegments();
    for (auto _ : state)
    {
        UDrawPort port(scene.content);
        ULineBatch batch(&port, 1000);
        for (const Rect& s : segments)
            batch.addLine(s.left, s.top, s.right, s.bottom);
    }
    state.SetItemsProcessed(state.iterations() * kGridSegments);
}
BENCHMARK(LineBatchDrawsTheGrid)->Unit(benchmark::kMillisecond);

void CairoStrokesTheGrid(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_line_width(cr, 1);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    const std::vector<Rect> segments = gridSegments();
    for (auto _ : state)
    {
        for (const Rect& s : segments)
        {
            cairo_move_to(cr, s.left + 0.5, s.top + 0.5);
            cairo_line_to(cr, s.right + 0.5, s.bottom + 0.5);
        }
        cairo_stroke(cr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    state.SetItemsProcessed(state.iterations() * kGridSegments);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(CairoStrokesTheGrid)->Unit(benchmark::kMillisecond);

} // namespace
