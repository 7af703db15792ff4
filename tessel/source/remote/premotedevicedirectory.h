#pragma once
// The devices a remote's banks can name, and the names they go by. Loaded
// instruments of the mixer's slots often share a display name, so they get
// unique names ("N", "N 2", "N 3") in slot order; the table is shared by all
// remotes and rebuilt lazily once a bank activation marked it changed, so the
// numbers follow instruments added or removed since.

#include "base/object/ftypes.h"
#include "base/strings/vstring.h"

#include <string>
#include <utility>
#include <vector>

class PDevice;
class PDeviceNode;
class PUniRemoteBank;
struct UniValueAddress;

class PRemoteDeviceDirectory
{
public:
    // A device whose channels carry their own numbers, which addresses use.
    static constexpr const char8* kNumberedChannelsDevice = "Mirelo Lumbrecht";

    // The studio's device of that display name, else the first loaded
    // instrument of the mixer's slots under that name, else the studio's
    // device at that path.
    static PDevice* findDeviceByName(const char8* name);
    static std::string getLookupName(PDevice* device);
    static std::string getDisplayName(PDevice* device);
    // The channel of a device an address number names: its index, or on the
    // numbered device the channel carrying that number.
    static PDeviceNode* getChannel(PDevice* device, int32 number);
    // The studio's devices, then the loaded instruments of the mixer's slots.
    static int32 getAddressableDeviceCount();
    static PDevice* getAddressableDevice(int32 index);
    // The bank panel's device and channel columns; false when the text is
    // only the address's number.
    static bool getEntryDeviceText(const PUniRemoteBank& bank, const UniValueAddress& address,
                                   Veltraxon::String& text);
    static bool getEntryChannelText(const PUniRemoteBank& bank, const UniValueAddress& address,
                                    Veltraxon::String& text);

    // A bank activation marks the names for a rebuild at the next question.
    static void markChanged();
    // Empties the table and clears the mark (at exit).
    static void clear();

private:
    static void rebuildIfChanged();
    static std::vector<PDevice*> loadedInstruments();
    static const std::string* nameOf(PDevice* device);
};
