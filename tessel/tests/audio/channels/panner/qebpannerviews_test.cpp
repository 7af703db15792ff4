// The stereo and surround panner views on the headless display: the
// combined range's drawing and drags, the full-width click, the mode menu
// and the rebuild it causes, the position texts' layout, the bypass click,
// the editor clicks of the surround view and the views the panner device
// makes for its elements.

#include "audio/channels/panner/qebctrlpanner.h"
#include "audio/channels/panner/qebstereopanner.h"
#include "audio/channels/panner/qebsurroundpanview.h"

#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/object/finitializer.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ubitmapslider.h"
#include "gui/controls/uvaluebox.h"
#include "gui/description/fviewnode.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/uscreen.h"
#include "gui/menus/umenu.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/graphics/recordingcontext.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// Counts the edits and brackets it takes.
class PanViewValue : public UIntValue
{
public:
    // Notifies inside the call that changes the value, so a test can look at the views right after
    // setValue without delivering queued messages.
    PanViewValue(int32 minimum, int32 maximum) : UIntValue(minimum, maximum) { setImmediateNotify(true); }
    // Counts the call before the base class sees it, so an edit that leaves the value as it was
    // counts as well. That lets a test prove that nothing was written.
    void editValue(int32 value) override
    {
        ++edits;
        UIntValue::editValue(value);
    }
    void beginEdit() override
    {
        ++begins;
        UIntValue::beginEdit();
    }
    void endEdit() override
    {
        ++ends;
        UIntValue::endEdit();
    }
    // Equal begins and ends mean that each edit bracket was closed. The counters run on for the
    // life of the value, so tests that check edits set them to zero first.
    int edits = 0, begins = 0, ends = 0;
};

// Idle client that plays the user's hand during a drag. It takes an Idle message only while a step
// is set, and hands the step a pass number that starts at 1.
class PanViewScript : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle") || !step) return false;
        step(++passes);
        return true;
    }
    std::function<void(int)> step;
    int passes = 0;
};

// A function-local static, because the presenter lambda in SetUp captures nothing and so can't
// reach the fixture. SetUp empties it, which keeps alerts from leaking between tests.
std::vector<std::u16string>& panViewAlerts()
{
    static std::vector<std::u16string> alerts;
    return alerts;
}

class PannerViewsTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { FInitializer::runAll(); }
    // The display is registered before the window is made. The controller is a singleton shared by
    // all tests, so its button, modifier and double-click states are set here and reset in
    // TearDown.
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(100, 100, 500, 400), u"panners");
        window->show();
        window->setUpdateLocked(false);
        screen = new UScreen(window, &recording);
        handle = new UBitmap(UPoint(4, 10));
        handle->fill(UColor(UColor::kWhite));
        background = new UBitmap(UPoint(100, 12));
        background->fill(UColor(UColor::kGray50));
        UController::instance().addIdleClient(&script);
        UController::instance().setClickButtons(1);
        UController::instance().setModifiers(0);
        UController::instance().setDoubleClickState(0);
        previousPresenter = UAlert::setPresenter(
            [](const UAlert::Request& request) -> int32
            {
                panViewAlerts().emplace_back(request.text ? request.text : u"");
                return 1;
            });
        panViewAlerts().clear();
    }
    // Undoes SetUp: the idle client and presenter go first, then the view before the bitmaps it
    // may use, then the screen before its window. The display pointer is cleared last, since the
    // display is a member and ends with the fixture.
    void TearDown() override
    {
        UController::instance().removeIdleClient(&script);
        UController::instance().setMouseButtons(0);
        UController::instance().setModifiers(0);
        UController::instance().setClickButtons(0);
        UController::instance().setDoubleClickState(-1);
        UAlert::setPresenter(previousPresenter);
        removeView();
        handle->releaseRef();
        background->releaseRef();
        screen->release();
        window->hide();
        window->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    // The window lets go of the view first, then the fixture drops the reference it got from new.
    // Does nothing when no view is placed, so tests may call it before TearDown does.
    void removeView()
    {
        if (!view) return;
        window->removeView(view);
        view->releaseRef();
        view = nullptr;
    }
    // Holds one view at a time: a second call removes and releases the first. global and drag work
    // on the view placed last.
    template <class View>
    View* place(View* made)
    {
        removeView();
        window->addView(made);
        view = made;
        return made;
    }
    // The frame starts at 10, 20 in the window, so local and window coordinates differ. At the
    // default width of 100 px, one step of the 0 to 100 values is one pixel, which lets the tests
    // read pixels as values.
    QebStereoPanner* stereo(int32 width = 100, int32 height = 12, UBitmap* handleBitmap = nullptr)
    {
        return place(new QebStereoPanner(Rect(10, 20, 10 + width, 20 + height), QebStereoPanner::kStyle,
                                         &left, &right, &mode, handleBitmap, nullptr));
    }
    // Takes the point by value and converts that copy; a view must have been placed.
    Point global(Point local)
    {
        view->localToGlobal(local);
        return local;
    }
    // Presses at the first point with the modifiers, moves along the rest
    // one a pass, releases.
    bool drag(std::vector<Point> path, int32 modifiers = 0)
    {
        // The display pointer works in global coordinates, while onMouseDown takes the local
        // point. Both must name the same place, or the first move would start with a jump.
        UController& controller = UController::instance();
        const Point start = global(path[0]);
        display.setPointer(start.x, start.y, 1);
        controller.setMouseButtons(1);
        controller.setModifiers(modifiers);
        // Pass numbers start at 1, so path[0] is the press and path[1] the first move. With two
        // points, pass 1 moves to path[1] and pass 2 lets go at that same place; with one point,
        // pass 1 already lets go.
        script.passes = 0;
        script.step = [this, path, &controller](int pass)
        {
            const bool moving = pass < static_cast<int>(path.size());
            const Point at = global(moving ? path[size_t(pass)] : path.back());
            display.setPointer(at.x, at.y, moving ? 1u : 0u);
            if (!moving) controller.setMouseButtons(0);
        };
        // The moves happen inside this call, as the view's tracking lets idle messages through to
        // the script. The step that clears the button is what lets such tracking end.
        const bool handled = view->onMouseDown(path[0]);
        // The step goes once the press has returned, so later idle messages move nothing. The
        // button is cleared again for views that return without running the script to its end.
        script.step = nullptr;
        controller.setMouseButtons(0);
        controller.setModifiers(0);
        return handled;
    }
    // Pairs each call of the given name with the fill colour last set before it. For fillRect an
    // entry holds x, y, width and height at 0 to 3 and the colour from 4 on, red first and blue at
    // 6.
    std::vector<std::vector<double>> fills(const char* name = "fillRect")
    {
        std::vector<std::vector<double>> out;
        std::vector<double> colour;
        for (const auto& call : recording.getCalls())
        {
            if (call.name == "setFillColor") colour = call.arguments;
            if (call.name == name)
            {
                std::vector<double> entry = call.arguments;
                entry.insert(entry.end(), colour.begin(), colour.end());
                out.push_back(entry);
            }
        }
        return out;
    }

    Platform::HeadlessDisplay display;
    Platform::RecordingContext recording;
    UWindow* window = nullptr;
    UScreen* screen = nullptr;
    UView* view = nullptr;
    UBitmap* handle = nullptr;
    UBitmap* background = nullptr;
    PanViewScript script;
    // Both positions run from 0 to 100. The mode is 0 for dual, 1 for combined and 2 for balance.
    PanViewValue left{0, 100};
    PanViewValue right{0, 100};
    PanViewValue mode{0, 2};
    UAlert::Presenter previousPresenter = nullptr;
};

} // namespace

