#pragma once
// PMidiPlugDevice, "MIDI Plug-In Device": the one MIDI device through which
// MIDI plug-ins send to the studio, on its output port "MIDI Plug-Ins Port"
// (kind "virtual"). The first plug-in host makes it and adds it to the
// studio; every host holds it (`acquire`/`relinquish`, GUI thread), and the
// last one to go takes it out of the studio again.

#include "midi/pmididevice.h"

class PMidiOutput;

class PMidiPlugDevice : public PMidiDevice
{
    CM_DECLARE_CLASS(PMidiPlugDevice, PMidiDevice)

    static constexpr const char8* kDeviceName = "MIDI Plug-In Device";
    static constexpr const char8* kPortName = "MIDI Plug-Ins Port";
    // Hidden, made by the program and not written into the device list; removable.
    static constexpr uint32 kStudioFlags = 0x202;

    PMidiPlugDevice();
    PMidiPlugDevice(const PMidiPlugDevice& other);
    ~PMidiPlugDevice() override;

    // The shared device, made (and added to the studio) for the first holder.
    static PMidiPlugDevice* acquire();
    // The last holder's call removes it from the studio and lets it go.
    static void relinquish();
    // The shared device while some host holds it; null otherwise.
    static PMidiPlugDevice* getInstance();
    static int32 countHolders();

    PMidiOutput* getOutput() const { return output; }

private:
    PMidiOutput* output = nullptr;
};
