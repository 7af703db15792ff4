// The program itself on an X server of its own: its first window appears,
// carries its names, looks as reviewed, and the program ends cleanly on
// Ctrl+Q, on SIGTERM and when its last window is closed.

#include "platform/imageio/image.h"
#include "platform/threads/spinwait.h"
#include "programondisplay.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <poll.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>
#include <sys/un.h>
#include <sys/socket.h>

namespace
{

using QuivraTesting::runWithDisplay;

class ProgramOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    ProgramOnX11() : ProgramOnDisplay("program") {}
};

TEST_F(ProgramOnX11, TheFirstWindowAppearsWithItsNamesAndCtrlQEndsTheProgram)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << "xdotool (./dev deps installs it) found no window titled Untitled";
    EXPECT_FALSE(openOptionsSeen) << "the start opens a new project itself, without asking";
    std::string classes;
    ASSERT_EQ(runWithDisplay(server->getDisplayName(), "xprop -id " + window + " WM_CLASS", &classes), 0);
    EXPECT_NE(classes.find("\"Quivra\""), std::string::npos) << classes;
    EXPECT_NE(classes.find("\"quivra\""), std::string::npos) << classes;

    // The project window's menu bar and transport row. The lower zone shows
    // the recording time left on the disk, which changes from run to run.
    // A mapped window is drawn in the passes that follow, later on a busy
    // machine: shots are taken until one matches or 20 s pass. How wide the
    // window is the window manager decides: the band's left part, which holds
    // every title and control of both rows.
    constexpr int32_t kTopBand = 56;
    constexpr int32_t kBandWidth = 1275;
    std::string problem = "no picture of the window";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Platform::Image shot;
        if (!QuivraTesting::grabWindow(server->getDisplayName(), std::stoul(window), shot) ||
            shot.getHeight() < kTopBand || shot.getWidth() < kBandWidth)
            continue;
        Platform::Image top;
        ASSERT_TRUE(top.allocate(kBandWidth, kTopBand));
        for (int32_t y = 0; y < kTopBand; ++y)
            for (int32_t x = 0; x < kBandWidth; ++x)
                top.setPixel(x, y, shot.getPixel(x, y));
        problem = QuivraTesting::compareWithReference(top, QUIVRA_GUI_TEST_DATA, "program-first-window");
    } while (!problem.empty() && std::chrono::steady_clock::now() < end);
    EXPECT_EQ(problem, "");

    ASSERT_EQ(runWithDisplay(server->getDisplayName(),
                             "xdotool windowfocus --sync " + window + " key --clearmodifiers ctrl+q"),
              0);
    EXPECT_EQ(waitForExit(), 0) << "Ctrl+Q ends the program with status 0";
}

TEST_F(ProgramOnX11, ClosingItsOnlyWindowAsTheWindowManagerDoesEndsTheProgram)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(QuivraTesting::sendCloseRequest(server->getDisplayName(), std::stoul(window)));
    EXPECT_EQ(waitForExit(), 0) << "the last window closed: the program quits with status 0";
}

