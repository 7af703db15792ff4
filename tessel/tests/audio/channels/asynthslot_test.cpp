// Instrument slots and the slot folders that hold plug-ins: creating a
// plug-in by class, the synth channels of an instrument's outputs, the
// automation enables and freeze players, and the folder's reset and its
// stored forms (attributes and binary), including a plug-in that is gone.
#include "audio/buses/qebopfreezeplayer.h"
#include "audio/channels/asynthslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/plugins/qebpluginregistry.h"
#include "base/archive/fattributes.h"
#include "base/notify/fdependencies.h"
#include "base/object/cmref.h"
#include "base/streams/fmemorystream.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "storage/archive/fsimplearchive.h"
#include "tessel/tests/audio/support/qebtestenginestate.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{

std::string plugSlotText(const Veltraxon::ConstString& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

bool plugSlotRestore(QebCtrlEffect& plugin, std::vector<uint8> bytes)
{
    FMemoryStream stream(bytes.data(), static_cast<int32>(bytes.size()));
    return plugin.restoreState(stream);
}

class PlugSlotMessages : public CmObject
{
public:
    CmObject* clone() const override { return nullptr; }
    void update(CmObject*, int32 code) override { codes.push_back(code); }
    std::vector<int32> codes;
};

// A rack as the start-up makes it: "Qeb Instruments" with instrument slots.
ASlotFolder* plugSlotMakeRack(int32 count = QEBMixerDevice::kRackSlotCount)
{
    auto* rack = new ASlotFolder("Qeb Instruments");
    for (int32 i = 0; i < count; ++i)
        rack->addSlot(new ASynthSlot);
    return rack;
}

// Leaves the plug-in registry and the engine state as found; a bare mixer
// device is the global one, so that slots can make synth channels.
class ASynthSlotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.emplace();
        device = new QEBMixerDevice;
        QEBMixerDevice::setInstance(device);
    }
    void TearDown() override
    {
        FDependencies::instance()->flushDeferred(device);
        device->releaseRef();
        engine.reset();
        registry.restoreState(saved);
    }

    QebPluginRegistry& registry = QebPluginRegistry::instance();
    QebPluginRegistry::State saved = QebPluginRegistry::instance().saveState();
    std::optional<QebTestEngineState> engine;
    QEBMixerDevice* device = nullptr;
};

} // namespace

TEST_F(ASynthSlotTest, CreatingAPluginByClassPutsItsDeviceAndOperatorIn)
{
    const CmRef<APluginSlot> slot(new APluginSlot);
    PlugSlotMessages messages;
    slot->addDependent(&messages);

    EXPECT_EQ(slot->createPlugin("NotInstalled"), nullptr);
    EXPECT_FALSE(slot->hasPlugin());
    EXPECT_EQ(slot->getPluginDevice(), nullptr);

    QebCtrlEffect* plugin = slot->createPlugin(QebPluginRegistry::kTestPluginClass);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(slot->getPluginDevice(), plugin);
    EXPECT_EQ(slot->getDevice(), plugin);
    ASSERT_TRUE(slot->hasPlugin());
    EXPECT_TRUE(slot->getOperator()->isA("QebOpEffect"));

    // An unknown class leaves the plug-in there alone.
    EXPECT_EQ(slot->createPlugin("NotInstalled"), nullptr);
    EXPECT_EQ(slot->getPluginDevice(), plugin);

    // A second plug-in replaces the first: out (1007, 1008), then in
    // (1006); each is switched on (the device's 1028 and 1029 as 1009 and 1010).
    QebCtrlEffect* second = slot->createPlugin(QebPluginRegistry::kTestPluginClass);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, plugin);
    const std::vector<int32> expected = {1006, 1009, 1010, 1007, 1008, 1006, 1009, 1010};
    EXPECT_EQ(messages.codes, expected);
    slot->removeDependent(&messages);
}

