/*
 * Turns each incoming note-on into a series of timed repeats, while the input itself goes straight
 * on. processEvent sorts note-ons into a held or an input queue, processSlice and onWakeup drain
 * these, and echo builds the repeats, parking the ones that fall past the current slice until a
 * later slice reaches them. The settings exist twice: values serves the GUI and storage, and the
 * atomic liveValues is what the playing code reads, so a path that changes one has to carry it to
 * the other. Streams, attributes and presets share one stored order of the settings.
 */
#include "midi/effects/echo/pechogenerator.h"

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

FClass PEchoGenerator::classRecord(
    "PEchoGenerator", &PMidiEffect::classRecord, []() -> CmObject* { return new PEchoGenerator; },
    sizeof(PEchoGenerator), 1);

const Veltraxon::FUID PEchoGenerator::kClassId(0x00000119, 0x00002232, 0x00003313, 0x00000116);

namespace
{

const UTranslatedString gEchoName("MidiEcho");

// One setting per row, found by its tag minus kVelocityDecay. name goes into the parameter table
// and title is the readable text, while key is the attribute name in saved data: after a change of
// key, restoreAttributes would miss values stored under the old one.
struct EchoRow
{
    const char8* name;
    const char8* key;
    int32 min;
    int32 max;
    int32 initial;
    UTranslatedString title;
};

// The row order must follow the Tag enum, the values array and the accessor list in getInfo,
// because they are joined by index alone. Counting from zero, row 5 is tag 8197, kEcho.
EchoRow gEchoRows[PEchoGenerator::kValueCount] = {
    {"velocityDecay", "VelocityDecay", -36, 36, -4, UTranslatedString("Velocity Decay")},
    {"pitchDecay", "PitchDecay", -24, 24, -1, UTranslatedString("Pitch Decay")},
    {"repeatRate", "RepeatRate", 0, 12, 5, UTranslatedString("Repeat Rate")},
    {"quantize", "Quantize", 1, 240, 1, UTranslatedString("Start Quantize")},
    {"length", "Length", 0, 1920, 120, UTranslatedString("Length")},
    {"echo", "Echo", 12, 960, 120, UTranslatedString("Echo Quantize")},
    {"echoDecay", "EchoDecay", 25, 200, 100, UTranslatedString("Echo Decay")},
    {"lengthDecay", "LengthDecay", 25, 100, 100, UTranslatedString("Length Decay")},
    {"channel", "Channel", -1, 15, 0, UTranslatedString("MIDI Channel")},
};

// Stored in this order (length decay before echo).
constexpr int32 kEchoStoredOrder[PEchoGenerator::kValueCount] = {0, 1, 2, 3, 4, 7, 5, 6, 8};

CmObject* makeEcho(Veltraxon::FUnknown* /*context*/, FComponentDescription* /*description*/)
{
    auto* effect = new PEchoGenerator;
    effect->setEffectName(gEchoName.getText());
    return effect;
}

// Called through gEchoInitializer. The atomic exchange lets the first call alone register the
// component, and a repeated call returns at once.
void registerEcho()
{
    static std::atomic<bool> done{false};
    if (done.exchange(true)) return;
    PMidiEffectBase::registerEffectComponent("MidiEcho", PEchoGenerator::kClassId, &makeEcho);
}

FInitializer gEchoInitializer(&registerEcho, "PEchoGenerator", "MModulBase");

} // namespace

PEchoGenerator::PEchoGenerator() : PMidiEffect(kClassId, gEchoName.getText(), nullptr, 0, true, false)
{
    // These ranges replace the ones from the header's member initialiser, so gEchoRows decides the
    // limits in force.
    for (int32 i = 0; i < kValueCount; ++i)
    {
        values[size_t(i)].setMin(gEchoRows[i].min);
        values[size_t(i)].setMax(gEchoRows[i].max);
        values[size_t(i)].setValue(gEchoRows[i].initial);
    }
    values[kEchoDecay - kVelocityDecay].setDisplayOnly(true);
    // The list owns the repeats it is given (the caller's reference goes over).
    laterRepeats.ownership = 1;
    setDeviceId();
    // Has to come after the initial values are set, or the playing code would see the zeros that
    // liveValues starts with.
    copyLive();
    fetchAllParameters();
}

