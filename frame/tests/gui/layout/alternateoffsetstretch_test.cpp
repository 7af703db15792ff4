// Alternate views (one child by the value), offset views (children slid by
// the values) and stretch views (the first child stretched by the values).

#include "gui/layout/ualternateview.h"
#include "gui/layout/uoffsetview.h"

#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/layout/urowcolumn.h"
#include "gui/skin/uiwizard.h"
#include "gui/values/fcontroller.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <cstring>

namespace AlternateTesting
{

using R = Veltraxon::Rect;

// A view that counts the messages it is told.
class Heard : public UView
{
public:
    // Asks for the focus, since the focus test gives it to these children.
    explicit Heard(const R& frame) : UView(frame) { setWantsFocus(true); }
    // Counts whatever arrives and answers true to "Ping" alone. A true result from the alternate
    // view thus shows that the child's own answer was passed back.
    bool notify(FMessage& message) override
    {
        ++messages;
        return message.isMessage("Ping");
    }
    int messages = 0;
};

class AlternateTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        window = new UWindow(R(0, 0, 400, 300), u"alternatives");
        value = new UIntValue(1, 3);
    }
    void TearDown() override
    {
        // The focus view may be one of the window's children, so it is cleared before the window
        // and its views go. The value is released after the views that use it.
        UController::instance().setFocusView(nullptr);
        window->release();
        value->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    // Three children, added to a new view on the value.
    UAlternateView* make(int32 style)
    {
        // The children are added before the view joins the window, and each is 10 wider than the
        // one before. The array points at the latest set, so a second call makes it forget the
        // earlier children.
        auto* view = new UAlternateView(R(10, 10, 200, 200), value, style);
        for (int i = 0; i < 3; ++i)
            view->addView(children[i] = new Heard(R(0, 0, 50 + 10 * i, 40)));
        window->addView(view);
        return view;
    }
    std::vector<bool> shown() const
    {
        return {children[0]->isShown(), children[1]->isShown(), children[2]->isShown()};
    }

    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    UIntValue* value = nullptr;
    Heard* children[3] = {};
};

TEST_F(AlternateTest, TheValueChoosesTheChildCountedFromItsMinimum)
{
    struct Case
    {
        int32 style;
        int32 min, max, set;
        std::vector<bool> expected;
    };
    // The index is the value minus the minimum. In 1..3 a value of 3 gives index 2, the last
    // child; in 1..5 a value of 5 gives 4, where there is none, so all are hidden. With kLimitLast
    // that 4 is held at 2. In 0..5 a value of 1 gives index 1, the second child.
    const Case cases[] = {
        {0, 1, 3, 1, {true, false, false}},
        {0, 1, 3, 3, {false, false, true}},
        {0, 1, 5, 5, {false, false, false}},
        {UAlternateView::kLimitLast, 1, 5, 5, {false, false, true}},
        {UAlternateView::kLimitLast, 0, 5, 1, {false, true, false}},
    };
    for (const Case& c : cases)
    {
        value->setMin(c.min);
        value->setMax(c.max);
        // Brings the value to its new minimum before the view exists, so each case starts from the
        // first child.
        value->setValue(c.min);
        UAlternateView* view = make(c.style);
        // Makes setValue tell the view before it returns. Otherwise the change would wait for the
        // deferred changes to be delivered, and the checks would see the old child.
        value->setImmediateNotify(true);
        value->setValue(c.set);
        EXPECT_EQ(shown(), c.expected) << "value " << c.set << " of " << c.min << ".." << c.max;
        // The hidden children are disabled as well, not just invisible.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(children[i]->isEnabled(), c.expected[size_t(i)]);
        // Takes the view out of the window before its release, so that the next case doesn't find
        // it there listening to the same value.
        window->removeView(view);
        view->release();
    }
}

TEST_F(AlternateTest, AChildAddedLaterIsShownOrHiddenAtOnce)
{
    value->setImmediateNotify(true);
    // With the minimum of 1 this is index 1. The first child is therefore hidden as soon as it is
    // added, although it is the only one, and the second is shown without a further change of the
    // value.
    value->setValue(2);
    auto* view = new UAlternateView(R(0, 0, 100, 100), value, 0);
    window->addView(view);
    auto* first = new UView(R(0, 0, 10, 10));
    view->addView(first);
    EXPECT_FALSE(first->isShown());
    auto* second = new UView(R(0, 0, 10, 10));
    view->addView(second);
    EXPECT_TRUE(second->isShown());
    EXPECT_EQ(view->getShownChild(), second);
}

