// Seeds of the plug-in record harness: records of the older mixer as its
// writer laid them out, and an instrument rack in its binary form.
#include "seeds/seeds.h"

#include "audio/channels/asynthslot.h"
#include "audio/plugins/qebpluginregistry.h"
#include "base/object/cmref.h"
#include "base/streams/fmemorystream.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "storage/archive/fsimplearchive.h"

#include <cstring>
#include <vector>

namespace
{

void pluginRecord(FMemoryStream& stream, int32 slot, const char* identifier, int16 on,
                  const std::vector<uint8>& state, int32 declaredSize)
{
    stream.writeInt32(slot);
    const int32 count = static_cast<int32>(std::strlen(identifier)) + 1;
    stream.writeInt32(count);
    stream.writeRaw(identifier, count);
    stream.writeInt16(0);
    stream.writeInt16(0);
    stream.writeInt16(on);
    stream.writeInt32(declaredSize);
    stream.writeRaw(state.data(), static_cast<int64>(state.size()));
}

Seeds::Bytes pluginRecords(bool damaged)
{
    FMemoryStream stream;
    pluginRecord(stream, 0, QebPluginRegistry::kTestPluginClass, 1, {1, 2, 3}, 3);
    pluginRecord(stream, 32, "Q2Missing", 0, {QebPluginRegistry::kUnreadableStateByte, 4}, 2);
    pluginRecord(stream, 5, QebPluginRegistry::kTestInstrumentClass, 1, {}, 0);
    if (damaged) pluginRecord(stream, 1, "Cut", 1, {7, 7}, 0x0FFFFFFF);
    return Seeds::contentOf(stream);
}

Seeds::Bytes rack()
{
    const CmRef<ASlotFolder> folder(new ASlotFolder("Qeb Instruments"));
    for (int32 i = 0; i < 64; ++i)
        folder->addSlot(new ASynthSlot);
    if (QebCtrlEffect* synth = static_cast<APluginSlot*>(folder->slotAt(3))
                                   ->createPlugin(QebPluginRegistry::kTestInstrumentClass))
    {
        std::vector<uint8> state = {9, 8, 7};
        FMemoryStream bytes(state.data(), static_cast<int32>(state.size()));
        synth->restoreState(bytes);
    }
    static_cast<APluginSlot*>(folder->slotAt(63))->createPlugin(QebPluginRegistry::kTestPluginClass);
    FMemoryStream stream;
    FSimpleArchive archive(&stream, true);
    folder->writeBinary(archive);
    return Seeds::contentOf(stream);
}

} // namespace

QUIVRA_SEEDS(pluginrecord)
{
    std::vector<Seeds::Seed> seeds;
    seeds.push_back({"records", pluginRecords(false)});
    seeds.push_back({"records-cut-state", pluginRecords(true)});
    seeds.push_back({"rack", rack()});
    return seeds;
}