// Both pointers stay null until getPresetController has been used, so each is tested before its
// reference is given back.
PEchoGenerator::~PEchoGenerator()
{
    if (presetController) presetController->releaseRef();
    if (presetList) presetList->releaseRef();
}

// Hands out the IPresetStorage base, whose address can differ from the object's under multiple
// inheritance, and counts a reference for the caller.
tresult PEchoGenerator::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::IPresetStorage::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IPresetStorage*>(this);
        return Veltraxon::kResultOk;
    }
    return PMidiEffect::queryInterface(iid, obj);
}

// Built once on first use and shared by all instances, which is why the member slots stay null
// here: getInfo fills them in on its own copy.
const std::vector<PParamInfo>& PEchoGenerator::table()
{
    static const std::vector<PParamInfo> rows = []
    {
        std::vector<PParamInfo> made;
        for (int32 i = 0; i < kValueCount; ++i)
            made.push_back(
                {kVelocityDecay + i, nullptr, gEchoRows[i].name, &gEchoRows[i].title, nullptr, 0, 0});
        return made;
    }();
    return rows;
}

std::intptr_t PEchoGenerator::getInfo(int32 selector, int32 indexOrTag, const char8* name)
{
    // The rows' members are the values array: the lookup goes through tags.
    std::vector<PParamInfo> rows = table();
    static UValue* (*const members[kValueCount])(PDeviceNode*) = {
        [](PDeviceNode* n) -> UValue* { return &static_cast<PEchoGenerator*>(n)->values[0]; },
        [](PDeviceNode* n) -> UValue* { return &static_cast<PEchoGenerator*>(n)->values[1]; },
        [](PDeviceNode* n) -> UValue* { return &static_cast<PEchoGenerator*>(n)->values[2]; },
        [](PDeviceNode* n) -> UValue* { return &static_cast<PEchoGenerator*>(n)->values[3]; },
        [](PDeviceNode* n) -> UValue* { return &static_cast<PEchoGenerator*>(n)->values[4]; },
        [](PDeviceNode* n) -> UValue* { return &static_cast<PEchoGenerator*>(n)->values[5]; },
        [](PDeviceNode* n) -> UValue* { return &static_cast<PEchoGenerator*>(n)->values[6]; },
        [](PDeviceNode* n) -> UValue* { return &static_cast<PEchoGenerator*>(n)->values[7]; },
        [](PDeviceNode* n) -> UValue* { return &static_cast<PEchoGenerator*>(n)->values[8]; },
    };
    for (int32 i = 0; i < kValueCount; ++i)
        rows[size_t(i)].member = members[i];
    // The channel only in a send slot.
    if (!isSend) rows.pop_back();
    // Asked only after the channel row may have gone, so the count is 9 in a send slot and 8
    // elsewhere.
    if (selector == PDeviceNode::kInfoCount) return static_cast<std::intptr_t>(rows.size());
    return PDeviceNode::lookupInfo(this, selector, indexOrTag, name, rows.data(),
                                   static_cast<int32>(rows.size()));
}

bool PEchoGenerator::hasProperty(const char8* name)
{
    return ParaEffects::hasSendProperty(*this, name);
}

void PEchoGenerator::attach(PMidiChannel* channelOwner, int32 slot, bool insert, bool send)
{
    PMidiEffect::attach(channelOwner, slot, insert, send);
    playInStop = true;
    // The same 15 as the step in onWakeup. Change both together, or the look-ahead there no longer
    // spans the gap between wake-ups.
    wakeupPeriod = 15.0;
    activatePorts();
    // Registration happens on the first attach alone, so a move to another slot does not repeat
    // it. The loop ends at kLengthDecay and leaves the channel out.
    if (automationRegistered) return;
    automationRegistered = true;
    for (int32 tag = kVelocityDecay; tag <= kLengthDecay; ++tag)
        registerParameter(tag);
}

void PEchoGenerator::update(CmObject* sender, int32 code)
{
    ParaEffects::reportChange(*this, sender, code);
}

