/*
 * Connects the studio's device tree to the audio driver component: child nodes stand for its
 * devices, and most calls go on to Drosk::IDeviceManager. Start-up creates the component and hands
 * the manager to the studio; activatePorts() then opens the stored device and starts the engine.
 * When a device goes, its driver is closed first, the node's pointer to it is dropped next, and
 * the node is removed last. Driver messages enter through receiveMessage() and are handled, passed
 * to the listener, or both. `started` records that the ports are active and decides whether a
 * change of device restarts the engine.
 */
#include "audio/drosk/pdroskmanager.h"

#include "audio/drosk/adroskdevicemanager.h"
#include "audio/drosk/pdroskdevice.h"
#include "audio/drosk/pdroskdevicevalue.h"
#include "base/archive/farchive.h"
#include "base/components/fapplicationhooks.h"
#include "base/components/fcomponentregistry.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/uguidescription.h"
#include "gui/dialogs/ustandarddialog.h"
#include "gui/values/uvaluecontainer.h"
#include "model/devices/ports/pportregistry.h"
#include "model/devices/studio/pstudio.h"

#include <cstdio>

using namespace Veltraxon;

CM_IMPLEMENT_CLASS(PDroskManager, PDevice, 0);

namespace
{

// Holds no reference. startUp() and setInstance() set it, and the destructor clears it when it
// points to the manager being destroyed.
PDroskManager* theManager = nullptr;

// A name the component writes, as a string.
bool droskNameOf(Drosk::IDeviceManager* component, int32 index, String& out)
{
    Drosk::String128 text{};
    // On failure `out` keeps what it held, so a caller that reuses one string has to look at the
    // result.
    if (component->getDeviceName(index, text) != kResultOk) return false;
    // Ends the text even when the component filled the whole buffer.
    text[Drosk::kTextCapacity - 1] = 0;
    out.assign(text);
    return true;
}

bool droskSameName(const ConstString& a, const char16* b)
{
    // A null name equals nothing, not even an empty one.
    return b && a == b;
}

} // namespace

// Hands the component's messages to the manager while it exists.
class PDroskManager::Forwarder : public CmObject, public IMessageReceiver
{
public:
    // The pointer is not counted. The manager clears it in its destructor, and a component that
    // still holds the forwarder then gets kResultFalse instead of reaching a destroyed object.
    explicit Forwarder(PDroskManager* manager) : manager(manager) {}
    CmObject* clone() const override { return nullptr; }
    tresult queryInterface(const TUID queried, void** obj) override
    {
        if (iidEqual(queried, IMessageReceiver::iid))
        {
            addRef();
            *obj = static_cast<IMessageReceiver*>(this);
            return kResultOk;
        }
        return CmObject::queryInterface(queried, obj);
    }
    // Both bases count through CmObject's counter, so a reference taken through IMessageReceiver
    // keeps this same object alive.
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    tresult receiveMessage(IMessage* message) override
    {
        return manager ? manager->receiveMessage(message) : kResultFalse;
    }
    PDroskManager* manager;
};

// ----- Construction -----

PDroskManager::PDroskManager() : PDroskManager(nullptr) {}

// When the component cannot be created the manager is made all the same, and its methods answer
// with their defaults, such as a device count of 0.
PDroskManager* PDroskManager::createWithDriver()
{
    CmObject* object = FComponentRegistry::instance()->createComponent(nullptr, "Drosk", "Device Manager");
    auto* manager = new PDroskManager(object);
    // Gives back the reference from createComponent(); the constructor has taken one of its own.
    if (object) object->release();
    return manager;
}

PDroskManager::PDroskManager(CmObject* object)
    : PDevice("Drosk Manager", UTranslatedString(u"Qeb Audio System").getText())
{
    setNodeFlags(getNodeFlags() | kManagerFlag);
    if (object)
    {
        // attach() takes over a reference, so one is added here and the caller keeps its own.
        object->addRef();
        attach(object);
    }
}

