/*
 * Checks how a cycle transformer maps ever-growing running time onto project time between two
 * locators. A base joins a running time to a project position, and the difference between them is
 * the offset of a slice. With the left locator first, playback loops; with the locators reversed,
 * it jumps over the range between them; otherwise time passes straight through. An interval that
 * crosses a locator comes back as two slices, flagged where the pass ends and where the next one
 * starts.
 */
#include "transport/transformer/tcycletransformer.h"

#include <gtest/gtest.h>

namespace
{

TTime seconds(double value)
{
    return TTime(TTimeDomain::secondsDomain, value);
}

// A cycle transformer re-based on locators, running time and position.
struct Cycle
{
    Cycle(double left, double right, double running, double position, bool on = true)
    {
        TCycleTransformer::Base base;
        base.left = seconds(left);
        base.right = seconds(right);
        base.runningTime = running;
        base.position = position;
        base.cycleOn = on;
        // Forced, so that the base is taken whether or not it differs from the fresh transformer's
        // state.
        transformer.reset(base, true);
    }

    TProjectSlices slices(double from, double to, const TTimeDomain& domain = TTimeDomain::secondsDomain)
    {
        TProjectSlices result(0, 10);
        // A failure is recorded here but doesn't stop the test, so callers check the count before
        // they use a slice.
        EXPECT_TRUE(transformer.getSlices(from, to, domain, result));
        return result;
    }

    TCycleTransformer transformer;
};

void expectSlice(const TProjectSlice& slice, double start, double end, double offset, double rangeEnd,
                 int32 flags)
{
    EXPECT_NEAR(slice.projectStart, start, 1e-9);
    EXPECT_NEAR(slice.projectEnd, end, 1e-9);
    EXPECT_NEAR(slice.offset, offset, 1e-9);
    // Times allow for rounding, but the range end and the flags have to match exactly.
    EXPECT_EQ(slice.rangeEnd, rangeEnd);
    EXPECT_EQ(slice.flags, flags);
}

} // namespace

TEST(TCycleTransformer, ALoopWrapsAtTheRightLocator)
{
    Cycle cycle(4.0, 8.0, 0.0, 0.0);
    EXPECT_EQ(cycle.transformer.getMode(), TCycleTransformer::kLoop);
    // The interval is cut at 8. The second part begins again at 4 with offset 4, one loop length,
    // since running 8 minus project 4 is 4.
    TProjectSlices slices = cycle.slices(7.99, 8.01);
    ASSERT_EQ(slices.count(), 2);
    expectSlice(*slices.at(0), 7.99, 8.0, 0.0, 8.0, TProjectSlice::kEndsLoop);
    expectSlice(*slices.at(1), 4.0, 4.01, 4.0, 8.0, TProjectSlice::kStartsLoop);

    // Running 12 is the end of the second pass and gives the right locator, 8, not the left one.
    // Running 13 is 1 s into the third pass, so 13 - 8 = 5.
    EXPECT_EQ(cycle.transformer.toProjectTime(12.0, TTimeDomain::secondsDomain), 8.0); // exact multiple
    EXPECT_EQ(cycle.transformer.toProjectTime(13.0, TTimeDomain::secondsDomain), 5.0);
    EXPECT_EQ(cycle.transformer.toProjectTime(6.0, TTimeDomain::secondsDomain), 6.0);

    // A start beyond the loop is folded into it first.
    slices = cycle.slices(13.0, 13.5);
    ASSERT_EQ(slices.count(), 1);
    expectSlice(*slices.at(0), 5.0, 5.5, 8.0, 8.0, 0);
}