TEST_F(ASynthSlotTest, OutputsTakeTheirChannelsAndRefuseBadOnes)
{
    const CmRef<ASynthSlot> slot(new ASynthSlot);
    // Readers tell instrument slots from inserts by class name.
    EXPECT_TRUE(slot->isA("ASynthSlot"));
    EXPECT_TRUE(slot->isA("APluginSlot"));
    EXPECT_FALSE(CmRef<APluginSlot>(new APluginSlot)->isA("ASynthSlot"));
    EXPECT_EQ(slot->countOutputs(), 0);
    QebCtrlEffect* instrument = slot->createPlugin(QebPluginRegistry::kTestInstrumentClass);
    ASSERT_NE(instrument, nullptr);
    // The test instrument has two outputs.
    EXPECT_EQ(slot->countOutputs(), 2);

    auto* first = new QEBSynthChannel(u"Synth", device);
    auto* second = new QEBSynthChannel(u"Synth 2", device);
    const CmRef<QEBSynthChannel> holdFirst(first);
    const CmRef<QEBSynthChannel> holdSecond(second);

    struct Case
    {
        const char* what;
        int32 output;
        QEBSynthChannel* channel;
        bool accepted;
    };
    const Case cases[] = {
        {"first output", 0, first, true},
        {"again the same", 0, first, true},
        {"same channel at another output", 1, first, false},
        {"negative output", -1, second, false},
        {"past the last output", ASynthSlot::kMaxOutputs, second, false},
        {"no channel", 2, nullptr, false},
        {"an output past the operator's", 4, second, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(slot->attachChannel(c.output, c.channel), c.accepted) << c.what;

    EXPECT_EQ(slot->getSynthChannel(0), first);
    EXPECT_EQ(slot->getSynthChannel(1), nullptr);
    EXPECT_EQ(slot->getSynthChannel(4), second);
    EXPECT_EQ(slot->getSynthChannel(-1), nullptr);
    EXPECT_EQ(slot->getSynthChannel(99), nullptr);
    // Outputs reach as far as the highest attached one.
    EXPECT_EQ(slot->countOutputs(), 5);
    EXPECT_TRUE(slot->ownsChannel(first));
    EXPECT_TRUE(slot->ownsChannel(second));
    EXPECT_FALSE(slot->ownsChannel(nullptr));
    // The channels know their instrument's device.
    EXPECT_EQ(first->getInstrumentDevice(), instrument);

    EXPECT_TRUE(slot->detachChannel(second));
    EXPECT_FALSE(slot->detachChannel(second));
    EXPECT_FALSE(slot->ownsChannel(second));
    EXPECT_EQ(slot->countOutputs(), 2);
    EXPECT_EQ(second->getInstrumentDevice(), nullptr);

    // Taking the instrument out deactivates its outputs: no channel points
    // at it or stays its output, and the next instrument gets its own.
    slot->removePlugin();
    EXPECT_EQ(first->getInstrumentDevice(), nullptr);
    EXPECT_FALSE(slot->ownsChannel(first));
    QebCtrlEffect* again = slot->createPlugin(QebPluginRegistry::kTestInstrumentClass);
    ASSERT_NE(slot->getSynthChannel(0), nullptr);
    EXPECT_NE(slot->getSynthChannel(0), first);
    EXPECT_EQ(slot->getSynthChannel(0)->getInstrumentDevice(), again);
}

TEST_F(ASynthSlotTest, AChannelThatGoesIsForgottenBySlot)
{
    const CmRef<ASynthSlot> slot(new ASynthSlot);
    auto* channel = new QEBSynthChannel(u"Synth", device);
    ASSERT_TRUE(slot->attachChannel(1, channel));
    channel->releaseRef();
    // No dangling output: the slot heard the channel go.
    EXPECT_EQ(slot->getSynthChannel(1), nullptr);
    EXPECT_EQ(slot->countOutputs(), 0);
    EXPECT_FALSE(slot->ownsChannel(channel));
}

TEST_F(ASynthSlotTest, ActivatingAnOutputMakesOneSynthChannelOfTheMixer)
{
    const CmRef<ASynthSlot> slot(new ASynthSlot);
    // Loading the instrument activated its output 0.
    slot->createPlugin(QebPluginRegistry::kTestInstrumentClass);
    EXPECT_EQ(device->countChannelsOfKind(PMixerChannel::kSynth), 1);
    QEBSynthChannel* channel = slot->activateOutput(1);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(device->countChannelsOfKind(PMixerChannel::kSynth), 2);
    EXPECT_EQ(slot->getSynthChannel(1), channel);
    EXPECT_TRUE(slot->ownsChannel(channel));
    EXPECT_EQ(channel->getInstrumentDevice(), slot->getDevice());
    // A second activation hands out the same channel.
    EXPECT_EQ(slot->activateOutput(1), channel);
    EXPECT_EQ(device->countChannelsOfKind(PMixerChannel::kSynth), 2);
    EXPECT_EQ(slot->activateOutput(-1), nullptr);
    EXPECT_EQ(slot->activateOutput(ASynthSlot::kMaxOutputs), nullptr);
    EXPECT_EQ(device->countChannelsOfKind(PMixerChannel::kSynth), 2);

    // Without a mixer device nothing can be made.
    QEBMixerDevice::setInstance(nullptr);
    EXPECT_EQ(slot->activateOutput(2), nullptr);
    QEBMixerDevice::setInstance(device);
    EXPECT_EQ(device->findSynthSlotOf(channel), nullptr); // the bare device has no rack
}

TEST_F(ASynthSlotTest, EnablesFreezePlayersAndResetReturnToAnEmptySlot)
{
    const CmRef<ASynthSlot> slot(new ASynthSlot);
    EXPECT_EQ(slot->getReadEnable()->getTag(), 4014);
    EXPECT_EQ(slot->getWriteEnable()->getTag(), 4013);
    EXPECT_EQ(slot->getReadEnable()->getValue(), 1);
    EXPECT_EQ(slot->getWriteEnable()->getValue(), 1);

    auto* high = new QebOpFreezePlayer(u"output 4");
    auto* low = new QebOpFreezePlayer(u"output 2");
    EXPECT_TRUE(slot->setFreezePlayer(3, high));
    EXPECT_TRUE(slot->setFreezePlayer(1, low));
    EXPECT_FALSE(slot->setFreezePlayer(-1, low));
    EXPECT_FALSE(slot->setFreezePlayer(ASynthSlot::kMaxOutputs, low));
    EXPECT_EQ(slot->countFreezePlayers(), 2);
    // In output order.
    EXPECT_EQ(slot->getFreezePlayer(0), low);
    EXPECT_EQ(slot->getFreezePlayer(1), high);
    EXPECT_EQ(slot->getFreezePlayer(2), nullptr);
    EXPECT_EQ(slot->getFreezePlayer(-1), nullptr);
    // Players without a stream play no file.
    EXPECT_FALSE(slot->hasFreezeFiles());
    // Taking one away.
    EXPECT_TRUE(slot->setFreezePlayer(3, nullptr));
    EXPECT_EQ(slot->countFreezePlayers(), 1);
    EXPECT_EQ(slot->getFreezePlayer(0), low);
    high->releaseRef();

    slot->createPlugin(QebPluginRegistry::kTestInstrumentClass);
    auto* channel = new QEBSynthChannel(u"Synth", device);
    const CmRef<QEBSynthChannel> holdChannel(channel);
    slot->attachChannel(0, channel);
    slot->getReadEnable()->setValue(0);
    slot->getWriteEnable()->setValue(0);
    slot->getOnValue().setValue(0);
    slot->setActive(false);

    // The slot holds its own reference to the player until the reset.
    low->retain();
    const uint32 before = low->getRefCount();
    slot->reset();
    EXPECT_EQ(low->getRefCount(), before - 1);
    low->releaseRef();
    low->releaseRef();

    EXPECT_FALSE(slot->hasPlugin());
    EXPECT_EQ(slot->countOutputs(), 0);
    EXPECT_FALSE(slot->ownsChannel(channel));
    EXPECT_EQ(channel->getInstrumentDevice(), nullptr);
    EXPECT_EQ(slot->countFreezePlayers(), 0);
    EXPECT_EQ(slot->getReadEnable()->getValue(), 1);
    EXPECT_EQ(slot->getWriteEnable()->getValue(), 1);
    // The on switch is the plug-in's: an empty slot has none.
    EXPECT_EQ(slot->getOnValue().getTarget(), nullptr);
    EXPECT_TRUE(slot->isActive());
}

TEST_F(ASynthSlotTest, FolderResetEmptiesEverySlotAndSwitchesThemOn)
{
    const CmRef<ASlotFolder> inserts(new ASlotFolder("Inserts"));
    for (int32 i = 0; i < 3; ++i)
        inserts->addSlot(new APluginSlot);
    inserts->addSlot(new ASendSlot);
    for (int32 i = 0; i < 3; ++i)
    {
        auto* slot = static_cast<APluginSlot*>(inserts->slotAt(i));
        slot->createPlugin(QebPluginRegistry::kTestPluginClass);
        slot->getOnValue().setValue(0);
    }
    inserts->getBypassValue().setValue(1);
    inserts->reset();
    for (int32 i = 0; i < 3; ++i)
    {
        auto* slot = static_cast<APluginSlot*>(inserts->slotAt(i));
        EXPECT_FALSE(slot->hasPlugin()) << i;
        EXPECT_TRUE(slot->isActive()) << i;
    }
    EXPECT_EQ(inserts->getBypassValue().getValue(), 0);
    EXPECT_EQ(inserts->countSlots(), 4);
}

TEST_F(ASynthSlotTest, AStoredRackComesBackWithItsPluginsStatesNamesAndOnStates)
{
    const CmRef<ASlotFolder> rack(plugSlotMakeRack());
    auto* synthSlot = static_cast<ASynthSlot*>(rack->slotAt(3));
    QebCtrlEffect* synth = synthSlot->createPlugin(QebPluginRegistry::kTestInstrumentClass);
    ASSERT_TRUE(plugSlotRestore(*synth, {4, 5, 6}));
    synth->setPluginName(u"Lead");
    auto* lastSlot = static_cast<ASynthSlot*>(rack->slotAt(63));
    QebCtrlEffect* last = lastSlot->createPlugin(QebPluginRegistry::kTestPluginClass);
    ASSERT_TRUE(plugSlotRestore(*last, {}));
    lastSlot->getOnValue().setValue(0);
    rack->getBypassValue().setValue(1);

    FAttributes stored;
    ASSERT_TRUE(rack->storePluginRecords(stored));

    const CmRef<ASlotFolder> fresh(plugSlotMakeRack());
    ASSERT_TRUE(fresh->restorePluginRecords(stored));
    int32 filled = 0;
    for (int32 i = 0; i < fresh->countSlots(); ++i)
        if (static_cast<APluginSlot*>(fresh->slotAt(i))->hasPlugin()) ++filled;
    EXPECT_EQ(filled, 2);
    auto* back = static_cast<APluginSlot*>(fresh->slotAt(3))->getPluginDevice();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getClassId(), QebPluginRegistry::kTestInstrumentClass);
    EXPECT_EQ(back->getState(), (std::vector<uint8>{4, 5, 6}));
    EXPECT_EQ(plugSlotText(back->getPluginName()), "Lead");
    EXPECT_EQ(static_cast<APluginSlot*>(fresh->slotAt(3))->getOnValue().getValue(), 1);
    auto* lastBack = static_cast<APluginSlot*>(fresh->slotAt(63));
    ASSERT_NE(lastBack->getPluginDevice(), nullptr);
    EXPECT_EQ(lastBack->getOnValue().getValue(), 0);
    EXPECT_EQ(fresh->getBypassValue().getValue(), 1);
}

TEST_F(ASynthSlotTest, AStoredPluginWhoseClassIsGoneComesBackAsAPlaceholderWithItsState)
{
    ASSERT_TRUE(registry.registerClass("SoonGoneSynth", "Soon Gone", true));
    const CmRef<ASlotFolder> rack(plugSlotMakeRack(4));
    QebCtrlEffect* synth = static_cast<APluginSlot*>(rack->slotAt(2))->createPlugin("SoonGoneSynth");
    ASSERT_NE(synth, nullptr);
    const std::vector<uint8> state = {QebPluginRegistry::kUnreadableStateByte - 1, 42};
    ASSERT_TRUE(plugSlotRestore(*synth, state));
    FAttributes stored;
    ASSERT_TRUE(rack->storePluginRecords(stored));
    registry.unregisterClass("SoonGoneSynth");

    const CmRef<ASlotFolder> fresh(plugSlotMakeRack(4));
    EXPECT_TRUE(fresh->restorePluginRecords(stored));
    QebCtrlEffect* back = static_cast<APluginSlot*>(fresh->slotAt(2))->getPluginDevice();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getState(), state);
    EXPECT_STREQ(registry.getCategory("SoonGoneSynth"), "Missing|Instrument");

    // Storing the placeholder again hands the same state on.
    FAttributes again;
    ASSERT_TRUE(fresh->storePluginRecords(again));
    const CmRef<ASlotFolder> third(plugSlotMakeRack(4));
    EXPECT_TRUE(third->restorePluginRecords(again));
    EXPECT_EQ(static_cast<APluginSlot*>(third->slotAt(2))->getPluginDevice()->getState(), state);
}

