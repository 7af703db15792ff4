/*
 * Sends mouse, key, focus, cursor and idle input to small view trees, and also checks the view
 * searches, scrolling a rectangle into view and storing view state. Most tests hang probes under
 * one root, call a handler and compare the log the probes share, so the order of the entries
 * counts as much as their text. The root sits in a shown window on a headless display, because
 * hidden or unattached views would not take part. The focus, the click buttons and the cursor live
 * in the single UController instance, which outlasts each test, so the fixture sets the buttons
 * beforehand and clears focus and buttons afterwards.
 */
#include "gui/views/uscrollview.h"
#include "gui/views/uview.h"
#include "gui/views/uwindow.h"

#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/uplatformdisplay.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// A view that logs the input it gets and answers clicks as told.
class InputProbe : public UView
{
public:
    // The log is borrowed and must outlive the view, which may still write to it when it loses the
    // focus during teardown.
    InputProbe(const Rect& frame, std::vector<std::string>* log, const char* name, bool takesClicks = true)
        : UView(frame), log(log), name(name), takesClicks(takesClicks)
    {
    }
    // Notes the click before the base passes it to the children, so a parent's line comes ahead of
    // its children's. The point is in the view's own content coordinates.
    bool onMouseDown(const Point& p) override
    {
        // The focus is read at the moment of the click, which is how the log shows whether it
        // moved before dispatch. The cast to InputProbe is unchecked, so tests using these probes
        // may give the focus to probes alone.
        auto* focus = static_cast<UView*>(UController::instance().getFocusView());
        note("down " + std::to_string(p.x) + "," + std::to_string(p.y) + " focus " +
             (focus ? static_cast<InputProbe*>(focus)->name : std::string("none")));
        // The base call stands first so that the children are asked even when takesClicks is true.
        return UView::onMouseDown(p) || takesClicks;
    }
    bool onMouseUp(const Point& p) override
    {
        note("up " + std::to_string(p.x) + "," + std::to_string(p.y));
        return UView::onMouseUp(p) || takesClicks;
    }
    // Takes the click whatever takesClicks says; its point is in frame coordinates, border
    // included.
    bool onFrameMouseDown(const Point& p) override
    {
        note("frame " + std::to_string(p.x) + "," + std::to_string(p.y));
        return true;
    }
    void onFocusIn() override { note("focus in"); }
    void onFocusOut() override { note("focus out"); }
    // Empty, so that a focus change draws nothing for a probe.
    void drawFocus(bool) override {}
    // A content area inset by `border` on every side.
    void setBorder(int32 border)
    {
        // Computed once from the current size: a 60 x 60 view with border 5 gets (5, 5, 55, 55). A
        // later resize needs a new call.
        contentRect = URect(border, border, frame.getWidth() - border, frame.getHeight() - border);
    }
    void note(const std::string& what) { log->push_back(name + " " + what); }

    std::vector<std::string>* log;
    std::string name;
    bool takesClicks;
};

class ViewInputTest : public testing::Test
{
protected:
    // The display comes first, as the window needs it to get a platform window. Click buttons of 1
    // stand for the primary button, without which a click would not move the focus.
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        // Views are visible only in a shown window.
        window = new UWindow(Rect(0, 0, 200, 200), u"input");
        window->show();
        root = new UView(Rect(0, 0, 200, 200));
        window->addView(root);
        controller().setClickButtons(1);
    }
    // The focus is dropped first, while the focus view and its log still exist. The window is
    // released before the display is unset, because it still uses it.
    void TearDown() override
    {
        controller().setFocusView(nullptr);
        controller().setClickButtons(0);
        window->hide();
        window->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    static UController& controller() { return UController::instance(); }
    // The parent takes over the new probe, so tests do not release it unless they remove it first.
    // A probe added later lies in front of its earlier siblings.
    InputProbe* add(UView* parent, const Rect& frame, const char* name, bool takesClicks = true)
    {
        auto* probe = new InputProbe(frame, &log, name, takesClicks);
        parent->addView(probe);
        return probe;
    }

    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    UView* root = nullptr;
    std::vector<std::string> log;
};

