/*
 * Feeds made-up display events to a window through UWindow::dispatchEvent and checks which views
 * hear of them, in which order and with what coordinates, buttons, key codes and wheel distances.
 * Most of the views are recorders that append to one log in the fixture, so comparing that log
 * proves both the receivers and their order. The focus view, the pressed buttons and the view
 * under the mouse live in the one UController instance, which outlasts a test and has to be put
 * back. The last test uses a second window to check who keeps the focus when a window is disposed
 * of.
 */
#include "gui/views/uwindow.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uscrollview.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Platform::DisplayEvent;
using Platform::DisplayEventKind;
using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// A view that logs clicks, keys and wheel messages.
class Recorder : public UView
{
public:
    // The log is borrowed: it must outlive the view, which the fixture's member does. With
    // takesWheel left false the view logs a wheel message but refuses it, so the message travels
    // on.
    Recorder(const Rect& frame, std::vector<std::string>* log, const char* name, bool takesWheel = false)
        : UView(frame), log(log), name(name), takesWheel(takesWheel)
    {
        // The click and Tab tests expect the focus to land on recorders, so each one asks for it.
        setWantsFocus(true);
    }
    bool onMouseDown(const Point& p) override
    {
        // The view is handed only the point; the buttons are read from the controller while the
        // press is being handled. A right click is logged as "buttons 4".
        note("down " + std::to_string(p.x) + "," + std::to_string(p.y) + " buttons " +
             std::to_string(UController::instance().getClickButtons()));
        return true;
    }
    bool onMouseUp(const Point&) override
    {
        note("up");
        return true;
    }
    // The point is in the view's own coordinates, here and in the move and leave handlers: a view
    // placed at (10, 10) logs window point (20, 30) as "10,20".
    bool onMouseEnter(const Point& p) override
    {
        note("enter " + std::to_string(p.x) + "," + std::to_string(p.y));
        return true;
    }
    bool onMouseMove(const Point& p) override
    {
        note("move " + std::to_string(p.x) + "," + std::to_string(p.y));
        return true;
    }
    bool onMouseLeave(const Point& p) override
    {
        note("leave " + std::to_string(p.x) + "," + std::to_string(p.y));
        return true;
    }
    bool onKeyDown(const UKeyCode& key) override
    {
        // Logged before anyone decides on the key, so a key the view then declines, such as Tab,
        // leaves an entry too.
        note("key " + std::to_string(key.character) + "/" + std::to_string(key.virtualKey) + "/" +
             std::to_string(key.modifiers));
        // Page keys go to the base; Tab is left to the window.
        return UView::onKeyDown(key) || key.character != 0;
    }
    // Messages other than "Wheel" are refused without an entry. A wheel is logged even when
    // refused, which is how the log shows its way up through the parents.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Wheel")) return false;
        note("wheel " + std::to_string(message.getInt("Distance")) + " axis " +
             std::to_string(message.getInt("Axis")));
        return takesWheel;
    }
    void drawFocus(bool) override {}
    void note(const std::string& what) { log->push_back(name + " " + what); }

    std::vector<std::string>* log;
    std::string name;
    bool takesWheel;
};

