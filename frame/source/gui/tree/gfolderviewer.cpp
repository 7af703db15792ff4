// The folder pane of an explorer: the children of the folder its partner
// tree viewer has made current, in one level, whole rows selected.

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/udrawport.h"
#include "gui/tree/gtreebusycursor.h"
#include "gui/tree/gtreeinformer.h"
#include "gui/tree/gtreeselection.h"
#include "gui/tree/gtreeviewer.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/uwindow.h"

#include <algorithm>
#include <cstring>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{
// Compared with key.virtualKey in onKeyDown; these keys move the cell edit only while an edit
// control is open.
constexpr uint8 kFolderViewerTab = 2;
constexpr uint8 kFolderViewerPageUp = 15;
constexpr uint8 kFolderViewerPageDown = 16;

} // namespace

GFolderViewer::GFolderViewer() = default;

// The informer comes from the partner, so both panes draw and act by the same rules; without a
// partner it is null, which is why later methods test it. Registering as a dependent brings the
// partner's changes to update(), and the reference keeps the partner alive until the destructor.
GFolderViewer::GFolderViewer(const Rect& frame, GTreeViewer* viewerPartner)
    : GTreeViewerBase(frame, viewerPartner ? viewerPartner->getInformer() : nullptr, true), partner(viewerPartner)
{
    editColumn = -1;
    options |= kMultiSelect;
    setViewerFlags(getViewerFlags() | kFullRowSelection);
    if (partner)
    {
        partner->retain();
        partner->addDependent(this);
    }
}

GFolderViewer::~GFolderViewer()
{
    if (partner)
    {
        // The dependency goes first, because giving up the reference may destroy the partner.
        partner->removeDependent(this);
        partner->releaseRef();
        partner = nullptr;
    }
    savedObjects.removeAll();
}

// The caller owns the iterator and deletes it. Null means there is no current folder or no tree,
// so callers must test the result before walking.
GTreeRowIterator* GFolderViewer::newRowIterator()
{
    GTreeEntry* folder = partner ? partner->getCurrentFolder() : nullptr;
    GTree* tree = getTree();
    if (!folder || !tree) return nullptr;
    return new GTreeRowIterator(tree, folder, 0x21);
}

// With two or more columns the width is the sum the column list reports. Otherwise each entry is
// measured, and the widest icon plus name decides. An empty folder still gives true, with just the
// two top margins as height; no folder gives false.
bool GFolderViewer::getContentSize(URect& rect)
{
    GTreeEntry* folder = partner ? partner->getCurrentFolder() : nullptr;
    if (!folder) return false;
    if (columns && columns->countColumns() >= 2)
    {
        rect = URect(0, 0, columns->totalVisibleWidth(), 2 * topMargin + kRowHeight * countRows());
        return true;
    }
    int32 width = 0;
    int32 rows = 0;
    if (GTreeRowIterator* walk = newRowIterator())
    {
        UDrawPort port(this);
        while (GTreeEntry* entry = walk->next())
        {
            width = std::max(width, leftMargin + iconWidth(entry) + nameWidth(&port, entry));
            ++rows;
        }
        delete walk;
    }
    rect = URect(0, 0, width, 2 * topMargin + kRowHeight * rows);
    return true;
}

// Covers the name part of a row, not its full width: with columns, a name column from 0 to 200 and
// a leftMargin of 4 give 4 to 200. onMouseDown tests hits against it, and the edit methods replace
// left and right with those of the edited column.
bool GFolderViewer::getRowRect(const GTreeRowInfo& info, URect& rect)
{
    if (!info.entry) return false;
    const int32 y = rowToY(info.row);
    if (columns && informer)
    {
        int32 left = 0;
        int32 right = 0;
        if (columns->columnRangeByNumber(informer->getTreeColumn(), left, right))
        {
            rect = URect(leftMargin + left, y, right, y + kRowHeight);
            return true;
        }
    }
    rect = URect(leftMargin, y, leftMargin + iconWidth(info.entry) + nameWidth(nullptr, info.entry), y + kRowHeight);
    return true;
}

