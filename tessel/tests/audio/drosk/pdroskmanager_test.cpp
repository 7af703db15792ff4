// The driver manager over the driver component and the null devices: the
// device chosen at start-up, switching devices while the project keeps its
// rate, the component's messages (a device removed and back, the driver
// stopped), the unplugged-device dialog, the stored choice and the answers
// without a component.

#include "audio/drosk/adroskdevicemanager.h"
#include "audio/drosk/idroskdevice.h"
#include "audio/drosk/pdroskcontrolpanel.h"
#include "audio/drosk/pdroskdevice.h"
#include "audio/drosk/pdroskdevicesetupcontroller.h"
#include "audio/drosk/pdroskdevicevalue.h"
#include "audio/drosk/pdroskmanager.h"
#include "audio/sync/itimecodeinterpreter.h"
#include "audio/sync/taudiotimecodehandler.h"
#include "base/archive/fnewarchive.h"
#include "base/messages/fmessage.h"
#include "base/notify/fhostclasses.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fmemorystream.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ustandarddialog.h"
#include "gui/menus/umenu.h"
#include "gui/values/uvaluecontainer.h"
#include "model/devices/ports/pport.h"
#include "platform/audiodriver/nulldevice.h"
#include "platform/tests/audiodriver/ltcencoder.h"
#include "platform/threads/monotonic.h"
#include "platform/threads/thread.h"
#include "testsupport/dialogtesting.h"
#include "testsupport/skintemplate.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace Veltraxon;
using Platform::Audio::NullBackend;
using Platform::Audio::NullDeviceSettings;

namespace
{

std::string edevManagerText(const ConstString& text)
{
    String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

// The audio device's part: hears what the manager passes on.
class EdevManagerListener : public CmObject
{
public:
    CmObject* clone() const override { return nullptr; }
    bool notify(FMessage& message) override
    {
        names.emplace_back(message.getName());
        return true;
    }
    int32 count(const std::string& name) const
    {
        int32 n = 0;
        for (const auto& seen : names)
            n += seen == name ? 1 : 0;
        return n;
    }
    std::vector<std::string> names;
};

class DroskManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NullDeviceSettings second;
        second.name = "Null Device 2";
        second.sampleRate = 48000.0;
        second.outputs = 4;
        second.inputs = 1;
        backend.addDevice(second);
        ADroskDeviceManager::registerComponent();
        clearGroups();
        skin.emplace(PDroskManager::kDialogTemplate, "buttons='ok|cancel'");
        user.emplace(
            [this](const char8* name, IController* controller, int32, UView*)
            {
                dialogs.emplace_back(name);
                return dialog ? dialog(static_cast<PDroskUnpluggedDialogController*>(controller)) : false;
            });
        listener = new EdevManagerListener;
        manager = PDroskManager::createWithDriver();
        previousManager = PDroskManager::setInstance(manager);
        manager->setListener(listener);
    }

    void TearDown() override
    {
        for (PPort* peer : peers)
        {
            peer->disconnectAll();
            peer->releaseRef();
        }
        manager->deactivatePorts();
        manager->releaseRef();
        PDroskManager::setInstance(previousManager);
        listener->releaseRef();
        user.reset();
        skin.reset();
        clearGroups();
    }

    static void clearGroups()
    {
        FDefaultPool::instance()->removeDefaults(PDroskManager::kGroup);
        FDefaultPool::instance()->removeDefaults("Qeb Multitrack");
    }

    // The GUI thread's idle passes until `done` holds; false after 20 s, so
    // that only a hang fails, not a block thread slow on a loaded machine.
    bool idleUntil(const std::function<bool()>& done)
    {
        const auto deadline = Platform::MonotonicDeadline::after(20000);
        while (!done())
        {
            if (deadline.hasPassed()) return false;
            UController::instance().idle();
            Platform::sleepMilliseconds(1);
        }
        return true;
    }

    PPort* connectedPeer(PPort* port)
    {
        PPort* peer = port->isOutput() ? static_cast<PPort*>(new PInput(nullptr, "peer"))
                                       : static_cast<PPort*>(new POutput(nullptr, "peer"));
        peers.push_back(peer);
        EXPECT_TRUE(port->connect(peer));
        return peer;
    }

    std::string currentName() const
    {
        PDroskDevice* device = manager->getCurrentDevice();
        return device ? edevManagerText(device->getDeviceName()) : "";
    }

    NullBackend backend;
    Platform::Audio::ScopedBackends scope{{&backend}};
    PDroskManager* manager = nullptr;
    PDroskManager* previousManager = nullptr;
    EdevManagerListener* listener = nullptr;
    std::optional<QuivraTesting::SkinTemplate> skin;
    std::optional<QuivraTesting::StandardDialogScope> user;
    std::function<bool(PDroskUnpluggedDialogController*)> dialog;
    std::vector<std::string> dialogs;
    std::vector<PPort*> peers;
};

