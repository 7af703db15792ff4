/*
 * Runs project offset commands through a root's undo history and checks the two places an offset
 * can live: the setup and the transport device. The fixture installs its own device as the global
 * transport, and activate() chooses the active root, which decides whether the transport takes
 * part. A command trades the values it holds for those in effect, so do, undo and redo are seen as
 * the same exchange repeated. Tests therefore set setup and transport first, activate a root, and
 * only then execute.
 */
#include "app/project/mdisplayoffsetcommand.h"

#include "app/project/parrangesetup.h"
#include "base/actions/gactionprocessor.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "tessel/tests/transportdevices/transportdevicetesting.h"

#include <gtest/gtest.h>

namespace
{

// Counts 25 units to the second, so 10 s has the value 250.0 and 3 s the value 75.0.
const TTimeDomain kOffsetFrames(TTimeDomain::kFrames25, 0.0);

// A project with its setup and a transport device, the project active or
// not.
class ProjectOffsetCommandTest : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    // The base goes first because the device installed as the transport comes from it. The former
    // transport and active root are remembered, as both are global and outlive the test.
    void SetUp() override
    {
        TransportDeviceTesting::ActivatedDeviceTest::SetUp();
        previousDevice = TransportDevice::getInstance();
        TransportDevice::setInstance(device);
        previousRoot = MProject::instance()->getActiveRoot();
        // Each of these three starts with the reference from new, which TearDown gives back.
        root = new MRoot;
        other = new MRoot;
        setup = new PArrangeSetup;
    }

    void TearDown() override
    {
        // Comes before the roots are released, so that the project is not left pointing at one of
        // them.
        MProject::instance()->setActiveRoot(previousRoot);
        // The actions refer to their root: the history goes first, as when
        // a project closes.
        history()->clear();
        // Releases whichever setup the member names at the end; a test that swaps it has to
        // release the first one itself.
        setup->releaseRef();
        other->releaseRef();
        root->releaseRef();
        // The global pointer leaves the fixture's device before the base tears down.
        TransportDevice::setInstance(previousDevice);
        TransportDeviceTesting::ActivatedDeviceTest::TearDown();
    }

    void activate(MRoot* active) { MProject::instance()->setActiveRoot(active); }

    // Runs the command as a user action: into the root's history, which
    // holds it from then on.
    void execute(MCommand* command)
    {
        EXPECT_TRUE(MCommand::execute(command, u"Modify project offset", root));
        // Gives up the reference from new. A test that wants to look at the command afterwards has
        // to retain it before calling this.
        command->releaseRef();
    }
    // The history belongs to root even while other is the active one, so undo and redo work the
    // same in both cases.
    GActionProcessor* history() { return MCommand::historyOf(root); }

    TransportDevice* previousDevice = nullptr;
    MRoot* previousRoot = nullptr;
    MRoot* root = nullptr;
    MRoot* other = nullptr;
    PArrangeSetup* setup = nullptr;
};

TEST_F(ProjectOffsetCommandTest, TheBarOffsetIsExchangedOnDoUndoAndRedo)
{
    // With root active the transport goes 0, 2, 0, 2 along with the setup; with other active it
    // stays at 0 throughout.
    for (const bool active : {true, false})
    {
        SCOPED_TRACE(active ? "active project" : "another project active");
        activate(active ? root : other);
        setup->barOffset = 0;
        device->setBarDisplayOffset(0);
        execute(new MBarOffsetCommand(root, setup, 2));
        EXPECT_EQ(setup->barOffset, 2);
        EXPECT_EQ(device->getBarDisplayOffset(), active ? 2 : 0);
        ASSERT_TRUE(history()->undo());
        EXPECT_EQ(setup->barOffset, 0);
        EXPECT_EQ(device->getBarDisplayOffset(), 0);
        ASSERT_TRUE(history()->redo());
        EXPECT_EQ(setup->barOffset, 2);
        EXPECT_EQ(device->getBarDisplayOffset(), active ? 2 : 0);
        // Leaves the command undone, so the next pass does not stack its command on an applied
        // one.
        ASSERT_TRUE(history()->undo());
    }
}

