/*
 * Implements the arpeggiator effect around two engines, one driven by slices of the song and one
 * by timer wakeups for live input. An edit of a control passes through acceptValueChange to
 * applyParameter, which updates the flag word and copies the values into atomics that the engines
 * read as they run. Automation takes the other way: it writes the atomics first, and syncOnGui
 * brings the controls into line later. The settings are stored as one binary record, shared by
 * archives and presets, or as named attributes.
 */
#include "midi/effects/arpeggiator/pmidiarpeggiator.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/object/fclass.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "base/utilities/fapprox.h"
#include "gui/presets/fpresetpool.h"
#include "gui/presets/upresetcontroller.h"
#include "midi/channel/pmidichannel.h"
#include "midi/effects/base/pmidieffectpresets.h"
#include "midi/effects/builtin/pparaeffects.h"
#include "midi/pmidievent.h"
#include "model/devices/events/pevent.h"
#include "transport/time/ttime.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <cstring>

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

FClass PMidiArpeggiator::classRecord(
    "PMidiArpeggiator", &PMidiEffect::classRecord, []() -> CmObject* { return new PMidiArpeggiator; },
    sizeof(PMidiArpeggiator), 1);
FClass ArpTabValue::classRecord(
    "ArpTabValue", &UIntValue::classRecord, []() -> CmObject* { return new ArpTabValue; },
    sizeof(ArpTabValue), 1);

const Veltraxon::FUID PMidiArpeggiator::kClassId(0x112, 0x222, 0x333, 0x1);

namespace
{

const UTranslatedString gArpName("Sporvin 5");
const UTranslatedString gArpOff("Off");
// The position in this list is the mode number that modeOfFlags returns and setModeBits takes; the
// null ends the list.
const char16* const kArpModeTexts[] = {u"Normal", u"Invert", u"Up Only", u"Down Only", u"Random", nullptr};
const char16* const kArpNoteTexts[] = {u"32T", u"32", u"32.", u"16T", u"16",  u"16.", u"8T",
                                       u"8",   u"8.", u"4T",  u"4",   u"4.",  u"2T",  u"2",
                                       u"2.",  u"1T", u"1",   u"1.",  nullptr};
// Runs parallel to kArpNoteTexts, so both must keep the same order. A quarter is 480 ticks; a
// triplet has two thirds of its plain value and a dotted note one and a half times it: 80, 120 and
// 180 for the sixteenths. No length occurs twice, which syncOnGui relies on to find the index
// again.
constexpr int32 kArpNoteTicks[PMidiArpeggiator::kNoteValueCount] = {
    40, 60, 90, 80, 120, 180, 160, 240, 360, 320, 480, 720, 640, 960, 1440, 1280, 1920, 2880};
// The first -1 ends the chord; its first entry is the one laid on the lowest held key.
constexpr int8 kArpDefaultChord[13] = {64, 69, 74, 79, -1, -1, -1, -1, -1, -1, -1, -1, -1};
// Entries number the sorted notes from 1, and the first 0 ends the pattern.
constexpr uint16 kArpDefaultOrder[12] = {4, 2, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0};

CmObject* makeArpeggiator(Veltraxon::FUnknown* /*context*/, FComponentDescription* /*description*/)
{
    auto* effect = new PMidiArpeggiator;
    effect->setEffectName(gArpName.getText());
    return effect;
}

void registerArpeggiator()
{
    // The exchange lets only the first call register, even if two arrive at once.
    static std::atomic<bool> done{false};
    if (done.exchange(true)) return;
    PMidiEffectBase::registerEffectComponent("Sporvin 5", PMidiArpeggiator::kClassId, &makeArpeggiator);
}

FInitializer gArpeggiatorInitializer(&registerArpeggiator, "PMidiArpeggiator", "MModulBase");

// Keeps an index from a file or from automation inside the table of note values.
int32 arpClampIndex(int32 index)
{
    return std::clamp(index, 0, PMidiArpeggiator::kNoteValueCount - 1);
}

} // namespace

void ArpTabValue::toString(Veltraxon::String& out) const
{
    if (getValue() == 0)
    {
        out.assign(gArpOff.getText());
        return;
    }
    UIntValue::toString(out);
}

// Sets the defaults with applying on, so that the value changes don't run applyParameter on a
// half-built effect. The engines, the live copies and the controls are brought into line once all
// values stand.
PMidiArpeggiator::PMidiArpeggiator()
    : PMidiEffect(kClassId, gArpName.getText(), nullptr, 0, true, false),
      mode(new UStringListValue(kArpModeTexts)), quantize(new UStringListValue(kArpNoteTexts)),
      length(new UStringListValue(kArpNoteTexts)), sliceEngine(*this, true), liveEngine(*this, false)
{
    applying = true;
    // Index 4 is a plain sixteenth, 120 ticks.
    quantize->setValue(4);
    length->setValue(4);
    threshold.setValue(1);
    lowerLim.setValue(1);
    upperLim.setValue(127);
    noteMin.setValue(1);
    noteMax.setValue(127);
    range.setValue(12);
    channel.setValue(-1);
    applying = false;
    for (size_t i = 0; i < chord.size(); ++i)
        chord[i].store(kArpDefaultChord[i], std::memory_order_relaxed);
    for (size_t i = 0; i < order.size(); ++i)
        order[i].store(kArpDefaultOrder[i], std::memory_order_relaxed);
    sliceEngine.setRange(noteMin.getValue(), noteMax.getValue());
    liveEngine.setRange(noteMin.getValue(), noteMax.getValue());
    // These three are the parameters that handleParameterEvent accepts and getParameterName names;
    // a further one has to be added in all three places.
    for (int32 tag : {int32(kQuantize), int32(kLength), int32(kRange)})
        registerParameter(tag);
    copyLive();
    fetchAllParameters();
    refreshControls();
}