// A last project that is gone: the start forgets it and opens a new project,
// asking nothing; the next start remembers none, and the other settings stay.
TEST_F(ProgramOnX11, ALastProjectThatIsGoneStartsIntoANewProject)
{
    const std::string settings = temp.at("config/Quivra 2");
    ASSERT_TRUE(QuivraTesting::writeFile(
        settings + "/Defaults.xml",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><Defaults><list name=\"Entries\" type=\"obj\">"
        "<obj class=\"FDefaults\" ID=\"1\"><string name=\"Group\" value=\"Application\"/><member "
        "name=\"Values\">"
        "<obj class=\"FNPath\" name=\"LastPath\" ID=\"2\"><string name=\"Name\" value=\"Gone.qproj\" "
        "wide=\"true\"/>"
        "<string name=\"Path\" value=\"" +
            temp.at("Gone") +
            "/\" wide=\"true\"/><int name=\"PathType\" value=\"2\"/></obj>"
            "<int name=\"Was Running\" value=\"1\"/><int name=\"Show Tips\" "
            "value=\"0\"/></member></obj></list>"
            "</Defaults>"));
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << "a new project's window";
    EXPECT_FALSE(openOptionsSeen);
    ASSERT_EQ(runWithDisplay(server->getDisplayName(),
                             "xdotool windowfocus --sync " + window + " key --clearmodifiers ctrl+q"),
              0);
    EXPECT_EQ(waitForExit(), 0);
    const std::string stored = QuivraTesting::readFile(settings + "/Defaults.xml");
    EXPECT_NE(stored.find("<int name=\"Show Tips\" value=\"0\"/>"), std::string::npos)
        << "the settings were read and stored again: " << stored;
    EXPECT_EQ(stored.find("Gone.qproj"), std::string::npos) << "the gone project is forgotten: " << stored;
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

// A last project that cannot be read: the alert says so, and once it is
// answered the program goes on into a new project.
TEST_F(ProgramOnX11, ALastProjectThatCannotBeReadIsReportedAndANewProjectOpens)
{
    const std::string settings = temp.at("config/Quivra 2");
    const std::string folder = temp.at("Broken");
    ASSERT_TRUE(QuivraTesting::writeFile(folder + "/Broken.veltraxon-project", "not a project at all"));
    ASSERT_TRUE(QuivraTesting::writeFile(
        settings + "/Defaults.xml",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><Defaults><list name=\"Entries\" type=\"obj\">"
        "<obj class=\"FDefaults\" ID=\"1\"><string name=\"Group\" value=\"Application\"/><member "
        "name=\"Values\">"
        "<obj class=\"FNPath\" name=\"LastPath\" ID=\"2\">"
        "<string name=\"Name\" value=\"Broken.veltraxon-project\" wide=\"true\"/>"
        "<string name=\"Path\" value=\"" +
            folder +
            "/\" wide=\"true\"/><int name=\"PathType\" value=\"2\"/></obj>"
            "<int name=\"Was Running\" value=\"1\"/></member></obj></list></Defaults>"));
    start();
    const std::string alert = findNamelessWindow();
    ASSERT_FALSE(alert.empty()) << "an alert for the project that cannot be read";
    // It names the file (its picture as reviewed); drawn once the loop has run a little.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Platform::Image shot;
    ASSERT_TRUE(QuivraTesting::grabWindow(server->getDisplayName(), std::stoul(alert), shot));
    // The default button pulses by the program's clock from its attachment:
    // its first picture is lit as far as the draw came late, which a picture
    // cannot hold. Its rectangle is painted over here and in the reference.
    for (int32_t y = 128; y < std::min<int32_t>(154, shot.getHeight()); ++y)
        for (int32_t x = 432; x < std::min<int32_t>(518, shot.getWidth()); ++x)
            shot.setPixel(x, y, 0xFFFFFFFF);
    EXPECT_EQ(QuivraTesting::compareWithReference(shot, QUIVRA_GUI_TEST_DATA, "program-unreadable-project"),
              "");
    EXPECT_FALSE(windowShown("Untitled")) << "the new project waits for the answer";
    ASSERT_TRUE(keyTo(alert, "Return"));
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << "a new project's window after the alert";
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_EQ(QuivraTesting::readFile(folder + "/Broken.veltraxon-project"), "not a project at all")
        << "the file is left as it was";
}

// Without a window manager to hand out the focus, the project window takes
// the keyboard itself when it opens, the pointer far from it: Ctrl+Q, typed
// to whatever has the focus, ends the program.
TEST_F(ProgramOnX11, TheProjectWindowTakesTheKeyboardFocusWhenItOpens)
{
    const std::string& display = server->getDisplayName();
    start(); // leaves the pointer in the screen's last corner
    auto waitFor = [&](const std::string& command, const std::string& wanted = std::string())
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string out;
        while (std::chrono::steady_clock::now() < end)
        {
            if (runWithDisplay(display, command, &out) == 0 && !out.empty())
            {
                out = out.substr(0, out.find('\n'));
                if (wanted.empty() || out == wanted) return out;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::string();
    };
    const std::string window = waitFor("xdotool search --onlyvisible --name '^Untitled$'");
    ASSERT_FALSE(window.empty()) << "the new project's window";
    EXPECT_EQ(waitFor("xdotool getwindowfocus", window), window)
        << "the project window has the keyboard focus";
    // The start put it at the screen's last corner.
    std::string pointer, screen;
    ASSERT_EQ(runWithDisplay(display, "xdotool getmouselocation --shell", &pointer), 0);
    ASSERT_EQ(runWithDisplay(display, "xdotool getdisplaygeometry", &screen), 0);
    int width = 0, height = 0;
    ASSERT_EQ(std::sscanf(screen.c_str(), "%d %d", &width, &height), 2) << screen;
    EXPECT_NE(pointer.find("X=" + std::to_string(width - 1) + "\nY=" + std::to_string(height - 1) + "\n"),
              std::string::npos)
        << "the pointer stayed where it was: " << pointer;
    ASSERT_EQ(runWithDisplay(display, "xdotool key --clearmodifiers ctrl+q"), 0);
    EXPECT_EQ(waitForExit(), 0) << "Ctrl+Q reached the project window";
}

// A user's first session: Ctrl+S asks for the new project's name, Escape
// saves nothing, a typed name saves it into a folder of that name and the
// window takes the name; Ctrl+Q ends the program, and the next start opens the
// project again in a window of its name.
TEST_F(ProgramOnX11, AProjectSavedUnderATypedNameOpensAgainAtTheNextStart)
{
    const std::string& display = server->getDisplayName();
    const std::string projects = temp.at("home/Documents/Quivra Projects");
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_EQ(
        runWithDisplay(display, "xdotool windowfocus --sync " + window + " key --clearmodifiers ctrl+s"), 0);
    std::string prompt = findWindow("Save Project");
    ASSERT_FALSE(prompt.empty()) << "the name prompt";
    ASSERT_EQ(
        runWithDisplay(display, "xdotool windowfocus --sync " + prompt + " key --clearmodifiers Escape"), 0);
    // Else the search below may still meet the prompt that is closing.
    ASSERT_TRUE(waitUntilGone("Save Project"));
    ASSERT_FALSE(findWindow("Untitled").empty());
    EXPECT_TRUE(std::filesystem::is_directory(projects + "/Untitled")) << "nothing saved, nothing renamed";

    ASSERT_EQ(
        runWithDisplay(display, "xdotool windowfocus --sync " + window + " key --clearmodifiers ctrl+s"), 0);
    prompt = findWindow("Save Project");
    ASSERT_FALSE(prompt.empty());
    ASSERT_EQ(runWithDisplay(display, "xdotool windowfocus --sync " + prompt + " type --delay 20 'My Song'"),
              0);
    ASSERT_EQ(runWithDisplay(display, "xdotool key --clearmodifiers Return"), 0);
    const std::string saved = findWindow("My Song");
    ASSERT_FALSE(saved.empty()) << "the window takes the project's name";
    EXPECT_TRUE(std::filesystem::is_regular_file(projects + "/My Song/My Song.veltraxon-project"));
    EXPECT_FALSE(std::filesystem::exists(projects + "/Untitled"));
    ASSERT_EQ(runWithDisplay(display, "xdotool windowfocus --sync " + saved + " key --clearmodifiers ctrl+q"),
              0);
    EXPECT_EQ(waitForExit(), 0);

    start();
    const std::string again = findWindow("My Song");
    ASSERT_FALSE(again.empty()) << "the last project opens at the next start";
    ASSERT_EQ(runWithDisplay(display, "xdotool windowfocus --sync " + again + " key --clearmodifiers ctrl+q"),
              0);
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

// The program the tests start runs on two processors, and its engine starts
// one audio worker for each processor it may use but the driver's one.
TEST_F(ProgramOnX11, TheEngineStartsAWorkerForEachProcessorTheProgramMayUseButOne)
{
    start();
    ASSERT_FALSE(findWindow().empty());
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(pid, sizeof(allowed), &allowed), 0);
    const int processors = std::min(2, static_cast<int>(Platform::usableProcessorCount()));
    EXPECT_EQ(CPU_COUNT(&allowed), processors);
    const auto workers = [this]
    {
        int count = 0;
        for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task"))
            if (QuivraTesting::readFile(task.path() / "comm").rfind("Qeb Audio Proc", 0) == 0) ++count;
        return count;
    };
    // The engine may come up just after the window.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (workers() != processors - 1 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(workers(), processors - 1);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(waitForExit(), 0);
}

// The program on a screen wider and taller than 1280 by 1024, an X server
// of its own.
class ProgramOnAWideScreen : public QuivraTesting::ProgramOnDisplay
{
protected:
    ProgramOnAWideScreen() : ProgramOnDisplay("widescreen") {}
    void SetUp() override
    {
        ProgramOnDisplay::SetUp();
        const std::string problem = wide.start({"-screen", "0", "1600x1200x24"});
        ASSERT_EQ(problem, "");
        ASSERT_EQ(QuivraTesting::startWindowManager(manager, wide.getDisplayName()), "");
        server = &wide;
    }
    void TearDown() override
    {
        ProgramOnDisplay::TearDown();
        manager.stop();
        wide.stop();
    }
    QuivraTesting::XvfbServer wide;
    QuivraTesting::DisplayProgram manager;
};

// The first start shows the project window as large as the screen lets it
// be, and nothing keeps a window manager from making it larger up to the
// screen's size.
TEST_F(ProgramOnAWideScreen, TheProjectWindowMayBeAsLargeAsTheScreen)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty());
    std::string hints;
    ASSERT_EQ(runWithDisplay(display(), "xprop -id " + window + " WM_NORMAL_HINTS", &hints), 0);
    const std::string maximum = "program specified maximum size: ";
    if (const size_t at = hints.find(maximum); at != std::string::npos)
    {
        int width = 0, height = 0;
        ASSERT_EQ(std::sscanf(hints.c_str() + at + maximum.size(), "%d by %d", &width, &height), 2) << hints;
        EXPECT_GE(width, 1600) << hints;
        EXPECT_GE(height, 1200) << hints;
    }
    // The window maps at its own size and is zoomed to the screen after, its
    // size and place in steps of their own: on a busy machine the geometry
    // is read until the zoom came and the window lies on the screen.
    int x = 0, y = 0, width = 0, height = 0;
    std::string geometry;
    const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
    bool first = true;
    do
    {
        if (!first) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        first = false;
        ASSERT_TRUE(origin(window, x, y));
        ASSERT_EQ(runWithDisplay(display(), "xdotool getwindowgeometry --shell " + window, &geometry), 0);
        for (const char* key : {"WIDTH=", "HEIGHT="})
            if (const size_t at = geometry.find(key); at != std::string::npos)
                (key[0] == 'W' ? width : height) = std::stoi(geometry.substr(at + std::strlen(key)));
    } while ((width <= 1280 || x + width > 1600 || y + height > 1200) && std::chrono::steady_clock::now() < end);
    EXPECT_GT(width, 1280) << "the first start fills the screen's width: " << geometry;
    EXPECT_LE(x + width, 1600) << geometry;
    EXPECT_LE(y + height, 1200) << "and lies on the screen: " << geometry;
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
}

