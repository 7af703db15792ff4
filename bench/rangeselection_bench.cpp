// A range selection drawing its span over 64 rows that are not contiguous
// (every other row of 128) in a 1600 x 1024 time view, beside plain cairo
// filling the same 64 rectangles on an image surface of the same size. What
// counts is the ratio of the pair, not the times.

#include "editors/range/prangeselection.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timeview/ptimeview.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uscale.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <vector>

namespace
{

// Draws one range selection over every other row and sets it against cairo filling the same
// rectangles. Both benchmarks use a single scene, built at the first request and kept until the
// program ends. The cairo side asks that scene's selection for its pixel columns and row bounds
// before timing starts, so the two sides cannot drift apart when the layout changes.
constexpr int32 kRangeBenchWidth = 1600;
constexpr int32 kRangeBenchRowHeight = 8;
constexpr int32 kRangeBenchRows = 128;
constexpr int32 kRangeBenchHeight = kRangeBenchRows * kRangeBenchRowHeight;

TTime rangeBenchSeconds(double value)
{
    return TTime(TTimeDomain::secondsDomain, value);
}

// Owns the display, the window with its view, the time scale and the selection. The selection
// holds on to the view and the rows it was given, so these must outlast it.
struct RangeBenchScene
{
    RangeBenchScene()
    {
        UPlatformDisplay::set(&display);
        window = new UWindow(URect(0, 0, kRangeBenchWidth, kRangeBenchHeight), u"range");
        scale = new PTimeScale;
        scale->setEnd(rangeBenchSeconds(1800.0));
        // 1800 seconds over 1600 pixels is 1.125 seconds a pixel, which fits the whole scale into
        // the view.
        scale->setZoom(1800.0 / kRangeBenchWidth);
        view = new PTimeView(URect(0, 0, kRangeBenchWidth, kRangeBenchHeight));
        view->setTimeScale(scale);
        window->addView(view);
        window->show();
        rows.setCellSize(kRangeBenchRowHeight);
        rows.setRowCount(kRangeBenchRows);
        range = new PRangeSelection(view, &rows);
        range->setRange(rangeBenchSeconds(100.0), rangeBenchSeconds(1500.0));
        range->selectRows(0, kRangeBenchRows - 1);
        // Taking out the odd rows leaves 0, 2, up to 126: 64 rows with no two adjacent, so none
        // can be merged into a taller rectangle.
        for (int32 row = 1; row < kRangeBenchRows; row += 2)
            range->removeRow(row);
        range->setFlag(PRangeSelection::kShown, true);
    }
    ~RangeBenchScene()
    {
        // The selection goes first, while the view and the rows are still there. The view has no
        // release of its own here, as it was added to the window.
        range->releaseRef();
        window->hide();
        window->releaseRef();
        scale->releaseRef();
        UPlatformDisplay::set(nullptr);
    }

    // Declared first, so it is ready before the constructor registers it and is destroyed after
    // the other members.
    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    PTimeScale* scale = nullptr;
    PTimeView* view = nullptr;
    UScale rows{1.0, 0.1, 10.0};
    PRangeSelection* range = nullptr;
};

RangeBenchScene& rangeBenchScene()
{
    // The benchmark library may call a benchmark function several times while it settles the
    // iteration count; the static scene spares each call the set-up.
    static RangeBenchScene scene;
    return scene;
}

void BM_RangeOverNonContiguousRows(benchmark::State& state)
{
    RangeBenchScene& scene = rangeBenchScene();
    const URect clip(0, 0, kRangeBenchWidth, kRangeBenchHeight);
    const UColor colour = PRangeSelection::getBackColor();
    for (auto _ : state)
    {
        // The port is made anew in each pass, so its construction and destruction count in the
        // time.
        UDrawPort port(scene.view);
        scene.range->drawArea(port, clip, colour);
    }
    state.counters["rows"] = scene.range->getSelectedRowCount();
}
BENCHMARK(BM_RangeOverNonContiguousRows)->Unit(benchmark::kMicrosecond);

// The same 64 rectangles (the span's columns, each selected row's pixel
// rows), filled by cairo one after the other.
void BM_RangeOverNonContiguousRowsPlainCairo(benchmark::State& state)
{
    RangeBenchScene& scene = rangeBenchScene();
    int32 left = 0;
    int32 right = 0;
    scene.range->getPixelRange(left, right);
    std::vector<std::pair<int32, int32>> bands;
    for (int32 row = 0; row < kRangeBenchRows; ++row)
        if (scene.range->isRowSelected(row))
        {
            int32 top = 0;
            int32 bottom = 0;
            scene.range->getRowBounds(row, top, bottom);
            bands.emplace_back(top, bottom);
        }
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kRangeBenchWidth, kRangeBenchHeight);
    cairo_t* cr = cairo_create(surface);
    for (auto _ : state)
    {
        cairo_set_source_rgb(cr, 157 / 255.0, 184 / 255.0, 210 / 255.0);
        for (const auto& [top, bottom] : bands)
        {
            cairo_rectangle(cr, left, top, right - left, bottom - top);
            // One fill per rectangle, not one path for all 64, so the reference pays for each row
            // separately.
            cairo_fill(cr);
        }
        cairo_surface_flush(surface);
    }
    state.counters["rows"] = static_cast<double>(bands.size());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_RangeOverNonContiguousRowsPlainCairo)->Unit(benchmark::kMicrosecond);

} // namespace
