/*
 * Shows a scrolling list of rows and columns whose content and colours are supplied by a
 * definition object. The view holds the row count, the selection bits, the column list and the row
 * scale, while a client view inside it draws the cells and keeps the focus and anchor rows.
 * Changes to columns, scale, row count or size all lead through computeClientRect, which sizes the
 * client before scroll bars and drawing follow. Selection changes end in selectRow and
 * deselectRow, which tell the definition and, unless it owns the selection, redraw the row. A
 * companion view adds menu items that select all rows or none.
 */
#include "gui/views/umatrixview.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/strings/utranslator.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/menus/umenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utextedit.h"
#include "gui/views/matrixcolumns.h"
#include "gui/views/ucolumnview.h"
#include "gui/views/uscrollbar.h"
#include "gui/views/uwindow.h"

#include <algorithm>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// The bits the scroll view reads itself; bit 7 and bits 19 and up are the
// matrix's own.
constexpr uint64 kMatrixScrollViewBits = 0x7FF7F;

// Gives getColor something to return by reference when there is no real colour. The object is
// shared, so a write to it reaches no view and later failed lookups read back the last value
// written.
UColor& matrixScratchColor()
{
    static UColor scratch;
    return scratch;
}

} // namespace

// ---------------------------------------------------------------- definition

UColor& UMatrixDef::getColor(int32 index)
{
    // Colours live in the client, so a definition without a view has none of its own. An index
    // outside 0 to kColorCount - 1 falls back to the scratch colour as well.
    UMatrixClient* client = view ? view->getMatrixClient() : nullptr;
    if (!client || index < 0 || index >= UMatrixClient::kColorCount) return matrixScratchColor();
    return client->getColor(index);
}

void UMatrixDef::setColor(int32 index, const UColor& color)
{
    getColor(index) = color;
}

// A null name, a missing default scheme or a name the scheme doesn't know leaves the colour as it
// was.
void UMatrixDef::setColorByName(int32 index, const char* name)
{
    UColor found;
    if (UScheme* scheme = UScheme::getDefault(); scheme && name && scheme->findColor(name, found))
        setColor(index, found);
}

int32 UMatrixDef::getTextWidth(const char16* text, bool bold)
{
    UScheme* scheme = view ? view->getScheme() : nullptr;
    if (!scheme || !text) return 0;
    // The font is copied so that adding the bold style doesn't alter the scheme's own list font.
    UFont font(scheme->getFont(UScheme::kListFont));
    if (bold) font.addStyle(1);
    return font.getStringWidth(text);
}

// ---------------------------------------------------------------- update lock

UMatrixView::UpdateLock::UpdateLock(UView* view) : window(view->isAttached() ? view->getWindow() : nullptr)
{
    if (!window) return;
    wasLocked = window->isUpdateLocked();
    window->setUpdateLocked(true);
}

UMatrixView::UpdateLock::~UpdateLock()
{
    // An inner lock leaves everything to the outer one; the lock that found the window unlocked
    // releases it and flushes the updates that piled up.
    if (!window || wasLocked) return;
    window->setUpdateLocked(false);
    window->updateNow(false);
}

// ---------------------------------------------------------------- view

