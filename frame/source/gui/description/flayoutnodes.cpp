/*
 * Moves layout elements (frames, templates, align, alternative and row/column views) between three
 * forms: XML attributes, node fields and the binary record of the compiled cache. setAttributes
 * parses words and numbers into fields, and writeAttributes turns them back using the same word
 * tables; load and save do the same for the stream. Each method calls its base class's version
 * too, first in all of them but resolve. The stream has no field names here, so each load must
 * read in exactly the order its save writes. A row/column spacing given as an expression takes one
 * more step, in resolve.
 */
#include "gui/description/flayoutnodes.h"

#include "base/containers/cmarray.h"
#include "base/object/cmobject.h"
#include "base/streams/fstreamer.h"
#include "base/strings/fstring.h"
#include "gui/schemes/uscheme.h"

#include <cstdint>

// Shared by frames and row/column views. Each word is its own bit, so words combine by OR:
// "vertical" with "table" gives 0x402. Like the other word tables here, it ends with a null name,
// which has to stay last.
const UWordEntry kLayoutStyleWords[] = {{"vertical", 0x2, 0},
                                        {"horizontal", 0x1, 0},
                                        {"noautosize", 0x8, 0},
                                        {"wordwrap", 0x10, 0},
                                        {"clip", 0x20, 0},
                                        {"clipfirst", 0x40, 0},
                                        {"equalsize", 0x100, 0},
                                        {"table", 0x400, 0},
                                        {"wrapkeepsaspect", 0x800, 0},
                                        {"stretchmargin", 0x1000, 0},
                                        {"stretchspacing", 0x2000, 0},
                                        {"stretchviews", 0x4000, 0},
                                        {nullptr, 0, 0}};

// A style in which none of these words is found does not stay 0: FAlignViewNode replaces it with
// its centered default.
const UWordEntry kAlignStyleWords[] = {{"hcenter", 0x1, 0},  {"vcenter", 0x2, 0},      {"right", 0x4, 0},
                                       {"bottom", 0x8, 0},   {"hideclipped", 0x10, 0}, {"hadjust", 0x20, 0},
                                       {"vadjust", 0x40, 0}, {nullptr, 0, 0}};

// These words are case-sensitive data in the descriptions, so renaming one here changes which
// texts are understood as well as what is written.
const UWordEntry kAlternativeStyleWords[] = {{"resizeToChild", 0x1, 0},
                                             {"resizeParents", 0x2, 0},
                                             {"alwaysActive", 0x4, 0},
                                             {"limitLast", 0x8, 0},
                                             {nullptr, 0, 0}};

// The first word found in this order wins.
const UWordEntry kWindowStyleBaseWords[] = {{"windowstyle", 0xFF, 0},
                                            {"panelstyle", 0xD2, 0},
                                            {"dialogstyle", 0x400F2, 0},
                                            {"skinstyle", 0x10008200, 0},
                                            {nullptr, 0, 0}};

// Single bits that are ORed onto the base style. A base may already hold some of them: 0xD2 of
// "panelstyle" contains "title" (0x40), and 0x10008200 of "skinstyle" is exactly "noframe",
// "clientmovable" and "noerase".
const UWordEntry kWindowStyleWords[] = {{"noframe", 0x10000000, 0},
                                        {"noerase", 0x200, 0},
                                        {"nooffscreen", 0x10000, 0},
                                        {"title", 0x40, 0},
                                        {"menu", 0x20, 0},
                                        {"sizable", 0x1, 0},
                                        {"remembersize", 0x1000, 0},
                                        {"rememberpos", 0x2000, 0},
                                        {"rememberviews", 0x4000, 0},
                                        {"closewindow", 0x20000, 0},
                                        {"sizegrip", 0x800, 0},
                                        {"transparent", 0x40000000, 0},
                                        {"clientmovable", 0x8000, 0},
                                        {"minimize", 0x8, 0},
                                        {"maximize", 0x4, 0},
                                        {nullptr, 0, 0}};

// Both words together give 3, which fits the int8 the template keeps and stores.
const UWordEntry kTemplateButtonWords[] = {{"ok", 0x1, 0}, {"cancel", 0x2, 0}, {nullptr, 0, 0}};

// Read from "background-style", apart from the window's own "style", so equal bit values in the
// two tables do not clash.
const UWordEntry kBackgroundStyleWords[] = {
    {"scale", 0x1, 0},        {"hrepeat", 0x2, 0},      {"vrepeat", 0x4, 0},
    {"animate", 0x8, 0},      {"custom", 0x10, 0},      {"tiledmargin", 0x20, 0},
    {"tiledborder", 0x40, 0}, {"keepaspect", 0x100, 0}, {nullptr, 0, 0}};

