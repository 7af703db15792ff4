// "Project Setup" on a real X server: the modal transient of the project's
// window with the dialog window type and its title, answered by keys and by
// clicks on its buttons (xdotool); a frame rate picked from its pop-up is
// stored by OK and dropped by Cancel.

#include "tessel/tests/transportdevices/transportdevicetesting.h"

#include "app/project/parrangement.h"
#include "app/project/parrangesetup.h"
#include "app/setupdialog/parrangesetupcontroller.h"
#include "app/setupdialog/parrangesetupdialog.h"
#include "base/messages/fmessage.h"
#include "base/settings/fdefaultpool.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/menus/umenupopupwindow.h"
#include "gui/menus/ux11platformmenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace
{

// Publishes, once the setup dialog is drawn, its server window and where the
// user finds its buttons and its frame rate pop-up.
class SetupDialogWatch : public CmObject
{
public:
    // Shares the map of centres with the button tags, so it must differ from both of them.
    static constexpr int32 kFrameRatePlace = 0;

    // Runs on the thread of the modal loop at each idle message, while the test's helper thread
    // reads the results through waitForWindow() and centreOf().
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        // Null when no window is modal or when the modal window is another kind; both count as not
        // shown.
        auto* dialog = dynamic_cast<PArrangeSetupDialog*>(
            static_cast<UWindow*>(UController::instance().getModalWindow()));
        // A region still waiting to be drawn means the dialog is not ready, so the window is
        // withdrawn until a later idle message finds the region empty.
        if (!dialog || !dialog->isVisible() ||
            !UPlatformDisplay::get().getUpdateRegion(dialog->getPlatformWindow())->isEmpty())
        {
            native = 0;
            return true;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            centres.clear();
            auto centre = [&](UView* view, int32 place)
            {
                if (!view) return;
                Veltraxon::Point where(0, 0);
                // Turns the view's own origin into window coordinates in place. An origin at (200,
                // 300) with a size of 80 by 20 gives the centre (240, 310).
                view->frameToWindow(where);
                centres[place] =
                    Veltraxon::Point(where.x + view->getWidth() / 2, where.y + view->getHeight() / 2);
            };
            for (int32 tag : {UModalDialog::kOkTag, UModalDialog::kCancelTag})
                centre(dialog->findControlByTag(tag), tag);
            UValue* frameRate = dialog->getController()->findValue("framerate");
            std::function<UView*(UView*)> find = [&](UView* in) -> UView*
            {
                for (UView* child : in->subViews())
                {
                    // The dialog has several option menus; the one wanted is known by holding the
                    // very same value object as the controller's "framerate".
                    if (auto* menu = dynamic_cast<UOptionMenu*>(child); menu && menu->getValue() == frameRate)
                        return menu;
                    if (UView* deeper = find(child)) return deeper;
                }
                return nullptr;
            };
            centre(find(dialog), kFrameRatePlace);
        }
        // Set last, after the centres are filled, so a thread that sees a window number also finds
        // the places to click.
        native = UPlatformDisplay::get().getNativeWindow(dialog->getPlatformWindow());
        return true;
    }
    bool centreOf(int32 place, Veltraxon::Point& out)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = centres.find(place);
        if (found == centres.end()) return false;
        out = found->second;
        return true;
    }
    // Polls for up to 20 seconds and returns 0 if the dialog was not drawn in that time.
    unsigned long waitForWindow()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (native.load() == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return native.load();
    }
    std::atomic<unsigned long> native{0};

private:
    // Guards the centres only; the window number is atomic and is read without the lock.
    std::mutex mutex;
    std::map<int32, Veltraxon::Point> centres;
};

