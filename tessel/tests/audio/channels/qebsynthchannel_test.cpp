// The synth channel: its own instrument bus, the paths it answers and
// refuses, finding its rack slot, and the legacy freeze player it carries
// until the slot takes it over, also from the channel's older binary form.
#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopfreezeplayer.h"
#include "audio/channels/asynthslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebinstrumentchannel.h"
#include "audio/files/audiofile.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/plugins/qebpluginregistry.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/archive/fnewarchive.h"
#include "base/files/fnpath.h"
#include "base/notify/fdependencies.h"
#include "base/object/cmref.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"
#include "storage/archive/fsimplearchive.h"
#include "tessel/tests/audio/channels/synthslotrecords.h"
#include "tessel/tests/audio/support/qebtestenginestate.h"

#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{

// Every test gets its own engine state and a freshly built mixer device. The order in SetUp
// matters: engine first, then initializers and registrars, then the device. TearDown undoes it in
// reverse.
class SynthChannelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.emplace();
        FInitializer::runAll();
        FHostClasses::runRegistrars();
        ASSERT_NE(engine->root(), nullptr);
        // Saved after the initializers and registrars have run, so restoring it in TearDown keeps
        // what they registered and drops only what a test or the device added.
        registry = QebPluginRegistry::instance().saveState();
        device = new QEBMixerDevice;
        device->build();
        ASSERT_EQ(QEBMixerDevice::getInstance(), device);
        ASSERT_NE(device->getInstrumentRack(), nullptr);
    }
    void TearDown() override
    {
        device->closeLoadProgress();
        // Has to come before releaseRef, because the call is given the device pointer and that may
        // dangle once the reference is returned.
        FDependencies::instance()->flushDeferred(device);
        device->releaseRef();
        QebPluginRegistry::instance().restoreState(registry);
        // Goes last, so that the device is released and the registry restored while the engine
        // state still exists.
        engine.reset();
    }

    ASynthSlot* rackSlot(int32 index) const { return device->getSynthSlot(index); }

    // Optional, so that SetUp and TearDown decide when the state begins and ends, rather than the
    // fixture's constructor and destructor.
    std::optional<QebTestEngineState> engine;
    QebPluginRegistry::State registry;
    // Holds the reference that came with new; TearDown returns it.
    QEBMixerDevice* device = nullptr;
};

} // namespace

TEST_F(SynthChannelTest, ItsInputIsAnInstrumentBusOfItsOwnAndItPlaysToTheDefaultOutput)
{
    CmRef<QEBSynthChannel> channel(new QEBSynthChannel(u"Synth", device));
    ASSERT_NE(channel->getInputBus(), nullptr);
    EXPECT_EQ(channel->getInputBus()->getBusKind(), QebOpBus::kInstrument);
    EXPECT_EQ(channel->getKind(), PMixerChannel::kSynth);
    EXPECT_EQ(channel->getInputBusValue().getRole(), QEBBusValue::kNotRoutable);
    EXPECT_EQ(channel->getOutputBusValue().getRole(), QEBBusValue::kSynthOutput);
    EXPECT_EQ(channel->getOutputBus(), device->getDefaultOutputBus());
    ASSERT_NE(channel->getInserts(), nullptr);
    EXPECT_EQ(channel->getInserts()->countSlots(), 3);
    EXPECT_EQ(channel->getSends()->countSlots(), 2);

    // The instrument track's channel is one of kind 4.
    CmRef<QebInstrumentChannel> track(new QebInstrumentChannel(u"Piano", device, nullptr));
    // The instrument channel counts as a synth channel by class but reports a kind of its own, so
    // code that tests the kind must handle both.
    EXPECT_TRUE(track->isA("QEBSynthChannel"));
    EXPECT_EQ(track->getKind(), PMixerChannel::kInstrument);
    ASSERT_NE(track->getInputBus(), nullptr);
}

