// The GUI's drawing path against plain cairo and pango calls doing the same
// work: a 1920 x 1080 window of 2,000 views that fill, frame and label
// themselves through draw ports and the physical draw device, beside the same
// pixels drawn straight onto a cairo surface; and the widths of 10,000 labels
// through the fonts' cached layouts, beside pango_layout_get_pixel_extents.
// Pictures likewise: a 256 x 256 bitmap drawn 1,000 times scaled and with a
// key colour beside cairo painting the same surface; the software alpha
// blend beside cairo_paint_with_alpha; smooth scaling beside cairo's good
// filter; and the 2,000-view window redrawn in one idle pass, and redrawn
// for 500 scattered invalid rectangles through its update region, back
// buffer and copy-out beside cairo filling the same rectangles.
// The scheme's standard elements of a mixer-sized window beside plain cairo.
// What counts is the ratio of each pair, not the times.

#include "gui/graphics/udibitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/uscreen.h"
#include "gui/menus/umenu.h"
#include "gui/menus/umenupopupwindow.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/fonts/fontlibrary.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

using Veltraxon::Rect;

namespace
{

// Integer division gives cells of 38 x 27. The 40 rows fill all 1080 pixels, but 50 columns cover
// only 1900 of the 1920, so a strip 20 pixels wide at the right belongs to no cell.
// SameCellsRedrawnInPlainCairo has to clamp its column index because of that strip.
constexpr int kColumns = 50, kRows = 40, kWidth = 1920, kHeight = 1080;
constexpr int kCellWidth = kWidth / kColumns, kCellHeight = kHeight / kRows;

// Each char is widened to one char16_t by the iterator constructor, which is right for ASCII only.
// The text must stay the same as the narrow "Ch " strings of the cairo benchmarks, or the pairs
// would measure different labels.
std::u16string label(int i)
{
    std::string text = "Ch " + std::to_string(i);
    return std::u16string(text.begin(), text.end());
}

// The view that the window benchmarks repeat 2,000 times. fillAndFrameCell and the label code in
// the cairo benchmarks copy its look, so a change to draw here needs the same change there to keep
// the ratios meaningful.
class Cell : public UView
{
public:
    // The colour index runs from 2 to 31 and then repeats: cell 29 gets 31 and cell 30 gets 2
    // again. fillAndFrameCell works out the same index from the cell number.
    Cell(const Rect& frame, int index) : UView(frame), text(label(index)), color(2 + index % 30) {}
    bool draw(const Rect&) override
    {
        // The port is made for this view, so the rectangle below starts at (0, 0) and not at the
        // cell's place in the window. The update rectangle passed to draw is ignored: a cell
        // issues all its drawing even when only a corner of it is invalid.
        UDrawPort port(this);
        Rect all(0, 0, getWidth(), getHeight());
        port.setFillColor(color);
        port.fillRect(all);
        port.setPenColor(UColor::kBlack);
        port.drawRect(all);
        // The font is made and set up again in every draw, so its cost is counted once per cell
        // and per pass.
        UFont font;
        font.setSize(11);
        port.setFont(font);
        port.drawString(text.c_str(), all, 0, 0);
        return true;
    }

private:
    std::u16string text;
    int color;
};

// Window, cells and display are set up before the timed loop, which holds only the invalidation
// and the redraw it leads to.
void ViewTreeThroughPorts(benchmark::State& state)
{
    // The display lives on this function's stack while UPlatformDisplay holds a plain pointer to
    // it. It must be set before the window is made, and the pointer taken back before the function
    // returns.
    Platform::HeadlessDisplay display({{24, 32, {0, 0, kWidth, kHeight}}});
    UPlatformDisplay::set(&display);
    auto* window = new UWindow(Rect(0, 0, kWidth, kHeight), u"bench");
    for (int i = 0; i < kColumns * kRows; ++i)
    {
        // Row by row from the top left: index 51 is column 1 of row 1, which puts the cell at (38,
        // 27).
        int x = (i % kColumns) * kCellWidth, y = (i / kColumns) * kCellHeight;
        window->addView(new Cell(Rect(x, y, x + kCellWidth, y + kCellHeight), i));
    }
    window->show();
    for (auto _ : state)
    {
        // Each pass marks the whole window again before updating it, so that every iteration has
        // the full tree to redraw and not just the first.
        window->invalidate();
        window->updateNow(false);
    }
    // One item is one cell, 2,000 per iteration, so items per second can be set directly beside
    // SameDrawingInPlainCairo.
    state.SetItemsProcessed(state.iterations() * kColumns * kRows);
    // The window goes while the display is still set, and the pointer to the local display is
    // cleared last. The cells are not released here; this function gives them to the window with
    // addView and keeps no pointers.
    window->release();
    UPlatformDisplay::set(nullptr);
}
// The macro registers the function during static initialisation. Unit changes only how the times
// are printed, not how long the benchmark runs.
BENCHMARK(ViewTreeThroughPorts)->Unit(benchmark::kMillisecond);

// Makes a pango context on the font map of the program's own font library, so both sides of a pair
// take their fonts from one place. The caller owns the context and must drop it with
// g_object_unref.
PangoContext* plainContext()
{
    auto* map = static_cast<PangoFontMap*>(Platform::FontLibrary::instance().getFontMap());
    PangoContext* context = pango_font_map_create_context(map);
    // At 72 dots per inch one point is one device unit. The callers set absolute sizes, which do
    // not depend on this, but a size given in points would then come out the same.
    pango_cairo_context_set_resolution(context, 72);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    // With hinted metrics off, advances are not rounded to whole pixels, so a label's width is the
    // sum of fractional advances. Turning this on would change the widths that the label
    // benchmarks add up.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    // The context takes a copy of the options, which is why they can be destroyed on the next
    // line.
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    return context;
}

// A cell as Cell draws it, without its label.
void fillAndFrameCell(cairo_t* cr, int i, int x, int y)
{
    // The colour is read as 0xRRGGBB: 0xFF8000 becomes 1.0, 0.502 and 0. Red is shifted down
    // without a mask, so the top byte has to be zero.
    uint32 rgb = UColor::getStandardRGB(2 + i % 30);
    cairo_set_source_rgb(cr, (rgb >> 16) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
    cairo_rectangle(cr, x, y, kCellWidth, kCellHeight);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    // A stroke one unit wide lies half on each side of its path. Starting at x + 0.5 and ending at
    // x + 37.5 makes it cover pixels x to x + 37 exactly, so the frame stays inside the 38-pixel
    // cell.
    cairo_rectangle(cr, x + 0.5, y + 0.5, kCellWidth - 1, kCellHeight - 1);
    cairo_stroke(cr);
}

// Draws the picture of ViewTreeThroughPorts with one cairo context and one pango layout whose text
// is replaced for every cell, so each label is laid out again in each pass.
void SameDrawingInPlainCairo(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    // This turns off smoothing for fills and strokes only. Text follows the font options of the
    // context, which ask for grey smoothing.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    PangoContext* context = plainContext();
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* description = pango_font_description_from_string("DejaVu Sans");
    // Pango counts in 1/1024 of a device unit, so 11 * PANGO_SCALE is 11 pixels, the size that
    // Cell gives its font.
    pango_font_description_set_absolute_size(description, 11 * PANGO_SCALE);
    pango_layout_set_font_description(layout, description);
    // The strings are built ahead of the loop so that formatting numbers and allocating memory
    // stay out of the timing.
    std::vector<std::string> texts;
    for (int i = 0; i < kColumns * kRows; ++i)
        texts.push_back("Ch " + std::to_string(i));
    for (auto _ : state)
    {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (int i = 0; i < kColumns * kRows; ++i)
        {
            int x = (i % kColumns) * kCellWidth, y = (i / kColumns) * kCellHeight;
            // A new clip is intersected with the one in force. Without the save and the restore
            // around each cell, the second cell's clip would meet the first one's in nothing and
            // the rest of the window would stay white.
            cairo_save(cr);
            cairo_rectangle(cr, x, y, kCellWidth, kCellHeight);
            cairo_clip(cr);
            fillAndFrameCell(cr, i, x, y);
            pango_layout_set_text(layout, texts[size_t(i)].c_str(), -1);
            PangoRectangle logical;
            pango_layout_get_extents(layout, nullptr, &logical);
            // The width is cut to whole pixels and the label centred: a 30-pixel label starts at x
            // + (38 - 30) / 2 = x + 4. A label wider than the cell gives a start at or left of its
            // edge and is cut by the clip. The point is the layout's top left corner, not its
            // baseline.
            cairo_move_to(cr, x + (kCellWidth - logical.width / PANGO_SCALE) / 2, y + 7);
            pango_cairo_show_layout(cr, layout);
            cairo_restore(cr);
        }
        // Flushing inside the loop makes sure that drawing cairo may still hold back is paid for
        // in the iteration that asked for it.
        cairo_surface_flush(surface);
    }
    state.SetItemsProcessed(state.iterations() * kColumns * kRows);
    pango_font_description_free(description);
    g_object_unref(layout);
    g_object_unref(context);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(SameDrawingInPlainCairo)->Unit(benchmark::kMillisecond);

constexpr int kLabels = 10000;

// One font object measures the same 10,000 labels in every iteration, so whatever it keeps from
// the first pass can serve the later ones. LabelWidthsFromLayoutsMadeOnce is the like comparison
// for that, LabelWidthsThroughPango the one without reuse.
void LabelWidthsThroughFonts(benchmark::State& state)
{
    std::vector<std::u16string> labels;
    for (int i = 0; i < kLabels; ++i)
        labels.push_back(label(i) + u" Insert");
    UFont font;
    font.setSize(11);
    int64 total = 0;
    for (auto _ : state)
        for (const std::u16string& text : labels)
            total += font.getStringWidth(text.c_str());
    // The sum is handed to DoNotOptimize so that the compiler has to treat it as used and cannot
    // drop the measuring.
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(LabelWidthsThroughFonts)->Unit(benchmark::kMillisecond);

// The single layout gets a new text for each label, which throws away its lines. Every width
// therefore costs a complete layout, in every iteration.
void LabelWidthsThroughPango(benchmark::State& state)
{
    std::vector<std::string> labels;
    for (int i = 0; i < kLabels; ++i)
        labels.push_back("Ch " + std::to_string(i) + " Insert");
    PangoContext* context = plainContext();
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* description = pango_font_description_from_string("DejaVu Sans");
    pango_font_description_set_absolute_size(description, 11 * PANGO_SCALE);
    pango_layout_set_font_description(layout, description);
    int64 total = 0;
    for (auto _ : state)
        for (const std::string& text : labels)
        {
            pango_layout_set_text(layout, text.c_str(), -1);
            PangoRectangle logical;
            // These extents come in whole pixels, unlike pango_layout_get_extents, so the sum
            // needs no division by PANGO_SCALE.
            pango_layout_get_pixel_extents(layout, nullptr, &logical);
            total += logical.width;
        }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations() * kLabels);
    pango_font_description_free(description);
    g_object_unref(layout);
    g_object_unref(context);
}
BENCHMARK(LabelWidthsThroughPango)->Unit(benchmark::kMillisecond);

// The fair reference of measuring labels again: each label laid out once in
// a pango layout of its own, whose width is read.
void LabelWidthsFromLayoutsMadeOnce(benchmark::State& state)
{
    PangoContext* context = plainContext();
    PangoFontDescription* description = pango_font_description_from_string("DejaVu Sans");
    pango_font_description_set_absolute_size(description, 11 * PANGO_SCALE);
    std::vector<PangoLayout*> layouts;
    for (int i = 0; i < kLabels; ++i)
    {
        // The vector holds the only reference to each of the 10,000 layouts, dropped one by one
        // after the loop. Each layout copies the font description it is given, so the single
        // description can be shared and freed separately.
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, description);
        pango_layout_set_text(layout, ("Ch " + std::to_string(i) + " Insert").c_str(), -1);
        layouts.push_back(layout);
    }
    // The layouts keep their lines once they are worked out. The first pass may still have to lay
    // text out; later passes only read the stored result.
    int64 total = 0;
    for (auto _ : state)
        for (PangoLayout* layout : layouts)
        {
            PangoRectangle logical;
            pango_layout_get_pixel_extents(layout, nullptr, &logical);
            total += logical.width;
        }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations() * kLabels);
    for (PangoLayout* layout : layouts)
        g_object_unref(layout);
    pango_font_description_free(description);
    g_object_unref(context);
}
BENCHMARK(LabelWidthsFromLayoutsMadeOnce)->Unit(benchmark::kMillisecond);

} // namespace