UMatrixView::UMatrixView(const URect& frameRect, uint64 style, UMatrixDef* def, UColumnList* list,
                         int32 headerHeight, uint32 flagBits)
    : UScrollView(frameRect, nullptr, (style & kMatrixScrollViewBits) | ((style & kHeader) ? kHeaderScrolls : 0),
                  headerHeight),
      matrixFlags(flagBits),
      matrixStyle(style)
{
    columns = list ? list : MatrixColumns::makeDefault();
    columns->addDependent(this);
    rowScale = new UScale(1.0, 0.0, 1.0);
    UScheme* scheme = getScheme();
    const int32 unit = scheme ? scheme->getMetric(UScheme::kListRowHeight) : 16;
    rowScale->setCellSize(unit);
    rowScale->addDependent(this);
    const int32 width = std::max(MatrixColumns::totalVisibleWidth(columns), availableWidth());
    matrixClient = new UMatrixClient(this, Rect(0, 0, width, 100), hasStyle(kTypeAhead));
    setContentView(matrixClient);
    // The step is kept at 1 or more even if the scheme reports a row height of 0; setRowHeight
    // does the same.
    setSteps(-1, std::max(unit, 1));
    if (matrixStyle & kGridToBottom) matrixStyle |= kVerticalGrid;
    matrixClient->setWantsFocus(hasStyle(kRowSelection | kCellFocus));
    // The parameter is asked here because the member definition is not set until the end of the
    // constructor.
    if (hasStyle(kCellFocus) && def && def->canFocusCell(0, 0))
    {
        matrixClient->focusColumn = 0;
        matrixClient->focusRow = 0;
    }
    if (hasStyle(kHeader))
    {
        int32 height = headerHeight;
        // A negative header height asks for the scheme's own height, or 16 without a scheme.
        if (height < 0) height = scheme ? scheme->getMetric(UScheme::kColumnHeaderHeight) : 16;
        auto* header = new UColumnView(Rect(0, 0, frameRect.getWidth(), height), columns, matrixClient);
        // The child list takes over the new header's reference.
        setHeaderView(header);
    }
    // Sizing waits until the header is in place, since computeClientRect subtracts the header's
    // height.
    updateClientSize();
    updateScrollBars();
    // The definition is attached last, so the columns, scale, client and header already exist for
    // whatever it asks of its view.
    setDefinition(def);
}

UMatrixView::~UMatrixView()
{
    if (definition)
    {
        // The back pointer is cleared before the release because others may still hold the
        // definition, which must not reach a destroyed view.
        definition->setView(nullptr);
        definition->release();
        definition = nullptr;
    }
    if (rowScale)
    {
        rowScale->removeDependent(this);
        rowScale->release();
    }
    rowScale = nullptr;
    if (columns)
    {
        columns->removeDependent(this);
        columns->release();
        columns = nullptr;
    }
    // Messages still queued for this view would otherwise be delivered to a destroyed object.
    FMessenger::instance()->cancelMessages(this, nullptr);
}

UScheme* UMatrixView::getScheme() const
{
    return UScheme::current();
}

int16 UMatrixView::getColumnCount() const
{
    return int16(MatrixColumns::count(columns));
}

int32 UMatrixView::getRowHeight() const
{
    return rowScale ? rowScale->getCellSize() : 0;
}

void UMatrixView::setRowHeight(int32 height)
{
    if (!rowScale) return;
    rowScale->setCellSize(height);
    setSteps(-1, std::max(height, 1));
    updateClientSize();
    updateScrollBars();
    if (matrixClient) matrixClient->invalidate();
}

// Shares the scale with the caller: the view adds its own reference, unlike setColumnList. The new
// scale is retained before the old one is let go. Null is accepted, and getRowHeight then answers
// 0.
void UMatrixView::setRowScale(UScale* scale)
{
    if (scale == rowScale) return;
    if (scale)
    {
        scale->retain();
        scale->addDependent(this);
    }
    if (rowScale)
    {
        rowScale->removeDependent(this);
        rowScale->release();
    }
    rowScale = scale;
}

// The bar's width is deducted by the style bit, not by asking whether a bar exists, so bit and bar
// must be kept in step.
int32 UMatrixView::availableWidth()
{
    int32 width = getWidth();
    if (hasStyle(kVerticalBar))
        if (UScheme* scheme = getScheme()) width -= scheme->getMetric(UScheme::kScrollBarWidth);
    return width;
}

bool UMatrixView::hasStretchColumn() const
{
    return hasStyle(kStretchLastColumn) || MatrixColumns::countVisible(columns) == 1;
}

// Computes the frame the client should have, keeping its current left and top so the scroll
// position survives. It is at least as large as the room available. For a view 200 high with 16
// each for row, horizontal bar and header, visible is 152: if the scale puts the end of the rows
// at 80 the height becomes 152, if at 800 it stays 800.
URect& UMatrixView::computeClientRect(URect& out)
{
    const URect& current = matrixClient ? matrixClient->getFrameRect() : URect(0, 0, 0, 0);
    const int32 width = std::max(MatrixColumns::totalVisibleWidth(columns), availableWidth());
    int32 height = 0;
    if (rowScale) rowScale->getPosition(rowCount, height);
    int32 visible = getHeight() - getRowHeight();
    if (UControl* bar = getScrollBar(false)) visible -= bar->getHeight();
    if (UView* header = getHeaderView()) visible -= header->getHeight();
    height = std::max(height, visible);
    out = URect(current.left, current.top, current.left + width, current.top + height);
    return out;
}

