// The plug-in device controller on real test bundles: loading by class,
// the two instances and their connection, node names, MIDI ports of event
// buses, unloading, restart requests, categories and the creator the
// component registry calls.

#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/plugins/device/qebparamvalue.h"
#include "audio/plugins/host/qebaudiocomponent.h"
#include "audio/standins/qebpluginfomanager.h"
#include "base/components/fcomponentregistry.h"
#include "base/object/fclass.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"
#include "model/devices/ports/pport.h"

#include "modules/testeffectprobe.h"
#include "plugintesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;
using plugintesting::InstalledPlugin;

namespace
{

class QebCtrlInternalEffectTest : public testing::Test
{
protected:
    void SetUp() override { FPreInitializer::runAll(); }

    // A new device with the class loaded, or a test failure.
    static QebCtrlInternalEffect* loaded(const InstalledPlugin& plugin, const char8* nodeName = nullptr)
    {
        auto* device = new QebCtrlInternalEffect;
        EXPECT_TRUE(device->setPlugin(plugin.component(), nodeName));
        return device;
    }

    static std::string hexOf(const FUID& uid)
    {
        char8 text[33] = {};
        uid.toString(text);
        return text;
    }

    static std::string userName(PPort* port)
    {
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
    EXPECT_EQ(device->getOperator()->getComponent(), device->getComponent());
    EXPECT_NE(device->getOperator()->getDeviceController(), nullptr);
    // The component's state reached the controller: the gain value shows it.
    EXPECT_EQ(device->parameterCount(), 1);
    UValue* gain = device->getValueByTag(QebCtrlInternalEffect::kTagBase);
    ASSERT_NE(gain, nullptr);
    EXPECT_FLOAT_EQ(gain->getNormalized(), 1.0f);

    EXPECT_TRUE(device->unloadPlugin());
    EXPECT_FALSE(device->isLoaded());
    EXPECT_EQ(device->getController(), nullptr);
    EXPECT_FALSE(device->getClassId(loadedId));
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
    QebAudioComponent* first = device->getComponent();
    EXPECT_TRUE(device->setPlugin(plugin.component(), nullptr));
    EXPECT_EQ(device->getComponent(), first);
    EXPECT_EQ(plugin.events("INITIALIZE"), 1);
    EXPECT_EQ(plugin.events("TERMINATE"), 0);
    device->release();
    EXPECT_EQ(plugin.events("TERMINATE"), 1);
}

TEST_F(QebCtrlInternalEffectTest, ACombinedObjectIsWrappedAndTerminatedOnce)
{
    InstalledPlugin plugin("QvCombined");
    QebCtrlInternalEffect* device = loaded(plugin);
    ASSERT_NE(device->getController(), nullptr);
    EXPECT_EQ(device->getController()->getPlugin(), nullptr);
    EXPECT_EQ(device->parameterCount(), 1);
    device->unloadPlugin();
    EXPECT_EQ(plugin.events("TERMINATE"), 1);
    device->release();
    EXPECT_EQ(plugin.events("TERMINATE"), 1);
}

TEST_F(QebCtrlInternalEffectTest, WithoutAControllerClassItLoadsBare)
{
    InstalledPlugin plugin("QvNoController");
    QebCtrlInternalEffect* device = loaded(plugin);
    EXPECT_TRUE(device->isLoaded());
    EXPECT_EQ(device->getController(), nullptr);
    EXPECT_EQ(device->parameterCount(), 0);
    EXPECT_EQ(device->getValueByTag(QebCtrlInternalEffect::kTagBase), nullptr);
    EXPECT_EQ(plugin.events("CONTROLLER_INITIALIZE"), 0);
    device->release();
}

TEST_F(QebCtrlInternalEffectTest, AMissingClassOrAFailingComponentLoadsNothing)
{
    InstalledPlugin failing("QvInitFails");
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
    parent.addChild(third);
    ASSERT_TRUE(third->setPlugin(plugin.component(), first->getID().text8()));
    EXPECT_EQ(std::string(third->getID().text8()), hex + "-0 2");
    parent.removeAllChildren();
    EXPECT_EQ(QebPlugInfoManager::instance().useCount(plugin.component()), 0);
}

TEST_F(QebCtrlInternalEffectTest, EventBusesBecomeMidiPortsThatUnloadingRemoves)
{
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
            EXPECT_EQ(device->findPort(nullptr, nullptr, true), device->firstMidiInput());
            EXPECT_EQ(userName(device->getOutputPort(0, "midi")), c.shown[0]);
        }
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
    const Case cases[] = {
        {QebCtrlInternalEffect::kReloadComponent, kNotImplemented},
        {QebCtrlInternalEffect::kReloadComponent | QebCtrlInternalEffect::kValuesChanged, kNotImplemented},
        {0, kNotImplemented},
        {0x20, kNotImplemented},
        {QebCtrlInternalEffect::kLatencyChanged, kResultOk},
        {QebCtrlInternalEffect::kValuesChanged | QebCtrlInternalEffect::kTitlesChanged, kResultOk},
        {QebCtrlInternalEffect::kIoChanged, kResultOk},
    };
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
    EXPECT_EQ(plugin.events("TERMINATE"), 1);
}

TEST_F(QebCtrlInternalEffectTest, TheRegistryMakesDevicesOfComponentClasses)
{
    FInitializer::runAll();
    InstalledPlugin plugin("QvGain");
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

} // namespace
