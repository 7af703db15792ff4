#include "audio/dsp/optchannelsplitter.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

OptChannelSplitter& splitter()
{
    return OptChannelSplitter::instance();
}

// Outputs of a split, kept together with their pointer table.
struct SplitOutputs
{
    explicit SplitOutputs(int32 count, int32 n)
        : buffers(static_cast<std::size_t>(count), std::vector<float>(static_cast<std::size_t>(n), -9.0f))
    {
        for (auto& b : buffers)
            pointers.push_back(b.data());
    }
    std::vector<std::vector<float>> buffers;
    std::vector<float*> pointers;
};

} // namespace

TEST(OptChannelSplitter, RampsOnlyOverTheSliceAndOnlyWhenAStepIsSet)
{
    const std::vector<float> source = {2, 2, 2, 2, 2, 2};
    SplitOutputs out(2, 6);
    float gains[] = {1.0f, 0.0f};
    const float steps[] = {0.0f, 0.25f};
    EXPECT_TRUE(splitter().splitChannels(6, 4, source.data(), out.pointers.data(), gains, steps, 2));
    EXPECT_EQ(out.buffers[0], source);
    EXPECT_EQ(out.buffers[1], (std::vector<float>{0.5f, 1.0f, 1.5f, 2.0f, 2.0f, 2.0f}));
    EXPECT_EQ(gains[1], 0.0f) << "up to 8 outputs the gains are only read";

    const float noSteps[] = {0.0f, 0.0f};
    float plain[] = {0.5f, 3.0f};
    EXPECT_TRUE(splitter().splitChannels(6, 4, source.data(), out.pointers.data(), plain, noSteps, 2));
    EXPECT_EQ(out.buffers[0], std::vector<float>(6, 1.0f));
    EXPECT_EQ(out.buffers[1], std::vector<float>(6, 6.0f));

    SplitOutputs untouched(1, 6);
    EXPECT_TRUE(splitter().splitChannels(6, 4, source.data(), untouched.pointers.data(), plain, noSteps, 0));
    EXPECT_EQ(untouched.buffers[0], std::vector<float>(6, -9.0f)) << "no outputs, nothing written";
}

TEST(OptChannelSplitter, MoreThanEightOutputsKeepTheGainsReached)
{
    const int32 count = 10;
    const std::vector<float> source = {1, 1, 1, 1};
    SplitOutputs out(count, 4);
    std::vector<float> gains(count, 0.0f);
    std::vector<float> steps(count, 0.0f);
    steps[9] = 0.5f;
    EXPECT_TRUE(
        splitter().splitChannels(4, 2, source.data(), out.pointers.data(), gains.data(), steps.data(), count));
    EXPECT_EQ(out.buffers[9], (std::vector<float>{0.5f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(out.buffers[0], std::vector<float>(4, 0.0f));
    EXPECT_EQ(gains[9], 1.0f);
    EXPECT_EQ(gains[0], 0.0f);
}

TEST(OptChannelSplitter, ThruOutputs)
{
    const std::vector<float> source = {1.0f, -3.0f, 2.0f, 1.0f};
    SplitOutputs out(1, 4);
    float gains[] = {2.0f};
    const float steps[] = {0.0f};

    std::vector<float> thru(4);
    EXPECT_TRUE(splitter().splitChannelsThru(4, 2, source.data(), thru.data(), out.pointers.data(), gains, steps,
                                             1, 0.0f, 0.5f));
    EXPECT_EQ(thru, (std::vector<float>{0.5f, -3.0f, 2.0f, 1.0f})) << "the thru gain ramps on its own";
    EXPECT_EQ(out.buffers[0], (std::vector<float>{2.0f, -6.0f, 4.0f, 2.0f}));

    // Without outputs only the thru is written, still ramped.
    EXPECT_TRUE(
        splitter().splitChannelsThru(4, 4, source.data(), thru.data(), nullptr, nullptr, nullptr, 0, 1.0f, -0.25f));
    EXPECT_EQ(thru, (std::vector<float>{0.75f, -1.5f, 0.5f, 0.0f}));

    float peak = 0.5f;
    EXPECT_TRUE(splitter().splitChannelsThruPeak(4, 0, source.data(), thru.data(), out.pointers.data(), gains,
                                                 steps, 1, &peak));
    EXPECT_EQ(thru, source);
    EXPECT_EQ(peak, 3.0f);
    EXPECT_EQ(out.buffers[0], (std::vector<float>{2.0f, -6.0f, 4.0f, 2.0f}));

    // The peak is that of the source even when an output overwrites it.
    std::vector<float> inPlace = source;
    float* self[] = {inPlace.data()};
    peak = 0.0f;
    EXPECT_TRUE(
        splitter().splitChannelsThruPeak(4, 0, inPlace.data(), thru.data(), self, gains, steps, 1, &peak));
    EXPECT_EQ(peak, 3.0f);
    EXPECT_EQ(thru, source);
    EXPECT_EQ(inPlace, (std::vector<float>{2.0f, -6.0f, 4.0f, 2.0f}));
}
