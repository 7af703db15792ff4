// The audio device as the transport sees it: locate, the state word and
// scrub, the start latency, automatic input monitoring, exclusive sections
// and the recorder's callbacks.
#include "../support/deckopsrig.h"

#include "audio/channels/aslot.h"
#include "audio/engine/qebprocesstimer.h"
#include "audio/preload/qebpreloadthread.h"

#include <functional>

namespace
{

// Puts the process timer's anchor back where the test found it.
class DeckopsTimerGuard
{
public:
    // The position is read when the fixture is constructed, before the test body runs, so whatever
    // a test plants in the shared timer is undone afterwards.
    DeckopsTimerGuard() : anchor(QebProcessTimer::instance().getAnchorPosition()) {}
    ~DeckopsTimerGuard() { QebProcessTimer::instance().setAnchorPosition(anchor); }
    // A copy would write the same position back a second time, at a moment nobody chose.
    DeckopsTimerGuard(const DeckopsTimerGuard&) = delete;
    DeckopsTimerGuard& operator=(const DeckopsTimerGuard&) = delete;

private:
    int64 anchor;
};

// Fixture for every test below. The rig supplies the deck, and this class adds the return to idle,
// the command pump and the timer guard.
class DeckopsTransportTest : public DeckopsRig
{
protected:
    void TearDown() override
    {
        // Some tests end with the deck offline, so it goes back to idle while the rig's objects
        // still exist; the base TearDown has to come after.
        deck->setTransportState(QebDeck::kStateIdle);
        DeckopsRig::TearDown();
    }

    // Carries out what the transport queued (its clock does so otherwise).
    void settle()
    {
        // Commands run first, so that whatever they defer on the transport is delivered by the
        // flush in the same call. The other way round it would wait for the next settle.
        transport->processCommands();
        FDependencies::instance()->flushDeferred(transport);
    }

    // As a member it is destroyed only after TearDown has run, so the anchor is put back after the
    // deck's last state change.
    DeckopsTimerGuard timerGuard;
};

} // namespace

TEST_F(DeckopsTransportTest, LocateKeepsRoundedSamplesAndAnchorsTheTimerInRealTimeOnly)
{
    struct Case
    {
        const char* name;
        int32 state;
        TTime time;
        int64 located;
        bool anchors;
    };
    // The rows run in order and share the deck. The scrubbing row expects 700 because the offline
    // row before it located there, not because of its own 999.
    const Case cases[] = {
        {"half samples round up", QebDeck::kStateIdle, TTime(TTimeDomain::kSamples, 44100.0, 1.5), 2, true},
        {"seconds at the effective rate", QebDeck::kStateIdle, TTime(TTimeDomain::secondsDomain, 2.0), 88200,
         true},
        {"below a half rounds down", QebDeck::kStateIdle, TTime(TTimeDomain::kSamples, 44100.0, 10.49), 10,
         true},
        {"offline keeps it without anchoring", QebDeck::kStateOffline,
         TTime(TTimeDomain::kSamples, 44100.0, 700.0), 700, false},
        {"scrubbing changes nothing", QebDeck::kStateScrub, TTime(TTimeDomain::kSamples, 44100.0, 999.0), 700,
         false},
    };
    // No row locates to this value, so finding it afterwards proves that the anchor was not
    // written.
    const int64 sentinel = 123456789;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The state is set before the sentinel is planted, so only the locate itself can move the
        // anchor away from it.
        deck->setTransportState(c.state);
        QebProcessTimer::instance().setAnchorPosition(sentinel);
        // True is expected in the scrubbing row as well, where the position stays put: the result
        // does not tell whether the deck moved.
        EXPECT_TRUE(deck->locate(c.time));
        EXPECT_EQ(deck->getLocatedPosition(), c.located);
        EXPECT_EQ(QebProcessTimer::instance().getAnchorPosition(), c.anchors ? c.located : sentinel);
    }

    // At twice the rate the same second is twice the samples.
    deck->setTransportState(QebDeck::kStateIdle);
    // The effective rate is 44100 x 2.0, so one second becomes 88200 samples. The deck still
    // stands at 700 from the table, so the value has to change.
    deck->setRates(44100.0, 2.0);
    deck->locate(TTime(TTimeDomain::secondsDomain, 1.0));
    EXPECT_EQ(deck->getLocatedPosition(), 88200);
}

