/*
 * Drives PBeatSnapTimer over a transport that the tests move by hand. A test starts play at a
 * chosen second, schedules a traced message for the receiver and ticks on until the message is
 * heard or a time limit passes. A tick can fire a timer, but the receiver hears of it once the
 * messenger delivers, so ticks and deliveries go in pairs. The list of pending timers lets a test
 * cancel before the firing, and the count of freed messages checks ownership next to timing.
 */
#include "media/previews/pbeatsnaptimer.h"

#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "transport/tempo/tdefaulttracks.h"
#include "transport/time/isignaturetrack.h"
#include "transportfixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Counts the messages it hears, with their names.
class Receiver : public CmObject
{
public:
    ~Receiver() override
    {
        // Posted messages name this object as their target, so they are withdrawn before it goes;
        // a later delivery would otherwise call into a destroyed receiver.
        if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
    }
    bool notify(FMessage& message) override
    {
        heard.emplace_back(message.getName());
        return true;
    }
    std::vector<std::string> heard;
};

// A message that reports when it is freed.
class TracedMessage : public FMessage
{
public:
    TracedMessage(const char8* name, std::atomic<int>& freed) : FMessage(name), freed(freed) {}
    ~TracedMessage() override { ++freed; }
    // A reference to the fixture's counter, which must outlive each message. It is atomic because
    // the race test ticks on a second thread, where the last reference to a message may be
    // dropped.
    std::atomic<int>& freed;
};

class BeatSnapTimerTest : public TransportTesting::ManualTransportTest
{
protected:
    void SetUp() override
    {
        ManualTransportTest::SetUp();
        ASSERT_NE(FMessenger::instance(), nullptr);
        pending.ownership = 1;
    }
    void TearDown() override
    {
        // Empties the list and the message queue while the fixture's members still exist. Members
        // are destroyed in reverse order, so `freed` and `receiver` go before `pending`.
        PBeatSnapTimer::cancelPending(pending);
        deliver();
        ManualTransportTest::TearDown();
    }

    static void deliver() { FMessenger::instance()->deliverMessages(); }

    // The fatal assertion leaves this helper alone; the calling test goes on after it.
    void setSignature(int16 numerator, int16 denominator)
    {
        Veltraxon::ISignatureTrack* signature = transport->getSignatureTrack();
        ASSERT_NE(signature, nullptr);
        signature->setSignature(0, numerator, denominator);
        signature->release();
    }

    // Plays from `position` seconds.
    void playFrom(double position)
    {
        locateTo(position);
        play();
    }

    // The new message carries one reference. schedule() takes it over when it returns true; when
    // it returns false the caller still owns the message and has to release it.
    FMessage* message(const char8* name) { return new TracedMessage(name, freed); }

    // Ticks until the receiver heard something or the running time passed `until`.
    void runUntilHeard(double until)
    {
        // The cap on the ticks ends the loop even if the cursor stops advancing. Running into
        // either limit is not reported, so callers check `heard` themselves.
        for (int i = 0; i < 100000 && transport->getCursorTime() < until; ++i)
        {
            tick(0.01);
            deliver();
            if (!receiver.heard.empty()) return;
        }
    }

    CmLinkedList pending;
    Receiver receiver;
    std::atomic<int> freed{0};
};