// Carries an edit to the playing side. While live values are being followed the copy is skipped,
// so that values coming from liveValues are not written back over newer ones.
bool PEchoGenerator::acceptValueChange(UValue* /*value*/, double /*time*/)
{
    setModified();
    if (!isFollowingLive()) copyLive();
    return true;
}

void PEchoGenerator::copyLive()
{
    for (int32 i = 0; i < kValueCount; ++i)
        liveValues[size_t(i)].store(values[size_t(i)].getValue(), std::memory_order_relaxed);
}

// The opposite way of copyLive: brings what handleParameterEvent stored back into values.
void PEchoGenerator::syncOnGui()
{
    for (int32 i = 0; i < kValueCount; ++i)
        values[size_t(i)].setValue(liveValues[size_t(i)].load(std::memory_order_relaxed));
}

bool PEchoGenerator::getParameterName(int32 tag, Veltraxon::String& out)
{
    // Refused here because the tag indexes gEchoRows below.
    if (tag < kVelocityDecay || tag > kChannel) return false;
    return ParaEffects::laneName(*this, gEchoRows[tag - kVelocityDecay].title.getText(), false, out);
}

// Changes the caller's event: its time becomes -1 before the value is applied.
bool PEchoGenerator::applyParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return false;
    event->setTime(-1.0);
    handleParameterEvent(event);
    return true;
}

// Writes only the live value and leaves values to a later syncOnGui. values is read here just for
// the range that turns the normalized number into a setting.
void PEchoGenerator::handleParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING
{
    if (!event || event->paramID < kVelocityDecay || event->paramID > kChannel) return;
    const int32 i = event->paramID - kVelocityDecay;
    liveValues[size_t(i)].store(paraNormalizedToRange(values[size_t(i)], event->startValue));
    requestGuiSync();
}

bool PEchoGenerator::isThruEvent(PMidiEvent* event) QUIVRA_NONBLOCKING
{
    return !(event && event->isNoteOn());
}

// A note-on goes two ways: into a queue for echoing and on to the output below. The immediate flag
// picks the queue, and with it whether a wake-up or a timed slice makes the repeats.
bool PEchoGenerator::processEvent(PEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return false;
    const bool midi = (event->getFlags() & PEvent::kMidiEvent) != 0;
    if (midi && !isThruEvent(static_cast<PMidiEvent*>(event)))
    {
        if (event->getFlags() & PMidiEvent::kImmediate)
            holdInput(event);
        else
            queueInput(event);
    }
    // Status 0xC0 is a program change, which a send slot keeps back.
    if (isSend && midi && static_cast<PMidiEvent*>(event)->getStatus() == 0xC0) return false;
    PMidiEffectBase::sendEvent(event);
    return true;
}

// Repeat k counts from 1, and its pitch and velocity are worked out from the source note, so
// clamping one repeat does not affect the next. With velocity 100 and a decay of -4, repeat 3
// plays at 88. A repeat rate of 0 makes none.
void PEchoGenerator::echo(PMidiEvent& event, bool immediate) QUIVRA_NONBLOCKING
{
    const int32 repeats = live(kRepeatRate);
    const int32 quantize = std::max(1, live(kQuantize));
    const double echoTicks = live(kEcho);
    const double echoDecay = live(kEchoDecay);
    double factor = 1.0;
    for (int32 k = 1; k <= repeats; ++k)
    {
        auto* copy = new PMidiEvent(event);
        const double t = event.getTime();
        const double length = live(kLength);
        // The small addition keeps a time such as 239.9995 from dropping to 239.
        double t0 = std::floor(t + 0.001);
        // Moves the start to the next grid line counted from gridOrigin. With origin 0 and
        // quantize 120, a note at 130 gives d = 10 and starts at 240; a note at 120 lies on a
        // line, gives d = 0 and also starts at 240. Immediate input in free running skips the
        // grid.
        if (!(isFreeRunning() && immediate))
        {
            const auto origin = static_cast<int64>(std::trunc(getGridOrigin()));
            const int64 d = (static_cast<int64>(std::trunc(t0)) - origin) % quantize;
            t0 = t0 + quantize - static_cast<double>(d);
        }
        // factor is the echo decay raised to k - 1. With 120 ticks and a decay of 100, the repeats
        // lie 0, 120 and 240 ticks after the start.
        copy->setTime(t0 + (k - 1) * echoTicks * factor);
        const int32 pitch = event.getData1() + live(kPitchDecay) * k;
        // A pitch out of range drops the repeat instead of clamping it. The copy is released as
        // nothing else holds it, and factor still advances so that it stays tied to k.
        if (pitch < 1 || pitch > 127)
        {
            copy->releaseRef();
            factor = factor * echoDecay / 100.0;
            continue;
        }
        copy->setData1(pitch);
        // Stops at 1, since a MIDI note-on with velocity 0 means note-off.
        copy->setData2(std::clamp(event.getData2() + live(kVelocityDecay) * k, 1, 127));
        factor = factor * echoDecay / 100.0;
        // The percentage applies once, not per repeat: 120 at 50 gives 60 for each of them. On a
        // zero result a timed repeat keeps the source note's length, and an immediate one gets a
        // single quantize step.
        const double l = length * live(kLengthDecay) / 100.0;
        if (l == 0.0)
        {
            if (copy->getFlags() & PMidiEvent::kImmediate) copy->setLength(quantize);
        }
        else
            copy->setLength(l);
        if (isSend && owner) owner->applySendChannel(index, *copy);
        // The same bound as in processSlice: a repeat exactly at the slice end belongs to the next
        // slice. The list takes over the reference from new, so this path must not release the
        // copy as the direct one does.
        if (!immediate && !(copy->getFlags() & PMidiEvent::kImmediate) && copy->getTime() >= sliceEnd)
        {
            laterRepeats.insertSorted(copy);
            continue;
        }
        sendOutput(copy);
        copy->releaseRef();
    }
}

