#pragma once
// Numbers in units: sample rates, channel counts, bit depths and rates, sizes,
// dates and durations. `UFormatedValue` is an integer value that shows itself
// in one of these units; the static formatters do the work for it and for
// other callers (the float formatter also writes every float value's text).
// Unit words are translated; the number formats are fixed and use the C
// locale's point.

#include "base/values/uvalue.h"

class UFormatedValue : public UIntValue
{
    CM_DECLARE_CLASS(UFormatedValue, UIntValue)

    // The unit kinds of `formatValue` and of the format field.
    enum Kind : int32
    {
        kPlainNumber = -1,
        kSampleRate = 0,
        kChannels = 1,
        kBitDepth = 2,
        kBitRate = 3,
        kBytes = 4,
        kDateTime = 5,
        kDuration = 6,
    };

    UFormatedValue() : UFormatedValue(kPlainNumber, 0, 1) {}
    // Format 5 takes any 32-bit setting: the range given is replaced.
    UFormatedValue(int32 format, int32 minimum, int32 maximum);
    UFormatedValue(const UFormatedValue& other) = default;

    int32 getFormat() const { return format; }

    void toString(Veltraxon::String& out) const override;
    // Format 5 reads a time; the edit is signalled even when the text does
    // not read. Other formats take the arithmetic integer entry.
    void fromString(const char16* text) override;

    // Each replaces `out`, except that an unknown kind leaves it as it was.
    static void formatValue(Veltraxon::String& out, int64 value, int32 kind);
    // Precision >= 0: that many decimals, never "-0.00". Negative: two
    // decimals with trailing zeros dropped ("1." and "1.5").
    static void formatFloat(Veltraxon::String& out, double number, int32 precision);
    // Bytes up to 1024, else KB, MB or GB with two decimals.
    static void formatBytes(Veltraxon::String& out, double bytes);
    static void formatChannels(Veltraxon::String& out, int32 count);
    // "1 hour, 2 minutes, 5 seconds"; up to 60 seconds the seconds alone.
    static void formatDuration(Veltraxon::String& out, int32 seconds, bool dropSecondsWithHours);
    // The local date (format 0), a space and the local time (short style).
    static void formatDateTime(Veltraxon::String& out, int64 seconds);
    // "1:02:05" or "01:02:05"; unit style 0 nothing more, 2 the translated
    // word of the largest unit, any other "h", "m" or "s".
    static void formatTimeCode(Veltraxon::String& out, int32 seconds, bool leadingZeros, int32 unitStyle);

private:
    int32 format;
};