// Two threads share the work: the test's thread runs the dialog's modal loop, and a helper thread
// plays the user through external X tools. Whatever both touch is atomic or behind the watch's
// mutex.
class X11SetupDialogTest : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    void SetUp() override
    {
        TransportDeviceTesting::ActivatedDeviceTest::SetUp();
        std::string problem;
        QuivraTesting::XvfbServer* shared = QuivraTesting::XvfbServer::shared(&problem);
        // A failed assertion ends SetUp here and skips the test body, but TearDown still runs with
        // the document left null.
        ASSERT_NE(shared, nullptr) << problem;
        server = shared->getDisplayName();
        display = Platform::Display::openX11(server.c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        UScheme::createDefaultSchemes();
        FDefaultPool::instance()->removeDefaults(PArrangeSetup::kDefaultsGroup);
        UController::instance().addIdleClient(&watch);
        // The hook is called with the pop-up that opens and notes its server window, which
        // waitForMenu() then looks up from the helper thread.
        previousHook = UX11PlatformMenu::setOpenHook(
            [this](UMenuPopupWindow& popup)
            { menuWindow = display->getNativeWindow(popup.getPlatformWindow()); });
        // The project's window the dialog belongs to.
        owner = new UWindow(URect(100, 100, 700, 500), u"Project");
        UDesktop::addWindow(owner, UDesktop::kDocumentPlane);
        owner->show();
        // Active before any dialog opens, so that the dialog becomes transient for this window.
        owner->activate();
        document = new PArrangement(nullptr);
    }
    void TearDown() override
    {
        // The helper uses the watch and the server name, so it is joined before anything is taken
        // down. A thread still joinable at its destruction would end the program.
        finish();
        if (document) document->releaseRef();
        UX11PlatformMenu::setOpenHook(previousHook);
        UController::instance().removeIdleClient(&watch);
        // The helper may have asked the controller to quit. The controller is shared by the whole
        // process, so the request must not reach the next test.
        UController::instance().setQuitRequested(false);
        UController::instance().setFocusView(nullptr);
        UDesktop::closeAll();
        UDesktop::setActiveWindow(nullptr);
        FDefaultPool::instance()->removeDefaults(PArrangeSetup::kDefaultsGroup);
        UScheme::setCurrent(nullptr);
        // The global pointer is cleared before the display it refers to is destroyed.
        UPlatformDisplay::set(nullptr);
        display.reset();
        TransportDeviceTesting::ActivatedDeviceTest::TearDown();
    }
    // Returns the status of the command; the callers take 0 as success.
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(server, "xdotool " + arguments);
    }
    std::string xprop(unsigned long window, const char* property)
    {
        std::string output;
        QuivraTesting::runWithDisplay(server, "xprop -id " + std::to_string(window) + " " + property,
                                      &output);
        return output;
    }
    // The point is relative to the given window, wherever the window manager put it. False means
    // the place is not known or xdotool failed.
    bool click(unsigned long window, int32 place)
    {
        Veltraxon::Point where;
        if (!watch.centreOf(place, where)) return false;
        return xdotool("mousemove --window " + std::to_string(window) + " " + std::to_string(where.x) + " " +
                       std::to_string(where.y) + " click 1") == 0;
    }
    // Until the pop-up's menu is viewable (or, for false, gone), up to 10 s.
    bool waitForMenu(bool shown)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;)
        {
            const unsigned long menu = menuWindow.load();
            bool viewable = false;
            if (menu)
            {
                // If the window no longer exists, the output lacks the map state and the menu
                // counts as not viewable.
                std::string info;
                QuivraTesting::runWithDisplay(server, "xwininfo -id " + std::to_string(menu), &info);
                viewable = info.find("Map State: IsViewable") != std::string::npos;
            }
            // Waiting for the menu to go needs a menu that was opened: with no window noted,
            // "gone" is not reported and the wait runs into its time limit.
            if (shown ? viewable : (menu && !viewable)) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // The user's part on a helper thread once the dialog is drawn; a dialog
    // that does not come up or does not close ends the modal loop, so the
    // test fails instead of waiting.
    void whenShown(std::function<void(unsigned long window)> user)
    {
        // A thread object that is still joinable must not be assigned to, so the previous helper
        // is joined first.
        if (helper.joinable()) helper.join();
        UController::instance().setQuitRequested(false);
        // These are reset before the new thread starts. A window number left from the last dialog
        // would send the user's keys to a window that is gone.
        watch.native = 0;
        menuWindow = 0;
        returned = false;
        helper = std::thread(
            [this, user]
            {
                const unsigned long window = watch.waitForWindow();
                if (!window)
                {
                    UController::instance().setQuitRequested(true);
                    return;
                }
                // Waits until the window has the focus, so that the keys sent next reach the
                // dialog.
                xdotool("windowfocus --sync " + std::to_string(window));
                user(window);
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                // The modal loop gets 10 seconds to return after the user's part; finish() sets
                // the flag that ends this wait early.
                while (!returned.load() && std::chrono::steady_clock::now() < end)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (!returned.load()) UController::instance().setQuitRequested(true);
            });
    }
    void finish()
    {
        // Set before the join; otherwise the helper would wait out its 10 seconds and then request
        // a quit. A second call does nothing more, so TearDown can call this again.
        returned = true;
        if (helper.joinable()) helper.join();
    }
    // Runs a fresh dialog over the document while the user acts.
    int32 runDialog(std::function<void(unsigned long window)> user)
    {
        // The helper starts before the dialog exists because runModal() blocks this thread until
        // the dialog is answered.
        whenShown(std::move(user));
        auto* dialog = new PArrangeSetupDialog(document);
        const int32 answer = dialog->runModal();
        // Once the helper is joined, the caller can read what its action wrote through captured
        // references without a race.
        finish();
        dialog->release();
        return answer;
    }
    bool defaultsStored()
    {
        return FDefaultPool::instance()->getDefaults(PArrangeSetup::kDefaultsGroup, 0, false) != nullptr;
    }

    std::string server;
    std::unique_ptr<Platform::Display> display;
    SetupDialogWatch watch;
    std::thread helper;
    std::atomic<bool> returned{false};
    // Written by the open hook and read by the helper; 0 means no pop-up has opened since the last
    // whenShown().
    std::atomic<unsigned long> menuWindow{0};
    UX11PlatformMenu::OpenHook previousHook;
    UWindow* owner = nullptr;
    PArrangement* document = nullptr;
};

} // namespace

