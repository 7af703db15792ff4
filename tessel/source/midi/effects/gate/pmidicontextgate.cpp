/*
 * Gates notes: incoming notes are held in a table and sound only once enough are held, form a
 * chord, or come from the trigger channel or range. Live input is held and gated on wakeups into
 * liveTable, while timed input is queued and gated in playback passes into playbackTable. Both go
 * through gateInput, then evaluate, which compares the table with the slots already sounding and
 * lets emit make the note-ons and note-offs. Parameters reach the passes as atomic copies made by
 * copyLive, and resets, flushes and display updates travel as atomic flags that the receiving side
 * takes with exchange.
 */
#include "midi/effects/gate/pmidicontextgate.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/object/fclass.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "gui/presets/upresetcontroller.h"
#include "midi/channel/pmidichannel.h"
#include "midi/effects/base/pmidieffectpresets.h"
#include "midi/effects/builtin/pparaeffects.h"
#include "midi/pmidievent.h"
#include "transport/transport/tgtransport.h"

#include <cstdio>
#include <cstring>

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

FClass PMidiContextGate::classRecord(
    "PMidiContextGate", &PMidiEffect::classRecord, []() -> CmObject* { return new PMidiContextGate; },
    sizeof(PMidiContextGate), 1);

const Veltraxon::FUID PMidiContextGate::kClassId(0x112, 0x1232, 0x3713, 0x176);

namespace
{

const UTranslatedString gGateName("Context Gate");
// The position of a text is the value that is stored and copied, so the order must stay. In the
// chord modes 0 is "Normal" and 1 is "Simple", the number evaluate hands to the recogniser as
// simpleOnly.
const char16* const kGateOrderingTexts[] = {
    u"Note Highest", u"Note Lowest", u"Velocity Highest", u"Velocity Lowest", u"First In",
    u"Last In",      nullptr};
const char16* const kGateChordModeTexts[] = {u"Normal", u"Simple", nullptr};
// A note-on ended by a note-off of its own.
constexpr uint32 kGateOpenNote = 0x200;

// The stored fields in stream order; the reset event's three and the gate
// time sit between "channel" and "transposeMono".
enum GateField
{
    kGateFieldValue,
    kGateFieldResetStatus,
    kGateFieldResetData1,
    kGateFieldResetChannel,
    kGateFieldTime,
};

struct GateStoredField
{
    // Names the field in the attribute form only; the binary and preset forms go by position.
    const char8* key;
    GateField kind;
    int32 tag; // of a value field; 0 for the two mono values
};

// One table drives the binary, preset and attribute forms. The binary form has no keys, so moving,
// adding or dropping a row shifts each field behind it and stored data no longer reads back. Tags
// 0 and 1 stand for transposeMono and velocityShiftMono, which have no row in table(); other value
// tags must be found by valueOf, whose result is used without a null test.
constexpr GateStoredField kGateStored[PMidiContextGate::kFieldCount] = {
    {"MinPoly", kGateFieldValue, PMidiContextGate::kMinimumPolyPhony},
    {"GlobalModePoly", kGateFieldValue, PMidiContextGate::kGlobalModePoly},
    {"GlobalModeMono", kGateFieldValue, PMidiContextGate::kGlobalModeMono},
    {"KeyrangeLeft", kGateFieldValue, PMidiContextGate::kKeyRangeLeftPoly},
    {"KeyrangeRight", kGateFieldValue, PMidiContextGate::kKeyRangeRightPoly},
    {"polyTriggerModeChord", kGateFieldValue, PMidiContextGate::kPolyTriggerModeChord},
    {"polyTriggerModeVoice", kGateFieldValue, PMidiContextGate::kPolyTriggerModeVoice},
    {"orderingMode", kGateFieldValue, PMidiContextGate::kOrderingMode},
    {"chordMode", kGateFieldValue, PMidiContextGate::kChordMode},
    {"minimumVelocity", kGateFieldValue, PMidiContextGate::kMinimumVelocity},
    {"monoWaitModeChannel", kGateFieldValue, PMidiContextGate::kMonoWaitModeChannel},
    {"monoWaitModeRange", kGateFieldValue, PMidiContextGate::kMonoWaitModeRange},
    {"keyRangeLeftMono", kGateFieldValue, PMidiContextGate::kKeyRangeLeftMono},
    {"keyRangeRightMono", kGateFieldValue, PMidiContextGate::kKeyRangeRightMono},
    {"channel", kGateFieldValue, PMidiContextGate::kMonoChannel},
    {"resetEventStatus", kGateFieldResetStatus, 0},
    {"resetEventData1", kGateFieldResetData1, 0},
    {"resetEventChannel", kGateFieldResetChannel, 0},
    {"gateTime", kGateFieldTime, PMidiContextGate::kGateTime},
    {"transposeMono", kGateFieldValue, 0},
    {"velocityShiftMono", kGateFieldValue, 1},
};

CmObject* makeContextGate(Veltraxon::FUnknown* /*context*/, FComponentDescription* /*description*/)
{
    auto* effect = new PMidiContextGate;
    effect->setEffectName(gGateName.getText());
    return effect;
}

void registerContextGate()
{
    // The exchange lets just the first call register, however often the initializer runs.
    static std::atomic<bool> done{false};
    if (done.exchange(true)) return;
    PMidiEffectBase::registerEffectComponent("Context Gate", PMidiContextGate::kClassId, &makeContextGate);
}

FInitializer gContextGateInitializer(&registerContextGate, "PMidiContextGate", "MModulBase");

// Packs four bytes into one word, so that a single atomic store changes the whole reset event and
// a pass cannot see half of it. Status 0x90, data1 0x24, data2 0x64 and channel 2 give 0x02642490:
// status lowest, channel highest.
constexpr uint32 gateResetWord(uint32 status, uint32 data1, uint32 data2, uint32 channel)
{
    return (status & 0xFF) | ((data1 & 0xFF) << 8) | ((data2 & 0xFF) << 16) | ((channel & 0xFF) << 24);
}

} // namespace

