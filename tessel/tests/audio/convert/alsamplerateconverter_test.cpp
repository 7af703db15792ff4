/*
 * Checks the sample rate converter against results that can be worked out by hand: ramps,
 * constants, sines and frame counts. Most signals pass through convertInBlocks, which cuts them
 * into uneven blocks, because the converter carries samples over from one call to the next and
 * block edges must not be heard. Quality 0 interpolates between neighbours, while the higher modes
 * filter and hold frames back until more input or a final call arrives. A converter therefore
 * belongs to one stream, and the tests build a new one for each signal.
 */
#include "audio/convert/alsamplerateconverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace
{

// Feeds `input` (interleaved) in blocks of the given sizes, then a final call
// when `finish`; answers every output frame.
std::vector<float> convertInBlocks(ALSampleRateConverter& converter, const std::vector<float>& input,
                                   int32 channels, const std::vector<int32>& blocks, bool finish)
{
    std::vector<float> output;
    std::size_t at = 0;
    std::size_t block = 0;
    // Frames and samples are counted apart: done counts frames, at counts samples across all
    // channels. Empty input makes no call at all, not even the final one.
    const int32 frames = static_cast<int32>(input.size() / channels);
    int32 done = 0;
    while (done < frames)
    {
        // Sizes are used in turn and start over, and the last is cut to what remains. With 12345
        // frames and {512, 77, 4096, 1}, two full rounds take 9372, then come 512, 77 and 2384.
        // The list must not be empty and needs a positive size, or the loop could not end.
        const int32 size = std::min(blocks[block++ % blocks.size()], frames - done);
        // The final flag goes with the block that reaches the end, so held-back frames come out in
        // that same call.
        const bool last = finish && done + size == frames;
        std::vector<float> out(
            static_cast<std::size_t>(ALSampleRateConverter::maxOutputFrames(size, converter.getSourceRate(),
                                                                            converter.getDestinationRate(),
                                                                            converter.getQuality()) +
                                     2) *
            channels);
        // The buffer is sized for the worst case of this block, and only the frames reported as
        // made are kept.
        const int32 made = converter.processFloat(input.data() + at, out.data(), size, channels, last);
        output.insert(output.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(made) * channels);
        at += static_cast<std::size_t>(size) * channels;
        done += size;
    }
    return output;
}

std::vector<float> sine(double frequency, double rate, int32 frames, double amplitude = 0.8)
{
    // Mono, with phase computed from the index and not summed up, so no rounding error builds up
    // over long signals.
    std::vector<float> values(frames);
    for (int32 i = 0; i < frames; ++i)
        values[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * i / rate));
    return values;
}

// The largest difference between the output and the ideal sine at the
// output's times, away from both ends. Output k lies at input sample
// `start` + k x source / destination.
double worstError(const std::vector<float>& output, double frequency, double sourceRate,
                  double destinationRate, int32 margin, double start = 0.0, double amplitude = 0.8)
{
    double worst = 0.0;
    // Skips margin outputs at each end, where the filter lacks input on one side. An output of 2 x
    // margin samples or fewer leaves nothing to compare and gives 0, so callers need longer
    // signals.
    for (int32 k = margin; k + margin < static_cast<int32>(output.size()); ++k)
    {
        // From 44100 to 48000, output 480 lies at input 480 x 44100 / 48000 = 441, plus start.
        const double at = start + k * sourceRate / destinationRate;
        const double ideal = amplitude * std::sin(2.0 * std::numbers::pi * frequency * at / sourceRate);
        worst = std::max(worst, std::fabs(output[k] - ideal));
    }
    return worst;
}

} // namespace

TEST(ALSampleRateConverter, RatiosOutsideOneHundredthToOneHundredProduceNothing)
{
    struct Case
    {
        double source, destination;
        bool active;
    };
    // Source divided by destination gives 100, which is still allowed, then 100.5 and 0.005, which
    // are not. A rate of zero on either side must give no output either.
    for (const Case& test :
         {Case{4410000.0, 44100.0, true}, Case{4432050.0, 44100.0, false}, Case{441.0, 88200.0, false},
          Case{0.0, 44100.0, false}, Case{44100.0, 0.0, false}})
    {
        ALSampleRateConverter converter(1, test.source, test.destination, 0);
        std::vector<float> in(2000, 0.5f), out(4000);
        const int32 made = converter.processFloat(in.data(), out.data(), 2000, 1, false);
        EXPECT_EQ(made > 0, test.active) << test.source << " -> " << test.destination;
    }
}