// A rack instrument's name is its plug-in's and its slot's number; a
// placeholder for a plug-in that has gone is named after the stored name,
// which carries the number already, and is not numbered twice.
TEST_F(ASynthSlotTest, ARackInstrumentsNameIsNumberedOnceAlsoWhenItsPluginIsGone)
{
    ASSERT_TRUE(registry.registerClass("SoonGoneSynth", "Soon Gone", true));
    const CmRef<ASlotFolder> rack(plugSlotMakeRack(4));
    auto* slot = static_cast<ASynthSlot*>(rack->slotAt(2));
    QebCtrlEffect* synth = slot->createPlugin("SoonGoneSynth");
    ASSERT_NE(synth, nullptr);
    // As a load into the rack names it, with the rack's empty channel name.
    slot->setChannelName(Veltraxon::String(u""));
    EXPECT_EQ(plugSlotText(synth->getTitleString()), "SoonGoneSynth 3");
    FAttributes stored;
    ASSERT_TRUE(rack->storePluginRecords(stored));
    registry.unregisterClass("SoonGoneSynth");

    const CmRef<ASlotFolder> fresh(plugSlotMakeRack(4));
    EXPECT_TRUE(fresh->restorePluginRecords(stored));
    auto* back = static_cast<ASynthSlot*>(fresh->slotAt(2));
    ASSERT_NE(back->getPluginDevice(), nullptr);
    EXPECT_STREQ(registry.getCategory("SoonGoneSynth"), "Missing|Instrument");
    back->setChannelName(Veltraxon::String(u""));
    EXPECT_EQ(plugSlotText(back->getPluginDevice()->getTitleString()), "SoonGoneSynth 3");
}

