// The input side of a MIDI track: listeners, filters, thru, the queue for the
// GUI thread, the activity level and the routing operations.

#include "base/object/fseam.h"
#include "midi/channel/pmidichannel.h"
#include "midi/channel/pmidimixerdevice.h"
#include "midi/pmidievent.h"
#include "midi/pmidiport.h"
#include "midi/setup/pmidifiltersetup.h"
#include "midi/setup/pmidisetup.h"
#include "midi/tracks/mmiditrack.h"
#include "model/devices/channels/psolomanager.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <atomic>

namespace
{

// The sink of every track; set before the input it looks at arrives.
std::atomic<MMidiTrack::InputSink> gInputSink{nullptr};
// Passed to the sink as its last argument. It is stored before the sink and loaded after it, so a
// drain that sees a newly set sink also sees the context that came with it.
std::atomic<void*> gInputSinkContext{nullptr};

} // namespace

// A null receiver is ignored. Adding the same one twice lists it twice: it then gets each event
// twice and needs two removals.
void MMidiTrack::addReceiver(IMidiEventReceiver* receiver)
{
    if (!receiver) return;
    FGuard guard(receiverLock);
    receivers.push_back(receiver);
}

// Waits while `onMidiEvent` is calling a listener, because delivery holds the same lock during the
// call. An unknown receiver is ignored.
void MMidiTrack::removeReceiver(IMidiEventReceiver* receiver)
{
    FGuard guard(receiverLock);
    auto found = std::find(receivers.begin(), receivers.end(), receiver);
    if (found != receivers.end()) receivers.erase(found);
}

// Returns 1 when the event was queued, and 0 when it was null or dropped by the transformer or a
// filter. It takes no `stateLock` itself, so arriving input does not wait for a drain that is busy
// recording.
int32 MMidiTrack::onMidiEvent(std::intptr_t source, PMidiEvent* received)
{
    if (!received) return 0;
    // From here on the track works on its own copy, so the transformer and the flags set for thru
    // do not touch the caller's event.
    auto* event = new PMidiEvent(*received);
    // Preview events skip the transformer and the filters, and go through even when the track
    // neither records nor monitors.
    const bool local = (event->getFlags() & kPreview) != 0;
    if (!local)
    {
        if (channel && transformMidiInput(channel->getLiveInputTransformer(), event) == kInputTransformerDrop)
        {
            event->releaseRef();
            return 0;
        }
        PMidiSetup* setup = PMidiSetup::instance();
        if (setup)
        {
            PMidiFilterSetup& filter = setup->getFilterSetup();
            const uint8 status = event->getStatus();
            bool drop = status == 0xB0 && filter.isControllerFiltered(event->getData1());
            // Status bytes from 0xF0 up are system messages without a channel, so the channel
            // filter must not look at them.
            drop = drop || (event->getStatusByte() < 0xF0 && filter.isChannelFiltered(event->getChannel()));
            // The record filter holds only while a part records.
            drop = drop || (recording.load() && filter.isRecordTypeFiltered(status));
            if (drop)
            {
                event->releaseRef();
                return 0;
            }
        }
    }

    // Listeners: their lock is only tried, and the count is read under it,
    // so a listener being added or removed misses this one event.
    std::size_t known = 1;
    // `known` starts at 1 so that the first pass tries the lock and learns the real count. With an
    // empty list it becomes 0 and the loop ends without a call.
    for (std::size_t index = 0; index < known; ++index)
    {
        if (!receiverLock.tryLock()) continue;
        known = receivers.size();
        if (index < known && receivers[index]) receivers[index]->onMidiEvent(source, event);
        receiverLock.unlock();
    }

    if (recording.load() || (flags & kMonitoring) || local) thruEvent(event);

    {
        FGuard guard(inputLock);
        // This reference belongs to the queue and is given back by `drainInputQueue`; the release
        // below only ends the one from `new`.
        event->retain();
        inputQueue.push_back(event);
    }
    event->releaseRef();
    return 1;
}

