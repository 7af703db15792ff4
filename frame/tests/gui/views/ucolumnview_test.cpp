/*
 * Drives a column header with mouse events and direct calls, and checks what it does to the list
 * it shows. The fixture builds a list, a header and a window. A test posts presses and moves to
 * the window, the header turns them into sorting, width or order changes on the list, and the list
 * tells the witness. The remaining tests cover stored arrangements, following a companion view,
 * drawing read back from the window's surface, and how the list is shared and released. The
 * controller and the defaults pool are shared by the whole process, so tests reset what they
 * change there.
 */
#include "gui/views/ucolumnview.h"

#include "base/archive/fattributes.h"
#include "base/object/cmref.h"
#include "base/settings/fdefaultpool.h"
#include "gui/graphics/ucursor.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucolumnlist.h"
#include "platform/graphics/surface.h"
#include "testsupport/translationtesting.h"

#include "scrolltesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Platform::DisplayEventKind;
using ScrollTesting::IdleScript;
using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// Hears the list's notices with its flags as they stood during each.
struct ColumnHeaderWitness : CmObject
{
    // The destructor unregisters from the list, so the list must still exist then. In the fixture
    // tests this holds because a local witness is destroyed before TearDown releases the list.
    explicit ColumnHeaderWitness(UColumnList& list) : list(list) { list.addDependent(this); }
    ~ColumnHeaderWitness() override { list.removeDependent(this); }
    void update(CmObject* sender, int32 code) override
    {
        // sortingChanged and directionToggled are raised only while the notice is sent, so the
        // flags are saved here and checked later.
        if (sender == &list && code == 1) flagsSeen.push_back(list.getFlags());
    }
    UColumnList& list;
    std::vector<uint16> flagsSeen;
};

// Each number becomes one digit, so the string is readable for numbers 0 to 9. "201" means that
// column 2 comes first.
std::string columnHeaderOrder(const UColumnList& list)
{
    std::string out;
    for (int32 i = 0; i < list.countColumns(); ++i)
        out += char('0' + list.columnAt(i)->getNumber());
    return out;
}

bool columnHeaderCursorIs(int32 id)
{
    // Cursors are compared by address, which relies on getCursor giving the same object for the
    // same id. The reference taken here is given back once the comparison is done.
    UCursor* expected = UCursor::getCursor(id);
    const bool same = UController::instance().getCursor() == expected;
    expected->releaseRef();
    return same;
}

struct ColumnHeaderWidths : IColumnWidth
{
    // The numbers asked for are recorded, so a test can tell which column was measured and how
    // often. The answer can be changed between two clicks.
    int32 getColumnWidth(int32 number) override
    {
        asked.push_back(number);
        return answer;
    }
    int32 answer = 33;
    std::vector<int32> asked;
};

// A header over three columns "A", "B", "C" of widths 50, 60, 70 (minimum
// 10) at the top of the fixture's window, the list made with `flags`.
class ColumnHeaderTest : public ScrollTesting::ScrollFixture
{
protected:
    void build(uint32 flags, int32 optionsOfB = 0)
    {
        list = new UColumnList(flags);
        list->addColumn(50, u"A", 10);
        list->addColumn(60, u"B", 10, optionsOfB);
        list->addColumn(70, u"C", 10);
        // The header is 300 wide while the columns end at 180, which leaves an empty strip on the
        // right for the hover and drawing tests.
        header = new UColumnView(Rect(0, 0, 300, 20), list, nullptr);
        window->addView(header);
    }
    void TearDown() override
    {
        // The header leaves the window before it is released, and it goes before the list it
        // shows. Both pointers stay null in a test that never calls build. The double-click state
        // belongs to the shared controller and would otherwise carry over into the next test.
        if (header)
        {
            window->removeView(header);
            header->releaseRef();
        }
        if (list) list->releaseRef();
        UController::instance().setDoubleClickState(-1);
        ScrollFixture::TearDown();
    }
    // Presses at x in the header, moves to each x in turn and releases.
    void drag(int32 from, std::vector<int32> xs)
    {
        // The script is in place before the press, because its idle passes supply the rest of the
        // gesture. For {70, 90}, pass 0 moves to 70, pass 1 moves to 90 and pass 2 releases at 90.
        // With no moves, pass 0 releases at the starting point, which makes a click.
        IdleScript script(
            [&](int pass)
            {
                if (pass < int(xs.size()))
                    post(DisplayEventKind::kMotion, xs[size_t(pass)], 10);
                else if (pass == int(xs.size()))
                    post(DisplayEventKind::kButtonRelease, xs.empty() ? from : xs.back(), 10);
            });
        press(from, 10);
    }
    void click(int32 x) { drag(x, {}); }

