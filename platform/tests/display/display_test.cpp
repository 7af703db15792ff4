/*
 * Exercises the pixel regions that track what needs drawing, a scripted display without a real
 * screen, and the event loop that serves display events, timers, wakes and a watched descriptor.
 * Invalidating or showing a window fills its update region; the display hands out posted events
 * first and then an expose for a shown window, which repeats until the area is validated. The loop
 * passes such events to a handler. Timer tests step a manual clock, while the tests of real waits
 * use threads and a generous time limit.
 */
#include "platform/display/display.h"
#include "platform/display/eventloop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Platform;

namespace
{

TEST(UpdateRegionTest, JoinsSubtractsAndBounds)
{
    UpdateRegion region;
    EXPECT_TRUE(region.isEmpty());
    EXPECT_TRUE(region.getBounds().isEmpty());
    region.add({0, 0, 10, 10});
    region.add({20, 0, 10, 10});
    region.add({5, 5, 0, 10}); // empty: ignored
    // The bounds span the gap between the two rectangles as well, so the point (15, 5) lies inside
    // them without being covered.
    EXPECT_EQ(region.getBounds(), (PixelRect{0, 0, 30, 10}));
    EXPECT_FALSE(region.contains(15, 5));
    // Cuts the upper half off the left rectangle. What remains is {20, 0, 10, 5} above, and {0, 5,
    // 10, 5} and {20, 5, 10, 5} below.
    region.subtract({0, 0, 10, 5});
    EXPECT_FALSE(region.contains(3, 3));
    EXPECT_TRUE(region.contains(3, 7));
    EXPECT_EQ(region.getRects().size(), 3u); // bands: one above, two beside each other below
    UpdateRegion copy = region;
    // Within columns 20 to 24 both bands cover the same span, so they merge into one rectangle of
    // height 10. The original keeps its bounds, as the copy shares nothing that changes.
    copy.intersect({20, 0, 5, 100});
    EXPECT_EQ(copy.getRects(), (std::vector<PixelRect>{{20, 0, 5, 10}}));
    EXPECT_EQ(region.getBounds(), (PixelRect{0, 0, 30, 10}));
    region.clear();
    EXPECT_TRUE(region.isEmpty());
}

// Rectangles joined many at a time make the same bands as rectangles joined
// one at a time (each read between them), and the same pixels as a plain
// grid that marks them; with subtractions, intersections, copies and
// clears between the joins.
TEST(UpdateRegionTest, ManyJoinsMakeTheSameBandsAndPixelsAsOneAtATime)
{
    // Rectangles fall in 0..kSide, reaching a little before and beyond it;
    // the grid covers kLow..kHigh.
    static constexpr int kSide = 120, kLow = -8, kHigh = kSide + 48, kSpan = kHigh - kLow;
    // A fixed seed makes each run draw the same sequence, so a failing round can be repeated.
    uint32_t seed = 99;
    auto next = [&seed](uint32_t below)
    {
        // Unsigned arithmetic wraps by definition. The low 8 bits are dropped because the low bits
        // of such a generator repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % below;
    };
    for (int round = 0; round < 6; ++round)
    {
        UpdateRegion batched, single;
        std::vector<bool> grid(kSpan * kSpan, false);
        // Turns a pixel into a row-by-row index, with (-8, -8) at 0 and (0, 0) at 8 * 176 + 8 =
        // 1416. It checks no range, so both coordinates must lie from kLow up to but not including
        // kHigh.
        auto at = [](int x, int y) { return size_t((y - kLow) * kSpan + (x - kLow)); };
        auto mark = [&grid, &at](const PixelRect& r, bool on)
        {
            for (int y = r.y; y < r.y + r.height; ++y)
                for (int x = r.x; x < r.x + r.width; ++x)
                    grid[at(x, y)] = on;
        };
        for (int step = 0; step < 400 + round * 300; ++step)
        {
            // Positions run from -5 to 124 and sizes up to 39 by 8 in odd rounds or 11 by 29 in
            // even ones, so the furthest pixel is 162, inside the grid's limit of 168. Sizes of 0
            // occur too and must change nothing. The braces fix the order of the draws from left
            // to right, which keeps the sequence the same across compilers.
            const PixelRect r{int32_t(next(kSide + 10)) - 5, int32_t(next(kSide + 10)) - 5,
                              int32_t(next(round % 2 ? 40 : 12)), int32_t(next(round % 2 ? 9 : 30))};
            // Of 100 draws about 90 join, 6 subtract, 2 intersect and 2 copy, so long runs of
            // joins build up between the other operations.
            const uint32_t what = next(100);
            if (what < 90)
            {
                batched.add(r);
                single.add(r);
                // The result is dropped on purpose: the read is what separates this region's
                // joins. Without it both regions would go through the same calls and comparing
                // them would show nothing about batching.
                single.getRects();
                mark(r, true);
            }
            else if (what < 96)
            {
                batched.subtract(r);
                single.subtract(r);
                mark(r, false);
            }
            else if (what < 98)
            {
                // Covers pixels 10 to 109 in both directions, the same range as the loops below.
                const PixelRect keep{10, 10, kSide - 20, kSide - 20};
                batched.intersect(keep);
                single.intersect(keep);
                // Starts all clear, so whatever lies outside the kept square is gone after the
                // swap.
                std::vector<bool> kept(grid.size(), false);
                for (int y = 10; y < kSide - 10; ++y)
                    for (int x = 10; x < kSide - 10; ++x)
                        kept[at(x, y)] = grid[at(x, y)];
                grid.swap(kept);
            }
            else
            {
                // A copy carries what waits to join; the original goes on.
                UpdateRegion copied(batched), assigned;
                // Gives the target content of its own first, so the assignment has to replace it
                // and not add to it.
                assigned.add({0, 0, 1, 1});
                assigned = batched;
                // Only the copies are read here; the batched region itself stays unread until the
                // round ends, so its joins can go on piling up.
                EXPECT_EQ(copied.getRects(), single.getRects());
                EXPECT_EQ(assigned.getBounds(), single.getBounds());
            }
        }
        EXPECT_EQ(batched.isEmpty(), single.isEmpty());
        EXPECT_EQ(batched.getBounds(), single.getBounds()) << round;
        EXPECT_EQ(batched.getRects(), single.getRects()) << round;
        // The grid is the independent check, since both regions could agree and still be wrong.
        // ASSERT stops at the first bad pixel instead of reporting up to 30976 of them.
        for (int y = kLow; y < kHigh; ++y)
            for (int x = kLow; x < kHigh; ++x)
                ASSERT_EQ(batched.contains(x, y), bool(grid[at(x, y)]))
                    << x << "," << y << " in round " << round;
        // Clears directly after a join, with no read between, so a join still waiting must vanish
        // too.
        batched.add({1, 1, 5, 5});
        batched.clear();
        EXPECT_TRUE(batched.isEmpty());
        EXPECT_TRUE(batched.getRects().empty());
    }
}

TEST(HeadlessDisplayTest, ScreensAreScripted)
{
    HeadlessDisplay standard;
    ASSERT_EQ(standard.getScreenCount(), 1);
    EXPECT_EQ(standard.getScreen(0).depth, 24);
    EXPECT_EQ(standard.getScreen(0).bitsPerPixel, 32);
    HeadlessDisplay two({{8, 8, {0, 0, 640, 480}}, {16, 16, {640, 0, 800, 600}}});
    EXPECT_EQ(two.getScreenCount(), 2);
    EXPECT_EQ(two.getScreen(1).bounds, (PixelRect{640, 0, 800, 600}));
    // An index past the last screen gives an empty description.
    EXPECT_EQ(two.getScreen(5).bounds, PixelRect());
}

TEST(HeadlessDisplayTest, WindowsHaveBackBuffersAndClippedUpdateRegions)
{
    HeadlessDisplay display;
    // A window without width is refused, and 0 is the id that stands for no window.
    EXPECT_EQ(display.createWindow({0, 0, 0, 10}, "empty"), 0u);
    WindowId window = display.createWindow({100, 50, 200, 120}, "Mixer");
    ASSERT_NE(window, 0u);
    ASSERT_NE(display.getBackBuffer(window), nullptr);
    EXPECT_EQ(display.getBackBuffer(window)->getWidth(), 200);
    EXPECT_EQ(display.getFrame(window), (PixelRect{100, 50, 200, 120}));
    EXPECT_FALSE(display.isShown(window));

    // Update regions count from the window's own corner, not the screen's. Of 190 + 50 columns and
    // 110 + 50 rows only those below 200 and 120 remain, which leaves 10 by 10.
    EXPECT_TRUE(display.invalidate(window, {190, 110, 50, 50}));
    EXPECT_EQ(display.getUpdateRegion(window)->getBounds(), (PixelRect{190, 110, 10, 10}));
    EXPECT_TRUE(display.validate(window, {0, 0, 200, 120}));
    EXPECT_TRUE(display.getUpdateRegion(window)->isEmpty());
    // An unknown id is answered with false or a null pointer.
    EXPECT_FALSE(display.invalidate(window + 1, {0, 0, 1, 1}));
    EXPECT_EQ(display.getBackBuffer(window + 1), nullptr);

    display.destroyWindow(window);
    EXPECT_FALSE(display.exists(window));
    EXPECT_EQ(display.getUpdateRegion(window), nullptr);
}

TEST(HeadlessDisplayTest, ShownWindowsWithSomethingToDrawYieldOneExposeAfterOtherEvents)
{
    HeadlessDisplay display;
    WindowId a = display.createWindow({0, 0, 50, 50}, "a");
    WindowId b = display.createWindow({0, 0, 60, 60}, "b");
    display.invalidate(b, {0, 0, 5, 5}); // hidden: nothing to hand out
    DisplayEvent event;
    EXPECT_FALSE(display.nextEvent(event));

    display.showWindow(a); // appears: exposed whole
    DisplayEvent click;
    click.kind = DisplayEventKind::kButtonPress;
    click.window = a;
    click.button = 1;
    display.postEvent(click);
    // The click was posted after the window appeared, yet it comes out first: exposes wait until
    // the queue of other events is empty.
    ASSERT_TRUE(display.nextEvent(event));
    EXPECT_EQ(event.kind, DisplayEventKind::kButtonPress);
    ASSERT_TRUE(display.nextEvent(event));
    EXPECT_EQ(event.kind, DisplayEventKind::kExpose);
    EXPECT_EQ(event.window, a);
    EXPECT_EQ(event.area, (PixelRect{0, 0, 50, 50}));
    // Until it is validated, the region keeps asking; windows take turns.
    display.showWindow(b);
    // Window a is still not validated, but it had the last expose, so b is next and then a again.
    ASSERT_TRUE(display.nextEvent(event));
    EXPECT_EQ(event.window, b);
    ASSERT_TRUE(display.nextEvent(event));
    EXPECT_EQ(event.window, a);
    // The event still holds the expose of a from the line above, so its area is the whole of that
    // window.
    display.validate(a, event.area);
    display.validate(b, {0, 0, 60, 60});
    EXPECT_FALSE(display.nextEvent(event));

    // Hidden windows get no expose, even when an area is marked afterwards.
    display.hideWindow(a);
    display.expose(a, {1, 1, 2, 2});
    EXPECT_FALSE(display.nextEvent(event));
}

TEST(HeadlessDisplayTest, AResizeGivesANewBufferToDrawWhole)
{
    HeadlessDisplay display;
    WindowId window = display.createWindow({0, 0, 50, 50}, "w");
    display.showWindow(window);
    // Settles the expose from showing the window, so the one checked below can only come from the
    // resize.
    display.validate(window, {0, 0, 50, 50});
    display.configure(window, {10, 10, 80, 40});
    DisplayEvent event;
    ASSERT_TRUE(display.nextEvent(event));
    EXPECT_EQ(event.kind, DisplayEventKind::kConfigure);
    // The configure event carries the new frame with its position on the screen, while the expose
    // that follows starts at the window's own 0, 0.
    EXPECT_EQ(event.area, (PixelRect{10, 10, 80, 40}));
    EXPECT_EQ(display.getBackBuffer(window)->getWidth(), 80);
    ASSERT_TRUE(display.nextEvent(event));
    EXPECT_EQ(event.kind, DisplayEventKind::kExpose);
    EXPECT_EQ(event.area, (PixelRect{0, 0, 80, 40}));
    // A pure move keeps the buffer and needs no drawing.
    display.validate(window, event.area);
    display.configure(window, {20, 20, 80, 40});
    ASSERT_TRUE(display.nextEvent(event));
    EXPECT_EQ(event.kind, DisplayEventKind::kConfigure);
    EXPECT_FALSE(display.nextEvent(event));
}

TEST(HeadlessDisplayTest, PointerWarpsAreRecordedAndHidesAreCounted)
{
    HeadlessDisplay display;
    int32_t x = 0, y = 0;
    uint32_t buttons = 0;
    // A pointer no test placed stays unknown; the warp is recorded.
    EXPECT_TRUE(display.warpPointer(10, 20));
    EXPECT_FALSE(display.queryPointer(x, y, buttons));
    display.setPointer(1, 2, 1);
    EXPECT_TRUE(display.warpPointer(30, 40));
    ASSERT_TRUE(display.queryPointer(x, y, buttons));
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(buttons, 1u); // the button stays held
    EXPECT_EQ(display.getPointerWarps(), (std::vector<std::pair<int32_t, int32_t>>{{10, 20}, {30, 40}}));

    // Each hide needs its show; a show too many changes nothing.
    display.hidePointer();
    display.hidePointer();
    // Two hides and one show leave one hide open, so the pointer stays hidden.
    display.showPointer();
    EXPECT_TRUE(display.isPointerHidden());
    display.showPointer();
    EXPECT_FALSE(display.isPointerHidden());
    // If this surplus show were counted as -1, the next hide would only reach 0 and leave the
    // pointer visible.
    display.showPointer();
    display.hidePointer();
    EXPECT_TRUE(display.isPointerHidden());
}

TEST(EventLoopTest, TimersFireInDeadlineOrderOnTheirClock)
{
    ManualClock clock;
    EventLoop loop(nullptr, &clock);
    std::vector<int> fired;
    loop.addTimer(30, [&] { fired.push_back(3); });
    loop.addTimer(10, [&] { fired.push_back(1); });
    loop.addTimer(20, [&] { fired.push_back(2); });
    // Three timers share the deadline 20; those left after the cancel must fire in the order they
    // were added, 2 before 23.
    auto same = loop.addTimer(20, [&] { fired.push_back(22); });
    loop.addTimer(20, [&] { fired.push_back(23); });
    EXPECT_EQ(loop.getNextDeadline(), 10);
    // The return value counts what was handled, and at time 0 nothing is due yet.
    EXPECT_EQ(loop.runOnce(0, nullptr), 0);
    clock.advance(20);
    EXPECT_TRUE(loop.cancelTimer(same));
    // A timer that is already gone cannot be cancelled a second time.
    EXPECT_FALSE(loop.cancelTimer(same));
    EXPECT_EQ(loop.runOnce(0, nullptr), 3);
    EXPECT_EQ(fired, (std::vector<int>{1, 2, 23}));
    clock.advance(100);
    loop.runOnce(0, nullptr);
    EXPECT_EQ(fired.back(), 3);
    // -1 means that no timer is left.
    EXPECT_EQ(loop.getNextDeadline(), -1);
}

TEST(EventLoopTest, PeriodicTimersRearmUntilCancelled)
{
    ManualClock clock;
    EventLoop loop(nullptr, &clock);
    int ticks = 0;
    // The first number is the delay to the first firing, the last one the period after it.
    EventLoop::TimerId timer = loop.addTimer(
        40, [&] { ++ticks; }, 40);
    clock.advance(40);
    loop.runOnce(0, nullptr);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(loop.getNextDeadline(), 80);
    // The clock goes from 40 to 240, past the deadlines 80, 120, 160, 200 and 240. They collapse
    // into one firing, and the next is due at 240 + 40 = 280.
    clock.advance(200); // late: fires once, then keeps its period from now
    loop.runOnce(0, nullptr);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(loop.getNextDeadline(), 280);
    loop.cancelTimer(timer);
    clock.advance(1000);
    loop.runOnce(0, nullptr);
    EXPECT_EQ(ticks, 2);
}

TEST(EventLoopTest, AWakeFromAnotherThreadEndsAWaitWithoutTimers)
{
    EventLoop loop;
    auto start = std::chrono::steady_clock::now();
    std::thread waker(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            loop.wake();
        });
    // A lost wake would make this last the full 20 seconds and miss the 10 second limit below.
    loop.runOnce(20000, nullptr); // a wait far beyond the test's limits
    waker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// A pipe as the watched descriptor (the program watches its signalfd).
struct WatchedPipe
{
    // EXPECT is used here because a constructor cannot hold a fatal assertion.
    WatchedPipe() { EXPECT_EQ(pipe(ends), 0); }
    ~WatchedPipe()
    {
        close(ends[0]);
        close(ends[1]);
    }
    void put() { EXPECT_EQ(write(ends[1], "x", 1), 1); }
    // Reads exactly one byte and blocks when none was put, so each call needs an earlier put().
    void take()
    {
        char byte;
        EXPECT_EQ(read(ends[0], &byte, 1), 1);
    }
    int ends[2] = {-1, -1};
};

TEST(EventLoopTest, AWatchedDescriptorEndsAWaitAndIsReportedOnce)
{
    EventLoop loop;
    WatchedPipe signals;
    // Not watched: the owner must look for itself.
    EXPECT_TRUE(loop.takeReadable(signals.ends[0]));
    loop.watch(signals.ends[0]);
    // Watching the same descriptor twice has no further effect: a single report follows, not two.
    loop.watch(signals.ends[0]);
    // What came before the watch is looked at once.
    EXPECT_TRUE(loop.takeReadable(signals.ends[0]));
    EXPECT_FALSE(loop.takeReadable(signals.ends[0]));
    // A wait that saw nothing reports nothing.
    loop.runOnce(0, nullptr);
    EXPECT_FALSE(loop.takeReadable(signals.ends[0]));

    auto start = std::chrono::steady_clock::now();
    std::thread sender(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            signals.put();
        });
    loop.runOnce(20000, nullptr); // a wait far beyond the test's limits
    sender.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(loop.takeReadable(signals.ends[0]));
    // Taking the report clears it although the byte is still in the pipe; take() below removes the
    // byte itself.
    EXPECT_FALSE(loop.takeReadable(signals.ends[0]));
    signals.take();