namespace
{

// The caller owns the bitmap and must release it. The picture has to stay equal to the one
// gradientSurface makes, since the bitmap benchmarks compare work on the same pixels.
UDIBitmap* gradient(int size)
{
    auto* bitmap = new UDIBitmap(UPoint(size, size), 32);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // The bytes of a 32-bit pixel are alpha, red, green, blue in memory. At x = 100, y =
            // 60 they are 255, 100, 60 and 160, as 160 & 0xF0 is still 160; at x = 200, y = 100
            // the sum 300 gives a blue of 32.
            uint8* p = bitmap->getPixel(x, y);
            p[0] = 255;
            p[1] = uint8(x);
            p[2] = uint8(y);
            p[3] = uint8((x + y) & 0xF0);
        }
    return bitmap;
}

// Makes the picture of gradient in cairo's format, a native 32-bit word with alpha on top. The
// size may be at most 256: a larger x would be shifted into the alpha bits, where gradient merely
// wraps it. Alpha is full everywhere, so cairo's premultiplied colours equal the plain ones. The
// caller destroys the surface.
cairo_surface_t* gradientSurface(int size)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
    // Cairo gives the stride in bytes; divided by 4 it counts pixels, to match the 32-bit pointer.
    // Rows are stepped by it and not by size, since cairo may pad them.
    int stride = cairo_image_surface_get_stride(surface) / 4;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            data[y * stride + x] =
                0xFF000000u | uint32_t(x << 16) | uint32_t(y << 8) | uint32_t((x + y) & 0xF0);
    // Cairo has to be told that the pixels were written behind its back, or it could go on using
    // what it knew of the surface before.
    cairo_surface_mark_dirty(surface);
    return surface;
}

