// The play-order chain display with a chain of 1,000 letters in its scroll
// view (25 cells of 20 pixels visible), scrolled one cell a step and the
// cells in sight drawn into the window's back buffer, beside plain cairo and pango filling the
// same cells and drawing the same 25 letters and the caret's two triangles
// on an image surface of the same size. The floor is the plain side; what
// counts is the ratio.

#include "plainpango.h"

#include "app/playorder/pplayorderstringcontrol.h"
#include "base/values/uvalue.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

constexpr int32 kChainBenchLetters = 1000;
constexpr int32 kChainBenchWidth = 500;
constexpr int32 kChainBenchHeight = 36;
// With 25 visible cells this is 500 / 25 = 20 pixels. It is an integer division, so the width has
// to stay a multiple of the cell count for the cells to fill it.
constexpr int32 kChainBenchCell = kChainBenchWidth / PPlayOrderStringControl::kVisibleCells;

// Steps of 7 through the alphabet give A, H, O, V, C and so on. As 7 and 26 share no factor, all
// 26 letters come up before the sequence repeats, and neighbours always differ.
std::u16string chainBenchLetters()
{
    std::u16string letters;
    for (int32 i = 0; i < kChainBenchLetters; ++i)
        letters += char16(u'A' + (i * 7) % 26);
    return letters;
}

struct ChainBenchScene
{
    // The display is set before the window is made, and the values exist before the control that
    // is given pointers to them. The destructor goes the other way round.
    ChainBenchScene()
    {
        UPlatformDisplay::set(&display);
        values = new UValueContainer;
        UValue* zone = values->addIntValue(0, kChainBenchLetters, nullptr, 1, "activeZone");
        UValue* caret = values->addIntValue(0, kChainBenchLetters, nullptr, 2, "insertPosition");
        UValue* text = values->addStringValue(nullptr, 3, "string");
        window = new UWindow(URect(0, 0, kChainBenchWidth, kChainBenchHeight), u"chain");
        control = new PPlayOrderStringControl(URect(0, 0, kChainBenchWidth, kChainBenchHeight), nullptr, zone,
                                              text, caret);
        scroller = new UScrollView(URect(0, 0, kChainBenchWidth, kChainBenchHeight), control);
        // The control gets the scroll view's own value, so that the benchmark can scroll through
        // the control.
        control->setScrollValue(scroller->getScrollValue(false));
        scroller->setSteps(kChainBenchCell, 0);
        window->addView(scroller);
        window->show();
        caret->setValue(kChainBenchLetters / 2);
        static_cast<UStringValue*>(text)->setString(chainBenchLetters().c_str());
        control->setContentWidth(kChainBenchCell * kChainBenchLetters);
        // One full draw here keeps the cost of the first drawing out of the measured loop.
        window->drawNow(true);
    }
    // Only the window and the value container are released; the scroller was added to the window
    // and the control was handed to the scroller. The values go after the window, since the
    // control refers to them, and the display is unset last, while the member still exists.
    ~ChainBenchScene()
    {
        window->hide();
        window->releaseRef();
        values->releaseRef();
        UPlatformDisplay::set(nullptr);
    }

    Platform::HeadlessDisplay display{{{24, 32, {0, 0, kChainBenchWidth, kChainBenchHeight}}}};
    UValueContainer* values = nullptr;
    UWindow* window = nullptr;
    UScrollView* scroller = nullptr;
    PPlayOrderStringControl* control = nullptr;
};

// The library may call a benchmark function several times to settle its iteration count. The
// static scene is built on the first call, shared by later ones and destroyed at program exit.
ChainBenchScene& chainBenchScene()
{
    static ChainBenchScene scene;
    return scene;
}

void BM_ChainDisplayScrollingCellByCell(benchmark::State& state)
{
    ChainBenchScene& scene = chainBenchScene();
    UValue* scroll = scene.control->getScrollValue();
    int32 cell = 0;
    for (auto _ : state)
    {
        // The cell goes back to 0 after the greatest scroll position. As it moves before drawing,
        // the first pass shows cell 1; with a maximum of 0 it would stay at 0.
        cell = cell >= scroll->getMax() ? 0 : cell + 1;
        scroll->setValue(cell);
        // What the scroll view's update asks for: the cells in sight.
        scene.control->draw(URect(cell * kChainBenchCell, 0, (cell + 25) * kChainBenchCell, kChainBenchHeight));
        benchmark::DoNotOptimize(scene.window->getBackBuffer());
    }
    // This is the greatest scroll position, not the number of letters.
    state.counters["cells"] = static_cast<double>(scroll->getMax());
    // 1 when the letters draw at all (a scheme and the enclosing view are there).
    UDrawPort port(scene.control);
    state.counters["drawn"] = scene.control->drawLetters(port, URect(0, 0, kChainBenchWidth, kChainBenchHeight)) ? 1 : 0;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChainDisplayScrollingCellByCell)->Unit(benchmark::kMicrosecond);

void BM_ChainLettersPlainCairoAndPango(benchmark::State& state)
{
    const std::u16string letters = chainBenchLetters();
    BenchPango::Canvas canvas(kChainBenchWidth, kChainBenchHeight, 12);
    cairo_t* cr = canvas.cr;
    // 1000 - 25 = 975 is the last start position that still has 25 letters after it: the inner
    // loop then reads up to letters[975 + 24], the final one.
    const int32 last = kChainBenchLetters - PPlayOrderStringControl::kVisibleCells;
    int32 cell = 0;
    for (auto _ : state)
    {
        cell = cell >= last ? 0 : cell + 1;
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (int32 i = 0; i < PPlayOrderStringControl::kVisibleCells; ++i)
        {
            const double x = i * kChainBenchCell;
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_rectangle(cr, x, 0, kChainBenchCell, kChainBenchHeight);
            cairo_fill(cr);
            // The letters are all A to Z, so each fits one byte and is valid UTF-8 for pango; the
            // length of 1 passed below relies on that.
            const char letter[2] = {static_cast<char>(letters[cell + i]), 0};
            // One cell, the fourth, gets a red letter, so the colour changes within each pass.
            cairo_set_source_rgb(cr, i == 3 ? 1 : 0, 0, 0);
            pango_layout_set_text(canvas.layout, letter, 1);
            cairo_move_to(cr, x + 5, 10);
            pango_cairo_show_layout(cr, canvas.layout);
        }
        // Both triangles go into one path and are filled by a single call; the second move_to
        // opens a new subpath. They point at x = 100, the border between the fifth and sixth cells
        // (5 * 20).
        cairo_set_source_rgb(cr, 0, 0, 0.8);
        cairo_move_to(cr, 95, 0);
        cairo_line_to(cr, 105, 0);
        cairo_line_to(cr, 100, 5);
        cairo_close_path(cr);
        cairo_move_to(cr, 94, kChainBenchHeight);
        cairo_line_to(cr, 100, kChainBenchHeight - 6);
        cairo_line_to(cr, 105, kChainBenchHeight);
        cairo_close_path(cr);
        cairo_fill(cr);
        // Cairo requires a flush before the pixels are accessed directly, as the next line does.
        cairo_surface_flush(canvas.surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(canvas.surface));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChainLettersPlainCairoAndPango)->Unit(benchmark::kMicrosecond);

} // namespace