// Paints one row for both draw and redrawRow. Painting is clipped to the part of the row inside
// the port's present clip, which is put back at the end so that the next row starts from the same
// area. With plain set, a selected row gets no highlight.
void GFolderViewer::paintFolderRow(UDrawPort& port, GTreeEntry* entry, int32 row, int32 y, int32 right, bool plain)
{
    Rect saved;
    port.getClipRect(saved);
    Rect clip;
    Rect::intersect(Rect(0, y, right, y + kRowHeight), saved, clip);
    port.setClipRect(clip);
    GTreeSelection* selection = getTreeSelection();
    const bool fullRow = (getViewerFlags() & kFullRowSelection) != 0;
    bool switched = false;
    if (!plain && fullRow && selection && selection->containsEntry(entry) && informer)
    {
        // The selected state is set through a static function of GTreeInformer and so is not bound
        // to this viewer. The local flag makes sure it is switched off again below, or later rows
        // would be drawn as selected too.
        switched = true;
        GTreeInformer::setDrawingSelected(true);
        port.setBrush(UBrush(informer->getColor(1)));
        port.fillRect(Rect(0, y, getWidth(), y + kRowHeight));
    }
    const bool cellPlain = plain || !fullRow;
    if (columns && columns->countVisible() >= 2 && informer)
    {
        const int32 name = informer->getTreeColumn();
        int32 left = 0;
        for (int32 index = 0; UColumn* column = columns->visibleColumnAt(index); ++index)
        {
            const int32 width = column->getWidth();
            // The strip stops one unit short of the column, which leaves the column line drawn
            // earlier uncovered. Widths of 100 and 80 give strips from 0 to 99 and from 100 to
            // 179.
            const URect strip(left, y, left + width - 1, y + kRowHeight);
            Rect inner;
            Rect::intersect(strip, clip, inner);
            port.setClipRect(inner);
            // Painting also puts an open edit control back on its cell, so it follows when a
            // column's position or width has changed.
            if (editControl && entry == editEntry && column->getNumber() == editColumn)
                editControl->setFrameRect(strip, false);
            if (column->getNumber() != name)
                informer->drawCell(entry, port, strip, column->getNumber(), row);
            else
            {
                URect cell(strip.left + leftMargin, y, strip.right, y + kRowHeight);
                const int32 icon = iconWidth(entry);
                // The informer may draw the name itself, to the right of the icon and a gap of 3;
                // then just the icon is left to do. If it declines, or the entry has no data
                // object, drawEntryCell draws the whole cell.
                if (entry->getDataObject() &&
                    informer->drawCell(entry, port, URect(cell.left + icon + 3, y, cell.right, cell.bottom), name,
                                       row))
                {
                    if (icon > 0) drawEntryIcon(port, Point(cell.left, y), entry);
                }
                else
                    drawEntryCell(port, cell, entry, cellPlain, false);
            }
            // The focus frame surrounds one cell here, that of editColumn, while the layout
            // without columns frames the whole row.
            if (entry == focusEntry && column->getNumber() == editColumn && hasKeyFocus())
            {
                port.setPen(UPen(informer->getColor(0)));
                port.drawRect(strip);
            }
            left += width;
        }
    }
    else if (informer)
    {
        const URect cell(leftMargin, y, right, y + kRowHeight);
        drawEntryCell(port, cell, entry, cellPlain, false);
        if (entry == focusEntry && hasKeyFocus())
        {
            port.setPen(UPen(informer->getColor(0)));
            port.drawRect(Rect(0, y, right, y + kRowHeight));
        }
        // Column -1 stands for the row as a whole. The call comes after the standard drawing, so
        // what the informer paints lies on top.
        informer->drawCell(entry, port, cell, -1, row);
    }
    if (switched) GTreeInformer::setDrawingSelected(false);
    port.setClipRect(saved);
}

// Paints from back to front: background, lines, rows, then the shown child views, which would be
// covered if they came before the rows.
bool GFolderViewer::draw(const Rect& updateArea)
{
    const URect update(updateArea);
    UDrawPort port(this);
    if (!isTransparent() && informer)
    {
        port.setBrush(informer->getBrush());
        port.fillRect(update);
    }
    drawColumnLines(port, update);
    drawRowLines(port, update);
    if (GTreeRowIterator* walk = newRowIterator())
    {
        const int32 right = std::min(getWidth(), update.right);
        for (int32 row = 0, y = 0; !walk->isDone(); ++row, y += kRowHeight)
        {
            // The iterator only moves forward, so rows above the update area are stepped over
            // without painting. If kRowHeight were 16 and the area ran from 40 to 60, rows 2, 3
            // and 4 would be painted and row 5 would end the loop.
            if (y - kRowHeight > update.bottom) break;
            GTreeEntry* entry = walk->next();
            if (y + kRowHeight > update.top) paintFolderRow(port, entry, row, y, right, false);
        }
        delete walk;
    }
    for (UView* child : subViews())
        if (child->isShown()) child->draw(Rect(0, 0, child->getWidth(), child->getHeight()));
    return true;
}

