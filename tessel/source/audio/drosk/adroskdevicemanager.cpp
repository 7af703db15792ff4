/*
 * Puts the Drosk device interfaces on top of the platform's audio backends. The manager lists the
 * backends' devices, opens them by name and wraps each in an ADroskDevice, which owns its ports
 * and its time-code input; the first open device supplies the block size, the sample rate and the
 * start state. Audio blocks go straight from the platform to the installed processor. Messages
 * take a slower path: rings and a locked list collect them, and the idle pass hands them to the
 * receiver. The device lock guards changes to the open list and monitoring, the message lock only
 * the message list.
 */
#include "audio/drosk/adroskdevicemanager.h"

#include "audio/sync/itimecodeinterpreter.h"
#include "base/components/fcomponentregistry.h"
#include "base/messages/fmessage.h"
#include "base/messages/imessage.h"
#include "base/object/finitializer.h"
#include "base/object/fuid.h"
#include "base/strings/utf8text.h"
#include "base/strings/vstring.h"
#include "gui/controller/ucontroller.h"
#include "platform/threads/monotonic.h"

#include <algorithm>

using namespace Veltraxon;
using Platform::Audio::Direction;
using Platform::Audio::Message;
using Platform::Audio::MessageKind;

namespace
{

// Every value but kInputPorts counts as output. The loops over 0 and 1 in this file use the same
// number as an index into the port lists.
Direction directionOf(int32 direction)
{
    return direction == Drosk::kInputPorts ? Direction::kInput : Direction::kOutput;
}

// The destination is emptied first, so text that cannot be converted from UTF-8 leaves an empty
// string and not old contents.
void copyText(const std::string& text, Drosk::String128 destination)
{
    destination[0] = 0;
    String wide;
    if (wide.fromUtf8(text.c_str())) wide.copyTo16(destination, Drosk::kTextCapacity);
}

} // namespace

// ----- Time-code input -----

