/*
 * Checks a scroll view around a content view: the client's place inside frame, header and bars,
 * the scroll ranges, and what is redrawn on a scroll. A changed scroll value notifies the view,
 * which moves the content the other way, shifts the pixels it can keep and draws the uncovered
 * strip. Without immediate notices this waits for an idle call or a flush. Many drawing tests
 * compare a scrolled picture with a full redraw, so the content paints colours that depend on its
 * own coordinates.
 */
#include "gui/views/uscrollview.h"

#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/values/uvalue.h"
#include "gui/controls/ubitmapscrollbar.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/udelegatingscheme.h"
#include "gui/text/utextdisplay.h"
#include "gui/views/uscrollbar.h"

#include "scrolltesting.h"

#include <cstring>
#include <vector>

using Platform::DisplayEventKind;
using ScrollTesting::fakeNow;
using ScrollTesting::IdleScript;
using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// Content that paints a pattern of its own coordinates and notes what it was
// asked to draw.
class Pattern : public UView
{
public:
    explicit Pattern(const Rect& frame) : UView(frame) {}
    bool draw(const Rect& update) override
    {
        updates.push_back(URect(update));
        UDrawPort port(this);
        // Tiles start at a multiple of 10 at or before the update's edge, so a tile has the same
        // colour whichever part is asked for. Red steps by 70 and green by 30 per tile, modulo
        // 256, and both repeat after 1280 pixels. Within the contents used here a tile at the
        // wrong place therefore shows a wrong colour.
        for (int32 y = update.top / 10 * 10; y < update.bottom; y += 10)
            for (int32 x = update.left / 10 * 10; x < update.right; x += 10)
            {
                port.setBrush(UBrush(UColor(uint32(((x * 7) & 0xFF) << 16 | ((y * 3) & 0xFF) << 8 | 0x40))));
                port.fillRect(Rect(x, y, x + 10, y + 10));
            }
        return true;
    }
    bool notify(FMessage& message) override
    {
        messages.push_back(message.getName());
        // False leaves the message unhandled, so the sender goes on as it would without this
        // content.
        return false;
    }
    std::vector<URect> updates;
    std::vector<std::string> messages;
};

// A scroll view that notes the messages it is offered.
class NotingScrollView : public UScrollView
{
public:
    using UScrollView::UScrollView;
    bool notify(FMessage& message) override
    {
        // Noted before the base class sees it, so messages that the scroll view refuses are listed
        // too.
        heard.push_back(message.getName());
        return UScrollView::notify(message);
    }
    std::vector<std::string> heard;
};

class ScrollViewTest : public ScrollTesting::ScrollFixture
{
protected:
    UScrollView* add(UScrollView* view)
    {
        window->addView(view);
        return view;
    }
    UScrollValue* vertical(UScrollView* view)
    {
        // The cast is unchecked and relies on the view holding a UScrollValue for each axis.
        return static_cast<UScrollValue*>(view->getScrollValue(true));
    }
    UScrollValue* horizontal(UScrollView* view)
    {
        return static_cast<UScrollValue*>(view->getScrollValue(false));
    }
    // Measures from the highest top to the lowest bottom, so a gap between two updates counts as
    // covered. With no updates the start values would overflow in the subtraction, hence the
    // separate 0.
    int32 coveredHeight(const std::vector<URect>& updates)
    {
        int32 top = INT32_MAX, bottom = INT32_MIN;
        for (const URect& r : updates)
        {
            top = std::min(top, r.top);
            bottom = std::max(bottom, r.bottom);
        }
        return updates.empty() ? 0 : bottom - top;
    }
};

