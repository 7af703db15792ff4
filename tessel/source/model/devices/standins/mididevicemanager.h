#pragma once
// The manager of the MIDI device definitions as the players meet it: the
// devices in their order, the messages "Trigger" (playback starts) and
// "Flush Ports" (it stopped), and every play slice a pass made. No device
// definitions exist yet, so it holds none; the MIDI device definitions take
// this class over.

#include "base/messages/fmessage.h"
#include "model/devices/standins/mididevicenode.h"

namespace Midi::Device
{

class Manager
{
public:
    static Manager& instance()
    {
        static Manager manager;
        return manager;
    }

    int32 countDevices() const { return 0; }
    Device* getDevice(int32 /*index*/) const { return nullptr; }

    // The message to every device, in device order.
    void sendMessage(FMessage& message)
    {
        for (int32 i = 0; i < countDevices(); ++i)
            if (Device* device = getDevice(i)) device->notify(message);
    }

    // One play slice of a pass for a device (the slice record of the player
    // that made it; the device reads it during the call).
    static void playSlice(Device* /*device*/, const void* /*slice*/) {}
};

} // namespace Midi::Device
