#include "transport/scrub/tscrubclockprovider.h"

#include "transport/scrub/engineaudiosettings.h"
#include "transport/values/ttransportdisplayhost.h"
#include "transportfixture.h"

#include <gtest/gtest.h>

#include <cmath>

using TransportTesting::ManualTransportTest;

namespace
{

// A jog wheel whose rotation the test sets.
class HandJogDevice : public IJogDevice
{
public:
    float getJogValue() override { return value.load(); }
    std::atomic<float> value{0.0f};
};

// The engine's settings for one test, back to their defaults afterwards.
struct EngineSettingsScope
{
    EngineSettingsScope(double rate, double factor = 1.0, bool keepRunning = false)
    {
        EngineAudioSettings::sampleRate.store(rate);
        EngineAudioSettings::scrubFactor.store(factor);
        EngineAudioSettings::keepRunning.store(keepRunning);
    }
    ~EngineSettingsScope()
    {
        EngineAudioSettings::sampleRate.store(44100.0);
        EngineAudioSettings::scrubFactor.store(1.0);
        EngineAudioSettings::keepRunning.store(false);
    }
};

TTime samplesAt48k(double samples)
{
    return TTime(TTimeDomain::kSamples, 48000.0, samples);
}

// The speed a scrub block takes towards a far target: normal speed averaged
// with the previous one, a whole number of samples and a half per block.
double farSpeed(double direction, double previous, int32 frames)
{
    return (std::trunc((direction + previous) * 0.5 * frames) + 0.5) / frames;
}

class ShuttleClockTest : public ManualTransportTest
{
};

} // namespace

TEST_F(ShuttleClockTest, DefaultProviderWindsAgainstThePlayPosition)
{
    locateTo(3.0);
    DefaultShuttleClockProvider clock;
    EXPECT_EQ(clock.getPosition(), 3.0); // not running: the transport's position

    clock.start(10.0, transport->getPlayPosition(), true, 2.0);
    tick(1.0);
    EXPECT_DOUBLE_EQ(clock.getPosition(), 12.0);
    tick(0.5);
    EXPECT_DOUBLE_EQ(clock.getPosition(), 13.0);

    // Speed 0.0 keeps the present speed on a start; a stored speed of 0 holds.
    clock.start(10.0, transport->getPlayPosition(), true, 0.0);
    EXPECT_EQ(clock.getSpeed(), 2.0);
    clock.setSpeed(0.0);
    tick(1.0);
    EXPECT_EQ(clock.getPosition(), 10.0);

    // Winding back stops at 0.
    clock.start(1.0, transport->getPlayPosition(), true, -4.0);
    tick(1.0);
    EXPECT_EQ(clock.getPosition(), 0.0);

    clock.setPosition(TTime(TTimeDomain::kFrames25, 1.0, 50.0));
    clock.setSpeed(0.0);
    EXPECT_EQ(clock.getPosition(), 2.0);
    clock.stop();
    EXPECT_FALSE(clock.isRunning());
    EXPECT_EQ(clock.getPosition(), 3.0);
}