// The engines are reset first, while this object is still whole, because reset calls back into its
// owner to set the last velocity.
PMidiArpeggiator::~PMidiArpeggiator()
{
    sliceEngine.reset();
    liveEngine.reset();
    PMidiEffect::deactivate();
    if (presetController) presetController->releaseRef();
    if (presetList) presetList->releaseRef();
    mode->releaseRef();
    quantize->releaseRef();
    length->releaseRef();
}

tresult PMidiArpeggiator::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::IPresetStorage::iid))
    {
        // The caller receives a reference of its own. The cast matters, since the interface
        // pointer may differ from the object's address.
        addRef();
        *obj = static_cast<Veltraxon::IPresetStorage*>(this);
        return Veltraxon::kResultOk;
    }
    return PMidiEffect::queryInterface(iid, obj);
}

int32 PMidiArpeggiator::noteValueTicks(int32 index)
{
    return kArpNoteTicks[arpClampIndex(index)];
}

// The first bit found in this order wins if several are set, and a word with none of them means
// Normal.
int32 PMidiArpeggiator::modeOfFlags(uint32 word)
{
    if (word & kInvert) return 1;
    if (word & kUpOnly) return 2;
    if (word & kDownOnly) return 3;
    if (word & kRandom) return 4;
    return 0;
}

// ---------------------------------------------------------------------------
// Parameters

#define ARP_ROW(tag, member, name)                                                                           \
    {                                                                                                        \
        tag, PPARAM_MEMBER(PMidiArpeggiator, member), name, nullptr, nullptr, 0, 0                           \
    }
// Tab numbers count from 1 and the array from 0: ARP_TAB(3) joins tag kTab1 + 2 to tabs[2] under
// the name ArpeggiatorTab3. The tab tags must therefore be consecutive, and the switch tags below
// as well.
#define ARP_TAB(n) ARP_ROW(kTab1 + (n)-1, tabs[(n)-1], "ArpeggiatorTab" #n)
#define ARP_SWITCH(n) ARP_ROW(kMode1 + (n)-1, modeSwitches[(n)-1], "ArpeggiatorMode" #n)

// Ties each tag to its control and its name. The rows hold accessors, not pointers to values, so
// one static table, built on the first call, serves every instance. tagOf searches it too, so a
// control without a row gets no tag.
const std::vector<PParamInfo>& PMidiArpeggiator::table()
{
    static const std::vector<PParamInfo> rows = {
        ARP_ROW(kMute, mute, "ArpeggiatorMute"),
        {kMode, [](PDeviceNode* n) -> UValue* { return static_cast<PMidiArpeggiator*>(n)->mode; },
         "ArpeggiatorMode", nullptr, nullptr, 0, 0},
        ARP_ROW(kThreshold, threshold, "ArpeggiatorThreshhold"),
        {kQuantize, [](PDeviceNode* n) -> UValue* { return static_cast<PMidiArpeggiator*>(n)->quantize; },
         "ArpeggiatorQuantize", nullptr, nullptr, 0, 0},
        {kLength, [](PDeviceNode* n) -> UValue* { return static_cast<PMidiArpeggiator*>(n)->length; },
         "ArpeggiatorLength", nullptr, nullptr, 0, 0},
        ARP_ROW(kLowerLim, lowerLim, "ArpeggiatorlowerLim"),
        ARP_ROW(kUpperLim, upperLim, "ArpeggiatorUpperLim"),
        ARP_ROW(kNoteMin, noteMin, "ArpeggiatorNoteMin"),
        ARP_ROW(kNoteMax, noteMax, "ArpeggiatorNoteMax"),
        ARP_ROW(kRecMode, recMode, "ArpeggiatorRecMode"),
        ARP_ROW(kRange, range, "ArpeggiatorRange"),
        ARP_ROW(kImmediateRange, immediateRange, "ArpeggiatorImmediateRange"),
        ARP_ROW(kUseClassic, useClassic, "ArpeggiatorUseClassic"),
        ARP_ROW(kChannel, channel, "ArpeggiatorChannel"),
        ARP_TAB(1),
        ARP_TAB(2),
        ARP_TAB(3),
        ARP_TAB(4),
        ARP_TAB(5),
        ARP_TAB(6),
        ARP_TAB(7),
        ARP_TAB(8),
        ARP_TAB(9),
        ARP_TAB(10),
        ARP_TAB(11),
        ARP_TAB(12),
        ARP_ROW(kThru, thru, "ArpeggiatorThru"),
        ARP_SWITCH(1),
        ARP_SWITCH(2),
        ARP_SWITCH(3),
        ARP_SWITCH(4),
        ARP_SWITCH(5),
        ARP_ROW(kReset, resetSwitch, "ArpeggiatorReset"),
    };
    return rows;
}

