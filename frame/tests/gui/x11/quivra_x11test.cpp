// The program itself on an X server of its own: its first window appears,
// carries its names, looks as reviewed, and the program ends cleanly on
// Ctrl+Q, on SIGTERM and when its last window is closed.

#include "platform/imageio/image.h"
#include "programondisplay.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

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
    ASSERT_FALSE(window.empty()) << "xdotool (./dev deps installs it) found no window titled Quivra";
    EXPECT_TRUE(openOptionsSeen) << "a first start offers the open options";
    std::string classes;
    ASSERT_EQ(runWithDisplay(server->getDisplayName(), "xprop -id " + window + " WM_CLASS", &classes), 0);
    EXPECT_NE(classes.find("\"Quivra\""), std::string::npos) << classes;
    EXPECT_NE(classes.find("\"quivra\""), std::string::npos) << classes;

    // Drawn once the loop has run a little.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Platform::Image shot;
    ASSERT_TRUE(QuivraTesting::grabWindow(server->getDisplayName(), std::stoul(window), shot));
    EXPECT_EQ(QuivraTesting::compareWithReference(shot, QUIVRA_GUI_TEST_DATA, "program-first-window"), "");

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

// At the first start the open options stand alone: closing them as the
// window manager does, without a choice, quits as their Quit button does.
TEST_F(ProgramOnX11, ClosingTheOpenOptionsAtStartEndsTheProgram)
{
    start();
    std::string options;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (options.empty() && std::chrono::steady_clock::now() < end)
    {
        if (runWithDisplay(server->getDisplayName(),
                           "xdotool search --onlyvisible --name '^Quivra Open Document Options$'", &options) != 0)
            options.clear();
        if (options.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(options.empty()) << "a first start offers the open options";
    ASSERT_TRUE(QuivraTesting::sendCloseRequest(server->getDisplayName(),
                                                std::stoul(options.substr(0, options.find('\n')))));
    EXPECT_EQ(waitForExit(), 0) << "closing the open options at start quits with status 0";
}

// Without a window manager to hand out the focus, the open options take the
// keyboard themselves: Return typed to whatever has the focus, the pointer far
// from the dialog, takes their default ("New Project" at a first start); the
// project window then takes it for Ctrl+Q.
TEST_F(ProgramOnX11, TheOpenOptionsTakeTheKeyboardFocusWhenTheyOpen)
{
    const std::string& display = server->getDisplayName();
    ASSERT_EQ(runWithDisplay(display, "xdotool mousemove --sync 0 0"), 0);
    start();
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
    const std::string options =
        waitFor("xdotool search --onlyvisible --name '^Quivra Open Document Options$'");
    ASSERT_FALSE(options.empty()) << "a first start offers the open options";
    EXPECT_EQ(waitFor("xdotool getwindowfocus", options), options) << "the dialog has the keyboard focus";
    std::string pointer;
    ASSERT_EQ(runWithDisplay(display, "xdotool getmouselocation --shell", &pointer), 0);
    EXPECT_NE(pointer.find("X=0\nY=0\n"), std::string::npos) << "the pointer stayed where it was: " << pointer;

    ASSERT_EQ(runWithDisplay(display, "xdotool key --clearmodifiers Return"), 0);
    const std::string window = waitFor("xdotool search --onlyvisible --name '^Quivra$'");
    ASSERT_FALSE(window.empty()) << "Return reached the dialog, whose default opens the project window";
    // The project window takes the keyboard in its turn: Ctrl+Q, typed the
    // same way, ends the program.
    EXPECT_EQ(waitFor("xdotool getwindowfocus", window), window) << "the project window has the keyboard focus";
    ASSERT_EQ(runWithDisplay(display, "xdotool key --clearmodifiers ctrl+q"), 0);
    EXPECT_EQ(waitForExit(), 0) << "Ctrl+Q reached the project window";
}

TEST_F(ProgramOnX11, SigtermEndsTheProgramCleanly)
{
    start();
    ASSERT_FALSE(findWindow().empty());
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(waitForExit(), 0);
}

} // namespace
