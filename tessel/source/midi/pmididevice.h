#pragma once
// PMidiDevice, the base of devices that talk MIDI to the system's ports: on
// activation it connects its MIDI input ports to the system source and its MIDI
// output ports to the system destination named by its settings ("InputDevice"
// and "InputPort", "OutputDevice" and "OutputPort" in the group of the device's
// name); a name that is missing, or a port the system does not have, leaves
// the port unconnected without an error. Deactivation disconnects them.

#include "model/devices/nodes/pdevice.h"

class PMidiDevice : public PDevice
{
    CM_DECLARE_CLASS(PMidiDevice, PDevice)

    static constexpr const char8* kInputDevice = "InputDevice";
    static constexpr const char8* kInputPort = "InputPort";
    static constexpr const char8* kOutputDevice = "OutputDevice";
    static constexpr const char8* kOutputPort = "OutputPort";
    // Editor kinds: the MIDI setup view, and the input port selector.
    static constexpr int32 kSetupView = 100;
    static constexpr int32 kInputSelectorView = 101;

    // `flags` are ORed into the node flags.
    explicit PMidiDevice(const char8* name = nullptr, uint32 flags = 0);
    PMidiDevice(const PMidiDevice& other);

    const char8* getDeviceKind() override { return "MIDI"; }
    bool activatePorts() override;
    bool deactivatePorts() override;
    // Kind 100: the MIDI setup view; other kinds as PDevice.
    CmObject* createView(int32 kind, int32 flags) override;

    // Connects the MIDI ports again by the stored names (the setup changed).
    void connectByName();
};
