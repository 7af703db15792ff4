// The bar-line helpers of the signature track, against its own bar lookup.
#include "model/tempo/mtempotrackevent.h"

#include "model/tempo/msignaturetracknode.h"

#include <gtest/gtest.h>

using Veltraxon::BarBeatPosition;

namespace
{

// 4/4 from 0, 3/4 from bar 2 (3840), 6/8 from 5000, inside the first 3/4 bar.
MSignatureTrackEvent* changingTrack()
{
    // The caller gets the only reference and has to release it.
    auto* track = new MSignatureTrackEvent;
    MSignatureTrackNode* node = track->getSignatureNode();
    for (auto [position, numerator, denominator] :
         {std::tuple<int64, int16, int16>{0, 4, 4}, {3840, 3, 4}, {5000, 6, 8}})
    {
        auto* event = new MTimeSignatureEvent(position, numerator, denominator);
        // Going straight to the node's list skips the rules that keep signatures on bar lines.
        // That is how the 6/8 can stand at 5000, in the middle of a bar.
        node->getEvents().insertSorted(event);
        node->afterInsert(event);
    }
    // Called once, after the last event is in and has had its afterInsert.
    node->publish();
    return track;
}

} // namespace

TEST(SignatureBars, BarLinesFollowTheSignatureChanges)
{
    MSignatureTrackEvent* track = changingTrack();
    // The second argument of getBarPosition picks the column: 0 nearest, 1 at or before, 2 at or
    // after. On a bar line all three give that line. A tie goes to the earlier line: the shortened
    // bar from 3840 to 5000 has its middle at 4420, which gives 3840, while 4421 gives 5000. Bars
    // of 6/8 have 6 * 240 = 1440 ticks, so lines follow at 6440 and 7880. Positions before 0 give
    // 0.
    const struct
    {
        double ticks;
        int64 nearest, before, next;
    } cases[] = {
        {0, 0, 0, 0},
        {1, 0, 0, 1920},
        {959, 0, 0, 1920},
        {961, 1920, 0, 1920},
        {1920, 1920, 1920, 1920},
        {3839.5, 3840, 1920, 3840},
        {3840, 3840, 3840, 3840},
        // The 3/4 bar from 3840 ends early, at 5000, where 6/8 starts.
        {4000, 3840, 3840, 5000},
        {4420, 3840, 3840, 5000},
        {4421, 5000, 3840, 5000},
        {4999, 5000, 3840, 5000},
        {5000, 5000, 5000, 5000},
        {5100, 5000, 5000, 6440},
        {6440 + 720, 6440, 6440, 7880},
        {6440 + 721, 7880, 6440, 7880},
        {-10, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(track->getBarPosition(c.ticks, 0), c.nearest) << c.ticks;
        EXPECT_EQ(track->getBarPosition(c.ticks, 1), c.before) << c.ticks;
        EXPECT_EQ(track->getBarPosition(c.ticks, 2), c.next) << c.ticks;
    }
    // Every position agrees with the bar lookup.
    for (double ticks = 0; ticks < 12000; ticks += 37.5)
    {
        BarBeatPosition info;
        ASSERT_TRUE(track->getBarInfo(ticks, info));
        EXPECT_EQ(track->getBarPosition(ticks, 1), int64(info.barStart)) << ticks;
        // The bar's end is the next line except on a line itself, which counts as its own next
        // line.
        EXPECT_EQ(track->getBarPosition(ticks, 2),
                  ticks == double(info.barStart) ? int64(info.barStart) : int64(info.barEnd))
            << ticks;
        const MSignatureTrackEvent::SignatureAt at = track->getSignatureAt(ticks);
        EXPECT_EQ(at.position, int64(info.signaturePosition)) << ticks;
        EXPECT_EQ(at.numerator, int16(info.numerator)) << ticks;
        EXPECT_EQ(at.denominator, int16(info.denominator)) << ticks;
        // The quarter-note form is the same lookup.
        EXPECT_DOUBLE_EQ(track->findBarPosition(ticks / 480.0, 1), double(info.barStart) / 480.0) << ticks;
    }
    // 8.5 quarters are 4080 ticks, inside the shortened bar: its start at 3840 is 8 quarters, and
    // its end at 5000 is not a whole number of them.
    EXPECT_DOUBLE_EQ(track->findBarPosition(8.5, 1), 8.0);
    EXPECT_DOUBLE_EQ(track->findBarPosition(8.5, 2), 5000.0 / 480.0);
    EXPECT_DOUBLE_EQ(track->findBarPosition(8.0, 2), 8.0);
    track->releaseRef();
}

TEST(SignatureBars, WithoutSignaturesBarsAreFourFour)
{
    auto* track = new MSignatureTrackEvent;
    // An empty track answers with 4/4 from 0 here, whereas getBarInfo fails on one.
    const MSignatureTrackEvent::SignatureAt at = track->getSignatureAt(5000);
    EXPECT_EQ(at.position, 0);
    EXPECT_EQ(at.numerator, 4);
    EXPECT_EQ(at.denominator, 4);
    // 5000 lies in the bar from 3840 to 5760, past its middle at 4800, so the nearest line is the
    // later one.
    EXPECT_EQ(track->getBarPosition(5000, 1), 3840);
    EXPECT_EQ(track->getBarPosition(5000, 2), 5760);
    EXPECT_EQ(track->getBarPosition(5000, 0), 5760);
    track->releaseRef();
}
