#pragma once
// Lays a text out into lines that fit the width of a rectangle (word wrap,
// line ends, tabs as five blanks) and draws them aligned in it. Made for one
// measurement or one drawing. The break rule measures the whole line so far
// at every blank, so its cost grows with the square of the line length;
// the texts are short labels and help texts (see the benchmark).
//
// A line end is CR, LF, or a CR LF / LF CR pair; each further line end makes
// an empty line. A word wider than the rectangle stays whole on its line.

#include "base/containers/cmlinkedlist.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/urect.h"

#include <string>

class UDrawPort;

class UFormatString
{
public:
    // A null text gives no lines.
    UFormatString(const char16* text, const Veltraxon::Rect& rect, const UFont& font);
    virtual ~UFormatString();
    UFormatString(const UFormatString&) = delete;
    UFormatString& operator=(const UFormatString&) = delete;

    virtual void draw(UDrawPort& port, int32 flags);
    virtual int32 getStringWidth(const char16* text);
    // The height of the text's box in the font.
    virtual int32 measureText(const char16* text, Veltraxon::Rect& rect);
    virtual void drawLine(UDrawPort& port, const char16* text, const Veltraxon::Rect& rect, int32 flags,
                          int32 inset);

    // Removes every line from position n on.
    void keepLines(int32 n);
    // Removes the first n lines and then the empty lines that lead; answers
    // n plus the empty lines removed.
    int32 dropLeadingLines(int32 n);
    // The widest non-empty line; 0 without one.
    int32 getMaxLineWidth();

    int32 countLines() const { return lines.count(); }
    // The text of line i (empty past the end).
    std::u16string getLine(int32 i) const;
    int32 getLineHeight() const { return lineHeight; }

    // Lays out in (0, 0, 100000, 10): the widest line and the total height;
    // true when both are non-zero.
    static bool getTextExtent(const char16* text, const UFont& font, UPoint& size);
    static int32 getTextHeight(const char16* text, int32 width, const UFont& font);
    // Lays out in `rect`, draws; answers the height of the lines.
    static int32 drawText(UDrawPort& port, const char16* text, const Veltraxon::Rect& rect, const UFont& font,
                          int32 flags);
    // Shortens a one-line text in place to fit the width of `rect` in the
    // port's font: mode 0 at the end, 1 in the middle. False for texts of
    // fewer than 8 characters (left alone).
    static bool truncateText(UDrawPort& port, Veltraxon::String& text, const Veltraxon::Rect& rect,
                             int32 mode);

protected:
    void layout(const char16* text);
    void appendLine(const std::u16string& text);

    CmLinkedList lines;
    int32 lineHeight = 0;
    UFont font;
    URect frame;
};
