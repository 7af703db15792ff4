// Hit-point detection on synthetic audio: silence, clicks near and far apart,
// the first frames of a range, the channel floor, block borders, the results'
// levels and Q-points, and the refusals of the run over a stream.

#include "audio/hitpoints/mhitpointevent.h"
#include "audio/hitpoints/phitpointdetection.h"
#include "base/containers/cmlinkedlist.h"
#include "gui/preferences/gpreferencevalue.h"
#include "base/settings/fdefaultpool.h"
#include "tessel/tests/audio/audiotesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

// A click: 40 frames of a decaying 2 kHz tone.
void detectionClick(std::vector<float>& mono, int64 at, float amplitude)
{
    for (int64 k = 0; k < 40 && at + k < static_cast<int64>(mono.size()); ++k)
        mono[static_cast<size_t>(at + k)] +=
            amplitude * std::exp(-static_cast<float>(k) / 10.0f) *
            std::sin(2.0f * 3.14159265f * 2000.0f * static_cast<float>(k) / 44100.0f);
}

std::vector<float> detectionClicks(int64 frames, std::initializer_list<int64> positions,
                                   float amplitude = 0.5f)
{
    std::vector<float> mono(static_cast<size_t>(frames), 0.0f);
    for (int64 at : positions)
        detectionClick(mono, at, amplitude);
    return mono;
}

std::vector<float> detectionInterleave(const std::vector<float>& mono, int32 channels)
{
    std::vector<float> out(mono.size() * static_cast<size_t>(channels));
    for (size_t k = 0; k < mono.size(); ++k)
        for (int32 c = 0; c < channels; ++c)
            out[k * static_cast<size_t>(channels) + static_cast<size_t>(c)] = mono[k];
    return out;
}

struct DetectedHit
{
    double position;
    float level;
    int32 qPoint;
};

std::vector<DetectedHit> detectionHitsOf(const CmLinkedList& list)
{
    std::vector<DetectedHit> hits;
    for (int32 i = 0; i < list.count(); ++i)
    {
        auto* hit = static_cast<MHitPointEvent*>(list.at(i));
        hits.push_back({hit->getStart(), hit->getLevel(true), hit->getQPointOffset()});
    }
    return hits;
}

// Runs the detector over interleaved frames in blocks of `block`.
std::vector<DetectedHit> detectionRun(const std::vector<float>& frames, int32 channels, int64 startFrame = 0,
                                      int32 block = PHitpointDetectionAlgorithm::kBlockFrames,
                                      float rate = 44100.0f)
{
    CmLinkedList detected;
    detected.ownership = 1;
    PHitpointDetectionAlgorithm detector(rate, channels, startFrame, detected);
    std::vector<float> samples(frames);
    const auto total = static_cast<int64>(samples.size()) / channels;
    for (int64 at = 0; at < total; at += block)
    {
        const auto n = static_cast<int32>(std::min<int64>(block, total - at));
        EXPECT_EQ(detector.process(samples.data() + at * channels, n), PHitpointDetectionAlgorithm::kGoOn);
    }
    // The detector only reads.
    EXPECT_EQ(samples, frames);
    return detectionHitsOf(detected);
}

AudioTesting::MemoryStream* detectionStream(const std::vector<float>& frames, int32 channels,
                                            float rate = 44100.0f)
{
    AudioTesting::MemoryStream::Coding coding;
    coding.channels = channels;
    coding.sampleSize = 32;
    coding.sampleFormat = AudioCoding::kFloat;
    coding.rate = rate;
    auto* stream = new AudioTesting::MemoryStream(coding, static_cast<int64>(frames.size()) / channels);
    std::memcpy(stream->bytes.data(), frames.data(), frames.size() * sizeof(float));
    return stream;
}

} // namespace

TEST(PHitpointDetection, TimesFollowTheSampleRate)
{
    CmLinkedList detected;
    struct Case
    {
        float rate;
        int32 window, minGap;
    };
    for (const Case& c : {Case{44100.0f, 800, 80}, Case{48000.0f, 871, 87}, Case{22050.0f, 400, 40},
                          Case{96000.0f, 1741, 174}})
    {
        SCOPED_TRACE(c.rate);
        PHitpointDetectionAlgorithm detector(c.rate, 1, 0, detected);
        EXPECT_EQ(detector.getWindow(), c.window);
        EXPECT_EQ(detector.getMinGap(), c.minGap);
    }
}

