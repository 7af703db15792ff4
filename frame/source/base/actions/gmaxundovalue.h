#pragma once
// GMaxUndoValue, the value of the preference "Maximum Undo": the undo limit of
// every history as a number from 1 to 100000, where the maximum stands for no
// limit at all. It keeps no number of its own: reading it reads the limit.

#include "base/values/uvalue.h"

class GMaxUndoValue : public UIntValue
{
    CM_DECLARE_CLASS_NO_RECORD(GMaxUndoValue, UIntValue)

    static constexpr int32 kUnlimited = 100000;

    GMaxUndoValue() : UIntValue(1, kUnlimited) {}
    GMaxUndoValue(const GMaxUndoValue& other) = default;

    // Sets the undo limit: the maximum sets none (-1).
    void setValue(int32 number) override;
    // The undo limit, the maximum for none.
    int32 getValue() const override;
    // The maximum reads as the infinity sign (U+221E), any other value as
    // its number.
    void toString(Veltraxon::String& out) const override;
    // Text that does not start with a digit means no limit; a number is read
    // as the integer value reads it.
    void fromString(const char16* text) override;
};
