/*
 * Drives option toggles and up/down boxes on a headless display and checks what they do to a
 * logging integer value. The fixture swaps in a fake clock and adds a timeline to the controller's
 * idle clients; a test first plans a press with holdFor, then calls onMouseDown, which tracks the
 * button and returns once the timeline has let it go. Time moves on with the idle passes, so every
 * edit lands in the log with an exact stamp. Other tests read pixels from the window's back
 * buffer, make both classes by name in a child process, or compare a picture with a reference.
 */
#include "gui/controls/uoptiontoggle.h"
#include "gui/controls/uupdownbox.h"

#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/skin/uiconstructiontable.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/graphics/surface.h"

#include "testsupport/referenceimage.h"

#include "controltracking.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

using ControlTesting::fakeClock;
using ControlTesting::fakeNow;
using ControlTesting::Timeline;
using Log = std::vector<std::string>;

// An integer value that logs every user edit with the fake time, and its
// edit brackets.
class StepLoggingValue : public UIntValue
{
public:
    StepLoggingValue(int32 min, int32 max, Log* log) : UIntValue(min, max), log(log)
    {
        setImmediateNotify(true);
    }
    // Logs the requested number before the base class sees it, so an entry shows what the control
    // asked for. setValue is not overridden, which keeps the start value from makeValue out of the
    // log.
    void editValue(int32 number) override
    {
        log->push_back(std::to_string(number) + " @" + std::to_string(fakeNow));
        UIntValue::editValue(number);
    }
    void beginEdit() override
    {
        log->push_back("begin");
        UIntValue::beginEdit();
    }
    void endEdit() override
    {
        log->push_back("end @" + std::to_string(fakeNow));
        UIntValue::endEdit();
    }
    // Not owned; it points at the fixture's log, which has to outlive the value.
    Log* log;
};

class StepperTest : public testing::Test
{
protected:
    // The headless display must be in place before the window is made and shown on it. The clock
    // starts at 1000, so all expected stamps count from there, and setClock hands back the
    // previous clock for TearDown.
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, 200, 200), u"steppers");
        window->show();
        fakeNow = 1000;
        oldClock = UController::setClock(fakeClock);
        controller().addIdleClient(&timeline);
        controller().setMouseButtons(0);
    }
    // The timeline leaves the controller first, because its step may still refer to locals of the
    // finished test body. The display goes last, after the window that was shown on it.
    void TearDown() override
    {
        controller().removeIdleClient(&timeline);
        controller().setMouseButtons(0);
        UController::setClock(oldClock);
        window->hide();
        window->releaseRef();
        if (value) value->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    static UController& controller() { return UController::instance(); }

    // Gives up the fixture's reference on the previous value and starts a new one. Call it before
    // addBox, which hands the current value to the new box.
    StepLoggingValue* makeValue(int32 min, int32 max, int32 start)
    {
        if (value) value->releaseRef();
        value = new StepLoggingValue(min, max, &log);
        value->setValue(start);
        return value;
    }
    // The default frame makes a box of 40 x 40, so the halves meet at local coordinate 20: a point
    // at 5 lies in the first half, one at 35 in the second.
    UUpDownBox* addBox(int32 style, Rect frame = Rect(20, 20, 60, 60))
    {
        auto* box = new UUpDownBox(frame, style, value, nullptr);
        window->addView(box);
        return box;
    }
    // onMouseDown gets a point in the view's own coordinates, while the tracking that follows
    // reads the controller's global position. A test that tracks the pointer therefore has to set
    // both.
    void pointerAt(UView* view, Point p)
    {
        Point g = view->localToGlobal(p);
        controller().setMousePosition(g.x, g.y);
    }
    // A press held for `passes` idle passes (10 ms each), released then;
    // `during` runs on every pass before that.
    void holdFor(int passes, std::function<void(int)> during = nullptr)
    {
        // Has to run before onMouseDown, which keeps control while the button is down. Pass n
        // comes 10n ms after the press, so holdFor(40) at 1000 lets go at 1400.
        controller().setMouseButtons(1);
        timeline.passes = 0;
        // Both arguments are captured by copy, since the step runs after holdFor has returned.
        timeline.step = [passes, during](int pass)
        {
            // The callback comes before the release in the last pass too, so it still sees the
            // held state there.
            if (during) during(pass);
            if (pass >= passes) controller().setMouseButtons(0);
        };
    }

    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    StepLoggingValue* value = nullptr;
    Timeline timeline;
    Log log;
    UController::Clock oldClock = nullptr;
};