// An unchanged frame still gets its scroll bars refreshed.
void UMatrixView::updateClientSize()
{
    UScrollClient* clip = getClient();
    if (!matrixClient || !clip) return;
    URect wanted;
    computeClientRect(wanted);
    if (wanted != matrixClient->getFrameRect())
        clip->setChildFrame(matrixClient, wanted, true);
    else
        updateScrollBars();
    invalidate();
}

bool UMatrixView::onSize(const Rect& oldContent)
{
    // The base class lays out its parts first. Comparing width and height is enough, because
    // computeClientRect never moves the origin.
    const bool handled = UScrollView::onSize(oldContent);
    if (!matrixClient || !getClient()) return handled;
    URect wanted;
    computeClientRect(wanted);
    const URect& now = matrixClient->getFrameRect();
    if (wanted.getWidth() != now.getWidth() || wanted.getHeight() != now.getHeight())
    {
        getClient()->setChildFrame(matrixClient, wanted, false);
        updateScrollBars();
        if (isAttached()) getClient()->invalidate();
    }
    return handled;
}

// Changes the number of rows and repairs selection and focus. A negative or unchanged count is
// ignored. The row to select is chosen while rowCount still holds the old value, because the
// choice depends on whether the list was empty or is shrinking.
void UMatrixView::setRowCount(int32 n)
{
    if (n < 0 || n == rowCount) return;
    int32 chosen = -1;
    if (n >= 1)
    {
        if (hasStyle(kDefinitionSelection))
        {
            bool searched = false;
            // When the definition owns the selection and no row has the focus, its first selected
            // row is picked and announced again through selectRow.
            if (definition && matrixClient && matrixClient->focusRow < 0)
            {
                searched = true;
                for (int32 row = 0; row < n && chosen < 0; ++row)
                    if (definition->isRowSelected(row)) chosen = row;
            }
            if (chosen < 0 && hasStyle(kKeepSelection) && rowCount == 0 && (!searched || chosen < 0)) chosen = 0;
        }
        else if (hasStyle(kKeepSelection))
        {
            if (rowCount == 0)
                chosen = 0;
            else if (n < rowCount)
            {
                // With 10 rows, row 8 alone selected and n = 5, the lowest selected row 8 is cut
                // off and row 4 is chosen. Had row 3 been selected too, it would survive and
                // nothing would be chosen.
                const int32 lowest = selection.isEmpty() ? -1 : selection.firstSet();
                if (lowest >= n) chosen = n - 1;
            }
        }
    }
    // The new count has to be stored before selectRow runs, as that method rejects rows at or
    // beyond rowCount.
    rowCount = n;
    selection.setSize(n);
    if (chosen >= 0)
    {
        // selectRow moves the focus only if no row has it, so the old focus is dropped first.
        if (matrixClient) matrixClient->focusRow = -1;
        selectRow(chosen);
    }
    // With n = 0 this sets the focus to -1, meaning no row.
    if (matrixClient && matrixClient->focusRow >= n) matrixClient->focusRow = n - 1;
    updateClientSize();
    if (matrixClient) matrixClient->invalidate();
    deferChanged(1);
}

bool UMatrixView::isRowSelected(int32 row) const
{
    if (row < 0 || row >= rowCount) return false;
    if (hasStyle(kDefinitionSelection)) return definition && definition->isRowSelected(row);
    return row < selection.size() && selection.getBit(row);
}

// Adds a row to the selection, or replaces the selection in single-selection style. If the
// definition owns the selection it is merely told, and neither bits, anchor, focus nor drawing are
// touched here. Rows out of range are ignored.
void UMatrixView::selectRow(int32 row)
{
    if (row < 0 || row >= rowCount) return;
    // Replacing the one selected row is no clearing of the selection.
    if (hasStyle(kSingleSelection)) clearSelection();
    if (hasStyle(kDefinitionSelection))
    {
        if (definition) definition->rowSelected(row);
        return;
    }
    // The first row selected into an empty set becomes the anchor; later ones leave it alone.
    if (selection.isEmpty() && matrixClient) matrixClient->anchorRow = row;
    selection.setBit(row);
    if (definition) definition->rowSelected(row);
    if (matrixClient && matrixClient->focusRow < 0) matrixClient->focusRow = row;
    redrawRow(row);
    deferChanged(1);
}