// The frame (2 px) or border (1 px) keeps its room inside the view once the
// view is added and resized: the client lies inside it, never over it.
TEST_F(ScrollViewTest, TheFrameOrBorderKeepsItsRoomWhenTheViewIsAddedAndResized)
{
    struct Case
    {
        const char* name;
        uint64 style;
        int32 border;
    };
    const Case cases[] = {
        {"frame", UScrollView::kFrame, 2},
        {"border", UScrollView::kBorder, 1},
        {"frame wins", UScrollView::kFrame | UScrollView::kBorder, 2},
        {"neither", 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* view = add(new UScrollView(URect(10, 10, 210, 110), nullptr, c.style, 0));
        for (const URect& frame : {URect(10, 10, 210, 110), URect(10, 10, 250, 140)})
        {
            // The same frame first, then a larger one, since the room must survive both. For the
            // frame style the inner rectangle goes from (2, 2, 198, 98) to (2, 2, 238, 128); with
            // both styles set the room is 2 and not 3.
            view->setFrameRect(frame, false);
            const URect expected(c.border, c.border, frame.getWidth() - c.border,
                                 frame.getHeight() - c.border);
            EXPECT_EQ(view->getSizeRect(), expected) << frame.getWidth();
            const URect client = view->getClient()->getFrameRect();
            EXPECT_EQ(client.getWidth(), expected.getWidth());
            EXPECT_EQ(client.getHeight(), expected.getHeight());
        }
        window->removeView(view);
        view->releaseRef();
    }
}

// The frame's lines run around the whole view, outside the client, and a
// redraw of a part draws no lines at that part's edges.
TEST_F(ScrollViewTest, TheFrameIsDrawnAroundTheWholeViewAndNotAtAPartsEdges)
{
    auto* view = add(new UScrollView(URect(10, 10, 210, 110), nullptr, UScrollView::kFrame, 0));
    window->drawNow(true);
    Platform::Surface* pixels = window->getBackBuffer();
    ASSERT_NE(pixels, nullptr);
    const auto all = [&]
    {
        // Drawing may still be pending on the surface, so it is flushed before pixels are read.
        // The area reaches ten pixels past the view, so stray lines outside it are caught too.
        pixels->flush();
        std::vector<uint32_t> out;
        for (int32 y = 0; y < 120; ++y)
            for (int32 x = 0; x < 220; ++x)
                out.push_back(pixels->getPixel(x, y));
        return out;
    };
    pixels->flush();
    const uint32_t line = pixels->getPixel(10, 10), client = pixels->getPixel(100, 50);
    EXPECT_NE(line, client);
    // The ends of the lines are left out of both loops, because other sides meet there. The client
    // begins at 12, ten for the view's place plus two for the frame.
    for (int32 y = 10; y < 109; ++y)
        EXPECT_EQ(pixels->getPixel(10, y), line) << "the frame's left line at " << y;
    for (int32 x = 10; x < 208; ++x)
        EXPECT_EQ(pixels->getPixel(x, 10), line) << "the frame's top line at " << x;
    for (int32 y = 12; y < 108; ++y)
        EXPECT_EQ(pixels->getPixel(12, y), client) << "the client inside the frame at " << y;

    const std::vector<uint32_t> whole = all();
    // This part lies well inside the client. A frame drawn around the update instead of around the
    // view would leave lines here and change the picture.
    view->invalidRect(Rect(50, 30, 100, 60));
    window->drawNow(true);
    EXPECT_TRUE(whole == all()) << "a part's redraw drew frame lines at its edges";
}

// Every line of a frame or border is drawn, around the whole view, and the
// content only inside them: moved in by the lines' room, or, with the content
// under the frame, where an unframed view in the same place shows it (the
// lines hide its outer pixels), scrolled alike and with the same range.
TEST_F(ScrollViewTest, TheFrameLinesAreAllDrawnWithTheContentInsideThem)
{
    struct Case
    {
        const char* name;
        uint64 style;
        int32 border;
        bool under;
    };
    const Case cases[] = {
        {"frame", UScrollView::kFrame, 2, false},
        {"border", UScrollView::kBorder, 1, false},
        {"content under the frame", UScrollView::kFrame, 2, true},
        {"content under the border", UScrollView::kBorder, 1, true},
    };
    constexpr int32 kWidth = 100, kHeight = 80;
    // A background no line is drawn in.
    window->setBackgroundBrush(UBrush(UColor(uint32(0x00FF00))));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The lines alone, an unframed view of the content, and the view.
        auto* bare = add(new UScrollView(URect(10, 10, 10 + kWidth, 10 + kHeight), nullptr, c.style, 0));
        auto* plain = add(new UScrollView(URect(10, 100, 10 + kWidth, 100 + kHeight),
                                          new Pattern(URect(0, 0, 300, 300)), 0, 0));
        auto* framed = add(new UScrollView(URect(150, 100, 150 + kWidth, 100 + kHeight),
                                           new Pattern(URect(0, 0, 300, 300)), c.style, 0));
        framed->setContentUnderFrame(c.under);
        EXPECT_EQ(framed->isContentUnderFrame(), c.under);
        const int32 b = c.border;
        const auto compare = [&](const char* when)
        {
            window->drawNow(true);
            Platform::Surface* pixels = window->getBackBuffer();
            ASSERT_NE(pixels, nullptr);
            pixels->flush();
            const uint32_t outside = pixels->getPixel(5, 5);
            int32 wrongLines = 0, wrongContent = 0, linesDrawn = 0;
            for (int32 y = 0; y < kHeight; ++y)
                for (int32 x = 0; x < kWidth; ++x)
                {
                    const uint32_t shown = pixels->getPixel(150 + x, 100 + y);
                    // Within the border's width of an edge the framed view must match the bare
                    // one; further in it must match the plain one. Content that isn't under the
                    // frame starts b pixels in, so its pixel (x, y) is the plain view's (x - b, y
                    // - b).
                    if (x < b || y < b || x >= kWidth - b || y >= kHeight - b)
                    {
                        const uint32_t line = pixels->getPixel(10 + x, 10 + y);
                        wrongLines += shown != line;
                        // Each side's outer line, but for the pixels by the
                        // corners, where the scheme's lines end.
                        const bool side = ((y == 0 || y == kHeight - 1) && x >= 2 && x < kWidth - 2) ||
                                          ((x == 0 || x == kWidth - 1) && y >= 2 && y < kHeight - 2);
                        linesDrawn += side && line != outside;
                        continue;
                    }
                    const int32 dx = c.under ? x : x - b, dy = c.under ? y : y - b;
                    wrongContent += shown != pixels->getPixel(10 + dx, 100 + dy);
                }
            EXPECT_EQ(wrongLines, 0) << when << ": pixels of the lines drawn over";
            EXPECT_EQ(wrongContent, 0) << when << ": pixels of the content out of place";
            // The lines themselves are there, on every side.
            EXPECT_EQ(linesDrawn, 2 * (kWidth - 4) + 2 * (kHeight - 4)) << when;
        };
        compare("shown");
        if (c.under)
        {
            // Coordinates start inside the border, so a client that covers the whole view begins
            // at -b and is still 100 by 80. That gives it the plain view's ranges, 300 - 100 = 200
            // across and 300 - 80 = 220 down.
            EXPECT_EQ(framed->getClient()->getFrameRect(), URect(-b, -b, kWidth - b, kHeight - b));
            plain->adjustScrollRanges();
            framed->adjustScrollRanges();
            EXPECT_EQ(vertical(framed)->getMax(), vertical(plain)->getMax());
            EXPECT_EQ(horizontal(framed)->getMax(), horizontal(plain)->getMax());
        }
        for (UScrollView* view : {plain, framed})
            view->scrollTo(30, 47);
        FDependencies::instance()->flushDeferred();
        compare("scrolled");
        for (UScrollView* view : {bare, plain, framed})
        {
            window->removeView(view);
            view->releaseRef();
        }
    }
    // With a header the client keeps the room, lined up with the header.
    auto* headed =
        add(new UScrollView(URect(10, 10, 10 + kWidth, 10 + kHeight), new Pattern(URect(0, 0, 300, 300)),
                            UScrollView::kFrame | UScrollView::kHeader, 16));
    const URect inside = headed->getClient()->getFrameRect();
    headed->setContentUnderFrame(true);
    EXPECT_EQ(headed->getClient()->getFrameRect(), inside);
    // The frame takes 4 pixels from both sizes and the header 16 from the top, so the client is 96
    // wide and ends at 76.
    EXPECT_EQ(inside, URect(0, 16, kWidth - 4, kHeight - 4));
    window->removeView(headed);
    headed->releaseRef();
}

