// The MIDI menu of the running program's bar, opened by a real click on its
// title: it pops up below the title with "Quantize Setup" and the MIDI
// functions, as its reviewed picture shows, and Escape takes it down.
// "Quantize Setup" opens the quantize panel, whose grid and type menus,
// chosen by clicks, set the grid its display shows, and whose "Apply
// Quantize" moves the notes of a MIDI part dropped from another program
// (read back from the project file the program saves). The quantize menu
// beside the event area's tools lists the quantize presets; the one chosen
// there is the grid the panel shows.

#include "frame/tests/gui/x11/programondisplay.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace MidiMenuX11Test
{

using QuivraTesting::runWithDisplay;

struct Spot
{
    int x, y;
};
// The MIDI menu's title in the project window's bar, between Audio and
// Transport.
constexpr Spot kMidiTitle{293, 8};
// "Quantize Setup", the menu's first row, in the project window.
constexpr Spot kQuantizeSetupRow{330, 26};

// The main event area from the window's top left (right of the header
// column, below the transport rows and the global tracks' strip).
constexpr int kAreaLeft = 200;
constexpr int kAreaTop = 112;
// In the quantize panel: the grid and type menus on the grid page's first
// row, "Apply Quantize" at the bottom, and the display.
constexpr Spot kGridMenu{155, 106};
constexpr Spot kTypeMenu{270, 106};
constexpr Spot kApplyButton{90, 323};
constexpr int kDisplayLeft = 10, kDisplayTop = 10, kDisplayRight = 340, kDisplayBottom = 80;
// "1/1" to "1/128"; straight, triplet, dotted.
constexpr int kGridEntries = 8;
constexpr int kEighthEntry = 3;
constexpr int kTypeEntries = 3;
constexpr int kTripletEntry = 1;
// The quantize menu beside the event area's tools, and its presets in rows
// of 16 pixels inside a one-pixel border: 1/1 to 1/64 straight, then 1/2 to
// 1/64 triplet and dotted; "1/8 Triplet" is the tenth.
constexpr Spot kToolbarQuantize{152, 68};
constexpr int kToolbarQuantizeLeft = 100, kToolbarQuantizeTop = 56, kToolbarQuantizeWidth = 100,
              kToolbarQuantizeHeight = 24;
constexpr int kPresetRow = 16;
constexpr int kEighthTripletPreset = 9;
// A new MIDI part carries quantize settings of its own, a sixteenth grid,
// and the MIDI functions quantize a part by its own settings.
constexpr double kPartsOwnGrid = 120.0;

class MidiMenuOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    MidiMenuOnX11() : ProgramOnDisplay("midimenu") {}

    // Any visible pop-up menu of the program, waiting for one.
    std::string findAnyPopup()
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            if (std::string id = anyPopupNow(); !id.empty()) return id;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return {};
    }
    std::string anyPopupNow()
    {
        std::string ids;
        if (runWithDisplay(display(), "xdotool search --onlyvisible --name '.*'", &ids) != 0) return {};
        std::istringstream lines(ids);
        std::string id;
        while (std::getline(lines, id))
        {
            std::string kind;
            if (runWithDisplay(display(), "xprop -id " + id + " _NET_WM_WINDOW_TYPE", &kind) == 0 &&
                kind.find("POPUP_MENU") != std::string::npos)
                return id;
        }
        return {};
    }
    bool size(const std::string& window, int& width, int& height)
    {
        std::string out;
        if (runWithDisplay(display(), "xdotool getwindowgeometry --shell " + window, &out) != 0) return false;
        std::istringstream lines(out);
        std::string line;
        bool gotWidth = false, gotHeight = false;
        while (std::getline(lines, line))
        {
            if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6)), gotWidth = true;
            if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7)), gotHeight = true;
        }
        return gotWidth && gotHeight;
    }
    // Opens the option menu under `spot` of the panel with a click and
    // clicks its entry `entry` of `entries` (rows of one height inside a
    // one-pixel border); the menu goes.
    bool chooseFromMenu(const std::string& panel, Spot spot, int entry, int entries)
    {
        if (!clickAt(panel, spot)) return false;
        const std::string popup = findAnyPopup();
        if (popup.empty()) return false;
        Platform::Image shown;
        if (!settled(popup, shown)) return false;
        int width = 0, height = 0;
        if (!size(popup, width, height)) return false;
        const int row = (height - 2) / entries;
        if (!clickAt(popup, Spot{width / 2, 1 + row * entry + row / 2})) return false;
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (!anyPopupNow().empty() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return anyPopupNow().empty();
    }
    // Opens MIDI > "Quantize Setup"; the panel's window.
    std::string openQuantizeSetup(const std::string& window)
    {
        if (!clickAt(window, kMidiTitle)) return {};
        const std::string menu = findPopup("MIDI");
        if (menu.empty()) return {};
        Platform::Image shown;
        if (!settled(menu, shown)) return {};
        if (!clickAt(window, kQuantizeSetupRow)) return {};
        const std::string panel = findWindow("Quantize Setup");
        // The menu goes first: the panel's own pop-ups are the only ones then.
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (!popupNow("MIDI").empty() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return popupNow("MIDI").empty() ? panel : std::string();
    }

    std::string projectFile() const
    {
        return temp.at("home/Documents/Quivra Projects/Song/Song.veltraxon-project");
    }
    // A one-track standard MIDI file of two notes off every straight grid
    // finer than a quarter, at 50 and 410 ticks, written by mido.
    bool writeMidiFile(const std::string& path)
    {
        const std::string script = "import mido\n"
                                   "f = mido.MidiFile(ticks_per_beat=480)\n"
                                   "t = mido.MidiTrack()\n"
                                   "f.tracks.append(t)\n"
                                   "t.append(mido.Message('note_on', note=60, velocity=100, time=50))\n"
                                   "t.append(mido.Message('note_off', note=60, velocity=0, time=100))\n"
                                   "t.append(mido.Message('note_on', note=64, velocity=100, time=260))\n"
                                   "t.append(mido.Message('note_off', note=64, velocity=0, time=100))\n"
                                   "f.save('" +
                                   path + "')\n";
        const std::string file = temp.at("write.py");
        return QuivraTesting::writeFile(file, script) &&
               runWithDisplay(display(), "/usr/bin/python3 " + file) == 0 &&
               std::filesystem::is_regular_file(path);
    }
    // The XDND peer drops the file on the window at a point of it; what it said.
    std::string dropFile(const std::string& window, int x, int y, const std::string& path)
    {
        int left = 0, top = 0;
        if (!origin(window, left, top)) return "no window origin";
        std::string out;
        runWithDisplay(display(),
                       "/usr/bin/python3 " QUIVRA_APP_TEST_DATA
                       "/../../../../frame/tests/gui/data/xdndpeer.py " +
                           window + " " + std::to_string(left + x) + " " + std::to_string(top + y) +
                           " files '" + path + "'",
                       &out);
        return out;
    }
    ino_t projectInode()
    {
        struct stat info
        {
        };
        return stat(projectFile().c_str(), &info) == 0 ? info.st_ino : 0;
    }
    // Saves (the first time through the name prompt) and reads the file
    // back once the save replaced it.
    std::string save(const std::string& window, bool first)
    {
        const ino_t before = projectInode();
        if (!keyTo(window, "ctrl+s")) return {};
        if (first)
        {
            const std::string prompt = findWindow("Save Project");
            if (prompt.empty()) return {};
            runWithDisplay(display(), "xdotool windowfocus --sync " + prompt + " type --delay 20 'Song'");
            runWithDisplay(display(), "xdotool key --clearmodifiers Return");
            if (findWindow("Song").empty()) return {};
        }
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            if (const ino_t now = projectInode(); now != 0 && now != before) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return QuivraTesting::readFile(projectFile());
    }
    // Where the notes of the project's one MIDI part lie in the song, in
    // ticks (the part's start plus each note's).
    static std::vector<double> noteTicks(const std::string& project)
    {
        static const std::regex part(
            "<obj class=\"MMidiPartEvent\"[^>]*>\\s*<float name=\"Start\" value=\"([-0-9.e]+)\"/>");
        static const std::regex note(
            "<obj class=\"MMidiNote\"[^>]*>\\s*<float name=\"Start\" value=\"([-0-9.e]+)\"/>");
        std::vector<double> ticks;
        std::smatch found;
        if (!std::regex_search(project, found, part)) return ticks;
        const double start = std::stod(found[1]);
        const std::string rest = project.substr(static_cast<size_t>(found.position() + found.length()));
        for (auto it = std::sregex_iterator(rest.begin(), rest.end(), note); it != std::sregex_iterator();
             ++it)
            ticks.push_back(start + std::stod((*it)[1]));
        return ticks;
    }

    // The visible pop-up menu of that title, waiting for it; empty when none
    // came.
    std::string findPopup(const std::string& title)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            if (std::string id = popupNow(title); !id.empty()) return id;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return {};
    }
    std::string popupNow(const std::string& title)
    {
        std::string ids;
        if (runWithDisplay(display(), "xdotool search --onlyvisible --name '^" + title + "$'", &ids) != 0)
            return {};
        std::istringstream lines(ids);
        std::string id;
        while (std::getline(lines, id))
        {
            std::string kind;
            if (runWithDisplay(display(), "xprop -id " + id + " _NET_WM_WINDOW_TYPE", &kind) == 0 &&
                kind.find("POPUP_MENU") != std::string::npos)
                return id;
        }
        return {};
    }
    // The window's picture once two shots a quarter second apart agree, up
    // to a minute.
    bool settled(const std::string& window, Platform::Image& out)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // A grab fails when the window's size changes between the reading
        // of its size and of its pixels (a window laid out or placed after
        // it shows, later on a busy machine): a picture not taken yet, not a
        // window gone.
        Platform::Image previous;
        QuivraTesting::grabWindow(display(), std::stoul(window), previous);
        while (std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            Platform::Image shot;
            const bool grabbed = QuivraTesting::grabWindow(display(), std::stoul(window), shot);
            if (grabbed && QuivraTesting::countDifferences(shot, previous) == 0)
            {
                out = std::move(shot);
                return true;
            }
            previous = std::move(shot);
        }
        return false;
    }
};

