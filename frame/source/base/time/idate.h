#pragma once
// The plug-in facing date interfaces. IDate reads a calendar date and
// IDateModifier changes it; the host's date object answers both identifiers
// with the same pointer.

#include "base/object/funknown.h"

namespace Veltraxon
{

class IDate : public FUnknown
{
public:
    // Day of the month, 1 to 31.
    virtual tresult getDay(int32& day) = 0;
    // 1 to 12.
    virtual tresult getMonth(int32& month) = 0;
    // The full year.
    virtual tresult getYear(int32& year) = 0;
    virtual tresult setToToday() = 0;
    // The date as locale text (style 1 medium, 2 long, else short) into the
    // caller's buffer of 128 characters: at most 127 and a terminator.
    virtual tresult getText(int32 style, char16* buffer) = 0;

    static const FUID iid;

protected:
    ~IDate() = default;
};

class IDateModifier : public IDate
{
public:
    // kResultFalse, unchanged, when the day does not exist in the current month.
    virtual tresult setDay(int32 day) = 0;
    // kResultFalse, unchanged, for a month outside 1 to 12; else the date moves
    // to that month and becomes invalid when the day does not exist there.
    virtual tresult setMonth(int32 month) = 0;
    // Years 0 to 99 mean 1900 to 1999. kResultFalse, unchanged, when the day
    // does not exist in that year (29 February).
    virtual tresult setYear(int32 year) = 0;

    static const FUID iid;

protected:
    ~IDateModifier() = default;
};

} // namespace Veltraxon
