// Pitch ratios: octaves within the rounding of twelve steps, the nearest
// semitone and the cents left over, midpoints going to the side nearer
// zero, and ratios that are no ratios answering 0 instead of looping.

#include "audio/dsp/pitchratio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(PitchRatio, StepsMakeOctaves)
{
    // Twelve multiplications each round once at most.
    const double rounding = 12.0 * std::numeric_limits<double>::epsilon();
    EXPECT_NEAR(semitonesToRatio(12), 2.0, 2.0 * rounding);
    EXPECT_NEAR(semitonesToRatio(-12), 0.5, 0.5 * rounding);
    EXPECT_EQ(semitonesToRatio(0), 1.0);
    EXPECT_EQ(centsToRatio(0), 1.0);
    EXPECT_NEAR(centsToRatio(1200), 2.0, 1e-9);
    EXPECT_NEAR(ratioFromSemitonesAndCents(7, 2), semitonesToRatio(7) * centsToRatio(2), 0.0);
}

TEST(PitchRatio, RatiosToSemitonesAndCents)
{
    struct Case
    {
        double ratio;
        int32 semitones;
        int32 cents;
    };
    const double twoAndThirty = semitonesToRatio(2) * centsToRatio(30);
    const double downAndForty = semitonesToRatio(-3) * centsToRatio(-40);
    const Case cases[] = {
        {1.0, 0, 0},
        {1.5, 7, 2},
        {twoAndThirty, 2, 30},
        {downAndForty, -3, -40},
        {2.0, 12, 0},
        {0.25, -24, 0},
        // Exactly on the semitone midpoints (50.7 and -49.3 cents): no
        // semitone, the side nearer zero.
        {1.0297315471796478, 0, 51},
        {0.9719371563408468, 0, -49},
        // No ratio at all: 0, and the call returns.
        {0.0, 0, 0},
        {-2.0, 0, 0},
        {std::numeric_limits<double>::infinity(), 0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ratioToSemitones(c.ratio), c.semitones) << c.ratio;
        EXPECT_EQ(ratioToCents(c.ratio), c.cents) << c.ratio;
    }
}
