#pragma once
// The seconds among the arrange controller's time values ("secondCount"):
// always two digits, so that a time reads 1:07 rather than 1:7.

#include "base/values/uvalue.h"

class LeadingZeroSecondsValue : public UIntValue
{
public:
    LeadingZeroSecondsValue() : UIntValue(0, 59) {}
    CmObject* clone() const override { return new LeadingZeroSecondsValue(*this); }
    void toString(Veltraxon::String& out) const override { out.printf("%02d", static_cast<int>(getValue())); }
};
