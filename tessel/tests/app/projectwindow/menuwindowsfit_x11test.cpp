// Every window the project window's menus open, under openbox as on a
// user's desktop: each entry that names a window ("...", "Setup") of each
// menu of the bar is chosen by clicks, and the window that comes must hold
// every control it laid out (its size and size hints against the record of
// its controls), must stand its OK and Cancel in one row, and must not open
// over the project window's menu bar. The save question that closing a
// changed project asks holds its three buttons, and its Cancel, clicked
// where it is laid out, keeps the project.

#include "tessel/tests/app/projectwindow/crossfadeprojectondisplay.h"
#include "tessel/tests/app/projectwindow/windowfit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Named: the test programs compile files together.
namespace MenuWindowsFitTest
{

using QuivraTesting::runWithDisplay;
using WindowFitTesting::RecordLine;

class MenuWindowsUnderOpenbox : public WindowFitTesting::UnderOpenbox<CrossfadeProjectTesting::CrossfadeProjectOnDisplay>
{
protected:
    MenuWindowsUnderOpenbox() : UnderOpenbox("menuwindowsfit", "Walk") {}

    // The program on a project with audio (the export has a range), its
    // window found; false when it did not come.
    bool startOnProject()
    {
        if (!writeProject() || !rememberProject()) return false;
        start();
        window = findWindow(projectName);
        return !window.empty();
    }
    // The program's visible windows now.
    std::set<std::string> windowsNow()
    {
        std::set<std::string> found;
        std::string out;
        if (runWithDisplay(display(), "xdotool search --onlyvisible --classname quivra", &out) != 0) return found;
        std::istringstream ids(out);
        for (std::string id; std::getline(ids, id);)
            if (!id.empty()) found.insert(id);
        return found;
    }
    std::string nameOf(const std::string& id)
    {
        std::string name;
        runWithDisplay(display(), "xdotool getwindowname " + id, &name);
        while (!name.empty() && name.back() == '\n')
            name.pop_back();
        return name;
    }
    // Whether the window is a pop-up menu (its type, as the manager sees it).
    bool isMenu(const std::string& id)
    {
        std::string type;
        runWithDisplay(display(), "xprop -id " + id + " _NET_WM_WINDOW_TYPE", &type);
        return type.find("_NET_WM_WINDOW_TYPE_POPUP_MENU") != std::string::npos;
    }
    // A window that was not there in `before` and is no menu, waiting for
    // one as long as a window may take to show; empty when none came.
    std::string newWindow(const std::set<std::string>& before)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            for (const std::string& id : windowsNow())
                if (!before.count(id) && !isMenu(id)) return id;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return {};
    }
    // The entries of a menu of the bar that open a window, read from its
    // drawn entries once it is open; the menu is closed again.
    std::vector<std::string> windowEntries(const std::string& menu)
    {
        std::vector<std::string> entries;
        RecordLine title;
        if (!waitForLine("menu", projectName, menu, title)) return entries;
        std::string popup;
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (popup.empty() && std::chrono::steady_clock::now() < end)
        {
            WindowFitTesting::clickInWindow(display(), window, title.box.centreX(), title.box.centreY());
            for (int wait = 0; wait < 40 && popup.empty(); ++wait)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                std::string found;
                if (runWithDisplay(display(), "xdotool search --onlyvisible --name '^" + menu + "$'", &found) == 0 &&
                    !found.empty())
                    popup = found.substr(0, found.find('\n'));
            }
        }
        if (popup.empty()) return entries;
        Platform::Image drawn;
        settledShot(popup, drawn);
        std::map<std::string, std::string> states;
        std::vector<std::string> order;
        for (const RecordLine& line : WindowFitTesting::readRecord(recordPath()))
            if (line.kind == "item" && line.window == menu)
            {
                if (!states.count(line.text)) order.push_back(line.text);
                states[line.text] = line.what;
            }
        for (const std::string& entry : order)
        {
            const bool named = (entry.size() > 3 && entry.compare(entry.size() - 3, 3, "...") == 0) ||
                               (entry.size() > 5 && entry.compare(entry.size() - 5, 5, "Setup") == 0);
            if (named && states[entry] == "enabled") entries.push_back(entry);
        }
        escapeUntilGone([&] { return QuivraTesting::isViewable(display(), std::stoul(popup)); });
        return entries;
    }
    // Closes a window as the manager's close does, and with Escape when it
    // stays (a dialog whose close asks its buttons).
    bool closeWindow(const std::string& id)
    {
        QuivraTesting::sendCloseRequest(display(), std::stoul(id));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end)
        {
            if (!QuivraTesting::isViewable(display(), std::stoul(id))) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return escapeUntilGone([&] { return QuivraTesting::isViewable(display(), std::stoul(id)); });
    }
    // Whether the window, its manager's frame included, lies over the
    // project window's menu bar.
    bool coversTheMenuBar(const std::string& id)
    {
        WindowFitTesting::ShownWindow shown, project;
        if (!WindowFitTesting::shownWindow(display(), id, shown) ||
            !WindowFitTesting::shownWindow(display(), window, project))
            return false;
        int barRight = 0, barBottom = 0;
        for (const RecordLine& line : WindowFitTesting::readRecord(recordPath()))
            if (line.kind == "menu" && line.window == projectName)
            {
                barRight = std::max(barRight, line.box.right);
                barBottom = std::max(barBottom, line.box.bottom);
            }
        // The frame's title bar stands above the content.
        std::string extents;
        runWithDisplay(display(), "xprop -id " + id + " _NET_FRAME_EXTENTS", &extents);
        int left = 0, right = 0, top = 0, bottom = 0;
        const std::size_t equals = extents.find('=');
        if (equals != std::string::npos)
            std::sscanf(extents.c_str() + equals + 1, " %d, %d, %d, %d", &left, &right, &top, &bottom);
        const int frameLeft = shown.x - left, frameTop = shown.y - top;
        const int frameRight = shown.x + shown.width + right, frameBottom = shown.y + shown.height + bottom;
        return frameLeft < project.x + barRight && frameRight > project.x && frameTop < project.y + barBottom &&
               frameBottom > project.y;
    }

    // Whether a window's OK and Cancel, when it has both, stand in one row
    // (the last place the record gives each, from byte `from` on).
    ::testing::AssertionResult okAndCancelInLine(const std::string& title, std::size_t from)
    {
        std::map<std::string, RecordLine> buttons;
        for (const RecordLine& line : WindowFitTesting::readRecord(recordPath(), from))
            if (line.kind == "view" && line.window == title && (line.text == "OK" || line.text == "Cancel"))
                buttons[line.text] = line;
        if (buttons.size() < 2) return ::testing::AssertionSuccess();
        const WindowFitTesting::Box ok = buttons["OK"].box, cancel = buttons["Cancel"].box;
        if (ok.top == cancel.top && ok.bottom == cancel.bottom) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "\"" << title << "\": OK at " << ok.left << "," << ok.top << " to " << ok.right << ","
               << ok.bottom << ", Cancel at " << cancel.left << "," << cancel.top << " to " << cancel.right
               << "," << cancel.bottom;
    }

    std::string window;
};

