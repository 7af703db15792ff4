// The program's settings page used as a user would, on the shared X server:
// the driver pop-up switches to the test's private JACK server, the question
// is answered with "Switch", and back to the null device; the colour fader,
// dragged and let go, gives the program its theme colour. The page is
// compared with reviewed pictures after each step; shots are taken until one
// matches or 10 s pass.

#include "frame/tests/gui/x11/programondisplay.h"
#include "platform/imageio/image.h"
#include "tessel/tests/app/projectwindow/windowsettings.h"
#include "testsupport/jackserver.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{

using QuivraTesting::runWithDisplay;

// The controller's part of the settings page in the window, and the driver
// pop-up's centre (the program's window opens on the settings page). The
// projects folder's line shows the test's temporary home: it is painted over.
constexpr int32_t kPageLeft = 424;
constexpr int32_t kPageTop = 407;
constexpr int32_t kPageWidth = 540;
constexpr int32_t kPageHeight = 280;
constexpr int32_t kProjectsFolderTop = 20;
constexpr int32_t kProjectsFolderHeight = 16;
constexpr int32_t kDriverMenuX = kPageLeft + 405;
constexpr int32_t kDriverMenuY = kPageTop + 119;
// The Devices menu's title in the menu bar and its "Device Setup..." row.
constexpr int32_t kDevicesMenuX = 411;
constexpr int32_t kDevicesMenuY = 8;
constexpr int32_t kDeviceSetupItemY = 135;
// The set-up page's "Control Panel" switch in the dialog.
constexpr int32_t kControlPanelX = 76;
constexpr int32_t kControlPanelY = 125;
// The colour fader's thumb at its start, and where the test lets it go.
constexpr int32_t kFaderX = kPageLeft + 276;
constexpr int32_t kFaderY = kPageTop + 264;
constexpr int32_t kFaderReleaseX = kPageLeft + 400;

class ConfigPageProgramOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    ConfigPageProgramOnX11() : ProgramOnDisplay("configprogram") {}

    void SetUp() override
    {
        ProgramOnDisplay::SetUp();
        ASSERT_TRUE(
            QuivraTesting::writeFile(temp.at("config/Quivra 2") + "/Defaults.xml",
                                     std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><Defaults>"
                                                 "<list name=\"Entries\" type=\"obj\">") +
                                         ProjectWindowTesting::kUnmaximizedDefaults + "</list></Defaults>"));
    }

    int xdotool(const std::string& arguments)
    {
        return runWithDisplay(server->getDisplayName(), "xdotool " + arguments);
    }
    std::string pageDiffers(const std::string& window, const std::string& reference)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string problem;
        do
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            Platform::Image shot;
            if (!QuivraTesting::grabWindow(server->getDisplayName(), std::stoul(window), shot) ||
                shot.getWidth() < kPageLeft + kPageWidth || shot.getHeight() < kPageTop + kPageHeight)
            {
                problem = "no picture of the window's settings page";
                continue;
            }
            Platform::Image page;
            if (!page.allocate(kPageWidth, kPageHeight)) return "no memory";
            for (int32_t y = 0; y < kPageHeight; ++y)
                for (int32_t x = 0; x < kPageWidth; ++x)
                {
                    const bool folderLine =
                        y >= kProjectsFolderTop && y < kProjectsFolderTop + kProjectsFolderHeight;
                    page.setPixel(x, y,
                                  folderLine ? 0xff808080u : shot.getPixel(kPageLeft + x, kPageTop + y));
                }
            problem = QuivraTesting::compareWithReference(page, QUIVRA_APP_TEST_DATA, reference);
        } while (!problem.empty() && std::chrono::steady_clock::now() < end);
        return problem;
    }
    // The viewable windows besides the project's (pop-ups and questions
    // carry a class but no name).
    std::vector<std::string> others(const std::string& window)
    {
        std::string out;
        runWithDisplay(server->getDisplayName(), "xdotool search --onlyvisible --class .", &out);
        std::vector<std::string> ids;
        for (size_t at = 0; at < out.size();)
        {
            const size_t line = out.find('\n', at);
            const std::string id = out.substr(at, line == std::string::npos ? std::string::npos : line - at);
            if (!id.empty() && id != window) ids.push_back(id);
            if (line == std::string::npos) break;
            at = line + 1;
        }
        return ids;
    }
    // Until another window than `gone` shows (or, with `none`, until none
    // does), up to 10 s.
    bool waitForOther(const std::string& window, const std::string& gone, bool none = false)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end)
        {
            const std::vector<std::string> ids = others(window);
            if (none ? ids.empty() : (!ids.empty() && ids.front() != gone)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Opens the driver pop-up, moves `steps` rows from where it opens, picks
    // the row and answers the question with its default, "Switch".
    void chooseDriver(const std::string& window, int steps, const char* direction)
    {
        ASSERT_EQ(xdotool("mousemove --window " + window + " " + std::to_string(kDriverMenuX) + " " +
                          std::to_string(kDriverMenuY) + " click 1"),
                  0);
        ASSERT_TRUE(waitForOther(window, "")) << "the driver pop-up opens";
        const std::string popup = others(window).front();
        for (int i = 0; i < steps; ++i)
            ASSERT_EQ(xdotool(std::string("key --clearmodifiers ") + direction), 0);
        ASSERT_EQ(xdotool("key --clearmodifiers Return"), 0);
        ASSERT_TRUE(waitForOther(window, popup)) << "the question comes up";
        ASSERT_EQ(xdotool("key --clearmodifiers Return"), 0);
        ASSERT_TRUE(waitForOther(window, "", true)) << "the question goes";
    }
};

// The page on the test's private JACK server, which the driver pop-up offers
// beside the null device. Only these tests wait for the machine's one test
// server.
class ConfigPageProgramOnJack : public ConfigPageProgramOnX11
{
protected:
    void SetUp() override
    {
        ConfigPageProgramOnX11::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(jack.start(48000, 256), "");
        environment.set("JACK_DEFAULT_SERVER", jack.getName().c_str());
        environment.set("JACK_NO_START_SERVER", "1");
    }
    void TearDown() override
    {
        ConfigPageProgramOnX11::TearDown();
        environment.restore();
        jack.stop();
    }

    QuivraTesting::JackServer jack;
    QuivraTesting::ScopedEnvironment environment;
};

} // namespace

