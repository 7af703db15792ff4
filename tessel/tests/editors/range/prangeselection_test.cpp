// The range selection: its state after each kind of time change, its rows
// (alone, full vertical, moved), what listeners and dependents hear, the
// locators following a burst of edits once, the stored selection a new one
// starts from, the objects it collects, and its drawing (rows one by one,
// the two-coloured marker of a single position).
#include "tessel/tests/editors/timeedit/timeedittesting.h"

#include "base/containers/cmarray.h"
#include "editors/range/prangeselection.h"
#include "gui/views/uscale.h"
#include "platform/graphics/surface.h"

#include <new>
#include <set>

using namespace TimeEditTesting;
using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// Counts what a listener or a dependent hears.
class RangeTestListener : public CmObject
{
public:
    // Listeners and dependents both arrive here, so one class serves for either role. Any code
    // other than 1 passes uncounted.
    void update(CmObject*, int32 code) override
    {
        if (code == 1) ++notices;
    }
    int32 notices = 0;
};

// Eight rows of 10 pixels.
struct RangeTestRows
{
    RangeTestRows() : scale(1.0, 0.1, 10.0)
    {
        // Row n covers pixel rows 10n to 10n + 9: pixel 25 lies in row 2, and the last row ends
        // before pixel 80.
        scale.setCellSize(10);
        scale.setRowCount(8);
    }
    UScale scale;
};

// Reads the stored row bits themselves. A full vertical selection therefore still shows just the
// rows picked one by one, and rows moved past the scale's last row show up too.
std::set<int32> rangeTestRowsOf(const PRangeSelection& selection)
{
    std::set<int32> out;
    for (int32 row = 0; row < selection.getRows().size(); ++row)
        if (selection.getRows().getBit(row)) out.insert(row);
    return out;
}

class RangeSelectionTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        open();
        // The columns computed by columnOf and the pixels read back depend on this visible range,
        // so it is set before any selection is made.
        ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(6.0), true, false, 0));
    }
    void TearDown() override
    {
        // Cycle following is a static switch shared by every selection. Left on, it would let
        // selections in later tests schedule locator updates.
        PRangeSelection::setCycleFollowing(false);
        EditorTest::TearDown();
    }
    int32 columnOf(double time)
    {
        int32 x = 0;
        view()->timeToPixel(seconds(time), x);
        return x;
    }
    // The pixel of the window's back buffer at a point of the view.
    uint32 pixelAt(int32 x, int32 y)
    {
        // The back buffer belongs to the window, so a point of the view has to be shifted to
        // window coordinates before it is looked up.
        Point p(x, y);
        view()->toWindowCoords(p);
        // The mask drops the top byte, so a surface filled with 0xFF000000 reads as 0.
        return window->getBackBuffer()->getPixel(p.x, p.y) & 0xFFFFFF;
    }
    static uint32 rgbOf(const UColor& colour)
    {
        // Colour components carry their 8-bit value in the upper byte: a red of 0x5800 gives 0x58,
        // which lands in bits 16 to 23, the layout pixelAt returns.
        return uint32(colour.getRed() >> 8) << 16 | uint32(colour.getGreen() >> 8) << 8 |
               (colour.getBlue() >> 8);
    }
};

} // namespace

