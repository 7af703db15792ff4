// Seeds of the mixer storage harness: attribute lists as a mixer stores its
// bus channels and as a bus configuration is written, in one archive each,
// with the older connection form and child buses.
#include "seeds/seeds.h"

#include "audio/buses/qebopbus.h"
#include "audio/channels/qebchannel.h"
#include "audio/streams/aspeakerarrangement.h"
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

// A channel's state as the channel stores it: a bus channel with the
// arrangement of its own bus, or another kind.
FAttributes* storedState(QEBChannel* channel, const char16* name, int32 type)
{
    channel->setName(name);
    channel->setTagText(u"desk");
    channel->getVolume().setValue(20000);
    if (QebOpBus* bus = channel->getInputBus(); bus && type >= 0)
    {
        ASpeakerArrangement input(type);
        ASpeakerArrangement output(type);
        bus->setArrangement(input, output);
    }
    auto* state = new FAttributes;
    channel->storeAttributes(*state);
    channel->releaseRef();
    return state;
}

FAttributes* channelState(const char16* name, int32 type, bool input = false)
{
    return storedState(input ? static_cast<QEBChannel*>(new QEBInputChannel(nullptr, 1, 0))
                             : static_cast<QEBChannel*>(new QEBOutputChannel(nullptr, 2, 0)),
                       name, type);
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
        mixer.queueObject("Input Channels", channelState(u"In", 1, true));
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
    // One channel's state of its own, as a channel restores it.
    for (const auto& [file, made] :
         {std::pair<const char*, QEBChannel*>{"channel-group", new QEBGroupChannel(u"G", nullptr)},
          {"channel-effect-return", new QEBFxChannel(u"FX", nullptr)},
          {"channel-input", new QEBInputChannel(nullptr, 1, 0)}})
    {
        FAttributes* state = storedState(made, u"Stored", 1);
        state->setInt("Solo", 1);
        state->setInt("SoloFlag", 9);
        seeds.push_back({file, storageBytes(*state)});
        state->releaseRef();
    }
    return seeds;
}
