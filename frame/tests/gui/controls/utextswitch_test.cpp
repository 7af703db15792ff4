/*
 * Drives titled switches through their value, press and hover states and checks what they draw,
 * how they resize and how they are renamed or copied. A typical test adds a switch to the base
 * fixture's window, sets its state, draws it on paper, then reads either the scheme's log of
 * requested frames or the pixels left behind. The later tests turn to a second kind of switch,
 * with separate texts for on and off, and to a picture comparison of many looks at once. Views and
 * values are collected by the fixture for release, while strips and clones are released by the
 * test that made them.
 */
#include "gui/controls/utextswitch.h"

#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/graphics/udibitmap.h"
#include "gui/text/utextedit.h"
#include "testsupport/referenceimage.h"

#include "controlwindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace textswitchtest
{

using Log = std::vector<std::string>;

// Holds one reference to each view and value a test registers, so a test that stops at a failed
// ASSERT still has them released.
class TextSwitchTest : public ControlTesting::ControlWindowTest
{
protected:
    void TearDown() override
    {
        // A view leaves its parent before its reference is dropped, and the base TearDown comes
        // last because the parent must still exist here. A view that has no parent is just
        // released.
        for (UView* view : made)
        {
            if (view->getParent()) view->getParent()->removeView(view);
            view->releaseRef();
        }
        // Values go after the views that were built on them.
        for (UValue* v : values)
            v->releaseRef();
        ControlWindowTest::TearDown();
    }
    UIntValue* newValue(int32 min = 0, int32 max = 1)
    {
        // The default range 0 to 1 gives a plain off and on. Notices are immediate because tests
        // set a value and check the switch on the next lines without idling the controller.
        auto* v = new UIntValue(min, max);
        v->setImmediateNotify(true);
        values.push_back(v);
        return v;
    }
    // Returns the caller's own type, so a CountingTextSwitch comes back with its counter within
    // reach. Add a view once only: each entry in the list costs one releaseRef in TearDown.
    template <typename View>
    View* add(View* view)
    {
        window->addView(view);
        made.push_back(view);
        return view;
    }
    std::vector<UView*> made;
    std::vector<UValue*> values;
};

// A switch that counts its redraws.
class CountingTextSwitch : public UTextSwitch
{
public:
    using UTextSwitch::UTextSwitch;
    // Passes the call on after counting, so the switch under test still redraws as usual.
    bool redrawRect(const Rect& r) override
    {
        ++redraws;
        return UTextSwitch::redrawRect(r);
    }
    int redraws = 0;
};

TEST_F(TextSwitchTest, WithoutABitmapTheSchemeDrawsTheLookOfTheModeAndState)
{
    constexpr int32 roll = USwitchBase::kRollover;
    constexpr int32 nodraw = USwitchBase::kNoDraw;
    struct Case
    {
        const char* what;
        int32 style;
        int32 number;
        bool pressed, highlighted;
        bool on;
        // What the scheme should log, in order. An empty list means the switch must ask the scheme
        // for nothing.
        Log drawn;
        // Last and defaulted, so rows for enabled switches can leave it out.
        bool enabled = true;
    };
    // In mode 1 a press previews the opposite state: value 0 held reads as on and draws frame 6,
    // value 1 held reads as off and draws frame 4. In mode 0 either a press or the maximum reads
    // as on, with frame 5. Mode 3 draws frame 4 even at value 1, although isOn() is true there, so
    // look and state have to be checked separately.
    const std::vector<Case> cases = {
        {"onoff off", 1, 0, false, false, false, {"frame 4"}},
        {"onoff off pressed already shows on", 1, 0, true, false, true, {"frame 6"}},
        {"onoff on", 1, 1, false, false, true, {"frame 6"}},
        {"onoff on pressed shows off", 1, 1, true, false, false, {"frame 4"}},
        {"on at its maximum", 2, 1, false, false, true, {"frame 5"}},
        {"on pressed at its maximum", 2, 1, true, false, false, {"frame 4"}},
        {"off always plain", 3, 1, false, false, true, {"frame 4"}},
        {"push off", 0, 0, false, false, false, {"frame 4"}},
        {"push pressed", 0, 0, true, false, true, {"frame 5"}},
        {"push at its maximum", 0, 1, false, false, true, {"frame 5"}},
        {"rollover off, not hovered: nothing", roll, 0, false, false, false, {}},
        {"rollover hovered", roll, 0, false, true, false, {"button raised"}},
        {"rollover on", roll, 1, false, false, true, {"button pressed"}},
        {"nodraw: only the title", nodraw, 1, true, false, true, {}},
        // Disabled, a switch keeps the look of its state (only its title
        // greys), so a switch that is on never reads as off.
        {"onoff on disabled", 1, 1, false, false, true, {"frame 6"}, false},
        {"on at its maximum disabled", 2, 1, false, false, true, {"frame 5"}, false},
        {"push at its maximum disabled", 0, 1, false, false, true, {"frame 5"}, false},
        {"rollover on disabled", roll | 1, 1, false, false, true, {"button pressed"}, false},
        {"onoff off disabled", 1, 0, false, false, false, {"frame 4"}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UIntValue* v = newValue();
        auto* sw = add(new UTextSwitch(Rect(10, 10, 90, 30), nullptr, u"Go", c.style, v));
        v->setValue(c.number);
        v->setEnabled(c.enabled);
        sw->setHilite(c.pressed);
        sw->setHighlight(c.highlighted);
        EXPECT_EQ(sw->isOn(), c.on);
        // Clearing at this point, after all state changes, leaves only the entries of the one draw
        // below.
        scheme.clear();
        drawOnPaper(sw);
        EXPECT_EQ(scheme.log, c.drawn);
        // With position 0, rfind can match only at the start, so this is a prefix test. The
        // rectangle is in the switch's own coordinates: a switch at (10, 10, 90, 30) gives (0, 0,
        // 80, 20).
        if (!c.drawn.empty() && c.drawn[0].rfind("frame", 0) == 0)
        {
            EXPECT_EQ(scheme.rects[0], URect(0, 0, 80, 20)); // the size rectangle
        }
        if (!c.drawn.empty() && c.drawn[0].rfind("button", 0) == 0)
        {
            EXPECT_EQ(scheme.rects[0], URect(0, 0, 79, 19)); // in by one on the right and bottom
        }
        // Ends the press, since this switch stays in the window while the later rows run.
        sw->setHilite(false);
    }
}

TEST_F(TextSwitchTest, WithABitmapTheFilmStripFrameShowsUnderTheTitle)
{
    // Frame i of the strip is red 20 * (i + 1).
    auto* strip = new UDIBitmap(UPoint(80, 80), 24);
    for (int32 y = 0; y < 80; ++y)
        for (int32 x = 0; x < 80; ++x)
        {
            // The bytes run alpha, red, green, blue. Rows 40 to 59 get red 20 * (40 / 20 + 1) =
            // 60, which reads back below as 0xFF3C0000.
            uint8* p = strip->getPixel(x, y);
            p[0] = 255;
            p[1] = uint8(20 * (y / 20 + 1));
            p[2] = p[3] = 0;
        }
    // The loop wrote through raw pixel pointers, so the bitmap is told of the change before a
    // switch uses it.
    strip->pixelsModified();
    UIntValue* v = newValue();
    auto* sw = add(new UTextSwitch(Rect(10, 10, 90, 30), strip, u"I", 1, v));
    // Drops the test's own reference while the switch goes on drawing from the strip, so the
    // switch has to keep one itself.
    strip->releaseRef();
    EXPECT_EQ(sw->getFrameRect(), URect(10, 10, 90, 30)); // sized to one frame
    scheme.clear();
    v->setValue(1);
    drawOnPaper(sw);
    EXPECT_TRUE(scheme.log.empty());                  // no scheme frame over a strip
    EXPECT_EQ(pixelOf(sw, Point(2, 2)), 0xFF3C0000u); // frame 2: on, normal
    // Ink is measured against the red of the frame instead of the paper, which leaves the title
    // alone. A narrow letter centred in 80 pixels starts near 40, well past the limit of 30.
    const Rect title = inkIn(sw, Rect(0, 0, 80, 20), 0xFF3C0000u);
    EXPECT_FALSE(title.isEmpty());
    EXPECT_GT(title.left, 30); // centred
    // A text switch with a bitmap does not size itself to its title.
    sw->sizeToFit(0, 0);
    EXPECT_EQ(sw->getFrameRect(), URect(10, 10, 90, 30));
}

TEST_F(TextSwitchTest, ARolloverSwitchFillsWithTheSkinColourOnlyWhileHoveredOrOn)
{
    // The entry is given without alpha and comes back opaque, as 0xFF20C040 in the pixel checks.
    scheme.setColorEntry("rolloverButton", UColor(uint32(0x20C040)));
    UIntValue* v = newValue();
    auto* sw = add(new UTextSwitch(Rect(10, 10, 90, 30), nullptr, u"", USwitchBase::kRollover | 1, v));
    const Point corner(3, 3);
    drawOnPaper(sw);
    EXPECT_EQ(pixelOf(sw, corner), ControlTesting::kPaper);
    sw->setHighlight(true);
    drawOnPaper(sw);
    EXPECT_EQ(pixelOf(sw, corner), 0xFF20C040u);
    // The hover ends before the value changes, so the second fill can come only from the switch
    // being on.
    sw->setHighlight(false);
    v->setValue(1);
    drawOnPaper(sw);
    EXPECT_EQ(pixelOf(sw, corner), 0xFF20C040u);
}

TEST_F(TextSwitchTest, OnlyPushAndButtonModesMoveTheirTitleWhileOn)
{
    // Without a frame, the ink is the title alone.
    struct Case
    {
        int32 mode;
        int32 number;
        bool pressed;
        int32 shift;
    };
    // Modes 0 and 4 shift the title by one pixel both ways, and for mode 0 the cause may be a
    // press or the value. Modes 1 and 2 keep it still, even when on.
    const std::vector<Case> cases = {
        {0, 0, true, 1}, {4, 0, true, 1},  {0, 1, false, 1},
        {1, 0, true, 0}, {1, 1, false, 0}, {2, 1, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        UIntValue* v = newValue();
        auto* sw =
            add(new UTextSwitch(Rect(10, 10, 90, 40), nullptr, u"Mix", c.mode | USwitchBase::kNoDraw, v));
        drawOnPaper(sw);
        // The resting position is taken at value 0 without a press, before the row's state is
        // applied. An empty result would make the comparison below meaningless, hence the ASSERT.
        const Rect rest = ink(sw);
        ASSERT_FALSE(rest.isEmpty());
        v->setValue(c.number);
        sw->setHilite(c.pressed);
        drawOnPaper(sw);
        // Comparing whole rectangles also catches a title that changes size: ink at (30, 8, 50,
        // 20) must become exactly (31, 9, 51, 21) for a shift of 1.
        Rect moved = rest;
        moved.offset(c.shift, c.shift);
        EXPECT_EQ(ink(sw), moved);
        sw->setHilite(false);
    }
}

TEST_F(TextSwitchTest, TheTitleColourFollowsModeFontAndEnabledState)
{
    // The colours are set before the switches are built, because the fonts are checked right after
    // construction. Slot 20 colours the title in mode 1, slot 21 a disabled title, and mode 0
    // keeps the colour of scheme font 1.
    scheme.setSlotColor(20, UColor(uint32(0x0000C0)));
    scheme.setSlotColor(21, UColor(uint32(0xC00000)));
    UIntValue* v = newValue();
    auto* toggle = add(new UTextSwitch(Rect(10, 10, 90, 40), nullptr, u"On", 1));
    auto* push = add(new UTextSwitch(Rect(10, 50, 90, 80), nullptr, u"Go", 0));
    EXPECT_EQ(toggle->getTextFont().getColor(), UColor(uint32(0x0000C0)));
    EXPECT_EQ(push->getTextFont().getColor(), scheme.getFont(1).getColor());

    // Disabled: colour 21; with 0x200 no title at all.
    auto* sw = add(new UTextSwitch(Rect(10, 90, 90, 120), nullptr, u"MMM", USwitchBase::kNoDraw, v));
    v->setEnabled(false);
    drawOnPaper(sw);
    const Rect title = ink(sw);
    ASSERT_FALSE(title.isEmpty());
    // One clearly red pixel is enough. The bounds are loose because glyph edges blend with the
    // paper, so few pixels may hold the exact 0xC00000.
    bool red = false;
    for (int32 x = title.left; x < title.right; ++x)
        for (int32 y = title.top; y < title.bottom; ++y)
        {
            const uint32 p = pixelOf(sw, Point(x, y));
            red = red || (((p >> 16) & 0xFF) > 0x80 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60);
        }
    EXPECT_TRUE(red);
    sw->setStyle(USwitchBase::kNoDraw | UTextSwitch::kNoTitleDisabled);
    drawOnPaper(sw);
    EXPECT_TRUE(ink(sw).isEmpty());
    // The style stays as it is, so the title's return shows that the bit hides it only while the
    // switch is disabled.
    v->setEnabled(true);
    drawOnPaper(sw);
    EXPECT_FALSE(ink(sw).isEmpty());
}

TEST_F(TextSwitchTest, AnOffsetMakesTheTitleAlignToItsCornerForGood)
{
    auto* sw = add(new UTextSwitch(Rect(10, 10, 110, 50), nullptr, u"A", USwitchBase::kNoDraw));
    // A non-zero x offset sets flag 0x1 and leaves the vertical alignment alone, since y is 0.
    sw->setTextOffset(Point(4, 0));
    drawOnPaper(sw);
    EXPECT_EQ(sw->getTextFlags(), 0x1);
    const Rect left = ink(sw);
    EXPECT_LT(left.left, 12); // left-aligned, 4 px in
    // Going back to zero does not centre the title again. It stays left-aligned and moves by just
    // the 4 pixels taken away.
    sw->setTextOffset(Point(0, 0));
    drawOnPaper(sw);
    EXPECT_EQ(sw->getTextFlags(), 0x1); // flags only gain bits
    EXPECT_EQ(ink(sw).left, left.left - 4);
}

TEST_F(TextSwitchTest, SizeToFitGrowsByTheAttachmentAndOnlyWhereItMay)
{
    UFont font(scheme.getFont(1));
    // The width a switch needs is its title in scheme font 1 plus 25 pixels. Taking it from the
    // font keeps the expected numbers right whatever font is in use.
    const int32 needed = font.getStringWidth(u"Record") + 25;
    UDIBitmap* strip = new UDIBitmap(UPoint(20, 40), 24);
    struct Case
    {
        const char* what;
        const char16* title;
        UBitmap* bitmap;
        uint16 attachment;
        int32 width;
        int32 left, right; // expected
    };
    // Rows start with the left edge at 100. With both sides attached, the centre of 100 to 120 is
    // kept: if 65 pixels were needed, the left edge would be (220 - 65) / 2 = 77 and the right
    // 142. A switch that is already wide enough is not shrunk.
    const std::vector<Case> cases = {
        {"attached left only", u"Record", nullptr, UView::kAttachLeft, 20, 100, 100 + needed},
        {"attached right only grows to the left", u"Record", nullptr, UView::kAttachRight, 20, 120 - needed,
         120},
        {"both: about the centre", u"Record", nullptr, UView::kAttachLeft | UView::kAttachRight, 20,
         (220 - needed) / 2, (220 - needed) / 2 + needed},
        {"wide enough already", u"Record", nullptr, 0, needed + 5, 100, 105 + needed},
        {"empty title", u"", nullptr, 0, 20, 100, 120},
        {"a bitmap", u"Record", strip, 0, 20, 100, 120},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* sw = add(new UTextSwitch(Rect(100, 10, 100 + c.width, 30), c.bitmap, c.title, 0, nullptr));
        // Sets the starting rectangle again, because a switch built with a strip takes the size of
        // one frame.
        sw->setFrameRect(Rect(100, 10, 100 + c.width, 30), false);
        sw->setAttachment(c.attachment);
        // The 50s must not show up in any result: the width follows the title, and top and bottom
        // stay at 10 and 30.
        sw->sizeToFit(50, 50);
        EXPECT_EQ(sw->getFrameRect().left, c.left);
        EXPECT_EQ(sw->getFrameRect().right, c.right);
        EXPECT_EQ(sw->getFrameRect().top, 10);
        EXPECT_EQ(sw->getFrameRect().bottom, 30);
    }
    strip->releaseRef();
}

TEST_F(TextSwitchTest, SetTitleRedrawsOnlyForADifferentText)
{
    auto* sw = add(new CountingTextSwitch(Rect(10, 10, 90, 30), nullptr, u"Solo", 0, nullptr));
    // Starts the count afresh, so redraws from building and adding the switch are left out.
    sw->redraws = 0;
    sw->setTitle(u"Solo");
    EXPECT_EQ(sw->redraws, 0);
    sw->setTitle(u"solo"); // case counts
    EXPECT_EQ(sw->redraws, 1);
    EXPECT_EQ(sw->getTitle(), u"solo");
}

TEST_F(TextSwitchTest, ADoubleClickWithEditRenamesTheSwitchThroughAnEditorThatGoesAfterwards)
{
    // This value supplies the title in place of a constructor string and receives the new name
    // later. It is made by hand, so it has to be put in the list for TearDown.
    auto* text = new UStringValue(u"Bus");
    text->setImmediateNotify(true);
    values.push_back(text);
    auto* sw = add(new UTextSwitch(Rect(10, 10, 110, 30), nullptr, UTextSwitch::kEdit | 1, newValue(), text));
    EXPECT_EQ(sw->getTitle(), u"Bus");

    // A single click acts as a switch.
    controller().setDoubleClickState(0);
    // Outside a double click the edit style changes nothing: mode 1 takes the value from 0 to 1
    // and no editor opens.
    sw->onMouseDown(Point(5, 5));
    EXPECT_EQ(sw->getValue()->getValue(), 1);
    EXPECT_EQ(sw->getEditControl(), nullptr);

    controller().setDoubleClickState(2);
    // The editor becomes a child of the switch and takes the focus, while the value stays at the 1
    // left by the first click.
    EXPECT_TRUE(sw->onMouseDown(Point(5, 5)));
    UTextEdit* editor = sw->getEditControl();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getParent(), sw);
    EXPECT_EQ(controller().getFocusView(), editor);
    EXPECT_EQ(sw->getValue()->getValue(), 1); // the double click does not switch
    EXPECT_TRUE(editor->isEditing());
    // The editor starts with the whole text selected: typing replaces it.
    for (char16 c : std::u16string(u"Drums"))
        editor->onKeyDown(UKeyCode(c, 0, 0));
    // Return ends the edit, but the editor is still inside its own key handler here. Removing it
    // is left to the controller's next idle.
    editor->onKeyDown(UKeyCode(0, UKeyCode::kReturn, 0));
    // The editor goes later, never inside its own notice.
    EXPECT_EQ(sw->getEditControl(), editor);
    controller().idle();
    EXPECT_EQ(sw->getEditControl(), nullptr);
    EXPECT_EQ(sw->countSubViews(), 0);
    // The name has to reach both the title and the text value. Without the initial selection the
    // typed letters would join "Bus" instead of replacing it.
    EXPECT_EQ(ControlTesting::utf8(sw->getTitle()), "Drums");
    EXPECT_EQ(ControlTesting::utf8(text->getString()), "Drums");
}

TEST_F(TextSwitchTest, ACopyHoldsItsOwnTextValueAndNoEditor)
{
    auto* sw = add(new UTextSwitch(Rect(10, 10, 110, 30), nullptr, u"Aux", UTextSwitch::kEdit, nullptr));
    sw->setTextOffset(Point(2, 3));
    // The editor is opened before cloning, so the copy is taken while the original has a child
    // view that must not be carried over.
    controller().setDoubleClickState(2);
    sw->onMouseDown(Point(5, 5));
    ASSERT_NE(sw->getEditControl(), nullptr);
    auto* copy = static_cast<UTextSwitch*>(sw->clone());
    EXPECT_EQ(copy->getEditControl(), nullptr);
    EXPECT_EQ(copy->countSubViews(), 0);
    // Both switches answer with the same text value, whereas the editor belongs to the original
    // alone.
    EXPECT_EQ(copy->getTextValue(), sw->getTextValue());
    EXPECT_EQ(copy->getTextOffset(), Point(2, 3));
    EXPECT_EQ(copy->getTitle(), u"Aux");
    // The copy was never added to the window or the list, so it is released by hand.
    copy->releaseRef();
    // The original with its editor open goes cleanly (TearDown).
}

// ----------------------------------------------------------- state text

TEST_F(TextSwitchTest, AStateTextSwitchShowsTheTextOfItsState)
{
    UDIBitmap* strip = new UDIBitmap(UPoint(60, 80), 24);
    struct Case
    {
        const char* what;
        int32 style;
        int32 number;
        bool pressed;
        bool enabled;
        int32 shown; // 1 active, 0 inactive, -1 none
    };
    // In mode 1 a press swaps the text just as it swaps the state, so value 1 held shows the
    // inactive one. Style 0x401 has mode 1 in its low byte, yet the extra bit 0x400 is enough to
    // suppress both texts.
    const std::vector<Case> cases = {
        {"onoff on", 1, 1, false, true, 1},
        {"onoff off", 1, 0, false, true, 0},
        {"onoff off pressed", 1, 0, true, true, 1},
        {"onoff on pressed", 1, 1, true, true, 0},
        {"push idle", 0, 0, false, true, 0},
        {"push pressed", 0, 0, true, true, 1},
        {"button pressed", 4, 0, true, true, 1},
        {"a style bit above the mode byte: no text", 0x401, 1, false, true, -1},
        {"another mode: no text", 3, 1, false, true, -1},
        {"disabled: no text", 1, 1, false, false, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UIntValue* v = newValue();
        auto* sw = add(new UStateTextSwitch(Rect(10, 10, 70, 30), strip, u"OFF", u"ON", v, c.style));
        v->setValue(c.number);
        v->setEnabled(c.enabled);
        sw->setHilite(c.pressed);
        // Asks for the choice of text directly, so the strip's pixels do not matter and are left
        // unpainted.
        EXPECT_EQ(sw->getShownText(), c.shown);
        sw->setHilite(false);
    }
    strip->releaseRef();
}

TEST_F(TextSwitchTest, AStateTextSwitchDrawsItsTextInItsRectangleOverTheStrip)
{
    UDIBitmap* strip = new UDIBitmap(UPoint(80, 80), 24);
    // A plain white strip adds no ink of its own, as the empty result at the end of this test
    // confirms, so any ink is text.
    strip->fill(UColor(uint32(0xFFFFFF)));
    UIntValue* v = newValue();
    auto* sw = add(new UStateTextSwitch(Rect(10, 10, 90, 30), strip, u"OFF", u"ON", v, 1));
    EXPECT_EQ(sw->getTextRect(), URect(0, 0, 80, 20));
    EXPECT_EQ(sw->getActiveFont().getColor(), UColor(0));
    // Moves the text to the right half, so ink left of 40 would mean the rectangle is ignored.
    sw->setTextRect(URect(40, 0, 80, 20));
    drawOnPaper(sw);
    const Rect off = ink(sw);
    ASSERT_FALSE(off.isEmpty());
    EXPECT_GE(off.left, 40);
    v->setValue(1);
    drawOnPaper(sw);
    EXPECT_NE(ink(sw), off); // the other text
    sw->setStyle(0x401);
    drawOnPaper(sw);
    EXPECT_TRUE(ink(sw).isEmpty());
    strip->releaseRef();
}

TEST_F(TextSwitchTest, TheTextSwitchesLookAsReviewed)
{
    scheme.setColorEntry("rolloverButton", UColor(uint32(0xF0C060)));
    // The gaps between the switches are part of the compared picture, so the buffer needs a known
    // background first.
    window->getBackBuffer()->fill(ControlTesting::kPaper);
    constexpr int32 roll = USwitchBase::kRollover;
    struct Case
    {
        const char16* title;
        int32 style;
        int32 number;
        bool pressed, hovered, enabled;
    };
    const std::vector<Case> cases = {
        {u"Push", 0, 0, false, false, true},
        {u"Push pressed", 0, 0, true, false, true},
        {u"Onoff off", 1, 0, false, false, true},
        {u"Onoff on", 1, 1, false, false, true},
        {u"Onoff off pressed", 1, 0, true, false, true},
        {u"Off mode", 3, 1, false, false, true},
        {u"Rollover", roll, 0, false, false, true},
        {u"Rollover hovered", roll, 0, false, true, true},
        {u"Rollover on", roll | 1, 1, false, false, true},
        {u"Nodraw", USwitchBase::kNoDraw, 0, false, false, true},
        {u"Disabled", 1, 1, false, false, false},
        {u"Disabled off", 1, 0, false, false, false},
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const Case& c = cases[i];
        // Lays the switches out in two columns with 6 pixel gaps. Row i = 3 lands at left 6 + 156
        // = 162 and top 6 + 30 = 36. Changing the order or number of rows changes the reference
        // picture.
        const int32 left = 6 + int32(i % 2) * 156, top = 6 + int32(i / 2) * 30;
        UIntValue* v = newValue();
        auto* sw = add(new UTextSwitch(Rect(left, top, left + 150, top + 24), nullptr, c.title, c.style, v));
        v->setValue(c.number);
        v->setEnabled(c.enabled);
        sw->setHilite(c.pressed);
        sw->setHighlight(c.hovered);
        sw->draw(Rect(0, 0, sw->getWidth(), sw->getHeight()));
        sw->setHilite(false);
    }
    Platform::Image picture;
    ASSERT_TRUE(window->getBackBuffer()->toImage(picture));
    // An empty string means the picture matches the stored reference; otherwise it holds the
    // message to print.
    const std::string problem =
        QuivraTesting::compareWithReference(picture, QUIVRA_GUI_TEST_DATA, "textswitches");
    EXPECT_TRUE(problem.empty()) << problem;
}

} // namespace textswitchtest