#undef ARP_ROW
#undef ARP_TAB
#undef ARP_SWITCH

std::intptr_t PMidiArpeggiator::getInfo(int32 selector, int32 indexOrTag, const char8* name)
{
    return ParaEffects::tableInfo(this, table(), selector, indexOrTag, name);
}

UValue* PMidiArpeggiator::findValueByPath(const char8* path)
{
    // This name is answered here with null, before the base class gets to search for it.
    if (path && std::strcmp(path, "ArpeggiatorPort") == 0) return nullptr;
    return PMidiEffect::findValueByPath(path);
}

bool PMidiArpeggiator::getParameterName(int32 tag, Veltraxon::String& out)
{
    switch (tag)
    {
    case kQuantize:
        out.assign(u"Quantize");
        return true;
    case kLength:
        out.assign(u"Length");
        return true;
    case kRange:
        out.assign(u"Range");
        return true;
    default:
        return false;
    }
}

void PMidiArpeggiator::update(CmObject* sender, int32 code)
{
    ParaEffects::reportChange(*this, sender, code);
}

// Finds the tag by comparing addresses along the table, and gives 0 for a value that has no row.
// The const_cast is there because the accessors take a non-const node; they only fetch the
// pointer.
int32 PMidiArpeggiator::tagOf(const UValue* value) const
{
    if (!value) return 0;
    for (const PParamInfo& row : table())
        if (row.member(const_cast<PMidiArpeggiator*>(this)) == value) return row.tag;
    return 0;
}

bool PMidiArpeggiator::acceptValueChange(UValue* value, double /*time*/)
{
    // While applying is set, or the controls follow the live values, the change is accepted but
    // not acted on. Without this check the setValue calls made by applyParameter would start it
    // again.
    if (applying || isFollowingLive()) return true;
    applyParameter(tagOf(value));
    return true;
}

// Publishes the control values for the engines, which read only these atomics and so need not
// touch the controls. List indices become ticks here, so index 4 of quantize is stored as 120.
void PMidiArpeggiator::copyLive()
{
    liveMute.store(mute.getValue() != 0, std::memory_order_relaxed);
    liveThru.store(thru.getValue() != 0, std::memory_order_relaxed);
    liveThreshold.store(threshold.getValue(), std::memory_order_relaxed);
    liveRange.store(range.getValue(), std::memory_order_relaxed);
    liveLowerLim.store(lowerLim.getValue(), std::memory_order_relaxed);
    liveUpperLim.store(upperLim.getValue(), std::memory_order_relaxed);
    quantizeTicks.store(noteValueTicks(quantize->getValue()), std::memory_order_relaxed);
    lengthTicks.store(noteValueTicks(length->getValue()), std::memory_order_relaxed);
}

void PMidiArpeggiator::setModeBits(int32 chosen)
{
    // All mode bits go first, so at most one is set afterwards; Normal leaves them all clear.
    uint32 word = getFlags() & ~uint32(kModeBits);
    switch (chosen)
    {
    case 1:
        word |= kInvert;
        break;
    case 2:
        word |= kUpOnly;
        break;
    case 3:
        word |= kDownOnly;
        break;
    case 4:
        word |= kRandom;
        break;
    default:
        break;
    }
    setFlags(word);
}

// Reverses only the used part of the pattern: 4, 2, 3, 1 with a length of 4 becomes 1, 3, 2, 4,
// and the empty entries stay at the end. A second call restores the order, and kReversed flips
// each time to record which way round it is. The engines call this during a run, hence the atomic
// entries.
void PMidiArpeggiator::reverseOrder()
{
    const int32 n = std::clamp(getOrderLength(), 0, 12);
    for (int32 i = 0, j = n - 1; i < j; ++i, --j)
    {
        const uint16 a = order[size_t(i)].load(std::memory_order_relaxed);
        order[size_t(i)].store(order[size_t(j)].load(std::memory_order_relaxed), std::memory_order_relaxed);
        order[size_t(j)].store(a, std::memory_order_relaxed);
    }
    setFlags(getFlags() ^ kReversed);
}

// Copies the tabs into the pattern and clears every tab after the first 0, because the walk stops
// there: 3, 1, 0, 2 becomes 3, 1, 0, 0 with a length of 2.
void PMidiArpeggiator::rebuildOrderFromTabs()
{
    const bool was = applying;
    applying = true;
    bool ended = false;
    int16 leading = 0;
    for (size_t i = 0; i < tabs.size(); ++i)
    {
        if (ended) tabs[i].setValue(0);
        const int32 value = tabs[i].getValue();
        if (value == 0) ended = true;
        order[i].store(uint16(value), std::memory_order_relaxed);
        if (!ended) ++leading;
    }
    orderLength.store(leading, std::memory_order_relaxed);
    applying = was;
}

