// What the window manager reads of our windows on a real X server: the kind
// of each window, its name in UTF-8, its size limits, and the close request
// another client sends.

#include "base/messages/fmessenger.h"
#include "frame/tests/gui/windows/windowtesting.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/udocwindow.h"
#include "gui/windows/upanel.h"
#include "gui/views/uwindow.h"

#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using QuivraTesting::XvfbServer;
using Veltraxon::Rect;

namespace
{

XvfbServer& hintsServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

class X11WindowHintsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        display = Platform::Display::openX11(hintsServer().getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
    }
    void TearDown() override
    {
        UDesktop::closeAll();
        UDesktop::setActiveWindow(nullptr);
        loop.reset();
        UPlatformDisplay::set(nullptr);
    }
    // Runs the loop and the message delivery for a moment.
    void pump(int milliseconds = 300)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end)
        {
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
            FMessenger::instance()->deliverMessages();
        }
    }
    // Runs the loop until `done` holds, or gives up after a deadline only a
    // stuck test reaches.
    template <typename Done>
    bool pumpUntil(Done done, int seconds = 60)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done() && std::chrono::steady_clock::now() < end)
            pump(20);
        return done();
    }
    std::string windowId(UWindow* window)
    {
        return std::to_string(display->getNativeWindow(window->getPlatformWindow()));
    }
    std::string xprop(UWindow* window, const std::string& property)
    {
        std::string out;
        EXPECT_EQ(QuivraTesting::runWithDisplay(
                      hintsServer().getDisplayName(),
                      "LC_ALL=C.UTF-8 xprop -id " + windowId(window) + " " + property, &out),
                  0)
            << "xprop (./dev deps installs x11-utils)";
        return out;
    }

    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
};

