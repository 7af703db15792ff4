#include "gui/description/fresourcenodes.h"

#include "base/containers/cmarray.h"
#include "base/streams/fstreamer.h"
#include "base/strings/fstring.h"
#include "gui/description/fattributesyntax.h"
#include "gui/description/flogicnodes.h"
#include "gui/description/fschemenodes.h"
#include "gui/description/uicompiledfile.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/ufont.h"
#include "gui/text/ubitmapfont.h"
#include "gui/windows/uwindowshape.h"
#include "storage/xml/fxmlattribute.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

const UWordEntry kFrameAlignWords[] = {{"vertical", 0, 0}, {"horizontal", 1, 0}, {nullptr, 0, 0}};
const UWordEntry kStretchWords[] = {{"hrepeat", FDynamicBitmapNode::kRepeatHorizontally, 0},
                                    {"vrepeat", FDynamicBitmapNode::kRepeatVertically, 0},
                                    {nullptr, 0, 0}};
const UWordEntry kResourceAttachWords[] = {
    {"left", 0x100, 0}, {"top", 0x200, 0}, {"right", 0x400, 0}, {"bottom", 0x800, 0}, {nullptr, 0, 0}};
const UWordEntry kPresetWords[] = {{"temporary", 0x1, 0}, {nullptr, 0, 0}};

bool writeResourceColor(Veltraxon::FStreamer& stream, const UColor& color)
{
    return stream.writeInt16u(color.getRed()) && stream.writeInt16u(color.getGreen()) &&
           stream.writeInt16u(color.getBlue());
}

bool readResourceColor(Veltraxon::FStreamer& stream, UColor& color)
{
    uint16 r = 0, g = 0, b = 0;
    if (!stream.readInt16u(r) || !stream.readInt16u(g) || !stream.readInt16u(b)) return false;
    color = UColor(r, g, b);
    return true;
}

bool writeRect(Veltraxon::FStreamer& stream, const URect& rect)
{
    const int32 v[4] = {rect.left, rect.top, rect.right, rect.bottom};
    return stream.writeInt32Array(v, 4);
}

bool readRect(Veltraxon::FStreamer& stream, URect& rect)
{
    int32 v[4];
    if (!stream.readInt32Array(v, 4)) return false;
    rect = URect(v[0], v[1], v[2], v[3]);
    return true;
}

bool readWide(Veltraxon::FStreamer& stream, Veltraxon::String& text)
{
    Veltraxon::String read;
    if (!FString::readFromStreamer(read, stream, true)) return false;
    read.toWideString();
    text = read;
    return true;
}

// A four-integer "x,y,width,height" attribute as a rectangle.
bool sizeAsRect(const CmArray& attributes, const char* key, URect& rect)
{
    UPoint position;
    int32 width = 0, height = 0;
    if (!getAttributeSize(attributes, key, position, width, height)) return false;
    rect = rectFromSize(position, width, height);
    return true;
}

} // namespace

int32 parseAttachWords(const char* text)
{
    if (text && std::strcmp(text, "all") == 0) return 0xF00;
    return parseWords(text, kResourceAttachWords);
}

void writeAttachWords(std::string& out, int32 attach)
{
    if (attach == 0xF00)
        out = "all";
    else
        writeWords(out, attach, kResourceAttachWords);
}

// Plain resources.

FResNode::FResNode(const char* name, const char16* resourcePath) : FTagNode(name)
{
    setPath(Veltraxon::String(resourcePath ? resourcePath : u""));
}

void FResNode::setPath(const Veltraxon::String& text)
{
    path = text;
    path.toWideString();
    path.replaceChars(u"\\", u'/');
}

void FResNode::setAttributes(const CmArray& attributes)
{
    FTagNode::setAttributes(attributes);
    Veltraxon::String read;
    getAttributeText16(attributes, "path", read);
    setPath(read);
}

