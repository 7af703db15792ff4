#include "transport/tempo/tlocaltempotrack.h"

#include <gtest/gtest.h>

using namespace Veltraxon;

namespace
{

TTempoTab* tab(float secondsPerQuarter, double time, double position, int32 type = TTempoTab::kJump)
{
    return new TTempoTab(secondsPerQuarter, time, position, type);
}

} // namespace

TEST(TLocalTempoTrack, ANewTrackCountsAtTheFixedTempo)
{
    TLocalTempoTrack track;
    EXPECT_EQ(track.secondsToPpq(1.0), 960.0);
    EXPECT_EQ(track.ppqToSeconds(480.0), 0.5);
    EXPECT_EQ(track.getTempo(12345.0), 120.0f);
    EXPECT_EQ(track.getTempoAtTime(3.0), 120.0f);
    EXPECT_FALSE(track.hasTempoChanges());
    EXPECT_FALSE(track.isChangePending());

    track.setTempo(0.0f);
    track.setRehearsalTempo(0.0f);
    EXPECT_EQ(track.getRehearsalTempo(), 120.0f);
    track.setTempo(60.0f);
    EXPECT_EQ(track.secondsToPpq(1.0), 480.0);
}

TEST(TLocalTempoTrack, JumpPointsAndTheLastPoint)
{
    TLocalTempoTrack track;
    track.addTab(tab(0.5f, 0.0, 0.0));
    track.addTab(tab(1.0f, 2.0, 1920.0));
    EXPECT_TRUE(track.hasTempoChanges());
    EXPECT_EQ(track.secondsToPpq(1.0), 960.0);
    EXPECT_EQ(track.ppqToSeconds(2400.0), 3.0); // 2 + 480 x 1.0 / 480
    EXPECT_EQ(track.ppqToSeconds(960.0), 1.0);

    // Inside a segment ticks are rounded to a thousandth; after the last
    // point they are not.
    EXPECT_DOUBLE_EQ(track.secondsToPpq(0.0001234), 0.118);
    EXPECT_DOUBLE_EQ(track.secondsToPpq(2.0001234), 1920.0 + 0.0001234 * 480.0);

    TLocalTempoTrack single;
    single.addTab(tab(0.5f, 0.0, 0.0));
    EXPECT_EQ(single.secondsToPpq(2.0), 1920.0);
}

TEST(TLocalTempoTrack, ZeroAndNegativeTimesUseTheFixedTempo)
{
    TLocalTempoTrack track;
    track.addTab(tab(1.0f, -10.0, 0.0)); // 60 beats per minute from -10 s on
    EXPECT_EQ(track.secondsToPpq(0.0), 0.0);
    EXPECT_EQ(track.secondsToPpq(-1.0), -960.0);
    EXPECT_EQ(track.secondsToPpq(1.0), 11.0 * 480.0);
    EXPECT_EQ(track.ppqToSeconds(-480.0), -0.5);
    // Tick 0 lies on the point, so the points apply.
    EXPECT_EQ(track.ppqToSeconds(0.0), -10.0);
}

TEST(TLocalTempoTrack, FixedModeIgnoresThePoints)
{
    TLocalTempoTrack track;
    track.addTab(tab(1.0f, 0.0, 0.0));
    EXPECT_EQ(track.secondsToPpq(1.0), 480.0);
    track.setRehearsalMode(true);
    EXPECT_TRUE(track.isRehearsalMode());
    EXPECT_EQ(track.secondsToPpq(1.0), 960.0);
    EXPECT_EQ(track.ppqToSeconds(960.0), 1.0);
}

