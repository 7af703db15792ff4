/*
 * Shows a tree as rows of fixed height and keeps row numbers, selection, focus and scroll size in
 * step with it. Rows are not stored: a question about a row walks the tree again from the top, so
 * numbering, measuring and painting agree only while their walks visit the same entries in the
 * same order. Notices from the tree, its entries, the selection and the column list arrive in
 * update, which drops pointers to entries that are gone before it measures and repaints. Painting
 * either happens at once or goes through invalidation, as paintsImmediately decides.
 */
#include "gui/tree/gtreeviewer.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uicondict.h"
#include "gui/graphics/upolygon.h"
#include "gui/schemes/uscheme.h"
#include "gui/tree/gtreeinformer.h"
#include "gui/tree/gtreeselection.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/ukeyselector.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"

#include <algorithm>
#include <cstring>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// Pen style of the dotted connector lines.
constexpr int16 kTreeViewerDottedPen = 10;

// Clears the lowest bit, so 17 gives 16 and -3 gives -4. The vertical connectors begin on an even
// y this way; otherwise their dots would shift with the top of whatever area is being repainted.
int32 treeViewerRoundDownEven(int32 value)
{
    return value & ~1;
}

UPen treeViewerPen(const UColor& color, int16 style = 0)
{
    UPen pen(color);
    pen.style = style;
    return pen;
}

// Leaves the port's position at the second point, which drawFolderIcon relies on when it continues
// a line with a bare lineTo.
void treeViewerLine(UDrawPort& port, int32 x0, int32 y0, int32 x1, int32 y1)
{
    port.moveTo(Point(x0, y0));
    port.lineTo(Point(x1, y1));
}

} // namespace

// ---------------------------------------------------------------------------
// Row walks

GTreeRowIterator::GTreeRowIterator(const GTree* tree, int32 walkFlags)
    : walk(tree, walkFlags), baseDepth(0)
{
}

// Walks below one entry, with depths counted from that entry's children: for a start at depth 2, a
// child at depth 3 reports 0 and a grandchild 1. A null start leaves the base at 0.
GTreeRowIterator::GTreeRowIterator(const GTree* tree, GTreeEntry* start, int32 walkFlags)
    : walk(tree, start, walkFlags), baseDepth(start ? start->getDepth() + 1 : 0)
{
}

// Describes the current entry, so it must be read before next() moves the walk on. It is 0 once
// there is no current entry.
int32 GTreeRowIterator::depth() const
{
    GTreeEntry* entry = walk.current();
    return entry ? entry->getDepth() - baseDepth : 0;
}

// ---------------------------------------------------------------------------
// GTreeViewerBase: building and options

GTreeViewerBase::GTreeViewerBase() = default;

// Joins three lists of observers or owners that the destructor has to leave again: the informer (a
// reference and a viewer entry), its tree (a dependent) and the column list (a reference and a
// dependent).
GTreeViewerBase::GTreeViewerBase(const Rect& frame, GTreeInformer* viewerInformer, bool forFolder)
    : GViewer(frame), informer(viewerInformer)
{
    if (informer)
    {
        informer->retain();
        informer->addViewer(this);
        if (GTree* tree = informer->getTree()) tree->addDependent(this);
    }
    setWantsFocus(true);
    setSelection(createSelection());
    auto* list = new UColumnList(3);
    if (informer && informer->setupColumns(nullptr, *list, forFolder ? 1 : 0))
    {
        // The reference from new is kept as this viewer's own, so there is no retain here, unlike
        // in setColumnList, where the caller holds a reference of its own.
        columns = list;
        columns->addDependent(this);
        // The first column of a tree viewer may not be moved. The test uses forFolder and not the
        // isA check of setColumnList because the object is not yet a GTreeViewer while this base
        // constructor runs.
        if (!forFolder && columns->countColumns() > 0)
            if (UColumn* first = columns->columnAt(0)) first->setFlag(UColumn::movable, false);
    }
    else
        list->releaseRef();
}

GTreeViewerBase::~GTreeViewerBase()
{
    endEdit();
    // Only this viewer's own queued messages go: delivering the whole queue
    // from a half-destroyed viewer would run other objects' handlers.
    FMessenger::instance()->cancelMessages(this, nullptr);
    if (informer)
    {
        // The order matters: the tree is reached through the informer, so it is left first. The
        // viewer then leaves the informer before the viewers are counted, so that a count of 0
        // means no other viewer needs the drop target. The reference goes last, since the informer
        // may not outlive it.
        if (GTree* tree = informer->getTree()) tree->removeDependent(this);
        informer->removeViewer(this);
        if (informer->getDropTarget() && informer->countViewers() == 0) informer->setDropTarget(nullptr);
        informer->releaseRef();
        informer = nullptr;
    }
    // Also drops the dependency and the reference that the constructor or an earlier setColumnList
    // took.
    setColumnList(nullptr);
    if (keySelector) keySelector->releaseRef();
    keySelector = nullptr;
}

// Only adds bits and never clears them, so the caller sets the starting value. Words are found as
// case-sensitive substrings, so order and separators do not matter: "hideRoot, multiSelect" sets
// both bits.
void GTreeViewerBase::parseTreeViewOptions(const char* text, uint32& options)
{
    if (!text) return;
    static const struct
    {
        const char* word;
        uint32 bit;
    } words[] = {{"transparent", kTransparent},
                 {"hideLeaves", 0x1},
                 {"hideRoot", kHideRoot},
                 {"multiSelect", kMultiSelect},
                 {"rubberSelect", kRubberSelect}};
    for (const auto& word : words)
        if (std::strstr(text, word.word)) options |= word.bit;
}

GTree* GTreeViewerBase::getTree() const
{
    return informer ? informer->getTree() : nullptr;
}

// Null when there is no selection or it is of another class, so callers have to test the result
// before use.
GTreeSelection* GTreeViewerBase::getTreeSelection()
{
    GSelection* selection = getSelection();
    return selection && selection->isA("GTreeSelection") ? static_cast<GTreeSelection*>(selection) : nullptr;
}

GSelection* GTreeViewerBase::createSelection()
{
    return new GTreeSelection(this);
}

// Keeps the option bit and the selector object in step. Repeated calls are harmless: a second "on"
// finds the selector already made, a second "off" finds it null.
void GTreeViewerBase::setKeySelectEnabled(bool on)
{
    options = on ? (options | kKeySelect) : (options & ~kKeySelect);
    if (on && !keySelector) keySelector = new UKeySelector(this);
    if (!on && keySelector)
    {
        keySelector->releaseRef();
        keySelector = nullptr;
    }
}

void GTreeViewerBase::setMargins(int32 left, int32 top)
{
    leftMargin = left;
    topMargin = top;
}

