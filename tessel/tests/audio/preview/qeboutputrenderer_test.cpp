// The output renderer: a playlist of segments in playlist time, with the
// gaps between segments silent, each segment's offset and volume, its
// section, loop, synced read and seek, what it refuses, and the medium that
// makes one.

#include "audio/preview/qebrenderer.h"

#include "audio/events/paudiosegment.h"
#include "audio/events/paudiosegmentplaylist.h"
#include "base/containers/cmarray.h"
#include "base/object/cmref.h"
#include "streams/streamtesting.h"
#include "transport/scrub/engineaudiosettings.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using StreamTesting::rampValue;

// At 1000 samples a second: a stereo segment [100, 300) that starts 50
// frames into its stream, and a mono one [400, 500) at half volume; silence
// before, between and nothing after.
class OutputRenderer : public testing::Test
{
protected:
    void SetUp() override
    {
        // The rate is shared by the whole process, so it is kept here and put back in TearDown. At
        // 1000 a second, a start of 0.1 seconds is playlist sample 100.
        rateBefore = EngineAudioSettings::sampleRate.load();
        EngineAudioSettings::sampleRate.store(1000.0);
        stereo = StreamTesting::floatRamp(400, 2);
        mono = StreamTesting::floatRamp(200, 1);
        add(stereo, 0.1, 0.2, 0.05, 1.0f);
        add(mono, 0.4, 0.1, 0.0, 0.5f);
        // Built only after both add() calls, because `given` has to hold the two segments by then.
        playlist = new PAudioSegmentPlaylist(given, 0);
    }
    void TearDown() override
    {
        // Released in the reverse order of making: the playlist, then its segments, then the
        // streams they play. gtest runs this even when an ASSERT ends a test early.
        playlist->releaseRef();
        for (PAudioSegment* segment : segments)
            segment->releaseRef();
        stereo->releaseRef();
        mono->releaseRef();
        EngineAudioSettings::sampleRate.store(rateBefore);
    }
    // Start, length and offset are in seconds. The reference that comes with `new` stays with
    // `segments`, and TearDown gives it back.
    void add(AudioStream* stream, double start, double length, double offset, float volume)
    {
        auto* segment = new PAudioSegment;
        segment->setStream(stream);
        segment->setStart(start);
        segment->setLength(length);
        segment->setOffset(offset);
        segment->setVolume(volume);
        given.add(segment);
        segments.push_back(segment);
    }

    // What playlist sample t sounds as on `channel`.
    static float expected(int64 t, int32 channel)
    {
        // The stream frame is the distance into the segment plus its offset: sample 120 is frame
        // 70.
        if (t >= 100 && t < 300) return rampValue(t - 100 + 50, channel);
        // `channel` is ignored here, since the one channel of the mono stream has to sound alike
        // on both outputs.
        if (t >= 400 && t < 500) return 0.5f * rampValue(t - 400, 0);
        return 0.0f;
    }
    static std::vector<float> expectedRun(int64 from, int64 count, int32 channel)
    {
        std::vector<float> out;
        for (int64 t = from; t < from + count; ++t)
            out.push_back(expected(t, channel));
        return out;
    }

    // `total` frames in blocks of `block`, per channel.
    static std::vector<std::vector<float>> render(QEBRenderer& renderer, int32 total, int32 block)
    {
        std::vector<std::vector<float>> out(2);
        // Primed with 99 so that a frame fill() leaves unwritten in the first block does not pass
        // for silence.
        std::vector<std::vector<float>> scratch(2, std::vector<float>(static_cast<size_t>(block), 99.0f));
        float* pointers[2] = {scratch[0].data(), scratch[1].data()};
        // The range given to fill() counts from 0 on each call, even for a section that starts
        // later or after a seek. This works for a renderer that is not synced, which goes on from
        // its own position.
        for (int32 done = 0; done < total; done += block)
        {
            // The last block may be shorter: 600 frames in blocks of 37 are 16 full ones and then
            // 8 frames.
            const int32 frames = std::min(block, total - done);
            EXPECT_TRUE(renderer.fill(done, done + frames, 2, pointers));
            for (size_t c = 0; c < 2; ++c)
                out[c].insert(out[c].end(), scratch[c].begin(), scratch[c].begin() + frames);
        }
        return out;
    }

