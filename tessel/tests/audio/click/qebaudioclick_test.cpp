/*
 * Plays QebAudioClick into plain memory buffers: a test queues clicks at sample positions, calls
 * mix with the position where a slice starts, and compares the frames with a model of the beep.
 * The fader curve and the settings come first, then the beep's shape, its placement in slices, the
 * two queues, stops and full queues, and finally the transport and start-up. The engine rate is
 * global, so the fixtures pin it to 44100 while a test runs. Custom click is on by default, so
 * tests that expect the beep switch it off before mixing.
 */
#include "audio/click/fadercurve.h"
#include "audio/click/qebaudioclick.h"
#include "base/object/fclass.h"
#include "base/object/finitializer.h"
#include "tessel/tests/audio/audiotesting.h"
#include "tessel/tests/transport/transportfixture.h"
#include "transport/scrub/engineaudiosettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

// A tenth of a second at 44100 frames per second.
constexpr int32 kClickFrames44k = 4410;

// The engine rate for one test, put back afterwards.
class ScopedEngineRate
{
public:
    // The initializer reads the old rate before the body overwrites it.
    explicit ScopedEngineRate(double rate) : kept(EngineAudioSettings::sampleRate.load())
    {
        EngineAudioSettings::sampleRate.store(rate);
    }
    // Scopes may nest as long as they end in reverse order: a 48000 scope inside a test gives back
    // the fixture's 44100, and the fixture then gives back the original.
    ~ScopedEngineRate() { EngineAudioSettings::sampleRate.store(kept); }
    // A copy would restore the rate a second time, possibly after another scope had set it.
    ScopedEngineRate(const ScopedEngineRate&) = delete;
    ScopedEngineRate& operator=(const ScopedEngineRate&) = delete;

private:
    double kept;
};

// Frame k of a beep as the click is meant to sound: a square wave whose first
// half period is negative under a fourth-power decay over the click.
double expectedBeep(int32 k, int32 period, float gain, int32 clickFrames)
{
    // Falls in a straight line from 1 at frame 0 to 0 at clickFrames. Halfway, at frame 2205 of
    // 4410, it is 0.5, and the fourth power makes that 0.0625.
    const double env = 1.0 - k * (1.0 / clickFrames);
    const int32 phase = k % period;
    // The middle frame still belongs to the negative half. With period 88, phases 0 to 44 are
    // negative and 45 to 87 positive; with period 44 the sign changes between 22 and 23.
    return std::pow(env, 4) * gain * 0.499999 * (phase > period / 2 ? 1.0 : -1.0);
}

// Two output buffers of a slice, mixed into from silence.
struct ClickOutput
{
    explicit ClickOutput(int32 frames) : left(static_cast<size_t>(frames), 0.0f), right(left) {}
    // The slice is as long as the buffers, and samplePosition is the position of its first frame.
    // Frame i of the output is therefore sample samplePosition + i.
    void mix(QebAudioClick& click, bool running, int64 samplePosition, float gainLeft = 1.0f,
             float gainRight = 1.0f)
    {
        click.mix(running, static_cast<int32>(left.size()), samplePosition, gainLeft, gainRight, left.data(),
                  right.data());
    }
    // The first frame that is not silent, -1 for none.
    int32 firstSound() const
    {
        for (size_t i = 0; i < left.size(); ++i)
            if (left[i] != 0.0f) return static_cast<int32>(i);
        return -1;
    }
    // Works as a length measure because the square wave has no zero frames inside a click.
    int32 countSound() const
    {
        int32 count = 0;
        for (float value : left)
            if (value != 0.0f) ++count;
        return count;
    }
    // Must stay declared before right, which the constructor copies from it.
    std::vector<float> left;
    std::vector<float> right;
};

class AudioClickTest : public testing::Test
{
protected:
    // Declared before the click, so the rate is set before the click is built and restored only
    // after it is destroyed.
    ScopedEngineRate rate{44100.0};
    QebAudioClick click;
};

} // namespace

// ----- Fader curve and settings -----

