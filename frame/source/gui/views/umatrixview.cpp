#include "gui/views/umatrixview.h"

#include "base/guistubs/ucontroller.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucolumnlist.h"

#include <algorithm>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// The content of a matrix view: draws the visible rows through the
// definition and turns clicks into cell clicks and selections.
class UMatrixContent : public UView
{
public:
    explicit UMatrixContent(UMatrixView* owner) : UView(Rect(0, 0, 1, 1)), owner(owner) {}
    CmObject* clone() const override { return nullptr; }

    bool draw(const Rect& update) override
    {
        UMatrixDef* definition = owner->getDefinition();
        const int32 height = std::max(owner->getRowHeight(), 1);
        const int32 first = std::max(0, update.top / height);
        const int32 last = std::min(owner->getRowCount() - 1, (update.bottom - 1) / height);
        if (definition && first <= last)
        {
            UColumnList* columns = owner->getColumnList();
            const int32 columnCount = columns && columns->countVisible() > 0 ? columns->countVisible() : 1;
            definition->beginIteration(first);
            for (int32 row = first; row <= last; ++row)
            {
                if (owner->isRowSelected(row))
                {
                    UDrawPort selected(this);
                    selected.setBrush(UBrush(UScheme::getDefault()->getColor(30)));
                    selected.fillRect(owner->getCellRect(-1, row));
                }
                for (int32 column = 0; column < columnCount; ++column)
                {
                    UDrawPort port(this);
                    const URect cell = owner->getCellRect(column, row);
                    port.setClipRect(cell);
                    definition->drawCell(port, cell, column, row);
                }
                definition->nextIteration();
            }
            definition->endIteration();
        }
        return UView::draw(update);
    }

    bool onMouseDown(const Point& where) override
    {
        if (UView::onMouseDown(where)) return true;
        int32 column = 0, row = -1;
        if (!owner->getCellAt(where, column, row)) return false;
        UMatrixDef* definition = owner->getDefinition();
        if (definition && definition->onSelectRow(row)) return true;
        const bool extend =
            (owner->getStyle() & UMatrixView::kMultipleSelection) &&
            (UController::instance().getModifiers() & (UController::kShift | UController::kCommand));
        if (!extend) owner->unselectAll();
        owner->selectRow(row);
        if (definition) definition->onCellClick(owner->getCellRect(column, row), column, row, false);
        return true;
    }

private:
    UMatrixView* owner;
};

} // namespace

UMatrixView::UMatrixView(const URect& rect, uint32 styleBits, int32 flagBits, UMatrixDef* def,
                         UColumnList* list, int32 height, int32 /*reserved*/)
    : UScrollView(rect, nullptr, styleBits & 0xFFFFFF, -1), style(styleBits), flags(flagBits),
      definition(def), columns(list), rowHeight(std::max(height, 1))
{
    setContentView(new UMatrixContent(this));
    setSteps(-1, rowHeight);
    rowScale.setCellSize(rowHeight);
    updateContentSize();
    if (definition) definition->setView(this);
}

UMatrixView::~UMatrixView()
{
    if (definition)
    {
        definition->setView(nullptr);
        definition->release();
        definition = nullptr;
    }
    if (columns) columns->release();
    columns = nullptr;
}

void UMatrixView::updateContentSize()
{
    UView* content = getContentView();
    UScrollClient* client = getClient();
    if (!content || !client) return;
    const int32 width = std::max(client->getWidth(), columns ? columns->totalVisibleWidth() : 0);
    int32 height = 0;
    rowScale.getPosition(rowCount, height);
    const URect& f = content->getFrameRect();
    if (f.getWidth() != width || f.getHeight() != height)
        client->setChildFrame(content, Rect(f.left, f.top, f.left + width, f.top + height), true);
    else
        updateScrollBars();
}

void UMatrixView::setRowCount(int32 count)
{
    rowCount = count < 0 ? 0 : count;
    if (selection.size() < rowCount) selection.setSize(rowCount);
    for (int32 row = rowCount; row < selection.size(); ++row)
        selection.clearBit(row);
    updateContentSize();
    invalidateRowArea(-1);
}

void UMatrixView::setRowHeight(int32 height)
{
    rowHeight = std::max(height, 1);
    rowScale.setCellSize(rowHeight);
    setSteps(-1, rowHeight);
    updateContentSize();
}

bool UMatrixView::isRowSelected(int32 row) const
{
    return row >= 0 && row < selection.size() && selection.getBit(row);
}