// Swaps the observed list and returns false when it is already the one in use. That early return
// matters: with the same list, the release below could destroy it before the retain. Null is
// allowed and leaves the viewer without columns.
bool GTreeViewerBase::setColumnList(UColumnList* list)
{
    if (list == columns) return false;
    if (columns)
    {
        columns->removeDependent(this);
        columns->releaseRef();
    }
    columns = list;
    if (columns)
    {
        if (isA("GTreeViewer") && columns->countColumns() > 0)
            if (UColumn* first = columns->columnAt(0)) first->setFlag(UColumn::movable, false);
        columns->retain();
        columns->addDependent(this);
    }
    if (isAttached())
    {
        updateScrollSize(true, true);
        invalidate();
    }
    return true;
}

// Does nothing without an entry or before the viewer is in a window. The message lives on the
// stack and is handed to the window within this call.
void GTreeViewerBase::sendEntrySelected(GTreeEntry* entry)
{
    if (!entry) return;
    UWindow* window = getWindow();
    if (!window) return;
    FMessage message("Entry Selected");
    message.setObject("Viewer", this, 0);
    message.setObject("Entry", entry, 0);
    window->notify(message);
}

// Tells the window about a command the way a control would: a temporary value carries the tag and
// the number 1, and is passed as the sender of the update. The reference from new is dropped
// afterwards.
void GTreeViewerBase::sendWindowCommand(int32 tag)
{
    UWindow* window = getWindow();
    if (!window) return;
    auto* value = new UValue;
    value->setTag(tag);
    value->setValue(1);
    window->update(value, 1);
    value->releaseRef();
}

// ---------------------------------------------------------------------------
// Rows

int32 GTreeViewerBase::countRows()
{
    GTreeRowIterator* walk = newRowIterator();
    if (!walk) return 0;
    int32 rows = 0;
    while (walk->next())
        ++rows;
    delete walk;
    return rows;
}

// Looks by entry when info.entry is set, otherwise by info.row, and fills in all three fields on
// success. On failure info stays as it was. The cost grows with the row's distance from the top,
// and an entry without a row, such as one inside a closed folder, is not found.
bool GTreeViewerBase::findRow(GTreeRowInfo& info)
{
    GTreeRowIterator* walk = newRowIterator();
    if (!walk) return false;
    bool found = false;
    for (int32 row = 0; !walk->isDone(); ++row)
    {
        GTreeEntry* entry = walk->current();
        if (info.entry ? entry == info.entry : row == info.row)
        {
            info.row = row;
            info.entry = entry;
            info.depth = walk->depth();
            found = true;
            break;
        }
        walk->next();
    }
    delete walk;
    return found;
}

bool GTreeViewerBase::getEntryRowRect(GTreeRowInfo& info, URect& rect)
{
    return findRow(info) && getRowRect(info, rect);
}

// Uses only the y coordinate, so a hit anywhere across the row counts, even beside the name.
// Points above the first row are refused by the negative row, points below the last one by
// findRow. The old contents of info are lost in either case.
bool GTreeViewerBase::rowAtPoint(const Point& where, GTreeRowInfo& info)
{
    info = GTreeRowInfo(yToRow(where.y));
    if (info.row < 0) return false;
    return findRow(info);
}

int32 GTreeViewerBase::rowOfEntry(GTreeEntry* entry)
{
    if (!entry) return -1;
    GTreeRowInfo info(entry);
    return findRow(info) ? info.row : -1;
}

bool GTreeViewerBase::entryAtPoint(const Point& where, GTreeEntry*& entry, int32& row)
{
    GTreeRowInfo info;
    if (!rowAtPoint(where, info)) return false;
    entry = info.entry;
    row = info.row;
    return true;
}

// Width to reserve before the name. From the informer's getObjectIcon, 1 means the object has an
// icon, 0 leaves the question open, and any other answer means no icon. When it stays open, the
// entry icon is tried, and then a folder still gets the width for its drawn icon.
int32 GTreeViewerBase::iconWidth(GTreeEntry* entry)
{
    if (!entry || hasOption(kNoIcons)) return 0;
    if (CmObject* data = entry->getDataObject(); data && informer)
    {
        UBitmap* icon = nullptr;
        const int32 answer = informer->getObjectIcon(data, false, icon);
        if (answer == 1) return kIconWidth;
        if (answer != 0) return 0;
        if (informer->getEntryIcon(entry, false, icon)) return kIconWidth;
    }
    return entry->isFolder() ? kIconWidth : 0;
}

// Left edge of the column that holds the tree, as the sum of the visible widths before it: with
// columns of 80 and 60 in front, the result is 140. It is 0 when that column is hidden or there
// are no columns.
int32 GTreeViewerBase::columnOffset()
{
    if (!columns || !informer) return 0;
    const int32 name = informer->getTreeColumn();
    int32 offset = 0;
    for (int32 index = 0; UColumn* column = columns->visibleColumnAt(index); ++index)
    {
        if (column->getNumber() == name) return offset;
        offset += column->getWidth();
    }
    return 0;
}

// Measures with the given port and changes its font, or makes a port of its own when given null.
// Loops over many rows pass one port for all of them. drawEntryCell computes its highlight width
// by the same sum, so the two have to change together.
int32 GTreeViewerBase::nameWidth(UDrawPort* port, GTreeEntry* entry)
{
    GTree* tree = getTree();
    const char16* name = tree ? tree->getEntryText(entry) : nullptr;
    if (!name || !*name || !informer) return 0;
    if (port)
    {
        port->setFont(informer->getFont());
        return port->getStringWidth(name) + kNameGap;
    }
    UDrawPort measuring(this);
    measuring.setFont(informer->getFont());
    return measuring.getStringWidth(name) + kNameGap;
}

// Without fullMeasure, and with columns, the width comes from the column widths and the height
// stays unless measureHeight asks for a row count. In every other case getContentSize walks and
// measures the rows, which costs much more.
void GTreeViewerBase::updateScrollSize(bool fullMeasure, bool measureHeight)
{
    URect size;
    if (columns && !fullMeasure)
    {
        getLocalRect(size);
        size.right = size.left + columns->totalVisibleWidth();
        if (measureHeight) size.bottom = size.top + 2 * topMargin + kRowHeight * countRows();
    }
    else if (!getContentSize(size))
        size = URect(0, 0, 0, 0);
    UView* parent = getParent();
    int32 width = size.getWidth();
    int32 height = size.getHeight();
    // The view never gets smaller than its parent, so the empty space beside and below the rows
    // belongs to it as well. Content of 120 x 80 in a parent of 200 x 60 gives 200 x 80. Left and
    // top are kept, which preserves the scrolled position.
    if (parent)
    {
        width = std::max(width, parent->getWidth());
        height = std::max(height, parent->getHeight());
    }
    const URect& frame = getFrameRect();
    const Rect target(frame.left, frame.top, frame.left + width, frame.top + height);
    if (parent)
        parent->setChildFrame(this, target, false);
    else
        setFrameRect(target, false);
}

