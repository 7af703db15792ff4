/*
 * Drives the header strip of a multi-column list: hover works out what lies under the pointer, and
 * a press then acts on it until the button comes up. The hover walk leaves its answer in
 * resizeColumn and clickColumn, which onMouseDown reads to choose between sizing, sorting and
 * dragging. Those gestures are loops inside the press handler that run event passes, so the view,
 * window, list and column are retained meanwhile and the column's place is checked again after a
 * pass. Changes are made in the column list, whose notices come back through update and cause the
 * redraw. The arrangement is applied by restoreSetup and stored by the destructor.
 */
#include "gui/views/ucolumnview.h"

#include "base/archive/fattributes.h"
#include "base/notify/fdependencies.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "gui/controller/ucontroller.h"
#include "gui/controller/uinputrouting.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/usprite.h"
#include "gui/views/utrackingpass.h"
#include "gui/views/uwindow.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

CM_IMPLEMENT_CLASS(UColumnView, UView, 0);

namespace
{

// The destructor and restoreSetup must use the same key; the setup name serves as the group around
// it.
constexpr const char8* kColumnViewSetupKey = "ColumnListSetup";
// The header's title font in the scheme.
constexpr int32 kColumnViewTitleFont = 11;
// Moving farther than this with the button down is a drag, not a click.
constexpr int32 kColumnViewDragSlop = 3;

// The column whose cell a drag image shows; one drag runs at a time.
struct ColumnViewDrag
{
    // Both pointers are borrowed. dragColumn sets them before the image is shown and clears them
    // once it is hidden.
    UColumnView* header = nullptr;
    UColumn* column = nullptr;
};
ColumnViewDrag columnViewDrag;

// Shared by the strip and the drag image, so that a dragged title looks like the one in the
// header. State is 0 for the strip and 1 for the drag image.
void columnViewDrawCell(UDrawPort& port, UColumnView& header, const UColumn& column, const URect& cell,
                        int32 state)
{
    UScheme* scheme = UScheme::getDefault();
    UColumnList* list = header.getColumnList();
    scheme->drawHeaderBackground(&port, cell, state);
    URect title = cell;
    if (list && list->hasFlag(UColumnList::sortable) && column.getNumber() == list->getSortingColumn())
    {
        // The marker takes a square at the cell's left end and the title moves right by the same
        // amount. In a cell 16 high the square is 16 wide, is inset by 4, and the title starts 16
        // pixels in.
        const int32 height = cell.getHeight();
        URect marker(cell.left, cell.top, cell.left + height, cell.top + height);
        marker.inset(height / 4, height / 4);
        scheme->drawSortMarker(&port, marker, list->isDescending());
        title.left = cell.left + height;
    }
    title.right = cell.right - UColumnView::kTitleEndMargin;
    port.setFont(header.getFont());
    scheme->drawHeaderTitle(&port, title, column.getTitle().text16());
}

void columnViewDrawDragImage(UDrawDevice& device, USprite* sprite)
{
    // The sprite hands over only the device and itself, so the column has to come from
    // columnViewDrag. Outside a drag nothing is drawn.
    if (!columnViewDrag.header || !columnViewDrag.column) return;
    columnViewDrawCell(static_cast<UDrawPort&>(device), *columnViewDrag.header, *columnViewDrag.column,
                       sprite->getRect(), 1);
}

// Whether the press turns into a drag before the button comes up.
bool columnViewWaitForDrag(UView& view, const Point& start)
{
    // Either axis alone can make a drag. For a press at x 100, a pointer at 103 still counts as a
    // click and one at 104 as a drag.
    while (UView::getButtonState() != 0)
    {
        UTrackingPass::run();
        if (!view.getWindow()) return false;
        Point mouse;
        view.getMousePosition(mouse);
        if (std::abs(mouse.x - start.x) > kColumnViewDragSlop ||
            std::abs(mouse.y - start.y) > kColumnViewDragSlop)
            return true;
    }
    return false;
}

} // namespace

