/*
 * Tests the bar between two views: how it makes room for itself, how drags, double clicks,
 * chaining and a shrinking parent move it, and how its position is stored. Moving the bar resizes
 * its neighbours, so the tests read the frames of the views and the bar together. Drags run
 * through scripted window events, while other moves call moveBy() directly. On a double click the
 * parent is asked first, and its answer decides whether the bar goes back by itself.
 */
#include "gui/layout/useparatorview.h"

#include "base/archive/fattributes.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/views/ucarboneventhandler.h"

#include "../views/scrolltesting.h"

using Platform::DisplayEventKind;
using ScrollTesting::IdleScript;
using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// One case, given along the axis on which the two views follow each other, so the same numbers
// serve both directions.
struct Gap
{
    const char* what;
    int32 style;
    int32 aFar, bNear;                // given
    int32 aFarAfter, bNearAfter;      // made
    int32 separatorFrom, separatorTo; // along the axis
};

TEST(SeparatorView, TheGapIsKeptWidenedOrSplitAroundItsMiddle)
{
    // Around the middle: 40 and 42 meet at 41, which gives 39..43; 40 and 34 overlap around 37,
    // which gives 35..39. Where one view gives the room, 5 is added to the gap of 2: 42 moves on
    // to 47, or 40 moves back to 35, and the other view stays put.
    const Gap cases[] = {
        {"a gap of 10 stays", 0, 40, 50, 40, 50, 40, 50},
        {"a gap of 2 widens to 4", 0, 40, 42, 39, 43, 39, 43},
        {"an overlap of 6 is split and widened", 0, 40, 34, 35, 39, 35, 39},
        {"thin: a gap of 2 stays 2", USeparatorView::kThin, 40, 42, 40, 42, 40, 42},
        {"the after view gives the room", USeparatorView::kAfterGivesRoom, 40, 42, 40, 47, 40, 47},
        {"the before view gives the room", USeparatorView::kBeforeGivesRoom, 40, 42, 35, 42, 35, 42},
    };
    // A horizontal separator lies between views stacked one above the other, so the numbers are
    // then y values.
    for (bool horizontal : {true, false})
        for (const Gap& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (horizontal ? " (horizontal)" : " (vertical)"));
            UView parent(Rect(0, 0, 300, 300));
            auto* a = new UView(horizontal ? Rect(0, 0, 100, c.aFar) : Rect(0, 0, c.aFar, 100));
            auto* b = new UView(horizontal ? Rect(0, c.bNear, 100, 200) : Rect(c.bNear, 0, 200, 100));
            parent.addView(a);
            parent.addView(b);
            auto* separator =
                new USeparatorView(a, b, c.style | (horizontal ? USeparatorView::kHorizontal : 0));
            parent.addView(separator);
            const URect& ra = a->getFrameRect();
            const URect& rb = b->getFrameRect();
            const URect& rs = separator->getFrameRect();
            EXPECT_EQ(horizontal ? ra.bottom : ra.right, c.aFarAfter);
            EXPECT_EQ(horizontal ? rb.top : rb.left, c.bNearAfter);
            EXPECT_EQ(horizontal ? rs.top : rs.left, c.separatorFrom);
            EXPECT_EQ(horizontal ? rs.bottom : rs.right, c.separatorTo);
            EXPECT_EQ(horizontal ? rs.getWidth() : rs.getHeight(), 100);
        }
}

// Answers "Reset Position" as told.
class ResetAnswering : public UView
{
public:
    using UView::UView;
    // Counts the request and then replies with the preset answer: 1 means the parent has dealt
    // with the reset, 0 leaves it to the separator.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Reset Position")) return false;
        ++asked;
        return GCommandManager::answer(message, answer);
    }
    int32 answer = 0;
    int asked = 0;
};

