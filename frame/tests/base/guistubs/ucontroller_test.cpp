/*
 * Checks the controller's replaceable clock, its idle pass and its hold on the menu bar, and that
 * key codes survive copying a menu. The controller is one shared instance, so each test takes back
 * the clock, client or menu bar it installed. A probe registered as idle client records the time
 * and the in-idle state from inside the pass, to be compared with what holds outside it.
 */
#include "base/guistubs/ucontroller.h"
#include "base/guistubs/umenu.h"
#include "base/messages/fmessage.h"

#include <gtest/gtest.h>

namespace
{

int64 fixedClock()
{
    return 86400000;
}

struct IdleProbe : CmObject
{
    bool notify(FMessage& message) override
    {
        // Other messages are refused and leave the recorded values alone.
        if (!message.isMessage("Idle")) return false;
        time = message.getInt("Time");
        inIdle = UController::instance().isInIdle();
        return true;
    }
    int64 time = 0;
    bool inIdle = false;
};

TEST(UControllerStandIn, AnInstalledClockTimesTheIdlePassWhichMarksItself)
{
    UController& controller = UController::instance();
    IdleProbe probe;
    controller.addIdleClient(&probe);
    // setClock() answers the clock it replaces; null stands for the built-in one, and passing null
    // brings that back.
    EXPECT_EQ(UController::setClock(&fixedClock), nullptr);
    EXPECT_EQ(UController::getSystemTime(), 86400000);
    EXPECT_FALSE(controller.isInIdle());
    controller.idle();
    EXPECT_EQ(probe.time, 86400000);
    EXPECT_TRUE(probe.inIdle);
    EXPECT_FALSE(controller.isInIdle());
    EXPECT_EQ(UController::setClock(nullptr), &fixedClock);
    controller.idle();
    controller.removeIdleClient(&probe);
    EXPECT_NE(probe.time, 86400000) << "the monotonic clock again";
}

TEST(UControllerStandIn, HoldsTheApplicationsMenuBar)
{
    UController& controller = UController::instance();
    auto* bar = new UMenu(u"Bar");
    controller.setMenuBar(bar);
    EXPECT_EQ(bar->getRefCount(), 2);
    // Setting the same bar again must not add a reference: one belongs to the test, one to the
    // controller.
    controller.setMenuBar(bar);
    EXPECT_EQ(bar->getRefCount(), 2);
    controller.setMenuBar(nullptr);
    EXPECT_EQ(bar->getRefCount(), 1);
    EXPECT_EQ(controller.getMenuBar(), nullptr);
    bar->releaseRef();
}

TEST(UMenuStandIn, ItemsKeepTheirKeyThroughCopies)
{
    UMenu menu(u"Edit");
    UCommandMenuItem* item = menu.addCommandItem(u"Undo", 1, nullptr);
    EXPECT_EQ(item->getKeyCode(), 0u);
    item->setKeyCode(0x04AA0000);
    auto* sub = new UMenu(u"More");
    sub->addCommandItem(u"Redo", 2, nullptr)->setKeyCode(0x05AA0000);
    menu.addItem(sub);
    UMenu copy(menu);
    EXPECT_EQ(copy.getItem(0)->getKeyCode(), 0x04AA0000u);
    // The copy is checked one level down too, where the submenu's item must keep its own key.
    EXPECT_EQ(copy.getItem(1)->getSubMenu()->getItem(0)->getKeyCode(), 0x05AA0000u);
}

} // namespace
