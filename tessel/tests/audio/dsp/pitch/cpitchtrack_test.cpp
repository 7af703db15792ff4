/*
 * Runs the whole pitch tracker on silence and synthetic tones and checks the records it reports. A
 * track is created for a rate, a channel count and a mode, fed with blocks of samples, and fills
 * in a record when a call completes a hop; otherwise the caller's record keeps its old values.
 * Several tests also look into the analysis object, whose harmonic-product bin and weighted-sum
 * bin explain the reported frequency. State carries over from block to block, so the order of the
 * signals matters until a reset.
 */
#include "audio/dsp/pitch/cpitchtrack.h"
#include "audio/dsp/pitch/pitchresult.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace
{

// DestroyInstance clears the pointer it is given, here the parameter's own copy. It refuses null,
// but unique_ptr does not call its deleter for null.
struct TrackDeleter
{
    void operator()(CPitchTrack* track) const { CPitchTrack::DestroyInstance(track); }
};
using TrackPtr = std::unique_ptr<CPitchTrack, TrackDeleter>;

// The mode comes before the channel count here, the reverse of CreateInstance's order, so that
// mono can be the default.
TrackPtr makeTrack(int rate, int mode, int channels = 1)
{
    CPitchTrack* made = nullptr;
    EXPECT_EQ(PitchResult::kNoError, CPitchTrack::CreateInstance(made, rate, channels, mode));
    return TrackPtr(made);
}

// A tone of harmonics with the given amplitudes (1-based index).
std::vector<float> trackTone(double f0, double rate, int n, const std::vector<double>& amplitudes)
{
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i)
    {
        double v = 0.0;
        // Index 0 is the fundamental, so amplitude h belongs to the frequency (h + 1) * f0.
        for (size_t h = 0; h < amplitudes.size(); ++h)
            v += amplitudes[h] * std::sin(2.0 * std::numbers::pi * f0 * (h + 1) * i / rate);
        x[i] = static_cast<float>(0.3 * v);
    }
    return x;
}

// Feeds x in blocks and collects the record after every block.
std::vector<PitchTrackResult> trackRun(CPitchTrack& track, const std::vector<float>& x, int block)
{
    std::vector<PitchTrackResult> results;
    // One record lives across the calls, so a call that completes no hop repeats the previous
    // values, or the initial zeros.
    PitchTrackResult r{};
    // Samples that do not fill a last block are dropped: 44100 samples in blocks of 4096 make 10
    // calls.
    for (size_t at = 0; at + block <= x.size(); at += block)
    {
        EXPECT_EQ(PitchResult::kNoError, track.process(x.data() + at, block, &r));
        results.push_back(r);
    }
    return results;
}

} // namespace

