/*
 * Turns MIDI numbers into the text a user sees, reads typed text back, and stores each value as
 * three 32-bit integers. Names come from MidiNames; note and key names follow the note name style
 * in force at the call, so one number can read differently after the style changes. Text parsing
 * ends in editValue for most values, while loading ends in setValue. Loaders read all three
 * integers before they touch the value, so a short stream leaves it as it was. During static
 * initialisation a registrar is handed to FHostClasses that offers five of the values to other
 * components by identifier.
 */
#include "midi/values/pmidinotevalue.h"

#include "base/archive/fattributes.h"
#include "base/notify/fhostclasses.h"
#include "base/object/fclass.h"
#include "base/streams/fstreamer.h"
#include "base/strings/utranslator.h"
#include "midi/values/midinames.h"
#include "midi/values/midivaluetext.h"

#include <algorithm>
#include <cstdint>
#include <string>

CM_IMPLEMENT_CLASS(PMidiNoteValue, UIntValue, 1);
CM_IMPLEMENT_CLASS(PMidiKeyValue, UStringListValue, 1);
CM_IMPLEMENT_CLASS(PMidiScaleValue, UStringListValue, 1);
CM_IMPLEMENT_CLASS(PControllerValue, UIntValue, 1);
CM_IMPLEMENT_CLASS(PMidiChannelValue, UIntValue, 1);
// Made by name with their first value 0, and the tick count with the range
// any length or position takes.
FClass PControllerValueAddOff::classRecord(
    "PControllerValueAddOff", &PControllerValue::classRecord,
    []() -> CmObject* { return new PControllerValueAddOff(0); }, sizeof(PControllerValueAddOff), 1);
FClass PTicksValue::classRecord(
    "PTicksValue", &UIntValue::classRecord, []() -> CmObject* { return new PTicksValue(0, 4800000); },
    sizeof(PTicksValue), 1);

QUIVRA_DEFINE_IID(Veltraxon::IMidiScale, "78432550C04586819C7DA28AFBABF437");

