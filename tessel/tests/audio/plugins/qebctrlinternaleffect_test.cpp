// The plug-in device controller on real test bundles: loading by class,
// the two instances and their connection, node names, MIDI ports of event
// buses, unloading, restart requests, categories and the creator the
// component registry calls.

#include "audio/plugins/device/qebctrlinternaleffect.h"

#include "audio/buses/qebopbus.h"
#include "audio/channels/qebbusvalue.h"
#include "audio/channels/qebmixerbuslist.h"
#include "audio/plugins/device/qebparamvalue.h"
#include "audio/plugins/host/qebaudiocomponent.h"
#include "audio/plugins/scanner/qebpluginfomanager.h"
#include "base/components/fcomponentregistry.h"
#include "base/object/fclass.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"
#include "model/devices/ports/pport.h"
#include "model/devices/ports/pportregistry.h"

#include "modules/testeffectprobe.h"
#include "plugintesting.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;
using plugintesting::InstalledPlugin;

namespace
{

// Helpers shared by the device tests. A device is reference counted: the test holds the reference
// from new and either releases it or hands the device to a parent node, whose removeAllChildren()
// then ends it.
class QebCtrlInternalEffectTest : public testing::Test
{
protected:
    void SetUp() override { FPreInitializer::runAll(); }

    // A new device with the class loaded, or a test failure.
    static QebCtrlInternalEffect* loaded(const InstalledPlugin& plugin, const char8* nodeName = nullptr)
    {
        // The device is returned even if loading fails, because EXPECT does not stop a helper;
        // tests that go on to use the controller or a value assert on it themselves. Without a
        // node name the device makes up its own.
        auto* device = new QebCtrlInternalEffect;
        EXPECT_TRUE(device->setPlugin(plugin.component(), nodeName));
        return device;
    }

    static std::string hexOf(const FUID& uid)
    {
        // Room for 32 hex digits, two for each of the id's 16 bytes, and the closing zero.
        char8 text[33] = {};
        uid.toString(text);
        return text;
    }

