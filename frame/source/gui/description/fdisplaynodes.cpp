/*
 * Holds what the display elements say about themselves, from images and scrolling lists to table
 * columns, and turns it back into attributes or a binary record. Style words pass through the
 * tables at the top, so a bit without a row is lost when written as text but kept in a record,
 * which stores the raw integer. Attribute methods run the base class first and then add their own
 * part; records likewise begin with the base data. A custom view may hold its spacing as an
 * expression until resolve() turns it into numbers. Column lists and columns take part in the
 * attribute side only.
 */
#include "gui/description/fdisplaynodes.h"

#include "base/containers/cmarray.h"
#include "base/streams/fstreamer.h"
#include "gui/description/fattributesyntax.h"
#include "gui/description/fcontrolnodes.h"

using namespace ControlNodes;

namespace
{

// Bit 0x80 has no word here. An image style that arrives from a record with that bit set loses it
// when written as text.
const UWordEntry kImageWords[] = {{"scale", 1, 0},        {"hrepeat", 2, 0},        {"vrepeat", 4, 0},
                                  {"animate", 8, 0},      {"custom", 16, 0},        {"tiledmargin", 32, 0},
                                  {"tiledborder", 64, 0}, {"keepaspect", 0x100, 0}, {nullptr, 0, 0}};

const UWordEntry kBitmapDisplayWords[] = {
    {"inactive-dimmed", 1, 0}, {"inactive-nodraw", 2, 0}, {nullptr, 0, 0}};

// "horizontal" has the value 0, so reading it gives the same style as leaving it out; only
// "vertical" sets bit 0. Words are written in row order and not by value, so 0x180 puts "simple"
// before "multiple".
const UWordEntry kSeparatorWords[] = {
    {"horizontal", 0, 0}, {"vertical", 1, 0},    {"tl-max", 2, 0},       {"br-max", 4, 0},
    {"keep-tl", 8, 0},    {"keep-br", 16, 0},    {"attach-tl", 32, 0},   {"update", 64, 0},
    {"simple", 0x100, 0}, {"multiple", 0x80, 0}, {"no-touch", 0x400, 0}, {"reset-dclick", 0x800, 0},
    {nullptr, 0, 0}};

// A view extends in one direction, so these rows are read with parseFirstWord. They take bits 3 to
// 6, which the flag table below leaves free; a new flag must stay clear of them.
const UWordEntry kExtensibleDirectionWords[] = {
    {"left", 0x20, 0}, {"right", 0x40, 0}, {"top", 8, 0}, {"bottom", 16, 0}, {nullptr, 0, 0}};
const UWordEntry kExtensibleFlagWords[] = {{"separator", 1, 0},     {"inv", 2, 0},
                                           {"resize", 4, 0},        {"full-sep", 0x80, 0},
                                           {"reset-sep", 0x100, 0}, {"remember-ext", 0x200, 0},
                                           {nullptr, 0, 0}};

const UWordEntry kHoverPadWords[] = {{"hesitate", 1, 0}, {"modified", 2, 0}, {nullptr, 0, 0}};

// These words stop at 0x40000 and the list words start at 0x80000, so a list box can keep both
// sets in one integer. A new row here must not reach into the list range.
const UWordEntry kScrollViewWords[] = {{"hscroll", 1, 0},
                                       {"vscroll", 2, 0},
                                       {"title", 8, 0},
                                       {"border", 16, 0},
                                       {"outline", 32, 0},
                                       {"movetitle", 64, 0},
                                       {"transparent", 128, 0},
                                       {"transparentcontent", 0x100, 0},
                                       {"slavetargetvertical", 0x200, 0},
                                       {"slavetargethorizontal", 0x400, 0},
                                       {"noscreencopy", 0x800, 0},
                                       {"scrollwheelhorizontal", 0x1000, 0},
                                       {"displaceneighbours", 0x2000, 0},
                                       {"keepeditcontrol", 0x4000, 0},
                                       {"autohidehorizontal", 0x8000, 0},
                                       {"autohidevertical", 0x10000, 0},
                                       {"adjusttargetwidth", 0x20000, 0},
                                       {"adjusttargetheight", 0x40000, 0},
                                       {nullptr, 0, 0}};
// "extLastCol" is bit 34 of the matrix view's 64-bit style: the 32-bit word
// cannot hold it, so the word is known but sets nothing.
const UWordEntry kListWords[] = {
    {"vlines", 0x80000, 0},     {"hlines", 0x100000, 0},         {"select", 0x200000, 0},
    {"exclusive", 0x400000, 0}, {"selectAlways", 0x800000, 0},   {"close", 0x10000000, 0},
    {"extLastCol", 0, 0},       {"keyselection", 0x20000000, 0}, {nullptr, 0, 0}};

// Also read for a column's "disable" attribute, so the bits disabled for a column mean the same as
// the bits in its list's style.
const UWordEntry kColumnListWords[] = {{"move", 1, 0}, {"size", 2, 0},      {"translate", 4, 0},
                                       {"sort", 8, 0}, {"hideable", 16, 0}, {nullptr, 0, 0}};

// A column has one kind, taken from the low bits, while its flags start at 0x10000:
// "checkbox|edit" gives 4 | 0x10000 = 0x10004.
const UWordEntry kColumnKindWords[] = {{"text", 1, 0},      {"counter", 2, 0}, {"checkbox", 4, 0},
                                       {"checkmark", 8, 0}, {"bitmap", 16, 0}, {nullptr, 0, 0}};
const UWordEntry kColumnFlagWords[] = {{"edit", 0x10000, 0}, {"doubleclick", 0x20000, 0}, {nullptr, 0, 0}};

} // namespace