TEST_F(ProjectOffsetCommandTest, WhileActiveTheTransportHoldsTheOffsetsInEffect)
{
    activate(root);
    // What the transport has in effect counts, not what the setup says.
    device->setTimecodeOffset(seconds(100.0));
    device->setDisplayOffset(seconds(4.0));
    device->setBarDisplayOffset(-1);
    // These differ from the transport's 100, 4 and -1 on purpose: after an undo the numbers tell
    // which side the command had saved.
    setup->start = seconds(7.0);
    setup->displayOffset = seconds(8.0);
    setup->barOffset = 5;

    execute(new MDisplayOffsetCommand(root, setup, seconds(200.0), seconds(10.0)));
    EXPECT_EQ(device->getTimecodeOffset().seconds(), 200.0);
    EXPECT_EQ(device->getDisplayOffset().seconds(), 10.0);
    // The project start is the timecode offset less the display offset: 200 - 10 = 190.
    EXPECT_EQ(device->getProjectStart().seconds(), 190.0);
    EXPECT_EQ(setup->start.seconds(), 200.0);
    EXPECT_EQ(setup->displayOffset.seconds(), 10.0);
    // Brings back 100 and 4 on both sides. The setup's former 7 and 8 are gone, since the command
    // never took them up.
    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(device->getTimecodeOffset().seconds(), 100.0);
    EXPECT_EQ(device->getDisplayOffset().seconds(), 4.0);
    EXPECT_EQ(setup->start.seconds(), 100.0) << "the setup follows the transport";
    EXPECT_EQ(setup->displayOffset.seconds(), 4.0);
    ASSERT_TRUE(history()->redo());
    EXPECT_EQ(device->getTimecodeOffset().seconds(), 200.0);
    EXPECT_EQ(device->getDisplayOffset().seconds(), 10.0);

    execute(new MBarOffsetCommand(root, setup, 3));
    EXPECT_EQ(device->getBarDisplayOffset(), 3);
    EXPECT_EQ(setup->barOffset, 3);
    // Undoes the bar command alone. The setup ends at the transport's -1, not at its own former 5.
    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(device->getBarDisplayOffset(), -1);
    EXPECT_EQ(setup->barOffset, -1) << "the setup follows the transport";
}

TEST_F(ProjectOffsetCommandTest, AnInactiveProjectChangesOnlyItsSetup)
{
    activate(other);
    device->setTimecodeOffset(seconds(100.0));
    device->setDisplayOffset(seconds(4.0));
    setup->start = seconds(7.0);
    setup->displayOffset = seconds(8.0);
    // With another root active the exchange is with the setup, so 7 and 8 are what the undo
    // returns.
    execute(new MDisplayOffsetCommand(root, setup, seconds(200.0), seconds(10.0)));
    EXPECT_EQ(setup->start.seconds(), 200.0);
    EXPECT_EQ(setup->displayOffset.seconds(), 10.0);
    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(setup->start.seconds(), 7.0);
    EXPECT_EQ(setup->displayOffset.seconds(), 8.0);
    ASSERT_TRUE(history()->redo());
    EXPECT_EQ(setup->start.seconds(), 200.0);
    EXPECT_EQ(device->getTimecodeOffset().seconds(), 100.0) << "the transport is untouched";
    EXPECT_EQ(device->getDisplayOffset().seconds(), 4.0);
    // No active project at all is no different.
    activate(nullptr);
    // Root is not the active one here either: the setup's start goes from 200 to 1 while the
    // transport keeps its 100.
    execute(new MDisplayOffsetCommand(root, setup, seconds(1.0), seconds(2.0)));
    EXPECT_EQ(setup->start.seconds(), 1.0);
    EXPECT_EQ(device->getTimecodeOffset().seconds(), 100.0);
}

