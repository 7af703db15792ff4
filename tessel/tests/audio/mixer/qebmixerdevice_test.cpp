/*
 * Drives the mixer device through idle passes, messages and direct calls, and checks what reaches
 * its values, its channels and the process root. The fixture swaps in a root and a device of its
 * own for each test and puts back the process-wide pointers and settings it replaced. The device
 * and one channel write into a shared log, which makes the order of steps inside a pass visible.
 * Much of the device's work is deferred: a change suspends the root or sets a mark, and the effect
 * shows after an idle pass, a flush of the root's pending resumes or a delivery of messages. Tests
 * therefore check both sides of that step, and the order of their calls matters.
 */
#include "audio/mixer/qebmixerdevice.h"

#include "audio/buses/qebopbus.h"
#include "audio/channels/qebbusvalue.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/mixer/pdefaultoutputcontroller.h"
#include "audio/preload/qebpreloadthread.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/views/uview.h"
#include "transport/scrub/engineaudiosettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using QmixLog = std::vector<std::string>;

// A channel that writes the device's calls into a shared log.
class QmixLoggingChannel : public QEBAudioChannel
{
public:
    QmixLoggingChannel(const char16* name, CmObject* device, QmixLog* log)
        : QEBAudioChannel(name, device), log(log)
    {
    }

    void updateMeters(bool hold) override
    {
        if (log) log->push_back("meters");
        QEBAudioChannel::updateMeters(hold);
    }
    void resetMeters() override
    {
        if (log) log->push_back("release peaks");
        QEBAudioChannel::resetMeters();
    }
    void reset(bool all) override
    {
        if (log) log->push_back("reset");
        QEBAudioChannel::reset(all);
    }

private:
    // Not owned, and may be null, in which case calls go straight to the base class. The idle test
    // passes the device's own log, so channel and device entries interleave in call order.
    QmixLog* log;
};

// A disk channel with a record switch of its own.
class QmixArmableChannel : public QEBAudioChannel
{
public:
    QmixArmableChannel(const char16* name, CmObject* device) : QEBAudioChannel(name, device) {}
    // The name is compared before the base class is asked, so this switch wins over a base value
    // of the same path. A null path skips the comparison, because building a std::string from null
    // is undefined.
    UValue* findValueByPath(const char8* path) override
    {
        if (path && std::string(path) == "recordEnable") return &recordEnable;
        return QEBAudioChannel::findValueByPath(path);
    }
    UValue recordEnable;
};

// The device with the engine's figures and the transport in the test's hand.
class QmixDevice : public QEBMixerDevice
{
public:
    // Logs before answering, so the entry marks where in the pass the engine is asked. The figure
    // is a plain fraction: 0.5 stands for half load, and tests also go above 1.0.
    double readEngineLoad() override
    {
        log.push_back("load");
        return load;
    }
    // Taking clears the mark, so one overloadMark = true is seen by one pass. A test that wants a
    // second report must set it again.
    bool takeEngineOverload() override
    {
        log.push_back("overload");
        const bool taken = overloadMark;
        overloadMark = false;
        return taken;
    }
    bool isTransportRunning() override { return transportRunning; }
    // Logs and then runs the real sort, so the order is still worked out while the log shows when
    // it happened.
    bool sortChannels() override
    {
        log.push_back("sort");
        return QEBMixerDevice::sortChannels();
    }

    // Grows for as long as the device lives; a test that compares several passes clears it in
    // between.
    QmixLog log;
    double load = 0.0;
    bool overloadMark = false;
    bool transportRunning = false;
};

// Global because the presenter is a plain function pointer with no context argument. SetUp sets it
// back to 0, since it outlives each fixture.
int32 qmixAlerts = 0;

// Stands in as the alert presenter: it counts the request, shows nothing and returns 0 at once, so
// no test waits for a user.
int32 qmixCountAlert(const UAlert::Request&)
{
    ++qmixAlerts;
    return 0;
}

// Gives each test a running root and a fresh device that is installed as the current one.
// Processing units are switched off by default; a test that needs them installs the factory
// itself, and TearDown puts the earlier one back.
class QmixMixer : public testing::Test
{
protected:
    void SetUp() override
    {
        FInitializer::runAll();
        previousRoot = QebProcessRoot::instance();
        previousFactory = QEBChannel::getUnitFactory();
        // With no factory the channels are built without processing units, which keeps most tests
        // to the device's own bookkeeping.
        QEBChannel::setUnitFactory(nullptr);
        // Set before the device is built, so that code asking for the current root during
        // construction gets this one and not the program's.
        QebProcessRoot::setInstance(&root);
        // The root starts suspended once; these tests run it.
        root.resumeLater();
        // resumeLater only queues the resume; the flush carries it out. Without both calls the
        // tests that expect a running root would start from a suspended one.
        root.flushPendingResumes();
        device = new QmixDevice;
        previousDevice = QEBMixerDevice::getInstance();
        QEBMixerDevice::setInstance(device);
        previousPresenter = UAlert::setPresenter(&qmixCountAlert);
        qmixAlerts = 0;
        // The warning switch is static and shared by the whole process, so its value is saved here
        // and written back in TearDown. The preload thread is a singleton too and is put to a
        // known zero state at both ends.
        previousWarnings = QEBMixerDevice::overloadWarnings();
        QEBPreloadThread::instance().setPeakLoad(0.0f);
        QEBPreloadThread::instance().setOverloaded(false);
    }

    void TearDown() override
    {
        // Messages still queued for this device are dropped before its reference goes, so that the
        // delivery at the end of TearDown cannot reach a destroyed object. The cast selects the
        // CmObject base that the messenger is keyed by.
        FMessenger::instance()->cancelMessages(static_cast<CmObject*>(device), nullptr);
        // The current-device pointer is moved away before the release, so it is not left pointing
        // at a destroyed device.
        QEBMixerDevice::setInstance(previousDevice);
        device->releaseRef();
        QEBPreloadThread::instance().setPeakLoad(0.0f);
        QEBPreloadThread::instance().setOverloaded(false);
        QEBMixerDevice::setOverloadWarnings(previousWarnings);
        UAlert::setPresenter(previousPresenter);
        QEBChannel::setUnitFactory(previousFactory);
        // Follows the release of the device, which may still turn to its root while it is going.
        // The root itself is a fixture member and is destroyed later, after TearDown.
        QebProcessRoot::setInstance(previousRoot);
        // Runs last, with the earlier root, device and presenter back in place, so leftover
        // messages are not carried into the next test.
        FMessenger::instance()->deliverMessages();
    }