PMidiContextGate::PMidiContextGate()
    : PMidiEffect(kClassId, gGateName.getText(), nullptr, 0, true, false),
      orderingMode(new UStringListValue(kGateOrderingTexts)),
      chordMode(new UStringListValue(kGateChordModeTexts))
{
    // This flag, not the table's address, tells emit whether to send a made event at once or to
    // queue it with a time.
    liveTable.live = true;
    playbackTable.live = false;
    resetValue.setValue(90);
    minimumPolyPhony.setValue(4);
    globalModePoly.setValue(1);
    keyRangeLeftPoly.setValue(36);
    keyRangeRightPoly.setValue(72);
    polyTriggerModeChord.setValue(1);
    orderingMode->setValue(0);
    chordMode->setValue(0);
    minimumVelocity.setValue(5);
    monoWaitModeRange.setValue(1);
    keyRangeLeftMono.setValue(36);
    keyRangeRightMono.setValue(48);
    monoChannel.setValue(-1);
    gateTime.setFloat(6.0f);
    // The delayed ends are the queue's own (the caller's reference goes over).
    delayedEnds.ownership = 1;
    setDeviceId();
    // Runs after the defaults are set, so a pass that starts before any parameter change already
    // reads them and not empty copies.
    copyLive();
    fetchAllParameters();
    updateEnabledStates();
}

// Delegating to the default constructor first gives the copy its own value lists, queues and
// flags. Only the settings are then carried over, and the preset objects are left for the copy to
// make for itself.
PMidiContextGate::PMidiContextGate(const PMidiContextGate& other) : PMidiContextGate()
{
    copyEffectSettings(other);
    // The row accessors take a non-const node, hence the cast; the source's values are only read.
    auto& source = const_cast<PMidiContextGate&>(other);
    for (const PParamInfo& row : table())
    {
        UValue* to = row.member(this);
        UValue* from = row.member(&source);
        // Reset and panic are buttons, not settings.
        if (!to || !from || row.tag == kReset || row.tag == kPanic) continue;
        // The gate time is a float, so it goes over by getFloat and setFloat. Texts need their own
        // branch as well, and the rest are plain numbers.
        if (row.tag == kGateTime)
            gateTime.setFloat(source.gateTime.getFloat());
        else if (to->isA("UStringValue"))
            static_cast<UStringValue*>(to)->setString(static_cast<UStringValue*>(from)->getString());
        else
            to->setValue(from->getValue());
    }
    // These two are missing from table(), so the loop above does not reach them.
    transposeMono.setValue(source.transposeMono.getValue());
    velocityShiftMono.setValue(source.velocityShiftMono.getValue());
    // The reset event is no parameter value either, and all four of its bytes go over in one word.
    resetEvent.store(other.resetEvent.load(std::memory_order_acquire), std::memory_order_release);
    if (other.isUnplayed())
    {
        liveTable = other.liveTable;
        playbackTable = other.playbackTable;
    }
    else
    {
        // The tables belong to the source's passes; what the view showed
        // of them does not hold for empty ones.
        chordDisplay.setString(u"");
    }
    lastInputTime.store(other.getLastInputTime(), std::memory_order_relaxed);
    copyLive();
    updateEnabledStates();
}

PMidiContextGate::~PMidiContextGate()
{
    // The preset objects may never have been made, hence the tests. The two value lists are made
    // by each constructor and held by one reference each.
    if (presetController) presetController->releaseRef();
    if (presetList) presetList->releaseRef();
    orderingMode->releaseRef();
    chordMode->releaseRef();
}

tresult PMidiContextGate::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::IPresetStorage::iid))
    {
        // The caller gets a reference of its own and must release it. The cast is needed because
        // the interface is a base with its own position in the object.
        addRef();
        *obj = static_cast<Veltraxon::IPresetStorage*>(this);
        return Veltraxon::kResultOk;
    }
    return PMidiEffect::queryInterface(iid, obj);
}

// ---------------------------------------------------------------------------
// Parameters