TEST(PHitpointDetection, SilenceAndQuietNoiseGiveNone)
{
    EXPECT_TRUE(detectionRun(std::vector<float>(100000, 0.0f), 1).empty());
    // Below the floor (0.00016 in mean square for mono) nothing rises.
    std::vector<float> quiet(100000);
    for (size_t k = 0; k < quiet.size(); ++k)
        quiet[k] = (k % 2 ? 0.005f : -0.005f);
    EXPECT_TRUE(detectionRun(quiet, 1).empty());
}

TEST(PHitpointDetection, ClicksNearAndFarApart)
{
    // One click; two clicks closer than the window merge; more than 1.5
    // windows apart they are two.
    struct Case
    {
        int64 gap;
        size_t hits;
    };
    for (const Case& c :
         {Case{0, 1}, Case{300, 1}, Case{799, 1}, Case{1250, 2}, Case{1600, 2}, Case{5000, 2}})
    {
        SCOPED_TRACE(c.gap);
        std::vector<float> mono =
            c.gap ? detectionClicks(20000, {2000, 2000 + c.gap}) : detectionClicks(20000, {2000});
        const std::vector<DetectedHit> hits = detectionRun(mono, 1);
        ASSERT_EQ(hits.size(), c.hits);
        // Each hit point starts at or just before its click.
        EXPECT_LE(hits[0].position, 2000.0);
        EXPECT_GE(hits[0].position, 2000.0 - 80.0);
        EXPECT_GT(hits[0].level, 0.0f);
        if (c.hits == 2)
        {
            EXPECT_LE(hits[1].position, 2000.0 + static_cast<double>(c.gap));
            EXPECT_GE(hits[1].position, 2000.0 + static_cast<double>(c.gap) - 80.0);
        }
    }
}

TEST(PHitpointDetection, AMergedClickOnlyRaisesTheLevelOrMovesTheQPoint)
{
    // A weak click, then a strong one 300 frames later: one hit point at the
    // first, with the second's strength and its Q-point at the second's peak.
    std::vector<float> mono = detectionClicks(20000, {}, 0.5f);
    detectionClick(mono, 2000, 0.1f);
    detectionClick(mono, 2300, 0.8f);
    const std::vector<DetectedHit> merged = detectionRun(mono, 1);
    std::vector<float> alone = detectionClicks(20000, {}, 0.5f);
    detectionClick(alone, 2000, 0.1f);
    const std::vector<DetectedHit> weak = detectionRun(alone, 1);
    ASSERT_EQ(weak.size(), 1u);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].position, weak[0].position);
    EXPECT_GE(merged[0].level, weak[0].level);
    EXPECT_GT(merged[0].qPoint, weak[0].qPoint);
}

TEST(PHitpointDetection, NoAttackInTheFirstElevenFrames)
{
    // Sound from the first frame: an attack may begin only at frame 11.
    std::vector<float> mono = detectionClicks(20000, {0});
    const std::vector<DetectedHit> hits = detectionRun(mono, 1);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_GE(hits[0].position, 0.0);
    // Its start is the attack's start or a quiet point before it, and the
    // Q-point lands at frame 11 or later.
    EXPECT_GE(hits[0].position + hits[0].qPoint, 11.0);
    // The range's start moves the positions, not the rule.
    const std::vector<DetectedHit> later = detectionRun(mono, 1, 1000);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].position, hits[0].position + 1000.0);
}

TEST(PHitpointDetection, TheFloorGrowsWithTheSquareOfTheChannels)
{
    // A click whose mean square clears the mono floor but not four times it.
    // Tuned by amplitude: find the mono threshold and show stereo needs more.
    auto hitsAt = [](float amplitude, int32 channels)
    {
        std::vector<float> mono = detectionClicks(20000, {}, 0.0f);
        for (size_t k = 2000; k < 6000; ++k)
            mono[k] = amplitude * std::sin(2.0f * 3.14159265f * 1000.0f * static_cast<float>(k) / 44100.0f);
        return detectionRun(detectionInterleave(mono, channels), channels).size();
    };
    // RMS² of a sine is a²/2: the mono floor 0.00016 is passed above
    // a = 0.0179, the stereo floor 0.00064 above a = 0.0358.
    EXPECT_EQ(hitsAt(0.025f, 1), 1u);
    EXPECT_EQ(hitsAt(0.025f, 2), 0u);
    EXPECT_EQ(hitsAt(0.05f, 2), 1u);
    EXPECT_EQ(hitsAt(0.012f, 1), 0u);
}

