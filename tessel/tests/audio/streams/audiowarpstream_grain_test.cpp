// The grain time-stretch renderer: its settings, the grain schedule, the
// first and last grains, seeking, its near-identity at stretch 1, and the
// pitch and length of stretched sines.

#include "audio/streams/audiowarpstream.h"
#include "audio/warp/twarpscale.h"
#include "streamtesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{

// Wraps interleaved samples in a 32-bit float memory stream, which the caller has to release.
// samples.size() must be a multiple of channels, because the frame count drops a remainder that
// the copy would still write.
AudioTesting::MemoryStream* grainFloatStream(const std::vector<float>& samples, int32 channels = 1)
{
    AudioTesting::MemoryStream::Coding coding;
    coding.channels = channels;
    coding.sampleSize = 32;
    coding.sampleFormat = AudioCoding::kFloat;
    auto* stream = new AudioTesting::MemoryStream(coding, static_cast<int64>(samples.size()) / channels);
    std::memcpy(stream->bytes.data(), samples.data(), samples.size() * sizeof(float));
    return stream;
}

// The phase is worked out anew from k for each frame, so no rounding error builds up along a long
// signal. At 440 Hz and 44100 frames a second one period is about 100.2 frames.
std::vector<float> grainSine(int64 frames, double frequency, double rate = 44100.0)
{
    std::vector<float> samples(static_cast<std::size_t>(frames));
    for (int64 k = 0; k < frames; ++k)
        samples[static_cast<std::size_t>(k)] = static_cast<float>(
            0.5 * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(k) / rate));
    return samples;
}

// Reads the whole output through one opening, in pieces of `piece` frames.
std::vector<float> grainReadAll(AudioStream* stream, int32 channels, int32 piece = 4096)
{
    // One access stream serves all the pieces, so whatever it has buffered carries over from read
    // to read. If it cannot be opened the result is an empty vector.
    AudioAccessStream* access = stream->openAccessStream(AudioCoding::kRead);
    if (!access) return {};
    const int64 frames = stream->getFrameCount();
    std::vector<float> out(static_cast<std::size_t>(frames) * channels);
    for (int64 at = 0; at < frames; at += piece)
    {
        // The last piece takes what is left: 30000 frames in pieces of 4096 make seven full reads,
        // 28672 frames, and one of 1328.
        const auto n = static_cast<int32>(std::min<int64>(piece, frames - at));
        // This is EXPECT rather than ASSERT because a fatal assertion needs a function that
        // returns void.
        EXPECT_EQ(access->read(n, out.data() + static_cast<std::size_t>(at) * channels), n);
    }
    access->close();
    access->destroy();
    return out;
}

// Mean frequency from the rising zero crossings of [from, to).
double grainFrequency(const std::vector<float>& samples, std::size_t from, std::size_t to,
                      double rate = 44100.0)
{
    // Crossings lie at 0 or later, so -1 can mark that none has been seen yet.
    double firstCrossing = -1.0, lastCrossing = -1.0;
    int crossings = 0;
    for (std::size_t k = from + 1; k < to; ++k)
        if (samples[k - 1] < 0.0f && samples[k] >= 0.0f)
        {
            // The crossing is placed between the two samples on a straight line, which gives a
            // finer result than whole frames. With -0.1 followed by 0.3 the fraction is -0.1 /
            // -0.4 = 0.25 of a frame after k - 1.
            const double at = static_cast<double>(k - 1) + samples[k - 1] / (samples[k - 1] - samples[k]);
            if (firstCrossing < 0.0) firstCrossing = at;
            lastCrossing = at;
            ++crossings;
        }
    // One crossing spans no period. The 0 returned makes the callers' log2 minus infinity, so
    // their limit on the cents fails instead of passing by chance.
    if (crossings < 2) return 0.0;
    // Between the first and the last of n crossings lie n - 1 whole periods, so the partial
    // periods at both ends do not count.
    return (crossings - 1) / ((lastCrossing - firstCrossing) / rate);
}

} // namespace

