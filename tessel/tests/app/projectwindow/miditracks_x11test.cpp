// Tracks of every kind made in the program's project window on an X server
// of its own, as a user makes them: the header column's menu offers "Add
// Audio Track", "Add Instrument Track" and "Add MIDI Track" first, each adds
// one track of its kind whose row shows its name, and the add-track dialog
// lists the factory presets of the program's content (audio, instrument and
// MIDI tracks) beside " empty", a double click on one adding its track. What
// the window made is read back from the project file a save writes.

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
namespace MidiTracksOnX11Test
{

using QuivraTesting::runWithDisplay;

// The main track list starts below the transport rows and the global
// tracks' strip; each row of the header column is 36 high and shows the
// track's name from 38 to 156, 3 below its top, 16 high.
constexpr int kFirstRowTop = 112;
constexpr int kRowHeight = 36;
constexpr int kNameLeft = 38;
constexpr int kNameRight = 156;
constexpr int kNameTop = 3;
constexpr int kNameHeight = 16;
// A MIDI row's mute and solo switches, 18 by 14 from their top left
// corners in the row.
constexpr int kMuteLeft = 38;
constexpr int kSoloLeft = 58;
constexpr int kSwitchTop = 20;
// A spot of the header column below three rows, above the lower zone.
constexpr int kHeaderX = 100;
constexpr int kBelowRowsY = 240;
// The add-track dialog's rows, from its top left corner: " empty", then
// the presets by name (Audio Track, Instrument Track, MIDI Track, Stereo
// Audio Track).
constexpr int kDialogRowX = 60;
constexpr int kDialogAudioTrackY = 57;
constexpr int kDialogMidiTrackY = 85;
constexpr int kDialogStereoTrackY = 99;
// Inside the list, right of every name.
constexpr int kDialogListRight = 250;

class MidiTracksOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    MidiTracksOnX11() : ProgramOnDisplay("miditracks") {}

