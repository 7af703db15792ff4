/*
 * Drives a transport by hand through its whole cycle of stopped, located, started and running, and
 * checks each phase on a timer whose time the tests set themselves. Calls such as start, stop and
 * locate only queue a command, and the next tick carries it out, so most tests call, tick, then
 * compare the phase, the position and a log of what the listeners heard. Three kinds of time meet
 * in these checks: the clock's, the running time that grows while playing, and the project
 * position that a cycle can fold back. The later tests cover tasks, wakeups, punching, tempo, and
 * how long the clock may rest between ticks.
 */
#include "transport/transport/tgtransport.h"

#include "base/messages/fmessage.h"
#include "transport/clock/treferenceclock.h"
#include "transport/tempo/tsingletempotrack.h"
#include "transport/time/itempotrack.h"
#include "transport/transformer/teternaltoprojecttransformer.h"
#include "transportfixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace TransportTesting;

namespace
{

using Events = std::vector<std::string>;

// Reaches the command queue directly.
class QueueingTransport : public TGTransport
{
public:
    using TGTransport::queue;
};

} // namespace

// Adds nothing to the shared fixture and gives these tests a suite name of their own.
class TGTransportTest : public ManualTransportTest
{
};

TEST_F(TGTransportTest, IsTheGlobalTransportWhileItLives)
{
    EXPECT_EQ(TGTransport::getGlobal(), transport);
    EXPECT_EQ(transport->getRunPhase(), TGTransport::kStopped);
    EXPECT_EQ(transport->getSampleRate(), 44100.0);
    EXPECT_EQ(transport->getFrameRateType(), 3);
    // The tempo track's 120 beats per minute are two quarters a second, and a quarter has 480
    // ticks, so one second is 960 ticks.
    EXPECT_DOUBLE_EQ(transport->secondsToPpq(1.0), 960.0); // the host's tempo track
    int32 numerator = 0;
    int32 denominator = 0;
    // Tick 1920 is four quarters of 480 in, which is one full bar of 4/4.
    ASSERT_TRUE(transport->getSignatureAt(1920, numerator, denominator));
    EXPECT_EQ(numerator, 4);
    EXPECT_EQ(denominator, 4);
}

// The delay is the larger of 0.2 and the latency plus 0.1. A latency of 0.05 gives 0.15 and is
// raised to 0.2, 0.1 just meets the floor, and 0.15 gives 0.25. No tick runs in the loop, so the
// value is readable as soon as start() returns, while the command is still queued, and a stop
// leaves it as it was.
TEST_F(TGTransportTest, StartDelayIsTheLargestLatencyPlusATenthAtLeastAFifth)
{
    const struct
    {
        double latency;
        double delay;
    } cases[] = {{0.0, 0.2}, {0.05, 0.2}, {0.1, 0.2}, {0.15, 0.25}, {0.5, 0.6}};
    for (const auto& test : cases)
    {
        listener.latency = test.latency;
        transport->start();
        EXPECT_DOUBLE_EQ(transport->getStartLatency(), test.delay) << test.latency;
        transport->stop();
        EXPECT_DOUBLE_EQ(transport->getStartLatency(), test.delay) << test.latency;
    }
}

TEST_F(TGTransportTest, AStartFromStoppedLocatesHereAndStartsInTheSamePass)
{
    transport->start();
    EXPECT_EQ(transport->getRequestedState(), TGTransport::kRequestPlay);
    tick();
    // The order matters to listeners: they are prepared, located and told it is done before they
    // hear the start, all within one tick.
    EXPECT_EQ(listener.events, (Events{"prepare 0", "locate 0", "done", "start"}));
    EXPECT_EQ(transport->getRunPhase(), TGTransport::kStarted);
    EXPECT_FALSE(transport->hasPendingCommands());

    // It runs once the clock passes the start clock time.
    tick(0.1);
    EXPECT_EQ(transport->getRunPhase(), TGTransport::kStarted);
    // The two ticks add up to 0.21 s since the start was carried out, 0.01 s beyond the 0.2 s
    // delay, and the cursor shows exactly that excess.
    tick(0.11);
    EXPECT_EQ(transport->getRunPhase(), TGTransport::kRunning);
    EXPECT_NEAR(transport->getCursorTime(), 0.01, 1e-9);
    EXPECT_NEAR(transport->getPositionSeconds(), 0.01, 1e-9);
}

// A stop has nothing to end when the transport is merely located, so listeners hear nothing and
// the phase stays. The request is still recorded, which is why the requested state and the run
// phase differ afterwards.
TEST_F(TGTransportTest, AStopWhileOnlyLocatedChangesNothing)
{
    locateTo(5.0);
    EXPECT_EQ(transport->getRunPhase(), TGTransport::kLocated);
    listener.events.clear();
    transport->stop();
    tick();
    EXPECT_EQ(transport->getRunPhase(), TGTransport::kLocated);
    EXPECT_EQ(listener.count("stop"), 0);
    EXPECT_EQ(transport->getRequestedState(), TGTransport::kRequestStop);
}

