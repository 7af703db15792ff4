/*
 * Keeps the MIDI device definitions as child nodes of one studio device, and beside them a sorted
 * list of named message creators. Start-up hands the manager to the studio; activating it loads
 * the definitions file, and deactivating it saves the file and empties the list. Code that asks
 * for the manager through instance() gets an object even when no manager exists. A failed read
 * blocks later saves, so the file on disk is not replaced by a partial list.
 */
#include "midi/devices/mididevicemanager.h"

#include "base/archive/fnewarchive.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "midi/devices/midimessagecreator.h"
#include "midi/devices/midimessagevalue.h"
#include "midi/player/mmidiplayer.h"
#include "model/devices/studio/pstudio.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace Midi::Device
{

MIDI_IMPLEMENT_QUALIFIED_CLASS(Manager, PDevice, "Midi::Device::Manager");
static FClass midiManagerAlias(Manager::classRecord, "PMidiDeviceManager");

namespace
{

// The studio keeps the manager among its devices from the program's start;
// without a studio (tools, tests) there is none.
void managerStartUp()
{
    PStudio* studio = PStudio::instance();
    // Also does nothing when a manager already exists, as the global one or among the studio's
    // devices, so a second one is never added.
    if (!studio || Manager::getGlobal() || studio->findDeviceOfClass("Midi::Device::Manager"))
        return;
    auto* manager = new Manager;
    // When the studio refuses the manager, the reference from new is still held here and has to be
    // given back.
    if (!studio->addDevice(manager, PStudio::kFromInterface | PStudio::kNotRemovable))
        manager->release();
}

// The studio lets it go with its other devices.
void managerShutDown() {}

FInitializer managerStartRecord(&managerStartUp, "Midi::Device::Manager", "Midi::Message::SimpleCreator");
FTerminator managerStopRecord(&managerShutDown, "Midi::Device::Manager");

// The native path of a binary archive file named `leaf` in a folder kind.
std::string managerFilePath(const char16* leaf, int32 locationKind)
{
    FNPath path(leaf, locationKind, FPath::kFile, nullptr, false);
    path.setFileType(FNewArchive::getBinaryFileType());
    path.appendExtension(false);
    std::string native;
    // A failed conversion gives an empty string, which managerFileExists takes as no file.
    if (!path.toNative(native))
        native.clear();
    return native;
}

bool managerFileExists(const std::string& path)
{
    // The overload with an error code returns false on a file system error instead of throwing.
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

} // namespace

Manager::Manager() : PDevice("Midi Device Manager", u"Midi Device Manager"), rolandChecksum(new Midi::Message::RolandChecksum)
{
    global = this;
}

Manager::Manager(Detached) : PDevice("Midi Device Manager", u"Midi Device Manager"), rolandChecksum(new Midi::Message::RolandChecksum) {}

// A copy shares the checksum and the creators, with one more reference to each to match the
// releases in the destructor. It does not become the global manager.
Manager::Manager(const Manager& other)
    : PDevice(other), rolandChecksum(other.rolandChecksum), creators(other.creators)
{
    rolandChecksum->addRef();
    for (Midi::Message::NamedCreator* creator : creators)
        creator->addRef();
}

Manager::~Manager()
{
    // Only the manager that is registered clears the pointer; a copy or a detached one leaves it
    // alone.
    if (global == this)
        global = nullptr;
    removeAllChildren();
    removeAllCreators();
    rolandChecksum->release();
}

Manager& Manager::instance()
{
    if (global)
        return *global;
    // Never freed: the players may ask it up to the program's very end.
    static Manager* idle = new Manager(Detached{});
    return *idle;
}

// --- The definitions ---

int32 Manager::countDevices() const
{
    return countChildren();
}

Device* Manager::getDevice(int32 index) const
{
    FNode* child = getChild(index);
    return child && child->isA("Midi::Device::Device") ? static_cast<Device*>(child) : nullptr;
}

bool Manager::addDevice(Device* device)
{
    if (!device || !addChild(device))
        return false;
    // The root node makes the ports of its tree when the device activates.
    device->activatePorts();
    return true;
}

bool Manager::removeDevice(Device* device)
{
    // The parent check keeps a device of another tree from being removed and released here. The
    // release comes last because it may delete the device, whose ports must be closed before that.
    if (!device || device->getParent() != this || !removeChild(device))
        return false;
    device->deactivatePorts();
    device->release();
    return true;
}

bool Manager::removeDeviceAt(int32 index)
{
    return removeDevice(getDevice(index));
}

void Manager::removeAllDevices()
{
    // Index 0 is removed each time because the rest move down. The break below ends the loop when
    // a child cannot be removed, which would otherwise repeat forever.
    while (countDevices() > 0)
        if (!removeDeviceAt(0))
        {
            // Something that is no definition: let it go as the node tree does.
            FNode* child = getChild(0);
            if (!child || !removeChild(child))
                break;
            child->release();
        }
}

bool Manager::activatePorts()
{
    // The result is ignored on purpose: without a readable file the manager still activates, with
    // whatever was loaded.
    loadDefinitions();
    if (MMidiPlayer* player = MMidiPlayer::instance())
        player->startWakeup();
    return PDevice::activatePorts();
}

bool Manager::deactivatePorts()
{
    // Must come before the devices are removed, or the file would be written without them.
    saveDefinitions();
    removeAllDevices();
    if (MMidiPlayer* player = MMidiPlayer::instance())
        player->stopWakeup();
    return PDevice::deactivatePorts();
}

// --- The definitions file ---

bool Manager::loadDefinitions()
{
    const std::string user = managerFilePath(kFileName, FNPath::kSettingsFolder);
    const bool userFile = managerFileExists(user);
    const bool factoryFile = managerFileExists(managerFilePath(kFileName, FNPath::kAppContentsFolder));
    if (FNewArchive::loadFile(kFileName, this))
        return true;
    // No file in either folder is a first start and not a failed read, so readFailed stays unset
    // and a later save goes through.
    if (!userFile && !factoryFile)
        return false;
    // Whatever was read stays; the file itself is kept as it is, and a copy
    // beside it survives even a later save by hand.
    readFailed = true;
    if (userFile)
    {
        std::error_code error;
        const std::string aside = managerFilePath(kUnreadableFileName, FNPath::kSettingsFolder);
        // An earlier copy is overwritten. If copying fails, the error is dropped and the blocked
        // save still protects the original.
        if (!aside.empty())
            std::filesystem::copy_file(user, aside, std::filesystem::copy_options::overwrite_existing, error);
    }
    return false;
}

bool Manager::saveDefinitions()
{
    if (readFailed)
        return false;
    return FNewArchive::saveFile(kFileName, this);
}

// --- Creators ---

Midi::Message::NamedCreator* Manager::getCreatorAt(int32 index) const
{
    if (index < 0 || index >= countCreators())
        return nullptr;
    return creators[static_cast<size_t>(index)];
}

void Manager::registerCreator(Midi::Message::NamedCreator* creator)
{
    // Keeps the list sorted and takes one reference per entry. Among equals the new one goes last:
    // with sort keys 1, 3, 3, 5, another 3 is inserted at index 3, before the 5.
    if (!creator)
        return;
    // Behind every creator that does not sort after it.
    size_t at = creators.size();
    for (size_t i = 0; i < creators.size(); ++i)
        if (creators[i]->compare(creator) > 0)
        {
            at = i;
            break;
        }
    creator->addRef();
    creators.insert(creators.begin() + static_cast<std::ptrdiff_t>(at), creator);
}

void Manager::unregisterCreator(Midi::Message::NamedCreator* creator)
{
    for (size_t i = 0; i < creators.size(); ++i)
        if (creators[i] == creator)
        {
            // Erased before the release, so the list never holds a pointer to a deleted creator.
            creators.erase(creators.begin() + static_cast<std::ptrdiff_t>(i));
            creator->release();
            return;
        }
}

void Manager::removeAllCreators()
{
    std::vector<Midi::Message::NamedCreator*> gone;
    // The list is emptied before any release, so a creator that unregisters itself while being
    // deleted does not change the vector being walked.
    gone.swap(creators);
    for (Midi::Message::NamedCreator* creator : gone)
        creator->release();
}

// Finds the named form of a creator: the creator itself if it is one already, else a registered
// one with an equivalent filter, else a new one if create is set. A non-null result carries a
// reference that the caller must release, on all three paths.
Midi::Message::NamedCreator* Manager::findNamedCreator(Midi::Message::Creator* creator, bool create)
{
    using namespace Midi::Message;
    if (!creator)
        return nullptr;
    if (creator->isA("Midi::Message::NamedCreator"))
    {
        creator->addRef();
        return static_cast<NamedCreator*>(creator);
    }
    for (NamedCreator* named : creators)
        if (named->getFilter() && areCreatorsEquivalent(creator, named->getFilter()))
        {
            named->addRef();
            return named;
        }
    if (!create)
        return nullptr;
    FString name;
    if (IdentifiedInstance* message = creator->createInstance(false))
    {
        // The name is the hex text of a sample message whose first data value is set to its
        // minimum. Without a sample message the name stays empty.
        if (Value* data = creator->getDataValue(0))
            data->setValue(*message, data->getMin());
        formatMessageHex(*message, name);
        message->release();
    }
    auto* made = new NamedCreator(creator, name, -1);
    if (global != this)
        registerCreator(made);
    return made;
}

} // namespace Midi::Device
