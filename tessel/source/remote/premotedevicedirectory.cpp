/*
 * Answers which device or channel a remote address means, and which text stands for it. Devices
 * come from two sources, PStudio and the plug-ins in the mixer's slots, and both the search and
 * the index count take the studio first. Names of slot instruments come from a static table:
 * markChanged() only sets a flag, and the next nameOf() call that gets an instrument rebuilds the
 * table before reading it. The two text methods go from the bank's stored name to a device, then
 * to its title, and fall back to the bare number.
 */
#include "remote/premotedevicedirectory.h"

#include "audio/channels/aslot.h"
#include "audio/mixer/qebmixerdevice.h"
#include "base/containers/cmarray.h"
#include "base/object/finitializer.h"
#include "model/devices/channels/pchannel.h"
#include "model/devices/nodes/pdevice.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "model/devices/studio/pstudio.h"
#include "remote/puniremotebank.h"
#include "remote/remotetext.h"

using RemoteText::utf8Of;

namespace
{

struct Directory
{
    // The devices are only compared, never used: a removed instrument's
    // entry stays until the next rebuild without keeping the plug-in alive.
    std::vector<std::pair<PDevice*, std::string>> names;
    bool changed = false;
};

// Built on first use, so it does not depend on the order in which static objects of other sources
// are set up.
Directory& directory()
{
    static Directory shared;
    return shared;
}

void releaseNames(Directory& table)
{
    // clear() alone would keep the vector's capacity; shrink_to_fit() asks for that memory back
    // too.
    table.names.clear();
    table.names.shrink_to_fit();
}

FTerminator gDirectoryTerminator(&PRemoteDeviceDirectory::clear, "PRemoteDeviceDirectory");

// The isA() test must come before the cast, since getKind() is read from the object as a
// QebCtrlEffect. Effects of other kinds are refused and so go by their plain title.
bool isInstrumentPlugin(PDevice* device)
{
    if (!device || !device->isA("QebCtrlEffect")) return false;
    const int32 kind = static_cast<QebCtrlEffect*>(device)->getKind();
    return kind == QebCtrlEffect::kSynthSlot || kind == QebCtrlEffect::kInstrumentSlot;
}

std::string titleOf(PDeviceNode* node)
{
    return node ? utf8Of(node->getTitleString()) : std::string();
}

} // namespace

// Collected anew from the mixer on each call, so the result is independent of the name table and
// may differ from it until the next rebuild. Empty without a mixer; slots that are no APluginSlot
// or hold no plug-in are skipped. The pointers are borrowed.
std::vector<PDevice*> PRemoteDeviceDirectory::loadedInstruments()
{
    std::vector<PDevice*> devices;
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    if (!mixer) return devices;
    CmArray slots;
    slots.ownership = 0;
    mixer->collectInstrumentSlots(slots, QEBMixerDevice::kRackSlots | QEBMixerDevice::kChannelSlots);
    for (int32 i = 0; i < slots.count(); ++i)
        if (auto* slot = dynamic_cast<APluginSlot*>(slots.at(i)))
            if (QebCtrlEffect* plugin = slot->getPluginDevice()) devices.push_back(plugin);
    return devices;
}

// Marking is cheap: several marks between two name queries cost a single rebuild.
void PRemoteDeviceDirectory::markChanged()
{
    directory().changed = true;
}

void PRemoteDeviceDirectory::clear()
{
    releaseNames(directory());
    directory().changed = false;
}

// Must run before the table is read. Until the first mark the table is empty, and names then fall
// back to the device titles.
void PRemoteDeviceDirectory::rebuildIfChanged()
{
    Directory& table = directory();
    if (!table.changed) return;
    releaseNames(table);
    for (PDevice* device : loadedInstruments())
        table.names.emplace_back(device, titleOf(device));
    // Later namesakes of a name are numbered from 2 on, in slot order.
    for (std::size_t i = 0; i < table.names.size(); ++i)
    {
        // A copy, not a reference. Three instruments titled "Bass" become "Bass", "Bass 2" and
        // "Bass 3": the first pass keeps entry 0 and hands out k = 2 and k = 3 to the entries
        // behind it.
        const std::string base = table.names[i].second;
        int32 k = 2;
        for (std::size_t j = i + 1; j < table.names.size(); ++j)
            if (table.names[j].second == base) table.names[j].second = base + " " + std::to_string(k++);
    }
    table.changed = false;
}