TEST_F(ViewInputTest, AClickGoesToTheFrontChildThenToTheOneBehind)
{
    InputProbe* back = add(root, Rect(10, 10, 110, 110), "back");
    InputProbe* front = add(root, Rect(50, 50, 150, 150), "front");

    // (60, 70) lies in both probes: less the front's origin (50, 50) it is (10, 20), less the
    // back's (10, 10) it is (50, 60).
    EXPECT_TRUE(root->onMouseDown(Point(60, 70)));
    EXPECT_EQ(log, (std::vector<std::string>{"front down 10,20 focus none"}));

    log.clear();
    // The front probe is still asked and logs the click, but its refusal lets the click go on to
    // the one behind.
    front->takesClicks = false;
    EXPECT_TRUE(root->onMouseDown(Point(60, 70)));
    EXPECT_EQ(log, (std::vector<std::string>{"front down 10,20 focus none", "back down 50,60 focus none"}));

    // Outside both: nobody.
    log.clear();
    EXPECT_FALSE(root->onMouseDown(Point(190, 5)));
    EXPECT_TRUE(log.empty());

    // Hidden and disabled children pass it through.
    log.clear();
    front->takesClicks = true;
    // Unlike a refusal, hiding or disabling keeps the front probe from being asked at all, so the
    // log holds just the back's lines.
    front->hide();
    EXPECT_TRUE(root->onMouseDown(Point(60, 70)));
    front->show();
    front->setEnabled(false);
    EXPECT_TRUE(root->onMouseDown(Point(60, 70)));
    EXPECT_EQ(log, (std::vector<std::string>{"back down 50,60 focus none", "back down 50,60 focus none"}));

    // A disabled parent's children get nothing, and neither does a release.
    log.clear();
    front->setEnabled(true);
    back->setEnabled(false);
    add(back, Rect(0, 0, 100, 100), "inner");
    // The qualified call goes round the probe's override, which would log the click and answer
    // true by itself; what remains is the base's dispatch to inner, which covers the whole of
    // back.
    EXPECT_FALSE(back->UView::onMouseDown(Point(5, 5)));
    EXPECT_FALSE(back->UView::onMouseUp(Point(5, 5)));
    EXPECT_TRUE(log.empty());
}

TEST_F(ViewInputTest, TheFocusMovesBeforeDispatchWithThePrimaryButtonAlone)
{
    InputProbe* a = add(root, Rect(0, 0, 50, 50), "a", false);
    InputProbe* b = add(root, Rect(60, 0, 110, 50), "b");
    a->setWantsFocus(true);
    b->setWantsFocus(true);

    // The focus moves even though the child does not take the click.
    EXPECT_FALSE(root->onMouseDown(Point(5, 5)));
    EXPECT_EQ(log, (std::vector<std::string>{"a focus in", "a down 5,5 focus a"}));
    EXPECT_EQ(controller().getFocusView(), a);

    // 3 and 5 contain the primary button's bit, so the focus moves on an exact 1 and not on a bit
    // test. The click itself is delivered for every value.
    for (int32 buttons : {4, 2, 3, 5})
    {
        log.clear();
        controller().setClickButtons(buttons);
        root->onMouseDown(Point(65, 5));
        EXPECT_EQ(controller().getFocusView(), a) << buttons;
        EXPECT_EQ(log, (std::vector<std::string>{"b down 5,5 focus a"})) << buttons;
    }

    log.clear();
    controller().setClickButtons(1);
    root->onMouseDown(Point(65, 5));
    // The old view hears of its loss before the new one gains the focus, and both come before the
    // click.
    EXPECT_EQ(log, (std::vector<std::string>{"a focus out", "b focus in", "b down 5,5 focus b"}));
}

// The container wants the focus and the field does not; the field gets it by a direct call. A
// click within the field must therefore not hand the focus to the container around it.
TEST_F(ViewInputTest, AClickInsideTheFocusViewOfAContainerLeavesTheFocus)
{
    InputProbe* container = add(root, Rect(10, 10, 110, 110), "container", false);
    InputProbe* field = add(container, Rect(20, 20, 60, 40), "field", false);
    container->setWantsFocus(true);
    controller().setFocusView(field);
    log.clear();

    // (35, 35) is (25, 25) in the container, within the field's 20 to 60 by 20 to 40.
    root->onMouseDown(Point(35, 35)); // inside the field
    EXPECT_EQ(controller().getFocusView(), field);
    // (100, 100) is (90, 90) in the container, outside the field, so the container now takes the
    // focus.
    root->onMouseDown(Point(100, 100)); // elsewhere in the container
    EXPECT_EQ(controller().getFocusView(), container);
}

