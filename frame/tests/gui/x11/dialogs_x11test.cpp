// Alerts and standard dialogs on a real X server: answered by keys and by
// clicks on their buttons (xdotool), drawn as the headless references show,
// carrying the modal hints (xprop), and an alert from a worker thread shown
// while the idle passes go on.

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/ustandarddialog.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/files/standardfolders.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using QuivraTesting::XvfbServer;

namespace
{

// Puts up alerts and standard dialogs whose calls block until answered, while a helper thread
// plays the user through xdotool. An idle client publishes the drawn modal window and the centres
// of its controls; the helper waits for that window, then types, clicks or inspects it. Each test
// starts the helper before the dialog call and calls finish() after it, before reading what the
// helper wrote. The returned flag tells the helper that the call is over; if it stays false too
// long, the helper requests a quit, which ends the modal loop.
XvfbServer& dialogServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// Watches the idle passes: counts them and publishes the modal window that
// is up (its server window), so a helper thread can act on it as the user
// does.
class ModalWatch : public CmObject
{
public:
    // Runs in the idle pass, so the dialog and its controls are touched on the thread that runs
    // the pass; the helper thread sees only the atomics and the copied centres.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        // Counted before the dialog is looked at, so passes without a modal window count too.
        passes++;
        auto* window = static_cast<UWindow*>(UController::instance().getModalWindow());
        auto* dialog = dynamic_cast<UModalDialog*>(window);
        // A window with a pending update region is not fully drawn yet. Publishing it now would
        // let the helper grab or click a picture that is still incomplete, so native stays 0 until
        // a later pass finds the region empty.
        if (!dialog || !dialog->isVisible() ||
            !UPlatformDisplay::get().getUpdateRegion(dialog->getPlatformWindow())->isEmpty())
        {
            native = 0;
            return true;
        }
        {
            // Where the user finds each control: its centre in the window.
            std::lock_guard<std::mutex> lock(mutex);
            // Drops the centres of the previous dialog. Without this a check box from an earlier
            // alert would still be found in one that has none, and click() would report success.
            centres.clear();
            for (int32 tag : {UModalDialog::kCancelTag, 1, 2, 3, UAlert::kCheckBoxTag})
            {
                UControl* control = dialog->findControlByTag(tag);
                if (!control) continue;
                // The control's own origin, turned into window coordinates by the next call. For
                // an origin that lands at (100, 60) and a control of 70 by 20, the centre is (135,
                // 70).
                Veltraxon::Point where(0, 0);
                control->frameToWindow(where);
                centres[tag] = Veltraxon::Point(where.x + control->getWidth() / 2,
                                                where.y + control->getHeight() / 2);
            }
        }
        // Stored last, after the centres are filled: a helper that sees a non-zero window can look
        // up its controls at once.
        native = UPlatformDisplay::get().getNativeWindow(dialog->getPlatformWindow());
        return true;
    }
    // The centre of the control with `tag` in the drawn window; false when
    // it has none.
    bool centreOf(int32 tag, Veltraxon::Point& out)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = centres.find(tag);
        if (found == centres.end()) return false;
        out = found->second;
        return true;
    }
    // Waits (on the helper thread) until a modal window is drawn.
    unsigned long waitForWindow()
    {
        // Gives up after twenty seconds and then returns 0, which callers take as "no window came
        // up".
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (native.load() == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return native.load();
    }
    std::atomic<int64> passes{0};
    std::atomic<unsigned long> native{0};

private:
    // Guards centres, which the idle pass rewrites while the helper may be reading them in
    // centreOf().
    std::mutex mutex;
    std::map<int32, Veltraxon::Point> centres;
};

