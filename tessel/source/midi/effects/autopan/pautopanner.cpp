/*
 * Plays a stream of controller events whose values come from an oscillator over musical time, and
 * keeps the knobs, presets and stored settings that shape it. Knob changes arrive through
 * acceptValueChange or, for automation, through syncOnGui; both end in applyChange, which edits
 * the GUI side's oscillator and calls publish. processSlice notices the new version number,
 * rebuilds its own oscillator from the published copies and queues the events. Start positions
 * take a second path: requestStart leaves a position that the next slice picks up. The flag
 * applying is raised while code sets knobs itself, so that acceptValueChange does not treat those
 * writes as user changes.
 */
#include "midi/effects/autopan/pautopanner.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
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
#include "midi/pmidievent.h"
#include "transport/time/isignaturetrack.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

FClass PAutoPanner::classRecord(
    "PAutoPanner", &PMidiEffect::classRecord, []() -> CmObject* { return new PAutoPanner; },
    sizeof(PAutoPanner), 1);

// The constructor passes this id to the base class and registerAutoPan registers the factory under
// it, so both must go on using the same constant.
const Veltraxon::FUID PAutoPanner::kClassId(0x00000117, 0x00000222, 0x00003331, 0x00000007);

namespace
{

const UTranslatedString gAutoPanName("AutoPan");
// The order follows the tags from kQuantize to kNumber, because getParameterName uses the tag's
// offset as the index: 8192 gives entry 0 and 8199 gives entry 7. A new tag in that run needs its
// title at the same place.
UTranslatedString gAutoPanTitles[8] = {UTranslatedString("Density"), UTranslatedString("Type"),
                                       UTranslatedString("Length"),  UTranslatedString("Period Length"),
                                       UTranslatedString("Min"),     UTranslatedString("Max"),
                                       UTranslatedString("Range"),   UTranslatedString("Controller Number")};

CmObject* makeAutoPan(Veltraxon::FUnknown* /*context*/, FComponentDescription* /*description*/)
{
    auto* effect = new PAutoPanner;
    effect->setEffectName(gAutoPanName.getText());
    return effect;
}

void registerAutoPan()
{
    // The exchange sets the flag and reads its old value in one step, so a second call returns
    // before it can register the effect again.
    static std::atomic<bool> done{false};
    if (done.exchange(true)) return;
    PMidiEffectBase::registerEffectComponent("AutoPan", PAutoPanner::kClassId, &makeAutoPan);
}

FInitializer gAutoPanInitializer(&registerAutoPan, "PAutoPanner", "MModulBase");

#define AUTOPAN_ROW(tag, member, name, title)                                                                \
    {                                                                                                        \
        tag, PPARAM_MEMBER(PAutoPanner, member), name, title, nullptr, 0, 0                                  \
    }

} // namespace

// Sets the knobs and the oscillator to the same defaults, then publishes them for the slice side.
// A fade width of 3840 ticks is the period knob's 8 times 480, so a default changed in one place
// must be changed in the other.
PAutoPanner::PAutoPanner() : PMidiEffect(kClassId, gAutoPanName.getText(), nullptr, 0, true, false)
{
    applying = true;
    quantize.setValue(30);
    type.setValue(0);
    length.setValue(480);
    period.setValue(8);
    minValue.setValue(0);
    maxValue.setValue(127);
    rangeMinMax.setValue(128);
    number.setValue(10);
    applying = false;
    oscillator = PpqOscillator(0, 480, 30, 0, 127, 0.0);
    oscillator.setFadeWidth(3840.0);
    publish();
    followType();
    fetchAllParameters();
}

PAutoPanner::~PAutoPanner()
{
    // Both pointers start null and are filled only by way of getPresetController, so an effect
    // that was never asked for its presets has nothing to release here.
    if (presetController) presetController->releaseRef();
    if (presetList) presetList->releaseRef();
}

tresult PAutoPanner::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::IPresetStorage::iid))
    {
        // The caller receives a reference of its own and has to release it. The cast matters
        // because the preset interface is a second base class, whose address within the object can
        // differ from that of the effect.
        addRef();
        *obj = static_cast<Veltraxon::IPresetStorage*>(this);
        return Veltraxon::kResultOk;
    }
    return PMidiEffect::queryInterface(iid, obj);
}