TEST_F(MidiMenuOnX11, ItsTitleOpensQuantizeSetupAndTheMidiFunctionsAndEscapeClosesIt)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    // Clicked once the window has drawn its start: before, the click may
    // come while the project still opens.
    Platform::Image started;
    ASSERT_TRUE(settled(window, started));
    ASSERT_TRUE(clickAt(window, kMidiTitle));
    const std::string menu = findPopup("MIDI");
    ASSERT_FALSE(menu.empty()) << "the MIDI menu opened";
    Platform::Image shot;
    ASSERT_TRUE(settled(menu, shot));
    EXPECT_EQ(QuivraTesting::compareWithReference(shot, QUIVRA_APP_TEST_DATA, "midi-menu"), "");

    EXPECT_TRUE(escapeUntilGone([&] { return !popupNow("MIDI").empty(); })) << "Escape left the MIDI menu open";
}

TEST_F(MidiMenuOnX11, QuantizeSetupOpensTheQuantizePanel)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image started;
    ASSERT_TRUE(settled(window, started));
    ASSERT_TRUE(clickAt(window, kMidiTitle));
    const std::string menu = findPopup("MIDI");
    ASSERT_FALSE(menu.empty()) << "the MIDI menu opened";
    Platform::Image shown;
    ASSERT_TRUE(settled(menu, shown));
    ASSERT_TRUE(clickAt(window, kQuantizeSetupRow));
    const std::string panel = findWindow("Quantize Setup");
    ASSERT_FALSE(panel.empty()) << QuivraTesting::readFile(errorPath());
    std::string geometry;
    ASSERT_EQ(runWithDisplay(display(), "xdotool getwindowgeometry " + panel, &geometry), 0);
    EXPECT_NE(geometry.find("350x335"), std::string::npos) << geometry;
    std::string kind;
    ASSERT_EQ(runWithDisplay(display(), "xprop -id " + panel + " _NET_WM_WINDOW_TYPE", &kind), 0);
    EXPECT_NE(kind.find("UTILITY"), std::string::npos) << kind;
}

