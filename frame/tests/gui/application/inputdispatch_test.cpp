// Which window input reaches: clicks and keys under a modal or exclusive
// window are swallowed, a click selects an inactive window, the double-click
// question waits once per press, a queued Escape is a user cancel, and the
// focus is put aside while another program is in front.

#include "base/messages/fmessage.h"
#include "gui/application/uapplication.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/udocwindow.h"
#include "gui/windows/upanel.h"
#include "gui/windows/upopupwindow.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"

#include "../windows/windowtesting.h"

#include <gtest/gtest.h>

namespace
{

using Platform::DisplayEvent;
using Platform::DisplayEventKind;

// Records at (10, 10), inside every test window's target view.
DisplayEvent record(DisplayEventKind kind, UWindow* window)
{
    return WindowTesting::record(kind, window, 10, 10);
}

DisplayEvent key(UWindow* window, uint32_t keysym, uint32_t modifiers = 0)
{
    DisplayEvent event = record(DisplayEventKind::kKeyPress, window);
    event.keysym = keysym;
    event.modifiers = modifiers;
    return event;
}

// Counts the presses and keys that reach it.
class Target : public UView
{
public:
    Target() : UView(Veltraxon::Rect(0, 0, 200, 200)) {}
    bool onMouseDown(const Veltraxon::Point&) override
    {
        clicks++;
        return true;
    }
    bool onMouseUp(const Veltraxon::Point&) override
    {
        releases++;
        return true;
    }
    bool onKeyDown(const UKeyCode&) override
    {
        keys++;
        return true;
    }
    bool onMouseEnter(const Veltraxon::Point&) override
    {
        entered++;
        return true;
    }
    bool wantsFocus() override { return true; }
    int32 entered = 0;
    int32 clicks = 0;
    int32 releases = 0;
    int32 keys = 0;
};

class InputDispatch : public testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        UDesktop::setWorkArea(URect(0, 0, 1280, 1024));
        UCarbonEventHandler::instance().setEventLoop(&loop);
        UController::instance().setMouseButtons(0);
    }
    void TearDown() override
    {
        UController& controller = UController::instance();
        controller.setExclusiveWindow(nullptr);
        if (!UCarbonEventHandler::isApplicationActive()) UCarbonEventHandler::applicationActivated(true);
        controller.setMouseButtons(0);
        controller.setFocusView(nullptr);
        controller.setMouseView(nullptr);
        UDesktop::closeAll();
        UDesktop::setActiveWindow(nullptr);
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        UPlatformDisplay::set(nullptr);
    }
    // A shown window of the class in its plane, with a target view.
    template <typename Window>
    Window* open(int32 plane, Target*& target, const char16* title = u"w", URect frame = URect(100, 100, 400, 400))
    {
        auto* window = new Window(frame, 0, title);
        target = new Target;
        window->addView(target);
        UDesktop::addWindow(window, plane);
        window->show();
        return window;
    }
    void send(const DisplayEvent& event) { UCarbonEventHandler::dispatch(event); }
    void click(UWindow* window)
    {
        send(record(DisplayEventKind::kButtonPress, window));
        send(record(DisplayEventKind::kButtonRelease, window));
    }
    Platform::HeadlessDisplay display;
    Platform::ManualClock clock;
    Platform::EventLoop loop{&display, &clock};
};

TEST_F(InputDispatch, ClicksAndKeysUnderAModalWindowAreSwallowedButPopupsAboveItWork)
{
    Target* inDocument = nullptr;
    Target* inModal = nullptr;
    Target* inPopup = nullptr;
    UDocWindow* document = open<UDocWindow>(UDesktop::kDocumentPlane, inDocument);
    UWindow* modal = open<UWindow>(UDesktop::kModalPlane, inModal);
    click(document);
    send(key(document, 'a'));
    EXPECT_EQ(inDocument->clicks, 0);
    EXPECT_EQ(inDocument->keys, 0);
    click(modal);
    EXPECT_EQ(inModal->clicks, 1);
    // A pop-up the dialog opens lies above it.
    UPopupWindow* popup = open<UPopupWindow>(UDesktop::kPopupPlane, inPopup);
    click(popup);
    EXPECT_EQ(inPopup->clicks, 1);
    popup->close();
    // Without the modal window the document takes clicks again.
    UDesktop::removeWindow(modal);
    click(document);
    EXPECT_EQ(inDocument->clicks, 1);
}

