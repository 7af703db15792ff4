/*
 * Answers a plug-in effect's calls into the program: it makes and edits events behind opaque
 * handles, passes them to the owning effect for sending, and reports tempo, signature and
 * transport state. A handle is turned back into its event on entry, and a null one gives an error
 * code or a neutral value. Tempo and signature queries take a counted track from the global
 * transport, read it and release it before returning. Without a transport, several queries fall
 * back on the effect's own conversions or on plain 4/4 bars of 1920 ticks. Fractional results
 * leave as 32-bit integers, clamped on the way.
 */
#include "midi/effects/plugin/pmeaccessor.h"

#include "gui/controller/ucontroller.h"
#include "midi/effects/plugin/pmidieffectplugin.h"
#include "midi/pmidievent.h"
#include "midi/psysexevent.h"
#include "model/tempo/mtempoevent.h"
#include "model/tempo/mtempotrackevent.h"
#include "transport/time/isignaturetrack.h"
#include "transport/time/itempotrack.h"
#include "transport/transport/tgtransport.h"

#include <cmath>
#include <cstring>
#include <limits>

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

using namespace Veltraxon;

namespace
{

// Toward zero, held inside the 32-bit range.
int32 accessorTruncate(double value)
{
    // Only NaN differs from itself. It has to go first, because it would fail both range tests
    // below and reach the cast, which is undefined for it.
    if (!(value == value)) return 0;
    // The bounds are tested before the cast, since converting a double that does not fit is
    // undefined in C++. Infinities end here as well.
    if (value >= 2147483647.0) return std::numeric_limits<int32>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32>::min();
    return static_cast<int32>(value);
}

// Adds a half before truncating, so 2.4 gives 2 and 2.5 gives 3. Very large sums are still clamped
// by accessorTruncate.
int32 accessorRound(double value)
{
    return accessorTruncate(value + 0.5);
}

// Null both for a null handle and for an event without the MIDI flag, so callers need one test for
// the two. The static_cast relies on that flag alone; an event that carries it must really be a
// PMidiEvent.
PMidiEvent* accessorMidi(IMEEvent* handle)
{
    PEvent* event = PMEAccessor::eventOf(handle);
    return event && (event->getFlags() & PEvent::kMidiEvent) ? static_cast<PMidiEvent*>(event) : nullptr;
}

// In MIDI a note-on with velocity 0 means note-off, so the status byte alone does not tell whether
// a note starts.
bool accessorSoundingNoteOn(const PMidiEvent& event)
{
    return event.getStatus() == 0x90 && event.getData2() != 0;
}

// Goes from the interface to the model class that implements it, and gives null when another class
// does. The cast takes no reference, so the one that came with the face still has to be released
// by whoever holds it.
template <class Track>
Track* accessorTrack(FUnknown* face)
{
    return face ? dynamic_cast<Track*>(face) : nullptr;
}

// The model's tempo and signature tracks behind the transport's (with a
// reference for the caller), null when the transport plays none of them.
MTempoTrackEvent* accessorTempoTrack()
{
    TGTransport* transport = TGTransport::getGlobal();
    ITempoTrack* face = transport ? transport->getTempoTrack() : nullptr;
    auto* track = accessorTrack<MTempoTrackEvent>(face);
    // A face of another class is no use to the caller, who only sees null and could not release
    // it; its reference is given back here.
    if (!track && face) face->release();
    return track;
}

MSignatureTrackEvent* accessorSignatureTrack()
{
    TGTransport* transport = TGTransport::getGlobal();
    ISignatureTrack* face = transport ? transport->getSignatureTrack() : nullptr;
    auto* track = accessorTrack<MSignatureTrackEvent>(face);
    if (!track && face) face->release();
    return track;
}

// Finds the bar, beat and tick at a position, with bars and beats counted from 0 in the fallback.
// There, 4330 ticks give bar 2 starting at 3840, leaving 490: beat 1, tick 10. Because floor is
// used, -480 falls in bar -1, which starts at -1920, at beat 3, and not in bar 0.
void accessorBarInfo(double ticks, BarBeatPosition& out)
{
    out = BarBeatPosition{};
    TGTransport* transport = TGTransport::getGlobal();
    if (ISignatureTrack* signature = transport ? transport->getSignatureTrack() : nullptr)
    {
        const bool found = signature->getBarInfo(ticks, out);
        signature->release();
        // A signature track that has no answer for the position leads to the 4/4 fallback too,
        // which then overwrites the bar, beat and signature fields.
        if (found) return;
    }
    // 4/4 from 0, as without a signature track.
    const double bar = std::floor(ticks / 1920.0);
    out.barStart = static_cast<int64>(bar) * 1920;
    out.barEnd = out.barStart + 1920;
    out.bar = static_cast<int64>(bar);
    const double within = ticks - static_cast<double>(out.barStart);
    out.beat = static_cast<int32>(within / 480.0);
    out.tick = within - out.beat * 480.0;
    out.numerator = 4;
    out.denominator = 4;
}

} // namespace

