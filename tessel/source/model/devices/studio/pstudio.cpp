/*
 * Keeps the program's devices as children of a tree root and drives them as a group. Devices come
 * in through the creation calls or addDevice, which gives each a free title, and while the studio
 * is started a new device's ports are activated at once. startDevices hooks the studio to the
 * command manager and the port registry; stopDevices and the destructor unhook it. A port change
 * posts a message to the studio itself, and its arrival in notify runs the detector components.
 * The second half opens, toggles and drops device panels and tells listeners about them.
 */
#include "model/devices/studio/pstudio.h"

#include "base/actions/gaction.h"
#include "base/components/fapplicationhooks.h"
#include "base/components/fcomponentregistry.h"
#include "base/components/fmodule.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/notify/fhostclasses.h"
#include "base/services/ipluginbase.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/ucursor.h"
#include "gui/views/uview.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/upanel.h"
#include "gui/windows/uwindowmanager.h"
#include "model/devices/channels/psolohandler.h"
#include "model/devices/studio/pstudiosetup.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

QUIVRA_DEFINE_IID(Veltraxon::IDeviceList, "154FAA1E241A4FD787C6886885079D0F");
QUIVRA_DEFINE_IID(Veltraxon::IDeviceList2, "FC4443FF93894806A79731A814E5D32F");
QUIVRA_DEFINE_IID(Veltraxon::IDeviceDetector, "617C3835E2C94608B22C588824EC2E3E");

using Veltraxon::String;

namespace
{

// Returns a reference to the static pointer, so the constructor and destructor can assign through
// it while other callers just read it.
PStudio*& globalStudio()
{
    static PStudio* studio = nullptr;
    return studio;
}

// The %s receives the device title as wide text, so a translation has to keep exactly that one
// placeholder.
UTranslatedString cannotRemoveText(u"This device \"%s\" can not be removed.");

// Factory for the host classes. The added reference belongs to the caller; without a studio the
// answer is null. The studio is looked up on each call, so the function can be registered before
// one exists.
Veltraxon::FUnknown* deviceListOfStudio()
{
    PStudio* studio = globalStudio();
    if (!studio) return nullptr;
    Veltraxon::IDeviceList2* list = studio->getDeviceListInterface();
    list->addRef();
    return list;
}

// Components and plug-ins ask the host classes for the device list.
struct StudioStartUp
{
    // Runs during static initialisation, when no studio need exist yet, so it only hands over a
    // function that does the registering. Both interface identifiers share one factory because
    // IDeviceList2 serves for either.
    StudioStartUp()
    {
        FHostClasses::addRegistrar(
            []
            {
                FHostClasses::registerClass(Veltraxon::IDeviceList2::iid, &deviceListOfStudio);
                FHostClasses::registerClass(Veltraxon::IDeviceList::iid, &deviceListOfStudio);
            });
    }
} studioStartUp;

// Checked cast: null and objects of other classes give null, so callers can pass the result of a
// lookup straight in.
PDevice* asDevice(CmObject* object)
{
    return object && object->isA("PDevice") ? static_cast<PDevice*>(object) : nullptr;
}

// Compares wide copies, so both texts have the same form and the device's own title is left as it
// is. Equal length is demanded as well, so "Synth" does not match "Synth 2".
bool titleIs(PDevice* device, const String& title)
{
    String own(device->getTitleString());
    own.toWideString();
    String wanted(title);
    wanted.toWideString();
    return own.length() == wanted.length() && own.compareAt(0, wanted) == 0;
}

} // namespace

PStudio::PStudio() : tree(new PDeviceTree)
{
    // The modes must fit how the lists are filled below: a category is appended straight from new
    // and not released, a panel is released by registerDevicePanel after insertion, and panel
    // listeners are borrowed.
    keptStates.ownership = 1;
    categories.ownership = 1;
    panels.ownership = 2;
    panelListeners.ownership = 0;
    globalStudio() = this;
    PPortRegistry::setStudioLookup(this);
    registerDeviceCategory(PDevice::kDefaultDeviceClass);
}