// Reference values from tests/transport/data/tempo_ramps.py, which integrates
// 60 / tempo(tick) numerically over the map 120 BPM at 0, ramp to 240 BPM at
// 1920, ramp down to 60 BPM at 3840.
TEST(TLocalTempoTrack, RampsMatchTheNumericalIntegral)
{
    TLocalTempoTrack track;
    track.addTab(tab(0.5f, 0.0, 0.0));
    track.addTab(tab(0.25f, 1.386294361120, 1920.0, TTempoTab::kRamp));
    track.addTab(tab(1.0f, 3.234686842613, 3840.0, TTempoTab::kRamp));

    const struct
    {
        double ticks;
        double seconds;
    } toSeconds[] = {
        {480.0, 0.446287102628},  {960.0, 0.810930216216},  {1920.0, 1.386294361120},
        {2500.0, 1.728841579500}, {3840.0, 3.234686842613}, {4320.0, 4.234686842612},
    };
    for (const auto& test : toSeconds)
        EXPECT_NEAR(track.ppqToSeconds(test.ticks), test.seconds, 1e-9) << test.ticks;

    const struct
    {
        double seconds;
        double ticks;
    } toTicks[] = {
        {0.25, 255.645030}, {1.0, 1245.544840}, {2.0, 2864.365063}, {3.0, 3716.828094}, {3.5, 3967.350316},
    };
    for (const auto& test : toTicks)
        EXPECT_NEAR(track.secondsToPpq(test.seconds), test.ticks, 0.0006) << test.seconds;
}

TEST(TLocalTempoTrack, DegenerateSegments)
{
    // A constant ramp (same tempo at both ends) counts like a jump segment.
    TLocalTempoTrack flat;
    flat.addTab(tab(0.5f, 0.0, 0.0));
    flat.addTab(tab(0.5f, 2.0, 1920.0, TTempoTab::kRamp));
    EXPECT_DOUBLE_EQ(flat.secondsToPpq(1.0), 960.0);
    EXPECT_DOUBLE_EQ(flat.ppqToSeconds(960.0), 1.0);

    // A ramp onto a point at the same tick has no line; the segment counts
    // as a jump instead of dividing by zero. (Of two points at one tick the
    // later added sorts first.)
    TLocalTempoTrack stacked;
    stacked.addTab(tab(0.25f, 1.0, 0.0, TTempoTab::kRamp));
    stacked.addTab(tab(0.5f, 0.0, 0.0));
    EXPECT_EQ(stacked.secondsToPpq(0.5), 480.0);

    // An unknown segment type falls back to 120 beats per minute from 0.
    TLocalTempoTrack unknown;
    unknown.addTab(tab(1.0f, 1.0, 0.0));
    unknown.addTab(tab(1.0f, 9.0, 1920.0, 7));
    EXPECT_EQ(unknown.secondsToPpq(2.0), 2.0 / 120.0 * 480.0);
    EXPECT_EQ(unknown.ppqToSeconds(480.0), 120.0);
}

TEST(TLocalTempoTrack, PointsAreKeptInTickOrder)
{
    TLocalTempoTrack track;
    track.addTab(tab(1.0f, 2.0, 1920.0));
    track.addTab(tab(0.5f, 0.0, 0.0));
    EXPECT_EQ(track.secondsToPpq(1.0), 960.0);

    const TTempoTab a(0.5f, 1.0, 480.0, 0);
    const TTempoTab same(0.5f, 1.0, 480.0, 0);
    const TTempoTab later(0.5f, 1.0, 960.0, 0);
    const TTempoTab otherType(0.5f, 1.0, 480.0, 1);
    EXPECT_EQ(a.compare(&same), 0);
    EXPECT_EQ(a.compare(&later), -1);
    EXPECT_EQ(later.compare(&a), 1);
    EXPECT_EQ(a.compare(&otherType), -1); // not equal, not later
}

TEST(TLocalTempoTrack, ACloneCopiesTempoModeAndPoints)
{
    TLocalTempoTrack track;
    track.setTempo(90.0f);
    track.addTab(tab(1.0f, 0.0, 0.0));
    track.addTab(tab(0.5f, 1.0, 480.0));
    CmObject* copy = track.clone();
    auto* clone = static_cast<TLocalTempoTrack*>(copy);
    EXPECT_EQ(clone->getRehearsalTempo(), 90.0f);
    EXPECT_EQ(clone->countTabs(), 2);
    EXPECT_EQ(clone->secondsToPpq(2.0), 1440.0);
    copy->releaseRef();

    void* face = nullptr;
    ASSERT_EQ(track.queryInterface(ITempoTrack::iid, &face), kResultOk);
    EXPECT_EQ(face, static_cast<ITempoTrack*>(&track));
    EXPECT_EQ(track.getRefCount(), 2);
    static_cast<ITempoTrack*>(face)->release();
}