    // A channel of the device in the array given; the device holds it.
    template <typename Channel, typename... Arguments>
    Channel* add(QEBMixerDevice::ChannelArray array, Arguments... arguments)
    {
        // The arguments are taken by value, so a string literal arrives as a pointer and not as an
        // array reference. That is also why callers cast the device to CmObject* themselves.
        auto* channel = new Channel(arguments...);
        // A channel is entered twice: in the device's order and in the array for its kind. Nothing
        // here checks that the array fits the channel type, so the caller must pair them
        // correctly.
        device->insertChannelInOrder(channel);
        device->channelArray(array).add(channel);
        return channel;
    }
    QEBAudioChannel* addAudio(const char16* name = u"Audio 1")
    {
        return add<QEBAudioChannel>(QEBMixerDevice::kDiskArray, name, static_cast<CmObject*>(device));
    }

    void idle()
    {
        // Hands the message straight to notify, so one whole pass has run when this returns.
        // Counts in the tests are counts of these calls, independent of any timer.
        FMessage message(QEBMixerDevice::kIdle);
        device->notify(message);
    }
    void send(const char8* name)
    {
        FMessage message(name);
        device->notify(message);
    }

    // Held by value, so each test has its own suspend count and resume queue. It must outlive the
    // device, which is why TearDown releases the device explicitly.
    QebProcessRoot root;
    QmixDevice* device = nullptr;
    QebProcessRoot* previousRoot = nullptr;
    QEBMixerDevice* previousDevice = nullptr;
    QEBChannel::UnitFactory previousFactory = nullptr;
    UAlert::Presenter previousPresenter = nullptr;
    bool previousWarnings = false;
};

} // namespace

// Makes all the deferred work due at once and reads the order from the log. The meter settings are
// chosen so that each logged step occurs in the first pass.
TEST_F(QmixMixer, IdlePassRunsItsStepsInOrder)
{
    auto* channel = add<QmixLoggingChannel>(QEBMixerDevice::kDiskArray, u"Audio 1",
                                            static_cast<CmObject*>(device), &device->log);
    // Without a meter client or an open settings window the pass leaves the meters out, and the
    // two channel entries would be missing from the log.
    device->addMeterClient(true);
    device->getParameterByTag(PMixerDevice::kMeterHoldTag)->setValue(1);
    device->getParameterByTag(PMixerDevice::kMeterHoldModeTag)->setValue(1);

    // A pending resume, an IO update and a sort are due.
    root.suspend();
    root.resumeLater();
    device->markIOUpdateNeeded();
    device->markOrderDirty();
    struct Seen
    {
        QmixDevice* device;
        QebProcessRoot* root;
        // The -1 shows that the hook has not run; a real count cannot be negative.
        int32 pendingAtUpdate = -1;
    } seen{device, &root};
    // The hook is a plain function with a context pointer, so the lambda captures nothing and
    // reaches its data through seen. It samples the resume queue in the middle of the pass, which
    // could not be seen from outside.
    device->setIOUpdateHook(
        [](void* context)
        {
            auto* what = static_cast<Seen*>(context);
            what->device->log.push_back("io");
            what->pendingAtUpdate = what->root->getPendingResumes();
        },
        &seen);

    idle();
    // The update's own activation and preparation queue one resume each; the
    // one queued before the pass was carried out first.
    EXPECT_EQ(seen.pendingAtUpdate, 2);
    EXPECT_EQ(device->log, (QmixLog{"io", "sort", "release peaks", "meters", "load", "overload"}));
    EXPECT_FALSE(device->isIOUpdateNeeded());
    // The hold parameter set above is passed on to the channel as the argument of its meter
    // update.
    EXPECT_EQ(channel->getCalls().lastMeterHold, true);

    // Within the hold time the peaks stay; a pending reset ends the pass,
    // and the audio channel goes with the reset.
    device->log.clear();
    device->markResetPending();
    idle();
    // The log stays empty, without even the load query, because the reset ends the pass before the
    // metering and the load steps.
    EXPECT_EQ(device->log, QmixLog{});
    // The audio channel has left the device, so the channel pointer must not be used from here on.
    EXPECT_EQ(device->countChannelsOfKind(PMixerChannel::kDisk), 0);
    device->log.clear();
    idle();
    // The meter client is still registered, but with no channel left the pass goes directly to the
    // load and overload queries.
    EXPECT_EQ(device->log, (QmixLog{"load", "overload"}));
    // seen lives on this test's stack while the device lives until TearDown, so the hook has to be
    // removed before the test returns.
    device->setIOUpdateHook(nullptr, nullptr);
}

// Counts meter updates on one channel while each reason for refreshing meters is switched on and
// off in turn. The count rises by one per pass when there is at least one reason and stands still
// when there is none.
TEST_F(QmixMixer, WithoutChannelsOrMeterClientsOrSettingsWindowsTheIdlePassSkipsTheMeters)
{
    device->load = 0.5;
    idle();
    EXPECT_EQ(device->log, (QmixLog{"load", "overload"}));
    // Full scale is 32767, so 0.5 gives 16383.5, and the fraction is cut off.
    EXPECT_EQ(device->getCpuLoadMeter().getValue(), 16383);

    auto* channel = addAudio();
    idle();
    EXPECT_EQ(channel->getCalls().meterUpdates, 0); // no meter display
    device->addMeterClient(true);
    idle();
    EXPECT_EQ(channel->getCalls().meterUpdates, 1);
    // true adds a client and false takes one away; the count is back at 0 before the settings
    // window is tried, so the next update can come from the window alone.
    device->addMeterClient(false);
    EXPECT_EQ(device->getMeterClientCount(), 0);
    // An open settings window shows its channel's meters: every pass
    // refreshes them while one is open, once a pass with a mixer window too.
    device->settingsWindowOpened();
    idle();
    EXPECT_EQ(channel->getCalls().meterUpdates, 2);
    device->addMeterClient(true);
    idle();
    EXPECT_EQ(channel->getCalls().meterUpdates, 3);
    device->addMeterClient(false);
    device->settingsWindowClosed();
    idle();
    EXPECT_EQ(channel->getCalls().meterUpdates, 3) << "the last window closed";

    // Without a driver that monitors directly there is no controller, and a
    // pending rebuild is dropped on the next pass.
    device->updateDirectMonitoring();
    EXPECT_EQ(device->getDirectMonitoring(), nullptr);
    device->markDirectMonitoringRebuild();
    idle();
    EXPECT_EQ(device->getFlags() & QEBMixerDevice::kDirectMonitoringRebuild, 0u);
}

TEST_F(QmixMixer, CpuLoadFillsTheMeter)
{
    const struct
    {
        double load;
        int32 shown;
    } cases[] = {{0.0, 0}, {0.5, 16383}, {1.0, 32767}, {1.2, 32767}, {0.25, 8191}};
    for (const auto& c : cases)
    {
        device->load = c.load;
        idle();
        EXPECT_EQ(device->getCpuLoadMeter().getValue(), c.shown) << c.load;
    }
}

