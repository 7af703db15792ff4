// The mixer channel model: what each kind is created with, the property
// queries, the channel that was never created, the parameter table, the
// lookups by path and by flat parameter identifier, and the reset with the
// insert suspension.

#include "audio/buses/qebopbus.h"
#include "audio/channels/panner/qebctrlpanner.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebchannelpages.h"
#include "audio/channels/qebinstrumentchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/patchers/qeboppatcher.h"
#include "audio/plugins/qebopeffect.h"
#include "audio/mixer/trackmixer/ptrackmixerdevice.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/dialogs/ualert.h"
#include "model/devices/channels/pmixergroup.h"
#include "model/devices/plugins/qebctrleffect.h"

#include "../plugins/plugintesting.h"
#include "tessel/tests/audio/support/qebtestenginestate.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

using plugintesting::InstalledPlugin;

namespace
{

using CmodelPtr = std::unique_ptr<QEBChannel, void (*)(QEBChannel*)>;

// Takes over the reference a new channel is born with, so the channel must not be released
// elsewhere as well. The channel goes at the end of the scope, or earlier through reset(), which
// several tests use to fix the order of destruction.
CmodelPtr cmodelOwn(QEBChannel* channel)
{
    // The deleter drops a reference instead of calling delete, because the channels are reference
    // counted and others may still hold one. The lambda captures nothing, so it converts to the
    // plain function pointer that CmodelPtr names.
    return CmodelPtr(channel, [](QEBChannel* c) { c->releaseRef(); });
}

// Packs four characters into one identifier, the first in the highest byte: 'P','A','N','1' gives
// 0x50414E31. The last character sits in the lowest byte, so adding a small number to a code
// ending in '0' steps its digit, and FXO0 + 1 is FXO1.
constexpr int32 cmodelCode(char a, char b, char c, char d)
{
    return static_cast<int32>((static_cast<uint32>(a) << 24) | (static_cast<uint32>(b) << 16) |
                              (static_cast<uint32>(c) << 8) | static_cast<uint32>(d));
}

// A channel of a kind no class here makes, or one without a panner: the
// kind constructor, then `create` from the body, where the channel's own
// `createPanner` is the one asked.
class CmodelChannel : public QEBChannel
{
public:
    // The base constructor runs before pannerWanted is set, and a virtual call made from it would
    // not reach this class. Both are settled once the body begins, so create must stay in the
    // body.
    CmodelChannel(int32 channelKind, const QebChannelConfig& config, bool withPanner)
        : QEBChannel(channelKind, u"model", nullptr), pannerWanted(withPanner)
    {
        create(config);
    }

    // Returning null is how a test gets a channel without a panner; otherwise the base class makes
    // its usual one.
    QebCtrlPanner* createPanner() override { return pannerWanted ? QEBChannel::createPanner() : nullptr; }

private:
    // Read by createPanner while create runs, so it has to be initialised before the constructor's
    // body.
    bool pannerWanted;
};

// The engine state of a test, with the unit factory it asks for.
class QebChannelModelTest : public testing::Test
{
protected:
    // The program's start-up records: the panner's built-in plug-in.
    static void SetUpTestSuite() { FInitializer::runAll(); }

    // Every test starts with a fresh engine state and no unit factory. A test that needs real
    // units sets the factory itself, and the reset here keeps that choice from reaching the next
    // test.
    void SetUp() override
    {
        engine.emplace(QebTestEngineState::kKeepUnits);
        QEBChannel::setUnitFactory(nullptr);
    }
    // Runs after the test's body has returned, so channels held in local CmodelPtrs have been
    // released while the engine state still stood.
    void TearDown() override { engine.reset(); }

    // Optional, so that the state is built in SetUp and torn down in TearDown instead of living as
    // long as the fixture object.
    std::optional<QebTestEngineState> engine;
};

} // namespace

// ---------------------------------------------------------------------------
// Creation