// The target width changes with every draw, from 384 to 511 and round again, so a picture scaled
// once cannot simply serve for the next draw. The height stays at 384, and the largest target
// still fits the 512 x 512 canvas.
void BitmapDrawnScaledWithAKey(benchmark::State& state)
{
    UDIBitmap* picture = gradient(256);
    // Red is x and green is y in the gradient, so only the pixel at (0, 0) is black. The key costs
    // a comparison, but hardly any pixels are left out because of it.
    picture->setKeyColor(UColor(uint16(0), uint16(0), uint16(0)));
    UDIBitmap* canvas = new UDIBitmap(UPoint(512, 512), 32);
    auto* device = new UOffscreen(canvas);
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i)
            device->drawBitmapRect(picture, URect(0, 0, 256, 256), URect(0, 0, 384 + i % 128, 384), 4);
    // The offscreen is let go before the canvas it was made on; the canvas and the picture are
    // then released by the function that made them.
    device->releaseRef();
    canvas->release();
    picture->release();
}
BENCHMARK(BitmapDrawnScaledWithAKey)->Unit(benchmark::kMillisecond);

// Does the scaling of BitmapDrawnScaledWithAKey through cairo's matrix, without a key colour. One
// iteration is again 1,000 draws with the same run of widths.
void SameBitmapInPlainCairo(benchmark::State& state)
{
    cairo_surface_t* picture = gradientSurface(256);
    cairo_surface_t* canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 512, 512);
    cairo_t* cr = cairo_create(canvas);
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i)
        {
            cairo_save(cr);
            // The clip is set before the scale, so it is in canvas pixels. After the scale the
            // same numbers would describe a larger area.
            cairo_rectangle(cr, 0, 0, 384 + i % 128, 384);
            cairo_clip(cr);
            // The factors are target over source: at i = 64 the width is 448 and the factor 448 /
            // 256 = 1.75, while 384 / 256 = 1.5 holds for every height.
            cairo_scale(cr, (384 + i % 128) / 256.0, 1.5);
            cairo_set_source_surface(cr, picture, 0, 0);
            // The filter belongs to the source pattern, and cairo_set_source_surface makes a new
            // pattern each time. Set any earlier, it would be lost and cairo would use its default
            // filter.
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
            cairo_paint(cr);
            cairo_restore(cr);
        }
    cairo_destroy(cr);
    cairo_surface_destroy(canvas);
    cairo_surface_destroy(picture);
}
BENCHMARK(SameBitmapInPlainCairo)->Unit(benchmark::kMillisecond);

// Source and target are both 256 x 256, so no scaling enters and the time is that of blending
// 65,536 pixels. The canvas is not cleared between iterations; each blend goes onto the result of
// the one before.
void AlphaBlendInSoftware(benchmark::State& state)
{
    UDIBitmap* picture = gradient(256);
    UDIBitmap* canvas = new UDIBitmap(UPoint(256, 256), 32);
    auto* device = new UOffscreen(canvas);
    for (auto _ : state)
        UAlphaBlend(device, URect(0, 0, 256, 256), picture, URect(0, 0, 256, 256), 128);
    device->releaseRef();
    canvas->release();
    picture->release();
}
BENCHMARK(AlphaBlendInSoftware)->Unit(benchmark::kMicrosecond);

void PaintWithAlphaInCairo(benchmark::State& state)
{
    cairo_surface_t* picture = gradientSurface(256);
    cairo_surface_t* canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 256, 256);
    cairo_t* cr = cairo_create(canvas);
    for (auto _ : state)
    {
        cairo_set_source_surface(cr, picture, 0, 0);
        // The software blend is given 128 as a byte; cairo wants a fraction, so 128 / 255 = 0.502
        // asks for the same strength.
        cairo_paint_with_alpha(cr, 128 / 255.0);
        cairo_surface_flush(canvas);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(canvas);
    cairo_surface_destroy(picture);
}
BENCHMARK(PaintWithAlphaInCairo)->Unit(benchmark::kMicrosecond);

// Shrinks 256 pixels to 60 each way, so about 4.27 source pixels fall on each target pixel per
// direction. The bitmap is filled straight from the other one, with no offscreen in between.
void SmoothScaleFrom(benchmark::State& state)
{
    UDIBitmap* picture = gradient(256);
    UDIBitmap* small = new UDIBitmap(UPoint(60, 60), 32);
    for (auto _ : state)
        small->scaleFrom(picture, true, nullptr);
    small->release();
    picture->release();
}
BENCHMARK(SmoothScaleFrom)->Unit(benchmark::kMicrosecond);

