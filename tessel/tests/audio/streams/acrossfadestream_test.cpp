/*
 * Compares a crossfade stream, sample by sample, with values computed from the same lengths,
 * offsets and gains. The sources are ramps whose value at a frame is known through rampValue, so a
 * read from the wrong place shows up as a wrong number, not just as a wrong level. The mixing
 * tests build a stream over two ramps, read it through readFloats or through accessors, and check
 * the result against crossfadeExpected. The remaining tests cover the edges of the crossfade in
 * its sources, the static helpers that build ramps and ramped ranges, and the access modes and
 * open state the stream accepts.
 */
#include "audio/streams/acrossfadestream.h"
#include "audio/streams/audiocluster.h"
#include "audio/streams/audiomemorystream.h"

#include "model/audio/mautofadesetting.h"
#include "model/curves/minterpolator.h"
#include "streamtesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using StreamTesting::floatRamp;
using StreamTesting::rampValue;
using StreamTesting::readFloats;

namespace
{

// One fade pair with the result it must give. It holds no source positions, since the tests pass
// those separately as 300 in A and 100 in B.
struct CrossfadeCase
{
    const char* name;
    int64 lengthA;
    int64 lengthB;
    // Frames from the start of A's fade to the start of B's. A negative value means B enters
    // first, and A is then heard at full gain until its own fade begins.
    int64 distance;
    float ratio;
    // The later of the two fade ends, minus the earlier of the two starts. With lengths 20 and 60
    // and distance -30, the fades end at 20 and 30 and the mix starts at -30, which gives 60
    // frames.
    int64 expectedFrames;
    // Position in A of the first mixed frame: 300, moved back by a negative distance, so 270 for a
    // distance of -30.
    int64 expectedStart;
};

// A linear fade-out of A over lengthA and a linear fade-in of B over lengthB,
// computed here from the rule, not from the stream.
float crossfadeExpected(const CrossfadeCase& c, int64 startA, int64 startB, int64 frame, float scaleB)
{
    // Frame 0 of the mix is the earlier entry, so only a negative distance shifts it against A's
    // fade. From here on, g counts from the start of A's fade and h from the start of B's.
    const int64 lead = c.distance < 0 ? c.distance : 0;
    const int64 g = frame + lead;
    double a = 0.0;
    if (g < 0)
        a = 1.0;
    else if (g < c.lengthA)
        a = 1.0 - static_cast<double>(g) / static_cast<double>(c.lengthA);
    // For lengths 40 and 30 and distance 20, frame 30 gives g = 30 and h = 10: A's frame 330 at
    // gain 0.25 plus B's frame 110 at gain 1/3, the latter times the ratio.
    const int64 h = g - c.distance;
    double b = 0.0;
    if (h >= 0) b = h < c.lengthB ? static_cast<double>(h) / static_cast<double>(c.lengthB) : 1.0;
    const double fromA = rampValue(startA + g);
    const double fromB = h >= 0 ? rampValue(startB + h, 0, scaleB) : 0.0;
    return static_cast<float>(fromA * a + fromB * b * c.ratio);
}

} // namespace

TEST(ACrossfadeStream, MixesTheFadingPairFromTheEarlierStartToTheLaterEnd)
{
    // The sources and curves below serve all four cases, so releasing one stream must leave them
    // usable for the next.
    const CrossfadeCase cases[] = {
        {"both fades over the same frames", 40, 40, 0, 1.0f, 40, 300},
        {"B enters in the middle of A's fade", 40, 30, 20, 1.0f, 50, 300},
        {"B's fade-in is longer and starts earlier", 20, 60, -30, 0.5f, 60, 270},
        {"B half as loud as A", 30, 30, 0, 0.5f, 30, 300},
    };
    AudioTesting::MemoryStream* a = floatRamp(1000);
    // B's ramp has another scale than A's, so swapped sides can't pass for a right mix.
    AudioTesting::MemoryStream* b = floatRamp(1000, 1, 1000.0f);
    MInterpolator* out = createBuiltInFadeCurve(false);
    MInterpolator* in = createBuiltInFadeCurve(true);
    for (const CrossfadeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* stream = new ACrossfadeStream(a, 300, out, c.lengthA, b, 100, in, c.lengthB, c.distance, c.ratio);
        EXPECT_EQ(stream->getFrameCount(), c.expectedFrames);
        EXPECT_EQ(stream->getStartPosition(), c.expectedStart);
        // Asks for 10 frames more than the crossfade has, so the size check also proves that
        // reading stops at its end.
        const std::vector<float> frames = readFloats(stream, 0, static_cast<int32>(c.expectedFrames) + 10);
        ASSERT_EQ(frames.size(), static_cast<size_t>(c.expectedFrames));
        for (int64 i = 0; i < c.expectedFrames; ++i)
        {
            const float want = crossfadeExpected(c, 300, 100, i, 1000.0f);
            // The relative part follows float rounding at large values; the absolute part keeps
            // the bound above zero where the expected sample is near 0.
            EXPECT_NEAR(frames[static_cast<size_t>(i)], want, 1e-6f * std::abs(want) + 1e-6f)
                << "frame " << i;
        }
        stream->releaseRef();
    }
    in->releaseRef();
    out->releaseRef();
    b->releaseRef();
    a->releaseRef();
}

