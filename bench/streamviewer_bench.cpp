// The text stream viewer over a 1 MB text: indexing its lines and drawing
// the first screen into a window, beside a plain PangoLayout laying out the
// same text; and finding a line near the end, beside ICU's usearch finding
// the same text in the same bytes.

#include "base/streams/fmemorystream.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/text/utextstreamviewer.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <unicode/usearch.h>
#include <unicode/ustring.h>

#include <string>

using Veltraxon::Rect;

namespace
{

// Times opening and drawing a text viewer, and finding a line in it, on one generated text, each
// beside a library doing similar work on the same content. The text is built once on first use and
// shared by all four benchmarks; the viewer reads it through a memory stream, while Pango and ICU
// get it directly. The display, window, stream, font and search objects are made outside the timed
// loops, while the viewer and the layout being opened are made anew in each iteration.
constexpr int kStreamBenchWidth = 800, kStreamBenchHeight = 600;

// About 1 MB of lines of words, with a marker line near the end.
const std::string& megabyteText()
{
    static const std::string text = []
    {
        std::string t;
        int line = 0;
        // Stops with the first line that reaches 1,048,576 bytes, so the text ends slightly above
        // 1 MB once the marker line is added.
        while (t.size() < (1u << 20))
            t += "line " + std::to_string(line++) + "\tthe quick brown fox jumps over the lazy dog\r\n";
        t += "needle in the haystack\r\n";
        return t;
    }();
    return text;
}

// Returns a new stream that the caller must release. The write leaves the position at the end, so
// it is rewound for the reader.
FMemoryStream* megabyteStream()
{
    auto* stream = new FMemoryStream;
    stream->writeRaw(megabyteText().data(), int64(megabyteText().size()));
    stream->rewind();
    return stream;
}

void StreamViewerOpensAndDrawsAMegabyte(benchmark::State& state)
{
    Platform::HeadlessDisplay display({{24, 32, {0, 0, kStreamBenchWidth, kStreamBenchHeight}}});
    // The window needs a current display, so this comes before its creation. At the end the window
    // is released first and the display is unset after it, before the local display object goes
    // away.
    UPlatformDisplay::set(&display);
    auto* window = new UWindow(Rect(0, 0, kStreamBenchWidth, kStreamBenchHeight), u"bench");
    window->show();
    FMemoryStream* stream = megabyteStream();
    for (auto _ : state)
    {
        // Construction belongs to the timed work. The viewer is taken out of the window and
        // released in the same iteration, so viewers don't pile up in the window.
        auto* viewer = new UTextStreamViewer(Rect(0, 0, kStreamBenchWidth, kStreamBenchHeight), stream);
        window->addView(viewer);
        viewer->draw(Rect(0, 0, kStreamBenchWidth, kStreamBenchHeight));
        window->removeView(viewer);
        viewer->releaseRef();
    }
    state.SetBytesProcessed(state.iterations() * int64(megabyteText().size()));
    stream->releaseRef();
    window->release();
    UPlatformDisplay::set(nullptr);
}
BENCHMARK(StreamViewerOpensAndDrawsAMegabyte)->Unit(benchmark::kMillisecond);

void PlainPangoLayoutOfTheSameMegabyte(benchmark::State& state)
{
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kStreamBenchWidth, kStreamBenchHeight);
    cairo_t* cr = cairo_create(surface);
    PangoFontDescription* font = pango_font_description_from_string("Monospace 14px");
    for (auto _ : state)
    {
        PangoLayout* layout = pango_cairo_create_layout(cr);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_text(layout, megabyteText().data(), int(megabyteText().size()));
        int width = 0, height = 0;
        // Pango lays text out lazily. Asking for the size forces the layout of the whole text;
        // without this call the loop would time little more than setting the text.
        pango_layout_get_pixel_size(layout, &width, &height);
        benchmark::DoNotOptimize(height);
        g_object_unref(layout);
    }
    state.SetBytesProcessed(state.iterations() * int64(megabyteText().size()));
    pango_font_description_free(font);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(PlainPangoLayoutOfTheSameMegabyte)->Unit(benchmark::kMillisecond);

void StreamViewerFindsALineNearTheEnd(benchmark::State& state)
{
    FMemoryStream* stream = megabyteStream();
    auto* viewer = new UTextStreamViewer(Rect(0, 0, kStreamBenchWidth, kStreamBenchHeight), stream);
    // The stream isn't used here again, so the local reference is dropped at once; the viewer goes
    // on searching it through the loop.
    stream->releaseRef();
    for (auto _ : state)
        benchmark::DoNotOptimize(viewer->findLine(u"needle", 0));
    state.SetBytesProcessed(state.iterations() * int64(megabyteText().size()));
    viewer->releaseRef();
}
BENCHMARK(StreamViewerFindsALineNearTheEnd)->Unit(benchmark::kMillisecond);

void IcuSearchOfTheSameText(benchmark::State& state)
{
    const std::string& text = megabyteText();
    // Copying byte by byte into UTF-16 units is correct because the text is pure ASCII. It happens
    // before the loop and isn't timed.
    std::u16string wide(text.begin(), text.end());
    const std::u16string pattern = u"needle";
    UErrorCode status = U_ZERO_ERROR;
    // The search works on the two buffers passed here, so `pattern` and `wide` must stay alive and
    // unchanged until `usearch_close`.
    UStringSearch* search = usearch_open(reinterpret_cast<const UChar*>(pattern.data()),
                                         int32_t(pattern.size()), reinterpret_cast<const UChar*>(wide.data()),
                                         int32_t(wide.size()), "en", nullptr, &status);
    if (U_FAILURE(status))
    {
        state.SkipWithError("usearch_open failed");
        return;
    }
    for (auto _ : state)
    {
        // Puts the search back to its starting state, so each iteration searches from the
        // beginning again.
        usearch_reset(search);
        benchmark::DoNotOptimize(usearch_first(search, &status));
    }
    state.SetBytesProcessed(state.iterations() * int64(text.size()));
    usearch_close(search);
}
BENCHMARK(IcuSearchOfTheSameText)->Unit(benchmark::kMillisecond);

} // namespace
