#include "testsupport/xvfb.h"

#include "testsupport/testsupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace QuivraTesting
{

XvfbServer::~XvfbServer()
{
    stop();
}

namespace
{

// Display numbers are claimed the way X servers claim them: /tmp/.X<n>-lock,
// made by an atomic link and holding the owner's pid, so any other server or
// harness on the machine passes over the number while the owner lives. We
// own the lock ourselves (the server runs with -nolock) and hand it to the
// server's pid once it runs; a lock whose pid is gone is stale.
std::string lockPath(int number)
{
    return "/tmp/.X" + std::to_string(number) + "-lock";
}

bool writePidFile(const std::string& path, pid_t owner)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
    if (fd < 0) return false;
    char text[16];
    int length = std::snprintf(text, sizeof text, "%10ld\n", long(owner));
    bool ok = write(fd, text, size_t(length)) == length;
    ok = close(fd) == 0 && ok;
    if (!ok) unlink(path.c_str());
    return ok;
}

bool lockIsStale(const std::string& path)
{
    char text[16] = {};
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n != 11) return false; // still being written, or not a lock we know
    long owner = std::strtol(text, nullptr, 10);
    return owner > 0 && kill(pid_t(owner), 0) != 0 && errno == ESRCH;
}

bool claimDisplay(int number)
{
    const std::string lock = lockPath(number);
    const std::string temporary = "/tmp/.tX" + std::to_string(number) + "-" + std::to_string(getpid());
    unlink(temporary.c_str());
    if (!writePidFile(temporary, getpid())) return false;
    bool claimed = link(temporary.c_str(), lock.c_str()) == 0;
    if (!claimed && errno == EEXIST && lockIsStale(lock))
    {
        // Two harnesses that both found the lock stale must not remove each
        // other's fresh one: the check and the removal go under one guard.
        int guard = open("/tmp/.quivra-xvfb-claims", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (guard >= 0 && flock(guard, LOCK_EX) == 0 && lockIsStale(lock))
        {
            unlink(lock.c_str());
            claimed = link(temporary.c_str(), lock.c_str()) == 0;
        }
        if (guard >= 0) close(guard);
    }
    unlink(temporary.c_str());
    return claimed;
}

// The lock now names the server, so that it outlives a test program that dies.
void handOver(int number, pid_t server)
{
    const std::string temporary = "/tmp/.tX" + std::to_string(number) + "-" + std::to_string(getpid());
    unlink(temporary.c_str());
    if (writePidFile(temporary, server) && rename(temporary.c_str(), lockPath(number).c_str()) != 0)
        unlink(temporary.c_str());
}

enum class Probe
{
    kReady,
    kNotYet,
    kSomeoneElse,
};

// Ready once a client has connected, made a round trip and closed, and the
// peer of the connection is our server process.
Probe probe(const std::string& name, pid_t server)
{
    ::Display* connection = XOpenDisplay(name.c_str());
    if (!connection) return Probe::kNotYet;
    Probe answer = Probe::kSomeoneElse;
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(ConnectionNumber(connection), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
        peer.pid == server)
    {
        Window focus;
        int revert;
        XGetInputFocus(connection, &focus, &revert);
        answer = XSync(connection, False) ? Probe::kReady : Probe::kNotYet;
    }
    XCloseDisplay(connection);
    return answer;
}

bool ended(pid_t child)
{
    return waitpid(child, nullptr, WNOHANG) == child;
}

void terminate(pid_t child)
{
    kill(child, SIGTERM);
    // Bounded: a server that does not end in five seconds is killed.
    for (int i = 0; i < 50; ++i)
    {
        if (ended(child)) return;
        usleep(100000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

// The image's pixels into `out` (of its size) as opaque A, R, G, B. The
// screens the tests start hold 32-bit pixels of 8-bit channels, which are
// converted a row at a time: a pixel by pixel XGetPixel and setPixel under
// the sanitizers took a tenth of a second for a project window, and tests
// take such shots every few hundred milliseconds while they wait.
void copyGrabbedPixels(XImage& image, Platform::Image& out)
{
    const int width = out.getWidth(), height = out.getHeight();
    const bool direct =
        image.format == ZPixmap && image.bits_per_pixel == 32 && image.red_mask == 0xFF0000 &&
        image.green_mask == 0xFF00 && image.blue_mask == 0xFF &&
        image.byte_order == (std::endian::native == std::endian::little ? LSBFirst : MSBFirst);
    if (!direct)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                out.setPixel(x, y, 0xFF000000u | (uint32_t(XGetPixel(&image, x, y)) & 0xFFFFFF));
        return;
    }
    std::vector<uint32_t> row(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y)
    {
        std::memcpy(row.data(), image.data + ptrdiff_t(y) * image.bytes_per_line, row.size() * 4);
        // 0x??RRGGBB in the machine's order becomes the bytes FF RR GG BB
        // (a plain index: the unoptimised tests call each iterator step).
        uint32_t* pixels = row.data();
        for (int x = 0; x < width; ++x)
            pixels[x] = std::endian::native == std::endian::little
                            ? __builtin_bswap32(0xFF000000u | pixels[x])
                            : 0xFF000000u | pixels[x];
        std::memcpy(out.getRow(y), row.data(), row.size() * 4);
    }
}

} // namespace

std::string XvfbServer::start(const std::vector<std::string>& arguments)
{
    stop();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Spread the search, so that parallel programs rarely meet on a number.
    const int first = int(getpid() % 800);
    std::string problem = "no free display number";
    for (int step = 0, attempts = 0; step < 800 && attempts < 8; ++step)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return "Xvfb did not accept a connection in 20 seconds";
        const int number = 100 + (first + step) % 800;
        if (!claimDisplay(number)) continue;
        ++attempts;
        const std::string name = ":" + std::to_string(number);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (devnull >= 0)
        {
            posix_spawn_file_actions_adddup2(&actions, devnull, 1);
            posix_spawn_file_actions_adddup2(&actions, devnull, 2);
        }
        // Without -noreset the server starts over each time its last client
        // leaves, and a connection made meanwhile fails. Without -r a key a
        // test types repeats when the typing tool is held up between the
        // press and the release for longer than the repeat delay (660 ms),
        // as on a busy machine: Space then started and stopped the transport.
        std::vector<std::string> words = {"Xvfb", name, "-nolock", "-nolisten", "tcp", "-noreset", "-r"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        pid_t child = -1;
        int spawned = posix_spawnp(&child, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (devnull >= 0) close(devnull);
        if (spawned != 0)
        {
            unlink(lockPath(number).c_str());
            return "cannot start Xvfb (./dev deps installs xvfb): " + std::string(std::strerror(spawned));
        }
        handOver(number, child);

        // Until a client gets through, the server exits, or time is up.
        Probe state = Probe::kNotYet;
        bool gone = false;
        while (state == Probe::kNotYet && std::chrono::steady_clock::now() < deadline)
        {
            state = probe(name, child);
            if (state != Probe::kNotYet) break;
            if ((gone = ended(child))) break;
            usleep(20000);
        }
        if (state == Probe::kReady)
        {
            pid = child;
            displayNumber = number;
            displayName = name;
            return {};
        }
        if (!gone) terminate(child);
        // A server that could not listen leaves the number to whoever has it;
        // the lock is ours to remove only while it names our server.
        unlink(lockPath(number).c_str());
        problem = state == Probe::kSomeoneElse ? "another server answered on " + name
                                               : "Xvfb on " + name + " accepted no connection";
    }
    return problem;
}

void XvfbServer::stop()
{
    if (pid <= 0) return;
    terminate(pid);
    unlink(lockPath(displayNumber).c_str());
    pid = -1;
    displayNumber = -1;
    displayName.clear();
}

XvfbServer* XvfbServer::shared(std::string* problem)
{
    static XvfbServer server;
    static std::string startProblem = server.start();
    if (problem) *problem = startProblem;
    return startProblem.empty() ? &server : nullptr;
}

XvfbServer* XvfbServer::sharedManaged(std::string* problem)
{
    // Ended in the reverse order: the manager before its server.
    static XvfbServer server;
    static DisplayProgram manager;
    static std::string startProblem = [&]
    {
        // The project window at its first start fills the work area; without
        // a manager the program leaves room for a frame, and the tests'
        // pictures are of that size (1275 by 999). Under openbox a filled
        // window has no side borders and a title bar of 19: this screen gives
        // it the same content, so the pictures hold for both.
        std::string why = server.start({"-screen", "0", "1275x1018x24"});
        return why.empty() ? startWindowManager(manager, server.getDisplayName()) : why;
    }();
    if (problem) *problem = startProblem;
    return startProblem.empty() ? &server : nullptr;
}

bool windowOrigin(const std::string& display, unsigned long window, int& x, int& y)
{
    ::Display* connection = XOpenDisplay(display.c_str());
    if (!connection) return false;
    // A window gone meanwhile is an error the default handler would end the program for.
    XErrorHandler previous = XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    Window child = 0;
    const bool ok = window && XTranslateCoordinates(connection, Window(window), DefaultRootWindow(connection),
                                                    0, 0, &x, &y, &child) != 0;
    XSync(connection, False);
    XSetErrorHandler(previous);
    XCloseDisplay(connection);
    return ok;
}

bool windowName(const std::string& display, unsigned long window, std::string& name)
{
    name.clear();
    ::Display* connection = XOpenDisplay(display.c_str());
    if (!connection) return false;
    // A window gone meanwhile is an error the default handler would end the program for.
    XErrorHandler previous = XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    bool exists = window != 0;
    for (const char* property : {"_NET_WM_NAME", "WM_NAME"})
    {
        if (!exists || !name.empty()) break;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* value = nullptr;
        exists = XGetWindowProperty(connection, Window(window), XInternAtom(connection, property, False), 0,
                                    1 << 16, False, AnyPropertyType, &type, &format, &count, &after,
                                    &value) == Success;
        if (exists && value && format == 8) name.assign(reinterpret_cast<const char*>(value), count);
        if (value) XFree(value);
    }
    XSync(connection, False);
    XSetErrorHandler(previous);
    XCloseDisplay(connection);
    return exists;
}

bool grabWindow(const std::string& display, unsigned long window, Platform::Image& out)
{
    ::Display* connection = XOpenDisplay(display.c_str());
    if (!connection) return false;
    XWindowAttributes attributes;
    // A window not (or no longer) shown answers XGetImage with an error the
    // default handler would end the test program for: no picture instead.
    XErrorHandler previous = XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    bool ok =
        XGetWindowAttributes(connection, window, &attributes) != 0 && attributes.map_state == IsViewable;
    XImage* image = ok ? XGetImage(connection, window, 0, 0, unsigned(attributes.width),
                                   unsigned(attributes.height), AllPlanes, ZPixmap)
                       : nullptr;
    XSync(connection, False);
    XSetErrorHandler(previous);
    // A picture of the same size is written over: tests take shot after
    // shot of one window while they wait, and a fresh allocation of a few
    // megabytes each time is mapped and faulted in anew under the sanitizer.
    ok = image && ((out.getWidth() == attributes.width && out.getHeight() == attributes.height) ||
                   out.allocate(attributes.width, attributes.height));
    if (ok) copyGrabbedPixels(*image, out);
    if (image) XDestroyImage(image);
    XCloseDisplay(connection);
    return ok;
}

bool DisplayProgram::start(const std::string& display, const std::vector<std::string>& words)
{
    if (pid > 0 || words.empty()) return false;
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "DISPLAY=", 8) != 0) environment.emplace_back(*entry);
    environment.push_back("DISPLAY=" + display);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> copy = words;
    std::vector<char*> argv;
    for (std::string& w : copy)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devnull >= 0)
    {
        posix_spawn_file_actions_adddup2(&actions, devnull, 1);
        posix_spawn_file_actions_adddup2(&actions, devnull, 2);
    }
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (devnull >= 0) close(devnull);
    if (spawned != 0) return false;
    pid = child;
    return true;
}