// A timed slice first plays the parked repeats that have come due, then echoes new input. An
// immediate call leaves laterRepeats and sliceEnd alone.
bool PEchoGenerator::processSlice(double from, double to, bool immediate) QUIVRA_NONBLOCKING
{
    if (!immediate)
    {
        // Honoured before the list is read, so repeats parked before a stop do not sound after it.
        if (dropLaterRequested.exchange(false, std::memory_order_acq_rel)) laterRepeats.removeAll();
        // Set before echo runs, which tests new repeats against it.
        sliceEnd = to;
        while (PEvent* due = laterRepeats.first())
        {
            if (due->getTime() >= to) break;
            // The extra reference keeps the event alive while it leaves the owning list and is
            // queued.
            due->retain();
            laterRepeats.unlink(due);
            queueOutput(due);
            due->releaseRef();
        }
    }
    PEventQueue& queue = immediate ? heldQueue : inputQueue;
    while (PMidiEvent* event = nextDueInput(from, to, queue))
    {
        echo(*event, immediate);
        event->releaseRef();
    }
    return true;
}

void PEchoGenerator::locate(const Veltraxon::BarBeatPosition& /*position*/)
{
    gridOrigin.store(getPosition(), std::memory_order_relaxed);
}

// Repeats timed past the cycle end no longer apply after the jump, so queued output from there and
// the parked list are dropped, and the grid restarts at the cycle start.
void PEchoGenerator::cycleJump(double end, double start,
                               const Veltraxon::BarBeatPosition& /*position*/) QUIVRA_NONBLOCKING
{
    dropOutputFrom(false, end);
    laterRepeats.removeAll();
    gridOrigin.store(start, std::memory_order_relaxed);
}

// Only requests the drop, because laterRepeats belongs to the slice thread; the next timed slice
// empties it.
void PEchoGenerator::stopped() QUIVRA_NONBLOCKING
{
    clearInputQueues();
    dropLaterRequested.store(true, std::memory_order_release);
}

void PEchoGenerator::onWakeup(int32 id, double time)
{
    if (isBypassedNow()) return;
    // The length of 15 ticks in seconds: at tempo 120 it is 0.5 * 15 / 480 = 0.015625.
    const double period = 60.0 / getTempo() * 15.0 / 480.0;
    if (freeWakeup)
    {
        PMidiEffect::onWakeup(id, time);
        const double end = time + period;
        processSlice(0.0, ticksFromSeconds(end), true);
        flushScheduled(0.0, end + period);
        return;
    }
    // Here time counts ticks, while the branch above works in seconds. Both flush one period
    // further than they process.
    const double to = time + 15.0;
    processSlice(0.0, to, true);
    flushScheduled(0.0, transportSeconds(to + 15.0));
}