// The given port is not used, since redrawRow chooses between invalidating and painting with a
// port of its own. An entry that has no row in this folder is ignored.
void GFolderViewer::redrawEntry(UDrawPort&, GTreeEntry* entry, bool erase, bool plain)
{
    GTreeRowInfo info(entry);
    if (entry && findRow(info)) redrawRow(info, erase, plain);
}

// Either invalidates the row's band, followed by a window update unless drawing is deferred or the
// caller forbids it, or paints the band at once. The info must already hold both row and entry, as
// findRow leaves it.
void GFolderViewer::redrawRow(const GTreeRowInfo& info, bool erase, bool noWindowUpdate)
{
    if (info.row < 0 || !info.entry) return;
    const int32 y = rowToY(info.row);
    URect visible;
    // Without a visible part to go by, the whole view counts as visible.
    if (!getVisibleRect(visible)) visible = URect(0, 0, getWidth(), getHeight());
    if (!paintsImmediately())
    {
        invalidRect(URect(visible.left, y, visible.right, y + kRowHeight));
        if (!isDeferredDrawing() && !noWindowUpdate)
            if (UWindow* window = getWindow()) window->updateNow(false);
        return;
    }
    if (y > visible.bottom) return;
    const URect band(visible.left, y, visible.right, y + kRowHeight);
    UDrawPort port(this);
    port.setClipRect(band);
    // Erasing also wipes the lines in the band, so column lines are drawn again before the row and
    // row lines after it.
    if (erase && informer)
    {
        port.setBrush(informer->getBrush());
        port.fillRect(band);
    }
    drawColumnLines(port, band);
    // Without a window update the row is also painted without highlight.
    paintFolderRow(port, info.entry, info.row, y, std::min(getWidth(), band.right), noWindowUpdate);
    drawRowLines(port, band);
}

// Nothing is repainted if the entry was not selected, or if the caller passes an empty rect to
// drop it silently. The last argument asks for no immediate window update and a row without
// highlight.
void GFolderViewer::deselectRow(const GTreeRowInfo& info, const URect& rect)
{
    GTreeSelection* selection = getTreeSelection();
    if (!selection || !info.entry || !selection->remove(info.entry) || rect.isEmpty()) return;
    redrawRow(info, true, true);
}

// With single set, the entry replaces the selection and takes the focus; otherwise it is added to
// what is selected. An entry that is already the only selected one just gets its row redrawn.
void GFolderViewer::selectRowByClick(const GTreeRowInfo& info, const URect&, bool single)
{
    GTreeSelection* selection = getTreeSelection();
    if (!selection || !info.entry) return;
    UWindow* window = getWindow();
    // The earlier lock state is remembered and restored, so a caller that has already locked the
    // window keeps its lock. While locked, the steps below do not each reach the screen.
    const bool held = window && window->isUpdateLocked();
    if (window) window->setUpdateLocked(true);
    bool done = false;
    if (single)
    {
        if (focusEntry && !selection->containsEntry(focusEntry))
        {
            GTreeEntry* old = focusEntry;
            // Cleared before the redraw, because paintFolderRow frames whichever entry is the
            // focus; otherwise the old frame would be painted again.
            focusEntry = nullptr;
            redrawEntryRow(old, -1, true, true);
        }
        if (selection->containsEntry(info.entry) && selection->count() == 1)
        {
            redrawRow(info, true, false);
            done = true;
        }
        else
        {
            focusEntry = nullptr;
            selection->removeAll();
            focusEntry = info.entry;
            // The old selection may have covered many rows, so the whole view is repainted and not
            // just the clicked row.
            invalidate();
        }
    }
    // A false result from add leaves the row as it is and spares the redraw.
    if (!done && selection->add(info.entry) && isAttached()) redrawRow(info, true, false);
    if (window) window->setUpdateLocked(held);
}

