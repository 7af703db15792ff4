#include "platform/fonts/fontlibrary.h"
#include "platform/fonts/textlayout.h"
#include "platform/graphics/cairocontext.h"
#include "platform/graphics/recordingcontext.h"

#include "testsupport/childprocess.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>
#include <pango/pangofc-fontmap.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace Platform;

namespace
{

int32_t sans()
{
    return FontLibrary::instance().findFace("DejaVu Sans");
}

// The advance width the shaper of the system's tools gives, in pixels: the
// advances in font units (no size given) scaled to the size.
double shapedWidth(const std::string& file, const std::string& text, double size)
{
    std::string command =
        "hb-shape --output-format=json --no-glyph-names '--text=" + text + "' '" + file + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    size_t n;
    while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    EXPECT_TRUE(pipe && pclose(pipe) == 0) << "hb-shape failed (./dev deps installs libharfbuzz-bin)";
    long advances = 0;
    for (size_t at = out.find("\"ax\":"); at != std::string::npos; at = out.find("\"ax\":", at + 1))
        advances += std::stol(out.substr(at + 5));
    return double(advances) * size / 2048.0;
}

TEST(TextLayoutTest, WidthsAreTheShapersAdvancesAtTheSize)
{
    FontLibrary& library = FontLibrary::instance();
    struct Case
    {
        const char* face;
        const char16_t* text;
        const char* utf8;
        double size;
    };
    const Case cases[] = {
        {"DejaVu Sans", u"Hello World", "Hello World", 11},
        {"DejaVu Sans", u"AV Te Wa", "AV Te Wa", 13},
        {"DejaVu Sans Bold", u"Master Out 1", "Master Out 1", 12},
        {"DejaVu Serif", u"Audio 01 (Stereo)", "Audio 01 (Stereo)", 9},
        {"DejaVu Sans Mono", u"-12.5 dB", "-12.5 dB", 10},
        {"DejaVu Sans Condensed", u"Gr\u00fc\u00dfe", "Gr\u00fc\u00dfe", 24},
    };
    for (const Case& c : cases)
    {
        int32_t face = library.findFace(c.face);
        TextLayout layout(face, c.size, TextStyle(), 0, 0, 0);
        ASSERT_TRUE(layout.isValid());
        double expected = shapedWidth(library.getFaceFile(face), c.utf8, c.size);
        EXPECT_EQ(std::lround(layout.measure(c.text)), std::lround(expected)) << c.utf8;
        EXPECT_NEAR(layout.measure(c.text), expected, 0.01) << c.utf8;
    }
}

TEST(TextLayoutTest, MeasuresPartsAndScalesWithTheSize)
{
    TextLayout small(sans(), 10, TextStyle(), 0, 0, 0), large(sans(), 20, TextStyle(), 0, 0, 0);
    double w = small.measure(u"Level");
    EXPECT_NEAR(large.measure(u"Level"), 2 * w, 1e-6);
    EXPECT_NEAR(small.measure(u"Level meter", 5), w, 1e-6);
    EXPECT_EQ(small.measure(u""), 0.0);
    EXPECT_EQ(small.measure(nullptr), 0.0);
    TextStyle bold;
    bold.bold = true;
    EXPECT_GT(TextLayout(sans(), 10, bold, 0, 0, 0).measure(u"Level"), w);
    TextStyle condensed;
    condensed.condensed = true;
    EXPECT_LT(TextLayout(sans(), 10, condensed, 0, 0, 0).measure(u"Level"), w);
    // A lone surrogate is measured as a replacement character, not dropped.
    EXPECT_GT(small.measure(u"\xD800"), 0.0);
    // An unknown face falls back on the system face.
    EXPECT_NEAR(TextLayout(99, 10, TextStyle(), 0, 0, 0).measure(u"Level"), w, 1e-6);
    EXPECT_NEAR(small.getBaseline(), 10 * 1901.0 / 2048, 1e-3);
}

TEST(TextLayoutTest, DrawsOnTheBaselineInItsColour)
{
    Surface surface;
    ASSERT_TRUE(surface.create(100, 40));
    surface.fill(0xFFFFFFFF);
    CairoContext context(surface);
    TextLayout layout(sans(), 20, TextStyle(), 0xC800, 0, 0);
    layout.draw(context, u"HH", -1, 10, 30);
    context.synchronize();
    int top = 40, bottom = -1, left = 100, right = -1;
    bool exact = false;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x)
        {
            uint32_t p = surface.getPixel(x, y);
            if (p == 0xFFFFFFFF) continue;
            top = std::min(top, y), bottom = std::max(bottom, y);
            left = std::min(left, x), right = std::max(right, x);
            exact = exact || p == 0xFFC80000; // full coverage shows the exact colour
        }
    EXPECT_TRUE(exact);
    EXPECT_EQ(bottom, 29);                  // the H stands on the baseline y = 30
    EXPECT_NEAR(top, 30 - 0.729 * 20, 1.0); // cap height
    EXPECT_GE(left, 10);
    EXPECT_LE(left, 13);
    EXPECT_LE(right, 10 + std::lround(layout.measure(u"HH")));