// Takes over the caller's reference to the component.
void PDroskManager::attach(CmObject* object)
{
    if (!object) return;
    component = object;
    void* answer = nullptr;
    // A component without this interface is still held, but deviceManager stays unset and the
    // forwarder is not made.
    if (component->queryInterface(Drosk::IDeviceManager::iid, &answer) == kResultOk && answer)
        deviceManager = static_cast<Drosk::IDeviceManager*>(answer);
    if (deviceManager)
    {
        forwarder = new Forwarder(this);
        // Set before initialize(), so that messages sent during initialization already arrive.
        deviceManager->setMessageReceiver(forwarder);
        deviceManager->initialize(nullptr);
    }
}

PDroskManager::PDroskManager(const PDroskManager& other)
    : PDevice(other), IMessageReceiver(), component(other.component), deviceManager(other.deviceManager),
      listener(other.listener), rateFactor(other.rateFactor), started(other.started)
{
    // The pointers were copied as they are; these references match the releases in the destructor.
    // The forwarder is not copied, so the component's messages keep going to the manager that
    // attached it.
    if (component) component->addRef();
    if (deviceManager) deviceManager->addRef();
    if (listener) listener->addRef();
}

PDroskManager::~PDroskManager()
{
    // The devices go while the component still exists, because removeDevice() needs it to close
    // their drivers.
    while (PDroskDevice* device = getCurrentDevice())
    {
        device->disconnectAllPorts();
        // A device that cannot be removed stays the current one, and without the break the loop
        // would never end.
        if (!removeDevice(device)) break;
    }
    if (deviceManager)
    {
        // A copy shares the component; only the manager that set it up ends it.
        if (forwarder)
        {
            // Taken away before terminate(), so that messages sent while the component shuts down
            // do not reach a manager that is being destroyed.
            deviceManager->setMessageReceiver(nullptr);
            deviceManager->terminate();
        }
        deviceManager->release();
        deviceManager = nullptr;
    }
    if (forwarder)
    {
        forwarder->manager = nullptr;
        forwarder->release();
    }
    if (component) component->release();
    if (listener) listener->release();
    // Another manager put in place through setInstance() stays.
    if (theManager == this) theManager = nullptr;
}

PDroskManager* PDroskManager::instance()
{
    return theManager;
}

// Returns the previous manager so that the caller can put it back. References are not touched on
// either side.
PDroskManager* PDroskManager::setInstance(PDroskManager* manager)
{
    PDroskManager* previous = theManager;
    theManager = manager;
    return previous;
}

PDroskManager* PDroskManager::startUp()
{
    if (FApplicationHooks* hooks = FApplicationHooks::current()) hooks->showStartStatus(u"DROSK");
    auto* manager = createWithDriver();
    // Set before addDevice(), so that code running inside that call already finds the manager
    // through instance().
    theManager = manager;
    if (PStudio* studio = PStudio::instance())
    {
        if (!studio->addDevice(manager, kStudioFlags))
        {
            // The studio refused the manager, so the pointer is cleared before the reference goes
            // and the method answers null.
            theManager = nullptr;
            manager->releaseRef();
        }
    }
    return theManager;
}

tresult PDroskManager::queryInterface(const TUID queried, void** obj)
{
    if (iidEqual(queried, Drosk::IDeviceManager::iid))
    {
        if (!deviceManager)
        {
            *obj = nullptr;
            return kNoInterface;
        }
        // What the caller gets is the component's interface, and the reference is counted there.
        // It does not keep this manager alive.
        deviceManager->addRef();
        *obj = deviceManager;
        return kResultOk;
    }
    if (iidEqual(queried, IMessageReceiver::iid))
    {
        addRef();
        *obj = static_cast<IMessageReceiver*>(this);
        return kResultOk;
    }
    return PDevice::queryInterface(queried, obj);
}

// ----- Messages -----

