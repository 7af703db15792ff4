/*
 * Each test builds fresh push buttons in a shared test window, drives them by calling their
 * handlers directly, and checks what reached the value, the theme or the back buffer. Input is
 * simulated and time comes from fakeNow, so no test waits for a real timer or mouse. Buttons are
 * joined to values that count edits, which shows a press even when the number stays the same. The
 * recording theme keeps the kind, state and pulse time of drawn buttons, and its lists must be
 * cleared before a draw that is to be read at index 0.
 */
#include "gui/controls/utextbutton.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/graphics/ufonttable.h"
#include "gui/windows/utimer.h"
#include "testsupport/referenceimage.h"

#include "controlwindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ControlTesting::fakeNow;
using Platform::ThemeButtonKind;
using Platform::ThemeButtonState;
using Veltraxon::Point;
using Veltraxon::Rect;

namespace textbuttontest
{

using Log = std::vector<std::string>;

// The range is 0 to 1, so a press takes the value to its maximum of 1 and a second press cannot
// raise it further.
class CountingValue : public UIntValue
{
public:
    CountingValue() : UIntValue(0, 1) { setImmediateNotify(true); }
    void editValue(int32 number) override
    {
        // Counted before the base class sees the number, so an edit that changes nothing still
        // counts.
        ++edits;
        UIntValue::editValue(number);
    }
    int edits = 0;
};

// A button that counts its redraws and the title fonts it draws with.
class CountingButton : public UTextButton
{
public:
    using UTextButton::UTextButton;
    bool redrawRect(const Rect& r) override
    {
        ++redraws;
        return UTextButton::redrawRect(r);
    }
    int redraws = 0;
};

// Holds one reference to each button and value it creates until TearDown, so a test may take a
// button out of the window and go on using it.
class TextButtonTest : public ControlTesting::ControlWindowTest
{
protected:
    void TearDown() override
    {
        // Views go before the values they were built with, and both before the base class's
        // teardown. A button that a test left outside the window has no parent, hence the check.
        for (UView* view : made)
        {
            if (view->getParent()) view->getParent()->removeView(view);
            view->releaseRef();
        }
        for (UValue* v : values)
            v->releaseRef();
        ControlWindowTest::TearDown();
    }
    CountingValue* newValue()
    {
        auto* v = new CountingValue;
        values.push_back(v);
        return v;
    }
    // The caller must not release the returned button, since TearDown does. Name another Button
    // type to get a counting one.
    template <typename Button = UTextButton>
    Button* add(Rect frame, UValue* v, const char16* title = u"OK")
    {
        auto* button = new Button(frame, 0, v, title);
        window->addView(button);
        made.push_back(button);
        return button;
    }
    std::vector<UView*> made;
    std::vector<UValue*> values;
};

// The limits follow from the three pixel margin on each side: 26 - 6 = 20 is the full push button
// height and 23 - 6 = 17 the small one. A height of 25 leaves 19, too little for the full size,
// and 22 leaves 16, which falls to the mini kind.
TEST_F(TextButtonTest, TheViewHeightPicksThePushButtonSize)
{
    EXPECT_EQ(UTextButton::getPushButtonHeight(), 20);
    EXPECT_EQ(UTextButton::getSmallPushButtonHeight(), 17);
    struct Case
    {
        int32 height;
        ThemeButtonKind kind;
    };
    for (const Case& c :
         {Case{30, ThemeButtonKind::PushButton}, Case{26, ThemeButtonKind::PushButton},
          Case{25, ThemeButtonKind::SmallPushButton}, Case{23, ThemeButtonKind::SmallPushButton},
          Case{22, ThemeButtonKind::MiniPushButton}, Case{16, ThemeButtonKind::MiniPushButton}})
    {
        SCOPED_TRACE(c.height);
        UTextButton* button = add(Rect(10, 10, 110, 10 + c.height), newValue());
        // Drops what earlier cases recorded, so that index 0 is this button.
        theme.buttons.clear();
        theme.boxes.clear();
        drawOnPaper(button);
        ASSERT_EQ(theme.buttons.size(), 1u);
        EXPECT_EQ(theme.buttons[0].kind, c.kind);
        // Three pixels inside the view.
        EXPECT_EQ(theme.boxes[0], Rect(13, 13, 107, 7 + c.height));
    }
}

// Tall buttons stop at 13 points. The two smallest cases come out two below the height: 12 gives
// 10 and 8 gives 6.
TEST_F(TextButtonTest, TheTitleTakesTheDefaultFontAtThirteenPointsOrLess)
{
    // The same metric gives the height of a button made with an empty frame, so the first two
    // heights move with the scheme.
    const int32 metric1 = scheme.getMetric(1);
    struct Case
    {
        int32 height;
        int32 size;
    };
    for (const Case& c : {Case{metric1 + 4, 13}, Case{metric1 - 1, 11}, Case{12, 10}, Case{8, 6}})
    {
        SCOPED_TRACE(c.height);
        UTextButton* button = add(Rect(10, 10, 110, 10 + c.height), newValue());
        const UFont font = button->getTitleFont();
        EXPECT_EQ(font.getSize(), c.size);
        // Without a font table or a default font only the size is checked.
        if (UFontTable* table = UFontTable::instance(); table && table->getDefaultFont())
        {
            EXPECT_TRUE(font.getName() == table->getDefaultFont()->getName().text16());
        }
    }
}

TEST_F(TextButtonTest, AClickPressesOnlyWhenReleasedOverTheButton)
{
    struct Case
    {
        const char* what;
        // Steps of the simulated drag at which the pointer leaves and returns; 0 means that it
        // does not.
        int leaveAt, backAt;
        bool enabled;
        int edits;
    };
    const std::vector<Case> cases = {
        {"released inside", 0, 0, true, 1},
        {"released outside", 1, 0, true, 0},
        {"back inside before the release", 1, 2, true, 1},
        {"disabled: nothing", 0, 0, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CountingValue* v = newValue();
        v->setValue(1); // already at the maximum: the press is still heard
        // The setValue call above does not go through editValue, so edits is still 0 here.
        v->setEnabled(c.enabled);
        UTextButton* button = add(Rect(10, 10, 110, 36), v);
        // The drag has to be prepared first: onMouseDown follows it through to the release, which
        // is why the results can be checked as soon as it returns.
        press(button, 3, c.leaveAt, c.backAt);
        // The click is taken even when the value is disabled and nothing is edited.
        EXPECT_TRUE(button->onMouseDown(Point(2, 2)));
        EXPECT_EQ(v->edits, c.edits);
        EXPECT_EQ(v->getValue(), 1);
        EXPECT_FALSE(button->isPressed());
    }
}

// Unlike a click, which edits nothing while the value is disabled, Return still takes the value
// from 0 to 1.
TEST_F(TextButtonTest, ReturnPressesTheButtonEvenWhileItsValueIsDisabled)
{
    CountingValue* v = newValue();
    UTextButton* button = add(Rect(10, 10, 110, 36), v);
    v->setEnabled(false);
    EXPECT_TRUE(button->onKeyDown(UKeyCode(0, UKeyCode::kReturn, 0)));
    EXPECT_EQ(v->edits, 1);
    EXPECT_EQ(v->getValue(), 1);
    // Space is left unhandled, so the edit count is checked before it.
    EXPECT_FALSE(button->onKeyDown(UKeyCode(u' ', UKeyCode::kSpace, 0)));
}

TEST_F(TextButtonTest, SizeToFitOnlyGrowsAndFollowsTheAttachment)
{
    UFont font(scheme.getFont(0));
    // The title's width plus 28 pixels. If that makes 60, a frame from 100 to 120 becomes 100 to
    // 160 attached left, 60 to 120 attached right, and 80 to 140 about its centre at 110.
    const int32 needed = font.getStringWidth(u"Apply") + 28;
    struct Case
    {
        const char* what;
        uint16 attachment;
        int32 width;
        const char16* title;
        int32 left, right;
    };
    const std::vector<Case> cases = {
        {"left only", UView::kAttachLeft, 20, u"Apply", 100, 100 + needed},
        {"right only grows to the left", UView::kAttachRight, 20, u"Apply", 120 - needed, 120},
        {"otherwise about the centre", 0, 20, u"Apply", (220 - needed) / 2, (220 - needed) / 2 + needed},
        {"never narrower", 0, needed + 40, u"Apply", 100, 140 + needed},
        {"an empty title", 0, 20, u"", 100, 120},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UTextButton* button = add(Rect(100, 10, 100 + c.width, 36), newValue(), c.title);
        button->setAttachment(c.attachment);
        // The expected frames owe nothing to the two arguments, and top and bottom stay at 10 and
        // 36.
        button->sizeToFit(9, 9);
        EXPECT_EQ(button->getFrameRect(), URect(c.left, 10, c.right, 36));
    }
}

TEST_F(TextButtonTest, AnEmptyFrameTakesTheSchemeButtonSize)
{
    UTextButton* button = add(Rect(), newValue());
    EXPECT_EQ(button->getFrameRect(), URect(0, 0, scheme.getMetric(2), scheme.getMetric(1)));
    EXPECT_TRUE(button->wantsFocus());
}

TEST_F(TextButtonTest, OnlyADefaultButtonInAShownWindowRedrawsOnItsTimer)
{
    auto* plain = add<CountingButton>(Rect(10, 10, 110, 36), newValue(), u"Cancel");
    auto* preferred = add<CountingButton>(Rect(120, 10, 220, 36), newValue(), u"OK");
    ASSERT_NE(plain->getTimer(), nullptr); // attached: both have one
    ASSERT_NE(preferred->getTimer(), nullptr);
    EXPECT_EQ(preferred->getTimer()->getInterval(), 100u);
    preferred->setDefaultButton(true);
    EXPECT_TRUE(preferred->isDefaultButton());
    EXPECT_FALSE(plain->isDefaultButton());
    // Adding the buttons and changing the default may already have caused redraws, so counting
    // starts here.
    plain->redraws = preferred->redraws = 0;
    // Both timers fire, so the plain button's count of 0 shows that it ignores the tick, not that
    // it has no timer.
    for (int i = 0; i < 3; ++i)
    {
        plain->getTimer()->fire();
        preferred->getTimer()->fire();
    }
    EXPECT_EQ(plain->redraws, 0);
    EXPECT_EQ(preferred->redraws, 3);

    // Out of the window the timer goes; a copy has none until attached.
    window->removeView(preferred);
    EXPECT_EQ(preferred->getTimer(), nullptr);
    auto* copy = static_cast<UTextButton*>(plain->clone());
    EXPECT_EQ(copy->getTimer(), nullptr);
    // The clone is not in the fixture's list, so it is released here.
    copy->releaseRef();
    window->addView(preferred);
    EXPECT_NE(preferred->getTimer(), nullptr);
}

// The pulse begins at the button's first draw, however late that comes after
// the attach (a dialog is built before it shows; a busy machine draws it
// later still): every dialog opens with the same face.
TEST_F(TextButtonTest, TheDefaultButtonPulsesWithTimeFromItsFirstDrawAndAPlainOneDoesNot)
{
    fakeNow = 4000;
    UTextButton* plain = add(Rect(10, 10, 110, 36), newValue(), u"Cancel");
    UTextButton* preferred = add(Rect(120, 10, 220, 36), newValue(), u"OK");
    window->removeView(preferred);
    window->addView(preferred);
    preferred->setDefaultButton(true);
    // -1 stands for a pulse that has not begun. With the clock at 4000 ms, a start taken on
    // attaching would read 4.0.
    EXPECT_EQ(preferred->getPulseStart(), -1.0) << "the pulse began before the button was drawn";

    // A tick of the pulse's timer at `now`, then a draw.
    auto tick = [&](int64 now, UTextButton* button)
    {
        fakeNow = now;
        FMessage timer("Timer");
        // A default button must report the tick as handled; for a plain one either answer is
        // accepted.
        EXPECT_TRUE(button->notify(timer) || !button->isDefaultButton());
    };
    auto shot = [&](int64 now, UTextButton* button)
    {
        tick(now, button);
        theme.buttons.clear();
        drawOnPaper(button);
        std::vector<uint32> pixels;
        // Samples 31 points along one row, x from 4 to 94, so that a change in the drawn face
        // shows as well as one in the recorded pulse time.
        for (int32 x = 4; x < 96; x += 3)
            pixels.push_back(pixelOf(button, Point(x, 8)));
        return std::make_pair(theme.buttons.at(0), pixels);
    };
    // The first shot finishes before the second begins, so the pulse starts at 5000 ms and the
    // second is 0.5 seconds into it.
    const auto first = shot(5000, preferred), later = shot(5500, preferred);
    EXPECT_TRUE(first.first.isDefault);
    EXPECT_DOUBLE_EQ(preferred->getPulseStart(), 5.0);
    EXPECT_DOUBLE_EQ(first.first.pulseSeconds, 0.0);
    EXPECT_DOUBLE_EQ(later.first.pulseSeconds, 0.5);
    EXPECT_NE(first.second, later.second);
    // A draw between ticks (an expose, the window's activation, late on a busy
    // machine) repeats the last tick's face: a picture does not depend on when
    // the window was drawn again.
    fakeNow = 5900;
    // Only the clock has moved, with no tick; a draw that read the clock itself would give 0.9.
    theme.buttons.clear();
    drawOnPaper(preferred);
    EXPECT_DOUBLE_EQ(theme.buttons.at(0).pulseSeconds, 0.5);
    // Attached again, the pulse begins again at the next draw.
    window->removeView(preferred);
    window->addView(preferred);
    // The new start is 7300 ms, so this face equals the very first one and 7800 ms is again 0.5
    // seconds in.
    EXPECT_EQ(shot(7300, preferred).second, first.second);
    EXPECT_DOUBLE_EQ(shot(7800, preferred).first.pulseSeconds, 0.5);
    EXPECT_EQ(shot(5000, plain).second, shot(5500, plain).second);
    EXPECT_FALSE(shot(5500, plain).first.isDefault);

    // Pressed, the default look gives way.
    preferred->setHilite(true);
    const auto pressed = shot(5600, preferred);
    EXPECT_FALSE(pressed.first.isDefault);
    EXPECT_EQ(pressed.first.state, ThemeButtonState::Pressed);
    // The highlight is removed first, so that the inactive state below comes from the window
    // alone; the button's value is still enabled.
    preferred->setHilite(false);
    preferred->windowActivated(false);
    EXPECT_EQ(shot(5600, preferred).first.state, ThemeButtonState::Inactive);
}

// The wheel message is reported as unhandled and the value receives no edit.
TEST_F(TextButtonTest, TheWheelIsNotAPress)
{
    CountingValue* v = newValue();
    UTextButton* button = add(Rect(10, 10, 110, 36), v);
    FMessage wheel("Wheel");
    wheel.setInt("Axis", 1);
    wheel.setFloat("Distance", 1);
    EXPECT_FALSE(button->notify(wheel));
    EXPECT_EQ(v->edits, 0);
}

TEST_F(TextButtonTest, TheButtonsLookAsReviewed)
{
    fakeNow = 10000;
    // Gives the area around the buttons a known colour, since the whole back buffer is compared.
    window->getBackBuffer()->fill(ControlTesting::kPaper);
    struct Case
    {
        int32 height;
        bool pressed, enabled, isDefault;
        const char16* title;
    };
    const std::vector<Case> cases = {
        {26, false, true, false, u"Push"},      {26, true, true, false, u"Pressed"},
        {26, false, false, false, u"Inactive"}, {26, false, true, true, u"Default"},
        {24, false, true, false, u"Small"},     {20, false, true, false, u"Mini"},
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const Case& c = cases[i];
        // Two columns 120 pixels apart and three rows 34 apart: case 3 lands at left 126, top 40.
        const int32 left = 6 + int32(i % 2) * 120, top = 6 + int32(i / 2) * 34;
        CountingValue* v = newValue();
        v->setEnabled(c.enabled);
        // The previous case left the clock at 10750; going back gives every button the same start.
        fakeNow = 10000;
        UTextButton* button = add(Rect(left, top, left + 110, top + c.height), v, c.title);
        button->setDefaultButton(c.isDefault);
        button->setHilite(c.pressed);
        // The pulse starts at the first draw; the picture is half a pulse later.
        button->draw(Rect(0, 0, button->getWidth(), button->getHeight()));
        // The tick is needed as well as the new time, because a draw alone repeats the face of the
        // last tick. The default button is thus shown at 0.75 seconds.
        fakeNow = 10750;
        FMessage tick("Timer");
        button->notify(tick);
        button->draw(Rect(0, 0, button->getWidth(), button->getHeight()));
        button->setHilite(false);
    }
    Platform::Image picture;
    ASSERT_TRUE(window->getBackBuffer()->toImage(picture));
    // An empty result means the picture matches; otherwise the text becomes the failure message.
    const std::string problem =
        QuivraTesting::compareWithReference(picture, QUIVRA_GUI_TEST_DATA, "textbuttons");
    EXPECT_TRUE(problem.empty()) << problem;
}

} // namespace textbuttontest