// The countdown drops by one per idle pass and keeps the overload light on until it reaches 0. A
// mark taken from the engine leaves 99 at the end of its pass; a message sets 20. Either one is
// ignored while the countdown is above 9, so repeated reports cannot hold it up at the top.
TEST_F(QmixMixer, OverloadCountdownRestartsOnlyFromNineOrBelow)
{
    device->overloadMark = true;
    idle();
    EXPECT_EQ(device->getOverloadCountdown(), 99);
    EXPECT_EQ(device->getCpuOverload().getValue(), 1);

    // Reported again while above 9: nothing changes.
    device->overloadMark = true;
    idle();
    // 98 is just the normal step down from 99. The mark was taken by the pass but had no effect on
    // the count.
    EXPECT_EQ(device->getOverloadCountdown(), 98);
    send(QEBMixerDevice::kOverloadDetected);
    EXPECT_EQ(device->getOverloadCountdown(), 98);

    // Stops at 9, the highest value from which a restart is accepted, so the next check sits
    // exactly on the limit.
    while (device->getOverloadCountdown() > 9)
        idle();
    device->overloadMark = true;
    idle();
    EXPECT_EQ(device->getOverloadCountdown(), 99);

    // The driver layer's reports restart it at 20, from 9 or below only.
    while (device->getOverloadCountdown() > 9)
        idle();
    send(QEBMixerDevice::kResyncRequested);
    // No pass has run since the message, so the starting value 20 is still whole; the engine's own
    // report is seen only after its pass, as 99.
    EXPECT_EQ(device->getOverloadCountdown(), 20);
    send(QEBMixerDevice::kOverloadDetected);
    // A second message finds 20, which is above 9, and is dropped.
    EXPECT_EQ(device->getOverloadCountdown(), 20);

    // The light goes out on the pass that reaches 0.
    while (device->getOverloadCountdown() > 1)
        idle();
    // At 1 the light is still on, which pins the switch-off to the step from 1 to 0.
    EXPECT_EQ(device->getCpuOverload().getValue(), 1);
    idle();
    EXPECT_EQ(device->getOverloadCountdown(), 0);
    EXPECT_EQ(device->getCpuOverload().getValue(), 0);
}

// Covers the two conditions separately: both must hold for an alert. The device posts the alert as
// a message, so the counter moves on delivery and not in the pass itself.
TEST_F(QmixMixer, OverloadAlertIsPostedOnceAtFifteenWithWarningsOnAndTransportRunning)
{
    FMessenger* messenger = FMessenger::instance();
    const struct
    {
        bool warnings;
        bool running;
        int32 alerts;
    } cases[] = {{true, true, 1}, {false, true, 0}, {true, false, 0}};
    for (const auto& c : cases)
    {
        QEBMixerDevice::setOverloadWarnings(c.warnings);
        device->transportRunning = c.running;
        qmixAlerts = 0;
        // The message starts at 20, so four passes lead to 16 and the fifth to 15, where the alert
        // is due. Starting from the engine's mark would take many more passes to get there.
        send(QEBMixerDevice::kOverloadDetected); // countdown 20
        for (int32 pass = 0; pass < 4; ++pass)
            idle();
        EXPECT_EQ(device->getOverloadCountdown(), 16);
        // An empty queue at 16 shows that the message found after the next pass was posted by that
        // pass and was not left over.
        EXPECT_FALSE(messenger->hasMessages(static_cast<CmObject*>(device)));
        idle();
        EXPECT_EQ(device->getOverloadCountdown(), 15);
        EXPECT_EQ(messenger->hasMessages(static_cast<CmObject*>(device)), c.alerts > 0);
        messenger->deliverMessages();
        EXPECT_EQ(qmixAlerts, c.alerts) << c.warnings << c.running;
        // Runs the countdown out before the next case. If it stayed at 15, the next
        // kOverloadDetected would be ignored and the expected 16 after four passes would not come.
        while (device->getOverloadCountdown() > 0)
            idle();
    }
    messenger->deliverMessages();
}

// The disk meter takes a rise at once but falls by at most a quarter per pass. Here it goes from
// 0.8 to 0.6 although the load is 0.2, and then to 0.45 although the load is 0.05.
TEST_F(QmixMixer, DiskLoadFallsGentlyAndFollowsTheOverloadFlag)
{
    QEBPreloadThread::instance().setPeakLoad(0.8f);
    idle();
    const float first = device->getDiskLoadMeter().getNormalized();
    EXPECT_NEAR(first, 0.8f, 1e-4f);

    // A sharp drop shows three quarters of what was shown.
    QEBPreloadThread::instance().setPeakLoad(0.2f);
    idle();
    EXPECT_NEAR(device->getDiskLoadMeter().getNormalized(), first * 0.75f, 1e-4f);

    // A small load below 0.1 decays too.
    QEBPreloadThread::instance().setPeakLoad(0.05f);
    // The shown value is read back and used as the base, because the decay works on what the meter
    // displayed and not on the earlier load.
    const float before = device->getDiskLoadMeter().getNormalized();
    idle();
    EXPECT_NEAR(device->getDiskLoadMeter().getNormalized(), before * 0.75f, 1e-4f);

    QEBPreloadThread::instance().setOverloaded(true);
    idle();
    // The overload light copies the preload thread's flag on each pass, maximum for set and
    // minimum for clear, with no countdown like that of the CPU light.
    EXPECT_EQ(device->getDiskOverload().getValue(), device->getDiskOverload().getMax());
    QEBPreloadThread::instance().setOverloaded(false);
    idle();
    EXPECT_EQ(device->getDiskOverload().getValue(), device->getDiskOverload().getMin());
}

// Modes 0 to 4 are stored as given. The out-of-range modes 7 and -1 are stored as 0 and not
// clamped to the nearest one, so 7 gives gain 0.5 and not the 1.0 of mode 4. The gains are
// compared exactly, so a change in how they are computed can fail this test by one rounding step.
TEST_F(QmixMixer, PanLawModesAndGains)
{
    const struct
    {
        int32 mode;
        int32 stored;
        float gain;
    } cases[] = {{0, 0, 0.5f}, {1, 1, 0.70710677f}, {2, 2, 1.0f}, {3, 3, 0.59460354f},
                 {4, 4, 1.0f}, {7, 0, 0.5f},        {-1, 0, 0.5f}};
    for (const auto& c : cases)
    {
        device->setPanLaw(c.mode);
        EXPECT_EQ(device->getPanLaw(), c.stored) << c.mode;
        EXPECT_EQ(device->panLawGain(), c.gain) << c.mode;
    }
}