    RecordingContext recording;
    layout.draw(recording, u"HH", -1, 10, 30);
    ASSERT_EQ(recording.count("paint"), 1);
    EXPECT_EQ(recording.last("paint")->text, "DejaVu Sans 20 #C80000 \"HH\" at 10,30");
}

} // namespace

namespace
{

double freshWidth(const char16_t* text, int32_t length = -1, double size = 11)
{
    return TextLayout(sans(), size, TextStyle(), 0, 0, 0).measure(text, length);
}

// The pixels of one text drawn on white by `layout`.
std::vector<uint32_t> drawnPixels(const TextLayout& layout, const char16_t* text)
{
    Surface surface;
    EXPECT_TRUE(surface.create(160, 30));
    surface.fill(0xFFFFFFFF);
    CairoContext context(surface);
    layout.draw(context, text, -1, 3.25, 20);
    context.synchronize();
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 160; ++x)
            pixels.push_back(surface.getPixel(x, y));
    return pixels;
}

TEST(TextLayoutTest, ARunningLayoutMeasuresAndDrawsEachTextAsAFreshOneDoes)
{
    TextLayout running(sans(), 11, TextStyle(), 0, 0, 0x8000);
    // Texts that share prefixes, lengths and a buffer: kept by their
    // characters, not by where they lie or what they start with.
    char16_t buffer[] = u"Ch 10";
    struct Case
    {
        const char16_t* text;
        int32_t length;
    };
    const Case cases[] = {{u"Level meter", 5}, {u"Level", -1}, {u"Level meter", -1},
                          {u"Ch 1", -1},       {buffer, -1},   {u"Ch 10", 4},
                          {u"", -1},           {u"\xD800", -1}};
    for (int round = 0; round < 3; ++round)
        for (const Case& c : cases)
            EXPECT_EQ(running.measure(c.text, c.length), freshWidth(c.text, c.length)) << round;
    buffer[3] = u'W';
    EXPECT_EQ(running.measure(buffer), freshWidth(u"Ch W0"));
    EXPECT_NE(running.measure(buffer), running.measure(u"Ch 10"));

    // Drawn after other texts were measured and drawn: the same pixels.
    RecordingContext recording;
    for (const Case& c : cases)
        running.draw(recording, c.text, c.length, 0, 10);
    TextLayout fresh(sans(), 11, TextStyle(), 0, 0, 0x8000);
    EXPECT_EQ(drawnPixels(running, u"Ch W0"), drawnPixels(fresh, u"Ch W0"));
    EXPECT_EQ(drawnPixels(running, u"Level meter"), drawnPixels(fresh, u"Level meter"));
    running.draw(recording, u"Level meter", 5, 7, 12);
    EXPECT_EQ(recording.last("paint")->text, "DejaVu Sans 11 #000080 \"Level\" at 7,12");
}

