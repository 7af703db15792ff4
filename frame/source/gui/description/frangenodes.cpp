#include "gui/description/frangenodes.h"

#include "base/containers/cmarray.h"
#include "base/streams/fstreamer.h"
#include "gui/controls/uknob.h"
#include "gui/description/fattributesyntax.h"
#include "gui/description/fcontrolnodes.h"

using namespace ControlNodes;

namespace
{

const UWordEntry kScrollBarWords[] = {{"horizontal", 0, 0}, {"vertical", 1, 0}, {nullptr, 0, 0}};

const UWordEntry kSliderKindWords[] = {{"horizontal", 8, 0},
                                       {"vertical", 1, 0},
                                       {"vertical-small", 2, 0},
                                       {"horizontal-small", 16, 0},
                                       {"vertical-small-reversed", 4, 0},
                                       {"horizontal-small-reversed", 32, 0},
                                       {nullptr, 0, 0}};
const UWordEntry kSliderFlagWords[] = {
    {"no-reverse", 0x40, 0}, {"jump", 0x80, 0}, {"touch", 0x100, 0}, {"ramp", 0x200, 0}, {nullptr, 0, 0}};
constexpr int32 kSliderKindBits = 8 | 1 | 2 | 16 | 4 | 32;

const UWordEntry kKnobModeWords[] = {
    {"circular", 0, 0}, {"relativ-circular", 1, 0}, {"linear", 2, 0}, {nullptr, 0, 0}};
const UWordEntry kKnobStyleWords[] = {{"popup-slider", 0x200, 0},
                                      {"rotate-handle", 0x1000, 0},
                                      {"alphaDial", 0x400, 0},
                                      {"showvalue", 0x2000, 0},
                                      {nullptr, 0, 0}};

const UWordEntry kProgressBarWords[] = {
    {"border", 1, 0}, {"nodigits", 2, 0}, {"animated", 4, 0}, {nullptr, 0, 0}};

const UWordEntry kBitmapScaleWords[] = {
    {"horizontal", 0, 0}, {"vertical", 1, 0}, {"manipulate", 2, 0}, {nullptr, 0, 0}};

// "#" and hexadecimal digits, or a decimal integer; `absent` when the
// attribute is missing or holds no number.
int32 readNumber(const CmArray& attributes, const char* name, int32 absent)
{
    int32 value = 0;
    return scanIntOrHex(getAttributeText(attributes, name), value) ? value : absent;
}

bool writePoint(Veltraxon::FStreamer& stream, const UPoint& point)
{
    return stream.writeInt32(point.x) && stream.writeInt32(point.y);
}

bool readPoint(Veltraxon::FStreamer& stream, UPoint& point)
{
    int32 x = 0, y = 0;
    if (!stream.readInt32(x) || !stream.readInt32(y)) return false;
    point.x = x;
    point.y = y;
    return true;
}

} // namespace

// Scroll bars.

void FScrollBarNode::setAttributes(const CmArray& attributes)
{
    FViewNode::setAttributes(attributes);
    orientation = parseFirstWord(getAttributeText(attributes, "style"), kScrollBarWords);
    bitmapsName = getAttributeString(attributes, "bitmaps");
}

void FScrollBarNode::writeAttributes(CmArray& attributes) const
{
    FViewNode::writeAttributes(attributes);
    const char* word = wordForValue(orientation, kScrollBarWords);
    ::setAttribute(attributes, "style", word ? word : "");
    ::setAttribute(attributes, "bitmaps", bitmapsName.c_str());
}

bool FScrollBarNode::load(Veltraxon::FStreamer& stream)
{
    return FViewNode::load(stream) && stream.readInt32(orientation) && readText(stream, bitmapsName);
}

bool FScrollBarNode::save(Veltraxon::FStreamer& stream) const
{
    return FViewNode::save(stream) && stream.writeInt32(orientation) && writeText(stream, bitmapsName);
}

// Sliders.

void FSliderNode::setAttributes(const CmArray& attributes)
{
    FViewNode::setAttributes(attributes);
    const char* style = getAttributeText(attributes, "style");
    sliderStyle = parseWords(style, kSliderKindWords) | parseWords(style, kSliderFlagWords);
    handleName = getAttributeString(attributes, "handle");
    backgroundName = getAttributeString(attributes, "background");
    bitmapName = getAttributeString(attributes, "bitmap");
    rotaryMultiplier = readNumber(attributes, "rotary-multiplier", 16);
    readOffset(attributes, "offset", offset);
    UColor color;
    if (getAttributeColor(attributes, "stripcolor", color)) stripColor = color;
}

void FSliderNode::writeAttributes(CmArray& attributes) const
{
    FViewNode::writeAttributes(attributes);
    setStyleWords(attributes, sliderStyle & kSliderKindBits, kSliderKindWords);
    appendStyleWords(attributes, sliderStyle & ~kSliderKindBits, kSliderFlagWords);
    ::setAttribute(attributes, "bitmap", bitmapName.c_str());
    ::setAttribute(attributes, "handle", handleName.c_str());
    ::setAttribute(attributes, "background", backgroundName.c_str());
    setAttributePoint(attributes, "offset", offset);
    setAttributeColor(attributes, "stripcolor", stripColor);
    setAttributeInt(attributes, "rotary-multiplier", rotaryMultiplier);
}

// The record leaves out the bitmap and the rotary multiplier.
bool FSliderNode::load(Veltraxon::FStreamer& stream)
{
    return FViewNode::load(stream) && stream.readInt32(sliderStyle) && readText(stream, handleName) &&
           readText(stream, backgroundName) && readPoint(stream, offset) && readColor(stream, stripColor);
}

