/*
 * Moves the options of the control and button elements between three forms: attribute lists, node
 * fields and binary records. Most nodes parse their attributes into fields once, write them back
 * from those fields, and save and load them after the view node's own data. A record carries no
 * field names, so each load must read in exactly the order its save wrote. The control node works
 * differently: it keeps the whole list and parses an option only when a getter asks for it. The
 * ControlNodes helpers hold the rules for fallbacks and style words that these nodes have in
 * common.
 */
#include "gui/description/fcontrolnodes.h"

#include "base/containers/cmarray.h"
#include "base/streams/fstreamer.h"
#include "base/strings/fstring.h"
#include "base/strings/vstring.h"
#include "gui/graphics/ucolor.h"

namespace
{

// The mode and the flags of a check box have separate tables because one mode is picked with
// parseFirstWord, while the flags are ORed. Bit 0 is kept out of the flag table for that reason.
const UWordEntry kCheckBoxModeWords[] = {{"cross", 1, 0}, {nullptr, 0, 0}};
const UWordEntry kCheckBoxFlagWords[] = {{"radio", 2, 0}, {"usefont", 4, 0}, {"push", 8, 0}, {nullptr, 0, 0}};
// The values equal FRadioGroupNode::Orientation. They are choices and not bits: "bySubView" is 3,
// which is also 1 | 2, so this table has to be read with parseFirstWord.
const UWordEntry kRadioGroupAlignWords[] = {
    {"vert", 1, 0}, {"horiz", 2, 0}, {"bySubView", 3, 0}, {nullptr, 0, 0}};
const UWordEntry kRadioGroupStyleWords[] = {{"respectValue", 1, 0}, {nullptr, 0, 0}};

} // namespace

// Helpers of the control families.

namespace ControlNodes
{

int32 readJustification(const CmArray& attributes, int32 fallback)
{
    const char* text = getAttributeText(attributes, "just");
    if (!text) return fallback;
    // "center" has to be caught before the table is used, because a result of 0 from parseWords is
    // taken below to mean that no word was found.
    if (std::string(text) == "center") return 0;
    const int32 words = parseWords(text, kAlignmentWords);
    return words != 0 ? words : fallback;
}

std::string justificationText(int32 justification)
{
    if (justification == 0) return "center";
    std::string words;
    writeWords(words, justification, kAlignmentWords);
    return words;
}

// Expects the caller to have written the leading word first. A switch or check box sets its mode
// word, then adds its flags here, as in "cross" followed by "|push".
void appendStyleWords(CmArray& attributes, int32 flags, const UWordEntry* table)
{
    std::string words;
    writeWords(words, flags, table);
    appendAttribute(attributes, "style", words.c_str(), '|');
}

// Replaces whatever "style" held, where appendStyleWords extends it. When both are used on one
// list, this one has to come first.
void setStyleWords(CmArray& attributes, int32 flags, const UWordEntry* table)
{
    std::string words;
    writeWords(words, flags, table);
    ::setAttribute(attributes, "style", words.c_str());
}

void readOffset(const CmArray& attributes, const char* name, UPoint& point)
{
    getAttributePoint(attributes, name, point);
}

void readDecimal(const CmArray& attributes, const char* name, int32& field)
{
    // The scan fills a local, so a failed one cannot disturb the field or its default.
    int32 value = 0;
    if (scanLeadingInt(getAttributeText(attributes, name), value)) field = value;
}

bool writeColor(Veltraxon::FStreamer& stream, const UColor& color)
{
    return stream.writeInt16u(color.getRed()) && stream.writeInt16u(color.getGreen()) &&
           stream.writeInt16u(color.getBlue());
}

// The color is assigned only after all three words have arrived; a short stream leaves it as it
// was.
bool readColor(Veltraxon::FStreamer& stream, UColor& color)
{
    uint16 r = 0, g = 0, b = 0;
    if (!stream.readInt16u(r) || !stream.readInt16u(g) || !stream.readInt16u(b)) return false;
    color = UColor(r, g, b);
    return true;
}

bool writeText16(Veltraxon::FStreamer& stream, const Veltraxon::String& text)
{
    return FString::writeString(stream, text);
}

} // namespace ControlNodes

