// The piano keyboard in a window on a real X server: a press held down and
// moved with xdotool glides from key to key, each change one release and one
// press, and the release of the button lets the last key go; what the
// server shows equals the reference painted from the key pattern.

#include "midi/views/pkeyboardview.h"

#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "platform/display/eventloop.h"
#include "gui/windows/utimer.h"
#include "testsupport/xvfb.h"

#include "keyboardpictures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using QuivraTesting::XvfbServer;
using Veltraxon::Point;
using Veltraxon::Rect;

namespace KeyboardX11Tests
{

// Writes down the pressed keys at each notice.
class Listener : public CmObject
{
public:
    // Polls every key instead of relying on what the notice carries, so each entry in seen is a
    // full snapshot and an empty entry means no key is down. The view must be set before this
    // object is registered as the listener.
    void update(CmObject*, int32) override
    {
        std::vector<int32> keys;
        for (int32 k = 0; k < 128; ++k)
            if (view->isKeyPressed(k)) keys.push_back(k);
        seen.push_back(keys);
    }
    // Claims only timer messages and keeps one tag per tick, so the size of ticks is the tick
    // count. A tick that arrives without its timer object is still counted, as -1.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Timer")) return false;
        auto* timer = static_cast<UTimer*>(message.getObject("Timer"));
        ticks.push_back(timer ? timer->getTag() : -1);
        return true;
    }
    PKeyboardView* view = nullptr;
    std::vector<std::vector<int32>> seen;
    std::vector<int32> ticks;
};

// Runs inside the keyboard's tracking loop: moves the pointer to the next
// key once the keyboard has pressed the one before, then lets the button go.
class Glide : public CmObject
{
public:
    // Advances at most one stop per idle call, and only after the view reports the current stop's
    // key as pressed, so no key is skipped by a fast pointer. With keys 0, 2, 2, 3, 4, the third
    // stop finds key 2 already down and is passed at the next idle call.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        if (done) return true;
        // Past the deadline the glide gives up at once and lets the button go whatever key is
        // down, because a tracking loop that waits for the release would otherwise not end.
        // Testing late first also keeps keys[next] from being read then.
        const bool late = std::chrono::steady_clock::now() > deadline;
        if (late || (next < stops.size() && view->isKeyPressed(keys[next])))
        {
            ++next;
            if (late || next == stops.size())
            {
                // Later idle calls return early once this is set, so the button is let go only
                // once.
                done = true;
                mouse("mouseup 1");
            }
            else
                mouse("mousemove " + std::to_string(stops[next].x) + " " + std::to_string(stops[next].y));
        }
        return true;
    }
    void mouse(const std::string& words) { QuivraTesting::runWithDisplay(display, "xdotool " + words); }

    std::string display;
    PKeyboardView* view = nullptr;
    std::vector<Point> stops; // on the screen
    // Runs parallel to stops and must have the same length, since next indexes both.
    std::vector<int32> keys;  // the key each stop presses
    std::size_t next = 0;
    bool done = false;
    // Must be set before the object becomes an idle client; the default value is the clock's
    // epoch, which would count as late on the first call.
    std::chrono::steady_clock::time_point deadline;
};

class X11KeyboardTest : public testing::Test
{
protected:
    // Each test opens its own display connection on the shared server. The loop is built on that
    // connection and the event handler gets a plain pointer to the loop, so the order runs
    // display, loop, handler.
    void SetUp() override
    {
        std::string problem;
        server = XvfbServer::shared(&problem);
        ASSERT_NE(server, nullptr) << problem;
        display = Platform::Display::openX11(server->getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());
    }
    // Undoes the setup in reverse: the window goes while the display still exists, and the handler
    // lets go of the loop before the loop is destroyed. It also runs after a failed setup, when
    // window is still null.
    void TearDown() override
    {
        if (window)
        {
            window->hide();
            window->releaseRef();
        }
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UPlatformDisplay::set(nullptr);
        display.reset();
    }
    // Tests the condition before the time, so a condition already met succeeds without pumping an
    // event. The limit is checked only between passes; a press that stays inside the view's
    // tracking loop holds up runOnce, which is why the idle clients carry deadlines of their own.
    bool runUntil(const std::function<bool()>& done, int seconds = 60)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }

    XvfbServer* server = nullptr;
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    // Created by each test and released in TearDown, so a test that stops at a failed assertion
    // still gives it back.
    UWindow* window = nullptr;
};

