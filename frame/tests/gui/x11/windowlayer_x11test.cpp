// Windows inside another program's window, rubber bands on a window that
// moves, and links opened by the desktop's opener, on a real X server.

#include "gui/controls/ghtmlbrowser.h"
#include "gui/controls/ulinkview.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/utransparentwindow.h"
#include "gui/views/uwindow.h"
#include "gui/windows/uchildwindow.h"
#include "gui/windows/urubberband.h"

#include "base/messages/fmessenger.h"
#include "gui/controls/ulinkhelper.h"
#include "platform/desktop/desktop.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"
#include "x11session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>

using R = Veltraxon::Rect;

namespace
{

// Reads in binary so that the bytes compare exactly; a file that cannot be opened gives an empty
// string.
std::string readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The session owns the display and runs the loop. The fixture keeps a plain pointer to that
// display, to be used between SetUp and the close in TearDown.
class X11WindowLayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const std::string problem = session.open();
        ASSERT_TRUE(problem.empty()) << problem;
        server = session.server;
        display = session.display.get();
    }
    void TearDown() override { session.close(); }
    bool runUntil(const std::function<bool()>& done, int seconds = 10)
    {
        return session.runUntil(done, seconds);
    }
    void pumpFor(int milliseconds) { session.pumpFor(milliseconds); }
    // A command that ends with a status other than 0 marks the test as failed but does not stop
    // it; what it printed is still returned for the checks that follow.
    std::string run(const std::string& command)
    {
        std::string output;
        EXPECT_EQ(QuivraTesting::runWithDisplay(server, command, &output), 0) << command;
        return output;
    }
    // An empty update region means that no part of the window is still waiting to be painted.
    bool drawn(UWindow* window) { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); }

    QuivraTesting::TempFolder temp{"windowlayerx11"};
    QuivraTesting::X11Session session;
    std::string server;
    Platform::Display* display = nullptr;
};

} // namespace