tresult PDroskManager::receiveMessage(IMessage* message)
{
    if (!message) return kInvalidArgument;
    if (CmObject* object = CmObject::castFromUnknown(message, "FMessage"))
    {
        // A message of the program's own class is used as it is, without a copy.
        onDriverMessage(*static_cast<FMessage*>(object));
        return kResultOk;
    }
    // A message of another kind: its name and the values the manager reads.
    auto* copy = new FMessage(message->getName());
    int64 index = 0;
    // A missing index stays missing in the copy, so that onDriverMessage() can tell it from index
    // 0.
    if (message->getInt("deviceIndex", index) == kResultOk) copy->setInt("deviceIndex", index);
    if (FUnknown* pointer = message->getUnknown("devicePointer")) copy->setUnknown("devicePointer", pointer);
    onDriverMessage(*copy);
    copy->releaseRef();
    return kResultOk;
}

bool PDroskManager::onDriverMessage(FMessage& message)
{
    if (message.isMessage("deviceWasRemoved"))
    {
        FUnknown* pointer = message.getUnknown("devicePointer");
        Drosk::IDevice* removed = nullptr;
        void* answer = nullptr;
        if (pointer && pointer->queryInterface(Drosk::IDevice::iid, &answer) == kResultOk && answer)
        {
            removed = static_cast<Drosk::IDevice*>(answer);
            // The reference goes back at once, because the pointer is just compared with those of
            // the devices and not called again.
            removed->release();
        }
        if (PDroskDevice* device = removed ? findDevice(removed) : nullptr) deviceRemoved(device);
        return true;
    }
    if (message.isMessage("registeredDeviceArrived"))
    {
        // A negative index means the whole row of children; those that still have a driver are
        // passed over.
        reopenDevices(-1);
        return true;
    }
    if (message.isMessage("droskStopped"))
    {
        // The engine is started again before the listener hears that it stopped.
        start();
        passOn(message);
        return true;
    }
    if (message.isMessage("deviceWasReset"))
    {
        int64 index = -1;
        // An index of -1 matches no device, so the message is then just passed on.
        if (message.getInt("deviceIndex", index) != kResultOk) index = -1;
        if (PDroskDevice* device = getDeviceAt(static_cast<int32>(index)))
        {
            // The ports are rebuilt and the component updated before the message goes on, so the
            // listener meets the new ports.
            device->buildPorts(Drosk::kOutputPorts);
            device->buildPorts(Drosk::kInputPorts);
            if (deviceManager) deviceManager->update();
        }
        passOn(message);
        return true;
    }
    passOn(message);
    return true;
}

void PDroskManager::passOn(FMessage& message)
{
    if (listener) listener->notify(message);
}

void PDroskManager::sendToListener(const char8* name)
{
    if (!listener) return;
    FMessage message(name);
    listener->notify(message);
}

void PDroskManager::setListener(CmObject* object)
{
    // The new reference is taken before the old one is given back; setting the same object again
    // could otherwise destroy it in between.
    if (object) object->addRef();
    if (listener) listener->release();
    listener = object;
}

void PDroskManager::sendBlockSizeChanged()
{
    sendToListener("blockSizeChanged");
}

void PDroskManager::sendMonitoringActivation()
{
    sendToListener("Update Monitoring Activation");
}

// ----- Forwarders -----

void PDroskManager::setProcessor(Drosk::IProcessor* processor)
{
    if (deviceManager) deviceManager->setProcessor(processor);
}

bool PDroskManager::start()
{
    // False also means that the engine was already running, so callers use this to make sure it
    // runs and ignore the result.
    if (!deviceManager || deviceManager->isStarted()) return false;
    return deviceManager->start() == kResultOk;
}

bool PDroskManager::stop(bool wait)
{
    if (!deviceManager || !deviceManager->isStarted()) return false;
    return deviceManager->stop(wait) == kResultOk;
}

bool PDroskManager::isStarted()
{
    return deviceManager && deviceManager->isStarted();
}

void PDroskManager::setReleased(bool released)
{
    if (deviceManager) deviceManager->setReleased(released);
}

void PDroskManager::setProcessorMask(uint64 mask)
{
    if (deviceManager) deviceManager->setProcessorMask(mask);
}

void PDroskManager::update()
{
    if (deviceManager) deviceManager->update();
}