class SeparatorDragTest : public ScrollTesting::ScrollFixture
{
protected:
    // Two panes 100 and 195 high with a separator at 100..105 between them.
    void build(int32 style)
    {
        parent = new ResetAnswering(Rect(0, 0, 200, 300));
        window->addView(parent);
        top = new UView(Rect(0, 0, 200, 100));
        bottom = new UView(Rect(0, 105, 200, 300));
        parent->addView(top);
        parent->addView(bottom);
        separator = new USeparatorView(top, bottom, USeparatorView::kHorizontal | style);
        parent->addView(separator);
        separator->attached(parent);
    }
    // Presses on the separator and drags to each y in turn (window
    // coordinates), then releases.
    void drag(int32 from, std::vector<int32> ys)
    {
        // The script must be in place before the press, because it supplies the motions and the
        // release that end the drag. It posts one event per pass, and ys needs at least one entry
        // to give the release its position.
        IdleScript script(
            [&](int pass)
            {
                if (pass < int(ys.size()))
                    post(DisplayEventKind::kMotion, 50, ys[size_t(pass)]);
                else if (pass == int(ys.size()))
                    post(DisplayEventKind::kButtonRelease, 50, ys.back());
            });
        press(50, from);
    }

    ResetAnswering* parent = nullptr;
    UView* top = nullptr;
    UView* bottom = nullptr;
    USeparatorView* separator = nullptr;
};

TEST_F(SeparatorDragTest, DraggingStopsAtEachSidesMinimumLiveOrThroughTheOutline)
{
    for (int32 style : {USeparatorView::kLive, 0})
    {
        SCOPED_TRACE(style);
        build(style);
        int outlineMoves = 0;
        USeparatorView::setOutlineMaker(
            [&](UWindow*, const URect&)
            {
                struct Counting : USeparatorView::Outline
                {
                    explicit Counting(int* moves) : moves(moves) {}
                    void moveBy(int32, int32) override { ++*moves; }
                    void hide() override {}
                    int* moves;
                };
                return std::make_unique<Counting>(&outlineMoves);
            });
        log.clear();
        // The minimum is 35: pulling up to -50 leaves the top 35 high and the bar at 35..40. The
        // next press at 37 therefore hits the bar, and pulling down to 400 leaves the bottom 35,
        // so the top gets 300 - 35 - 5 = 260.
        drag(102, {80, 10, -50});
        EXPECT_EQ(top->getFrameRect().getHeight(), 35);
        EXPECT_EQ(separator->getFrameRect().top, 35);
        EXPECT_EQ(bottom->getFrameRect().top, 40);
        drag(37, {200, 290, 400});
        EXPECT_EQ(bottom->getFrameRect().getHeight(), 35);
        EXPECT_EQ(top->getFrameRect().getHeight(), 300 - 35 - 5);
        if (style == 0)
            EXPECT_GT(outlineMoves, 0);
        else
            EXPECT_EQ(outlineMoves, 0);
        // The maker refers to this round's counter, so it has to go before the counter does.
        USeparatorView::setOutlineMaker(nullptr);
        window->removeView(parent);
        parent->releaseRef();
    }
}

TEST_F(SeparatorDragTest, ADoubleClickReturnsToTheFirstPositionUnlessTheParentResetsItself)
{
    UCarbonEventHandler::setDoubleClickTime(1000);
    build(USeparatorView::kDoubleClickResets);
    EXPECT_EQ(separator->getDefaultPosition(), 100);
    separator->moveBy(30, true);
    EXPECT_EQ(separator->getPosition(), 130);
    auto doubleClick = [&]
    {
        // The release and the second press are queued first, so that they are waiting when
        // onMouseDown() is called directly. Window y 132 and local y 2 are the same spot while the
        // bar is at 130.
        post(DisplayEventKind::kButtonRelease, 50, 132);
        post(DisplayEventKind::kButtonPress, 50, 132);
        UController::instance().setMouseButtons(1);
        separator->onMouseDown(Point(50, 2));
        UController::instance().setMouseButtons(0);
        Platform::DisplayEvent rest;
        // Drains what is left in the queue, so that the next double click starts afresh.
        while (display.waitForEvent(~0u, 0, rest, true) == Platform::WaitResult::kEvent)
        {
        }
    };
    parent->answer = 1;
    doubleClick();
    EXPECT_EQ(parent->asked, 1);
    EXPECT_EQ(separator->getPosition(), 130);
    parent->answer = 0;
    doubleClick();
    EXPECT_EQ(separator->getPosition(), 100);
    EXPECT_EQ(top->getFrameRect().getHeight(), 100);
    // Back to no time of our own, so the desktop's serves again.
    UCarbonEventHandler::setDoubleClickTime(0);
}

