/*
 * Moves the text elements between three forms: the attribute list of an XML element, the fields of
 * a node, and the binary record of the cache. setAttributes parses the list into fields and
 * writeAttributes turns them back into words, both through the word tables below; load and save do
 * the same for the record. Overrides run their base class first, because the record has no field
 * names and is read purely by position, and because the variants add their style bits to the ones
 * the text display has just assigned. The variants without load and save of their own keep their
 * extra bits in the shared style number, so the common record already carries them.
 */
#include "gui/description/ftextnodes.h"

#include "base/containers/cmarray.h"
#include "base/streams/fstreamer.h"
#include "gui/description/fattributesyntax.h"
#include "gui/description/fcontrolnodes.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/upen.h"

#include <cstring>

using namespace ControlNodes;

namespace
{

// The style is saved as a number, so changing a value here changes what existing records mean. The
// value of "popdown" has to stay equal to kPopDown, which the menu's methods test directly.
const UWordEntry kOptionMenuWords[] = {{"transparent", 0x200, 0},   {"nodropdown", 0x8000, 0},
                                       {"commandmenu", 0x20000, 0}, {"popdown", 0x10000, 0},
                                       {"menubreak", 0x80000, 0},   {"popupselect", 0x100000, 0},
                                       {"rollover", 0x200000, 0},   {"invisible", 0x400000, 0},
                                       {"hidefirst", 0x800000, 0},  {nullptr, 0, 0}};

// The four values together are 0x78000, the mask kRotationBits; a new rotation needs its bit in
// both places. The same bits mean other things in the menu table above, which is harmless because
// a node is read and written with its own class's table.
const UWordEntry kRotationWords[] = {{"rotate-90", 0x8000, 0},
                                     {"rotate-180", 0x10000, 0},
                                     {"rotate-270", 0x20000, 0},
                                     {"rotate-360", 0x40000, 0},
                                     {nullptr, 0, 0}};

// "updown" and "leftright" are bits of their own: "updown" is 1, not "up" and "down" together,
// which would be 4 + 8 = 12.
const UWordEntry kUpDownBoxWords[] = {{"updown", 1, 0},       {"leftright", 2, 0}, {"up", 4, 0},
                                      {"down", 8, 0},         {"left", 16, 0},     {"right", 32, 0},
                                      {"transparent", 64, 0}, {"repeat", 128, 0},  {nullptr, 0, 0}};

const UWordEntry kLabelWords[] = {{"autowidth", 1, 0}, {nullptr, 0, 0}};

const UWordEntry kTextEditorWords[] = {
    {"border", 1, 0}, {"wordwrap", 2, 0}, {"sync-on-detach", 4, 0}, {"sync-on-focus", 8, 0}, {nullptr, 0, 0}};

const UWordEntry kPathSelectorWords[] = {
    {"lable-top", 1, 0},   {"allow-open-packages", 8, 0}, {"hide-inactive", 2, 0}, {"path-must-exists", 4, 0},
    {"files-only", 16, 0}, {"dirs-only", 32, 0},          {nullptr, 0, 0}};

// Written back: the empty text for a left alignment, "center" for 0, else the words.
std::string leftDefaultJustification(int32 justification)
{
    // The empty text is right only where reading falls back to 1, as the label and the text view
    // do by passing 1 to readJustification. A 0 has to be written as a word, or it would come back
    // as 1.
    return justification == 1 ? std::string() : justificationText(justification);
}

} // namespace

// The text display.

FTextDisplayNode::~FTextDisplayNode()
{
    // Gives up the node's reference to the brush and makes no new one.
    setBackground(nullptr);
}

// Replaces the brush, which the node holds by one reference; null leaves the node without one. The
// old brush goes before the colour is read, so a colour living inside that brush must not be
// passed.
void FTextDisplayNode::setBackground(const UColor* color)
{
    if (backgroundBrush) backgroundBrush->release();
    backgroundBrush = color ? new UBrush(*color) : nullptr;
}

void FTextDisplayNode::setAttributes(const CmArray& attributes)
{
    FViewNode::setAttributes(attributes);
    // Assigned, not ORed, so that reading a second list drops the bits of the first. The variants
    // OR their own words in after this method has returned.
    textStyle = parseWords(getAttributeText(attributes, "style"), kControlStyleWords);
    // The default comes from a virtual method: an option menu falls back to 1, the other text
    // displays here to 0.
    justification = readJustification(attributes, defaultJustification());
    UColor color;
    // A list without a readable "bgcolor" also removes a brush set earlier.
    setBackground(getAttributeColor(attributes, "bgcolor", color) ? &color : nullptr);
    readDecimal(attributes, "displaywidth", displayWidth);
    units = getAttributeString(attributes, "units");
}

