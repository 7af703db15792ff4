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

// An insert slot's older binary form: version, a sized block with the
// state, the plug-in's stored name, on, bypass, data flag, data size and
// data, two empty speaker arrangements, the routing flag, and by version a
// dropped text and three 16-bit values.
Seeds::Bytes insertSlot(int32 version, const char* name, const std::vector<uint8>& data, int32 declaredSize,
                        int32 sizeSlack)
{
    FMemoryStream block;
    block.writeInt16(1);
    const int32 count = static_cast<int32>(std::strlen(name)) + 1;
    block.writeInt32(count);
    block.writeRaw(name, count);
    block.writeInt32(1);
    block.writeInt32(0);
    block.writeInt32(0);
    block.writeInt32(declaredSize);
    block.writeRaw(data.data(), static_cast<int64>(data.size()));
    block.writeInt32(0);
    block.writeInt32(0);
    block.writeInt16(0);
    if (version >= 2)
    {
        block.writeInt32(1);
        block.writeRaw("", 1);
    }
    if (version >= 3)
    {
        block.writeInt16(0);
        block.writeInt16(0);
        block.writeInt16(1);
    }
    FMemoryStream stream;
    stream.writeInt32(version);
    stream.writeInt32(static_cast<int32>(block.getSize()) + sizeSlack);
    stream.writeRaw(block.getData(), static_cast<int64>(block.getSize()));
    return Seeds::contentOf(stream);
}

// A third-generation identifier in the older text form, then a name.
constexpr const char* kStoredName = "Q333424551AD0B0DF00000000700000009Gone Effect";
// A second-generation identifier: "QEB" codes and the reversed number follow.
constexpr const char* kSecondGenerationName = "Q212345678UV22 HR";

} // namespace

QUIVRA_SEEDS(pluginrecord)
{
    std::vector<Seeds::Seed> seeds;
    seeds.push_back({"records", pluginRecords(false)});
    seeds.push_back({"records-cut-state", pluginRecords(true)});
    seeds.push_back({"rack", rack()});
    seeds.push_back({"insert-v3", insertSlot(3, kStoredName, {1, 2, 3}, 3, 0)});
    seeds.push_back({"insert-v1-second-generation", insertSlot(1, kSecondGenerationName, {}, 0, 0)});
    seeds.push_back({"insert-state-past-block", insertSlot(2, kStoredName, {4, 5}, 4096, 0)});
    seeds.push_back({"insert-block-past-end", insertSlot(3, kStoredName, {6}, 1, 64)});
    return seeds;
}