TEST_F(QebChannelModelTest, EachKindIsCreatedWithTheComponentsOfItsConfiguration)
{
    // One row per kind: how to make the channel and what its configuration, folders, strip
    // switches and unit must then show. A count of 0 means that the folder itself must be missing,
    // not merely empty.
    struct Case
    {
        const char* what;
        // A function and not a finished channel: the table is built before the unit factory is
        // set, and a channel made at that point would not get the real unit.
        std::function<QEBChannel*()> make;
        int32 kind;
        int32 inserts;
        // Compared with the folder's pre-fader count. In every row it equals the number of
        // inserts, 3 of 3 or 5 of 5 for the output, so all the slots lie before the fader.
        int32 separation;
        int32 sends;
        // Checked against the configuration for every kind, but against the unit only where there
        // is an EQ. The output row therefore carries a 3 although it has no EQ.
        int32 eqPosition;
        bool eq;
        bool listenPoint;
        bool recorderPoint;
        // The one property name that marks the kind, or null where none of the names tried below
        // may answer, as for the export channel.
        const char8* kindProperty;
    };
    const Case cases[] = {
        {"audio", [] { return new QEBAudioChannel(u"Audio 1", nullptr); }, 1, 3, 3, 2, 2, true, true, false,
         "disk"},
        {"group", [] { return new QEBGroupChannel(u"Group 1", nullptr); }, 2, 3, 3, 2, 2, true, true, true,
         "submixer"},
        {"synth", [] { return new QEBSynthChannel(u"Synth 1", nullptr); }, 3, 3, 3, 2, 2, true, true, false,
         "synth"},
        {"instrument", [] { return new QebInstrumentChannel(u"Piano", nullptr, nullptr); }, 4, 3, 3, 2, 2,
         true, true, false, "instrument"},
        {"effect return", [] { return new QEBFxChannel(u"FX 1", nullptr); }, 6, 3, 3, 0, 2, true, true, true,
         "fxmixer"},
        {"input", [] { return new QEBInputChannel(nullptr, 1, 0); }, 7, 3, 3, 0, 2, true, true, false,
         "input"},
        {"output", [] { return new QEBOutputChannel(nullptr, 1, 0); }, 8, 5, 5, 0, 3, false, true, true,
         "output"},
        {"export", [] { return new QEBExportChannel(u"Mixdown", nullptr, 55555); }, 0, 0, 0, 0, 2, false,
         false, false, nullptr},
    };
    // The real unit: its chain is built of the engine's objects by name.
    QEBChannel::setUnitFactory(&QebProcessChannel::makeUnit);
    // Each channel is released at the end of its round, before the next kind is made.
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.what);
        CmodelPtr channel = cmodelOwn(item.make());
        EXPECT_EQ(channel->getKind(), item.kind);

        const QebChannelConfig& config = channel->getConfig();
        EXPECT_EQ(config.listenPoint, item.listenPoint);
        EXPECT_EQ(config.recorderPoint, item.recorderPoint);
        EXPECT_EQ(config.outputCount, 0);
        EXPECT_EQ(config.foldbackCount, 0);
        EXPECT_FALSE(config.controlChannel);

        // Compares presence with presence, so a folder that exists without being expected fails
        // just as a missing one does. The ASSERT stops before the slots of a null folder are read.
        ASSERT_EQ(channel->getInserts() != nullptr, item.inserts > 0);
        if (item.inserts > 0)
        {
            EXPECT_EQ(channel->getInserts()->countSlots(), item.inserts);
            EXPECT_EQ(channel->getInserts()->getPreFaderCount(), item.separation);
            for (int32 i = 0; i < item.inserts; ++i)
            {
                ASlot* slot = channel->getInserts()->slotAt(i);
                ASSERT_TRUE(slot && slot->isA("APluginSlot")) << i;
                EXPECT_EQ(slot->getIndex(), i);
                // Slots count from 0 and titles from 1: slot 0 is titled "1" and the output's slot
                // 4 is "5". The expected title is a single character, so this form of the check
                // holds for up to nine slots.
                EXPECT_TRUE(slot->getTitleString() == std::u16string(1, char16(u'1' + i)).c_str()) << i;
            }
        }
        ASSERT_EQ(channel->getSends() != nullptr, item.sends > 0);
        if (item.sends > 0)
        {
            EXPECT_EQ(channel->getSends()->countSlots(), item.sends);
            for (int32 i = 0; i < item.sends; ++i)
                EXPECT_TRUE(channel->getSends()->slotAt(i)->isA("ASendSlot")) << i;
        }
        // Follows from the output and foldback counts of 0 checked above. A channel with such
        // folders is built in the next test.
        EXPECT_EQ(channel->getOutputs(), nullptr);
        EXPECT_EQ(channel->getFoldbacks(), nullptr);
        EXPECT_EQ(channel->getEQ() != nullptr, item.eq);
        // Holds for every row, even the export channel that has neither inserts, sends nor EQ.
        ASSERT_NE(channel->getPanner(), nullptr);

        // The strip's switches follow the components.
        EXPECT_EQ(channel->getEditInsert().isEnabled(), item.inserts > 0);
        EXPECT_EQ(channel->getEditSend().isEnabled(), item.sends > 0);
        EXPECT_EQ(channel->getEditEQ().isEnabled(), item.eq);
        // The number of views depends on whether there are inserts, not on how many: the output
        // channel has five slots and still offers 3 views.
        EXPECT_EQ(channel->getInsertsViewSelect().count(), item.inserts > 0 ? 3 : 0);
        EXPECT_EQ(channel->getSendsViewSelect().count(), item.sends > 0 ? 2 : 0);

        // The unit runs the channel's own EQ and panner in the named chain.
        auto* unit = dynamic_cast<QebProcessChannel*>(channel->getUnit());
        // Fails both when no unit was made and when the unit is of another class, since the
        // dynamic_cast gives null in either case.
        ASSERT_NE(unit, nullptr);
        ASSERT_NE(channel->getPannerOperator(), nullptr);
        // Identity matters here: the unit must run the very operator the channel's panner
        // controls. A second one would leave the control without effect on the sound.
        EXPECT_EQ(unit->getPannerOperator(), channel->getPannerOperator());
        EXPECT_EQ(unit->hasListenTap(), item.listenPoint);
        EXPECT_EQ(unit->hasReservedTapFlag(), item.recorderPoint);
        EXPECT_EQ(config.eqPosition, item.eqPosition);
        if (item.eq)
        {
            // Asked only with an EQ present; without one the position stands in the configuration
            // alone.
            EXPECT_EQ(unit->getEqPosition(), item.eqPosition);
        }
        const std::vector<QebOpPatcher*> chain = unit->chain();
        ASSERT_FALSE(chain.empty());
        // The input splitter has to head the chain whatever the kind, including the export
        // channel, which has the fewest components.
        EXPECT_TRUE(chain.front()->getName() == QebProcessChannel::kInputSplitterPatcherName);
        bool sawEq = false;
        for (QebOpPatcher* patcher : chain)
            if (patcher->getName() == QebProcessChannel::kEqPatcherName) sawEq = true;
        // Works in both directions: the EQ's patcher must be in the chain with an EQ and must be
        // missing without one.
        EXPECT_EQ(sawEq, item.eq);

        // The kind's own property, and no other kind's.
        if (item.kindProperty)
        {
            EXPECT_TRUE(channel->hasProperty(item.kindProperty));
        }
        // Ten names are tried and the row's own is skipped. The last three belong to no row, so
        // every channel must deny them, and the export channel must deny all ten.
        for (const char8* other : {"disk", "submixer", "synth", "instrument", "fxmixer", "input", "output",
                                   "interapp", "talkbackChannel", "speakerChannel"})
        {
            // The null test comes first because strcmp may not be given a null pointer, which is
            // what the export row holds.
            if (!item.kindProperty || std::strcmp(other, item.kindProperty) != 0)
            {
                EXPECT_FALSE(channel->hasProperty(other)) << other;
            }
        }
    }
}

// Starts from the export configuration, which has no inserts and no sends, and adds two outputs
// and two foldbacks. What the channel then answers about studio sends can come only from the added
// folders.
TEST_F(QebChannelModelTest, OutputAndStudioSendFoldersServeTheKindsThatAskForThem)
{
    QebChannelConfig config = QebChannelConfig::exportChannel();
    config.outputCount = 2;
    config.foldbackCount = 2;
    CmodelPtr channel = cmodelOwn(new CmodelChannel(14, config, true));
    ASSERT_NE(channel->getOutputs(), nullptr);
    ASSERT_NE(channel->getFoldbacks(), nullptr);
    EXPECT_TRUE(channel->hasProperty("controlRoomChannel"));
    EXPECT_TRUE(channel->hasProperty("hasStudioSends"));
    // Studio sends do not count as sends: the foldback folder exists while the ordinary send
    // folder has no slots, and the two properties must differ.
    EXPECT_FALSE(channel->hasProperty("hasSends"));
    struct Case
    {
        ASlotFolder* folder;
        int32 index;
        const char16* title;
        float defaultLevel;
    };
    const Case cases[] = {
        {channel->getOutputs(), 0, u"1", 1.0f},
        {channel->getOutputs(), 1, u"2", 1.0f},
        {channel->getFoldbacks(), 0, u"Studio 1", ASendSlot::kDefaultLevel},
        {channel->getFoldbacks(), 1, u"Studio 2", ASendSlot::kDefaultLevel},
    };
    for (const Case& item : cases)
    {
        // Outputs and studio sends use the same slot class and are told apart by their titles and
        // default levels: an output starts at 1.0, a studio send at the send's own default.
        auto* slot = dynamic_cast<ASendSlot*>(item.folder->slotAt(item.index));
        ASSERT_NE(slot, nullptr);
        EXPECT_TRUE(slot->getTitleString() == item.title);
        // Neither a channel output nor a studio send is automated.
        EXPECT_FALSE(slot->isAutomationAllowed());
        EXPECT_FLOAT_EQ(slot->getDefaultLevel(), item.defaultLevel);
    }
}