const std::vector<PParamInfo>& PMidiContextGate::table()
{
    using G = PMidiContextGate;
    // Built once and shared by all gates: a row holds no value, only an accessor that finds the
    // value in the node it is given. The ordering and chord modes are pointers already, so their
    // own small functions return them as they are.
    static const std::vector<PParamInfo> rows = {
        {kReset, PPARAM_MEMBER(G, resetValue), nullptr, nullptr, nullptr, 0, 0},
        {kMinimumPolyPhony, PPARAM_MEMBER(G, minimumPolyPhony), "minimumPolyPhony", nullptr, nullptr, 0, 0},
        {kLearnMode, PPARAM_MEMBER(G, learnMode), "learnMode", nullptr, nullptr, 0, 0},
        {kPanic, PPARAM_MEMBER(G, panic), "panic", nullptr, nullptr, 0, 0},
        {kGlobalModePoly, PPARAM_MEMBER(G, globalModePoly), "globalModePoly", nullptr, nullptr, 0, 0},
        {kGlobalModeMono, PPARAM_MEMBER(G, globalModeMono), "globalModeMono", nullptr, nullptr, 0, 0},
        {kKeyRangeLeftPoly, PPARAM_MEMBER(G, keyRangeLeftPoly), "keyRangeLeftPoly", nullptr, nullptr, 0, 0},
        {kKeyRangeRightPoly, PPARAM_MEMBER(G, keyRangeRightPoly), "keyRangeRightPoly", nullptr, nullptr, 0,
         0},
        {kPolyTriggerModeChord, PPARAM_MEMBER(G, polyTriggerModeChord), "polyTriggerModeChord", nullptr,
         nullptr, 0, 0},
        {kPolyTriggerModeVoice, PPARAM_MEMBER(G, polyTriggerModeVoice), "polyTriggerModeVoice", nullptr,
         nullptr, 0, 0},
        {kOrderingMode, [](PDeviceNode* n) -> UValue* { return static_cast<G*>(n)->orderingMode; },
         "orderingMode", nullptr, nullptr, 0, 0},
        {kChordMode, [](PDeviceNode* n) -> UValue* { return static_cast<G*>(n)->chordMode; }, "chordMode",
         nullptr, nullptr, 0, 0},
        {kMinimumVelocity, PPARAM_MEMBER(G, minimumVelocity), "minimumVelocity", nullptr, nullptr, 0, 0},
        {kMonoWaitModeChannel, PPARAM_MEMBER(G, monoWaitModeChannel), "monoWaitModeChannel", nullptr, nullptr,
         0, 0},
        {kMonoWaitModeRange, PPARAM_MEMBER(G, monoWaitModeRange), "monoWaitModeRange", nullptr, nullptr, 0,
         0},
        // The control name keeps its "k" (its stored key has none).
        {kKeyRangeLeftMono, PPARAM_MEMBER(G, keyRangeLeftMono), "kKeyRangeLeftMono", nullptr, nullptr, 0, 0},
        {kKeyRangeRightMono, PPARAM_MEMBER(G, keyRangeRightMono), "keyRangeRightMono", nullptr, nullptr, 0,
         0},
        {kMonoChannel, PPARAM_MEMBER(G, monoChannel), "monoChannel", nullptr, nullptr, 0, 0},
        {kChordDisplay, PPARAM_MEMBER(G, chordDisplay), "chordDisplay", nullptr, nullptr, 0, 0},
        {kGateTime, PPARAM_MEMBER(G, gateTime), "gateTime", nullptr, nullptr, 0, 0},
        {kResetNoteString, PPARAM_MEMBER(G, resetNoteString), "resetNoteString", nullptr, nullptr, 0, 0},
    };
    return rows;
}

// A linear search that returns null for a tag without a row, which copyLive relies on to skip
// gaps.
UValue* PMidiContextGate::valueOf(int32 tag)
{
    for (const PParamInfo& row : table())
        if (row.tag == tag) return row.member(this);
    return nullptr;
}

std::intptr_t PMidiContextGate::getInfo(int32 selector, int32 indexOrTag, const char8* name)
{
    return ParaEffects::tableInfo(this, table(), selector, indexOrTag, name);
}

bool PMidiContextGate::hasProperty(const char8* name)
{
    return ParaEffects::hasSendProperty(*this, name);
}

bool PMidiContextGate::getParameterName(int32 /*tag*/, Veltraxon::String& /*out*/)
{
    return false;
}

void PMidiContextGate::update(CmObject* sender, int32 code)
{
    ParaEffects::reportChange(*this, sender, code);
}

// Copies the parameters into atomics so that the passes never touch the value objects. It has to
// run after any change of settings, or the passes go on with the old numbers. Slots are indexed by
// tag - kReset, so the tags from kReset to kMonoChannel must stay one ascending run.
void PMidiContextGate::copyLive()
{
    for (int32 tag = kReset; tag <= kMonoChannel; ++tag)
        if (UValue* value = valueOf(tag)) liveInts[size_t(tag - kReset)].store(value->getValue());
    // Kept apart from the integer copies because checkGateTime compares it as a float.
    liveGateTime.store(gateTime.getFloat(), std::memory_order_relaxed);
}

bool PMidiContextGate::acceptValueChange(UValue* value, double /*time*/)
{
    if (!value) return true;
    setModified();
    copyLive();
    // The caller passes no tag, so the row is found by the address of its value. A value outside
    // the table still marks the gate as modified and renews the live copy, but sets off no action.
    for (const PParamInfo& row : table())
        if (row.member(this) == value)
        {
            applyParameter(row.tag);
            break;
        }
    return true;
}

void PMidiContextGate::applyParameter(int32 tag)
{
    switch (tag)
    {
    case kReset:
        reset();
        break;
    case kPanic:
        // A panic is a reset plus a flag that makes the next live pass send a note-off controller
        // on all channels.
        reset();
        panicRequested.store(true, std::memory_order_release);
        break;
    case kGlobalModePoly:
        // Switching one mode on switches the other off, while switching one off leaves the other
        // alone. The passes read only the poly value and treat 0 as mono.
        if (globalModePoly.getValue()) globalModeMono.setValue(0);
        updateEnabledStates();
        break;
    case kGlobalModeMono:
        if (globalModeMono.getValue()) globalModePoly.setValue(0);
        updateEnabledStates();
        break;
    case kPolyTriggerModeChord:
    case kPolyTriggerModeVoice:
    case kMonoWaitModeChannel:
    case kMonoWaitModeRange:
        updateEnabledStates();
        break;
    default:
        // The chord mode reaches the tables through the live copy.
        break;
    }
}