TEST_F(SynthChannelTest, RecordAndMonitorAreAbsentWhileTheChannelsOtherPathsRemain)
{
    CmRef<QEBSynthChannel> channel(new QEBSynthChannel(u"Synth", device));
    CmRef<QEBGroupChannel> plain(new QEBGroupChannel(u"Group", device));
    for (const char8* path : {"recordEnable", "monitor"})
        EXPECT_EQ(channel->findValueByPath(path), nullptr) << path;
    // Only presence is compared, and with a group channel on the same device: a path that the
    // plain channel does not answer need not be answered here either.
    for (const char8* path : {"mute", "solo", "volume", "eqs/band2:gain", "inserts/slot1:on"})
        EXPECT_EQ(channel->findValueByPath(path) != nullptr, plain->findValueByPath(path) != nullptr) << path;
    // The comparison above would also pass if both channels answered nothing, so one path is
    // required outright.
    EXPECT_NE(channel->findValueByPath("mute"), nullptr);
}

TEST_F(SynthChannelTest, EditSynthIsTheRackSlotsEditOnlyForAChannelOfTheRack)
{
    // The second slot is used on purpose: a lookup that stopped at the first slot would return the
    // wrong slot and index 0.
    ASynthSlot* second = rackSlot(1);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second->createPlugin(QebPluginRegistry::kTestInstrumentClass), nullptr);
    QEBSynthChannel* channel = second->getOutputChannel(0);
    ASSERT_NE(channel, nullptr);

    // Starts at a value no slot has, so a lookup that forgets to write the index is noticed.
    int32 index = -1;
    EXPECT_EQ(channel->findInstrumentSlot(&index), second);
    EXPECT_EQ(index, 1);
    UValue* edit = channel->findValueByPath("editSynth");
    ASSERT_NE(edit, nullptr);
    // Compares pointers: the channel must hand out the slot's own value object, not an equal one.
    EXPECT_EQ(edit, second->findValueByPath("edit"));
    EXPECT_NE(edit, rackSlot(0)->findValueByPath("edit"));

    // Outside the rack the channel model answers.
    CmRef<QEBSynthChannel> loose(new QEBSynthChannel(u"Loose", device));
    EXPECT_EQ(loose->findInstrumentSlot(&index), nullptr);
    // The qualified call skips the synth channel's override and asks the base class directly, so
    // the two must agree whatever the base answers, null included.
    EXPECT_EQ(loose->findValueByPath("editSynth"), loose->QEBChannel::findValueByPath("editSynth"));
}

TEST_F(SynthChannelTest, TheLegacyFreezePlayerIsSharedByACopyAndHandedOverOnce)
{
    // A default channel holds nothing to release.
    {
        CmRef<QEBSynthChannel> bare(new QEBSynthChannel);
        EXPECT_EQ(bare->getLegacyFreezePlayer(), nullptr);
        EXPECT_EQ(bare->takeLegacyFreezePlayer(), nullptr);
    }

    // The older binary form holds the player as an archived object.
    FMemoryStream stored;
    {
        // Declared before the archive, so it outlives it; the archive may refer to written objects
        // until it ends. It reports the freeze player's class record, which makes the reader
        // create a real QebOpFreezePlayer.
        synthslotrecords::LegacyPlayerBytes written;
        FNewArchive writing(&stored, true);
        ASSERT_TRUE(writing.writeObject(&written));
    }
    auto readInto = [&](QEBSynthChannel& channel)
    {
        // Each read rewinds and uses a new archive, so that its class and object tables start
        // empty, as the writer's did.
        stored.seek(0, 0);
        FNewArchive reading(&stored, false);
        return channel.readLegacyFreezePlayer(reading);
    };

    // Releases the copy first, then the original first: the shared player must survive either
    // order.
    for (bool copyFirst : {true, false})
    {
        auto* channel = new QEBSynthChannel;
        ASSERT_TRUE(readInto(*channel));
        QebOpFreezePlayer* player = channel->getLegacyFreezePlayer();
        ASSERT_NE(player, nullptr);
        // CmRef takes over a reference without adding one, so the addRef below supplies the one it
        // will release. The count is then 2, for channel and watch, and cloning makes it 3.
        const CmRef<QebOpFreezePlayer> watch(player);
        player->addRef();
        auto* copy = static_cast<QEBSynthChannel*>(channel->clone());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->getLegacyFreezePlayer(), player);
        EXPECT_EQ(player->getRefCount(), 3);
        (copyFirst ? copy : channel)->releaseRef();
        EXPECT_EQ(player->getRefCount(), 2);
        (copyFirst ? channel : copy)->releaseRef();
        EXPECT_EQ(player->getRefCount(), 1);
    }

    // Taken, the player is the caller's and the channel releases nothing.
    auto* channel = new QEBSynthChannel;
    ASSERT_TRUE(readInto(*channel));
    QebOpFreezePlayer* taken = channel->takeLegacyFreezePlayer();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(channel->takeLegacyFreezePlayer(), nullptr);
    channel->releaseRef();
    // The channel's single reference moved to the caller: taking added none, and destroying the
    // channel dropped none.
    EXPECT_EQ(taken->getRefCount(), 1);
    taken->releaseRef();

    // Anything but a freeze player is refused.
    FMemoryStream other;
    {
        auto* path = new FNPath(u"/project/Freeze/take.wav", FPath::kFile);
        CmRef<AudioFile> file(new AudioFile(path));
        path->releaseRef();
        FNewArchive writing(&other, true);
        // A well-formed object of another class, so the refusal below comes from its type and not
        // from damaged data.
        ASSERT_TRUE(writing.writeObject(file.get()));
    }
    other.seek(0, 0);
    FNewArchive reading(&other, false);
    CmRef<QEBSynthChannel> refusing(new QEBSynthChannel);
    EXPECT_FALSE(refusing->readLegacyFreezePlayer(reading));
    EXPECT_EQ(refusing->getLegacyFreezePlayer(), nullptr);
}