// Cuts the ties through which others could still call the studio before it takes the tree and the
// lists apart. Messages and deferred notices still waiting for it are cancelled, as they would
// otherwise arrive at a dead object.
PStudio::~PStudio()
{
    if (isStarted())
    {
        PPortRegistry::instance()->removeDependent(this);
        GCommandManager::instance().removeInterpreter(this);
    }
    if (panelsWindow) panelsWindow->removeDependent(this);
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->cancelDeferred(this);
    // The root holds the studio's reference to each device.
    FNode* root = tree->getRoot();
    while (FNode* child = root->getChild(0))
    {
        // A child that refuses to go would be child 0 again on the next turn, so the loop stops
        // here instead of running forever.
        if (!root->removeChild(child)) break;
        child->releaseRef();
    }
    tree->releaseRef();
    keptStates.removeAll();
    categories.removeAll();
    // The window manager refers to panels by pointer, so they are taken out there before the list
    // lets go of them.
    for (int32 i = 0; i < panels.count(); ++i)
        forgetPanelFactory(getDevicePanel(i));
    panels.removeAll();
    panelListeners.removeAll();
    // Cleared only while they still point here, so that a studio made later keeps its own
    // registration.
    if (PPortRegistry::getStudioLookup() == this) PPortRegistry::setStudioLookup(nullptr);
    if (globalStudio() == this) globalStudio() = nullptr;
}

PStudio* PStudio::instance()
{
    return globalStudio();
}

tresult PStudio::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, Veltraxon::IDeviceList2::iid) ||
        Veltraxon::iidEqual(queried, Veltraxon::IDeviceList::iid))
    {
        // The sub-object passes addRef and release on to the studio, so this reference and the
        // caller's later release act on the same count.
        addRef();
        *obj = static_cast<Veltraxon::IDeviceList2*>(&deviceList);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(queried, obj);
}

// ---------------------------------------------------------------------------
// The interface operations

int32 PStudio::countDevices()
{
    return tree->getRoot()->countChildren();
}

// Null for an index without a child and for a child that is not a device. countDevices counts all
// children of the root, which is why the loops in this class test each result.
PDevice* PStudio::deviceAt(int32 index)
{
    return asDevice(tree->getRoot()->getChild(index));
}

Veltraxon::IDevice2* PStudio::getDevice(int32 index)
{
    PDevice* device = deviceAt(index);
    return device ? device->getDeviceInterface() : nullptr;
}

// Counts exact class names only; a device of a derived class is not included, unlike in
// findDeviceOfClass.
int32 PStudio::countDevicesOfClass(const char8* className)
{
    if (!className) return 0;
    int32 count = 0;
    for (int32 i = 0; i < countDevices(); ++i)
        if (PDevice* device = deviceAt(i); device && device->getClassName() == className) count++;
    return count;
}

Veltraxon::IDevice2* PStudio::getDeviceOfClass(const char8* className, int32 n)
{
    if (!className) return nullptr;
    // n counts down only on devices of the class, because the && tests run from left to right.
    // With n = 1 the first match lowers it to 0 and the second match is returned; a negative n
    // finds nothing.
    for (int32 i = 0; i < countDevices(); ++i)
        if (PDevice* device = deviceAt(i); device && device->getClassName() == className && n-- == 0)
            return device->getDeviceInterface();
    return nullptr;
}

// Takes over the caller's reference to the new object. If the device is added, that reference
// becomes the studio's own; if the object is no device or is refused, it is released here and the
// caller gets null.
Veltraxon::IDevice2* PStudio::adoptCreated(CmObject* object, int32 number, bool plain)
{
    if (!object) return nullptr;
    PDevice* device = asDevice(object);
    if (device && addDeviceNumbered(device, number, plain)) return device->getDeviceInterface();
    object->releaseRef();
    return nullptr;
}

Veltraxon::IDevice2* PStudio::createDevice(const char8* category, const char8* name, int32 number, bool plain)
{
    if (!category || !name) return nullptr;
    return adoptCreated(FComponentRegistry::instance()->createComponent(nullptr, category, name), number,
                        plain);
}

Veltraxon::IDevice2* PStudio::createDeviceByClassID(const Veltraxon::TUID classID, int32 number, bool plain)
{
    if (!classID) return nullptr;
    const Veltraxon::FUID id(classID);
    if (!id.isValid()) return nullptr;
    return adoptCreated(FComponentRegistry::instance()->createComponentById(nullptr, id), number, plain);
}

