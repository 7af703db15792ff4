#pragma once
// The linear slider: a handle moving along a horizontal or vertical track at
// the bound value's normalized position. Dragged, clicked on the track (the
// handle jumps, the value ramps towards the click, or nothing happens, by the
// click mode), turned with the wheel or stepped with the keyboard. Three
// looks: the bevelled track with a raised handle, the volume wedge and the
// flat value bar in skin colours. The skinned sliders keep the geometry,
// input and redraw of this class and replace drawTrack and drawHandle.

#include "gui/controls/ucontrol.h"

class UDrawPort;

class USlider : public UControl
{
    CM_DECLARE_CLASS(USlider, UControl)

    // Style bits.
    static constexpr int32 kVertical = 0x1;
    static constexpr int32 kVerticalSmall = 0x2;
    static constexpr int32 kVerticalSmallReversed = 0x4;
    static constexpr int32 kHorizontal = 0x8;
    static constexpr int32 kHorizontalSmall = 0x10;
    static constexpr int32 kHorizontalSmallReversed = 0x20;
    static constexpr int32 kNoReverse = 0x40;
    static constexpr int32 kJump = 0x80;
    static constexpr int32 kTouch = 0x100;
    static constexpr int32 kRamp = 0x200;
    static constexpr int32 kBorder = 0x400;
    static constexpr int32 kPopup = 0x800;
    static constexpr int32 kVolume = 0x1000;
    static constexpr int32 kMouseTransparent = 0x2000;

    // Click modes (the program-wide slider mode uses the same numbers).
    enum ClickMode : int32
    {
        kModeJump = 0,
        kModeTouch = 1,
        kModeRamp = 2,
        kModeRelative = 3,
    };
    // The arrow zone at each end of a small "ramp" slider.
    static constexpr int32 kArrowZone = 12;
    // Ramp stepping.
    static constexpr float kRampStep = 0.01f;
    static constexpr float kFineRampStep = 1.0f / 300.0f;
    static constexpr int64 kRampFirstDelay = 500;
    static constexpr int64 kRampRepeat = 50;

    // The value with a reference added; null binds a new 0..100 value.
    USlider(const Veltraxon::Rect& frame, int32 style, UValue* value);
    // A new integer value min..max holding `value` (with a default).
    USlider(const Veltraxon::Rect& frame, int32 style, int32 value, int32 min, int32 max);
    USlider(const Veltraxon::Rect& frame, int32 style, int32 value, int32 min, int32 max, int32 defaultValue);
    USlider();
    // Bound to the same value, with its own reference.
    USlider(const USlider& other);

    // The program-wide slider mode (0 jump, 1 touch, 2 ramp, 3 relative),
    // written by the "Slider Mode" preference, read at every mouse-down.
    static int16 getSliderMode();
    static void setSliderMode(int16 mode);

    bool notify(FMessage& message) override;
    bool draw(const Veltraxon::Rect& update) override;
    bool drawBackground(const Veltraxon::Rect& area) override;
    bool redrawRect(const Veltraxon::Rect& r) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onKeyDown(const UKeyCode& key) override;
    // No focus indication.
    void drawFocus(bool) override {}
    URect& updateSizeRect(URect& out) override;
    bool attached(UView* parent) override;

    virtual int32 getHandleSize() { return handleSize; }
    virtual void setHandleSize(int32 size) { handleSize = size; }
    // Everything but the handle; `immediate` when drawing straight into the
    // window from redrawRect.
    virtual void drawTrack(UDrawPort& port, const Veltraxon::Rect& update, bool immediate);
    virtual void drawHandle(UDrawPort& port, const Veltraxon::Rect& handle, bool immediate);
    // Brings an area drawn at once (local coordinates) to the screen of a
    // shown window.
    void presentArea(const Veltraxon::Rect& r);
    // The handle's rectangle at a normalized position; the track length L
    // goes to `trackLength` when given. With L <= 0 the handle sits at the
    // track's start.
    virtual void calcHandleRect(Veltraxon::Rect& out, float normalized, int32* trackLength);

    // The normalized position of a point: `fine` moves at a tenth around
    // `anchor`; `grab` is where the handle was taken. Clamped to 0..1; with
    // a track length of 0 or less the anchor.
    float positionToNormalized(const Veltraxon::Point& p, int32 trackLength, bool fine, float anchor,
                               int32 grab);

    int32 getStyle() const { return style; }
    float getDrawnPosition() const { return drawnPosition; }
    bool isVertical() const { return (style & (kVertical | kVerticalSmall | kVerticalSmallReversed)) != 0; }
    bool isReversed() const
    {
        return isVertical() ? (style & kVerticalSmallReversed) != 0 : (style & kHorizontalSmallReversed) != 0;
    }
    bool isValueReversed() const;
    bool hasArrows() const
    {
        return (style & kRamp) && (style & (kVerticalSmall | kVerticalSmallReversed | kHorizontalSmall));
    }
    // The click mode for a press at the point.
    int32 getClickMode(const Veltraxon::Point& where) const;

protected:
    void initStyle();
    bool isMirrored() const { return isReversed() || isValueReversed(); }

    int32 style = 0;
    int32 handleSize = 0;
    float drawnPosition = 0;

private:
    bool rampStep(const Veltraxon::Point& click, const Veltraxon::Rect& handle, int32 grab);
    void track(const Veltraxon::Point& click, bool onHandle, int32 trackLength, int32 grab, int32 shift);
};
