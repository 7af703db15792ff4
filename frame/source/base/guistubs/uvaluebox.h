#pragma once
// Stands in for the value box until the view layer exists: a view that shows
// the text of the value it is bound to (the value's own toString) and would
// let the user edit it. It draws nothing; tests read back its value and
// text. The view layer's UValueBox takes the name over.

#include "base/guistubs/uview.h"
#include "base/strings/vstring.h"

class UValue;

class UValueBox : public UView
{
    CM_DECLARE_CLASS_NO_RECORD(UValueBox, UView)

    // Holds a reference to the value, when given.
    UValueBox(const URect& rect, UValue* value, int32 style = 0);
    UValueBox(const UValueBox& other);
    UValueBox& operator=(const UValueBox&) = delete;
    ~UValueBox() override;

    UValue* getValue() const { return value; }
    int32 getStyle() const { return style; }
    // The value's text; empty without a value.
    void getText(Veltraxon::String& out) const;

private:
    UValue* value;
    int32 style;
};
