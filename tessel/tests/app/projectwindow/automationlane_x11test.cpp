// The program on the X server: a new audio track's "A" switch opens its
// volume lane below it in the track list, its header naming "Volume" in the
// parameter menu beside the read and write switches (compared with its
// reviewed picture); the draw tool puts two points on the lane, and the
// saved project holds the volume lane with its points.

#include "frame/tests/gui/x11/programondisplay.h"
#include "tessel/tests/app/projectwindow/windowsettings.h"

#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// Named: the test programs compile files together.
namespace AutomationLaneOnX11Test
{

using QuivraTesting::runWithDisplay;

struct Spot
{
    int x;
    int y;
};
// The first row of the main track list and its height; the lane's row
// follows it.
constexpr int kFirstRowTop = 112;
constexpr int kRowHeight = 36;
// The audio row's "A" switch ("AudioTrackControls": 78,20 18x14).
constexpr Spot kAutomationSwitch{87, 139};
// The draw tool of the toolbar.
constexpr Spot kDrawTool{74, 67};
// Two places of the lane's event area, the second later and lower.
constexpr Spot kFirstPoint{300, 154};
constexpr Spot kSecondPoint{600, 174};
// The header column's width and a spot of it below the rows.
constexpr int kHeaderWidth = 200;
constexpr Spot kBelowRows{100, 300};

class AutomationLaneOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    AutomationLaneOnX11() : ProgramOnDisplay("automationlane") {}

    std::string startProgram()
    {
        const bool written = QuivraTesting::writeFile(
            temp.at("config/Quivra 2") + "/Defaults.xml",
            std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><Defaults><list name=\"Entries\" "
                        "type=\"obj\">") +
                ProjectWindowTesting::kUnmaximizedDefaults + "</list></Defaults>");
        EXPECT_TRUE(written);
        start();
        return findWindow();
    }
    // The window settled and changed from `unlike`.
    bool changedShot(const std::string& window, Platform::Image& out, const Platform::Image& unlike)
    {
        return settledShot(window, out,
                           [&](const Platform::Image& shot) { return !samePixels(shot, unlike); });
    }
    std::string keepShot(const Platform::Image& shot, const std::string& name)
    {
        const std::string file = QuivraTesting::testPicturePath("automationlane." + name + ".png");
        QuivraTesting::writePng(file, shot);
        return "the window's shot: " + file;
    }
    // Saves the untitled project under the name; the file's text, empty when
    // no save came.
    std::string saveAs(const std::string& window, const std::string& name)
    {
        if (!keyTo(window, "ctrl+s")) return {};
        const std::string prompt = findWindow("Save Project");
        if (prompt.empty()) return {};
        if (runWithDisplay(display(),
                           "xdotool windowfocus --sync " + prompt + " type --delay 20 '" + name + "'") != 0 ||
            runWithDisplay(display(), "xdotool key --clearmodifiers Return") != 0)
            return {};
        if (findWindow(name).empty()) return {};
        const std::string file =
            temp.at("home/Documents/Quivra Projects/" + name + "/" + name + ".veltraxon-project");
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (!std::filesystem::is_regular_file(file))
        {
            if (std::chrono::steady_clock::now() > end) return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return QuivraTesting::readFile(file);
    }
    // The values of the saved points, in order.
    static std::vector<double> pointValues(const std::string& project)
    {
        std::vector<double> values;
        const std::string object = "class=\"MParamEvent\"";
        const std::string value = "name=\"Value\" value=\"";
        for (size_t at = project.find(object); at != std::string::npos; at = project.find(object, at + 1))
        {
            const size_t found = project.find(value, at);
            if (found == std::string::npos) break;
            values.push_back(std::stod(project.substr(found + value.size())));
        }
        return values;
    }
    static int occurrences(const std::string& text, const std::string& part)
    {
        int found = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++found;
        return found;
    }
};

TEST_F(AutomationLaneOnX11, TheAutomationSwitchOpensTheVolumeLaneWhereTheDrawToolPutsPointsThatAreSaved)
{
    const std::string window = startProgram();
    ASSERT_FALSE(window.empty()) << "xdotool (./dev deps installs it) found no project window";
    // "Add Audio Track" leads the header column's menu.
    ASSERT_TRUE(chooseFromMenu(
        [&]
        {
            int x = 0, y = 0;
            if (!origin(window, x, y)) return false;
            return runWithDisplay(display(), "xdotool mousemove --sync " + std::to_string(x + kBelowRows.x) +
                                                 " " + std::to_string(y + kBelowRows.y) + " click 3") == 0;
        },
        1))
        << "the header column's menu";
    Platform::Image withTrack;
    ASSERT_TRUE(settledShot(window, withTrack)) << "the window never settled";

    ASSERT_TRUE(clickAt(window, kAutomationSwitch));
    Platform::Image withLane;
    ASSERT_TRUE(changedShot(window, withLane, withTrack))
        << "the switch changed nothing; " << keepShot(withTrack, "track");
    // The lane's row below the track's: its header differs from the empty
    // column the track's row had below it.
    const Platform::Image laneHeader =
        cropShot(withLane, 0, kFirstRowTop + kRowHeight, kHeaderWidth, kRowHeight);
    const std::string compared =
        QuivraTesting::compareWithReference(laneHeader, QUIVRA_APP_TEST_DATA, "automation-lane-header");
    EXPECT_EQ(compared, "") << keepShot(withLane, "lane");

    ASSERT_TRUE(clickAt(window, kDrawTool));
    Platform::Image drawTool;
    ASSERT_TRUE(changedShot(window, drawTool, withLane)) << "the draw tool did not light up";
    ASSERT_TRUE(clickAt(window, kFirstPoint));
    Platform::Image onePoint;
    ASSERT_TRUE(changedShot(window, onePoint, drawTool))
        << "the first click drew nothing; " << keepShot(drawTool, "tool");
    ASSERT_TRUE(clickAt(window, kSecondPoint));
    Platform::Image twoPoints;
    ASSERT_TRUE(changedShot(window, twoPoints, onePoint))
        << "the second click drew nothing; " << keepShot(onePoint, "point");

    const std::string project = saveAs(window, "Lane");
    ASSERT_FALSE(project.empty()) << "the save wrote no project";
    EXPECT_EQ(occurrences(project, "class=\"MAutomationTrackEvent\""), 1);
    EXPECT_NE(project.find("<int name=\"Tag\" value=\"1025\"/>"), std::string::npos) << "the volume lane";
    // The draw tool's first point keeps the value before it in a point just
    // ahead of it; the two clicked points follow, the later one lower.
    const std::vector<double> values = pointValues(project);
    ASSERT_GE(values.size(), 2u);
    EXPECT_LT(values.back(), values[values.size() - 2]) << "the second point lies below the first";

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace AutomationLaneOnX11Test
