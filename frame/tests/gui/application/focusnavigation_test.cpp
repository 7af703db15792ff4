// Keys no view took: keyboard hooks ahead of the windows, Tab and arrow focus
// navigation with containers that decide themselves, and the cursor marker
// that re-applies the current cursor.

#include "gui/application/uplatformcontroller.h"
#include "gui/controller/iinputhooks.h"

#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/graphics/ucursor.h"
#include "gui/text/utextedit.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"

#include "../windows/windowtesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Veltraxon::Rect;

namespace
{

// These go in as the second argument of UKeyCode with the character left at 0, so the navigation
// has only the virtual key and the modifiers to decide by.
constexpr uint8 kTab = 2;
constexpr uint8 kLeft = 11;
constexpr uint8 kRight = 13;

// Gives an input interface an object whose lifetime the interface never controls: the count reads
// 1 whatever is called, so a release through it deletes nothing and a hook can live on the stack
// of its test.
template <typename Face>
class UncountedInputFace : public Face
{
public:
    // Clears the caller's pointer before refusing, so a caller that skips the result finds null
    // there. The pointer itself is written without a check and must be valid.
    tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
};

// The log is held by reference and shared between the hooks of one test, so it shows the order of
// calls across hooks and must outlive them.
class RecordingKeyHook : public UncountedInputFace<IKeyboardHook>
{
public:
    RecordingKeyHook(std::string name, std::vector<std::string>& log, bool consumes)
        : name(std::move(name)), log(log), consumes(consumes)
    {
    }
    bool onKeyDown(const UKeyCode&) override
    {
        // Written before the answer is given, so a hook that declines the key still leaves its
        // trace.
        log.push_back(name + " down");
        return consumes;
    }
    bool onKeyUp(const UKeyCode&) override
    {
        log.push_back(name + " up");
        return consumes;
    }

private:
    std::string name;
    std::vector<std::string>& log;
    bool consumes;
};

// A container that decides the focus of its children itself.
class FocusDecidingView : public UView, public UncountedInputFace<IFocusNavigator>
{
public:
    using UView::UView;
    // Ignores which view has the focus and the direction and gives the answer the test put in. A
    // view is a choice, nullptr leaves the matter to the tab order, and IFocusNavigator::noFocus()
    // asks for no focus view.
    UView* getNextFocus(UView*, bool) override { return answer; }
    UView* answer = nullptr;
};

// Puts four views that want the focus into one window. Their index in `views` is the order they
// were added in, and the tab cases count on the focus moving in that order.
class FocusNavigation : public WindowTesting::WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // The controller is one object shared by the tests, so a focus view left from before is
        // dropped before this test sets its own.
        controller.setFocusView(nullptr);
        window = new UWindow(Rect(0, 0, 400, 200), 0, u"Focus");
        UDesktop::addWindow(window, 4);
        window->show();
        // a b c are controls, d a plain view; all in one row.
        for (int i = 0; i < 3; ++i)
            views.push_back(add(window, new UControl(Rect(10 + 40 * i, 10, 40 + 40 * i, 30), u"c", 0, 0, 1)));
        // The controls start at x 10, 50 and 90, and this view at 130 closes the row. It is the
        // one index, 3, that is not a control, which the arrow cases need.
        views.push_back(add(window, new UView(Rect(130, 10, 160, 30))));
    }
    void TearDown() override
    {
        // Dropped before the base fixture clears up, so the shared controller no longer names a
        // view of this test's window.
        controller.setFocusView(nullptr);
        WindowFixture::TearDown();
    }
    static UView* add(UView* parent, UView* view)
    {
        view->setWantsFocus(true);
        parent->addView(view);
        return view;
    }
    // Answers -1 both for null and for a view outside the row, so a failed comparison prints a
    // position and not an address.
    int indexOf(CmObject* view) const
    {
        for (size_t i = 0; i < views.size(); ++i)
            if (views[i] == view) return static_cast<int>(i);
        return -1;
    }
    UController& controller = UController::instance();
    UWindow* window = nullptr;
    std::vector<UView*> views;
};

