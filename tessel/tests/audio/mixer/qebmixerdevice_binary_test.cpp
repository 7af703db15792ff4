// The mixer read from a binary archive stream: the chunked form with its
// versions and tags, the older form with its effect returns, master inserts,
// instruments, levels, IO block, surround master and groups, the mapping of
// older routing codes, and streams that end early or carry hostile sizes,
// which fail with the load's clean-up done.

#include "audio/buses/qebopbus.h"
#include "audio/channels/aslot.h"
#include "audio/channels/asynthslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/deck/qebdeck.h"
#include "audio/drosk/adroskdevicemanager.h"
#include "audio/drosk/pdroskdevice.h"
#include "audio/drosk/pdroskmanager.h"
#include "audio/mixer/pmixerdevice.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/plugins/qebpluginregistry.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/archive/fnewarchive.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/uprogressdialog.h"
#include "model/devices/channels/pmixergroup.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "platform/audiodriver/nulldevice.h"
#include "tessel/tests/audio/support/legacymixerwriter.h"
#include "tessel/tests/audio/support/qebtestdeckguard.h"
#include "tessel/tests/audio/support/qebtestenginestate.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace lw = legacymixerwriter;

namespace
{

// Turns the program's string into a plain std::string so that EXPECT_EQ can compare and print it.
// A null text pointer gives an empty string. Each 16-bit unit is cut to one char, so the helper
// suits only names made of ASCII characters, as the ones in these tests are.
std::string legacybinText(const Veltraxon::String& text)
{
    // The conversion to wide text changes the string it is called on, and the argument is const,
    // so it is done on a local string.
    Veltraxon::String wide(text);
    wide.toWideString();
    std::string out;
    for (const char16* c = wide.text16(); c && *c; ++c)
        out += static_cast<char>(*c);
    return out;
}

std::string legacybinName(const QEBChannel* channel)
{
    return channel ? legacybinText(channel->getName()) : "<none>";
}

// The slot counts from zero, while warnings shown to the user count from one: slot 2 appears as
// Qeb Synth "3". Tests that do not care about the state get the three bytes 1, 2, 3 and can look
// for them after the load.
lw::Plugin legacybinPlugin(int32 slot, const char* identifier, std::vector<uint8> state = {1, 2, 3})
{
    lw::Plugin plugin;
    plugin.slot = slot;
    plugin.identifier = identifier;
    plugin.state = std::move(state);
    return plugin;
}

// Gives null for a missing slot, an empty slot and a device of another class, so one null check in
// the test covers all three. The isA test has to come before the static_cast, which checks nothing
// itself. Placeholders for missing plug-ins come through here too, and tests tell them apart by
// their registry category.
QebCtrlEffect* legacybinDevice(ASlot* slot)
{
    CmObject* device = slot ? slot->getDevice() : nullptr;
    return device && device->isA("QebCtrlEffect") ? static_cast<QebCtrlEffect*>(device) : nullptr;
}

// The application object: the names of the messages it was sent.
class LegacyApplicationLog : public CmObject
{
public:
    CmObject* clone() const override { return nullptr; }
    // Names are kept in the order of arrival, so a test can compare the whole list and notice an
    // extra message as well as a missing one.
    bool notify(FMessage& message) override
    {
        names.emplace_back(message.getName());
        return true;
    }
    std::vector<std::string> names;
};

// A built mixer (default buses, rack) made the program's, the registry and
// the groups put back afterwards.
class LegacyBinaryTest : public ::testing::Test
{
protected:
    // The engine state comes first because the mixer is built on top of it. The registry state and
    // the group count are taken before the mixer exists, so that whatever a load adds to either
    // can be undone in TearDown.
    void SetUp() override
    {
        engine.emplace();
        ASSERT_NE(engine->root(), nullptr);
        // A load registers placeholder classes for plug-ins it cannot find. Without this saved
        // state they would still be registered when the next test runs.
        registry = QebPluginRegistry::instance().saveState();
        // Groups are reached through static functions and not through one mixer, so releasing the
        // mixer is not relied on to remove them. The count marks where this test's own groups
        // begin.
        groupsBefore = PMixerDevice::countGroups();
        device = new QEBMixerDevice;
        device->build();
        ASSERT_EQ(QEBMixerDevice::getInstance(), device);
        ASSERT_NE(device->getInstrumentRack(), nullptr);
    }

    // Undoes SetUp in reverse: groups, dialog and deferred messages go while the mixer is still
    // there, then the mixer itself, then the registry state, and the engine last.
    void TearDown() override
    {
        // Removes from the end, so groups that were there before keep their indexes. With
        // groupsBefore 2 and a count of 4, indexes 3 and 2 go and the loop stops.
        while (PMixerDevice::countGroups() > groupsBefore)
            PMixerDevice::removeGroup(PMixerDevice::getGroup(PMixerDevice::countGroups() - 1));
        device->closeLoadProgress();
        // Has to run before releaseRef, since the pending messages concern a mixer that may be
        // gone afterwards.
        FDependencies::instance()->flushDeferred(device);
        device->releaseRef();
        QebPluginRegistry::instance().restoreState(registry);
        engine.reset();
    }

    // Reads the writer's stream from its start.
    bool load(lw::Writer& writer)
    {
        // The writer leaves its stream positioned where it last wrote, or where a test last
        // patched it, so the rewind is what lets callers seek freely before a load.
        FMemoryStream& stream = writer.getStream();
        stream.rewind();
        FNewArchive archive(&stream, false);
        const bool result = device->readBinary(archive);
        // Recorded after failed loads as well. The tests with hostile sizes and cut streams use it
        // to show that the position never went beyond the end.
        consumed = stream.tell();
        return result;
    }

    bool loadLegacy(const lw::LegacyImage& image)
    {
        lw::Writer writer;
        writer.legacy(image);
        // The size of the whole stream. A test that then finds consumed equal to written knows
        // that no section was left over or read twice.
        written = writer.getStream().getSize();
        return load(writer);
    }

    bool loadChunked(const lw::ChunkedImage& image)
    {
        lw::Writer writer;
        lw::writeChunked(writer, image);
        written = writer.getStream().getSize();
        return load(writer);
    }

