/*
 * Shows the numbers of logical editor lines as words, reads the words back and stores the numbers
 * in the binary archive. Text goes through a table search and setFromText, which edits the value
 * as typed input would; archive data goes through readBinary, which sets the range first and the
 * number after it. The helpers in front carry the shared rules: whole, case-sensitive comparison,
 * -1 for a word not found, 0 for a number the stream cannot supply. The stored fields carry no
 * names, so a write method and its read method must keep the same order and widths.
 */
#include "midi/logical/levalues.h"

#include "midi/logical/logicalsettings.h"
#include "midi/values/pmidinotevalue.h"

#include "base/archive/farchive.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The second name is the class registered as parent. Word values name UIntValue although they
// derive from LeWordValue in C++, because LeWordValue has no record of its own.
CM_IMPLEMENT_CLASS(LeUIntValue, UIntValue, 0);
CM_IMPLEMENT_CLASS(LeUFloatValue, UFloatValue, 0);
CM_IMPLEMENT_CLASS(LeTTimeValue, TTimeValue, 0);
CM_IMPLEMENT_CLASS(LeTTimeDiffValue, TDiffTimeValue, 0);
CM_IMPLEMENT_CLASS(LeTypeValue, UIntValue, 0);
CM_IMPLEMENT_CLASS(LEMidiChannelValue, LeUIntValue, 0);
CM_IMPLEMENT_CLASS(LeContainerTypeValue, UIntValue, 0);
CM_IMPLEMENT_CLASS(LeMediaTypeValue, UIntValue, 0);
CM_IMPLEMENT_CLASS(LeGenericOpValue, UIntValue, 0);
CM_IMPLEMENT_CLASS(LeDomainTypeValue, UIntValue, 0);
CM_IMPLEMENT_CLASS(LeFlagsValue, LeUIntValue, 0);
CM_IMPLEMENT_CLASS(LeAllroundValue, LeUIntValue, 0);
CM_IMPLEMENT_CLASS(LeHistoryValue, UIntValue, 0);

