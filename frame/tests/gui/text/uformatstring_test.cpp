/*
 * Lays texts out with UFormatString and compares lines, heights, widths and draw positions with
 * expected values. Expected widths are measured at run time in the font the layout uses, so a
 * limit such as two words plus 2 follows the font; one test takes its breaks from a Python script
 * instead. Drawing is checked through a subclass that records each line passed to drawLine. That
 * test and the truncation test need a UDrawPort, hence a headless display, a window and a view
 * made before them.
 */
#include "gui/text/uformatstring.h"

#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/translation/ulanguage.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using Veltraxon::Rect;

namespace
{

using Lines = std::vector<std::u16string>;

// DejaVu Sans at a fixed size: the bundled face, so widths do not depend on
// the machine.
UFont testFont()
{
    return UFont(0, u"DejaVu Sans", 12);
}

// Measures in the font the formats are built with; with another font or size, the limits derived
// from it would no longer sit at the break points.
int32 widthOf(const std::u16string& text)
{
    UFont font = testFont();
    return font.getStringWidth(text.c_str());
}

Lines linesOf(const UFormatString& format)
{
    Lines out;
    for (int32 i = 0; i < format.countLines(); ++i)
        out.push_back(format.getLine(i));
    return out;
}

// Records the lines it is asked to draw, and where.
class RecordingFormat : public UFormatString
{
public:
    using UFormatString::UFormatString;
    // Takes the place of the real drawing, so no pixel is touched and the flags and inset can be
    // checked just as draw() passed them.
    void drawLine(UDrawPort&, const char16* text, const Rect& rect, int32 flags, int32 inset) override
    {
        drawn.push_back({std::u16string(text), rect, flags, inset});
    }
    struct Drawn
    {
        std::u16string text;
        Rect rect;
        int32 flags, inset;
    };
    std::vector<Drawn> drawn;
    // Sets the inherited line height directly, which frees the expected tops from the font's own
    // height.
    void setLineHeight(int32 h) { lineHeight = h; }
};

// Cuts each UTF-16 unit down to one char, so it gives the right text for ASCII alone, which is
// what its callers here pass.
std::string narrow(const std::u16string& s)
{
    return std::string(s.begin(), s.end());
}

TEST(FormatString, LinesBreakAtBlanksAndLineEnds)
{
    const int32 twoWords = widthOf(u"alpha beta");
    struct Case
    {
        const char* what;
        std::u16string text;
        int32 width;
        Lines lines;
    };
    const std::vector<Case> cases = {
        {"two of three words fit", u"alpha beta gamma", twoWords + 2, {u"alpha beta", u"gamma"}},
        {"an over-wide word stays whole",
         u"extraordinarily a b",
         widthOf(u"a b") + 2,
         {u"extraordinarily", u"a b"}},
        {"an over-wide word before two line feeds makes no empty line",
         u"extraordinarily\n\nb",
         20,
         {u"extraordinarily", u"b"}},
        {"CR LF CR LF", u"a\r\n\r\nb", 1000, {u"a", u"", u"b"}},
        {"LF LF", u"a\n\nb", 1000, {u"a", u"", u"b"}},
        {"LF CR is one line end", u"a\n\rb", 1000, {u"a", u"b"}},
        {"CR CR", u"a\r\rb", 1000, {u"a", u"", u"b"}},
        {"three line feeds", u"a\n\n\nb", 1000, {u"a", u"", u"", u"b"}},
        {"a tab is five blanks in the line", u"a\tb", 1000, {u"a     b"}},
        {"blanks after a wrap are skipped", u"alpha beta   gamma", twoWords + 2, {u"alpha beta", u"gamma"}},
        {"only line ends", u"\n\n", 1000, {u""}},
        {"empty", u"", 1000, {}},
    };
    // Two different line end characters in a row count as one line end, two equal ones as two: CR
    // LF CR LF and LF LF both leave one empty line, LF CR leaves none. A text of nothing but two
    // line feeds gives one empty line, an empty text no line.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UFormatString format(c.text.c_str(), Rect(0, 0, c.width, 100), testFont());
        EXPECT_EQ(linesOf(format), c.lines);
    }
}

TEST(FormatString, ATabMeasuresAsFiveBlanks)
{
    // "a<tab>b" fits exactly where "a     b" fits, and not one pixel less.
    const int32 w = widthOf(u"a     b c");
    UFormatString fits(u"a\tb c", Rect(0, 0, w, 10), testFont());
    EXPECT_EQ(linesOf(fits), (Lines{u"a     b c"}));
    UFormatString wraps(u"a\tb c", Rect(0, 0, w - 1, 10), testFont());
    EXPECT_EQ(linesOf(wraps), (Lines{u"a     b", u"c"}));
}

