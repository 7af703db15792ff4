#pragma once
// The track mixer device as far as the audio mixer needs it until the mixer
// windows exist: the one device, reachable through a program-wide pointer,
// to which the audio mixer hands the "Mixer" commands it does not carry out
// itself (window commands such as "Windows: Close All"). It owns no channel
// and takes no command of its own yet; what a command handler of the windows
// layer answers is its `notify`, which the mixer windows' class takes over
// with this name. Tests install a device of their own to see and answer the
// commands.

#include "audio/mixer/pmixerdevice.h"

class PTrackMixerDevice : public PMixerDevice
{
    CM_DECLARE_CLASS_IDENTITY(PTrackMixerDevice, PMixerDevice)

public:
    PTrackMixerDevice();
    PTrackMixerDevice(const PTrackMixerDevice&) = delete;
    PTrackMixerDevice& operator=(const PTrackMixerDevice&) = delete;
    // Stops being the program's device when it was.
    ~PTrackMixerDevice() override;
    CmObject* clone() const override { return nullptr; }

    // The program's track mixer device, not held; null when none.
    static PTrackMixerDevice* getInstance();
    // Answers the device installed before.
    static PTrackMixerDevice* setInstance(PTrackMixerDevice* device);
};