    // A new built mixer in place of the current one. The bus list keeps the
    // buses of removed channels, so each cut of a long run starts afresh.
    void renewDevice()
    {
        // The same order as in TearDown, but the registry and the groups are left as they are.
        // Groups made by several loads in one test therefore pile up until TearDown removes them.
        device->closeLoadProgress();
        FDependencies::instance()->flushDeferred(device);
        device->releaseRef();
        device = new QEBMixerDevice;
        device->build();
    }

    int32 count(QEBMixerDevice::ChannelArray which) { return device->channelArray(which).count(); }
    QEBChannel* channel(int32 kind, int32 index) { return device->channelOfKind(kind, index); }

    std::vector<std::string> warnings()
    {
        // Collects the texts in the mixer's order, so tests can compare the complete list,
        // including that nothing else was reported.
        std::vector<std::string> out;
        for (int32 i = 0; i < device->countWarnings(); ++i)
            out.push_back(legacybinText(Veltraxon::String(device->getWarning(i))));
        return out;
    }

    // What every way out of a load leaves behind.
    void expectSettled(const char* what)
    {
        // Holds after a failed load of either form and after a successful load of the older form.
        // A successful chunked load is different and has expectLoadedChunked.
        EXPECT_FALSE(device->isLoading()) << what;
        EXPECT_FALSE(device->isBatch()) << what;
    }

    // A chunked load that succeeded leaves the batch flag to restoreDone.
    void expectLoadedChunked(const char* what)
    {
        EXPECT_FALSE(device->isLoading()) << what;
        EXPECT_TRUE(device->isBatch()) << what;
        // These tests do not call restoreDone, so the flag is cleared by hand. Otherwise it would
        // still be set when the same mixer is used for the next load.
        device->setBatch(false);
    }

    // Optional so that the engine starts in SetUp and ends at a chosen point in TearDown, after
    // the mixer is released, and not whenever the fixture's members are destroyed.
    std::optional<QebTestEngineState> engine;
    QebPluginRegistry::State registry;
    int32 groupsBefore = 0;
    QEBMixerDevice* device = nullptr;
    // Set by loadLegacy and loadChunked only. A test that fills its own writer and calls load
    // directly must compare consumed with that writer's stream size instead.
    int64 written = 0;
    int64 consumed = 0;
};

} // namespace

// ----- The chunked form -----

TEST_F(LegacyBinaryTest, ChunkedVersionsBuildTheStoredBusChannelsAndTheDefaults)
{
    // All versions are read into the same mixer. The counts of two inputs and two outputs
    // therefore also show that each load replaces the channels of the one before and does not add
    // to them.
    for (int32 version = QEBMixerDevice::kChunkedFirst; version <= QEBMixerDevice::kChunkedLast; ++version)
    {
        lw::ChunkedImage image;
        image.version = version;
        image.inputs = {"In A", "In B"};
        image.outputs = {"Out A", "Out B"};
        // Index 1 is chosen and not 0, so that a stored default can be told from the fallback to
        // the first channel.
        image.defaultInput = 1;
        image.defaultOutput = 1;
        // The mixer's setting is true before each load. Storing 0 makes the difference visible:
        // versions that carry the setting turn it off, the earlier ones leave it true.
        image.mutePreSend = 0;
        ASSERT_TRUE(loadChunked(image)) << std::hex << version;
        EXPECT_EQ(consumed, written) << std::hex << version;
        expectLoadedChunked("chunked");
        ASSERT_EQ(count(QEBMixerDevice::kInputArray), 2) << std::hex << version;
        ASSERT_EQ(count(QEBMixerDevice::kOutputArray), 2) << std::hex << version;
        EXPECT_EQ(legacybinName(channel(PMixerChannel::kOutput, 1)), "Out B");
        QEBChannel* outB = channel(PMixerChannel::kOutput, 1);
        QEBChannel* outA = channel(PMixerChannel::kOutput, 0);
        // From 0x60000005 on the stored indexes choose the defaults; before,
        // output channel 0 becomes the default output.
        QEBChannel* holder = version >= 0x60000005 ? outB : outA;
        // The default output is the bus its channel reads from, hence the channel's input bus. For
        // version 0x60000004 that is the bus of "Out A", for 0x60000005 the bus of "Out B".
        EXPECT_EQ(device->getDefaultOutputBus(), holder->getInputBus()) << std::hex << version;
        // The click follows the default output: whichever channel holds the default must have it
        // switched on.
        EXPECT_EQ(static_cast<UValue*>(holder->getValueByTag(QEBChannel::kClickTag))->getValue(), 1);
        if (version >= 0x60000005)
        {
            // For inputs the sides are the other way round: the default is the bus the input
            // channel feeds, so its output bus is compared.
            EXPECT_EQ(device->getDefaultInputBus(), channel(PMixerChannel::kInput, 1)->getOutputBus());
        }
        // The mute setting is stored from 0x60000003 on.
        EXPECT_EQ(device->getMutePreSend(), version < 0x60000003) << std::hex << version;
        // The dialog stays for restoreDone.
        ASSERT_NE(device->getLoadingProgress(), nullptr);
        EXPECT_TRUE(device->getLoadingProgress()->isVisible());
        EXPECT_TRUE(device->getLoadingProgress()->getTitle() == u"Loading Mixer");
        // The dialog and the mute setting are put back by hand, so that the next version starts
        // from the same state as the first.
        device->closeLoadProgress();
        device->setMutePreSend(true);
    }
}

