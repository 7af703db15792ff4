#pragma once
// A display connection of the test's own to the program's shared Xvfb, set as
// the GUI's display, with the event loop the windows' records run through
// (and the messenger's deliveries after each pass).

#include "base/messages/fmessenger.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace QuivraTesting
{

class X11Session
{
public:
    // Empty on success, else why it failed.
    std::string open()
    {
        std::string problem;
        XvfbServer* shared = XvfbServer::shared(&problem);
        if (!shared) return problem;
        server = shared->getDisplayName();
        display = Platform::Display::openX11(server.c_str());
        if (!display) return "no connection to " + server;
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        return std::string();
    }
    void close()
    {
        loop.reset();
        UPlatformDisplay::set(nullptr);
        display.reset();
    }
    // Runs passes of the loop until `done` holds; false when it did not in time.
    bool runUntil(const std::function<bool()>& done, int seconds = 10)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(10, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
            FMessenger::instance()->deliverMessages();
        }
        return true;
    }
    void pumpFor(int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end)
        {
            loop->runOnce(10, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
            FMessenger::instance()->deliverMessages();
        }
    }

    std::string server;
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
};

} // namespace QuivraTesting