bool PDroskManager::setBoost(bool boost)
{
    if (!deviceManager) return false;
    deviceManager->setBoost(boost);
    return true;
}

int32 PDroskManager::getProcessLevel()
{
    return deviceManager ? deviceManager->getProcessLevel() : 0;
}

void PDroskManager::rescanDevices()
{
    // Rescanning is offered by ADroskDeviceManager and not through the interface used elsewhere
    // here. With another component, or none, the cast gives null and nothing happens.
    if (auto* own = dynamic_cast<ADroskDeviceManager*>(deviceManager)) own->rescanDevices();
}

int32 PDroskManager::getDeviceCount()
{
    return deviceManager ? deviceManager->getDeviceCount() : 0;
}

bool PDroskManager::getDeviceName(int32 index, String& out)
{
    if (!deviceManager || index < 0 || index >= deviceManager->getDeviceCount()) return false;
    return droskNameOf(deviceManager, index, out);
}

int32 PDroskManager::getBlockSize()
{
    // Answers 64 frames without a component, so that callers have a usable size.
    return deviceManager ? deviceManager->getBlockSize() : 64;
}

bool PDroskManager::canRoute(Drosk::IPort* outputPort, Drosk::IPort* inputPort)
{
    return deviceManager && deviceManager->canRoute(outputPort, inputPort);
}

void PDroskManager::setMonitorGain(Drosk::IPort* outputPort, Drosk::IPort* inputPort, float gain)
{
    if (deviceManager) deviceManager->setMonitorGain(outputPort, inputPort, gain);
}

double PDroskManager::commitMonitoring()
{
    if (!deviceManager) return 0.0;
    int64 timeNs = 0;
    deviceManager->commitMonitoring(timeNs);
    // Nanoseconds to seconds: 5000000 becomes 0.005. The time starts at 0 in case the component
    // does not write it.
    return static_cast<double>(timeNs) * 1e-9;
}

double PDroskManager::getSampleRate()
{
    const double rate = deviceManager ? deviceManager->getSampleRate() : 0.0;
    // A rate of 0 or below counts as unknown and becomes 44100, so callers can divide by the
    // result.
    return rate > 0.0 ? rate : 44100.0;
}

bool PDroskManager::canSetBlockSize()
{
    return deviceManager && deviceManager->canSetBlockSize();
}

bool PDroskManager::setBlockSize(int32 frames)
{
    // Also covers a missing component, which is why deviceManager is used below without another
    // test.
    if (!canSetBlockSize()) return false;
    // The size already in use counts as success, and the engine is not interrupted for it.
    if (frames == getBlockSize()) return true;
    // Asks the engine itself and not `started`, so that an engine standing still is not set going
    // by a new size.
    const bool running = isStarted();
    if (running) stop(true);
    const bool set = deviceManager->setBlockSize(frames) == kResultOk;
    if (set)
    {
        update();
        // Sent after the component's update and before the engine starts again, so the listener
        // can adapt while nothing runs.
        sendBlockSizeChanged();
    }
    // Also after a refused size: the engine was stopped just for the attempt.
    if (running) start();
    return set;
}

bool PDroskManager::setSampleRate(double rate, double factor)
{
    rateFactor = factor;
    return deviceManager && deviceManager->setSampleRate(rate) == kResultOk;
}

bool PDroskManager::isSampleRateSupported(double rate)
{
    // Without a component there is no driver to ask, and just the effective rate passes, compared
    // exactly.
    if (!deviceManager) return rate == getEffectiveSampleRate();
    return deviceManager->isSampleRateSupported(rate);
}

bool PDroskManager::isDirectMonitorOn()
{
    if (!deviceManager) return false;
    Drosk::IDevice* device = deviceManager->getDevice(0);
    return device && device->getDirectMonitor();
}

Veltraxon::ISyncClock* PDroskManager::getTimeCodeSync(bool enable, int64 startSamples)
{
    PDroskDevice* device = getCurrentDevice();
    return device ? device->getTimeCodeSync(enable, startSamples) : nullptr;
}

// ----- Devices -----