// The methods use the effect without a null test, so it must be there and stay alive for as long
// as the plug-in can call in.
PMEAccessor::PMEAccessor(PMidiEffectPlugin* effect) : effect(effect)
{
    // Whatever the accessor does not answer itself, the program's host
    // object answers (and what that one does not, the contexts before it).
    setPrevious(&QebHostContext::instance());
}

// A handle is the event's own address under another type. It may only be converted back here;
// calling a method through it would be invalid. Nothing checks that the address still belongs to a
// living event, so a handle is unusable once its last reference is gone.
PEvent* PMEAccessor::eventOf(IMEEvent* handle)
{
    return reinterpret_cast<PEvent*>(handle);
}

IMEEvent* PMEAccessor::handleOf(PEvent* event)
{
    return reinterpret_cast<IMEEvent*>(event);
}

tresult PMEAccessor::queryInterface(const TUID iid, void** obj)
{
    // Takes the reference before handing out the pointer, as the interface convention demands.
    // Callers pass the face already cast, because each base of this object can have a different
    // address, and that is lost once it is stored as a void pointer.
    auto answer = [this, obj](FUnknown* face)
    {
        addRef();
        *obj = face;
        return kResultOk;
    };
    if (iidEqual(iid, IMEAccessor3::iid) || iidEqual(iid, IMEAccessor2::iid) ||
        iidEqual(iid, IMEAccessor::iid))
        return answer(static_cast<IMEAccessor3*>(this));
    if (iidEqual(iid, IMasterTrackInfo::iid)) return answer(static_cast<IMasterTrackInfo*>(this));
    if (iidEqual(iid, ITransportInfo2::iid) || iidEqual(iid, ITransportInfo::iid))
        return answer(static_cast<ITransportInfo2*>(this));
    if (iidEqual(iid, IGuiController::iid)) return answer(static_cast<IGuiController*>(this));
    if (iidEqual(iid, IHostClasses::iid)) return answer(static_cast<IHostClasses*>(this));
    // The accessor's own interfaces have been tried by now, so they win over the same ones offered
    // by the host context. That one comes last, as it also leads on to the previous contexts.
    if (CmObject::queryInterface(iid, obj) == kResultOk) return kResultOk;
    return QebHostContext::queryInterface(iid, obj);
}

tresult PMEAccessor::idle()
{
    UController::instance().onIdle();
    return kResultOk;
}

// ---------------------------------------------------------------------------
// Events

IMEEvent* PMEAccessor::createEvent(int32 status, int32 data1, int32 data2, int32 length) QUIVRA_NONBLOCKING
{
    // System messages are no events of a slot; a negative status would
    // become one in the status byte.
    if (status > 239 || status < 0) return nullptr;
    // The casts keep the low eight bits of the data values: 300 becomes 44.
    auto* event = new PMidiEvent(uint8(status), uint8(data1), uint8(data2));
    event->setFourthByte(0);
    event->setLength(length);
    event->setFlags(PEvent::kRunningTime);
    return handleOf(event);
}

