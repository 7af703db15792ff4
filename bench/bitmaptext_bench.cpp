// Bitmap text displays drawn into an offscreen window, 200 of them with a
// bitmap-font text of 8 characters each, beside the floor of the same work in
// plain cairo: the same glyph cells blitted from an image surface, and one
// pango line per display. The bitmap font's own drawing (measure, align,
// clip test and one blit per glyph) is measured alone as well.

#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/uscreen.h"
#include "gui/text/ubitmapfont.h"
#include "gui/text/ubitmaptextdisplay.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/fonts/fontlibrary.h"

#include "plainpango.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>
#include <vector>

using Veltraxon::Rect;

namespace
{

// Four timed runs put the same 200 labels into a grid of 10 columns and 20 rows. One goes through
// window and views, one calls the font directly on an offscreen, one blits cells with cairo and
// one lays out text with pango. The labels come from textOf in all of them, and the two sheet
// builders follow one pixel formula, so a change to either builder belongs in the other too. Each
// run counts 200 items per iteration, which makes the item rates comparable.
constexpr int kCount = 200, kColumns = 10, kWidth = 1000, kHeight = 400;
// Both divisions come out even: cells of 100 by 20 pixels. Label 37 is in column 7 and row 3, at
// (700, 60).
constexpr int kDisplayWidth = kWidth / kColumns, kDisplayHeight = kHeight / (kCount / kColumns);
constexpr int kCell = 10, kSheetColumns = 16, kSheetRows = 6;

std::string textOf(int i)
{
    // Three characters, four digits and a space make exactly 8, as 1000 + i stays below 1200 here.
    // At 10 pixels a glyph that is 80 pixels, which fits the 100 of a display.
    std::string text = "CH " + std::to_string(1000 + i) + " ";
    return text.substr(0, 8);
}

// A glyph sheet of the standard set with a distinct shade per cell.
UBitmap* makeSheet()
{
    auto* bitmap = new UBitmap(UPoint(kSheetColumns * kCell, kSheetRows * kCell));
    bitmap->allocBits();
    // The pixels are written in one run, so this relies on rows of 160 * 4 bytes with no padding
    // between them.
    auto* bytes = static_cast<uint8*>(bitmap->getBits());
    for (int y = 0; y < kSheetRows * kCell; ++y)
        for (int x = 0; x < kSheetColumns * kCell; ++x)
        {
            int cell = (y / kCell) * kSheetColumns + x / kCell;
            // The first two rows and columns of a cell stay empty, and a third of the remaining
            // pixels is left out in a diagonal pattern that shifts with the cell number.
            bool ink = (x % kCell) > 1 && (y % kCell) > 1 && ((x + y + cell) % 3) != 0;
            *bytes++ = ink ? 0xFF : 0x00;
            *bytes++ = ink ? uint8(cell * 2) : 0;
            *bytes++ = ink ? 0xC0 : 0;
            *bytes++ = ink ? 0x40 : 0;
        }
    bitmap->markDirty();
    return bitmap;
}

void BitmapTextDisplays(benchmark::State& state)
{
    Platform::HeadlessDisplay display({{24, 32, {0, 0, kWidth, kHeight}}});
    UPlatformDisplay::set(&display);
    UBitmap* sheet = makeSheet();
    UBitmapFont* font = UBitmapFont::createFont(sheet, "standard", kSheetColumns, 0);
    auto* window = new UWindow(Rect(0, 0, kWidth, kHeight), u"bench");
    for (int i = 0; i < kCount; ++i)
    {
        int x = (i % kColumns) * kDisplayWidth, y = (i / kColumns) * kDisplayHeight;
        std::string text = textOf(i);
        std::u16string wide(text.begin(), text.end());
        auto* d = new UBitmapTextDisplay(Rect(x, y, x + kDisplayWidth, y + kDisplayHeight), 0, nullptr, font,
                                         wide.c_str(), -1);
        d->setAlignment(UBitmapFont::kLeft);
        window->addView(d); // the window takes the reference
    }
    window->show();
    for (auto _ : state)
    {
        window->invalidate();
        window->updateNow(false);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
    // Views first, then the font they draw with, then its sheet. The display is a local object, so
    // the global pointer to it is cleared before the function returns.
    window->release();
    font->release();
    sheet->release();
    UPlatformDisplay::set(nullptr);
}
BENCHMARK(BitmapTextDisplays)->Unit(benchmark::kMicrosecond);

void BitmapFontTextsIntoAnOffscreen(benchmark::State& state)
{
    UBitmap* sheet = makeSheet();
    UBitmapFont* font = UBitmapFont::createFont(sheet, "standard", kSheetColumns, 0);
    auto* target = new UDIBitmap(UPoint(kWidth, kHeight), 32);
    auto* device = new UOffscreen(target);
    std::vector<std::u16string> texts;
    for (int i = 0; i < kCount; ++i)
    {
        std::string text = textOf(i);
        // Widening char by char is enough because the labels are plain ASCII. It happens before
        // the loop and is not timed.
        texts.emplace_back(text.begin(), text.end());
    }
    for (auto _ : state)
        for (int i = 0; i < kCount; ++i)
        {
            int x = (i % kColumns) * kDisplayWidth, y = (i / kColumns) * kDisplayHeight;
            font->drawText(texts[size_t(i)].c_str(), *device,
                           Rect(x, y, x + kDisplayWidth, y + kDisplayHeight), UBitmapFont::kLeft, 4, 4);
        }
    state.SetItemsProcessed(state.iterations() * kCount);
    device->releaseRef();
    target->release();
    font->release();
    sheet->release();
}
BENCHMARK(BitmapFontTextsIntoAnOffscreen)->Unit(benchmark::kMicrosecond);

cairo_surface_t* cairoSheet()
{
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSheetColumns * kCell, kSheetRows * kCell);
    // Cairo wants a flush before its pixels are touched directly and a mark_dirty afterwards, or
    // it may work with stale contents.
    cairo_surface_flush(surface);
    auto* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < kSheetRows * kCell; ++y)
        for (int x = 0; x < kSheetColumns * kCell; ++x)
        {
            int cell = (y / kCell) * kSheetColumns + x / kCell;
            bool ink = (x % kCell) > 1 && (y % kCell) > 1 && ((x + y + cell) % 3) != 0;
            // The stride is in bytes, so the row is added before the cast and x counts whole
            // pixels after it. Cell 33 gives 0xFF42C040, the same four values makeSheet writes
            // byte by byte.
            auto* p = reinterpret_cast<uint32_t*>(data + y * stride) + x;
            *p = ink ? (0xFF000000u | (uint32_t(uint8(cell * 2)) << 16) | 0xC040u) : 0;
        }
    cairo_surface_mark_dirty(surface);
    return surface;
}

