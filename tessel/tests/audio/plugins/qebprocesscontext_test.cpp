/*
 * Checks how the time information for plug-ins is built from a transport snapshot. A
 * QebContextSource takes the snapshot from its feed, converts samples and seconds to quarter notes
 * through the tempo track and fills its template; refresh fetches the segments that map a playback
 * time to a project time, and has to run before fill for the mapping to apply. Constant tempo
 * tracks keep the expected numbers easy to work out. The last test uses the real feed and follows
 * the references it holds on a tempo track.
 */
#include "audio/plugins/host/qebprocesscontext.h"
#include "transport/time/isignaturetrack.h"
#include "transport/transport/tgtransport.h"
#include "transport/time/itempotrack.h"
#include "transport/time/ttime.h"

#include <gtest/gtest.h>

using namespace Veltraxon;
using Veltraxon::Qeb::ProcessContext;

namespace
{

// A constant tempo of `bpm`.
class ConstantTempo final : public ITempoTrack
{
public:
    explicit ConstantTempo(float bpm) : bpm(bpm) {}
    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // No counting, as the object lives on the test's stack and must not be deleted by a release.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    float getTempo(double) override { return bpm; }
    float getTempoAtTime(double) override { return bpm; }
    // Uses 480 ticks to a quarter note. At 120 bpm one second gives 1 * 120 / 60 * 480 = 960
    // ticks, or two quarter notes.
    double secondsToPpq(double seconds) override { return seconds * bpm / 60.0 * 480.0; }
    double ppqToSeconds(double ticks) override { return ticks / 480.0 * 60.0 / bpm; }
    void setRehearsalTempo(float) override {}
    float getRehearsalTempo() override { return bpm; }
    void setRehearsalMode(bool) override {}
    bool isRehearsalMode() override { return false; }
    bool isChangePending() override { return false; }
    float bpm;
};

// A feed whose answers the test sets by hand. It also records how often and for which range
// segments were asked for.
class Feed : public QebContextFeed
{
public:
    bool snapshot(QebTransportSnapshot& out) QUIVRA_NONBLOCKING override
    {
        out = state;
        return true;
    }
    uint32 transformerChanges() override { return changes; }
    void segments(double from, double to, std::vector<QebTimeSegment>& out) override
    {
        ++refills;
        lastFrom = from;
        lastTo = to;
        // Hands out the whole list whatever range was asked for, so the source has to cope with
        // segments outside it.
        out = segmentList;
    }
    QebTransportSnapshot state;
    uint32 changes = 0;
    int refills = 0;
    double lastFrom = 0.0, lastTo = 0.0;
    std::vector<QebTimeSegment> segmentList;
};

TEST(QebContextSource, StateWordWithoutSignatureTrack)
{
    ConstantTempo tempo(120.0f);
    Feed feed;
    QebContextSource source;
    source.setFeed(&feed);
    // Without a tempo track nothing can be converted: fill fails and leaves the state word at 0.
    EXPECT_FALSE(source.fill()); // no tempo track
    EXPECT_EQ(source.getTemplate().state, 0u);

    // The snapshot has no signature track, so fill must leave these three values alone. They are
    // set to unusual numbers to make a change visible.
    source.getTemplate().timeSigNumerator = 7;
    source.getTemplate().timeSigDenominator = 8;
    source.getTemplate().barPositionMusic = 3.5;
    feed.state.tempo = &tempo;
    feed.state.sampleRate = 48000.0;
    feed.state.clockRunning = true;
    feed.state.cycleActive = true;
    feed.state.recording = true;
    feed.state.positionSamples = 48000;
    feed.state.leftLocator = 1.0;
    feed.state.rightLocator = 3.0;
    ASSERT_TRUE(source.fill());
    const ProcessContext& context = source.getTemplate();
    // The terms 2, 4 and 8 go with the three switches set above and vanish when those are cleared
    // further down. The rest, 0xD700 in sum, stays.
    EXPECT_EQ(context.state, 2u + 4 + 8 + 0x1700 + 0xC000);
    EXPECT_EQ(context.timeSigNumerator, 7);
    EXPECT_EQ(context.timeSigDenominator, 8);
    // The unary plus makes a temporary value, so the macro's reference binds to that and not to
    // the member itself.
    EXPECT_EQ(+context.barPositionMusic, 3.5);
    // 48000 samples at 48000 Hz are one second, which is 960 ticks or 2.0 quarter notes. The
    // locators are in seconds too, so 1.0 and 3.0 become 2.0 and 6.0.
    EXPECT_DOUBLE_EQ(+context.projectTimeMusic, 2.0);
    EXPECT_DOUBLE_EQ(+context.cycleStartMusic, 2.0);
    EXPECT_DOUBLE_EQ(+context.cycleEndMusic, 6.0);
    EXPECT_EQ(+context.tempo, 120.0);
    EXPECT_EQ(+context.sampleRate, 48000.0);

    feed.state.clockRunning = false;
    feed.state.cycleActive = false;
    feed.state.recording = false;
    ASSERT_TRUE(source.fill());
    EXPECT_EQ(source.getTemplate().state, 0x1700u + 0xC000);
}

// advance works out a later context from `from` without changing it, so each call starts again
// from the same base and the steps don't add up.
TEST(QebContextSource, AdvanceMovesARunningCopy)
{
    ProcessContext from{};
    from.state = ProcessContext::kPlaying;
    from.tempo = 120.0;
    from.sampleRate = 44100.0;
    from.projectTimeMusic = 8.0;
    from.barPositionMusic = 8.0;
    from.timeSigNumerator = 4;
    from.projectTimeSamples = 1000;
    ProcessContext copy{};
    ASSERT_TRUE(QebContextSource::advance(from, copy, 0.5));
    // 0.99999999996 quarter notes, not 1.
    EXPECT_EQ(+copy.projectTimeMusic, 8.0 + 0.5 * 120.0 * 0.016666666666);
    EXPECT_NE(+copy.projectTimeMusic, 9.0);
    EXPECT_EQ(+copy.projectTimeSamples, 1000 + 22050);
    // The new position is just under 9 and the bar runs from 8 to 12, so its start stays.
    EXPECT_EQ(+copy.barPositionMusic, 8.0);
    // Past the bar: the bar start moves on by one bar.
    ASSERT_TRUE(QebContextSource::advance(from, copy, 2.5));
    // 2.5 seconds are about 5 quarter notes, so the position is near 13 and past the end of the
    // bar at 12.
    EXPECT_EQ(+copy.barPositionMusic, 12.0);
    // Stopped: an exact copy.
    from.state = 0;
    // The copy still holds the moved values of the call before, so this also shows that they are
    // all overwritten.
    ASSERT_TRUE(QebContextSource::advance(from, copy, 0.5));
    EXPECT_EQ(+copy.projectTimeMusic, 8.0);
    EXPECT_EQ(+copy.projectTimeSamples, 1000);
}

// The frame rate is given as a whole number, with 29.97 as 30 and 23.976 as 24, and a flag tells
// of the difference.
TEST(QebContextSource, TimeCodeRateAndFlags)
{
    struct Case
    {
        int32 format;
        double rate;
        uint32 frames;
        uint32 flags;
    };
    const Case cases[] = {
        {TTimeDomain::kFrames2997, 29.97, 30, ProcessContext::kPullDownRate},
        {TTimeDomain::kFrames30Drop, 30.0, 30, ProcessContext::kDropFrame},
        {TTimeDomain::kFrames2997Drop, 29.97, 30, ProcessContext::kDropFrame | ProcessContext::kPullDownRate},
        {TTimeDomain::kFrames25, 25.0, 25, 0},
        {TTimeDomain::kFrames23976, 23.976, 24, ProcessContext::kPullDownRate},
    };
    ConstantTempo tempo(120.0f);
    Feed feed;
    feed.state.tempo = &tempo;
    feed.state.sampleRate = 44100.0;
    QebContextSource source;
    source.setFeed(&feed);
    // One source goes through all cases. The 25 frames case follows ones with flags set, so its 0
    // shows that the flags are built anew each time.
    for (const Case& c : cases)
    {
        feed.state.timeCodeFormat = c.format;
        feed.state.timeCodeRate = c.rate;
        feed.state.timeCodeOffsetFrames = 2.0;
        ASSERT_TRUE(source.fill());
        EXPECT_EQ(source.getTemplate().frameRate, c.frames) << c.format;
        EXPECT_EQ(source.getTemplate().frameRateFlags, c.flags) << c.format;
        // Two frames of 80 subframes each make 160, whatever the frame rate.
        EXPECT_EQ(source.getTemplate().smpteOffsetSubframes, 160);
    }
}

TEST(QebContextSource, MappingAndRefreshing)
{
    Feed feed;
    QebContextSource source;
    source.setFeed(&feed);
    // With no segments fetched yet, a time maps to itself.
    EXPECT_EQ(source.mapToProject(12.5), 12.5);

    feed.segmentList = {{0.0, 4.0, 10.0}};
    source.refresh(12.0);
    EXPECT_EQ(feed.refills, 1);
    // The range reaches three seconds to either side of the given time, here 12 - 3 and 12 + 3.
    EXPECT_EQ(feed.lastFrom, 9.0);
    EXPECT_EQ(feed.lastTo, 15.0);
    EXPECT_EQ(source.getCurrentList(), 0);
    // The segment is played at 10 and starts at project time 0, so 12.5 maps to 12.5 - 10 = 2.5.
    // The time 20 lies beyond it and comes back unchanged.
    EXPECT_EQ(source.mapToProject(12.5), 2.5);
    EXPECT_EQ(source.mapToProject(20.0), 20.0);

    source.refresh(13.0); // 1.0 s later, no change of the transformer
    EXPECT_EQ(feed.refills, 1);
    source.refresh(14.0); // 2.0 s after the last refill
    EXPECT_EQ(feed.refills, 2);
    EXPECT_EQ(source.getCurrentList(), 1);
    // A changed counter forces a refill at once, although only 0.1 s have passed since the last
    // one.
    feed.changes = 7;
    source.refresh(14.1);
    EXPECT_EQ(feed.refills, 3);
    // These three calls are far enough apart to refill each time. They use lists 3 and 4 and then
    // come round to 0.
    for (int i = 0; i < 3; ++i)
        source.refresh(20.0 + 2.0 * i);
    EXPECT_EQ(source.getCurrentList(), 0); // five lists in a ring
    source.refresh(0.5);
    // 0.5 - 3 would be negative, so the start is held at 0. The jump back in time also counts as a
    // reason to refill.
    EXPECT_EQ(feed.lastFrom, 0.0);
}

TEST(QebContextSource, MappedPositionWhileNotOffline)
{
    ConstantTempo tempo(60.0f);
    Feed feed;
    feed.state.tempo = &tempo;
    feed.state.sampleRate = 1000.0;
    feed.state.positionSamples = 12000;
    feed.segmentList = {{0.0, 4.0, 10.0}};
    QebContextSource source;
    source.setFeed(&feed);
    source.refresh(12.0);
    ASSERT_TRUE(source.fill());
    // 12000 samples at 1000 Hz are 12 s, which the segment maps to 2 s, or 2000 samples. At 60 bpm
    // that is also 2.0 quarter notes.
    EXPECT_EQ(+source.getTemplate().projectTimeSamples, 2000);
    EXPECT_DOUBLE_EQ(+source.getTemplate().projectTimeMusic, 2.0);
    feed.state.transportState = 1; // offline: no mapping
    ASSERT_TRUE(source.fill());
    EXPECT_EQ(+source.getTemplate().projectTimeSamples, 12000);
}

} // namespace