// Shows only the low four bits of each entry, limited to 8. The semitone bits have no place in a
// tab, so a later rebuildOrderFromTabs writes the entries without them.
void PMidiArpeggiator::syncTabsFromOrder()
{
    const bool was = applying;
    applying = true;
    for (size_t i = 0; i < tabs.size(); ++i)
        tabs[i].setValue(std::clamp(int32(order[i].load(std::memory_order_relaxed) & 15), 0, 8));
    applying = was;
}

// Makes the five switches act as one choice: the former one goes off before the new one comes on.
// A negative currentSwitch means that none has been chosen yet.
void PMidiArpeggiator::selectModeSwitch(int32 chosen)
{
    const bool was = applying;
    applying = true;
    if (currentSwitch >= 0 && currentSwitch != chosen) modeSwitches[size_t(currentSwitch)].setValue(0);
    currentSwitch = std::clamp(chosen, 0, 4);
    modeSwitches[size_t(currentSwitch)].setValue(1);
    applying = was;
}

// Derives the mode display from the flag word and greys out what has no effect at present. It
// saves the old state of applying and puts it back, so it can run inside another update without
// lifting that one's guard.
void PMidiArpeggiator::refreshControls()
{
    const bool was = applying;
    applying = true;
    const uint32 word = getFlags();
    const int32 current = modeOfFlags(word);
    mode->setValue(current);
    selectModeSwitch(current);
    // With a range set, the engines take the bounds from the lowest key, so the two note bounds
    // can be edited only while the range is 0.
    const bool rangeOff = range.getValue() == 0;
    threshold.setEnabled(!(word & kChordMode));
    noteMin.setEnabled(rangeOff);
    noteMax.setEnabled(rangeOff);
    immediateRange.setEnabled(!((word & (kChordMode | kClassicWalk | kRandom)) && rangeOff));
    useClassic.setEnabled(current != 4);
    // A non-zero useClassic selects the ordered walk, the one that reads the tabs; Invert is
    // offered only with it.
    const bool ordered = useClassic.getValue() != 0;
    modeSwitches[1].setEnabled(ordered);
    for (auto& tab : tabs)
        tab.setEnabled(ordered);
    applying = was;
}

// Carries one edit into the flags, the engines and the live copies. Tags without a case, such as
// the threshold, need only copyLive at the end. Changes that alter the working notes ask both
// engines to collect again, while quantize and length are read afresh at each step.
void PMidiArpeggiator::applyParameter(int32 tag)
{
    setModified();
    const bool was = applying;
    applying = true;
    switch (tag)
    {
    case kMode:
        setModeBits(mode->getValue());
        sliceEngine.requestCollect();
        liveEngine.requestCollect();
        break;
    case kNoteMin:
    case kNoteMax:
        sliceEngine.setRange(noteMin.getValue(), noteMax.getValue());
        liveEngine.setRange(noteMin.getValue(), noteMax.getValue());
        break;
    case kRecMode:
        setFlags(recMode.getValue() ? getFlags() | kChordMode : getFlags() & ~uint32(kChordMode));
        break;
    case kRange:
        sliceEngine.requestCollect();
        liveEngine.requestCollect();
        break;
    case kImmediateRange:
        setFlags(immediateRange.getValue() ? getFlags() | kImmediateRangeBit
                                           : getFlags() & ~uint32(kImmediateRangeBit));
        sliceEngine.requestCollect();
        liveEngine.requestCollect();
        break;
    case kUseClassic:
        // The switch and the bit have opposite senses: switching it on clears kClassicWalk.
        setFlags(useClassic.getValue() ? getFlags() & ~uint32(kClassicWalk) : getFlags() | kClassicWalk);
        break;
    default:
        if (tag >= kTab1 && tag <= kTab12) rebuildOrderFromTabs();
        // Only the switch that comes on acts; the one going off is handled by selectModeSwitch.
        // Choosing a mode this way also leaves the chord mode.
        if (tag >= kMode1 && tag <= kMode5 && modeSwitches[size_t(tag - kMode1)].getValue() != 0)
        {
            const int32 chosen = tag - kMode1;
            mode->setValue(chosen);
            uint32 word = getFlags() & ~uint32(kChordMode | kClassicWalk);
            // Random, mode 4, picks its notes without either walk and so never gets the classic
            // bit here.
            if (chosen < 4 && useClassic.getValue() == 0) word |= kClassicWalk;
            setFlags(word);
            setModeBits(chosen);
            sliceEngine.requestCollect();
            liveEngine.requestCollect();
        }
        break;
    }
    copyLive();
    // The guard is restored before refreshControls, which sets and restores its own.
    applying = was;
    refreshControls();
}

// Stores the pressed keys as the chord, lowest first and at most twelve, and fills up to entry 11
// with -1. Keys 60, 64 and 67 give 60, 64, 67, -1 and so on. Key 127 is not looked at, and entry
// 12 is left as it is.
void PMidiArpeggiator::setChordFromKeys(const bool* keys, int32 count)
{
    int32 taken = 0;
    for (int32 key = 0; key < std::min(count, 127) && taken < 12; ++key)
        if (keys[key]) chord[size_t(taken++)].store(int8(key), std::memory_order_relaxed);
    for (int32 i = taken; i < 12; ++i)
        chord[size_t(i)].store(-1, std::memory_order_relaxed);
    sliceEngine.requestCollect();
    liveEngine.requestCollect();
}

