// Check boxes drawn into an offscreen window, 200 of them with a titled box
// each (theme boxes and cross boxes, half of them on), beside the floor of
// the same work in plain cairo: a framed square with its mark and one pango
// line per box.

#include "base/values/uvalue.h"
#include "gui/controls/ucheckbox.h"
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

// The grid has 10 columns and 200 / 10 = 20 rows, and both the toolkit run and the cairo run take
// their positions from these constants.
constexpr int kCount = 200, kColumns = 10, kWidth = 1000, kHeight = 400;
// Each box gets 1000 / 10 = 100 by 400 / 20 = 20 pixels. The divisions are integer ones, so kCount
// should stay a multiple of kColumns: with 205 boxes there would still be 20 rows, and the last
// five would start at y = 400, below the window.
constexpr int kBoxWidth = kWidth / kColumns, kBoxHeight = kHeight / (kCount / kColumns);
constexpr int kBox = 14;

// Widens the text one char at a time, which is correct only because the title is plain ASCII.
// Index 0 gives "Ch 1" and 199 gives "Ch 200", the same strings that the cairo run prepares.
std::u16string titleOf(int i)
{
    std::string text = "Ch " + std::to_string(1 + i);
    return std::u16string(text.begin(), text.end());
}

void CheckBoxesIntoAnOffscreen(benchmark::State& state, bool crossBoxes)
{
    // The display lives on this stack frame and is installed by pointer, so it has to be unset
    // again before the function returns.
    Platform::HeadlessDisplay display({{24, 32, {0, 0, kWidth, kHeight}}});
    UPlatformDisplay::set(&display);
    auto* window = new UWindow(Rect(0, 0, kWidth, kHeight), u"bench");
    std::vector<UIntValue*> values;
    for (int i = 0; i < kCount; ++i)
    {
        // Box 37 lands in column 7 and row 3, so at x = 700, y = 60.
        const int x = (i % kColumns) * kBoxWidth, y = (i / kColumns) * kBoxHeight;
        auto* value = new UIntValue(0, 1);
        value->setValue(i % 2);
        // The references are kept here so that the values can be released after the window with
        // its boxes.
        values.push_back(value);
        const Rect frame(x, y, x + kBoxWidth, y + kBoxHeight);
        const std::u16string title = titleOf(i);
        // The cast gives both arms of the conditional one base pointer type.
        UCheckBoxBase* box = crossBoxes
                                 ? static_cast<UCheckBoxBase*>(new UCrossBox(frame, value, title.c_str()))
                                 : new UCheckBox(frame, value, title.c_str());
        window->addView(box); // the window takes the reference
    }
    window->show();
    for (auto _ : state)
    {
        // Invalidating the whole window on each pass gives updateNow all the boxes to draw again.
        window->invalidate();
        window->updateNow(false);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
    window->release();
    for (UIntValue* value : values)
        value->release();
    UPlatformDisplay::set(nullptr);
}
BENCHMARK_CAPTURE(CheckBoxesIntoAnOffscreen, theme, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CheckBoxesIntoAnOffscreen, cross, true)->Unit(benchmark::kMicrosecond);

void SameBoxesInPlainCairo(benchmark::State& state)
{
    BenchPango::Canvas canvas(kWidth, kHeight, 12);
    cairo_surface_t* surface = canvas.surface;
    cairo_t* cr = canvas.cr;
    PangoLayout* layout = canvas.layout;
    std::vector<std::string> titles;
    for (int i = 0; i < kCount; ++i)
        titles.push_back("Ch " + std::to_string(1 + i));
    for (auto _ : state)
    {
        cairo_set_source_rgb(cr, 0.91, 0.91, 0.91);
        cairo_paint(cr);
        for (int i = 0; i < kCount; ++i)
        {
            // The square is centred in its row: (20 - 14) / 2 = 3 pixels down, so box 37 is drawn
            // at 700, 63.
            const int x = (i % kColumns) * kBoxWidth,
                      y = (i / kColumns) * kBoxHeight + (kBoxHeight - kBox) / 2;
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_rectangle(cr, x, y, kBox, kBox);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.43, 0.43, 0.43);
            // The half pixel puts the path on pixel centres. With a pen one pixel wide, a side of
            // 13 then covers the outermost pixels of the 14-pixel square and nothing outside it.
            cairo_rectangle(cr, x + 0.5, y + 0.5, kBox - 1, kBox - 1);
            cairo_stroke(cr);
            if (i % 2)
            {
                cairo_set_source_rgb(cr, 0.22, 0.46, 0.84);
                // An inset of 3 on every side leaves an 8 x 8 mark, drawn for the odd boxes just
                // as setValue(i % 2) turns the odd ones on.
                cairo_rectangle(cr, x + 3, y + 3, kBox - 6, kBox - 6);
                cairo_fill(cr);
            }
            cairo_set_source_rgb(cr, 0, 0, 0);
            pango_layout_set_text(layout, titles[size_t(i)].c_str(), -1);
            cairo_move_to(cr, x + kBox + 5, y);
            pango_cairo_show_layout(cr, layout);
        }
        cairo_surface_flush(surface);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(SameBoxesInPlainCairo)->Unit(benchmark::kMicrosecond);

} // namespace