// Commands queued before one tick are weighed together. The start between the locates is swallowed
// too: the pass ends located at 3.0, with no start event and with locate as the requested state.
TEST_F(TGTransportTest, ABurstOfLocatesCollapsesIntoTheLast)
{
    locateTo(0.5);
    listener.events.clear();
    transport->locate(seconds(1.0));
    transport->start();
    transport->locate(seconds(2.0));
    transport->locate(seconds(3.0));
    tick();
    EXPECT_EQ(listener.events, (Events{"prepare 3", "locate 3", "done"}));
    EXPECT_EQ(transport->getPositionSeconds(), 3.0);
    EXPECT_EQ(transport->getRunPhase(), TGTransport::kLocated);
    EXPECT_EQ(transport->getRequestedState(), TGTransport::kRequestLocate);
}

TEST_F(TGTransportTest, LocatingToTheSamePlace)
{
    locateTo(2.0);
    listener.events.clear();
    // The position already matches, so the command is consumed without a word to the listeners.
    locateTo(2.0);
    EXPECT_TRUE(listener.events.empty());

    // Unless the cycle test (cycle on and the position before the right
    // locator) differs from what the transformer does: locators too close
    // together do not loop.
    transport->setLocators(seconds(4.0), seconds(4.01));
    transport->setCycleOn(true);
    EXPECT_TRUE(transport->isCycleOn());
    EXPECT_FALSE(transport->isCycleActive());
    listener.events.clear();
    locateTo(2.0);
    EXPECT_EQ(listener.count("locate 2"), 1);
}

// Command numbers the transport does not know still enter the queue and count as pending. The next
// tick must take them out without acting on them, or waiting for an empty queue would not end. The
// transport is made without the fixture because the queue call is reachable through the derived
// class alone.
TEST(TGTransportCommands, UnknownCommandsAreDropped)
{
    FHostClasses::runRegistrars();
    ManualTimer timer;
    auto* transport = new QueueingTransport;
    LoggingListener listener;
    transport->addListener(&listener);
    transport->startClock(&timer);
    transport->queue(6, 1.0);
    transport->queue(-1, 1.0);
    EXPECT_TRUE(transport->hasPendingCommands());
    transport->tick();
    EXPECT_FALSE(transport->hasPendingCommands());
    EXPECT_TRUE(listener.events.empty());
    transport->removeListener(&listener);
    transport->releaseRef();
}

TEST_F(TGTransportTest, PlayingAdvancesInStepsAndAStopStops)
{
    locateTo(1.0);
    play();
    EXPECT_EQ(transport->getRunPhase(), TGTransport::kRunning);
    tick(0.5);
    // play() leaves the cursor 0.001 s past the start, so half a second more gives 1.501. The
    // ticks, samples and frames below are this same instant in other units, for example 1.501 *
    // 960 = 1440.96 ticks.
    EXPECT_NEAR(transport->getCursorTime(), 1.501, 1e-9);
    EXPECT_NEAR(transport->getPositionSeconds(), 1.501, 1e-9);
    EXPECT_NEAR(transport->getPositionPpq(), 1.501 * 960.0, 1e-6);
    EXPECT_NEAR(transport->getPositionSamples(), 1.501 * 44100.0, 1e-3);
    EXPECT_NEAR(transport->getPositionFrames(), 1.501 * 25.0, 1e-6);
    // The play position is a clock time, not a place in the project, so it equals the timer's time
    // and not 1.501.
    EXPECT_EQ(transport->getPlayPosition(), timer.now);

    listener.events.clear();
    transport->stop();
    tick(0.02);
    EXPECT_EQ(listener.events, Events{"stop"});
    EXPECT_EQ(transport->getRunPhase(), TGTransport::kStopped);
    const double stoppedAt = transport->getCursorTime();
    // Clock time passing after a stop must not reach the cursor, hence the exact comparison.
    tick(1.0);
    EXPECT_EQ(transport->getCursorTime(), stoppedAt);
}

// A long tick is worked through in small steps, and the auto-stop is tested at each one. The stop
// therefore comes at most 0.02 s past its time, even though the tick spans a full second. The
// overshoot is then corrected by a locate that the stop leaves for the following tick, which is
// why the position is exactly 10.0 only after that tick.
TEST_F(TGTransportTest, AutoStopReturnsToExactlyItsTime)
{
    locateTo(9.5);
    transport->setAutoStop(10.0, true);
    play();
    listener.events.clear();
    tick(1.0); // the running time would reach 10.501
    EXPECT_EQ(listener.events, Events{"stop"});
    EXPECT_EQ(transport->getRunPhase(), TGTransport::kStopped);
    EXPECT_EQ(transport->getRequestedState(), TGTransport::kRequestLocate);
    // Stopped on the first step past 10.0.
    EXPECT_GT(transport->getCursorTime(), 10.0);
    EXPECT_LE(transport->getCursorTime(), 10.02 + 1e-9);

    tick(0.02);
    EXPECT_EQ(transport->getPositionSeconds(), 10.0);
    EXPECT_EQ(transport->getRunPhase(), TGTransport::kLocated);
    // The auto-stop is used up.
    play();
    // A further second passes without a stop, which shows that the old time is no longer armed.
    tick(1.0);
    EXPECT_EQ(transport->getRunPhase(), TGTransport::kRunning);
}