TEST_F(QmixMixer, MeterFallbackIsTruncatedForEveryChannel)
{
    auto* first = addAudio(u"Audio 1");
    auto* second = addAudio(u"Audio 2");
    // Reaches both channels within the call; no idle pass is needed.
    device->setMeterFallback(device->getFastFallback());
    EXPECT_EQ(first->getCalls().meterFallback, 4.0f);
    EXPECT_EQ(second->getCalls().meterFallback, 4.0f);
    device->setMeterFallback(device->getSlowFallback());
    EXPECT_EQ(first->getCalls().meterFallback, 2.0f);

    // currentFallback follows the fast-meter parameter: 2.0 while it is off and 4.0 once it is set
    // to 1. The setValue call alone is enough to change the answer.
    EXPECT_EQ(device->currentFallback(), 2.0f);
    device->getParameterByTag(PMixerDevice::kMeterFastTag)->setValue(1);
    EXPECT_EQ(device->currentFallback(), 4.0f);
}

// The setting starts as true, so writing true again makes no call to the channel, while false
// makes exactly one. Checking the call count as well as the value is what shows the repeated write
// was skipped.
TEST_F(QmixMixer, MutePreSendReachesChannelsOnlyWhenItChanges)
{
    auto* channel = addAudio();
    EXPECT_TRUE(device->getMutePreSend());
    device->setMutePreSend(true);
    EXPECT_EQ(channel->getCalls().mutePreSendCalls, 0);
    device->setMutePreSend(false);
    EXPECT_EQ(channel->getCalls().mutePreSendCalls, 1);
    EXPECT_FALSE(channel->getCalls().mutePreSend);
    EXPECT_FALSE(device->getMutePreSend());
}

// The constraint reaches channels in two stages: the device stores it and suspends the root, and
// the reorder run by the flush hands it to the channels. Raising the limit or turning it off also
// clears the channels at once. Disk channels get it when armed, the group channel gets it
// regardless, and the input channel gets no call.
TEST_F(QmixMixer, RaisingTheThresholdClearsEveryChannelFirstAndTheReorderAppliesIt)
{
    auto* disk = addAudio();
    auto* armed =
        add<QmixArmableChannel>(QEBMixerDevice::kDiskArray, u"Audio 2", static_cast<CmObject*>(device));
    // The switch is what separates this disk channel from the plain one above, so the differing
    // results below come from arming.
    armed->recordEnable.setValue(1);
    auto* group =
        add<QEBGroupChannel>(QEBMixerDevice::kSubmixerArray, u"Group 1", static_cast<CmObject*>(device));
    auto* input = add<QEBInputChannel>(QEBMixerDevice::kInputArray, static_cast<CmObject*>(device), 10000, 0);
    device->getDelayCompConstrained().setValue(1);
    // The reorder calls its host to apply the constraint. With another host the later checks would
    // fail for a misleading reason, so the test stops here.
    ASSERT_EQ(root.getMixerHost(), static_cast<IQebRootMixerHost*>(device));
    root.setSampleRate(48000.0);
    // Settles the rate change first, so that any suspension seen later comes from the constraint
    // calls.
    root.flushPendingResumes();
    ASSERT_FALSE(root.isSuspended());

    device->setDelayCompensationConstraint(true, 0.01);
    EXPECT_EQ(group->getCalls().delayConstraints, 0); // nothing until the reorder
    // Carries out the queued resume, and with it the reorder that applies the constraint.
    root.flushPendingResumes();
    const double rate = root.getSampleRate();
    ASSERT_EQ(rate, 48000.0);
    // Seconds are turned into samples with the root's rate: 0.01 at 48000 is 480.
    const auto samples = static_cast<int64>(0.01 * rate);
    EXPECT_TRUE(group->getCalls().delayConstraintOn);
    EXPECT_EQ(group->getCalls().delayConstraintSamples, samples);
    EXPECT_TRUE(armed->getCalls().delayConstraintOn);
    EXPECT_EQ(armed->getCalls().delayConstraintSamples, samples);
    EXPECT_FALSE(disk->getCalls().delayConstraintOn); // not armed
    EXPECT_EQ(disk->getCalls().delayConstraintSamples, 0);

    // Raised: cleared at once, while the root is suspended, then re-applied.
    const int32 before = group->getCalls().delayConstraints;
    device->setDelayCompensationConstraint(true, 0.02);
    EXPECT_EQ(group->getCalls().delayConstraints, before + 1);
    EXPECT_FALSE(group->getCalls().delayConstraintOn);
    // The channels are cleared but the device's own setting stays on; it is what the coming
    // reorder reads to apply the new limit of 960 samples.
    EXPECT_TRUE(device->isConstraintOn());
    EXPECT_TRUE(root.isSuspended());
    root.flushPendingResumes();
    EXPECT_TRUE(group->getCalls().delayConstraintOn);
    EXPECT_EQ(group->getCalls().delayConstraintSamples, static_cast<int64>(0.02 * rate));

    // Lowered: no clearing pass. The same settings again: nothing at all.
    const int32 calls = group->getCalls().delayConstraints;
    device->setDelayCompensationConstraint(true, 0.005);
    // Going from 0.02 to 0.005 makes no direct call, so the channels keep the old limit until the
    // flush below.
    EXPECT_EQ(group->getCalls().delayConstraints, calls);
    root.flushPendingResumes();
    const int32 settled = group->getCalls().delayConstraints;
    device->setDelayCompensationConstraint(true, 0.005);
    // An unchanged pair of settings returns before the root is suspended, so repeating a call does
    // not interrupt processing.
    EXPECT_FALSE(root.isSuspended());
    EXPECT_EQ(group->getCalls().delayConstraints, settled);

    // Turned off: cleared.
    device->setDelayCompensationConstraint(false, 0.005);
    // Checked before the flush, because switching off clears the channels directly and does not
    // wait for the reorder.
    EXPECT_FALSE(group->getCalls().delayConstraintOn);
    root.flushPendingResumes();
    EXPECT_EQ(input->getCalls().delayConstraints, 0);
}

