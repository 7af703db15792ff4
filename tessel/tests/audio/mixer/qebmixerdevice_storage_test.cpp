// The mixer device's project storage: its keys, a stored mixer restored into
// a fresh one (channels, names, arrangements, connections, defaults), kept
// input channels and a failing restore; bus configuration lists stored and
// applied with and without reuse of the channels there are, child buses and
// defaults; and the pass after a project's devices are restored, with the
// older form's master level folded into the outputs.

#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/buses/qeboprecorder.h"
#include "audio/channels/asynthslot.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/channels/qebbusvalue.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebpreviewaudiochannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/drosk/adroskdevicemanager.h"
#include "audio/drosk/pdroskdevice.h"
#include "audio/drosk/pdroskmanager.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/mixer/qebmixerstartup.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fmemorystream.h"
#include "gui/dialogs/uprogressdialog.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/devices/channels/psolomanager.h"
#include "model/devices/studio/pstudio.h"
#include "platform/audiodriver/nulldevice.h"
#include "tessel/tests/audio/support/qebtestchannelunits.h"
#include "tessel/tests/audio/support/qebtestdroskdevice.h"
#include "tessel/tests/audio/support/qebtestenginestate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace Veltraxon;

namespace
{

// Works on a copy because toWideString converts the string it is called on and the argument is
// const. A string without a wide buffer comes back as empty text, so such a string and an empty
// one compare equal in the tests.
std::u16string storeMixText(const ConstString& text)
{
    String copy(text);
    copy.toWideString();
    return copy.text16() ? std::u16string(copy.text16()) : std::u16string();
}

// A null pointer, such as a text attribute that is not there, becomes empty text, so a missing
// name shows up as a failed comparison instead of building a string from null.
std::u16string storeMixText(const char16* text)
{
    return text ? std::u16string(text) : std::u16string();
}

// Records the change notices of the device it listens to.
class StoreMixNoticeLog : public CmObject
{
public:
    // The sender is ignored. The fixture attaches one log to every mixer it makes, so codes of
    // several mixers end up together; tests that care clear the list just before the step they
    // watch.
    void update(CmObject*, int32 code) override { codes.push_back(code); }
    bool saw(int32 code) const { return std::count(codes.begin(), codes.end(), code) > 0; }
    // Codes stay in order of arrival with repeats kept, so a test can ask whether a notice came
    // but not which mixer sent it.
    std::vector<int32> codes;
};

// An open connections window of the device; keeps the names of the
// messages it is sent.
class StoreMixConnectionsWindow : public UWindow
{
public:
    // Setting the mixer as the model ties the window to that mixer, which is what lets it count as
    // the mixer's own connections window.
    explicit StoreMixConnectionsWindow(CmObject* shown)
        : UWindow(Veltraxon::Rect(0, 0, 200, 100), u"Connections")
    {
        setModel(shown);
    }
    // Answers to the connections window's class name as well as to the names UWindow knows, so
    // code that looks windows up by name accepts it. The null check comes first because strcmp
    // must not be given null.
    bool isA(const char* name) const override
    {
        return (name && std::strcmp(name, "QEBConnectionsWindow") == 0) || UWindow::isA(name);
    }
    // Every message is recorded and reported as handled; nothing is passed on to UWindow, so the
    // window shows no behaviour of its own.
    bool notify(FMessage& message) override
    {
        messages.emplace_back(message.getName());
        return true;
    }
    std::vector<std::string> messages;
};

// Lets bus values name the test's buses by identifier.
std::map<int32, QebOpBus*>& storeMixKnownBuses()
{
    // The resolver is a plain function without any state of its own, so the map it reads has to be
    // static. It outlives each test, which is why TearDown empties it: its entries point to buses
    // that go with the mixers.
    static std::map<int32, QebOpBus*> buses;
    return buses;
}

QebOpBus* storeMixResolve(int32 busId)
{
    // Uses find and not the index operator, so asking for an unknown identifier gives null without
    // adding an empty entry to the map.
    auto found = storeMixKnownBuses().find(busId);
    return found == storeMixKnownBuses().end() ? nullptr : found->second;
}

// Bare devices (no start-up around them) on the suspended root, without
// channel units, over a scripted driver device with eight ports each way.
class StoreMixerTest : public ::testing::Test
{
protected:
    // The engine state comes first because the mixers are built on its root, then the hardware
    // over the scripted driver, then the first mixer. Tests that need more mixers call makeDevice
    // themselves.
    void SetUp() override
    {
        engine.emplace();
        ASSERT_NE(engine->root(), nullptr);
        hardware = new PDroskDevice(u"Store Mixer Device", &driver);
        device = makeDevice();
    }

    // Order matters here. The resolver and its map go before the buses they point to, each mixer
    // lets go of the hardware's ports before the hardware is released, and the engine goes last
    // because channels and buses live on its root.
    void TearDown() override
    {
        QEBBusValue::setResolver(nullptr);
        storeMixKnownBuses().clear();
        for (QEBMixerDevice* made : devices)
        {
            // Notices still waiting are delivered while both the mixer and the log exist, so none
            // is left pending for a mixer that is about to be released.
            FDependencies::instance()->flushDeferred(made);
            // The loop ends at the first null channel, which is how getChannelAtIndex marks the
            // end. Both buses of a channel are looked at because the driver bus is the input bus
            // of an input channel but the output bus of an output channel.
            for (int32 i = 0; QEBChannel* channel = made->getChannelAtIndex(i); ++i)
                for (QebOpBus* bus : {channel->getInputBus(), channel->getOutputBus()})
                    if (bus && bus->isA("QebOpDroskBus"))
                        static_cast<QebOpDroskBus*>(bus)->disconnectAllPins();
            // The log stops listening before the reference is given up, so notices sent while the
            // mixer is taken apart do not reach it.
            made->removeDependent(&log);
            made->releaseRef();
        }
        devices.clear();
        hardware->releaseRef();
        engine.reset();
    }

    // The fixture keeps the reference that construction gives and releases it in TearDown; tests
    // must not release a mixer made here. Mixers made inside a loop therefore stay alive, with
    // their connections, until the test ends.
    QEBMixerDevice* makeDevice()
    {
        auto* made = new QEBMixerDevice;
        made->addDependent(&log);
        devices.push_back(made);
        return made;
    }

    // Deferred notices are flushed first, otherwise a change already made could look unreported.
    // The result refers to the live list, so it also holds codes from before the call unless the
    // test cleared them.
    const std::vector<int32>& notices(QEBMixerDevice* of)
    {
        FDependencies::instance()->flushDeferred(of);
        return log.codes;
    }

    // The index counts among channels of this kind, not among all channels: index 1 is the second
    // input, wherever it stands in the mixer.
    static QEBChannel* input(QEBMixerDevice* of, int32 index)
    {
        return of->channelOfKind(PMixerChannel::kInput, index);
    }
    static QEBChannel* output(QEBMixerDevice* of, int32 index)
    {
        return of->channelOfKind(PMixerChannel::kOutput, index);
    }
    // Gives the bus on the hardware side of a bus channel. The class is checked before the cast,
    // so a channel whose bus is of another class gives null and not a wrongly typed pointer.
    static QebOpDroskBus* driverBus(QEBChannel* channel)
    {
        QebOpBus* bus =
            channel->getKind() == PMixerChannel::kInput ? channel->getInputBus() : channel->getOutputBus();
        return bus && bus->isA("QebOpDroskBus") ? static_cast<QebOpDroskBus*>(bus) : nullptr;
    }
    // -1 stands for no driver bus or no arrangement, so that a comparison with an expected
    // arrangement fails instead of reading through null.
    static int32 typeOf(QEBChannel* channel)
    {
        QebOpDroskBus* bus = driverBus(channel);
        return bus && bus->getInputArrangement(0) ? bus->getInputArrangement(0)->getType() : -1;
    }
    // The hardware's inputs feed input buses, its outputs take output buses.
    PPort* hardwarePort(bool inputs, int32 index)
    {
        return inputs ? hardware->getInputPort(index) : hardware->getOutputPort(index);
    }
    // Pin i of the channel's driver bus to hardware port first + i.
    void wire(QEBChannel* channel, int32 first)
    {
        // The channel must have a driver bus, since it is used unchecked here. The run must also
        // fit the eight ports: a 5.1 bus has six pins, so starting at port 2 takes ports 2 to 7,
        // the last ones there are.
        QebOpDroskBus* bus = driverBus(channel);
        const bool inputs = channel->getKind() == PMixerChannel::kInput;
        for (int32 pin = 0; pin < bus->pinCount(); ++pin)
            ASSERT_TRUE(bus->pinAt(pin)->connect(hardwarePort(inputs, first + pin)));
    }
    // Null covers three cases: no driver bus, no such pin, and a pin without a connection. Where
    // the difference matters, tests check the pin count first.
    PPort* connectionOf(QEBChannel* channel, int32 pin)
    {
        QebOpDroskBus* bus = driverBus(channel);
        return bus && bus->pinAt(pin) ? bus->pinAt(pin)->getConnection(0) : nullptr;
    }
    // Gives the port's identifier as text, the same form the "PortId" attribute of a stored
    // connection has, so it serves both to write list entries and to check them.
    std::u16string portId(PPort* port)
    {
        PPortID id;
        port->getID(id);
        return storeMixText(id);
    }