PDroskDevice* PDroskManager::getDeviceAt(int32 index) const
{
    // The index is the position among the children, and a child of another class gives null.
    if (index < 0 || index >= countChildren()) return nullptr;
    FNode* child = getChild(index);
    return child && child->isA("PDroskDevice") ? static_cast<PDroskDevice*>(child) : nullptr;
}

PDroskDevice* PDroskManager::getCurrentDevice() const
{
    // The current device is by rule the first child; openDevice() keeps to this when it replaces
    // one.
    return getDeviceAt(0);
}

PDroskDevice* PDroskManager::findDevice(Drosk::IDevice* driverDevice)
{
    // A device waiting for its driver holds a null pointer too, and without this test a null
    // argument would match it.
    if (!driverDevice) return nullptr;
    for (int32 i = 0; i < countChildren(); ++i)
        if (PDroskDevice* device = getDeviceAt(i); device && device->getDriverDevice() == driverDevice)
            return device;
    return nullptr;
}

// Searches the names the driver lists, open or not; getDeviceByName() searches the nodes in the
// tree.
bool PDroskManager::isDeviceName(const char16* name)
{
    String listed;
    for (int32 i = 0; i < getDeviceCount(); ++i)
        if (getDeviceName(i, listed) && droskSameName(listed, name)) return true;
    return false;
}

PDroskDevice* PDroskManager::getDeviceByName(const char16* name)
{
    for (int32 i = 0; i < countChildren(); ++i)
        if (PDroskDevice* device = getDeviceAt(i); device && droskSameName(device->getDeviceName(), name))
            return device;
    return nullptr;
}

// Closes the driver, drops the pointer, then takes the node out of the tree. When closing fails,
// the node stays with its driver and the answer is false. A node whose driver is already gone
// skips the closing.
bool PDroskManager::removeDevice(PDroskDevice* device)
{
    if (!device || indexOfChild(device) < 0) return false;
    if (Drosk::IDevice* driver = device->getDriverDevice())
    {
        if (deviceManager && deviceManager->closeDevice(driver) != kResultOk) return false;
        // Closing freed the driver's ports; ports still connected (the
        // mixer's buses) touch theirs again as they disconnect.
        device->dropDriverDevice();
    }
    if (!removeChild(device)) return false;
    // Gives back the tree's reference, which may be the last one. A caller that goes on using the
    // device has to hold its own, as deviceRemoved() does.
    device->releaseRef();
    return true;
}

void PDroskManager::restoreDevice()
{
    // With a device already open this does nothing, so a repeated activation leaves it alone.
    if (!deviceManager || deviceManager->hasOpenDevice() || deviceManager->getDeviceCount() <= 0) return;
    FDefaultPool* pool = FDefaultPool::instance();
    String name;
    if (FDefaults* group = pool->getDefaults(kGroup, 0, false))
    {
        if (const char16* stored = group->getWideString(kDeviceNameKey)) name.assign(stored);
    }
    else if (FDefaults* older = pool->getDefaults("Qeb Multitrack", 0, false))
    {
        // The group of an earlier version: read once, then its keys go.
        if (const char16* stored = older->getWideString("UbraDriver")) name.assign(stored);
        // The name has been copied by now, since `stored` may point into the group that loses the
        // value.
        older->removeValue("UbraDriver");
        older->removeValue("AudioPriority");
    }
    // A stored choice of no device is respected; without this line the fallback below would open
    // the first driver.
    if (name == kNoDevice) return;
    String first;
    if (!droskNameOf(deviceManager, 0, first)) return;
    // A name that is missing or no longer listed gives way to the first driver: with "A" stored
    // and "B" and "C" listed, "B" is opened.
    if (name.isEmpty() || !isDeviceName(name.text16())) name = first;
    // When the stored driver is listed but does not open, the first one gets a try, unless it is
    // the one that just failed.
    if (!openDevice(name.text16(), true, nullptr) && !(first == name.text16()))
        openDevice(first.text16(), true, nullptr);
}

