#pragma once
// MDeviceTrackEvent, the track of a device of its own rather than of recorded
// material: a group, effect, input, output or instrument mixer channel, a
// plug-in device or a MIDI device definition. The track data object owns the
// device; the track keeps its name and the device's name equal (in both
// directions), carries a kind number derived from the device, and leaves the
// project, without an undo step, when its device goes away.
//
// The two edit-solo tasks solo the audio-producing tracks while an editor
// plays a selection, and take back exactly the solos they made (marked 'Edit').

#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtrackwalk.h"

class PConnectionInfo;

class MDeviceTrackEvent : public MTrackEvent
{
    CM_DECLARE_CLASS(MDeviceTrackEvent, MTrackEvent)

    // Device-track kinds.
    enum Kind : int32
    {
        kUnknown = 0,
        kGroupChannel = 1,
        kEffectDevice = 2,
        kInputOutputChannel = 3,
        kInstrumentChannel = 4,
        kInstrumentDevice = 5,
        kInterAppChannel = 6,
        kEffectChannel = 7,
        kMidiDevice = 8,
    };

    // Int-ID attributes (never stored, never copied).
    static constexpr uint32 kMinRowsId = fourCharId("MinR");
    static constexpr uint32 kEditSoloId = fourCharId("Edit");

    // Kind 0, not recordable, 'MinR'.
    MDeviceTrackEvent();
    // A new track data object for the root and the record, an empty list node
    // and a new automation node, all in the root.
    MDeviceTrackEvent(MRoot* root, const PConnectionInfo& connection, int32 kind);
    // Around a new track data object that takes over the source's device (the
    // conversion of older files); the source's automation node when it has
    // one, else a new one.
    explicit MDeviceTrackEvent(MTrack* source);
    MDeviceTrackEvent(const MDeviceTrackEvent& other);
    // Stops listening to the device.
    ~MDeviceTrackEvent() override;

    // ----- Overrides, in slot order -----
    void update(CmObject* sender, int32 code) override;
    bool refreshContent() override;
    bool invalidateContexts() override;
    // The device's name first, then the track's.
    void setName(const char16* name) override;
    // The device's name while there is a device.
    const char16* getName() const override;
    // Never for kinds 4 and 5.
    bool isTrackRemovable() override;
    // The channel's solo part when the device is a channel.
    PSoloHandler* getSoloHandler() const override;
    // "MDeviceTrackEvent", then the track's names.
    bool isKindOf(const char8* kind) const override;

    // ----- Own operations -----
    // The track's device (its track data object's channel); null without.
    CmObject* getDevice() const;
    int32 getKind() const { return kind; }
    void setKind(int32 value) { kind = value; }
    // The kind a device gives its track; 0 for anything unknown.
    static int32 classifyDevice(CmObject* device);

private:
    void markRows();
    // The name value (tag 1024) of the device; null without.
    UValue* getNameValue() const;
    // Sets the track's (the child node's) name without touching the device.
    void takeDeviceName();
    // Removes this track and its automation tracks without undo entry, then
    // the folder it leaves empty.
    void removeFromProject();

    // Ends the dependence on the device and its name value.
    void stopListening();

    int32 kind = kUnknown;
    // The device whose notices (and name value) the track hears; not held.
    CmObject* listenedDevice = nullptr;
};

// Solos the audio-producing tracks for editing: device, instrument and audio
// tracks whose channel processes; each solo it makes is marked 'Edit'.
class MSetEditSoloForAudio : public MTraversalTask
{
public:
    int32 visit(MEvent* event, MContext* context) override;
};

// Takes back the solos marked 'Edit' and removes every mark.
class MResetEditSoloForAudio : public MTraversalTask
{
public:
    int32 visit(MEvent* event, MContext* context) override;
};
