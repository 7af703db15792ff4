// Seeds of the bus harness: the older binary form of buses as the earlier
// program wrote it, with each kind of format byte, nested child buses, the
// connection entries of driver buses and a freeze player's stream.
#include "seeds/seeds.h"

#include "audio/files/audiofile.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/files/fnpath.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"

#include <vector>

namespace {

void busHead(FNewArchive& archive, int32 id, int32 kind, int32 type, const char16* name,
             const std::vector<uint8_t>& format)
{
    FStream* stream = archive.getStream();
    stream->writeInt32(id);
    stream->writeInt32(kind);
    ASpeakerArrangement arrangement(type);
    arrangement.writeBinary(archive);
    arrangement.writeBinary(archive);
    FString(name).writeBinary(archive);
    for (uint8_t byte : format)
        stream->writeUInt8(byte);
}

Seeds::Bytes plainBus(const std::vector<uint8_t>& format, int32 children)
{
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        busHead(archive, 2000005, 1, ASpeakerArrangement::kStereo, u"Bus", format);
        stream.writeInt32(children);
        for (int32 i = 0; i < children; ++i)
        {
            busHead(archive, 7 + i, 1, ASpeakerArrangement::kMono, u"Child", {2, 1, 0, 0, 0, 0});
            stream.writeInt32(0);
        }
    }
    return Seeds::contentOf(stream);
}

Seeds::Bytes driverBus(int32 kind, int32 entryVersion, bool withDevice)
{
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        busHead(archive, 3, kind, ASpeakerArrangement::kStereo, u"Stereo", {2, 0});
        stream.writeInt32(0);
        stream.writeInt32(1);
        stream.writeInt32(2);
        for (int32 i = 0; i < 2; ++i)
        {
            stream.writeInt32(entryVersion);
            stream.writeInt32(i);
            stream.writeInt32(i);
            ASpeakerArrangement(ASpeakerArrangement::kStereo).writeBinary(archive);
            stream.writeInt32(withDevice ? 1 : 0);
            if (withDevice)
            {
                char8 id[256] = "Null Device";
                stream.write(id, sizeof(id));
            }
            FString(u"port").writeBinary(archive);
            if (entryVersion >= 4) stream.writeInt32(0);
        }
    }
    return Seeds::contentOf(stream);
}

// A plain bus followed by the freeze file's stream object.
Seeds::Bytes freezePlayer()
{
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        busHead(archive, 12, 1, ASpeakerArrangement::kStereo, u"Freeze", {2, 0});
        stream.writeInt32(0);
        auto* path = new FNPath(u"/project/Freeze/take.wav", FPath::kFile);
        auto* file = new AudioFile(path);
        archive.writeObject(file);
        file->releaseRef();
        path->releaseRef();
    }
    return Seeds::contentOf(stream);
}

} // namespace

QUIVRA_SEEDS(busbinary)
{
    std::vector<Seeds::Seed> seeds;
    seeds.push_back({"plain-format-2", plainBus({2, 1, 0, 0, 0, 0}, 0)});
    seeds.push_back({"plain-format-0", plainBus({0, 0}, 0)});
    seeds.push_back({"plain-format-negative", plainBus({0xF0}, 0)});
    seeds.push_back({"plain-children", plainBus({2, 0}, 2)});
    seeds.push_back({"driver-input-v3", driverBus(10, 3, true)});
    seeds.push_back({"driver-output-v4", driverBus(11, 4, false)});
    seeds.push_back({"freeze-player", freezePlayer()});
    return seeds;
}

// Child buses nested far deeper than stored data goes: the load gives up at
// its nesting limit instead of recursing once per level.
QUIVRA_REGRESSIONS(busbinary)
{
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        for (int32 level = 0; level < 4000; ++level)
        {
            busHead(archive, level, 1, ASpeakerArrangement::kMono, u"N", {2, 0});
            stream.writeInt32(1);
        }
    }
    return {{"nested-children", Seeds::contentOf(stream)}};
}