bool PMidiArpeggiator::applyParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return false;
    event->setTime(-1.0);
    handleParameterEvent(event);
    return true;
}

// Writes automation straight into the live values and leaves the controls alone; requestGuiSync
// asks for them to follow. The normalized value first becomes a list index and then ticks.
void PMidiArpeggiator::handleParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return;
    switch (event->paramID)
    {
    case kQuantize:
        quantizeTicks.store(noteValueTicks(paraNormalizedToRange(*quantize, event->startValue)));
        break;
    case kLength:
        lengthTicks.store(noteValueTicks(paraNormalizedToRange(*length, event->startValue)));
        break;
    case kRange:
        liveRange.store(paraNormalizedToRange(range, event->startValue));
        // The range takes effect only when the notes are collected, so both engines must do that
        // again; the two note values need no such request.
        sliceEngine.requestCollect();
        liveEngine.requestCollect();
        break;
    default:
        return;
    }
    requestGuiSync();
}

void PMidiArpeggiator::syncOnGui()
{
    // The values show what automation set (no edit of their own).
    for (int32 i = 0; i < kNoteValueCount; ++i)
    {
        // Searches the table backwards from ticks to the index. As no length occurs twice, one
        // index at most matches each value.
        if (noteValueTicks(i) == getQuantizeTicks()) quantize->setValue(i);
        if (noteValueTicks(i) == getLengthTicks()) length->setValue(i);
    }
    range.setValue(getLiveRange());
}

// ---------------------------------------------------------------------------
// Events and time

bool PMidiArpeggiator::isThruEvent(PMidiEvent* event) QUIVRA_NONBLOCKING
{
    // Null counts as a thru event, so it is never taken for a note. Besides the notes themselves,
    // everything passes, pitch bend and controllers included.
    if (!event) return true;
    const uint8 status = event->getStatus();
    return status != 0x90 && status != 0x80;
}

// Song notes are queued for the arpeggiator and travel further only with thru on and the effect
// not bypassed. Other events go straight on, except that a send effect swallows program changes.
bool PMidiArpeggiator::processEvent(PEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return false;
    const bool midi = (event->getFlags() & PEvent::kMidiEvent) != 0;
    if (midi && !isThruEvent(static_cast<PMidiEvent*>(event)))
    {
        queueInput(event);
        if (!(isThruOn() && !isBypassed())) return false;
    }
    if (isSend && midi && static_cast<PMidiEvent*>(event)->getStatus() == 0xC0) return false;
    PMidiEffectBase::sendEvent(event);
    return true;
}

// Live notes are held for the live engine, and a bypassed effect passes events on untouched. Every
// path returns false, even where the event was sent on from here.
bool PMidiArpeggiator::receiveEvent(PEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return false;
    if (isBypassedNow())
    {
        sendThroughOutput(event);
        return false;
    }
    if ((event->getFlags() & PEvent::kMidiEvent) && !isThruEvent(static_cast<PMidiEvent*>(event)))
    {
        holdInput(event);
        if (!isThruOn()) return false;
    }
    sendThroughOutput(event);
    return false;
}

void PMidiArpeggiator::attach(PMidiChannel* channelOwner, int32 slot, bool insert, bool send)
{
    PMidiEffect::attach(channelOwner, slot, insert, send);
    // Set before the ports are activated, so that live playing also works with the transport at
    // rest and the wakeup period is known by then.
    playInStop = true;
    wakeupPeriod = 15.0;
    activatePorts();
}

// The immediate flag picks the engine: live playing and song slices each keep their own held keys,
// walk and position.
bool PMidiArpeggiator::processSlice(double from, double to, bool immediate) QUIVRA_NONBLOCKING
{
    (immediate ? liveEngine : sliceEngine).advance(from, to);
    return true;
}

void PMidiArpeggiator::onWakeup(int32 id, double time)
{
    PMidiEffect::onWakeup(id, time);
    if (isBypassedNow()) return;
    const double period = getWakeupPeriod();
    // Requests come before the tick is read, so that the slice starts from a newly placed position
    // and not from the former one. advance looks for requests again and normally finds none left.
    liveEngine.carryOutRequests();
    const double former = liveEngine.getCurrentTick();
    if (freeWakeup)
    {
        // In free running the time is in seconds, so the period is converted before it is added.
        const double v = secondsFromTicks(period);
        processSlice(former, ticksFromSeconds(time + v), true);
        flushScheduled(0.0, time + 2.0 * v);
        return;
    }
    // The slice continues from the engine's own tick, not from the wakeup time, so a late wakeup
    // leaves no gap. With a period of 15 and time 1000 it runs to 1015, and output is flushed up
    // to tick 1030, which leaves a period in reserve.
    processSlice(former, time + period, true);
    flushScheduled(transportSeconds(former), transportSeconds(time + 2.0 * period));
}

