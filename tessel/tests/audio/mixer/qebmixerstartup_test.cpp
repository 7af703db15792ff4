// The engine's start-up: the records, the module objects, the mixer device
// built in the studio with its default buses, the defaults group, the
// suspend accounting of the root, and the device's activation.
#include "audio/buses/qebopdroskbus.h"
#include "audio/channels/asynthslot.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebpreviewaudiochannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/drosk/adroskdevicemanager.h"
#include "audio/drosk/pdroskmanager.h"
#include "audio/dsp/basemodule.h"
#include "audio/dsp/brisolde.h"
#include "audio/dsp/intfloatconverter.h"
#include "audio/dsp/modulefactory.h"
#include "audio/dsp/optchannelsplitter.h"
#include "audio/dsp/tarnwick.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/mixer/qebmixerstartup.h"
#include "audio/operators/qeboptrack.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/settings/fdefaultpool.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "model/devices/studio/pstudio.h"
#include "platform/audiodriver/nulldevice.h"
#include "tessel/tests/audio/support/qebtestenginestate.h"
#include "transport/scrub/tscrubclockprovider.h"
#include "transportdevices/transportdevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

using namespace Veltraxon;

namespace
{

// The text is converted on a copy, because toMultiByte() changes the string it is called on and
// the argument is const. A null text8() becomes "", since a std::string must not be built from a
// null pointer.
std::string qcreateStartText(const ConstString& text)
{
    String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

// A studio of the test's own with the start-up run in it; everything the
// start-up changes program-wide is put back afterwards.
class QcreateStartupTest : public ::testing::Test
{
protected:
    // Brings the program-wide state to a known point before the studio is made: no device
    // instance, no studio, no mixer defaults and empty module slots. The engine state comes first,
    // because the root and the suspend count are taken from it.
    void SetUp() override
    {
        // The start-up sets the unit factory itself.
        engine.emplace(QebTestEngineState::kKeepUnits);
        root = engine->root();
        ASSERT_NE(root, nullptr);
        suspendsBefore = engine->suspendsBefore();
        QEBMixerDevice::setInstance(nullptr);
        ASSERT_EQ(PStudio::instance(), nullptr);
        FDefaultPool::instance()->removeDefaults(QEBMixerDevice::kDefaultsGroup);
        // Module objects are made once; each test starts without them.
        QebMixerStartup::stop();
        // stop() empties the slots and makeFactories() prepares them again, so the two go together
        // wherever another start may follow.
        QebMixerStartup::makeFactories();
        // The answer outlives the device, and a stored 0 turns it off, so it is put back to true
        // both before and after a test.
        QebMixerStartup::setAskExportWarning(true);
        studio = new PStudio;
    }

    // The order matters: the root is suspended, the devices leave the studio, the studio's
    // reference is given back and queued messages are delivered before the instance is checked.
    // The engine state goes last, because the root was obtained from it.
    void TearDown() override
    {
        // Suspensions are counted, so a root that is still suspended is left alone. A test that
        // resumed it down to 0 gets one suspension here, before its devices are removed.
        if (!root->isSuspended()) root->suspend();
        studio->removeAllDevices();
        studio->releaseRef();
        FMessenger::instance()->deliverMessages();
        EXPECT_EQ(QEBMixerDevice::getInstance(), nullptr) << "the device went with the studio";
        QebMixerStartup::stop();
        QebMixerStartup::makeFactories();
        QebMixerStartup::setAskExportWarning(true);
        FDefaultPool::instance()->removeDefaults(QEBMixerDevice::kDefaultsGroup);
        engine.reset();
    }

    // The result comes from the instance pointer, so it is null when the start-up made no device.
    // Calling it again while the device is in the studio gives the same device.
    QEBMixerDevice* start()
    {
        QebMixerStartup::start();
        return QEBMixerDevice::getInstance();
    }

    // Hands the device one idle message directly, so a test decides how many idle passes happen
    // and can check the root's counts between them.
    static void idle(QEBMixerDevice* device)
    {
        FMessage message(QEBMixerDevice::kIdle);
        device->notify(message);
    }

    // Optional, so that SetUp can construct it with its argument and TearDown can destroy it at a
    // fixed point, after the studio is gone.
    std::optional<QebTestEngineState> engine;
    QebProcessRoot* root = nullptr;
    int32 suspendsBefore = 0;
    // Holds the reference from new, which TearDown gives back. A test that releases the studio
    // itself has to put another one here.
    PStudio* studio = nullptr;
};

} // namespace

TEST(QcreateStartupRecord, TheStartRunsAfterTheDriverManagerUnderTheDevicesName)
{
    const FInitializer& record = QebMixerStartup::getRecord();
    EXPECT_STREQ(record.getName(), "QEBMixerDevice");
    ASSERT_NE(record.getAfter(), nullptr);
    EXPECT_STREQ(record.getAfter(), "PDroskManager");
    // The loop below indexes this array up to kModuleCount, so a further module needs a further
    // name here, and the index 4 used as out of range has to move with it.
    const char* names[] = {"IntFloatConverter", "Brisolde", "Velmora", "Tarnwick"};
    for (int32 i = 0; i < QebMixerStartup::kModuleCount; ++i)
        EXPECT_STREQ(QebMixerStartup::moduleName(i), names[i]);
    // Valid indexes are 0 to 3. One past the end and one below the start both give null, so
    // callers can test the result instead of checking the index first.
    EXPECT_EQ(QebMixerStartup::moduleName(4), nullptr);
    EXPECT_EQ(QebMixerStartup::getFactory(-1), nullptr);
    EXPECT_EQ(QebMixerStartup::getModule(4), nullptr);
}

TEST_F(QcreateStartupTest, AProcessWithoutAStudioMakesNoDeviceAndLeavesChannelsWithoutUnits)
{
    studio->releaseRef();
    studio = nullptr;
    // Cleared first, so that the null found after the start shows that the start-up returned
    // without setting the factory.
    QEBChannel::setUnitFactory(nullptr);
    EXPECT_EQ(start(), nullptr);
    EXPECT_EQ(QEBChannel::getUnitFactory(), nullptr);
    EXPECT_EQ(QebMixerStartup::getModule(QebMixerStartup::kAudioPrimitives), nullptr);
    // TearDown calls the studio without a null check, so there has to be one again. The checks
    // above are EXPECTs, which do not leave the test, so this line is reached even when one fails.
    studio = new PStudio;
}

TEST_F(QcreateStartupTest, TheDeviceJoinsTheStudioWithItsDefaultBusesAndPreviewChannel)
{
    QEBMixerDevice* device = start();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(studio->findDeviceOfClass("QEBMixerDevice"), device);
    // The mask drops node flags outside kStudioFlags. 386 is 256 + 128 + 2, so exactly these three
    // bits of the mask have to be set on the device.
    EXPECT_EQ(device->getNodeFlags() & QebMixerStartup::kStudioFlags, 386u);
    // A second start changes nothing.
    EXPECT_EQ(start(), device);
    EXPECT_EQ(studio->countDevices(), 1);

    // "Stereo In" and "Stereo Out", the defaults; the click goes to the output.
    ASSERT_NE(device->defaultInputChannel(), nullptr);
    ASSERT_NE(device->defaultOutputChannel(), nullptr);
    EXPECT_EQ(qcreateStartText(device->defaultInputChannel()->getName()), "Stereo In");
    EXPECT_EQ(qcreateStartText(device->defaultOutputChannel()->getName()), "Stereo Out");
    // The cast is unchecked: it relies on the value under kClickTag being a UValue. The output is
    // expected to hold 1 and the input 0, so the click is sent to one side only.
    auto* click = static_cast<UValue*>(device->defaultOutputChannel()->getValueByTag(QEBChannel::kClickTag));
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(click->getValue(), 1);
    auto* inputClick =
        static_cast<UValue*>(device->defaultInputChannel()->getValueByTag(QEBChannel::kClickTag));
    EXPECT_EQ(inputClick->getValue(), 0);
    ASSERT_NE(device->getPreviewChannel(), nullptr);
    EXPECT_EQ(qcreateStartText(device->getPreviewChannel()->getName()), "Preview");

    // Channels made from the start on have their units.
    EXPECT_EQ(QEBChannel::getUnitFactory(), &QebProcessChannel::makeUnit);
    EXPECT_NE(device->defaultOutputChannel()->getUnit(), nullptr);
    EXPECT_NE(device->findChild("Qeb Instruments"), nullptr);
    EXPECT_EQ(device->getInstrumentRackNode(), device->findChild("Qeb Instruments"));
    // The rack: 64 empty instrument slots, indexes 0 to 63.
    ASlotFolder* rack = device->getInstrumentRack();
    ASSERT_NE(rack, nullptr);
    EXPECT_STREQ(rack->getName(), "Qeb Instruments");
    ASSERT_EQ(rack->countSlots(), 64);
    for (int32 i = 0; i < rack->countSlots(); ++i)
    {
        ASSERT_NE(device->getSynthSlot(i), nullptr) << i;
        EXPECT_EQ(device->getSynthSlot(i)->getIndex(), i);
        EXPECT_FALSE(device->getSynthSlot(i)->hasPlugin()) << i;
    }
    // The index one past the last slot gives null, as the module getters do.
    EXPECT_EQ(device->getSynthSlot(64), nullptr);

    // IO updates run from here on; the device handles mixer commands.
    EXPECT_FALSE(device->isIOUpdateSuppressed());
    // Only a lower bound is checked: at least one update must have run by the end of the start,
    // however many changes led to one.
    EXPECT_GE(device->getIOUpdateCount(), 1);
    EXPECT_TRUE(GCommandManager::instance().isInterpreter(device));
    EXPECT_NE(GCommandManager::instance().findCommand("Audio", "Constrain Delay Compensation"), nullptr);
    EXPECT_NE(GCommandManager::instance().findCommand("Devices", "Qeb Performance"), nullptr);
    EXPECT_NE(GCommandManager::instance().findCommand("Devices", "Qeb Instruments"), nullptr);
}

// Previews sound through a channel unit of the graph: the lent channel's
// track is an audio channel's, routed to the output the preview is lent for,
// and it lets go of the preview's stream when the preview is given back.
TEST_F(QcreateStartupTest, ThePreviewPlaysThroughAChannelUnitRoutedToTheOutputItIsLentFor)
{
    QEBMixerDevice* device = start();
    ASSERT_NE(device, nullptr);
    QEBPreviewAudioChannel* preview = device->getPreviewChannel();
    ASSERT_NE(preview, nullptr);
    QEBAudioChannel* playback = preview->getPlaybackChannel();
    ASSERT_NE(playback, nullptr);
    EXPECT_EQ(qcreateStartText(playback->getName()), "Preview");
    QebOpTrack* track = preview->getTrack();
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track, playback->getTrack());
    EXPECT_NE(playback->getUnit(), nullptr);
    EXPECT_TRUE(track->isReadWhileStopped()) << "previews play while the transport stands still";
    EXPECT_EQ(track->getPlaybackStream(), nullptr);

