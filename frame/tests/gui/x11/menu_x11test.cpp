// Menus on a real X server: pop-ups are override-redirect windows that grab
// the input, transient for the active window; an XTEST click chooses, Escape
// and a click outside cancel; key equivalents arrive as Ctrl+key.

#include "base/messages/fmessage.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/menus/umenubar.h"
#include "gui/menus/umenubarview.h"
#include "gui/menus/umenupopupwindow.h"
#include "gui/menus/ux11platformmenu.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

using QuivraTesting::XvfbServer;

namespace
{

XvfbServer& menuServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

struct ChoiceTarget : CmObject
{
    bool notify(FMessage& message) override
    {
        // Every entry can be chosen (the bar asks when a menu opens).
        if (message.isMessage("MenuCanSelect")) return GCommandManager::answer(message, 1);
        if (!message.isMessage("MenuSelect")) return false;
        // Tags of the menu's entries start at 1, so a value of 0 in chosen means that nothing was
        // chosen.
        chosen = message.getInt("Tag");
        return GCommandManager::answer(message, 1);
    }
    int64 chosen = 0;
};

class X11MenuTest : public testing::Test
{
protected:
    static constexpr int kLeft = 200;
    static constexpr int kTop = 150;

    void SetUp() override
    {
        display = Platform::Display::openX11(menuServer().getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        // The factory, the timeout and the open hook are static settings that outlive the fixture.
        // The earlier factory is kept here so that TearDown can put it back.
        previousFactory = UPlatformMenu::setFactory(&UX11PlatformMenu::factory);
        UX11PlatformMenu::setTimeout(15000);
        loop = std::make_unique<Platform::EventLoop>(display.get());
        window = new UWindow(URect(kLeft, kTop, kLeft + 300, kTop + 250), u"menus");
        UDesktop::addWindow(window);
        window->show();
        window->activate();
        runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); });
        // The entries have the indexes 0 Open, 1 Save, 2 separator and 3 Close, with the tags 1,
        // 2, none and 3. Tests pick rows by index, and the separator counts as one.
        menu = new UMenu(u"File");
        menu->addCommandItem(u"Open", 1, &target)->setKeyCode(UKeyCode(u'o', 0, UKeyCode::kCommand));
        menu->addCommandItem(u"Save", 2, &target);
        menu->addCommandItem(UMenuItem::kSeparatorText, 0, nullptr);
        menu->addCommandItem(u"Close", 3, &target);
    }
    void TearDown() override
    {
        // The thread may still be sending input through this fixture, so it ends before anything
        // is taken down.
        if (helper.joinable()) helper.join();
        // The hook holds a pointer to this fixture and must not remain once the fixture is gone.
        UX11PlatformMenu::setOpenHook(nullptr);
        UX11PlatformMenu::setTimeout(-1);
        if (menu) menu->releaseRef();
        UController::instance().setMenuBar(nullptr);
        UDesktop::closeAll();
        loop.reset();
        UPlatformMenu::setFactory(previousFactory);
        UPlatformDisplay::set(nullptr);
    }
    // Serves input that reaches the window itself. An open pop-up does not need it, since
    // menu->popup runs until the menu is closed.
    bool runUntil(const std::function<bool()>& done)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    // Runs `user` on another thread once the pop-up shows (after `inside`,
    // run on the GUI thread with the open pop-up).
    void
    whenShown(std::function<void(UMenuPopupWindow&, unsigned long native)> inside,
              std::function<void(const URect& frame, const std::vector<UMenuPopupWindow::Row>& rows)> user)
    {
        // The hook outlives the call to whenShown, so both functions are captured by value. It is
        // called with the pop-up already there but before the test's own call to popup returns.
        UX11PlatformMenu::setOpenHook(
            [this, inside, user](UMenuPopupWindow& popup)
            {
                const unsigned long native = display->getNativeWindow(popup.getPlatformWindow());
                if (inside) inside(popup, native);
                // Frame and rows are copied on the GUI thread; the helper works with the copies
                // and does not touch the pop-up, which may close at any moment.
                const URect frame = popup.getFrameRect();
                const auto rows = popup.getRows();
                // Assigning to a thread that is still joinable ends the process. A test that opens
                // a second pop-up must therefore join the helper first.
                helper = std::thread(
                    [user, frame, rows]()
                    {
                        // Leaves the GUI thread time to return from this hook and to begin reading
                        // input.
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                        user(frame, rows);
                    });
            });
    }
    // Row rectangles count from the pop-up's top, the result from the screen's. A frame top of 170
    // and a row from 20 to 40 give 200.
    static int centreY(const URect& frame, const UMenuPopupWindow::Row& row)
    {
        return frame.top + (row.rect.top + row.rect.bottom) / 2;
    }
    int run(const std::string& command, std::string* output = nullptr)
    {
        return QuivraTesting::runWithDisplay(menuServer().getDisplayName(), command, output);
    }

    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UPlatformMenu::Factory previousFactory = nullptr;
    UWindow* window = nullptr;
    UMenu* menu = nullptr;
    ChoiceTarget target;
    std::thread helper;
};

