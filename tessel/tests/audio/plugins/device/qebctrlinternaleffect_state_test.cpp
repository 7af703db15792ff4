// The plug-in device in the project: the keys it writes, what a restore
// makes of them, the unloaded form and the class found by an older
// identifier.

#include "audio/buses/qebopbus.h"
#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/plugins/device/qebparamvalue.h"
#include "audio/plugins/qebopeffect.h"
#include "base/archive/fattributes.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/object/cmuid.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"
#include "model/devices/ports/pport.h"

#include "../plugintesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;
using plugintesting::InstalledPlugin;

namespace
{

class DeviceState : public testing::Test
{
protected:
    void SetUp() override { FPreInitializer::runAll(); }
    static QebCtrlInternalEffect* load(const InstalledPlugin& plugin)
    {
        auto* device = new QebCtrlInternalEffect;
        EXPECT_TRUE(device->setPlugin(plugin.component(), nullptr));
        return device;
    }
    static float gainOf(QebCtrlInternalEffect& device)
    {
        UValue* gain = device.getValueByTag(QebCtrlInternalEffect::kTagBase);
        return gain ? gain->getNormalized() : -1.0f;
    }
    static std::string userName(PPort* port)
    {
        return port ? std::string(String(port->getUserName()).text8()) : std::string("<none>");
    }
};

TEST_F(DeviceState, KeysOfALoadedDevice)
{
    InstalledPlugin plugin("QvTwoAux");
    QebCtrlInternalEffect* device = load(plugin);
    FAttributes attributes;
    ASSERT_TRUE(device->storeAttributes(attributes));
    CmObject* uid = attributes.getXmlObject("Plugin UID", "CmUID");
    ASSERT_NE(uid, nullptr);
    EXPECT_TRUE(*static_cast<CmUID*>(uid) == plugin.component());
    // One arrangement entry per audio bus.
    int32 inputs = 0;
    ASSERT_TRUE(attributes.getInt("Audio Input Count", inputs));
    EXPECT_EQ(inputs, 3);
    EXPECT_EQ(attributes.getListCount("Audio Input Arrangement"), 3);
    int32 outputs = 0;
    ASSERT_TRUE(attributes.getInt("Audio Output Count", outputs));
    EXPECT_EQ(attributes.getListCount("Audio Output Arrangement"), outputs);
    EXPECT_TRUE(attributes.hasAttribute("audioComponent"));
    EXPECT_TRUE(attributes.hasAttribute("Active"));
    EXPECT_TRUE(attributes.hasAttribute("IDString"));
    EXPECT_STREQ(attributes.getString8Ptr("Plugin Name"), String(device->getTitleString()).text8());
    EXPECT_FALSE(attributes.hasAttribute("Unload Attributes"));
    device->release();
}

TEST_F(DeviceState, SideChainEnableOnlyWhenOnAndEveryRestoreStartsWithItOff)
{
    InstalledPlugin plugin("QvTwoAux");
    QebCtrlInternalEffect* device = load(plugin);
    FAttributes off;
    device->storeAttributes(off);
    EXPECT_FALSE(off.hasAttribute("SideChain enable"));
    device->getSideChainValue().setValue(1);
    FAttributes on;
    device->storeAttributes(on);
    int32 enabled = 0;
    EXPECT_TRUE(on.getInt("SideChain enable", enabled));
    EXPECT_EQ(enabled, 1);
    device->restoreAttributes(on);
    EXPECT_EQ(device->getSideChainValue().getValue(), 0);
    device->release();
}

// One key per side-chain node with the node's bus identifier, which the
// routing of other channels names; a restore that keeps the routing (mode
// 2) leaves the nodes' identifiers alone.
TEST_F(DeviceState, SideChainNodesTakeTheirStoredIdentifiersUnlessTheModeKeepsTheRouting)
{
    InstalledPlugin plugin("QvTwoAux");
    FAttributes stored;
    int32 ids[2] = {};
    {
        QebCtrlInternalEffect* device = load(plugin);
        QebOpEffect* effect = device->getOperator();
        ASSERT_NE(effect, nullptr);
        ASSERT_EQ(effect->allSideChainCount(), 2);
        device->storeAttributes(stored);
        for (int32 i = 0; i < 2; ++i)
        {
            ids[i] = static_cast<QebOpBus*>(effect->sideChainNode(i))->getBusId();
            const std::string key = "Sidechain Bus Id " + std::to_string(i);
            int32 value = 0;
            EXPECT_TRUE(stored.getInt(key.c_str(), value)) << key;
            EXPECT_EQ(value, ids[i]) << key;
        }
        EXPECT_FALSE(stored.hasAttribute("Sidechain Bus Id 2"));
        device->release();
    }
    EXPECT_NE(ids[0], ids[1]);
    for (const int32 mode : {0, 1, 2})
    {
        SCOPED_TRACE(mode);
        QebCtrlInternalEffect* reopened = load(plugin);
        QebOpEffect* effect = reopened->getOperator();
        ASSERT_EQ(effect->allSideChainCount(), 2);
        int32 own[2] = {};
        for (int32 i = 0; i < 2; ++i)
            own[i] = static_cast<QebOpBus*>(effect->sideChainNode(i))->getBusId();
        stored.rewindLists();
        EXPECT_TRUE(reopened->restoreAttributesEx(stored, mode));
        ASSERT_EQ(effect, reopened->getOperator());
        for (int32 i = 0; i < 2; ++i)
            EXPECT_EQ(static_cast<QebOpBus*>(effect->sideChainNode(i))->getBusId(),
                      mode == 2 ? own[i] : ids[i])
                << i;
        reopened->release();
    }
}

TEST_F(DeviceState, ActiveComesBackAndItsAbsenceMeansInactive)
{
    InstalledPlugin plugin("QvGain");
    QebCtrlInternalEffect* device = load(plugin);
    device->setActive(true);
    FAttributes attributes;
    device->storeAttributes(attributes);
    auto* restored = new QebCtrlInternalEffect;
    restored->restoreAttributes(attributes);
    EXPECT_TRUE(restored->isLoaded());
    EXPECT_EQ(restored->getOnValue().getValue(), 1);
    attributes.removeAttribute("Active");
    auto* withoutActive = new QebCtrlInternalEffect;
    withoutActive->restoreAttributes(attributes);
    EXPECT_TRUE(withoutActive->isLoaded());
    EXPECT_EQ(withoutActive->getOnValue().getValue(), 0);
    EXPECT_FALSE(withoutActive->isActive());
    withoutActive->release();
    restored->setActive(false);
    restored->release();
    device->setActive(false);
    device->release();
}

// The blocks are the plug-in's own bytes: another class or an empty block
// leaves the plug-in with its defaults.
TEST_F(DeviceState, StateBlocksOfAnotherClassOrEmptyAreIgnored)
{
    InstalledPlugin plugin("QvGain");
    QebCtrlInternalEffect* device = load(plugin);
    const float defaultGain = gainOf(*device);
    struct Case
    {
        const char* what;
        CmObject* block;
    };
    const Case cases[] = {
        {"another class", new CmUID},
        {"empty", new FMemoryStream},
    };
    for (const Case& c : cases)
    {
        FAttributes attributes;
        device->storeAttributes(attributes);
        attributes.setObject("audioComponent", c.block, 1);
        attributes.removeAttribute("editController");
        auto* restored = new QebCtrlInternalEffect;
        EXPECT_TRUE(restored->restoreAttributes(attributes)) << c.what;
        EXPECT_TRUE(restored->isLoaded()) << c.what;
        EXPECT_FLOAT_EQ(gainOf(*restored), defaultGain) << c.what;
        restored->release();
    }
    device->release();
}

TEST_F(DeviceState, WithoutAClassNothingIsLoadedButTheValuesAreRestored)
{
    FAttributes attributes;
    attributes.setInt("Active", 1);
    auto* device = new QebCtrlInternalEffect;
    EXPECT_TRUE(device->restoreAttributes(attributes));
    EXPECT_FALSE(device->isLoaded());
    EXPECT_EQ(device->getOnValue().getValue(), 1);
    device->getOnValue().setValue(0);
    device->release();
}

// Unloaded, the device keeps its list, its ports and their names; saved and
// opened again it stays unloaded, and loading it again brings the state back.
TEST_F(DeviceState, UnloadSaveReopenReloadKeepsStateAndPorts)
{
    InstalledPlugin plugin("QvEvents");
    QebCtrlInternalEffect* device = load(plugin);
    ASSERT_EQ(device->countInputPorts("midi"), 2);
    const std::string firstName = userName(device->getInputPort(0, "midi"));
    EXPECT_NE(firstName, "<none>");
    ASSERT_TRUE(device->unloadKeepingState());
    EXPECT_FALSE(device->isLoaded());
    EXPECT_TRUE(device->isUnloaded());
    EXPECT_EQ(device->countInputPorts("midi"), 2);

    FAttributes saved;
    device->storeAttributes(saved);
    ASSERT_NE(saved.getSubAttributes("Unload Attributes"), nullptr);
    EXPECT_FALSE(saved.hasAttribute("Plugin UID"));

    auto* reopened = new QebCtrlInternalEffect;
    ASSERT_TRUE(reopened->restoreAttributes(saved));
    EXPECT_FALSE(reopened->isLoaded());
    EXPECT_TRUE(reopened->isUnloaded());
    FUID classId;
    EXPECT_TRUE(reopened->getClassId(classId) || classId == plugin.component());
    EXPECT_EQ(reopened->countInputPorts("midi"), 2);
    EXPECT_EQ(reopened->countOutputPorts("midi"), 2);
    EXPECT_EQ(std::string(String(reopened->getID()).text8()), std::string(String(device->getID()).text8()));
    // Saved again without loading: the same kept list.
    FAttributes again;
    reopened->storeAttributes(again);
    EXPECT_NE(again.getSubAttributes("Unload Attributes"), nullptr);

    PPort* kept = reopened->getInputPort(0, "midi");
    ASSERT_TRUE(reopened->reloadPlugin());
    EXPECT_TRUE(reopened->isLoaded());
    EXPECT_FALSE(reopened->isUnloaded());
    // The same ports, not new ones.
    EXPECT_EQ(reopened->countInputPorts("midi"), 2);
    EXPECT_EQ(reopened->getInputPort(0, "midi"), kept);
    reopened->release();
    device->release();
}

// The unloaded form keeps what kind of plug-in it was: an instrument's event
// inputs come back as its own MIDI inputs, an effect's as side-chain ports,
// after a save and reopen as before it.
TEST_F(DeviceState, UnloadedEventInputsKeepTheirKindThroughASaveAndReopen)
{
    const struct
    {
        const char* module;
        int32 kind;
        const char* port;
    } cases[] = {
        {"QvEvents", QebCtrlEffect::kSynthSlot, "virtual"},
        {"QvEvents", QebCtrlEffect::kInstrumentSlot, "virtual"},
        {"QvFxEvents", QebCtrlEffect::kEffect, "side"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.module << " kind " << c.kind);
        InstalledPlugin plugin(c.module);
        auto* device = new QebCtrlInternalEffect;
        device->setKind(c.kind);
        ASSERT_TRUE(device->setPlugin(plugin.component(), nullptr));
        ASSERT_GT(device->countInputPorts("midi"), 0);
        EXPECT_STREQ(device->getInputPort(0, "midi")->getSubType(), c.port);
        ASSERT_TRUE(device->unloadKeepingState());
        FAttributes saved;
        device->storeAttributes(saved);
        device->release();

        auto* reopened = new QebCtrlInternalEffect;
        reopened->setKind(c.kind);
        ASSERT_TRUE(reopened->restoreAttributes(saved));
        ASSERT_TRUE(reopened->isUnloaded());
        ASSERT_GT(reopened->countInputPorts("midi"), 0);
        for (int32 i = 0; i < reopened->countInputPorts("midi"); ++i)
            EXPECT_STREQ(reopened->getInputPort(i, "midi")->getSubType(), c.port) << i;
        reopened->release();
    }
}

// An identifier made from the older text form ("514542" and the old plug-in
// identifier in the next eight digits) finds the installed class of that
// plug-in, whatever the rest of the identifier holds.
TEST_F(DeviceState, OldIdentifierFindsTheInstalledClassByItsOldPluginIdentifier)
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    const FUID installed(0x51454241, 0x424344FF, 0x11111111, 0x22222222);
    char8 bytes[16];
    std::memcpy(bytes, installed.toTUID(), 16);
    ASSERT_TRUE(registry->registerComponent("Audio Module Class", "Old Friend", 0, nullptr, bytes));
    struct Case
    {
        const char* what;
        FUID stored;
        bool found;
    };
    const Case cases[] = {
        {"same old plug-in identifier", FUID(0x51454241, 0x42434400, 0x99999999, 0x12345678), true},
        {"another old plug-in identifier", FUID(0x51454241, 0x42434500, 0x11111111, 0x22222222), false},
        {"not an older identifier", FUID(0x61454241, 0x424344FF, 0x11111111, 0x22222222), false},
    };
    for (const Case& c : cases)
    {
        FUID classId = c.stored;
        FComponentDescription* description = QebCtrlInternalEffect::findClass(classId);
        EXPECT_EQ(description != nullptr, c.found) << c.what;
        if (c.found)
        {
            EXPECT_TRUE(classId == installed) << c.what;
        }
    }
    // Registered under its own identifier, the class is found as it is.
    FUID exact = installed;
    EXPECT_NE(QebCtrlInternalEffect::findClass(exact), nullptr);
}

} // namespace