TEST_F(SeparatorDragTest, ChainedTheSeparatorsAboveMoveAlong)
{
    parent = new ResetAnswering(Rect(0, 0, 200, 400));
    window->addView(parent);
    auto* upper = new UView(Rect(0, 0, 200, 100));
    auto* middle = new UView(Rect(0, 105, 200, 200));
    auto* lower = new UView(Rect(0, 205, 200, 400));
    for (UView* v : {upper, middle, lower})
        parent->addView(v);
    auto* first = new USeparatorView(upper, middle, USeparatorView::kHorizontal);
    auto* second = new USeparatorView(middle, lower, USeparatorView::kHorizontal | USeparatorView::kChained);
    parent->addView(first);
    parent->addView(second);
    // The first separator moves by 20 as well, so the middle view keeps its height of 95 and
    // shifts as a whole from 105..200 to 125..220. Only the outer views change size: 100 to 120
    // and 195 to 175.
    second->moveBy(20, true);
    EXPECT_EQ(upper->getFrameRect().getHeight(), 120);
    EXPECT_EQ(first->getFrameRect().top, 120);
    EXPECT_EQ(middle->getFrameRect(), URect(0, 125, 200, 220));
    EXPECT_EQ(second->getFrameRect().top, 220);
    EXPECT_EQ(lower->getFrameRect(), URect(0, 225, 200, 400));
    second->moveBy(-20, true);
    EXPECT_EQ(upper->getFrameRect().getHeight(), 100);
    EXPECT_EQ(lower->getFrameRect().top, 205);
}

TEST_F(SeparatorDragTest, AShrinkingParentMovesTheSeparatorWhileTheBeforeSideKeepsItsMinimum)
{
    build(0);
    // At 145 the bottom still has 40, so the bar stays. At 120 it must go up to 120 - 35 - 5 = 80
    // to leave the bottom 35. At 60 the same sum gives 20, too little for the top, so the bar
    // stays at 80.
    const struct
    {
        int32 parentHeight;
        int32 topHeight;
    } steps[] = {{250, 100}, {145, 100}, {120, 80}, {60, 80}}; // the last would leave the top below 35
    for (const auto& s : steps)
    {
        parent->setFrameRect(Rect(0, 0, 200, s.parentHeight), false);
        EXPECT_EQ(top->getFrameRect().getHeight(), s.topHeight) << s.parentHeight;
        EXPECT_EQ(separator->getFrameRect().top, s.topHeight) << s.parentHeight;
    }
}

TEST_F(SeparatorDragTest, ThePositionIsStoredAsAWideIntegerAndRestoredWithoutTheMinimum)
{
    build(0);
    FAttributes attributes;
    EXPECT_TRUE(separator->storeAttributes(attributes));
    int64 stored = 0;
    ASSERT_TRUE(attributes.getInt64("Position", stored));
    EXPECT_EQ(stored, 100);
    FAttributes restored;
    // This is below the 35 at which a drag stops; a restored position is taken as it is.
    restored.setInt64("Position", 5);
    EXPECT_TRUE(separator->restoreAttributes(restored));
    EXPECT_EQ(top->getFrameRect().getHeight(), 5);
    EXPECT_EQ(separator->getPosition(), 5);
}

} // namespace