    // A bus configuration entry.
    static FAttributes* busEntry(const char16* name, int32 type)
    {
        // The tests hand the new entry to a list with queueObject and do not release it
        // themselves.
        auto* entry = new FAttributes;
        entry->setWideString("BusName", name);
        // -2 is this helper's own mark for an entry that lacks the arrangement attribute
        // altogether, which is a different case from an entry holding an unknown code.
        if (type != -2) entry->setInt("SpeakerArr", type);
        return entry;
    }

    // Optional so that SetUp and TearDown decide when the engine starts and ends, rather than the
    // order in which members are built and destroyed.
    std::optional<QebTestEngineState> engine;
    // A member by value: it exists before SetUp builds the hardware device on it and is destroyed
    // after TearDown has released that device.
    QebTestDroskDevice driver{8, 8};
    PDroskDevice* hardware = nullptr;
    QEBMixerDevice* device = nullptr;
    // Holds every mixer made in the test, the one in "device" included, so TearDown releases each
    // exactly once.
    std::vector<QEBMixerDevice*> devices;
    StoreMixNoticeLog log;
};

// With channel units: a driver bus's child buses are those of the bus the
// output channel reads, which its unit tells.
class StoreMixerUnitsTest : public StoreMixerTest
{
protected:
    void SetUp() override
    {
        // The base comes first because the channel units are built on the engine root it sets up.
        StoreMixerTest::SetUp();
        units.emplace(*engine->root());
    }
    void TearDown() override
    {
        // The mixers and their channels go first, while the channel units they were made with are
        // still in place.
        StoreMixerTest::TearDown();
        units.reset();
    }
    // The output channel's unit reads its bus and plays into its driver bus,
    // as the IO update wires it.
    void wireUnit(QEBChannel* channel)
    {
        // The source and the destination are changed with the engine suspended, and the processing
        // order is marked dirty because both links affect it. The resume is left to the idle pass.
        // The unit is checked before suspending, so the early return of a failed check leaves no
        // suspension without its resume.
        QebProcessRoot& root = *engine->root();
        auto* unit = static_cast<QebProcessChannel*>(channel->getUnit());
        ASSERT_NE(unit, nullptr);
        root.suspend();
        unit->setSource(channel->getInputBus());
        unit->getMainOutputPatcher()->setOutputBus(channel->getOutputBus());
        unit->collectDestinations();
        root.markOrderDirty();
        root.resumeLater();
    }
    QebOpDroskBus* surroundOutput(const char16* name)
    {
        // The unit is wired before the bus is returned, since callers go on to create child buses,
        // and those belong to the bus that the unit reports as the channel's source.
        QebOpDroskBus* bus = device->createOutputBus(name, ASpeakerArrangement::k51, false);
        QEBChannel* channel = device->findChannelWithBus(bus, false);
        wireUnit(channel);
        return bus;
    }

    std::optional<QebTestChannelUnits> units;
};

// The mixer the engine start-up builds, with its instrument rack, in a
// studio of the test's own; what the start-up changes program-wide is put
// back afterwards.
class StoreMixerStartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.emplace(QebTestEngineState::kKeepUnits);
        ASSERT_NE(engine->root(), nullptr);
        // With the old instance cleared, the mixer found after the start-up is one the start-up
        // has put there, not one left over from before.
        QEBMixerDevice::setInstance(nullptr);
        // A studio left by another test would end up with this test's devices, so the set-up stops
        // here instead of going on.
        ASSERT_EQ(PStudio::instance(), nullptr);
        FDefaultPool::instance()->removeDefaults(QEBMixerDevice::kDefaultsGroup);
        // Stopping and making the factories again gives the start-up a known state, whatever ran
        // before. The studio is made before start, so that it is there when the start-up builds
        // the mixer.
        QebMixerStartup::stop();
        QebMixerStartup::makeFactories();
        studio = new PStudio;
        QebMixerStartup::start();
        device = QEBMixerDevice::getInstance();
        ASSERT_NE(device, nullptr);
        ASSERT_NE(device->getInstrumentRack(), nullptr);
    }
    void TearDown() override
    {
        QebProcessRoot* root = engine->root();
        // A test may leave the engine suspended, because a restore defers its resume to the idle
        // pass. The check keeps it from being suspended a second time before the devices are
        // removed.
        if (!root->isSuspended()) root->suspend();
        studio->removeAllDevices();
        studio->releaseRef();
        // Queued messages are delivered now, before the start-up is stopped and the engine goes.
        FMessenger::instance()->deliverMessages();
        QebMixerStartup::stop();
        // The factories are left made, and the mixer's defaults removed, so that a later test
        // finds the same state as this one did.
        QebMixerStartup::makeFactories();
        FDefaultPool::instance()->removeDefaults(QEBMixerDevice::kDefaultsGroup);
        engine.reset();
    }

    std::optional<QebTestEngineState> engine;
    PStudio* studio = nullptr;
    // Borrowed from the start-up: the fixture takes no reference, and the mixer goes when the
    // studio removes its devices.
    QEBMixerDevice* device = nullptr;
};

} // namespace

// ---------------------------------------------------------------------------
// The project's mixer state

TEST_F(StoreMixerTest, StoresTheBusChannelsTheirDefaultsAndTheMuteSettingOnlyWhileOn)
{
    device->createInputBus(u"In A", ASpeakerArrangement::kStereo, false);
    QebOpDroskBus* second = device->createInputBus(u"In B", ASpeakerArrangement::kMono, false);
    device->createOutputBus(u"Main", ASpeakerArrangement::kStereo, false);
    device->createOutputBus(u"Sub", ASpeakerArrangement::kMono, false);
    // Defaults are stored as a channel's position within its direction. "In B" is the second
    // input, so 1 is expected below, while for the outputs, where no default was chosen, 0 is
    // expected.
    device->setDefaultInputByBus(second);

    for (bool mutePreSend : {true, false})
    {
        SCOPED_TRACE(mutePreSend);
        device->setMutePreSend(mutePreSend);
        // A new list on each pass, so that the entry written while the setting was on cannot be
        // mistaken for one written while it is off. Off is stored by leaving the attribute out,
        // not by writing 0.
        FAttributes stored;
        ASSERT_TRUE(device->storeAttributes(stored));
        EXPECT_EQ(stored.getListCount("Input Channels"), 2);
        EXPECT_EQ(stored.getListCount("Output Channels"), 2);
        EXPECT_EQ(stored.getInt64Value("Default Input"), 1);
        EXPECT_EQ(stored.getInt64Value("Default Output"), 0);
        // A bare device has no instrument rack to store.
        EXPECT_FALSE(stored.hasAttribute("Synth Rack"));
        EXPECT_EQ(stored.hasAttribute("MutePreSendInMute"), mutePreSend);
        if (mutePreSend)
        {
            EXPECT_EQ(stored.getInt64Value("MutePreSendInMute"), 1);
        }
    }

    // No channel holds the default input: 0, as for the first.
    device->setDefaultInputBus(nullptr);
    FAttributes stored;
    ASSERT_TRUE(device->storeAttributes(stored));
    // By this number alone, a mixer without a default input cannot be told from one whose first
    // input is the default.
    EXPECT_EQ(stored.getInt64Value("Default Input"), 0);
}

