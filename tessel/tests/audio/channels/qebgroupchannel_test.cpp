// Group, effect-return and export channels: their own buses and wiring,
// the set-up stream a new track hands over, the effect channel's parameter
// mapping, and the start-up registrations of the channel track classes and
// the engine's operator classes.
#include "audio/buses/qebopbus.h"
#include "audio/channels/panner/qebctrlpanner.h"
#include "audio/channels/qebchannel.h"
#include "audio/engine/qeboperator.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/plugins/qebpluginregistry.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/notify/fdependencies.h"
#include "base/object/cmref.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/root/mroot.h"
#include "model/tracks/mdevicetrackevent.h"
#include "model/tracks/mtrack.h"
#include "tessel/tests/audio/plugins/plugintesting.h"
#include "tessel/tests/audio/support/qebtestenginestate.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{

// Converts a copy, because toMultiByte changes the string it is called on and the argument is
// const. A null text becomes an empty string.
std::string grpText(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

// A set-up stream as a new track hands it over: the fields written, the
// position left at the end (the channel rewinds).
class grpSetup
{
public:
    explicit grpSetup(const std::vector<int32>& fields) : stream(new FMemoryStream)
    {
        for (int32 field : fields)
            stream->writeInt32(field);
    }
    // The pointer is only lent. In a call such as applySetup(grpSetup(...).get(), nullptr) the
    // temporary lives until the end of the full expression, which covers the call; a pointer kept
    // longer would need its own reference.
    FMemoryStream* get() const { return stream.get(); }

private:
    CmRef<FMemoryStream> stream;
};

// The mixer as a bare device with a stereo output, global so that the
// channels find it.
class GroupChannelTest : public ::testing::Test
{
protected:
    // The order matters: the initializers run before anything uses the registries, then the engine
    // state is made, and the mixer becomes the global instance before a channel looks for it.
    void SetUp() override
    {
        FInitializer::runAll();
        engine.emplace();
        device = new QEBMixerDevice;
        QEBMixerDevice::setInstance(device);
        ASSERT_NE(device->createOutputBus(u"Stereo Out", ASpeakerArrangement::kStereo, false), nullptr);
        // With false the call makes no bus of its own, as the test with a bare mixer shows, so an
        // output has to be created first.
        mainOut = device->ensureDefaultOutputBus(false);
        ASSERT_NE(mainOut, nullptr);
    }
    void TearDown() override
    {
        // Delivers what is still waiting for the mixer while it exists, so that no notification is
        // left for an object already released. The engine state goes last, after the device that
        // was made on top of it.
        FDependencies::instance()->flushDeferred(device);
        device->releaseRef();
        engine.reset();
    }

    // Finding the id is not enough: the list has to return this very bus. A null bus counts as not
    // listed.
    bool listed(QebOpBus* bus) const
    {
        QebMixerBusList& list = device->getBusList();
        return bus && list.findBus(bus->getBusId()) == bus;
    }

    // Optional, so that the engine state is made in SetUp after the initializers and ended in
    // TearDown after the mixer, instead of with the fixture object.
    std::optional<QebTestEngineState> engine;
    QEBMixerDevice* device = nullptr;
    QebOpBus* mainOut = nullptr;
};

} // namespace