TEST_F(DroskManagerTest, StartUpOpensTheStoredDeviceOrDeviceZero)
{
    struct Case
    {
        const char* name;
        const char16* stored;      // "DeviceName" of "DROSK"; null: no group
        const char16* olderStored; // "UbraDriver" of "Qeb Multitrack"; null: no group
        const char* opened;        // empty: no device
    } const cases[] = {
        {"no device chosen", u"null", nullptr, ""},
        {"unknown name", u"Card Gone Long Ago", nullptr, "Null Device"},
        {"first start", nullptr, nullptr, "Null Device"},
        {"stored name", u"Null Device 2", nullptr, "Null Device 2"},
        {"older group", nullptr, u"Null Device 2", "Null Device 2"},
        {"older group naming no device", nullptr, u"null", ""},
    };
    FDefaultPool* pool = FDefaultPool::instance();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        clearGroups();
        if (c.stored) pool->getDefaults(PDroskManager::kGroup)->setWideString("DeviceName", c.stored);
        if (c.olderStored)
        {
            FDefaults* older = pool->getDefaults("Qeb Multitrack");
            older->setWideString("UbraDriver", c.olderStored);
            older->setInt("AudioPriority", 2);
            older->setInt("Kept", 1);
        }
        ASSERT_TRUE(manager->activatePorts());
        EXPECT_TRUE(manager->isActivated());
        // Without a device the driver has nothing to run.
        EXPECT_EQ(manager->isStarted(), *c.opened != 0);
        EXPECT_EQ(currentName(), c.opened);
        EXPECT_EQ(manager->countChildren(), *c.opened ? 1 : 0);
        if (c.olderStored)
        {
            FDefaults* older = pool->getDefaults("Qeb Multitrack", 0, false);
            ASSERT_NE(older, nullptr);
            EXPECT_EQ(older->getWideString("UbraDriver"), nullptr);
            EXPECT_EQ(older->getWideString("AudioPriority"), nullptr);
            EXPECT_EQ(older->getInt("Kept"), 1);
        }
        ASSERT_TRUE(manager->deactivatePorts());
        EXPECT_FALSE(manager->isStarted());
        EXPECT_EQ(manager->countChildren(), 0);
        EXPECT_FALSE(backend.isOpen("Null Device"));
        EXPECT_FALSE(backend.isOpen("Null Device 2"));
    }
}

TEST_F(DroskManagerTest, ReselectingTheCurrentDeviceKeepsIt)
{
    PDroskDevice* device = manager->openDevice(u"Null Device", true, nullptr);
    ASSERT_NE(device, nullptr);
    Drosk::IDevice* driver = device->getDriverDevice();
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(device->countPorts(Drosk::kOutputPorts), 2);
    EXPECT_EQ(manager->openDevice(u"Null Device", true, nullptr), device);
    EXPECT_EQ(device->getDriverDevice(), driver);
    EXPECT_TRUE(backend.isOpen("Null Device"));
    EXPECT_EQ(manager->countChildren(), 1);
    EXPECT_EQ(manager->findDevice(driver), device);
    EXPECT_EQ(manager->getDeviceByName(u"Null Device"), device);
    EXPECT_TRUE(manager->isDeviceName(u"Null Device 2"));
    EXPECT_FALSE(manager->isDeviceName(u"null device 2"));
}

