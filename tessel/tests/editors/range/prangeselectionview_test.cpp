// The range selection's info line over the test event view: where its boxes
// lie, what they show of the selection (with the display offset, in the time
// scale's domain) and what typing into them does to the span and its rows.
#include "tessel/tests/editors/timeview/eventviewtesting.h"

#include "editors/range/prangeselection.h"
#include "editors/range/prangeselectionview.h"
#include "editors/range/prangeselecttool.h"
#include "gui/views/uscale.h"
#include "platform/graphics/surface.h"
#include "transport/values/ttimevalue.h"

#include <set>
#include <string>
#include <vector>

using namespace EventViewTesting;

namespace
{

// Starts each test with a selection of 10 s to 20 s on rows 2 to 4 of 8, shown by a line with an
// offset of 100. The boxes therefore begin at 110, 120, 3 and 5, and most expected numbers below
// derive from these.
class RangeViewTest : public EventViewTest
{
protected:
    // Added to a selection time for display and taken off again when a time is typed: 10 shows as
    // 110, and a typed 125 means 25.
    static constexpr double kOffset = 100.0;

    void SetUp() override
    {
        // The base comes first because the event view and the window used below are set up there.
        EventViewTest::SetUp();
        rows.setCellSize(10);
        rows.setRowCount(8);
        range = new PRangeSelection(eventView(), &rows);
        eventView()->setSelection(range);
        range->setRange(seconds(10.0), seconds(20.0));
        range->selectRows(2, 4);
        // The selection is already filled at this point, so the line has to fetch its first values
        // itself; no change notice brings them.
        info = PRangeSelectionView::create(range, URect(0, 0, 400, 40), kOffset);
        window->addView(info);
    }
    void TearDown() override
    {
        // A test that destroys the line early sets info to null, which keeps this from removing
        // and releasing it a second time. The line goes before the base takes the window down.
        if (info)
        {
            window->removeView(info);
            info->releaseRef();
        }
        EventViewTest::TearDown();
    }
    EventView* eventView() { return lane->eventView; }
    // Reads the rows back counted from 0, while the row boxes count from 1: rows 2 to 4 here stand
    // as 3 and 5 in the boxes.
    std::set<int32> selectedRows()
    {
        std::set<int32> out;
        for (int32 row = 0; row < 8; ++row)
            if (range->isRowSelected(row)) out.insert(row);
        return out;
    }
    // The user's edit of a time box: the control commits through the value.
    static void typeTime(TTimeValue* value, double secondsShown)
    {
        // The time is the one shown, offset included.
        value->setTime(seconds(secondsShown), true);
    }
    // A step of a row box: the box moves its value and tells it.
    static void stepRow(UValue* value, bool up)
    {
        if (up)
            value->increment();
        else
            value->decrement();
        value->update();
    }

    // Handed to the selection by address, so it is a member that lasts beyond TearDown and not a
    // local of SetUp.
    UScale rows{1.0, 0.1, 10.0};
    PRangeSelection* range = nullptr;
    PRangeSelectionView* info = nullptr;
};

} // namespace

TEST_F(RangeViewTest, TheBoxesLieWhereTheLineShowsThem)
{
    // Both lists follow the order of the subviews, so a changed order fails the test even when
    // every box keeps its place.
    std::vector<std::string> kinds;
    std::vector<URect> frames;
    for (UView* child = info->getFirstSubView(); child; child = info->getNextSubView(child))
    {
        kinds.push_back(child->className());
        frames.push_back(child->getFrameRect());
    }
    // h = 40: times from 20 to 39, rows from 10 to 36.
    EXPECT_EQ(kinds, (std::vector<std::string>{"TTimeControl", "TTimeControl", "UTextEdit", "UValueBox",
                                               "UValueBox"}));
    // Time boxes are 90 wide and start every 95; row boxes are 40 wide and start every 45, from
    // 295.
    const std::vector<URect> expected = {URect(5, 20, 95, 39), URect(100, 20, 190, 39),
                                         URect(195, 20, 285, 39), URect(295, 10, 335, 36),
                                         URect(340, 10, 380, 36)};
    EXPECT_EQ(frames, expected);

    // A view without rows has no row boxes.
    auto* flat = new PRangeSelection(nullptr, nullptr);
    PRangeSelectionView plain(URect(0, 0, 400, 40), flat, 0.0);
    int32 children = 0;
    for (UView* child = plain.getFirstSubView(); child; child = plain.getNextSubView(child))
        ++children;
    EXPECT_EQ(children, 3);
    // Without rows the getter answers null, so a caller has to check it before use.
    EXPECT_EQ(plain.getFirstRowValue(), nullptr);
    // The line on the stack is destroyed only at the end of the test, after this release has given
    // up the test's own reference.
    flat->releaseRef();
}

