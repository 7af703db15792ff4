#pragma once
// The program itself started on the shared X server under openbox, as a
// user's session would start it: its home, settings, data and cache folders in a folder of the
// test's, the sanitizers' options passed on, and its standard error in a file
// the test can read; a test's JACK server is passed on; a mount table of the
// test's own. The process is killed if a test leaves it running.

#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace QuivraTesting
{

class ProgramOnDisplay : public testing::Test
{
protected:
    explicit ProgramOnDisplay(const char* folderStem) : temp(folderStem) {}

    void SetUp() override
    {
        std::string problem;
        server = XvfbServer::sharedManaged(&problem);
        ASSERT_NE(server, nullptr) << problem;
    }
    void TearDown() override
    {
        if (pid > 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    void start()
    {
        // The shared server keeps the pointer where an earlier test left it;
        // over the new window it would light controls up that no reference
        // shows. The screen's last corner lies outside the program's window.
        ASSERT_EQ(runWithDisplay(server->getDisplayName(), "xdotool mousemove 1279 1023"), 0);
        // A user's home exists and is writable (fontconfig keeps its cache there).
        for (const char* folder : {"home", "config", "data", "cache", "volumes/sys", "volumes/Disk"})
            std::filesystem::create_directories(temp.at(folder));
        // The machine's own mounts differ from machine to machine (and on CI).
        // The program sees the system as a read-only image, which is no drive
        // of its own (as on a live system), and one empty local disk without a
        // label, so the drives it lists are the same everywhere.
        ASSERT_TRUE(writeFile(temp.at("volumes/mountinfo"),
                              "22 1 0:20 / / ro,relatime - squashfs /dev/quivra-test-system ro\n"
                              "30 22 8:1 / " +
                                  temp.at("volumes/Disk") +
                                  " rw,relatime - ext4 /dev/quivra-test-disk rw\n"));
        std::vector<std::string> variables = {"DISPLAY=" + server->getDisplayName(),
                                              "HOME=" + temp.at("home"),
                                              "XDG_CONFIG_HOME=" + temp.at("config"),
                                              "XDG_DATA_HOME=" + temp.at("data"),
                                              "XDG_CACHE_HOME=" + temp.at("cache"),
                                              "TMPDIR=" + temp.at(""),
                                              "LC_ALL=C.UTF-8",
                                              "QUIVRA_VOLUME_SOURCES=" + temp.at("volumes")};
        // The leak check's own report of the suppressions it used is not the
        // program's output.
        std::string leakOptions = "LSAN_OPTIONS=print_suppressions=0";
        for (char** e = environ; *e; ++e)
            if (const std::string entry = *e; entry.rfind("LSAN_OPTIONS=", 0) == 0)
                leakOptions = entry + ":print_suppressions=0";
            else if (entry.rfind("ASAN_", 0) == 0 || entry.rfind("UBSAN_", 0) == 0 ||
                     entry.rfind("LSAN_", 0) == 0 || entry.rfind("PATH=", 0) == 0 ||
                     entry.rfind("JACK_", 0) == 0)
                variables.push_back(entry);
        variables.push_back(leakOptions);
        for (const std::string& added : addedVariables)
            variables.push_back(added);
        std::vector<char*> envp;
        for (std::string& v : variables)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string program = programPath;
        char* argv[] = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errorPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        int spawned = 0;
        {
            // Two processors, as on the smallest machine the tests run on:
            // the engine starts an audio worker for every processor it may
            // use, and on a large machine a dozen of them waking for every
            // block of an idle engine would take more time than the test.
            const NarrowedProcessors processors(2);
            spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
        }
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(spawned, 0);
    }
    // The window's picture once two shots 700 ms apart agree (but for a
    // default button's pulse) and `wanted` holds for it (a window rebuilds
    // after a click); false after a minute.
    template <class Wanted>
    bool settledShot(const std::string& window, Platform::Image& out, Wanted wanted)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Two pictures taken in turn into each other's memory (a shot of
        // the same size is written over).
        Platform::Image previous, shot;
        while (std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            if (!grabWindow(display(), std::stoul(window), shot)) continue;
            if (wanted(shot) && previous.getWidth() > 0 && samePixelsButThePulse(shot, previous))
            {
                out = std::move(shot);
                return true;
            }
            std::swap(previous, shot);
        }
        return false;
    }
    bool settledShot(const std::string& window, Platform::Image& out)
    {
        return settledShot(window, out, [](const Platform::Image&) { return true; });
    }
    // Compares `shot` of the window with the reference, taking the window
    // again while they differ, as long as a window may take to show (a
    // loaded machine draws a list's rows after the frame): the last
    // comparison's problem, empty once they match. `shot` ends as the last.
    std::string matchesReferenceSoon(const std::string& window, Platform::Image& shot,
                                     const std::string& folder, const std::string& name)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        for (;;)
        {
            std::string problem = compareWithReference(shot, folder, name);
            if (problem.empty() || std::chrono::steady_clock::now() > end) return problem;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            if (!grabWindow(display(), std::stoul(window), shot)) return problem;
        }
    }
    // The add-track dialog once its list shows the first preset below
    // " empty", settled: the presets come from the media database after the
    // dialog opened, and a double click before them may meet the list while
    // the query's answer replaces it.
    bool addTrackPresetsShown(const std::string& dialog)
    {
        Platform::Image shot;
        return settledShot(dialog, shot,
                           [](const Platform::Image& picture)
                           {
                               // The first preset's line, its name's place and a
                               // place of the line right of every name.
                               constexpr int kLine = 57, kLeft = 30, kRight = 120, kPlain = 250;
                               for (int y = kLine - 4; y <= kLine + 4 && y < picture.getHeight(); ++y)
                                   for (int x = kLeft; x < kRight && x < picture.getWidth(); ++x)
                                       if (picture.getPixel(x, y) != picture.getPixel(kPlain, y)) return true;
                               return false;
                           });
    }
    static bool samePixels(const Platform::Image& a, const Platform::Image& b)
    {
        return QuivraTesting::samePixels(a, b);
    }
    // A part of a shot, cut to what the shot holds.
    static Platform::Image cropShot(const Platform::Image& shot, int left, int top, int width, int height)
    {
        width = std::max(0, std::min(width, shot.getWidth() - left));
        height = std::max(0, std::min(height, shot.getHeight() - top));
        Platform::Image part;
        part.allocate(width, height);
        for (int y = 0; y < part.getHeight(); ++y)
            std::memcpy(part.getRow(y), shot.getRow(top + y) + size_t(left) * 4, size_t(part.getRowBytes()));
        return part;
    }
    // Whether findWindow met the open-options dialog on the way.
    bool openOptionsSeen = false;
    // What the program wrote on its standard error.
    std::string errorPath() { return temp.at("stderr.txt"); }
    // How long a window of the program may take to show: the debug tree's
    // program starts in seconds on a busy machine, a dialog in less.
    static constexpr std::chrono::seconds kWindowDeadline{60};
    // The program's window, waiting for it at most `deadline`; empty when
    // none came. The program starts into a new project, whose window
    // carries its name.
    std::string findWindow(const std::string& title = "Untitled",
                           std::chrono::steady_clock::duration deadline = kWindowDeadline)
    {
        ScreenChanges changes(display());
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < end)
        {
            std::string out;
            if (runWithDisplay(server->getDisplayName(),
                               "xdotool search --onlyvisible --name '^" + title + "$'", &out) == 0 &&
                !out.empty())
                return out.substr(0, out.find('\n'));
            // The start-up action first offers the open options; Return takes
            // its default, "New Project" while no project was opened before.
            std::string options;
            if (runWithDisplay(server->getDisplayName(),
                               "xdotool search --onlyvisible --name '^Quivra Open Document Options$'",
                               &options) == 0 &&
                !options.empty())
            {
                openOptionsSeen = true;
                runWithDisplay(server->getDisplayName(), "xdotool windowfocus --sync " +
                                                             options.substr(0, options.find('\n')) +
                                                             " key --clearmodifiers Return");
            }
            changes.pause();
        }
        return {};
    }
    const std::string& display() const { return server->getDisplayName(); }
    // The window's top left on the screen.
    bool origin(const std::string& window, int& x, int& y)
    {
        return QuivraTesting::windowOrigin(display(), std::strtoul(window.c_str(), nullptr, 10), x, y);
    }
    // Clicks (or double-clicks) the first button at a spot of the window
    // (anything with x and y in window coordinates).
    template <class Spot>
    bool clickAt(const std::string& window, Spot spot, int clicks = 1)
    {
        int x = 0, y = 0;
        if (!origin(window, x, y)) return false;
        return runWithDisplay(display(), "xdotool mousemove --sync " + std::to_string(x + spot.x) + " " +
                                             std::to_string(y + spot.y) + " click --repeat " +
                                             std::to_string(clicks) + " --delay 80 1") == 0;
    }
    // A key (xdotool's names, "ctrl+n") typed into the focused window.
    bool keyTo(const std::string& window, const std::string& key)
    {
        return runWithDisplay(display(),
                              "xdotool windowfocus --sync " + window + " key --clearmodifiers " + key) == 0;
    }
    // A visible window of the program without a name (the alerts), waiting
    // for it; empty when none came.
    std::string findNamelessWindow()
    {
        ScreenChanges changes(display());
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            if (std::string id = namelessWindow(); !id.empty()) return id;
            changes.pause();
        }
        return {};
    }
    // The visible windows of the program without a name now (the alerts,
    // the pop-up menus).
    std::vector<std::string> namelessWindows()
    {
        std::vector<std::string> found;
        std::string out;
        if (runWithDisplay(display(), "xdotool search --onlyvisible --classname quivra", &out) != 0)
            return found;
        std::istringstream ids(out);
        std::string id;
        while (std::getline(ids, id))
        {
            std::string name;
            if (windowName(display(), std::strtoul(id.c_str(), nullptr, 10), name) && name.empty())
                found.push_back(id);
        }
        return found;
    }
    // The first of them; empty when none.
    std::string namelessWindow()
    {
        const std::vector<std::string> found = namelessWindows();
        return found.empty() ? std::string() : found.front();
    }
    // The entry `downs` down from the top (or `downs` steps of another key
    // from where the menu opens, "Up") of the pop-up menu that `click`
    // opens, chosen by keys once the menu has the keyboard (a key typed
    // before goes to the window below), and the menu gone. The menu is a
    // nameless window the click brought: one shown before is a leftover. A
    // window still being built answers no click, and a menu that goes before
    // it takes the keyboard chose nothing: the click is given again, as long
    // as a window may take to show. A failure lists the nameless windows.
    ::testing::AssertionResult chooseFromMenu(const std::function<bool()>& click, int downs,
                                              const char* step = "Down")
    {
        const std::vector<std::string> before = namelessWindows();
        const auto brought = [&]
        {
            for (const std::string& id : namelessWindows())
                if (std::find(before.begin(), before.end(), id) == before.end()) return id;
            return std::string();
        };
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        std::string menu;
        bool grabbed = false;
        while (!grabbed && std::chrono::steady_clock::now() < end)
        {
            ScreenChanges changes(display());
            if (!click()) return ::testing::AssertionFailure() << "the click was not sent";
            menu.clear();
            // Time for the menu to come before the click is given again (a
            // menu maps its window on the root, which wakes the pause).
            const auto again = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (menu.empty() && std::chrono::steady_clock::now() < again)
            {
                changes.pause();
                menu = brought();
            }
            while (!menu.empty() && !grabbed && std::chrono::steady_clock::now() < end)
            {
                grabbed = waitForKeyboardGrab(display(), 1);
                if (!grabbed && !isViewable(display(), std::stoul(menu))) menu.clear();
            }
        }
        if (!grabbed)
        {
            std::string shown;
            for (const std::string& id : namelessWindows())
            {
                std::string geometry;
                runWithDisplay(display(), "xdotool getwindowgeometry " + id, &geometry);
                shown += "\n" + geometry;
            }
            return ::testing::AssertionFailure()
                   << (menu.empty() ? "no menu came" : "the menu took no keys") << "; nameless windows ("
                   << before.size() << " before the click):" << shown
                   << "\nthe program said: " << readFile(errorPath());
        }
        for (int i = 0; i < downs; ++i)
            if (!fakeKey(display(), step)) return ::testing::AssertionFailure() << "no " << step;
        if (!fakeKey(display(), "Return")) return ::testing::AssertionFailure() << "no Return";
        const auto gone = std::chrono::steady_clock::now() + kWindowDeadline;
        while (isViewable(display(), std::stoul(menu)))
        {
            if (std::chrono::steady_clock::now() > gone)
                return ::testing::AssertionFailure() << "the menu stayed";
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return ::testing::AssertionSuccess();
    }
    // Whether a visible window of that exact name exists now.
    bool windowShown(const std::string& title)
    {
        std::string out;
        return runWithDisplay(display(), "xdotool search --onlyvisible --name '^" + title + "$'", &out) ==
                   0 &&
               !out.empty();
    }
    // Waits until no visible window has that name, as long as a window may
    // take to show: a dialog of the debug program on a loaded machine takes
    // more than 10 s to go after the key that closes it.
    bool waitUntilGone(const std::string& title)
    {
        ScreenChanges changes(display());
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            if (!windowShown(title)) return true;
            changes.pause();
        }
        return false;
    }
    // Waits until the window has the keyboard focus, as long as a window may
    // take to show: a window draws itself inactive until the window manager
    // gives it the focus, so a picture taken earlier differs.
    bool waitForFocus(const std::string& window)
    {
        ScreenChanges changes(display());
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            std::string out;
            if (runWithDisplay(display(), "xdotool getwindowfocus", &out) == 0 &&
                out.substr(0, out.find('\n')) == window)
                return true;
            changes.pause();
        }
        return false;
    }
    // Types Escape until `shown` answers false, up to a window's deadline. A
    // menu maps its window before it grabs the keyboard, and a key typed in
    // between reaches the window below it: on a loaded machine the first
    // Escape may come too early, so it is typed again while the menu stays.
    bool escapeUntilGone(const std::function<bool()>& shown)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            if (runWithDisplay(display(), "xdotool key --clearmodifiers Escape") != 0) return false;
            ScreenChanges changes(display());
            const auto retry = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (std::chrono::steady_clock::now() < retry)
            {
                if (!shown()) return true;
                changes.pause();
            }
        }
        return !shown();
    }
    bool escapeUntilGone(const std::string& title)
    {
        return escapeUntilGone([&] { return windowShown(title); });
    }
    // Presses a button of the save question: its buttons stand from the
    // right, whatever the width the message (or a window manager's limits)
    // gave it, 30 up from its bottom. "Don't Save" is 162 pixels in from
    // the right side, "Cancel" 268.
    static constexpr int kDontSaveFromRight = 162;
    static constexpr int kCancelFromRight = 268;
    bool answerQuestion(const std::string& alert, int fromRight)
    {
        std::string out;
        if (runWithDisplay(display(), "xdotool getwindowgeometry --shell " + alert, &out) != 0) return false;
        int width = 0, height = 0;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line))
        {
            if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
            if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
        }
        if (width <= 0 || height <= 0) return false;
        struct
        {
            int x, y;
        } spot{width - fromRight, height - 30};
        return clickAt(alert, spot);
    }
    bool answerDontSave(const std::string& alert) { return answerQuestion(alert, kDontSaveFromRight); }
    // The exit status after a quit that may ask first: a save question that
    // shows meanwhile is answered "Don't Save", so that the project is left
    // unsaved. As long as a window may take to show: the debug program on a
    // busy machine takes more than 20 s to show the question and end. A click
    // that comes before the question takes clicks is lost, so it is given
    // again while the same question stays; a quit that asks nothing ends the
    // wait as soon as the program has ended.
    int waitForExitClosingAlert()
    {
        // The program's windows go as it ends: the end is a change too.
        ScreenChanges changes(display());
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        std::string answered;
        auto again = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < end)
        {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (std::chrono::steady_clock::now() >= again)
                if (const std::string alert = namelessWindow();
                    !alert.empty() && (answered.empty() || alert == answered) && answerDontSave(alert))
                {
                    answered = alert;
                    again = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                }
            changes.pause();
        }
        return -1;
    }
    // The exit status, waiting as long as a window may take to show (the
    // quit saves the settings); -1 when it did not end normally.
    int waitForExit()
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

    XvfbServer* server = nullptr;
    TempFolder temp;
    // "NAME=value" entries the program gets beside its own.
    std::vector<std::string> addedVariables;
    // The program started; a test may start a copy of it elsewhere.
    std::string programPath = QUIVRA_PROGRAM;
    pid_t pid = -1;
};

} // namespace QuivraTesting