// Shows one 300 by 200 window on a headless display. Events carry window coordinates; the screen
// position is 100 more each way, as the window stands at (100, 100).
class WindowInputTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the window is made, so that the window gets its platform window from the
        // headless display.
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(100, 100, 400, 300), u"input");
        window->show();
    }
    void TearDown() override
    {
        UController& controller = UController::instance();
        // The controller is shared by all tests in the process. The focus is dropped while the
        // window still holds its views, or the controller would keep a pointer to a view that has
        // gone.
        controller.setFocusView(nullptr);
        controller.setModifiers(0);
        controller.setMouseButtons(0);
        controller.setClickButtons(0);
        window->hide();
        window->releaseRef();
        // Comes last, since hiding and releasing the window still need the display.
        UPlatformDisplay::set(nullptr);
    }
    // Addresses the event to the fixture's window, by whose platform handle dispatchEvent can find
    // it. Key events leave the point at (0, 0).
    DisplayEvent record(DisplayEventKind kind, int32_t x = 0, int32_t y = 0)
    {
        DisplayEvent event;
        event.kind = kind;
        event.window = window->getPlatformWindow();
        event.x = x;
        event.y = y;
        return event;
    }
    // Sends a press and a release at the same point; the release is a copy, so button and
    // modifiers agree. A failing ASSERT_TRUE leaves this helper but not the test that called it,
    // so later expectations still run.
    void click(int32_t x, int32_t y, int32_t button = 1, uint32_t modifiers = 0)
    {
        DisplayEvent press = record(DisplayEventKind::kButtonPress, x, y);
        press.button = button;
        press.modifiers = modifiers;
        ASSERT_TRUE(UWindow::dispatchEvent(press));
        DisplayEvent release = press;
        release.kind = DisplayEventKind::kButtonRelease;
        ASSERT_TRUE(UWindow::dispatchEvent(release));
    }
    // Sends the press alone; no key release follows.
    void key(uint32_t keycode, uint32_t keysym, uint32_t modifiers = 0)
    {
        DisplayEvent press = record(DisplayEventKind::kKeyPress);
        press.keycode = keycode;
        press.keysym = keysym;
        press.modifiers = modifiers;
        ASSERT_TRUE(UWindow::dispatchEvent(press));
    }
    // dx is the horizontal and dy the vertical distance; the tests pass 1 or -1 in one of them and
    // 0 in the other.
    void wheel(int32_t x, int32_t y, int32_t dx, int32_t dy)
    {
        DisplayEvent event = record(DisplayEventKind::kWheel, x, y);
        event.wheelX = dx;
        event.wheelY = dy;
        ASSERT_TRUE(UWindow::dispatchEvent(event));
    }

    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    std::vector<std::string> log;
};

TEST_F(WindowInputTest, ClicksReachTheFrontViewWithTheirButtons)
{
    // The two views overlap from (50, 50) to (110, 110). The one added later lies in front, so the
    // click at (60, 70) is for front, at 60 - 50 = 10 and 70 - 50 = 20 in its coordinates.
    auto* back = new Recorder(Rect(10, 10, 110, 110), &log, "back");
    auto* front = new Recorder(Rect(50, 50, 150, 150), &log, "front");
    window->addView(back);
    window->addView(front);

    click(60, 70);
    EXPECT_EQ(UController::instance().getFocusView(), front);
    click(20, 20, 1, DisplayEvent::kMeta); // control-click (Super) is secondary
    click(20, 20, 3);
    click(20, 20, 2);
    // The three clicks on back were secondary or middle ones, and those leave the focus where the
    // primary click put it.
    EXPECT_EQ(UController::instance().getFocusView(), front);
    // Button numbers arrive as bits: 1 becomes 1, 2 becomes 2 and 3 becomes 4. Button 1 with kMeta
    // also becomes 4, so the second and third clicks read alike.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "front down 10,20 buttons 1", "front up", "back down 10,10 buttons 4", "back up",
                       "back down 10,10 buttons 4", "back up", "back down 10,10 buttons 2", "back up"}));
    EXPECT_EQ(UController::instance().getMouseButtons(), 0);
    int32 h = 0, v = 0;
    UController::instance().getLastMousePosition(h, v);
    EXPECT_EQ(h, 120); // global: the window's place plus the point
    EXPECT_EQ(v, 120);
}

TEST_F(WindowInputTest, APressIsOneUserActionWhileItIsHandledAndReleasesAreNot)
{
    // Replaces the logged point and buttons by whether the controller has an action open at that
    // moment.
    class Probe : public Recorder
    {
    public:
        using Recorder::Recorder;
        bool onMouseDown(const Point&) override
        {
            note(UController::instance().isActionInProgress() ? "down in action" : "down");
            return true;
        }
        bool onMouseUp(const Point&) override
        {
            note(UController::instance().isActionInProgress() ? "up in action" : "up");
            return true;
        }
    };
    window->addView(new Probe(Rect(0, 0, 100, 100), &log, "probe"));
    click(10, 10);
    EXPECT_EQ(log, (std::vector<std::string>{"probe down in action", "probe up"}));
    EXPECT_FALSE(UController::instance().isActionInProgress());
}