TEST(AudioWarpStreamGrain, SettingsKeepTheirBounds)
{
    AudioTesting::MemoryStream* source = StreamTesting::floatRamp(100);
    struct Case
    {
        double grain;
        int32 frames;
        int32 block;
        int32 overlap;
    };
    // A grain of 0 stands for the default of 1740 frames, while other values are held between 222
    // and 7500. The block is twice the grain, and the overlap starts at a fifth of the block, cut
    // to whole frames: 444 / 5 = 88.8 gives 88.
    for (const Case& item : {Case{0, 1740, 3480, 696}, Case{-1, 222, 444, 88}, Case{9000, 7500, 15000, 3000},
                             Case{100, 222, 444, 88}, Case{2000, 2000, 4000, 800}})
    {
        AudioWarpStream stream(source);
        stream.setGrainSize(item.grain);
        EXPECT_EQ(stream.getGrainFrames(), item.frames) << item.grain;
        EXPECT_EQ(stream.getBlockSize(), item.block) << item.grain;
        EXPECT_EQ(stream.getOverlapFrames(), item.overlap) << item.grain;
    }
    AudioWarpStream stream(source);
    stream.setGrainSize(1740);
    // The overlap is a share of the block, not of the grain: 0.2 of 3480 is 696. A larger share
    // such as 0.9 is held at that same value, and 0.1 gives 348.
    stream.setOverlap(0.2);
    EXPECT_EQ(stream.getOverlapFrames(), 696);
    stream.setOverlap(0.9);
    EXPECT_EQ(stream.getOverlapFrames(), 696);
    stream.setOverlap(0.1);
    EXPECT_EQ(stream.getOverlapFrames(), 348);
    // The variance is a share of the grain and stops at the whole of it, so 1.5 gives 1740 frames
    // and 0.5 gives 870.
    stream.setVariance(1.5);
    EXPECT_EQ(stream.getVarianceFrames(), 1740);
    stream.setVariance(0.5);
    EXPECT_EQ(stream.getVarianceFrames(), 870);
    // A precision out of range falls back to 3 and is not moved to the nearest bound: 31 becomes
    // 3, although 30 is accepted.
    for (int32 precision : {0, 31, -4})
    {
        stream.setPrecision(precision);
        EXPECT_EQ(stream.getPrecision(), 3) << precision;
    }
    stream.setPrecision(30);
    EXPECT_EQ(stream.getPrecision(), 30);
    source->releaseRef();
}

// The adjusted sizes are read after buildTimeMap, which needs the range and the stretch set
// beforehand. Each block has its own stream, so no adjustment carries over to the next case.
TEST(AudioWarpStreamGrain, TheGrainFollowsTheRangeAndTheStretch)
{
    {
        // Stretch 1 over 5000 output frames: the grain shrinks to a fifth of
        // the range.
        AudioTesting::MemoryStream* source = StreamTesting::floatRamp(8000);
        auto* stream = new AudioWarpStream(source);
        stream->setGrainSize(1740);
        // A fifth of 5000 is 1000, less than the 1740 asked for, so the range decides the grain,
        // and the block follows at twice that.
        stream->setRange(0, 5000);
        ASSERT_TRUE(stream->buildTimeMap(nullptr, nullptr));
        EXPECT_EQ(stream->getGrainFrames(), 1000);
        EXPECT_EQ(stream->getBlockSize(), 2000);
        stream->releaseRef();
        source->releaseRef();
    }
    {
        // Stretch 2: the grain doubles, overlap and variance keep their shares.
        AudioTesting::MemoryStream* source = StreamTesting::floatRamp(10000);
        auto* stream = new AudioWarpStream(source);
        stream->setGrainSize(1000);
        stream->setOverlap(0.2);
        stream->setVariance(0.5);
        stream->setStretchFactor(2.0);
        ASSERT_TRUE(stream->buildTimeMap(nullptr, nullptr));
        EXPECT_EQ(stream->getFrameCount(), 20000);
        EXPECT_EQ(stream->getGrainFrames(), 2000);
        EXPECT_EQ(stream->getBlockSize(), 4000);
        EXPECT_EQ(stream->getOverlapFrames(), 800);
        EXPECT_EQ(stream->getVarianceFrames(), 1000);
        // The hop is the block less the overlap, 4000 - 800 = 3200 frames. The other sizes come
        // from the doubled grain: 0.2 of 4000 and 0.5 of 2000. A fifth of the 20000 output frames
        // is 4000, so the range does not limit this grain.
        EXPECT_EQ(stream->getHop(), 3200);
        stream->releaseRef();
        source->releaseRef();
    }
    {
        // Stretch 1 keeps the settings.
        AudioTesting::MemoryStream* source = StreamTesting::floatRamp(40000);
        // A fifth of 40000 is 8000, well above 1740, so neither the range nor the stretch has a
        // reason to change the grain.
        auto* stream = new AudioWarpStream(source);
        stream->setGrainSize(1740);
        stream->setOverlap(0.1);
        ASSERT_TRUE(stream->buildTimeMap(nullptr, nullptr));
        EXPECT_EQ(stream->getGrainFrames(), 1740);
        EXPECT_EQ(stream->getOverlapFrames(), 348);
        stream->releaseRef();
        source->releaseRef();
    }
}

