/*
 * Checks where a label puts its frame and its text, when it asks to be redrawn, and how its
 * blinking variant follows the clock. Geometry is compared with sizes measured in the label's own
 * font, redraws are counted by a subclass that intercepts invalidRect, and drawing is judged by
 * the pixels left in the window's back buffer. Blinking moves only when the controller runs its
 * idle pass, so those tests set the fake time first and call idle() after it. A label taken out of
 * the window is released by the test, one left there is not.
 */
#include "gui/controls/ulabel.h"

#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/graphics/surface.h"

#include "controltracking.h"

#include <gtest/gtest.h>

#include <memory>

using Veltraxon::Rect;

namespace
{

using ControlTesting::fakeClock;
using ControlTesting::fakeNow;

// A label that counts the invalidations asked of it.
template <class Label>
struct Counting : Label
{
    using Label::Label;
    bool invalidRect(const Rect& r) override
    {
        ++invalidations;
        return Label::invalidRect(r);
    }
    int32 invalidations = 0;
};

// The fitted size of a title in the label's own font: its width plus one
// pixel each side, and its height.
Rect fittedSize(ULabel& label, const char16* title)
{
    Rect r;
    // A copy of the label's current font, so the measurement stays right after setFont.
    UFont font(label.getFont());
    font.getStringRect(title, r);
    return Rect(0, 0, r.getWidth() + 2, r.getHeight());
}

class LabelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, 300, 200), u"labels");
        window->show();
        fakeNow = 1000;
        // Keeps the clock that was installed before, for TearDown to put back.
        oldClock = UController::setClock(fakeClock);
    }
    void TearDown() override
    {
        UController::setClock(oldClock);
        window->hide();
        window->releaseRef();
        UPlatformDisplay::set(nullptr);
    }

    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    UController::Clock oldClock = nullptr;
};

// ------------------------------------------------------------------ fitting

TEST_F(LabelTest, FittingMovesTheEdgesTheAlignmentNames)
{
    struct Case
    {
        const char* what;
        int32 alignment;
        int32 fitFlags;
    };
    // A case without a top or bottom flag is centred vertically, and one without left or right is
    // centred horizontally. That is why the "middle" case names only the left edge.
    const Case cases[] = {
        {"left keeps the left edge", ULabel::kAlignLeft, ULabel::kFitWidth},
        {"right keeps the right edge", ULabel::kAlignRight, ULabel::kFitWidth},
        {"centred stays centred", ULabel::kAlignCenter, ULabel::kFitWidth},
        {"top keeps the top", ULabel::kAlignTop, ULabel::kFitHeight},
        {"bottom keeps the bottom", ULabel::kAlignBottom, ULabel::kFitHeight},
        {"middle stays in the middle", ULabel::kAlignLeft, ULabel::kFitHeight},
        {"both at once", ULabel::kAlignRight | ULabel::kAlignBottom, ULabel::kFitWidth | ULabel::kFitHeight},
    };
    const Rect start(100, 40, 200, 140);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* label = new ULabel(start, u"Fitted text", c.alignment, c.fitFlags);
        window->addView(label);
        // Measured after the label is made, since it needs the label's font. The frame is already
        // fitted by then: the constructor does it, without any setTitle.
        const Rect size = fittedSize(*label, u"Fitted text");
        const Rect f = label->getFrameRect();
        if (c.fitFlags & ULabel::kFitWidth)
        {
            EXPECT_EQ(f.getWidth(), size.getWidth());
            if (c.alignment & ULabel::kAlignLeft)
            {
                EXPECT_EQ(f.left, start.left);
            }
            if (c.alignment & ULabel::kAlignRight)
            {
                EXPECT_EQ(f.right, start.right);
            }
            // Neither horizontal flag is set. A text 60 wide in the frame from 100 to 200 starts
            // at 100 + (100 - 60) / 2 = 120, leaving 20 on both sides.
            if (!(c.alignment & 0x3))
            {
                EXPECT_EQ(f.left, start.left + (start.getWidth() - size.getWidth()) / 2);
            }
        }
        else
            EXPECT_EQ(f.getWidth(), start.getWidth());
        if (c.fitFlags & ULabel::kFitHeight)
        {
            EXPECT_EQ(f.getHeight(), size.getHeight());
            if (c.alignment & ULabel::kAlignTop)
            {
                EXPECT_EQ(f.top, start.top);
            }
            if (c.alignment & ULabel::kAlignBottom)
            {
                EXPECT_EQ(f.bottom, start.bottom);
            }
            // Neither vertical flag is set. For a text 16 high between 40 and 140 the top is (40 +
            // 140 - 16) / 2 = 82.
            if (!(c.alignment & 0x30))
            {
                EXPECT_EQ(f.top, (start.top + start.bottom - size.getHeight()) / 2);
            }
        }
        else
            EXPECT_EQ(f.getHeight(), start.getHeight());
        // The next case puts its label at the same place, so this one leaves the window before it
        // is released.
        window->removeView(label);
        label->releaseRef();
    }
}

