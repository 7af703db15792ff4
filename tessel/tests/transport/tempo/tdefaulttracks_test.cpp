/*
 * Checks the tempo and signature tracks that the host class registry hands out by interface id,
 * then the bar arithmetic of the signature track on its own. The registry tests need the
 * registrars run first and share one static availability switch. The arithmetic tests build their
 * own track and count 480 ticks to a quarter note, with bars and beats numbered from 0.
 */
#include "transport/tempo/tdefaulttracks.h"

#include "base/notify/fhostclasses.h"
#include "transport/tempo/tlocaltempotrack.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Veltraxon;

namespace
{

// The records are packed: their fields are copied before a reference binds.
template <class T>
T copy(T value)
{
    return value;
}

// Returns a pointer the caller must release, or null when the host has no instance or the instance
// lacks the interface. The query adds its own reference, so dropping the first one leaves the
// caller with exactly one.
template <class Interface>
Interface* hostInstance()
{
    FUnknown* unknown = FHostClasses::getInstance(Interface::iid);
    if (!unknown) return nullptr;
    void* found = nullptr;
    const tresult result = unknown->queryInterface(Interface::iid, &found);
    unknown->release();
    return result == kResultOk ? static_cast<Interface*>(found) : nullptr;
}

class TDefaultTracksTest : public testing::Test
{
protected:
    void SetUp() override { FHostClasses::runRegistrars(); }
};

} // namespace

TEST_F(TDefaultTracksTest, TheHostMakesA120BpmTempoTrackAndA44SignatureTrack)
{
    ITempoTrack* tempo = hostInstance<ITempoTrack>();
    ASSERT_NE(tempo, nullptr);
    EXPECT_NE(CmObject::castFromUnknown(tempo, "TLocalTempoTrack"), nullptr);
    // 120 quarters a minute are 2 a second, and 2 x 480 = 960.
    EXPECT_EQ(tempo->secondsToPpq(1.0), 960.0);
    tempo->release();

    ISignatureTrack* signature = hostInstance<ISignatureTrack>();
    ASSERT_NE(signature, nullptr);
    BarBeatPosition info;
    ASSERT_TRUE(signature->getBarInfo(1920.0, info));
    EXPECT_EQ(copy(info.numerator), 4);
    EXPECT_EQ(copy(info.denominator), 4);
    signature->release();

    ISignatureTrackObsolete* obsolete = hostInstance<ISignatureTrackObsolete>();
    ASSERT_NE(obsolete, nullptr);
    EXPECT_EQ(obsolete->barToPpq32(1, 0, 0.0), 1920.0);
    obsolete->release();
}

TEST_F(TDefaultTracksTest, SwitchedOffTheHostAnswersNoTracks)
{
    TDefaultTracks::setAvailable(false);
    EXPECT_EQ(FHostClasses::getInstance(ITempoTrack::iid), nullptr);
    EXPECT_EQ(FHostClasses::getInstance(ISignatureTrack::iid), nullptr);
    // The switch is static and outlives this test, so it must go back on for the others.
    TDefaultTracks::setAvailable(true);
    EXPECT_TRUE(TDefaultTracks::isAvailable());
}