// Runs each change on a selection of its own and compares start, end and state. A change may
// clamp, swap or collapse the times, and the state has to follow from the result.
TEST(RangeSelectionTimes, EachChangeLeavesTheStateItsTimesGive)
{
    struct Case
    {
        const char* what;
        // The lambdas capture nothing, so they convert to plain function pointers; a case can use
        // only the selection it is handed.
        void (*apply)(PRangeSelection&);
        double start;
        double end;
        // 0 is empty, 1 a single position, 2 a span with a length. size() answers this state, not
        // a number of objects.
        int32 state;
    };
    const Case cases[] = {
        {"nothing yet", [](PRangeSelection&) {}, 0.0, 0.0, 0},
        {"0..0 is empty", [](PRangeSelection& s) { s.setRange(seconds(0.0), seconds(0.0)); }, 0.0, 0.0, 0},
        {"reversed times", [](PRangeSelection& s) { s.setRange(seconds(5.0), seconds(2.0)); }, 2.0, 5.0, 2},
        {"negative start", [](PRangeSelection& s) { s.setRange(seconds(-1.0), seconds(3.0)); }, 0.0, 3.0, 2},
        {"one position", [](PRangeSelection& s) { s.setRange(seconds(4.0), seconds(4.0)); }, 4.0, 4.0, 1},
        {"end before the start",
         [](PRangeSelection& s)
         {
             s.setRange(seconds(2.0), seconds(5.0));
             // Setting one end past the other does not swap them as setRange does with 5 and 2.
             // The end set last wins and pulls the start along: 2 to 5 with its end at 1 becomes 1
             // to 1.
             s.setEnd(seconds(1.0));
         },
         1.0, 1.0, 1},
        {"start after the end",
         [](PRangeSelection& s)
         {
             s.setRange(seconds(2.0), seconds(5.0));
             // The same rule from the other side: a start at 7 pulls the end from 5 to 7.
             s.setStart(seconds(7.0));
         },
         7.0, 7.0, 1},
        {"negative start alone",
         [](PRangeSelection& s)
         {
             s.setRange(seconds(2.0), seconds(5.0));
             // Only the start is clamped, to 0; the end stays at 5.
             s.setStart(seconds(-3.0));
         },
         0.0, 5.0, 2},
        {"extend an empty one", [](PRangeSelection& s) { s.extendTo(seconds(1.0), seconds(2.0)); }, 1.0, 2.0,
         2},
        {"extend only outward",
         [](PRangeSelection& s)
         {
             s.setRange(seconds(2.0), seconds(5.0));
             // The start of 3 lies inside 2 to 5 and changes nothing, while the end of 6 lies
             // outside and widens the span to 2 to 6.
             s.extendTo(seconds(3.0), seconds(6.0));
         },
         2.0, 6.0, 2},
        {"in another domain",
         [](PRangeSelection& s)
         { s.setRange(TTime(TTimeDomain(TTimeDomain::kSamples, 1000.0), 1500.0), seconds(3.0)); },
         1.5, 3.0, 2},
    };
    for (const Case& c : cases)
    {
        PRangeSelection selection;
        c.apply(selection);
        // Times are compared in seconds whatever domain they were given in: 1500 samples at 1000 a
        // second read back as 1.5.
        EXPECT_DOUBLE_EQ(selection.getStart().seconds(), c.start) << c.what;
        EXPECT_DOUBLE_EQ(selection.getEnd().seconds(), c.end) << c.what;
        EXPECT_EQ(selection.size(), c.state) << c.what;
        EXPECT_EQ(selection.isEmpty(), c.state == 0) << c.what;
    }
}

// Clearing resets the state and the rows but leaves start and end readable, so an empty selection
// cannot be recognised by its times.
TEST(RangeSelectionTimes, RemoveAllKeepsTheTimesAndIsSilentWhenEmpty)
{
    PRangeSelection selection;
    RangeTestListener listener;
    RangeTestListener dependent;
    PRangeSelection::addListener(&selection, &listener);
    selection.addDependent(&dependent);
    EXPECT_EQ(selection.removeAllAndAnswer(), 0);
    EXPECT_EQ(listener.notices, 0);
    EXPECT_EQ(dependent.notices, 0);

    selection.setRange(seconds(1.0), seconds(2.0));
    selection.selectRows(2, 3);
    // Setting the range and the rows may already have notified, so the count restarts to isolate
    // the clearing.
    listener.notices = 0;
    // The answer is the state before the clearing, here 2 for a span, even though two rows were
    // selected as well.
    EXPECT_EQ(selection.removeAllAndAnswer(), 2);
    // Dropping the times and the rows together makes one notice, not one for each.
    EXPECT_EQ(listener.notices, 1);
    EXPECT_EQ(selection.size(), 0);
    EXPECT_DOUBLE_EQ(selection.getStart().seconds(), 1.0);
    EXPECT_DOUBLE_EQ(selection.getEnd().seconds(), 2.0);
    EXPECT_TRUE(rangeTestRowsOf(selection).empty());
    // Objects are never added.
    EXPECT_FALSE(selection.add(&listener));
    EXPECT_FALSE(selection.contains(&listener));
    EXPECT_EQ(selection.getSelectionKind(), GSelection::kRangeSelection);
    // Locals are destroyed in reverse order, so the listener and the dependent go before the
    // selection and must be unregistered while they still exist.
    selection.removeDependent(&dependent);
    PRangeSelection::removeListener(&selection, &listener);
}

