// Embed hosts on a real (virtual) X server: another client's window made in
// a host of ours is caught, kept at the host's origin, sized with it, and its
// taking the input focus reaches us; the host goes with everything in it.

#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

using namespace Platform;
using QuivraTesting::XvfbServer;

namespace
{

XvfbServer& embedHostServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// Exposures are drawn (validated) as they come, so the loop never waits on
// a window with something left to draw.
template <typename Done>
bool embedHostRunUntil(Platform::Display& display, EventLoop& loop, Done done,
                       const EventLoop::Handler& handler = nullptr)
{
    auto drawing = [&](const DisplayEvent& event)
    {
        if (event.kind == DisplayEventKind::kExpose) display.validate(event.window, event.area);
        if (handler) handler(event);
    };
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end) return false;
        loop.runOnce(50, drawing);
    }
    return true;
}

std::string embedHostHex(unsigned long id)
{
    char text[32];
    std::snprintf(text, sizeof(text), "0x%lx", id);
    return text;
}

} // namespace

TEST(X11EmbedHostTest, AnotherClientsWindowFollowsTheHostAndReportsItsFocus)
{
    const std::string name = embedHostServer().getDisplayName();
    std::unique_ptr<Platform::Display> display = Platform::Display::openX11(name.c_str());
    ASSERT_NE(display, nullptr);
    const WindowId window = display->createWindow({50, 60, 300, 200}, "Plug-in Editor");
    ASSERT_NE(window, 0u);
    EventLoop loop(display.get());
    display->showWindow(window);
    ASSERT_TRUE(embedHostRunUntil(*display, loop, [&] { return QuivraTesting::isViewable(name, display->getNativeWindow(window)); }));

    const uint64_t host = display->createEmbedHost(window, {20, 30, 100, 50});
    ASSERT_NE(host, 0u);
    EXPECT_EQ(display->getEmbedHostFrame(host), (PixelRect{20, 30, 100, 50}));

    // The editor: a window of its own, made by another program in the host.
    const std::string script =
        "import sys, time\n"
        "from Xlib import display\n"
        "d = display.Display()\n"
        "host = d.create_resource_object('window', int(sys.argv[1]))\n"
        "w = host.create_window(7, 9, 100, 50, 0, d.screen().root_depth)\n"
        "w.map()\n"
        "d.sync()\n"
        "print(w.id, flush=True)\n"
        "time.sleep(600)\n";
    QuivraTesting::DisplayProgram editor;
    ASSERT_TRUE(editor.start(name, {"/usr/bin/python3", "-c", script, std::to_string(host)}))
        << "python3-xlib (./dev deps installs it)";
    ASSERT_TRUE(embedHostRunUntil(*display, loop, [&] { return display->getEmbeddedClient(host) != 0; }));
    const unsigned long editorWindow = static_cast<unsigned long>(display->getEmbeddedClient(host));
    display->flush();

    std::string tree;
    ASSERT_EQ(QuivraTesting::runWithDisplay(name, "xwininfo -tree -id " + embedHostHex(host), &tree), 0)
        << "xwininfo (./dev deps installs x11-utils)";
    const size_t line = tree.find(embedHostHex(editorWindow));
    ASSERT_NE(line, std::string::npos) << tree;
    EXPECT_NE(tree.find("100x50+0+0", line), std::string::npos) << "at the host's origin:\n" << tree;

    // The host moves and sizes; the editor's window follows.
    display->placeEmbedHost(host, {40, 30, 140, 30});
    std::string info;
    ASSERT_TRUE(embedHostRunUntil(*display, loop, [&] {
        info.clear();
        QuivraTesting::runWithDisplay(name, "xwininfo -id " + embedHostHex(editorWindow), &info);
        return info.find("Width: 140") != std::string::npos && info.find("Height: 30") != std::string::npos;
    })) << info;
    std::string hostInfo;
    QuivraTesting::runWithDisplay(name, "xwininfo -id " + embedHostHex(host), &hostInfo);
    EXPECT_NE(hostInfo.find("Relative upper-left X:  40"), std::string::npos) << hostInfo;

    // The editor's window takes the input focus.
    bool focused = false;
    auto handler = [&](const DisplayEvent& event)
    {
        if (event.kind == DisplayEventKind::kEmbeddedFocus && event.embedHost == host && event.window == window)
            focused = true;
    };
    ASSERT_EQ(QuivraTesting::runWithDisplay(name, "xdotool windowfocus " + std::to_string(editorWindow)), 0)
        << "xdotool (./dev deps installs it)";
    EXPECT_TRUE(embedHostRunUntil(*display, loop, [&] { return focused; }, handler));

    // The host goes, and the editor's window with it.
    display->destroyEmbedHost(host);
    EXPECT_EQ(display->getEmbeddedClient(host), 0u);
    EXPECT_NE(QuivraTesting::runWithDisplay(name, "xwininfo -id " + embedHostHex(editorWindow) + " 2>/dev/null"), 0)
        << "no such window any more";
    editor.stop();
    // The server is shared: the input focus goes back to following the
    // pointer, as the other tests expect it.
    EXPECT_EQ(QuivraTesting::runWithDisplay(
                  name, "/usr/bin/python3 -c 'from Xlib import display, X; d = display.Display(); "
                        "d.set_input_focus(X.PointerRoot, X.RevertToPointerRoot, X.CurrentTime); d.sync()'"),
              0);
    display->destroyWindow(window);
}