bool FSliderNode::save(Veltraxon::FStreamer& stream) const
{
    return FViewNode::save(stream) && stream.writeInt32(sliderStyle) && writeText(stream, handleName) &&
           writeText(stream, backgroundName) && writePoint(stream, offset) && writeColor(stream, stripColor);
}

// Knobs.

void FKnobNode::setAttributes(const CmArray& attributes)
{
    FViewNode::setAttributes(attributes);
    if (const char* mode = getAttributeText(attributes, "knobmode"))
        UKnob::setKnobMode(int16(parseFirstWord(mode, kKnobModeWords)));
    bitmapName = getAttributeString(attributes, "bitmap");
    // A film strip knob draws no handle on a background.
    if (bitmapName.empty())
    {
        handleName = getAttributeString(attributes, "handle");
        backgroundName = getAttributeString(attributes, "background");
        readOffset(attributes, "offset", offset);
    }
    knobStyle = parseWords(getAttributeText(attributes, "style"), kKnobStyleWords);
}

void FKnobNode::writeAttributes(CmArray& attributes) const
{
    FViewNode::writeAttributes(attributes);
    ::setAttribute(attributes, "bitmap", bitmapName.c_str());
    ::setAttribute(attributes, "handle", handleName.c_str());
    ::setAttribute(attributes, "background", backgroundName.c_str());
    setAttributePoint(attributes, "offset", offset);
    setStyleWords(attributes, knobStyle, kKnobStyleWords);
}

bool FKnobNode::load(Veltraxon::FStreamer& stream)
{
    return FViewNode::load(stream) && stream.readInt32(knobStyle) && readText(stream, handleName) &&
           readText(stream, backgroundName) && readText(stream, bitmapName) && readPoint(stream, offset);
}

bool FKnobNode::save(Veltraxon::FStreamer& stream) const
{
    return FViewNode::save(stream) && stream.writeInt32(knobStyle) && writeText(stream, handleName) &&
           writeText(stream, backgroundName) && writeText(stream, bitmapName) && writePoint(stream, offset);
}

// Bitmap scales.

void FBitmapScaleNode::setAttributes(const CmArray& attributes)
{
    FViewNode::setAttributes(attributes);
    maximumName = getAttributeString(attributes, "maximum");
    scaleStyle = parseWords(getAttributeText(attributes, "style"), kBitmapScaleWords);
    bitmapName = getAttributeString(attributes, "bitmap");
    readDecimal(attributes, "segmentsize", segmentSize);
    backgroundName = getAttributeString(attributes, "background");
    readOffset(attributes, "offset", offset);
}

void FBitmapScaleNode::writeAttributes(CmArray& attributes) const
{
    FViewNode::writeAttributes(attributes);
    ::setAttribute(attributes, "maximum", maximumName.c_str());
    setStyleWords(attributes, scaleStyle, kBitmapScaleWords);
    ::setAttribute(attributes, "bitmap", bitmapName.c_str());
    setAttributeInt(attributes, "segmentsize", segmentSize);
    ::setAttribute(attributes, "background", backgroundName.c_str());
    setAttributePoint(attributes, "offset", offset);
}

bool FBitmapScaleNode::isValid() const
{
    return !bitmapName.empty() && !backgroundName.empty();
}

bool FBitmapScaleNode::load(Veltraxon::FStreamer& stream)
{
    return FViewNode::load(stream) && stream.readInt32(scaleStyle) && stream.readInt32(segmentSize) &&
           readText(stream, maximumName) && readText(stream, bitmapName) &&
           readText(stream, backgroundName) && readPoint(stream, offset);
}

bool FBitmapScaleNode::save(Veltraxon::FStreamer& stream) const
{
    return FViewNode::save(stream) && stream.writeInt32(scaleStyle) && stream.writeInt32(segmentSize) &&
           writeText(stream, maximumName) && writeText(stream, bitmapName) &&
           writeText(stream, backgroundName) && writePoint(stream, offset);
}

// Progress bars: the record is the view's alone, so a cached bar has style 0.

void FProgressBarNode::setAttributes(const CmArray& attributes)
{
    FViewNode::setAttributes(attributes);
    progressStyle = parseWords(getAttributeText(attributes, "style"), kProgressBarWords);
}

void FProgressBarNode::writeAttributes(CmArray& attributes) const
{
    FViewNode::writeAttributes(attributes);
    setStyleWords(attributes, progressStyle, kProgressBarWords);
}

// Scroll displays.

void FScrollDisplayNode::setAttributes(const CmArray& attributes)
{
    FViewNode::setAttributes(attributes);
    bitmapFontName = getAttributeString(attributes, "bitmapfont");
    step = readNumber(attributes, "step", 1);
    distance = readNumber(attributes, "distance", 0);
    modeValueName = getAttributeString(attributes, "modeval");
    rate = readNumber(attributes, "rate", 0);
}

void FScrollDisplayNode::writeAttributes(CmArray& attributes) const
{
    FViewNode::writeAttributes(attributes);
    ::setAttribute(attributes, "bitmapfont", bitmapFontName.c_str());
    setAttributeInt(attributes, "step", step);
    setAttributeInt(attributes, "distance", distance);
    ::setAttribute(attributes, "modeval", modeValueName.c_str());
    setAttributeInt(attributes, "rate", rate);
}

// The record leaves out the bitmap font.
bool FScrollDisplayNode::load(Veltraxon::FStreamer& stream)
{
    return FViewNode::load(stream) && stream.readInt32(step) && stream.readInt32(distance) &&
           stream.readInt32(rate) && readText(stream, modeValueName);
}

bool FScrollDisplayNode::save(Veltraxon::FStreamer& stream) const
{
    return FViewNode::save(stream) && stream.writeInt32(step) && stream.writeInt32(distance) &&
           stream.writeInt32(rate) && writeText(stream, modeValueName);
}
