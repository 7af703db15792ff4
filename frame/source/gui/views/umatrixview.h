#pragma once
// The matrix view: a scroll view whose content shows rows of one height in
// the columns of its column list. What a cell shows and what a click on it
// does is decided by the view's definition (UMatrixDef), which the view
// takes over. The view keeps the row count, the selected rows (one, or
// several with style 0x1000000), the highlighted rows and an edit control
// placed over a cell. Rows are positioned through a scale of one cell size.
//
// This is the part the string lists and list boxes need; the tree and matrix
// view layer adds the column header, keyboard navigation and drag and drop.

#include "base/containers/cmbitset.h"
#include "gui/views/uscale.h"
#include "gui/views/uscrollview.h"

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
    // The click with the cell's rectangle (content coordinates); `forced`
    // when it is to act without a double click.
    virtual bool onCellClick(const URect& /*rect*/, int32 column, int32 row, bool /*forced*/)
    {
        return onCellClick(column, row);
    }
    virtual bool onCellHover(int32 /*column*/, int32 /*row*/) { return false; }
    // The user picked a row; true when the definition took it.
    virtual bool onSelectRow(int32 /*row*/) { return false; }
    // The text of a cell; false when it has none.
    virtual bool getCellText(int32 /*column*/, int32 /*row*/, Veltraxon::String& /*out*/) { return false; }
    // Drawing walks the visible rows in order between these.
    virtual void beginIteration(int32 /*firstRow*/) {}
    virtual void nextIteration() {}
    virtual void endIteration() {}

protected:
    // A definition is tied to one view; copies start without one.
    UMatrixDef(const UMatrixDef& other) : CmObject(other) {}

private:
    UMatrixView* view = nullptr;
};

class UMatrixView : public UScrollView
{
    CM_DECLARE_CLASS_IDENTITY(UMatrixView, UScrollView)

    // Several rows may be selected.
    static constexpr uint32 kMultipleSelection = 0x1000000;

    // Takes over the definition and the column list (either may be null) and
    // hands the definition this view. The low bits of the style are the
    // scroll view's.
    UMatrixView(const URect& rect, uint32 style, int32 flags, UMatrixDef* definition, UColumnList* columns,
                int32 rowHeight, int32 reserved);
    UMatrixView(const UMatrixView&) = delete;
    UMatrixView& operator=(const UMatrixView&) = delete;
    ~UMatrixView() override;
    // The view is bound to its definition; it is not copied.
    CmObject* clone() const override { return nullptr; }

    void setRowCount(int32 count);
    int32 getRowCount() const { return rowCount; }
    void setRowHeight(int32 height);
    int32 getRowHeight() const { return rowHeight; }

    // Selection. Without multiple selection selecting a row unselects the
    // others.
    virtual void selectRow(int32 row);
    virtual void unselectRow(int32 row);
    virtual void unselectAll();
    bool isRowSelected(int32 row) const;
    const CmBitSet& getSelection() const { return selection; }
    // -1 for none.
    int32 getFirstSelectedRow() const;
    int32 getLastSelectedRow() const;
    // One selected row, or none with -1.
    void setSelectedRow(int32 row);
    int32 getSelectedRow() const { return getFirstSelectedRow(); }

    // The cell at a point of the content; false outside the rows.
    bool getCellAt(const Veltraxon::Point& where, int32& column, int32& row) const;
    // The rectangle of a cell in content coordinates (column -1: the row).
    URect getCellRect(int32 column, int32 row) const;
    void makeCellVisible(int32 column, int32 row);
    // -1 invalidates every row; noted for takeDirtyRows.
    void invalidateRow(int32 row);
    void redrawRow(int32 row) { invalidateRow(row); }
    // The rows invalidated since the last call, in order.
    std::vector<int32> takeDirtyRows();
    // Placed over a cell inside the content (the view takes over the
    // reference); null removes the one there.
    void setEditControl(UView* control);
    UView* getEditControl() const { return editControl; }

    void setVerticalScrollBar(bool state);
    bool hasVerticalScrollBar() const { return getScrollBar(true) != nullptr; }
    bool isRowHighlighted(int32 row) const { return highlighted.count(row) != 0; }
    void setRowHighlighted(int32 row, bool state);
    // The current drawing scheme.
    UScheme* getScheme() const;
    // The cursor shown over the view; null shows the arrow. Shared, not owned.
    void setCursor(UCursor* newCursor) { cursor = newCursor; }
    UCursor* getCursor() const { return cursor; }

    UMatrixDef* getDefinition() const { return definition; }
    UColumnList* getColumnList() const { return columns; }
    // Replaces the column list (the view takes over the reference).
    void setColumnList(UColumnList* list);
    uint32 getStyle() const { return style; }
    int32 getFlags() const { return flags; }
    UScale& getRowScale() { return rowScale; }
    // Sizes the content to the rows and columns.
    void updateContentSize();

private:
    // Redraws a row (-1 all) without noting it: the view's own changes.
    void invalidateRowArea(int32 row);

    uint32 style;
    int32 flags;
    UMatrixDef* definition;
    UColumnList* columns;
    int32 rowHeight;
    int32 rowCount = 0;
    CmBitSet selection{0};
    std::set<int32> highlighted;
    std::vector<int32> dirtyRows;
    UCursor* cursor = nullptr;
    UView* editControl = nullptr;
    UScale rowScale{1, 0, 1};
};
