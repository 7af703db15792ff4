#include "midi/channel/pmidimixerdevice.h"

#include "audio/mixer/trackmixer/ptrackmixerdevice.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "midi/channel/pmidichannel.h"

CM_IMPLEMENT_CLASS(PMidiMixerDevice, PMixerDevice, 1);

namespace
{

std::atomic<PMidiMixerDevice*> gMidiMixer{nullptr};
std::atomic<PMidiMixerDevice::SettingsWindowSwitch> gWindowSwitch{nullptr};

FInitializer gMidiMixerStartUp(&PMidiMixerDevice::startUp, "PMidiMixerDevice");

} // namespace

PMidiMixerDevice::PMidiMixerDevice() : PMixerDevice(kDeviceName) {}

PMidiMixerDevice::PMidiMixerDevice(const PMidiMixerDevice& other) : PMixerDevice(other) {}

PMidiMixerDevice::~PMidiMixerDevice()
{
    PMidiMixerDevice* self = this;
    gMidiMixer.compare_exchange_strong(self, nullptr);
}

PMidiChannel* PMidiMixerDevice::getMidiChannel(int32 index)
{
    if (index < 0 || index >= countChannels()) return nullptr;
    return dynamic_cast<PMidiChannel*>(getChannel(index));
}

bool PMidiMixerDevice::addMidiChannel(PMidiChannel* channel)
{
    if (!channel || indexOfChannel(channel) >= 0) return false;
    channel->retain();
    if (addChannel(channel)) return true;
    channel->releaseRef();
    return false;
}

bool PMidiMixerDevice::removeMidiChannel(PMidiChannel* channel)
{
    if (!channel || indexOfChannel(channel) < 0) return false;
    if (!removeChannel(channel)) return false;
    // A window left open would go on showing a channel no track plays; as
    // an audio channel's, it closes with the channel leaving the mixer.
    channel->closeEditor();
    channel->releaseRef();
    return true;
}

void PMidiMixerDevice::selectChannel(PDeviceNode* channel, bool select, int32 mode)
{
    PMixerDevice::selectChannel(channel, select, mode);
    if (!channel || !select) return;
    if (SettingsWindowSwitch function = gWindowSwitch.load(std::memory_order_acquire)) function(channel);
}

// The audio mixer calls the hook, and its tests set it, from programs that
// link no MIDI library: the setter stays in the header, and the device marks
// the seam where it installs its own hook.
QUIVRA_SEAM(pMidiMixerDeviceSetUpdateHookSeam, "PMidiMixerDevice::setUpdateHook", "tessel_midi");

QUIVRA_SEAM(pMidiMixerDeviceSetSettingsWindowSwitchSeam, "PMidiMixerDevice::setSettingsWindowSwitch",
            "tessel_app");

void PMidiMixerDevice::setSettingsWindowSwitch(SettingsWindowSwitch function)
{
    pMidiMixerDeviceSetSettingsWindowSwitchSeam.setInstalled(function != nullptr);
    gWindowSwitch.store(function, std::memory_order_release);
}

void PMidiMixerDevice::audioMixerChanged(CmObject* device, int32 code)
{
    lastSender.store(device);
    lastCode.store(code);
    updates.fetch_add(1);
    deferChanged(code);
}

void PMidiMixerDevice::hook(CmObject* device, int32 code)
{
    if (PMidiMixerDevice* mixer = getInstance()) mixer->audioMixerChanged(device, code);
}

PMidiMixerDevice* PMidiMixerDevice::getInstance()
{
    return gMidiMixer.load(std::memory_order_acquire);
}

void PMidiMixerDevice::startUp()
{
    if (!gMidiMixer.load())
    {
        auto* made = new PMidiMixerDevice;
        PMidiMixerDevice* expected = nullptr;
        if (!gMidiMixer.compare_exchange_strong(expected, made)) made->releaseRef();
    }
    setUpdateHook(&PMidiMixerDevice::hook);
    pMidiMixerDeviceSetUpdateHookSeam.setInstalled(true);
    // The track mixer merges this device's channels with the audio mixer's.
    PTrackMixerDevice::setMidiMixer(gMidiMixer.load());
}

void PMidiMixerDevice::shutDown()
{
    if (getUpdateHook() == &PMidiMixerDevice::hook)
    {
        setUpdateHook(nullptr);
        pMidiMixerDeviceSetUpdateHookSeam.setInstalled(false);
    }
    if (PTrackMixerDevice::getMidiMixer() == gMidiMixer.load()) PTrackMixerDevice::setMidiMixer(nullptr);
    if (PMidiMixerDevice* mixer = gMidiMixer.exchange(nullptr)) mixer->releaseRef();
}
