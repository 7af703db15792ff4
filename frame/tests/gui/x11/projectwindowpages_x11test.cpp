// The program starts into its project window, built from the skin's
// "ProjectEditor" (menu bar, transport, track area and lower zone), and keys
// 1 to 6 choose the lower zone's page; the next start shows the page chosen
// last. Each look is compared with a reviewed picture drawn with the bundled
// DejaVu face.

#include "platform/imageio/image.h"
#include "programondisplay.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace
{

using QuivraTesting::runWithDisplay;

// Where the settings page shows what differs from run to run, in the
// window: the recording line and the projects folder (below the test's own
// temporary home). The lower zone keeps to the window's bottom, so its
// rows are counted up from there.
const struct
{
    int32_t left, top, right, bottom; // top and bottom: rows above the window's bottom
} kChangingTexts[] = {{0, 239, 412, 211}, {420, 265, 970, 247}};

class ProjectWindowPagesOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    ProjectWindowPagesOnX11() : ProgramOnDisplay("projectpages") {}

    // The window as drawn: shots are taken until one matches the reference
    // or 10 s pass (a loaded machine draws late); the last difference is
    // the answer.
    std::string shotDiffers(const std::string& window, const std::string& reference,
                            bool settingsPage = false)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string problem;
        do
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            Platform::Image shot;
            if (!QuivraTesting::grabWindow(server->getDisplayName(), std::stoul(window), shot))
            {
                problem = "no picture of the window";
                continue;
            }
            // The settings page's recording line tells the disk's free space
            // and its projects folder lies in the test's temporary home,
            // which no reference can know: their places are painted over.
            if (settingsPage)
                for (const auto& area : kChangingTexts)
                    for (int32_t y = std::max(shot.getHeight() - area.top, 0);
                         y < shot.getHeight() - area.bottom; ++y)
                        for (int32_t x = area.left; x < area.right && x < shot.getWidth(); ++x)
                            shot.setPixel(x, y, 0xFFFFFFFF);
            problem = QuivraTesting::compareWithReference(shot, QUIVRA_GUI_TEST_DATA, reference);
        } while (!problem.empty() && std::chrono::steady_clock::now() < end);
        return problem;
    }
    // Whether the lower zone (its page switches and its page, the window's
    // last 320 rows) is drawn as in the reference, waiting up to 10 s.
    bool lowerZoneShows(const std::string& window, const std::string& reference)
    {
        constexpr int32_t kLowerZone = 320;
        Platform::Image wanted;
        if (!QuivraTesting::readPng(std::string(QUIVRA_GUI_TEST_DATA) + "/" + reference + ".png", wanted))
            return false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            Platform::Image shot;
            if (!QuivraTesting::grabWindow(server->getDisplayName(), std::stoul(window), shot) ||
                shot.getWidth() != wanted.getWidth() || shot.getHeight() != wanted.getHeight())
                continue;
            bool same = true;
            for (int32_t y = shot.getHeight() - kLowerZone; same && y < shot.getHeight(); ++y)
                for (int32_t x = 0; same && x < shot.getWidth(); ++x)
                    same = (shot.getPixel(x, y) | 0xFF000000u) == (wanted.getPixel(x, y) | 0xFF000000u);
            if (same) return true;
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }
};

TEST_F(ProjectWindowPagesOnX11, TheProgramStartsIntoTheProjectWindowAndKeysOneToSixChooseTheLowerZonePage)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << "xdotool (./dev deps installs it) found no project window";
    // Nothing stored: the window starts on the settings page.
    EXPECT_EQ(shotDiffers(window, "projectwindow-page5", true), "");

    // Each key shows its page.
    for (int key = 1; key <= 6; ++key)
    {
        SCOPED_TRACE(key);
        ASSERT_EQ(runWithDisplay(server->getDisplayName(), "xdotool windowfocus --sync " + window +
                                                               " key --clearmodifiers " +
                                                               std::to_string(key)),
                  0);
        EXPECT_EQ(shotDiffers(window, "projectwindow-page" + std::to_string(key - 1), key == 6), "");
    }

    // The page chosen last by its key is the one the next start shows.
    ASSERT_TRUE(keyTo(window, "2"));
    EXPECT_EQ(shotDiffers(window, "projectwindow-page1"), "");
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
    start();
    const std::string again = findWindow();
    ASSERT_FALSE(again.empty());
    EXPECT_TRUE(lowerZoneShows(again, "projectwindow-page1")) << "the page was not remembered";
    ASSERT_TRUE(keyTo(again, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
}

} // namespace
