// Tree viewers: options, selection, geometry, painting, the folder title and
// the explorer's panes following each other.

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "gui/controller/ucontroller.h"
#include "gui/layout/useparatorview.h"
#include "gui/tree/gtreeselection.h"
#include "gui/tree/gtreeview.h"
#include "gui/views/ucolumnlist.h"

#include "treeviewtesting.h"

#include <gtest/gtest.h>

using TreeViewTesting::TreeViewFixture;
using TreeViewTesting::ViewPixels;
using Veltraxon::Point;

namespace
{

// The tests count on the fixture's tree: root holds alpha (with a1 and a2), beta (with b1) and the
// leaf gamma. While alpha and beta are closed, rows 0 to 3 are root, alpha, beta and gamma, with
// tops at y 6, 22, 38 and 54. The row numbers and pixel positions below are worked out from this.
class TreeViewerTest : public TreeViewFixture
{
};

// A window that records the messages it is told.
class MessageWindow : public UWindow
{
public:
    MessageWindow() : UWindow(URect(0, 0, 200, 200), u"messages") {}
    // Adds one element to each of the three lists, so index i in all of them describes the same
    // message. The objects are kept as plain pointers and must outlive the checks. The using line
    // below keeps the base class's other notify overloads from being hidden.
    bool notify(FMessage& message) override
    {
        names.push_back(message.getName());
        viewers.push_back(message.getObject("Viewer"));
        entries.push_back(message.getObject("Entry"));
        return true;
    }
    using UWindow::notify;
    std::vector<std::string> names;
    std::vector<CmObject*> viewers;
    std::vector<CmObject*> entries;
};

TEST_F(TreeViewerTest, StyleWordsMatchAsSubstringsAndTheViewerStoresLeavesInverted)
{
    // The stored value is the parsed one with bit 0 flipped: 0x3 becomes 0x2, 0x0 becomes 0x1 and
    // 0x4210 becomes 0x4211. A set bit 0 in a viewer therefore means that leaves are shown.
    // "hideRootX" still counts as hideRoot, since the words are searched for as substrings.
    const struct
    {
        const char* style;
        uint32 parsed;
        uint32 stored;
    } cases[] = {
        {"hideLeaves hideRoot", 0x3, 0x2},
        {nullptr, 0x0, 0x1},
        {"", 0x0, 0x1},
        {"hideRootX", 0x2, 0x3},
        {"multiSelect rubberSelect transparent", 0x4210, 0x4211},
    };
    for (const auto& c : cases)
    {
        uint32 options = 0;
        GTreeViewerBase::parseTreeViewOptions(c.style, options);
        EXPECT_EQ(options, c.parsed) << (c.style ? c.style : "(null)");
        GTreeViewer* viewer = makeViewer(options, URect(0, 0, 100, 100), false);
        EXPECT_EQ(viewer->getOptions() & 0xFFFF, c.stored) << (c.style ? c.style : "(null)");
    }
    // Leaves hidden: only folders are walked.
    uint32 options = 0;
    GTreeViewerBase::parseTreeViewOptions("hideLeaves hideRoot", options);
    GTreeViewer* viewer = makeViewer(options);
    // With alpha open, a1 and a2 would be walked if leaves were shown. The root is hidden and
    // gamma is a leaf, so only alpha and beta remain.
    tree->setOpen(alpha, true);
    EXPECT_EQ(rows(viewer), (std::vector<GTreeEntry*>{alpha, beta}));
}

TEST_F(TreeViewerTest, BothGridOptionsTogetherDropTheMarginsAndEverythingOpenShowsNoMarks)
{
    // Only the two bits together take the margin away. Either one alone leaves it at 6.
    const struct
    {
        uint32 options;
        int32 margin;
    } cases[] = {{0x40 | 0x80, 0}, {0x40, 6}, {0x80, 6}, {0, 6}};
    for (const auto& c : cases)
    {
        GTreeViewer* viewer = makeViewer(c.options, URect(0, 0, 100, 100), false);
        EXPECT_EQ(viewer->getLeftMargin(), c.margin) << c.options;
        EXPECT_EQ(viewer->getTopMargin(), c.margin) << c.options;
    }
    EXPECT_FALSE(alpha->hasFlags(GTreeEntry::kOpen));
    // Just creating a viewer with option 0x8 opens the folders. The open flag is on the entries
    // and not in the viewer, so another viewer of this tree would show them open too.
    GTreeViewer* open = makeViewer(0x8);
    EXPECT_TRUE(alpha->hasFlags(GTreeEntry::kOpen));
    EXPECT_TRUE(beta->hasFlags(GTreeEntry::kOpen));
    EXPECT_EQ(rows(open), (std::vector<GTreeEntry*>{root, alpha, a1, a2, beta, b1, gamma}));
}

TEST_F(TreeViewerTest, AFolderViewerMultiSelectsWholeRowsWhateverItsPartner)
{
    GTreeViewer* partner = makeViewer(0);
    EXPECT_FALSE(partner->hasOption(GTreeViewerBase::kMultiSelect));
    // The partner lacks multiple selection, so the folder viewer's own option cannot have been
    // taken over from it.
    GFolderViewer* folder = makeFolderViewer(partner);
    EXPECT_TRUE(folder->hasOption(GTreeViewerBase::kMultiSelect));
    EXPECT_EQ(folder->getViewerFlags() & 0x8, 0x8u);
    // -1 stands for no column being edited.
    EXPECT_EQ(folder->getEditColumn(), -1);
    EXPECT_EQ(folder->getPartner(), partner);
}

TEST_F(TreeViewerTest, TheSameColumnListAgainAnswersFalseAndRepaintsNothing)
{
    GTreeViewer* viewer = makeViewer(0);
    auto* list = new UColumnList(3);
    list->addColumn(80, u"Name", 0, 0);
    list->addColumn(40, u"Size", 0, 0);
    EXPECT_TRUE(viewer->setColumnList(list));
    // setColumnList changes the list it is given: it fixes column 0 in place.
    EXPECT_FALSE(list->columnAt(0)->isMovable()) << "a tree viewer's first column stays in place";
    // Forgets what the first setColumnList invalidated, so that only the second call is measured.
    window->invalidated.clear();
    EXPECT_FALSE(viewer->setColumnList(list));
    EXPECT_TRUE(window->invalidated.empty());
    // The test's own reference is given up last, because the list is still passed in and read
    // above.
    list->releaseRef();
}

TEST_F(TreeViewerTest, TheExplorerLaysOutItsPanesAsTitleAndTitleBarAsk)
{
    // The style is 17 plus 8 for a title, which brings the header, plus 2 for a title bar: 17 + 8
    // + 2 = 27 with both. A title bar also moves the folder pane down by its height of 20.
    const struct
    {
        const char16* title;
        bool titleBar;
        int32 folderTop;
        uint64 folderStyle;
    } cases[] = {
        {u"Folders", true, 20, 27},
        {u"Folders", false, 0, 25},
        {nullptr, false, 0, 17},
        {nullptr, true, 20, 19},
    };
    for (const auto& c : cases)
    {
        // The tree pane gets 180 of the 500 pixels. The edges next to the divider are checked to
        // within 1 pixel, since the divider takes its room from both panes.
        auto* explorer = new GExplorerView(URect(0, 0, 500, 300), informer, c.title, c.titleBar, 180, 0);
        GTreeView* treePane = explorer->getTreeView();
        // The divider takes its thickness from the panes on both sides.
        const URect& treeFrame = treePane->getFrameRect();
        EXPECT_EQ(treeFrame.left, 0);
        EXPECT_NEAR(treeFrame.right, 180, 1);
        EXPECT_EQ(treeFrame.getHeight(), 300);
        EXPECT_EQ(treePane->getTreeViewer()->getOptions() & 0x7, 0u) << "leaves hidden, the header not stored";
        EXPECT_EQ(treePane->getHeaderView() != nullptr, c.title != nullptr);
        GFolderView* folderPane = explorer->getFolderView();
        // The folder pane and the title bar lie in a container of their own, so their frames count
        // from the container's corner, while the container's frame counts from the explorer's.
        const URect& container = folderPane->getParent()->getFrameRect();
        EXPECT_EQ(folderPane->getFrameRect(), URect(0, c.folderTop, container.getWidth(), 300));
        // The transparent client added, and with a header (style 0x8) its scrolling.
        EXPECT_EQ(folderPane->getStyle() & 0xFF, c.folderStyle | 0x80 | ((c.folderStyle & 0x8) ? 0x40 : 0));
        EXPECT_EQ(folderPane->getHeaderView() != nullptr, (c.folderStyle & 0x8) != 0);
        EXPECT_NEAR(container.left, 180, 1);
        EXPECT_EQ(container.right, 500);
        // Without a title bar there is no title view at all, not a hidden one.
        if (c.titleBar)
        {
            ASSERT_NE(explorer->getTitleView(), nullptr);
            EXPECT_EQ(explorer->getTitleView()->getFrameRect(), URect(0, 0, container.getWidth(), 20));
        }
        else
            EXPECT_EQ(explorer->getTitleView(), nullptr);
        EXPECT_EQ(explorer->getDivider()->getStyle(), 256);
        // The partner link is what lets the folder pane follow the folder chosen in the tree.
        EXPECT_EQ(folderPane->getFolderViewer()->getPartner(), treePane->getTreeViewer());
        explorer->releaseRef();
    }
}

// ----- Selection -----

TEST_F(TreeViewerTest, TheSelectionContainsDataButRemovesOnlyTheEntry)
{
    GTreeViewer* viewer = makeViewer(0);
    GTreeSelection* selection = viewer->getTreeSelection();
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->getOwner(), viewer);
    // A rectangle serves as data because it is a CmObject. It lives on the stack, so its entry
    // must be out of the selection and the tree before the test ends.
    URect data(1, 2, 3, 4);
    GTreeEntry* carrier = tree->addEntry(root, &data, u"carrier", -1);
    EXPECT_TRUE(selection->add(carrier));
    EXPECT_TRUE(selection->contains(carrier));
    // contains also matches the data object an entry carries, while remove takes only the entry
    // itself. Passing the data to remove therefore fails and the count stays 1.
    EXPECT_TRUE(selection->contains(&data));
    EXPECT_FALSE(selection->remove(&data));
    EXPECT_EQ(selection->count(), 1);
    EXPECT_FALSE(selection->add(nullptr));
    EXPECT_FALSE(selection->contains(nullptr));