TEST_F(FocusNavigation, TabAndArrowsWalkTheViewsAndWrap)
{
    struct Case
    {
        const char* name;
        int from; // index of the focus view
        uint8 key;
        uint8 modifiers;
        bool handled;
        int to;
    };
    // Forward from index 3 wraps to 0 and backward from 0 wraps to 3. Where the key is not
    // handled, `to` repeats `from`: a refused key must leave the focus where it was. Arrows move
    // only from a control, and Shift is the only modifier that Tab accepts.
    const Case cases[] = {
        {"tab", 0, kTab, 0, true, 1},
        {"tab on the last wraps to the first", 3, kTab, 0, true, 0},
        {"shift-tab on the first wraps to the last", 0, kTab, UKeyCode::kShift, true, 3},
        {"shift-tab", 2, kTab, UKeyCode::kShift, true, 1},
        {"right arrow from a control", 0, kRight, 0, true, 1},
        {"left arrow from a control", 2, kLeft, 0, true, 1},
        {"arrow from a plain view", 3, kLeft, 0, false, 3},
        {"command never navigates", 0, kTab, UKeyCode::kCommand, false, 0},
        {"option never navigates", 0, kRight, UKeyCode::kOption, false, 0},
        {"control never navigates", 0, kTab, UKeyCode::kControl | UKeyCode::kShift, false, 0},
        {"other keys", 0, 14, 0, false, 0},
    };
    for (const Case& c : cases)
    {
        // Set anew for each case, so that no case depends on where the one before it left the
        // focus.
        controller.setFocusView(views[c.from]);
        EXPECT_EQ(UPlatformController::handleNavigationKey(UKeyCode(0, c.key, c.modifiers)), c.handled)
            << c.name;
        EXPECT_EQ(indexOf(controller.getFocusView()), c.to) << c.name;
    }
}

TEST_F(FocusNavigation, WithoutAFocusViewTabFocusesTheFrontWindowsFirstViewButArrowsDoNot)
{
    // The arrow has to be tried first: once Tab has set a focus view, an arrow would have a
    // control to start from and would be handled.
    EXPECT_FALSE(UPlatformController::handleNavigationKey(UKeyCode(0, kRight, 0)));
    EXPECT_EQ(controller.getFocusView(), nullptr);
    EXPECT_TRUE(UPlatformController::handleNavigationKey(UKeyCode(0, kTab, 0)));
    EXPECT_EQ(indexOf(controller.getFocusView()), 0);
}

TEST_F(FocusNavigation, TabInADialogOverTheWindowThatHoldsTheFocusWalksTheDialog)
{
    // The focus stays in the window behind when a dialog opens over it:
    // the dialog's Tab starts at its own first view and stays in it.
    auto* dialog = new UWindow(Rect(50, 50, 250, 150), 0, u"Dialog");
    UDesktop::addWindow(dialog, 1);
    dialog->show();
    UView* first = add(dialog, new UControl(Rect(10, 10, 60, 30), u"c", 0, 0, 1));
    UView* second = add(dialog, new UControl(Rect(70, 10, 120, 30), u"c", 0, 0, 1));
    // The focus now lies in the window behind. The dialog's first Tab finds no focus of its own to
    // go on from and takes `first`; the second goes on from there to `second`.
    controller.setFocusView(views[1]);
    EXPECT_TRUE(UPlatformController::handleNavigationKey(UKeyCode(0, kTab, 0), dialog));
    EXPECT_EQ(controller.getFocusView(), first);
    EXPECT_TRUE(UPlatformController::handleNavigationKey(UKeyCode(0, kTab, 0), dialog));
    EXPECT_EQ(controller.getFocusView(), second);
    // The window the focus is in walks its own views as before.
    controller.setFocusView(views[1]);
    // The window argument decides whose views are walked: with the focus at index 1 again, the
    // same key sent for this window leads to 2.
    EXPECT_TRUE(UPlatformController::handleNavigationKey(UKeyCode(0, kTab, 0), window));
    EXPECT_EQ(indexOf(controller.getFocusView()), 2);
}