void FResNode::writeAttributes(CmArray& attributes) const
{
    FTagNode::writeAttributes(attributes);
    Veltraxon::String written(path);
    written.toWideString();
    written.replaceChars(u"/", u'\\');
    setAttribute16(attributes, "path", written);
}

bool FResNode::load(Veltraxon::FStreamer& stream)
{
    Veltraxon::String read;
    if (!FTagNode::load(stream) || !readWide(stream, read)) return false;
    setPath(read);
    return true;
}

bool FResNode::save(Veltraxon::FStreamer& stream) const
{
    return FTagNode::save(stream) && FString::writeString(stream, path);
}

// Bitmaps.

FBitmapNode::~FBitmapNode()
{
    dropLoaded();
}

void FBitmapNode::dropLoaded()
{
    if (bitmap) bitmap->release();
    bitmap = nullptr;
    if (maskColor) maskColor->release();
    maskColor = nullptr;
}

void FBitmapNode::setBitmap(UBitmap* loaded)
{
    if (loaded) loaded->retain();
    if (bitmap) bitmap->release();
    bitmap = loaded;
}

namespace
{

// Data words count only as whole words, between blanks, "|" or ",".
bool hasDataWord(const std::string& data, const char* word)
{
    const size_t length = std::strlen(word);
    auto isSeparator = [](char c) { return c == '|' || c == ',' || c == ' ' || c == '\t'; };
    for (size_t at = data.find(word); at != std::string::npos; at = data.find(word, at + 1))
        if ((at == 0 || isSeparator(data[at - 1])) &&
            (at + length == data.size() || isSeparator(data[at + length])))
            return true;
    return false;
}

} // namespace

bool FBitmapNode::isReference() const
{
    return !data.empty() && hasDataWord(data, "reference");
}

bool FBitmapNode::isTemporary() const
{
    return !data.empty() && hasDataWord(data, "temporary");
}

void FBitmapNode::setAttributes(const CmArray& attributes)
{
    FResNode::setAttributes(attributes);
    dropLoaded();
    UColor mask;
    if (getAttributeColor(attributes, "mask", mask)) maskColor = new UColor(mask);
    alpha = -1;
    if (const char* text = getAttributeText(attributes, "alpha"))
    {
        int32 value = -1;
        alpha = scanIntOrHex(text, value) ? int16(value) : int16(-1);
    }
}

void FBitmapNode::writeAttributes(CmArray& attributes) const
{
    FResNode::writeAttributes(attributes);
    if (maskColor)
        setAttributeColor(attributes, "mask", *maskColor);
    else
        setAttribute(attributes, "mask", "");
    char text[16] = "";
    if (alpha != -1) std::snprintf(text, sizeof text, "#%02X", uint16(alpha));
    setAttribute(attributes, "alpha", text);
}

// The compiled cache's bitmap record, raw.
bool FBitmapNode::writeBitmapBlock(Veltraxon::FStreamer& stream, UBitmap* picture)
{
    return UICompiledFile::writeBitmap(stream, picture, 0);
}

UBitmap* FBitmapNode::readBitmapBlock(Veltraxon::FStreamer& stream)
{
    return UICompiledFile::readBitmap(stream);
}

bool FBitmapNode::load(Veltraxon::FStreamer& stream)
{
    if (!FResNode::load(stream)) return false;
    dropLoaded();
    int32 hasMask = 0;
    if (!stream.readInt32(hasMask)) return false;
    if (hasMask != 0)
    {
        UColor mask;
        if (!readResourceColor(stream, mask)) return false;
        maskColor = new UColor(mask);
    }
    int16 readAlpha = -1;
    if (!stream.readInt16(readAlpha)) return false;
    alpha = readAlpha;
    uint32 marker = 0;
    if (!stream.readInt32u(marker)) return false;
    if (marker != kBitmapMarker) return true;
    UBitmap* read = readBitmapBlock(stream);
    if (!read) return false;
    if (auto* pixels = dynamic_cast<UDIBitmap*>(read))
    {
        // The pixels are as they were saved: a mask the alpha had keyed into
        // them is there already, and keying them again would turn the keyed
        // ones opaque (and a bitmap without alpha would lose its own). The key
        // is only set, as on the bitmap read from the file.
        pixels->setOpacity(-1);
        if (maskColor) pixels->setKeyColor(*maskColor);
        pixels->setOpacity(alpha);
    }
    bitmap = read;
    return true;
}