// Opens the named driver; a null or empty name just ends the current device. The old driver is
// closed first, but its node is kept until the new one is open, so that its connections can move
// over or it can come back after a failure. Null is the answer both for a failure and for a wanted
// "no device", so the result alone does not tell them apart.
PDroskDevice* PDroskManager::openDevice(const char16* name, bool replaceCurrent, String* errorText)
{
    if (!deviceManager) return nullptr;
    // Read before the current driver is closed, because afterwards the component may report
    // another rate.
    const double rate = getSampleRate();
    const bool named = name && *name;

    PDroskDevice* previous = nullptr;
    if (replaceCurrent)
        if (PDroskDevice* current = getCurrentDevice())
        {
            // The wanted device is already the current one, and the engine keeps running
            // untouched.
            if (named && droskSameName(current->getDeviceName(), name)) return current;
            if (!named && current->getDeviceName() == kNoDevice) return current;
            // Done while the node still has its driver, which is closed next.
            current->storeDeviceSettings();
            if (Drosk::IDevice* driver = current->getDriverDevice())
            {
                if (deviceManager->closeDevice(driver) != kResultOk)
                {
                    // The driver stays open and the node keeps its pointer, so starting the engine
                    // again restores the earlier state.
                    if (started) start();
                    return nullptr;
                }
            }
            // Closing freed what the pointer leads to, so it has to go before anything else uses
            // the node.
            current->dropDriverDevice();
            previous = current;
        }

    PDroskDevice* result = nullptr;
    bool hadPrevious = false;
    if (!named)
    {
        if (previous)
        {
            // No new device takes over the connections here, so the aliases are detached before
            // the node goes.
            previous->detachAliases();
            removeDevice(previous);
            hadPrevious = true;
        }
    }
    else
    {
        Drosk::String128 reason{};
        Drosk::IDevice* driver = deviceManager->openDevice(name, reason);
        if (!driver)
        {
            reason[Drosk::kTextCapacity - 1] = 0;
            // Copied now, because the attempt to reopen the previous device writes into the same
            // buffer.
            if (errorText) errorText->assign(reason);
            if (previous)
            {
                // The previous device comes back as it was.
                if (Drosk::IDevice* back =
                        deviceManager->openDevice(previous->getDeviceName().text16(), reason))
                {
                    previous->setDriverDevice(back);
                    previous->buildPorts(Drosk::kOutputPorts);
                    previous->buildPorts(Drosk::kInputPorts);
                }
            }
            if (started) start();
            return nullptr;
        }
        result = new PDroskDevice(name, driver);
        if (previous)
        {
            // Needs both nodes alive, so it comes before removeDevice(), which may destroy the
            // previous one.
            result->takeConnectionsFrom(previous);
            removeDevice(previous);
            hadPrevious = true;
        }
        // Added after the previous node has left, so that the new one moves to position 0 and
        // getCurrentDevice() finds it.
        addChild(result);
        PPortRegistry::instance()->checkMissingPorts(false, "audio");
    }

    // The project keeps its rate across a change of device.
    bool rateChanged = false;
    if (hadPrevious)
    {
        const double now = deviceManager->getSampleRate();
        // With a project at 48000 and a new device at 44100, 48000 is asked for. An unknown rate
        // is taken as 44100, as in getSampleRate().
        if ((now > 0.0 ? now : 44100.0) != rate) deviceManager->setSampleRate(rate);
        // A device that runs at a rate of its own (a JACK server) keeps it:
        // the audio device must take it, or the engine runs at one rate
        // while the transport and the channels' windows count another.
        const double taken = deviceManager->getSampleRate();
        // If the device stays at 44100 in a 48000 project, the listener is told below. An unknown
        // rate of 0 is not reported.
        rateChanged = taken > 0.0 && taken != rate;
    }
    update();
    // While activatePorts() is still restoring the device this is false, and the engine is started
    // there instead.
    if (started)
    {
        sendBlockSizeChanged();
        start();
    }
    if (rateChanged) sendToListener("sampleRateChanged");
    return result;
}

