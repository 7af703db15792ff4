// The time map of a musical clip follows the project's tempo: its tabs count
// ticks, and output frames become ticks through the stream's own copy of the
// project's tempo curve over the clip. A linear clip's map is untouched by it.

#include "audio/warp/audiowarpstreambase.h"
#include "audio/warp/paudiowarpscale.h"
#include "events/cliptesting.h"
#include "model/tempo/mtempoevent.h"
#include "model/tempo/mtempotrackevent.h"
#include "streams/streamtesting.h"
#include "transport/tempo/tlocaltempotrack.h"

#include <gtest/gtest.h>

namespace
{

// Only the map is asked here: nothing is rendered.
class TempoMapWarpStream : public AudioWarpStreamBase
{
    CM_DECLARE_CLASS_NO_RECORD(TempoMapWarpStream, AudioWarpStreamBase)

    using AudioWarpStreamBase::AudioWarpStreamBase;
    TempoMapWarpStream(const TempoMapWarpStream& other) = default;

    int64 seek(int64 position) override { return position; }
    int64 tell() override { return 0; }
    bool renderNext() override { return false; }
};

// 120 BPM, jumping to 60 BPM after four beats; eight beats of source audio at
// 120 BPM (four seconds).
class WarpTempoMapTest : public ClipTesting::ClipProjectTest
{
protected:
    static constexpr double kTicksAtJump = 1920.0;

    void SetUp() override
    {
        ClipTesting::ClipProjectTest::SetUp();
        rate = root->getSampleRate();
        frames = static_cast<int64>(4.0 * rate);
        MTempoTrackEvent* tempo = root->getTempoTrackEvent();
        ASSERT_NE(tempo, nullptr);
        tempo->setTempoAt(0.0, 120.0f, 0);
        tempo->setTempoAt(kTicksAtJump, 60.0f, 0);
        ASSERT_FLOAT_EQ(tempo->getTempo(kTicksAtJump + 1.0), 60.0f);
        ASSERT_DOUBLE_EQ(tempo->ppqToSeconds(2.0 * kTicksAtJump), 6.0);
        source = StreamTesting::floatRamp(frames);
    }

    void TearDown() override
    {
        for (CmObject* object : owned)
            object->releaseRef();
        source->releaseRef();
        ClipTesting::ClipProjectTest::TearDown();
    }

    // A clip in the project whose scale pins source frame 0 to 0 and the end
    // of the source to `warpedEnd` (in the clip's domain).
    TempoMapWarpStream* streamFor(bool musical, double warpedEnd)
    {
        PAudioClip* clip = rawClip(musical ? "musical.qraw" : "linear.qraw", std::vector<int16>(100, 1));
        place(clip);
        if (musical) clip->setDomain(TTimeDomain(root->getTempoTrack(), root->getSignatureTrack()));
        auto* scale = new PAudioWarpScale(clip);
        scale->insertTab(new PWarpTab(0.0, 0.0));
        scale->insertTab(new PWarpTab(static_cast<double>(frames), warpedEnd));
        auto* context = new TWarpContext;
        context->addScale(scale);
        auto* stream = new TempoMapWarpStream(source);
        EXPECT_TRUE(stream->buildTimeMap(clip, context));
        owned.insert(owned.end(), {stream, context, scale});
        return stream;
    }

    int64 at(double seconds) const { return static_cast<int64>(seconds * rate); }

