// The time buffer between a filling thread and a reading one, as the preload
// thread and the audio thread use it: the filler keeps a window ahead of the
// reader's position in a ring too small to hold more than the window, so
// every extension rewrites the oldest frames; the reader copies block after
// block. Every block the reader is given must be exactly the loader's audio.

#include "audio/buffers/qebtimebuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{

float tbufThreadsValue(int64 position, int32 channel)
{
    return static_cast<float>(position % 1000000) + static_cast<float>(channel) / 4.0f;
}

class TbufThreadsLoader : public IAudioLoader
{
public:
    int32 read(int64 position, int32 count, int32 channels, float** buffers) override
    {
        for (int32 c = 0; c < channels; ++c)
            for (int32 f = 0; f < count; ++f)
                buffers[c][f] = tbufThreadsValue(position + f, c);
        return 0;
    }
    bool prefetch(int64, int64) override { return false; }
    int64 getPositionOffset() override { return 0; }
};

} // namespace

TEST(TbufTimeBufferThreads, AReaderIsOnlyEverGivenWholeFramesWhileTheWindowMovesAhead)
{
    constexpr int32 kCapacity = 4096;
    constexpr int32 kBlock = 64;
    constexpr int32 kLead = 512; // the window starts this far behind the reader
    constexpr int32 kChunk = 300;
    constexpr int64 kBlocks = 3000;
    TbufThreadsLoader loader;
    QEBTimeBuffer buffer(&loader);
    ASSERT_TRUE(buffer.setSize(2, kCapacity));

    std::atomic<int64> readerPosition{0};
    std::atomic<bool> done{false};
    std::atomic<int64> fills{0};
    std::thread filler(
        [&]
        {
            while (!done.load())
            {
                const int64 windowStart = readerPosition.load() - kLead;
                const int64 windowEnd = windowStart + kCapacity;
                int64 start = 0, end = 0;
                const bool holds = buffer.getRange(start, end);
                bool filled = false;
                if (!holds || end < windowStart || start > windowStart)
                    filled = buffer.fillRange(windowStart, windowStart + kChunk);
                else if (end < windowEnd)
                    filled = buffer.fillRange(end, std::min(windowEnd, end + kChunk));
                if (filled)
                    fills.fetch_add(1);
                else
                    std::this_thread::yield();
            }
        });

    std::vector<float> left(kBlock), right(kBlock);
    float* both[2] = {left.data(), right.data()};
    int64 wrong = 0;
    int64 misses = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int64 block = 0; block < kBlocks && std::chrono::steady_clock::now() < limit;)
    {
        const int64 position = block * kBlock;
        if (!buffer.read(position, position + kBlock, both))
        {
            ++misses;
            std::this_thread::yield();
            continue;
        }
        for (int32 f = 0; f < kBlock; ++f)
            if (left[static_cast<size_t>(f)] != tbufThreadsValue(position + f, 0) ||
                right[static_cast<size_t>(f)] != tbufThreadsValue(position + f, 1))
                ++wrong;
        ++block;
        readerPosition.store(block * kBlock);
    }
    done.store(true);
    filler.join();

    EXPECT_EQ(readerPosition.load(), kBlocks * kBlock) << "the reader did not get through in time";
    EXPECT_EQ(wrong, 0);
    // The ring was overrun many times over.
    EXPECT_GT(fills.load() * kChunk, 10 * kCapacity);
    RecordProperty("misses", static_cast<int>(misses));
}

TEST(TbufTimeBufferThreads, FramesAReaderCopiesAreNeverRewrittenWhileItCopiesThem)
{
    // Every fill here starts afresh at ring offset 0 and so rewrites exactly
    // the frames the current record claims, while the reader keeps copying
    // the start of whatever record is current. The fill must not touch them
    // before a reader that picked up the old record is done with them (the
    // thread tree reports the overlap); a read that succeeds gets whole frames.
    constexpr int32 kCapacity = 2048;
    constexpr int32 kBlock = 512;
    constexpr int64 kFills = 3000;
    TbufThreadsLoader loader;
    QEBTimeBuffer buffer(&loader);
    ASSERT_TRUE(buffer.setSize(2, kCapacity));
    ASSERT_TRUE(buffer.fillRange(0, kCapacity));

    std::atomic<bool> done{false};
    std::atomic<int64> hits{0};
    std::atomic<int64> wrong{0};
    std::thread reader(
        [&]
        {
            std::vector<float> left(kBlock), right(kBlock);
            float* both[2] = {left.data(), right.data()};
            while (!done.load())
            {
                int64 start = 0, end = 0;
                if (!buffer.getRange(start, end) || end - start < kBlock ||
                    !buffer.read(start, start + kBlock, both))
                {
                    std::this_thread::yield();
                    continue;
                }
                hits.fetch_add(1);
                for (int32 f = 0; f < kBlock; ++f)
                    if (left[static_cast<size_t>(f)] != tbufThreadsValue(start + f, 0) ||
                        right[static_cast<size_t>(f)] != tbufThreadsValue(start + f, 1))
                    {
                        wrong.fetch_add(1);
                        break;
                    }
            }
        });

    // Ranges apart from each other, so each is a fresh fill at offset 0.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int64 fills = 0;
    for (; fills < kFills && std::chrono::steady_clock::now() < limit; ++fills)
    {
        const int64 from = (fills % 2 == 0 ? 100000 : 200000) + (fills % 97) * 10;
        ASSERT_TRUE(buffer.fillRange(from, from + kCapacity)) << "fill " << fills;
    }
    done.store(true);
    reader.join();

    EXPECT_EQ(fills, kFills) << "the fills did not get through in time";
    EXPECT_EQ(wrong.load(), 0);
    RecordProperty("hits", static_cast<int>(hits.load()));
}