void UMatrixView::selectRow(int32 row)
{
    if (row < 0 || row >= rowCount) return;
    if (!(style & kMultipleSelection)) unselectAll();
    if (selection.size() <= row) selection.setSize(row + 1);
    selection.setBit(row);
    invalidateRowArea(row);
}

void UMatrixView::unselectRow(int32 row)
{
    if (!isRowSelected(row)) return;
    selection.clearBit(row);
    invalidateRowArea(row);
}

void UMatrixView::unselectAll()
{
    for (int32 row = selection.firstSet(); row >= 0; row = selection.firstSet())
    {
        selection.clearBit(row);
        invalidateRowArea(row);
    }
}

int32 UMatrixView::getFirstSelectedRow() const
{
    return selection.isEmpty() ? -1 : selection.firstSet();
}

int32 UMatrixView::getLastSelectedRow() const
{
    return selection.isEmpty() ? -1 : selection.lastSet();
}

void UMatrixView::setSelectedRow(int32 row)
{
    unselectAll();
    if (row >= 0) selectRow(row);
}

URect UMatrixView::getCellRect(int32 column, int32 row) const
{
    int32 top = 0;
    rowScale.getPosition(row, top);
    const UView* content = getContentView();
    int32 left = 0, right = content ? content->getWidth() : getWidth();
    if (column >= 0 && columns && columns->countVisible() > 0)
    {
        left = 0;
        for (int32 i = 0; i < column && i < columns->countVisible(); ++i)
            left += columns->visibleColumnAt(i)->getWidth();
        const UColumn* c = columns->visibleColumnAt(column);
        right = c ? left + c->getWidth() : left;
    }
    return URect(left, top, right, top + rowHeight);
}

bool UMatrixView::getCellAt(const Point& where, int32& column, int32& row) const
{
    int32 index = 0;
    rowScale.getIndex(where.y, index);
    if (where.y < 0 || index < 0 || index >= rowCount) return false;
    row = index;
    column = 0;
    if (columns && columns->countVisible() > 0)
    {
        int32 left = 0;
        for (int32 i = 0, n = columns->countVisible(); i < n; ++i)
        {
            left += columns->visibleColumnAt(i)->getWidth();
            if (where.x < left) break;
            column = std::min(i + 1, n - 1);
        }
    }
    return true;
}

void UMatrixView::makeCellVisible(int32 column, int32 row)
{
    if (UView* content = getContentView(); content && row >= 0 && row < rowCount)
    {
        // Scrolled as a rectangle of the content's own child space.
        const URect cell = getCellRect(column, row);
        UValue* value = getScrollValue(true);
        if (!value) return;
        const int32 offset = value->getValue() * rowHeight;
        const int32 visible = getClient() ? getClient()->getHeight() : getHeight();
        if (cell.top < offset)
            value->setValue(cell.top / rowHeight);
        else if (cell.bottom > offset + visible)
            value->setValue((cell.bottom - visible + rowHeight - 1) / rowHeight);
    }
}

void UMatrixView::invalidateRow(int32 row)
{
    dirtyRows.push_back(row);
    invalidateRowArea(row);
}

void UMatrixView::invalidateRowArea(int32 row)
{
    UView* content = getContentView();
    if (!content) return;
    if (row < 0)
        content->invalidate();
    else
        content->invalidRect(getCellRect(-1, row));
}

std::vector<int32> UMatrixView::takeDirtyRows()
{
    std::vector<int32> rows;
    rows.swap(dirtyRows);
    return rows;
}

void UMatrixView::setEditControl(UView* control)
{
    UView* content = getContentView();
    if (editControl && content && editControl->getParent() == content)
    {
        content->removeView(editControl);
        editControl->releaseRef();
    }
    editControl = control;
    if (editControl && content) content->addView(editControl);
}

void UMatrixView::setVerticalScrollBar(bool state)
{
    if (state)
        addScrollBars(kVerticalBar, 0);
    else
        removeScrollBars(kVerticalBar, 0);
}

void UMatrixView::setRowHighlighted(int32 row, bool state)
{
    if (state)
        highlighted.insert(row);
    else
        highlighted.erase(row);
}

void UMatrixView::setColumnList(UColumnList* list)
{
    if (columns) columns->release();
    columns = list;
    updateContentSize();
}

UScheme* UMatrixView::getScheme() const
{
    return UScheme::current();
}