UColumnView::UColumnView() : font(UScheme::getDefault()->getFont(kColumnViewTitleFont)) {}

UColumnView::UColumnView(const Rect& frame, UColumnList* list, UView* given)
    : UView(frame), companion(given), columnList(list),
      font(UScheme::getDefault()->getFont(kColumnViewTitleFont))
{
    // Each retain goes with an addDependent; setColumnList and the destructor undo the two
    // together.
    if (columnList)
    {
        columnList->retain();
        columnList->addDependent(this);
    }
    if (companion)
    {
        companion->retain();
        companion->addDependent(this);
    }
}

// Delegating makes the copy take references and register as a dependent for itself. The setup name
// is not copied, so a copy stores no arrangement unless restoreSetup names one for it.
UColumnView::UColumnView(const UColumnView& other)
    : UColumnView(other.getFrameRect(), other.columnList, other.companion)
{
}

UColumnView::~UColumnView()
{
    // This must run before the list is released below, since the arrangement is read from its
    // columns.
    if (columnList && !setupName.isEmpty())
        if (FDefaultPool* pool = FDefaultPool::instance())
        {
            auto* stored = new FAttributes;
            storeArrangement(*columnList, *stored);
            // The pool takes 8-bit group names. Converting a copy leaves setupName as it was
            // given.
            FString group(setupName);
            group.toMultiByte();
            // When the pool does not take the object, the reference made here has to be given up
            // here.
            if (!pool->setObject(group.text8(), kColumnViewSetupKey, stored)) stored->releaseRef();
        }
    if (columnList)
    {
        // The dependency ends before the reference, because the release may be the one that
        // destroys the list.
        columnList->removeDependent(this);
        columnList->releaseRef();
    }
    if (companion)
    {
        companion->removeDependent(this);
        companion->releaseRef();
    }
}

bool UColumnView::setColumnList(UColumnList* list)
{
    // This test also protects the order below: releasing the old list before retaining the new one
    // could destroy it if both were the same.
    if (list == columnList) return false;
    // Both point at columns of the list that is about to be released.
    resizeColumn = clickColumn = nullptr;
    if (columnList)
    {
        columnList->removeDependent(this);
        columnList->releaseRef();
    }
    columnList = list;
    if (columnList)
    {
        columnList->retain();
        columnList->addDependent(this);
    }
    if (isAttached()) refresh();
    return true;
}

void UColumnView::refresh()
{
    invalidate();
    // The invalidated area stays pending in these cases and is drawn with a later update.
    if (isDeferredDrawing() || !isVisible()) return;
    if (UWindow* window = getWindow()) window->updateNow(false);
}

void UColumnView::restoreSetup(const char16* name)
{
    // A null name counts as empty and turns storing off. The name is kept even when no list or
    // pool is there, so a list set later is still stored under it.
    setupName = FString(name ? name : u"");
    if (setupName.isEmpty() || !columnList) return;
    FDefaultPool* pool = FDefaultPool::instance();
    if (!pool) return;
    FString group(setupName);
    group.toMultiByte();
    if (auto* stored =
            static_cast<FAttributes*>(pool->getObject(group.text8(), kColumnViewSetupKey, "FAttributes")))
        applyArrangement(*columnList, *stored);
}

// ----- The stored arrangement ------------------------------------------------

void UColumnView::storeArrangement(const UColumnList& list, FAttributes& out)
{
    // Hidden columns are written too, so that they find their places again when the arrangement is
    // applied.
    for (int32 i = 0, n = list.countColumns(); i < n; ++i)
    {
        const UColumn* column = list.columnAt(i);
        auto* item = new FAttributes;
        item->setInt("width", column->getWidth());
        item->setInt("number", column->getNumber());
        item->setInt("visible", column->isVisible() ? 1 : 0);
        out.queueObject("columns", item);
    }
}