void UMatrixView::deselectRow(int32 row)
{
    if (row < 0 || row >= rowCount) return;
    if (hasStyle(kDefinitionSelection))
    {
        if (definition) definition->rowDeselected(row);
        return;
    }
    selection.clearBit(row);
    if (matrixClient && matrixClient->focusRow == row) matrixClient->focusRow = -1;
    if (definition) definition->rowDeselected(row);
    redrawRow(row);
    deferChanged(1);
}

void UMatrixView::selectAll()
{
    UpdateLock lock(this);
    // Rows already selected are skipped, so the definition isn't told about them a second time.
    for (int32 row = 0; row < rowCount; ++row)
        if (!isRowSelected(row)) selectRow(row);
    if (definition) definition->allSelected();
}

void UMatrixView::deselectAll()
{
    clearSelection();
    if (definition) definition->selectionCleared();
}

// Deselects row by row, so the definition hears rowDeselected for each, but not selectionCleared;
// deselectAll adds that call.
void UMatrixView::clearSelection()
{
    UpdateLock lock(this);
    if (hasStyle(kDefinitionSelection))
    {
        // Walking by index ends even if the definition refuses to deselect a row.
        for (int32 row = 0; row < rowCount; ++row)
            if (isRowSelected(row)) deselectRow(row);
    }
    else
        for (int32 row = selection.firstSet(); row >= 0 && row < rowCount; row = selection.firstSet())
            deselectRow(row);
    if (matrixClient)
    {
        const int32 old = matrixClient->focusRow;
        matrixClient->focusRow = -1;
        if (old >= 0) redrawRow(old);
    }
}

void UMatrixView::setMatrixStyle(uint64 bits, bool state)
{
    const uint64 before = matrixStyle;
    matrixStyle = state ? (matrixStyle | bits) : (matrixStyle & ~bits);
    if (matrixStyle == before) return;
    // A list that became single-selection keeps only its first row.
    if (state && (bits & kSingleSelection) && !hasStyle(kDefinitionSelection))
    {
        // With rows 2, 5 and 7 selected, first is 2 and the loop runs from 7 down to 3,
        // deselecting 7 and 5.
        const int32 first = firstSelectedRow();
        for (int32 row = lastSelectedRow(); row > first && row >= 0; --row)
            if (isRowSelected(row)) deselectRow(row);
    }
    if (matrixClient) matrixClient->invalidate();
}

void UMatrixView::setMatrixFlags(uint32 bits, bool state)
{
    const uint32 before = matrixFlags;
    matrixFlags = state ? (matrixFlags | bits) : (matrixFlags & ~bits);
    if (matrixFlags != before && matrixClient) matrixClient->invalidate();
}

int32 UMatrixView::firstSelectedRow() const
{
    if (hasStyle(kDefinitionSelection))
    {
        for (int32 row = 0; row < rowCount; ++row)
            if (isRowSelected(row)) return row;
        return -1;
    }
    const int32 first = selection.isEmpty() ? -1 : selection.firstSet();
    // A bit at or beyond rowCount counts as no selection.
    return first >= 0 && first < rowCount ? first : -1;
}

int32 UMatrixView::lastSelectedRow() const
{
    if (hasStyle(kDefinitionSelection))
    {
        for (int32 row = rowCount - 1; row >= 0; --row)
            if (isRowSelected(row)) return row;
        return -1;
    }
    const int32 last = selection.isEmpty() ? -1 : selection.lastSet();
    return last >= 0 && last < rowCount ? last : -1;
}

// The old selection is cleared before the row is checked, so a row out of range, such as -1,
// leaves nothing selected.
void UMatrixView::setSelectedRow(int32 row)
{
    UpdateLock lock(this);
    clearSelection();
    selectRow(row);
}

void UMatrixView::scrollCellIntoView(int32 column, int32 row)
{
    if (matrixClient) matrixClient->scrollCellIntoView(column, row);
}

// Redraws one row, or the whole client for -1, and records the number for takeDirtyRows. Once the
// record is full, rows are still drawn but no longer noted.
void UMatrixView::redrawRow(int32 row)
{
    if (row < -1 || row >= rowCount || !matrixClient) return;
    // Nobody may ever take the record in the program: it stays bounded.
    if (dirtyRows.size() < kDirtyRowsKept) dirtyRows.push_back(row);
    if (row == -1)
        matrixClient->invalidate();
    else
        matrixClient->drawRow(row);
}