TEST_F(GroupChannelTest, GroupAndEffectChannelsOwnAListedBusAndPlayToTheMainOutput)
{
    struct Case
    {
        const char* what;
        // A plain function pointer: the lambdas in the table capture nothing, so they convert to
        // it, and each row can make its own channel class.
        QEBChannel* (*make)(QEBMixerDevice*);
        int32 busKind;
        int32 inputRole;
        int32 outputRole;
        const char* busName;
    };
    // A group's bus takes the channel's name from the start, while an effect return's bus starts
    // as FxBus even though its channel is called Verb.
    const Case cases[] = {
        {"group", [](QEBMixerDevice* d) -> QEBChannel* { return new QEBGroupChannel(u"Drums", d); },
         QebOpBus::kGroup, QEBBusValue::kGroupInput, QEBBusValue::kGroupOutput, "Drums"},
        {"effect return", [](QEBMixerDevice* d) -> QEBChannel* { return new QEBFxChannel(u"Verb", d); },
         QebOpBus::kEffectReturn, QEBBusValue::kEffectReturnInput, QEBBusValue::kEffectReturnOutput, "FxBus"},
    };
    for (const Case& c : cases)
    {
        CmRef<QEBChannel> channel(c.make(device));
        QebOpBus* bus = channel->getInputBus();
        ASSERT_NE(bus, nullptr) << c.what;
        EXPECT_EQ(bus->getBusKind(), c.busKind) << c.what;
        EXPECT_EQ(grpText(bus->getName()), c.busName) << c.what;
        EXPECT_TRUE(listed(bus)) << c.what;
        EXPECT_EQ(channel->getInputBusValue().getRole(), c.inputRole) << c.what;
        EXPECT_EQ(channel->getOutputBusValue().getRole(), c.outputRole) << c.what;
        EXPECT_EQ(channel->getOutputBus(), mainOut) << c.what;

        // A renamed channel renames its bus.
        channel->setName(u"Renamed");
        EXPECT_EQ(grpText(bus->getName()), "Renamed") << c.what;

        // A group or effect channel neither records nor monitors; its other
        // paths are the channel model's.
        EXPECT_EQ(channel->findValueByPath("recordEnable"), nullptr) << c.what;
        EXPECT_EQ(channel->findValueByPath("monitor"), nullptr) << c.what;
        EXPECT_NE(channel->findValueByPath("mute"), nullptr) << c.what;

        // Going, it takes its bus out of the mixer's list.
        const int32 id = bus->getBusId();
        channel.reset();
        EXPECT_EQ(device->getBusList().findBus(id), nullptr) << c.what;
    }
}

TEST_F(GroupChannelTest, WithoutAMainOutputTheOutputStaysUnroutedAndNoneIsMade)
{
    auto* bare = new QEBMixerDevice;
    // Replaces the fixture's mixer as the global one, so that the group cannot find the main
    // output made in SetUp.
    QEBMixerDevice::setInstance(bare);
    {
        // The inner block ends the group before its mixer is released below.
        CmRef<QEBGroupChannel> group(new QEBGroupChannel(u"Group 1", bare));
        EXPECT_EQ(group->getOutputBus(), nullptr);
        // Asked again after the group was made: making the channel has not created an output on
        // the side.
        EXPECT_EQ(bare->ensureDefaultOutputBus(false), nullptr);
    }
    QEBMixerDevice::setInstance(device);
    FDependencies::instance()->flushDeferred(bare);
    bare->releaseRef();
}

TEST_F(GroupChannelTest, TheExportChannelIsBareAndItsPannerIsNoChannelPanner)
{
    CmRef<QEBExportChannel> exporting(new QEBExportChannel(u"Mixdown", device, 7));
    EXPECT_EQ(exporting->getInputBus(), nullptr);
    EXPECT_EQ(exporting->getOutputBus(), nullptr);
    EXPECT_EQ(exporting->getInserts(), nullptr);
    EXPECT_EQ(exporting->getSends(), nullptr);
    EXPECT_EQ(exporting->getEQ(), nullptr);
    ASSERT_NE(exporting->getPanner(), nullptr);
    // The panner is the one part an export channel does have, but it does not count as a channel
    // panner; the group's does.
    EXPECT_FALSE(exporting->getPanner()->isChannelPanner());
    EXPECT_EQ(exporting->getInputBusValue().getRole(), QEBBusValue::kNotRoutable);
    EXPECT_EQ(exporting->getOutputBusValue().getRole(), QEBBusValue::kNotRoutable);
    // A set-up changes nothing on an export channel.
    exporting->applyNewSetup(grpSetup({-2, 6}).get(), nullptr);
    EXPECT_EQ(exporting->getInputBus(), nullptr);

    CmRef<QEBGroupChannel> group(new QEBGroupChannel(u"Group 1", device));
    ASSERT_NE(group->getPanner(), nullptr);
    EXPECT_TRUE(group->getPanner()->isChannelPanner());
}