TEST_F(InputDispatch, AnExclusiveWindowTakesAllInputUntilItIsLeft)
{
    Target* inDocument = nullptr;
    Target* inBox = nullptr;
    UDocWindow* document = open<UDocWindow>(UDesktop::kDocumentPlane, inDocument);
    UWindow* box = open<UWindow>(UDesktop::kPopupPlane, inBox);
    UPlatformController::enterExclusiveWindow(box);
    EXPECT_EQ(UDesktop::getPlane(box), UDesktop::kModalPlane);
    EXPECT_EQ(UController::instance().getExclusiveWindow(), box);
    click(document);
    send(key(document, 'a'));
    EXPECT_EQ(inDocument->clicks, 0);
    EXPECT_EQ(inDocument->releases, 0);
    EXPECT_EQ(inDocument->keys, 0);
    click(box);
    EXPECT_EQ(inBox->clicks, 1);
    UPlatformController::leaveExclusiveWindow(box);
    EXPECT_EQ(UController::instance().getExclusiveWindow(), nullptr);
    EXPECT_NE(UDesktop::getPlane(box), UDesktop::kModalPlane);
    click(document);
    EXPECT_EQ(inDocument->clicks, 1);
}

TEST_F(InputDispatch, AClickSelectsAnInactiveDocumentWindowAndWhichWindowsCountAsActive)
{
    Target* first = nullptr;
    Target* second = nullptr;
    Target* inPanel = nullptr;
    UDocWindow* back = open<UDocWindow>(UDesktop::kDocumentPlane, first, u"back");
    UDocWindow* front = open<UDocWindow>(UDesktop::kDocumentPlane, second, u"front");
    UPanel* panel = open<UPanel>(UDesktop::kPanelPlane, inPanel);
    EXPECT_TRUE(UPlatformController::isWindowActive(front));
    EXPECT_FALSE(UPlatformController::isWindowActive(back));
    EXPECT_TRUE(UPlatformController::isWindowActive(panel));
    click(back);
    EXPECT_EQ(first->clicks, 1);
    EXPECT_EQ(UDesktop::getFrontWindow(UDesktop::kDocumentPlane), back);
    EXPECT_TRUE(UPlatformController::isWindowActive(back));
    EXPECT_FALSE(UPlatformController::isWindowActive(front));
    EXPECT_EQ(UDesktop::getActiveWindow(), back);
}

TEST_F(InputDispatch, TheDoubleClickQuestionWaitsOnlyOncePerPress)
{
    Target* target = nullptr;
    UDocWindow* window = open<UDocWindow>(UDesktop::kDocumentPlane, target);
    send(record(DisplayEventKind::kButtonPress, window));
    // The rest of a double click waits in the queue.
    display.postEvent(record(DisplayEventKind::kButtonRelease, window));
    display.postEvent(record(DisplayEventKind::kButtonPress, window));
    EXPECT_TRUE(UPlatformController::isDoubleClick());
    // A second question does not search again: what is queued now stays.
    display.postEvent(record(DisplayEventKind::kButtonRelease, window));
    display.postEvent(record(DisplayEventKind::kButtonPress, window));
    EXPECT_TRUE(UPlatformController::isDoubleClick());
    DisplayEvent event;
    int32 queued = 0;
    constexpr uint32_t kButtons = Platform::eventKindBit(DisplayEventKind::kButtonPress) |
                                  Platform::eventKindBit(DisplayEventKind::kButtonRelease);
    while (queued < 10 && display.waitForEvent(kButtons, 0, event, true) == Platform::WaitResult::kEvent)
        queued++;
    EXPECT_EQ(queued, 3);
    // The next press asks afresh, and nothing follows it.
    send(record(DisplayEventKind::kButtonPress, window));
    EXPECT_FALSE(UPlatformController::isDoubleClick());
    EXPECT_FALSE(UPlatformController::isDoubleClick());
}