// Repairs the trigger choice first and derives the enabled states from the repaired values, so the
// order matters. With poly on and both poly triggers off, voice is switched on, which then enables
// the poly key range too.
void PMidiContextGate::updateEnabledStates()
{
    const bool poly = globalModePoly.getValue() != 0;
    if (poly && !polyTriggerModeVoice.getValue() && !polyTriggerModeChord.getValue())
        polyTriggerModeVoice.setValue(1);
    if (!poly && !monoWaitModeChannel.getValue() && !monoWaitModeRange.getValue())
        monoWaitModeRange.setValue(1);
    minimumVelocity.setEnabled(!poly);
    minimumPolyPhony.setEnabled(poly);
    // The poly key range counts only with the voice trigger, just as gateInput tests it only then.
    const bool polyRange = poly && polyTriggerModeVoice.getValue() != 0;
    keyRangeLeftPoly.setEnabled(polyRange);
    keyRangeRightPoly.setEnabled(polyRange);
    const bool monoRange = !poly && monoWaitModeRange.getValue() != 0;
    keyRangeLeftMono.setEnabled(monoRange);
    keyRangeRightMono.setEnabled(monoRange);
    monoChannel.setEnabled(!poly && monoWaitModeChannel.getValue() != 0);
}

bool PMidiContextGate::notify(FMessage& message)
{
    if (message.isMessage("Reset MIDI")) reset();
    return PMidiEffect::notify(message);
}

void PMidiContextGate::reset()
{
    // The tables are in use by the passes, so they are not cleared here. Each pass gets its own
    // flag, because a shared one would be used up by whichever pass came first.
    resetOutput();
    resetLiveRequested.store(true, std::memory_order_release);
    resetPlaybackRequested.store(true, std::memory_order_release);
}

void PMidiContextGate::attach(PMidiChannel* channelOwner, int32 slot, bool insert, bool send)
{
    PMidiEffect::attach(channelOwner, slot, insert, send);
    playInStop = true;
    // onWakeup works out its slice from kWakeupTicks, so the period asked for here must be the
    // same number.
    wakeupPeriod = kWakeupTicks;
    activatePorts();
}

// ---------------------------------------------------------------------------
// Input and the passes

bool PMidiContextGate::isThruEvent(PMidiEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return true;
    const uint8 status = event->getStatus();
    return status != 0x90 && status != 0x80;
}

bool PMidiContextGate::processEvent(PEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return false;
    // Only what the gate makes leaves an active gate.
    if (!(event->getFlags() & PEvent::kMidiEvent)) return true;
    // This picks the path for good: held events are later gated into liveTable, queued ones into
    // playbackTable. A negative time marks an event without a position, so it counts as live even
    // when the immediate flag is not set.
    if ((event->getFlags() & PMidiEvent::kImmediate) || event->getTime() < 0.0)
        holdInput(event);
    else
        queueInput(event);
    return true;
}

double PMidiContextGate::playPosition() const QUIVRA_NONBLOCKING
{
    TGTransport* transport = TGTransport::getGlobal();
    return transport ? transport->getPlayPosition() : 0.0;
}

void PMidiContextGate::carryOutLive() QUIVRA_NONBLOCKING
{
    if (resetLiveRequested.exchange(false, std::memory_order_acq_rel)) liveTable.reset();
    if (panicRequested.exchange(false, std::memory_order_acq_rel))
        for (int32 channel = 0; channel < 16; ++channel)
        {
            // Controller 123 is MIDI's All Notes Off; it is sent on each of the 16 channels,
            // whatever the slots say is sounding.
            auto* notesOff = new PMidiEvent(uint8(0xB0 | channel), 123, 0);
            notesOff->setFlags(PEvent::kMidiEvent | PMidiEvent::kImmediate);
            notesOff->setTime(-1.0);
            sendEvent(notesOff);
            notesOff->releaseRef();
        }
    if (flushLiveRequested.exchange(false, std::memory_order_acq_rel)) flush(liveTable);
    liveTable.chordMode = liveInt(kChordMode);
}

void PMidiContextGate::carryOutPlayback() QUIVRA_NONBLOCKING
{
    // The table takes the chord mode at the start of a pass, so one pass works with one mode
    // throughout.
    playbackTable.chordMode = liveInt(kChordMode);
    if (resetPlaybackRequested.exchange(false, std::memory_order_acq_rel))
    {
        // The flush must come before the reset, since the slots it reads to end the sounding notes
        // are cleared by it. The waiting ends go as well: their notes are no longer counted, and a
        // late end would lower the count of newer ones.
        flush(playbackTable);
        playbackTable.reset();
        delayedEnds.removeAll();
    }
    if (flushPlaybackRequested.exchange(false, std::memory_order_acq_rel)) flush(playbackTable);
}

// Live slices empty the held queue into liveTable. Playback slices merge two streams ordered by
// time, the queued input and the ends of notes already gated, so that the table changes in the
// order in which things sound.
bool PMidiContextGate::processSlice(double from, double to, bool immediate) QUIVRA_NONBLOCKING
{
    if (immediate)
    {
        carryOutLive();
        // Live input without a transport to stamp it keeps its time of -1:
        // it is due at once too.
        drainHeld();
        while (PEvent* due = heldQueue.first())
        {
            // An event at or after the end of the slice stays in the queue for the next one.
            if (due->getTime() >= to) break;
            // The reference taken here keeps the event alive between leaving the queue and the end
            // of its gating.
            due->retain();
            heldQueue.unlink(due);
            if (due->getFlags() & PEvent::kMidiEvent) gateInput(*static_cast<PMidiEvent*>(due), liveTable);
            due->releaseRef();
        }
        return true;
    }
    // Set before the requests are carried out, because a flush has no time of its own and places
    // its note-offs at passTime.
    passTime = from;
    carryOutPlayback();
    drainInput();
    for (;;)
    {
        PEvent* end = delayedEnds.first();
        const bool endDue = end && end->getTime() < to;
        double inputTime = to;
        // Looks for the first queued event with a position; those with a negative time are passed
        // over. Without one, inputTime stays at the end of the slice, so any end that is due goes
        // first.
        for (PEvent* each = inputQueue.first(); each; each = static_cast<PEvent*>(each->getNext()))
            if (each->getTime() >= 0.0)
            {
                inputTime = each->getTime();
                break;
            }
        // At equal times the end wins. A note that ends at 960 is taken out of the count before
        // another that starts at 960 is added, so the two are not counted as held together.
        if (endDue && end->getTime() <= inputTime)
        {
            end->retain();
            delayedEnds.unlink(end);
            passTime = end->getTime();
            delayedRelease(*static_cast<PMidiEvent*>(end));
            end->releaseRef();
            continue;
        }
        PMidiEvent* event = nextDueInput(from, to, inputQueue);
        if (!event)
        {
            if (endDue) continue;
            break;
        }
        passTime = event->getTime();
        gateInput(*event, playbackTable);
        event->releaseRef();
    }
    return true;
}