    double rateBefore = 0.0;
    AudioTesting::MemoryStream* stereo = nullptr;
    AudioTesting::MemoryStream* mono = nullptr;
    CmArray given{0, 10};
    std::vector<PAudioSegment*> segments;
    PAudioSegmentPlaylist* playlist = nullptr;
};

} // namespace

TEST_F(OutputRenderer, PlaysItsSegmentsInPlaylistTimeThenSilence)
{
    QEBOutputRenderer renderer(playlist, 0, 0, nullptr);
    EXPECT_EQ(renderer.getLength(), 500) << "to the end of the last segment";
    ASSERT_TRUE(renderer.className() == std::string("QEBOutputRenderer"));
    ASpeakerArrangement arrangement;
    ASSERT_TRUE(renderer.getArrangement(arrangement));
    EXPECT_EQ(arrangement.getSpeakerCount(), 2) << "its widest segment's";
    // Blocks that do not fall on segment bounds.
    for (const int32 block : {64, 37, 500})
    {
        // A fresh renderer for each block size, as the one before has already played to its end.
        QEBOutputRenderer one(playlist, 0, 0, nullptr);
        // 600 frames run 100 past the end at 500, so the silence after the last segment is
        // compared too.
        const auto out = render(one, 600, block);
        EXPECT_EQ(out[0], expectedRun(0, 600, 0)) << block;
        EXPECT_EQ(out[1], expectedRun(0, 600, 1)) << "the mono segment on both sides too; " << block;
        EXPECT_TRUE(one.isFinished());
    }
}

TEST_F(OutputRenderer, TheSectionItPlays)
{
    const struct
    {
        int64 start;
        int64 length;
        int64 played;
    } cases[] = {
        {150, 200, 200}, // inside, across the gap
        {420, 0, 80},    // a length of 0: to the last segment's end
        {250, -3, 250},  // below 0 likewise
    };
    for (const auto& c : cases)
    {
        QEBOutputRenderer renderer(playlist, c.start, c.length, nullptr);
        EXPECT_EQ(renderer.getLength(), c.played) << c.start;
        // 40 frames more than the section holds. With a start of 420 that is 80 frames from the
        // mono segment and then 40 of silence.
        const auto out = render(renderer, static_cast<int32>(c.played + 40), 32);
        std::vector<float> wanted = expectedRun(c.start, c.played, 0);
        wanted.resize(static_cast<size_t>(c.played + 40), 0.0f);
        EXPECT_EQ(out[0], wanted) << c.start;
        EXPECT_TRUE(renderer.isFinished()) << c.start;
    }
}

TEST_F(OutputRenderer, ALoopRestartsAtItsStartWithoutAGap)
{
    // The section [250, 450) holds 50 samples of the stereo segment, the gap of 100 and 50 of the
    // mono one, so the loop jumps from sound straight to sound.
    QEBOutputRenderer renderer(playlist, 250, 200, nullptr);
    renderer.setFlag(QEBRenderer::kLoop, true);
    // 48 does not divide 200: the fifth block covers frames 192 to 239, the last 8 of one pass and
    // the first 40 of the next.
    const auto out = render(renderer, 600, 48);
    std::vector<float> tiled;
    for (int32 i = 0; i < 3; ++i)
    {
        const auto one = expectedRun(250, 200, 1);
        tiled.insert(tiled.end(), one.begin(), one.end());
    }
    EXPECT_EQ(out[1], tiled);
    EXPECT_FALSE(renderer.isFinished());
    EXPECT_EQ(renderer.getPosition(), 0) << "three loops end where the fourth starts";
}

TEST_F(OutputRenderer, ASyncedRendererReadsWhereItIsAskedAndSilenceAfterItsEnd)
{
    QEBOutputRenderer renderer(playlist, 0, 0, nullptr);
    renderer.setFlag(QEBRenderer::kSynced, true);
    std::vector<float> left(20, 99.0f);
    std::vector<float> right(20, 99.0f);
    float* pointers[2] = {left.data(), right.data()};
    const struct
    {
        int64 from;
        // The position after the read is the end of the range asked for, held at the section's
        // length: 490 to 510 leaves 500. The second case lies before the first, so the read also
        // has to go backwards.
        int64 position;
    } cases[] = {{290, 310}, {120, 140}, {490, 500}, {700, 500}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(renderer.fill(c.from, c.from + 20, 2, pointers)) << c.from;
        std::vector<float> wanted = expectedRun(c.from, 20, 1);
        for (int64 t = c.from; t < c.from + 20; ++t)
            if (t >= 500) wanted[static_cast<size_t>(t - c.from)] = 0.0f;
        EXPECT_EQ(right, wanted) << c.from;
        EXPECT_EQ(renderer.getPosition(), c.position) << c.from;
    }
}

