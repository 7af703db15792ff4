/*
 * Checks how a UMatrixView deals with its definition, its row count and selection, its geometry,
 * the keyboard focus and its notices. make() adds a view to the fixture's window, and definition
 * then is the recording definition of the latest view. A view holds a reference to its definition,
 * so a test that replaces one and still reads it keeps a reference of its own. Notices wait until
 * messages are delivered, by idle() or deliverMessages(), so the checks on notices and scales
 * follow such a call.
 */
#include "gui/views/umatrixview.h"

#include "base/messages/fmessenger.h"
#include "base/strings/utf8text.h"
#include "gui/controller/ucontroller.h"
#include "gui/views/uscale.h"
#include "gui/commands/ukeycode.h"
#include "gui/schemes/uscheme.h"

#include "matrixtesting.h"

using MatrixTesting::RecordingDef;
using MatrixTesting::selectedRows;
using Veltraxon::Rect;

namespace
{

class MatrixViewTest : public MatrixTesting::MatrixFixture
{
};

// Counts the change notices a view delivers to its dependents.
class NoticeCounter : public CmObject
{
public:
    CmObject* clone() const override { return nullptr; }
    void update(CmObject*, int32 message) override
    {
        if (message == 1) ++notices;
    }
    using CmObject::update;
    int notices = 0;
};

// A definition that clones as the program's list definitions do.
class CopiedDef : public UMatrixDef
{
public:
    CopiedDef() = default;
    // Leaves the copying to UMatrixDef's copy constructor, so it is that constructor which must
    // not carry the view over to the clone.
    CopiedDef(const CopiedDef& other) = default;
    CmObject* clone() const override { return new CopiedDef(*this); }
};

// The original's view neither knows nor holds a clone: the clone belongs to
// no view until one adopts it, and outlives the original's view unharmed.
TEST_F(MatrixViewTest, ACloneOfADefinitionBelongsToNoView)
{
    auto* original = new CopiedDef;
    auto* view = new UMatrixView(Rect(0, 0, 200, 160), 0, original, nullptr, -1, 0);
    ASSERT_EQ(original->getView(), view);
    auto* copy = static_cast<UMatrixDef*>(original->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getView(), nullptr);
    view->release();
    // Used after the view went: without a view of its own, as a loose one.
    EXPECT_EQ(copy->getTextWidth(u"Width", false), 0);
    copy->setColor(0, UColor(1, 2, 3));
    // Adopted, it is that view's.
    auto* adopter = new UMatrixView(Rect(0, 0, 200, 160), 0, copy, nullptr, -1, 0);
    EXPECT_EQ(copy->getView(), adopter);
    EXPECT_GT(copy->getTextWidth(u"Width", false), 0);
    adopter->release();
}

TEST_F(MatrixViewTest, TheDefinitionItShowsAlreadyStaysWithoutDetachOrRelease)
{
    UMatrixView* view = make(UMatrixView::kRowSelection);
    // The extra reference keeps the definition alive after the view lets go of it further down, so
    // its count and view can still be read.
    definition->retain();
    const uint32 before = definition->getRefCount();
    view->setDefinition(definition);
    view->setDefinition(nullptr);
    EXPECT_EQ(definition->getRefCount(), before);
    // One entry means that neither call attached it anew. A null definition is ignored and does
    // not take the current one away.
    ASSERT_EQ(definition->views.size(), 1u);
    EXPECT_EQ(definition->getView(), view);
    // Another one detaches and releases the first.
    auto* other = new RecordingDef;
    view->setDefinition(other);
    EXPECT_EQ(definition->getView(), nullptr);
    EXPECT_EQ(definition->getRefCount(), before - 1);
    EXPECT_EQ(view->getDefinition(), other);
    definition->release();
}

TEST_F(MatrixViewTest, TextWidthsNeedAView)
{
    auto* loose = new RecordingDef;
    EXPECT_EQ(loose->getTextWidth(u"Width", false), 0);
    loose->release();
    make(0);
    const int32 plain = definition->getTextWidth(u"Width", false);
    EXPECT_GT(plain, 0);
    EXPECT_GE(definition->getTextWidth(u"Width", true), plain);
}

TEST_F(MatrixViewTest, ADefinitionThatOverridesNothingLeavesClicksAndKeysToTheView)
{
    // A plain UMatrixDef takes the place of the recording one, so the view is built by hand
    // instead of by make() and needs its row height set here.
    auto* view = new UMatrixView(Rect(0, 0, 200, 160), UMatrixView::kRowSelection, new UMatrixDef, nullptr, -1, 0);
    view->setRowHeight(16);
    window->addView(view);
    view->setRowCount(5);
    UMatrixClient* client = view->getMatrixClient();
    // y = 35 lies in row 2. The result is false although the click selects the row, so it does not
    // tell whether the click had an effect.
    EXPECT_FALSE(client->onMouseDown(Veltraxon::Point(10, 16 * 2 + 3)));
    EXPECT_EQ(selectedRows(view), std::vector<int32>({2}));
    EXPECT_TRUE(client->onKeyDown(UKeyCode(0, UKeyCode::kDown, 0)));
    EXPECT_EQ(selectedRows(view), std::vector<int32>({3}));
    // Its own selection: every row the view selects is the view's bit.
    EXPECT_FALSE(view->isRowSelected(2));
}

TEST_F(MatrixViewTest, TheSameRowCountSendsNoNotice)
{
    UMatrixView* view = make(0, 0, 5);
    // Notices from setting up the view are delivered before the counter listens, or they could be
    // counted as well.
    UController::instance().idle();
    auto* counter = new NoticeCounter;
    view->addDependent(counter);
    view->setRowCount(5);
    UController::instance().idle();
    EXPECT_EQ(counter->notices, 0);
    view->setRowCount(6);
    UController::instance().idle();
    EXPECT_EQ(counter->notices, 1);
    view->removeDependent(counter);
    counter->release();
}

TEST_F(MatrixViewTest, KeepingASelectionAcrossRowCounts)
{
    // With kKeepSelection a list that gets its first rows selects row 0. Shrinking from 5 to 3
    // moves a selection of 4 to 2, the new last row, and leaves one of 1 alone; with no rows left
    // nothing is selected.
    const struct
    {
        const char* what;
        int32 from;
        int32 selectedBefore;
        int32 to;
        std::vector<int32> after;
    } cases[] = {
        {"rows appear", 0, -1, 5, {0}},
        {"the selected row vanishes", 5, 4, 3, {2}},
        {"the selected row stays", 5, 1, 3, {1}},
        {"nothing left", 5, 4, 0, {}},
    };
    for (const auto& c : cases)
    {
        UMatrixView* view = make(UMatrixView::kRowSelection | UMatrixView::kKeepSelection, 0, c.from);
        if (c.selectedBefore >= 0) view->setSelectedRow(c.selectedBefore);
        view->setRowCount(c.to);
        EXPECT_EQ(selectedRows(view), c.after) << c.what;
        window->removeView(view);
        view->releaseRef();
    }
    // Without the style rows appear unselected.
    UMatrixView* plain = make(UMatrixView::kRowSelection, 0, 0);
    plain->setRowCount(5);
    EXPECT_TRUE(selectedRows(plain).empty());
}

TEST_F(MatrixViewTest, RowsOutsideTheCountAreIgnored)
{
    UMatrixView* view = make(UMatrixView::kRowSelection, 0, 5);
    view->selectRow(2);
    definition->selected.clear();
    // 5 is one past the last row, and 0x7FFFFFFF is the largest int32, where row + 1 would
    // overflow.
    for (int32 row : {5, -1, 0x7FFFFFFF})
    {
        view->selectRow(row);
        view->deselectRow(row);
        EXPECT_FALSE(view->isRowSelected(row)) << row;
    }
    EXPECT_TRUE(definition->selected.empty()) << "the definition heard of no such row";
    EXPECT_EQ(selectedRows(view), std::vector<int32>({2}));
    // A bit set that grew to hold the largest row would need room for over two thousand million
    // bits.
    EXPECT_LE(view->getSelection().size(), 5) << "the set did not grow";
}

TEST_F(MatrixViewTest, SelectionStyles)
{
    const struct
    {
        const char* what;
        uint64 style;
        std::vector<int32> after;
    } cases[] = {
        {"multiple by default", 0, {0, 2}},
        {"single", UMatrixView::kSingleSelection, {2}},
    };
    for (const auto& c : cases)
    {
        UMatrixView* view = make(c.style, 0, 5);
        view->selectRow(0);
        view->selectRow(2);
        EXPECT_EQ(selectedRows(view), c.after) << c.what;
        EXPECT_EQ(view->firstSelectedRow(), c.after.front()) << c.what;
        view->deselectAll();
        EXPECT_EQ(view->firstSelectedRow(), -1) << c.what;
        EXPECT_EQ(view->getFocusRow(), -1) << c.what;
        view->selectAll();
        // c.style is 0 in the first case, so all five rows are expected there, and just one with
        // single selection.
        EXPECT_EQ(int32(selectedRows(view).size()), c.style ? 1 : 5) << c.what;
        window->removeView(view);
        view->releaseRef();
    }
}

TEST_F(MatrixViewTest, TheDefinitionCanHoldTheSelection)
{
    UMatrixView* view = make(UMatrixView::kDefinitionSelection, 0, 5);
    // The recording definition now answers for the selection itself, so selecting row 3 reaches
    // definition->selected while the view's own set stays empty.
    definition->holdsSelection = true;
    view->selectRow(3);
    EXPECT_EQ(definition->selected, std::vector<int32>({3}));
    EXPECT_TRUE(view->isRowSelected(3));
    EXPECT_TRUE(view->getSelection().isEmpty()) << "no bit of the view's own";
    EXPECT_EQ(view->firstSelectedRow(), 3);
    view->deselectRow(3);
    EXPECT_FALSE(view->isRowSelected(3));
}

TEST_F(MatrixViewTest, ColumnsAndGeometry)
{
    // No columns are given, so the view makes one of its own, 100 wide.
    UMatrixView* view = make(UMatrixView::kGridToBottom, 0, 3);
    ASSERT_NE(view->getColumnList(), nullptr);
    EXPECT_EQ(view->getColumnCount(), 1);
    EXPECT_EQ(view->getColumnList()->totalVisibleWidth(), 100);
    EXPECT_TRUE(view->hasStyle(UMatrixView::kVerticalGrid)) << "the grid to the bottom is a grid";
    // Three rows of 16 fill the visible height all the same.
    UMatrixClient* client = view->getMatrixClient();
    // Three rows of 16 make just 48, so the client is kept at the view's height less one row
    // height; 30 rows make 480, and then the rows decide.
    EXPECT_EQ(client->getHeight(), view->getHeight() - view->getRowHeight());
    EXPECT_EQ(client->getWidth(), view->availableWidth());
    view->setRowCount(30);
    EXPECT_EQ(client->getHeight(), 30 * 16);
    // A single column stretches to the client's edge.
    EXPECT_TRUE(view->hasStretchColumn());
    EXPECT_EQ(view->getCellRect(0, 2), URect(0, 32, view->availableWidth(), 48));
    int32 column = -1, row = -1;
    // x = 150 lies beyond the column's own 100 and is hit only because the column is stretched; y
    // = 40 lies in row 2, from 32 to 47. The point is converted because cellAt() takes window
    // coordinates.
    Veltraxon::Point inWindow(150, 40);
    client->toWindowCoords(inWindow);
    ASSERT_TRUE(view->cellAt(inWindow, column, row));
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row, 2);
}

