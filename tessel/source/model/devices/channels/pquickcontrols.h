#pragma once
// The eight quick controls every mixer channel offers under its sub-controller
// "quickControls": integer values 0-127 named "QuickControl1" to
// "QuickControl8". What they drive is not connected yet; remotes address them.

#include "base/values/uvalue.h"
#include "gui/values/fcontroller.h"

#include <array>

class PQuickControls : public FController
{
    CM_DECLARE_CLASS_IDENTITY(PQuickControls, FController)

    static constexpr int32 kCount = 8;
    static constexpr const char8* kControllerName = "quickControls";

    PQuickControls();
    PQuickControls(const PQuickControls& other);
    PQuickControls& operator=(const PQuickControls&) = delete;
    CmObject* clone() const override { return new PQuickControls(*this); }

    // "QuickControl1" to "QuickControl8"; none for any other path.
    UValue* findValue(const char8* path) override;
    // Index 0-7.
    UIntValue* getControl(int32 index);

private:
    std::array<UIntValue, kCount> controls{UIntValue(0, 127), UIntValue(0, 127), UIntValue(0, 127), UIntValue(0, 127),
                                           UIntValue(0, 127), UIntValue(0, 127), UIntValue(0, 127), UIntValue(0, 127)};
};