// Content of 250 in a client of 100 leaves 150 pixels to scroll. In steps of 20 that is 7.5,
// raised to 8 so that the last part can still be reached, and the extent is 100 / 20 = 5. An owned
// axis is left as it was, with no extent set, while the other axis is still worked out.
TEST_F(ScrollViewTest, RangesFollowTheClientTheContentAndTheStep)
{
    struct Case
    {
        const char* name;
        uint64 style;
        int32 step;
        int32 line, page, extent, max; // vertical
        int32 hMax;                    // content 250 wide as well
    };
    const Case cases[] = {
        {"step 20", 0, 20, 1, 5, 5, 8, 8},
        {"no step", 0, 0, 20, 90, 100, 150, 150},
        {"step 1", 0, 1, 1, 90, 100, 150, 150},
        {"an owned vertical range stays", UScrollView::kOwnVerticalRange, 0, 0, 0, -1, 0, 150},
        {"an owned horizontal range stays", UScrollView::kOwnHorizontalRange, 0, 20, 90, 100, 150, 0},
    };
    for (const Case& c : cases)
    {
        UScrollView view(Rect(0, 0, 100, 100), new Pattern(Rect(0, 0, 250, 250)), c.style, 0);
        view.setSteps(c.step, c.step);
        UScrollValue* v = vertical(&view);
        EXPECT_EQ(v->getLineStep(), c.line) << c.name;
        EXPECT_EQ(v->getPageStep(), c.page) << c.name;
        EXPECT_EQ(v->getVisible(), c.extent) << c.name;
        EXPECT_EQ(v->getMax(), c.max) << c.name;
        EXPECT_EQ(horizontal(&view)->getMax(), c.hMax) << c.name;
    }
    // Content smaller than the client: nothing to scroll, extent the content.
    UScrollView small(Rect(0, 0, 100, 100), new Pattern(Rect(0, 0, 40, 40)), 0, 0);
    EXPECT_EQ(vertical(&small)->getMax(), 0);
    EXPECT_EQ(vertical(&small)->getVisible(), 40);
}

TEST_F(ScrollViewTest, AnAutomaticBarComesBeyondSixteenPixelsAndGoesWhenTheContentFits)
{
    auto* content = new Pattern(Rect(0, 0, 100, 50));
    UScrollView* view =
        add(new UScrollView(Rect(0, 0, 100, 100), content, UScrollView::kAutoHorizontalBar, 0));
    // The frame is changed through the client, as that is how the scroll view learns of a new
    // content size. The left edge is kept, so widening scrolled content doesn't scroll it back.
    auto widen = [&](int32 width)
    {
        view->getClient()->setChildFrame(
            content, Rect(content->getFrameRect().left, 0, content->getFrameRect().left + width, 50), false);
    };
    const struct
    {
        // Coming and going have different limits: 116 is 16 too wide and brings no bar, 117 does,
        // 110 keeps the bar it finds, and 100 fits and removes it. The order of the steps matters,
        // since 110 alone would show none.
        int32 width;
        bool bar;
    } steps[] = {{100, false}, {101, false}, {116, false}, {117, true}, {110, true}, {100, false}};
    for (const auto& s : steps)
    {
        widen(s.width);
        EXPECT_EQ(view->getScrollBar(false) != nullptr, s.bar) << s.width;
        if (s.width == 117)
        {
            EXPECT_EQ(view->getClient()->getHeight(), 100 - 15);
            horizontal(view)->setValue(10);
            // This value doesn't notify at once, so the content moves when the idle call delivers
            // the notice.
            UController::instance().idle();
            EXPECT_EQ(content->getFrameRect().left, -10);
        }
    }
    // Gone again: back at 0, the client whole.
    EXPECT_EQ(horizontal(view)->getValue(), 0);
    EXPECT_EQ(content->getFrameRect().left, 0);
    EXPECT_EQ(view->getClient()->getHeight(), 100);
}