// Builds a mixer whose channels differ in direction, width and ports, stores it, and restores it
// into a second one. The first mixer stays alive and wired, so both are connected to the same
// hardware ports and can be compared channel by channel.
TEST_F(StoreMixerTest, AStoredMixerComesBackInAFreshOneWithItsChannelsConnectionsAndDefaults)
{
    device->createInputBus(u"In A", ASpeakerArrangement::kStereo, false);
    QebOpDroskBus* inB = device->createInputBus(u"In B", ASpeakerArrangement::kMono, false);
    device->createOutputBus(u"Main", ASpeakerArrangement::kStereo, false);
    QebOpDroskBus* surround = device->createOutputBus(u"Surround", ASpeakerArrangement::k51, false);
    // Both defaults are the second channel of their direction. If the stored index were lost and 0
    // used, the checks at the end would fail.
    device->setDefaultInputByBus(inB);
    device->setDefaultOutputByBus(surround);
    device->setMutePreSend(false);
    wire(input(device, 0), 0);
    wire(input(device, 1), 2);
    // With the line after it this uses up all eight output ports: "Main" takes 0 and 1, and the
    // six pins of "Surround" take 2 to 7.
    wire(output(device, 0), 0);
    wire(output(device, 1), 2);

    FAttributes stored;
    ASSERT_TRUE(device->storeAttributes(stored));

    QEBMixerDevice* fresh = makeDevice();
    // The stored setting is off and so has no attribute in the list. Starting with it on proves
    // that the missing attribute switches it off and is not simply passed over.
    fresh->setMutePreSend(true);
    // Drops the codes logged so far, so that the two default notices looked for below come after
    // this point.
    log.codes.clear();
    const int32 suspends = engine->root()->getSuspendCount();
    ASSERT_TRUE(fresh->restoreAttributes(stored));

    ASSERT_EQ(fresh->countChannelsOfKind(PMixerChannel::kInput), 2);
    ASSERT_EQ(fresh->countChannelsOfKind(PMixerChannel::kOutput), 2);
    const struct
    {
        // Each row gives direction, index in that direction, name, arrangement, and the port of
        // pin 0; the further pins follow on the next ports.
        bool inputs;
        int32 index;
        const char16* name;
        int32 type;
        int32 firstPort;
    } expected[] = {
        {true, 0, u"In A", ASpeakerArrangement::kStereo, 0},
        {true, 1, u"In B", ASpeakerArrangement::kMono, 2},
        {false, 0, u"Main", ASpeakerArrangement::kStereo, 0},
        {false, 1, u"Surround", ASpeakerArrangement::k51, 2},
    };
    for (const auto& e : expected)
    {
        SCOPED_TRACE(storeMixText(e.name).size());
        QEBChannel* channel = e.inputs ? input(fresh, e.index) : output(fresh, e.index);
        QEBChannel* original = e.inputs ? input(device, e.index) : output(device, e.index);
        EXPECT_EQ(storeMixText(channel->getName()), storeMixText(e.name));
        EXPECT_EQ(typeOf(channel), e.type);
        const int32 pins = ASpeakerArrangement(e.type).getSpeakerCount();
        // Asserted and not merely expected, because the loop below uses the pin numbers up to this
        // count.
        ASSERT_EQ(driverBus(channel)->pinCount(), pins);
        for (int32 pin = 0; pin < pins; ++pin)
            EXPECT_EQ(connectionOf(channel, pin), hardwarePort(e.inputs, e.firstPort + pin)) << pin;
        // Channels route to the bus channels' buses by identifier.
        EXPECT_EQ(channel->getInputBus()->getBusId(), original->getInputBus()->getBusId());
        EXPECT_EQ(channel->getOutputBus()->getBusId(), original->getOutputBus()->getBusId());
        // The identifier belongs to the two concrete channel classes, hence the cast by direction.
        // Integer division leaves the leading part: 10000 to 19999 give 1 for inputs, 20000 to
        // 29999 give 2 for outputs.
        const int32 identifier = e.inputs ? static_cast<QEBInputChannel*>(channel)->getIdentifier()
                                          : static_cast<QEBOutputChannel*>(channel)->getIdentifier();
        EXPECT_EQ(identifier / 10000, e.inputs ? 1 : 2);
        // The solo manager has to know the restored channels as well: inputs can be muted but not
        // soloed, and outputs the other way round.
        EXPECT_EQ(PSoloManager::instance().isMuteOnly(channel), e.inputs);
        EXPECT_EQ(PSoloManager::instance().isSoloable(channel), !e.inputs);
    }
    EXPECT_EQ(fresh->defaultInputChannel(), input(fresh, 1));
    EXPECT_EQ(fresh->defaultOutputChannel(), output(fresh, 1));
    EXPECT_FALSE(fresh->getMutePreSend());
    // The batch state of the restore has ended by the time it returns, without waiting for
    // restoreDone.
    EXPECT_FALSE(fresh->isBatch());
    // The restored buses are the mixer's: they keep other bus names unique.
    EXPECT_EQ(fresh->getBusList().count(QebMixerBusList::bitOf(QebOpBus::kDriverOutput)), 2);
    const std::vector<int32>& codes = notices(fresh);
    EXPECT_TRUE(std::count(codes.begin(), codes.end(), QEBMixerDevice::kDefaultInputChanged) > 0);
    EXPECT_TRUE(std::count(codes.begin(), codes.end(), QEBMixerDevice::kDefaultOutputChanged) > 0);
    // The engine resumes on the next idle pass; the progress stays until the
    // project is activated.
    EXPECT_GT(engine->root()->getSuspendCount(), suspends);
    UProgressDialog* progress = fresh->getLoadingProgress();
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(storeMixText(progress->getTitle()), u"Loading Mixer");
    Veltraxon::String info;
    // The info line names no channel any more once the restore has ended, although the dialog
    // itself is still open.
    progress->getDialogController()->toStringOf(UProcessDialogController::kInfoTag, info);
    EXPECT_EQ(storeMixText(info), u"");

    // Ends the load; the progress dialog goes here and not at the end of restoreAttributes.
    fresh->restoreDone();
    EXPECT_EQ(fresh->getLoadingProgress(), nullptr);
}

// Restoring must replace what a mixer has, not add to it, and must not depend on how far the list
// was read before.
TEST_F(StoreMixerTest, AStoredMixerRestoredTwiceGivesTheSameMixer)
{
    device->createInputBus(u"In A", ASpeakerArrangement::kStereo, false);
    device->createOutputBus(u"Main", ASpeakerArrangement::kStereo, false);
    QebOpDroskBus* surround = device->createOutputBus(u"Surround", ASpeakerArrangement::k51, false);
    device->setDefaultOutputByBus(surround);
    wire(input(device, 0), 0);
    wire(output(device, 0), 0);
    wire(output(device, 1), 2);
    FAttributes stored;
    ASSERT_TRUE(device->storeAttributes(stored));

    // Once into a fresh mixer, again into the same one, and into another:
    // each time from the same list, whose read positions the last one moved.
    QEBMixerDevice* fresh = makeDevice();
    QEBMixerDevice* other = makeDevice();
    int32 pass = 0;
    // The same mixer comes twice in a row to show replacement, then an untouched one to show that
    // the list still yields everything on its third reading.
    for (QEBMixerDevice* into : {fresh, fresh, other})
    {
        SCOPED_TRACE(++pass);
        ASSERT_TRUE(into->restoreAttributes(stored));
        into->restoreDone();
        ASSERT_EQ(into->countChannelsOfKind(PMixerChannel::kInput), 1);
        ASSERT_EQ(into->countChannelsOfKind(PMixerChannel::kOutput), 2);
        const struct
        {
            bool inputs;
            int32 index;
            const char16* name;
            int32 type;
            int32 firstPort;
        } expected[] = {
            {true, 0, u"In A", ASpeakerArrangement::kStereo, 0},
            {false, 0, u"Main", ASpeakerArrangement::kStereo, 0},
            {false, 1, u"Surround", ASpeakerArrangement::k51, 2},
        };
        for (const auto& e : expected)
        {
            QEBChannel* channel = e.inputs ? input(into, e.index) : output(into, e.index);
            EXPECT_EQ(storeMixText(channel->getName()), storeMixText(e.name));
            EXPECT_EQ(typeOf(channel), e.type);
            const int32 pins = ASpeakerArrangement(e.type).getSpeakerCount();
            ASSERT_EQ(driverBus(channel)->pinCount(), pins);
            for (int32 pin = 0; pin < pins; ++pin)
                EXPECT_EQ(connectionOf(channel, pin), hardwarePort(e.inputs, e.firstPort + pin)) << pin;
        }
        EXPECT_EQ(into->defaultOutputChannel(), output(into, 1));
        // The bus list holds the buses of the channels there are, no more.
        EXPECT_EQ(into->getBusList().count(QebMixerBusList::bitOf(QebOpBus::kDriverOutput)), 2);
        // Buses left over from the first pass would show on the second: this count would be 2, and
        // the one for the outputs 4.
        EXPECT_EQ(into->getBusList().count(QebMixerBusList::bitOf(QebOpBus::kDriverInput)), 1);
    }
}