TEST_F(PannerViewsTest, ACombinedRangeDrawnReversedAndItsOptionDrag)
{
    mode.setValue(1);
    left.setValue(80);
    right.setValue(20);
    QebStereoPanner* panner = stereo();
    // Drops the calls recorded while the view was placed, so that only the draw below is counted.
    recording.clear();
    panner->draw(Rect(0, 0, 100, 12));
    EXPECT_TRUE(panner->isReversed());
    // The range comes back sorted although the left value is 80 and the right one 20; only
    // isReversed tells the two cases apart.
    EXPECT_EQ(panner->getRange().left, 20);
    EXPECT_EQ(panner->getRange().right, 80);
    // The range's fill: inverted is the red standard colour, not the blue.
    const std::vector<std::vector<double>> filled = fills();
    ASSERT_EQ(filled.size(), 2u) << "the background, then the range";
    const std::vector<double>& range = filled[1];
    EXPECT_EQ(range[2], 60.0) << "the range is 60 px wide";
    EXPECT_GT(range[4], range[6]) << "red over blue";

    // An option-click left of the middle (x 50) moves the right position,
    // which lies left while reversed; the left position stays.
    left.edits = right.edits = 0;
    // Ten pixels to the right are ten steps, so the right value goes from 20 to 30.
    EXPECT_TRUE(drag({Point(30, 5), Point(40, 5)}, UController::kOption));
    EXPECT_EQ(left.getValue(), 80);
    EXPECT_EQ(right.getValue(), 30);
    EXPECT_EQ(left.edits, 0);
    EXPECT_EQ(right.begins, right.ends);

    // Not reversed, the range is the blue one, and plain drags move both.
    left.setValue(20);
    right.setValue(80);
    recording.clear();
    panner->draw(Rect(0, 0, 100, 12));
    EXPECT_FALSE(panner->isReversed());
    ASSERT_EQ(fills().size(), 2u);
    EXPECT_LT(fills()[1][4], fills()[1][6]);
    // A start at x 50 lies inside the range 20 to 80, and ten pixels carry both ends to 30 and 90,
    // so the width stays 60.
    EXPECT_TRUE(drag({Point(50, 5), Point(60, 5)}));
    EXPECT_EQ(left.getValue(), 30);
    EXPECT_EQ(right.getValue(), 90);
}

TEST_F(PannerViewsTest, ShiftDragsTheWidthButNeverPastTheEnds)
{
    mode.setValue(1);
    stereo();
    struct Case
    {
        int32 dx;
        int32 left, right;
    };
    // From 10..90: 5 px right narrows to 15..85; 11 or 20 px left would
    // take the left end below 0, and 95 px right the left end past 1 (and
    // the right one below 0): nothing moves.
    for (const Case& c : {Case{5, 15, 85}, Case{-20, 10, 90}, Case{-11, 10, 90}, Case{95, 10, 90}})
    {
        // Each case starts again from 10 and 90, since a case that moves would shift the base of
        // the next one.
        SCOPED_TRACE(c.dx);
        left.setValue(10);
        right.setValue(90);
        drag({Point(50, 5), Point(50 + c.dx, 5)}, UController::kShift);
        EXPECT_EQ(left.getValue(), c.left);
        EXPECT_EQ(right.getValue(), c.right);
        // The bracket is closed even when the move was refused.
        EXPECT_EQ(left.begins, left.ends);
    }
}

TEST_F(PannerViewsTest, CommandClickGivesFullWidthWritingOnlyWhatChanges)
{
    mode.setValue(1);
    left.setValue(0);
    right.setValue(60);
    stereo();
    left.edits = right.edits = 0;
    UController::instance().setModifiers(UController::kCommand);
    // Called directly without a script: the command-click does all its work in the press and needs
    // no tracking. TearDown resets the modifiers.
    EXPECT_TRUE(view->onMouseDown(Point(40, 5)));
    EXPECT_EQ(left.getValue(), 0);
    EXPECT_EQ(right.getValue(), 100);
    EXPECT_EQ(left.edits, 0) << "the left end was there already";
    EXPECT_EQ(right.edits, 1);
    EXPECT_EQ(right.begins, right.ends);
    EXPECT_FALSE(right.isEditing());
}

