#pragma once
// The parameter values of the logical editor's condition and action lines.
// Each is an ordinary integer or float value that can be made by class name,
// copies itself, stores its range together with its value in the binary
// archive, and (most of them) shows its number as a word of the logical
// editor's vocabulary and reads that word back. The words are translations
// of fixed keys, compared whole and case-sensitively; a text no rule knows
// leaves the value as it was, but where a class says otherwise.

#include "base/values/ufloatvalue.h"
#include "base/values/uvalue.h"
#include "transport/values/ttimevalue.h"

// An integer value whose binary form carries its range: minimum, maximum
// and value, 32 bits each.
class LeUIntValue : public UIntValue
{
    CM_DECLARE_CLASS(LeUIntValue, UIntValue)

    LeUIntValue() : LeUIntValue(0, 1) {}
    LeUIntValue(int32 minimum, int32 maximum) : UIntValue(minimum, maximum) {}
    LeUIntValue(const LeUIntValue& other) = default;

    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

protected:
    // Sets a number read from a text: bounded, with the change told.
    void setFromText(int32 number);
};

class LeUFloatValue : public UFloatValue
{
    CM_DECLARE_CLASS(LeUFloatValue, UFloatValue)

    LeUFloatValue() : LeUFloatValue(0.0f, 1.0f) {}
    LeUFloatValue(float minimum, float maximum) : UFloatValue(minimum, maximum) {}
    LeUFloatValue(const LeUFloatValue& other) = default;

    // Minimum and maximum as whole 32-bit numbers, then the value as a float.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
};

// A time with its range; made by name: 0 seconds.
class LeTTimeValue : public TTimeValue
{
    CM_DECLARE_CLASS(LeTTimeValue, TTimeValue)

    LeTTimeValue() : LeTTimeValue(TTime(TTimeDomain::kSeconds, 1.0, 0.0), false) {}
    LeTTimeValue(const TTime& time, bool flag) : TTimeValue(time, flag) {}
    LeTTimeValue(const LeTTimeValue& other) = default;

    // The minimum and maximum times, then the time value's own form.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
};

// A difference of two times; its number is the difference, truncated.
class LeTTimeDiffValue : public TDiffTimeValue
{
    CM_DECLARE_CLASS(LeTTimeDiffValue, TDiffTimeValue)

    LeTTimeDiffValue() = default;
    explicit LeTTimeDiffValue(const TTime& time) : TDiffTimeValue(time.domain, 0.0, 0.0) {}
    LeTTimeDiffValue(const LeTTimeDiffValue& other) = default;

    int32 getValue() const override;
    // Moves the end to the start plus the number.
    void setValue(int32 number) override;
    // The two times, then the number.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
};

// The common part of the word values: they start from the range 0..1 and
// take the given range by setMin and setMax, with the number then set to 0
// directly. Not a class of the registry: each word value is an integer
// value by identity.
class LeWordValue : public UIntValue
{
public:
    LeWordValue() : LeWordValue(0, 1) {}
    LeWordValue(int32 minimum, int32 maximum);
    LeWordValue(const LeWordValue& other) = default;

    // Minimum, maximum and number (32 bits each).
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

protected:
    void setFromText(int32 number);
    // The forms that store only the number, the range being the class's.
    bool writeNumber(FArchive& archive);
    bool readNumber(FArchive& archive, int32 maximum);
};

// The event type: an index 0..9 whose value is the status code.
class LeTypeValue : public LeWordValue
{
    CM_DECLARE_CLASS(LeTypeValue, UIntValue)

    static constexpr int32 kTypeCount = 10;

    LeTypeValue() : LeWordValue(0, 7) {}
    LeTypeValue(int32 minimum, int32 maximum) : LeWordValue(minimum, maximum) {}
    LeTypeValue(const LeTypeValue& other) = default;

    // The status code of the stored index (0x90 for notes ... 112 audio).
    int32 getValue() const override;
    int32 getIndex() const { return UIntValue::getValue(); }
    static int32 statusOfIndex(int32 index);
    void toString(Veltraxon::String& out) const override;
    void fromString(const char16* text) override;
};

// A MIDI channel 0..15, shown as 1 to 16.
class LEMidiChannelValue : public LeUIntValue
{
    CM_DECLARE_CLASS(LEMidiChannelValue, LeUIntValue)

    LEMidiChannelValue() : LeUIntValue(0, 15) {}
    LEMidiChannelValue(int32 minimum, int32 maximum) : LeUIntValue(minimum, maximum) {}
    LEMidiChannelValue(const LEMidiChannelValue& other) = default;

