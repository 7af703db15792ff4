/*
 * Holds the parameters of the phrase player, feeds notes to its two engines, and keeps, stores and
 * imports the phrase they play. A parameter change goes through acceptValueChange and
 * applyParameter into `settings`, the copy the engines work from. Notes arrive in processEvent for
 * the slice engine and in receiveEvent for the live engine; processSlice then runs one of the two.
 * A new phrase is built aside and swapped in by setPhrase, and replaced ones wait in `retired`
 * until no engine holds a phrase. Restores, presets and imports end in phraseChanged, which
 * derives lengths and counts from the phrase.
 */
#include "midi/effects/phrase/pips.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/messages/fmessage.h"
#include "base/object/fclass.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "gui/presets/fpresetpool.h"
#include "gui/presets/upresetcontroller.h"
#include "midi/channel/pmidichannel.h"
#include "midi/effects/base/pmidieffectpresets.h"
#include "midi/effects/builtin/pparaeffects.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/pmidievent.h"
#include "model/nodes/mdatanode.h"
#include "transport/time/isignaturetrack.h"
#include "transport/time/ttime.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

FClass PIps::classRecord(
    "PIps", &PMidiEffect::classRecord, []() -> CmObject* { return new PIps; }, sizeof(PIps), 1);
FClass IPSTransposeValue::classRecord(
    "IPSTransposeValue", &UStringListValue::classRecord, []() -> CmObject* { return new IPSTransposeValue; },
    sizeof(IPSTransposeValue), 1);