TEST_F(X11KeyboardTest, AHeldPressGlidesFromKeyToKey)
{
    window = new UWindow(URect(100, 100, 400, 164), u"keyboard");
    auto* view = new PKeyboardView(Rect(0, 0, 282, 62), PKeyboardView::kHorizontal);
    window->addView(view);
    Listener listener;
    listener.view = view;
    view->setListener(&listener, 0);
    window->show();
    const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
    // The pointer is driven through the server, so the window has to be viewable there before a
    // press can land on it.
    ASSERT_TRUE(runUntil([&] { return QuivraTesting::isViewable(server->getDisplayName(), native); }));

    // Screen points of C, D (twice: a move within a key changes nothing),
    // the black key D# and E; the view's content starts one pixel in.
    auto onScreen = [&](int32 x, int32 y)
    {
        Point p(x, y);
        view->localToGlobal(p);
        return p;
    };
    Glide glide;
    glide.display = server->getDisplayName();
    glide.view = view;
    glide.stops = {onScreen(5, 50), onScreen(14, 50), onScreen(17, 50), onScreen(20, 10), onScreen(25, 50)};
    glide.keys = {0, 2, 2, 3, 4};
    glide.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Registered before the press, because from then on the tracking loop is in control and the
    // idle call is what moves the pointer.
    UController::instance().addIdleClient(&glide);

    const Point start = glide.stops[0];
    ASSERT_EQ(QuivraTesting::runWithDisplay(glide.display, "xdotool mousemove " + std::to_string(start.x) + " " +
                                                               std::to_string(start.y) + " mousedown 1"),
              0)
        << "xdotool (./dev deps installs it)";
    // Waiting for glide.done alone would be too early: the release has been sent by then but may
    // not have reached the view. The last snapshot turning empty shows that it has.
    EXPECT_TRUE(runUntil([&] { return glide.done && !listener.seen.empty() && listener.seen.back().empty(); }));
    UController::instance().removeIdleClient(&glide);
    // The server is shared between tests, so a button left down by a timeout would carry over into
    // the next one.
    if (!glide.done) glide.mouse("mouseup 1");

    // Four different keys give eight entries, a press and a release each. The second stop on key 2
    // adds none, and no entry holds two keys, so the old key is released before the new one is
    // pressed.
    const std::vector<std::vector<int32>> expected = {{0}, {}, {2}, {}, {3}, {}, {4}, {}};
    EXPECT_EQ(listener.seen, expected);
    for (int32 k = 0; k < 128; ++k)
        EXPECT_FALSE(view->isKeyPressed(k)) << k;
}

// Holds the pointer left of the keyboard until the range timer has ticked
// twice, then brings it back inside and lets the button go.
class EdgeDrag : public CmObject
{
public:
    // A four-step sequence that takes at most one step per idle call, leaving the view time to
    // handle each pointer move. Once the deadline has passed, each call takes the next step
    // regardless, so the button is still let go.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle") || stage == 3) return true;
        const bool late = std::chrono::steady_clock::now() > deadline;
        if (stage == 0 && (late || view->isKeyPressed(0)))
        {
            stage = 1;
            move(outside);
        }
        else if (stage == 1 && (late || listener->ticks.size() >= 2))
        {
            stage = 2;
            ticksOutside = listener->ticks.size();
            move(inside);
        }
        else if (stage == 2 && (late || !view->getRangeTimer()))
        {
            stage = 3;
            // Counted once the range timer is gone, not when the pointer is sent back, since ticks
            // may still arrive until the view handles the move.
            ticksAtStop = listener->ticks.size();
            QuivraTesting::runWithDisplay(display, "xdotool mouseup 1");
        }
        return true;
    }
    void move(Point p)
    {
        QuivraTesting::runWithDisplay(display, "xdotool mousemove " + std::to_string(p.x) + " " + std::to_string(p.y));
    }
    std::string display;
    PKeyboardView* view = nullptr;
    Listener* listener = nullptr;
    Point inside, outside;
    // 0 waits for the press, 1 for two ticks outside, 2 for the timer to go away, and 3 is
    // finished.
    int stage = 0;
    std::size_t ticksOutside = 0;
    std::size_t ticksAtStop = 0;
    std::chrono::steady_clock::time_point deadline;
};