TEST_F(TGTransportTest, WaitingForCommands)
{
    // Both counters are static so that the lambda needs no captures and can be passed as a plain
    // function.
    static int64 fakeMilliseconds = 0;
    static int reads = 0;
    TGTransport::setMillisecondClock(
        []() -> int64
        {
            ++reads;
            // Each read moves the clock on by 250 ms, so the wait runs out after some twenty reads
            // and no real time is spent on it.
            return fakeMilliseconds += 250;
        });
    reads = 0;
    transport->waitForCommands();
    EXPECT_LE(reads, 1); // an empty queue: at once

    transport->start(); // nothing ticks: the queue is stuck
    const int64 before = fakeMilliseconds;
    // With no tick to empty the queue, the wait gives up after 5000 ms and leaves the command
    // pending. The upper bound allows two extra steps of 250 ms because the clock moves with every
    // read, including the first.
    transport->waitForCommands();
    EXPECT_TRUE(transport->hasPendingCommands());
    EXPECT_GE(fakeMilliseconds - before, 5000);
    EXPECT_LE(fakeMilliseconds - before, 5000 + 2 * 250);
    // The clock is set for the class, not for one transport, so it would stay in force for later
    // tests if it were not reset.
    TGTransport::setMillisecondClock(nullptr);
}

// Offline there is no tick to wait for: each command has taken effect by the time its call
// returns, and the queue stays empty. Punching and the cycle are refused, and the time moves only
// when a renderer passes it in.
TEST_F(TGTransportTest, OfflineCommandsRunAtOnceOnTheCallingThread)
{
    transport->setTransportState(TGTransport::kOffline);
    transport->start();
    EXPECT_EQ(transport->getRunPhase(), TGTransport::kStarted);
    EXPECT_EQ(listener.count("start"), 1);
    transport->stop();
    EXPECT_EQ(transport->getRunPhase(), TGTransport::kStopped);
    transport->locate(seconds(3.0));
    EXPECT_EQ(transport->getRunPhase(), TGTransport::kLocated);
    EXPECT_EQ(transport->getPositionSeconds(), 3.0);
    EXPECT_FALSE(transport->hasPendingCommands());

    // The tick does nothing; clock conversions are the identity.
    transport->start();
    tick(5.0);
    EXPECT_EQ(transport->getCursorTime(), 3.0);
    EXPECT_EQ(transport->runningToClockTime(12.5), 12.5);
    EXPECT_EQ(transport->clockToRunningTime(12.5), 12.5);
    // As the clock conversions change nothing offline, the play position is the running time
    // itself, 3.0, and not the timer's time.
    EXPECT_EQ(transport->getPlayPosition(), 3.0);

    EXPECT_FALSE(transport->punchIn(3.0));
    EXPECT_FALSE(transport->isRecording());
    transport->setLocators(seconds(4.0), seconds(8.0));
    transport->setCycleOn(true);
    EXPECT_FALSE(transport->isCycleOn());
    EXPECT_FALSE(transport->isCycleActive());
    transport->setAutoStop(5.0, true);

    // The renderer advances the time.
    transport->advanceOffline(3.5);
    EXPECT_DOUBLE_EQ(transport->getCursorTime(), 3.5);
    EXPECT_DOUBLE_EQ(transport->getPositionSeconds(), 3.5);
    EXPECT_DOUBLE_EQ(transport->getPositionPpq(), 3.5 * 960.0);
    transport->advanceOffline(6.0); // no auto-stop offline
    EXPECT_DOUBLE_EQ(transport->getCursorTime(), 6.0);
    // Back to real time, so that commands go through the queue and the tick again.
    transport->setTransportState(TGTransport::kRealTime);
}

TEST_F(TGTransportTest, ThePunchOutMessageWaitsWhileTheCycleLoops)
{
    RecordLog recorder;
    transport->addRecordListener(&recorder);
    transport->setLocators(seconds(2.0), seconds(6.0));
    transport->setCycleOn(true);
    locateTo(0.0);
    ASSERT_TRUE(transport->isCycleActive());

    // The recorder's log keeps a punch in as its time and a punch out as the negative of its time,
    // so 1.0 and -4.0 below are one recording from 1 to 4 seconds.
    EXPECT_TRUE(transport->punchIn(1.0));
    EXPECT_TRUE(transport->isRecording());
    // The message that would end the recording at 3.0 has no effect while the cycle is active. An
    // explicit punchOut still gets through, and the log shows no entry for 3.0.
    transport->wakeup(TGTransport::kPunchOutMessage, 3.0);
    EXPECT_TRUE(transport->isRecording());

    transport->setCycleOn(true); // unchanged: ignored
    EXPECT_TRUE(transport->punchOut(4.0));
    EXPECT_FALSE(transport->punchOut(4.0)); // not recording any more
    EXPECT_EQ(recorder.punches, (std::vector<double>{1.0, -4.0}));
    EXPECT_TRUE(transport->removeRecordListener(&recorder));
    EXPECT_FALSE(transport->removeRecordListener(&recorder));
}