TEST(FormatString, HeightsFollowTheLanguageAndTheLines)
{
    UFont font = testFont();
    Rect box;
    font.getStringRect(u"a", box);
    // The language is kept in one shared object, so it is put back after the loop; later tests
    // would otherwise measure with language 17.
    const int before = ULanguage::instance().getLanguage();
    for (int language : {0, 1, 3, 9, 17})
    {
        SCOPED_TRACE(language);
        ULanguage::instance().setLanguage(language);
        // Each line takes the box height plus the gap. With a box 12 high, two lines are 26 in
        // language 0 and 28 in language 3.
        const int32 gap = (language == 3 || language == 9 || language == 17) ? 2 : 1;
        EXPECT_EQ(UFormatString::getTextHeight(u"a\nb", 1000, font), 2 * (box.getHeight() + gap));
    }
    ULanguage::instance().setLanguage(before);
    EXPECT_EQ(UFormatString::getTextHeight(u"\n\n\n", 1000, font), 0);
    EXPECT_EQ(UFormatString::getTextHeight(nullptr, 1000, font), 0);

    UPoint size;
    EXPECT_TRUE(UFormatString::getTextExtent(u"wide line\nx", font, size));
    EXPECT_EQ(size.x, widthOf(u"wide line"));
    EXPECT_FALSE(UFormatString::getTextExtent(u"", font, size));
}

TEST(FormatString, DropAndKeepLines)
{
    UFormatString format(u"a\nb\n\n\nc\nd", Rect(0, 0, 1000, 10), testFont());
    ASSERT_EQ(linesOf(format), (Lines{u"a", u"b", u"", u"", u"c", u"d"}));
    // The answer counts the lines really removed, 4 of 6, and not the 2 asked for.
    EXPECT_EQ(format.dropLeadingLines(2), 4); // and the two empty lines after
    EXPECT_EQ(linesOf(format), (Lines{u"c", u"d"}));
    format.keepLines(1);
    EXPECT_EQ(linesOf(format), (Lines{u"c"}));
    // The widest line is taken from what is left, so it shrinks with the lines and is 0 once none
    // remain.
    EXPECT_EQ(format.getMaxLineWidth(), widthOf(u"c"));
    format.keepLines(0);
    EXPECT_EQ(format.getMaxLineWidth(), 0);
}

// The breaks of the bundled face's own advance widths (fontTools), summed at
// the font size, must be ours for a table of texts and widths.
TEST(FormatString, BreaksMatchTheFontsOwnAdvanceWidths)
{
    const std::vector<std::string> texts = {
        "the quick brown fox jumps over the lazy dog",
        "extraordinarily long words here and there",
        "a b c d e f g h i j k l m n o p",
        "mixer channel input gain and output level meters",
        "one",
        "supercalifragilistic word",
    };
    // mkstemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char path[] = "/tmp/quivra-breaks-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        // The stream lives in its own block: leaving it flushes and closes the file before the
        // script reads it.
        std::ofstream out(path);
        for (const std::string& t : texts)
            out << t << "\n";
    }
    const std::string data = QUIVRA_GUI_TEST_DATA;
    const std::string fontFile = data + "/../../../../platform/fonts/data/DejaVuSans.ttf";
    for (int32 width : {40, 75, 120, 200})
    {
        SCOPED_TRACE(width);
        const std::string command = "/usr/bin/python3 '" + data + "/dejavubreaks.py' '" + fontFile + "' 12 " +
                                    std::to_string(width) + " '" + path + "'";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        // Each "--" ends one text and opens the next list. Output of "a", "--", "b", "--" gives
        // {a}, {b} and an empty list, which is why one starts out open and the last is popped
        // before the count is compared.
        std::vector<std::vector<std::string>> expected(1);
        char line[512];
        while (fgets(line, sizeof line, pipe))
        {
            std::string l(line);
            if (!l.empty() && l.back() == '\n') l.pop_back();
            if (l == "--")
                expected.emplace_back();
            else
                expected.back().push_back(l);
        }
        ASSERT_EQ(pclose(pipe), 0) << "the oracle needs /usr/bin/python3 with python3-fonttools";
        expected.pop_back();
        ASSERT_EQ(expected.size(), texts.size());
        for (size_t i = 0; i < texts.size(); ++i)
        {
            SCOPED_TRACE(texts[i]);
            const std::u16string text(texts[i].begin(), texts[i].end());
            UFormatString format(text.c_str(), Rect(0, 0, width, 10), testFont());
            std::vector<std::string> ours;
            for (const std::u16string& l : linesOf(format))
                ours.push_back(narrow(l));
            EXPECT_EQ(ours, expected[i]);
        }
    }
    unlink(path);
}