TEST(TDefaultSignatureTrack, BarInfo)
{
    TDefaultSignatureTrack track;
    // Bars are floored, not cut towards zero: -1920.25 falls in bar -2, which starts at -3840, and
    // the remaining 1919.75 ticks are 3 beats (1440) and 479.75 ticks. Beat and tick therefore
    // stay non-negative before 0 as well.
    const struct
    {
        double position;
        int64 barStart, barEnd, bar;
        int32 beat;
        double tick;
    } cases[] = {
        {4321.5, 3840, 5760, 2, 1, 1.5},         {0.0, 0, 1920, 0, 0, 0.0},
        {-480.0, -1920, 0, -1, 3, 0.0},          {-1920.0, -1920, 0, -1, 0, 0.0},
        {-1920.25, -3840, -1920, -2, 3, 479.75}, {-480.5, -1920, 0, -1, 2, 479.5},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.position);
        BarBeatPosition info;
        ASSERT_TRUE(track.getBarInfo(test.position, info));
        EXPECT_EQ(copy(info.barStart), test.barStart);
        EXPECT_EQ(copy(info.barEnd), test.barEnd);
        EXPECT_EQ(copy(info.bar), test.bar);
        EXPECT_EQ(copy(info.beat), test.beat);
        EXPECT_DOUBLE_EQ(copy(info.tick), test.tick);
        EXPECT_EQ(copy(info.signaturePosition), 0);
        // Before 0 the next signature is the one at 0; from 0 on there is none, shown by the
        // largest int64.
        EXPECT_EQ(copy(info.nextSignaturePosition),
                  test.position < 0 ? 0 : std::numeric_limits<int64>::max());
        // The parts add up to the position.
        EXPECT_DOUBLE_EQ(double(info.barStart) + info.beat * 480.0 + info.tick, test.position);
    }
}

TEST(TDefaultSignatureTrack, TheOneSignatureCanBeSetAtZeroOnly)
{
    TDefaultSignatureTrack track;
    EXPECT_EQ(track.setSignature(0, 3, 4), 0);
    BarBeatPosition info;
    ASSERT_TRUE(track.getBarInfo(1440.0, info));
    EXPECT_EQ(copy(info.bar), 1);
    EXPECT_EQ(copy(info.barEnd), 2880);
    EXPECT_EQ(copy(info.numerator), 3);
    EXPECT_EQ(track.barToPpq(2, 1, 10.0), 2880.0 + 480.0 + 10.0);

    // Each of these is ignored and 3/4 stays: a position other than 0, a zero numerator, a zero
    // denominator, and a denominator of 4000, whose beat would be under one tick (1920 / 4000).
    track.setSignature(1920, 7, 8);
    track.setSignature(0, 0, 4);
    track.setSignature(0, 4, 0);
    track.setSignature(0, 4, 4000);
    EXPECT_EQ(track.getNumerator(), 3);
    EXPECT_EQ(track.getDenominator(), 4);

    track.setSignature32(0, 6, 8); // a bar of 6 x 240 ticks
    EXPECT_EQ(track.barToPpq(1, 0, 0.0), 1440.0);
}

// The second argument picks the rule. With 0 the nearest bar wins; with 1 it is the bar start at
// or before the position, so 3800 gives 1920; with 2 the third argument is a reach after the bar
// start: 2000 is 80 past 1920 and falls back, 2100 is 180 past and goes on to 3840.
TEST(TDefaultSignatureTrack, SnapToBar)
{
    TDefaultSignatureTrack track;
    EXPECT_EQ(track.snapToBar(2880, 0, 0), 1920); // exactly half a bar rounds down
    EXPECT_EQ(track.snapToBar(2881, 0, 0), 3840);
    EXPECT_EQ(track.snapToBar(2000, 2, 100), 1920);
    EXPECT_EQ(track.snapToBar(2100, 2, 100), 3840);
    EXPECT_EQ(track.snapToBar(3800, 1, 0), 1920);
    EXPECT_EQ(track.snapToBar(-5, 0, 0), 0);
    EXPECT_EQ(track.snapToBar32(2881, 0, 0), 3840);
}

TEST(TDefaultSignatureTrack, TheThirtyTwoBitRecordFailsWhereValuesDoNotFit)
{
    TDefaultSignatureTrack track;
    BarBeatPosition32 info;
    ASSERT_TRUE(track.getBarInfo32(4321.5, info));
    EXPECT_EQ(copy(info.barStart), 3840);
    EXPECT_EQ(copy(info.bar), 2);
    EXPECT_EQ(copy(info.beat), 1);
    EXPECT_FALSE(track.getBarInfo32(1.0e13, info));
    EXPECT_FALSE(track.getBarInfo32(-3840.0, info)); // its bar ends before 0
    BarBeatPosition wide;
    EXPECT_FALSE(track.getBarInfo(1.0e19, wide)); // the tick count overflows
}