TEST_F(X11WindowHintsTest, EachKindCarriesItsTypeAndTheNameIsUtf8)
{
    auto* document = new UWindow(Rect(50, 50, 350, 250), 0x1 | 0x8 | 0x10, u"Gr\u00FC\u00DFe \u20AC");
    document->setTitle(u"Gr\u00FC\u00DFe \u20AC");
    auto* panel = new UPanel(URect(400, 50, 600, 250), 0x10, u"Panel");
    ASSERT_TRUE(panel->createNativeWindow());
    document->show();
    panel->show();
    pump();

    EXPECT_NE(xprop(document, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_NORMAL"), std::string::npos);
    EXPECT_NE(xprop(panel, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_UTILITY"), std::string::npos);
    const std::string name = xprop(document, "_NET_WM_NAME");
    EXPECT_TRUE(name.find("Gr\xC3\xBC\xC3\x9F"
                          "e \xE2\x82\xAC") != std::string::npos ||
                name.find("Gr\\303\\274\\303\\237e \\342\\202\\254") != std::string::npos)
        << name;
    EXPECT_NE(xprop(document, "_MOTIF_WM_HINTS").find("_MOTIF_WM_HINTS"), std::string::npos);
    panel->release();
    document->release();
}

TEST_F(X11WindowHintsTest, SizeLimitsReachTheNormalHints)
{
    auto* window = new UWindow(Rect(50, 50, 350, 250), 0x1, u"Limits");
    window->setSizeLimits(Rect(120, 90, 640, 480));
    window->show();
    pump();
    const std::string hints = xprop(window, "WM_NORMAL_HINTS");
    EXPECT_NE(hints.find("minimum size: 120 by 90"), std::string::npos) << hints;
    EXPECT_NE(hints.find("maximum size: 640 by 480"), std::string::npos) << hints;

    // Fixed: minimum and maximum are the size itself.
    window->setSizeLimits(Rect(300, 200, 300, 200));
    pump(100);
    const std::string fixed = xprop(window, "WM_NORMAL_HINTS");
    EXPECT_NE(fixed.find("minimum size: 300 by 200"), std::string::npos) << fixed;
    EXPECT_NE(fixed.find("maximum size: 300 by 200"), std::string::npos) << fixed;
    window->release();
}

TEST_F(X11WindowHintsTest, AnotherClientsDeleteWindowReachesClose)
{
    auto* window = new UWindow(Rect(50, 50, 350, 250), 0x10, u"Deleted");
    UDesktop::addWindow(window);
    window->retain();
    window->show();
    pump();
    const std::string script =
        "from Xlib import display, X, protocol\n"
        "d = display.Display()\n"
        "w = d.create_resource_object('window', " +
        windowId(window) +
        ")\n"
        "p = d.intern_atom('WM_PROTOCOLS'); k = d.intern_atom('WM_DELETE_WINDOW')\n"
        "e = protocol.event.ClientMessage(window=w, client_type=p, data=(32, [k, X.CurrentTime, 0, 0, 0]))\n"
        "w.send_event(e, event_mask=0)\n"
        // The server's answer before the client goes: a server that sees a
        // connection hang up drops the requests it has not read yet, and a
        // busy one often has not read this one.
        "d.sync()\n";
    ASSERT_EQ(QuivraTesting::runWithDisplay(hintsServer().getDisplayName(),
                                            "/usr/bin/python3 -c \"" + script + "\""),
              0)
        << "python3-xlib (./dev deps installs it)";
    EXPECT_TRUE(pumpUntil([&] { return window->isDisposed(); }));
    window->release();
}

// One of our windows destroyed by another client (a stale id, a tool that
// closes windows by force): the requests still on their way about it fail
// with BadWindow, which Xlib's default handler answers by ending the process.
// The window's end stays the window's: the program goes on and the window
// hears a close request.
TEST_F(X11WindowHintsTest, AWindowDestroyedByAnotherClientIsClosedAndTheProgramGoesOn)
{
    auto* window = new UWindow(Rect(60, 60, 360, 260), 0x10, u"Gone");
    UDesktop::addWindow(window);
    window->retain();
    window->show();
    const auto viewable = [&](UWindow* shown)
    { return QuivraTesting::isViewable(hintsServer().getDisplayName(), std::stoul(windowId(shown))); };
    ASSERT_TRUE(pumpUntil([&] { return viewable(window); }));
    // The other client waits for the server's answer before it goes.
    const std::string script = "from Xlib import display\n"
                               "d = display.Display()\n"
                               "d.create_resource_object('window', " +
                               windowId(window) +
                               ").destroy()\n"
                               "d.sync()\n";
    ASSERT_EQ(QuivraTesting::runWithDisplay(hintsServer().getDisplayName(),
                                            "/usr/bin/python3 -c \"" + script + "\""),
              0)
        << "python3-xlib (./dev deps installs it)";
    // Requests about the window made before its end is read fail on the
    // server; Xlib's default handler would end this process here.
    window->setTitle(u"Still here");
    window->invalidate();
    EXPECT_TRUE(pumpUntil([&] { return window->isDisposed(); })) << "the gone window was not closed";
    window->release();

    // The connection still serves the windows that remain.
    auto* other = new UWindow(Rect(80, 80, 380, 280), 0x10, u"Other");
    UDesktop::addWindow(other);
    other->retain();
    other->show();
    EXPECT_TRUE(pumpUntil([&] { return viewable(other); }));
    other->release();
}

// A view that records the keys it hears.
class KeyLog : public UView
{
public:
    using UView::UView;
    bool onKeyDown(const UKeyCode& key) override
    {
        log.push_back("down " + std::to_string(key.character) + " " + std::to_string(key.virtualKey));
        return false;
    }
    bool onKeyUp(const UKeyCode& key) override
    {
        log.push_back("up " + std::to_string(key.character) + " " + std::to_string(key.virtualKey));
        return false;
    }
    std::vector<std::string> log;
};

TEST_F(X11WindowHintsTest, ShiftAloneAndEscapeReachTheWindowFromTheServer)
{
    auto* window = new UWindow(Rect(50, 50, 350, 250), 0x20000, u"Keys");
    auto* view = new KeyLog(Rect(0, 0, 300, 200), u"Focus");
    window->addView(view);
    UDesktop::addWindow(window);
    window->retain();
    WindowTesting::RecordingController controller;
    window->setController(static_cast<IController*>(&controller));
    window->show();
    pump();
    window->setFocus(view);
    ASSERT_EQ(QuivraTesting::runWithDisplay(hintsServer().getDisplayName(),
                                            "xdotool windowfocus --sync " + windowId(window)),
              0)
        << "xdotool (./dev deps installs it)";
    ASSERT_TRUE(QuivraTesting::fakeKey(hintsServer().getDisplayName(), "Shift_L"));
    pumpUntil([&] { return view->log.size() >= 2; });
    EXPECT_EQ(view->log, (std::vector<std::string>{"down 0 54", "up 0 54"}));

    // Escape: the focus view passes it on, the window asks the controller
    // and closes.
    ASSERT_TRUE(QuivraTesting::fakeKey(hintsServer().getDisplayName(), "Escape"));
    pumpUntil([&] { return window->isDisposed(); });
    EXPECT_EQ(controller.count("MsgCloseEscape"), 1);
    EXPECT_TRUE(window->isDisposed());
    window->setController(static_cast<IController*>(nullptr));
    window->release();
}

} // namespace