// Gives the draw tests a live view to build a UDrawPort on. The display is registered before the
// window is made and taken off after the window is released, because the registered pointer refers
// to a member of this fixture.
class FormatDrawTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, 300, 200), u"format");
        window->show();
        view = new UView(Rect(0, 0, 300, 200));
        window->addView(view);
    }
    void TearDown() override
    {
        window->hide();
        window->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    UView* view = nullptr;
};

TEST_F(FormatDrawTest, LinesAreDrawnAlignedInTheFrame)
{
    struct Case
    {
        const char* what;
        int32 flags;
        std::vector<int32> tops; // of the non-empty lines drawn, in drawing order
    };
    // Three lines of height 14 in a frame 60 high at top 10.
    const std::vector<Case> cases = {
        {"centred", 0, {19, 47}},
        {"centred, right", 2, {19, 47}},
        {"top", 0x10, {10, 38}},
        {"bottom: the last line first, at the bottom", 0x20, {56, 28}},
        {"several lines flag: no centring", 0x40, {10, 38}},
    };
    // Centred, the 42 pixels of text leave 18 of 60, so the first top is 10 + 9 = 19, the empty
    // line takes 33 and the third stands at 47. From the bottom, the third line is at 70 - 14 = 56
    // and the first at 28.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RecordingFormat format(u"one\n\nthree", Rect(5, 10, 105, 70), testFont());
        format.setLineHeight(14);
        UDrawPort port(view);
        format.draw(port, c.flags);
        std::vector<int32> tops;
        for (const auto& d : format.drawn)
        {
            tops.push_back(d.rect.top);
            EXPECT_EQ(d.rect.getHeight(), 14);
            // Only the two lowest flag bits go on to drawLine; 0x10, 0x20 and 0x40 steer the tops
            // and arrive here as 0.
            EXPECT_EQ(d.flags, c.flags & 3);
            EXPECT_EQ(d.inset, 1);
        }
        EXPECT_EQ(tops, c.tops);
    }
    // A null text draws nothing.
    RecordingFormat none(nullptr, Rect(0, 0, 100, 60), testFont());
    UDrawPort port(view);
    none.draw(port, 0);
    EXPECT_TRUE(none.drawn.empty());
}

TEST_F(FormatDrawTest, TruncationKeepsTheEndsAndIsStrictlyNarrower)
{
    UDrawPort port(view);
    port.setFont(testFont());
    const std::u16string long20 = u"abcdefghijklmnopqrst";
    const int32 full = port.getStringWidth(long20.c_str());
    struct Case
    {
        const char* what;
        std::u16string text;
        int32 width;
        int32 mode;
        // The answer does not say whether the text was cut: it is true for a text that fits and
        // for mode 7 as well, and false for the text of seven characters.
        bool answer;
        std::u16string expected;
    };
    // Finds the expected end cut by trial: the longest start of 15 down to 3 characters that, with
    // the dots and the last two letters, is strictly narrower than the width. If none is, the text
    // stays whole.
    auto endCut = [&](int32 width)
    {
        for (int32 k = 15; k >= 3; --k)
        {
            std::u16string t = long20.substr(0, k) + u"..." + u"st";
            if (port.getStringWidth(t.c_str()) < width) return t;
        }
        return long20;
    };
    // Takes d characters away on each side of the middle, so d = 2 leaves 8 + 3 + 8 = 19
    // characters and d = 10 only the dots.
    auto middleCut = [&](int32 width)
    {
        for (int32 d = 2; d <= 10; ++d)
        {
            std::u16string t = long20.substr(0, 10 - d) + u"..." + long20.substr(10 + d);
            if (port.getStringWidth(t.c_str()) < width) return t;
        }
        return long20;
    };
    const std::vector<Case> cases = {
        {"short texts are left", u"abcdefg", 5, 0, false, u"abcdefg"},
        {"a text that fits is left", long20, full, 0, true, long20},
        {"end", long20, full / 2, 0, true, endCut(full / 2)},
        {"middle", long20, full / 2, 1, true, middleCut(full / 2)},
        {"nothing fits: unchanged", long20, 3, 0, true, long20},
        {"other modes leave it", long20, full / 2, 7, true, long20},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Veltraxon::String text(c.text.c_str());
        EXPECT_EQ(UFormatString::truncateText(port, text, Rect(0, 0, c.width, 10), c.mode), c.answer);
        EXPECT_EQ(narrow(std::u16string(text.text16())), narrow(c.expected));
        if (text.length() != int32(c.text.size()))
        {
            EXPECT_LT(port.getStringWidth(text.text16()), c.width);
        }
    }
    // The end cut keeps at least three leading characters and the last two.
    Veltraxon::String cut(long20.c_str());
    UFormatString::truncateText(port, cut, Rect(0, 0, full / 2, 10), 0);
    const std::u16string s(cut.text16());
    EXPECT_EQ(s.substr(0, 3), u"abc");
    EXPECT_EQ(s.substr(s.size() - 5), u"...st");
}

} // namespace
