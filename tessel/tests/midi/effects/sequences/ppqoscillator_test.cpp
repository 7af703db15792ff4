/*
 * Checks the values a PpqOscillator gives over its period, the grid of its steps, and its stored
 * forms. Length, density and start position set the period and the grid, while the ping-pong
 * shapes also depend on a direction that nextCycle() turns. Tests therefore call getValue() and
 * nextCycle() in a fixed order, and the shape table builds a new oscillator for each case.
 */
#include "midi/effects/sequences/ppqoscillator.h"

#include "../effecttesting.h"

#include <gtest/gtest.h>

using namespace EffectTesting;

TEST(PpqOscillator, ShapesOverOnePeriod)
{
    struct Case
    {
        int32 type;
        double at;
        // Results are cut, not rounded: the ramp at 960 is 127 / 2 = 63.5 and gives 63. The sine
        // swings 63 around 63, so it peaks at 126.
        int32 value;
    };
    // 0..127, period 1920 from 0.
    const Case cases[] = {
        {PpqOscillator::kRampUp, 0.0, 0},
        {PpqOscillator::kRampUp, 960.0, 63},
        {PpqOscillator::kRampUp, 1919.0, 126},
        {PpqOscillator::kRampUp, 1920.0, 0},
        {PpqOscillator::kRampDown, 0.0, 127},
        {PpqOscillator::kRampDown, 960.0, 63},
        {PpqOscillator::kTriangle, 480.0, 63},
        {PpqOscillator::kTriangle, 1440.0, 63},
        {PpqOscillator::kPulse, 960.0, 0},
        {PpqOscillator::kPulse, 961.0, 127},
        {PpqOscillator::kSine, 0.0, 63},
        {PpqOscillator::kSine, 480.0, 126},
        {PpqOscillator::kSine, 1440.0, 0},
        {PpqOscillator::kSineFadeIn, 0.0, 63},
        {PpqOscillator::kSineFadeOut, 480.0, 118},
        {PpqOscillator::kRampDownShort, 0.0, 126},
        {PpqOscillator::kFromCentre, 960.0, 94},
        {PpqOscillator::kToCentre, 0.0, 0},
        {99, 100.0, 0},
    };
    for (const Case& c : cases)
    {
        PpqOscillator oscillator(c.type, 1920, 120, 0, 127, 0.0);
        EXPECT_EQ(oscillator.getValue(c.at), c.value) << "type " << c.type << " at " << c.at;
    }
    PpqOscillator random(PpqOscillator::kRandom, 1920, 120, 0, 100, 0.0);
    // The queued draws are used in order: the largest gives the upper bound 100 and 0 the lower
    // one. Reading the same position twice draws twice.
    FixedRandom draws;
    draws.push(2147483647);
    draws.push(0);
    EXPECT_EQ(random.getValue(10.0), 100);
    EXPECT_EQ(random.getValue(10.0), 0);
}

TEST(PpqOscillator, GridDirectionsAndDividers)
{
    // The grid is counted from the start position 60: 60, 180, 300. Without a tolerance, 179.9999
    // would give 180, practically the same point again.
    PpqOscillator oscillator(PpqOscillator::kRampUp, 1920, 120, 0, 127, 60.0);
    EXPECT_EQ(oscillator.getNextStep(180.0), 300.0) << "on the grid: the next point";
    EXPECT_EQ(oscillator.getNextStep(179.9999), 300.0) << "just below counts as on it";
    EXPECT_EQ(oscillator.getNextStep(200.0), 300.0);

    PpqOscillator pingPong(PpqOscillator::kPingPongUp, 1920, 120, 0, 127, 0.0);
    // A quarter of the period gives 127 / 4, cut to 31. After the turn the same position reads 127
    // * 3 / 4, cut to 95, and the second nextCycle() reports the full round.
    EXPECT_EQ(pingPong.getValue(480.0), 31);
    EXPECT_FALSE(pingPong.nextCycle());
    EXPECT_EQ(pingPong.getValue(480.0), 95) << "falling the second period";
    EXPECT_TRUE(pingPong.nextCycle());
    PpqOscillator down(PpqOscillator::kPingPongDown, 1920, 120, 0, 127, 0.0);
    EXPECT_EQ(down.getDirection(), -1);
    EXPECT_TRUE(PpqOscillator(PpqOscillator::kSine, 10, 1, 0, 1, 0.0).nextCycle());

    // Zero dividers from a file or a careless caller: never a division by 0.
    PpqOscillator broken;
    EXPECT_EQ(broken.getDirection(), 1);
    EXPECT_EQ(broken.getLength(), 1);
    EXPECT_EQ(broken.getValue(100.0), 0);
    // 5.0 to 6.0 shows that the default density acts as 1.
    EXPECT_EQ(broken.getNextStep(5.0), 6.0);
    FAttributes zeros;
    zeros.setInt("type", 1);
    zeros.setInt("length", 0);
    zeros.setInt("density", -5);
    zeros.setFloat("fadeWidth", 0.0);
    // Starts from valid dividers, so the values of 1 below come from the restore.
    PpqOscillator restored(PpqOscillator::kRampUp, 1920, 120, 0, 127, 0.0);
    restored.restoreAttributes(zeros);
    EXPECT_EQ(restored.getLength(), 1);
    EXPECT_EQ(restored.getDensity(), 1);
    EXPECT_EQ(restored.getValue(7.0), 0);
    PpqOscillator assigned;
    assigned = PpqOscillator(PpqOscillator::kRampDown, 0, 0, 0, 127, 0.0);
    EXPECT_EQ(assigned.getDirection(), -1) << "assignment sets the direction anew";
    EXPECT_EQ(assigned.getLength(), 1);
}

TEST(PpqOscillator, StoredForms)
{
    PIpsPhraseOscillator oscillator;
    oscillator = PIpsPhraseOscillator();
    oscillator.isPhraseOscillator = true;
    // Assigns the base part only, so the flag set just before stays.
    static_cast<PpqOscillator&>(oscillator) = PpqOscillator(PpqOscillator::kTriangle, 960, 60, 10, 90, 240.0);
    CmObject* read = throughArchive(oscillator);
    ASSERT_NE(read, nullptr);
    // The static casts below are unchecked, so the class has to be confirmed first.
    ASSERT_TRUE(read->isA("PIpsPhraseOscillator"));
    EXPECT_EQ(storedText(*read), storedText(oscillator));
    EXPECT_TRUE(static_cast<PIpsPhraseOscillator*>(read)->isPhraseOscillator);
    EXPECT_EQ(static_cast<PpqOscillator*>(read)->getValue(480.0), oscillator.getValue(480.0));
    read->releaseRef();
    PIpsPhraseOscillator* copy = throughAttributes(oscillator);
    EXPECT_EQ(storedText(*copy), storedText(oscillator));
    copy->releaseRef();
}