// Images.

void FImageNode::setAttributes(const CmArray& attributes)
{
    FViewNode::setAttributes(attributes);
    bitmapName = getAttributeString(attributes, "bitmap");
    imageStyle = parseWords(getAttributeText(attributes, "style"), kImageWords);
    // The rectangle is read into a local and copied only on success, so an absent or unreadable
    // attribute leaves the margins as they were.
    URect read;
    if (getAttributeRect(attributes, "margins", read)) margins = read;
}

void FImageNode::writeAttributes(CmArray& attributes) const
{
    FViewNode::writeAttributes(attributes);
    ::setAttribute(attributes, "bitmap", bitmapName.c_str());
    setStyleWords(attributes, imageStyle, kImageWords);
    setAttributeRect(attributes, "margins", margins);
}

bool FImageNode::load(Veltraxon::FStreamer& stream)
{
    int32 m[4] = {0, 0, 0, 0};
    if (!FViewNode::load(stream) || !stream.readInt32(imageStyle) || !stream.readInt32Array(m, 4))
        return false;
    // The margins change only after all four numbers have been read, in the order left, top,
    // right, bottom that save writes.
    margins = URect(m[0], m[1], m[2], m[3]);
    return readText(stream, bitmapName);
}

bool FImageNode::save(Veltraxon::FStreamer& stream) const
{
    const int32 m[4] = {margins.left, margins.top, margins.right, margins.bottom};
    return FViewNode::save(stream) && stream.writeInt32(imageStyle) && stream.writeInt32Array(m, 4) &&
           writeText(stream, bitmapName);
}

// Bitmap displays.

void FBitmapDisplayNode::setAttributes(const CmArray& attributes)
{
    FViewNode::setAttributes(attributes);
    bitmapName = getAttributeString(attributes, "bitmap");
    displayStyle = parseWords(getAttributeText(attributes, "style"), kBitmapDisplayWords);
}

void FBitmapDisplayNode::writeAttributes(CmArray& attributes) const
{
    FViewNode::writeAttributes(attributes);
    ::setAttribute(attributes, "bitmap", bitmapName.c_str());
    setStyleWords(attributes, displayStyle, kBitmapDisplayWords);
}

bool FBitmapDisplayNode::load(Veltraxon::FStreamer& stream)
{
    // The bitmap name comes before the style here, the reverse of the image node's record, so the
    // two layouts are not interchangeable.
    return FViewNode::load(stream) && readText(stream, bitmapName) && stream.readInt32(displayStyle);
}