namespace
{

const UTranslatedString gMidiValueOffText("Off");
const UTranslatedString gMidiValueAnyText("Any");
const UTranslatedString gMidiValueControllerFormat(u"CC %d  (%s)");

// The order minimum, maximum, value is the stored form that readRangeNumbers expects, so both have
// to change together. The first failed write stops the rest.
bool writeRange(Veltraxon::FStreamer& stream, const UValue& value)
{
    return stream.writeInt32(value.getMin()) && stream.writeInt32(value.getMax()) &&
           stream.writeInt32(value.getValue());
}

// Stops at the first failed read, which can leave some of the three filled; a caller must use none
// of them when this returns false.
bool readRangeNumbers(Veltraxon::FStreamer& stream, int32& minimum, int32& maximum, int32& number)
{
    return stream.readInt32(minimum) && stream.readInt32(maximum) && stream.readInt32(number);
}

// Reads the three integers; the range is taken within [lowest, highest].
bool readRange(Veltraxon::FStreamer& stream, UValue& value, int32 lowest, int32 highest, bool takeRange)
{
    int32 minimum = 0;
    int32 maximum = 0;
    int32 number = 0;
    if (!readRangeNumbers(stream, minimum, maximum, number)) return false;
    if (takeRange)
    {
        // The maximum is clamped from the new minimum upward, so a stored range of 500 to 100
        // becomes 500 to 500. It also keeps the bounds given to std::clamp in order, which that
        // function requires.
        minimum = std::clamp(minimum, lowest, highest);
        maximum = std::clamp(maximum, minimum, highest);
        // The maximum first, so that a raised minimum cannot pass the old one.
        value.setMax(maximum);
        value.setMin(minimum);
        // Repeated because the first call ran against the old minimum: going from 500..1000 to
        // 0..100, the first setMax(100) lies below the minimum still in force.
        value.setMax(maximum);
    }
    // The number goes in last, once its range is in place. Without takeRange the two stored limits
    // are read only to move the stream past them.
    value.setValue(number);
    return true;
}

// A list value of fixed entries takes only its index back.
bool restoreListValue(FAttributes& attributes, UValue& value)
{
    int64 number = 0;
    // A missing "Value", or one that does not fit 32 bits, keeps the current index and still
    // counts as restored. Stored limits are not looked at.
    if (attributes.getInt64("Value", number) && number >= INT32_MIN && number <= INT32_MAX)
        value.setValue(static_cast<int32>(number));
    return true;
}

bool noteTextIsBlank(char16 c)
{
    return c == u' ' || c == u'\t';
}

bool noteTextIsHelmholtz(int16 style)
{
    return style == MidiNames::kStyleClassic || style == MidiNames::kStyleGerman;
}

// The index 0..11 of a name in the style's sharp (then flat) table; -1.
int32 pitchClassOfName(const std::u16string& name, int16 style, bool flatsToo)
{
    // In PMidiNoteValue::fromString a text such as "60" collects an empty name, and the -1 from
    // here sends it on to be read as a number.
    if (name.empty()) return -1;
    for (int32 pitch = 0; pitch < 12; ++pitch)
    {
        // Both tables are tried at one pitch before the next, so the result is the lowest pitch
        // that bears the name in either.
        if (MidiValueText::equalIgnoringCase(name, MidiNames::pitchName(pitch, style, false))) return pitch;
        if (flatsToo && MidiValueText::equalIgnoringCase(name, MidiNames::pitchName(pitch, style, true)))
            return pitch;
    }
    return -1;
}

// Up to nine characters of a name, blanks after each skipped; stops where
// `stop` says. `at` is left at the first character not taken.
std::u16string collectName(const char16*& at, bool (*stop)(char16, int16), int16 style)
{
    std::u16string name;
    // Blanks inside a name vanish: "C # 3" collects "C#" and leaves `at` on the 3. The limit of
    // nine keeps a long text from being copied whole.
    while (*at && name.size() < 9 && !stop(*at, style))
    {
        name.push_back(*at++);
        while (noteTextIsBlank(*at))
            ++at;
    }
    return name;
}

// A digit or a minus begins the octave, so "C-2" splits into "C" and "-2". The Helmholtz styles
// mark the octave with ' and , instead, and only there do these end a name.
bool noteNameStops(char16 c, int16 style)
{
    if ((c >= u'0' && c <= u'9') || c == u'-') return true;
    return noteTextIsHelmholtz(style) && (c == u'\'' || c == u',');
}

// A key has no octave, but digits still end the name, so "C3" is read as the key C. The unused
// style keeps the signature collectName asks for.
bool keyNameStops(char16 c, int16 /*style*/)
{
    return c >= u'0' && c <= u'9';
}

// Other components make these values by identifier and get their value face.
template <class Value>
Veltraxon::FUnknown* newMidiHostValue()
{
    auto* value = new Value;
    Veltraxon::FUnknown* face = UValue::toInterface(value);
    // The reference held since creation is given up only after the face is taken; releasing first
    // could destroy the object before toInterface sees it.
    value->releaseRef();
    return face;
}

// Ticks need a factory of their own because the default range ends at 1920. This one goes up to
// 4800000, the same as the class record's, which is 10000 quarters at 480 ticks.
Veltraxon::FUnknown* newMidiHostTicksValue()
{
    auto* value = new PTicksValue(0, 4800000);
    Veltraxon::FUnknown* face = UValue::toInterface(value);
    value->releaseRef();
    return face;
}

void registerMidiHostValues()
{
    using Veltraxon::FUID;
    // These identifiers are the agreement with other components: change one, and a request with
    // the old identifier no longer finds its class.
    static constexpr FUID kController = FUID::fromHex("9B6956A35C4DE85FA281D981C2665DF7");
    static constexpr FUID kNote = FUID::fromHex("F5668CCD804381A86ACF1BB45B885662");
    static constexpr FUID kKey = FUID::fromHex("9A7ABDB0A640F8469F8D38B446A63DA3");
    static constexpr FUID kTicks = FUID::fromHex("B4EA96E50A4A68E4FD36428716EC1EE1");
    static constexpr FUID kScale = FUID::fromHex("7253610B3E46659D0B33D5B829CA0735");
    FHostClasses::registerClass(kController, &newMidiHostValue<PControllerValue>);
    FHostClasses::registerClass(kNote, &newMidiHostValue<PMidiNoteValue>);
    FHostClasses::registerClass(kKey, &newMidiHostValue<PMidiKeyValue>);
    FHostClasses::registerClass(kTicks, &newMidiHostTicksValue);
    FHostClasses::registerClass(kScale, &newMidiHostValue<PMidiScaleValue>);
}

// Exists for its side effect: initialising the constant passes the registrar on, and the comma
// expression merely supplies a value to store.
const bool midiHostValuesRegistered = (FHostClasses::addRegistrar(&registerMidiHostValues), true);

} // namespace