// One unit is a step of 20 pixels, so 180 of the client's 200 rows can be moved and the bottom 20
// must be drawn.
TEST_F(ScrollViewTest, AOneLineScrollMovesPixelsAndDrawsOnlyTheStripLikeAFullRedraw)
{
    auto* content = new Pattern(Rect(0, 0, 200, 1000));
    UScrollView* view = add(new UScrollView(Rect(0, 0, 200, 200), content, 0, 0));
    view->setSteps(0, 20);
    window->drawNow(true);
    // Forgets the first full draw, which would otherwise count as part of the scroll.
    content->updates.clear();
    UScrollValue* v = vertical(view);
    v->setImmediateNotify(true);
    v->setValue(1);
    EXPECT_EQ(content->getFrameRect().top, -20);
    // Only the uncovered strip at the bottom was drawn.
    EXPECT_EQ(coveredHeight(content->updates), 20);

    // Taken before the view is invalidated, as it must hold the moved pixels and not redrawn ones.
    UDIBitmap* scrolled = view->createSnapshot(false, 1, 1);
    view->invalidate();
    window->drawNow(true);
    UDIBitmap* redrawn = view->createSnapshot(false, 1, 1);
    ASSERT_TRUE(scrolled && redrawn);
    ASSERT_EQ(scrolled->getWidth(), redrawn->getWidth());
    ASSERT_EQ(scrolled->getHeight(), redrawn->getHeight());
    // Compares whole rows by their byte length, which is why the sizes are checked first. Each
    // snapshot belongs to the caller and is released below.
    EXPECT_EQ(std::memcmp(scrolled->getPixels(), redrawn->getPixels(),
                          size_t(scrolled->getRowBytes()) * size_t(scrolled->getHeight())),
              0);
    scrolled->releaseRef();
    redrawn->releaseRef();
}

// Content that redraws what it shows as soon as it is moved, as a view does
// whose move changes a setting it draws with.
class RedrawnOnMove : public Pattern
{
public:
    using Pattern::Pattern;
    bool onSize(const Rect& oldContent) override
    {
        // The base class goes first and the visible part is asked for afterwards, at the new
        // place. Without a window there is nothing to draw on.
        UView::onSize(oldContent);
        URect visible;
        if (getWindow() && getVisibleRect(visible)) redrawRect(visible);
        return true;
    }
};

// The content paints itself at its new place during the move. If the pixel copy came after that,
// those pixels would be moved another 20 up.
TEST_F(ScrollViewTest, WhatTheContentDrawsAsItMovesIsNotShiftedAgainByThePixelCopy)
{
    auto* content = new RedrawnOnMove(Rect(0, 0, 200, 1000));
    UScrollView* view = add(new UScrollView(Rect(0, 0, 200, 200), content, 0, 0));
    view->setSteps(0, 20);
    window->drawNow(true);
    UScrollValue* v = vertical(view);
    v->setImmediateNotify(true);
    v->setValue(1);
    ASSERT_EQ(content->getFrameRect().top, -20);

    // The window's pixels, as the screen shows them, against a full redraw.
    Platform::Surface* pixels = window->getBackBuffer();
    ASSERT_NE(pixels, nullptr);
    // One column is enough, because a vertical scroll moves all columns alike and the pattern
    // changes colour every ten rows.
    const auto column = [&]
    {
        pixels->flush();
        std::vector<uint32_t> out;
        for (int32 y = 0; y < 200; ++y)
            out.push_back(pixels->getPixel(5, y));
        return out;
    };
    const std::vector<uint32_t> scrolled = column();
    view->invalidate();
    window->drawNow(true);
    EXPECT_TRUE(scrolled == column()) << "the client shows the content off by the scrolled distance";
}

// Ten steps of 20 pixels move the content by the client's full 200, so no shown pixel can be kept.
// With the style a single step would leave 180 rows to reuse, yet all 200 are drawn.
TEST_F(ScrollViewTest, AJumpOfAWholeClientOrStyle0x800RedrawsTheClient)
{
    const struct
    {
        const char* name;
        uint64 style;
        int32 to;
    } cases[] = {{"a whole client", 0, 10}, {"never moving pixels", UScrollView::kNeverMovePixels, 1}};
    for (const auto& c : cases)
    {
        auto* content = new Pattern(Rect(0, 0, 200, 1000));
        UScrollView* view = add(new UScrollView(Rect(0, 0, 200, 200), content, c.style, 0));
        view->setSteps(0, 20);
        window->drawNow(true);
        content->updates.clear();
        vertical(view)->setImmediateNotify(true);
        vertical(view)->setValue(c.to);
        EXPECT_EQ(coveredHeight(content->updates), 200) << c.name;
        window->removeView(view);
        view->releaseRef();
    }
}

