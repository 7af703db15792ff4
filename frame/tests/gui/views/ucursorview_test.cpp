/*
 * Checks that a view holding a cursor makes it the controller's current cursor when the mouse
 * enters, and withdraws it when the view is destroyed. A headless display stands behind the
 * platform layer, so the tests can compare the cursor's reference count, the controller's cursor
 * and owner, and the cursor the display was told to show.
 */
#include "gui/views/ucursorview.h"

#include "gui/controller/ucontroller.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/uplatformdisplay.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

namespace
{

class CursorViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        UController::instance().setCursor(static_cast<UCursor*>(nullptr), nullptr);
    }
    void TearDown() override
    {
        // The controller is a singleton that outlives the fixture, so cursor and owner are cleared
        // here, while the display is still installed, and nothing of one test reaches the next.
        UController::instance().setCursor(static_cast<UCursor*>(nullptr), nullptr);
        UPlatformDisplay::set(nullptr);
    }

    Platform::HeadlessDisplay display;
};

TEST_F(CursorViewTest, ShowsItsCursorOnEnteringUntilItGoes)
{
    UController& controller = UController::instance();
    UCursor* hand = UCursor::createThemeCursor(4);
    auto* view = new UCursorView(URect(0, 0, 20, 20), hand);
    EXPECT_TRUE(view->isA("UCursorView"));
    EXPECT_TRUE(view->isA("UView"));
    // One reference is the test's from creation, the other the view's.
    EXPECT_EQ(hand->getRefCount(), 2);

    EXPECT_TRUE(view->onMouseEnter({5, 5}));
    EXPECT_EQ(controller.getCursor(), hand);
    EXPECT_EQ(controller.getCursorOwner(), view);
    EXPECT_EQ(display.getShownCursor().themeCursor, 4);
    EXPECT_FALSE(view->onMouseEnter({6, 6})); // shown already
    EXPECT_EQ(hand->getRefCount(), 2);        // entering takes no reference

    auto* copy = static_cast<UCursorView*>(view->clone());
    EXPECT_EQ(copy->getCursor(), hand);
    EXPECT_EQ(hand->getRefCount(), 3);
    copy->releaseRef();

    // Going, the view takes its cursor off the screen before letting it go.
    view->releaseRef();
    EXPECT_EQ(hand->getRefCount(), 1);
    EXPECT_NE(controller.getCursor(), hand);
    EXPECT_EQ(controller.getCursorOwner(), nullptr);
    EXPECT_NE(display.getShownCursor().themeCursor, 4);
    hand->releaseRef();
}

TEST_F(CursorViewTest, WithoutACursorEnteringChangesNothing)
{
    UController& controller = UController::instance();
    UCursor* before = controller.getCursor();
    // The change counter also catches a call that would set the same cursor again, which comparing
    // cursors alone would miss.
    const int32 changes = display.getCursorChanges();
    UCursorView view(URect(0, 0, 20, 20), nullptr);
    EXPECT_FALSE(view.onMouseEnter({1, 1}));
    EXPECT_EQ(controller.getCursor(), before);
    EXPECT_EQ(controller.getCursorOwner(), nullptr);
    EXPECT_EQ(display.getCursorChanges(), changes);
}

} // namespace
