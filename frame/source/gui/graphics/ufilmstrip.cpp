/*
 * Turns requests in a part's own coordinates, which start at (0, 0), into requests on the source
 * bitmap. In a strip, getFrameRect finds a frame's place in the source, setFrame stores its top
 * left corner in frameOffset, and toSource applies that offset to whichever rectangle lies in the
 * strip. drawFrame, drawValue and drawPortion hand the source straight to the device and neither
 * use nor change the current frame. Sections work alike with a fixed offset, the left and top of
 * their rectangle, before they call the base class.
 */
#include "gui/graphics/ufilmstrip.h"

#include "gui/graphics/udrawdevice.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------
// UFilmStrip

UFilmStrip::UFilmStrip(UBitmap* source, int32 frameCount, int32 horizontal, int32 interval, int32 frame)
    : source(source), frameCount(frameCount < 1 ? 1 : frameCount), horizontal(horizontal), interval(interval)
{
    if (source) source->retain();
    // Comes last, because the offset is computed from the source's size, the frame count and the
    // direction.
    setFrame(frame);
}

UFilmStrip::UFilmStrip(const UFilmStrip& other)
    : UBitmap(other), source(other.source), frameCount(other.frameCount), horizontal(other.horizontal),
      currentFrame(other.currentFrame), interval(other.interval), frameOffset(other.frameOffset)
{
    // Each strip holds its own reference and releases it in its destructor. The offset needs no
    // new setFrame, since everything it depends on is copied with it.
    if (source) source->retain();
}

UFilmStrip::~UFilmStrip()
{
    if (source) source->release();
}

int32 UFilmStrip::sourceWidth() const
{
    return source ? source->getWidth() : 0;
}

int32 UFilmStrip::sourceHeight() const
{
    return source ? source->getHeight() : 0;
}

void UFilmStrip::setFrame(int32 index)
{
    currentFrame = index;
    // The offset is rebuilt from nothing, so that it holds this frame's position alone and not a
    // sum with the frame shown before.
    frameOffset.reset();
    URect frame;
    getFrameRect(frame, index);
    frameOffset.translate(UPoint(frame.left, frame.top));
}

URect& UFilmStrip::getFrameRect(URect& out, int32 index)
{
    // A source 100 wide cut into 3 frames gives frames of 33, so frame 2 covers 66 to 99 and the
    // last column is left out. The constructor keeps frameCount at 1 or more, so the division
    // never meets zero.
    int32 w = sourceWidth(), h = sourceHeight();
    if (horizontal)
    {
        int32 fw = w / frameCount;
        out = URect(index * fw, 0, index * fw + fw, h);
    }
    else
    {
        int32 fh = h / frameCount;
        out = URect(0, index * fh, w, index * fh + fh);
    }
    return out;
}

URect& UFilmStrip::getPortionRect(URect& out, float fraction)
{
    // Truncated, so that only whole frames count: 10 frames and 0.57 give 5. The frame size is
    // divided first and multiplied after, which ends the portion on a frame's edge: 3 frames in a
    // width of 100 give 99 for fraction 1.
    auto k = static_cast<int32>(float(frameCount) * fraction);
    int32 w = sourceWidth(), h = sourceHeight();
    if (horizontal)
        out = URect(0, 0, (w / frameCount) * k, h);
    else
        out = URect(0, 0, w, (h / frameCount) * k);
    return out;
}

bool UFilmStrip::drawFrame(UDrawDevice& device, const UPoint& at, int32 index, int16 mode)
{
    URect frame;
    getFrameRect(frame, index);
    URect target(at, frame.getWidth(), frame.getHeight());
    device.drawBitmapRect(source, frame, target, mode);
    return true;
}

int32 UFilmStrip::frameForValue(float value) const
{
    value = std::clamp(value, 0.0f, 1.0f);
    // With 5 frames the scale runs from 0 to 4: 0.6 gives 2.4 + 0.5 and so frame 2, while 0.625
    // gives exactly 3.0 and so frame 3.
    return static_cast<int32>(value * float(frameCount - 1) + 0.5f);
}

bool UFilmStrip::drawValue(UDrawDevice& device, const UPoint& at, float value, int16 mode)
{
    return drawFrame(device, at, frameForValue(value), mode);
}

void UFilmStrip::drawPortion(UDrawDevice& device, const UPoint& at, float fraction)
{
    URect portion;
    getPortionRect(portion, fraction);
    device.drawBitmapRect(source, portion, URect(at, portion.getWidth(), portion.getHeight()), kPlain);
}

