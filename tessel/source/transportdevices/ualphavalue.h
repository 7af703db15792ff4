#pragma once
// UAlphaValue, the integer behind the jog wheel: stepping past one end of its
// range comes round at the other, so that a wheel turned on and on keeps
// moving the value instead of stopping at a bound.

#include "base/values/uvalue.h"

class UAlphaValue : public UIntValue
{
    CM_DECLARE_CLASS_NO_RECORD(UAlphaValue, UIntValue)

    // Range 0 to 1; the owner sets the real range.
    UAlphaValue() : UIntValue(0, 1) {}
    UAlphaValue(const UAlphaValue& other) = default;

    // The owner's range and value.
    void setRange(int32 minimum, int32 maximum) { UIntValue::setRange(minimum, maximum); }

    // Each sets its result with update.
    void decrement() override;
    void increment() override;
    virtual void decrementBy(int32 step);
    virtual void incrementBy(int32 step);
};
