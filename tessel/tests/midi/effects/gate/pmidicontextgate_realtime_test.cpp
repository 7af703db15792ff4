// The context gate's passes run on the player and wake-up threads: the
// realtime tree checks that its slices, its live pass with chord recognition
// and its gate time neither allocate nor lock.
#include "../effecttesting.h"

#include "midi/effects/gate/pmidicontextgate.h"

#include <gtest/gtest.h>

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

using namespace EffectTesting;

namespace
{

// Reuses two events made beforehand and changes their fields in place, so the loop itself needs no
// new ones.
void playGate(PMidiChannel& channel, PMidiContextGate& gate, PMidiEvent& part, PMidiEvent& key,
              int32 slices) QUIVRA_NONBLOCKING
{
    const int32 chord[] = {0, 4, 7, 11};
    PMidiSliceRecord slice;
    for (int32 i = 0; i < slices; ++i)
    {
        slice.start = i * 60.0;
        slice.end = slice.start + 60.0;
        slice.bound = slice.end;
        part.setTime(slice.start + 10.0);
        // Steps through the four chord tones and shifts by a semitone after four slices: i = 5
        // gives 48 + 4 + 1 = 53.
        part.setData1(uint8(48 + chord[i % 4] + (i / 4) % 5));
        channel.onMidiEvent(0, &part);
        channel.playSlice(slice);
        // The root moves after eight slices, so four strikes and their four velocity-0 releases
        // hit the same keys: 60, 64, 67, 71 on for i = 0 to 3, off for i = 4 to 7.
        key.setData1(uint8(60 + chord[i % 4] + (i / 8) % 3));
        key.setData2((i / 4) & 1 ? 0 : 100);
        channel.onMidiEvent(0, &key);
        gate.processSlice(i * 15.0, i * 15.0 + 15.0, true);
        // Slices 39, 79 and so on pass a position far ahead, so that the closing of an overdue
        // gate runs as well.
        gate.checkGateTime(i % 40 == 39 ? 1.0e9 : 0.0);
        gate.flushScheduled(0.0, 1.0e9);
    }
}

} // namespace

TEST(PMidiContextGateRealtime, ItsPassesNeitherAllocateNorLock)
{
    registerEffects();
    Track track;
    auto* channel = new PMidiChannel(&track);
    auto* counter = new CountingDevice;
    channel->getOutputPort()->connect(counter->input);
    channel->update();
    auto* gate = new PMidiContextGate;
    channel->setInsert(1, gate);
    channel->activate();
    PMidiEvent* part = MidiChannelTest::note(0x90, 60, 100, 0.0);
    // Longer than three slices of 60, so part notes overlap and their ends fall in later slices.
    part->setLength(200.0);
    PMidiEvent* key = live(0x90, 64, 100);
    key->setTime(0.0);
    playGate(*channel, *gate, *part, *key, 400);
    ASSERT_TRUE(PMidiOutput::waitForPosted());
    EXPECT_GT(counter->noteOns.load(), 0);
    part->releaseRef();
    key->releaseRef();
    channel->deactivate();
    channel->getOutputPort()->disconnectAll();
    channel->releaseRef();
    counter->releaseRef();
}
