// A hosted MIDI plug-in on the player's path: the realtime tree checks that
// the host's own part of a slice (the events handed to the plug-in in time
// order, what the plug-in sends back, a parameter the plug-in changes while
// it processes) neither allocates nor locks. The test plug-in itself keeps
// quiet, so that it allocates nothing either.
#include "../effecttesting.h"
#include "tessel/tests/audio/plugins/plugintesting.h"

#include "audio/plugins/interface/qebmidieffect.h"
#include "base/components/fcomponentregistry.h"
#include "base/plugins/fplugstate.h"
#include "midi/effects/plugin/pmidieffectplugin.h"

#include <gtest/gtest.h>

#include <thread>

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

using namespace EffectTesting;

namespace
{

void playThroughPlugin(PMidiChannel& channel, PMidiEvent& part, int32 slices) QUIVRA_NONBLOCKING
{
    PMidiSliceRecord slice;
    for (int32 i = 0; i < slices; ++i)
    {
        slice.start = i * 480.0;
        slice.end = slice.start + 480.0;
        slice.bound = slice.end;
        part.setTime(slice.start + 10.0);
        part.setData1(uint8(48 + i % 24));
        channel.onMidiEvent(0, &part);
        channel.playSlice(slice);
    }
}

Veltraxon::IPlugParameter* realtimePlugParameter(PMidiEffectPlugin& host, int32 index)
{
    void* face = nullptr;
    host.getPlugin()->queryInterface(Veltraxon::kIPlugObjectIid.toTUID(), &face);
    auto* list = static_cast<Veltraxon::IPlugParameterList*>(face);
    Veltraxon::IPlugParameter* parameter = nullptr;
    if (list)
    {
        list->getParameterAt(index, &parameter);
        list->release();
    }
    return parameter;
}

} // namespace

TEST(MidiPluginHostRealtime, ItsSlicesNeitherAllocateNorLock)
{
    registerEffects();
    PMidiEffectPlugin::installHosting();
    plugintesting::InstalledPlugin plug("QvMidiPlug");
    CmObject* made = FComponentRegistry::instance()->createComponent(nullptr, PMidiEffectBase::kCategory,
                                                                     plug.name.c_str());
    ASSERT_NE(made, nullptr);
    auto* host = dynamic_cast<PMidiEffectPlugin*>(PMidiEffectBase::wrapMidiEffect(made, plug.component()));
    ASSERT_NE(host, nullptr);
    Track track;
    auto* channel = new PMidiChannel(&track);
    auto* counter = new CountingDevice;
    channel->getOutputPort()->connect(counter->input);
    channel->update();
    channel->setInsert(1, host);
    channel->activate();
    // Quiet, and "Transpose" one up at each process call.
    realtimePlugParameter(*host, 1)->setValue(3);
    PMidiEvent* part = note(uint8(0x90), uint8(60), uint8(100), 0.0);
    part->setLength(240.0);
    // On a thread of its own, as the player: the plug-in's parameter change
    // waits there for the GUI thread.
    std::thread player([&] { playThroughPlugin(*channel, *part, 64); });
    player.join();
    ASSERT_TRUE(PMidiOutput::waitForPosted());
    EXPECT_EQ(counter->noteOns.load(), 64);
    EXPECT_EQ(realtimePlugParameter(*host, 0)->getValue(), 24);
    part->releaseRef();
    channel->deactivate();
    channel->getOutputPort()->disconnectAll();
    channel->releaseRef();
    counter->releaseRef();
}
