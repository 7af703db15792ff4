#include "testsupport/xvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace QuivraTesting
{

XvfbServer::~XvfbServer()
{
    stop();
}

std::string XvfbServer::start(const std::vector<std::string>& arguments)
{
    stop();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return "cannot make a pipe";
    // Only the write end goes to the server, under a number of its own (a
    // copy onto itself would keep the close-on-exec flag).
    const int target = fds[1] == 9 ? 8 : 9;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], target);
    int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devnull >= 0)
    {
        posix_spawn_file_actions_adddup2(&actions, devnull, 1);
        posix_spawn_file_actions_adddup2(&actions, devnull, 2);
    }
    // Without -noreset the server starts over each time its last client
    // leaves, and a connection made meanwhile fails.
    std::vector<std::string> words = {"Xvfb",      "-displayfd", std::to_string(target),
                                      "-nolisten", "tcp",        "-noreset"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    int spawned = posix_spawnp(&child, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (devnull >= 0) close(devnull);
    if (spawned != 0)
    {
        close(fds[0]);
        return "cannot start Xvfb (./dev deps installs xvfb): " + std::string(std::strerror(spawned));
    }
    pid = child;

    // The server writes its display number and a newline once it is ready.
    std::string number;
    pollfd reader{fds[0], POLLIN, 0};
    for (int waited = 0; waited < 200 && number.find('\n') == std::string::npos; ++waited)
    {
        if (poll(&reader, 1, 100) <= 0) continue;
        char buffer[32];
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        number.append(buffer, size_t(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos)
    {
        stop();
        return "Xvfb did not report a display";
    }
    displayName = ":" + number.substr(0, number.find('\n'));
    return {};
}

void XvfbServer::stop()
{
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // Bounded: a server that does not end in five seconds is killed.
    for (int i = 0; i < 50; ++i)
    {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
        {
            pid = -1;
            return;
        }
        usleep(100000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

XvfbServer* XvfbServer::shared(std::string* problem)
{
    static XvfbServer server;
    static std::string startProblem = server.start();
    if (problem) *problem = startProblem;
    return startProblem.empty() ? &server : nullptr;
}

bool grabWindow(const std::string& display, unsigned long window, Platform::Image& out)
{
    ::Display* connection = XOpenDisplay(display.c_str());
    if (!connection) return false;
    XWindowAttributes attributes;
    bool ok = XGetWindowAttributes(connection, window, &attributes) != 0;
    XImage* image = ok ? XGetImage(connection, window, 0, 0, unsigned(attributes.width),
                                   unsigned(attributes.height), AllPlanes, ZPixmap)
                       : nullptr;
    ok = image && out.allocate(attributes.width, attributes.height);
    for (int y = 0; ok && y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
            out.setPixel(x, y, 0xFF000000u | (uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF));
    if (image) XDestroyImage(image);
    XCloseDisplay(connection);
    return ok;
}

int runWithDisplay(const std::string& display, const std::string& command, std::string* output)
{
    std::string line = "DISPLAY=" + display + " " + command + " 2>&1";
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe) return -1;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    int status = pclose(pipe);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool fakeClick(const std::string& display, int x, int y, unsigned button)
{
    ::Display* connection = XOpenDisplay(display.c_str());
    if (!connection) return false;
    int event, error, major, minor;
    bool ok = XTestQueryExtension(connection, &event, &error, &major, &minor);
    if (ok)
    {
        XTestFakeMotionEvent(connection, DefaultScreen(connection), x, y, CurrentTime);
        XTestFakeButtonEvent(connection, button, True, CurrentTime);
        XTestFakeButtonEvent(connection, button, False, CurrentTime);
        XSync(connection, False);
    }
    XCloseDisplay(connection);
    return ok;
}

bool fakeKey(const std::string& display, const char* keysymName)
{
    ::Display* connection = XOpenDisplay(display.c_str());
    if (!connection) return false;
    KeyCode code = XKeysymToKeycode(connection, XStringToKeysym(keysymName));
    int event, error, major, minor;
    bool ok = code != 0 && XTestQueryExtension(connection, &event, &error, &major, &minor);
    if (ok)
    {
        XTestFakeKeyEvent(connection, code, True, CurrentTime);
        XTestFakeKeyEvent(connection, code, False, CurrentTime);
        XSync(connection, False);
    }
    XCloseDisplay(connection);
    return ok;
}

bool sendCloseRequest(const std::string& display, unsigned long window)
{
    ::Display* connection = XOpenDisplay(display.c_str());
    if (!connection) return false;
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = Window(window);
    message.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = long(XInternAtom(connection, "WM_DELETE_WINDOW", False));
    bool ok = XSendEvent(connection, Window(window), False, NoEventMask, &message) != 0;
    XSync(connection, False);
    XCloseDisplay(connection);
    return ok;
}

} // namespace QuivraTesting
