// The text editor view over a 1 MB and a 100 KB text: opening it (the
// buffer's text taken into the engine and laid out in lines, unwrapped and
// wrapped at the view's width) and drawing the first screen, beside a plain
// PangoLayout laying out the 100 KB text (one layout of 1 MB takes many
// seconds); and one search near the end of it, beside ICU's usearch
// doing the same search (the same collator strength, opened per search as
// the engine opens it).

#include "base/strings/utf8text.h"
#include "base/strings/vstring.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/text/utexteditorbuffer.h"
#include "gui/text/utexteditorview.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <unicode/ucol.h>
#include <unicode/usearch.h>

#include <string>

using Veltraxon::Rect;

namespace
{

constexpr int kTextEditorBenchWidth = 800, kTextEditorBenchHeight = 600;

// About `kilobytes` KB (in UTF-16 units) of lines of words, with a marker
// line at the end.
std::u16string textEditorBenchMake(size_t kilobytes)
{
    {
        std::u16string t;
        int line = 0;
        while (t.size() < kilobytes * 1024)
        {
            const std::string number = std::to_string(line++);
            t += u"line " + std::u16string(number.begin(), number.end()) +
                 u" the quick brown fox jumps over the lazy dog, gr\u00FC\u00DFe\n";
        }
        t += u"Needle in the haystack\n";
        return t;
    }
}

// 1 MB for the editor; a plain pango layout of that takes many seconds, so
// the floor and the editor beside it run over 100 KB as well.
const std::u16string& textEditorBenchText(int64 kilobytes = 1024)
{
    static const std::u16string large = textEditorBenchMake(1024);
    static const std::u16string small = textEditorBenchMake(100);
    return kilobytes == 100 ? small : large;
}

const std::string& textEditorBenchSmallUtf8()
{
    static const std::string text = []
    {
        Veltraxon::String string;
        string.assign(textEditorBenchText(100).c_str());
        return utf8Of(string);
    }();
    return text;
}

void textEditorViewOpensAndDraws(benchmark::State& state, int32 style)
{
    Platform::HeadlessDisplay display({{24, 32, {0, 0, kTextEditorBenchWidth, kTextEditorBenchHeight}}});
    UPlatformDisplay::set(&display);
    UFont::initStandardFonts();
    auto* window = new UWindow(Rect(0, 0, kTextEditorBenchWidth, kTextEditorBenchHeight), u"bench");
    window->show();
    auto* buffer = new UTextEditorBuffer;
    const std::u16string& text = textEditorBenchText(state.range(0));
    buffer->setText16(text.c_str());
    for (auto _ : state)
    {
        auto* view =
            new UTextEditorView(Rect(0, 0, kTextEditorBenchWidth, kTextEditorBenchHeight), buffer, style);
        window->addView(view);
        view->draw(Rect(0, 0, kTextEditorBenchWidth, kTextEditorBenchHeight));
        benchmark::DoNotOptimize(view->getLines().size());
        window->removeView(view);
        view->releaseRef();
    }
    state.SetBytesProcessed(state.iterations() * int64(text.size() * 2));
    buffer->releaseRef();
    window->release();
    UPlatformDisplay::set(nullptr);
}

void TextEditorViewOpensTheTextUnwrapped(benchmark::State& state)
{
    textEditorViewOpensAndDraws(state, 0);
}
BENCHMARK(TextEditorViewOpensTheTextUnwrapped)->Arg(100)->Arg(1024)->Unit(benchmark::kMillisecond);

void TextEditorViewOpensTheTextWrapped(benchmark::State& state)
{
    textEditorViewOpensAndDraws(state, UTextEditorView::kWrap);
}
BENCHMARK(TextEditorViewOpensTheTextWrapped)->Arg(100)->Arg(1024)->Unit(benchmark::kMillisecond);

// The floor: one layout of the whole 100 KB text, without and with word
// wrapping at the same width.
void PlainPangoLayoutOfTheEditors100KB(benchmark::State& state)
{
    const bool wrapped = state.range(0) != 0;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kTextEditorBenchWidth, kTextEditorBenchHeight);
    cairo_t* cr = cairo_create(surface);
    PangoFontDescription* font = pango_font_description_from_string("Sans 12px");
    const std::string& text = textEditorBenchSmallUtf8();
    for (auto _ : state)
    {
        PangoLayout* layout = pango_cairo_create_layout(cr);
        pango_layout_set_font_description(layout, font);
        if (wrapped)
        {
            pango_layout_set_width(layout, (kTextEditorBenchWidth - 4) * PANGO_SCALE);
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
        }
        pango_layout_set_text(layout, text.data(), int(text.size()));
        int width = 0, height = 0;
        pango_layout_get_pixel_size(layout, &width, &height);
        benchmark::DoNotOptimize(height);
        g_object_unref(layout);
    }
    state.SetBytesProcessed(state.iterations() * int64(textEditorBenchText(100).size() * 2));
    pango_font_description_free(font);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(PlainPangoLayoutOfTheEditors100KB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void TextEditorViewFindsNearTheEnd(benchmark::State& state)
{
    Platform::HeadlessDisplay display({{24, 32, {0, 0, kTextEditorBenchWidth, kTextEditorBenchHeight}}});
    UPlatformDisplay::set(&display);
    UFont::initStandardFonts();
    auto* window = new UWindow(Rect(0, 0, kTextEditorBenchWidth, kTextEditorBenchHeight), u"bench");
    auto* buffer = new UTextEditorBuffer;
    buffer->setText16(textEditorBenchText().c_str());
    auto* view = new UTextEditorView(Rect(0, 0, kTextEditorBenchWidth, kTextEditorBenchHeight), buffer, 0);
    window->addView(view);
    for (auto _ : state)
    {
        view->setCaret(0);
        // Match case off, as the find panel starts.
        if (!view->findTextWith(u"needle", 0)) state.SkipWithError("not found");
    }
    state.SetBytesProcessed(state.iterations() * int64(textEditorBenchText().size() * 2));
    window->removeView(view);
    view->releaseRef();
    buffer->releaseRef();
    window->release();
    UPlatformDisplay::set(nullptr);
}
BENCHMARK(TextEditorViewFindsNearTheEnd)->Unit(benchmark::kMillisecond);

void IcuSearchOfTheEditorsText(benchmark::State& state)
{
    const std::u16string& text = textEditorBenchText();
    const std::u16string pattern = u"needle";
    for (auto _ : state)
    {
        UErrorCode status = U_ZERO_ERROR;
        UCollator* collator = ucol_open("", &status);
        ucol_setStrength(collator, UCOL_SECONDARY);
        UStringSearch* search = usearch_openFromCollator(
            reinterpret_cast<const UChar*>(pattern.data()), int32_t(pattern.size()),
            reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()), collator, nullptr, &status);
        if (U_FAILURE(status))
        {
            state.SkipWithError("usearch_openFromCollator failed");
            break;
        }
        const int32_t found = usearch_following(search, 0, &status);
        if (found < 0) state.SkipWithError("not found");
        benchmark::DoNotOptimize(found);
        usearch_close(search);
        ucol_close(collator);
    }
    state.SetBytesProcessed(state.iterations() * int64(text.size() * 2));
}
BENCHMARK(IcuSearchOfTheEditorsText)->Unit(benchmark::kMillisecond);

} // namespace