bool FBitmapDisplayNode::save(Veltraxon::FStreamer& stream) const
{
    return FViewNode::save(stream) && writeText(stream, bitmapName) && stream.writeInt32(displayStyle);
}

// Graphics views.

void FGraphicsViewNode::setAttributes(const CmArray& attributes)
{
    FViewNode::setAttributes(attributes);
    // The script is held as plain text; nothing here parses it.
    script = getAttributeString(attributes, "script");
}

void FGraphicsViewNode::writeAttributes(CmArray& attributes) const
{
    FViewNode::writeAttributes(attributes);
    ::setAttribute(attributes, "script", script.c_str());
}

bool FGraphicsViewNode::load(Veltraxon::FStreamer& stream)
{
    return FViewNode::load(stream) && readText(stream, script);
}

bool FGraphicsViewNode::save(Veltraxon::FStreamer& stream) const
{
    return FViewNode::save(stream) && writeText(stream, script);
}

// Custom views: neither the spacing nor its expression is written or kept in the record.

void FCustomViewNode::setAttributes(const CmArray& attributes)
{
    FViewNode::setAttributes(attributes);
    UPoint position;
    int32 w = 0, h = 0;
    // Plain numbers are used at once, and any older expression is dropped so that resolve() does
    // not overwrite them. Text that is not a plain size is kept as an expression, and the numeric
    // fields stay as they are until resolve().
    if (getAttributeSize(attributes, "spacing", position, w, h))
    {
        spacingPosition = position;
        spacingWidth = w;
        spacingHeight = h;
        spacingExpression.clear();
    }
    else
        spacingExpression = getAttributeString(attributes, "spacing");
}

// Finishes a spacing that setAttributes could not read as numbers. The expression is used once: it
// is cleared whether or not it could be evaluated, so a second call leaves the spacing alone, and
// a failed evaluation keeps the earlier numbers.
void FCustomViewNode::resolve()
{
    if (!spacingExpression.empty())
    {
        URect rect;
        if (evaluateSize(this, spacingExpression, rect, 0))
        {
            spacingPosition = UPoint(rect.left, rect.top);
            // Edges become a width: left 10 and right 110 give 100. The subtraction is done in 64
            // bits because edges such as -2000000000 and 2000000000 lie 4000000000 apart, which
            // would overflow int32 arithmetic; the cast then narrows the result.
            spacingWidth = int32(int64(rect.right) - rect.left);
            spacingHeight = int32(int64(rect.bottom) - rect.top);
        }
        spacingExpression.clear();
    }
    // The base step runs in every case, after the spacing has been settled.
    FTagNode::resolve();
}

// Links.

void FLinkViewNode::setAttributes(const CmArray& attributes)
{
    FViewNode::setAttributes(attributes);
    // The target takes the same route as a column's title and tip and is held as 16-bit text,
    // which is why it has its own write and record calls.
    translateTitle(attributes, "href", href);
}

void FLinkViewNode::writeAttributes(CmArray& attributes) const
{
    FViewNode::writeAttributes(attributes);
    setAttribute16(attributes, "href", href);
}

bool FLinkViewNode::isValid() const
{
    // Either one is enough: a link without a target is kept if it has a name.
    return !href.isEmpty() || !getName().empty();
}

bool FLinkViewNode::load(Veltraxon::FStreamer& stream)
{
    return FViewNode::load(stream) && readText16(stream, href);
}

bool FLinkViewNode::save(Veltraxon::FStreamer& stream) const
{
    // Has to stay paired with readText16 in load; the narrow texts of the other nodes use
    // writeText and readText.
    return FViewNode::save(stream) && writeText16(stream, href);
}

// Separated views.

void FSeparatorViewNode::setAttributes(const CmArray& attributes)
{
    FViewNode::setAttributes(attributes);
    // The style and bitmap are replaced on every call, but the two minimum sizes below keep their
    // values unless a number is read.
    separatorStyle = parseWords(getAttributeText(attributes, "style"), kSeparatorWords);
    bitmapName = getAttributeString(attributes, "bitmap");
    readDecimal(attributes, "min-topleft", minTopLeft);
    readDecimal(attributes, "min-bottomright", minBottomRight);
}

