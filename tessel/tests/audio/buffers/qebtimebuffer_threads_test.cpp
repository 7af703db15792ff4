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