class X11DialogsTest : public testing::Test
{
public:
    void SetUp() override
    {
        server = dialogServer().getDisplayName();
        display = Platform::Display::openX11(server.c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        UScheme::createDefaultSchemes();
        folders.set(Platform::kContentsFolder, QUIVRA_BUNDLE_CONTENTS);
        // No presenter and no system alerts: the alerts then run as UModalDialog windows on the
        // test's display, where ModalWatch can find them. The previous presenter is kept for
        // TearDown.
        savedHook = UAlert::setPresenter(nullptr);
        UAlert::setUseSystemAlerts(false);
        UController::instance().addIdleClient(&watch);
    }
    void TearDown() override
    {
        // The helper goes first: it uses watch, server and the controller, and must have ended
        // before any of them is taken down. Where the test already called finish(), this does
        // nothing more.
        finish();
        UController::instance().removeIdleClient(&watch);
        UAlert::setPresenter(savedHook);
        UAlert::setUseSystemAlerts(true);
        // A helper that gave up leaves the quit request set on the shared controller; the next
        // test's modal loop would end at once.
        UController::instance().setQuitRequested(false);
        UController::instance().setFocusView(nullptr);
        // Windows close while the display is still installed; only then is the global pointer
        // cleared and the display destroyed, so nothing is left pointing at it.
        UDesktop::closeAll();
        folders.restore();
        UPlatformDisplay::set(nullptr);
        display.reset();
    }
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(server, "xdotool " + arguments);
    }
    // Clicks the centre of the control with `tag`, as the user does; false
    // when the drawn window has no such control.
    bool click(unsigned long window, int32 tag)
    {
        Veltraxon::Point where;
        // The centres are relative to the window, which fits the --window form of mousemove. A
        // true result says that xdotool ran without error, not that the control reacted; the tests
        // check that by the answer.
        if (!watch.centreOf(tag, where)) return false;
        return xdotool("mousemove --window " + std::to_string(window) + " " + std::to_string(where.x) +
                       " " + std::to_string(where.y) + " click 1") == 0;
    }
    // The user's part on the helper thread, once the modal window is drawn.
    void whenShown(std::function<void(unsigned long window)> user)
    {
        // Assigning to a std::thread that is still joinable terminates the program, so an earlier
        // helper is joined first.
        if (helper.joinable()) helper.join();
        UController::instance().setQuitRequested(false);
        // Forgets the previous dialog's window. No idle pass need have run since it closed, and
        // waitForWindow() would otherwise return the old id at once. This must happen before the
        // thread starts.
        watch.native = 0;
        returned = false;
        // The callback is copied because the thread outlives this call. What the callback itself
        // captured by reference must stay alive until finish() has joined the thread.
        helper = std::thread(
            [this, user]
            {
                const unsigned long window = watch.waitForWindow();
                // Nothing came up: quitting ends the modal loop, so the test
                // fails instead of waiting for a user.
                if (!window)
                {
                    UController::instance().setQuitRequested(true);
                    return;
                }
                // Gives the window the keyboard explicitly and waits until it has it, so the keys
                // that follow do not go elsewhere.
                xdotool("windowfocus --sync " + std::to_string(window));
                user(window);
                // An answer that did not reach the window (a click beside
                // its button) leaves it up: quitting ends the loop, and the
                // test fails on the answer instead of waiting.
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (!returned.load() && std::chrono::steady_clock::now() < end)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (!returned.load()) UController::instance().setQuitRequested(true);
            });
    }
    // After the dialog's run returned: the user's part ends.
    void finish()
    {
        // Set before the join: the helper loops on this flag, and would otherwise wait out its ten
        // seconds and then request a quit.
        returned = true;
        if (helper.joinable()) helper.join();
    }
    std::string server;
    std::unique_ptr<Platform::Display> display;
    QuivraTesting::ScopedStandardFolders folders;
    UAlert::Presenter savedHook = nullptr;
    ModalWatch watch;
    std::thread helper;
    std::atomic<bool> returned{false};
};

} // namespace

