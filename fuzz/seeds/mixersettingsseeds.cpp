// Seeds of the mixer settings harness: settings files as the mixer writes
// them, one chunk per channel, in the current and the older chunk form (the
// channel as it writes itself), some with fields behind what is read.
#include "seeds/seeds.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/archive/friffile.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"

#include <utility>
#include <vector>

namespace
{

constexpr uint32 kSettingsFormSeed = 0x51424D58; // 'QBMX'
constexpr uint32 kChannelChunkSeed = 0x43484132; // 'CHA2'
constexpr uint32 kOlderChunkSeed = 0x4348414E;   // 'CHAN'

struct SettingsChunkSeed
{
    uint32 id;
    int32 kind;
    int32 extra = 0; // bytes behind what the reader takes
};

// One chunk per entry: "CHA2" holds an attribute list with a value, "CHAN"
// the channel's own record (its title, version 2, no preset).
Seeds::Bytes mixerSettings(const std::vector<SettingsChunkSeed>& chunks)
{
    FMemoryStream stream;
    stream.setByteOrder(1);
    FRiffFile file(&stream);
    file.beginForm(kSettingsFormSeed);
    for (const SettingsChunkSeed& chunk : chunks)
    {
        file.beginChunk(chunk.id);
        stream.writeInt32(chunk.kind);
        {
            FNewArchive archive(&stream, true);
            if (chunk.id == kOlderChunkSeed)
            {
                FString title;
                title.assign("Older Channel");
                title.writeBinary(archive);
                stream.writeUInt8(2);
                stream.writeUInt8(0);
            }
            else
            {
                FAttributes attributes;
                attributes.setInt("Volume", 100 + chunk.kind);
                attributes.setString("Name", "Channel");
                attributes.saveToStream(archive);
            }
        }
        for (int32 i = 0; i < chunk.extra; ++i)
            stream.writeUInt8(static_cast<uint8>(i));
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
    seeds.push_back({"older-any-kind-then-current",
                     mixerSettings({{kOlderChunkSeed, -1}, {kOlderChunkSeed, 6, 12}, {kChannelChunkSeed, 1}})});
    seeds.push_back({"newer-fields", mixerSettings({{kChannelChunkSeed, 1, 16}, {kChannelChunkSeed, 6}})});
    return seeds;
}