// The host is a window of a separate Python program, and our window is created inside it by its
// id. The server's window tree then shows the child, its changed size and its absence after
// dispose, while the host must stay mapped at its own size.
TEST_F(X11WindowLayerTest, OurWindowLivesInAForeignHostAndGoesWithoutTouchingIt)
{
    const std::string idFile = temp.at("host");
    QuivraTesting::DisplayProgram host;
    ASSERT_TRUE(host.start(
        server, {"/usr/bin/python3", QUIVRA_GUI_TEST_DATA "/foreignhost.py", idFile, "300", "200"}))
        << "python3-xlib (./dev deps installs it)";
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(idFile); }));
    const uint64 hostId = std::stoull(readWhole(idFile));
    ASSERT_TRUE(display->hasForeignWindow(hostId));

    // The rectangle is relative to the host: (10, 20) to (110, 70) is 100 wide and 50 high, which
    // xwininfo prints as 100x50+10+20.
    auto* window = new UChildWindow(hostId, R(10, 20, 110, 70), 0, u"embedded");
    window->addView(new UView(R(0, 0, 50, 20)));
    window->show();
    ASSERT_TRUE(runUntil([&] { return drawn(window); }));
    EXPECT_TRUE(window->isHostCompositing()) << "an X window draws what lies in it";
    EXPECT_FALSE(window->getStyle() & UChildWindow::kNonCompositing);
    char ours[32];
    // xwininfo prints the ids in its tree in hexadecimal, so ours is written the same way for the
    // text search.
    std::snprintf(ours, sizeof ours, "0x%llx",
                  static_cast<unsigned long long>(display->getNativeWindow(window->getPlatformWindow())));
    const std::string tree = run("xwininfo -tree -id " + std::to_string(hostId));
    EXPECT_NE(tree.find(ours), std::string::npos) << "our window is a child of the host:\n" << tree;
    EXPECT_NE(tree.find("100x50+10+20"), std::string::npos) << tree;

    // A new content size leaves the position in the host alone, so the offset +10+20 must still be
    // there.
    window->setContentSize(160, 90);
    pumpFor(200);
    EXPECT_NE(run("xwininfo -tree -id " + std::to_string(hostId)).find("160x90+10+20"), std::string::npos);

    // With our window gone the host must be as it was started: mapped, and 300 by 200 as passed on
    // its command line.
    window->dispose();
    pumpFor(200);
    const std::string after = run("xwininfo -tree -id " + std::to_string(hostId));
    EXPECT_EQ(after.find(ours), std::string::npos) << after;
    const std::string info = run("xwininfo -id " + std::to_string(hostId));
    EXPECT_NE(info.find("Map State: IsViewable"), std::string::npos) << info;
    EXPECT_NE(info.find("Width: 300"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 200"), std::string::npos) << info;
    host.stop();
}

// Compares two pictures of the window: the one the display holds before the move, band included,
// and the one the server has on the screen after it. No difference means the band went along.
TEST_F(X11WindowLayerTest, ABandMovesWithItsWindowOnTheScreen)
{
    auto* window = new UWindow(R(200, 150, 500, 350), u"band");
    window->setBackgroundBrush(UBrush(UColor::fromRgb(0x808080)));
    auto* view = new UView(R(0, 0, 300, 200));
    window->addView(view);
    window->show();
    ASSERT_TRUE(runUntil([&] { return drawn(window); }));
    const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
    ASSERT_TRUE(runUntil([&] { return QuivraTesting::isViewable(server, native); }));

    // The band starts as an empty rectangle at (40, 30) and is pulled to (140, 110). The pixel
    // (90, 70) is then its middle, while (200, 150) lies outside it and must keep the background.
    URubberBand band(view, R(40, 30, 40, 30), Veltraxon::Point(40, 30), URubberBand::kSelection);
    band.trackTo(Veltraxon::Point(140, 110));
    pumpFor(100);
    Platform::Image shown;
    ASSERT_TRUE(display->readPicture(window->getPlatformWindow(), shown));

    run("xdotool windowmove " + std::to_string(native) + " 420 300");
    // Another client makes the move, so the window learns of it from an event; the grab waits
    // until the window's own frame rectangle has followed.
    ASSERT_TRUE(
        runUntil([&] { return window->getFrameRect().left == 420 && window->getFrameRect().top == 300; }))
        << "at " << window->getFrameRect().left << "," << window->getFrameRect().top;
    pumpFor(200);
    Platform::Image shot;
    ASSERT_TRUE(QuivraTesting::grabWindow(server, native, shot));
    EXPECT_EQ(QuivraTesting::countDifferences(shot, shown), 0) << "the band moved with its window";
    EXPECT_NE(shot.getPixel(90, 70), 0xFF808080u) << "the band's fill shows";
    EXPECT_EQ(shot.getPixel(200, 150), 0xFF808080u);

    band.hide();
    pumpFor(100);
    ASSERT_TRUE(QuivraTesting::grabWindow(server, native, shot));
    EXPECT_EQ(shot.getPixel(90, 70), 0xFF808080u) << "hidden, it is gone from the screen";
    window->release();
}

TEST_F(X11WindowLayerTest, AClickOnALinkRunsTheDesktopsOpenerWithTheAddressAlone)
{
    // A fake opener first on PATH, writing the arguments it was given.
    const std::string bin = temp.at("bin");
    std::filesystem::create_directories(bin);
    const std::string log = temp.at("opened");
    {
        // The inner block closes the stream, which puts the whole script on disk before it is made
        // executable and run.
        std::ofstream script(bin + "/xdg-open");
        // The script writes the number of its arguments, then each argument on a line of its own.
        // It writes to a .tmp name and renames that, so the log is already complete when the
        // waiting test sees it.
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << log << ".tmp' && mv '" << log << ".tmp' '"
               << log << "'\n";
    }
    // A file made by ofstream has no execute permission, and the search along PATH would not run
    // it.
    chmod((bin + "/xdg-open").c_str(), 0755);
    const char* path = std::getenv("PATH");
    QuivraTesting::ScopedEnvironment environment("PATH",
                                                 (bin + ":" + (path ? path : "/usr/bin:/bin")).c_str());
    Platform::setDesktopOpener(nullptr);
    // Setting an opener hands back the one before it, which is kept here and put back at the end
    // of the test.
    const ULinkHelper::Opener previous = ULinkHelper::setOpener(nullptr);
    GHTMLBrowser::installDesktopOpener();
    GHTMLBrowser::getInstance();

    auto* window = new UWindow(R(200, 150, 500, 250), u"links");
    // A shell would split the address at the space, end a command at the semicolon or ampersand,
    // and run what stands in $( ). All of these must arrive as plain characters.
    const char16* address = u"https://example.org/?q=a b;echo no&x=$(id)";
    ULinkView* link = ULinkView::createLink(R(20, 20, 280, 40), u"Open the page", address);
    window->addView(link);
    window->show();
    ASSERT_TRUE(runUntil([&] { return drawn(window); }));
    const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
    ASSERT_TRUE(runUntil([&] { return QuivraTesting::isViewable(server, native); }));
    // Screen (225, 175) is (25, 25) in the window, inside the link, which spans 20 to 280 by 20 to
    // 40.
    ASSERT_TRUE(QuivraTesting::fakeClick(server, 200 + 25, 150 + 25));
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(log); }))
        << "the opener ran (the click reached the link and the browser)";
    EXPECT_EQ(readWhole(log), "1\nhttps://example.org/?q=a b;echo no&x=$(id)\n")
        << "one argument, the exact address, no shell";
    window->release();
    GHTMLBrowser::releaseInstance();
    ULinkHelper::setOpener(previous);
}