TEST_F(ShuttleClockTest, ScrubGlidesToItsTarget)
{
    const EngineSettingsScope engine(48000.0);
    TScrubClockProvider clock;
    clock.setScrubbing(true);
    EXPECT_EQ(clock.getMode(), TScrubClockProvider::kScrub);
    // Held until the first target arrives.
    EXPECT_EQ(clock.stepBlock(512), TScrubClockProvider::kIdle);

    clock.setPosition(samplesAt48k(48000.0));
    EXPECT_EQ(clock.getCurrentSamples(), 0.0); // a second away: glide, no jump
    EXPECT_EQ(clock.stepBlock(512), TScrubClockProvider::kStarting);
    double expected = farSpeed(1.0, 0.0, 512);
    EXPECT_DOUBLE_EQ(clock.getSpeed(), expected);
    EXPECT_DOUBLE_EQ(clock.getPositionAt(100.0), 100.0 * expected);
    EXPECT_EQ(clock.stepBlock(512), TScrubClockProvider::kMoving);
    EXPECT_DOUBLE_EQ(clock.getCurrentSamples(), 512.0 * expected);
    expected = farSpeed(1.0, expected, 512);
    EXPECT_DOUBLE_EQ(clock.getSpeed(), expected);
    EXPECT_DOUBLE_EQ(clock.getPosition(), 512.0 * farSpeed(1.0, 0.0, 512) / 48000.0);

    // One sample from where this block ends: reached at once.
    clock.setPosition(samplesAt48k(std::floor(clock.getCurrentSamples()) + 1.0));
    EXPECT_EQ(clock.stepBlock(512), TScrubClockProvider::kArrived);
    EXPECT_EQ(clock.getSpeed(), 0.0);
    EXPECT_EQ(clock.getCurrentSamples(), clock.getTargetSamples());
    EXPECT_EQ(clock.stepBlock(512), TScrubClockProvider::kIdle);

    // A target more than 4 s away is jumped to.
    clock.setPosition(samplesAt48k(48000.0 * 10.0));
    EXPECT_EQ(clock.getCurrentSamples(), 480000.0);
    clock.stepBlock(256);

    // A target behind: speeds stay within normal play speed backwards, are
    // averaged block by block, and never carry past the target.
    clock.setPosition(samplesAt48k(460000.0));
    double previous = 0.0;
    bool arrived = false;
    for (int block = 0; block < 4000 && !arrived; ++block)
    {
        const int32 state = clock.stepBlock(256);
        const double speed = clock.getSpeed();
        EXPECT_GE(speed, -1.0);
        EXPECT_LE(speed, 0.0);
        EXPECT_GE(clock.getCurrentSamples(), 460000.0);
        if (block == 0)
        {
            EXPECT_DOUBLE_EQ(speed, farSpeed(-1.0, 0.0, 256));
        }
        if (block == 1)
        {
            EXPECT_DOUBLE_EQ(speed, farSpeed(-1.0, previous, 256));
        }
        previous = speed;
        arrived = state == TScrubClockProvider::kArrived;
    }
    EXPECT_TRUE(arrived);
    EXPECT_LT(clock.getCurrentSamples(), 461000.0);

    clock.setScrubbing(false);
    EXPECT_EQ(clock.getMode(), TScrubClockProvider::kStopped);
}

TEST_F(ShuttleClockTest, SlowScrubSpeedsStopUnlessKeptRunning)
{
    const struct
    {
        bool own;
        bool engine;
        bool runs;
    } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}};
    for (const auto& c : cases)
    {
        const EngineSettingsScope engine(48000.0, 1.0, c.engine);
        TScrubClockProvider clock;
        clock.setKeepRunning(c.own);
        clock.setScrubbing(true);
        clock.setPosition(samplesAt48k(0.0));
        clock.stepBlock(512); // at rest on the first target
        // 40 samples away: above the direct step, below 0.05 speed.
        clock.setPosition(samplesAt48k(40.0));
        const int32 state = clock.stepBlock(512);
        if (c.runs)
        {
            EXPECT_NE(state, TScrubClockProvider::kArrived);
            EXPECT_DOUBLE_EQ(clock.getSpeed(), 5.5 / 512.0);
            EXPECT_TRUE(clock.isPending());
        }
        else
        {
            EXPECT_EQ(state, TScrubClockProvider::kArrived);
            EXPECT_EQ(clock.getSpeed(), 0.0);
        }
    }

    // A near target is taken at once from rest, and within one block once
    // moving.
    const EngineSettingsScope engine(48000.0);
    TScrubClockProvider clock;
    clock.setScrubbing(true);
    clock.setPosition(samplesAt48k(0.0));
    clock.stepBlock(512);
    clock.setPosition(samplesAt48k(20.0));
    clock.stepBlock(512);
    EXPECT_EQ(clock.getCurrentSamples(), 20.0);
    EXPECT_EQ(clock.getSpeed(), 0.0);

    clock.setPosition(samplesAt48k(48000.0));
    clock.stepBlock(512); // 20 + 256.5 samples due
    clock.stepBlock(512); // 20 + 256.5 + 384.5 due
    clock.setPosition(samplesAt48k(20.0 + 256.5 + 384.5 + 20.0));
    clock.stepBlock(512);
    EXPECT_EQ(clock.getCurrentSamples(), 661.0);
    EXPECT_DOUBLE_EQ(clock.getSpeed(), 20.0 / 512.0);
    EXPECT_DOUBLE_EQ(clock.getPositionAt(256.0), 671.0);
    EXPECT_DOUBLE_EQ(clock.getPositionAt(1000.0), 681.0);
}