// Read from the template's "view-style", since its "style" attribute is taken by the window words.
const UWordEntry kViewStyleWords[] = {{"focusController", 0x1, 0}, {nullptr, 0, 0}};

namespace
{

// "%d": a text without an integer gives the same as no attribute.
int32 layoutIntOr(const CmArray& attributes, const char* name, int32 defaultValue)
{
    // Starts from the default, but the next line returns the default explicitly when the scan
    // fails, so the result does not depend on what the scan left in the variable.
    int32 value = defaultValue;
    return scanLeadingInt(getAttributeText(attributes, name), value) ? value : defaultValue;
}

// The writing counterpart of parseWords for one attribute. The table must be the one used for
// parsing, or the words read back would give other bits.
void setLayoutWords(CmArray& attributes, const char* name, int32 flags, const UWordEntry* table)
{
    std::string words;
    writeWords(words, flags, table);
    ::setAttribute(attributes, name, words.c_str());
}

} // namespace

// Frames.

void FFrameNode::setAttributes(const CmArray& attributes)
{
    FTagNode::setAttributes(attributes);
    width = layoutIntOr(attributes, "width", 0);
    height = layoutIntOr(attributes, "height", 0);
    // The scheme's margin as it is now: a later scheme does not change a
    // parsed frame.
    UScheme* schemeNow = UScheme::getDefault();
    // Without a default scheme the fallback is 0 rather than a failure, so frames can be parsed
    // before a scheme exists.
    const int32 schemeMargin = schemeNow ? schemeNow->getMetric(UScheme::kMargin) : 0;
    // Margin and spacing fall back to the same metric, each by itself: with a scheme margin of 10,
    // an element that says only margin 4 gets margin 4 and spacing 10.
    margin = layoutIntOr(attributes, "margin", schemeMargin);
    spacing = layoutIntOr(attributes, "spacing", schemeMargin);
    attach = FViewNode::parseAttach(getAttributeText(attributes, "attach"));
    // Direction words are understood but their bits are removed, so "horizontal" with "clip"
    // leaves only 0x20.
    style = parseWords(getAttributeText(attributes, "style"), kLayoutStyleWords) & ~kOrientationBits;
    translateTitle(attributes, "title", title);
}

void FFrameNode::writeAttributes(CmArray& attributes) const
{
    FTagNode::writeAttributes(attributes);
    setAttributeInt(attributes, "width", width);
    setAttributeInt(attributes, "height", height);
    // A margin that came from the scheme can no longer be told from one given in the text, so it
    // is passed on as a plain number.
    setAttributeInt(attributes, "margin", margin);
    setAttributeInt(attributes, "spacing", spacing);
    std::string words;
    FViewNode::writeAttach(words, attach);
    ::setAttribute(attributes, "attach", words.c_str());
    // Masked again because load takes the stored style as it is, without the mask applied in
    // setAttributes.
    setLayoutWords(attributes, "style", style & ~kOrientationBits, kLayoutStyleWords);
    setAttribute16(attributes, "title", title);
}

bool FFrameNode::load(Veltraxon::FStreamer& stream)
{
    // Read into a local array first, so a short stream leaves these five fields as they were,
    // though the base part may already have changed.
    int32 v[5];
    if (!FTagNode::load(stream) || !stream.readInt32Array(v, 5)) return false;
    width = v[0];
    height = v[1];
    margin = v[2];
    spacing = v[3];
    style = v[4];
    return true;
}

bool FFrameNode::save(Veltraxon::FStreamer& stream) const
{
    // The order is the stored format and must match the indices in load. Attach and title are not
    // among these five values.
    const int32 v[5] = {width, height, margin, spacing, style};
    return FTagNode::save(stream) && stream.writeInt32Array(v, 5);
}

// Templates.

FTemplateNode::~FTemplateNode()
{
    // Gives back the one reference that setWindowShape took.
    if (windowShape) windowShape->release();
}

// The template holds its own reference, so the caller keeps and releases its own. Null drops the
// current shape.
void FTemplateNode::setWindowShape(CmObject* object)
{
    // The new object gains its reference before the old one loses its own. If both are the same
    // object and the template held the last reference, the other order would destroy it before it
    // is stored again.
    if (object) object->addRef();
    if (windowShape) windowShape->release();
    windowShape = object;
}