    CmObject requester;
    // The requester's address identifies the borrower; the same pointer is handed back to
    // releasePreviewChannel() below.
    ASSERT_EQ(device->acquirePreviewChannel(&requester, false), preview);
    ASSERT_NE(device->defaultOutputChannel(), nullptr);
    // The preview joins the output channel at its input side: the playback channel's output bus is
    // the very bus that feeds the output channel, not a copy.
    EXPECT_EQ(playback->getOutputBus(), device->defaultOutputChannel()->getInputBus());
    // A stream that produces nothing; only its address matters here. It lives on the stack, so the
    // track has to let go of it before the test returns, or it would keep a dangling pointer.
    struct Silent final : IAudioPlaybackStream
    {
        int32 process(int64, int64, int16, float**) QUIVRA_NONBLOCKING override { return 0; }
    } stream;
    track->setPlaybackStream(&stream);
    device->releasePreviewChannel(&requester);
    EXPECT_EQ(track->getPlaybackStream(), nullptr);
}

TEST_F(QcreateStartupTest, WithoutOptimisedModulesTheEngineRunsOnTheGenericOnesOfTheSlots)
{
    start();
    for (int32 i = 0; i < QebMixerStartup::kModuleCount; ++i)
    {
        ASSERT_NE(QebMixerStartup::getModule(i), nullptr) << i;
        EXPECT_EQ(QebMixerStartup::getModule(i)->getOptimisation(), 0) << i;
        ASSERT_NE(QebMixerStartup::getFactory(i), nullptr);
        EXPECT_FALSE(QebMixerStartup::getFactory(i)->isLoaded()) << i;
        // The buffer starts zeroed, so text[0] is 0 whether describe() writes an empty string or
        // leaves the buffer alone. The returned length 0 is checked separately.
        char text[8] = {};
        EXPECT_EQ(QebMixerStartup::getFactory(i)->describe(0, text, 8), 0);
        EXPECT_EQ(text[0], 0);
    }
    // Every family's users reach the slot's object.
    EXPECT_EQ(static_cast<BaseModule*>(&IntFloatConverter::instance()),
              QebMixerStartup::getModule(QebMixerStartup::kIntFloatConverter));
    EXPECT_EQ(static_cast<BaseModule*>(&Brisolde::instance()),
              QebMixerStartup::getModule(QebMixerStartup::kAudioPrimitives));
    EXPECT_EQ(static_cast<BaseModule*>(&OptChannelSplitter::instance()),
              QebMixerStartup::getModule(QebMixerStartup::kChannelSplitter));
    EXPECT_EQ(static_cast<BaseModule*>(&Tarnwick::instance()),
              QebMixerStartup::getModule(QebMixerStartup::kAudioDSP));

    // The shut-down empties the slots; users then get the built-in objects.
    QebMixerStartup::stop();
    for (int32 i = 0; i < QebMixerStartup::kModuleCount; ++i)
        EXPECT_EQ(QebMixerStartup::getModule(i), nullptr) << i;
    // Both samples have the magnitude 0.5, equal to the limit, and exceeds() answers false: a
    // sample has to go beyond the limit. The call also shows that instance() still gives a usable
    // object with the slots empty.
    float samples[2] = {0.5f, -0.5f};
    EXPECT_FALSE(Brisolde::instance().exceeds(2, samples, 0.5f));
    QebMixerStartup::makeFactories();
}

