// The colour wheel of 200 x 200 and the luminance strip of 20 x 256 computed
// into an offscreen, each beside plain cairo setting the same pixels of an
// image surface from the same hue, saturation and luminance formulas.

#include "gui/colorsets/uhuesatselectorview.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uscreen.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

namespace
{

// The edges count as part of the wheel: coordinates run from 0 to 200 inclusive, so the bitmaps
// below are 201 pixels wide and high.
constexpr int kColourWheelSize = 200;
constexpr int kColourStripWidth = 20, kColourStripHeight = 256;

// A 1 x 1 rectangle at whole coordinates covers exactly one pixel, so cairo sets it without
// blending into its neighbours.
void colourViewsCairoPixel(cairo_t* cr, int x, int y, uint32 rgb)
{
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
    cairo_rectangle(cr, x, y, 1, 1);
    cairo_fill(cr);
}

void ComputedColourWheel(benchmark::State& state)
{
    UDIBitmap bitmap(UPoint(kColourWheelSize + 1, kColourWheelSize + 1), 32);
    for (auto _ : state)
    {
        // The offscreen is made and released inside the timed loop, as the cairo context is in the
        // counterpart, so both carry their setup cost. The bitmap outlives it and is reused on
        // each pass.
        auto* device = new UOffscreen(&bitmap);
        UHueSatSelectorView::drawWheel(*device, Veltraxon::Rect(0, 0, kColourWheelSize, kColourWheelSize),
                                       kColourWheelSize, kColourWheelSize);
        device->release();
        benchmark::DoNotOptimize(bitmap.getPixels());
    }
    // Counts the full square of 201 * 201 = 40401 pixels, including those outside the wheel, in
    // both wheel benchmarks.
    state.SetItemsProcessed(state.iterations() * (kColourWheelSize + 1) * (kColourWheelSize + 1));
}
BENCHMARK(ComputedColourWheel)->Unit(benchmark::kMillisecond);

void SameWheelInPlainCairo(benchmark::State& state)
{
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kColourWheelSize + 1, kColourWheelSize + 1);
    for (auto _ : state)
    {
        cairo_t* cr = cairo_create(surface);
        for (int y = 0; y <= kColourWheelSize; ++y)
            for (int x = 0; x <= kColourWheelSize; ++x)
            {
                int32 hue = 0, saturation = 0;
                // A false result means that the point has no hue and saturation on the wheel. Its
                // pixel is skipped and keeps what the surface held when it was created.
                if (!UHueSatSelectorView::pointToHueSat(Veltraxon::Point(x, y), kColourWheelSize,
                                                        kColourWheelSize, hue, saturation))
                    continue;
                UColor color;
                // The order of the arguments is hue, luminance, saturation. Swapping the last two
                // would still compile, as they are plain numbers.
                color.setHSL(hue, UHueSatSelectorView::kWheelLuminance, saturation);
                colourViewsCairoPixel(cr, x, y, color.getRGB());
            }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    state.SetItemsProcessed(state.iterations() * (kColourWheelSize + 1) * (kColourWheelSize + 1));
    cairo_surface_destroy(surface);
}
BENCHMARK(SameWheelInPlainCairo)->Unit(benchmark::kMillisecond);

void ComputedLuminanceStrip(benchmark::State& state)
{
    // One row more than the strip height, since rows 0 to 256 are drawn, 257 in all.
    UDIBitmap bitmap(UPoint(kColourStripWidth, kColourStripHeight + 1), 32);
    auto* strip = new ULumSelectorView(URect(0, 0, kColourStripWidth, kColourStripHeight));
    // Hue 150 and saturation 200 are repeated as literals in the cairo run; change both places
    // together.
    strip->setHueSat(150, 200);
    for (auto _ : state)
    {
        auto* device = new UOffscreen(&bitmap);
        strip->drawStrip(*device, Veltraxon::Rect(0, 0, kColourStripWidth, kColourStripHeight));
        device->release();
        benchmark::DoNotOptimize(bitmap.getPixels());
    }
    // An item is a row here, not a pixel as in the wheel benchmarks, so the item rates of wheel
    // and strip can't be compared.
    state.SetItemsProcessed(state.iterations() * (kColourStripHeight + 1));
    strip->release();
}
BENCHMARK(ComputedLuminanceStrip)->Unit(benchmark::kMicrosecond);

void SameStripInPlainCairo(benchmark::State& state)
{
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kColourStripWidth, kColourStripHeight + 1);
    int32 left = 0, width = 0;
    // Asks the view where its bar lies within the 20 pixels, so that the cairo run fills the same
    // columns. The answer depends only on the width, hence one call before the loop.
    ULumSelectorView::barOf(kColourStripWidth, left, width);
    for (auto _ : state)
    {
        cairo_t* cr = cairo_create(surface);
        for (int y = 0; y <= kColourStripHeight; ++y)
        {
            UColor color;
            // Luminance depends on y alone, so one colour and one rectangle serve a whole row,
            // where the wheel needs one for each pixel.
            color.setHSL(150, ULumSelectorView::yToLuminance(y, kColourStripHeight), 200);
            const uint32 rgb = color.getRGB();
            cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                                 (rgb & 0xFF) / 255.0);
            cairo_rectangle(cr, left, y, width, 1);
            cairo_fill(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    state.SetItemsProcessed(state.iterations() * (kColourStripHeight + 1));
    cairo_surface_destroy(surface);
}
BENCHMARK(SameStripInPlainCairo)->Unit(benchmark::kMicrosecond);

} // namespace
