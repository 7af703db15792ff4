/*
 * Puts check boxes, radio buttons, cross boxes and their bitmap kinds through clicks, the space
 * key, width fitting, drawing and cloning. A LoggingValue notes edits in the fixture's log, while
 * the inherited scheme and theme objects note what a box asks them to draw, so several tests
 * compare calls instead of pixels. Views passed to add or addTo get a parent and are listed for
 * TearDown; a box or copy made without them is released by the test itself. Clicks run inside
 * onMouseDown, with timeline.step called on each tracking pass.
 */
#include "gui/controls/ucheckbox.h"

#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/graphics/udibitmap.h"
#include "testsupport/referenceimage.h"

#include "controlwindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using Platform::ThemeButtonKind;
using Platform::ThemeButtonState;
using Veltraxon::Point;
using Veltraxon::Rect;

namespace checkboxtest
{

using Log = std::vector<std::string>;

// Logs every edit (the update message) and every plain setting.
class LoggingValue : public UIntValue
{
public:
    // The log is borrowed from the fixture and has to outlive the value, which holds because
    // TearDown releases the values while the fixture still exists.
    LoggingValue(int32 min, int32 max, Log* log) : UIntValue(min, max), log(log) { setImmediateNotify(true); }
    void editValue(int32 number) override
    {
        // The entry is written before the base class acts and holds the number asked for, not the
        // one the value ends up with.
        log->push_back("edit " + std::to_string(number));
        UIntValue::editValue(number);
    }
    Log* log;
};

// A six-frame strip 20 wide whose frame i is red 20 * (i + 1).
UDIBitmap* makeSixFrames(int32 frameHeight)
{
    // The frames are stacked downwards, so frame i starts at row frameHeight * i. Red runs from 20
    // to 120, which fits a byte, and a test gets the frame back from a drawn pixel as red / 20 -
    // 1: 100 gives frame 4. The caller owns the returned strip.
    auto* strip = new UDIBitmap(UPoint(20, frameHeight * 6), 24);
    for (int32 i = 0; i < 6; ++i)
        for (int32 y = 0; y < frameHeight; ++y)
            for (int32 x = 0; x < 20; ++x)
            {
                uint8* p = strip->getPixel(x, frameHeight * i + y);
                p[0] = 255;
                p[1] = uint8(20 * (i + 1));
                p[2] = 0;
                p[3] = 0;
            }
    strip->pixelsModified();
    return strip;
}

enum class Kind
{
    Check,
    Radio,
    Cross,
    Bitmap,
    BitmapRadio,
};

class CheckBoxTest : public ControlTesting::ControlWindowTest
{
protected:
    void SetUp() override
    {
        ControlWindowTest::SetUp();
        strip = makeSixFrames(10);
    }
    void TearDown() override
    {
        // Views are taken out of their parent before they are released, so the window keeps no
        // pointer to one that is gone. A view that a test has already taken out has no parent and
        // is only released. Values and the strip follow, once the views are done with them.
        for (UView* view : made)
        {
            if (view->getParent()) view->getParent()->removeView(view);
            view->releaseRef();
        }
        for (UValue* v : values)
            v->releaseRef();
        strip->releaseRef();
        ControlWindowTest::TearDown();
    }
    LoggingValue* newValue(int32 min = 0, int32 max = 1)
    {
        auto* v = new LoggingValue(min, max, &log);
        values.push_back(v);
        return v;
    }
    // Only builds the box. The caller must either pass it to addTo or release it; nothing else
    // keeps track of it.
    UCheckBoxBase* make(Kind kind, UValue* v, const char16* title = u"Loop",
                        Rect frame = Rect(10, 10, 100, 30))
    {
        switch (kind)
        {
        case Kind::Check:
            return new UCheckBox(frame, v, title);
        case Kind::Radio:
            return new URadioButton(frame, v, title);
        case Kind::Cross:
            return new UCrossBox(frame, v, title);
        case Kind::Bitmap:
            return new UBitmapCheckBox(frame, v, title, strip);
        default:
            return new UBitmapRadioButton(frame, v, title, strip);
        }
    }
    // A template so that the caller gets back the type it passed in, not a plain UView. TearDown
    // releases what is listed here, so a test must not do so as well.
    template <typename View>
    View* addTo(UView* parent, View* view)
    {
        parent->addView(view);
        made.push_back(view);
        return view;
    }
    UCheckBoxBase* add(Kind kind, UValue* v, const char16* title = u"Loop")
    {
        return addTo(window, make(kind, v, title));
    }
    std::vector<UView*> made;
    std::vector<UValue*> values;
    Log log;
    UDIBitmap* strip = nullptr;
};

// ----------------------------------------------------------------- mouse

TEST_F(CheckBoxTest, ClicksToggleOrKeepRadioKindsOnAndActOnlyWhenReleasedInside)
{
    // A radio kind that is already on gives no edit at all, not an edit to the same number. A
    // momentary box gives two, 1 and then 0, and ends where it began. The last row sets the
    // kStaysOn flag on an ordinary check box and gets the radio behaviour. For leaveAt and backAt,
    // 0 means that the mouse doesn't leave or come back.
    struct Case
    {
        const char* what;
        Kind kind;
        uint16 extraFlags;
        int32 start;
        int leaveAt, backAt;
        int32 end;
        Log edits;
    };
    const std::vector<Case> cases = {
        {"check box turns on", Kind::Check, 0, 0, 0, 0, 1, {"edit 1"}},
        {"check box turns off", Kind::Check, 0, 1, 0, 0, 0, {"edit 0"}},
        {"radio turns on", Kind::Radio, 0, 0, 0, 0, 1, {"edit 1"}},
        {"radio stays on", Kind::Radio, 0, 1, 0, 0, 1, {}},
        {"bitmap radio stays on", Kind::BitmapRadio, 0, 1, 0, 0, 1, {}},
        {"cross box toggles", Kind::Cross, 0, 0, 0, 0, 1, {"edit 1"}},
        {"momentary: maximum then minimum",
         Kind::Check,
         UCheckBoxBase::kMomentary,
         0,
         0,
         0,
         0,
         {"edit 1", "edit 0"}},
        {"released outside: unchanged", Kind::Check, 0, 0, 2, 0, 0, {}},
        {"dragged back inside: toggles", Kind::Check, 0, 0, 2, 3, 1, {"edit 1"}},
        {"radio flag on a check box", Kind::Check, UCheckBoxBase::kStaysOn, 1, 0, 0, 1, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LoggingValue* v = newValue();
        UCheckBoxBase* box = add(c.kind, v);
        // The extra flag is added to the flags the kind has set for itself; plain assignment would
        // take those away.
        box->setCheckFlags(uint16(box->getCheckFlags() | c.extraFlags));
        v->setValue(c.start);
        // Cleared after the starting state is set, so that the log holds the click's edits alone.
        log.clear();
        press(box, 4, c.leaveAt, c.backAt);
        bool heldPressed = false;
        auto step = timeline.step;
        timeline.step = [&, step](int pass)
        {
            // Sampled before the step of pass 1, while the mouse is still inside: the earliest
            // scripted leave is at pass 2. This lets the released-outside row expect a pressed box
            // too.
            if (pass == 1) heldPressed = box->isPressed();
            step(pass);
        };
        EXPECT_TRUE(box->onMouseDown(Point(2, 2)));
        EXPECT_TRUE(heldPressed);
        EXPECT_FALSE(box->isPressed());
        EXPECT_EQ(v->getValue(), c.end);
        EXPECT_EQ(log, c.edits);
    }
}

// The disabled box answers true, so the click goes no further, but the value is not edited. In the
// second half the mouse button is already up when onMouseDown runs; the click still counts and
// turns the box on.
TEST_F(CheckBoxTest, ADisabledControlSwallowsTheClickAndAClickWithTheButtonUpCountsAsInside)
{
    LoggingValue* v = newValue();
    UCheckBoxBase* box = add(Kind::Check, v);
    v->setEnabled(false);
    EXPECT_TRUE(box->onMouseDown(Point(2, 2)));
    EXPECT_TRUE(log.empty());
    v->setEnabled(true);
    controller().setMouseButtons(0); // already released
    EXPECT_TRUE(box->onMouseDown(Point(2, 2)));
    EXPECT_EQ(log, Log{"edit 1"});
}

// ------------------------------------------------------------------- keys

TEST_F(CheckBoxTest, SpaceActsOnlyInsideAModalDialogAndADisabledControlSwallowsIt)
{
    // The same kinds of box go into a dialog and into the plain window, since the parent decides
    // whether space is handled. An enabled box in the window answers false and leaves the key to
    // others, while a disabled one answers true in both places without changing its value.
    auto* dialog = new UModalDialog(Rect(0, 0, 200, 100), 0, u"dialog");
    dialog->show();
    struct Case
    {
        const char* what;
        bool inDialog;
        Kind kind;
        bool enabled;
        int32 start;
        bool answer;
        int32 end;
    };
    const std::vector<Case> cases = {
        {"dialog: toggles on", true, Kind::Check, true, 0, true, 1},
        {"dialog: toggles off", true, Kind::Check, true, 1, true, 0},
        {"dialog: radio stays on", true, Kind::Radio, true, 1, true, 1},
        {"dialog: disabled swallowed", true, Kind::Check, false, 0, true, 0},
        {"window: not handled", false, Kind::Check, true, 0, false, 0},
        {"window: disabled swallowed", false, Kind::Check, false, 0, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LoggingValue* v = newValue();
        UCheckBoxBase* box = addTo(c.inDialog ? static_cast<UView*>(dialog) : window, make(c.kind, v));
        v->setValue(c.start);
        v->setEnabled(c.enabled);
        // Were the flag to count here, a box switched on from 0 would fall back to 0; the table
        // expects 1.
        box->setCheckFlag(UCheckBoxBase::kMomentary, true); // no part in the key's toggle
        EXPECT_EQ(box->onKeyDown(UKeyCode(u' ', UKeyCode::kSpace, 0)), c.answer);
        EXPECT_EQ(v->getValue(), c.end);
        EXPECT_FALSE(box->onKeyDown(UKeyCode(0, UKeyCode::kReturn, 0)));
    }
    // The dialog is released before TearDown runs, so its boxes must leave it first. TearDown then
    // finds them without a parent and only drops the references.
    for (UView* view : made)
        if (view->getParent() == dialog) dialog->removeView(view);
    dialog->hide();
    dialog->releaseRef();
}

// -------------------------------------------------------------- geometry

TEST_F(CheckBoxTest, WidthsFitTheBoxAndTheTitleByKind)
{
    // The title is measured in the scheme's font 1, so the expected widths follow the font in use
    // instead of being fixed numbers.
    UFont font(scheme.getFont(1));
    const int32 title = font.getStringWidth(u"Loop");
    struct Case
    {
        const char* what;
        std::function<UCheckBoxBase*()> make;
        int32 width;
    };
    // With a title the width is the box plus 26 plus the title: box 14 for check and radio, 20 for
    // the strip, 0 for the others. With no title and no box it is 1, not 0. The cross box counts
    // as width 0 here although it draws a 13-pixel box.
    const std::vector<Case> cases = {
        {"custom check box: box width 0",
         [] { return new UCustomCheckBox(Rect(5, 5, 300, 25), nullptr, u"Loop"); }, 26 + title},
        {"custom check box, empty title",
         [] { return new UCustomCheckBox(Rect(5, 5, 300, 25), nullptr, u""); }, 1},
        {"custom radio button: box width 0",
         [] { return new UCustomRadioButton(Rect(5, 5, 300, 25), nullptr, u"Loop"); }, 26 + title},
        {"check box", [] { return new UCheckBox(Rect(5, 5, 300, 25), nullptr, u"Loop"); }, 14 + 26 + title},
        {"radio button", [] { return new URadioButton(Rect(5, 5, 300, 25), nullptr, u"Loop"); },
         14 + 26 + title},
        {"cross box keeps the base's fit",
         [] { return new UCrossBox(Rect(5, 5, 300, 25), nullptr, u"Loop"); }, 26 + title},
        {"bitmap check box",
         [this] { return new UBitmapCheckBox(Rect(5, 5, 300, 25), nullptr, u"Loop", strip); },
         20 + 26 + title},
        {"bitmap kind without a bitmap",
         [] { return new UBitmapCheckBox(Rect(5, 5, 300, 25), nullptr, u"Loop", nullptr); }, 26 + title},
        {"bitmap kind without a bitmap or title",
         [] { return new UBitmapCheckBox(Rect(5, 5, 300, 25), nullptr, u"", nullptr); }, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UCheckBoxBase* box = c.make();
        // The frame starts 295 wide and shrinks from the right; the left, top and bottom edges
        // stay.
        EXPECT_EQ(box->getFrameRect(), URect(5, 5, 5 + c.width, 25));
        EXPECT_TRUE(box->wantsFocus());
        box->releaseRef();
    }
}

// The frame index is 0 to 2 while off and 3 to 5 while on, in the order normal, pressed, disabled.
// Rows with pressed set and enabled clear expect the disabled frame, so disabled wins. Each index
// picks a 16-pixel band of the strip: index 4 is rows 64 to 80.
TEST_F(CheckBoxTest, TheBitmapBoxPicksOneOfSixFramesWithDisabledOverPressed)
{
    auto* tall = makeSixFrames(16); // 20 x 96
    LoggingValue* v = newValue();
    auto* box = static_cast<UBitmapCheckBox*>(
        addTo(window, new UBitmapCheckBox(Rect(10, 10, 100, 30), v, u"", tall)));
    // The box goes on drawing from the strip after this, so it must hold a reference of its own.
    tall->releaseRef();
    struct Case
    {
        int32 number;
        bool pressed, enabled;
        int32 frame;
    };
    for (const Case& c : {Case{0, false, true, 0}, Case{0, true, true, 1}, Case{0, true, false, 2},
                          Case{1, false, true, 3}, Case{1, true, true, 4}, Case{1, true, false, 5}})
    {
        SCOPED_TRACE(c.frame);
        v->setValue(c.number);
        v->setEnabled(c.enabled);
        box->setHilite(c.pressed);
        EXPECT_EQ(box->getFrameHeight(), 16);
        EXPECT_EQ(box->getFrameIndex(), c.frame);
        EXPECT_EQ(box->getSourceRect(), Rect(0, 16 * c.frame, 20, 16 * (c.frame + 1)));
        drawOnPaper(box);
        // Drawn centred: (20 - 16) / 2 = 2 down.
        EXPECT_EQ(int32((pixelOf(box, Point(5, 2)) >> 16) & 0xFF) / 20 - 1, c.frame);
        EXPECT_EQ(pixelOf(box, Point(5, 1)), ControlTesting::kPaper);
        box->setHilite(false);
    }
    // The hilite is off by now, so a disabled box gives frame 5 without being pressed as well: 5 *
    // 16 = 80.
    EXPECT_EQ(box->getSourceRect(), Rect(0, 80, 20, 96)); // the last row: on, disabled
    v->setEnabled(true);
    v->setValue(1);
    box->setHilite(true);
    EXPECT_EQ(box->getSourceRect(), Rect(0, 64, 20, 80)); // on, pressed
    box->setHilite(false);
}

// The value is on, so a mark would be due if there were a bitmap. The title starts 5 pixels after
// a box of width 0, and the upper bound of 7 leaves room for blank columns in the first glyph.
TEST_F(CheckBoxTest, ABitmapKindWithoutABitmapDrawsOnlyItsTitle)
{
    LoggingValue* v = newValue();
    UCheckBoxBase* box = addTo(window, new UBitmapCheckBox(Rect(10, 10, 100, 30), v, u"Sync", nullptr));
    v->setValue(1);
    drawOnPaper(box);
    const Rect drawn = ink(box);
    ASSERT_FALSE(drawn.isEmpty());
    EXPECT_GE(drawn.left, 5); // the title after a box of width 0
    EXPECT_LE(drawn.left, 7);
    EXPECT_TRUE(box->redrawRect(Rect(0, 0, 10, 10))); // drawn at once, without a bitmap to ask
}

// In a view 21 high the 13-pixel box is centred at (21 - 13) / 2 = 4, so it spans 4 to 17. The
// cross is inset by 3 on each side, which leaves 7 by 7. Pressed and disabled share frame 8, and
// the cross depends on the value alone.
TEST_F(CheckBoxTest, TheCrossBoxFramesA13PixelBoxAndCrossesItsInsideWhileOn)
{
    LoggingValue* v = newValue();
    UCheckBoxBase* box = addTo(window, new UCrossBox(Rect(10, 10, 100, 31), v, u"X"));
    scheme.setSlotColor(13, UColor(uint32(0xE00000)));
    struct Case
    {
        const char* what;
        int32 number;
        bool pressed, enabled;
        Log drawn;
    };
    const std::vector<Case> cases = {
        {"off", 0, false, true, {"frame 7"}},
        {"on", 1, false, true, {"frame 7", "cross"}},
        {"pressed", 0, true, true, {"frame 8"}},
        {"disabled on", 1, false, false, {"frame 8", "cross"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        v->setValue(c.number);
        v->setEnabled(c.enabled);
        box->setHilite(c.pressed);
        // Emptied after the setters and just before drawing, so that entry 0 below is the frame
        // from this draw.
        scheme.clear();
        drawOnPaper(box);
        EXPECT_EQ(scheme.log, c.drawn);
        EXPECT_EQ(scheme.rects[0], URect(0, 4, 13, 17));
        if (c.drawn.size() > 1)
        {
            EXPECT_EQ(scheme.rects[1], URect(3, 7, 10, 14));
        }
        box->setHilite(false);
    }
}

// ----------------------------------------------------------------- theme

TEST_F(CheckBoxTest, TheThemeKindsAskForTheirKindStateValueAndFocus)
{
    // A disabled box is Inactive even while pressed, and so is an enabled one in an inactive
    // window. The box counts as on when its number differs from the minimum, but the theme's tick
    // goes by the number itself; the two differ only when the minimum is not 0, as in the last
    // row.
    struct Case
    {
        const char* what;
        Kind kind;
        int32 min, max, number;
        bool pressed, enabled, windowActive, focused;
        ThemeButtonKind themeKind;
        ThemeButtonState state;
        bool ticked;
    };
    const std::vector<Case> cases = {
        {"check off", Kind::Check, 0, 1, 0, false, true, true, false, ThemeButtonKind::CheckBox,
         ThemeButtonState::Active, false},
        {"check on pressed", Kind::Check, 0, 1, 1, true, true, true, false, ThemeButtonKind::CheckBox,
         ThemeButtonState::Pressed, true},
        {"radio disabled", Kind::Radio, 0, 1, 1, true, false, true, false, ThemeButtonKind::RadioButton,
         ThemeButtonState::Inactive, true},
        {"inactive window", Kind::Check, 0, 1, 0, false, true, false, false, ThemeButtonKind::CheckBox,
         ThemeButtonState::Inactive, false},
        {"focused", Kind::Radio, 0, 1, 0, false, true, true, true, ThemeButtonKind::RadioButton,
         ThemeButtonState::Active, false},
        // Off (at its minimum 1) yet ticked: the theme ticks any non-zero value.
        {"minimum 1 is off but ticked", Kind::Check, 1, 2, 1, false, true, true, false,
         ThemeButtonKind::CheckBox, ThemeButtonState::Active, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LoggingValue* v = newValue(c.min, c.max);
        UCheckBoxBase* box = add(c.kind, v);
        v->setValue(c.number);
        v->setEnabled(c.enabled);
        box->setHilite(c.pressed);
        box->windowActivated(c.windowActive);
        controller().setFocusView(c.focused ? box : nullptr);
        EXPECT_EQ(box->isOn(), c.number != c.min);
        // The setters above might have drawn already. Clearing here makes the single expected
        // entry belong to the draw that follows.
        theme.buttons.clear();
        theme.boxes.clear();
        drawOnPaper(box);
        ASSERT_EQ(theme.buttons.size(), 1u);
        EXPECT_EQ(theme.buttons[0].kind, c.themeKind);
        EXPECT_EQ(theme.buttons[0].state, c.state);
        EXPECT_EQ(theme.buttons[0].on, c.ticked);
        EXPECT_EQ(theme.buttons[0].focused, c.focused);
        // 14 x 14 at the left edge, centred in the 20-pixel view, in device
        // (window) coordinates.
        EXPECT_EQ(theme.boxes[0], Rect(10, 13, 24, 27));
        box->setHilite(false);
        controller().setFocusView(nullptr);
    }
}

TEST_F(CheckBoxTest, TheTitleStartsFivePixelsAfterTheBoxInTheOwnFontWhenGiven)
{
    scheme.setSlotColor(20, UColor(uint32(0x0000E0)));
    UCheckBoxBase* box = add(Kind::Cross, newValue(), u"Hold");
    drawOnPaper(box);
    // Looks only at columns from 14 on, past the 13-pixel box, whose frame would otherwise count
    // as ink. The title is due at 13 + 5 = 18, with up to 2 blank columns before its first stroke.
    const Rect title = inkIn(box, Rect(14, 0, box->getWidth(), box->getHeight()));
    ASSERT_FALSE(title.isEmpty());
    EXPECT_GE(title.left, 18);
    EXPECT_LE(title.left, 20);
    UFont own(scheme.getFont(1));
    own.setSize(24);
    own.setColor(UColor(uint32(0x00C000)));
    box->setFont(own);
    EXPECT_TRUE(box->getCheckFlags() & UCheckBoxBase::kOwnFont);
    drawOnPaper(box);
    const Rect big = inkIn(box, Rect(14, 0, box->getWidth(), box->getHeight()));
    // Compares heights, since the larger font shows there whichever letters the title has.
    EXPECT_GT(big.getHeight(), title.getHeight());
}

// The cross and bitmap kinds report the base's class name, and their copies do too; check and
// radio copies keep their own class. In each case the copy refers to the same value object and
// carries the flags over.
TEST_F(CheckBoxTest, ACopyIsAPlainBaseForTheUndeclaredKindsAndItsOwnClassOtherwise)
{
    struct Case
    {
        Kind kind;
        const char* name;
    };
    for (const Case& c : {Case{Kind::Check, "UCheckBox"}, Case{Kind::Radio, "URadioButton"},
                          Case{Kind::Cross, "UCheckBoxBase"}, Case{Kind::Bitmap, "UCheckBoxBase"}})
    {
        SCOPED_TRACE(c.name);
        LoggingValue* v = newValue();
        UCheckBoxBase* box = add(c.kind, v);
        EXPECT_STREQ(box->className(), c.name);
        box->setCheckFlag(UCheckBoxBase::kMomentary, true);
        auto* copy = static_cast<UCheckBoxBase*>(box->clone());
        EXPECT_STREQ(copy->className(), c.name);
        EXPECT_EQ(copy->getValue(), v);
        EXPECT_EQ(copy->getCheckFlags(), box->getCheckFlags());
        // The width belongs to the class, so the copy of a bitmap box comes out at 0, not at the
        // strip's 20.
        EXPECT_EQ(copy->getBoxWidth(), c.kind == Kind::Check || c.kind == Kind::Radio ? 14 : 0);
        copy->releaseRef();
    }
}

// Draws sixteen boxes into the window's back buffer and compares the result with a stored picture.
// The buffer is filled first so that nothing drawn earlier shows between the boxes.
TEST_F(CheckBoxTest, TheKindsLookAsReviewed)
{
    window->getBackBuffer()->fill(ControlTesting::kPaper);
    struct Case
    {
        Kind kind;
        int32 number;
        bool pressed, enabled;
        const char16* title;
    };
    const std::vector<Case> cases = {
        {Kind::Check, 0, false, true, u"Check off"},      {Kind::Check, 1, false, true, u"Check on"},
        {Kind::Check, 1, true, true, u"Check pressed"},   {Kind::Check, 1, false, false, u"Check disabled"},
        {Kind::Radio, 0, false, true, u"Radio off"},      {Kind::Radio, 1, false, true, u"Radio on"},
        {Kind::Radio, 0, true, true, u"Radio pressed"},   {Kind::Radio, 1, false, false, u"Radio disabled"},
        {Kind::Cross, 0, false, true, u"Cross off"},      {Kind::Cross, 1, false, true, u"Cross on"},
        {Kind::Cross, 1, true, true, u"Cross pressed"},   {Kind::Cross, 1, false, false, u"Cross disabled"},
        {Kind::Bitmap, 0, false, true, u"Bitmap off"},    {Kind::Bitmap, 1, false, true, u"Bitmap on"},
        {Kind::Bitmap, 1, true, true, u"Bitmap pressed"}, {Kind::Bitmap, 1, false, false, u"Bitmap disabled"},
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const Case& c = cases[i];
        // Eight rows to a column: case 9 is column 1, row 1, at left 160 and top 26. Boxes are 150
        // by 20, which leaves gaps of 6 and 2. The place follows from the index, so a case
        // inserted in the middle moves the ones after it and no longer matches the stored picture.
        const int32 left = 4 + int32(i / 8) * 156, top = 4 + int32(i % 8) * 22;
        LoggingValue* v = newValue();
        UCheckBoxBase* box = addTo(window, make(c.kind, v, c.title, Rect(left, top, left + 150, top + 20)));
        v->setValue(c.number);
        v->setEnabled(c.enabled);
        box->setHilite(c.pressed);
        box->draw(Rect(0, 0, box->getWidth(), box->getHeight()));
    }
    Platform::Image picture;
    ASSERT_TRUE(window->getBackBuffer()->toImage(picture));
    // An empty string means that the pictures match; otherwise the text says what differs and goes
    // into the failure message.
    const std::string problem =
        QuivraTesting::compareWithReference(picture, QUIVRA_GUI_TEST_DATA, "checkboxes");
    EXPECT_TRUE(problem.empty()) << problem;
}

} // namespace checkboxtest
