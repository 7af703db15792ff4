// The view builder against making the same views by hand: a mixer-sized
// template of 64 strips of 30 controls (15 text displays and 15 buttons
// each, the strips repeated by a loop) built into a view tree and drawn into
// a window's back buffer; beside it the same views made by direct calls and
// drawn the same way, and plain cairo drawing the same rectangles and
// labels as the floor. What counts is the ratio of each pair, not the times.

#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/text/utextdisplay.h"
#include "gui/values/fcontroller.h"
#include "gui/views/ubaseview.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/fonts/fontlibrary.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>

using Veltraxon::Rect;

namespace
{

// Three benchmarks produce the same grid of strips: one from a parsed skin template, one by
// constructing the views directly, one by drawing shapes and labels with cairo. The first two make
// a new tree in each iteration, count it with countViews and pass it to drawInWindow, which shows,
// draws and destroys it, so their times include construction and teardown. The third keeps its
// surface and layout and repeats the drawing alone. Rates are per control, 64 * 30 = 1,920 an
// iteration.
constexpr int kStrips = 64, kTexts = 15, kButtons = 15, kStripWidth = 30, kRow = 18;
// The area is 64 * 30 = 1920 wide and 30 * 18 + 4 = 544 high, which fits the 2560 by 1440 headless
// display. Controls start 2 pixels down and are 16 high in rows of 18, so the last spans 524 to
// 540.
constexpr int kWidth = kStrips * kStripWidth, kHeight = (kTexts + kButtons) * kRow + 4;

// The size attributes hold left, top, width and height, while the Rects in the direct version hold
// edges: 1,2,28,16 here is Rect(1, 2, 29, 18) there. Both places must change together.
std::string mixerSkin()
{
    std::string strip = "<template name='Strip' size='0,0," + std::to_string(kStripWidth) + "," +
                        std::to_string(kHeight) + "'>";
    for (int i = 0; i < kTexts; ++i)
        strip += "<text title='$s' style='border' size='1," + std::to_string(2 + i * kRow) + ",28,16'/>";
    for (int i = 0; i < kButtons; ++i)
        strip += "<button title='M' size='1," + std::to_string(2 + (kTexts + i) * kRow) + ",28,16'/>";
    strip += "</template>";
    // The loop runs $s from 1 to 64 and moves each copy 30 pixels further right, so the strip
    // titled 3 begins at x = 60. The titles inside the strip template take their number from this
    // variable.
    return "<skin><templates>" + strip + "<template name='Mixer' size='0,0," + std::to_string(kWidth) + "," +
           std::to_string(kHeight) + "'><for variable='$s' range='1," + std::to_string(kStrips) +
           "' offset='" + std::to_string(kStripWidth) +
           ",0'><view name='Strip'/></for></template></templates></skin>";
}

// Every view below the root, so that both ways can be seen to make the same.
int countViews(UView* view)
{
    // The root itself is not counted. 64 strips and 1,920 controls make 1,984, plus any children
    // that the controls bring along.
    int count = 0;
    for (UView* child : view->subViews())
        count += 1 + countViews(child);
    return count;
}

// The window takes over the root, and releasing the window ends both. Callers must not use the
// root afterwards, which is why they count the views first.
void drawInWindow(UView* root)
{
    auto* window = new UWindow(Rect(0, 0, kWidth, kHeight), u"bench");
    window->addView(root);
    window->show();
    window->updateNow(true);
    window->release();
}

void MixerTemplateBuiltAndDrawn(benchmark::State& state)
{
    Platform::HeadlessDisplay display({{24, 32, {0, 0, 2560, 1440}}});
    UPlatformDisplay::set(&display);
    UIWizard wizard;
    // Parsing happens once, ahead of the loop, so the timing covers building views from the parsed
    // skin and not reading its text.
    wizard.parseText(mixerSkin().c_str());
    FController controller;
    int views = 0;
    for (auto _ : state)
    {
        UView* root = wizard.createView("Mixer", &controller);
        views = countViews(root);
        drawInWindow(root);
    }
    // Reported next to the time, so that a difference in the number of views between the two ways
    // shows up in the results.
    state.counters["views"] = views;
    state.SetItemsProcessed(state.iterations() * kStrips * (kTexts + kButtons));
    UPlatformDisplay::set(nullptr);
}
BENCHMARK(MixerTemplateBuiltAndDrawn)->Unit(benchmark::kMillisecond);

void SameViewsByDirectCalls(benchmark::State& state)
{
    Platform::HeadlessDisplay display({{24, 32, {0, 0, 2560, 1440}}});
    UPlatformDisplay::set(&display);
    UScheme* scheme = UScheme::getDefault();
    int views = 0;
    for (auto _ : state)
    {
        auto* root = new UBaseView(Rect(0, 0, kWidth, kHeight));
        for (int s = 0; s < kStrips; ++s)
        {
            const int x = s * kStripWidth;
            auto* strip = new UBaseView(Rect(x, 0, x + kStripWidth, kHeight));
            // Built once per strip and shared by its 15 text displays. Widening char by char is
            // enough since the text consists of digits.
            const std::u16string number = [&]
            {
                const std::string t = std::to_string(s + 1);
                return std::u16string(t.begin(), t.end());
            }();
            for (int i = 0; i < kTexts; ++i)
            {
                const int y = 2 + i * kRow;
                strip->addView(new UTextDisplay(Rect(1, y, 29, y + 16), 0x1, nullptr, number.c_str(), -1));
            }
            for (int i = 0; i < kButtons; ++i)
            {
                const int y = 2 + (kTexts + i) * kRow;
                // The scheme may return no control; then nothing is added, and the views counter
                // comes out lower.
                if (UView* button =
                        scheme->createControl(UScheme::kTextButton, Rect(1, y, 29, y + 16), u"M", 0, nullptr))
                    strip->addView(button);
            }
            root->addView(strip);
        }
        views = countViews(root);
        drawInWindow(root);
    }
    state.counters["views"] = views;
    state.SetItemsProcessed(state.iterations() * kStrips * (kTexts + kButtons));
    UPlatformDisplay::set(nullptr);
}
BENCHMARK(SameViewsByDirectCalls)->Unit(benchmark::kMillisecond);

void SameRectanglesAndLabelsInPlainCairo(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    // The font map belongs to the font library and is only borrowed, so the cleanup below leaves
    // it alone.
    auto* map = static_cast<PangoFontMap*>(Platform::FontLibrary::instance().getFontMap());
    PangoContext* context = pango_font_map_create_context(map);
    pango_cairo_context_set_resolution(context, 72);
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
    // An absolute size is in device units, so the text is 11 pixels whatever the resolution. The
    // layout copies the description, which can therefore be freed right away.
    pango_font_description_set_absolute_size(font, 11 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    for (auto _ : state)
    {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (int s = 0; s < kStrips; ++s)
        {
            const int x = s * kStripWidth;
            const std::string number = std::to_string(s + 1);
            // One loop covers both kinds of control, since their rows follow one formula: i = 15
            // is the first button, at y = 2 + 15 * 18 = 272, and from there on the label is M.
            for (int i = 0; i < kTexts + kButtons; ++i)
            {
                const int y = 2 + i * kRow;
                cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
                cairo_rectangle(cr, x + 1, y, 28, 16);
                // Keeps the path after filling, so that the stroke outlines the same rectangle
                // without adding it again.
                cairo_fill_preserve(cr);
                cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
                cairo_stroke(cr);
                cairo_set_source_rgb(cr, 0, 0, 0);
                pango_layout_set_text(layout, i < kTexts ? number.c_str() : "M", -1);
                cairo_move_to(cr, x + 8, y + 2);
                pango_cairo_show_layout(cr, layout);
            }
        }
        // Completes any pending drawing, so that its cost falls within the iteration that caused
        // it.
        cairo_surface_flush(surface);
    }
    state.SetItemsProcessed(state.iterations() * kStrips * (kTexts + kButtons));
    g_object_unref(layout);
    g_object_unref(context);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(SameRectanglesAndLabelsInPlainCairo)->Unit(benchmark::kMillisecond);

} // namespace