// Works in two steps: all items are read and checked first, and only then is the list touched, so
// a refused arrangement leaves it unchanged. Stored numbers 2, 0 applied to a list 0, 1, 2 give
// the order 2, 0, 1.
bool UColumnView::applyArrangement(UColumnList& list, FAttributes& stored)
{
    struct Item
    {
        int32 number;
        bool hasWidth;
        int32 width;
        bool hasVisible;
        bool visible;
    };
    std::vector<Item> items;
    // Indexed by column number, to catch a number that comes twice.
    std::vector<bool> named(size_t(list.countColumns()), false);
    const int32 count = stored.getListCount("columns");
    stored.rewindList("columns");
    for (int32 i = 0; i < count; ++i)
    {
        FAttributes* each = stored.nextObject("columns");
        if (!each) continue;
        Item item{};
        const bool hasNumber = each->getInt("number", item.number);
        // Without a usable width the column keeps the one it has.
        item.hasWidth = each->getInt("width", item.width) && item.width >= 1;
        int32 visible = 0;
        item.hasVisible = each->getInt("visible", visible);
        item.visible = visible != 0;
        // The values have been copied out, so the reference can go here, ahead of both the skip
        // and the early return.
        each->releaseRef();
        // An item without a number is merely skipped; it does not make the whole arrangement
        // invalid.
        if (!hasNumber) continue;
        // Numbers run 0 to count - 1 in every list; one outside or twice
        // means the settings are not this list's.
        if (item.number < 0 || item.number >= list.countColumns() || named[size_t(item.number)])
        {
            // Both ways out rewind, so that the next reader of the settings starts at the first
            // item.
            stored.rewindList("columns");
            return false;
        }
        named[size_t(item.number)] = true;
        items.push_back(item);
    }
    stored.rewindList("columns");
    std::vector<UColumn*> aside;
    // From here the columns are held only in `aside`. Each must be appended again, by one of the
    // two loops below, or the list loses it.
    list.takeColumns(aside);
    for (const Item& item : items)
    {
        auto found = std::find_if(aside.begin(), aside.end(),
                                  [&](const UColumn* column) { return column->getNumber() == item.number; });
        if (found == aside.end()) continue;
        UColumn* column = *found;
        // Erasing in place keeps the rest in their old order for the last loop.
        aside.erase(found);
        if (item.hasWidth) column->setWidth(item.width);
        if (item.hasVisible) column->setFlag(UColumn::visible, item.visible);
        list.appendColumn(column);
    }
    for (UColumn* column : aside)
        list.appendColumn(column);
    return true;
}

// Counts the columns that end at or before the dragged column's new left edge. With widths 100, 50
// and 80, dragging the first by 160 gives a target of 160: the sums 100 and 150 pass, 230 does
// not, so the count is 2 and the result 1. Dragging the third, whose left is 150, by -100 gives
// target 50 and result 0.
int32 UColumnView::dropPosition(const UColumnList& list, int32 position, int32 left, int32 moved)
{
    const int32 target = left + moved;
    int32 sum = 0;
    int32 count = 0;
    for (int32 i = 0, n = list.countColumns(); i < n; ++i)
    {
        const UColumn* column = list.columnAt(i);
        // A hidden column adds no width but still counts as a position, because the result is an
        // index into all columns.
        if (column->isVisible()) sum += column->getWidth();
        if (sum > target) break;
        ++count;
    }
    // When the count goes past the column's old position it includes the column itself, which
    // leaves that place when it moves.
    return count > position ? count - 1 : count;
}

// ----- Notices -----------------------------------------------------------------

