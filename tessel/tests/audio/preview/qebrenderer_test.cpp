// The stream renderer: the section it plays, seeking, looping without a gap,
// spreading a mono source onto two outputs, the synced read, what it
// refuses, the engine-rate section and the choice of renderer per medium.

#include "audio/preview/qebrenderer.h"

#include "audio/streams/audiocluster.h"
#include "base/object/cmref.h"
#include "streams/streamtesting.h"
#include "transport/scrub/engineaudiosettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{

using StreamTesting::rampValue;

// Fills `total` frames in blocks of `block` and answers them per channel.
std::vector<std::vector<float>> render(QEBRenderer& renderer, int32 total, int32 block, int16 channels = 1)
{
    std::vector<std::vector<float>> out(static_cast<size_t>(channels));
    std::vector<std::vector<float>> scratch(static_cast<size_t>(channels), std::vector<float>(block, 99.0f));
    std::vector<float*> pointers;
    for (auto& one : scratch)
        pointers.push_back(one.data());
    for (int32 done = 0; done < total; done += block)
    {
        const int32 frames = std::min(block, total - done);
        EXPECT_TRUE(renderer.fill(done, done + frames, channels, pointers.data()));
        for (int16 c = 0; c < channels; ++c)
            out[c].insert(out[c].end(), scratch[c].begin(), scratch[c].begin() + frames);
    }
    return out;
}

// One cycle of `period` frames, float samples.
AudioTesting::MemoryStream* sine(int64 frames, int64 period)
{
    AudioTesting::MemoryStream::Coding coding;
    coding.channels = 1;
    coding.sampleSize = 32;
    coding.sampleFormat = AudioCoding::kFloat;
    auto* stream = new AudioTesting::MemoryStream(coding, frames);
    auto* samples = reinterpret_cast<float*>(stream->bytes.data());
    for (int64 k = 0; k < frames; ++k)
        samples[k] = static_cast<float>(
            0.5 * std::sin(2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(period)));
    return stream;
}

std::vector<float> ramp(int64 from, int64 count, int32 channel = 0)
{
    std::vector<float> out;
    for (int64 k = from; k < from + count; ++k)
        out.push_back(rampValue(k, channel));
    return out;
}

} // namespace

TEST(StreamRenderer, TheSectionPlaysThenSilenceWithTheRendererFinished)
{
    struct Case
    {
        int64 start;
        int64 length;
        int64 played;
    } cases[] = {
        {0, 0, 100},  // a length of 0 is the whole stream
        {30, 0, 70},  // from the start to the stream's end
        {30, -5, 70}, // below 0 likewise
        {20, 40, 40}, // a section inside the stream
    };
    for (const Case& c : cases)
    {
        CmRef<AudioTesting::MemoryStream> stream(StreamTesting::floatRamp(100));
        AStreamRenderer renderer(stream.get(), c.start, c.length, nullptr, false);
        EXPECT_EQ(renderer.getLength(), c.played) << c.start << " " << c.length;
        const auto out = render(renderer, 160, 48);
        std::vector<float> expected = ramp(c.start, c.played);
        expected.resize(160, 0.0f);
        EXPECT_EQ(out[0], expected) << c.start << " " << c.length;
        EXPECT_TRUE(renderer.isFinished());
        // A finished renderer keeps answering silence.
        EXPECT_EQ(render(renderer, 32, 32)[0], std::vector<float>(32, 0.0f));
    }
}

TEST(StreamRenderer, SeekingTakesAStreamFrameAndGrowsTheSectionBackwards)
{
    CmRef<AudioTesting::MemoryStream> stream(StreamTesting::floatRamp(200));
    AStreamRenderer renderer(stream.get(), 50, 20, nullptr, false);

    // Inside a section that starts later: the stream's frame 60.
    renderer.seek(60);
    EXPECT_EQ(renderer.getPosition(), 10);
    std::vector<float> expected = ramp(60, 10);
    expected.resize(16, 0.0f);
    EXPECT_EQ(render(renderer, 16, 16)[0], expected);

    // Before the start: the section reaches back to it and keeps its end.
    AStreamRenderer back(stream.get(), 50, 20, nullptr, false);
    back.seek(10);
    EXPECT_EQ(back.getStart(), 10);
    EXPECT_EQ(back.getLength(), 60);
    EXPECT_EQ(back.getPosition(), 0);
    EXPECT_EQ(render(back, 60, 25)[0], ramp(10, 60));

    // A renderer that played out plays on from where it is moved back to.
    AStreamRenderer played(stream.get(), 50, 20, nullptr, false);
    render(played, 32, 32);
    ASSERT_TRUE(played.isFinished());
    played.seek(65);
    EXPECT_FALSE(played.isFinished());
    expected = ramp(65, 5);
    expected.resize(8, 0.0f);
    EXPECT_EQ(render(played, 8, 8)[0], expected);
    EXPECT_TRUE(played.isFinished());

    // Past the end, or synced: nothing moves.
    AStreamRenderer past(stream.get(), 50, 20, nullptr, false);
    past.seek(71);
    past.setFlag(QEBRenderer::kSynced, true);
    past.seek(55);
    EXPECT_EQ(past.getStart(), 50);
    EXPECT_EQ(past.getPosition(), 0);
}