TEST_F(TGTransportTest, PunchPointsRecordWhilePlaying)
{
    RecordLog recorder;
    transport->addRecordListener(&recorder);
    transport->setPunchInTime(seconds(1.0));
    transport->setPunchOutTime(seconds(2.0));
    transport->setPunchInEnabled(true);
    transport->setPunchOutEnabled(true);
    locateTo(0.5);
    play();
    runUntil(1.5);
    EXPECT_TRUE(transport->isRecording());
    runUntil(2.5);
    EXPECT_FALSE(transport->isRecording());
    // The recorded times are the punch points themselves, compared exactly, although the ticks
    // that reach them do not land on them.
    EXPECT_EQ(recorder.punches, (std::vector<double>{1.0, -2.0}));

    // A stop while recording punches out at the running time.
    transport->setPunchOutEnabled(false);
    locateTo(0.5);
    play();
    runUntil(1.2);
    ASSERT_TRUE(transport->isRecording());
    transport->stop();
    tick(0.02);
    EXPECT_FALSE(transport->isRecording());
    ASSERT_EQ(recorder.punches.size(), 4u);
    // Entries 0 and 1 belong to the first pass and entry 2 is the second punch in, so entry 3 is
    // the one that the stop made. It is negative and matches the time at which the cursor came to
    // rest.
    EXPECT_NEAR(recorder.punches[3], -transport->getCursorTime(), 1e-9);
    transport->removeRecordListener(&recorder);
}

TEST_F(TGTransportTest, AScheduledPunchInIsForgottenWhenItFiresOrAtAStop)
{
    RecordLog recorder;
    transport->addRecordListener(&recorder);
    locateTo(0.0);
    transport->schedulePunchInAt(seconds(0.3));
    play();
    runUntil(0.5);
    EXPECT_TRUE(transport->isRecording());
    // The fired wakeup is gone; switching punch in must not touch it.
    transport->setPunchInEnabled(false);
    transport->stop();
    tick(0.02);

    // Playback is stopped long before 5.0 is reached, so this punch never fires and must be given
    // up at the stop.
    transport->schedulePunchInAt(seconds(5.0));
    play();
    transport->stop();
    tick(0.02);
    transport->schedulePunchInAt(seconds(6.0)); // the stop released the last one
    transport->setPunchInEnabled(false);
    // The two entries are the punch in at 0.3 and the punch out that the first stop caused.
    // Neither 5.0 nor 6.0 has added one.
    EXPECT_EQ(recorder.punches.size(), 2u);
    transport->removeRecordListener(&recorder);
}

TEST_F(TGTransportTest, ARecordStartAfterALeadInSurvivesItsPunchInTimeAndTheSwitch)
{
    // The transport device schedules the record start, locates a lead-in
    // before it, and then sets the punch-in time: with the punch switch off
    // that must not take the scheduled start away, with the switch on the
    // punch point stands in its place; either way recording begins there.
    struct Case
    {
        bool punchSwitch;
        const char* what;
    };
    for (const Case c : {Case{false, "switch off"}, Case{true, "switch on"}})
    {
        SCOPED_TRACE(c.what);
        RecordLog recorder;
        transport->addRecordListener(&recorder);
        transport->setPunchInEnabled(c.punchSwitch);
        locateTo(1.0);
        transport->schedulePunchInAt(seconds(1.0));
        // The scheduled start lies ahead of the new position and has to outlive this locate,
        // unlike a stop, which drops it.
        locateTo(0.2);
        play();
        transport->setPunchInTime(seconds(1.0));
        runUntil(0.9);
        EXPECT_FALSE(transport->isRecording()) << "the lead-in records nothing";
        runUntil(1.3);
        EXPECT_TRUE(transport->isRecording());
        // One entry is required in both cases. With the switch on, the scheduled start and the
        // punch point fall on the same second and must not punch in twice.
        ASSERT_EQ(recorder.punches.size(), 1u);
        EXPECT_NEAR(recorder.punches[0], 1.0, 1e-9);
        transport->stop();
        tick(0.02);
        // The switch goes off and the recorder is taken out, because the recorder lives for one
        // pass of the loop and the transport for both.
        transport->setPunchInEnabled(false);
        transport->removeRecordListener(&recorder);
    }
}

TEST_F(TGTransportTest, TheCycleLoopsThePositionButNotTheRunningTime)
{
    transport->setLocators(seconds(1.0), seconds(2.0));
    transport->setCycleOn(true);
    locateTo(1.5);
    play();
    listener.events.clear();
    // Running time counts on through the loop. At 2.7 the position has passed the right locator at
    // 2.0 once and gone back by the cycle's length of 1.0, which gives 1.7 and a single jump.
    runUntil(2.7);
    EXPECT_EQ(listener.count("jump"), 1);
    EXPECT_NEAR(transport->getPositionSeconds(), transport->getCursorTime() - 1.0, 1e-9);
    EXPECT_NEAR(transport->runningToProjectTime(2.7), 1.7, 1e-9);
    EXPECT_FALSE(transport->isCycleReversed());
}

// The last argument makes a task follow the clock, so it is called though the transport is not
// started. Such a task needs an interval in seconds: ticks depend on the tempo track and the
// position, so the musical one is accepted and can be removed but is not called. Ten ticks cover
// 0.2 s, enough for at least three calls at 0.05 s.
TEST_F(TGTransportTest, ClockTasksFollowTheClockAndNeedToBeLinear)
{
    WakeupLog log;
    TTask* musical = transport->addTask(&log, 1, 0.05, 0, true);
    TTask* linear = transport->addTask(&log, 2, 0.05, 1, true);
    for (int i = 0; i < 10; ++i)
        tick(0.02);
    EXPECT_EQ(log.count(1), 0); // never scheduled
    EXPECT_GE(log.count(2), 3);
    EXPECT_TRUE(transport->removeTask(musical));
    EXPECT_TRUE(transport->removeTask(linear));
    EXPECT_FALSE(transport->removeTask(nullptr));
}

