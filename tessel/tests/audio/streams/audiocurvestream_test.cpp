/*
 * Reads faded stretches of a known ramp through AudioCurveStream and compares every checked sample
 * with the ramp value times the expected gain. The tests build a source with floatRamp, wrap it
 * with a start frame, an optional curve and a length, and pull samples out with readFloats. What
 * they create is reference counted and released at the end.
 */
#include "audio/streams/audiocurvestream.h"

#include "model/audio/mautofadesetting.h"
#include "model/curves/minterpolator.h"
#include "streamtesting.h"

#include <gtest/gtest.h>

using StreamTesting::floatRamp;
using StreamTesting::rampValue;
using StreamTesting::readFloats;

TEST(AudioCurveStream, PlaysTheSourceFromItsStartFrameTimesTheCurveOverTheLength)
{
    AudioTesting::MemoryStream* source = floatRamp(1000, 2);
    MInterpolator* rising = createBuiltInFadeCurve(true);
    auto* stream = new AudioCurveStream(source, 200, rising, 100);
    EXPECT_EQ(stream->getFrameCount(), 100);
    EXPECT_EQ(stream->getStartFrame(), 200);
    EXPECT_EQ(stream->getChannels(), 2);

    const std::vector<float> frames = readFloats(stream, 0, 100);
    ASSERT_EQ(frames.size(), 200u);
    // The curve spans the 100 frames of the stream, so frame i has gain i / 100: frame 50 is
    // source frame 250 at half level.
    for (int64 i = 0; i < 100; ++i)
        for (int32 c = 0; c < 2; ++c)
            EXPECT_FLOAT_EQ(frames[static_cast<size_t>(2 * i + c)],
                            rampValue(200 + i, c) * static_cast<float>(i) / 100.0f)
                << "frame " << i << " channel " << c;
    // A later position keeps the curve where it was.
    const std::vector<float> tail = readFloats(stream, 90, 10);
    ASSERT_EQ(tail.size(), 20u);
    // Stream frame 90 is source frame 200 + 90 = 290 with gain 90 / 100; a curve restarted at each
    // read would give 0.
    EXPECT_FLOAT_EQ(tail[0], rampValue(290) * 0.9f);

    rising->releaseRef();
    stream->releaseRef();
    source->releaseRef();
}

TEST(AudioCurveStream, KeepsItsOwnCopyOfTheCurveAndPlaysAtFullGainWithout)
{
    AudioTesting::MemoryStream* source = floatRamp(100);
    MInterpolator* falling = createBuiltInFadeCurve(false);
    auto* faded = new AudioCurveStream(source, 0, falling, 10);
    // Editing the fade afterwards must not reach a reader of the stream.
    falling->removeAllPoints();
    // Both points now lie at zero, so a shared curve would silence the reads below.
    falling->addPoint(MPoint(0.0, 0.0));
    falling->addPoint(MPoint(1.0, 0.0));
    falling->recalculate();
    EXPECT_FLOAT_EQ(readFloats(faded, 0, 1)[0], rampValue(0));
    EXPECT_FLOAT_EQ(readFloats(faded, 5, 1)[0], rampValue(5) * 0.5f);

    auto* plain = new AudioCurveStream(source, 40, nullptr, 10);
    const std::vector<float> frames = readFloats(plain, 0, 10);
    ASSERT_EQ(frames.size(), 10u);
    EXPECT_FLOAT_EQ(frames[9], rampValue(49));

    plain->releaseRef();
    faded->releaseRef();
    falling->releaseRef();
    source->releaseRef();
}

TEST(AudioCurveStream, EndsWithItsSource)
{
    AudioTesting::MemoryStream* source = floatRamp(100);
    // The fade-out stream of an event that ends at the clip's last frame is
    // longer than what the clip holds behind the fade.
    auto* stream = new AudioCurveStream(source, 90, nullptr, 15);
    EXPECT_EQ(stream->getFrameCount(), 15);
    // The count stays at the requested 15, but only source frames 90 to 99 exist.
    EXPECT_EQ(readFloats(stream, 0, 15).size(), 10u);
    stream->releaseRef();
    source->releaseRef();
}