void FSeparatorViewNode::writeAttributes(CmArray& attributes) const
{
    FViewNode::writeAttributes(attributes);
    setStyleWords(attributes, separatorStyle, kSeparatorWords);
    ::setAttribute(attributes, "bitmap", bitmapName.c_str());
    setAttributeInt(attributes, "min-topleft", minTopLeft);
    setAttributeInt(attributes, "min-bottomright", minBottomRight);
}

bool FSeparatorViewNode::load(Veltraxon::FStreamer& stream)
{
    // Both minimum sizes come before the bitmap name in the record, although the attributes are
    // handled the other way round.
    return FViewNode::load(stream) && stream.readInt32(separatorStyle) && stream.readInt32(minTopLeft) &&
           stream.readInt32(minBottomRight) && readText(stream, bitmapName);
}

bool FSeparatorViewNode::save(Veltraxon::FStreamer& stream) const
{
    return FViewNode::save(stream) && stream.writeInt32(separatorStyle) && stream.writeInt32(minTopLeft) &&
           stream.writeInt32(minBottomRight) && writeText(stream, bitmapName);
}

// Extensibles.

void FExtensibleViewNode::setAttributes(const CmArray& attributes)
{
    FViewNode::setAttributes(attributes);
    const char* style = getAttributeText(attributes, "style");
    // Only the first direction counts while all flags do: "left|right|resize" gives 0x20 | 4 =
    // 0x24.
    extensibleStyle =
        parseFirstWord(style, kExtensibleDirectionWords) | parseWords(style, kExtensibleFlagWords);
    baseName = getAttributeString(attributes, "base");
    extensionName = getAttributeString(attributes, "extension");
}

void FExtensibleViewNode::writeAttributes(CmArray& attributes) const
{
    FViewNode::writeAttributes(attributes);
    // The direction is looked up as one value, so the flag bits must be masked off first. A style
    // of 0x24 sets "left" and then appends "resize"; appending first would lose the flags, since
    // the direction replaces the text.
    const char* direction = wordForValue(extensibleStyle & kDirectionBits, kExtensibleDirectionWords);
    ::setAttribute(attributes, "style", direction ? direction : "");
    appendStyleWords(attributes, extensibleStyle & ~kDirectionBits, kExtensibleFlagWords);
    ::setAttribute(attributes, "base", baseName.c_str());
    ::setAttribute(attributes, "extension", extensionName.c_str());
}

bool FExtensibleViewNode::isValid() const
{
    // Both names are needed, and a style of 0 means that neither a direction nor a flag was
    // recognised.
    return !baseName.empty() && !extensionName.empty() && extensibleStyle != 0;
}

bool FExtensibleViewNode::load(Veltraxon::FStreamer& stream)
{
    return FViewNode::load(stream) && stream.readInt32(extensibleStyle) && readText(stream, baseName) &&
           readText(stream, extensionName);
}

bool FExtensibleViewNode::save(Veltraxon::FStreamer& stream) const
{
    return FViewNode::save(stream) && stream.writeInt32(extensibleStyle) && writeText(stream, baseName) &&
           writeText(stream, extensionName);
}

// Hover pads.

void FHoverPadNode::setAttributes(const CmArray& attributes)
{
    FViewNode::setAttributes(attributes);
    padStyle = parseWords(getAttributeText(attributes, "style"), kHoverPadWords);
}

void FHoverPadNode::writeAttributes(CmArray& attributes) const
{
    FViewNode::writeAttributes(attributes);
    // The words are appended without setting "style" first, so they follow whatever the view node
    // has already written there instead of replacing it.
    appendStyleWords(attributes, padStyle, kHoverPadWords);
}

bool FHoverPadNode::load(Veltraxon::FStreamer& stream)
{
    return FViewNode::load(stream) && stream.readInt32(padStyle);
}

bool FHoverPadNode::save(Veltraxon::FStreamer& stream) const
{
    return FViewNode::save(stream) && stream.writeInt32(padStyle);
}

// List boxes and matrices.