TEST_F(ConfigPageProgramOnJack, TheSettingsPageSwitchesToTheJackServerAndBack)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << "xdotool (./dev deps installs it) found no project window";
    EXPECT_EQ(pageDiffers(window, "settings-program-null"), "");
    chooseDriver(window, 1, "Down");
    EXPECT_EQ(pageDiffers(window, "settings-program-jack"), "");
    chooseDriver(window, 1, "Up");
    EXPECT_EQ(pageDiffers(window, "settings-program-null"), "");
    ASSERT_EQ(xdotool("windowfocus --sync " + window + " key --clearmodifiers ctrl+q"), 0);
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

// On the private JACK server (48 kHz, 256 frames) the Devices menu's "Device
// Setup..." shows the server's latencies, not the null device's 11.610 ms,
// and its "Control Panel" the server's rate and its fixed block size.
TEST_F(ConfigPageProgramOnJack, TheDeviceSetupPageShowsTheJackServersLatencies)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    EXPECT_EQ(pageDiffers(window, "settings-program-null"), "");
    chooseDriver(window, 1, "Down");
    EXPECT_EQ(pageDiffers(window, "settings-program-jack"), "");
    ASSERT_EQ(xdotool("mousemove --window " + window + " " + std::to_string(kDevicesMenuX) + " " +
                      std::to_string(kDevicesMenuY) + " click 1"),
              0);
    ASSERT_TRUE(waitForOther(window, "")) << "the Devices menu opens";
    ASSERT_EQ(xdotool("mousemove --window " + window + " " + std::to_string(kDevicesMenuX + 30) + " " +
                      std::to_string(kDeviceSetupItemY) + " click 1"),
              0);
    const std::string setup = findWindow("Device Setup");
    ASSERT_FALSE(setup.empty()) << "Device Setup... opened no dialog";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string problem;
    do
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Platform::Image shot;
        problem = QuivraTesting::grabWindow(server->getDisplayName(), std::stoul(setup), shot)
                      ? QuivraTesting::compareWithReference(shot, QUIVRA_APP_TEST_DATA, "device-setup-jack")
                      : "no picture of the set-up page";
    } while (!problem.empty() && std::chrono::steady_clock::now() < end);
    EXPECT_EQ(problem, "");

    // The page's "Control Panel": the server's rate and block size, the
    // block size fixed by the server; Escape cancels it.
    ASSERT_EQ(xdotool("mousemove --window " + setup + " " + std::to_string(kControlPanelX) + " " +
                      std::to_string(kControlPanelY) + " click 1"),
              0);
    const std::string panel = findWindow("Control Panel");
    ASSERT_FALSE(panel.empty()) << "Control Panel opened no dialog";
    const auto panelEnd = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Platform::Image shot;
        problem = QuivraTesting::grabWindow(server->getDisplayName(), std::stoul(panel), shot)
                      ? QuivraTesting::compareWithReference(shot, QUIVRA_APP_TEST_DATA, "control-panel-jack")
                      : "no picture of the control panel";
    } while (!problem.empty() && std::chrono::steady_clock::now() < panelEnd);
    EXPECT_EQ(problem, "");
    ASSERT_EQ(xdotool("windowfocus --sync " + panel + " key --clearmodifiers Escape"), 0);
    EXPECT_TRUE(waitUntilGone("Control Panel"));

    ASSERT_EQ(xdotool("windowfocus --sync " + setup + " key --clearmodifiers Return"), 0);
    EXPECT_TRUE(waitUntilGone("Device Setup"));
    ASSERT_EQ(xdotool("windowfocus --sync " + window + " key --clearmodifiers ctrl+q"), 0);
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

TEST_F(ConfigPageProgramOnX11, LettingGoOfTheColourFaderGivesTheProgramItsThemeColour)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << "xdotool (./dev deps installs it) found no project window";
    EXPECT_EQ(pageDiffers(window, "settings-program-null"), "");
    auto at = [&](int32_t x, int32_t y)
    { return "mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y); };
    ASSERT_EQ(xdotool(at(kFaderX, kFaderY) + " mousedown 1"), 0);
    for (int32_t x = kFaderX + 20; x <= kFaderReleaseX; x += 20)
        ASSERT_EQ(xdotool(at(x, kFaderY)), 0);
    ASSERT_EQ(xdotool(at(kFaderReleaseX, kFaderY) + " mouseup 1"), 0);
    EXPECT_EQ(pageDiffers(window, "settings-program-theme"), "");
    ASSERT_EQ(xdotool("windowfocus --sync " + window + " key --clearmodifiers ctrl+q"), 0);
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}