TEST(AudioWarpStreamGrain, TheTailIsPinnedToTheRangeEndsSourcePosition)
{
    AudioTesting::MemoryStream* source = grainFloatStream(grainSine(30000, 220.0));
    for (double stretch : {0.75, 1.0, 1.5, 2.0})
    {
        auto* stream = new AudioWarpStream(source);
        stream->setGrainSize(1740);
        stream->setOverlap(0.2);
        stream->setVariance(1.0);
        stream->setStretchFactor(stretch);
        // The output is 30000 * stretch frames long, so scaling the range end keeps it two thirds
        // of the way through at every stretch.
        stream->setRange(1000, static_cast<int64>(20000 * stretch));
        ASSERT_TRUE(stream->buildTimeMap(nullptr, nullptr));
        ASSERT_TRUE(stream->isWarpEnabled()) << stretch;
        const auto sourceEnd = static_cast<int64>(stream->sourcePositionAt(stream->getRangeEnd()) + 0.5);
        const int64 span = stream->getRangeEnd() - stream->getRangeStart();
        // Grain i begins i hops into the range, so at the range's end it has moved span - i * hop
        // frames past its own start. For each pinned grain that must land on the source frame
        // mapped to the range end, with one frame allowed for rounding. Grains that overlap near
        // the end then agree on the source they play.
        for (int32 i = stream->getPinnedFrom(); i < stream->getGrainCount(); ++i)
            EXPECT_NEAR(static_cast<double>(stream->getGrainPosition(i) + span -
                                            static_cast<int64>(i) * stream->getHop()),
                        static_cast<double>(sourceEnd), 1.0)
                << stretch << " grain " << i;
        // Nothing has been read yet, so the grains before the pinned ones must still be unplaced.
        // buildTimeMap settles the tail alone.
        for (int32 i = 0; i < stream->getPinnedFrom(); ++i)
            ASSERT_EQ(stream->getGrainPosition(i), AudioWarpStream::kUncomputed) << i;
        stream->releaseRef();
    }
    source->releaseRef();
}

