#pragma once
// Integer values that count time: `UDateValue` counts days (the day numbers
// of `CmDate`, so the mouse wheel moves it by one day), `USecondsValue`
// counts seconds and shows them as a clock time. Both show and read their
// text through the framework's date and time classes, in the user's locale;
// a text that does not read changes nothing.

#include "base/values/uvalue.h"

class CmDate;

class USecondsValue : public UIntValue
{
    CM_DECLARE_CLASS(USecondsValue, UIntValue)

    // 0 .. 2147483647 at 0; flags 0x202.
    explicit USecondsValue(int32 option = 0) : UIntValue(0, INT32_MAX), option(option) {}
    USecondsValue(const USecondsValue& other) = default;

    // Kept for the value's users; the value does not look at it.
    int32 getOption() const { return option; }
    void setOption(int32 newOption) { option = newOption; }

    // The seconds as a time, in the medium time style.
    void toString(Veltraxon::String& out) const override;
    // A time text edits the value to its seconds.
    void fromString(const char16* text) override;

private:
    int32 option;
};

class UDateValue : public UIntValue
{
    CM_DECLARE_CLASS(UDateValue, UIntValue)

    // 1 January 1601 .. 31 December 32767, today (local calendar), unit steps.
    explicit UDateValue(int32 format = 0);
    UDateValue(const UDateValue& other) = default;

    int32 getFormat() const { return format; }
    // The date format number of the date's text; a change is told.
    void setFormat(int32 newFormat);
    // The date's day number (2147483647 for one that does not fit).
    void setDate(const CmDate& date);

    void toString(Veltraxon::String& out) const override;
    void fromString(const char16* text) override;

private:
    int32 format;
};
