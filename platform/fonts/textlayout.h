#pragma once
// A text layout for one font: face, size in pixels (the layout works at 72
// dots per inch, so a 12 point font is 12 pixels), style and colour. It
// measures the advance width of texts and draws them on a graphics context
// with their baseline at a point. Font options are fixed: grey antialiasing,
// no hinting, no hinted metrics, so widths are the faces' own advances and
// scale exactly with the size.
//
// Every text is shaped once: a layout keeps the width of each text it
// measured, and a laid-out pango layout of each text it drew, so that
// drawing a label again, or measuring and then drawing it as aligned text
// does, costs no shaping. The texts of all layouts share two budgets
// (kMeasuredTextBudget widths, of which kShapedTextBudget with their
// layouts); the least recently used go first. A layout forgets its texts
// when the font map changes (faces activated from a skin's folder). GUI
// thread only, as the font library is.

#include "platform/graphics/graphicscontext.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Platform
{

struct TextStyle
{
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool condensed = false;
    bool extended = false;
};

// A run of a text as pango laid it out: the characters (UTF-16 indexes,
// end excluded), its advance width in pixels, the face pango chose for it
// (a pango font description, "DejaVu Sans Bold 12px") and whether it is
// underlined.
struct TextRun
{
    int32_t start = 0;
    int32_t end = 0;
    double width = 0;
    std::string font;
    bool underline = false;
};

class TextLayout
{
public:
    // `face` as numbered by FontLibrary (an unknown face takes the system
    // face); the colour as 16-bit channels, painted as their 8-bit values.
    TextLayout(int32_t face, double size, const TextStyle& style, uint16_t red, uint16_t green,
               uint16_t blue);
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    bool isValid() const;
    // The advance width in pixels of `length` UTF-16 units (-1: up to the
    // terminating zero).
    double measure(const char16_t* text, int32_t length = -1) const;
    // Caret positions and hit-testing in the text as laid out, bidirectional
    // runs in their visual order. Positions are UTF-16 indexes into the text
    // and x is measured from the text's left edge.
    // The x of the strong caret at `index` (clamped to the text).
    double caretX(const char16_t* text, int32_t length, int32_t index) const;
    // The position whose caret lies nearest `x`; positions fall between
    // characters (clusters), never inside a surrogate pair.
    int32_t indexAtX(const char16_t* text, int32_t length, double x) const;
    // The position one character to the left (direction < 0) or right of
    // `index` on screen; `index` itself at the visual edge.
    int32_t moveVisually(const char16_t* text, int32_t length, int32_t index, int32_t direction) const;
    // The x spans [first, second) that show the characters from `start` to
    // `end`, left to right: one span per run of one direction.
    std::vector<std::pair<double, double>> spansOf(const char16_t* text, int32_t length, int32_t start,
                                                   int32_t end) const;
    // One paragraph (a text without line ends) wrapped between words at
    // `width` pixels (a word wider than that stays whole on a line of its
    // own): the UTF-16 index where each line starts, the first being 0.
    std::vector<int32_t> wrapParagraph(const char16_t* text, int32_t length, double width) const;
    // The runs of the text in visual order, as the layout shapes them.
    std::vector<TextRun> runsOf(const char16_t* text, int32_t length) const;
    // The font the layout asks pango for (a pango font description), before
    // pango picks a face: a stretch no bundled face has is still asked for.
    std::string requestedFont() const;
    // Draws the text with its baseline starting at (x, y).
    void draw(GraphicsContext& context, const char16_t* text, int32_t length, double x, double y) const;
    // The distance from the top of a line to its baseline, in pixels.
    double getBaseline() const;

    std::string describe() const;

    // At most this many texts are kept measured, and this many of them
    // with their layouts, over all layouts together: for a label of a few
    // words a width costs about 220 bytes and a layout about 1.2 KB, so the
    // budgets hold under 9 MB.
    static constexpr int32_t kMeasuredTextBudget = 16384;
    static constexpr int32_t kShapedTextBudget = 4096;
    // How many are kept now.
    static int32_t countMeasuredTexts();
    static int32_t countShapedTexts();

private:
    struct Native;
    std::unique_ptr<Native> native;
};

} // namespace Platform