std::vector<int32> UMatrixView::takeDirtyRows()
{
    std::vector<int32> rows;
    rows.swap(dirtyRows);
    return rows;
}

// Takes over the caller's reference. Null is ignored, so a definition can be replaced but not
// removed this way.
void UMatrixView::setDefinition(UMatrixDef* def)
{
    if (!def || def == definition) return;
    if (definition)
    {
        definition->setView(nullptr);
        definition->release();
    }
    definition = def;
    definition->setView(this);
}

// Takes over the caller's reference to the list and releases the old one. The client is resized
// through update before the header receives the new columns.
void UMatrixView::setColumnList(UColumnList* list)
{
    if (!list) return;
    if (columns)
    {
        columns->removeDependent(this);
        columns->release();
    }
    columns = list;
    columns->addDependent(this);
    update(columns, 1);
    if (UView* header = getHeaderView(); header && header->isA("UColumnView"))
        static_cast<UColumnView*>(header)->setColumnList(columns);
}

// Messages from the columns or the scale resize and redraw the client; those from other senders go
// to the base class and the definition.
void UMatrixView::update(CmObject* sender, int32 message)
{
    if (sender != columns && sender != rowScale)
    {
        UScrollView::update(sender, message);
        if (definition) definition->update(sender, message);
        return;
    }
    if (!matrixClient) return;
    // A sorting change reaches the definition before any drawing, so it can reorder its rows
    // first.
    if (sender == columns && MatrixColumns::sortingChanged(columns) && definition)
        definition->update(sender, message);
    UWindow* window = isAttached() ? getWindow() : nullptr;
    const bool wasLocked = window && window->isUpdateLocked();
    if (window) window->setUpdateLocked(true);
    URect wanted;
    computeClientRect(wanted);
    if (wanted != matrixClient->getFrameRect() && getClient())
    {
        getClient()->setChildFrame(matrixClient, wanted, false);
        updateScrollBars();
    }
    if (hasStyle(kRedrawByInvalidation))
        invalidate();
    else
        matrixClient->update(sender, message);
    if (window && !wasLocked)
    {
        window->setUpdateLocked(false);
        window->updateNow(false);
    }
}

bool UMatrixView::setEnabled(bool enable)
{
    const bool result = UScrollView::setEnabled(enable);
    // The base class has switched state by now, so the definition picks its colours for the new
    // one.
    if ((matrixFlags & kColorsFollowEnabling) && definition) definition->updateColors();
    return result;
}

void UMatrixView::setTitle(const char16* text)
{
    if (getHeaderView() && MatrixColumns::countVisible(columns) == 1)
    {
        // A list of one column shows the view's title in its header.
        if (UColumn* first = columns ? columns->columnAt(0) : nullptr) first->setTitle(FString(text ? text : u""));
        getHeaderView()->invalidate();
    }
    UScrollView::setTitle(text);
}

int32 UMatrixView::getFocusRow() const
{
    return matrixClient ? matrixClient->focusRow : -1;
}

int32 UMatrixView::getFocusColumn() const
{
    return matrixClient ? matrixClient->focusColumn : -1;
}

// The anchor moves along with the focus. Nothing is redrawn here.
void UMatrixView::setFocusRow(int32 row)
{
    if (!matrixClient) return;
    matrixClient->focusRow = row;
    matrixClient->anchorRow = row;
}

void UMatrixView::setFocusColumn(int32 column)
{
    if (matrixClient) matrixClient->focusColumn = column;
}

UView* UMatrixView::getEditControl() const
{
    return matrixClient ? matrixClient->getEditControl() : nullptr;
}

bool UMatrixView::cellAt(const Point& where, int32& column, int32& row)
{
    if (!matrixClient) return false;
    // The conversion changes the point in place, so it works on a copy of the caller's window
    // coordinates.
    Point local = where;
    matrixClient->fromWindowCoords(local);
    URect cell;
    return matrixClient->cellAt(local, column, row, cell);
}

URect UMatrixView::getCellRect(int32 column, int32 row) const
{
    return matrixClient ? matrixClient->cellRect(column, row) : URect(0, 0, 0, 0);
}

