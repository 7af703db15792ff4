#pragma once
// A control whose children are alternatives: the one at the value's position
// (counted from the value's minimum) is shown and enabled, every other one
// hidden and disabled, and a focus inside a hidden one goes. It can take the
// shown child's size and hand the change up to its ancestors. The mouse
// wheel never switches: "Wheel" is refused, other messages go to the shown
// child.

#include "gui/controls/ucontrol.h"

class UAlternateView : public UControl
{
    CM_DECLARE_CLASS_NO_RECORD(UAlternateView, UControl)

    // Style bits ("alternative" element words).
    static constexpr int32 kResizeToChild = 0x1; // "resizeToChild"
    static constexpr int32 kResizeParents = 0x2; // "resizeParents"
    static constexpr int32 kAlwaysActive = 0x4;  // "alwaysActive"
    static constexpr int32 kLimitLast = 0x8;     // "limitLast"

    // `value` null binds a new 0..100 value, as every control does.
    UAlternateView(const Veltraxon::Rect& frame, UValue* value, int32 style);
    UAlternateView(const UAlternateView& other) = default;

    // The value's change (1) switches; its other notices go to the control.
    void update(CmObject* subject, int32 message) override;
    using CmObject::update;
    bool notify(FMessage& message) override;
    bool addView(UView* view) override;
    bool attached(UView* parent) override;
    // An alternative's value is no tool tip of the view.
    bool showsValueInToolTip() override { return false; }

    int32 getStyle() const { return style; }
    // The child shown now; null when none is.
    UView* getShownChild() const;

    // The view's right and bottom edges move to its children's bounding box
    // plus the margins (-1 or less leaves that direction); set without redraw
    // when it changed.
    static void fitToChildren(UView* view, int32 horizontalMargin, int32 verticalMargin);

private:
    void switchChildren();
    // The child at the value's position; null when none is there.
    UView* childAtValue() const;

    int32 style = 0;
};
