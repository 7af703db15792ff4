// The colour controls' two busy paths beside their plain floors: a grid of
// 512 bordered colour cells drawn into a window's back buffer against plain
// cairo filling the same swatches and drawing the same rings, and a themed
// bitmap of 256 x 256 tinted against a plain loop over the same pixels.

#include "gui/colorsets/ucolorcell.h"
#include "gui/colorsets/ucolortheme.h"
#include "gui/colorsets/ucolorthemebitmap.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdint>
#include <vector>

using Veltraxon::Rect;

namespace
{

// 512 cells of 20 pixels make an area of 640 x 320.
constexpr int kColourCellColumns = 32, kColourCellRows = 16, kColourCell = 20;
constexpr int kColourCellsWidth = kColourCellColumns * kColourCell,
              kColourCellsHeight = kColourCellRows * kColourCell;
constexpr int kColourTintSize = 256;

// Gives neighbouring cells different colours without a table. Cell 1 is 0x010305; from cell 254 on
// the product no longer fits 24 bits and the mask drops the excess, so cell 511 goes from
// 0x20506FB to 0x0506FB.
uint32_t colourCellsColourOf(int i)
{
    return uint32_t(i * 0x010305) & 0xFFFFFFu;
}

void BorderedColourCells(benchmark::State& state)
{
    // Installed by pointer from the stack, so the window must be gone and the display unset before
    // this function ends.
    Platform::HeadlessDisplay display({{24, 32, {0, 0, kColourCellsWidth, kColourCellsHeight}}});
    UPlatformDisplay::set(&display);
    auto* window = new UWindow(Rect(0, 0, kColourCellsWidth, kColourCellsHeight), u"bench");
    for (int i = 0; i < kColourCellColumns * kColourCellRows; ++i)
    {
        const int x = (i % kColourCellColumns) * kColourCell, y = (i / kColourCellColumns) * kColourCell;
        // The cells are not released here, because the window takes over the reference of each
        // added view.
        window->addView(new UColorCell(Rect(x, y, x + kColourCell, y + kColourCell),
                                       UColor(colourCellsColourOf(i)), UColorCell::kBorder, 0));
    }
    window->show();
    for (auto _ : state)
    {
        window->invalidate();
        window->updateNow(false);
    }
    state.SetItemsProcessed(state.iterations() * kColourCellColumns * kColourCellRows);
    window->release();
    UPlatformDisplay::set(nullptr);
}
BENCHMARK(BorderedColourCells)->Unit(benchmark::kMicrosecond);

void colourCellsCairoLine(cairo_t* cr, double x0, double y0, double x1, double y1, double x2, double y2,
                          uint32_t rgb)
{
    // Splits 0xRRGGBB into the 0 to 1 channels cairo expects: 0x78 is 120, and 120 / 255 is about
    // 0.47.
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
    cairo_move_to(cr, x0 + 0.5, y0 + 0.5);
    cairo_line_to(cr, x1 + 0.5, y1 + 0.5);
    cairo_line_to(cr, x2 + 0.5, y2 + 0.5);
    cairo_stroke(cr);
}

void SameCellsInPlainCairo(benchmark::State& state)
{
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kColourCellsWidth, kColourCellsHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_line_width(cr, 1);
    // Without antialiasing each touched pixel gets the full line colour, so no edge is blended.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    for (auto _ : state)
    {
        cairo_set_source_rgb(cr, 0.91, 0.91, 0.91);
        cairo_paint(cr);
        for (int i = 0; i < kColourCellColumns * kColourCellRows; ++i)
        {
            const int x = (i % kColourCellColumns) * kColourCell, y = (i / kColourCellColumns) * kColourCell;
            for (int ring = 0; ring < 2; ++ring)
            {
                // Ring 1 lies one pixel inside ring 0. For the cell at 0, 0 the outer ring has l =
                // t = 0 and r = b = 20: the first path runs from 0, 19 up to 0, 0 and right to 18,
                // 0, the second from 19, 0 down to 19, 19 and left to 1, 19. The two paths have no
                // position in common.
                const int l = x + ring, t = y + ring, r = x + kColourCell - ring, b = y + kColourCell - ring;
                // Left and top are dark, right and bottom light, which makes the cell look sunken.
                colourCellsCairoLine(cr, l, b - 1, l, t, r - 2, t, ring ? 0x505050 : 0x787878);
                colourCellsCairoLine(cr, r - 1, t, r - 1, b - 1, l + 1, b - 1, ring ? 0xC8C8C8 : 0xFFFFFF);
            }
            const uint32_t rgb = colourCellsColourOf(i);
            cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                                 (rgb & 0xFF) / 255.0);
            // The two rings take 2 pixels on every side, leaving a 16 x 16 swatch.
            cairo_rectangle(cr, x + 2, y + 2, kColourCell - 4, kColourCell - 4);
            cairo_fill(cr);
        }
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    state.SetItemsProcessed(state.iterations() * kColourCellColumns * kColourCellRows);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(SameCellsInPlainCairo)->Unit(benchmark::kMicrosecond);

// Builds the input shared by both tint benchmarks: grey rises from left to right and opacity falls
// from top to bottom. The caller owns the returned reference and has to release it.
UDIBitmap* colourCellsGreyRamp()
{
    auto* bitmap = new UDIBitmap(UPoint(kColourTintSize, kColourTintSize), 32);
    auto* pixels = reinterpret_cast<uint32_t*>(bitmap->getPixels());
    for (int y = 0; y < kColourTintSize; ++y)
        for (int x = 0; x < kColourTintSize; ++x)
        {
            // Alpha runs from 255 in the top row to 255 - 127 = 128 in the bottom one, so no pixel
            // of the ramp is fully transparent.
            const uint32_t grey = uint32_t(x), alpha = 255u - uint32_t(y / 2);
            // Premultiplies the grey by alpha, and the 127 rounds to the nearest value. At x =
            // 201, y = 100 alpha is 205, and (201 * 205 + 127) / 255 gives 162.
            const uint32_t g = (grey * alpha + 127) / 255;
            pixels[y * kColourTintSize + x] = alpha << 24 | g << 16 | g << 8 | g;
        }
    return bitmap;
}

void TintAThemedBitmap(benchmark::State& state)
{
    // These channels have to equal red, green and blue in the plain loop, or the two benchmarks
    // would compute different tints.
    UColorThemeManager::instance().getCurrentTheme()->findItem("Bench", true)->setChannels(1.0f, 0.5f, 0.25f);
    UDIBitmap* source = colourCellsGreyRamp();
    auto* themed = new UColorThemeBitmap(source, "Bench");
    UColorThemeItem* item = UColorThemeManager::instance().getCurrentTheme()->findItem("Bench", true);
    for (auto _ : state)
    {
        themed->tint(*item);
        int32 rowBytes = 0;
        // The call needs a variable for the row size, though the value itself is not used here.
        benchmark::DoNotOptimize(themed->getDelegate()->getPixelMemory(rowBytes));
    }
    state.SetItemsProcessed(state.iterations() * kColourTintSize * kColourTintSize);
    themed->release();
    source->release();
}
BENCHMARK(TintAThemedBitmap)->Unit(benchmark::kMicrosecond);

// The same grey times colour over the same pixels, without the bitmaps.
void SameTintInAPlainLoop(benchmark::State& state)
{
    UDIBitmap* source = colourCellsGreyRamp();
    const auto* in = reinterpret_cast<const uint32_t*>(source->getPixels());
    // Allocated before the timed loop, so only the pixel arithmetic is measured.
    std::vector<uint32_t> out(size_t(kColourTintSize) * kColourTintSize);
    const float red = 1.0f, green = 0.5f, blue = 0.25f;
    for (auto _ : state)
    {
        for (size_t i = 0; i < out.size(); ++i)
        {
            const uint32_t p = in[i], a = p >> 24;
            // Guards the divisions by alpha below; a fully transparent pixel simply becomes 0.
            if (a == 0)
            {
                out[i] = 0;
                continue;
            }
            // Takes the premultiplication back out before the tint. The example pixel with channel
            // 162 and alpha 205 returns to 162 * 255 / 205 = 201.
            const uint32_t r = ((p >> 16) & 0xFF) * 255 / a, g = ((p >> 8) & 0xFF) * 255 / a,
                           b = (p & 0xFF) * 255 / a;
            // The mean of the three channels scaled to 0 to 1, so for grey input it is the grey
            // level itself.
            const float level = float(r + g + b) / 765.0f;
            // Each channel is scaled by the tint, cut to an integer and premultiplied again. For
            // level 201 / 255 and alpha 205, green becomes 100 and is stored as 100 * 205 / 255 =
            // 80, blue becomes 50 and is stored as 40.
            const uint32_t tr = uint32_t(level * red * 255.0f) * a / 255,
                           tg = uint32_t(level * green * 255.0f) * a / 255,
                           tb = uint32_t(level * blue * 255.0f) * a / 255;
            out[i] = a << 24 | tr << 16 | tg << 8 | tb;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kColourTintSize * kColourTintSize);
    source->release();
}
BENCHMARK(SameTintInAPlainLoop)->Unit(benchmark::kMicrosecond);

} // namespace
