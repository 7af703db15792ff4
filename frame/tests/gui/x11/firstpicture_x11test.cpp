// A window's first picture on the screen, under a window manager as on a
// user's desktop: taken the moment the window maps, before the program has
// handled a single event, it is already the window's whole picture, never
// what lay below it until the first draw came round.

#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"

#include "frame/tests/gui/support/sampletree.h"
#include "frame/tests/gui/x11/headlesssample.h"
#include "platform/display/display.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace
{

// Waits until the manager has framed and mapped the window (viewable: it and
// every ancestor mapped).
bool waitUntilViewable(const std::string& display, unsigned long window)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end)
    {
        if (QuivraTesting::isViewable(display, window)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace

TEST(FirstPictureOnX11, AWindowMapsWithItsWholePicture)
{
    const Platform::Image expected = GuiTesting::headlessSamplePicture();
    std::string problem;
    QuivraTesting::XvfbServer* server = QuivraTesting::XvfbServer::sharedManaged(&problem);
    ASSERT_NE(server, nullptr) << problem;
    std::unique_ptr<Platform::Display> display = Platform::Display::openX11(server->getDisplayName().c_str());
    ASSERT_NE(display, nullptr);
    UPlatformDisplay::set(display.get());

    UWindow* window = GuiTesting::makeSampleWindow();
    const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
    window->show();
    display->flush();
    // The program's own events stay unread: nothing draws from here on.
    ASSERT_TRUE(waitUntilViewable(server->getDisplayName(), native)) << "the manager never mapped the window";
    Platform::Image first;
    ASSERT_TRUE(QuivraTesting::grabWindow(server->getDisplayName(), native, first));
    EXPECT_EQ(QuivraTesting::countDifferences(first, expected), 0) << "the first picture is not the window's";

    window->release();
    UPlatformDisplay::set(nullptr);
}