// Keeping applies to the inputs alone: the live input stays in place of the stored one, while the
// outputs are replaced as usual.
TEST_F(StoreMixerTest, KeptInputChannelsStayAndTheStoredOnesAreNotAdded)
{
    device->createInputBus(u"Stored In", ASpeakerArrangement::kStereo, false);
    device->createOutputBus(u"Stored Out", ASpeakerArrangement::kStereo, false);
    FAttributes stored;
    ASSERT_TRUE(device->storeAttributes(stored));

    QEBMixerDevice* fresh = makeDevice();
    fresh->createInputBus(u"Live In", ASpeakerArrangement::kStereo, false);
    fresh->createOutputBus(u"Old Out", ASpeakerArrangement::kStereo, false);
    // Kept as a pointer, because the test wants the same channel object to survive, not another
    // one with the same name.
    QEBChannel* live = input(fresh, 0);
    // Has to be set before the restore, which decides by it whether to touch the input channels.
    fresh->setKeepInputChannels(true);
    ASSERT_TRUE(fresh->restoreAttributes(stored));

    ASSERT_EQ(fresh->countChannelsOfKind(PMixerChannel::kInput), 1);
    EXPECT_EQ(input(fresh, 0), live);
    ASSERT_EQ(fresh->countChannelsOfKind(PMixerChannel::kOutput), 1);
    EXPECT_EQ(storeMixText(output(fresh, 0)->getName()), u"Stored Out");
    fresh->restoreDone();
}

// The track's channel and the input channel share a bus: what the input puts out is what the track
// records from. Removing the track must not take that bus out of the mixer's list while the input
// still uses it.
TEST_F(StoreMixerTest, AKeptInputStaysListedWhenATrackRecordingFromItGoes)
{
    FAttributes stored;
    // Stored from a mixer without channels, so the restore removes the track's channel and brings
    // nothing in that could hide a lost bus.
    ASSERT_TRUE(device->storeAttributes(stored));

    QEBMixerDevice* fresh = makeDevice();
    fresh->createInputBus(u"Live In", ASpeakerArrangement::kStereo, false);
    QEBChannel* live = input(fresh, 0);
    ASSERT_NE(live, nullptr);
    QEBChannel* made = fresh->createChannel(nullptr, PMixerChannel::kDisk);
    ASSERT_TRUE(made && made->isA("QEBAudioChannel"));
    static_cast<QEBAudioChannel*>(made)->setInputBus(live->getOutputBus());
    // Compares by address over buses of all kinds, hence the mask with every bit set. A bus counts
    // as listed if it turns up at any position.
    auto listed = [&](QebOpBus* bus)
    {
        QebMixerBusList& list = fresh->getBusList();
        for (int32 i = 0; i < list.count(~0u); ++i)
            if (list.busAt(~0u, i) == bus) return true;
        return false;
    };
    // Checked before the restore too, so that the same checks afterwards show the buses were kept
    // and not that they had been missing from the start.
    ASSERT_TRUE(listed(live->getInputBus()) && listed(live->getOutputBus()));

    fresh->setKeepInputChannels(true);
    ASSERT_TRUE(fresh->restoreAttributes(stored));

    ASSERT_EQ(input(fresh, 0), live);
    // The track's channel must really be gone, otherwise the two checks that follow would prove
    // nothing.
    EXPECT_EQ(fresh->countChannelsOfKind(PMixerChannel::kDisk), 0);
    EXPECT_TRUE(listed(live->getInputBus()));
    EXPECT_TRUE(listed(live->getOutputBus()));
    fresh->restoreDone();
}

// The good input comes before the bad output, which shows that a failure does not undo what was
// restored up to then, and that batch state and suspensions are still brought to an end.
TEST_F(StoreMixerTest, AFailingChannelEndsTheRestoreWithTheEngineResumeStillScheduled)
{
    FAttributes stored;
    // A name is all this entry holds; the missing arrangement and connections do not keep the
    // channel from being restored.
    auto* inputState = new FAttributes;
    inputState->setWideString("Name", u"Good In");
    stored.queueObject("Input Channels", inputState);
    // An output entry that is no attribute list cannot restore a channel.
    stored.addString("Output Channels", u"not a channel");

    // Taken before the restore, so that the end of the test can show every suspension it added was
    // matched by a resume.
    const int32 suspends = engine->root()->getSuspendCount();
    EXPECT_FALSE(device->restoreAttributes(stored));
    ASSERT_EQ(device->countChannelsOfKind(PMixerChannel::kInput), 1);
    EXPECT_EQ(storeMixText(input(device, 0)->getName()), u"Good In");
    // The failed output channel stays, and so its buses are the mixer's.
    ASSERT_EQ(device->countChannelsOfKind(PMixerChannel::kOutput), 1);
    EXPECT_EQ(device->getBusList().count(QebMixerBusList::bitOf(QebOpBus::kDriverOutput)), 1);
    EXPECT_FALSE(device->isBatch());
    // The dialog stays open after a failure too; restoreDone is called at the end of the test for
    // this case as well.
    ASSERT_NE(device->getLoadingProgress(), nullptr);
    Veltraxon::String info;
    device->getLoadingProgress()->getDialogController()->toStringOf(UProcessDialogController::kInfoTag, info);
    EXPECT_EQ(storeMixText(info), u"");
    // Every suspension has its resume waiting for the idle pass.
    engine->root()->flushPendingResumes();
    // Before the flush the count may be higher, since resumes are only scheduled. If the restore
    // suspends twice, two resumes must be waiting; one too few would leave the engine suspended.
    EXPECT_EQ(engine->root()->getSuspendCount(), suspends);
    device->restoreDone();
}

// Covers the file form of the channel state with one text of each kind, the volume, and a value
// reached through its tag.
TEST_F(StoreMixerTest, TheSettingsFileCarriesWhatTheChannelsStore)
{
    QEBChannel* source = device->createChannel(nullptr, PMixerChannel::kSubmixer);
    source->setName(u"Strings");
    source->setTagText(u"section");
    source->getVolume().setValue(9000);
    static_cast<UValue*>(source->getValueByTag(QEBChannel::kInputGainTag))->setValue(300);

    FMemoryStream stream;
    ASSERT_TRUE(device->writeSettingsFile(stream, false));
    // The same stream is written and then read, so the position goes back to the start first.
    stream.seek(0, 0);

    QEBMixerDevice* other = makeDevice();
    // The channel to receive the settings is made beforehand, of the same kind as the one written,
    // because the settings are applied to a channel that is there.
    QEBChannel* target = other->createChannel(nullptr, PMixerChannel::kSubmixer);
    ASSERT_TRUE(other->readSettingsFile(stream, false));
    EXPECT_EQ(storeMixText(target->getName()), u"Strings");
    EXPECT_EQ(storeMixText(target->getTagText()), u"section");
    EXPECT_EQ(target->getVolume().getValue(), 9000);
    EXPECT_EQ(static_cast<UValue*>(target->getValueByTag(QEBChannel::kInputGainTag))->getValue(), 300);
}

// Settings taken from another channel (paste, a settings file read into the
// selected channels) leave the target's own buses as they are: its bus
// identifiers stay its own, and so do its arrangement and hardware ports. A
// paste also leaves its name and tag text.
TEST_F(StoreMixerTest, SettingsTakenFromAnotherBusChannelLeaveItsOwnBusesAlone)
{
    enum Way
    {
        kPaste,
        kSettingsFile
    };
    for (const Way way : {kPaste, kSettingsFile})
    {
        SCOPED_TRACE(way == kPaste ? "paste" : "settings file");
        // Each way gets a mixer of its own, so the second pass does not start from a target that
        // the first has changed.
        QEBMixerDevice* mixer = makeDevice();
        mixer->createInputBus(u"Source", ASpeakerArrangement::kStereo, false);
        mixer->createInputBus(u"Target", ASpeakerArrangement::kMono, false);
        QEBChannel* source = input(mixer, 0);
        QEBChannel* target = input(mixer, 1);
        // Source and target differ in all that must not cross over: stereo on ports 0 and 1
        // against mono on port 4.
        wire(source, 0);
        wire(target, 4);
        // This is the setting that has to arrive in both ways. Without it, a paste or read that
        // did nothing at all would pass the checks on the buses.
        static_cast<UValue*>(source->getValueByTag(QEBChannel::kVuSelectTag))->setValue(1);
        source->setTagText(u"from");
        target->setTagText(u"to");
        // Noted before the transfer, as the identifiers the target must still have afterwards.
        const int32 targetIn = target->getInputBus()->getBusId();
        const int32 targetOut = target->getOutputBus()->getBusId();

        // Copying and writing take the selected channel and pasting and reading fill it, so the
        // selection has to move from source to target in between. Exclusive mode makes sure that
        // just one of them is selected.
        mixer->selectChannel(source, true, PMixerDevice::kModeExclusive);
        FMemoryStream stream;
        if (way == kPaste)
            mixer->getParameterByTag(PMixerDevice::kCopyTag)->setValueAndUpdate(1);
        else
            ASSERT_TRUE(mixer->writeSettingsFile(stream, true));
        mixer->selectChannel(target, true, PMixerDevice::kModeExclusive);
        if (way == kPaste)
            mixer->getParameterByTag(PMixerDevice::kPasteTag)->setValueAndUpdate(1);
        else
        {
            stream.seek(0, 0);
            ASSERT_TRUE(mixer->readSettingsFile(stream, true));
        }

        // The settings came over ...
        EXPECT_EQ(static_cast<UValue*>(target->getValueByTag(QEBChannel::kVuSelectTag))->getValue(), 1);
        // ... a paste leaves the target its name, and a settings file names it ...
        EXPECT_EQ(storeMixText(target->getName()), way == kPaste ? u"Target" : u"Source");
        EXPECT_EQ(storeMixText(target->getTagText()), way == kPaste ? u"to" : u"from");
        // ... and every bus of the mixer still has an identifier of its own.
        EXPECT_EQ(target->getInputBus()->getBusId(), targetIn);
        EXPECT_EQ(target->getOutputBus()->getBusId(), targetOut);
        // Bus values refer to buses by identifier. Two buses with the same one would leave it open
        // which of them a channel's routing means.
        EXPECT_NE(target->getInputBus()->getBusId(), source->getInputBus()->getBusId());
        EXPECT_NE(target->getOutputBus()->getBusId(), source->getOutputBus()->getBusId());
        EXPECT_EQ(typeOf(target), ASpeakerArrangement::kMono);
        ASSERT_EQ(driverBus(target)->pinCount(), 1);
        EXPECT_EQ(connectionOf(target, 0), hardwarePort(true, 4));
        // One connection each is the source's own. A target that had taken over the source's ports
        // would bring the count to 2.
        EXPECT_EQ(hardwarePort(true, 0)->getConnectionCount(), 1);
        EXPECT_EQ(hardwarePort(true, 1)->getConnectionCount(), 1);
        // The mixer lives on until TearDown, so its pins are freed by hand; otherwise the next
        // pass would count these connections together with its own.
        for (QEBChannel* channel : {source, target})
            driverBus(channel)->disconnectAllPins();
    }
}

