#pragma once
// Stands in for the value box until the view layer exists: a view that shows
// the text of the value it is bound to (the value's own toString) and would
// let the user edit it. The box is a dependent of its value, so that it
// redraws when the value changes; binding another value moves that. Mouse
// presses reach `onMouseDown`, which derived boxes override; the base takes
// none. It draws nothing; tests read back its value, text and invalidations. The
// view layer's UValueBox takes the name over.

#include "base/strings/vstring.h"
#include "gui/views/uview.h"

class UValue;

class UValueBox : public UView
{
    CM_DECLARE_CLASS_NO_RECORD(UValueBox, UView)

    // Holds a reference to the value, when given. The box wants the focus.
    UValueBox(const URect& rect, UValue* value, int32 style = 0);
    UValueBox(const UValueBox& other);
    UValueBox& operator=(const UValueBox&) = delete;
    ~UValueBox() override;

    UValue* getValue() const { return value; }
    // Binds another value (a reference is taken, the previous one released)
    // and moves the box's dependency to it.
    void setValue(UValue* newValue);
    int32 getStyle() const { return style; }
    // The value's text; empty without a value.
    void getText(Veltraxon::String& out) const;

    // A press at a point of the box (local coordinates); true when handled.
    bool onMouseDown(const Veltraxon::Point& /*where*/) override { return false; }

    // A change of the value asks for a redraw.
    void update(CmObject* sender, int32 code) override;

private:
    UValue* value;
    int32 style;
};