namespace
{

const UTranslatedString gIpsName("IPS");
const char16* const kIpsTransposeTexts[] = {u"Off", u"Up", u"Down", u"Up/Down", u"Down/Up", nullptr};
const char16* const kIpsPlayModes[] = {u"Trigger",  u"Trigger Cnt.", u"Sort Normal", u"Sort First",
                                       u"Sort Any", u"Arp. Style",   nullptr};
const char16* const kIpsOrdering[] = {
    u"Note Highest", u"Note Lowest", u"Velocity Highest", u"Velocity Lowest", u"First In",
    u"Last In",      nullptr};
const char16* const kIpsSources[] = {u"Phrase",      u"Up",        u"Down", u"Up/Down",
                                     u"Mostly Down", u"Mostly Up", nullptr};
const char16* const kIpsVelocitySources[] = {u"Phrase", u"Input", u"Fixed To", nullptr};
const char16* const kIpsOscillators[] = {u"Up",        u"Down",        u"Random", u"Up Down",
                                         u"To Center", u"From Center", nullptr};
const char16* const kIpsTargets[] = {
    u"Mute",      u"Quantize",      u"Length",  u"Note Low",   u"Note High", u"scaler",
    u"Transpose", u"VelocityShift", u"Density", u"Velo Osc.",  u"Note Osc.", u"Position Osc.",
    u"Mod1 Osc",  u"Mod1 Freq",     u"Mod1 q",  u"Mod1 Ampl.", u"Mod2 Osc",  u"Mod2 Freq",
    u"Mod2 q",    u"Mod2 Ampl.",    u"Channel", nullptr};
const char16* const kIpsShapes[] = {u"Sinus",       u"Ramp Up",       u"Ramp Down",   u"Saw Tooth", u"Random",
                                    u"SawTooth Up", u"SawTooth Down", u"Pulse",       u"Up",        u"Down",
                                    u"Up Down",     u"To Center",     u"From Center", u"Off",       nullptr};
// Plain texts, not translated.
const char16* const kIpsNoteValues[PIps::kNoteValueCount + 1] = {
    u"32T", u"32", u"32.", u"16T", u"16", u"16.", u"8T", u"8",           u"8.",  u"4T",
    u"4",   u"4.", u"2T",  u"2",   u"2.", u"1T",  u"1",  u"Off(Source)", nullptr};
const char16* const kIpsPolyphony[] = {u"All", u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", nullptr};
constexpr int32 kIpsTargetTags[24] = {0x2000, 0x2006, 0x2007, 0x2009, 0x200a, 0x200c, 0x200d, 0x200e,
                                      0x2012, 0x2013, 0x2014, 0x2015, 0x2017, 0x2018, 0x2019, 0x201a,
                                      0x201b, 0x201d, 0x201e, 0x201f, 0x2020, 0x2025, 0x2026, 0x2027};
constexpr int32 kIpsPositionTypes[6] = {8, 9, 4, 10, 11, 12};

// Decides which value class the constructor makes for a row and how initialize() sets its first
// value.
enum IpsKind
{
    kIpsBool,
    kIpsInt,
    kIpsList,
    kIpsTicks,
    kIpsFloat,
    kIpsText,
};

// One parameter. Slot i of `values` belongs to row i and valueOf() finds it by tag minus first
// tag, so the rows must stay in tag order without gaps.
struct IpsRow
{
    int32 tag;
    const char8* name;
    IpsKind kind;
    // The limits are passed on for the integer and tick kinds; a list is built from its texts and
    // the float kind has a fixed range of 0 to 1.
    int32 min;
    int32 max;
    int32 initial;
    const char16* const* texts;
};

// The parameters by tag.
const IpsRow kIpsRows[PIps::kTagCount] = {
    {0x2000, "IpsMute", kIpsBool, 0, 1, 0, nullptr},
    {0x2001, "IpsPlayMode", kIpsList, 0, 5, 5, kIpsPlayModes},
    {0x2002, "IpsOrderingMode", kIpsList, 0, 5, 4, kIpsOrdering},
    {0x2003, "IpsHold", kIpsBool, 0, 1, 0, nullptr},
    {0x2004, "IpsLoop", kIpsBool, 0, 1, 0, nullptr},
    {0x2005, "IpsThru", kIpsBool, 0, 1, 0, nullptr},
    {0x2006, "IpsQuantize", kIpsTicks, 0, 4800000, 120, nullptr},
    {0x2007, "IpsLength", kIpsTicks, 0, 3840, 120, nullptr},
    {0x2008, "IpsPhraseLength", kIpsInt, 1, 480000, 1, nullptr},
    {0x2009, "IpsNoteLow", kIpsInt, 1, 127, 1, nullptr},
    {0x200a, "IpsNoteHigh", kIpsInt, 1, 127, 127, nullptr},
    {0x200b, "IpsRestart", kIpsBool, 0, 1, 0, nullptr},
    {0x200c, "IpsScaler", kIpsFloat, 0, 1, 1, nullptr},
    {0x200d, "IpsTranspose", kIpsInt, -100, 100, 0, nullptr},
    {0x200e, "IpsVelocityShift", kIpsInt, -100, 100, 0, nullptr},
    {0x200f, "IpsVelocityFixed", kIpsInt, 1, 127, 100, nullptr},
    {0x2010, "", kIpsList, 0, 5, 3, kIpsSources},
    {0x2011, "", kIpsList, 0, 2, 1, kIpsVelocitySources},
    {0x2012, "IpsDensity", kIpsInt, 1, 100, 100, nullptr},
    {0x2013, "IpsVelocityOsc", kIpsList, 0, 5, 0, kIpsOscillators},
    {0x2014, "IpsNoteOsc", kIpsList, 0, 5, 0, kIpsOscillators},
    {0x2015, "IpsPositionOsc", kIpsList, 0, 5, 0, kIpsOscillators},
    {0x2016, "IpsMod1Tag", kIpsList, 0, 20, 0, kIpsTargets},
    {0x2017, "IpsMod1OscType", kIpsList, 0, 13, 0, kIpsShapes},
    {0x2018, "IpsMod1Frequency", kIpsInt, 1, 200, 1, nullptr},
    {0x2019, "IpsMod1Quantize", kIpsTicks, 0, 4800000, 120, nullptr},
    {0x201a, "IpsMod1Amplitude", kIpsInt, 1, 100, 1, nullptr},
    {0x201b, "IpsMod2OscType", kIpsList, 0, 13, 0, kIpsShapes},
    {0x201c, "IpsMod2Tag", kIpsList, 0, 20, 0, kIpsTargets},
    {0x201d, "IpsMod2Frequency", kIpsInt, 1, 200, 1, nullptr},
    {0x201e, "IpsMod2Quantize", kIpsTicks, 0, 4800000, 120, nullptr},
    {0x201f, "IpsMod2Amplitude", kIpsInt, 1, 100, 1, nullptr},
    {0x2020, "IpsMidiChannel", kIpsInt, 0, 15, 0, nullptr},
    {0x2021, "IpsOctaveRange", kIpsInt, 0, 5, 2, nullptr},
    {0x2022, "IpsTransposeStep", kIpsInt, 1, 24, 12, nullptr},
    {0x2023, "IpsPolyphony", kIpsList, 0, 8, 0, kIpsPolyphony},
    {0x2024, "", kIpsInt, 0, 2, 2, nullptr},
    {0x2025, "VelocityOscFrequency", kIpsInt, 0, 200, 0, nullptr},
    {0x2026, "PitchOscFrequency", kIpsInt, 0, 200, 0, nullptr},
    {0x2027, "PositionOscFrequency", kIpsInt, 0, 200, 0, nullptr},
    {0x2028, "IpsPhraseName", kIpsText, 0, 0, 0, nullptr},
    {0x2029, "IpsPhraseInfo1", kIpsText, 0, 0, 0, nullptr},
    {0x202a, "IpsPhraseInfo2", kIpsText, 0, 0, 0, nullptr},
    {0x202b, "sortByPitch", kIpsBool, 0, 1, 1, nullptr},
};

// Integer attributes and the tag each keeps.
const std::pair<const char8*, int32> kIpsIntKeys[] = {
    {"origPhraseLength", 0x2008},
    {"arpeggiatorMode", 0x2024},
    {"sortByPitch", 0x202b},
    {"hold", 0x2003},
    {"loop", 0x2004},
    {"restart", 0x200b},
    {"noteLow", 0x2009},
    {"noteHigh", 0x200a},
    {"midiChannel", 0x2020},
    {"thru", 0x2005},
    {"velocityShift", 0x200e},
    {"density", 0x2012},
    {"velocityOscFrequency", 0x2025},
    {"pitchOscFrequency", 0x2026},
    {"positionOscFrequency", 0x2027},
    {"length", 0x2007},
    {"velocityOscTypeIndex", 0x2013},
    {"pitchOscTypeIndex", 0x2014},
    {"positionOscTypeIndex", 0x2015},
    {"playModeIndex", 0x2001},
    {"sortModeIndex", 0x2002},
    {"quantizeIndexIPS", 0x2006},
    {"mod1Target", 0x2016},
    {"mod2Target", 0x201c},
    {"sourceType", 0x2010},
    {"velocitySource", 0x2011},
    {"polyphony", 0x2023},
    {"velocityFix", 0x200f},
    {"transpose", 0x200d},
    {"octaveRange", 0x2021},
    {"transposeStep", 0x2022},
};

// The keys of one modulator, used by index in both store() and restore(), so a change of order
// here would have to be made in both.
const char8* const kIpsModKeys[5] = {"oscTypeIndex", "quantizeIndex", "frequency", "amplitude",
                                     "parameterTag"};

// A missing value reads as 0, so callers can pass the result of valueOf() unchecked.
int32 ipsIntOf(UValue* value)
{
    return value ? value->getValue() : 0;
}

} // namespace

const char16* const* PIps::noteValueTexts()
{
    return kIpsNoteValues;
}

IPSTransposeValue::IPSTransposeValue() : UStringListValue(kIpsTransposeTexts) {}

void IPSTransposeValue::valueToString(int32 value, Veltraxon::String& out)
{
    // There are five texts, indexes 0 to 4. Another number gives an empty string instead of a
    // look-up in the list.
    if (value < 0 || value > 4)
    {
        out.assign("");
        return;
    }
    UStringListValue::valueToString(value, out);
}

// ---------------------------------------------------------------------------
// Modulators

IpsModulator::IpsModulator()
{
    rebuild();
}

IpsModulator::~IpsModulator()
{
    if (shape) shape->releaseRef();
}

// Runs from the constructor, from bind() and after a change of the cycle length. Without a target,
// as in the constructor, it sets up the shape list and the ranges and leaves the oscillator alone.
void IpsModulator::rebuild()
{
    // The first call makes the list and the default quantize; later calls keep what was chosen
    // since.
    if (!shape)
    {
        shape = new UStringListValue(kIpsShapes);
        quantize.setValue(120);
    }
    frequency.setMin(1);
    frequency.setMax(200);
    amplitude.setMin(1);
    amplitude.setMax(100);
    if (target)
    {
        // The oscillator swings over the target's own range, so one bound to the MIDI channel runs
        // between 0 and 15. The cycle is cut to whole ticks, and the cast below replaces the
        // PpqOscillator part alone.
        PpqOscillator made(shape->getValue(), static_cast<int32>(std::trunc(cycleLength)), 1,
                           int32(target->getMin()), int32(target->getMax()), 0.0);
        static_cast<PpqOscillator&>(oscillator) = made;
    }
}

// The position is in ticks. syncOnGui() calls this, so the target's value changes on the GUI
// thread and not inside an engine's pass.
void IpsModulator::drive(double position)
{
    if (target) target->setValue(oscillator.getValue(position));
}

void IpsModulator::bind(PIps& effect, int32 tag)
{
    parameterTag = tag;
    // The target is a plain pointer without a reference of its own; the value belongs to the
    // effect that also holds the modulator. rebuild() comes after it because it takes the range
    // from the target.
    target = effect.getParameterByTag(tag);
    rebuild();
}

void IpsModulator::store(FAttributes& attributes) const
{
    attributes.setInt(kIpsModKeys[0], shape->getValue());
    attributes.setInt(kIpsModKeys[1], quantize.getValue());
    attributes.setInt(kIpsModKeys[2], frequency.getValue());
    attributes.setInt(kIpsModKeys[3], amplitude.getValue());
    attributes.setInt(kIpsModKeys[4], parameterTag);
}

// Answers whether at least one key was there. restoreAttributes() relies on that to tell a
// modulator's own list from an older one with shared keys. A missing key leaves its value as it
// was.
bool IpsModulator::restore(const FAttributes& attributes)
{
    bool any = false;
    int32 number = 0;
    if (attributes.getInt(kIpsModKeys[0], number)) any = true, shape->setValue(number);
    if (attributes.getInt(kIpsModKeys[1], number)) any = true, quantize.setValue(number);
    if (attributes.getInt(kIpsModKeys[2], number)) any = true, frequency.setValue(number);
    if (attributes.getInt(kIpsModKeys[3], number)) any = true, amplitude.setValue(number);
    if (attributes.getInt(kIpsModKeys[4], number)) any = true, parameterTag = number;
    return any;
}

bool IpsModulator::writeBinary(FStream& stream) const
{
    return stream.writeInt32(shape->getValue()) && stream.writeInt32(quantize.getValue()) &&
           stream.writeInt32(frequency.getValue()) && stream.writeInt32(amplitude.getValue()) &&
           stream.writeInt32(parameterTag);
}

bool IpsModulator::readBinary(FStream& stream)
{
    // The five numbers are read before one of them is applied, so a stream that ends early leaves
    // the modulator unchanged. The order is that of writeBinary().
    int32 numbers[5] = {};
    for (int32& number : numbers)
        if (!stream.readInt32(number)) return false;
    shape->setValue(numbers[0]);
    quantize.setValue(numbers[1]);
    frequency.setValue(numbers[2]);
    amplitude.setValue(numbers[3]);
    parameterTag = numbers[4];
    return true;
}

// ---------------------------------------------------------------------------

PIps::PIps() : PMidiEffect(Veltraxon::FUID(), gIpsName.getText(), nullptr, 0, true, false)
{
    // Makes the value objects without their first numbers, which initialize() sets from the same
    // rows.
    for (int32 i = 0; i < kTagCount; ++i)
    {
        const IpsRow& row = kIpsRows[i];
        UValue* value = nullptr;
        switch (row.kind)
        {
        case kIpsBool:
            value = new UValue;
            break;
        case kIpsInt:
            value = new UIntValue(row.min, row.max);
            break;
        case kIpsList:
            value = new UStringListValue(row.texts);
            break;
        case kIpsTicks:
            value = new PTicksValue(row.min, row.max);
            break;
        case kIpsFloat:
            value = new UFloatValue(0.0f, 1.0f);
            break;
        case kIpsText:
            value = new UStringValue;
            break;
        }
        values[size_t(i)] = value;
    }
    // Tag 4023, as the module shows it.
    bindOwnValue(transposeMode, 4023);
    // In a constructor this reaches PIps's version even when a derived effect is being built, so
    // the derived constructor has to do its own part.
    initialize();
}

PIps::PIps(const PIps& other) : PIps()
{
    takeSettingsOf(other);
}

void PIps::takeSettingsOf(const PIps& other)
{
    copyEffectSettings(other);
    // Set up first, as the source was, so that attaching the copy keeps what
    // it takes; the set-up makes its engines.
    if (other.initialized) initialize();
    // The stored form carries every setting and a phrase of the copy's own.
    // The copy has ports of its own already, so it takes none of the source's.
    auto* stored = new FAttributes;
    // storeAttributes() is not const, though here it serves to read the source. The list is
    // temporary: restoreAttributes() copies the phrase out of it, after which it can be released.
    const_cast<PIps&>(other).storeAttributes(*stored);
    restoreAttributes(*stored);
    stored->releaseRef();
}

PIps::~PIps()
{
    // The engines go first, since they point back to this effect and read its phrase. Then one
    // reference is given up for the current phrase and one for each retired one.
    delete sliceEngine;
    delete liveEngine;
    if (MiniSequence* current = phrase.exchange(nullptr)) current->releaseRef();
    for (MiniSequence* old : retired)
        old->releaseRef();
    if (presetController) presetController->releaseRef();
    if (presetList) presetList->releaseRef();
    for (UValue* value : values)
        if (value) value->releaseRef();
}

tresult PIps::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::IPresetStorage::iid))
    {
        // The caller receives a counted reference, as queryInterface demands, and has to release
        // it.
        addRef();
        *obj = static_cast<Veltraxon::IPresetStorage*>(this);
        return Veltraxon::kResultOk;
    }
    return PMidiEffect::queryInterface(iid, obj);
}