TEST_F(ASynthSlotTest, StoredEntriesForSlotsTheFolderLacksFailButTheOthersComeBack)
{
    const CmRef<ASlotFolder> big(plugSlotMakeRack(8));
    static_cast<APluginSlot*>(big->slotAt(1))->createPlugin(QebPluginRegistry::kTestInstrumentClass);
    static_cast<APluginSlot*>(big->slotAt(7))->createPlugin(QebPluginRegistry::kTestInstrumentClass);
    FAttributes stored;
    ASSERT_TRUE(big->storePluginRecords(stored));

    const CmRef<ASlotFolder> small(plugSlotMakeRack(4));
    EXPECT_FALSE(small->restorePluginRecords(stored));
    EXPECT_TRUE(static_cast<APluginSlot*>(small->slotAt(1))->hasPlugin());
}

TEST_F(ASynthSlotTest, TheBinaryFormRoundTripsAndHostileStreamsFailCleanly)
{
    const CmRef<ASlotFolder> rack(plugSlotMakeRack(8));
    QebCtrlEffect* synth =
        static_cast<APluginSlot*>(rack->slotAt(5))->createPlugin(QebPluginRegistry::kTestInstrumentClass);
    ASSERT_TRUE(plugSlotRestore(*synth, {9, 8, 7, 6}));
    static_cast<APluginSlot*>(rack->slotAt(5))->getOnValue().setValue(0);
    static_cast<APluginSlot*>(rack->slotAt(0))->createPlugin(QebPluginRegistry::kTestPluginClass);

    FMemoryStream stream;
    {
        FSimpleArchive writing(&stream, true);
        ASSERT_TRUE(rack->writeBinary(writing));
    }
    const std::vector<uint8> bytes(static_cast<const uint8*>(stream.getData()),
                                   static_cast<const uint8*>(stream.getData()) + stream.getSize());

    {
        FMemoryStream input(const_cast<uint8*>(bytes.data()), static_cast<int32>(bytes.size()));
        FSimpleArchive reading(&input, false);
        const CmRef<ASlotFolder> fresh(plugSlotMakeRack(8));
        ASSERT_TRUE(fresh->readBinary(reading));
        auto* back = static_cast<APluginSlot*>(fresh->slotAt(5));
        ASSERT_NE(back->getPluginDevice(), nullptr);
        EXPECT_EQ(back->getPluginDevice()->getState(), (std::vector<uint8>{9, 8, 7, 6}));
        EXPECT_EQ(back->getOnValue().getValue(), 0);
        EXPECT_TRUE(static_cast<APluginSlot*>(fresh->slotAt(0))->hasPlugin());
        EXPECT_EQ(input.tell(), static_cast<int64>(bytes.size()));
    }

    // Every cut of the stream fails without a crash; a cut inside the
    // second record's state leaves that slot without the broken state.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
    {
        std::vector<uint8> shorter(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        FMemoryStream input(shorter.data(), static_cast<int32>(shorter.size()));
        FSimpleArchive reading(&input, false);
        const CmRef<ASlotFolder> fresh(plugSlotMakeRack(8));
        EXPECT_FALSE(fresh->readBinary(reading)) << cut;
        if (auto* plugin = static_cast<APluginSlot*>(fresh->slotAt(5))->getPluginDevice())
        {
            EXPECT_TRUE(plugin->getState().empty()) << cut;
        }
    }

    // A count beyond the folder's slots, or a negative one, is refused.
    for (int32 count : {-1, 9})
    {
        FMemoryStream input;
        input.writeInt32(count);
        input.seek(0, 0);
        FSimpleArchive reading(&input, false);
        const CmRef<ASlotFolder> fresh(plugSlotMakeRack(8));
        EXPECT_FALSE(fresh->readBinary(reading)) << count;
    }
}

TEST_F(ASynthSlotTest, AnInstrumentInAnyRackSlotComesBackFromTheBinaryForm)
{
    // The rack has 64 slots; the binary form must read back every slot it
    // writes, not only those an older record's index bound allows.
    for (int32 index : {0, 32, 33, QEBMixerDevice::kRackSlotCount - 1})
    {
        const CmRef<ASlotFolder> rack(plugSlotMakeRack());
        QebCtrlEffect* synth = static_cast<APluginSlot*>(rack->slotAt(index))
                                   ->createPlugin(QebPluginRegistry::kTestInstrumentClass);
        ASSERT_TRUE(plugSlotRestore(*synth, {1, 2, 3}));
        FMemoryStream stream;
        {
            FSimpleArchive writing(&stream, true);
            ASSERT_TRUE(rack->writeBinary(writing)) << index;
        }
        stream.seek(0, 0);
        FSimpleArchive reading(&stream, false);
        const CmRef<ASlotFolder> fresh(plugSlotMakeRack());
        ASSERT_TRUE(fresh->readBinary(reading)) << index;
        QebCtrlEffect* back = static_cast<APluginSlot*>(fresh->slotAt(index))->getPluginDevice();
        ASSERT_NE(back, nullptr) << index;
        EXPECT_EQ(back->getState(), (std::vector<uint8>{1, 2, 3})) << index;
    }

    // An index past the folder's slots is still refused.
    FMemoryStream hostile;
    hostile.writeInt32(1);
    hostile.writeInt32(8);
    hostile.writeInt32(2);
    hostile.writeRaw("x", 2);
    hostile.writeInt16(0);
    hostile.writeInt16(0);
    hostile.writeInt16(1);
    hostile.writeInt32(0);
    hostile.seek(0, 0);
    FSimpleArchive reading(&hostile, false);
    const CmRef<ASlotFolder> small(plugSlotMakeRack(8));
    EXPECT_FALSE(small->readBinary(reading));
}

TEST_F(ASynthSlotTest, AChannelTheMixerRemovesLeavesItsSlotEvenWhileSomeoneHoldsIt)
{
    const CmRef<ASynthSlot> slot(new ASynthSlot);
    slot->createPlugin(QebPluginRegistry::kTestInstrumentClass);
    QEBSynthChannel* channel = slot->activateOutput(0);
    ASSERT_NE(channel, nullptr);
    // A view or a pending notice may keep the channel alive past removal.
    channel->retain();
    const CmRef<QEBSynthChannel> held(channel);
    ASSERT_TRUE(device->removeMixerChannel(channel));
    ASSERT_EQ(device->countChannelsOfKind(PMixerChannel::kSynth), 0);

    EXPECT_EQ(slot->getSynthChannel(0), nullptr);
    EXPECT_FALSE(slot->ownsChannel(channel));
    EXPECT_EQ(channel->getInstrumentDevice(), nullptr);
    // The output gets a channel of the mixer again, not the removed one.
    QEBSynthChannel* again = slot->activateOutput(0);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, channel);
    EXPECT_EQ(device->countChannelsOfKind(PMixerChannel::kSynth), 1);
}