TEST_F(AlternateTest, SwitchingAwayFromTheFocusedChildLeavesNoFocus)
{
    value->setImmediateNotify(true);
    // The value is still at its minimum, so child 0 is shown and can take the focus. The step to 2
    // hides it, and the focus must not stay on a hidden view.
    make(0);
    window->setFocus(children[0]);
    ASSERT_EQ(UController::instance().getFocusView(), children[0]);
    value->setValue(2);
    EXPECT_EQ(UController::instance().getFocusView(), nullptr);

    window->setFocus(children[1]);
    // The value is already 2, so the shown child doesn't change and has no reason to lose the
    // focus.
    value->setValue(2);
    EXPECT_EQ(UController::instance().getFocusView(), children[1]) << "the shown child keeps its focus";
}

TEST_F(AlternateTest, TheWheelNeverSwitchesOtherMessagesReachTheShownChild)
{
    value->setImmediateNotify(true);
    UAlternateView* view = make(0);
    value->setValue(2);
    // The wheel is refused by the view itself: the value stays 2, although it could move either
    // way in 1..3, and the shown child isn't told.
    FMessage wheel("Wheel");
    wheel.setInt("Distance", 1);
    wheel.setInt("Axis", 1);
    EXPECT_FALSE(view->notify(wheel));
    EXPECT_EQ(value->getValue(), 2);
    EXPECT_EQ(children[1]->messages, 0);
    FMessage ping("Ping");
    EXPECT_TRUE(view->notify(ping));
    EXPECT_EQ(children[1]->messages, 1);
    // The hidden children hear nothing, so a message can't be answered by a view the user doesn't
    // see.
    EXPECT_EQ(children[0]->messages + children[2]->messages, 0);
    EXPECT_FALSE(view->showsValueInToolTip());
}

TEST_F(AlternateTest, ResizeToChildTakesTheShownChildsRightAndBottomUpThroughTheParents)
{
    value->setImmediateNotify(true);
    auto* row = new URowColumn(R(0, 0, 300, 200), 1);
    window->addView(row);
    auto* before = new UView(R(0, 0, 20, 20));
    row->addView(before);
    auto* view = new UAlternateView(R(0, 0, 10, 10), value,
                                    UAlternateView::kResizeToChild | UAlternateView::kResizeParents);
    row->addView(view);
    auto* after = new UView(R(0, 0, 20, 20));
    row->addView(after);
    // Lays the row out while the view is still 10 wide; what follows must move the view after it
    // without another call from here.
    row->arrange();
    // The child starts at 10, 10 and is 100 by 50. The view takes its right and bottom edges, 110
    // and 60, and not its size, so that the child fits in without being moved.
    view->addView(new UView(R(10, 10, 110, 60)));
    value->setValue(1);
    EXPECT_EQ(view->getWidth(), 110);
    EXPECT_EQ(view->getHeight(), 60);
    EXPECT_EQ(after->getFrameRect().left, view->getFrameRect().right) << "the row arranged itself again";

    // Index 2 with a single child: with nothing to show the view shrinks to no size at all.
    value->setValue(3); // nothing there
    EXPECT_EQ(view->getWidth(), 0);
    EXPECT_EQ(view->getHeight(), 0);
}

TEST(AlternateFit, FitToChildrenMovesTheFarEdgesOnly)
{
    auto* view = new UView(R(5, 5, 20, 20));
    view->addView(new UView(R(10, 10, 40, 30)));
    view->addView(new UView(R(0, 0, 5, 50)));
    // The widest child ends at 40 inside the view. With the left edge at 5 and the margin of 2 the
    // right edge becomes 5 + 40 + 2 = 47. The margin of -1 leaves the height alone.
    UAlternateView::fitToChildren(view, 2, -1);
    EXPECT_EQ(view->getFrameRect(), R(5, 5, 47, 20));
    // Now the other direction: the lowest child ends at 50, so the bottom becomes 5 + 50 + 0 = 55
    // and the right edge keeps its 47.
    UAlternateView::fitToChildren(view, -1, 0);
    EXPECT_EQ(view->getFrameRect(), R(5, 5, 47, 55));
    auto* empty = new UView(R(1, 2, 3, 4));
    UAlternateView::fitToChildren(empty, 0, 0);
    EXPECT_EQ(empty->getFrameRect(), R(1, 2, 3, 4)) << "no children, nothing to fit";
    view->release();
    empty->release();
}