// ------------------------------------------------------------------ option toggle

TEST_F(StepperTest, AnOptionToggleStepsToTheNextStateAndWraps)
{
    // A plain two-state value alternates.
    auto* plain = new UOptionToggle(Rect(10, 10, 110, 30), 0, nullptr, nullptr, 0);
    window->addView(plain);
    // No value was passed in, so this one was made by the toggle. The test only borrows the
    // pointer and must not release it.
    UValue* own = plain->getValue();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->getKind(), static_cast<int32>(UValue::kPlain));
    EXPECT_EQ(own->getRefCount(), 1); // only the toggle holds the value it made
    std::vector<int32> states;
    for (int i = 0; i < 4; ++i)
    {
        plain->onMouseDown(Point(5, 5));
        states.push_back(own->getValue());
    }
    EXPECT_EQ(states, (std::vector<int32>{1, 0, 1, 0}));

    // An integer value counts up and wraps to its minimum.
    makeValue(0, 3, 0);
    auto* counting = new UOptionToggle(Rect(10, 40, 110, 60), 0, value, nullptr, 0);
    window->addView(counting);
    for (int i = 0; i < 5; ++i)
        counting->onMouseDown(Point(5, 5));
    // The range 0 to 3 gives 1, 2, 3, then back to 0 and on to 1. The stamps stay at 1000 because
    // an unbracketed click does not wait for the release.
    EXPECT_EQ(log, (Log{"1 @1000", "2 @1000", "3 @1000", "0 @1000", "1 @1000"}));
    EXPECT_TRUE(counting->isValueEditable());
    EXPECT_TRUE(counting->isA("UTextDisplay"));
}

// The click still counts as handled, although the value stays at 2 and no edit is tried.
TEST_F(StepperTest, AnOptionToggleWithADisabledValueConsumesTheClickOnly)
{
    makeValue(0, 3, 2);
    value->setEnabled(false);
    auto* toggle = new UOptionToggle(Rect(10, 10, 110, 30), 0, value, nullptr, 0);
    window->addView(toggle);
    EXPECT_TRUE(toggle->onMouseDown(Point(5, 5)));
    EXPECT_EQ(value->getValue(), 2);
    EXPECT_TRUE(log.empty());
}

// Starting at the maximum, the press wraps 3 to 0 at once. Only the end waits for the release in
// pass 5, at 1000 + 5 * 10 = 1050.
TEST_F(StepperTest, ABracketedToggleEndsTheEditAtTheRelease)
{
    makeValue(0, 3, 3);
    value->setEditBracketing(true);
    auto* toggle = new UOptionToggle(Rect(10, 10, 110, 30), 0, value, nullptr, 0);
    window->addView(toggle);
    holdFor(5);
    toggle->onMouseDown(Point(5, 5));
    EXPECT_EQ(log, (Log{"begin", "0 @1000", "end @1050"}));
}

// ------------------------------------------------------------------ up/down box