    // The window at the skin's size, on a new project.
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
    bool clickWith(const std::string& window, int x, int y, int button, int clicks = 1)
    {
        int left = 0, top = 0;
        if (!origin(window, left, top)) return false;
        const std::string spot = std::to_string(left + x) + " " + std::to_string(top + y);
        // A synced move waits for the pointer to move: one already there
        // would wait out xdotool's own time limit.
        std::string where;
        runWithDisplay(display(), "xdotool getmouselocation --shell", &where);
        const bool there = where.find("X=" + std::to_string(left + x) + "\nY=" + std::to_string(top + y) +
                                      "\n") != std::string::npos;
        return runWithDisplay(display(), "xdotool mousemove " + std::string(there ? "" : "--sync ") + spot +
                                             " click --repeat " + std::to_string(clicks) + " --delay 80 " +
                                             std::to_string(button)) == 0;
    }
    // The header column's menu below the rows, and its entry `downs` down
    // from the top.
    ::testing::AssertionResult headerMenuEntry(const std::string& window, int downs)
    {
        return chooseFromMenu([&] { return clickWith(window, kHeaderX, kBelowRowsY, 3); }, downs);
    }
    // Whether the row's name field draws anything: the row's background
    // repeats along each line, so a line with a pixel unlike its last one
    // holds text.
    bool rowShowsText(const std::string& window, int row)
    {
        Platform::Image shot;
        if (!QuivraTesting::grabWindow(display(), std::stoul(window), shot)) return false;
        const int top = kFirstRowTop + row * kRowHeight + kNameTop;
        for (int y = top; y < top + kNameHeight && y < shot.getHeight(); ++y)
            for (int x = kNameLeft; x < kNameRight && x < shot.getWidth(); ++x)
                if (shot.getPixel(x, y) != shot.getPixel(kNameRight, y)) return true;
        return false;
    }
    // Waits until the rows show their names.
    bool rowsShowText(const std::string& window, int rows)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            bool all = true;
            for (int row = 0; row < rows && all; ++row)
                all = rowShowsText(window, row);
            if (all) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Waits until the add-track dialog's list draws a name on the line: its
    // presets come from the media database after the dialog opened.
    bool dialogLineShowsText(const std::string& dialog, int y)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            Platform::Image shot;
            if (QuivraTesting::grabWindow(display(), std::stoul(dialog), shot))
                for (int line = y - 4; line <= y + 4 && line < shot.getHeight(); ++line)
                    for (int x = kDialogRowX - 30; x < kDialogRowX + 60 && x < shot.getWidth(); ++x)
                        if (shot.getPixel(x, line) != shot.getPixel(kDialogListRight, line)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Saves the untitled project under the name and answers what the file
    // holds; empty when no save came.
    std::string saveAs(const std::string& window, const std::string& name)
    {
        if (!keyTo(window, "ctrl+s")) return {};
        const std::string prompt = findWindow("Save Project");
        if (prompt.empty()) return {};
        if (runWithDisplay(display(), "xdotool windowfocus --sync " + prompt + " type --delay 20 '" + name +
                                          "'") != 0 ||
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
    // The names of the tracks of a class in a project file, in order: the
    // first name after each of its objects is its node's.
    static std::vector<std::string> trackNames(const std::string& project, const std::string& className)
    {
        std::vector<std::string> names;
        const std::string object = "class=\"" + className + "\"";
        const std::string name = "name=\"Name\" value=\"";
        for (size_t at = project.find(object); at != std::string::npos; at = project.find(object, at + 1))
        {
            const size_t found = project.find(name, at);
            if (found == std::string::npos) break;
            const size_t start = found + name.size();
            names.push_back(project.substr(start, project.find('"', start) - start));
        }
        return names;
    }
    void quit(const std::string& window)
    {
        ASSERT_TRUE(keyTo(window, "ctrl+q"));
        EXPECT_EQ(waitForExitClosingAlert(), 0);
        EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
    }
};

TEST_F(MidiTracksOnX11, TheHeaderColumnsMenuMakesMidiAndInstrumentTracksThatShowTheirNames)
{
    const std::string window = startProgram();
    ASSERT_FALSE(window.empty()) << "xdotool (./dev deps installs it) found no project window";

    // "Add Audio Track", "Add Instrument Track", "Add MIDI Track" lead the
    // menu: the third, then the second. The new track goes after the
    // selected one, the one added before.
    ASSERT_TRUE(headerMenuEntry(window, 3)) << "the header column's menu";
    ASSERT_TRUE(headerMenuEntry(window, 2)) << "the header column's menu again";
    ASSERT_TRUE(headerMenuEntry(window, 1)) << "the header column's menu a third time";
    EXPECT_TRUE(rowsShowText(window, 3)) << "every row shows its track's name";

    const std::string project = saveAs(window, "Tracks");
    ASSERT_FALSE(project.empty()) << "the save wrote no project";
    EXPECT_EQ(trackNames(project, "MMidiTrackEvent"), std::vector<std::string>{"MIDI 01"});
    EXPECT_EQ(trackNames(project, "MInstrumentTrackEvent"), std::vector<std::string>{"Instrument Track 01"});
    EXPECT_EQ(trackNames(project, "MAudioTrackEvent"), std::vector<std::string>{"Audio 01"});
    quit(window);
}

// The solo and mute of MIDI tracks from their rows: the key S solos the
// selected track (the one added last), a click on a row's S switches that
// track's solo, one on its M its mute. The project file keeps each track's
// solo in its "Solo Flags", its channel's mute in "Mute".
TEST_F(MidiTracksOnX11, TheRowsSAndTheKeySSoloMidiTracksAndTheirMMutesThem)
{
    const std::string window = startProgram();
    ASSERT_FALSE(window.empty()) << "xdotool (./dev deps installs it) found no project window";
    ASSERT_TRUE(headerMenuEntry(window, 3)) << "the header column's menu";
    ASSERT_TRUE(headerMenuEntry(window, 3)) << "the header column's menu again";
    ASSERT_TRUE(rowsShowText(window, 2));

    // The second track is selected: the key solos it, its S takes the solo
    // away again, the first one's S solos the first.
    ASSERT_TRUE(keyTo(window, "s"));
    const auto soloSwitch = [&](int row)
    { return clickWith(window, kSoloLeft + 9, kFirstRowTop + row * kRowHeight + kSwitchTop + 7, 1); };
    ASSERT_TRUE(soloSwitch(1));
    ASSERT_TRUE(soloSwitch(0));
    // The second row's M mutes that track; the first stays heard.
    ASSERT_TRUE(clickWith(window, kMuteLeft + 9, kFirstRowTop + kRowHeight + kSwitchTop + 7, 1));

    const std::string project = saveAs(window, "Solo");
    ASSERT_FALSE(project.empty()) << "the save wrote no project";
    EXPECT_EQ(trackNames(project, "MMidiTrackEvent"), (std::vector<std::string>{"MIDI 01", "MIDI 02"}));
    const auto valuesOf = [&](const std::string& name)
    {
        std::vector<std::string> values;
        const std::string key = "name=\"" + name + "\" value=\"";
        for (size_t at = project.find(key); at != std::string::npos; at = project.find(key, at + 1))
            values.push_back(
                project.substr(at + key.size(), project.find('"', at + key.size()) - at - key.size()));
        return values;
    };
    EXPECT_EQ(valuesOf("Solo Flags"), (std::vector<std::string>{"1", "0"}))
        << "the first track soloed, the second not";
    EXPECT_EQ(valuesOf("Mute"), (std::vector<std::string>{"0", "1"}))
        << "the second track muted, the first not";
    quit(window);
}

// The presets chosen by a double click, each its own track named after it:
// the click that opens a row takes that row, not the one chosen before.
TEST_F(MidiTracksOnX11, TheAddTrackDialogListsTheFactoryPresetsAndADoubleClickAddsOne)
{
    const std::string window = startProgram();
    ASSERT_FALSE(window.empty()) << "xdotool (./dev deps installs it) found no project window";
    for (const int row : {kDialogStereoTrackY, kDialogMidiTrackY, kDialogAudioTrackY})
    {
        SCOPED_TRACE(row);
        ASSERT_TRUE(keyTo(window, "ctrl+plus"));
        const std::string dialog = findWindow("Add Track");
        ASSERT_FALSE(dialog.empty()) << "the add-track dialog";
        ASSERT_TRUE(dialogLineShowsText(dialog, row)) << "the preset's row";
        ASSERT_TRUE(clickWith(dialog, kDialogRowX, row, 1, 2));
        ASSERT_TRUE(waitUntilGone("Add Track")) << "the double click closes the dialog";
    }
    EXPECT_TRUE(rowsShowText(window, 3));

    const std::string project = saveAs(window, "Presets");
    ASSERT_FALSE(project.empty()) << "the save wrote no project";
    EXPECT_EQ(trackNames(project, "MAudioTrackEvent"),
              (std::vector<std::string>{"Stereo Audio Track", "Audio Track"}));
    EXPECT_EQ(trackNames(project, "MMidiTrackEvent"), std::vector<std::string>{"MIDI Track"})
        << "the factory's MIDI track preset adds a MIDI track";
    quit(window);
}

// The dialog as the user sees it on opening: " empty" first, then the
// content's presets by name, drawn by the media layer's browser.
TEST_F(MidiTracksOnX11, TheAddTrackDialogShowsEmptyAboveThePresetsByName)
{
    const std::string window = startProgram();
    ASSERT_FALSE(window.empty()) << "xdotool (./dev deps installs it) found no project window";
    ASSERT_EQ(runWithDisplay(display(), "xdotool mousemove 1279 1023"), 0) << "the pointer off every window";
    ASSERT_TRUE(keyTo(window, "ctrl+plus"));
    const std::string dialog = findWindow("Add Track");
    ASSERT_FALSE(dialog.empty()) << "the add-track dialog";
    ASSERT_TRUE(dialogLineShowsText(dialog, kDialogStereoTrackY)) << "the last preset's row";
    Platform::Image shot;
    ASSERT_TRUE(settledShot(dialog, shot));
    EXPECT_EQ(matchesReferenceSoon(dialog, shot, QUIVRA_APP_TEST_DATA, "add-track-dialog"), "");
    ASSERT_TRUE(keyTo(dialog, "Escape"));
    ASSERT_TRUE(waitUntilGone("Add Track")) << "Escape closes the dialog";
    quit(window);
}

} // namespace MidiTracksOnX11Test