// Sends a copy to the output if the setup allows thru for this type, and keeps track of the notes
// left sounding. The activity level is updated even when thru is off.
void MMidiTrack::thruEvent(PMidiEvent* event)
{
    event->setFlags(kSentNow);
    PMidiSetup* setup = PMidiSetup::instance();
    const bool thruOn = setup && setup->hasStateFlag(PMidiSetup::kMidiThruActive);
    if (thruOn && !setup->getFilterSetup().isThruTypeFiltered(event->getStatus()))
    {
        auto* copy = new PMidiEvent(*event);
        // Time -1 means "send now". A note-on that already has a length keeps its time, as does an
        // event flagged `kKeepTime`.
        if (!(copy->getFlags() & kKeepTime))
            if (!copy->isNoteOn() || copy->getLength() == 0.0) copy->setTime(-1.0);
        // The arrival channel is kept because a note may be held under it. Example: a note is held
        // on channel 0 and its note-off arrives on 0 but is rewritten to 5. The first comparison
        // fails, this one matches, and the note-off is set back to 0.
        const int32 previous = copy->getChannel();
        if (midiChannel >= 0 && copy->getStatusByte() < 0xF0) copy->setChannel(midiChannel);
        copy->setSource(static_cast<MTrack*>(this));
        // Notes sounding through thru get their note-off on the channel
        // they sounded on when the channel or the routing changes.
        {
            FGuard guard(getTrackLock());
            if (copy->isNoteOn())
            {
                // `heldNotes` owns a reference to each note until its note-off arrives or
                // `releaseRecordedNotes` empties the list.
                copy->retain();
                heldNotes.push_back(copy);
            }
            else if (copy->isNoteOff())
            {
                auto held = std::find_if(heldNotes.begin(), heldNotes.end(),
                                         [&](PMidiEvent* each)
                                         {
                                             return each->getData1() == copy->getData1() &&
                                                    (each->getChannel() == copy->getChannel() ||
                                                     each->getChannel() == previous);
                                         });
                if (held != heldNotes.end())
                {
                    copy->setChannel((*held)->getChannel());
                    (*held)->releaseRef();
                    heldNotes.erase(held);
                }
            }
        }
        if (midiOutput) midiOutput->sendEvent(copy);
        copy->releaseRef();
    }
    // The activity is the GUI thread's too (its decay on "Idle").
    FGuard guard(getTrackLock());
    // Notes show their velocity and other messages up to 0xF0 a fixed 64. Higher ones, such as the
    // MIDI clock 0xF8, leave the level as it is.
    if (event->isNoteOn())
        activity.setValue(event->getData2());
    else if (event->getStatusByte() <= 0xF0)
        activity.setValue(64);
    // The hold time only moves forward, so a short event does not cut off a longer hold set by
    // `showDueActivity`.
    const double hold = playPosition() + 0.1;
    if (hold > activityHoldUntil) activityHoldUntil = hold;
}

// The caller takes over the queue's references and must release each event. The queue is swapped
// for an empty one, so the lock is held only briefly.
std::vector<PMidiEvent*> MMidiTrack::takeInputEvents()
{
    FGuard guard(inputLock);
    return std::exchange(inputQueue, {});
}

QUIVRA_OPTIONAL_SEAM(mMidiTrackSetInputSinkSeam, "MMidiTrack::setInputSink", "tessel_midi");

void MMidiTrack::setInputSink(InputSink sink, void* context)
{
    mMidiTrackSetInputSinkSeam.setInstalled(sink != nullptr);
    gInputSinkContext.store(context);
    gInputSink.store(sink);
}

void MMidiTrack::drainInputQueue()
{
    // Held for the whole loop, so two drains cannot mix their events. `recordInputEvent` can reach
    // `startRecord`, which takes this lock again, so it has to be re-entrant.
    FGuard guard(stateLock);
    const InputSink sink = gInputSink.load();
    void* const context = gInputSinkContext.load();
    for (PMidiEvent* each : takeInputEvents())
    {
        // The sink comes before recording because `recordInputEvent` may change the event's time
        // during a count-in.
        if (sink) sink(*this, each, context);
        if (recording.load()) recordInputEvent(each);
        each->releaseRef();
    }
}

// Reads the channel's value, while `recording` is the state that `applyRecordEnable` has put into
// effect. Without the value the answer is false.
bool MMidiTrack::isRecordEnabled() const
{
    UValue* value = channelValue(PMidiChannel::kRecordEnableTag);
    return value && value->getValue() != 0;
}

bool MMidiTrack::isMonitorEnabled() const
{
    UValue* value = channelValue(PMidiChannel::kMonitorTag);
    return value && value->getValue() != 0;
}

// Only writes the channel's value and announces it; the `kMonitoring` flag that thru tests is
// switched in `applyMonitor`.
void MMidiTrack::setMonitor(bool on)
{
    if (UValue* value = channelValue(PMidiChannel::kMonitorTag))
    {
        value->setValue(on ? 1 : 0);
        value->changed(1);
    }
}

