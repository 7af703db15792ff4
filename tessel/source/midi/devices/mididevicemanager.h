#pragma once
// The manager of the MIDI device definitions, a device of the studio named
// "Midi Device Manager". The definitions are its child nodes; it also owns
// the Roland checksum and the sorted registry of named creators that equal
// messages of all definitions share. Activation reads every definition from
// the settings file "Midi Devices" (the user's copy, else the one that comes
// with the program); deactivation writes them back and lets them go.
//
// The players meet it through the devices in their order, the messages
// "Trigger" (playback starts) and "Flush Ports" (it stopped), and every play
// slice a pass made. The message model meets it through the global manager,
// which the constructor sets and the destructor clears.

#include "base/messages/fmessage.h"
#include "midi/devices/mididevicenode.h"

#include <vector>

namespace Midi::Message
{
class Creator;
class NamedCreator;
class Checksum;
} // namespace Midi::Message

namespace Midi::Device
{

class Manager : public PDevice
{
    MIDI_QUALIFIED_CLASS(Manager, PDevice, "Midi::Device::Manager")

public:
    // The leaf name of the definitions file in the settings folders.
    static constexpr const char16* kFileName = u"Midi Devices";
    // A definitions file that could not be read is copied to this name
    // before anything else happens to it.
    static constexpr const char16* kUnreadableFileName = u"Midi Devices (unreadable)";

    // Becomes the global manager.
    Manager();
    // Shares the checksum and the creators, each with a reference of its own;
    // no devices. Leaves the global manager alone.
    Manager(const Manager& other);
    Manager& operator=(const Manager&) = delete;
    ~Manager() override;

    // The global manager, or an empty one that no definition ever joins
    // while there is none (the players ask it unconditionally).
    static Manager& instance();

    // The manager the message model registers with and reads checksums from;
    // none until one is made.
    static Manager* getGlobal() { return global; }
    static void setGlobal(Manager* manager) { global = manager; }

    // ----- The definitions -----
    int32 countDevices() const;
    Device* getDevice(int32 index) const;
    // Takes over the caller's reference and activates the device.
    bool addDevice(Device* device);
    // Deactivates and releases the device; false when it is not one of ours.
    bool removeDevice(Device* device);
    bool removeDeviceAt(int32 index);
    void removeAllDevices();

    // The message to every device, in device order.
    void sendMessage(FMessage& message)
    {
        for (int32 i = 0; i < countDevices(); ++i)
            if (Device* device = getDevice(i)) device->notify(message);
    }

    // One play slice of a pass for a device (the slice record of the player
    // that made it; the device reads it during the call).
    static void playSlice(Device* device, const void* slice);

    // ----- PDevice -----
    // Reads the definitions file, starts the MIDI player, then the own ports.
    bool activatePorts() override;
    // Writes the definitions file (unless reading it failed), lets every
    // device go, stops the MIDI player, then the own ports.
    bool deactivatePorts() override;
    // The manager's window content: a list of one row per definition, where a
    // click on a row opens that definition's "Setup" window
    // (mididevicesetupview.cpp). Any kind.
    CmObject* createView(int32 kind, int32 flags) override;
    // The manager's window: brought to the front when open, else made.
    static constexpr const char16* kWindowTitle = u"MIDI Device Manager";
    UWindow* openWindow();
    MIDI_MESSAGE_STORED

    // ----- The definitions file -----
    // Reads the definitions from the user's file, else the program's. A file
    // that exists but does not read whole is copied aside and kept: the
    // manager then never writes over it.
    bool loadDefinitions();
    // Through a temporary file that replaces the user's file only when
    // complete; refused after a failed read.
    bool saveDefinitions();
    bool didReadFail() const { return readFailed; }

    // ----- Creators and checksum -----
    // The one checksum object stored creators refer to by index 0.
    Midi::Message::Checksum* getRolandChecksum() const { return rolandChecksum; }

    // Named creators in creator order, each held with a reference.
    int32 countCreators() const { return static_cast<int32>(creators.size()); }
    Midi::Message::NamedCreator* getCreatorAt(int32 index) const;
    // Inserted in order, also beside an equivalent one.
    void registerCreator(Midi::Message::NamedCreator* creator);
    void unregisterCreator(Midi::Message::NamedCreator* creator);
    void removeAllCreators();
    // A new reference to the registered creator equivalent to `creator` (the
    // creator itself when it is named); with `create` a new one named after
    // its bytes joins the registry when none is found.
    Midi::Message::NamedCreator* findNamedCreator(Midi::Message::Creator* creator, bool create);

private:
    struct Detached
    {
    };
    // An empty manager beside instance(): never global.
    explicit Manager(Detached);

    static inline Manager* global = nullptr;
    Midi::Message::Checksum* rolandChecksum;
    std::vector<Midi::Message::NamedCreator*> creators;
    bool readFailed = false;
};

} // namespace Midi::Device