// A quarter note has 480 ticks here, so at 120 BPM a second has 960. The beat is the note of the
// denominator: a quarter of it is 120 ticks in 4/4, but 60 in 6/8, where the first bar of 1440
// ticks gives 1380, or 1380 / 960 = 1.4375 s.
TEST_F(BeatSnapTimerTest, AimsAQuarterBeatBeforeTheNextBar)
{
    // 120 BPM: a quarter note is 0.5 s, so a 4/4 bar 2 s and a 6/8 bar 1.5 s.
    struct Case
    {
        const char* label;
        int16 numerator, denominator;
        double position;  // seconds, where play starts
        double aimTicks;  // absolute
        double wakeup;    // running time
    };
    // The last case stands exactly on a bar line and aims at the end of the bar that starts there:
    // 2880 - 120 = 2760 ticks, which is 2.875 s.
    const Case cases[] = {
        {"4/4, middle of bar 3", 4, 4, 5.0, 3 * 1920 - 120, 6.0 - 0.125},
        {"6/8, middle of the first bar", 6, 8, 0.75, 1380, 1.4375},
        {"6/8, in the third bar", 6, 8, 3.5, 2 * 1440 + 1380, 3.0 + 1.4375},
        {"3/4, at the bar line", 3, 4, 1.5, 1440 + 1440 - 120, 3.0 - 0.125},
    };
    for (const Case& c : cases)
    {
        setSignature(c.numerator, c.denominator);
        playFrom(c.position);
        double wakeup = 0.0;
        double aim = 0.0;
        ASSERT_TRUE(PBeatSnapTimer::aim(*transport, wakeup, aim)) << c.label;
        EXPECT_DOUBLE_EQ(aim, c.aimTicks) << c.label;
        EXPECT_NEAR(wakeup, c.wakeup, 1e-9) << c.label;
        transport->stop();
        tick();
    }
}

TEST_F(BeatSnapTimerTest, DeliversOnTheGuiThreadAtItsTimeAndIsFreed)
{
    playFrom(5.0);
    ASSERT_TRUE(PBeatSnapTimer::schedule(&receiver, message("Set Media Selection"), &pending));
    EXPECT_EQ(pending.count(), 1);
    // The aim is 5.875 s. Steps of 0.01 s that stop at 5.86 cannot overshoot it, and the next run
    // passes it by less than the 0.02 s allowed below.
    runUntilHeard(5.86);
    EXPECT_TRUE(receiver.heard.empty()) << "delivered early at " << transport->getCursorTime();
    runUntilHeard(7.0);
    ASSERT_EQ(receiver.heard.size(), 1u);
    EXPECT_EQ(receiver.heard[0], "Set Media Selection");
    EXPECT_GE(transport->getCursorTime(), 5.875);
    EXPECT_LT(transport->getCursorTime(), 5.875 + 0.02);
    EXPECT_EQ(pending.count(), 0);
    EXPECT_EQ(freed.load(), 1);
}

// Cancelling and freeing happen at different moments. The cancel empties the list at once, while
// the first message lives on until its own wake-up has passed in silence.
TEST_F(BeatSnapTimerTest, ASecondSelectionCancelsTheFirst)
{
    playFrom(5.0);
    ASSERT_TRUE(PBeatSnapTimer::schedule(&receiver, message("first"), &pending));
    // The container cancels what is pending before it schedules anew.
    PBeatSnapTimer::cancelPending(pending);
    EXPECT_EQ(pending.count(), 0);
    EXPECT_EQ(freed.load(), 0) << "the wake-up still holds the first";
    ASSERT_TRUE(PBeatSnapTimer::schedule(&receiver, message("second"), &pending));
    runUntilHeard(7.0);
    deliver();
    ASSERT_EQ(receiver.heard.size(), 1u);
    EXPECT_EQ(receiver.heard[0], "second");
    EXPECT_EQ(freed.load(), 2) << "both messages go once the wake-ups fired";
}

TEST_F(BeatSnapTimerTest, WithoutAListTheWakeupAloneDeliversAndFrees)
{
    playFrom(1.0);
    ASSERT_TRUE(PBeatSnapTimer::schedule(&receiver, message("alone"), nullptr));
    runUntilHeard(3.0);
    ASSERT_EQ(receiver.heard.size(), 1u);
    EXPECT_EQ(freed.load(), 1);
}

