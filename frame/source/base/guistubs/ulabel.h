#pragma once
// A label: a view that shows a one-line title, standing in until the control
// layer exists. It draws nothing; the title is what tests read back.

#include "base/guistubs/uview.h"

class ULabel : public UView
{
    CM_DECLARE_CLASS_NO_RECORD(ULabel, UView)

    explicit ULabel(const URect& rect = URect(), int32 style = 0, const char16* title = nullptr);
    ULabel(const ULabel& other) = default;

    int32 getStyle() const { return style; }
    // Sets the title (null is empty) and asks for a redraw.
    void setTitle(const char16* text);

private:
    int32 style;
};