    UColumnList* list = nullptr;
    UColumnView* header = nullptr;
};

} // namespace

TEST_F(ColumnHeaderTest, HoverFindsResizeEdgesAndMovableTitlesWithTheirCursors)
{
    // B cannot be resized.
    build(UColumnList::columnsMovable | UColumnList::columnsResizable, UColumnList::keepWidth);
    // The edges lie at 50, 110 and 180, and a point up to 3 away counts as on the edge: 47 and 53
    // pick column 0, while 54 is already B's title. B keeps its width, so its edge at 110 offers
    // no resizing: 108 is still B's title and 112 gives nothing. The last edge also reacts from
    // outside, at 182.
    const struct
    {
        int32 x;
        int32 resize; // number, -1 none
        int32 click;
        int32 cursor;
    } cases[] = {
        {25, -1, 0, UCursor::kMoveHand},
        {47, 0, -1, UCursor::kSplitHorizontal},
        {53, 0, -1, 8},
        {54, -1, 1, UCursor::kMoveHand},
        {108, -1, 1, UCursor::kMoveHand},
        {112, -1, -1, UCursor::kArrow},
        {182, 2, -1, 8},
        {177, 2, -1, 8},
        {176, -1, 2, UCursor::kMoveHand},
        {200, -1, -1, UCursor::kArrow},
    };
    for (const auto& each : cases)
    {
        // Leaving the header and resetting the cursor clear what the previous row left behind, so
        // a row cannot pass on old hover state.
        header->onMouseLeave(Point(-1, -1));
        UController::instance().setCursor(-1, nullptr);
        header->onMouseMove(Point(each.x, 5));
        EXPECT_EQ(header->getResizeColumn() ? header->getResizeColumn()->getNumber() : -1, each.resize)
            << each.x;
        EXPECT_EQ(header->getClickColumn() ? header->getClickColumn()->getNumber() : -1, each.click)
            << each.x;
        EXPECT_TRUE(columnHeaderCursorIs(each.cursor)) << each.x;
    }
    // Leaving sets the arrow back.
    header->onMouseMove(Point(50, 5));
    EXPECT_TRUE(columnHeaderCursorIs(8));
    header->onMouseLeave(Point(-1, -1));
    EXPECT_EQ(header->getResizeColumn(), nullptr);
    EXPECT_TRUE(columnHeaderCursorIs(UCursor::kArrow));

    // Columns taken out without a notice are not used afterwards.
    header->onMouseMove(Point(50, 5));
    ASSERT_NE(header->getResizeColumn(), nullptr);
    // Removing index 0 twice takes out A and then B, since B moves up after the first call. The
    // header still remembers A from the hover, and the press has to drop it. C is now number 0 and
    // keeps its width of 70.
    list->removeColumnAt(0);
    list->removeColumnAt(0);
    header->onMouseDown(Point(50, 5));
    EXPECT_EQ(header->getResizeColumn(), nullptr);
    EXPECT_EQ(list->findColumn(0)->getWidth(), 70);
    list->addColumn(50, u"A", 10);
    list->addColumn(60, u"B", 10);

    // Without the list's options nothing is offered.
    list->setFlag(UColumnList::columnsResizable, false);
    list->setFlag(UColumnList::columnsMovable, false);
    header->onMouseMove(Point(50, 5));
    EXPECT_EQ(header->getResizeColumn(), nullptr);
    EXPECT_EQ(header->getClickColumn(), nullptr);
}

TEST_F(ColumnHeaderTest, TipsShowTheTitleAndTheTranslatedTip)
{
    QuivraTesting::ScopedTranslation translation;
    translation.add(u"in bytes", u"in Bytes");
    build(UColumnList::columnsMovable);
    // The fourth column spans 180 to 220, so x = 200 falls inside it. Its tip is looked up as a
    // translation when shown and put in brackets after the title. A column without a tip shows the
    // title alone.
    list->addColumn(40, u"Size", 10, 0, u"in bytes");
    header->onMouseMove(Point(200, 5));
    Veltraxon::String tip;
    header->getToolTip(tip, Point(200, 5));
    EXPECT_TRUE(tip == u"Size (in Bytes)");
    header->onMouseMove(Point(20, 5));
    header->getToolTip(tip, Point(20, 5));
    EXPECT_TRUE(tip == u"A");
}