TEST(ALSampleRateConverter, TheFastModeInterpolatesAcrossBlocks)
{
    ALSampleRateConverter same(1, 44100.0, 44100.0, 0);
    std::vector<float> first(10), second(10), out(40);
    for (int32 i = 0; i < 10; ++i)
    {
        first[i] = static_cast<float>(i);
        second[i] = static_cast<float>(i + 10);
    }
    // The first output is input sample 1. An output needs the sample after it too, so ten inputs,
    // 0 to 9, give only 1 to 8.
    ASSERT_EQ(same.processFloat(first.data(), out.data(), 10, 1, false), 8);
    for (int32 i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], i + 1.0f);
    // The 9 was held over from the first block and comes out now that 10 has arrived; 19 waits in
    // turn, so this call makes ten frames.
    ASSERT_EQ(same.processFloat(second.data(), out.data(), 10, 1, false), 10);
    for (int32 i = 0; i < 10; ++i)
        EXPECT_EQ(out[i], i + 9.0f);

    // At 1.5 the outputs are the ramp at 1, 2.5, 4, ... whatever the blocks.
    std::vector<float> ramp(200);
    // On a ramp each value equals its position and straight interpolation is exact, so a slip at a
    // block edge shows as a wrong number. The block sizes do not divide evenly by the step of 1.5.
    for (int32 i = 0; i < 200; ++i)
        ramp[i] = static_cast<float>(i);
    ALSampleRateConverter faster(1, 66150.0, 44100.0, 0);
    const std::vector<float> output = convertInBlocks(faster, ramp, 1, {7, 3, 11}, false);
    // Without this an output that is empty or far too short would pass the loop.
    ASSERT_GT(output.size(), 120u);
    for (std::size_t k = 0; k < output.size(); ++k)
        ASSERT_FLOAT_EQ(output[k], static_cast<float>(1.0 + 1.5 * k)) << k;

    // Integers interpolate and truncate toward zero.
    ALSampleRateConverter integers(2, 66150.0, 44100.0, 0);
    const int16 in16[8] = {0, 0, 10, -10, 20, -20, 30, -30};
    int16 out16[16] = {};
    // The outputs lie at frames 1 and 2.5, giving 10 and (20 + 30) / 2 = 25 on the left and the
    // negatives on the right. The next would lie at 4, past the last frame, so only two are made.
    ASSERT_EQ(integers.processInt16(in16, out16, 4, 2, false), 2);
    EXPECT_EQ(out16[0], 10);
    EXPECT_EQ(out16[2], 25);
    EXPECT_EQ(out16[3], -25);
    const uint8 in8[4] = {0, 100, 201, 255};
    uint8 out8[8] = {};
    // Built with quality 3, yet the bytes are interpolated as in the fast mode: at 2.5 the result
    // is (201 + 255) / 2 = 228.
    ALSampleRateConverter bytes(1, 66150.0, 44100.0, 3);
    ASSERT_EQ(bytes.processUInt8(in8, out8, 4, 1), 2);
    EXPECT_EQ(out8[1], 228);
    // Layouts the integer operations do not serve.
    ALSampleRateConverter wide(3, 66150.0, 44100.0, 0);
    int16 wideIn[30] = {}, wideOut[60] = {};
    EXPECT_EQ(wide.processInt16(wideIn, wideOut, 10, 3, false), 0);
    uint8 wideBytes[30] = {}, wideBytesOut[60] = {};
    EXPECT_EQ(wide.processUInt8(wideBytes, wideBytesOut, 10, 3), 0);
}