// Finds the slot by tag minus first tag. A tag outside the table, such as 4023 for the transpose
// mode, gives null.
UValue* PIps::valueOf(int32 tag) const
{
    const int32 i = tag - kFirstTag;
    return i >= 0 && i < kTagCount ? values[size_t(i)] : nullptr;
}

namespace
{

// The parameter table takes a plain function that receives just the node, so the row number is
// built into a function of its own at compile time.
template <size_t I>
UValue* ipsMember(PDeviceNode* node)
{
    return static_cast<PIps*>(node)->getParameterByTag(PIps::kFirstTag + int32(I));
}

// Expands the indexes 0 to kTagCount - 1 into one entry per row, so a new row in the table above
// gets its entry here without further work.
template <size_t... I>
std::vector<PParamInfo> ipsRows(std::index_sequence<I...>)
{
    return {PParamInfo{kIpsRows[I].tag, &ipsMember<I>, kIpsRows[I].name, nullptr, nullptr, 0, 0}...};
}

} // namespace

const std::vector<PParamInfo>& PIps::table()
{
    // Built at the first call and shared by the instances afterwards; the accessors get the node
    // passed in, so nothing in it depends on one effect.
    static const std::vector<PParamInfo> rows = ipsRows(std::make_index_sequence<kTagCount>());
    return rows;
}

std::intptr_t PIps::getInfo(int32 selector, int32 indexOrTag, const char8* name)
{
    return ParaEffects::tableInfo(this, table(), selector, indexOrTag, name);
}

UValue* PIps::getParameterByTag(int32 tag)
{
    if (UValue* value = valueOf(tag))
    {
        // The value learns its owner and tag when it is first fetched this way. valueOf() hands
        // out the same object without that step.
        if (!value->getOwner()) bindOwnValue(*value, tag);
        return value;
    }
    return PMidiEffect::getParameterByTag(tag);
}

void PIps::update(CmObject* sender, int32 code)
{
    PMidiEffect::update(sender, code);
    // Lets through a change of a value, unless the effect is setting values itself. Without the
    // `applying` test, the length set by a quantize change would come back as a change of its own.
    if (code == UValue::kChanged && sender && sender->isA("UValue") && !applying)
        acceptValueChange(static_cast<UValue*>(sender), -1.0);
}

bool PIps::acceptValueChange(UValue* value, double /*time*/)
{
    if (applying || !value) return true;
    // The sender is found by its address, and its slot number gives the tag. transposeMode has no
    // slot in the array, hence the separate test after the loop.
    for (int32 i = 0; i < kTagCount; ++i)
        if (values[size_t(i)] == value)
        {
            applyParameter(kFirstTag + i);
            return true;
        }
    if (value == &transposeMode) updateSettings();
    return true;
}

// ---------------------------------------------------------------------------
// Set-up

MiniSequence* PIps::makeDefaultPhrase()
{
    auto* made = new MiniSequence(1920, 120, false, false, 0, 0, 0, -1, -1, -1);
    NoteVectorArray& events = made->getEvents();
    // Sixteen notes and the end marker.
    events.resize(17);
    for (int32 i = 0; i < 16; ++i)
    {
        NoteVector& note = events.at(i);
        // Sixteenth notes: at 480 ticks per quarter each step is 120, so note 15 starts at 1800
        // and ends at 1920, the length of the phrase. The pitches run from 64 to 79.
        note.ppqPosition = i * 120.0;
        note.pitch = int8(64 + i);
        note.velocity = 100;
        note.offVelocity = 64;
        note.controllerValue1 = 10;
        note.controllerValue2 = 1;
        note.lengthInInternalPpq = 120;
        note.index = i;
        note.ppqOffset = 120;
        // The first note has none before it, so its distance is 0.
        note.offsetToPrevious = i == 0 ? 0 : 120;
        note.isChord = false;
    }
    events.at(16).ppqPosition = MiniSequence::kEndMarker;
    events.at(16).pitch = 1;
    return made;
}

void PIps::initialize()
{
    // The engines are made before the early return, so after a call both exist even if the values
    // were set up earlier. attach() and takeSettingsOf() can therefore call this again without
    // resetting the settings.
    if (!sliceEngine) sliceEngine = new IPSEngine(true, this);
    if (!liveEngine) liveEngine = new IPSEngine(false, this);
    if (initialized) return;
    initialized = true;
    if (!getPhrase()) setPhrase(makeDefaultPhrase());
    // Held while the rows are written, so that setting one value does not run applyParameter() and
    // change another, as quantize would do with the length.
    applying = true;
    for (int32 i = 0; i < kTagCount; ++i)
    {
        const IpsRow& row = kIpsRows[i];
        UValue* value = values[size_t(i)];
        if (row.kind == kIpsFloat)
            static_cast<UFloatValue*>(value)->setFloat(float(row.initial));
        else if (row.kind != kIpsText)
            value->setValue(row.initial);
    }
    transposeMode.setValue(0);
    applying = false;
    playMode = 5;
    // The engines order as the ordering list shows ("First In").
    sortMode.store(ipsIntOf(valueOf(kOrderingMode)));
    quantizeTicks.store(120);
    velocityOscType = noteOscType = 0;
    positionOscType = 1;
    // Comes after the loop because it copies the quantize value into quantizeTicks and publishes
    // the settings.
    phraseChanged();
    // bind() builds the oscillator from the cycle length, so the length goes in first.
    modulator1.setCycleLength(phraseLength);
    modulator2.setCycleLength(phraseLength);
    modulator1.bind(*this, kMidiChannel);
    modulator2.bind(*this, kMidiChannel);
    modulator1.parameterTag = modulator2.parameterTag = 0;
    const auto length = static_cast<int32>(std::trunc(phraseLength));
    for (IPSEngine* engine : {sliceEngine, liveEngine})
    {
        for (PIpsPhraseOscillator* osc :
             {&engine->velocityOscillator, &engine->noteOscillator, &engine->positionOscillator})
            static_cast<PpqOscillator&>(*osc) = PpqOscillator(3, length, 1, 0, length, 0.0);
        // What the phrase asked for above gives way to these at the next pass.
        for (int32 which = 0; which < 3; ++which)
            engine->requestOscillator(which, 3, length, length);
    }
    liveRelocatePosition = 0.0;
    presetLoadSuppressed = false;
    presetIndex = -1;
    updateSettings();
}