void FTextDisplayNode::writeAttributes(CmArray& attributes) const
{
    FViewNode::writeAttributes(attributes);
    // Writes only the words shared by all text displays. The variants append theirs to this same
    // attribute, so this must have run before them.
    setStyleWords(attributes, textStyle, kControlStyleWords);
    ::setAttribute(attributes, "just",
                   justification == defaultJustification() ? "" : justificationText(justification).c_str());
    if (backgroundBrush)
        setAttributeColor(attributes, "bgcolor", backgroundBrush->getColor());
    else
        ::setAttribute(attributes, "bgcolor", "");
    setAttributeInt(attributes, "displaywidth", displayWidth);
    ::setAttribute(attributes, "units", units.c_str());
}

// Reads in exactly the order save writes. After false the node may be partly filled, since the
// style and the alignment go straight into their fields.
bool FTextDisplayNode::load(Veltraxon::FStreamer& stream)
{
    int32 marker = 0;
    if (!FViewNode::load(stream) || !stream.readInt32(textStyle) || !stream.readInt32(justification) ||
        !stream.readInt32(marker))
        return false;
    // The marker tells whether a colour follows. Reading one after a 0 would take the display
    // width and the units for colour words and shift everything behind them.
    if (marker != 0)
    {
        UColor color;
        // The old brush stays until the whole colour has been read.
        if (!readColor(stream, color)) return false;
        setBackground(&color);
    }
    else
        setBackground(nullptr);
    return stream.readInt32(displayWidth) && readText(stream, units);
}

// The order is the base record, style, alignment, marker, the colour if the marker is 1, display
// width, units. Any change here needs the same change in load, and makes records already stored
// unreadable.
bool FTextDisplayNode::save(Veltraxon::FStreamer& stream) const
{
    if (!FViewNode::save(stream) || !stream.writeInt32(textStyle) || !stream.writeInt32(justification) ||
        !stream.writeInt32(backgroundBrush ? 1 : 0))
        return false;
    if (backgroundBrush && !writeColor(stream, backgroundBrush->getColor())) return false;
    return stream.writeInt32(displayWidth) && writeText(stream, units);
}

void FEditNode::setAttributes(const CmArray& attributes)
{
    FTextDisplayNode::setAttributes(attributes);
    // The same "style" text is parsed twice, with the shared table and with this one, and the bits
    // are united. Assigning here would lose the shared words.
    textStyle |= parseWords(getAttributeText(attributes, "style"), kNotificationWords);
}

void FEditNode::writeAttributes(CmArray& attributes) const
{
    FTextDisplayNode::writeAttributes(attributes);
    // Appends to the "style" that the base class has just set, so the two calls cannot change
    // places.
    appendStyleWords(attributes, textStyle, kNotificationWords);
}

void FValueBoxNode::setAttributes(const CmArray& attributes)
{
    FTextDisplayNode::setAttributes(attributes);
    // These bits overlap those of other variants. The record holds just the number, so it is the
    // class of the node that decides which words the bits stand for.
    textStyle |= parseWords(getAttributeText(attributes, "style"), kValueBoxStyleWords);
}

void FValueBoxNode::writeAttributes(CmArray& attributes) const
{
    FTextDisplayNode::writeAttributes(attributes);
    // Looks at the same number as the base class but with this class's table, adding the words the
    // shared table does not know.
    appendStyleWords(attributes, textStyle, kValueBoxStyleWords);
}

void FOptionMenuNode::setAttributes(const CmArray& attributes)
{
    FTextDisplayNode::setAttributes(attributes);
    const char* style = getAttributeText(attributes, "style");
    // Popping down is the default, so the bit is added below whenever "popdown" occurs nowhere in
    // the style. The style "rollover" gives 0x200000 here and ends with 0x210000, as does an added
    // "popdown" word.
    textStyle |= parseWords(style, kOptionMenuWords);
    // A plain substring test: "nopopdown" keeps a menu from popping down.
    if (!style || !std::strstr(style, "popdown")) textStyle |= kPopDown;
    UPoint position;
    int32 width = 0, height = 0;
    // Without a readable "popup-size" the rectangle is left as it was.
    if (getAttributeSize(attributes, "popup-size", position, width, height))
        popupRect = rectFromSize(position, width, height);
}