TEST_F(SynthChannelTest, TheOlderBinaryFormsFirstFreezePlayerIsKeptOnlyByASynthChannelThatTakesRouting)
{
    struct Case
    {
        const char* what;
        bool synth;
        int32 mode;
        bool kept;
    };
    // The player is kept only where both conditions hold: a synth channel, and a mode that takes
    // routing.
    const Case cases[] = {
        {"synth channel, full read", true, QEBChannel::kRestoreFull, true},
        {"synth channel, routing kept", true, QEBChannel::kRestoreKeepRouting, true},
        {"synth channel, running read", true, QEBChannel::kRestoreRunning, false},
        {"synth channel, preset read", true, QEBChannel::kRestorePreset, false},
        {"group channel", false, QEBChannel::kRestoreFull, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FMemoryStream stream;
        {
            FSimpleArchive writing(&stream, true);
            qebchannelrecords::Generation2 record;
            record.legacyFreezePlayer = [&](FMemoryStream&)
            {
                // Allocated on the heap because the archive outlives this callback and may still
                // refer to the object. It is written through the archive, not the stream
                // parameter, so that it enters the archive's tables.
                auto* player = new synthslotrecords::LegacyPlayerBytes;
                writing.writeObject(player);
                player->releaseRef();
            };
            qebchannelrecords::writeGeneration2(stream, record);
            // A marker directly behind the record. Reading it back below proves that the channel
            // consumed exactly its own bytes, even when it discards the player.
            stream.writeInt32(0x5EED);
        }
        stream.seek(0, 0);
        // The cast gives both branches of the conditional a common pointer type.
        CmRef<QEBChannel> channel(c.synth ? static_cast<QEBChannel*>(new QEBSynthChannel(u"Synth", device))
                                          : new QEBGroupChannel(u"Group", device));
        bool read = false;
        {
            FSimpleArchive reading(&stream, false);
            read = channel->readBinary(reading, c.mode);
        }
        ASSERT_TRUE(read);
        // Whatever keeps the player, the read goes on behind it.
        int32 next = 0;
        ASSERT_TRUE(stream.readInt32(next));
        EXPECT_EQ(next, 0x5EED);
        EXPECT_EQ(channel->getVolume().getValue(), 11111);
        // A group channel has no player to ask for, and the downcast below is valid only for a
        // synth channel.
        if (!c.synth) continue;
        auto* synth = static_cast<QEBSynthChannel*>(channel.get());
        EXPECT_EQ(synth->getLegacyFreezePlayer() != nullptr, c.kept);
        // Taking passes the reference to the test, which must release it. Where nothing was kept
        // the result is null and the block is skipped.
        if (QebOpFreezePlayer* player = synth->takeLegacyFreezePlayer())
        {
            ASSERT_NE(player->getStream(), nullptr);
            EXPECT_EQ(player->getRefCount(), 1);
            player->releaseRef();
        }
    }
}
