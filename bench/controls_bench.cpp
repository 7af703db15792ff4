// Switches and text displays against plain cairo and pango doing the same
// drawing: a mixer-sized window of 64 strips, each with 8 film-strip switches
// and 2 framed text displays, redrawn into its back buffer, beside cairo
// blitting the same frames and pango showing the same texts; and 1,000
// two-line labels laid out by the format string (which measures the line so
// far at every blank) beside one PangoLayout wrapping at the same width.
// What counts is the ratio of each pair, not the times.

#include "base/values/uvalue.h"
#include "gui/controls/uswitch.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/text/uformatstring.h"
#include "gui/text/utextdisplay.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/fonts/fontlibrary.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>
#include <vector>

using Veltraxon::Rect;

namespace
{

// The timed loops below draw 64 * 8 switches and 64 * 2 displays, and both mixer benchmarks use
// these same numbers, so changing one here keeps the pair comparable.
constexpr int kStrips = 64, kSwitches = 8, kStripWidth = 30, kSwitchHeight = 16;
// Works out to 1920 by 212: 64 strips of 30 across, and down 8 switch rows of 20, two display rows
// of 22 and 8 to spare. The headless display made below is 1920 wide, so more or wider strips
// would no longer fit on it.
constexpr int kWidth = kStrips * kStripWidth, kHeight = kSwitches * (kSwitchHeight + 4) + 2 * 22 + 8;

// Builds four frames of 26 by 16 stacked downwards in one bitmap. The caller receives the
// reference from new and has to release it.
UDIBitmap* makeStrip()
{
    auto* strip = new UDIBitmap(UPoint(kStripWidth - 4, kSwitchHeight * 4), 24);
    for (int y = 0; y < kSwitchHeight * 4; ++y)
        for (int x = 0; x < kStripWidth - 4; ++x)
        {
            uint8* p = strip->getPixel(x, y);
            p[0] = 255;
            // The row picks the frame, so each frame has its own value: rows 0 to 15 get 40, rows
            // 48 to 63 get 160.
            p[1] = uint8(40 * (y / kSwitchHeight + 1));
            // The last column is 25, which gives 200, so the product stays inside a byte.
            p[2] = uint8(x * 8);
            p[3] = 90;
        }
    // The pixels were written through raw pointers, so the bitmap is told of the change once,
    // after the last write.
    strip->pixelsModified();
    return strip;
}

void MixerOfSwitchesAndDisplays(benchmark::State& state)
{
    // Lives on the stack while it is registered as the current display, which is why the function
    // releases the window and unregisters the display before it returns.
    Platform::HeadlessDisplay display({{24, 32, {0, 0, 1920, 1080}}});
    UPlatformDisplay::set(&display);
    auto* window = new UWindow(Rect(0, 0, kWidth, kHeight), u"bench");
    UDIBitmap* strip = makeStrip();
    for (int s = 0; s < kStrips; ++s)
    {
        const int x = s * kStripWidth + 2;
        for (int i = 0; i < kSwitches; ++i)
        {
            auto* value = new UIntValue(0, 1);
            // Gives a chequered pattern: strip 0 has switch 1 on, strip 1 has switch 0 on. Half of
            // the switches are on, as in the cairo version.
            value->setValue((s + i) % 2);
            const int y = 4 + i * (kSwitchHeight + 4);
            // The rectangle is empty and gives just the top left corner; the cairo version draws
            // its 26 by 16 frame at the same point.
            window->addView(new USwitch(Rect(x, y, x, y), value, strip, USwitchBase::kOnOff));
            value->releaseRef();
        }
        for (int d = 0; d < 2; ++d)
        {
            auto* text = new UStringValue(d == 0 ? u"-6.0" : u"Ch");
            // The displays start below the switch rows, at 4 + 160 = 164 and at 186, and the
            // second ends at 206, inside the height of 212.
            const int y = 4 + kSwitches * (kSwitchHeight + 4) + d * 22;
            window->addView(
                new UTextDisplay(Rect(x - 2, y, x - 2 + kStripWidth, y + 20), 0x1, text, nullptr, -1));
            text->releaseRef();
        }
    }
    // Can go here because all 512 switches have been built with the strip by now.
    strip->releaseRef();
    window->show();
    // The first drawing happens before the timed loop, so one-time work does not count in the
    // figures.
    window->updateNow(true);
    for (auto _ : state)
    {
        // Marks the window as needing a redraw in each pass; without it there would be nothing for
        // the update to draw after the first one.
        window->invalidate();
        window->updateNow(false);
    }
    // One item is one control, 640 in each pass, the same count the cairo version reports.
    state.SetItemsProcessed(state.iterations() * kStrips * (kSwitches + 2));
    window->release();
    UPlatformDisplay::set(nullptr);
}
BENCHMARK(MixerOfSwitchesAndDisplays)->Unit(benchmark::kMillisecond);

// Uses the library's own font map, so that both sides of a pair draw from the same fonts. The
// caller owns the context and must unref it.
PangoContext* plainContext()
{
    auto* map = static_cast<PangoFontMap*>(Platform::FontLibrary::instance().getFontMap());
    PangoContext* context = pango_font_map_create_context(map);
    // At 72 dots per inch a point is as large as a pixel.
    pango_cairo_context_set_resolution(context, 72);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    // Glyph advances are not rounded to whole pixels, which would change text widths and with them
    // where lines break.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options);
    // Pango keeps its own copy of the options, so they can be freed at once.
    cairo_font_options_destroy(options);
    return context;
}

PangoLayout* plainLayout(PangoContext* context, int size)
{
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* description = pango_font_description_from_string("DejaVu Sans");
    // An absolute size is given in Pango units, so 11 pixels become 11 * 1024 = 11264 and the
    // resolution does not enter into it.
    pango_font_description_set_absolute_size(description, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    return layout;
}

void SameMixerInPlainCairo(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_surface_t* frames =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, kStripWidth - 4, kSwitchHeight * 4);
    cairo_t* fill = cairo_create(frames);
    cairo_set_source_rgb(fill, 0.3, 0.2, 0.4);
    cairo_paint(fill);
    cairo_destroy(fill);
    PangoContext* context = plainContext();
    PangoLayout* layout = plainLayout(context, 11);
    for (auto _ : state)
    {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (int s = 0; s < kStrips; ++s)
        {
            const int x = s * kStripWidth + 2;
            for (int i = 0; i < kSwitches; ++i)
            {
                const int y = 4 + i * (kSwitchHeight + 4);
                // Yields frame 0 or 2, switching on the same chequered pattern as the switch
                // values above.
                const int frame = ((s + i) % 2) * 2;
                cairo_save(cr);
                cairo_rectangle(cr, x, y, kStripWidth - 4, kSwitchHeight);
                cairo_clip(cr);
                // Shifts the strip up so that the wanted frame lands in the clip: for frame 2 the
                // strip starts at y - 32 and its rows 32 to 47 fall on the switch.
                cairo_set_source_surface(cr, frames, x, y - frame * kSwitchHeight);
                cairo_paint(cr);
                // A clip can only be narrowed, so without the restore the next switch would be
                // clipped away.
                cairo_restore(cr);
            }
            for (int d = 0; d < 2; ++d)
            {
                const int y = 4 + kSwitches * (kSwitchHeight + 4) + d * 22;
                cairo_save(cr);
                cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
                cairo_rectangle(cr, x - 1.5, y + 0.5, kStripWidth - 1, 19);
                cairo_stroke(cr);
                cairo_rectangle(cr, x - 1, y + 1, kStripWidth - 2, 18);
                cairo_clip(cr);
                cairo_set_source_rgb(cr, 1, 1, 1);
                cairo_paint(cr);
                cairo_set_source_rgb(cr, 0, 0, 0);
                pango_layout_set_text(layout, d == 0 ? "-6.0" : "Ch", -1);
                PangoRectangle logical;
                pango_layout_get_pixel_extents(layout, nullptr, &logical);
                cairo_move_to(cr, x - 2 + (kStripWidth - logical.width) / 2, y + 3);
                pango_cairo_show_layout(cr, layout);
                cairo_restore(cr);
            }
        }
        cairo_surface_flush(surface);
    }
    state.SetItemsProcessed(state.iterations() * kStrips * (kSwitches + 2));
    g_object_unref(layout);
    g_object_unref(context);
    cairo_surface_destroy(frames);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(SameMixerInPlainCairo)->Unit(benchmark::kMillisecond);

constexpr int kLabels = 1000, kLabelWidth = 90;

std::string labelText(int i)
{
    return "Channel " + std::to_string(i) + " input gain and level";
}

void LabelsThroughFormatString(benchmark::State& state)
{
    std::vector<std::u16string> labels;
    for (int i = 0; i < kLabels; ++i)
    {
        const std::string t = labelText(i);
        // Widens char by char, which is correct because the labels are plain ASCII.
        labels.emplace_back(t.begin(), t.end());
    }
    UFont font(0, u"DejaVu Sans", 11);
    int64 lines = 0;
    for (auto _ : state)
        for (const std::u16string& text : labels)
        {
            // Built inside the loop, so that the cost of laying out the text is timed together
            // with the line count.
            UFormatString format(text.c_str(), Rect(0, 0, kLabelWidth, 30), font);
            lines += format.countLines();
        }
    benchmark::DoNotOptimize(lines);
    state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(LabelsThroughFormatString)->Unit(benchmark::kMillisecond);

void LabelsThroughPangoWrapping(benchmark::State& state)
{
    std::vector<std::string> labels;
    for (int i = 0; i < kLabels; ++i)
        labels.push_back(labelText(i));
    PangoContext* context = plainContext();
    PangoLayout* layout = plainLayout(context, 11);
    // Widths are in Pango units too: 90 pixels are 92160.
    pango_layout_set_width(layout, kLabelWidth * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    int64 lines = 0;
    for (auto _ : state)
        for (const std::string& text : labels)
        {
            pango_layout_set_text(layout, text.c_str(), -1);
            // Pango lays text out when a result is first asked for, so the line count is what
            // makes the wrapping happen.
            lines += pango_layout_get_line_count(layout);
        }
    benchmark::DoNotOptimize(lines);
    state.SetItemsProcessed(state.iterations() * kLabels);
    g_object_unref(layout);
    g_object_unref(context);
}
BENCHMARK(LabelsThroughPangoWrapping)->Unit(benchmark::kMillisecond);

} // namespace