TEST_F(ViewInputTest, ABorderClickReachesTheFrameHandlerAndItsReleaseNobody)
{
    InputProbe* boxed = add(root, Rect(20, 20, 80, 80), "boxed");
    boxed->setBorder(5);

    // (22, 40) is (2, 20) in the probe; x = 2 is inside the border of 5, so the frame handler gets
    // it.
    EXPECT_TRUE(root->onMouseDown(Point(22, 40)));
    EXPECT_FALSE(root->onMouseUp(Point(22, 40)));
    // (40, 40) is (20, 20) in the frame and, less the border, (15, 15) in the content, which is
    // what the mouse handlers receive.
    EXPECT_TRUE(root->onMouseDown(Point(40, 40)));
    EXPECT_TRUE(root->onMouseUp(Point(40, 40)));
    EXPECT_EQ(
        log, (std::vector<std::string>{"boxed frame 2,20", "boxed down 15,15 focus none", "boxed up 15,15"}));
}

TEST_F(ViewInputTest, PageKeysScrollTheEnclosingScrollViewOnlyWithoutModifiers)
{
    auto* scroller = new UScrollView(Rect(0, 0, 100, 100));
    root->addView(scroller);
    auto* inner = new InputProbe(Rect(0, 0, 100, 500), &log, "inner");
    scroller->setContentView(inner);
    UValue* vertical = scroller->getScrollValue(true);

    // Key 16 pages down when it comes without modifiers; with Shift it is left unhandled and the
    // value stays put.
    EXPECT_FALSE(inner->onKeyDown(UKeyCode(0, 16, UKeyCode::kShift)));
    EXPECT_EQ(vertical->getValue(), 0);
    EXPECT_FALSE(inner->onKeyDown(UKeyCode(0, 14, 0))); // arrow down
    // A page is the client's height less a tenth.
    EXPECT_TRUE(inner->onKeyDown(UKeyCode(0, 16, 0)));
    // The client is 100 high, so a page is 100 - 10 = 90.
    EXPECT_EQ(vertical->getValue(), 90);
    EXPECT_TRUE(inner->onKeyDown(UKeyCode(0, 15, 0)));
    EXPECT_EQ(vertical->getValue(), 0);
    // At the start of the range the value cannot change, and the key is reported as not handled so
    // that others may use it.
    EXPECT_FALSE(inner->onKeyDown(UKeyCode(0, 15, 0))); // nothing left to scroll
    EXPECT_FALSE(root->onKeyDown(UKeyCode(0, 16, 0)));  // no scroll view around it
}

// The filter passed to the searches. The untyped argument is the wanted name prefix as a C string;
// a view that is no InputProbe does not match.
bool named(UView* view, const void* prefix)
{
    auto* probe = dynamic_cast<InputProbe*>(view);
    // rfind from position 0 can match at the start alone, which makes it a prefix test.
    return probe && probe->name.rfind(static_cast<const char*>(prefix), 0) == 0;
}

// Gives the names in list order. The cast is unchecked, so the list may hold probes only.
std::vector<std::string> names(CmArray& list)
{
    std::vector<std::string> out;
    for (int32 i = 0; i < list.count(); ++i)
        out.push_back(static_cast<InputProbe*>(list.at(i))->name);
    return out;
}

// Turns a search without a result into the text "null", so that it can be compared like a name.
std::string nameOf(UView* view)
{
    return view ? static_cast<InputProbe*>(view)->name : "null";
}

