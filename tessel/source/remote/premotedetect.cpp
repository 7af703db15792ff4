/*
 * Answers the host's queries for the detector interfaces and matches one device instance to the
 * system MIDI ports. initialize must supply a host context first, since detectDevice gets both the
 * port registry and the device list from it. An input and an output that match the text lead to a
 * device connected to both; without such a pair, an existing device found connected to no MIDI
 * port is removed.
 */
#include "remote/premotedetect.h"

#include "model/devices/nodes/idevice.h"
#include "model/devices/ports/iport.h"
#include "remote/premote.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace Veltraxon;

namespace
{
// Releases an interface answered by a query when the scope ends.
template <typename Interface>
struct Held
{
    Interface* pointer = nullptr;
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held()
    {
        if (pointer) pointer->release();
    }
    // Takes over the reference that a successful query hands out. Each holder is queried once
    // here; a second success would overwrite the pointer without releasing the first.
    bool query(FUnknown* from, const FUID& iid)
    {
        if (!from) return false;
        void* out = nullptr;
        if (from->queryInterface(iid, &out) != kResultOk || !out) return false;
        pointer = static_cast<Interface*>(out);
        return true;
    }
};

bool nameHolds(const char16* name, const char8* text)
{
    if (!name || !text) return false;
    // A match at position 0 counts, hence the test against 0 rather than for a nonzero result.
    return String(name).findNext(0, ConstString(text)) >= 0;
}
} // namespace

PRemoteDetect::PRemoteDetect() = default;

PRemoteDetect::PRemoteDetect(const char8* className) : deviceClassName(className ? className : "") {}

PRemoteDetect::PRemoteDetect(const PRemoteDetect& other)
    : CmObject(other), IPluginBase(), IDeviceDetector(), hostContext(other.hostContext),
      deviceClassName(other.deviceClassName)
{
    // The copy needs a reference of its own because both destructors release the context.
    if (hostContext) hostContext->addRef();
}

PRemoteDetect::~PRemoteDetect()
{
    if (hostContext) hostContext->release();
}

tresult PRemoteDetect::queryInterface(const TUID iid, void** obj)
{
    if (!obj) return kInvalidArgument;
    // Both interface bases lead back to FUnknown, so the root is answered through one fixed part.
    // Repeated queries then give the same root pointer, by which callers can compare identity.
    if (iidEqual(iid, FUnknown::iid) || iidEqual(iid, IPluginBase::iid))
    {
        addRef();
        *obj = static_cast<IPluginBase*>(this);
        return kResultOk;
    }
    if (iidEqual(iid, IDeviceDetector::iid))
    {
        addRef();
        *obj = static_cast<IDeviceDetector*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PRemoteDetect::addRef()
{
    return static_cast<uint32>(interfaceRefCount.fetch_add(1) + 1);
}

uint32 PRemoteDetect::release()
{
    // The count left is kept in a local because the object may be gone by the return.
    const int32 left = interfaceRefCount.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return static_cast<uint32>(left);
}

tresult PRemoteDetect::initialize(FUnknown* context)
{
    FUnknown* host = nullptr;
    void* out = nullptr;
    // The new context is acquired before the old one is released, so passing the same context
    // again cannot drop its last reference in between. If the query fails, the old context is
    // still given up and the detector is left without one.
    if (context && context->queryInterface(FUnknown::iid, &out) == kResultOk) host = static_cast<FUnknown*>(out);
    if (hostContext) hostContext->release();
    hostContext = host;
    return host ? kResultOk : kResultFalse;
}

tresult PRemoteDetect::terminate()
{
    if (hostContext) hostContext->release();
    hostContext = nullptr;
    return kResultOk;
}

tresult PRemoteDetect::getInfo(DeviceDetectorInfo& info)
{
    std::snprintf(info.category, sizeof(info.category), "%s", PRemote::kCategory);
    std::snprintf(info.name, sizeof(info.name), "%s", kKind);
    return kResultOk;
}

tresult PRemoteDetect::detectDevice(int32 index, const char8* text)
{
    Held<IPortRegistry> ports;
    Held<IDeviceList2> devices;
    if (!ports.query(hostContext, IPortRegistry::iid) || !devices.query(hostContext, IDeviceList2::iid))
        return kNotInitialized;

    const std::string className = deviceClassName.text8() ? deviceClassName.text8() : "";
    std::string instanceName = className;
    // Index 0 uses the bare class name and index 2 appends " 3", so the numbering seen in names
    // starts with 2.
    if (index > 0) instanceName += " " + std::to_string(index + 1);

    IDevice2* existing = nullptr;
    // Walks the devices of the class until the list answers null, and compares full names so that
    // "X" does not match "X 2".
    for (int32 n = 0;; ++n)
    {
        IDevice2* device = devices.pointer->getDeviceOfClass(className.c_str(), n);
        if (!device) break;
        const char8* name = device->getName();
        if (name && instanceName == name)
        {
            existing = device;
            break;
        }
    }
    Held<IConnector> existingConnector;
    if (existing) existingConnector.query(existing, IConnector::iid);

    IPort* input = nullptr;
    IPort* output = nullptr;
    bool connected = false;
    const int32 count = ports.pointer->getPortCount();
    for (int32 i = 0; i < count; ++i)
    {
        IPort* port = ports.pointer->getPort(i);
        if (!port || !port->isType("midi")) continue;
        // Only system ports can become the input or output. If several names hold the text, the
        // last one in each direction wins.
        if (port->isSubType("system") && nameHolds(port->getSystemNameText(), text))
        {
            if (port->isOutput())
                output = port;
            else
                input = port;
        }
        // Checked for every MIDI port, whether or not its name matches, so a device connected to
        // some other MIDI port is not removed below.
        if (existingConnector.pointer && existingConnector.pointer->isConnected(port)) connected = true;
    }

    if (input && output)
    {
        IDevice2* device = existing;
        // Created only when no instance of that name was found, so repeated detection reuses the
        // device. Ports already connected are skipped below for the same reason.
        if (!device) device = devices.pointer->createDevice(PRemote::kCategory, className.c_str(), index, true);
        Held<IConnector> connector;
        if (device && connector.query(device, IConnector::iid))
        {
            if (!connector.pointer->isConnected(input)) connector.pointer->connect(input);
            if (!connector.pointer->isConnected(output)) connector.pointer->connect(output);
        }
    }
    else if (existing && !connected)
        devices.pointer->removeDevice(existing);
    return kResultOk;
}