// Two audiences with separate switches: setNotify holds back dependents, while kQuietStep silences
// listeners for the steps made under it.
TEST(RangeSelectionTimes, ListenersHearEveryStepDependentsOnlyWhileNotifying)
{
    PRangeSelection selection;
    RangeTestListener listener;
    RangeTestListener dependent;
    PRangeSelection::addListener(&selection, &listener);
    selection.addDependent(&dependent);
    selection.setNotify(false);
    selection.setRange(seconds(1.0), seconds(2.0));
    selection.setEnd(seconds(3.0));
    EXPECT_EQ(listener.notices, 2);
    // The end still moves to 4 under this flag; only the listener's notice is left out, so its
    // count stays at 2.
    selection.setFlag(PRangeSelection::kQuietStep, true);
    selection.setEnd(seconds(4.0));
    EXPECT_EQ(listener.notices, 2);
    selection.setFlag(PRangeSelection::kQuietStep, false);
    EXPECT_EQ(dependent.notices, 0);
    // Turning notification on again sends a notice by itself: the dependents hear of three changes
    // as one, and the listener goes from 2 to 3.
    selection.setNotify(true);
    EXPECT_EQ(dependent.notices, 1);
    EXPECT_EQ(listener.notices, 3);
    selection.removeDependent(&dependent);
    PRangeSelection::removeListener(&selection, &listener);
}

TEST(RangeSelectionTimes, ADestroyedSelectionLeavesNoListenerBehind)
{
    // A pair left behind would be found again by the next selection made at
    // the same address: the second one is built in the storage of the first.
    RangeTestListener listener;
    RangeTestListener other;
    PRangeSelection kept;
    PRangeSelection::addListener(&kept, &other);
    // Raw storage with the right alignment lets the test choose the address, which two separate
    // allocations would not guarantee.
    alignas(PRangeSelection) unsigned char storage[sizeof(PRangeSelection)];
    auto* gone = new (storage) PRangeSelection;
    PRangeSelection::addListener(gone, &listener);
    gone->setRange(seconds(1.0), seconds(2.0));
    ASSERT_EQ(listener.notices, 1);
    // The object was built by placement new in a local array, so its destructor is called
    // directly; there is no heap block to free.
    gone->~PRangeSelection();
    auto* again = new (storage) PRangeSelection;
    // The check below means something only if both selections share one address, so the test ends
    // here if they do not.
    ASSERT_EQ(static_cast<void*>(again), static_cast<void*>(storage));
    again->setRange(seconds(3.0), seconds(4.0));
    EXPECT_EQ(listener.notices, 1) << "the destroyed selection's pair still answers for its address";
    again->~PRangeSelection();
    // Only the destroyed selection's pairs went.
    kept.setRange(seconds(1.0), seconds(2.0));
    // The count moves from 0 to 1: clearing out one selection's pairs must not touch those of
    // another that is still alive.
    EXPECT_EQ(other.notices, 1);
    PRangeSelection::removeListener(&kept, &other);
}

