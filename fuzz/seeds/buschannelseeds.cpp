// Seeds of the bus channel harness: the stored input and output channels of
// the older binary mixer, as the channels' own reader takes them.
#include "seeds/seeds.h"

#include "base/streams/fmemorystream.h"
#include "tessel/tests/audio/support/legacymixerwriter.h"
#include "tessel/tests/audio/support/qebchannelrecords.h"

#include <cstring>
#include <vector>

namespace
{

// An entry whose block holds no channel form: the version word of the
// channels' form, then `blockSize` bytes.
void busChannelEntry(FMemoryStream& stream, const char* name, int32 word, int32 blockSize)
{
    const int32 nameSize = static_cast<int32>(std::strlen(name)) + 1;
    stream.writeInt32(nameSize);
    stream.writeRaw(name, nameSize);
    stream.writeInt32(word);
    stream.writeInt32(blockSize);
    for (int32 i = 0; i < blockSize; ++i)
        stream.writeInt8(static_cast<int8>(i));
}

Seeds::Bytes busChannels(const std::vector<const char*>& names, int32 blockSize)
{
    FMemoryStream stream;
    stream.writeInt32(static_cast<int32>(names.size()));
    for (const char* name : names)
        busChannelEntry(stream, name, 0x60000009, blockSize);
    return Seeds::contentOf(stream);
}

// Stored channels in their binary form, their buses in the speakers given.
Seeds::Bytes storedChannels(const std::vector<legacymixerwriter::BusChannel>& channels, bool input)
{
    legacymixerwriter::Writer writer;
    writer.int32At(static_cast<int32>(channels.size()));
    for (const legacymixerwriter::BusChannel& channel : channels)
        writer.busChannel(channel, input);
    return Seeds::contentOf(writer.getStream());
}

} // namespace

QUIVRA_SEEDS(buschannels)
{
    std::vector<Seeds::Seed> seeds;
    seeds.push_back({"none", busChannels({}, 0)});
    seeds.push_back({"inputs", storedChannels({{"Mic", ASpeakerArrangement::kMono},
                                               {"Stereo In", ASpeakerArrangement::kStereo}},
                                              true)});
    seeds.push_back({"outputs", storedChannels({{"Main", ASpeakerArrangement::kStereo},
                                                {"Surround", ASpeakerArrangement::k51}},
                                               false)});
    legacymixerwriter::BusChannel bare("Bare");
    bare.storedBuses = false;
    seeds.push_back({"without-buses", storedChannels({bare, bare}, true)});
    seeds.push_back({"empty-blocks", busChannels({"Front", "Rear", "Side"}, 0)});
    // Sizes a damaged file may hold: never a backward seek.
    seeds.push_back({"negative-block", busChannels({"Back"}, -64)});
    FMemoryStream negativeCount;
    negativeCount.writeInt32(-2);
    seeds.push_back({"negative-count", Seeds::contentOf(negativeCount)});
    // One bus channel's binary form, as the channels read it.
    qebchannelrecords::Generation2 record;
    seeds.push_back({"channel-record", qebchannelrecords::writeGeneration2(record)});
    seeds.push_back({"channel-first-generation", qebchannelrecords::writeGeneration1(3, 1000001, 2000002)});
    return seeds;
}

// A name size of nearly 2 GB in a short entry: refused before the reader
// allocates room for the name.
QUIVRA_REGRESSIONS(buschannels)
{
    FMemoryStream stream;
    stream.writeInt32(1);
    stream.writeInt32(0x7FFFFFF0);
    stream.writeRaw("Name", 4);
    return {{"huge-name-size", Seeds::contentOf(stream)}};
}