void GTreeViewerBase::scrollRowIntoView(int32 row)
{
    const Rect band(0, rowToY(row), getWidth(), rowToY(row) + kRowHeight);
    URect visible;
    if (!getVisibleRect(visible)) return;
    if (band.top >= visible.top && band.bottom <= visible.bottom) return;
    // The horizontal range is that of the visible part, so only the vertical position is asked to
    // change.
    scrollRectIntoView(Rect(visible.left, band.top, visible.right, band.bottom), false);
}

// With withChildren, a tree viewer tries to show the entry and the rows below it as one block: 3
// rows below make a block of 4 row heights. The stored count reaches down to the last child's row,
// and a negative count, meaning not yet known, is taken as 0.
void GTreeViewerBase::scrollEntryIntoView(GTreeEntry* entry, bool withChildren)
{
    GTreeRowInfo info(entry);
    if (!findRow(info)) return;
    if (withChildren && isA("GTreeViewer"))
    {
        const int32 below = std::max(0, entry->getVisibleRowCount());
        Rect rect(0, rowToY(info.row), getWidth(), rowToY(info.row) + kRowHeight * (1 + below));
        URect visible;
        if (getVisibleRect(visible) && rect.top >= visible.top && rect.bottom <= visible.bottom) return;
        scrollRectIntoView(Rect(visible.left, rect.top, visible.right, rect.bottom), true);
        return;
    }
    scrollRowIntoView(info.row);
}

// The result tells whether the column fits in the visible width, not whether it had to scroll.
// Without columns there is nothing to show and it is true; an unknown index gives false.
bool GTreeViewerBase::ensureColumnVisible(int32 index)
{
    if (!columns) return true;
    int32 left = 0;
    int32 right = 0;
    if (!columns->columnRangeByIndex(index, left, right)) return false;
    URect visible;
    if (!getVisibleRect(visible)) return false;
    if (left >= visible.left && right <= visible.right) return right - left <= visible.getWidth();
    if (UView* scroll = findScrollView(); scroll && scroll->isA("UScrollView"))
    {
        if (UValue* value = static_cast<UScrollView*>(scroll)->getScrollValue(false))
        {
            const int32 step = static_cast<UScrollView*>(scroll)->getStep(false);
            // The scroll value counts steps, not pixels. The division rounds down, so a left edge
            // of 90 with a step of 20 gives 4, which is 80 pixels, and the column's start is not
            // cut off.
            value->setValue(step > 0 ? left / step : left);
        }
    }
    return right - left <= visible.getWidth();
}

// ---------------------------------------------------------------------------
// Painting

bool GTreeViewerBase::paintsImmediately()
{
    return !isDeferredDrawing() && !isTransparent();
}

bool GTreeViewerBase::hasKeyFocus()
{
    return UController::instance().getFocusView() == this;
}

// Paints straight into the view when it can, otherwise marks the area and, unless drawing is
// deferred or noWindowUpdate is set, has the window update at once. A transparent view takes the
// second way because its draw fills no background, so new text would land on top of the old.
void GTreeViewerBase::paintOrInvalidate(const URect& rect, bool noWindowUpdate)
{
    if (!isVisible()) return;
    if (paintsImmediately())
    {
        UDrawPort port(this);
        port.setClipRect(rect);
        draw(rect);
        if (UWindow* window = getWindow())
        {
            Rect shown = rect;
            // presentDrawn gets window coordinates, while rect is in this view's own, hence the
            // offset by the view's origin.
            Point origin;
            getWindowOrigin(origin);
            shown.offset(origin.x, origin.y);
            window->presentDrawn(shown);
        }
        return;
    }
    invalidRect(rect);
    if (!isDeferredDrawing() && !noWindowUpdate)
        if (UWindow* window = getWindow()) window->updateNow(false);
}

bool GTreeViewerBase::redrawRect(const Rect& r)
{
    if (!isVisible()) return true;
    paintOrInvalidate(URect(r), false);
    return true;
}

// An entry takes precedence over rowHint, which counts only when entry is null. Nothing happens
// for a negative hint or an entry without a row.
void GTreeViewerBase::redrawEntryRow(GTreeEntry* entry, int32 rowHint, bool erase, bool noWindowUpdate)
{
    GTreeRowInfo info;
    if (entry)
        info.entry = entry;
    else
        info.row = rowHint;
    if (!entry && rowHint < 0) return;
    if (!findRow(info)) return;
    redrawRow(info, erase, noWindowUpdate);
}

void GTreeViewerBase::paintEntryCell(UDrawPort& port, GTreeEntry* entry, const URect& rect, bool erase, bool plain)
{
    if (erase && informer)
    {
        // The cleared area is one pixel wider than the cell because the highlight and the focus
        // frame reach one pixel past the name. The fill also wipes the grid lines, so they are
        // drawn again before the cell.
        const URect area(rect.left, rect.top, rect.right + 1, rect.bottom);
        if (!isTransparent())
        {
            port.setBrush(informer->getBrush());
            port.fillRect(area);
        }
        drawColumnLines(port, area);
        drawRowLines(port, area);
    }
    drawEntryCell(port, rect, entry, plain, true);
}

// The given port is used only when painting at once. Otherwise the row's rectangle, grown by a
// pixel on each side to take in the focus frame, is invalidated, and erase and plain have no
// effect.
void GTreeViewerBase::redrawEntry(UDrawPort& port, GTreeEntry* entry, bool erase, bool plain)
{
    URect rect;
    GTreeRowInfo info(entry);
    if (!entry || !getEntryRowRect(info, rect)) return;
    if (!paintsImmediately())
    {
        URect grown = rect;
        grown.inset(-1);
        invalidRect(grown);
        if (!isDeferredDrawing())
            if (UWindow* window = getWindow()) window->updateNow(false);
        return;
    }
    paintEntryCell(port, entry, rect, erase, plain);
}

// Each line sits on the last pixel of its column: widths of 100 and 50 give lines at x 99 and 149,
// the second only with kLastColumnLine. draw makes its column strips one pixel narrower to spare
// these lines.
void GTreeViewerBase::drawColumnLines(UDrawPort& port, const URect& update)
{
    if (!hasOption(kColumnLines) || !columns || columns->countVisible() < 2 || !informer) return;
    port.setPen(treeViewerPen(informer->getColor(7)));
    int32 x = 0;
    const int32 shown = columns->countVisible();
    for (int32 index = 0; index < shown; ++index)
    {
        x += columns->visibleColumnAt(index)->getWidth();
        if (x > update.right) break;
        if (index == shown - 1 && !hasOption(kLastColumnLine)) break;
        if (x >= update.left) treeViewerLine(port, x - 1, update.top, x - 1, update.bottom);
    }
}

