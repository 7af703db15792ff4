// The output path of a MIDI track: the time-ordered queue the player fills,
// the slice that empties it, the chase queue, the patch and the stops.

#include "base/messages/fmessage.h"
#include "midi/channel/pmidichannel.h"
#include "midi/pmidievent.h"
#include "midi/pmidiport.h"
#include "midi/setup/pmidisetup.h"
#include "midi/tracks/mmiditrack.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <limits>

namespace
{
bool midiOutputIsMidi(PEvent* event)
{
    return event && (event->getFlags() & PEvent::kMidiEvent) != 0;
}

double midiOutputToTicks(double seconds)
{
    if (TGTransport* transport = TGTransport::getGlobal()) return transport->secondsToPpq(seconds);
    return seconds * 480.0 / 0.5;
}

// The running time now, in which the track stamps what it sends; false
// without a transport.
bool midiOutputRunningNow(double& now)
{
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport) return false;
    now = transport->getCursorTime();
    return true;
}

// Whether the chase filter of the MIDI setup keeps the status out of a chase.
bool midiOutputChaseFiltered(uint8 status)
{
    PMidiSetup* setup = PMidiSetup::instance();
    return setup && setup->isChaseFiltered(status);
}
} // namespace

void MMidiTrack::countSent(const PMidiEvent& event)
{
    channelStates.record(event, false);
    const uint8 status = event.getStatus();
    if (status != 0x80 && status != 0x90) return;
    const std::size_t key = std::size_t(event.getChannel() * 128 + (event.getData1() & 127));
    if (event.isNoteOn() && event.getLength() > 0.0 && !(event.getFlags() & kZeroLength))
    {
        // Its end is known: no note-off of ours must follow once it passed.
        // One sent now starts at the running time of now; without a
        // transport that is unknown, and the note counts as open.
        double start = event.getTime();
        if (start >= 0.0 || midiOutputRunningNow(start))
        {
            soundingUntil[key] = std::max(soundingUntil[key], start + event.getLength());
            return;
        }
    }
    uint8& count = sounding[key];
    if (event.isNoteOn())
    {
        if (count < 255) ++count;
    }
    else if (count > 0)
        --count;
}

bool MMidiTrack::queueEvent(PEvent* item)
{
    if (!midiOutputIsMidi(item)) return false;
    auto* event = static_cast<PMidiEvent*>(item);
    if (midiChannel >= 0 && event->getStatusByte() < 0xF0) event->setChannel(midiChannel);
    FGuard guard(getTrackLock());
    if (event->userWord1 == 1 && !event->isNoteOn())
    {
        // A chase pass only collects state: a short system-exclusive event
        // waits for the locate, anything else only updates the channel state.
        if (event->isSysex())
        {
            if (event->getSysexLength() <= kMaxChaseSysex) chaseQueue.insertSorted(event);
        }
        else
            channelStates.record(*event, false);
        return true;
    }
    if (isTrackMutedFlag()) return false;
    // A Replace recording ahead overwrites what would play from its punch in.
    if (flags & kTransportRunning)
        if (TGTransport* transport = TGTransport::getGlobal();
            transport && isSuppressedByRecording(transport->runningToProjectTime(event->getTime())))
            return false;
    if (flags & kTransportRunning) event->setFlags(kSentByTrack);
    if (!event->getSource()) event->setSource(static_cast<MTrack*>(this));
    return getQueue().insertSorted(event);
}

void MMidiTrack::sendSlice(const MMidiPlaySlice& /*slice*/)
{
    FGuard guard(getTrackLock());
    // A live transport that stands has no clock time for running time yet
    // (its mapping is the last start's): what a locate collected waits in
    // the queue for the start, which sends it under the new mapping.
    if (!(flags & kTransportRunning))
        if (TGTransport* transport = TGTransport::getGlobal(); transport && !transport->isOffline()) return;
    const bool muted = isTrackMutedFlag();
    // What was queued leaves in this slice; there is no test against its end.
    while (PEvent* item = static_cast<PEvent*>(getQueue().removeFirst()))
    {
        auto* event = static_cast<PMidiEvent*>(item);
        // Transport seconds, marked as running time: the output port makes
        // clock time of them, as for every sender of this engine.
        event->setFlags(kSentByTrack);
        event->setSource(static_cast<MTrack*>(this));
        if (!muted && midiOutput)
        {
            // A copy shows the activity when it is due: the output and its
            // effects may change the event they are handed.
            if (event->isNoteOn() || event->getStatus() == 0xB0) pendingActivity.push_back(new PMidiEvent(*event));
            midiOutput->sendEvent(event);
            countSent(*event);
        }
        event->releaseRef();
    }
}

