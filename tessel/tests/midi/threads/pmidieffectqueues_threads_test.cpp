// The input queues of an effect belong to the thread that plays the slices:
// the GUI thread's locates and stops, while the player plays, only ask for
// them to be emptied, and the player does it at its next drain. The thread
// tree checks that the two never touch a queue at once.
#include "../effects/effecttesting.h"

#include "transport/time/ttime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace EffectTesting;

namespace
{

// The player's slices: each puts a note half a bar ahead, so the effect's
// input queue always holds some.
void playQueuedSlices(PMidiChannel& channel, int32 first, int32 count)
{
    PMidiSliceRecord slice;
    for (int32 i = first; i < first + count; ++i)
    {
        slice.start = i * 120.0;
        slice.end = slice.start + 120.0;
        slice.bound = slice.end;
        PMidiEvent* ahead = note(0x90, uint8(48 + i % 24), 100, slice.start + 960.0);
        ahead->setLength(60.0);
        channel.onMidiEvent(0, ahead);
        ahead->releaseRef();
        channel.playSlice(slice);
    }
}

} // namespace

TEST(MidiEffectQueueThreads, TheGuiThreadsLocatesOnlyAskThePlayerToEmptyItsQueues)
{
    registerEffects();
    Track track;
    auto* channel = new PMidiChannel(&track);
    auto* output = new CountingDevice;
    channel->getOutputPort()->connect(output->input);
    // The plain effect: what it keeps besides the queues is the base's.
    channel->setInsert(1, new PMidiEffect(Veltraxon::FUID(), u"Queue", nullptr, 1, true, false));
    channel->activate();

    std::atomic<bool> go{false};
    std::atomic<bool> done{false};
    std::thread player(
        [&]
        {
            while (!go.load())
                std::this_thread::yield();
            for (int32 round = 0; !done.load() || round < 50; ++round)
                playQueuedSlices(*channel, round * 8, 8);
        });
    go.store(true);
    for (int32 i = 0; i < 300; ++i)
        channel->locate(TTime(TTimeDomain::secondsDomain, 0.5 * (i % 4)));
    done.store(true);
    player.join();

    channel->deactivate();
    channel->getOutputPort()->disconnectAll();
    channel->releaseRef();
    output->releaseRef();
}

// Standing still, a locate's request is carried out before the next slice
// looks at the queue: a note queued before the locate never plays after it.
TEST(MidiEffectQueueThreads, ANoteQueuedBeforeALocateDoesNotPlayAfterIt)
{
    registerEffects();
    Track track;
    auto* channel = new PMidiChannel(&track);
    auto* output = new CountingDevice;
    channel->getOutputPort()->connect(output->input);
    channel->update(); // the track effect in insert 0 queues what it gets
    channel->activate();
    PMidiSliceRecord slice;
    slice.end = 120.0;
    slice.bound = 120.0;
    channel->playSlice(slice);
    PMidiEvent* late = note(0x90, 60, 100, 600.0);
    late->setLength(60.0);
    channel->onMidiEvent(0, late);
    late->releaseRef();
    slice.start = 120.0;
    slice.end = 240.0;
    slice.bound = 240.0;
    channel->playSlice(slice); // the note waits in the queue
    channel->locate(TTime(TTimeDomain::secondsDomain, 0.0));
    slice.start = 480.0;
    slice.end = 720.0;
    slice.bound = 720.0;
    channel->playSlice(slice);
    ASSERT_TRUE(PMidiOutput::waitForPosted());
    EXPECT_EQ(output->noteOns.load(), 0);

    // Without the locate the same note plays.
    late = note(0x90, 62, 100, 800.0);
    late->setLength(60.0);
    channel->onMidiEvent(0, late);
    late->releaseRef();
    slice.start = 720.0;
    slice.end = 960.0;
    slice.bound = 960.0;
    channel->playSlice(slice);
    ASSERT_TRUE(PMidiOutput::waitForPosted());
    EXPECT_EQ(output->noteOns.load(), 1);

    channel->deactivate();
    channel->getOutputPort()->disconnectAll();
    channel->releaseRef();
    output->releaseRef();
}