void PMidiContextGate::passOn(PMidiEvent& event, bool live) QUIVRA_NONBLOCKING
{
    if (live)
        sendEvent(&event);
    else
    {
        // The send channel is applied only on the queued way out; live events go straight to
        // sendEvent.
        if (isSend && owner) owner->applySendChannel(index, event);
        queueOutput(&event);
    }
}

// Decides what one event does, in a fixed order: learning, the reset event, striking a mono note
// again, bypass, and only then the gating. The early steps return before the table counts the
// note, so they must stay ahead of noteEvent.
void PMidiContextGate::gateInput(PMidiEvent& event, PGateNoteState& table) QUIVRA_NONBLOCKING
{
    const bool live = &table == &liveTable;
    const uint8 status = event.getStatus();
    const uint8 key = event.getData1() & 0x7F;
    // A note-on with velocity 0 is a release in MIDI, so both forms are treated alike.
    const bool isOff = status == 0x80 || event.getData2() == 0;
    // Learning: the event becomes the reset event and goes no further.
    if (liveInt(kLearnMode) && !isOff)
    {
        // Learning takes strikes only, as a release would otherwise replace the event just
        // learned. The GUI text is made later in syncOnGui, since a pass must not block.
        resetEvent.store(gateResetWord(status, event.getData1(), event.getData2(), event.getChannel()),
                         std::memory_order_release);
        learnedPending.store(true, std::memory_order_release);
        requestGuiSync();
        return;
    }
    const uint32 learned = resetEvent.load(std::memory_order_acquire);
    // Only status and data1 are compared, so the reset event works on any channel and at any
    // velocity. After the flush the event goes on and may be gated like others.
    if ((learned & 0xFF) == status && ((learned >> 8) & 0xFF) == event.getData1())
    {
        if (live)
            flush(liveTable);
        else
            flushLiveRequested.store(true, std::memory_order_release);
    }
    const bool poly = liveInt(kGlobalModePoly) != 0;
    // Mono: striking a gated note again lets every gated note go.
    if (!poly && live && liveTable.containsSlotNote(event) && !isOff)
    {
        // The key is taken out of the table before the flush, and the strike itself ends here, so
        // this note acts as an off switch and does not sound.
        liveTable.noteOff(event);
        flush(liveTable);
        return;
    }
    // Tested after learning and the reset event, so both still work on events that reach this
    // point while the gate is bypassed.
    if (isBypassedNow())
    {
        passOn(event, live);
        return;
    }
    if ((status != 0x90 && status != 0x80) || !(event.getFlags() & PEvent::kMidiEvent)) return;

    const bool voice = liveInt(kPolyTriggerModeVoice) != 0;
    const bool chord = liveInt(kPolyTriggerModeChord) != 0;
    const double time = live ? -1.0 : event.getTime();
    // A playback note ends by itself at its end: that end is its release.
    auto keepEnd = [&]
    {
        if (live || isOff || event.getLength() <= 0.0) return;
        // The copy becomes a marker with velocity 0 at the note's end: a note at 960 with length
        // 240 leaves one at 1200. It is made only for notes that are then counted, so
        // delayedRelease takes back exactly what noteEvent added. The queue takes the reference,
        // hence no releaseRef.
        auto* end = new PMidiEvent(event);
        end->setTime(event.getEnd());
        end->setLength(0.0);
        end->setData2(0);
        delayedEnds.insertSorted(end);
    };
    if (poly)
    {
        // Both limits belong to the range: with 36 and 72, key 72 counts and key 73 is dropped
        // unseen. With the chord trigger alone the range is not looked at.
        const bool outside = voice && (key < liveInt(kKeyRangeLeftPoly) || key > liveInt(kKeyRangeRightPoly));
        if (!outside)
        {
            keepEnd();
            table.noteEvent(event);
            // A live release only updates the table. What sounds stays as it is until the next
            // strike is evaluated or a flush ends it, so a chord holds on after the hands leave
            // the keys.
            if (!live || !isOff) evaluate(table, liveInt(kMinimumPolyPhony), time, false, voice, chord);
        }
    }
    else
    {
        const int32 monoChannel = liveInt(kMonoChannel);
        // Either condition is enough. The range takes in its left key but not its right one: 36
        // and 48 let keys 36 to 47 through.
        const bool trigger = (liveInt(kMonoWaitModeChannel) && monoChannel == int32(event.getChannel())) ||
                             (liveInt(kMonoWaitModeRange) && liveInt(kKeyRangeLeftMono) <= key &&
                              key < liveInt(kKeyRangeRightMono));
        // Releases are exempt from the velocity limit, or their velocity of 0 would leave the key
        // counted as held.
        const bool quiet = !isOff && event.getData2() < liveInt(kMinimumVelocity);
        if (trigger && !quiet)
        {
            keepEnd();
            table.noteEvent(event);
            // With a minimum of 1 and voice on, any held note opens the channel. Key 40 struck and
            // let go keeps sounding, because a count of 0 opens nothing; striking 43 then ends 40
            // and starts 43.
            evaluate(table, 1, time, false, true, false);
        }
    }
    // A note that the range or velocity turned away still restarts the gate time; a learned,
    // bypassed or switched-off one returned earlier and does not.
    lastInputTime.store(playPosition(), std::memory_order_relaxed);
    showTable(table);
}