// Covers two points of refusal: at the version, before anything is built, and at each of the four
// tags, after reading has started. In both the flags must be cleared and the progress dialog
// closed, unlike after a successful load, where the dialog stays open.
TEST_F(LegacyBinaryTest, RefusedVersionsAndWrongTagsEndTheLoadWithItsCleanUp)
{
    const struct
    {
        const char* what;
        int32 version;
        int spoiledTag; // -1 none
    } cases[] = {
        {"version 0x60000000", 0x60000000, -1},
        {"version 0x60000001", 0x60000001, -1},
        {"a newer version", 0x60000007, -1},
        {"mixer tag", QEBMixerDevice::kChunkedLast, 0},
        {"inputs tag", QEBMixerDevice::kChunkedLast, 1},
        {"outputs tag", QEBMixerDevice::kChunkedLast, 2},
        {"rack tag", QEBMixerDevice::kChunkedLast, 3},
    };
    for (const auto& item : cases)
    {
        lw::ChunkedImage image;
        image.version = item.version;
        // Flipping the lowest bit gives a tag that is wrong whatever its proper value is, and
        // leaves the length of the stream unchanged.
        if (item.spoiledTag >= 0) image.tags[static_cast<size_t>(item.spoiledTag)] ^= 1;
        EXPECT_FALSE(loadChunked(image)) << item.what;
        expectSettled(item.what);
        EXPECT_EQ(device->getLoadingProgress(), nullptr) << item.what;
        // Refused versions touch nothing beyond the reset before the version.
        if (item.spoiledTag < 0)
        {
            EXPECT_EQ(device->countChannels(), 0) << item.what;
        }
        // The channels are built only after the last tag.
        if (item.spoiledTag >= 0)
        {
            EXPECT_EQ(count(QEBMixerDevice::kOutputArray), 0) << item.what;
        }
    }
}

// Sizes in the stream are used to move the read position, so a false one could send the reader
// backwards or beyond the data. Each case must end as a failed load with its clean-up done.
TEST_F(LegacyBinaryTest, HostileChunkedSizesFailWithoutSeekingBackOrPastTheEnd)
{
    const struct
    {
        const char* what;
        int32 version;
        int32 claimedMixerSize;
        int32 externalEffects;
    } cases[] = {
        {"mixer block larger than the stream", QEBMixerDevice::kChunkedLast, 0x7FFFFFF0, 0},
        {"external effects listed", 0x60000005, -1, 1},
        {"external effect block larger than the stream", QEBMixerDevice::kChunkedLast, -1, 0x7FFFFFF0},
    };
    for (const auto& item : cases)
    {
        lw::ChunkedImage image;
        image.version = item.version;
        image.claimedMixerSize = item.claimedMixerSize;
        image.externalEffects = item.externalEffects;
        EXPECT_FALSE(loadChunked(image)) << item.what;
        expectSettled(item.what);
        EXPECT_EQ(device->getLoadingProgress(), nullptr) << item.what;
    }

    // A negative mixer block size.
    lw::ChunkedImage negative;
    negative.claimedMixerSize = 0;
    lw::Writer writer;
    lw::writeChunked(writer, negative);
    FMemoryStream& stream = writer.getStream();
    // The offset works out at 4 + 32 + 4 = 40, where the mixer block's size stands. It follows the
    // writer's layout, so a change to the fields written before the size must change this number
    // too.
    stream.seek(4 + 8 * 4 + 4, 0);
    stream.writeInt32(-8);
    // The position left by the patch does not matter, because load rewinds the stream first.
    EXPECT_FALSE(load(writer));
    expectSettled("negative mixer block");
}

TEST_F(LegacyBinaryTest, ANegativeOrOversizedRackBlockFailsTheChunkedLoad)
{
    // The last size is 15 below the largest int32. Added in 32 bits to any position above 15 it
    // would overflow, so the check has to hold for sizes that cannot simply be added to the
    // position.
    for (const int32 size : {-1, -8, 0x7FFFFFF0})
    {
        SCOPED_TRACE(size);
        renewDevice();
        lw::Writer writer;
        lw::writeChunked(writer, lw::ChunkedImage{});
        // If the word were not patched, the stream would be intact and the failure expected below
        // would mean nothing, so the test stops here.
        ASSERT_TRUE(writer.patch("rack size", size));
        EXPECT_FALSE(load(writer));
        expectSettled("rack block");
        EXPECT_EQ(device->getLoadingProgress(), nullptr);
        EXPECT_LE(consumed, writer.getStream().getSize());
    }
}

// Tries every proper prefix of a valid stream, from no bytes up to all but the last. That the
// longest of them fails too means the reader needs the very last byte.
TEST_F(LegacyBinaryTest, EveryCutOfAChunkedStreamFailsCleanly)
{
    lw::ChunkedImage image;
    lw::Writer full;
    lw::writeChunked(full, image);
    const int64 size = full.getStream().getSize();
    // Points into the stream of the full writer, which therefore must stay alive and unchanged
    // while the loop runs.
    const auto* bytes = static_cast<const uint8*>(full.getStream().getData());
    for (int64 cut = 0; cut < size; ++cut)
    {
        renewDevice();
        lw::Writer writer;
        writer.raw(std::vector<uint8>(bytes, bytes + cut));
        EXPECT_FALSE(load(writer)) << "cut at " << cut;
        EXPECT_FALSE(device->isLoading()) << "cut at " << cut;
        EXPECT_FALSE(device->isBatch()) << "cut at " << cut;
    }
}

// ----- The older form -----

TEST_F(LegacyBinaryTest, AStreamWithoutVersionReadsItsEffectReturnsAndNoVersionedSection)
{
    // Version 0 stands for the oldest form. Reading exactly what was written shows that the reader
    // does not look for the sections that came with later versions.
    lw::LegacyImage image;
    image.version = 0;
    image.fxReturns = {legacybinPlugin(0, QebPluginRegistry::kTestPluginClass),
                       legacybinPlugin(0, QebPluginRegistry::kTestPluginClass),
                       legacybinPlugin(0, QebPluginRegistry::kTestPluginClass)};
    ASSERT_TRUE(loadLegacy(image));
    EXPECT_EQ(consumed, written);
    expectSettled("oldest form");
    EXPECT_TRUE(device->isLegacyLoad());
    ASSERT_EQ(count(QEBMixerDevice::kFxmixerArray), 3);
    ASSERT_EQ(device->countImportedFxChannels(), 3);
    for (int32 i = 0; i < 3; ++i)
    {
        // The list of imported channels and the mixer's own array must agree in order. The number
        // in the name counts from one: index 0 is "FX 1-" followed by the plug-in's class.
        QEBChannel* fx = channel(PMixerChannel::kFxMixer, i);
        EXPECT_EQ(device->getImportedFxChannel(i), fx);
        EXPECT_EQ(legacybinName(fx),
                  "FX " + std::to_string(i + 1) + "-" + QebPluginRegistry::kTestPluginClass);
        QebCtrlEffect* plugin = legacybinDevice(fx->getInserts()->slotAt(0));
        ASSERT_NE(plugin, nullptr);
        EXPECT_EQ(plugin->getState(), (std::vector<uint8>{1, 2, 3}));
    }
    EXPECT_TRUE(warnings().empty());
    // The master inserts went to a "Master" output made for them, its click on.
    ASSERT_EQ(count(QEBMixerDevice::kOutputArray), 1);
    QEBChannel* master = channel(PMixerChannel::kOutput, 0);
    EXPECT_EQ(legacybinName(master), "Master");
    EXPECT_EQ(static_cast<UValue*>(master->getValueByTag(QEBChannel::kClickTag))->getValue(), 1);
}