bool FBitmapNode::save(Veltraxon::FStreamer& stream) const
{
    if (!FResNode::save(stream)) return false;
    if (!stream.writeInt32(maskColor ? 1 : 0)) return false;
    if (maskColor && !writeResourceColor(stream, *maskColor)) return false;
    if (!stream.writeInt16(alpha)) return false;
    if (!dynamic_cast<UDIBitmap*>(bitmap)) return stream.writeInt32(0);
    return stream.writeInt32u(kBitmapMarker) && writeBitmapBlock(stream, bitmap);
}

// Film strips.

void FFilmStripNode::setAttributes(const CmArray& attributes)
{
    FBitmapNode::setAttributes(attributes);
    frameCount = getAttributeInt(attributes, "framecount", 0);
    defaultFrame = getAttributeInt(attributes, "defaultframe", 0);
    frameAlign = parseFirstWord(getAttributeText(attributes, "framealign"), kFrameAlignWords);
    interval = getAttributeText(attributes, "interval") ? getAttributeInt(attributes, "interval", 0) : 100;
}

void FFilmStripNode::writeAttributes(CmArray& attributes) const
{
    FBitmapNode::writeAttributes(attributes);
    setAttributeInt(attributes, "framecount", frameCount);
    setAttributeInt(attributes, "defaultframe", defaultFrame);
    const char* word = wordForValue(frameAlign, kFrameAlignWords);
    setAttribute(attributes, "framealign", word ? word : "");
    setAttributeInt(attributes, "interval", interval);
}

bool FFilmStripNode::load(Veltraxon::FStreamer& stream)
{
    int32 v[4];
    if (!FBitmapNode::load(stream) || !stream.readInt32Array(v, 4)) return false;
    frameCount = v[0];
    defaultFrame = v[1];
    frameAlign = v[2];
    interval = v[3];
    return true;
}

bool FFilmStripNode::save(Veltraxon::FStreamer& stream) const
{
    const int32 v[4] = {frameCount, defaultFrame, frameAlign, interval};
    return FBitmapNode::save(stream) && stream.writeInt32Array(v, 4);
}

// Stretchable bitmaps.

void FDynamicBitmapNode::setAttributes(const CmArray& attributes)
{
    FBitmapNode::setAttributes(attributes);
    if (const char* text = getAttributeText(attributes, "style"))
        repeatStyle = parseWords(text, kStretchWords);
    sizeAsRect(attributes, "center", centerRect);
}

void FDynamicBitmapNode::writeAttributes(CmArray& attributes) const
{
    FBitmapNode::writeAttributes(attributes);
    std::string words;
    writeWords(words, repeatStyle, kStretchWords);
    setAttribute(attributes, "style", words.c_str());
    setAttributeSizeOfRect(attributes, "center", centerRect);
}

bool FDynamicBitmapNode::load(Veltraxon::FStreamer& stream)
{
    int32 style = 0;
    URect rect;
    if (!FBitmapNode::load(stream) || !stream.readInt32(style) || !readRect(stream, rect)) return false;
    repeatStyle = style;
    centerRect = rect;
    return true;
}

bool FDynamicBitmapNode::save(Veltraxon::FStreamer& stream) const
{
    return FBitmapNode::save(stream) && stream.writeInt32(repeatStyle) && writeRect(stream, centerRect);
}

// Theme bitmaps: a failed bitmap part fails the record, not only the group.