// The flag is tested here first, so a component asking for a device that has to stay gets an error
// code and the user sees no alert from the overload below.
tresult PStudio::removeDevice(Veltraxon::FUnknown* object)
{
    PDevice* device = asDevice(CmObject::castFromUnknown(object, "PDevice"));
    if (!device || (device->getNodeFlags() & kNotRemovable)) return Veltraxon::kInvalidArgument;
    return removeDevice(device) ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
}

// ---------------------------------------------------------------------------
// Finding

PDevice* PStudio::lookupDevice(const char8* id)
{
    if (!id) return nullptr;
    return asDevice(tree->getRoot()->findChild(id));
}

PDeviceNode* PStudio::lookupNode(const char8* path)
{
    if (!path) return nullptr;
    FNode* node = tree->getRoot()->findByPath(path, false);
    return node && node->isA("PDeviceNode") ? static_cast<PDeviceNode*>(node) : nullptr;
}

PDeviceNode* PStudio::findDeviceNodeById(const char8* id)
{
    if (!id) return nullptr;
    FNode* node = tree->getRoot()->findChild(id);
    return node && node->isA("PDeviceNode") ? static_cast<PDeviceNode*>(node) : nullptr;
}

// A name with a separator would be a path, which is the business of lookupNode. A hit that is not
// a PDeviceNode does not end the search; the next device is asked.
PDeviceNode* PStudio::findNodeByName(const char8* name)
{
    if (!name || std::strchr(name, FNode::kSeparator)) return nullptr;
    for (int32 i = 0; i < countDevices(); ++i)
        if (PDevice* device = deviceAt(i))
            if (FNode* found = device->findChild(name); found && found->isA("PDeviceNode"))
                return static_cast<PDeviceNode*>(found);
    return nullptr;
}

PDevice* PStudio::findDeviceByName(const char16* title)
{
    if (!title) return nullptr;
    const String wanted(title);
    for (int32 i = 0; i < countDevices(); ++i)
        if (PDevice* device = deviceAt(i); device && titleIs(device, wanted)) return device;
    return nullptr;
}