TEST_F(BeatSnapTimerTest, AnAimInThePastFiresAtTheNextPass)
{
    // 1.95 s lies within the last quarter beat of the first 4/4 bar (aim 1.875 s).
    playFrom(1.95);
    double wakeup = 0.0;
    double aim = 0.0;
    ASSERT_TRUE(PBeatSnapTimer::aim(*transport, wakeup, aim));
    // The aim of this bar is over, so the wake-up is set to the present running time and not to
    // the aim of the next bar at 3.875 s.
    EXPECT_DOUBLE_EQ(wakeup, transport->getCursorTime());
    ASSERT_TRUE(PBeatSnapTimer::schedule(&receiver, message("late"), &pending));
    tick(0.02);
    deliver();
    ASSERT_EQ(receiver.heard.size(), 1u);
}

TEST_F(BeatSnapTimerTest, AStopDeliversWhatWasPendingAndCancelledStaysSilent)
{
    playFrom(1.0);
    ASSERT_TRUE(PBeatSnapTimer::schedule(&receiver, message("kept"), &pending));
    CmLinkedList other;
    other.ownership = 1;
    ASSERT_TRUE(PBeatSnapTimer::schedule(&receiver, message("cancelled"), &other));
    PBeatSnapTimer::cancelPending(other);
    // The stop comes long before the aim at 1.875 s, so what is heard next is due to the stop and
    // not to the time.
    transport->stop();
    tick(0.02);
    deliver();
    ASSERT_EQ(receiver.heard.size(), 1u);
    EXPECT_EQ(receiver.heard[0], "kept");
    EXPECT_EQ(pending.count(), 0);
    EXPECT_EQ(freed.load(), 2);
}

TEST_F(BeatSnapTimerTest, WithoutABarNothingIsRegisteredAndTheMessageStaysTheCallers)
{
    playFrom(1.0);
    transport->setSignatureTrack(nullptr);
    Veltraxon::ISignatureTrack* none = transport->getSignatureTrack();
    // With a track still present there would be a bar to aim at, so the defaults are switched off
    // before the track is cleared again.
    if (none)
    {
        // The host's default tracks stand in for a null track.
        none->release();
        TDefaultTracks::setAvailable(false);
        transport->setSignatureTrack(nullptr);
    }
    FMessage* kept = message("kept");
    EXPECT_FALSE(PBeatSnapTimer::schedule(&receiver, kept, &pending));
    EXPECT_EQ(pending.count(), 0);
    kept->releaseRef();
    EXPECT_EQ(freed.load(), 1);
    // The switch is static and would otherwise stay off for the tests that follow.
    TDefaultTracks::setAvailable(true);
}

// A cancel on the GUI thread racing the firing on the clock thread: never
// both deliver, and every timer is freed once.
TEST_F(BeatSnapTimerTest, CancelAndFiringOnTwoThreadsNeverBothDeliver)
{
    playFrom(1.0);
    constexpr int rounds = 200;
    std::atomic<bool> go{false};
    int scheduled = 0;
    // Each round starts 0.05 s before a bar line. Round 3, for instance, plays from 7.95 s, past
    // its aim of 7.875 s.
    for (int round = 0; round < rounds; ++round)
    {
        // Aims in the past: each fires at the next tick.
        locateTo(1.95 + 2.0 * round);
        play();
        if (!PBeatSnapTimer::schedule(&receiver, message("raced"), &pending)) continue;
        ++scheduled;
        // The thread spins until `go` is set, so that its start-up time does not decide the race;
        // the tick and the cancel then run as close together as possible.
        std::thread clock([this, &go] {
            while (!go.load()) std::this_thread::yield();
            tick(0.02);
        });
        go.store(true);
        PBeatSnapTimer::cancelPending(pending);
        // After the join the tick has either posted its message or not, so the withdrawal that
        // follows cannot miss a late one.
        clock.join();
        go.store(false);
        // As the container does: a message posted before the cancel is
        // taken back with the receiver's own.
        FMessenger::instance()->cancelMessages(&receiver, nullptr);
        deliver();
    }
    EXPECT_TRUE(receiver.heard.empty());
    EXPECT_GT(scheduled, 0);
    EXPECT_EQ(freed.load(), scheduled);
}

} // namespace