// The held times, the setup's and the transport's each keep their domain;
// what is exchanged are instants, so an undo puts back the same ones.
TEST_F(ProjectOffsetCommandTest, EveryTimeKeepsItsDomainAcrossTheExchange)
{
    for (const bool active : {true, false})
    {
        SCOPED_TRACE(active ? "active project" : "inactive project");
        activate(active ? root : other);
        // In effect: start 10 s and display offset 2 s, counted in frames.
        setup->start = TTime(kOffsetFrames, 250.0);
        setup->displayOffset = TTime(kOffsetFrames, 50.0);
        device->setTimecodeOffset(TTime(kOffsetFrames, 250.0));
        device->setDisplayOffset(TTime(kOffsetFrames, 50.0));

        // Given in seconds while setup and transport count frames, so each exchange must convert:
        // 20 s arrives as 500 frames and 3 s as 75.
        auto* command = new MDisplayOffsetCommand(root, setup, seconds(20.0), seconds(3.0));
        // execute() drops the reference from new; this one keeps the command valid for the reads
        // below until the end of the pass.
        command->retain();
        execute(command);
        EXPECT_EQ(setup->start.domain, kOffsetFrames);
        EXPECT_DOUBLE_EQ(setup->start.value, 500.0);
        EXPECT_DOUBLE_EQ(setup->displayOffset.value, 75.0);
        // The command now holds what was in effect, in seconds.
        EXPECT_EQ(command->getStart().domain, TTimeDomain::secondsDomain);
        EXPECT_DOUBLE_EQ(command->getStart().value, 10.0);
        EXPECT_EQ(command->getDisplayOffset().domain, TTimeDomain::secondsDomain);
        EXPECT_DOUBLE_EQ(command->getDisplayOffset().value, 2.0);

        ASSERT_TRUE(history()->undo());
        EXPECT_EQ(setup->start.domain, kOffsetFrames);
        EXPECT_DOUBLE_EQ(setup->start.value, 250.0);
        EXPECT_DOUBLE_EQ(setup->displayOffset.value, 50.0);
        EXPECT_EQ(command->getStart().domain, TTimeDomain::secondsDomain)
            << "a start in seconds stays seconds";
        // The undo has handed the new values back to the command, ready for a redo.
        EXPECT_DOUBLE_EQ(command->getStart().value, 20.0);
        EXPECT_DOUBLE_EQ(command->getDisplayOffset().value, 3.0);
        if (active)
        {
            EXPECT_DOUBLE_EQ(device->getTimecodeOffset().seconds(), 10.0);
            EXPECT_DOUBLE_EQ(device->getDisplayOffset().seconds(), 2.0);
        }
        command->releaseRef();
    }
}

TEST_F(ProjectOffsetCommandTest, TheCommandsHoldTheirSetupAndCopyWhatTheyHold)
{
    activate(other);
    // The display offset is 25 frames, which is 1 s; its domain has to survive the cloning below.
    auto* command = new MDisplayOffsetCommand(root, setup, seconds(5.0), TTime(kOffsetFrames, 25.0));
    auto* bar = new MBarOffsetCommand(root, setup, 4);
    // The project may replace its setup while the history still holds the
    // commands.
    PArrangeSetup* held = setup;
    // The replacement is what TearDown will release. Once the test's own reference to the first
    // setup is dropped, the commands are what keeps it alive.
    setup = new PArrangeSetup;
    held->releaseRef();
    ASSERT_EQ(command->getSetup(), held);
    auto* copy = static_cast<MDisplayOffsetCommand*>(command->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isTypeOf("MDisplayOffsetCommand"));
    EXPECT_TRUE(copy->isA("MCommand"));
    EXPECT_EQ(copy->getRoot(), root);
    EXPECT_EQ(copy->getSetup(), held);
    EXPECT_EQ(copy->getDisplayOffset().domain, kOffsetFrames);
    EXPECT_EQ(copy->getDisplayOffset().value, 25.0);
    command->releaseRef();
    MCommand::perform(copy);
    EXPECT_EQ(held->start.seconds(), 5.0) << "the copy's setup is still there";
    // The 25 frames held by the copy, read back as seconds.
    EXPECT_DOUBLE_EQ(held->displayOffset.seconds(), 1.0);
    copy->releaseRef();
    auto* barCopy = static_cast<MBarOffsetCommand*>(bar->clone());
    EXPECT_TRUE(barCopy->isTypeOf("MBarOffsetCommand"));
    EXPECT_EQ(barCopy->getBarOffset(), 4);
    // With command, copy and bar released, the setup now depends on the reference of barCopy. It
    // must be read before barCopy goes too.
    bar->releaseRef();
    MCommand::perform(barCopy);
    EXPECT_EQ(held->barOffset, 4);
    barCopy->releaseRef();
}

} // namespace