void GoodFilterInCairo(benchmark::State& state)
{
    cairo_surface_t* picture = gradientSurface(256);
    cairo_surface_t* small = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 60, 60);
    cairo_t* cr = cairo_create(small);
    for (auto _ : state)
    {
        cairo_save(cr);
        // The scale multiplies the matrix in force, so it needs the save and the restore around
        // it. Without them the second pass would draw at 0.234 * 0.234, about 14 pixels wide, and
        // later ones smaller still.
        cairo_scale(cr, 60 / 256.0, 60 / 256.0);
        cairo_set_source_surface(cr, picture, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_flush(small);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(small);
    cairo_surface_destroy(picture);
}
BENCHMARK(GoodFilterInCairo)->Unit(benchmark::kMicrosecond);

// Every cell redrawn through its own port inside one idle pass: the ports
// share the window's one screen, ended once after the pass.
void ViewTreeInOneIdlePass(benchmark::State& state)
{
    Platform::HeadlessDisplay display({{24, 32, {0, 0, kWidth, kHeight}}});
    UPlatformDisplay::set(&display);
    auto* window = new UWindow(Rect(0, 0, kWidth, kHeight), u"bench");
    for (int i = 0; i < kColumns * kRows; ++i)
    {
        int x = (i % kColumns) * kCellWidth, y = (i / kColumns) * kCellHeight;
        window->addView(new Cell(Rect(x, y, x + kCellWidth, y + kCellHeight), i));
    }
    window->show();
    for (auto _ : state)
    {
        // The flag has to be up before the first cell makes its port and down again before the
        // screens are released, so the three calls to UScreen keep this order in each iteration.
        // Nothing is invalidated; the cells are drawn by calling them directly.
        UScreen::setIdlePassRunning(true);
        for (UView* cell : window->subViews())
            cell->draw(Rect(0, 0, kCellWidth, kCellHeight));
        UScreen::setIdlePassRunning(false);
        UScreen::releaseIdleScreens();
    }
    state.SetItemsProcessed(state.iterations() * kColumns * kRows);
    window->release();
    UPlatformDisplay::set(nullptr);
}
BENCHMARK(ViewTreeInOneIdlePass)->Unit(benchmark::kMillisecond);

// 500 scattered rectangles of 24 x 16, the same every run.
std::vector<Platform::PixelRect> scatteredRects()
{
    std::vector<Platform::PixelRect> rects;
    // The fixed seed makes this a repeatable sequence, so the benchmarks that call the function
    // all get the same rectangles. The arithmetic is unsigned and wraps at 32 bits by definition.
    uint32_t seed = 12345;
    // The seed is captured by reference and each call moves it on. In the braced list below the
    // calls run from left to right, so x always takes the first number and y the second. The
    // remainders keep x at 1895 or less and y at 1063 or less, so a 24 x 16 rectangle never leaves
    // the window. Rectangles may overlap.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < 500; ++i)
        rects.push_back({int32_t(next() % (kWidth - 24)), int32_t(next() % (kHeight - 16)), 24, 16});
    return rects;
}

// A mixer-sized window whose views invalidated 500 scattered rectangles: the
// update region, the draw of the tree into the back buffer and the copy out.
void RedrawOfScatteredInvalidRects(benchmark::State& state)
{
    Platform::HeadlessDisplay display({{24, 32, {0, 0, kWidth, kHeight}}});
    UPlatformDisplay::set(&display);
    auto* window = new UWindow(Rect(0, 0, kWidth, kHeight), u"bench");
    for (int i = 0; i < kColumns * kRows; ++i)
    {
        int x = (i % kColumns) * kCellWidth, y = (i / kColumns) * kCellHeight;
        window->addView(new Cell(Rect(x, y, x + kCellWidth, y + kCellHeight), i));
    }
    window->show();
    // The first complete draw is done here, outside the timing, so that the loop starts from a
    // window already up to date and pays only for the rectangles it invalidates.
    window->updateNow(false);
    const std::vector<Platform::PixelRect> rects = scatteredRects();
    for (auto _ : state)
    {
        // A PixelRect holds a corner and a size, a Rect holds its edges, so the right and bottom
        // edges have to be added up: x = 100 with width 24 becomes 100 to 124.
        for (const Platform::PixelRect& r : rects)
            window->invalidRect(Rect(r.x, r.y, r.x + r.width, r.y + r.height));
        window->updateNow(false);
        // This runs inside the timed loop, so emptying the display's record is counted as part of
        // each redraw.
        display.clearPresented();
    }
    // An item is a rectangle here, 500 per iteration, not a cell. The rate compares with the other
    // two scattered benchmarks but not with the whole-window ones.
    state.SetItemsProcessed(state.iterations() * int64_t(rects.size()));
    window->release();
    UPlatformDisplay::set(nullptr);
}
BENCHMARK(RedrawOfScatteredInvalidRects)->Unit(benchmark::kMillisecond);

// Plain cairo filling the same rectangles on a surface of the same size.
void SameRectsFilledInPlainCairo(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    const std::vector<Platform::PixelRect> rects = scatteredRects();
    for (auto _ : state)
    {
        // Each rectangle is one flat fill with no clip, frame or label. It is therefore the
        // cheapest way to touch these pixels, and much less work than
        // RedrawOfScatteredInvalidRects does.
        for (const Platform::PixelRect& r : rects)
        {
            // The colour follows from the column alone: x = 1200 lies in column 31, and 31 % 30 =
            // 1 gives index 3. The index varies much as in the cells, but the picture is not
            // theirs.
            uint32 rgb = UColor::getStandardRGB(2 + (r.x / kCellWidth) % 30);
            cairo_set_source_rgb(cr, (rgb >> 16) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
            cairo_rectangle(cr, r.x, r.y, r.width, r.height);
            cairo_fill(cr);
        }
        cairo_surface_flush(surface);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(rects.size()));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(SameRectsFilledInPlainCairo)->Unit(benchmark::kMillisecond);

// The fair reference of the scattered redraw: the same pictures in the same
// 500 rectangles, each cleared, and every cell under it filled, framed and
// labelled inside it with cairo and pango, each label's layout made once.
void SameCellsRedrawnInPlainCairo(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    PangoContext* context = plainContext();
    PangoFontDescription* description = pango_font_description_from_string("DejaVu Sans");
    pango_font_description_set_absolute_size(description, 11 * PANGO_SCALE);
    // Holds one reference to its layout, dropped after the loop, and the width in whole pixels.
    // Reading the width ahead of the loop also makes pango lay the text out there, so the timed
    // part only shows finished layouts.
    struct Label
    {
        PangoLayout* layout;
        int width;
    };
    std::vector<Label> labels;
    for (int i = 0; i < kColumns * kRows; ++i)
    {
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, description);
        const std::string text = "Ch " + std::to_string(i);
        pango_layout_set_text(layout, text.c_str(), -1);
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        labels.push_back({layout, logical.width / PANGO_SCALE});
    }
    const std::vector<Platform::PixelRect> rects = scatteredRects();
    for (auto _ : state)
    {
        for (const Platform::PixelRect& r : rects)
        {
            // Every rectangle gets its own clip, taken off by the restore. Rectangles that overlap
            // are handled separately, so the pixels they share are cleared and drawn more than
            // once.
            cairo_save(cr);
            cairo_rectangle(cr, r.x, r.y, r.width, r.height);
            cairo_clip(cr);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_paint(cr);
            // The last pixel inside the rectangle decides the last column: x = 30 with width 24
            // ends at pixel 53, and 53 / 38 = 1, so columns 0 and 1 are drawn. Past pixel 1899 the
            // division gives 50, a column that does not exist, and the clamp brings it back to 49.
            // Without it the index would run on into the next row.
            const int right = std::min(kColumns - 1, (r.x + r.width - 1) / kCellWidth);
            const int bottom = std::min(kRows - 1, (r.y + r.height - 1) / kCellHeight);
            // A rectangle is smaller than a cell in both directions, so these loops visit at most
            // 2 x 2 cells. The first column needs no clamp, as x is at most 1895 and 1895 / 38 =
            // 49.
            for (int row = r.y / kCellHeight; row <= bottom; ++row)
                for (int column = r.x / kCellWidth; column <= right; ++column)
                {
                    const int i = row * kColumns + column;
                    const int x = column * kCellWidth, y = row * kCellHeight;
                    // The whole cell is drawn at its own place and the clip cuts it down to the
                    // rectangle, so neighbouring rectangles show matching parts of one picture.
                    fillAndFrameCell(cr, i, x, y);
                    const Label& label = labels[size_t(i)];
                    cairo_move_to(cr, x + (kCellWidth - label.width) / 2, y + 7);
                    pango_cairo_show_layout(cr, label.layout);
                }
            cairo_restore(cr);
        }
        cairo_surface_flush(surface);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(rects.size()));
    for (Label& label : labels)
        g_object_unref(label.layout);
    pango_font_description_free(description);
    g_object_unref(context);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(SameCellsRedrawnInPlainCairo)->Unit(benchmark::kMillisecond);

// Walks over a view's children (a hit test from the front, a search, the
// index of the last child and the child before it, an ancestor test) at
// 1,000 and 10,000 children, timed in turn within each iteration so that
// load on the machine falls on both. The figure is the cost per child at
// 10,000 over the cost at 1,000: a walk linear in the children keeps it
// near 1, as far as the machine's caches let it. Beside it the same per
// child work done by plain loops over arrays of the same views, whose own
// growth is what the caches cost.
double threadSeconds()
{
    // This clock counts processor time spent by the calling thread. Time in which the thread waits
    // while others run is left out, so only differences between two readings on the same thread
    // mean anything.
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
}

// Places the children in rows of 100, each 8 x 8 on a grid of 10, so none overlap: child 1234 has
// its corner at (340, 120). No child reaches negative coordinates, which the hit test at (-5, -5)
// relies on. The caller releases the parent.
UView* viewWithChildren(int count)
{
    auto* parent = new UView(Rect(0, 0, 100000, 100000));
    for (int i = 0; i < count; ++i)
        parent->addView(new UView(Rect(i % 100 * 10, i / 100 * 10, i % 100 * 10 + 8, i / 100 * 10 + 8)));
    return parent;
}

// A test that no view passes, so a search using it cannot stop early and has to go through all the
// children.
bool never(UView*, const void*)
{
    return false;
}

// The results are added into one number so that no walk can be dropped as unused. The last child
// is chosen for the index and for the child before it because it lies at the far end of a search
// from the front. The parent must have at least one child.
int64 walkChildren(UView* parent, UView* stranger)
{
    int64 found = 0;
    found += parent->findViewAt(Veltraxon::Point(-5, -5), false) == parent;
    found += parent->findChild(never, nullptr) != nullptr;
    UView* last = parent->getLastSubView();
    found += parent->indexOfSubView(last);
    found += parent->getPreviousSubView(last) != nullptr;
    found += parent->isAncestorOf(stranger);
    return found;
}

// The same five walks as loops over an array of the children.
int64 walkArray(UView* parent, const std::vector<UView*>& children, UView* stranger)
{
    // For n children this adds 1 for the missed hit, n - 1 for the index and 1 for the previous
    // child, and nothing for the two searches that fail: 1,001 for 1,000 children. The array must
    // not be empty, because back() is called on it.
    int64 found = 0;
    UView* hit = parent;
    // The index is lowered inside the condition, so the body sees size - 1 down to 0 and the
    // unsigned counter is never compared after passing below zero.
    for (size_t i = children.size(); i-- > 0;)
        if (children[i]->isVisible() && children[i]->getFrameRect().pointInside(Veltraxon::Point(-5, -5)))
        {
            hit = children[i];
            break;
        }
    found += hit == parent;
    UView* first = nullptr;
    for (UView* child : children)
        if (never(child, nullptr))
        {
            first = child;
            break;
        }
    found += first != nullptr;
    UView* last = children.back();
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i] == last)
        {
            found += int64(i);
            break;
        }
    // Starts at 1 because the element before it is read. With a single child the loop finds
    // nothing and adds nothing.
    for (size_t i = 1; i < children.size(); ++i)
        if (children[i] == last)
        {
            found += children[i - 1] != nullptr;
            break;
        }
    for (UView* child : children)
        if (child == stranger || child->isAncestorOf(stranger))
        {
            ++found;
            break;
        }
    return found;
}

// Copies the child pointers in the order in which subViews gives them. The vector does not own the
// views, so it may be used only while the parent and its children live.
std::vector<UView*> childrenOf(UView* parent)
{
    std::vector<UView*> children;
    for (UView* child : parent->subViews())
        children.push_back(child);
    return children;
}

void ChildWalkGrowth(benchmark::State& state)
{
    constexpr int kSmall = 1000, kLarge = 10000;
    UView* small = viewWithChildren(kSmall);
    UView* large = viewWithChildren(kLarge);
    const std::vector<UView*> smallArray = childrenOf(small), largeArray = childrenOf(large);
    UView* stranger = new UView(Rect(0, 0, 10, 10));
    double seconds[2][2] = {}; // [views, arrays][small, large]
    int64 found = 0;
    for (auto _ : state)
    {
        double start = threadSeconds();
        // The small tree is walked ten times for each walk of the large one, so both timings cover
        // 10,000 children. That lets their quotient stand for cost per child with no further
        // scaling.
        for (int pass = 0; pass < kLarge / kSmall; ++pass)
            found += walkChildren(small, stranger);
        seconds[0][0] += threadSeconds() - start;
        start = threadSeconds();
        found += walkChildren(large, stranger);
        seconds[0][1] += threadSeconds() - start;
        start = threadSeconds();
        for (int pass = 0; pass < kLarge / kSmall; ++pass)
            found += walkArray(small, smallArray, stranger);
        seconds[1][0] += threadSeconds() - start;
        start = threadSeconds();
        found += walkArray(large, largeArray, stranger);
        seconds[1][1] += threadSeconds() - start;
    }
    benchmark::DoNotOptimize(found);
    // Turns summed seconds into nanoseconds per child and walk: per iteration, over 10,000
    // children and the five walks. With 0.5 ms per iteration it gives 500,000 / 10,000 / 5 = 10
    // ns. A walk added to or taken from walkChildren and walkArray must change the 5.
    const double perChild = 1e9 / double(state.iterations()) / kLarge / 5;
    state.counters["ns per child at 1,000"] = seconds[0][0] * perChild;
    state.counters["ns per child at 10,000"] = seconds[0][1] * perChild;
    // Both sums cover the same iterations and the same number of children, so those factors cancel
    // and the raw seconds can be divided.
    state.counters["10k/1k per child"] = seconds[0][1] / seconds[0][0];
    state.counters["arrays: 10k/1k per child"] = seconds[1][1] / seconds[1][0];
    state.counters["views/arrays at 10,000"] = seconds[0][1] / seconds[1][1];
    // The stranger was never added to a parent, which the ancestor test depends on, so it has to
    // be released on its own.
    stranger->release();
    large->release();
    small->release();
}
// The benchmark is run five times, building its trees afresh each time, and the library also
// reports figures such as mean and deviation over the runs, counters included.
BENCHMARK(ChildWalkGrowth)->Unit(benchmark::kMillisecond)->Repetitions(5);

} // namespace