TEST_F(LabelTest, AnEmptyTitleKeepsTheFrame)
{
    for (int32 fit : {ULabel::kFitWidth, ULabel::kFitHeight, ULabel::kFitWidth | ULabel::kFitHeight})
    {
        SCOPED_TRACE(fit);
        // This label never enters a window, so the pointer's deleter drops the reference; a plain
        // delete would go round the reference count.
        std::unique_ptr<ULabel, void (*)(ULabel*)> label(new ULabel(Rect(10, 10, 90, 30), nullptr, 1, fit),
                                                         [](ULabel* l) { l->releaseRef(); });
        EXPECT_EQ(label->getFrameRect(), Rect(10, 10, 90, 30));
        // The first check covers a null title given to the constructor, this one an empty title
        // set later. Neither may shrink the frame to nothing.
        label->setTitle(u"");
        EXPECT_EQ(label->getFrameRect(), Rect(10, 10, 90, 30));
    }
}

TEST_F(LabelTest, ARightAlignedFittingLabelGrowsAndShrinksAtItsLeft)
{
    auto* label = new ULabel(Rect(50, 10, 250, 30), u"ab", ULabel::kAlignRight, ULabel::kFitWidth);
    window->addView(label);
    // The order matters: the label first grows, then shrinks, then grows again, and the right edge
    // has to stay at 250 each time, with the width following at the left.
    for (const char16* title : {u"a much longer title", u"x", u"middle one"})
    {
        label->setTitle(title);
        EXPECT_EQ(label->getFrameRect().right, 250);
        EXPECT_EQ(label->getFrameRect().getWidth(), fittedSize(*label, title).getWidth());
    }
    // A new font fits again.
    UFont bigger(label->getFont(), 24);
    const int32 before = label->getFrameRect().getWidth();
    label->setFont(bigger);
    EXPECT_GT(label->getFrameRect().getWidth(), before);
    EXPECT_EQ(label->getFrameRect().right, 250);
}

TEST_F(LabelTest, OnlyAChangedTitleInvalidates)
{
    auto* label = new Counting<ULabel>(Rect(10, 10, 100, 30), u"same");
    window->addView(label);
    // Drops what adding the label to the window may have counted.
    label->invalidations = 0;
    // The same characters from another literal: setTitle has to compare the text and leave the
    // label alone when nothing differs.
    label->setTitle(u"same");
    EXPECT_EQ(label->invalidations, 0);
    label->setTitle(u"other");
    EXPECT_GT(label->invalidations, 0);
    EXPECT_TRUE(label->getText() == u"other");
}

