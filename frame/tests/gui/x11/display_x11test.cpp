// The X11 backend of the display layer on a real (virtual) X server.

#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace Platform;
using QuivraTesting::XvfbServer;

namespace
{

XvfbServer& xServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// Runs the loop until `done` holds, at most twenty seconds (the server is a
// process of its own that a loaded machine may leave waiting).
template <typename Done>
bool runUntil(EventLoop& loop, Done done, const EventLoop::Handler& handler = nullptr)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end) return false;
        loop.runOnce(50, handler);
    }
    return true;
}

// The harness fails where Xvfb is missing; it never turns into a skip.
TEST(XvfbHarnessTest, WithoutXvfbOnThePathAStartFailsAndSaysWhy)
{
    QuivraTesting::TempFolder empty;
    std::string why;
    {
        const QuivraTesting::ScopedEnvironment path("PATH", empty.get().c_str());
        XvfbServer server;
        why = server.start();
        EXPECT_FALSE(server.isRunning());
    }
    EXPECT_NE(why.find("cannot start Xvfb"), std::string::npos) << why;
}

// The tests' server does not repeat keys: a key a test types is one press
// and one release, also when the typing tool is held up between them for
// longer than the repeat delay (660 ms), as on a busy machine.
TEST(XvfbHarnessTest, AKeyHeldPastTheRepeatDelayIsOnePress)
{
    std::unique_ptr<Display> display = Display::openX11(xServer().getDisplayName().c_str());
    ASSERT_NE(display, nullptr);
    const WindowId window = display->createWindow({50, 60, 120, 80}, "Held Key");
    ASSERT_NE(window, 0u);
    EventLoop loop(display.get());
    display->showWindow(window);
    int presses = 0;
    bool clicked = false;
    bool released = false;
    auto handler = [&](const DisplayEvent& event)
    {
        if (event.kind == DisplayEventKind::kExpose) display->validate(event.window, event.area);
        clicked = clicked || event.kind == DisplayEventKind::kButtonRelease;
        if (event.keysym != 0x20) return;
        presses += event.kind == DisplayEventKind::kKeyPress;
        released = released || event.kind == DisplayEventKind::kKeyRelease;
    };
    ASSERT_TRUE(runUntil(
        loop, [&] { return display->getUpdateRegion(window)->isEmpty(); }, handler));
    // A click first, so that the window has the keyboard.
    ASSERT_TRUE(QuivraTesting::fakeClick(xServer().getDisplayName(), 50 + 7, 60 + 9, 1));
    ASSERT_TRUE(runUntil(loop, [&] { return clicked; }, handler));
    ASSERT_EQ(QuivraTesting::runWithDisplay(xServer().getDisplayName(),
                                            "xdotool keydown space sleep 0.9 keyup space"),
              0);
    ASSERT_TRUE(runUntil(loop, [&] { return released; }, handler));
    EXPECT_EQ(presses, 1);
    display->destroyWindow(window);
}

TEST(X11DisplayTest, ScreensReportDepthAndBitsPerPixel)
{
    std::unique_ptr<Display> standard = Display::openX11(xServer().getDisplayName().c_str());
    ASSERT_NE(standard, nullptr);
    ASSERT_GE(standard->getScreenCount(), 1);
    EXPECT_EQ(standard->getScreen(0).depth, 24);
    EXPECT_EQ(standard->getScreen(0).bitsPerPixel, 32);
    EXPECT_EQ(standard->getScreen(0).bounds, (PixelRect{0, 0, 1280, 1024}));

    // The displays are the monitors of the default X screen; a second X
    // screen is another desktop, not a display of this one.
    XvfbServer mixed;
    ASSERT_EQ(mixed.start({"-screen", "0", "640x480x8", "-screen", "1", "800x600x16"}), "");
    std::unique_ptr<Display> display = Display::openX11(mixed.getDisplayName().c_str());
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(display->getScreenCount(), 1);
    EXPECT_EQ(display->getScreen(0).depth, 8);
    EXPECT_EQ(display->getScreen(0).bitsPerPixel, 8);
    EXPECT_EQ(display->getScreen(0).bounds, (PixelRect{0, 0, 640, 480}));
    EXPECT_EQ(display->getScreen(1).bounds, PixelRect());
    EXPECT_EQ(Display::openX11(":99999"), nullptr);
}