    static std::string userName(PPort* port)
    {
        // A missing port becomes a visible marker, so the comparison fails with a readable text
        // instead of a null access.
        return port ? std::string(String(port->getUserName()).text8()) : std::string("<none>");
    }
};

TEST_F(QebCtrlInternalEffectTest, LoadingMakesBothInstancesConnectedAndUnloadingEndsThem)
{
    InstalledPlugin plugin("QvGain");
    QebCtrlInternalEffect* device = loaded(plugin);
    ASSERT_TRUE(device->isLoaded());
    ASSERT_NE(device->getController(), nullptr);
    EXPECT_EQ(std::u16string(device->getTitleString().text16()), u"Gain");
    FUID loadedId;
    EXPECT_TRUE(device->getClassId(loadedId));
    EXPECT_TRUE(loadedId == plugin.component());
    // The operator runs the same component and asks this device for blocks.
    ASSERT_NE(device->getOperator(), nullptr);
    // Device and operator share one component object; the operator does not get an instance of its
    // own.
    EXPECT_EQ(device->getOperator()->getComponent(), device->getComponent());
    EXPECT_NE(device->getOperator()->getDeviceController(), nullptr);
    // The component's state reached the controller: the gain value shows it.
    EXPECT_EQ(device->parameterCount(), 1);
    // The host's tags for plug-in parameters start at kTagBase. The gain is parameter 0, so its
    // tag is kTagBase itself.
    UValue* gain = device->getValueByTag(QebCtrlInternalEffect::kTagBase);
    ASSERT_NE(gain, nullptr);
    EXPECT_FLOAT_EQ(gain->getNormalized(), 1.0f);

    EXPECT_TRUE(device->unloadPlugin());
    EXPECT_FALSE(device->isLoaded());
    EXPECT_EQ(device->getController(), nullptr);
    EXPECT_FALSE(device->getClassId(loadedId));
    // The operator object survives unloading and merely loses its component, so the device can
    // still be asked for it afterwards.
    EXPECT_EQ(device->getOperator()->getComponent(), nullptr);
    EXPECT_EQ(plugin.events("TERMINATE"), 1);
    EXPECT_EQ(plugin.events("CONTROLLER_TERMINATE"), 1);
    EXPECT_EQ(device->countChildren(), 0);
    device->release();
}

TEST_F(QebCtrlInternalEffectTest, TheSameClassAgainChangesNothing)
{
    InstalledPlugin plugin("QvGain");
    QebCtrlInternalEffect* device = loaded(plugin);
    // Kept to show that the second call leaves the very same instance in place: same pointer,
    // still one INITIALIZE and no TERMINATE.
    QebAudioComponent* first = device->getComponent();
    EXPECT_TRUE(device->setPlugin(plugin.component(), nullptr));
    EXPECT_EQ(device->getComponent(), first);
    EXPECT_EQ(plugin.events("INITIALIZE"), 1);
    EXPECT_EQ(plugin.events("TERMINATE"), 0);
    device->release();
    // Releasing a device that is still loaded ends the plug-in too; a separate unload is not
    // required.
    EXPECT_EQ(plugin.events("TERMINATE"), 1);
}

TEST_F(QebCtrlInternalEffectTest, ACombinedObjectIsWrappedAndTerminatedOnce)
{
    InstalledPlugin plugin("QvCombined");
    QebCtrlInternalEffect* device = loaded(plugin);
    ASSERT_NE(device->getController(), nullptr);
    // The wrapper exists so that parameters can be reached, but it has no plug-in object of its
    // own to end. That is why unloading leads to one TERMINATE and not two.
    EXPECT_EQ(device->getController()->getPlugin(), nullptr);
    EXPECT_EQ(device->parameterCount(), 1);
    device->unloadPlugin();
    EXPECT_EQ(plugin.events("TERMINATE"), 1);
    device->release();
    // Still 1: releasing a device that was already unloaded must not terminate the plug-in a
    // second time.
    EXPECT_EQ(plugin.events("TERMINATE"), 1);
}

TEST_F(QebCtrlInternalEffectTest, WithoutAControllerClassItLoadsBare)
{
    InstalledPlugin plugin("QvNoController");
    QebCtrlInternalEffect* device = loaded(plugin);
    EXPECT_TRUE(device->isLoaded());
    EXPECT_EQ(device->getController(), nullptr);
    EXPECT_EQ(device->parameterCount(), 0);
    // Without a controller there are no host values, so a lookup by tag gives null and callers
    // have to check for it.
    EXPECT_EQ(device->getValueByTag(QebCtrlInternalEffect::kTagBase), nullptr);
    EXPECT_EQ(plugin.events("CONTROLLER_INITIALIZE"), 0);
    device->release();
}

TEST_F(QebCtrlInternalEffectTest, AMissingClassOrAFailingComponentLoadsNothing)
{
    InstalledPlugin failing("QvInitFails");
    // One device takes both failures in a row, first an id that no class has, then a class whose
    // initialize fails. Neither may leave a half-loaded state behind, such as a controller without
    // a component.
    auto* device = new QebCtrlInternalEffect;
    EXPECT_FALSE(device->setPlugin(FUID(1, 2, 3, 4), nullptr));
    EXPECT_FALSE(device->setPlugin(failing.component(), nullptr));
    EXPECT_FALSE(device->isLoaded());
    EXPECT_EQ(device->getController(), nullptr);
    device->release();
}

TEST_F(QebCtrlInternalEffectTest, NodeNamesCarryTheUsageSerialAndStayUniqueAmongSiblings)
{
    InstalledPlugin plugin("QvGain");
    const std::string hex = hexOf(plugin.component());
    PDevice parent("Inserts");
    // Loaded before it joins the parent, so the generated name cannot come from a comparison with
    // siblings; the serial alone keeps the two apart.
    QebCtrlInternalEffect* first = loaded(plugin);
    parent.addChild(first);
    QebCtrlInternalEffect* second = loaded(plugin);
    parent.addChild(second);
    // The name is made before the use is counted: serials 0 and 1.
    EXPECT_EQ(std::string(first->getID().text8()), hex + "-0");
    EXPECT_EQ(std::string(second->getID().text8()), hex + "-1");
    EXPECT_EQ(QebPlugInfoManager::instance().useCount(plugin.component()), 2);

    // A given name that a sibling has gets the node tree's suffix.
    auto* third = new QebCtrlInternalEffect;
    // Added to the parent before loading, because the clash with the first device's name can only
    // be seen among siblings.
    parent.addChild(third);
    ASSERT_TRUE(third->setPlugin(plugin.component(), first->getID().text8()));
    EXPECT_EQ(std::string(third->getID().text8()), hex + "-0 2");
    // The parent holds the devices' references, so removing the children ends them and takes the
    // use count back to 0.
    parent.removeAllChildren();
    EXPECT_EQ(QebPlugInfoManager::instance().useCount(plugin.component()), 0);
}

TEST_F(QebCtrlInternalEffectTest, EventBusesBecomeMidiPortsThatUnloadingRemoves)
{
    // For each module, the port names proper, the user names shown for them, and the sub-type the
    // input ports must carry. Both name lists run in bus order.
    struct Case
    {
        const char* module;
        std::vector<std::string> inputs;
        std::vector<std::string> shown;
        const char* kind;
    };
    const Case cases[] = {
        {"QvEvents", {"Input 1", "Input 2"}, {"Gain - 1", "Gain - 2"}, "virtual"},
        // An effect's event input is a side chain; one bus shows the bare title.
        {"QvFxEvents", {"Input 1"}, {"Gain"}, "side"},
        {"QvGain", {}, {}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.module);
        InstalledPlugin plugin(c.module);
        QebCtrlInternalEffect* device = loaded(plugin);
        ASSERT_EQ(device->countInputPorts("midi"), static_cast<int32>(c.inputs.size()));
        // Each event input also gets an output port, so the outputs are counted against the
        // inputs: two event buses make two inputs and two outputs.
        EXPECT_EQ(device->countOutputPorts("midi"), static_cast<int32>(c.inputs.size()));
        EXPECT_EQ(device->hasMidiInput(), !c.inputs.empty());
        EXPECT_EQ(device->getInputEvents() != nullptr, !c.inputs.empty());
        for (size_t i = 0; i < c.inputs.size(); ++i)
        {
            PPort* port = device->getInputPort(static_cast<int32>(i), "midi");
            EXPECT_EQ(std::string(port->getName().text8()), c.inputs[i]);
            EXPECT_EQ(userName(port), c.shown[i]);
            EXPECT_STREQ(port->getSubType(), c.kind);
        }
        if (!c.inputs.empty())
        {
            EXPECT_EQ(device->firstMidiInput(), device->getInputPort(0, "midi"));
            // With neither of the first two arguments given, the search settles on the first MIDI
            // input.
            EXPECT_EQ(device->findPort(nullptr, nullptr, true), device->firstMidiInput());
            EXPECT_EQ(userName(device->getOutputPort(0, "midi")), c.shown[0]);
        }
        // Taken out of the studio, the ports leave the registry and stay with the device.
        const int32 registered = PPortRegistry::instance()->getPortCount();
        // Both directions leave the registry, hence the factor 2 below: the count drops by 4 for
        // QvEvents, by 2 for QvFxEvents and by 0 for QvGain.
        device->unregisterMidiPorts();
        EXPECT_EQ(PPortRegistry::instance()->getPortCount(),
                  registered - 2 * static_cast<int32>(c.inputs.size()));
        EXPECT_EQ(device->countInputPorts("midi"), static_cast<int32>(c.inputs.size()));
        // Unloading comes after the ports were already unregistered, and must still remove them
        // from the device.
        device->unloadPlugin();
        EXPECT_EQ(device->countInputPorts(), 0);
        EXPECT_EQ(device->countOutputPorts(), 0);
        device->release();
    }
}

TEST_F(QebCtrlInternalEffectTest, RestartRequestsAnswerAsThePluginInterfaceDefines)
{
    InstalledPlugin plugin("QvGain");
    QebCtrlInternalEffect* device = loaded(plugin);
    struct Case
    {
        int32 flags;
        tresult answer;
    };
    // A reload request decides the answer even when combined with a flag that would succeed alone.
    // No flags at all and the unknown 0x20 are answered as not implemented as well; the other rows
    // succeed.
    const Case cases[] = {
        {QebCtrlInternalEffect::kReloadComponent, kNotImplemented},
        {QebCtrlInternalEffect::kReloadComponent | QebCtrlInternalEffect::kValuesChanged, kNotImplemented},
        {0, kNotImplemented},
        {0x20, kNotImplemented},
        {QebCtrlInternalEffect::kLatencyChanged, kResultOk},
        {QebCtrlInternalEffect::kValuesChanged | QebCtrlInternalEffect::kTitlesChanged, kResultOk},
        {QebCtrlInternalEffect::kIoChanged, kResultOk},
    };
    // The same device takes all requests in turn, so a refused one must leave it able to answer
    // the next.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(device->restartRequested(c.flags), c.answer);
    }
    // A latency change on an inactive device leaves it inactive.
    EXPECT_FALSE(device->isActive());
    EXPECT_EQ(plugin.events("ACTIVATE"), 0);
    device->release();
}