namespace
{

const UTranslatedString gLeUnknown(u"Unknown");
// Runs parallel to kLeTypeStatus and must keep its ten entries in the same order: index 2 is
// "Controller" here and 0xB0 there. A changed order would also change what stored indexes mean.
const UTranslatedString gLeTypeNames[] = {
    UTranslatedString(u"Note"),        UTranslatedString(u"Poly Pressure"), UTranslatedString(u"Controller"),
    UTranslatedString(u"Program Change"), UTranslatedString(u"Aftertouch"), UTranslatedString(u"Pitch Bend"),
    UTranslatedString(u"Sysex"),       UTranslatedString(u"SMF Event"),    UTranslatedString(u"Audio Event"),
    UTranslatedString(u"Automation Event"),
};
// The first seven codes are MIDI status bytes with the channel bits zero. The last three lie below
// 0x80, so they cannot meet a MIDI status byte; they are not in rising order, so an index has to
// be looked up, not computed.
constexpr int32 kLeTypeStatus[] = {0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0x71, 0x70, 0x72};
// An entry's position is the number that gets stored: a stored 2 means "Part", and inserting a
// name in front of it would change that.
const UTranslatedString gLeContainerNames[] = {UTranslatedString(u"FolderTrack"), UTranslatedString(u"Track"),
                                               UTranslatedString(u"Part"), UTranslatedString(u"Event")};
const UTranslatedString gLeMediaNames[] = {UTranslatedString(u"Audio"),     UTranslatedString(u"MIDI"),
                                           UTranslatedString(u"Automation"), UTranslatedString(u"Marker"),
                                           UTranslatedString(u"Transpose"), UTranslatedString(u"Arranger")};
const UTranslatedString gLeDomainNames[] = {UTranslatedString(u"PPQ"), UTranslatedString(u"Sec"),
                                            UTranslatedString(u"Samples"), UTranslatedString(u"Frames")};
const UTranslatedString gLeHistoryNames[] = {UTranslatedString(u"Value 1"),      UTranslatedString(u"Value 2"),
                                             UTranslatedString(u"MIDI Status"),  UTranslatedString(u"Channel"),
                                             UTranslatedString(u"Eventcounter"), UTranslatedString(u"Note is playing")};
const UTranslatedString gLeOpen(u"Open");
const UTranslatedString gLeEnable(u"Enable");
const UTranslatedString gLeClose(u"Close");
const UTranslatedString gLeDisable(u"Disable");
const UTranslatedString gLeToggle(u"Toggle");

struct LeStatusWord
{
    int32 status;
    const char16* word;
};
// Fixed spellings for LeAllroundValue, not translated and written without spaces: "PolyPressure"
// here, "Poly Pressure" in gLeTypeNames.
constexpr LeStatusWord kLeStatusWords[] = {{144, u"Note"},       {160, u"PolyPressure"}, {176, u"Controller"},
                                           {192, u"Program"},    {208, u"Aftertouch"},   {224, u"Pitchbend"}};

// Null equals nothing, not even another null. The loop stops at the first difference or at the end
// of a, and the last comparison then holds only if both texts ended together: "Part" against
// "Parts" compares 0 with 's' and fails.
bool leSame(const char16* a, const char16* b)
{
    if (!a || !b) return false;
    while (*a && *a == *b)
    {
        ++a;
        ++b;
    }
    return *a == *b;
}

// The index of the text among the translated names, or -1.
template <size_t N>
int32 leIndexOf(const UTranslatedString (&names)[N], const char16* text)
{
    for (size_t i = 0; i < N; ++i)
        if (leSame(names[i].getText(), text)) return static_cast<int32>(i);
    return -1;
}

bool leDigit(char16 c)
{
    return c >= u'0' && c <= u'9';
}

// The first integer in the text, trying each position from the start.
bool leFirstInteger(const char16* text, int32& number)
{
    // For "x-12y" the walk fails on 'x', takes the sign at the next position and yields -12. A
    // sign counts only right in front of a digit, so "- 5" gives 5.
    for (const char16* p = text; *p; ++p)
    {
        const char16* q = p;
        bool negative = false;
        if ((*q == u'-' || *q == u'+') && leDigit(q[1]))
        {
            negative = *q == u'-';
            ++q;
        }
        if (!leDigit(*q)) continue;
        int64 value = 0;
        // Growth stops once the value has passed the 32-bit maximum, while the digits are still
        // consumed. The 64-bit value so stays below about ten times that maximum, and 9999999999
        // ends as 2147483647.
        for (; leDigit(*q); ++q)
            if (value < 0x7fffffffLL) value = value * 10 + (*q - u'0');
        if (value > 0x7fffffffLL) value = 0x7fffffffLL;
        number = static_cast<int32>(negative ? -value : value);
        return true;
    }
    return false;
}

// The stream, or null; every read value is set even from a short read (0).
int32 leRead(FStream* stream)
{
    int32 value = 0;
    if (stream) stream->readInt32(value);
    return value;
}

// A stored time. A musical time whose tempo and signature tracks were not
// stored (the editor's amounts in ticks) would come back as seconds holding
// its ticks; it comes back as ticks of a musical domain without tracks.
void leReadTime(FArchive& archive, TTime& time)
{
    FStream* stream = archive.getStream();
    int64 at = -1;
    // Marks where the time begins so that its bytes can be looked at again; -1 means the place is
    // unknown and the time stays as read.
    if (!stream || stream->tell(&at) != Veltraxon::kResultOk) at = -1;
    time.readBinary(archive);
    if (!stream || at < 0 || time.domain.isMusical()) return;
    int64 end = -1;
    if (stream->tell(&end) != Veltraxon::kResultOk) return;
    int32 type = -1;
    // The value (a double), then the domain's type.
    if (stream->seek(at + 8, 0, nullptr) == Veltraxon::kResultOk && stream->readInt32(type) &&
        type == TTimeDomain::kMusical)
        time = TTime(TTimeDomain(nullptr, nullptr), time.value);
    // Puts the stream back behind the time, since the look at the type left it in the middle and
    // the next field is read from there.
    stream->seek(end, 0, nullptr);
}

} // namespace