// The value table has more rows than it lists: nine can be found by tag or name, and five of them
// are offered when parameters are counted and walked by index.
TEST_F(QmixMixer, ValueTableListsFiveAndFindsNineRows)
{
    EXPECT_EQ(device->countParameters(), 5);
    EXPECT_EQ(device->getInfo(PDeviceNode::kInfoCount, 0, nullptr), 9);
    const int32 listed[] = {8199, 4097, 4098, 4099, 4100};
    for (int32 i = 0; i < 5; ++i)
        EXPECT_EQ(device->getParameterTag(i), listed[i]);
    // The index just past the last listed row gives -1 and not the tag of a row that is findable
    // but unlisted.
    EXPECT_EQ(device->getParameterTag(5), -1);

    const struct
    {
        int32 tag;
        const char8* name;
        UValue* member;
    } rows[] = {
        {8199, "resetMixer", &device->getResetMixerValue()},
        {4097, "diskLoadMeter", &device->getDiskLoadMeter()},
        {4098, "cpuLoadMeter", &device->getCpuLoadMeter()},
        {4099, "diskOverload", &device->getDiskOverload()},
        {4100, "cpuOverload", &device->getCpuOverload()},
        {4103, "delayCompConstrained", &device->getDelayCompConstrained()},
        {4104, "listenPos", &device->getListenPos()},
        {4105, "listenDisplay", &device->getListenDisplay()},
        {4107, "routingTarget", &device->getRoutingTarget()},
    };
    // Each row must lead to the same member by tag and by name, and the member itself must carry
    // the device as owner and the matching tag. A row wired to the wrong member fails on its own
    // line.
    for (const auto& row : rows)
    {
        EXPECT_EQ(device->getParameterByTag(row.tag), row.member) << row.tag;
        EXPECT_EQ(device->findValueByPath(row.name), row.member) << row.name;
        EXPECT_EQ(row.member->getOwner(), device) << row.tag;
        EXPECT_EQ(row.member->getTag(), row.tag);
    }
    Veltraxon::String title;
    EXPECT_TRUE(device->getParameterName(4103, title));
    EXPECT_TRUE(title == u"Delay Compensation Constrained");

    // Reached by tag only, each linked under its tag.
    EXPECT_EQ(device->getParameterByTag(4101), &device->getMeterPosition());
    EXPECT_EQ(device->getMeterPosition().getTag(), 4101);
    EXPECT_EQ(device->getMeterPosition().getValue(), 1);
    EXPECT_EQ(device->getMeterPosition().getMax(), 3);
    // These two are outside the nine rows, yet they answer to a tag and, as checked next, to a
    // path as well.
    EXPECT_EQ(device->getParameterByTag(4014), device->getReadEnableValue());
    EXPECT_EQ(device->getParameterByTag(4013), device->getWriteEnableValue());
    EXPECT_EQ(device->findValueByPath("readEnable"), device->getReadEnableValue());
    EXPECT_EQ(device->findValueByPath("writeEnable"), device->getWriteEnableValue());
    // The mixer base's values stay where they were.
    EXPECT_EQ(device->getParameterByTag(4000), device->getSelectionValue());
    EXPECT_NE(device->findValueByPath("meterHold"), nullptr);
    // An unknown tag gives null and does not fall back to some other value.
    EXPECT_EQ(device->getParameterByTag(4242), nullptr);

    EXPECT_EQ(device->getCpuLoadMeter().getMax(), 32767);
    EXPECT_EQ(device->getListenPos().getValue(), 1);
    EXPECT_EQ(device->getDelayCompConstrained().getValue(), 0);
}

// Names end in a number that counts from 1, and the device parses it strictly. The tables pair
// each accepted name with near misses.
TEST_F(QmixMixer, NamedFeaturesAndObjects)
{
    add<QEBInputChannel>(QEBMixerDevice::kInputArray, static_cast<CmObject*>(device), 10000, 0);
    auto* output =
        add<QEBOutputChannel>(QEBMixerDevice::kOutputArray, static_cast<CmObject*>(device), 20000, 0);
    auto* fx = add<QEBFxChannel>(QEBMixerDevice::kFxmixerArray, u"FX 1", static_cast<CmObject*>(device));

    const struct
    {
        // One input channel exists, so 1 is present and 2 is past the end. Number 0, a missing
        // number and trailing text after the number are refused as well.
        const char8* name;
        bool present;
    } features[] = {{"hasInputChannel1", true}, {"hasInputChannel2", false},  {"hasInputChannel0", false},
                    {"hasInputChannel", false}, {"hasInputChannel1x", false}, {"somethingElse", false}};
    for (const auto& f : features)
        EXPECT_EQ(device->hasProperty(f.name), f.present) << f.name;

    const struct
    {
        // Output and effect channels can be found this way; inputChannel1 gives null although such
        // a channel exists. A null name is accepted and finds nothing.
        const char8* name;
        CmObject* found;
    } objects[] = {{"outputChannel1", output}, {"outputChannel", nullptr},    {"outputChannel2", nullptr},
                   {"fxReturnChannel1", fx},   {"fxReturnChannel0", nullptr}, {"inputChannel1", nullptr},
                   {nullptr, nullptr}};
    for (const auto& o : objects)
        EXPECT_EQ(device->findObjectByName(o.name), o.found) << (o.name ? o.name : "null");

    // The performance window comes from the application's maker, which is
    // handed the mixer as controller; without one there is none. The rack's
    // window needs the rack the engine's start-up makes.
    const QEBMixerDevice::PerformanceWindowMaker before = QEBMixerDevice::getPerformanceWindowMaker();
    QEBMixerDevice::setPerformanceWindowMaker(nullptr);
    EXPECT_EQ(device->createView(QEBMixerDevice::kPerformanceView, 0), nullptr);
    // Static so that the lambda, which has to convert to a plain function pointer, can write to it
    // without a capture.
    static IController* handed = nullptr;
    QEBMixerDevice::setPerformanceWindowMaker(
        [](IController* controller) -> UView*
        {
            handed = controller;
            return new UView(URect{0, 0, 30, 20});
        });
    CmObject* made = device->createView(QEBMixerDevice::kPerformanceView, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("UView"));
    EXPECT_EQ(handed, static_cast<IController*>(device));
    // The caller owns the reference that came with the new view and gives it up here.
    made->releaseRef();
    // The maker is a static setting of the device class and is not restored by TearDown, so the
    // test puts it back itself.
    QEBMixerDevice::setPerformanceWindowMaker(before);
    ASSERT_EQ(device->getInstrumentRack(), nullptr);
    EXPECT_EQ(device->createView(QEBMixerDevice::kInstrumentRackView, 0), nullptr);
}

// The bracket is a state and not a counter: a second begin changes nothing, and a single end
// closes it. The end performs one IO update and queues the resume, so the root runs again only
// after a flush.
TEST_F(QmixMixer, ReconfigurationBracketSuspendsOnceAndUpdatesOnTheWayOut)
{
    root.flushPendingResumes();
    const int32 suspended = root.getSuspendCount();
    QEBPreloadThread& preloader = QEBPreloadThread::instance();
    const int32 pauses = preloader.getPauseCount();
    device->beginReconfiguration();
    device->beginReconfiguration();
    EXPECT_EQ(root.getSuspendCount(), suspended + 1);
    EXPECT_TRUE(device->isReconfiguring());
    // Pauses nest, so the bracket pauses once for its one end.
    EXPECT_EQ(preloader.getPauseCount(), pauses + 1);
    const int32 updates = device->getIOUpdateCount();
    device->endReconfiguration();
    EXPECT_FALSE(device->isReconfiguring());
    EXPECT_EQ(device->getIOUpdateCount(), updates + 1);
    EXPECT_GT(root.getPendingResumes(), 0);
    EXPECT_EQ(preloader.getPauseCount(), pauses);
    // An end without a begin takes no one else's pause away.
    preloader.pause();
    device->endReconfiguration();
    EXPECT_EQ(preloader.getPauseCount(), pauses + 1);
    preloader.resume();
    root.flushPendingResumes();
    // Compared with the count taken at the start, so that a suspension left behind by either end
    // would show.
    EXPECT_EQ(root.getSuspendCount(), suspended);
}