TEST_F(ColumnHeaderTest, ClicksChooseTheSortingColumnAndToggleItsDirection)
{
    build(UColumnList::sortable | UColumnList::columnsMovable);
    ColumnHeaderWitness witness(*list);
    // A new list sorts by column 0, so a click on A toggles the direction and raises both
    // transient flags in one notice. The second click toggles it back.
    click(20); // A is the sorting column already
    ASSERT_EQ(witness.flagsSeen.size(), 1u);
    EXPECT_TRUE(list->isDescending());
    EXPECT_TRUE(witness.flagsSeen[0] & UColumnList::directionToggled);
    EXPECT_TRUE(witness.flagsSeen[0] & UColumnList::sortingChanged);
    click(20);
    ASSERT_EQ(witness.flagsSeen.size(), 2u);
    EXPECT_FALSE(list->isDescending());
    EXPECT_TRUE(witness.flagsSeen[1] & UColumnList::directionToggled);
    EXPECT_EQ(list->getFlags() & 0x1C0, 0) << "the transient flags are down again";

    // Descending is switched on by hand so that the reset can be seen: x = 80 lies in B, and
    // choosing B must return to ascending. That is a new choice and not a toggle, hence no
    // directionToggled.
    list->setFlag(UColumnList::descending, true);
    click(80);
    ASSERT_EQ(witness.flagsSeen.size(), 3u);
    EXPECT_EQ(list->getSortingColumn(), 1);
    EXPECT_FALSE(list->isDescending()) << "a new sorting column sorts ascending";
    EXPECT_FALSE(witness.flagsSeen[2] & UColumnList::directionToggled);
    EXPECT_TRUE(witness.flagsSeen[2] & UColumnList::sortingChanged);
    EXPECT_EQ(columnHeaderOrder(*list), "012") << "a click moves nothing";
    EXPECT_EQ(header->getTracking(), 0u);
}

TEST_F(ColumnHeaderTest, AWidthDragStopsAtTheMinimum)
{
    build(UColumnList::columnsResizable);
    ColumnHeaderWitness witness(*list);
    // The edge of A follows the pointer from 50 to 70 and then to 90. The next drag must therefore
    // start at 90, where the edge now lies.
    drag(50, {70, 90});
    EXPECT_EQ(list->findColumn(0)->getWidth(), 90);
    EXPECT_GE(witness.flagsSeen.size(), 2u) << "told at each change";
    // Moving to 40 would leave a width of 40, and -100 would make it negative, so the width stops
    // at the minimum of 10. B keeps its 60: the columns to the right shift and are not squeezed.
    drag(90, {40, -100});
    EXPECT_EQ(list->findColumn(0)->getWidth(), 10);
    EXPECT_EQ(list->findColumn(1)->getWidth(), 60);
}

TEST_F(ColumnHeaderTest, ADoubleClickOnAnEdgeSizesToTheContentOnlyWithAProvider)
{
    build(UColumnList::columnsResizable);
    ColumnHeaderWitness witness(*list);
    // The state is set by hand so that a direct onMouseDown counts as a double click. x = 110 is
    // B's right edge, and without a provider there is nothing to measure, so neither the width nor
    // the witness changes.
    UController::instance().setDoubleClickState(2);
    header->onMouseDown(Point(110, 5));
    EXPECT_EQ(list->findColumn(1)->getWidth(), 60);
    EXPECT_TRUE(witness.flagsSeen.empty());

    ColumnHeaderWidths widths;
    list->setWidthProvider(&widths);
    header->onMouseDown(Point(110, 5));
    EXPECT_EQ(widths.asked, std::vector<int32>{1});
    // The provider is asked once, for column 1, and the answer of 33 is padded on both sides with
    // the scheme's metric 0.
    EXPECT_EQ(list->findColumn(1)->getWidth(), 33 + 2 * UScheme::getDefault()->getMetric(0));
    EXPECT_EQ(witness.flagsSeen.size(), 1u);
    widths.answer = 0;
    // B's edge has moved with its new width. C is last and 70 wide, so the total less 70 finds
    // that edge whatever the padding is.
    header->onMouseDown(Point(list->totalVisibleWidth() - 70, 5));
    EXPECT_EQ(list->findColumn(1)->getWidth(), std::max(10, 2 * UScheme::getDefault()->getMetric(0)))
        << "never below the minimum";
}