TEST_F(ViewInputTest, SearchesVisitSubtreesBeforeTheirViews)
{
    //   root: m1 (m1a, x1b), x2, m3 (m3a)
    InputProbe* m1 = add(root, Rect(0, 0, 10, 10), "m1");
    InputProbe* m1a = add(m1, Rect(0, 0, 5, 5), "m1a");
    add(m1, Rect(0, 0, 5, 5), "x1b");
    InputProbe* x2 = add(root, Rect(0, 0, 10, 10), "x2");
    InputProbe* m3 = add(root, Rect(0, 0, 10, 10), "m3");
    InputProbe* m3a = add(m3, Rect(0, 0, 5, 5), "m3a");

    // The child searches look at m1, x2 and m3 and never descend, and the ones with a starting
    // view leave that view out.
    EXPECT_EQ(nameOf(root->findChild(named, "m")), "m1");
    EXPECT_EQ(nameOf(root->findChildBackward(named, "m")), "m3");
    EXPECT_EQ(nameOf(root->findChildAfter(named, "m", m1)), "m3");
    EXPECT_EQ(nameOf(root->findChildBefore(named, "m", m3)), "m1");
    EXPECT_EQ(nameOf(root->findChildAfter(named, "m", m1a)), "null"); // not a child
    // The deep searches go forward through m1a, x1b, m1, x2, m3a, m3. Backward they take m3a, m3,
    // x2, and then m1a ahead of m1.
    EXPECT_EQ(nameOf(root->findDeep(named, "m")), "m1a");
    EXPECT_EQ(nameOf(root->findDeepBackward(named, "m")), "m3a");
    EXPECT_EQ(nameOf(root->findDeepAfter(named, "m", m1a)), "m1");
    EXPECT_EQ(nameOf(root->findDeepAfter(named, "m", m1)), "m3a");  // m1's subtree is skipped
    EXPECT_EQ(nameOf(root->findDeepBefore(named, "m", m3)), "m1a"); // backward too, children first
    EXPECT_EQ(nameOf(root->findDeepBefore(named, "m", m1a)), "m1"); // the parent follows its children
    EXPECT_EQ(root->findDeepAfter(named, "x", m1), x2);
    EXPECT_EQ(nameOf(root->findDeepBefore(named, "x", m3)), "x2");
    EXPECT_EQ(nameOf(root->findDeepAfter(named, "m", m3a)), "m3");

    CmArray list(0);
    // m1 and m3 match, but their matching children are added in their place;
    // none of the root's own children was added.
    EXPECT_FALSE(root->collectDeep(named, "m", list));
    EXPECT_EQ(names(list), (std::vector<std::string>{"m1a", "m3a"}));
    CmArray xs(0);
    // True this time, because x2 is a child of the root and was added itself. m1 does not match
    // "x", yet its child x1b is still found.
    EXPECT_TRUE(root->collectDeep(named, "x", xs));
    EXPECT_EQ(names(xs), (std::vector<std::string>{"x1b", "x2"}));
    CmArray none(0);
    // A view does not collect itself: m1a matches but has no children, so the list stays empty.
    EXPECT_FALSE(m1a->collectDeep(named, "m", none));
    EXPECT_EQ(none.count(), 0);
}

TEST_F(ViewInputTest, FocusSearchesFindViewsThatCanTakeTheFocus)
{
    InputProbe* a = add(root, Rect(0, 0, 10, 10), "a");
    InputProbe* b = add(root, Rect(20, 0, 30, 10), "b");
    InputProbe* c = add(root, Rect(40, 0, 50, 10), "c");
    InputProbe* offside = add(root, Rect(300, 0, 310, 10), "offside"); // outside the root: nothing visible
    for (InputProbe* probe : {a, b, c, offside})
        probe->setWantsFocus(true);
    // Disabling and hiding differ: a disabled view is not focusable at all, while a hidden one
    // stays focusable but cannot take the focus for now.
    a->setEnabled(false);
    c->hide();
    EXPECT_FALSE(a->canTakeFocus());
    EXPECT_FALSE(a->isFocusable());
    EXPECT_TRUE(c->isFocusable());
    EXPECT_FALSE(c->canTakeFocus());
    EXPECT_FALSE(offside->canTakeFocus());
    // b is the one view left that can take the focus, so both ends find it. A search asking
    // isFocusable would have accepted c from the back.
    EXPECT_EQ(root->findFirstFocusable(), b);
    EXPECT_EQ(root->findLastFocusable(), b);
}