// The pointer leads into the shared table and is good until the next rebuild or clear(), so
// callers copy the string at once. Null for a device that is no slot instrument or was not loaded
// at the last rebuild.
const std::string* PRemoteDeviceDirectory::nameOf(PDevice* device)
{
    if (!isInstrumentPlugin(device)) return nullptr;
    rebuildIfChanged();
    for (const auto& entry : directory().names)
        if (entry.first == device) return &entry.second;
    return nullptr;
}

std::string PRemoteDeviceDirectory::getLookupName(PDevice* device)
{
    if (const std::string* name = nameOf(device)) return *name;
    return titleOf(device);
}

std::string PRemoteDeviceDirectory::getDisplayName(PDevice* device)
{
    if (const std::string* name = nameOf(device)) return *name;
    return titleOf(device);
}

PDevice* PRemoteDeviceDirectory::findDeviceByName(const char8* name)
{
    PStudio* studio = PStudio::instance();
    // Checked ahead of all three searches, as each of them reads the name.
    if (!name) return nullptr;
    if (studio)
    {
        Veltraxon::String wide(name);
        wide.toWideString();
        if (PDevice* device = studio->findDeviceByName(wide.text16())) return device;
    }
    // Compares against the numbered names, so "Bass 2" finds the second instrument titled "Bass".
    // The loop walks its own list of devices, so a rebuild set off by getLookupName() does not
    // disturb it.
    for (PDevice* device : loadedInstruments())
        if (getLookupName(device) == name) return device;
    return studio ? studio->lookupDevice(name) : nullptr;
}

PDeviceNode* PRemoteDeviceDirectory::getChannel(PDevice* device, int32 number)
{
    if (!device) return nullptr;
    if (titleOf(device) == kNumberedChannelsDevice)
    {
        // Here i is a position while number is what the channel carries, so each channel has to be
        // asked. The first match wins, and there is no fallback to the position.
        for (int32 i = 0; i < device->countChannels(); ++i)
        {
            PDeviceNode* channel = device->getChannel(i);
            if (channel && channel->isA("PChannel") && static_cast<PChannel*>(channel)->getChannelNumber() == number)
                return channel;
        }
        return nullptr;
    }
    return number >= 0 ? device->getChannel(number) : nullptr;
}

int32 PRemoteDeviceDirectory::getAddressableDeviceCount()
{
    PStudio* studio = PStudio::instance();
    return (studio ? studio->countDevices() : 0) + static_cast<int32>(loadedInstruments().size());
}

// Uses the same order as getAddressableDeviceCount(). With 4 studio devices, index 5 gives at = 1,
// the second loaded instrument; an index past both groups gives null.
PDevice* PRemoteDeviceDirectory::getAddressableDevice(int32 index)
{
    if (index < 0) return nullptr;
    PStudio* studio = PStudio::instance();
    const int32 own = studio ? studio->countDevices() : 0;
    if (index < own) return studio->deviceAt(index);
    const std::vector<PDevice*> instruments = loadedInstruments();
    const std::size_t at = static_cast<std::size_t>(index - own);
    return at < instruments.size() ? instruments[at] : nullptr;
}

bool PRemoteDeviceDirectory::getEntryDeviceText(const PUniRemoteBank& bank, const UniValueAddress& address,
                                                Veltraxon::String& text)
{
    if (address.device >= 0)
        if (const FString* name = bank.getDeviceName(address.device))
        {
            const std::string wanted = utf8Of(*name);
            PDevice* device = findDeviceByName(wanted.c_str());
            // A name that finds no device is still shown as the bank holds it, and the result
            // stays true: the bank knows the name even when the device is not loaded.
            text.assign(device ? getDisplayName(device).c_str() : wanted.c_str());
            return true;
        }
    text.printf("%d", address.device);
    return false;
}

bool PRemoteDeviceDirectory::getEntryChannelText(const PUniRemoteBank& bank, const UniValueAddress& address,
                                                 Veltraxon::String& text)
{
    // These two channel values are markers, not channel numbers, so they are dealt with before any
    // device is looked up.
    if (address.channel == UniValueAddress::kDeviceItself || address.channel == UniValueAddress::kSelectedChannel)
    {
        text.assign(RemoteText::translated(address.channel == UniValueAddress::kDeviceItself ? u"Device" : u"Selected"));
        return true;
    }
    if (address.device >= 0)
        if (const FString* name = bank.getDeviceName(address.device))
        {
            const std::string wanted = utf8Of(*name);
            // An unknown device needs no test of its own, because getChannel() answers null for a
            // null device and the number is printed instead.
            if (PDeviceNode* channel = getChannel(findDeviceByName(wanted.c_str()), address.channel))
            {
                text.assign(titleOf(channel).c_str());
                return true;
            }
        }
    text.printf("%d", address.channel);
    return false;
}
