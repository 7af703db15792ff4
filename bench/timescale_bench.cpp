// The ruler and the grid of a 30-minute project in a 1600-pixel view at five
// zooms (the whole project, a minute, ten seconds, a second, a tenth of a
// second), each beside plain cairo drawing the same number of one-pixel lines
// and pango drawing the same number of labels on a surface of its own; and
// the time scale's timeToPixel and snap per call beside the plain arithmetic
// of a conversion. What counts is the ratio of each pair, not the times.

#include "editors/timescale/ptimescale.h"
#include "editors/timescale/ptimescaleview.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace
{

// Two benchmarks share one static scene: a headless window with the ruler above an empty grid
// view, and a time scale that both are drawn from. Each sets the zoom before anything else,
// because the scale keeps the zoom of whichever ran before. The cairo benchmark takes its line and
// label counts from that same scale, so both sides of the pair draw comparable amounts. The
// conversion and snap benchmarks use a scale of their own and step through the project in strides
// of 0.37 seconds.
constexpr int32 kTimeScaleBenchWidth = 1600;
constexpr int32 kTimeScaleBenchHeight = 20;
constexpr double kTimeScaleBenchProject = 1800.0;
// Seconds shown in the 1600 pixels.
constexpr double kTimeScaleBenchSpans[] = {1800.0, 60.0, 10.0, 1.0, 0.1};

TTime timeScaleBenchSeconds(double value)
{
    return TTime(TTimeDomain::secondsDomain, value);
}

struct TimeScaleBenchScene
{
    TimeScaleBenchScene()
    {
        // The display has to be set before the window is made; the destructor clears it only after
        // the window is released.
        UPlatformDisplay::set(&display);
        window = new UWindow(URect(0, 0, kTimeScaleBenchWidth, 2 * kTimeScaleBenchHeight), u"ruler");
        scale = new PTimeScale;
        scale->setEnd(timeScaleBenchSeconds(kTimeScaleBenchProject));
        ruler = new PTimeScaleView(URect(0, 0, kTimeScaleBenchWidth, kTimeScaleBenchHeight));
        ruler->setTimeScale(scale);
        // Both views are 1600 x 20, stacked in the 40 pixel high window, so one area rectangle
        // serves for drawing either.
        grid = new UView(URect(0, kTimeScaleBenchHeight, kTimeScaleBenchWidth, 2 * kTimeScaleBenchHeight));
        window->addView(ruler);
        window->addView(grid);
        window->show();
    }
    ~TimeScaleBenchScene()
    {
        // The ruler and the grid went to the window with addView and get no release of their own
        // here. The display member is destroyed after this body, so it still exists while the
        // window closes.
        window->hide();
        window->releaseRef();
        scale->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    // The zoom is in seconds per pixel: 1800 / 1600 = 1.125 for the whole project, 0.1 / 1600 =
    // 0.0000625 for the closest view.
    void zoomTo(double span) { scale->setZoom(span / kTimeScaleBenchWidth); }
    // The lines the ruler draws (none closer than 6 px) and the labels.
    void count(int32& lines, int32& labels)
    {
        lines = 0;
        labels = 0;
        // Far enough to the left that a first line at x = 0 is counted.
        int32 previous = -10000;
        // At least 1, because the modulo below divides by it.
        const int32 every = std::max(1, scale->getLabelEvery());
        // Stops at the first line beyond the right edge, which relies on x growing with the index;
        // 32000 bounds the walk otherwise.
        for (int32 index = 0; index < 32000; ++index)
        {
            int32 x = 0;
            int32 level = 0;
            scale->getGridLine(index, x, level);
            if (x >= kTimeScaleBenchWidth) break;
            // Of lines at 0, 4, 8 and 12 two count: 4 is too close to 0, 8 passes since 8 > 5, and
            // 12 fails against 8 + 5.
            if (x > previous + 5)
            {
                ++lines;
                previous = x;
            }
            // Labels go by the index, so a line skipped above as too close can still carry one.
            if (index % every == 0) ++labels;
        }
    }

    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    PTimeScale* scale = nullptr;
    PTimeScaleView* ruler = nullptr;
    UView* grid = nullptr;
};

TimeScaleBenchScene& timeScaleBenchScene()
{
    // Built on the first call, which both callers make ahead of their timed loop, and kept until
    // the program exits.
    static TimeScaleBenchScene scene;
    return scene;
}

void BM_RulerAndGrid(benchmark::State& state)
{
    TimeScaleBenchScene& scene = timeScaleBenchScene();
    // The argument is an index into the spans, so the DenseRange below has to match the array's
    // length.
    scene.zoomTo(kTimeScaleBenchSpans[state.range(0)]);
    const URect area(0, 0, kTimeScaleBenchWidth, kTimeScaleBenchHeight);
    for (auto _ : state)
    {
        scene.ruler->draw(area);
        UDrawPort port(scene.grid);
        scene.scale->drawGrid(port, area, 1, PTimeScale::kEditorColors);
    }
    int32 lines = 0;
    int32 labels = 0;
    // Counted after the loop, so it costs no measured time; the zoom is still the one drawn with.
    scene.count(lines, labels);
    state.counters["lines"] = lines;
    state.counters["labels"] = labels;
}
BENCHMARK(BM_RulerAndGrid)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// The same counts of lines (twice: ruler and grid) and labels, in plain cairo
// and pango.
void BM_RulerAndGridPlainCairo(benchmark::State& state)
{
    TimeScaleBenchScene& scene = timeScaleBenchScene();
    scene.zoomTo(kTimeScaleBenchSpans[state.range(0)]);
    int32 lines = 0;
    int32 labels = 0;
    scene.count(lines, labels);
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kTimeScaleBenchWidth, 2 * kTimeScaleBenchHeight);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans 8");
    pango_layout_set_font_description(layout, font);
    // Spreads the lines evenly: 100 lines lie 16 pixels apart. The test avoids dividing by zero.
    const double step = lines > 0 ? static_cast<double>(kTimeScaleBenchWidth) / lines : 1.0;
    // Integer division, so the label count can differ slightly: 100 lines and 10 labels give every
    // 10th line, 105 and 10 give the same spacing but 11 labels.
    const int32 labelEvery = labels > 0 ? std::max(1, lines / labels) : lines + 1;
    char text[32];
    for (auto _ : state)
    {
        cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
        cairo_rectangle(cr, 0, 0, kTimeScaleBenchWidth, kTimeScaleBenchHeight);
        cairo_fill(cr);
        cairo_set_line_width(cr, 1.0);
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        for (int32 i = 0; i < lines; ++i)
        {
            // The half pixel centres the one-pixel stroke on a pixel column; on a whole number it
            // would smear over two.
            const double x = std::floor(i * step) + 0.5;
            // Two segments per line, a 6 pixel tick in the ruler half and a full-height line in
            // the grid half, all painted by the single stroke after the loop.
            cairo_move_to(cr, x, 0);
            cairo_line_to(cr, x, 6);
            cairo_move_to(cr, x, kTimeScaleBenchHeight);
            cairo_line_to(cr, x, 2 * kTimeScaleBenchHeight);
        }
        cairo_stroke(cr);
        for (int32 i = 0; i < lines; i += labelEvery)
        {
            // The text differs from label to label, so pango has to lay out each one anew.
            std::snprintf(text, sizeof(text), "%.1f", i * 0.5);
            pango_layout_set_text(layout, text, -1);
            cairo_move_to(cr, std::floor(i * step), 8);
            pango_cairo_show_layout(cr, layout);
        }
        cairo_surface_flush(surface);
    }
    state.counters["lines"] = lines;
    state.counters["labels"] = labels;
    // The layout holds its own copy of the description.
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_RulerAndGridPlainCairo)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

void BM_TimeToPixel(benchmark::State& state)
{
    PTimeScale scale;
    scale.setEnd(timeScaleBenchSeconds(kTimeScaleBenchProject));
    scale.setZoom(0.01);
    TTime t = timeScaleBenchSeconds(0.0);
    double seconds = 0.0;
    int32 x = 0;
    for (auto _ : state)
    {
        t.value = seconds;
        scale.timeToPixel(t, x);
        benchmark::DoNotOptimize(x);
        // Wraps after the first value past 1800 has been converted, so a pass covers about 4866
        // different times.
        seconds = seconds > kTimeScaleBenchProject ? 0.0 : seconds + 0.37;
    }
}
BENCHMARK(BM_TimeToPixel);

// The conversion's plain arithmetic: (t - origin) / zoom, rounded.
void BM_TimeToPixelPlain(benchmark::State& state)
{
    const double origin = 0.0;
    const double zoom = 0.01;
    double seconds = 0.0;
    for (auto _ : state)
    {
        // Rounds halves upwards on both sides of zero: 2.5 becomes 3 and -2.5 becomes -2.
        const int32 x = static_cast<int32>(std::floor((seconds - origin) / zoom + 0.5));
        benchmark::DoNotOptimize(x);
        seconds = seconds > kTimeScaleBenchProject ? 0.0 : seconds + 0.37;
    }
}
BENCHMARK(BM_TimeToPixelPlain);

void BM_SnapToGrid(benchmark::State& state)
{
    PTimeScale scale;
    scale.setEnd(timeScaleBenchSeconds(kTimeScaleBenchProject));
    scale.setZoom(0.01);
    double seconds = 0.0;
    for (auto _ : state)
    {
        // Made anew in each iteration, so that whatever snap writes into t does not carry over
        // into the running seconds.
        TTime t = timeScaleBenchSeconds(seconds);
        scale.snap(t, PTimeScale::kNearest);
        benchmark::DoNotOptimize(t.value);
        seconds = seconds > kTimeScaleBenchProject ? 0.0 : seconds + 0.37;
    }
}
BENCHMARK(BM_SnapToGrid);

} // namespace
