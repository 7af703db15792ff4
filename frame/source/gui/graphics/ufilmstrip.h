#pragma once
// Bitmaps that show a part of another bitmap, the source, without copying its
// pixels.
//
// A film strip cuts its source into equal frames side by side (horizontal) or
// stacked, and behaves as a bitmap of one frame showing its current frame:
// every rectangle asked of it is moved into the current frame and handed to
// the source, so the source's drawing modes (key colour, disabled, alpha)
// apply unchanged. Frame sizes divide by integers; pixels left over at the
// right or bottom end belong to no frame. It also draws any frame, or the
// frame nearest a value between 0 and 1, straight onto a device: that is how
// knobs and meters show a value with one picture.
//
// A section is a fixed rectangle of its source that behaves as a bitmap of
// the rectangle's size.

#include "gui/graphics/ubitmap.h"
#include "gui/graphics/utransform2d.h"

class UFilmStrip : public UBitmap
{
    CM_DECLARE_CLASS_NO_RECORD(UFilmStrip, UBitmap)

    // Takes a reference to `source`; a count below 1 makes one frame.
    UFilmStrip(UBitmap* source, int32 frameCount, int32 horizontal, int32 interval, int32 frame);
    UFilmStrip(const UFilmStrip& other);
    ~UFilmStrip() override;

    void setFrame(int32 index);
    // Any index is accepted; one outside the strip gives a rectangle outside
    // the source, which draws nothing.
    URect& getFrameRect(URect& out, int32 index);
    // The first `frameCount` x `fraction` frames together.
    URect& getPortionRect(URect& out, float fraction);
    bool drawFrame(UDrawDevice& device, const UPoint& at, int32 index, int16 mode);
    // The frame nearest `value` (clamped to 0 ... 1) on the scale
    // 0 ... frameCount - 1, halves rounded up.
    bool drawValue(UDrawDevice& device, const UPoint& at, float value, int16 mode);
    void drawPortion(UDrawDevice& device, const UPoint& at, float fraction);
    // The frame `drawValue` picks for `value`.
    int32 frameForValue(float value) const;

    // A strip as a skin describes one, from its attribute texts (null when
    // absent): "framecount" (0 when absent), "framealign" ("horizontal" 1,
    // anything else 0), "interval" (100 when absent or not positive) and
    // "defaultframe" (0 when absent). One reference for the caller.
    static UFilmStrip* fromDescription(UBitmap* source, const char* frameCount, const char* frameAlign,
                                       const char* interval, const char* defaultFrame);

    UBitmap* getSource() const { return source; }
    int32 getFrameCount() const { return frameCount; }
    bool isHorizontal() const { return horizontal != 0; }
    int32 getCurrentFrame() const { return currentFrame; }
    int32 getInterval() const { return interval; }
    const UTransform2D& getFrameOffset() const { return frameOffset; }

    // UBitmap, as a bitmap of one frame.
    void* getBits() override;
    URect& getRect(URect& out) override;
    int32 getWidth() override;
    int32 getHeight() override;
    int32 getDepth() override;
    void setKeyColor(const UColor& color) override;
    void removeKeyColor() override;
    bool hasKeyColor() override;
    UColor* getKeyColor() override;
    bool allocBits() override { return true; }
    bool drawBitmapInto(UBitmap* from, const URect& src, const URect& dst, int16 mode) override;
    bool markCopied(UBitmap* from, const URect& src, const URect& dst, int16 mode) override;
    UBitmap* copyRect(const URect& r) override;
    bool draw(UDrawDevice& device, const URect& src, const URect& dst, int16 mode) override;
    bool pixelsChanged(const UPoint&) override { return false; }
    bool hasPixels() const override { return source && source->hasPixels(); }

private:
    int32 sourceWidth() const;
    int32 sourceHeight() const;
    URect toSource(const URect& r) const;

    UBitmap* source;
    int32 frameCount;
    int32 horizontal;
    int32 currentFrame = 0;
    int32 interval;
    UTransform2D frameOffset;
};

class UBitmapSection : public UDelegatedBitmap
{
    CM_DECLARE_CLASS_NO_RECORD(UBitmapSection, UDelegatedBitmap)

    // A skin's section: one that refers to its source, or a pixel copy of
    // the rectangle (null when nothing can be copied). One reference for the
    // caller.
    static UBitmap* fromDescription(UBitmap* source, const URect& section, bool reference);

    // Takes a reference to `source`.
    UBitmapSection(UBitmap* source, const URect& section);
    UBitmapSection(const UBitmapSection& other) = default;

    const URect& getSection() const { return section; }

    int32 getWidth() override { return section.getWidth(); }
    int32 getHeight() override { return section.getHeight(); }
    URect& getRect(URect& out) override;
    bool draw(UDrawDevice& device, const URect& src, const URect& dst, int16 mode) override;
    bool drawBitmapInto(UBitmap* from, const URect& src, const URect& dst, int16 mode) override;
    bool markCopied(UBitmap* from, const URect& src, const URect& dst, int16 mode) override;

private:
    URect section;
};
