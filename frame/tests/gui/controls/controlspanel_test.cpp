/*
 * Shows the shared controls panel on a headless display, lets the event loop paint it, and
 * compares the window's back buffer with the stored reference picture.
 */
#include "frame/tests/gui/support/controlspanel.h"
#include "gui/graphics/uplatformdisplay.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/graphics/surface.h"
#include "testsupport/referenceimage.h"

#include <gtest/gtest.h>

namespace
{

TEST(ControlsPanel, SwitchesAndDisplaysDrawAsTheReferenceShows)
{
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    UWindow* window = GuiTesting::makeControlsPanel();
    Platform::EventLoop loop(&display);
    window->show();
    // Handles waiting events without blocking until a round finds none. The limit of 20 rounds
    // ends the loop even if painting keeps causing new events.
    for (int i = 0;
         i < 20 && loop.runOnce(0, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); }) > 0;
         ++i)
    {
    }
    Platform::Image picture;
    ASSERT_TRUE(window->getBackBuffer()->toImage(picture));
    const std::string problem =
        QuivraTesting::compareWithReference(picture, QUIVRA_GUI_TEST_DATA, "controlspanel");
    EXPECT_TRUE(problem.empty()) << problem;
    window->hide();
    window->releaseRef();
    UPlatformDisplay::set(nullptr);
}

} // namespace