namespace
{

// A transparent window of its own shows only what is drawn in it: through
// a shape of the drawn pixels, or, while a compositing manager runs (on a
// server of its own, so that the others' windows stay as they are), through
// a visual with alpha.
class X11TransparentWindowTest : public testing::Test
{
protected:
    // Called from the test body and not from a SetUp, because the server and, in one test, the
    // compositing manager must be running before the display is opened.
    void open(const std::string& name)
    {
        display = Platform::Display::openX11(name.c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
    }
    void TearDown() override
    {
        loop.reset();
        UPlatformDisplay::set(nullptr);
        display.reset();
    }
    // A 60 x 40 window with a 10 x 10 mark at (10, 10); its server id.
    unsigned long showMarked(const std::string& name)
    {
        window = new UTransparentWindow(R(300, 200, 360, 240), 0, false);
        window->show();
        // One deadline serves both waits below, so together they take about ten seconds at most.
        // Running out is not reported here; the checks in the tests show it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!display->getUpdateRegion(window->getPlatformWindow())->isEmpty() &&
               std::chrono::steady_clock::now() < end)
            loop->runOnce(10, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        {
            // The port has a block of its own so that it is gone before the area it drew is
            // flushed to the window.
            UDrawPort port(window);
            port.setBrush(UBrush(UColor::kRed));
            port.fillRect(R(10, 10, 20, 20));
        }
        window->flushArea(R(0, 0, 60, 40));
        const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
        while (!QuivraTesting::isViewable(name, native) && std::chrono::steady_clock::now() < end)
            loop->runOnce(10, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        // The tests next ask other programs about the window, over connections of their own;
        // requests still held in this connection's buffer would be unknown to the server.
        display->flush();
        return native;
    }
    // The server outlives the connection to it.
    QuivraTesting::XvfbServer server;
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UTransparentWindow* window = nullptr;
};

} // namespace

TEST_F(X11TransparentWindowTest, WithoutACompositorItsShapeIsWhatWasDrawn)
{
    const std::string problem = server.start();
    ASSERT_TRUE(problem.empty()) << problem;
    open(server.getDisplayName());
    const unsigned long native = showMarked(server.getDisplayName());
    std::string info;
    ASSERT_EQ(QuivraTesting::runWithDisplay(server.getDisplayName(),
                                            "xwininfo -shape -id " + std::to_string(native), &info),
              0)
        << "xwininfo (./dev deps installs x11-utils)";
    // 24 bits hold colour without alpha, so the transparency has to come from the shape: the drawn
    // rectangle (10, 10) to (20, 20) gives extents of 10x10 at +10+10.
    EXPECT_NE(info.find("Depth: 24"), std::string::npos) << info;
    EXPECT_NE(info.find("Window shape extents:  10x10+10+10"), std::string::npos) << info;
    window->release();
}

TEST_F(X11TransparentWindowTest, UnderACompositorItHasAVisualWithAlpha)
{
    const std::string problem = server.start();
    ASSERT_TRUE(problem.empty()) << problem;
    QuivraTesting::DisplayProgram compositor;
    ASSERT_TRUE(compositor.start(server.getDisplayName(), {"xcompmgr"}))
        << "xcompmgr (./dev deps installs it)";
    // The manager runs once it owns the screen's _NET_WM_CM_S0.
    const std::string ask = "/usr/bin/python3 -c \"from Xlib import display; d = display.Display(); "
                            "print(d.get_selection_owner(d.intern_atom('_NET_WM_CM_S0')) != 0)\"";
    std::string owned;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (owned.find("True") == std::string::npos && std::chrono::steady_clock::now() < end)
    {
        owned.clear();
        QuivraTesting::runWithDisplay(server.getDisplayName(), ask, &owned);
    }
    ASSERT_NE(owned.find("True"), std::string::npos) << "the compositing manager took the screen: " << owned;
    open(server.getDisplayName());
    const unsigned long native = showMarked(server.getDisplayName());
    std::string info;
    ASSERT_EQ(QuivraTesting::runWithDisplay(server.getDisplayName(), "xwininfo -id " + std::to_string(native),
                                            &info),
              0);
    // 32 bits are 24 of colour and 8 of alpha, unlike the 24 of the shaped window above.
    EXPECT_NE(info.find("Depth: 32"), std::string::npos) << info;
    window->release();
    compositor.stop();
}