// Builds a text field over a cell and hands it to setEditControl. Font, tag and target are set
// beforehand, so the field is complete when it takes the focus. Null text gives an empty field.
void UMatrixView::beginTextEdit(const URect& cell, const char16* text, CmObject* target, int32 tag,
                                int32 alignment)
{
    auto* edit = new UTextEdit(cell, 0, Veltraxon::String(text ? text : u""), nullptr, 0);
    if (UScheme* scheme = getScheme()) edit->setFont(scheme->getFont(UScheme::kListFont));
    if (matrixClient) edit->setBackgroundBrush(UBrush(matrixClient->getColor(0)));
    edit->setAlignment(uint8(alignment));
    edit->setTag(tag);
    edit->setTarget(target);
    setEditControl(edit, true);
}

// Takes charge of the control in either case: the client receives it, or without a client its
// reference is released here.
void UMatrixView::setEditControl(UView* control, bool focus)
{
    if (matrixClient)
        matrixClient->setEditControl(control, focus, true);
    else if (control)
        control->releaseRef();
}

// Changes the style bit together with the real bar, because availableWidth goes by the bit.
void UMatrixView::setVerticalScrollBar(bool state)
{
    if (state)
    {
        matrixStyle |= kVerticalBar;
        addScrollBars(uint32(kVerticalBar), 0);
    }
    else
    {
        matrixStyle &= ~kVerticalBar;
        removeScrollBars(uint32(kVerticalBar), 0);
    }
}

void UMatrixView::setRowHighlighted(int32 row, bool state)
{
    if (state)
        highlighted.insert(row);
    else
        highlighted.erase(row);
}

// ---------------------------------------------------------------- select all / none

USelectAllNoneView::USelectAllNoneView(UMatrixView* matrixView, CmBitSet* bitSet)
    : UView(matrixView ? Rect(matrixView->getFrameRect()) : Rect(0, 0, 0, 0)), matrix(matrixView), bits(bitSet)
{
    setAttachment(uint16(kAttachAll));
}

// Works in two stages: ContextMenu adds items with tags 0 and 1, and MenuSelect brings the chosen
// tag back.
bool USelectAllNoneView::notify(FMessage& message)
{
    if (message.isMessage("ContextMenu"))
    {
        CmObject* object = message.getObject("Menu");
        if (!object || !object->isA("UMenu") || !matrix) return false;
        auto* menu = static_cast<UMenu*>(object);
        const int32 total = bits ? bits->size() : matrix->getRowCount();
        int32 selected = 0;
        if (bits)
            selected = bits->countSet();
        else
            for (int32 row = 0; row < total; ++row)
                selected += matrix->isRowSelected(row) ? 1 : 0;
        // A separator is added only if the menu already has items to separate from.
        if (menu->getItemCount() > 0) menu->addCommandItem(UMenuItem::kSeparatorText, 0, nullptr);
        UTranslator* translator = UTranslator::global();
        auto translated = [translator](const char16* key)
        {
            const char16* text = translator ? translator->translate(key) : nullptr;
            return text ? text : key;
        };
        // With 10 rows and 3 selected both items are enabled; with 0 rows, selected and total are
        // both 0 and both items are disabled.
        if (UMenuItem* all = menu->addCommandItem(translated(u"Select All"), 0, this))
            all->setEnabled(selected < total);
        if (UMenuItem* none = menu->addCommandItem(translated(u"Select None"), 1, this))
            none->setEnabled(selected > 0);
        return GCommandManager::answer(message, 2);
    }
    if (message.isMessage("MenuSelect"))
    {
        const int64 tag = message.getInt("Tag");
        if (tag == 0 || tag == 1)
        {
            // A bit set is changed directly, without telling the definition, whereas the matrix
            // branch goes through its usual selection calls.
            if (bits)
            {
                if (tag == 0)
                    for (int32 i = 0; i < bits->size(); ++i)
                        bits->setBit(i);
                else
                    bits->clearAll();
            }
            else if (matrix)
            {
                if (tag == 0)
                    matrix->selectAll();
                else
                    matrix->deselectAll();
            }
            // Changing the bit set draws nothing by itself, so the matrix is repainted here.
            if (matrix) matrix->invalidate();
        }
        return true;
    }
    return UView::notify(message);
}