TEST_F(X11MenuTest, AClickChoosesAndTheWindowIsAnOverrideRedirectPopup)
{
    std::string properties;
    std::string info;
    const std::string server = menuServer().getDisplayName();
    whenShown(
        [&](UMenuPopupWindow&, unsigned long native)
        {
            // Both tools ask the server about the window, so they run while the pop-up is open.
            // Their output is examined after popup has returned, when the window itself may be
            // gone.
            run("xprop -id " + std::to_string(native), &properties);
            run("xwininfo -id " + std::to_string(native), &info);
        },
        [server](const URect& frame, const std::vector<UMenuPopupWindow::Row>& rows)
        { QuivraTesting::fakeClick(server, frame.left + 30, centreY(frame, rows[1]), 1); });
    int32 tag = 0;
    // The result is the entry's index, 1 for Save, while the tag that comes back through the
    // pointer is 2.
    EXPECT_EQ(menu->popup(UPoint{kLeft + 20, kTop + 20}, -1, &tag), 1);
    EXPECT_EQ(tag, 2);
    EXPECT_EQ(target.chosen, 2);
    EXPECT_NE(info.find("Override Redirect State: yes"), std::string::npos) << info;
    EXPECT_NE(properties.find("WM_TRANSIENT_FOR(WINDOW): window id # 0x"), std::string::npos) << properties;
    EXPECT_NE(properties.find("_NET_WM_WINDOW_TYPE_POPUP_MENU"), std::string::npos) << properties;
}

TEST_F(X11MenuTest, EscapeAndAClickOutsideCancel)
{
    const std::string server = menuServer().getDisplayName();
    whenShown(nullptr, [server](const URect&, const std::vector<UMenuPopupWindow::Row>&)
              { QuivraTesting::fakeKey(server, "Escape"); });
    EXPECT_EQ(menu->popup(UPoint{kLeft + 20, kTop + 20}, -1), -1);
    // Joined here because the next pop-up assigns a new thread to the same member.
    helper.join();

    whenShown(nullptr, [server](const URect& frame, const std::vector<UMenuPopupWindow::Row>&)
              { QuivraTesting::fakeClick(server, frame.right + 40, frame.bottom + 40, 1); });
    EXPECT_EQ(menu->popup(UPoint{kLeft + 20, kTop + 20}, -1), -1);
    // Checked after both ways of cancelling, so neither may have sent a choice to the target.
    EXPECT_EQ(target.chosen, 0);
    helper.join();

    // The grab went with the pop-up: the window hears clicks again.
    struct Clicks : UView
    {
        explicit Clicks(const URect& r) : UView(r) {}
        bool onMouseDown(const Veltraxon::Point&) override
        {
            ++count;
            return true;
        }
        int count = 0;
    };
    // The view covers the whole window, so the click at (250, 200) must reach it unless a grab
    // still takes the input.
    auto* clicks = new Clicks(URect(0, 0, 300, 250));
    window->addView(clicks);
    ASSERT_TRUE(QuivraTesting::fakeClick(server, kLeft + 250, kTop + 200, 1));
    EXPECT_TRUE(runUntil([&] { return clicks->count == 1; }));
}

// Another client holds the pointer and the keyboard while a pop-up opens,
// for as long as the pop-up's first tries last: once it lets go, the pop-up
// takes the grab from its loop, and the keys choose.
TEST_F(X11MenuTest, APopupRefusedTheGrabAtFirstTakesTheKeysOnceTheyAreFree)
{
    const std::string server = menuServer().getDisplayName();
    // A second connection makes the test a separate client for the server, whose grab can refuse
    // the one that the pop-up asks for.
    std::unique_ptr<Platform::Display> other = Platform::Display::openX11(server.c_str());
    ASSERT_NE(other, nullptr);
    Platform::WindowOptions popup;
    popup.popup = true;
    const Platform::WindowId holder = other->createWindow({600, 500, 40, 40}, "Holder", popup);
    // The holder must be on the screen before the grab, since X refuses a grab on a window that is
    // not viewable.
    ASSERT_TRUE(other->showWindow(holder));
    ASSERT_TRUE(other->grabInput(holder));
    bool refused = false;
    whenShown(
        [&](UMenuPopupWindow& shown, unsigned long)
        {
            // Noted before the other client lets go. Without this the test could pass although the
            // pop-up had the grab from the start.
            refused = display->getGrabbedWindow() != shown.getPlatformWindow();
            other->releaseInput();
        },
        [server](const URect&, const std::vector<UMenuPopupWindow::Row>&)
        {
            // Keys sent before the grab is taken would not reach the pop-up. If no grab comes, the
            // keys are left out and the checks on the result fail.
            if (!QuivraTesting::waitForKeyboardGrab(server)) return;
            // The first Down goes to Open and the second to Save, which Return then chooses: index
            // 1 and tag 2.
            QuivraTesting::fakeKey(server, "Down");
            QuivraTesting::fakeKey(server, "Down");
            QuivraTesting::fakeKey(server, "Return");
        });
    int32 tag = 0;
    EXPECT_EQ(menu->popup(UPoint{kLeft + 20, kTop + 20}, -1, &tag), 1);
    EXPECT_TRUE(refused) << "the other client's grab did not hold the pop-up off";
    EXPECT_EQ(tag, 2);
    EXPECT_EQ(target.chosen, 2);
    other->destroyWindow(holder);
}