IMEEvent* PMEAccessor::createSysexEvent(const uint8* bytes, int32 size)
{
    if (!bytes || size <= 0) return nullptr;
    return handleOf(new PSysexEvent(bytes, size, size));
}

IMEEvent* PMEAccessor::copyEvent(IMEEvent* handle)
{
    PEvent* event = eventOf(handle);
    return event ? handleOf(static_cast<PEvent*>(event->clone())) : nullptr;
}

tresult PMEAccessor::releaseEvent(IMEEvent* handle)
{
    PEvent* event = eventOf(handle);
    if (!event) return kMENoEvent;
    event->releaseRef();
    return kResultOk;
}

tresult PMEAccessor::sendEvent(IMEEvent* handle)
{
    PEvent* event = eventOf(handle);
    if (!event) return kMENoEvent;
    effect->sendLater(event);
    return kResultOk;
}

tresult PMEAccessor::sendEventNow(IMEEvent* handle)
{
    PEvent* event = eventOf(handle);
    if (!event) return kMENoEvent;
    // The same condition as in isLive: such an event has its time converted first, and the order
    // matters because sendNow gets the event as it stands.
    if ((event->getFlags() & PMidiEvent::kImmediate) || event->getTime() < 0.0)
        effect->convertFromPlugin(*event);
    effect->sendNow(event);
    return kResultOk;
}

tresult PMEAccessor::setTime(IMEEvent* handle, int32 ticks)
{
    PEvent* event = eventOf(handle);
    if (!event) return kMENoEvent;
    event->setTime(ticks);
    return kResultOk;
}

int32 PMEAccessor::getTime(IMEEvent* handle)
{
    PEvent* event = eventOf(handle);
    // The fraction is dropped toward zero, so a time of -0.5 reads as 0 although isLive counts
    // that event as live.
    return event ? accessorTruncate(event->getTime()) : 0;
}

tresult PMEAccessor::setLength(IMEEvent* handle, int32 ticks)
{
    PEvent* event = eventOf(handle);
    if (!event) return kMENoEvent;
    event->setLength(ticks);
    return kResultOk;
}

int32 PMEAccessor::getLength(IMEEvent* handle)
{
    PEvent* event = eventOf(handle);
    return event ? accessorTruncate(event->getLength()) : 0;
}

// Changes the flag only. An event with a negative time still answers true in isLive after being
// switched off here.
tresult PMEAccessor::setLive(IMEEvent* handle, bool on)
{
    PEvent* event = eventOf(handle);
    if (!event) return kMENoEvent;
    if (on)
        event->setFlags(PMidiEvent::kImmediate);
    else
        event->clearFlags(PMidiEvent::kImmediate);
    return kResultOk;
}

bool PMEAccessor::isLive(IMEEvent* handle)
{
    PEvent* event = eventOf(handle);
    return event && ((event->getFlags() & PMidiEvent::kImmediate) || event->getTime() < 0.0);
}

tresult PMEAccessor::setChannel(IMEEvent* handle, int32 channel)
{
    PMidiEvent* event = accessorMidi(handle);
    if (!event) return kMENoEvent;
    event->setChannel(channel);
    return kResultOk;
}

int32 PMEAccessor::getChannel(IMEEvent* handle)
{
    PMidiEvent* event = accessorMidi(handle);
    return event ? event->getChannel() : -1;
}

int32 PMEAccessor::getStatus(IMEEvent* handle)
{
    PMidiEvent* event = accessorMidi(handle);
    // Anything that is no MIDI event reads as 128, the note-off status, so this result alone does
    // not prove that there is a note-off.
    return event ? event->getStatus() : 128;
}

tresult PMEAccessor::setStatus(IMEEvent* handle, int32 status)
{
    PMidiEvent* event = accessorMidi(handle);
    if (!event) return kMENoEvent;
    event->setStatus(status);
    return kResultOk;
}