TEST_F(QebCtrlInternalEffectTest, ALatencyChangeRestartsAnActiveDevice)
{
    InstalledPlugin plugin("QvGain");
    QebCtrlInternalEffect* device = loaded(plugin);
    device->setActive(true);
    ASSERT_EQ(plugin.events("ACTIVATE"), 1);
    // The device goes off and on again around the change: one DEACTIVATE, ACTIVATE from 1 to 2,
    // and active again at the end.
    EXPECT_EQ(device->restartRequested(QebCtrlInternalEffect::kLatencyChanged), kResultOk);
    EXPECT_TRUE(device->isActive());
    EXPECT_EQ(plugin.events("DEACTIVATE"), 1);
    EXPECT_EQ(plugin.events("ACTIVATE"), 2);
    device->release();
}

TEST_F(QebCtrlInternalEffectTest, CategoryFlagsComeFromTheClassCategories)
{
    struct Case
    {
        const char* module;
        uint64 flags;
    };
    // Drum gives 0x80 without the 0x200 that Instrument has when it stands alone, so a more
    // specific category replaces the general one. Several effect categories combine, as the two
    // bits of 0x4002 show, while plain Fx adds none.
    const Case cases[] = {
        {"QvEvents", 0x80},  // Instrument|Drum
        {"QvUnits", 0x200},  // Instrument alone counts as a synth
        {"QvKnobs", 0x4002}, // Fx|Reverb|Delay
        {"QvGain", 0},       // Fx
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.module);
        InstalledPlugin plugin(c.module);
        QebCtrlInternalEffect* device = loaded(plugin);
        EXPECT_EQ(device->getCategoryFlags(), c.flags);
        device->unloadPlugin();
        // The flags belong to the loaded class, so an unloaded device has none.
        EXPECT_EQ(device->getCategoryFlags(), 0u);
        device->release();
    }
}