namespace
{

// A class that is neither installed nor stood in for: the device stays
// empty, and saving it writes back what it was given, state blocks and all.
// A stored class that is not installed: the placeholder stands in and keeps
// the state blocks byte for byte; without a placeholder the whole list is
// kept as it came. Either way the save gives back what was stored.
TEST_F(DeviceState, AMissingClassIsSavedAsItCameWithOrWithoutThePlaceholder)
{
    for (const bool withPlaceholder : {true, false})
    {
        SCOPED_TRACE(withPlaceholder ? "placeholder" : "no placeholder");
        InstalledPlugin plugin("QvGain");
        QebCtrlInternalEffect* device = load(plugin);
        FAttributes stored;
        device->storeAttributes(stored);
        const FUID missingId(0x0BADC0DE, 0x12345678, withPlaceholder ? 0x9ABCDEF0 : 0x9ABCDEF1, 0x0F1E2D3C);
        stored.setObject("Plugin UID", new CmUID(missingId), 1);
        stored.setWideString("Plugin Name", u"Gone Away");
        const uint8 bytes[] = {1, 2, 3, 250, 0, 7};
        auto* block = new FMemoryStream;
        block->writeRaw(bytes, sizeof(bytes));
        stored.setObject("audioComponent", block, 1);

        QebCtrlInternalEffect::PlaceholderRegistrar installed = nullptr;
        if (!withPlaceholder)
        {
            // The registrar the start-up installed, taken away for this case.
            installed = QebCtrlInternalEffect::getPlaceholderRegistrar();
            QebCtrlInternalEffect::setPlaceholderRegistrar(nullptr);
        }
        auto* missing = new QebCtrlInternalEffect;
        EXPECT_TRUE(missing->restoreAttributes(stored));
        EXPECT_EQ(missing->isLoaded(), withPlaceholder);
        EXPECT_EQ(missing->isPlaceholder(), withPlaceholder);
        FAttributes saved;
        missing->storeAttributes(saved);
        if (!withPlaceholder) QebCtrlInternalEffect::setPlaceholderRegistrar(installed);

        CmObject* savedUid = saved.getXmlObject("Plugin UID", "CmUID");
        ASSERT_NE(savedUid, nullptr);
        EXPECT_TRUE(*static_cast<CmUID*>(savedUid) == missingId)
            << "the missing class is kept, not the stand-in's";
        CmObject* savedBlock = saved.getXmlObject("audioComponent", "FMemoryStream");
        ASSERT_NE(savedBlock, nullptr);
        auto* stream = static_cast<FMemoryStream*>(savedBlock);
        ASSERT_EQ(stream->getSize(), static_cast<int64>(sizeof(bytes)));
        uint8 read[sizeof(bytes)] = {};
        stream->rewind();
        EXPECT_EQ(stream->readRaw(read, sizeof(read)), static_cast<int64>(sizeof(read)));
        EXPECT_EQ(std::memcmp(read, bytes, sizeof(bytes)), 0);
        EXPECT_TRUE(saved.hasAttribute("editController"));
        missing->release();
        device->release();
    }
}

} // namespace
