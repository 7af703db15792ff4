#pragma once
// TTimeFields, a time in the display form of its domain, and the text forms
// built on it.
//
// Every domain type has one row of up to seven integer fields, most
// significant first: bars, beats, sixteenths and ticks; days, hours,
// minutes, seconds and milliseconds; the same with frames and subframes for
// time code; feet and frames (and quarter frames) of film; or one field of
// samples. A row gives each field its modulus, the separator written after it
// and its width in digits. fromTime fills the fields from a time, toTime
// takes a time back from them, and writeText and parseText turn them into
// text and back. Drop-frame time code is counted the standard way: two frame
// labels are skipped at every minute except each tenth.
//
// The time values add their display offsets around these steps; MIDI time
// code uses the record directly.

#include "base/object/ftypes.h"
#include "base/strings/vstring.h"

class TTime;

class TTimeFields
{
public:
    enum Flags : uint16
    {
        kNegative = 1,      // the fields hold the magnitude of a negative time
        kZeroBased = 2,     // a length: no counting from 1, no day wrapping
        kHideLeading = 4,   // leading zero fields are not written
        kHideSubframes = 8, // nor the subframes (quarter frames of 35 mm)
    };
    static constexpr int32 kMaxFields = 7;
    static constexpr int64 kUnbounded = 2147483647;

    explicit TTimeFields(int32 format = 1) : format(format) {}

    // Format 1, fields and flags cleared.
    void reset();
    int32 getFormat() const { return format; }
    // Clears the fields when the format changes.
    void setFormat(int32 newFormat);

    uint16 getFlags() const { return flags; }
    void setFlags(uint16 newFlags) { flags = newFlags; }
    bool hasFlag(uint16 flag) const { return (flags & flag) != 0; }
    void setFlag(uint16 flag, bool state) { flags = state ? uint16(flags | flag) : uint16(flags & ~flag); }

    // The row of the format; an unknown format has no fields.
    int32 getFieldCount() const;
    int32 getLastField() const { return getFieldCount() - 1; }
    int32 getFieldWidth(int32 index) const;
    int64 getModulus(int32 index) const;
    // Written after the field; empty after the last.
    const char* getSeparator(int32 index) const;

    // As shown: bars, beats and sixteenths count from 1 unless zero-based.
    int64 getField(int32 index) const;
    void setField(int32 index, int64 shown);
    int64 getRaw(int32 index) const { return valid(index) ? fields[index] : 0; }
    void setRaw(int32 index, int64 value)
    {
        if (valid(index)) fields[index] = value;
    }
    int64 getTotal() const { return fields[0]; }
    void setTotal(int64 value) { fields[0] = value; }

    void setNegative(bool negative) { setFlag(kNegative, negative); }
    bool isNegative() const { return hasFlag(kNegative); }
    // Whether a minus sign belongs in front: the negative flag and a field
    // that is not zero (for positions in bars, a shown bar above 0).
    bool isNegativeShown() const;
    // The fields that are written; `allFields` keeps the leading ones.
    void getShownRange(bool allFields, int32& first, int32& last) const;
    // Whether a display may leave the field out while it is a leading zero.
    bool isLeadingField(int32 index) const;
    // Steps one field of a display, without carrying into the others.
    void addToField(int32 index, int64 delta);

    // Takes the format from the time's domain type.
    void fromTime(const TTime& time);
    // Only for a time whose domain type is the record's format; another time
    // is left unchanged.
    void toTime(TTime& time) const;

    // A value of the format's domain into whole sub-units (subframes,
    // milliseconds, drop-frame labels) and back.
    int64 unitsFromValue(double value) const;
    double valueFromUnits(int64 units) const;

    // The text of the fields; `compact` leaves bars and beats unpadded.
    void writeText(Veltraxon::String& out, bool compact) const;
    // Fills the fields (format kept, flags set to `flags`) from typed text;
    // false for empty text, which changes nothing.
    bool parseText(const char16* text, uint16 flags);

private:
    bool valid(int32 index) const { return index >= 0 && index < kMaxFields; }
    bool countsFromOne(int32 index) const { return format == 0 && index <= 2 && !hasFlag(kZeroBased); }

    int64 fields[kMaxFields] = {};
    int32 format;
    uint16 flags = 0;
};

// Process-wide display names and options of the time formats.
namespace TTimeFormats
{
// What a format menu shows; empty for an unknown type.
const char16* getFormatName(int32 type);
// "Timecode" for every time code type, else the name.
const char16* getFormatShortName(int32 type);

// Bit 0 shows time code subframes, bit 1 counts feet and frames from the
// project start (set at start).
constexpr uint32 kShowSubframes = 1;
constexpr uint32 kFeetFromProjectStart = 2;
uint32 getTimeDisplayFlags();
// Redraws the open windows when the word changes.
void setTimeDisplayFlags(uint32 flags);
// The tags of the two switches of the display preference.
constexpr int32 kSubframesSwitch = 0;
constexpr int32 kFeetSwitch = 3;
// Registers the display preference with the preference manager (once it
// exists); the start-up step "TTimeValue" calls it.
void registerPreference();
} // namespace TTimeFormats
