#pragma once
// A text display that steps its value to the next state on every click and
// wraps from the maximum back to the minimum. Without a value it makes a
// plain two-state value of its own.

#include "gui/text/utextdisplay.h"

class UOptionToggle : public UTextDisplay
{
    CM_DECLARE_CLASS(UOptionToggle, UTextDisplay)

    UOptionToggle(const Veltraxon::Rect& frame, int32 style, UValue* value, const char16* title,
                  int32 fieldWidth);
    UOptionToggle() = default;
    UOptionToggle(const UOptionToggle& other) = default;
    UOptionToggle& operator=(const UOptionToggle&) = delete;

    bool onMouseDown(const Veltraxon::Point& where) override;
    bool isValueEditable() override { return true; }
};