// ---------------------------------------------------------------------------
// Numbers

void LeUIntValue::setFromText(int32 number)
{
    // Bounded, then the edit told to the controller as a typed value is.
    editValue(number);
}

bool LeUIntValue::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    stream->writeInt32(getMin());
    stream->writeInt32(getMax());
    stream->writeInt32(getValue());
    return true;
}

bool LeUIntValue::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    const int32 minimum = leRead(stream);
    const int32 maximum = leRead(stream);
    const int32 number = leRead(stream);
    // The range goes in first because setValue bounds the number by it: loading 0..127 with 64
    // into a fresh 0..1 value in the other order would leave 1.
    setMin(minimum);
    setMax(maximum);
    setValue(number);
    return true;
}

bool LeUFloatValue::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    stream->writeInt32(getMin());
    stream->writeInt32(getMax());
    stream->writeFloat(getFloatValue());
    return true;
}

bool LeUFloatValue::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    const int32 minimum = leRead(stream);
    const int32 maximum = leRead(stream);
    float number = 0.0f;
    if (stream) stream->readFloat(number);
    // NaN fails every ordering comparison, so bounding by the range could let it through; it
    // becomes 0 first, as does an infinity.
    if (!std::isfinite(number)) number = 0.0f;
    setMin(minimum);
    setMax(maximum);
    setFloatValue(number, true);
    return true;
}

bool LeTTimeValue::writeBinary(FArchive& archive)
{
    TTime minimum;
    TTime maximum;
    getMinTime(minimum);
    getMaxTime(maximum);
    minimum.writeBinary(archive);
    maximum.writeBinary(archive);
    TTimeValue::writeBinary(archive);
    return true;
}

bool LeTTimeValue::readBinary(FArchive& archive)
{
    TTime minimum;
    TTime maximum;
    leReadTime(archive, minimum);
    leReadTime(archive, maximum);
    setMinTime(minimum);
    setMaxTime(maximum);
    // leReadTime overwrites the member in place, so the domain the value had is kept aside for
    // adoptLoadedDomain.
    const TTimeDomain before(time.domain);
    leReadTime(archive, time);
    adoptLoadedDomain(before);
    return true;
}

int32 LeTTimeDiffValue::getValue() const
{
    const double difference = getEnd().value - getStart().value;
    // NaN and infinity become 0 here, since converting them to an integer is undefined. The rest
    // is bounded and cut toward zero: 2.9 gives 2, -2.9 gives -2.
    if (!std::isfinite(difference)) return 0;
    return static_cast<int32>(std::clamp(difference, -2147483648.0, 2147483647.0));
}

void LeTTimeDiffValue::setValue(int32 number)
{
    // The end takes the start's domain as well as its value: start 10 and number 5 give an end of
    // 15.
    setTimes(getStart(), TTime(getStart().domain, getStart().value + number));
}

bool LeTTimeDiffValue::writeBinary(FArchive& archive)
{
    TTime start(getStart());
    TTime end(getEnd());
    start.writeBinary(archive);
    end.writeBinary(archive);
    if (FStream* stream = archive.getStream()) stream->writeInt32(getValue());
    return true;
}

bool LeTTimeDiffValue::readBinary(FArchive& archive)
{
    TTime start;
    TTime end;
    leReadTime(archive, start);
    leReadTime(archive, end);
    setTimes(start, end);
    // Applied after the two times, because it sets the end anew from the start just loaded.
    setValue(leRead(archive.getStream()));
    return true;
}

LeWordValue::LeWordValue(int32 minimum, int32 maximum) : UIntValue(0, 1)
{
    setMin(minimum);
    setMax(maximum);
    storeValue(0);
}