void FTemplateNode::setAttributes(const CmArray& attributes)
{
    FViewNode::setAttributes(attributes);
    background = getAttributeString(attributes, "background");
    shape = getAttributeString(attributes, "shape");
    scheme = getAttributeString(attributes, "scheme");
    help = getAttributeString(attributes, "help");
    buttons = int8(parseWords(getAttributeText(attributes, "buttons"), kTemplateButtonWords));
    const char* styleText = getAttributeText(attributes, "style");
    // The base is kept apart from the combined style so that writeAttributes can name it again as
    // one word.
    windowStyleBase = parseFirstWord(styleText, kWindowStyleBaseWords);
    // With "dialogstyle" and "sizable" the base is 0x400F2 and the result 0x400F3.
    windowStyle = parseWords(styleText, kWindowStyleWords) | windowStyleBase;
    backgroundStyle = parseWords(getAttributeText(attributes, "background-style"), kBackgroundStyleWords);
    viewStyle = parseWords(getAttributeText(attributes, "view-style"), kViewStyleWords);
    URect limit;
    // The field changes only when the attribute gives a rectangle; otherwise the earlier limit
    // stays.
    if (getAttributeRect(attributes, "sizelimit", limit)) sizeLimit = limit;
}

void FTemplateNode::writeAttributes(CmArray& attributes) const
{
    FViewNode::writeAttributes(attributes);
    ::setAttribute(attributes, "background", background.c_str());
    ::setAttribute(attributes, "shape", shape.c_str());
    ::setAttribute(attributes, "scheme", scheme.c_str());
    setLayoutWords(attributes, "buttons", buttons, kTemplateButtonWords);
    // The style text is built in two steps, first the base word or an empty text, then the single
    // words joined on with '|'.
    const char* baseWord = wordForValue(windowStyleBase, kWindowStyleBaseWords);
    ::setAttribute(attributes, "style", baseWord ? baseWord : "");
    std::string words;
    // Works on the combined style, so bits that came from the base are included. Reading such a
    // word next to its base does no harm, as the bits are ORed.
    writeWords(words, windowStyle, kWindowStyleWords);
    appendAttribute(attributes, "style", words.c_str(), '|');
    setLayoutWords(attributes, "background-style", backgroundStyle, kBackgroundStyleWords);
    setLayoutWords(attributes, "view-style", viewStyle, kViewStyleWords);
    setAttributeRect(attributes, "sizelimit", sizeLimit);
    ::setAttribute(attributes, "help", help.c_str());
}

bool FTemplateNode::load(Veltraxon::FStreamer& stream)
{
    // Everything is read into locals and copied only after the last read succeeds, so a broken
    // record does not leave the template's own fields half replaced.
    std::string readBackground, readShape, readScheme, readHelp;
    int8 readButtons = 0;
    int32 readStyle = 0;
    // The || chain reads from left to right and stops at the first failure, so the order of these
    // calls is the record's layout.
    if (!FViewNode::load(stream) || !readText(stream, readBackground) || !readText(stream, readShape) ||
        !readText(stream, readScheme) || !stream.readInt8(readButtons) || !stream.readInt32(readStyle) ||
        !readText(stream, readHelp))
        return false;
    background = readBackground;
    shape = readShape;
    scheme = readScheme;
    buttons = readButtons;
    windowStyle = readStyle;
    help = readHelp;
    return true;
}

bool FTemplateNode::save(Veltraxon::FStreamer& stream) const
{
    // The window style goes out with its base already merged in; the base itself, the background
    // style, the view style and the size limit are not written here.
    return FViewNode::save(stream) && writeText(stream, background) && writeText(stream, shape) &&
           writeText(stream, scheme) && stream.writeInt8(buttons) && stream.writeInt32(windowStyle) &&
           writeText(stream, help);
}

// Align and alternative views.

void FAlignViewNode::setAttributes(const CmArray& attributes)
{
    FViewNode::setAttributes(attributes);
    group = getAttributeString(attributes, "group");
    alignStyle = parseWords(getAttributeText(attributes, "style"), kAlignStyleWords);
    // Applies only to parsed attributes: load keeps a stored 0 as 0.
    if (alignStyle == 0) alignStyle = kCentered;
}

void FAlignViewNode::writeAttributes(CmArray& attributes) const
{
    FViewNode::writeAttributes(attributes);
    ::setAttribute(attributes, "group", group.c_str());
    // A centered style that came from the default is written like one given in the text.
    setLayoutWords(attributes, "style", alignStyle, kAlignStyleWords);
}

bool FAlignViewNode::load(Veltraxon::FStreamer& stream)
{
    std::string readGroup;
    int32 readStyle = 0;
    if (!FViewNode::load(stream) || !readText(stream, readGroup) || !stream.readInt32(readStyle))
        return false;
    group = readGroup;
    alignStyle = readStyle;
    return true;
}

bool FAlignViewNode::save(Veltraxon::FStreamer& stream) const
{
    // Group first, then style, as load expects; && stops at the first write that fails.
    return FViewNode::save(stream) && writeText(stream, group) && stream.writeInt32(alignStyle);
}

