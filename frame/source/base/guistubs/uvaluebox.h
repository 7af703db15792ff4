#pragma once
// A value box: a control that shows the text of its value, standing in until
// the control layer exists. The box is a dependent of its value, so that it
// redraws when the value changes; binding another value moves that. Mouse
// presses reach `onMouseDown`, which derived boxes override; the base takes
// none.

#include "base/guistubs/ucontrol.h"

class UValueBox : public UControl
{
    CM_DECLARE_CLASS_NO_RECORD(UValueBox, UControl)

    static constexpr int32 kValueBox = 20;

    UValueBox(const URect& rect, int32 style, UValue* value);
    UValueBox(const UValueBox& other);
    UValueBox& operator=(const UValueBox&) = delete;
    ~UValueBox() override;

    int32 getStyle() const { return style; }
    // Also moves the box's dependency to the new value.
    void setValue(UValue* newValue) override;
    // The value's display text; empty without value.
    void getText(Veltraxon::String& out) const;

    // A press at a point of the box (local coordinates); true when handled.
    virtual bool onMouseDown(const UPoint& /*where*/) { return false; }

    // A change of the value asks for a redraw.
    void update(CmObject* sender, int32 code) override;

private:
    int32 style;
};
