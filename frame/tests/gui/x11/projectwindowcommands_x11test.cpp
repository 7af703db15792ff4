// The program's project window on an X server of its own: its menu bar opens
// the File, Project and Edit menus, Ctrl+S saves an untitled project through
// the name prompt and Shift+Ctrl+S saves a new version beside it, Ctrl+N on a
// changed project asks the save question first (Cancel keeps the project,
// "Don't Save" makes a new one in the same window), and a key command without
// a modifier (Space) reaches the transport; Undo and Redo in the Edit menu
// follow the project's history.

#include "platform/imageio/image.h"
#include "programondisplay.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using QuivraTesting::runWithDisplay;

// Where the window's parts lie, from its top left corner: the titles of the
// menu bar across the top and the transport row below it.
struct WindowSpot
{
    int x;
    int y;
};
constexpr WindowSpot kFileTitle{69, 9};
constexpr WindowSpot kProjectTitle{118, 9};
constexpr WindowSpot kEditTitle{159, 9};
constexpr int kTransportRowTop = 22;
constexpr int kTransportRowHeight = 34;
constexpr int kTransportRowWidth = 1000;

// Four numbers of a "size" attribute after `from` in the text.
bool skinSize(const std::string& text, size_t from, int (&out)[4])
{
    const size_t at = text.find("size=\"", from);
    if (at == std::string::npos) return false;
    return std::sscanf(text.c_str() + at + 6, "%d,%d,%d,%d", &out[0], &out[1], &out[2], &out[3]) == 4;
}

// The tempo box's up arrow, from the program's own skin beside it: the box's
// right edge and upper half, inside the row that holds it.
bool tempoUpArrow(WindowSpot& spot)
{
    const std::string program = QUIVRA_PROGRAM;
    const std::string skin =
        QuivraTesting::readFile(program.substr(0, program.rfind('/')) + "/Resources/skin.xml");
    const size_t box = skin.find("<valuebox name=\"tempo\"");
    if (box == std::string::npos) return false;
    const size_t row = skin.rfind("<view size=\"", box);
    int boxSize[4] = {}, rowSize[4] = {};
    if (row == std::string::npos || !skinSize(skin, box, boxSize) || !skinSize(skin, row, rowSize))
        return false;
    spot = {rowSize[0] + boxSize[0] + boxSize[2] - 7, rowSize[1] + boxSize[1] + 5};
    return true;
}

class ProjectWindowOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    ProjectWindowOnX11() : ProgramOnDisplay("projectwindow") {}


    // The transport row's pixels, after the window had time to draw.
    // The row as the window shows it now.
    std::vector<uint32_t> transportRow(const std::string& window)
    {
        Platform::Image shot;
        std::vector<uint32_t> pixels;
        if (!QuivraTesting::grabWindow(display(), std::stoul(window), shot)) return pixels;
        for (int y = kTransportRowTop; y < kTransportRowTop + kTransportRowHeight && y < shot.getHeight();
             ++y)
            for (int x = 0; x < kTransportRowWidth && x < shot.getWidth(); ++x)
                pixels.push_back(shot.getPixel(x, y));
        return pixels;
    }
    // The row once two shots a quarter second apart agree: the window has
    // drawn what its last change asked for. Up to a minute, for a busy machine.
    // A row of one colour is a window shown but not drawn yet (a loaded
    // machine keeps it so for longer than the quarter second), never settled:
    // the drawn row holds buttons and their names.
    std::vector<uint32_t> settledRow(const std::string& window)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::vector<uint32_t> last = transportRow(window);
        for (;;)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            std::vector<uint32_t> now = transportRow(window);
            const bool drawn = std::adjacent_find(now.begin(), now.end(), std::not_equal_to<>()) != now.end();
            if ((now == last && drawn) || std::chrono::steady_clock::now() > end) return now;
            last = std::move(now);
        }
    }
    // The row once it stayed the same for `still`, up to a minute.
    std::vector<uint32_t> stillRow(const std::string& window, std::chrono::milliseconds still)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::vector<uint32_t> last = transportRow(window);
        auto since = std::chrono::steady_clock::now();
        for (;;)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::vector<uint32_t> now = transportRow(window);
            const auto at = std::chrono::steady_clock::now();
            if (now != last)
            {
                last = std::move(now);
                since = at;
            }
            else if (at - since >= still || at > end)
                return last;
        }
    }
    // A part of the transport row, by its left and right edge.
    struct RowPart
    {
        int left;
        int right;
    };
    static constexpr RowPart kPlayButton{6, 54};
    static constexpr RowPart kCounters{94, 290};
    static std::vector<uint32_t> transportPart(const std::vector<uint32_t>& row, RowPart part)
    {
        std::vector<uint32_t> pixels;
        for (size_t at = 0; at + kTransportRowWidth <= row.size(); at += kTransportRowWidth)
            pixels.insert(pixels.end(), row.begin() + long(at) + part.left, row.begin() + long(at) + part.right);
        return pixels;
    }
    // The settled row once it is (`equal`) or is no longer (`!equal`) the
    // given one, up to a minute.
    std::vector<uint32_t> rowOnce(const std::string& window, const std::vector<uint32_t>& row, bool equal)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::vector<uint32_t> now = settledRow(window);
        while ((now == row) != equal && std::chrono::steady_clock::now() < end)
            now = settledRow(window);
        return now;
    }
    void quit(const std::string& window)
    {
        ASSERT_TRUE(keyTo(window, "ctrl+q"));
        EXPECT_EQ(waitForExit(), 0);
    }
};

