// The MIDI device definitions file ("Midi Devices"): the whole manager read as
// the root data of a binary object archive, and one device read from an XML
// archive, while a studio and a manager exist. What reads must walk, number
// its presets and store again without fault.
#include "base/archive/fnewarchive.h"
#include "midi/devices/mididevicemanager.h"
#include "midi/devices/mididevicenode.h"
#include "midi/devices/midipresets.h"
#include "model/devices/studio/pstudio.h"
#include "storage/xml/fxmlarchive.h"
#include "support/fuzzing.h"

namespace
{

void deviceDefinitionsWalk(FNode* node, int depth)
{
    if (!node || depth > 64)
        return;
    if (node->isA("Midi::Device::NodeBase"))
    {
        auto* definition = static_cast<Midi::Device::NodeBase*>(node);
        definition->getChannel();
        for (int32 i = 0; i < definition->countParameters(); ++i)
            if (Midi::Device::ParameterBase* parameter = definition->getParameterAt(i))
            {
                parameter->getMin();
                parameter->getMax();
                parameter->getCreator();
            }
    }
    if (node->isA("PPresetBank"))
    {
        auto* bank = static_cast<PPresetBank*>(node);
        bank->totalPresets();
        bank->offset();
        for (int32 i = 0; i < bank->countPresets() && i < 256; ++i)
            bank->getPresetName(i);
    }
    for (int32 i = 0; i < node->countChildren(); ++i)
        deviceDefinitionsWalk(node->getChild(i), depth + 1);
}

void deviceDefinitionsTouch(Midi::Device::Device* device)
{
    deviceDefinitionsWalk(device, 0);
    for (int32 i = 0; i < device->countPresetBanks(); ++i)
        deviceDefinitionsWalk(device->getPresetBank(i), 0);
    FMemoryStream stream;
    FNewArchive writer(&stream, true);
    writer.writeObject(device, true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    // The manager reads only where a studio exists.
    static PStudio* studio = new PStudio;
    (void)studio;
    auto* manager = new Midi::Device::Manager;
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        {
            FNewArchive archive(&stream, false);
            manager->readBinary(archive);
        }
        for (int32 i = 0; i < manager->countDevices(); ++i)
            if (Midi::Device::Device* device = manager->getDevice(i))
                deviceDefinitionsTouch(device);
        FMemoryStream out;
        FNewArchive writer(&out, true);
        manager->writeBinary(writer);
    }
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FXmlArchive archive(&stream, false);
        if (archive.read("Definitions"))
            if (CmObject* object = archive.getRootObjects().getXmlObject("Device", "Midi::Device::Device"))
                deviceDefinitionsTouch(static_cast<Midi::Device::Device*>(object));
    }
    manager->removeAllDevices();
    manager->removeAllCreators();
    manager->release();
    return 0;
}
