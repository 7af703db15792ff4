#pragma once
// A MIDI velocity, 0 to 127, shown and typed as its number.

#include "base/values/uvalue.h"

class PVelocityValue : public UIntValue
{
    CM_DECLARE_CLASS(PVelocityValue, UIntValue)

    // The velocity is kept as given.
    explicit PVelocityValue(int32 value = 0);
    PVelocityValue(const PVelocityValue& other) = default;
};
