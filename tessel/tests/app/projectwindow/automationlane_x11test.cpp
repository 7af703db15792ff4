// The program on the X server: a new audio track's "A" switch opens its
// volume lane below it in the track list, its header naming "Volume" in the
// parameter menu beside the read and write switches (compared with its
// reviewed picture); the draw tool puts two points on the lane, and the
// saved project holds the volume lane with its points. A MIDI track's row
// opens its MIDI channel's volume lane the same way.

#include "frame/tests/gui/x11/programondisplay.h"
#include "tessel/tests/app/projectwindow/windowsettings.h"

#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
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

// A new MIDI track's row has its own "A" switch (beside R): it opens the
// lane of the MIDI channel's volume below the row, where the draw tool puts
// two points, and the saved project holds that lane reading.
constexpr Spot kMidiAutomationSwitch{127, 139};

TEST_F(AutomationLaneOnX11, AMidiTracksAutomationSwitchOpensItsChannelsVolumeLane)
{
    const std::string window = startProgram();
    ASSERT_FALSE(window.empty()) << "xdotool (./dev deps installs it) found no project window";
    // "Add MIDI Track" is the third entry of the header column's menu.
    ASSERT_TRUE(chooseFromMenu(
        [&]
        {
            int x = 0, y = 0;
            if (!origin(window, x, y)) return false;
            return runWithDisplay(display(), "xdotool mousemove --sync " + std::to_string(x + kBelowRows.x) +
                                                 " " + std::to_string(y + kBelowRows.y) + " click 3") == 0;
        },
        3))
        << "the header column's menu";
    Platform::Image withTrack;
    ASSERT_TRUE(settledShot(window, withTrack)) << "the window never settled";

    ASSERT_TRUE(clickAt(window, kMidiAutomationSwitch));
    Platform::Image withLane;
    ASSERT_TRUE(changedShot(window, withLane, withTrack))
        << "the switch changed nothing; " << keepShot(withTrack, "midi-track");
    const Platform::Image laneHeader =
        cropShot(withLane, 0, kFirstRowTop + kRowHeight, kHeaderWidth, kRowHeight);
    const std::string compared =
        QuivraTesting::compareWithReference(laneHeader, QUIVRA_APP_TEST_DATA, "automation-lane-header-midi");
    EXPECT_EQ(compared, "") << keepShot(withLane, "midi-lane");

    ASSERT_TRUE(clickAt(window, kDrawTool));
    Platform::Image drawTool;
    ASSERT_TRUE(changedShot(window, drawTool, withLane)) << "the draw tool did not light up";
    ASSERT_TRUE(clickAt(window, kFirstPoint));
    Platform::Image onePoint;
    ASSERT_TRUE(changedShot(window, onePoint, drawTool))
        << "the first click drew nothing; " << keepShot(drawTool, "midi-tool");
    ASSERT_TRUE(clickAt(window, kSecondPoint));
    Platform::Image twoPoints;
    ASSERT_TRUE(changedShot(window, twoPoints, onePoint))
        << "the second click drew nothing; " << keepShot(onePoint, "midi-point");

    const std::string project = saveAs(window, "Midi Lane");
    ASSERT_FALSE(project.empty()) << "the save wrote no project";
    EXPECT_EQ(occurrences(project, "class=\"MAutomationTrackEvent\""), 1);
    EXPECT_NE(project.find("<int name=\"Tag\" value=\"1025\"/>"), std::string::npos) << "the volume lane";
    const std::vector<double> values = pointValues(project);
    ASSERT_GE(values.size(), 2u);
    EXPECT_LT(values.back(), values[values.size() - 2]) << "the second point lies below the first";

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

// The Project menu's last entry, its "Automation" sub-menu, carries the
// automation commands: "Show Automation" opens the new audio track's volume
// lane as its A switch does, "Hide Automation" closes it again, and "Open
// Panel" opens the Automation Panel.
class AutomationMenuOnX11 : public AutomationLaneOnX11
{
protected:
    // Project > Automation > the sub-menu's enabled entry `downs` down, by
    // keys: the first Down reaches the first enabled entry. Each menu's
    // keyboard grab is waited for, as a key typed before it goes to the
    // project window.
    ::testing::AssertionResult automationEntry(const std::string& window, int downs)
    {
        // A key that a busy program takes before the sub-menu holds the
        // keyboard leaves the menus open: they are closed and the way taken
        // again.
        ::testing::AssertionResult taken = ::testing::AssertionFailure();
        for (int attempt = 0; attempt < 3 && !taken; ++attempt)
        {
            taken = automationEntryOnce(window, downs);
            if (!taken)
                for (const char* title : {"Automation", "Project"})
                    if (windowShown(title)) QuivraTesting::fakeKey(display(), "Escape");
        }
        runWithDisplay(display(), "xdotool mousemove --sync 1 1");
        return taken;
    }
    ::testing::AssertionResult automationEntryOnce(const std::string& window, int downs)
    {
        if (!clickAt(window, kProjectMenu)) return ::testing::AssertionFailure() << "no click";
        if (findWindow("Project").empty()) return ::testing::AssertionFailure() << "the Project menu";
        if (!QuivraTesting::waitForKeyboardGrab(display()))
            return ::testing::AssertionFailure() << "the Project menu never took the keyboard";
        if (!QuivraTesting::fakeKey(display(), "Up") || !QuivraTesting::fakeKey(display(), "Return"))
            return ::testing::AssertionFailure() << "keys";
        if (findWindow("Automation").empty())
            return ::testing::AssertionFailure() << "the Automation sub-menu";
        if (!QuivraTesting::waitForKeyboardGrab(display()))
            return ::testing::AssertionFailure() << "the sub-menu never took the keyboard";
        for (int i = 0; i < downs; ++i)
            if (!QuivraTesting::fakeKey(display(), "Down")) return ::testing::AssertionFailure() << "Down";
        if (!QuivraTesting::fakeKey(display(), "Return")) return ::testing::AssertionFailure() << "Return";
        if (!waitUntilGone("Automation")) return ::testing::AssertionFailure() << "the sub-menu stayed";
        return ::testing::AssertionSuccess();
    }
    static constexpr Spot kProjectMenu{112, 8};
};

TEST_F(AutomationMenuOnX11, TheProjectMenusAutomationEntriesShowAndHideLanesAndOpenThePanel)
{
    const std::string window = startProgram();
    ASSERT_FALSE(window.empty()) << "xdotool (./dev deps installs it) found no project window";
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
    const auto laneRow = [&](const Platform::Image& shot)
    { return cropShot(shot, 0, kFirstRowTop + kRowHeight, kHeaderWidth, kRowHeight); };

    // Open Panel, then Show Automation.
    ASSERT_TRUE(automationEntry(window, 2));
    Platform::Image shown;
    ASSERT_TRUE(changedShot(window, shown, withTrack)) << "Show Automation changed nothing";
    EXPECT_EQ(
        QuivraTesting::compareWithReference(laneRow(shown), QUIVRA_APP_TEST_DATA, "automation-lane-header"),
        "")
        << keepShot(shown, "menu-shown");

    // With every lane shown, Show Automation is off: Open Panel, then Hide.
    ASSERT_TRUE(automationEntry(window, 2));
    Platform::Image hidden;
    ASSERT_TRUE(changedShot(window, hidden, shown)) << "Hide Automation changed nothing";
    EXPECT_TRUE(samePixels(laneRow(hidden), laneRow(withTrack)))
        << "the lane's row stayed; " << keepShot(hidden, "menu-hidden");

    const std::string project = saveAs(window, "Automation Menu");
    ASSERT_FALSE(project.empty()) << "the save wrote no project";
    // Shown once, every track's lane stays in the project: the audio
    // track's and those of the effect channels' device tracks.
    EXPECT_GE(occurrences(project, "class=\"MAutomationTrackEvent\""), 1)
        << "the shown lane stays in the project";

    ASSERT_TRUE(automationEntry(findWindow("Automation Menu"), 1));
    EXPECT_FALSE(findWindow("Automation Panel").empty()) << "Open Panel opened no panel";

    ASSERT_TRUE(keyTo(findWindow("Automation Menu"), "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

// "Toggle Write Enable All Tracks" from the same sub-menu switches writing
// on for every mixer channel: the new audio track's lane, which "Show
// Automation" then opens, has its W switch lit, and the channels that had no
// track of their own got device tracks, each writing, filed in the folders
// of their kinds. Chosen again, it switches writing off everywhere.
TEST_F(AutomationMenuOnX11, ToggleWriteEnableAllTracksLightsTheWSwitchesAndMakesTheDeviceTracks)
{
    const std::string window = startProgram();
    ASSERT_FALSE(window.empty()) << "xdotool (./dev deps installs it) found no project window";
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
    const auto laneRow = [&](const Platform::Image& shot)
    { return cropShot(shot, 0, kFirstRowTop + kRowHeight, kHeaderWidth, kRowHeight); };

    // The enabled entries: Open Panel, Show Automation (Hide Automation is
    // off while nothing shows), the three other show and hide entries, the
    // two toggles of all tracks.
    constexpr int kToggleWriteAll = 7;
    ASSERT_TRUE(automationEntry(window, kToggleWriteAll));
    Platform::Image toggled;
    ASSERT_TRUE(changedShot(window, toggled, withTrack))
        << "no device track came; " << keepShot(withTrack, "toggle");
    ASSERT_TRUE(automationEntry(window, 2));
    Platform::Image shown;
    ASSERT_TRUE(changedShot(window, shown, toggled)) << "Show Automation changed nothing";
    EXPECT_EQ(QuivraTesting::compareWithReference(laneRow(shown), QUIVRA_APP_TEST_DATA,
                                                  "automation-lane-header-writing"),
              "")
        << keepShot(shown, "writing");

    const std::string writing = saveAs(window, "Writing");
    ASSERT_FALSE(writing.empty()) << "the save wrote no project";
    EXPECT_GE(occurrences(writing, "class=\"MDeviceTrackEvent\""), 1) << "no device track was made";
    EXPECT_NE(writing.find("value=\"Input/Output Channels\""), std::string::npos)
        << "the output bus's device track has no folder";
    EXPECT_EQ(occurrences(writing, "<int name=\"Write\" value=\"0\"/>"), 0) << "a track does not write";
    EXPECT_GE(occurrences(writing, "<int name=\"Write\" value=\"1\"/>"), 2)
        << "the audio track and the output bus write";

    // Everything shows now: Hide Automation takes Show Automation's place.
    const std::string saved = findWindow("Writing");
    ASSERT_TRUE(automationEntry(saved, kToggleWriteAll));
    Platform::Image off;
    ASSERT_TRUE(changedShot(saved, off, shown)) << "the second toggle changed nothing";
    EXPECT_EQ(
        QuivraTesting::compareWithReference(laneRow(off), QUIVRA_APP_TEST_DATA, "automation-lane-header"), "")
        << keepShot(off, "not-writing");
    ASSERT_TRUE(keyTo(saved, "ctrl+s"));
    const std::string file = temp.at("home/Documents/Quivra Projects/Writing/Writing.veltraxon-project");
    std::string stopped;
    const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
    while (std::chrono::steady_clock::now() < end &&
           occurrences(stopped = QuivraTesting::readFile(file), "<int name=\"Write\" value=\"1\"/>") > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(occurrences(stopped, "<int name=\"Write\" value=\"1\"/>"), 0) << "a track still writes";
    EXPECT_EQ(occurrences(stopped, "class=\"MDeviceTrackEvent\""),
              occurrences(writing, "class=\"MDeviceTrackEvent\""))
        << "the device tracks stay";

    ASSERT_TRUE(keyTo(saved, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

// On a new project's audio track playing a twelve second tone that Ctrl+I
// imported from the user's home: the lane drawn from a high point to a low
// one turns reading on, the export the Project menu writes follows it at
// once (the level after the low point far below the loudest), and the saved
// project opens again with the lane shown.
constexpr const char* kProjectName = "Tone Lane";
// The Project menu's title in the menu bar and its "Export Project as Audio
// File..." entry.
constexpr Spot kProjectMenu{112, 8};
constexpr Spot kExportEntry{182, 132};
// The import dialog's second row (its first is the home's "Documents/").
constexpr Spot kImportToneRow{60, 67};

class AutomationExportOnX11 : public AutomationLaneOnX11
{
protected:
    // The exported file once the dialog is gone: its RMS level per second
    // of the tone (sox reads it); empty when none came.
    std::vector<double> exportedLevels()
    {
        if (!waitUntilGone("Write Project to Audio File")) return {};
        std::string file;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(temp.at("home/Music"), error))
            if (entry.path().extension() == ".wav") file = entry.path().string();
        if (file.empty()) return {};
        const std::string raw = temp.at("export.raw");
        const std::string command =
            "sox '" + file + "' -t raw -e signed -b 16 -c 1 '" + raw + "' trim 0 12 2>/dev/null";
        if (std::system(command.c_str()) != 0) return {};
        const std::string bytes = QuivraTesting::readFile(raw);
        std::vector<double> levels;
        constexpr size_t kSecond = 44100 * 2;
        for (size_t at = 0; at + kSecond <= bytes.size(); at += kSecond)
        {
            double sum = 0.0;
            for (size_t i = at; i < at + kSecond; i += 2)
            {
                const auto sample = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                                         (static_cast<uint8_t>(bytes[i + 1]) << 8));
                sum += double(sample) * sample;
            }
            levels.push_back(std::sqrt(sum / (kSecond / 2)) / 32768.0);
        }
        return levels;
    }
};

TEST_F(AutomationExportOnX11, ADrawnVolumeLanePlaysInTheExportAndOpensAgainWithTheProject)
{
    const std::string tone = temp.at("home/tone.wav");
    std::filesystem::create_directories(temp.at("home"));
    ASSERT_EQ(std::system(("sox -n -r 44100 -c 1 -b 16 '" + tone + "' synth 12 sine 440 vol 0.5").c_str()), 0)
        << "sox (./dev deps installs it) made no tone";
    std::string window = startProgram();
    ASSERT_FALSE(window.empty()) << "xdotool (./dev deps installs it) found no project window";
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
    // The new track is selected: Ctrl+I puts the chosen file on it.
    ASSERT_TRUE(keyTo(window, "ctrl+i"));
    const std::string importDialog = findWindow("Import Audio");
    ASSERT_FALSE(importDialog.empty()) << "Ctrl+I opened no dialog";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(clickAt(importDialog, kImportToneRow));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(keyTo(importDialog, "Return"));
    ASSERT_TRUE(waitUntilGone("Import Audio"));
    Platform::Image withTone;
    ASSERT_TRUE(changedShot(window, withTone, withTrack)) << "the import placed nothing";

    ASSERT_TRUE(clickAt(window, kAutomationSwitch));
    Platform::Image withLane;
    ASSERT_TRUE(changedShot(window, withLane, withTone))
        << "the switch changed nothing; " << keepShot(withTone, "tone");
    ASSERT_TRUE(clickAt(window, kDrawTool));
    Platform::Image drawTool;
    ASSERT_TRUE(changedShot(window, drawTool, withLane)) << "the draw tool did not light up";
    ASSERT_TRUE(clickAt(window, kFirstPoint));
    Platform::Image onePoint;
    ASSERT_TRUE(changedShot(window, onePoint, drawTool))
        << "the first click drew nothing; " << keepShot(drawTool, "tool");
    ASSERT_TRUE(clickAt(window, kSecondPoint));
    Platform::Image twoPoints;
    ASSERT_TRUE(changedShot(window, twoPoints, onePoint)) << "the second click drew nothing";

    // The Project menu, and its entry once the menu shows; a menu that a
    // busy program opens late misses the second click, which is given again.
    std::string exportDialog;
    for (int attempt = 0; attempt < 5 && exportDialog.empty(); ++attempt)
    {
        ASSERT_TRUE(clickAt(window, kProjectMenu));
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        ASSERT_TRUE(clickAt(window, kExportEntry));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!windowShown("Write Project to Audio File") && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (windowShown("Write Project to Audio File"))
            exportDialog = findWindow("Write Project to Audio File");
        else
            keyTo(window, "Escape");
    }
    ASSERT_FALSE(exportDialog.empty()) << "no export dialog; " << keepShot(twoPoints, "drawn");
    ASSERT_TRUE(keyTo(exportDialog, "Return"));
    const std::vector<double> levels = exportedLevels();
    ASSERT_EQ(levels.size(), 12u) << "no whole export of the tone";
    const double loudest = *std::max_element(levels.begin(), levels.end());
    EXPECT_GT(loudest, 0.05) << "the tone is in the export";
    EXPECT_LT(levels.back(), loudest / 10) << "after the low point the level is far below the high point's";
    EXPECT_LT(levels.back(), levels.front()) << "the lane, not the fader, sets the level";

    ASSERT_FALSE(saveAs(window, kProjectName).empty()) << "the save wrote no project";
    ASSERT_TRUE(keyTo(findWindow(kProjectName), "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");

    // The program again, on the last project: the lane is there, reading.
    start();
    window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image reopened;
    ASSERT_TRUE(settledShot(window, reopened)) << "the window never settled";
    const Platform::Image header = cropShot(reopened, 0, kFirstRowTop + kRowHeight, kHeaderWidth, kRowHeight);
    const std::string compared =
        QuivraTesting::compareWithReference(header, QUIVRA_APP_TEST_DATA, "automation-lane-header-read");
    EXPECT_EQ(compared, "") << keepShot(reopened, "reopened");
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace AutomationLaneOnX11Test