TEST(TextLayoutTest, TextsStayWithinTheSharedBudgetsAndLeaveWithTheirLayout)
{
    auto numbered = [](const char* prefix, int i)
    {
        const std::string text = prefix + std::to_string(i);
        return std::u16string(text.begin(), text.end());
    };
    {
        TextLayout many(sans(), 9, TextStyle(), 0, 0, 0);
        for (int i = 0; i < TextLayout::kMeasuredTextBudget + 300; ++i)
            many.measure(numbered("Track ", i).c_str());
        EXPECT_EQ(TextLayout::countMeasuredTexts(), TextLayout::kMeasuredTextBudget);
        // The first ones went first; measured again they are right.
        EXPECT_EQ(many.measure(numbered("Track ", 0).c_str()), freshWidth(u"Track 0", -1, 9));
        RecordingContext recording;
        for (int i = 0; i < TextLayout::kShapedTextBudget + 100; ++i)
            many.draw(recording, numbered("Bus ", i).c_str(), -1, 0, 10);
        EXPECT_EQ(TextLayout::countShapedTexts(), TextLayout::kShapedTextBudget);
        many.draw(recording, u"Bus 0", -1, 0, 10);
        EXPECT_EQ(recording.last("paint")->text, "DejaVu Sans 9 #000000 \"Bus 0\" at 0,10");
    }
    // Gone with their layout, and nobody else's were taken.
    TextLayout kept(sans(), 10, TextStyle(), 0, 0, 0);
    RecordingContext recording;
    kept.draw(recording, u"Kept", -1, 0, 10);
    const int32_t measured = TextLayout::countMeasuredTexts(), shaped = TextLayout::countShapedTexts();
    {
        TextLayout brief(sans(), 12, TextStyle(), 0, 0, 0);
        for (int i = 0; i < 10; ++i)
            brief.draw(recording, numbered("Brief ", i).c_str(), -1, 0, 10);
        brief.measure(u"Only measured");
        EXPECT_EQ(TextLayout::countMeasuredTexts(), measured + 11);
        EXPECT_EQ(TextLayout::countShapedTexts(), shaped + 10);
    }
    EXPECT_EQ(TextLayout::countMeasuredTexts(), measured);
    EXPECT_EQ(TextLayout::countShapedTexts(), shaped);
    EXPECT_EQ(kept.measure(u"Kept"), freshWidth(u"Kept", -1, 10));
}

TEST(TextLayoutTest, AChangedFontMapDropsTheLayoutsTexts)
{
    TextLayout layout(sans(), 13, TextStyle(), 0, 0, 0);
    for (const char16_t* text : {u"Insert", u"Send", u"Fader"})
        layout.measure(text);
    const int32_t before = TextLayout::countMeasuredTexts();
    // What activating a skin's font folder does to the font map.
    pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(FontLibrary::instance().getFontMap()));
    EXPECT_EQ(layout.measure(u"Send"), freshWidth(u"Send", -1, 13));
    EXPECT_EQ(TextLayout::countMeasuredTexts(), before - 2);
}

} // namespace

TEST(TextLayoutTest, WrapsAParagraphBetweenWordsAtTheWidth)
{
    TextLayout layout(sans(), 12, TextStyle(), 0, 0, 0);
    const std::u16string text = u"alpha beta gamma delta";
    const double alphaBeta = layout.measure(u"alpha beta");
    // Wide enough for "alpha beta" and not for "alpha beta gamma".
    const std::vector<int32_t> starts = layout.wrapParagraph(text.data(), int32_t(text.size()), alphaBeta + 2);
    ASSERT_GE(starts.size(), 2u);
    EXPECT_EQ(starts[0], 0);
    EXPECT_EQ(starts[1], 11) << "the second line starts at \"gamma\", the blank stays behind";
    for (int32_t start : starts)
        EXPECT_TRUE(start == 0 || text[size_t(start - 1)] == u' ') << "a break at " << start << " splits a word";
    EXPECT_EQ(layout.wrapParagraph(text.data(), int32_t(text.size()), 10000), std::vector<int32_t>{0});
    EXPECT_EQ(layout.wrapParagraph(u"", 0, 50), std::vector<int32_t>{0});
    // A word wider than the line stays whole on its own line.
    const std::u16string word = u"abcdefghijklmnopqrstuvwxyz next";
    EXPECT_EQ(layout.wrapParagraph(word.data(), int32_t(word.size()), layout.measure(u"abcdefgh")),
              (std::vector<int32_t>{0, 27}));
    // Positions count UTF-16 units: a pair before the break moves it by two.
    const std::u16string wide = u"\U0001F600\U0001F600 alpha beta gamma";
    const std::vector<int32_t> paired = layout.wrapParagraph(
        wide.data(), int32_t(wide.size()), layout.measure(u"\U0001F600\U0001F600 alpha beta") + 2);
    ASSERT_GE(paired.size(), 2u);
    EXPECT_EQ(paired[1], 16);
}