void FThemeBitmapNode::setAttributes(const CmArray& attributes)
{
    FBitmapNode::setAttributes(attributes);
    group = getAttributeString(attributes, "group");
}

void FThemeBitmapNode::writeAttributes(CmArray& attributes) const
{
    FBitmapNode::writeAttributes(attributes);
    setAttribute(attributes, "group", group.c_str());
}

bool FThemeBitmapNode::load(Veltraxon::FStreamer& stream)
{
    return FBitmapNode::load(stream) && readText(stream, group);
}

bool FThemeBitmapNode::save(Veltraxon::FStreamer& stream) const
{
    return FBitmapNode::save(stream) && writeText(stream, group);
}

// Collections.

FCollectionNode::~FCollectionNode()
{
    if (collection) collection->release();
}

void FCollectionNode::setCollection(CmObject* made)
{
    if (made) made->retain();
    if (collection) collection->release();
    collection = made;
}

// Sections.

void FSectionNode::setAttributes(const CmArray& attributes)
{
    FBitmapNode::setAttributes(attributes);
    if (!getAttributeRect(attributes, "rect", sectionRect)) sizeAsRect(attributes, "size", sectionRect);
}

void FSectionNode::writeAttributes(CmArray& attributes) const
{
    FBitmapNode::writeAttributes(attributes);
    setAttributeRect(attributes, "rect", sectionRect);
}

bool FSectionNode::load(Veltraxon::FStreamer& stream)
{
    URect rect;
    if (!FBitmapNode::load(stream) || !readRect(stream, rect)) return false;
    sectionRect = rect;
    return true;
}

bool FSectionNode::save(Veltraxon::FStreamer& stream) const
{
    return FBitmapNode::save(stream) && writeRect(stream, sectionRect);
}

// Cursors.

FCursorNode::FCursorNode(const char* name, UCursor* made) : FResNode(name, nullptr)
{
    setCursor(made);
}

FCursorNode::~FCursorNode()
{
    if (cursor) cursor->release();
}

void FCursorNode::setCursor(UCursor* loaded)
{
    if (loaded) loaded->retain();
    if (cursor) cursor->release();
    cursor = loaded;
}

void FCursorNode::setAttributes(const CmArray& attributes)
{
    Veltraxon::String newPath;
    getAttributeText16(attributes, "path", newPath);
    newPath.replaceChars(u"\\", u'/');
    newPath.toWideString();
    if (newPath.firstDifference(path) != -1) setCursor(nullptr);
    FResNode::setAttributes(attributes);
}

// Animations.

FAnimationNode::~FAnimationNode()
{
    if (attributes) attributes->releaseRef();
}

void FAnimationNode::setAttributes(const CmArray& list)
{
    FTagNode::setAttributes(list);
    if (attributes) attributes->releaseRef();
    attributes = cloneAttributeList(list);
    animMode = parseAnimationMode(getAttributeText(list, "mode"));
}

void FAnimationNode::writeAttributes(CmArray& list) const
{
    FTagNode::writeAttributes(list);
    if (attributes) copyAttributes(list, *attributes);
    if (!attributes || !getAttributeText(*attributes, "bitmap")) setAttribute(list, "bitmap", "");
    if (!attributes || !getAttributeText(*attributes, "mode")) setAttribute(list, "mode", "");
}

bool FAnimationNode::load(Veltraxon::FStreamer& stream)
{
    int16 mode = 0;
    if (!FTagNode::load(stream) || !stream.readInt16(mode)) return false;
    CmArray* read = newAttributeList();
    if (!loadAttributes(*read, stream))
    {
        read->releaseRef();
        return false;
    }
    animMode = mode;
    if (attributes) attributes->releaseRef();
    attributes = read;
    return true;
}

