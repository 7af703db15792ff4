// The input transformer's window in the running program: with a MIDI track
// made from the header column's menu and selected, MIDI > "Input
// Transformer..." opens the track's transformer in a window titled after the
// track, as its reviewed picture shows; choosing the entry again brings that
// window back rather than a second one. The Inspector's "Transform" menu
// sets the mode the track's input runs under, and the saved project keeps
// the mode and the channel's own transformer.

#include "frame/tests/gui/x11/programondisplay.h"
#include "tessel/tests/app/projectwindow/windowsettings.h"

#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>

// Named: the test programs compile files together.
namespace InputTransformerX11Test
{

using QuivraTesting::runWithDisplay;

struct Spot
{
    int x, y;
};
// The MIDI menu's title in the project window's bar.
constexpr Spot kMidiTitle{293, 8};
// The rows of the MIDI menu; from its bottom: "Logical Presets", "Logical
// Editor...", "Input Transformer...".
constexpr int kMenuRowHeight = 16;
constexpr int kTransformerRowsUp = 2;
// A spot of the header column below the rows, above the lower zone, and the
// first row's name.
constexpr int kHeaderX = 100;
constexpr int kBelowRowsY = 240;
constexpr Spot kFirstRow{60, 112 + 10};
// "Add MIDI Track", the header column menu's third entry.
constexpr int kAddMidiTrackEntry = 3;
constexpr const char* kWindowTitle = "MIDI 01 - Input Transformer: ";
// The global transformer's window names no track.
constexpr const char* kGlobalWindowTitle = "Input Transformer: ";
// The Inspector page's frame in the window's left margin (the page switches'
// frame comes first), and its "Transform" menu from the page's top left; its
// entries are "Off", "Global" and "Local", and it opens on the one chosen.
constexpr uint32_t kFrame = 0xFF8C8C8C;
constexpr int kMargin = 9;
constexpr int kPageWidth = 760;
constexpr int kPageHeight = 230;
constexpr Spot kModeMenu{8 + 70 + 71, 6 + 165 + 9};

class InputTransformerOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    InputTransformerOnX11() : ProgramOnDisplay("inputtransformer") {}

    // The window at the skin's size, on a new project.
    std::string startProgram()
    {
        EXPECT_TRUE(QuivraTesting::writeFile(
            temp.at("config/Quivra 2") + "/Defaults.xml",
            std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><Defaults><list name=\"Entries\" "
                        "type=\"obj\">") +
                ProjectWindowTesting::kUnmaximizedDefaults + "</list></Defaults>"));
        start();
        return findWindow();
    }
    ::testing::AssertionResult headerMenuEntry(const std::string& window, int downs)
    {
        return chooseFromMenu(
            [&] {
                int left = 0, top = 0;
                if (!origin(window, left, top)) return false;
                return runWithDisplay(display(), "xdotool mousemove --sync " +
                                                     std::to_string(left + kHeaderX) + " " +
                                                     std::to_string(top + kBelowRowsY) + " click 3") == 0;
            },
            downs);
    }
    std::string popupNow(const std::string& title)
    {
        std::string ids;
        if (runWithDisplay(display(), "xdotool search --onlyvisible --name '" + title + "'", &ids) != 0)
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
    bool popupGone(const std::string& title)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (!popupNow(title).empty() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return popupNow(title).empty();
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
    bool settled(const std::string& window, Platform::Image& out)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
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
    // MIDI > "Input Transformer...", clicked; false when the menu did not
    // open or close.
    bool chooseInputTransformer(const std::string& window)
    {
        if (!clickAt(window, kMidiTitle)) return false;
        const std::string menu = findPopup("^MIDI$");
        Platform::Image shot;
        int width = 0, height = 0;
        if (menu.empty() || !settled(menu, shot) || !size(menu, width, height)) return false;
        if (!clickAt(menu, Spot{width / 2, height - 10 - kTransformerRowsUp * kMenuRowHeight})) return false;
        return popupGone("^MIDI$");
    }
    int countWindows(const std::string& title)
    {
        std::string ids;
        if (runWithDisplay(display(), "xdotool search --onlyvisible --name '^" + title + "$'", &ids) != 0)
            return 0;
        std::istringstream lines(ids);
        std::string id;
        int count = 0;
        while (std::getline(lines, id))
            if (!id.empty()) ++count;
        return count;
    }
    std::string projectFile() const
    {
        return temp.at("home/Documents/Quivra Projects/Song/Song.veltraxon-project");
    }
    ino_t projectInode()
    {
        struct stat info
        {
        };
        return stat(projectFile().c_str(), &info) == 0 ? info.st_ino : 0;
    }
    // Ctrl+S, named "Song" the first time; the file once written anew (the
    // program writes a new file in the old one's place).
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
            if (const ino_t now = projectInode(); now != 0 && now != before)
                return QuivraTesting::readFile(projectFile());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }
    // The Inspector page's top in the window, -1 when it is not shown.
    int pageTop(const std::string& window)
    {
        Platform::Image shot;
        if (!settledShot(window, shot)) return -1;
        for (int y = kBelowRowsY, frames = 0; y < shot.getHeight(); ++y)
            if (shot.getPixel(kMargin, y) == kFrame && shot.getPixel(kMargin, y - 1) != kFrame && ++frames == 2)
                return y;
        return -1;
    }
    // The page as its reviewed picture shows it, the pointer off the window.
    std::string pageLooksAsReviewed(const std::string& window, int top, const char* reference)
    {
        runWithDisplay(display(), "xdotool mousemove 1279 1023");
        std::string problem = "no settled picture";
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        do
        {
            Platform::Image shot;
            if (settledShot(window, shot))
                problem = QuivraTesting::compareWithReference(cropShot(shot, 0, top, kPageWidth, kPageHeight),
                                                              QUIVRA_APP_TEST_DATA, reference);
        } while (!problem.empty() && std::chrono::steady_clock::now() < end);
        return problem;
    }
    // The entry `steps` down (up when negative) from the chosen one.
    ::testing::AssertionResult chooseMode(const std::string& window, int top, int steps)
    {
        return chooseFromMenu([&] { return clickAt(window, Spot{kModeMenu.x, top + kModeMenu.y}); },
                              steps < 0 ? -steps : steps, steps < 0 ? "Up" : "Down");
    }
    // The value stored under the name in the saved project, -1 when none is.
    static int storedInt(const std::string& project, const std::string& name)
    {
        std::smatch found;
        const std::regex pattern("<int name=\"" + name + "\" value=\"(-?[0-9]+)\"");
        return std::regex_search(project, found, pattern) ? std::stoi(found[1]) : -1;
    }
    void quit(const std::string& window)
    {
        ASSERT_TRUE(keyTo(window, "ctrl+q"));
        EXPECT_EQ(waitForExitClosingAlert(), 0);
        EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
    }
};