void UColumnView::update(CmObject* sender, int32 code)
{
    if (sender && sender == columnList)
    {
        // A column that has left the list must not stay behind as the target of the next press.
        if (resizeColumn && columnList->positionOf(resizeColumn) < 0) resizeColumn = nullptr;
        if (clickColumn && columnList->positionOf(clickColumn) < 0) clickColumn = nullptr;
        refresh();
        return;
    }
    if (sender && sender == companion && code == kSizeChanged)
    {
        // With a companion 200 wide the header becomes 230 wide for one visible column and 200 for
        // two or more.
        int32 width = companion->getFrameRect().getWidth();
        if (!columnList || columnList->countVisible() < 2) width += kSingleColumnExtra;
        const URect& own = getFrameRect();
        if (own.getWidth() != width)
            setFrameRect(Rect(own.left, own.top, own.left + width, own.bottom), true);
    }
}

bool UColumnView::notify(FMessage&)
{
    return false;
}

// ----- Drawing -----------------------------------------------------------------

bool UColumnView::draw(const Rect& update)
{
    if (!columnList) return true;
    UDrawPort port(this);
    UScheme* scheme = UScheme::getDefault();
    URect local;
    getLocalRect(local);
    // With no visible column the whole strip is plain background.
    if (columnList->countVisible() == 0)
    {
        scheme->drawHeaderBackground(&port, local, 0);
        return true;
    }
    int32 left = 0;
    bool cut = false;
    for (int32 i = 0, n = columnList->countColumns(); i < n; ++i)
    {
        const UColumn* column = columnList->columnAt(i);
        if (!column->isVisible()) continue;
        const URect cell(left, local.top, left + column->getWidth(), local.bottom);
        {
            // The clip keeps a long title from running into the next cell; the former clip is put
            // back before the next cell sets its own.
            Rect clip;
            port.getClipRect(clip);
            port.setClipRect(cell);
            columnViewDrawCell(port, *this, *column, cell, 0);
            port.setClipRect(clip);
        }
        left = cell.right;
        // Cells further right lie outside the update area. The flag also tells the code below that
        // no empty strip needs filling.
        if (cell.right > update.right)
        {
            cut = true;
            break;
        }
    }
    if (!cut && left < local.right)
        scheme->drawHeaderBackground(&port, URect(left, local.top, local.right, local.bottom), 0);
    return true;
}

// ----- Pointer -------------------------------------------------------------------

void UColumnView::hover(int32 x)
{
    if (!columnList) return;
    UColumn* tipColumn = nullptr;
    // A single column offers only its tip here. onMouseDown picks up the lone column itself when
    // it is pressed.
    if (columnList->countColumns() < 2)
    {
        // Columns taken out of the list send no notice: forget what the
        // last walk found.
        resizeColumn = clickColumn = nullptr;
        UColumn* only = columnList->columnAt(0);
        if (only && only->isVisible()) tipColumn = only;
    }
    else
    {
        // The former state is remembered so that the cursor is set only when it has to change.
        const bool hadEdge = resizeColumn != nullptr;
        const bool hadMovable = clickColumn && clickColumn->isMovable();
        resizeColumn = clickColumn = nullptr;
        const bool resizable = columnList->hasFlag(UColumnList::columnsResizable);
        const bool movable = columnList->hasFlag(UColumnList::columnsMovable);
        const bool sortable = columnList->hasFlag(UColumnList::sortable);
        int32 left = 0;
        for (int32 i = 0, n = columnList->countColumns(); i < n; ++i)
        {
            UColumn* column = columnList->columnAt(i);
            if (!column->isVisible()) continue;
            const int32 right = left + column->getWidth();
            if (x >= left && x < right) tipColumn = column;
            // The edge is tested before the title, so it wins near a border. For a column from 0
            // to 100 the range is 97 to 103; at 102 the pointer is over the next column but still
            // resizes this one.
            if (resizable && x >= right - kEdgeSlop && x <= right + kEdgeSlop && !column->hasFixedWidth())
            {
                resizeColumn = column;
                break;
            }
            if (x > left && x < right &&
                ((movable && column->isMovable()) || (sortable && column->isSortable())))
            {
                clickColumn = column;
                break;
            }
            if (right + kEdgeSlop > x) break;
            left = right;
        }
        const bool onMovable = clickColumn && clickColumn->isMovable();
        // A title that can only be sorted gets no cursor of its own. The number -1 is set once
        // neither an edge nor a movable title is under the pointer.
        if (resizeColumn && !hadEdge)
            setCursor(kResizeCursor);
        else if (onMovable && !hadMovable && !resizeColumn)
            setCursor(kMoveCursor);
        else if ((hadEdge && !resizeColumn) || (hadMovable && !onMovable))
            setCursor(-1);
    }
    if (!tipColumn)
    {
        setToolTip(nullptr);
        return;
    }
    // Without a tip the title stands alone. Title "Size" with tip "In bytes" gives "Size (In
    // bytes)", where the tip is translated if a translator is there and returns some text.
    if (tipColumn->getTip().isEmpty())
    {
        setToolTip(tipColumn->getTitle().text16());
        return;
    }
    const char16* tip = tipColumn->getTip().text16();
    UTranslator* translator = UTranslator::global();
    const char16* translated = translator ? translator->translate(tip) : tip;
    Veltraxon::String text(tipColumn->getTitle());
    text.append(u" (");
    text.append(translated && *translated ? translated : tip);
    text.append(u")");
    setToolTip(text.text16());
}