// ---------------------------------------------------------------------------
// PMidiNoteValue

PMidiNoteValue::PMidiNoteValue() : UIntValue(0, 127) {}

PMidiNoteValue::PMidiNoteValue(int32 number) : UIntValue(0, 127)
{
    storeValue(number);
}

// Starts from the full range and takes each limit by itself, so a bad one leaves its side at the
// default: (-5, 72) gives 0 to 72. The closing setValue puts the number through the finished
// range.
PMidiNoteValue::PMidiNoteValue(int32 minimum, int32 maximum) : UIntValue(0, 127)
{
    if (minimum >= 0 && minimum < 128) UIntValue::setMin(minimum);
    if (maximum >= 0 && maximum <= 127) UIntValue::setMax(maximum);
    setValue(getValue());
}

void PMidiNoteValue::setMin(int32 number)
{
    // The cast turns a negative number into a very large one (-1 becomes 4294967295), so one
    // comparison rejects both sides of 0..127.
    if (static_cast<uint32>(number) > 127) return;
    UIntValue::setMin(number);
    setValue(getValue());
}

void PMidiNoteValue::setMax(int32 number)
{
    if (static_cast<uint32>(number) > 127) return;
    UIntValue::setMax(number);
    setValue(getValue());
}

void PMidiNoteValue::noteName(int32 note, Veltraxon::String& out)
{
    // Cleared first because formatNoteName leaves its target alone for a note outside 0..127, and
    // the caller's old text would stay.
    out.assign("");
    formatNoteName(note, -1, false, out);
}

void PMidiNoteValue::toString(Veltraxon::String& out) const
{
    formatNoteName(getValue(), -1, false, out);
}

// Reads a name, then an octave, and joins them as row * 12 + pitch. "C#3" in the MIDI style gives
// pitch 1 and octave 3, so row 5, base 60 and note 61. In the Classic style "c'" has one mark,
// which also gives row 5 and note 60, while "C," gives row 2 and note 24.
void PMidiNoteValue::fromString(const char16* text)
{
    if (!text) return;
    const int16 style = MidiNames::getNoteNameStyle();
    const char16* at = text;
    while (noteTextIsBlank(*at))
        ++at;
    if (!*at) return;
    const std::u16string name = collectName(at, &noteNameStops, style);
    const int32 pitch = pitchClassOfName(name, style, true);
    if (pitch < 0)
    {
        int32 next = 0;
        // Reading goes on from where collectName stopped. A text such as "5+" is still whole here,
        // since its first digit ended the name at once. When readEntry returns false the note
        // stays.
        if (UIntValue::readEntry(at, getValue(), next)) editValue(next);
        return;
    }
    while (noteTextIsBlank(*at))
        ++at;
    // Helmholtz marks give the row; without them a typed octave number does
    // ("Cis3" is 61 in the German style too), else the letter's case.
    int32 row = 0;
    // Stays 0 when the text holds no digit, so a bare "C" in the MIDI style lands in row 2 and
    // becomes note 24.
    int32 octave = 0;
    const std::u16string_view rest(at);
    if (noteTextIsHelmholtz(style) && rest.find(u'\'') != std::u16string_view::npos)
        row = 4 + static_cast<int32>(std::count(rest.begin(), rest.end(), u'\''));
    else if (noteTextIsHelmholtz(style) && rest.find(u',') != std::u16string_view::npos)
        row = 3 - static_cast<int32>(std::count(rest.begin(), rest.end(), u','));
    else if (MidiValueText::firstInteger(at, true, octave) || !noteTextIsHelmholtz(style))
        // Octaves beyond the keys only pick the top or the bottom row; the
        // number read may be as large as 32 bits hold.
        row = octave > 9 ? 11 : (octave < -3 ? -1 : octave + 2);
    else
        row = name[0] < u'a' ? 3 : 4;
    // Both ends are pinned before the multiplication, so a long row of marks or a huge octave
    // cannot carry the note away. Row 10 is only partly within the keys: "G8" is 120 + 7 = 127,
    // while "B8" would be 131 and is cut to 127 below.
    const int32 base = row >= 11 ? 120 : (row < 0 ? 0 : row * 12);
    editValue(std::min(base + pitch, 127));
}