TEST_F(DroskManagerTest, SwitchingDevicesKeepsTheRateAndTheConnections)
{
    PDroskDevice* first = manager->openDevice(u"Null Device", true, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(manager->getSampleRate(), 44100.0);
    PPort* listening = connectedPeer(first->getPort(Drosk::kOutputPorts, 1));

    PDroskDevice* second = manager->openDevice(u"Null Device 2", true, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(manager->getCurrentDevice(), second);
    EXPECT_EQ(manager->countChildren(), 1);
    EXPECT_FALSE(backend.isOpen("Null Device"));
    // The device ran at 48000; the project's 44100 comes back.
    EXPECT_EQ(backend.findDevice("Null Device 2")->getSampleRate(), 44100.0);
    EXPECT_EQ(manager->getSampleRate(), 44100.0);
    // Both ports of the old device's outputs went over in order.
    EXPECT_TRUE(second->getPort(Drosk::kOutputPorts, 1)->isConnectedTo(listening));
    EXPECT_TRUE(static_cast<ADroskPort*>(second->getPort(Drosk::kOutputPorts, 1)->getDriverPort()) !=
                nullptr);

    // A device the driver cannot open leaves the current one as it was.
    String error;
    EXPECT_EQ(manager->openDevice(u"No Such Card", true, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(manager->getCurrentDevice(), second);
    EXPECT_NE(second->getDriverDevice(), nullptr);
    EXPECT_TRUE(backend.isOpen("Null Device 2"));
    EXPECT_TRUE(second->getPort(Drosk::kOutputPorts, 1)->isConnectedTo(listening));

    // No name: no device.
    EXPECT_EQ(manager->openDevice(nullptr, true, nullptr), nullptr);
    EXPECT_EQ(manager->countChildren(), 0);
    EXPECT_FALSE(backend.isOpen("Null Device 2"));
}

TEST_F(DroskManagerTest, ADeviceThatKeepsARateOfItsOwnTellsTheAudioDeviceOfTheNewRate)
{
    // As a JACK server: its rate is the server's, whatever the project's.
    NullDeviceSettings server;
    server.name = "Fixed Rate Server";
    server.sampleRate = 48000.0;
    server.supportedRates = {48000.0};
    backend.addDevice(server);
    ASSERT_NE(manager->openDevice(u"Null Device", true, nullptr), nullptr);
    ASSERT_EQ(manager->getSampleRate(), 44100.0);
    struct Case
    {
        const char16* device;
        double rate;
        int32 notices;
    } const cases[] = {
        // The project's rate cannot be had: the audio device must hear.
        {u"Fixed Rate Server", 48000.0, 1},
        // Back on a device that takes the rate in force: nothing changed.
        {u"Null Device", 48000.0, 1},
        {u"Null Device 2", 48000.0, 1},
        {u"Fixed Rate Server", 48000.0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(edevManagerText(c.device));
        ASSERT_NE(manager->openDevice(c.device, true, nullptr), nullptr);
        EXPECT_EQ(manager->getSampleRate(), c.rate);
        EXPECT_EQ(listener->count("sampleRateChanged"), c.notices);
    }
}

// A device that answers no rate once open (a server not yet running) takes
// none of the project's: that is no rate of its own, and the audio device
// must not hear of a new rate of 0.
TEST_F(DroskManagerTest, ADeviceThatAnswersNoRateAfterTheOpenAnnouncesNoNewRate)
{
    NullDeviceSettings silent;
    silent.name = "Rateless Server";
    silent.sampleRate = 0.0;
    silent.supportedRates = {96000.0};
    backend.addDevice(silent);
    ASSERT_NE(manager->openDevice(u"Null Device 2", true, nullptr), nullptr);
    ASSERT_EQ(manager->getSampleRate(), 48000.0);
    ASSERT_NE(manager->openDevice(u"Rateless Server", true, nullptr), nullptr);
    ASSERT_EQ(manager->getDeviceManager()->getSampleRate(), 0.0) << "the device answers no rate";
    EXPECT_EQ(listener->count("sampleRateChanged"), 0);
}

// A device still connected when it goes (the mixer's buses at shut-down):
// its ports let go of the closed driver's ports before they disconnect.
TEST_F(DroskManagerTest, ADeviceRemovedWhileConnectedNeverTouchesTheClosedDriversPorts)
{
    PDroskDevice* device = manager->openDevice(u"Null Device", true, nullptr);
    ASSERT_NE(device, nullptr);
    PPort* listening = connectedPeer(device->getPort(Drosk::kOutputPorts, 0));
    ASSERT_TRUE(listening->isConnected());
    EXPECT_TRUE(manager->deactivatePorts());
    EXPECT_EQ(manager->countChildren(), 0);
    EXPECT_FALSE(backend.isOpen("Null Device"));
    EXPECT_FALSE(listening->isConnected());
}

TEST_F(DroskManagerTest, WithoutAComponentEveryOperationGivesItsNoDriverAnswer)
{
    auto* bare = new PDroskManager(nullptr);
    EXPECT_EQ(bare->getDeviceManager(), nullptr);
    EXPECT_EQ(bare->getSampleRate(), 44100.0);
    EXPECT_EQ(bare->getBlockSize(), 64);
    EXPECT_FALSE(bare->canSetBlockSize());
    EXPECT_FALSE(bare->setBlockSize(128));
    EXPECT_FALSE(bare->start());
    EXPECT_FALSE(bare->stop(true));
    EXPECT_FALSE(bare->isStarted());
    EXPECT_FALSE(bare->setBoost(true));
    EXPECT_EQ(bare->getProcessLevel(), 0);
    EXPECT_EQ(bare->getDeviceCount(), 0);
    String name;
    EXPECT_FALSE(bare->getDeviceName(0, name));
    EXPECT_FALSE(bare->canRoute(nullptr, nullptr));
    EXPECT_EQ(bare->commitMonitoring(), 0.0);
    EXPECT_FALSE(bare->isDirectMonitorOn());
    EXPECT_EQ(bare->openDevice(u"Null Device", true, nullptr), nullptr);
    EXPECT_FALSE(bare->activatePorts());
    // The factor is kept; the rate check compares with the effective rate.
    EXPECT_FALSE(bare->setSampleRate(48000.0, 2.0));
    EXPECT_EQ(bare->getRateFactor(), 2.0);
    EXPECT_EQ(bare->getEffectiveSampleRate(), 88200.0);
    EXPECT_TRUE(bare->isSampleRateSupported(88200.0));
    EXPECT_FALSE(bare->isSampleRateSupported(44100.0));
    void* answer = nullptr;
    EXPECT_NE(bare->queryInterface(Drosk::IDeviceManager::iid, &answer), kResultOk);
    ASSERT_EQ(bare->queryInterface(IMessageReceiver::iid, &answer), kResultOk);
    static_cast<IMessageReceiver*>(answer)->release();
    EXPECT_EQ(bare->getIcon(), nullptr);
    bare->releaseRef();

    // With a component the rate comes from it, 44100 while it has none.
    EXPECT_EQ(manager->getSampleRate(), 44100.0);
    ASSERT_NE(manager->openDevice(u"Null Device 2", true, nullptr), nullptr);
    EXPECT_EQ(manager->getSampleRate(), 48000.0);
    EXPECT_TRUE(manager->setSampleRate(96000.0, 1.0));
    EXPECT_EQ(manager->getSampleRate(), 96000.0);
}

TEST_F(DroskManagerTest, TheMonitoringCommitTimeKeepsItsPrecisionLongAfterBoot)
{
    NullDeviceSettings routed;
    routed.name = "Null Monitoring";
    routed.directMonitoring = true;
    // About eleven days of host time on top of the clock: a float's steps
    // there are tens of milliseconds.
    routed.commitDelayNs = 1'000'000'000'000'123LL;
    backend.addDevice(routed);
    ASSERT_NE(manager->openDevice(u"Null Monitoring", true, nullptr), nullptr);
    Veltraxon::Drosk::IDevice* routing = nullptr;
    for (int32 i = 0; !routing; ++i)
    {
        Veltraxon::Drosk::IDevice* open = manager->getDeviceManager()->getDevice(i);
        ASSERT_NE(open, nullptr) << "the routing device is open";
        Veltraxon::Drosk::IPort* output = open->getPort(Veltraxon::Drosk::kOutputPorts, 0);
        if (output && output->supportsDirectMonitoring()) routing = open;
    }
    manager->setMonitorGain(routing->getPort(Veltraxon::Drosk::kOutputPorts, 0),
                            routing->getPort(Veltraxon::Drosk::kInputPorts, 0), 0.5f);
    const int64 before = Platform::monotonicNanoseconds() + routed.commitDelayNs;
    const double seconds = manager->commitMonitoring();
    const int64 after = Platform::monotonicNanoseconds() + routed.commitDelayNs;
    EXPECT_GE(seconds, static_cast<double>(before) * 1e-9 - 1e-6);
    EXPECT_LE(seconds, static_cast<double>(after) * 1e-9 + 1e-6);
}

TEST_F(DroskManagerTest, ADriverThatStoppedIsStartedAgainAndTheMessagePassesOn)
{
    FDefaultPool::instance()->getDefaults(PDroskManager::kGroup)->setWideString("DeviceName", u"Null Device");
    ASSERT_TRUE(manager->activatePorts());
    ASSERT_TRUE(manager->isStarted());
    backend.findDevice("Null Device")->scriptStopped();
    ASSERT_TRUE(idleUntil([&] { return listener->count("droskStopped") > 0; }));
    EXPECT_TRUE(manager->isStarted());

    // A reset device rebuilds its ports, and the message passes on too.
    backend.findDevice("Null Device")->scriptReset();
    ASSERT_TRUE(idleUntil([&] { return listener->count("deviceWasReset") > 0; }));
    EXPECT_EQ(manager->getCurrentDevice()->countPorts(Drosk::kOutputPorts), 2);
}

// A new block size on a running device: the driver stops, the device and
// its buffers take the size, the engine hears of it, the driver runs again;
// a size out of range changes nothing and tells nobody.
TEST_F(DroskManagerTest, ANewBlockSizeReachesTheDeviceItsBuffersAndTheEngineWhileItRuns)
{
    ASSERT_TRUE(manager->activatePorts());
    ASSERT_TRUE(manager->isStarted());
    ASSERT_TRUE(manager->canSetBlockSize()) << "the null device takes any size in range";
    Platform::Audio::NullDevice* device = backend.findDevice("Null Device");
    const int32 before = manager->getBlockSize();
    ASSERT_NE(before, 256);
    const int32 told = listener->count("blockSizeChanged");
    EXPECT_TRUE(manager->setBlockSize(256));
    EXPECT_EQ(manager->getBlockSize(), 256);
    EXPECT_EQ(device->getBufferFrames(), 256) << "the buffers follow the size";
    EXPECT_EQ(listener->count("blockSizeChanged"), told + 1);
    EXPECT_TRUE(manager->isStarted()) << "the driver runs again";
    const int64 ran = device->countBlocks();
    EXPECT_TRUE(idleUntil([&] { return device->countBlocks() > ran + 2; }));

    // The same size again, or one out of range: nothing happens.
    for (const int32 frames : {256, 0, -64, Platform::Audio::Device::kMaxBlockSize + 1})
    {
        EXPECT_EQ(manager->setBlockSize(frames), frames == 256) << frames;
        EXPECT_EQ(manager->getBlockSize(), 256) << frames;
    }
    EXPECT_EQ(listener->count("blockSizeChanged"), told + 1);
    EXPECT_TRUE(manager->isStarted());
}

// The control panel of the running device: its name, the rates it takes with
// the running one chosen, the block sizes with the running one chosen. OK
// applies the choice (the engine runs on), Cancel changes nothing; a device
// that takes few rates offers only those.
TEST_F(DroskManagerTest, TheControlPanelOffersTheDevicesRatesAndBlockSizesAndAppliesThemOnlyWhenConfirmed)
{
    NullDeviceSettings picky;
    picky.name = "Null Device 3";
    picky.supportedRates = {44100.0, 96000.0};
    backend.addDevice(picky);
    ASSERT_TRUE(manager->activatePorts());
    ASSERT_NE(manager->openDevice(u"Null Device 3", true, nullptr), nullptr);
    ASSERT_EQ(manager->getSampleRate(), 44100.0);
    ASSERT_EQ(manager->getBlockSize(), 512);
    QuivraTesting::SkinTemplate panelSkin(PDroskControlPanel::kTemplate, "buttons='ok|cancel'");
    struct Seen
    {
        std::string device, rate, size, note;
        std::vector<std::string> rates;
        bool rateEnabled = false, sizeEnabled = false;
    } seen;
    bool confirm = false;
    std::string chooseRate, chooseSize;
    QuivraTesting::StandardDialogScope answer(
        [&](const char8* name, IController* controller, int32, UView*)
        {
            if (std::string(name) != PDroskControlPanel::kTemplate) return false;
            auto* panel = static_cast<PDroskControlPanel*>(controller);
            String text;
            panel->findValue("device")->toString(text);
            seen.device = edevManagerText(text);
            auto* rates = static_cast<UStringListValue*>(panel->findValue("sampleRate"));
            auto* sizes = static_cast<UStringListValue*>(panel->findValue("blockSize"));
            seen.rates.clear();
            for (int32 i = 0; i < rates->count(); ++i)
                seen.rates.push_back(edevManagerText(String(rates->getString(i))));
            rates->toString(text);
            seen.rate = edevManagerText(text);
            sizes->toString(text);
            seen.size = edevManagerText(text);
            panel->findValue("blockSizeNote")->toString(text);
            seen.note = edevManagerText(text);
            seen.rateEnabled = rates->isEnabled();
            seen.sizeEnabled = sizes->isEnabled();
            const auto choose = [](UValue* list, const std::string& entry)
            {
                if (entry.empty()) return;
                String wide(entry.c_str());
                wide.toWideString();
                list->fromString(wide.text16());
            };
            choose(rates, chooseRate);
            choose(sizes, chooseSize);
            return confirm;
        });

    // Cancelled: the choice shows the running settings and changes nothing.
    chooseRate = "96000 Hz";
    chooseSize = "128";
    EXPECT_FALSE(PDroskControlPanel::run());
    EXPECT_EQ(seen.device, "Null Device 3");
    EXPECT_EQ(seen.rates, (std::vector<std::string>{"44100 Hz", "96000 Hz"}));
    EXPECT_EQ(seen.rate, "44100 Hz");
    EXPECT_EQ(seen.size, "512");
    EXPECT_TRUE(seen.rateEnabled);
    EXPECT_TRUE(seen.sizeEnabled);
    EXPECT_EQ(seen.note, "");
    EXPECT_EQ(manager->getSampleRate(), 44100.0);
    EXPECT_EQ(manager->getBlockSize(), 512);

    // Confirmed: both reach the device, and the driver runs on.
    confirm = true;
    EXPECT_TRUE(PDroskControlPanel::run());
    EXPECT_EQ(manager->getSampleRate(), 96000.0);
    EXPECT_EQ(manager->getBlockSize(), 128);
    EXPECT_TRUE(manager->isStarted());
    chooseRate.clear();
    chooseSize.clear();
    EXPECT_TRUE(PDroskControlPanel::run());
    EXPECT_EQ(seen.rate, "96000 Hz");
    EXPECT_EQ(seen.size, "128");

    // The set-up page's driver device opens the same panel.
    Veltraxon::IDroskDevice* driver = nullptr;
    ASSERT_EQ(manager->getCurrentDevice()->queryInterface(Veltraxon::IDroskDevice::iid,
                                                          reinterpret_cast<void**>(&driver)),
              kResultOk);
    seen.device.clear();
    EXPECT_EQ(driver->openControlPanel(), kResultOk);
    driver->release();
    EXPECT_EQ(seen.device, "Null Device 3");

    // Without a device: its name says so and nothing can be chosen.
    auto* bare = new PDroskManager(nullptr);
    auto* empty = new PDroskControlPanel(bare);
    String text;
    empty->findValue("device")->toString(text);
    EXPECT_EQ(edevManagerText(text), "No Driver");
    EXPECT_FALSE(empty->findValue("sampleRate")->isEnabled());
    EXPECT_FALSE(empty->findValue("blockSize")->isEnabled());
    EXPECT_FALSE(empty->apply());
    empty->releaseRef();
    bare->releaseRef();
}

TEST_F(DroskManagerTest, AResetResetsEachDeviceKeepingItsPortsAndRestartsTheDriver)
{
    ASSERT_TRUE(manager->activatePorts());
    PDroskDevice* device = manager->getCurrentDevice();
    ASSERT_NE(device, nullptr);
    PDroskDevicePort* out = device->getPort(Drosk::kOutputPorts, 0);
    PPort* listening = connectedPeer(out);
    const int32 resets = backend.findDevice("Null Device")->countResets();
    ASSERT_TRUE(manager->resetPorts());
    EXPECT_EQ(backend.findDevice("Null Device")->countResets(), resets + 1);
    EXPECT_EQ(device->getPort(Drosk::kOutputPorts, 0), out);
    EXPECT_TRUE(out->isConnectedTo(listening));
    EXPECT_TRUE(manager->isStarted());

    // The setup page's request reaches the audio device.
    manager->sendMonitoringActivation();
    EXPECT_EQ(listener->count("Update Monitoring Activation"), 1);
    manager->setListener(nullptr);
    manager->sendMonitoringActivation();
    EXPECT_EQ(listener->count("Update Monitoring Activation"), 1);
}

TEST_F(DroskManagerTest, CancellingTheUnpluggedDialogKeepsTheDeviceUntilItComesBack)
{
    ASSERT_TRUE(manager->activatePorts());
    PDroskDevice* device = manager->getCurrentDevice();
    ASSERT_NE(device, nullptr);
    PDroskDevicePort* out = device->getPort(Drosk::kOutputPorts, 0);
    PPort* listening = connectedPeer(out);
    // Buffers follow the ports' activation at the driver's next update.
    EXPECT_EQ(out->getBuffer(), nullptr);
    manager->update();
    ASSERT_NE(out->getBuffer(), nullptr);
    EXPECT_EQ(device->getPort(Drosk::kOutputPorts, 1)->getBuffer(), nullptr);

    std::string shown;
    int32 preselected = 99;
    dialog = [&](PDroskUnpluggedDialogController* controller)
    {
        shown = edevManagerText(static_cast<UStringValue*>(controller->findValue("message"))->getString());
        preselected = controller->getChosenEntry();
        EXPECT_EQ(controller->getValues()->getValueByTag(PDroskUnpluggedDialogController::kDeviceTag),
                  controller->findValue("droskDevice"));
        return false;
    };
    backend.removeDevice("Null Device");
    ASSERT_TRUE(idleUntil([&] { return !dialogs.empty(); }));
    EXPECT_EQ(dialogs[0], PDroskManager::kDialogTemplate);
    EXPECT_EQ(shown, "[UBRA MESSAGE: Device Null Device removed]");
    // The driver no longer lists the device.
    EXPECT_EQ(preselected, PDroskDeviceValue::kNoDevice);
    EXPECT_GE(listener->count("blockSizeChanged"), 1);

    EXPECT_EQ(manager->getCurrentDevice(), device);
    EXPECT_EQ(device->getDriverDevice(), nullptr);
    EXPECT_EQ(device->getPort(Drosk::kOutputPorts, 0), out);
    EXPECT_EQ(out->getDriverPort(), nullptr);
    EXPECT_TRUE(out->isConnectedTo(listening));

    // Back: the same port takes the new driver port and keeps its connection.
    backend.arriveDevice("Null Device");
    ASSERT_TRUE(idleUntil([&] { return device->getDriverDevice() != nullptr; }));
    EXPECT_EQ(manager->getCurrentDevice(), device);
    EXPECT_EQ(device->getPort(Drosk::kOutputPorts, 0), out);
    EXPECT_NE(out->getDriverPort(), nullptr);
    EXPECT_TRUE(out->isConnectedTo(listening));
    EXPECT_NE(out->getBuffer(), nullptr);
    EXPECT_EQ(dialogs.size(), 1u);
}

TEST_F(DroskManagerTest, TheDialogClosesItselfWhenTheHardwareReturns)
{
    ASSERT_TRUE(manager->activatePorts());
    PDroskDevice* device = manager->getCurrentDevice();
    ASSERT_NE(device, nullptr);
    bool closed = false;
    dialog = [&](PDroskUnpluggedDialogController* controller)
    {
        backend.arriveDevice("Null Device");
        // The idle passes while the dialog runs bring the device back.
        idleUntil([&] { return controller->isCloseRequested(); });
        closed = controller->isCloseRequested();
        // Whatever the list shows then, nothing further happens.
        controller->findValue("droskDevice")->setValue(1);
        return true;
    };
    backend.removeDevice("Null Device");
    ASSERT_TRUE(idleUntil([&] { return !dialogs.empty(); }));
    EXPECT_TRUE(closed);
    EXPECT_EQ(manager->getCurrentDevice(), device);
    EXPECT_NE(device->getDriverDevice(), nullptr);
    EXPECT_EQ(currentName(), "Null Device");
    EXPECT_FALSE(backend.isOpen("Null Device 2"));
}

TEST_F(DroskManagerTest, ChoosingAnotherDeviceInTheDialogOpensIt)
{
    struct Case
    {
        const char* name;
        int32 entry;
        const char* opened;
    } const cases[] = {// The remaining device is the driver's device 0; its entry's tag is 0.
                       {"another device", 0, "Null Device 2"},
                       {"no device", PDroskDeviceValue::kNoDevice, ""}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        backend.arriveDevice("Null Device");
        dialogs.clear();
        ASSERT_NE(manager->openDevice(u"Null Device", true, nullptr), nullptr);
        dialog = [&](PDroskUnpluggedDialogController* controller)
        {
            // The user picks another device (a menu value over tags takes the tag as it is).
            controller->findValue("droskDevice")->setValue(c.entry);
            return true;
        };
        backend.removeDevice("Null Device");
        ASSERT_TRUE(idleUntil([&] { return !dialogs.empty(); }));
        EXPECT_EQ(currentName(), c.opened);
        EXPECT_EQ(manager->countChildren(), *c.opened ? 1 : 0);
        EXPECT_EQ(backend.isOpen("Null Device 2"), *c.opened != 0);
    }
}

TEST_F(DroskManagerTest, TheChoiceIsStoredInTheDriverGroup)
{
    FDefaultPool* pool = FDefaultPool::instance();
    manager->storeDeviceSettings();
    FDefaults* group = pool->getDefaults(PDroskManager::kGroup, 0, false);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(edevManagerText(ConstString(group->getWideString("DeviceName"))), "null");
    EXPECT_EQ(group->getInt("ProcessLevel"), manager->getProcessLevel());

    ASSERT_NE(manager->openDevice(u"Null Device 2", true, nullptr), nullptr);
    manager->storeDeviceSettings();
    EXPECT_EQ(edevManagerText(ConstString(group->getWideString("DeviceName"))), "Null Device 2");
    // Each device stores its own group too.
    ASSERT_NE(pool->getDefaults("Null Device 2", 0, false), nullptr);
    pool->removeDefaults("Null Device 2");
}

TEST_F(DroskManagerTest, TheDeviceChoiceListsNoDeviceASeparatorAndTheDriversDevices)
{
    ASSERT_NE(manager->openDevice(u"Null Device 2", true, nullptr), nullptr);
    PDroskDeviceValue choice(0);
    UMenu* menu = choice.getMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->getItemCount(), 4);
    EXPECT_EQ(menu->getItem(0)->getTag(), PDroskDeviceValue::kNoDevice);
    EXPECT_TRUE(menu->getItem(1)->isSeparator());
    EXPECT_EQ(edevManagerText(menu->getItem(2)->getTitle()), "Null Device");
    EXPECT_EQ(menu->getItem(3)->getTag(), 1);
    // Preselected by the name of child 0.
    EXPECT_EQ(choice.getValue(), 1);
    EXPECT_EQ(choice.getMin(), PDroskDeviceValue::kNoDevice);
    EXPECT_EQ(choice.getMax(), 1);
    // No device at that index: no device chosen.
    EXPECT_EQ(PDroskDeviceValue(3).getValue(), PDroskDeviceValue::kNoDevice);
    choice.setValue(0);
    EXPECT_EQ(choice.getValue(), 0);
}

// The choice follows the drivers: a device index that names no device shows
// "No Driver"; the menu is made again only when the count of drivers changed
// (an unchanged list keeps its very items); the value follows the device's
// driver by name; a negative index leaves the value as its owner set it.
TEST_F(DroskManagerTest, TheDeviceChoiceFollowsTheDriversAtEachRefresh)
{
    PDroskDeviceValue unnamed(3);
    EXPECT_EQ(unnamed.getValue(), PDroskDeviceValue::kNoDevice);
    UMenu* menu = unnamed.getMenu();
    ASSERT_NE(menu, nullptr);
    const int32 drivers = manager->getDeviceCount();
    ASSERT_EQ(menu->getItemCount(), drivers + 2);
    EXPECT_EQ(edevManagerText(menu->getItem(0)->getTitle()), "No Driver");

    UMenuItem* kept = menu->getItem(2);
    unnamed.refresh();
    EXPECT_EQ(menu->getItem(2), kept) << "nothing changed: the same items";

    NullDeviceSettings added;
    added.name = "Null Added";
    backend.addDevice(added);
    ASSERT_EQ(manager->getDeviceCount(), drivers + 1);
    unnamed.refresh();
    ASSERT_EQ(menu->getItemCount(), drivers + 3);
    EXPECT_EQ(edevManagerText(menu->getItem(drivers + 2)->getTitle()), "Null Added");
    EXPECT_EQ(unnamed.getMax(), drivers) << "the range follows the new list";
    EXPECT_EQ(unnamed.getValue(), PDroskDeviceValue::kNoDevice);

    // Index 0 names the device once it is open, and shows its driver.
    PDroskDeviceValue named(0);
    EXPECT_EQ(named.getValue(), PDroskDeviceValue::kNoDevice);
    ASSERT_NE(manager->openDevice(u"Null Added", true, nullptr), nullptr);
    named.refresh();
    EXPECT_EQ(named.getValue(), drivers);

    // A negative index: the owner's choice stays.
    PDroskDeviceValue owned(PDroskDeviceValue::kNoDevice);
    owned.setValue(1);
    owned.refresh();
    EXPECT_EQ(owned.getValue(), 1);
}

TEST_F(DroskManagerTest, TimeCodeSyncFollowsTheDevicesTimeCodeInput)
{
    FHostClasses::runRegistrars();
    EXPECT_EQ(manager->getTimeCodeSync(true, 0), nullptr); // no device
    ASSERT_NE(manager->openDevice(u"Null Device", true, nullptr), nullptr);
    // A device without a time-code input has nothing to sync to.
    EXPECT_EQ(manager->getTimeCodeSync(true, 0), nullptr);

    NullDeviceSettings coded;
    coded.name = "Null Time Code";
    coded.timeCodeInput = true;
    backend.addDevice(coded);
    ASSERT_NE(manager->openDevice(u"Null Time Code", true, nullptr), nullptr);
    ISyncClock* clock = manager->getTimeCodeSync(true, 100);
    ASSERT_NE(clock, nullptr);
    auto* handler = static_cast<TAudioTimeCodeHandler*>(clock);
    EXPECT_EQ(handler->getSampleOffset(), 100);
    EXPECT_TRUE(handler->getFlags() & TAudioTimeCodeHandler::kActive);
    EXPECT_TRUE(backend.findDevice("Null Time Code")->sendTimeCode(48000, true, 0, 0, 0));
    // Enabled again: the same interpreter takes the new offset.
    EXPECT_EQ(manager->getTimeCodeSync(true, 250), clock);
    EXPECT_EQ(handler->getSampleOffset(), 250);
    // Disabled: detached and gone.
    EXPECT_EQ(manager->getTimeCodeSync(false, 0), nullptr);
    EXPECT_FALSE(backend.findDevice("Null Time Code")->sendTimeCode(48000, true, 0, 0, 0));
}

// Plays a code into one input from the first block it fills on.
class EdevCodeHooks : public Platform::Audio::NullDeviceHooks
{
public:
    explicit EdevCodeHooks(std::vector<float> samples) : samples(std::move(samples)) {}
    void fillInput(std::int32_t port, float* buffer, std::int32_t frames, std::int64_t position) override
    {
        if (port != 0) return;
        if (origin < 0) origin = position;
        for (std::int32_t i = 0; i < frames; ++i)
        {
            const auto at = static_cast<std::size_t>(position - origin + i);
            buffer[i] = at < samples.size() ? samples[at] : 0.0f;
        }
    }

private:
    std::vector<float> samples;
    std::int64_t origin = -1;
};

TEST_F(DroskManagerTest, LinearTimeCodeOnTheChosenInputStartsTheHandlerAtTheCodesPosition)
{
    FHostClasses::runRegistrars();
    FDefaultPool::instance()->getDefaults(PDroskManager::kGroup)->setWideString("DeviceName", u"Null Device 2");
    ASSERT_TRUE(manager->activatePorts());
    ASSERT_TRUE(manager->isStarted());
    PDroskDevice* device = manager->getCurrentDevice();
    ASSERT_NE(device, nullptr);
    // Until an input is chosen the device reads no time code.
    EXPECT_EQ(manager->getTimeCodeSync(true, 0), nullptr);
    ASSERT_TRUE(device->canReadTimeCode());
    EXPECT_FALSE(device->setTimeCodePort(1)); // it has one input
    ASSERT_TRUE(device->setTimeCodePort(0));
    EXPECT_EQ(device->getTimeCodePort(), 0);

    Platform::Audio::TestLtc::Code code;
    code.sampleRate = 48000.0;
    code.framesPerSecond = 25;
    code.level = 0.3f;
    EdevCodeHooks hooks(Platform::Audio::TestLtc::encode(code, {1, 0, 0, 0}, 200));
    Platform::Audio::NullDevice* hardware = backend.findDevice("Null Device 2");
    hardware->setHooks(&hooks);
    ISyncClock* clock = manager->getTimeCodeSync(true, 0);
    ASSERT_NE(clock, nullptr);
    auto* handler = static_cast<TAudioTimeCodeHandler*>(clock);
    // No idle pass: the queued commands stay for the test to read.
    const auto deadline = Platform::MonotonicDeadline::after(20000);
    while (handler->countQueuedCommands() == 0 && !deadline.hasPassed())
        Platform::sleepMilliseconds(2);
    TAudioTimeCodeHandler::TransportCommand command;
    const bool queued = handler->takeCommand(command);
    // Disabled: the handler goes, and the device reads on into nothing.
    manager->getTimeCodeSync(false, 0);
    hardware->setHooks(nullptr);
    ASSERT_TRUE(queued);
    EXPECT_EQ(command.kind, TAudioTimeCodeHandler::TransportCommand::kStart);
    // A frame's end: one hour and a whole number of frames of 1920 samples.
    EXPECT_GE(command.position, 3600LL * 48000 + 2 * 1920);
    EXPECT_LT(command.position, 3600LL * 48000 + 200 * 1920);
    EXPECT_EQ(command.position % 1920, 0);
    EXPECT_GT(command.systemTime, 0);
}

TEST_F(DroskManagerTest, TheSetupPageChoosesTheTimeCodeInputAndTheDeviceKeepsItByName)
{
    FDefaultPool* pool = FDefaultPool::instance();
    pool->getDefaults(PDroskManager::kGroup)->setWideString("DeviceName", u"Null Device 2");
    ASSERT_TRUE(manager->activatePorts());
    PDroskDevice* device = manager->getCurrentDevice();
    ASSERT_NE(device, nullptr);
    auto* page = new PDroskDeviceSetupController(device);
    auto* list = static_cast<UStringListValue*>(page->findValue("timeCodeInput"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(edevManagerText(list->getString(0)), "None");
    EXPECT_EQ(edevManagerText(list->getString(1)), "Input 1");
    EXPECT_TRUE(list->isEnabled());
    EXPECT_EQ(list->getValue(), 0);

    list->setValueAndUpdate(1);
    EXPECT_EQ(device->getTimeCodePort(), 0);
    FDefaults* group = pool->getDefaults("Null Device 2", 0, false);
    ASSERT_NE(group, nullptr);
    EXPECT_STREQ(group->getString8("TimeCodeInput"), "Input 1");
    page->releaseRef();

    // Opened again, the device reads the stored input; a new page shows it.
    manager->deactivatePorts();
    ASSERT_TRUE(manager->activatePorts());
    device = manager->getCurrentDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getTimeCodePort(), 0);
    page = new PDroskDeviceSetupController(device);
    list = static_cast<UStringListValue*>(page->findValue("timeCodeInput"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getValue(), 1);
    list->setValueAndUpdate(0);
    EXPECT_EQ(device->getTimeCodePort(), -1);
    EXPECT_STREQ(pool->getDefaults("Null Device 2", 0, false)->getString8("TimeCodeInput"), "");
    page->releaseRef();
    pool->removeDefaults("Null Device 2");
}

TEST_F(DroskManagerTest, AStoredTimeCodeInputIsReadByTheDeviceThatOpens)
{
    struct Case
    {
        const char* stored;
        int32 port;
    } const cases[] = {{"Input 1", 0}, {"Input 9", -1}, {"", -1}};
    FDefaultPool* pool = FDefaultPool::instance();
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.stored);
        backend.findDevice("Null Device 2")->setTimeCodePort(-1);
        pool->getDefaults("Null Device 2", 0, true)->setString8("TimeCodeInput", test.stored);
        pool->getDefaults(PDroskManager::kGroup)->setWideString("DeviceName", u"Null Device 2");
        ASSERT_TRUE(manager->activatePorts());
        ASSERT_NE(manager->getCurrentDevice(), nullptr);
        EXPECT_EQ(manager->getCurrentDevice()->getTimeCodePort(), test.port);
        manager->deactivatePorts();
        // A new device port each time: the next start restores afresh.
        manager->releaseRef();
        manager = PDroskManager::createWithDriver();
        PDroskManager::setInstance(manager);
        manager->setListener(listener);
    }
    pool->removeDefaults("Null Device 2");
}

TEST_F(DroskManagerTest, TheOlderBinaryBlockIsSkipped)
{
    struct Case
    {
        const char* name;
        int32 version;
        int32 length;
        bool result;
        int64 stopsAt;
    } const cases[] = {
        {"current", 2, 16, true, 4 + 16},
        {"the writer's length", 2, 8, true, 4 + 8},
        {"up to the stream's end", 2, 28, true, 32},
        {"too old", 1, 16, false, 4},
        {"length below 4", 2, 3, false, 8},
        // Shorter than the two fields it reads: it would seek back over them.
        {"length 4", 2, 4, false, 8},
        {"length 7", 2, 7, false, 8},
        {"past the stream's end", 2, 29, false, 8},
        {"far past the stream's end", 2, 0x7fffffff, false, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* stream = new FMemoryStream;
        stream->writeInt32(c.version);
        stream->writeInt32(c.length);
        for (int32 i = 0; i < 6; ++i)
            stream->writeInt32(i);
        stream->rewind();
        FNewArchive archive(stream, false);
        EXPECT_EQ(manager->readBinary(archive), c.result);
        EXPECT_EQ(stream->tell(), c.stopsAt);
        stream->releaseRef();
    }
}

} // namespace