TEST(PHitpointDetection, BlockBordersChangeNothingForAttacksInsideABlock)
{
    std::vector<float> mono = detectionClicks(60000, {3000, 20000, 40000});
    const std::vector<DetectedHit> whole = detectionRun(mono, 1, 0, 60000);
    const std::vector<DetectedHit> blocks = detectionRun(mono, 1, 0, 16384);
    ASSERT_EQ(whole.size(), 3u);
    ASSERT_EQ(blocks.size(), 3u);
    for (size_t k = 0; k < whole.size(); ++k)
    {
        EXPECT_EQ(blocks[k].position, whole[k].position);
        EXPECT_EQ(blocks[k].level, whole[k].level);
    }
    // An attack across a border keeps its start there.
    std::vector<float> across = detectionClicks(40000, {16380});
    const std::vector<DetectedHit> split = detectionRun(across, 1, 0, 16384);
    const std::vector<DetectedHit> one = detectionRun(across, 1, 0, 40000);
    ASSERT_EQ(split.size(), 1u);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(split[0].position, one[0].position);
}

TEST(PHitpointDetection, ResultsAreShapedAndNormalised)
{
    CmLinkedList detected;
    detected.ownership = 1;
    detected.append(new MHitPointEvent(100, 0.5f, 20));
    CmLinkedList output;
    output.ownership = 1;
    PHitpointDetection::applyResults(detected, output, false);
    EXPECT_EQ(detected.count(), 0);
    ASSERT_EQ(output.count(), 1);
    auto* only = static_cast<MHitPointEvent*>(output.at(0));
    // One hit point: ln(level + 1.0001), not normalised.
    EXPECT_FLOAT_EQ(only->getLevel(true), static_cast<float>(std::log(0.5 + 1.0001)));
    EXPECT_FALSE(only->hasQPoint());
    EXPECT_EQ(only->getLength(), 0.0);
    EXPECT_TRUE(only->isPointEvent());
    output.removeAll();

    detected.append(new MHitPointEvent(100, 0.2f, 20));
    detected.append(new MHitPointEvent(200, 0.0f, 20)); // dropped
    detected.append(new MHitPointEvent(300, 0.8f, 30));
    detected.append(new MHitPointEvent(400, -1.0f, 30)); // dropped
    detected.append(new MHitPointEvent(500, 0.5f, 40));
    detected.append(new MHitPointEvent(600, 2e10f, 40));         // dropped
    detected.append(new MHitPointEvent(700, std::nanf(""), 40)); // dropped
    // A sharing list takes its own reference.
    CmLinkedList shared;
    shared.ownership = 2;
    PHitpointDetection::applyResults(detected, shared, true);
    EXPECT_EQ(detected.count(), 0);
    const std::vector<DetectedHit> hits = detectionHitsOf(shared);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].position, 100.0);
    EXPECT_FLOAT_EQ(hits[0].level, 0.0f);
    EXPECT_FLOAT_EQ(hits[1].level, 1.0f);
    const double lo = std::log(0.2 + 1.0001), hi = std::log(0.8 + 1.0001), mid = std::log(0.5 + 1.0001);
    EXPECT_NEAR(hits[2].level, (mid - lo) / (hi - lo), 1e-6);
    // With Q-points the offsets stay.
    EXPECT_EQ(hits[1].qPoint, 30);
    for (int32 i = 0; i < shared.count(); ++i)
        EXPECT_EQ(shared.at(i)->getRefCount(), 1);
    shared.removeAll();
}

