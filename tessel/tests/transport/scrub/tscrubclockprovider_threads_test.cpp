// The scrub clock with real threads: the transport's timer thread runs the
// jog wake-up, an engine thread steps blocks and reads positions, and the
// test thread turns the wheel and moves the target. Meant for the thread
// sanitizer as much as for the assertions; every wait is bounded.

#include "transport/scrub/tscrubclockprovider.h"

#include "base/notify/fhostclasses.h"
#include "base/threads/flock.h"
#include "transport/scrub/engineaudiosettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace
{

class TurningJogDevice : public IJogDevice
{
public:
    float getJogValue() override { return value.load(); }
    std::atomic<float> value{0.0f};
};

} // namespace

TEST(TScrubClockProviderThreads, JogWakeupsAndEngineBlocksRunTogether)
{
    FHostClasses::runRegistrars();
    FLock idle;
    TGTransport::setIdleLock(&idle);
    auto* transport = new TGTransport;
    ASSERT_TRUE(transport->startClock());
    transport->locate(TTime(TTimeDomain::secondsDomain, 5.0));

    TScrubClockProvider::resetJogSmoothing();
    TurningJogDevice jog;
    TScrubClockProvider clock;
    clock.setScrubbing(true);
    clock.attach(&jog);
    ASSERT_TRUE(clock.isAttached());

    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::thread engine(
        [&]
        {
            while (!done.load())
            {
                clock.stepBlock(256);
                const double position = clock.getPositionAt(128.0);
                EXPECT_GE(position, 0.0);
                EXPECT_LE(std::abs(clock.getSpeed()), 1.0);
                ++blocks;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });

    // Turn the wheel forwards until the transport has moved on.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    float turn = 0.0f;
    while (transport->getPositionSeconds() <= 5.05 && std::chrono::steady_clock::now() < deadline)
    {
        turn = turn + 0.05f >= 1.0f ? turn + 0.05f - 1.0f : turn + 0.05f;
        jog.value.store(turn);
        clock.setPosition(TTime(TTimeDomain::secondsDomain, transport->getPositionSeconds()));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(transport->getPositionSeconds(), 5.05);

    // After detaching no wake-up runs any more: the position stays put.
    clock.detach();
    transport->waitForCommands();
    const double settled = transport->getPositionSeconds();
    jog.value.store(std::fmod(turn + 0.4f, 1.0f));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(transport->getPositionSeconds(), settled);

    done.store(true);
    engine.join();
    EXPECT_GT(blocks.load(), 0);
    transport->stopClock();
    transport->releaseRef();
    TGTransport::setIdleLock(nullptr);
}
