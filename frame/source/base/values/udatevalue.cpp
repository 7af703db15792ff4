/*
 * Turns second and day counts into text and back through CmTime and CmDate. Those classes count
 * unsigned while the values hold signed 32-bit numbers, so counts on their way in are cut at
 * INT32_MAX. Text that parses goes to editValue, setDate goes to setValue, and text that is null
 * or does not parse leaves the number alone.
 */
#include "base/values/udatevalue.h"

#include "base/time/cmdate.h"
#include "base/time/cmtime.h"

CM_IMPLEMENT_CLASS(USecondsValue, UIntValue, 1);
CM_IMPLEMENT_CLASS(UDateValue, UIntValue, 1);

namespace
{

// Day numbers are unsigned; one past the 32-bit range reads as the largest.
int32 dayValue(uint32 dayNumber)
{
    // Without the test the cast would wrap: 3000000000 would arrive as -1294967296.
    return dayNumber > static_cast<uint32>(INT32_MAX) ? INT32_MAX : static_cast<int32>(dayNumber);
}

} // namespace

void USecondsValue::toString(Veltraxon::String& out) const
{
    CmTime(static_cast<uint32>(getValue())).format(out, true);
}

void USecondsValue::fromString(const char16* text)
{
    if (!text) return;
    CmTime time;
    if (!time.parse(Veltraxon::String(text))) return;
    // A moment with a date lies beyond the range: it is bounded like any other.
    const uint32 read = time.getSeconds();
    editValue(read > static_cast<uint32>(INT32_MAX) ? INT32_MAX : static_cast<int32>(read));
}

UDateValue::UDateValue(int32 format)
    : UIntValue(dayValue(CmDate::julianDay(1, 1, 1601)), dayValue(CmDate::julianDay(31, 12, 32767))),
      format(format)
{
    CmDate today;
    today.setToday();
    storeValue(bound(dayValue(today.getDayNumber())));
    setUnitSteps(true);
}

void UDateValue::setFormat(int32 newFormat)
{
    // Asking for the present format again sends no notice.
    if (newFormat == format) return;
    format = newFormat;
    notifyChanged();
}

void UDateValue::setDate(const CmDate& date)
{
    setValue(dayValue(date.getDayNumber()));
}

void UDateValue::toString(Veltraxon::String& out) const
{
    CmDate(static_cast<uint32>(getValue())).format(out, format);
}

void UDateValue::fromString(const char16* text)
{
    if (!text) return;
    CmDate date;
    if (date.parse(Veltraxon::String(text))) editValue(dayValue(date.getDayNumber()));
}
