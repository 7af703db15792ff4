#pragma once
// The matrix view that the framework base uses before the tree and matrix view
// layer exists. A matrix view shows rows of cells in the columns of its column
// list; what a cell shows and what a click or the pointer over it does is
// decided by its definition (UMatrixDef), which the view takes over. This
// stand-in keeps the view's state (row count, selected and highlighted rows,
// the rows to redraw, whether it scrolls) without drawing; that layer's
// classes take these names over.

#include "gui/views/uview.h"

#include <set>
#include <vector>

class UColumnList;
class UCursor;
class UDrawPort;
class UMatrixView;
class UScheme;

class UMatrixDef : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(UMatrixDef, CmObject)

    UMatrixDef() = default;
    ~UMatrixDef() override = default;

    // The view this definition serves; null when it is taken down. Not owned:
    // the view owns its definition.
    virtual void setView(UMatrixView* newView) { view = newView; }
    UMatrixView* getView() const { return view; }

    // Draws one cell; true when it drew.
    virtual bool drawCell(UDrawPort& /*port*/, const URect& /*rect*/, int32 /*column*/, int32 /*row*/)
    {
        return false;
    }
    // True when the click was consumed.
    virtual bool onCellClick(int32 /*column*/, int32 /*row*/) { return false; }
    virtual bool onCellHover(int32 /*column*/, int32 /*row*/) { return false; }

protected:
    // A definition is tied to one view; copies start without one.
    UMatrixDef(const UMatrixDef& other) : CmObject(other) {}

private:
    UMatrixView* view = nullptr;
};

class UMatrixView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(UMatrixView, UView)

    // Takes over the definition and the column list (either may be null) and
    // hands the definition this view.
    UMatrixView(const URect& rect, uint32 style, int32 flags, UMatrixDef* definition, UColumnList* columns,
                int32 rowHeight, int32 reserved);
    UMatrixView(const UMatrixView&) = delete;
    UMatrixView& operator=(const UMatrixView&) = delete;
    ~UMatrixView() override;
    // The view is bound to its definition; it is not copied.
    CmObject* clone() const override { return nullptr; }

    void setRowCount(int32 count) { rowCount = count < 0 ? 0 : count; }
    int32 getRowCount() const { return rowCount; }
    // -1 for none.
    void setSelectedRow(int32 row) { selectedRow = row; }
    int32 getSelectedRow() const { return selectedRow; }
    void setVerticalScrollBar(bool state) { verticalScrollBar = state; }
    bool hasVerticalScrollBar() const { return verticalScrollBar; }
    bool isRowHighlighted(int32 row) const { return highlighted.count(row) != 0; }
    void setRowHighlighted(int32 row, bool state);
    // Marks the row for redrawing.
    void redrawRow(int32 row) { dirtyRows.push_back(row); }
    // The rows marked since the last call, in marking order.
    std::vector<int32> takeDirtyRows();
    // The current drawing scheme.
    UScheme* getScheme() const;
    // The cursor shown over the view; null shows the arrow. Shared, not owned.
    void setCursor(UCursor* newCursor) { cursor = newCursor; }
    UCursor* getCursor() const { return cursor; }

    UMatrixDef* getDefinition() const { return definition; }
    UColumnList* getColumnList() const { return columns; }
    uint32 getStyle() const { return style; }
    int32 getFlags() const { return flags; }
    int32 getRowHeight() const { return rowHeight; }

private:
    uint32 style;
    int32 flags;
    UMatrixDef* definition;
    UColumnList* columns;
    int32 rowHeight;
    int32 rowCount = 0;
    int32 selectedRow = -1;
    bool verticalScrollBar = false;
    std::set<int32> highlighted;
    std::vector<int32> dirtyRows;
    UCursor* cursor = nullptr;
};