TEST_F(StepperTest, AHeldPairStepsAtThePressAfter200msThenEvery50ms)
{
    struct Case
    {
        const char* what;
        int32 style;
        Point at;
        // The complete log from the press at 1000 to the release at 1400. The step due in the
        // releasing pass is still taken, hence the sixth entry at 1400.
        Log edits;
    };
    const Case cases[] = {
        {"stacked, upper half steps up",
         UUpDownBox::kVertical,
         Point(20, 5),
         {"51 @1000", "52 @1200", "53 @1250", "54 @1300", "55 @1350", "56 @1400"}},
        {"stacked, lower half steps down",
         UUpDownBox::kVertical,
         Point(20, 35),
         {"49 @1000", "48 @1200", "47 @1250", "46 @1300", "45 @1350", "44 @1400"}},
        {"side by side, left half steps down",
         UUpDownBox::kHorizontal,
         Point(5, 20),
         {"49 @1000", "48 @1200", "47 @1250", "46 @1300", "45 @1350", "44 @1400"}},
        {"side by side, right half steps up",
         UUpDownBox::kHorizontal,
         Point(35, 20),
         {"51 @1000", "52 @1200", "53 @1250", "54 @1300", "55 @1350", "56 @1400"}},
        {"outside the box nothing steps", UUpDownBox::kVertical, Point(60, 20), {}},
        {"invisible boxes step as well",
         UUpDownBox::kVertical | UUpDownBox::kInvisible,
         Point(20, 5),
         {"51 @1000", "52 @1200", "53 @1250", "54 @1300", "55 @1350", "56 @1400"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        log.clear();
        // The hold of the previous case has moved the clock on, and the expected stamps are
        // absolute, so the clock, the log and the value start afresh.
        fakeNow = 1000;
        makeValue(0, 100, 50);
        UUpDownBox* box = addBox(c.style);
        pointerAt(box, c.at);
        holdFor(40);
        // Handled in every case, also at x = 60, beyond the 40 pixels of the box, where no edit
        // follows.
        EXPECT_TRUE(box->onMouseDown(c.at));
        EXPECT_EQ(log, c.edits);
        // Once the window has let go of the box, the reference is the test's to release. The next
        // box takes the same place.
        window->removeView(box);
        box->releaseRef();
    }
}

TEST_F(StepperTest, MovingToTheOtherHalfTurnsTheDirection)
{
    makeValue(0, 100, 50);
    UUpDownBox* box = addBox(UUpDownBox::kVertical);
    pointerAt(box, Point(20, 5));
    holdFor(30,
            [&](int pass)
            {
                // The step at 1200 is already done, so the new direction is first felt at 1250,
                // which goes from 52 back to 51.
                if (pass == 22) pointerAt(box, Point(20, 35)); // at 1220
                // With the pointer outside, the step due at 1300, in the releasing pass 30, is not
                // taken.
                if (pass == 26) pointerAt(box, Point(90, 35)); // outside at 1260
            });
    box->onMouseDown(Point(20, 5));
    EXPECT_EQ(log, (Log{"51 @1000", "52 @1200", "51 @1250"}));
    EXPECT_EQ(value->getValue(), 51);
}

TEST_F(StepperTest, ASingleArrowHoldsTheMaximumForThePress)
{
    struct Case
    {
        const char* what;
        int32 style;
        Log edits;
    };
    // A pulse is a drop to 0 and a return to 1 with the same stamp. In the repeating case a pulse
    // would be due at 1400, but the release falls there as well and leaves only the final 0.
    const Case cases[] = {
        {"momentary: maximum for the press, minimum on release",
         UUpDownBox::kArrowDown,
         {"1 @1000", "0 @1400"}},
        {"repeating: pulses after 300 ms, then every 50 ms",
         UUpDownBox::kArrowDown | UUpDownBox::kRepeat,
         {"1 @1000", "0 @1300", "1 @1300", "0 @1350", "1 @1350", "0 @1400"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        log.clear();
        fakeNow = 1000;
        makeValue(0, 1, 0);
        UUpDownBox* box = addBox(c.style);
        std::vector<int32> held;
        // Samples the value in each idle pass. Both edits of a pulse fall between two passes, so
        // its 0 never shows here and each sample has to be 1.
        holdFor(40, [&](int) { held.push_back(value->getValue()); });
        box->onMouseDown(Point(5, 5));
        EXPECT_EQ(log, c.edits);
        EXPECT_EQ(value->getValue(), 0);
        // With no samples the loop below would pass without having tested anything.
        ASSERT_FALSE(held.empty());
        for (int32 v : held)
            EXPECT_EQ(v, 1);
        window->removeView(box);
        box->releaseRef();
    }
}

// The same hold on an enabled value gives six edits, 51 to 56. Here the press is consumed and the
// log stays empty.
TEST_F(StepperTest, ADisabledValueTakesNoStep)
{
    makeValue(0, 100, 50);
    value->setEnabled(false);
    UUpDownBox* box = addBox(UUpDownBox::kVertical);
    pointerAt(box, Point(20, 5));
    holdFor(40);
    EXPECT_TRUE(box->onMouseDown(Point(20, 5)));
    EXPECT_TRUE(log.empty());
}

// Whether any pixel of the box differs from `fill`.
bool drawnOver(Platform::Surface* surface, UView* view, uint32 fill)
{
    // The frame is relative to the window, so it can index the back buffer directly while the view
    // is a direct child of the window. Right and bottom are exclusive.
    const Rect f = view->getFrameRect();
    for (int32 y = f.top; y < f.bottom; ++y)
        for (int32 x = f.left; x < f.right; ++x)
            if (surface->getPixel(x, y) != fill) return true;
    return false;
}

// A visible box of the same style is drawn first as a counter-check: if draw left no mark for any
// box, the invisible case would prove nothing.
TEST_F(StepperTest, AnInvisibleBoxNeverDraws)
{
    Platform::Surface* surface = window->getBackBuffer();
    const uint32 fill = 0xFF102030;
    for (int32 style : {int32(UUpDownBox::kVertical), int32(UUpDownBox::kArrowUp)})
    {
        SCOPED_TRACE(style);
        makeValue(0, 100, 50);
        UUpDownBox* visible = addBox(style);
        // Painting still due after the box was added is done before the fill, so that it is not
        // taken for the box's own drawing.
        window->updateNow(true);
        surface->fill(fill);
        visible->draw(Rect(0, 0, 40, 40));
        EXPECT_TRUE(drawnOver(surface, visible, fill));
        window->removeView(visible);
        visible->releaseRef();

        UUpDownBox* box = addBox(style | UUpDownBox::kInvisible);
        window->updateNow(true);
        surface->fill(fill);
        EXPECT_FALSE(box->redrawRect(Rect(0, 0, 40, 40)));
        box->draw(Rect(0, 0, 40, 40));
        pointerAt(box, Point(20, 5));
        // A short press is tried as well, since the pressed state and the changed value are
        // further occasions to redraw.
        holdFor(3);
        box->onMouseDown(Point(20, 5));
        EXPECT_FALSE(drawnOver(surface, box, fill));
        window->removeView(box);
        box->releaseRef();
    }
}

TEST_F(StepperTest, TheArrowsPointTheirWay)
{
    // The arrow's ink: more in the row at its base than at its tip.
    Platform::Surface* surface = window->getBackBuffer();
    const uint32 fill = 0xFFFFFFFF;
    // Counts the black pixels of one row, with y relative to the top of the box. The mask leaves
    // the top byte out of the comparison.
    auto inkInRow = [&](UView* box, int32 y)
    {
        const Rect f = box->getFrameRect();
        int n = 0;
        for (int32 x = f.left; x < f.right; ++x)
            if ((surface->getPixel(x, f.top + y) & 0xFFFFFF) == 0) ++n;
        return n;
    };
    makeValue(0, 1, 0);
    // 50 x 50: s = 10, the arrow 20 wide and 10 high, centred (rows 20..30),
    // moved one pixel up while released.
    for (int32 style : {int32(UUpDownBox::kArrowUp), int32(UUpDownBox::kArrowDown)})
    {
        SCOPED_TRACE(style);
        UUpDownBox* box = addBox(style, Rect(20, 20, 70, 70));
        surface->fill(fill);
        box->draw(Rect(0, 0, 50, 50));
        // Moved up by one pixel the arrow covers rows 19 to 29, so rows 20 and 28 both lie inside
        // it, near its two ends.
        const int tipRow = style == UUpDownBox::kArrowUp ? 20 : 28;
        const int baseRow = style == UUpDownBox::kArrowUp ? 28 : 20;
        // An arrow 20 wide and 10 high narrows by about 2 pixels a row, so rows 8 apart differ by
        // about 16. The margin of 8 leaves room for rounding, and ink common to both rows cancels
        // out.
        EXPECT_GT(inkInRow(box, baseRow), inkInRow(box, tipRow) + 8);
        window->removeView(box);
        box->releaseRef();
    }
}

// The child reports through its exit code alone: 0 if both controls were made by name with the
// right class and the box kept its style, otherwise 1. _exit leaves without running destructors or
// exit handlers.
TEST_F(StepperTest, TheStartUpRecordsInstallTheSkinsClassMakers)
{
    // In a child process: the program's whole start-up runs there and leaves
    // nothing behind for the other tests.
    EXPECT_EXIT(
        {
            FInitializer::runAll();
            UIClassArguments toggle;
            toggle.className = "UOptionToggle";
            toggle.rect = URect(0, 0, 80, 20);
            toggle.numbers.emplace_back("displaywidth", 40);
            UIClassArguments box;
            box.className = "UUpDownBox";
            box.rect = URect(0, 0, 20, 40);
            box.style = UUpDownBox::kVertical;
            UView* madeToggle = UIConstructionTable::makeClass(toggle);
            UView* madeBox = UIConstructionTable::makeClass(box);
            const bool ok = madeToggle && madeToggle->isA("UOptionToggle") && madeBox &&
                            madeBox->isA("UUpDownBox") && static_cast<UUpDownBox*>(madeBox)->getStyle() == 1;
            _exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(StepperTest, TheBoxLooksMatchTheReviewedPicture)
{
    // Left to right: a stacked pair, a side-by-side pair, both in the LED
    // look, a released up arrow, a pressed down arrow, an LED right arrow.
    Platform::Surface* surface = window->getBackBuffer();
    struct Look
    {
        int32 style;
        Rect frame;
        // With the range 0 to 1 used below, 1 is the maximum and makes a single arrow draw
        // pressed, without any mouse press.
        int32 value;
    };
    const Look looks[] = {
        {UUpDownBox::kVertical, Rect(10, 10, 34, 50), 0},
        {UUpDownBox::kHorizontal, Rect(44, 10, 92, 34), 0},
        {UUpDownBox::kVertical | UUpDownBox::kLed, Rect(102, 10, 126, 50), 0},
        {UUpDownBox::kHorizontal | UUpDownBox::kLed, Rect(136, 10, 184, 34), 0},
        {UUpDownBox::kArrowUp, Rect(10, 60, 40, 90), 0},
        {UUpDownBox::kArrowDown, Rect(50, 60, 80, 90), 1},
        {UUpDownBox::kArrowRight | UUpDownBox::kLed, Rect(90, 60, 120, 90), 0},
    };
    // Grey, so that the LED pairs' white face shows (their arrows take the
    // skin's "datafieldledgadget", white in the default scheme, so they do
    // not show here; the pair draws no scheme frame in the LED look).
    surface->fill(0xFF808080);
    // The frames do not overlap, so each drawing stays on the surface and all end up in one
    // picture.
    for (const Look& look : looks)
    {
        makeValue(0, 1, look.value);
        UUpDownBox* box = addBox(look.style, look.frame);
        box->draw(Rect(0, 0, box->getWidth(), box->getHeight()));
    }
    Platform::Image picture;
    ASSERT_TRUE(surface->toImage(picture));
    // Empty on a match; otherwise it holds the text for the failure message.
    const std::string problem =
        QuivraTesting::compareWithReference(picture, QUIVRA_GUI_TEST_DATA, "updownboxes");
    EXPECT_TRUE(problem.empty()) << problem;
}

} // namespace
