// Stored device messages: creators, values and identified instances as the
// definitions file and presets hold them, read as a binary object archive and
// as an XML archive while a device manager exists (identified instances take
// their creators from its registry). What reads must build, recognise and
// store again without fault.
#include "base/archive/fnewarchive.h"
#include "midi/devices/mididevicemanager.h"
#include "midi/devices/midimessagecreator.h"
#include "midi/devices/midimessagevalue.h"
#include "storage/xml/fxmlarchive.h"
#include "support/fuzzing.h"

namespace
{

using namespace Midi::Message;

void deviceMessagesTouch(CmObject* object)
{
    if (!object)
        return;
    if (object->isA("Midi::Message::Creator"))
    {
        auto* creator = static_cast<Creator*>(object);
        if (IdentifiedInstance* built = creator->createInstance(true))
        {
            for (int32 i = 0; i < creator->countValues(); ++i)
                if (Value* value = creator->getValueAt(i))
                    value->setValue(*built, value->getMax());
            if (IdentifiedInstance* found = creator->findInstance(*built, 0))
                found->release();
            built->release();
        }
    }
    if (object->isA("Midi::Message::Instance"))
    {
        auto* instance = static_cast<Instance*>(object);
        for (uint32 i = 0; i < instance->getSize() && i < 4096; ++i)
            instance->getByte(i);
    }
    FMemoryStream stream;
    FNewArchive writer(&stream, true);
    writer.writeObject(object, true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    Midi::Device::Manager manager;
    Midi::Device::Manager::setGlobal(&manager);
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FNewArchive archive(&stream, false);
        for (int i = 0; i < 4; ++i)
        {
            CmObject* object = archive.readObject("Midi::Message::Creator", true);
            if (!object)
                object = archive.readObject("Midi::Message::Instance", true);
            if (!object)
                break;
            deviceMessagesTouch(object);
            object->release();
        }
    }
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FXmlArchive archive(&stream, false);
        if (archive.read("Messages"))
            for (const char* key : {"Creator", "Message"})
                deviceMessagesTouch(archive.getRootObjects().getXmlObject(key, nullptr));
    }
    manager.removeAllCreators();
    Midi::Device::Manager::setGlobal(nullptr);
    return 0;
}