bool UColumnView::onMouseMove(const Point& where)
{
    // The gesture loops run event passes that can deliver moves. Hovering then would replace the
    // columns and the cursor the gesture started with.
    if (tracking & kTrackingMouseDown) return true;
    hover(where.x);
    return true;
}

bool UColumnView::onMouseEnter(const Point& where)
{
    onMouseMove(where);
    return true;
}

bool UColumnView::onMouseLeave(const Point&)
{
    if (tracking & kTrackingMouseDown) return true;
    const bool wasSet = resizeColumn || clickColumn;
    resizeColumn = clickColumn = nullptr;
    if (wasSet) setCursor(-1);
    return true;
}

bool UColumnView::onMouseDown(const Point& where)
{
    if (!columnList) return false;
    // The press may come without a move before it.
    hover(where.x);
    UWindow* window = getWindow();
    // An event pass may close the window: keep both for the gesture.
    retain();
    if (window) window->retain();
    // A local pointer is needed because an event pass may set another list in the member; the
    // release below must go to the list retained here.
    UColumnList* list = columnList;
    list->retain();
    tracking |= kTrackingMouseDown;
    if (resizeColumn)
    {
        UColumn* column = resizeColumn;
        // An event pass may take the column out of its list, so the gesture holds its own
        // reference.
        column->retain();
        if (UInputRouting::isDoubleClick())
            sizeToContent(*column);
        else
            trackWidth(*column, where);
        column->releaseRef();
    }
    else if (list->hasFlag(UColumnList::columnsMovable) || list->hasFlag(UColumnList::sortable))
    {
        UColumn* column = clickColumn;
        // Hover leaves clickColumn null in a list with one column, so the lone column is fetched
        // here if it is visible.
        if (!column && list->countColumns() == 1) column = list->visibleColumnAt(0);
        if (column)
        {
            column->retain();
            clickColumnAt(*column, where);
            column->releaseRef();
        }
    }
    // The view's own reference goes last: after that release the view may be gone, so no member
    // may be used below it.
    tracking &= ~kTrackingMouseDown;
    list->releaseRef();
    if (window) window->releaseRef();
    releaseRef();
    return true;
}

// The right bound is exclusive: with a visible part from 0 to 300, x 299 stays and x 300 scrolls.
void UColumnView::followPointer(int32 x)
{
    URect visible;
    if (!getVisibleRect(visible)) return;
    if (x < visible.left || x >= visible.right) scrollPointIntoView(Point(x, visible.top));
}

void UColumnView::announceWidth()
{
    UWindow* window = getWindow();
    {
        // The lock spans the notice and the deferred ones flushed after it. It must end before
        // updateNow, so that the window is drawn once with all changes in place.
        UWindowUpdateLock lock(window);
        columnList->changed(1);
        FDependencies::instance()->flushDeferred(nullptr);
    }
    if (window) window->updateNow(false);
}