TEST_F(LabelTest, ASizeChangeInvalidatesWhenTheTextMoves)
{
    struct Case
    {
        int32 alignment;
        bool widthChange;
        bool invalidated;
    };
    // What matters is whether the text moves along the changed direction. Left-aligned text stays
    // put when the width grows, but top-aligned text without a horizontal flag is centred, so it
    // moves: the middle goes from 55 to 75 as the right edge goes from 100 to 140. In the same way
    // a left-aligned label is centred vertically and moves when the height grows.
    const Case cases[] = {
        {ULabel::kAlignLeft, true, false},   {ULabel::kAlignRight, true, true},
        {ULabel::kAlignTop, true, true},     {ULabel::kAlignLeft | ULabel::kAlignTop, true, false},
        {ULabel::kAlignLeft, false, true},   {ULabel::kAlignBottom, false, true},
        {ULabel::kAlignTop, false, false},   {ULabel::kAlignCenter, true, true},
        {ULabel::kAlignCenter, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.alignment << (c.widthChange ? " width" : " height"));
        auto* label = new Counting<ULabel>(Rect(10, 10, 100, 30), u"text", c.alignment);
        window->addView(label);
        // Brings the window up to date first, so the counter then sees only what the size change
        // causes.
        window->updateNow(true);
        label->invalidations = 0;
        const Rect grown = c.widthChange ? Rect(10, 10, 140, 30) : Rect(10, 10, 100, 50);
        label->setFrameRect(grown, false);
        EXPECT_EQ(label->invalidations > 0, c.invalidated);
        window->removeView(label);
        label->releaseRef();
    }
}

// ------------------------------------------------------------------ drawing

TEST_F(LabelTest, TheTitleIsDrawnWhereTheAlignmentPutsIt)
{
    // The label is drawn straight into this buffer by the test, so no window update is needed
    // before the pixels are read.
    Platform::Surface* surface = window->getBackBuffer();
    // Which thirds of the label hold ink.
    auto inkIn = [&](ULabel* label, int32 from, int32 to)
    {
        // Counts the pixels that are not white between two offsets from the label's left edge, the
        // second one excluded. The mask ignores the top byte, so only the colour decides.
        int n = 0;
        const Rect f = label->getFrameRect();
        for (int32 y = f.top; y < f.bottom; ++y)
            for (int32 x = f.left + from; x < f.left + to; ++x)
                if ((surface->getPixel(x, y) & 0xFFFFFF) != 0xFFFFFF) ++n;
        return n;
    };
    struct Case
    {
        int32 alignment;
        bool left, middle, right;
    };
    for (const Case& c :
         {Case{ULabel::kAlignLeft, true, false, false}, Case{ULabel::kAlignCenter, false, true, false},
          Case{ULabel::kAlignRight, false, false, true}})
    {
        SCOPED_TRACE(c.alignment);
        // The text is narrow enough to lie within one third of 80 pixels, so each alignment leaves
        // ink in just one of them.
        auto* label = new ULabel(Rect(0, 0, 240, 20), u"ii", c.alignment);
        window->addView(label);
        // Wipes the ink of the previous case, which would otherwise be counted again.
        surface->fill(0xFFFFFFFF);
        label->draw(Rect(0, 0, 240, 20));
        EXPECT_EQ(inkIn(label, 0, 80) > 0, c.left);
        EXPECT_EQ(inkIn(label, 80, 160) > 0, c.middle);
        EXPECT_EQ(inkIn(label, 160, 240) > 0, c.right);
        window->removeView(label);
        label->releaseRef();
    }
}

// ------------------------------------------------------------------ blinking

