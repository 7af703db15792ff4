// Seeds of the stored device messages harness: built-in creators and a
// recognised message, as binary object archives and as XML archives.
#include "seeds/seeds.h"

#include "base/archive/fnewarchive.h"
#include "midi/devices/mididevicemanager.h"
#include "midi/devices/midimessagebuiltins.h"
#include "midi/devices/midimessagecreator.h"
#include "midi/devices/midimessagevalue.h"
#include "storage/xml/fxmlarchive.h"

namespace
{

// Writes single device message objects into memory, once as a binary archive and once as an XML
// archive. The objects are a few built-in creators looked up by name, a message made from one of
// them, and a system exclusive creator assembled here. Looking them up depends on the built-in
// creators having been built, which happens after a local manager is made global; at the end this
// is undone, leaving no global pointer to the local manager.
Seeds::Bytes deviceMessageBinary(CmObject* object)
{
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        writer.writeObject(object, true);
    }
    return Seeds::contentOf(stream);
}

Seeds::Bytes deviceMessageXml(const char* key, CmObject* object)
{
    FMemoryStream stream;
    {
        FXmlArchive writer(&stream, true);
        writer.addRoot(key, object);
        writer.write("Messages");
    }
    return Seeds::contentOf(stream);
}

} // namespace

QUIVRA_SEEDS(devicemessages)
{
    using namespace Midi::Message;
    Midi::Device::Manager manager;
    Midi::Device::Manager::setGlobal(&manager);
    buildBuiltInCreators();
    std::vector<Seeds::Seed> seeds;
    const char* keys[] = {"Pitch Bend", "CC: Main Volume", "Bank Select 14 Bit", "NRPN + Data Entry 14 Bit"};
    int32 index = 0;
    for (const char* key : keys)
    {
        NamedCreator* creator = findBuiltInCreator(key);
        if (!creator)
            continue;
        // The index advances only for creators that were found, so the seed names stay numbered
        // without gaps.
        const std::string name = "creator" + std::to_string(index++);
        seeds.push_back({name + "-binary", deviceMessageBinary(creator)});
        seeds.push_back({name + "-xml", deviceMessageXml("Creator", creator)});
    }
    if (NamedCreator* bank = findBuiltInCreator("Bank Select 14 Bit"))
        if (IdentifiedInstance* message = bank->createInstance(true))
        {
            // 300 needs more than 7 bits: it is 2 * 128 + 44, so both 7-bit halves of the value
            // are non-zero.
            if (Value* value = message->findValueByTag(kControlValue14Tag))
                value->setValue(*message, 300);
            seeds.push_back({"message-binary", deviceMessageBinary(message)});
            seeds.push_back({"message-xml", deviceMessageXml("Message", message)});
            message->release();
        }
    auto* roland = manager.getRolandChecksum();
    const TemplateByte dump[] = {{0xF0, 0xFF}, {0x41, 0xFF}, {0x10, 0xFF}, {0x42, 0xFF}, {0x12, 0xFF},
                                 {0x40, 0xFF}, {0x00, 0xFF}, {0x00, 0x80}, {0x00, 0x80}, {0xF7, 0xFF}};
    // The 10 is the number of entries in `dump` and has to change with the array.
    auto* sysex = new SimpleCreator(dump, 10, roland);
    auto* general = new GeneralValue;
    general->setBitCount(7);
    sysex->addValue(general, -1);
    seeds.push_back({"sysex-binary", deviceMessageBinary(sysex)});
    seeds.push_back({"sysex-xml", deviceMessageXml("Creator", sysex)});
    // The value and its creator are released only after both seeds have been written from them.
    general->release();
    sysex->release();
    releaseBuiltInCreators();
    manager.removeAllCreators();
    // The manager is a local object, so the global pointer must be cleared before this function
    // returns.
    Midi::Device::Manager::setGlobal(nullptr);
    return seeds;
}