    // The iterator yields the data object, and an entry without one itself.
    selection->add(alpha);
    // The caller owns the iterator and deletes it.
    CmIterator* walk = selection->newIterator();
    EXPECT_EQ(walk->next(), &data);
    EXPECT_EQ(walk->next(), alpha);
    EXPECT_TRUE(walk->done());
    delete walk;
    // The selection is emptied first, so that it does not hold the entry when the tree removes it.
    selection->removeAll();
    tree->removeEntry(carrier);
}

TEST_F(TreeViewerTest, DuplicatesAreRefusedOnlyWhileNotifyingAndAnEmptyRemoveAllIsSilent)
{
    GTreeViewer* viewer = makeViewer(0);
    GTreeSelection* selection = viewer->getTreeSelection();
    // Notices still pending from the setup must be delivered before the list is cleared, or they
    // would be counted as answers to the calls below.
    FDependencies::instance()->flushDeferred();
    informer->selectionNotices.clear();
    EXPECT_TRUE(selection->add(alpha));
    EXPECT_FALSE(selection->add(alpha));
    EXPECT_EQ(selection->count(), 1);
    // With notices off, add skips the check for duplicates, so alpha is held twice.
    selection->setNotify(false);
    EXPECT_TRUE(selection->add(alpha));
    EXPECT_EQ(selection->count(), 2);
    selection->setNotify(true);
    FDependencies::instance()->flushDeferred();
    EXPECT_FALSE(informer->selectionNotices.empty()) << "the viewer tells its informer";
    // This call empties the selection and may send a notice, which is flushed and forgotten. The
    // next removeAll finds nothing to remove and must not send one.
    selection->removeAll();
    FDependencies::instance()->flushDeferred();
    informer->selectionNotices.clear();
    selection->removeAll();
    FDependencies::instance()->flushDeferred();
    EXPECT_TRUE(informer->selectionNotices.empty());
}

// ----- Layout -----