    // Unwatched, it no longer ends a wait and is the owner's again.
    loop.unwatch(signals.ends[0]);
    signals.put();
    loop.runOnce(0, nullptr);
    EXPECT_TRUE(loop.takeReadable(signals.ends[0]));
}

TEST(EventLoopTest, PassesThatNeverWaitStillSeeTheWatchedDescriptor)
{
    ManualClock clock;
    EventLoop loop(nullptr, &clock);
    WatchedPipe signals;
    loop.watch(signals.ends[0]);
    // Uses up the report that a new watch starts with, so the checks below see only what the
    // passes find.
    EXPECT_TRUE(loop.takeReadable(signals.ends[0]));
    // Every pass has a due timer to handle, so none of them waits.
    loop.addTimer(0, [] {}, 1);
    clock.advance(1);
    // The due timer is handled at once, so the long limit is never waited out.
    EXPECT_EQ(loop.runOnce(20000, nullptr), 1);
    EXPECT_FALSE(loop.takeReadable(signals.ends[0]));
    signals.put();
    clock.advance(1);
    EXPECT_EQ(loop.runOnce(20000, nullptr), 1);
    EXPECT_TRUE(loop.takeReadable(signals.ends[0]));
}

TEST(EventLoopTest, HandsDisplayEventsToTheHandler)
{
    HeadlessDisplay display;
    WindowId window = display.createWindow({0, 0, 10, 10}, "w");
    display.showWindow(window);
    EventLoop loop(&display);
    std::vector<DisplayEventKind> kinds;
    DisplayEvent key;
    key.kind = DisplayEventKind::kKeyPress;
    key.window = window;
    display.postEvent(key);
    // A single pass without waiting delivers both the posted key and the expose.
    loop.runOnce(0,
                 [&](const DisplayEvent& event)
                 {
                     kinds.push_back(event.kind);
                     // Without this the region would keep asking and the expose would be handed
                     // out again; the list below expects it exactly once.
                     if (event.kind == DisplayEventKind::kExpose) display.validate(event.window, event.area);
                 });
    EXPECT_EQ(kinds, (std::vector<DisplayEventKind>{DisplayEventKind::kKeyPress, DisplayEventKind::kExpose}));
}

} // namespace