TEST(AudioClickFaderCurve, GainsAtAndAroundTheCurvesJoins)
{
    struct Case
    {
        int32 position;
        double gain;
    };
    // Covers both sides of every join: a square law up to 18687, a straight line up to 25855,
    // exactly 1 at 25856, a steeper line up to 32766 and exactly 2 at 32767. Position 10000, for
    // example, gives about 0.143, and the first join lies near 0.5.
    const Case cases[] = {
        {0, 0.0},
        {10000, 10000.0 * 10000.0 * 1.43167471e-9},
        {18687, 18687.0 * 18687.0 * 1.43167471e-9},
        {18688, 18688 * 6.975446428e-5 - 0.80357142857},
        {25855, 25855 * 6.975446428e-5 - 0.80357142857},
        {25856, 1.0},
        {25857, 25857 * 0.00014469686 - 2.74128201418},
        {30000, 30000 * 0.00014469686 - 2.74128201418},
        {32766, 32766 * 0.00014469686 - 2.74128201418},
        {32767, 2.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(faderPositionToGain(c.position), c.gain, 1e-6) << c.position;
    // The pieces meet: no step at the joins larger than the slope itself.
    EXPECT_NEAR(faderPositionToGain(18687), faderPositionToGain(18688), 2e-4);
    // The steepest piece rises by about 1.45e-4 per position, so 2e-4 lets one ordinary step pass
    // but not a jump.
    EXPECT_NEAR(faderPositionToGain(25855), faderPositionToGain(25856), 2e-4);
    EXPECT_NEAR(faderPositionToGain(25856), faderPositionToGain(25857), 2e-4);
    EXPECT_NEAR(faderPositionToGain(32766), faderPositionToGain(32767), 2e-4);
}

TEST_F(AudioClickTest, BeepVolumesGoThroughTheFaderCurve)
{
    // Checked before any setter runs; later tests use this default of 0.75 as the gain of their
    // expected beeps.
    EXPECT_FLOAT_EQ(click.getLowBeepGain(), 0.75f);
    EXPECT_FLOAT_EQ(click.getHighBeepGain(), 0.75f);
    // The two beeps go to opposite ends, so a setter that changed the wrong one would show.
    click.setLowBeepVolume(1.0f);
    click.setHighBeepVolume(0.0f);
    EXPECT_FLOAT_EQ(click.getLowBeepGain(), 2.0f);
    EXPECT_FLOAT_EQ(click.getHighBeepGain(), 0.0f);
    // A volume whose fader position comes out as 25856 is unity gain.
    click.setHighBeepVolume((25856.0f + 0.5f) / 32767.0f);
    // The extra half puts the scaled volume midway between 25856 and 25857, so float rounding
    // cannot tip the truncated position down to 25855.
    EXPECT_FLOAT_EQ(click.getHighBeepGain(), 1.0f);
    click.setLowBeepVolume(0.5f);
    // 0.5 * 32767 is 16383.5, and the position is cut off to 16383, not rounded up.
    EXPECT_FLOAT_EQ(click.getLowBeepGain(), faderPositionToGain(16383));
    // Outside 0 to 1 the volume stays at the fader's ends.
    struct Case
    {
        float v;
        float gain;
    };
    // Not-a-number has to be caught before the position becomes an integer, since C++ leaves that
    // conversion undefined; it counts as volume 0. Infinity ends at the top like any other value
    // that is too large.
    const Case outside[] = {{-0.5f, 0.0f},
                            {1.5f, 2.0f},
                            {std::numeric_limits<float>::quiet_NaN(), 0.0f},
                            {std::numeric_limits<float>::infinity(), 2.0f}};
    for (const Case& c : outside)
    {
        click.setLowBeepVolume(c.v);
        EXPECT_FLOAT_EQ(click.getLowBeepGain(), c.gain) << c.v;
    }
}

TEST_F(AudioClickTest, PitchesMapTheirRanges)
{
    struct Case
    {
        float v;
        double low;
        double high;
    };
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    // Two straight pieces meet at 0.5. For the low beep, 0.25 lies halfway between 250 and 500,
    // giving 375, and 0.75 halfway between 500 and 1000, giving 750; the high beep is always twice
    // that. Not-a-number follows 1.0 in the table, so its 500 shows that the pitch returns to the
    // middle instead of keeping the previous 1000.
    const Case cases[] = {
        {0.0f, 250.0, 500.0},
        {0.25f, 375.0, 750.0},
        {0.5f, 500.0, 1000.0},
        {0.75f, 750.0, 1500.0},
        {1.0f, 1000.0, 2000.0},
        {notANumber, 500.0, 1000.0},
        // Outside 0 to 1: the ends of the ranges.
        {-1.0f, 250.0, 500.0},
        {3.0f, 1000.0, 2000.0},
    };
    EXPECT_DOUBLE_EQ(click.getLowPitch(), 500.0);
    EXPECT_DOUBLE_EQ(click.getHighPitch(), 1000.0);
    for (const Case& c : cases)
    {
        click.setLowPitch(c.v);
        click.setHighPitch(c.v);
        EXPECT_NEAR(click.getLowPitch(), c.low, 1e-9) << c.v;
        EXPECT_NEAR(click.getHighPitch(), c.high, 1e-9) << c.v;
    }
}

TEST_F(AudioClickTest, StartsWithTheDocumentedSettings)
{
    EXPECT_TRUE(click.isCustomClick());
    EXPECT_FLOAT_EQ(click.getHighSoundVolume(), 0.5f);
    EXPECT_FLOAT_EQ(click.getLowSoundVolume(), 0.5f);
    EXPECT_EQ(click.getHighSoundLength(), 0);
    EXPECT_EQ(click.getLowSoundLength(), 0);
    EXPECT_EQ(click.countPlayClicks(), 0);
    EXPECT_EQ(click.countCountInClicks(), 0);
}

// ----- The beep -----

TEST_F(AudioClickTest, BeepsFollowTheirShapeAndLastATenthOfASecond)
{
    struct Case
    {
        bool high;
        // Cut off to whole frames: 44.1 becomes 44 and 88.2 becomes 88.
        int32 period; // 44100 / 1000 or 44100 / 500
    };
    for (const Case c : {Case{false, 88}, Case{true, 44}})
    {
        QebAudioClick fresh;
        fresh.setCustomClick(false);
        ASSERT_TRUE(fresh.queueCountInClick(c.high, 0));
        ClickOutput out(kClickFrames44k + 200);
        // Different gains for the two sides show that each is applied to its own buffer.
        out.mix(fresh, false, 0, 1.0f, 0.5f);
        for (int32 k = 0; k < kClickFrames44k; ++k)
        {
            const double expected = expectedBeep(k, c.period, 0.75f, kClickFrames44k);
            ASSERT_NEAR(out.left[static_cast<size_t>(k)], expected, 1e-6)
                << "high " << c.high << " frame " << k;
            ASSERT_NEAR(out.right[static_cast<size_t>(k)], 0.5 * expected, 1e-6) << k;
        }
        // The first frame is -0.75 * 0.499999, about -0.375.
        EXPECT_LT(out.left[0], -0.37f); // full level, negative half first
        const int32 half = c.period / 2;
        EXPECT_LT(out.left[static_cast<size_t>(half)], 0.0f);
        EXPECT_GT(out.left[static_cast<size_t>(half + 1)], 0.0f);
        EXPECT_LT(out.left[static_cast<size_t>(c.period)], 0.0f);
        // Even the last frame counts: its envelope is 1/4410, and the fourth power of that, about
        // 2.6e-15, is still a nonzero float.
        EXPECT_EQ(out.countSound(), kClickFrames44k);
        for (size_t i = kClickFrames44k; i < out.left.size(); ++i)
            ASSERT_EQ(out.left[i], 0.0f) << i;
        EXPECT_EQ(fresh.countCountInClicks(), 0) << "a finished click leaves its queue";
    }
}

TEST_F(AudioClickTest, ClickLengthAndPeriodFollowTheEngineRate)
{
    // The fixture's click was built at 44100, so this also shows that the rate is not fixed at
    // construction.
    ScopedEngineRate other(48000.0);
    click.setCustomClick(false);
    ASSERT_TRUE(click.queueCountInClick(true, 0));
    ClickOutput out(5000);
    out.mix(click, false, 0);
    // 4800 frames; the high beep's period is 48.
    EXPECT_NE(out.left[4798], 0.0f);
    EXPECT_EQ(out.left[4800], 0.0f);
    EXPECT_LT(out.left[24], 0.0f);
    EXPECT_GT(out.left[25], 0.0f);
    EXPECT_LT(out.left[48], 0.0f);
}

TEST_F(AudioClickTest, PitchAndGainChangeTheBeep)
{
    click.setCustomClick(false);
    click.setLowPitch(1.0f); // 1000 Hz: period 44
    click.setLowBeepVolume(1.0f);
    ASSERT_TRUE(click.queueCountInClick(false, 0));
    ClickOutput out(kClickFrames44k);
    out.mix(click, false, 0);
    // 22 is the last negative frame, 23 the first positive one and 44 the start of the next
    // period; 1000 and 4000 check the decay. At gain 2 the beep starts just short of -1.
    for (int32 k : {0, 22, 23, 44, 1000, 4000})
        EXPECT_NEAR(out.left[static_cast<size_t>(k)], expectedBeep(k, 44, 2.0f, kClickFrames44k), 1e-6) << k;
}

// ----- Placing clicks in slices -----

TEST_F(AudioClickTest, AClickInsideASliceStartsAtItsFrame)
{
    click.setCustomClick(false);
    ASSERT_TRUE(click.queueCountInClick(false, 1100));
    ClickOutput out(256);
    // The slice covers samples 1000 to 1255, so the click due at 1100 begins at frame 100.
    out.mix(click, false, 1000);
    EXPECT_EQ(out.firstSound(), 100);
    EXPECT_NEAR(out.left[100], expectedBeep(0, 88, 0.75f, kClickFrames44k), 1e-6);
    EXPECT_EQ(out.right[99], 0.0f);
}

TEST_F(AudioClickTest, AClickBegunEarlierContinuesAtItsEnvelopeFrame)
{
    click.setCustomClick(false);
    ASSERT_TRUE(click.queueCountInClick(false, 0));
    ClickOutput out(64);
    out.mix(click, false, 2000);
    // The first frame is number 2000 of the click: the envelope is down to about 0.546, and the
    // phase is 2000 % 88 = 64, in the positive half.
    for (int32 i = 0; i < 64; ++i)
        ASSERT_NEAR(out.left[static_cast<size_t>(i)], expectedBeep(2000 + i, 88, 0.75f, kClickFrames44k),
                    1e-6)
            << i;
}

TEST_F(AudioClickTest, AClickLongOverIsDiscardedSilently)
{
    click.setCustomClick(false);
    ASSERT_TRUE(click.queueCountInClick(false, 0));
    ASSERT_TRUE(click.queueCountInClick(true, 6000));
    ClickOutput out(512);
    out.mix(click, false, 5000);
    // The first click ended at 4410; the second begins at 6000, after the slice.
    EXPECT_EQ(out.firstSound(), -1);
    // The finished click has left the queue without sounding, while the one still to come stays.
    EXPECT_EQ(click.countCountInClicks(), 1);
}

TEST_F(AudioClickTest, SlicingDoesNotChangeTheSound)
{
    // Two clicks close together, the second beginning while the first sounds
    // in another slice; any slice size must give the same samples.
    const int32 total = 12000;
    auto render = [](int32 slice)
    {
        QebAudioClick fresh;
        fresh.setCustomClick(false);
        fresh.queueCountInClick(true, 300);
        fresh.queueCountInClick(false, 4710);
        fresh.queueCountInClick(false, 9500);
        std::vector<float> left(total, 0.0f), right(total, 0.0f);
        for (int32 at = 0; at < total; at += slice)
        {
            // The last slice is cut to what remains: size 5000 gives 5000, 5000 and 2000 frames.
            const int32 frames = std::min(slice, total - at);
            // Rendering starts at sample 1000, so index i of the result is sample 1000 + i.
            fresh.mix(false, frames, 1000 + at, 1.0f, 1.0f, left.data() + at, right.data() + at);
        }
        return left;
    };
    const std::vector<float> whole = render(total);
    // The clicks sit at 300 (already sounding at the first slice), 4710 and 9500.
    EXPECT_NEAR(whole[0], expectedBeep(700, 44, 0.75f, kClickFrames44k), 1e-6);
    EXPECT_NEAR(whole[3710], expectedBeep(0, 88, 0.75f, kClickFrames44k), 1e-6);
    EXPECT_NEAR(whole[8500], expectedBeep(0, 88, 0.75f, kClickFrames44k), 1e-6);
    // Sample 9120 is 4710 + 4410, the first silent one after the second click.
    EXPECT_EQ(whole[8120], 0.0f);
    // The sizes include single frames, exactly one click length, and sizes that do not divide the
    // total.
    for (int32 slice : {1, 7, 64, 256, 441, 4410, 5000})
    {
        const std::vector<float> sliced = render(slice);
        for (int32 i = 0; i < total; ++i)
            ASSERT_FLOAT_EQ(sliced[static_cast<size_t>(i)], whole[static_cast<size_t>(i)])
                << "slice " << slice << " frame " << i;
    }
}

TEST_F(AudioClickTest, OverlappingClicksPlayOneAfterTheOther)
{
    // A click due while another still sounds waits for it: the queue is read
    // in order and one click sounds at a time.
    click.setCustomClick(false);
    ASSERT_TRUE(click.queueCountInClick(true, 0));
    ASSERT_TRUE(click.queueCountInClick(false, 1000));
    ClickOutput out(6000);
    out.mix(click, false, 0);
    EXPECT_NEAR(out.left[1000], expectedBeep(1000, 44, 0.75f, kClickFrames44k), 1e-6);
    // The late click then continues at its own envelope frame.
    EXPECT_NEAR(out.left[4410], expectedBeep(3410, 88, 0.75f, kClickFrames44k), 1e-6);
    // The second click lost its beginning, not its place: it still ends at 1000 + 4410.
    EXPECT_EQ(out.left[5410], 0.0f);
}

// ----- Which queue plays -----

TEST_F(AudioClickTest, WithoutTheEngineRunningOnlyCountInClicksPlay)
{
    click.setCustomClick(false);
    ASSERT_TRUE(click.queuePlayClick(true, 5000));
    ClickOutput idle(512);
    idle.mix(click, false, 0);
    EXPECT_EQ(idle.firstSound(), -1);
    EXPECT_EQ(click.countPlayClicks(), 1) << "play clicks wait";

    ASSERT_TRUE(click.queueCountInClick(false, 200));
    ClickOutput countIn(512);
    countIn.mix(click, false, 0);
    EXPECT_EQ(countIn.firstSound(), 200);
    EXPECT_NEAR(countIn.left[200], expectedBeep(0, 88, 0.75f, kClickFrames44k), 1e-6);

    // Running, the count-in click is taken first and the play click after it.
    ClickOutput running(10000);
    // Mixes the same position again. The count-in click, still unfinished, is placed by the
    // slice's position and so starts at frame 200 once more.
    running.mix(click, true, 0);
    EXPECT_NEAR(running.left[200], expectedBeep(0, 88, 0.75f, kClickFrames44k), 1e-6);
    // The count-in click ends at 200 + 4410, which leaves silence until the play click at 5000.
    EXPECT_EQ(running.left[4610], 0.0f);
    EXPECT_NEAR(running.left[5000], expectedBeep(0, 44, 0.75f, kClickFrames44k), 1e-6);
    EXPECT_EQ(click.countPlayClicks(), 0);
    EXPECT_EQ(click.countCountInClicks(), 0);
}

// ----- Stops and full queues -----

TEST_F(AudioClickTest, AStopDropsTheQueuedClicksButNotLaterOnes)
{
    click.setCustomClick(false);
    for (int64 at : {0, 5000, 10000})
        ASSERT_TRUE(click.queuePlayClick(true, at));
    ASSERT_TRUE(click.queueCountInClick(false, 0));
    EXPECT_TRUE(click.stop());
    // Queued after the stop: kept.
    ASSERT_TRUE(click.queuePlayClick(false, 20000));

    ClickOutput out(10000);
    // Sample 20000 is frame 5000 of this slice, and the click ends at frame 9410, so it finishes
    // here and leaves its queue empty.
    out.mix(click, true, 15000);
    EXPECT_EQ(out.firstSound(), 5000);
    EXPECT_NEAR(out.left[5000], expectedBeep(0, 88, 0.75f, kClickFrames44k), 1e-6);
    EXPECT_EQ(click.countPlayClicks(), 0);
    EXPECT_EQ(click.countCountInClicks(), 0);
}

TEST_F(AudioClickTest, AStopWhileAClickSoundsEndsIt)
{
    click.setCustomClick(false);
    ASSERT_TRUE(click.queuePlayClick(true, 0));
    ClickOutput first(1000);
    first.mix(click, true, 0);
    ASSERT_NE(first.firstSound(), -1);
    click.stop();
    ClickOutput second(1000);
    // Continues exactly where the first slice ended; without the stop, the click would sound on
    // until sample 4410.
    second.mix(click, true, 1000);
    EXPECT_EQ(second.firstSound(), -1);
}

TEST_F(AudioClickTest, AFullQueueDropsTheNewClick)
{
    click.setCustomClick(false);
    // A spacing of 10000 keeps clicks of 4410 frames from overlapping.
    for (int32 i = 0; i < QebAudioClick::kQueueCapacity; ++i)
        ASSERT_TRUE(click.queuePlayClick(false, 10000 * i)) << i;
    EXPECT_FALSE(click.queuePlayClick(true, 0)) << "63 entries ahead of the reader is full";
    EXPECT_EQ(click.countPlayClicks(), QebAudioClick::kQueueCapacity);
    // The count-in queue is a queue of its own.
    EXPECT_TRUE(click.queueCountInClick(false, 0));
    click.stop();
    ClickOutput drain(16);
    // This mix lets the reader move past the stopped entries; filling the queue again below
    // depends on that room.
    drain.mix(click, true, 0);

    // The queued entries are intact: the dropped click did not overwrite the
    // oldest one, and once the reader moved on there is room again.
    for (int32 i = 0; i < QebAudioClick::kQueueCapacity; ++i)
        ASSERT_TRUE(click.queuePlayClick(false, 10000 * i)) << i;
    EXPECT_FALSE(click.queuePlayClick(true, 5));
    ClickOutput out(10000);
    out.mix(click, true, 0);
    EXPECT_NEAR(out.left[0], expectedBeep(0, 88, 0.75f, kClickFrames44k), 1e-6);
    // The slice ends just before the second click at 10000, so only the first has been played and
    // removed.
    EXPECT_EQ(click.countPlayClicks(), QebAudioClick::kQueueCapacity - 1);
    EXPECT_TRUE(click.queuePlayClick(true, 700000));
}

TEST_F(AudioClickTest, QueueCountersKeepWorkingAcrossManyRounds)
{
    // More clicks than the ring has slots, in rounds: the ring wraps many times.
    click.setCustomClick(false);
    int64 at = 0;
    for (int32 round = 0; round < 10; ++round)
    {
        // 40 clicks fit into the queue at once, while ten rounds make 400, several times its
        // capacity.
        for (int32 i = 0; i < 40; ++i, at += 5000)
            ASSERT_TRUE(click.queueCountInClick(i % 4 == 0, at));
        ClickOutput out(40 * 5000);
        // The loop has moved on by 40 * 5000 samples, so the slice begins at the round's first
        // click. The last one starts at frame 195000 and ends at 199410, so the queue runs empty.
        out.mix(click, false, at - 40 * 5000);
        EXPECT_EQ(click.countCountInClicks(), 0) << round;
        EXPECT_NEAR(out.left[5000], expectedBeep(0, 88, 0.75f, kClickFrames44k), 1e-6) << round;
        EXPECT_NEAR(out.left[0], expectedBeep(0, 44, 0.75f, kClickFrames44k), 1e-6) << round;
    }
}

// ----- With the global transport and at start-up -----

class AudioClickTransportTest : public TransportTesting::ManualTransportTest
{
protected:
    // The fixture has no click of its own, because the test counts the transport's listeners
    // before making one.
    ScopedEngineRate rate{44100.0};
};

TEST_F(AudioClickTransportTest, FollowsTheGlobalTransportsStop)
{
    // Taken as a baseline, since the fixture may have listeners registered already.
    const int32 before = transport->countListeners();
    auto* click = new QebAudioClick;
    EXPECT_EQ(transport->countListeners(), before + 1);
    click->setCustomClick(false);
    play();
    ASSERT_TRUE(click->queuePlayClick(true, 1000));
    transport->stop();
    tick();
    // Makes sure that the stop has reached the listeners before the click is judged.
    ASSERT_GE(listener.count("stop"), 1);
    ClickOutput out(4000);
    // Mixed as running and across sample 1000, so the silence can come only from the stop and not
    // from a waiting play queue.
    out.mix(*click, true, 0);
    EXPECT_EQ(out.firstSound(), -1);
    click->releaseRef();
    // Releasing the last reference must also take the click off the transport's list, or the
    // transport would call a destroyed object.
    EXPECT_EQ(transport->countListeners(), before);
}

TEST(AudioClickStartUp, TheStartUpRecordMakesTheClick)
{
    FInitializer::runAll();
    QebAudioClick* click = QebAudioClick::getInstance();
    ASSERT_NE(click, nullptr);
    EXPECT_STREQ(click->className(), "QebAudioClick");

    // Creating by class name makes a second object, separate from the shared instance. The caller
    // owns it and releases it, whereas the pointer from getInstance is only borrowed.
    CmObject* made = FClassRegistry::instance()->createInstance("QebAudioClick");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("QebAudioClick"));
    EXPECT_TRUE(made->isA("CmObject"));
    EXPECT_NE(made, click);
    made->releaseRef();
}