TEST_F(WindowInputTest, MotionTellsTheViewUnderTheMouse)
{
    auto* outer = new Recorder(Rect(0, 0, 200, 200), &log, "outer");
    window->addView(outer);
    outer->addView(new Recorder(Rect(10, 10, 100, 100), &log, "inner"));
    // Entering a child counts as leaving its parent, and the leave comes before the enter. Each
    // point is in the coordinates of the view told, so inner hears of its leave at (140, 140),
    // outside its own bounds. The first motion in a view gives an enter without a move.
    for (auto [x, y] : {std::pair{5, 5}, {20, 30}, {25, 30}, {150, 150}})
        ASSERT_TRUE(UWindow::dispatchEvent(record(DisplayEventKind::kMotion, x, y)));
    EXPECT_EQ(log,
              (std::vector<std::string>{"outer enter 5,5", "outer leave 20,30", "inner enter 10,20",
                                        "inner move 15,20", "inner leave 140,140", "outer enter 150,150"}));
    UController::instance().setMouseView(nullptr);
}

TEST_F(WindowInputTest, TheWheelGoesToTheDeepestViewThenItsAncestors)
{
    auto* outer = new Recorder(Rect(0, 0, 200, 200), &log, "outer", true);
    window->addView(outer);
    auto* inner = new Recorder(Rect(10, 10, 100, 100), &log, "inner");
    outer->addView(inner);
    auto* value = new UIntValue(0, 127);
    value->setValue(60);
    auto* control = new UControl(Rect(120, 10, 180, 30), u"", value);
    outer->addView(control);

    // The point lies in inner, which refuses the message, so it goes on to outer, which takes it.
    wheel(20, 20, 0, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"inner wheel 1 axis 1", "outer wheel 1 axis 1"}));

    log.clear();
    wheel(130, 15, 0, 1);
    wheel(130, 15, 0, -1);
    wheel(130, 15, 0, -1);
    // Each notch moves the value by one: 60 goes to 61, then 60, then 59.
    EXPECT_EQ(value->getValue(), 59);
    wheel(130, 15, 1, 0); // horizontal: swallowed by the control
    EXPECT_EQ(value->getValue(), 59);
    // The control took all four messages, the horizontal one included, or outer would have logged
    // them.
    EXPECT_TRUE(log.empty());

    wheel(20, 20, 1, 0); // horizontal goes negated with axis 2
    EXPECT_EQ(log, (std::vector<std::string>{"inner wheel -1 axis 2", "outer wheel -1 axis 2"}));
    value->releaseRef();
}

TEST_F(WindowInputTest, TheWheelNeverReachesAViewCoveredByAnother)
{
    // Three siblings over one another, the back one taking the wheel; each
    // with a child of its own that does not.
    auto* outer = new Recorder(Rect(0, 0, 250, 180), &log, "outer", true);
    window->addView(outer);
    auto* back = new Recorder(Rect(0, 0, 100, 100), &log, "back", true);
    auto* middle = new Recorder(Rect(50, 0, 150, 100), &log, "middle");
    auto* front = new Recorder(Rect(60, 50, 160, 150), &log, "front");
    outer->addView(back);
    outer->addView(middle);
    outer->addView(front);
    back->addView(new Recorder(Rect(0, 0, 100, 100), &log, "back child"));
    middle->addView(new Recorder(Rect(0, 0, 100, 100), &log, "middle child"));

    struct Case
    {
        int32_t x, y;
        std::vector<std::string> heard;
    };
    // At (70, 20) back lies under middle and would take the wheel, yet the message passes from
    // middle straight to their parent. At (70, 70) front covers both siblings and has no child, so
    // it hears first. At (200, 170) there is just outer.
    const Case cases[] = {
        {20, 20, {"back child wheel 1 axis 1", "back wheel 1 axis 1"}},
        {70, 20, {"middle child wheel 1 axis 1", "middle wheel 1 axis 1", "outer wheel 1 axis 1"}},
        {70, 70, {"front wheel 1 axis 1", "outer wheel 1 axis 1"}},
        {200, 170, {"outer wheel 1 axis 1"}},
    };
    for (const Case& c : cases)
    {
        log.clear();
        wheel(c.x, c.y, 0, 1);
        EXPECT_EQ(log, c.heard) << c.x << ", " << c.y;
    }
    front->hide(); // a hidden view covers nothing
    log.clear();
    // The same point as the third case, which now finds middle on top, still not back.
    wheel(70, 70, 0, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"middle child wheel 1 axis 1", "middle wheel 1 axis 1",
                                             "outer wheel 1 axis 1"}));
}

