// The fade and crossfade repair after an edit: which fade gives way, the
// crossfade of partners that no longer overlap, partners the edit replaced,
// and the undo of the edit together with its repairs.

#include "audio/editing/maudioeditinterpreter.h"
#include "audio/events/maudioeventcommands.h"
#include "base/actions/gaction.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mreplacecommand.h"
#include "model/commands/msizecommand.h"
#include "tessel/tests/audio/events/audiocommandtesting.h"

#include <gtest/gtest.h>

using namespace AudioCommandTesting;

namespace
{

class FadeConstraintsTest : public AudioCommandFixture
{
protected:
    void TearDown() override
    {
        if (action) action->releaseRef();
        AudioCommandFixture::TearDown();
    }
    // Performs the edit as the history would and runs the repair after it.
    void edit(MCommand* command)
    {
        action = new GAction(MCommand::kActionCategory, MCommand::kActionName);
        MCommand::attachToAction(command, action, nullptr, nullptr);
        command->releaseRef();
        MCommand::perform(command);
        EXPECT_TRUE(MAudioEditInterpreter::enforceFadeConstraints(node, action, nullptr));
    }
    // The action's command after the repair (the edit's macro).
    MCommand* executed() const { return static_cast<MCommand*>(action->getObject(MCommand::kCommandKey)); }
    MMacroCommand* macro() const
    {
        MCommand* command = executed();
        return command && command->isA("MMacroCommand") ? static_cast<MMacroCommand*>(command) : nullptr;
    }
    // A linked pair: left [0, 4] and right [3, 7], fades over the overlap.
    std::pair<MAudioEvent*, MAudioEvent*> crossfaded()
    {
        MAudioEvent* left = event(0.0, 4.0);
        MAudioEvent* right = event(3.0, 4.0);
        left->setFadeOutLength(1.0);
        right->setFadeInLength(1.0);
        left->setCrossfadePartner(right);
        return {left, right};
    }

    GAction* action = nullptr;
};

TEST_F(FadeConstraintsTest, TheFadeTheEditChangedKeepsItsLength)
{
    // Sized to 1 s by its end: the fade-out stays, the fade-in gives way.
    MAudioEvent* sized = event(0.0, 4.0);
    sized->setFadeInLength(0.8);
    sized->setFadeOutLength(0.5);
    edit(new MSizeEndCommand(sized, context, 1.0, nullptr));
    EXPECT_DOUBLE_EQ(sized->getLength(), 1.0);
    EXPECT_DOUBLE_EQ(sized->getFadeOutLength(), 0.5);
    EXPECT_DOUBLE_EQ(sized->getFadeInLength(), 0.5);

    MCommand::performUndo(executed());
    EXPECT_DOUBLE_EQ(sized->getLength(), 4.0);
    EXPECT_DOUBLE_EQ(sized->getFadeInLength(), 0.8);
    EXPECT_DOUBLE_EQ(sized->getFadeOutLength(), 0.5);
    action->releaseRef();
    action = nullptr;

    // The same length reached by a longer fade-in: the fade-out gives way.
    MAudioEvent* faded = event(10.0, 1.0);
    faded->setFadeInLength(0.2);
    faded->setFadeOutLength(0.5);
    edit(new MFadeInLengthCommand(faded, node, 0.8));
    EXPECT_DOUBLE_EQ(faded->getFadeInLength(), 0.8);
    EXPECT_NEAR(faded->getFadeOutLength(), 0.2, 1e-12);
}

TEST_F(FadeConstraintsTest, PartnersThatNoLongerOverlapLoseTheCrossfadeUntilUndo)
{
    auto [left, right] = crossfaded();
    // Moved away; the edit itself is any command.
    right->setStart(10.0);
    edit(new MAudioVolumeCommand(left, node, 0.5));
    EXPECT_EQ(left->getNextPartner(), nullptr);
    EXPECT_EQ(right->getPrevPartner(), nullptr);
    ASSERT_NE(macro(), nullptr);
    // The partner is held elsewhere: the removal is a command of the step.
    EXPECT_TRUE(macro()->containsKind("MCrossFadeRemoveCommand"));
    MCommand::performUndo(executed());
    EXPECT_EQ(left->getNextPartner(), right);
    EXPECT_EQ(left->getVolume(), 1.0f);
}

TEST_F(FadeConstraintsTest, APartnerHeldOnlyByTheLinkIsLetGoDirectly)
{
    MAudioEvent* left = event(0.0, 4.0);
    auto* gone = new MAudioEvent(clip);
    gone->setStart(3.0);
    gone->setLength(4.0);
    left->setCrossfadePartner(gone);
    gone->releaseRef();
    ASSERT_EQ(gone->getRefCount(), 1);
    edit(new MAudioVolumeCommand(left, node, 0.5));
    EXPECT_EQ(left->getNextPartner(), nullptr);
    ASSERT_NE(macro(), nullptr);
    EXPECT_FALSE(macro()->containsKind("MCrossFadeRemoveCommand"));
}

TEST_F(FadeConstraintsTest, AReplacedPartnerPassesTheCrossfadeToAnOverlappingPiece)
{
    struct Case
    {
        const char* name;
        bool splitRight;
    };
    for (const Case& c : {Case{"right side", true}, Case{"left side", false}})
    {
        SCOPED_TRACE(c.name);
        auto [left, right] = crossfaded();
        MAudioEvent* split = c.splitRight ? right : left;
        auto* first = new MAudioEvent(clip);
        auto* second = new MAudioEvent(clip);
        first->setStart(c.splitRight ? 3.0 : 0.0);
        first->setLength(2.0);
        second->setStart(c.splitRight ? 5.0 : 2.0);
        second->setLength(2.0);
        first->retain();
        second->retain();
        made.push_back(first);
        made.push_back(second);
        edit(new MSplitCommand(node, split, first, second));
        if (c.splitRight)
        {
            // The earliest piece that overlaps the left event.
            EXPECT_EQ(left->getNextPartner(), first);
            EXPECT_EQ(first->getPrevPartner(), left);
        }
        else
        {
            // The latest piece that overlaps the right event.
            EXPECT_EQ(second->getNextPartner(), right);
            EXPECT_EQ(right->getPrevPartner(), second);
            EXPECT_EQ(left->getNextPartner(), nullptr);
        }
        MCommand::performUndo(executed());
        EXPECT_EQ(left->getNextPartner(), right);
        EXPECT_EQ(right->getPrevPartner(), left);
        action->releaseRef();
        action = nullptr;
        MReplaceCommand::finishBatch();
    }
}

TEST_F(FadeConstraintsTest, AFadeInReachingPastThePartnerStartIsCutBack)
{
    auto [left, right] = crossfaded();
    left->setFadeInLength(3.5);
    edit(new MAudioVolumeCommand(left, node, 0.5));
    // The fade-in of the left event ends where the right one starts.
    EXPECT_NEAR(left->getFadeInLength(), 3.0, 1e-9);
    EXPECT_EQ(left->getNextPartner(), right);
}

} // namespace
