// Sizing an event with the real mouse on an X server: xdotool drags the end
// border of an event in the test event view; the server's picture during
// the drag shows the event at its live size, the release leaves the model as
// before and hands over one "Size" action, and Ctrl+. during a second drag
// cancels it with nothing changed.

#include "editors/timeview/psizeeventmanipulator.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "platform/display/eventloop.h"
#include "tessel/tests/editors/timeview/eventviewx11testing.h"
#include "testsupport/xvfb.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

using QuivraTesting::XvfbServer;
using namespace EventViewTesting;

namespace
{

class X11SizeEventTest : public EventViewX11Testing::X11EventViewTest
{
protected:
    X11SizeEventTest() : X11EventViewTest(u"sizing") {}

    // A press on the event's end border starts a live sizing drag.
    void armSizing()
    {
        view()->onPress = [this](const Veltraxon::Point& where)
        {
            const int32 border = pixelOf(20.0);
            if (std::abs(where.x - border) > 3) return false;
            PSizeEventManipulator size(view(), where, GSizeManipulator::kRight,
                                       URect(pixelOf(10.0), 30, border, 50), URect(), event, true, nullptr);
            ++drags;
            completed = size.track();
            if (completed) size.finish();
            return true;
        };
    }
};

} // namespace

TEST_F(X11SizeEventTest, ARealBorderDragSizesLiveAndTheCancelKeyUndoesTheNext)
{
    armSizing();
    const int32 border = pixelOf(20.0);
    const int32 target = border + 60;
    double liveEnd = 0.0;
    TTime atTarget = seconds(0.0);
    controller->getTimeScale()->pixelToTime(target, atTarget);
    const double targetTime = atTarget.seconds();
    Platform::Image during;
    // Once the live end has reached the target and the view has been drawn
    // (drawing runs ahead of the idle step of each pass), grab the window.
    bool grabbed = false;
    int settled = 0;
    grabber.grab = [&]
    {
        if (grabbed || event->start + event->length < targetTime - 1e-6) return;
        // The event views redraw on their node's notice; this view is
        // redrawn here, then given a few passes to reach the server.
        if (settled++ == 0)
        {
            view()->invalidate();
            window->updateNow(false);
            display->flush();
        }
        if (settled < 4) return;
        liveEnd = event->start + event->length;
        grabbed = QuivraTesting::grabWindow(EventViewX11Testing::eventViewX11Server().getDisplayName(),
                                            native, during);
    };
    ASSERT_EQ(xdotoolBeside("mousemove " + at(border, kRow) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " +
                            at(border + 30, kRow) + " sleep 0.2 mousemove " + at(target, kRow) +
                            " sleep 0.8 mouseup 1"),
              0);
    ASSERT_TRUE(runUntil([&] { return drags == 1 && completed; })) << "drags " << drags;
    ASSERT_TRUE(grabbed);
    EXPECT_GT(liveEnd, 20.0);
    EXPECT_EQ(colourAt(during, view(), target - 5, kRow), EventView::kEventColour)
        << "the live size on screen";
    EXPECT_NE(colourAt(during, view(), target + 5, kRow), EventView::kEventColour);
    EXPECT_DOUBLE_EQ(event->length, 10.0) << "the model as before the drag";
    EXPECT_EQ(view()->actions, (std::vector<std::string>{"Edit/Size"}));
    EXPECT_EQ(root->getFlags() & 4, 0u);

    // A second drag, cancelled from the keyboard while the button is held;
    // the keys go to the focused window. Ctrl+. queues the Control key's own
    // press first.
    grabber.grab = nullptr;
    ASSERT_EQ(xdotool("windowfocus --sync " + std::to_string(native)), 0);
    completed = true;
    ASSERT_EQ(xdotoolBeside("mousemove " + at(border, kRow) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " +
                            at(border + 40, kRow) + " sleep 0.4 key ctrl+period sleep 0.4 mousemove " +
                            at(border + 70, kRow) + " sleep 0.3 mouseup 1"),
              0);
    ASSERT_TRUE(runUntil([&] { return drags == 2 && !completed; })) << "drags " << drags;
    // Let the release arrive.
    runUntil([] { return false; }, 1);
    EXPECT_DOUBLE_EQ(event->start, 10.0);
    EXPECT_DOUBLE_EQ(event->length, 10.0);
    EXPECT_EQ(view()->actions.size(), 1u) << "nothing recorded by the cancelled drag";
    EXPECT_EQ(root->getFlags() & 4, 0u);
}