TEST_F(InputDispatch, ADragGestureIsAMoveOfTheThresholdFromThePressWithTheButtonHeld)
{
    Target* target = nullptr;
    UDocWindow* window = open<UDocWindow>(UDesktop::kDocumentPlane, target);
    struct Step
    {
        DisplayEventKind kind;
        int32_t x, y;
    };
    struct Case
    {
        const char* name;
        int32_t desktopThreshold; // 0: the desktop says nothing
        std::vector<Step> after;  // queued after the press at (10, 10)
        bool drag;
        int32 leftQueued; // moves and buttons still queued after the question
    };
    constexpr auto kMove = DisplayEventKind::kMotion;
    constexpr auto kUp = DisplayEventKind::kButtonRelease;
    const Case cases[] = {
        {"nothing follows", 0, {}, false, 0},
        {"released at once", 0, {{kUp, 10, 10}}, false, 1},
        {"7 px is not yet 8", 0, {{kMove, 14, 10}, {kMove, 17, 10}, {kUp, 17, 10}}, false, 1},
        {"8 px right", 0, {{kMove, 14, 10}, {kMove, 18, 10}, {kUp, 18, 10}}, true, 2},
        {"8 px up", 0, {{kMove, 10, 2}}, true, 1},
        {"8 px left and down at once", 0, {{kMove, 2, 15}}, true, 1},
        {"the desktop's 3 px", 3, {{kMove, 12, 12}, {kMove, 13, 10}}, true, 1},
        {"the desktop's 20 px", 20, {{kMove, 25, 10}, {kUp, 25, 10}}, false, 1},
        {"a move after the release does not count", 0, {{kUp, 10, 10}, {kMove, 40, 10}}, false, 2},
    };
    constexpr uint32_t kQueued = Platform::eventKindBit(DisplayEventKind::kMotion) |
                                 Platform::eventKindBit(DisplayEventKind::kButtonPress) |
                                 Platform::eventKindBit(DisplayEventKind::kButtonRelease);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        display.setDragThreshold(c.desktopThreshold);
        EXPECT_EQ(UPlatformController::getDragThreshold(), c.desktopThreshold ? c.desktopThreshold : 8);
        send(WindowTesting::record(DisplayEventKind::kButtonPress, window, 10, 10));
        ASSERT_NE(UController::instance().getMouseButtons(), 0);
        for (const Step& step : c.after)
            display.postEvent(WindowTesting::record(step.kind, window, step.x, step.y));
        EXPECT_EQ(UPlatformController::isDragGesture(), c.drag);
        int32 queued = 0;
        DisplayEvent event;
        while (queued < 10 && display.waitForEvent(kQueued, 0, event, true) == Platform::WaitResult::kEvent)
            queued++;
        EXPECT_EQ(queued, c.leftQueued);
        UController::instance().setMouseButtons(0);
    }
    display.setDragThreshold(0);
    // Without a button held there is no drag, whatever is queued.
    send(WindowTesting::record(DisplayEventKind::kButtonPress, window, 10, 10));
    UController::instance().setMouseButtons(0);
    display.postEvent(WindowTesting::record(kMove, window, 40, 40));
    EXPECT_FALSE(UPlatformController::isDragGesture());
    DisplayEvent event;
    while (display.waitForEvent(kQueued, 0, event, true) == Platform::WaitResult::kEvent) {}
    // Nothing queued: the pointer decides, measured on the screen.
    send(WindowTesting::record(DisplayEventKind::kButtonPress, window, 10, 10));
    const Platform::PixelRect frame = display.getFrame(window->getPlatformWindow());
    display.setPointer(frame.x + 10, frame.y + 30, 1);
    EXPECT_TRUE(UPlatformController::isDragGesture());
    display.setPointer(frame.x + 12, frame.y + 12, 1);
    EXPECT_FALSE(UPlatformController::isDragGesture());
    display.setPointer(frame.x + 40, frame.y + 10, 0);
    EXPECT_TRUE(UPlatformController::isDragGesture());
    display.setPointer(frame.x + 11, frame.y + 10, 0);
    EXPECT_FALSE(UPlatformController::isDragGesture());
    UController::instance().setMouseButtons(0);
}

TEST_F(InputDispatch, AQueuedEscapeOrControlPeriodIsAUserCancel)
{
    Target* target = nullptr;
    UDocWindow* window = open<UDocWindow>(UDesktop::kDocumentPlane, target);
    struct Case
    {
        uint32_t keysym;
        uint32_t modifiers;
        bool cancel;
    };
    const Case cases[] = {{0xFF1B, 0, true},
                          {'.', DisplayEvent::kControl, true},
                          {'.', 0, false},
                          {'a', DisplayEvent::kControl, false}};
    EXPECT_FALSE(UPlatformController::isUserCancelPending());
    for (const Case& c : cases)
    {
        display.postEvent(key(window, c.keysym, c.modifiers));
        EXPECT_EQ(UPlatformController::isUserCancelPending(), c.cancel) << c.keysym;
        // The question leaves the key queued.
        DisplayEvent event;
        ASSERT_EQ(display.waitForEvent(Platform::eventKindBit(DisplayEventKind::kKeyPress), 0, event, true),
                  Platform::WaitResult::kEvent);
        EXPECT_EQ(event.keysym, c.keysym);
    }
    // A typed Ctrl+. queues the Control key's own press first.
    display.postEvent(key(window, 0xFFE3, 0));
    display.postEvent(key(window, '.', DisplayEvent::kControl));
    EXPECT_TRUE(UPlatformController::isUserCancelPending());
    DisplayEvent event;
    ASSERT_EQ(display.waitForEvent(Platform::eventKindBit(DisplayEventKind::kKeyPress), 0, event, true),
              Platform::WaitResult::kEvent);
    EXPECT_EQ(event.keysym, 0xFFE3u) << "the queue stays in its order";
}

