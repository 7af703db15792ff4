/*
 * Checks that a warp stream without a time map passes its clip's frames through, that it returns
 * the settings given to it, and that it becomes ready once prepareTimeMap has run. A second test
 * covers the pitch factor's limits.
 */
#include "audio/streams/audiowarpstream.h"

#include "audio/warp/twarpscale.h"
#include "streamtesting.h"

#include <gtest/gtest.h>

TEST(AudioWarpStream, PlaysItsClipStreamFrameForFrameAndKeepsItsSettings)
{
    AudioTesting::MemoryStream* clip = StreamTesting::floatRamp(500, 2);
    auto* warp = new AudioWarpStream(clip);
    EXPECT_EQ(warp->getFrameCount(), 500);
    const std::vector<float> frames = StreamTesting::readFloats(warp, 123, 2);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_FLOAT_EQ(frames[0], StreamTesting::rampValue(123, 0));
    EXPECT_FLOAT_EQ(frames[3], StreamTesting::rampValue(124, 1));

    warp->setGrainSize(2048.0);
    warp->setWarpPrecision(3.0);
    warp->setWarpOverlap(4.0);
    warp->setWarpVariance(5.0);
    warp->setRange(10, 400);
    TWarpScale scale;
    scale.addElement(PWarpFactor(2.0));
    scale.setOrigin(1.5);
    warp->setWarpScale(&scale);
    // Changing the caller's scale after handing it over must not reach the stream, which still has
    // to report 1.5.
    scale.setOrigin(9.0);
    EXPECT_EQ(warp->getGrainSize(), 2048.0);
    EXPECT_EQ(warp->getWarpPrecision(), 3.0);
    EXPECT_EQ(warp->getWarpOverlap(), 4.0);
    EXPECT_EQ(warp->getWarpVariance(), 5.0);
    EXPECT_EQ(warp->getRangeStart(), 10);
    EXPECT_EQ(warp->getRangeEnd(), 400);
    ASSERT_NE(warp->getWarpScale(), nullptr);
    EXPECT_EQ(warp->getWarpScale()->getOrigin(), 1.5);
    EXPECT_FALSE(warp->isReady());
    EXPECT_TRUE(warp->prepareTimeMap(nullptr, nullptr));
    EXPECT_TRUE(warp->isReady());
    warp->releaseRef();
    clip->releaseRef();
}

TEST(AudioWarpStream, ThePitchFactorStaysWithinWhatTheStreamsTake)
{
    AudioTesting::MemoryStream* clip = StreamTesting::floatRamp(10);
    AudioZPlaneStream stream(clip);
    // Factors outside 0.2 to 5 move to the nearer bound, so 0.1 becomes 0.2 and 7 becomes 5. The
    // bounds themselves are accepted unchanged.
    const std::pair<double, double> cases[] = {{1.5, 1.5}, {0.1, 0.2}, {7.0, 5.0}, {0.2, 0.2}, {5.0, 5.0}};
    for (auto [given, kept] : cases)
    {
        stream.setPitchFactor(given);
        EXPECT_EQ(stream.getPitchFactor(), kept) << given;
    }
    clip->releaseRef();
}