TEST_F(TGTransportTest, TasksRebaseOnTheGridAndMoveOnBeforeTheyAreCalled)
{
    struct Checking : public IWakeup
    {
        TTask* task = nullptr;
        std::vector<double> times;
        bool nextWasSet = true;
        void wakeup(int32 argument, double time) override
        {
            EXPECT_EQ(argument, 9);
            // The next time must be set before the target is called, so that a target which
            // changes its own task from inside the call is not overwritten afterwards.
            nextWasSet = nextWasSet && task->nextTime == time + task->interval;
            times.push_back(time);
        }
    } checking;
    // The target needs this pointer in its wakeup, so it is stored before the first tick can call
    // it.
    checking.task = transport->addTask(&checking, 9, 0.1, 1, false);
    locateTo(1.05);
    EXPECT_NEAR(checking.task->nextTime, 1.0, 1e-9); // 1.05 - fmod(1.05, 0.1)
    play();
    runUntil(1.5);
    EXPECT_TRUE(checking.nextWasSet);
    // The grid from 1.0 has points at 1.0, 1.1, 1.2, 1.3 and 1.4 before the end at 1.5, so four
    // calls are certain even when each comes a step late.
    ASSERT_GE(checking.times.size(), 4u);
    for (size_t i = 1; i < checking.times.size(); ++i)
        EXPECT_GE(checking.times[i] - checking.times[i - 1], 0.1 - 1e-9);

    // resetTask fires at the next processing.
    const size_t before = checking.times.size();
    // The new interval of 10 s would put the next call far away, so the single extra call in the
    // next tick comes from the reset and not from the old grid.
    transport->resetTask(checking.task, 10.0);
    tick(0.02);
    EXPECT_EQ(checking.times.size(), before + 1);
    EXPECT_EQ(checking.task->interval, 10.0);
    transport->removeTask(checking.task);
}

TEST_F(TGTransportTest, MusicalTasksCountTicks)
{
    WakeupLog log;
    TTask* task = transport->addTask(&log, 4, 480.0, 0, false); // every quarter note
    locateTo(0.0);
    play();
    // The end at 2.3 s leaves room for late calls after the one at 2.0 s and still lies before the
    // sixth quarter at 2.5 s.
    runUntil(2.3);
    // 120 beats per minute: a quarter every 0.5 s (each late by at most a
    // step), at ticks 0, 480, ... 1920.
    EXPECT_EQ(log.count(4), 5);
    transport->removeTask(task);
}

TEST_F(TGTransportTest, WakeupsFireInTimeOrderAndEqualTimesInArrivalOrder)
{
    WakeupLog log;
    locateTo(0.0);
    // The wakeups are added out of order on purpose: messages 2 and 3 share the time 1.0, then 0.5
    // and 0.7 follow. They must fire as 1, 4, 2, 3.
    TWakeup* second = transport->addWakeup(&log, 2, 1.0, false);
    TWakeup* third = transport->addWakeup(&log, 3, 1.0, false);
    TWakeup* first = transport->addWakeup(&log, 1, 0.5, false);
    TWakeup* oneShot = transport->addWakeup(&log, 4, 0.7, true);
    oneShot->retain(); // to see the transport let go of it
    play();
    runUntil(1.2);
    ASSERT_EQ(log.calls.size(), 4u);
    EXPECT_EQ(log.calls[0].message, 1);
    EXPECT_EQ(log.calls[1].message, 4);
    EXPECT_EQ(log.calls[2].message, 2);
    EXPECT_EQ(log.calls[3].message, 3);
    // The target gets the time it asked for, not the slightly later time of the step that fired
    // it.
    EXPECT_EQ(log.calls[2].time, 1.0);
    EXPECT_EQ(oneShot->getRefCount(), 1); // released when it fired
    oneShot->releaseRef();
    // A wakeup that is not a one-shot stays listed after it has fired, so it has to be removed
    // while its target still exists.
    transport->removeWakeup(first);
    transport->removeWakeup(second);
    transport->removeWakeup(third);
}

TEST_F(TGTransportTest, OneShotWakeupsAreReleasedAtEveryStop)
{
    WakeupLog log;
    locateTo(0.0);
    TWakeup* later = transport->addWakeup(&log, 1, 50.0, true);
    TWakeup* standing = transport->addWakeup(&log, 2, 60.0, false);
    // The extra references keep both objects alive, so their counts can be read after the
    // transport has let go. A count of 1 means the test alone holds the object, and 2 means that
    // the transport still lists it.
    later->retain();
    standing->retain();
    play();
    transport->stop();
    tick(0.02);
    EXPECT_EQ(later->getRefCount(), 1);
    EXPECT_EQ(standing->getRefCount(), 2);
    later->releaseRef();
    transport->removeWakeup(standing);
    EXPECT_EQ(standing->getRefCount(), 1);
    transport->removeWakeup(standing); // not listed any more: left alone
    standing->releaseRef();
    EXPECT_TRUE(log.calls.empty());
    // The target hears of the one-shot it will never get, and only of that.
    EXPECT_EQ(log.droppedMessages, std::vector<int32>{1});
}