// Gives each note two numbers for its pitch: controllerValue1 is the order of first appearance,
// controllerValue2 the rank from low to high. Pitches 64, 60, 67, 60 get orders 0, 1, 2, 1 and
// ranks 1, 0, 2, 0, and the answer is 3, the number of distinct pitches. An empty phrase gives 0
// and stays as it was.
int32 PIps::analysePhrase(MiniSequence& sequence)
{
    const int32 count = sequence.countNotes();
    if (count == 0) return 0;
    sequence.numberOfNotes = sequence.countPositions();
    NoteVectorArray& events = sequence.getEvents();
    int32 order[128];
    std::fill(std::begin(order), std::end(order), -1);
    bool present[128] = {};
    int32 next = 0;
    for (int32 i = 0; i < count; ++i)
    {
        NoteVector& note = events.at(i);
        note.recordNumber = i;
        // A negative pitch would index before the start of the tables, so both loops end there.
        if (note.pitch < 0) break;
        // The first time a pitch appears it takes the next number; a repeat finds its number
        // already set and keeps it.
        if (order[note.pitch] < 0) order[note.pitch] = next++;
        present[note.pitch] = true;
    }
    int32 rank[128];
    int32 ranked = 0;
    // Going through the pitches upwards turns the marks into ranks without sorting the notes.
    for (int32 p = 0; p < 128; ++p)
        rank[p] = present[p] ? ranked++ : -1;
    for (int32 i = 0; i < count; ++i)
    {
        NoteVector& note = events.at(i);
        if (note.pitch < 0) break;
        note.controllerValue1 = int8(order[note.pitch]);
        note.controllerValue2 = int8(rank[note.pitch]);
    }
    return ranked;
}

// Takes over the caller's reference to the phrase; null is ignored. The analysis has to come
// before the exchange, as an engine may pick up the phrase right after it.
void PIps::setPhrase(MiniSequence* made)
{
    if (!made) return;
    // Build aside, then one swap: an engine keeps the phrase it took.
    analysePhrase(*made);
    MiniSequence* old = phrase.exchange(made, std::memory_order_acq_rel);
    // A pass may still be reading the old phrase, so it is set aside instead of released.
    // releaseRetired() frees it at once if no pass is running.
    if (old) retired.push_back(old);
    releaseRetired();
}

void PIps::releaseRetired()
{
    // The count covers passes on either engine and does not say which phrase they hold, so nothing
    // is released until it is 0. Phrases that stay are tried again at the next call.
    if (phraseUsers.load(std::memory_order_acquire) != 0) return;
    for (MiniSequence* old : retired)
        old->releaseRef();
    retired.clear();
}

// Pins the phrase for one pass. A null answer has already taken its count back, so just a non-null
// one needs the matching end of use.
MiniSequence* PIps::beginPhraseUse() QUIVRA_NONBLOCKING
{
    // The count goes up before the pointer is read. The other way round, the phrase could be
    // swapped out and released between the read and the count.
    phraseUsers.fetch_add(1, std::memory_order_acq_rel);
    MiniSequence* current = phrase.load(std::memory_order_acquire);
    if (!current) phraseUsers.fetch_sub(1, std::memory_order_acq_rel);
    return current;
}

bool PIps::notify(FMessage& message)
{
    // The idle message gives phrases that were still in use at their replacement another chance to
    // go.
    if (message.isMessage("Idle")) releaseRetired();
    return PMidiEffect::notify(message);
}

// Derives what depends on the phrase: its length, pitch and step counts, lowest pitch and the
// cycles of the modulators. It must follow setPhrase(), since it reads the phrase now in place.
void PIps::phraseChanged()
{
    if (MiniSequence* current = getPhrase())
    {
        phraseLength = current->getLength();
        distinctPitchCount = analysePhrase(*current);
        // numberOfNotes holds what countPositions() gave in the analysis, not the number of notes.
        phraseStepCount = current->numberOfNotes;
        lowestPitch.store(current->getLowestPitch());
    }
    modulator1.setCycleLength(phraseLength);
    modulator2.setCycleLength(phraseLength);
    modulator1.rebuild();
    modulator2.rebuild();
    // The list value wins over a quantizeTicks restored separately just before.
    quantizeTicks.store(ipsIntOf(valueOf(kQuantize)));
    updateSettings();
}

// Copies the values into the fields the engines read, so that a pass does not touch the value
// objects. Play mode, sort mode and quantize come from members of their own: code that sets those
// lists under `applying` must store the members too, or the old setting is published again.
void PIps::updateSettings()
{
    auto v = [this](int32 tag) { return ipsIntOf(valueOf(tag)); };
    settings.mute = v(kMute);
    settings.playMode = playMode;
    settings.sortMode = sortMode.load();
    settings.sortByPitch = v(kSortByPitch);
    settings.hold = v(kHold);
    settings.loop = v(kLoop);
    settings.restart = v(kRestart);
    settings.polyphony = v(kPolyphony);
    settings.quantizeTicks = quantizeTicks.load();
    settings.length = v(kLength);
    settings.transpose = v(kTranspose);
    settings.velocitySource = v(kVelocitySource);
    settings.velocityShift = v(kVelocityShift);
    settings.velocityFixed = v(kVelocityFixed);
    settings.noteLow = v(kNoteLow);
    settings.noteHigh = v(kNoteHigh);
    settings.transposeMode = transposeMode.getValue();
    settings.transposeStep = v(kTransposeStep);
    settings.octaveRange = v(kOctaveRange);
    settings.thru = v(kThru);
    settings.sourceType = v(kSourceType);
    settings.scaler = static_cast<UFloatValue*>(valueOf(kScaler))->getFloat();
}

void PIps::updateSetting(int32 tag, UValue* /*value*/)
{
    // Left out are the modulator tags 0x2016 to 0x201f and the phrase texts 0x2028 to 0x202a,
    // which have no field in the settings.
    const bool known = (tag >= 0x2000 && tag <= 0x2015) || (tag >= 0x2020 && tag <= 0x2027) || tag == 0x202b;
    if (known) updateSettings();
}

// `which` is 0 for velocity, 1 for note and 2 for position. Types below 8 run over the phrase in
// ticks, types from 8 on deliver step numbers. For 1920 ticks and 16 steps, type 3 gets cycle and
// maximum 1920; type 9 gets maximum 16 and a cycle of 16 for the position, but 1920 for the other
// two.
void PIps::setOscillator(int32 which, int32 type)
{
    const auto length = static_cast<int32>(std::trunc(phraseLength));
    const int32 cycle = type < 8 ? length : (which == 2 ? phraseStepCount : length);
    const int32 max = type < 8 ? length : phraseStepCount;
    // The engines' passes own their oscillators: they take the new one at
    // their next pass.
    liveEngine->requestOscillator(which, type, cycle, max);
    sliceEngine->requestOscillator(which, type, cycle, max);
}

// Does what a changed parameter needs beyond its own value and then publishes the settings.
// Parameters without a case need just the publishing.
void PIps::applyParameter(int32 tag)
{
    setModified();
    UValue* value = valueOf(tag);
    switch (tag)
    {
    case kPlayMode:
        playMode = ipsIntOf(value);
        break;
    case kOrderingMode:
        sortMode.store(ipsIntOf(value));
        break;
    case kQuantize:
    {
        // The length follows quantize: 240 makes 240 both the length and its minimum. The maximum
        // goes up from the table's 3840 because quantize may be as large as 4800000.
        quantizeTicks.store(ipsIntOf(value));
        UValue* length = valueOf(kLength);
        // The length is a parameter too, and its change would otherwise run this method again from
        // within.
        applying = true;
        length->setMin(ipsIntOf(value));
        length->setMax(4800000);
        length->setValue(ipsIntOf(value));
        applying = false;
        break;
    }
    case kPhraseLength:
        modulator1.setCycleLength(ipsIntOf(value));
        modulator2.setCycleLength(ipsIntOf(value));
        modulator1.rebuild();
        modulator2.rebuild();
        break;
    case kMod1Quantize:
        modulator1.rebuild();
        break;
    case kMod2Quantize:
        modulator2.rebuild();
        break;
    case kVelocityOsc:
        velocityOscType = ipsIntOf(value);
        setOscillator(0, velocityOscType);
        break;
    case kNoteOsc:
        noteOscType = ipsIntOf(value);
        setOscillator(1, noteOscType);
        break;
    case kPositionOsc:
        // The list index is turned into an oscillator type, and the clamp keeps it inside the six
        // entries.
        positionOscType = kIpsPositionTypes[std::clamp(ipsIntOf(value), 0, 5)];
        setOscillator(2, positionOscType);
        break;
    case kMod1Tag:
        // The target list shows 21 texts, so the index is held to 0 to 20 although the tag table
        // is longer. Index 20, the channel, gives tag 0x2020.
        modulator1.bind(*this, kIpsTargetTags[std::clamp(ipsIntOf(value), 0, 20)]);
        break;
    case kMod2Tag:
        modulator2.bind(*this, kIpsTargetTags[std::clamp(ipsIntOf(value), 0, 20)]);
        break;
    default:
        break;
    }
    updateSetting(tag, value);
    updateSettings();
}

