// The Xvfb harness's xdotool commands: a move to where the pointer stands
// goes without its --sync, which would wait 15 s for a move that never
// comes; every other move keeps it. And how the harness runs commands and
// reads window names.

#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>

TEST(XvfbHarnessTest, AMoveToWhereThePointerStandsGoesWithoutItsSyncAndEveryOtherKeepsIt)
{
    struct Case
    {
        const char* what;
        const char* command;
        const char* run;
    };
    // The pointer stands at (100, 259) on a screen of 1275 × 1018.
    const Case cases[] = {
        {"a second click at one spot", "xdotool mousemove --sync 100 259 click 3",
         "xdotool mousemove 100 259 click 3"},
        {"a click elsewhere", "xdotool mousemove --sync 101 259 click 1",
         "xdotool mousemove --sync 101 259 click 1"},
        {"a move off the diagonal", "xdotool mousemove --sync 259 100", "xdotool mousemove --sync 259 100"},
        {"a chain's second move to where its first went",
         "xdotool mousemove --sync 120 300 mousedown 1 mousemove --sync 120 300 mouseup 1",
         "xdotool mousemove --sync 120 300 mousedown 1 mousemove 120 300 mouseup 1"},
        {"a chain back to the start", "xdotool mousemove --sync 120 300 mousemove --sync 100 259",
         "xdotool mousemove --sync 120 300 mousemove --sync 100 259"},
        {"a focus's own sync before the move",
         "xdotool windowfocus --sync 4194327 mousemove --sync 100 259 click 1",
         "xdotool windowfocus --sync 4194327 mousemove 100 259 click 1"},
        {"a move past the screen's corner, then to the corner",
         "xdotool mousemove --sync 1279 1023 mousemove --sync 1274 1017",
         "xdotool mousemove --sync 1279 1023 mousemove 1274 1017"},
        {"after a relative move the point is unknown",
         "xdotool mousemove_relative 5 0 mousemove --sync 100 259",
         "xdotool mousemove_relative 5 0 mousemove --sync 100 259"},
        {"a window's coordinates are not the screen's", "xdotool mousemove --window 42 --sync 100 259",
         "xdotool mousemove --window 42 --sync 100 259"},
        {"after a window-relative move the point is unknown",
         "xdotool mousemove --window 42 10 10 mousemove --sync 100 259",
         "xdotool mousemove --window 42 10 10 mousemove --sync 100 259"},
        {"a shell's words are left alone", "xdotool mousemove --sync 100 259 && xdotool click 1",
         "xdotool mousemove --sync 100 259 && xdotool click 1"},
        {"another program", "xprop -root", "xprop -root"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuivraTesting::withoutIdleSyncs(c.command, 100, 259, 1275, 1018), c.run) << c.what;
}

// Commands run with the display in their environment, what they print on
// either stream read back and their exit status returned as the shell gave
// it; the shell's own words (quotes, a chain, a pipe) keep their meaning.
TEST(XvfbHarnessTest, ACommandRunsWithTheDisplayAndGivesBackItsOutputAndStatus)
{
    struct Case
    {
        const char* what;
        const char* command;
        const char* output;
        int status;
    };
    const Case cases[] = {
        {"the display", "echo \"$DISPLAY\"", ":4711\n", 0},
        {"quoted words", "printf '%s|' 'a b' \"c'd\"", "a b|c'd|", 0},
        {"the error stream", "{ echo out; echo err >&2; }", "out\nerr\n", 0},
        {"a failure's status", "echo half; exit 3", "half\n", 3},
        {"a pipe", "printf 'x\\ny\\n' | wc -l", "2\n", 0},
        {"a signal", "kill -TERM $$", "", 128 + 15},
        {"no output", "true", "", 0},
    };
    for (const Case& c : cases)
    {
        std::string output = "left over";
        EXPECT_EQ(QuivraTesting::runWithDisplay(":4711", c.command, &output), c.status) << c.what;
        EXPECT_EQ(output, c.output) << c.what;
    }
    // More than one read's worth comes back whole.
    std::string output;
    EXPECT_EQ(QuivraTesting::runWithDisplay(":4711", "head -c 100000 /dev/zero | tr '\\0' x", &output), 0);
    EXPECT_EQ(output, std::string(100000, 'x'));
}

// The window names the harness reads itself: the manager's UTF-8 name before
// the old one, the old one alone, no name at all, and a window gone.
TEST(XvfbHarnessTest, AWindowsNameIsItsUtf8NameElseItsOldNameAndAGoneWindowHasNone)
{
    std::string problem;
    QuivraTesting::XvfbServer* server = QuivraTesting::XvfbServer::shared(&problem);
    ASSERT_NE(server, nullptr) << problem;
    ::Display* connection = XOpenDisplay(server->getDisplayName().c_str());
    ASSERT_NE(connection, nullptr);
    const auto window = [&]
    { return XCreateSimpleWindow(connection, DefaultRootWindow(connection), 0, 0, 10, 10, 0, 0, 0); };
    const Window both = window(), old = window(), none = window(), gone = window();
    const Atom utf8 = XInternAtom(connection, "UTF8_STRING", False);
    const std::string newName = "Mix \xC3\xBC", oldName = "Mix u";
    XChangeProperty(connection, both, XInternAtom(connection, "_NET_WM_NAME", False), utf8, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(newName.data()),
                    int(newName.size()));
    XStoreName(connection, both, oldName.c_str());
    XStoreName(connection, old, oldName.c_str());
    XDestroyWindow(connection, gone);
    XSync(connection, False);

    std::string name = "left over";
    EXPECT_TRUE(QuivraTesting::windowName(server->getDisplayName(), both, name));
    EXPECT_EQ(name, newName);
    EXPECT_TRUE(QuivraTesting::windowName(server->getDisplayName(), old, name));
    EXPECT_EQ(name, oldName);
    EXPECT_TRUE(QuivraTesting::windowName(server->getDisplayName(), none, name));
    EXPECT_EQ(name, "");
    EXPECT_FALSE(QuivraTesting::windowName(server->getDisplayName(), gone, name));
    XDestroyWindow(connection, both);
    XDestroyWindow(connection, old);
    XDestroyWindow(connection, none);
    XCloseDisplay(connection);
}
