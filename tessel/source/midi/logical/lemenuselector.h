#pragma once
// LeMenuSelector, the control of a logical editor list cell that offers its
// choices as a pop-up menu. The logical editor core gives it its menu and
// behaviour; the registry reports it under CmObject.

#include "gui/controls/ucontrol.h"

class LeMenuSelector : public UControl
{
    CM_DECLARE_CLASS(LeMenuSelector, UControl)

    LeMenuSelector() = default;
    // Shares the value, as every control copy does.
    LeMenuSelector(const LeMenuSelector& other) = default;
};