TEST(StreamRenderer, ALoopRestartsAtItsStartWithoutAGap)
{
    // The tiled sine of numpy's np.tile, built the same way here: the file
    // three times, or the section three times, sample for sample.
    struct Case
    {
        int64 start;
        int64 length;
        int32 block;
    } cases[] = {
        {0, 0, 64},     // the whole file, blocks that do not divide it
        {0, 0, 1000},   // a block as long as the file
        {120, 333, 47}, // a section that starts later
        {0, 0, 5000},   // one block over all three loops
    };
    for (const Case& c : cases)
    {
        CmRef<AudioTesting::MemoryStream> stream(sine(1000, 100));
        const auto* samples = reinterpret_cast<const float*>(stream->bytes.data());
        const int64 length = c.length > 0 ? c.length : 1000 - c.start;
        std::vector<float> tiled;
        for (int32 loop = 0; loop < 3; ++loop)
            tiled.insert(tiled.end(), samples + c.start, samples + c.start + length);

        AStreamRenderer renderer(stream.get(), c.start, c.length, nullptr, false);
        renderer.setFlag(QEBRenderer::kLoop, true);
        const auto out = render(renderer, static_cast<int32>(3 * length), c.block);
        EXPECT_EQ(out[0], tiled) << c.start << " " << c.block;
        EXPECT_FALSE(renderer.isFinished());
        EXPECT_EQ(renderer.getPosition(), 0) << "three loops end where the fourth starts";
    }
}

TEST(StreamRenderer, AMonoSourceSoundsOnBothOutputs)
{
    CmRef<AudioTesting::MemoryStream> stream(StreamTesting::floatRamp(64, 1));
    const ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    const ASpeakerArrangement empty;
    for (const ASpeakerArrangement* output : {&stereo, &empty})
    {
        AStreamRenderer renderer(stream.get(), 0, 0, nullptr, false);
        renderer.attach(*output);
        const auto out = render(renderer, 64, 20, 2);
        EXPECT_EQ(out[0], ramp(0, 64));
        EXPECT_EQ(out[1], ramp(0, 64));
    }
}

TEST(StreamRenderer, StereoSpeakersGoWhereTheOutputHasThem)
{
    CmRef<AudioTesting::MemoryStream> stream(StreamTesting::floatRamp(32, 2));
    AStreamRenderer renderer(stream.get(), 0, 0, nullptr, false);
    // Right first, then a speaker the stream does not have.
    ASpeakerArrangement output;
    output.addSpeaker(2);
    output.addSpeaker(3);
    renderer.attach(output);
    const auto out = render(renderer, 32, 32, 2);
    EXPECT_EQ(out[0], ramp(0, 32, 1));
    EXPECT_EQ(out[1], std::vector<float>(32, 0.0f));

    // A later arrangement replaces the mapping.
    AStreamRenderer again(stream.get(), 0, 0, nullptr, false);
    again.attach(output);
    again.attach(ASpeakerArrangement(ASpeakerArrangement::kStereo));
    const auto both = render(again, 32, 32, 2);
    EXPECT_EQ(both[0], ramp(0, 32, 0));
    EXPECT_EQ(both[1], ramp(0, 32, 1));
}

