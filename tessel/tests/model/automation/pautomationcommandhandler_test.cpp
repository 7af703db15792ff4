// The automation commands: the protocol of "CanInterpret" and "Interpret",
// the settings they switch on the recorder, the edits of the project's
// automation they make as one undo step, and the read and write switches of
// every mixer channel.

#include "model/automation/pautomationcommandhandler.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "gui/application/gdocument.h"
#include "gui/controller/ucontroller.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mautomationrecorder.h"
#include "model/automation/mparamevent.h"
#include "model/commands/mcommand.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/nodes/pdevice.h"
#include "model/devices/studio/pstudio.h"
#include "model/root/mproject.h"
#include "model/tracks/mdevicetrackevent.h"
#include "support/modeltesting.h"

#include "mautomationtracktesting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace AutomationTesting;
using namespace ModelTesting;

namespace
{

class CommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MAutomationRecorder::instance().reset();
        previousTransport = MAutomationRecorder::setTransport(&transport);
        MProject::instance()->setActiveRoot(tree.root);
        device = std::make_unique<TestDeviceNode>("Device", 3, PDeviceNode::kAutomationOwner);
        track = new MAutomationTrack(nullptr, PConnectionInfo());
        ASSERT_TRUE(track->setConnectedObject(device.get()));
        node = new MAutomationNode(track);
        track->releaseRef();
        lane = node->createTrackEvent(100, device.get());
        ASSERT_NE(lane, nullptr);
        node->refreshContent();
        MCommand::historyOf(tree.root)->clear();
    }
    void TearDown() override
    {
        MCommand::historyOf(tree.root)->clear();
        node->invalidateContexts();
        node->releaseRef();
        MProject::instance()->setActiveRoot(nullptr);
        MAutomationRecorder::setTransport(previousTransport);
        MAutomationRecorder::instance().reset();
    }

    int32 send(const char* message, const char8* name,
               const char8* category = PAutomationCommandHandler::kCategory)
    {
        auto* action = new GAction(category, name);
        FMessage sent(message);
        sent.setObject("Action", action, 1);
        return PAutomationCommandHandler::instance().handleCommand(sent);
    }
    int32 can(const char8* name) { return send("CanInterpret", name); }
    int32 run(const char8* name) { return send("Interpret", name); }

    void points(const std::vector<double>& times)
    {
        for (double time : times)
            Tree::insert(lane->getPointList(), new MParamEvent(time, 0.5f, false));
    }

    Tree tree;
    ScriptedTransport transport;
    IRecorderTransport* previousTransport = nullptr;
    std::unique_ptr<TestDeviceNode> device;
    MAutomationTrack* track = nullptr;
    MAutomationNode* node = nullptr;
    MAutomationTrackEvent* lane = nullptr;
};

TEST_F(CommandTest, TheProtocolAnswersMinusOneZeroOrOne)
{
    FMessage bare("Interpret");
    EXPECT_EQ(PAutomationCommandHandler::instance().handleCommand(bare), -1) << "no Action";
    EXPECT_EQ(send("Interpret", "Next Automation Mode", "Edit"), 0) << "another category";
    EXPECT_EQ(run("Frobnicate"), 0) << "an unknown name";
    EXPECT_EQ(can("Open Panel"), 1);
    FMessage other("Idle");
    EXPECT_EQ(PAutomationCommandHandler::instance().handleCommand(other), 0);

    MProject::instance()->setActiveRoot(nullptr);
    EXPECT_EQ(run("Next Automation Mode"), -1) << "no active project";
}

TEST_F(CommandTest, RecorderSettingsStepAndToggle)
{
    MAutomationRecorder& recorder = MAutomationRecorder::instance();
    EXPECT_EQ(run("Next Automation Mode"), 1);
    EXPECT_EQ(recorder.getWriteMode(), MAutomationRecorder::kLatch);

    const int32 fill[] = {-1, 1, 0};
    for (int32 state : fill)
    {
        run("Fill Loop");
        EXPECT_EQ(recorder.getFillState(MAutomationRecorder::kFillLoop), state);
    }
    run("Suspend Reading Volume");
    EXPECT_EQ(recorder.getReadSuspendMask(), MAutomationRecorder::kVolume);
    run("Suspend Reading All");
    EXPECT_EQ(recorder.getReadSuspendMask(), 0) << "any bit set: all go off";
    run("Suspend Reading All");
    EXPECT_EQ(recorder.getReadSuspendMask(), 65535);
    run("Suspend Writing Sends");
    EXPECT_EQ(recorder.getWriteSuspendMask(), MAutomationRecorder::kSends);
    run("Use Virgin Territories");
    EXPECT_TRUE(recorder.usesVirginTerritories());
    run("Auto Punch");
    EXPECT_TRUE(recorder.getStateWord() & MAutomationRecorder::kAutoPunch);

    // Preview commands need preview mode; punch on play also a preview lane.
    EXPECT_EQ(can("Punch Preview"), -1);
    EXPECT_EQ(can("Suspend Preview"), -1);
    run("Punch on Play");
    EXPECT_FALSE(recorder.getStateWord() & MAutomationRecorder::kPunchOnPlay);
    run("Preview Mode");
    EXPECT_TRUE(recorder.isPreviewMode());
    EXPECT_EQ(can("Punch Preview"), 1);
}