std::intptr_t PAutoPanner::getInfo(int32 selector, int32 indexOrTag, const char8* name)
{
    // Built once, on the first call, and shared by all instances, so a row may hold nothing that
    // belongs to one effect. The eight type buttons carry no title, as they are only switches for
    // the type parameter.
    static const std::vector<PParamInfo> rows = {
        AUTOPAN_ROW(kQuantize, quantize, "quantize", &gAutoPanTitles[0]),
        AUTOPAN_ROW(kType, type, "type", &gAutoPanTitles[1]),
        AUTOPAN_ROW(kLength, length, "length", &gAutoPanTitles[2]),
        AUTOPAN_ROW(kPeriod, period, "period", &gAutoPanTitles[3]),
        AUTOPAN_ROW(kMinValue, minValue, "minValue", &gAutoPanTitles[4]),
        AUTOPAN_ROW(kMaxValue, maxValue, "maxValue", &gAutoPanTitles[5]),
        AUTOPAN_ROW(kRange, rangeMinMax, "rangeMinMax", &gAutoPanTitles[6]),
        AUTOPAN_ROW(kNumber, number, "number", &gAutoPanTitles[7]),
        AUTOPAN_ROW(kType1, typeButtons[0], "type1", nullptr),
        AUTOPAN_ROW(kType1 + 1, typeButtons[1], "type2", nullptr),
        AUTOPAN_ROW(kType1 + 2, typeButtons[2], "type3", nullptr),
        AUTOPAN_ROW(kType1 + 3, typeButtons[3], "type4", nullptr),
        AUTOPAN_ROW(kType1 + 4, typeButtons[4], "type5", nullptr),
        AUTOPAN_ROW(kType1 + 5, typeButtons[5], "type6", nullptr),
        AUTOPAN_ROW(kType1 + 6, typeButtons[6], "type7", nullptr),
        AUTOPAN_ROW(kType1 + 7, typeButtons[7], "type8", nullptr),
    };
    return ParaEffects::tableInfo(this, rows, selector, indexOrTag, name);
}

UValue* PAutoPanner::value(int32 tag)
{
    return getParameterByTag(tag);
}

bool PAutoPanner::getParameterName(int32 tag, Veltraxon::String& out)
{
    // The type buttons, from 8200 on, are turned away here: the title table ends at kNumber, and a
    // higher tag would index past its eight entries.
    if (tag < kQuantize || tag > kNumber) return false;
    return ParaEffects::laneName(*this, gAutoPanTitles[tag - kQuantize].getText(), false, out);
}

void PAutoPanner::update(CmObject* sender, int32 code)
{
    ParaEffects::reportChange(*this, sender, code);
}

bool PAutoPanner::acceptValueChange(UValue* changed, double /*time*/)
{
    // Returns true on every path, so a change is never refused here; while applying is set it is
    // accepted without being acted on.
    if (applying || !changed) return true;
    // The changed value is matched by address over all sixteen tags, 8192 to 8207, since the
    // callback gives the object and not its tag.
    for (int32 tag = kQuantize; tag < kType1 + 8; ++tag)
        if (getParameterByTag(tag) == changed)
        {
            applyChange(tag, false);
            break;
        }
    return true;
}

// Brings four knobs in line with the oscillator once the effect has its place in a channel, then
// registers the parameters for automation.
void PAutoPanner::attach(PMidiChannel* channelOwner, int32 slot, bool insert, bool send)
{
    PMidiEffect::attach(channelOwner, slot, insert, send);
    wakeupPeriod = 1920.0;
    activatePorts();
    applying = true;
    type.setValue(oscillator.getType());
    quantize.setValue(oscillator.getDensity());
    length.setValue(oscillator.getLength());
    // The inverse of the knob's step of 480 ticks: a fade width of 3840 shows as 8. A width
    // between two steps is cut down to the lower one.
    period.setValue(static_cast<int32>(std::trunc(oscillator.getFadeWidth() / 480.0)));
    applying = false;
    // An effect can be attached more than once, for example when undo puts it back in its slot,
    // but its parameters are registered only the first time.
    if (automationRegistered) return;
    automationRegistered = true;
    for (int32 tag : {kQuantize, kLength, kPeriod, kMinValue, kMaxValue, kRange, kNumber})
        registerParameter(tag);
}