bool PMidiArpeggiator::enterFreeRunning()
{
    PMidiEffect::enterFreeRunning();
    return true;
}

bool PMidiArpeggiator::addTransportOffset()
{
    PMidiEffect::addTransportOffset();
    // The live engine starts from the left locator, converted from seconds to ticks.
    if (TGTransport* transport = TGTransport::getGlobal())
        liveEngine.requestPlace(transport->secondsToPpq(transport->getLeftLocator().seconds()));
    return true;
}

void PMidiArpeggiator::locate(const Veltraxon::BarBeatPosition& /*position*/)
{
    // Kept so that started can place the slice engine at the same spot later.
    keptSliceEnd = getPosition();
    double live = 0.0;
    // In free running the live position comes from the clock's start, otherwise from the
    // transport; without a transport it stays at 0.
    if (TGTransport* transport = TGTransport::getGlobal())
        live = isFreeRunning() ? ticksFromSeconds(clockStart) : transport->getPositionPpq();
    liveEngine.requestPlace(live);
    sliceEngine.requestPlace(keptSliceEnd);
}

void PMidiArpeggiator::cycleJump(double end, double start,
                                 const Veltraxon::BarBeatPosition& /*position*/) QUIVRA_NONBLOCKING
{
    // A jump of less than 0.01 counts as no jump: held keys and queued output survive it. A real
    // one drops the output from the cycle's end on and forgets the keys, whose releases may lie
    // beyond the jump.
    if (!isApproxEqual(end, start, 0.01))
    {
        dropOutputFrom(false, end);
        sliceEngine.reset();
    }
    sliceEngine.place(start);
    keptSliceEnd = start;
}

// Leaves requests instead of resetting the engines here, so each engine changes its own state on
// its next pass. The input queues are emptied too; otherwise old notes would fill the held table
// again after the reset.
void PMidiArpeggiator::stopped() QUIVRA_NONBLOCKING
{
    sliceEngine.requestReset();
    liveEngine.requestReset();
    clearInputQueues();
    sliceEngine.requestDeactivate();
    liveEngine.requestDeactivate();
    if (TGTransport* transport = TGTransport::getGlobal())
        liveEngine.requestPlace(ticksFromSeconds(transport->getPlayPosition()));
}

void PMidiArpeggiator::started()
{
    // Only a start from rest resets the slice engine and returns it to the located position; a
    // running or free-running effect keeps its keys and its place.
    if (!isFreeRunning() && !isActive())
    {
        sliceEngine.requestReset();
        sliceEngine.requestPlace(keptSliceEnd);
        dropOutputFrom(false, 0.0);
    }
    if (TGTransport* transport = TGTransport::getGlobal())
        liveEngine.requestPlace(transport->getPositionPpq());
}

// ---------------------------------------------------------------------------
// Stored forms

bool PMidiArpeggiator::writeRecord(FStream& stream)
{
    // The order of the fields is the format, and readRecord must take them in the same order. A
    // record has 155 bytes: 12 for the head with mute, 13 for the chord, 36 for the flags and
    // eight values, 26 for the pattern with its length, 20 for the last five values and 48 of
    // filler. After a failed write the && chain writes nothing more.
    bool ok = stream.writeInt32u(kRecordTag) && stream.writeInt32u(kRecordVersion) &&
              stream.writeInt32(mute.getValue() ? 1 : 0);
    for (const auto& entry : chord)
        ok = ok && stream.writeInt8(entry.load(std::memory_order_relaxed));
    ok = ok && stream.writeInt32u(getFlags()) && stream.writeInt32(threshold.getValue()) &&
         stream.writeInt32(quantize->getValue()) && stream.writeInt32(length->getValue()) &&
         stream.writeInt32(range.getValue()) && stream.writeInt32(lowerLim.getValue()) &&
         stream.writeInt32(upperLim.getValue()) && stream.writeInt32(noteMin.getValue()) &&
         stream.writeInt32(noteMax.getValue());
    for (const auto& entry : order)
        ok = ok && stream.writeInt16u(entry.load(std::memory_order_relaxed));
    ok = ok && stream.writeInt16u(uint16(getOrderLength())) &&
         stream.writeInt32(useClassic.getValue() ? 1 : 0) &&
         stream.writeInt32(immediateRange.getValue() ? 1 : 0) &&
         stream.writeInt32(recMode.getValue() ? 1 : 0) && stream.writeInt32(thru.getValue() ? 1 : 0) &&
         stream.writeInt32(mode->getValue());
    // Twelve filler words, which the reader takes in and discards.
    for (int32 i = 0; i < 12; ++i)
        ok = ok && stream.writeInt32u(kRecordVersion);
    return ok;
}

namespace
{

// Holds a whole record while it is being read, so that a truncated stream can't leave the effect
// half changed.
struct ArpRecord
{
    int32 mute = 0;
    int8 chord[13] = {};
    uint32 flags = 0;
    int32 threshold = 0, quantize = 0, length = 0, range = 0, lowerLim = 0, upperLim = 0, noteMin = 0,
          noteMax = 0;
    uint16 order[12] = {};
    uint16 orderLength = 0;
    int32 useClassic = 0, immediateRange = 0, recMode = 0, thru = 0, mode = 0;
};

} // namespace