// One missing plug-in in each of three sections. The three states differ in length and content, so
// a state given to the wrong placeholder would be noticed.
TEST_F(LegacyBinaryTest, MissingPluginsBecomePlaceholdersThatKeepTheirStateWithOneWarningEach)
{
    lw::LegacyImage image;
    image.fxReturns = {legacybinPlugin(0, "XQ-Gone Reverb", {9, 8})};
    image.masterInserts = {legacybinPlugin(0, "XQ-Gone Limiter", {7, 6, 5})};
    lw::Instrument synth;
    synth.plugin = legacybinPlugin(2, "XQ-Gone Synth", {4});
    synth.outputs = 1;
    image.instruments = {synth};
    ASSERT_TRUE(loadLegacy(image));
    expectSettled("placeholders");

    QEBChannel* master = channel(PMixerChannel::kOutput, 0);
    ASSERT_NE(master, nullptr);
    QebCtrlEffect* limiter = legacybinDevice(master->getInserts()->slotAt(0));
    ASSERT_NE(limiter, nullptr);
    EXPECT_EQ(limiter->getState(), (std::vector<uint8>{7, 6, 5}));
    QebPluginRegistry& registry = QebPluginRegistry::instance();
    // A placeholder has a class of its own in the registry, found through the effect's class id.
    // The lookup is asserted first because the next lines read through the pointer.
    ASSERT_NE(registry.find(limiter->getClassId().c_str()), nullptr);
    EXPECT_EQ(registry.find(limiter->getClassId().c_str())->category, QebPluginRegistry::kMissingFx);
    EXPECT_EQ(registry.find(limiter->getClassId().c_str())->subCategory, "Qeb 2.x");

    // Slot 2 here is the synth numbered "3" in the warning.
    ASynthSlot* slot = device->getSynthSlot(2);
    ASSERT_NE(slot, nullptr);
    QebCtrlEffect* instrument = legacybinDevice(slot);
    ASSERT_NE(instrument, nullptr);
    EXPECT_EQ(registry.find(instrument->getClassId().c_str())->category,
              QebPluginRegistry::kMissingInstrument);
    EXPECT_EQ(instrument->getState(), (std::vector<uint8>{4}));
    // A placeholder instrument gets no output channels.
    EXPECT_EQ(slot->getSynthChannel(0), nullptr);

    // The effect return stays, as a placeholder.
    ASSERT_EQ(count(QEBMixerDevice::kFxmixerArray), 1);
    // The order is that of the sections in the stream: effect returns, master inserts,
    // instruments.
    EXPECT_EQ(warnings(), (std::vector<std::string>{
                              "The plug-in \"XQ-Gone Reverb\" could not be found for FX Channel \"1\"!",
                              "The plug-in \"XQ-Gone Limiter\" could not be found for Master Insert \"1\"!",
                              "The plug-in \"XQ-Gone Synth\" could not be found for Qeb Synth \"3\"!",
                          }));
}

// An effect return with an installed plug-in that refuses its state is dropped as a whole, unlike
// one whose plug-in is missing, which stays as a placeholder. The second return is read correctly
// only if the refused state's bytes were passed over in full.
TEST_F(LegacyBinaryTest, AnEffectReturnWhosePluginDoesNotRestoreGoesAgainAndTheStreamStaysInStep)
{
    lw::LegacyImage image;
    image.fxReturns = {
        legacybinPlugin(0, QebPluginRegistry::kTestPluginClass, {QebPluginRegistry::kUnreadableStateByte, 1}),
        legacybinPlugin(0, QebPluginRegistry::kTestPluginClass, {5})};
    image.fxLevels = {32767, 16384};
    ASSERT_TRUE(loadLegacy(image));
    EXPECT_EQ(consumed, written);
    // The first could not be brought back: its channel went, its state was skipped.
    ASSERT_EQ(count(QEBMixerDevice::kFxmixerArray), 1);
    ASSERT_EQ(device->countImportedFxChannels(), 1);
    QEBChannel* fx = channel(PMixerChannel::kFxMixer, 0);
    // The number comes from the place in the stream and not from the place in the mixer: the
    // second return is now channel 0 but is still called "FX 2".
    EXPECT_EQ(legacybinName(fx), std::string("FX 2-") + QebPluginRegistry::kTestPluginClass);
    EXPECT_EQ(warnings().size(), 1u);
    // Levels go to the effect returns there are, by position.
    EXPECT_EQ(static_cast<UValue*>(fx->getValueByTag(QEBChannel::kInputGainTag))->getValue(), 32767);
}