// Copies the GUI side's settings into atomics for the slice thread. Call it after every change to
// the oscillator or the controller number; until then the slices go on with the old values.
void PAutoPanner::publish()
{
    liveType.store(oscillator.getType(), std::memory_order_relaxed);
    liveLength.store(oscillator.getLength(), std::memory_order_relaxed);
    // A density of 0 would divide by zero on the grid: at least 1.
    liveDensity.store(std::max(1, oscillator.getDensity()), std::memory_order_relaxed);
    liveMin.store(oscillator.getMin(), std::memory_order_relaxed);
    liveMax.store(oscillator.getMax(), std::memory_order_relaxed);
    liveFade.store(static_cast<int32>(oscillator.getFadeWidth()), std::memory_order_relaxed);
    liveNumber.store(number.getValue(), std::memory_order_relaxed);
    // The version goes up last and with release order. A slice that reads the new number with
    // acquire order therefore also sees the values stored before it.
    version.fetch_add(1, std::memory_order_release);
}

// Makes the eight buttons mirror the type, one of them on: type 2 sets the third button to 1 and
// the others to 0. The period knob is disabled for the random type.
void PAutoPanner::followType()
{
    // The old state of the flag is put back at the end instead of plain false, so a caller that
    // already holds the guard does not lose it here.
    const bool was = applying;
    applying = true;
    for (int32 i = 0; i < 8; ++i)
        typeButtons[size_t(i)].setValue(i == type.getValue() ? 1 : 0);
    period.setEnabled(type.getValue() != PpqOscillator::kRandom);
    applying = was;
}

// Carries one changed knob over to the oscillator, adjusts the knobs that depend on it, and
// publishes the result. The knob must already hold its new value when this is called.
void PAutoPanner::applyChange(int32 tag, bool /*fromAutomation*/)
{
    setModified();
    auto rebuild = [this](int32 newType, int32 newLength, int32 density, int32 low, int32 high)
    {
        // A newly made oscillator knows nothing of the old fade width, so it is carried across by
        // hand; the start goes in through the constructor and keeps the phase where it was.
        const double fade = oscillator.getFadeWidth();
        const double start = oscillator.getStart();
        oscillator = PpqOscillator(newType, newLength, density, low, high, start);
        oscillator.setFadeWidth(fade);
    };
    const int32 t = oscillator.getType();
    const int32 l = oscillator.getLength();
    const int32 d = oscillator.getDensity();
    const int32 lo = oscillator.getMin();
    const int32 hi = oscillator.getMax();
    switch (tag)
    {
    case kQuantize:
        rebuild(t, l, quantize.getValue(), lo, hi);
        break;
    case kLength:
        rebuild(t, length.getValue(), d, lo, hi);
        break;
    case kPeriod:
        oscillator.setFadeWidth(period.getValue() * 480.0);
        break;
    case kType:
        rebuild(type.getValue(), l, d, lo, hi);
        followType();
        break;
    case kMinValue:
    case kMaxValue:
    {
        if (tag == kMinValue)
        {
            rebuild(t, l, d, minValue.getValue(), hi);
            // The bounds push each other along instead of crossing: a minimum raised to 100 over a
            // maximum of 80 moves the maximum to 101. The minimum ends at 126, so one more still
            // fits within 127.
            if (minValue.getValue() > maxValue.getValue()) maxValue.setValue(minValue.getValue() + 1);
        }
        else
        {
            rebuild(t, l, d, lo, maxValue.getValue());
            // The mirror case: a maximum lowered to 20 under a minimum of 50 moves the minimum to
            // 19. The maximum never goes below 1, so the result is at least 0.
            if (minValue.getValue() > maxValue.getValue()) minValue.setValue(maxValue.getValue() - 1);
        }
        // The range follows as the echo of this change, not as a move.
        const bool was = applying;
        applying = true;
        // The range knob stands at the middle of the two bounds, rounded down: 0 and 127 give 63.
        rangeMinMax.setValue((minValue.getValue() + maxValue.getValue()) / 2);
        applying = was;
        // The next move of the range knob is measured from this value, so it has to follow each
        // time the code places the knob itself.
        lastRange = rangeMinMax.getValue();
        echo = false;
        break;
    }
    case kRange:
        // With echo set, the new value only becomes the reference for later moves; the two bounds
        // stay as they are.
        if (echo)
        {
            lastRange = rangeMinMax.getValue();
            echo = false;
            break;
        }
        else
        {
            // The range knob shifts both bounds by the distance it travelled: from 63 to 73 turns
            // 20 and 100 into 30 and 110.
            const int32 move = rangeMinMax.getValue() - lastRange;
            lastRange = rangeMinMax.getValue();
            // Each bound is clamped on its own, so the span shrinks at the edge: 60 and 120 moved
            // by 10 become 70 and 127. Both results are worked out before either knob is written,
            // so the first write cannot disturb the second sum.
            const int32 newMax = std::clamp(maxValue.getValue() + move, 1, 127);
            const int32 newMin = std::clamp(minValue.getValue() + move, 0, 126);
            maxValue.setValue(newMax);
            minValue.setValue(newMin);
            echo = false;
        }
        break;
    case kNumber:
        break;
    default:
        // Only a button that goes on chooses a type; one that goes off changes nothing, and
        // followType sets the whole row afterwards.
        if (tag >= kType1 && tag < kType1 + 8 && typeButtons[size_t(tag - kType1)].getValue() != 0)
        {
            type.setValue(tag - kType1);
            rebuild(type.getValue(), l, d, lo, hi);
            followType();
        }
        break;
    }
    // Runs for every tag. For kNumber it is all that is needed, since the controller number is no
    // part of the oscillator.
    publish();
}