bool GFolderViewer::onSize(const Rect& oldContent)
{
    // Rows and their highlight reach to the right edge, so a new width affects all of them. A
    // change of height alone does not need this repaint.
    if (oldContent.getWidth() != getSizeRect().getWidth()) invalidate();
    return UView::onSize(oldContent);
}

bool GFolderViewer::focusParent()
{
    return partner && partner->focusParent();
}

// Selects the entry in the partner tree, scrolled into view. If its parent is closed there but has
// a row, the parent is opened first, since otherwise the entry would have no row to select.
void GFolderViewer::openInPartner(GTreeEntry* entry)
{
    if (!entry || !partner) return;
    GTree* tree = getTree();
    GTreeEntry* parent = entry->getParentEntry();
    if (tree && parent && !parent->hasFlags(GTreeEntry::kOpen) && partner->rowOfEntry(parent) >= 0)
    {
        tree->setOpen(parent, true);
        // The scroll range has to include the newly opened rows before one of them can be scrolled
        // into view.
        partner->updateScrollSize(true, true);
        partner->invalidate();
    }
    GTreeRowInfo info(entry);
    URect rect;
    if (!partner->getEntryRowRect(info, rect)) return;
    partner->scrollRowIntoView(info.row);
    partner->selectRowByClick(info, rect, true);
}

// Starts an edit in the focused cell: the informer is asked first, and renaming follows only in
// the name column and only if the informer allows it. A folder is then also opened in the partner.
// The result is true whenever there was a focus entry, even if no edit began.
bool GFolderViewer::editFocusEntry()
{
    if (!focusEntry) return false;
    if (!editControl && informer && !(informer->getFlags() & kInformerNoCellActions))
    {
        GTreeRowInfo info(focusEntry);
        URect rect;
        if (getEntryRowRect(info, rect))
        {
            int32 left = 0;
            int32 right = 0;
            if (columns && columns->columnRangeByNumber(editColumn, left, right))
            {
                rect.left = left;
                rect.right = right;
            }
            // Set before the informer is called, because paintFolderRow finds the place of an edit
            // control through editEntry and editColumn.
            editEntry = focusEntry;
            if (!informer->onCellClick(focusEntry, rect, editColumn, this, 0) &&
                editColumn == informer->getTreeColumn() && !(informer->getFlags() & kInformerNoRename))
                beginEditEntry(focusEntry, rect);
        }
    }
    // Tested again, since the calls above may have changed the focus.
    if (focusEntry && focusEntry->hasFlags(GTreeEntry::kFolder)) openInPartner(focusEntry);
    return true;
}

// Moves the focused cell sideways and wraps into the neighbouring row. With three visible columns,
// a step right from index 2 goes to index 0 and one row down, and a step left from index 0 goes to
// index 2 and one row up. Nothing happens while a cell is being edited.
void GFolderViewer::stepHorizontal(bool toLeft)
{
    if (editControl || !columns || !focusEntry) return;
    const int32 shown = columns->countVisible();
    if (shown <= 0) return;
    int32 index = columns->visibleIndexOfColumn(editColumn);
    int32 follow = -1;
    if (toLeft)
    {
        if (--index < 0)
        {
            index = shown - 1;
            follow = UKeyCode::kUp;
        }
    }
    else if (++index >= shown)
    {
        index = 0;
        follow = UKeyCode::kDown;
    }
    const int32 number = columns->columnNumberOfVisible(index);
    // With a single visible column the number stays the same, so only the row move remains to be
    // done.
    if (number != editColumn)
    {
        editColumn = number;
        redrawEntryRow(focusEntry, -1, true, false);
        ensureColumnVisible(index);
    }
    // The row move is handed to the base class as an arrow key, bypassing this class's own
    // handling.
    if (follow >= 0) GTreeViewerBase::onKeyDown(UKeyCode(0, static_cast<uint8>(follow), 0));
}