// The preload thread rests while the transport does: every reaction of the
// audio device that moves, starts or stops it, or arms a channel, wakes it.
TEST_F(DeckopsTransportTest, TheTransportsReactionsWakeTheRestingPreloadThread)
{
    QEBAudioChannel* channel = makeAudioChannel();
    ASSERT_NE(channel, nullptr);
    QEBPreloadThread& preloader = QEBPreloadThread::instance();
    const TTime second(TTimeDomain::secondsDomain, 1.0);
    struct Case
    {
        const char* name;
        std::function<void()> reaction;
    };
    // The order matters for the scrub rows: setting a state that is already set changes nothing,
    // so "scrub ends" needs "scrub begins" just before it.
    const Case cases[] = {
        {"start", [&] { deck->start(); }},
        {"stop", [&] { deck->stop(); }},
        {"locate", [&] { deck->locate(second); }},
        {"locators", [&] { deck->setLocators(second, TTime(TTimeDomain::secondsDomain, 2.0)); }},
        {"scrub begins", [&] { deck->setTransportState(QebDeck::kStateScrub); }},
        {"scrub ends", [&] { deck->setTransportState(QebDeck::kStateIdle); }},
        {"record arming", [&] { deck->recordEnableChanged(channel); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The count is read anew for each row and only has to grow, so a reaction may wake the
        // thread more than once.
        const uint32 before = preloader.getWakeCount();
        c.reaction();
        EXPECT_GT(preloader.getWakeCount(), before);
    }
    // Offline the renderer loads for itself: a locate there wakes nobody.
    deck->setTransportState(QebDeck::kStateOffline);
    // Read after the switch to offline, so a wake caused by that switch is not charged to the
    // locate.
    const uint32 before = preloader.getWakeCount();
    deck->locate(second);
    EXPECT_EQ(preloader.getWakeCount(), before);
}

// The latency is the delay divided by rate times factor: 4410 / 44100 gives 0.1 s, and at factor
// 2.0 it is 4410 / 88200 = 0.05 s.
TEST_F(DeckopsTransportTest, StartLatencyIsTheEngineDelayAtTheEffectiveRate)
{
    QebCompensationContext& context = root->getCompensationContext();
    // The delay belongs to the root's context and is restored by hand at the end. The checks
    // between are EXPECTs, which do not leave the test early, so the restore is reached.
    const int64 savedDelay = context.totalDelay;
    context.totalDelay = 4410;
    struct Case
    {
        double rate, factor, seconds;
    };
    // With a rate or a factor of zero the effective rate is zero, and the latency has to be 0.0
    // instead of the result of a division by zero.
    const Case cases[] = {{44100.0, 1.0, 0.1}, {44100.0, 2.0, 0.05}, {44100.0, 0.0, 0.0}, {0.0, 1.0, 0.0}};
    for (const Case& c : cases)
    {
        deck->setRates(c.rate, c.factor);
        EXPECT_DOUBLE_EQ(deck->getStartLatency(), c.seconds) << c.rate << " x " << c.factor;
    }
    context.totalDelay = savedDelay;
}

TEST_F(DeckopsTransportTest, TheScrubStateSwitchesTheAudioChannelsPlaybackMode)
{
    QEBAudioChannel* first = makeAudioChannel();
    QEBAudioChannel* second = makeAudioChannel();
    ASSERT_NE(second, nullptr);
    auto modes = [&] { return std::make_pair(first->getPlaybackMode(), second->getPlaybackMode()); };
    const auto normal = std::make_pair(QEBAudioChannel::kPlaybackNormal, QEBAudioChannel::kPlaybackNormal);
    const auto scrub = std::make_pair(QEBAudioChannel::kPlaybackScrub, QEBAudioChannel::kPlaybackScrub);

    // The playback mode must follow the scrub state whether or not CPU saving is on; the switch
    // matters only for the inserts, tested further down.
    for (bool saving : {true, false})
    {
        SCOPED_TRACE(saving ? "CPU saving" : "plain");
        deck->setCpuSavingScrub(saving);
        // Offline is no scrub.
        deck->setTransportState(QebDeck::kStateOffline);
        EXPECT_EQ(modes(), normal);
        EXPECT_EQ(deck->getTransportState(), QebDeck::kStateOffline);
        // Scrub is entered straight from offline, without passing through idle.
        deck->setTransportState(QebDeck::kStateScrub);
        EXPECT_EQ(modes(), scrub);
        EXPECT_EQ(deck->getTransportState(), QebDeck::kStateScrub);
        // The same word again changes nothing.
        first->setPlaybackMode(QEBAudioChannel::kPlaybackNormal);
        // The first channel was set to normal by hand as a probe: if the deck applied the repeated
        // state again, the channel would be back in scrub mode.
        deck->setTransportState(QebDeck::kStateScrub);
        EXPECT_EQ(first->getPlaybackMode(), QEBAudioChannel::kPlaybackNormal);
        // Undoes the probe, so that the return to idle has both channels to switch back.
        first->setPlaybackMode(QEBAudioChannel::kPlaybackScrub);
        deck->setTransportState(QebDeck::kStateIdle);
        EXPECT_EQ(modes(), normal);
    }
    // CPU saving bypasses the active inserts while scrubbing, and only then.
    ASlot* insert = first->getInserts() ? first->getInserts()->slotAt(1) : nullptr;
    ASSERT_NE(insert, nullptr);
    insert->setActive(true);
    deck->setCpuSavingScrub(false);
    deck->setTransportState(QebDeck::kStateScrub);
    EXPECT_TRUE(insert->isActive());
    deck->setTransportState(QebDeck::kStateIdle);
    deck->setCpuSavingScrub(true);
    deck->setTransportState(QebDeck::kStateScrub);
    // The same steps as just before with the switch on: the insert goes inactive on entering scrub
    // and active again on leaving it.
    EXPECT_FALSE(insert->isActive());
    deck->setTransportState(QebDeck::kStateIdle);
    EXPECT_TRUE(insert->isActive());

    // Turning the switch off while scrubbing does not leave the inserts off.
    deck->setTransportState(QebDeck::kStateScrub);
    // The insert was bypassed on entry with the switch on. Leaving scrub must restore it by what
    // was bypassed then, not by what the switch says now.
    deck->setCpuSavingScrub(false);
    deck->setTransportState(QebDeck::kStateIdle);
    EXPECT_EQ(modes(), normal);
    EXPECT_TRUE(insert->isActive());
    // Nor does turning it on bypass anything that was not bypassed.
    deck->setTransportState(QebDeck::kStateScrub);
    // The mirror case: scrub began with the switch off, so the insert stayed active and has to be
    // active still after the end.
    deck->setCpuSavingScrub(true);
    deck->setTransportState(QebDeck::kStateIdle);
    EXPECT_TRUE(insert->isActive());
}

TEST_F(DeckopsTransportTest, AutoMonitoringFollowsTheModeTable)
{
    makeTransport();
    struct Case
    {
        const char* name;
        int32 mode;
        bool armed;
        bool punchInPending;
        bool transportStarted;
        int32 monitoringBefore;
        int32 monitoringAfter;
    };
    constexpr int32 kOff = QEBAudioChannel::kMonitoringOff;
    constexpr int32 kOn = QEBAudioChannel::kMonitoringOn;
    // The running mode and the tape mode differ for a channel that is not armed: a pending
    // punch-in turns monitoring on in the first, while the second leaves it off. Armed and
    // running, tape mode monitors only once a punch-in is pending.
    const Case cases[] = {
        {"manual leaves it on", QebDeck::kManualMonitoring, false, false, false, kOn, kOn},
        {"manual leaves it off", QebDeck::kManualMonitoring, true, true, false, kOff, kOff},
        {"while enabled: armed", QebDeck::kWhileRecordEnabled, true, false, true, kOff, kOn},
        {"while enabled: not armed", QebDeck::kWhileRecordEnabled, false, false, false, kOn, kOff},
        {"while running: armed only", QebDeck::kWhileRecordRunning, true, false, false, kOn, kOff},
        {"while running: punch-in pending", QebDeck::kWhileRecordRunning, false, true, true, kOff, kOn},
        {"tape: armed, standing", QebDeck::kTapemachineStyle, true, false, false, kOff, kOn},
        {"tape: armed, running", QebDeck::kTapemachineStyle, true, false, true, kOn, kOff},
        {"tape: armed, running, punch-in pending", QebDeck::kTapemachineStyle, true, true, true, kOff, kOn},
        {"tape: not armed and off is left alone", QebDeck::kTapemachineStyle, false, true, true, kOff, kOff},
        {"tape: not armed but on goes off", QebDeck::kTapemachineStyle, false, false, false, kOn, kOff},
    };
    QEBAudioChannel* channel = makeAudioChannel();
    ASSERT_NE(channel, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Manual mode leaves monitoring alone, so arming, the punch-in flag and the transport can
        // be set up without disturbing the starting value.
        deck->setAutoMonitoringMode(QebDeck::kManualMonitoring);
        channel->setRecordEnable(c.armed ? 1 : 0);
        channel->setPunchInPending(c.punchInPending);
        channel->setMonitoring(c.monitoringBefore);
        if (c.transportStarted)
            transport->start();
        else
            transport->stop();
        // Setting the mode applies it at once. Nothing is settled in between, so the expected
        // value has to hold right after the start or stop request.
        deck->setAutoMonitoringMode(c.mode);
        EXPECT_EQ(channel->getMonitoring(), c.monitoringAfter);
    }
    channel->setPunchInPending(false);

    // A mode outside the list is refused.
    deck->setAutoMonitoringMode(7);
    // The mode is still that of the table's last row, so the refused value neither replaced it nor
    // reset it to a default.
    EXPECT_EQ(deck->getAutoMonitoringMode(), QebDeck::kTapemachineStyle);
}

TEST_F(DeckopsTransportTest, TapemachineStyleMonitorsWhileStandingAndFromPunchInToPunchOut)
{
    makeTransport();
    QEBAudioChannel* channel = makeAudioChannel();
    QEBAudioChannel* other = makeAudioChannel();
    ASSERT_NE(other, nullptr);
    channel->setRecordEnable(1);
    // The transport stands, so the mode change alone turns the armed channel on; the other channel
    // is not armed and stays off.
    deck->setAutoMonitoringMode(QebDeck::kTapemachineStyle);
    EXPECT_EQ(channel->getMonitoring(), QEBAudioChannel::kMonitoringOn);
    EXPECT_EQ(other->getMonitoring(), QEBAudioChannel::kMonitoringOff);

    transport->start();
    // The deck's reaction is called by hand after the transport's own start, because the tape rule
    // depends on whether the transport is running.
    deck->start();
    EXPECT_EQ(channel->getMonitoring(), QEBAudioChannel::kMonitoringOff);

    // The recorder tells the device of the punch in and the punch out.
    channel->setPunchInPending(true);
    // The pending flag is set before the callback, and cleared before the one for the punch out,
    // since monitoring is worked out from it during the call.
    deck->recordStateChanged(channel, true);
    EXPECT_EQ(channel->getMonitoring(), QEBAudioChannel::kMonitoringOn);
    channel->setPunchInPending(false);
    deck->recordStateChanged(channel, false);
    EXPECT_EQ(channel->getMonitoring(), QEBAudioChannel::kMonitoringOff);

    transport->stop();
    deck->stop();
    EXPECT_EQ(channel->getMonitoring(), QEBAudioChannel::kMonitoringOn);

    // Offline starts leave monitoring as it is.
    deck->setTransportState(QebDeck::kStateOffline);
    // Deck and transport each hold a state of their own, so both go offline. In real time the same
    // start turned monitoring off above; here it has to stay on.
    transport->setTransportState(TGTransport::kOffline);
    transport->start();
    deck->start();
    EXPECT_EQ(channel->getMonitoring(), QEBAudioChannel::kMonitoringOn);
    transport->stop();
    transport->setTransportState(TGTransport::kRealTime);
}

TEST_F(DeckopsTransportTest, RecorderCallbacksAnnounceAndMarkTheEndOfARecording)
{
    QEBAudioChannel* channel = makeAudioChannel();
    ASSERT_NE(channel, nullptr);
    deck->setAutoMonitoringMode(QebDeck::kWhileRecordEnabled);
    channel->setRecordEnable(1);
    // Cleared first, so that finding the flag set afterwards can only be the work of the callback.
    deck->setFlag(QebDeck::kDiskCheckDue, false);
    deck->recordEnableChanged(channel);
    EXPECT_EQ(channel->getMonitoring(), QEBAudioChannel::kMonitoringOn);
    EXPECT_TRUE(deck->hasFlag(QebDeck::kDiskCheckDue));
    // Exactly one notice: arming the channel itself must not announce anything, only the callback
    // does.
    EXPECT_EQ(deckNotices.count(QebDeck::kRecordEnableChanged), 1);

    deck->setFlag(QebDeck::kDiskCheckDue, false);
    deck->recordStateChanged(channel, true);
    EXPECT_TRUE(deck->hasFlag(QebDeck::kDiskCheckDue));
    EXPECT_FALSE(deck->hasFlag(QebDeck::kRecordingEnded));
    deck->recordStateChanged(channel, false);
    EXPECT_TRUE(deck->hasFlag(QebDeck::kRecordingEnded));

    // The stop after a recording asks for the volume to be refreshed; the
    // next stop without one clears it.
    deck->stop();
    // The stop turns one flag into the other: the ended mark is used up and the refresh request
    // set. The second stop finds no mark and so drops the request.
    EXPECT_TRUE(deck->hasFlag(QebDeck::kRefreshVolume));
    EXPECT_FALSE(deck->hasFlag(QebDeck::kRecordingEnded));
    deck->stop();
    EXPECT_FALSE(deck->hasFlag(QebDeck::kRefreshVolume));
}

TEST_F(DeckopsTransportTest, NestedExclusiveSectionsStopOnceAndRestartAfterTheLast)
{
    makeTransport();
    QEBPreloadThread& preload = QEBPreloadThread::instance();
    // The preload thread is shared by the whole process and the counts below are compared as
    // absolute numbers, so the test must begin at zero.
    ASSERT_EQ(preload.getPauseCount(), 0);
    transport->locate(TTime(TTimeDomain::secondsDomain, 5.0));
    settle();
    transport->start();
    settle();
    ASSERT_EQ(transport->getRequestedState(), TGTransport::kRequestPlay);

    // The result is the nesting depth after the call. The stop request is visible at once, but the
    // transport reaches the stopped phase only after settle.
    EXPECT_EQ(deck->beginExclusive(true), 1);
    EXPECT_TRUE(deck->hasFlag(QebDeck::kStoppedByExclusive));
    EXPECT_EQ(transport->getRequestedState(), TGTransport::kRequestStop);
    EXPECT_EQ(preload.getPauseCount(), 1);
    settle();
    EXPECT_EQ(transport->getRunPhase(), TGTransport::kStopped);

    // An inner section neither stops again nor pauses again.
    transport->start();
    settle();
    // The transport was started again inside the outer section, so there is something an inner
    // stop would visibly interrupt.
    EXPECT_EQ(deck->beginExclusive(true), 2);
    EXPECT_EQ(transport->getRequestedState(), TGTransport::kRequestPlay);
    EXPECT_EQ(preload.getPauseCount(), 1);
    // Stopped once more, so that a play request after the last end can only come from the deck.
    transport->stop();
    settle();

    // Only the depth goes down from 2 to 1: no restart and no resume while the outer section is
    // still open.
    EXPECT_EQ(deck->endExclusive(), 1);
    EXPECT_EQ(transport->getRequestedState(), TGTransport::kRequestStop);
    EXPECT_EQ(preload.getPauseCount(), 1);

    EXPECT_EQ(deck->endExclusive(), 0);
    EXPECT_FALSE(deck->hasFlag(QebDeck::kStoppedByExclusive));
    EXPECT_EQ(transport->getRequestedState(), TGTransport::kRequestPlay);
    EXPECT_EQ(preload.getPauseCount(), 0);
    settle();
    // The stops and restarts in between have not moved the transport from the 5.0 s located at the
    // top.
    EXPECT_DOUBLE_EQ(transport->getPositionSeconds(), 5.0);
    EXPECT_EQ(transport->getRunPhase(), TGTransport::kStarted);

    // An end without a begin leaves somebody else's pause alone.
    preload.pause();
    // The depth stays at 0 instead of going negative, and the pause taken just above by the test
    // itself still counts.
    EXPECT_EQ(deck->endExclusive(), 0);
    EXPECT_EQ(preload.getPauseCount(), 1);
    preload.resume();

    // Without asking to stop, or with the transport standing, nothing is
    // restarted at the end.
    for (bool stopAsked : {false, true})
    {
        if (stopAsked)
        {
            transport->stop();
            settle();
        }
        const int32 requested = transport->getRequestedState();
        EXPECT_EQ(deck->beginExclusive(stopAsked), 1);
        EXPECT_FALSE(deck->hasFlag(QebDeck::kStoppedByExclusive));
        EXPECT_EQ(transport->getRequestedState(), requested);
        EXPECT_EQ(deck->endExclusive(), 0);
        EXPECT_EQ(transport->getRequestedState(), requested);
    }
    EXPECT_EQ(preload.getPauseCount(), 0);
    transport->stop();
    settle();
}

TEST_F(DeckopsTransportTest, TapemachineStyleFollowsTheRecordersPunches)
{
    makeTransport();
    QEBAudioChannel* channel = makeAudioChannel();
    giveInput(channel, ASpeakerArrangement::kStereo, true);
    deck->setAutoMonitoringMode(QebDeck::kTapemachineStyle);
    QEBRecorder* recorder = deck->getRecorder();

    // Armed through the recorder while the transport stands.
    channel->setRecordEnable(1);
    // Unlike the tests that call the deck's callbacks directly, this one goes through the
    // recorder, so it also covers the recorder passing arming and punches on to the deck.
    ASSERT_TRUE(recorder->recordEnableChanged(channel));
    EXPECT_EQ(channel->getMonitoring(), QEBAudioChannel::kMonitoringOn);

    transport->start();
    deck->start();
    EXPECT_EQ(channel->getMonitoring(), QEBAudioChannel::kMonitoringOff);

    recorder->punchIn(1.0);
    // Either state will do: monitoring has to be on whether the recording already runs or is still
    // waiting for its punch-in point.
    ASSERT_TRUE(channel->isRecording() || channel->isPunchInPending());
    EXPECT_EQ(channel->getMonitoring(), QEBAudioChannel::kMonitoringOn);

    recorder->punchOut(2.0);
    EXPECT_EQ(channel->getMonitoring(), QEBAudioChannel::kMonitoringOff);
    EXPECT_TRUE(deck->hasFlag(QebDeck::kRecordingEnded));

    // Disarmed while standing: off, and stays off.
    transport->stop();
    deck->stop();
    EXPECT_EQ(channel->getMonitoring(), QEBAudioChannel::kMonitoringOn);
    channel->setRecordEnable(0);
    // Clearing the channel's arming is followed by telling the recorder, as when arming it, and
    // monitoring is checked after that. The channel was on, so this is the "not armed but on goes
    // off" row of the mode table.
    recorder->recordEnableChanged(channel);
    EXPECT_EQ(channel->getMonitoring(), QEBAudioChannel::kMonitoringOff);
}