bool PAutoPanner::applyParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return false;
    event->setTime(-1.0);
    handleParameterEvent(event);
    return true;
}

void PAutoPanner::handleParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING
{
    // The change itself is made on the GUI thread, from the live copy.
    if (!event || event->paramID < kQuantize || event->paramID > kNumber) return;
    // Parks the tag and the value in atomics and asks for a sync. Tag 0 can stand for "nothing
    // pending" because the tags accepted here start at 8192.
    pendingTag.store(event->paramID, std::memory_order_relaxed);
    pendingValue.store(event->startValue, std::memory_order_relaxed);
    requestGuiSync();
}

void PAutoPanner::syncOnGui()
{
    // Taking the tag also clears it, so a sync that comes without a new event returns at once.
    const int32 tag = pendingTag.exchange(0, std::memory_order_relaxed);
    if (tag == 0) return;
    if (UValue* target = getParameterByTag(tag))
    {
        // The guard keeps acceptValueChange from handling this write, and the explicit applyChange
        // below then makes the change exactly once. The flag has to be down again before that
        // call.
        applying = true;
        target->setValue(paraNormalizedToRange(*target, pendingValue.load(std::memory_order_relaxed)));
        applying = false;
        applyChange(tag, true);
    }
}

// Moves the GUI side's oscillator directly and leaves the same position for the slice thread,
// which owns the playing one.
void PAutoPanner::requestStart(double ticks)
{
    oscillator.setStart(ticks);
    startAt.store(ticks, std::memory_order_relaxed);
    // The flag is raised after the position and with release order, so a slice that sees the flag
    // also reads the position that belongs to it.
    startPending.store(true, std::memory_order_release);
}

bool PAutoPanner::processEvent(PEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return false;
    PMidiEffectBase::sendEvent(event);
    return true;
}