TEST_F(PannerViewsTest, TheModeMenuOffersBalanceAndRebuildsAtOnce)
{
    // In each mode the menu holds the balance item alone; the current mode changes just its check
    // mark.
    for (int32 current : {0, 1, 2})
    {
        SCOPED_TRACE(current);
        mode.setValue(current);
        QebStereoPanner* panner = stereo(100, 12, handle);
        auto* menu = new UMenu;
        // The panner fills a menu that the sender made and passes along in the message. The test
        // keeps its own pointer and releases the menu at the end of each pass.
        FMessage message("ContextMenu");
        message.setObject("Menu", menu, 0);
        EXPECT_TRUE(panner->notify(message));
        ASSERT_EQ(menu->getItemCount(), 1);
        UCommandMenuItem* item = menu->getItem(0);
        EXPECT_EQ(std::u16string(item->getTitle().text16()), u"Stereo Balance Panner");
        // The tag is the mode number itself, which MenuSelect sends back further down.
        EXPECT_EQ(item->getTag(), 2);
        EXPECT_EQ(item->isChecked(), current == 2);
        menu->releaseRef();
    }

    // Choosing it in the dual mode: the panner and a display beside it
    // are balance panners at once.
    mode.setValue(0);
    QebStereoPanner* panner = stereo(100, 12, handle);
    EXPECT_EQ(panner->countSubViews(), 3) << "background and two sliders";
    auto* text = new QebStereoDisplayPanner(Rect(10, 40, 110, 56), &left, &right, &mode);
    window->addView(text);
    EXPECT_EQ(text->countSubViews(), 2);
    FMessage select("MenuSelect");
    select.setInt("Tag", 2);
    EXPECT_TRUE(panner->notify(select));
    EXPECT_EQ(mode.getValue(), 2);
    // No messages are delivered between the choice and this check, so the three children must have
    // become one inside notify. The remaining slider takes the whole 100 by 12 area.
    ASSERT_EQ(panner->countSubViews(), 1);
    EXPECT_TRUE(panner->getSubView(0)->isA("UBitmapSlider"));
    EXPECT_EQ(panner->getSubView(0)->getFrameRect(), URect(0, 0, 100, 12));
    EXPECT_EQ(text->countSubViews(), 1);
    // The fixture looks after one view only, so this second one has to be removed and released by
    // hand.
    window->removeView(text);
    text->releaseRef();
}

TEST_F(PannerViewsTest, PositionTextsSideBySideUpTo16PixelsThenStacked)
{
    mode.setValue(1);
    struct Case
    {
        int32 height;
        URect first, second;
    };
    // The view is 60 px wide. At height 16 each text is 30 wide with a one-pixel gap, so the
    // second runs from 31 to 61, one pixel past the view's width. At height 17 each text gets 17 /
    // 2 = 8 rows, and the last row stays free.
    for (const Case& c : {Case{16, URect(0, 0, 30, 16), URect(31, 0, 61, 16)},
                          Case{17, URect(0, 0, 60, 8), URect(0, 8, 60, 16)}})
    {
        SCOPED_TRACE(c.height);
        auto* text = place(new QebStereoDisplayPanner(Rect(10, 20, 70, 20 + c.height), &left, &right, &mode));
        ASSERT_EQ(text->countSubViews(), 2);
        EXPECT_EQ(text->getSubView(0)->getFrameRect(), c.first);
        EXPECT_EQ(text->getSubView(1)->getFrameRect(), c.second);
        EXPECT_TRUE(text->getSubView(0)->isA("UValueBox"));
    }
}

TEST_F(PannerViewsTest, ShiftOptionClickSwitchesTheBypassWithoutMoving)
{
    auto* panner = new QebCtrlPanner(true);
    UValue* bypass = panner->findValueByPath("bypass");
    ASSERT_NE(bypass, nullptr);
    // Taken from the panner rather than assumed, so the test holds whichever way the bypass
    // starts.
    const int32 before = bypass->getValue();
    const float position = panner->panX.getNormalized();
    place(new QebStereoStdPanner(Rect(10, 20, 110, 32), 72, &panner->panX, handle, background, UPoint(0, 0)));
    // The press at x 90 and the move to 95 would drag the position if the view treated this as a
    // normal click; the unchanged panX shows that it does not.
    EXPECT_TRUE(drag({Point(90, 5), Point(95, 5)}, UController::kShift | UController::kOption));
    EXPECT_NE(bypass->getValue(), before);
    EXPECT_EQ(panner->panX.getNormalized(), position);
    EXPECT_TRUE(drag({Point(90, 5), Point(95, 5)}, UController::kShift | UController::kOption));
    EXPECT_EQ(bypass->getValue(), before);
    // The view works on the panner's panX, so it has to go before the panner does.
    removeView();
    panner->release();
}

