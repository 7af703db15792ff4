/*
 * Lays out, measures and draws single-line UTF-16 text through Pango, which works in UTF-8 bytes
 * and in units of 1/PANGO_SCALE, so positions are converted on the way in and out. Each TextLayout
 * has one shared layout that is refilled for measuring, caret, span and run questions, while drawn
 * texts get a laid-out layout of their own that is kept for the next draw. Widths and drawn
 * layouts are cached per TextLayout, but their budgets and use orders span all TextLayouts, so
 * adding a text in one can evict an entry of another. Nothing here takes a lock, so all
 * TextLayouts must be used from one thread. A TextLayout without a font map or face has no layout,
 * and its methods then answer with zero, empty or unchanged values.
 */
#include "platform/fonts/textlayout.h"

#include "platform/fonts/fontlibrary.h"
#include "platform/fonts/fontnative.h"
#include "platform/graphics/caironative.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <unordered_map>

namespace Platform
{

namespace
{

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string toUtf8(const char16_t* text, int32_t length)
{
    std::string out;
    if (!text) return out;
    if (length < 0)
    {
        // A negative length means the text ends at its first zero unit; lengthOf follows the same
        // rule, so both agree on the length.
        length = 0;
        while (text[length])
            ++length;
    }
    // One byte a unit is the least the result can need; text beyond ASCII makes the string grow.
    out.reserve(size_t(length));
    for (int32_t i = 0; i < length; ++i)
    {
        uint32_t c = text[i];
        // The bounds test comes before the look at the next unit, so a high surrogate at the very
        // end is not paired with whatever follows the text. D83D DE00 gives 0x10000 + (0x3D << 10)
        // + 0x200 = 0x1F600, and the increment consumes the low half.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        if (c < 0x80)
            out += char(c);
        else if (c < 0x800)
        {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
        else
        {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Turns a caller's length into a real count, 0 for null. The public methods call this first
// because byteOfIndex, indexOfByte and the cache's key views all need a length that is not
// negative.
int32_t lengthOf(const char16_t* text, int32_t length)
{
    if (!text) return 0;
    if (length >= 0) return length;
    int32_t n = 0;
    while (text[n])
        ++n;
    return n;
}

bool isHigh(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLow(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The UTF-8 offset of a UTF-16 position, as toUtf8 encodes (a lone
// surrogate is three bytes of U+FFFD).
int32_t byteOfIndex(const char16_t* text, int32_t length, int32_t index)
{
    // An index between the halves of a surrogate pair counts as after the pair: for index 1 in
    // D83D DE00 the first step adds 4 bytes and leaves the loop. An index past the end gives the
    // size of the whole text.
    int32_t bytes = 0;
    for (int32_t i = 0; i < index && i < length; ++i)
    {
        const char16_t c = text[i];
        if (isHigh(c) && i + 1 < length && isLow(text[i + 1]))
        {
            bytes += 4;
            ++i;
        }
        else
            bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    }
    return bytes;
}

// The UTF-16 position of a UTF-8 offset (one inside a character counts as
// the character's start).
int32_t indexOfByte(const char16_t* text, int32_t length, int32_t byte)
{
    int32_t bytes = 0;
    int32_t i = 0;
    while (i < length)
    {
        const char16_t c = text[i];
        const bool pair = isHigh(c) && i + 1 < length && isLow(text[i + 1]);
        const int32_t size = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        // Stops before the character that would pass the offset. In "aé", byte 2 lies inside the
        // é: after the a, 1 + 2 > 2, so the answer is 1. An offset past the end gives the length.
        if (bytes + size > byte) break;
        bytes += size;
        i += pair ? 2 : 1;
    }
    return i;
}

} // namespace

// The Pango objects and the cache behind one TextLayout. It has no destructor of its own;
// ~TextLayout empties the cache and releases the objects.
struct TextLayout::Native
{
    PangoContext* context = nullptr;
    PangoLayout* layout = nullptr;
    int32_t face = 0;
    double size = 0;
    TextStyle style;
    uint16_t red = 0, green = 0, blue = 0;
    // Must change together with the layout's text: setText compares against it, and the hit tests
    // step through it with byte offsets that Pango gave for the layout.
    mutable std::string current; // the text the layout holds

    void setText(const char16_t* text, int32_t length) const
    {
        std::string utf8 = toUtf8(text, length);
        // Setting a text makes Pango drop its finished layout, so asking again about the same
        // text, as caret movement does, skips that work. Both sides start out empty, so the first
        // comparison holds too.
        if (utf8 == current) return;
        current = std::move(utf8);
        pango_layout_set_text(layout, current.data(), int(current.size()));
    }

    // A text met in this font: its width, and once it has been drawn a
    // layout of its own, laid out. Every entry is on the shared use order of
    // all layouts' texts (kept within kMeasuredTextBudget), and those with a
    // layout also on the shared order of layouts (kShapedTextBudget).
    struct Text;
    // A text's neighbours in one use order. Each Text carries one for each order, so moving it to
    // the front or taking it out needs no search and no allocation.
    struct Link
    {
        Text* newer = nullptr;
        Text* older = nullptr;
    };
    struct Text
    {
        // The TextLayout part whose map holds this entry; eviction through a shared order needs it
        // to reach the right map.
        Native* owner;
        std::u16string text; // the key's characters
        double width = 0;
        PangoLayout* layout = nullptr;
        double baseline = 0;
        Link measured;
        Link shaped;
    };
    // Newest first.
    struct UseOrder
    {
        // Selects which of a Text's two links this list runs through, so the same code serves both
        // orders.
        Link Text::*link;
        Text* newest = nullptr;
        Text* oldest = nullptr;
        int32_t count = 0;
        void unlink(Text* t)
        {
            // Each conditional picks the place to patch: the neighbour's link, or the list's end
            // when there is no neighbour. With A, B, C from newest to oldest, unlinking B makes
            // A.older = C and C.newer = A; unlinking A instead makes newest = B. The text must be
            // on this list, or the ends and the count go wrong.
            Link& l = t->*link;
            (l.newer ? (l.newer->*link).older : newest) = l.older;
            (l.older ? (l.older->*link).newer : oldest) = l.newer;
            l = Link();
            --count;
        }
        void pushNewest(Text* t)
        {
            // The text must not be on the list already; callers unlink it first. On an empty list
            // the old newest is null, so the text becomes the oldest as well.
            Link& l = t->*link;
            l.newer = nullptr;
            l.older = newest;
            (newest ? (newest->*link).newer : oldest) = t;
            newest = t;
            ++count;
        }
    };
    static UseOrder& measuredOrder()
    {
        static UseOrder order{&Text::measured};
        return order;
    }
    static UseOrder& shapedOrder()
    {
        static UseOrder order{&Text::shaped};
        return order;
    }

    // Keyed by views of the entries' own texts.
    std::unordered_map<std::u16string_view, Text*> texts;
    Text* lastFound = nullptr; // measuring and then drawing asks twice
    // Starts at 0, which Pango does not use as a serial, so the first find takes the current one
    // after clearing an empty map.
    guint fontMapSerial = 0;

    PangoLayout* newLayout() const
    {
        // Font and attributes come from the shared layout, so a text is drawn with the same font
        // it was measured with. The caller owns the reference returned.
        PangoLayout* made = pango_layout_new(context);
        pango_layout_set_font_description(made, pango_layout_get_font_description(layout));
        pango_layout_set_single_paragraph_mode(made, TRUE);
        pango_layout_set_attributes(made, pango_layout_get_attributes(layout));
        return made;
    }

    // Takes the layout away from the text (for another text of this font,
    // or freed).
    PangoLayout* takeLayout(Text* t)
    {
        // A text is on the shaped order exactly while it has a layout, so the pointer decides
        // whether there is anything to unlink. The reference passes to the caller; the entry and
        // its width stay.
        PangoLayout* taken = t->layout;
        if (taken) shapedOrder().unlink(t);
        t->layout = nullptr;
        return taken;
    }

    void erase(Text* t)
    {
        // The map's key is a view into the text's own characters, so the map entry has to go
        // before the text is deleted. Clearing lastFound keeps find from comparing against a
        // deleted entry.
        if (PangoLayout* taken = takeLayout(t)) g_object_unref(taken);
        measuredOrder().unlink(t);
        texts.erase(t->text);
        if (lastFound == t) lastFound = nullptr;
        delete t;
    }

    void eraseAll()
    {
        // Starts from the beginning each time because erase removes the map entry, which would
        // invalidate an iterator held across the call.
        while (!texts.empty())
            erase(texts.begin()->second);
    }

    // The entry of the text, measured.
    Text* find(const char16_t* text, int32_t length)
    {
        // Faces activated since may take over texts; pango would lay the
        // layouts out again, but the widths kept here would be stale.
        const guint serial = pango_context_get_serial(context);
        if (serial != fontMapSerial)
        {
            eraseAll();
            fontMapSerial = serial;
        }
        // Views the caller's characters without copying them, so a hit costs no allocation. The
        // length must already be resolved; a negative one would turn into a huge size.
        const std::u16string_view key(text, size_t(length));
        // This shortcut leaves the entry where it stands in the use order, as it was moved to the
        // front when it was last looked up in full.
        if (lastFound && lastFound->text == key) return lastFound;
        UseOrder& order = measuredOrder();
        Text* t = nullptr;
        if (auto it = texts.find(key); it != texts.end())
        {
            t = it->second;
            order.unlink(t);
            order.pushNewest(t);
        }
        else
        {
            // Room is made before the new entry goes in, so a full order drops to one below the
            // budget and returns to it. The oldest text may belong to another TextLayout, hence
            // the call through its owner.
            if (order.count >= kMeasuredTextBudget && order.oldest) order.oldest->owner->erase(order.oldest);
            t = new Text;
            t->owner = this;
            t->text.assign(key);
            // Measured with the shared layout: a text only measured needs
            // no layout of its own.
            setText(text, length);
            // The logical width is the advance, including spaces at the ends, not the inked area.
            // Pango's unit is 1/1024, so 12800 becomes 12.5.
            PangoRectangle logical;
            pango_layout_get_extents(layout, nullptr, &logical);
            t->width = double(logical.width) / PANGO_SCALE;
            // Keyed by the entry's own copy, since the caller's buffer may be gone by the next
            // lookup. That copy must not change while it is in the map.
            texts.emplace(std::u16string_view(t->text), t);
            order.pushNewest(t);
        }
        lastFound = t;
        return t;
    }

    // The entry of the text with its own layout, laid out.
    Text* findShaped(const char16_t* text, int32_t length)
    {
        // Comes first because it may clear the whole cache after a font change or evict old texts;
        // the entry it returns is in the map and measured.
        Text* t = find(text, length);
        UseOrder& order = shapedOrder();
        if (t->layout)
        {
            order.unlink(t);
            order.pushNewest(t);
            return t;
        }
        PangoLayout* reused = nullptr;
        if (order.count >= kShapedTextBudget && order.oldest)
        {
            // Only the layout is taken from the oldest drawn text; its measured width stays
            // cached. The layout can be refilled only within the same TextLayout, because it
            // carries that one's font, attributes and context; another's is released.
            Native* other = order.oldest->owner;
            reused = other->takeLayout(order.oldest);
            if (other != this)
            {
                g_object_unref(reused);
                reused = nullptr;
            }
        }
        t->layout = reused ? reused : newLayout();
        const std::string utf8 = toUtf8(text, length);
        pango_layout_set_text(t->layout, utf8.data(), int(utf8.size()));
        // Asking for the baseline makes Pango lay the text out now, so later draws find it
        // finished. It is kept per text because fallback fonts can change the line's height.
        t->baseline = double(pango_layout_get_baseline(t->layout)) / PANGO_SCALE;
        order.pushNewest(t);
        return t;
    }
};

namespace
{

// Carries one text to the canvas. It borrows both the TextLayout and the Pango layout without
// taking a reference, so it must not outlive the draw call that makes it.
class LayoutPainter : public CanvasPainter
{
public:
    LayoutPainter(const TextLayout& owner, PangoLayout* layout, double x, double top, double red,
                  double green, double blue)
        : owner(owner), layout(layout), x(x), top(top), red(red), green(green), blue(blue)
    {
    }
    void paint(NativeCanvas& canvas) const override
    {
        cairo_t* cr = canvas.get();
        cairo_set_source_rgb(cr, deviceComponent(red), deviceComponent(green), deviceComponent(blue));
        // Pango places the layout's top left corner at the current point, which is why the painter
        // holds the top and not the baseline.
        cairo_move_to(cr, x, top);
        pango_cairo_show_layout(cr, layout);
    }
    std::string describe() const override
    {
        char where[64];
        std::snprintf(where, sizeof where, " at %g,%g", x, top + owner.getBaseline());
        return owner.describe() + " \"" + pango_layout_get_text(layout) + "\"" + where;
    }

private:
    const TextLayout& owner;
    PangoLayout* layout;
    double x, top, red, green, blue;
};

} // namespace

TextLayout::TextLayout(int32_t face, double size, const TextStyle& style, uint16_t red, uint16_t green,
                       uint16_t blue)
    : native(std::make_unique<Native>())
{
    FontLibrary& library = FontLibrary::instance();
    // A face number out of range falls back on the interface face; if that is not loaded either,
    // the face is -1 and no layout is made.
    if (face < 0 || face >= library.getFaceCount()) face = library.findFace(FontLibrary::systemFaceName());
    native->face = face;
    native->size = size;
    native->style = style;
    native->red = red;
    native->green = green;
    native->blue = blue;
    auto* fontMap = static_cast<PangoFontMap*>(library.getFontMap());
    // Leaving here keeps context and layout null, which isValid reports and the other methods
    // test. The fields describe needs are already set.
    if (!fontMap || face < 0) return;

    native->context = pango_font_map_create_context(fontMap);
    pango_cairo_context_set_resolution(native->context, 72.0);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    // With hinting and metric rounding off here, and glyph positions left unrounded below, widths
    // stay fractional and grow evenly with the size instead of jumping by whole pixels.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(native->context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(native->context, FALSE);

    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, library.getFamily(face).c_str());
    // The font is asked for by family and traits, not by file, so the traits of the face itself
    // must be added: a bold face with a plain style still has to ask for bold.
    bool bold = style.bold || library.isBold(face);
    bool italic = style.italic || library.isItalic(face);
    bool condensed = style.condensed || library.isCondensed(face);
    pango_font_description_set_weight(description, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(description, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // Condensed wins when the style asks for both condensed and extended.
    pango_font_description_set_stretch(description, condensed        ? PANGO_STRETCH_CONDENSED
                                                    : style.extended ? PANGO_STRETCH_EXPANDED
                                                                     : PANGO_STRETCH_NORMAL);
    // An absolute size is in device units and does not depend on the resolution: 12 is passed as
    // 12 * 1024 = 12288.
    pango_font_description_set_absolute_size(description, size * PANGO_SCALE);

    native->layout = pango_layout_new(native->context);
    pango_layout_set_font_description(native->layout, description);
    pango_layout_set_single_paragraph_mode(native->layout, TRUE);
    pango_font_description_free(description);
    if (style.underline)
    {
        PangoAttrList* attributes = pango_attr_list_new();
        // A new attribute covers the whole text whatever its length, so it stays right when the
        // text changes. The list takes over the attribute and the layout holds its own reference
        // to the list.
        pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        pango_layout_set_attributes(native->layout, attributes);
        pango_attr_list_unref(attributes);
    }
}

std::vector<int32_t> TextLayout::wrapParagraph(const char16_t* text, int32_t length, double width) const
{
    // The result starts with 0 even for null or empty text, so a caller gets at least one line.
    std::vector<int32_t> starts{0};
    if (!native->layout || !text) return starts;
    length = lengthOf(text, length);
    if (length == 0) return starts;
    const std::string utf8 = toUtf8(text, length);
    // Wraps in a layout of its own, because a width set on the shared one would break later texts
    // into several lines.
    PangoLayout* wrapping = native->newLayout();
    // Pango reads a negative width as no wrapping, so anything below 1 is raised to 1. With word
    // wrapping, a word wider than the width stays whole on its line.
    pango_layout_set_width(wrapping, int(std::max(width, 1.0) * PANGO_SCALE));
    pango_layout_set_wrap(wrapping, PANGO_WRAP_WORD);
    pango_layout_set_text(wrapping, utf8.data(), int(utf8.size()));
    PangoLayoutIter* lines = pango_layout_get_iter(wrapping);
    // The first step already moves to the second line, whose start follows the 0 put in above. In
    // "héllo wörld" broken at the space, the second line starts at byte 7, which is position 6.
    while (pango_layout_iter_next_line(lines))
        starts.push_back(indexOfByte(text, length, pango_layout_iter_get_line_readonly(lines)->start_index));
    pango_layout_iter_free(lines);
    g_object_unref(wrapping);
    return starts;
}

TextLayout::~TextLayout()
{
    // Has to run while the Native still exists: the shared orders point at its entries, and a
    // later eviction would otherwise follow a dangling owner.
    native->eraseAll();
    if (native->layout) g_object_unref(native->layout);
    if (native->context) g_object_unref(native->context);
}

bool TextLayout::isValid() const
{
    return native->layout != nullptr;
}

double TextLayout::measure(const char16_t* text, int32_t length) const
{
    if (!native->layout || !text) return 0;
    // The width comes from the cache when the text is known, and finding it leaves the shared
    // layout's text alone.
    return native->find(text, lengthOf(text, length))->width;
}

int32_t TextLayout::countMeasuredTexts()
{
    return Native::measuredOrder().count;
}

int32_t TextLayout::countShapedTexts()
{
    return Native::shapedOrder().count;
}

double TextLayout::caretX(const char16_t* text, int32_t length, int32_t index) const
{
    if (!native->layout || !text) return 0;
    length = lengthOf(text, length);
    native->setText(text, length);
    PangoRectangle strong;
    // Positions outside the text are clamped to its ends. The strong cursor is the one for typing
    // in the line's base direction; the weak one, which differs where directions meet, is not
    // asked for.
    pango_layout_get_cursor_pos(native->layout, byteOfIndex(text, length, std::clamp(index, 0, length)),
                                &strong, nullptr);
    return double(strong.x) / PANGO_SCALE;
}

namespace
{
// A pango position with `trailing` clusters more, as a byte offset.
int32_t afterTrailing(const std::string& utf8, int32_t byte, int32_t trailing)
{
    // Pango names a hit as a character's start plus the characters to step over, where the right
    // half of a left-to-right character gives a step. In "aé", byte 1 with one step gives 3, the
    // end of the text, where the loop stops.
    while (trailing-- > 0 && byte < int32_t(utf8.size()))
        byte = int32_t(g_utf8_next_char(utf8.data() + byte) - utf8.data());
    return byte;
}
} // namespace

int32_t TextLayout::indexAtX(const char16_t* text, int32_t length, double x) const
{
    if (!native->layout || !text) return 0;
    length = lengthOf(text, length);
    if (length == 0) return 0;
    native->setText(text, length);
    int byte = 0;
    int trailing = 0;
    // Outside the text pango still answers the nearest edge character.
    pango_layout_xy_to_index(native->layout, int(x * PANGO_SCALE), 0, &byte, &trailing);
    // The stepping needs the UTF-8 that Pango indexed, which setText left in `current`; the result
    // is then turned back into a UTF-16 position.
    return indexOfByte(text, length, afterTrailing(native->current, byte, trailing));
}

int32_t TextLayout::moveVisually(const char16_t* text, int32_t length, int32_t index, int32_t direction) const
{
    length = lengthOf(text, length);
    // Clamped before the early return, so an unchanged answer is still inside the text; null text
    // has length 0 and gives 0.
    index = std::clamp(index, 0, length);
    if (!native->layout || !text || length == 0 || direction == 0) return index;
    native->setText(text, length);
    int byte = 0;
    int trailing = 0;
    // Moves in screen order, so in right-to-left text a step to the right lowers the index. Only
    // the sign of the direction counts: 5 moves one step, like 1.
    pango_layout_move_cursor_visually(native->layout, TRUE, byteOfIndex(text, length, index), 0,
                                      direction < 0 ? -1 : 1, &byte, &trailing);
    // Past either visual end of the single line: stay.
    if (byte < 0 || byte == G_MAXINT) return index;
    return indexOfByte(text, length, afterTrailing(native->current, byte, trailing));
}

std::vector<std::pair<double, double>> TextLayout::spansOf(const char16_t* text, int32_t length,
                                                           int32_t start, int32_t end) const
{
    std::vector<std::pair<double, double>> spans;
    if (!native->layout || !text) return spans;
    length = lengthOf(text, length);
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    if (start >= end) return spans;
    native->setText(text, length);
    PangoLayoutLine* line = pango_layout_get_line_readonly(native->layout, 0);
    if (!line) return spans;
    int* ranges = nullptr;
    int count = 0;
    // Text of mixed direction can show one stretch of characters as several pieces. Pango returns
    // a left and a right edge for each piece in an array the caller frees: {0, 10240, 20480,
    // 30720} gives (0, 10) and (20, 30).
    pango_layout_line_get_x_ranges(line, byteOfIndex(text, length, start), byteOfIndex(text, length, end),
                                   &ranges, &count);
    for (int i = 0; i < count; ++i)
        spans.emplace_back(double(ranges[2 * i]) / PANGO_SCALE, double(ranges[2 * i + 1]) / PANGO_SCALE);
    g_free(ranges);
    return spans;
}

std::vector<TextRun> TextLayout::runsOf(const char16_t* text, int32_t length) const
{
    std::vector<TextRun> runs;
    if (!native->layout || !text) return runs;
    length = lengthOf(text, length);
    if (length == 0) return runs;
    native->setText(text, length);
    PangoLayoutLine* line = pango_layout_get_line_readonly(native->layout, 0);
    if (!line) return runs;
    // The runs come from left to right on the screen, so with mixed directions their start
    // positions need not rise.
    for (GSList* walk = line->runs; walk; walk = walk->next)
    {
        const auto* run = static_cast<const PangoGlyphItem*>(walk->data);
        const PangoItem* item = run->item;
        TextRun out;
        out.start = indexOfByte(text, length, item->offset);
        out.end = indexOfByte(text, length, item->offset + item->length);
        out.width = double(pango_glyph_string_get_width(run->glyphs)) / PANGO_SCALE;
        if (item->analysis.font)
        {
            // Names the font Pango really picked for this run, which can differ from requestedFont
            // when a character needs a fallback. Description and string are new copies, freed
            // here.
            PangoFontDescription* chosen = pango_font_describe_with_absolute_size(item->analysis.font);
            char* name = pango_font_description_to_string(chosen);
            out.font = name;
            g_free(name);
            pango_font_description_free(chosen);
        }
        for (GSList* a = item->analysis.extra_attrs; a; a = a->next)
        {
            const auto* attribute = static_cast<const PangoAttribute*>(a->data);
            if (attribute->klass->type == PANGO_ATTR_UNDERLINE &&
                reinterpret_cast<const PangoAttrInt*>(attribute)->value != PANGO_UNDERLINE_NONE)
                out.underline = true;
        }
        runs.push_back(std::move(out));
    }
    return runs;
}

std::string TextLayout::requestedFont() const
{
    if (!native->layout) return std::string();
    // The description belongs to the layout and must not be freed; only the string made from it
    // is.
    const PangoFontDescription* asked = pango_layout_get_font_description(native->layout);
    if (!asked) return std::string();
    char* name = pango_font_description_to_string(asked);
    std::string out(name);
    g_free(name);
    return out;
}

double TextLayout::getBaseline() const
{
    if (!native->layout) return 0;
    // The distance from the layout's top to its first baseline. An empty layout still has one line
    // of the font's height, so this answers before any text is set.
    return double(pango_layout_get_baseline(native->layout)) / PANGO_SCALE;
}

void TextLayout::draw(GraphicsContext& context, const char16_t* text, int32_t length, double x,
                      double y) const
{
    if (!native->layout || !text) return;
    const Native::Text* s = native->findShaped(text, lengthOf(text, length));
    // The caller's y is the baseline: with y 100 and a baseline of 14.5 the top is 85.5. Colour
    // parts are divided by 65536, so 0x8000 becomes 0.5 and 0xFFFF stays just under 1.
    LayoutPainter painter(*this, s->layout, x, y - s->baseline, native->red / 65536.0,
                          native->green / 65536.0, native->blue / 65536.0);
    context.paint(painter);
}

std::string TextLayout::describe() const
{
    char text[160];
    // Shows the high byte of each colour part, so 0x8000 prints as 80. The style words are those
    // asked for, not traits of the face, and a text too long for the buffer is cut off.
    std::snprintf(text, sizeof text, "%s %g%s%s%s #%02X%02X%02X",
                  FontLibrary::instance().getFullName(native->face).c_str(), native->size,
                  native->style.bold ? " bold" : "", native->style.italic ? " italic" : "",
                  native->style.underline ? " underline" : "", native->red >> 8, native->green >> 8,
                  native->blue >> 8);
    return text;
}

} // namespace Platform