// ---------------------------------------------------------------------------
// Events and time

bool PIps::isThruEvent(PMidiEvent* event) QUIVRA_NONBLOCKING
{
    // Everything but note-on and note-off passes by the engines. Null counts as passing too, so it
    // is not taken for a note.
    if (!event) return true;
    const uint8 status = event->getStatus();
    return status != 0x90 && status != 0x80;
}

// Input for the slice engine. Notes go into its queue, and they are sent on as well just when thru
// is on and the effect is not bypassed. The answer tells whether the event was sent on.
bool PIps::processEvent(PEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return false;
    const bool midi = (event->getFlags() & PEvent::kMidiEvent) != 0;
    if (midi && !isThruEvent(static_cast<PMidiEvent*>(event)))
    {
        queueInput(event);
        sliceEngine->markQueued();
        if (!(settings.thru.load(std::memory_order_relaxed) && !isBypassed())) return false;
    }
    // On a send, program changes (status 0xC0) are held back.
    if (isSend && midi && static_cast<PMidiEvent*>(event)->getStatus() == 0xC0) return false;
    PMidiEffectBase::sendEvent(event);
    return true;
}

// Input for the live engine, the counterpart of processEvent(). Whatever is passed on goes out
// here directly, and the answer is false on every path.
bool PIps::receiveEvent(PEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return false;
    const bool midi = (event->getFlags() & PEvent::kMidiEvent) != 0;
    if (!isBypassedNow() && midi && !isThruEvent(static_cast<PMidiEvent*>(event)))
    {
        holdInput(event);
        liveEngine->markQueued();
        const bool off = static_cast<PMidiEvent*>(event)->isNoteOff();
        // Without thru a note-on stops here, but a note-off still goes out, so a note that was let
        // through earlier, while thru was on or the effect bypassed, gets its end.
        if (!settings.thru.load(std::memory_order_relaxed) && !off) return false;
    }
    sendThroughOutput(event);
    return false;
}

void PIps::attach(PMidiChannel* channelOwner, int32 slot, bool insert, bool send)
{
    PMidiEffect::attach(channelOwner, slot, insert, send);
    // Does nothing more than check the engines if the effect was set up before, so a copy keeps
    // the settings it took over.
    initialize();
    // An effect can be attached more than once, but its parameters are registered the first time
    // only.
    if (!registered)
    {
        registered = true;
        for (int32 tag : {0x2001, 0x2002, 0x2005, 0x2006, 0x2007, 0x2010, 0x2022, 0x2021})
            registerParameter(tag);
    }
    playInStop = true;
    wakeupPeriod = 15.0;
    activatePorts();
}

void PIps::playEngine(IPSEngine& engine, double from, double to) QUIVRA_NONBLOCKING
{
    engine.playPhrase(from, to);
}

// Runs one engine over [from, to): the live one for an immediate slice, the other for playback.
// Derived effects choose what is played by overriding playEngine().
bool PIps::processSlice(double from, double to, bool immediate) QUIVRA_NONBLOCKING
{
    IPSEngine& engine = immediate ? *liveEngine : *sliceEngine;
    // Requests come first, so a locate or an emptying of the notes asked for by another thread
    // counts for this slice. The position is then set from the slice itself.
    engine.carryOutRequests();
    engine.setPosition(from);
    playEngine(engine, from, to);
    // The end becomes the position, which onWakeup() takes as the start of the next live slice, so
    // slices join without a gap or an overlap.
    engine.setPosition(to);
    // The targets are the GUI thread's to read: the idle pass decides.
    modulationPosition.store(to, std::memory_order_relaxed);
    requestGuiSync();
    return true;
}

void PIps::syncOnGui()
{
    // Takes the last position and leaves -1, which means nothing new. Several slices between two
    // idle passes therefore end in one update, with the latest position.
    const double at = modulationPosition.exchange(-1.0, std::memory_order_relaxed);
    if (at < 0.0 || (!modulator1.target && !modulator2.target)) return;
    modulator1.drive(at);
    modulator2.drive(at);
}

// Keeps the live engine about 40 ticks ahead of the clock. With a free wake-up `time` is in
// seconds and is converted; otherwise it is in ticks.
void PIps::onWakeup(int32 id, double time)
{
    if (isBypassedNow() || !liveEngine) return;
    // Must come before getPosition() below: a requested position would otherwise be missed as the
    // start of this slice.
    liveEngine->carryOutRequests();
    if (freeWakeup)
    {
        PMidiEffect::onWakeup(id, time);
        processSlice(liveEngine->getPosition(), ticksFromSeconds(time) + 40.0, true);
        flushScheduled(0.0, time + 0.2);
        return;
    }
    const double p = liveEngine->getPosition();
    // Plays just what is not covered yet. At position 940 and time 960 the slice is 940 to 1000; a
    // position already at 1000 or later plays nothing.
    if (p < time + 40.0) processSlice(p, time + 40.0, true);
    // An engine that is ahead of the clock has made notes past `time`, so the bound for sending is
    // then taken from its own position, with a longer margin.
    flushScheduled(0.0, p <= time ? transportSeconds(time) + 0.2 : transportSeconds(p) + 0.4);
}

bool PIps::enterFreeRunning()
{
    PMidiEffect::enterFreeRunning();
    liveRelocatePosition = 0.0;
    return true;
}

bool PIps::addTransportOffset()
{
    PMidiEffect::addTransportOffset();
    // cycleJump() leaves the start of the cycle here; 0.0 stands for nothing to pass on. It goes
    // as a request, so the engine moves at its next pass.
    if (liveRelocatePosition != 0.0) liveEngine->requestLocate(liveRelocatePosition);
    return true;
}

void PIps::locate(const Veltraxon::BarBeatPosition& record)
{
    locateOrigin = static_cast<double>(record.barStart);
    double live = 0.0;
    // The live engine goes by the clock it runs on: the converted clock start when running free,
    // the transport's position otherwise, and 0 without a transport.
    if (TGTransport* transport = TGTransport::getGlobal())
        live = isFreeRunning() ? ticksFromSeconds(clockStart) : transport->getPositionPpq();
    liveEngine->requestLocate(live);
    // The locate position itself (the record's bar start plus the ticks within
    // the beat would leave out the whole beats before it in its bar).
    sliceEngine->requestLocate(getPosition());
}

// Moves the slice engine directly and not by request, so the slice after the jump already starts
// at `start`. The live engine's target is just noted, and addTransportOffset() hands it over.
void PIps::cycleJump(double end, double start, const Veltraxon::BarBeatPosition& record) QUIVRA_NONBLOCKING
{
    dropOutputFrom(false, end);
    sliceEngine->markQueued();
    locateOrigin = static_cast<double>(record.barStart);
    sliceEngine->setPosition(start);
    sliceEngine->locate(start);
    liveRelocatePosition = start;
}

void PIps::stopped() QUIVRA_NONBLOCKING
{
    clearInputQueues();
    dropOutputFrom(false, 0.0);
    // The held notes belong to the engines' own passes, so they are asked to empty them; the input
    // queues and the output are dealt with here.
    sliceEngine->requestClearNotes();
    liveEngine->requestClearNotes();
    if (TGTransport* transport = TGTransport::getGlobal())
        liveEngine->requestPosition(transport->getPositionPpq());
    liveRelocatePosition = 0.0;
}

void PIps::started()
{
    // A free-running effect keeps its slice position and its scheduled output. The live engine
    // gets the play position in both cases, converted from seconds to ticks.
    if (!isFreeRunning())
    {
        sliceEngine->requestPosition(locateOrigin);
        dropOutputFrom(false, 0.0);
    }
    if (TGTransport* transport = TGTransport::getGlobal())
        liveEngine->requestPosition(ticksFromSeconds(transport->getPlayPosition()));
}