TEST_F(MenuWindowsUnderOpenbox, EveryWindowTheMenusOpenHoldsItsControlsAndLeavesTheMenuBarFree)
{
    ASSERT_TRUE(startOnProject()) << QuivraTesting::readFile(errorPath());
    std::vector<std::string> menus;
    {
        RecordLine first;
        ASSERT_TRUE(waitForLine("menu", projectName, "Project", first)) << "the bar's titles are not drawn";
        for (const RecordLine& line : WindowFitTesting::readRecord(recordPath()))
            if (line.kind == "menu" && line.window == projectName &&
                std::find(menus.begin(), menus.end(), line.text) == menus.end())
                menus.push_back(line.text);
    }
    int opened = 0;
    for (const std::string& menu : menus)
        for (const std::string& entry : windowEntries(menu))
        {
            SCOPED_TRACE(menu + " > " + entry);
            const std::set<std::string> before = windowsNow();
            const std::size_t from = WindowFitTesting::recordSize(recordPath());
            ASSERT_TRUE(chooseMenuEntry(window, projectName, menu, entry));
            const std::string shown = newWindow(before);
            if (shown.empty())
            {
                ADD_FAILURE() << "no window came";
                continue;
            }
            ++opened;
            const std::string title = nameOf(shown);
            RecordLine size;
            EXPECT_TRUE(waitForLine("window", title, "", size)) << "\"" << title << "\" never drew";
            Platform::Image settled;
            EXPECT_TRUE(settledShot(shown, settled));
            EXPECT_TRUE(WindowFitTesting::holdsItsControls(display(), shown, title, recordPath(), from));
            EXPECT_TRUE(okAndCancelInLine(title, from));
            EXPECT_FALSE(coversTheMenuBar(shown)) << "\"" << title << "\" opened over the menu bar";
            EXPECT_TRUE(closeWindow(shown)) << "\"" << title << "\" stayed";
            // What the window left open (a question it asked) goes too.
            for (const std::string& id : windowsNow())
                if (!before.count(id) && !isMenu(id)) closeWindow(id);
        }
    EXPECT_GE(opened, 10) << "the walk opened too few windows to tell";
}

