#pragma once
// The root key of a part or of the project: -1 when none is set, else the
// key 0 (C) to 11 (B). Shown as the key's English name whatever the note
// name style, "-" for none; steps wrap around the octave.

#include "base/values/uvalue.h"

class PRootKeyValue : public UIntValue
{
    CM_DECLARE_CLASS_NO_RECORD(PRootKeyValue, UIntValue)

    static constexpr int32 kNone = -1;

    // Reversed: the wheel turned up goes down the list of keys.
    PRootKeyValue() : UIntValue(kNone, 11) { setKind(kReversed); }
    PRootKeyValue(const PRootKeyValue& other) = default;

    void toString(Veltraxon::String& out) const override;
    // A key name ("C", "F#", "Db", any case); anything else is none.
    void fromString(const char16* text) override;
    // B up is C, C down is B; none steps up to C and stays down.
    void increment() override;
    void decrement() override;

    // "-" for none; the sharp names for keys.
    static const char16* keyName(int32 key);
};
