// The progress dialog on a real X server: an operation that keeps the GUI
// thread busy and only calls setProgress still gets its dialog drawn, and
// the user's Escape (xdotool) reaches it and cancels the operation.

#include "gui/controller/ucontroller.h"
#include "gui/dialogs/uprogressdialog.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

TEST(X11ProgressDialog, ABusyOperationStaysResponsiveAndEscapeCancelsIt)
{
    std::string problem;
    QuivraTesting::XvfbServer* server = QuivraTesting::XvfbServer::shared(&problem);
    ASSERT_NE(server, nullptr) << problem;
    const std::string name = server->getDisplayName();
    ASSERT_EQ(QuivraTesting::runWithDisplay(name, "xdotool version"), 0) << "xdotool (./dev deps installs it)";
    std::unique_ptr<Platform::Display> display = Platform::Display::openX11(name.c_str());
    ASSERT_NE(display, nullptr);
    UPlatformDisplay::set(display.get());
    auto loop = std::make_unique<Platform::EventLoop>(display.get());
    UCarbonEventHandler::instance().setEventLoop(loop.get());
    UScheme::createDefaultSchemes();

    bool cancel = false;
    auto* dialog = new UProgressDialog(u"Scanning", &cancel, UProgressDialog::kTimeLine);
    dialog->setText(u"Looking for samples");
    dialog->show();
    const unsigned long native = display->getNativeWindow(dialog->getPlatformWindow());
    ASSERT_NE(native, 0u);

    // The user: once the window is up, focus it and press Escape.
    std::atomic<bool> drawn{false};
    std::atomic<bool> pressed{false};
    std::thread user(
        [&]
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!drawn.load() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!drawn.load()) return;
            QuivraTesting::runWithDisplay(name, "xdotool windowfocus --sync " + std::to_string(native));
            QuivraTesting::runWithDisplay(name, "xdotool key --window " + std::to_string(native) + " Escape");
            pressed = true;
        });

    // The operation: nothing but work and setProgress.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int32 step = 0;
    volatile double sink = 0;
    while (!cancel && std::chrono::steady_clock::now() < end)
    {
        for (int i = 0; i < 20000; ++i)
            sink = sink + i * 0.5;
        dialog->setProgress(++step % 100);
        // Drawn by the pump's passes alone (the bar keeps moving, so its
        // region is seldom clean: the window's first drawing is what counts).
        if (!drawn.load() && dialog->hasState(UWindow::kDrawn) && QuivraTesting::isViewable(name, native))
            drawn = true;
    }
    user.join();
    EXPECT_TRUE(drawn.load()) << "the dialog was drawn while the operation ran";
    EXPECT_TRUE(pressed.load());
    EXPECT_TRUE(cancel) << "Escape reached the dialog through setProgress alone";
    EXPECT_TRUE(dialog->isCanceled());
    dialog->close();

    UScheme::setCurrent(nullptr);
    UCarbonEventHandler::instance().setEventLoop(nullptr);
    loop.reset();
    UPlatformDisplay::set(nullptr);
}
