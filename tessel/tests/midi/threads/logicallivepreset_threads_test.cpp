// The editor publishes preset after preset on this thread while another
// runs every message it gets through the clone it holds, as live input
// does: no race on a clone either side reads, and the MIDI side ends on the
// last one published.

#include "midi/logical/letokens.h"
#include "midi/logical/logicallivepreset.h"
#include "midi/logical/logicalpreset.h"
#include "midi/logical/logicalsettings.h"
#include "midi/pmidievent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST(LogicalLivePresetThreads, PublishingWhileTheMidiSideRuns)
{
    LogicalSettings::buildTables();
    constexpr int32 kPublishes = 200;
    LogicalLivePreset live;
    logicalPreset edited(u"( Type is 144 AND Value1 inside 0 127 )", u"Value2 add 1", logicalPreset::kTransform, 0);
    edited.setRealTime(true);
    edited.setEventKindMask(0);
    live.publish(edited);

    std::atomic<bool> sawLast{false};
    std::thread midi(
        [&]
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            PMidiEvent message(0x90, 60, 1);
            while (std::chrono::steady_clock::now() < deadline)
            {
                logicalPreset* running = live.acquire();
                if (!running) continue;
                message.setData2(1);
                if (running->passes(leEventRef::ofMessage(&message)))
                    running->applyActions(leEventRef::ofMessage(&message));
                running->updateHistory(leEventRef::ofMessage(&message));
                if (running->getEventKindMask() == kPublishes)
                {
                    sawLast.store(true);
                    return;
                }
            }
        });
    for (int32 i = 1; i <= kPublishes; ++i)
    {
        // The version rides on a field the clone copies.
        edited.setEventKindMask(i);
        ASSERT_TRUE(edited.readActions(i % 2 ? u"Value2 add 2" : u"Value2 add 1"));
        live.publish(edited);
        if (i % 50 == 0) live.requestHistoryReset();
    }
    midi.join();
    EXPECT_TRUE(sawLast.load()) << "the MIDI side reached the last clone";
    live.collect();
}