// Asks the same property names of channels with three, five and no inserts, with and without sends
// and EQ, so that each answer is seen both true and false where it depends on the channel.
TEST_F(QebChannelModelTest, PropertiesFollowTheComponentsAndTheKind)
{
    struct Case
    {
        const char* what;
        std::function<QEBChannel*()> make;
        // The number in a name such as hasInsert3 counts slots from 1. With three slots insert3 is
        // true and insert4 false; the output's five slots make both true. insertAny stands for the
        // name without a number.
        bool inserts, insertAny, insert1, insert3, insert4, sends, eqs, oBusses, iBusses;
    };
    const Case cases[] = {
        {"audio", [] { return new QEBAudioChannel(u"a", nullptr); }, true, true, true, true, false, true,
         true, true, true},
        {"group", [] { return new QEBGroupChannel(u"g", nullptr); }, true, true, true, true, false, true,
         true, true, false},
        {"effect return", [] { return new QEBFxChannel(u"f", nullptr); }, true, true, true, true, false,
         false, true, true, false},
        {"input", [] { return new QEBInputChannel(nullptr, 1, 0); }, true, true, true, true, false, false,
         true, false, false},
        {"output", [] { return new QEBOutputChannel(nullptr, 1, 0); }, true, true, true, true, true, false,
         false, false, false},
        {"no inserts", [] { return new QEBExportChannel(u"x", nullptr, 5); }, false, false, false, false,
         false, false, false, true, false},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.what);
        CmodelPtr channel = cmodelOwn(item.make());
        EXPECT_EQ(channel->hasProperty("hasInserts"), item.inserts);
        EXPECT_EQ(channel->hasProperty("hasInsert"), item.insertAny);
        EXPECT_EQ(channel->hasProperty("hasInsert1"), item.insert1);
        EXPECT_EQ(channel->hasProperty("hasInsert3"), item.insert3);
        EXPECT_EQ(channel->hasProperty("hasInsert4"), item.insert4);
        EXPECT_EQ(channel->hasProperty("hasSends"), item.sends);
        EXPECT_EQ(channel->hasProperty("hasEQs"), item.eqs);
        EXPECT_EQ(channel->hasProperty("hasOBusses"), item.oBusses);
        EXPECT_EQ(channel->hasProperty("hasIBusses"), item.iBusses);
        EXPECT_FALSE(channel->hasProperty("hasStudioSends"));
        // These three hold for every row, even the export channel without components, so they do
        // not depend on the configuration.
        for (const char8* always : {"hasInputGain", "showsRemote", "useLogaVuMeter"})
            EXPECT_TRUE(channel->hasProperty(always)) << always;
        EXPECT_FALSE(channel->hasProperty("hasInputZOLController"));
        // An unknown name is answered with false and not treated as an error, so callers may ask
        // for names a channel does not know.
        EXPECT_FALSE(channel->hasProperty("noSuchProperty"));
        // The insert folder's short title and what its presets are stored as.
        if (ASlotFolder* inserts = channel->getInserts())
        {
            // Read inside the null check because the export row has no insert folder. The two
            // storage strings are keys under which presets are saved, so a change to them would
            // cut off presets stored earlier.
            EXPECT_EQ(std::u16string(inserts->getTitle()), u"Ins.");
            EXPECT_EQ(std::u16string(inserts->getPresetTitle()), u"Extract Inserts");
            EXPECT_STREQ(inserts->getPresetStorageKey(), "InsertFolder");
            EXPECT_STREQ(inserts->getPresetTemplateKey(), "TrackTemplateHasAudioInserts");
        }
    }
}

// Connects an audio and a group channel to the same input bus. Only their kinds differ, so a
// different answer must come from the kind and not from the connection.
TEST_F(QebChannelModelTest, AnAudioChannelFindsTheInputChannelItRecordsFrom)
{
    auto* mixer = new QEBMixerDevice;
    // The mixer is made the current instance before any bus or channel is created, and it stays so
    // until the channels of this test are gone.
    QEBMixerDevice::setInstance(mixer);
    mixer->createInputBus(u"Stereo In", ASpeakerArrangement::kStereo, false);
    QEBInputChannel* input = mixer->defaultInputChannel();
    ASSERT_NE(input, nullptr);
    {
        CmodelPtr audio = cmodelOwn(new QEBAudioChannel(u"Audio 1", mixer));
        CmodelPtr group = cmodelOwn(new QEBGroupChannel(u"Group 1", mixer));
        // Asked before the bus is attached, to show that the later answer comes from the
        // connection and not from the mixer having a default input.
        EXPECT_EQ(audio->findSourceInputChannel(), nullptr);
        EXPECT_FALSE(audio->hasProperty("hasSourceInputChannel"));
        // The input channel's own bus is its recorder, on its output side.
        audio->attachInputBus(input->getOutputBus());
        group->attachInputBus(input->getOutputBus());
        EXPECT_EQ(audio->findSourceInputChannel(), input);
        EXPECT_TRUE(audio->hasProperty("hasSourceInputChannel"));
        // Only an audio-track channel records from an input channel.
        EXPECT_EQ(group->findSourceInputChannel(), nullptr);
        // findObject returns an IController pointer. The cast turns the channel's address into
        // that of the same base, so the two pointers can be compared.
        EXPECT_EQ(audio->findObject("sourceInputChannel"), static_cast<IController*>(input));
        EXPECT_FALSE(audio->hasProperty("showsAudioInputHardware"));
    }
    // The inner scope has already released the audio and group channels. The mixer then gives up
    // its own, and the instance pointer is cleared before the last step drops the test's
    // reference, so nobody can fetch a mixer that is gone.
    mixer->removeAllChannels();
    QEBMixerDevice::setInstance(nullptr);
    mixer->releaseRef();
}