URect UFilmStrip::toSource(const URect& r) const
{
    URect mapped = r;
    frameOffset.transform(mapped);
    return mapped;
}

void* UFilmStrip::getBits()
{
    return source ? source->getBits() : nullptr;
}

URect& UFilmStrip::getRect(URect& out)
{
    getFrameRect(out, currentFrame);
    // Callers work from (0, 0); a rectangle left at the frame's place would be offset a second
    // time by toSource.
    out.moveTo(UPoint(0, 0));
    return out;
}

int32 UFilmStrip::getWidth()
{
    return horizontal == 1 ? sourceWidth() / frameCount : sourceWidth();
}

int32 UFilmStrip::getHeight()
{
    return horizontal != 0 ? sourceHeight() : sourceHeight() / frameCount;
}

int32 UFilmStrip::getDepth()
{
    return source ? source->getDepth() : 0;
}

void UFilmStrip::setKeyColor(const UColor& color)
{
    if (source) source->setKeyColor(color);
}

void UFilmStrip::removeKeyColor()
{
    if (source) source->removeKeyColor();
}

bool UFilmStrip::hasKeyColor()
{
    return source && source->hasKeyColor();
}

UColor* UFilmStrip::getKeyColor()
{
    return source ? source->getKeyColor() : nullptr;
}

bool UFilmStrip::drawBitmapInto(UBitmap* from, const URect& src, const URect& dst, int16 mode)
{
    // `src` belongs to `from` and stays as it is; only the target lies in this strip.
    return source && source->drawBitmapInto(from, src, toSource(dst), mode);
}

bool UFilmStrip::markCopied(UBitmap* from, const URect& src, const URect& dst, int16 mode)
{
    return source && source->markCopied(from, src, toSource(dst), mode);
}

UBitmap* UFilmStrip::copyRect(const URect& r)
{
    return source ? source->copyRect(toSource(r)) : nullptr;
}

bool UFilmStrip::draw(UDrawDevice& device, const URect& src, const URect& dst, int16 mode)
{
    // Here the strip is read, so `src` is moved and `dst`, which is on the device, is not.
    return source && source->draw(device, toSource(src), dst, mode);
}

// ---------------------------------------------------------------------------
// UBitmapSection

UBitmapSection::UBitmapSection(UBitmap* source, const URect& section)
    : UDelegatedBitmap(source), section(section)
{
}

URect& UBitmapSection::getRect(URect& out)
{
    out = URect(0, 0, section.getWidth(), section.getHeight());
    return out;
}

bool UBitmapSection::draw(UDrawDevice& device, const URect& src, const URect& dst, int16 mode)
{
    URect moved = src;
    // For a section that starts at (10, 20), a request for (0, 0, 5, 5) reads (10, 20, 15, 25) of
    // the source.
    moved.offset(section.left, section.top);
    return UDelegatedBitmap::draw(device, moved, dst, mode);
}

bool UBitmapSection::drawBitmapInto(UBitmap* from, const URect& src, const URect& dst, int16 mode)
{
    URect moved = dst;
    moved.offset(section.left, section.top);
    return UDelegatedBitmap::drawBitmapInto(from, src, moved, mode);
}

bool UBitmapSection::markCopied(UBitmap* from, const URect& src, const URect& dst, int16 mode)
{
    URect moved = dst;
    moved.offset(section.left, section.top);
    return UDelegatedBitmap::markCopied(from, src, moved, mode);
}

UFilmStrip* UFilmStrip::fromDescription(UBitmap* source, const char* frameCount, const char* frameAlign,
                                        const char* interval, const char* defaultFrame)
{
    // `absent` serves only null and empty text; text without a number gives 0 through strtol,
    // which for the interval then becomes 100 below.
    auto number = [](const char* text, int32 absent)
    { return text && *text ? static_cast<int32>(std::strtol(text, nullptr, 10)) : absent; };
    const int32 horizontal = frameAlign && std::strcmp(frameAlign, "horizontal") == 0 ? 1 : 0;
    int32 period = number(interval, 100);
    if (period <= 0) period = 100;
    // A frame count of 0 may be passed on, because the constructor raises it to 1.
    return new UFilmStrip(source, number(frameCount, 0), horizontal, period, number(defaultFrame, 0));
}

UBitmap* UBitmapSection::fromDescription(UBitmap* source, const URect& section, bool reference)
{
    if (!source) return nullptr;
    if (reference) return new UBitmapSection(source, section);
    return source->copyRect(section);
}