TEST_F(ColumnHeaderTest, AColumnLandsWhereTheDraggedDistanceTakesIt)
{
    // Only moving is allowed on this list, so its columns are not hideable. The loop has to set
    // that flag on B itself before it can hide it.
    build(UColumnList::columnsMovable);
    const struct
    {
        // A starts at 0 and B ends at 110. Moved by 80, A stays at 0; moved by 110, its left edge
        // reaches B's end and it lands at 1; at 180, C's end, it lands at 2. Leftwards, C starts
        // at 110: by -20 its edge is at 90, inside B, and it lands at 1, and by -100 it is at 10,
        // inside A, and lands at 0. With B hidden, C ends at 120, so 130 is enough for 2. 500
        // stops at the last position.
        int32 position, moved;
        int32 hidden; // number hidden first, -1 none
        int32 expected;
    } cases[] = {
        {0, 80, -1, 0},  {0, 110, -1, 1}, {0, 180, -1, 2}, {0, 10, -1, 0}, {2, -100, -1, 0},
        {2, -20, -1, 1}, {1, -51, -1, 0}, {0, 60, 1, 1},   {0, 130, 1, 2}, {0, 500, -1, 2},
    };
    for (const auto& each : cases)
    {
        // The rows share one list, so the columns hidden by an earlier row are shown again first.
        list->showColumn(0, true);
        list->showColumn(1, true);
        list->findColumn(1)->setFlag(UColumn::hideable, true);
        if (each.hidden >= 0) list->showColumn(each.hidden, false);
        int32 left = 0, right = 0;
        ASSERT_TRUE(list->columnRangeByIndex(each.position, left, right));
        EXPECT_EQ(UColumnView::dropPosition(*list, each.position, left, each.moved), each.expected)
            << each.position << " by " << each.moved << " hidden " << each.hidden;
    }
    // B has to be visible again, since the real drags below count on the full widths.
    list->showColumn(1, true);

    // Dragged for real: A by 110 pixels goes behind B.
    drag(25, {60, 135});
    EXPECT_EQ(columnHeaderOrder(*list), "102");
    // A column that cannot move stays.
    list->findColumn(2)->setFlag(UColumn::movable, false);
    // The order is now B, A, C with edges at 60, 110 and 180, so x = 150 grabs C, which has just
    // lost its movable flag.
    drag(150, {20});
    EXPECT_EQ(columnHeaderOrder(*list), "102");
}

TEST_F(ColumnHeaderTest, TheHeaderFollowsItsCompanionsWidth)
{
    build(0);
    auto* content = new UView(Rect(0, 20, 250, 200));
    window->addView(content);
    // The follower is never added to the window. It takes its width from the content view, its
    // companion, when that view is resized.
    auto* follower = new UColumnView(Rect(0, 0, 10, 20), list, content);
    content->setFrameRect(Rect(0, 20, 260, 200), true);
    EXPECT_EQ(follower->getFrameRect().getWidth(), 260);
    // The list was built without flags, so the two columns need hideable set before they can be
    // hidden.
    list->findColumn(1)->setFlag(UColumn::hideable, true);
    list->findColumn(2)->setFlag(UColumn::hideable, true);
    list->showColumn(1, false);
    list->showColumn(2, false);
    // The content is resized again so that the follower works out its width anew. With one visible
    // column it becomes 240 + 30 = 270, whereas with three it matched the 260 exactly.
    content->setFrameRect(Rect(0, 20, 240, 200), true);
    EXPECT_EQ(follower->getFrameRect().getWidth(), 270) << "one visible column: 30 wider";
    // The follower is released before the companion it listens to.
    follower->releaseRef();
    window->removeView(content);
    content->releaseRef();
}

