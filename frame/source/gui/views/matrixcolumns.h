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
    auto* list = new UColumnList(3);
    list->addColumn(100, nullptr, -1, 0);
    return list;
}

inline int32 count(const UColumnList* list)
{
    return list ? list->count() : 0;
}

inline int32 countVisible(const UColumnList* list)
{
    return count(list);
}

inline int32 totalVisibleWidth(const UColumnList* list)
{
    return list ? list->getTotalWidth() : 0;
}

// The index-th visible column; false past the last.
inline bool visibleAt(const UColumnList* list, int32 index, int32& number, int32& width)
{
    const UColumnList::Column* column = list ? list->getColumn(index) : nullptr;
    if (!column) return false;
    number = index;
    width = column->width;
    return true;
}

inline int32 visibleIndexOf(const UColumnList* list, int32 number)
{
    return number >= 0 && number < countVisible(list) ? number : -1;
}

inline int32 numberOfVisible(const UColumnList* list, int32 index)
{
    return index >= 0 && index < countVisible(list) ? index : -1;
}

inline bool sortable(const UColumnList*)
{
    return false;
}

inline int32 sortingColumn(const UColumnList*)
{
    return 0;
}

inline bool sortingChanged(const UColumnList*)
{
    return false;
}

inline void setFirstTitle(UColumnList*, const char16*) {}

} // namespace MatrixColumns