void PMidiContextGate::delayedRelease(PMidiEvent& event) QUIVRA_NONBLOCKING
{
    playbackTable.noteOff(event);
    evaluate(playbackTable, liveInt(kMinimumPolyPhony), event.getTime(), false,
             liveInt(kPolyTriggerModeVoice) != 0, liveInt(kPolyTriggerModeChord) != 0);
}

// Makes one output event and drops its own reference at the end. Live events carry the time -1 and
// go out at once, while playback ones need a real position and go to the output queue.
void PMidiContextGate::emit(PGateNoteState& table, uint8 status, int32 channel, int32 key, int32 velocity,
                            double time) QUIVRA_NONBLOCKING
{
    auto* made = new PMidiEvent(uint8(status | channel), uint8(key), uint8(velocity));
    made->setFlags(PEvent::kMidiEvent);
    if (status == 0x90) made->setFlags(kGateOpenNote);
    made->setLength(0.0);
    if (table.live)
    {
        made->setFlags(PMidiEvent::kImmediate);
        made->setTime(-1.0);
        sendEvent(made);
    }
    else
    {
        // Flushes carry no time: they end the notes where the pass stands.
        made->setTime(time < 0.0 ? passTime : time);
        passOn(*made, false);
    }
    made->releaseRef();
}

// Goes through all 16 channels and brings the sounding slots in line with the held notes of each
// open one. With voice alone and a minimum of 4, keys 40, 44, 47 and 50 start together at the
// fourth; adding 52 then starts only 52. With flushAll the slots are ended and cleared and nothing
// new starts, whatever is held.
void PMidiContextGate::evaluate(PGateNoteState& table, int32 minimum, double time, bool flushAll, bool voice,
                                bool chord) QUIVRA_NONBLOCKING
{
    for (int32 c = 0; c < 16; ++c)
    {
        bool found = false;
        if (table.heldCount[c] >= minimum)
        {
            table.recognizer.mode = 0;
            table.recognizer.simpleOnly = table.chordMode;
            // The result is copied only on success, so the table keeps showing its last chord when
            // later notes form none.
            if (ChordRecognizer::recognize(table.velocity[c], table.recognizer))
            {
                std::memcpy(table.chordName, table.recognizer.text, sizeof table.chordName);
                table.chordRoot = table.recognizer.root;
                table.chordIndex = table.recognizer.resultIndex;
                table.chordExtensions = table.recognizer.extensions;
                found = true;
            }
        }
        const bool open = found || (voice && table.heldCount[c] >= minimum);
        // A channel that is not open keeps its slots and sends nothing, so its notes sound on
        // until it opens again or is flushed.
        if (!open && !flushAll) continue;
        // True when notes held on from before may go on sounding. The flag falls when the last key
        // is released, so in chord mode the next chord ends all old slots and starts afresh, even
        // for keys the two share.
        const bool keepHeld = table.gateFlag[c] == 1 || (voice && !chord);
        for (int8& slot : table.slotNotes[c])
        {
            const int8 g = slot;
            if (g == 0) continue;
            // The old notes are ended before the new ones start, so a key in both chords gets its
            // note-off first and is not cut by it afterwards.
            if (table.velocity[c][g] != 0 && !flushAll && keepHeld) continue;
            emit(table, 0x80, c, g, kReleaseVelocity, time);
            if (flushAll) slot = 0;
        }
        if (flushAll || !open) continue;
        int8 fresh[12] = {};
        int32 kept = 0;
        // Only the twelve lowest are kept, and only they sound: every note
        // the gate starts is one it can end.
        for (int32 n = 0; n < 128 && kept < 12; ++n)
        {
            if (table.velocity[c][n] == 0) continue;
            bool was = false;
            for (int8 slot : table.slotNotes[c])
                was = was || slot == n;
            // A note that was sounding and may go on is entered again without a second note-on,
            // since its slot was not ended above.
            if (!(was && keepHeld)) emit(table, 0x90, c, n, table.velocity[c][n], time);
            fresh[kept++] = int8(n);
        }
        std::memcpy(table.slotNotes[c], fresh, sizeof fresh);
        if (!voice || chord)
            table.gateFlag[c] = 1;
        else if (table.heldCount[c] < minimum)
            table.gateFlag[c] = 0;
    }
}

// Runs evaluate only for its note-offs. The time of -1 makes emit use passTime for the playback
// table, and the held counts and velocities stay as they are.
void PMidiContextGate::flush(PGateNoteState& table) QUIVRA_NONBLOCKING
{
    evaluate(table, 1, -1.0, true, false, false);
}

void PMidiContextGate::showTable(const PGateNoteState& table) QUIVRA_NONBLOCKING
{
    const bool chord = liveInt(kGlobalModePoly) && liveInt(kPolyTriggerModeChord);
    showingChord.store(chord, std::memory_order_relaxed);
    // Packs the chord into one word: root in bits 0 to 3, index in 4 to 11, extensions in 12 to
    // 23. Root 7 with index 20 and no extensions gives 0x80000147. Bit 31 marks a chord, because
    // root 0 with index 0 would otherwise look the same as none.
    if (chord)
        shownChord.store(table.chordIndex < 0
                             ? 0u
                             : (1u << 31) | uint32(table.chordRoot) | (uint32(table.chordIndex) << 4) |
                                   (uint32(table.chordExtensions & 0xFFF) << 12),
                         std::memory_order_relaxed);
    else
        for (int32 c = 0; c < 16; ++c)
            for (int32 k = 0; k < 12; ++k)
                shownNotes[size_t(c * 12 + k)].store(table.slotNotes[c][k], std::memory_order_relaxed);
    // The flag is stored last and with release, so a GUI that sees it also sees the values written
    // before.
    displayPending.store(true, std::memory_order_release);
    requestGuiSync();
}