TEST_F(X11MenuTest, AScreenshotAfterAspectChanges)
{
    const std::string server = menuServer().getDisplayName();
    Platform::Image shot;
    bool grabbed = false;
    whenShown(
        [&](UMenuPopupWindow&, unsigned long native)
        {
            // The changes are made with the pop-up open, so the picture shows whether a check
            // mark, a disabled entry and a new title reach rows that are already displayed.
            menu->getItem(1)->setChecked(true);
            menu->getItem(3)->setEnabled(false);
            menu->getItem(0)->setTitle(u"Open...");
            // Requests can still wait in the connection's buffer. They are sent first, and the
            // pause lets the server carry them out before the picture is taken.
            display->flush();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            grabbed = QuivraTesting::grabWindow(server, native, shot);
        },
        [server](const URect&, const std::vector<UMenuPopupWindow::Row>&)
        { QuivraTesting::fakeKey(server, "Escape"); });
    // Attached first, so that the model's changes reach the open pop-up.
    menu->attachPlatform();
    EXPECT_EQ(menu->popup(UPoint{kLeft + 20, kTop + 20}, -1), -1);
    menu->detachPlatform();
    ASSERT_TRUE(grabbed);
    EXPECT_EQ(QuivraTesting::compareWithReference(shot, QUIVRA_GUI_TEST_DATA, "popupmenu_x11"), "");
}

TEST_F(X11MenuTest, ControlKeysAreTheMenusKeyEquivalents)
{
    auto* bar = new UMenuBar;
    // The extra reference is meant for the bar; TearDown releases the fixture's own.
    menu->retain();
    bar->addMenu(menu);
    UController::instance().setMenuBar(bar);
    bar->releaseRef();
    bar->install(nullptr);
    ASSERT_EQ(run("xdotool mousemove " + std::to_string(kLeft + 150) + " " + std::to_string(kTop + 120)), 0)
        << "xdotool (./dev deps installs it)";
    // Ctrl+O is the key code with kCommand that SetUp gave to Open. No pop-up opens here, so the
    // choice arrives through the window's events.
    ASSERT_EQ(run("xdotool key ctrl+o"), 0);
    EXPECT_TRUE(runUntil([&] { return target.chosen == 1; }));
    bar->uninstall();
}

TEST_F(X11MenuTest, ATitleOfTheWindowsBarDraggedOntoAnEntryChoosesIt)
{
    auto* bar = new UMenuBar;
    menu->retain();
    bar->addMenu(menu);
    window->setMenuBar(bar);
    bar->releaseRef();
    // The bar becomes a view of the window; the cast below relies on its being the first one.
    ASSERT_EQ(window->countSubViews(), 1) << "the bar across the window's top";
    auto* view = static_cast<UMenuBarView*>(window->getSubView(0));
    const auto titles = view->layout();
    // One menu was added but the bar lays out two titles. File is the second, so its place is read
    // from titles[1].
    ASSERT_EQ(titles.size(), 2u);
    const std::string server = menuServer().getDisplayName();
    whenShown(nullptr,
              [this](const URect& frame, const std::vector<UMenuPopupWindow::Row>& rows)
              {
                  // The button is already down from the press on the title; this moves onto row 3,
                  // Close, and lets go there. The short sleep puts the move well before the
                  // release.
                  run("xdotool mousemove " + std::to_string(frame.left + 30) + " " +
                      std::to_string(centreY(frame, rows[3])) + " sleep 0.1 mouseup 1");
              });
    const int titleX = kLeft + (titles[1].rect.left + titles[1].rect.right) / 2;
    ASSERT_EQ(
        run("xdotool mousemove " + std::to_string(titleX) + " " + std::to_string(kTop + 5) + " mousedown 1"),
        0)
        << "xdotool (./dev deps installs it)";
    // The press is read in this loop and opens the pop-up, whose hook starts the helper. Tag 3
    // shows that a single press, drag and release was enough to choose.
    EXPECT_TRUE(runUntil([&] { return target.chosen == 3; }));
    // Taking the bar away must remove its view as well, which the count confirms.
    window->setMenuBar(nullptr);
    EXPECT_EQ(window->countSubViews(), 0);
}

} // namespace