TEST_F(MatrixViewTest, ASelectableListTakesTheFocusOnlyWhenNothingHoldsIt)
{
    UController::instance().setFocusView(nullptr);
    UMatrixView* first = make(UMatrixView::kRowSelection);
    EXPECT_TRUE(window->hasFocus(first->getMatrixClient()));
    UMatrixView* second = make(UMatrixView::kRowSelection);
    EXPECT_FALSE(window->hasFocus(second->getMatrixClient())) << "the first keeps it";
    // Cleared again, so that the plain list is refused for its missing selection style and not
    // because another view holds the focus.
    UController::instance().setFocusView(nullptr);
    UMatrixView* plain = make(0);
    EXPECT_FALSE(window->hasFocus(plain->getMatrixClient())) << "a list without selection takes no keys";
    UController::instance().setFocusView(nullptr);
}

TEST_F(MatrixViewTest, TheRecordOfRedrawnRowsStaysBoundedWhenNobodyTakesIt)
{
    UMatrixView* view = make(0, 0, 4);
    view->takeDirtyRows();
    // Three times the limit goes in, and the record stops at the limit even though the same four
    // rows keep repeating.
    for (size_t i = 0; i < 3 * UMatrixView::kDirtyRowsKept; ++i)
        view->redrawRow(int32(i % 4));
    EXPECT_EQ(view->takeDirtyRows().size(), UMatrixView::kDirtyRowsKept);
    view->redrawRow(2);
    EXPECT_EQ(view->takeDirtyRows(), (std::vector<int32>{2})) << "taking empties it";
}

