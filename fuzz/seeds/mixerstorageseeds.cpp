// Seeds of the mixer storage harness: attribute lists as a mixer stores its
// bus channels and as a bus configuration is written, in one archive each,
// with the older connection form and child buses.
#include "seeds/seeds.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"

#include <vector>

namespace
{

Seeds::Bytes storageBytes(FAttributes& attributes)
{
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        attributes.saveToStream(archive);
    }
    return Seeds::contentOf(stream);
}

// A bus channel's state as the channel stores it.
FAttributes* channelState(const char16* name, int32 type)
{
    auto* state = new FAttributes;
    state->setWideString("Name", name);
    state->setWideString("Tag", u"");
    auto* value = new FAttributes;
    value->setInt("ValueTag", 4103);
    value->setInt("Value", 2);
    state->queueObject("Values", value);
    state->setInt("Input Bus Id", 0);
    state->setInt("Output Bus Id", 0);
    state->setInt("Input Arrangement Type", type);
    state->setInt("Output Arrangement Type", type);
    return state;
}

FAttributes* busEntry(const char16* name, int32 type)
{
    auto* entry = new FAttributes;
    entry->setWideString("BusName", name);
    entry->setInt("SpeakerArr", type);
    return entry;
}

} // namespace

QUIVRA_SEEDS(mixerstorage)
{
    // Arrangement codes: 0 mono, 1 stereo, 15 5.1.
    std::vector<Seeds::Seed> seeds;
    {
        FAttributes mixer;
        mixer.queueObject("Input Channels", channelState(u"In", 1));
        mixer.setInt("Default Input", 0);
        mixer.queueObject("Output Channels", channelState(u"Main", 1));
        mixer.queueObject("Output Channels", channelState(u"Surround", 15));
        mixer.setInt("Default Output", 1);
        mixer.setInt("MutePreSendInMute", 1);
        seeds.push_back({"stored-mixer", storageBytes(mixer)});
    }
    {
        FAttributes list;
        FAttributes* stereo = busEntry(u"Pair", 1);
        auto* byId = new FAttributes;
        byId->setWideString("PortId", u"I|Device|1");
        byId->setInt("Speaker", 1);
        stereo->queueObject("Connections", byId);
        auto* older = new FAttributes;
        older->setWideString("AudioDevice", u"Device");
        older->setInt("PortIndex", 1);
        older->setInt("Speaker", 2);
        stereo->queueObject("Connections", older);
        list.queueObject("Busses", stereo);
        FAttributes* surround = busEntry(u"Surround", 15);
        surround->queueObject("ChildBusses", busEntry(u"Stereo", 1));
        list.queueObject("Busses", surround);
        list.queueObject("Busses", busEntry(u"Mono", 0));
        list.setInt("Default Bus Index", 1);
        seeds.push_back({"bus-configuration", storageBytes(list)});
    }
    return seeds;
}