TEST_F(LabelTest, ABlinkingLabelIsHiddenInTheFirstHalfOfEveryPeriod)
{
    auto* label = new UBlinkLabel(Rect(10, 10, 100, 30), u"blink");
    window->addView(label);
    EXPECT_FALSE(label->isBlinking());
    EXPECT_EQ(label->getBlinkPeriod(), 500);
    // setBlinking answers whether the state changed, so the second call is false.
    EXPECT_TRUE(label->setBlinking(true));
    EXPECT_FALSE(label->setBlinking(true));
    EXPECT_TRUE(UController::instance().isIdleClient(label));
    struct Case
    {
        int64 time;
        bool visible;
    };
    // With a period of 500 the label is hidden while the time into the period is 0 to 250 and
    // visible from 251 to 499: 1250 is still hidden, 1251 is not. Blinking starts at 1000, a
    // multiple of the period, so the rows hold whether time is counted from zero or from the
    // start.
    const Case cases[] = {{1000, false}, {1001, false}, {1250, false}, {1251, true}, {1499, true},
                          {1500, false}, {1750, false}, {1751, true},  {2000, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.time);
        fakeNow = c.time;
        // The label changes only on an idle pass; setting the time alone does nothing.
        UController::instance().idle();
        EXPECT_EQ(label->isVisible(), c.visible);
    }
    // Other messages are not the label's.
    FMessage other("Timer");
    EXPECT_FALSE(label->notify(other));
}

TEST_F(LabelTest, SwitchingBlinkingOffShowsTheLabelAndStopsTheIdleMessages)
{
    auto* label = new UBlinkLabel(Rect(10, 10, 100, 30), u"blink");
    window->addView(label);
    label->setBlinking(true);
    fakeNow = 1100;
    UController::instance().idle();
    // 1100 is 100 into the period, so the label is hidden. The test stops here if it is not,
    // because the checks below would then prove nothing.
    ASSERT_FALSE(label->isVisible());
    EXPECT_TRUE(label->setBlinking(false));
    EXPECT_FALSE(label->setBlinking(false));
    EXPECT_TRUE(label->isVisible());
    EXPECT_FALSE(UController::instance().isIdleClient(label));
    // The time is still in the hidden half, so a label that was still blinking would vanish again
    // on this pass.
    UController::instance().idle();
    EXPECT_TRUE(label->isVisible());

    // A blinking label that goes leaves the idle list.
    auto* going = new UBlinkLabel(Rect(10, 40, 100, 60), u"going");
    going->setBlinking(true);
    // This label was never added to the window, so the release ends it. The idle pass below must
    // no longer reach it.
    going->releaseRef();
    EXPECT_FALSE(UController::instance().isIdleClient(going));
    UController::instance().idle();
}

TEST_F(LabelTest, BothLabelsAnswerAsALabelAndCopyAsOne)
{
    auto* plain = new ULabel(Rect(10, 10, 100, 30), u"plain", ULabel::kAlignRight, 0);
    auto* blinking = new UBlinkLabel(Rect(10, 40, 100, 60), u"blink", ULabel::kAlignBottom, 0);
    blinking->setToolTip(u"tip");
    blinking->setBlinking(true);
    // The cast gives both entries the same type, which a braced list in a range loop needs.
    for (ULabel* label : {plain, static_cast<ULabel*>(blinking)})
    {
        // The blinking label also reports the plain class name, and its clone is a plain ULabel.
        // The copy takes over frame, text, alignment and font size but not the blinking, so it
        // must not be on the idle list even when its original is.
        EXPECT_STREQ(label->className(), "ULabel");
        for (const char* name : {"ULabel", "UView", "CmObject"})
            EXPECT_TRUE(label->isA(name)) << name;
        auto* copy = static_cast<ULabel*>(label->clone());
        EXPECT_STREQ(copy->className(), "ULabel");
        EXPECT_EQ(dynamic_cast<UBlinkLabel*>(copy), nullptr);
        EXPECT_EQ(copy->getFrameRect(), label->getFrameRect());
        EXPECT_EQ(std::u16string(copy->getText().text16()), std::u16string(label->getText().text16()));
        EXPECT_EQ(copy->getAlignment(), label->getAlignment());
        EXPECT_EQ(copy->getFont().getSize(), label->getFont().getSize());
        EXPECT_FALSE(UController::instance().isIdleClient(copy));
        copy->releaseRef();
    }
    plain->releaseRef();
    blinking->releaseRef();
}

} // namespace