TEST(ALSampleRateConverter, TheQualityModeHoldsBackAndFlushesToTheTrueLength)
{
    ALSampleRateConverter converter(1, 44100.0, 44100.0, 1);
    EXPECT_EQ(converter.getZeroCrossings(), 64);
    std::vector<float> in(1000, 0.25f), out(2000);
    // At equal rates the filter needs 64 frames ahead of an output, so the last 64 wait. The final
    // call brings no input and releases them, which makes the total 1000 again.
    EXPECT_EQ(converter.processFloat(in.data(), out.data(), 1000, 1, false), 1000 - 64);
    EXPECT_EQ(converter.processFloat(in.data(), out.data(), 0, 1, true), 64);

    struct Case
    {
        double source, destination;
    };
    for (const Case& test :
         {Case{44100.0, 48000.0}, Case{48000.0, 44100.0}, Case{96000.0, 44100.0}, Case{22050.0, 48000.0}})
    {
        SCOPED_TRACE(test.source);
        ALSampleRateConverter rates(2, test.source, test.destination, 1);
        const std::vector<float> input(2 * 12345, 0.1f);
        const std::vector<float> output = convertInBlocks(rates, input, 2, {512, 77, 4096, 1}, true);
        // The total is cut down, not rounded: 12345 frames from 48000 to 44100 would be 11341.97,
        // and 11341 come out. scaleFrames must agree, and it takes the destination rate before the
        // source rate.
        EXPECT_EQ(static_cast<int64>(output.size() / 2),
                  static_cast<int64>(test.destination / test.source * 12345));
        EXPECT_EQ(ALSampleRateConverter::scaleFrames(12345, test.destination, test.source),
                  static_cast<int64>(test.destination / test.source * 12345));
    }
}

TEST(ALSampleRateConverter, SinesKeepTheirFrequencyAndAmplitudeAndDCStaysOne)
{
    struct Case
    {
        double source, destination;
        int32 quality;
        double frequency;
        double tolerance;
    };
    // The fast mode gets only 100 Hz because the error of straight interpolation grows with the
    // square of the frequency: about 2e-5 here, but about 2e-3 at 1000 Hz, over its tolerance.
    const Case cases[] = {
        {44100.0, 48000.0, 1, 1000.0, 2e-3}, {48000.0, 44100.0, 1, 3000.0, 2e-3},
        {96000.0, 44100.0, 1, 2000.0, 2e-3}, {44100.0, 48000.0, 0, 100.0, 1e-3},
        {48000.0, 44100.0, 0, 100.0, 1e-3},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::Message() << test.source << " -> " << test.destination << " q" << test.quality);
        ALSampleRateConverter converter(1, test.source, test.destination, test.quality);
        const std::vector<float> output =
            convertInBlocks(converter, sine(test.frequency, test.source, 30000), 1, {1000, 333}, true);
        // The fast mode's first output lies at input sample 1 when the rate
        // goes down, the quality mode's at the first input sample.
        const double start = test.quality == 0 && test.source >= test.destination ? 1.0 : 0.0;
        EXPECT_LT(worstError(output, test.frequency, test.source, test.destination, 200, start),
                  test.tolerance);

        // A new converter, since the first still holds the sine's history. A constant must come
        // out at its own level, which shows that the filter weights add up to one at every
        // position between samples; 100 outputs at each end are left out.
        ALSampleRateConverter constant(1, test.source, test.destination, test.quality);
        const std::vector<float> dc =
            convertInBlocks(constant, std::vector<float>(5000, 0.5f), 1, {700}, true);
        for (std::size_t k = 100; k + 100 < dc.size(); ++k)
            ASSERT_NEAR(dc[k], 0.5f, 1e-3) << k;
    }
}

TEST(ALSampleRateConverter, ABlockBeyondTheHistoryKeepsTheStreamContinuous)
{
    ALSampleRateConverter converter(1, 44100.0, 48000.0, 1);
    ASSERT_EQ(converter.getHistoryCapacity(), 65536);
    const std::vector<float> input = sine(440.0, 44100.0, 80000);
    // The first 1000 frames are in the history when the block of 70000 exceeds it, so growing must
    // keep them. The 9000 after it show that the stream goes on, and a lost or repeated sample
    // would shift the sine and raise the error.
    const std::vector<float> output = convertInBlocks(converter, input, 1, {1000, 70000, 9000}, true);
    EXPECT_EQ(converter.getHistoryCapacity(), 70000 + 1024);
    EXPECT_LT(worstError(output, 440.0, 44100.0, 48000.0, 200), 2e-3);
}

TEST(ALSampleRateConverter, ChannelsStayApart)
{
    ALSampleRateConverter converter(2, 48000.0, 44100.0, 1);
    // Each channel has its own constant level, so channels that are mixed or swapped give a wrong
    // value at once.
    std::vector<float> input;
    for (int32 i = 0; i < 3000; ++i)
        input.insert(input.end(), {0.25f, -0.5f});
    const std::vector<float> output = convertInBlocks(converter, input, 2, {400}, true);
    for (std::size_t k = 100; k + 100 < output.size() / 2; ++k)
    {
        ASSERT_NEAR(output[k * 2], 0.25f, 1e-3);
        ASSERT_NEAR(output[k * 2 + 1], -0.5f, 1e-3);
    }
    // A copy carries on the same stream independently.
    auto* copy = static_cast<ALSampleRateConverter*>(converter.clone());
    EXPECT_EQ(copy->getRatio(), converter.getRatio());
    // The copy is counted by itself and has to be released, while the original lives on the stack.
    copy->releaseRef();
}

