/*
 * Ties a matrix view to the definition and column list it owns, and keeps row state for others to
 * collect.
 */
#include "gui/guistubs/umatrixview.h"

#include "gui/guistubs/ucolumnlist.h"
#include "gui/schemes/uscheme.h"

UMatrixView::UMatrixView(const URect& rect, uint32 style, int32 flags, UMatrixDef* definition,
                         UColumnList* columns, int32 rowHeight, int32 /*reserved*/)
    : UView(rect), style(style), flags(flags), definition(definition), columns(columns), rowHeight(rowHeight)
{
    if (definition) definition->setView(this);
}

UMatrixView::~UMatrixView()
{
    if (definition)
    {
        // Cleared before the release, so a definition that is still referenced elsewhere does not
        // keep a pointer to a dead view.
        definition->setView(nullptr);
        definition->release();
    }
    if (columns) columns->release();
}

void UMatrixView::setRowHighlighted(int32 row, bool state)
{
    if (state)
        highlighted.insert(row);
    else
        highlighted.erase(row);
}

std::vector<int32> UMatrixView::takeDirtyRows()
{
    std::vector<int32> rows;
    // The swap empties dirtyRows, so a mark is handed out once; a row marked twice appears twice.
    rows.swap(dirtyRows);
    return rows;
}

UScheme* UMatrixView::getScheme() const
{
    return UScheme::current();
}