    void toString(Veltraxon::String& out) const override;
    // The first number in the text minus one; outside 0..15 nothing changes.
    void fromString(const char16* text) override;
};

class LeContainerTypeValue : public LeWordValue
{
    CM_DECLARE_CLASS(LeContainerTypeValue, UIntValue)

    LeContainerTypeValue() : LeWordValue(0, 3) {}
    LeContainerTypeValue(int32 minimum, int32 maximum) : LeWordValue(minimum, maximum) {}
    LeContainerTypeValue(const LeContainerTypeValue& other) = default;

    void toString(Veltraxon::String& out) const override;
    void fromString(const char16* text) override;
    // The number alone; loading takes the range 0..3.
    bool writeBinary(FArchive& archive) override { return writeNumber(archive); }
    bool readBinary(FArchive& archive) override { return readNumber(archive, 3); }
};

class LeMediaTypeValue : public LeWordValue
{
    CM_DECLARE_CLASS(LeMediaTypeValue, UIntValue)

    LeMediaTypeValue() : LeWordValue(0, 5) {}
    LeMediaTypeValue(int32 minimum, int32 maximum) : LeWordValue(minimum, maximum) {}
    LeMediaTypeValue(const LeMediaTypeValue& other) = default;

    void toString(Veltraxon::String& out) const override;
    void fromString(const char16* text) override;
    bool writeBinary(FArchive& archive) override { return writeNumber(archive); }
    bool readBinary(FArchive& archive) override { return readNumber(archive, 5); }
};

// The state a track operation sets: open/enable, close/disable, toggle.
class LeGenericOpValue : public LeWordValue
{
    CM_DECLARE_CLASS(LeGenericOpValue, UIntValue)

    static constexpr int32 kFolder = 331;
    static constexpr int32 kRecord = 332;

    LeGenericOpValue() : LeWordValue(0, 2), operation(kRecord) {}
    LeGenericOpValue(int32 minimum, int32 maximum, int32 operation)
        : LeWordValue(minimum, maximum), operation(operation)
    {
    }
    LeGenericOpValue(const LeGenericOpValue& other) = default;

    int32 getOperation() const { return operation; }
    void setOperation(int32 code) { operation = code; }
    void toString(Veltraxon::String& out) const override;
    void fromString(const char16* text) override;
    // The operation is not stored: a loaded value keeps its own.
    bool writeBinary(FArchive& archive) override { return writeNumber(archive); }
    bool readBinary(FArchive& archive) override { return readNumber(archive, 2); }

private:
    int32 operation;
};

class LeDomainTypeValue : public LeWordValue
{
    CM_DECLARE_CLASS(LeDomainTypeValue, UIntValue)

    LeDomainTypeValue() : LeWordValue(0, 3) {}
    LeDomainTypeValue(int32 minimum, int32 maximum) : LeWordValue(minimum, maximum) {}
    LeDomainTypeValue(const LeDomainTypeValue& other) = default;

    void toString(Veltraxon::String& out) const override;
    void fromString(const char16* text) override;
    bool writeBinary(FArchive& archive) override { return writeNumber(archive); }
    bool readBinary(FArchive& archive) override { return readNumber(archive, 3); }
};

// An event property: the flags the flag table offers (muted, selected).
class LeFlagsValue : public LeUIntValue
{
    CM_DECLARE_CLASS(LeFlagsValue, LeUIntValue)

    LeFlagsValue();
    LeFlagsValue(const LeFlagsValue& other) = default;

    void toString(Veltraxon::String& out) const override;
    void fromString(const char16* text) override;
};

// A number that also reads as a note name or a status word.
class LeAllroundValue : public LeUIntValue
{
    CM_DECLARE_CLASS(LeAllroundValue, LeUIntValue)

    LeAllroundValue() : LeUIntValue(0, 15) {}
    LeAllroundValue(int32 minimum, int32 maximum) : LeUIntValue(minimum, maximum) {}
    LeAllroundValue(const LeAllroundValue& other) = default;

    void toString(Veltraxon::String& out) const override;
    void fromString(const char16* text) override;
};

// What of the last event a condition compares.
class LeHistoryValue : public LeWordValue
{
    CM_DECLARE_CLASS(LeHistoryValue, UIntValue)

    LeHistoryValue() : LeWordValue(0, 4) {}
    LeHistoryValue(int32 minimum, int32 maximum) : LeWordValue(minimum, maximum) {}
    LeHistoryValue(const LeHistoryValue& other) = default;

    void toString(Veltraxon::String& out) const override;
    void fromString(const char16* text) override;
};