TEST_F(ScrollViewTest, HiddenTheContentMovesWithoutDrawingOrMouseMessages)
{
    CmObject application;
    // Mouse-move requests are queued for the application object, so one is needed to see them. It
    // lives on the stack, and its messages and the controller's pointer are cleared before the
    // test ends.
    UController::instance().setApplication(&application);
    FMessenger* messenger = FMessenger::instance();
    ASSERT_NE(messenger, nullptr);
    auto* content = new Pattern(Rect(0, 0, 200, 1000));
    UScrollView* view = add(new UScrollView(Rect(0, 0, 200, 200), content, 0, 0));
    window->drawNow(true);
    content->updates.clear();
    vertical(view)->setImmediateNotify(true);

    view->hide();
    // The content's position must follow even while hidden, or it would be wrong once shown.
    // Drawing and mouse messages are left out, as nothing on the screen has changed.
    vertical(view)->setValue(30);
    EXPECT_EQ(content->getFrameRect().top, -30);
    EXPECT_TRUE(content->updates.empty());
    EXPECT_FALSE(messenger->hasMessages(&application));

    // Shown, a notice that changes nothing only asks for a mouse move.
    view->show();
    // The notice is sent by hand with the value unchanged, so the content has no distance to move
    // and draws nothing.
    view->update(vertical(view), UValue::kChanged);
    EXPECT_TRUE(content->updates.empty());
    EXPECT_TRUE(messenger->hasMessages(&application));
    messenger->cancelMessages(&application, nullptr);
    UController::instance().setApplication(nullptr);
}

// With a client of 100, a notch moves 20 pixels. Away from the user it lowers the vertical value,
// 100 to 80, but raises the horizontal one, 100 to 120. Shift, command, the second axis and the
// style each turn the wheel horizontal; option does not.
TEST_F(ScrollViewTest, TheWheelScrollsVerticallyOrHorizontallyAndTheAutomaticStepsRunOpposite)
{
    struct Case
    {
        const char* name;
        int32 modifiers;
        uint64 style;
        int64 axis;
        int32 v, h; // from 100, 100
    };
    const Case cases[] = {
        {"plain: up one fifth of the client", 0, 0, 1, 80, 100},
        {"shift: horizontal, the other way", UController::kShift, 0, 1, 100, 120},
        {"command: horizontal", UController::kCommand, 0, 1, 100, 120},
        {"horizontal axis", 0, 0, 2, 100, 120},
        {"style 0x1000", 0, UScrollView::kWheelHorizontal, 1, 100, 120},
        {"option stays vertical", UController::kOption, 0, 1, 80, 100},
    };
    for (const Case& c : cases)
    {
        UScrollView view(Rect(0, 0, 100, 100), new Pattern(Rect(0, 0, 1000, 1000)), c.style, 0);
        vertical(&view)->setValue(100);
        horizontal(&view)->setValue(100);
        // Modifiers are held by the shared controller, so they are set for each case and cleared
        // after the loop.
        UController::instance().setModifiers(c.modifiers);
        FMessage wheel("Wheel");
        wheel.setInt("Axis", c.axis);
        wheel.setInt("Distance", 1);
        EXPECT_TRUE(view.notify(wheel)) << c.name;
        EXPECT_EQ(vertical(&view)->getValue(), c.v) << c.name;
        EXPECT_EQ(horizontal(&view)->getValue(), c.h) << c.name;
    }
    UController::instance().setModifiers(0);
    // A wheel step of its own, in units of the step.
    UScrollView stepped(Rect(0, 0, 100, 100), new Pattern(Rect(0, 0, 1000, 1000)), 0, 0);
    stepped.setSteps(0, 10);
    // A wheel step of 30 pixels is 3 units of the 10-pixel step. Two notches toward the user
    // therefore add 6, from 50 to 56.
    stepped.setWheelSteps(0, 30);
    vertical(&stepped)->setValue(50);
    FMessage wheel("Wheel");
    wheel.setInt("Axis", 1);
    wheel.setInt("Distance", -2);
    stepped.notify(wheel);
    EXPECT_EQ(vertical(&stepped)->getValue(), 56);
}

// The content fills a quarter of the client. A menu request that reaches the scroll view from its
// client is not passed on to the content, while one sent to the client goes up to the scroll view.
TEST_F(ScrollViewTest, ContextMenusNeverReachTheContentButEmptyClientClicksReachTheScrollView)
{
    auto* content = new Pattern(Rect(0, 0, 50, 50));
    auto* view = new NotingScrollView(Rect(0, 0, 100, 100), content, 0, 0);
    add(view);
    FMessage menu("ContextMenu");
    menu.setObject("BaseView", view->getClient(), 0);
    EXPECT_FALSE(view->notify(menu));
    EXPECT_TRUE(content->messages.empty());
    // The direct call above has been noted too; clearing it leaves what the client passes on.
    view->heard.clear();
    view->getClient()->notify(menu);
    EXPECT_EQ(view->heard, (std::vector<std::string>{"ContextMenu"}));
    // Other messages go to the content.
    FMessage other("Something");
    view->notify(other);
    EXPECT_EQ(content->messages, (std::vector<std::string>{"Something"}));
}