bool PMidiNoteValue::save(Veltraxon::FStreamer& stream) const
{
    return writeRange(stream, *this);
}

bool PMidiNoteValue::load(Veltraxon::FStreamer& stream)
{
    int32 minimum = 0;
    int32 maximum = 0;
    int32 number = 0;
    if (!readRangeNumbers(stream, minimum, maximum, number)) return false;
    // The class's own setters are used on purpose: they ignore a stored limit outside 0..127, and
    // the present limit on that side stays.
    setMin(minimum);
    setMax(maximum);
    // A stored maximum below the minimum closes the range on the minimum.
    if (getMax() < getMin()) UIntValue::setMax(getMin());
    setValue(number);
    return true;
}

// ---------------------------------------------------------------------------
// PMidiKeyValue

PMidiKeyValue::PMidiKeyValue() : PMidiKeyValue(0) {}

PMidiKeyValue::PMidiKeyValue(int32 number)
{
    // The list gives the range; its entries are the English names, the text
    // the current style's.
    for (int32 pitch = 0; pitch < 12; ++pitch)
        appendString(MidiNames::pitchName(pitch, MidiNames::kStyleMidi, false));
    // Set only after the twelve entries exist, since before that the list has no range for the
    // number to fit.
    setValue(number);
}

void PMidiKeyValue::toString(Veltraxon::String& out) const
{
    const int32 key = getValue();
    // A key outside 0..11 clears the text, unlike PMidiScaleValue::toString, which leaves it as it
    // was.
    out.assign(key >= 0 && key <= 11 ? MidiNames::pitchName(key, MidiNames::getNoteNameStyle(), false) : u"");
}

void PMidiKeyValue::fromString(const char16* text)
{
    if (!text) return;
    const int16 style = MidiNames::getNoteNameStyle();
    const char16* at = text;
    while (noteTextIsBlank(*at))
        ++at;
    // Flats are left out here, so a spelling found only in the flat table changes nothing,
    // although PMidiNoteValue accepts it.
    const int32 pitch = pitchClassOfName(collectName(at, &keyNameStops, style), style, false);
    if (pitch >= 0) editValue(pitch);
}

bool PMidiKeyValue::save(Veltraxon::FStreamer& stream) const
{
    return writeRange(stream, *this);
}

bool PMidiKeyValue::load(Veltraxon::FStreamer& stream)
{
    // The list decides the range; only the key is taken.
    return readRange(stream, *this, 0, 11, false);
}

bool PMidiKeyValue::storeAttributes(FAttributes& attributes)
{
    return UValue::storeAttributes(attributes);
}

bool PMidiKeyValue::restoreAttributes(FAttributes& attributes)
{
    return restoreListValue(attributes, *this);
}

// ---------------------------------------------------------------------------
// PMidiScaleValue

PMidiScaleValue::PMidiScaleValue() : PMidiScaleValue(MScaleProcessor::kNoScale) {}

PMidiScaleValue::PMidiScaleValue(int32 number)
{
    // The inclusive bound adds kNoScale itself as the last entry; getNoScaleIndex relies on that
    // when it returns count() - 1.
    for (int32 i = 0; i <= MScaleProcessor::kNoScale; ++i)
        appendString(MScaleProcessor::getScaleKey(i));
    setValue(number);
}

