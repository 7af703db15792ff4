// Seeds of the slot folder harness: a folder of sends and one send in their
// binary forms as our writers lay them out, and the older send form
// (version 1, without the bypass word).
#include "seeds/seeds.h"

#include "audio/channels/aslot.h"
#include "base/object/cmref.h"
#include "base/streams/fmemorystream.h"
#include "storage/archive/fsimplearchive.h"

namespace
{

Seeds::Bytes sends()
{
    const CmRef<ASlotFolder> folder(new ASlotFolder("Sends"));
    for (int32 i = 0; i < 4; ++i)
        folder->addSlot(new ASendSlot);
    static_cast<ASendSlot*>(folder->slotAt(1))->setPrePost(1);
    static_cast<ASendSlot*>(folder->slotAt(2))->setLevel(0.25f);
    FMemoryStream stream;
    FSimpleArchive archive(&stream, true);
    folder->save(archive);
    return Seeds::contentOf(stream);
}

Seeds::Bytes send()
{
    const CmRef<ASendSlot> slot(new ASendSlot);
    slot->setBypass(true);
    FMemoryStream stream;
    FSimpleArchive archive(&stream, true);
    slot->writeBinary(archive);
    return Seeds::contentOf(stream);
}

Seeds::Bytes olderSend()
{
    FMemoryStream stream;
    stream.writeInt32(1);
    stream.writeInt32(20);
    stream.writeInt32(1);
    stream.writeFloat(25856.0f);
    stream.writeInt32(0);
    stream.writeInt32(0);
    stream.writeFloat(0.5f);
    return Seeds::contentOf(stream);
}

} // namespace

QUIVRA_SEEDS(slotfolder)
{
    std::vector<Seeds::Seed> seeds;
    seeds.push_back({"sends", sends()});
    seeds.push_back({"send", send()});
    seeds.push_back({"send-version-1", olderSend()});
    return seeds;
}