TEST_F(ScrollViewTest, TheMiddleButtonHandScrollsWithItsCursorAndTheLeftDoesNot)
{
    auto* content = new Pattern(Rect(0, 0, 1000, 1000));
    UScrollView* view = add(new UScrollView(Rect(0, 0, 200, 200), content, 0, 0));
    vertical(view)->setValue(100);
    horizontal(view)->setValue(100);
    int32 cursorDuring = -1;
    IdleScript script(
        [&](int pass)
        {
            // Holds 5 when the controller's cursor is the very object getCursor(5) returns, 0 for
            // another cursor, and stays -1 if none is set during the loop.
            if (UCursor* cursor = UController::instance().getCursor())
                cursorDuring = cursor == UCursor::getCursor(5) ? 5 : 0;
            if (pass == 0) post(DisplayEventKind::kMotion, 80, 70, 2);
            if (pass == 1) post(DisplayEventKind::kButtonRelease, 80, 70, 2);
        });
    // Returns once the release from pass 1 has been read. The values change against the hand: 100
    // + 20 across and 100 + 30 down.
    press(100, 100, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"WillScroll", "ScrollDone"}));
    EXPECT_EQ(cursorDuring, 5);
    // Dragged 20 left and 30 up: the content follows the hand.
    EXPECT_EQ(horizontal(view)->getValue(), 120);
    EXPECT_EQ(vertical(view)->getValue(), 130);

    log.clear();
    script.passes = 5;
    press(100, 100, 1);
    // The left button starts no scroll loop that would read a posted event, so its release is
    // dispatched directly.
    UWindow::dispatchEvent(event(DisplayEventKind::kButtonRelease, 100, 100, 1));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(vertical(view)->getValue(), 130);
}

// Direction 1 is across and 2 is down, with a minus sign for back. A step is 20 and a page 90, and
// the moves add up: down 20, then 110, then back a page to 20. The last page back across would
// reach -70 and stops at 0.
TEST_F(ScrollViewTest, StepsAndPagesMoveByTheValuesSteps)
{
    UScrollView view(Rect(0, 0, 100, 100), new Pattern(Rect(0, 0, 300, 300)), 0, 0);
    const struct
    {
        int32 direction;
        bool page;
        int32 v, h;
    } moves[] = {
        {2, false, 20, 0}, {2, true, 110, 0}, {1, false, 110, 20}, {-2, true, 20, 20}, {-1, true, 20, 0}};
    for (const auto& m : moves)
    {
        if (m.page)
            view.scrollByPage(m.direction);
        else
            view.scrollByStep(m.direction);
        EXPECT_EQ(vertical(&view)->getValue(), m.v) << m.direction;
        EXPECT_EQ(horizontal(&view)->getValue(), m.h) << m.direction;
    }
    // False tells the caller that nothing moved, which here is because the value is at its lower
    // end.
    EXPECT_FALSE(view.scrollByStep(-1)); // at 0 already
}

// The ratio is how far the mouse is into the margin, and the wait is 500 - 450 x ratio. At 199 it
// is 19 of 20 pixels, 0.95, so 72.5 is cut to 72; at 185 it is 0.25, so 387. At 250 the ratio is
// held at 1, giving 50.
TEST_F(ScrollViewTest, AutoScrollStepsNoFasterThan50AndNoSlowerThan500Ms)
{
    auto* content = new Pattern(Rect(0, 0, 200, 1000));
    UScrollView* view = add(new UScrollView(Rect(0, 0, 200, 200), content, 0, 0));
    UScroller scroller(content, 20);
    const struct
    {
        int32 mouseY; // window coordinates; the client ends at 200, the margin is 20
        int64 interval;
    } cases[] = {{250, 50}, {199, 72}, {185, 387}, {181, 477}};
    for (const auto& c : cases)
    {
        UWindow::dispatchEvent(event(DisplayEventKind::kMotion, 50, c.mouseY, 0));
        // Longer than the longest wait of 500, so a step granted in the round before can't hold
        // this one back.
        fakeNow += 1000;
        ASSERT_TRUE(scroller.computeScroll()) << c.mouseY;
        EXPECT_GT(scroller.getDeltaY(), 0);
        scroller.scroll();
        fakeNow += c.interval;
        EXPECT_FALSE(scroller.computeScroll()) << c.mouseY;
        fakeNow += 1;
        EXPECT_TRUE(scroller.computeScroll()) << c.mouseY;
    }
    EXPECT_EQ(scroller.getStartY(), 0);
    EXPECT_GT(vertical(view)->getValue(), 0);
    // Inside the margin of no edge: nothing to do.
    UWindow::dispatchEvent(event(DisplayEventKind::kMotion, 100, 100, 0));
    // With the wait long over, the refusal can come from the mouse position alone.
    fakeNow += 1000;
    EXPECT_FALSE(scroller.computeScroll());
}

} // namespace

namespace
{

// The ground of a row, drawn whole whatever part is asked for, as an image
// that repeats its bitmap over the view.
class GroundView : public UView
{
public:
    using UView::UView;
    bool draw(const Rect&) override
    {
        UDrawPort port(this);
        port.setBrush(UBrush(UColor(uint32(0x7A7A8A))));
        // Fills the whole view and ignores the update, so the port's clipping alone keeps it from
        // covering what lies beyond the strip.
        port.fillRect(Rect(0, 0, getWidth(), getHeight()));
        return true;
    }
};

} // namespace