// ------------------------------------------------------------ offset views

UIntValue* percentValue(int32 percent)
{
    // With a range of 0 to 100 the number set is the percentage used by the views. The caller owns
    // the value and ends it with releaseRef.
    auto* value = new UIntValue(0, 100);
    value->setValue(percent);
    return value;
}

TEST(OffsetViewTest, TheValuesSlideTheChildrenBetweenTheEdges)
{
    struct Case
    {
        int32 percent;
        int32 style;
        int32 expectedLeft;
    };
    // The two children together reach from 0 to 50 in a view 200 wide, which leaves 150 to slide.
    // Half of that is 75, all of it 150. Inverted, 100 percent acts as 0 and the other way round.
    const Case cases[] = {{0, 0, 0},
                          {50, 0, 75},
                          {100, 0, 150},
                          {100, UOffsetView::kInvertX, 0},
                          {0, UOffsetView::kInvertX, 150}};
    for (const Case& c : cases)
    {
        UIntValue* x = percentValue(0);
        x->setImmediateNotify(true);
        auto* view = new UOffsetView(R(0, 0, 200, 100), x, nullptr, c.style);
        auto* a = new UView(R(0, 10, 20, 30));
        auto* b = new UView(R(30, 40, 50, 60));
        view->addView(a);
        view->addView(b);
        // The value already stands at 0, so in the cases with 0 percent setValue brings no change.
        // The inverted one expects 150 there, which this layout has to produce.
        view->layout();
        x->setValue(c.percent);
        EXPECT_EQ(a->getFrameRect().left, c.expectedLeft) << c.percent << "% style " << c.style;
        EXPECT_EQ(b->getFrameRect().left - a->getFrameRect().left, 30) << "they move together";
        EXPECT_EQ(a->getFrameRect().top, 10) << "no vertical value, no vertical move";
        // The view goes first, because it refers to the value.
        view->release();
        x->releaseRef();
    }
}

// Counts its moves.
class Moved : public UView
{
public:
    using UView::UView;
    // Counts each call, also one with the frame the view already has. A test for unchanged frames
    // would miss such a call.
    bool setFrameRect(const Veltraxon::Rect& frame, bool redraw) override
    {
        ++moves;
        return UView::setFrameRect(frame, redraw);
    }
    int moves = 0;
};

TEST(OffsetViewTest, ChildrenAlreadyInPlaceAreNotTouched)
{
    UIntValue* x = percentValue(50);
    UIntValue* y = percentValue(100);
    auto* view = new UOffsetView(R(0, 0, 200, 100), x, y, 0);
    // The child is 50 wide and 20 high. Half of the 150 free across is 75 and all of the 80 free
    // down is 80, so it already stands where the values want it and must not be given its frame
    // again.
    auto* child = new Moved(R(75, 80, 125, 100));
    view->addView(child);
    view->layout();
    EXPECT_EQ(child->moves, 0);
    view->release();
    x->releaseRef();
    y->releaseRef();
}

// ----------------------------------------------------------- stretch views

