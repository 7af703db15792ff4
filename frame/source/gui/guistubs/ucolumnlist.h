#pragma once
// The column list of matrix views that the framework base uses before the tree
// and matrix view layer exists: the columns in order, each with its width,
// title, minimum width, flags and id. That layer's class takes this name over.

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

    // The title is copied; null is the empty title.
    bool addColumn(int32 width, const char16* title, int32 minWidth, int32 flags, int32 id);
    int32 getColumnSetId() const { return columnSetId; }
    int32 count() const { return static_cast<int32>(columns.size()); }
    // Null outside 0..count - 1.
    const Column* getColumn(int32 index) const;

private:
    int32 columnSetId;
    std::vector<Column> columns;
};