void MMidiTrack::advanceChannel(const MMidiPlaySlice& slice)
{
    if (!channel) return;
    channel->deliverEffectOutputPpq(midiOutputToTicks(slice.end));
    if (flags & kTransportRunning)
    {
        PMidiSliceRecord record;
        record.start = slice.start;
        record.end = slice.end;
        record.bound = slice.end;
        channel->deliverEffectOutput(record);
    }
}

void MMidiTrack::start()
{
    FGuard guard(getTrackLock());
    flags.fetch_or(uint16(kTransportRunning));
    if (channel)
    {
        PMidiSliceRecord record;
        record.start = 0.0;
        record.end = kStartSpan;
        record.bound = kStartSpan;
        channel->deliverEffectOutput(record);
    }
}

void MMidiTrack::setBank(int32 number)
{
    bank = number;
    sendPatch();
    TGTransport* transport = TGTransport::getGlobal();
    if (transport && transport->getRunPhase() == TGTransport::kRunning && transport->isCycleActive())
        restartOutput();
    changed(1);
}

void MMidiTrack::setPatch(int32 number)
{
    patch = number;
    sendPatch();
    TGTransport* transport = TGTransport::getGlobal();
    if (transport && transport->getRunPhase() == TGTransport::kRunning && transport->isCycleActive())
        restartOutput();
    changed(1);
}

void MMidiTrack::sendToChannelOutput(PMidiEvent* event)
{
    event->setTime(-1.0);
    event->setFlags(kSentNow);
    event->setSource(static_cast<MTrack*>(this));
    if (midiChannel >= 0 && event->getStatusByte() < 0xF0) event->setChannel(midiChannel);
    if (PMidiOutput* out = getOutputPort()) out->sendEvent(event);
    event->releaseRef();
}

void MMidiTrack::sendPatch()
{
    // A device that selects its programs through its presets takes no raw
    // bank and program; nor does a muted track.
    const bool devicePresets = channel && channel->hasDevicePresets();
    if (!devicePresets && !isUserMuted() && !isTrackMutedFlag())
    {
        if (bank >= 0)
        {
            sendToChannelOutput(new PMidiEvent(0xB0, 32, uint8(bank & 127)));
            sendToChannelOutput(new PMidiEvent(0xB0, 0, uint8((bank >> 7) & 127)));
        }
        if (patch >= 0) sendToChannelOutput(new PMidiEvent(0xC0, uint8(patch & 127)));
    }
    if (!channel) return;
    for (const char8* name : {"pan", "volume"})
        if (UValue* value = channel->findValue(name)) channel->valueChanged(value, -1.0);
}

void MMidiTrack::resetMidi()
{
    if (!midiOutput) return;
    FMessage message("Reset MIDI");
    if (midiChannel >= 0) message.setInt("Channel", midiChannel + 1);
    midiOutput->sendMessage(&message);
}

void MMidiTrack::sendHeldNoteOffs(double /*time*/)
{
    FGuard guard(getTrackLock());
    // A note with its length ended by itself once its end passed. One whose
    // end lies ahead gets its note-off, even when it has not begun yet (a
    // slice sends ahead): an extra note-off harms nothing, a missing one
    // leaves a note hanging. Without a transport, every one still may sound.
    double now = -std::numeric_limits<double>::infinity();
    midiOutputRunningNow(now);
    for (std::size_t index = 0; index < sounding.size(); ++index)
    {
        if (soundingUntil[index] > now && sounding[index] < 255) ++sounding[index];
        soundingUntil[index] = -std::numeric_limits<double>::infinity();
        for (; sounding[index] > 0; --sounding[index])
        {
            auto* off = new PMidiEvent(uint8(0x90 | (index / 128)), uint8(index % 128), 0);
            off->setTime(-1.0);
            chaseQueue.insertSorted(off);
            off->releaseRef();
        }
    }
    while (PEvent* item = static_cast<PEvent*>(chaseQueue.removeFirst()))
    {
        auto* event = static_cast<PMidiEvent*>(item);
        event->setSource(static_cast<MTrack*>(this));
        event->setTime(-1.0);
        event->setFlags(kSentNow);
        if (midiOutput) midiOutput->sendEvent(event);
        event->releaseRef();
    }
}

void MMidiTrack::flushNow()
{
    sendHeldNoteOffs(playPosition());
    FGuard guard(getTrackLock());
    chaseQueue.removeAll();
}