// scaleFace is left to its member initialiser, so the copy's face refers to the copy. Copying the
// face as well would tie it to `other`, and it would dangle once `other` is gone.
PMidiScaleValue::PMidiScaleValue(const PMidiScaleValue& other)
    : UStringListValue(other), MScaleProcessor(other)
{
}

Veltraxon::tresult PMidiScaleValue::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::IMidiScale::iid == queried)
    {
        // IMidiScale is answered by a member, not a base class, so the reference is counted on
        // this object, which keeps the member alive as well.
        addRef();
        *obj = static_cast<Veltraxon::IMidiScale*>(&scaleFace);
        return Veltraxon::kResultOk;
    }
    return UStringListValue::queryInterface(queried, obj);
}

int32 PMidiScaleValue::mapNoteToScale(int32 note, int32 root)
{
    // The list index is passed on as the scale number, so the entries must keep the order
    // MScaleProcessor numbers its scales in.
    return correctNote(getValue(), note, root);
}

Veltraxon::tresult PMidiScaleValue::ScaleFace::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    // Queries go to the owner, so the face and the value give the same answers and behave as one
    // object.
    return owner.queryInterface(iid, obj);
}

uint32 PMidiScaleValue::ScaleFace::addRef()
{
    return owner.addRef();
}

uint32 PMidiScaleValue::ScaleFace::release()
{
    // The face has no count of its own. Giving up the last reference can end the owner and this
    // face with it, so neither may be used afterwards.
    return owner.release();
}

int32 PMidiScaleValue::ScaleFace::mapNote(int32 note, int32 root)
{
    return owner.mapNoteToScale(note, root);
}

void PMidiScaleValue::toString(Veltraxon::String& out) const
{
    const int32 index = getValue();
    if (index < 0 || index > MScaleProcessor::kNoScale) return;
    out.assign(UTranslator::global()->translate(MScaleProcessor::getScaleKey(index)));
}

void PMidiScaleValue::fromString(const char16* text)
{
    if (!text) return;
    int32 index = getScaleIndex(text);
    if (index < 0 && std::u16string_view(text) == UTranslator::global()->translate(u"No Scale"))
        index = MScaleProcessor::kNoScale;
    if (index < 0)
    {
        // Preset for a text without a digit: firstInteger then leaves the index untouched, and an
        // unknown word selects entry 0.
        index = 0;
        MidiValueText::firstInteger(text, false, index);
    }
    if (index == -1) return;
    editValue(index);
}

bool PMidiScaleValue::save(Veltraxon::FStreamer& stream) const
{
    return writeRange(stream, *this);
}

bool PMidiScaleValue::load(Veltraxon::FStreamer& stream)
{
    // Version 1 is above 0, so a stored 21 is taken as it stands and not turned into kNoScale.
    return load(stream, 1);
}

bool PMidiScaleValue::load(Veltraxon::FStreamer& stream, int32 archiveVersion)
{
    int32 minimum = 0;
    int32 maximum = 0;
    int32 number = 0;
    if (!readRangeNumbers(stream, minimum, maximum, number)) return false;
    if (archiveVersion <= 0 && number == 21) number = MScaleProcessor::kNoScale;
    // The list decides the range; only the scale is taken.
    setValue(number);
    return true;
}

bool PMidiScaleValue::storeAttributes(FAttributes& attributes)
{
    return UValue::storeAttributes(attributes);
}

bool PMidiScaleValue::restoreAttributes(FAttributes& attributes)
{
    return restoreListValue(attributes, *this);
}

// ---------------------------------------------------------------------------
// PControllerValue

// Plain: controls leave a controller number alone under the wheel.
PControllerValue::PControllerValue(int32 number) : PControllerValue(0, number)
{
    setKind(kPlain);
}

