/*
 * Checks the two envelope followers, one tracking the magnitude of its input and the other its
 * square. Samples go in one at a time through process(), and getLevel() gives the smoothed result,
 * with separate attack and release coefficients set from counts of samples.
 */
#include "audio/dsp/menvelopefollower.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(mEnvelopeFollower, FollowersWithoutTimesTrackTheirInputExactly)
{
    mAbsEnvelopeFollower peak;
    mRMSEnvelopeFollower meanSquare;
    EXPECT_EQ(peak.getLevel(), 0.0f);
    peak.process(-0.5f);
    meanSquare.process(-0.5f);
    EXPECT_EQ(peak.getLevel(), 0.5f);
    // The level is the mean square itself, with no root taken: (-0.5)^2 = 0.25.
    EXPECT_EQ(meanSquare.getLevel(), 0.25f);
    peak.process(0.125f);
    EXPECT_EQ(peak.getLevel(), 0.125f) << "release 0 drops at once";
}

TEST(mEnvelopeFollower, ACountOfSixLeavesOnePercentOfAStepAfterSixSamples)
{
    mAbsEnvelopeFollower rising;
    // Each sample leaves the fraction 0.01^(1/6), about 0.464, of the remaining distance, so six
    // samples leave 0.01 of the step.
    rising.setTimes(6, 6);
    for (int i = 0; i < 6; ++i)
        rising.process(1.0f);
    EXPECT_NEAR(rising.getLevel(), 0.99f, 1e-6f);

    // The release runs the other way with its own coefficient.
    mAbsEnvelopeFollower falling;
    falling.setTimes(0, 6);
    falling.process(1.0f);
    EXPECT_EQ(falling.getLevel(), 1.0f) << "attack 0 jumps";
    for (int i = 0; i < 6; ++i)
        falling.process(0.0f);
    EXPECT_NEAR(falling.getLevel(), 0.01f, 1e-6f);

    // The coefficient is a float power of the float nearest 0.01.
    EXPECT_EQ(rising.getAttackCoefficient(),
              static_cast<float>(std::exp(std::log(static_cast<double>(0.01f)) / 6.0)));
    // A count of 0 gives a coefficient of exactly 0, so nothing of the old level remains.
    rising.setTimes(0, 0);
    EXPECT_EQ(rising.getAttackCoefficient(), 0.0f);
    EXPECT_EQ(rising.getReleaseCoefficient(), 0.0f);
}

TEST(mEnvelopeFollower, SamplesOfEitherSignGiveTheSameLevel)
{
    const float magnitudes[] = {0.3f, 0.9f, 0.05f, 0.6f, 0.0f, 0.7f};
    mAbsEnvelopeFollower peakUp, peakDown;
    mRMSEnvelopeFollower squareUp, squareDown;
    // A braced list needs one element type, hence the casts to the common base.
    for (mEnvelopeFollower* f :
         {static_cast<mEnvelopeFollower*>(&peakUp), static_cast<mEnvelopeFollower*>(&peakDown),
          static_cast<mEnvelopeFollower*>(&squareUp), static_cast<mEnvelopeFollower*>(&squareDown)})
        f->setTimes(3, 10);
    int sign = 1;
    for (float m : magnitudes)
    {
        peakUp.process(m);
        squareUp.process(m);
        // The sign alternates, so this follower gets -0.3, 0.9, -0.05 and so on. Exact equality
        // holds only if the sign is dropped before smoothing.
        peakDown.process(static_cast<float>(sign) * -m);
        squareDown.process(static_cast<float>(sign) * -m);
        sign = -sign;
        EXPECT_EQ(peakUp.getLevel(), peakDown.getLevel());
        EXPECT_EQ(squareUp.getLevel(), squareDown.getLevel());
    }

    // The clone must carry the running level as well as the type. It is given up through
    // releaseRef(), not delete.
    CmObject* copy = squareUp.clone();
    EXPECT_STREQ(copy->className(), "mRMSEnvelopeFollower");
    EXPECT_TRUE(copy->isA("mEnvelopeFollower"));
    EXPECT_TRUE(copy->isA("CmObject"));
    EXPECT_EQ(static_cast<mEnvelopeFollower*>(copy)->getLevel(), squareUp.getLevel());
    copy->releaseRef();
}
