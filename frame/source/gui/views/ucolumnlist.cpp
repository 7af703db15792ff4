#include "gui/views/ucolumnlist.h"

#include "gui/graphics/ufont.h"
#include "gui/schemes/uscheme.h"

bool UColumnList::addColumn(int32 width, const char16* title, int32 minWidth, int32 flags, int32 id)
{
    if (width == -1)
    {
        UFont font(UScheme::getDefault()->getFont(9));
        width = (title && *title ? font.getStringWidth(title) : 0) + 11;
    }
    columns.push_back({width, Veltraxon::String(title ? title : u""), minWidth, flags, id});
    return true;
}

int32 UColumnList::getTotalWidth() const
{
    int32 total = 0;
    for (const Column& column : columns)
        total += column.width;
    return total;
}

bool UColumnList::setColumnWidth(int32 index, int32 width)
{
    if (index < 0 || index >= count()) return false;
    Column& column = columns[static_cast<size_t>(index)];
    if (width < column.minWidth) return false;
    column.width = width;
    return true;
}

const UColumnList::Column* UColumnList::getColumn(int32 index) const
{
    if (index < 0 || index >= count()) return nullptr;
    return &columns[static_cast<size_t>(index)];
}