TEST_F(MatrixViewTest, AttachedItsBackgroundIsTheListsOwn)
{
    UMatrixView* view = make(0);
    ASSERT_NE(view->getContentBrush(), nullptr);
    EXPECT_EQ(view->getContentBrush()->getColor(), view->getMatrixClient()->getColor(0));
    EXPECT_EQ(view->getClient()->getBackgroundBrush(), view->getContentBrush()) << "what the scroll view fills with";
}

TEST_F(MatrixViewTest, AOneColumnHeaderShowsTheTitleAndTheRowScaleIsHeard)
{
    UMatrixView* view = make(UScrollView::kHeader, 0, 30);
    ASSERT_NE(view->getHeaderView(), nullptr);
    view->setTitle(u"Warnings");
    EXPECT_EQ(utf8Of(view->getColumnList()->columnAt(0)->getTitle()), "Warnings");

    // Another row height set on the scale itself reaches the view: its client
    // follows the new rows.
    UMatrixClient* client = view->getMatrixClient();
    ASSERT_EQ(client->getHeight(), 30 * 16);
    // The view learns of the change by a message, so the client's height is checked after the
    // delivery: 30 rows of 20 make 600.
    view->getRowScale()->setCellSize(20);
    FMessenger::instance()->deliverMessages();
    EXPECT_EQ(client->getHeight(), 30 * 20);
    // A scale given later is heard instead of the first.
    auto* other = new UScale(1.0, 0.0, 1.0);
    other->setCellSize(10);
    view->setRowScale(other);
    // The test gives up its reference but goes on using other, which relies on the view holding
    // one of its own since setRowScale().
    other->release();
    other->setCellSize(12);
    FMessenger::instance()->deliverMessages();
    EXPECT_EQ(client->getHeight(), 30 * 12);
}

} // namespace

// Return in a cell's in-place edit ends the edit and hands the focus back to
// the list, which drops the edit on taking it: the edit's own key handling
// must not run on in the released edit.
TEST_F(MatrixViewTest, ReturnInTheInPlaceEditEndsItAndTheListTakesTheFocusBack)
{
    // With no focus view the new list can take the focus, and the in-place edit then gets it from
    // there.
    UController::instance().setFocusView(nullptr);
    UMatrixView* view = make(UMatrixView::kRowSelection);
    view->beginTextEdit(view->getCellRect(0, 1), u"Name", nullptr, 1, 0);
    UView* edit = view->getEditControl();
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(window->hasFocus(edit));
    // The edit may be gone when the call returns, so the pointer is not used again. The key still
    // has to count as consumed.
    EXPECT_TRUE(edit->onKeyDown(UKeyCode(0, UKeyCode::kReturn, 0)));
    EXPECT_EQ(view->getEditControl(), nullptr);
    EXPECT_TRUE(window->hasFocus(view->getMatrixClient()));
    UController::instance().setFocusView(nullptr);
}