TEST_F(WindowInputTest, KeysGoToTheFocusViewAndTabMovesTheFocus)
{
    auto* a = new Recorder(Rect(0, 0, 20, 20), &log, "a");
    auto* b = new Recorder(Rect(30, 0, 50, 20), &log, "b");
    window->addView(a);
    window->addView(b);

    key(23, 0xFF09); // Tab, nobody focused: the first view
    EXPECT_EQ(UController::instance().getFocusView(), a);
    key(23, 0xFF09);
    EXPECT_EQ(UController::instance().getFocusView(), b);
    key(23, 0xFF09); // wraps
    EXPECT_EQ(UController::instance().getFocusView(), a);
    // Shift turns the direction round: from a, the first view, it wraps back to b.
    key(23, 0xFF09, DisplayEvent::kShift);
    EXPECT_EQ(UController::instance().getFocusView(), b);

    // The Tab presses were logged by whichever recorder had the focus, so they are cleared away
    // first.
    log.clear();
    key(38, 'a', DisplayEvent::kControl); // Ctrl+A: command-a
    // The entry reads character, virtual key, modifiers: 97 is the code of 'a', and kControl
    // arrives as 4.
    EXPECT_EQ(log, (std::vector<std::string>{"b key 97/145/4"}));
}

TEST_F(WindowInputTest, PageDownScrollsTheScrollViewAroundTheFocus)
{
    auto* scroller = new UScrollView(Rect(0, 0, 100, 100));
    window->addView(scroller);
    auto* inside = new Recorder(Rect(0, 0, 100, 300), &log, "inside");
    scroller->setContentView(inside);
    UValue* vertical = scroller->getScrollValue(true);
    // The key goes to the content, not to the scroll view. The recorder hands it to
    // UView::onKeyDown, and from there it has to reach the scroll view around it.
    UController::instance().setFocusView(inside);

    key(117, 0xFF56); // Next
    EXPECT_EQ(vertical->getValue(), 90);
    key(117, 0xFF56, DisplayEvent::kShift);
    // The content is 200 taller than the view, so 90 is not the end of the range: the value stays
    // because Page Down with Shift does not scroll.
    EXPECT_EQ(vertical->getValue(), 90);
}

} // namespace

// A window that goes gives the keyboard back whatever view of it held it
// (a pop-up's list, not only a text editor), and leaves another window's.
TEST_F(WindowInputTest, AWindowThatGoesGivesBackTheFocusOfAnyOfItsViewsAndOnlyThose)
{
    // The middle case matters because a view can hold the focus in a window that was never shown,
    // so giving it back must not depend on hiding.
    struct Case
    {
        const char* what;
        bool shown;
        bool focusInGoingWindow;
    };
    for (const Case c : {Case{"shown, its view focused", true, true},
                         Case{"never shown, its view focused", false, true},
                         Case{"shown, the other window's view focused", true, false}})
    {
        SCOPED_TRACE(c.what);
        auto* going = new UWindow(Rect(150, 150, 300, 250), u"going");
        auto* list = new Recorder(Rect(0, 0, 20, 20), &log, "list");
        going->addView(list);
        auto* kept = new Recorder(Rect(0, 0, 20, 20), &log, "kept");
        window->addView(kept);
        if (c.shown) going->show();
        UController::instance().setFocusView(c.focusInGoingWindow ? list : kept);

        // The focus has to be right as soon as dispose returns; the test still holds its reference
        // to the window, which it drops further down.
        going->dispose();

        EXPECT_EQ(UController::instance().getFocusView(), c.focusInGoingWindow ? nullptr : kept);
        // In the last case kept still has the focus, and it is about to be removed and released.
        UController::instance().setFocusView(nullptr);
        going->releaseRef();
        window->removeView(kept);
        kept->releaseRef(); // removeView gives the view back to its caller
    }
}
