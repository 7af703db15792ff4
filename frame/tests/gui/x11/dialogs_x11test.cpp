// Alerts and standard dialogs on a real X server: answered by keys
// (xdotool), carrying the modal hints (xprop), and an alert from a worker
// thread shown while the idle passes go on.

#include "base/guistubs/ucontroller.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/ustandarddialog.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/guistubs/ucontrol.h"
#include "gui/guistubs/udesktop.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/files/standardfolders.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

using QuivraTesting::XvfbServer;

namespace
{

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
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        passes++;
        auto* window = static_cast<UWindow*>(UController::instance().getModalWindow());
        auto* dialog = dynamic_cast<UModalDialog*>(window);
        if (!dialog || !dialog->isVisible() ||
            !UPlatformDisplay::get().getUpdateRegion(dialog->getPlatformWindow())->isEmpty())
        {
            native = 0;
            return true;
        }
        native = UPlatformDisplay::get().getNativeWindow(dialog->getPlatformWindow());
        return true;
    }
    // Waits (on the helper thread) until a modal window is drawn.
    unsigned long waitForWindow()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (native.load() == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return native.load();
    }
    std::atomic<int64> passes{0};
    std::atomic<unsigned long> native{0};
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
        savedHook = UAlert::setPresenter(nullptr);
        UAlert::setUseSystemAlerts(false);
        UController::instance().addIdleClient(&watch);
    }
    void TearDown() override
    {
        if (helper.joinable()) helper.join();
        UController::instance().removeIdleClient(&watch);
        UAlert::setPresenter(savedHook);
        UAlert::setUseSystemAlerts(true);
        UController::instance().setQuitRequested(false);
        UController::instance().setFocusView(nullptr);
        UDesktop::closeAll();
        folders.restore();
        UPlatformDisplay::set(nullptr);
        display.reset();
    }
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(server, "xdotool " + arguments);
    }
    // The user's part on the helper thread, once the modal window is drawn.
    void whenShown(std::function<void(unsigned long window)> user)
    {
        if (helper.joinable()) helper.join();
        watch.native = 0;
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
                xdotool("windowfocus --sync " + std::to_string(window));
                user(window);
            });
    }
    std::string server;
    std::unique_ptr<Platform::Display> display;
    QuivraTesting::ScopedStandardFolders folders;
    UAlert::Presenter savedHook = nullptr;
    ModalWatch watch;
    std::thread helper;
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
    const Case cases[] = {
        {"Return", [](X11DialogsTest&) { return std::string("key Return"); }, 1},
        {"Escape", [](X11DialogsTest&) { return std::string("key Escape"); }, 0},
        {"ctrl+w", [](X11DialogsTest&) { return std::string("key ctrl+w"); }, 0},
        {"alt+w then Return", [](X11DialogsTest&) { return std::string("key alt+w key Return"); }, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        whenShown([&](unsigned long) { xdotool(c.action(*this)); });
        EXPECT_EQ(UAlert::showMessage(u"Replace the file?", u"Replace", u"Keep both", u"Skip"), c.answer);
        helper.join();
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
        helper.join();
    }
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
            QuivraTesting::runWithDisplay(server, "xprop -id " + std::to_string(window) + " _NET_WM_STATE",
                                          &state);
            QuivraTesting::runWithDisplay(server, "xprop -id " + std::to_string(window) + " WM_TRANSIENT_FOR",
                                          &transient);
            xdotool("key Return");
        });
    UAlert::showMessage(u"Hints");
    helper.join();
    EXPECT_NE(state.find("_NET_WM_STATE_MODAL"), std::string::npos)
        << state << " (xprop: ./dev deps installs x11-utils)";
    const unsigned long ownerNative = display->getNativeWindow(owner->getPlatformWindow());
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", ownerNative);
    EXPECT_NE(transient.find(hex), std::string::npos) << transient;
}

TEST_F(X11DialogsTest, AWorkersAlertIsShownWhileTheIdlePassesGoOn)
{
    std::atomic<int32> answer{-1};
    std::atomic<int64> passesWhileShown{0};
    whenShown(
        [&](unsigned long)
        {
            const int64 before = watch.passes.load();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            passesWhileShown = watch.passes.load() - before;
            xdotool("key Return");
        });
    std::thread worker([&] { answer = UAlert::showMessage(u"From the worker", u"OK", u"Retry"); });
    // The GUI thread's own loop: records, idle passes, posted messages.
    Platform::EventLoop loop(display.get());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (answer.load() == -1 && std::chrono::steady_clock::now() < end)
    {
        loop.runOnce(20, [](const Platform::DisplayEvent& event) { UCarbonEventHandler::dispatch(event); });
        UCarbonEventHandler::runIdlePass();
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    }
    worker.join();
    helper.join();
    EXPECT_EQ(answer.load(), 1);
    EXPECT_GT(passesWhileShown.load(), 3) << "the idle client kept counting while the alert was up";
}