TEST_F(ProjectWindowOnX11, TheMenuBarOpensTheFileProjectAndEditMenus)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << "xdotool (./dev deps installs it) found no project window";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::pair<WindowSpot, const char*> menus[] = {
        {kFileTitle, "File"}, {kProjectTitle, "Project"}, {kEditTitle, "Edit"}};
    for (const auto& [spot, title] : menus)
    {
        SCOPED_TRACE(title);
        ASSERT_TRUE(clickAt(window, spot));
        const std::string popup = findWindow(title);
        ASSERT_FALSE(popup.empty()) << "the menu's pop-up window";
        std::string type;
        ASSERT_EQ(runWithDisplay(display(), "xprop -id " + popup + " _NET_WM_WINDOW_TYPE", &type), 0);
        EXPECT_NE(type.find("_NET_WM_WINDOW_TYPE_POPUP_MENU"), std::string::npos) << type;
        EXPECT_TRUE(escapeUntilGone(title)) << "Escape closes the menu";
    }
    quit(window);
}

// Undo and Redo in the Edit menu follow the project's history: with a track
// added only Undo is enabled, after Ctrl+Z only Redo, after Ctrl+Shift+Z
// only Undo again. An enabled entry's text is drawn dark, a disabled one's
// grey.
TEST_F(ProjectWindowOnX11, UndoAndRedoInTheEditMenuFollowTheHistory)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(keyTo(window, "ctrl+plus"));
    const std::string dialog = findWindow("Add Track");
    ASSERT_FALSE(dialog.empty()) << "the add-track dialog";
    ASSERT_TRUE(addTrackPresetsShown(dialog)) << "the dialog's presets";
    ASSERT_TRUE(clickAt(dialog, WindowSpot{40, 36}, 2));
    ASSERT_TRUE(waitUntilGone("Add Track"));

    // Whether the entry in the menu's row (Undo 0, Redo 1) is drawn enabled.
    auto enabledRows = [&](bool& undo, bool& redo)
    {
        // A synchronous move waits for the pointer to move: it must not be there already.
        runWithDisplay(display(), "xdotool mousemove 0 0");
        if (!clickAt(window, kEditTitle)) return false;
        const std::string popup = findWindow("Edit");
        if (popup.empty()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Platform::Image shot;
        const bool grabbed = QuivraTesting::grabWindow(display(), std::stoul(popup), shot);
        if (!escapeUntilGone("Edit") || !grabbed) return false;
        auto darkest = [&](int top)
        {
            int dark = 255;
            for (int y = top; y < top + 13 && y < shot.getHeight(); ++y)
                for (int x = 5; x < 100 && x < shot.getWidth(); ++x)
                {
                    const uint32_t p = shot.getPixel(x, y);
                    dark = std::min<int>(dark, int(((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255)) / 3);
                }
            return dark;
        };
        undo = darkest(2) < 80;
        redo = darkest(18) < 80;
        return true;
    };
    struct Step
    {
        const char* key;
        bool undo, redo;
    };
    const Step steps[] = {{nullptr, true, false}, {"ctrl+z", false, true}, {"ctrl+shift+z", true, false}};
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.key ? step.key : "a track added");
        if (step.key) ASSERT_TRUE(keyTo(window, step.key));
        bool undo = false, redo = false;
        ASSERT_TRUE(enabledRows(undo, redo));
        EXPECT_EQ(undo, step.undo);
        EXPECT_EQ(redo, step.redo);
    }
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

