#pragma once
// The rotary control: a round control whose handle sits on an arc at the
// bound value's normalized position (270 degrees with a gap at the bottom,
// or a whole turn with "alphaDial"). Dragged in one of three modes (the
// program-wide knob mode, swapped by modifier keys), turned with the wheel,
// or through a vertical popup slider. The base draws a grey ring with a
// handle line; the skinned knobs replace the three drawing operations.

#include "gui/controls/ucontrol.h"

class UDrawPort;

class UKnob : public UControl
{
    CM_DECLARE_CLASS(UKnob, UControl)

    // Style bits.
    static constexpr int16 kPopupSlider = 0x200;
    static constexpr int16 kAlphaDial = 0x400;
    static constexpr int16 kRotateHandle = 0x1000;
    static constexpr int16 kShowValue = 0x2000;

    // Knob modes.
    enum KnobMode : int16
    {
        kCircular = 0,
        kRelativeCircular = 1,
        kLinear = 2,
    };
    // Linear dragging: the whole range over 200 pixels, 350 with shift.
    static constexpr float kLinearStep = 0.005f;
    static constexpr float kFineLinearStep = 1.0f / 350.0f;

    // The value with a reference added; null binds a new 0..100 value.
    UKnob(const Veltraxon::Rect& frame, int16 style, UValue* value);
    // A new integer value min..max with that default.
    UKnob(const Veltraxon::Rect& frame, int16 style, int32 defaultValue, int32 min, int32 max);
    UKnob();
    UKnob(const UKnob& other) = default;

    // The program-wide knob mode, written by the "Knob Mode" preference and
    // by a skin's "knobmode", read at every mouse-down.
    static int16 getKnobMode();
    static void setKnobMode(int16 mode);

    bool notify(FMessage& message) override;
    bool draw(const Veltraxon::Rect& update) override;
    bool redrawRect(const Veltraxon::Rect& r) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool hitTest(const Veltraxon::Point& where) override { return containsPoint(where); }
    // Within the circle of radius width / 2 about the view's centre.
    virtual bool containsPoint(const Veltraxon::Point& where);

    virtual void eraseHandle(UDrawPort& port, bool force);
    virtual void drawKnobBackground(UDrawPort& port, bool force);
    virtual void drawHandle(UDrawPort& port, const Veltraxon::Point& handle, bool force);

    // The handle point for the current normalized value, or for `v`.
    void getHandlePosition(Veltraxon::Point& out);
    Veltraxon::Point handlePointFor(float v) const;
    // The value for a point on the knob (the inverse of handlePointFor).
    float valueForPoint(const Veltraxon::Point& p) const;

    int32 getRadius() const { return radius; }
    const Veltraxon::Point& getDrawnHandlePosition() const { return handlePosition; }
    int16 getStyle() const { return style; }

protected:
    int32 radius = 0;
    Veltraxon::Point handlePosition;
    int16 style = 0;
};