// ---------------------------------------------------------------------------
// Bus configuration lists

TEST_F(StoreMixerUnitsTest, ABusConfigurationListsNamesArrangementsConnectionsWideChildrenAndTheDefault)
{
    device->createOutputBus(u"Main", ASpeakerArrangement::kStereo, false);
    QebOpDroskBus* surround = surroundOutput(u"Surround");
    device->setDefaultOutputByBus(surround);
    // Only the first pin of "Main" is connected.
    ASSERT_TRUE(driverBus(output(device, 0))->pinAt(0)->connect(hardwarePort(false, 5)));
    // One wide child and one mono child, so that the list shows which of the two is written.
    ASSERT_NE(surround->createChildBus(u"Front", ASpeakerArrangement(ASpeakerArrangement::kStereo)), nullptr);
    ASSERT_NE(surround->createChildBus(u"Centre", ASpeakerArrangement(ASpeakerArrangement::kMono)), nullptr);

    FAttributes list;
    ASSERT_TRUE(device->storeBusConfiguration(list, false));
    ASSERT_EQ(list.getListCount("Busses"), 2);
    EXPECT_EQ(list.getInt64Value("Default Bus Index"), 1);

    // Each call moves the list's read position on, so the first gives "Main" and the next one
    // "Surround". The entry comes with a reference that the test releases when it is done.
    FAttributes* main = list.nextObject("Busses");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(storeMixText(main->getWideStringPtr("BusName")), u"Main");
    EXPECT_EQ(main->getInt64Value("SpeakerArr"), ASpeakerArrangement::kStereo);
    // "Main" has two pins, but the unconnected one gets no entry. A connection is therefore tied
    // to its pin by the speaker it names, not by its place in the list.
    ASSERT_EQ(main->getListCount("Connections"), 1);
    FAttributes* connection = main->nextObject("Connections");
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(storeMixText(connection->getWideStringPtr("PortId")), portId(hardwarePort(false, 5)));
    EXPECT_EQ(connection->getInt64Value("Speaker"),
              ASpeakerArrangement(ASpeakerArrangement::kStereo).getSpeaker(0)->getType());
    connection->releaseRef();
    EXPECT_EQ(main->getListCount("ChildBusses"), 0);
    main->releaseRef();

    FAttributes* wide = list.nextObject("Busses");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->getInt64Value("SpeakerArr"), ASpeakerArrangement::k51);
    EXPECT_EQ(wide->getListCount("Connections"), 0);
    // The mono child is made with the bus and never written.
    ASSERT_EQ(wide->getListCount("ChildBusses"), 1);
    FAttributes* child = wide->nextObject("ChildBusses");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(storeMixText(child->getWideStringPtr("BusName")), u"Front");
    EXPECT_EQ(child->getInt64Value("SpeakerArr"), ASpeakerArrangement::kStereo);
    child->releaseRef();
    wide->releaseRef();
}

// What one mixer stores of a direction another rebuilds: names,
// arrangements, hardware ports and the default channel.
TEST_F(StoreMixerTest, AStoredBusConfigurationRebuildsTheBusesOfEitherDirectionInAnotherMixer)
{
    for (const bool inputs : {true, false})
    {
        SCOPED_TRACE(inputs ? "inputs" : "outputs");
        // Lets one test body serve both directions; which creation call is used depends on the
        // pass.
        auto create = [inputs](QEBMixerDevice* into, const char16* name, int32 type) {
            return inputs ? into->createInputBus(name, type, false)
                          : into->createOutputBus(name, type, false);
        };
        auto at = [inputs](QEBMixerDevice* of, int32 index)
        { return inputs ? input(of, index) : output(of, index); };
        QEBMixerDevice* source = makeDevice();
        create(source, u"Mono", ASpeakerArrangement::kMono);
        // The middle one is made the default, so that neither the first nor the last channel can
        // pass for it.
        QebOpDroskBus* pair = create(source, u"Pair", ASpeakerArrangement::kStereo);
        create(source, u"Loose", ASpeakerArrangement::kStereo);
        if (inputs)
            source->setDefaultInputByBus(pair);
        else
            source->setDefaultOutputByBus(pair);
        // "Mono" takes port 0 and "Pair" ports 2 and 3; "Loose" stays unconnected to show that a
        // bus without connections is rebuilt without any.
        wire(at(source, 0), 0);
        wire(at(source, 1), 2);
        FAttributes list;
        ASSERT_TRUE(source->storeBusConfiguration(list, inputs));
        EXPECT_EQ(list.getInt64Value("Default Bus Index"), 1);
        // Frees the ports now that the list is written, so that the connections found afterwards
        // come from the list alone. The third channel has none to free.
        for (int32 i = 0; i < 2; ++i)
            driverBus(at(source, i))->disconnectAllPins();

        QEBMixerDevice* target = makeDevice();
        // A channel that is in no entry and has to go: were it kept, the count below would be 4
        // and not 3.
        create(target, u"Replaced", ASpeakerArrangement::kStereo);
        ASSERT_TRUE(target->restoreBusConfiguration(list, inputs, false));

        const int32 kind = inputs ? PMixerChannel::kInput : PMixerChannel::kOutput;
        ASSERT_EQ(target->countChannelsOfKind(kind), 3);
        const struct
        {
            const char16* name;
            int32 type;
            // -1 marks a bus that must come back with no port on any of its pins.
            int32 firstPort;
        } expected[] = {
            {u"Mono", ASpeakerArrangement::kMono, 0},
            {u"Pair", ASpeakerArrangement::kStereo, 2},
            {u"Loose", ASpeakerArrangement::kStereo, -1},
        };
        for (int32 i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(i);
            QEBChannel* channel = at(target, i);
            EXPECT_EQ(storeMixText(channel->getName()), storeMixText(expected[i].name));
            EXPECT_EQ(typeOf(channel), expected[i].type);
            const int32 pins = ASpeakerArrangement(expected[i].type).getSpeakerCount();
            ASSERT_EQ(driverBus(channel)->pinCount(), pins);
            for (int32 pin = 0; pin < pins; ++pin)
                EXPECT_EQ(connectionOf(channel, pin), expected[i].firstPort < 0
                                                          ? nullptr
                                                          : hardwarePort(inputs, expected[i].firstPort + pin))
                    << pin;
        }
        if (inputs)
            EXPECT_EQ(target->defaultInputChannel(), input(target, 1));
        else
            EXPECT_EQ(target->defaultOutputChannel(), output(target, 1));
        // As with the source, only the first two channels hold ports.
        for (int32 i = 0; i < 2; ++i)
            driverBus(at(target, i))->disconnectAllPins();
    }
}