TEST(RangeSelectionRows, SelectAddAndRemoveRows)
{
    RangeTestRows rows;
    struct Case
    {
        const char* what;
        void (*apply)(PRangeSelection&);
        std::set<int32> rows;
        int32 first;
        int32 last;
    };
    // A reversed run is not swapped: selectRows(3, 1) keeps only row 3. A negative first row is
    // raised to 0, so -2 to 1 selects rows 0 and 1.
    const Case cases[] = {
        {"from after to", [](PRangeSelection& s) { s.selectRows(3, 1); }, {3}, 3, 3},
        {"negative from", [](PRangeSelection& s) { s.selectRows(-2, 1); }, {0, 1}, 0, 1},
        {"a run", [](PRangeSelection& s) { s.selectRows(2, 4); }, {2, 3, 4}, 2, 4},
        {"added past the last row",
         [](PRangeSelection& s)
         {
             s.selectRows(1, 1);
             // A row beyond the scale is clamped to the last one, so 20 selects row 7.
             s.addRow(20);
         },
         {1, 7},
         1,
         7},
        {"a negative row is not added",
         [](PRangeSelection& s)
         {
             s.selectRows(1, 1);
             // Negative rows are ignored instead of clamped, unlike rows past the end; row 0 does
             // not get selected.
             s.addRow(-3);
         },
         {1},
         1,
         1},
        {"removed",
         [](PRangeSelection& s)
         {
             s.selectRows(1, 3);
             s.removeRow(2);
             // Removing a negative row has no effect, so only row 2 is gone and a gap is left
             // between 1 and 3.
             s.removeRow(-1);
         },
         {1, 3},
         1,
         3},
        {"first row lowered",
         [](PRangeSelection& s)
         {
             s.selectRows(3, 4);
             // Lowering the first row fills everything between: 3 to 4 becomes 1 to 4, including
             // row 2.
             s.setFirstRow(1);
         },
         {1, 2, 3, 4},
         1,
         4},
        {"last row above the first",
         [](PRangeSelection& s)
         {
             s.selectRows(3, 4);
             // A last row above the first collapses the run to that row, as an end time before the
             // start does.
             s.setLastRow(2);
         },
         {2},
         2,
         2},
        {"none", [](PRangeSelection&) {}, {}, -1, -1},
    };
    for (const Case& c : cases)
    {
        PRangeSelection selection(nullptr, &rows.scale);
        c.apply(selection);
        EXPECT_EQ(rangeTestRowsOf(selection), c.rows) << c.what;
        // Without any selected row, first and last are both -1.
        EXPECT_EQ(selection.getFirstRow(), c.first) << c.what;
        EXPECT_EQ(selection.getLastRow(), c.last) << c.what;
    }
    // Without a row scale nothing is added.
    PRangeSelection plain;
    plain.addRow(2);
    EXPECT_TRUE(rangeTestRowsOf(plain).empty());
}

// The flag decides what happens at the edges. With keepInside a move that would take a row off the
// scale is refused whole and answers false.
TEST(RangeSelectionRows, MovingRowsKeepsInsideOrGrows)
{
    RangeTestRows rows;
    struct Case
    {
        std::set<int32> before;
        int32 delta;
        bool keepInside;
        bool answer;
        std::set<int32> after;
    };
    // Without keepInside, rows may pass the last one, so 6 and 7 moved by 3 become 9 and 10, but
    // rows pushed above 0 are lost: 0 and 1 moved by -1 leave only row 0. A delta of 0 still
    // answers true.
    const Case cases[] = {
        {{0}, -1, true, false, {0}},      {{7}, 1, true, false, {7}},        {{0, 5}, 2, false, true, {2, 7}},
        {{2, 3}, -1, true, true, {1, 2}}, {{6, 7}, 3, false, true, {9, 10}}, {{1, 4}, 0, true, true, {1, 4}},
        {{0, 1}, -1, false, true, {0}},
    };
    for (const Case& c : cases)
    {
        PRangeSelection selection(nullptr, &rows.scale);
        // Rows are added one by one because some cases, such as 0 and 5, have gaps that selectRows
        // cannot make.
        for (int32 row : c.before)
            selection.addRow(row);
        EXPECT_EQ(selection.moveRows(c.delta, c.keepInside), c.answer) << c.delta;
        EXPECT_EQ(rangeTestRowsOf(selection), c.after) << c.delta << " " << c.keepInside;
    }
}