// Sets an order, then asks for one 40 higher through the mixer's call. Kinds 5, 7 and 8 must
// ignore the request, the others must follow it.
TEST_F(QebChannelModelTest, InterAppInputAndOutputChannelsKeepTheirMixerOrder)
{
    struct Case
    {
        int32 kind;
        bool keeps;
    };
    const Case cases[] = {{1, false}, {2, false}, {5, true}, {6, false}, {7, true}, {8, true}};
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.kind);
        CmodelPtr channel = cmodelOwn(new CmodelChannel(item.kind, QebChannelConfig::exportChannel(), true));
        channel->setOrder(7);
        // Read back instead of assumed to be 7, so the check does not depend on how setOrder
        // stores its value. With 7 stored, kind 1 ends at 47 and kind 5 stays at 7.
        const int32 before = channel->getOrder();
        channel->setMixerOrder(before + 40);
        EXPECT_EQ(channel->getOrder(), item.keeps ? before : before + 40);
    }
}

TEST_F(QebChannelModelTest, AChannelNeverCreatedHasOnlyItsValuesAndGoesWithoutTouchingTheEngine)
{
    // The class record builds the object by its default constructor and never calls create. That
    // is why the folders, EQ, panner and unit are null while the plain values already exist.
    auto* channel = static_cast<QEBChannel*>(QEBChannel::classRecord.createInstance());
    ASSERT_NE(channel, nullptr);
    EXPECT_TRUE(channel->isA("QEBChannel"));
    EXPECT_EQ(channel->getInserts(), nullptr);
    EXPECT_EQ(channel->getSends(), nullptr);
    EXPECT_EQ(channel->getEQ(), nullptr);
    EXPECT_EQ(channel->getPanner(), nullptr);
    EXPECT_EQ(channel->getUnit(), nullptr);
    EXPECT_TRUE(channel->isDefault());
    EXPECT_FALSE(channel->hasProperty("hasInsert"));
    ASSERT_NE(channel->getValueByTag(QEBChannel::kVolumeTag), nullptr);

    // Its values go with it, telling their dependents; the root is left alone.
    struct Watcher : CmObject
    {
        // A dependent hears code 2 when the object it watches is destroyed. The flag is kept once
        // set, so a later notice with another code cannot clear it.
        void update(CmObject*, int32 code) override { destroyed = destroyed || code == 2; }
        bool destroyed = false;
    } watcher;
    channel->getVolume().addDependent(&watcher);
    QebProcessRoot* root = engine->root();
    // The engine may have no root here, so the count is taken only if there is one, and the check
    // after the release is skipped under the same condition.
    const int32 suspends = root ? root->getSuspendCount() : 0;
    channel->releaseRef();
    EXPECT_TRUE(watcher.destroyed);
    if (root)
    {
        // A channel that had no unit has nothing to take out of the engine. Its destruction must
        // therefore neither suspend the root nor leave a resume waiting, either of which would
        // show in these two counts.
        EXPECT_EQ(root->getSuspendCount(), suspends);
        EXPECT_EQ(root->getPendingResumes(), 0);
    }
}

// Removes the channels one at a time with reset(): the first while the group still has three
// members, the second while a message to it is waiting. The third stays to the end as the witness.
TEST_F(QebChannelModelTest, AChannelThatGoesLeavesItsGroupAndItsPostedMessages)
{
    // Three channels in one group: the one that goes leaves it, and the
    // group keeps the other two.
    CmodelPtr a = cmodelOwn(new QEBGroupChannel(u"Group 1", nullptr));
    CmodelPtr b = cmodelOwn(new QEBFxChannel(u"FX 1", nullptr));
    CmodelPtr c = cmodelOwn(new QEBAudioChannel(u"Audio 1", nullptr));
    for (QEBChannel* channel : {a.get(), b.get(), c.get()})
        PMixerDevice::setChannelGroup(channel, Veltraxon::ConstString(u"Drums"));
    PMixerGroup* group = b->getGroup();
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->countChannels(), 3);
    // Kept as an address to compare with. After the reset the object is gone, so the pointer must
    // not be followed.
    QEBChannel* gone = a.get();
    a.reset();
    EXPECT_FALSE(group->contains(gone));
    EXPECT_EQ(group->countChannels(), 2);
    EXPECT_EQ(c->getGroup(), group);

    // A message posted to a channel that goes is never delivered to it.
    FMessenger* messenger = FMessenger::instance();
    ASSERT_NE(messenger, nullptr);
    // The message is queued under the address of the CmObject base, and the query below uses the
    // same cast, so both name the same receiver.
    messenger->postMessage(static_cast<CmObject*>(b.get()), new FMessage("updateView"), false);
    EXPECT_TRUE(messenger->hasMessages(static_cast<CmObject*>(b.get())));
    // The channel goes while its message is still queued. Delivery comes afterwards on purpose: a
    // message left behind would now call into a destroyed object.
    b.reset();
    messenger->deliverMessages();
    // The second departure took the group from two members to one. A group of one does not last,
    // so the remaining channel must have no group.
    EXPECT_EQ(c->getGroup(), nullptr);
    PMixerDevice::setChannelGroup(c.get(), Veltraxon::ConstString(u""));
}

TEST_F(QebChannelModelTest, ChannelsAreNeverCopiedAndAnswerTheirInterfaces)
{
    CmodelPtr channel = cmodelOwn(new QEBGroupChannel(u"Group 1", nullptr));
    // Two channels would own one unit and one set of folders.
    EXPECT_EQ(channel->clone(), nullptr);
    for (const Veltraxon::FUID* iid : {&Veltraxon::Qeb::IChannel::iid, &Veltraxon::IConnector::iid})
    {
        void* face = nullptr;
        ASSERT_EQ(channel->queryInterface(*iid, &face), Veltraxon::kResultOk);
        ASSERT_NE(face, nullptr);
        // A successful queryInterface hands out a reference along with the pointer. It is given
        // back in each round, otherwise the channel would outlive its CmodelPtr.
        channel->releaseRef();
    }
}

// ---------------------------------------------------------------------------
// Values by tag and by path