// A line lies on the top pixel of a row and separates it from the one above. Counting starts at 1,
// so there is none above the first row, and the last one closes the bottom row.
void GTreeViewerBase::drawRowLines(UDrawPort& port, const URect& update)
{
    if (!hasOption(kRowLines) || !informer) return;
    port.setPen(treeViewerPen(informer->getColor(7)));
    const int32 rows = countRows();
    for (int32 row = 1; row <= rows; ++row)
    {
        const int32 y = rowToY(row);
        if (y > update.bottom) break;
        if (y >= update.top) treeViewerLine(port, update.left, y, update.right, y);
    }
}

// Uses the bitmaps only when both the open and the closed one exist, so that the two states always
// match in style; otherwise the folder is drawn from polygons.
void GTreeViewerBase::drawFolderIcon(UDrawPort& port, const Point& where, bool open)
{
    UIconDict* icons = UIconDict::getCurrent();
    UBitmap* closedBitmap = icons ? icons->getFolderIcon() : nullptr;
    UBitmap* openBitmap = icons ? icons->getOpenFolderIcon() : nullptr;
    if (closedBitmap && openBitmap)
    {
        UBitmap* bitmap = open ? openBitmap : closedBitmap;
        const int32 w = bitmap->getWidth();
        const int32 h = bitmap->getHeight();
        if (w <= kIconWidth && h <= kRowHeight)
        {
            // Centres a bitmap that fits the cell: in a 20 x 16 cell, one of 16 x 14 moves by 2
            // and 1. A larger one is scaled to 16 x 16 below.
            const Point at(where.x + (kIconWidth - w) / 2, where.y + (kRowHeight - h) / 2);
            port.drawBitmap(bitmap, at, 0);
        }
        else
            port.drawBitmapRect(bitmap, Rect(0, 0, w, h), Rect(where.x, where.y, where.x + 16, where.y + 16), 0);
        return;
    }
    const int32 x = where.x;
    const int32 y = where.y;
    const UColor fill = informer ? informer->getColor(4) : UColor(24);
    UPolygon body;
    body.moveTo(x + 3, y + 14);
    body.lineTo(x + 17, y + 14);
    body.lineTo(x + 17, y + 5);
    body.lineTo(x + 8, y + 5);
    body.lineTo(x + 8, y + 2);
    body.lineTo(x + 3, y + 2);
    body.lineTo(x + 3, y + 14);
    port.setBrush(UBrush(fill));
    port.fillPolygon(body);
    port.setPen(treeViewerPen(UColor(10)));
    port.drawPolygon(body);
    if (!open)
    {
        port.setPen(treeViewerPen(UColor(1)));
        treeViewerLine(port, x + 17, y + 6, x + 4, y + 6);
        port.lineTo(Point(x + 4, y + 12));
    }
    port.setPen(treeViewerPen(UColor(0)));
    treeViewerLine(port, x + 3, y + 13, x + 16, y + 13);
    port.lineTo(Point(x + 16, y + 6));
    // The flap overlaps the body, so it has to be drawn after the body and its edges.
    if (open)
    {
        UPolygon flap;
        flap.moveTo(x + 3, y + 14);
        flap.lineTo(x, y + 8);
        flap.lineTo(x + 14, y + 8);
        flap.lineTo(x + 17, y + 14);
        flap.lineTo(x + 3, y + 14);
        port.setBrush(UBrush(fill));
        port.fillPolygon(flap);
        port.setPen(treeViewerPen(UColor(10)));
        port.drawPolygon(flap);
    }
}

// Returns false only when the informer answers below 0, and then nothing is drawn. Otherwise the
// first source with an icon wins: the data object, the entry, the style, and for a folder the
// drawn one.
bool GTreeViewerBase::drawEntryIcon(UDrawPort& port, const Point& where, GTreeEntry* entry)
{
    if (hasOption(kNoIcons) || !entry) return true;
    // In a folder view, being the current folder decides the open look. In a tree viewer an
    // expanded folder looks open too when leaves are shown, but with kAllOpen none does, as every
    // folder would look the same.
    bool open = entry->hasFlags(GTreeEntry::kCurrent);
    if (isA("GTreeViewer"))
    {
        if (hasOption(kAllOpen))
            open = false;
        else if (showsLeaves() && entry->isFolder() && entry->hasFlags(GTreeEntry::kOpen))
            open = true;
    }
    UBitmap* icon = nullptr;
    const Rect cell(where.x, where.y, where.x + kIconWidth, where.y + kRowHeight);
    if (CmObject* data = entry->getDataObject(); data && informer)
    {
        const int32 answer = informer->getObjectIcon(data, open, icon);
        if (answer < 0) return false;
        if (answer > 0 && icon)
        {
            port.drawBitmapRect(icon, Rect(0, 0, icon->getWidth(), icon->getHeight()), cell, 0);
            return true;
        }
        icon = nullptr;
    }
    if (informer && !informer->getEntryIcon(entry, open, icon))
    {
        const GTreeStyle& style = informer->getStyle();
        icon = open && style.openIcon ? style.openIcon : style.closedIcon;
    }
    if (icon)
    {
        port.drawBitmapRect(icon, Rect(0, 0, icon->getWidth(), icon->getHeight()), cell, 0);
        return true;
    }
    if (entry->isFolder()) drawFolderIcon(port, where, open);
    return true;
}

