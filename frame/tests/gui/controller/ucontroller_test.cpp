/*
 * Drives the controller that serves as the program's one input and idle hub, along with the menus
 * and cursors it works with. Each test gets the same object from UController::instance(), so state
 * set by one test is seen by the next. For that reason a test that installs a clock, a menu bar,
 * an application, a display or a bundle takes it out again before it ends. Views, probes and
 * clients are mostly locals, and are unregistered or forgotten while they still exist. Time is
 * driven by a replaceable clock function, and queued work is run by calling idle() directly.
 */
#include "gui/controller/ucontroller.h"
#include "base/controller/fguihost.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/fseam.h"
#include "base/threads/flock.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/menus/umenubar.h"
#include "gui/views/uview.h"
#include "platform/display/display.h"
#include "platform/modules/resourcemap.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Gives the same value on each call, so that a time passed through the controller can be compared
// for equality.
int64 fixedClock()
{
    return 86400000;
}

// Keeps what an idle client sees during the call: the time carried by the message and whether the
// controller says it is idling. The flag has to be read inside notify, because it is down again
// once idle() returns.
struct IdleProbe : CmObject
{
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        time = message.getInt("Time");
        inIdle = UController::instance().isInIdle();
        return true;
    }
    int64 time = 0;
    bool inIdle = false;
};

TEST(UController, AnInstalledClockTimesTheIdlePassWhichMarksItself)
{
    UController& controller = UController::instance();
    IdleProbe probe;
    controller.addIdleClient(&probe);
    // setClock returns the clock it replaces. Null means none was installed, which holds as long
    // as earlier tests removed theirs.
    EXPECT_EQ(UController::setClock(&fixedClock), nullptr);
    EXPECT_EQ(UController::getSystemTime(), 86400000);
    EXPECT_FALSE(controller.isInIdle());
    controller.idle();
    EXPECT_EQ(probe.time, 86400000);
    EXPECT_TRUE(probe.inIdle);
    EXPECT_FALSE(controller.isInIdle());
    // Null brings the built-in clock back, and the return value is the fixed clock just taken out.
    EXPECT_EQ(UController::setClock(nullptr), &fixedClock);
    // The probe keeps 86400000 until another Idle message reaches it, so this pass must run while
    // it is still registered.
    controller.idle();
    // The probe is a local and the controller goes on to serve later tests, so it must leave the
    // client list before the scope ends.
    controller.removeIdleClient(&probe);
    EXPECT_NE(probe.time, 86400000) << "the monotonic clock again";
}

TEST(UController, HoldsTheApplicationsMenuBar)
{
    UController& controller = UController::instance();
    auto* bar = new UMenuBar;
    controller.setMenuBar(bar);
    // One reference belongs to the test from new, the other to the controller.
    EXPECT_EQ(bar->getRefCount(), 2);
    // Setting the bar already held must leave the count at 2; a reference taken without giving up
    // the old one would make it 3.
    controller.setMenuBar(bar);
    EXPECT_EQ(bar->getRefCount(), 2);
    // Null makes the controller give up its reference. The bar survives on the test's own, which
    // the last line releases.
    controller.setMenuBar(nullptr);
    EXPECT_EQ(bar->getRefCount(), 1);
    EXPECT_EQ(controller.getMenuBar(), nullptr);
    bar->releaseRef();
}

// Copying a menu has to carry key codes at both levels: on the item at index 0, and on the item
// inside the submenu at index 1.
TEST(UMenu, ItemsKeepTheirKeyThroughCopies)
{
    UMenu menu(u"Edit");
    UCommandMenuItem* item = menu.addCommandItem(u"Undo", 1, nullptr);
    // A new item has key code 0 until one is set.
    EXPECT_EQ(item->getKeyCode(), 0u);
    item->setKeyCode(0x04AA0000);
    auto* sub = new UMenu(u"More");
    sub->addCommandItem(u"Redo", 2, nullptr)->setKeyCode(0x05AA0000);
    menu.addItem(sub);
    UMenu copy(menu);
    EXPECT_EQ(copy.getItem(0)->getKeyCode(), 0x04AA0000u);
    EXPECT_EQ(copy.getItem(1)->getSubMenu()->getItem(0)->getKeyCode(), 0x05AA0000u);
}

} // namespace