TEST(RangeSelectionRows, ContiguousRuns)
{
    RangeTestRows rows;
    PRangeSelection selection(nullptr, &rows.scale);
    // No rows at all count as contiguous.
    EXPECT_TRUE(selection.isContiguous());
    selection.selectRows(1, 2);
    EXPECT_TRUE(selection.isContiguous());
    // Row 3 is missing now, so rows 1, 2 and 4 form two runs.
    selection.addRow(4);
    EXPECT_FALSE(selection.isContiguous());
    EXPECT_EQ(selection.getSelectedRowCount(), 3);
    // With this flag the gap no longer matters, and the count is the scale's eight rows instead of
    // the three selected ones.
    selection.setFlag(PRangeSelection::kFullVertical, true);
    EXPECT_TRUE(selection.isContiguous());
    EXPECT_EQ(selection.getSelectedRowCount(), 8);
}

TEST_F(RangeSelectionTest, FullVerticalCoversEveryRowAndTheWholeHeight)
{
    RangeTestRows rows;
    PRangeSelection selection(view(), &rows.scale);
    selection.setRange(seconds(1.0), seconds(2.0));
    selection.selectRows(2, 3);
    EXPECT_EQ(selection.getTop(), 20);
    // The bottom is exclusive: rows 2 and 3 cover pixel rows 20 to 39.
    EXPECT_EQ(selection.getBottom(), 40);
    EXPECT_FALSE(selection.isRowSelected(5));
    selection.setFlag(PRangeSelection::kFullVertical, true);
    for (int32 row = 0; row < 8; ++row)
        EXPECT_TRUE(selection.isRowSelected(row)) << row;
    EXPECT_EQ(selection.getFirstRow(), 0);
    EXPECT_EQ(selection.getLastRow(), 7);
    EXPECT_EQ(selection.getTop(), 0);
    // The bottom comes from the view's height here, not from the end of the eighth row at 80.
    EXPECT_EQ(selection.getBottom(), view()->getHeight());
    // The plain row span does not look at the flag.
    int32 first = 0;
    int32 last = 0;
    selection.getSelectedRowSpan(first, last);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 3);
}

// Pixel edits obey the same rules as time edits, with the owning view converting columns to times
// and limiting them to its width.
TEST_F(RangeSelectionTest, PixelsGoThroughTheOwnerAndStayInsideIt)
{
    RangeTestRows rows;
    PRangeSelection selection(view(), &rows.scale);
    URect rect;
    EXPECT_FALSE(selection.getRect(rect));
    EXPECT_EQ(rect, URect());
    // Both sides reach out of the view and are cut to 0 and the view's width. Vertically, 15 to 34
    // touches rows 1, 2 and 3.
    selection.setFromRect(Rect(-30, 15, view()->getWidth() + 50, 34));
    EXPECT_DOUBLE_EQ(selection.getStart().seconds(), atPixel(0).seconds());
    EXPECT_EQ(selection.getEndPixel(), view()->getWidth());
    EXPECT_EQ(rangeTestRowsOf(selection), (std::set<int32>{1, 2, 3}));
    ASSERT_TRUE(selection.getRect(rect));
    // The rectangle covers whole rows, so the 15 to 34 given above comes back as 10 to 40.
    EXPECT_EQ(rect, URect(0, 10, view()->getWidth(), 40));
    selection.setStartPixel(columnOf(3.0));
    EXPECT_NEAR(selection.getStart().seconds(), 3.0, 1e-9);
    // Column 2.0 lies before the start at 3.0, so the selection collapses to the single position
    // 2.0, just as setEnd does.
    selection.setEndPixel(columnOf(2.0));
    EXPECT_EQ(selection.size(), 1);
    EXPECT_NEAR(selection.getStart().seconds(), 2.0, 1e-9);
    // A row at a pixel row outside the scale is the nearest row.
    EXPECT_EQ(selection.rowAt(-5), 0);
    EXPECT_EQ(selection.rowAt(500), 7);
    // Pixel row 25 falls in selected row 2, and 55 in row 5, which is not selected.
    EXPECT_TRUE(selection.isRowSelectedAt(25));
    EXPECT_FALSE(selection.isRowSelectedAt(55));
}