TEST(PHitpointDetection, QPointsFollowThePreference)
{
    EXPECT_FALSE(PHitpointDetection::isQPointsEnabled());
    std::vector<float> mono = detectionClicks(20000, {2000, 8000});
    for (bool use : {false, true})
    {
        SCOPED_TRACE(use);
        CmLinkedList detected;
        detected.ownership = 1;
        PHitpointDetectionAlgorithm detector(44100.0f, 1, 0, detected);
        detector.process(mono.data(), static_cast<int32>(mono.size()));
        CmLinkedList output;
        output.ownership = 1;
        PHitpointDetection::applyResults(detected, output, use);
        ASSERT_EQ(output.count(), 2);
        for (int32 i = 0; i < output.count(); ++i)
            EXPECT_EQ(static_cast<MHitPointEvent*>(output.at(i))->hasQPoint(), use);
    }
}

TEST(PHitpointDetection, AnalyzeReadsTheRangeOfAStream)
{
    std::vector<float> mono = detectionClicks(60000, {5000, 30000, 50000});
    std::vector<float> stereo = detectionInterleave(mono, 2);
    AudioTesting::MemoryStream* stream = detectionStream(stereo, 2);
    {
        CmLinkedList detected;
        detected.ownership = 1;
        ASSERT_TRUE(PHitpointDetection::analyze(stream, 0, 60000, detected));
        const std::vector<DetectedHit> hits = detectionHitsOf(detected);
        const std::vector<DetectedHit> direct = detectionRun(stereo, 2);
        ASSERT_EQ(hits.size(), 3u);
        ASSERT_EQ(direct.size(), 3u);
        for (size_t k = 0; k < hits.size(); ++k)
            EXPECT_EQ(hits[k].position, direct[k].position);
    }
    {
        // A range from frame 20000: positions stay in frames of the stream.
        CmLinkedList detected;
        detected.ownership = 1;
        ASSERT_TRUE(PHitpointDetection::analyze(stream, 20000, 40000, detected));
        const std::vector<DetectedHit> hits = detectionHitsOf(detected);
        ASSERT_EQ(hits.size(), 2u);
        EXPECT_NEAR(hits[0].position, 30000.0, 80.0);
        EXPECT_NEAR(hits[1].position, 50000.0, 80.0);
    }
    {
        CmLinkedList detected;
        detected.ownership = 1;
        // Past the end the stream delivers nothing: the run fails.
        EXPECT_FALSE(PHitpointDetection::analyze(stream, 50000, 20000, detected));
        EXPECT_FALSE(PHitpointDetection::analyze(stream, -1, 100, detected));
        EXPECT_FALSE(PHitpointDetection::analyze(stream, 0, -1, detected));
        // 32-bit positions: a range beyond them is refused, not wrapped.
        EXPECT_FALSE(PHitpointDetection::analyze(stream, INT32_MAX - 10, 11, detected));
        EXPECT_FALSE(PHitpointDetection::analyze(nullptr, 0, 100, detected));
        std::atomic<bool> cancel{true};
        EXPECT_FALSE(PHitpointDetection::analyze(stream, 0, 60000, detected, &cancel));
        detected.removeAll();
        EXPECT_TRUE(PHitpointDetection::analyze(stream, 0, 0, detected));
        EXPECT_EQ(detected.count(), 0);
    }
    stream->releaseRef();
}

TEST(PHitpointDetection, TheQuietPointTestMergesWeakLateAttacks)
{
    // Pinned as built: the quiet-point test compares the zone's end (a
    // position in the audio, here beyond 100000) with block-relative quiet
    // points, so it holds and a weaker attack outside the zone (1000 frames
    // after a hit point whose zone ends about 800 after it) still merges
    // into it while it stays below the decayed memory. Without that test the
    // second click is a hit point of its own.
    std::vector<float> mono = detectionClicks(20000, {}, 0.0f);
    detectionClick(mono, 2000, 0.8f);
    detectionClick(mono, 3000, 0.4f);
    const std::vector<DetectedHit> hits = detectionRun(mono, 1, 100000);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].position, 102000.0, 80.0);
    EXPECT_LT(hits[0].qPoint, 800);
    // Alone, the weaker click is an attack of its own.
    std::vector<float> weak = detectionClicks(20000, {}, 0.0f);
    detectionClick(weak, 3000, 0.4f);
    const std::vector<DetectedHit> alone = detectionRun(weak, 1, 100000);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_NEAR(alone[0].position, 103000.0, 80.0);
}