// Draws highlight, icon, name and focus frame in that order, so the fill cannot cover the name.
// The highlight starts to the right of the icon. With plain set, neither the selection nor the
// drop target is marked.
void GTreeViewerBase::drawEntryCell(UDrawPort& port, const URect& rect, GTreeEntry* entry, bool plain,
                                    bool focusFrame)
{
    if (!entry || !informer) return;
    GTree* tree = getTree();
    const char16* name = tree ? tree->getEntryText(entry) : nullptr;
    const int32 icon = iconWidth(entry);
    int32 w = 0;
    if (name && *name)
    {
        port.setFont(informer->getFont());
        w = port.getStringWidth(name) + kNameGap;
    }
    const bool isTarget = informer->getDropTarget() == entry;
    bool highlighted = false;
    if (!plain)
    {
        GTreeSelection* selection = getTreeSelection();
        const bool selected = selection && selection->containsEntry(entry);
        if (selected || isTarget)
        {
            highlighted = true;
            // This flag is static and thus shared by every informer. It must be reset once the
            // name is drawn, or cells painted later would count as selected.
            GTreeInformer::setDrawingSelected(true);
            // A drop target's colour wins over the selection's when an entry is both.
            port.setBrush(UBrush(informer->getColor(isTarget ? 3 : 1)));
            port.fillRect(Rect(rect.left + icon, rect.top, rect.left + icon + w + 1, rect.bottom));
        }
    }
    if (icon > 0) drawEntryIcon(port, Point(rect.left, rect.top), entry);
    if (name && *name)
    {
        port.setFont(informer->getFont());
        port.drawString(name, Rect(rect.left + icon, rect.top, rect.right, rect.bottom), UDrawDevice::kAlignLeft, 0);
    }
    if (highlighted) GTreeInformer::setDrawingSelected(false);
    if (focusFrame && entry == focusEntry && hasKeyFocus() && w > 0)
    {
        port.setPen(treeViewerPen(informer->getColor(0)));
        port.drawRect(Rect(rect.left + icon, rect.top, rect.left + icon + w + 1, rect.bottom));
    }
}

void GTreeViewerBase::drawExpandTriangle(UDrawPort& port, const URect& box, bool expanded)
{
    UScheme::drawDisclosureTriangle(&port, box, expanded);
}

// ---------------------------------------------------------------------------
// Slots

void GTreeViewerBase::checkSelectionAfterTreeChange()
{
    GTree* tree = getTree();
    GTreeSelection* selection = getTreeSelection();
    // Holds the selected elements not yet met in the tree. They may be gone already, so from here
    // on they are only compared as addresses and never called.
    std::vector<CmObject*> left;
    if (selection)
    {
        CmIterator* walk = selection->newEntryIterator();
        while (CmObject* element = walk->next())
            left.push_back(element);
        delete walk;
    }
    bool focusFound = focusEntry == nullptr;
    if (tree)
    {
        GTreeIterator walk(tree, GTreeIterator::kChildren | GTreeIterator::kDeep);
        while (GTreeEntry* entry = walk.next())
        {
            // Each entry still in the tree is struck off, and the walk stops early once all
            // selected ones and the focus entry are found.
            if (!left.empty()) std::erase(left, static_cast<CmObject*>(entry));
            if (entry == focusEntry) focusFound = true;
            if (left.empty() && focusFound) break;
        }
    }
    if (!focusFound) focusEntry = nullptr;
    // One missing element clears the whole selection: with A, B and C selected and B gone from the
    // tree, A and C are deselected too.
    if (!left.empty() && selection) selection->removeAll();
}

void GTreeViewerBase::columnsChanged()
{
    if (columns->hasFlag(UColumnList::sortingChanged))
    {
        GTree* tree = getTree();
        if (tree && tree->getRootEntry())
        {
            // The sort key carries the direction in its sign, so columns count from 1; a key of 0
            // could not be negated. Column 0 descending gives -1, column 2 ascending gives 3.
            int32 key = columns->getSortingColumn() + 1;
            if (columns->isDescending()) key = -key;
            tree->getRootEntry()->setSortDirection(static_cast<int16>(key));
            tree->sortAll();
        }
        invalidate();
        return;
    }
    // Changed column widths do not alter the number of rows, so the height is kept and no row is
    // measured. This also keeps a width set by getContentSize from starting another full
    // measurement here.
    updateScrollSize(false, false);
    invalidate();
}

// Handles notices from the tree and the column list itself, then offers the rest to the edit
// control before the base class. After a tree change the selection and focus are checked first,
// because measuring and painting must not meet entries that are gone.
void GTreeViewerBase::update(CmObject* sender, int32 message)
{
    if (!sender) return;
    if (sender == getTree() && message != kTreeViewDestroyed)
    {
        checkSelectionAfterTreeChange();
        updateScrollSize(true, true);
        invalidate();
        return;
    }
    if (columns && sender == columns)
    {
        if (message != kTreeViewDestroyed) columnsChanged();
        return;
    }
    if (editControlNotice(sender, message)) return;
    GViewer::update(sender, message);
}

bool GTreeViewerBase::attached(UView* parent)
{
    updateScrollSize(true, true);
    return GViewer::attached(parent);
}

// Reports the entry, row and column under the mouse for hover tips, with null and -1 where there
// is nothing. The result is false while an edit control is open.
bool GTreeViewerBase::onMouseMove(const Point& where)
{
    if (hasOption(kHoverTips) && informer)
    {
        GTreeRowInfo info;
        const bool found = rowAtPoint(where, info);
        int32 column = -1;
        if (found && columns)
        {
            const int32 index = columns->columnNumberAt(where.x);
            column = index;
        }
        informer->mouseOver(found ? info.entry : nullptr, found ? info.row : -1, column);
    }
    return editControl == nullptr;
}

bool GTreeViewerBase::updateCursor(const Point&)
{
    return editControl == nullptr;
}

bool GTreeViewerBase::onMouseLeave(const Point&)
{
    if (hasOption(kHoverTips) && informer) informer->mouseOver(nullptr, -1, -1);
    return true;
}

void GTreeViewerBase::onFocusIn()
{
    GViewer::onFocusIn();
    if (isDeferredDrawing() || hasOption(kEndingEdit) || !focusEntry || !isVisible()) return;
    UDrawPort port(this);
    redrawEntry(port, focusEntry, true, false);
}

void GTreeViewerBase::onFocusOut()
{
    if (!isVisible() || hasOption(kEndingEdit) || !focusEntry) return;
    GTreeEntry* focus = focusEntry;
    // The focus entry is hidden for the time of the redraw, so that drawEntryCell leaves out the
    // frame whatever hasKeyFocus answers at that moment. It is put back afterwards, so the viewer
    // still knows it when the focus returns.
    focusEntry = nullptr;
    UDrawPort port(this);
    redrawEntry(port, focus, true, false);
    focusEntry = focus;
}

// Replaces the selection by the entries that have a row, or just empties it. Notices are off
// meanwhile so that a long list does not send one for each entry added.
void GTreeViewerBase::selectAll(bool select)
{
    GTreeSelection* selection = getTreeSelection();
    if (!selection) return;
    selection->setNotify(false);
    selection->removeAll();
    if (select)
        if (GTreeRowIterator* walk = newRowIterator())
        {
            while (GTreeEntry* entry = walk->next())
                selection->add(entry);
            delete walk;
        }
    selection->setNotify(true);
    invalidate();
}

// ---------------------------------------------------------------------------
// GTreeViewer

GTreeViewer::GTreeViewer() = default;