// ---------------------------------------------------------------------------
// Stored forms

bool PIps::storeAttributes(FAttributes& attributes)
{
    PMidiEffect::storeAttributes(attributes);
    if (MiniSequence* current = getPhrase())
    {
        // The effect keeps its own reference, so the list is given one more.
        current->retain();
        attributes.setObject("Phrase", current, 1);
    }
    for (auto [key, tag] :
         {std::pair{"phraseName", int32(kPhraseName)}, std::pair{"phraseInfo1", int32(kPhraseInfo1)},
          std::pair{"phraseInfo2", int32(kPhraseInfo2)}})
        attributes.setStringObject(key, static_cast<UStringValue*>(valueOf(tag))->getString());
    attributes.setInt("phraseKey", phraseKey);
    attributes.setInt("playMode", playMode);
    attributes.setInt("sortMode", sortMode.load());
    // This key holds the flag. The length in ticks is kept as "origPhraseLength" in the key table.
    attributes.setInt("phraseLength", phraseLengthFlag.getValue());
    attributes.setInt("velocityOscType", velocityOscType);
    attributes.setInt("pitchOscType", noteOscType);
    attributes.setInt("positionOscType", positionOscType);
    attributes.setInt("quantize", quantizeTicks.load());
    attributes.setFloat("scaler", static_cast<UFloatValue*>(valueOf(kScaler))->getFloat());
    // Some settings are stored twice, once as the member the engines use and once as the list
    // value shown, for example "sortMode" and "sortModeIndex".
    for (auto [key, tag] : kIpsIntKeys)
        attributes.setInt(key, ipsIntOf(valueOf(tag)));
    attributes.setInt("transposeMode", transposeMode.getValue());
    attributes.setInt("PresetIndex", presetIndex);
    // Each modulator in a list of its own; the shared keys of older lists
    // hold the second one's values (it was written last).
    int32 m = 0;
    for (IpsModulator* modulator : {&modulator1, &modulator2})
    {
        auto* sub = new FAttributes;
        modulator->store(*sub);
        attributes.setObject(m++ == 0 ? "mod1" : "mod2", sub, 1);
    }
    return true;
}

bool PIps::restoreAttributes(FAttributes& attributes)
{
    // Stays set while phrase and values are out of step; Phrasor plays nothing during that time.
    restoring = true;
    PMidiEffect::restoreAttributes(attributes);
    // A copy of its own: the list may be restored into another effect too.
    if (CmObject* read = attributes.getXmlObject("Phrase", "MiniSequence"))
        setPhrase(new MiniSequence(*static_cast<MiniSequence*>(read)));
    else
    {
        // A list without a phrase gets the default pattern, so an effect does not keep the phrase
        // it had before the restore.
        auto* made = new MiniSequence(1920, 120, false, false, 0, 0, 0, -1, -1, -1);
        made->initDefaultPattern();
        setPhrase(made);
    }
    // The stored length comes before quantize in the key table. Were changes handled as usual,
    // setting quantize would overwrite the restored length with the quantize value.
    applying = true;
    Veltraxon::String text;
    for (auto [key, tag] :
         {std::pair{"phraseName", int32(kPhraseName)}, std::pair{"phraseInfo1", int32(kPhraseInfo1)},
          std::pair{"phraseInfo2", int32(kPhraseInfo2)}})
        if (attributes.getString(key, text)) static_cast<UStringValue*>(valueOf(tag))->setString(text);
    int32 number = 0;
    if (attributes.getInt("phraseKey", number)) phraseKey = number;
    if (attributes.getInt("playMode", number)) playMode = number;
    // Held to the six entries of the ordering list, as a stored number may be out of range. The
    // play mode is clamped below for the same reason.
    if (attributes.getInt("sortMode", number)) sortMode.store(std::clamp(number, 0, 5));
    if (attributes.getInt("phraseLength", number)) phraseLengthFlag.setValue(number);
    if (attributes.getInt("velocityOscType", number)) velocityOscType = number;
    if (attributes.getInt("pitchOscType", number)) noteOscType = number;
    if (attributes.getInt("positionOscType", number)) positionOscType = number;
    if (attributes.getInt("quantize", number)) quantizeTicks.store(number);
    double scale = 0.0;
    if (attributes.getFloat("scaler", scale))
        static_cast<UFloatValue*>(valueOf(kScaler))->setFloat(float(scale));
    for (auto [key, tag] : kIpsIntKeys)
        if (attributes.getInt(key, number))
        {
            // The table's maximum of 3840 is raised first, because a length that followed quantize
            // may be longer.
            if (tag == kLength) valueOf(kLength)->setMax(4800000);
            valueOf(tag)->setValue(number);
        }
    if (attributes.getInt("transposeMode", number)) transposeMode.setValue(number);
    if (attributes.getInt("PresetIndex", number)) presetIndex = number;
    playMode = std::clamp(playMode, 0, 5);
    applying = false;
    if (presetList && presetIndex != -1)
    {
        // The list shall show the stored preset without loading it, which would replace the values
        // just restored.
        presetLoadSuppressed = true;
        presetList->setValue(presetIndex);
        presetLoadSuppressed = false;
    }
    int32 m = 0;
    for (IpsModulator* modulator : {&modulator1, &modulator2})
    {
        FAttributes* sub = attributes.getSubAttributes(m++ == 0 ? "mod1" : "mod2");
        // Without a list of its own, or with none of the keys in it, a modulator reads the shared
        // keys of the main list. Both modulators then get the same values.
        if (!(sub && modulator->restore(*sub))) modulator->restore(attributes);
    }
    restoring = false;
    // The derived values come last, when phrase and parameters are complete. syncControls() then
    // lets a derived effect bring its switches in line.
    phraseChanged();
    syncControls();
    return true;
}

// The binary form has no keys: readIpsState() must read the same fields in the same order and
// width. The phrase comes first, and after a failed write the `ok &&` chain skips the rest.
bool PIps::writeIpsState(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    bool ok = archive.writeObject(getPhrase());
    for (int32 tag : {int32(kPhraseName), int32(kPhraseInfo1), int32(kPhraseInfo2), int32(kPhraseLength)})
        ok = ok && valueOf(tag)->save(*stream);
    ok = ok && stream->writeInt32(phraseKey) && stream->writeInt32(playMode) &&
         stream->writeInt32(sortMode.load()) && stream->writeInt32(ipsIntOf(valueOf(kArpeggiatorMode)));
    for (int32 tag : {int32(kSortByPitch), int32(kHold), int32(kLoop), int32(kRestart), int32(kNoteLow),
                      int32(kNoteHigh), int32(kMidiChannel), int32(kThru)})
        ok = ok && valueOf(tag)->save(*stream);
    ok = ok && phraseLengthFlag.save(*stream) && stream->writeInt32(velocityOscType) &&
         valueOf(kVelocityShift)->save(*stream) && stream->writeInt32(noteOscType) &&
         valueOf(kDensity)->save(*stream) && stream->writeInt32(positionOscType) &&
         stream->writeInt32(quantizeTicks.load());
    for (int32 tag : {int32(kVelocityOscFrequency), int32(kPitchOscFrequency), int32(kPositionOscFrequency),
                      int32(kScaler), int32(kLength)})
        ok = ok && valueOf(tag)->save(*stream);
    // The lists go out as bare 32-bit indexes, unlike the values around them, which write
    // themselves with save(). The reader makes the same distinction.
    for (int32 tag : {int32(kVelocityOsc), int32(kNoteOsc), int32(kPositionOsc), int32(kPlayMode),
                      int32(kOrderingMode), int32(kQuantize), int32(kMod1Tag), int32(kMod2Tag),
                      int32(kSourceType), int32(kVelocitySource), int32(kPolyphony)})
        ok = ok && stream->writeInt32(ipsIntOf(valueOf(tag)));
    for (int32 tag : {int32(kVelocityFixed), int32(kTranspose), int32(kOctaveRange), int32(kTransposeStep)})
        ok = ok && valueOf(tag)->save(*stream);
    ok = ok && modulator1.writeBinary(*stream) && modulator2.writeBinary(*stream) &&
         transposeMode.save(*stream);
    return ok && archive.getError() == 0;
}

