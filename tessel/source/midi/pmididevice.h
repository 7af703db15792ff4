#pragma once
// PMidiDevice, the base of devices that talk MIDI to the system's ports: on
// activation it connects its MIDI input ports to the system source and its MIDI
// output ports to the system destination named by its settings ("InputDevice"
// and "InputPort", "OutputDevice" and "OutputPort" in the group of the device's
// name); a name that is missing, or a port the system does not have, leaves
// the port unconnected without an error. Deactivation disconnects them.

#include "base/strings/fstring.h"
#include "model/devices/nodes/pdevice.h"

#include <string>
#include <utility>
#include <vector>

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
    // Its MIDI inputs let go of their receivers (waiting for a delivery in
    // progress), since a sender's snapshot may keep the ports beyond it.
    ~PMidiDevice() override;

    const char8* getDeviceKind() override { return "MIDI"; }
    bool activatePorts() override;
    bool deactivatePorts() override;
    // Kind 100: the MIDI setup view; other kinds as PDevice.
    CmObject* createView(int32 kind, int32 flags) override;

    // Connects the MIDI input ports (`input`) or output ports to the system
    // port stored under the device's names; a port without a stored or present
    // system port stays as it is.
    void connectByName(bool input);
    // Stores the names of the system port the inputs or outputs use and
    // connects them to it instead of the one before (what the setup view does
    // when the user picks a port).
    void choosePort(bool input, const char8* device, const char8* port);
};

// Stand-in for the MIDI setup view until the GUI lands: it edits the device's
// input and output port choice.
class PMidiSetupView : public CmObject
{
    CM_DECLARE_CLASS(PMidiSetupView, CmObject)

    // Holds a reference to the device.
    explicit PMidiSetupView(PMidiDevice* device = nullptr);
    PMidiSetupView(const PMidiSetupView& other);
    ~PMidiSetupView() override;

    PMidiDevice* getDevice() const { return device; }
    // What the menus offer: (device, port) of every system source (`input`)
    // or destination, in the backend's order.
    static std::vector<std::pair<std::string, std::string>> getChoices(bool input);
    // The stored choice; empty texts when none.
    std::pair<std::string, std::string> getChoice(bool input) const;
    // Stores the four settings and reconnects.
    void choose(bool input, const char8* deviceName, const char8* portName);

private:
    PMidiDevice* device;
};

// Stand-in for the input port selector view (a label, a help text and a size).
class PMidiInputPortSelector : public CmObject
{
    CM_DECLARE_CLASS(PMidiInputPortSelector, CmObject)

    PMidiInputPortSelector(PMidiDevice* device = nullptr, const char16* label = nullptr,
                           const char16* help = nullptr, int32 width = 0, int32 height = 0);
    PMidiInputPortSelector(const PMidiInputPortSelector& other);
    ~PMidiInputPortSelector() override;

    PMidiDevice* getDevice() const { return device; }
    const FString& getLabel() const { return label; }
    const FString& getHelp() const { return help; }
    int32 getWidth() const { return width; }
    int32 getHeight() const { return height; }
    // The input port choice, as the setup view makes it.
    void choose(const char8* deviceName, const char8* portName);

private:
    PMidiDevice* device;
    FString label;
    FString help;
    int32 width;
    int32 height;
};