TEST_F(CommandTest, NodeModesCycleThroughTrim)
{
    int32 mode = -1;
    const int32 expected[] = {0, 1, 2, 257, -1};
    for (int32 next : expected)
    {
        mode = PAutomationCommandHandler::nextNodeMode(mode);
        EXPECT_EQ(mode, next);
    }
    node->setAutomationMode(2);
    run("All Track Modes to Global");
    EXPECT_EQ(node->getAutomationMode(), -1);
}

TEST_F(CommandTest, DeleteInRangeRemovesOnlyThePointsBetweenTheLocatorsAsOneStep)
{
    points({1.0, 3.0, 4.0, 8.0});
    transport.left = 5.0;
    transport.right = 5.0;
    EXPECT_EQ(can("Delete Automation in Range"), -1) << "left not before right";
    transport.left = 5.0;
    transport.right = 7.0;
    EXPECT_EQ(can("Delete Automation in Range"), -1) << "no point between";
    transport.left = 2.0;
    EXPECT_EQ(can("Delete Automation in Range"), 1);
    EXPECT_EQ(run("Delete Automation in Range"), 1);
    EXPECT_EQ(lane->getPointList()->count(), 2);
    GActionProcessor* history = MCommand::historyOf(tree.root);
    ASSERT_EQ(history->countUndo(), 1);
    EXPECT_EQ(std::u16string(history->getUndoAction()->getTitle().text16()), u"Delete Automation in Range");
    history->undo();
    EXPECT_EQ(lane->getPointList()->count(), 4);

    EXPECT_EQ(can("Delete All Automation in Project"), 1);
    run("Delete All Automation in Project");
    EXPECT_EQ(lane->getPointList()->count(), 0);
    EXPECT_EQ(can("Delete All Automation in Project"), -1) << "nothing left to delete";
}

// A mixer channel of a kind, as the engine's are.
class KindChannel : public PMixerChannel
{
public:
    KindChannel(const char8* id, int32 kind) : PMixerChannel(id, nullptr, nullptr, 0), kind(kind) {}
    KindChannel(const KindChannel& other) = default;
    CmObject* clone() const override { return new KindChannel(*this); }
    int32 getChannelKind() const override { return kind; }

private:
    int32 kind;
};

// A device that lists channels other devices hold, as the track mixer lists
// its sources' channels.
class ListingDevice : public PDevice
{
public:
    explicit ListingDevice(std::vector<PDeviceNode*> listed) : PDevice("Listing"), listed(std::move(listed))
    {
    }
    int32 countChannels() override { return static_cast<int32>(listed.size()); }
    PDeviceNode* getChannel(int32 index) override
    {
        return index >= 0 && index < countChannels() ? listed[static_cast<size_t>(index)] : nullptr;
    }

private:
    std::vector<PDeviceNode*> listed;
};