TEST(PitchTrack, ModesRatesAndDestruction)
{
    struct Case
    {
        int rate, mode;
        int32_t result;
        int fftSize, hop, frameLength;
    } cases[] = {
        {44100, 0, PitchResult::kNoError, 2048, 64, 512},
        {44100, 1, PitchResult::kNoError, 8192, 512, 1024},
        {11025, 1, PitchResult::kNoError, 8192, 512, 1024},
        {11024, 1, PitchResult::kSampleRateNotSupportedError, 0, 0, 0},
        {8000, 0, PitchResult::kSampleRateNotSupportedError, 0, 0, 0},
        {44100, 2, PitchResult::kInvalidArgumentError, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        // A pointer that is neither null nor ever dereferenced, so a null after a failure proves
        // that CreateInstance wrote it.
        CPitchTrack* track = reinterpret_cast<CPitchTrack*>(8);
        EXPECT_EQ(c.result, CPitchTrack::CreateInstance(track, c.rate, 1, c.mode)) << c.rate << " " << c.mode;
        if (c.result != PitchResult::kNoError)
        {
            EXPECT_EQ(nullptr, track);
            continue;
        }
        EXPECT_EQ(c.fftSize, track->getFftSize());
        EXPECT_EQ(c.hop, track->getHop());
        EXPECT_EQ(c.frameLength, track->getFrameLength());
        EXPECT_EQ(PitchResult::kNoError, CPitchTrack::DestroyInstance(track));
        EXPECT_EQ(nullptr, track);
    }
    CPitchTrack* none = nullptr;
    // The function takes its pointer by reference, hence the variable instead of a literal null.
    EXPECT_EQ(PitchResult::kInvalidArgumentError, CPitchTrack::DestroyInstance(none));
}

TEST(PitchTrack, SilenceIsUnvoiced)
{
    for (int mode : {0, 1})
    {
        TrackPtr track = makeTrack(44100, mode);
        const std::vector<float> silence(44100, 0.0f);
        // Silence has no energy to divide by, so exact zeros also show that no 0 / 0 got through.
        for (const PitchTrackResult& r : trackRun(*track, silence, 4096))
        {
            EXPECT_EQ(0.0f, r.harmonicity);
            EXPECT_EQ(0.0f, r.f0);
            EXPECT_EQ(0.0f, r.level);
        }
        EXPECT_EQ(0, track->getAnalysis()->getHpsBin());
        EXPECT_EQ(0, track->getAnalysis()->getCombBin());
    }
}

TEST(PitchTrack, SteadyHarmonicToneInBothModes)
{
    for (int mode : {1, 0})
    {
        TrackPtr track = makeTrack(44100, mode);
        const std::vector<float> tone = trackTone(220.0, 44100.0, 44100, {1.0, 0.6, 0.4, 0.3, 0.2});
        // At 44100 the analysis runs at a quarter of the input rate, so a hop of 512 takes 2048
        // input samples in mode 1, and one of 64 takes 256 in mode 0.
        const std::vector<PitchTrackResult> results =
            trackRun(*track, tone, 4 * track->getHop()); // one hop a call
        ASSERT_GT(results.size(), 10u);
        // From the first hop whose frame is all signal (in mode 1 the first
        // call completes no frame and the first frame is half silence).
        const size_t first = mode == 1 ? 2 : track->getFrameLength() / track->getHop();
        // In mode 0 the start is hop 512 / 64 = 8.
        for (size_t i = first; i < results.size(); ++i)
        {
            // The tolerances are a little over one bin: 11025 / 8192 = 1.35 Hz in mode 1 and 11025
            // / 2048 = 5.4 Hz in mode 0.
            EXPECT_NEAR(220.0f, results[i].f0, mode == 1 ? 2.0f : 6.0f) << "mode " << mode << " hop " << i;
            EXPECT_GE(results[i].harmonicity, 4.0f) << "mode " << mode << " hop " << i;
            // The level is an RMS: a sine of amplitude a adds a^2 / 2, so the tone has 0.3 *
            // sqrt(1.65 / 2) = 0.27.
            EXPECT_NEAR(0.3 * std::sqrt((1 + 0.36 + 0.16 + 0.09 + 0.04) / 2), results[i].level, 0.05);
        }
        EXPECT_GT(track->getPeakLevel(), 0.2f);
    }
}

// Weak third and fifth harmonics put the harmonic product at the octave; the
// weighted sum stays at the fundamental, which is reported, and the latch is
// set. A lower tone first brings the history down, so that the octave counts
// as a jump up.
TEST(PitchTrack, OctaveCheckPrefersTheWeightedSum)
{
    TrackPtr track = makeTrack(11025, 1);
    std::vector<float> tone = trackTone(90.0, 11025.0, 11025, {1.0, 0.7, 0.5, 0.4, 0.3});
    // Nothing above N/10, where the product has fewer factors.
    const std::vector<float> octave =
        trackTone(100.0, 11025.0, 11025, {1.0, 1.0, 0.02, 1.0, 0.02, 1.0, 1.0, 1.0, 1.0, 1.0});
    // Both tones go through one track as a single stream; with a fresh track for the second there
    // would be no lower history to jump from.
    tone.insert(tone.end(), octave.begin(), octave.end());
    const std::vector<PitchTrackResult> results = trackRun(*track, tone, 512);
    const CPTAnalysis* analysis = track->getAnalysis();
    // The bins are those of the last frame: about 149 for the product, at 200 Hz, and about 74 for
    // the sum, at 100 Hz.
    EXPECT_NEAR(2.0, static_cast<double>(analysis->getHpsBin()) / analysis->getCombBin(), 0.05);
    EXPECT_EQ(1, analysis->getOctaveLatch());
    EXPECT_NEAR(100.0f, results.back().f0, 1.0f);
    EXPECT_GE(results.back().harmonicity, 5.0f);
}

TEST(PitchTrack, ShortCallsLeaveTheRecordAndBadCallsAreRefused)
{
    TrackPtr track = makeTrack(44100, 1);
    EXPECT_EQ(2065, track->getInputBlockSize());
    const std::vector<float> tone = trackTone(220.0, 44100.0, 20000, {1.0, 0.5});
    // Five different values act as markers, so a record that was not written can be recognised by
    // its first and last fields.
    PitchTrackResult record{1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
    // 1000 samples are fewer than the 2065 asked for, so no frame is completed and the call still
    // succeeds.
    ASSERT_EQ(PitchResult::kNoError, track->process(tone.data(), 1000, &record));
    EXPECT_EQ(1.0f, record.f0);
    EXPECT_EQ(5.0f, record.pitchChange);
    EXPECT_EQ(2048, track->getInputBlockSize());
    std::vector<float> big(16385, 0.0f);
    // 16384 samples is the most one call takes; one more is refused and the record stays
    // untouched.
    EXPECT_EQ(PitchResult::kInvalidArgumentError, track->process(big.data(), 16385, &record));
    EXPECT_EQ(1.0f, record.f0);
    ASSERT_EQ(PitchResult::kNoError, track->process(tone.data() + 1000, 16384, &record));
    EXPECT_NE(1.0f, record.f0);

    // Non-finite samples read as 0: the same records as silence.
    TrackPtr a = makeTrack(44100, 0), b = makeTrack(44100, 0);
    // Every sample is non-finite, a third of them infinities and the others NaN.
    std::vector<float> bad(8192, std::numeric_limits<float>::quiet_NaN()), silence(8192, 0.0f);
    for (int i = 0; i < 8192; i += 3)
        bad[i] = std::numeric_limits<float>::infinity();
    PitchTrackResult ra{}, rb{};
    a->process(bad.data(), 8192, &ra);
    b->process(silence.data(), 8192, &rb);
    // A NaN that got through would fail here, because it is not equal to anything.
    EXPECT_EQ(rb.f0, ra.f0);
    EXPECT_EQ(rb.level, ra.level);
    EXPECT_EQ(rb.harmonicity, ra.harmonicity);

    // reset starts the stream again.
    track->reset();
    // The same request as from a new track, so the samples buffered before the reset are gone.
    EXPECT_EQ(2065, track->getInputBlockSize());
    EXPECT_EQ(0.0f, track->getPeakLevel());
}

TEST(PitchTrack, StereoInputIsDownMixed)
{
    TrackPtr track = makeTrack(48000, 1, 2);
    const std::vector<float> tone = trackTone(330.0, 48000.0, 48000, {1.0, 0.5, 0.3});
    std::vector<float> stereo(2 * tone.size());
    for (size_t i = 0; i < tone.size(); ++i)
        stereo[2 * i] = stereo[2 * i + 1] = tone[i];
    PitchTrackResult r{};
    // The length counts frames, so 4096 of them are 8192 floats and the pointer moves by 2 * at.
    for (size_t at = 0; at + 4096 <= tone.size(); at += 4096)
        track->process(stereo.data() + 2 * at, 4096, &r);
    EXPECT_NEAR(330.0f, r.f0, 3.0f);
    EXPECT_GE(r.harmonicity, 4.0f);
}

// A peak at N/4 or above has no harmonic term to measure: unvoiced, with a
// harmonicity of 0 rather than 0 / 0.
TEST(PitchTrack, PeakAboveAQuarterOfTheTransformIsUnvoiced)
{
    TrackPtr track = makeTrack(11025, 1);
    // At 1.35 Hz a bin, 3000 Hz falls near bin 2229, above the quarter at 8192 / 4 = 2048.
    const std::vector<float> high = trackTone(3000.0, 11025.0, 11025, {1.0});
    for (const PitchTrackResult& r : trackRun(*track, high, 512))
    {
        EXPECT_EQ(0.0f, r.harmonicity);
        // The frequency may take any finite value here; it is the harmonicity of 0 that marks the
        // frame as unvoiced.
        EXPECT_TRUE(std::isfinite(r.f0));
        EXPECT_TRUE(std::isfinite(r.pitchChange));
    }
    EXPECT_GE(track->getAnalysis()->getHpsBin(), track->getFftSize() / 4);
}