// The panel's grid menu chosen "1/8" and its type menu "Triplet" by clicks:
// the display shows the eighth-triplet grid (its reviewed picture), and
// "Apply Quantize" quantizes the selected part: its two notes move onto the
// grid of the part's own settings.
TEST_F(MidiMenuOnX11, ThePanelsMenusSetTheGridThatApplyQuantizeMovesTheNotesOnto)
{
    const std::string midi = temp.at("drop.mid");
    ASSERT_TRUE(writeMidiFile(midi)) << "python3-mido (./dev deps installs it)";
    start();
    std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image started;
    ASSERT_TRUE(settled(window, started));
    int width = 0, height = 0;
    ASSERT_TRUE(size(window, width, height));
    const int dropX = kAreaLeft + (width - kAreaLeft) / 4;
    const int rowY = kAreaTop + 12;
    EXPECT_EQ(dropFile(window, dropX, rowY, midi), "finished 1\n");
    const std::vector<double> dropped = noteTicks(save(window, true));
    ASSERT_EQ(dropped.size(), 2u);
    window = findWindow("Song");
    ASSERT_FALSE(window.empty());
    // The part selected: the MIDI functions act on it.
    ASSERT_EQ(runWithDisplay(display(), "xdotool mousemove 0 0"), 0);
    ASSERT_TRUE(clickAt(window, Spot{dropX + 3, rowY}));

    const std::string panel = openQuantizeSetup(window);
    ASSERT_FALSE(panel.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image opened;
    ASSERT_TRUE(settled(panel, opened));
    ASSERT_TRUE(chooseFromMenu(panel, kGridMenu, kEighthEntry, kGridEntries)) << "the grid menu";
    ASSERT_TRUE(chooseFromMenu(panel, kTypeMenu, kTripletEntry, kTypeEntries)) << "the type menu";

    Platform::Image shot;
    ASSERT_TRUE(settled(panel, shot));
    EXPECT_EQ(QuivraTesting::compareWithReference(shot, QUIVRA_APP_TEST_DATA, "quantize-panel"), "");
    Platform::Image shown;
    ASSERT_TRUE(shown.allocate(kDisplayRight - kDisplayLeft, kDisplayBottom - kDisplayTop));
    for (int y = kDisplayTop; y < kDisplayBottom; ++y)
        std::copy(shot.getRow(y) + kDisplayLeft * 4, shot.getRow(y) + kDisplayRight * 4,
                  shown.getRow(y - kDisplayTop));
    EXPECT_EQ(QuivraTesting::compareWithReference(shown, QUIVRA_APP_TEST_DATA, "quantize-display"), "");

    ASSERT_TRUE(clickAt(panel, kApplyButton));
    const std::vector<double> moved = noteTicks(save(window, false));
    ASSERT_EQ(moved.size(), 2u);
    for (size_t i = 0; i < moved.size(); ++i)
    {
        SCOPED_TRACE(i);
        const double nearest = std::round(dropped[i] / kPartsOwnGrid) * kPartsOwnGrid;
        EXPECT_NEAR(moved[i], nearest, 1e-6) << "from " << dropped[i];
    }
    EXPECT_NE(moved, dropped) << "the notes moved";
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
}

// The quantize menu of the event area's tool row, opened by a click, lists
// the presets (its reviewed picture); "1/8 Triplet" clicked there is what
// the menu then shows, and the MIDI set-up's quantize: the panel opened
// afterwards shows the eighth-triplet grid, the same display as chosen with
// the panel's own menus.
TEST_F(MidiMenuOnX11, TheToolbarsQuantizeMenuListsThePresetsAndTheChosenOneIsThePanelsGrid)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image started;
    ASSERT_TRUE(settled(window, started));

    ASSERT_TRUE(clickAt(window, kToolbarQuantize));
    const std::string popup = findAnyPopup();
    ASSERT_FALSE(popup.empty()) << "the quantize menu opened";
    Platform::Image listed;
    ASSERT_TRUE(settled(popup, listed));
    EXPECT_EQ(QuivraTesting::compareWithReference(listed, QUIVRA_APP_TEST_DATA, "toolbar-quantize-menu"), "");
    int width = 0, height = 0;
    ASSERT_TRUE(size(popup, width, height));
    ASSERT_TRUE(clickAt(popup, Spot{width / 2, 1 + kPresetRow * kEighthTripletPreset + kPresetRow / 2}));
    const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
    while (!anyPopupNow().empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(anyPopupNow().empty()) << "the chosen entry closed the menu";

    Platform::Image chosen;
    ASSERT_TRUE(settled(window, chosen));
    EXPECT_EQ(QuivraTesting::compareWithReference(cropShot(chosen, kToolbarQuantizeLeft, kToolbarQuantizeTop,
                                                           kToolbarQuantizeWidth, kToolbarQuantizeHeight),
                                                  QUIVRA_APP_TEST_DATA, "toolbar-quantize-chosen"),
              "");

    const std::string panel = openQuantizeSetup(window);
    ASSERT_FALSE(panel.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image shot;
    ASSERT_TRUE(settled(panel, shot));
    EXPECT_EQ(QuivraTesting::compareWithReference(cropShot(shot, kDisplayLeft, kDisplayTop,
                                                           kDisplayRight - kDisplayLeft,
                                                           kDisplayBottom - kDisplayTop),
                                                  QUIVRA_APP_TEST_DATA, "quantize-display"),
              "");
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
}

} // namespace MidiMenuX11Test
