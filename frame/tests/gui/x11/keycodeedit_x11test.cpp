// The key command editor's key field on a real X server: keys typed by
// another program arrive through the window bridge, the dialog's own keys
// pass, and Ctrl+Shift+A is captured as the key A with Command and Shift.

#include "base/strings/vstring.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/preferences/ukeycodeedit.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

using QuivraTesting::XvfbServer;
using Veltraxon::Rect;

namespace
{

// Checks which keystrokes a key field takes when they come from a separate xdotool process. The
// fixture opens a display, an event loop and a window, and gives the field both the X focus and
// the toolkit's own focus, since typed keys need both to reach it. Events move only while the test
// pumps the loop, either until a condition holds or for a fixed time. The captured key is then
// read twice, as the field shows it and as its stored text.
std::string keyFieldNarrow(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

// Each test gets its own window and connection, while the X server and the controller are shared,
// so TearDown has to put the controller's state back.
class X11KeyCodeEditTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string problem;
        XvfbServer* shared = XvfbServer::shared(&problem);
        ASSERT_NE(shared, nullptr) << problem;
        serverName = shared->getDisplayName();
        display = Platform::Display::openX11(serverName.c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        window = new UWindow(Rect(200, 150, 400, 250), u"key field");
        window->show();
        field = new UKeyCodeEdit(Rect(20, 20, 200, 40), 1);
        window->addView(field);
        ASSERT_TRUE(runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); }));
        // xdotool sends plain key events to whichever window has the X focus. With --sync it
        // returns only once the focus has moved, so the first key cannot go elsewhere.
        ASSERT_EQ(QuivraTesting::runWithDisplay(
                      serverName, "xdotool windowfocus --sync " +
                                      std::to_string(display->getNativeWindow(window->getPlatformWindow()))),
                  0)
            << "xdotool (./dev deps installs it)";
        window->setFocus(field);
    }
    void TearDown() override
    {
        // The controller outlives the test, so it must drop the field before the window is
        // released, and no Ctrl or Shift state may carry over.
        UController::instance().setFocusView(nullptr);
        UController::instance().setModifiers(0);
        // TearDown also runs when an ASSERT stopped SetUp early, and then there may be no window
        // yet.
        if (window)
        {
            window->hide();
            window->releaseRef();
        }
        loop.reset();
        UPlatformDisplay::set(nullptr);
        display.reset();
    }
    // The condition is tested before any pumping, so one that already holds returns true at once.
    // After 10 seconds the result is false.
    bool runUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    // Serves checks that something does not happen, where there is no condition to wait for.
    void pumpFor(int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end)
            loop->runOnce(10, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
    }
    int type(const std::string& keys) { return QuivraTesting::runWithDisplay(serverName, "xdotool key " + keys); }

    std::string serverName;
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UWindow* window = nullptr;
    UKeyCodeEdit* field = nullptr;
};

TEST_F(X11KeyCodeEditTest, CtrlShiftAIsCapturedAndAFunctionKeyOfTheDialogIsNot)
{
    ASSERT_EQ(type("F1"), 0) << "xdotool (./dev deps installs it)";
    // F1 must have had time to arrive, otherwise an empty field would prove nothing.
    pumpFor(300);
    EXPECT_TRUE(field->getKeyCode().isEmpty()) << "F1 is the dialog's";

    ASSERT_EQ(type("ctrl+shift+a"), 0);
    ASSERT_TRUE(runUntil([&] { return !field->getKeyCode().isEmpty(); }));
    Veltraxon::String shown;
    field->getText(shown);
    EXPECT_EQ(keyFieldNarrow(shown), "Ctrl+Shift+A");
    Veltraxon::String stored;
    // The same key has two spellings: the field shows Ctrl, while the stored form names that
    // modifier Command.
    field->getKeyCode().toString(stored, false);
    EXPECT_EQ(keyFieldNarrow(stored), "Command+Shift+A");
}

} // namespace