void SameGlyphCellsInPlainCairo(benchmark::State& state)
{
    cairo_surface_t* sheet = cairoSheet();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    std::vector<std::string> texts;
    for (int i = 0; i < kCount; ++i)
        texts.push_back(textOf(i));
    for (auto _ : state)
    {
        // With the default OVER operator a fully transparent colour would change nothing, so
        // SOURCE is used to clear. OVER then comes back so that the empty pixels of a glyph leave
        // the ground alone.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        for (int i = 0; i < kCount; ++i)
        {
            int x = (i % kColumns) * kDisplayWidth + 4;
            int y = (i / kColumns) * kDisplayHeight + (kDisplayHeight - kCell) / 2;
            for (char c : texts[size_t(i)])
            {
                // The sheet starts at the space, code 32. 'C' is 67 - 32 = 35, which is column 3
                // of row 2, so the sheet is shifted by 30 and 20 pixels. A character below 32
                // would give a negative cell.
                int cell = c - 32;
                cairo_set_source_surface(cr, sheet, x - (cell % kSheetColumns) * kCell,
                                         y - (cell / kSheetColumns) * kCell);
                cairo_rectangle(cr, x, y, kCell, kCell);
                cairo_fill(cr);
                x += kCell;
            }
        }
        cairo_surface_flush(surface);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    cairo_surface_destroy(sheet);
}
BENCHMARK(SameGlyphCellsInPlainCairo)->Unit(benchmark::kMicrosecond);

void APangoLinePerDisplay(benchmark::State& state)
{
    BenchPango::Canvas canvas(kWidth, kHeight, 11);
    // These three are borrowed from the canvas, so nothing is destroyed at the end of this
    // function.
    cairo_surface_t* surface = canvas.surface;
    cairo_t* cr = canvas.cr;
    PangoLayout* layout = canvas.layout;
    std::vector<std::string> texts;
    for (int i = 0; i < kCount; ++i)
        texts.push_back(textOf(i));
    for (auto _ : state)
    {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (int i = 0; i < kCount; ++i)
        {
            int x = (i % kColumns) * kDisplayWidth + 4, y = (i / kColumns) * kDisplayHeight + 3;
            // One layout serves all labels; as each text differs from the one before, pango has to
            // lay out every line anew within the timing.
            pango_layout_set_text(layout, texts[size_t(i)].c_str(), -1);
            // Pango draws the layout with its top left corner at the current point, so the move
            // has to come before each show.
            cairo_move_to(cr, x, y);
            pango_cairo_show_layout(cr, layout);
        }
        cairo_surface_flush(surface);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(APangoLinePerDisplay)->Unit(benchmark::kMicrosecond);

} // namespace