// Edits only mark the update as pending and register the selection as an idle client; the locators
// are moved by the next idle call, from the times valid then.
TEST_F(RangeSelectionTest, FiveEditsMoveTheLocatorsOnceToTheFinalSpan)
{
    PRangeSelection::setCycleFollowing(true);
    device->setLocators(seconds(10.0), seconds(20.0), false);
    // The values are read back from the device, so the checks before the idle call compare with
    // what it really holds.
    const double left = device->getCycleLeft();
    const double right = device->getCycleRight();
    PRangeSelection selection(view(), nullptr);
    selection.setRange(seconds(1.0), seconds(2.0));
    selection.setEnd(seconds(3.0));
    selection.setStart(seconds(0.5));
    // The span runs through 1 to 2, 1 to 3, 0.5 to 3 and 0.25 to 4; the last edit below leaves
    // 0.25 to 3.5, the only span the locators should get.
    selection.extendTo(seconds(0.25), seconds(4.0));
    selection.setEnd(seconds(3.5));
    EXPECT_TRUE(selection.hasFlag(PRangeSelection::kCycleUpdatePending));
    EXPECT_DOUBLE_EQ(device->getCycleLeft(), left);
    EXPECT_DOUBLE_EQ(device->getCycleRight(), right);
    UController::instance().idle();
    EXPECT_DOUBLE_EQ(device->getCycleLeft(), 0.25);
    EXPECT_DOUBLE_EQ(device->getCycleRight(), 3.5);
    EXPECT_FALSE(selection.hasFlag(PRangeSelection::kCycleUpdatePending));
    // Once the update is done the selection leaves the idle clients; the next edit has to register
    // it again.
    EXPECT_FALSE(UController::instance().isIdleClient(&selection));

    // Off, or with the controller's transport mode off, nothing is scheduled.
    PRangeSelection::setCycleFollowing(false);
    selection.setEnd(seconds(5.0));
    EXPECT_FALSE(UController::instance().isIdleClient(&selection));
    PRangeSelection::setCycleFollowing(true);
    controller->setStateFlags(controller->getStateFlags() | PTimeEditController::kNoTransport);
    selection.setEnd(seconds(5.0));
    EXPECT_FALSE(UController::instance().isIdleClient(&selection));
    controller->setStateFlags(controller->getStateFlags() & ~PTimeEditController::kNoTransport);
    // A selection without a time edit controller schedules nothing either.
    PRangeSelection alone;
    alone.setRange(seconds(1.0), seconds(2.0));
    EXPECT_FALSE(UController::instance().isIdleClient(&alone));
}

TEST_F(RangeSelectionTest, ASelectionDestroyedWhilePendingLeavesTheIdleClients)
{
    PRangeSelection::setCycleFollowing(true);
    // Made on the heap because releaseRef below is what ends its life, while the update is still
    // waiting.
    auto* selection = new PRangeSelection(view(), nullptr);
    selection->setRange(seconds(1.0), seconds(2.0));
    ASSERT_TRUE(UController::instance().isIdleClient(selection));
    selection->releaseRef();
    // If the destroyed selection were still registered, this call would reach freed memory.
    UController::instance().idle();
    // An assigned selection keeps its own registration.
    PRangeSelection target(view(), nullptr);
    target.setRange(seconds(1.0), seconds(3.0));
    PRangeSelection source(view(), nullptr);
    // The source has nothing pending. Taking over its flag would leave the target registered but
    // no longer marked as pending.
    target.assign(source);
    EXPECT_TRUE(target.hasFlag(PRangeSelection::kCycleUpdatePending));
    UController::instance().idle();
    EXPECT_FALSE(UController::instance().isIdleClient(&target));
}

