// The matrix client: drawing (the full pass, single rows, the drag image)
// and input (mouse, drag-selection, keys, type-ahead, drops, messages).

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/controller/uinputrouting.h"
#include "gui/controls/ucontrol.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/uscreen.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/matrixcolumns.h"
#include "gui/views/umatrixview.h"
#include "gui/views/utrackingpass.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include <algorithm>
#include <set>

using Veltraxon::Point;
using Veltraxon::Rect;

// Global y of the row that had the focus when cell navigation left a matrix at a left or right
// stop; -1 for none. It is static so that the matrix focused next can read it: navigateCells
// writes it, onFocusIn uses it and clears it.
int32 UMatrixClient::rememberedFocusHeight = -1;

namespace
{

constexpr uint8 kMatrixKeyTab = 2;
constexpr uint8 kMatrixKeyPageUp = 15;
constexpr uint8 kMatrixKeyPageDown = 16;
// Entry i is the scheme slot colors[i] starts from. The drawing code uses the indices as 0
// background, 1 text outside the sorting column, 2 selection fill, 3 selected text, 4 plain text,
// 5 grid line, 6 second line of a raised grid, 7 focus cell, 8 stripe, so the order here must
// match.
constexpr int32 kMatrixInitialColorSlots[UMatrixClient::kColorCount] = {28, 29, 30, 31, 29, 8, 7, 24, 8};
constexpr int64 kMatrixScrollPause = 100;
// Limits the height of the drag image: 35 selected rows of height 18 still give 20 * 18 = 360.
constexpr int32 kMatrixDragImageRows = 20;

// A span of the visible columns: number, left and right edges.
struct MatrixSpan
{
    int32 number = -1;
    int32 left = 0;
    int32 right = 0;
};

// The visible columns in display order, the last stretched to `width` when
// the view stretches it.
std::vector<MatrixSpan> matrixSpans(const UMatrixView* view, int32 width)
{
    // index counts the visible columns, while number is the column's own number, which focusColumn
    // and the definition use. Spans touch without a gap: widths 80 and 50 give 0..80 and 80..130,
    // the right edge exclusive.
    std::vector<MatrixSpan> spans;
    const UColumnList* list = view->getColumnList();
    int32 x = 0, number = 0, columnWidth = 0;
    for (int32 index = 0; MatrixColumns::visibleAt(list, index, number, columnWidth); ++index)
    {
        spans.push_back({number, x, x + columnWidth});
        x += columnWidth;
    }
    // Stretching can widen the last column but not narrow it: 80..130 becomes 80..300 in a view
    // 300 wide and stays as it is in one 100 wide.
    if (!spans.empty() && view->hasStretchColumn()) spans.back().right = std::max(spans.back().right, width);
    return spans;
}

UColor matrixStandardColor(int32 index)
{
    return UColor(index);
}

void matrixLine(UDrawPort& port, const UColor& color, int32 x0, int32 y0, int32 x1, int32 y1)
{
    port.setPen(UPen(color));
    port.moveTo(Point(x0, y0));
    port.lineTo(Point(x1, y1));
}

void matrixFill(UDrawPort& port, const UColor& color, const Rect& r)
{
    port.setBrush(UBrush(color));
    port.fillRect(r);
}

// The control of a dialog that carries `tag`, depth first, as the dialog
// itself finds its buttons.
UControl* matrixControlByTag(UView* view, int32 tag)
{
    for (UView* child : view->subViews())
    {
        if (auto* control = dynamic_cast<UControl*>(child); control && control->getTag() == tag) return control;
        if (child->countSubViews() > 0)
            if (UControl* found = matrixControlByTag(child, tag)) return found;
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------- life

UMatrixClient::UMatrixClient(UMatrixView* matrix, const Rect& frame, bool typeAhead)
    : UView(frame, nullptr), owner(matrix)
{
    UScheme* scheme = UScheme::getDefault();
    for (int32 i = 0; i < kColorCount; ++i)
        colors[i] = scheme ? scheme->getColor(kMatrixInitialColorSlots[i]) : UColor();
    if (typeAhead) keySelector = new UKeySelector(this);
    rememberedFocusHeight = -1;
}

UMatrixClient::UMatrixClient() : UView()
{
    rememberedFocusHeight = -1;
}

UMatrixClient::~UMatrixClient()
{
    // The dependency ends first, so the control is not left with a pointer to a dead client. The
    // release gives back the reference that setEditControl took over.
    if (editControl)
    {
        editControl->removeDependent(this);
        removeView(editControl);
        editControl->releaseRef();
        editControl = nullptr;
    }
    if (keySelector) keySelector->release();
    keySelector = nullptr;
    // update may have posted a ResetEditControl that is still waiting; delivered later it would
    // reach a destroyed object.
    FMessenger::instance()->cancelMessages(this, nullptr);
}

bool UMatrixClient::attached(UView* parent)
{
    const bool result = UView::attached(parent);
    if (owner && getWindow())
    {
        if (UMatrixDef* definition = owner->getDefinition())
        {
            definition->viewAttached();
            definition->updateColors();
        }
        // Around and below the rows the list's own background shows.
        const UBrush background(colors[0]);
        owner->setContentBrush(&background);
        // A list takes the keyboard when nothing holds it yet; it never takes
        // it from another view or window.
        if (!UController::instance().getFocusView() && isFocusable()) getWindow()->setFocus(this);
    }
    return result;
}

bool UMatrixClient::parentMoved()
{
    if (editControl && owner && !owner->hasStyle(UMatrixView::kKeepEditControl)) setEditControl(nullptr, false, true);
    return UView::parentMoved();
}

// ---------------------------------------------------------------- geometry

URect UMatrixClient::cellRect(int32 column, int32 row) const
{
    // Column -1 stands for the whole row across the view; a column that is not visible gives a
    // rectangle of no width at x 0. Top and bottom are the scale's positions of this row and the
    // next, so the bottom is exclusive; without a row scale both are 0.
    if (!owner) return URect(0, 0, 0, 0);
    int32 top = 0, bottom = 0;
    if (UScale* scale = owner->getRowScale())
    {
        scale->getPosition(row, top);
        scale->getPosition(row + 1, bottom);
    }
    int32 left = 0, right = getWidth();
    if (column >= 0)
    {
        left = right = 0;
        for (const MatrixSpan& span : matrixSpans(owner, getWidth()))
            if (span.number == column)
            {
                left = span.left;
                right = span.right;
                break;
            }
    }
    // Cuts the cell at the end of the width the owner can show, in the client's own coordinates:
    // with 300 available and the frame's left at -50 the cut is at 350. A cell that starts beyond
    // the cut keeps its edges, else it would turn inside out.
    const int32 limit = owner->availableWidth() - getFrameRect().left;
    if (limit > left) right = std::min(right, limit);
    return URect(left, top, right, bottom);
}

bool UMatrixClient::cellAt(const Point& where, int32& column, int32& row, URect& cell)
{
    // The out parameters are written on success only, so callers start them at -1 and can pass
    // those on as "no cell". A point right of the last column or below the last row is no cell.
    if (!owner || where.y < 0 || where.x < 0) return false;
    UScale* scale = owner->getRowScale();
    int32 index = -1;
    if (!scale || scale->getCellSize() <= 0) return false;
    scale->getIndex(where.y, index);
    if (index < 0 || index >= owner->getRowCount()) return false;
    for (const MatrixSpan& span : matrixSpans(owner, getWidth()))
        if (where.x >= span.left && where.x < span.right)
        {
            column = span.number;
            row = index;
            cell = cellRect(column, row);
            return true;
        }
    return false;
}

int32 UMatrixClient::scrolledTop() const
{
    // The scroll value is ahead of the frame while its notice is pending.
    UValue* value = owner ? owner->getScrollValue(true) : nullptr;
    // Both ways give the content y at the top edge of the visible part: a frame top of -54 gives
    // 54, and so does a scroll value of 3 with step 18. A step of 0 or less counts as 1.
    if (!value) return -getFrameRect().top;
    const int32 step = owner->getStep(true);
    return value->getValue() * (step > 0 ? step : 1);
}

int32 UMatrixClient::topVisibleRow() const
{
    UScale* scale = owner ? owner->getRowScale() : nullptr;
    int32 index = 0;
    if (scale) scale->getIndex(scrolledTop(), index);
    return std::max(index, 0);
}

int32 UMatrixClient::pageRows() const
{
    const int32 height = owner ? owner->getRowHeight() : 0;
    UScrollClient* clip = owner ? owner->getClient() : nullptr;
    if (height <= 0 || !clip) return 0;
    // Whole rows only: a view 200 high with rows of 18 holds 11. A view lower than one row gives
    // 0, which callers have to guard against.
    return clip->getHeight() / height;
}

void UMatrixClient::scrollCellIntoView(int32 column, int32 row)
{
    if (!owner) return;
    URect r = cellRect(column, row);
    if (column < 0) r.right = r.left;
    UScrollClient* clip = owner->getClient();
    if (!clip) return;
    const int32 visibleTop = scrolledTop();
    const int32 visibleHeight = clip->getHeight();
    // A row below the visible part is stretched to a full view height, so the request is for a
    // page that starts with it: in a view 200 high, row 400..418 asks for 400..600. A row above
    // the top or partly visible is asked for as it is.
    if (r.top >= visibleTop + visibleHeight) r.bottom += visibleHeight - r.getHeight();
    if (column < 0) r.right = r.left + 1;
    scrollRectIntoView(r, true);
}

// ---------------------------------------------------------------- drawing

bool UMatrixClient::hasKeyFocus()
{
    return isFocusView();
}

// Paints one row in layers: stripe, selection, grid lines, then the cells. draw clears the update
// area itself and passes single as false; drawRow paints a lone row and passes true, so the row
// clears its own ground first. The owner must exist, which both callers check.
void UMatrixClient::paintRow(UDrawPort& port, int32 row, const URect& update, bool single)
{
    UMatrixDef* definition = owner->getDefinition();
    URect rowRect = cellRect(-1, row);
    rowRect.left = 0;
    rowRect.right = getWidth();
    const uint32 flags = owner->getMatrixFlags();
    const bool raised = owner->hasStyle(UMatrixView::kRaisedGrid);
    if (single) matrixFill(port, colors[0], rowRect);
    URect fill = rowRect;
    if (owner->hasStyle(UMatrixView::kHorizontalGrid))
    {
        // fill leaves out the grid lines, so stripe and selection do not run under them. A row at
        // 18..36 with a raised grid fills 19..35 and has its lines at y 18 and y 35; without the
        // raised style the fill starts at 18.
        if (raised) ++fill.top;
        --fill.bottom;
        rowRect.bottom -= 1;
    }
    if ((flags & UMatrixView::kStriped) && (row & 1)) matrixFill(port, colors[8], fill);
    const bool selected = owner->isRowSelected(row);
    if (selected && !(definition && definition->drawRowSelection(port, fill, row))) matrixFill(port, colors[2], fill);
    if (owner->hasStyle(UMatrixView::kHorizontalGrid))
    {
        if (raised) matrixLine(port, colors[5], rowRect.left, rowRect.top, rowRect.right - 1, rowRect.top);
        matrixLine(port, raised ? colors[6] : colors[5], rowRect.left, rowRect.bottom, rowRect.right - 1,
                   rowRect.bottom);
    }
    UScheme* scheme = owner->getScheme();
    const UFont listFont = scheme ? scheme->getFont(UScheme::kListFont) : UFont();
    const UColumnList* list = owner->getColumnList();
    const bool emphasize = (flags & UMatrixView::kEmphasizeSorting) && MatrixColumns::sortable(list);
    const int32 sorting = std::max(MatrixColumns::sortingColumn(list), 0);
    const bool focused = hasKeyFocus();
    // The focus cell is hidden while an editor is open. Without the keyboard focus it shows only
    // with kFocusWithoutKeyFocus, and then in another colour.
    const bool showFocus = owner->hasStyle(UMatrixView::kCellFocus) && !editControl &&
                           (focused || owner->hasStyle(UMatrixView::kFocusWithoutKeyFocus));
    for (const MatrixSpan& span : matrixSpans(owner, getWidth()))
    {
        if (span.left >= update.right) break;
        URect cell(span.left, fill.top, span.right, fill.bottom);
        if (owner->hasStyle(UMatrixView::kHorizontalGrid)) --cell.right;
        if (cell.right <= update.left) continue;
        UFont font(listFont);
        if ((flags & UMatrixView::kBoldFirstColumn) && span.number == 0) font.addStyle(1);
        if (selected)
            font.setColor(colors[3]);
        else if (emphasize && span.number != sorting)
            font.setColor(colors[1]);
        else
            font.setColor(colors[4]);
        port.setFont(font);
        if (!definition) continue;
        // A cell draws inside its own rectangle, cut further by the clip found here, so a long
        // text cannot run into the next column. The old clip is put back afterwards; otherwise the
        // next cell would be cut to this one.
        Rect clip;
        port.getClipRect(clip);
        Rect inner = cell;
        inner.bound(clip);
        port.setClipRect(inner);
        if (showFocus && row == focusRow && span.number == focusColumn)
        {
            UColor focusColor = matrixStandardColor(15);
            // A focus colour equal to the selection colour would be lost on a selected row, so a
            // standard colour takes its place.
            if (focused) focusColor = colors[7] == colors[2] ? matrixStandardColor(12) : colors[7];
            // The filled kind must be painted before drawCell, or it would hide the contents. The
            // frame goes on top, and a definition that returns true from drawFocusCell replaces
            // it.
            if (flags & UMatrixView::kFillFocusCell)
            {
                matrixFill(port, focusColor, cell);
                definition->drawCell(port, cell, span.number, row);
                definition->drawFocusCell(port, cell, span.number, row);
            }
            else
            {
                definition->drawCell(port, cell, span.number, row);
                if (!definition->drawFocusCell(port, cell, span.number, row))
                {
                    port.setPen(UPen(focusColor));
                    port.drawRect(cell);
                }
            }
        }
        else
            definition->drawCell(port, cell, span.number, row);
        port.setClipRect(clip);
    }
}

bool UMatrixClient::draw(const Rect& update)
{
    if (!owner) return UView::draw(update);
    const int32 rows = owner->getRowCount();
    // Rows may have gone since the last draw: focus row 9 with 5 rows left becomes 4, and -1 with
    // none. Toggle mode needs a focus row, so it takes the first.
    if (focusRow > rows - 1) focusRow = rows - 1;
    if ((owner->getMatrixFlags() & UMatrixView::kToggleMode) && focusRow < 0 && rows > 0) focusRow = 0;
    UMatrixDef* definition = owner->getDefinition();
    UScale* scale = owner->getRowScale();
    {
        UDrawPort port(this);
        matrixFill(port, colors[0], update);
        UScheme* scheme = owner->getScheme();
        if (scheme) port.setFont(scheme->getFont(UScheme::kListFont));
        if (definition) definition->beginDraw();
        int32 lastBottom = 0;
        for (int32 row = 0; row < rows && scale; ++row)
        {
            int32 top = 0, bottom = 0;
            scale->getPosition(row, top);
            scale->getPosition(row + 1, bottom);
            if (top >= update.bottom) break;
            lastBottom = bottom;
            // nextDrawRow is called for rows above the update area too, though they are not
            // painted, so a definition that counts along stays in step with the rows.
            if (bottom > update.top) paintRow(port, row, update, false);
            if (definition) definition->nextDrawRow();
        }
        if (definition) definition->endDraw();
        if (owner->hasStyle(UMatrixView::kVerticalGrid))
        {
            int32 gridBottom = lastBottom;
            if (rows > 0 && scale) scale->getPosition(rows, gridBottom);
            if (owner->hasStyle(UMatrixView::kGridToBottom)) gridBottom = getHeight();
            if (update.top < gridBottom)
            {
                const int32 bottom = std::min(gridBottom, int32(update.bottom));
                const bool raised = owner->hasStyle(UMatrixView::kRaisedGrid);
                if (raised && update.left == 0) matrixLine(port, colors[6], 0, update.top, 0, bottom - 1);
                const std::vector<MatrixSpan> spans = matrixSpans(owner, getWidth());
                for (size_t i = 0; i < spans.size(); ++i)
                {
                    if (i + 1 == spans.size() && owner->hasStretchColumn()) break;
                    const int32 x = spans[i].right;
                    if (x - 1 >= update.right) break;
                    // The line takes the last pixel of its column: a column 0..80 has it at x 79.
                    // A raised grid adds a second line at x 80, inside the next column.
                    matrixLine(port, colors[5], x - 1, update.top, x - 1, bottom - 1);
                    if (raised) matrixLine(port, colors[6], x, update.top, x, bottom - 1);
                }
            }
        }
    }
    return UView::draw(update);
}

void UMatrixClient::drawRow(int32 row)
{
    // A row is redrawn in one of three ways. It is only invalidated while drawing is deferred or
    // when it holds the open editor, which direct painting would cover. With kRedrawByInvalidation
    // it is invalidated and the window updated at once. Otherwise it is painted right here.
    if (!owner || !isVisible() || row < 0 || row >= owner->getRowCount()) return;
    URect area = cellRect(-1, row);
    area.left = 0;
    area.right = getWidth();
    if (isDeferredDrawing() || (editControl && row == focusRow))
    {
        invalidRect(area);
        return;
    }
    if (owner->hasStyle(UMatrixView::kRedrawByInvalidation))
    {
        invalidRect(area);
        if (UWindow* window = getWindow()) window->updateNow(false);
        return;
    }
    {
        UDrawPort port(this);
        Rect clip;
        port.getClipRect(clip);
        Rect inner = area;
        inner.bound(clip);
        port.setClipRect(inner);
        UScheme* scheme = owner->getScheme();
        if (scheme) port.setFont(scheme->getFont(UScheme::kListFont));
        paintRow(port, row, area, true);
    }
    // The row went into the window's back buffer: it reaches the screen now.
    URect visible;
    UWindow* window = getWindow();
    if (!window || !window->isAttached() || !window->hasPlatformWindow() || !getVisibleRect(visible)) return;
    Rect shown = area;
    if (!shown.bound(visible)) return;
    Point corner(shown.left, shown.top);
    toWindowCoords(corner);
    shown.offset(corner.x - shown.left, corner.y - shown.top);
    window->presentDrawn(shown);
}

bool UMatrixClient::redrawRect(const Rect& r)
{
    if (!isVisible()) return false;
    if (isDeferredDrawing()) return invalidRect(r);
    return UView::redrawRect(r);
}

// Draws the selected rows, from the top one on and without the gaps between them, into a new
// bitmap. Column 0 is drawn across the full width and the other columns are left out. Null when
// nothing is selected or the rows have no height.
UDIBitmap* UMatrixView::createDragImage()
{
    UMatrixClient* client = matrixClient;
    const int32 selected = [this]
    {
        int32 n = 0;
        for (int32 row = 0; row < rowCount; ++row)
            n += isRowSelected(row) ? 1 : 0;
        return n;
    }();
    const int32 height = getRowHeight();
    if (!client || selected == 0 || height <= 0) return nullptr;
    const int32 imageHeight = std::min(selected, kMatrixDragImageRows) * height;
    auto* bitmap = new UDIBitmap(UPoint(client->getWidth(), imageHeight), 32);
    auto* offscreen = new UOffscreen(bitmap);
    const Rect area(0, 0, client->getWidth(), imageHeight);
    // A view of its own without a parent: the port owns the offscreen and
    // copies it nowhere.
    auto* canvas = new UView(area, nullptr);
    {
        UDrawPort port(canvas, offscreen, &area, 0);
        port.setClipRect(area);
        if (UScheme* scheme = getScheme()) port.setFont(scheme->getFont(UScheme::kListFont));
        int32 y = 0;
        for (int32 row = 0; row < rowCount && y + height <= imageHeight; ++row)
        {
            if (!isRowSelected(row)) continue;
            if (definition) definition->drawCell(port, URect(0, y, client->getWidth(), y + height), 0, row);
            y += height;
        }
    }
    // The port that draws on the canvas has to leave its scope before the canvas is released.
    canvas->releaseRef();
    return bitmap;
}

// ---------------------------------------------------------------- edit control

void UMatrixClient::setEditControl(UView* control, bool focus, bool redraw)
{
    // Replaces the editor; a null control just closes it. The client takes over the caller's
    // reference: none is added here and one is released when the editor goes. The member is
    // cleared before the old view is taken out, so a call that comes back meanwhile, as to update
    // or parentMoved, finds no editor to close a second time.
    if (editControl)
    {
        UView* old = editControl;
        editControl = nullptr;
        editing = false;
        old->removeDependent(this);
        removeView(old);
        old->releaseRef();
        if (redraw) UController::instance().onIdle(0);
    }
    if (!control) return;
    editing = true;
    editControl = control;
    control->addDependent(this);
    addView(control);
    if (focus) UController::instance().setFocusView(control);
}

void UMatrixClient::update(CmObject* sender, int32 message)
{
    if (editControl && sender == editControl)
    {
        // Anything but a change of size ends the editing. The closing is posted, not done here,
        // because the control is still sending this notice and the release could destroy it in the
        // middle of its own call.
        if (message != UView::kSizeChanged)
            FMessenger::instance()->postMessage(this, new FMessage("ResetEditControl"), true);
        return;
    }
    if (owner && sender == owner->getColumnList())
    {
        if (getWindow() && isVisible())
        {
            // Changed columns move the cells, so an open editor would stand at the wrong place.
            setEditControl(nullptr, false, false);
            if (UView* parent = getParent()) parent->invalidate();
        }
        return;
    }
    UView::update(sender, message);
}

// ---------------------------------------------------------------- type-ahead

bool UMatrixClient::getCurrentItem(int32& index, void*&, Veltraxon::String& text)
{
    // With no selection row 0 counts as current. A row for which the definition gives no text
    // answers false, here and in getNextItem, and that ends the selector's walk.
    if (!owner || owner->getRowCount() <= 0) return false;
    index = std::max(owner->firstSelectedRow(), 0);
    UMatrixDef* definition = owner->getDefinition();
    return definition && definition->getRowText(index, text);
}

bool UMatrixClient::getNextItem(int32& index, void*, Veltraxon::String& text)
{
    if (!owner || owner->getRowCount() <= 0) return false;
    index = index + 1 >= owner->getRowCount() ? 0 : index + 1;
    UMatrixDef* definition = owner->getDefinition();
    return definition && definition->getRowText(index, text);
}

void UMatrixClient::selectItem(int32 index, void*)
{
    if (!owner || index < 0 || index >= owner->getRowCount()) return;
    owner->clearSelection();
    owner->scrollCellIntoView(focusColumn, index);
    owner->selectRow(index);
}

// ---------------------------------------------------------------- mouse

void UMatrixClient::closeWindow(int32 tag)
{
    // Callers send tag 1 for Return and a double click, -1 for Escape. A modal dialog gets it as a
    // press of the button with that tag, a popup is closed whatever the tag, and other windows
    // stay open.
    UWindow* window = getWindow();
    if (!window) return;
    if (window->isA("UModalDialog"))
    {
        UWindow* dialog = window;
        UControl* button = matrixControlByTag(dialog, tag);
        // The press may close the dialog and destroy the button with its value, so the value is
        // held until both changes are through.
        if (UValue* pressed = button ? button->getValue() : nullptr)
        {
            // As a click on the button: up to its maximum and back.
            pressed->retain();
            pressed->editValue(pressed->getMax());
            pressed->setValue(pressed->getMin());
            pressed->releaseRef();
        }
        else
        {
            auto* value = new UValue;
            value->setTag(tag);
            value->setValue(1);
            dialog->update(value, UValue::kChanged);
            value->releaseRef();
        }
    }
    else if (window->getNativeKind() == UWindow::NativeKind::kPopup)
        UWindow::deferClose(window);
}

void UMatrixClient::moveFocusCell(int32 column, int32 row)
{
    // Both members change before the redraws, since paintRow compares with them: the old row loses
    // its focus cell and the new one gains it. Within one row a single redraw does both. Asking
    // canFocusCell is left to the callers.
    const int32 oldRow = focusRow;
    focusColumn = column;
    focusRow = row;
    if (oldRow >= 0 && oldRow != row) owner->redrawRow(oldRow);
    owner->redrawRow(row);
}

// Follows the mouse until the button is up or the view has left its window, and returns the last
// row reached. The first round applies the click: shift selects from the anchor to the row, keep
// leaves the selection alone, else the row becomes the whole selection and the anchor. Later
// rounds fit the selection to the row under the mouse; with single selection it just moves along.
int32 UMatrixClient::trackSelection(int32 clicked, bool shift, bool keep)
{
    UMatrixView* view = owner;
    const bool single = view->hasStyle(UMatrixView::kSingleSelection);
    view->tracking = true;
    // Rows of a shift range that were selected before the click survive when the drag shrinks the
    // range. With anchor 2, row 4 selected and a shift click on 6, dragging back to 3 deselects 5
    // and 6 but leaves 4.
    std::set<int32> preselected;
    int32 previous = -1;
    int32 current = clicked;
    bool first = true;
    // Code run during the tracking pass may drop this view, so it holds itself until the loop is
    // over.
    retain();
    while (true)
    {
        int64 due = 0;
        {
            UMatrixView::UpdateLock lock(view);
            if (current != previous && !first)
            {
                // After a scroll the next round waits 100 ms, or a drag would run through the list
                // at full speed. The first round does not scroll, so a click on a half visible row
                // leaves it in place.
                const int32 topBefore = scrolledTop();
                view->scrollCellIntoView(-1, current);
                if (scrolledTop() != topBefore) due = UController::getSystemTime() + kMatrixScrollPause;
            }
            if (single)
            {
                if (!view->isRowSelected(current))
                {
                    if (first)
                        view->clearSelection();
                    else
                        view->deselectRow(previous);
                    view->selectRow(current);
                }
            }
            else if (first)
            {
                if (shift && anchorRow >= 0)
                {
                    const int32 low = std::min(anchorRow, current), high = std::max(anchorRow, current);
                    for (int32 row = 0; row < view->getRowCount(); ++row)
                    {
                        const bool inside = row >= low && row <= high;
                        if (inside && view->isRowSelected(row))
                            preselected.insert(row);
                        else if (inside)
                            view->selectRow(row);
                        else if (view->isRowSelected(row))
                            view->deselectRow(row);
                    }
                }
                else if (!keep)
                {
                    view->clearSelection();
                    view->selectRow(current);
                    anchorRow = current;
                }
            }
            else if (current != previous)
            {
                // Only rows between the last position and this one can change. With anchor 5, a
                // move from 8 to 3 visits 3..8, selects 3..5 and deselects 6..8.
                const int32 low = std::min(anchorRow, current), high = std::max(anchorRow, current);
                for (int32 row = std::min(previous, current); row <= std::max(previous, current); ++row)
                {
                    if (row >= low && row <= high)
                    {
                        if (!view->isRowSelected(row)) view->selectRow(row);
                    }
                    else if (!preselected.count(row) && view->isRowSelected(row))
                        view->deselectRow(row);
                }
            }
        }
        first = false;
        previous = current;
        // At least one pass runs, and more until the pause is over. The break leaves just this
        // inner loop, so the same test follows once more for the outer one.
        do
        {
            if (!UTrackingPass::isMouseDown() || !getWindow()) break;
            UTrackingPass::run();
        } while (UController::getSystemTime() < due);
        if (!UTrackingPass::isMouseDown() || !getWindow()) break;
        Point mouse;
        getMousePosition(mouse);
        int32 column = -1, row = -1;
        URect cell;
        // Above or below the client the first or last row is taken, and the next round scrolls it
        // into view. Beside the columns the last row found stays current.
        if (cellAt(mouse, column, row, cell)) current = row;
        else if (mouse.y >= getHeight() && view->getRowCount() > 0)
            current = view->getRowCount() - 1;
        else if (mouse.y < 0 && view->getRowCount() > 0)
            current = 0;
    }
    view->tracking = false;
    release();
    return current;
}

bool UMatrixClient::onMouseDown(const Point& where)
{
    // A click the base class uses, such as one in the open editor, goes no further and does not
    // close that editor.
    if (UView::onMouseDown(where)) return true;
    if (!owner || !owner->isEnabled() || !isEnabled()) return true;
    UMatrixDef* definition = owner->getDefinition();
    int32 column = -1, row = -1;
    URect cell;
    if (!cellAt(where, column, row, cell))
    {
        setEditControl(nullptr, false, true);
        bool handled = false;
        if (definition)
        {
            definition->rowTouched(-1, -1, false);
            handled = definition->cellClicked(URect(0, 0, 0, 0), -1, -1, false);
        }
        if (!handled && owner->hasStyle(UMatrixView::kClickOutsideDeselects) &&
            !owner->hasStyle(UMatrixView::kKeepSelection))
            owner->deselectAll();
        return false;
    }
    if (definition) definition->rowTouched(row, column, true);
    // The old editor must be gone before cellClicked below, which may open a new one.
    setEditControl(nullptr, false, true);
    UController& controller = UController::instance();
    const int32 modifiers = controller.getModifiers();
    const bool shift = (modifiers & UController::kShift) != 0;
    const bool command = (modifiers & UController::kCommand) != 0;
    const uint32 flags = owner->getMatrixFlags();
    const bool single = owner->hasStyle(UMatrixView::kSingleSelection);
    bool collapse = false;
    int32 mouseRow = row;
    const int32 locked = owner->getLockedRow();
    if (owner->hasStyle(UMatrixView::kRowSelection) && (locked < 0 || locked == row))
    {
        const bool rightClick = (controller.getClickButtons() & 4) != 0 || (modifiers & UController::kControl);
        // On a row that is already selected, keep saves a selection of several rows from being
        // reduced by the click, so that what follows, such as a context menu, finds it whole.
        const bool keep = owner->isRowSelected(row) &&
                          (owner->hasStyle(UMatrixView::kClickOutsideDeselects) || rightClick);
        if (owner->hasStyle(UMatrixView::kClickSelects) && !shift && !command)
        {
            if (keep)
            {
                int32 count = 0;
                // Counting stops at 2, since it matters only whether another row is selected as
                // well. The reduction to the clicked row waits until cellClicked has declined the
                // click.
                for (int32 r = 0; r < owner->getRowCount() && count < 2; ++r)
                    count += owner->isRowSelected(r) ? 1 : 0;
                collapse = count >= 2;
            }
            else
                owner->setSelectedRow(row);
        }
        else if (command && !(flags & UMatrixView::kToggleMode))
        {
            if (owner->isRowSelected(row))
                owner->deselectRow(row);
            else
            {
                if (single) owner->clearSelection();
                owner->selectRow(row);
            }
        }
        else if (flags & UMatrixView::kToggleMode)
        {
            if (owner->isRowSelected(row))
                owner->deselectRow(row);
            else
            {
                if (single || (!command && (flags & UMatrixView::kToggleReplaces))) owner->clearSelection();
                owner->selectRow(row);
            }
        }
        else
            mouseRow = trackSelection(row, shift, keep);
        // A drag that ended on another row, or a click with shift or command, concerns the
        // selection alone: no dialog closing, focus change or cellClicked follows.
        if (mouseRow != row || shift || command) return true;
    }
    else if (owner->hasStyle(UMatrixView::kCellFocus))
    {
        if (column != focusColumn || row != focusRow)
        {
            if (!definition || !definition->canFocusCell(column, row)) return true;
            moveFocusCell(column, row);
        }
    }
    if (owner->hasStyle(UMatrixView::kDialogKeys) && UInputRouting::isDoubleClick())
    {
        closeWindow(1);
        return true;
    }
    const bool columnChanged = focusColumn != column;
    focusColumn = column;
    focusRow = row;
    if (columnChanged) owner->redrawRow(row);
    if (definition && definition->cellClicked(cell, column, row, false))
    {
        // An editor that cellClicked has just put up did not exist at the first
        // UView::onMouseDown; this second call offers it the same click.
        UView::onMouseDown(where);
        return true;
    }
    if (collapse) owner->setSelectedRow(row);
    return false;
}

bool UMatrixClient::onMouseMove(const Point& where)
{
    if (!owner || UView::getButtonState() != 0 || !owner->isEnabled()) return false;
    int32 column = -1, row = -1;
    URect cell;
    UMatrixDef* definition = owner->getDefinition();
    if (definition && cellAt(where, column, row, cell)) return definition->mouseOverCell(column, row);
    return false;
}

// ---------------------------------------------------------------- keys

bool UMatrixClient::onKeyUp(const UKeyCode& key)
{
    return owner ? owner->onKeyUp(key) : false;
}

// Moves the row selection by a key. True means the key is used up even if nothing moved, as with
// Up on row 0; false, from Left or Right at a stop or an unknown key, lets onKeyDown pass it to
// the owner.
bool UMatrixClient::navigateRows(uint8 virtualKey, bool shift)
{
    UMatrixView* view = owner;
    const int32 rows = view->getRowCount();
    const int32 firstSelected = view->firstSelectedRow();
    const int32 lastSelected = view->lastSelectedRow();
    int32 target = focusRow >= 0 ? focusRow : std::max(firstSelected, 0);
    switch (virtualKey)
    {
    case UKeyCode::kEnd:
        target = rows - 1;
        if (view->isRowSelected(target) && !shift) return true;
        break;
    case UKeyCode::kHome:
        target = 0;
        if (view->isRowSelected(target) && !shift) return true;
        break;
    case UKeyCode::kUp:
        // The step starts from the end of the selection away from the anchor. With rows 3..6
        // selected, Up goes to 5 and Down to 7 when the anchor is 3, but to 2 and 4 when it is 6.
        // Without a selection both go to row 0.
        target = firstSelected < 0 ? 0 : (anchorRow == firstSelected ? lastSelected : firstSelected) - 1;
        break;
    case UKeyCode::kDown:
        target = firstSelected < 0 ? 0 : (anchorRow == firstSelected ? lastSelected : firstSelected) + 1;
        break;
    case kMatrixKeyPageUp:
    case kMatrixKeyPageDown:
    {
        const int32 page = pageRows();
        if (page <= 0 || view->getRowHeight() <= 0) return true;
        const int32 top = topVisibleRow();
        // With row 20 on top and 11 rows a page, Page Up goes to 10, so that 10..20 fill the view
        // and the old top row stays in sight. Page Down goes to 31, the first row after 20..30.
        target = virtualKey == kMatrixKeyPageUp ? std::max(top - page + 1, 0) : std::min(top + page, rows - 1);
        break;
    }
    case UKeyCode::kLeft:
    case UKeyCode::kRight:
    {
        const std::vector<MatrixSpan> spans = matrixSpans(view, getWidth());
        if (spans.empty()) return true;
        // Left and Right move just the focus column here and wrap around at the ends unless a stop
        // style is set. An index below 0, for a column that is not visible, leads to the last
        // column or the first.
        int32 index = MatrixColumns::visibleIndexOf(view->getColumnList(), focusColumn);
        const int32 last = int32(spans.size()) - 1;
        const uint32 flags = view->getMatrixFlags();
        if (virtualKey == UKeyCode::kLeft)
        {
            if (index <= 0 && (flags & UMatrixView::kLeftStops)) return false;
            index = index <= 0 ? last : index - 1;
        }
        else
        {
            if (index >= last && (flags & UMatrixView::kRightStops)) return false;
            index = index >= last || index < 0 ? 0 : index + 1;
        }
        focusColumn = spans[size_t(index)].number;
        if (UMatrixDef* definition = view->getDefinition()) definition->canFocusCell(focusColumn, target);
        if (target >= 0 && target < rows) view->redrawRow(target);
        return true;
    }
    default:
        return false;
    }
    if (target < 0 || target >= rows) return true;
    UMatrixDef* definition = view->getDefinition();
    UMatrixView::UpdateLock lock(view);
    if (target != focusRow && definition) definition->rowTouched(target, -1, false);
    if (!view->isRowSelected(target) && definition) definition->rowWillBeSelected(target);
    if (shift && !view->hasStyle(UMatrixView::kSingleSelection))
    {
        // Shift selects exactly the rows from the anchor to the target and leaves the anchor in
        // place, so a later step can shrink the range again. Without an anchor the target is
        // simply added.
        if (anchorRow < 0)
            view->selectRow(target);
        else
        {
            const int32 low = std::min(anchorRow, target), high = std::max(anchorRow, target);
            for (int32 row = 0; row < rows; ++row)
            {
                const bool inside = row >= low && row <= high;
                if (inside && !view->isRowSelected(row))
                    view->selectRow(row);
                else if (!inside && view->isRowSelected(row))
                    view->deselectRow(row);
            }
        }
    }
    else
    {
        view->clearSelection();
        view->selectRow(target);
        anchorRow = target;
    }
    focusRow = target;
    scrollCellIntoView(focusColumn, target);
    return true;
}

// Moves the focus cell and passes over cells the definition refuses: the step is repeated in the
// same direction until a cell accepts or the position no longer changes. The selection is left
// alone. False, at a stop or in a matrix without cells, hands the key on.
bool UMatrixClient::navigateCells(uint8 virtualKey)
{
    UMatrixView* view = owner;
    const int32 rows = view->getRowCount();
    const std::vector<MatrixSpan> spans = matrixSpans(view, getWidth());
    if (rows <= 0 || spans.empty()) return false;
    const int32 lastColumn = int32(spans.size()) - 1;
    const uint32 flags = view->getMatrixFlags();
    UMatrixDef* definition = view->getDefinition();
    auto step = [&](int32& index, int32& row) -> bool
    {
        switch (virtualKey)
        {
        case UKeyCode::kHome: row = 0; return true;
        case UKeyCode::kEnd: row = rows - 1; return true;
        case UKeyCode::kUp: --row; return true;
        case UKeyCode::kDown: ++row; return true;
        case kMatrixKeyPageUp: row -= std::max(pageRows(), 1); return true;
        case kMatrixKeyPageDown: row += std::max(pageRows(), 1); return true;
        case UKeyCode::kLeft:
            if (index > 0) --index;
            else if (!(flags & UMatrixView::kLeftStops) && row > 0 && lastColumn >= 1)
            {
                index = lastColumn;
                --row;
            }
            return true;
        case UKeyCode::kRight:
            if (index < lastColumn) ++index;
            else if (!(flags & UMatrixView::kRightStops) && row < rows - 1 && lastColumn >= 1)
            {
                index = 0;
                ++row;
            }
            return true;
        default: return false;
        }
    };
    int32 index = std::max(MatrixColumns::visibleIndexOf(view->getColumnList(), focusColumn), 0);
    int32 row = std::max(focusRow, 0);
    // At a stop the focused row's height is left behind in global coordinates and the key is
    // passed on. If another matrix then gets the focus, its onFocusIn can pick the row at the same
    // height.
    if ((virtualKey == UKeyCode::kLeft && index == 0 && (flags & UMatrixView::kLeftStops)) ||
        (virtualKey == UKeyCode::kRight && index == lastColumn && (flags & UMatrixView::kRightStops)))
    {
        const URect r = cellRect(focusColumn, std::max(focusRow, 0));
        Point top(0, r.top);
        localToGlobal(top);
        rememberedFocusHeight = top.y;
        return false;
    }
    int32 lastIndex = index, lastRow = row;
    for (int32 guard = 0; guard < rows * int32(spans.size()) + 1; ++guard)
    {
        if (!step(index, row)) return false;
        // Steps may overshoot and are cut here: Page Down by 11 from row 95 of 100 gives 106 and
        // so 99. A position that is still the last one tried means the edge is reached.
        row = std::clamp(row, 0, rows - 1);
        index = std::clamp(index, 0, lastColumn);
        if (index == lastIndex && row == lastRow) return true;
        const int32 number = spans[size_t(index)].number;
        if (number == focusColumn && row == focusRow) return true;
        if (!definition || definition->canFocusCell(number, row))
        {
            moveFocusCell(number, row);
            scrollCellIntoView(number, row);
            return true;
        }
        lastIndex = index;
        lastRow = row;
        if (virtualKey == UKeyCode::kHome || virtualKey == UKeyCode::kEnd) return true;
    }
    return true;
}

// Closes the editor, takes the focus back and offers cell after cell to cellClicked until one
// accepts. Up, Down and the page keys keep the column; other keys go sideways, forwards or with
// shift backwards, and on to the neighbouring row at the end. The key counts as used even when no
// cell accepts.
bool UMatrixClient::navigateEditing(uint8 virtualKey, bool shift)
{
    UMatrixView* view = owner;
    const int32 rows = view->getRowCount();
    const std::vector<MatrixSpan> spans = matrixSpans(view, getWidth());
    setEditControl(nullptr, false, true);
    UController::instance().setFocusView(this);
    if (rows <= 0 || spans.empty()) return true;
    UMatrixDef* definition = view->getDefinition();
    const int32 startColumn = focusColumn, startRow = focusRow;
    int32 index = std::max(MatrixColumns::visibleIndexOf(view->getColumnList(), focusColumn), 0);
    int32 row = std::max(focusRow, 0);
    const int32 lastColumn = int32(spans.size()) - 1;
    for (int32 guard = 0; guard < rows * int32(spans.size()) + 1; ++guard)
    {
        int32 nextIndex = index, nextRow = row;
        if (virtualKey == UKeyCode::kUp)
            nextRow = std::max(row - 1, 0);
        else if (virtualKey == UKeyCode::kDown)
            nextRow = std::min(row + 1, rows - 1);
        else if (virtualKey == kMatrixKeyPageUp)
            nextRow = std::max(row - std::max(pageRows(), 1), 0);
        else if (virtualKey == kMatrixKeyPageDown)
            nextRow = std::min(row + std::max(pageRows(), 1), rows - 1);
        else if (!shift)
        {
            if (index < lastColumn)
                ++nextIndex;
            else if (row < rows - 1)
            {
                nextIndex = 0;
                ++nextRow;
            }
        }
        else
        {
            if (index > 0)
                --nextIndex;
            else if (row > 0)
            {
                nextIndex = lastColumn;
                --nextRow;
            }
        }
        if (nextIndex == index && nextRow == row) break;
        index = nextIndex;
        const int32 number = spans[size_t(index)].number;
        focusColumn = number;
        if (nextRow != row)
        {
            // In a matrix that selects rows the selection follows the step. For cell focus
            // focusRow is set before the redraws, which compare with it.
            if (view->hasStyle(UMatrixView::kRowSelection))
            {
                view->deselectRow(row);
                view->selectRow(nextRow);
            }
            else if (view->hasStyle(UMatrixView::kCellFocus))
            {
                focusRow = nextRow;
                view->redrawRow(row);
                view->redrawRow(nextRow);
            }
        }
        row = nextRow;
        focusRow = row;
        scrollCellIntoView(number, row);
        if (definition && definition->cellClicked(cellRect(number, row), number, row, true)) return true;
    }
    focusColumn = startColumn;
    focusRow = startRow;
    return true;
}

bool UMatrixClient::handleNavigation(const UKeyCode& key)
{
    const uint8 k = key.virtualKey;
    const bool shift = (key.modifiers & UKeyCode::kShift) != 0;
    // While an editor is open Left and Right are not navigation, so they stay free for its text. A
    // modifier other than shift rules navigation out.
    const bool navigation = k == kMatrixKeyTab || k == UKeyCode::kUp || k == UKeyCode::kDown ||
                            k == kMatrixKeyPageUp || k == kMatrixKeyPageDown || k == UKeyCode::kHome ||
                            k == UKeyCode::kEnd || (!editControl && (k == UKeyCode::kLeft || k == UKeyCode::kRight));
    if (!navigation || (key.modifiers & ~UKeyCode::kShift)) return false;
    if (editControl) return navigateEditing(k, shift);
    const bool toggle = (owner->getMatrixFlags() & UMatrixView::kToggleMode) != 0;
    if (owner->hasStyle(UMatrixView::kRowSelection) && !toggle)
    {
        // Tab moves between cells only while editing; otherwise it is declined and goes on to the
        // owner.
        if (k == kMatrixKeyTab) return false;
        return navigateRows(k, shift);
    }
    if ((owner->hasStyle(UMatrixView::kCellFocus) || toggle) && k != kMatrixKeyTab) return navigateCells(k);
    return false;
}

bool UMatrixClient::onKeyDown(const UKeyCode& key)
{
    if (!owner) return UView::onKeyDown(key);
    UMatrixDef* definition = owner->getDefinition();
    // The order matters: the definition can take a key before anything else, then type-ahead, for
    // which a plain space is text. Command-space carries a modifier, which the selector declines,
    // so it still reaches the toggle below.
    if (definition && definition->keyDown(key)) return true;
    if (keySelector && owner->hasStyle(UMatrixView::kTypeAhead) && keySelector->onKey(key)) return true;
    const uint8 k = key.virtualKey;
    const uint32 flags = owner->getMatrixFlags();
    if (k == UKeyCode::kReturn || k == UKeyCode::kEnter)
    {
        if (owner->hasStyle(UMatrixView::kDialogKeys))
        {
            closeWindow(1);
            return true;
        }
        // The definition's answer is final here: a Return it declines is not passed to the owner.
        if (owner->hasStyle(UMatrixView::kCellFocus) && focusRow >= 0 && focusRow < owner->getRowCount() &&
            focusColumn >= 0 && definition)
            return definition->cellClicked(cellRect(focusColumn, focusRow), focusColumn, focusRow, true);
    }
    if (k == UKeyCode::kSpace && key.modifiers == UKeyCode::kCommand && (flags & UMatrixView::kToggleMode))
    {
        if (focusRow >= 0 && focusRow < owner->getRowCount())
        {
            if (owner->isRowSelected(focusRow))
                owner->deselectRow(focusRow);
            else
            {
                if (owner->hasStyle(UMatrixView::kSingleSelection) || (flags & UMatrixView::kToggleReplaces))
                {
                    // keep holds the row over the loop, so the right one is selected below even if
                    // a deselection moves focusRow.
                    const int32 keep = focusRow;
                    for (int32 row = 0; row < owner->getRowCount(); ++row)
                        if (row != keep && owner->isRowSelected(row)) owner->deselectRow(row);
                    focusRow = keep;
                }
                owner->selectRow(focusRow);
            }
            scrollCellIntoView(focusColumn, focusRow);
        }
        return true;
    }
    if (k == UKeyCode::kEscape && owner->hasStyle(UMatrixView::kDialogKeys))
    {
        closeWindow(-1);
        return true;
    }
    if (handleNavigation(key)) return true;
    return owner->onKeyDown(key);
}

// Picks a row when the keyboard comes in. A height remembered from another matrix is used if this
// one has a stop style too; toggle mode falls back to row 0; otherwise the focus row stays. A
// height below the last row gives the last one.
void UMatrixClient::onFocusIn()
{
    if (!owner) return;
    setEditControl(nullptr, false, true);
    const uint32 flags = owner->getMatrixFlags();
    int32 candidate = -1;
    if (rememberedFocusHeight >= 0 && (flags & (UMatrixView::kLeftStops | UMatrixView::kRightStops)))
    {
        Point at(0, rememberedFocusHeight);
        globalToLocal(at);
        if (UScale* scale = owner->getRowScale()) scale->getIndex(at.y, candidate);
        rememberedFocusHeight = -1;
    }
    const bool toggle = (flags & UMatrixView::kToggleMode) != 0;
    if (toggle && candidate < 0 && owner->getRowCount() > 0) candidate = 0;
    if (candidate < 0) return;
    candidate = std::min(candidate, owner->getRowCount() - 1);
    if (candidate < 0) return;
    if (owner->hasStyle(UMatrixView::kRowSelection) && !toggle && !owner->isRowSelected(candidate))
    {
        if (UMatrixDef* definition = owner->getDefinition()) definition->rowWillBeSelected(candidate);
        owner->setSelectedRow(candidate);
    }
    focusRow = candidate;
    scrollCellIntoView(focusColumn, candidate);
    owner->redrawRow(candidate);
}

void UMatrixClient::drawFocus(bool focused)
{
    if (owner && owner->hasStyle(UMatrixView::kCellFocus))
    {
        // The focus shows in the cell itself, so repainting the row is enough: paintRow asks
        // hasKeyFocus, and the argument is not needed.
        if (focusRow >= 0 && !editControl) drawRow(focusRow);
        return;
    }
    UView::drawFocus(focused);
}

// ---------------------------------------------------------------- drops

bool UMatrixClient::onDragEnter(const Point& where, UDragPack* drag)
{
    if (!owner || !owner->hasStyle(UMatrixView::kDropTarget)) return false;
    int32 column = -1, row = -1;
    URect cell;
    if (!cellAt(where, column, row, cell)) column = row = -1;
    UMatrixDef* definition = owner->getDefinition();
    // The answer is kept and serves onDragOver until the next entry, without asking again as the
    // mouse moves. A point on no cell is offered as -1, -1.
    dropAccepted = definition && definition->acceptsDrop(drag, column, row);
    return dropAccepted;
}

bool UMatrixClient::onDragOver(const Point&, UDragPack*)
{
    return owner && owner->hasStyle(UMatrixView::kDropTarget) && dropAccepted;
}

int32 UMatrixClient::onDrop(const Point& where, UDragPack* drag)
{
    if (!owner || !owner->hasStyle(UMatrixView::kDropTarget)) return 0;
    int32 column = -1, row = -1;
    URect cell;
    if (!cellAt(where, column, row, cell)) column = row = -1;
    UMatrixDef* definition = owner->getDefinition();
    return definition && definition->drop(drag, column, row) ? 1 : 0;
}

// ---------------------------------------------------------------- messages

bool UMatrixClient::notify(FMessage& message)
{
    if (message.isMessage("ResetEditControl"))
    {
        setEditControl(nullptr, true, true);
        return true;
    }
    if (message.isMessage("RequestFocus"))
    {
        UController::instance().setFocusView(this);
        return true;
    }
    UMatrixDef* definition = owner ? owner->getDefinition() : nullptr;
    if (message.isMessage("ContextMenu"))
    {
        CmObject* where = message.getObject("Where");
        if (!definition || !where || !where->isA("UPoint")) return false;
        const Point point = *static_cast<UPoint*>(where);
        int32 column = -1, row = -1;
        URect cell;
        if (!cellAt(point, column, row, cell)) return false;
        // The definition gets the same message with the cell added. CellPoint is measured from the
        // cell's corner: a click at 130,40 in a cell that starts at 100,36 gives 30,4.
        message.setInt("Column", column);
        message.setInt("Row", row);
        message.setObject("CellPoint", new UPoint(point.x - cell.left, point.y - cell.top), 1);
        message.setObject("CellRect", new URect(cell), 1);
        return definition->notify(message);
    }
    if (message.isMessage("MenuSelect")) return definition && definition->notify(message);
    if (message.isMessage("Interpret"))
    {
        CmObject* object = message.getObject("Action");
        if (!object || !object->isA("GAction")) return false;
        auto* action = static_cast<GAction*>(object);
        // Navigate actions become key strokes for onKeyDown, so they obey the same styles and
        // order as the keyboard. Toggle Selection becomes command-space, which flips the focus row
        // in toggle mode.
        if (!(action->getCategory() == "Navigate")) return false;
        const FString& name = action->getName();
        UKeyCode key;
        if (name == "Left")
            key = UKeyCode(0, UKeyCode::kLeft, 0);
        else if (name == "Right")
            key = UKeyCode(0, UKeyCode::kRight, 0);
        else if (name == "Up")
            key = UKeyCode(0, UKeyCode::kUp, 0);
        else if (name == "Down")
            key = UKeyCode(0, UKeyCode::kDown, 0);
        else if (name == "Toggle Selection")
            key = UKeyCode(u' ', UKeyCode::kSpace, UKeyCode::kCommand);
        else
            return false;
        return onKeyDown(key);
    }
    return UView::notify(message);
}