TEST_F(FocusNavigation, AContainerThatNavigatesDecidesFirst)
{
    auto* list = new FocusDecidingView(Rect(200, 0, 400, 200));
    window->addView(list);
    UView* first = add(list, new UControl(Rect(0, 10, 30, 30), u"x", 0, 0, 1));
    // Follows `first` inside the list, so it is the expected result when the container has no
    // opinion and the tab order goes on.
    UView* second = add(list, new UControl(Rect(40, 10, 70, 30), u"y", 0, 0, 1));

    struct Case
    {
        const char* name;
        UView* answer;
        UView* expected;
    };
    const Case cases[] = {
        {"chooses a view", views[2], views[2]},
        {"no opinion: tab order", nullptr, second},
        {"no view shall have the focus", IFocusNavigator::noFocus(), nullptr},
    };
    for (const Case& c : cases)
    {
        list->answer = c.answer;
        controller.setFocusView(first);
        // True in all three cases, also when the focus is taken away, so the result says that the
        // request was dealt with and not that some view now has the focus.
        EXPECT_TRUE(UPlatformController::moveFocus(true, false)) << c.name;
        EXPECT_EQ(controller.getFocusView(), c.expected) << c.name;
    }
}

TEST_F(FocusNavigation, TheNavigatorsChoiceIsScrolledIntoView)
{
    // A scroll view 100 high over a list 1000 high, scrolled to its top.
    auto* scroller = new UScrollView(Rect(0, 40, 200, 140));
    // The range is the list's height less the visible height, 1000 - 100 = 900, so the largest
    // value shows the end of the list.
    auto* value = new UIntValue(0, 900);
    scroller->setScrollValues(nullptr, value);
    auto* list = new FocusDecidingView(Rect(0, 0, 200, 1000));
    scroller->addView(list);
    window->addView(scroller);
    UView* first = add(list, new UControl(Rect(0, 10, 30, 30), u"x", 0, 0, 1));
    // Ends at y 520. To show it whole in 100 units the scroll offset has to be at least 520 - 100
    // = 420, and scrolling from the top goes no further than that.
    UView* far = add(list, new UControl(Rect(0, 500, 30, 520), u"y", 0, 0, 1));
    list->answer = far;
    controller.setFocusView(first);
    EXPECT_TRUE(UPlatformController::moveFocus(true, false));
    EXPECT_EQ(controller.getFocusView(), far);
    // Its bottom is at the bottom of what the scroll view shows.
    EXPECT_EQ(value->getValue(), 420);
    // The test's own reference from `new`, given up only after the value has been read.
    value->releaseRef();
}

TEST_F(FocusNavigation, KeyboardHooksAreAskedNewestFirstUntilOneConsumes)
{
    std::vector<std::string> log;
    // The hook added first consumes and the later one declines. That way both are heard for each
    // key; if the newer one consumed, the older would never be asked.
    RecordingKeyHook older("older", log, true);
    RecordingKeyHook newer("newer", log, false);
    UPlatformController::addKeyboardHook(&older);
    UPlatformController::addKeyboardHook(&newer);
    const UKeyCode key(u'a', 0, 0);
    // The second argument picks the method: true calls onKeyDown, false calls onKeyUp. Both answer
    // true here because the older hook consumes.
    EXPECT_TRUE(UPlatformController::dispatchKeyToHooks(key, true));
    EXPECT_TRUE(UPlatformController::dispatchKeyToHooks(key, false));
    EXPECT_EQ(log, (std::vector<std::string>{"newer down", "older down", "newer up", "older up"}));

    log.clear();
    // With the consuming hook gone, the newer one still hears the key but the dispatch answers
    // false. After the second removal nobody is called, so the log holds a single line. Both hooks
    // are stack objects and must be taken out before the test ends.
    UPlatformController::removeKeyboardHook(&older);
    EXPECT_FALSE(UPlatformController::dispatchKeyToHooks(key, true));
    UPlatformController::removeKeyboardHook(&newer);
    EXPECT_FALSE(UPlatformController::dispatchKeyToHooks(key, true));
    EXPECT_EQ(log, (std::vector<std::string>{"newer down"}));
}