// Hands the device's time code to the attached interpreter.
class ADroskTimeCodeInput : public CmObject,
                            public Drosk::ITimeCodeInput,
                            private Platform::Audio::TimeCodeReceiver
{
    CM_DECLARE_CLASS_IDENTITY(ADroskTimeCodeInput, CmObject)

public:
    explicit ADroskTimeCodeInput(Platform::Audio::TimeCodeInput* input) : input(input) {}
    ~ADroskTimeCodeInput() override { detach(); }
    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (iidEqual(iid, Drosk::ITimeCodeInput::iid))
        {
            addRef();
            *obj = static_cast<Drosk::ITimeCodeInput*>(this);
            return kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    // Both CmObject and the interface declare the reference calls; forwarding them here gives the
    // object one count, whichever pointer a caller holds.
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    tresult attach(ITimeCodeInterpreter* newInterpreter) override
    {
        // Stop deliveries first: attach(null) returns when none is under way.
        if (input) input->attach(nullptr);
        // The new interpreter is referenced before the old one is released. If the same one is
        // attached again with a count of 1, it goes to 2 and back to 1 and never reaches zero.
        if (newInterpreter) newInterpreter->addRef();
        if (interpreter) interpreter->release();
        interpreter = newInterpreter;
        if (input && interpreter) input->attach(this);
        return kResultOk;
    }

    void detach() { attach(nullptr); }

private:
    void timeCodeReceived(int64 position, bool running, int64 systemTime, int64 sampleTime,
                          int32 advance) override
    {
        // No lock is needed around the pointer, because attach() changes it only after the
        // platform input has stopped delivering.
        if (interpreter) interpreter->timeCodeReceived(position, running, systemTime, sampleTime, advance);
    }

    // Belongs to the platform device, not to this object. ADroskDevice::close() therefore detaches
    // before it closes that device.
    Platform::Audio::TimeCodeInput* input;
    ITimeCodeInterpreter* interpreter = nullptr;
};

// ----- Port -----

ADroskPort::ADroskPort(ADroskDevice* device, Direction direction, int32 index)
    : device(device), direction(direction), index(index)
{
}

tresult ADroskPort::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, Drosk::IPort::iid))
    {
        addRef();
        *obj = static_cast<Drosk::IPort*>(this);
        return kResultOk;
    }
    if (iidEqual(iid, Drosk::IPortIndex::iid))
    {
        addRef();
        *obj = static_cast<Drosk::IPortIndex*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

tresult ADroskPort::setActive(bool active)
{
    // The platform device is asked for at each call and not kept in the port, since close() drops
    // it while ports may still be held. The port itself takes no reference on its ADroskDevice.
    auto* platform = device->getPlatformDevice();
    if (!platform) return kResultFalse;
    platform->setPortActive(direction, index, active);
    return kResultOk;
}

bool ADroskPort::supportsDirectMonitoring()
{
    auto* platform = device->getPlatformDevice();
    return platform && platform->supportsDirectMonitoring(direction, index);
}

float* ADroskPort::getBuffer()
{
    auto* platform = device->getPlatformDevice();
    return platform ? platform->getPortBuffer(direction, index) : nullptr;
}

const char8* ADroskPort::getName()
{
    auto* platform = device->getPlatformDevice();
    const auto* info = platform ? platform->getPortInfo(direction, index) : nullptr;
    // The text points into the platform's own port info, so a caller that needs it for longer than
    // that info lives must copy it.
    return info ? info->name.c_str() : "";
}

const char8* ADroskPort::getLabel()
{
    auto* platform = device->getPlatformDevice();
    const auto* info = platform ? platform->getPortInfo(direction, index) : nullptr;
    return info ? info->label.c_str() : "";
}

// ----- Device -----

ADroskDevice::ADroskDevice(ADroskDeviceManager* manager, Platform::Audio::Backend* backend,
                           Platform::Audio::Device* device)
    : manager(manager), backend(backend), device(device)
{
    device->setMessageSink(this);
    syncPorts();
}

ADroskDevice::~ADroskDevice()
{
    // The platform device goes first, while the port objects still exist; the lists hold one
    // reference to each port, given up here.
    close();
    for (auto& list : ports)
        for (auto* port : list)
            port->release();
}

tresult ADroskDevice::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, Drosk::IDevice::iid))
    {
        addRef();
        *obj = static_cast<Drosk::IDevice*>(this);
        return kResultOk;
    }
    if (iidEqual(iid, Drosk::ITimeCodePort::iid))
    {
        addRef();
        *obj = static_cast<Drosk::ITimeCodePort*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

void ADroskDevice::syncPorts()
{
    // A closed device keeps its port objects until it is destroyed; their calls then find no
    // platform device.
    if (!device) return;
    for (int32 direction = 0; direction < 2; ++direction)
    {
        auto& list = ports[direction];
        const auto count = static_cast<std::size_t>(device->getPortCount(directionOf(direction)));
        // Ports are taken from and added to the end only, so those that remain keep their object
        // and index. Going from 4 ports to 2 releases indices 3 and 2, and pointers to ports 0 and
        // 1 stay good.
        while (list.size() > count)
        {
            list.back()->release();
            list.pop_back();
        }
        while (list.size() < count)
            list.push_back(new ADroskPort(this, directionOf(direction), static_cast<int32>(list.size())));
    }
}

void ADroskDevice::close()
{
    if (timeCodeInput)
    {
        // Detaching has to come before the platform device is closed, because it still calls the
        // platform's time-code input. A second close() finds both pointers null and does nothing.
        timeCodeInput->detach();
        timeCodeInput->release();
        timeCodeInput = nullptr;
    }
    if (!device) return;
    // A backend may free the device as it closes it (RtAudio's does).
    device->setMessageSink(nullptr);
    backend->closeDevice(device);
    device = nullptr;
}

int32 ADroskDevice::getPortCount(int32 direction)
{
    // The direction is used as an array index below, so other values are turned away first.
    if (direction != Drosk::kOutputPorts && direction != Drosk::kInputPorts) return 0;
    return static_cast<int32>(ports[direction].size());
}

Drosk::IPort* ADroskDevice::getPort(int32 direction, int32 index)
{
    if (direction != Drosk::kOutputPorts && direction != Drosk::kInputPorts) return nullptr;
    const auto& list = ports[direction];
    if (index < 0 || index >= static_cast<int32>(list.size())) return nullptr;
    return list[static_cast<std::size_t>(index)];
}

tresult ADroskDevice::getLatencies(int64& outputLatency, int64& inputLatency)
{
    // Both results are set before the check, so a caller that ignores the failure reads 0 and not
    // an undefined value.
    outputLatency = inputLatency = 0;
    if (!device) return kResultFalse;
    device->getLatencies(outputLatency, inputLatency);
    return kResultOk;
}

Drosk::ITimeCodeInput* ADroskDevice::getTimeCodeInput()
{
    if (!device) return nullptr;
    // The input is made once and kept, and the device holds its reference; the caller gets the
    // pointer without one of its own.
    if (timeCodeInput) return timeCodeInput;
    // A device reads time code once a port is chosen; an interpreter attached
    // then stays attached while the choice changes, and hears nothing while
    // none is chosen.
    if (Platform::Audio::TimeCodeInput* input = device->getTimeCodeInput())
        timeCodeInput = new ADroskTimeCodeInput(input);
    return timeCodeInput;
}

tresult ADroskDevice::setTimeCodePort(int32 inputIndex)
{
    if (!device) return kResultFalse;
    // Only the upper end is checked here: with 8 inputs, 8 is refused and 7 passes. A negative
    // index goes on to the platform device.
    if (inputIndex >= device->getPortCount(Direction::kInput)) return kResultFalse;
    device->setTimeCodePort(inputIndex);
    // The port's buffer is made at once; the others keep their addresses.
    device->update();
    return kResultOk;
}

int32 ADroskDevice::getTimeCodePort()
{
    return device ? device->getTimeCodePort() : -1;
}

int32 ADroskDevice::getClockSource()
{
    return device ? device->getClockSource() : 0;
}

tresult ADroskDevice::setClockSource(int32 index)
{
    return device && device->setClockSource(index) ? kResultOk : kResultFalse;
}

bool ADroskDevice::supportsDirectMonitoring() const
{
    if (!device) return false;
    for (int32 direction = 0; direction < 2; ++direction)
        for (int32 i = 0, n = device->getPortCount(directionOf(direction)); i < n; ++i)
            if (device->supportsDirectMonitoring(directionOf(direction), i)) return true;
    return false;
}

tresult ADroskDevice::setDirectMonitor(bool on)
{
    // Switching off is accepted in every state; switching on needs at least one port, in either
    // direction, that can monitor directly.
    if (on && !supportsDirectMonitoring()) return kResultFalse;
    directMonitor = on;
    return kResultOk;
}

void ADroskDevice::postFromBlockThread(const Message& message) noexcept QUIVRA_NONBLOCKING
{
    // A full ring drops the message: the block thread never waits.
    blockMessages.push(message);
}

// This waits for the manager's message lock, so it is for threads that may block; the block thread
// uses the ring above.
void ADroskDevice::post(const Message& message)
{
    manager->post(message);
}

// ----- Device manager -----

ADroskDeviceManager::ADroskDeviceManager() = default;

ADroskDeviceManager::~ADroskDeviceManager()
{
    terminate();
}

tresult ADroskDeviceManager::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, Drosk::IDeviceManager::iid))
    {
        addRef();
        *obj = static_cast<Drosk::IDeviceManager*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

tresult ADroskDeviceManager::initialize(FUnknown* /*context*/)
{
    if (initialized) return kResultOk;
    initialized = true;
    backends = Platform::Audio::currentBackends();
    // The sinks are set before the first listing, so messages the backends post from then on are
    // collected.
    for (auto* backend : backends)
        backend->setMessageSink(this);
    refreshDeviceList();
    // From here on the idle passes reach notify(), which is where collected messages are
    // delivered.
    UController::instance().addIdleClient(this);
    return kResultOk;
}

tresult ADroskDeviceManager::terminate()
{
    // The destructor calls this as well, so a manager that was already terminated must pass
    // through without effect.
    if (!initialized) return kResultOk;
    stop(true);
    // Before the device lock: idle passes deliver under the idle lock and then
    // take the device lock, so the two are always taken in that order.
    UController::instance().removeIdleClient(this);
    std::lock_guard<std::recursive_mutex> devicesGuard(deviceLock);
    while (!devices.empty())
    {
        // Each device leaves the list before it is closed, so a lookup made during the close no
        // longer finds it. The release gives up the reference the list held.
        ADroskDevice* device = devices.back();
        devices.pop_back();
        device->close();
        device->release();
    }
    for (auto* backend : backends)
        backend->setMessageSink(nullptr);
    backends.clear();
    deviceList.clear();
    receiver = nullptr;
    {
        std::lock_guard<std::mutex> guard(messageLock);
        // Cleared after the devices are closed and the backends' sinks are removed, so messages
        // posted during the shutdown go too.
        messages.clear();
    }
    initialized = false;
    return kResultOk;
}

ADroskDevice* ADroskDeviceManager::currentDevice() const
{
    // The device opened first is the current one. When it leaves the list, the next in line takes
    // its place.
    return devices.empty() ? nullptr : devices.front();
}

bool ADroskDeviceManager::startDevice()
{
    ADroskDevice* device = currentDevice();
    if (!device || device->isClosed() || released) return false;
    auto* platform = device->getPlatformDevice();
    platform->setRealtime(true);
    // A device that already runs counts as a success and is not started again.
    return platform->isRunning() || platform->start(this);
}

tresult ADroskDeviceManager::start()
{
    if (!initialized) return kResultFalse;
    // The wish to run is recorded even when the start fails, for instance while the devices are
    // released; setReleased(false) then uses it to try again.
    started = true;
    return startDevice() ? kResultOk : kResultFalse;
}

tresult ADroskDeviceManager::stop(bool /*wait*/)
{
    // Stopping always waits: the processor is never called once this returns.
    started = false;
    // All open devices are stopped, although start() only starts the current one, because the
    // current one may have changed in between.
    for (auto* device : devices)
        if (auto* platform = device->getPlatformDevice()) platform->stop();
    return kResultOk;
}

bool ADroskDeviceManager::isStarted()
{
    ADroskDevice* device = currentDevice();
    // The wish alone is not enough: after setReleased(true) started is still set, but the stopped
    // platform device makes the answer false.
    return started && device && device->getPlatformDevice() && device->getPlatformDevice()->isRunning();
}

tresult ADroskDeviceManager::setReleased(bool release)
{
    if (release == released) return kResultOk;
    released = release;
    if (released)
    {
        // started is left alone here, so that taking the devices back resumes only what was
        // running or meant to run.
        for (auto* device : devices)
            if (auto* platform = device->getPlatformDevice()) platform->stop();
        return kResultOk;
    }
    if (started) startDevice();
    return kResultOk;
}

void ADroskDeviceManager::rescanDevices()
{
    for (auto* backend : backends)
        backend->rescan();
    refreshDeviceList();
}

void ADroskDeviceManager::refreshDeviceList()
{
    deviceList.clear();
    // The order of the backends is the order of the list. When two backends name a device alike,
    // openDevice() takes the one listed first.
    for (auto* backend : backends)
        for (auto& name : backend->listDevices())
            deviceList.push_back(Listed{std::move(name), backend});
}

int32 ADroskDeviceManager::getDeviceCount()
{
    // Counting renews the list, while getDeviceName() reads it as it stands. Ask for the count
    // first and then for the names; an index holds only until the next refresh.
    refreshDeviceList();
    return static_cast<int32>(deviceList.size());
}

tresult ADroskDeviceManager::getDeviceName(int32 index, Drosk::String128 name)
{
    name[0] = 0;
    if (index < 0 || index >= static_cast<int32>(deviceList.size())) return kInvalidArgument;
    copyText(deviceList[static_cast<std::size_t>(index)].name, name);
    return kResultOk;
}

Drosk::IDevice* ADroskDeviceManager::openDevice(const char16* name, Drosk::String128 errorText)
{
    if (errorText) errorText[0] = 0;
    // Error text is optional: every failure answers null, and the reason is written only when the
    // caller gave a buffer.
    auto fail = [errorText](const std::string& reason) -> Drosk::IDevice* {
        if (errorText) copyText(reason, errorText);
        return nullptr;
    };
    if (!initialized) return fail("The audio driver is not initialised.");
    if (!name || !name[0]) return fail("No audio device was named.");
    const std::string wanted = utf8Of(ConstString(name));

    // Opened already and still there: the same device.
    for (auto* device : devices)
        if (!device->isClosed() && device->getPlatformDevice()->getName() == wanted) return device;

    refreshDeviceList();
    for (const auto& listed : deviceList)
    {
        // The first device of that name decides the outcome; if it fails to open, no later entry
        // is tried.
        if (listed.name != wanted) continue;
        std::string error;
        Platform::Audio::Device* platform = listed.backend->openDevice(wanted, error);
        if (!platform) return fail(error.empty() ? "The audio device could not be opened." : error);
        // The platform device is updated before it is wrapped, since the ADroskDevice constructor
        // makes its ports from the port counts it finds.
        platform->update();
        auto* device = new ADroskDevice(this, listed.backend, platform);
        std::lock_guard<std::recursive_mutex> guard(deviceLock);
        // The list keeps the reference from new. The caller's pointer is borrowed and lasts until
        // the device is closed or reported as removed.
        devices.push_back(device);
        return device;
    }
    return fail("There is no audio device \"" + wanted + "\".");
}

ADroskDevice* ADroskDeviceManager::findDevice(Drosk::IDevice* device) const
{
    // The argument is only compared and never followed, so a pointer to a device that is already
    // gone simply finds nothing.
    for (auto* open : devices)
        if (static_cast<Drosk::IDevice*>(open) == device) return open;
    return nullptr;
}

ADroskDevice* ADroskDeviceManager::findDevice(const Platform::Audio::Device* device) const
{
    // A closed device has a null platform pointer and would match a null argument, so deliver()
    // tests for null before it asks.
    for (auto* open : devices)
        if (open->getPlatformDevice() == device) return open;
    return nullptr;
}

ADroskPort* ADroskDeviceManager::findPort(Drosk::IPort* port) const
{
    // A port counts only if an open device lists it. The cast below is valid for that reason, and
    // the given pointer is never followed before it matched.
    if (!port) return nullptr;
    for (auto* device : devices)
        for (int32 direction = 0; direction < 2; ++direction)
            for (int32 i = 0, n = device->getPortCount(direction); i < n; ++i)
                if (device->getPort(direction, i) == port) return static_cast<ADroskPort*>(port);
    return nullptr;
}

tresult ADroskDeviceManager::resetDevice(Drosk::IDevice* device)
{
    ADroskDevice* open = findDevice(device);
    if (!open || open->isClosed()) return kResultFalse;
    auto* platform = open->getPlatformDevice();
    // A failed reset skips the update, but the ports are matched to the platform's counts in both
    // cases.
    const bool ok = platform->reset() && platform->update();
    open->syncPorts();
    return ok ? kResultOk : kResultFalse;
}

tresult ADroskDeviceManager::closeDevice(Drosk::IDevice* device)
{
    ADroskDevice* open = findDevice(device);
    if (!open) return kResultFalse;
    {
        std::lock_guard<std::recursive_mutex> guard(deviceLock);
        // Out of the list under the lock first, so canRoute() can no longer reach the device while
        // it closes. The search cannot miss, as findDevice() just found it.
        devices.erase(std::find(devices.begin(), devices.end(), open));
    }
    open->close();
    open->release();
    return kResultOk;
}

bool ADroskDeviceManager::hasOpenDevice()
{
    return !devices.empty();
}

Drosk::IDevice* ADroskDeviceManager::getDevice(int32 index)
{
    if (index < 0 || index >= static_cast<int32>(devices.size())) return nullptr;
    // This is the same position that delivered messages carry as "deviceIndex"; it shifts down
    // when an earlier device is closed.
    return devices[static_cast<std::size_t>(index)];
}

tresult ADroskDeviceManager::update()
{
    bool ok = true;
    for (auto* device : devices)
    {
        // The update stands before ok, so a failure does not cut the round short: if the first of
        // two devices fails, the second is still updated and the answer is kResultFalse.
        if (auto* platform = device->getPlatformDevice()) ok = platform->update() && ok;
        device->syncPorts();
    }
    return ok ? kResultOk : kResultFalse;
}

bool ADroskDeviceManager::canRoute(Drosk::IPort* outputPort, Drosk::IPort* inputPort)
{
    std::lock_guard<std::recursive_mutex> guard(deviceLock);
    ADroskPort* output = findPort(outputPort);
    ADroskPort* input = findPort(inputPort);
    // A route exists only within one device: an output of one and an input of another are refused
    // before the platform is asked.
    if (!output || !input || output->getDevice() != input->getDevice()) return false;
    if (output->getDirection() != Direction::kOutput || input->getDirection() != Direction::kInput) return false;
    auto* platform = output->getDevice()->getPlatformDevice();
    return platform && platform->canRoute(output->getIndex(), input->getIndex());
}

tresult ADroskDeviceManager::setMonitorGain(Drosk::IPort* outputPort, Drosk::IPort* inputPort, float gain)
{
    std::lock_guard<std::recursive_mutex> guard(deviceLock);
    // canRoute() takes the device lock again, which the recursive mutex permits. Its success also
    // proves that both pointers are ports of this manager with a live platform device, as the
    // casts below require.
    if (!canRoute(outputPort, inputPort)) return kResultFalse;
    auto* output = static_cast<ADroskPort*>(outputPort);
    auto* input = static_cast<ADroskPort*>(inputPort);
    output->getDevice()->getPlatformDevice()->setMonitorGain(output->getIndex(), input->getIndex(), gain);
    // The gain is only marked here; commitMonitoring() commits the marked devices together and
    // skips the rest.
    output->getDevice()->monitoringTouched = true;
    return kResultOk;
}

tresult ADroskDeviceManager::commitMonitoring(int64& timeNs)
{
    timeNs = Platform::monotonicNanoseconds();
    std::lock_guard<std::recursive_mutex> guard(deviceLock);
    for (auto* device : devices)
    {
        if (!device->monitoringTouched || device->isClosed()) continue;
        device->monitoringTouched = false;
        // The answer is the latest of all times. With 1000 taken at entry and devices answering
        // 1400 and 1200, it is 1400; with no device marked it stays 1000.
        timeNs = std::max(timeNs, device->getPlatformDevice()->commitMonitoring());
    }
    return kResultOk;
}

tresult ADroskDeviceManager::setProcessor(Drosk::IProcessor* newProcessor)
{
    // The block thread may load the pointer at any moment, hence the atomic. Storing does not wait
    // for a block under way, so call stop() before a processor is destroyed.
    processor.store(newProcessor);
    return kResultOk;
}

tresult ADroskDeviceManager::setBoost(bool on)
{
    boost = on;
    return kResultOk;
}

tresult ADroskDeviceManager::setProcessorMask(uint64 mask)
{
    processorMask = mask;
    return kResultOk;
}

tresult ADroskDeviceManager::setMessageReceiver(IMessageReceiver* newReceiver)
{
    // No reference is taken: the receiver must outlive its use here or be replaced with null
    // first.
    receiver = newReceiver;
    return kResultOk;
}

int32 ADroskDeviceManager::getBlockSize()
{
    ADroskDevice* device = currentDevice();
    // With no open device the answer is 0, so callers must not divide by it unchecked.
    return device && !device->isClosed() ? device->getPlatformDevice()->getBlockSize() : 0;
}

bool ADroskDeviceManager::canSetBlockSize()
{
    ADroskDevice* device = currentDevice();
    return device && !device->isClosed() && device->getPlatformDevice()->canSetBlockSize();
}

tresult ADroskDeviceManager::setBlockSize(int32 frames)
{
    ADroskDevice* device = currentDevice();
    if (!device || device->isClosed()) return kResultFalse;
    return device->getPlatformDevice()->setBlockSize(frames) ? kResultOk : kResultFalse;
}

bool ADroskDeviceManager::isSampleRateSupported(double rate)
{
    ADroskDevice* device = currentDevice();
    return device && !device->isClosed() && device->getPlatformDevice()->isSampleRateSupported(rate);
}

double ADroskDeviceManager::getSampleRate()
{
    ADroskDevice* device = currentDevice();
    return device && !device->isClosed() ? device->getPlatformDevice()->getSampleRate() : 0.0;
}

tresult ADroskDeviceManager::setSampleRate(double rate)
{
    ADroskDevice* device = currentDevice();
    if (!device || device->isClosed()) return kResultFalse;
    return device->getPlatformDevice()->setSampleRate(rate) ? kResultOk : kResultFalse;
}

void ADroskDeviceManager::processBlock(int64 hostTimeNs, int64 samplePosition) QUIVRA_NONBLOCKING
{
    // The pointer is loaded once, so the null test and the call see the same processor even if
    // setProcessor() runs in between.
    if (auto* current = processor.load()) current->process(hostTimeNs, samplePosition);
}

void ADroskDeviceManager::postFromBlockThread(const Message& message) noexcept
{
    // Backends post list changes from their own threads only; a block thread
    // posts through its device. Never wait here all the same.
    std::unique_lock<std::mutex> guard(messageLock, std::try_to_lock);
    if (!guard.owns_lock()) return;
    // Growing the vector can throw, and an exception leaving a noexcept function ends the program,
    // so the message is dropped instead.
    try
    {
        messages.push_back(message);
    }
    catch (...)
    {
    }
}

void ADroskDeviceManager::post(const Message& message)
{
    std::lock_guard<std::mutex> guard(messageLock);
    messages.push_back(message);
}

bool ADroskDeviceManager::notify(FMessage& message)
{
    if (message.isMessage("Idle"))
    {
        deliverMessages();
        return true;
    }
    return CmObject::notify(message);
}

int32 ADroskDeviceManager::deliverMessages()
{
    // Everything is collected before anything is delivered, because deliver() may take a device
    // out of the list walked here.
    std::vector<Message> waiting;
    for (auto* device : devices)
    {
        Message message;
        while (device->takeBlockMessage(message))
            waiting.push_back(message);
    }
    {
        // The lock ends before delivery. A receiver whose calls lead to post() would otherwise
        // block on a mutex its own thread holds; what it posts waits for the next pass.
        std::lock_guard<std::mutex> guard(messageLock);
        // Messages from the device rings come before the shared list, whatever order they were
        // posted in. Two from a ring and three from the list give an answer of 5, counting any
        // that deliver() drops.
        waiting.insert(waiting.end(), messages.begin(), messages.end());
        messages.clear();
    }
    for (const auto& message : waiting)
        deliver(message);
    return static_cast<int32>(waiting.size());
}

void ADroskDeviceManager::deliver(const Message& message)
{
    ADroskDevice* device = message.device ? findDevice(message.device) : nullptr;
    // A message of a device closed in the meantime has no one to go to.
    if (message.device && !device) return;

    FMessage* sent = new FMessage(Platform::Audio::messageName(message.kind));
    ADroskDevice* removed = nullptr;
    switch (message.kind)
    {
    case MessageKind::kDeviceWasRemoved:
        // Out of the open list now; alive until the receiver is done with it.
        removed = device;
        {
            std::lock_guard<std::recursive_mutex> guard(deviceLock);
            devices.erase(std::find(devices.begin(), devices.end(), device));
        }
        // The receiver is told after the device is closed, so the pointer serves to recognise the
        // device and no longer reaches the platform.
        device->close();
        sent->setUnknown("devicePointer", static_cast<Drosk::IDevice*>(device));
        break;
    case MessageKind::kDroskStopped:
        // With the wish cleared, a later setReleased(false) does not start the device again; that
        // takes a new start().
        started = false;
        break;
    case MessageKind::kRegisteredDeviceArrived:
        refreshDeviceList();
        break;
    default:
        break;
    }
    // Only a device that is still open has an index to report. A removed one is named by its
    // pointer, and a message without a device carries neither.
    if (device && !removed)
        sent->setInt("deviceIndex",
                     static_cast<int64>(std::find(devices.begin(), devices.end(), device) - devices.begin()));
    if (receiver) receiver->receiveMessage(sent);
    sent->release();
    // This is the reference the open list held, kept until now so that the pointer in the message
    // stayed valid during the call.
    if (removed) removed->release();
}

void ADroskDeviceManager::registerComponent()
{
    static std::atomic<bool> registered{false};
    // The exchange lets exactly one caller through, even if several arrive at once, so the
    // component is registered a single time.
    if (registered.exchange(true)) return;
    FComponentRegistry::instance()->registerComponent(
        kCategory, kName, 1, [](FUnknown*, FComponentDescription*) -> CmObject* { return new ADroskDeviceManager; });
}

namespace
{

FPreInitializer gDroskComponentPreInitializer(&ADroskDeviceManager::registerComponent, "Drosk Device Manager", 0);

} // namespace
