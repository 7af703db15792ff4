// Repeating an event with the real mouse on an X server: xdotool drags
// right from the end of the selected event, shift goes down on the way; the
// server's picture during the drag shows the band over the span of the two
// copies, as the window's own picture does, and the release hands over one
// "Repeat" action for two shared copies with the model untouched.

#include "editors/timeview/prepeateventmanipulator.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "platform/display/eventloop.h"
#include "tessel/tests/editors/timeview/eventviewx11testing.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

using QuivraTesting::XvfbServer;
using namespace EventViewTesting;

namespace
{

class X11RepeatEventTest : public EventViewX11Testing::X11EventViewTest
{
protected:
    X11RepeatEventTest() : X11EventViewTest(u"repeat") {}

    // A press on the event's end border starts a repeat drag.
    void armRepeat()
    {
        view()->onPress = [this](const Veltraxon::Point& where)
        {
            const int32 border = pixelOf(20.0);
            if (std::abs(where.x - border) > 3) return false;
            PRepeatEventManipulator repeat(view(), where, event);
            running = &repeat;
            ++drags;
            completed = repeat.track();
            if (completed) repeat.finish();
            running = nullptr;
            return true;
        };
    }

    PRepeatEventManipulator* running = nullptr;
};

} // namespace

TEST_F(X11RepeatEventTest, ARealDragRightOfTheSelectionShowsTheCopiesSpanAndAsksForSharedCopies)
{
    armRepeat();
    view()->getSelection()->add(event);
    const int32 border = pixelOf(20.0);
    // Two selection widths (100 px each) and a little: two copies, to 40 s.
    const int32 target = border + 130;
    const int32 copiesEnd = pixelOf(40.0);
    Platform::Image before;
    ASSERT_TRUE(QuivraTesting::grabWindow(EventViewX11Testing::eventViewX11Server().getDisplayName(), native,
                                          before));
    Platform::Image during;
    Platform::Image composed;
    bool grabbed = false;
    int settled = 0;
    bool sharedSeen = false;
    grabber.grab = [&]
    {
        if (grabbed || !running || running->getRepeatCount() != 2) return;
        if (settled++ < 3)
        {
            display->flush();
            return;
        }
        sharedSeen = running->wantsSharedCopies();
        grabbed = QuivraTesting::grabWindow(EventViewX11Testing::eventViewX11Server().getDisplayName(),
                                            native, during) &&
                  display->readPicture(window->getPlatformWindow(), composed);
    };
    int64 count = -1, shared = -1;
    view()->onAction = [&](GAction& action)
    {
        count = action.getInt("RepeatCount");
        shared = action.getInt("SharedCopies");
    };
    ASSERT_EQ(xdotoolBeside("mousemove " + at(border, kRow) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " +
                            at(border + 40, kRow) + " sleep 0.2 keydown shift sleep 0.2 mousemove " +
                            at(target, kRow) + " sleep 0.8 mouseup 1 sleep 0.1 keyup shift"),
              0);
    ASSERT_TRUE(runUntil([&] { return drags == 1 && completed && !view()->actions.empty(); }))
        << "drags " << drags;
    // The gesture's own release of Shift may still be on its way; the next
    // test on this shared server must not find the key down.
    QuivraTesting::runWithDisplay(EventViewX11Testing::eventViewX11Server().getDisplayName(),
                                  "xdotool keyup shift");
    ASSERT_TRUE(grabbed);
    EXPECT_TRUE(sharedSeen) << "shift held during the drag";
    // The band's moving edge stands at the end of the last copy; beyond it
    // the picture is as before the drag.
    bool edgeShown = false;
    for (int32 x = copiesEnd - 1; x <= copiesEnd; ++x)
        edgeShown =
            edgeShown || colourAt(during, view(), x, kRow + 5) != colourAt(before, view(), x, kRow + 5);
    EXPECT_TRUE(edgeShown) << "the band's edge at column " << copiesEnd;
    EXPECT_EQ(colourAt(during, view(), copiesEnd + 6, kRow + 5),
              colourAt(before, view(), copiesEnd + 6, kRow + 5));
    // The band's rows as the server shows them and as the window composes
    // them with its overlay.
    ASSERT_EQ(during.getWidth(), composed.getWidth());
    URect shown;
    view()->getVisibleRect(shown);
    long differing = 0;
    for (int32 y = 28; y <= 52; ++y)
        for (int32 x = shown.left; x < shown.right; ++x)
            if (colourAt(during, view(), x, y) != colourAt(composed, view(), x, y)) ++differing;
    EXPECT_EQ(differing, 0) << "the server shows the window's picture of the band";
    EXPECT_EQ(view()->actions, (std::vector<std::string>{"Edit/Repeat"}));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(shared, 1);
    EXPECT_DOUBLE_EQ(event->start, 10.0) << "the viewer makes the copies, not the drag";
    EXPECT_DOUBLE_EQ(event->length, 10.0);
}