TEST_F(FocusNavigation, TheReapplyMarkerKeepsTheWaitCursorAndNoOtherCursorIsTakenMeanwhile)
{
    UCursor cross(1);
    UCursor hand(2);
    controller.setCursor(&cross, window);
    controller.setWaitCursorShown(true);
    // The marker is accepted while the wait cursor is up, whereas a real cursor is refused, and
    // neither call changes what getCursor answers.
    EXPECT_TRUE(controller.setCursor(UController::reapplyCursor(), window));
    EXPECT_FALSE(controller.setCursor(&hand, window)) << "the wait cursor stays";
    EXPECT_EQ(controller.getCursor(), &cross);
    controller.setWaitCursorShown(false);
    EXPECT_TRUE(controller.setCursor(UController::reapplyCursor(), window));
    EXPECT_EQ(controller.getCursor(), &cross) << "the marker is never taken as a cursor";
    EXPECT_TRUE(controller.setCursor(&hand, window));
    EXPECT_EQ(controller.getCursor(), &hand);
    // `cross` and `hand` end with this test, so the controller must not go on holding the address
    // of one of them.
    controller.setCursor(static_cast<UCursor*>(nullptr), nullptr);
}

} // namespace

namespace
{

// The same key event is dispatched twice and only the hook differs. The first moves the focus from
// 0 to 1; the second is consumed by the hook, so the focus is still at 1.
TEST_F(FocusNavigation, AWindowsKeysReachTheHooksFirstThenTheNavigation)
{
    Platform::DisplayEvent tab;
    tab.kind = Platform::DisplayEventKind::kKeyPress;
    tab.keycode = 23;
    tab.keysym = 0xFF09;
    tab.window = window->getPlatformWindow();
    controller.setFocusView(views[0]);
    UWindow::dispatchEvent(tab);
    EXPECT_EQ(indexOf(controller.getFocusView()), 1) << "Tab moved on";

    std::vector<std::string> log;
    RecordingKeyHook hook("hook", log, true);
    UPlatformController::addKeyboardHook(&hook);
    UWindow::dispatchEvent(tab);
    UPlatformController::removeKeyboardHook(&hook);
    EXPECT_EQ(log, (std::vector<std::string>{"hook down"}));
    EXPECT_EQ(indexOf(controller.getFocusView()), 1) << "the hook took the key";
}

} // namespace

namespace
{

TEST_F(FocusNavigation, NeighbourSearchesFollowDistanceAndOffset)
{
    struct Case
    {
        const char* name;
        bool forward;
        // Taken together with `forward`: 1 searches along the row, right when forward and left
        // when not, and 2 searches along the column, down or up.
        int32 direction;
        std::vector<Rect> others; // the focus view is at (100,100)-(120,120)
        int expected;             // index into `others`, -1 none
    };
    // Being in line outweighs being near. In the seventh case the view at x 300 is 180 away but on
    // the row, the one at x 130 is only 10 away but starts 50 lower, and the far one wins. A view
    // that shares part of the focus view's width, such as 90 to 110 against 100 to 120, does not
    // count as lying to its left.
    const Case cases[] = {
        {"right: the nearest", true, 1, {Rect(200, 100, 220, 120), Rect(140, 100, 160, 120)}, 1},
        {"right: nothing on the left counts", true, 1, {Rect(20, 100, 40, 120)}, -1},
        {"left: the nearest", false, 1, {Rect(20, 100, 40, 120), Rect(60, 100, 80, 120)}, 1},
        {"left: an overlapping view is not beside", false, 1, {Rect(90, 100, 110, 120)}, -1},
        {"down: the nearest", true, 2, {Rect(100, 200, 120, 220), Rect(100, 140, 120, 160)}, 1},
        {"up", false, 2, {Rect(100, 20, 120, 40), Rect(100, 150, 120, 170)}, 0},
        {"right: a closer view further off the row loses",
         true,
         1,
         {Rect(300, 100, 320, 120), Rect(130, 150, 150, 170)},
         0},
        {"down: a closer view further off the column loses",
         true,
         2,
         {Rect(100, 300, 120, 320), Rect(150, 130, 170, 150)},
         0},
    };
    for (const Case& c : cases)
    {
        // Each case has a window of its own, so the views of earlier cases cannot be found as
        // neighbours.
        auto* grid = new UWindow(Rect(0, 0, 400, 400), 0, u"Grid");
        grid->show();
        UView* focus = add(grid, new UControl(Rect(100, 100, 120, 120), u"f", 0, 0, 1));
        std::vector<UView*> others;
        for (const Rect& r : c.others)
            others.push_back(add(grid, new UControl(r, u"o", 0, 0, 1)));
        controller.setFocusView(focus);
        const bool moved = UPlatformController::moveFocus(c.forward, true, c.direction);
        EXPECT_EQ(moved, c.expected >= 0) << c.name;
        // When no neighbour is found the focus has to stay on the view it started from, not become
        // null.
        UView* expected = c.expected >= 0 ? others[size_t(c.expected)] : focus;
        EXPECT_EQ(controller.getFocusView(), expected) << c.name;
        // The focus is taken off the grid's view before the window is released.
        controller.setFocusView(nullptr);
        grid->release();
    }
}

} // namespace