namespace
{

// A tempo track that counts its references and knows when it went.
class CountedTempo final : public ITempoTrack
{
public:
    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return uint32(++references); }
    // Only counts and never deletes, as the object is on the stack and the test reads the count
    // afterwards.
    uint32 release() override { return uint32(--references); }
    float getTempo(double) override { return 120.0f; }
    float getTempoAtTime(double) override { return 120.0f; }
    double secondsToPpq(double seconds) override { return seconds * 960.0; }
    double ppqToSeconds(double ticks) override { return ticks / 960.0; }
    void setRehearsalTempo(float) override {}
    float getRehearsalTempo() override { return 120.0f; }
    void setRehearsalMode(bool) override {}
    bool isRehearsalMode() override { return false; }
    bool isChangePending() override { return false; }
    int references = 1; // the test's own
};

} // namespace

// The audio thread reads the tempo track of its snapshot without a reference
// of its own: a track the transport replaced stays held while a block that
// took it is still running, however many updates pass meanwhile.
TEST(QebTransportContextFeed, AReplacedTempoTrackStaysWhileABlockStillReadsIt)
{
    // The feed isn't handed the transport, yet it reads the tempo track set here, so the transport
    // has to exist before the first update.
    auto* transport = new TGTransport;
    // Declared before the feed, so the feed is destroyed first and can still give back its
    // references.
    CountedTempo first, second;
    transport->setTempoTrack(&first);
    QebTransportContextFeed feed;
    feed.update();
    // Read before the transport gets the second track, so it is 1, the test's own reference, and
    // serves as the lower limit at the end.
    const int heldByTransport = second.references;
    QebTransportSnapshot block;
    ASSERT_TRUE(feed.snapshot(block));
    EXPECT_EQ(block.tempo, &first);

    transport->setTempoTrack(&second);
    // Read after the transport has switched to the second track, so what remains is the test's own
    // reference and what the feed holds.
    const int heldByFeed = first.references;
    for (int pass = 0; pass < 3; ++pass)
        feed.update();
    EXPECT_EQ(first.references, heldByFeed) << "the running block's track is still held by the feed";
    EXPECT_EQ(block.tempo->ppqToSeconds(960.0), 1.0);
    // Ends the block's use of the snapshot. Each successful snapshot needs this call, or the feed
    // would go on holding the track.
    feed.releaseSnapshot(block);

    feed.update();
    EXPECT_EQ(first.references, heldByFeed - 1) << "let go once no block reads it";
    // The old track was let go in the update before; this one makes the second track available to
    // the next block.
    feed.update();
    QebTransportSnapshot next;
    ASSERT_TRUE(feed.snapshot(next));
    EXPECT_EQ(next.tempo, &second) << "the next track is taken once the old one could go";
    feed.releaseSnapshot(next);
    EXPECT_GE(second.references, heldByTransport);
    // Takes the second track out of the transport before the stack object goes away.
    transport->setTempoTrack(nullptr);
    transport->releaseRef();
}