// A device that goes inside its reconfiguration bracket must not leave the
// engine suspended or the preload thread paused behind it.
TEST_F(QmixMixer, ADeviceGoingInsideItsReconfigurationLetsTheEngineResume)
{
    root.flushPendingResumes();
    const int32 suspended = root.getSuspendCount();
    // Not installed as the current device; only its own destruction can close the bracket it
    // opens.
    auto* going = new QmixDevice;
    going->beginReconfiguration();
    EXPECT_EQ(root.getSuspendCount(), suspended + 1);
    FMessenger::instance()->cancelMessages(static_cast<CmObject*>(going), nullptr);
    // Drops the reference with the bracket still open. Destruction has to give back both the
    // preload pause and the root's suspension.
    going->releaseRef();
    EXPECT_FALSE(QEBPreloadThread::instance().isPaused());
    // The resume is only queued by the departing device, so the count is compared after the flush.
    root.flushPendingResumes();
    EXPECT_EQ(root.getSuspendCount(), suspended);
}

// Suppression holds back an ordinary update but keeps the request marked, so it is not lost. A
// forced update goes through in spite of it, clears the mark and copies the root's rate and block
// size to the engine settings.
TEST_F(QmixMixer, IOUpdateWaitsWhileSuppressedUnlessForced)
{
    root.flushPendingResumes();
    const int32 updates = device->getIOUpdateCount();
    device->setIOUpdateSuppressed(true);
    device->markIOUpdateNeeded();
    device->updateIO(false);
    EXPECT_EQ(device->getIOUpdateCount(), updates);
    EXPECT_TRUE(device->isIOUpdateNeeded());

    root.setSampleRate(48000.0);
    EngineAudioSettings::blockSize.store(512);
    device->updateIO(true);
    EXPECT_EQ(device->getIOUpdateCount(), updates + 1);
    EXPECT_FALSE(device->isIOUpdateNeeded());
    EXPECT_EQ(EngineAudioSettings::getSampleRate(), root.getSampleRate());
    // The block size the root took from the driver, not the default.
    EXPECT_NE(root.getBlockSize(), 512);
    EXPECT_EQ(EngineAudioSettings::blockSize.load(), root.getBlockSize());
    EXPECT_GT(root.getPendingResumes(), 0);
    device->setIOUpdateSuppressed(false);
    root.flushPendingResumes();
    // The engine settings are static and outlive the test, so both are set back to fixed values
    // for the tests that follow.
    EngineAudioSettings::sampleRate.store(44100.0);
    EngineAudioSettings::blockSize.store(512);
}

// Mode 0 lets several channels listen together. In mode 2 the channel passed to updateListen keeps
// its state and the others are switched off. The return value and the display both tell whether
// anything is still listening.
TEST_F(QmixMixer, ListenModeTwoLeavesOneChannelListening)
{
    auto* first = addAudio(u"Audio 1");
    auto* second = addAudio(u"Audio 2");
    auto listenOf = [](QEBChannel* channel)
    { return static_cast<UValue*>(channel->getValueByTag(QEBChannel::kListenTag)); };

    listenOf(first)->setValue(1);
    listenOf(second)->setValue(1);
    EXPECT_TRUE(device->updateListen(second)); // mode 0: both stay
    EXPECT_EQ(listenOf(first)->getValue(), 1);
    EXPECT_EQ(device->getListenDisplay().getValue(), 1);

    Veltraxon::IListenModeHandler* handler = nullptr;
    ASSERT_EQ(device->queryInterface(Veltraxon::IListenModeHandler::iid, reinterpret_cast<void**>(&handler)),
              Veltraxon::kResultOk);
    handler->setListenMode(2);
    EXPECT_EQ(device->getListenMode(), 2);
    // A successful queryInterface hands over a counted reference, so it is given back once the
    // mode is set.
    handler->release();
    // Asked of the host classes, the program's device answers; none without one.
    FHostClasses::runRegistrars();
    Veltraxon::FUnknown* hosted = FHostClasses::getInstance(Veltraxon::IListenModeHandler::iid);
    ASSERT_EQ(hosted, static_cast<Veltraxon::FUnknown*>(static_cast<Veltraxon::IListenModeHandler*>(device)));
    // The host classes also hand out a reference of their own, which has to be returned separately
    // from the one above.
    hosted->release();
    QEBMixerDevice::setInstance(nullptr);
    EXPECT_EQ(FHostClasses::getInstance(Veltraxon::IListenModeHandler::iid), nullptr);
    QEBMixerDevice::setInstance(device);

    EXPECT_TRUE(device->updateListen(second));
    EXPECT_EQ(listenOf(first)->getValue(), 0);
    EXPECT_EQ(listenOf(second)->getValue(), 1);
    listenOf(second)->setValue(0);
    // Null is allowed when no particular channel caused the change. With no channel listening the
    // answer is false and the display goes to 0.
    EXPECT_FALSE(device->updateListen(nullptr));
    EXPECT_EQ(device->getListenDisplay().getValue(), 0);
}

// The message carries the channel under the key "QEBChannel". Selecting it deselects the others,
// and notify answers true for a message it handled.
TEST_F(QmixMixer, ChangeSelectionChannelSelectsExclusively)
{
    auto* first = addAudio(u"Audio 1");
    auto* second = addAudio(u"Audio 2");
    first->setSelected(true);
    FMessage message(QEBMixerDevice::kChangeSelectionChannel);
    message.setObject("QEBChannel", second, 0);
    EXPECT_TRUE(device->notify(message));
    EXPECT_FALSE(first->isSelected());
    EXPECT_TRUE(second->isSelected());
}

// The flag limits the reset to selected channels when true; false takes in the unselected one too.
// Resetting the members also dissolves the group they formed.
TEST_F(QmixMixer, ResetChannelsResetsUpdatesAndUngroups)
{
    auto* first = addAudio(u"Audio 1");
    auto* second = addAudio(u"Audio 2");
    auto* third = addAudio(u"Audio 3");
    first->setSelected(true);
    second->setSelected(true);
    device->groupSelectedChannels();
    ASSERT_NE(PMixerDevice::findGroupOfChannel(first), nullptr);

    third->setSelected(false);
    // Gives all three a value that is not the default, so that both a reset and a channel left
    // alone can be recognised.
    for (auto* channel : {first, second, third})
        channel->getVolume().setValue(1234);
    device->resetChannels(true);
    // The reset ones are back at their defaults; the others keep theirs.
    EXPECT_EQ(first->getVolume().getValue(), QEBVolumeValue::kUnity);
    EXPECT_EQ(second->getVolume().getValue(), QEBVolumeValue::kUnity);
    EXPECT_EQ(third->getVolume().getValue(), 1234);
    EXPECT_EQ(first->getCalls().resets, 1);
    EXPECT_TRUE(first->getCalls().lastResetAll);
    EXPECT_EQ(first->getCalls().updates, 1);
    EXPECT_EQ(third->getCalls().resets, 0);
    EXPECT_EQ(PMixerDevice::findGroupOfChannel(first), nullptr);
    EXPECT_EQ(PMixerDevice::findGroupOfChannel(second), nullptr);

    device->resetChannels(false);
    EXPECT_EQ(third->getCalls().resets, 1);
    EXPECT_EQ(PMixerDevice::countGroups(), 0);
}