// An active project whose tracks carry the channels' automation, and the
// application's answer to "CreateAutomation" as the project gives it: a
// device track for the channel, whose automation node has no automation
// track until it is first shown or bound.
class ChannelProject : public CmObject
{
public:
    ChannelProject() : root(new MRoot(&document))
    {
        root->markActivated();
        previousRoot = MProject::instance()->getActiveRoot();
        MProject::instance()->setActiveRoot(root);
        previousApplication = UController::instance().getApplication();
        UController::instance().setApplication(this);
    }
    ~ChannelProject() override
    {
        UController::instance().setApplication(previousApplication);
        for (MDeviceTrackEvent* track : tracks)
            track->invalidateContexts();
        MProject::instance()->setActiveRoot(previousRoot);
        root->clearUpdateQueue();
        root->releaseRef();
    }
    CmObject* clone() const override { return nullptr; }
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("CreateAutomation")) return false;
        CmObject* object = message.getObject("DeviceNode");
        if (!object || !object->isA("PDeviceNode")) return false;
        asked.push_back(static_cast<PDeviceNode*>(object));
        add(static_cast<PDeviceNode*>(object));
        return true;
    }
    // A track on the channel, attached; with `bound` its automation track is
    // made and connected, as a shown lane has it.
    MDeviceTrackEvent* add(PDeviceNode* channel, bool bound = false)
    {
        auto* track = new MDeviceTrackEvent(root, PConnectionInfo(), 0);
        track->getTrack()->setChannel(channel);
        Tree::insert(root->getChildNode(), track);
        track->refreshContent();
        if (bound) track->getAutomationNode()->bindOwnerDevice();
        tracks.push_back(track);
        return track;
    }

    GDocument document;
    MRoot* root;
    std::vector<MDeviceTrackEvent*> tracks;
    std::vector<PDeviceNode*> asked;

private:
    MRoot* previousRoot = nullptr;
    CmObject* previousApplication = nullptr;
};

// A studio of an audio mixer with an instrument track's channel, an audio
// track's channel, a rack instrument's output and an output bus, a MIDI mixer
// with a MIDI track's channel, and a device that lists them all again. The
// instrument and MIDI tracks' lanes were shown: their automation tracks are
// there. The audio track's node has none yet, nor have the rack output and
// the bus a track at all.
class ChannelSwitchTest : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        studio = new PStudio;
        auto* audio = new PDevice("Audio Mixer");
        auto* midi = new PDevice("MIDI Mixer");
        ASSERT_TRUE(studio->addDevice(audio, 0));
        ASSERT_TRUE(studio->addDevice(midi, 0));
        instrument = new KindChannel("Instrument", PMixerChannel::kInstrument);
        audioChannel = new KindChannel("Audio 01", PMixerChannel::kDisk);
        rackOutput = new KindChannel("Rack Output", PMixerChannel::kSynth);
        bus = new KindChannel("Stereo Out", PMixerChannel::kOutput);
        midiChannel = new KindChannel("MIDI 01", PMixerChannel::kNoKind);
        for (KindChannel* channel : {instrument, audioChannel, rackOutput, bus})
            ASSERT_TRUE(audio->addChannel(channel));
        ASSERT_TRUE(midi->addChannel(midiChannel));
        ASSERT_TRUE(studio->addDevice(new ListingDevice(channels()), 0));
    }
    void TearDown() override
    {
        studio->removeAllDevices();
        studio->releaseRef();
        CommandTest::TearDown();
    }

    // The project's tracks before the command.
    void fill(ChannelProject& project)
    {
        project.add(instrument, true);
        project.add(midiChannel, true);
        project.add(audioChannel);
    }

    std::vector<PDeviceNode*> channels() const
    {
        return {instrument, audioChannel, rackOutput, bus, midiChannel};
    }
    static bool isOn(PDeviceNode* channel, bool reading)
    {
        return reading ? channel->isReadEnabled() : channel->isWriteEnabled();
    }
    // A user's click on the switch of the channel's lane.
    static void click(PDeviceNode* channel, bool reading)
    {
        UValue* value = reading ? channel->getReadEnableValue() : channel->getWriteEnableValue();
        value->setValueAndUpdate(value->getValue() > 0 ? 0 : 1);
    }
    // The channel's automation track follows its switch.
    static void expectTheTrackFollows(PDeviceNode* channel, bool reading)
    {
        IDeviceAutomation* link = channel->getAutomationLink();
        if (!link) return;
        EXPECT_EQ(reading ? link->isRead() : link->isWrite(), isOn(channel, reading))
            << channel->getID().text8();
    }

    PStudio* studio = nullptr;
    KindChannel* instrument = nullptr;
    KindChannel* audioChannel = nullptr;
    KindChannel* rackOutput = nullptr;
    KindChannel* bus = nullptr;
    KindChannel* midiChannel = nullptr;
};

