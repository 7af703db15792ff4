#pragma once
// Ports as the program has them in the port registry: a device with system
// ports (whose user settings the port setup keeps) and a plain port, made
// under fixed names so that seeds can name them. What a run leaves in the
// registry (alias ports, posted checks, deferred notices) is cleared again.

#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "model/devices/nodes/pdevice.h"
#include "model/devices/ports/paliasport.h"
#include "model/devices/ports/pportregistry.h"

namespace Fuzzing
{

class SystemInput : public PInput
{
public:
    using PInput::PInput;
    const char8* getType() override { return "midi"; }
    const char8* getSubType() override { return "system"; }
};

class SystemOutput : public POutput
{
public:
    using POutput::POutput;
    const char8* getType() override { return "midi"; }
    const char8* getSubType() override { return "system"; }
};

constexpr const char8* kPortDevice = "Fuzz Interface";
// Identities as the registry builds them: two of the device's ports and one
// of a device that is not there.
constexpr const char8* kLookedUpPorts[] = {"O|Fuzz Interface|In 1", "I|Fuzz Interface|Out 1",
                                           "O|Gone Interface|In 1"};

// Registers its ports while it lives; the device takes them out of service.
class PortDevice
{
public:
    PortDevice() : device(new PDevice(kPortDevice))
    {
        device->addInputPort(new SystemInput(device, "In 1"), true);
        device->addInputPort(new SystemInput(device, "In 2"), true);
        device->addOutputPort(new SystemOutput(device, "Out 1"), true);
        device->addOutputPort(new POutput(device, "Plain Out"), true);
    }
    ~PortDevice() { device->releaseRef(); }
    PortDevice(const PortDevice&) = delete;
    PortDevice& operator=(const PortDevice&) = delete;

    PDevice* device;
};

// Delivers what waits for the idle cycle and removes the alias ports.
inline void settleRegistry()
{
    PPortRegistry* registry = PPortRegistry::instance();
    for (int32 pass = 0; pass < 2; ++pass)
    {
        if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(nullptr);
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
        while (registry->countAliasPorts() > 0)
        {
            PAliasPort* alias = registry->getAliasPort(0);
            alias->disconnectAll();
            if (!registry->removeAliasPort(alias)) break;
        }
    }
    registry->clearDescriptors();
}

} // namespace Fuzzing
