/*
 * Checks two kinds of timer that run on different clocks. Repeating timers are fired by the event
 * loop from its manual clock, while message timers wait for an idle pass of the controller and use
 * the controller's clock. The fixture installs both, and its advance() moves them together before
 * running one loop pass; message timer tests change the controller's time alone and call idle().
 * Receivers log what they hear, so the tests can check the count, the time and the sender. The
 * later tests cover references, owner lists and the wrap of 32-bit times.
 */
#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/windows/utimer.h"
#include "platform/display/eventloop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Controller time in milliseconds, also stamped on the messages that Receiver logs.
int64 gNow = 0;
int64 fakeNow()
{
    return gNow;
}

// Records what it hears, with the time it heard it.
class Receiver : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        // The name is copied into a string, so the log stays readable after the message is gone.
        // The timer is kept as a bare pointer, fit for comparing but not for use once the timer is
        // released.
        heard.push_back({message.getName(), gNow, message.getObject("Timer")});
        return true;
    }
    struct Heard
    {
        std::string name;
        int64 time;
        CmObject* timer;
    };
    std::vector<Heard> heard;
};

class TimerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        gNow = 1000;
        previousClock = UController::setClock(fakeNow);
        UCarbonEventHandler::instance().setEventLoop(&loop);
    }
    void TearDown() override
    {
        // The loop is a member of the fixture and dies with it, so the handler must not keep its
        // address.
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        UController::setClock(previousClock);
    }
    // Moves both clocks and runs one pass of the loop.
    void advance(int64 milliseconds)
    {
        gNow += milliseconds;
        clock.advance(milliseconds * 1'000'000);
        loop.runOnce(0, [](const Platform::DisplayEvent&) {});
    }

    // Declared before the loop, which holds its address, so that it is built first and destroyed
    // last.
    Platform::ManualClock clock;
    Platform::EventLoop loop{nullptr, &clock};
    UController::Clock previousClock = nullptr;
};

TEST_F(TimerTest, ATimerFiresEveryIntervalFromOneIntervalAfterItWasMade)
{
    Receiver receiver;
    auto* timer = new UTimer(&receiver, 100, 10);
    EXPECT_EQ(timer->getTag(), 100);
    // Made at 1000 with an interval of 10, the timer is still silent at 1009. The first step of
    // the following loop adds 1 and the others 10, giving messages at 1010, 1020, 1030, 1040 and
    // 1050.
    advance(9);
    EXPECT_TRUE(receiver.heard.empty());
    for (int i = 0; i < 5; ++i)
        advance(i == 0 ? 1 : 10);
    ASSERT_EQ(receiver.heard.size(), 5u);
    for (size_t i = 0; i < receiver.heard.size(); ++i)
    {
        EXPECT_EQ(receiver.heard[i].name, "Timer");
        EXPECT_EQ(receiver.heard[i].time, 1010 + int64(i) * 10);
        EXPECT_EQ(receiver.heard[i].timer, timer);
    }
    // A loop blocked for a long time fires once, not once per missed interval.
    advance(100);
    EXPECT_EQ(receiver.heard.size(), 6u);
    UTimer::destroy(timer);
    advance(50);
    EXPECT_EQ(receiver.heard.size(), 6u);
}

TEST_F(TimerTest, AZeroIntervalFiresOncePerPassAtMost)
{
    Receiver receiver;
    auto* timer = new UTimer(&receiver, 0, 0);
    advance(1);
    // The clock stands still for this pass, and the three passes together bring two messages.
    advance(0);
    advance(1);
    EXPECT_EQ(receiver.heard.size(), 2u);
    timer->release();
}

TEST_F(TimerTest, AMessageTimerDeliversOnceAtTheFirstIdlePassAfterItsTime)
{
    Receiver receiver;
    auto* timer = new UMessageTimer(&receiver, 0, new FMessage("Later"));
    EXPECT_TRUE(receiver.heard.empty()); // never at once
    UController::instance().idle();
    ASSERT_EQ(receiver.heard.size(), 1u);
    EXPECT_EQ(receiver.heard[0].name, "Later");
    EXPECT_FALSE(timer->isPending());
    EXPECT_FALSE(UController::instance().isIdleClient(timer));
    UController::instance().idle();
    EXPECT_EQ(receiver.heard.size(), 1u);
    timer->release();

    auto* later = new UMessageTimer(&receiver, 500, new FMessage("Path"));
    // The timer was made at 1000 and is due at 1500, so the pass at 1499 leaves it waiting and the
    // one at 1500 delivers.
    gNow += 499;
    UController::instance().idle();
    EXPECT_EQ(receiver.heard.size(), 1u);
    gNow += 1;
    UController::instance().idle();
    EXPECT_EQ(receiver.heard.size(), 2u);
    later->release();
}