// Slot 5 is used with the slots before it empty, so the test also shows that an instrument goes to
// its stored slot and not to the first free one.
TEST_F(LegacyBinaryTest, InstrumentsComeBackWithNamesAndOutputChannels)
{
    lw::LegacyImage image;
    image.instrumentNames = 1;
    lw::Instrument synth;
    synth.plugin = legacybinPlugin(5, QebPluginRegistry::kTestInstrumentClass, {1});
    synth.name = "Lead";
    synth.outputs = 2;
    image.instruments = {synth};
    ASSERT_TRUE(loadLegacy(image));
    EXPECT_EQ(consumed, written);
    ASynthSlot* slot = device->getSynthSlot(5);
    ASSERT_NE(slot, nullptr);
    QebCtrlEffect* plugin = legacybinDevice(slot);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(legacybinText(plugin->getPluginName()), "Lead");
    ASSERT_NE(slot->getSynthChannel(0), nullptr);
    ASSERT_NE(slot->getSynthChannel(1), nullptr);
    // Two stored outputs must give two separate channels, not the same one found twice.
    EXPECT_NE(slot->getSynthChannel(0), slot->getSynthChannel(1));
    EXPECT_TRUE(warnings().empty());
}

// Instruments are treated differently from effect returns here: a refused state drops neither the
// instrument nor its channels, and no warning is given.
TEST_F(LegacyBinaryTest, AnInstalledInstrumentThatRefusesItsStateStillGetsItsOutputChannels)
{
    lw::LegacyImage image;
    lw::Instrument synth;
    synth.plugin = legacybinPlugin(1, QebPluginRegistry::kTestInstrumentClass,
                                   {QebPluginRegistry::kUnreadableStateByte, 2});
    synth.outputs = 2;
    image.instruments = {synth};
    ASSERT_TRUE(loadLegacy(image));
    EXPECT_EQ(consumed, written);
    ASynthSlot* slot = device->getSynthSlot(1);
    ASSERT_NE(slot, nullptr);
    QebCtrlEffect* plugin = legacybinDevice(slot);
    ASSERT_NE(plugin, nullptr);
    // The real class id shows that the installed instrument is in the slot and not a placeholder.
    EXPECT_EQ(plugin->getClassId(), QebPluginRegistry::kTestInstrumentClass);
    // It keeps its own state; the channels of its outputs are the project's.
    EXPECT_TRUE(plugin->getState().empty());
    EXPECT_NE(slot->getSynthChannel(0), nullptr);
    EXPECT_NE(slot->getSynthChannel(1), nullptr);
    EXPECT_TRUE(warnings().empty());
}

TEST_F(LegacyBinaryTest, ADamagedInstrumentSectionEndsOnlyItself)
{
    // More than 64 instruments: the section ends after its count, and the
    // sections after it still read (the count's records are not there).
    lw::LegacyImage image;
    // Without the marker the section starts directly with its count, which is the word overwritten
    // below.
    image.markedInstruments = false;
    image.levels = {1000, 0, 2000, 0};
    lw::Writer writer;
    writer.legacy(image);
    FMemoryStream& stream = writer.getStream();
    // The unmarked count stands behind the version, the effect-return count
    // and levels, and the master inserts' count and trailing word.
    const int64 countAt = 4 * 5;
    stream.seek(countAt, 0);
    // One more than the 64 that are accepted, so this is the smallest count that ends the section.
    stream.writeInt32(65);
    ASSERT_TRUE(load(writer));
    EXPECT_EQ(consumed, stream.getSize());
    EXPECT_EQ(device->getSynthSlot(0)->getDevice(), nullptr);
    // The levels after the section arrived.
    EXPECT_EQ(channel(PMixerChannel::kOutput, 0)->getVolume().getValue(), 1000);
}

// Joins the parts of the IO block to the mixer: records make pairs, pairs become buses or rename
// existing ones, and an assignment sends the effect returns to one of them.
TEST_F(LegacyBinaryTest, IOBlockRecordsRenameOrMakeStereoBusesAndRouteTheEffectReturns)
{
    lw::LegacyImage image;
    image.fxReturns = {legacybinPlugin(0, QebPluginRegistry::kTestPluginClass)};
    image.withIO = true;
    image.io.inputs = {{0, 1, "Mic L"}, {0, 1, "Mic R"}};
    image.io.outputs = {{1, 1, "Main"}, {1, 1, "Main R"}, {1, 1, "Phones"}, {1, 1, "Phones R"}};
    image.io.assignments = {2};
    ASSERT_TRUE(loadLegacy(image));
    EXPECT_EQ(consumed, written);
    // Two active records at positions 0 and 1: one stereo input bus.
    ASSERT_EQ(count(QEBMixerDevice::kInputArray), 1);
    // The bus takes the name of the first record of its pair; "Mic R" appears nowhere.
    EXPECT_EQ(legacybinName(channel(PMixerChannel::kInput, 0)), "Mic L");
    ASSERT_NE(channel(PMixerChannel::kInput, 0)->getInputBus(), nullptr);
    EXPECT_TRUE(channel(PMixerChannel::kInput, 0)
                    ->getInputBus()
                    ->getInputArrangement(0)
                    ->isSameAs(ASpeakerArrangement(ASpeakerArrangement::kStereo)));
    // "Master", made for the inserts, is renamed by the first output record.
    ASSERT_EQ(count(QEBMixerDevice::kOutputArray), 2);
    EXPECT_EQ(legacybinName(channel(PMixerChannel::kOutput, 0)), "Main");
    EXPECT_EQ(legacybinName(channel(PMixerChannel::kOutput, 1)), "Phones");
    // Assignment 2 is output pair 1.
    QEBChannel* fx = channel(PMixerChannel::kFxMixer, 0);
    // The channel's target is compared by bus id with the bus that the second output channel
    // reads, which is the one named "Phones".
    EXPECT_EQ(fx->getOutputBusValue().getBusId(),
              channel(PMixerChannel::kOutput, 1)->getInputBus()->getBusId());
}