namespace
{

TEST(UController, ClickButtonsOfPlatformButtons)
{
    // One row per platform button with the modifiers held. Buttons 1, 2 and 3 become the bits 1, 2
    // and 4, and numbers outside that range, such as 0 and 8, give 0 rather than a shifted bit.
    struct Case
    {
        int32 button;
        int32 modifiers;
        // The expected mask. Control turns button 1 into 4, the value of button 3, while button 3
        // with control stays 4.
        int32 buttons;
    } cases[] = {
        {1, 0, 1},
        {1, UController::kControl, 4}, // control-click is secondary
        {1, UController::kCommand | UController::kShift, 1},
        {2, 0, 2},
        {3, 0, 4},
        {3, UController::kControl, 4},
        {0, 0, 0},
        {8, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UController::clickButtonsFor(c.button, c.modifiers), c.buttons)
            << c.button << " " << c.modifiers;
}

// setCursor reports a change when either the cursor or its owner differs from what is set, and
// forgetView clears each role a view may hold in the controller.
TEST(UController, CursorsFocusAndForgottenViews)
{
    UController& controller = UController::instance();
    UView view, other;
    UCursor* hand = UCursor::getCursor(UCursor::kPointingHand);

    EXPECT_TRUE(controller.setCursor(hand, &view));
    EXPECT_EQ(controller.getCursor(), hand);
    EXPECT_EQ(controller.getCursorOwner(), &view);
    EXPECT_FALSE(controller.setCursor(hand, &view)); // the one shown already
    // The same cursor with a new owner counts as a change. The next call gives it back to view, so
    // that forgetView below finds view as the owner and brings back the arrow.
    EXPECT_TRUE(controller.setCursor(hand, &other));
    EXPECT_TRUE(controller.setCursor(hand, &view));

    // The view takes all these roles at once, so that a single forgetView has to clear each of
    // them. A pointer left behind would dangle once the view is gone.
    controller.setFocusView(&view);
    controller.setRememberedFocusView(&view);
    controller.setMouseView(&view);
    controller.addIdleView(&view);
    controller.forgetView(&view);
    EXPECT_EQ(controller.getFocusView(), nullptr);
    EXPECT_EQ(controller.getRememberedFocusView(), nullptr);
    EXPECT_EQ(controller.getMouseView(), nullptr);
    EXPECT_FALSE(controller.isIdleView(&view));
    EXPECT_EQ(controller.getCursor(), UCursor::getCursor(UCursor::kArrow)); // the arrow is back
    EXPECT_EQ(controller.getCursorOwner(), nullptr);

    // Null and the default id both show the arrow.
    EXPECT_FALSE(controller.setCursor(static_cast<UCursor*>(nullptr), nullptr));
    // Nothing changes here, because forgetView already left the arrow showing with no owner; hence
    // false.
    EXPECT_FALSE(controller.setCursor(-1, nullptr));
}

// A cursor shown by its id is the cache's: showing it again and again adds
// no reference, which would keep it alive past the cache's release at
// shut-down.
TEST(UController, ACursorShownByItsIdGainsNoReference)
{
    UController& controller = UController::instance();
    UView view, other;
    UCursor* square = UCursor::getCursor(6);
    UCursor* arrow = UCursor::getCursor(UCursor::kArrow);
    // Both counts are read after the lookups above, so the comparison at the end covers just what
    // the showing did.
    const int32 squareCount = square->getRefCount();
    const int32 arrowCount = arrow->getRefCount();
    // Cursor or owner differs on each call, so none is skipped as already shown. If showing by id
    // leaked one reference, the square's count would end 3 higher after three rounds.
    for (int i = 0; i < 3; ++i)
    {
        controller.setCursor(6, &view);
        EXPECT_EQ(controller.getCursor(), square);
        controller.setCursor(-1, &other);
        EXPECT_EQ(controller.getCursor(), arrow);
        controller.setCursor(static_cast<UCursor*>(nullptr), &view);
    }
    EXPECT_EQ(square->getRefCount(), squareCount);
    EXPECT_EQ(arrow->getRefCount(), arrowCount);
    // Both views are locals that the loop named as owners, so the controller must drop them before
    // they go out of scope.
    controller.forgetView(&view);
    controller.forgetView(&other);
    square->releaseRef();
    arrow->releaseRef();
}

TEST(UController, TheCursorShownReachesTheDisplay)
{
    // A bundle whose standard cursor 5 is an image record.
    QuivraTesting::TempFolder folder;
    std::filesystem::create_directories(folder.at("Test.bundle/Contents/Resources/CURS"));
    // The record is 68 bytes: 32 of image data, 32 of mask, then two 16-bit hot spot values, high
    // byte first. Byte 0 set to 0x80 makes the first data word 0x8000, and byte 33 set to 0x01
    // makes the first mask word 0x0001. Bytes 65 and 67 are the low bytes of the vertical 3 and
    // the horizontal 9.
    std::vector<char> bytes(68, 0);
    bytes[0] = char(0x80);
    bytes[33] = 0x01;
    bytes[65] = 3;
    bytes[67] = 9;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a cursor is read from the file.
    std::ofstream(folder.at("Test.bundle/Contents/Resources/CURS/1005.curs"), std::ios::binary)
        .write(bytes.data(), std::streamsize(bytes.size()));
    // The cached arrow comes from the program's own bundle, as for every test.
    UCursor::getCursor(UCursor::kArrow)->releaseRef();
    // The main bundle is set for the whole program, so the earlier path is kept and put back at
    // the end.
    const std::string previousBundle = Platform::mainBundle();
    Platform::setMainBundle(folder.at("Test.bundle"));

    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    UController& controller = UController::instance();
    UView view, other;
    // Starts from the arrow without an owner, so that the first row below is a real change.
    controller.setCursor(static_cast<UCursor*>(nullptr), nullptr);

    UCursor* theme = UCursor::createThemeCursor(4);
    auto* image = new UCursor(5);
    auto* plain = new UCursor;
    Platform::ShownCursor themeShown;
    themeShown.themeCursor = 4;
    Platform::ShownCursor imageShown;
    imageShown.hasImage = true;
    imageShown.image.data[0] = 0x8000;
    imageShown.image.mask[0] = 0x0001;
    imageShown.image.hotV = 3;
    imageShown.image.hotH = 9;
    struct Case
    {
        const char* name;
        UCursor* cursor;
        CmObject* owner;
        // What setCursor returns. It can be true while the display is asked for nothing new: in
        // the third row the owner moves to other but the picture stays.
        bool changed;
        Platform::ShownCursor shown;
        int32 shownMore; // further cursors the display was asked to show
    } cases[] = {
        {"a theme cursor", theme, &view, true, themeShown, 1},
        {"the same for the same view", theme, &view, false, themeShown, 0},
        {"the same taken over by another view", theme, &other, true, themeShown, 0},
        {"an image cursor", image, &view, true, imageShown, 1},
        {"neither theme nor image: the arrow", plain, &view, true, Platform::ShownCursor(), 1},
    };
    // The rows depend on their order, since each is judged against the cursor and owner the row
    // before it left.
    for (const Case& c : cases)
    {
        // Earlier calls may have counted too, so each row checks the difference and not the total.
        const int32 before = display.getCursorChanges();
        EXPECT_EQ(controller.setCursor(c.cursor, c.owner), c.changed) << c.name;
        EXPECT_EQ(display.getShownCursor(), c.shown) << c.name;
        EXPECT_EQ(display.getCursorChanges() - before, c.shownMore) << c.name;
    }

    // The view going takes its cursor from the screen.
    controller.forgetView(&view);
    EXPECT_NE(display.getShownCursor(), imageShown);
    EXPECT_EQ(controller.getCursor(), UCursor::getCursor(UCursor::kArrow));

    // The display is a local, so the program-wide pointer to it is cleared before it is destroyed.
    UPlatformDisplay::set(nullptr);
    theme->releaseRef();
    image->releaseRef();
    plain->releaseRef();
    Platform::setMainBundle(previousBundle);
}

TEST(UController, DragDelayAndMousePosition)
{
    EXPECT_EQ(UController::getDragDelay(), 200);
    EXPECT_STREQ(UController::kDragDelayKey, "Drag Delay");
    // Zero is a valid delay and is stored as given, not replaced by the default. The default goes
    // back right after, as the setting is shared by all tests.
    UController::setDragDelay(0);
    EXPECT_EQ(UController::getDragDelay(), 0);
    UController::setDragDelay(UController::kDefaultDragDelay);

    UController& controller = UController::instance();
    controller.setMousePosition(320, 240);
    int32 h = 0, v = 0;
    controller.getMousePosition(h, v);
    EXPECT_EQ(h, 320);
    EXPECT_EQ(v, 240);
    controller.getLastMousePosition(h, v);
    EXPECT_EQ(h, 320);
}

// Idle clients hear first, deferred change notices follow, and posted messages come last. The one
// local client plays all three receivers and writes to a single list, so the list shows the order.
TEST(UController, TheIdlePassTellsIdleClientsThenDeferredNoticesThenMessages)
{
    UController& controller = UController::instance();
    EXPECT_TRUE(UController::isMainThread());
    bool otherThread = true;
    // The flag starts as true so that the thread has to overwrite it, and join makes that write
    // visible before it is read.
    std::thread([&] { otherThread = UController::isMainThread(); }).join();
    EXPECT_FALSE(otherThread);

    std::vector<std::string> order;
    struct Client : CmObject
    {
        explicit Client(std::vector<std::string>& order) : order(order) {}
        bool notify(FMessage& message) override
        {
            // The suffix appears only when the message carries a positive time, so "Idle+time"
            // also proves that the pass passed its clock on.
            order.push_back(std::string(message.getName()) + (message.getInt("Time") > 0 ? "+time" : ""));
            return true;
        }
        void update(CmObject*, int32) override { order.push_back("notice"); }
        std::vector<std::string>& order;
    } client(order);
    controller.addIdleClient(&client);
    // Adding a client twice registers it once: the list below holds a single Idle entry, and one
    // removal is enough.
    controller.addIdleClient(&client);
    EXPECT_TRUE(controller.isIdleClient(&client));

    auto* source = new CmObject;
    source->addDependent(&client);
    // Deferred, not sent at once; an immediate notice would stand ahead of "Idle+time" in the
    // list.
    source->deferChanged(1);
    FMessenger::instance()->postMessage(&client, new FMessage("Posted"), false);
    controller.idle();
    EXPECT_EQ(order, (std::vector<std::string>{"Idle+time", "notice", "Posted"}));
    controller.removeIdleClient(&client);
    // Nothing is queued any more and the client is off the list, so the size stays at 3.
    controller.idle();
    EXPECT_EQ(order.size(), 3u);
    source->removeDependent(&client);
    source->releaseRef();

    controller.setModifiers(UController::kShift | UController::kCommand);
    EXPECT_EQ(controller.getModifiers(), 5);
    controller.setModifiers(0);
    EXPECT_GT(UController::getSystemTime(), 0);
    controller.setLastEventTime(1234);
    EXPECT_EQ(controller.getLastEventTime(), 1234);
    // The idle lock is recursive.
    FGuard outer(controller.getIdleLock());
    // A second guard on the same thread would block for ever on a lock that is not recursive.
    FGuard inner(controller.getIdleLock());
}

TEST(UController, IsTheHostThroughWhichTheLayersBelowFindTheApplication)
{
    UController& controller = UController::instance();
    EXPECT_EQ(FGuiHost::get(), &controller);
    const FSeam* seam = FSeam::find("FGuiHost::install");
    ASSERT_NE(seam, nullptr);
    EXPECT_TRUE(seam->isInstalled());
    // Kept so that the application set before this test can be put back after the local one has
    // been removed.
    CmObject* const before = controller.getApplication();
    CmObject application;
    controller.setApplication(&application);
    EXPECT_EQ(FGuiHost::application(), &application);
    controller.setApplication(nullptr);
    EXPECT_EQ(FGuiHost::application(), nullptr);
    controller.setApplication(before);
    // One clock for both sides.
    const UController::Clock previous = UController::setClock(&fixedClock);
    EXPECT_EQ(FGuiHost::getSystemTime(), 86400000);
    EXPECT_EQ(UController::getSystemTime(), 86400000);
    // Puts back whatever clock was there, which need not be the built-in one.
    UController::setClock(previous);
}

} // namespace