// The text is destroyed at the end of the inner block, so reading it back afterwards works only if
// the device stored its own copy. A null warning is ignored, and an index past the end gives null.
TEST_F(QmixMixer, WarningsAreKeptAsCopies)
{
    {
        Veltraxon::String text(u"The plug-in could not be found");
        device->addWarning(text.text16());
    }
    device->addWarning(nullptr);
    ASSERT_EQ(device->countWarnings(), 1);
    EXPECT_TRUE(Veltraxon::String(device->getWarning(0)) == u"The plug-in could not be found");
    EXPECT_EQ(device->getWarning(1), nullptr);
    device->clearWarnings();
    EXPECT_EQ(device->countWarnings(), 0);
}

TEST_F(QmixMixer, RootReorderRefreshesTheInputUnitsThroughTheDevice)
{
    // The root calls its host on every delay-compensation pass; without
    // units the callbacks must not trip over channels that have none.
    add<QEBInputChannel>(QEBMixerDevice::kInputArray, static_cast<CmObject*>(device), 10000, 0);
    // Marks the order as stale; the flush that follows rebuilds it and calls the host on the way.
    root.markOrderDirty();
    root.flushPendingResumes();
    EXPECT_FALSE(root.isCompensationDirty());

    // The device leaves the root it hosts when it goes.
    QmixDevice* second = new QmixDevice;
    EXPECT_EQ(root.getMixerHost(), static_cast<IQebRootMixerHost*>(device));
    // A device that is not the host must leave the host pointer as it is when it goes.
    second->releaseRef();
    EXPECT_EQ(root.getMixerHost(), static_cast<IQebRootMixerHost*>(device));
}

