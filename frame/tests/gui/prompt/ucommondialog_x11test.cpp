// The text prompt on a real X server: what `xdotool type` enters and Return
// confirms comes back, and Escape cancels and leaves the result.

#include "base/messages/fmessage.h"
#include "base/strings/utf8text.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/prompt/ucommondialog.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace
{

// Publishes the drawn modal window to the helper thread that plays the user.
class PromptWatch : public CmObject
{
public:
    // Runs as an idle client of the controller, so it looks at the dialog from the thread that
    // owns it; the helper thread sees nothing but the published number.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        // The cast gives null when no window is modal or the modal one is not a dialog.
        auto* dialog =
            dynamic_cast<UModalDialog*>(static_cast<UWindow*>(UController::instance().getModalWindow()));
        // A dialog with a region still to be redrawn counts as not ready, and the number falls
        // back to 0, so the helper does not type into a window that is not drawn yet.
        if (!dialog || !dialog->isVisible() ||
            !UPlatformDisplay::get().getUpdateRegion(dialog->getPlatformWindow())->isEmpty())
            native = 0;
        else
            native = UPlatformDisplay::get().getNativeWindow(dialog->getPlatformWindow());
        return true;
    }
    // Atomic because one thread writes it while the helper polls it. 0 means that no dialog is
    // ready.
    std::atomic<unsigned long> native{0};
};

class X11PromptTest : public testing::Test
{
public:
    void SetUp() override
    {
        std::string problem;
        QuivraTesting::XvfbServer* shared = QuivraTesting::XvfbServer::shared(&problem);
        ASSERT_NE(shared, nullptr) << problem;
        server = shared->getDisplayName();
        display = Platform::Display::openX11(server.c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        UScheme::createDefaultSchemes();
        UController::instance().addIdleClient(&watch);
    }
    void TearDown() override
    {
        // The helper uses the fixture and the controller, so it has to end before either is
        // cleaned up.
        finish();
        UController::instance().removeIdleClient(&watch);
        // The helper may have asked for a quit when it ran out of time; left set, that would carry
        // over to the next test.
        UController::instance().setQuitRequested(false);
        // Drops the pointer to the focused view before its window is closed.
        UController::instance().setFocusView(nullptr);
        UDesktop::closeAll();
        UPlatformDisplay::set(nullptr);
        display.reset();
    }
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(server, "xdotool " + arguments);
    }
    // Has to be called before the ask function, which blocks the test's thread until the dialog
    // ends; the helper then plays the user from outside.
    void whenShown(std::function<void(unsigned long)> user)
    {
        // Joins an earlier helper, since assigning to a thread that is still joinable ends the
        // program.
        finish();
        UController::instance().setQuitRequested(false);
        // Both are reset before the new thread starts. A leftover window number would be taken for
        // the new dialog, and finish() has just set returned to true, which would end the wait
        // after the keys at once.
        watch.native = 0;
        returned = false;
        helper = std::thread(
            [this, user]
            {
                const auto shown = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (watch.native.load() == 0 && std::chrono::steady_clock::now() < shown)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                const unsigned long window = watch.native.load();
                if (!window)
                {
                    // No dialog appeared within 20 seconds. Asking for a quit frees the test's
                    // thread if it is stuck in the modal loop.
                    UController::instance().setQuitRequested(true);
                    return;
                }
                // Key input goes to the focused window, and --sync waits until the focus has
                // really moved there.
                xdotool("windowfocus --sync " + std::to_string(window));
                user(window);
                // If the keys do not end the dialog within 10 seconds, the quit request below
                // does, and the test can tell from that flag.
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (!returned.load() && std::chrono::steady_clock::now() < end)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (!returned.load()) UController::instance().setQuitRequested(true);
            });
    }
    void finish()
    {
        // Tells the helper that the prompt is over, so the join below need not wait out its time
        // limit.
        returned = true;
        if (helper.joinable()) helper.join();
    }

    std::string server;
    std::unique_ptr<Platform::Display> display;
    PromptWatch watch;
    std::thread helper;
    std::atomic<bool> returned{false};
};

} // namespace

TEST_F(X11PromptTest, TypedTextAndReturnConfirmAndEscapeCancels)
{
    ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
    whenShown(
        [this](unsigned long)
        {
            xdotool("type --delay 20 'Bass'");
            xdotool("key Return");
        });
    Veltraxon::String result(u"kept");
    // Blocks while the helper types and presses Return. With no initial text, the result is
    // exactly what was typed.
    EXPECT_TRUE(UCommonDialog::askText(u"Rename", u"Name", nullptr, result, false));
    // A dialog ended by the helper's time limit leaves this flag set, which separates it from one
    // ended by the keys.
    EXPECT_FALSE(UController::instance().isQuitRequested()) << "the keys did not end the dialog";
    finish();
    EXPECT_EQ(utf8Of(result), "Bass");

    whenShown(
        [this](unsigned long)
        {
            xdotool("type --delay 20 'Lead'");
            xdotool("key Escape");
        });
    EXPECT_FALSE(UCommonDialog::askText(u"Rename", u"Name", nullptr, result, false));
    EXPECT_FALSE(UController::instance().isQuitRequested()) << "the keys did not end the dialog";
    finish();
    // Still the text of the first prompt: "Lead" was typed, but Escape dropped it.
    EXPECT_EQ(utf8Of(result), "Bass");
}