void DisplayProgram::stop()
{
    if (pid <= 0) return;
    terminate(pid_t(pid));
    pid = -1;
}

bool DisplayProgram::isRunning()
{
    if (pid <= 0) return false;
    if (!ended(pid_t(pid))) return true;
    pid = -1;
    return false;
}

std::string startWindowManager(DisplayProgram& manager, const std::string& display)
{
    if (!manager.start(display, {"openbox"})) return "cannot start openbox (./dev deps installs it)";
    bool answers = false;
    for (int i = 0; i < 200 && !answers; ++i)
    {
        answers = runWithDisplay(display, "wmctrl -m") == 0;
        if (!answers) usleep(50000);
    }
    if (!answers) return "openbox does not answer wmctrl -m (./dev deps installs wmctrl and openbox)";
    for (int attempt = 0; attempt < 12; ++attempt)
    {
        DisplayProgram probe;
        if (!probe.start(display, {"xlogo"})) return "cannot start xlogo (./dev deps installs x11-apps)";
        for (int i = 0; i < 100; ++i)
        {
            std::string clients;
            runWithDisplay(display, "xprop -root _NET_CLIENT_LIST", &clients);
            if (clients.find("0x") != std::string::npos) return {};
            usleep(50000);
        }
    }
    return "openbox managed no window within a minute";
}

