/*
 * Appends columns and finds them by index; a pointer from getColumn holds only until the next
 * addColumn, which may move the columns.
 */
#include "gui/guistubs/ucolumnlist.h"

bool UColumnList::addColumn(int32 width, const char16* title, int32 minWidth, int32 flags, int32 id)
{
    columns.push_back({width, Veltraxon::String(title ? title : u""), minWidth, flags, id});
    return true;
}

const UColumnList::Column* UColumnList::getColumn(int32 index) const
{
    if (index < 0 || index >= count()) return nullptr;
    return &columns[static_cast<size_t>(index)];
}
