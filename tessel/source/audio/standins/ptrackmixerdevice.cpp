#include "audio/standins/ptrackmixerdevice.h"

namespace
{
PTrackMixerDevice* gTrackMixerDevice = nullptr;
}

PTrackMixerDevice::PTrackMixerDevice() : PMixerDevice("Track Mixer") {}

PTrackMixerDevice::~PTrackMixerDevice()
{
    if (gTrackMixerDevice == this) gTrackMixerDevice = nullptr;
}

PTrackMixerDevice* PTrackMixerDevice::getInstance()
{
    return gTrackMixerDevice;
}

PTrackMixerDevice* PTrackMixerDevice::setInstance(PTrackMixerDevice* device)
{
    PTrackMixerDevice* before = gTrackMixerDevice;
    gTrackMixerDevice = device;
    return before;
}