// Idle with the null device, the program leaves the sound servers alone:
// nothing probes them while no device of theirs is open. A sound server's
// socket stands in for a PulseAudio server: the list made at the start
// connects to it, and before, a probe every second did again (with a thread
// of the server's library each time).
TEST_F(ProgramOnX11, TheIdleProgramProbesNoSoundServer)
{
    const std::string socketPath = temp.at("pulse-native");
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 16), 0);
    // Every connection is taken and dropped at once (no server answers, so
    // the client gives up at once), and counted.
    std::atomic<int> connected{0};
    std::atomic<bool> stopTaking{false};
    std::thread taking(
        [&]
        {
            while (!stopTaking.load())
            {
                pollfd waiting{listener, POLLIN, 0};
                if (poll(&waiting, 1, 100) <= 0) continue;
                for (int client; (client = accept(listener, nullptr, nullptr)) >= 0;)
                {
                    close(client);
                    connected.fetch_add(1);
                }
            }
        });
    struct Joined
    {
        std::atomic<bool>& stop;
        std::thread& thread;
        int listener;
        ~Joined()
        {
            stop.store(true);
            thread.join();
            close(listener);
        }
    } joined{stopTaking, taking, listener};
    int seen = 0;
    auto connections = [&]
    {
        const int now = connected.load();
        const int added = now - seen;
        seen = now;
        return added;
    };
    addedVariables.push_back("PULSE_SERVER=unix:" + socketPath);
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty());
    // The start's own listing is over once no connection came for two
    // seconds (waited for up to 20 s: a program that probes on never settles).
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (auto since = std::chrono::steady_clock::now();
         std::chrono::steady_clock::now() - since < std::chrono::seconds(2) &&
         std::chrono::steady_clock::now() < limit;)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (connections() > 0) since = std::chrono::steady_clock::now();
    }
    // A probe a second would connect within three.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(connections(), 0) << "the idle program probed the sound server";
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
}

TEST_F(ProgramOnX11, SigtermEndsTheProgramCleanly)
{
    start();
    ASSERT_FALSE(findWindow().empty());
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(waitForExit(), 0);
}

} // namespace
