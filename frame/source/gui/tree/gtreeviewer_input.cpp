// Mouse and keys of the tree viewers: navigation, expanding, selection by
// click, shift, command and dragging, the expand box, drag start and
// type-ahead.

#include "gui/tree/gtreeview.h"
#include "gui/tree/gtreeviewer.h"

#include "base/values/uvalue.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/uscreen.h"
#include "gui/tree/gtreebusycursor.h"
#include "gui/tree/gtreeinformer.h"
#include "gui/tree/gtreeselection.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/udragpack.h"
#include "gui/views/ukeyselector.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/upopupwindow.h"
#include "gui/windows/urubberband.h"
#include "platform/display/display.h"

#include <algorithm>
#include <memory>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

// Shared by all tree viewers. trackSelection clears it on starting and leaves its loop as soon as
// it finds it set.
bool GTreeViewerBase::trackingAborted = false;

namespace
{

// These are compared with UKeyCode::virtualKey and must agree with its numbering. stepHorizontal
// also builds a Down key from them.
constexpr uint8 kTreeKeyReturn = 4;
constexpr uint8 kTreeKeyEscape = 6;
constexpr uint8 kTreeKeyEnd = 9;
constexpr uint8 kTreeKeyHome = 10;
constexpr uint8 kTreeKeyLeft = 11;
constexpr uint8 kTreeKeyUp = 12;
constexpr uint8 kTreeKeyRight = 13;
constexpr uint8 kTreeKeyDown = 14;
constexpr uint8 kTreeKeyPageUp = 15;
constexpr uint8 kTreeKeyPageDown = 16;


// Window updates held back for the life of the object.
class TreeUpdateHold
{
public:
    explicit TreeUpdateHold(UView* view) : window(view->getWindow())
    {
        if (!window) return;
        wasLocked = window->isUpdateLocked();
        window->setUpdateLocked(true);
    }
    ~TreeUpdateHold()
    {
        if (!window) return;
        window->setUpdateLocked(wasLocked);
        if (!wasLocked) window->updateNow(false);
    }
    TreeUpdateHold(const TreeUpdateHold&) = delete;
    TreeUpdateHold& operator=(const TreeUpdateHold&) = delete;

private:
    UWindow* window;
    bool wasLocked = false;
};

// The pointer now (global) and the buttons held: the display's when it can
// say (the tracking loop runs without the event handling), else the last
// event's.
void treeMouseNow(int32& h, int32& v, int32& buttons)
{
    UController& controller = UController::instance();
    int32_t x = 0, y = 0;
    uint32_t held = 0;
    if (UPlatformDisplay::get().queryPointer(x, y, held))
    {
        h = x;
        v = y;
        buttons = int32((held & 1) | (held & 2) | (held & 4));
        // The polled position is written back to the controller, so code that asks it during
        // tracking sees the same point.
        controller.setMousePosition(h, v);
        return;
    }
    controller.getMousePosition(h, v);
    buttons = controller.getMouseButtons();
}

} // namespace

// ---------------------------------------------------------------------------
// Keys

bool GTreeViewerBase::onMouseUp(const Point&)
{
    return true;
}