TEST_F(GroupChannelTest, TheSetUpStreamSetsTheBusWidthWithinWhatATimeBufferHolds)
{
    struct Case
    {
        const char* what;
        std::vector<int32> fields;
        int32 speakers;
    };
    // The first field is a speaker arrangement, or -2 to go by the count in the second field. With
    // a known arrangement the count is ignored, so 5.1 with 0 still gives six speakers. Whatever
    // is refused leaves the stereo width the channel was made with.
    const Case cases[] = {
        {"six speakers by count", {-2, 6}, 6},
        {"5.1 by type", {ASpeakerArrangement::k51, 0}, 6},
        {"mono by type", {ASpeakerArrangement::kMono}, 1},
        {"empty stream: stereo", {}, 2},
        {"a count of 17 is refused", {-2, 17}, 2},
        {"a count of 0 is refused", {-2, 0}, 2},
        {"an unknown type leaves the width", {77, 2}, 2},
    };
    for (const Case& c : cases)
    {
        CmRef<QEBFxChannel> fx(new QEBFxChannel(u"FX 1", device));
        fx->applyNewSetup(grpSetup(c.fields).get(), nullptr);
        ASSERT_NE(fx->getInputBus(), nullptr) << c.what;
        // The width is held twice, by the bus and by the channel's arrangement, and the two have
        // to agree after a set-up.
        EXPECT_EQ(fx->getInputBus()->getMainInputChannels(), c.speakers) << c.what;
        EXPECT_EQ(fx->getArrangement()->getSpeakerCount(), c.speakers) << c.what;
        EXPECT_EQ(fx->getOutputBus(), mainOut) << c.what;

        CmRef<QEBGroupChannel> group(new QEBGroupChannel(u"Group 1", device));
        // The group goes through applySetup and the effect channel through applyNewSetup; both
        // must read the same fields in the same way.
        group->applySetup(grpSetup(c.fields).get(), nullptr);
        EXPECT_EQ(group->getArrangement()->getSpeakerCount(), c.speakers) << c.what;
    }

    // Only the memory stream a track hands over is read.
    CmRef<QEBFxChannel> fx(new QEBFxChannel(u"FX 2", device));
    // A null stream is accepted and changes nothing, so the width stays stereo.
    fx->applySetup(nullptr, nullptr);
    EXPECT_EQ(fx->getArrangement()->getSpeakerCount(), 2);
}

TEST_F(GroupChannelTest, TheEffectNumberLoadsTheRegistrysEffectAndNamesChannelAndBus)
{
    const plugintesting::InstalledPlugin gain("QvGain");
    FComponentRegistry* registry = FComponentRegistry::instance();
    // A class the registry knows that does not load.
    static const Veltraxon::FUID broken = Veltraxon::FUID::fromHex("7E57F00D000000000000000000000001");
    // The registry outlives this test, so the class is added only if it is not there yet; a
    // repeated run in the same process would otherwise add it twice. Its factory returns null,
    // which makes it known but impossible to load.
    if (!registry->findById(broken))
        registry->registerComponent(
            "Audio Module Class", "Broken Echo", FComponentDescription::kManyInstances,
            [](Veltraxon::FUnknown*, FComponentDescription*) -> CmObject* { return nullptr; },
            reinterpret_cast<const char*>(broken.toTUID()));

    // An effect number is the place in the registry's list counted from 1, so the first entry is 1
    // and 0 is free to mean none. The loop ends at the first index without a description.
    auto numberOf = [&](const Veltraxon::FUID& id)
    {
        for (int32 i = 0; FComponentDescription* entry = registry->getDescription("Audio Module Class", i);
             ++i)
            if (entry->getClassId() == id) return i + 1;
        return 0;
    };
    const int32 gainNumber = numberOf(gain.component());
    const int32 brokenNumber = numberOf(broken);
    // Without these two checks an effect that was not found would pass as number 0, which is the
    // case that loads nothing.
    ASSERT_GT(gainNumber, 0);
    ASSERT_GT(brokenNumber, 0);
    const std::string gainName = grpText(registry->findById(gain.component())->getNameString());

    struct Case
    {
        const char* what;
        int32 number;
        std::string name;
        bool loaded;
    };
    const Case cases[] = {
        {"number 0 loads nothing", 0, "FX 1", false},
        {"a number past the list loads nothing", 100000, "FX 1", false},
        {"the installed effect", gainNumber, "FX 1-" + gainName, true},
        {"a known class that does not load still names", brokenNumber, "FX 1-Broken Echo", false},
    };
    for (const Case& c : cases)
    {
        CmRef<QEBFxChannel> fx(new QEBFxChannel(u"FX 1", device));
        // The effect number is the third field, after the arrangement and the count.
        fx->applyNewSetup(grpSetup({-2, 6, c.number}).get(), nullptr);
        EXPECT_EQ(grpText(fx->getName()), c.name) << c.what;
        // The bus no longer has the name FxBus it was made with: after the set-up it carries the
        // channel's name, also where the number found no effect.
        EXPECT_EQ(grpText(fx->getInputBus()->getName()),
                  c.number == 0 || c.number == 100000 ? "FX 1" : c.name)
            << c.what;
        ASSERT_NE(fx->getInserts(), nullptr);
        // Naming and loading are separate: the class that fails to load gives its name to the
        // channel but leaves the first slot empty.
        EXPECT_EQ(fx->getInserts()->slotAt(0)->getDevice() != nullptr, c.loaded) << c.what;
        // Width and routing are applied whatever the effect did.
        EXPECT_EQ(fx->getArrangement()->getSpeakerCount(), 6) << c.what;
        EXPECT_EQ(fx->getOutputBus(), mainOut) << c.what;
    }
}