// Looks for the next cell that accepts an edit. Direction 0 is the previous cell, 1 the next, 2
// the row above and 3 the row below in the same column. Both ends wrap: with three rows of two
// cells, direction 1 from row 2, index 1 leads to row 0, index 0.
void GFolderViewer::moveEditCell(int32 direction)
{
    if (!focusEntry) return;
    const int32 rows = countRows();
    const int32 cellsPerRow = columns ? std::max(1, columns->countVisible()) : 1;
    int32 row = rowOfEntry(focusEntry);
    int32 index = columns ? std::max(0, columns->visibleIndexOfColumn(editColumn)) : 0;
    if (rows <= 0 || row < 0) return;
    // One full pass over the cells at most: a viewer in which no cell takes
    // the edit would otherwise walk forever.
    for (int32 step = 0; step < rows * cellsPerRow; ++step)
    {
        const int32 oldRow = row;
        switch (direction)
        {
            case 0:
                if (--index < 0)
                {
                    index = cellsPerRow - 1;
                    row = row > 0 ? row - 1 : rows - 1;
                }
                break;
            case 1:
                if (++index >= cellsPerRow)
                {
                    index = 0;
                    row = row < rows - 1 ? row + 1 : 0;
                }
                break;
            case 2: row = row > 0 ? row - 1 : rows - 1; break;
            case 3: row = row < rows - 1 ? row + 1 : 0; break;
            // Page up and page down arrive as 4 and 5 and stop here: the edit has ended and no new
            // one begins.
            default: return;
        }
        // A lone cell wraps onto itself, so there is no other cell to move to.
        if (row == oldRow && cellsPerRow == 1 && direction <= 1 && rows == 1) return;
        GTreeRowInfo info(row);
        if (!findRow(info)) return;
        if (row != oldRow || info.entry != focusEntry) setFocusRow(info, true);
        URect rect;
        getRowRect(info, rect);
        editColumn = columns ? columns->columnNumberOfVisible(index) : 0;
        if (columns)
        {
            int32 left = 0;
            int32 right = 0;
            if (columns->columnRangeByIndex(index, left, right))
            {
                // The row's rect supplies top and bottom; left and right come from the column
                // about to be edited.
                rect.left = left;
                rect.right = right;
            }
            if (!ensureColumnVisible(index)) return;
        }
        editEntry = info.entry;
        if (!informer) return;
        // The informer gets the first chance. The last argument is 2 for a move by keyboard, where
        // onMouseDown passes 0 for a click and 1 for a double click. If neither the informer nor a
        // rename takes the cell, the loop goes on to the next one.
        if (!(informer->getFlags() & kInformerNoCellActions) &&
            informer->onCellClick(info.entry, rect, editColumn, this, 2))
            return;
        if (editColumn == informer->getTreeColumn() && !(informer->getFlags() & kInformerNoRename))
        {
            rect.left += leftMargin;
            if (beginEditEntry(info.entry, rect)) return;
        }
    }
}

// While a cell is edited, the moving keys close that edit and look for another cell: Tab goes
// forward, Tab with Shift goes back, and up and down keep the column. Other keys, and the arrow
// and page keys without an edit, go to the base class.
bool GFolderViewer::onKeyDown(const UKeyCode& key)
{
    const int32 code = key.virtualKey;
    const bool moving = code == kFolderViewerTab || code == UKeyCode::kUp || code == UKeyCode::kDown ||
                        code == kFolderViewerPageUp || code == kFolderViewerPageDown;
    if (moving && editControl)
    {
        // Stays set through both the end of the old edit and the start of the next, and is cleared
        // only when the move is over.
        options |= kEndingEdit;
        endEdit();
        int32 direction = 1;
        if (code == UKeyCode::kUp) direction = 2;
        else if (code == UKeyCode::kDown) direction = 3;
        else if (code == kFolderViewerPageUp) direction = 4;
        else if (code == kFolderViewerPageDown) direction = 5;
        else if (key.modifiers & UKeyCode::kShift) direction = 0;
        moveEditCell(direction);
        options &= ~kEndingEdit;
        return true;
    }
    // Without an edit, Tab is reported as not handled, and the base class does not get to see it.
    if (code == kFolderViewerTab) return false;
    return GTreeViewerBase::onKeyDown(key);
}