bool GTreeViewerBase::onKeyDown(const UKeyCode& key)
{
    // Type-ahead gets each key first; a key it takes does not navigate.
    if (keySelector && keySelector->onKey(key)) return true;
    const uint8 vk = key.virtualKey;
    const uint8 mods = key.modifiers;
    if ((vk == kTreeKeyLeft || vk == kTreeKeyRight) && mods == 0)
    {
        if (!focusEntry)
        {
            std::unique_ptr<GTreeRowIterator> walk(newRowIterator());
            if (!walk || walk->isDone()) return false;
            GTreeRowInfo info(walk->current());
            // Row and depth are filled in by hand because setFocusRow scrolls to info.row before
            // looking anything up, and does not complete an info that already has its entry.
            info.row = 0;
            info.depth = walk->depth();
            setFocusRow(info, true);
        }
        else
            stepHorizontal(vk == kTreeKeyLeft);
        return true;
    }
    if ((vk == kTreeKeyHome || vk == kTreeKeyEnd) && mods == 0)
    {
        // Home stops at the first entry. End walks through, so `info` is left with the last one.
        // An empty viewer leaves info.entry null and the focus unchanged.
        std::unique_ptr<GTreeRowIterator> walk(newRowIterator());
        if (!walk) return false;
        GTreeRowInfo info;
        int32 row = 0;
        while (!walk->isDone())
        {
            info.entry = walk->current();
            info.depth = walk->depth();
            info.row = row;
            if (vk == kTreeKeyHome) break;
            walk->next();
            row++;
        }
        if (info.entry && info.entry != focusEntry) setFocusRow(info, true);
        return true;
    }
    if (vk == kTreeKeyReturn)
    {
        // The window command is sent, yet the key is reported as not handled.
        if (hasOption(kWindowCommands))
        {
            sendWindowCommand(1);
            return false;
        }
        if (!focusEntry) return false;
        editFocusEntry();
        return true;
    }
    if (vk == kTreeKeyEscape)
    {
        UWindow* window = getWindow();
        if (window && window->isA("UPopupWindow"))
        {
            window->close();
            return true;
        }
        return false;
    }
    if (vk != kTreeKeyUp && vk != kTreeKeyDown && vk != kTreeKeyPageUp && vk != kTreeKeyPageDown) return false;
    const bool shift = (mods & UKeyCode::kShift) != 0;
    // The remaining keys accept no modifier but Shift, and Shift only with multiple selection.
    // Shift with Command, for example, is left to others.
    if ((mods && !shift) || (shift && !hasOption(kMultiSelect))) return false;
    endEdit();
    // Without a focus entry the first press only focuses the first row; moving starts with the
    // next one.
    if (!focusEntry)
    {
        std::unique_ptr<GTreeRowIterator> walk(newRowIterator());
        if (walk && !walk->isDone())
        {
            GTreeRowInfo info(walk->current());
            info.row = 0;
            info.depth = walk->depth();
            setFocusRow(info, true);
        }
        return true;
    }
    int32 page = 1;
    if (vk == kTreeKeyPageUp || vk == kTreeKeyPageDown)
    {
        URect visible;
        // Whole rows that fit into the visible area. Without a visible area, or one lower than a
        // row, this is 0 and the page keys do not move.
        page = getVisibleRect(visible) ? visible.getHeight() / kRowHeight : 0;
    }
    // The rows as a list: the walk is short-lived and the moves go both ways.
    std::vector<GTreeRowInfo> all;
    if (std::unique_ptr<GTreeRowIterator> walk{newRowIterator()})
        for (int32 row = 0; !walk->isDone(); walk->next(), row++)
        {
            GTreeRowInfo info(walk->current());
            info.row = row;
            info.depth = walk->depth();
            all.push_back(info);
        }
    auto indexOf = [&all](GTreeEntry* entry)
    {
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].entry == entry) return int32(i);
        return int32(-1);
    };
    GTreeSelection* selection = getTreeSelection();
    if (shift && selection)
    {
        // Shift moves the far end of the selection while its first entry stays as anchor, taking
        // the selection's own order. With anchor 3 and end 5, Down adds row 6 and Up removes row
        // 5. With anchor 3 and end 1 it is reversed: Up adds row 0 and Down removes row 1.
        GTreeEntry* anchor = selection->firstEntry();
        GTreeEntry* moving = selection->lastEntry();
        const int32 movingRow = indexOf(moving);
        const int32 anchorRow = indexOf(anchor);
        if (movingRow < 0) return true;
        const bool anchorPassed = anchorRow >= 0 && anchorRow <= movingRow;
        int32 target = movingRow;
        bool add = true;
        if (vk == kTreeKeyUp)
        {
            // With only the anchor selected, Up must extend the selection and not remove the
            // anchor, hence the second condition.
            if (anchorPassed && anchor != moving)
                add = false;
            else
                target = movingRow - 1;
        }
        else if (vk == kTreeKeyDown)
        {
            if (anchorPassed)
                target = movingRow + 1;
            else
                add = false;
        }
        // At the first or last row the key is used up without effect.
        if (target < 0 || target >= int32(all.size())) return true;
        GTreeRowInfo info = all[size_t(target)];
        URect rect;
        getRowRect(info, rect);
        scrollRowIntoView(info.row);
        if (add)
            selectRowByClick(info, rect, false);
        else
            deselectRow(info, rect);
        return true;
    }
    const int32 r = indexOf(focusEntry);
    if (r < 0) return true;
    // Page moves are cut at the ends: with a page of 10, row 4 goes to 0, and in a list of 20 rows
    // row 15 goes to 19. Single steps are not cut here; Up on row 0 gives -1, which the range
    // check below discards.
    int32 target = r;
    if (vk == kTreeKeyUp)
        target = r - 1;
    else if (vk == kTreeKeyDown)
        target = r + 1;
    else if (vk == kTreeKeyPageUp && page >= 1 && r >= 1)
        target = r - std::min(page, r);
    else if (vk == kTreeKeyPageDown && page >= 1)
        target = std::min(r + page, int32(all.size()) - 1);
    if (target >= 0 && target < int32(all.size())) setFocusRow(all[size_t(target)], true);
    return true;
}

// ---------------------------------------------------------------------------
// Focus and selection

void GTreeViewerBase::setFocusRow(const GTreeRowInfo& info, bool scroll)
{
    // Scrolling relies on the row number as passed in, so a caller that supplies the entry must
    // supply its row too. With only a row number, findRow fills in the entry. Every focus change
    // made here replaces the selection, and the entry is reported only after it has been selected.
    if (isAttached() && scroll) scrollRowIntoView(info.row);
    URect rect;
    GTreeRowInfo found = info;
    if (!found.entry && !findRow(found)) return;
    getRowRect(found, rect);
    selectRowByClick(found, rect, true);
    if (getViewerFlags() & kSendsEntrySelected) sendEntrySelected(found.entry);
}

void GTreeViewerBase::setFocusEntry(GTreeEntry* entry, bool redraw, bool scroll)
{
    // An entry that has no row leaves focus and selection as they are. `redraw` matters only when
    // the focus is cleared; otherwise setFocusRow does the painting.
    if (entry)
    {
        GTreeRowInfo info(entry);
        if (findRow(info)) setFocusRow(info, scroll);
        return;
    }
    GTreeEntry* old = focusEntry;
    focusEntry = nullptr;
    if (old && isAttached() && redraw) redrawEntryRow(old, -1, true, false);
}

bool GTreeViewerBase::getSelectionRect(GSelection*, URect& rect)
{
    // Joins the rectangles of the selected entries that have a row. The answer is true even if
    // there are none, so callers must test the rectangle for being empty. The selection passed in
    // is not used; the viewer's own is.
    rect = URect();
    GTreeSelection* selection = getTreeSelection();
    if (!selection) return true;
    bool any = false;
    CmIterator* walk = selection->newEntryIterator();
    while (CmObject* element = walk->next())
    {
        GTreeRowInfo info(static_cast<GTreeEntry*>(element));
        URect row;
        if (!findRow(info) || !getRowRect(info, row)) continue;
        // In this viewer a row counts at its full width, from 0 to the viewer's right edge.
        if (isA("GFolderViewer"))
        {
            row.left = 0;
            row.right = getWidth();
        }
        if (any)
            rect.join(row);
        else
            rect = row;
        any = true;
    }
    delete walk;
    return true;
}

