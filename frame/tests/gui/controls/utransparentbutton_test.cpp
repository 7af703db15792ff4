/*
 * Checks buttons that can stay partly or wholly undrawn: which frame and fill they show, where
 * icon and title land, and that clicks and wheel messages still reach their value. The fixture
 * gives the scheme known colours, so a single pixel tells which fill was used, and the scheme's
 * log tells which frame was asked for. Each button is added to the window, put into a state and
 * then drawn on paper or straight into the back buffer. The fixture keeps the buttons, values and
 * shared icon until TearDown.
 */
#include "gui/controls/utransparentbutton.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/graphics/udibitmap.h"
#include "testsupport/referenceimage.h"

#include "controlwindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace transparentbuttontest
{

using Log = std::vector<std::string>;
// These are the opaque forms of the colours given to the scheme and the icon in SetUp, so the two
// places must change together.
constexpr uint32 kBrush0 = 0xFFC8D0E0;
// A fill colour, not to be confused with the style bit USwitchBase::kRollover used in the same
// tests.
constexpr uint32 kRollover = 0xFF30A050;
constexpr uint32 kIcon = 0xFF0000FF;

class TransparentButtonTest : public ControlTesting::ControlWindowTest
{
protected:
    void SetUp() override
    {
        // The base goes first, since the lines below already use its scheme.
        ControlWindowTest::SetUp();
        scheme.setSlotColor(0, UColor(uint32(0xC8D0E0)));
        scheme.setColorEntry("rolloverButton", UColor(uint32(0x30A050)));
        icon = new UDIBitmap(UPoint(8, 6), 24);
        icon->fill(UColor(uint32(0x0000FF)));
    }
    void TearDown() override
    {
        // Buttons are taken out of the window and released before the values and the icon they
        // were built with.
        for (UView* view : made)
        {
            if (view->getParent()) view->getParent()->removeView(view);
            view->releaseRef();
        }
        for (UValue* v : values)
            v->releaseRef();
        icon->releaseRef();
        ControlWindowTest::TearDown();
    }
    // The lower end is fixed at 0; tests pass a higher maximum when they need values between off
    // and full.
    UIntValue* newValue(int32 max = 1)
    {
        auto* v = new UIntValue(0, max);
        v->setImmediateNotify(true);
        values.push_back(v);
        return v;
    }
    UTransparentButton* add(int32 style, const char16* title, UBitmap* bitmap, UValue* value,
                            Rect frame = Rect(10, 10, 90, 30))
    {
        auto* button = new UTransparentButton(frame, value, bitmap, style, title);
        window->addView(button);
        made.push_back(button);
        return button;
    }
    std::vector<UView*> made;
    std::vector<UValue*> values;
    UDIBitmap* icon = nullptr;
};

TEST_F(TransparentButtonTest, TheLookFollowsRolloverNodrawTitleAndState)
{
    constexpr int32 roll = USwitchBase::kRollover, nodraw = USwitchBase::kNoDraw;
    struct Case
    {
        const char* what;
        int32 style;
        const char16* title;
        int32 number;
        bool held, hovered;
        // Read at (3, 3), inside the frame's edge, so it shows the fill and not the border.
        uint32 fill; // the corner pixel
        Log drawn;
    };
    // Nodraw alone wins over everything, even a held and hovered button that is on. Together with
    // rollover it lets the frame appear on hover or when on, but the fill comes only with a title.
    // Frame and fill are therefore separate expectations in each row.
    const std::vector<Case> cases = {
        {"plain off: brush 0, raised", 0, nullptr, 0, false, false, kBrush0, {"button raised"}},
        {"plain on: pressed", 0, nullptr, 1, false, false, kBrush0, {"button pressed"}},
        {"plain held: pressed", 0, nullptr, 0, true, false, kBrush0, {"button pressed"}},
        {"nodraw alone: never drawn", nodraw, nullptr, 1, true, true, ControlTesting::kPaper, {}},
        {"rollover nodraw untitled: invisible",
         roll | nodraw,
         nullptr,
         0,
         false,
         false,
         ControlTesting::kPaper,
         {}},
        {"rollover nodraw untitled hovered: frame, no fill",
         roll | nodraw,
         nullptr,
         0,
         false,
         true,
         ControlTesting::kPaper,
         {"button raised"}},
        {"rollover nodraw untitled on: stays drawn",
         roll | nodraw,
         nullptr,
         1,
         false,
         false,
         ControlTesting::kPaper,
         {"button pressed"}},
        {"rollover nodraw titled hovered: filled",
         roll | nodraw,
         u"Hi",
         0,
         false,
         true,
         kRollover,
         {"button raised"}},
        {"rollover off, not hovered: nothing", roll, nullptr, 0, false, false, ControlTesting::kPaper, {}},
        {"rollover hovered: filled", roll, nullptr, 0, false, true, kRollover, {"button raised"}},
        {"multiple lit: pressed frame but not shown",
         roll | 8,
         nullptr,
         1,
         false,
         false,
         ControlTesting::kPaper,
         {"button pressed"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Style bit 8 gets the range 0 to 3, so its value 1 is lit but below the maximum. For the
        // other rows 1 is the maximum.
        UIntValue* v = newValue(c.style & 8 ? 3 : 1);
        UTransparentButton* button = add(c.style, c.title, nullptr, v);
        v->setValue(c.number);
        button->setHilite(c.held);
        button->setHighlight(c.hovered);
        // Drops whatever was logged while the button was added and its state set.
        scheme.clear();
        drawOnPaper(button);
        EXPECT_EQ(scheme.log, c.drawn);
        if (!c.drawn.empty())
        {
            EXPECT_EQ(scheme.rects[0], URect(0, 0, 79, 19));
        }
        EXPECT_EQ(pixelOf(button, Point(3, 3)), c.fill);
        button->setHilite(false);
    }
}

TEST_F(TransparentButtonTest, AButtonThatDrawsNothingStillTakesClicks)
{
    UIntValue* v = newValue();
    UTransparentButton* button = add(USwitchBase::kNoDraw | 1, nullptr, nullptr, v);
    // Mode 1 takes the value from 0 to 1 although the button has no look at all, and it stays
    // blank when on.
    press(button, 2);
    EXPECT_TRUE(button->onMouseDown(Point(2, 2)));
    EXPECT_EQ(v->getValue(), 1);
    drawOnPaper(button);
    EXPECT_TRUE(ink(button).isEmpty());
}

TEST_F(TransparentButtonTest, TheIconSitsThreePixelsInWithTheTitleAfterIt)
{
    UTransparentButton* titled = add(USwitchBase::kNoDraw | USwitchBase::kRollover, u"Aux", icon, newValue());
    // Hovering makes this titled button fill with the rollover colour, which gives an even
    // background to measure the title against.
    titled->setHighlight(true);
    drawOnPaper(titled);
    // Vertically centred: (20 - 6) / 2 = 7.
    EXPECT_EQ(pixelOf(titled, Point(3, 7)), kIcon);
    // The pixels just left of and just above the corner must differ, which pins the icon to
    // exactly (3, 7).
    EXPECT_NE(pixelOf(titled, Point(2, 7)), kIcon);
    EXPECT_NE(pixelOf(titled, Point(3, 6)), kIcon);
    // The title: left-aligned from 3 + 8 + 3 = 14.
    const Rect title = inkIn(titled, Rect(12, 2, 78, 18), kRollover);
    // The search starts at x = 12 because the icon covers 3 to 10, and it stays clear of the
    // frame's edges. Two pixels of slack allow for the blank space before the first letter.
    ASSERT_FALSE(title.isEmpty());
    EXPECT_GE(title.left, 14);
    EXPECT_LE(title.left, 16);

    // Untitled: centred; lit without rollover moves it by (1, 1).
    UTransparentButton* untitled = add(0, nullptr, icon, newValue(), Rect(10, 40, 50, 60));
    drawOnPaper(untitled);
    // In a 40 by 20 button the 8 by 6 icon starts at ((40 - 8) / 2, (20 - 6) / 2) = (16, 7).
    EXPECT_EQ(pixelOf(untitled, Point(16, 7)), kIcon);
    EXPECT_NE(pixelOf(untitled, Point(15, 7)), kIcon);
    untitled->getValue()->setValue(1);
    drawOnPaper(untitled);
    EXPECT_EQ(pixelOf(untitled, Point(17, 8)), kIcon);
    // (16, 8) belonged to the icon before the shift, so this shows that it moved and did not just
    // grow.
    EXPECT_NE(pixelOf(untitled, Point(16, 8)), kIcon);
    EXPECT_EQ(untitled->getFrameRect(), URect(10, 40, 50, 60)); // never sized to the bitmap

    // Disabled: the icon dimmed.
    untitled->getValue()->setEnabled(false);
    drawOnPaper(untitled);
    // (20, 10) lies inside the icon whether shifted or not, so only a change of its colour can
    // pass here.
    EXPECT_NE(pixelOf(untitled, Point(20, 10)), kIcon);
}

TEST_F(TransparentButtonTest, TheWheelStepsItsValueThroughTheControlBase)
{
    // The range up to 10 leaves room for a step of any moderate size.
    UIntValue* v = newValue(10);
    UTransparentButton* button = add(0, nullptr, nullptr, v);
    v->setKind(2);
    FMessage wheel("Wheel");
    wheel.setInt("Axis", 1);
    wheel.setFloat("Distance", 1);
    EXPECT_TRUE(button->notify(wheel));
    // Only the fact of a step is checked, not its size or direction.
    EXPECT_NE(v->getValue(), 0);
}

TEST_F(TransparentButtonTest, TheButtonsLookAsReviewed)
{
    // The background between the buttons is compared too, so it is painted first.
    window->getBackBuffer()->fill(ControlTesting::kPaper);
    constexpr int32 roll = USwitchBase::kRollover, nodraw = USwitchBase::kNoDraw;
    struct Case
    {
        const char16* title;
        bool withIcon;
        int32 style;
        int32 number;
        bool hovered, enabled;
    };
    const std::vector<Case> cases = {
        {u"Plain", false, 0, 0, false, true},
        {u"Plain on", true, 0, 1, false, true},
        {nullptr, true, 0, 0, false, true},
        {nullptr, true, 0, 1, false, true},
        {u"Rollover", true, roll, 0, false, true},
        {u"Hovered", true, roll, 0, true, true},
        {nullptr, true, roll | nodraw, 0, true, true},
        {nullptr, true, roll | nodraw, 1, false, true},
        {u"Disabled", true, 0, 0, false, false},
        {nullptr, true, 0, 0, false, false},
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const Case& c = cases[i];
        // Two columns 120 apart and rows 30 apart: i = 5 lands at left 126 and top 66. The rows'
        // order is thus part of the reference picture.
        const int32 left = 6 + int32(i % 2) * 120, top = 6 + int32(i / 2) * 30;
        // The buttons with an icon all share the fixture's one bitmap, which is released only
        // after them.
        UTransparentButton* button = add(c.style, c.title, c.withIcon ? icon : nullptr, newValue(),
                                         Rect(left, top, left + 110, top + 24));
        button->getValue()->setValue(c.number);
        button->getValue()->setEnabled(c.enabled);
        button->setHighlight(c.hovered);
        button->draw(Rect(0, 0, button->getWidth(), button->getHeight()));
    }
    Platform::Image picture;
    ASSERT_TRUE(window->getBackBuffer()->toImage(picture));
    // The result is empty when the picture matches and otherwise describes the difference.
    const std::string problem =
        QuivraTesting::compareWithReference(picture, QUIVRA_GUI_TEST_DATA, "transparentbuttons");
    EXPECT_TRUE(problem.empty()) << problem;
}

} // namespace transparentbuttontest