TEST_F(QcreateStartupTest, AnEmptyDefaultsGroupGetsTheMeterKeysAndAStoredExportAnswerIsRead)
{
    // One start with given stored settings. hold and ask are written only when prefill and
    // storeAsk are true. expectKeys tells whether the two further meter keys exist afterwards,
    // which happens only if the group was empty before the start.
    struct Case
    {
        const char* what;
        bool prefill;
        int32 hold;
        bool storeAsk;
        int32 ask;
        int32 expectHold;
        bool expectKeys;
        bool expectAsk;
    };
    // Take "export answer off": Meter Hold 1 and the answer 0 are stored, so the group is not
    // empty. The start keeps the 1, adds no meter keys and reads the 0 as false. In the next case
    // the stored 3 reads as true.
    const Case cases[] = {
        {"first start", false, 0, false, 0, 0, true, true},
        {"export answer off", true, 1, true, 0, 1, false, false},
        {"export answer on", true, 1, true, 3, 1, false, true},
        {"no export answer", true, 1, false, 0, 1, false, true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        if (test.prefill)
            FDefaultPool::instance()->setInt(QEBMixerDevice::kDefaultsGroup, "Meter Hold", test.hold);
        if (test.storeAsk)
            FDefaultPool::instance()->setInt(QEBMixerDevice::kDefaultsGroup, "Ask Export Warning", test.ask);
        start();
        FDefaults* group = FDefaultPool::instance()->getDefaults(QEBMixerDevice::kDefaultsGroup, 0, false);
        ASSERT_NE(group, nullptr);
        // No case expects -1, so a getInt() that failed to write the value would show in the
        // comparison. The later calls reuse the variable and look only at whether the key exists.
        int32 value = -1;
        EXPECT_TRUE(group->getInt("Meter Hold", value));
        EXPECT_EQ(value, test.expectHold);
        EXPECT_EQ(group->getInt("Meter Hold Mode", value), test.expectKeys);
        EXPECT_EQ(group->getInt("Meter Fast", value), test.expectKeys);
        EXPECT_EQ(QebMixerStartup::askExportWarning(), test.expectAsk);

        // The next case starts afresh.
        studio->removeAllDevices();
        // The "export answer off" case leaves false behind. Without this line, a later case with
        // no stored answer could be judged on its predecessor's value.
        QebMixerStartup::setAskExportWarning(true);
        FDefaultPool::instance()->removeDefaults(QEBMixerDevice::kDefaultsGroup);
    }
}

TEST_F(QcreateStartupTest, StartUpSuspensionsArePairedAndOneMoreResumeStartsTheRoot)
{
    // The root as constructed: suspended once. Suspensions another test left
    // unpaired are set aside and put back at the end.
    const int32 leftByOthers = suspendsBefore - 1;
    // With suspendsBefore at 3, leftByOthers is 2 and two resumes bring the count from 3 to 1.
    // With suspendsBefore at 1 the loop does nothing.
    for (int32 i = 0; i < leftByOthers; ++i)
        root->resume();
    ASSERT_EQ(root->getSuspendCount(), 1);
    QEBMixerDevice* device = start();
    ASSERT_NE(device, nullptr);
    // The start-up only queues its resumes. The count falls when an idle pass carries them out, so
    // the pending number is above 0 here.
    EXPECT_GT(root->getPendingResumes(), 0);
    // Idle passes carry out the start-up's own resumes; the root stays
    // suspended until the audio device's resume arrives.
    idle(device);
    EXPECT_EQ(root->getPendingResumes(), 0);
    EXPECT_EQ(root->getSuspendCount(), 1);
    // A second pass with nothing pending must leave the count at 1; otherwise idling alone would
    // start the root.
    idle(device);
    EXPECT_EQ(root->getSuspendCount(), 1);
    EXPECT_TRUE(root->isSuspended());

    // resumeLater() queues one resume: the count is still 1 right after it and reaches 0 in the
    // next idle pass.
    root->resumeLater();
    EXPECT_EQ(root->getSuspendCount(), 1);
    idle(device);
    EXPECT_EQ(root->getSuspendCount(), 0);
    EXPECT_FALSE(root->isSuspended());
    // Units of the default buses are in the order the root runs.
    EXPECT_GE(root->getOrderCount(), 2);

    // Restores the count found at the beginning: one suspension brings 0 to 1, and the loop adds
    // those set aside, so 3 is reached again when leftByOthers is 2.
    root->suspend();
    for (int32 i = 0; i < leftByOthers; ++i)
        root->suspend();
}

TEST_F(QcreateStartupTest, ActivationListensForIdleAndReadsTheMeterSettingsCarryingOverMissingKeys)
{
    FDefaultPool::instance()->setInt(QEBMixerDevice::kDefaultsGroup, "Meter Hold", 1);
    // "Meter Hold Mode" missing: it takes what the integer held.
    FDefaultPool::instance()->setInt(QEBMixerDevice::kDefaultsGroup, "Meter Fast", 0);
    QEBMixerDevice* device = start();
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(UController::instance().isIdleClient(device));
    // The count is compared with its value before the activation, so clients registered by the
    // start-up do not matter.
    const int32 clientsBefore = device->getMeterClientCount();
    EXPECT_TRUE(device->activatePorts());
    EXPECT_TRUE(UController::instance().isIdleClient(device));
    EXPECT_EQ(device->getMeterClientCount(), clientsBefore + 1);
    EXPECT_EQ(device->getParameterByTag(PMixerDevice::kMeterHoldTag)->getValue(), 1);
    EXPECT_EQ(device->getParameterByTag(PMixerDevice::kMeterHoldModeTag)->getValue(), 1);
    EXPECT_EQ(device->getParameterByTag(PMixerDevice::kMeterFastTag)->getValue(), 0);
    EXPECT_NE(QebMixerStartup::getScrubClock(), nullptr);
    root->setScrubClock(nullptr);
}

// The clock the activation makes lives until the program's end, and goes
// then only after the transport device and the engine let go of it.
TEST_F(QcreateStartupTest, TheScrubClockGoesAtTheEndAfterTheTransportAndTheEngineLetGo)
{
    auto* transport = new TransportDevice;
    // The earlier instance is remembered and put back at the end, because the instance pointer is
    // shared by the whole program.
    TransportDevice* previousTransport = TransportDevice::getInstance();
    TransportDevice::setInstance(transport);
    // Taken before the activation, which replaces the transport's clock; afterwards the original
    // could not be asked for any more.
    IShuttleClockProvider* ownClock = transport->getTransportClock();

    QEBMixerDevice* device = start();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->activatePorts());
    TScrubClockProvider* clock = QebMixerStartup::getScrubClock();
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(transport->getTransportClock(), clock);
    EXPECT_EQ(root->getScrubClock(), clock);
    // Whatever suspending stop() does while it takes the clock from the root has to be paired, so
    // the count must be the same afterwards.
    const int32 suspends = root->getSuspendCount();

    QebMixerStartup::stop();
    EXPECT_EQ(QebMixerStartup::getScrubClock(), nullptr);
    EXPECT_EQ(root->getScrubClock(), nullptr);
    EXPECT_EQ(transport->getTransportClock(), ownClock) << "the transport is back on its own clock";
    EXPECT_EQ(root->getSuspendCount(), suspends);

    device->deactivatePorts();
    // The instance pointer is moved away before the reference is given back, so it does not point
    // to a deleted transport device.
    TransportDevice::setInstance(previousTransport);
    transport->releaseRef();
}