// The IO block names the audio device of the older project. One this
// machine has is chosen through the audio device's driver change, which
// tells the application of the new driver; a name it lacks leaves the
// running device alone.
TEST_F(LegacyBinaryTest, TheIOBlocksDeviceIsChosenThroughTheAudioDevicesDriverChange)
{
    // Declared before the scope that refers to it, so it is destroyed after that scope has ended.
    Platform::Audio::NullBackend backend;
    Platform::Audio::NullDeviceSettings older;
    older.name = "Older Card";
    backend.addDevice(older);
    Platform::Audio::ScopedBackends scope{{&backend}};
    ADroskDeviceManager::registerComponent();
    PDroskManager* manager = PDroskManager::createWithDriver();
    PDroskManager* previousManager = PDroskManager::setInstance(manager);
    // A different device is opened first, so that choosing "Older Card" is a real change and has
    // to send its message. EXPECT is used from here on, because a failed ASSERT would leave the
    // test before the previous manager and application are put back.
    EXPECT_NE(manager->openDevice(u"Null Device", true, nullptr), nullptr);
    CmObject* previousApplication = UController::instance().getApplication();
    auto* application = new LegacyApplicationLog;
    UController::instance().setApplication(application);
    std::optional<QebTestDeckGuard> guard(std::in_place);
    auto* deck = new QebDeck;
    QebDeck::setInstance(deck);

    const auto current = [&]
    {
        // Asks the manager afresh on each call, since the load may change the device. The local
        // name hides the fixture's mixer inside this lambda.
        PDroskDevice* device = manager->getCurrentDevice();
        return device ? legacybinText(device->getDeviceName()) : std::string("<none>");
    };
    lw::LegacyImage image;
    image.withIO = true;
    image.io.deviceName = "Older Card";
    EXPECT_TRUE(loadLegacy(image));
    EXPECT_EQ(current(), "Older Card");
    // Comparing the whole list shows that the driver change was announced exactly once.
    EXPECT_EQ(application->names, (std::vector<std::string>{"NewUbraDriver"}));

    // A new mixer reads the second stream, while the manager and the application's log are kept.
    // The device and the message count can therefore be compared with the first load.
    renewDevice();
    image.io.deviceName = "Card Not Here";
    EXPECT_TRUE(loadLegacy(image));
    EXPECT_EQ(current(), "Older Card");
    EXPECT_EQ(application->names.size(), 1u);

    deck->releaseRef();
    guard.reset();
    // The previous application goes back in before this one is released, so the controller does
    // not point to a released object. The manager below is handled in the same order.
    UController::instance().setApplication(previousApplication);
    application->releaseRef();
    PDroskManager::setInstance(previousManager);
    manager->deactivatePorts();
    manager->releaseRef();
}

TEST_F(LegacyBinaryTest, ASixSpeakerSurroundMasterMakesOneOutputWithMonoChildBusesAndStereo)
{
    lw::LegacyImage image;
    image.masterInserts = {legacybinPlugin(1, QebPluginRegistry::kTestPluginClass, {3})};
    image.withSurround = true;
    // 0x3F has its six lowest bits set, one for each speaker.
    image.surround.speakerFlags = 0x3F;
    // The order is deliberately not 0, 1, 2, 3, so that a map that was ignored would show. Below,
    // index 0 must give 2 and index 3 must give 1.
    image.surround.map = {2, 3, 0, 1, 4, 5, 6, 7};
    image.levels = {100, 0, 200, 0};
    ASSERT_TRUE(loadLegacy(image));
    EXPECT_EQ(consumed, written);
    // The "Master" output that holds the inserts is channel 0, and the surround output follows it
    // as channel 1.
    ASSERT_EQ(count(QEBMixerDevice::kOutputArray), 2);
    QEBChannel* surround = channel(PMixerChannel::kOutput, 1);
    // The driver output bus's child buses live on the bus its channel reads.
    QebOpBus* children = surround->getInputBus();
    ASSERT_NE(children, nullptr);
    ASSERT_NE(surround->getOutputBus(), nullptr);
    EXPECT_TRUE(surround->getOutputBus()->isA("QebOpDroskOutputBus"));
    // Six mono child buses, one for each speaker, plus the one called "Stereo", which comes last
    // at index 6.
    ASSERT_EQ(children->childBusCount(), 7);
    for (int32 i = 0; i < 6; ++i)
        EXPECT_EQ(children->childBusAt(i)->getInputArrangement(0)->getSpeakerCount(), 1) << i;
    EXPECT_EQ(legacybinText(children->childBusAt(6)->getName()), "Stereo");
    EXPECT_EQ(surround->getInputBus()->getInputArrangement(0)->getSpeakerCount(), 6);
    EXPECT_EQ(device->getLegacyOutputIndex(0), 2);
    EXPECT_EQ(device->getLegacyOutputIndex(3), 1);
    // The master inserts were read again for the surround output.
    EXPECT_NE(legacybinDevice(surround->getInserts()->slotAt(1)), nullptr);
    EXPECT_NE(legacybinDevice(channel(PMixerChannel::kOutput, 0)->getInserts()->slotAt(1)), nullptr);
    // Levels go to stereo outputs only.
    EXPECT_EQ(channel(PMixerChannel::kOutput, 0)->getVolume().getValue(), 100);
    // Still at unity although the image stores further levels, the 200 among them.
    EXPECT_EQ(surround->getVolume().getValue(), QEBVolumeValue::kUnity);
}

TEST_F(LegacyBinaryTest, MixerGroupsAndPassedOverSectionsAreRead)
{
    lw::LegacyImage image;
    image.fxReturns = {legacybinPlugin(0, QebPluginRegistry::kTestPluginClass),
                       legacybinPlugin(0, QebPluginRegistry::kTestPluginClass)};
    image.withSkipped = true;
    image.skipped = {2, 0, 1};
    image.withGroups = true;
    // A routing code holds the kind from bit 16 and the index from bit 22. So fx0 is 0x00120000
    // and fx1 is 0x00530000, which is kind 19 with index 1. Both kinds lead to effect returns, and
    // the group has to find one channel through each.
    const int32 fx0 = (18 << 16) | (0 << 22);
    const int32 fx1 = (19 << 16) | (1 << 22);
    image.groups = {{"Returns", {fx0, fx1}, {1025}}};
    image.withSkippedPlugins = true;
    // An identifier that is not installed is used on purpose: if the reader tried to make this
    // plug-in, a warning would appear.
    image.skippedPlugins = {{legacybinPlugin(3, "XQ-Whatever", {1, 2, 3, 4})}};
    ASSERT_TRUE(loadLegacy(image));
    EXPECT_EQ(consumed, written);
    // Compared with the count from SetUp, because groups are shared by the whole program. The new
    // group is the last one.
    ASSERT_EQ(PMixerDevice::countGroups(), groupsBefore + 1);
    PMixerGroup* group = PMixerDevice::getGroup(PMixerDevice::countGroups() - 1);
    EXPECT_TRUE(group->contains(channel(PMixerChannel::kFxMixer, 0)));
    EXPECT_TRUE(group->contains(channel(PMixerChannel::kFxMixer, 1)));
    // Passed-over plug-ins are neither made nor warned about.
    EXPECT_TRUE(warnings().empty());
}

