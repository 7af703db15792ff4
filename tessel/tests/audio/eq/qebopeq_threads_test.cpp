#include "eeqchain.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

// The GUI side keeps turning bands, types and bypass while another thread
// filters: the two meet only in the EQ's atomics and its coefficient hand-over
// (the thread tree checks that), and no block ever sees a set of coefficients
// that could run away.
TEST(QebOpEQThreads, ParametersChangeWhileAnotherThreadFilters)
{
    EeqChain chain(false);
    QebOpEQ& eq = chain.eq;
    eq.setEqParameter(1.0f, 4121);
    eq.updateBands(-1);

    constexpr int64 kMinimumBlocks = 20000;
    constexpr int64 kMinimumChanges = 500;
    constexpr int64 kMaximumBlocks = 2000000;
    std::atomic<bool> done{false};
    std::atomic<int64> changes{0};

    std::thread gui(
        [&]
        {
            const float gains[] = {24.0f, -24.0f, 12.0f, -3.0f};
            for (int64 i = 0; !done.load(std::memory_order_acquire); ++i)
            {
                const auto band = static_cast<int32>(i % QebOpEQ::kBandCount);
                eq.setEqParameter(gains[i % 4], QebOpEQ::kTagGain + band);
                eq.setEqParameter(static_cast<float>(i % 8), QebOpEQ::kTagType + band);
                eq.setEqParameter(static_cast<float>((i / 3) % 2), QebOpEQ::kTagEnabled + band);
                eq.setEqParameter(static_cast<float>(100 + (i * 37) % 15000), QebOpEQ::kTagFrequency + band);
                eq.setEqParameter(static_cast<float>(i % 11) / 10.0f, QebOpEQ::kTagQ + band);
                if (i % 17 == 0) eq.setEqParameter(static_cast<float>((i / 17) % 2), QebOpEQ::kTagBypass);
                if (i % 29 == 0) eq.setBand(band, 1, true, 6.0f, 1000.0f, 0.2f);
                eq.updateBands(i % 5 == 0 ? -1 : band);
                if (i % 101 == 0) eq.resetBands();
                changes.fetch_add(1, std::memory_order_release);
            }
        });

    int64 blocks = 0;
    float largest = 0.0f;
    bool finite = true;
    while (blocks < kMaximumBlocks &&
           (blocks < kMinimumBlocks || changes.load(std::memory_order_acquire) < kMinimumChanges))
    {
        const auto output = chain.run();
        for (const auto& channel : output)
            for (float sample : channel)
            {
                finite = finite && std::isfinite(sample);
                largest = std::max(largest, std::fabs(sample));
            }
        ++blocks;
    }
    done.store(true, std::memory_order_release);
    gui.join();

    EXPECT_GE(changes.load(), kMinimumChanges);
    EXPECT_TRUE(finite);
    // Resonant bands stacked at 24 dB stay far below this; a band that ran
    // away would pass it within a few blocks.
    EXPECT_LT(largest, 1.0e9f);
}
