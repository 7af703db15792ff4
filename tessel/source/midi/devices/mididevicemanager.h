#pragma once
// The manager of the MIDI device definitions. The players meet it through the
// devices in their order, the messages "Trigger" (playback starts) and
// "Flush Ports" (it stopped), and every play slice a pass made; the message
// model meets it through the global manager, which owns the Roland checksum
// and the sorted registry of named creators that equal messages share.
// Device definitions themselves do not exist yet, so it holds none.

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

class Manager
{
public:
    Manager();
    ~Manager();
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    static Manager& instance()
    {
        static Manager manager;
        return manager;
    }

    // The manager the message model registers with and reads checksums from;
    // none until one is installed.
    static Manager* getGlobal() { return global; }
    static void setGlobal(Manager* manager) { global = manager; }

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
    static inline Manager* global = nullptr;
    Midi::Message::Checksum* rolandChecksum;
    std::vector<Midi::Message::NamedCreator*> creators;
};

} // namespace Midi::Device
