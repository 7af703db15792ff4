// The effects' processing runs on the player and input threads: the realtime
// tree checks that the slice protocol through a chain of Track FX,
// Quantizer and Density, live input and the effects' queues neither allocate
// nor lock.
#include "effecttesting.h"

#include "midi/effects/builtin/densityprocessor.h"
#include "midi/effects/builtin/regroover.h"
#include "midi/effects/builtin/trackparaeffect.h"

#include <gtest/gtest.h>

#include <atomic>

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

using namespace EffectTesting;

namespace
{

// Part notes into the chain, the chain's slices, live notes between them.
void playChain(PMidiChannel& channel, PMidiEvent& part, PMidiEvent& live, int32 slices) QUIVRA_NONBLOCKING
{
    PMidiSliceRecord slice;
    for (int32 i = 0; i < slices; ++i)
    {
        slice.start = i * 120.0;
        slice.end = slice.start + 120.0;
        slice.bound = slice.end;
        part.setTime(slice.start + 30.0);
        part.setData1(48 + i % 24);
        channel.onMidiEvent(0, &part);
        channel.playSlice(slice);
        live.setData2(i & 1 ? 0 : 100);
        channel.onMidiEvent(0, &live);
    }
}

} // namespace

TEST(MidiEffectsRealtime, AChainPlaysItsSlicesWithoutAllocatingOrLocking)
{
    registerEffects();
    Track track;
    auto* channel = new PMidiChannel(&track);
    auto* counter = new CountingDevice;
    channel->getOutputPort()->connect(counter->input);
    channel->update();
    auto* quantizer = new ReGroover;
    auto* density = new DensityProcessor;
    channel->setInsert(1, quantizer);
    channel->setInsert(2, density);
    quantizer->getParameterByTag(ReGroover::kRealTime)->setValue(1);
    density->getParameterByTag(DensityProcessor::kDensity)->setValue(300);
    channel->activate();
    PMidiEvent* part = MidiChannelTest::note(0x90, 60, 100, 0.0);
    part->setLength(60.0);
    PMidiEvent* keys = live(0x90, 64, 100);
    playChain(*channel, *part, *keys, 400);
    ASSERT_TRUE(PMidiOutput::waitForPosted());
    EXPECT_GE(counter->count(), 800);
    part->releaseRef();
    keys->releaseRef();
    channel->deactivate();
    channel->getOutputPort()->disconnectAll();
    channel->releaseRef();
    counter->releaseRef();
}