void FListBoxNode::setAttributes(const CmArray& attributes)
{
    FViewNode::setAttributes(attributes);
    const char* style = getAttributeText(attributes, "style");
    // One text is searched in both tables, and their bits do not overlap: "vscroll|hlines" gives 2
    // | 0x100000 = 0x100002.
    listStyle = parseWords(style, kScrollViewWords) | parseWords(style, kListWords);
}

void FListBoxNode::writeAttributes(CmArray& attributes) const
{
    FViewNode::writeAttributes(attributes);
    // Both calls get the full style, since each table picks out its own bits. This one replaces
    // the text and the next extends it, so their order matters.
    setStyleWords(attributes, listStyle, kScrollViewWords);
    appendStyleWords(attributes, listStyle, kListWords);
}

bool FListBoxNode::load(Veltraxon::FStreamer& stream)
{
    // The integer is read back unfiltered, so bits that have no word in either table survive here.
    return FViewNode::load(stream) && stream.readInt32(listStyle);
}

bool FListBoxNode::save(Veltraxon::FStreamer& stream) const
{
    return FViewNode::save(stream) && stream.writeInt32(listStyle);
}

// Column lists and columns: their records are the tag node's name and data.

void FColumnListNode::setAttributes(const CmArray& attributes)
{
    FTagNode::setAttributes(attributes);
    columnListStyle = parseWords(getAttributeText(attributes, "style"), kColumnListWords);
    autosave = getAttributeString(attributes, "autosave");
}

void FColumnListNode::writeAttributes(CmArray& attributes) const
{
    FTagNode::writeAttributes(attributes);
    setStyleWords(attributes, columnListStyle, kColumnListWords);
    // Set only when there is a name, so the attribute is missing from the list and not merely
    // empty; "style" is set even without words.
    if (!autosave.empty()) ::setAttribute(attributes, "autosave", autosave.c_str());
}

void FColumnNode::setAttributes(const CmArray& attributes)
{
    FTagNode::setAttributes(attributes);
    translateTitle(attributes, "title", title);
    translateTitle(attributes, "tip", tip);
    // The fallback is 1 here, not 0 as for switches, so a column without the attribute differs
    // from one that says "center".
    justification = readJustification(attributes, 1);
    readDecimal(attributes, "width", width);
    readDecimal(attributes, "minwidth", minWidth);
    const char* style = getAttributeText(attributes, "style");
    // The kind has to be known before the bitmap is looked at below, and that step has to follow
    // the base call, because it overwrites the data held by the tag node.
    columnStyle = parseFirstWord(style, kColumnKindWords) | parseWords(style, kColumnFlagWords);
    disabled = parseWords(getAttributeText(attributes, "disable"), kColumnListWords);
    // A bitmap column's data names its bitmap.
    if ((columnStyle & kBitmapColumn) != 0)
        if (const char* bitmap = getAttributeText(attributes, "bitmap")) data = bitmap;
}

void FColumnNode::writeAttributes(CmArray& attributes) const
{
    FTagNode::writeAttributes(attributes);
    setAttribute16(attributes, "title", title);
    // The default 1 is written as empty text and reads back as 1 through the fallback, while 0 has
    // to be spelled out as "center".
    const std::string just = justification == 1 ? std::string() : justificationText(justification);
    ::setAttribute(attributes, "just", just.c_str());
    setAttributeInt(attributes, "width", width);
    setAttributeInt(attributes, "minwidth", minWidth);
    setAttribute16(attributes, "tip", tip);
    // The kind word is set before the flags are appended; a column without a known kind starts
    // from empty text.
    const char* kind = wordForValue(columnStyle & kKindBits, kColumnKindWords);
    ::setAttribute(attributes, "style", kind ? kind : "");
    appendStyleWords(attributes, columnStyle & ~kKindBits, kColumnFlagWords);
    // The data is written as a bitmap name for bitmap columns only, mirroring the test in
    // setAttributes.
    if ((columnStyle & kBitmapColumn) != 0) ::setAttribute(attributes, "bitmap", data.c_str());
    std::string disable;
    // Uses the column list's own words: a mask of 9 is written as "move|sort".
    writeWords(disable, disabled, kColumnListWords);
    ::setAttribute(attributes, "disable", disable.c_str());
}