TEST_F(QebCtrlInternalEffectTest, ActivationReachesTheOperatorAndThePlugin)
{
    InstalledPlugin plugin("QvGain");
    QebCtrlInternalEffect* device = loaded(plugin);
    device->setActive(true);
    EXPECT_EQ(plugin.events("ACTIVATE"), 1);
    EXPECT_TRUE(device->getComponent()->isActive());
    // The on switch is itself a value: writing 0 to it has to deactivate the plug-in just as
    // setActive(false) would.
    device->getOnValue().setValue(0);
    EXPECT_FALSE(device->isActive());
    EXPECT_EQ(plugin.events("DEACTIVATE"), 1);
    device->release();
}

TEST_F(QebCtrlInternalEffectTest, ClonesAreRefused)
{
    InstalledPlugin plugin("QvGain");
    QebCtrlInternalEffect* device = loaded(plugin);
    EXPECT_EQ(device->clone(), nullptr);
    device->release();
    // One TERMINATE after one release shows that the refused clone left neither a second instance
    // nor an extra reference behind.
    EXPECT_EQ(plugin.events("TERMINATE"), 1);
}

TEST_F(QebCtrlInternalEffectTest, TheRegistryMakesDevicesOfComponentClasses)
{
    // Run before the first lookup, since both registries used here are asked for something that
    // must already be registered.
    FInitializer::runAll();
    InstalledPlugin plugin("QvGain");
    // Creation by component id makes the device and loads the class in one call, unlike creation
    // by class name further down, which carries no id and so gives an empty device.
    CmObject* object = FComponentRegistry::instance()->createComponentById(nullptr, plugin.component());
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(object->isA("QebCtrlInternalEffect"));
    auto* device = static_cast<QebCtrlInternalEffect*>(object);
    EXPECT_TRUE(device->isLoaded());
    EXPECT_NE(device->getController(), nullptr);
    device->release();
    EXPECT_EQ(plugin.events("TERMINATE"), 1);

    // A class registry entry makes an empty device.
    CmObject* empty = FClassRegistry::instance()->createInstance("QebCtrlInternalEffect");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isA("QebCtrlEffect"));
    EXPECT_FALSE(static_cast<QebCtrlInternalEffect*>(empty)->isLoaded());
    empty->release();
}

