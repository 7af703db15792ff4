// The automation commands: the protocol of "CanInterpret" and "Interpret",
// the settings they switch on the recorder, and the edits of the project's
// automation they make as one undo step.

#include "model/automation/pautomationcommandhandler.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "model/automation/mautomationrecorder.h"
#include "model/automation/mparamevent.h"
#include "model/commands/mcommand.h"
#include "model/root/mproject.h"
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

TEST_F(CommandTest, ToggleEnableSwitchesAllOffWhenAnyIsOn)
{
    run("Toggle Write Enable All Tracks");
    EXPECT_TRUE(device->isWriteEnabled());
    run("Toggle Write Enable All Tracks");
    EXPECT_FALSE(device->isWriteEnabled());
    run("Toggle Read Enable All Tracks");
    EXPECT_EQ(device->isReadEnabled(), true);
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
