// Track-header frames and column headers drawn with the application's scheme
// into an offscreen window, 64 of each, beside the floor of the same work in
// plain cairo: two rings of lines per frame, a fill and a strip per header.

#include "app/scheme/ptesselscheme.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

using Veltraxon::Rect;

namespace
{

// Draws 64 rows, each with a frame on the left and a column header on the right, once through the
// scheme and once with direct cairo calls of the same sizes. Both benchmarks set up their target
// before the timed loop and flush it at the end of each iteration, so pending drawing is counted.
// Both report rows per second, so their rates can be set side by side.
constexpr int kSchemeBenchCount = 64, kSchemeBenchWidth = 400, kSchemeBenchRow = 24;
// 64 rows of 24 pixels make a surface 1536 pixels high, so no row falls outside it.
constexpr int kSchemeBenchHeight = kSchemeBenchCount * kSchemeBenchRow;

void HeadersWithTheApplicationScheme(benchmark::State& state)
{
    Platform::HeadlessDisplay display({{24, 32, {0, 0, kSchemeBenchWidth, kSchemeBenchHeight}}});
    // Set before the window is created and cleared after it is released, because the window
    // depends on the current display.
    UPlatformDisplay::set(&display);
    auto* window = new UWindow(Rect(0, 0, kSchemeBenchWidth, kSchemeBenchHeight), u"bench");
    auto* view = new UView(Rect(0, 0, kSchemeBenchWidth, kSchemeBenchHeight));
    window->addView(view);
    window->show();
    auto* scheme = new PTesselScheme;
    for (auto _ : state)
    {
        UDrawPort port(view);
        for (int i = 0; i < kSchemeBenchCount; ++i)
        {
            const int top = i * kSchemeBenchRow;
            // The frame fills the left 200 pixels over the row's full 24; the header takes the
            // right 200 pixels but only the upper 16.
            scheme->drawCornerFrame(&port, URect(0, top, 200, top + kSchemeBenchRow), false);
            scheme->drawHeaderBackground(&port, URect(200, top, kSchemeBenchWidth, top + 16), 0);
        }
        window->getBackBuffer()->flush();
    }
    state.SetItemsProcessed(state.iterations() * kSchemeBenchCount);
    scheme->release();
    window->release();
    UPlatformDisplay::set(nullptr);
}
BENCHMARK(HeadersWithTheApplicationScheme)->Unit(benchmark::kMicrosecond);

// The half-pixel shift puts a 1-pixel line on pixel centres: a vertical line at x = 10 covers 10
// to 11 instead of straddling two columns. `cairo_stroke` also clears the path, so the next call
// starts afresh.
void cairoSchemeBenchLine(cairo_t* cr, double r, double g, double b, double x1, double y1, double x2, double y2)
{
    cairo_set_source_rgb(cr, r, g, b);
    cairo_move_to(cr, x1 + 0.5, y1 + 0.5);
    cairo_line_to(cr, x2 + 0.5, y2 + 0.5);
    cairo_stroke(cr);
}

void SameHeadersInPlainCairo(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSchemeBenchWidth, kSchemeBenchHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_line_width(cr, 1.0);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    for (auto _ : state)
    {
        for (int i = 0; i < kSchemeBenchCount; ++i)
        {
            // `bottom` is the row's last pixel line, not its end: 0 to 23 for the first row.
            const double top = i * kSchemeBenchRow, bottom = top + kSchemeBenchRow - 1;
            for (int ring = 0; ring < 2; ++ring)
            {
                // The second ring lies one pixel further in on all sides. In the first row the
                // rings span 0 to 199 by 0 to 23, then 1 to 198 by 1 to 22.
                const double L = ring, T = top + ring, R = 199 - ring, B = bottom - ring;
                cairoSchemeBenchLine(cr, 0.3, 0.3, 0.3, L, B - 1, L, T);
                cairoSchemeBenchLine(cr, 0.3, 0.3, 0.3, L, T, R, T);
                cairoSchemeBenchLine(cr, 0.7, 0.7, 0.7, L, B, R, B);
                cairoSchemeBenchLine(cr, 0.7, 0.7, 0.7, R, B, R, T - 1);
            }
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_rectangle(cr, 200, top, kSchemeBenchWidth - 200, 16);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.2, 0.6, 0.9);
            // Two pixel lines, 13 and 14 of the 16, and one pixel short on the right, so the black
            // fill still shows below and beside the strip.
            cairo_rectangle(cr, 200, top + 13, kSchemeBenchWidth - 201, 2);
            cairo_fill(cr);
        }
        cairo_surface_flush(surface);
    }
    state.SetItemsProcessed(state.iterations() * kSchemeBenchCount);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(SameHeadersInPlainCairo)->Unit(benchmark::kMicrosecond);

} // namespace