TEST_F(QebChannelModelTest, EveryTableRowHandsOutItsValueBoundToTheChannel)
{
    // Walks the parameter table and reaches each value in two ways, by its tag and by the name the
    // table gives for that tag. Both must lead to the same object, which catches a row whose name
    // and tag have drifted apart.
    CmodelPtr channel = cmodelOwn(new QEBGroupChannel(u"Group 1", nullptr));
    ASSERT_EQ(channel->countParameters(), QEBChannel::kParameterCount);
    for (int32 i = 0; i < channel->countParameters(); ++i)
    {
        const int32 tag = channel->getParameterTag(i);
        SCOPED_TRACE(tag);
        UValue* value = channel->getValueByTag(tag);
        ASSERT_NE(value, nullptr);
        EXPECT_NE(value->getOwner(), nullptr);
        // getInfo returns the text through a pointer type of its own, so it is cast back to
        // characters. The pointer is checked for null before strcmp and the path lookup use it.
        const auto* key =
            reinterpret_cast<const char8*>(channel->getInfo(PDeviceNode::kInfoName, tag, nullptr));
        ASSERT_NE(key, nullptr);
        // The path of the key reaches the same value, except where the mixer's
        // own value of that name answers first.
        // A group neither records nor monitors: those paths find nothing.
        if (std::strcmp(key, "recordEnable") == 0 || std::strcmp(key, "monitor") == 0)
        {
            EXPECT_EQ(channel->findValueByPath(key), nullptr) << key;
        }
        else if (std::strcmp(key, "listenPos") != 0)
        {
            EXPECT_EQ(channel->findValueByPath(key), value) << key;
        }
    }
    // The fader is edit-bracketed from its first hand-out on.
    EXPECT_TRUE(channel->getValueByTag(QEBChannel::kVolumeTag)->hasEditBracketing());
    // The two tagged values without a row, and tags no one has.
    EXPECT_EQ(channel->getValueByTag(QEBChannel::kEditEQTag), &channel->getEditEQ());
    EXPECT_EQ(channel->getValueByTag(QEBChannel::kLinkedPannerTag), &channel->getLinkedPanner());
    // An unknown tag gives null and no substitute value. The numbers cover zero, a negative tag
    // and two positive ones that no row uses.
    for (int32 unknown : {0, 4105 + 10000, 4110, -1})
        EXPECT_EQ(channel->getValueByTag(unknown), nullptr) << unknown;
}

// Uses one stereo group, one input, one output and one export channel, since several paths must
// find a value on one of them and nothing on another.
TEST_F(QebChannelModelTest, PathsReachMetersBySpeakerAndComponentsOnlyWhereTheyExist)
{
    CmodelPtr stereo = cmodelOwn(new QEBGroupChannel(u"Group 1", nullptr));
    auto* bus = new QebOpBus(u"group bus", QebOpBus::kGroup);
    ASpeakerArrangement input(ASpeakerArrangement::kStereo);
    ASpeakerArrangement output(ASpeakerArrangement::kStereo);
    bus->setArrangement(input, output);
    stereo->attachInputBus(bus);
    // The test drops its own reference once the bus is attached. The channel must keep the bus
    // alive from here on, as the speaker names read below depend on it.
    bus->releaseRef();
    // Sets the meter to two channels by hand, which makes indices 0 and 1 valid. This is why
    // "meter3" must find nothing.
    stereo->getMeter().setChannelCount(2);
    CmodelPtr input7 = cmodelOwn(new QEBInputChannel(nullptr, 1, 0));
    CmodelPtr output8 = cmodelOwn(new QEBOutputChannel(nullptr, 1, 0));
    CmodelPtr bare = cmodelOwn(new QEBExportChannel(u"x", nullptr, 5));

    UValue* left = stereo->getMeter().getMeterValue(0);
    UValue* rightMax = stereo->getMeter().getMeterMaxValue(1);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(rightMax, nullptr);
    // The meter hands its values out with a reference, which is returned at once. The pointers
    // stay usable for the comparisons because the meter keeps the values as long as its channel
    // count does not change.
    left->releaseRef();
    rightMax->releaseRef();

    struct Case
    {
        QEBChannel* channel;
        const char8* path;
        // Null means that the path must find nothing. Meters can be named by index from 0 or by
        // speaker: "meter0" and "meterL" are the left one, "meterMax1" and "meterMaxR" the right
        // maximum, and "meterC" fails because stereo has no centre.
        UValue* expected;
    };
    const Case cases[] = {
        {stereo.get(), "meter3", nullptr},
        {stereo.get(), "meterL", left},
        {stereo.get(), "meter0", left},
        // The parameter table's "meter" comes first: the meter itself.
        {stereo.get(), "meter", stereo->getValueByTag(QEBChannel::kMeterTag)},
        {stereo.get(), "meterMaxR", rightMax},
        {stereo.get(), "meterMax1", rightMax},
        {stereo.get(), "meterC", nullptr},
        {stereo.get(), "meterLt", left},
        {stereo.get(), "meterWho", nullptr},
        {stereo.get(), "mixerIndex", &stereo->getMixerIndexValue()},
        {input7.get(), "mixerIndex", nullptr},
        {output8.get(), "mixerIndex", nullptr},
        {stereo.get(), "volume", &stereo->getVolume()},
        {stereo.get(), "inputPhase", &stereo->getInputPhase()},
        {stereo.get(), "solo", &stereo->getSoloValue()},
        // A channel without inserts passes "inserts" on; nothing knows it.
        {bare.get(), "inserts", nullptr},
        {bare.get(), "inserts/1:bypass", nullptr},
        {bare.get(), "sends/1:volume", nullptr},
        {bare.get(), "eqs/band1:gain", nullptr},
        {stereo.get(), "nonsense", nullptr},
    };
    for (const Case& item : cases)
        EXPECT_EQ(item.channel->findValueByPath(item.path), item.expected) << item.path;

    // The speaker names follow the input bus.
    auto* names = static_cast<UStringValue*>(stereo->findValueByPath("speakerName"));
    ASSERT_NE(names, nullptr);
    // The expected text is the name of the arrangement given to the bus, in lower case and in the
    // wide form the value holds. Building it from the arrangement avoids writing the name out
    // here.
    Veltraxon::String expected(input.getName());
    expected.toWideString();
    expected.toLower();
    EXPECT_TRUE(names->getString() == expected.text16());
    // Two empty strings would also compare equal above, so the text must be shown not to be empty.
    EXPECT_GT(names->getString().length(), 0);

    // The components answer by path where they exist.
    EXPECT_EQ(stereo->findObject("panner"), static_cast<IController*>(stereo->getPanner()));
    EXPECT_EQ(stereo->findObject("eqs"), static_cast<IController*>(stereo->getEQ()));
    EXPECT_EQ(output8->findObject("eqs"), nullptr);
    auto* tracks = new PTrackMixerDevice;
    PTrackMixerDevice* previousTracks = PTrackMixerDevice::setInstance(tracks);
    // The track mixer is not a part of the channel: the path leads to whichever instance is
    // current, so the test installs its own one for this check.
    EXPECT_EQ(stereo->findObject("trackdevice"), static_cast<IController*>(tracks));
    // The earlier instance is put back before the test's mixer is released, so the current
    // instance never points to a released object.
    PTrackMixerDevice::setInstance(previousTracks);
    tracks->releaseRef();
    EXPECT_EQ(stereo->findObject("nothing"), nullptr);
}