// A click passes through stages, and the first that uses it ends the handling: child views, end of
// the running edit, selection with modifier keys, drag, selection tracking, window command, the
// informer's cell action, rename, and last the opening of a folder. The order matters, because
// later stages depend on the selection and edit state left by earlier ones.
bool GFolderViewer::onMouseDown(const Point& where)
{
    if (UView::onMouseDown(where)) return true;
    endEdit();
    const int32 modifiers = UController::instance().getModifiers();
    // A click that extends or changes the selection must not also drag, edit or open something.
    if (modifiers & (UController::kShift | UController::kCommand))
    {
        trackSelection(where);
        return true;
    }
    GTreeSelection* selection = getTreeSelection();
    // Ending an edit can move the edited entry, for example by sorting. If it was edited in row 5
    // and now stands in row 2, the row under the pointer may not be the one the user aimed at, so
    // the click is dropped.
    if (selection && selection->count() == 1 && editRow >= 0)
    {
        const int32 row = rowOfEntry(selection->firstEntry());
        const int32 was = editRow;
        editRow = -1;
        if (row >= 0 && row != was) return true;
    }
    GTreeRowInfo info;
    URect rect;
    // Unlike the tree, a click on empty space keeps the selection.
    if (!rowAtPoint(where, info) || !getRowRect(info, rect)) return true;
    const uint32 informerFlags = informer ? informer->getFlags() : 0;
    GTreeEntry* entry = info.entry;
    URect iconRect = rect;
    // If names can be edited, only the icon serves as a drag handle, which leaves clicks on the
    // name free to start a rename. Without renaming, the whole rect counts as icon.
    if (!(informerFlags & kInformerNoRename)) iconRect.right = iconRect.left + iconWidth(entry);
    const bool onIcon = iconRect.pointInside(where) || hasOption(kClickAnywhere);
    // Read before the selection changes below, since mayAct needs to know the state before this
    // click.
    const bool wasSelected = selection && selection->containsEntry(entry);
    if (entry->hasFlags(GTreeEntry::kMovable) && !(informerFlags & kInformerNoDrag) && onIcon)
    {
        // The entry has to be selected before the gesture is examined, so that a drag starts with
        // it and not with an older selection.
        if (!wasSelected) selectRowByClick(info, rect, true);
        if (UPlatformController::isDragGesture())
        {
            startDrag();
            return true;
        }
    }
    if (trackSelection(where)) return true;
    const bool platformDouble = UPlatformController::isDoubleClick();
    if (hasOption(kWindowCommands) && platformDouble)
    {
        sendWindowCommand(1);
        return true;
    }
    const int32 nameColumn = informer ? informer->getTreeColumn() : 0;
    int32 column = 0;
    bool mayAct = true;
    bool doubleClick = false;
    if (!(informerFlags & kInformerNoCellActions))
    {
        if (columns)
        {
            const int32 number = columns->columnNumberAt(where.x);
            column = number >= 0 ? number : nameColumn;
        }
        // With kClickAnywhere the first click on an entry only selects it, and a click on an entry
        // already selected may act. A double click gets through to the informer in either case.
        mayAct = !hasOption(kClickAnywhere) || wasSelected;
        doubleClick = platformDouble && ((column == nameColumn && onIcon) || hasOption(kClickAnywhere));
        GTreeEntry* parent = entry->getParentEntry();
        if (parent && parent->hasFlags(GTreeEntry::kFilled))
        {
            // Selection handling may have changed what the folder shows, so the entry is looked up
            // again by its row number and the old pointer is not relied on. If the row is gone,
            // the click ends here.
            GTreeRowInfo again(info.row);
            if (!findRow(again)) return true;
            info = again;
            entry = info.entry;
        }
        if (entry->getDataObject() && (mayAct || doubleClick))
        {
            URect cell = rect;
            int32 left = 0;
            int32 right = 0;
            if (columns && columns->columnRangeByNumber(column, left, right))
            {
                cell.left = left;
                cell.right = right;
            }
            // The same offset as in paintFolderRow, so the cell given to the informer matches the
            // one it draws.
            if (column == nameColumn && iconWidth(entry) > 0) cell.left = rect.left + iconWidth(entry) + 3;
            editEntry = entry;
            editColumn = column;
            // Forgotten before the call and set again only if the informer takes the click, so
            // editRow does not keep the row of an earlier edit.
            editRow = -1;
            if (informer && informer->onCellClick(entry, cell, column, this, doubleClick ? 1 : 0))
            {
                editRow = info.row;
                return true;
            }
        }
    }
    // Renaming needs a click on the name itself, off the icon, and under kClickAnywhere an entry
    // that was selected beforehand.
    if (!(informerFlags & kInformerNoRename) && !onIcon && mayAct && rect.pointInside(where) &&
        beginEditEntry(entry, rect))
        return true;
    if (platformDouble && entry->hasFlags(GTreeEntry::kFolder)) openInPartner(entry);
    return true;
}