// The list mixes entries that make a channel with entries that do not, so positions in the list
// and positions in the mixer drift apart. The default index has to be read as a position in the
// list.
TEST_F(StoreMixerTest, WithoutReuseEveryEntryMakesANewChannelAndTheDefaultIsTheEntryAtItsIndex)
{
    for (const char16* name : {u"Old 1", u"Old 2", u"Old 3"})
        device->createInputBus(name, ASpeakerArrangement::kStereo, false);
    // Held, so that a new channel cannot take its address once it goes.
    QEBChannel* old = input(device, 0);
    old->addRef();
    // Drops the extra reference on every way out of the test, including the early return of a
    // failed assertion.
    std::unique_ptr<QEBChannel, void (*)(QEBChannel*)> held(old, [](QEBChannel* c) { c->release(); });

    FAttributes list;
    list.queueObject("Busses", busEntry(u"Skipped", -2));
    // A code that names no arrangement would make a channel without speakers.
    list.queueObject("Busses", busEntry(u"Garbage", 4000));
    FAttributes* mic = busEntry(u"Mic", ASpeakerArrangement::kMono);
    auto* micConnection = new FAttributes;
    micConnection->setWideString("PortId", portId(hardwarePort(true, 6)).c_str());
    micConnection->setInt("Speaker",
                          ASpeakerArrangement(ASpeakerArrangement::kMono).getSpeaker(0)->getType());
    mic->queueObject("Connections", micConnection);
    // Skipped silently: no speaker, a text that names no port.
    auto* noSpeaker = new FAttributes;
    // The port is a valid one, so the missing speaker is the sole reason for skipping this
    // connection. The next one is the reverse: it names a speaker, but its port text cannot be
    // read as an identifier.
    noSpeaker->setWideString("PortId", portId(hardwarePort(true, 7)).c_str());
    mic->queueObject("Connections", noSpeaker);
    auto* invalid = new FAttributes;
    invalid->setWideString("PortId", u"nonsense");
    invalid->setInt("Speaker", 0);
    mic->queueObject("Connections", invalid);
    list.queueObject("Busses", mic);
    list.queueObject("Busses", busEntry(u"Pair", ASpeakerArrangement::kStereo));
    // The entries without an arrangement still count: index 3 is "Pair".
    list.setInt("Default Bus Index", 3);

    // Four entries give two channels: "Skipped" at 0 and "Garbage" at 1 make none, "Mic" at 2
    // becomes channel 0, and "Pair" at 3 becomes channel 1. None of this makes the call report a
    // failure.
    ASSERT_TRUE(device->restoreBusConfiguration(list, true, false));
    ASSERT_EQ(device->countChannelsOfKind(PMixerChannel::kInput), 2);
    // The comparison by address means something only because the old channel is still held; a new
    // one could otherwise have been given the same memory.
    EXPECT_NE(input(device, 0), old);
    EXPECT_EQ(storeMixText(input(device, 0)->getName()), u"Mic");
    EXPECT_EQ(typeOf(input(device, 0)), ASpeakerArrangement::kMono);
    EXPECT_EQ(connectionOf(input(device, 0), 0), hardwarePort(true, 6));
    EXPECT_EQ(storeMixText(input(device, 1)->getName()), u"Pair");
    EXPECT_EQ(device->defaultInputChannel(), input(device, 1));
    EXPECT_FALSE(device->isBatch());

    // An empty list leaves the direction without channels.
    FAttributes empty;
    // The index names no entry of an empty list, and the call still succeeds.
    empty.setInt("Default Bus Index", 0);
    ASSERT_TRUE(device->restoreBusConfiguration(empty, true, false));
    EXPECT_EQ(device->countChannelsOfKind(PMixerChannel::kInput), 0);
}

// Channels a configuration removes take their buses with them: none stays
// listed, holding its hardware ports or the name a new bus is to take.
TEST_F(StoreMixerTest, ChannelsAConfigurationRemovesLeaveNoBusBehind)
{
    for (const bool keepExisting : {false, true})
    {
        SCOPED_TRACE(keepExisting);
        QEBMixerDevice* mixer = makeDevice();
        // The name turns up again in the list. If the removed bus stayed listed, it would still be
        // holding that name when the new bus asks for it.
        mixer->createInputBus(u"Same", ASpeakerArrangement::kStereo, false);
        mixer->createInputBus(u"Gone", ASpeakerArrangement::kMono, false);
        wire(input(mixer, 0), 0);
        wire(input(mixer, 1), 4);

        FAttributes list;
        list.queueObject("Busses", busEntry(u"Same", ASpeakerArrangement::kStereo));
        // Without reuse both channels go and a new stereo one is made. With reuse the stereo
        // channel is matched and stays, and the mono one goes.
        ASSERT_TRUE(mixer->restoreBusConfiguration(list, true, keepExisting));

        ASSERT_EQ(mixer->countChannelsOfKind(PMixerChannel::kInput), 1);
        // Buses left behind would show here: 3 without reuse, the two old ones and the new one, or
        // 2 with reuse.
        EXPECT_EQ(mixer->getBusList().count(QebMixerBusList::bitOf(QebOpBus::kDriverInput)), 1);
        EXPECT_EQ(storeMixText(driverBus(input(mixer, 0))->getName()), u"Same");
        // The mono channel went in both cases, and with it its pin; the
        // stereo entry names no port, so a kept channel lets its ports go.
        EXPECT_EQ(hardwarePort(true, 4)->getConnectionCount(), 0);
        EXPECT_EQ(hardwarePort(true, 0)->getConnectionCount(), 0);
        driverBus(input(mixer, 0))->disconnectAllPins();
    }
}