TEST_F(RangeViewTest, TheLineShowsEveryChangeOfTheSelection)
{
    EXPECT_NEAR(info->getStartValue()->getTime().seconds(), 110.0, 1e-9);
    EXPECT_NEAR(info->getEndValue()->getTime().seconds(), 120.0, 1e-9);
    // The length is the difference of two times, so the offset does not show in it: 20 - 10 = 10.
    EXPECT_NEAR(info->getLengthValue()->getEnd().seconds() - info->getLengthValue()->getStart().seconds(),
                10.0, 1e-9);
    EXPECT_EQ(info->getFirstRowValue()->getValue(), 3);
    EXPECT_EQ(info->getLastRowValue()->getValue(), 5);
    // A change the tool makes reaches the line at once, and nothing of the
    // line's own writing goes back into the selection.
    int32 changes = 0;
    struct Counter : CmObject
    {
        int32* count;
        explicit Counter(int32* c) : count(c) {}
        void update(CmObject*, int32 code) override
        {
            if (code == 1) ++*count;
        }
    } counter(&changes);
    PRangeSelection::addListener(range, &counter);
    range->setRange(seconds(30.0), seconds(32.5));
    range->selectRowsAndNotify(6, 7);
    // One notice for each of the two calls. If the line wrote its refreshed values back, the count
    // would be higher.
    EXPECT_EQ(changes, 2);
    EXPECT_NEAR(info->getStartValue()->getTime().seconds(), 130.0, 1e-9);
    EXPECT_NEAR(info->getEndValue()->getTime().seconds(), 132.5, 1e-9);
    EXPECT_EQ(info->getFirstRowValue()->getValue(), 7);
    EXPECT_EQ(info->getLastRowValue()->getValue(), 8);
    // Emptied: the times are 0, the rows at their lowest.
    range->removeAll();
    EXPECT_EQ(changes, 3);
    // An empty selection shows a plain 0, not 0 plus the offset of 100.
    EXPECT_EQ(info->getStartValue()->getTime().seconds(), 0.0);
    EXPECT_EQ(info->getEndValue()->getTime().seconds(), 0.0);
    EXPECT_EQ(info->getFirstRowValue()->getValue(), 1);
    // The counter lives on the stack and must be off the selection's listeners before it goes out
    // of scope.
    PRangeSelection::removeListener(range, &counter);
}

TEST_F(RangeViewTest, TypingChangesTheSpanAndItsRows)
{
    struct Case
    {
        const char* what;
        // The lambdas capture nothing; they can call typeTime and stepRow because both are static.
        std::function<void(PRangeSelectionView&)> type;
        // Start and end are expected in the selection's own time, without the offset, and the rows
        // count from 0.
        double start;
        double end;
        std::set<int32> rows;
    };
    // Typed 125 gives a start of 25, and the kept length of 10 puts the end at 35. Typed end 105
    // gives 5, which lies before the start of 10, so both become 5. First row 2 is row 1 counted
    // from 0. The step takes the last row from 4 to 3.
    const Case cases[] = {
        {"a start moves the span and keeps its length",
         [](PRangeSelectionView& v) { typeTime(v.getStartValue(), 125.0); },
         25.0,
         35.0,
         {2, 3, 4}},
        {"an end moves only the end",
         [](PRangeSelectionView& v) { typeTime(v.getEndValue(), 140.0); },
         10.0,
         40.0,
         {2, 3, 4}},
        {"an end before the start leaves one position",
         [](PRangeSelectionView& v) { typeTime(v.getEndValue(), 105.0); },
         5.0,
         5.0,
         {2, 3, 4}},
        {"a length moves the end",
         [](PRangeSelectionView& v)
         {
             TDiffTimeValue* length = v.getLengthValue();
             length->setTimes(length->getStart(), seconds(length->getStart().seconds() + 4.0));
         },
         10.0,
         14.0,
         {2, 3, 4}},
        {"a first row",
         [](PRangeSelectionView& v) { v.getFirstRowValue()->editValue(2); },
         10.0,
         20.0,
         {1, 2, 3, 4}},
        {"a step up of the last row box lowers the row",
         [](PRangeSelectionView& v) { stepRow(v.getLastRowValue(), true); },
         10.0,
         20.0,
         {2, 3}},
    };
    for (const Case& c : cases)
    {
        // Cleared so that the check below proves that typing itself turns the flag on again.
        range->setFlag(PRangeSelection::kShown, false);
        range->setRange(seconds(10.0), seconds(20.0));
        range->selectRows(2, 4);
        // Brings the boxes back to the reset selection before the next edit; the row step starts
        // from what its box holds.
        range->changed(1);
        c.type(*info);
        EXPECT_NEAR(range->getStart().seconds(), c.start, 1e-9) << c.what;
        EXPECT_NEAR(range->getEnd().seconds(), c.end, 1e-9) << c.what;
        EXPECT_EQ(selectedRows(), c.rows) << c.what;
        EXPECT_TRUE(range->hasFlag(PRangeSelection::kShown)) << c.what;
        // The line shows what the selection now holds.
        EXPECT_NEAR(info->getStartValue()->getTime().seconds(), c.start + kOffset, 1e-9) << c.what;
    }
}