namespace
{

// A list hosting an in-place editor: it takes the keys it is offered, or not.
class EditorHost : public UView
{
public:
    EditorHost(const Rect& rect, bool takes) : UView(rect), takes(takes) {}
    bool onKeyDown(const UKeyCode& key) override
    {
        // Recorded before the answer, so a host that declines still shows that it was offered the
        // key.
        keys.push_back(key.virtualKey);
        return takes;
    }
    bool takes;
    std::vector<int> keys;
};

TEST_F(FocusNavigation, TheHostOfTheActiveTextEditGetsItsNavigationKeysFirst)
{
    struct Case
    {
        const char* name;
        bool hostTakes;
        uint8 key;
        std::vector<int> offered;
        bool editKeepsFocus;
    };
    // Tab and key 16 reach the host, while the left arrow stays with the edit and is never
    // offered. When the host declines Tab, the key goes on to the tab order and the edit loses the
    // focus.
    const Case cases[] = {
        {"the host moves its editor", true, kTab, {kTab}, true},
        {"a host that declines: the tab order", false, kTab, {kTab}, false},
        {"page down goes to the host", true, 16, {16}, true},
        {"left arrow is not offered", true, kLeft, {}, true},
    };
    for (const Case& c : cases)
    {
        auto* host = new EditorHost(Rect(200, 100, 400, 200), c.hostTakes);
        window->addView(host);
        auto* edit = new UTextEdit(URect(0, 0, 100, 20), 0, nullptr, nullptr, 0);
        // Puts the edit inside the host, which makes the host the view that is offered the edit's
        // keys.
        add(host, edit);
        controller.setFocusView(edit);
        UPlatformController::handleNavigationKey(UKeyCode(0, c.key, 0));
        EXPECT_EQ(host->keys, c.offered) << c.name;
        EXPECT_EQ(controller.getFocusView() == edit, c.editKeepsFocus) << c.name;
        // The order matters: first the focus leaves the edit, then the host leaves the window, and
        // only then is it released. The next case puts a new host in the same place.
        controller.setFocusView(nullptr);
        window->removeView(host);
        host->release();
    }
}

// A pressed control that follows the mouse.
class PressedView : public UView
{
public:
    using UView::UView;
    bool onMouseLeave(const Veltraxon::Point&) override
    {
        log.push_back("left");
        return true;
    }
    bool onMouseUp(const Veltraxon::Point&) override
    {
        log.push_back("up");
        return true;
    }
    std::vector<std::string> log;
};

// Losing the front position ends a press in two steps, first leaving and then letting go. A second
// deactivation is no change of state and sends nothing.
TEST_F(FocusNavigation, AnotherProgramComingToTheFrontReleasesThePressedControl)
{
    auto* pressed = new PressedView(Rect(0, 0, 20, 20));
    window->addView(pressed);
    // Set by hand, since no mouse press is played in this test; it makes the view the one that
    // counts as pressed.
    controller.setMouseView(pressed);
    UCarbonEventHandler::applicationActivated(false);
    EXPECT_EQ(pressed->log, (std::vector<std::string>{"left", "up"}));
    UCarbonEventHandler::applicationActivated(false);
    EXPECT_EQ(pressed->log.size(), 2u) << "no change, nothing heard";
    controller.setMouseView(nullptr);
    // The active state is static and outlives the test, so it is switched back on for the tests
    // that follow.
    UCarbonEventHandler::applicationActivated(true);
    EXPECT_TRUE(UCarbonEventHandler::isApplicationActive());
}

} // namespace