// 0 is also a valid data byte; a caller who must tell it from a missing or non-MIDI event can ask
// getChannel, which gives -1 for those.
int32 PMEAccessor::getData1(IMEEvent* handle)
{
    PMidiEvent* event = accessorMidi(handle);
    return event ? event->getData1() : 0;
}

tresult PMEAccessor::setData1(IMEEvent* handle, int32 value)
{
    PMidiEvent* event = accessorMidi(handle);
    if (!event) return kMENoEvent;
    event->setData1(value);
    return kResultOk;
}

int32 PMEAccessor::getData2(IMEEvent* handle)
{
    PMidiEvent* event = accessorMidi(handle);
    return event ? event->getData2() : 0;
}

tresult PMEAccessor::setData2(IMEEvent* handle, int32 value)
{
    PMidiEvent* event = accessorMidi(handle);
    if (!event) return kMENoEvent;
    event->setData2(value);
    return kResultOk;
}

int32 PMEAccessor::getData3(IMEEvent* handle)
{
    PMidiEvent* event = accessorMidi(handle);
    return event ? event->getFourthByte() : 0;
}

tresult PMEAccessor::setData3(IMEEvent* handle, int32 value)
{
    PMidiEvent* event = accessorMidi(handle);
    if (!event) return kMENoEvent;
    event->setFourthByte(value);
    return kResultOk;
}

int32 PMEAccessor::getNoteExtra(IMEEvent* handle)
{
    PMidiEvent* event = accessorMidi(handle);
    // Without the flag the low byte of the word has not been set as a note attribute, so it is not
    // reported.
    if (!event || !accessorSoundingNoteOn(*event) ||
        !(event->getFlags() & PMidiEffectPlugin::kNoteAttributeFlag))
        return 0;
    return static_cast<int32>(event->userWord2 & 0xFF);
}

tresult PMEAccessor::setNoteExtra(IMEEvent* handle, int32 value)
{
    PMidiEvent* event = accessorMidi(handle);
    if (!event) return kMENoEvent;
    // Other events, and the value 0, are accepted without any change, so 0 leaves an earlier byte
    // and its flag in place.
    if (accessorSoundingNoteOn(*event) && value != 0)
    {
        // Replaces the low byte only, as the upper 24 bits may hold something else: 0xABCD1234
        // with the value 0x56 becomes 0xABCD1256.
        event->userWord2 = (event->userWord2 & ~0xFFu) | (static_cast<uint32>(value) & 0xFF);
        event->setFlags(PMidiEffectPlugin::kNoteAttributeFlag);
    }
    return kResultOk;
}

int32 PMEAccessor::getMidiChannel()
{
    return effect->getMidiChannel();
}

int32 PMEAccessor::getWakeupInterval()
{
    return accessorTruncate(effect->getWakeupPeriod() * 1000.0);
}

// ---------------------------------------------------------------------------
// Effect settings and the transport record

tresult PMEAccessor::setWakeupInterval(int32 ticks)
{
    effect->requestWakeupPeriod(ticks);
    return kResultOk;
}

// Mixes two positions: tempo, bar, beat and signature are those at the position passed in, while
// the position and clockStart fields describe the effect's own state. The record is cleared first,
// so any field not set here reads as 0.
tresult PMEAccessor::getTimeInfo(int32 position, METransportInfo* info)
{
    if (!info) return kInvalidArgument;
    std::memset(info, 0, sizeof *info);
    TGTransport* transport = TGTransport::getGlobal();
    const double tempo = transport ? transport->getTempoAtPpq(position) : effect->getTempo();
    info->tempo = accessorTruncate(tempo);
    info->position = accessorTruncate(effect->getPosition());
    info->clockStart = accessorTruncate(effect->ticksFromSeconds(effect->getClockStart()));
    BarBeatPosition record;
    accessorBarInfo(position, record);
    info->barStart = accessorTruncate(static_cast<double>(record.barStart));
    info->bar = accessorTruncate(static_cast<double>(record.bar));
    info->beat = record.beat;
    info->ticksInBeat = accessorTruncate(record.tick);
    info->numerator = record.numerator;
    info->denominator = record.denominator;
    return kResultOk;
}

