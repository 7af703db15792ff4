// One channel used by the player, the MIDI input (thru) and the GUI at once,
// as in the program; the ThreadSanitizer tree runs it as well.
#include "midi/channel/pmidichannel.h"

#include "midichanneltestsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace MidiChannelTest;

// Three threads drive one channel without any order among them, so the test can't check sequence
// or timing, only totals once all have stopped. Nothing may get lost between the queueing insert,
// the passing insert and the insert that keeps being replaced.
TEST(MidiChannelThreads, PlayerThruAndGuiShareOneChannel)
{
    constexpr int32 kSlices = 400;
    constexpr int32 kPerSlice = 3;
    constexpr int32 kThru = 1500;

    auto* channel = new PMidiChannel;
    auto* capture = new Capture;
    channel->getOutputPort()->connect(capture->input);
    channel->activate();
    channel->setInsert(1, new Effect("Queue", Effect::kQueue));
    channel->setInsert(2, new Effect("Pass", Effect::kPass));

    std::atomic<bool> playing{true};
    std::thread player(
        [&]
        {
            for (int32 slice = 0; slice < kSlices; ++slice)
            {
                // Slices lie end to end, 120 apart, and their events sit 0, 10 and 20 after the
                // start, so each event falls inside its own slice.
                const double start = slice * 120.0;
                for (int32 i = 0; i < kPerSlice; ++i)
                {
                    // The first data byte is 1 here and 2 from the thru thread. The final count
                    // relies on this, as it tells volume messages apart by a 7 in that byte.
                    PMidiEvent* event = note(0xB0, 1, uint8(i), start + i * 10.0);
                    channel->getInputPort()->receive(event);
                    event->releaseRef();
                }
                PMidiSliceRecord record;
                record.start = start;
                record.end = start + 120.0;
                record.bound = record.end;
                channel->advance(record);
                channel->deliverEffectOutput(record);
                channel->sliceReady(record.end);
            }
            playing = false;
        });
    std::thread thru(
        [&]
        {
            for (int32 i = 0; i < kThru; ++i)
            {
                PMidiEvent* event = note(0xB0, 2, uint8(i & 0x7F), -1.0);
                event->setFlags(PMidiEvent::kImmediate);
                channel->getInputPort()->receive(event);
                event->releaseRef();
            }
        });
    // The GUI: switches, values, and a new effect in insert 3 again and again.
    int32 swaps = 0;
    while (playing.load())
    {
        channel->setParameterValue(PMidiChannel::kInsertOnTag + 4, swaps & 1);
        channel->setParameterValue(PMidiChannel::kSendOnTag + 1, swaps & 1);
        channel->setBypassSends((swaps & 2) != 0);
        // Neighbouring passes must set different volumes, because the last check expects one
        // message for each pass. The mask keeps them in 0 to 127, and 127 is followed by 0.
        channel->getVolumeValue().setValue(swaps & 0x7F);
        channel->setInsert(3, new Effect("Swapped", Effect::kPass));
        (void)channel->isInsertBypassed(3);
        ++swaps;
    }
    // Both senders have to be finished before the flush below, or an event could still enter the
    // queueing effect after it.
    player.join();
    thru.join();
    // Whatever the queueing effect still holds goes out now.
    channel->deliverEffectOutputPpq(1e9);

    EXPECT_GT(swaps, 0);
    capture->count();
    size_t played = 0;
    size_t volumes = 0;
    {
        std::lock_guard<std::mutex> guard(capture->lock);
        for (const PMidiEvent* each : capture->events)
            ++(each->getData1() == 7 ? volumes : played);
    }
    // That is 400 * 3 + 1500 = 2700 events.
    EXPECT_EQ(played, size_t(kSlices * kPerSlice + kThru)) << "no event lost";
    // Each new volume went out beside them.
    EXPECT_EQ(volumes, size_t(swaps));
    channel->getOutputPort()->disconnectAll();
    channel->releaseRef();
    capture->releaseRef();
}