bool GFolderViewer::getSelectionRect(GSelection* selection, URect& rect)
{
    return GTreeViewerBase::getSelectionRect(selection, rect);
}

void GTreeViewerBase::selectEntries(CmContainer& entries, bool scroll)
{
    GTreeSelection* selection = getTreeSelection();
    if (!selection || entries.isEmpty()) return;
    // A single entry goes the way of a focus change, so that the current folder and the notices
    // are handled as for a click.
    if (entries.count() == 1)
    {
        CmIterator* walk = entries.newIterator();
        auto* entry = static_cast<GTreeEntry*>(walk->current());
        delete walk;
        setFocusEntry(entry, false, scroll);
        return;
    }
    // Notices are held back until the selection is complete, so dependents do not act on a
    // half-built one.
    selection->setNotify(false);
    selection->removeAll();
    CmIterator* walk = entries.newIterator();
    // Read before the first next(), so the first entry becomes the focus and is still added by the
    // loop.
    focusEntry = static_cast<GTreeEntry*>(walk->current());
    while (CmObject* element = walk->next())
        selection->add(element);
    delete walk;
    selection->setNotify(true);
    if (scroll)
    {
        URect rect;
        URect visible;
        // Left and right are taken from the visible area, so only vertical scrolling can result.
        if (getSelectionRect(selection, rect) && !rect.isEmpty() && getVisibleRect(visible))
            scrollRectIntoView(Rect(visible.left, rect.top, visible.right, rect.bottom), true);
    }
    invalidate();
}

bool GTreeViewerBase::selectRow(int32 row, bool byClick)
{
    GTreeRowInfo info(row);
    if (row < 0 || !findRow(info)) return false;
    // The click way neither scrolls nor sends the entry-selected notice; the other way does both,
    // the notice depending on the viewer flags.
    if (byClick)
    {
        URect rect;
        getRowRect(info, rect);
        selectRowByClick(info, rect, true);
    }
    else
        setFocusRow(info, true);
    return true;
}

bool GTreeViewerBase::revealObjects(CmContainer& objects)
{
    GTree* tree = getTree();
    GTreeSelection* selection = getTreeSelection();
    if (!tree || !selection) return false;
    // All objects are looked up before anything changes. If none is in the tree, the open folders
    // and the selection stay as they were.
    std::vector<GTreeEntry*> found;
    CmIterator* walk = objects.newIterator();
    while (CmObject* object = walk->next())
        if (GTreeEntry* entry = tree->findEntry(object)) found.push_back(entry);
    delete walk;
    if (found.empty()) return false;
    // The whole tree is closed first, so that afterwards only the paths to the found entries are
    // open.
    tree->setAllOpen(false);
    selection->setNotify(false);
    selection->removeAll();
    for (GTreeEntry* entry : found)
    {
        selection->add(entry);
        std::vector<GTreeEntry*> above;
        for (GTreeEntry* up = entry->getParentEntry(); up; up = up->getParentEntry())
            above.push_back(up);
        // The ancestors were gathered from the parent upwards and are opened in reverse, outermost
        // first.
        for (auto up = above.rbegin(); up != above.rend(); ++up)
            if (!(*up)->hasFlags(GTreeEntry::kOpen)) tree->setOpen(*up, true);
    }
    selection->setNotify(true);
    updateScrollSize(true, true);
    focusEntry = found.front();
    invalidate();
    // The row number is computed only now, because opening the folders changes it.
    scrollRowIntoView(rowOfEntry(focusEntry));
    return true;
}

void GTreeViewerBase::setAllExpanded(bool expand)
{
    GTree* tree = getTree();
    if (!tree) return;
    tree->setAllOpen(expand);
    tree->changed(1);
}

// ---------------------------------------------------------------------------
// The expand box

bool GTreeViewerBase::clickExpander(const Point& where, const GTreeRowInfo& info)
{
    // Returns true if the click belonged to the box, even if nothing was toggled. Entries at depth
    // 0 have no box, nor have entries without sub-entries the viewer would show, and with kAllOpen
    // there is nothing to toggle.
    GTree* tree = getTree();
    GTreeEntry* entry = info.entry;
    if (!tree || !entry || info.depth <= 0 || hasOption(kAllOpen)) return false;
    if (!tree->hasSubEntries(entry, !showsLeaves())) return false;
    // The cell ends 1 beyond the entry's indentation, since it starts 19 before it and is 20 wide.
    // For a cell at (40, 32) the box is 45 to 54 by 35 to 44, and after growing by 2 a click
    // counts from 43 to 56 and from 33 to 46.
    const int32 cellX = leftMargin + info.depth * kIndent - 19 + columnOffset();
    const int32 cellY = rowToY(info.row);
    // The 9 x 9 box centred in the 20 x 16 cell, grown by 2 for the hit.
    Rect box(cellX + 5, cellY + 3, cellX + 14, cellY + 12);
    box.inset(-2);
    if (!box.pointInside(where)) return false;
    if (informer && informer->reservedQuery25()) return true;
    GTreeViewer* treeViewer = isA("GTreeViewer") ? static_cast<GTreeViewer*>(this) : nullptr;
    const bool open = entry->hasFlags(GTreeEntry::kOpen);
    // Closing this entry would hide the focus entry inside it, so focus, selection and, in a
    // GTreeViewer, the current folder move up to the entry being closed.
    if (open && focusEntry && entry->containsEntry(focusEntry, true))
    {
        GTreeSelection* selection = getTreeSelection();
        if (selection) selection->removeAll();
        focusEntry = entry;
        if (treeViewer)
        {
            // The old folder loses its current state before the new one is marked, so two folders
            // are not current at once.
            if (GTreeEntry* current = treeViewer->getCurrentFolder()) tree->setCurrent(current, false);
            treeViewer->markCurrentFolder(entry);
            tree->setCurrent(entry, true);
        }
        if (selection) selection->add(entry);
        changed(1);
    }
    // The entry says it has sub-entries but holds none yet, so opening it may have to fetch them;
    // the busy cursor covers that time.
    if (!open && entry->countSubEntries(false) == 0)
    {
        GTreeBusyCursor busy(this);
        tree->setOpen(entry, true);
    }
    else
        tree->setOpen(entry, !open);
    updateScrollSize(true, true);
    invalidate();
    return true;
}