// Takes over published settings and a pending start first, then writes one controller event per
// density step until the end of the slice is reached. It works from its own cursor and not from
// the slice's start.
bool PAutoPanner::processSlice(double /*from*/, double to, bool immediate) QUIVRA_NONBLOCKING
{
    const uint32 now = version.load(std::memory_order_acquire);
    // playedVersion starts at 0 and version at 1, so the first slice always builds its oscillator
    // from the published values.
    if (now != playedVersion)
    {
        playedVersion = now;
        // The start is taken from the old oscillator, so that a knob moved during playback does
        // not throw the phase back to zero.
        const double start = playing.getStart();
        playing = PpqOscillator(liveType.load(), liveLength.load(), liveDensity.load(), liveMin.load(),
                                liveMax.load(), start);
        playing.setFadeWidth(liveFade.load());
    }
    // Handled after the rebuild, so a new start wins over the one carried across above. The
    // exchange uses up the request; it moves the cursor once.
    if (startPending.exchange(false, std::memory_order_acq_rel))
    {
        const double at = startAt.load(std::memory_order_relaxed);
        playing.setStart(at);
        cursor = at;
    }
    // The step is at least 1. With 0 the cursor would stand still and the loop below could run
    // without end.
    const double density = std::max(1, playing.getDensity());
    double cur = cursor;
    while (to > playing.getNextStep(cur))
    {
        PMidiEffectBase::processSlice(cur, cur + density, immediate);
        const double p = playing.getNextStep(cur);
        const int32 v = playing.getValue(p);
        // The channel fills the low four bits of the status byte: channel 9 gives 0xB9. A number
        // above 15 would spill into the bits that make it a controller message.
        const int32 channel = std::clamp(getMidiChannel(), 0, 15);
        auto* event = new PMidiEvent(
            uint8(0xB0 | channel), uint8(liveNumber.load(std::memory_order_relaxed) & 0x7F), uint8(v & 0xFF));
        event->setTime(p);
        event->setFlags(PEvent::kMidiEvent | PEvent::kRunningTime);
        // For an effect in a send slot the channel gets to adjust the event, which must happen
        // before it is queued.
        if (isSend && owner) owner->applySendChannel(index, *event);
        queueOutput(event);
        event->releaseRef();
        cur += density;
    }
    // The position reached is kept for the next call: three steps of 30 from 0 leave 90, and the
    // next slice goes on there without repeating or skipping a step.
    cursor = cur;
    return true;
}

// The base class goes first; freePosition is read only after it has run.
bool PAutoPanner::enterFreeRunning()
{
    PMidiEffect::enterFreeRunning();
    requestStart(freePosition);
    return true;
}

void PAutoPanner::locate(const Veltraxon::BarBeatPosition& /*position*/)
{
    requestStart(getPosition());
}

void PAutoPanner::cycleJump(double /*end*/, double start,
                            const Veltraxon::BarBeatPosition& /*position*/) QUIVRA_NONBLOCKING
{
    // The slice thread itself: the oscillator and the cursor move at once.
    cursor = start;
    playing.setStart(start);
}

// ---------------------------------------------------------------------------
// Stored forms

bool PAutoPanner::writeBlock(FStream& stream)
{
    // Writes marker, record tag and version, then eight numbers, 44 bytes in all, and stops at the
    // first failed write. readBlock relies on this order, so no field can be slipped in between.
    return stream.writeInt32u(kMarker) && stream.writeInt32u(kRecordTag) && stream.writeInt32u(kVersion) &&
           stream.writeInt32(type.getValue()) && stream.writeInt32(minValue.getValue()) &&
           stream.writeInt32(maxValue.getValue()) && stream.writeInt32(rangeMinMax.getValue()) &&
           stream.writeInt32(number.getValue()) && stream.writeInt32(quantize.getValue()) &&
           stream.writeInt32(length.getValue()) && stream.writeInt32(period.getValue());
}

// Reads what writeBlock stores after the marker, which the caller must already have consumed. All
// eight numbers are read before a knob is touched, so a stream that ends early leaves the settings
// as they were.
bool PAutoPanner::readBlock(FStream& stream)
{
    uint32 tag = 0;
    uint32 version_ = 0;
    if (!stream.readInt32u(tag) || !stream.readInt32u(version_)) return false;
    // Only the upper half of the version has to match: 0x20010801 shifted by 16 gives 0x2001, so
    // records that differ in the lower half are read as well.
    if (tag != kRecordTag || (version_ >> 16) != 0x2001)
    {
        // The two words of an unknown record are given back to the stream, and the call counts as
        // a success with the settings unchanged.
        stream.seek(-8, 1);
        return true;
    }
    int32 n[8] = {};
    for (int32& each : n)
        if (!stream.readInt32(each)) return false;
    applying = true;
    type.setValue(n[0]);
    minValue.setValue(n[1]);
    maxValue.setValue(n[2]);
    // The range is worked out from the bounds instead of taken from n[3]; that number is still
    // read, to keep the later ones in place.
    rangeMinMax.setValue((minValue.getValue() + maxValue.getValue()) / 2);
    number.setValue(n[4]);
    quantize.setValue(n[5]);
    length.setValue(n[6]);
    period.setValue(n[7]);
    applying = false;
    // The loaded position becomes the reference for range moves.
    lastRange = rangeMinMax.getValue();
    echo = true;
    oscillator = PpqOscillator(type.getValue(), length.getValue(), std::max(1, quantize.getValue()),
                               minValue.getValue(), maxValue.getValue(), 0.0);
    oscillator.setFadeWidth(period.getValue() * 480.0);
    followType();
    publish();
    return true;
}