// A track list's header column: rows of a ground and a transparent name.
// A step uncovers a strip that holds the lower part of a row but not its
// name; the strip is drawn while the scroll's port still holds the window's
// screen, and what the row draws there stays inside the strip.
TEST_F(ScrollViewTest, RowsScrolledIntoViewByUnevenStepsShowTheirTransparentNames)
{
    // Twenty rows of 36 make 720 pixels, so with a client of 250 the last position is 470.
    constexpr int32 kRow = 36, kRows = 20;
    auto* column = new UView(Rect(0, 0, 200, kRow * kRows));
    std::vector<UTextDisplay*> names;
    for (int32 i = 0; i < kRows; ++i)
    {
        auto* row = new UView(Rect(0, i * kRow, 200, (i + 1) * kRow));
        row->addView(new GroundView(Rect(0, 0, 200, kRow)));
        // The name covers rows 3 to 19 of its 36, leaving a lower part of the ground without text.
        // Transparent text paints no background, so a name wiped out by the ground is restored
        // only if it is drawn again.
        auto* name = new UTextDisplay(Rect(38, 3, 156, 19), UTextDisplay::kTransparent, nullptr, nullptr, -1);
        name->setText(Veltraxon::String(u"Audio Track"));
        name->setAlignment(1);
        row->addView(name);
        column->addView(row);
    }
    UScrollView* view =
        add(new UScrollView(Rect(0, 0, 200, 250), column, UScrollView::kTransparentClient, 0));
    window->drawNow(true);
    UScrollValue* v = vertical(view);
    v->setImmediateNotify(true);
    Platform::Surface* pixels = window->getBackBuffer();
    ASSERT_NE(pixels, nullptr);
    const auto client = [&]
    {
        pixels->flush();
        std::vector<uint32_t> out;
        for (int32 y = 0; y < 250; ++y)
            for (int32 x = 0; x < 200; ++x)
                out.push_back(pixels->getPixel(x, y));
        return out;
    };
    // The first step, to 13, uncovers content rows 250 to 263. The row from 216 to 252 has its
    // last two pixels there, but its name ends at 235, so only its ground is drawn again. If that
    // ground left the strip it would erase the name.
    for (const int32 position : {13, 26, 39, 52, 91, 130, 169, 208, 247, 286, 325, 360, 400, 470})
    {
        SCOPED_TRACE(position);
        v->setValue(position);
        ASSERT_EQ(column->getFrameRect().top, -position);
        const std::vector<uint32_t> scrolled = client();
        view->invalidate();
        window->drawNow(true);
        const std::vector<uint32_t> redrawn = client();
        int32 firstRow = -1;
        // The pixels are stored line by line, 200 to a line, so the index divided by 200 is the
        // line. The search stops at the first difference, and -1 means there is none.
        for (size_t i = 0; i < scrolled.size() && firstRow < 0; ++i)
            if (scrolled[i] != redrawn[i]) firstRow = int32(i / 200);
        EXPECT_EQ(firstRow, -1) << "the scrolled client differs from a full redraw from row " << firstRow;
    }
}

namespace
{

// The small views beside the bars (in the bars' insets) hide while their bar
// is 59 pixels or shorter, and the bar then takes their room; the end inset
// is measured after the start has taken its inset back. Without the style
// they stay, whatever the bar's length.
TEST_F(ScrollViewTest, AccessoriesInTheBarInsetsHideWhileTheBarIsShortAndTheBarTakesTheirRoom)
{
    struct Case
    {
        const char* name;
        int32 width;
        bool left, right;       // the accessories shown
        int32 barLeft, barRight; // the horizontal bar
    };
    // Insets 20 and 30, no vertical bar: the bar is width - 50 long.
    const Case cases[] = {
        {"long", 200, true, true, 20, 170},
        {"short at the start, 70 long once it takes the start inset", 100, false, true, 0, 70},
        {"short at both ends", 80, false, false, 0, 80},
        {"long again", 240, true, true, 20, 210},
        {"exactly 59 is short at the start", 109, false, true, 0, 79},
    };
    for (const bool styled : {true, false})
    {
        const uint64 style = UScrollView::kHorizontalBar | (styled ? UScrollView::kHideAccessories : 0);
        UScrollView* view = add(new UScrollView(Rect(0, 0, 200, 100), new Pattern(Rect(0, 0, 500, 80)), style, 0));
        view->setBarInsets(Rect(20, -1, 30, -1));
        // The bar's own top is asked for, so the accessories sit beside it whatever its thickness.
        const int32 barTop = view->getBarRect(false).top;
        auto* left = new UView(Rect(0, barTop, 20, 100));
        left->setAttachment(UView::kAttachLeft | UView::kAttachBottom);
        view->addView(left);
        auto* right = new UView(Rect(170, barTop, 200, 100));
        right->setAttachment(UView::kAttachRight | UView::kAttachBottom);
        view->addView(right);
        // At width 80 the bar has 30 pixels, so the left view hides and the bar grows to 50; that
        // is still short, so the right one hides as well and the bar gets all 80. At 109 it has
        // exactly 59, and taking the left inset makes it 79, which keeps the right view.
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.name << (styled ? "" : ", without the style"));
            view->setFrameRect(Rect(0, 0, c.width, 100), true);
            // Checked while the view is hidden too, since it must already be in its new place when
            // it is shown again.
            EXPECT_EQ(right->getFrameRect().left, c.width - 30) << "attached at the right";
            const URect bar = view->getScrollBar(false)->getFrameRect();
            EXPECT_EQ(left->isShown(), styled ? c.left : true);
            EXPECT_EQ(right->isShown(), styled ? c.right : true);
            EXPECT_EQ(bar.left, styled ? c.barLeft : 20);
            EXPECT_EQ(bar.right, styled ? c.barRight : c.width - 30);
        }
        window->removeView(view);
        view->releaseRef();
    }
}