TEST_F(TimerTest, ReleasingTheOnlyOutsideReferenceCancelsAndTheNextPassSweeps)
{
    Receiver receiver;
    auto* timer = new UMessageTimer(&receiver, 100, new FMessage("Never"));
    timer->retain();
    timer->release(); // another holder remains: still pending
    EXPECT_TRUE(timer->isPending());
    timer->retain(); // looked at after the release below, then let go
    timer->release();
    EXPECT_TRUE(timer->isPending());
    timer->release(); // the last outside reference: cancelled
    // (the timer lives on through its registration until the sweep)
    gNow += 200;
    UController::instance().idle();
    EXPECT_TRUE(receiver.heard.empty());
}

TEST_F(TimerTest, AnOwnerListLosesTheTimerBeforeTheMessageGoesOut)
{
    CmArray owners;
    // With 2 the list holds a reference of its own, so the test still releases the one it got from
    // new. The next test uses 1, where the list takes over that sole reference.
    owners.ownership = 2;
    struct Checker : CmObject
    {
        CmArray* list = nullptr;
        // Starts at -1 so that a message that did not arrive cannot pass for the expected count of
        // 0.
        int32 countWhenHeard = -1;
        bool notify(FMessage&) override
        {
            countWhenHeard = list->count();
            return true;
        }
    } checker;
    checker.list = &owners;
    auto* timer = new UMessageTimer(&checker, 10, new FMessage("Owned"), &owners);
    EXPECT_EQ(owners.count(), 1);
    timer->release(); // the list's reference remains
    gNow += 10;
    UController::instance().idle();
    EXPECT_EQ(checker.countWhenHeard, 0);
    EXPECT_EQ(owners.count(), 0);
}

TEST_F(TimerTest, AnOwnerThatCancelledItsTimerMayGoBeforeTheSweep)
{
    Receiver receiver;
    {
        CmArray owners;
        owners.ownership = 1;
        new UMessageTimer(&receiver, 100, new FMessage("Never"), &owners);
        // The timer is cancelled here, but its registration lasts until the idle pass below. By
        // then the array has left its scope, so the sweep must not reach back into it.
        owners.removeAll(); // the owner's reference, the only outside one
    }
    gNow += 200;
    UController::instance().idle(); // sweeps without touching the owner
    EXPECT_TRUE(receiver.heard.empty());
    EXPECT_EQ(UMessageTimer::countPending(), 0);
}

TEST_F(TimerTest, DueTimesCompareAcrossTheClocksWrap)
{
    // The first argument is the present time, the second the due time. Taken in 32 bits, 5 -
    // 0xFFFFFFF0 is 21, so the time has passed; the other way round it is -21, so it is still
    // ahead.
    EXPECT_TRUE(UMessageTimer::isDue(5, 0xFFFFFFF0u));
    EXPECT_FALSE(UMessageTimer::isDue(0xFFFFFFF0u, 5));
    EXPECT_TRUE(UMessageTimer::isDue(100, 100));
    EXPECT_FALSE(UMessageTimer::isDue(99, 100));

    Receiver receiver;
    // The due time 0xFFFFFFF0 + 0x20 has the low 32 bits 0x10. A plain unsigned comparison would
    // find the timer due in the first pass, before any time went by.
    gNow = 0xFFFFFFF0LL;
    auto* timer = new UMessageTimer(&receiver, 0x20, new FMessage("Wrapped"));
    UController::instance().idle();
    EXPECT_TRUE(receiver.heard.empty());
    gNow += 0x20;
    UController::instance().idle();
    EXPECT_EQ(receiver.heard.size(), 1u);
    timer->release();
}

} // namespace