// ---------------------------------------------------------------------------
// Stored forms

bool PEchoGenerator::writeBlock(FStream& stream)
{
    bool ok = stream.writeInt32u(kMarker) && stream.writeInt32u(kRecordTag) && stream.writeInt32u(kVersion);
    for (int32 i : kEchoStoredOrder)
        ok = ok && stream.writeInt32(values[size_t(i)].getValue());
    return ok;
}

// Starts at the record tag, one field after the marker that writeBlock puts first.
bool PEchoGenerator::readBlock(FStream& stream)
{
    uint32 tag = 0;
    uint32 version = 0;
    if (!stream.readInt32u(tag) || !stream.readInt32u(version)) return false;
    // Only the upper half of the version has to match, so 0x20010801 passes by its 0x2001. For
    // another block the eight bytes are given back and the settings stay unchanged, yet the result
    // is true.
    if (tag != kRecordTag || (version >> 16) != 0x2001)
    {
        stream.seek(-8, 1);
        return true;
    }
    // All numbers are read before one is applied, so a short stream leaves the settings as they
    // were. The sixth number read goes to values[7], the length decay.
    int32 read[kValueCount] = {};
    for (int32& number : read)
        if (!stream.readInt32(number)) return false;
    for (int32 i = 0; i < kValueCount; ++i)
        values[size_t(kEchoStoredOrder[i])].setValue(read[i]);
    copyLive();
    return true;
}

bool PEchoGenerator::writeBinary(FArchive& archive)
{
    if (!PMidiEffect::writeBinary(archive)) return false;
    FStream* stream = archive.getStream();
    return stream && writeBlock(*stream) && archive.getError() == 0;
}

bool PEchoGenerator::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !PMidiEffect::readBinary(archive)) return false;
    uint32 marker = 0;
    if (!stream->readInt32u(marker)) return false;
    if (marker != kMarker)
    {
        // An older stream: an older base block comes first.
        stream->seek(-4, 1);
        if (!PMidiEffectBase::skipBinary(archive)) return false;
    }
    if (!readBlock(*stream)) return false;
    setEffectName(gEchoName.getText());
    return archive.getError() == 0;
}

bool PEchoGenerator::storeAttributes(FAttributes& attributes)
{
    PMidiEffect::storeAttributes(attributes);
    for (int32 i : kEchoStoredOrder)
        attributes.setInt(gEchoRows[i].key, values[size_t(i)].getValue());
    return true;
}

// A missing key leaves its setting at the current value.
bool PEchoGenerator::restoreAttributes(FAttributes& attributes)
{
    PMidiEffect::restoreAttributes(attributes);
    int32 number = 0;
    for (int32 i : kEchoStoredOrder)
        if (attributes.getInt(gEchoRows[i].key, number)) values[size_t(i)].setValue(number);
    copyLive();
    return true;
}

CmObject* PEchoGenerator::openView(int32 kind, const char16* title)
{
    return openStandardView(kind, title, "MidiEchoEffectView",
                            kind == 0 ? "MidiEchoEffectInspectorView" : "MidiEchoEffectView");
}

// Presets use the same block as writeBinary, so a change to writeBlock alters both.
FMemoryStream* PEchoGenerator::storePreset()
{
    return MidiEffectPresets::storeBlock([this](FStream& stream) { return writeBlock(stream); });
}

bool PEchoGenerator::loadPreset(FStream* stream)
{
    FMemoryStream* memory = MidiEffectPresets::openBlock(stream, kMarker);
    return memory && readBlock(*memory);
}

CmObject* PEchoGenerator::getPresetController(const char8* name)
{
    return MidiEffectPresets::controllerFor(name, "MidiEcho", this, this, presetList, presetController);
}

CmObject* PEchoGenerator::createPresetObject(CmObject* /*context*/)
{
    return storePreset();
}

// An object that is not a stream becomes a null pointer in the cast.
bool PEchoGenerator::applyPresetObject(CmObject* /*context*/, CmObject* presetObject)
{
    return loadPreset(dynamic_cast<FStream*>(presetObject));
}
