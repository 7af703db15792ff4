/*
 * Runs the pool behind PMidiEvent and its subclasses from several threads and looks for
 * overwritten events. Each thread fills a batch with four kinds of event plus a clone of each,
 * stamps them with its number and slot, reads the whole batch back and then releases it.
 * Mismatches go into one shared atomic counter that the main thread checks after joining. The last
 * check bounds how many free blocks the pool still holds.
 */
#include "midi/pcrescendo.h"
#include "midi/pmidistring.h"
#include "midi/psysexevent.h"

#include "base/memory/frecyclepool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// Threads that make, copy and drop events of every pooled class at once must
// each get blocks no other thread holds: every event keeps what its thread
// wrote into it until that thread releases it.
TEST(PMidiEventPoolThreads, ThreadsNeitherLoseNorShareBlocks)
{
    constexpr int kThreads = 6;
    constexpr int kRounds = 300;
    constexpr int kLive = 24;
    std::atomic<int> damaged{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [t, &damaged]
            {
                std::vector<PMidiEvent*> live;
                for (int round = 0; round < kRounds; ++round)
                {
                    // The thread and the slot, in bytes that every class keeps.
                    for (int i = 0; i < kLive; ++i)
                    {
                        PMidiEvent* event = nullptr;
                        switch (i % 4)
                        {
                        case 0:
                            event = new PMidiEvent(0x90, uint8(t), uint8(i));
                            break;
                        case 1:
                            event = new PCrescendo(50, 150);
                            event->setData1(t);
                            event->setData2(i);
                            break;
                        case 2:
                        {
                            const uint8 dump[] = {0xF0, uint8(t), uint8(i), 0xF7};
                            event = new PSysexEvent(dump, 0, 4);
                            event->setData1(t);
                            event->setData2(i);
                            break;
                        }
                        default:
                            event = new PMidiString;
                            event->setData1(t);
                            event->setData2(i);
                            break;
                        }
                        // The time is unique across threads as long as a slot stays below 1000:
                        // thread 2, slot 5 gives 2005.
                        event->setTime(double(t * 1000 + i));
                        live.push_back(event);
                        auto* copy = static_cast<PMidiEvent*>(event->clone());
                        live.push_back(copy);
                    }
                    for (std::size_t n = 0; n < live.size(); ++n)
                    {
                        PMidiEvent* event = live[n];
                        // Each event was pushed right before its clone, so entries 10 and 11 both
                        // belong to slot 5.
                        const int i = int(n / 2);
                        if (event->getData1() != t || event->getData2() != i ||
                            event->getTime() != double(t * 1000 + i))
                            damaged.fetch_add(1);
                        // A sysex also has its dump to compare, and the clone has to carry the
                        // same bytes.
                        if (auto* sysex = dynamic_cast<PSysexEvent*>(event))
                            if (sysex->getDataLength() != 4 || sysex->getData()[1] != t) damaged.fetch_add(1);
                    }
                    // Released only after the whole batch was read, so a thread holds 48 events at
                    // a time and its blocks are in use beside the other threads' batches.
                    for (PMidiEvent* event : live)
                        event->release();
                    live.clear();
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(damaged.load(), 0);
    EXPECT_LE(PMidiEvent::getPool().getFreeCount(), PMidiEvent::kPoolKeeps);
}