TEST_F(RangeViewTest, ATypedRowEndsFullVertical)
{
    // The boxes now show the whole height, 1 to 8, although rows 2 to 4 are still the ones
    // selected.
    range->setFlag(PRangeSelection::kFullVertical, true);
    range->changed(1);
    EXPECT_EQ(info->getFirstRowValue()->getValue(), 1);
    EXPECT_EQ(info->getLastRowValue()->getValue(), 8);
    info->getLastRowValue()->editValue(3);
    EXPECT_FALSE(range->hasFlag(PRangeSelection::kFullVertical));
    // The first row comes from the kept selection, row 2, and not from the 1 that was shown. The
    // typed 3 is row 2 counted from 0, so one row is left.
    EXPECT_EQ(selectedRows(), (std::set<int32>{2}));
}

TEST_F(RangeViewTest, TheTimesFollowTheTimeScalesDomain)
{
    EXPECT_EQ(info->getStartValue()->getDomain().getType(), scale()->getDomain().getType());
    const TTimeDomain frames(TTimeDomain::kFrames25, 1.0);
    scale()->setDomain(frames);
    // Setting the domain is followed by this notice, which is what the line listens for.
    scale()->changed(1);
    EXPECT_EQ(info->getStartValue()->getDomain().getType(), TTimeDomain::kFrames25);
    EXPECT_EQ(info->getEndValue()->getDomain().getType(), TTimeDomain::kFrames25);
    EXPECT_EQ(info->getLengthValue()->getDomain().getType(), TTimeDomain::kFrames25);
    // Only the domain of the values changes; the time they hold is still 110 s.
    EXPECT_NEAR(info->getStartValue()->getTime().seconds(), 110.0, 1e-6);
    EXPECT_NEAR(range->getStart().seconds(), 10.0, 1e-9) << "the domain change is not typing";
    // Once removed from its parent the view hears the scale no more.
    window->removeView(info);
    scale()->setDomain(TTimeDomain(TTimeDomain::kSeconds, 1.0));
    scale()->changed(1);
    EXPECT_EQ(info->getStartValue()->getDomain().getType(), TTimeDomain::kFrames25);
    // Adding the line again makes it take up the scale's current domain without a further notice.
    // It also puts the line back where TearDown expects it.
    window->addView(info);
    EXPECT_EQ(info->getStartValue()->getDomain().getType(), TTimeDomain::kSeconds);
}

TEST_F(RangeViewTest, ADestroyedLineIsNoListenerAnyMore)
{
    window->removeView(info);
    info->releaseRef();
    info = nullptr;
    // A pair left behind would reach freed memory here.
    range->setRange(seconds(3.0), seconds(4.0));
    // There is no value to compare; getting through the notice above is the check.
    SUCCEED();
}

TEST_F(RangeViewTest, AnInfoViewHostsTheLineOnlyForARangeSelection)
{
    UView* made = PRangeSelectionView::createForObject(range, URect(0, 0, 300, 30), seconds(5.0));
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->isA("PRangeSelectionView"));
    auto* line = static_cast<PRangeSelectionView*>(made);
    EXPECT_EQ(line->getSelection(), range);
    EXPECT_DOUBLE_EQ(line->getDisplayOffset(), 5.0);
    // The offset is given as a time here, and the start shows as 10 + 5 = 15.
    EXPECT_NEAR(line->getStartValue()->getTime().seconds(), 15.0, 1e-9);
    // This line was never added to a window, so the test's reference is the one to give up.
    made->releaseRef();
    // An object of another type, to show that the kind of object is checked and not just null.
    TTime notASelection = seconds(1.0);
    EXPECT_EQ(PRangeSelectionView::createForObject(&notASelection, URect(0, 0, 300, 30), seconds(0.0)),
              nullptr);
    EXPECT_EQ(PRangeSelectionView::createForObject(nullptr, URect(0, 0, 300, 30), seconds(0.0)), nullptr);
}

