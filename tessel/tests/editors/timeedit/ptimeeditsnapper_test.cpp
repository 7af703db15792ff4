// A time editor opened as the program opens it snaps through a snapper of
// its own: the snap-type commands work without anyone installing one, the
// ruler's locating clicks follow the chosen mode, and the mode is kept with
// the editor's state.

#include "tessel/tests/editors/timeedit/timeedittesting.h"

#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/values/ustringlistvalue.h"
#include "editors/timescale/ptimesnapper.h"
#include "gui/windows/uwindowmanager.h"

using namespace TimeEditTesting;

namespace
{

// Opens editors without installing a snapper and checks that each has one of its own, which
// commands, the views, the ruler and the stored state all share. Commands travel as messages
// through the controller, and the tests then read the mode from the snapper and the locating flag
// from the scale.
class TimeEditSnapperTest : public EditorTest
{
protected:
    void TearDown() override
    {
        // This also runs when an assertion ends a test early, so project layouts do not stay on
        // for later tests. With no window manager there is nothing to reset.
        if (UWindowManager* manager = UWindowManager::peekInstance()) manager->setUseProjectLayouts(false);
        EditorTest::TearDown();
    }
    // Wraps the named command in an "Interpret" message, hands it to the controller and returns
    // the answer left in that message. The tests take -1 to mean that the command was not
    // accepted.
    int64 send(const char8* name)
    {
        auto* action = new GAction("Edit", name);
        FMessage message("Interpret");
        message.setObject("Action", action, 0);
        controller->notify(message);
        action->releaseRef();
        int64 answer = 0;
        message.getInt("Answer", answer);
        return answer;
    }
    // Gives null when the controller's snapper is of another type, so tests assert on it before
    // using it.
    PSnapper* snapper() const { return dynamic_cast<PSnapper*>(controller->getSnapper()); }
};

TEST_F(TimeEditSnapperTest, AnOpenedEditorHasItsOwnSnapperInGridRelativeMode)
{
    open();
    ASSERT_NE(snapper(), nullptr);
    EXPECT_EQ(snapper()->getOwner(), controller);
    EXPECT_EQ(snapper()->getController(), controller);
    EXPECT_EQ(snapper()->getMode(), PSnapper::kGridRelative);
    EXPECT_EQ(view()->getSnapper(), snapper()) << "the editor's views hand out the same snapper";
}

TEST_F(TimeEditSnapperTest, SnapTypeCommandsReachTheEditorsOwnSnapperAndTheRulerFollows)
{
    open();
    ASSERT_NE(snapper(), nullptr);
    EXPECT_NE(send("Snap Type: Events"), -1);
    EXPECT_EQ(snapper()->getMode(), PSnapper::kEvents);
    EXPECT_FALSE(scale()->getFlags() & PTimeScale::kSnapLocating) << "locating clicks no longer snap";
    EXPECT_NE(send("Select Next Snap Type"), -1);
    EXPECT_EQ(snapper()->getMode(), PSnapper::kShuffle);
    // The flag follows the mode: Events cleared it, and moving on to Shuffle sets it again.
    EXPECT_TRUE(scale()->getFlags() & PTimeScale::kSnapLocating);
}

TEST_F(TimeEditSnapperTest, TheModeIsStoredWithTheEditorStateAndRestoredIntoAFreshEditor)
{
    open();
    UWindowManager::instance()->setUseProjectLayouts(true);
    // Differs from the grid relative mode of a new editor, so finding it in the fresh one proves
    // that it was restored.
    snapper()->setMode(PSnapper::kEventsGridCursor);
    FAttributes stored;
    controller->storeAttributes(stored);
    FAttributes* sub = stored.getSubAttributes("Snapper");
    ASSERT_NE(sub, nullptr) << "the controller's own snapper is written";

    auto* fresh = new PTimeEditController;
    // The fresh controller was never opened, yet it must already own a snapper for the stored mode
    // to go into.
    ASSERT_NE(dynamic_cast<PSnapper*>(fresh->getSnapper()), nullptr);
    fresh->restoreAttributes(stored);
    EXPECT_EQ(static_cast<PSnapper*>(fresh->getSnapper())->getMode(), PSnapper::kEventsGridCursor);
    fresh->releaseRef();
}

} // namespace