void MMidiTrack::applyMonitor(bool on)
{
    if (on)
    {
        flags.fetch_or(uint16(kMonitoring));
        return;
    }
    if (!(flags & kMonitoring)) return;
    // The flag goes first, so that input arriving from now on is no longer put through for
    // monitoring while the queue is drained and the held notes are ended.
    flags.fetch_and(uint16(~kMonitoring));
    drainInputQueue();
    releaseRecordedNotes();
}

void MMidiTrack::applyRecordEnable(bool on)
{
    if (recording.load() == on) return;
    TGTransport* transport = TGTransport::getGlobal();
    if (on)
    {
        recording = true;
        if (transport)
        {
            transport->addRecordListener(this);
            // Record enable while the transport records punches in at once.
            if (transport->isRecording()) startRecord(playPosition());
        }
        return;
    }
    // Off punches out first; neither step holds `stateLock` while the
    // transport's record list is changed.
    stopRecord(playPosition());
    if (transport) transport->removeRecordListener(this);
    // Cleared only after the punch out, so until then input is still put through and drained
    // events still reach `recordInputEvent`.
    recording = false;
    sendRecordedNoteOffs(midiChannel);
}

void MMidiTrack::setRecordEnable(bool on)
{
    UValue* value = channelValue(PMidiChannel::kRecordEnableTag);
    // On means above the minimum. A missing or disabled value, or one already in the wanted state,
    // is left alone and sends no notification.
    if (!value || !value->isEnabled() || (value->getValue() > value->getMin()) == on) return;
    value->setValue(on ? 1 : 0);
    if (isActive()) value->changed(1);
}

// Sends a note-off for each held thru note but leaves `heldNotes` filled, unlike
// `releaseRecordedNotes`. With -1 each note-off stays on its note's own channel.
void MMidiTrack::sendRecordedNoteOffs(int32 onChannel)
{
    std::vector<PMidiEvent*> notes;
    {
        FGuard guard(getTrackLock());
        notes = heldNotes;
        // The sending happens after the lock is released, when another thread may drop a note from
        // the list; the extra reference keeps it alive.
        for (PMidiEvent* each : notes)
            each->retain();
    }
    for (PMidiEvent* note : notes)
    {
        // Channel and status share one byte: a held note on channel 2 gives 0x82, with the same
        // pitch and velocity 0.
        auto* off = new PMidiEvent(uint8(0x80 | note->getChannel()), note->getData1(), 0);
        off->setTime(-1.0);
        off->setFlags(kSentNow);
        if (onChannel != -1) off->setChannel(onChannel);
        off->setSource(static_cast<MTrack*>(this));
        if (midiOutput) midiOutput->sendEvent(off);
        off->releaseRef();
        note->releaseRef();
    }
}

void MMidiTrack::releaseRecordedNotes()
{
    std::vector<PMidiEvent*> notes;
    {
        FGuard guard(getTrackLock());
        // The list's references move into `notes`, so no extra retain is needed, and the release
        // after each note-off is the final one for the list.
        notes = std::exchange(heldNotes, {});
    }
    for (PMidiEvent* note : notes)
    {
        auto* off = new PMidiEvent(uint8(0x80 | note->getChannel()), note->getData1(), 0);
        if (midiChannel >= 0) off->setChannel(midiChannel);
        off->setTime(-1.0);
        off->setFlags(kSentNow);
        off->setSource(static_cast<MTrack*>(this));
        if (midiOutput) midiOutput->sendEvent(off);
        off->releaseRef();
        note->releaseRef();
    }
}

void MMidiTrack::setMidiChannel(int32 newChannel)
{
    // Thru notes end on the channel they sound on.
    releaseRecordedNotes();
    // Must follow the release above, which stamps its note-offs with `midiChannel`. Going from 2
    // to 5, the note-offs still go out on 2; assigned earlier, they would go to 5 and the notes
    // would hang.
    midiChannel = newChannel;
    if (channel) channel->updateInstrumentLink();
    changed(1);
}