TEST(ColumnHeaderArrangement, AppliesStoredOrderWidthsAndVisibility)
{
    // Builds the stored form: a set of attributes for each column, queued under "columns" in the
    // wanted order. A key left out of a row is absent from the set, which is how the table tests
    // missing values.
    auto arrangement = [](std::vector<std::vector<std::pair<const char*, int32>>> items)
    {
        auto* stored = new FAttributes;
        for (const auto& item : items)
        {
            auto* each = new FAttributes;
            for (const auto& [key, value] : item)
                each->setInt(key, value);
            stored->queueObject("columns", each);
        }
        return stored;
    };
    // Columns named in the arrangement come first in the stored order and the rest follow, so 2
    // and 0 give "201". An entry without a number changes nothing. An unknown, repeated or
    // negative number refuses the whole arrangement and leaves the order alone. A width of -4 is
    // passed over while the arrangement still applies, and a width of 5 is taken although the
    // minimum is 10.
    const struct
    {
        std::vector<std::vector<std::pair<const char*, int32>>> items;
        bool applied;
        const char* order;
        int32 widthOf0;
        bool visible1;
    } cases[] = {
        {{{{"number", 2}}, {{"number", 0}, {"width", 5}}}, true, "201", 5, true},
        {{{{"number", 1}, {"visible", 0}}, {{"width", 99}}}, true, "102", 50, false},
        {{{{"number", 0}, {"width", 0}}, {{"number", 7}}}, false, "012", 50, true},
        {{{{"number", 1}}, {{"number", 1}}}, false, "012", 50, true},
        {{{{"number", -1}}}, false, "012", 50, true},
        {{{{"number", 0}, {"width", -4}}}, true, "012", 50, true},
        {{}, true, "012", 50, true},
    };
    for (const auto& each : cases)
    {
        // Each row gets a fresh list. It does not allow moving, yet the stored order is applied:
        // the movable flag limits moveColumn and not an arrangement.
        CmRef<UColumnList> list(new UColumnList(UColumnList::columnsHideable));
        list->addColumn(50, u"A", 10);
        list->addColumn(60, u"B", 10);
        list->addColumn(70, u"C", 10);
        CmRef<FAttributes> stored(arrangement(each.items));
        EXPECT_EQ(UColumnView::applyArrangement(*list.get(), *stored.get()), each.applied) << each.order;
        EXPECT_EQ(columnHeaderOrder(*list.get()), each.order);
        EXPECT_EQ(list->findColumn(0)->getWidth(), each.widthOf0) << each.order;
        EXPECT_EQ(list->findColumn(1)->isVisible(), each.visible1) << each.order;
        EXPECT_EQ(list->findColumn(1)->getWidth(), 60) << "column 1 keeps its width";
    }
}

TEST(ColumnHeaderArrangement, IsKeptUnderTheSetupNameWhenTheHeaderGoes)
{
    FDefaultPool* pool = FDefaultPool::instance();
    ASSERT_NE(pool, nullptr);
    // The pool outlives the test, so an entry under this name is removed first and could not be
    // taken for one stored below.
    pool->removeDefaults("Column Header Test", 0);
    CmRef<UColumnList> list(new UColumnList(UColumnList::columnsHideable | UColumnList::columnsMovable));
    list->addColumn(50, u"A", 10);
    list->addColumn(60, u"B", 10);
    list->addColumn(70, u"C", 10);
    auto* header = new UColumnView(Rect(0, 0, 200, 20), list.get(), nullptr);
    // Nothing is stored under the name yet, so the list stays as built. The header remembers the
    // name and stores the arrangement under it when it goes.
    header->restoreSetup(u"Column Header Test");
    list->moveColumn(2, 0);
    list->showColumn(1, false);
    list->setColumnWidth(0, 44);
    // Releasing the header is what writes the arrangement, so the three changes to the list have
    // to come before it. The pool is checked only afterwards.
    header->releaseRef();
    EXPECT_NE(pool->getObject("Column Header Test", "ColumnListSetup", "FAttributes"), nullptr);

    // The second list has the same columns in their first order, so the order "201", the hidden
    // column 1 and the width of 44 can only come from the pool.
    CmRef<UColumnList> again(new UColumnList(UColumnList::columnsHideable | UColumnList::columnsMovable));
    again->addColumn(50, u"A", 10);
    again->addColumn(60, u"B", 10);
    again->addColumn(70, u"C", 10);
    auto* second = new UColumnView(Rect(0, 0, 200, 20), again.get(), nullptr);
    second->restoreSetup(u"Column Header Test");
    EXPECT_EQ(columnHeaderOrder(*again.get()), "201");
    EXPECT_FALSE(again->findColumn(1)->isVisible());
    EXPECT_EQ(again->findColumn(0)->getWidth(), 44);
    // This header has the setup name too and stores again as it goes, so the entry is removed
    // after the release and not before.
    second->releaseRef();
    pool->removeDefaults("Column Header Test", 0);
}

