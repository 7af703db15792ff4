// Seeds of the preference harnesses, written by our own writers into the
// seed writer's scratch settings folder and read back: the defaults file, the
// older binary defaults (laid out as older versions wrote them, their objects
// by our object archive), the port setup file and port lists in the defaults.
#include "seeds/seeds.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/containers/cmarray.h"
#include "base/containers/cmorderedarray.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/fstring.h"
#include "model/devices/studio/pstudiosetup.h"
#include "storage/xml/fxmlarchive.h"
#include "support/ports.h"
#include "support/settings.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

Seeds::Bytes settingsFile(const char16_t* name)
{
    std::string file = Fuzzing::settingsFolders().settings + "/";
    for (const char16_t* c = name; *c; ++c)
        file += static_cast<char>(*c);
    std::ifstream in(file, std::ios::binary);
    Seeds::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(file.c_str());
    return bytes;
}

// The pool written as the program writes "Defaults.xml".
Seeds::Bytes defaultsFile(FDefaultPool& pool)
{
    if (!FXmlArchive::writeObject(FDefaultPool::kFileName, FDefaultPool::kRootElement, &pool, false))
        return {};
    return settingsFile(FDefaultPool::kFileName);
}

// A pool with a value of every kind, objects among them, a group of another
// version and the state of a registered object.
void fillPool(FDefaultPool& pool, FAttributes& registered)
{
    pool.setInt("Values", "Integer", -7);
    pool.setInt("Values", "Wide Integer", int64(1) << 40);
    pool.setFloat("Values", "Float", 0.25);
    pool.setString8("Values", "Text", "eight-bit text");
    pool.setWideString("Values", "Wide Text", u"wide text \u00e9\u4e2d");
    pool.setString8("Values", "Number Text", "12.5");
    auto* nested = new FAttributes;
    nested->setInt("Level", 3);
    nested->setString("Name", "nested");
    auto* inner = new FAttributes;
    inner->setFloat("Gain", -6.0);
    nested->setObject("Inner", inner, 1);
    pool.setObject("Objects", "Attributes", nested);
    pool.setObject("Objects", "String", new CmString(u"a string object"));
    auto* pairs = new CmArray;
    pairs->ownership = 1;
    pairs->add(new CmString("Fuzz Interface"));
    pairs->add(new CmString("In 1"));
    pool.setObject("Objects", "Array", pairs);
    auto* setup = new PStudioSetup;
    auto* device = new PDevice("Synth");
    device->setDeviceClass("Audio Device");
    setup->addDevice(device);
    device->releaseRef();
    pool.setObject("Studio", "DeviceList", setup);
    pool.getDefaults("Versioned", 3, true)->setInt("Kept", 1);
    registered.setInt("Registered", 1);
    registered.setString("Owner", "fuzz");
    pool.addObject(&registered);
}

// The older binary layout: a magic ("DEF1", or "DEF2" and a format), the
// groups with their typed values, then the registered objects' records.
Seeds::Bytes legacyFile(FDefaultPool& pool, bool withFormat)
{
    FMemoryStream stream;
    stream.writeInt32(withFormat ? 0x44454632 : 0x44454631);
    if (withFormat) stream.writeInt32(2);
    {
        FNewArchive archive(&stream, true);
        stream.writeInt32(pool.countGroups());
        for (int32 g = 0; g < pool.countGroups(); ++g)
        {
            FDefaults* group = pool.groupAt(g);
            stream.writeInt32(group->getVersion() != 0 ? ~group->getVersion() : 0);
            FString::writeString(stream, group->getName());
            CmOrderedArray* values = group->getValues().getArray();
            const int32 count = values ? values->count() : 0;
            stream.writeInt32(count);
            for (int32 i = 0; i < count; ++i)
            {
                auto* entry = static_cast<FStringIDAttribute*>(values->at(i));
                FString::writeString(stream, entry->getKey());
                switch (entry->getKind())
                {
                case FAttributeValue::kFloat:
                    stream.writeInt32(2);
                    stream.writeDouble(entry->getFloat());
                    break;
                case FAttributeValue::kText:
                {
                    stream.writeInt32(3);
                    auto* text = new CmString(entry->getString());
                    archive.writeObject(text, true);
                    text->releaseRef();
                    break;
                }
                case FAttributeValue::kObject:
                    stream.writeInt32(1);
                    archive.writeObject(entry->getObject(), true);
                    break;
                default:
                    stream.writeInt32(0);
                    stream.writeInt32(static_cast<int32>(entry->getInt()));
                    break;
                }
            }
        }
        // One record for the registered attribute list, one for a class
        // nobody registered.
        stream.writeInt32(2);
        for (const char* className : {"FAttributes", "Unknown Keeper"})
        {
            FMemoryStream record;
            {
                FNewArchive recordArchive(&record, true);
                auto* state = new FAttributes;
                state->setInt("Registered", 2);
                state->writeBinary(recordArchive);
                state->releaseRef();
            }
            FString::writeString(stream, FString(className));
            stream.writeInt32(1);
            stream.writeInt32(static_cast<int32>(record.getSize()));
            stream.writeRaw(record.getData(), record.getSize());
        }
    }
    return Seeds::contentOf(stream);
}

} // namespace