// Reads what writeIpsState() wrote. If the first object is missing or is no MiniSequence, it gives
// up before a setting is touched and releases what it read.
bool PIps::readIpsState(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    CmObject* read = archive.readObject(nullptr, false);
    if (!read || !read->isA("MiniSequence"))
    {
        if (read) read->releaseRef();
        return false;
    }
    restoring = true;
    // Keeps the values from acting on each other as they are loaded, above all quantize on the
    // length.
    applying = true;
    bool ok = true;
    for (int32 tag : {int32(kPhraseName), int32(kPhraseInfo1), int32(kPhraseInfo2), int32(kPhraseLength)})
        ok = ok && valueOf(tag)->load(*stream);
    int32 number = 0;
    ok = ok && stream->readInt32(phraseKey) && stream->readInt32(playMode) && stream->readInt32(number);
    if (ok)
    {
        // The member and the list are set from one clamped number, so the ordering shown and the
        // one played agree.
        sortMode.store(std::clamp(number, 0, 5));
        valueOf(kOrderingMode)->setValue(sortMode.load());
    }
    ok = ok && stream->readInt32(number);
    if (ok) valueOf(kArpeggiatorMode)->setValue(number);
    for (int32 tag : {int32(kSortByPitch), int32(kHold), int32(kLoop), int32(kRestart), int32(kNoteLow),
                      int32(kNoteHigh), int32(kMidiChannel), int32(kThru)})
        ok = ok && valueOf(tag)->load(*stream);
    ok = ok && phraseLengthFlag.load(*stream) && stream->readInt32(velocityOscType) &&
         valueOf(kVelocityShift)->load(*stream) && stream->readInt32(noteOscType) &&
         valueOf(kDensity)->load(*stream) && stream->readInt32(positionOscType) && stream->readInt32(number);
    if (ok) quantizeTicks.store(number);
    // Raised before the length is loaded below, since a stored length may exceed the 3840 of the
    // table.
    valueOf(kLength)->setMax(4800000);
    for (int32 tag : {int32(kVelocityOscFrequency), int32(kPitchOscFrequency), int32(kPositionOscFrequency),
                      int32(kScaler), int32(kLength)})
        ok = ok && valueOf(tag)->load(*stream);
    for (int32 tag : {int32(kVelocityOsc), int32(kNoteOsc), int32(kPositionOsc), int32(kPlayMode),
                      int32(kOrderingMode), int32(kQuantize), int32(kMod1Tag), int32(kMod2Tag),
                      int32(kSourceType), int32(kVelocitySource), int32(kPolyphony)})
    {
        ok = ok && stream->readInt32(number);
        // `number` is reused, so it is applied only after a good read; otherwise the previous
        // field's number would land in this list.
        if (ok) valueOf(tag)->setValue(number);
    }
    for (int32 tag : {int32(kVelocityFixed), int32(kTranspose), int32(kOctaveRange), int32(kTransposeStep)})
        ok = ok && valueOf(tag)->load(*stream);
    ok =
        ok && modulator1.readBinary(*stream) && modulator2.readBinary(*stream) && transposeMode.load(*stream);
    playMode = std::clamp(playMode, 0, 5);
    applying = false;
    // The new phrase goes in after it was read whole.
    setPhrase(static_cast<MiniSequence*>(read));
    // The preset index is not part of the binary form, so it is taken from the preset list if
    // there is one.
    if (presetList) presetIndex = presetList->getValue();
    restoring = false;
    phraseChanged();
    syncControls();
    return ok && archive.getError() == 0;
}

bool PIps::writeBinary(FArchive& archive)
{
    // The base writes its part first and readBinary() reads it first. If that part fails, the
    // phrase player's part is not attempted.
    return PMidiEffect::writeBinary(archive) && writeIpsState(archive);
}

bool PIps::readBinary(FArchive& archive)
{
    return PMidiEffect::readBinary(archive) && readIpsState(archive);
}

CmObject* PIps::openView(int32 kind, const char16* title)
{
    if (kind != 1) return nullptr;
    return openStandardView(kind, title, "IPSView", "IPSView");
}

CmObject* PIps::getPresetController(const char8* name)
{
    return MidiEffectPresets::controllerFor(name, gIpsName.getText(), this, this, presetList,
                                            presetController);
}

// A preset is the same binary state in a memory stream. The caller owns the stream; null means
// that writing failed.
FMemoryStream* PIps::storePreset()
{
    auto* stream = new FMemoryStream;
    bool ok = false;
    {
        // The writer lives in a block of its own, so it is finished with the stream before that is
        // returned or released.
        FNewArchive writer(stream, true);
        ok = writeIpsState(writer);
    }
    if (!ok)
    {
        stream->releaseRef();
        return nullptr;
    }
    return stream;
}

bool PIps::loadPreset(FStream* stream)
{
    // The effect itself is changing the shown preset, so the load counts as done without reading.
    if (presetLoadSuppressed) return true;
    auto* memory = dynamic_cast<FMemoryStream*>(stream);
    if (!memory) return false;
    // The stream may stand at its end after writing or an earlier load, so reading starts from the
    // beginning.
    memory->seek(0, 0);
    FNewArchive reader(memory, false);
    return readIpsState(reader);
}

CmObject* PIps::createPresetObject(CmObject* /*context*/)
{
    return storePreset();
}

bool PIps::applyPresetObject(CmObject* /*context*/, CmObject* presetObject)
{
    // An object that is no stream becomes null in the cast, and loadPreset() then answers false
    // unless loading is suppressed.
    return loadPreset(dynamic_cast<FStream*>(presetObject));
}

// ---------------------------------------------------------------------------
// Phrase import

namespace
{

const UTranslatedString gIpsBars("Length: %d  Bar %d/%d");
const UTranslatedString gIpsTicks("Length: %d  Ticks");
const UTranslatedString gIpsCount("%d %s");
const UTranslatedString gIpsCountAfter(" %d %s");
const UTranslatedString gIpsEvents("Events");
const UTranslatedString gIpsTrigger("Trigger");

// Without a transport a tempo of 120 is taken: two quarters a second at 480 ticks each make 960
// ticks.
double ipsSecondsToTicks(double seconds)
{
    if (TGTransport* transport = TGTransport::getGlobal()) return transport->secondsToPpq(seconds);
    return seconds * 960.0;
}

std::string ipsUtf8(const char16* text)
{
    // The narrow text belongs to `converted`, so it is returned as a copy; a null text becomes an
    // empty string.
    Veltraxon::String converted(text);
    const char8* narrow = converted.text8();
    return narrow ? narrow : "";
}

} // namespace

// Finds the time signature at the start of the part and hands over to the full import. It falls
// back to 4/4 without a transport or without a signature there.
bool PIps::importPhrase(MMidiPartEvent* part)
{
    if (!part) return false;
    int32 numerator = 4;
    int32 denominator = 4;
    // A part whose content is not in musical time has its start in seconds, but the signature is
    // looked up in ticks.
    const bool linear = part->getChildNode() && !part->getChildNode()->getDomain().isMusical();
    const double at = linear ? ipsSecondsToTicks(part->getStart()) : part->getStart();
    if (TGTransport* transport = TGTransport::getGlobal())
        if (!transport->getSignatureAt(static_cast<int32>(at), numerator, denominator))
        {
            numerator = 4;
            denominator = 4;
        }
    return importPhrase(part, numerator, denominator);
}

namespace
{

// Ticks from a stored part as an int32: a stored length or position may be
// anything, so it is bounded before it becomes an integer (NaN gives 0).
int32 ipsStoredTicks(double ticks)
{
    if (!(ticks == ticks)) return 0;
    // The clamp comes before the cast because converting a double outside the range of int32 is
    // undefined in C++.
    return static_cast<int32>(std::trunc(std::clamp(ticks, double(INT32_MIN), double(INT32_MAX))));
}

} // namespace