TEST(ACrossfadeStream, AMonoPartnerPlaysOnEveryChannelAndTheEndsOfTheSourcesAreSilent)
{
    // A is read from frame 90 of 100 and B from frame 0 of 10, so both run out after 10 frames of
    // a crossfade that is 20 long.
    AudioTesting::MemoryStream* a = floatRamp(100, 2);
    AudioTesting::MemoryStream* b = floatRamp(10, 1);
    // No curves: A at full gain over its length, B at full gain from its entry.
    auto* stream = new ACrossfadeStream(a, 90, nullptr, 20, b, 0, nullptr, 20, 0, 1.0f);
    EXPECT_EQ(stream->getChannels(), 2);
    EXPECT_EQ(stream->getFrameCount(), 20);
    const std::vector<float> frames = readFloats(stream, 0, 20);
    // Two channels interleaved: frame n is at 2n and 2n + 1.
    ASSERT_EQ(frames.size(), 40u);
    // Frame 5: A's frame 95 on both channels plus B's frame 5.
    EXPECT_FLOAT_EQ(frames[10], rampValue(95, 0) + rampValue(5));
    EXPECT_FLOAT_EQ(frames[11], rampValue(95, 1) + rampValue(5));
    // Frame 15: A and B have both ended.
    EXPECT_FLOAT_EQ(frames[30], 0.0f);
    EXPECT_FLOAT_EQ(frames[31], 0.0f);
    stream->releaseRef();
    b->releaseRef();
    a->releaseRef();
}

// Two readers of one crossfade (a player and a loader), their reads
// interleaved: each keeps its own position and its own sides' accessors, and
// one that ends leaves the other reading.
TEST(ACrossfadeStream, TwoReadersEachKeepTheirOwnPlace)
{
    AudioTesting::MemoryStream* a = floatRamp(1000);
    AudioTesting::MemoryStream* b = floatRamp(1000, 1, 1000.0f);
    MInterpolator* out = createBuiltInFadeCurve(false);
    MInterpolator* in = createBuiltInFadeCurve(true);
    const CrossfadeCase c{"", 40, 30, 20, 0.5f, 50, 300};
    auto* stream = new ACrossfadeStream(a, 300, out, c.lengthA, b, 100, in, c.lengthB, c.distance, c.ratio);
    // Each call gives a new accessor on the shared stream, set to 32-bit float so its frames
    // compare directly with the expected values. The caller releases it.
    auto reader = [stream]
    {
        auto* accessor = new AudioAccessor(stream, AudioCoding::kRead, 1);
        accessor->setSampleFormat(AudioCoding::kFloat);
        accessor->setSampleSize(32);
        return accessor;
    };
    // Reads on from the accessor's current place without seeking, so from must name that place. A
    // wrong place then fails on the values.
    auto expectFrames = [&](AudioAccessor* accessor, int64 from, int32 count)
    {
        std::vector<float> frames(static_cast<size_t>(count));
        ASSERT_EQ(accessor->readFrames(count, frames.data()), count);
        for (int32 i = 0; i < count; ++i)
        {
            const float want = crossfadeExpected(c, 300, 100, from + i, 1000.0f);
            EXPECT_NEAR(frames[static_cast<size_t>(i)], want, 1e-6f * std::abs(want) + 1e-6f)
                << "frame " << from + i;
        }
    };
    AudioAccessor* player = reader();
    AudioAccessor* loader = reader();
    ASSERT_TRUE(player->isValid() && loader->isValid());
    expectFrames(player, 0, 10);
    // Frames 25 to 39 lie where both fades are running, away from the player's frames 0 to 9.
    ASSERT_GE(loader->setPosition(25), 0);
    expectFrames(loader, 25, 15);
    {
        SCOPED_TRACE("the player goes on where it was");
        expectFrames(player, 10, 10);
    }
    loader->releaseRef();
    {
        SCOPED_TRACE("and reads on after the loader ended");
        // Frames 20 to 49 take the player exactly to the end of the 50-frame crossfade.
        expectFrames(player, 20, 30);
    }
    player->releaseRef();
    // Opened again after both ended, from the start.
    AudioAccessor* again = reader();
    expectFrames(again, 0, 5);
    again->releaseRef();
    stream->releaseRef();
    in->releaseRef();
    out->releaseRef();
    b->releaseRef();
    a->releaseRef();
}