TEST_F(LegacyBinaryTest, OlderRoutingCodesMapByKindAndIndex)
{
    lw::LegacyImage image;
    image.fxReturns = {legacybinPlugin(0, QebPluginRegistry::kTestPluginClass),
                       legacybinPlugin(0, QebPluginRegistry::kTestPluginClass)};
    lw::Instrument synth;
    synth.plugin = legacybinPlugin(3, QebPluginRegistry::kTestInstrumentClass, {1});
    image.instruments = {synth};
    ASSERT_TRUE(loadLegacy(image));

    // Shifts as unsigned, because an index of 512 or more reaches the sign bit. code(21, 1023) is
    // 0xFFD50000, a negative int32, and the index must still come back as 1023 and not as -1.
    const auto code = [](int32 kind, int32 index) { return int32(uint32(kind) << 16 | uint32(index) << 22); };
    EXPECT_EQ(QEBMixerDevice::legacyCodeKind(code(21, 1023)), 21);
    EXPECT_EQ(QEBMixerDevice::legacyCodeIndex(code(21, 1023)), 1023);
    // Bits below 16 are no part of either.
    EXPECT_EQ(QEBMixerDevice::legacyCodeKind(code(5, 7) | 0xFFFF), 5);
    EXPECT_EQ(QEBMixerDevice::legacyCodeIndex(code(5, 7) | 0xFFFF), 7);

    CmObject* fx1 = channel(PMixerChannel::kFxMixer, 1);
    CmObject* output0 = channel(PMixerChannel::kOutput, 0);
    CmObject* instrument = device->getSynthSlot(3)->getDevice();
    ASSERT_NE(instrument, nullptr);
    const struct
    {
        int32 kind;
        int32 index;
        // The common base class, because a code can lead to a mixer channel or, for kinds 28 and
        // 29, to the instrument in a slot.
        CmObject* expected;
    } cases[] = {
        {18, 1, fx1},        {19, 1, fx1},     {18, 2, nullptr},    {20, 9, output0},    {25, 0, output0},
        {26, 0, nullptr},    {27, 0, nullptr}, {28, 3, instrument}, {29, 3, instrument}, {28, 4, nullptr},
        {28, 1000, nullptr}, {17, 0, nullptr}, {30, 0, nullptr},    {0, 0, nullptr},
    };
    // Kind 20 gives output 0 even with index 9, while kind 18 with index 2 gives nothing, as there
    // are two effect returns. Index 1000 checks that a slot number far out of range gives null.
    for (const auto& item : cases)
        EXPECT_EQ(device->channelForLegacyCode(code(item.kind, item.index)), item.expected)
            << item.kind << "/" << item.index;
}

TEST_F(LegacyBinaryTest, HostileOlderStreamsFailCleanly)
{
    // Writes no state bytes but claims the given size, so the reader is told of data that does not
    // follow.
    const auto oversized = [](int32 size)
    {
        lw::Plugin plugin = legacybinPlugin(0, QebPluginRegistry::kTestPluginClass, {});
        plugin.claimedStateSize = size;
        return plugin;
    };
    struct Case
    {
        const char* what;
        lw::LegacyImage image;
    };
    std::vector<Case> cases;
    {
        Case item{"six master inserts", {}};
        for (int i = 0; i < 6; ++i)
            item.image.masterInserts.push_back(legacybinPlugin(i, QebPluginRegistry::kTestPluginClass));
        cases.push_back(item);
    }
    {
        Case item{"IO block above 100000 bytes", {}};
        // One byte above the accepted size. The next case claims 5000, which is within the limit,
        // so there the length of the stream has to stop the load.
        item.image.claimedIOSize = 100001;
        cases.push_back(item);
    }
    {
        Case item{"IO block beyond the stream", {}};
        item.image.claimedIOSize = 5000;
        cases.push_back(item);
    }
    {
        Case item{"effect-return state beyond the stream", {}};
        // One less than the size used in the next case, which is over the limit. This one is meant
        // to be stopped by the end of the stream and not by the limit.
        item.image.fxReturns = {oversized(0x0FFFFFFF)};
        cases.push_back(item);
    }
    {
        Case item{"master-insert state above the limit", {}};
        item.image.masterInserts = {oversized(0x10000000)};
        cases.push_back(item);
    }
    {
        Case item{"effect-return slot above 32", {}};
        item.image.fxReturns = {legacybinPlugin(33, QebPluginRegistry::kTestPluginClass)};
        cases.push_back(item);
    }
    {
        Case item{"effect-return identifier \"Error\"", {}};
        item.image.fxReturns = {legacybinPlugin(0, "Error")};
        cases.push_back(item);
    }
    {
        Case item{"negative skipped-record count", {}};
        item.image.withSkipped = true;
        item.image.claimedSkippedCount = 0;
        item.image.skipped = {-1};
        cases.push_back(item);
    }
    {
        Case item{"skipped records beyond the stream", {}};
        item.image.withSkipped = true;
        // One record is announced and none is written for it.
        item.image.claimedSkippedCount = 1;
        item.image.skipped = {};
        cases.push_back(item);
    }
    for (Case& item : cases)
    {
        if (std::string(item.what) == "negative skipped-record count")
        {
            // One entry whose n is negative.
            item.image.claimedSkippedCount = 1;
        }
        // All cases run on the same mixer, so each load after the first also shows that a failed
        // load leaves the mixer able to start another.
        EXPECT_FALSE(loadLegacy(item.image)) << item.what;
        expectSettled(item.what);
        EXPECT_LE(consumed, written) << item.what;
    }
}