// Scheme elements: every element code (-3..17) in the cells of a mixer-sized
// window, drawn by the scheme through one port, beside plain cairo filling
// and framing the same cells and showing the group boxes' titles with pango.
namespace
{

// 48 x 36 cells of 40 x 30 cover the 1920 x 1080 window with nothing left over, 1,728 elements in
// all.
constexpr int kElementColumns = 48, kElementRows = 36;
constexpr int kElementWidth = kWidth / kElementColumns, kElementHeight = kHeight / kElementRows;
constexpr int kElementCodes = 21; // -3..17

// Goes through the codes in a circle: i = 0 gives -3, i = 20 gives 17 and i = 21 starts again at
// -3. The index must not be negative, since the remainder would then be negative too and the code
// fall below -3.
int elementCode(int i)
{
    return -3 + i % kElementCodes;
}

} // namespace

void SchemeElementsOfAMixerWindow(benchmark::State& state)
{
    Platform::HeadlessDisplay display({{24, 32, {0, 0, kWidth, kHeight}}});
    UPlatformDisplay::set(&display);
    auto* window = new UWindow(Rect(0, 0, kWidth, kHeight), u"bench");
    auto* view = new UView(Rect(0, 0, kWidth, kHeight));
    window->addView(view);
    window->show();
    UScheme* scheme = UScheme::getDefault();
    for (auto _ : state)
    {
        // The port is made anew in each iteration and destroyed at the end of the loop body, so
        // its set-up and tear-down are timed, but spread over 1,728 elements instead of one cell.
        UDrawPort port(view);
        for (int i = 0; i < kElementColumns * kElementRows; ++i)
        {
            int x = (i % kElementColumns) * kElementWidth, y = (i / kElementColumns) * kElementHeight;
            int code = elementCode(i);
            // Only codes 2 and 3 are given a title; the others get a null pointer. The cairo
            // benchmark shows its text under the same condition, so the two have to be changed
            // together.
            scheme->drawElement(&port, URect(x, y, x + kElementWidth, y + kElementHeight), code,
                                code == 2 || code == 3 ? u"Bus" : nullptr);
        }
    }
    state.SetItemsProcessed(state.iterations() * kElementColumns * kElementRows);
    window->release();
    UPlatformDisplay::set(nullptr);
}
BENCHMARK(SchemeElementsOfAMixerWindow)->Unit(benchmark::kMillisecond);