TEST_F(GroupChannelTest, TheEffectChannelMapsIdentifiersToItsFirstInsertsPlugin)
{
    CmRef<QEBFxChannel> fx(new QEBFxChannel(u"FX 1", device));
    int32 tag = 0;
    CmObject* owner = nullptr;
    // An empty first insert claims nothing.
    EXPECT_FALSE(fx->mapParameterId((18 << 16) | 3, &tag, &owner));

    auto* first = static_cast<APluginSlot*>(fx->getInserts()->slotAt(0));
    ASSERT_NE(first->createPlugin(QebPluginRegistry::kTestPluginClass), nullptr);
    struct Case
    {
        int32 id;
        int32 tag;
    };
    // The bits from 16 up to 21 choose the group and the low 16 bits the number in it. Group 18
    // adds 4201, so 3 becomes 4204, and in group 19 the number 12 becomes 4100. Identifiers of the
    // other groups tried here pass through unchanged.
    const Case cases[] = {
        {(18 << 16) | 3, 4204},
        {(18 << 16) | 0xFFFF, 0xFFFF + 4201},
        {(19 << 16) | 12, 4100},
        // Bits above 21 do not count in the group.
        {(1 << 22) | (18 << 16) | 1, 4202},
        {1025, 1025},
        {(17 << 16) | 5, (17 << 16) | 5},
    };
    for (const Case& c : cases)
    {
        // Both results are cleared in each round, so a value left by the round before cannot pass
        // for a new one.
        tag = 0;
        owner = nullptr;
        EXPECT_TRUE(fx->mapParameterId(c.id, &tag, &owner)) << c.id;
        EXPECT_EQ(tag, c.tag) << c.id;
        EXPECT_EQ(owner, first->getDevice()) << c.id;
    }
}

TEST_F(GroupChannelTest, TheClassRegistryMakesBareChannelsOfEachKind)
{
    struct Case
    {
        const char* name;
        int32 kind;
    };
    const Case cases[] = {
        {"QEBGroupChannel", PMixerChannel::kSubmixer},
        {"QEBFxChannel", PMixerChannel::kFxMixer},
        {"QEBExportChannel", PMixerChannel::kNoKind},
        {"QEBSynthChannel", PMixerChannel::kSynth},
    };
    for (const Case& c : cases)
    {
        CmObject* made = FClassRegistry::instance()->createInstance(c.name);
        ASSERT_NE(made, nullptr) << c.name;
        EXPECT_TRUE(made->isA(c.name)) << c.name;
        // An assertion and not an expectation, because the static_cast below is valid only for a
        // QEBChannel.
        ASSERT_TRUE(made->isA("QEBChannel")) << c.name;
        auto* channel = static_cast<QEBChannel*>(made);
        EXPECT_EQ(channel->getKind(), c.kind) << c.name;
        // Made by name, a channel gets neither bus nor inserts, unlike one made with a name and a
        // mixer.
        EXPECT_EQ(channel->getInputBus(), nullptr) << c.name;
        EXPECT_EQ(channel->getInserts(), nullptr) << c.name;
        made->releaseRef();
    }
}

