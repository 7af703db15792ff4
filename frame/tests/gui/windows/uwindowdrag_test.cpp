/*
 * Sends drag records straight to UWindow::dispatchEvent() and checks the timer a window keeps
 * while a drag is over it. The enter record starts that timer, and from then on the event loop
 * repeats drag-over to the view without further records. Leaving the window or disposing of it has
 * to stop the timer. The loop runs on a manual clock, so time passes only where run() moves it on.
 */
#include "windowtesting.h"

#include "gui/views/ucarboneventhandler.h"
#include "gui/views/udragpack.h"
#include "gui/views/uscrollview.h"
#include "platform/display/eventloop.h"

using Veltraxon::Rect;
using namespace WindowTesting;

namespace
{

// Accepts the drag on entering and counts the drag-overs that follow; its true answers keep the
// drag welcome.
class CountingScroller : public UScrollView
{
public:
    using UScrollView::UScrollView;
    bool onDragEnter(const Veltraxon::Point&, UDragPack*) override { return true; }
    bool onDragOver(const Veltraxon::Point&, UDragPack*) override
    {
        overs++;
        return true;
    }
    int overs = 0;
};

class WindowDragTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // Comes after the base class's SetUp, and TearDown undoes it before the base class's,
        // because the loop is a member here and must not stay with the bridge.
        UCarbonEventHandler::instance().setEventLoop(&loop);
    }
    void TearDown() override
    {
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        WindowFixture::TearDown();
    }
    void run(int steps)
    {
        for (int i = 0; i < steps; ++i)
        {
            // The clock counts nanoseconds, so a step is 10 ms, one timer period. runOnce() gets a
            // wait of 0 and does not block.
            clock.advance(10'000'000);
            loop.runOnce(0, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
    }
    Platform::DisplayEvent dragEvent(UWindow* window, Platform::DisplayEventKind kind)
    {
        Platform::DisplayEvent event;
        event.kind = kind;
        event.window = window->getPlatformWindow();
        event.x = 50;
        event.y = 50;
        // The same type name that the tests pass to setDropData().
        event.dragTypes = {"text/plain;charset=utf-8"};
        return event;
    }
    Platform::ManualClock clock;
    Platform::EventLoop loop{&display, &clock};
};

TEST_F(WindowDragTest, ADragRestingOverAScrollViewHearsDragOverEveryTenMilliseconds)
{
    display.setDropData("text/plain;charset=utf-8", {'h', 'i'});
    auto* window = new UWindow(Rect(100, 100, 400, 300), 0, u"Drag");
    auto* scroller = new CountingScroller(Rect(0, 0, 200, 200));
    window->addView(scroller);
    window->show();
    UWindow::dispatchEvent(dragEvent(window, Platform::DisplayEventKind::kDragEnter));
    ASSERT_TRUE(window->hasDragTimer());
    // Entering may already have caused a drag-over, so the five steps are counted from here.
    const int before = scroller->overs;
    run(5);
    EXPECT_GE(scroller->overs - before, 5);

    UWindow::dispatchEvent(dragEvent(window, Platform::DisplayEventKind::kDragLeave));
    EXPECT_FALSE(window->hasDragTimer());
    const int after = scroller->overs;
    run(3);
    EXPECT_EQ(scroller->overs, after);
    window->release();
}

TEST_F(WindowDragTest, AWindowDisposedDuringADragTakesItsTimerAlong)
{
    display.setDropData("text/plain;charset=utf-8", {'h', 'i'});
    auto* window = new UWindow(Rect(100, 100, 400, 300), 0, u"Drag");
    window->addView(new CountingScroller(Rect(0, 0, 200, 200)));
    window->show();
    UWindow::dispatchEvent(dragEvent(window, Platform::DisplayEventKind::kDragEnter));
    ASSERT_TRUE(window->hasDragTimer());
    ASSERT_NE(UDragPack::getCurrent(), nullptr);
    window->dispose();
    EXPECT_FALSE(window->hasDragTimer());
    EXPECT_EQ(UDragPack::getCurrent(), nullptr) << "the drag left the window, and its pack went";
    window->release(); // gone: the loop must not call it
    run(3);
}

} // namespace