// An older list names a connection by audio device and port number instead of a port identifier.
// The cases vary one part at a time, and what cannot be matched leaves the pin open without
// failing the call.
TEST_F(StoreMixerTest, TheOlderDeviceAndPortIndexFormConnectsAnInputBusToThatDevicesPort)
{
    // Supplies an audio device for as long as the scope lasts, so the driver manager has one to
    // open under the name the cases use.
    Platform::Audio::NullBackend backend;
    Platform::Audio::ScopedBackends scope{{&backend}};
    ADroskDeviceManager::registerComponent();
    // Run before and after the test, so that neither settings from earlier tests nor those of this
    // one carry over through the shared defaults.
    auto clearGroups = []
    {
        FDefaultPool::instance()->removeDefaults(PDroskManager::kGroup);
        FDefaultPool::instance()->removeDefaults("Qeb Multitrack");
    };
    clearGroups();
    PDroskManager* manager = PDroskManager::createWithDriver();
    // The manager that was in place is remembered and put back at the end.
    PDroskManager* previous = PDroskManager::setInstance(manager);
    PDroskDevice* card = manager->openDevice(u"Null Device", true, nullptr);
    ASSERT_NE(card, nullptr);
    // The cases ask for port 1, so it must exist. Index 1 and not 0 is used so that falling back
    // on the first port would be noticed.
    ASSERT_NE(card->getInputPort(1), nullptr);

    struct Case
    {
        const char* what;
        const char16* deviceName;
        bool withIndex;
        bool connects;
    };
    const Case cases[] = {
        {"device and index", u"Null Device", true, true},
        {"unknown device", u"Card Gone Long Ago", true, false},
        {"empty device name", u"", true, false},
        {"no index", u"Null Device", false, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        FAttributes list;
        FAttributes* entry = busEntry(u"Line", ASpeakerArrangement::kMono);
        auto* connection = new FAttributes;
        // The older form keeps the device name as multi-byte text, hence the conversion. An empty
        // name may have no buffer at all, so an empty literal is passed in its place.
        String name(test.deviceName);
        name.toMultiByte();
        connection->setString("AudioDevice", name.text8() ? name.text8() : "");
        if (test.withIndex) connection->setInt("PortIndex", 1);
        connection->setInt("Speaker",
                           ASpeakerArrangement(ASpeakerArrangement::kMono).getSpeaker(0)->getType());
        entry->queueObject("Connections", connection);
        list.queueObject("Busses", entry);
        ASSERT_TRUE(device->restoreBusConfiguration(list, true, false));
        // The channel is made in all four cases, whether or not its connection can be set up.
        ASSERT_EQ(device->countChannelsOfKind(PMixerChannel::kInput), 1);
        EXPECT_EQ(connectionOf(input(device, 0), 0), test.connects ? card->getInputPort(1) : nullptr);
        // Lets go of the card's port before the next case replaces the channel.
        driverBus(input(device, 0))->disconnectAllPins();
    }

    FAttributes empty;
    // The empty list removes the last channel while the card's ports still exist; only then are
    // the ports taken down.
    device->restoreBusConfiguration(empty, true, false);
    manager->deactivatePorts();
    manager->releaseRef();
    PDroskManager::setInstance(previous);
    clearGroups();
}

// Two stereo entries meet a stereo, a mono and a stereo channel. "X" takes the first stereo
// channel, "Y" the next one, and the mono channel in between matches nothing and is removed.
TEST_F(StoreMixerTest, WithReuseChannelsAreMatchedByArrangementInOrderAndTheRestGo)
{
    device->createOutputBus(u"A", ASpeakerArrangement::kStereo, false);
    device->createOutputBus(u"B", ASpeakerArrangement::kMono, false);
    device->createOutputBus(u"C", ASpeakerArrangement::kStereo, false);
    QEBChannel* a = output(device, 0);
    QEBChannel* c = output(device, 2);
    // Noted beforehand, because the list carries a default index that must have no effect once a
    // channel has been reused.
    QEBOutputChannel* defaultBefore = device->defaultOutputChannel();

    FAttributes list;
    FAttributes* x = busEntry(u"X", ASpeakerArrangement::kStereo);
    auto* connection = new FAttributes;
    connection->setWideString("PortId", portId(hardwarePort(false, 3)).c_str());
    // Names the second speaker alone, so a connection made by place in the list would end up on
    // pin 0 and be noticed.
    connection->setInt("Speaker", ASpeakerArrangement(ASpeakerArrangement::kStereo).getSpeaker(1)->getType());
    x->queueObject("Connections", connection);
    list.queueObject("Busses", x);
    list.queueObject("Busses", busEntry(u"Y", ASpeakerArrangement::kStereo));
    // A matched channel keeps the defaults as they are.
    list.setInt("Default Bus Index", 1);

    ASSERT_TRUE(device->restoreBusConfiguration(list, false, true));
    ASSERT_EQ(device->countChannelsOfKind(PMixerChannel::kOutput), 2);
    // Same objects in the same order: reuse renames the channels and does not rebuild them.
    EXPECT_EQ(output(device, 0), a);
    EXPECT_EQ(output(device, 1), c);
    EXPECT_EQ(storeMixText(a->getName()), u"X");
    EXPECT_EQ(storeMixText(c->getName()), u"Y");
    // The descriptor's second speaker is pin 1; pin 0 has no port.
    EXPECT_EQ(connectionOf(a, 0), nullptr);
    EXPECT_EQ(connectionOf(a, 1), hardwarePort(false, 3));
    EXPECT_EQ(device->defaultOutputChannel(), defaultBefore);
}

// Two lists are applied one after the other to the same bus, the second starting from what the
// first has left. The address of the first stereo child shows that it is kept and renamed, not
// made again.
TEST_F(StoreMixerUnitsTest, ChildBusesAreKeptByArrangementRenamedOnAnyDifferenceAddedAndRemoved)
{
    QebOpDroskBus* bus = surroundOutput(u"Surround");
    QebOpBus* front = bus->createChildBus(u"front", ASpeakerArrangement(ASpeakerArrangement::kStereo));
    // Four of the bus's speakers: no entry below matches it.
    const ASpeakerArrangement wide(ASpeakerArrangement::k51);
    // Built from four of the six speakers by index, as a width that neither stereo entry can
    // match.
    ASpeakerArrangement quad;
    for (int32 s : {0, 1, 4, 5})
        quad.addSpeaker(wide.getSpeaker(s)->getType());
    ASSERT_NE(bus->createChildBus(u"Quad", quad), nullptr);
    ASSERT_NE(front, nullptr);
    // Counted with "front" and "Quad" in place. The first list removes "Quad" and adds "Rear",
    // which leaves the number as it was; the second removes "Rear", which makes it one less.
    const int32 childrenBefore = bus->childBusCount();

    struct Case
    {
        const char16* storedName;
        bool renamed;
    };
    // The first name is the one the child already has; the second differs in the case of one
    // letter, which must be enough for a rename.
    const Case cases[] = {{u"front", false}, {u"Front", true}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.renamed);
        FAttributes list;
        FAttributes* entry = busEntry(u"Surround", ASpeakerArrangement::k51);
        auto* child = new FAttributes;
        child->setWideString("BusName", test.storedName);
        child->setInt("SpeakerArr", ASpeakerArrangement::kStereo);
        entry->queueObject("ChildBusses", child);
        // Only the first list has the second stereo child. Leaving it out of the second one is
        // what removes it again.
        if (!test.renamed)
        {
            // A second stereo child has no existing match: it is added.
            auto* rear = new FAttributes;
            rear->setWideString("BusName", u"Rear");
            rear->setInt("SpeakerArr", ASpeakerArrangement::kStereo);
            entry->queueObject("ChildBusses", rear);
        }
        list.queueObject("Busses", entry);
        // Cleared for each list, so that the notice found below belongs to this restore and not to
        // the one before.
        log.codes.clear();
        ASSERT_TRUE(device->restoreBusConfiguration(list, false, true));

        // The channel was matched and still plays into the same driver bus; otherwise the checks
        // on the children would look at a bus no longer in use.
        ASSERT_EQ(output(device, 0)->getOutputBus(), bus);
        bool frontKept = false;
        for (int32 i = 0; i < bus->childBusCount(); ++i)
            frontKept = frontKept || bus->childBusAt(i) == front;
        EXPECT_TRUE(frontKept);
        EXPECT_EQ(storeMixText(front->getName()), storeMixText(test.storedName));
        // Any rename, addition or removal is a new output layout.
        EXPECT_TRUE(std::count(notices(device).begin(), notices(device).end(),
                               QEBMixerDevice::kOutputBusesChanged) > 0);
    }
    // "Quad" had no entry and went; "Rear" came with the first list and
    // went with the second.
    EXPECT_EQ(bus->childBusCount(), childrenBefore - 1);
}

// ---------------------------------------------------------------------------
// After the project's devices are restored

TEST_F(StoreMixerTest, RestoreDoneRebuildsConnectionsTakesTheMeterPositionAndTellsTheConnectionsWindow)
{
    device->createInputBus(u"In", ASpeakerArrangement::kStereo, false);
    device->createOutputBus(u"Out", ASpeakerArrangement::kStereo, false);
    // Given to the input channel, and expected below as the meter position of the whole mixer.
    static_cast<UValue*>(input(device, 0)->getValueByTag(QEBChannel::kVuSelectTag))->setValue(2);
    auto* preview = new QEBPreviewAudioChannel(nullptr, device);
    device->setPreviewChannel(preview);
    // The test gives up its own reference once the mixer has the channel; the check further down
    // relies on the mixer keeping it alive.
    preview->releaseRef();
    // Set on purpose, so that finding it off afterwards shows that restoreDone ended it.
    device->setBatch(true);
    auto* connections = new StoreMixConnectionsWindow(device);
    UDesktop::addWindow(connections);

    device->restoreDone();

    EXPECT_EQ(device->getMeterPosition().getValue(), 2);
    EXPECT_EQ(input(device, 0)->getCalls().connectionRebuilds, 1);
    EXPECT_EQ(output(device, 0)->getCalls().connectionRebuilds, 1);
    EXPECT_EQ(preview->getConnectionRebuildCount(), 1);
    EXPECT_FALSE(device->isBatch());
    // Compares the whole list, so a second message or one of another name would fail as well.
    EXPECT_EQ(connections->messages, std::vector<std::string>{"Update IO"});
    UDesktop::removeWindow(connections);
}

// An older project has a separate master level that must end up in the outputs. The legacy flag
// decides whether this is done, and clearing it keeps a later activation from doing it again.
TEST_F(StoreMixerTest, AfterAnOlderLoadTheMasterLevelIsFoldedIntoTheOutputsOnce)
{
    struct Case
    {
        const char* what;
        int32 firstOutputType;
        // With a master gain of 0.5 a stereo first output becomes 0.5. A surround one is scaled
        // twice, 0.5 times 0.5, which gives 0.25.
        float expectedGain;
    };
    // The first output is scaled, and once more when it is the surround one.
    const Case cases[] = {
        {"stereo main output", ASpeakerArrangement::kStereo, 0.5f},
        {"surround main output", ASpeakerArrangement::k51, 0.25f},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        QEBMixerDevice* mixer = makeDevice();
        mixer->createOutputBus(u"Main", test.firstOutputType, false);
        mixer->createOutputBus(u"Second", ASpeakerArrangement::kStereo, false);
        mixer->setLegacyMasterGain(0.5);
        mixer->setLegacyLoad(true);
        mixer->restoreDone();
        EXPECT_NEAR(output(mixer, 0)->getVolume().getGain(), test.expectedGain, 1e-3);
        // The second output keeps its full level: it is neither the first one nor the surround
        // one.
        EXPECT_NEAR(output(mixer, 1)->getVolume().getGain(), 1.0f, 1e-3);
        EXPECT_FALSE(mixer->isLegacyLoad());
        // A second activation folds nothing more.
        mixer->restoreDone();
        // Folding once more would give 0.25 for the stereo case and 0.0625 for the surround case,
        // both far outside the tolerance.
        EXPECT_NEAR(output(mixer, 0)->getVolume().getGain(), test.expectedGain, 1e-3);
    }

    // Without an older load nothing is folded.
    QEBMixerDevice* plain = makeDevice();
    plain->createOutputBus(u"Main", ASpeakerArrangement::kStereo, false);
    // The gain is set but the flag is not, which shows that the flag alone decides.
    plain->setLegacyMasterGain(0.5);
    plain->restoreDone();
    EXPECT_NEAR(output(plain, 0)->getVolume().getGain(), 1.0f, 1e-3);
}

