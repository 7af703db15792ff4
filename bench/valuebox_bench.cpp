// Value boxes drawn into an offscreen window, 500 of them with a value bar
// and the arrow column (framed, values spread over 0..100), beside the floor
// of the same work in plain cairo and pango: a framed box, its number, the
// bar's back, fill and handle, and the two arrow heads.

#include "base/values/uvalue.h"
#include "gui/controls/uvaluebox.h"
#include "gui/graphics/uplatformdisplay.h"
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

// Two benchmarks paint the same grid of boxes once per iteration, one through real controls in a
// window on a headless display, the other through direct cairo and pango calls on an image
// surface. Both take their layout from these constants and their numbers from valueOfBox, so
// positions and texts agree and the two rates, counted per box, can be compared. Creating the
// controls, the canvas and the strings stays outside the timed loops.
constexpr int kValueBoxes = 500, kValueColumns = 20, kValueAreaWidth = 1200, kValueAreaHeight = 600;
// 500 boxes in 20 columns make 25 rows, so a cell is 1200 / 20 = 60 wide and 600 / 25 = 24 high.
// These are integer divisions that come out even with the present numbers.
constexpr int kValueCellWidth = kValueAreaWidth / kValueColumns;
constexpr int kValueCellHeight = kValueAreaHeight / (kValueBoxes / kValueColumns);
constexpr int kValueArrowWidth = 10, kValueBarHeight = 7;

// 101 is prime and 37 is no multiple of it, so 101 boxes in a row show each value from 0 to 100
// once before the sequence repeats: box 1 gets 37, box 2 gets 74, box 3 gets 111 % 101 = 10.
int valueOfBox(int i)
{
    return (i * 37) % 101;
}

void ValueBoxesIntoAnOffscreen(benchmark::State& state)
{
    Platform::HeadlessDisplay display({{24, 32, {0, 0, kValueAreaWidth, kValueAreaHeight}}});
    // The global platform pointer refers to a display on this stack frame, so it is cleared at the
    // end, after the window is released and before the display is destroyed.
    UPlatformDisplay::set(&display);
    auto* window = new UWindow(Rect(0, 0, kValueAreaWidth, kValueAreaHeight), u"bench");
    std::vector<UIntValue*> values;
    for (int i = 0; i < kValueBoxes; ++i)
    {
        const int x = (i % kValueColumns) * kValueCellWidth, y = (i / kValueColumns) * kValueCellHeight;
        auto* value = new UIntValue(0, 100);
        value->setValue(valueOfBox(i));
        // The creating reference is kept here and given back after the window's release, so each
        // value stays alive as long as its box may use it.
        values.push_back(value);
        const Rect frame(x + 1, y + 1, x + kValueCellWidth - 1, y + kValueCellHeight - 1);
        auto* box =
            new UValueBox(frame, value, UValueBox::kFramed | UValueBox::kValueBar | UValueBox::kNoSizeToFit);
        window->addView(box); // the window takes the reference
    }
    window->show();
    for (auto _ : state)
    {
        // Marks the whole window for repainting, so that each iteration draws the full set of
        // boxes again.
        window->invalidate();
        window->updateNow(false);
    }
    state.SetItemsProcessed(state.iterations() * kValueBoxes);
    window->release();
    for (UIntValue* value : values)
        value->release();
    UPlatformDisplay::set(nullptr);
}
BENCHMARK(ValueBoxesIntoAnOffscreen)->Unit(benchmark::kMicrosecond);

void SameValueBoxesInPlainCairo(benchmark::State& state)
{
    BenchPango::Canvas canvas(kValueAreaWidth, kValueAreaHeight, 11);
    cairo_surface_t* surface = canvas.surface;
    cairo_t* cr = canvas.cr;
    PangoLayout* layout = canvas.layout;
    std::vector<std::string> texts;
    for (int i = 0; i < kValueBoxes; ++i)
        texts.push_back(std::to_string(valueOfBox(i)));
    for (auto _ : state)
    {
        cairo_set_source_rgb(cr, 0.91, 0.91, 0.91);
        cairo_paint(cr);
        for (int i = 0; i < kValueBoxes; ++i)
        {
            const double x = (i % kValueColumns) * kValueCellWidth + 1,
                         y = (i / kValueColumns) * kValueCellHeight + 1;
            const double width = kValueCellWidth - 2, height = kValueCellHeight - 2;
            // Box and frame.
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_rectangle(cr, x, y, width, height);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.43, 0.43, 0.43);
            // The half-pixel inset puts the outline on the centres of the box's outermost pixels.
            cairo_rectangle(cr, x + 0.5, y + 0.5, width - 1, height - 1);
            cairo_stroke(cr);
            // The number.
            cairo_set_source_rgb(cr, 0, 0, 0);
            pango_layout_set_text(layout, texts[size_t(i)].c_str(), -1);
            cairo_move_to(cr, x + 3, y + 1);
            pango_cairo_show_layout(cr, layout);
            // The bar: back, fill to the value and the handle.
            const double barTop = y + height - kValueBarHeight, barWidth = width - kValueArrowWidth - 2;
            cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
            cairo_rectangle(cr, x + 1, barTop + 1, barWidth, kValueBarHeight - 5);
            cairo_fill(cr);
            // The handle is 3 wide, so its left edge travels barWidth - 3 = 43 of the bar's 46
            // pixels: value 0 puts it at x + 1 with an empty fill, value 10 at x + 5.3, and value
            // 100 at x + 44, where it ends flush with the bar.
            const double handle = x + 1 + valueOfBox(i) / 100.0 * (barWidth - 3);
            cairo_set_source_rgb(cr, 0.22, 0.46, 0.84);
            cairo_rectangle(cr, x + 1, barTop + 1, handle - x - 1, kValueBarHeight - 5);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
            cairo_rectangle(cr, handle, barTop + 1, 3, kValueBarHeight - 5);
            cairo_fill(cr);
            // The arrow column: two heads of three rows.
            const double cx = x + width - kValueArrowWidth / 2.0, cy = y + height / 2;
            cairo_set_source_rgb(cr, 0, 0, 0);
            // Rows 1, 3 and 5 pixels wide, centred on the same column: the upper head widens
            // downwards from its tip at cy - 4, the lower one upwards from cy + 4. The six
            // rectangles gather in one path, filled once after the loop.
            for (int row = 0; row < 3; ++row)
            {
                cairo_rectangle(cr, cx - row, cy - 4 + row, 2 * row + 1, 1);
                cairo_rectangle(cr, cx - row, cy + 4 - row, 2 * row + 1, 1);
            }
            cairo_fill(cr);
        }
        cairo_surface_flush(surface);
    }
    state.SetItemsProcessed(state.iterations() * kValueBoxes);
}
BENCHMARK(SameValueBoxesInPlainCairo)->Unit(benchmark::kMicrosecond);

} // namespace