namespace
{
// An older stream with every section present, each holding one entry.
lw::LegacyImage legacybinEverySection()
{
    // Used for patching single words and for cutting the stream at every byte, so each section has
    // to be there with something in it. Where a test relies on a count of one, such as the skipped
    // plug-ins, adding entries here would change its outcome.
    lw::LegacyImage image;
    image.fxReturns = {legacybinPlugin(0, QebPluginRegistry::kTestPluginClass)};
    image.fxLevels = {100};
    image.masterInserts = {legacybinPlugin(0, QebPluginRegistry::kTestPluginClass)};
    lw::Instrument synth;
    synth.plugin = legacybinPlugin(0, QebPluginRegistry::kTestInstrumentClass, {1});
    synth.outputs = 1;
    image.instruments = {synth};
    image.levels = {5, 6};
    image.withIO = true;
    image.io.inputs = {{0, 1, "In"}};
    image.withSurround = true;
    image.surround.speakerFlags = 0x3F;
    image.withSkipped = true;
    image.skipped = {1};
    image.withGroups = true;
    image.groups = {{"Group", {}, {}}};
    image.withSkippedPlugins = true;
    image.skippedPlugins = {{legacybinPlugin(0, "XQ-Any", {1})}};
    return image;
}
} // namespace

// Every count and size of the older form that moves the stream, made
// negative or larger than the stream: the load fails with its clean-up and
// reads nothing past the end; in the instrument section only that section
// ends. A skipped-plug-in count of -1 counts as one entry.
TEST_F(LegacyBinaryTest, NegativeAndOversizedCountsAndSizesOfTheOlderFormFailCleanly)
{
    // The image stays unchanged. Each case writes it afresh and alters a single word, so a failure
    // can be traced to that word alone.
    const lw::LegacyImage image = legacybinEverySection();

    const struct
    {
        const char* mark;
        int32 value;
        bool instrumentsOnly; // the instrument section ends, the load goes on
        bool outputKept;      // the one stored output was read before the end
    } cases[] = {
        {"fx count", -1, false, false},
        {"fx count", 0x7FFFFFFF, false, false},
        {"fx levels", -1, false, false},
        {"fx levels", 0x7FFFFFFF, false, false},
        {"master inserts", -1, false, false},
        {"levels", -1, false, false},
        {"levels", 0x7FFFFFFF, false, false},
        {"io size", -1, false, false},
        {"surround size", -1, false, false},
        {"surround size", 0x7FFFFFF0, false, false},
        {"skipped", -1, false, false},
        {"skipped", 0x7FFFFFFF, false, false},
        {"groups", -1, false, false},
        {"groups", 0x7FFFFFFF, false, false},
        {"skipped plugins", -2, false, false},
        {"skipped plugins", 0x7FFFFFFF, false, false},
        {"skipped plugin records", -1, false, false},
        {"skipped plugin records", 0x7FFFFFFF, false, false},
        {"instrument outputs", -1, true, false},
        {"instrument outputs", 0x7FFFFFFF, true, true},
        {"output size", -1, true, false},
        {"output size", 0x7FFFFFF0, true, false},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(std::string(item.mark) + " " + std::to_string(item.value));
        renewDevice();
        lw::Writer writer;
        writer.legacy(image);
        ASSERT_TRUE(writer.patch(item.mark, item.value));
        const int64 size = writer.getStream().getSize();
        const bool loaded = load(writer);
        // When only the instrument section ends, the load's result is left open and only the
        // clean-up, the position and the instrument itself are checked.
        if (!item.instrumentsOnly)
        {
            EXPECT_FALSE(loaded);
        }
        expectSettled(item.mark);
        EXPECT_LE(consumed, size);
        if (item.instrumentsOnly)
        {
            // The instrument came back; the section ended at the bad word.
            ASSERT_NE(device->getSynthSlot(0), nullptr);
            EXPECT_NE(device->getSynthSlot(0)->getDevice(), nullptr);
            // With 0x7FFFFFFF outputs claimed, the one real output is read before the data stops
            // making sense, so its channel is there. With -1 outputs, or a bad size for the first
            // output, no channel is made.
            EXPECT_EQ(device->getSynthSlot(0)->getSynthChannel(0) != nullptr, item.outputKept);
        }
    }

    renewDevice();
    lw::Writer writer;
    writer.legacy(image);
    // The image holds exactly one skipped entry, so reading -1 as one keeps the reader in step and
    // the whole stream is consumed.
    ASSERT_TRUE(writer.patch("skipped plugins", -1));
    EXPECT_TRUE(load(writer));
    EXPECT_EQ(consumed, writer.getStream().getSize());
}

// The counterpart for the older form. Since every section is present, the cuts fall inside each
// kind of record as well as between sections.
TEST_F(LegacyBinaryTest, EveryCutOfAnOlderStreamFailsCleanly)
{
    const lw::LegacyImage image = legacybinEverySection();
    lw::Writer full;
    full.legacy(image);
    const int64 size = full.getStream().getSize();
    const auto* bytes = static_cast<const uint8*>(full.getStream().getData());
    const std::vector<uint8> copy(bytes, bytes + size);
    for (int64 cut = 0; cut < size; ++cut)
    {
        renewDevice();
        lw::Writer writer;
        writer.raw(std::vector<uint8>(copy.begin(), copy.begin() + cut));
        EXPECT_FALSE(load(writer)) << "cut at " << cut;
        EXPECT_FALSE(device->isLoading()) << "cut at " << cut;
        EXPECT_FALSE(device->isBatch()) << "cut at " << cut;
        // The stream ends at the cut, so a larger position would mean that the reader had moved
        // beyond its data.
        EXPECT_LE(consumed, cut) << "cut at " << cut;
    }
    lw::Writer writer;
    // The complete stream must load, which shows that the failures above come from the cuts and
    // not from the image. It is read by the mixer that has just failed on the longest cut.
    writer.raw(copy);
    EXPECT_TRUE(load(writer));
    EXPECT_EQ(consumed, size);
}
