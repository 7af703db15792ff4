#pragma once
// PMidiMixerDevice, the MIDI mixer: the one device whose channels are the MIDI
// channels of the tracks, in mixer order, with the selection every mixer
// device has.
//
// The audio mixer tells it, through its update hook, when its own channel set
// changed in a way the MIDI mixer shows (all channels removed, a group or
// effect-return channel gone): (mixer device, 1). The hook is a plain static
// here, so that the audio layer reaches it without linking the MIDI layer;
// the MIDI mixer's start-up installs it. Without one nothing is told.
//
// Selecting a channel with `select` also makes the first open channel
// settings window show that channel; the windows live above this layer, so
// that step goes through a seam the window layer installs.

#include "audio/mixer/pmixerdevice.h"
#include "base/object/cmobject.h"

#include <atomic>

class PMidiChannel;

class PMidiMixerDevice : public PMixerDevice
{
    CM_DECLARE_CLASS(PMidiMixerDevice, PMixerDevice)

    static constexpr const char8* kDeviceName = "MIDI Mixer";
    // The change code the audio mixer sends.
    static constexpr int32 kChannelsChanged = 1;

    // (device that changed, change code)
    using UpdateHook = void (*)(CmObject* device, int32 code);
    // Switches the first open settings window to the channel.
    using SettingsWindowSwitch = void (*)(PDeviceNode* channel);

    PMidiMixerDevice();
    PMidiMixerDevice(const PMidiMixerDevice& other);
    ~PMidiMixerDevice() override;

    // ----- The channels -----
    int32 countMidiChannels() { return countChannels(); }
    // No reference added; null outside.
    PMidiChannel* getMidiChannel(int32 index);
    // Adds a reference of the mixer's own.
    bool addMidiChannel(PMidiChannel* channel);
    // Closes the channel's settings window and drops the mixer's reference;
    // false when the channel is not here.
    bool removeMidiChannel(PMidiChannel* channel);

    // As every mixer device; with `select` the first open settings window
    // switches to the channel.
    void selectChannel(PDeviceNode* channel, bool select, int32 mode) override;
    static void setSettingsWindowSwitch(SettingsWindowSwitch function);

    // What the audio mixer's notices did: how many arrived, and the last
    // sender and code.
    int32 getUpdateCount() const { return updates.load(); }
    CmObject* getLastUpdateSender() const { return lastSender.load(); }
    int32 getLastUpdateCode() const { return lastCode.load(); }
    // A change of the audio mixer's channels; a deferred change notice follows.
    void audioMixerChanged(CmObject* device, int32 code);

    // The one MIDI mixer; null before the start-up made it.
    static PMidiMixerDevice* getInstance();
    // Makes it (once) and installs the update hook.
    static void startUp();
    // Takes the instance down again (tests, program end).
    static void shutDown();

    // ----- The hook the audio mixer calls -----
    static void setUpdateHook(UpdateHook hook) { updateHook.store(hook, std::memory_order_release); }
    static UpdateHook getUpdateHook() { return updateHook.load(std::memory_order_acquire); }
    // Passes the change on when a hook is installed.
    static void notifyUpdate(CmObject* device, int32 code)
    {
        if (UpdateHook hook = getUpdateHook()) hook(device, code);
    }

private:
    static void hook(CmObject* device, int32 code);

    static inline std::atomic<UpdateHook> updateHook{nullptr};
    std::atomic<int32> updates{0};
    std::atomic<CmObject*> lastSender{nullptr};
    std::atomic<int32> lastCode{0};
};