GTreeViewer::GTreeViewer(const Rect& frame, GTreeInformer* viewerInformer, uint32 givenOptions)
    : GTreeViewerBase(frame, viewerInformer, false)
{
    // Bit 0x1 asks to hide leaves, but the viewer stores the opposite, kShowLeaves, so the bit is
    // removed and turned round. kKeySelect is left out because setKeySelectEnabled sets it
    // together with its selector; it must run after options is assigned, or the bit would be
    // overwritten.
    uint32 stored = givenOptions & ~(0x1u | kColumnHeader | kKeySelect);
    if (!(givenOptions & 0x1)) stored |= kShowLeaves;
    options = stored;
    setKeySelectEnabled((givenOptions & kKeySelect) != 0);
    // With both kinds of grid line the margins go, so that rows and columns start exactly at the
    // grid.
    if ((givenOptions & kColumnLines) && (givenOptions & kRowLines)) setMargins(0, 0);
    if (GTree* tree = getTree())
    {
        if (givenOptions & kAllOpen)
            tree->setAllOpen(true);
        else
            tree->setOpen(tree->getRootEntry(), true);
    }
}

GTreeViewer::~GTreeViewer() = default;

// newRowIterator and paintRows both take their flags from here. If they differed, a click would
// find another entry than the one painted in that place.
int32 GTreeViewer::rowWalkFlags() const
{
    return showsLeaves() ? 0x39 : 0x3A;
}

// The caller deletes the result, which is null without a tree or root. A hidden root is skipped,
// so row 0 is then its first child, yet that child still has depth 1 and keeps its indent.
GTreeRowIterator* GTreeViewer::newRowIterator()
{
    GTree* tree = getTree();
    if (!tree || !tree->getRootEntry()) return nullptr;
    auto* walk = new GTreeRowIterator(tree, rowWalkFlags());
    if (hasOption(kHideRoot) && walk->current() == tree->getRootEntry()) walk->next();
    return walk;
}

// Counts the visible rows under an open entry, 0 if it is closed. With toLastChild the count ends
// at the last shown child's own row and leaves out what that child contains. For A with 2 rows
// inside and then B with 3, the result is 1 + 2 + 1 = 4, otherwise 7.
int32 GTreeViewer::countRowsBelow(GTreeEntry* entry, bool toLastChild)
{
    if (!entry || !entry->hasFlags(GTreeEntry::kOpen)) return 0;
    GTree* tree = getTree();
    const int32 flags = showsLeaves() ? 0x21 : 0x23;
    GTreeRowIterator walk(tree, entry, flags);
    int32 rows = 0;
    while (GTreeEntry* child = walk.next())
    {
        ++rows;
        if (!child->isFolder()) continue;
        if (toLastChild)
        {
            bool laterShown = false;
            for (GTreeEntry* later = child->nextSibling(); later && !laterShown; later = later->nextSibling())
            {
                const bool shown = !informer || informer->isShown(later);
                laterShown = shown && (showsLeaves() || later->hasFlags(GTreeEntry::kFolder));
            }
            if (!laterShown) continue;
        }
        rows += countRowsBelow(child, false);
    }
    return rows;
}

// The height is the rows plus a top margin at both ends: 10 rows of 16 with a margin of 4 make
// 168. With two or more columns this does more than measure: it sets the name column's minimum
// width, widens the column if needed, and returns the total column width instead of the text
// width.
bool GTreeViewer::getContentSize(URect& rect)
{
    GTreeRowIterator* walk = newRowIterator();
    int32 width = 0;
    int32 rows = 0;
    if (walk)
    {
        UDrawPort port(this);
        if (informer) port.setFont(informer->getFont());
        while (!walk->isDone())
        {
            GTreeEntry* entry = walk->current();
            const int32 right = leftMargin + kIndent * walk->depth() + iconWidth(entry) + nameWidth(&port, entry);
            width = std::max(width, right);
            ++rows;
            walk->next();
        }
        delete walk;
    }
    rect = URect(0, 0, width, 2 * topMargin + kRowHeight * rows);
    if (columns && columns->countColumns() >= 2 && informer)
    {
        if (UColumn* name = columns->findColumn(informer->getTreeColumn()))
        {
            const int32 wanted = width + leftMargin;
            columns->setColumnMinWidth(name->getNumber(), wanted);
            if (name->getWidth() < wanted) columns->setColumnWidth(name->getNumber(), wanted);
        }
        rect.right = columns->totalVisibleWidth();
    }
    return true;
}

// Covers only the icon and name, not the full row. With a name column at 140, a left margin of 4
// and an indent of 20, a row at depth 2 starts at x 184. Returns false for an entry without text.
bool GTreeViewer::getRowRect(const GTreeRowInfo& info, URect& rect)
{
    GTree* tree = getTree();
    const char16* name = tree ? tree->getEntryText(info.entry) : nullptr;
    if (!info.entry || !name) return false;
    const int32 x = columnOffset() + leftMargin + kIndent * info.depth;
    const int32 y = rowToY(info.row);
    rect = URect(x, y, x + iconWidth(info.entry) + nameWidth(nullptr, info.entry), y + kRowHeight);
    return true;
}

// Repaints the full visible width of the row, so the other columns are refreshed too. The erase
// argument has no effect, since draw fills the background by itself.
void GTreeViewer::redrawRow(const GTreeRowInfo& info, bool, bool noWindowUpdate)
{
    if (info.row < 0) return;
    const int32 y = rowToY(info.row);
    URect visible;
    if (!getVisibleRect(visible)) visible = URect(0, 0, getWidth(), getHeight());
    const URect band(visible.left, y, visible.right, y + kRowHeight);
    paintOrInvalidate(band, noWindowUpdate);
}

void GTreeViewer::deselectRow(const GTreeRowInfo& info, const URect& rect)
{
    GTreeSelection* selection = getTreeSelection();
    // The removal comes before the test for an empty rectangle, so an empty one still deselects
    // the entry and only skips the painting.
    if (!selection || !info.entry || !selection->remove(info.entry) || rect.isEmpty()) return;
    if (!paintsImmediately())
    {
        invalidRect(rect);
        return;
    }
    UDrawPort port(this);
    paintEntryCell(port, info.entry, rect, true, false);
}

void GTreeViewer::drawExpandMark(UDrawPort& port, const Point& where, bool expanded)
{
    // The 9 x 9 box centred in the 20 x 16 cell, moved 19 to the left: its
    // centre is on the parent's line at x - 10.
    const int32 left = where.x + (kIconWidth - 9) / 2 - 19;
    // For a cell at x 40, y 16 the box starts at 26, 20; its centre is at 30, 24, which is where
    // the horizontal connector of that row also runs.
    const int32 top = where.y + (kRowHeight - 9) / 2 + 1;
    drawExpandTriangle(port, URect(left, top, left + 9, top + 9), expanded);
}