using namespace ControlNodes;

// The control element.

void FControlNode::setAttributes(const CmArray& attributes)
{
    FViewNode::setAttributes(attributes);
    // The complete list is held, including attributes the view node has no field for, so they
    // survive to writeAttributes and the record.
    keepAttributes(attributes);
}

void FControlNode::writeAttributes(CmArray& attributes) const
{
    // The copied list goes in first, so that the view node's present values are applied on top of
    // the text kept from parsing.
    if (kept) copyAttributes(attributes, *kept);
    FViewNode::writeAttributes(attributes);
    if (!getAttributeText(attributes, "class")) ::setAttribute(attributes, "class", "");
}

bool FControlNode::isValid() const
{
    // Only the presence of the attribute is tested, not what its text says.
    return kept && getAttributeText(*kept, "class");
}

bool FControlNode::load(Veltraxon::FStreamer& stream)
{
    if (!FViewNode::load(stream)) return false;
    // Pairs read before a failure stay: the reader discards the node anyway.
    if (kept) kept->releaseRef();
    // The node gives up its reference to the old list and starts an empty one, so loading into a
    // used node does not mix two sets of attributes.
    kept = newAttributeList();
    return loadAttributes(*kept, stream);
}

bool FControlNode::save(Veltraxon::FStreamer& stream) const
{
    if (!FViewNode::save(stream)) return false;
    // load reads a list in every case, so a node that keeps none still has to put one in the
    // record; the zero stands for an empty list.
    if (!kept) return stream.writeInt32(0);
    return saveAttributes(*kept, stream);
}

// Absent and empty attributes look the same to the caller: both return false, and `out` is
// overwritten with an empty string.
bool FControlNode::getStringAttribute(const char* key, std::string& out) const
{
    const char* text = kept ? getAttributeText(*kept, key) : nullptr;
    out = text ? text : "";
    return !out.empty();
}

// Absent or empty text returns false and leaves `value` alone. Text that does not start with a
// number returns true with 0, so "abc" gives 0 and "12px" gives 12.
bool FControlNode::getIntAttribute(const char* key, int32& value) const
{
    const char* text = kept ? getAttributeText(*kept, key) : nullptr;
    if (!text || !*text) return false;
    if (!scanLeadingInt(text, value)) value = 0;
    return true;
}

// `value` is 0 whenever this returns false. True only says that there was style text; its words
// may still all be unknown and give 0.
bool FControlNode::getStyle(int32& value) const
{
    std::string text;
    value = 0;
    if (!getStringAttribute("style", text)) return false;
    value = parseWords(text.c_str(), kControlStyleWords);
    return true;
}

// The same text is parsed twice, once per table, and the bits are merged, so one "style" may mix
// control words with notification words.
bool FControlNode::getStyleAndNotify(int32& value) const
{
    if (!getStyle(value)) return false;
    std::string text;
    getStringAttribute("style", text);
    value |= parseWords(text.c_str(), kNotificationWords);
    return true;
}

// One mode word is chosen and any number of flags are ORed in, the same reading
// FSwitchNode::setAttributes uses.
bool FControlNode::getButtonStyle(int32& value) const
{
    std::string text;
    value = 0;
    if (!getStringAttribute("style", text)) return false;
    value = parseFirstWord(text.c_str(), kButtonModeWords) | parseWords(text.c_str(), kButtonFlagWords);
    return true;
}

// There is no fallback here, unlike readJustification: unknown words return true with 0, the same
// as "center". Without text, `value` is left untouched.
bool FControlNode::getJustification(int32& value) const
{
    std::string text;
    if (!getStringAttribute("just", text)) return false;
    value = text == "center" ? 0 : parseWords(text.c_str(), kAlignmentWords);
    return true;
}

