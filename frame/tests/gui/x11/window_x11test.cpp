// The window tree in a real window: what reaches the screen is what the
// headless back buffer holds, pixel for pixel.

#include "gui/graphics/ucolorspace.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"

#include "frame/tests/gui/support/sampletree.h"
#include "frame/tests/gui/x11/headlesssample.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>

using QuivraTesting::XvfbServer;

namespace
{

XvfbServer& treeServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

class X11TreeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        display = Platform::Display::openX11(treeServer().getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
    }
    void TearDown() override
    {
        loop.reset();
        UPlatformDisplay::set(nullptr);
    }
    // Runs the loop, handing events to the windows, until nothing needs
    // drawing and the loop has been quiet for a moment (at most twenty seconds).
    void settle(UWindow* window)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int quiet = 0;
        while (quiet < 4 && std::chrono::steady_clock::now() < end)
        {
            int handled =
                loop->runOnce(50, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
            bool clean = display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
            quiet = handled == 0 && clean ? quiet + 1 : 0;
        }
    }
    Platform::Image screenshot(UWindow* window)
    {
        Platform::Image shot;
        EXPECT_TRUE(QuivraTesting::grabWindow(treeServer().getDisplayName(),
                                              display->getNativeWindow(window->getPlatformWindow()), shot));
        return shot;
    }
    std::string windowId(UWindow* window)
    {
        return std::to_string(display->getNativeWindow(window->getPlatformWindow()));
    }

    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
};

TEST_F(X11TreeTest, TheScreenShowsWhatTheHeadlessBackBufferHolds)
{
    Platform::Image expected = GuiTesting::headlessSamplePicture();
    UPlatformDisplay::set(display.get());
    UWindow* window = GuiTesting::makeSampleWindow();
    window->show();
    settle(window);
    Platform::Image shot = screenshot(window);
    EXPECT_EQ(QuivraTesting::countDifferences(shot, expected), 0);
    std::string problem = QuivraTesting::compareWithReference(shot, QUIVRA_GUI_TEST_DATA, "sampletree");
    EXPECT_TRUE(problem.empty()) << problem;

    // Hidden and shown again by another client: the exposure redraws it.
    ASSERT_EQ(QuivraTesting::runWithDisplay(treeServer().getDisplayName(),
                                            "xdotool windowunmap --sync " + windowId(window)),
              0)
        << "xdotool (./dev deps installs it)";
    settle(window);
    ASSERT_EQ(QuivraTesting::runWithDisplay(treeServer().getDisplayName(),
                                            "xdotool windowmap --sync " + windowId(window)),
              0);
    settle(window);
    EXPECT_EQ(QuivraTesting::countDifferences(screenshot(window), expected), 0);

    // An invalidation is drawn by the next update, the same again.
    window->getBackBuffer()->fill(0xFF000000);
    window->invalidate();
    settle(window);
    EXPECT_EQ(QuivraTesting::countDifferences(screenshot(window), expected), 0);

    // ImageMagick reads the window and finds no pixel differing from ours
    // (in a folder of this run: programs running side by side share a
    // working folder).
    QuivraTesting::TempFolder folder("x11tree");
    std::string ours = folder.at("ours.png"), theirs = folder.at("import.png");
    ASSERT_TRUE(QuivraTesting::writePng(ours, expected));
    ASSERT_EQ(QuivraTesting::runWithDisplay(treeServer().getDisplayName(),
                                            "import -window " + windowId(window) + " " + theirs),
              0)
        << "import (./dev deps installs imagemagick)";
    std::string metric;
    QuivraTesting::runWithDisplay(treeServer().getDisplayName(),
                                  "compare -metric AE " + ours + " " + theirs + " null:", &metric);
    EXPECT_EQ(metric, "0");
    window->release();
}

TEST_F(X11TreeTest, TheColourSpaceFollowsTheDeepestScreen)
{
    {
        UColorSpace space;
        EXPECT_EQ(space.getDepth(), 32); // depth 24 stored in 32 bits
        EXPECT_EQ(space.getColorCount(), -1);
    }
    // The displays are the monitors of the default X screen and share its depth.
    XvfbServer mixed;
    ASSERT_EQ(mixed.start({"-screen", "0", "640x480x16", "-screen", "1", "640x480x8"}), "");
    std::unique_ptr<Platform::Display> both = Platform::Display::openX11(mixed.getDisplayName().c_str());
    ASSERT_NE(both, nullptr);
    UPlatformDisplay::set(both.get());
    {
        UColorSpace space;
        EXPECT_EQ(space.getDepth(), 16);
        EXPECT_EQ(space.getColorCount(), 65536);
    }
    UPlatformDisplay::set(display.get());
}

} // namespace

namespace
{

// Fills itself with a colour that the test changes between draws.
class X11RedrawnPatch : public UView
{
public:
    using UView::UView;
    bool draw(const Veltraxon::Rect&) override
    {
        UDrawPort port(this);
        port.setFillColor(colorIndex);
        port.fillRect(Veltraxon::Rect(0, 0, getWidth(), getHeight()));
        return true;
    }
    int colorIndex = UColor::kGreen;
};

} // namespace

TEST_F(X11TreeTest, ADirectRedrawReachesTheScreenWithoutAnUpdate)
{
    UWindow* window = GuiTesting::makeSampleWindow();
    auto* patch = new X11RedrawnPatch(Veltraxon::Rect(10, 10, 50, 40), u"patch");
    window->addView(patch);
    window->show();
    settle(window);
    const uint32_t before = screenshot(window).getPixel(30, 25);

    // Drawn at once, as a control does while the mouse is down: no event is
    // handled before the screen is read.
    patch->colorIndex = UColor::kOrange;
    patch->redrawRect(Veltraxon::Rect(0, 0, 40, 30));
    Platform::Image shot = screenshot(window);
    Platform::Image drawn;
    window->getBackBuffer()->toImage(drawn);
    EXPECT_NE(shot.getPixel(30, 25), before);
    EXPECT_EQ(shot.getPixel(30, 25), drawn.getPixel(30, 25));
    // Only what was redrawn: a pixel beside the patch is the sample's.
    EXPECT_EQ(shot.getPixel(60, 25), drawn.getPixel(60, 25));
    window->release();
}