TEST(AudioWarpStreamGrain, TheFirstFramesAreTheSourceAtTheFirstGrain)
{
    std::vector<float> samples = grainSine(20000, 330.0);
    AudioTesting::MemoryStream* source = grainFloatStream(samples);
    auto* stream = new AudioWarpStream(source);
    stream->setGrainSize(1740);
    stream->setOverlap(0.2);
    stream->setVariance(1.0);
    stream->setStretchFactor(1.5);
    ASSERT_TRUE(stream->buildTimeMap(nullptr, nullptr));
    const std::vector<float> out = grainReadAll(stream, 1);
    ASSERT_EQ(out.size(), 30000u);
    // The position is asked for after the whole output has been read, when the first grain has
    // surely been placed.
    const int64 first = stream->getGrainPosition(0);
    EXPECT_EQ(first, 0);
    // The equality is exact because no second grain has been mixed in yet. The settings alone give
    // a hop of 3480 - 696 = 2784 frames, far beyond these 600.
    for (std::size_t k = 0; k < 600; ++k)
        ASSERT_EQ(out[k], samples[k]) << k;
    stream->releaseRef();
    source->releaseRef();
}

TEST(AudioWarpStreamGrain, StretchOneIsCloseToButNotTheSource)
{
    // The two halves of the crossfade window do not sum to exactly 1.
    std::vector<float> ones(40000, 1.0f);
    // With a constant source it does not matter where a grain is taken from, as each one holds
    // nothing but ones. Any deviation in the output therefore comes from the crossfade gains.
    AudioTesting::MemoryStream* source = grainFloatStream(ones);
    auto* stream = new AudioWarpStream(source);
    stream->setGrainSize(1740);
    stream->setOverlap(0.2);
    stream->setVariance(1.0);
    ASSERT_TRUE(stream->buildTimeMap(nullptr, nullptr));
    const std::vector<float> out = grainReadAll(stream, 1);
    double worst = 0.0;
    // The last 4000 frames, where the output runs out, are left aside. Adding to k instead of
    // subtracting from the unsigned size keeps a short output from wrapping round to a huge limit.
    for (std::size_t k = 0; k + 4000 < out.size(); ++k)
        worst = std::max(worst, std::abs(out[k] - 1.0));
    // The lower bound matters as much as the upper: a stream that passed its source straight
    // through, or a window whose halves summed to 1, would fail it.
    EXPECT_GT(worst, 1e-4);
    EXPECT_LT(worst, 0.01);
    stream->releaseRef();
    source->releaseRef();
}

TEST(AudioWarpStreamGrain, SeekingWithinTheBufferSkipsAndElsewhereStartsAgain)
{
    AudioTesting::MemoryStream* source = grainFloatStream(grainSine(40000, 440.0));
    auto makeStream = [&]
    {
        auto* stream = new AudioWarpStream(source);
        stream->setGrainSize(1740);
        stream->setOverlap(0.2);
        stream->setVariance(1.0);
        stream->setStretchFactor(1.25);
        stream->buildTimeMap(nullptr, nullptr);
        return stream;
    };
    AudioWarpStream* stream = makeStream();
    // The reference comes from a second stream with equal settings, so that reading it leaves the
    // grains of the stream under test untouched.
    AudioWarpStream* twin = makeStream();
    const std::vector<float> reference = grainReadAll(twin, 1, 100);
    AudioAccessStream* access = stream->openAccessStream(AudioCoding::kRead);
    ASSERT_NE(access, nullptr);
    std::vector<float> piece(100);
    ASSERT_EQ(access->read(100, piece.data()), 100);
    // After the first read the position is 100, so this skips 500 frames. The frames that follow
    // must equal an uninterrupted reading bit for bit.
    EXPECT_EQ(access->setPosition(600), 600);
    ASSERT_EQ(access->read(100, piece.data()), 100);
    for (std::size_t k = 0; k < 100; ++k)
        ASSERT_EQ(piece[k], reference[600 + k]) << k;
    // Far ahead: the buffer is dropped and rendering starts there.
    EXPECT_EQ(access->setPosition(30000), 30000);
    EXPECT_EQ(access->getPosition(), 30000);
    ASSERT_EQ(access->read(100, piece.data()), 100);
    // Grains placed after a fresh start need not match those of a continuous reading, so the
    // samples are not compared, just tested for sound. A sine of amplitude 0.5 has a mean square
    // of 0.125, about 12.5 over 100 frames, which leaves ample room above 1.
    double energy = 0.0;
    for (float value : piece)
        energy += value * value;
    EXPECT_GT(energy, 1.0);
    EXPECT_EQ(access->getPosition(), 30100);
    access->close();
    access->destroy();
    stream->releaseRef();
    twin->releaseRef();
    source->releaseRef();
}

