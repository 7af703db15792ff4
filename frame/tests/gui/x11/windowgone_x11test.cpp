// One of our windows destroyed by another client (a stale id, a tool that
// closes windows by force): the requests still on their way about it fail
// with BadWindow, which Xlib's default handler answers by ending the process.
// The window's end must stay the window's: the program goes on and the
// window hears a close request.

#include "base/messages/fmessenger.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"

#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

using QuivraTesting::XvfbServer;
using Veltraxon::Rect;

namespace
{

XvfbServer& windowGoneServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

class X11WindowGoneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        display = Platform::Display::openX11(windowGoneServer().getDisplayName().c_str());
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
    // Runs the loop and the message delivery until `done` or a generous deadline.
    template <typename Done>
    bool pumpUntil(Done done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < end)
        {
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
            FMessenger::instance()->deliverMessages();
        }
        return done();
    }
    std::string windowId(UWindow* window)
    {
        return std::to_string(display->getNativeWindow(window->getPlatformWindow()));
    }
    // Another client destroys the window; returns once the server has done it.
    ::testing::AssertionResult destroyFromOutside(UWindow* window)
    {
        const std::string script = "from Xlib import display\n"
                                   "d = display.Display()\n"
                                   "d.create_resource_object('window', " +
                                   windowId(window) +
                                   ").destroy()\n"
                                   "d.sync()\n";
        if (QuivraTesting::runWithDisplay(windowGoneServer().getDisplayName(),
                                          "/usr/bin/python3 -c \"" + script + "\"") != 0)
            return ::testing::AssertionFailure() << "python3-xlib (./dev deps installs it) did not destroy the window";
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
};

TEST_F(X11WindowGoneTest, AWindowDestroyedByAnotherClientIsClosedAndTheProgramGoesOn)
{
    auto* window = new UWindow(Rect(60, 60, 360, 260), 0x10, u"Gone");
    UDesktop::addWindow(window);
    window->retain();
    window->show();
    ASSERT_TRUE(pumpUntil([&] { return QuivraTesting::isViewable(windowGoneServer().getDisplayName(),
                                                                 std::stoul(windowId(window))); }));
    ASSERT_TRUE(destroyFromOutside(window));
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
    EXPECT_TRUE(pumpUntil([&] { return QuivraTesting::isViewable(windowGoneServer().getDisplayName(),
                                                                 std::stoul(windowId(other))); }));
    other->release();
}

} // namespace