void PMidiContextGate::checkGateTime(double now) QUIVRA_NONBLOCKING
{
    // Nothing ends until more than the gate time has passed: with the last input at 10 and a gate
    // time of 6, position 16 does nothing and 16.5 flushes. A position that jumped back gives a
    // negative difference and waits too.
    if (now - lastInputTime.load(std::memory_order_relaxed) <= liveGateTime.load(std::memory_order_relaxed))
        return;
    flush(liveTable);
    // The playback table belongs to the playback pass, so it only gets a request, while the live
    // one is flushed here directly.
    flushPlaybackRequested.store(true, std::memory_order_release);
    // Starts the wait again, or each later wakeup would ask for another flush.
    lastInputTime.store(now, std::memory_order_relaxed);
}

void PMidiContextGate::onWakeup(int32 id, double time)
{
    if (isBypassedNow()) return;
    // The length of kWakeupTicks in seconds, at 480 ticks to the quarter: at tempo 120 a quarter
    // is 0.5 seconds, so 48 ticks would be 0.05.
    const double period = 60.0 / getTempo() * kWakeupTicks / 480.0;
    if (freeWakeup)
    {
        PMidiEffect::onWakeup(id, time);
        const double end = time + period;
        // A free wakeup counts in seconds, so its end is turned into ticks for the slice. The
        // other branch starts from ticks and turns the end into seconds for the output instead.
        processSlice(0.0, ticksFromSeconds(end), true);
        flushScheduled(0.0, end + period);
    }
    else
    {
        const double to = time + kWakeupTicks;
        processSlice(0.0, to, true);
        flushScheduled(0.0, transportSeconds(to + kWakeupTicks));
    }
    // Comes after the slice, so input gated just now has already restarted the gate time.
    checkGateTime(playPosition());
}

void PMidiContextGate::syncOnGui()
{
    // The exchange comes before the word is read, so an event learned in between sets the flag
    // again and is shown by the next call. A word of 0x02642490 reads "90 24 64"; the channel is
    // not shown.
    if (learnedPending.exchange(false, std::memory_order_acq_rel))
    {
        const uint32 learned = resetEvent.load(std::memory_order_acquire);
        char8 text[16];
        std::snprintf(text, sizeof text, "%02X %02X %02X", unsigned(learned & 0xFF),
                      unsigned((learned >> 8) & 0xFF), unsigned((learned >> 16) & 0xFF));
        resetNoteString.setCString(text);
    }
    if (!displayPending.exchange(false, std::memory_order_acq_rel)) return;
    if (showingChord.load(std::memory_order_relaxed))
    {
        const uint32 code = shownChord.load(std::memory_order_relaxed);
        // Without the mark in bit 31 no chord has been recognised yet, so the display is emptied.
        if (!(code & (1u << 31)))
        {
            chordDisplay.setString(u"");
            return;
        }
        char8 name[ChordRecognizerState::kNameLength + 1];
        ChordRecognizer::nameOf(int32(code & 0xF), int32((code >> 4) & 0xFF), int32((code >> 12) & 0xFFF),
                                name);
        chordDisplay.setCString(name);
        return;
    }
    // A table of its own, used only to turn slots into names: slotNotesText writes to the table it
    // is called on, and the gate's own tables belong to the passes.
    PGateNoteState shown;
    for (int32 c = 0; c < 16; ++c)
        for (int32 k = 0; k < 12; ++k)
            shown.slotNotes[c][k] = shownNotes[size_t(c * 12 + k)].load(std::memory_order_relaxed);
    chordDisplay.setString(shown.slotNotesText());
}

// ---------------------------------------------------------------------------
// Stored forms

bool PMidiContextGate::writeFields(FStream& stream)
{
    const uint32 learned = resetEvent.load(std::memory_order_acquire);
    bool ok = true;
    for (const GateStoredField& field : kGateStored)
        switch (field.kind)
        {
        case kGateFieldValue:
            ok = ok && stream.writeInt32(field.tag == 0   ? transposeMono.getValue()
                                         : field.tag == 1 ? velocityShiftMono.getValue()
                                                          : valueOf(field.tag)->getValue());
            break;
        case kGateFieldResetStatus:
            ok = ok && stream.writeInt32(int32(learned & 0xFF));
            break;
        case kGateFieldResetData1:
            ok = ok && stream.writeInt32(int32((learned >> 8) & 0xFF));
            break;
        case kGateFieldResetChannel:
            ok = ok && stream.writeInt32(int32((learned >> 24) & 0xFF));
            break;
        case kGateFieldTime:
            ok = ok && stream.writeFloat(gateTime.getFloat());
            break;
        }
    return ok;
}