// Gives each cell the same fill and frame whatever its code, so it stands for a basic amount of
// work and not for the look of each element. The cells cover the whole surface, which is why
// nothing is cleared between iterations.
void SameElementShapesInPlainCairo(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    PangoContext* context = plainContext();
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* description = pango_font_description_from_string("DejaVu Sans");
    pango_font_description_set_absolute_size(description, 11 * PANGO_SCALE);
    pango_layout_set_font_description(layout, description);
    // The title is the same in every cell, so it is set once and pango can show the finished
    // layout again and again without another layout pass.
    pango_layout_set_text(layout, "Bus", -1);
    for (auto _ : state)
    {
        for (int i = 0; i < kElementColumns * kElementRows; ++i)
        {
            int x = (i % kElementColumns) * kElementWidth, y = (i / kElementColumns) * kElementHeight;
            int code = elementCode(i);
            cairo_save(cr);
            cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
            cairo_rectangle(cr, x, y, kElementWidth, kElementHeight);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
            cairo_set_line_width(cr, 1);
            cairo_rectangle(cr, x + 0.5, y + 0.5, kElementWidth - 1, kElementHeight - 1);
            cairo_stroke(cr);
            if (code == 2 || code == 3)
            {
                cairo_set_source_rgb(cr, 0, 0, 0);
                cairo_move_to(cr, x + 8, y);
                pango_cairo_show_layout(cr, layout);
            }
            cairo_restore(cr);
        }
        cairo_surface_flush(surface);
    }
    state.SetItemsProcessed(state.iterations() * kElementColumns * kElementRows);
    pango_font_description_free(description);
    g_object_unref(layout);
    g_object_unref(context);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(SameElementShapesInPlainCairo)->Unit(benchmark::kMillisecond);

// Menus: a 40-entry pop-up measured and drawn by the scheme (the pop-up
// window's own measuring and drawing), beside plain pango measuring the same
// titles and key texts and cairo filling the rows and showing them.
namespace
{

constexpr int kMenuEntries = 40;

// Widens ASCII as label does. SameMenuInPlainCairo builds the same titles itself, so the wording
// must be kept equal in both.
std::u16string menuTitle(int i)
{
    std::string text = "Insert Track " + std::to_string(i);
    return std::u16string(text.begin(), text.end());
}

// Entries 9, 19, 29 and 39 are separators, which leaves 36 commands. The caller releases the menu;
// the items it creates are not released separately here.
UMenu* fortyEntries()
{
    auto* menu = new UMenu(u"Bench");
    for (int i = 0; i < kMenuEntries; ++i)
    {
        if (i % 10 == 9)
        {
            menu->addCommandItem(UMenuItem::kSeparatorText, 0, nullptr);
            continue;
        }
        UCommandMenuItem* item = menu->addCommandItem(menuTitle(i).c_str(), i, nullptr);
        // Every third command gets a key, its letter taken from the index: 27 % 26 = 1 gives b.
        // Separators left the loop above, so 9 and 39 get none and 12 keys remain. The modifier
        // and letter match the "Ctrl+" texts of the cairo benchmark.
        if (i % 3 == 0) item->setKeyCode(UKeyCode(char16(u'a' + i % 26), 0, UKeyCode::kCommand));
        if (i % 7 == 0) item->setEnabled(false);
    }
    return menu;
}

void MenuOfFortyEntriesMeasuredAndDrawn(benchmark::State& state)
{
    Platform::HeadlessDisplay display({{24, 32, {0, 0, kWidth, kHeight}}});
    UPlatformDisplay::set(&display);
    UMenu* menu = fortyEntries();
    auto* popup = new UMenuPopupWindow(menu, UPoint(10, 10), nullptr);
    popup->show();
    // The area starts at (0, 0) with the size of the window's frame, since the pop-up draws in its
    // own coordinates and not at its place on the screen.
    const Rect all(0, 0, popup->getFrameRect().getWidth(), popup->getFrameRect().getHeight());
    int64 total = 0;
    for (auto _ : state)
    {
        // Measuring works on the menu alone, without the pop-up, and is repeated each pass; adding
        // up the height keeps its result in use. The drawing is called directly, so no
        // invalidation or update region enters the time.
        total += UMenuPopupWindow::measure(menu).y;
        popup->draw(all);
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations() * kMenuEntries);
    // The pop-up is released before the menu it was made from, and the display pointer is cleared
    // only after both.
    popup->release();
    menu->release();
    UPlatformDisplay::set(nullptr);
}
BENCHMARK(MenuOfFortyEntriesMeasuredAndDrawn)->Unit(benchmark::kMicrosecond);

void SameMenuInPlainCairo(benchmark::State& state)
{
    std::vector<std::string> titles, keys;
    for (int i = 0; i < kMenuEntries; ++i)
    {
        // An empty title marks a separator, and both passes below test for that. The indices are
        // those of fortyEntries: every tenth entry is a separator, and a key text goes with every
        // third entry that is not one.
        titles.push_back(i % 10 == 9 ? std::string() : "Insert Track " + std::to_string(i));
        keys.push_back(i % 3 == 0 && i % 10 != 9 ? "Ctrl+" + std::string(1, char('A' + i % 26))
                                                 : std::string());
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 1000);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    PangoContext* context = plainContext();
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* description = pango_font_description_from_string("DejaVu Sans");
    pango_font_description_set_absolute_size(description, 13 * PANGO_SCALE);
    pango_layout_set_font_description(layout, description);
    for (auto _ : state)
    {
        // Measuring: the widest row and the heights.
        int width = 0, height = 0;
        // The heights found while measuring are kept for the drawing pass, one per entry and
        // separators included, so that both passes step down the menu alike. The vector is made
        // inside the loop, so its allocation is timed.
        std::vector<int> rowHeights;
        for (int i = 0; i < kMenuEntries; ++i)
        {
            if (titles[size_t(i)].empty())
            {
                rowHeights.push_back(5);
                height += 5;
                continue;
            }
            pango_layout_set_text(layout, titles[size_t(i)].c_str(), -1);
            PangoRectangle logical;
            pango_layout_get_pixel_extents(layout, nullptr, &logical);
            // The widest row sets the menu's width: a title of 100 pixels needs 118, and with a
            // key text of 45 it needs 100 + 18 + 45 + 10 = 173.
            int w = logical.width + 18;
            if (!keys[size_t(i)].empty())
            {
                pango_layout_set_text(layout, keys[size_t(i)].c_str(), -1);
                PangoRectangle key;
                pango_layout_get_pixel_extents(layout, nullptr, &key);
                w += key.width + 10;
            }
            width = std::max(width, w);
            // The 4 extra pixels are split by the drawing pass, which starts the text 2 below the
            // top of the row and so leaves 2 beneath it.
            rowHeights.push_back(logical.height + 4);
            height += logical.height + 4;
        }
        // Drawing: the background, the rows' texts and the separators.
        cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
        cairo_rectangle(cr, 0, 0, width + 2, height + 2);
        cairo_fill(cr);
        // Rows start one pixel down, and the background above was made 2 larger than the rows each
        // way, which leaves a border of one pixel all round.
        int y = 1;
        for (int i = 0; i < kMenuEntries; ++i)
        {
            const int h = rowHeights[size_t(i)];
            if (titles[size_t(i)].empty())
            {
                cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
                // The middle of a separator's row, which the measuring pass made 5 high.
                cairo_move_to(cr, 1, y + 2.5);
                cairo_line_to(cr, width + 1, y + 2.5);
                cairo_stroke(cr);
            }
            else
            {
                cairo_set_source_rgb(cr, 0, 0, 0);
                // After measuring, the layout holds the text of some other row, so the title has
                // to be set again. Each title and key text is thus laid out twice per iteration.
                pango_layout_set_text(layout, titles[size_t(i)].c_str(), -1);
                cairo_move_to(cr, 17, y + 2);
                pango_cairo_show_layout(cr, layout);
                if (!keys[size_t(i)].empty())
                {
                    pango_layout_set_text(layout, keys[size_t(i)].c_str(), -1);
                    // All key texts begin at one x, 40 pixels before the measured width, so they
                    // line up on the left in a column of their own.
                    cairo_move_to(cr, width - 40, y + 2);
                    pango_cairo_show_layout(cr, layout);
                }
            }
            y += h;
        }
        cairo_surface_flush(surface);
    }
    state.SetItemsProcessed(state.iterations() * kMenuEntries);
    pango_font_description_free(description);
    g_object_unref(layout);
    g_object_unref(context);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(SameMenuInPlainCairo)->Unit(benchmark::kMicrosecond);

} // namespace

// Skin pictures over a whole window, beside the same in plain cairo; reading a
// large BMP beside ImageMagick reading it (another process, in the same run)
// and a plain conversion loop; one step of many blend animations.
#include "base/streams/fmemorystream.h"
#include "gui/graphics/ubitmapfilehandler.h"
#include "gui/graphics/udynamicbitmap.h"
#include "gui/views/uanimation.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace
{

constexpr int kWindowWidth = 1920, kWindowHeight = 1080;

// The skin's inner rectangle from 16 to 48 leaves borders 16 pixels wide, the same division that
// SameNinePartFrameAsCairoPatterns spells out piece by piece. The nine-part bitmap is released
// before the skin it was made from.
void NinePartFrameOverAWindow(benchmark::State& state)
{
    UDIBitmap* skin = gradient(64);
    auto* nine = new UDynamicBitmap(
        skin, UDynamicBitmap::kRepeatHorizontally | UDynamicBitmap::kRepeatVertically, URect(16, 16, 48, 48));
    UDIBitmap* canvas = new UDIBitmap(UPoint(kWindowWidth, kWindowHeight), 32);
    auto* device = new UOffscreen(canvas);
    for (auto _ : state)
        nine->draw(*device, URect(0, 0, 64, 64), URect(0, 0, kWindowWidth, kWindowHeight), 4);
    device->releaseRef();
    canvas->release();
    nine->release();
    skin->release();
}
BENCHMARK(NinePartFrameOverAWindow)->Unit(benchmark::kMillisecond);

// A 64-pixel tile goes exactly 30 times across the window but 16.875 times down, so the last row
// of tiles is cut and that case is part of the time.
void TiledBackgroundOverAWindow(benchmark::State& state)
{
    UDIBitmap* tile = gradient(64);
    UDIBitmap* canvas = new UDIBitmap(UPoint(kWindowWidth, kWindowHeight), 32);
    auto* device = new UOffscreen(canvas);
    const URect area(0, 0, kWindowWidth, kWindowHeight);
    for (auto _ : state)
        UBitmap::tileBoth(*device, tile, area, area);
    device->releaseRef();
    canvas->release();
    tile->release();
}
BENCHMARK(TiledBackgroundOverAWindow)->Unit(benchmark::kMillisecond);

void SameTiledBackgroundAsACairoPattern(benchmark::State& state)
{
    cairo_surface_t* tile = gradientSurface(64);
    cairo_surface_t* canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWindowWidth, kWindowHeight);
    cairo_t* cr = cairo_create(canvas);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
    // Without repetition cairo would paint the tile once at the origin and leave the rest of the
    // window untouched. The pattern is made once and set as source in each iteration.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    for (auto _ : state)
    {
        cairo_set_source(cr, pattern);
        cairo_rectangle(cr, 0, 0, kWindowWidth, kWindowHeight);
        cairo_fill(cr);
        cairo_surface_flush(canvas);
    }
    cairo_pattern_destroy(pattern);
    cairo_destroy(cr);
    cairo_surface_destroy(canvas);
    cairo_surface_destroy(tile);
}
BENCHMARK(SameTiledBackgroundAsACairoPattern)->Unit(benchmark::kMillisecond);

void SameNinePartFrameAsCairoPatterns(benchmark::State& state)
{
    // Corners painted once, edges and centre as repeated patterns.
    cairo_surface_t* skin = gradientSurface(64);
    cairo_surface_t* canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWindowWidth, kWindowHeight);
    cairo_t* cr = cairo_create(canvas);
    const int w = kWindowWidth, h = kWindowHeight;
    // The s values are a rectangle in the 64 x 64 skin, the d values its place on the canvas. A
    // piece whose target is larger than its source is repeated; the corners have equal sizes and
    // so appear once.
    struct Piece
    {
        int sx, sy, sw, sh, dx, dy, dw, dh;
    };
    const Piece pieces[] = {{0, 0, 16, 16, 0, 0, 16, 16},
                            {16, 0, 32, 16, 16, 0, w - 32, 16},
                            {48, 0, 16, 16, w - 16, 0, 16, 16},
                            {0, 16, 16, 32, 0, 16, 16, h - 32},
                            {16, 16, 32, 32, 16, 16, w - 32, h - 32},
                            {48, 16, 16, 32, w - 16, 16, 16, h - 32},
                            {0, 48, 16, 16, 0, h - 16, 16, 16},
                            {16, 48, 32, 16, 16, h - 16, w - 32, 16},
                            {48, 48, 16, 16, w - 16, h - 16, 16, 16}};
    for (auto _ : state)
    {
        for (const Piece& p : pieces)
        {
            // The repeat applies to everything a pattern's surface holds. A surface cut down to
            // the piece keeps the neighbouring parts of the skin from being repeated with it.
            cairo_surface_t* part = cairo_surface_create_for_rectangle(skin, p.sx, p.sy, p.sw, p.sh);
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(part);
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
            cairo_matrix_t m;
            // A pattern's matrix leads from canvas to pattern coordinates, hence the minus signs:
            // for the top right corner, canvas x = 1904 must become 0 in the piece. The repetition
            // then starts at the target's own corner and not at the canvas origin.
            cairo_matrix_init_translate(&m, -p.dx, -p.dy);
            cairo_pattern_set_matrix(pattern, &m);
            cairo_set_source(cr, pattern);
            cairo_rectangle(cr, p.dx, p.dy, p.dw, p.dh);
            cairo_fill(cr);
            // This drops only our reference. The context still holds the pattern as its source,
            // and the pattern holds its surface, until the next source replaces it.
            cairo_pattern_destroy(pattern);
            cairo_surface_destroy(part);
        }
        cairo_surface_flush(canvas);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(canvas);
    cairo_surface_destroy(skin);
}
BENCHMARK(SameNinePartFrameAsCairoPatterns)->Unit(benchmark::kMillisecond);

// A 2048 x 2048 32-bit BMP, made once, in memory and in a temporary file.
constexpr int kBmpSide = 2048;
// The bytes are made by the first call and kept for the rest of the program, so the reference
// stays valid. Callers fetch it ahead of their timed loops to keep the making out of the timing.
const std::string& largeBmp()
{
    static const std::string bytes = []
    {
        UDIBitmap* picture = new UDIBitmap(UPoint(kBmpSide, kBmpSide), 32);
        for (int y = 0; y < kBmpSide; ++y)
            for (int x = 0; x < kBmpSide; ++x)
            {
                uint8* p = picture->getPixel(x, y);
                p[0] = 255;
                p[1] = uint8(x);
                p[2] = uint8(y);
                p[3] = uint8(x ^ y);
            }
        FMemoryStream stream;
        UBitmapFileHandler handler;
        handler.save(picture, &stream);
        picture->release();
        // The bytes are copied out of the stream because it is a local of this lambda. The code
        // below relies on 54 bytes of header with the pixels right behind them.
        std::string file(static_cast<const char*>(stream.getData()), size_t(stream.getSize()));
        // Ours writes 24 bits; the header is turned into a 32-bit one with
        // every pixel given an alpha byte.
        std::string out = file.substr(0, 54);
        const uint32_t imageSize = uint32_t(kBmpSide) * kBmpSide * 4;
        // Writes the low byte first, as BMP fields require. The file size 16,777,216 + 54 is
        // 0x01000036 and becomes the bytes 36 00 00 01. It overwrites in place, so the header must
        // already be in the string.
        auto put32 = [&out](size_t at, uint32_t v)
        {
            for (int i = 0; i < 4; ++i)
                out[at + size_t(i)] = char(v >> (8 * i));
        };
        put32(2, imageSize + 54);
        // The field for bits per pixel starts at byte 28 and has two bytes. Only the low one needs
        // changing, since 24 and 32 both leave the high one at zero.
        out[28] = 32;
        put32(34, imageSize);
        // BMP rows are padded to a multiple of 4 bytes. 2048 * 3 = 6144 already is one, so there
        // is no padding to step over; a side not divisible by 4 would break this reckoning.
        const size_t rowBytes = size_t(kBmpSide) * 3;
        for (int y = 0; y < kBmpSide; ++y)
            for (int x = 0; x < kBmpSide; ++x)
            {
                // Pixel 2 of row 1 is read from 54 + 6144 + 6 = 6204. The rows keep the order they
                // have in the file, so only the pixel size changes.
                out.append(file, 54 + size_t(y) * rowBytes + size_t(x) * 3, 3);
                out.push_back(char(0xC0));
            }
        return out;
    }();
    return bytes;
}

const std::string& largeBmpFile()
{
    static const std::string path = []
    {
        // The process number in the name keeps two runs at the same time from writing to one file.
        std::string name = "/tmp/quivra-bmpbench-" + std::to_string(getpid()) + ".bmp";
        // The stream is a temporary destroyed at the end of this statement, which flushes and
        // closes the file before its name is handed to another process.
        std::ofstream(name, std::ios::binary) << largeBmp();
        std::atexit([] { std::remove(largeBmpFile().c_str()); });
        return name;
    }();
    return path;
}

void ReadLargeBmp(benchmark::State& state)
{
    const std::string& bytes = largeBmp();
    UBitmapFileHandler handler;
    for (auto _ : state)
    {
        // A new stream and a new bitmap in each pass make reading start at the first byte and let
        // the bitmap's own set-up count. The cast is needed because the stream takes a non-const
        // pointer; the bytes are shared by other benchmarks and must not be written.
        FMemoryStream stream(const_cast<char*>(bytes.data()), int32(bytes.size()));
        auto* bitmap = new UDIBitmap;
        // SkipWithError marks the run as failed but does not leave the function, so the bitmap is
        // still released on the next line.
        if (!handler.load(bitmap, &stream)) state.SkipWithError("the BMP did not read");
        bitmap->release();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(ReadLargeBmp)->Unit(benchmark::kMillisecond)->UseRealTime();

void SameBmpConvertedInAPlainLoop(benchmark::State& state)
{
    // The least a reader must do: each row's B, G, R, A to A, R, G, B.
    const std::string& bytes = largeBmp();
    // The output is allocated once, outside the timing, whereas ReadLargeBmp makes its bitmap anew
    // in each pass. This loop is a lower bound, not an equal amount of work.
    std::vector<uint8_t> out(size_t(kBmpSide) * kBmpSide * 4);
    for (auto _ : state)
    {
        const auto* in = reinterpret_cast<const uint8_t*>(bytes.data()) + 54;
        for (int y = 0; y < kBmpSide; ++y)
        {
            // BMP stores the bottom row first, so the file's row 0 goes to row 2047 of the output
            // and the last one to row 0. The input pointer runs straight on, as rows of 4-byte
            // pixels have no padding.
            uint8_t* row = out.data() + size_t(kBmpSide - 1 - y) * kBmpSide * 4;
            for (int x = 0; x < kBmpSide; ++x, in += 4, row += 4)
            {
                row[0] = in[3];
                row[1] = in[2];
                row[2] = in[1];
                row[3] = in[0];
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(SameBmpConvertedInAPlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void SameBmpReadByImageMagick(benchmark::State& state)
{
    // A separate process: its start-up is part of what it costs.
    if (access("/usr/bin/convert", X_OK) != 0)
    {
        // Returning before the timed loop is allowed only after SkipWithError; the benchmark is
        // then reported with this message instead of a time.
        state.SkipWithError("/usr/bin/convert is missing: install the Debian package imagemagick");
        return;
    }
    // Calling largeBmpFile here writes the file before timing begins. The null: target throws the
    // picture away after reading, so no encoding or writing is counted.
    const std::string command = "/usr/bin/convert '" + largeBmpFile() + "' null: 2>/dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("convert failed");
}
// The work is done in a child process, whose processor time does not show in ours, so wall time
// has to be measured. The other two BMP benchmarks use it too, to keep the three comparable.
BENCHMARK(SameBmpReadByImageMagick)->Unit(benchmark::kMillisecond)->UseRealTime();

void StepOfManyBlendAnimations(benchmark::State& state)
{
    UDIBitmap* picture = gradient(32);
    std::vector<UAnimatedBitmap*> bitmaps;
    std::vector<UAnimation*> animations;
    for (int i = 0; i < 64; ++i)
    {
        bitmaps.push_back(new UAnimatedBitmap(picture));
        UAnimation* blend = UAnimation::createForBitmap("blend", nullptr, bitmaps.back());
        // Clears just the stopped bit and leaves the other flags alone. The operators widen the
        // value to int, hence the cast back to 16 bits.
        blend->setFlags(uint16(blend->getFlags() & ~UAnimation::kStopped));
        blend->reset();
        animations.push_back(blend);
    }
    // One iteration moves each of the 64 animations on by a single step. They are not reset in
    // between, so each iteration goes on from where the last one left them.
    for (auto _ : state)
        for (UAnimation* animation : animations)
            benchmark::DoNotOptimize(animation->step());
    state.SetItemsProcessed(int64_t(state.iterations()) * 64);
    // Released in the reverse of the order in which they depend on each other: the animations,
    // then the bitmaps they work on, then the picture that all 64 bitmaps were made from.
    for (UAnimation* animation : animations)
        animation->release();
    for (UAnimatedBitmap* bitmap : bitmaps)
        bitmap->release();
    picture->release();
}
BENCHMARK(StepOfManyBlendAnimations)->Unit(benchmark::kMicrosecond);

} // namespace