// Gives a driver back to nodes that lost theirs. The nodes stay in place, and one whose driver
// still does not open is left waiting. True means that at least one came back.
bool PDroskManager::reopenDevices(int32 fromIndex)
{
    if (!deviceManager) return false;
    bool any = false;
    const int32 first = fromIndex < 0 ? 0 : fromIndex;
    // A negative index covers the whole row, so -1 with three children runs from 0 to 2, while 1
    // tries just child 1.
    const int32 last = fromIndex < 0 ? countChildren() - 1 : fromIndex;
    for (int32 i = first; i <= last; ++i)
    {
        PDroskDevice* device = getDeviceAt(i);
        if (!device || device->getDriverDevice()) continue;
        Drosk::String128 reason{};
        Drosk::IDevice* driver = deviceManager->openDevice(device->getDeviceName().text16(), reason);
        if (!driver) continue;
        device->setDriverDevice(driver);
        device->buildPorts(Drosk::kOutputPorts);
        device->buildPorts(Drosk::kInputPorts);
        any = true;
    }
    // Done once after the loop, however many devices came back.
    if (any)
    {
        PPortRegistry::instance()->checkMissingPorts(false, "audio");
        update();
        if (started)
        {
            sendBlockSizeChanged();
            start();
        }
    }
    return any;
}

void PDroskManager::deviceRemoved(PDroskDevice* device)
{
    if (!device) return;
    // The driver's device is already gone, so its pointer is dropped without a call to
    // closeDevice().
    device->dropDriverDevice();
    sendBlockSizeChanged();

    // removeDevice() below gives up the tree's reference, and the device is still used after it
    // and while the dialog runs.
    device->addRef();
    const int32 index = indexOfChild(device);
    auto* controller = new PDroskUnpluggedDialogController(device, index);
    const bool confirmed = UStandardDialog::runModal(kDialogTemplate, controller, 0);
    // Read before the controller is released, as the choice lives in its values.
    const int32 entry = controller->getChosenEntry();
    controller->releaseRef();

    // Back while the dialog ran, or cancelled: the device waits as it is.
    if (device->getDriverDevice() || !confirmed)
    {
        device->releaseRef();
        return;
    }
    String chosen;
    // "No Driver" has tag -1 and fails the first test. A driver that left the list meanwhile fails
    // the second, and both then end with no device.
    const bool named = entry >= 0 && getDeviceName(entry, chosen);
    if (named && droskSameName(device->getDeviceName(), chosen.text16()))
    {
        // The same name was chosen, so the existing node gets its driver again. Its position is
        // looked up anew, since the tree may have changed while the dialog ran.
        if (!reopenDevices(indexOfChild(device)))
        {
            removeDevice(device);
            // Opens nothing, but still updates the component and, while the ports are active,
            // informs the listener and starts the engine.
            openDevice(nullptr, true, nullptr);
        }
    }
    else
    {
        removeDevice(device);
        openDevice(named ? chosen.text16() : nullptr, true, nullptr);
    }
    device->releaseRef();
}

// ----- Device operations -----

bool PDroskManager::activatePorts()
{
    if (!deviceManager) return false;
    // `started` is set after this, so openDevice() does not start the engine itself and it starts
    // once, below.
    restoreDevice();
    start();
    started = true;
    return true;
}

bool PDroskManager::deactivatePorts()
{
    // Cleared first, so that openDevice() or reopenDevices(), should a message lead there
    // meanwhile, does not start the engine again.
    started = false;
    // The engine is stopped before the drivers are closed.
    stop(true);
    while (PDroskDevice* device = getCurrentDevice())
        if (!removeDevice(device)) break;
    return true;
}

bool PDroskManager::resetPorts()
{
    for (int32 i = 0; i < countChildren(); ++i)
        if (PDroskDevice* device = getDeviceAt(i)) device->resetPorts();
    if (started) start();
    return true;
}

