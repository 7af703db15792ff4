#pragma once
// PMidiDevice, the base of devices that talk MIDI to the system's ports: on
// activation it connects its MIDI input ports to the system source and its MIDI
// output ports to the system destination named by its settings ("InputDevice"
// and "InputPort", "OutputDevice" and "OutputPort" in the group of the device's
// name); a name that is missing, or a port the system does not have, leaves
// the port unconnected without an error. Deactivation disconnects them.

#include "base/strings/fstring.h"
#include "gui/views/uview.h"
#include "midi/pmidiportchooser.h"
#include "model/devices/nodes/pdevice.h"

#include <string>
#include <utility>
#include <vector>

class UStringListValue;

class PMidiDevice : public PDevice, public PMidiPortChooser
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
    void choosePort(bool input, const char8* device, const char8* port) override;
    std::pair<std::string, std::string> getPortChoice(bool input) const override;
};

// The views that choose the system ports of a MIDI device. Each row is a
// label and an option menu over the system's sources (inputs) or
// destinations: "Not Connected" first, then the ports in the backend's order.
// Picking an entry stores the device's two settings of that direction and
// reconnects at once (`choose`, through PMidiDevice::choosePort). A stored
// port the system lacks now stays the selection, shown as "Missing: ...", so
// opening the view and closing it again loses nothing. The menus follow the
// ports that come and go while the view is open. The views hold a reference
// to the device.
class PMidiPortChoiceView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(PMidiPortChoiceView, UView)

    static constexpr int32 kRowHeight = 20;
    static constexpr int32 kMargin = 4;
    static constexpr int32 kLabelWidth = 80;
    static constexpr int32 kMenuWidth = 160;

    ~PMidiPortChoiceView() override;
    // Not copied: the rows' values and menus belong to the shown view.
    CmObject* clone() const override { return nullptr; }

    PDevice* getDevice() const { return device; }
    // What the menus offer: (device, port) of every system source (`input`)
    // or destination, in the backend's order.
    static std::vector<std::pair<std::string, std::string>> getChoices(bool input);
    // The stored choice; empty texts when none.
    std::pair<std::string, std::string> getChoice(bool input) const;
    // Stores the two settings of the direction and reconnects; empty texts
    // leave that direction unconnected.
    void choose(bool input, const char8* deviceName, const char8* portName);

    // The menu value of the row of a direction (null without that row): its
    // entries are "Not Connected", the choices, and the missing stored port.
    UStringListValue* getMenuValue(bool input) const;
    // The text of an entry: "device - port".
    static void entryText(const std::string& device, const std::string& port, Veltraxon::String& out);

    // A pick in a menu; a change of the system's ports refills the menus.
    void update(CmObject* sender, int32 code) override;
    using UView::update;

protected:
    PMidiPortChoiceView(const Veltraxon::Rect& frame, PMidiDevice* device);
    // `chooser` is a part of `device`. Without `retain` the view holds no
    // reference: the device closes the window that shows the view before it
    // goes.
    PMidiPortChoiceView(const Veltraxon::Rect& frame, PDevice* device, PMidiPortChooser* chooser,
                        bool retain = true);
    // Adds the row of a direction: the label over `labelRect`, the menu over
    // `menuRect`, the help text as both tool tips.
    void addRow(bool input, const char16* label, const URect& labelRect, const URect& menuRect,
                const char16* help);

private:
    struct Row
    {
        UStringListValue* value = nullptr;
        // (device, port) of entry i + 1; entry 0 is "Not Connected".
        std::vector<std::pair<std::string, std::string>> entries;
    };
    // Rebuilds the row's entries from the system's ports and the stored
    // choice, selecting that choice.
    void fill(bool input);
    Row& row(bool input) { return rows[input ? 0 : 1]; }
    const Row& row(bool input) const { return rows[input ? 0 : 1]; }

    PDevice* device;
    PMidiPortChooser* chooser;
    bool retained;
    Row rows[2];
    bool filling = false;
};

// The device's setup view (editor kind 100): a row for its MIDI inputs and
// one for its MIDI outputs, each only when the device has such ports.
class PMidiSetupView : public PMidiPortChoiceView
{
    CM_DECLARE_CLASS_IDENTITY(PMidiSetupView, PMidiPortChoiceView)

    explicit PMidiSetupView(PMidiDevice* device);
    // For a device that keeps its ports itself; `chooser` is a part of it.
    PMidiSetupView(PDevice* device, PMidiPortChooser* chooser, bool retain = true);
};

// One input row with a label and a help text, sized by the caller: a label
// above the menu when the view is two rows high, beside it otherwise (the
// time code reader's view 101 is 32 high and 160 wide).
class PMidiInputPortSelector : public PMidiPortChoiceView
{
    CM_DECLARE_CLASS_IDENTITY(PMidiInputPortSelector, PMidiPortChoiceView)

    PMidiInputPortSelector(PMidiDevice* device, const char16* label, const char16* help, int32 height,
                           int32 width);

    const FString& getLabel() const { return label; }
    const FString& getHelp() const { return help; }
    // The input choice, as the setup view makes it.
    void choose(const char8* deviceName, const char8* portName)
    {
        PMidiPortChoiceView::choose(true, deviceName, portName);
    }

private:
    FString label;
    FString help;
};