TEST_F(TGTransportTest, AddingAWakeupDoesNotFireTheFiredOnesAgain)
{
    // With the cycle engaged the position lies behind the running time.
    WakeupLog log;
    transport->setLocators(seconds(0.0), seconds(2.0));
    transport->setCycleOn(true);
    locateTo(0.0);
    transport->addWakeup(&log, 1, 1.0, false);
    play();
    // Wakeups are kept in running time. At 3.0 the cycle of two seconds has brought the position
    // back to about 1.0, the place of the first wakeup, and that must not count as reaching it a
    // second time.
    runUntil(3.0);
    ASSERT_EQ(log.count(1), 1);
    transport->addWakeup(&log, 2, 10.0, false);
    runUntil(3.5);
    EXPECT_EQ(log.count(1), 1);
    EXPECT_EQ(log.count(2), 0);
}

TEST_F(TGTransportTest, ReferenceClockAndConversions)
{
    struct Shifted : public CmObject, public Veltraxon::IRefClock
    {
        tresult queryInterface(const Veltraxon::TUID, void** obj) override
        {
            *obj = nullptr;
            return Veltraxon::kNoInterface;
        }
        // Both calls go to the one count in CmObject, so getRefCount also sees the references that
        // the transport takes through the interface.
        uint32 addRef() override { return CmObject::addRef(); }
        uint32 release() override { return CmObject::release(); }
        tresult setReference(double, double) override { return 0; }
        double toTransportTime(double clock) override { return clock - 100.0; }
        double toClockTime(double running) override { return running + 100.0; }
    };
    auto* shifted = new Shifted;
    transport->setRefClock(shifted);
    // This clock runs 100 s ahead of the running time, so 112.5 on the clock is 12.5 running, and
    // the other way round.
    EXPECT_EQ(transport->clockToRunningTime(112.5), 12.5);
    EXPECT_EQ(transport->runningToClockTime(12.5), 112.5);
    EXPECT_EQ(transport->clockTimeOf(seconds(1.0)), 101.0);
    transport->setRefClock(nullptr);
    // Replacing the clock must give back the transport's reference and leave the creator's.
    EXPECT_EQ(shifted->getRefCount(), 1);
    shifted->releaseRef();
    // A new identity clock.
    EXPECT_EQ(transport->clockToRunningTime(12.5), 12.5);
    EXPECT_EQ(transport->runningToClockTime(12.5), 12.5);
}

// A domain carries its sample rate and tempo track with it, so a change of type or rate has to
// build a new one. The comparisons are with complete domains and not just with the type.
TEST_F(TGTransportTest, SettingsAnnounceAndRebuildTheDomains)
{
    transport->setTimeDomainType(TTimeDomain::kSamples);
    EXPECT_EQ(transport->getTimeDomain(), TTimeDomain(TTimeDomain::kSamples, 44100.0));
    transport->setSampleRate(48000.0);
    EXPECT_EQ(transport->getTimeDomain(), TTimeDomain(TTimeDomain::kSamples, 48000.0));
    transport->setTimeDomainType(TTimeDomain::kMusical);
    EXPECT_TRUE(transport->getTimeDomain().isMusical());
    EXPECT_EQ(transport->getTimeDomain(), transport->getMusicalDomain());

    transport->setPullFactor(1.001);
    EXPECT_DOUBLE_EQ(transport->getNominalSampleRate(), 48000.0 / 1.001);
    // The frame rate is asked of the class and not of this transport, and it still shows the pull
    // factor: 24 * 1.001 = 24.024. The factor reaches beyond one object, so it is put back to 1.0
    // before the test goes on.
    EXPECT_DOUBLE_EQ(TTimeDomain::framesPerSecond(TTimeDomain::kFilm16mm), 24.024);
    transport->setPullFactor(1.0);
    transport->setSampleRate(44100.0);
    transport->setFrameRateType(TTimeDomain::kFrames30);
    EXPECT_EQ(transport->getFramesPerSecond(), 30.0);
}