TEST(StretchViewTest, TheFirstChildStretchesFromTheMinimumToTheRoom)
{
    struct Case
    {
        const char* what;
        int32 style;
        float minimum;
        int32 percent;
        R child;
        R expected;
    };
    // The stretched size is the room times minimum + (1 - minimum) * value. With 0.2 and a width
    // of 300 that is 60 at 0 and 300 at 1. Stretching right from a left edge of 100 leaves a room
    // of 200, half of it 100, so the right edge is 200. Stretching left keeps the right edge at
    // 300 and starts at 300 - 60 = 240. Around the centre 150 wide means 75 to 225, whatever the
    // child's own width was.
    const Case cases[] = {
        {"right at 0", UStretchView::kStretchRight, 0.2f, 0, R(0, 0, 10, 100), R(0, 0, 60, 100)},
        {"right at 1", UStretchView::kStretchRight, 0.2f, 100, R(0, 0, 10, 100), R(0, 0, 300, 100)},
        {"right from a left edge", UStretchView::kStretchRight, 0.5f, 0, R(100, 0, 110, 100),
         R(100, 0, 200, 100)},
        {"left at 0", UStretchView::kStretchLeft, 0.2f, 0, R(0, 0, 300, 100), R(240, 0, 300, 100)},
        {"left at 1", UStretchView::kStretchLeft, 0.2f, 100, R(0, 0, 300, 100), R(0, 0, 300, 100)},
        {"around the centre at 0", UStretchView::kStretchAll, 0.5f, 0, R(0, 0, 10, 100), R(75, 0, 225, 100)},
        {"around the centre at 1", UStretchView::kStretchAll, 0.5f, 100, R(0, 0, 10, 100), R(0, 0, 300, 100)},
        {"inverted", UStretchView::kStretchRight | UStretchView::kInvertX, 0.2f, 100, R(0, 0, 10, 100),
         R(0, 0, 60, 100)},
        {"no side: the edges stay", 0, 0.2f, 50, R(5, 0, 10, 100), R(5, 0, 10, 100)},
    };
    for (const Case& c : cases)
    {
        UIntValue* x = percentValue(c.percent);
        auto* view = new UStretchView(R(0, 0, 300, 100), x, nullptr, c.style, c.minimum, 0);
        auto* first = new UView(c.child);
        // A second child with a frame that no stretching would give, to show that it is left as it
        // is.
        auto* second = new UView(R(1, 2, 3, 4));
        view->addView(first);
        view->addView(second);
        view->layout();
        EXPECT_EQ(first->getFrameRect(), c.expected) << c.what;
        EXPECT_EQ(second->getFrameRect(), R(1, 2, 3, 4)) << c.what << ": only the first child changes";
        view->release();
        x->releaseRef();
    }
}

TEST(StretchViewTest, WithoutAMinimumTheValuesRangeGivesIt)
{
    struct Case
    {
        int32 min, max;
        float expected;
    };
    // A maximum of 0 or a negative minimum gives no fraction to divide by or
    // below zero.
    const Case cases[] = {{10, 100, 0.1f}, {0, 100, 0.0f}, {-50, 0, 0.0f}, {-10, 100, 0.0f}};
    for (const Case& c : cases)
    {
        auto* x = new UIntValue(c.min, c.max);
        // A minimum of 0 is the sign to take the fraction from the value's range.
        auto* view = new UStretchView(R(0, 0, 300, 100), x, nullptr, UStretchView::kStretchRight, 0, 0);
        EXPECT_FLOAT_EQ(view->getMinimumFraction(false), c.expected) << c.min << ".." << c.max;
        view->release();
        x->releaseRef();
    }
}

TEST(StretchViewTest, TheViewLaysOutAgainOnceTheDeferredChangesAreDelivered)
{
    UIntValue* x = percentValue(0);
    auto* view = new UStretchView(R(0, 0, 300, 100), x, nullptr, UStretchView::kStretchRight, 0.2f, 0);
    auto* child = new UView(R(0, 0, 10, 100));
    view->addView(child); // after the construction's layout
    // Adding a child doesn't lay the view out by itself, so the frame is still the one it was made
    // with.
    EXPECT_EQ(child->getFrameRect().right, 10);
    // Delivers what is waiting without the event loop. The layout that follows stretches the child
    // to 0.2 * 300 = 60, the value being at 0.
    FDependencies::instance()->flushDeferred(nullptr);
    EXPECT_EQ(child->getFrameRect().right, 60);
    view->release();
    x->releaseRef();
}

// The creators of the GUI description.
class AxesController : public FController
{
    CM_DECLARE_CLASS_IDENTITY(AxesController, FController)
public:
    CmObject* clone() const override { return nullptr; }
    // Knows the one path "pan" and gives null for others. The pointer is plain: the class neither
    // holds nor releases the value, so each test releases it itself.
    UValue* findValue(const char8* path) override { return std::strcmp(path, "pan") == 0 ? pan : nullptr; }
    UValue* pan = nullptr;
};