// The same on two threads at once: each reader's sides are read through
// accessors of its own, so neither sees frames of the other's place.
TEST(ACrossfadeStream, ReadersOnTwoThreadsShareNoAccessor)
{
    AudioTesting::MemoryStream* a = floatRamp(4000);
    AudioTesting::MemoryStream* b = floatRamp(4000, 1, 1000.0f);
    MInterpolator* out = createBuiltInFadeCurve(false);
    MInterpolator* in = createBuiltInFadeCurve(true);
    const CrossfadeCase c{"", 1500, 1200, 300, 0.5f, 1500, 300};
    auto* stream = new ACrossfadeStream(a, 300, out, c.lengthA, b, 100, in, c.lengthB, c.distance, c.ratio);
    // Both threads add to this count; it is checked once, after the join.
    std::atomic<int32> wrong{0};
    // Seeks back and reads the same range 300 times, so the two threads' seeks and reads overlap
    // often. The accessor is made and released on the thread that uses it.
    auto readLoop = [&](int64 from, int32 count)
    {
        auto* accessor = new AudioAccessor(stream, AudioCoding::kRead, 1);
        accessor->setSampleFormat(AudioCoding::kFloat);
        accessor->setSampleSize(32);
        std::vector<float> frames(static_cast<size_t>(count));
        for (int32 round = 0; round < 300; ++round)
        {
            if (accessor->setPosition(from) < 0 || accessor->readFrames(count, frames.data()) != count)
            {
                // A failed seek or short read counts once, and the comparison is skipped because
                // the buffer may still hold the previous round's frames.
                ++wrong;
                continue;
            }
            for (int32 i = 0; i < count; ++i)
            {
                const float want = crossfadeExpected(c, 300, 100, from + i, 1000.0f);
                if (std::abs(frames[static_cast<size_t>(i)] - want) > 1e-6f * std::abs(want) + 1e-6f) ++wrong;
            }
        }
        accessor->releaseRef();
    };
    // This thread reads frames 700 to 1211, where both sides sound, while the main thread reads 0
    // to 299, before B enters at 300. The lambda refers to locals of the test, so the join must
    // come before the stream is released.
    std::thread loader(readLoop, 700, 512);
    readLoop(0, 300);
    loader.join();
    EXPECT_EQ(wrong.load(), 0);
    stream->releaseRef();
    in->releaseRef();
    out->releaseRef();
    b->releaseRef();
    a->releaseRef();
}

// The editors' geometry on both sides of the partner's entry.
TEST(ACrossfadeStream, TheGeometryReachesFromAsStartToBsEnd)
{
    // The start in A is 300 plus any negative distance. The end in B is 100 plus the larger of
    // lengthB and lengthA - distance: for 80, 10 and 5, A's fade outlasts B's and B plays on to
    // 100 + 75.
    AudioTesting::MemoryStream* a = floatRamp(1000);
    AudioTesting::MemoryStream* b = floatRamp(1000);
    struct Case
    {
        const char* name;
        int64 lengthA;
        int64 lengthB;
        int64 distance;
        int64 startInA;
        int64 endInB;
    } cases[] = {
        {"B enters later", 40, 30, 20, 300, 100 + 30},
        {"B enters earlier", 20, 60, -30, 270, 100 + 60},
        {"B's range ends before A's", 80, 10, 5, 300, 100 + 75},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* stream = new ACrossfadeStream(a, 300, nullptr, c.lengthA, b, 100, nullptr, c.lengthB, c.distance, 1.0f);
        EXPECT_EQ(stream->getStartInSourceA(), c.startInA);
        EXPECT_EQ(stream->getEndInSourceB(), c.endInB);
        stream->releaseRef();
    }
    b->releaseRef();
    a->releaseRef();
}