// Help buttons.

void FHelpButtonNode::setAttributes(const CmArray& attributes)
{
    FViewNode::setAttributes(attributes);
    locator = getAttributeString(attributes, "locator");
}

void FHelpButtonNode::writeAttributes(CmArray& attributes) const
{
    FViewNode::writeAttributes(attributes);
    ::setAttribute(attributes, "locator", locator.c_str());
}

bool FHelpButtonNode::load(Veltraxon::FStreamer& stream)
{
    return FViewNode::load(stream) && readText(stream, locator);
}

bool FHelpButtonNode::save(Veltraxon::FStreamer& stream) const
{
    return FViewNode::save(stream) && writeText(stream, locator);
}

// Switches.

const char* const FSwitchNode::kEventNames[kEventCount] = {"onMouseover", "onMouseout", "onMousedown",
                                                           "onMouseup",   "onSwitchon", "onSwitchoff"};

// An index out of range yields a shared empty string, so the returned reference is valid for any
// argument.
const std::string& FSwitchNode::getEventScript(int32 event) const
{
    static const std::string none;
    return event >= 0 && event < kEventCount ? eventScripts[event] : none;
}

bool FSwitchNode::hasEventScripts() const
{
    for (const std::string& script : eventScripts)
        if (!script.empty()) return true;
    return false;
}

void FSwitchNode::setAttributes(const CmArray& attributes)
{
    FViewNode::setAttributes(attributes);
    // Without the attribute the style keeps its value, which is 1 on a new node. With it, mode and
    // flags are both replaced.
    if (const char* text = getAttributeText(attributes, "style"))
        switchStyle = parseFirstWord(text, kButtonModeWords) | parseWords(text, kButtonFlagWords);
    justification = readJustification(attributes, 0);
    bitmapName = getAttributeString(attributes, "bitmap");
    iconName = getAttributeString(attributes, "icon");
    blinkName = getAttributeString(attributes, "blink");
    for (int32 i = 0; i < kEventCount; ++i)
        eventScripts[i] = getAttributeString(attributes, kEventNames[i]);
    readOffset(attributes, "offset", offset);
}

void FSwitchNode::writeAttributes(CmArray& attributes) const
{
    FViewNode::writeAttributes(attributes);
    // The mode is looked up as a whole number and the flags bit by bit, hence the split: 0x8001
    // gives mode 1 and flags 0x8000. The mode word is set first because the flags are appended to
    // it.
    const char* mode = wordForValue(switchStyle & kModeMask, kButtonModeWords);
    ::setAttribute(attributes, "style", mode ? mode : "");
    appendStyleWords(attributes, switchStyle & ~kModeMask, kButtonFlagWords);
    ::setAttribute(attributes, "just", justification == 0 ? "" : justificationText(justification).c_str());
    ::setAttribute(attributes, "bitmap", bitmapName.c_str());
    ::setAttribute(attributes, "icon", iconName.c_str());
    ::setAttribute(attributes, "blink", blinkName.c_str());
    for (int32 i = 0; i < kEventCount; ++i)
        ::setAttribute(attributes, kEventNames[i], eventScripts[i].c_str());
    setAttributePoint(attributes, "offset", offset);
}

// The offset is not part of the record.
bool FSwitchNode::load(Veltraxon::FStreamer& stream)
{
    int32 marker = 0;
    if (!FViewNode::load(stream) || !stream.readInt32(switchStyle) || !stream.readInt32(justification) ||
        !readText(stream, bitmapName) || !readText(stream, iconName) || !readText(stream, blinkName) ||
        !stream.readInt32(marker))
        return false;
    // The marker is a yes or no, not a count. When it is 0 no scripts follow, and the loop still
    // clears the old ones.
    for (std::string& script : eventScripts)
    {
        script.clear();
        if (marker != 0 && !readText(stream, script)) return false;
    }
    return true;
}

