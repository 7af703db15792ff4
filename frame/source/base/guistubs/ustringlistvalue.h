#pragma once
// Stands in for the value layer's string-list value until it exists: a list of
// 16-bit texts (which the component registry's name lists fill) and a choice
// among them. The integer value is the index of the chosen text, limited to
// 0 .. count - 1; its text is the chosen text, and typed text chooses the
// first entry equal to it. The value layer's class takes this name over.

#include "base/values/uvalue.h"

#include <vector>

class UStringListValue : public UIntDefValue
{
    CM_DECLARE_CLASS_NO_RECORD(UStringListValue, UIntDefValue)

    // Appends each text of a null-terminated array, when given.
    explicit UStringListValue(const char16* const* strings = nullptr);
    UStringListValue(const UStringListValue& other) = default;

    // Appending widens the range of the choice and tells the dependents.
    void appendString(const char16* text);
    // Empties the list; the choice goes back to 0.
    void removeAll();
    int32 count() const { return static_cast<int32>(strings.size()); }
    // Null outside 0..count - 1.
    const char16* getStringAt(int32 index) const;
    // The index of the first entry equal to `text`, -1 when there is none.
    int32 indexOf(const char16* text) const;

    // The chosen text; empty when the list is.
    void toString(Veltraxon::String& out) const override;
    void fromString(const char16* text) override;

private:
    void fitRange();

    std::vector<Veltraxon::String> strings;
};
