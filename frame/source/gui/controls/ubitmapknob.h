#pragma once
// The skinned knobs. A bitmap knob shows a region of a background bitmap and
// places a handle bitmap on the knob's circle, optionally turned to the
// value's angle; an animated knob shows the film-strip frame the value picks.
// Geometry, knob modes, mouse and wheel handling are the knob's.
//
// A bitmap knob keeps no reference to its handle bitmap: the skin keeps its
// bitmaps for as long as its controls live. The background and the film
// strip are held with one reference each.

#include "gui/controls/uknob.h"
#include "gui/graphics/urect.h"

class UBitmap;
class UDIBitmap;
class UFilmStrip;

class UBitmapKnob : public UKnob
{
    CM_DECLARE_CLASS(UBitmapKnob, UKnob)

    UBitmapKnob(const Veltraxon::Rect& frame, int16 style, UValue* value, UBitmap* handle,
                UBitmap* background, const UPoint& offset);
    UBitmapKnob(const Veltraxon::Rect& frame, int16 style, int32 defaultValue, int32 min, int32 max,
                UBitmap* handle, UBitmap* background, const UPoint& offset);
    UBitmapKnob();
    UBitmapKnob(const UBitmapKnob& other);
    UBitmapKnob& operator=(const UBitmapKnob&) = delete;
    ~UBitmapKnob() override;

    bool redrawRect(const Veltraxon::Rect& r) override;
    void eraseHandle(UDrawPort& port, bool force) override;
    void drawKnobBackground(UDrawPort& port, bool force) override;
    void drawHandle(UDrawPort& port, const Veltraxon::Point& handle, bool force) override;

    // The angle the handle bitmap is turned by for the current value: 270
    // degrees from 5π/4 (also for "alphaDial").
    float handleAngle();

    UBitmap* getHandleBitmap() const { return handleBitmap; }
    UBitmap* getBackgroundBitmap() const { return backgroundBitmap; }
    UDIBitmap* getRotationBuffer() const { return rotationBuffer; }

private:
    void init();

    UDIBitmap* rotationBuffer = nullptr;
    UBitmap* handleBitmap = nullptr;
    UBitmap* backgroundBitmap = nullptr;
    UPoint backgroundOffset;
};

class UAnimatedKnob : public UKnob
{
    CM_DECLARE_CLASS(UAnimatedKnob, UKnob)

    // Takes a reference to the strip.
    UAnimatedKnob(const Veltraxon::Rect& frame, int16 style, UValue* value, UFilmStrip* strip);
    UAnimatedKnob();
    UAnimatedKnob(const UAnimatedKnob& other);
    UAnimatedKnob& operator=(const UAnimatedKnob&) = delete;
    ~UAnimatedKnob() override;

    bool redrawRect(const Veltraxon::Rect& r) override;
    void eraseHandle(UDrawPort&, bool) override {}
    void drawKnobBackground(UDrawPort&, bool) override {}
    void drawHandle(UDrawPort& port, const Veltraxon::Point& handle, bool force) override;

    UFilmStrip* getFilmStrip() const { return filmStrip; }

private:
    UFilmStrip* filmStrip = nullptr;
};