bool PIps::importPhrase(MMidiPartEvent* part, int32 numerator, int32 denominator)
{
    MDataNode* node = part ? part->getChildNode() : nullptr;
    if (!node) return false;
    const double offset = part->getOffset();
    // Counts the notes that start inside the part's visible range, to size the phrase. Written
    // this way the comparison also fails for a start that is no number.
    int32 n = 0;
    for (int32 i = 0; i < node->count(); ++i)
        if (MEvent* event = node->eventAt(i);
            event && event->isA("MMidiNote") && event->getStart() - offset >= 0.0)
            ++n;
    // Leaves before anything is changed, so a part without notes keeps the current phrase and the
    // effect running.
    if (n == 0) return false;
    deactivate();
    static_cast<UStringValue*>(valueOf(kPhraseName))->setString(part->getName());
    phraseKey = 0;
    const bool linear = !node->getDomain().isMusical();
    // For content in seconds, both ends of the part are converted on their own, so tempo changes
    // within it count in the length.
    const double s0 = linear ? ipsSecondsToTicks(part->getStart()) : 0.0;
    const double s1 = linear ? ipsSecondsToTicks(part->getStart() + part->getLength()) : 0.0;
    const int32 length = ipsStoredTicks(linear ? s1 - s0 : part->getLength());
    numerator = std::max(1, numerator);
    denominator = std::max(1, denominator);
    // A bar has numerator * 1920 / denominator ticks. In 3/4 a length of 2880 gives 2880 * 4 / (3
    // * 1920) = 2 bars. The product is made in 64 bits because it may not fit in 32, and a length
    // under one bar gives 0 and is shown in ticks.
    const int64 bars = (int64(length) * denominator) / (int64(numerator) * 1920);
    char info[128];
    if (bars != 0)
        std::snprintf(info, sizeof info, ipsUtf8(gIpsBars.getText()).c_str(), int(bars), int(numerator),
                      int(denominator));
    else
        std::snprintf(info, sizeof info, ipsUtf8(gIpsTicks.getText()).c_str(), int(length));
    static_cast<UStringValue*>(valueOf(kPhraseInfo1))->setString(Veltraxon::String(info).text16());
    valueOf(kPhraseLength)->setValue(length);

    // Built aside: the engines keep the phrase they play until it is whole.
    auto* made = new MiniSequence(length, 120, false, true, 38, 0, 0, -1, -1, -1);
    NoteVectorArray& notes = made->getEvents();
    notes.resize(n + 1);
    NoteVectorArray& controllers = made->getControllerEvents();
    int32 k = 0;
    double prev = 0.0;
    double frac = 0.0;
    std::vector<double> positions;
    // Turns a stored start and length into ticks from the start of the phrase. Musical content
    // just loses the part's offset. For seconds the end is converted too and the start subtracted:
    // at 960 ticks a second, part start 2.0, note start 0.5 and length 0.25 give position 480 and
    // length 240.
    auto toTicks = [&](double start, double len, double& pos, double& outLength)
    {
        pos = start - offset;
        outLength = len;
        if (linear)
        {
            pos = ipsSecondsToTicks(pos + part->getStart()) - s0;
            outLength = ipsSecondsToTicks(start + part->getStart() + len - offset) - s0 - pos;
        }
    };
    for (int32 i = 0; i < node->count(); ++i)
    {
        auto* event = dynamic_cast<MMidiEvent*>(node->eventAt(i));
        if (!event) continue;
        if (event->isA("MMidiNote"))
        {
            // As counted above: a stored start that is no number is no note.
            if (!(event->getStart() - offset >= 0.0)) continue;
            double pos = 0.0;
            double len = 0.0;
            toTicks(event->getStart(), event->getLength(), pos, len);
            // Neither is one whose ticks are none (a part stored beyond the
            // range of the time conversion).
            if (pos != pos) continue;
            // A note at or past the end closes the import. This counts on the events being in
            // order of time, as those after it are not looked at.
            if (pos >= length) break;
            if (k >= n) break;
            NoteVector& record = notes.at(k);
            record = NoteVector();
            record.ppqPosition = pos;
            // The mask keeps the pitch within 0 to 127, which fits int8 and the 128-entry tables
            // of analysePhrase().
            record.pitch = int8(event->getData1() & 0x7F);
            record.velocity = int8(event->getData2() & 0x7F);
            record.offVelocity = 64;
            record.controllerValue1 = 10;
            record.controllerValue2 = 1;
            record.controllerValue3 = int8(k & 0xFF);
            record.lengthInInternalPpq = ipsStoredTicks(len);
            record.index = k;
            record.isChord = false;
            // Notes less than 0.01 ticks apart belong to one chord and share the distance to the
            // step before: positions 0, 240, 240 give 0, 240, 240.
            if (k > 0 && (pos == prev || std::fabs(pos - prev) < 0.01))
                record.offsetToPrevious = notes.at(k - 1).offsetToPrevious;
            else
                record.offsetToPrevious = ipsStoredTicks(frac + (pos - prev));
            const double d = pos - prev;
            frac = d - std::floor(d);
            prev = pos;
            positions.push_back(pos);
            ++k;
            continue;
        }
        // Controllers hang on the note before them, so those ahead of the first note are dropped.
        if (k == 0) continue;
        const int32 status = event->getStatus() & 0xF0;
        // Just control changes (0xB0) and pitch bends (0xE0) are kept.
        if (status != 0xB0 && status != 0xE0) continue;
        double pos = 0.0;
        double len = 0.0;
        toTicks(event->getStart(), 0.0, pos, len);
        NoteVector record;
        record.controllerValue1 = int8(uint8(status));
        record.pitch = int8(event->getData1() & 0x7F);
        record.velocity = int8(event->getData2() & 0x7F);
        // The position is the distance from the latest note, so a controller at 500 after a note
        // at 480 gets 20. `index` is the number of that note's record, not its step.
        record.ppqPosition = pos - prev;
        record.index = k - 1;
        controllers.append(record);
    }
    notes.resize(k);
    // Chord members directly before a record take its step length.
    auto spread = [&notes](int32 from)
    {
        // Walks back over the records flagged as chord members and stops at the first that is not,
        // so an earlier step keeps its own length.
        const int32 offsetOf = notes.at(from).ppqOffset;
        for (int32 m = from - 1; m >= 0 && notes.at(m).isChord; --m)
            notes.at(m).ppqOffset = offsetOf;
    };
    double carry = 0.0;
    int32 step = 0;
    for (int32 i = 1; i < k; ++i)
    {
        const int32 j = i - 1;
        NoteVector& record = notes.at(j);
        // Notes of a chord share one step number, which goes up only after the chord's last note.
        record.index = step;
        const double d = positions[size_t(i)] - positions[size_t(j)];
        // The fraction left over goes into the next distance, so rounding does not add up:
        // positions 0, 80.5 and 161 give 80 and then 81, together 161.
        record.ppqOffset = ipsStoredTicks(d + carry);
        // The flag means that the next note starts at the same time. The last note of a chord is
        // therefore not flagged and carries the real distance.
        record.isChord = record.ppqOffset == 0;
        carry = (carry + d) - std::floor(carry + d);
        if (!record.isChord) ++step;
        // For positions 0, 0, 240 the first record has offset 0 and the flag. Once the second gets
        // 240, this copies 240 back to the first, so the whole chord has the same step length.
        if (j >= 1 && notes.at(j - 1).isChord) spread(j);
    }
    if (k > 0)
    {
        NoteVector& last = notes.at(k - 1);
        // The last note has none after it, so its step runs to the end of the phrase: position 240
        // in a length of 480 gives 240.
        last.ppqOffset = ipsStoredTicks(length - positions[size_t(k - 1)]);
        last.index = step;
        if (k >= 2 && notes.at(k - 2).isChord) spread(k - 1);
    }
    NoteVector& end = notes.at(k);
    end = NoteVector();
    end.ppqPosition = MiniSequence::kEndMarker;
    end.pitch = 1;
    // phraseChanged() must come after the swap: it reads the phrase in place and sets the two
    // counts shown in the text below.
    setPhrase(made);
    phraseChanged();
    char counts[128];
    std::snprintf(counts, sizeof counts, ipsUtf8(gIpsCount.getText()).c_str(), int(distinctPitchCount),
                  ipsUtf8(gIpsEvents.getText()).c_str());
    std::string second(counts);
    std::snprintf(counts, sizeof counts, ipsUtf8(gIpsCountAfter.getText()).c_str(), int(phraseStepCount),
                  ipsUtf8(gIpsTrigger.getText()).c_str());
    second += counts;
    static_cast<UStringValue*>(valueOf(kPhraseInfo2))->setString(Veltraxon::String(second.c_str()).text16());
    // Ends the pause begun by deactivate(). The release is tried again here in case the old phrase
    // was still in use at the swap.
    activate();
    releaseRetired();
    return true;
}