// Writes down when the mouse leaves it.
class Hover : public Target
{
public:
    bool onMouseLeave(const Veltraxon::Point&) override
    {
        left++;
        return true;
    }
    int32 left = 0;
};

TEST_F(InputDispatch, TheIdlePassTellsTheViewUnderTheMouseWhenThePointerLeftItsWindow)
{
    Target* unused = nullptr;
    UDocWindow* window = open<UDocWindow>(UDesktop::kDocumentPlane, unused);
    auto* hover = new Hover;
    window->addView(hover);
    UController& controller = UController::instance();
    // The program's paced passes follow the mouse.
    controller.setIdlePacing(true);
    controller.setMouseView(hover);
    // Still over the window, or off it with the button held: it keeps the mouse.
    display.setPointer(150, 150, 0);
    controller.onIdle(1);
    display.setPointer(900, 900, 1);
    controller.onIdle(1);
    EXPECT_EQ(hover->left, 0);
    EXPECT_EQ(controller.getMouseView(), hover);
    display.setPointer(901, 900, 0);
    controller.onIdle(1);
    EXPECT_EQ(hover->left, 1);
    EXPECT_EQ(controller.getMouseView(), nullptr);
    // Back over the view and out to the same spot between two passes: the
    // pass still sees that the pointer is off the window.
    controller.setMouseView(hover);
    controller.onIdle(1);
    EXPECT_EQ(hover->left, 2);
    EXPECT_EQ(controller.getMouseView(), nullptr);
    controller.setIdlePacing(false);
}

TEST_F(InputDispatch, TheFocusIsPutAsideWhileTheApplicationIsInactive)
{
    Target* target = nullptr;
    open<UDocWindow>(UDesktop::kDocumentPlane, target);
    UController& controller = UController::instance();
    controller.setFocusView(target);
    UCarbonEventHandler::applicationActivated(false);
    EXPECT_EQ(controller.getFocusView(), nullptr);
    UCarbonEventHandler::applicationActivated(true);
    EXPECT_EQ(controller.getFocusView(), target);
    // A view hidden meanwhile does not get it back.
    UCarbonEventHandler::applicationActivated(false);
    target->hide();
    UCarbonEventHandler::applicationActivated(true);
    EXPECT_EQ(controller.getFocusView(), nullptr);
}

} // namespace

// Input named by a point on the screen goes to the window there, in that
// window's coordinates, under the same rules as the window's own records:
// a modal window in front swallows presses meant for others, an exclusive
// window takes everything, suspended tracking swallows presses, and every
// press (swallowed or not) is the click position.
TEST_F(InputDispatch, APointNamedPressReachesTheWindowThereUnlessAModalOrExclusiveWindowHoldsIt)
{
    Target* left = nullptr;
    Target* right = nullptr;
    Target* inModal = nullptr;
    UDocWindow* leftWindow = open<UDocWindow>(UDesktop::kDocumentPlane, left, u"left");
    UDocWindow* rightWindow =
        open<UDocWindow>(UDesktop::kDocumentPlane, right, u"right", URect(500, 100, 800, 400));
    Veltraxon::Point clicked;

    // The back window there is selected and takes the press in its own
    // coordinates; the release goes there too.
    EXPECT_TRUE(UPlatformController::dispatchMouseDown(Veltraxon::Point(110, 110)));
    EXPECT_TRUE(UPlatformController::dispatchMouseUp(Veltraxon::Point(110, 110)));
    EXPECT_EQ(left->clicks, 1);
    EXPECT_EQ(left->releases, 1);
    EXPECT_EQ(right->clicks, 0);
    EXPECT_EQ(UDesktop::getFrontDocument(), leftWindow);
    UPlatformController::getClickPosition(clicked);
    EXPECT_EQ(clicked, Veltraxon::Point(110, 110));

    // Over no window: swallowed, but still the click position.
    EXPECT_TRUE(UPlatformController::dispatchMouseDown(Veltraxon::Point(1000, 900)));
    UPlatformController::getClickPosition(clicked);
    EXPECT_EQ(clicked, Veltraxon::Point(1000, 900));

    UWindow* modal = open<UWindow>(UDesktop::kModalPlane, inModal, u"modal", URect(900, 500, 1200, 800));
    EXPECT_TRUE(UPlatformController::dispatchMouseDown(Veltraxon::Point(510, 110)));
    EXPECT_EQ(right->clicks, 0) << "a press beside the modal window is swallowed";
    EXPECT_TRUE(UPlatformController::dispatchMouseDown(Veltraxon::Point(910, 510)));
    EXPECT_EQ(inModal->clicks, 1);
    UDesktop::removeWindow(modal);

    UPlatformController::enterExclusiveWindow(rightWindow);
    EXPECT_TRUE(UPlatformController::dispatchMouseDown(Veltraxon::Point(110, 110)));
    EXPECT_TRUE(UPlatformController::dispatchMouseUp(Veltraxon::Point(110, 110)));
    EXPECT_EQ(left->clicks, 1);
    EXPECT_EQ(left->releases, 1) << "a release outside the exclusive window is swallowed too";
    UPlatformController::leaveExclusiveWindow(rightWindow);

    UController::instance().setTrackingSuspended(true);
    EXPECT_TRUE(UPlatformController::dispatchMouseDown(Veltraxon::Point(510, 110)));
    UController::instance().setTrackingSuspended(false);
    EXPECT_EQ(right->clicks, 0);
    UPlatformController::getClickPosition(clicked);
    EXPECT_EQ(clicked, Veltraxon::Point(510, 110));
    EXPECT_TRUE(UPlatformController::dispatchMouseDown(Veltraxon::Point(510, 110)));
    EXPECT_EQ(right->clicks, 1);
    EXPECT_EQ(UDesktop::getFrontDocument(), rightWindow);
}