bool GFolderViewer::notify(FMessage& message)
{
    // "Select All" of the folder pane: every row, whatever the options.
    const bool asking = message.isMessage("CanInterpret");
    if (asking || message.isMessage("Interpret"))
        if (CmObject* object = message.getObject("Action"); object && object->isA("GAction"))
        {
            auto* action = static_cast<GAction*>(object);
            if (action->getCategory() == "Edit" && std::strcmp(action->getName().text8(), "Select All") == 0)
            {
                // The query goes straight to GViewer, past the GTreeViewerBase handling that other
                // messages get below.
                if (asking) return GViewer::notify(message);
                selectAll(true);
                return GCommandManager::answer(message, 1);
            }
        }
    return GTreeViewerBase::notify(message);
}

// Switches this pane to the partner's current folder. Selection and focus are dropped first
// because they refer to entries of the old folder. The caller must have checked that partner is
// not null.
void GFolderViewer::followPartner()
{
    GTreeEntry* folder = partner->getCurrentFolder();
    // Partner notices that do not change the folder end here and leave selection and focus alone.
    if (folder == shownFolder) return;
    GTreeSelection* selection = getTreeSelection();
    if (selection) selection->removeAll();
    focusEntry = nullptr;
    editColumn = 0;
    shownFolder = folder;
    bool repainted = false;
    if (folder)
    {
        GTree* tree = getTree();
        // The folder has to be filled before its first sub-entry can be asked for.
        if (tree) tree->fillEntry(folder);
        focusEntry = folder->firstSubEntry();
        if (columns && informer)
        {
            // A folder without a data object stands in for itself when the columns are set up.
            CmObject* object = folder->getDataObject() ? folder->getDataObject() : folder;
            const bool rebuilt = informer->setupColumns(object, *columns, 1);
            if (columns->hasFlag(UColumnList::sortable))
            {
                // Sorting keys are column numbers plus one, negative for descending: column 0
                // gives 1 or -1, and column 2 descending gives -3. Without the added one, column 0
                // could not carry a sign.
                int32 key = columns->getSortingColumn() + 1;
                if (columns->isDescending()) key = -key;
                // The folder remembers the key it was last sorted by, so returning to it with the
                // same sorting costs no new sort.
                if (key != folder->getSortDirection())
                {
                    GTreeBusyCursor busy(this);
                    folder->setSortDirection(static_cast<int16>(key));
                    folder->sortSubEntries(tree);
                }
            }
            if (rebuilt)
            {
                columns->changed(1);
                if (!isDeferredDrawing()) invalidate();
                repainted = true;
            }
        }
    }
    if (isAttached())
    {
        updateScrollSize(true, true);
        if (!repainted) invalidate();
    }
    changed(1);
}