tresult PMEAccessor::setWantsWakeup(bool on)
{
    effect->requestPlayInStop(on);
    return kResultOk;
}

tresult PMEAccessor::sendToPlugDevice(IMEEvent* handle)
{
    PEvent* event = eventOf(handle);
    if (!event) return kMENoEvent;
    effect->sendToPlugInPort(event);
    // Gives up a reference to the event, which sendEvent and sendEventNow do not do in their own
    // bodies. The caller must not use the handle afterwards unless it holds another reference.
    event->releaseRef();
    return kResultOk;
}

int32 PMEAccessor::getSysexSize(IMEEvent* handle)
{
    PEvent* event = eventOf(handle);
    // There is no MIDI-style flag test for this class here, so the type is checked at run time;
    // other events give size 0 and, in getSysexData, null data.
    auto* sysex = event ? dynamic_cast<PSysexEvent*>(event) : nullptr;
    return sysex ? sysex->getDataLength() : 0;
}

const uint8* PMEAccessor::getSysexData(IMEEvent* handle)
{
    PEvent* event = eventOf(handle);
    auto* sysex = event ? dynamic_cast<PSysexEvent*>(event) : nullptr;
    return sysex ? sysex->getData() : nullptr;
}

tresult PMEAccessor::setNoteOffPending(IMEEvent* handle, bool on)
{
    PEvent* event = eventOf(handle);
    if (!event) return kMENoEvent;
    if (on)
        event->setFlags(PMidiEffectPlugin::kSeparateOffFlag);
    else
        event->clearFlags(PMidiEffectPlugin::kSeparateOffFlag);
    return kResultOk;
}

bool PMEAccessor::isNoteOffPending(IMEEvent* handle)
{
    PEvent* event = eventOf(handle);
    return event && (event->getFlags() & PMidiEffectPlugin::kSeparateOffFlag);
}

// ---------------------------------------------------------------------------
// Tempo and signature tracks

int32 PMEAccessor::secondsToPosition(int32 seconds)
{
    TGTransport* transport = TGTransport::getGlobal();
    return accessorTruncate(transport ? transport->secondsToPpq(seconds) : effect->ticksFromSeconds(seconds));
}

int32 PMEAccessor::positionToSeconds(int32 position)
{
    TGTransport* transport = TGTransport::getGlobal();
    return accessorTruncate(transport ? transport->ppqToSeconds(position) : effect->secondsFromTicks(position));
}

int32 PMEAccessor::getTempoEventCount()
{
    MTempoTrackEvent* track = accessorTempoTrack();
    if (!track) return 0;
    const int32 count = track->countEvents();
    static_cast<ITempoTrack*>(track)->release();
    return count;
}

// The tempo leaves as hundredths, 120.5 as 12050. Either output may be null, and without an event
// at the index both stay untouched.
tresult PMEAccessor::getTempoEvent(int32 index, int32* position, int32* tempoTimes100)
{
    MTempoTrackEvent* track = accessorTempoTrack();
    MTempoEvent* event = track ? track->eventAt(index) : nullptr;
    if (event)
    {
        if (position) *position = accessorTruncate(event->getStart());
        if (tempoTimes100) *tempoTimes100 = accessorTruncate(event->getBpm() * 100.0);
    }
    // Released only after the event has been read, since the event belongs to the track. From here
    // on its pointer is merely compared with null.
    if (track) static_cast<ITempoTrack*>(track)->release();
    return event ? kResultOk : kResultFalse;
}

