/*
 * Checks how a UWindow places, sizes, zooms, minimizes, cascades and closes, and what keys and
 * clicks do to it. The tests drive a window through its own calls or through key, mouse and
 * display events, then compare its state with what the test display recorded for the platform
 * window. Where a controller decides, a RecordingController gives preset answers and counts the
 * messages it was asked. A close is posted through FMessenger, so it takes effect only on delivery
 * and must be cancelled if the window goes first. The mover flag, the click buttons and the help
 * opener outlive a window, so the test that sets one also puts it back.
 */
#include "windowtesting.h"

#include "base/messages/fmessenger.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/urect.h"

#include <string>

using Veltraxon::Point;
using Veltraxon::Rect;
using namespace WindowTesting;

namespace
{

using WindowGeometryTest = WindowFixture;

TEST_F(WindowGeometryTest, APointIsKeptWhileTheFrameOverlapsTheInnerAreaElseTheWindowIsPulledIn)
{
    // The frame is tested, not the corner alone. At x = -151 the right edge is 49, short of the
    // inner area's 50, and the window is pulled in. At x = 1230 the frame only touches the inner
    // edge, so it moves to 1280 - 200 = 1080.
    struct Case
    {
        Point wanted;
        Point expected;
    };
    // A 200 x 100 window on the 1280 x 1024 area (inner area 50..1230, 50..974).
    const Case cases[] = {
        {{300, 400}, {300, 400}},   // well inside
        {{1100, 900}, {1080, 900}}, // overlaps the inner area, but the corner keeps it partly off: kept?
        {{1229, 500}, {1229, 500}}, // one pixel inside the inner area: kept
        {{1230, 500}, {1080, 500}}, // touches nothing inside: pulled wholly in
        {{-300, -300}, {0, 0}},     // never left of or above the area
        {{-151, 300}, {0, 300}},    // right edge at 49: outside the inner area
        {{-149, 300}, {0, 300}},    // kept by the overlap, but never left of the area
    };
    for (const Case& c : cases)
    {
        auto* window = new UWindow(Rect(100, 100, 300, 200), 0, u"Placed");
        window->setPosition(c.wanted);
        UPoint where;
        window->getPosition(where);
        // At 1100 the right edge is 1300, 20 pixels past the area, yet the frame still overlaps
        // 50..1230, so the point is kept as asked.
        if (c.wanted.x == 1100)
            EXPECT_EQ(where, Point(1100, 900)) << "overlapping frames keep their point";
        else
            EXPECT_EQ(where, c.expected) << c.wanted.x << "," << c.wanted.y;
        window->release();
    }
    // The mover's drag places the window exactly.
    auto* dragged = new UWindow(Rect(100, 100, 300, 200), 0, u"Dragged");
    // The flag is static and holds for every window. It is cleared right after the one move, or
    // later windows would skip the pull-in too.
    UWindow::setMoverDragging(true);
    dragged->setPosition(Point(2000, 2000));
    UWindow::setMoverDragging(false);
    EXPECT_EQ(dragged->getFrameRect().left, 2000);
    EXPECT_EQ(display.getFrame(dragged->getPlatformWindow()).x, 2000);
    dragged->release();
}

TEST_F(WindowGeometryTest, SizesClampToTheLimitsThenToTheWorkArea)
{
    auto* window = new UWindow(Rect(10, 10, 210, 110), 0x1, u"Sized");
    // The rectangle holds limits, not a place: left and top are the smallest width and height,
    // right and bottom the largest. Here that is 100 x 50 up to 600 x 400.
    window->setSizeLimits(Rect(100, 50, 600, 400));
    // 50 x 30 is raised to 100 x 50, and with the corner staying at 10,10 the frame ends at
    // 110,60.
    window->setSize(Point(50, 30));
    EXPECT_EQ(window->getFrameRect(), URect(10, 10, 110, 60));
    window->setSize(Point(900, 900));
    EXPECT_EQ(window->getFrameRect(), URect(10, 10, 610, 410));
    EXPECT_EQ(display.getFrame(window->getPlatformWindow()), (Platform::PixelRect{10, 10, 600, 400}));

    // Entries of 0 or less keep the stored ones.
    window->setSizeLimits(Rect(0, -5, 2000, 0));
    URect limits;
    window->getSizeLimits(limits);
    // Only the 2000 was above 0, so only the largest width changes. The other three entries are
    // those of the first call.
    EXPECT_EQ(limits, URect(100, 50, 2000, 400));
    UDesktop::setWorkArea(URect(0, 0, 800, 600));
    // 1500 now lies within 100..2000, so the limits let it pass and it is the work area that cuts
    // the width to 800.
    window->setSize(Point(1500, 300));
    EXPECT_EQ(window->getFrameRect().getWidth(), 800);
    window->release();
}

TEST_F(WindowGeometryTest, EqualLimitsInBothDirectionsMakeTheWindowFixed)
{
    // A window is fixed only when smallest and largest agree in width and in height. The second
    // row leaves the height free between 100 and 200, the third the width between 100 and 300, and
    // either is enough to stay resizable.
    struct Case
    {
        Rect limits;
        bool resizable;
    };
    const Case cases[] = {
        {Rect(300, 200, 300, 200), false},
        {Rect(300, 100, 300, 200), true},
        {Rect(100, 200, 300, 200), true},
    };
    for (const Case& c : cases)
    {
        auto* window = new UWindow(Rect(10, 10, 310, 210), 0x1, u"Limits");
        window->setSizeLimits(c.limits);
        EXPECT_EQ(window->isResizable(), c.resizable);
        // The limits must also reach the platform window, as the user resizes through the display
        // and not through setSize.
        const Platform::WindowHints hints = display.getHints(window->getPlatformWindow());
        EXPECT_EQ(hints.resizable, c.resizable);
        EXPECT_EQ(hints.minWidth, c.limits.left);
        EXPECT_EQ(hints.maxHeight, c.limits.bottom);
        window->release();
    }
}

TEST_F(WindowGeometryTest, TheIdealRectangleFollowsTheWorkArea)
{
    UDesktop::setWorkArea(URect(0, 30, 1280, 1024));
    auto* window = new UWindow(Rect(10, 40, 210, 140), 0x4, u"Ideal");
    window->setIdealSizeToWorkArea();
    URect ideal;
    window->getIdealSize(ideal);
    // The ideal frame is the work area moved in by 2 at the left, 22 at the top and 3 at the right
    // and bottom: 30 + 22 = 52, 1280 - 3 = 1277, 1024 - 3 = 1021.
    EXPECT_EQ(ideal, URect(2, 52, 1277, 1021));

    // The window must be shown first, since zooming a hidden one leaves its frame alone.
    window->show();
    window->zoom(true);
    EXPECT_TRUE(window->isZoomed());
    EXPECT_EQ(window->getFrameRect(), ideal);
    EXPECT_TRUE(display.isMaximized(window->getPlatformWindow()));
    // Ending the zoom brings back the frame the window had before it, so that frame has to be kept
    // while the ideal one is in use.
    window->zoom(false);
    EXPECT_EQ(window->getFrameRect(), URect(10, 40, 210, 140));

    // A hidden window only records the state.
    window->hide();
    window->zoom(true);
    EXPECT_TRUE(window->isZoomed());
    EXPECT_EQ(window->getFrameRect(), URect(10, 40, 210, 140));
    window->release();
}

TEST_F(WindowGeometryTest, MinimizingWithoutCollapseBoxHidesAndBringToFrontShowsAgain)
{
    auto* window = new UWindow(Rect(10, 40, 210, 140), 0, u"Plain");
    window->show();
    // The window counts as collapsed although the display merely hides it, so bringToFront can
    // tell it apart from a window hidden on purpose and bring it back.
    window->collapse(true);
    EXPECT_TRUE(window->isCollapsed());
    EXPECT_FALSE(display.isShown(window->getPlatformWindow()));
    window->bringToFront();
    EXPECT_FALSE(window->isCollapsed());
    EXPECT_TRUE(display.isShown(window->getPlatformWindow()));

    auto* boxed = new UWindow(Rect(10, 40, 210, 140), 0x8 | 0x4, u"Boxed");
    boxed->show();
    boxed->zoom(true);
    boxed->collapse(true);
    EXPECT_TRUE(display.isIconified(boxed->getPlatformWindow()));
    EXPECT_FALSE(boxed->isZoomed()); // minimizing ends the zoom
    boxed->zoom(false);              // un-zooming a minimized window does nothing
    EXPECT_TRUE(boxed->isCollapsed());
    boxed->release();
    window->release();
}

TEST_F(WindowGeometryTest, CascadingStepsTwelveRightAndTwentyFourDownAndRestarts)
{
    auto* parent = new UWindow(Rect(100, 100, 300, 300), 0, u"Parent");
    std::vector<UWindow*> children;
    for (int i = 0; i < 4; ++i)
    {
        children.push_back(new UWindow(Rect(0, 0, 100, 100), 0, u"Child"));
        // The parent takes the children over. The test releases none of them, only the parent at
        // the end.
        parent->addChildWindow(children.back());
    }
    parent->cascadeChildWindows(nullptr, nullptr);
    // Placing starts at the parent's corner 100,100 and takes one step of 12,24 before each child,
    // beginning with the last one added. So children[3] gets 112,124 and children[0], after four
    // steps, 148,196.
    const Point expected[] = {{148, 196}, {136, 172}, {124, 148}, {112, 124}};
    for (int i = 0; i < 4; ++i)
    {
        UPoint where;
        children[size_t(i)]->getPosition(where);
        EXPECT_EQ(where, expected[i]) << i;
    }
    // Excluded windows stay and do not advance the position.
    const std::vector<UWindow*> excluded{children[3]};
    parent->cascadeChildWindows(nullptr, &excluded);
    UPoint where;
    children[2]->getPosition(where);
    // With children[3] left out, children[2] takes the first place, which is the one children[3]
    // had before.
    EXPECT_EQ(where, Point(112, 124));

    // Past the area less 100 a coordinate restarts at the area's edge + 24.
    UDesktop::setWorkArea(URect(0, 0, 400, 400));
    parent->setPosition(Point(250, 150));
    parent->cascadeChildWindows(nullptr, nullptr);
    children[3]->getPosition(where);
    // Each coordinate restarts by itself. For the first child x is already back at 24 while y
    // simply steps from 150 to 174.
    EXPECT_EQ(where, Point(24, 174));
    children[1]->getPosition(where);
    // Two steps on, x has gone 24, 36, 48. y went 174, 198 and then started again at 24.
    EXPECT_EQ(where, Point(48, 24));
    parent->release();
}

TEST_F(WindowGeometryTest, CloseKeysAskTheControllerAndPostTheClose)
{
    // The controller's answer decides: 0 lets the close go on, 1 stops it. Rows with a modifier
    // expect no question and no close. Keys 4 and 19 ask the same message.
    struct Case
    {
        uint8 virtualKey;
        uint8 modifiers;
        const char* message;
        int32 answer;
        bool closes;
    };
    const Case cases[] = {
        {UKeyCode::kEscape, 0, "MsgCloseEscape", 0, true},
        {UKeyCode::kEscape, 0, "MsgCloseEscape", 1, false},
        {4, 0, "MsgCloseEnter", 0, true},
        {19, 0, "MsgCloseEnter", 0, true},
        {UKeyCode::kEscape, 1, nullptr, 0, false},
        {4, 4, nullptr, 0, false},
    };
    for (const Case& c : cases)
    {
        auto* window = new UWindow(Rect(10, 10, 210, 110), 0x20000, u"Keys");
        RecordingController controller;
        if (c.message) controller.answers[c.message] = c.answer;
        window->setController(static_cast<IController*>(&controller));
        window->onKeyDown(UKeyCode(0, c.virtualKey, c.modifiers));
        EXPECT_EQ(controller.count(c.message ? c.message : "MsgCloseEscape"), c.message ? 1 : 0);
        // The key only posts the close, so a waiting message is the sign of it. The window itself
        // is still open here.
        EXPECT_EQ(FMessenger::instance()->hasMessages(window), c.closes) << int(c.virtualKey);
        // A close left in the queue would be delivered to a window that is released two lines
        // below.
        FMessenger::instance()->cancelMessages(window, nullptr);
        // The controller lives on the stack of this round, so the window lets go of it before it
        // disappears.
        window->setController(static_cast<IController*>(nullptr));
        window->release();
    }
}

TEST_F(WindowGeometryTest, F1OpensHelpOnlyWithATopic)
{
    // Static because the opener below is a lambda without captures, which can reach only variables
    // of static duration.
    static std::u16string opened;
    UController::setHelpOpener(
        [](const char16* topic)
        {
            opened = topic;
            return true;
        });
    auto* window = new UWindow(Rect(10, 10, 210, 110), 0, u"Help");
    EXPECT_FALSE(window->onKeyDown(UKeyCode(0, 40, 0)));
    window->setHelpTopic(u"Mixer");
    EXPECT_TRUE(window->onKeyDown(UKeyCode(0, 40, 7)));
    EXPECT_EQ(opened, u"Mixer");
    // Cleared so that the topic of the earlier call cannot pass for a new one. With modifier 1 the
    // key must not reach the opener.
    opened.clear();
    EXPECT_FALSE(window->onKeyDown(UKeyCode(0, 40, 1)));
    EXPECT_TRUE(opened.empty());
    UController::setHelpOpener(nullptr);
    // The topic is still set. Without an opener the key counts as unhandled all the same.
    EXPECT_FALSE(window->onKeyDown(UKeyCode(0, 40, 0)));
    window->release();
}

TEST_F(WindowGeometryTest, ARightClickCarriesTheWindowsOwnOriginAndTheViewUnderTheMouse)
{
    auto* window = new UWindow(Rect(300, 200, 700, 500), 0, u"Right");
    auto* inner = new UView(Rect(50, 50, 150, 150), u"Inner");
    window->addView(inner);
    window->show();
    RecordingController controller;
    Point position;
    CmObject* mouseView = nullptr;
    controller.answers["RightMouseClick"] = 1;
    controller.onMessage = [&](FMessage& message)
    {
        // Other messages may arrive too and need not carry the two objects read below.
        if (std::string(message.getName()) != "RightMouseClick") return;
        mouseView = message.getObject("MouseView");
        // The point is copied during the call, so the check after it does not depend on the
        // message still existing.
        position = *static_cast<UPoint*>(message.getObject("Position"));
    };
    window->setController(static_cast<IController*>(&controller));
    // This button state turns the next onMouseDown into a right click. It belongs to the shared
    // controller, hence the reset to 0 further down.
    UController::instance().setClickButtons(4);
    EXPECT_TRUE(window->onMouseDown(Point(60, 70)));
    EXPECT_EQ(mouseView, inner);
    // The message carries the window's corner, 300,200, and not the clicked point 60,70. The click
    // only selects the view: 60,70 lies inside 50..150.
    EXPECT_EQ(position, Point(300, 200));
    UController::instance().setClickButtons(0);
    window->setController(static_cast<IController*>(nullptr));
    window->release();
}

TEST_F(WindowGeometryTest, TheWindowManagersCloseRequestGoesThroughClose)
{
    auto* window = new UWindow(Rect(10, 10, 210, 110), 0, u"Managed");
    UDesktop::addWindow(window);
    // The close may drop the desktop's reference. This one keeps the object readable for
    // isDisposed and is given back at the end.
    window->retain();
    RecordingController controller;
    // -1 refuses the request. Once the answers are cleared the same request closes the window.
    controller.answers["MsgCloseRequest"] = -1;
    window->setController(static_cast<IController*>(&controller));
    Platform::DisplayEvent request;
    request.kind = Platform::DisplayEventKind::kCloseRequest;
    request.window = window->getPlatformWindow();
    UWindow::dispatchEvent(request);
    // Messages are delivered before either check, so a close that was only posted has had its
    // chance to run.
    FMessenger::instance()->deliverMessages();
    EXPECT_EQ(controller.count("MsgCloseRequest"), 1);
    EXPECT_FALSE(window->isDisposed());

    controller.answers.clear();
    UWindow::dispatchEvent(request);
    FMessenger::instance()->deliverMessages();
    EXPECT_TRUE(window->isDisposed());
    window->release();
}

} // namespace
