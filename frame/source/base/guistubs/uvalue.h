#pragma once
// Stands in for the value layer's observable values until it exists: an
// integer limited to a range, an enabled flag, and a text value. A change of
// the number or the text tells the dependents with message 1. The value
// layer's classes take these names over.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

class UValue : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(UValue, CmObject)

    // Message sent to dependents when the value changed.
    static constexpr int32 kChanged = 1;

    // A plain value is an on/off value: 0 or 1.
    UValue() : UValue(0, 1) {}

    // Limits the number to the range; tells the dependents when it changed.
    virtual void setValue(int32 number);
    int32 getValue() const { return value; }
    // Sets (limited to the range) and tells the dependents whatever the number was.
    void setValueAndUpdate(int32 number);
    int32 getMin() const { return minimum; }
    int32 getMax() const { return maximum; }

    // Recorded only; the control bound to the value follows it.
    void setEnabled(bool state) { enabled = state; }
    bool isEnabled() const { return enabled; }

protected:
    UValue(int32 minimum, int32 maximum) : minimum(minimum), maximum(maximum) {}
    int32 bound(int32 number) const;

private:
    int32 value = 0;
    int32 minimum;
    int32 maximum;
    bool enabled = true;
};

class UIntValue : public UValue
{
    CM_DECLARE_CLASS_NO_RECORD(UIntValue, UValue)

    // A maximum below the minimum is taken as the minimum.
    UIntValue(int32 minimum, int32 maximum) : UValue(minimum, maximum < minimum ? minimum : maximum) {}
};

class UStringValue : public UValue
{
    CM_DECLARE_CLASS_NO_RECORD(UStringValue, UValue)

    explicit UStringValue(const char16* initial = nullptr) : text(initial ? initial : u"") {}

    // Tells the dependents (message 1) when the text differs; null is empty.
    void setString(const char16* newText);
    void setString(const Veltraxon::ConstString& newText);
    // From a C string (system encoding).
    void setCString(const char8* newText);
    const Veltraxon::String& getString() const { return text; }

private:
    Veltraxon::String text;
};