TEST_F(ProjectWindowOnX11, CtrlSSavesThroughTheNamePromptAndShiftCtrlSSavesANewVersion)
{
    const std::string projects = temp.at("home/Documents/Quivra Projects");
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(keyTo(window, "ctrl+s"));
    const std::string prompt = findWindow("Save Project");
    ASSERT_FALSE(prompt.empty()) << "the name prompt of an untitled project";
    ASSERT_EQ(runWithDisplay(display(), "xdotool windowfocus --sync " + prompt + " type --delay 20 'Song'"),
              0);
    ASSERT_EQ(runWithDisplay(display(), "xdotool key --clearmodifiers Return"), 0);
    const std::string saved = findWindow("Song");
    ASSERT_FALSE(saved.empty()) << "the window takes the project's name";
    EXPECT_TRUE(std::filesystem::is_regular_file(projects + "/Song/Song.veltraxon-project"));

    ASSERT_TRUE(keyTo(saved, "shift+ctrl+s"));
    const std::string version = findWindow("Save Project");
    ASSERT_FALSE(version.empty()) << "the prompt for the new version's name";
    ASSERT_EQ(
        runWithDisplay(display(), "xdotool windowfocus --sync " + version + " key --clearmodifiers Return"),
        0);
    const std::string second = findWindow("Song 2");
    ASSERT_FALSE(second.empty()) << "the suggested name is taken and the window follows it";
    EXPECT_TRUE(std::filesystem::is_regular_file(projects + "/Song/Song 2.veltraxon-project"));
    EXPECT_TRUE(std::filesystem::is_regular_file(projects + "/Song/Song.veltraxon-project"))
        << "the first version stays";
    quit(second);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

TEST_F(ProjectWindowOnX11, CtrlNOnAChangedProjectAsksFirstAndThenMakesANewProjectInTheWindow)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty());
    const std::vector<uint32_t> fresh = settledRow(window);
    ASSERT_FALSE(fresh.empty());

    // Automation shown and the transport moved, which a new project resets.
    ASSERT_TRUE(keyTo(window, "a"));
    ASSERT_TRUE(keyTo(window, "space"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    ASSERT_TRUE(keyTo(window, "space"));
    const std::vector<uint32_t> moved = rowOnce(window, fresh, false);
    ASSERT_NE(moved, fresh) << "the counters moved";
    // A tempo step changes the project.
    WindowSpot tempoUp{};
    ASSERT_TRUE(tempoUpArrow(tempoUp)) << "the tempo box in the program's skin";
    ASSERT_TRUE(clickAt(window, tempoUp));
    const std::vector<uint32_t> changed = rowOnce(window, fresh, false);
    ASSERT_NE(changed, fresh) << "the tempo box shows the new tempo";

    ASSERT_TRUE(keyTo(window, "ctrl+n"));
    std::string question = findNamelessWindow();
    ASSERT_FALSE(question.empty()) << "the save question";
    ASSERT_TRUE(answerQuestion(question, kCancelFromRight));
    EXPECT_EQ(settledRow(window), changed) << "Cancel keeps the project as it is";

    ASSERT_TRUE(keyTo(window, "ctrl+n"));
    question = findNamelessWindow();
    ASSERT_FALSE(question.empty()) << "asked again";
    ASSERT_TRUE(answerDontSave(question));
    EXPECT_EQ(rowOnce(window, fresh, true), fresh)
        << "a new project in the same window: start tempo, automation off, the transport at the start";
    EXPECT_FALSE(findWindow("Untitled").empty());
    std::string windows;
    ASSERT_EQ(runWithDisplay(display(), "xdotool search --onlyvisible --name '^Untitled'", &windows), 0);
    EXPECT_EQ(windows.find('\n'), windows.size() - 1) << "one project window: " << windows;
    quit(window);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

// A key command without a modifier reaches the table once no view took the
// key: Space starts the transport and stops it again. The Play button's look
// changes at once, so what shows the transport running is the position
// counters moving; what shows it stopped is the button drawn as before and
// the counters standing still.
TEST_F(ProjectWindowOnX11, SpaceStartsAndStopsTheTransport)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty());
    // Focused first, so that the stopped button is compared with a look drawn with the focus.
    ASSERT_EQ(runWithDisplay(display(), "xdotool windowfocus --sync " + window), 0);
    const std::vector<uint32_t> fresh = settledRow(window);
    ASSERT_FALSE(fresh.empty());
    ASSERT_TRUE(keyTo(window, "space"));
    const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
    bool moved = false;
    while (!moved && std::chrono::steady_clock::now() < end)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        moved = transportPart(transportRow(window), kCounters) != transportPart(fresh, kCounters);
    }
    ASSERT_TRUE(moved) << "the position counters moved";
    ASSERT_TRUE(keyTo(window, "space"));
    bool buttonBack = false;
    while (!buttonBack && std::chrono::steady_clock::now() < end)
    {
        buttonBack = transportPart(transportRow(window), kPlayButton) == transportPart(fresh, kPlayButton);
        if (!buttonBack) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(buttonBack) << "the Play button shows the transport stopped";
    // The counters' last drawing may follow the button's: still for a second.
    const std::vector<uint32_t> stopped = stillRow(window, std::chrono::seconds(1));
    EXPECT_NE(transportPart(stopped, kCounters), transportPart(fresh, kCounters)) << "stopped where it went";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(transportRow(window), stopped) << "and stands still once stopped";
    quit(window);
}

} // namespace
