// Which window input reaches: clicks and keys under a modal or exclusive
// window are swallowed, a click selects an inactive window, the double-click
// question waits once per press, a queued Escape is a user cancel, and the
// focus is put aside while another program is in front.

#include "base/guistubs/ucontroller.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/guistubs/udesktop.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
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
    bool wantsFocus() override { return true; }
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
    Window* open(int32 plane, Target*& target, const char16* title = u"w")
    {
        auto* window = new Window(URect(100, 100, 400, 400), 0, title);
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