bool GTreeViewerBase::clickExpanderAt(const Point& where)
{
    GTreeRowInfo info;
    if (!rowAtPoint(where, info)) return false;
    return clickExpander(where, info);
}

bool GTreeViewerBase::clickExpanderFromScrollView(UScrollView* scrollView, const Point& where)
{
    if (!scrollView || !scrollView->isA("GTreeViewBase")) return false;
    GTreeViewerBase* viewer = static_cast<GTreeViewBase*>(scrollView)->getViewer();
    if (!viewer) return false;
    // From the scroll view's coordinates into the client's.
    Point p = where;
    scrollView->localToGlobal(p);
    viewer->globalToLocal(p);
    URect bounds(0, 0, viewer->getWidth(), viewer->getHeight());
    if (!bounds.pointInside(p)) return false;
    GTreeRowInfo info;
    if (!viewer->rowAtPoint(p, info)) return false;
    return viewer->clickExpander(p, info);
}

bool GTreeViewerBase::scrollRowIntoViewByStep(int32 row)
{
    // Scrolls only if the row is not fully visible and returns whether the view moved.
    UView* found = findScrollView();
    if (!found || !found->isA("UScrollView")) return false;
    auto* scroll = static_cast<UScrollView*>(found);
    URect visible;
    if (!getVisibleRect(visible)) return false;
    Rect band(visible.left, rowToY(row), visible.right, rowToY(row) + kRowHeight);
    // If the viewer is not the scroll view's direct child, the band is converted to the parent's
    // coordinates and the parent does the scrolling.
    if (scroll != getParent())
    {
        band.offset(getFrameRect().left, getFrameRect().top);
        return getParent() && getParent()->scrollRectIntoView(band, false);
    }
    if (band.top >= visible.top && band.bottom <= visible.bottom) return false;
    UValue* value = scroll->getScrollValue(true);
    if (!value) return false;
    const int32 step = scroll->getStep(true);
    // A row above the visible area goes to its top edge, one below to its bottom edge, which keeps
    // the movement as short as possible.
    const int32 top = band.top < visible.top ? band.top : band.bottom - visible.getHeight();
    // The scroll value counts in steps and is rounded up, so a row at the bottom comes fully into
    // view. With a step of 16, a top of 100 gives 115 / 16 = 7, that is 112.
    const int32 wanted = step > 0 ? (top + step - 1) / step : top;
    const int32 before = value->getIntValue();
    value->setValue(wanted);
    // The value may limit what it is given, so it is read back. At the end of its range nothing
    // moves and the answer is false.
    const bool moved = value->getIntValue() != before;
    if (moved && !isDeferredDrawing()) UController::instance().idle();
    return moved;
}

// ---------------------------------------------------------------------------
// Selection tracking