// Writes to the program's real settings pool, so the earlier contents are recorded first and put
// back at the end.
TEST_F(QmixMixer, SaveSettingsWritesTheThreeMeterKeys)
{
    FDefaultPool* pool = FDefaultPool::instance();
    ASSERT_NE(pool, nullptr);
    // With false as the last argument a missing group gives null and is not created, which lets
    // the test tell whether the group existed before.
    FDefaults* before = pool->getDefaults(QEBMixerDevice::kDefaultsGroup, 0, false);
    const bool existed = before != nullptr;
    const char8* keys[] = {"Meter Hold", "Meter Hold Mode", "Meter Fast"};
    int32 old[3] = {0, 0, 0};
    bool had[3] = {false, false, false};
    // getInt reports whether the key was there, so a missing key can later be told from one that
    // held 0.
    for (int32 i = 0; i < 3 && before; ++i)
        had[i] = before->getInt(keys[i], old[i]);
    device->getParameterByTag(PMixerDevice::kMeterHoldTag)->setValue(1);
    device->getParameterByTag(PMixerDevice::kMeterFastTag)->setValue(1);
    device->saveSettings();
    FDefaults* group = pool->getDefaults(QEBMixerDevice::kDefaultsGroup, 0, false);
    ASSERT_NE(group, nullptr);
    int32 value = -1;
    EXPECT_TRUE(group->getInt("Meter Hold", value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(group->getInt("Meter Hold Mode", value));
    // This parameter was not touched, and its key is written all the same, with the default 0.
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(group->getInt("Meter Fast", value));
    EXPECT_EQ(value, 1);
    if (!existed) pool->removeDefaults(QEBMixerDevice::kDefaultsGroup);
    // A group that existed gets its old values back, and keys it lacked are removed. The condition
    // also keeps the loop away from group when the line above has just removed it.
    for (int32 i = 0; i < 3 && existed; ++i)
        had[i] ? group->setInt(keys[i], old[i]) : group->removeValue(keys[i]);
}

TEST_F(QmixMixer, IdlePassPicksALostDefaultBusAgainAndPreviewChannelsFollowIt)
{
    // This test uses buses with real processing units, so it puts the factory back that SetUp took
    // out.
    QEBChannel::setUnitFactory(&QebProcessChannel::makeUnit);
    ASSERT_NE(device->createOutputBus(u"Stereo Out", ASpeakerArrangement::kStereo, false), nullptr);
    ASSERT_NE(device->createInputBus(u"Stereo In", ASpeakerArrangement::kStereo, false), nullptr);
    QebOpBus* output = device->getDefaultOutputBus();
    QebOpBus* input = device->getDefaultInputBus();
    ASSERT_NE(output, nullptr);
    ASSERT_NE(input, nullptr);
    // The name answers the program's default output controller, serving this mixer.
    auto* controller =
        dynamic_cast<PDefaultOutputController*>(device->findObjectByName("defaultOutputChannel"));
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->getMixer(), device);
    root.flushPendingResumes();

    // Imitates the loss of both defaults. The marks ask for a new choice, and the next pass picks
    // the one bus of each direction again.
    device->setDefaultOutputBus(nullptr);
    device->setDefaultInputBus(nullptr);
    device->markRepickOutput();
    device->markRepickInput();
    idle();
    EXPECT_EQ(device->getDefaultOutputBus(), output);
    EXPECT_EQ(device->getDefaultInputBus(), input);

    // A preview channel plays into the default output; a second registration
    // answers its place.
    auto* preview = new QEBAudioChannel(u"Preview Instrument", static_cast<CmObject*>(device));
    // Brings the root back to running, so that the suspension seen after registering is the
    // registration's own work.
    root.flushPendingResumes();
    // The result is a place counted from 1, while previewChannelAt counts from 0.
    EXPECT_EQ(device->registerPreviewChannel(preview), 1);
    EXPECT_TRUE(root.isSuspended());
    EXPECT_EQ(preview->getOutputBusValue().getBusId(), output->getBusId());
    EXPECT_EQ(device->registerPreviewChannel(preview), 1);
    EXPECT_EQ(device->previewChannelCount(), 1);
    EXPECT_EQ(device->previewChannelAt(0), preview);
    device->unregisterPreviewChannel(preview);
    EXPECT_EQ(device->previewChannelCount(), 0);
    idle();
    // The pass carries out the pending resume after the channel has left the list.
    EXPECT_FALSE(root.isSuspended());
    preview->releaseRef();
    root.flushPendingResumes();
}

// The context that registered a preview channel may let go of it before it
// unregisters it: the device still walks it, so it holds it meanwhile.
TEST_F(QmixMixer, ARegisteredPreviewChannelIsHeldUntilItIsUnregistered)
{
    ASSERT_NE(device->createOutputBus(u"Stereo Out", ASpeakerArrangement::kStereo, false), nullptr);
    auto* preview = new QEBAudioChannel(u"Preview Instrument", static_cast<CmObject*>(device));
    EXPECT_EQ(device->registerPreviewChannel(preview), 1);
    // Gives up the test's reference while the channel is registered; from here the device's
    // reference is what keeps it alive.
    preview->releaseRef();
    root.flushPendingResumes();
    device->setMutePreSend(true);
    ASSERT_EQ(device->previewChannelCount(), 1);
    QEBChannel* held = device->previewChannelAt(0);
    ASSERT_EQ(held, preview);
    // A virtual call on the object shows that it still exists, which comparing the pointer alone
    // would not.
    EXPECT_TRUE(held->isA("QEBAudioChannel"));
    // Unregistering drops the device's reference as well, so neither held nor preview may be used
    // afterwards.
    device->unregisterPreviewChannel(held);
    EXPECT_EQ(device->previewChannelCount(), 0);
    idle();
    root.flushPendingResumes();
}

// A bus selector stores an id and looks the bus up on each request through the current mixer. The
// test changes the current mixer and removes a channel to show that the answer follows both.
TEST_F(QmixMixer, BusSelectorsFindTheBusesOfTheCurrentMixerAndLoseThemWhenTheyGo)
{
    ASSERT_NE(device->createOutputBus(u"Stereo Out", ASpeakerArrangement::kStereo, false), nullptr);
    ASSERT_NE(device->createInputBus(u"Stereo In", ASpeakerArrangement::kStereo, false), nullptr);
    QEBChannel* output = device->channelOfKind(PMixerChannel::kOutput, 0);
    QEBChannel* input = device->channelOfKind(PMixerChannel::kInput, 0);
    ASSERT_NE(output, nullptr);
    ASSERT_NE(input, nullptr);
    QebOpBus* mainBus = output->getInputBus();
    QebOpBus* recorderBus = input->getOutputBus();
    QebOpBus* child = mainBus->createChildBus(u"Left", ASpeakerArrangement(ASpeakerArrangement::kMono));
    ASSERT_NE(child, nullptr);

    // No resolver of a test's own: the program's finds the current mixer's buses.
    QEBBusValue::setResolver(nullptr);
    // Takes in both sides of the output and input channels and a child bus, so the search has to
    // go below the top level.
    for (QebOpBus* bus : {mainBus, recorderBus, child, output->getOutputBus(), input->getInputBus()})
    {
        ASSERT_NE(bus, nullptr);
        EXPECT_EQ(QEBBusValue(bus->getBusId()).getBus(), bus) << bus->getBusId();
    }
    EXPECT_EQ(QEBBusValue(0).getBus(), nullptr);
    EXPECT_EQ(QEBBusValue(0x7ffffff0).getBus(), nullptr);

    // Another mixer's buses are not found while this one is not current.
    const int32 mainId = mainBus->getBusId();
    QEBMixerDevice::setInstance(nullptr);
    EXPECT_EQ(QEBBusValue(mainId).getBus(), nullptr);
    // Asked directly, the device still finds its bus; being the current mixer matters only for the
    // selector's route.
    EXPECT_EQ(device->findBusById(mainId), mainBus);
    QEBMixerDevice::setInstance(device);

    // The channel going takes its buses with it.
    const int32 recorderId = recorderBus->getBusId();
    device->removeMixerChannel(input);
    root.flushPendingResumes();
    EXPECT_EQ(QEBBusValue(recorderId).getBus(), nullptr);
    EXPECT_EQ(QEBBusValue(mainId).getBus(), mainBus);

    // Outside its own mixer the controller name finds nothing.
    QEBMixerDevice::setInstance(nullptr);
    EXPECT_EQ(device->findObjectByName("defaultOutputChannel"), nullptr);
    QEBMixerDevice::setInstance(device);
}

// Meters, lights, the listen display and the routing target change without marking the mixer as
// modified, while a real setting such as the listen position does mark it.
TEST_F(QmixMixer, OnlySettingsMarkTheMixerModified)
{
    // Done before clearModified, so that nothing these lookups do can count as a change later.
    for (int32 tag : {4097, 4098, 4099, 4100, 4103, 4104, 4105, 4107})
        ASSERT_NE(device->getParameterByTag(tag), nullptr);
    device->clearModified();
    device->load = 0.7;
    device->overloadMark = true;
    QEBPreloadThread::instance().setPeakLoad(0.4f);
    QEBPreloadThread::instance().setOverloaded(true);
    idle();
    device->getListenDisplay().setValueAndUpdate(1);
    device->getRoutingTarget().setValueAndUpdate(1);
    // Shows that the pass really moved a meter; otherwise an unmodified mixer would prove nothing.
    EXPECT_NE(device->getCpuLoadMeter().getValue(), 0);
    EXPECT_FALSE(device->isModified());

    // The listen position starts at 1, so 0 is an actual change.
    device->getListenPos().setValueAndUpdate(0);
    EXPECT_TRUE(device->isModified());
}

TEST_F(QmixMixer, TheExportChannelJoinsAndLeavesTheRunningEngineBetweenASuspendAndAResume)
{
    // Its unit joins the root as it is made: a running root would go on
    // without it (and without rebuilding) unless the device suspends it.
    QEBChannel::setUnitFactory(&QebProcessChannel::makeUnit);
    ASSERT_FALSE(root.isSuspended());
    // Walks the root's processing order from start to end. A unit that has joined the root but is
    // not yet in a rebuilt order is not found.
    auto ordered = [this](QebProcessUnit* unit)
    {
        for (int32 i = 0; i < root.getOrderCount(); ++i)
            if (root.getOrderAt(i) == unit) return true;
        return false;
    };

    QEBExportChannel* exported = device->createExportChannel(u"Mixdown");
    ASSERT_NE(exported, nullptr);
    QebProcessUnit* unit = exported->getUnit();
    ASSERT_NE(unit, nullptr);
    // Creating the channel leaves the root suspended, and the idle pass below resumes it with the
    // unit in the rebuilt order.
    EXPECT_TRUE(root.isSuspended());
    idle();
    EXPECT_FALSE(root.isSuspended());
    EXPECT_TRUE(ordered(unit));

    device->releaseExportChannel();
    idle();
    EXPECT_FALSE(root.isSuspended());
    // The export channel's unit was the only one in this root, so an empty order shows that it
    // left and that the order was rebuilt.
    EXPECT_EQ(root.getOrderCount(), 0);
}