bool FAnimationNode::save(Veltraxon::FStreamer& stream) const
{
    if (!FTagNode::save(stream) || !stream.writeInt16(animMode)) return false;
    return attributes ? saveAttributes(*attributes, stream) : stream.writeInt32(0);
}

bool FAnimationNode::getBitmapName(std::string& out) const
{
    const char* text = attributes ? getAttributeText(*attributes, "bitmap") : nullptr;
    out = text ? text : "";
    return text != nullptr;
}

bool FAnimationNode::getClassName(std::string& out) const
{
    if (!attributes)
    {
        out = "filmstrip";
        return true;
    }
    const char* text = getAttributeText(*attributes, "class");
    out = text ? text : "";
    return text != nullptr;
}

// Bitmap fonts: every text of the record counts, not only the last.

FBitmapFontNode::~FBitmapFontNode()
{
    if (bitmapFont) bitmapFont->release();
    delete fallbackFont;
}

void FBitmapFontNode::setBitmapFont(UBitmapFont* made)
{
    if (made) made->retain();
    if (bitmapFont) bitmapFont->release();
    bitmapFont = made;
}

void FBitmapFontNode::setAttributes(const CmArray& attributes)
{
    FTagNode::setAttributes(attributes);
    bitmapName = getAttributeString(attributes, "bitmap");
    chars = getAttributeString(attributes, "chars");
    charWidth = getAttributeString(attributes, "charwidth");
    int32 value = 1;
    columns = !getAttributeText(attributes, "columns")                       ? int16(1)
              : scanIntOrHex(getAttributeText(attributes, "columns"), value) ? int16(value)
                                                                             : int16(1);
    value = 0;
    givenWidth = scanIntOrHex(getAttributeText(attributes, "givenwidth"), value) ? int16(value) : int16(0);
    fallback = Veltraxon::String();
    getAttributeText16(attributes, "fallback", fallback);
    fallback.toWideString();
}

void FBitmapFontNode::writeAttributes(CmArray& attributes) const
{
    FTagNode::writeAttributes(attributes);
    setAttribute(attributes, "bitmap", bitmapName.c_str());
    setAttribute(attributes, "chars", chars.c_str());
    setAttribute(attributes, "charwidth", charWidth.c_str());
    setAttributeInt(attributes, "columns", columns);
    setAttributeInt(attributes, "givenwidth", givenWidth);
    setAttribute16(attributes, "fallback", fallback);
}

bool FBitmapFontNode::load(Veltraxon::FStreamer& stream)
{
    std::string readBitmap, readChars, readWidths;
    int16 readColumns = 1, readGiven = 0;
    Veltraxon::String readFallback;
    if (!FTagNode::load(stream) || !readText(stream, readBitmap) || !readText(stream, readChars) ||
        !stream.readInt16(readColumns) || !stream.readInt16(readGiven) || !readText(stream, readWidths) ||
        !readWide(stream, readFallback))
        return false;
    bitmapName = readBitmap;
    chars = readChars;
    columns = readColumns;
    givenWidth = readGiven;
    charWidth = readWidths;
    fallback = readFallback;
    return true;
}

bool FBitmapFontNode::save(Veltraxon::FStreamer& stream) const
{
    return FTagNode::save(stream) && writeText(stream, bitmapName) && writeText(stream, chars) &&
           stream.writeInt16(columns) && stream.writeInt16(givenWidth) && writeText(stream, charWidth) &&
           FString::writeString(stream, fallback);
}

void FBitmapFontNode::applyMetrics()
{
    if (!bitmapFont) return;
    Veltraxon::String text(charWidth.c_str());
    text.toWideString();
    const char16* p = text.text16();
    const int32 length = text.length();
    int32 i = 0;
    while (i + 1 < length)
    {
        const char16 key = p[i];
        if (p[i + 1] != u'=')
        {
            ++i;
            continue;
        }
        i += 2;
        std::string number;
        while (i < length && p[i] != u',' && p[i] != u';')
        {
            if ((p[i] >= u'0' && p[i] <= u'9') || p[i] == u'.') number += char(p[i]);
            ++i;
        }
        if (i >= length) break; // no separator: the entry is not applied
        ++i;
        double value = 0;
        if (!Veltraxon::ConstString::scanFloat(number.c_str(), value, false)) continue;
        if (number.find('.') != std::string::npos && value <= 1.0)
            bitmapFont->setFractionalMetric(key, float(value));
        else
            bitmapFont->setIntegerMetric(key, int32(value));
    }
}