TEST_F(QebChannelModelTest, EveryChannelFindsThePageSelectorsTheApplicationRegisters)
{
    // The shared values stay for the process: each round of a repeated run
    // registers a name of its own.
    static int rounds = 0;
    // The counter is raised before use, so the first round registers "testChannelPageSelect1" and
    // a repeated run in the same process "testChannelPageSelect2".
    const std::string name = "testChannelPageSelect" + std::to_string(++rounds);
    UValue* page = QebChannelPages::sharedValues().addIntValue(0, 2, nullptr, 0, name.c_str());
    ASSERT_NE(page, nullptr);
    CmodelPtr group = cmodelOwn(new QEBGroupChannel(u"Group 1", nullptr));
    CmodelPtr bare = cmodelOwn(new QEBExportChannel(u"x", nullptr, 5));
    EXPECT_EQ(group->findValueByPath(name.c_str()), page);
    // The export channel has no inserts, sends or EQ and still finds the value, so the shared
    // values are reached without going through a component.
    EXPECT_EQ(bare->findValueByPath(name.c_str()), page);
    // The channel's own names come first; unknown names stay unknown.
    EXPECT_EQ(group->findValueByPath("volume"), &group->getVolume());
    // Extends a registered name, to show that the whole name has to match and not just its
    // beginning.
    EXPECT_EQ(group->findValueByPath((name + "Not").c_str()), nullptr);
}

// Sends flat identifiers through three channels that differ in one component each. The same number
// can belong to different owners depending on what the channel has, so the order in which the
// components are asked is part of the result.
TEST_F(QebChannelModelTest, FlatIdentifiersFindTheirOwnersInOrder)
{
    FPreInitializer::runAll();
    // Any question the program would put to the user is answered with 1 without opening a dialog,
    // so loading and discarding plug-ins cannot stop the test. The earlier presenter is kept and
    // restored at the end.
    const UAlert::Presenter previousAsk =
        UAlert::setPresenter([](const UAlert::Request&) -> int32 { return 1; });
    // The function returns a reference to a setting shared by the whole process, which is why it
    // can be assigned to and why the old value has to be saved.
    const bool warnBefore = APluginSlot::warnDiscardEffect();
    APluginSlot::warnDiscardEffect() = false;
    InstalledPlugin gain("QvGain");

    // A full channel, one without a panner and one without sends, each with
    // plug-ins in the first two insert slots.
    CmodelPtr full = cmodelOwn(new QEBAudioChannel(u"Audio 1", nullptr));
    CmodelPtr noPanner = cmodelOwn(new CmodelChannel(1, QebChannelConfig::audio(), false));
    // An effect return maps every identifier to its first insert's plug-in.
    CmodelPtr noSends =
        cmodelOwn(new CmodelChannel(PMixerChannel::kFxMixer, QebChannelConfig::effectReturn(), true));
    // First index the channel in the order of the array below, second the insert slot.
    // plugins[0][1] is the plug-in in the second slot of the full channel.
    PDevice* plugins[3][2] = {};
    QEBChannel* channels[3] = {full.get(), noPanner.get(), noSends.get()};
    for (int32 c = 0; c < 3; ++c)
        for (int32 s = 0; s < 2; ++s)
        {
            auto* slot = static_cast<APluginSlot*>(channels[c]->getInserts()->slotAt(s));
            plugins[c][s] = slot->loadPlugin(gain.component(), true, false, false);
            ASSERT_NE(plugins[c][s], nullptr) << c << " " << s;
        }
    // The row that expects 1098 to reach the first insert rests on this: with a panner present,
    // the panner would claim that number first.
    ASSERT_EQ(noPanner->getPanner(), nullptr);
    CmObject* sendOf[2] = {full->getSends()->slotAt(0), full->getSends()->slotAt(1)};

    // Base of the send switches; the rows add the send's number to it, so fxo0 + 1 addresses the
    // second send. Sends 2 and 8 are refused on a channel with two.
    const int32 fxo0 = cmodelCode('F', 'X', 'O', '0');
    struct Case
    {
        const char* what;
        QEBChannel* channel;
        // Inserts start at 1098 with 256 numbers per slot: 1354 is 1098 + 256, offset 0 of slot 1,
        // and gives its on switch 4100. Offset n from 1 up gives 4200 + n, so 1099 becomes 4201.
        // The form based on 6000 counts alike: 6000 + 256 + 3 is slot 1, tag 4203. The packed form
        // counts parameters from 0, so its parameter 5 becomes 4206.
        int32 id;
        bool claimed;
        // The tag inside the owner, not the identifier asked for. Where nothing is claimed, -1
        // says that the identifier is not known to this channel, and -2 that it is recognised but
        // not offered: 1058 gives -2 with sends and -1 without.
        int32 tag;
        // The object whose parameter the tag names: the channel itself, its panner, its EQ, a send
        // slot or a loaded plug-in. Not compared in rows that are not claimed.
        CmObject* owner;
    };
    const Case cases[] = {
        {"fader", full.get(), 1025, true, 1025, full.get()},
        {"fader, older number", full.get(), 5007, true, 1025, full.get()},
        {"mute", full.get(), 1027, true, 1027, full.get()},
        {"pan", full.get(), 1026, true, 4201, full->getPanner()},
        {"PAN1", full.get(), cmodelCode('P', 'A', 'N', '1'), true, 4202, full->getPanner()},
        {"the panner is asked before the inserts", full.get(), 1098, true, 4235, full->getPanner()},
        {"without a panner 1098 is insert 0's", noPanner.get(), 1098, true, 4100, plugins[1][0]},
        {"insert 0 parameter 1", full.get(), 1099, true, 4201, plugins[0][0]},
        {"insert 1 on", full.get(), 1354, true, 4100, plugins[0][1]},
        {"insert 1 parameter 3, second form", full.get(), 6000 + 256 + 3, true, 4203, plugins[0][1]},
        {"insert 0 on, packed form", full.get(), 21 << 16, true, 4100, plugins[0][0]},
        {"insert 1 parameter 5, packed form", full.get(), (1 << 22) | (20 << 16) | 5, true, 4206,
         plugins[0][1]},
        {"an empty insert slot", full.get(), 1098 + 2 * 256 + 1, false, -1, nullptr},
        {"an insert slot that does not exist", full.get(), 1098 + 7 * 256, false, -1, nullptr},
        {"EQ enable", full.get(), cmodelCode('E', 'Q', 'E', '0'), true, 4099, full->getEQ()},
        {"EQ band 2 gain", full.get(), cmodelCode('E', 'Q', 'G', '2'), true, 4129, full->getEQ()},
        {"EQ band 3 Q", full.get(), cmodelCode('E', 'Q', 'Q', '3'), true, 4138, full->getEQ()},
        {"send 1 on", full.get(), fxo0 + 1, true, 4096, sendOf[1]},
        {"send 0 gain", full.get(), cmodelCode('F', 'X', 'G', '0'), true, 4097, sendOf[0]},
        {"send 0 pre/post", full.get(), cmodelCode('F', 'X', 'P', '0'), true, 4098, sendOf[0]},
        {"send 2 does not exist", full.get(), fxo0 + 2, false, -1, nullptr},
        {"send 8 is no send", full.get(), fxo0 + 8, false, -1, nullptr},
        {"the sends menu with sends", full.get(), 1058, false, -2, nullptr},
        {"the sends menu without sends", noSends.get(), 1058, false, -1, nullptr},
        {"sends of a channel without sends", noSends.get(), fxo0, false, -1, nullptr},
        {"unknown", full.get(), 77, false, -1, nullptr},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.what);
        // Starts with a number no row expects, so a call that refuses an identifier without
        // writing the tag is caught as well.
        int32 tag = 12345;
        CmObject* owner = nullptr;
        EXPECT_EQ(item.channel->mapParameterId(item.id, &tag, &owner), item.claimed);
        EXPECT_EQ(tag, item.tag);
        if (item.claimed)
        {
            EXPECT_EQ(owner, item.owner);
        }
    }
    // No mixer volume is a channel's to automate.
    for (int32 n = 0; n < 128; ++n)
    {
        // The loop adds at most 127 to '0', which is 0x30, so the last byte reaches 0xAF at most
        // and never carries into the letters. Every one of the 128 codes must be refused with -2
        // and not with -1.
        int32 tag = 0;
        CmObject* owner = nullptr;
        EXPECT_FALSE(full->mapParameterId(cmodelCode('M', 'V', 'L', '0') + n, &tag, &owner)) << n;
        EXPECT_EQ(tag, -2) << n;
    }

    // Owners of plain tags: the panner's answer first, then fader and mute.
    int32 tag = 0;
    CmObject* owner = nullptr;
    // Takes plain tags instead of flat identifiers. The panner answers 1026 where there is one,
    // the channel itself answers mute, and 4099 is left unclaimed although the same tag names the
    // EQ's switch in the table above.
    EXPECT_TRUE(full->findParameterOwner(1026, &tag, &owner));
    EXPECT_EQ(owner, full->getPanner());
    EXPECT_TRUE(noPanner->findParameterOwner(1027, &tag, &owner));
    EXPECT_EQ(owner, noPanner.get());
    EXPECT_FALSE(noPanner->findParameterOwner(4099, &tag, &owner));

    // The channels go while the discard warning is still off and the test's presenter still
    // answers, because their insert slots hold loaded plug-ins. Only then are both settings put
    // back.
    full.reset();
    noPanner.reset();
    noSends.reset();
    APluginSlot::warnDiscardEffect() = warnBefore;
    UAlert::setPresenter(previousAsk);
}