// The vertical side follows the top and bottom insets alike, and adding
// bars with exactly the style bit lays both out again.
TEST_F(ScrollViewTest, TheVerticalBarsAccessoriesFollowItsLengthAndAddingTheStyleLaysThemOut)
{
    UScrollView* view = add(new UScrollView(Rect(0, 0, 100, 50), new Pattern(Rect(0, 0, 80, 400)),
                                            UScrollView::kVerticalBar, 0));
    view->setBarInsets(Rect(-1, -1, -1, 16));
    const int32 barLeft = view->getBarRect(true).left;
    auto* below = new UView(Rect(barLeft, 34, 100, 50));
    below->setAttachment(UView::kAttachRight | UView::kAttachBottom);
    view->addView(below);
    EXPECT_TRUE(below->isShown()) << "without the style";
    // False reports that no bar was added, yet the style takes effect: the accessory hides and the
    // bar grows from 34 to 50 without a resize.
    EXPECT_FALSE(view->addScrollBars(uint32(UScrollView::kHideAccessories), 0)) << "no bar made";
    EXPECT_FALSE(below->isShown()) << "a bar of 34 pixels is short";
    EXPECT_EQ(view->getScrollBar(true)->getFrameRect().bottom, 50);
    // At 200 high the bar has 184 pixels after the inset, so the accessory returns and the bar
    // gives its room back.
    view->setFrameRect(Rect(0, 0, 100, 200), true);
    EXPECT_EQ(below->getFrameRect().top, 184) << "attached at the bottom";
    EXPECT_TRUE(below->isShown());
    EXPECT_EQ(view->getScrollBar(true)->getFrameRect().bottom, 184);
    window->removeView(view);
    view->releaseRef();
}

// A scheme that makes its scroll bars from bitmaps (here a bar without
// pictures): the scroll view takes that control as its bar, binds it to the
// axis's value, places it and lets it go with the style bit.
class BitmapBarScheme : public UDelegatingScheme
{
public:
    using UDelegatingScheme::UDelegatingScheme;
    UView* createControl(int32 kind, const URect& rect, const char16* title, int32 style,
                         UValue* value) const override
    {
        // Other kinds of control go to the wrapped scheme, so this one changes nothing but scroll
        // bars.
        if (kind != kScrollBar) return UDelegatingScheme::createControl(kind, rect, title, style, value);
        ++made;
        return new UBitmapScrollBar(rect, nullptr, style, value, false, 0, 4);
    }
    // Mutable because createControl is const; it shows that the view asked the scheme once for
    // each bar.
    mutable int32 made = 0;
};

TEST_F(ScrollViewTest, ABarTheSchemeMakesFromBitmapsIsTheViewsBar)
{
    auto* scheme = new BitmapBarScheme(UScheme::getDefault());
    UScrollView* view;
    {
        // The scheme is current just while the view is built, which is when the view makes its
        // bars. The scope ends before the checks, so the bars must work without it.
        UCurrentSchemeScope current(scheme);
        view = add(new UScrollView(Rect(0, 0, 100, 100), new Pattern(Rect(0, 0, 300, 300)),
                                   UScrollView::kHorizontalBar | UScrollView::kVerticalBar, 0));
    }
    EXPECT_EQ(scheme->made, 2);
    for (bool vertical : {false, true})
    {
        UControl* bar = view->getScrollBar(vertical);
        ASSERT_NE(dynamic_cast<UBitmapScrollBar*>(bar), nullptr) << vertical;
        EXPECT_EQ(bar->getParent(), view) << vertical;
        EXPECT_EQ(bar->getValue(), view->getScrollValue(vertical)) << vertical;
        EXPECT_EQ(bar->getFrameRect(), view->getBarRect(vertical)) << vertical;
    }
    // The bar moves what it is bound to: the content follows.
    view->getScrollBar(true)->getValue()->setValue(40);
    UController::instance().idle();
    EXPECT_EQ(view->getContentView()->getFrameRect().top, -40);
    // Removing the vertical style bit lets go of that bar alone; the horizontal one must stay.
    EXPECT_TRUE(view->removeScrollBars(uint32(UScrollView::kVerticalBar), 0));
    EXPECT_EQ(view->getScrollBar(true), nullptr);
    EXPECT_NE(view->getScrollBar(false), nullptr);
    window->removeView(view);
    view->releaseRef();
    // Released last, after the view and the bars this scheme made have been let go.
    scheme->release();
}

} // namespace
