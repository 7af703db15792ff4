#pragma once
// The Xvfb harness of the X11 tests. Each test program starts its own virtual
// X servers on display numbers it claims with the X servers' own lock files
// (so that no other program on the machine takes them), and a server counts
// as started only once a client has connected to it; a program without Xvfb
// fails, it never skips. Beside the server:
// window screenshots (XGetImage, as pictures for the reference comparison),
// input through the XTEST extension, and the command-line tools (xdotool,
// xprop, ImageMagick) run against the server's display.

#include "platform/imageio/image.h"

#include <string>
#include <vector>

namespace QuivraTesting
{

class XvfbServer
{
public:
    XvfbServer() = default;
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    // Stops the server.
    ~XvfbServer();

    // Starts Xvfb with these arguments (screens, for example {"-screen", "0",
    // "640x480x16"}); the answer is empty once a client connection to the new
    // display has made a round trip, else why it failed. A server that cannot
    // listen on its number is tried on another, within 20 seconds in all.
    std::string start(const std::vector<std::string>& arguments = {"-screen", "0", "1280x1024x24"});
    void stop();
    bool isRunning() const { return pid > 0; }
    // ":N"
    const std::string& getDisplayName() const { return displayName; }

    // The server of the program, with one 24-bit screen, started on first use;
    // null (and the reason) when it cannot start.
    static XvfbServer* shared(std::string* problem = nullptr);
    // The server the program's own screen tests start the program on: like
    // the shared one, with openbox managing its windows as a user's desktop
    // does (placing and decorating them, enforcing their size hints, giving
    // the focus). A server of its own, so that the GUI library's tests on the
    // shared one meet no manager. Started on first use, openbox with it.
    static XvfbServer* sharedManaged(std::string* problem = nullptr);

private:
    int pid = -1;
    int displayNumber = -1;
    std::string displayName;
};

// What a test that waits for the screen to change (a window shown, gone,
// renamed by the manager, focused) pauses on between two looks: the root
// window's notices, which the server sends as a top-level window (a
// manager's frame, a pop-up) is created, mapped, unmapped, moved or
// destroyed, or a property of the root (the manager's list of clients, the
// active window) changes: a check that starts xdotool every 50 ms while it
// waits spends more processor time on looking than on the test.
class ScreenChanges
{
public:
    explicit ScreenChanges(const std::string& display);
    ~ScreenChanges();
    ScreenChanges(const ScreenChanges&) = delete;
    ScreenChanges& operator=(const ScreenChanges&) = delete;
    // Returns at the first notice after `least` milliseconds, else after
    // `most`; after `least` when the display could not be reached.
    void pause(int least = 50, int most = 250);

private:
    // The Xlib connection, kept out of this header's includes.
    void* connection = nullptr;
};

// Whether the window (the server's identifier) is mapped and all its
// ancestors are: what the user sees.
bool isViewable(const std::string& display, unsigned long window);

// Waits up to `seconds` until some client holds the keyboard grab, as a
// menu does while it takes the keys; a key typed before it goes to the
// focused window instead. Asks with a grab for a window that is never
// shown, which the server refuses without taking it: the asking never holds
// the grab that a program is taking meanwhile.
bool waitForKeyboardGrab(const std::string& display, int seconds = 60);

// The window's name as xdotool's getwindowname reads it (_NET_WM_NAME, else
// WM_NAME; empty when it has neither), without starting a program: tests ask
// it of each of the program's windows while they wait; false when the window
// is gone.
bool windowName(const std::string& display, unsigned long window, std::string& name);

// Where the window's own area begins on the screen; false when the window is
// gone. A reparenting window manager puts the window into a frame of its own,
// and xdotool's getwindowgeometry then adds the frame's offset once more.
bool windowOrigin(const std::string& display, unsigned long window, int& x, int& y);

// The window's pixels as opaque A, R, G, B; false when they cannot be read.
bool grabWindow(const std::string& display, unsigned long window, Platform::Image& out);

// Runs a shell command with DISPLAY set to `display`; its exit status (-1 when
// it cannot run), with what it printed in `output` when given. An xdotool
// command runs as withoutIdleSyncs gives it for the pointer's point.
int runWithDisplay(const std::string& display, const std::string& command, std::string* output = nullptr);

// An xdotool command (a chain of its commands) without the --sync of each
// `mousemove --sync X Y` to the point the pointer stands on: xdotool
// 3.20160805 then waits for a move that never comes, 500 times 30 ms, so a
// second click at one spot waited 15 s. (x, y) is the pointer's point before
// the command, each absolute move of the chain followed from there on a
// screen of width × height; after a relative or window-relative move the
// point is unknown and later syncs stay. Any other command is returned as it is.
std::string withoutIdleSyncs(const std::string& command, int x, int y, int width, int height);

// A program of the tests' own (a window manager, another client) run in the
// background against the display, output discarded. The program ends with the
// object (SIGTERM, then SIGKILL after five seconds).
class DisplayProgram
{
public:
    DisplayProgram() = default;
    DisplayProgram(const DisplayProgram&) = delete;
    DisplayProgram& operator=(const DisplayProgram&) = delete;
    ~DisplayProgram() { stop(); }
    // False when it cannot start (or is running already).
    bool start(const std::string& display, const std::vector<std::string>& words);
    void stop();
    bool isRunning();

private:
    int pid = -1;
};

// Starts openbox on `display` as `manager` and waits until it manages
// windows; empty, or what went wrong. openbox names itself (wmctrl -m) before
// it has finished starting, and a map request that comes in between is
// dropped: that window stays unmapped for good. So probe clients are started,
// each given a few seconds, until one is listed as managed.
std::string startWindowManager(DisplayProgram& manager, const std::string& display);

// XTEST input: moves the pointer to a point of the screen and clicks a
// button; types a key by its keysym name ("Return", "a"), with a modifier
// key held when one is named ("Shift_L"). True when sent.
bool fakeClick(const std::string& display, int x, int y, unsigned button = 1);
bool fakeKey(const std::string& display, const char* keysymName, const char* heldKeysymName = nullptr);
// A button pressed or released alone, and the pointer moved alone.
bool fakeButton(const std::string& display, unsigned button, bool press);
bool fakeMotion(const std::string& display, int x, int y);
// Asks the window to close as a window manager does (WM_DELETE_WINDOW).
bool sendCloseRequest(const std::string& display, unsigned long window);

} // namespace QuivraTesting