TEST_F(PannerViewsTest, SurroundViewEditorClicksAndThePadsHome)
{
    auto* panner = new QebCtrlPanner(true);
    PanViewValue x{0, 100}, y{0, 100}, z{0, 100};
    auto* surround = place(
        new QebSurroundPanView(Rect(10, 20, 70, 80), background, handle, UPoint(0, 0), panner, &x, &y, &z));
    ASSERT_NE(surround->getPad(), nullptr);
    // The pad covers the whole 60 by 60 view, so each click in these tests lands on it unless the
    // view takes the click first.
    EXPECT_EQ(surround->getPad()->getFrameRect(), URect(0, 0, 60, 60));

    // The downmix converter has no editor.
    panner->getPannerTypeValue().setValue(10);
    // State 2 makes the next press a double-click, which asks for the editor; 0 further down turns
    // it back into a single one.
    UController::instance().setDoubleClickState(2);
    EXPECT_TRUE(surround->onMouseDown(Point(30, 30)));
    ASSERT_EQ(panViewAlerts().size(), 1u);
    EXPECT_EQ(panViewAlerts()[0], u"No Editor Available!");
    EXPECT_EQ(panner->getEditorWindow(), nullptr);

    // An option-click is the view's: the pad does not move.
    UController::instance().setDoubleClickState(0);
    x.setValue(20);
    y.setValue(70);
    // The start values 20 and 70 are away from the pad's home and from the click point, so a pad
    // that took the click would show.
    EXPECT_TRUE(drag({Point(40, 40), Point(45, 45)}, UController::kOption));
    EXPECT_EQ(x.getValue(), 20);
    EXPECT_EQ(y.getValue(), 70);
    EXPECT_EQ(panner->getEditorWindow(), nullptr);

    // A command-click reaches the pad, which goes home: x 0.5, y 0.
    drag({Point(40, 40)}, UController::kCommand);
    // Home is the middle of x, 0.5 of 0 to 100, and the lower end of y. The single-point path lets
    // go in the first pass, so nothing is dragged afterwards.
    EXPECT_EQ(x.getValue(), 50);
    EXPECT_EQ(y.getValue(), 0);

    removeView();
    panner->release();
}

TEST_F(PannerViewsTest, ThePannerMakesTheViewsOfItsElements)
{
    auto* panner = new QebCtrlPanner(true);
    struct Case
    {
        const char* name;
        const char* background;
        const char* handle;
        const char* style;
        const char* made; // null: none
    };
    // Skin bitmaps are found by name; "none" names nothing.
    const Case cases[] = {
        {"stereoPanView", "bmPanBack", "bmPanHandle", "lightstripbilinear", "QebStereoPanner"},
        {"stereoPanView", "bmPanBack", "bmPanHandle", nullptr, "QebStereoPanner"},
        {"stereoStdPanView", "bmPanBack", "bmPanHandle", nullptr, "QebStereoStdPanner"},
        {"stereoPanDisplayView", nullptr, nullptr, nullptr, "QebStereoDisplayPanner"},
        {"extPanView", "bmPanBack", nullptr, nullptr, "QebExtPannerView"},
        {"surroundPanView", "bmPanBack", "bmPanHandle", nullptr, "QebSurroundPanView"},
        {"surroundPanView", "bmPanBack", nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + (c.style ? " styled" : ""));
        FViewNode node(FViewNode::kView, c.name, "", URect(2, 3, 62, 15));
        // An attribute is set only when the row names it, so a null pointer in the table stands
        // for an absent attribute, not an empty one.
        if (c.background) node.setAttribute("background", c.background);
        if (c.handle) node.setAttribute("handle", c.handle);
        if (c.style) node.setAttribute("style", c.style);
        UView* made = panner->createSubView(&node);
        if (!c.made)
        {
            EXPECT_EQ(made, nullptr);
            continue;
        }
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(made->isA(c.made));
        EXPECT_EQ(made->getFrameRect(), URect(2, 3, 62, 15));
        // The style attribute picks the light strip style; without it the panner gets the plain
        // one.
        if (made->isA("QebStereoPanner"))
            EXPECT_EQ(static_cast<QebStereoPanner*>(made)->getStyle(),
                      c.style ? QebStereoPanner::kLightStripStyle : QebStereoPanner::kStyle);
        // createSubView hands its result to the caller, who has to release it.
        made->releaseRef();
    }
    panner->release();
}