namespace
{

long long screenChangesNow()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

ScreenChanges::ScreenChanges(const std::string& display)
{
    ::Display* opened = XOpenDisplay(display.c_str());
    if (!opened) return;
    XSelectInput(opened, DefaultRootWindow(opened), SubstructureNotifyMask | PropertyChangeMask);
    // Selected before the caller's first look: a change after it is a notice.
    XSync(opened, False);
    connection = opened;
}

ScreenChanges::~ScreenChanges()
{
    if (connection) XCloseDisplay(static_cast<::Display*>(connection));
}

void ScreenChanges::pause(int least, int most)
{
    auto* opened = static_cast<::Display*>(connection);
    const long long start = screenChangesNow(), earliest = start + least, end = start + std::max(least, most);
    if (!opened)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(least));
        return;
    }
    bool noticed = false;
    for (long long now = start; now < end; now = screenChangesNow())
    {
        while (XPending(opened) > 0)
        {
            XEvent event;
            XNextEvent(opened, &event);
            noticed = true;
        }
        if (noticed && now >= earliest) return;
        pollfd readable{ConnectionNumber(opened), POLLIN, 0};
        poll(&readable, 1, int(std::max(1LL, (noticed ? earliest : end) - now)));
    }
}

bool isViewable(const std::string& display, unsigned long window)
{
    ::Display* connection = XOpenDisplay(display.c_str());
    if (!connection) return false;
    XWindowAttributes attributes;
    // A window gone meanwhile is an error the default handler would end the program for.
    XErrorHandler previous = XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    const bool viewable =
        window && XGetWindowAttributes(connection, window, &attributes) && attributes.map_state == IsViewable;
    XSync(connection, False);
    XSetErrorHandler(previous);
    XCloseDisplay(connection);
    return viewable;
}

