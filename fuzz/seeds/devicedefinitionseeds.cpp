// Seeds of the device definitions harness: a manager with two devices whose
// parameters share a creator, a parameter alias, a node alias, banks and
// presets, as the definitions file holds it, and one device as XML.
#include "seeds/seeds.h"

#include "base/archive/fnewarchive.h"
#include "midi/devices/mididevicemanager.h"
#include "midi/devices/mididevicenode.h"
#include "midi/devices/midimessagebuiltins.h"
#include "midi/devices/midimessagecreator.h"
#include "midi/devices/midimessageinstance.h"
#include "midi/devices/midimessagevalue.h"
#include "midi/devices/midipresets.h"
#include "model/devices/studio/pstudio.h"
#include "storage/xml/fxmlarchive.h"

namespace
{

// Builds device trees by hand and stores them through a manager. Each device gets a root node with
// a parameter, a part below it, an alias of that part and a bank of presets, and both devices draw
// on the same two built-in creators. The manager is then written whole as binary, and its first
// device alone as XML. The creators must exist before any device is built and must outlast the
// devices that refer to them.
Midi::Device::Device* deviceDefinitionSeedDevice(const char16* name, Midi::Message::NamedCreator* volume,
                                                  Midi::Message::NamedCreator* program)
{
    using namespace Midi::Device;
    auto* device = new Device;
    auto* root = new Node;
    root->setTitle(name);
    root->setPortRoot();
    root->setDevice(device);
    root->addVariable(FString("bank"), 1);
    device->addChild(root);
    device->setTitle(name);
    auto* parameter = new Parameter(root, u"Volume");
    parameter->setNumbers(100, 0, 127, 0);
    parameter->setCreator(volume, 1025);
    root->addParameter(parameter, false);
    auto* part = new Node;
    part->setTitle(u"Part 1");
    part->setDefaultChannel(1);
    part->setChannelNode(true);
    root->addChild(part);
    auto* alias = new NodeAlias;
    alias->setTitle(u"Part 2");
    alias->setOriginal(part);
    root->addChild(alias);
    // The local reference goes once the root has the parameter; `pan` and the presets below follow
    // the same pattern.
    parameter->release();
    // Added after the alias node exists: the alias mirrors it.
    auto* pan = new Parameter(part, u"Pan");
    pan->setNumbers(64, 0, 127, 0);
    pan->setCreator(volume, 1026);
    part->addParameter(pan, false);
    pan->release();

    auto* bank = new RomBank(u"Factory");
    // Makes "Piano" with program value 0, then two presets both named "Strings" with values 1 and
    // 2, so the bank holds a repeated name.
    for (int32 i = 0; i < 3; ++i)
    {
        auto* preset = new Preset(i ? u"Strings" : u"Piano");
        // If no instance can be made, the preset is still added, only without a message.
        if (Midi::Message::IdentifiedInstance* message = program->createInstance(true))
        {
            program->getDataValue(0)->setValue(*message, i);
            preset->insertMessage(-1, message);
            message->release();
        }
        bank->appendPreset(preset);
        preset->release();
    }
    bank->createSubBank(u"User", -1);
    device->addPresetBank(bank);
    return device;
}

} // namespace

QUIVRA_SEEDS(devicedefinitions)
{
    using namespace Midi::Message;
    auto* studio = new PStudio;
    auto* manager = new Midi::Device::Manager;
    buildBuiltInCreators();
    std::vector<Seeds::Seed> seeds;
    NamedCreator* volume = findBuiltInCreator("CC: Main Volume");
    NamedCreator* program = findBuiltInCreator("Program Change");
    // Both creators are needed to build a device; if either is not found, the seed list is
    // returned empty and only the cleanup runs.
    if (volume && program)
    {
        manager->addDevice(deviceDefinitionSeedDevice(u"Rack", volume, program));
        manager->addDevice(deviceDefinitionSeedDevice(u"Desk", volume, program));
        FMemoryStream stream;
        {
            FNewArchive writer(&stream, true);
            manager->writeBinary(writer);
        }
        seeds.push_back({"manager-binary", Seeds::contentOf(stream)});
        FMemoryStream xml;
        {
            FXmlArchive writer(&xml, true);
            // Index 0 is "Rack", the device added first.
            writer.addRoot("Device", manager->getDevice(0));
            writer.write("Definitions");
        }
        seeds.push_back({"device-xml", Seeds::contentOf(xml)});
    }
    // Devices go first because their parameters were given the built-in creators released on the
    // next line.
    manager->removeAllDevices();
    releaseBuiltInCreators();
    manager->removeAllCreators();
    manager->release();
    studio->releaseRef();
    return seeds;
}
