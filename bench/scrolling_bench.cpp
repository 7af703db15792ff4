// Scrolling, layout and lists against the plain work they stand on: a full
// client scrolled by one line (the pixel move plus the uncovered strip)
// beside a full redraw of the client and beside cairo copying the same area;
// the view layouter wrapping 1,000 children beside a plain loop placing the
// same rectangles; and the visible rows of a 10,000-entry string list beside
// plain pango layouts of the same texts. What counts is the ratio of each
// pair, not the times.

#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/layout/urowcolumn.h"
#include "gui/views/uscrollbar.h"
#include "gui/views/uscrollview.h"
#include "gui/views/ustringlist.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>
#include <vector>

using Veltraxon::Rect;

namespace
{

constexpr int kWidth = 800, kHeight = 600, kLine = 20;

// Rows of coloured cells, as a track list draws them.
class Rows : public UView
{
public:
    explicit Rows(const Rect& frame) : UView(frame) {}
    bool draw(const Rect& update) override
    {
        UDrawPort port(this);
        for (int32 y = update.top / kLine * kLine; y < update.bottom; y += kLine)
        {
            port.setFillColor(2 + (y / kLine) % 20);
            port.fillRect(Rect(update.left, y, update.right, y + kLine));
        }
        return true;
    }
};

struct ScrollScene
{
    explicit ScrollScene(uint64 style)
    {
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, kWidth, kHeight), u"scroll");
        window->show();
        window->setUpdateLocked(false);
        view = new UScrollView(Rect(0, 0, kWidth, kHeight), new Rows(Rect(0, 0, kWidth, 100000)), style, 0);
        view->setSteps(0, kLine);
        window->addView(view);
        window->updateNow(true);
        value = view->getScrollValue(true);
        value->setImmediateNotify(true);
    }
    ~ScrollScene()
    {
        window->hide();
        window->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    void step()
    {
        position = position + 1 > value->getMax() ? 0 : position + 1;
        value->setValue(position);
    }
    Platform::HeadlessDisplay display{{{24, 32, {0, 0, kWidth, kHeight}}}};
    UWindow* window = nullptr;
    UScrollView* view = nullptr;
    UValue* value = nullptr;
    int32 position = 0;
};

void ScrollByOneLine(benchmark::State& state)
{
    ScrollScene scene(0);
    for (auto _ : state)
        scene.step();
}
BENCHMARK(ScrollByOneLine)->Unit(benchmark::kMicrosecond);

void ScrollByRedrawingTheClient(benchmark::State& state)
{
    ScrollScene scene(UScrollView::kNeverMovePixels);
    for (auto _ : state)
        scene.step();
}
BENCHMARK(ScrollByRedrawingTheClient)->Unit(benchmark::kMicrosecond);

// The client's pixels moved up by a line and the strip below filled. The
// source is painted first: cairo skips painting a surface it knows to be
// clear, which would leave only the strip to measure.
void CairoCopyOfTheClient(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* source = cairo_create(surface);
    cairo_set_source_rgb(source, 0.8, 0.6, 0.4);
    cairo_paint(source);
    cairo_destroy(source);
    cairo_surface_flush(surface);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(copy);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    for (auto _ : state)
    {
        cairo_set_source_surface(cr, surface, 0, -kLine);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0.2, 0.4, 0.6);
        cairo_rectangle(cr, 0, kHeight - kLine, kWidth, kLine);
        cairo_fill(cr);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(copy));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(copy);
    cairo_surface_destroy(surface);
}
BENCHMARK(CairoCopyOfTheClient)->Unit(benchmark::kMicrosecond);

void LayouterWrapsAThousandChildren(benchmark::State& state)
{
    URowColumn row(Rect(0, 0, 1000, 1000), 0);
    row.setSuspended(true);
    for (int i = 0; i < 1000; ++i)
        row.addView(new UView(Rect(0, 0, 20 + i % 7, 12)));
    row.setSuspended(false);
    row.setStyle(UViewLayouter::kWordWrap);
    row.setMargins(4, 4, 2, 2);
    for (auto _ : state)
        row.arrange();
}
BENCHMARK(LayouterWrapsAThousandChildren)->Unit(benchmark::kMicrosecond);

void PlainLoopPlacesTheSameRectangles(benchmark::State& state)
{
    std::vector<Rect> sizes;
    for (int i = 0; i < 1000; ++i)
        sizes.emplace_back(0, 0, 20 + i % 7, 12);
    std::vector<Rect> placed(sizes.size());
    for (auto _ : state)
    {
        int x = 4, y = 4;
        for (size_t i = 0; i < sizes.size(); ++i)
        {
            const int w = sizes[i].right;
            if (x + w > 996 && x > 4)
            {
                x = 4;
                y += 14;
            }
            placed[i] = Rect(x, y, x + w, y + 12);
            x += w + 2;
        }
        benchmark::DoNotOptimize(placed.data());
    }
}
BENCHMARK(PlainLoopPlacesTheSameRectangles)->Unit(benchmark::kMicrosecond);

void StringListDrawsItsVisibleRows(benchmark::State& state)
{
    Platform::HeadlessDisplay display{{{24, 32, {0, 0, kWidth, kHeight}}}};
    UPlatformDisplay::set(&display);
    auto* window = new UWindow(Rect(0, 0, kWidth, kHeight), u"list");
    window->show();
    window->setUpdateLocked(false);
    auto* list = new UStringList(Rect(0, 0, kWidth, kHeight), UScrollView::kVerticalBar);
    window->addView(list);
    for (int i = 0; i < 10000; ++i)
    {
        const std::string text = "Entry number " + std::to_string(i);
        list->addString(text.c_str());
    }
    for (auto _ : state)
    {
        list->getClient()->invalidate();
        window->drawNow(true);
    }
    window->hide();
    window->releaseRef();
    UPlatformDisplay::set(nullptr);
}
BENCHMARK(StringListDrawsItsVisibleRows)->Unit(benchmark::kMicrosecond);

void PangoLayoutsOfTheSameTexts(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans 12px");
    pango_layout_set_font_description(layout, font);
    const int rows = kHeight / 16;
    for (auto _ : state)
    {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (int i = 0; i < rows; ++i)
        {
            const std::string text = "Entry number " + std::to_string(i);
            pango_layout_set_text(layout, text.c_str(), -1);
            cairo_move_to(cr, 3, i * 16);
            pango_cairo_show_layout(cr, layout);
        }
    }
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(PangoLayoutsOfTheSameTexts)->Unit(benchmark::kMicrosecond);

} // namespace
