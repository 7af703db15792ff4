#include "gui/description/fschemenodes.h"

#include "base/containers/cmarray.h"
#include "base/streams/fstreamer.h"
#include "gui/description/uguidescription.h"
#include "gui/text/ubitmapfont.h"
#include "gui/schemes/uscheme.h"

#include <cctype>

const UWordEntry kFontStyleWords[] = {{"bold", 0x1, 0},      {"italic", 0x2, 0},  {"underline", 0x4, 0},
                                      {"condense", 0x10, 0}, {"extend", 0x20, 0}, {"shadow", 0x40, 0},
                                      {"outline", 0x80, 0},  {nullptr, 0, 0}};

namespace
{

bool writeSchemeColor(Veltraxon::FStreamer& stream, const UColor& color)
{
    return stream.writeInt16u(color.getRed()) && stream.writeInt16u(color.getGreen()) &&
           stream.writeInt16u(color.getBlue());
}

bool readSchemeColor(Veltraxon::FStreamer& stream, UColor& color)
{
    uint16 r = 0, g = 0, b = 0;
    if (!stream.readInt16u(r) || !stream.readInt16u(g) || !stream.readInt16u(b)) return false;
    color = UColor(r, g, b);
    return true;
}

// The face list's names, trimmed, in order.
std::vector<std::string> faceNames(const std::string& list)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= list.size())
    {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        size_t first = start, last = comma;
        while (first < last && std::isspace(static_cast<unsigned char>(list[first])))
            ++first;
        while (last > first && std::isspace(static_cast<unsigned char>(list[last - 1])))
            --last;
        if (last > first) names.push_back(list.substr(first, last - first));
        start = comma + 1;
    }
    return names;
}

} // namespace

// Colours.

void FColorNode::setAttributes(const CmArray& attributes)
{
    FTagNode::setAttributes(attributes);
    UColor read = color;
    if (getAttributeColor(attributes, "value", read)) color = read;
}

void FColorNode::writeAttributes(CmArray& attributes) const
{
    FTagNode::writeAttributes(attributes);
    setAttributeColor(attributes, "value", color);
}

bool FColorNode::load(Veltraxon::FStreamer& stream)
{
    return FTagNode::load(stream) && readSchemeColor(stream, color);
}

bool FColorNode::save(Veltraxon::FStreamer& stream) const
{
    return FTagNode::save(stream) && writeSchemeColor(stream, color);
}

// Sizes.

void FSizeNode::setAttributes(const CmArray& attributes)
{
    FTagNode::setAttributes(attributes);
    if (const char* text = getAttributeText(attributes, "value"))
    {
        // A value without a number keeps what the node held.
        int32 read = 0;
        if (scanLeadingInt(text, read)) value = read;
        return;
    }
    const int32 metric = UScheme::metricIndexFromName(name.c_str());
    UScheme* scheme = metric >= 0 ? UScheme::getDefault() : nullptr;
    if (scheme) value = scheme->getMetric(metric);
}

void FSizeNode::writeAttributes(CmArray& attributes) const
{
    FTagNode::writeAttributes(attributes);
    setAttributeInt(attributes, "value", value);
}

bool FSizeNode::load(Veltraxon::FStreamer& stream)
{
    int32 read = 0;
    if (!FTagNode::load(stream) || !stream.readInt32(read)) return false;
    value = read;
    return true;
}

bool FSizeNode::save(Veltraxon::FStreamer& stream) const
{
    return FTagNode::save(stream) && stream.writeInt32(value);
}

// Fonts.

void FFontNode::setAttributes(const CmArray& attributes)
{
    FTagNode::setAttributes(attributes);
    const char* text = getAttributeText(attributes, "face");
    face = text ? text : "";
    // A size without a number keeps the size held.
    int32 read = 0;
    if (scanLeadingInt(getAttributeText(attributes, "size"), read)) size = read;
    style = int16(parseWords(getAttributeText(attributes, "style"), kFontStyleWords));
    if (const char* modeText = getAttributeText(attributes, "mode"))
        if (std::string(modeText) == "opaque") mode = kOpaque;
    UColor readSchemeColor = color;
    if (getAttributeColor(attributes, "color", readSchemeColor)) color = readSchemeColor;
}