void FBitmapFontNode::makeFallbackFont()
{
    Veltraxon::String wide(fallback);
    wide.toMultiByte(65001);
    const std::vector<std::string> items = splitWords(wide.text8());
    if (items.empty()) return;
    CmArray* attributes = newAttributeList();
    for (const std::string& item : items)
    {
        const size_t colon = item.find(':', 1);
        if (colon == std::string::npos) continue;
        setAttribute(*attributes, item.substr(0, colon).c_str(), item.substr(colon + 1).c_str());
    }
    FFontNode node;
    node.setAttributes(*attributes);
    attributes->releaseRef();
    UFont made;
    if (!node.getFont(made)) made = UFont(0, 12, 0, 0, 1.0f);
    delete fallbackFont;
    fallbackFont = new UFont(made);
}

// Shapes and areas.

FShapeNode::~FShapeNode()
{
    if (windowShape) windowShape->release();
}

void FShapeNode::setWindowShape(Veltraxon::IWindowShape* made)
{
    if (made) made->addRef();
    if (windowShape) windowShape->release();
    windowShape = made;
}

void FAreaNode::setAttributes(const CmArray& attributes)
{
    FTagNode::setAttributes(attributes);
    bitmapName = getAttributeString(attributes, "bitmap");
    getAttributePoint(attributes, "offset", offset);
    attach = parseAttachWords(getAttributeText(attributes, "attach"));
}

void FAreaNode::writeAttributes(CmArray& attributes) const
{
    FTagNode::writeAttributes(attributes);
    setAttribute(attributes, "bitmap", bitmapName.c_str());
    setAttributePoint(attributes, "offset", offset);
    std::string words;
    writeAttachWords(words, attach);
    setAttribute(attributes, "attach", words.c_str());
}

bool FAreaNode::load(Veltraxon::FStreamer& stream)
{
    int32 readAttach = 0, ox = 0, oy = 0;
    std::string readBitmap;
    if (!FTagNode::load(stream) || !stream.readInt32(readAttach) || !readText(stream, readBitmap) ||
        !stream.readInt32(ox) || !stream.readInt32(oy))
        return false;
    attach = readAttach;
    bitmapName = readBitmap;
    offset = UPoint(ox, oy);
    return true;
}

bool FAreaNode::save(Veltraxon::FStreamer& stream) const
{
    return FTagNode::save(stream) && stream.writeInt32(attach) && writeText(stream, bitmapName) &&
           stream.writeInt32(offset.x) && stream.writeInt32(offset.y);
}

// Presets.

void FPresetNode::setAttributes(const CmArray& attributes)
{
    FResNode::setAttributes(attributes);
    presetFlags = parseWords(getAttributeText(attributes, "flags"), kPresetWords);
}

void FPresetNode::writeAttributes(CmArray& attributes) const
{
    FResNode::writeAttributes(attributes);
    std::string words;
    writeWords(words, presetFlags, kPresetWords);
    setAttribute(attributes, "flags", words.c_str());
}

bool FPresetNode::load(Veltraxon::FStreamer& stream)
{
    int32 flags = 0;
    if (!FResNode::load(stream) || !stream.readInt32(flags)) return false;
    presetFlags = flags;
    return true;
}

bool FPresetNode::save(Veltraxon::FStreamer& stream) const
{
    return FResNode::save(stream) && stream.writeInt32(presetFlags);
}