TEST_F(MenuWindowsUnderOpenbox, TheSaveQuestionHoldsItsButtonsAndItsCancelKeepsTheProject)
{
    ASSERT_TRUE(startOnProject()) << QuivraTesting::readFile(errorPath());
    // A change: a track added through the tool bar's "Add Track".
    RecordLine addTrack;
    ASSERT_TRUE(waitForLine("view", projectName, "Add Track", addTrack));
    ASSERT_TRUE(WindowFitTesting::clickInWindow(display(), window, addTrack.box.centreX(), addTrack.box.centreY()));
    const std::string dialog = findWindow("Add Track");
    ASSERT_FALSE(dialog.empty());
    ASSERT_TRUE(addTrackPresetsShown(dialog));
    ASSERT_TRUE(keyTo(dialog, "Down"));
    ASSERT_TRUE(keyTo(dialog, "Return"));
    ASSERT_TRUE(waitUntilGone("Add Track"));

    const std::set<std::string> before = windowsNow();
    const std::size_t from = WindowFitTesting::recordSize(recordPath());
    ASSERT_TRUE(chooseMenuEntry(window, projectName, "Window", "Close"));
    const std::string question = newWindow(before);
    ASSERT_FALSE(question.empty()) << "no save question";
    ASSERT_EQ(nameOf(question), "");
    RecordLine cancel;
    ASSERT_TRUE(waitForLine("view", "", "Cancel", cancel, from));
    Platform::Image settled;
    ASSERT_TRUE(settledShot(question, settled));
    EXPECT_TRUE(WindowFitTesting::holdsItsControls(display(), question, "", recordPath(), from));
    for (const char* button : {"Save", "Don't Save"})
    {
        RecordLine line;
        EXPECT_TRUE(waitForLine("view", "", button, line, from)) << button;
    }
    ASSERT_TRUE(WindowFitTesting::clickInWindow(display(), question, cancel.box.centreX(), cancel.box.centreY()));
    const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
    while (QuivraTesting::isViewable(display(), std::stoul(question)) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(QuivraTesting::isViewable(display(), std::stoul(question))) << "Cancel did not answer";
    EXPECT_TRUE(windowShown(projectName)) << "Cancel closed the project";
}

} // namespace MenuWindowsFitTest