// The lower limit has to come in here, because setMin and setMax of this class do nothing. Only
// the public constructor sets kPlain, so a PControllerValueAddOff does not get it.
PControllerValue::PControllerValue(int32 minimum, int32 number) : UIntValue(minimum, 127)
{
    storeValue(number);
}

void PControllerValue::getControllerName(Veltraxon::String& out) const
{
    out.assign(MidiNames::controllerName(getValue()).c_str());
}

bool PControllerValue::isSwitchController(int32 number)
{
    return number == 64 || number == 65 || (number >= 123 && number <= 127);
}

// Not the opposite of isSwitchController: 120 and 121 are in neither group, and 122 counts as
// continuous. The range is not checked, so -1 is continuous too.
bool PControllerValue::isContinuousController(int32 number)
{
    return !(number == 64 || number == 65 || number == 120 || number == 121 ||
             (number >= 123 && number <= 127));
}

void PControllerValue::toString(Veltraxon::String& out) const
{
    // For 7 the text becomes "CC 7  (%s)" and then "CC 7  (Main Volume)". The name goes in last,
    // so nothing inside it can be mistaken for a marker. A translation that lacks a marker just
    // lacks that part.
    std::u16string text = MidiValueText::withNumber(gMidiValueControllerFormat.getText(), getValue());
    const size_t at = text.find(u"%s");
    if (at != std::u16string::npos) text.replace(at, 2, MidiNames::controllerName(getValue()));
    out.assign(text.c_str());
}

void PControllerValue::fromString(const char16* text)
{
    if (!text) return;
    const std::u16string_view wanted(text);
    for (int32 i = 0; i < MidiNames::countNamedControllers(); ++i)
    {
        const int32 number = MidiNames::namedControllerAt(i);
        // Names are compared before any number is read, so a digit inside a name does not decide
        // the result. The text toString shows, "CC 7  (Main Volume)", equals no bare name and
        // comes back through its first digits as 7. A text without digits gives 0.
        if (wanted == MidiNames::controllerName(number))
        {
            editValue(number);
            return;
        }
    }
    int32 number = 0;
    MidiValueText::firstInteger(text, false, number);
    editValue(number);
}

bool PControllerValue::save(Veltraxon::FStreamer& stream) const
{
    return writeRange(stream, *this);
}

bool PControllerValue::load(Veltraxon::FStreamer& stream)
{
    // The range is the class's own; only the number is taken.
    return readRange(stream, *this, getMin(), 127, false);
}

PControllerValueAddOff::PControllerValueAddOff() : PControllerValue(-1, -1) {}

PControllerValueAddOff::PControllerValueAddOff(int32 number) : PControllerValue(-1, number) {}

void PControllerValueAddOff::toString(Veltraxon::String& out) const
{
    if (getValue() < 0)
    {
        out.assign(gMidiValueOffText.getText());
        return;
    }
    out.assign("");
    out.printInt64(getValue());
}

void PControllerValueAddOff::fromString(const char16* text)
{
    if (!text) return;
    storeValue(0);
    int32 number = -1;
    // The first character decides: "7" gives 7, while "CC 7" and " 7" do not start with a digit
    // and give -1.
    if (MidiValueText::isDigit(text[0]) && !MidiValueText::firstInteger(text, false, number)) number = 0;
    editValue(number);
}

// ---------------------------------------------------------------------------
// PTicksValue

PTicksValue::PTicksValue(int32 minimum, int32 maximum) : UIntValue(minimum, maximum)
{
    setUnitSteps(true);
}

// Finds the first pair of neighbouring steps with the value on or above the lower and below the
// upper one, and moves to the upper: 480 goes to 720. The table is not sorted, so its order
// decides which pair is met first; reordering it changes the stepping.
void PTicksValue::increment()
{
    const int32 current = getValue();
    int32 next = current;
    if (current < MidiNames::noteLengthStep(0))
        next = MidiNames::noteLengthStep(0);
    else
        for (int32 i = 0; i + 1 < MidiNames::kNoteLengthStepCount; ++i)
            if (MidiNames::noteLengthStep(i) <= current && current < MidiNames::noteLengthStep(i + 1))
            {
                next = MidiNames::noteLengthStep(i + 1);
                break;
            }
    // From the longest step on, the value stays where it is.
    editValue(next);
}