TEST(TextLayoutTest, RunsGiveTheFacePangoChoseTheirWidthsAndTheUnderline)
{
    TextStyle underlined;
    underlined.underline = true;
    underlined.bold = true;
    TextLayout plain(sans(), 12, TextStyle(), 0, 0, 0), marked(sans(), 12, underlined, 0, 0, 0);
    // A right-to-left word is a run of its own, after the Latin one on screen.
    const std::u16string text = u"mix \u05D0\u05D1\u05D2";
    for (const TextLayout* layout : {&plain, &marked})
    {
        const std::vector<TextRun> runs = layout->runsOf(text.data(), int32_t(text.size()));
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(runs[0].start, 0);
        EXPECT_EQ(runs[0].end, 4);
        EXPECT_EQ(runs[1].start, 4);
        EXPECT_EQ(runs[1].end, 7) << "UTF-16 positions, not pango's bytes";
        EXPECT_NEAR(runs[0].width + runs[1].width, layout->measure(text.data(), int32_t(text.size())), 1e-6);
        const bool isMarked = layout == &marked;
        for (const TextRun& run : runs)
        {
            EXPECT_EQ(run.underline, isMarked);
            EXPECT_EQ(run.font, isMarked ? "DejaVu Sans Bold 12px" : "DejaVu Sans 12px");
        }
    }
    // A stretch no bundled face has is asked for, and pango falls back.
    TextStyle extended;
    extended.extended = true;
    TextLayout wide(sans(), 12, extended, 0, 0, 0);
    EXPECT_EQ(wide.requestedFont(), "DejaVu Sans Expanded 12px");
    EXPECT_EQ(wide.runsOf(u"mix", 3).at(0).font, "DejaVu Sans 12px");
    EXPECT_EQ(plain.requestedFont(), "DejaVu Sans 12px");
    EXPECT_TRUE(plain.runsOf(u"", 0).empty());
}

#if defined(__SANITIZE_ADDRESS__)
// A process that drew text leaves the leak check nothing to look at when it
// ends: a leak found then, even one of the suppressed outside libraries, has
// the checker start a symbolizer, which costs each test process a third of
// a second. The child names a symbolizer that only says it ran.
TEST(TextLayoutTest, DrawingLeavesTheLeakCheckNothingToSymbolize)
{
    QuivraTesting::TempFolder folder("symbolizer");
    const std::string ran = folder.at("ran");
    const std::string tool = folder.at("llvm-symbolizer");
    {
        std::ofstream script(tool);
        script << "#!/bin/sh\ntouch '" << ran << "'\nexit 1\n";
    }
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string named =
        std::string(options ? options : "") + ":detect_leaks=1:external_symbolizer_path=" + tool;
    QuivraTesting::ScopedEnvironment environment("ASAN_OPTIONS", named.c_str());
    QuivraTesting::inChildProcess(
        []
        {
            TextLayout layout(sans(), 12, TextStyle(), 0, 0, 0);
            EXPECT_GT(layout.measure(u"Level"), 0.0);
        });
    EXPECT_FALSE(std::filesystem::exists(ran)) << "the leak check found something to look at";
}
#endif