TEST_F(TreeViewerTest, RowsLieSixteenApartBelowTheMarginAndYTruncatesTowardZero)
{
    GTreeViewer* viewer = makeViewer(0);
    // The row is (y - 6) / 16, with the division cutting toward zero. So y -9 gives -15 / 16 = 0,
    // still row 0 although it lies above the margin, and only y -10 gives -16 / 16 = -1. At the
    // other edge y 21 gives 15 / 16 = 0 and y 22 gives 1.
    const struct
    {
        int32 y;
        int32 row;
    } cases[] = {{-10, -1}, {-9, 0}, {0, 0}, {6, 0}, {21, 0}, {22, 1}, {37, 1}, {38, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(viewer->yToRow(c.y), c.row) << c.y;
    for (int32 row = 0; row < 4; ++row)
        EXPECT_EQ(viewer->rowToY(row), 6 + 16 * row);

    // The height is two margins of 6 plus 16 a row: 76 for the four rows, 60 when option 0x2 hides
    // the root. Row 0 is then alpha, and it still starts at y 6.
    const struct
    {
        uint32 options;
        int32 height;
        int32 firstY;
        GTreeEntry* first;
    } heights[] = {{0, 12 + 16 * 4, 6, nullptr}, {0x2, 12 + 16 * 3, 6, nullptr}};
    for (const auto& c : heights)
    {
        GTreeViewer* one = makeViewer(c.options, URect(0, 0, 200, 150), false);
        URect size;
        ASSERT_TRUE(one->getContentSize(size));
        EXPECT_EQ(size.getHeight(), c.height) << c.options;
        // The info is made with just a row number, and findRow fills in the entry that lies there.
        GTreeRowInfo info(0);
        ASSERT_TRUE(one->findRow(info));
        EXPECT_EQ(info.entry, c.options & 0x2 ? alpha : root);
        EXPECT_EQ(one->rowToY(info.row), c.firstY);
    }
}

TEST_F(TreeViewerTest, CellsIndentTwentyALevelAndALeafWithoutIconStartsAtItsIndentation)
{
    GTreeViewer* viewer = makeViewer(0);
    tree->setOpen(alpha, true);
    URect rootRect, alphaRect, a1Rect, gammaRect;
    // Made from entries this time, so getEntryRowRect has to find the row as well as the
    // rectangle. It writes the row back, which is why l.row can be checked below.
    GTreeRowInfo r(root), a(alpha), l(a1), g(gamma);
    ASSERT_TRUE(viewer->getEntryRowRect(r, rootRect));
    ASSERT_TRUE(viewer->getEntryRowRect(a, alphaRect));
    ASSERT_TRUE(viewer->getEntryRowRect(l, a1Rect));
    ASSERT_TRUE(viewer->getEntryRowRect(g, gammaRect));
    // The left edge is 6 plus 20 for each level: 6 for root, 26 for alpha, 46 for a1. With alpha
    // open, a1 is row 2 and its top is 6 + 2 * 16 = 38.
    EXPECT_EQ(rootRect.left, 6);
    EXPECT_EQ(alphaRect.left, 26);
    EXPECT_EQ(a1Rect.left, 46);
    EXPECT_EQ(l.row, 2);
    EXPECT_EQ(a1Rect.top, 6 + 32);
    EXPECT_EQ(a1Rect.getHeight(), 16);
    EXPECT_EQ(viewer->iconWidth(alpha), 20);
    EXPECT_EQ(viewer->iconWidth(a1), 0) << "a leaf without icon";
    // Alpha's cell consists of the 20-pixel icon, the name and 4 pixels after it. More than 4 must
    // be left without the icon, or the name would have no width.
    const int32 name = alphaRect.getWidth() - 20;
    EXPECT_GT(name, 4) << "the name and 4 pixels after it";
    GTreeViewer* noIcons = makeViewer(0x20, URect(0, 0, 200, 150), false);
    EXPECT_EQ(noIcons->iconWidth(alpha), 0);
    // The content width is the widest right edge.
    URect size;
    // Measured with alpha open, so a1's cell, indented the furthest of those compared here, has to
    // fit in.
    viewer->getContentSize(size);
    EXPECT_GE(size.getWidth(), a1Rect.right);
}

TEST_F(TreeViewerTest, TheNameColumnGrowsToTheContentWidthPlusTheMargin)
{
    GTreeViewer* viewer = makeViewer(0);
    URect plain;
    // Measured before there are columns, as the reference for the widths below.
    viewer->getContentSize(plain);
    auto* list = new UColumnList(3);
    list->addColumn(10, u"Name", 0, 0);
    list->addColumn(40, u"Size", 0, 0);
    // The list is still read after the test gives up its reference, so the viewer must hold one of
    // its own.
    viewer->setColumnList(list);
    list->releaseRef();
    URect size;
    viewer->getContentSize(size);
    // The column asked for 10 pixels, too little for the names, so both its width and its minimum
    // width rise to the content width plus the margin of 6. The total then adds the 40 of the
    // second column.
    EXPECT_EQ(list->findColumn(0)->getMinWidth(), plain.getWidth() + 6);
    EXPECT_EQ(list->findColumn(0)->getWidth(), plain.getWidth() + 6);
    EXPECT_EQ(size.getWidth(), plain.getWidth() + 6 + 40);
}

TEST_F(TreeViewerTest, ARemovedSelectedEntryEmptiesTheWholeSelection)
{
    GTreeViewer* viewer = makeViewer(0x10);
    tree->setOpen(alpha, true);
    GTreeSelection* selection = viewer->getTreeSelection();
    selection->add(a1);
    selection->add(gamma);
    // The notice is passed to the viewer by hand in the next line. Gamma is still in the tree, yet
    // it loses its selection together with a1.
    tree->removeEntry(a1);
    viewer->update(tree, 1);
    EXPECT_EQ(selection->count(), 0);
    // Entries still there keep their selection.
    selection->add(gamma);
    viewer->update(tree, 1);
    EXPECT_EQ(selected(viewer), std::vector<GTreeEntry*>{gamma});
}

TEST_F(TreeViewerTest, TheRowCountCacheIsUsedUntilTheModelResetsIt)
{
    GTreeViewer* viewer = makeViewer(0);
    tree->setOpen(alpha, true);
    // Alpha has two rows below it. For root the count runs over alpha, a1, a2, beta and gamma,
    // which makes 5, with beta closed.
    EXPECT_EQ(viewer->countRowsBelow(alpha, true), 2);
    EXPECT_EQ(viewer->countRowsBelow(root, true), 5) << "to the last child: gamma is a leaf";
    ViewPixels pixels(viewer);
    pixels.drawAll();
    // Drawing stores the count in the entry. The planted 7 survives the next drawing, which proves
    // that the stored value is used and not counted again.
    EXPECT_EQ(alpha->getVisibleRowCount(), 2);
    alpha->setVisibleRowCount(7); // a planted value stands until reset
    pixels.drawAll();
    EXPECT_EQ(alpha->getVisibleRowCount(), 7);
    // Adding an entry sets alpha's count back to unknown, and the next drawing counts three rows.
    // Without that reset the old number would stay in use.
    tree->addEntry(alpha, u"a3", -1)->setFlags(GTreeEntry::kFolder, false);
    EXPECT_EQ(alpha->getVisibleRowCount(), GTreeEntry::kUnknownRowCount);
    pixels.drawAll();
    EXPECT_EQ(alpha->getVisibleRowCount(), 3);
}

TEST_F(TreeViewerTest, AFolderViewerWithoutCurrentFolderHasNoRowsAndDrawsItsBackground)
{
    GTreeViewer* partner = makeViewer(0);
    GFolderViewer* folder = makeFolderViewer(partner);
    // Without a current folder the iterator is null and getContentSize answers false, so callers
    // must check both.
    EXPECT_EQ(folder->newRowIterator(), nullptr);
    EXPECT_EQ(folder->countRows(), 0);
    URect size;
    EXPECT_FALSE(folder->getContentSize(size));
    informer->setBrush(UBrush(UColor::fromRgb(0x204060)));
    ViewPixels pixels(folder);
    pixels.drawAll();
    // One point near the top and one far down, to show that the background covers the pane
    // although there are no rows to draw.
    EXPECT_EQ(pixels.at(10, 5), 0x204060u);
    EXPECT_EQ(pixels.at(150, 100), 0x204060u);
}

// ----- Painting -----

TEST_F(TreeViewerTest, SelectedAndDropTargetCellsFillInTheirColoursTheDropTargetWinning)
{
    GTreeViewer* viewer = makeViewer(0);
    informer->setBrush(UBrush(UColor::fromRgb(0xFFFFFF)));
    const UColor selectedColor(0x10, 0x20, 0xC0);
    const UColor targetColor(0xC0, 0x20, 0x10);
    // The colours are written straight into the informer's style, since getStyle gives only a
    // const reference. Colour 1 fills selected cells and colour 3 the drop target.
    const_cast<GTreeStyle&>(informer->getStyle()).colors[1] = selectedColor;
    const_cast<GTreeStyle&>(informer->getStyle()).colors[3] = targetColor;
    viewer->getTreeSelection()->add(beta);
    viewer->getTreeSelection()->add(gamma);
    // Gamma is now both selected and the drop target, which decides which of the two colours wins.
    // Beta is only selected.
    informer->setDropTarget(gamma);
    ViewPixels pixels(viewer);
    pixels.drawAll();
    // Beta is row 2 at y 38, its name right of the 20-pixel icon at x 26.
    const int32 betaY = 38 + 8;
    const int32 gammaY = 54 + 8;
    // Both points lie one pixel inside the filled area, at y 39 and y 55, one below the top of
    // their rows, to stay clear of the letters of the name.
    EXPECT_EQ(pixels.at(26 + 20 + 1, betaY - 7), selectedColor.getRGB());
    EXPECT_EQ(pixels.at(26 + 1, gammaY - 7), targetColor.getRGB()) << "a leaf has no icon";
    EXPECT_EQ(pixels.at(26 + 20 + 1, 22 + 1), 0xFFFFFFu) << "alpha is plain";
    // The informer is asked to forget the target before the fixture takes the tree apart.
    informer->setDropTarget(nullptr);
}

TEST_F(TreeViewerTest, WithoutIconsDottedConnectorsJoinTheRowsAndWithIconsNone)
{
    tree->setOpen(alpha, true);
    informer->setBrush(UBrush(UColor::fromRgb(0xFFFFFF)));
    // Colour 5 draws the connectors. Black on the white background lets the loops below count
    // every pixel that is not white.
    const_cast<GTreeStyle&>(informer->getStyle()).colors[5] = UColor::fromRgb(0x000000);
    // Option 0x20 turns the icons off and with that the connectors on. The second pass, with
    // icons, must leave the same pixels white.
    for (uint32 options : {0x20u, 0x0u})
    {
        GTreeViewer* viewer = makeViewer(options);
        ViewPixels pixels(viewer);
        pixels.drawAll();
        // a1 at x 46 on row 2 (y 38): its horizontal line at y 46 from x 36;
        // alpha's vertical line at x 26 + 10 down from its children's top.
        int32 dark = 0;
        // Nine pixels, x 37 to 45. More than 2 and fewer than 9 must be dark, which accepts a
        // dotted line wherever its dots begin but refuses a solid or a missing one.
        for (int32 x = 37; x < 46; ++x)
            if (pixels.at(x, 46) != 0xFFFFFFu) ++dark;
        int32 vertical = 0;
        // Twenty pixels of the vertical line, so a dotted one passes the limit of 6 with room to
        // spare.
        for (int32 y = 40; y < 60; ++y)
            if (pixels.at(36, y) != 0xFFFFFFu) ++vertical;
        if (options & 0x20)
        {
            EXPECT_GT(dark, 2) << "a dotted horizontal line";
            EXPECT_LT(dark, 9) << "dotted, not solid";
            EXPECT_GT(vertical, 6);
        }
        else
        {
            EXPECT_EQ(dark, 0);
            EXPECT_EQ(vertical, 0);
        }
        // Taken out of the window before the next pass adds its own viewer.
        window->removeView(viewer);
    }
}

TEST_F(TreeViewerTest, TheExpandMarkSitsOnTheParentsLineLeftOfTheCell)
{
    // A grey background, so that pure white can only come from the fill of the mark.
    informer->setBrush(UBrush(UColor::fromRgb(0x808080)));
    GTreeViewer* viewer = makeViewer(0);
    ViewPixels pixels(viewer);
    pixels.drawAll();
    // Alpha at x 26, row 1 (y 22): the 9 x 9 box centred in the cell moved 19
    // left spans x 12..20 around the centre 16 = x - 10.
    int32 white = 0;
    for (int32 y = 22; y < 38; ++y)
        for (int32 x = 10; x < 23; ++x)
            if (pixels.at(x, y) == 0xFFFFFFu) ++white;
    EXPECT_GT(white, 4) << "the triangle is filled white";
    // Nothing white may lie left of x 10, which pins the mark to the place beside the cell.
    int32 outside = 0;
    for (int32 y = 22; y < 38; ++y)
        for (int32 x = 0; x < 10; ++x)
            if (pixels.at(x, y) == 0xFFFFFFu) ++outside;
    EXPECT_EQ(outside, 0);
    // With everything open there is nothing to expand, so the same area must hold no white at all.
    GTreeViewer* allOpen = makeViewer(0x8, URect(0, 0, 200, 150), false);
    ViewPixels openPixels(allOpen);
    openPixels.drawAll();
    int32 marks = 0;
    for (int32 y = 22; y < 38; ++y)
        for (int32 x = 10; x < 23; ++x)
            if (openPixels.at(x, y) == 0xFFFFFFu) ++marks;
    EXPECT_EQ(marks, 0) << "everything open shows no expand marks";
}

// The four rows end at y 70, so the point (150, 140) lies in empty space, where only a background
// fill could set the brush's colour.
TEST_F(TreeViewerTest, ATransparentViewerOnlyInvalidates)
{
    GTreeViewer* viewer = makeViewer(0x4000);
    informer->setBrush(UBrush(UColor::fromRgb(0x112233)));
    ViewPixels pixels(viewer);
    pixels.drawAll();
    EXPECT_NE(pixels.at(150, 140), 0x112233u) << "no background fill";
}

// ----- Folder title -----

TEST_F(TreeViewerTest, TheTitleReadsViewingAndTheBackslashJoinedPath)
{
    GTreeViewer* partner = makeViewer(0);
    GFolderViewer* folder = makeFolderViewer(partner);
    auto* title = new GFolderTitleView(URect(0, 0, 300, 20), folder);
    EXPECT_EQ(std::u16string(title->getText().text16()), u"Viewing: ");
    // The inner rectangle is (2, 2, width - 1, height - 2): 300 x 20 gives (2, 2, 299, 18), and
    // after the resize 200 x 24 gives (2, 2, 199, 22).
    EXPECT_EQ(title->getSizeRect(), URect(2, 2, 299, 18));
    title->setFrameRect(URect(0, 0, 200, 24), false);
    EXPECT_EQ(title->getSizeRect(), URect(2, 2, 199, 22));
    title->refresh();
    EXPECT_EQ(std::u16string(title->getText().text16()), u"Viewing: ") << "no current folder: nothing";
    GTreeEntry* sub = folderEntry(beta, u"Sub");
    partner->setCurrentFolder(sub, false);
    // The title hears of the new folder through a deferred notice, so its text is old until the
    // flush. The same holds for the folder pane in the tests below.
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(std::u16string(title->getText().text16()), u"Viewing: Root\\Beta\\Sub");
    title->releaseRef();
}

// ----- Explorer -----

TEST_F(TreeViewerTest, SelectingAFolderListsItWithItsFirstEntryAsFocus)
{
    GTreeViewer* partner = makeViewer(0);
    GFolderViewer* folder = makeFolderViewer(partner, URect(0, 0, 200, 150));
    partner->setCurrentFolder(alpha, false);
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(folder->getShownFolder(), alpha);
    EXPECT_EQ(rows(folder), (std::vector<GTreeEntry*>{a1, a2}));
    // The first row gets the focus but is not selected, so the folder pane's selection stays
    // empty. In the tree the folder itself is selected and marked as current.
    EXPECT_EQ(folder->getFocusEntry(), a1);
    EXPECT_EQ(folder->getTreeSelection()->count(), 0);
    EXPECT_TRUE(alpha->hasFlags(GTreeEntry::kCurrent));
    EXPECT_EQ(selected(partner), std::vector<GTreeEntry*>{alpha});
}

TEST_F(TreeViewerTest, SetCurrentFolderOpensTheAncestorsAndSelectsTheFolderAlone)
{
    // Multiple selection is on, so gamma could stay selected beside the folder. It must go all the
    // same.
    GTreeViewer* partner = makeViewer(0x10);
    GTreeEntry* sub = folderEntry(beta, u"Sub");
    partner->getTreeSelection()->add(gamma);
    partner->setCurrentFolder(sub, false);
    // Sub lies inside beta, which has to be open for the row of sub to exist.
    EXPECT_TRUE(beta->hasFlags(GTreeEntry::kOpen));
    EXPECT_TRUE(root->hasFlags(GTreeEntry::kOpen));
    EXPECT_EQ(selected(partner), std::vector<GTreeEntry*>{sub});
    EXPECT_EQ(partner->getFocusEntry(), sub);
    EXPECT_EQ(partner->getCurrentFolder(), sub);
    // Another folder: the old one loses its mark.
    partner->setCurrentFolder(alpha, false);
    EXPECT_FALSE(sub->hasFlags(GTreeEntry::kCurrent));
    EXPECT_TRUE(alpha->hasFlags(GTreeEntry::kCurrent));
}

TEST_F(TreeViewerTest, AFolderListSortedByColumnTwoDescendingSortsANewFolderByKeyMinusThree)
{
    // The callback has to be in place before the folder viewer is made, as that viewer already has
    // its columns afterwards. It adds them only to an empty list, so a repeated call does not
    // double them.
    informer->columnSetup = [](CmObject*, UColumnList& list, int32)
    {
        if (list.countColumns() == 0)
        {
            list.addColumn(80, u"Name", 0, 0);
            list.addColumn(40, u"Size", 0, 0);
            list.addColumn(40, u"Date", 0, 0);
            list.setFlag(UColumnList::sortable, true);
            list.setFlag(UColumnList::descending, true);
            list.setSortingColumn(2);
        }
        return true;
    };
    GTreeViewer* partner = makeViewer(0);
    GFolderViewer* folder = makeFolderViewer(partner);
    ASSERT_NE(folder->getColumnList(), nullptr);
    // The new key is only put to use on a folder that is marked as sorted.
    alpha->setFlags(GTreeEntry::kSorted, true);
    // The informer compares entries with data.
    URect first(1, 1, 2, 2), second(3, 3, 4, 4);
    GTreeEntry* withFirst = tree->addEntry(alpha, &first, u"x", -1);
    GTreeEntry* withSecond = tree->addEntry(alpha, &second, u"y", -1);
    bool busyWhileSorting = false;
    // Remembers whether the wait cursor was up during any comparison. It has to be read inside the
    // callback, because the cursor is gone again once the sorting ends.
    informer->onCompare = [&] { busyWhileSorting = busyWhileSorting || UController::instance().isWaitCursorShown(); };
    partner->setCurrentFolder(alpha, false);
    FDependencies::instance()->flushDeferred();
    // The key is the column number plus one, negative for descending, so that column 0 has a
    // direction too. Column 2 descending gives -(2 + 1) = -3.
    EXPECT_EQ(alpha->getSortDirection(), -3);
    EXPECT_TRUE(busyWhileSorting) << "the busy cursor shows while the folder is sorted";
    EXPECT_FALSE(UController::instance().isWaitCursorShown());
    // The callback refers to a local variable of this test and must not be called after it. The
    // entries go for a like reason: their data is on the stack.
    informer->onCompare = nullptr;
    tree->removeEntry(withFirst);
    tree->removeEntry(withSecond);
}

TEST_F(TreeViewerTest, RebuildingTheShownFolderKeepsTheFocusOnTheSameRowWithoutKeys)
{
    GTreeViewer* partner = makeViewer(0);
    GFolderViewer* folder = makeFolderViewer(partner);
    partner->setCurrentFolder(alpha, false);
    FDependencies::instance()->flushDeferred();
    // Row 1 of the folder pane is a2. getEntryRowRect completes the info and the rectangle that
    // selectRowByClick needs.
    GTreeRowInfo second(1);
    URect rect;
    ASSERT_TRUE(folder->getEntryRowRect(second, rect));
    folder->selectRowByClick(second, rect, true);
    ASSERT_EQ(folder->getFocusEntry(), a2);
    // The announcement, the rebuild (new entries, same names), the notice.
    alpha->setFlags(GTreeEntry::kBeingRebuilt, true);
    // The flag together with an update of 0 announces the rebuild. The pane must let go of focus
    // and selection here, since the entries they point to are about to be removed.
    folder->update(alpha, 0);
    EXPECT_EQ(folder->getFocusEntry(), nullptr);
    EXPECT_EQ(folder->getTreeSelection()->count(), 0);
    alpha->setFlags(GTreeEntry::kBeingRebuilt, false);
    alpha->removeAllSubEntries();
    leaf(alpha, u"a1");
    GTreeEntry* newSecond = leaf(alpha, u"a2");
    // 0x300 is 512 | 256, the notice after a rebuild. The fixture's informer gives no keys here,
    // so the pane goes by the remembered row 1, where the new a2 now lies.
    folder->update(alpha, 0x300);
    EXPECT_EQ(folder->getFocusEntry(), newSecond);
    EXPECT_EQ(selected(folder), std::vector<GTreeEntry*>{newSecond});
}

} // namespace

namespace
{

// A folder title that records what it repaints.
class RepaintRecordingTitle : public GFolderTitleView
{
public:
    using GFolderTitleView::GFolderTitleView;
    // Records the rectangle and does not call the base class, so nothing is drawn.
    bool redrawRect(const Veltraxon::Rect& r) override
    {
        repainted.push_back(URect(r));
        return true;
    }
    std::vector<URect> repainted;
};

// A tree viewer that is visible without a shown window and records what it
// invalidates.
class InvalidationRecordingViewer : public GTreeViewer
{
public:
    using GTreeViewer::GTreeViewer;
    // These two answers let the viewer go through its redraw code although there is no shown
    // window. If it counted as invisible or deferred, there might be nothing to record.
    bool isVisible() override { return true; }
    bool isDeferredDrawing() override { return false; }
    bool invalidRect(const Veltraxon::Rect& r) override
    {
        invalidated.push_back(URect(r));
        return true;
    }
    std::vector<URect> invalidated;
};

TEST_F(TreeViewerTest, AfterAFolderChangeOnlyTheRightOfFiftyIsRepaintedAndWithoutFolderNothing)
{
    GTreeViewer* partner = makeViewer(0);
    GFolderViewer* folder = makeFolderViewer(partner);
    // Made while there is no current folder, so it has no path to show and must not ask for a
    // repaint.
    auto* title = new RepaintRecordingTitle(URect(0, 0, 300, 20), folder);
    EXPECT_TRUE(title->repainted.empty()) << "no current folder: nothing changes";
    EXPECT_TRUE(title->getTitle().isEmpty());
    partner->setCurrentFolder(alpha, false);
    FDependencies::instance()->flushDeferred();
    // Must fail on an empty list, or the loop below would pass without having checked anything.
    ASSERT_FALSE(title->repainted.empty());
    for (const URect& r : title->repainted)
        EXPECT_EQ(r, URect(50, 0, 300, 20));
    // Only the part from x 50 on is repainted, yet the full text is in place.
    EXPECT_EQ(std::u16string(title->getText().text16()), u"Viewing: Root\\Alpha");
    title->releaseRef();
}

TEST_F(TreeViewerTest, ATransparentViewerInvalidatesWhereAnOpaqueOnePaintsAtOnce)
{
    for (uint32 options : {0x4000u, 0x0u})
    {
        // Made directly and not through the fixture, so the test releases it itself.
        auto* viewer = new InvalidationRecordingViewer(URect(0, 0, 200, 150), informer, options);
        // Each of the two calls yields one invalidated rectangle when transparent. Alpha is row 1,
        // so the first spans y 6 + 16 = 22 to 38. The opaque viewer paints at once and records
        // none.
        viewer->redrawEntryRow(alpha, -1, true, false);
        viewer->redrawRect(Veltraxon::Rect(0, 0, 50, 50));
        if (options & 0x4000)
        {
            ASSERT_EQ(viewer->invalidated.size(), 2u);
            EXPECT_EQ(viewer->invalidated[0].top, 22) << "alpha's row";
            EXPECT_EQ(viewer->invalidated[0].bottom, 38);
        }
        else
            EXPECT_TRUE(viewer->invalidated.empty());
        viewer->releaseRef();
    }
}

TEST_F(TreeViewerTest, EntrySelectedReachesTheWindowOnlyWithViewerFlagSixteen)
{
    auto* messages = new MessageWindow;
    auto* viewer = new GTreeViewer(URect(0, 0, 200, 150), informer, 0);
    messages->addView(viewer);
    GTreeRowInfo row(1);
    ASSERT_TRUE(viewer->findRow(row));
    viewer->setFocusRow(row, false);
    EXPECT_TRUE(messages->names.empty());
    // Keeps the other flags and adds 0x10. The earlier focus change sent nothing, so the one
    // message below belongs to the move to row 2, which is beta.
    viewer->setViewerFlags(viewer->getViewerFlags() | 0x10);
    GTreeRowInfo next(2);
    ASSERT_TRUE(viewer->findRow(next));
    viewer->setFocusRow(next, false);
    ASSERT_EQ(messages->names.size(), 1u);
    EXPECT_EQ(messages->names[0], "Entry Selected");
    EXPECT_EQ(messages->viewers[0], viewer);
    EXPECT_EQ(messages->entries[0], beta);
    // The viewer leaves the window before the test releases either of them.
    messages->removeView(viewer);
    viewer->releaseRef();
    messages->release();
}

TEST_F(TreeViewerTest, TheSelectionIteratorYieldsWhatTheInformerMapsTheDataTo)
{
    GTreeViewer* viewer = makeViewer(0);
    URect data(1, 2, 3, 4);
    URect mapped(5, 6, 7, 8);
    GTreeEntry* carrier = tree->addEntry(root, &data, u"carrier", -1);
    // Maps only the carrier's data and answers null for anything else. Gamma carries no data, so
    // the iterator yields the entry itself.
    informer->mapObject = [&](CmObject* object) -> CmObject* { return object == &data ? &mapped : nullptr; };
    viewer->getTreeSelection()->add(carrier);
    viewer->getTreeSelection()->add(gamma);
    CmIterator* walk = viewer->getTreeSelection()->newIterator();
    EXPECT_EQ(walk->next(), &mapped);
    EXPECT_EQ(walk->next(), gamma);
    delete walk;
    // The callback refers to locals of this test, so it is removed before they go out of scope.
    informer->mapObject = nullptr;
    viewer->getTreeSelection()->removeAll();
    tree->removeEntry(carrier);
}

TEST_F(TreeViewerTest, TheColumnListsSortingSortsTheWholeTree)
{
    GTreeViewer* viewer = makeViewer(0);
    auto* list = new UColumnList(3);
    list->addColumn(80, u"Name", 0, 0);
    list->addColumn(40, u"Size", 0, 0);
    viewer->setColumnList(list);
    list->setFlag(UColumnList::descending, true);
    list->setSortingColumn(0);
    // The test announces the change itself after setting both the flag and the column, so the
    // viewer sees the two together. Column 0 descending gives the key -(0 + 1) = -1, and column 1
    // ascending gives 1 + 1 = 2.
    list->announce(UColumnList::sortingChanged);
    EXPECT_EQ(root->getSortDirection(), -1);
    EXPECT_EQ(alpha->getSortDirection(), -1) << "the whole tree takes the key";
    list->setFlag(UColumnList::descending, false);
    list->setSortingColumn(1);
    list->announce(UColumnList::sortingChanged);
    EXPECT_EQ(root->getSortDirection(), 2);
    // A width change only measures again.
    list->setColumnWidth(1, 90);
    EXPECT_EQ(root->getSortDirection(), 2);
    list->releaseRef();
}

// ----- Explorer keys and clicks -----

class FolderPaneTest : public TreeViewFixture
{
protected:
    // Alpha lists a1, a2 and four more; the pane has three columns.
    void SetUp() override
    {
        // The base class builds the tree, so alpha exists only after this call.
        TreeViewFixture::SetUp();
        // With these alpha has six leaves, a1 to a6, in rows 0 to 5.
        for (const char16* name : {u"a3", u"a4", u"a5", u"a6"})
            leaf(alpha, name);
        // The widths 60, 40 and 40 add up to the 140 pixels of the pane. The callback is set
        // before the viewers are made and fills only an empty list.
        informer->columnSetup = [](CmObject*, UColumnList& list, int32)
        {
            if (list.countColumns() == 0)
            {
                list.addColumn(60, u"Name", 0, 0);
                list.addColumn(40, u"Size", 0, 0);
                list.addColumn(40, u"Date", 0, 0);
            }
            return true;
        };
        partner = makeViewer(0);
        pane = makeFolderViewer(partner, URect(0, 0, 140, 150));
        // The pane lists alpha only after the deferred notice, so the flush is part of the setup.
        partner->setCurrentFolder(alpha, false);
        FDependencies::instance()->flushDeferred();
    }
    // A press at the point of the pane, the mouse resting there.
    bool press(const Point& where)
    {
        // The controller is given the mouse in global coordinates and onMouseDown takes the pane's
        // own, so both must name the same spot.
        Point global = where;
        pane->localToGlobal(global);
        UController::instance().setMousePosition(global.x, global.y);
        UController::instance().setMouseButtons(0);
        return pane->onMouseDown(where);
    }
    // A failed check inside here ends only this helper and not the test that called it.
    void focusRow(int32 row)
    {
        GTreeRowInfo info(row);
        URect rect;
        ASSERT_TRUE(pane->getEntryRowRect(info, rect));
        pane->selectRowByClick(info, rect, true);
    }

    GTreeViewer* partner = nullptr;
    GFolderViewer* pane = nullptr;
};

TEST_F(FolderPaneTest, TabWalksTheCellsAndWrapsBetweenTheLastAndTheFirst)
{
    // Every cell takes the edit, so each step ends at the next cell.
    informer->cellClick = [](GTreeEntry*, const URect&, int32, GTreeViewerBase*, int32 mode) { return mode == 2; };
    const int32 last = pane->countRows() - 1;
    ASSERT_EQ(last, 5);
    // The directions are 0 back, 1 forward, 2 up and 3 down. Back and forward change the row at
    // the end of a line, while up and down keep the column. In the first case, forward from row 5,
    // column 2 passes the last column and the last row and ends at row 0, column 0.
    const struct
    {
        int32 row, column, direction, wantedRow, wantedColumn;
    } cases[] = {
        {5, 2, 1, 0, 0}, // forward from the last cell of the last row
        {0, 0, 0, 5, 2}, // backward from the first cell of row 0
        {2, 1, 1, 2, 2}, // forward within the row
        {2, 2, 1, 3, 0}, // forward to the next row
        {0, 1, 2, 5, 1}, // up from row 0 to the last row
        {5, 1, 3, 0, 1}, // down from the last row to row 0
    };
    for (const auto& c : cases)
    {
        // Sets the starting cell anew for every case, since the step before has moved both the row
        // and the column.
        focusRow(c.row);
        pane->setEditColumn(c.column);
        pane->moveEditCell(c.direction);
        EXPECT_EQ(pane->rowOfEntry(pane->getFocusEntry()), c.wantedRow) << c.row << "," << c.column;
        EXPECT_EQ(pane->getEditColumn(), c.wantedColumn) << c.row << "," << c.column;
    }
}

TEST_F(FolderPaneTest, AWalkThatNoCellTakesEndsAfterOnePass)
{
    informer->cellClick = [](GTreeEntry*, const URect&, int32, GTreeViewerBase*, int32) { return false; };
    // No renaming either: every cell refuses.
    informer->setOptions(GTreeViewerBase::kInformerNoRename, true);
    focusRow(2);
    pane->setEditColumn(1);
    // The click made by focusRow may have been offered to the informer, so the list is cleared to
    // count only the walk.
    informer->cellClicks.clear();
    pane->moveEditCell(1);
    // Six rows of three columns make 18 questions. The walk has to stop after one round, or it
    // would go on for ever when nothing takes the edit.
    EXPECT_EQ(informer->cellClicks.size(), 6u * 3u) << "every cell asked once";
}

TEST_F(FolderPaneTest, RightInTheLastColumnGoesOnToTheFirstColumnOfTheNextRow)
{
    focusRow(3);
    pane->setEditColumn(2);
    // False steps right and true steps left. From row 3, column 2 the first call leads to row 4,
    // column 0, and the second crosses the same edge back.
    pane->stepHorizontal(false);
    EXPECT_EQ(pane->getEditColumn(), 0);
    EXPECT_EQ(pane->rowOfEntry(pane->getFocusEntry()), 4);
    pane->stepHorizontal(true);
    EXPECT_EQ(pane->getEditColumn(), 2);
    EXPECT_EQ(pane->rowOfEntry(pane->getFocusEntry()), 3) << "and Left back over the edge goes up";
}

TEST_F(FolderPaneTest, ReturnOnAFolderOpensItInTheTreeAndEmptySpaceKeepsTheSelection)
{
    GTreeEntry* sub = folder(alpha, u"Sub");
    leaf(sub, u"inner");
    // The pane has to measure again after the entries were added, so that the row of sub counts.
    pane->updateScrollSize(true, true);
    focusRow(pane->rowOfEntry(sub));
    ASSERT_EQ(pane->getFocusEntry(), sub);
    // For a folder this changes the partner's current folder instead of editing the name. The pane
    // then follows the partner through the deferred notice.
    EXPECT_TRUE(pane->editFocusEntry());
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(partner->getCurrentFolder(), sub);
    EXPECT_EQ(pane->getShownFolder(), sub);

    // Below the rows: the selection stays.
    focusRow(0);
    const std::vector<GTreeEntry*> before = selected(pane);
    ASSERT_EQ(before.size(), 1u);
    // The pane now lists only inner, so y 160 is well below its single row. The press is still
    // answered with true.
    EXPECT_TRUE(press(Point(10, 16 * 10)));
    EXPECT_EQ(selected(pane), before);
}

TEST_F(FolderPaneTest, ARebuildKeepsTheFocusOnTheSameObjectWhenTheInformerGivesKeys)
{
    // Keys by name: the rebuilt folder has new entries in another order.
    informer->focusKey = [](GTreeEntry* entry) -> int64 { return entry ? entry->getNameText()[1] : 0; };
    // The key is the second letter of the name, '2' for a2, and this finds the new entry with the
    // same letter. A key must not depend on the old entry, which is gone after the rebuild.
    informer->focusByKey = [](GTreeEntry* folder, int64 key) -> GTreeEntry*
    {
        for (GTreeEntry* sub = folder->firstSubEntry(); sub; sub = sub->nextSibling())
            if (sub->getNameText()[1] == key) return sub;
        return nullptr;
    };
    focusRow(1); // a2
    alpha->setFlags(GTreeEntry::kBeingRebuilt, true);
    pane->update(alpha, 0);
    alpha->setFlags(GTreeEntry::kBeingRebuilt, false);
    alpha->removeAllSubEntries();
    GTreeEntry* newA2 = nullptr;
    // In reverse order a2 lands in row 4. Had the pane kept the old row 1, the focus would be on
    // a5, so the check tells the two ways apart.
    for (const char16* name : {u"a6", u"a5", u"a4", u"a3", u"a2", u"a1"})
    {
        GTreeEntry* entry = leaf(alpha, name);
        if (name[1] == u'2') newA2 = entry;
    }
    pane->update(alpha, 0x300);
    EXPECT_EQ(pane->getFocusEntry(), newA2);
    EXPECT_EQ(pane->rowOfEntry(newA2), 4);
    EXPECT_EQ(selected(pane), std::vector<GTreeEntry*>{newA2});
}

} // namespace

namespace
{

TEST_F(FolderPaneTest, AClickOnADataRowOffersTheCellToTheInformerAndATakenClickKeepsItsRow)
{
    URect data(1, 2, 3, 4);
    GTreeEntry* carrier = tree->addEntry(alpha, &data, u"carrier", -1);
    // Made a leaf, so that the click is one on an entry and not on a folder.
    carrier->setFlags(GTreeEntry::kFolder, false);
    pane->updateScrollSize(true, true);
    const int32 row = pane->rowOfEntry(carrier);
    ASSERT_GE(row, 0);
    // Takes the click only in column 1, so the offered column must be worked out from the x
    // position.
    informer->cellClick = [](GTreeEntry*, const URect&, int32 column, GTreeViewerBase*, int32) { return column == 1; };
    informer->cellClicks.clear();
    // In the second column (60..100): taken, and the row is kept.
    EXPECT_TRUE(press(Point(70, 16 * row + 4)));
    ASSERT_EQ(informer->cellClicks.size(), 1u);
    EXPECT_EQ(informer->cellClicks[0].entry, carrier);
    EXPECT_EQ(informer->cellClicks[0].column, 1);
    // Mode 0 marks a click. The Tab walk above asks with mode 2.
    EXPECT_EQ(informer->cellClicks[0].mode, 0);
    EXPECT_EQ(pane->getEditRow(), row);
    EXPECT_EQ(selected(pane), std::vector<GTreeEntry*>{carrier});
    // An entry without data is not offered.
    informer->cellClicks.clear();
    // Row 0 is a1, which carries no data. The press is handled and selects, but the informer is
    // not asked.
    EXPECT_TRUE(press(Point(70, 4)));
    EXPECT_TRUE(informer->cellClicks.empty());
    tree->removeEntry(carrier);
}

} // namespace

namespace
{

TEST_F(FolderPaneTest, SelectAllOfThePaneSelectsEveryRowAndAsksTheViewerWhetherItCan)
{
    auto* action = new GAction("Edit", "Select All");
    FMessage doing("Interpret");
    doing.setObject("Action", action, 0);
    // The pane carries out the action itself and sets the answer to 1.
    EXPECT_TRUE(pane->notify(doing));
    EXPECT_EQ(doing.getInt("Answer"), 1);
    EXPECT_EQ(pane->getTreeSelection()->count(), pane->countRows());
    FMessage asking("CanInterpret");
    asking.setObject("Action", action, 0);
    pane->notify(asking);
    FMessage viewerAsked("CanInterpret");
    viewerAsked.setObject("Action", action, 0);
    // The qualified call goes straight to GViewer's own handling and past any override. Equal
    // answers show that the pane leaves this question to it.
    partner->GViewer::notify(viewerAsked);
    EXPECT_EQ(asking.getInt("Answer"), viewerAsked.getInt("Answer")) << "the viewer's own answer";
    action->releaseRef();
}

TEST_F(TreeViewerTest, AHeaderScrollsWithTheContentAndATransparentTreeNeverMovesPixels)
{
    // Option 0 is the plain case: no header styles, but the transparent client is set even so.
    auto* plain = new GTreeView(URect(0, 0, 200, 150), informer, 0, 0, 0);
    EXPECT_EQ(plain->getStyle() & (UScrollView::kHeader | UScrollView::kHeaderScrolls), 0u);
    EXPECT_EQ(plain->getStyle() & UScrollView::kTransparentClient, UScrollView::kTransparentClient);
    plain->releaseRef();
    // Option 0x4 asks for the header. It also brings the header's scrolling and a column list,
    // though the test supplied none.
    auto* header = new GTreeView(URect(0, 0, 200, 150), informer, 0x4, 0, 0);
    EXPECT_NE(header->getHeaderView(), nullptr);
    EXPECT_NE(header->getTreeViewer()->getColumnList(), nullptr) << "a header brings a column list";
    EXPECT_EQ(header->getStyle() & UScrollView::kHeaderScrolls, UScrollView::kHeaderScrolls);
    header->releaseRef();
    // Rows of a transparent viewer (0x4000) stand on a background it does not paint. Moving pixels
    // while scrolling would drag that background along.
    auto* transparent = new GTreeView(URect(0, 0, 200, 150), informer, 0x4000, 0, 0);
    EXPECT_EQ(transparent->getStyle() & UScrollView::kNeverMovePixels, UScrollView::kNeverMovePixels);
    transparent->releaseRef();
}

} // namespace

namespace
{

TEST_F(TreeViewerTest, HoverTipsNameTheRowAndColumnUnderThePointerAndLeavingHidesThem)
{
    GTreeViewer* quiet = makeViewer(0);
    // Over alpha's row, so a tip would be due if the option were set.
    quiet->onMouseMove(Point(30, 25));
    EXPECT_TRUE(informer->tips.empty()) << "only with option 0x8000";
    GTreeViewer* viewer = makeViewer(0x8000);
    auto* list = new UColumnList(3);
    list->addColumn(80, u"Name", 0, 0);
    list->addColumn(40, u"Size", 0, 0);
    viewer->setColumnList(list);
    list->releaseRef();
    // The point (90, 40) gives row (40 - 6) / 16 = 2, and x 90 lies in the second column, 80 to
    // 120. At x 150 the columns have ended, so the row is named with column -1. At y 140 there is
    // no row, and then the column is -1 as well, although x 30 is within the first.
    const struct
    {
        Point where;
        GTreeEntry* entry;
        int32 row, column;
    } cases[] = {
        {Point(30, 25), alpha, 1, 0},
        {Point(90, 40), beta, 2, 1},
        {Point(150, 8), root, 0, -1}, // past the last column
        {Point(30, 140), nullptr, -1, -1},
    };
    for (const auto& c : cases)
    {
        informer->tips.clear();
        EXPECT_TRUE(viewer->onMouseMove(c.where));
        ASSERT_EQ(informer->tips.size(), 1u);
        EXPECT_EQ(informer->tips[0].entry, c.entry) << c.where.x << "," << c.where.y;
        EXPECT_EQ(informer->tips[0].row, c.row) << c.where.x << "," << c.where.y;
        EXPECT_EQ(informer->tips[0].column, c.column) << c.where.x << "," << c.where.y;
    }
    informer->tips.clear();
    // Leaving sends one tip with no entry and -1 for row and column, the same as over empty space.
    EXPECT_TRUE(viewer->onMouseLeave(Point(0, 0)));
    ASSERT_EQ(informer->tips.size(), 1u);
    EXPECT_EQ(informer->tips[0].entry, nullptr);
    EXPECT_EQ(informer->tips[0].row, -1);
    EXPECT_EQ(informer->tips[0].column, -1);
}

TEST_F(TreeViewerTest, RowLinesLieUnderEveryRowAndColumnLinesAtColumnEnds)
{
    informer->setBrush(UBrush(UColor::fromRgb(0xFFFFFF)));
    const_cast<GTreeStyle&>(informer->getStyle()).colors[7] = UColor::fromRgb(0x000000);
    // 0x40 and 0x80 ask for both kinds of lines, which also drops the margins. 0x20 leaves the
    // icons out.
    GTreeViewer* viewer = makeViewer(0x40 | 0x80 | 0x20);
    auto* list = new UColumnList(3);
    list->addColumn(100, u"Name", 0, 0);
    list->addColumn(50, u"Size", 0, 0);
    viewer->setColumnList(list);
    list->releaseRef();
    ViewPixels pixels(viewer);
    pixels.drawAll();
    // Margins are 0 with both lines: row r at 16 r, a line at every row's top from row 1.
    for (int32 row = 1; row <= 4; ++row)
        EXPECT_EQ(pixels.at(120, 16 * row), 0u) << row;
    // The four rows end at y 64, so at y 88 no row line may follow. The column line at x 99, the
    // last pixel of the first column, does go on down there.
    EXPECT_EQ(pixels.at(120, 16 * 5 + 8), 0xFFFFFFu) << "no rows below";
    EXPECT_EQ(pixels.at(99, 100), 0u) << "after the first column";
    // x 149 is the last pixel of the second column, 100 + 50 - 1, where a line would be drawn only
    // with option 0x100.
    EXPECT_EQ(pixels.at(149, 100), 0xFFFFFFu) << "not after the last without 0x100";
}

} // namespace

namespace
{

TEST_F(TreeViewerTest, TheFocusEntryGetsItsFrameOnlyWhileTheViewerHasTheKeyboardFocus)
{
    informer->setBrush(UBrush(UColor::fromRgb(0xFFFFFF)));
    const_cast<GTreeStyle&>(informer->getStyle()).colors[0] = UColor::fromRgb(0xFF0000);
    GTreeViewer* viewer = makeViewer(0);
    GTreeRowInfo row(3); // gamma, a leaf: its cell starts at 26 without icon
    ASSERT_TRUE(viewer->findRow(row));
    viewer->setFocusRow(row, false);
    ASSERT_EQ(viewer->getFocusEntry(), gamma);
    // The focus entry is already set, so the first drawing shows that this alone brings no frame.
    UController::instance().setFocusView(nullptr);
    {
        ViewPixels pixels(viewer);
        pixels.drawAll();
        EXPECT_NE(pixels.at(26, 54 + 8), 0xFF0000u);
    }
    UController::instance().setFocusView(viewer);
    {
        ViewPixels pixels(viewer);
        pixels.drawAll();
        // Gamma's cell starts at x 26, y 54. One point is taken on its left edge and one on its
        // top edge, so the frame is checked on two sides.
        EXPECT_EQ(pixels.at(26, 54 + 8), 0xFF0000u) << "the frame's left edge";
        EXPECT_EQ(pixels.at(40, 54), 0xFF0000u) << "its top edge";
        EXPECT_NE(pixels.at(26, 22 + 8), 0xFF0000u) << "alpha has none";
    }
    // The controller is shared by the tests, so it must not keep this viewer as its focus view.
    UController::instance().setFocusView(nullptr);
}

} // namespace