bool PMidiContextGate::readFields(FStream& stream)
{
    // All fields are read before any is set, so a stream that ends early returns false and leaves
    // the gate's settings untouched.
    int32 numbers[kFieldCount] = {};
    float seconds = 0.0f;
    for (int32 i = 0; i < kFieldCount; ++i)
    {
        const bool ok =
            kGateStored[i].kind == kGateFieldTime ? stream.readFloat(seconds) : stream.readInt32(numbers[i]);
        if (!ok) return false;
    }
    // The three parts arrive as separate numbers and are collected first, so the passes see the
    // new reset event only as a whole.
    uint32 status = 0;
    uint32 data1 = 0;
    uint32 channel = 0;
    for (int32 i = 0; i < kFieldCount; ++i)
    {
        const GateStoredField& field = kGateStored[i];
        switch (field.kind)
        {
        case kGateFieldValue:
            if (field.tag == 0)
                transposeMono.setValue(numbers[i]);
            else if (field.tag == 1)
                velocityShiftMono.setValue(numbers[i]);
            else
                valueOf(field.tag)->setValue(numbers[i]);
            break;
        case kGateFieldResetStatus:
            status = uint32(numbers[i]);
            break;
        case kGateFieldResetData1:
            data1 = uint32(numbers[i]);
            break;
        case kGateFieldResetChannel:
            channel = uint32(numbers[i]);
            break;
        case kGateFieldTime:
            gateTime.setFloat(seconds);
            break;
        }
    }
    // Loading sets the event's data2 to 0.
    resetEvent.store(gateResetWord(status, data1, 0, channel), std::memory_order_release);
    copyLive();
    return true;
}

bool PMidiContextGate::writeBinary(FArchive& archive)
{
    // The base class writes its part first, and readBinary reads in the same order.
    if (!PMidiEffect::writeBinary(archive)) return false;
    FStream* stream = archive.getStream();
    return stream && writeFields(*stream) && archive.getError() == 0;
}

bool PMidiContextGate::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !PMidiEffect::readBinary(archive) || !readFields(*stream)) return false;
    // Puts the fixed name back after the base class has read its own data.
    setEffectName(gGateName.getText());
    return archive.getError() == 0;
}

bool PMidiContextGate::storeAttributes(FAttributes& attributes)
{
    PMidiEffect::storeAttributes(attributes);
    const uint32 learned = resetEvent.load(std::memory_order_acquire);
    for (const GateStoredField& field : kGateStored)
        switch (field.kind)
        {
        case kGateFieldValue:
            attributes.setInt(field.key, field.tag == 0   ? transposeMono.getValue()
                                         : field.tag == 1 ? velocityShiftMono.getValue()
                                                          : valueOf(field.tag)->getValue());
            break;
        case kGateFieldResetStatus:
            attributes.setInt(field.key, learned & 0xFF);
            break;
        case kGateFieldResetData1:
            attributes.setInt(field.key, (learned >> 8) & 0xFF);
            break;
        case kGateFieldResetChannel:
            attributes.setInt(field.key, (learned >> 24) & 0xFF);
            break;
        case kGateFieldTime:
            attributes.setFloat(field.key, gateTime.getFloat());
            break;
        }
    return true;
}

bool PMidiContextGate::restoreAttributes(FAttributes& attributes)
{
    PMidiEffect::restoreAttributes(attributes);
    // Starts from the present word, so parts without an attribute, and data2, which has none, keep
    // their value.
    uint32 learned = resetEvent.load(std::memory_order_acquire);
    int32 number = 0;
    for (const GateStoredField& field : kGateStored)
    {
        if (field.kind == kGateFieldTime)
        {
            double seconds = 0.0;
            if (attributes.getFloat(field.key, seconds)) gateTime.setFloat(float(seconds));
            continue;
        }
        // A missing key leaves its field as it is, so a set with only some of the keys changes
        // just those.
        if (!attributes.getInt(field.key, number)) continue;
        switch (field.kind)
        {
        case kGateFieldValue:
            if (field.tag == 0)
                transposeMono.setValue(number);
            else if (field.tag == 1)
                velocityShiftMono.setValue(number);
            else
                valueOf(field.tag)->setValue(number);
            break;
        case kGateFieldResetStatus:
            // Clears only its own byte before filling it in: number 0x80 turns 0x02642490 into
            // 0x02642480.
            learned = (learned & ~0xFFu) | (uint32(number) & 0xFF);
            break;
        case kGateFieldResetData1:
            learned = (learned & ~0xFF00u) | ((uint32(number) & 0xFF) << 8);
            break;
        case kGateFieldResetChannel:
            learned = (learned & ~0xFF000000u) | ((uint32(number) & 0xFF) << 24);
            break;
        default:
            break;
        }
    }
    resetEvent.store(learned, std::memory_order_release);
    copyLive();
    return true;
}

// ---------------------------------------------------------------------------
// Views and presets

CmObject* PMidiContextGate::openView(int32 kind, const char16* title)
{
    return openStandardView(kind, title, "MidiContextGateView", "MidiContextGateView");
}

CmObject* PMidiContextGate::getPresetController(const char8* name)
{
    // The gate shares the MIDI echo's preset list.
    return MidiEffectPresets::controllerFor(name, "MidiEcho", this, this, presetList, presetController);
}

FMemoryStream* PMidiContextGate::storePreset()
{
    // A preset holds the same bytes as writeFields and nothing of the base class, so loadPreset
    // can hand it straight to readFields.
    return MidiEffectPresets::storeBlock([this](FStream& stream) { return writeFields(stream); });
}

bool PMidiContextGate::loadPreset(FStream* stream)
{
    auto* memory = dynamic_cast<FMemoryStream*>(stream);
    if (!memory) return false;
    // The stream may stand at its end after being written, so reading starts again from the front.
    memory->rewind();
    return readFields(*memory);
}

CmObject* PMidiContextGate::createPresetObject(CmObject* /*context*/)
{
    return storePreset();
}

bool PMidiContextGate::applyPresetObject(CmObject* /*context*/, CmObject* presetObject)
{
    // An object that is no stream becomes null in the cast, and loadPreset answers that with
    // false.
    return loadPreset(dynamic_cast<FStream*>(presetObject));
}