bool FSwitchNode::save(Veltraxon::FStreamer& stream) const
{
    const bool scripts = hasEventScripts();
    if (!FViewNode::save(stream) || !stream.writeInt32(switchStyle) || !stream.writeInt32(justification) ||
        !writeText(stream, bitmapName) || !writeText(stream, iconName) || !writeText(stream, blinkName) ||
        !stream.writeInt32(scripts ? 1 : 0))
        return false;
    // Once one script exists all of them are written, empty ones too, since load then expects a
    // text for every event.
    if (scripts)
        for (const std::string& script : eventScripts)
            if (!writeText(stream, script)) return false;
    return true;
}

// Check boxes.

void FCheckBoxNode::setAttributes(const CmArray& attributes)
{
    FViewNode::setAttributes(attributes);
    // "cross|push" gives 1 | 8 = 9. Without the attribute the old style stays.
    if (const char* text = getAttributeText(attributes, "style"))
        checkStyle = parseFirstWord(text, kCheckBoxModeWords) | parseWords(text, kCheckBoxFlagWords);
    bitmapName = getAttributeString(attributes, "bitmap");
}

void FCheckBoxNode::writeAttributes(CmArray& attributes) const
{
    FViewNode::writeAttributes(attributes);
    ::setAttribute(attributes, "style", (checkStyle & 1) != 0 ? "cross" : "");
    // The whole style can be passed without masking, because the flag table has no row for bit 0:
    // 9 adds just "push" after "cross".
    appendStyleWords(attributes, checkStyle, kCheckBoxFlagWords);
    ::setAttribute(attributes, "bitmap", bitmapName.c_str());
}

bool FCheckBoxNode::load(Veltraxon::FStreamer& stream)
{
    return FViewNode::load(stream) && stream.readInt32(checkStyle) && readText(stream, bitmapName);
}

bool FCheckBoxNode::save(Veltraxon::FStreamer& stream) const
{
    return FViewNode::save(stream) && stream.writeInt32(checkStyle) && writeText(stream, bitmapName);
}

// Radio groups.

void FRadioGroupNode::setAttributes(const CmArray& attributes)
{
    FViewNode::setAttributes(attributes);
    // Orientation and style are assigned on every call, whereas the spacing below keeps its value
    // unless a number is read.
    orientation = parseFirstWord(getAttributeText(attributes, "align"), kRadioGroupAlignWords);
    groupStyle = parseWords(getAttributeText(attributes, "style"), kRadioGroupStyleWords);
    bitmapsName = getAttributeString(attributes, "bitmaps");
    readDecimal(attributes, "spacing", spacing);
}

void FRadioGroupNode::writeAttributes(CmArray& attributes) const
{
    FViewNode::writeAttributes(attributes);
    // kKeepPositions has no word in the table, so it is written as empty text.
    const char* align = orientation != 0 ? wordForValue(orientation, kRadioGroupAlignWords) : nullptr;
    ::setAttribute(attributes, "align", align ? align : "");
    setStyleWords(attributes, groupStyle, kRadioGroupStyleWords);
    ::setAttribute(attributes, "bitmaps", bitmapsName.c_str());
    setAttributeInt(attributes, "spacing", spacing);
}

bool FRadioGroupNode::load(Veltraxon::FStreamer& stream)
{
    // The spacing comes before the style in the record, unlike the order of the fields in the
    // class; save uses the same order.
    return FViewNode::load(stream) && stream.readInt32(orientation) && stream.readInt32(spacing) &&
           stream.readInt32(groupStyle) && readText(stream, bitmapsName);
}

bool FRadioGroupNode::save(Veltraxon::FStreamer& stream) const
{
    return FViewNode::save(stream) && stream.writeInt32(orientation) && stream.writeInt32(spacing) &&
           stream.writeInt32(groupStyle) && writeText(stream, bitmapsName);
}