QUIVRA_SEEDS(defaults)
{
    std::vector<Seeds::Seed> seeds;
    // What the start-up put into the program's pool.
    seeds.push_back({"startup", defaultsFile(*FDefaultPool::instance())});
    FDefaultPool pool;
    auto* registered = new FAttributes;
    fillPool(pool, *registered);
    seeds.push_back({"values", defaultsFile(pool)});
    pool.clear();
    registered->releaseRef();
    return seeds;
}

QUIVRA_SEEDS(legacydefaults)
{
    std::vector<Seeds::Seed> seeds;
    FDefaultPool pool;
    auto* registered = new FAttributes;
    fillPool(pool, *registered);
    seeds.push_back({"values-def1", legacyFile(pool, false)});
    seeds.push_back({"values-def2", legacyFile(pool, true)});
    pool.clear();
    registered->releaseRef();
    FDefaultPool empty;
    seeds.push_back({"empty", legacyFile(empty, false)});
    return seeds;
}

QUIVRA_SEEDS(portsetup)
{
    std::vector<Seeds::Seed> seeds;
    PPortRegistry* registry = PPortRegistry::instance();
    {
        Fuzzing::PortDevice device;
        // User names and a hidden port, kept when the ports go.
        device.device->getInputPort(0)->setUserName(u"Keys");
        device.device->getInputPort(1)->setVisible(false);
        device.device->getOutputPort(0)->setUserName(u"Synth \u00e9");
        registry->addMapping(PPortID(Fuzzing::kLookedUpPorts[2]), PPortID(Fuzzing::kLookedUpPorts[0]));
        registry->addMapping(PPortID("O|Old Interface|Port"), PPortID(Fuzzing::kLookedUpPorts[1]));
    }
    registry->saveSetup();
    seeds.push_back({"settings-and-mappings", settingsFile(PPortRegistry::kSetupFile)});
    // Back to an empty registry for the writers after this one.
    auto* empty = new FAttributes;
    empty->setInt("Empty", 1);
    FXmlArchive::saveAttributes(PPortRegistry::kSetupFile, PPortRegistry::kSetupObject, *empty, false);
    empty->releaseRef();
    registry->loadSetup();
    seeds.push_back({"empty", settingsFile(PPortRegistry::kSetupFile)});
    Fuzzing::settleRegistry();
    return seeds;
}

QUIVRA_SEEDS(portlists)
{
    std::vector<Seeds::Seed> seeds;
    PPortRegistry* registry = PPortRegistry::instance();
    FDefaultPool* pool = FDefaultPool::instance();
    {
        Fuzzing::PortDevice device;
        CmArray ports;
        for (int32 i = 0; i < device.device->countInputPorts(); ++i)
            ports.add(device.device->getInputPort(i));
        ports.add(device.device->getOutputPort(0));
        // The stored form under the key the time-code generator keeps, and the
        // older one: device and port names two by two.
        registry->storePortList(ports, "Transport", "MTCSendPorts");
        auto* pairs = new CmArray;
        pairs->ownership = 1;
        for (const char* name : {"In 1", "In 2"})
        {
            pairs->add(new CmString(Fuzzing::kPortDevice));
            pairs->add(new CmString(name));
        }
        pool->setObject("Older", "Ports", pairs);
        seeds.push_back({"lists", defaultsFile(*pool)});
    }
    pool->removeDefaults("Older");
    pool->getDefaults("Transport")->removeValue("MTCSendPorts");
    Fuzzing::settleRegistry();
    return seeds;
}
