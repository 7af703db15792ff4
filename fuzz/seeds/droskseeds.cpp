// Seeds of the driver-device harness: the older device block as the earlier
// program wrote it, with port records for present and missing ports, and the
// driver manager's block.
#include "seeds/seeds.h"

#include "audio/streams/aspeakerarrangement.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"

namespace {

Seeds::Bytes droskDeviceBlock(int32 outputs, int32 inputs)
{
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        stream.writeInt32(131072);
        const int64 lengthAt = stream.tell();
        stream.writeInt32(0);
        char8 skipped[300] = {};
        stream.write(skipped, sizeof(skipped));
        for (int32 count : {outputs, inputs})
        {
            stream.writeInt32(count);
            for (int32 i = 0; i < count; ++i)
            {
                stream.writeInt32(0);
                ASpeakerArrangement arrangement;
                arrangement.writeBinary(archive);
                stream.writeInt32(i + 1);
                stream.writeInt32(0);
                FString label("Port label");
                label.writeBinary(archive);
                stream.writeInt32(i & 1);
            }
        }
        const int64 end = stream.tell();
        stream.seek(lengthAt, 0);
        stream.writeInt32(static_cast<int32>(end - lengthAt));
        stream.seek(end, 0);
    }
    return Seeds::contentOf(stream);
}

} // namespace

QUIVRA_SEEDS(droskdevice)
{
    std::vector<Seeds::Seed> seeds;
    seeds.push_back({"device-2-2", droskDeviceBlock(2, 2)});
    seeds.push_back({"device-4-1", droskDeviceBlock(4, 1)});
    seeds.push_back({"device-empty", droskDeviceBlock(0, 0)});
    FMemoryStream manager;
    for (int32 value : {2, 12, 7, 0})
        manager.writeInt32(value);
    seeds.push_back({"manager", Seeds::contentOf(manager)});
    return seeds;
}

// A port count far beyond the block: reading stops at the block's end rather
// than reading records from the empty stream for a long time.
QUIVRA_REGRESSIONS(droskdevice)
{
    Seeds::Bytes block = droskDeviceBlock(1, 0);
    // The output count follows version, length and the 300 skipped bytes.
    const size_t countAt = 4 + 4 + 300;
    block[countAt] = 0x3b;
    block[countAt + 1] = 0x9a;
    block[countAt + 2] = 0xca;
    block[countAt + 3] = 0x00;
    Seeds::Bytes backwards = droskDeviceBlock(0, 0);
    // A block length of 0, which counted from its own field would seek back.
    for (size_t i = 4; i < 8; ++i) backwards[i] = 0;
    return {{"count-beyond-block", block}, {"length-zero", backwards}};
}