TEST_F(X11KeyboardTest, ADragPastTheLeftEdgeTicksTowardLowerKeysUntilItComesBack)
{
    window = new UWindow(URect(100, 100, 400, 164), u"keyboard");
    // Placed 20 pixels in, so the drag can leave the view on the left and stay within the window:
    // -10 in the view is 10 in its parent.
    auto* view = new PKeyboardView(Rect(20, 0, 302, 62), PKeyboardView::kHorizontal | PKeyboardView::kSendRangeMessages);
    window->addView(view);
    Listener listener;
    listener.view = view;
    view->setListener(&listener, 0);
    window->show();
    const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
    ASSERT_TRUE(runUntil([&] { return QuivraTesting::isViewable(server->getDisplayName(), native); }));

    EdgeDrag drag;
    drag.display = server->getDisplayName();
    drag.view = view;
    drag.listener = &listener;
    drag.inside = Point(5, 50);
    view->localToGlobal(drag.inside);
    drag.outside = Point(-10, 50);
    view->localToGlobal(drag.outside);
    drag.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    UController::instance().addIdleClient(&drag);
    ASSERT_EQ(QuivraTesting::runWithDisplay(drag.display, "xdotool mousemove " + std::to_string(drag.inside.x) + " " +
                                                              std::to_string(drag.inside.y) + " mousedown 1"),
              0)
        << "xdotool (./dev deps installs it)";
    EXPECT_TRUE(runUntil([&] { return drag.stage == 3 && !view->isKeyPressed(0); }));
    UController::instance().removeIdleClient(&drag);
    if (drag.stage != 3) QuivraTesting::runWithDisplay(drag.display, "xdotool mouseup 1");

    // Reaching stage 3 does not prove that the timer ticked, because the deadline also moves the
    // stages on; this count does.
    ASSERT_GE(drag.ticksOutside, 2u) << "the timer ticks while the pointer is past the edge";
    for (int32 tag : listener.ticks)
        EXPECT_EQ(tag, PKeyboardView::kRangeLower);
    EXPECT_EQ(view->getRangeTimer(), nullptr);
    EXPECT_EQ(listener.ticks.size(), drag.ticksAtStop) << "no tick once back inside";
}

TEST_F(X11KeyboardTest, TheServerShowsTheKeysOfTheReference)
{
    window = new UWindow(URect(100, 100, 400, 164), u"keyboard");
    auto* view = new PKeyboardView(Rect(0, 0, 282, 62), PKeyboardView::kHorizontal);
    window->addView(view);
    view->setPressedBlackColor(UColor::fromRgb(0xFF0000));
    window->show();
    const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
    // The first painting has to be finished before keys are pressed, so that the presses are drawn
    // on their own and not as part of the window's update.
    ASSERT_TRUE(runUntil(
        [&]
        {
            return QuivraTesting::isViewable(server->getDisplayName(), native) &&
                   display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
        }));
    // Pressed keys repaint at once, outside the window's update.
    for (int32 key : {0, 1, 14, 22, 47})
        view->setKeyState(key, true, false);
    ASSERT_TRUE(runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); }));
    // The update region may be empty already, as these repaints bypass it, so a few more passes
    // let remaining events through before the picture is taken.
    for (int i = 0; i < 5; ++i)
        loop->runOnce(10, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });

    Platform::Image whole;
    ASSERT_TRUE(QuivraTesting::grabWindow(server->getDisplayName(), native, whole));
    const int32 W = view->getWidth(), H = view->getHeight();
    // Reading starts at pixel 1, so the last column read is W and the image must be at least W + 1
    // wide; the same goes for the height.
    ASSERT_GE(whole.getWidth(), W + 1);
    ASSERT_GE(whole.getHeight(), H + 1);
    // A binary PPM: a text header, then three bytes per pixel in the order red, green, blue with
    // no padding between rows. A pixel of 0xFF0000 becomes 255, 0, 0.
    std::string bytes = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
    for (int32 y = 0; y < H; ++y)
        for (int32 x = 0; x < W; ++x)
        {
            const uint32 p = whole.getPixel(x + 1, y + 1); // the content starts one pixel in
            bytes += char((p >> 16) & 0xFF);
            bytes += char((p >> 8) & 0xFF);
            bytes += char(p & 0xFF);
        }
    QuivraTesting::TempFolder temp("keyboardx11");
    ASSERT_TRUE(QuivraTesting::writeFile(temp.at("screen.ppm"), bytes));
    // An empty string means the reference was painted; anything else is shown as the reason for
    // the failure.
    ASSERT_EQ(KeyboardPictures::paintReference(temp.path, "horizontal", W, H, 10.0, "0,1,14,22,47",
                                               temp.at("reference.png")),
              "");
    std::string why;
    EXPECT_EQ(KeyboardPictures::differingPixels(temp.at("screen.ppm"), temp.at("reference.png"), why), 0) << why;
    // Still reached when the pictures differ, since EXPECT does not end the test, so the screen
    // picture can be kept for a look.
    if (const char* keep = std::getenv("QUIVRA_KEEP_PICTURES"))
    {
        std::string output;
        QuivraTesting::runCommand("cp '" + temp.at("screen.ppm") + "' '" + keep + "/x11-screen.ppm'", output);
    }
}

} // namespace KeyboardX11Tests
