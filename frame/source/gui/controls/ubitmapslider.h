#pragma once
// The skinned slider: a background bitmap as the track, a handle bitmap as
// the handle and an optional light strip, a coloured bar between the handle
// and one end (or the centre) of the track. The background is drawn plainly
// (shifted by an offset), stretched, tiled from two end caps and a repeated
// middle, or as a two-state picture (empty and filled) split at the handle
// or at the value. Geometry, input and wheel handling are the slider's.

#include "gui/controls/uslider.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/urect.h"

class UBitmap;

class UBitmapSlider : public USlider
{
    CM_DECLARE_CLASS(UBitmapSlider, USlider)

    // Style bits besides the slider's.
    static constexpr int32 kImmediateTrackOnly = 0x4000;
    static constexpr int32 kLightstripLinear = 0x8000;
    static constexpr int32 kLightstripLinearMax = 0x10000;
    static constexpr int32 kLightstripBilinear = 0x20000;
    static constexpr int32 kScale = 0x40000;
    static constexpr int32 kTiled = 0x80000;
    static constexpr int32 kSegments = 0x100000;
    static constexpr int32 kShowValue = 0x200000;
    static constexpr int32 kSplit = 0x400000;
    static constexpr int32 kSplitCentered = 0x800000;
    static constexpr int32 kSplitReversed = 0x1000000;
    static constexpr int32 kLightstripAny = kLightstripLinear | kLightstripLinearMax | kLightstripBilinear;

    // Each bitmap gets a reference; either may be null.
    UBitmapSlider(const Veltraxon::Rect& frame, int32 style, UValue* value, UBitmap* handle,
                  UBitmap* background, const UPoint& offset);
    UBitmapSlider(const Veltraxon::Rect& frame, int32 style, int32 value, int32 min, int32 max,
                  UBitmap* handle, UBitmap* background, const UPoint& offset);
    UBitmapSlider(const Veltraxon::Rect& frame, int32 style, int32 value, int32 min, int32 max,
                  int32 defaultValue, UBitmap* handle, UBitmap* background, const UPoint& offset);
    UBitmapSlider();
    UBitmapSlider(const UBitmapSlider& other);
    UBitmapSlider& operator=(const UBitmapSlider&) = delete;
    ~UBitmapSlider() override;

    // The handle length of a "showvalue" slider whose longest value text is
    // `textWidth` pixels wide: 12 pixels of margin, rounded as the skins
    // expect (m + m mod 8).
    static int32 handleSizeForText(int32 textWidth);

    // Nothing is redrawn.
    void setLightstripColor(const UColor& color) { lightstripColor = color; }
    const UColor& getLightstripColor() const { return lightstripColor; }

    bool onSize(const Veltraxon::Rect& oldContent) override;
    bool redrawRect(const Veltraxon::Rect& r) override;
    void drawTrack(UDrawPort& port, const Veltraxon::Rect& update, bool immediate) override;
    void drawHandle(UDrawPort& port, const Veltraxon::Rect& handle, bool immediate) override;

    // The light strip's rectangle for a handle rectangle.
    void calcLightstripRect(Veltraxon::Rect& out, const Veltraxon::Rect& handle);

    UBitmap* getBackgroundBitmap() const { return backgroundBitmap; }
    UBitmap* getHandleBitmap() const { return handleBitmap; }
    // Another handle of the same size (a reference is taken); redrawn.
    void setHandleBitmap(UBitmap* handle);
    const UPoint& getBackgroundOffset() const { return backgroundOffset; }

private:
    void initBitmaps();
    void drawTiled(UDrawPort& port);
    void drawSplit(UDrawPort& port, float n);
    void drawSegments(UDrawPort& port, float n);

    UBitmap* backgroundBitmap = nullptr;
    UPoint backgroundOffset;
    UBitmap* handleBitmap = nullptr;
    UColor lightstripColor;
};