TEST_F(QcreateStartupTest, TheDefaultBusesAreConnectedToTheDriverDevicesPorts)
{
    // Declared before the manager is made, so the backend lives until the test returns, after the
    // manager has been released.
    Platform::Audio::NullBackend backend;
    ADroskDeviceManager::registerComponent();
    FDefaultPool::instance()->removeDefaults(PDroskManager::kGroup);
    PDroskManager* manager = PDroskManager::createWithDriver();
    PDroskManager* previousManager = PDroskManager::setInstance(manager);
    // The device is opened before start(), so that its ports are there when the default buses are
    // connected.
    ASSERT_NE(manager->openDevice(u"Null Device", true, nullptr), nullptr);

    QEBMixerDevice* device = start();
    ASSERT_NE(device, nullptr);
    for (QEBChannel* channel : {static_cast<QEBChannel*>(device->defaultInputChannel()),
                                static_cast<QEBChannel*>(device->defaultOutputChannel())})
    {
        ASSERT_NE(channel, nullptr);
        // The side facing the driver depends on the kind: the input bus for an input channel, the
        // output bus for an output channel. isA() is checked before the cast, which does not check
        // by itself.
        QebOpBus* side =
            channel->getKind() == PMixerChannel::kInput ? channel->getInputBus() : channel->getOutputBus();
        ASSERT_TRUE(side && side->isA("QebOpDroskBus"));
        auto* bus = static_cast<QebOpDroskBus*>(side);
        ASSERT_EQ(bus->pinCount(), 2);
        for (int32 pin = 0; pin < 2; ++pin)
            EXPECT_EQ(bus->pinAt(pin)->getConnectionCount(), 1)
                << qcreateStartText(channel->getName()) << pin;
    }

    // Take the device down while the manager still exists.
    studio->removeAllDevices();
    // The studio's device went first, since its buses are connected to this manager's ports. The
    // ports are then deactivated before the reference is given back.
    manager->deactivatePorts();
    manager->releaseRef();
    PDroskManager::setInstance(previousManager);
    FDefaultPool::instance()->removeDefaults(PDroskManager::kGroup);
}