bool GTreeViewerBase::trackSelection(const Point& where)
{
    // Follows the mouse from the press to the release and selects as it goes. The answer tells
    // onMouseDown whether the click is used up: true if there was nothing to track, if a modifier
    // click was handled, or if the mouse ended on another row; false for a plain click on one row,
    // which may still become a rename or a cell action.
    GTreeRowInfo start;
    URect rect;
    if (!rowAtPoint(where, start) || !getRowRect(start, rect)) return true;
    auto columnAt = [this](int32 x)
    {
        const int32 number = columns ? columns->columnNumberAt(x) : -1;
        // Beside the columns the last known column stays in force.
        return number >= 0 ? number : editColumn;
    };
    if (columns) editColumn = columnAt(where.x);
    const int32 modifiers = UController::instance().getModifiers();
    const bool multi = hasOption(kMultiSelect);
    // Command or Control toggles this one row and leaves the rest of the selection. No loop
    // follows, so dragging on has no effect.
    if (multi && (modifiers & (UController::kCommand | UController::kControl)))
    {
        if (getTreeSelection() && getTreeSelection()->containsEntry(start.entry))
            deselectRow(start, rect);
        else
            selectRowByClick(start, rect, false);
        if (getViewerFlags() & kSendsEntrySelected) sendEntrySelected(start.entry);
        return true;
    }
    GTreeSelection* selection = getTreeSelection();
    if (!selection) return true;
    // Unless the informer allows free selection, a range takes in only rows at the depth of the
    // row first pressed.
    const bool anyDepth = informer && (informer->getFlags() & kInformerFreeSelection);
    std::unique_ptr<URubberBand> band;
    if (hasOption(kRubberSelect))
    {
        band.reset(new URubberBand(this, Rect(where.x, where.y, where.x, where.y), where, URubberBand::kSelection));
        band->show();
    }
    trackingAborted = false;
    // No row has this number, so the first pass always sets the selection.
    int32 previous = -1;
    int32 anchorRow = start.row;
    int32 column = editColumn;
    GTreeRowInfo current = start;
    // Remembers which rows of a Shift range were selected before the click. They stay selected
    // when the range shrinks again. It remains empty without Shift, so its size is checked before
    // each use.
    std::vector<bool> before;
    bool first = true;
    auto rowInfo = [this](int32 row)
    {
        GTreeRowInfo info(row);
        findRow(info);
        return info;
    };
    for (;;)
    {
        if (current.row != previous)
        {
            if (band) band->hide();
            if (multi && first)
            {
                if (!(modifiers & UController::kShift))
                {
                    URect r;
                    getRowRect(current, r);
                    selectRowByClick(current, r, true);
                    anchorRow = current.row;
                    if (getViewerFlags() & kSendsEntrySelected) sendEntrySelected(current.entry);
                }
                else
                {
                    // The range runs from the first selected entry, or from the pressed row if
                    // that entry has no row.
                    if (GTreeEntry* anchor = selection->firstEntry())
                    {
                        const int32 row = rowOfEntry(anchor);
                        if (row >= 0) anchorRow = row;
                    }
                    const int32 count = countRows();
                    before.assign(size_t(std::max(count, 0)), false);
                    const int32 low = std::min(anchorRow, current.row), high = std::max(anchorRow, current.row);
                    for (int32 row = 0; row < count; ++row)
                    {
                        GTreeRowInfo info = rowInfo(row);
                        if (!info.entry) continue;
                        // Rows in the range are added and selected rows outside it are dropped.
                        // With the anchor on 2 and Shift pressed on 5, rows 2 to 5 at the starting
                        // depth are selected and a selected row 9 is not.
                        const bool inside = row >= low && row <= high && (anyDepth || info.depth == start.depth);
                        URect r;
                        getRowRect(info, r);
                        if (inside)
                        {
                            if (selection->containsEntry(info.entry))
                                before[size_t(row)] = true;
                            else
                                selectRowByClick(info, r, false);
                        }
                        else if (selection->containsEntry(info.entry))
                            deselectRow(info, r);
                    }
                }
                first = false;
            }
            else if (multi)
            {
                // After the first pass only the rows between the last and the present position can
                // change. With anchor 5 and the mouse going from row 8 to row 3, rows 3 and 4 are
                // added, 5 is left alone as the anchor, and 6 to 8 are dropped unless `before`
                // keeps them.
                const int32 low = std::min(previous, current.row), high = std::max(previous, current.row);
                for (int32 row = low; row <= high; ++row)
                {
                    GTreeRowInfo info = rowInfo(row);
                    if (!info.entry) continue;
                    const bool inRange = (row >= std::min(anchorRow, current.row) &&
                                          row <= std::max(anchorRow, current.row));
                    URect r;
                    getRowRect(info, r);
                    if (inRange && row != anchorRow)
                    {
                        if (!selection->containsEntry(info.entry) && (anyDepth || info.depth == start.depth))
                            selectRowByClick(info, r, false);
                    }
                    else if (!inRange && !(row < int32(before.size()) && before[size_t(row)]))
                        if (selection->containsEntry(info.entry)) deselectRow(info, r);
                }
            }
            else
            {
                // With single selection the one selected row simply follows the mouse.
                URect r;
                getRowRect(current, r);
                selectRowByClick(current, r, true);
                first = false;
            }
            previous = current.row;
        }
        else if (column != editColumn && current.entry == focusEntry)
            redrawRow(current, true, false);
        column = editColumn;
        // Where the mouse is now.
        int32 h = 0, v = 0, buttons = 0;
        // The mouse is polled because this loop holds up normal event handling.
        treeMouseNow(h, v, buttons);
        Point mouse(h, v);
        globalToLocal(mouse);
        URect visible;
        if (getVisibleRect(visible) && !visible.pointInside(mouse))
        {
            // The band is drawn over the contents, so it is hidden while they scroll and shown
            // again afterwards.
            if (band) band->hide();
            scrollPointIntoView(mouse);
            if (band) band->show();
        }
        if (band) band->trackTo(mouse);
        GTreeRowInfo next(yToRow(mouse.y));
        // Above the first or below the last row the last valid row stays current.
        if (next.row >= 0 && findRow(next)) current = next;
        if (columns) editColumn = columnAt(mouse.x);
        // The loop ends on release, after one pass with kSinglePass, or when tracking is aborted.
        // The flag is tested again after idle(), since code run there may set it.
        if (!buttons || hasOption(kSinglePass) || trackingAborted) break;
        UController::instance().idle();
        if (trackingAborted) break;
    }
    if (band) band->hide();
    return current.row != start.row;
}

// ---------------------------------------------------------------------------
// Drag start