TEST_F(X11DialogsTest, AnAlertIsAnsweredByKeys)
{
    ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
    struct Case
    {
        const char* what;
        std::string (*action)(X11DialogsTest& test);
        int32 answer;
    };
    // Return gives the first button, 1; Escape and ctrl+w give 0, a value no button has. In the
    // last case alt+w must leave the alert up, so that the Return after it still answers 1.
    const Case cases[] = {
        {"Return", [](X11DialogsTest&) { return std::string("key Return"); }, 1},
        {"Escape", [](X11DialogsTest&) { return std::string("key Escape"); }, 0},
        {"ctrl+w", [](X11DialogsTest&) { return std::string("key ctrl+w"); }, 0},
        {"alt+w then Return", [](X11DialogsTest&) { return std::string("key alt+w key Return"); }, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The helper has to be waiting before the alert comes up, since showMessage() does not
        // return until the alert is answered.
        whenShown([&](unsigned long) { xdotool(c.action(*this)); });
        EXPECT_EQ(UAlert::showMessage(u"Replace the file?", u"Replace", u"Keep both", u"Skip"), c.answer);
        finish();
    }
}

TEST_F(X11DialogsTest, AStandardDialogIsAnsweredByKeys)
{
    struct Case
    {
        const char* what;
        std::string (*action)(X11DialogsTest& test);
        bool confirmed;
    };
    const Case cases[] = {
        {"Return", [](X11DialogsTest&) { return std::string("key Return"); }, true},
        {"Escape", [](X11DialogsTest&) { return std::string("key Escape"); }, false},
        {"ctrl+w", [](X11DialogsTest&) { return std::string("key ctrl+w"); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        whenShown([&](unsigned long) { xdotool(c.action(*this)); });
        auto* content = new UView(URect(0, 0, 260, 90));
        EXPECT_EQ(UStandardDialog::runModal(content, 0, true, u"Options"), c.confirmed);
        finish();
    }
}

TEST_F(X11DialogsTest, AnAlertIsAnsweredByAClickOnEachButton)
{
    ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
    struct Case
    {
        const char* what;
        const char16* buttons[3];
        bool checkBox;
    };
    const Case cases[] = {
        {"one button", {nullptr, nullptr, nullptr}, false},
        {"two buttons", {u"Replace", u"Cancel", nullptr}, false},
        {"three buttons", {u"Overwrite", u"Make unique name", u"Don't convert"}, false},
        {"two buttons and the check box", {u"Export", u"Cancel", nullptr}, true},
    };
    for (const Case& c : cases)
    {
        // The last label given decides the count: {Replace, Cancel, null} gives 2, so the inner
        // loop runs the alert twice and clicks button 1, then button 2. With no labels at all the
        // alert still has one button.
        const int32 count = c.buttons[2] ? 3 : c.buttons[1] ? 2 : 1;
        for (int32 tag = 1; tag <= count; ++tag)
        {
            SCOPED_TRACE(std::string(c.what) + ", button " + std::to_string(tag));
            // Plain bools suffice though the helper writes them: they are read only after finish()
            // has joined the thread.
            bool boxClicked = false, buttonClicked = false;
            whenShown(
                [&](unsigned long window)
                {
                    // The box first: ticking it leaves the alert up.
                    if (c.checkBox) boxClicked = click(window, UAlert::kCheckBoxTag);
                    buttonClicked = click(window, tag);
                });
            bool ticked = false;
            const int32 answer = c.checkBox ? UAlert::ask(u"Export the mixer warnings to a text file?",
                                                          c.buttons[0], c.buttons[1], c.buttons[2], &ticked)
                                            : UAlert::showMessage(u"Replace the file?", c.buttons[0],
                                                                  c.buttons[1], c.buttons[2]);
            finish();
            EXPECT_TRUE(buttonClicked);
            // A button's tag is also the alert's answer, so clicking button 3 must return 3.
            EXPECT_EQ(answer, tag);
            if (c.checkBox)
            {
                EXPECT_TRUE(boxClicked);
                EXPECT_TRUE(ticked) << "the click on the box ticked it, and did not close the alert";
            }
        }
    }
}

TEST_F(X11DialogsTest, AStandardDialogIsAnsweredByAClickOnEachButton)
{
    ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
    const struct
    {
        const char* what;
        int32 tag;
        bool confirmed;
    } cases[] = {
        {"OK", UModalDialog::kOkTag, true},
        {"Cancel", UModalDialog::kCancelTag, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        bool clicked = false;
        whenShown(
            [&](unsigned long window) { clicked = click(window, c.tag); });
        auto* content = new UView(URect(0, 0, 260, 90));
        // The dialog reports only whether it was confirmed, so the check on clicked below is
        // needed: a false result could also come from the quit request after a click that never
        // happened.
        EXPECT_EQ(UStandardDialog::runModal(content, 0, true, u"Options"), c.confirmed);
        finish();
        EXPECT_TRUE(clicked);
    }
}

// The alerts drawn on the server are the headless references, pixel for
// pixel: the same scheme metrics, the same bundled font, and no window
// manager frame around the client area that is grabbed.
TEST_F(X11DialogsTest, TheAlertsOnTheServerMatchTheHeadlessReferences)
{
    ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
    // A scheme with fixed metrics, used for both application and dialogs, so that the layout does
    // not depend on the defaults.
    auto* scheme = new UScheme;
    scheme->updateColors();
    scheme->updateFonts();
    scheme->setMetric(UScheme::kMargin, 8);
    scheme->setMetric(UScheme::kButtonHeight, 20);
    scheme->setMetric(2, 70);
    scheme->setMetric(UScheme::kCheckBoxHeight, 16);
    UScheme::setApplicationScheme(scheme);
    UScheme::setDialogScheme(scheme);
    UScheme::setCurrent(nullptr);
    // The default button pulses by the controller's clock: one still moment.
    const UController::Clock before = UController::setClock([] { return int64(5000); });
    struct Case
    {
        const char* name;
        const char16* message;
        const char16* buttons[3];
        bool checkBox;
    };
    const Case cases[] = {
        {"alert_one_button", u"The file could not be saved.", {nullptr, nullptr, nullptr}, false},
        {"alert_two_buttons", u"Do you want to replace \"Take 3\"?", {u"Replace", u"Cancel", nullptr}, false},
        {"alert_three_buttons",
         u"There is already a preset with this name.\nWhat do you want to do?",
         {u"Overwrite", u"Make unique name", u"Don't convert"},
         false},
        {"alert_check_box",
         u"Export the mixer warnings to a text file?",
         {u"Export", u"Cancel", nullptr},
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Platform::Image picture;
        bool grabbed = false;
        whenShown(
            [&](unsigned long window)
            {
                // The picture is taken before Return is sent, since that key closes the window.
                grabbed = QuivraTesting::grabWindow(server, window, picture);
                xdotool("key Return");
            });
        bool ticked = false;
        if (c.checkBox)
            UAlert::ask(c.message, c.buttons[0], c.buttons[1], c.buttons[2], &ticked);
        else
            UAlert::showMessage(c.message, c.buttons[0], c.buttons[1], c.buttons[2]);
        finish();
        ASSERT_TRUE(grabbed);
        // An empty string means that the picture matches; otherwise the returned text appears in
        // the failure.
        EXPECT_EQ(QuivraTesting::compareWithReference(picture, QUIVRA_GUI_TEST_DATA, c.name), "");
    }
    UController::setClock(before);
    UScheme::setCurrent(nullptr);
    UScheme::createDefaultSchemes();
    // The test's own reference goes last, after the current scheme is cleared and the default
    // schemes are made again.
    scheme->release();
}

TEST_F(X11DialogsTest, ModalWindowsCarryTheModalHints)
{
    auto* owner = new UWindow(URect(100, 100, 500, 400), u"owner");
    UDesktop::addWindow(owner, UDesktop::kDocumentPlane);
    owner->show();
    owner->activate();
    std::string state, transient;
    whenShown(
        [&](unsigned long window)
        {
            // Both properties are read while the alert is still up; the Return that follows
            // destroys the window they belong to.
            QuivraTesting::runWithDisplay(server, "xprop -id " + std::to_string(window) + " _NET_WM_STATE",
                                          &state);
            QuivraTesting::runWithDisplay(server, "xprop -id " + std::to_string(window) + " WM_TRANSIENT_FOR",
                                          &transient);
            xdotool("key Return");
        });
    UAlert::showMessage(u"Hints");
    finish();
    EXPECT_NE(state.find("_NET_WM_STATE_MODAL"), std::string::npos)
        << state << " (xprop: ./dev deps installs x11-utils)";
    const unsigned long ownerNative = display->getNativeWindow(owner->getPlatformWindow());
    char hex[32];
    // xprop prints window ids in hexadecimal, so 4194307 has to be searched for as 0x400003.
    std::snprintf(hex, sizeof hex, "0x%lx", ownerNative);
    EXPECT_NE(transient.find(hex), std::string::npos) << transient;
}

// Without a window manager nobody else moves the keyboard focus: the alert
// takes it when it comes up, so keys typed anywhere answer it, and gives it
// back to the window that had it.
TEST_F(X11DialogsTest, AnAlertTakesTheKeyboardFocusAndGivesItBack)
{
    auto* owner = new UWindow(URect(100, 100, 500, 400), u"owner");
    UDesktop::addWindow(owner, UDesktop::kDocumentPlane);
    owner->show();
    owner->bringToFront();
    const unsigned long ownerNative = display->getNativeWindow(owner->getPlatformWindow());
    // Asks the server through xdotool, which prints the window id in decimal. Output without a
    // number gives 0, which matches no window.
    auto focused = [this]
    {
        std::string out;
        QuivraTesting::runWithDisplay(server, "xdotool getwindowfocus", &out);
        return std::strtoul(out.c_str(), nullptr, 10);
    };
    // The pointer stays away from both windows.
    ASSERT_EQ(xdotool("mousemove 1 1"), 0) << "xdotool (./dev deps installs it)";
    unsigned long dialogFocus = 0, dialogWindow = 0;
    // The helper is started by hand here: whenShown() would set the focus itself with windowfocus,
    // and the test could no longer tell whether the alert took it.
    watch.native = 0;
    returned = false;
    helper = std::thread(
        [&]
        {
            dialogWindow = watch.waitForWindow();
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // Each turn stores the latest reading, so on a timeout dialogFocus still holds the
            // window that had the focus. If no window came up, the loop is skipped.
            while (dialogWindow && (dialogFocus = focused()) != dialogWindow &&
                   std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            xdotool("key Return");
            const auto wait = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!returned.load() && std::chrono::steady_clock::now() < wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!returned.load()) UController::instance().setQuitRequested(true);
        });
    EXPECT_EQ(UAlert::showMessage(u"Focus"), 1);
    finish();
    ASSERT_NE(dialogWindow, 0u);
    EXPECT_EQ(dialogFocus, dialogWindow) << "the alert has the keyboard focus";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    unsigned long after = 0;
    while ((after = focused()) != ownerNative && std::chrono::steady_clock::now() < end)
    {
        // A focus request still buffered on this connection would never reach the server while the
        // loop only sleeps and asks through xdotool.
        display->flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(after, ownerNative) << "the owner has the keyboard focus again";
}

TEST_F(X11DialogsTest, AWorkersAlertIsShownWhileTheIdlePassesGoOn)
{
    // -1 stands for "not answered yet"; the alert's own answers start at 0.
    std::atomic<int32> answer{-1};
    std::atomic<int64> passesWhileShown{0};
    whenShown(
        [&](unsigned long)
        {
            // The difference over 300 ms counts only passes made while the alert was up, as the
            // Return that closes it is sent afterwards.
            const int64 before = watch.passes.load();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            passesWhileShown = watch.passes.load() - before;
            xdotool("key Return");
        });
    // The alert is asked for on a thread of its own, so this thread stays free to run the loop
    // below, which draws the alert, runs the idle passes and delivers messages.
    std::thread worker([&] { answer = UAlert::showMessage(u"From the worker", u"OK", u"Retry"); });
    // The GUI thread's own loop: records, idle passes, posted messages.
    Platform::EventLoop loop(display.get());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Thirty seconds outlast the helper's twenty-second wait for a window, so its quit request can
    // still take effect while this loop runs.
    while (answer.load() == -1 && std::chrono::steady_clock::now() < end)
    {
        loop.runOnce(20, [](const Platform::DisplayEvent& event) { UCarbonEventHandler::dispatch(event); });
        UCarbonEventHandler::runIdlePass();
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    }
    worker.join();
    finish();
    EXPECT_EQ(answer.load(), 1);
    // At least 4 passes in 300 ms, one every 75 ms on average; a GUI thread blocked by the alert
    // would add none.
    EXPECT_GT(passesWhileShown.load(), 3) << "the idle client kept counting while the alert was up";
}