TEST(TbufTimeBufferThreads, AFillAfterARecordThatDroppedFramesWaitsForReadersOfTheOlderOne)
{
    // An invalidate, or a fresh fill, publishes a record that claims less
    // than the one before it, without waiting for reads: a reader that picked
    // up the older record may still be copying. The next fill writes frames
    // the current record does not claim but that older one does, and must
    // not touch them before that reader is done (the thread tree reports the
    // overlap); a read that succeeds gets whole frames.
    constexpr int32 kCapacity = 2048;
    constexpr int32 kBlock = 512;
    constexpr int64 kFills = 3000;
    struct Case
    {
        const char* name;
        bool invalidateFirst;
    };
    for (const Case& c : {Case{"an invalidate, then a fill", true}, Case{"fresh fill after fresh fill", false}})
    {
        SCOPED_TRACE(c.name);
        TbufThreadsLoader loader;
        QEBTimeBuffer buffer(&loader);
        ASSERT_TRUE(buffer.setSize(2, kCapacity));
        ASSERT_TRUE(buffer.fillRange(0, kCapacity));

        std::atomic<bool> done{false};
        std::atomic<int64> wrong{0};
        // Two readers, as the audio side and the read-ahead side of a preview:
        // each leaves the read position where its own copy started.
        auto readCurrentStart = [&]
        {
            std::vector<float> left(kBlock), right(kBlock);
            float* both[2] = {left.data(), right.data()};
            while (!done.load())
            {
                int64 start = 0, end = 0;
                if (!buffer.getRange(start, end) || end - start < kBlock ||
                    !buffer.read(start, start + kBlock, both))
                {
                    std::this_thread::yield();
                    continue;
                }
                for (int32 f = 0; f < kBlock; ++f)
                    if (left[static_cast<size_t>(f)] != tbufThreadsValue(start + f, 0) ||
                        right[static_cast<size_t>(f)] != tbufThreadsValue(start + f, 1))
                    {
                        wrong.fetch_add(1);
                        break;
                    }
            }
        };
        std::thread first(readCurrentStart);
        std::thread second(readCurrentStart);

        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int64 fills = 0;
        for (; fills < kFills && std::chrono::steady_clock::now() < limit; ++fills)
        {
            const int64 from = (fills % 2 == 0 ? 100000 : 200000) + (fills % 97) * 10;
            if (c.invalidateFirst)
            {
                buffer.invalidate();
                ASSERT_TRUE(buffer.fillRange(from, from + kCapacity)) << "fill " << fills;
            }
            else
                ASSERT_TRUE(buffer.fillFresh(from, from + kCapacity / 2)) << "fill " << fills;
        }
        done.store(true);
        first.join();
        second.join();

        EXPECT_EQ(fills, kFills) << "the fills did not get through in time";
        EXPECT_EQ(wrong.load(), 0);
    }
}

TEST(TbufTimeBufferThreads, AResizeNeverFreesTheRingUnderAReader)
{
    // The ring is resized and refilled over and over while a reader keeps
    // copying from it, as when a freeze player is resized while it plays: the
    // old ring must not go while a read that took a record of it copies (the
    // thread tree reports it), and a read that succeeds gets whole frames.
    constexpr int32 kBlock = 256;
    constexpr int32 kResizes = 2000;
    TbufThreadsLoader loader;
    QEBTimeBuffer buffer(&loader);
    ASSERT_TRUE(buffer.setSize(2, 1024));
    ASSERT_TRUE(buffer.fillRange(0, 1024));

    std::atomic<bool> done{false};
    std::atomic<int64> wrong{0};
    std::thread reader(
        [&]
        {
            std::vector<float> left(kBlock), right(kBlock);
            float* both[2] = {left.data(), right.data()};
            while (!done.load())
            {
                if (!buffer.read(0, kBlock, both))
                {
                    std::this_thread::yield();
                    continue;
                }
                for (int32 f = 0; f < kBlock; ++f)
                    if (left[static_cast<size_t>(f)] != tbufThreadsValue(f, 0) ||
                        right[static_cast<size_t>(f)] != tbufThreadsValue(f, 1))
                    {
                        wrong.fetch_add(1);
                        break;
                    }
            }
        });

    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int32 resizes = 0;
    for (; resizes < kResizes && std::chrono::steady_clock::now() < limit; ++resizes)
    {
        const int32 frames = resizes % 2 == 0 ? 1536 : 1024;
        ASSERT_TRUE(buffer.setSize(2, frames));
        ASSERT_EQ(buffer.getCapacity(), frames);
        ASSERT_TRUE(buffer.fillRange(0, 1024));
    }
    done.store(true);
    reader.join();

    EXPECT_EQ(resizes, kResizes) << "the resizes did not get through in time";
    EXPECT_EQ(wrong.load(), 0);
}