TEST_F(ChannelSwitchTest, ToggleAllSwitchesEveryMixerChannelOffWhenAnyIsOnElseOn)
{
    enum class Before
    {
        kNone,
        kOne,
        kAll
    };
    const struct
    {
        const char* what;
        bool reading;
        Before before;
        // After the command, in the order of channels().
        std::vector<bool> on;
    } cases[] = {
        // Writing switched on gives every channel its automation track
        // first: the rack output and the bus their device tracks.
        {"write, none on", false, Before::kNone, {true, true, true, true, true}},
        {"write, one on", false, Before::kOne, {false, false, false, false, false}},
        {"write, all on", false, Before::kAll, {false, false, false, false, false}},
        // Reading makes no automation track: the switches of those without
        // one are on for the track to come.
        {"read, none on", true, Before::kNone, {true, true, true, true, true}},
        {"read, one on", true, Before::kOne, {false, false, false, false, false}},
        {"read, all on", true, Before::kAll, {false, false, false, false, false}},
    };
    const char8* command[] = {"Toggle Write Enable All Tracks", "Toggle Read Enable All Tracks"};
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.what);
        // Channels of their own for each case.
        TearDown();
        SetUp();
        ChannelProject project;
        fill(project);
        if (each.before == Before::kOne) click(midiChannel, each.reading);
        if (each.before == Before::kAll)
        {
            // Every channel's lane shown, then each switch clicked on.
            project.add(rackOutput, true);
            project.add(bus, true);
            project.tracks[2]->getAutomationNode()->bindOwnerDevice();
            for (PDeviceNode* channel : channels())
                click(channel, each.reading);
            for (PDeviceNode* channel : channels())
                ASSERT_TRUE(isOn(channel, each.reading)) << channel->getID().text8();
        }
        const size_t tracksBefore = project.tracks.size();
        EXPECT_EQ(can(command[each.reading ? 1 : 0]), 1);
        EXPECT_EQ(run(command[each.reading ? 1 : 0]), 1);
        std::vector<bool> on;
        for (PDeviceNode* channel : channels())
        {
            on.push_back(isOn(channel, each.reading));
            expectTheTrackFollows(channel, each.reading);
            EXPECT_FALSE(isOn(channel, !each.reading)) << "the other switch stays off";
        }
        EXPECT_EQ(on, each.on);
        const bool makes = !each.reading && each.before == Before::kNone;
        if (makes)
            for (PDeviceNode* channel : channels())
                EXPECT_NE(channel->getAutomationLink(), nullptr) << channel->getID().text8();
        const std::vector<PDeviceNode*> asking =
            makes ? std::vector<PDeviceNode*>{rackOutput, bus} : std::vector<PDeviceNode*>();
        EXPECT_EQ(project.asked, asking) << "only a channel no track plays through asks for a device track";
        EXPECT_EQ(project.tracks.size(), tracksBefore + asking.size());
    }
}

// A channel switched on by the command keeps writing when its lane is shown
// later, and the second command switches the new tracks off too.
TEST_F(ChannelSwitchTest, TheTracksMadeForWritingWriteAndAreSwitchedOffAgain)
{
    ChannelProject project;
    fill(project);
    run("Toggle Write Enable All Tracks");
    for (MDeviceTrackEvent* track : project.tracks)
        track->getAutomationNode()->setExpanded(true);
    for (PDeviceNode* channel : channels())
    {
        EXPECT_TRUE(channel->isWriteEnabled()) << channel->getID().text8();
        expectTheTrackFollows(channel, false);
    }
    run("Toggle Write Enable All Tracks");
    for (PDeviceNode* channel : channels())
    {
        EXPECT_FALSE(channel->isWriteEnabled()) << channel->getID().text8();
        expectTheTrackFollows(channel, false);
    }
    EXPECT_EQ(project.asked.size(), 2u) << "the device tracks are made once";
}

TEST_F(ChannelSwitchTest, TheSelectedTracksCommandLeavesTheStudiosChannelsAlone)
{
    // Only the automation of the project's selected tracks counts; none is
    // selected here.
    ChannelProject project;
    fill(project);
    run("Toggle Write Enable Selected Tracks");
    for (PDeviceNode* channel : channels())
        EXPECT_FALSE(channel->isWriteEnabled()) << channel->getID().text8();
    EXPECT_TRUE(project.asked.empty());
}

TEST_F(CommandTest, ShowAndHideFollowTheLanesThatHoldPoints)
{
    EXPECT_EQ(can("Show Automation"), 1);
    run("Show Automation");
    EXPECT_TRUE(node->isExpanded());
    EXPECT_EQ(can("Show Automation"), -1) << "nothing would change";
    run("Hide All Automation");
    EXPECT_FALSE(node->isExpanded());
    EXPECT_FALSE(lane->isLaneShown());
    points({1.0});
    run("Show All Used Automation");
    EXPECT_TRUE(lane->isLaneShown());
    EXPECT_TRUE(node->isExpanded());
}

} // namespace