void PTicksValue::decrement()
{
    const int32 current = getValue();
    const int32 first = MidiNames::noteLengthStep(0);
    const int32 last = MidiNames::noteLengthStep(MidiNames::kNoteLengthStepCount - 1);
    int32 next = current;
    if (current > last)
        next = last;
    else if (current == first)
        next = first;
    else if (current < first)
        next = current == 0 ? -1 : 1;
    else
        for (int32 i = 0; i + 1 < MidiNames::kNoteLengthStepCount; ++i)
            if (MidiNames::noteLengthStep(i) < current && current <= MidiNames::noteLengthStep(i + 1))
            {
                // The comparisons mirror those in increment, with the upper step included, so 480
                // falls in the pair 320 and 480 and goes to 320. With increment's comparisons it
                // would find the pair starting at 480 and never move.
                next = MidiNames::noteLengthStep(i);
                break;
            }
    editValue(next);
}

void PTicksValue::toString(Veltraxon::String& out) const
{
    if (const char16* name = MidiNames::noteLengthName(getValue()))
    {
        out.assign(name);
        return;
    }
    out.assign("");
    out.printInt64(getValue());
}

void PTicksValue::fromString(const char16* text)
{
    if (!text) return;
    // "1T", "4/4" and "Source" are shown but not read.
    static constexpr struct
    {
        const char16* name;
        // Worked out from 480 a quarter: an 8th is 240, its triplet two thirds of that, 160, and
        // the dotted one half as much again, 360.
        int32 ticks;
    } kReadLengths[] = {{u"32T", 40},  {u"32th", 60}, {u"16T", 80},  {u"16th", 120}, {u"8T", 160},
                        {u"8th", 240}, {u"4T", 320},  {u"4th", 480}, {u"2T", 640},   {u"2th", 960},
                        {u"32.", 90},  {u"16.", 180}, {u"8.", 360},  {u"4.", 720},   {u"2.", 1440}};
    // Names come before numbers because each starts with digits: "16." means 180 ticks, not 16.
    // The match is exact, so "8t" goes on to UIntValue::fromString.
    const std::u16string_view wanted(text);
    for (const auto& entry : kReadLengths)
        if (wanted == entry.name)
        {
            setValue(entry.ticks);
            return;
        }
    UIntValue::fromString(text);
}

bool PTicksValue::save(Veltraxon::FStreamer& stream) const
{
    return writeRange(stream, *this);
}

bool PTicksValue::load(Veltraxon::FStreamer& stream)
{
    // The range is taken from the stream because it differs from one tick value to another; a
    // negative stored minimum becomes 0.
    return readRange(stream, *this, 0, 0x3FFFFFFF, true);
}

// ---------------------------------------------------------------------------
// PMidiChannelValue

// Reversed: the wheel turned up goes down the list of channels.
PMidiChannelValue::PMidiChannelValue() : UIntValue(-1, 15)
{
    setKind(kReversed);
}

void PMidiChannelValue::toString(Veltraxon::String& out) const
{
    if (getValue() < 0)
    {
        out.assign(gMidiValueAnyText.getText());
        return;
    }
    out.assign("");
    out.printInt64(getValue() + 1);
}

void PMidiChannelValue::fromString(const char16* text)
{
    if (!text) return;
    int32 number = 0;
    // The sign is read so that "-3" becomes -4 and then "Any"; without it the text would select
    // channel 3. "17" gives 16 and ends as "Any" too. The lowest number firstInteger returns is
    // -2147483647, so taking one away cannot overflow.
    int32 channel = MidiValueText::firstInteger(text, true, number) ? number - 1 : -1;
    if (channel < 0 || channel > 15) channel = -1;
    editValue(channel);
}

bool PMidiChannelValue::save(Veltraxon::FStreamer& stream) const
{
    return writeRange(stream, *this);
}

bool PMidiChannelValue::load(Veltraxon::FStreamer& stream)
{
    return readRange(stream, *this, -1, 15, false);
}