void LeWordValue::setFromText(int32 number)
{
    editValue(number);
}

bool LeWordValue::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    stream->writeInt32(getMin());
    stream->writeInt32(getMax());
    // The qualified call matters: LeTypeValue overrides getValue to return a status code, and a
    // plain call would store 144 where index 0 belongs.
    stream->writeInt32(UIntValue::getValue());
    return true;
}

bool LeWordValue::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    const int32 minimum = leRead(stream);
    const int32 maximum = leRead(stream);
    const int32 number = leRead(stream);
    setMin(minimum);
    setMax(maximum);
    setValue(number);
    return true;
}

bool LeWordValue::writeNumber(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    stream->writeInt32(UIntValue::getValue());
    return true;
}

bool LeWordValue::readNumber(FArchive& archive, int32 maximum)
{
    const int32 number = leRead(archive.getStream());
    // The range becomes the class's, not the one the value was made with; a stored 7 read with
    // maximum 3 is bounded to 3.
    setRange(0, maximum);
    setValue(number);
    return true;
}

// ---------------------------------------------------------------------------
// Words

int32 LeTypeValue::statusOfIndex(int32 index)
{
    // 0 stands for an index outside the table; no entry of the table has that code.
    return index >= 0 && index < kTypeCount ? kLeTypeStatus[index] : 0;
}

// What goes in is an index and what comes out is a status code: after setValue(2) this returns
// 0xB0. Code that needs the index back has to ask getIndex.
int32 LeTypeValue::getValue() const
{
    return statusOfIndex(getIndex());
}

void LeTypeValue::toString(Veltraxon::String& out) const
{
    const int32 index = getIndex();
    out.assign(index >= 0 && index < kTypeCount ? gLeTypeNames[index].getText() : gLeUnknown.getText());
}

void LeTypeValue::fromString(const char16* text)
{
    if (!text) return;
    const int32 index = leIndexOf(gLeTypeNames, text);
    if (index >= 0) setFromText(index);
}

void LEMidiChannelValue::toString(Veltraxon::String& out) const
{
    out.printf("%d", getValue() + 1);
}

void LEMidiChannelValue::fromString(const char16* text)
{
    if (!text) return;
    int32 number = 0;
    if (!leFirstInteger(text, number)) return;
    // The range test comes before setFromText, which would bound 16 to 15 and accept "17" as
    // channel 16. "Ch 10" gives 10 and stores 9.
    const int64 channel = static_cast<int64>(number) - 1;
    if (channel < 0 || channel > 15) return;
    setFromText(static_cast<int32>(channel));
}

void LeContainerTypeValue::toString(Veltraxon::String& out) const
{
    const int32 n = UIntValue::getValue();
    // A number without a name leaves the text as the caller passed it.
    if (n >= 0 && n < 4) out.assign(gLeContainerNames[n].getText());
}

void LeContainerTypeValue::fromString(const char16* text)
{
    if (!text) return;
    const int32 index = leIndexOf(gLeContainerNames, text);
    if (index >= 0) setFromText(index);
}

void LeMediaTypeValue::toString(Veltraxon::String& out) const
{
    const int32 n = UIntValue::getValue();
    if (n >= 0 && n < 6) out.assign(gLeMediaNames[n].getText());
}

void LeMediaTypeValue::fromString(const char16* text)
{
    if (!text) return;
    const int32 index = leIndexOf(gLeMediaNames, text);
    if (index >= 0) setFromText(index);
}

void LeGenericOpValue::toString(Veltraxon::String& out) const
{
    if (operation == 345 || operation == 346)
    {
        out.assign(u"");
        return;
    }
    switch (UIntValue::getValue())
    {
    case 0:
        out.assign(operation == kFolder ? gLeOpen.getText() : gLeEnable.getText());
        break;
    case 1:
        out.assign(operation == kFolder ? gLeClose.getText() : gLeDisable.getText());
        break;
    case 2:
        out.assign(gLeToggle.getText());
        break;
    default:
        break;
    }
}

