// Seeds of the device-state harnesses: a studio with the devices that keep a
// state in the project (the transport device, a mixer, a device of a
// component), connected ports for the stored port descriptors, and a state
// kept for a device that is absent; written by the studio in both forms.
#include "seeds/seeds.h"

#include "audio/mixer/qebmixerdevice.h"
#include "audio/mixer/qebmixerstartup.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "model/devices/studio/pstudio.h"
#include "storage/xml/fxmlarchive.h"
#include "support/ports.h"
#include "transportdevices/transportdevice.h"

namespace
{

Seeds::Bytes binaryStates(PStudio& studio)
{
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        studio.writeDeviceStates(archive);
    }
    return Seeds::contentOf(stream);
}

void attributeStates(PStudio& studio, const std::string& name, std::vector<Seeds::Seed>& seeds)
{
    auto* attributes = new FAttributes;
    studio.storeAttributes(*attributes);
    {
        FMemoryStream stream;
        {
            FNewArchive archive(&stream, true);
            attributes->saveToStream(archive);
        }
        seeds.push_back({name + "-binary", Seeds::contentOf(stream)});
    }
    {
        FMemoryStream stream;
        {
            FXmlArchive archive(&stream, true);
            archive.writeDocument("Devices", *attributes);
        }
        seeds.push_back({name + "-xml", Seeds::contentOf(stream)});
    }
    attributes->releaseRef();
}

// The studio for one writer; what it holds goes with it.
struct SeedStudio
{
    SeedStudio()
    {
        if (TransportDevice* transport = TransportDevice::getInstance())
        {
            transport->retain();
            if (!studio->addDevice(transport, TransportDevice::kStudioFlags)) transport->releaseRef();
        }
        auto* mixer = new QEBMixerDevice;
        mixer->build();
        if (!studio->addDevice(mixer, QebMixerStartup::kStudioFlags)) mixer->releaseRef();
        auto* rack = new PDevice("Rack", u"Rack");
        if (!studio->addDevice(rack, PStudio::kProjectState)) rack->releaseRef();
    }
    ~SeedStudio()
    {
        delete ports;
        studio->releaseRef();
        Fuzzing::settleRegistry();
    }
    PStudio* studio = new PStudio;
    Fuzzing::PortDevice* ports = new Fuzzing::PortDevice;
};

} // namespace

QUIVRA_SEEDS(devicestates)
{
    std::vector<Seeds::Seed> seeds;
    Seeds::Bytes all;
    {
        SeedStudio made;
        all = binaryStates(*made.studio);
    }
    seeds.push_back({"devices", all});
    {
        // Read into a studio without the rack: its state is kept and written again.
        SeedStudio made;
        made.studio->removeDevice(made.studio->findDeviceByName(u"Rack"));
        FMemoryStream stream;
        stream.writeRaw(all.data(), static_cast<int64>(all.size()));
        stream.rewind();
        FNewArchive archive(&stream, false);
        made.studio->readDeviceStates(archive);
        seeds.push_back({"kept", binaryStates(*made.studio)});
        made.studio->resetProjectDevices();
    }
    return seeds;
}

QUIVRA_SEEDS(deviceattributes)
{
    std::vector<Seeds::Seed> seeds;
    auto* attributes = new FAttributes;
    {
        SeedStudio made;
        // Connected ports leave their descriptors in the project.
        made.ports->device->getOutputPort(0)->connect(made.ports->device->getInputPort(0));
        attributeStates(*made.studio, "devices", seeds);
        made.studio->storeAttributes(*attributes);
        made.ports->device->getOutputPort(0)->disconnectAll();
    }
    {
        SeedStudio made;
        made.studio->removeDevice(made.studio->findDeviceByName(u"Rack"));
        made.studio->restoreAttributes(*attributes);
        attributeStates(*made.studio, "kept", seeds);
        made.studio->resetProjectDevices();
    }
    attributes->releaseRef();
    return seeds;
}