TEST_F(RangeSelectionTest, ANewSelectionStartsFromTheStoredOne)
{
    RangeTestRows rows;
    {
        PRangeSelection first(view(), &rows.scale);
        first.setRange(seconds(1.5), seconds(2.5));
        first.selectRows(2, 4);
        // The gap at row 3 makes sure that single rows are stored, not just a first and a last
        // one.
        first.removeRow(3);
        first.setFlag(PRangeSelection::kFullVertical, true);
        // The stored state has to outlive this selection, which is gone at the end of the block
        // before the next one is built on the same view.
        first.store();
    }
    PRangeSelection second(view(), &rows.scale);
    EXPECT_DOUBLE_EQ(second.getStart().seconds(), 1.5);
    EXPECT_DOUBLE_EQ(second.getEnd().seconds(), 2.5);
    EXPECT_EQ(second.size(), 2);
    EXPECT_EQ(rangeTestRowsOf(second), (std::set<int32>{2, 4}));
    EXPECT_TRUE(second.hasFlag(PRangeSelection::kFullVertical));
    // A view without one starts empty.
    TestTimeView other(URect(0, 0, 200, 50));
    PRangeSelection elsewhere(&other, &rows.scale);
    EXPECT_EQ(elsewhere.size(), 0);
    // A copy is a selection of its own with nothing pending.
    PRangeSelection copy(second);
    EXPECT_EQ(copy.size(), 2);
    EXPECT_EQ(rangeTestRowsOf(copy), (std::set<int32>{2, 4}));
    EXPECT_FALSE(copy.hasFlag(PRangeSelection::kObjectsValid));
}

// Collected objects are kept until the span changes, and the view is asked only when someone
// counts or iterates.
TEST_F(RangeSelectionTest, ObjectsAreCollectedAgainAfterEachChange)
{
    class CollectingView : public TestTimeView
    {
    public:
        using TestTimeView::TestTimeView;
        bool collectObjectsInRange(PRangeSelection&, CmContainer& out) override
        {
            ++collections;
            for (CmObject* object : hits)
                out.add(object);
            return true;
        }
        // Counts how often the view is asked, which tells a kept result from a fresh one.
        int32 collections = 0;
    };
    CollectingView owner(URect(0, 0, 200, 50));
    RangeTestListener a;
    RangeTestListener b;
    owner.hits = {&a, &b};
    PRangeSelection selection(&owner, nullptr);
    selection.setRange(seconds(1.0), seconds(2.0));
    // Outside object mode the count is 0 although the view has two hits.
    EXPECT_EQ(selection.count(), 0);
    selection.setObjectMode(true);
    EXPECT_EQ(selection.count(), 2);
    EXPECT_EQ(selection.count(), 2);
    // Two counts but one collection: the second was answered from the kept objects.
    EXPECT_EQ(owner.collections, 1);
    selection.setEnd(seconds(3.0));
    // The hits change after the edit. The count of 1 below shows that the edit only discarded the
    // old objects; collecting within setEnd would have found two.
    owner.hits = {&a};
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(owner.collections, 2);
    CmIterator* walk = selection.newIterator();
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->next(), &a);
    // The iterator belongs to the caller and has to be deleted here.
    delete walk;
    // An empty span collects nothing and does not ask the view.
    selection.setRange(seconds(0.0), seconds(0.0));
    EXPECT_EQ(selection.count(), 0);
    EXPECT_EQ(owner.collections, 2);
}

