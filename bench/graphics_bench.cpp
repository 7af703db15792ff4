// The GUI's drawing path against plain cairo and pango calls doing the same
// work: a 1920 x 1080 window of 2,000 views that fill, frame and label
// themselves through draw ports and the physical draw device, beside the same
// pixels drawn straight onto a cairo surface; and the widths of 10,000 labels
// through the fonts' cached layouts, beside pango_layout_get_pixel_extents.
// What counts is the ratio of each pair, not the times.

#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/fonts/fontlibrary.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <string>
#include <vector>

using Veltraxon::Rect;

namespace
{

constexpr int kColumns = 50, kRows = 40, kWidth = 1920, kHeight = 1080;
constexpr int kCellWidth = kWidth / kColumns, kCellHeight = kHeight / kRows;

std::u16string label(int i)
{
    std::string text = "Ch " + std::to_string(i);
    return std::u16string(text.begin(), text.end());
}

class Cell : public UView
{
public:
    Cell(const Rect& frame, int index) : UView(frame), text(label(index)), color(2 + index % 30) {}
    bool draw(const Rect&) override
    {
        UDrawPort port(this);
        Rect all(0, 0, getWidth(), getHeight());
        port.setFillColor(color);
        port.fillRect(all);
        port.setPenColor(UColor::kBlack);
        port.drawRect(all);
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

void ViewTreeThroughPorts(benchmark::State& state)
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
        window->invalidate();
        window->updateNow(false);
    }
    state.SetItemsProcessed(state.iterations() * kColumns * kRows);
    window->release();
    UPlatformDisplay::set(nullptr);
}
BENCHMARK(ViewTreeThroughPorts)->Unit(benchmark::kMillisecond);

PangoContext* plainContext()
{
    auto* map = static_cast<PangoFontMap*>(Platform::FontLibrary::instance().getFontMap());
    PangoContext* context = pango_font_map_create_context(map);
    pango_cairo_context_set_resolution(context, 72);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    return context;
}

void SameDrawingInPlainCairo(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    PangoContext* context = plainContext();
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* description = pango_font_description_from_string("DejaVu Sans");
    pango_font_description_set_absolute_size(description, 11 * PANGO_SCALE);
    pango_layout_set_font_description(layout, description);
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
            cairo_save(cr);
            cairo_rectangle(cr, x, y, kCellWidth, kCellHeight);
            cairo_clip(cr);
            uint32 rgb = UColor::getStandardRGB(2 + i % 30);
            cairo_set_source_rgb(cr, (rgb >> 16) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
            cairo_rectangle(cr, x, y, kCellWidth, kCellHeight);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_set_line_width(cr, 1);
            cairo_rectangle(cr, x + 0.5, y + 0.5, kCellWidth - 1, kCellHeight - 1);
            cairo_stroke(cr);
            pango_layout_set_text(layout, texts[size_t(i)].c_str(), -1);
            PangoRectangle logical;
            pango_layout_get_extents(layout, nullptr, &logical);
            cairo_move_to(cr, x + (kCellWidth - logical.width / PANGO_SCALE) / 2, y + 7);
            pango_cairo_show_layout(cr, layout);
            cairo_restore(cr);
        }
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
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(LabelWidthsThroughFonts)->Unit(benchmark::kMillisecond);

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

} // namespace