TEST_F(QebChannelModelTest, TheFaderConvertsBetweenGainAndPositionOthersPassThrough)
{
    CmodelPtr channel = cmodelOwn(new QEBGroupChannel(u"Group 1", nullptr));
    const double unity = channel->plainToNormalized(QEBChannel::kVolumeTag, 1.0);
    // Unity gain lies at about 0.789 of the fader's travel and not at its end, so the positions
    // above it are gains greater than 1.
    EXPECT_NEAR(unity, 25856.0 / 32767.0, 1e-6);
    EXPECT_NEAR(channel->normalizedToPlain(QEBChannel::kVolumeTag, unity), 1.0, 1e-4);
    // A tag other than the fader's must return its number unchanged: 0.7 stays 0.7 for mute, and
    // 0.25 stays 0.25 for a tag that is not in the channel's own range of strip values.
    EXPECT_DOUBLE_EQ(channel->plainToNormalized(QEBChannel::kMuteTag, 0.7), 0.7);
    EXPECT_DOUBLE_EQ(channel->normalizedToPlain(4099, 0.25), 0.25);
}

// ---------------------------------------------------------------------------
// Reset and insert suspension

TEST_F(QebChannelModelTest, ResetPutsFaderAndGainBackAndRoutesByHardness)
{
    // The reset takes its default buses, meter type and listen settings from the mixer, so a mixer
    // with an input and an output bus has to be in place before the channel is made.
    auto* mixer = new QEBMixerDevice;
    QEBMixerDevice::setInstance(mixer);
    mixer->createOutputBus(u"Stereo Out", ASpeakerArrangement::kStereo, false);
    mixer->createInputBus(u"Stereo In", ASpeakerArrangement::kStereo, false);
    QebOpBus* defaultOut = mixer->ensureDefaultOutputBus(false);
    QebOpBus* defaultIn = mixer->ensureDefaultInputBus(false);
    ASSERT_NE(defaultOut, nullptr);
    ASSERT_NE(defaultIn, nullptr);

    {
        CmodelPtr channel = cmodelOwn(new QEBAudioChannel(u"Audio 1", mixer));
        // The roles tell the two bus values which side of a track they stand for. They are set
        // before the reset that is expected to choose a bus for each.
        channel->getInputBusValue().setRole(QEBBusValue::kTrackInput, channel.get());
        channel->getOutputBusValue().setRole(QEBBusValue::kTrackOutput, channel.get());
        // This value and the four after it are moved away from their defaults first. Without that,
        // a reset that did nothing would pass the checks below.
        channel->getVolume().setGain(0.25);
        channel->getInputGain().setGain(2.0);
        channel->getInputPhase().setValue(1);
        channel->getMonitorValue().setValue(2);
        channel->getLinkedPanner().setValue(1);

        // With true the reset routes the channel to the mixer's default buses; the calls with
        // false further down leave it without any.
        channel->resetChannel(true);
        EXPECT_NEAR(channel->getVolume().getGain(), 1.0, 1e-4);
        // The input gain has its unity in the middle, at 0.5, unlike the channel's fader, so
        // position and gain are both checked.
        EXPECT_NEAR(channel->getInputGain().getNormalized(), 0.5, 1e-4);
        EXPECT_NEAR(channel->getInputGain().getGain(), 1.0, 1e-3);
        EXPECT_EQ(channel->getInputPhase().getValue(), 0);
        EXPECT_EQ(channel->getMonitorValue().getValue(), 0);
        EXPECT_EQ(channel->getLinkedPanner().getValue(), 0);
        EXPECT_EQ(channel->getOutputBusValue().getBusId(), defaultOut->getBusId());
        EXPECT_EQ(channel->getInputBusValue().getBusId(), defaultIn->getBusId());
        // The bus value holds an identifier, the channel the bus itself. Both are checked, since a
        // reset that changed one alone would show a route the channel does not use.
        EXPECT_EQ(channel->getOutputBus(), defaultOut);
        EXPECT_EQ(channel->getInputBus(), defaultIn);

        // The meter type and the listen settings are the mixer's.
        mixer->getMeterPosition().setValue(2);
        mixer->getListenPos().setValue(1);
        mixer->setListenMode(0);
        // Switched on before the reset so that its return to 0 can be seen. In listen mode 0 the
        // switch must also end up disabled, and in mode 2 a further reset enables it again.
        channel->getListenValue().setValue(1);
        channel->resetChannel(false);
        EXPECT_EQ(channel->getVuSelect().getValue(), 2);
        // The range is taken over with the value: a selector with a smaller maximum could not show
        // every meter type the mixer offers.
        EXPECT_EQ(channel->getVuSelect().getMax(), mixer->getMeterPosition().getMax());
        EXPECT_EQ(channel->getListenPosValue().getValue(), 1);
        EXPECT_EQ(channel->getListenValue().getValue(), 0);
        EXPECT_FALSE(channel->getListenValue().isEnabled());
        mixer->setListenMode(2);
        channel->resetChannel(false);
        EXPECT_TRUE(channel->getListenValue().isEnabled());
        // The soft reset clears the route the hard one had set: identifier 0 stands for no bus,
        // and the channel's bus pointers are null to match.
        EXPECT_EQ(channel->getOutputBusValue().getBusId(), 0);
        EXPECT_EQ(channel->getInputBusValue().getBusId(), 0);
        EXPECT_EQ(channel->getOutputBus(), nullptr);
        EXPECT_EQ(channel->getInputBus(), nullptr);
    }
    mixer->removeAllChannels();
    QEBMixerDevice::setInstance(nullptr);
    mixer->releaseRef();
}

