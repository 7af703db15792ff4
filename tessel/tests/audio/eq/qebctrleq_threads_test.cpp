/*
 * Drives one EQ chain from two threads: one creates the device and cycles its values, the other
 * filters random blocks and records the largest sample and whether all were finite. Two atomics
 * link them: a count of finished edit rounds tells the filtering side when enough have run, and a
 * flag ends the editing. The results are judged after the join.
 */
#include "eeqchain.h"

#include "audio/channels/qebctrleq.h"
#include "base/notify/fdependencies.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

// The channel EQ device's values are edited on one thread while another
// filters: the device reaches the operator only through its operations
// (atomic requests and the coefficient hand-over), which the thread tree
// checks, and the output stays bounded.
TEST(QebCtrlEQThreads, ValueEditsWhileAnotherThreadFilters)
{
    EeqChain chain(false);
    constexpr int64 kMinimumBlocks = 5000;
    constexpr int64 kMinimumChanges = 200;
    constexpr int64 kMaximumBlocks = 1000000;
    std::atomic<bool> done{false};
    std::atomic<int64> changes{0};

    std::thread gui(
        [&]
        {
            auto* device = new QebCtrlEQ(&chain.eq);
            device->reset();
            for (int64 i = 0; !done.load(std::memory_order_acquire); ++i)
            {
                const auto band = static_cast<int32>(i % QebOpEQ::kBandCount);
                device->getBandGain(band).setValue(static_cast<int32>((i * 977) % 32767));
                device->getBandFreq(band).setHz(static_cast<float>(40 + (i * 37) % 15000));
                device->getBandQ(band).setValue(static_cast<int32>((i * 613) % 32768));
                device->getBandOn(band).setValue(static_cast<int32>((i / 3) % 2));
                // Bands cycle by four and types by three, so twelve rounds give each band each
                // type.
                device->getBandType(band).setValue(static_cast<int32>(i % 3));
                device->getVolume().setValue(static_cast<int32>((i * 331) % 32767));
                // The bypass holds for 17 rounds at a time: off from round 0, on from 17, off
                // again from 34.
                if (i % 17 == 0) device->getBypassValue().setValue(static_cast<int32>((i / 17) % 2));
                if (i % 53 == 0) device->getInverse().setValue(1);
                FDependencies::instance()->flushDeferred();
                changes.fetch_add(1, std::memory_order_release);
            }
            device->releaseRef();
        });

    int64 blocks = 0;
    float largest = 0.0f;
    bool finite = true;
    // Both minimums must be met; the maximum ends the loop even if the editing thread stalls, and
    // the count check below then fails.
    while (blocks < kMaximumBlocks &&
           (blocks < kMinimumBlocks || changes.load(std::memory_order_acquire) < kMinimumChanges))
    {
        const auto output = chain.run();
        for (const auto& channel : output)
            for (float sample : channel)
            {
                // Tracked apart from the maximum, because std::max keeps its first argument when
                // the second is NaN.
                finite = finite && std::isfinite(sample);
                largest = std::max(largest, std::fabs(sample));
            }
        ++blocks;
    }
    // Must come before the join, or the editing loop would never end.
    done.store(true, std::memory_order_release);
    gui.join();
    QEBFreqValue::setCubeRootMode(false);

    EXPECT_GE(changes.load(), kMinimumChanges);
    EXPECT_TRUE(finite);
    EXPECT_LT(largest, 1.0e9f);
}