TEST_F(ViewInputTest, ScrollingARectangleIntoView)
{
    // The scroll view shows 100 pixels; the content view below it is 1000
    // high and moved up by the scroll value.
    struct Case
    {
        const char* name;
        // In the content view's coordinates, of which 200 to 300 shows at the start. Aligning a
        // top sets the value to that top; aligning a bottom sets it to bottom - 100, so 330 gives
        // 230.
        int32 top, bottom;
        // Prefers the top edge even where the rectangle fits: 250 to 330 then scrolls to 250
        // instead of 230.
        bool topFirst;
        int32 scrolled; // the value afterwards; -1: nothing scrolled
    } cases[] = {
        {"fully visible", 220, 280, false, -1},
        {"covers all and beyond both sides", 150, 350, false, -1},
        {"top at the visible top, bottom below", 200, 350, false, -1},
        {"taller, top inside, bottom below: its top", 250, 450, false, 250},
        {"reaches above, bottom inside: its top", 150, 250, false, 150},
        {"reaches only below and fits: its bottom", 250, 330, false, 230},
        {"the same with topFirst: its top", 250, 330, true, 250},
        {"entirely below: its bottom", 400, 450, false, 350},
        {"entirely above: its top", 20, 60, false, 20},
    };
    for (const Case& c : cases)
    {
        auto* scroller = new UScrollView(Rect(0, 0, 100, 100));
        // The range ends at 1000 - 100 = 900, the value at which the content's last 100 pixels
        // show.
        auto* value = new UIntValue(0, 900);
        value->setValue(200);
        scroller->setScrollValues(nullptr, value);
        // Placed by hand at -200 to agree with the value of 200; if the two differed, the expected
        // values would no longer hold.
        auto* content = new UView(Rect(0, -200, 100, 800));
        scroller->addView(content);
        root->addView(scroller);

        const bool scrolled = content->scrollRectIntoView(Rect(10, c.top, 20, c.bottom), c.topFirst);
        EXPECT_EQ(scrolled, c.scrolled >= 0) << c.name;
        EXPECT_EQ(value->getValue(), c.scrolled >= 0 ? c.scrolled : 200) << c.name;

        // Each case builds its own scroll view, so the removed one is released here, as is the
        // value created above, before the next case starts at 200 again.
        root->removeView(scroller);
        scroller->releaseRef();
        value->releaseRef();
    }
}

TEST_F(ViewInputTest, ScrollingCountsStepsAndLeavesFarScrollViewsToTheParent)
{
    auto* scroller = new UScrollView(Rect(0, 0, 100, 100));
    auto* value = new UIntValue(0, 90);
    scroller->setScrollValues(nullptr, value);
    // One vertical step is 10 pixels, so the value's range of 90 steps covers the 900 pixels the
    // content exceeds the client by.
    scroller->setSteps(0, 10);
    root->addView(scroller);
    auto* content = new UView(Rect(0, 0, 100, 1000));
    scroller->addView(content);
    auto* middle = new UView(Rect(0, 50, 100, 150)); // its top half shows
    content->addView(middle);
    auto* deep = new UView(Rect(0, 10, 100, 100));
    middle->addView(deep);
    // Two steps, which is 20 pixels.
    value->setValue(2);

    // deep -> middle -> content -> scroller: three levels up, so middle asks
    // with the rectangle (0, 60, 10, 80) in its own coordinates; its bottom is
    // 30 pixels below the visible 50: 20 + 30 pixels, 5 steps.
    EXPECT_TRUE(deep->scrollRectIntoView(Rect(0, 50, 10, 70), false));
    EXPECT_EQ(value->getValue(), 5);
    // The search goes upward from the caller, so the scroll view inside the root does not count.
    EXPECT_FALSE(root->scrollRectIntoView(Rect(0, 0, 10, 10), false)); // no scroll view above
    value->releaseRef();
}

// A view whose stored state is one number.
class StateView : public UView
{
public:
    // The keepsState flag is what gets the view an entry of its own in the stored state; a plain
    // view has none.
    StateView(const Rect& frame, int32 number) : UView(frame), number(number) { setKeepsState(true); }
    bool storeAttributes(FAttributes& a) override { return a.setInt("N", number); }
    bool restoreAttributes(FAttributes& a) override { return a.getInt("N", number); }
    int32 number;
};