// Fills all three slots, bypasses the middle one and suspends the folder twice: once with
// something to remember and once with nothing.
TEST_F(QebChannelModelTest, SuspendingInsertsBringsBackExactlyTheBypassedOnes)
{
    FPreInitializer::runAll();
    const bool warnBefore = APluginSlot::warnDiscardEffect();
    APluginSlot::warnDiscardEffect() = false;
    InstalledPlugin bypassing("QvBypass");
    CmodelPtr channel = cmodelOwn(new QEBGroupChannel(u"Group 1", nullptr));
    ASlotFolder* inserts = channel->getInserts();
    for (int32 i = 0; i < 3; ++i)
        ASSERT_NE(static_cast<APluginSlot*>(inserts->slotAt(i))
                      ->loadPlugin(bypassing.component(), true, false, false),
                  nullptr);
    // Set before the suspension, so it is the one state that must survive it. Afterwards the three
    // slots look alike, and only the mask still tells which was bypassed by hand.
    inserts->slotAt(1)->setBypass(true);

    channel->suspendInserts(true);
    for (int32 i = 0; i < 3; ++i)
        EXPECT_TRUE(inserts->slotAt(i)->isBypassed()) << i;
    // One bit per slot, slot 0 lowest: slot 1 alone gives 1 << 1, which is 2. Slots 0 and 2 are
    // bypassed by the suspension and are not recorded.
    EXPECT_EQ(channel->getBypassMask(), 0x2u);

    channel->suspendInserts(false);
    EXPECT_FALSE(inserts->slotAt(0)->isBypassed());
    EXPECT_TRUE(inserts->slotAt(1)->isBypassed());
    EXPECT_FALSE(inserts->slotAt(2)->isBypassed());
    // The mask is used up by the resume. A bit left in it would bypass slot 1 again after a later
    // suspension, even if the user had switched it on in the meantime.
    EXPECT_EQ(channel->getBypassMask(), 0u);

    // With nothing remembered the folder's own switch goes off again.
    inserts->slotAt(1)->setBypass(false);
    channel->suspendInserts(true);
    channel->suspendInserts(false);
    // The folder has a bypass value of its own beside those of the slots. It is checked
    // separately, because the slots could be running again while this switch still showed bypass.
    EXPECT_EQ(inserts->getBypassValue().getValue(), 0);
    for (int32 i = 0; i < 3; ++i)
        EXPECT_FALSE(inserts->slotAt(i)->isBypassed()) << i;

    // Releases the channel and its three loaded plug-ins before the discard warning is restored,
    // and while the installed plug-in, declared earlier, still exists.
    channel.reset();
    APluginSlot::warnDiscardEffect() = warnBefore;
}

// Starts with a channel that has no components to be active, then changes one EQ step by step, so
// each change of the answer has a single cause.
TEST_F(QebChannelModelTest, AChannelIsDefaultUntilOneOfItsComponentsIsActive)
{
    CmodelPtr bare = cmodelOwn(new QEBExportChannel(u"x", nullptr, 5));
    EXPECT_TRUE(bare->isDefault());
    CmodelPtr group = cmodelOwn(new QEBGroupChannel(u"Group 1", nullptr));
    QebCtrlEQ* eq = group->getEQ();
    // The bands are switched off by hand, so the test does not depend on how a new EQ is set up.
    for (int32 band = 0; band < 4; ++band)
        eq->getBandOn(band).setValue(0);
    // Called after every change here: the channel's answer is read from the EQ's active state,
    // which this brings up to date with the bands and the bypass.
    eq->updateActive();
    EXPECT_TRUE(group->isDefault());
    eq->getBandOn(1).setValue(1);
    eq->updateActive();
    EXPECT_FALSE(group->isDefault());
    // A bypassed EQ is inactive whatever its bands.
    eq->getBypassValue().setValue(1);
    eq->updateActive();
    EXPECT_TRUE(group->isDefault());
}