bool waitForKeyboardGrab(const std::string& display, int seconds)
{
    ::Display* connection = XOpenDisplay(display.c_str());
    if (!connection) return false;
    // The server answers a grab held by another client before it looks at the
    // window: asked for a window never mapped, the grab is refused either way
    // and never taken, so a program grabbing meanwhile always gets it.
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    const Window unmapped = XCreateWindow(connection, DefaultRootWindow(connection), -1, -1, 1, 1, 0, 0,
                                          InputOnly, CopyFromParent, CWOverrideRedirect, &attributes);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool held = false;
    while (!held && std::chrono::steady_clock::now() < end)
    {
        const int answer =
            XGrabKeyboard(connection, unmapped, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        held = answer == AlreadyGrabbed || answer == GrabFrozen;
        if (answer == GrabSuccess) XUngrabKeyboard(connection, CurrentTime);
        if (!held) poll(nullptr, 0, 20);
    }
    XDestroyWindow(connection, unmapped);
    XCloseDisplay(connection);
    return held;
}

std::string withoutIdleSyncs(const std::string& command, int x, int y, int width, int height)
{
    // Only a plain chain of xdotool's commands is read: quoting or a second
    // shell command would make its words something else.
    if (command.rfind("xdotool ", 0) != 0 || command.find("--sync") == std::string::npos ||
        command.find_first_of("'\"\\;&|$`<>()\n") != std::string::npos)
        return command;
    std::vector<std::string> words;
    for (size_t at = command.find_first_not_of(' '); at != std::string::npos;
         at = command.find_first_not_of(' ', at))
    {
        const size_t end = std::min(command.find(' ', at), command.size());
        words.push_back(command.substr(at, end - at));
        at = end;
    }
    const auto number = [](const std::string& word, int& value)
    {
        char* end = nullptr;
        const long read = std::strtol(word.c_str(), &end, 10);
        if (word.empty() || *end != '\0') return false;
        value = int(read);
        return true;
    };
    std::vector<bool> dropped(words.size(), false);
    // Whether the pointer's point is known at this word of the chain.
    bool known = true;
    for (size_t i = 1; i < words.size(); ++i)
    {
        if (words[i].rfind("mousemove", 0) != 0) continue;
        if (words[i] != "mousemove")
        {
            known = false; // mousemove_relative
            continue;
        }
        size_t at = i + 1;
        size_t sync = 0;
        bool absolute = true;
        for (; at < words.size() && words[at].rfind("--", 0) == 0; ++at)
            if (words[at] == "--sync")
                sync = at;
            else if (words[at] == "--window" || words[at] == "--screen" || words[at] == "--polar")
            {
                absolute = false;
                if (words[at] != "--polar") ++at;
            }
        int toX = 0, toY = 0;
        if (!absolute || at + 1 >= words.size() || !number(words[at], toX) || !number(words[at + 1], toY))
        {
            known = false;
            continue;
        }
        // The server keeps the pointer on the screen.
        toX = std::clamp(toX, 0, width - 1);
        toY = std::clamp(toY, 0, height - 1);
        if (sync && known && toX == x && toY == y) dropped[sync] = true;
        x = toX;
        y = toY;
        known = true;
        i = at + 1;
    }
    std::string kept;
    for (size_t i = 0; i < words.size(); ++i)
        if (!dropped[i]) kept += (kept.empty() ? "" : " ") + words[i];
    return kept;
}

int runWithDisplay(const std::string& display, const std::string& command, std::string* output)
{
    // Every command gets a deadline: an xdotool that waits for a focus or a
    // window that never comes (its --sync waits for ever) would otherwise hold
    // the whole test program until the runner's timeout, naming nothing.
    constexpr int kSeconds = 180;
    std::string run = command;
    if (command.rfind("xdotool ", 0) == 0 && command.find("mousemove --sync") != std::string::npos)
        if (::Display* connection = XOpenDisplay(display.c_str()))
        {
            Window root = 0, child = 0;
            int x = 0, y = 0, inX = 0, inY = 0;
            unsigned mask = 0;
            if (XQueryPointer(connection, DefaultRootWindow(connection), &root, &child, &x, &y, &inX, &inY,
                              &mask))
                run = withoutIdleSyncs(command, x, y, DisplayWidth(connection, DefaultScreen(connection)),
                                       DisplayHeight(connection, DefaultScreen(connection)));
            XCloseDisplay(connection);
        }
    // The shell runs in a process group of its own, so that the deadline
    // ends it with what it started. Spawned rather than through popen and
    // timeout: tests run such commands several times a second while they
    // wait, and the two programs more in between cost twice the command.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "DISPLAY=", 8) != 0) environment.emplace_back(*entry);
    environment.push_back("DISPLAY=" + display);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string script = run + " 2>&1";
    char shell[] = "/bin/sh", dashC[] = "-c";
    char* argv[] = {shell, dashC, script.data(), nullptr};
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, shell, &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(ends[1]);
    if (spawned != 0)
    {
        close(ends[0]);
        return -1;
    }
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kSeconds);
    bool late = false;
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
        {
            late = true;
            break;
        }
        pollfd readable{ends[0], POLLIN, 0};
        const int ready = poll(&readable, 1, int(std::min<long long>(left.count(), 60000)));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        char buffer[4096];
        const ssize_t got = read(ends[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, size_t(got));
    }
    close(ends[0]);
    // The shell ends as its output does; the deadline holds for that too.
    int waited = 0;
    bool done = false, lost = false;
    for (int pause = 1; !late && !done; pause = std::min(pause * 2, 50))
    {
        const pid_t answer = waitpid(child, &waited, WNOHANG);
        lost = answer < 0 && errno != EINTR;
        done = answer == child || lost;
        late = !done && std::chrono::steady_clock::now() > deadline;
        if (!done && !late) usleep(useconds_t(pause) * 1000);
    }
    if (late)
    {
        // As timeout -k 5 would: the group is asked to end, then killed.
        kill(-child, SIGTERM);
        for (int i = 0; i < 50 && waitpid(child, nullptr, WNOHANG) == 0; ++i)
            usleep(100000);
        kill(-child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    int status = -1;
    if (late)
        status = 124; // as timeout reports it
    else if (!lost && WIFEXITED(waited))
        status = WEXITSTATUS(waited);
    else if (!lost && WIFSIGNALED(waited))
        status = 128 + WTERMSIG(waited);
    if (late) std::fprintf(stderr, "gave up after %d s: %s\n", kSeconds, command.c_str());
    if (output) *output = text;
    return status;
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

bool fakeKey(const std::string& display, const char* keysymName, const char* heldKeysymName)
{
    ::Display* connection = XOpenDisplay(display.c_str());
    if (!connection) return false;
    KeyCode code = XKeysymToKeycode(connection, XStringToKeysym(keysymName));
    KeyCode held = heldKeysymName ? XKeysymToKeycode(connection, XStringToKeysym(heldKeysymName)) : 0;
    int event, error, major, minor;
    bool ok = code != 0 && (!heldKeysymName || held != 0) &&
              XTestQueryExtension(connection, &event, &error, &major, &minor);
    if (ok)
    {
        if (held) XTestFakeKeyEvent(connection, held, True, CurrentTime);
        XTestFakeKeyEvent(connection, code, True, CurrentTime);
        XTestFakeKeyEvent(connection, code, False, CurrentTime);
        if (held) XTestFakeKeyEvent(connection, held, False, CurrentTime);
        XSync(connection, False);
    }
    XCloseDisplay(connection);
    return ok;
}

bool fakeButton(const std::string& display, unsigned button, bool press)
{
    ::Display* connection = XOpenDisplay(display.c_str());
    if (!connection) return false;
    int event, error, major, minor;
    bool ok = XTestQueryExtension(connection, &event, &error, &major, &minor);
    if (ok)
    {
        XTestFakeButtonEvent(connection, button, press ? True : False, CurrentTime);
        XSync(connection, False);
    }
    XCloseDisplay(connection);
    return ok;
}

bool fakeMotion(const std::string& display, int x, int y)
{
    ::Display* connection = XOpenDisplay(display.c_str());
    if (!connection) return false;
    int event, error, major, minor;
    bool ok = XTestQueryExtension(connection, &event, &error, &major, &minor);
    if (ok)
    {
        XTestFakeMotionEvent(connection, DefaultScreen(connection), x, y, CurrentTime);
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