// Checks the fill at the centre of each row, the edges left and right, and the rectangle the view
// keeps afterwards.
TEST_F(RangeSelectionTest, NonContiguousRowsAreDrawnRowByRow)
{
    RangeTestRows rows;
    PRangeSelection selection(view(), &rows.scale);
    selection.setRange(seconds(1.0), seconds(2.0));
    selection.selectRows(1, 2);
    selection.addRow(4);
    const int32 x1 = columnOf(1.0);
    const int32 x2 = columnOf(2.0);
    Platform::Surface* surface = window->getBackBuffer();
    surface->fill(0xFF000000);
    const UColor fill = UColor::fromRgb(0x3060C0);
    {
        // The port lives only within the block, so it is gone before the surface is flushed and
        // read.
        UDrawPort port(view());
        // Not shown yet: nothing.
        selection.drawArea(port, Rect(0, 0, 300, 100), fill);
    }
    surface->flush();
    // Pixel row 15 lies in selected row 1, so black here means that drawing was held back by the
    // missing kShown flag.
    EXPECT_EQ(pixelAt(x1 + 2, 15), 0u);
    selection.setFlag(PRangeSelection::kShown, true);
    {
        UDrawPort port(view());
        selection.drawArea(port, Rect(0, 0, 300, 100), fill);
    }
    surface->flush();
    const int32 middle = (x1 + x2) / 2;
    EXPECT_EQ(pixelAt(middle, 5), 0u) << "row 0";
    EXPECT_EQ(pixelAt(middle, 15), 0x3060C0u) << "row 1";
    EXPECT_EQ(pixelAt(middle, 25), 0x3060C0u) << "row 2";
    EXPECT_EQ(pixelAt(middle, 35), 0u) << "row 3";
    EXPECT_EQ(pixelAt(middle, 45), 0x3060C0u) << "row 4";
    EXPECT_EQ(pixelAt(middle, 55), 0u) << "row 5";
    EXPECT_EQ(pixelAt(x1 - 1, 15), 0u);
    // The right edge is exclusive: column x2 itself stays black.
    EXPECT_EQ(pixelAt(x2, 15), 0u);
    URect kept;
    view()->getRangeRect(kept);
    // The kept rectangle is the bounding box, from the top of row 1 at 10 to the bottom of row 4
    // at 50. It includes row 3, which was not filled.
    EXPECT_EQ(kept, URect(x1, 10, x2, 50));
}

TEST_F(RangeSelectionTest, TheSinglePositionMarkerHasTwoColours)
{
    RangeTestRows rows;
    PRangeSelection selection(view(), &rows.scale);
    // Equal times give state 1, a position without width, which drawArea could not show as an
    // area.
    selection.setRange(seconds(1.0), seconds(1.0));
    selection.selectRows(1, 1);
    selection.addRow(3);
    const int32 x = columnOf(1.0);
    Platform::Surface* surface = window->getBackBuffer();
    surface->fill(0xFF000000);
    {
        UDrawPort port(view());
        // The marker is drawn without kShown being set, unlike the area.
        selection.drawMarker(port, Rect(0, 0, 300, 100));
    }
    surface->flush();
    const uint32 object = rgbOf(PRangeSelection::getObjectColor());
    const uint32 back = rgbOf(PRangeSelection::getBackColor());
    // Fixed values guard the colours themselves; the column checks below would pass with any two
    // colours the selection reports.
    EXPECT_EQ(object, 0x587D90u);
    EXPECT_EQ(back, 0x9DB8D2u);
    struct Column
    {
        int32 x;
        uint32 colour;
    };
    // The marker is four columns wide around x: x - 1 and x in the object colour, x + 1 and x + 2
    // in the back colour. The black columns on either side prove it is no wider.
    for (const Column& c : {Column{x - 2, 0u}, Column{x - 1, object}, Column{x, object}, Column{x + 1, back},
                            Column{x + 2, back}, Column{x + 3, 0u}})
    {
        EXPECT_EQ(pixelAt(c.x, 15), c.colour) << c.x - x;
        EXPECT_EQ(pixelAt(c.x, 35), c.colour) << c.x - x;
        EXPECT_EQ(pixelAt(c.x, 25), 0u) << "row 2 is not selected, column " << c.x - x;
    }
}