TEST_F(InputTransformerOnX11, TheMidiMenuOpensTheSelectedMidiTracksTransformerOnce)
{
    const std::string window = startProgram();
    ASSERT_FALSE(window.empty()) << "xdotool (./dev deps installs it) found no project window";
    // The new track is the selected one.
    ASSERT_TRUE(headerMenuEntry(window, kAddMidiTrackEntry)) << "the header column's menu";

    ASSERT_TRUE(chooseInputTransformer(window));
    const std::string transformer = findWindow(kWindowTitle);
    ASSERT_FALSE(transformer.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image shot;
    ASSERT_TRUE(settled(transformer, shot));
    EXPECT_EQ(QuivraTesting::compareWithReference(shot, QUIVRA_APP_TEST_DATA, "input-transformer-opened"),
              "");

    // Again, from the project window: the same window, no second one.
    ASSERT_TRUE(clickAt(window, kFirstRow));
    ASSERT_TRUE(chooseInputTransformer(window));
    EXPECT_EQ(findWindow(kWindowTitle), transformer);
    EXPECT_EQ(countWindows(kWindowTitle), 1);
    quit(window);
}

// The Inspector's "Transform" menu of the selected MIDI track, chosen by
// clicks: "Local" has the track's input run its channel's own transformer,
// which MIDI > "Input Transformer..." then opens under the track's name, and
// the saved project keeps the mode with that transformer's settings (its
// first transformer switched on in its window); "Global" opens the setup's
// one, which names no track.
TEST_F(InputTransformerOnX11, TheInspectorSetsTheModeTheMenuOpensAndTheProjectKeeps)
{
    const std::string window = startProgram();
    ASSERT_FALSE(window.empty()) << "xdotool (./dev deps installs it) found no project window";
    ASSERT_TRUE(headerMenuEntry(window, kAddMidiTrackEntry)) << "the header column's menu";
    ASSERT_TRUE(keyTo(window, "2"));
    const int top = pageTop(window);
    ASSERT_GT(top, 0) << "no inspector page found";

    // From "Off" to "Local".
    ASSERT_TRUE(chooseMode(window, top, 2)) << "the Inspector's transformer menu";
    EXPECT_EQ(pageLooksAsReviewed(window, top, "inspector-midi-track-transformer-local"), "");
    ASSERT_TRUE(chooseInputTransformer(window));
    const std::string transformer = findWindow(kWindowTitle);
    ASSERT_FALSE(transformer.empty()) << "the track's own transformer did not open";
    // Its first transformer's "Active" switch.
    ASSERT_TRUE(clickAt(transformer, Spot{92 + 13, 32 + 10}));
    const std::string saved = save(window, true);
    ASSERT_FALSE(saved.empty()) << "the project was not saved";
    EXPECT_EQ(storedInt(saved, "InputTransformerMode"), 2);
    EXPECT_EQ(storedInt(saved, "NumberOfTransformers"), 4) << "the channel's own transformer is stored";
    EXPECT_EQ(storedInt(saved, "Active@"), 1) << "with its first transformer on";

    // Back in the project window: "Global" opens the setup's transformer.
    ASSERT_TRUE(chooseMode(window, top, -1));
    ASSERT_TRUE(chooseInputTransformer(window));
    EXPECT_FALSE(findWindow(kGlobalWindowTitle).empty()) << "the global transformer did not open";
    const std::string global = save(window, false);
    EXPECT_EQ(storedInt(global, "InputTransformerMode"), 1);
    quit(window);
}

} // namespace InputTransformerX11Test