TEST_F(QebCtrlInternalEffectTest, TheComponentStateGoesAndComesThroughStreams)
{
    InstalledPlugin plugin("QvGain");
    QebCtrlInternalEffect* device = loaded(plugin);
    auto* stream = new FMemoryStream;
    const float half = 0.5f;
    // For this plug-in the component state is a single four-byte float. The stream is handed over
    // as the write left it, whereas the test rewinds the saved stream itself before reading.
    stream->writeRaw(&half, 4);
    EXPECT_TRUE(device->restoreComponentState(static_cast<IBStream*>(stream)));
    // Both sides took it: the host value follows the controller.
    EXPECT_FLOAT_EQ(device->getValueByTag(QebCtrlInternalEffect::kTagBase)->getNormalized(), 0.5f);
    auto* saved = new FMemoryStream;
    EXPECT_TRUE(device->saveComponentState(static_cast<IBStream*>(saved)));
    float back = 0.0f;
    saved->rewind();
    EXPECT_EQ(saved->readRaw(&back, 4), 4);
    EXPECT_FLOAT_EQ(back, 0.5f);
    stream->release();
    saved->release();
    device->release();
}

// countBuses() takes a mask of bus kinds, so the kind is turned into its bit first.
constexpr int32 kSideChainMask = static_cast<int32>(QebMixerBusList::bitOf(QebOpBus::kSideChain));
// The hook is a plain function pointer and cannot carry an object, so the list reaches
// testBusList() through this global. It is null whenever no scope is in force.
QebMixerBusList* gTestBusList = nullptr;
QebMixerBusList* testBusList()
{
    return gTestBusList;
}

// Points the bus-list hook at `buses` until the scope ends, on every way out
// (a load that throws, a failed assertion): a later test would otherwise
// walk a list long gone.
class SideChainBusListScope
{
public:
    explicit SideChainBusListScope(QebMixerBusList& buses)
    {
        // Set before the hook is installed, so the hook has a list to return from its first call.
        // Installing returns the former source, which is kept for putting back.
        gTestBusList = &buses;
        before = QEBBusValue::setCollectionSource(testBusList);
    }
    ~SideChainBusListScope() { putBack(); }
    // A copy would put the former source back a second time, possibly while another scope is in
    // force.
    SideChainBusListScope(const SideChainBusListScope&) = delete;
    SideChainBusListScope& operator=(const SideChainBusListScope&) = delete;

    // Early, once what the test loads has taken the list.
    void putBack()
    {
        // The global also marks whether the hook is still in place. A test may call this early and
        // the destructor calls it again; the second call finds null and does nothing.
        if (!gTestBusList) return;
        QEBBusValue::setCollectionSource(before);
        gTestBusList = nullptr;
    }

private:
    QEBBusValue::CollectionSource before = nullptr;
};

TEST_F(QebCtrlInternalEffectTest, TheOperatorRegistersItsSideChainsWithTheMixersBusList)
{
    // The order of these locals matters, because they are destroyed in reverse: the device goes
    // first, then the installed plug-in, then the hook, and the bus list last, so the device can
    // still sign off from it.
    QebMixerBusList buses;
    SideChainBusListScope hook(buses);
    InstalledPlugin plugin("QvTwoAux");
    QebCtrlInternalEffect* device = loaded(plugin);
    // The device goes before the list it registered with, on every way out.
    QuivraTesting::ScopeExit releaseDevice([device] { device->release(); });
    hook.putBack();
    ASSERT_NE(device->getOperator(), nullptr);
    // The hook is already put back, so this pointer is the operator's own, taken while the plug-in
    // loaded.
    EXPECT_EQ(device->getOperator()->getBusList(), &buses);
    EXPECT_EQ(device->getOperator()->allSideChainCount(), 2);
    EXPECT_EQ(buses.countBuses(kSideChainMask), 2);
    EXPECT_TRUE(device->query("hasSidechain"));
}