// Paints the rows for one column. A negative column means a single unnamed one, treated as the
// name column, which alone gets indent, connectors and expand marks.
void GTreeViewer::paintRows(UDrawPort& port, const URect& strip, const URect& update, int32 column)
{
    GTree* tree = getTree();
    // Unlike newRowIterator this keeps a hidden root in the walk, because the connector down to
    // its children is still drawn. The root gets row -1 and a y one row above the margin, so its
    // first child lands on row 0.
    GTreeRowIterator* walk = tree && tree->getRootEntry() ? new GTreeRowIterator(tree, rowWalkFlags()) : nullptr;
    if (!walk) return;
    const bool lines = hasOption(kNoIcons);
    const UPen linePen = treeViewerPen(informer ? informer->getColor(5) : UColor(7), kTreeViewerDottedPen);
    const bool hideRoot = hasOption(kHideRoot);
    const bool nameColumn = column < 0 || !informer || column == informer->getTreeColumn();
    int32 y = topMargin - (hideRoot ? kRowHeight : 0);
    int32 rowIndex = hideRoot ? -1 : 0;
    for (; !walk->isDone(); walk->next(), y += kRowHeight, ++rowIndex)
    {
        if (y - kRowHeight > update.bottom) break;
        GTreeEntry* entry = walk->current();
        const int32 depth = walk->depth();
        const bool isHiddenRoot = hideRoot && entry == tree->getRootEntry();
        // Rows above the update area are not simply skipped: the vertical connector of a folder
        // far above may run through the area. Only the parts within the row itself depend on this
        // test.
        const bool reaches = y + kRowHeight > update.top;
        int32 x = strip.left + leftMargin + kIndent * depth;
        if (!nameColumn) x = strip.left;
        const bool hasSubs = nameColumn && tree->hasSubEntries(entry, !showsLeaves());
        if (nameColumn && lines && depth > 0 && reaches)
        {
            port.setPen(linePen);
            const int32 lineY = y + 8;
            // Starting at x - 9 on odd rows and x - 10 on even ones keeps the sum of both
            // coordinates at the same parity, so the dots line up with the vertical connectors.
            // For x 30, line y 24 starts at 20 and line y 25 at 21.
            treeViewerLine(port, (lineY & 1) ? x - 9 : x - 10, lineY, x - 1, lineY);
        }
        if (hasSubs)
        {
            int32 below = entry->getVisibleRowCount();
            // A negative count means it has to be worked out; the result is stored in the entry,
            // so later paints need no second walk below it.
            if (below < 0)
            {
                below = countRowsBelow(entry, true);
                entry->setVisibleRowCount(below);
            }
            if (below > 0 && lines)
            {
                const int32 from = isHiddenRoot ? y : std::max(y + kRowHeight, update.top);
                port.setPen(linePen);
                // Ends in the middle of the last child's row: with 4 rows below an entry at y 16,
                // that is 16 + 64 + 8 = 88. The start is cut to the update area, except for a
                // hidden root.
                treeViewerLine(port, x + 10, treeViewerRoundDownEven(from), x + 10,
                               treeViewerRoundDownEven(y + kRowHeight * below + 8));
            }
            // The root gets no expand mark, and with kAllOpen no entry does.
            if (depth > 0 && !hasOption(kAllOpen) && reaches)
                drawExpandMark(port, Point(x, y), entry->hasFlags(GTreeEntry::kOpen));
        }
        if (!reaches || isHiddenRoot) continue;
        URect cell(x, y, strip.right, y + kRowHeight);
        Rect savedClip;
        port.getClipRect(savedClip);
        // With row lines, the top pixel of the row belongs to the line and is kept out of the
        // cell's reach.
        URect clip(cell.left, cell.top + (hasOption(kRowLines) ? 1 : 0), cell.right, cell.bottom);
        Rect clipped;
        Rect::intersect(clip, savedClip, clipped);
        port.setClipRect(clipped);
        // The informer is not null here, as a missing one makes every column count as the name
        // column.
        if (!nameColumn)
            informer->drawCell(entry, port, cell, column, rowIndex);
        else
            drawEntryCell(port, cell, entry, false, true);
        port.setClipRect(savedClip);
    }
    delete walk;
}

// Background and grid come first, then the cells, and child views last, so that they stay on top.
// With two or more visible columns each one is painted by its own walk over the rows, clipped to
// its strip so that long text cannot run into the next column.
bool GTreeViewer::draw(const Rect& updateArea)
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
    const int32 width = getWidth();
    if (columns && columns->countVisible() >= 2)
    {
        int32 left = 0;
        for (int32 index = 0; UColumn* column = columns->visibleColumnAt(index); ++index)
        {
            const int32 right = left + column->getWidth() - (hasOption(kColumnLines) ? 1 : 0);
            if (right >= update.left)
            {
                const URect strip(left, update.top, right, update.bottom);
                Rect saved;
                port.getClipRect(saved);
                Rect clipped;
                Rect::intersect(strip, saved, clipped);
                port.setClipRect(clipped);
                paintRows(port, strip, update, column->getNumber());
                port.setClipRect(saved);
            }
            left += column->getWidth();
            if (right > width || right > update.right) break;
        }
    }
    else
        paintRows(port, URect(0, update.top, width, update.bottom), update, -1);
    for (UView* child : subViews())
        if (child->isShown()) child->draw(Rect(0, 0, child->getWidth(), child->getHeight()));
    return true;
}

