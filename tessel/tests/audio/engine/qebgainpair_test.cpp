// The gain pair a block reads while the GUI thread writes it: both gains
// come back bit for bit, and a reader on another thread only ever sees a
// pair that was written as one, never the first gain of one setting with
// the second of another.

#include "audio/engine/qebgainpair.h"
#include "base/object/ftypes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <thread>

TEST(QebGainPair, KeepsBothGainsBitForBit)
{
    struct Case
    {
        float first;
        float second;
    } cases[] = {{1.0f, 1.0f},
                 {0.75f, 0.25f},
                 {-0.5f, 0.5f},
                 {-0.0f, 0.0f},
                 {std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max()},
                 {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}};
    QebGainPair pair;
    EXPECT_EQ(pair.load().first, 1.0f);
    EXPECT_EQ(pair.load().second, 1.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.first << ", " << c.second);
        pair.store(c.first, c.second);
        const QebGainPair::Gains gains = pair.load();
        EXPECT_EQ(std::bit_cast<uint32>(gains.first), std::bit_cast<uint32>(c.first));
        EXPECT_EQ(std::bit_cast<uint32>(gains.second), std::bit_cast<uint32>(c.second));
    }
}

TEST(QebGainPair, AReaderOnAnotherThreadNeverSeesATornPair)
{
    // Two settings whose halves differ: a torn read pairs 0.75 with 0.75 or
    // 0.25 with 0.25.
    QebGainPair pair(0.75f, 0.25f);
    std::atomic<bool> done{false};
    std::atomic<int64> torn{0};
    std::atomic<int64> reads{0};
    std::thread reader(
        [&]
        {
            while (!done.load(std::memory_order_relaxed))
            {
                const QebGainPair::Gains gains = pair.load();
                if (gains.first + gains.second != 1.0f) torn.fetch_add(1, std::memory_order_relaxed);
                reads.fetch_add(1, std::memory_order_relaxed);
            }
        });
    for (int32 i = 0; i < 200000; ++i)
        i % 2 ? pair.store(0.75f, 0.25f) : pair.store(0.25f, 0.75f);
    while (reads.load() < 1000)
        std::this_thread::yield();
    done.store(true);
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}