// A group that plays into the old stereo output has to be sent to the "Stereo" child of the
// surround output, and the solo shown on the outputs has to follow it there.
TEST_F(StoreMixerTest, ChannelsOfTheOldStereoMasterMoveToTheSurroundStereoChildAndSoloFollows)
{
    // Bus values hold identifiers, so the mixer needs a way from an identifier to a bus. The test
    // supplies its own map, and TearDown takes the resolver away again.
    QEBBusValue::setResolver(&storeMixResolve);
    device->createOutputBus(u"Main", ASpeakerArrangement::kStereo, false);
    device->createOutputBus(u"Surround", ASpeakerArrangement::k51, false);
    QebOpBus* mainBus = output(device, 0)->getInputBus();
    QebOpBus* surroundBus = output(device, 1)->getInputBus();
    // The older import's surround master: a mono child per speaker, then "Stereo".
    const ASpeakerArrangement wide(ASpeakerArrangement::k51);
    // Six mono children, one for each speaker, take the places 0 to 5, so the stereo child made
    // after them lands at 6, the speaker count. The assertion below checks exactly that place.
    for (int32 s = 0; s < wide.getSpeakerCount(); ++s)
    {
        ASpeakerArrangement mono;
        mono.addSpeaker(wide.getSpeaker(s)->getType());
        ASSERT_NE(surroundBus->createChildBus(u"speaker", mono), nullptr);
    }
    QebOpBus* stereo =
        surroundBus->createChildBus(u"Stereo", ASpeakerArrangement(ASpeakerArrangement::kStereo));
    ASSERT_NE(stereo, nullptr);
    ASSERT_EQ(surroundBus->childBusAt(wide.getSpeakerCount()), stereo);
    // The stereo child is entered too, since the group's bus value will name it after the move.
    for (QebOpBus* bus : {mainBus, surroundBus, stereo})
        storeMixKnownBuses()[bus->getBusId()] = bus;

    QEBChannel* group = device->createChannel(nullptr, PMixerChannel::kSubmixer);
    // The group starts out on the old stereo master, which is what marks it as one to be moved.
    group->getOutputBusValue().setBusId(mainBus->getBusId(), false);
    QEBChannel* surroundOutput = output(device, 1);
    // The link on the input side is made by hand here, so that the solo has a path from the group
    // to the surround output.
    surroundOutput->addInput(group);
    // Soloed before the pass, so that the outputs have to pick the state up as part of
    // restoreDone.
    group->setSoloed(true);

    device->setLegacyLoad(true);
    device->restoreDone();

    EXPECT_EQ(group->getOutputBusValue().getBusId(), stereo->getBusId());
    // The group now feeds the surround output, whose linked solo shows.
    EXPECT_TRUE(surroundOutput->isSoloed());
    EXPECT_EQ(surroundOutput->getSoloValue().getValue(), 1);
    EXPECT_FALSE(output(device, 0)->isSoloed());

    // The solo manager is shared by the whole program, so the link and the solo states are undone
    // and the manager brought up to date before the next test.
    surroundOutput->removeInput(group);
    group->setSoloed(false);
    surroundOutput->setSoloed(false);
    PSoloManager::instance().resync();
}

// ---------------------------------------------------------------------------
// The instrument rack's part

TEST_F(StoreMixerStartupTest, OwnedSynthChannelsAreNamedInRackOrderBeforeTheRackIsStored)
{
    // Slots 0 and 3 leave a gap in the rack: numbering has to go by the order of the active
    // outputs, not by slot number.
    ASynthSlot* first = device->getSynthSlot(0);
    ASynthSlot* second = device->getSynthSlot(3);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The expected order is by slot, then by output: slot 0 gives "Synth" and "Synth 2", slot 3
    // gives "Synth 3". The first one carries no number.
    QEBSynthChannel* a = first->activateOutput(0);
    QEBSynthChannel* b = first->activateOutput(1);
    QEBSynthChannel* c = second->activateOutput(0);
    ASSERT_TRUE(a && b && c);
    // A synth channel no slot owns.
    QEBChannel* stray = device->createChannel(nullptr, PMixerChannel::kSynth);
    ASSERT_NE(stray, nullptr);
    stray->setName(u"My Synth");

    FAttributes stored;
    // Storing is itself what gives the names, so this call changes the channels as well as filling
    // the list.
    ASSERT_TRUE(device->storeAttributes(stored));
    EXPECT_EQ(storeMixText(a->getName()), u"Synth");
    EXPECT_EQ(storeMixText(b->getName()), u"Synth 2");
    EXPECT_EQ(storeMixText(c->getName()), u"Synth 3");
    // The name set above is gone: a synth channel outside the rack has its name cleared by
    // storing.
    EXPECT_EQ(storeMixText(stray->getName()), u"");
    EXPECT_NE(stored.getSubAttributes("Synth Rack"), nullptr);
}

// The complete list is restored first and succeeds, so the failure that follows can come only from
// the entry taken out.
TEST_F(StoreMixerStartupTest, AMissingRackEntryFailsTheRestoreOfAMixerWithARack)
{
    FAttributes stored;
    ASSERT_TRUE(device->storeAttributes(stored));
    EXPECT_TRUE(device->restoreAttributes(stored));
    device->restoreDone();

    stored.removeAttribute("Synth Rack");
    EXPECT_FALSE(device->restoreAttributes(stored));
    // A failed restore also ends the batch state; restoreDone is still called afterwards to finish
    // the load.
    EXPECT_FALSE(device->isBatch());
    device->restoreDone();
}

// A reopened project: its track's channel is made anew and restored from the
// state the project kept, whose input bus value names an input channel's
// recorder bus by identifier. Once the tracks are connected the studio tells
// its devices that the project has loaded, and from then on the channel
// records from that input (a take is written from its recorder's ring): the
// second input, not the default one.
TEST_F(StoreMixerStartupTest, AReopenedTracksChannelRecordsFromTheInputItsKeptStateNames)
{
    // Comes first so that the input under test is the second one. Recording from the first input
    // by mistake would then be noticed.
    device->createInputBus(u"Stereo In", ASpeakerArrangement::kStereo, false);
    device->createInputBus(u"Second In", ASpeakerArrangement::kStereo, false);
    QEBChannel* second = device->channelOfKind(PMixerChannel::kInput, 1);
    ASSERT_NE(second, nullptr);
    // An input channel's output bus is the recorder that tracks record from. The class is checked
    // before the cast below.
    ASSERT_TRUE(second->getOutputBus() && second->getOutputBus()->isA("QebOpRecorder"));
    auto* recorder = static_cast<QebOpRecorder*>(second->getOutputBus());

    FAttributes kept;
    {
        QEBChannel* made = device->createChannel(nullptr, PMixerChannel::kDisk);
        ASSERT_TRUE(made && made->isA("QEBAudioChannel"));
        // The identifier is set in the bus value and the bus itself is linked as well, so the
        // stored state comes from a channel that was really recording from this input.
        made->getInputBusValue().setBusId(recorder->getBusId(), false);
        made->setInputBus(recorder);
        ASSERT_TRUE(made->storeAttributes(kept));
        // The first channel is removed before the new one is made, so the new one can get its
        // input only from the kept state.
        ASSERT_TRUE(device->removeMixerChannel(made));
    }

    QEBChannel* made = device->createChannel(nullptr, PMixerChannel::kDisk);
    ASSERT_TRUE(made && made->isA("QEBAudioChannel"));
    auto* reopened = static_cast<QEBAudioChannel*>(made);
    // The state is restored before the studio reports the project as loaded; after that report the
    // input named by identifier has to be the bus the channel really uses.
    ASSERT_TRUE(reopened->restoreAttributes(kept));
    studio->devicesRestored();

    // Three separate things are checked: the identifier kept in the value, the bus it was resolved
    // to, and the recorder that a take would be written from.
    EXPECT_EQ(reopened->getInputBusValue().getBusId(), recorder->getBusId());
    EXPECT_EQ(reopened->getInputBus(), recorder);
    EXPECT_EQ(reopened->getRecordSource(), recorder);
}