void MMidiTrack::endChase(double time)
{
    FGuard guard(getTrackLock());
    channelStates.emit(chaseQueue, time);
}

void MMidiTrack::locate(const MMidiPlaySlice& slice)
{
    FGuard guard(getTrackLock());
    if (isTrackMutedFlag()) return;
    channelStates.reset();
    while (PEvent* item = static_cast<PEvent*>(chaseQueue.removeFirst()))
    {
        auto* event = static_cast<PMidiEvent*>(item);
        event->setSource(static_cast<MTrack*>(this));
        if (midiOutputChaseFiltered(event->getStatus()))
        {
            event->releaseRef();
            continue;
        }
        if (event->getStatus() == 0xB0 && event->getData1() == 64 && event->getData2() != 0)
        {
            // The sustain goes with the slice, just before what it holds.
            if (event->getTime() < slice.start) event->setTime(slice.start);
            getQueue().insertSorted(event);
            event->setTime(event->getTime() - 0.0001);
        }
        else
        {
            event->setTime(-1.0);
            event->setFlags(kSentNow | kChased);
            if (midiOutput) midiOutput->sendEvent(event);
            countSent(*event);
            event->retain();
            pendingActivity.push_back(event);
        }
        event->releaseRef();
    }
}

void MMidiTrack::flushSysex(double time)
{
    std::vector<PMidiEvent*> copy;
    {
        FGuard guard(getTrackLock());
        while (PEvent* item = static_cast<PEvent*>(chaseQueue.removeFirst()))
            copy.push_back(static_cast<PMidiEvent*>(item));
    }
    for (PMidiEvent* event : copy)
    {
        event->setTime(time);
        event->userWord1 = 0;
        queueEvent(event);
        event->releaseRef();
    }
}

void MMidiTrack::stop()
{
    {
        FGuard guard(getTrackLock());
        activity.setValue(0);
        activityHoldUntil = -1.0;
        for (PMidiEvent* each : pendingActivity)
            each->releaseRef();
        pendingActivity.clear();
        if (UValue* meter = channelValue(PMidiChannel::kMeterTag)) meter->setValue(0);
        if (UValue* hold = channelValue(PMidiChannel::kMeterHoldTag)) hold->setValue(0);
        flags.fetch_and(uint16(~kTransportRunning));
        flushNow();
    }
    if (channel) channel->resetEffectOutput();
    FGuard guard(getTrackLock());
    getQueue().removeAll();
}

void MMidiTrack::onTransportStop()
{
    stop();
    sendHeldNoteOffs(-1.0);
    flags.fetch_and(uint16(~kWriteAccessInRecord));
    clearRecordActivity();
}

void MMidiTrack::restartOutput()
{
    const bool running = runPhase() == TGTransport::kRunning;
    if (running)
        flags.fetch_or(uint16(kTransportRunning));
    else
    {
        flags.fetch_and(uint16(~kTransportRunning));
        stop();
        requestRefill();
    }
}

void MMidiTrack::setPreviewNote(int32 pitch, int32 velocity, double time)
{
    if (previewOn) stopPreviewNote();
    auto* event = new PMidiEvent(0x90, uint8(pitch & 127), uint8(velocity & 127));
    event->setFlags(kPreview);
    sendToChannelOutput(event);
    previewPitch = pitch & 127;
    previewNoteTime = time;
    previewOn = true;
}

void MMidiTrack::stopPreviewNote()
{
    if (!previewOn) return;
    previewOn = false;
    auto* event = new PMidiEvent(0x90, uint8(previewPitch), 0);
    if (midiChannel >= 0) event->setChannel(midiChannel);
    event->setFlags(kPreview);
    event->setSource(static_cast<MTrack*>(this));
    TGTransport* transport = TGTransport::getGlobal();
    if (transport && transport->getRunPhase() == TGTransport::kRunning)
    {
        event->setFlags(kSentByTrack);
        event->setTime(transport->getCursorTime() - 0.001);
    }
    else
    {
        event->setFlags(kSentNow);
        event->setTime(-1.0);
    }
    if (PMidiOutput* out = getOutputPort()) out->sendEvent(event);
    event->releaseRef();
}

int32 MMidiTrack::countChaseQueue()
{
    FGuard guard(getTrackLock());
    return chaseQueue.count();
}

int32 MMidiTrack::countOutputQueue()
{
    FGuard guard(getTrackLock());
    return getQueue().count();
}
