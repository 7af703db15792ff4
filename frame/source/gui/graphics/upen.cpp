/*
 * Copies, compares and stores the settings for lines, fills and shadows. The binary forms carry no
 * field names, so each reader must take the fields in exactly the order its writer put them, while
 * the attribute forms go by key. A brush shares its pattern through reference counting, with
 * setPattern as the one place that changes the pointer. A shadow keeps a platform colour derived
 * from its colour and alpha, which has to be rebuilt whenever either changes.
 */
#include "gui/graphics/upen.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fstream.h"

CM_IMPLEMENT_CLASS(UPen, CmObject, 0);
CM_IMPLEMENT_CLASS(UBrush, CmObject, 2);
CM_IMPLEMENT_CLASS(UShadow, CmObject, 0);

bool UPen::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !color.writeBinary(archive)) return false;
    // The cast keeps the bits of a negative value: -1 goes out as 65535, and the int16 cast in
    // readBinary turns it back into -1.
    stream->writeInt16u(uint16(mode));
    stream->writeInt16u(uint16(style));
    stream->writeInt32(width);
    stream->writeFloat(alpha);
    stream->writeBool(antialias);
    return archive.getError() == 0;
}

bool UPen::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !color.readBinary(archive)) return false;
    uint16 value = 0;
    stream->readInt16u(value);
    mode = int16(value);
    // Cleared so that a read that leaves value untouched gives style 0 instead of repeating the
    // mode.
    value = 0;
    stream->readInt16u(value);
    style = int16(value);
    stream->readInt32(width);
    stream->readFloat(alpha);
    stream->readBool(antialias);
    return archive.getError() == 0;
}

UBrush::UBrush(CmObject* newPattern) : color(UColor::kBlack)
{
    setPattern(newPattern);
}

UBrush::UBrush(const UBrush& other)
    : CmObject(other), mode(other.mode), style(other.style), color(other.color)
{
    // The pattern member is still null here from its initialiser, so setPattern releases nothing
    // and the copy takes a reference of its own.
    setPattern(other.pattern);
}

UBrush& UBrush::operator=(const UBrush& other)
{
    mode = other.mode;
    style = other.style;
    color = other.color;
    alpha = other.alpha;
    antialias = other.antialias;
    // Assigning a brush to itself leaves the reference count as it was, since setPattern returns
    // early on the same pointer.
    setPattern(other.pattern);
    return *this;
}

UBrush::~UBrush()
{
    setPattern(nullptr);
}

bool UBrush::operator==(const UBrush& other) const
{
    return color == other.color && mode == other.mode && style == other.style && alpha == other.alpha &&
           antialias == other.antialias;
}

void UBrush::setPattern(CmObject* newPattern)
{
    if (newPattern == pattern) return;
    // The new pattern is retained before the old one is released, so it survives even when the old
    // pattern held the last other reference to it.
    if (newPattern) newPattern->retain();
    if (pattern) pattern->releaseRef();
    pattern = newPattern;
}

bool UBrush::storeAttributes(FAttributes& attributes)
{
    attributes.storeObject("Color", &color);
    attributes.setInt("Mode", mode);
    attributes.setInt("Pattern", style);
    attributes.setFloat("Alpha", alpha);
    attributes.setInt("Antialias", antialias ? 1 : 0);
    return true;
}

bool UBrush::restoreAttributes(FAttributes& attributes)
{
    attributes.restoreObject("Color", &color);
    attributes.getInt16("Mode", mode);
    attributes.getInt16("Pattern", style);
    attributes.getFloat("Alpha", alpha);
    attributes.getBool("Antialias", antialias);
    return true;
}

bool UBrush::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !color.writeBinary(archive)) return false;
    stream->writeInt16u(uint16(mode));
    stream->writeInt16u(uint16(style));
    stream->writeFloat(alpha);
    stream->writeBool(antialias);
    return archive.getError() == 0;
}

bool UBrush::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !color.readBinary(archive)) return false;
    uint16 value = 0;
    stream->readInt16u(value);
    mode = int16(value);
    value = 0;
    stream->readInt16u(value);
    style = int16(value);
    stream->readFloat(alpha);
    // Version 1 archives hold no flag at this point, and reading one would eat bytes that belong
    // to whatever follows. The brush then keeps the antialias value it had.
    if (archive.getVersion() > 1) stream->readBool(antialias);
    return archive.getError() == 0;
}

UShadow::UShadow(const UPoint& offset, const UColor& color, float blurFactor, float alpha)
    : offset(offset), color(color), alpha(alpha), blurFactor(blurFactor)
{
    updatePlatformColor();
}

UShadow::UShadow(const UShadow& other)
    : CmObject(other), offset(other.offset), color(other.color), alpha(other.alpha),
      blurFactor(other.blurFactor)
{
    updatePlatformColor();
}

UShadow& UShadow::operator=(const UShadow& other)
{
    offset = other.offset;
    alpha = other.alpha;
    blurFactor = other.blurFactor;
    // Must come after alpha is copied, because setColor builds the platform colour with the alpha
    // in place at that moment. Called first, it would leave a shadow going from alpha 1.0 to 0.5
    // with a platform colour still at 1.0.
    setColor(other.color);
    return *this;
}

bool UShadow::operator==(const UShadow& other) const
{
    return offset.y == other.offset.y && offset.x == other.offset.x && color == other.color &&
           blurFactor == other.blurFactor && alpha == other.alpha;
}

void UShadow::setColor(const UColor& newColor)
{
    color = newColor;
    updatePlatformColor();
}

void UShadow::setAlpha(float newAlpha)
{
    alpha = newAlpha;
    updatePlatformColor();
}

bool UShadow::storeAttributes(FAttributes& attributes)
{
    attributes.storeObject("Offset", &offset);
    attributes.storeObject("Color", &color);
    attributes.setFloat("Alpha", alpha);
    attributes.setFloat("BlurFactor", blurFactor);
    return true;
}

bool UShadow::restoreAttributes(FAttributes& attributes)
{
    attributes.restoreObject("Offset", &offset);
    attributes.restoreObject("Color", &color);
    attributes.getFloat("Alpha", alpha);
    attributes.getFloat("BlurFactor", blurFactor);
    // The reads above write the fields directly, past setColor and setAlpha, so the platform
    // colour is rebuilt once at the end.
    updatePlatformColor();
    return true;
}

bool UShadow::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !offset.writeBinary(archive) || !color.writeBinary(archive)) return false;
    stream->writeFloat(alpha);
    stream->writeFloat(blurFactor);
    return archive.getError() == 0;
}

bool UShadow::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    bool ok = offset.readBinary(archive) && color.readBinary(archive);
    if (ok)
    {
        stream->readFloat(alpha);
        stream->readFloat(blurFactor);
    }
    // Runs after a failed read too, since the colour may already have been overwritten by then.
    updatePlatformColor();
    return ok && archive.getError() == 0;
}