// A key named by no window goes to the focus view's window, else to the
// front modal window; a key nobody takes answers false, and a keyboard
// hook is asked first even with no window open.
TEST_F(InputDispatch, APointlessKeyGoesToTheFocusWindowAndAnswersWhetherItWasTaken)
{
    Target* inDocument = nullptr;
    UDocWindow* document = open<UDocWindow>(UDesktop::kDocumentPlane, inDocument);
    UController::instance().setFocusView(inDocument);
    EXPECT_TRUE(UPlatformController::dispatchKeyDown(UKeyCode('a', 0, 0)));
    EXPECT_EQ(inDocument->keys, 1);
    EXPECT_FALSE(UPlatformController::dispatchKeyUp(UKeyCode('a', 0, 0))) << "the target takes no key-up";

    // Without a focus view the front window itself is asked (the target,
    // not focused, hears nothing); with no window at all nobody takes it.
    UController::instance().setFocusView(nullptr);
    EXPECT_FALSE(UPlatformController::dispatchKeyDown(UKeyCode('a', 0, 0)));
    EXPECT_EQ(inDocument->keys, 1);
    UDesktop::removeWindow(document);
    EXPECT_FALSE(UPlatformController::dispatchKeyDown(UKeyCode('a', 0, 0)));
}

// The mouse move the program asks for after a scroll: the view now under
// the still mouse hears that the mouse entered it; tool tips can be
// turned off, and the tracking view is the one that heard.
TEST_F(InputDispatch, AMoveNamedByAPointMakesTheViewThereTheTrackingView)
{
    Target* inDocument = nullptr;
    open<UDocWindow>(UDesktop::kDocumentPlane, inDocument);
    EXPECT_TRUE(UPlatformController::areToolTipsEnabled());
    UPlatformController::setToolTipsEnabled(false);
    EXPECT_FALSE(UPlatformController::areToolTipsEnabled());
    EXPECT_TRUE(UPlatformController::dispatchMouseMove(Veltraxon::Point(110, 110)));
    EXPECT_EQ(inDocument->entered, 1);
    EXPECT_EQ(UPlatformController::trackingView(), inDocument);
    UPlatformController::setToolTipsEnabled(true);

    // Not while tracking is suspended.
    UController::instance().setMouseView(nullptr);
    UController::instance().setTrackingSuspended(true);
    EXPECT_TRUE(UPlatformController::dispatchMouseMove(Veltraxon::Point(110, 110)));
    UController::instance().setTrackingSuspended(false);
    EXPECT_EQ(inDocument->entered, 1);
    EXPECT_EQ(UPlatformController::trackingView(), nullptr);

    // What a scroll view posts after it scrolled: the mouse stays where the
    // last record put it, and the view there hears of it.
    UController::instance().setMousePosition(110, 110);
    UApplication application(UApplication::kNoPlatform, u"Moves");
    FMessage trigger("triggerMouseMove");
    EXPECT_TRUE(application.notify(trigger));
    EXPECT_EQ(inDocument->entered, 2);
    EXPECT_EQ(UPlatformController::trackingView(), inDocument);
}