TEST_F(PannerViewsTest, TheStereoPannerLaysOutItsSlidersByMode)
{
    // The key colour is what sets this handle apart. It is 6 rows high, and the two strips at 0 to
    // 3 and 3 to 6 together cover as many rows.
    auto* keyed = new UBitmap(UPoint(4, 6));
    keyed->setKeyColor(UColor(UColor::kWhite));
    struct Case
    {
        int32 mode;
        UBitmap* handleBitmap;
        std::vector<URect> children; // frames of the children, back to front
    };
    // 15 px high: the dual sliders take (15 - 1) / 2 = 7 rows each, the
    // lower one from row 8; a handle with a key colour gets 3-row strips.
    const Case cases[] = {
        {0, handle, {URect(0, 0, 100, 14), URect(0, 0, 100, 7), URect(0, 8, 100, 15)}},
        {0, keyed, {URect(0, 0, 100, 14), URect(0, 0, 100, 3), URect(0, 3, 100, 6)}},
        {0, nullptr, {}},
        {1, handle, {}},
        {2, handle, {URect(0, 0, 100, 15)}},
        {2, nullptr, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.mode) + (c.handleBitmap == keyed ? " keyed"
                                               : c.handleBitmap        ? ""
                                                                       : " bare"));
        mode.setValue(c.mode);
        // Placing the next panner releases the one before, so the frames always come from a view
        // built in the current mode.
        QebStereoPanner* panner = stereo(100, 15, c.handleBitmap);
        std::vector<URect> frames;
        for (UView* child : panner->subViews())
            frames.push_back(child->getFrameRect());
        EXPECT_EQ(frames, c.children);
        for (UView* child : panner->subViews())
            if (child->isA("UBitmapSlider"))
                EXPECT_NE(child->getFlags() & UWindow::kTakesRightClick, 0u)
                    << "right clicks reach the panner";
    }
    removeView();
    keyed->releaseRef();
}

TEST_F(PannerViewsTest, AValueThatGoesIsForgottenAndTheRangeIsNoLongerDrawn)
{
    // Made on the heap, unlike the fixture's values, so that it can end while the panner still
    // works with it.
    auto* gone = new UIntValue(0, 100);
    gone->setValue(30);
    mode.setValue(1);
    right.setValue(70);
    auto* panner = place(new QebStereoPanner(Rect(10, 20, 110, 32), QebStereoPanner::kStyle, gone, &right,
                                             &mode, nullptr, nullptr));
    recording.clear();
    panner->draw(Rect(0, 0, 100, 12));
    EXPECT_GT(recording.count("fillRect"), 0);
    // This drops the last reference. The panner must not hold one of its own, or the value would
    // live on and getLeft would not turn null.
    gone->releaseRef();
    EXPECT_EQ(panner->getLeft(), nullptr);
    recording.clear();
    panner->draw(Rect(0, 0, 100, 12));
    // Not even the background is filled once one of the two positions is missing.
    EXPECT_EQ(recording.count("fillRect"), 0);
    // Clicks and mode changes go on without it.
    EXPECT_TRUE(drag({Point(50, 5), Point(60, 5)}));
    EXPECT_EQ(right.getValue(), 70);
    mode.setValue(2);
    EXPECT_EQ(panner->getMode(), 2);
}

TEST_F(PannerViewsTest, ShiftOptionClickOnTheSurroundViewSwitchesBypassAndStillReachesThePad)
{
    auto* panner = new QebCtrlPanner(true);
    UValue* bypass = panner->findValueByPath("bypass");
    ASSERT_NE(bypass, nullptr);
    const int32 before = bypass->getValue();
    PanViewValue x{0, 100}, y{0, 100}, z{0, 100};
    x.setValue(20);
    y.setValue(70);
    auto* surround = place(
        new QebSurroundPanView(Rect(10, 20, 70, 80), background, handle, UPoint(0, 0), panner, &x, &y, &z));
    // The command key sends the pad home, so this drag may change x and y; only the bypass is
    // checked here.
    drag({Point(40, 40)}, UController::kShift | UController::kOption | UController::kCommand);
    EXPECT_EQ(bypass->getValue(), before) << "three modifiers are not shift and option";
    // Unlike the stereo view, which swallows this click, the surround view switches the bypass and
    // passes the click on. The move to 50, 50 gives the pad something to follow.
    drag({Point(40, 40), Point(50, 50)}, UController::kShift | UController::kOption);
    EXPECT_NE(bypass->getValue(), before);
    EXPECT_TRUE(x.getValue() != 20 || y.getValue() != 70) << "the pad took the click";
    EXPECT_EQ(std::u16string(surround->getTitle().text16()),
              std::u16string(panner->getTitleString().text16()));
    removeView();
    panner->release();
}