void GTreeViewer::update(CmObject* sender, int32 message)
{
    if (!sender) return;
    GTreeSelection* selection = getTreeSelection();
    // A changed selection is passed on to the informer and to this viewer's own dependents; the
    // tree and the layout are not touched.
    if (sender == selection)
    {
        if (informer) informer->selectionChanged(this);
        changed(1);
        return;
    }
    GTree* tree = getTree();
    if (sender == tree)
    {
        if (message == kTreeViewDestroyed) return;
        // The lookup goes by searching the tree for the pointer, so a folder that is already gone
        // is not called. It has to happen before the base class measures and repaints.
        if (currentFolder && tree->indexOfEntry(currentFolder, GTreeIterator::kChildren | GTreeIterator::kDeep) < 0)
            currentFolder = nullptr;
        GTreeViewerBase::update(sender, message);
        if (focusEntry)
        {
            GTreeEntry* highest = nullptr;
            // When folders above the focus entry were closed, the focus moves up to the highest of
            // that unbroken run of closed ones. With the root open, A and B closed and the focus
            // on C inside B, it goes to A.
            for (GTreeEntry* up = focusEntry->getParentEntry(); up && !up->hasFlags(GTreeEntry::kOpen);
                 up = up->getParentEntry())
                highest = up;
            // The base class version is named on purpose: this class's own setFocusEntry would
            // open the ancestors again and so undo the closing.
            if (highest) GTreeViewerBase::setFocusEntry(highest, false, true);
        }
        return;
    }
    if (sender->isA("GTreeEntry") && tree)
    {
        auto* entry = static_cast<GTreeEntry*>(sender);
        // A rebuild comes as two notices. In this first one the old entries still exist, so the
        // edit, the focus and the selection let go of them here; the entry is remembered if the
        // current folder was in it.
        if (entry->hasFlags(GTreeEntry::kBeingRebuilt))
        {
            endEdit();
            pendingFolder = currentFolder && entry->containsEntry(currentFolder, true) ? entry : nullptr;
            // The entries below go now; the notice after the rebuild, which
            // makes the entry current, is not sent when nothing is redrawn.
            if (pendingFolder && currentFolder != entry) currentFolder = nullptr;
            if (focusEntry && entry->containsEntry(focusEntry, true)) focusEntry = nullptr;
            if (selection && selection->count() > 0 && entry->hasSubEntries())
            {
                GTreeIterator walk(tree, entry, GTreeIterator::kChildren | GTreeIterator::kDeep);
                while (GTreeEntry* below = walk.next())
                    selection->remove(below);
            }
            return;
        }
        // The next notice without the rebuild flag makes the remembered entry the focus, the
        // current folder and the only selected entry, in place of those that went.
        if (pendingFolder)
        {
            if (selection) selection->removeAll();
            focusEntry = currentFolder = pendingFolder;
            pendingFolder = nullptr;
            if (selection) selection->add(focusEntry);
        }
        // Bit 0x100 asks for repainting and bit 0x200 reports a changed structure. On a filled
        // entry, 0x300 measures again and invalidates the whole view; 0x100 alone on an entry that
        // has not moved repaints one row.
        const bool repaint = (message & 0x100) != 0;
        const bool structure = (message & 0x200) != 0;
        // A hidden root has no row, so findRow below would fail and the notice would be lost. It
        // is handled here by a full measurement instead.
        if (hasOption(kHideRoot) && entry == tree->getRootEntry())
        {
            updateScrollSize(true, true);
            if (repaint) invalidate();
            return;
        }
        GTreeRowInfo info(entry);
        if (!findRow(info)) return;
        if (structure && entry->hasFlags(GTreeEntry::kFilled)) updateScrollSize(true, true);
        if (repaint)
        {
            if (entry->hasFlags(GTreeEntry::kMoved) || (entry->hasFlags(GTreeEntry::kFilled) && structure))
                invalidate();
            else
                redrawRow(info, true, false);
        }
        return;
    }
    GTreeViewerBase::update(sender, message);
}

// Makes an entry the focus and the only selected one, opening whatever hides it. Null only clears
// the focus, and the current folder too if it was the same entry; the selection then stays.
void GTreeViewer::setFocusEntry(GTreeEntry* entry, bool collapseOld, bool scroll)
{
    if (entry == focusEntry) return;
    GTree* tree = getTree();
    if (!entry)
    {
        if (currentFolder == focusEntry) currentFolder = nullptr;
        focusEntry = nullptr;
        return;
    }
    if (currentFolder && tree) tree->setCurrent(currentFolder, false);
    // The closing must come before the opening further down, so that ancestors shared by the old
    // and the new entry end up open. The root is left out, since it has no parent entry.
    if (collapseOld && focusEntry && !hasOption(kAllOpen) && tree)
        for (GTreeEntry* up = focusEntry->getParentEntry(); up && up->getParentEntry(); up = up->getParentEntry())
            tree->setOpen(up, false);
    focusEntry = entry;
    // A folder becomes the current folder itself; for any other entry it is the parent.
    currentFolder = entry->hasFlags(GTreeEntry::kFolder) ? entry : nullptr;
    for (GTreeEntry* up = entry->getParentEntry(); up && !currentFolder; up = up->getParentEntry())
        currentFolder = up;
    if (currentFolder && tree) tree->setCurrent(currentFolder, true);
    std::vector<GTreeEntry*> above;
    for (GTreeEntry* up = entry->getParentEntry(); up; up = up->getParentEntry())
        above.push_back(up);
    // The list was built from the bottom up and is run backwards, so folders open from the root
    // down: for an entry in B inside A, the order is root, A, B.
    if (tree)
        for (auto up = above.rbegin(); up != above.rend(); ++up)
            tree->setOpen(*up, true);
    if (GTreeSelection* selection = getTreeSelection())
    {
        const bool notifying = selection->isNotifying();
        // The removal and the addition would otherwise be reported separately. The single deferred
        // change stands for both, and notices are turned on again only if they were on before, so
        // a caller that had them off keeps them off.
        selection->setNotify(false);
        selection->removeAll();
        selection->add(entry);
        deferChanged(1);
        if (notifying) selection->setNotify(true);
    }
    if (isAttached() && scroll)
    {
        // Opening folders may have added rows, so the view has to take its new height before it
        // can scroll to the entry's row.
        updateScrollSize(true, true);
        scrollRowIntoView(rowOfEntry(entry));
        invalidate();
    }
}

// Works like setFocusEntry but takes the entry itself as the current folder, whatever its kind.
// With force, the same folder can be set again, and the previous one is neither unmarked nor are
// its ancestors closed.
void GTreeViewer::setCurrentFolder(GTreeEntry* entry, bool force)
{
    if (!entry || (entry == currentFolder && !force)) return;
    GTree* tree = getTree();
    if (!tree) return;
    if (!force && currentFolder)
    {
        tree->setCurrent(currentFolder, false);
        if (!hasOption(kAllOpen))
            for (GTreeEntry* up = currentFolder->getParentEntry(); up && up->getParentEntry();
                 up = up->getParentEntry())
                tree->setOpen(up, false);
    }
    currentFolder = entry;
    tree->setCurrent(entry, true);
    std::vector<GTreeEntry*> above;
    for (GTreeEntry* up = entry->getParentEntry(); up; up = up->getParentEntry())
        above.push_back(up);
    // Opened from the root down after the old branch was closed, so shared ancestors end up open
    // here as well.
    for (auto up = above.rbegin(); up != above.rend(); ++up)
        tree->setOpen(*up, true);
    focusEntry = entry;
    if (GTreeSelection* selection = getTreeSelection())
    {
        selection->removeAll();
        selection->add(entry);
    }
    deferChanged(1);
    if (isAttached())
    {
        updateScrollSize(true, true);
        scrollRowIntoView(rowOfEntry(entry));
        invalidate();
    }
}