TEST(X11DisplayTest, TheAvailableAreaIsTheWindowManagersWorkAreaOnTheMonitor)
{
    XvfbServer server;
    ASSERT_EQ(server.start(), "");
    std::unique_ptr<Display> display = Display::openX11(server.getDisplayName().c_str());
    ASSERT_NE(display, nullptr);
    // No manager has set a work area: nothing is said.
    EXPECT_EQ(display->getScreen(0).available, PixelRect());
    // A panel of 40 pixels at the top, as a window manager announces it.
    std::string output;
    ASSERT_EQ(QuivraTesting::runCommand("xprop -display " + server.getDisplayName() +
                                            " -root -f _NET_WORKAREA 32c -set _NET_WORKAREA 0,40,1280,984",
                                        output),
              0)
        << output;
    EXPECT_EQ(display->getScreen(0).available, (PixelRect{0, 40, 1280, 984}));
    EXPECT_EQ(display->getScreen(0).bounds, (PixelRect{0, 0, 1280, 1024}));
}

TEST(X11DisplayTest, AWakeFromAnotherThreadEndsAWaitOnTheConnection)
{
    std::unique_ptr<Display> display = Display::openX11(xServer().getDisplayName().c_str());
    ASSERT_NE(display, nullptr);
    EventLoop loop(display.get());
    auto start = std::chrono::steady_clock::now();
    std::thread waker(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            loop.wake();
        });
    loop.runOnce(20000, nullptr); // no timer is due and no event comes
    waker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    // Deadlines count from each call: on a clock of its own a loaded machine
    // that stalls this thread between the calls cannot reorder them.
    ManualClock clock;
    EventLoop timed(display.get(), &clock);
    std::vector<int> order;
    timed.addTimer(30'000'000, [&] { order.push_back(3); });
    timed.addTimer(10'000'000, [&] { order.push_back(1); });
    timed.addTimer(20'000'000, [&] { order.push_back(2); });
    clock.advance(30'000'000);
    EXPECT_TRUE(runUntil(timed, [&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// A grab refused while another client holds the input, as a pop-up's is when
// it opens at such a moment, is taken from the event reading once the input
// is free; one released, or whose window went, meanwhile is not.
TEST(X11DisplayTest, AGrabRefusedAtFirstIsTakenOnceTheInputIsFreeUnlessGivenUp)
{
    const std::string name = xServer().getDisplayName();
    std::unique_ptr<Display> ours = Display::openX11(name.c_str());
    std::unique_ptr<Display> other = Display::openX11(name.c_str());
    ASSERT_NE(ours, nullptr);
    ASSERT_NE(other, nullptr);
    WindowOptions popup;
    popup.popup = true;
    const WindowId holder = other->createWindow({600, 500, 40, 40}, "Holder", popup);
    const WindowId window = ours->createWindow({50, 60, 120, 80}, "Refused", popup);
    ASSERT_TRUE(other->showWindow(holder));
    ASSERT_TRUE(ours->showWindow(window));
    // Reads for a while, as a pop-up's loop does, drawing what is exposed.
    const auto readFor = [&](int passes)
    {
        DisplayEvent event;
        for (int i = 0; i < passes && ours->getGrabbedWindow() != window; ++i)
            if (ours->waitForEvent(~0u, 50'000, event, true) == WaitResult::kEvent &&
                event.kind == DisplayEventKind::kExpose)
                ours->validate(event.window, event.area);
    };

    ASSERT_TRUE(other->grabInput(holder));
    EXPECT_FALSE(ours->grabInput(window)) << "the other client's grab did not hold";
    other->releaseInput();
    readFor(400);
    EXPECT_EQ(ours->getGrabbedWindow(), window) << "the grab was not taken once the input was free";
    ours->releaseInput();

    for (const bool hidden : {false, true})
    {
        SCOPED_TRACE(hidden ? "the window hidden" : "the input released");
        ASSERT_TRUE(other->grabInput(holder));
        EXPECT_FALSE(ours->grabInput(window));
        if (hidden)
            ours->hideWindow(window);
        else
            ours->releaseInput();
        other->releaseInput();
        if (hidden) ours->showWindow(window);
        readFor(10);
        EXPECT_EQ(ours->getGrabbedWindow(), 0u);
        EXPECT_TRUE(other->grabInput(holder)) << "the grab given up was taken";
        other->releaseInput();
    }
    ours->destroyWindow(window);
    other->destroyWindow(holder);
}

class X11WindowTest : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        display = Display::openX11(xServer().getDisplayName().c_str(), GetParam());
        ASSERT_NE(display, nullptr);
        window = display->createWindow({50, 60, 120, 80}, "Transport Panel");
        ASSERT_NE(window, 0u);
    }
    std::unique_ptr<Display> display;
    WindowId window = 0;
};

TEST_P(X11WindowTest, ShowingExposesAndPresentingPutsTheBackBufferOnScreen)
{
    EventLoop loop(display.get());
    display->showWindow(window);
    bool exposed = false;
    auto handler = [&](const DisplayEvent& event)
    {
        if (event.kind != DisplayEventKind::kExpose) return;
        exposed = true;
        Surface* buffer = display->getBackBuffer(event.window);
        buffer->fill(0xFF123456);
        for (int y = 10; y < 20; ++y)
            for (int x = 10; x < 30; ++x)
                buffer->getRow(y)[x] = 0xFFC80000;
        buffer->markDirty();
        display->validate(event.window, event.area);
        display->present(event.window, event.area);
    };
    ASSERT_TRUE(runUntil(
        loop, [&] { return exposed; }, handler));
    Image shot;
    ASSERT_TRUE(
        QuivraTesting::grabWindow(xServer().getDisplayName(), display->getNativeWindow(window), shot));
    EXPECT_EQ(shot.getWidth(), 120);
    EXPECT_EQ(shot.getPixel(0, 0), 0xFF123456u);
    EXPECT_EQ(shot.getPixel(10, 10), 0xFFC80000u);
    EXPECT_EQ(shot.getPixel(29, 19), 0xFFC80000u);
    EXPECT_EQ(shot.getPixel(30, 19), 0xFF123456u);

    std::string name;
    EXPECT_EQ(QuivraTesting::runWithDisplay(
                  xServer().getDisplayName(),
                  "xprop -id " + std::to_string(display->getNativeWindow(window)) + " WM_NAME", &name),
              0)
        << "xprop (./dev deps installs x11-utils)";
    EXPECT_NE(name.find("\"Transport Panel\""), std::string::npos) << name;
}

TEST_P(X11WindowTest, InputArrivesAsEventRecords)
{
    EventLoop loop(display.get());
    display->showWindow(window);
    std::vector<DisplayEvent> events;
    auto handler = [&](const DisplayEvent& event)
    {
        if (event.kind == DisplayEventKind::kExpose)
            display->validate(event.window, event.area);
        else
            events.push_back(event);
    };
    ASSERT_TRUE(runUntil(
        loop, [&] { return display->getUpdateRegion(window)->isEmpty(); }, handler));
    ASSERT_TRUE(QuivraTesting::fakeClick(xServer().getDisplayName(), 50 + 7, 60 + 9, 1));
    auto has = [&](DisplayEventKind kind)
    {
        for (const DisplayEvent& e : events)
            if (e.kind == kind) return &e;
        return static_cast<const DisplayEvent*>(nullptr);
    };
    ASSERT_TRUE(runUntil(
        loop, [&] { return has(DisplayEventKind::kButtonRelease) != nullptr; }, handler));
    const DisplayEvent* press = has(DisplayEventKind::kButtonPress);
    ASSERT_NE(press, nullptr);
    EXPECT_EQ(press->button, 1);
    EXPECT_EQ(press->x, 7);
    EXPECT_EQ(press->y, 9);

    ASSERT_TRUE(QuivraTesting::fakeClick(xServer().getDisplayName(), 50 + 7, 60 + 9, 4)); // a wheel step
    ASSERT_TRUE(runUntil(
        loop, [&] { return has(DisplayEventKind::kWheel) != nullptr; }, handler));
    EXPECT_EQ(has(DisplayEventKind::kWheel)->wheelY, 1);

    ASSERT_TRUE(QuivraTesting::fakeKey(xServer().getDisplayName(), "a"));
    ASSERT_TRUE(runUntil(
        loop, [&] { return has(DisplayEventKind::kKeyRelease) != nullptr; }, handler));
    EXPECT_EQ(has(DisplayEventKind::kKeyPress)->keysym, uint32_t('a'));
    EXPECT_EQ(has(DisplayEventKind::kKeyPress)->typedKeysym, uint32_t('a'));

    // With Shift held the key keeps its level-0 keysym and types the
    // layout's shifted sign; Control does not change what is typed.
    auto pressOf = [&](uint32_t keysym)
    {
        for (const DisplayEvent& e : events)
            if (e.kind == DisplayEventKind::kKeyPress && e.keysym == keysym) return &e;
        return static_cast<const DisplayEvent*>(nullptr);
    };
    ASSERT_TRUE(QuivraTesting::fakeKey(xServer().getDisplayName(), "1", "Shift_L"));
    ASSERT_TRUE(runUntil(loop, [&] { return pressOf('1') != nullptr; }, handler));
    EXPECT_EQ(pressOf('1')->typedKeysym, uint32_t('!'));
    EXPECT_TRUE(pressOf('1')->modifiers & DisplayEvent::kShift);
    ASSERT_TRUE(QuivraTesting::fakeKey(xServer().getDisplayName(), "b", "Control_L"));
    ASSERT_TRUE(runUntil(loop, [&] { return pressOf('b') != nullptr; }, handler));
    EXPECT_EQ(pressOf('b')->typedKeysym, uint32_t('b'));

    // The window manager's close request, as a client message.
    ASSERT_TRUE(
        QuivraTesting::sendCloseRequest(xServer().getDisplayName(), display->getNativeWindow(window)));
    ASSERT_TRUE(runUntil(
        loop, [&] { return has(DisplayEventKind::kCloseRequest) != nullptr; }, handler));

    display->destroyWindow(window);
    EXPECT_FALSE(display->exists(window));
}

// A look at the queue without a wait reads what came on the connection since
// the last read: a long operation asking whether Escape is queued sees the
// press the server sent meanwhile, though no wait saw the connection readable.
TEST_P(X11WindowTest, ALookAtTheQueueReadsWhatCameSinceTheLastRead)
{
    EventLoop loop(display.get());
    display->showWindow(window);
    bool released = false;
    auto handler = [&](const DisplayEvent& event)
    {
        if (event.kind == DisplayEventKind::kExpose) display->validate(event.window, event.area);
        released = released || event.kind == DisplayEventKind::kButtonRelease;
    };
    // A click first, so that the window has the keyboard, and everything read.
    ASSERT_TRUE(runUntil(
        loop, [&] { return display->getUpdateRegion(window)->isEmpty(); }, handler));
    ASSERT_TRUE(QuivraTesting::fakeClick(xServer().getDisplayName(), 50 + 7, 60 + 9, 1));
    ASSERT_TRUE(runUntil(loop, [&] { return released; }, handler));

    ASSERT_TRUE(QuivraTesting::fakeKey(xServer().getDisplayName(), "Escape"));
    const auto escape = [](const DisplayEvent& event) { return event.keysym == 0xFF1B; };
    const uint32_t presses = eventKindBit(DisplayEventKind::kKeyPress);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool seen = false;
    while (!(seen = display->hasQueuedEvent(presses, escape)) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(seen) << "the Escape press stayed unread on the connection";
    // The look leaves it queued for the loop.
    bool delivered = false;
    EXPECT_TRUE(runUntil(
        loop, [&] { return delivered; },
        [&](const DisplayEvent& event) { delivered = delivered || escape(event); }));
}

INSTANTIATE_TEST_SUITE_P(SharedMemoryAndPlain, X11WindowTest, testing::Values(true, false));

} // namespace