TEST(StreamRenderer, ASyncedRendererReadsWhereItIsAskedAndSilenceAfterItsEnd)
{
    CmRef<AudioTesting::MemoryStream> stream(StreamTesting::floatRamp(100));
    AStreamRenderer renderer(stream.get(), 0, 0, nullptr, false);
    renderer.setFlag(QEBRenderer::kSynced, true);
    std::vector<float> block(16, 99.0f);
    float* pointers[1] = {block.data()};

    ASSERT_TRUE(renderer.fill(40, 56, 1, pointers));
    EXPECT_EQ(block, ramp(40, 16));
    // Back again: the caller gives the position.
    ASSERT_TRUE(renderer.fill(8, 24, 1, pointers));
    EXPECT_EQ(block, ramp(8, 16));
    EXPECT_EQ(renderer.getPosition(), 24);
    // Across the end: the rest is silence.
    ASSERT_TRUE(renderer.fill(92, 108, 1, pointers));
    std::vector<float> tail = ramp(92, 8);
    tail.resize(16, 0.0f);
    EXPECT_EQ(block, tail);
    // After the end: silence and true.
    std::fill(block.begin(), block.end(), 99.0f);
    EXPECT_TRUE(renderer.fill(150, 166, 1, pointers));
    EXPECT_EQ(block, std::vector<float>(16, 0.0f));
}

TEST(StreamRenderer, FillRefusesWhatItCannotDeliver)
{
    CmRef<AudioTesting::MemoryStream> stream(StreamTesting::floatRamp(10));
    float one[4] = {7, 7, 7, 7};
    float* pointers[1] = {one};
    AStreamRenderer noStream(nullptr, 0, 0, nullptr, false);
    AStreamRenderer renderer(stream.get(), 0, 0, nullptr, false);
    struct Case
    {
        AStreamRenderer* renderer;
        int16 count;
        float** buffers;
    } cases[] = {{&noStream, 1, pointers},
                 {&renderer, 0, pointers},
                 {&renderer, -1, pointers},
                 {&renderer, 1, nullptr}};
    for (const Case& c : cases)
    {
        EXPECT_FALSE(c.renderer->fill(0, 4, c.count, c.buffers));
        EXPECT_EQ(one[0], 7.0f) << "the buffers are left as they were";
    }
}

TEST(StreamRenderer, RefillsReadTheStreamInLargePiecesNotPerBlock)
{
    CmRef<AudioTesting::MemoryStream> stream(StreamTesting::floatRamp(100000, 2));
    AStreamRenderer renderer(stream.get(), 0, 0, nullptr, false);
    const auto out = render(renderer, 100000, 64, 2);
    EXPECT_EQ(out[1][99999], rampValue(99999, 1));
    EXPECT_LE(renderer.getReadCount(), 100000 / AStreamRenderer::kRefillFrames + 2);
}

TEST(StreamRenderer, MatchingTheEngineRateScalesTheSection)
{
    const double before = EngineAudioSettings::sampleRate.load();
    EngineAudioSettings::sampleRate.store(44100.0);
    AudioTesting::MemoryStream::Coding coding;
    coding.rate = 22050.0f;
    coding.channels = 1;
    coding.sampleSize = 32;
    coding.sampleFormat = AudioCoding::kFloat;
    CmRef<AudioTesting::MemoryStream> stream(new AudioTesting::MemoryStream(coding, 1000));
    AStreamRenderer matched(stream.get(), 100, 300, nullptr, true);
    AStreamRenderer own(stream.get(), 100, 300, nullptr, false);
    AStreamRenderer whole(stream.get(), 0, 0, nullptr, true);
    EngineAudioSettings::sampleRate.store(before);
    EXPECT_EQ(matched.getStart(), 200);
    EXPECT_EQ(matched.getLength(), 600);
    EXPECT_EQ(own.getStart(), 100);
    EXPECT_EQ(own.getLength(), 300);
    EXPECT_EQ(whole.getLength(), 2000);
}

TEST(StreamRenderer, TheRendererForAMedium)
{
    CmRef<AudioTesting::MemoryStream> stream(StreamTesting::floatRamp(50));
    CmRef<QEBRenderer> direct(createRenderer(nullptr, stream.get(), 10, 0, false));
    ASSERT_TRUE(direct);
    EXPECT_TRUE(direct->isA("AStreamRenderer"));
    EXPECT_EQ(direct->getLength(), 40);

    // A cluster of one segment over its whole stream plays that stream.
    CmRef<AudioCluster> cluster(new AudioCluster(stream.get()));
    CmRef<QEBRenderer> fromCluster(createRenderer(nullptr, cluster.get(), 0, 0, false));
    ASSERT_TRUE(fromCluster);
    EXPECT_EQ(static_cast<AStreamRenderer*>(fromCluster.get())->getStream(), stream.get());

    // Nothing to play: no medium, a medium that is no stream.
    CmRef<CmObject> other(new CmObject);
    EXPECT_EQ(createRenderer(nullptr, nullptr, 0, 0, false), nullptr);
    EXPECT_EQ(createRenderer(nullptr, other.get(), 0, 0, false), nullptr);
}
