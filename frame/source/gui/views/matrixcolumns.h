#pragma once
// What the matrix view asks of its column list, in one place: the visible
// columns in display order with their numbers and widths, the sorting column
// and the list's sorting flags. A null list has no columns.

#include "gui/views/ucolumnlist.h"

namespace MatrixColumns
{

// The list a matrix makes for itself: movable and resizable, one column of
// 100 without a title.
inline UColumnList* makeDefault()
{
    auto* list = new UColumnList(UColumnList::columnsMovable | UColumnList::columnsResizable);
    list->addColumn(100, nullptr, -1, 0);
    return list;
}

inline int32 count(const UColumnList* list)
{
    return list ? list->countColumns() : 0;
}

inline int32 countVisible(const UColumnList* list)
{
    return list ? list->countVisible() : 0;
}

inline int32 totalVisibleWidth(const UColumnList* list)
{
    return list ? list->totalVisibleWidth() : 0;
}

// The index-th visible column; false past the last.
inline bool visibleAt(const UColumnList* list, int32 index, int32& number, int32& width)
{
    const UColumn* column = list ? list->visibleColumnAt(index) : nullptr;
    if (!column) return false;
    number = column->getNumber();
    width = column->getWidth();
    return true;
}

inline int32 visibleIndexOf(const UColumnList* list, int32 number)
{
    return list ? list->visibleIndexOfColumn(number) : -1;
}

inline int32 numberOfVisible(const UColumnList* list, int32 index)
{
    return list ? list->columnNumberOfVisible(index) : -1;
}

inline bool sortable(const UColumnList* list)
{
    return list && list->hasFlag(UColumnList::sortable);
}

inline int32 sortingColumn(const UColumnList* list)
{
    return list ? list->getSortingColumn() : 0;
}

inline bool sortingChanged(const UColumnList* list)
{
    return list && list->hasFlag(UColumnList::sortingChanged);
}

} // namespace MatrixColumns
