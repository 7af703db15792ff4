/*
 * Carries the options of four container view nodes between attribute lists, the nodes' own fields
 * and binary stream records. setAttributes turns option words into numbers through the word
 * tables, and writeAttributes turns them back through the same tables. save and load have to agree
 * field for field, because these fields are stored without names, and both start with the
 * FViewNode part. load reads into locals and assigns after its last read succeeds, so a short
 * record leaves the class's own fields as they were, though the base part may have changed by
 * then.
 */
#include "gui/description/fcontainernodes.h"

#include "base/containers/cmarray.h"
#include "base/streams/fstreamer.h"
#include "gui/description/flayoutnodes.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/upen.h"
#include "gui/schemes/uscheme.h"

// The words have separate bits and can be combined: title with static-expand is 0x1 | 0x8 = 0x9.
// The numbers themselves go into saved records, so giving a word another bit changes what existing
// records mean.
const UWordEntry kExpandStyleWords[] = {{"exchange", 0x2, 0},      {"title", 0x1, 0},
                                        {"static-expand", 0x8, 0}, {"title-expand", 0x10, 0},
                                        {"start-expand", 0x4, 0},  {nullptr, 0, 0}};

// Read as the first word of the table found in the text, so the table's
// order decides, not the text's.
const UWordEntry kDecorTypeWords[] = {
    {"workarea", 0, 0},        {"dialogframe", 2, 0}, {"groupframe", 3, 0},       {"solidrect", -1, 0},
    {"solidroundrect", -2, 0}, {"framerect", -3, 0},  {"invisible", -4, 0},       {"mousedowntrue", -5, 0},
    {"wheelmovetrue", -6, 0},  {"separator", 17, 0},  {"toptab-inactive", 14, 0}, {nullptr, 0, 0}};

// The bit is the one getBrush tests, hence the shared constant.
const UWordEntry kDecorModeWords[] = {{"refresh-color", FFrameDecorNode::kRefreshColor, 0}, {nullptr, 0, 0}};

// The bits for tabsBottom and hideFrame are repeated as kTabsBottom and kHideFrame in the class
// and must stay equal to them. For example, tabsTop with hideFrame is 0x9, and isTabView finds 0x8
// in it.
const UWordEntry kPaneStyleWords[] = {
    {"tabsTop", 0x1, 0},     {"tabsBottom", 0x2, 0},    {"hideTabs", 0x4, 0}, {"hideFrame", 0x8, 0},
    {"skipResize", 0x10, 0}, {"respectValue", 0x20, 0}, {nullptr, 0, 0}};