// Reads in two stages: first everything into an ArpRecord, then into the controls. Success doesn't
// always mean new settings, since a stream with another tag also returns true and leaves the
// effect as it was.
bool PMidiArpeggiator::readRecord(FStream& stream)
{
    uint32 tag = 0;
    uint32 version = 0;
    if (!stream.readInt32u(tag) || !stream.readInt32u(version)) return false;
    // Only the upper half of the version is compared, so records that differ in the lower half are
    // still read.
    if (tag != kRecordTag || (version >> 16) != 0x2001)
    {
        // An older record: left where it is.
        stream.seek(-8, 1);
        return true;
    }
    ArpRecord r;
    bool ok = stream.readInt32(r.mute);
    for (int8& entry : r.chord)
        ok = ok && stream.readInt8(entry);
    ok = ok && stream.readInt32u(r.flags) && stream.readInt32(r.threshold) && stream.readInt32(r.quantize) &&
         stream.readInt32(r.length) && stream.readInt32(r.range) && stream.readInt32(r.lowerLim) &&
         stream.readInt32(r.upperLim) && stream.readInt32(r.noteMin) && stream.readInt32(r.noteMax);
    ok = ok && stream.readInt16uArray(r.order, 12) && stream.readInt16u(r.orderLength) &&
         stream.readInt32(r.useClassic) && stream.readInt32(r.immediateRange) &&
         stream.readInt32(r.recMode) && stream.readInt32(r.thru) && stream.readInt32(r.mode);
    for (int32 i = 0; ok && i < 12; ++i)
    {
        uint32 reserved = 0;
        ok = stream.readInt32u(reserved);
    }
    // Up to here no setting has been touched, so a failed read keeps the old ones.
    if (!ok) return false;
    // Every value through its setter, as an edit would.
    mute.setValue(r.mute != 0);
    for (size_t i = 0; i < chord.size(); ++i)
        chord[i].store(r.chord[i], std::memory_order_relaxed);
    threshold.setValue(r.threshold);
    quantize->setValue(arpClampIndex(r.quantize));
    length->setValue(arpClampIndex(r.length));
    range.setValue(r.range);
    lowerLim.setValue(r.lowerLim);
    upperLim.setValue(r.upperLim);
    noteMin.setValue(r.noteMin);
    noteMax.setValue(r.noteMax);
    for (size_t i = 0; i < order.size(); ++i)
        order[i].store(r.order[i], std::memory_order_relaxed);
    // The pattern has twelve entries, so a larger stored length is cut to 12.
    orderLength.store(int16(std::min<uint16>(r.orderLength, 12)), std::memory_order_relaxed);
    useClassic.setValue(r.useClassic != 0);
    immediateRange.setValue(r.immediateRange != 0);
    recMode.setValue(r.recMode != 0);
    thru.setValue(r.thru != 0);
    mode->setValue(std::clamp(r.mode, 0, 4));
    // The stored word wins over what the setters derived from it.
    setFlags(r.flags);
    // Called once more because a setter whose value didn't change may not have published anything,
    // and the engines need the range directly.
    copyLive();
    sliceEngine.setRange(noteMin.getValue(), noteMax.getValue());
    liveEngine.setRange(noteMin.getValue(), noteMax.getValue());
    // The pattern was stored past the tabs, so they have to be filled from it.
    syncTabsFromOrder();
    refreshControls();
    changed(UValue::kChanged);
    return true;
}

// The base class data comes first and the record after it, the order in which readBinary expects
// them.
bool PMidiArpeggiator::writeBinary(FArchive& archive)
{
    if (!PMidiEffect::writeBinary(archive)) return false;
    FStream* stream = archive.getStream();
    return stream && writeRecord(*stream) && archive.getError() == 0;
}

bool PMidiArpeggiator::readBinary(FArchive& archive)
{
    if (!PMidiEffect::readBinary(archive)) return false;
    FStream* stream = archive.getStream();
    if (!stream || !readRecord(*stream)) return false;
    // The name is set again after the base class has read its part, so the effect shows its fixed
    // name.
    setEffectName(gArpName.getText());
    refreshControls();
    return archive.getError() == 0;
}