void FFontNode::writeAttributes(CmArray& attributes) const
{
    FTagNode::writeAttributes(attributes);
    setAttribute(attributes, "face", face.c_str());
    setAttributeInt(attributes, "size", size);
    std::string words;
    writeWords(words, style, kFontStyleWords);
    setAttribute(attributes, "style", words.c_str());
    setAttribute(attributes, "mode", mode == kOpaque ? "opaque" : "");
    setAttributeColor(attributes, "color", color);
}

bool FFontNode::load(Veltraxon::FStreamer& stream)
{
    std::string readFace;
    int32 readSize = 0;
    int16 readStyle = 0, readMode = 0;
    UColor readColorValue;
    if (!FTagNode::load(stream) || !readText(stream, readFace) || !stream.readInt32(readSize) ||
        !stream.readInt16(readStyle) || !stream.readInt16(readMode) ||
        !readSchemeColor(stream, readColorValue))
        return false;
    face = readFace;
    size = readSize;
    style = readStyle;
    mode = readMode;
    color = readColorValue;
    return true;
}

bool FFontNode::save(Veltraxon::FStreamer& stream) const
{
    return FTagNode::save(stream) && writeText(stream, face) && stream.writeInt32(size) &&
           stream.writeInt16(style) && stream.writeInt16(int16(mode)) && writeSchemeColor(stream, color);
}

void FFontNode::applyOwn(UFont& font, bool withScale) const
{
    if (withScale)
    {
        UFont sized(font, size);
        font = sized;
    }
    else
        font.setSize(size);
    font.setStyle(style);
    font.setMode(int16(mode));
    font.setColor(color);
}

bool FFontNode::getFont(UFont& out) const
{
    return getRegisteredFont(out) || getSystemFont(out) || getSchemeFont(out);
}

bool FFontNode::getRegisteredFont(UFont& out) const
{
    for (const std::string& faceName : faceNames(face))
    {
        UFont found;
        if (!findRegisteredFont(faceName.c_str(), found)) continue;
        applyOwn(found, false);
        out = found;
        return true;
    }
    return false;
}

bool FFontNode::getSystemFont(UFont& out) const
{
    for (const std::string& faceName : faceNames(face))
    {
        Veltraxon::String wide(faceName.c_str());
        wide.toWideString();
        const int standard = UFont::standardFontIndex(wide.text16());
        if (standard < 0) continue;
        UFont font(standard, size, style, int16(mode), 1.0f);
        font.setColor(color);
        out = font;
        return true;
    }
    return false;
}

bool FFontNode::getSchemeFont(UFont& out) const
{
    if (name.empty()) return false;
    const int32 index = UScheme::fontIndexFromName(name.c_str());
    UScheme* scheme = index >= 0 ? UScheme::getDefault() : nullptr;
    if (!scheme) return false;
    UFont font = scheme->getFont(index);
    if (color != UColor(UColor::kBlack)) font.setColor(color);
    if (style != 0) font.setStyle(style);
    font.setMode(int16(mode));
    out = font;
    return true;
}

void FFontNode::setFont(const UFont& font)
{
    Veltraxon::String faceName(font.getName());
    if (faceName.isWide()) faceName.toMultiByte(65001);
    face = faceName.text8();
    size = font.getSize();
    style = font.getStyle();
    mode = font.getMode();
    color = font.getColor();
    exact = font;
    hasExact = true;
}

bool FFontNode::createFont(UFont& out) const
{
    if (!hasExact) return false;
    out = exact;
    return true;
}

bool FFontNode::createFontFromReference(UFont& out) const
{
    if (reference.empty() || reference == name) return false;
    const FTagNode* referred = getParent() ? getParent()->findChild(kKind, reference.c_str()) : nullptr;
    if (!referred) referred = UGuiDescription::getDescription()->findFont(reference.c_str());
    return referred && static_cast<const FFontNode*>(referred)->createFont(out);
}