TEST_F(TGTransportTest, LocatorsFollowTheirMusicalPlaces)
{
    transport->setTimeDomainType(TTimeDomain::kMusical);
    transport->setLocators(seconds(1.0), seconds(2.0));

    // The tempo changes: the locators keep their ticks (960 and 1920).
    Veltraxon::ITempoTrack* tempo = transport->getTempoTrack();
    ASSERT_NE(tempo, nullptr);
    // At 60 beats per minute a second holds 480 ticks, so ticks 960 and 1920 now lie at 2.0 and
    // 4.0 seconds. The punch times were not set in this test and still move to the same two
    // places.
    tempo->setRehearsalTempo(60.0f);
    transport->followMusicalLocators();
    EXPECT_DOUBLE_EQ(transport->getLeftLocator().value, 2.0);
    EXPECT_DOUBLE_EQ(transport->getRightLocator().value, 4.0);
    EXPECT_DOUBLE_EQ(transport->getPunchInTime().seconds(), 2.0);
    EXPECT_DOUBLE_EQ(transport->getPunchOutTime().seconds(), 4.0);
    tempo->setRehearsalTempo(120.0f);
    // getTempoTrack hands out a reference that the caller has to release.
    tempo->release();
    transport->followMusicalLocators();
    EXPECT_DOUBLE_EQ(transport->getLeftLocator().value, 1.0);

    // Another track: the musical values move with their instants.
    auto* slow = new TSingleTempoTrack(60.0f);
    // A changed tempo keeps the ticks and moves the seconds, but a replaced track does the
    // opposite. The left locator stays at 1.0 s, which is now tick 480 instead of 960, and
    // following the musical places afterwards does not move it.
    transport->setTempoTrack(slow);
    EXPECT_EQ(transport->getMusicalDomain().getTempoTrack(), static_cast<Veltraxon::ITempoTrack*>(slow));
    EXPECT_EQ(transport->getTimeDomain(), transport->getMusicalDomain());
    EXPECT_DOUBLE_EQ(transport->secondsToPpq(1.0), 480.0);
    EXPECT_DOUBLE_EQ(transport->ppqToSeconds(480.0), 1.0);
    EXPECT_EQ(transport->getTempoAtPpq(0.0), 60.0f);
    transport->followMusicalLocators();
    EXPECT_DOUBLE_EQ(transport->getLeftLocator().value, 1.0);
    EXPECT_DOUBLE_EQ(transport->getRightLocator().value, 2.0);

    transport->setTempoTrack(nullptr);  // back to a host track
    transport->followMusicalLocators(); // the punch times let go of the old track too
    // The musical domain refers to a tempo track as well, so the type goes back to seconds before
    // the count is checked. A count of 1 then shows that no domain or time still holds the old
    // track.
    transport->setTimeDomainType(TTimeDomain::kSeconds);
    EXPECT_EQ(slow->getRefCount(), 1);
    slow->releaseRef();
    EXPECT_DOUBLE_EQ(transport->secondsToPpq(1.0), 960.0);
}

TEST_F(TGTransportTest, StartAtAClockTimeFromBeforeZero)
{
    locateTo(3.0);
    const double at = timer.now + 0.5;
    // A place 0.25 s before zero cannot be located, so playback begins at 0 and waits 0.25 s
    // longer. At 0.26 s after the requested clock time the cursor is therefore at 0.01.
    EXPECT_TRUE(transport->startAt(at, seconds(-0.25)));
    EXPECT_EQ(transport->getRequestedState(), TGTransport::kRequestPlay);
    tick();
    EXPECT_EQ(transport->getPositionSeconds(), 0.0); // clipped to 0
    EXPECT_EQ(transport->getRunPhase(), TGTransport::kStarted);
    // The start moved later by the same quarter second.
    timer.now = at + 0.24;
    transport->tick();
    EXPECT_EQ(transport->getRunPhase(), TGTransport::kStarted);
    timer.now = at + 0.26;
    transport->tick();
    EXPECT_EQ(transport->getRunPhase(), TGTransport::kRunning);
    EXPECT_NEAR(transport->getCursorTime(), 0.01, 1e-9);

    transport->setTransportState(TGTransport::kOffline);
    EXPECT_FALSE(transport->startAt(at, seconds(1.0)));
    EXPECT_FALSE(transport->hasPendingCommands());
    transport->setTransportState(TGTransport::kRealTime);
}

TEST_F(TGTransportTest, RelocateAndLocateAndResume)
{
    locateTo(2.0);
    listener.events.clear();
    transport->relocate(nullptr); // even to the same place
    tick();
    EXPECT_EQ(listener.count("locate 2"), 1);

    transport->locate(seconds(4.0));
    // The locate to 4.0 is still queued and the position is still 2.0. The relocate has to take
    // the pending target, or it would undo the locate.
    transport->relocate(nullptr); // after a locate request: to its target
    tick();
    EXPECT_EQ(transport->getPositionSeconds(), 4.0);

    // While playing, locateAndResume lands at once and plays on.
    play();
    runUntil(4.3);
    EXPECT_TRUE(transport->locateAndResume(seconds(7.0)));
    // The new position is there before any tick. Playing on still takes the usual start delay,
    // which the next two ticks let pass.
    EXPECT_EQ(transport->getPositionSeconds(), 7.0);
    EXPECT_EQ(transport->getRequestedState(), TGTransport::kRequestPlay);
    tick(0.02);
    tick(transport->getStartLatency());
    EXPECT_EQ(transport->getRunPhase(), TGTransport::kRunning);
    EXPECT_GE(transport->getPositionSeconds(), 7.0);
}

TEST_F(TGTransportTest, QueuedPunchesAndPreRecording)
{
    RecordLog recorder;
    transport->addRecordListener(&recorder);
    locateTo(1.0);
    play();
    runUntil(1.2);
    transport->queuePunchIn();
    tick(0.02);
    EXPECT_TRUE(transport->isRecording());
    // The switch is refused outright and not kept for later, so the cycle is still off after the
    // punch out.
    transport->setCycleOn(true); // ignored while recording
    EXPECT_FALSE(transport->isCycleOn());
    transport->queuePunchOut();
    tick(0.02);
    EXPECT_FALSE(transport->isRecording());
    ASSERT_EQ(recorder.punches.size(), 2u);
    // A queued punch carries no time of its own and takes effect at the tick that finds it, hence
    // just after 1.2. The punch out is logged as a negative, so later means less than -1.2.
    EXPECT_GT(recorder.punches[0], 1.2);
    EXPECT_LT(recorder.punches[1], -1.2);

    // A recorder announced pre-recording: a punch out goes through.
    EXPECT_FALSE(transport->punchOut(2.0));
    FMessage preRecording("PreRecording");
    transport->notify(preRecording);
    // Nothing is being recorded, and the same call was refused just before. The message alone
    // makes the difference, and the recorder gets the given time.
    EXPECT_TRUE(transport->punchOut(2.0));
    EXPECT_EQ(recorder.punches.back(), -2.0);
    transport->removeRecordListener(&recorder);
}