TEST_F(ShuttleClockTest, ShuttleAndStop)
{
    const EngineSettingsScope engine(48000.0);
    locateTo(2.0);
    TScrubClockProvider clock;
    clock.start(5.0, transport->getPlayPosition(), true, 1.5);
    EXPECT_EQ(clock.getMode(), TScrubClockProvider::kShuttle);
    EXPECT_EQ(clock.getCurrentSamples(), 240000.0);
    EXPECT_EQ(clock.stepBlock(512), TScrubClockProvider::kStarting);
    EXPECT_EQ(clock.stepBlock(512), TScrubClockProvider::kMoving);
    tick(2.0);
    EXPECT_DOUBLE_EQ(clock.getPosition(), 8.0);
    // A second start while shuttling only changes the speed the next block takes.
    clock.start(50.0, transport->getPlayPosition(), true, -1.0);
    EXPECT_EQ(clock.getSpeed(), 1.5);
    clock.stepBlock(512);
    EXPECT_EQ(clock.getSpeed(), -1.0);
    EXPECT_EQ(clock.getSampleRate(), 48000.0);

    clock.stop();
    EXPECT_EQ(clock.getMode(), TScrubClockProvider::kStopped);
    EXPECT_EQ(clock.getScrubState(), TScrubClockProvider::kArrived);
    EXPECT_EQ(clock.getCurrentSamples(), 96000.0); // the transport's position
    EXPECT_EQ(clock.getSpeed(), 0.0);
    EXPECT_FALSE(clock.isPending());
    EXPECT_EQ(clock.getPosition(), 2.0);
}

TEST_F(ShuttleClockTest, JogWheelMovesTheTransportALittle)
{
    const EngineSettingsScope engine(48000.0);
    TScrubClockProvider::resetJogSmoothing();
    locateTo(10.0);
    HandJogDevice jog;
    jog.value = 0.95f;
    TScrubClockProvider clock;
    clock.attach(&jog);
    EXPECT_TRUE(clock.isAttached());
    // The wake-ups come from the test alone.
    clock.detach();
    EXPECT_FALSE(clock.isAttached());

    // Outside scrub mode the wheel moves nothing.
    jog.value = 0.05f;
    clock.wakeup(0, 0.0);
    tick();
    EXPECT_EQ(transport->getPositionSeconds(), 10.0);

    // Across the wrap: a tenth of a turn forwards, a quarter of it per wake-up.
    clock.setScrubbing(true);
    jog.value = 0.95f;
    clock.wakeup(0, 0.0); // a tenth back
    tick();
    // The wheel reads in single floats.
    EXPECT_NEAR(transport->getPositionSeconds(), 10.0 - 0.025, 1e-6);
    EXPECT_NEAR(clock.getTargetSamples(), (10.0 - 0.025) * 48000.0, 0.05);

    // However far the wheel turns, one wake-up moves at most 0.05 s.
    float turn = 0.95f;
    for (int i = 0; i < 40; ++i)
    {
        const double before = transport->getPositionSeconds();
        turn = std::fmod(turn + (i % 3 == 0 ? 0.45f : 0.3f), 1.0f);
        jog.value = turn;
        clock.wakeup(0, 0.0);
        tick();
        EXPECT_LE(std::fabs(transport->getPositionSeconds() - before), 0.05 + 1e-9) << i;
    }
}

TEST_F(ShuttleClockTest, JogWheelCountsTurnsAcrossTheWrap)
{
    const EngineSettingsScope engine(48000.0);
    const struct
    {
        float from;
        float to;
        double step; // a quarter of the turn, the first wake-up after a rest
    } cases[] = {{0.95f, 0.05f, 0.025}, {0.05f, 0.95f, -0.025}, {0.2f, 0.3f, 0.025}, {0.5f, 0.6f, 0.025}};
    for (const auto& c : cases)
    {
        TScrubClockProvider::resetJogSmoothing();
        locateTo(10.0);
        HandJogDevice jog;
        jog.value = c.from;
        TScrubClockProvider clock;
        clock.attach(&jog);
        clock.detach();
        clock.setScrubbing(true);
        jog.value = c.to;
        clock.wakeup(0, 0.0);
        tick();
        EXPECT_NEAR(transport->getPositionSeconds(), 10.0 + c.step, 1e-6) << c.from << " " << c.to;
    }
}