void UColumnView::trackWidth(UColumn& column, const Point& start)
{
    const int32 startWidth = column.getWidth();
    const int32 least = std::max(column.getMinWidth(), 1);
    while (UView::getButtonState() != 0)
    {
        UTrackingPass::run();
        if (!getWindow() || columnList->positionOf(&column) < 0) break;
        Point mouse;
        getMousePosition(mouse);
        followPointer(mouse.x);
        // The width comes from the start width and the whole travel, not from the last step, so
        // the edge meets the pointer again after the limit was reached. Start width 80, least 40,
        // press at 200: pointer 150 gives 30, raised to 40, and pointer 190 gives 70.
        const int32 width = std::max(startWidth + mouse.x - start.x, least);
        if (width == column.getWidth()) continue;
        column.setWidth(width);
        announceWidth();
    }
}

void UColumnView::sizeToContent(UColumn& column)
{
    IColumnWidth* provider = columnList->getWidthProvider();
    if (!provider) return;
    const int32 margin = UScheme::getDefault()->getMetric(0);
    // The scheme's margin counts on both sides: content 90 with margin 4 gives 98, raised to the
    // column's minimum if that is larger.
    const int32 width =
        std::max(provider->getColumnWidth(column.getNumber()) + 2 * margin, column.getMinWidth());
    if (width == column.getWidth() || width < 1) return;
    column.setWidth(width);
    announceWidth();
}

void UColumnView::clickColumnAt(UColumn& column, const Point& start)
{
    // Only a sortable list has to tell a click from a drag first; otherwise a movable column goes
    // straight to dragging.
    if (columnList->hasFlag(UColumnList::sortable))
    {
        if (!columnViewWaitForDrag(*this, start))
        {
            // A new sorting column starts ascending, while a click on the present one turns the
            // direction round. The flags change before the announcement, so that its hearers read
            // the new state.
            if (column.getNumber() != columnList->getSortingColumn())
            {
                columnList->setSortingColumn(column.getNumber());
                columnList->setFlag(UColumnList::descending, false);
                columnList->announce(UColumnList::sortingChanged);
            }
            else
            {
                columnList->setFlag(UColumnList::descending, !columnList->isDescending());
                columnList->announce(UColumnList::sortingChanged | UColumnList::directionToggled);
            }
            return;
        }
    }
    if (column.isMovable()) dragColumn(column, start);
}

void UColumnView::dragColumn(UColumn& column, const Point& start)
{
    const int32 position = columnList->positionOf(&column);
    int32 left = 0, right = 0;
    if (!columnList->columnRangeByIndex(position, left, right)) return;
    URect cell(left, 0, right, getHeight());
    USprite image(this, cell, 0, &columnViewDrawDragImage, UPoint(start.x, cell.top), 0);
    // This must be set before the image is shown, as the drawing callback finds its column here.
    columnViewDrag = {this, &column};
    image.setPosition(UPoint(start.x, cell.top));
    image.show(nullptr);
    int32 moved = 0;
    while (UView::getButtonState() != 0)
    {
        UTrackingPass::run();
        // Any change of place ends the drag, since `position` and `left` describe the order at its
        // start.
        if (!getWindow() || columnList->positionOf(&column) != position) break;
        Point mouse;
        getMousePosition(mouse);
        followPointer(mouse.x);
        if (mouse.x - start.x == moved) continue;
        moved = mouse.x - start.x;
        image.moveTo(nullptr, UPoint(start.x + moved, cell.top));
    }
    image.hide(nullptr);
    columnViewDrag = {};
    // The order stays untouched during the drag and changes once at the end, provided the pointer
    // moved and the column is still where it began.
    if (moved == 0 || columnList->positionOf(&column) != position) return;
    columnList->moveColumn(position, dropPosition(*columnList, position, left, moved));
}
