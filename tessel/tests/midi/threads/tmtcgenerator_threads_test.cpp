// The generator between threads: its task runs inside the transport's tick
// while locates and displays reach it from elsewhere.
#include "midi/timecode/tmtccode.h"
#include "midi/timecode/tmtcgenerator.h"
#include "tessel/tests/midi/timecode/mtctesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

using namespace MtcTesting;

namespace
{

const Platform::Midi::Endpoint kGeneratorThreadSink{"Loop", "Threads Out"};

// Stores the destination's identity before activatePorts, which takes the ports from there. The
// generator is not added to the studio, so the fixture holds the one reference and releases it
// itself.
class MtcGeneratorBetweenThreadsTest : public MtcDeviceTest
{
protected:
    void SetUp() override
    {
        MtcDeviceTest::SetUp();
        loop->addDestination(kGeneratorThreadSink);
        storePorts("MTCSendPorts", {"O|Loop|Threads Out"});
        generator = new TMTCGenerator;
        generator->activatePorts();
        ASSERT_TRUE(generator->isActive());
    }

    void TearDown() override
    {
        // Has to come before the base TearDown, which destroys the loopback backend the generator
        // is connected to.
        generator->releaseRef();
        MtcDeviceTest::TearDown();
    }

    TMTCGenerator* generator = nullptr;
};

} // namespace

// A holder thread keeps the tick lock while a second one calls setPosition. If that call needed
// the lock, it would not be ready within five seconds and done would be false.
TEST_F(MtcGeneratorBetweenThreadsTest, TheDisplayNeverWaitsForTheTickLock)
{
    locateTo(0.0);
    // Another thread holds the tick lock, as a tick does while it runs.
    std::mutex gate;
    std::condition_variable changed;
    bool held = false;
    bool release = false;
    std::thread holder(
        [&]
        {
            transport->lockTick();
            {
                std::unique_lock<std::mutex> lock(gate);
                held = true;
                changed.notify_all();
                // The limit of ten seconds outlasts the five given to the display, so the lock
                // stays held for that whole wait.
                changed.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
            }
            transport->unlockTick();
        });
    {
        std::unique_lock<std::mutex> lock(gate);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return held; }));
    }
    auto shown = std::async(std::launch::async, [&] { generator->setPosition(12.0); });
    // Kept and checked at the end, because the holder must first be released and joined whatever
    // the result.
    const bool done = shown.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    {
        std::lock_guard<std::mutex> lock(gate);
        release = true;
    }
    changed.notify_all();
    holder.join();
    shown.wait();
    EXPECT_TRUE(done);
    EXPECT_EQ(generator->getTimecode().getRaw(TMtcCode::kSecond), 12);
}

TEST_F(MtcGeneratorBetweenThreadsTest, LocatesFromOneThreadMeetTheTaskOnTheTimerThread)
{
    locateTo(0.0);
    play();
    std::thread timerThread(
        [&]
        {
            for (int i = 0; i < 200; ++i)
            {
                timer.now += 0.02;
                transport->tick();
            }
        });
    // Locates cycle through 0 to 6 seconds while the other thread makes 200 ticks of 0.02 s.
    for (int i = 0; i < 200; ++i)
        generator->locate(TTime(TTimeDomain::secondsDomain, double(i % 7)));
    timerThread.join();
    const TTimeFields code = generator->getTimecode();
    // Which thread wrote last depends on timing, so just the range of the seconds can be expected.
    EXPECT_GE(code.getRaw(TMtcCode::kSecond), 0);
    EXPECT_LT(code.getRaw(TMtcCode::kSecond), 60);
}