// Every channel of a stream is filtered with the weights its position
// gives, the same for all: each comes out bit for bit as it does alone.
TEST(ALSampleRateConverter, EachChannelOfAStreamComesOutAsItDoesAlone)
{
    const struct
    {
        double from, to;
        int32 quality;
    } cases[] = {{44100.0, 48000.0, 1}, {48000.0, 22050.0, 1}, {32000.0, 44100.0, 2}};
    for (const auto& c : cases)
        for (int32 channels : {2, 3})
        {
            SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to) + ", " + std::to_string(channels));
            std::vector<std::vector<float>> alone;
            for (int32 k = 0; k < channels; ++k)
                alone.push_back(sine(300.0 + 470.0 * k, c.from, 5000, 0.3 + 0.2 * k));
            std::vector<float> interleaved;
            for (int32 i = 0; i < 5000; ++i)
                for (int32 k = 0; k < channels; ++k)
                    interleaved.push_back(alone[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)]);
            ALSampleRateConverter stream(channels, c.from, c.to, c.quality);
            const std::vector<float> together = convertInBlocks(stream, interleaved, channels, {700, 333}, true);
            for (int32 k = 0; k < channels; ++k)
            {
                ALSampleRateConverter one(1, c.from, c.to, c.quality);
                const std::vector<float> single =
                    convertInBlocks(one, alone[static_cast<std::size_t>(k)], 1, {700, 333}, true);
                ASSERT_EQ(together.size(), single.size() * static_cast<std::size_t>(channels));
                for (std::size_t i = 0; i < single.size(); ++i)
                    ASSERT_EQ(together[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(k)],
                              single[i])
                        << "channel " << k << " frame " << i;
            }
        }
}

TEST(ALSampleRateConverter, SixteenBitQualityOutputRoundsAwayFromZeroAndClips)
{
    struct Case
    {
        float sum;
        int16 value;
    };
    // Halves move away from zero, so 0.5 gives 1 and -0.5 gives -1, while 0.49 gives 0. Sums
    // beyond the 16-bit range stop at its ends and do not wrap: 40000 becomes 32767.
    for (const Case& test :
         {Case{0.5f, 1}, Case{-0.5f, -1}, Case{0.49f, 0}, Case{-0.49f, 0}, Case{32767.4f, 32767},
          Case{40000.0f, 32767}, Case{-32768.4f, -32768}, Case{-1e9f, -32768}})
        EXPECT_EQ(ALSampleRateConverter::toInt16(test.sum), test.value) << test.sum;

    ALSampleRateConverter converter(1, 44100.0, 44100.0, 1);
    std::vector<int16> in(200, 1000), out(400);
    // One call that is also the last gives all 200 frames, with nothing held back. No margin is
    // skipped: at equal rates even the first and last outputs must be 1000.
    const int32 made = converter.processInt16(in.data(), out.data(), 200, 1, true);
    ASSERT_EQ(made, 200);
    for (int32 k = 0; k < made; ++k)
        ASSERT_EQ(out[k], 1000) << k;
}

TEST(ALSampleRateConverter, OutputBoundsAndScaledCounts)
{
    // The plain count is 1000 x 48000 / 44100 = 1088.4. Each bound lies above it, and the
    // filtering mode needs more room than the fast one, so a buffer must be sized with the quality
    // in use.
    EXPECT_EQ(ALSampleRateConverter::maxOutputFrames(1000, 44100.0, 48000.0, 0), 1099);
    EXPECT_EQ(ALSampleRateConverter::maxOutputFrames(1000, 44100.0, 48000.0, 1), 1178);
    EXPECT_EQ(ALSampleRateConverter::maxOutputFrames(1000, 44100.0, 48000.0, -1), 1112);
    // Counts of streams longer than 2^31 frames stay right.
    EXPECT_EQ(ALSampleRateConverter::scaleFrames(int64(3) << 31, 48000.0, 44100.0),
              static_cast<int64>(48000.0 / 44100.0 * static_cast<double>(int64(3) << 31)));
}
