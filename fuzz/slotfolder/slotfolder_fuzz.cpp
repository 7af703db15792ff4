// The binary forms of slot folders and send slots, read from outside bytes:
// the input as a folder of sends, as a folder of inserts and as one send,
// in both byte orders. Whatever the input claims, the reader never ends
// past the input. The plug-in registry is put back after every run.
#include "audio/channels/aslot.h"
#include "audio/plugins/qebpluginregistry.h"
#include "base/object/cmref.h"
#include "base/streams/fmemorystream.h"
#include "storage/archive/fsimplearchive.h"
#include "support/fuzzing.h"
#include "support/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    QebPluginRegistry& registry = QebPluginRegistry::instance();
    const QebPluginRegistry::State saved = registry.saveState();
    for (uint16 order = 0; order < 2; ++order)
    {
        for (int32 kind = 0; kind < 3; ++kind)
        {
            FMemoryStream stream;
            Fuzzing::fill(stream, data, size);
            stream.setByteOrder(order);
            FSimpleArchive archive(&stream, false);
            if (kind == 2)
            {
                const CmRef<ASendSlot> send(new ASendSlot);
                send->readBinary(archive);
            }
            else
            {
                const CmRef<ASlotFolder> folder(new ASlotFolder(kind == 0 ? "Sends" : "Inserts"));
                for (int32 i = 0; i < 8; ++i)
                    folder->addSlot(kind == 0 ? static_cast<ASlot*>(new ASendSlot) : new APluginSlot);
                if (order == 0)
                    folder->load(archive);
                else
                    folder->loadForCopy(archive);
            }
            if (stream.tell() > static_cast<int64>(size)) __builtin_trap();
        }
    }
    registry.restoreState(saved);
    return 0;
}
