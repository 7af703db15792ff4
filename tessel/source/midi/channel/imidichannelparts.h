#pragma once
// What a MIDI channel deals with besides itself: the track that owns it, the
// effects in its slots, the slice record the MIDI player hands down, and the
// offline renderer that takes the chain's output while a MIDI function renders.
//
// The channel only knows these narrow faces, so that the MIDI track, the
// effect base and the export handler (each built on the channel) implement
// them without the channel depending on their classes.

#include "base/object/ftypes.h"
#include "platform/threads/nonblocking.h"

#include <atomic>
#include <cstdint>

class CmObject;
class FMessage;
class IMidiEventReceiver;
class PDevice;
class PMidiChannel;
class PMidiEvent;
class PPort;

// The track side of a MIDI channel.
class IMidiChannelTrack
{
public:
    // The object the channel registers with as a dependent; not held.
    virtual CmObject* getTrackObject() = 0;
    // The track's MIDI channel, 0-15.
    virtual int32 getTrackMidiChannel() = 0;
    // The track's mute flag (its output is off).
    virtual bool isTrackMuted() = 0;
    // The receivers of what arrives at the track's MIDI input (step input,
    // selection by played notes); not held.
    virtual void addMidiReceiver(IMidiEventReceiver* receiver) = 0;
    virtual void removeMidiReceiver(IMidiEventReceiver* receiver) = 0;

protected:
    ~IMidiChannelTrack() = default;
};

// The record of one playback slice as the channel's effects read it; the
// MIDI player makes it. Times in ticks unless said otherwise.
struct PMidiSliceRecord
{
    uint8 chase = 0;     // the automation reader moves to the start first
    uint8 cycleEnd = 0;  // the slice ends at the right locator
    uint8 cycleJump = 0; // the slice begins after a jump back to the cycle start
    double start = 0.0;
    double end = 0.0;
    double displayOffset = 0.0; // seconds, added to the meters' event times
    double bound = 0.0;         // direct output earlier than this goes out now
};

// An effect as the channel holds it in a slot: a device with input port 0 and
// output port 0, driven by the slice protocol's messages (`notify`), which it
// hands on to the devices behind its output port.
class IMidiSlotEffect
{
public:
    virtual PDevice* getEffectDevice() = 0;
    // The channel takes the effect into a slot (index -1 keeps the old index).
    virtual void attach(PMidiChannel* owner, int32 index, bool isInsert, bool isSend) = 0;
    virtual bool activate() = 0;
    virtual bool deactivate() = 0;
    // The effect's time-ordered output due before the slice's bound goes out
    // through output port 0; the player thread calls it after the slice.
    virtual void deliverOutput(const PMidiSliceRecord& slice) = 0;
    // Everything queued for output is dropped (transport stop).
    virtual void resetOutput() = 0;

protected:
    ~IMidiSlotEffect() = default;
};

// A device that takes the values of its automation lanes as the automation
// reader plays them: the MIDI channel, and effects that take automation.
class IMidiAutomationHandler
{
public:
    // The lane of `tag` has the normalised value `value` at `time` (transport
    // seconds; negative: now). Player thread. True when the device took it.
    virtual bool automationValue(double time, int32 tag, double value) QUIVRA_NONBLOCKING = 0;

protected:
    ~IMidiAutomationHandler() = default;
};

// The offline renderer of a MIDI merge or export: while one is active, the
// channels' chains put their output into it instead of their ports.
class IMidiOfflineRenderer
{
public:
    // Takes the event (the caller keeps its reference).
    virtual void receive(PMidiEvent* event) = 0;
    virtual bool includesInserts() = 0;
    virtual bool includesSends() = 0;
    virtual bool playsAutomation() = 0;
    // The track it renders; null for all.
    virtual CmObject* getRenderedTrack() = 0;

protected:
    ~IMidiOfflineRenderer() = default;
};

// The active offline renderer, null while none runs; not held.
IMidiOfflineRenderer* activeOfflineRenderer();
void setActiveOfflineRenderer(IMidiOfflineRenderer* renderer);