void FOptionMenuNode::writeAttributes(CmArray& attributes) const
{
    FTextDisplayNode::writeAttributes(attributes);
    // The style number holds the pop-down default as a set bit, so a menu that never named it is
    // written with its word.
    appendStyleWords(attributes, textStyle, kOptionMenuWords);
    // Without this word the menu would pop down again when read back.
    if ((textStyle & kPopDown) == 0) appendAttribute(attributes, "style", "nopopdown", '|');
    setAttributeSizeOfRect(attributes, "popup-size", popupRect);
}

void FBitmapTextDisplayNode::setAttributes(const CmArray& attributes)
{
    FTextDisplayNode::setAttributes(attributes);
    // Uses the first-word parser because the rotations exclude each other, unlike the other style
    // words, which combine.
    textStyle |= parseFirstWord(getAttributeText(attributes, "style"), kRotationWords);
    bitmapFontName = getAttributeString(attributes, "bitmapfont");
}

void FBitmapTextDisplayNode::writeAttributes(CmArray& attributes) const
{
    FTextDisplayNode::writeAttributes(attributes);
    // The mask strips the other style bits, which would spoil the lookup: a style of 0x10002 is
    // looked up as 0x10000, "rotate-180". Without a rotation the empty text is appended.
    const char* rotation = wordForValue(textStyle & kRotationBits, kRotationWords);
    appendAttribute(attributes, "style", rotation ? rotation : "", '|');
    ::setAttribute(attributes, "bitmapfont", bitmapFontName.c_str());
}

bool FBitmapTextDisplayNode::load(Veltraxon::FStreamer& stream)
{
    // The font name stands behind the complete text display record; a failure there stops the
    // reading before it.
    return FTextDisplayNode::load(stream) && readText(stream, bitmapFontName);
}

bool FBitmapTextDisplayNode::save(Veltraxon::FStreamer& stream) const
{
    // Must stay last, where load expects it.
    return FTextDisplayNode::save(stream) && writeText(stream, bitmapFontName);
}

// Up/down boxes.

void FUpDownBoxNode::setAttributes(const CmArray& attributes)
{
    FViewNode::setAttributes(attributes);
    // Up/down boxes share no style words with the text displays, so one table covers the whole
    // number.
    boxStyle = parseWords(getAttributeText(attributes, "style"), kUpDownBoxWords);
}

void FUpDownBoxNode::writeAttributes(CmArray& attributes) const
{
    FViewNode::writeAttributes(attributes);
    // Sets the attribute instead of appending, as no base class has written style words for this
    // node.
    setStyleWords(attributes, boxStyle, kUpDownBoxWords);
}

bool FUpDownBoxNode::load(Veltraxon::FStreamer& stream)
{
    // One number follows the view's record.
    return FViewNode::load(stream) && stream.readInt32(boxStyle);
}

bool FUpDownBoxNode::save(Veltraxon::FStreamer& stream) const
{
    return FViewNode::save(stream) && stream.writeInt32(boxStyle);
}

// Labels and text views.

void FLabelNode::setAttributes(const CmArray& attributes)
{
    FViewNode::setAttributes(attributes);
    // The default is given directly, since labels have no virtual defaultJustification; it matches
    // the field's initial value.
    justification = readJustification(attributes, 1);
    labelStyle = parseWords(getAttributeText(attributes, "style"), kLabelWords);
}

void FLabelNode::writeAttributes(CmArray& attributes) const
{
    FViewNode::writeAttributes(attributes);
    ::setAttribute(attributes, "just", leftDefaultJustification(justification).c_str());
    setStyleWords(attributes, labelStyle, kLabelWords);
}

bool FLabelNode::load(Veltraxon::FStreamer& stream)
{
    // Style first, then alignment, although the fields are declared the other way round. Both are
    // plain 32-bit numbers, so a swapped order would go unnoticed and simply exchange the values.
    return FViewNode::load(stream) && stream.readInt32(labelStyle) && stream.readInt32(justification);
}

bool FLabelNode::save(Veltraxon::FStreamer& stream) const
{
    return FViewNode::save(stream) && stream.writeInt32(labelStyle) && stream.writeInt32(justification);
}