// Index of the last event at or before the position, or -1 when there is none. With events at 0,
// 1920 and 3840, position 2000 gives 1 and 1920 also gives 1. The scan runs to the end, so the
// highest matching index wins.
int32 PMEAccessor::getTempoEventIndex(int32 position)
{
    MTempoTrackEvent* track = accessorTempoTrack();
    if (!track) return -1;
    int32 found = -1;
    for (int32 i = 0; i < track->countEvents(); ++i)
        if (MTempoEvent* event = track->eventAt(i); event && event->getStart() <= position) found = i;
    static_cast<ITempoTrack*>(track)->release();
    return found;
}

tresult PMEAccessor::getSignature(int32 ticks, int32* bar, int32* beat, int32* tick)
{
    BarBeatPosition record;
    accessorBarInfo(ticks, record);
    if (bar) *bar = accessorTruncate(static_cast<double>(record.bar));
    if (beat) *beat = record.beat;
    if (tick) *tick = accessorTruncate(record.tick);
    return kResultOk;
}

int32 PMEAccessor::signatureToPosition(int32 bar, int32 beat, int32 tick)
{
    TGTransport* transport = TGTransport::getGlobal();
    if (ISignatureTrack* signature = transport ? transport->getSignatureTrack() : nullptr)
    {
        const double ticks = signature->barToPpq(bar, beat, tick);
        signature->release();
        return accessorTruncate(ticks);
    }
    // The reverse of the 4/4 fallback in accessorBarInfo: bar 2, beat 1, tick 10 gives 3840 + 480
    // + 10 = 4330. The sum is made in doubles, so a huge bar number is clamped instead of
    // overflowing.
    return accessorTruncate(bar * 1920.0 + beat * 480.0 + tick);
}

int32 PMEAccessor::getSignatureEventCount()
{
    MSignatureTrackEvent* track = accessorSignatureTrack();
    if (!track) return 0;
    const int32 count = track->countEvents();
    static_cast<ISignatureTrack*>(track)->release();
    return count;
}

tresult PMEAccessor::getSignatureEvent(int32 index, int32* numerator, int32* denominator)
{
    MSignatureTrackEvent* track = accessorSignatureTrack();
    MTimeSignatureEvent* event = track ? track->eventAt(index) : nullptr;
    if (event)
    {
        if (numerator) *numerator = event->getNumerator();
        if (denominator) *denominator = event->getDenominator();
    }
    if (track) static_cast<ISignatureTrack*>(track)->release();
    return event ? kResultOk : kResultFalse;
}

// Follows the same rule as getTempoEventIndex: an event exactly at the position counts, and -1
// means no track or no event that early.
int32 PMEAccessor::getSignatureEventIndex(int32 position)
{
    MSignatureTrackEvent* track = accessorSignatureTrack();
    if (!track) return -1;
    int32 found = -1;
    for (int32 i = 0; i < track->countEvents(); ++i)
        if (MTimeSignatureEvent* event = track->eventAt(i); event && event->getStart() <= position) found = i;
    static_cast<ISignatureTrack*>(track)->release();
    return found;
}

// ---------------------------------------------------------------------------
// Transport

int32 PMEAccessor::getPlayPosition()
{
    TGTransport* transport = TGTransport::getGlobal();
    // The transport gives this position in seconds, and the effect turns it into ticks. The result
    // is truncated, while the three queries below round.
    return transport ? accessorTruncate(effect->ticksFromSeconds(transport->getPlayPosition())) : 0;
}

int32 PMEAccessor::getPositionQuarters()
{
    TGTransport* transport = TGTransport::getGlobal();
    return transport ? accessorRound(transport->getPositionPpq()) : 0;
}

int32 PMEAccessor::getPositionMs()
{
    TGTransport* transport = TGTransport::getGlobal();
    return transport ? accessorRound(transport->getPositionSeconds() * 1000.0) : 0;
}

int32 PMEAccessor::getCursorMs()
{
    TGTransport* transport = TGTransport::getGlobal();
    return transport ? accessorRound(transport->getCursorTime() * 1000.0) : 0;
}