void FAlternateViewNode::setAttributes(const CmArray& attributes)
{
    FViewNode::setAttributes(attributes);
    // Assigned and not merged, so parsing again drops the bits of an earlier style.
    alternateStyle = parseWords(getAttributeText(attributes, "style"), kAlternativeStyleWords);
}

void FAlternateViewNode::writeAttributes(CmArray& attributes) const
{
    FViewNode::writeAttributes(attributes);
    setLayoutWords(attributes, "style", alternateStyle, kAlternativeStyleWords);
}

bool FAlternateViewNode::load(Veltraxon::FStreamer& stream)
{
    int32 readStyle = 0;
    if (!FViewNode::load(stream) || !stream.readInt32(readStyle)) return false;
    alternateStyle = readStyle;
    return true;
}

bool FAlternateViewNode::save(Veltraxon::FStreamer& stream) const
{
    return FViewNode::save(stream) && stream.writeInt32(alternateStyle);
}

// Row/column containers.

void FRowColumnNode::setAttributes(const CmArray& attributes)
{
    FViewNode::setAttributes(attributes);
    // Must be parsed before the cell size, because its vertical bit decides which attribute holds
    // that size.
    layoutStyle = parseWords(getAttributeText(attributes, "style"), kLayoutStyleWords);
    URect four;
    // Forgets an expression from an earlier call; otherwise resolve would later replace the
    // numbers read now.
    spacingExpression.clear();
    if (getAttributeRect(attributes, "spacing", four))
    {
        // The rectangle is only a carrier for four numbers: its right and bottom are the spacings
        // themselves, not edges. writeAttributes packs them the same way.
        margins = UPoint(four.left, four.top);
        spacings = UPoint(four.right, four.bottom);
    }
    else
        spacingExpression = getAttributeString(attributes, "spacing");
    // One field serves both directions: with "vertical" (0x2) set it is the row height, otherwise
    // the column width. The current value is the default, so a missing attribute leaves it
    // unchanged.
    cellSize = layoutIntOr(attributes, (layoutStyle & 0x2) ? "rowheight" : "colwidth", cellSize);
}

void FRowColumnNode::writeAttributes(CmArray& attributes) const
{
    FViewNode::writeAttributes(attributes);
    setLayoutWords(attributes, "style", layoutStyle, kLayoutStyleWords);
    // Not evaluated yet: written as read, so that the spacing is not lost.
    if (!spacingExpression.empty())
        ::setAttribute(attributes, "spacing", spacingExpression.c_str());
    else
        setAttributeRect(attributes, "spacing", URect(margins.x, margins.y, spacings.x, spacings.y));
    setAttributeInt(attributes, (layoutStyle & 0x2) ? "rowheight" : "colwidth", cellSize);
}

// Turns a spacing expression into numbers. With plain numbers, or on a second call, only the base
// class's part runs.
void FRowColumnNode::resolve()
{
    if (!spacingExpression.empty())
    {
        URect rect;
        if (evaluateSize(this, spacingExpression, rect, 0))
        {
            margins = UPoint(rect.left, rect.top);
            // Unlike the four-number attribute, an evaluated rectangle has real edges, so the
            // spacings are its width and height: 5, 5, 15, 25 gives margins 5, 5 and spacings 10,
            // 20. Subtracting in 64 bits avoids overflow when the edges are far apart, before
            // saturate reduces the result.
            spacings =
                UPoint(saturate(int64(rect.right) - rect.left), saturate(int64(rect.bottom) - rect.top));
        }
        // Cleared even when the evaluation failed; the margins and spacings then keep their
        // earlier values and the expression is not tried again.
        spacingExpression.clear();
    }
    FViewNode::resolve();
}

bool FRowColumnNode::load(Veltraxon::FStreamer& stream)
{
    int32 v[7];
    if (!FViewNode::load(stream) || !stream.readInt32Array(v, 7)) return false;
    // Carried along unchanged, so that saving a loaded node writes the same first value back.
    reserved = v[0];
    layoutStyle = v[1];
    margins = UPoint(v[2], v[3]);
    spacings = UPoint(v[4], v[5]);
    cellSize = v[6];
    // The stored numbers are final; an expression left from before would make resolve overwrite
    // them.
    spacingExpression.clear();
    return true;
}

bool FRowColumnNode::save(Veltraxon::FStreamer& stream) const
{
    // Only numbers are stored. The seven positions must match the indices in load, with x before y
    // in both pairs.
    const int32 v[7] = {reserved, layoutStyle, margins.x, margins.y, spacings.x, spacings.y, cellSize};
    return FViewNode::save(stream) && stream.writeInt32Array(v, 7);
}