// The keys are part of the stored format and must match restoreAttributes letter for letter,
// "Treshold" and "CEntrys" included; changing one side alone would lose the value without an
// error. The chord and the pattern are lists, read back in the order in which they are added here.
bool PMidiArpeggiator::storeAttributes(FAttributes& attributes)
{
    PMidiEffect::storeAttributes(attributes);
    attributes.setInt("Mute", mute.getValue() ? 1 : 0);
    for (const auto& entry : chord)
        attributes.addInt("Chord", entry.load(std::memory_order_relaxed));
    attributes.setInt("Flags", getFlags());
    attributes.setInt("Treshold", threshold.getValue());
    attributes.setInt("QIndex", quantize->getValue());
    attributes.setInt("LIndex", length->getValue());
    attributes.setInt("Range", range.getValue());
    attributes.setInt("Lower_lim", lowerLim.getValue());
    attributes.setInt("Upper_lim", upperLim.getValue());
    attributes.setInt("NoteMin", noteMin.getValue());
    attributes.setInt("NoteMax", noteMax.getValue());
    for (const auto& entry : order)
        attributes.addInt("SortArray", entry.load(std::memory_order_relaxed));
    attributes.setInt("CEntrys", getOrderLength());
    attributes.setInt("UseOrder", useClassic.getValue() ? 1 : 0);
    attributes.setInt("ImmediateRange", immediateRange.getValue() ? 1 : 0);
    attributes.setInt("RecMode", recMode.getValue() ? 1 : 0);
    attributes.setInt("Thru", thru.getValue() ? 1 : 0);
    attributes.setInt("PlayMode", mode->getValue());
    return true;
}

bool PMidiArpeggiator::restoreAttributes(FAttributes& attributes)
{
    PMidiEffect::restoreAttributes(attributes);
    // Each key with its own default: a missing key keeps what the effect has.
    auto read = [&attributes](const char8* key, int32 fallback)
    {
        int32 number = fallback;
        attributes.getInt(key, number);
        return number;
    };
    mute.setValue(read("Mute", mute.getValue()) != 0);
    attributes.rewindList("Chord");
    for (auto& entry : chord)
    {
        int32 number = 0;
        // A list that is too short leaves the remaining entries as they are.
        if (!attributes.nextInt32("Chord", number)) break;
        // The mask and the cast keep the end mark: -1 becomes 255 and, as a signed byte, -1 again.
        entry.store(int8(number & 0xFF), std::memory_order_relaxed);
    }
    // Read before the setters run, because they change the flags and would alter the fallback; the
    // word is put in place after the last of them.
    const auto word = static_cast<uint32>(read("Flags", int32(getFlags())));
    threshold.setValue(read("Treshold", threshold.getValue()));
    quantize->setValue(arpClampIndex(read("QIndex", quantize->getValue())));
    length->setValue(arpClampIndex(read("LIndex", length->getValue())));
    range.setValue(read("Range", range.getValue()));
    lowerLim.setValue(read("Lower_lim", lowerLim.getValue()));
    upperLim.setValue(read("Upper_lim", upperLim.getValue()));
    noteMin.setValue(read("NoteMin", noteMin.getValue()));
    noteMax.setValue(read("NoteMax", noteMax.getValue()));
    attributes.rewindList("SortArray");
    for (auto& entry : order)
    {
        int32 number = 0;
        if (!attributes.nextInt32("SortArray", number)) break;
        entry.store(uint16(number & 0xFFFF), std::memory_order_relaxed);
    }
    orderLength.store(int16(std::clamp(read("CEntrys", getOrderLength()), 0, 12)), std::memory_order_relaxed);
    useClassic.setValue(read("UseOrder", useClassic.getValue()) != 0);
    immediateRange.setValue(read("ImmediateRange", immediateRange.getValue()) != 0);
    recMode.setValue(read("RecMode", recMode.getValue()) != 0);
    thru.setValue(read("Thru", thru.getValue()) != 0);
    mode->setValue(std::clamp(read("PlayMode", mode->getValue()), 0, 4));
    setFlags(word);
    copyLive();
    sliceEngine.setRange(noteMin.getValue(), noteMax.getValue());
    liveEngine.setRange(noteMin.getValue(), noteMax.getValue());
    syncTabsFromOrder();
    refreshControls();
    return true;
}

// ---------------------------------------------------------------------------
// Presets

CmObject* PMidiArpeggiator::openView(int32 kind, const char16* title)
{
    if (kind != 1) return nullptr;
    return openStandardView(kind, title, "MidiArpeggiatorView", "MidiArpeggiatorView");
}

CmObject* PMidiArpeggiator::getPresetController(const char8* name)
{
    // The list and the controller are kept in members, and the destructor releases both.
    return MidiEffectPresets::controllerFor(name, "Sporvin 5", this, this, presetList, presetController);
}

// A preset block holds the same record as an archive, so a change of the format affects both.
FMemoryStream* PMidiArpeggiator::storePreset()
{
    return MidiEffectPresets::storeBlock([this](FStream& stream) { return writeRecord(stream); });
}

// Accepts only a memory stream and reads it from its start, wherever it stood. sendResetMidi comes
// before the settings change, and the controls are refreshed even when the read fails.
bool PMidiArpeggiator::loadPreset(FStream* stream)
{
    auto* memory = dynamic_cast<FMemoryStream*>(stream);
    if (!memory) return false;
    sendResetMidi();
    memory->seek(0, 0);
    const bool read = readRecord(*memory);
    refreshControls();
    return read;
}

CmObject* PMidiArpeggiator::createPresetObject(CmObject* /*context*/)
{
    return storePreset();
}

bool PMidiArpeggiator::applyPresetObject(CmObject* /*context*/, CmObject* presetObject)
{
    // An object that isn't a stream becomes null in the cast, and loadPreset then returns false.
    return loadPreset(dynamic_cast<FStream*>(presetObject));
}
