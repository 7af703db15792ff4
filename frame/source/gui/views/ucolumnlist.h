#pragma once
// The column list of matrix views: the columns in order, each with its width,
// title, minimum width, flags and id. The tree and matrix view layer adds the
// column header and its persistence.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

#include <vector>

class UColumnList : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(UColumnList, CmObject)

    struct Column
    {
        int32 width;
        Veltraxon::String title;
        int32 minWidth;
        int32 flags;
        int32 id;
    };

    // `columnSetId` names the set, under which the view keeps its widths.
    explicit UColumnList(int32 columnSetId = 0) : columnSetId(columnSetId) {}

    // The title is copied; null is the empty title. A width of -1 is the
    // title's width in the list font plus 11.
    bool addColumn(int32 width, const char16* title, int32 minWidth = 0, int32 flags = 0, int32 id = 0);
    // The sum of the widths.
    int32 getTotalWidth() const;
    // Refused (false) below the column's minimum or outside the columns.
    bool setColumnWidth(int32 index, int32 width);
    int32 getColumnSetId() const { return columnSetId; }
    int32 count() const { return static_cast<int32>(columns.size()); }
    // Null outside 0..count - 1.
    const Column* getColumn(int32 index) const;

private:
    int32 columnSetId;
    std::vector<Column> columns;
};