    double rate = 44100.0;
    int64 frames = 0;
    AudioTesting::MemoryStream* source = nullptr;
    std::vector<CmObject*> owned;
};

TEST_F(WarpTempoMapTest, AMusicalClipsOutputFollowsTheTempoJump)
{
    // Eight beats: four before the jump in two seconds, four after it in four.
    TempoMapWarpStream* stream = streamFor(true, 2.0 * kTicksAtJump);
    ASSERT_NE(stream->getLocalTempo(), nullptr);
    EXPECT_EQ(stream->getFrameCount(), at(6.0));
    const double quarter = static_cast<double>(frames) / 4.0;
    struct Case
    {
        double seconds;
        double source;
    };
    for (const Case& item : {Case{0.0, 0.0}, Case{1.0, quarter}, Case{2.0, 2.0 * quarter},
                             Case{4.0, 3.0 * quarter}, Case{6.0, 4.0 * quarter}, Case{7.0, 4.0 * quarter}})
        EXPECT_NEAR(stream->sourcePositionAt(at(item.seconds)), item.source, 0.1) << item.seconds << " s";
    // The second half of the source takes twice the output frames.
    EXPECT_NEAR(stream->sourcePositionAt(at(2.0) + 1000) - stream->sourcePositionAt(at(2.0)),
                (stream->sourcePositionAt(at(2.0)) - stream->sourcePositionAt(at(2.0) - 1000)) / 2.0, 0.1);

    // The curve belongs to the stream: a copy has its own, and building again
    // replaces it.
    auto* copy = static_cast<TempoMapWarpStream*>(stream->clone());
    ASSERT_NE(copy->getLocalTempo(), nullptr);
    EXPECT_NE(copy->getLocalTempo(), stream->getLocalTempo());
    auto* again = new TWarpContext;
    auto* scale = new PAudioWarpScale(nullptr);
    again->addScale(scale);
    stream->buildTimeMap(nullptr, again);
    EXPECT_EQ(stream->getLocalTempo(), nullptr);
    EXPECT_NEAR(copy->sourcePositionAt(at(4.0)), 3.0 * quarter, 0.1);
    for (CmObject* object : std::initializer_list<CmObject*>{copy, again, scale})
        object->releaseRef();
}

TEST_F(WarpTempoMapTest, TheCurveHoldsTheTempoOverTheClip)
{
    TempoMapWarpStream* stream = streamFor(true, 2.0 * kTicksAtJump);
    auto* curve = const_cast<TLocalTempoTrack*>(stream->getLocalTempo());
    ASSERT_NE(curve, nullptr);
    // Start, the jump, the end of the range.
    EXPECT_EQ(curve->countTabs(), 3);
    EXPECT_FLOAT_EQ(curve->getRehearsalTempo(), 120.0f);
    EXPECT_NEAR(curve->secondsToPpq(2.0), kTicksAtJump, 0.001);
    EXPECT_NEAR(curve->secondsToPpq(5.0), kTicksAtJump + 3.0 * 480.0, 0.001);
}

// A ramp whose end event lies after the clip changes the tempo inside it
// too: the curve's end keeps the ramp rather than holding the start's tempo.
TEST_F(WarpTempoMapTest, ARampEndingAfterTheClipRampsInsideIt)
{
    MTempoTrackEvent* tempo = root->getTempoTrackEvent();
    ASSERT_TRUE(tempo->setTempoAt(kTicksAtJump, 120.0f, MTempoEvent::kJump));
    ASSERT_TRUE(tempo->setTempoAt(4.0 * kTicksAtJump, 30.0f, MTempoEvent::kRamp));
    TempoMapWarpStream* stream = streamFor(true, 2.0 * kTicksAtJump);
    auto* curve = const_cast<TLocalTempoTrack*>(stream->getLocalTempo());
    ASSERT_NE(curve, nullptr);
    for (double ticks : {960.0, 1920.0, 3000.0})
    {
        EXPECT_NEAR(curve->ppqToSeconds(ticks), tempo->ppqToSeconds(ticks), 0.001) << ticks;
        EXPECT_NEAR(curve->secondsToPpq(tempo->ppqToSeconds(ticks)), ticks, 0.5) << ticks;
    }
}

TEST_F(WarpTempoMapTest, LinearClipsAndFixedTempoAreMappedInSamples)
{
    // The linear clip's tabs are samples: the tempo jump changes nothing.
    TempoMapWarpStream* linear = streamFor(false, 2.0 * static_cast<double>(frames));
    EXPECT_EQ(linear->getLocalTempo(), nullptr);
    EXPECT_EQ(linear->getFrameCount(), 2 * frames);
    for (double seconds : {1.0, 2.0, 4.0, 6.0})
        EXPECT_NEAR(linear->sourcePositionAt(at(seconds)), static_cast<double>(at(seconds)) / 2.0, 1e-6)
            << seconds << " s";

    // A project playing a fixed tempo makes no curve.
    root->getTempoTrackEvent()->setRehearsalMode(true);
    TempoMapWarpStream* fixed = streamFor(true, 2.0 * kTicksAtJump);
    EXPECT_EQ(fixed->getLocalTempo(), nullptr);
    root->getTempoTrackEvent()->setRehearsalMode(false);
}

} // namespace