void GTreeViewerBase::startDrag()
{
    // Packs the selection, draws its rows into a bitmap as the drag picture, and runs the drag. If
    // no selected entry has a row, the drag goes ahead without a picture.
    GTreeSelection* selection = getTreeSelection();
    if (!selection) return;
    auto* pack = new UDragPack(selection, this, 0);
    URect rect;
    UDIBitmap* picture = nullptr;
    if (getSelectionRect(selection, rect) && !rect.isEmpty())
    {
        // Sized to span all selected rows, including gaps between them and parts scrolled out of
        // view.
        picture = new UDIBitmap(UPoint(rect.getWidth(), rect.getHeight()), 32);
        // The selected rows, drawn as they show, shifted to the picture's
        // corner.
        auto* offscreen = new ViewCreateOffscreen(picture);
        // Drawing is redirected into the bitmap until the device is reset below. The port lives in
        // its own block so that it is gone before the reset.
        setDrawDevice(offscreen);
        offscreen->releaseRef();
        {
            UDrawPort port(this);
            port.setClipRect(Rect(0, 0, rect.getWidth(), rect.getHeight()));
            CmIterator* walk = selection->newEntryIterator();
            while (CmObject* element = walk->next())
            {
                GTreeRowInfo info(static_cast<GTreeEntry*>(element));
                URect row;
                if (!findRow(info) || !getRowRect(info, row)) continue;
                // Moves the row from viewer to picture coordinates: with the selection starting at
                // top 40, a row at 56 is drawn at 16.
                row.offset(-rect.left, -rect.top);
                drawEntryCell(port, row, info.entry, false, false);
            }
            delete walk;
        }
        setDrawDevice(nullptr);
        URect visible;
        URect placed = rect;
        // The placement is cut to the visible area, though the picture itself keeps its full size.
        if (getVisibleRect(visible)) placed.bound(visible);
        pack->setDragImage(picture, nullptr);
        pack->setDragRect(placed);
    }
    pack->doDrag();
    // Once the drag is over no target may remain, whatever became of the drop. The picture is held
    // until after doDrag, which may still use it.
    if (informer) informer->setDropTarget(nullptr);
    if (picture) picture->releaseRef();
    pack->releaseRef();
}

// ---------------------------------------------------------------------------
// Type-ahead

bool GTreeViewerBase::getCurrentItem(int32& index, void*& cookie, Veltraxon::String& text)
{
    // The cookie is the row iterator that carries a type-ahead search from call to call.
    // keySelectFirst creates it, keySelectNext moves it and keySelectItem deletes it, so a search
    // has to end with selectItem.
    GTreeRowIterator* walk = nullptr;
    const bool answer = keySelectFirst(index, walk, text);
    cookie = walk;
    return answer;
}

bool GTreeViewerBase::getNextItem(int32& index, void* cookie, Veltraxon::String& text)
{
    return keySelectNext(index, static_cast<GTreeRowIterator*>(cookie), text);
}

void GTreeViewerBase::selectItem(int32 index, void* cookie)
{
    keySelectItem(index, static_cast<GTreeRowIterator*>(cookie));
}

bool GTreeViewerBase::keySelectFirst(int32& index, GTreeRowIterator*& iterator, Veltraxon::String& text)
{
    // Starts the search one row after the focus entry, so repeated typing goes on to the next
    // match. With the focus on row 3 it starts at index 4; with the focus on the last row, or on
    // an entry without a row, it starts again at the top.
    iterator = newRowIterator();
    if (!iterator) return false;
    if (iterator->isDone())
    {
        delete iterator;
        iterator = nullptr;
        return false;
    }
    index = 0;
    if (focusEntry)
    {
        while (!iterator->isDone() && iterator->current() != focusEntry)
        {
            iterator->next();
            index++;
        }
        // The search starts after the focus entry.
        if (!iterator->isDone())
        {
            iterator->next();
            index++;
        }
    }
    if (iterator->isDone())
    {
        iterator->first();
        // After the wrap a hidden root has to be stepped over, since it must not be offered as a
        // match.
        if (hasOption(kHideRoot) && !iterator->isDone() && iterator->current() == getTree()->getRootEntry())
            iterator->next();
        index = 0;
    }
    GTree* tree = getTree();
    const char16* name = tree && !iterator->isDone() ? tree->getEntryText(iterator->current()) : nullptr;
    text = name ? name : u"";
    return !text.isEmpty();
}

bool GTreeViewerBase::keySelectNext(int32& index, GTreeRowIterator* iterator, Veltraxon::String& text)
{
    // Steps on by one and wraps to index 0 at the end. It does not report having come full circle,
    // so the caller must know when to stop. An entry with an empty text gives false.
    if (!iterator) return false;
    if (!iterator->isDone()) iterator->next();
    index++;
    if (iterator->isDone())
    {
        iterator->first();
        if (hasOption(kHideRoot) && !iterator->isDone() && iterator->current() == getTree()->getRootEntry())
            iterator->next();
        index = 0;
    }
    GTree* tree = getTree();
    const char16* name = tree && !iterator->isDone() ? tree->getEntryText(iterator->current()) : nullptr;
    text = name ? name : u"";
    return !text.isEmpty();
}

void GTreeViewerBase::keySelectItem(int32 index, GTreeRowIterator* iterator)
{
    // A negative index means no match: the focus stays, but the iterator is still deleted. The
    // iterator decides which entry is selected; the index is not used to find it.
    if (iterator && index >= 0 && !iterator->isDone())
    {
        GTreeRowInfo info(iterator->current());
        if (findRow(info)) setFocusRow(info, true);
    }
    delete iterator;
}

// ---------------------------------------------------------------------------
// GTreeViewer