TEST_F(X11SetupDialogTest, TheDialogIsTheModalTransientOfTheProjectsWindowTitledProjectSetup)
{
    // Without the tool no key would arrive and the dialog would stay open until the time limit, so
    // its absence is reported at once.
    ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
    std::string type, transient, name, geometry;
    const int32 answer = runDialog(
        [&](unsigned long window)
        {
            // The window's properties are read while it is still open; the Escape at the end
            // closes it, and the checks follow after the join.
            type = xprop(window, "_NET_WM_WINDOW_TYPE");
            transient = xprop(window, "WM_TRANSIENT_FOR");
            name = xprop(window, "_NET_WM_NAME");
            QuivraTesting::runWithDisplay(server, "xwininfo -id " + std::to_string(window), &geometry);
            xdotool("key Escape");
        });
    EXPECT_EQ(answer, UModalDialog::kCancelTag);
    EXPECT_NE(type.find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos) << type;
    char hex[32];
    // The property is printed with the window number in hexadecimal, so the owner's number is
    // written the same way: 4194307 becomes 0x400003.
    std::snprintf(hex, sizeof hex, "0x%lx",
                  UPlatformDisplay::get().getNativeWindow(owner->getPlatformWindow()));
    EXPECT_NE(transient.find(hex), std::string::npos) << transient << " (owner " << hex << ")";
    EXPECT_NE(name.find("\"Project Setup\""), std::string::npos) << name;
    EXPECT_NE(geometry.find("Width: " + std::to_string(PArrangeSetupDialog::kWidth)), std::string::npos)
        << geometry;
}

TEST_F(X11SetupDialogTest, KeysAndClicksAnswerTheDialog)
{
    ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
    // The keys are null in the rows that click, so byClick must be tested before they are used.
    struct Case
    {
        const char* what;
        bool byClick;
        const char* keys;
        int32 answer;
    };
    const Case cases[] = {
        {"Escape", false, "key Escape", UModalDialog::kCancelTag},
        {"ctrl+w", false, "key ctrl+w", UModalDialog::kCancelTag},
        {"Return", false, "key Return", UModalDialog::kOkTag},
        {"a click on Cancel", true, nullptr, UModalDialog::kCancelTag},
        {"a click on OK", true, nullptr, UModalDialog::kOkTag},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // An earlier row answered with OK leaves defaults behind; without this the click on Cancel
        // would find those of the Return row.
        FDefaultPool::instance()->removeDefaults(PArrangeSetup::kDefaultsGroup);
        bool clicked = false;
        const int32 answer = runDialog(
            [&](unsigned long window)
            {
                if (c.byClick)
                    clicked = click(window, c.answer);
                else
                    xdotool(c.keys);
            });
        EXPECT_EQ(answer, c.answer);
        // Stays false in the rows with keys, so one comparison covers both kinds: a click must
        // have succeeded, and no other row may have clicked.
        EXPECT_EQ(clicked, c.byClick);
        // OK stores the defaults; Cancel leaves them alone.
        EXPECT_EQ(defaultsStored(), c.answer == UModalDialog::kOkTag);
    }
}

TEST_F(X11SetupDialogTest, AFrameRatePickedFromItsPopUpIsStoredByOkAndDroppedByCancel)
{
    ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
    PArrangeSetup* setup = document->getSetup();
    const int32 before = setup->frameType;
    // The table below counts from 30 fps. Another starting rate would make the one step up land
    // elsewhere.
    ASSERT_EQ(before, TTimeDomain::kFrames30);
    struct Case
    {
        const char* what;
        const char* answerKeys;
        int32 answer;
        int32 frameType;
    };
    // One entry up from "30 fps": 29.97 drop frames.
    const Case cases[] = {
        {"Cancel", "key Escape", UModalDialog::kCancelTag, TTimeDomain::kFrames30},
        {"OK", "key Return", UModalDialog::kOkTag, TTimeDomain::kFrames2997Drop},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        bool clicked = false, inMenu = false, menuGone = false;
        const int32 answer = runDialog(
            [&](unsigned long window)
            {
                // The keys go to the menu only once it holds the grab, and
                // to the dialog only after the menu let it go.
                clicked = click(window, SetupDialogWatch::kFrameRatePlace);
                // The result is only noted here and checked after the dialog has closed, so a
                // failed wait still lets the answer keys be sent.
                inMenu = waitForMenu(true);
                // Up moves from position 4, 30 fps, to position 3, and Return picks it. This
                // Return is for the menu; the one in the OK row must reach the dialog.
                xdotool("key Up key Return");
                menuGone = waitForMenu(false);
                xdotool(c.answerKeys);
            });
        EXPECT_TRUE(clicked) << "the frame rate pop-up is in the dialog";
        EXPECT_TRUE(inMenu);
        EXPECT_TRUE(menuGone);
        EXPECT_EQ(answer, c.answer);
        // After Cancel the setup still has 30 fps although the pop-up's choice was made, so
        // picking alone writes nothing.
        EXPECT_EQ(setup->frameType, c.frameType);
        EXPECT_EQ(defaultsStored(), c.answer == UModalDialog::kOkTag);
        EXPECT_EQ(document->isModified(), c.answer == UModalDialog::kOkTag);
    }
}