TEST(OffsetStretchCreators, TheDescriptionNamesValuesStyleWordsAndPercents)
{
    // The bits of both words are joined. Below, "stretch-rightish" contains a valid word and must
    // still give nothing.
    EXPECT_EQ(UStretchView::styleFromText("stretch-all invert-yvalue"), 0xF2);
    EXPECT_EQ(UStretchView::styleFromText("stretch-rightish xstretch-left"), 0) << "whole words only";
    // A comma separates the words as well as a blank does; the two bits together make 3.
    EXPECT_EQ(UOffsetView::styleFromText("invert-xvalue,invert-yvalue"), 3);

    // Must come before createControl, which looks the class up by its name.
    UIWizard::registerToolkitClasses();
    auto* controller = new AxesController;
    // The range is chosen so that minimum over maximum gives 0.1, which differs from the 0.25 set
    // further down.
    controller->pan = new UIntValue(10, 100);
    FViewNode node(FViewNode::kControl, "n", "ustretchview", R(0, 0, 300, 100));
    node.setAttribute("xvalue", "pan");
    node.setAttribute("style", "stretch-right");
    node.setAttribute("xminpercent", "0");
    UView* made = UControlClass::createControl("ustretchview", &node, controller);
    ASSERT_NE(made, nullptr);
    // The cast below is unchecked, so the class is asserted first.
    ASSERT_TRUE(made->isA("UStretchView"));
    auto* stretch = static_cast<UStretchView*>(made);
    EXPECT_EQ(stretch->getXValue(), controller->pan);
    EXPECT_EQ(stretch->getStyle(), UStretchView::kStretchRight);
    EXPECT_FLOAT_EQ(stretch->getMinimumFraction(false), 0.1f) << "xminpercent 0: the range's 10 / 100";
    // The same node serves for the second view; 25 is read as a percentage and takes the place of
    // the range's fraction.
    node.setAttribute("xminpercent", "25");
    UView* quarter = UControlClass::createControl("ustretchview", &node, controller);
    EXPECT_FLOAT_EQ(static_cast<UStretchView*>(quarter)->getMinimumFraction(false), 0.25f);

    FViewNode offsetNode(FViewNode::kControl, "o", "uoffsetview", R(0, 0, 200, 100));
    // Just the vertical value is named, so the horizontal one has to stay null and not fall back
    // to the same value.
    offsetNode.setAttribute("yvalue", "pan");
    offsetNode.setAttribute("style", "invert-yvalue");
    UView* offset = UControlClass::createControl("uoffsetview", &offsetNode, controller);
    ASSERT_TRUE(offset && offset->isA("UOffsetView"));
    EXPECT_EQ(static_cast<UOffsetView*>(offset)->getYValue(), controller->pan);
    EXPECT_EQ(static_cast<UOffsetView*>(offset)->getXValue(), nullptr);
    EXPECT_EQ(static_cast<UOffsetView*>(offset)->getStyle(), UOffsetView::kInvertY);

    // The views go before the value and the controller they were made with.
    made->release();
    quarter->release();
    offset->release();
    controller->pan->releaseRef();
    controller->releaseRef();
}

TEST(AlternativeElement, ATemplatesAlternativeShowsTheChildItsValueChooses)
{
    UIWizard::instance()->parseText("<skin><templates><template name=\"qvalternative\" size=\"0,0,200,40\">"
                                    "<alternative name=\"pan\" size=\"0,0,200,40\">"
                                    "<view name=\"first\" size=\"0,0,200,40\"/>"
                                    "<view name=\"second\" size=\"0,0,200,40\"/>"
                                    "</alternative></template></templates></skin>");
    auto* controller = new AxesController;
    // The value starts at its minimum of 0, so the first of the two views is the one to be shown.
    controller->pan = new UIntValue(0, 1);
    UView* root = UIWizard::instance()->createView("qvalternative", static_cast<IController*>(controller));
    ASSERT_NE(root, nullptr);
    // The template's single child must be the alternative itself, with both views inside it.
    ASSERT_EQ(root->countSubViews(), 1);
    UView* made = root->getSubView(0);
    ASSERT_TRUE(made->isA("UAlternateView"));
    ASSERT_EQ(made->countSubViews(), 2);
    EXPECT_TRUE(made->getSubView(0)->isShown());
    EXPECT_FALSE(made->getSubView(1)->isShown());
    controller->pan->setValue(1);
    // This value doesn't notify at once, so the switch to the second view happens when the waiting
    // changes are delivered here.
    FDependencies::instance()->flushDeferred(nullptr);
    EXPECT_FALSE(made->getSubView(0)->isShown());
    EXPECT_TRUE(made->getSubView(1)->isShown());
    root->release();
    controller->pan->releaseRef();
    controller->releaseRef();
}

} // namespace AlternateTesting