const UWordEntry kScrollStyleWords[] = {{"hscroll", 0x1, 0},
                                        {"vscroll", 0x2, 0},
                                        {"title", 0x8, 0},
                                        {"border", 0x10, 0},
                                        {"outline", 0x20, 0},
                                        {"movetitle", 0x40, 0},
                                        {"transparent", 0x80, 0},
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

namespace
{

// The attribute is set even when the flags yield no words; it then holds an empty text.
void setWords(CmArray& attributes, const char* name, int32 flags, const UWordEntry* table)
{
    std::string words;
    writeWords(words, flags, table);
    ::setAttribute(attributes, name, words.c_str());
}

// Stores red, green and blue as 16-bit values in that order and nothing else of the colour.
// readContainerColor depends on this layout.
bool writeContainerColor(Veltraxon::FStreamer& stream, const UColor& color)
{
    return stream.writeChar16(color.getRed()) && stream.writeChar16(color.getGreen()) &&
           stream.writeChar16(color.getBlue());
}

bool readContainerColor(Veltraxon::FStreamer& stream, UColor& color)
{
    // Locals keep the caller's colour whole: if blue can't be read, red and green are not applied
    // either.
    char16 red = 0, green = 0, blue = 0;
    if (!stream.readChar16(red) || !stream.readChar16(green) || !stream.readChar16(blue)) return false;
    color.setChannels(uint16(red), uint16(green), uint16(blue));
    return true;
}

// "%d": a text without an integer gives the same as no attribute.
int32 intOr(const CmArray& attributes, const char* name, int32 defaultValue)
{
    int32 value = defaultValue;
    // Returns the default on failure whatever the scan may have left in value.
    return scanLeadingInt(getAttributeText(attributes, name), value) ? value : defaultValue;
}

} // namespace

// Expandable.

void FExpandViewNode::setAttributes(const CmArray& attributes)
{
    FViewNode::setAttributes(attributes);
    expandStyle = parseWords(getAttributeText(attributes, "style"), kExpandStyleWords);
    expandTemplate = getAttributeString(attributes, "expandtemplate");
    expandId = getAttributeString(attributes, "id");
}

void FExpandViewNode::writeAttributes(CmArray& attributes) const
{
    // The base goes first, so where both use the same attribute name the entry set here replaces
    // the base's.
    FViewNode::writeAttributes(attributes);
    setWords(attributes, "style", expandStyle, kExpandStyleWords);
    ::setAttribute(attributes, "expandtemplate", expandTemplate.c_str());
    ::setAttribute(attributes, "id", expandId.c_str());
}

bool FExpandViewNode::load(Veltraxon::FStreamer& stream)
{
    int32 readStyle = 0;
    std::string readTemplate, readId;
    // The order is that of save: style, template, id.
    if (!FViewNode::load(stream) || !stream.readInt32(readStyle) || !readText(stream, readTemplate) ||
        !readText(stream, readId))
        return false;
    expandStyle = readStyle;
    expandTemplate = readTemplate;
    expandId = readId;
    return true;
}

bool FExpandViewNode::save(Veltraxon::FStreamer& stream) const
{
    return FViewNode::save(stream) && stream.writeInt32(expandStyle) && writeText(stream, expandTemplate) &&
           writeText(stream, expandId);
}

// Decor.

FFrameDecorNode::~FFrameDecorNode()
{
    setKeptBrush(nullptr);
}

void FFrameDecorNode::setKeptBrush(UBrush* newBrush)
{
    // The node takes over the caller's reference without adding one, and gives up the one it held.
    // Passing null just drops the brush. Don't pass the brush already kept, since its reference is
    // released before it is stored again.
    if (brush) brush->release();
    brush = newBrush;
}

void FFrameDecorNode::setAttributes(const CmArray& attributes)
{
    FViewNode::setAttributes(attributes);
    decorType = parseFirstWord(getAttributeText(attributes, "style"), kDecorTypeWords);
    decorMode = parseFirstWord(getAttributeText(attributes, "mode"), kDecorModeWords);
    bgcolorName = getAttributeString(attributes, "bgcolor");
    // Dropped before the colour is read, so that setting attributes without a usable bgcolor
    // leaves no brush from an earlier call. The name stays even then, for getBrush to look up and
    // writeAttributes to write back.
    setKeptBrush(nullptr);
    UColor color;
    if (getAttributeColor(attributes, "bgcolor", color)) setKeptBrush(new UBrush(color));
}

void FFrameDecorNode::writeAttributes(CmArray& attributes) const
{
    FViewNode::writeAttributes(attributes);
    // The value must equal a row's exactly: 17 gives separator, while 5 has no row and gives an
    // empty style.
    const char* word = wordForValue(decorType, kDecorTypeWords);
    ::setAttribute(attributes, "style", word ? word : "");
    // The name as read, so that a scheme colour stays a scheme colour; a
    // brush without a name (from the cache) is written as its colour.
    if (!bgcolorName.empty())
        ::setAttribute(attributes, "bgcolor", bgcolorName.c_str());
    else if (brush)
        setAttributeColor(attributes, "bgcolor", brush->getColor());
    else
        ::setAttribute(attributes, "bgcolor", "");
    // Mode 0 leaves the attribute out, and so does a value without a row.
    const char* mode = wordForValue(decorMode, kDecorModeWords);
    if (decorMode != 0 && mode) ::setAttribute(attributes, "mode", mode);
}

bool FFrameDecorNode::load(Veltraxon::FStreamer& stream)
{
    int32 readType = 0, hasBrush = 0, readMode = 0;
    UColor color;
    if (!FViewNode::load(stream) || !stream.readInt32(readType) || !stream.readInt32(hasBrush)) return false;
    // The colour is in the record only when the flag is not 0. A dialogframe without a brush is
    // stored as 2, 0, mode, so reading a colour regardless would swallow the mode.
    if (hasBrush != 0 && !readContainerColor(stream, color)) return false;
    if (!stream.readInt32(readMode)) return false;
    decorType = readType;
    decorMode = readMode;
    // The record has no colour name, and one left from before would take precedence over the
    // loaded brush in writeAttributes.
    bgcolorName.clear();
    setKeptBrush(hasBrush != 0 ? new UBrush(color) : nullptr);
    return true;
}

bool FFrameDecorNode::save(Veltraxon::FStreamer& stream) const
{
    if (!FViewNode::save(stream) || !stream.writeInt32(decorType) || !stream.writeInt32(brush ? 1 : 0))
        return false;
    if (brush && !writeContainerColor(stream, brush->getColor())) return false;
    return stream.writeInt32(decorMode);
}

bool FFrameDecorNode::getBrush(UBrush& out) const
{
    // Tested before the kept brush, which plays no part in this mode.
    if (decorMode & kRefreshColor)
    {
        UScheme* scheme = UScheme::getDefault();
        // Without a default scheme the result is still true and the caller's brush keeps its
        // colour, so callers should pass in a brush that is already usable.
        if (!scheme) return true;
        // A name that has an index is read from that slot; a negative result means the name is
        // looked up among the scheme's colours instead.
        const int32 slot = UScheme::colorIndexFromName(bgcolorName.c_str());
        UColor color;
        if (slot >= 0)
            color = scheme->getColor(slot);
        else if (!scheme->findColor(bgcolorName.c_str(), color))
            return true;
        // Changes just the colour, whereas the kept brush below is copied whole over the caller's.
        out.setColor(color);
        return true;
    }
    if (!brush) return false;
    out = *brush;
    return true;
}

// Multi-pane.

void FMultiPaneNode::setAttributes(const CmArray& attributes)
{
    FViewNode::setAttributes(attributes);
    paneStyle = parseWords(getAttributeText(attributes, "style"), kPaneStyleWords);
    // -1 stands for no width given; getTabWidth's users ignore it, as they do 0.
    tabWidth = intOr(attributes, "tabwidth", -1);
}

void FMultiPaneNode::writeAttributes(CmArray& attributes) const
{
    FViewNode::writeAttributes(attributes);
    // Every word, so that a combination of flags reads back as itself.
    setWords(attributes, "style", paneStyle, kPaneStyleWords);
    // Written even when it is -1, which reads back as the same -1.
    setAttributeInt(attributes, "tabwidth", tabWidth);
}

bool FMultiPaneNode::load(Veltraxon::FStreamer& stream)
{
    // Style first, then tab width, as in save; neither field changes unless both are read.
    int32 v[2];
    if (!FViewNode::load(stream) || !stream.readInt32Array(v, 2)) return false;
    paneStyle = v[0];
    tabWidth = v[1];
    return true;
}

bool FMultiPaneNode::save(Veltraxon::FStreamer& stream) const
{
    const int32 v[2] = {paneStyle, tabWidth};
    return FViewNode::save(stream) && stream.writeInt32Array(v, 2);
}

// Scroll view.

FScrollViewNode::~FScrollViewNode()
{
    setBackgroundColor(nullptr);
}

void FScrollViewNode::setBackgroundColor(UColor* color)
{
    // Ownership works as in setKeptBrush: the new colour's reference passes to the node and the
    // old one is released.
    if (backgroundColor) backgroundColor->release();
    backgroundColor = color;
}

void FScrollViewNode::setAttributes(const CmArray& attributes)
{
    FViewNode::setAttributes(attributes);
    // Words add to the bits already held: with 0x1 set, vscroll gives 0x3. Calling this again
    // therefore clears no flag, and a list without a usable bgcolor likewise keeps the earlier
    // colour.
    scrollStyle |= parseWords(getAttributeText(attributes, "style"), kScrollStyleWords);
    horizontalValue = getAttributeString(attributes, "horizontal-value");
    verticalValue = getAttributeString(attributes, "vertical-value");
    childTemplate = getAttributeString(attributes, "child");
    UColor color;
    if (getAttributeColor(attributes, "bgcolor", color)) setBackgroundColor(new UColor(color));
}

void FScrollViewNode::writeAttributes(CmArray& attributes) const
{
    FViewNode::writeAttributes(attributes);
    setWords(attributes, "style", scrollStyle, kScrollStyleWords);
    ::setAttribute(attributes, "horizontal-value", horizontalValue.c_str());
    ::setAttribute(attributes, "vertical-value", verticalValue.c_str());
    ::setAttribute(attributes, "child", childTemplate.c_str());
    if (backgroundColor) setAttributeColor(attributes, "bgcolor", *backgroundColor);
}

bool FScrollViewNode::load(Veltraxon::FStreamer& stream)
{
    int32 readStyle = 0;
    std::string readHorizontal, readVertical, readChild;
    UColor color;
    if (!FViewNode::load(stream) || !stream.readInt32(readStyle) || !readText(stream, readHorizontal) ||
        !readText(stream, readVertical) || !readText(stream, readChild) || !readContainerColor(stream, color))
        return false;
    scrollStyle = readStyle;
    horizontalValue = readHorizontal;
    verticalValue = readVertical;
    childTemplate = readChild;
    // The record has no flag for a missing colour, so a loaded node owns one from here on and
    // writeAttributes will write a bgcolor for it.
    setBackgroundColor(new UColor(color));
    return true;
}

bool FScrollViewNode::save(Veltraxon::FStreamer& stream) const
{
    // Stands in when the node has no colour. Something must be written in its place, as load reads
    // three channels unconditionally and would otherwise take them from whatever follows.
    const UColor standard(UColor::kWhite);
    return FViewNode::save(stream) && stream.writeInt32(scrollStyle) && writeText(stream, horizontalValue) &&
           writeText(stream, verticalValue) && writeText(stream, childTemplate) &&
           writeContainerColor(stream, backgroundColor ? *backgroundColor : standard);
}

const FTagNode* FScrollViewNode::findContent() const
{
    // With no template named, the node itself is the parent whose children are scrolled. Null
    // comes back when there is no description or it has no such template, so callers must check
    // even if makesView is true.
    if (childTemplate.empty()) return this;
    UIDescription* description = getDescription();
    return description ? description->findTemplate(childTemplate.c_str()) : nullptr;
}
