// The program's pool window, as a user opens it: Ctrl+P ("Project" > "Open
// Pool") shows "Pool" with the project's clip in its "Audio" folder, the
// clip's use, state and file beside it, and the pool's actions as buttons;
// "Save Pool..." asks where and writes the pool file there.

#include "tessel/tests/app/projectwindow/crossfadeprojectondisplay.h"

#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace PoolWindowProgramTest
{

using namespace CrossfadeProjectTesting;

constexpr const char* kPoolWindowProject = "Pool Window";

struct PoolWindowSpot
{
    int x;
    int y;
};
// "Save Pool...", the last of the buttons down the window's right side.
constexpr PoolWindowSpot kSavePoolButton{676, 293};
// The path column's rows, which name the test's own folder: left out of
// the picture.
constexpr int kPathColumnLeft = 380, kPathColumnRight = 596, kRowsTop = 30, kRowsBottom = 394;

class PoolWindowOnX11 : public CrossfadeProjectOnDisplay
{
protected:
    PoolWindowOnX11() : CrossfadeProjectOnDisplay("poolwindowprogram", kPoolWindowProject) {}

    static Platform::Image withoutPaths(const Platform::Image& shot)
    {
        Platform::Image blanked = cropShot(shot, 0, 0, shot.getWidth(), shot.getHeight());
        for (int y = kRowsTop; y < kRowsBottom && y < blanked.getHeight(); ++y)
            for (int x = kPathColumnLeft; x < kPathColumnRight && x < blanked.getWidth(); ++x)
                blanked.setPixel(x, y, 0xFFFFFFFFu);
        return blanked;
    }
};

TEST_F(PoolWindowOnX11, TheKeyOpensThePoolWithItsMediaAndSavePoolWritesThePoolFile)
{
    ASSERT_TRUE(writeProject());
    ASSERT_TRUE(rememberProject());
    start();
    const std::string window = findWindow(kPoolWindowProject);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(waitForFocus(window));
    Platform::Image started;
    ASSERT_TRUE(settledShot(window, started));

    ASSERT_TRUE(keyTo(window, "ctrl+p"));
    const std::string pool = findWindow("^Pool$");
    ASSERT_FALSE(pool.empty()) << "Ctrl+P opened no pool window; " << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(waitForFocus(pool));
    Platform::Image shot;
    ASSERT_TRUE(settledShot(pool, shot));
    // The clip in "Audio" with its two events, present; every action it
    // allows enabled: nothing is missing and the trash is empty.
    EXPECT_EQ(QuivraTesting::compareWithReference(withoutPaths(shot), QUIVRA_APP_TEST_DATA, "pool-window"),
              "");

    // A second Ctrl+P brings the same window to the front.
    ASSERT_TRUE(keyTo(window, "ctrl+p"));
    ASSERT_TRUE(waitForFocus(pool));

    ASSERT_TRUE(clickAt(pool, kSavePoolButton));
    const std::string chooser = findWindow("Save As");
    ASSERT_FALSE(chooser.empty()) << "Save Pool... asked for no file";
    ASSERT_TRUE(waitForFocus(chooser));
    ASSERT_EQ(runWithDisplay(display(), "xdotool windowfocus --sync " + chooser + " type --delay 30 'Kept'"),
              0);
    ASSERT_TRUE(keyTo(chooser, "Return"));
    ASSERT_TRUE(waitUntilGone("Save As"));
    const std::string written = projectFolder() + "/Kept.kpl";
    const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
    while (!std::filesystem::exists(written) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(std::filesystem::exists(written)) << "the pool file in the working directory";
    const std::string bytes = QuivraTesting::readFile(written);
    EXPECT_EQ(bytes.substr(8, 4), "TORV");
    EXPECT_NE(bytes.find("tone.wav"), std::string::npos) << "the pool's clip";

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

} // namespace PoolWindowProgramTest