TEST_F(ViewInputTest, ViewStateStoresKeepsStateViewsBreadthFirst)
{
    FAttributes empty;
    EXPECT_TRUE(root->storeViewState(empty));
    EXPECT_FALSE(empty.hasAttribute("FrameRect")); // a view without children writes nothing
    // With no children there is nothing to restore, so the missing frame is no failure here,
    // unlike in the last check of this test.
    EXPECT_TRUE(root->restoreViewState(empty));

    // Adds the deep view's branch before the shallow view, so a depth-first walk would store base
    // + 2 first. The breadth-first order expected below puts base + 1 first.
    auto build = [](UView* top, int32 base)
    {
        auto* plain = new UView(Rect(0, 0, 100, 100)); // no flag, but its children count
        top->addView(plain);
        auto* deep = new StateView(Rect(0, 0, 10, 10), base + 2);
        plain->addView(deep);
        auto* first = new StateView(Rect(0, 0, 10, 10), base + 1);
        top->addView(first);
        return std::pair<StateView*, StateView*>{first, deep};
    };
    build(root, 10);
    FAttributes state;
    ASSERT_TRUE(root->storeViewState(state));
    // Two entries for three views: plain is passed over, though the walk goes through it.
    EXPECT_EQ(state.getQueueCount("SubViews"), 2);
    FAttributes* entry = state.nextObject("SubViews");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->getInt64Value("N"), 11);         // the shallow one first
    EXPECT_EQ(entry->getInt64Value("View Depth"), 2); // window, root
    entry->releaseRef();
    entry = state.nextObject("SubViews");
    EXPECT_EQ(entry->getInt64Value("N"), 12);
    EXPECT_EQ(entry->getInt64Value("View Depth"), 3);
    entry->releaseRef();
    // Both entries have been read, and the restore below has to start from the first again.
    state.nextObject("SubViews"); // rewinds

    // Restored into a tree of the same shape.
    auto* other = new UView(Rect(0, 0, 300, 300));
    window->addView(other);
    // These views start with 51 and 52, so 11 and 12 can come from the stored state alone.
    auto [otherFirst, otherDeep] = build(other, 50);
    EXPECT_TRUE(other->restoreViewState(state));
    EXPECT_EQ(otherFirst->number, 11);
    EXPECT_EQ(otherDeep->number, 12);
    // The stored frame is the root's, 200 x 200, and must not stay on this view.
    EXPECT_EQ(other->getFrameRect(), Rect(0, 0, 300, 300)); // its own frame is back

    // One keepsState view more than was stored: nothing below the frame.
    auto* extra = new StateView(Rect(0, 0, 10, 10), 99);
    other->addView(extra);
    // Cleared so that a partial restore would show. With three state views against two entries the
    // numbers cannot be matched up, so none is given out, and the call still succeeds.
    otherFirst->number = otherDeep->number = 0;
    EXPECT_TRUE(other->restoreViewState(state));
    EXPECT_EQ(otherFirst->number, 0);
    EXPECT_EQ(extra->number, 99);

    FAttributes noFrame;
    EXPECT_FALSE(other->restoreViewState(noFrame));
}

TEST_F(ViewInputTest, AViewShowsItsCursorUntilItGoes)
{
    InputProbe* view = add(root, Rect(0, 0, 10, 10), "cursor");
    EXPECT_TRUE(view->setCursor(UCursor::kPointingHand));
    EXPECT_EQ(controller().getCursor(), UCursor::getCursor(UCursor::kPointingHand));
    EXPECT_EQ(controller().getCursorOwner(), view);
    // The same cursor again is no change, and the answer says so.
    EXPECT_FALSE(view->setCursor(UCursor::getCursor(UCursor::kPointingHand)));
    root->removeView(view);
    view->releaseRef();
    // Once the view is gone the controller falls back to the arrow and forgets the owner, so it
    // keeps no pointer to a deleted view.
    EXPECT_EQ(controller().getCursor(), UCursor::getCursor(UCursor::kArrow));
    EXPECT_EQ(controller().getCursorOwner(), nullptr);
}

TEST_F(ViewInputTest, TheIdleStepReachesRegisteredViews)
{
    struct IdleView : UView
    {
        void onIdle(int64 time) override { times.push_back(time); }
        std::vector<int64> times;
    };
    // The view is in no window: registration alone brings it the idle step.
    auto* view = new IdleView;
    view->registerWithController(true);
    controller().onIdle(1);
    view->registerWithController(false);
    controller().onIdle(1);
    // Of the two steps so far, just the one made while registered arrived.
    EXPECT_EQ(view->times.size(), 1u);
    view->registerWithController(true);
    // Released while still registered, so the next idle step must not reach the deleted view.
    view->releaseRef(); // forgotten when it goes
    controller().onIdle(1);
}

} // namespace