void FTextViewNode::setAttributes(const CmArray& attributes)
{
    FViewNode::setAttributes(attributes);
    // The 1 here, the field's initial value and the text left out by leftDefaultJustification have
    // to agree, or an unaligned view would change when written and read back.
    justification = readJustification(attributes, 1);
}

void FTextViewNode::writeAttributes(CmArray& attributes) const
{
    FViewNode::writeAttributes(attributes);
    ::setAttribute(attributes, "just", leftDefaultJustification(justification).c_str());
}

bool FTextViewNode::load(Veltraxon::FStreamer& stream)
{
    return FViewNode::load(stream) && stream.readInt32(justification);
}

bool FTextViewNode::save(Veltraxon::FStreamer& stream) const
{
    // The alignment is all a text view adds to the view's record.
    return FViewNode::save(stream) && stream.writeInt32(justification);
}

// Text editors and path selectors.

FEditorViewFields::~FEditorViewFields()
{
    // The colour object is held by one reference, given back here; copying is deleted in the class
    // so that two holders cannot release the same one.
    if (backgroundColor) backgroundColor->release();
}

// The caller passes the word table, the one thing in which the two elements differ. Both fields
// are replaced, so nothing of an earlier list survives.
void FEditorViewFields::read(const CmArray& attributes, const UWordEntry* words)
{
    style = parseWords(getAttributeText(attributes, "style"), words);
    if (backgroundColor) backgroundColor->release();
    // Cleared at once, because without "bgcolor" nothing assigns the pointer again and the
    // destructor would release it twice.
    backgroundColor = nullptr;
    UColor color;
    if (getAttributeColor(attributes, "bgcolor", color)) backgroundColor = new UColor(color);
}

void FEditorViewFields::write(CmArray& attributes, const UWordEntry* words) const
{
    setStyleWords(attributes, style, words);
    if (backgroundColor)
        setAttributeColor(attributes, "bgcolor", *backgroundColor);
    else
        ::setAttribute(attributes, "bgcolor", "");
}

// The old colour is dropped only after the style and the marker have been read. If the colour
// itself then fails, the result is false and the fields have no colour.
bool FEditorViewFields::load(Veltraxon::FStreamer& stream)
{
    int32 marker = 0;
    if (!stream.readInt32(style) || !stream.readInt32(marker)) return false;
    if (backgroundColor) backgroundColor->release();
    backgroundColor = nullptr;
    if (marker == 0) return true;
    UColor color;
    if (!readColor(stream, color)) return false;
    backgroundColor = new UColor(color);
    return true;
}

bool FEditorViewFields::save(Veltraxon::FStreamer& stream) const
{
    // Writes 1 when a colour follows and 0 when the record ends here, which is what load branches
    // on.
    if (!stream.writeInt32(style) || !stream.writeInt32(backgroundColor ? 1 : 0)) return false;
    return !backgroundColor || writeColor(stream, *backgroundColor);
}

// Defines the four overrides of a class that has a member called fields. The table is used for
// attributes only; the record has the same layout for both classes, the view's part followed by
// the style, the marker and an optional colour.
#define QUIVRA_EDITOR_VIEW_NODE_BODY(Class, words)                                                           \
    void Class::setAttributes(const CmArray& attributes)                                                     \
    {                                                                                                        \
        FViewNode::setAttributes(attributes);                                                                \
        fields.read(attributes, words);                                                                      \
    }                                                                                                        \
    void Class::writeAttributes(CmArray& attributes) const                                                   \
    {                                                                                                        \
        FViewNode::writeAttributes(attributes);                                                              \
        fields.write(attributes, words);                                                                     \
    }                                                                                                        \
    bool Class::load(Veltraxon::FStreamer& stream)                                                           \
    {                                                                                                        \
        return FViewNode::load(stream) && fields.load(stream);                                               \
    }                                                                                                        \
    bool Class::save(Veltraxon::FStreamer& stream) const                                                     \
    {                                                                                                        \
        return FViewNode::save(stream) && fields.save(stream);                                               \
    }

// The class names must match those declared through QUIVRA_EDITOR_VIEW_NODE in the header. A new
// style word belongs in the table given here.
QUIVRA_EDITOR_VIEW_NODE_BODY(FTextEditorNode, kTextEditorWords)
QUIVRA_EDITOR_VIEW_NODE_BODY(FPathSelectorNode, kPathSelectorWords)
#undef QUIVRA_EDITOR_VIEW_NODE_BODY