// Both words of a pair give the same number whatever the operation is, so "Open" and "Enable" both
// mean 0. An unknown word asks for 3, which a range of 0..2 bounds to 2, Toggle.
void LeGenericOpValue::fromString(const char16* text)
{
    if (!text) return;
    if (leSame(text, gLeOpen.getText()) || leSame(text, gLeEnable.getText()))
        setFromText(0);
    else if (leSame(text, gLeClose.getText()) || leSame(text, gLeDisable.getText()))
        setFromText(1);
    else if (leSame(text, gLeToggle.getText()))
        setFromText(2);
    else
        setFromText(3);
}

void LeDomainTypeValue::toString(Veltraxon::String& out) const
{
    const int32 n = UIntValue::getValue();
    if (n >= 0 && n < 4) out.assign(gLeDomainNames[n].getText());
}

void LeDomainTypeValue::fromString(const char16* text)
{
    if (!text) return;
    const int32 index = leIndexOf(gLeDomainNames, text);
    // An unknown word asks for 4, one past the table, and the default range bounds it to 3,
    // Frames.
    setFromText(index >= 0 ? index : 4);
}

LeFlagsValue::LeFlagsValue() : LeUIntValue(0, LogicalSettings::kFlagCount - 1) {}

void LeFlagsValue::toString(Veltraxon::String& out) const
{
    LogicalSettings::buildTables();
    const LogicalKeyword* flags = LogicalSettings::getFlags();
    const int32 n = getValue();
    if (flags && n >= 0 && n < LogicalSettings::kFlagRecords) out.assign(flags[n].text);
}

void LeFlagsValue::fromString(const char16* text)
{
    if (!text) return;
    LogicalSettings::buildTables();
    const LogicalKeyword* flags = LogicalSettings::getFlags();
    if (!flags) return;
    // Searches the same span as the constructor's range, so an index found here fits that range.
    for (int32 i = 0; i < LogicalSettings::kFlagCount; ++i)
        if (leSame(flags[i].text, text))
        {
            setFromText(i);
            return;
        }
}

void LeAllroundValue::toString(Veltraxon::String& out) const
{
    const int32 n = getValue();
    out.printf("%d", n);
    // Note names stop at 127 and the status words begin at 144, so a number gets one addition at
    // most: 144 prints as "144/Note", 130 as "130".
    if (n <= 127)
    {
        PMidiNoteValue note;
        note.setValue(n);
        Veltraxon::String name;
        note.toString(name);
        out.append(u"/");
        out.append(name);
    }
    for (const LeStatusWord& word : kLeStatusWords)
        if (word.status == n)
        {
            out.append(u"/");
            out.append(word.word);
        }
}

void LeAllroundValue::fromString(const char16* text)
{
    if (!text) return;
    int32 result = -1;
    int32 number = 0;
    // A number wins over the other readings, so the form toString prints reads back by its leading
    // number: "144/Note" gives 144. -1 doubles as the mark for nothing found and goes on to the
    // other readings.
    if (leFirstInteger(text, number) && number != -1)
        result = number;
    else
    {
        PMidiNoteValue note;
        note.setValue(0);
        note.fromString(text);
        if (note.getValue() != 0)
            result = note.getValue();
        else
            for (const LeStatusWord& word : kLeStatusWords)
                if (leSame(word.word, text)) result = word.status;
    }
    // With no reading found, -1 goes in and is bounded by the range, so an unknown text can change
    // this value: with 0..15 it becomes 0.
    setFromText(result);
}

void LeHistoryValue::toString(Veltraxon::String& out) const
{
    const int32 n = UIntValue::getValue();
    if (n >= 0 && n < 6)
        out.assign(gLeHistoryNames[n].getText());
    else
        out.assign(u"Unknown");
}

void LeHistoryValue::fromString(const char16* text)
{
    if (!text) return;
    const int32 index = leIndexOf(gLeHistoryNames, text);
    if (index >= 0) setFromText(index);
}