TEST_F(ColumnHeaderTest, TheSortingColumnShowsItsMarkerAndDrawingStopsPastTheUpdate)
{
    build(UColumnList::sortable | UColumnList::columnsMovable);
    list->setSortingColumn(1);
    Platform::Surface* surface = window->getBackBuffer();
    ASSERT_NE(surface, nullptr);
    // A colour the header does not paint: a pixel that still has it after a draw was not touched.
    const uint32 fill = 0xFF102030;
    // The dark rows of the marker square of a cell starting at `left` (20
    // high: the square 20 wide, inset by 5), narrower first when it points up.
    auto markerRows = [&](int32 left)
    {
        // Counts the dark pixels in rows 5 to 14 and columns left + 5 to left + 14, ignoring the
        // top byte of each pixel. Rows without any are left out, so the first and last entries are
        // the marker's tip and base, or the reverse.
        std::vector<int> widths;
        for (int32 y = 5; y < 15; ++y)
        {
            int dark = 0;
            for (int32 x = left + 5; x < left + 15; ++x)
                if ((surface->getPixel(x, y) & 0xFFFFFF) == 0x404040) ++dark;
            if (dark > 0) widths.push_back(dark);
        }
        return widths;
    };
    // The window's own painting is done before the surface is filled, so what differs from the
    // fill afterwards was drawn by the header.
    window->updateNow(true);
    surface->fill(fill);
    header->draw(Rect(0, 0, 300, 20));
    std::vector<int> up = markerRows(50);
    ASSERT_GE(up.size(), 2u);
    EXPECT_LT(up.front(), up.back()) << "ascending points up";
    EXPECT_NE(surface->getPixel(45, 2), fill) << "every cell gets the header background";
    EXPECT_NE(surface->getPixel(250, 2), fill) << "and so does the strip right of the last";

    list->setFlag(UColumnList::descending, true);
    surface->fill(fill);
    header->draw(Rect(0, 0, 300, 20));
    std::vector<int> down = markerRows(50);
    ASSERT_GE(down.size(), 2u);
    EXPECT_GT(down.front(), down.back()) << "descending points down";

    // An update ending inside B draws A and B only.
    surface->fill(fill);
    // The update ends at 60, inside B, which spans 50 to 110. B is drawn as a whole, so x = 100 is
    // painted, while C at 150 and the strip at 250 keep the fill.
    header->draw(Rect(0, 0, 60, 20));
    EXPECT_NE(surface->getPixel(100, 2), fill);
    EXPECT_EQ(surface->getPixel(150, 2), fill);
    EXPECT_EQ(surface->getPixel(250, 2), fill);

    // Without a sortable list there is no marker.
    list->setFlag(UColumnList::sortable, false);
    surface->fill(fill);
    header->draw(Rect(0, 0, 300, 20));
    EXPECT_TRUE(markerRows(50).empty());
}

TEST_F(ColumnHeaderTest, AnotherListReplacesTheOneHeardAndCopiesShareTheList)
{
    build(UColumnList::columnsMovable);
    CmRef<CmObject> made(UColumnView::classRecord.createInstance());
    ASSERT_NE(made.get(), nullptr);
    EXPECT_TRUE(made->isA("UColumnView"));
    EXPECT_EQ(static_cast<UColumnView*>(made.get())->getColumnList(), nullptr) << "by class name: no list";

    // The count taken here includes the header's own reference. The copy shares the list and does
    // not clone it, which adds one.
    const int32 before = list->getRefCount();
    CmRef<CmObject> copy(header->clone());
    auto* twin = static_cast<UColumnView*>(copy.get());
    EXPECT_EQ(twin->getColumnList(), list);
    EXPECT_EQ(list->getRefCount(), before + 1);

    EXPECT_FALSE(header->setColumnList(list)) << "the present list";
    CmRef<UColumnList> other(new UColumnList(UColumnList::columnsResizable));
    other->addColumn(40, u"Other", 10);
    EXPECT_TRUE(header->setColumnList(other.get()));
    // The copy still holds its reference, so the count returns to the earlier value only if the
    // header gave up its own.
    EXPECT_EQ(list->getRefCount(), before) << "the old list given back";
    header->onMouseMove(Point(40, 5));
    EXPECT_EQ(header->getResizeColumn(), nullptr) << "one column: no edge to drag";
    // A header may be left without a list. Drawing then still reports success, so a caller need
    // not check for one first.
    header->setColumnList(nullptr);
    EXPECT_EQ(header->getColumnList(), nullptr);
    EXPECT_TRUE(header->draw(Rect(0, 0, 300, 20))) << "nothing to draw without a list";
}