TEST(AudioWarpStreamGrain, StretchedSinesKeepTheirPitchAndTheMapsLength)
{
    // Two seconds of 440 Hz; the frequency of the stretched output, away
    // from its edges, stays within 5 cents. "Drums" searches only ±35
    // frames, less than half the sine's period, so squeezed it loses phase
    // at some joins (about 12 and 19 cents at 0.5 and 0.8): it gets 25.
    AudioTesting::MemoryStream* source = grainFloatStream(grainSine(88200, 440.0));
    for (double stretch : {0.5, 0.8, 1.25, 2.0})
        for (int32 preset = 0; preset < 5; ++preset)
        {
            // The three tables are read with the same index, so each column is one preset. Column
            // 0, with the shortest grain, is the one given the wider limit below.
            static const double kGrains[5] = {300, 2740, 7400, 4250, 1740};
            static const double kOverlaps[5] = {0.2, 0.2, 0.05, 0.4, 0.14};
            static const double kVariances[5] = {0.8, 1.0, 1.0, 0.3, 1.0};
            auto* stream = new AudioWarpStream(source);
            stream->setGrainSize(kGrains[preset]);
            stream->setPrecision(3);
            stream->setOverlap(kOverlaps[preset]);
            stream->setVariance(kVariances[preset]);
            stream->setStretchFactor(stretch);
            ASSERT_TRUE(stream->buildTimeMap(nullptr, nullptr));
            // Adding 0.5 rounds to the nearest frame, so a product that falls just short of a
            // whole number in floating point does not lose a frame.
            const auto expectedLength = static_cast<int64>(88200 * stretch + 0.5);
            EXPECT_EQ(stream->getFrameCount(), expectedLength);
            const std::vector<float> out = grainReadAll(stream, 1);
            ASSERT_EQ(static_cast<int64>(out.size()), expectedLength);
            const double frequency = grainFrequency(out, out.size() / 10, out.size() * 9 / 10);
            // There are 1200 cents to an octave, so 5 cents above 440 Hz is about 441.3 Hz and 25
            // cents about 446.4 Hz.
            const double cents = 1200.0 * std::log2(frequency / 440.0);
            EXPECT_LT(std::abs(cents), preset == 0 ? 25.0 : 5.0)
                << "stretch " << stretch << " preset " << preset << ": " << cents;
            stream->releaseRef();
        }
    source->releaseRef();
}

// Unlike a stretch, the rate ratio leaves the length at 88200 frames and moves the pitch alone:
// 440 Hz becomes 330 Hz at 0.75 and 660 Hz at 1.5. The cents are therefore measured from the
// shifted frequency.
TEST(AudioWarpStreamGrain, ARateRatioShiftsThePitch)
{
    AudioTesting::MemoryStream* source = grainFloatStream(grainSine(88200, 440.0));
    for (double ratio : {0.75, 1.5})
    {
        auto* stream = new AudioWarpStream(source);
        stream->setGrainSize(1740);
        stream->setOverlap(0.2);
        stream->setVariance(1.0);
        stream->setRateRatio(ratio);
        ASSERT_TRUE(stream->buildTimeMap(nullptr, nullptr));
        EXPECT_EQ(stream->getFrameCount(), 88200);
        const std::vector<float> out = grainReadAll(stream, 1);
        const double frequency = grainFrequency(out, out.size() / 10, out.size() * 9 / 10);
        const double cents = 1200.0 * std::log2(frequency / (440.0 * ratio));
        EXPECT_LT(std::abs(cents), 5.0) << ratio << ": " << frequency;
        stream->releaseRef();
    }
    source->releaseRef();
}
