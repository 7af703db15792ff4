#pragma once
// The part of the string-list value that the framework base builds before the
// value layer exists: a list of 16-bit texts. The value
// layer's class takes this name over.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

#include <vector>

class UStringListValue : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(UStringListValue, CmObject)

    // Appends each text of a null-terminated array, when given.
    explicit UStringListValue(const char16* const* strings = nullptr);

    void appendString(const char16* text);
    int32 count() const { return static_cast<int32>(strings.size()); }
    // Null outside 0..count - 1.
    const char16* getStringAt(int32 index) const;

private:
    std::vector<Veltraxon::String> strings;
};
