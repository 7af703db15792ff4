#pragma once
// An on/off value shown as the translated "Yes" or "No". It reads text as
// the plain value does: only the translated "On" switches it on.

#include "base/values/uvalue.h"

class UYesNoValue : public UValue
{
    CM_DECLARE_CLASS_NO_RECORD(UYesNoValue, UValue)

    UYesNoValue() = default;
    UYesNoValue(const UYesNoValue& other) = default;

    void toString(Veltraxon::String& out) const override;
};