// Handles changes to tree entries; bit 0x100 of the message asks for a repaint and 0x200 reports a
// changed structure. A rebuild takes two notices: the first, with kBeingRebuilt set, saves
// selection and focus in a form that does not depend on entry pointers, and the next one without
// the flag restores them.
void GFolderViewer::entryNotice(GTreeEntry* entry, int32 message)
{
    GTreeEntry* folder = partner ? partner->getCurrentFolder() : nullptr;
    GTreeSelection* selection = getTreeSelection();
    const bool repaint = (message & 0x100) != 0;
    const bool structure = (message & 0x200) != 0;
    if (entry->hasFlags(GTreeEntry::kBeingRebuilt))
    {
        savedObjects.removeAll();
        if (selection && selection->count() > 0 && informer)
        {
            informer->saveSelection(*selection, savedObjects);
            // The entries may not outlive the rebuild, so the selection must not go on holding
            // them.
            selection->removeAll();
        }
        endEdit();
        savedFolder = folder;
        // A key of 0 means there is nothing to find the focus by, and the row number is saved as a
        // substitute. This has to happen before focusEntry is cleared below.
        savedKey = informer && focusEntry ? informer->saveFocus(focusEntry) : 0;
        savedRow = savedKey == 0 ? rowOfEntry(focusEntry) : -1;
        // The focus is given up only if it lies within the entry being rebuilt.
        if (focusEntry && entry->containsEntry(focusEntry, true)) focusEntry = nullptr;
        return;
    }
    // A set savedFolder marks the second half of a rebuild. It is cleared at the end whether or
    // not the state could be restored, so the following notice is handled as an ordinary one.
    if (savedFolder)
    {
        if (folder == savedFolder)
        {
            if (selection) selection->removeAll();
            updateScrollSize(true, true);
            GTreeEntry* found = nullptr;
            // The key is preferred because it can find the entry in a new position; the saved row
            // only finds whatever stands there now.
            if (savedKey != 0 && informer)
                found = informer->restoreFocus(folder, savedKey);
            else if (savedRow >= 0)
            {
                GTreeRowInfo info(savedRow);
                if (findRow(info)) found = info.entry;
            }
            focusEntry = found;
            if (!savedObjects.isEmpty() && informer && selection)
                informer->restoreSelection(folder, *selection, savedObjects);
            if (found)
            {
                // If no selected object could be restored, the focus entry is selected so that the
                // pane is not left without a selection.
                if (selection && selection->count() == 0) selection->add(found);
                scrollRowIntoView(rowOfEntry(found));
            }
            if (repaint) invalidate();
        }
        else if (partner)
            partner->deferChanged(1);
        savedFolder = nullptr;
        savedObjects.removeAll();
        return;
    }
    if (entry == folder)
    {
        // After a structural change of the shown folder, the entries behind selection and focus
        // may be gone.
        if (structure)
        {
            if (selection) selection->removeAll();
            focusEntry = nullptr;
        }
        updateScrollSize(true, true);
        if (repaint) invalidate();
        return;
    }
    GTreeRowInfo info(entry);
    // Entries elsewhere in the tree have no row here and need no work.
    if (!findRow(info)) return;
    if (structure && entry->hasFlags(GTreeEntry::kFilled)) updateScrollSize(true, true);
    if (repaint)
    {
        // A moved entry, or a filled one with a new structure, can affect other rows as well, so
        // the whole view is repainted; otherwise one row is enough.
        if ((entry->hasFlags(GTreeEntry::kFilled) && structure) || entry->hasFlags(GTreeEntry::kMoved))
            invalidate();
        else
            redrawRow(info, true, false);
    }
}

// Called from update() only after columns has been checked. A mere change of direction reverses
// the entries that are already sorted, which spares a full sort; a new column sorts with the
// signed key described in followPartner.
void GFolderViewer::sortingNotice()
{
    GTreeEntry* folder = partner ? partner->getCurrentFolder() : nullptr;
    if (!folder) return;
    GTreeBusyCursor busy(this);
    if (columns->hasFlag(UColumnList::directionToggled))
        folder->reverseSubEntries();
    else
    {
        int32 key = columns->getSortingColumn() + 1;
        if (columns->isDescending()) key = -key;
        folder->setSortDirection(static_cast<int16>(key));
        folder->sortSubEntries(getTree());
    }
    invalidate();
    // Both panes show the same entries, so the new order has to appear in the partner as well.
    partner->invalidate();
}

// Sorts notices by sender. Those from the selection, the partner and tree entries are dealt with
// here and do not reach the base class; from the columns only a sorting change is taken, and the
// rest is passed on.
void GFolderViewer::update(CmObject* sender, int32 message)
{
    if (!sender) return;
    if (sender == getSelection())
    {
        if (informer) informer->selectionChanged(this);
        return;
    }
    if (partner && sender == partner)
    {
        // A partner that is being destroyed must not be asked for its current folder any more.
        if (message != kTreeViewDestroyed) followPartner();
        return;
    }
    if (sender->isA("GTreeEntry"))
    {
        entryNotice(static_cast<GTreeEntry*>(sender), message);
        return;
    }
    if (columns && sender == columns && columns->hasFlag(UColumnList::sortingChanged))
    {
        sortingNotice();
        return;
    }
    GTreeViewerBase::update(sender, message);
}