// A ramp scales frame i by i / n (in) or (n - i) / n (out) on every channel,
// in the stream's own format; a ramped range is ramp, empty stretch, ramp.
TEST(ACrossfadeStream, FadeRampsAndRampedRanges)
{
    AudioTesting::MemoryStream* source = floatRamp(1000, 2);
    for (const bool fadeOut : {false, true})
    {
        SCOPED_TRACE(fadeOut ? "fade-out" : "fade-in");
        AudioMemoryStream* ramp = ACrossfadeStream::makeRamp(source, fadeOut, 200, 10);
        ASSERT_NE(ramp, nullptr);
        EXPECT_EQ(ramp->getFrameCount(), 10);
        EXPECT_EQ(ramp->getChannels(), 2);
        EXPECT_EQ(ramp->getSampleSize(), 32);
        EXPECT_EQ(ramp->getSampleFormat(), AudioCoding::kFloat);
        const std::vector<float> frames = readFloats(ramp, 0, 10);
        ASSERT_EQ(frames.size(), 20u);
        for (int32 i = 0; i < 10; ++i)
            for (int32 c = 0; c < 2; ++c)
            {
                // Neither ramp reaches both ends: over 10 frames the fade-in runs from 0 to 0.9
                // and the fade-out from 1 to 0.1.
                const double share = fadeOut ? (10.0 - i) / 10.0 : i / 10.0;
                EXPECT_FLOAT_EQ(frames[static_cast<size_t>(2 * i + c)],
                                rampValue(200 + i, c) * static_cast<float>(share))
                    << i << " " << c;
            }
        ramp->releaseRef();
    }
    // A read past the source's end has no ramp.
    EXPECT_EQ(ACrossfadeStream::makeRamp(source, true, 995, 10), nullptr);

    // A range of 100 frames is made only if the two ramps leave something between them: 49 leaves
    // 2 frames, 50 leaves none.
    struct RangeCase
    {
        const char* name;
        int32 ramp;
        bool made;
    } ranges[] = {
        {"ramps that meet", 50, false},
        {"ramps longer than the range", 60, false},
        {"a two-frame middle", 49, true},
        {"a long middle", 10, true},
    };
    for (const RangeCase& c : ranges)
    {
        SCOPED_TRACE(c.name);
        AudioCluster* cluster = ACrossfadeStream::makeRampedRange(source, 300, 100, c.ramp);
        ASSERT_EQ(cluster != nullptr, c.made);
        // A refused range is a passed case here, with nothing to read or release.
        if (!cluster) continue;
        EXPECT_EQ(cluster->getFrameCount(), 100);
        // Must hold before the segments are fetched by index below.
        ASSERT_EQ(cluster->countSegments(), 3);
        EXPECT_EQ(cluster->getSegment(0)->getLength(), c.ramp);
        EXPECT_EQ(cluster->getSegment(1)->getLength(), 100 - 2 * c.ramp);
        EXPECT_EQ(cluster->getSegment(1)->getStream(), nullptr);
        EXPECT_EQ(cluster->getSegment(2)->getLength(), c.ramp);
        const std::vector<float> frames = readFloats(cluster, 0, 100);
        ASSERT_EQ(frames.size(), 200u);
        // The fade-out starts at full level, the middle is empty, the fade-in
        // ends one step short of full.
        EXPECT_FLOAT_EQ(frames[0], rampValue(300));
        EXPECT_FLOAT_EQ(frames[2 * static_cast<size_t>(c.ramp)], 0.0f);
        // First frame of the fade-in, which is silent too because its gain starts at 0.
        EXPECT_FLOAT_EQ(frames[2 * static_cast<size_t>(100 - c.ramp)], 0.0f);
        // Index 198 is the left sample of frame 99, the range's last: source frame 399 at 0.9 for
        // a ramp of 10.
        EXPECT_FLOAT_EQ(frames[198], rampValue(399) * static_cast<float>((c.ramp - 1.0) / c.ramp));
        cluster->releaseRef();
    }
    source->releaseRef();
}

// The crossfade is read, never written.
TEST(ACrossfadeStream, RefusesWriting)
{
    AudioTesting::MemoryStream* a = floatRamp(100);
    auto* stream = new ACrossfadeStream(a, 0, nullptr, 20, a, 0, nullptr, 20, 0, 1.0f);
    EXPECT_EQ(stream->openAccessStream(AudioCoding::kWrite), nullptr);
    // Asking for reading as well doesn't get a read-only stream instead: the whole request is
    // refused.
    EXPECT_EQ(stream->openAccessStream(AudioCoding::kRead | AudioCoding::kWrite), nullptr);
    stream->releaseRef();
    a->releaseRef();
}

// Only an open crossfade has a position to set.
TEST(ACrossfadeStream, APositionIsSetOnlyWhileOpen)
{
    AudioTesting::MemoryStream* a = floatRamp(100);
    auto* stream = new ACrossfadeStream(a, 0, nullptr, 20, a, 0, nullptr, 20, 0, 1.0f);
    EXPECT_EQ(stream->setPosition(5), -1);
    ASSERT_NE(stream->openAccessStream(AudioCoding::kRead), nullptr);
    EXPECT_EQ(stream->setPosition(5), 5);
    // Closing puts the stream back to refusing positions, though the object itself lives until its
    // release.
    stream->close();
    EXPECT_EQ(stream->setPosition(5), -1);
    stream->releaseRef();
    a->releaseRef();
}
