// Seeds of the mixer settings harness: settings files as the mixer writes
// them, one chunk per channel, in the current and the older chunk form.
#include "seeds/seeds.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/archive/friffile.h"
#include "base/streams/fmemorystream.h"

#include <utility>
#include <vector>

namespace
{

constexpr uint32 kSettingsFormSeed = 0x51424D58; // 'QBMX'
constexpr uint32 kChannelChunkSeed = 0x43484132; // 'CHA2'
constexpr uint32 kOlderChunkSeed = 0x4348414E;   // 'CHAN'

// One chunk per (id, kind), each holding an attribute list with a value.
Seeds::Bytes mixerSettings(const std::vector<std::pair<uint32, int32>>& chunks)
{
    FMemoryStream stream;
    stream.setByteOrder(1);
    FRiffFile file(&stream);
    file.beginForm(kSettingsFormSeed);
    for (const auto& [id, kind] : chunks)
    {
        file.beginChunk(id);
        stream.writeInt32(kind);
        FAttributes attributes;
        attributes.setInt("Volume", 100 + kind);
        attributes.setString("Name", "Channel");
        {
            FNewArchive archive(&stream, true);
            attributes.saveToStream(archive);
        }
        file.endChunk();
    }
    file.endForm();
    return Seeds::contentOf(stream);
}

} // namespace

QUIVRA_SEEDS(mixersettings)
{
    std::vector<Seeds::Seed> seeds;
    seeds.push_back({"header-only", mixerSettings({})});
    seeds.push_back({"three-channels", mixerSettings({{kChannelChunkSeed, 1}, {kChannelChunkSeed, 6},
                                                      {kChannelChunkSeed, 1}})});
    seeds.push_back({"any-kind", mixerSettings({{kChannelChunkSeed, -1}, {kChannelChunkSeed, -1}})});
    seeds.push_back({"kind-mismatch", mixerSettings({{kChannelChunkSeed, 2}})});
    seeds.push_back({"older-chunk", mixerSettings({{kChannelChunkSeed, 1}, {kOlderChunkSeed, 6}})});
    return seeds;
}