// Runs without the fixture, so it calls the initializers itself and has neither mixer nor engine
// state.
TEST(QebChannelTrackClasses, GroupAndEffectTracksNameTheMixerChannelAndTakeTheRootWhenThereIsOne)
{
    FInitializer::runAll();
    FComponentRegistry* registry = FComponentRegistry::instance();
    struct Case
    {
        const char8* name;
        int32 channel;
        int32 kind;
    };
    const Case cases[] = {
        {"Group Channel", 4, MDeviceTrackEvent::kGroupChannel},
        {"FX Channel", 5, MDeviceTrackEvent::kEffectChannel},
    };
    auto* root = new MRoot;
    // A valid object that is not a root, to show that the context's class is checked and not just
    // whether there is one.
    CmRef<CmObject> notRoot(new PDeviceNode("node", u"node", nullptr));
    for (const Case& c : cases)
    {
        FComponentDescription* description = registry->findDescription("Track Class", c.name);
        ASSERT_NE(description, nullptr) << c.name;
        EXPECT_EQ(description->getCardinality(), 0x7FFFFFFF) << c.name;
        // A track is made for all three contexts, but only the root becomes its child root; the
        // other node and null both leave that empty.
        for (CmObject* context :
             {static_cast<CmObject*>(root), notRoot.get(), static_cast<CmObject*>(nullptr)})
        {
            CmObject* made = registry->createComponent(context, "Track Class", c.name);
            ASSERT_NE(made, nullptr) << c.name;
            ASSERT_TRUE(made->isA("MDeviceTrackEvent")) << c.name;
            auto* track = static_cast<MDeviceTrackEvent*>(made);
            EXPECT_EQ(track->getKind(), c.kind) << c.name;
            EXPECT_EQ(track->getChildRoot(), context == root ? root : nullptr) << c.name;
            ASSERT_NE(track->getTrack(), nullptr);
            // The new track is already tied to its mixer channel by device name and channel
            // number, 4 for a group and 5 for an effect.
            const PConnectionInfo& connection = track->getTrack()->getConnectionInfo();
            EXPECT_STREQ(connection.deviceName.text8(), "QEB Multitrack") << c.name;
            EXPECT_EQ(connection.channelID, c.channel) << c.name;
            made->releaseRef();
        }
    }
    root->releaseRef();
}

TEST(QebOperatorClasses, EachEngineOperatorIsMadeByNameInItsDefaultState)
{
    for (const char8* name : {"QebOpGainVu", "QebOpSplitter", "QebOpMerger", "QebOpDelay", "QebOpBypass"})
    {
        const FClass* record = FClassRegistry::instance()->find(name);
        ASSERT_NE(record, nullptr) << name;
        // A parent and a size above 0 show that the record is filled in and is more than a bare
        // name.
        EXPECT_NE(record->getParent(), nullptr) << name;
        EXPECT_GT(record->getInstanceSize(), 0u) << name;
        CmObject* made = FClassRegistry::instance()->createInstance(name);
        ASSERT_NE(made, nullptr) << name;
        EXPECT_TRUE(made->isA(name)) << name;
        EXPECT_TRUE(made->isA("QebOperator")) << name;
        made->releaseRef();
    }
    // The splitter's default: one channel in, two out.
    CmObject* splitter = FClassRegistry::instance()->createInstance("QebOpSplitter");
    // The loop above has shown that the class is a QebOperator, which this cast relies on.
    auto* op = static_cast<QebOperator*>(splitter);
    EXPECT_EQ(op->getMainInputChannels(), 1);
    EXPECT_EQ(op->getMainOutputChannels(), 2);
    splitter->releaseRef();
}
