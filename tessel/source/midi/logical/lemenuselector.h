#pragma once
// LeMenuSelector, the control of a logical editor list cell that offers its
// value's choices as a pop-up menu: one entry for every number from 0 to the
// value's maximum, each with the value's text for that number. A value with
// more than kMaxEntries choices gets no menu (a type's second parameter
// spans the whole integer range and would make billions of entries).

#include "gui/controls/ucontrol.h"

class LeMenuSelector : public UControl
{
    CM_DECLARE_CLASS(LeMenuSelector, UControl)

    static constexpr int32 kMaxEntries = 128;

    LeMenuSelector() = default;
    // An empty title, bound to the value (which it holds).
    LeMenuSelector(const URect& frame, UValue* value);
    // Shares the value, as every control copy does.
    LeMenuSelector(const LeMenuSelector& other) = default;

    // Pops the menu up at the control; a chosen entry becomes the value and
    // is announced, otherwise the value keeps the number it had. False, with
    // no menu, without a value or with too many choices.
    bool onMouseDown(const Veltraxon::Point& where) override;
};
