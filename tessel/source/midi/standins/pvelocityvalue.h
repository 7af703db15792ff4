#pragma once
// A MIDI velocity, 0 to 127, shown as its number. Stands in until the MIDI
// values of the logical editor give it its own text and storage.

#include "base/values/uvalue.h"

class PVelocityValue : public UIntValue
{
    CM_DECLARE_CLASS_NO_RECORD(PVelocityValue, UIntValue)

    PVelocityValue() : UIntValue(0, 127) {}
    PVelocityValue(const PVelocityValue& other) = default;
};