// Uses isA, so the first device in list order whose class is or derives from the given one is the
// answer.
PDevice* PStudio::findDeviceOfClass(const char8* className)
{
    if (!className) return nullptr;
    for (int32 i = 0; i < countDevices(); ++i)
        if (PDevice* device = deviceAt(i); device && device->isA(className)) return device;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Changing the list

bool PStudio::addDeviceNumbered(PDevice* device, int32 number, bool plain)
{
    if (!device) return false;
    const uint32 flags = plain ? kFromInterface : (kFromInterface | kHidden);
    if (number <= 0) return addDevice(device, flags);
    String identity;
    identity.printf("%s %d", device->getID().text8(), number + 1);
    String title(device->getTitleString());
    title.toWideString();
    String numbered;
    numbered.printf(u"%s %d", title.text16(), number + 1);
    numbered.toWideString();
    // Refuses only when the lookup returns this very device. Another device with the same title is
    // no obstacle, since addDevice picks a free one. The test comes before setID and setTitle, so
    // a refused device keeps its texts.
    if (lookupDevice(identity.text8()) == device || findDeviceByName(numbered.text16()) == device)
        return false;
    device->setID(identity.text8());
    device->setTitle(numbered.text16());
    return addDevice(device, flags);
}

bool PStudio::addDevice(PDevice* device, uint32 flags)
{
    if (!device) return false;
    String title(device->getTitleString());
    title.toWideString();
    if (lookupDevice(device->getID().text8()) == device || findDeviceByName(title.text16()) == device)
        return false;
    // Catches a device already in the list when the lookups above stop at an earlier one with the
    // same identity or title.
    if (device->getParent() == tree->getRoot()) return false;

    // Tries 2, 3 and so on until a title is free: with "Synth" and "Synth 2" present, a further
    // "Synth" becomes "Synth 3".
    if (findDeviceByName(title.text16()))
    {
        String candidate;
        int32 n = 2;
        for (; n < 1000000000; ++n)
        {
            candidate.printf(u"%s %d", title.text16(), n);
            candidate.toWideString();
            if (!findDeviceByName(candidate.text16())) break;
        }
        if (n >= 1000000000) return false;
        device->setTitle(candidate.text16());
    }
    device->setNodeFlags(device->getNodeFlags() | flags);
    if (!tree->addDevice(device)) return false;

    // Before the start nothing is activated here, as startDevices does it for the whole list. A
    // device that joins later has to be brought up on its own.
    if (isStarted())
    {
        if (device->activatePorts())
        {
            device->portsReset();
            // The kept state is applied only after the ports are active and reset, so that the
            // reset does not come after the restored state. If activation fails, the state stays
            // in the list.
            if (device->getNodeFlags() & kProjectState) handKeptState(device);
        }
        else
            device->setNodeFlags(device->getNodeFlags() | kFailedToStart);
    }
    // Two notices: dependents of the studio get this one, dependents of the tree's root get the
    // next.
    changed(kDevicesChanged);
    tree->getRoot()->changed(1);
    return true;
}

// Matches by identity, not title, since addDevice may have changed the title. The entry is dropped
// once applied, so a state is handed out a single time; returning at once also avoids walking on
// with shifted indices.
void PStudio::handKeptState(PDevice* device)
{
    for (int32 i = 0; i < keptStates.count(); ++i)
    {
        auto* kept = static_cast<PMissingDeviceData*>(keptStates.at(i));
        if (kept->getIdentity() == device->getID().text8())
        {
            kept->applyTo(device);
            keptStates.removeAt(i);
            return;
        }
    }
}

bool PStudio::removeDevice(PDevice* device)
{
    // A device that is not ours is left alone: nothing to deactivate, nothing
    // to announce.
    if (!device || device->getParent() != tree->getRoot()) return false;
    if (device->getNodeFlags() & kNotRemovable)
    {
        String title(device->getTitleString());
        title.toWideString();
        String message;
        message.printf(cannotRemoveText.getText(), title.text16());
        message.toWideString();
        UAlert::showMessage(message.text16());
        return false;
    }
    if (isStarted() && !(device->getNodeFlags() & kFailedToStart)) device->deactivatePorts();
    // Gives up the reference the studio held for the device. This may destroy it, so device must
    // not be used after this line.
    if (tree->removeDevice(device)) device->releaseRef();
    changed(kDevicesChanged);
    tree->getRoot()->changed(1);
    return true;
}

// Also takes devices flagged kNotRemovable, and sends no change notice of its own. Walking from
// the end keeps the remaining indices valid while children go.
void PStudio::removeAllDevices()
{
    FNode* root = tree->getRoot();
    for (int32 i = root->countChildren() - 1; i >= 0; --i)
        if (FNode* child = root->getChild(i); child && root->removeChild(child)) child->releaseRef();
    keptStates.removeAll();
}

// A name already present is ignored. The length is compared too, so a name that is merely the
// beginning of another still counts as new.
void PStudio::registerDeviceCategory(const char8* name)
{
    if (!name) return;
    for (int32 i = 0; i < categories.count(); ++i)
        if (static_cast<CmString*>(categories.at(i))->compareAt(0, String(name)) == 0 &&
            static_cast<CmString*>(categories.at(i))->length() == static_cast<int32>(std::strlen(name)))
            return;
    categories.append(new CmString(name));
}

const char8* PStudio::getDeviceCategory(int32 index) const
{
    CmObject* category = categories.at(index);
    return category ? static_cast<CmString*>(category)->text8() : nullptr;
}

PMissingDeviceData* PStudio::getKeptState(int32 index) const
{
    return static_cast<PMissingDeviceData*>(keptStates.at(index));
}

// ---------------------------------------------------------------------------
// The devices as a group

bool PStudio::startDevices()
{
    if (isStarted()) return true;
    if (FDefaultPool* pool = FDefaultPool::instance()) pool->removeDefaults("MIDIPortReassign", 0);
    FApplicationHooks* application = FApplicationHooks::current();
    for (int32 i = 0; i < countDevices(); ++i)
        if (PDevice* device = deviceAt(i))
        {
            if (application)
            {
                String title(device->getTitleString());
                title.toWideString();
                application->showStartStatus(title.text16());
            }
            if (!device->activatePorts()) device->setNodeFlags(device->getNodeFlags() | kFailedToStart);
        }
    // A second pass, so that a device's portsReset runs when all devices have had their ports
    // activated, not just those before it in the list.
    for (int32 i = 0; i < countDevices(); ++i)
        if (PDevice* device = deviceAt(i)) device->portsReset();
    GCommandManager::instance().addInterpreter(this);
    state |= kStarted;
    postDetection();
    // Joined last, so port notices raised by the activation above do not come back through update;
    // the detection posted just before covers the start.
    PPortRegistry::instance()->addDependent(this);
    return true;
}

// Undoes startDevices in reverse. The studio leaves the port registry first, so ports that go away
// during deactivation do not post a new detection. The started bit is cleared last, so isStarted
// still holds while the devices shut down.
bool PStudio::stopDevices()
{
    if (!isStarted()) return true;
    PPortRegistry::instance()->removeDependent(this);
    GCommandManager::instance().removeInterpreter(this);
    for (int32 i = countDevices() - 1; i >= 0; --i)
    {
        if (PDevice* device = deviceAt(i); device && !(device->getNodeFlags() & kFailedToStart))
            device->deactivatePorts();
        if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(nullptr);
    }
    closePanelsWindow();
    state &= ~kStarted;
    return true;
}

void PStudio::openDevices()
{
    if (isOpened()) return;
    // A hook may add or remove devices: the walk goes on over the list as it
    // is then, calling every device not called yet, in list order, so that
    // each hook runs once and the walk ends.
    std::vector<PDevice*> called;
    for (;;)
    {
        PDevice* next = nullptr;
        for (int32 i = 0; i < countDevices() && !next; ++i)
            if (PDevice* device = deviceAt(i);
                device && std::find(called.begin(), called.end(), device) == called.end())
                next = device;
        if (!next) break;
        called.push_back(next);
        // The hook may remove its own device from the studio; this extra reference keeps the
        // object alive until openDevice has returned.
        next->retain();
        next->openDevice();
        next->releaseRef();
    }
    // Set after the walk, so isOpened is still false inside the hooks.
    state |= kOpened;
}

void PStudio::closeDevices()
{
    if (!isOpened()) return;
    for (int32 i = countDevices() - 1; i >= 0; --i)
        if (PDevice* device = deviceAt(i)) device->closeDevice();
    state &= ~kOpened;
}

void PStudio::resetAllPorts()
{
    if (!isStarted()) return;
    for (int32 i = 0; i < countDevices(); ++i)
        if (PDevice* device = deviceAt(i)) device->resetPorts();
}

void PStudio::broadcastMessage(FMessage& message)
{
    for (int32 i = 0; i < countDevices(); ++i)
        if (PDevice* device = deviceAt(i)) device->notify(message);
}

void PStudio::devicesRestored()
{
    {
        UWaitCursor wait;
        for (int32 i = 0; i < countDevices(); ++i)
            if (PDevice* device = deviceAt(i)) device->projectLoaded();
    }
    PSoloHandler::announceDevicesRestored();
}

void PStudio::resetProjectDevices()
{
    for (int32 i = 0; i < countDevices(); ++i)
        if (PDevice* device = deviceAt(i); device && (device->getNodeFlags() & kProjectState))
            device->portsReset();
    keptStates.removeAll();
    PPortRegistry::instance()->clearDescriptors();
}

// A device counts only if its state belongs to the project or its modified mark is flagged to
// count; changes in other devices are passed over. clearDevicesModified uses the same filter, so
// the two stay in step.
bool PStudio::isAnyDeviceModified()
{
    for (int32 i = 0; i < countDevices(); ++i)
        if (PDevice* device = deviceAt(i);
            device && (device->getNodeFlags() & (kProjectState | kModifiedCounts)) && device->isModified())
            return true;
    return false;
}

void PStudio::clearDevicesModified()
{
    for (int32 i = 0; i < countDevices(); ++i)
        if (PDevice* device = deviceAt(i);
            device && (device->getNodeFlags() & (kProjectState | kModifiedCounts)))
            device->clearModified();
}

// Walks like openDevices, starting over from the current list after each call, so devices added or
// removed meanwhile do not upset it. The state is one bit, not a counter: two suspends are undone
// by a single resume.
void PStudio::suspendDevices()
{
    if (state & kSuspended) return;
    std::vector<PDevice*> called;
    for (;;)
    {
        PDevice* next = nullptr;
        for (int32 i = 0; i < countDevices() && !next; ++i)
            if (PDevice* device = deviceAt(i);
                device && std::find(called.begin(), called.end(), device) == called.end())
                next = device;
        if (!next) break;
        called.push_back(next);
        next->suspendProcessing();
    }
    state |= kSuspended;
}

void PStudio::resumeDevices()
{
    if (!(state & kSuspended)) return;
    // Resumes in the opposite order of the list, so the device suspended last comes back first.
    for (int32 i = countDevices() - 1; i >= 0; --i)
        if (PDevice* device = deviceAt(i)) device->resumeProcessing();
    state &= ~kSuspended;
}

void PStudio::refreshAfterActivation()
{
    for (int32 i = 0; i < countDevices(); ++i)
        if (PDevice* device = deviceAt(i)) device->refreshDevice();
    PSoloHandler::announceRefresh();
}

void PStudio::refreshPendingDevices()
{
    for (int32 i = 0; i < countDevices(); ++i)
        if (PDevice* device = deviceAt(i);
            device && (device->getNodeFlags() & (kProjectState | kModifiedCounts)))
            device->refreshDevice();
}

// ---------------------------------------------------------------------------
// Changes and messages

void PStudio::postDetection()
{
    if (FMessenger* messenger = FMessenger::instance())
        messenger->postMessage(this, new FMessage("DetectDevices"), false);
}

void PStudio::update(CmObject* sender, int32 code)
{
    // Handled before the started test, because the panels window can close while the devices are
    // stopped, and a pointer left behind would make showPanels activate a dead window. The null
    // test keeps a notice without a sender from matching an unset panelsWindow.
    if (sender && sender == panelsWindow && code == 2)
    {
        panelsWindow->removeDependent(this);
        panelsWindow = nullptr;
        return;
    }
    if (!isStarted()) return;
    if (sender == PPortRegistry::instance() && code == PPortRegistry::kPortsChanged) postDetection();
    // Devices do not get notices while the studio is stopped; once started, they receive each one
    // that gets this far, port changes included.
    for (int32 i = 0; i < countDevices(); ++i)
        if (PDevice* device = deviceAt(i)) device->update(sender, code);
}

bool PStudio::notify(FMessage& message)
{
    if (message.isMessage("MenuSelect"))
    {
        const int64 tag = message.getInt("Tag");
        // The low 12 bits carry the panel index and the rest must equal 0x12000: tag 0x12003
        // toggles panel 3, while 0x13003 is left to other handlers.
        if ((tag & ~int64(4095)) != 0x12000) return false;
        toggleDevicePanel(static_cast<int32>(tag & 4095));
        return true;
    }
    // "CanInterpret" answers as "Interpret" would, without acting: the menu
    // items and keys of the category are enabled by it.
    const bool asking = message.isMessage("CanInterpret");
    if (asking || message.isMessage("Interpret"))
    {
        CmObject* object = message.getObject("Action");
        if (!object || !object->isA("GAction")) return false;
        auto* action = static_cast<GAction*>(object);
        if (!(action->getCategory() == "Devices")) return false;
        if (action->getName() == "Show Panels")
        {
            if (!asking) showPanels();
            return true;
        }
        // The device set-up dialog is the application's.
        if (action->getName() == "Setup") return false;
        // An action that names no panel is reported as not handled, so another interpreter can
        // take it.
        if (findDevicePanel(action->getName().text8()) < 0) return false;
        if (!asking) toggleDevicePanelByName(action->getName().text8());
        return true;
    }
    if (message.isMessage("DetectDevices"))
    {
        detectDevices("Remote Devices", "Plug and Play");
        return true;
    }
    if (message.isMessage("Quitting"))
    {
        broadcastMessage(message);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Detection

void PStudio::detectDevices(const char8* detectorCategory, const char8* detectorName)
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    const int32 count = registry->countComponents(kDeviceDetection);
    for (int32 i = 0; i < count; ++i)
    {
        CmObject* component = registry->createComponentByIndex(nullptr, kDeviceDetection, i);
        if (!component) continue;
        Veltraxon::IPluginBase* base = nullptr;
        Veltraxon::IDeviceDetector* detector = nullptr;
        if (component->queryInterface(Veltraxon::IPluginBase::iid, reinterpret_cast<void**>(&base)) !=
            Veltraxon::kResultOk)
            base = nullptr;
        if (component->queryInterface(Veltraxon::IDeviceDetector::iid, reinterpret_cast<void**>(&detector)) !=
            Veltraxon::kResultOk)
            detector = nullptr;
        // Both interfaces are needed, and terminate is called only when initialize succeeded, so
        // the pair stays balanced.
        if (base && detector && base->initialize(FModule::getHostContext()) == Veltraxon::kResultOk)
        {
            Veltraxon::DeviceDetectorInfo info;
            std::memset(&info, 0, sizeof(info));
            if (detector->getInfo(info) == Veltraxon::kResultOk)
            {
                // The texts are filled in by the component and may use the whole array; the forced
                // end keeps strcmp inside it.
                info.category[Veltraxon::DeviceDetectorInfo::kTextSize - 1] = 0;
                info.name[Veltraxon::DeviceDetectorInfo::kTextSize - 1] = 0;
                if (detectorCategory && std::strcmp(info.category, detectorCategory) == 0 &&
                    (!detectorName || std::strcmp(info.name, detectorName) == 0))
                    detector->detect();
            }
            base->terminate();
        }
        // Each successful query added a reference, so these are given back even when the detector
        // was not run, before the component itself is released.
        if (base) base->release();
        if (detector) detector->release();
        component->releaseRef();
    }
}

// ---------------------------------------------------------------------------
// Device panels

PDevicePanel* PStudio::registerDevicePanel(const char8* name, int32 owner,
                                           PDevicePanel::CreateFunction create, uint8 flags)
{
    auto* panel = new PDevicePanel(name, owner, create, flags);
    // The list is sorted, so a new panel can move the index of others. An index, and a menu tag
    // built from it, holds only until the next registration or removal.
    panels.addSorted(panel);
    panel->releaseRef();
    // Each panel is a command of the Devices category, which the menu and a
    // key reach by the panel's name.
    if (name && *name) GCommandManager::instance().addCommand("Devices", name);
    // An open panels window is closed and made anew, so that it is built with the new panel
    // already in the list.
    if (panelsWindow)
    {
        closePanelsWindow();
        showPanels();
    }
    changed(kPanelsChanged);
    return panel;
}

PDevicePanel* PStudio::getDevicePanel(int32 index) const
{
    return static_cast<PDevicePanel*>(panels.at(index));
}

// The create function may return a complete window or a plain view. A view is wrapped in a window
// of its own size: 300 by 200 gives the rectangle 100, 100, 400, 300, with the view moved to 0, 0
// inside. Null comes back when there is no create function or it makes nothing.
UWindow* PStudio::openDevicePanel(PDevicePanel* panel, bool show)
{
    if (!panel || !panel->getCreateFunction()) return nullptr;
    UView* view = panel->getCreateFunction()(panel->getOwner());
    if (!view) return nullptr;
    UWindow* window = nullptr;
    if (view->isA("UWindow"))
        window = static_cast<UWindow*>(view);
    else
    {
        const int32 width = view->getWidth();
        const int32 height = view->getHeight();
        String title(view->getTitle());
        title.toWideString();
        window = new UWindow(URect{100, 100, 100 + width, 100 + height}, 255, title.text16());
        view->setFrameRect(URect{0, 0, width, height}, false);
        window->addView(view);
    }
    // Recorded before the window is shown and the listeners run, so whoever asks the panel from
    // there finds it open.
    panel->setOpen(view, window);
    if (show) window->show();
    UDesktop::addWindow(window);
    FMessage message("Device Panel OpenClose");
    message.setString8("ID", panel->getName().text8());
    // The window is what tells opening from closing: announceDevicePanelClosed sends the same
    // message without it.
    message.setObject("Window", window, 0);
    // The listeners are called from a copy, as one may add or remove listeners while it is being
    // notified.
    std::vector<CmObject*> listeners;
    for (int32 i = 0; i < panelListeners.count(); ++i)
        listeners.push_back(panelListeners.at(i));
    for (CmObject* listener : listeners)
        listener->notify(message);
    return window;
}

UWindow* PStudio::toggleDevicePanel(int32 index)
{
    PDevicePanel* panel = getDevicePanel(index);
    if (!panel) return nullptr;
    if (!panel->getView()) return openDevicePanel(panel, true);
    UWindow* window = panel->getWindow();
    if (!window) return nullptr;
    // An ordinary window that lies behind others is brought forward first and closes on the next
    // toggle. A UPanel closes straight away, active or not.
    if (!window->isA("UPanel") && !window->isActive())
    {
        window->activate();
        return window;
    }
    // A requested quit closes the window even when canClose says no. Null is returned whether the
    // window closed or stayed.
    if (window->canClose() || UController::instance().isQuitRequested()) window->close();
    return nullptr;
}

int32 PStudio::findDevicePanel(const char8* name) const
{
    if (!name) return -1;
    // The exact pass covers the whole list before letter case is ignored, so an exact match
    // further down wins over an earlier one that differs in case.
    for (int32 i = 0; i < countDevicePanels(); ++i)
        if (getDevicePanel(i)->getName() == name) return i;
    // Stored layouts and key commands may spell a name in other letter case
    // ("QEB Performance" for "Qeb Performance").
    for (int32 i = 0; i < countDevicePanels(); ++i)
        if (strcasecmp(getDevicePanel(i)->getName().text8(), name) == 0) return i;
    return -1;
}

UWindow* PStudio::toggleDevicePanelByName(const char8* name)
{
    const int32 index = findDevicePanel(name);
    return index >= 0 ? toggleDevicePanel(index) : nullptr;
}

void PStudio::forgetPanelFactory(PDevicePanel* panel)
{
    if (!panel) return;
    if (UWindowManager* manager = UWindowManager::peekInstance()) manager->removeFactory(panel);
}

// Removes one panel per call, the first that fits; a null name accepts any panel of the owner. To
// drop all of them, call it until it answers false.
bool PStudio::unregisterDevicePanel(const char8* name, int32 owner)
{
    for (int32 i = 0; i < countDevicePanels(); ++i)
    {
        PDevicePanel* panel = getDevicePanel(i);
        if (panel->getOwner() != owner || (name && !(panel->getName() == name))) continue;
        UWindow* window = panel->getWindow();
        // The panel is marked as not open before its window closes, so code that runs during the
        // close no longer finds it there. The window was fetched beforehand because this clears
        // it.
        panel->setOpen(nullptr, nullptr);
        if (window) window->close();
        // Has to come before removeAt, which may destroy the panel the window manager still refers
        // to.
        forgetPanelFactory(panel);
        panels.removeAt(i);
        if (panelsWindow)
        {
            closePanelsWindow();
            showPanels();
        }
        changed(kPanelsChanged);
        return true;
    }
    return false;
}

void PStudio::announceDevicePanelClosed(PDevicePanel* panel)
{
    if (!panel) return;
    FMessage message("Device Panel OpenClose");
    message.setString8("ID", panel->getName().text8());
    std::vector<CmObject*> listeners;
    for (int32 i = 0; i < panelListeners.count(); ++i)
        listeners.push_back(panelListeners.at(i));
    for (CmObject* listener : listeners)
        listener->notify(message);
}

void PStudio::addPanelListener(CmObject* listener)
{
    // Compared by pointer, so adding a listener twice still brings it one message. The list holds
    // no reference, so a listener must be removed before it is destroyed.
    if (listener && !panelListeners.containsIdentical(listener)) panelListeners.append(listener);
}

void PStudio::removePanelListener(CmObject* listener)
{
    panelListeners.unlink(listener);
}

void PStudio::showPanels()
{
    if (panelsWindow)
    {
        panelsWindow->activate();
        return;
    }
    panelsWindow = PPanelMaker::makePanelsWindow();
    if (!panelsWindow) return;
    // Lets update learn that the user closed the window and clear the pointer, so the next call
    // makes a new one.
    panelsWindow->addDependent(this);
    UDesktop::addWindow(panelsWindow);
    panelsWindow->show();
}

void PStudio::closePanelsWindow()
{
    if (!panelsWindow) return;
    UWindow* window = panelsWindow;
    // Unhooked and cleared before close, so the closing is not reported back to update and
    // showPanels can build a new window right afterwards.
    window->removeDependent(this);
    panelsWindow = nullptr;
    window->close();
}
