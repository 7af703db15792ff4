// The quantize panel's display redrawn: a groove of 15 bars with 16
// positions a bar (240 grid lines, each with its non-quantize band, and the
// bar rulers) drawn through the view into its window's back buffer, beside
// plain cairo drawing the same lines and bands on an image surface.

#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "midi/quantize/pquantizedisplay.h"
#include "midi/setup/pmidisetup.h"
#include "model/quantize/mquantizepattern.h"
#include "platform/display/display.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

using Veltraxon::Rect;

namespace
{

// The panel's display.
constexpr int kQuantizeBenchWidth = 330, kQuantizeBenchHeight = 70;
// The 240 positions share 330 pixels, 1.375 pixels each, so neighbouring bands and lines touch or
// overlap.
constexpr int kQuantizeBenchBars = 15, kQuantizeBenchPositions = 16;
constexpr double kQuantizeBenchBarTicks = 1920.0;
constexpr int kQuantizeBenchNonQuantize = 12;

// The caller owns the returned pattern and must release its reference.
MQuantizePattern* quantizeBenchGroove()
{
    auto* pattern = new MQuantizePattern;
    pattern->setNumerator(4);
    pattern->setDenominator(4);
    pattern->setNumBars(kQuantizeBenchBars);
    pattern->setPatternLength(kQuantizeBenchBarTicks * kQuantizeBenchBars);
    // Odd positions come 20 ticks late: bar 1, position 3 lands at 1920 + 360 + 20 = 2300. The
    // plain cairo loop repeats this formula, so a change here has to be made there too.
    for (int bar = 0; bar < kQuantizeBenchBars; ++bar)
        for (int i = 0; i < kQuantizeBenchPositions; ++i)
            pattern->addPoint(bar * kQuantizeBenchBarTicks +
                                  i * kQuantizeBenchBarTicks / kQuantizeBenchPositions + (i % 2 ? 20.0 : 0.0),
                              1.0, 100.0);
    return pattern;
}

// Builds the window and the view once, then times direct calls to the view's draw over its full
// area. Registering the display comes before the window is made, and the teardown runs in the
// opposite direction.
void QuantizeDisplayFifteenBarGroove(benchmark::State& state)
{
    Platform::HeadlessDisplay display({{24, 32, {0, 0, kQuantizeBenchWidth, kQuantizeBenchHeight}}});
    UPlatformDisplay::set(&display);
    // This is a reference into the shared set-up object, so the assignment below changes the
    // setting for the whole process until the saved value is put back.
    int32& nonQuantize = PMidiSetup::instance()->getQuantizeOptions().nonQuantize;
    const int32 saved = nonQuantize;
    nonQuantize = kQuantizeBenchNonQuantize;
    MQuantizePattern* pattern = quantizeBenchGroove();
    auto* window = new UWindow(Rect(0, 0, kQuantizeBenchWidth, kQuantizeBenchHeight), u"bench");
    auto* view = new PQuantizeDisplay(Rect(0, 0, kQuantizeBenchWidth, kQuantizeBenchHeight), pattern);
    window->addView(view);
    window->show();
    // The first full update happens here, outside the timed loop.
    window->updateNow(true);
    for (auto _ : state)
        view->draw(Rect(0, 0, kQuantizeBenchWidth, kQuantizeBenchHeight));
    state.SetItemsProcessed(state.iterations());
    window->hide();
    // The window goes before the pattern, because the view inside it was given that pattern.
    window->release();
    pattern->releaseRef();
    nonQuantize = saved;
    // The display is a local object, so the global pointer to it is cleared before it goes out of
    // scope.
    UPlatformDisplay::set(nullptr);
}
BENCHMARK(QuantizeDisplayFifteenBarGroove)->Unit(benchmark::kMicrosecond);

void SameLinesAndBandsInPlainCairo(benchmark::State& state)
{
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kQuantizeBenchWidth, kQuantizeBenchHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    const double shownTicks = kQuantizeBenchBarTicks * kQuantizeBenchBars;
    const double cell = double(kQuantizeBenchWidth) / (kQuantizeBenchBars * kQuantizeBenchPositions);
    for (auto _ : state)
    {
        cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
        cairo_paint(cr);
        // The rulers: a full-height line at each bar.
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        // All the rulers go into one path with one fill. Bar 1 is at int(16 * 1.375) = 22 and bar
        // 14 at 308.
        for (int bar = 0; bar < kQuantizeBenchBars; ++bar)
            cairo_rectangle(cr, int(bar * kQuantizeBenchPositions * cell), 0, 1, kQuantizeBenchHeight);
        cairo_fill(cr);
        // Each grid point's band and then its 2-pixel line from half height.
        for (int bar = 0; bar < kQuantizeBenchBars; ++bar)
            for (int i = 0; i < kQuantizeBenchPositions; ++i)
            {
                const double ticks = bar * kQuantizeBenchBarTicks +
                                     i * kQuantizeBenchBarTicks / kQuantizeBenchPositions +
                                     (i % 2 ? 20.0 : 0.0);
                // Bar 1, position 1 is at 2060 ticks of 28,800, so x is about 23.6.
                const double x = kQuantizeBenchWidth * ticks / shownTicks;
                const double band = kQuantizeBenchWidth * kQuantizeBenchNonQuantize / shownTicks;
                cairo_set_source_rgb(cr, 198 / 255.0, 28 / 255.0, 104 / 255.0);
                // With 12 ticks the band is about 0.14 pixels to each side, and the added 1 keeps
                // it one pixel wide. At x = 0 the left edge of -0.14 truncates to 0, so the first
                // band stays on the surface.
                cairo_rectangle(cr, int(x - band), 0, int(2 * band) + 1, kQuantizeBenchHeight);
                cairo_fill(cr);
                cairo_set_source_rgb(cr, 0.2, 0.2, 0.5);
                cairo_rectangle(cr, int(x + 1), kQuantizeBenchHeight / 2, 2,
                                kQuantizeBenchHeight - kQuantizeBenchHeight / 2);
                cairo_fill(cr);
            }
        // Cairo must finish pending drawing before the pixel data is read directly.
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    state.SetItemsProcessed(state.iterations());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(SameLinesAndBandsInPlainCairo)->Unit(benchmark::kMicrosecond);

} // namespace