void PDroskManager::storeDeviceSettings()
{
    FDefaults* group = FDefaultPool::instance()->getDefaults(kGroup, 0, true);
    if (!group) return;
    // Having no device is stored as well. If the key were left alone, the next restoreDevice()
    // would bring back the old name.
    PDroskDevice* current = getCurrentDevice();
    if (current)
        group->setWideString(kDeviceNameKey, current->getDeviceName().text16());
    else
        group->setWideString(kDeviceNameKey, u"null");
    group->setInt(kProcessLevelKey, getProcessLevel());
    for (int32 i = 0; i < countChildren(); ++i)
        if (PDroskDevice* device = getDeviceAt(i)) device->storeDeviceSettings();
}

UBitmap* PDroskManager::getIcon()
{
    return UGuiDescription::getBitmap("bmAudioTrack");
}

// Steps over a stored block without taking anything from it. With the length field at position
// 100, a length of 8 ends at 108, just after the ignored value, and a length of 20 ends at 120. A
// version below 2 is refused.
bool PDroskManager::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    int32 version = 0;
    if (!stream->readInt32(version) || version < 2) return false;
    const int64 start = stream->tell();
    int32 length = 0;
    int32 ignored = 0;
    if (!stream->readInt32(length)) return false;
    // The length counts from its own field and covers the value after it: a
    // shorter one would seek back over what was read, a longer one than the
    // stream holds would seek past its end.
    const int64 afterLength = stream->tell();
    // Measures the stream by going to its end, so the position has to be put back before the value
    // is read.
    const int64 end = stream->seek(0, 2);
    stream->seek(afterLength, 0);
    // `start` has 64 bits, so the sum cannot overflow, and a negative length fails the first test.
    if (length < 8 || start + length > end) return false;
    if (!stream->readInt32(ignored)) return false;
    stream->seek(start + length, 0);
    return true;
}

// ----- The unplugged-device dialog -----

PDroskUnpluggedDialogController::PDroskUnpluggedDialogController(PDroskDevice* device, int32 index)
    : device(device), values(new UValueContainer)
{
    if (device) device->addRef();
    values->addValue(new PDroskDeviceValue(index), nullptr, kDeviceTag, "droskDevice");
    auto* message = new UStringValue;
    static UTranslatedString format(u"[UBRA MESSAGE: Device %s removed]");
    String text(format.getText());
    String name(device ? device->getTitleString() : String());
    // "%s" takes the device's display name.
    const int32 at = text.findNext(0, ConstString(u"%s"));
    // The name is put in as plain text and not through a format call, so a percent sign in it
    // stays as it is.
    if (at >= 0) text.replace(at, 2, name);
    message->setString(text);
    values->addValue(message, nullptr, 0, "message");
    UController::instance().addIdleClient(this);
}

PDroskUnpluggedDialogController::PDroskUnpluggedDialogController(const PDroskUnpluggedDialogController& other)
    : FController(other), device(other.device), values(new UValueContainer(*other.values))
{
    // The destructor gives back one reference, so the copy needs its own.
    if (device) device->addRef();
}

PDroskUnpluggedDialogController::~PDroskUnpluggedDialogController()
{
    UController::instance().removeIdleClient(this);
    values->releaseRef();
    if (device) device->releaseRef();
}

UValue* PDroskUnpluggedDialogController::findValue(const char8* path)
{
    return values->findValue(path);
}

bool PDroskUnpluggedDialogController::notify(FMessage& message)
{
    if (message.isMessage("Idle"))
    {
        // The driver came back while the question was open. The dialog asks to close, and
        // deviceRemoved() then finds the driver and leaves the device as it is.
        if (device && device->getDriverDevice()) closeRequested = true;
        return true;
    }
    return FController::notify(message);
}

int32 PDroskUnpluggedDialogController::getChosenEntry()
{
    UValue* value = values->findValue("droskDevice");
    // The value is the menu tag, so a driver answers its list index and "No Driver" answers -1,
    // the same as a missing value.
    return value ? value->getValue() : -1;
}

// Start-up: the manager belongs to the studio, which opens its device when it
// activates. A process without a studio (tools, tests) starts no driver.
static FInitializer droskManagerInitializer(
    []
    {
        // A manager already put in place through setInstance() is kept.
        if (PStudio::instance() && !PDroskManager::instance()) PDroskManager::startUp();
    },
    "PDroskManager");
