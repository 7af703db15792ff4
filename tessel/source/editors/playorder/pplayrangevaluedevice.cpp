/*
 * Points sets of value proxies at the values of the arranger track controller that belongs to each
 * device's project. Every device enters a shared list on construction and leaves it on
 * destruction, and the static functions find their targets through that list. They pick devices by
 * root or by the value a proxy points at, and all binding ends in bind, which sets or clears the
 * proxies by name. The device kept in playRangeGlobalDevice is made without a root, and a null
 * root is how it is found.
 */
#include "editors/playorder/pplayrangevaluedevice.h"

#include "base/containers/cmarray.h"
#include "base/object/finitializer.h"
#include "base/values/uvalueproxy.h"
#include "editors/playorder/mplayrangetrackevent.h"
#include "editors/playorder/pplayrangetrackcontroller.h"
#include "gui/values/uvaluecontainer.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"

#include <algorithm>
#include <vector>

namespace
{

// Every live device, in the order they were made.
std::vector<PPlayRangeValueDevice*>& playRangeDevices()
{
    static std::vector<PPlayRangeValueDevice*> devices;
    return devices;
}

PPlayRangeValueDevice* playRangeGlobalDevice = nullptr;

MRoot* playRangeRootOf(MEvent* track)
{
    MDataNode* node = track ? track->getParentNode() : nullptr;
    return node ? node->getRoot() : nullptr;
}

// Takes the first arranger track among the events of the root's child node; a null root or a root
// without that node gives null.
MPlayRangeTrackEvent* playRangeTrackIn(MRoot* root)
{
    MDataNode* node = root ? root->getChildNode() : nullptr;
    for (int32 i = 0; node && i < node->count(); ++i)
        if (MEvent* event = node->eventAt(i); event && event->isA("MPlayRangeTrackEvent"))
            return static_cast<MPlayRangeTrackEvent*>(event);
    return nullptr;
}

FInitializer playRangeDeviceInitializer(&PPlayRangeValueDevice::createGlobal, "PPlayRangeValueDevice",
                                        "TransportDevice");
FTerminator playRangeDeviceTerminator(&PPlayRangeValueDevice::releaseGlobal, "PPlayRangeValueDevice");

} // namespace

PPlayRangeValueDevice::PPlayRangeValueDevice(MRoot* root) : root(root), values(new UValueContainer)
{
    // The proxies start without a target and take tag and name from the controller's own table, so
    // bind can match them by name alone.
    for (const PPlayRangeTrackController::NamedTag& entry : PPlayRangeTrackController::kRemoteValues)
        values->addValueProxy(nullptr, entry.tag, entry.name);
    playRangeDevices().push_back(this);
    // A window opened on a project whose arranger track has its controller.
    if (root) setRoot(root);
}

PPlayRangeValueDevice::PPlayRangeValueDevice(const PPlayRangeValueDevice& other)
    : PDevice(other), root(other.root), values(new UValueContainer(*other.values))
{
    // The copy has to list itself too, or unbindController would pass it by and leave its proxies
    // on a controller that goes.
    playRangeDevices().push_back(this);
}

PPlayRangeValueDevice::~PPlayRangeValueDevice()
{
    // Leaves the list first, so no static function can find a device that is being taken down.
    auto& devices = playRangeDevices();
    devices.erase(std::remove(devices.begin(), devices.end(), this), devices.end());
    bind(nullptr);
    values->releaseRef();
}

void PPlayRangeValueDevice::setRoot(MRoot* newRoot)
{
    root = newRoot;
    MPlayRangeTrackEvent* track = playRangeTrackIn(root);
    CmObject* controller = track ? track->peekController() : nullptr;
    bind(controller && controller->isA("PPlayRangeTrackController")
             ? static_cast<PPlayRangeTrackController*>(controller)
             : nullptr);
}

UValue* PPlayRangeValueDevice::findValue(const char8* name)
{
    return name ? values->findValue(name) : nullptr;
}

void PPlayRangeValueDevice::bind(PPlayRangeTrackController* controller)
{
    UValueContainer* source = controller ? controller->getValues() : nullptr;
    for (int32 i = values->countValues() - 1; i >= 0; --i)
    {
        UValue* value = values->getValueAt(i);
        if (!value || !value->isA("UValueProxy")) continue;
        const char8* name = values->getNameAt(i);
        // A name the controller lacks gets a null target, so no proxy keeps pointing at a previous
        // controller's value.
        static_cast<UValueProxy*>(value)->setTarget(source && name ? source->findValue(name) : nullptr);
    }
}

PPlayRangeValueDevice* PPlayRangeValueDevice::findDevice(MRoot* key)
{
    // With several devices on one root the one made first wins, and a null key matches a device
    // without a root.
    for (PPlayRangeValueDevice* device : playRangeDevices())
        if (device->root == key) return device;
    return nullptr;
}

PPlayRangeValueDevice* PPlayRangeValueDevice::getGlobal()
{
    return findDevice(nullptr);
}

void PPlayRangeValueDevice::bindController(PPlayRangeTrackController* controller)
{
    MPlayRangeTrackEvent* track = controller ? controller->getPlayRangeTrack() : nullptr;
    MRoot* root = playRangeRootOf(track);
    if (!root) return;
    if (PPlayRangeValueDevice* own = findDevice(root)) own->bind(controller);
    MProject* project = MProject::instance();
    // The global device follows only when this project is the active one; a controller of a
    // background project leaves its binding as it was.
    if (project && project->getActiveRoot() == root)
        if (PPlayRangeValueDevice* global = getGlobal()) global->bind(controller);
}

void PPlayRangeValueDevice::unbindTrack(MPlayRangeTrackEvent* track)
{
    if (MRoot* root = playRangeRootOf(track))
        if (PPlayRangeValueDevice* own = findDevice(root)) own->bind(nullptr);
    if (PPlayRangeValueDevice* global = getGlobal()) global->bind(nullptr);
}

void PPlayRangeValueDevice::unbindController(PPlayRangeTrackController* controller)
{
    // Devices are recognised by where their "name" proxy points and not by root, so this works
    // even when the track has already left its project.
    UValue* name = controller ? controller->getValues()->findValue("name") : nullptr;
    if (!name) return;
    for (PPlayRangeValueDevice* device : playRangeDevices())
    {
        UValue* proxy = device->findValue("name");
        if (proxy && proxy->isA("UValueProxy") && static_cast<UValueProxy*>(proxy)->getTarget() == name)
            device->bind(nullptr);
    }
}

void PPlayRangeValueDevice::rebindEventController(MEvent* event)
{
    CmObject* controller = event ? event->peekController() : nullptr;
    if (controller && controller->isA("PPlayRangeTrackController"))
        bindController(static_cast<PPlayRangeTrackController*>(controller));
}

void PPlayRangeValueDevice::createGlobal()
{
    if (!playRangeGlobalDevice) playRangeGlobalDevice = new PPlayRangeValueDevice(nullptr);
}

void PPlayRangeValueDevice::releaseGlobal()
{
    if (!playRangeGlobalDevice) return;
    playRangeGlobalDevice->releaseRef();
    playRangeGlobalDevice = nullptr;
}