TEST_F(TGTransportTest, ResyncStartsAgainWhereItWouldBe)
{
    locateTo(1.0);
    play();
    runUntil(2.0);
    const double before = transport->getPositionSeconds();
    // A resync while running goes back to the started phase and waits out the start delay again.
    // The position must not fall behind where it was before the call.
    transport->resync();
    tick(0.02);
    EXPECT_EQ(transport->getRunPhase(), TGTransport::kStarted);
    tick(transport->getStartLatency() + 0.02);
    EXPECT_EQ(transport->getRunPhase(), TGTransport::kRunning);
    EXPECT_GE(transport->getPositionSeconds(), before);

    // Stopped, it locates to where the display stands (here: the position).
    transport->stop();
    tick(0.02);
    const double stoppedAt = transport->getPositionSeconds();
    transport->resync();
    tick(0.02);
    EXPECT_EQ(transport->getRunPhase(), TGTransport::kLocated);
    EXPECT_EQ(transport->getPositionSeconds(), stoppedAt);
}

namespace
{

// A wakeup target that says whether it is asleep.
class SleepyWakeup : public WakeupLog
{
public:
    // The answer affects how long the clock may rest, not whether the target is called when a tick
    // comes anyway.
    bool isAsleep() override { return asleep; }
    bool asleep = true;
};

} // namespace

// The clock may rest while a tick has nothing to do: the transport stopped or
// located, no command queued, and no clock-driven task due whose target is
// awake.
TEST_F(TGTransportTest, TheClockRestsOnlyWhileATickHasNothingToDo)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double now = timer.now;
    // Infinity means that no tick is needed until something new arrives, while the time passed in
    // means that there is no rest at all.
    EXPECT_EQ(transport->getRestUntil(now), inf);

    // Queued commands wait for the next tick.
    transport->locate(seconds(2.0));
    EXPECT_EQ(transport->getRestUntil(now), now);
    tick();
    EXPECT_EQ(transport->getRunPhase(), TGTransport::kLocated);
    EXPECT_EQ(transport->getRestUntil(now), inf);

    // A clock task's next time, unless its target sleeps.
    SleepyWakeup sleepy;
    WakeupLog awake;
    TTask* resting = transport->addTask(&sleepy, 1, 0.05, 1, true);
    EXPECT_EQ(transport->getRestUntil(now), inf);
    TTask* due = transport->addTask(&awake, 2, 0.05, 1, true);
    tick(0.02);
    EXPECT_EQ(awake.count(2), 1);
    EXPECT_EQ(sleepy.count(1), 1); // fired all the same while the clock ticks
    // Both tasks were due as soon as they were added and have now been called, so the next time is
    // one interval ahead. It comes from the awake target, as removing that task brings infinity
    // back.
    EXPECT_NEAR(transport->getRestUntil(timer.now), timer.now + 0.05, 1e-9);
    EXPECT_TRUE(transport->removeTask(due));
    EXPECT_EQ(transport->getRestUntil(timer.now), inf);
    sleepy.asleep = false;
    EXPECT_NEAR(transport->getRestUntil(timer.now), timer.now + 0.05, 1e-9);
    EXPECT_TRUE(transport->removeTask(resting));

    // Started, running and offline: every tick counts.
    transport->start();
    tick();
    EXPECT_EQ(transport->getRunPhase(), TGTransport::kStarted);
    EXPECT_EQ(transport->getRestUntil(timer.now), timer.now);
    tick(transport->getStartLatency() + 0.001);
    EXPECT_EQ(transport->getRunPhase(), TGTransport::kRunning);
    EXPECT_EQ(transport->getRestUntil(timer.now), timer.now);
    transport->stop();
    tick(0.02);
    EXPECT_EQ(transport->getRestUntil(timer.now), inf);
    transport->setTransportState(TGTransport::kOffline);
    EXPECT_EQ(transport->getRestUntil(timer.now), timer.now);
    transport->setTransportState(0);

    // An auto-stop set while stopped is cleared by the next tick.
    transport->setAutoStop(5.0, true);
    EXPECT_EQ(transport->getRestUntil(timer.now), timer.now);
    tick(0.02);
    EXPECT_EQ(transport->getRestUntil(timer.now), inf);
}

TEST_F(TGTransportTest, AStartAfterARestCountsItsDelayFromTheTickThatCarriesItOut)
{
    locateTo(3.0);
    // The clock rested for a minute: no tick came meanwhile.
    timer.now += 60.0;
    transport->start();
    tick();
    EXPECT_EQ(transport->getRunPhase(), TGTransport::kStarted);
    // The delay counts from the tick that carried out the start. Counted from the last tick before
    // the rest it would have run out long ago, and playback would begin almost a minute too far on
    // instead of at 3.001.
    tick(transport->getStartLatency() + 0.001);
    EXPECT_EQ(transport->getRunPhase(), TGTransport::kRunning);
    EXPECT_NEAR(transport->getCursorTime(), 3.001, 1e-6);
}