TEST(TCycleTransformer, ReversedLocatorsSkipTheRange)
{
    Cycle cycle(8.0, 4.0, 0.0, 0.0);
    EXPECT_EQ(cycle.transformer.getMode(), TCycleTransformer::kReversed);
    TProjectSlices slices = cycle.slices(3.99, 4.01);
    ASSERT_EQ(slices.count(), 2);
    expectSlice(*slices.at(0), 3.99, 4.0, 0.0, 4.0, TProjectSlice::kEndsLoop);
    // At running 4 playback jumps ahead to 8, so the offset is 4 - 8 = -4 and running 5 gives 9.
    // The range end is 0 because no further jump lies ahead.
    expectSlice(*slices.at(1), 8.0, 8.01, 0.0 + (4.0 - 8.0), 0.0, TProjectSlice::kStartsLoop);
    EXPECT_EQ(cycle.transformer.toProjectTime(5.0, TTimeDomain::secondsDomain), 9.0);
    EXPECT_EQ(cycle.transformer.toProjectTime(3.0, TTimeDomain::secondsDomain), 3.0);
}

TEST(TCycleTransformer, NoLoopWithoutTheSwitchCloseLocatorsOrFromBehind)
{
    const struct
    {
        double left, right, position;
        bool on;
    } cases[] = {
        {4.0, 8.0, 0.0, false}, // switched off
        {4.0, 4.04, 0.0, true}, // within 0.05 s
        {4.0, 3.96, 0.0, true},
        {4.0, 8.0, 9.0, true}, // started behind the right locator
    };
    for (const auto& test : cases)
    {
        Cycle cycle(test.left, test.right, 0.0, test.position, test.on);
        EXPECT_EQ(cycle.transformer.getMode(), TCycleTransformer::kNoCycle)
            << test.right << " " << test.position;
        EXPECT_FALSE(cycle.transformer.isCycleEnabled());
        TProjectSlices slices = cycle.slices(10.0, 10.5);
        ASSERT_EQ(slices.count(), 1);
        // Running time 0 lies at the base position, so running 10 is simply 10 plus that position:
        // 19 when started at 9. A range end of 0 marks that no loop end is coming.
        EXPECT_NEAR(slices.at(0)->projectStart, 10.0 + test.position, 1e-9);
        EXPECT_EQ(slices.at(0)->rangeEnd, 0.0);
    }
}

TEST(TCycleTransformer, ReBasingCountsChangesAndKeepsTheOffset)
{
    TCycleTransformer transformer;
    TCycleTransformer::Base base;
    base.left = seconds(1.0);
    base.right = seconds(2.0);
    base.runningTime = 5.0;
    base.position = 1.5;
    base.cycleOn = true;
    transformer.reset(base, false);
    // Even unforced, the first reset counts as a change, because its locators and switch differ
    // from those of a fresh transformer.
    EXPECT_EQ(transformer.getChangeCount(), 1);
    // Nothing changed: the offset (3.5) stays although the times moved.
    base.runningTime = 9.0;
    transformer.reset(base, false);
    EXPECT_EQ(transformer.getChangeCount(), 1);
    // With the old offset 5 - 1.5 = 3.5, running 4.6 is project 1.1.
    EXPECT_NEAR(transformer.toProjectTime(4.6, TTimeDomain::secondsDomain), 1.1, 1e-12);
    // Forced, it takes the new base.
    transformer.reset(base, true);
    EXPECT_EQ(transformer.getChangeCount(), 2);
    // The forced base has offset 9 - 1.5 = 7.5, so 9.1 now gives 1.6.
    EXPECT_NEAR(transformer.toProjectTime(9.1, TTimeDomain::secondsDomain), 1.6, 1e-12);
}

TEST(TCycleTransformer, SamplesAreWhole)
{
    Cycle cycle(4.0, 8.0, 0.0, 0.0);
    const TTimeDomain samples(TTimeDomain::kSamples, 10.0);
    // At 10 samples a second the locators are 40 and 80. Folding 95.4 back by one length of 40
    // gives 55.4, and the result is the whole sample 55.
    EXPECT_EQ(cycle.transformer.toProjectTime(95.4, samples), 55.0);
    TProjectSlices slices = cycle.slices(79.0, 81.0, samples);
    ASSERT_EQ(slices.count(), 2);
    expectSlice(*slices.at(0), 79.0, 80.0, 0.0, 80.0, TProjectSlice::kEndsLoop);
    expectSlice(*slices.at(1), 40.0, 41.0, 40.0, 80.0, TProjectSlice::kStartsLoop);
}