TEST_F(RangeViewTest, TheLabelsStandAboveTheTimeBoxes)
{
    Platform::Surface* surface = window->getBackBuffer();
    constexpr uint32 kGrey = 0xFF808080;
    // A known colour everywhere, so that any pixel that differs afterwards was drawn by the line.
    surface->fill(kGrey);
    info->draw(URect(0, 0, 400, 40));
    surface->flush();
    Platform::Image picture;
    ASSERT_TRUE(surface->toImage(picture));
    auto marked = [&](int32 left, int32 top, int32 right, int32 bottom)
    {
        int32 count = 0;
        for (int32 y = top; y < bottom; ++y)
            for (int32 x = left; x < right; ++x)
            {
                Veltraxon::Point p(x, y);
                info->toWindowCoords(p);
                // Alpha is forced to full before comparing, so only a change of colour counts.
                if ((picture.getPixel(p.x, p.y) | 0xFF000000) != kGrey) ++count;
            }
        return count;
    };
    for (int32 column = 0; column < 3; ++column)
        EXPECT_GT(marked(5 + 95 * column, 0, 5 + 95 * (column + 1), 20), 0) << "label " << column;
    // This also shows that the line paints no background of its own there.
    EXPECT_EQ(marked(290, 0, 400, 10), 0) << "nothing above the row boxes";
}

TEST_F(RangeViewTest, ATypedStartRedrawsTheSpanWhereItNowIs)
{
    // The line out of the way of the view's picture; it goes on listening.
    window->removeView(info);
    eventView()->showCursor(false);
    eventView()->showSelection(range);
    // Samples the middle of a row, whose cells are 10 high: row 3 is read at y = 35 of the view.
    auto colourAt = [&](double time, int32 row)
    {
        int32 x = 0;
        eventView()->timeToPixel(seconds(time), x);
        Veltraxon::Point p(x, row * 10 + 5);
        eventView()->toWindowCoords(p);
        // What waits to be drawn is drawn first.
        window->updateNow(false);
        window->getBackBuffer()->flush();
        return window->getBackBuffer()->getPixel(p.x, p.y) & 0xFFFFFF;
    };
    constexpr uint32 kRangeBack = 0x9DB8D2;
    eventView()->invalidate();
    ASSERT_EQ(colourAt(15.5, 3), kRangeBack);
    // The start becomes 30.5 and the length stays 10, so the span is now 30.5 to 40.5: 15.5 lies
    // outside it and 35.5 inside.
    typeTime(info->getStartValue(), 130.5);
    EXPECT_NE(colourAt(15.5, 3), kRangeBack) << "the old span is gone";
    EXPECT_EQ(colourAt(35.5, 3), kRangeBack) << "the new span is drawn";
    EXPECT_NE(colourAt(35.5, 6), kRangeBack) << "on its rows only";
    window->addView(info);
}

TEST_F(RangeViewTest, ACopySharesTheValuesAndOutlivesTheOriginal)
{
    auto* copy = static_cast<PRangeSelectionView*>(info->clone());
    ASSERT_NE(copy, nullptr);
    // The same value objects, not equal ones, so an edit through either line reaches both.
    EXPECT_EQ(copy->getStartValue(), info->getStartValue());
    EXPECT_EQ(copy->getLastRowValue(), info->getLastRowValue());
    EXPECT_EQ(copy->getSelection(), range);
    window->removeView(info);
    info->releaseRef();
    info = nullptr;
    // The copy still hears the selection and still types into it.
    range->setRange(seconds(40.0), seconds(41.0));
    EXPECT_NEAR(copy->getStartValue()->getTime().seconds(), 140.0, 1e-9);
    typeTime(copy->getEndValue(), 150.0);
    // 150 less the copied offset of 100; the start stays at 40.
    EXPECT_NEAR(range->getEnd().seconds(), 50.0, 1e-9);
    copy->releaseRef();
    // With both lines gone, this notice would run into any registration the copy had left behind.
    range->setRange(seconds(1.0), seconds(2.0));
}