// Takes the MIDI channel after that of the track one place earlier in the mixer. If there is no
// such track, the number of MIDI channels in the mixer decides.
void MMidiTrack::chooseDefaultChannel()
{
    PMidiMixerDevice* mixer = PMidiMixerDevice::getInstance();
    const int32 count = mixer ? mixer->countMidiChannels() : 0;
    if (channel && mixer && channel->getMixerIndex() >= 2)
    {
        const int32 wanted = channel->getMixerIndex() - 1;
        for (int32 index = 0; index < count; ++index)
        {
            PMidiChannel* each = mixer->getMidiChannel(index);
            if (!each || each->getMixerIndex() != wanted) continue;
            IMidiChannelTrack* owner = each->getOwnerTrack();
            auto* previous = owner ? dynamic_cast<MMidiTrack*>(owner->getTrackObject()) : nullptr;
            if (!previous) break;
            const int32 before = previous->getMidiChannel();
            // Wraps within the 16 channels: 4 gives 5 and 15 gives 0. A track without a fixed
            // channel (negative) also gives 0.
            setMidiChannel(before < 0 ? 0 : (before + 1) % 16);
            return;
        }
    }
    // The fallback wraps too: with 17 MIDI channels the result is 1.
    setMidiChannel(count % 16);
}

void MMidiTrack::connectInput(PPort* port)
{
    // Sent before the input is cut, because the real note-offs of these notes can no longer arrive
    // from the old port. A null port leaves the input disconnected.
    sendRecordedNoteOffs(-1);
    // The port's delivery is never awaited under the state lock.
    if (midiInput)
    {
        midiInput->disconnectAll();
        if (port) port->connect(midiInput);
    }
    deferChanged(1);
}

void MMidiTrack::setOutput(PPort* destination)
{
    // The player's lock, then the track lock: no pass puts out through the
    // chain while it is rewired.
    FLock* player = playerLock();
    // Locked by hand, so a return added before the unlock at the end would leave the player
    // blocked.
    if (player) player->lock();
    FGuard guard(getTrackLock());
    // Has to come before the disconnect: the note-offs must still travel down the old chain to the
    // device where the notes sound.
    sendRecordedNoteOffs(-1);
    PMidiOutput* out = getOutputPort();
    bool wasSoloed = false;
    if (active && channel && channel->isSoloed())
    {
        // The solo is lifted while the chain is rewired and set again afterwards.
        PSoloManager::instance().setSolo(this, false);
        wasSoloed = true;
    }
    if (out) out->disconnectAll();
    if (channel && midiOutput && !midiOutput->isConnectedTo(channel->getInputPort()))
        midiOutput->connect(channel->getInputPort());
    if (destination && out)
    {
        // The destination chosen last is where the next new track plays.
        PPortID id;
        // Only a plain port whose ID can be read becomes the default for new tracks; other
        // connection types leave the default unchanged.
        if (getConnectionInfo().type == PConnectionInfo::kPort && destination->getID(id))
            setDefaultMidiOutput(id.text8());
        out->connect(destination);
    }
    if (wasSoloed) PSoloManager::instance().setSolo(this, true);
    if (channel) channel->updateInstrumentLink();
    deferChanged(1);
    if (player) player->unlock();
}

// Works through the copies that `sendSlice` and `locate` left behind. Those not yet due at `now`
// stay for a later call, the others update the level and are released.
void MMidiTrack::showDueActivity(double now)
{
    FGuard guard(getTrackLock());
    for (auto it = pendingActivity.begin(); it != pendingActivity.end();)
    {
        PMidiEvent* event = *it;
        // What a track played is due at the clock time of its running time;
        // what was sent now (time -1) is due at once.
        double time = event->getTime();
        if ((event->getFlags() & kSentByTrack) && time >= 0.0)
            if (TGTransport* transport = TGTransport::getGlobal()) time = transport->runningToClockTime(time);
        if (time >= now)
        {
            ++it;
            continue;
        }
        const uint8 status = event->getStatus();
        if (!event->isNoteOn() && status != 0xB0)
            activity.setValue(100);
        else
        {
            UValue* meter = channelValue(PMidiChannel::kMeterTag);
            // The meter is only raised here, never lowered; `stop` sets it back to 0.
            if (meter && meter->getValue() < event->getData2())
            {
                meter->setValue(event->getData2());
                if (UValue* hold = channelValue(PMidiChannel::kMeterHoldTag))
                    hold->setValue(event->getData2());
            }
            activity.setValue(event->getData2());
        }
        if (UValue* volume = channelValue(PMidiChannel::kVolumeTag))
            if (volume->getValue() != -1)
                activity.setValue(int32(double(volume->getValue()) / 127.0 * activity.getValue()));
        // Keeps the activity up until the note ends: due at 2.0 with length 0.5, it holds until
        // 2.5 unless a later end is already set.
        if (time + event->getLength() > activityHoldUntil) activityHoldUntil = time + event->getLength();
        event->releaseRef();
        it = pendingActivity.erase(it);
    }
}