bool PAutoPanner::writeBinary(FArchive& archive)
{
    if (!PMidiEffect::writeBinary(archive)) return false;
    FStream* stream = archive.getStream();
    return stream && writeBlock(*stream) && archive.getError() == 0;
}

bool PAutoPanner::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !PMidiEffect::readBinary(archive)) return false;
    uint32 marker = 0;
    if (!stream->readInt32u(marker)) return false;
    // Without the marker its four bytes are given back, and skipBinary of the base class reads
    // from there before the block is tried.
    if (marker != kMarker)
    {
        stream->seek(-4, 1);
        if (!PMidiEffectBase::skipBinary(archive)) return false;
    }
    if (!readBlock(*stream)) return false;
    setEffectName(gAutoPanName.getText());
    return archive.getError() == 0;
}

bool PAutoPanner::storeAttributes(FAttributes& attributes)
{
    PMidiEffect::storeAttributes(attributes);
    attributes.setInt("TypeValue", type.getValue());
    attributes.setInt("Min", minValue.getValue());
    attributes.setInt("Max", maxValue.getValue());
    attributes.setInt("ControllerNumber", number.getValue());
    attributes.setInt("QuantizeValue", quantize.getValue());
    attributes.setInt("LengthValue", length.getValue());
    attributes.setInt("LengthOfPeriod", period.getValue());
    attributes.setInt("Range", rangeMinMax.getValue());
    return true;
}

bool PAutoPanner::restoreAttributes(FAttributes& attributes)
{
    PMidiEffect::restoreAttributes(attributes);
    // An attribute that is absent leaves its knob at the present value, so a partial set changes
    // only what it names.
    int32 n = 0;
    applying = true;
    if (attributes.getInt("TypeValue", n)) type.setValue(n);
    if (attributes.getInt("Min", n)) minValue.setValue(n);
    if (attributes.getInt("Max", n)) maxValue.setValue(n);
    if (attributes.getInt("ControllerNumber", n)) number.setValue(n);
    if (attributes.getInt("QuantizeValue", n)) quantize.setValue(n);
    if (attributes.getInt("LengthValue", n)) length.setValue(n);
    if (attributes.getInt("LengthOfPeriod", n)) period.setValue(n);
    if (attributes.getInt("Range", n)) rangeMinMax.setValue(n);
    applying = false;
    lastRange = rangeMinMax.getValue();
    echo = true;
    // Unlike readBlock, which starts the oscillator at 0, this keeps its present start. The guard
    // held off the single changes above, so the oscillator is made once, from the complete set.
    oscillator = PpqOscillator(type.getValue(), length.getValue(), std::max(1, quantize.getValue()),
                               minValue.getValue(), maxValue.getValue(), oscillator.getStart());
    oscillator.setFadeWidth(period.getValue() * 480.0);
    followType();
    publish();
    return true;
}

CmObject* PAutoPanner::openView(int32 kind, const char16* title)
{
    return openStandardView(kind, title, "MidiAutoPannerView", "MidiAutoPannerView");
}

FMemoryStream* PAutoPanner::storePreset()
{
    // A preset holds the same block as the binary archive, so a change to writeBlock alters both
    // forms.
    return MidiEffectPresets::storeBlock([this](FStream& stream) { return writeBlock(stream); });
}

bool PAutoPanner::loadPreset(FStream* stream)
{
    FMemoryStream* memory = MidiEffectPresets::openBlock(stream, kMarker);
    return memory && readBlock(*memory);
}

CmObject* PAutoPanner::getPresetController(const char8* name)
{
    return MidiEffectPresets::controllerFor(name, "AutoPan", this, this, presetList, presetController);
}

CmObject* PAutoPanner::createPresetObject(CmObject* /*context*/)
{
    return storePreset();
}

bool PAutoPanner::applyPresetObject(CmObject* /*context*/, CmObject* presetObject)
{
    // An object that is no FStream becomes a null pointer in the cast and goes on to loadPreset as
    // such.
    return loadPreset(dynamic_cast<FStream*>(presetObject));
}

#undef AUTOPAN_ROW
