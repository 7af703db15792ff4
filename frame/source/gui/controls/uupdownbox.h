#pragma once
// Arrow buttons that step a value. With a pair style (0x1 stacked, 0x2 side by
// side) the half under the mouse decrements or increments, once at the press,
// again after 200 ms and then every 50 ms while held. Without one it is a
// single momentary arrow: its value is the maximum exactly while it is held,
// which is what the combo box listens for.

#include "gui/controls/ucontrol.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/upen.h"

class UDrawPort;

class UUpDownBox : public UControl
{
    CM_DECLARE_CLASS(UUpDownBox, UControl)

    static constexpr int32 kVertical = 0x1;
    static constexpr int32 kHorizontal = 0x2;
    static constexpr int32 kArrowUp = 0x4;
    static constexpr int32 kArrowDown = 0x8;
    static constexpr int32 kArrowLeft = 0x10;
    static constexpr int32 kArrowRight = 0x20;
    static constexpr int32 kInvisible = 0x40;
    static constexpr int32 kRepeat = 0x80;
    static constexpr int32 kLed = 0x100;

    // Repeat timing of the held arrows, in milliseconds.
    static constexpr int64 kPairFirstRepeat = 200;
    static constexpr int64 kSingleFirstRepeat = 300;
    static constexpr int64 kRepeatInterval = 50;

    UUpDownBox(const Veltraxon::Rect& frame, int32 style, UValue* value, const char16* title);
    UUpDownBox() = default;
    UUpDownBox(const UUpDownBox& other) = default;
    UUpDownBox& operator=(const UUpDownBox&) = delete;

    bool draw(const Veltraxon::Rect& update) override;
    bool redrawRect(const Veltraxon::Rect& r) override;
    bool onMouseDown(const Veltraxon::Point& where) override;

    virtual void stepDown();
    virtual void stepUp();

    int32 getStyle() const { return style; }
    const UColor& getArrowColor() const { return arrowColor; }

    // The two halves of a pair box in local coordinates; empty without a pair
    // style. `first` is the upper or left half.
    Veltraxon::Rect getHalf(bool first) const;

private:
    bool isPair() const { return (style & (kVertical | kHorizontal)) != 0; }
    void trackSingle();
    void trackPair();
    void drawPressedHalf(const Veltraxon::Rect& half);

    UColor arrowColor;
    UBrush ledBrush;
    int32 style = 0;
};