TEST_F(QebCtrlInternalEffectTest, TheSideChainsLeaveTheBusListWithThePlugin)
{
    // However the plug-in goes, its side chains leave the mixer's list and
    // the operator keeps no pointer to it: a device left unloaded (after a
    // reload that failed, say) may outlive the list.
    struct Case
    {
        const char* how;
        // Returns true when the device ended up unloaded as intended. The second case expects
        // setPlugin() to fail, so it inverts the result.
        bool (*unload)(QebCtrlInternalEffect& device);
    };
    const Case cases[] = {
        {"unloaded", [](QebCtrlInternalEffect& device) { return device.unloadPlugin(); }},
        {"a class that cannot load in its place",
         [](QebCtrlInternalEffect& device) { return !device.setPlugin(FUID(1, 2, 3, 4), nullptr); }},
        {"unloaded keeping its state",
         [](QebCtrlInternalEffect& device) { return device.unloadKeepingState(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.how);
        QebMixerBusList buses;
        SideChainBusListScope hook(buses);
        InstalledPlugin plugin("QvTwoAux");
        QebCtrlInternalEffect* device = loaded(plugin);
        QuivraTesting::ScopeExit releaseDevice([device] { device->release(); });
        // Put back before unloading, so the side chains must leave through the pointer the
        // operator kept; the hook no longer leads to this list.
        hook.putBack();
        ASSERT_EQ(buses.countBuses(kSideChainMask), 2);
        ASSERT_TRUE(c.unload(*device));
        EXPECT_FALSE(device->isLoaded());
        EXPECT_EQ(buses.countBuses(kSideChainMask), 0);
        EXPECT_EQ(device->getOperator()->allSideChainCount(), 0);
        EXPECT_FALSE(device->query("hasSidechain"));
        EXPECT_EQ(device->getOperator()->getBusList(), nullptr);
    }
}

TEST_F(QebCtrlInternalEffectTest, TheSideChainSwitchReachesTheOperatorAroundADeactivation)
{
    InstalledPlugin plugin("QvTwoAux");
    QebCtrlInternalEffect* device = loaded(plugin);
    device->setActive(true);
    ASSERT_EQ(plugin.events("ACTIVATE"), 1);
    // Switched while active, the device is taken down and brought up again around the change: one
    // DEACTIVATE, and ACTIVATE goes from 1 to 2.
    device->getSideChainValue().setValue(1);
    EXPECT_TRUE(device->getOperator()->isSideChainEnabled());
    EXPECT_TRUE(device->isActive());
    EXPECT_EQ(plugin.events("DEACTIVATE"), 1);
    EXPECT_EQ(plugin.events("ACTIVATE"), 2);
    device->getSideChainValue().setValue(0);
    EXPECT_FALSE(device->getOperator()->isSideChainEnabled());
    device->release();
}

TEST_F(QebCtrlInternalEffectTest, AudioBusNamesAndActivation)
{
    InstalledPlugin plugin("QvTwoAux");
    QebCtrlInternalEffect* device = loaded(plugin);
    String name;
    // The one output bus is named after the device.
    ASSERT_TRUE(device->audioBusName(1, 0, name));
    EXPECT_EQ(std::u16string(name.text16()), u"Gain");
    // The first argument is the direction, 1 for outputs and 0 for inputs. The inputs have indexes
    // 0 to 2 with a side chain at 2, so index 3 below is past the end and is refused.
    ASSERT_TRUE(device->audioBusName(0, 2, name));
    EXPECT_EQ(std::u16string(name.text16()), u"Side 2");
    EXPECT_FALSE(device->audioBusName(0, 3, name));

    // Collects the codes the device sends to its dependents. It lives on the stack, so it must be
    // removed from the device before the test ends.
    struct Heard : CmObject
    {
        void update(CmObject*, int32 code) override { codes.push_back(code); }
        std::vector<int32> codes;
    } heard;
    device->addDependent(&heard);
    EXPECT_TRUE(device->activateAudioBus(0, 1, true));
    // Only this one code is counted, so other notifications during the call do not disturb the
    // check.
    EXPECT_EQ(std::count(heard.codes.begin(), heard.codes.end(), QebCtrlInternalEffect::kAudioBusActivated),
              1);
    device->removeDependent(&heard);
    device->unloadPlugin();
    // Without a plug-in there are no buses: activation and naming both report failure.
    EXPECT_FALSE(device->activateAudioBus(0, 1, true));
    EXPECT_FALSE(device->audioBusName(1, 0, name));
    device->release();
}

TEST_F(QebCtrlInternalEffectTest, TheContextTitleNamesTheOperatorAndThePorts)
{
    InstalledPlugin plugin("QvEvents");
    QebCtrlInternalEffect* device = loaded(plugin);
    // The context title goes in front of the device title and also reaches ports that already
    // exist. With two event buses the number stays at the end, so index 1 reads "Synth 1 - Gain -
    // 2".
    device->setContextTitle(u"Synth 1");
    EXPECT_EQ(std::u16string(device->getOperator()->getName().text16()), u"Synth 1 - Gain");
    EXPECT_EQ(userName(device->getInputPort(1, "midi")), "Synth 1 - Gain - 2");
    EXPECT_EQ(userName(device->getOutputPort(0, "midi")), "Synth 1 - Gain - 1");
    device->release();
}

TEST_F(QebCtrlInternalEffectTest, AFrozenDeviceDisablesItsParameters)
{
    InstalledPlugin plugin("QvGain");
    QebCtrlInternalEffect* device = loaded(plugin);
    UValue* gain = device->getValueByTag(QebCtrlInternalEffect::kTagBase);
    ASSERT_NE(gain, nullptr);
    // Freezing covers the plug-in's parameters and the device's own on switch. The value object
    // fetched above stays the same one and is only disabled, so unfreezing can enable it again.
    device->setFreezeLock(true);
    EXPECT_FALSE(gain->isEnabled());
    EXPECT_FALSE(device->getOnValue().isEnabled());
    device->setFreezeLock(false);
    EXPECT_TRUE(gain->isEnabled());
    device->release();
}

TEST_F(QebCtrlInternalEffectTest, TheAutomationSwitchReachesTheUnits)
{
    InstalledPlugin plugin("QvUnits");
    QebCtrlInternalEffect* device = loaded(plugin);
    QebUnitNode* filter = device->getRootUnit()->findUnitNode("2", true);
    ASSERT_NE(filter, nullptr);
    // Asked before the switch is touched, so the later refusal can only come from the switch.
    // Turning it on again brings the old answer back: the unit's own setting was overridden, not
    // lost.
    EXPECT_TRUE(filter->isAutomatable(QebCtrlInternalEffect::kTagBase + 10));
    device->setAutomationEnabled(false);
    EXPECT_FALSE(device->query("automation"));
    EXPECT_FALSE(filter->isAutomatable(QebCtrlInternalEffect::kTagBase + 10));
    device->setAutomationEnabled(true);
    EXPECT_TRUE(filter->isAutomatable(QebCtrlInternalEffect::kTagBase + 10));
    device->release();
}

TEST_F(QebCtrlInternalEffectTest, AParameterEditReachesTheController)
{
    InstalledPlugin plugin("QvGain");
    QebCtrlInternalEffect* device = loaded(plugin);
    // Edits are addressed by host tag: kTagBase becomes parameter 0 of the controller. The plug-in
    // has a single parameter, so kTagBase + 5 matches none and the edit is refused.
    EXPECT_TRUE(device->performEdit(QebCtrlInternalEffect::kTagBase, 0.25f));
    EXPECT_FLOAT_EQ(device->getController()->normalizedValue(0), 0.25f);
    EXPECT_FALSE(device->performEdit(QebCtrlInternalEffect::kTagBase + 5, 0.25f));
    EXPECT_EQ(std::u16string(device->parameterTitleOf(QebCtrlInternalEffect::kTagBase)), u"Gain");
    // An unknown tag gives null, not an empty title.
    EXPECT_EQ(device->parameterTitleOf(QebCtrlInternalEffect::kTagBase + 9), nullptr);
    device->release();
}

TEST_F(QebCtrlInternalEffectTest, AGivenNodeNameThatRegisteredPortsUseGetsAZero)
{
    InstalledPlugin plugin("QvEvents");
    // Two parents, so the devices are not siblings and the node tree sees no clash. The second
    // name is changed because the first device's ports are already registered under "Synth"; the 0
    // is added without a space, unlike the " 2" given among siblings.
    PDevice left("Left");
    PDevice right("Right");
    auto* first = new QebCtrlInternalEffect;
    left.addChild(first);
    ASSERT_TRUE(first->setPlugin(plugin.component(), "Synth"));
    auto* second = new QebCtrlInternalEffect;
    right.addChild(second);
    ASSERT_TRUE(second->setPlugin(plugin.component(), "Synth"));
    EXPECT_EQ(std::string(first->getID().text8()), "Synth");
    EXPECT_EQ(std::string(second->getID().text8()), "Synth0");
    left.removeAllChildren();
    right.removeAllChildren();
}

TEST_F(QebCtrlInternalEffectTest, TitlesAndValuesRefreshOncePerRequest)
{
    InstalledPlugin plugin("QvGain");
    QebCtrlInternalEffect* device = loaded(plugin);
    UValue* gain = device->getValueByTag(QebCtrlInternalEffect::kTagBase);
    ASSERT_NE(gain, nullptr);
    // Makes the value tell its dependents at once, so the codes can be checked right after the
    // call.
    gain->setImmediateNotify(true);
    struct Heard : CmObject
    {
        void update(CmObject*, int32 code) override { codes.push_back(code); }
        std::vector<int32> codes;
    } heard;
    gain->addDependent(&heard);
    // Changes the controller only. The host value keeps its old number until a refresh reads the
    // controller again.
    device->getController()->setNormalizedValue(0, 0.5f);
    EXPECT_EQ(device->restartRequested(QebCtrlInternalEffect::kValuesChanged |
                                       QebCtrlInternalEffect::kTitlesChanged),
              kResultOk);
    // Two flags in one request lead to one change message, not one per flag.
    EXPECT_EQ(heard.codes, std::vector<int32>{UValue::kChanged});
    EXPECT_FLOAT_EQ(gain->getNormalized(), 0.5f);
    // A change of the older program list refreshes the values too.
    device->getController()->setNormalizedValue(0, 0.25f);
    EXPECT_EQ(device->notifyProgramListChange(QebCtrlInternalEffect::kProgramListFXPL, 0), kResultOk);
    EXPECT_FLOAT_EQ(gain->getNormalized(), 0.25f);
    device->getController()->setNormalizedValue(0, 0.75f);
    // 7 is not a program list the device refreshes for, so the host value stays at 0.25 although
    // the controller already holds 0.75.
    device->notifyProgramListChange(7, 0);
    EXPECT_FLOAT_EQ(gain->getNormalized(), 0.25f);
    gain->removeDependent(&heard);
    device->release();
}

TEST_F(QebCtrlInternalEffectTest, TheDevicesOwnValuesByNameAndTag)
{
    InstalledPlugin plugin("QvGain");
    QebCtrlInternalEffect* device = loaded(plugin);
    // Addresses are compared: a path or tag must lead to the device's own value object, not to
    // another one with equal content.
    EXPECT_EQ(device->findValueByPath("activateSidechain"), &device->getSideChainValue());
    EXPECT_EQ(device->findValueByPath("inputMidiSignal"), &device->getMidiActivityValue());
    EXPECT_EQ(device->findValueByPath("on"), &device->getOnValue());
    EXPECT_EQ(device->getValueByTag(QebCtrlInternalEffect::kBypassTag), &device->getBypassValue());
    // The gain plug-in has no bypass parameter.
    EXPECT_EQ(device->getBypassValue().getTarget(), nullptr);
    EXPECT_EQ(device->perform(0, 0, 0), 2);
    device->release();
}

TEST_F(QebCtrlInternalEffectTest, AProgramStateSelectsTheProgramOfTheRootUnit)
{
    InstalledPlugin plugin("QvGain");
    QebCtrlInternalEffect* device = loaded(plugin);
    auto* empty = new FMemoryStream;
    // An empty stream holds no state to apply, so the call reports failure.
    EXPECT_FALSE(device->setProgramState(static_cast<IBStream*>(empty), 1));
    auto* state = new FMemoryStream;
    const float quarter = 0.25f;
    state->writeRaw(&quarter, 4);
    EXPECT_TRUE(device->setProgramState(static_cast<IBStream*>(state), 1));
    float gain = 0.0f;
    auto* saved = new FMemoryStream;
    // The component's state is saved and read back to show that the 0.25 really arrived in the
    // plug-in and was not just accepted.
    ASSERT_TRUE(device->saveComponentState(static_cast<IBStream*>(saved)));
    saved->rewind();
    saved->readRaw(&gain, 4);
    EXPECT_FLOAT_EQ(gain, 0.25f);
    empty->release();
    state->release();
    saved->release();
    device->release();
}

} // namespace
