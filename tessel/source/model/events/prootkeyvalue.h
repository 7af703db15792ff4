#pragma once
// The root key of a part or of the project: -1 when none is set, else the
// key 0 (C) to 11 (B). Shown as the key's name, "-" for none.

#include "base/values/uvalue.h"

class PRootKeyValue : public UIntValue
{
    CM_DECLARE_CLASS_NO_RECORD(PRootKeyValue, UIntValue)

    static constexpr int32 kNone = -1;

    PRootKeyValue() : UIntValue(kNone, 11) {}
    PRootKeyValue(const PRootKeyValue& other) = default;

    void toString(Veltraxon::String& out) const override;
    // A key name ("C", "F#", "Db", any case) or "-"; anything else is refused
    // and the value stays.
    void fromString(const char16* text) override;

    // "-" for none; the sharp names for keys.
    static const char16* keyName(int32 key);
};