bool GTreeViewer::onMouseDown(const Point& where)
{
    // The viewer holds a reference to itself, because commands, drags and cell actions started
    // below may release it. The local object gives the reference back on every return.
    retain();
    struct Release
    {
        GTreeViewer* self;
        ~Release() { self->release(); }
    } releaseAtEnd{this};
    if (UView::onMouseDown(where)) return true;
    endEdit();
    const int32 modifiers = UController::instance().getModifiers();
    // Shift and Command clicks only change the selection; they cannot start a drag, a rename or a
    // cell action.
    if (hasOption(kMultiSelect) && (modifiers & (UController::kShift | UController::kCommand)))
    {
        trackSelection(where);
        return true;
    }
    GTreeRowInfo info;
    if (!rowAtPoint(where, info))
    {
        // A click beside the rows clears focus and selection and is reported as not handled.
        focusEntry = nullptr;
        selectAll(false);
        return false;
    }
    URect rect;
    if (!getRowRect(info, rect)) return true;
    // Tested before the selection code, so that opening a folder does not also select it.
    if (clickExpander(where, info)) return true;
    int32 column = 0;
    if (columns)
    {
        const int32 number = columns->columnNumberAt(where.x);
        // Beyond the columns the click counts for column 0 with kLastColumnLine, otherwise for the
        // last visible column.
        if (number >= 0)
            column = number;
        else if (hasOption(kLastColumnLine))
            column = 0;
        else if (const int32 count = columns->countVisible(); count > 0)
            column = columns->columnNumberOfVisible(count - 1);
    }
    GTreeEntry* entry = info.entry;
    // The row without its icon, so a click on the icon does not start a rename.
    URect label = rect;
    label.left += iconWidth(entry);
    const uint32 informerFlags = informer ? informer->getFlags() : 0;
    const bool selects = !informer || informer->acceptsClickInColumn(column);
    const int32 nameColumn = informer ? informer->getTreeColumn() : 0;
    // Asked only where it matters: the question waits for a second press.
    int32 doubleState = -1;
    auto doubleClick = [&doubleState]
    {
        // The answer is kept, because a second question could wait for yet another press. -1 means
        // not asked yet.
        if (doubleState < 0) doubleState = UPlatformController::isDoubleClick() ? 1 : 0;
        return doubleState == 1;
    };
    if (selects)
    {
        GTreeSelection* selection = getTreeSelection();
        // Noted before anything is selected: only a click on an entry that was already selected
        // may start a rename, while the first click just selects.
        const bool wasSelected = selection && selection->containsEntry(entry);
        if (entry->hasFlags(GTreeEntry::kMovable) && !(informerFlags & kInformerNoDrag) &&
            (rect.pointInside(where) || hasOption(kClickAnywhere)))
        {
            // Selected before the gesture is tested, because startDrag takes its objects from the
            // selection.
            if (!wasSelected) selectRowByClick(info, rect, true);
            if (UPlatformController::isDragGesture())
            {
                startDrag();
                return true;
            }
        }
        // True means the mouse was released on another row or there was nothing to track, so the
        // click is not treated as one on this entry.
        if (!wasSelected && trackSelection(where)) return true;
        if (hasOption(kWindowCommands) && doubleClick())
        {
            sendWindowCommand(1);
            return true;
        }
        // Selecting may have made the informer rebuild a filled parent, which would leave `entry`
        // pointing at a replaced object. It is fetched again by its row number.
        GTreeEntry* parent = entry->getParentEntry();
        if (parent && parent->hasFlags(GTreeEntry::kFilled))
        {
            GTreeRowInfo again(info.row);
            if (!findRow(again)) return true;
            info = again;
            entry = info.entry;
        }
        if (wasSelected && !(informerFlags & kInformerNoRename) && label.pointInside(where))
            return beginEditEntry(entry, rect);
    }
    if (!(informerFlags & kInformerNoCellActions))
    {
        const bool inName = column == nameColumn;
        // Columns other than the name act on a single click, with mode 0; the name column needs a
        // double click, with mode 1, since a single click there selects or renames.
        if (!inName || doubleClick())
        {
            const int32 mode = inName ? 1 : 0;
            // Set before the informer is called, for a control it may install during the click.
            editEntry = entry;
            editColumn = column;
            editRow = -1;
            URect cell = label;
            int32 left = 0, right = 0;
            if (columns && columns->columnRangeByNumber(column, left, right))
            {
                cell.left = std::max(cell.left, left);
                cell.right = right;
            }
            const bool taken = informer && informer->onCellClick(entry, cell, column, this, mode);
            // A double click on the name that the informer does not want opens or closes the
            // entry.
            if (!taken && inName && entry == focusEntry) toggleFocusExpanded();
            if (taken || inName) return true;
        }
    }
    else if (entry == focusEntry && column == nameColumn && doubleClick())
    {
        toggleFocusExpanded();
        return true;
    }
    // A plain click on one of several selected entries that led to nothing else reduces the
    // selection to that entry. It waits until here so that a drag could still take them all.
    if (selects && hasOption(kMultiSelect)) selectRowByClick(info, rect, true);
    return true;
}

void GTreeViewer::stepHorizontal(bool toLeft)
{
    // Right opens a closed entry that has something to show, otherwise it acts like the Down key.
    // Left closes an open entry, otherwise it goes to the parent. An open root stays open on Left;
    // with kAllOpen, Left always goes to the parent.
    endEdit();
    GTree* tree = getTree();
    if (!focusEntry || !tree) return;
    const bool open = focusEntry->hasFlags(GTreeEntry::kOpen);
    if (!toLeft)
    {
        if (!open && tree->hasSubEntries(focusEntry, !showsLeaves()))
            toggleFocusExpanded();
        else
            onKeyDown(UKeyCode(0, kTreeKeyDown, 0));
        return;
    }
    if (open && !hasOption(kAllOpen) && focusEntry != tree->getRootEntry())
        toggleFocusExpanded();
    else if (!open || hasOption(kAllOpen))
        focusParent();
}