TEST_F(OutputRenderer, SeekingTakesPlaylistTimeAndGrowsTheSectionBackwards)
{
    QEBOutputRenderer renderer(playlist, 200, 100, nullptr);
    // Before the section [200, 300): the start moves to 150 and the end stays at 300, which makes
    // the length 150.
    renderer.seek(150);
    EXPECT_EQ(renderer.getStart(), 150);
    EXPECT_EQ(renderer.getLength(), 150);
    const auto out = render(renderer, 150, 40);
    EXPECT_EQ(out[0], expectedRun(150, 150, 0));
    EXPECT_TRUE(renderer.isFinished());
    // Back inside: a played-out renderer plays on; past the end: ignored.
    renderer.seek(280);
    EXPECT_FALSE(renderer.isFinished());
    // Positions count from the section's start, by now 150, so playlist sample 280 is 130.
    EXPECT_EQ(renderer.getPosition(), 130);
    renderer.seek(400);
    EXPECT_EQ(renderer.getPosition(), 130);
    EXPECT_EQ(render(renderer, 20, 20)[0], expectedRun(280, 20, 0));
}

TEST_F(OutputRenderer, FillRefusesWhatItCannotDeliver)
{
    CmArray none{0, 1};
    CmRef<PAudioSegmentPlaylist> empty(new PAudioSegmentPlaylist(none, 0));
    QEBOutputRenderer ofEmpty(empty.get(), 0, 0, nullptr);
    ASpeakerArrangement arrangement;
    EXPECT_FALSE(ofEmpty.getArrangement(arrangement));
    EXPECT_EQ(ofEmpty.getLength(), 0);
    QEBOutputRenderer noPlaylist(nullptr, 0, 100, nullptr);
    QEBOutputRenderer own(playlist, 0, 0, nullptr);
    // This local hides the fixture's stream of the same name.
    QEBOutputRenderer mono(playlist, 0, 0, nullptr);
    mono.attach(ASpeakerArrangement(ASpeakerArrangement::kMono));

    float a[4] = {7, 7, 7, 7};
    float b[4] = {7, 7, 7, 7};
    float* pointers[2] = {a, b};
    const struct
    {
        QEBOutputRenderer* renderer;
        // Has to match the channels of the output: two for `own`, from the playlist's widest
        // segment, and one for `mono`, from the arrangement attached to it.
        int16 count;
        float** buffers;
        bool delivers;
    } cases[] = {
        {&noPlaylist, 2, pointers, false}, {&ofEmpty, 2, pointers, false}, {&own, 0, pointers, false},
        {&own, 1, pointers, false},        {&own, 2, nullptr, false},      {&mono, 2, pointers, false},
        {&mono, 1, pointers, true},        {&own, 2, pointers, true},
    };
    for (const auto& c : cases)
    {
        // Set again for each case, since a fill that delivers overwrites it with silence.
        a[0] = 7.0f;
        EXPECT_EQ(c.renderer->fill(0, 4, c.count, c.buffers), c.delivers) << c.count;
        if (!c.delivers)
            EXPECT_EQ(a[0], 7.0f) << "the buffers are left as they were";
        else
            EXPECT_EQ(a[0], 0.0f) << "silence before the first segment";
    }
}

TEST_F(OutputRenderer, ASegmentPlaylistMediumMakesOne)
{
    CmRef<QEBRenderer> made(createRenderer(nullptr, playlist, 0, 0, false));
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->isA("QEBOutputRenderer"));
    EXPECT_TRUE(made->isA("QEBRenderer"));
    EXPECT_EQ(made->getLength(), 500);
    // A start and length given to createRenderer reach the renderer as playlist samples,
    // unchanged.
    CmRef<QEBRenderer> section(createRenderer(nullptr, playlist, 100, 50, false));
    ASSERT_TRUE(section);
    EXPECT_EQ(section->getStart(), 100);
    EXPECT_EQ(section->getLength(), 50);
}