bool GTreeViewer::focusParent()
{
    // Only a missing focus entry gives false. At the top level, or if the parent has no row, such
    // as a hidden root, the focus stays where it is.
    if (!focusEntry) return false;
    GTreeEntry* parent = focusEntry->getParentEntry();
    if (!parent) return true;
    GTreeRowInfo info(parent);
    if (!findRow(info)) return true;
    scrollRowIntoView(info.row);
    URect rect;
    getRowRect(info, rect);
    selectRowByClick(info, rect, true);
    return true;
}

void GTreeViewer::toggleFocusExpanded()
{
    GTree* tree = getTree();
    // The root cannot be toggled, and with kAllOpen nothing can. If the tree declines the change,
    // nothing is repainted.
    if (hasOption(kAllOpen) || !tree || !focusEntry || focusEntry == tree->getRootEntry()) return;
    if (tree->setOpen(focusEntry, !focusEntry->hasFlags(GTreeEntry::kOpen)))
    {
        updateScrollSize(true, true);
        invalidate();
    }
}

void GTreeViewer::selectRowByClick(const GTreeRowInfo& info, const URect& rect, bool single)
{
    // Has three ways: add the entry to the selection, reduce a multiple selection to its focus
    // entry, or replace everything and make a folder the current one. Without a focus entry there
    // is nothing to add to, so even a call with `single` false replaces the selection.
    GTreeSelection* selection = getTreeSelection();
    GTreeEntry* entry = info.entry;
    if (!selection || !entry) return;
    const bool anyParent = informer && (informer->getFlags() & kInformerFreeSelection);
    if (focusEntry && !single)
    {
        // Without free selection only siblings of the focus entry can join it; any other entry is
        // passed over without notice. The focus entry itself does not change here.
        if (anyParent || entry->getParentEntry() == focusEntry->getParentEntry())
        {
            selection->add(entry);
            if (!rect.isEmpty() && isAttached())
            {
                if (isDeferredDrawing() || isTransparent())
                    invalidRect(rect);
                else
                {
                    UDrawPort port(this);
                    redrawEntry(port, entry, true, false);
                }
            }
        }
        return;
    }
    // The focus and so the current folder stay the same, which makes it enough to drop the other
    // entries.
    if (entry == focusEntry && selection->containsEntry(entry) && selection->count() >= 2)
    {
        selection->setNotify(false);
        selection->removeAll();
        selection->add(entry);
        selection->setNotify(true);
        invalidate();
        return;
    }
    UWindow* window = getWindow();
    // The lock found here is put back at the end, so a caller's own lock survives. If there was
    // none, the window is updated once for all the changes.
    const bool wasLocked = window && window->isUpdateLocked();
    if (window) window->setUpdateLocked(true);
    selection->setNotify(false);
    selection->removeAll();
    focusEntry = nullptr;
    GTree* tree = getTree();
    if (entry->hasFlags(GTreeEntry::kFolder) && tree)
    {
        GTreeBusyCursor busy(this);
        // A folder becomes the current one only after the old one has given up that state. This
        // happens with notices off, so that dependents hear of the selection only when folder,
        // focus and selection agree.
        if (GTreeEntry* current = getCurrentFolder()) tree->setCurrent(current, false);
        markCurrentFolder(entry);
        tree->setCurrent(entry, true);
    }
    focusEntry = entry;
    selection->add(entry);
    invalidate();
    selection->setNotify(true);
    if (window)
    {
        window->setUpdateLocked(wasLocked);
        if (!wasLocked) window->updateNow(false);
    }
}

void GTreeViewer::selectAll(bool select)
{
    GTreeSelection* selection = getTreeSelection();
    GTree* tree = getTree();
    if (!selection || !tree) return;
    // Clearing, and selecting under free selection, is left to the base class. Otherwise only
    // children of one parent may be selected together, so the parent has to be determined first.
    if ((informer && (informer->getFlags() & kInformerFreeSelection)) || !select)
    {
        GTreeViewerBase::selectAll(select);
        return;
    }
    // The first selected entry decides, or the focus entry if nothing is selected; with neither
    // nothing happens.
    GTreeEntry* first = selection->firstEntry();
    if (!first) first = focusEntry;
    if (!first) return;
    GTreeEntry* parent = nullptr;
    // An entry with a data object stands for its level, so its siblings are selected. One without
    // stands for its contents: its children are selected, and it is opened first if need be so
    // that they show.
    if (first->getDataObject())
    {
        parent = first->getParentEntry();
        if (!parent) return;
    }
    else
    {
        if (!first->hasSubEntries()) return;
        parent = first;
        // Cleared so that the loop below makes the first child the new focus. When siblings are
        // selected, an existing focus is kept.
        focusEntry = nullptr;
        selection->removeAll();
        if (!parent->hasFlags(GTreeEntry::kOpen))
        {
            tree->setOpen(parent, true);
            updateScrollSize(true, true);
        }
    }
    selection->setNotify(false);
    selection->removeAll();
    // Walks the direct children through the informer's filter and, unless leaves are shown, only
    // the folders, so entries this viewer does not show are not selected.
    GTreeRowIterator walk(tree, parent,
                          GTreeIterator::kChildren | GTreeIterator::kInformerFilter |
                              (showsLeaves() ? 0 : GTreeIterator::kFoldersOnly));
    while (GTreeEntry* entry = walk.next())
    {
        selection->add(entry);
        if (!focusEntry) focusEntry = entry;
    }
    selection->setNotify(true);
    invalidate();
}
