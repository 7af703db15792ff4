#pragma once
// The matrix view: every table of the program. A `UMatrixView` is a scroll
// view whose client (`UMatrixClient`) draws rows and columns; the column list
// gives the columns and their widths, a row scale the row tops. What a cell
// shows, what a click on it does and whether a drop is taken is asked of the
// view's definition (`UMatrixDef`), which answers every question with a
// harmless default so that a subclass overrides only what it needs.
//
// The view keeps the row count and the row selection (a bit set, or the
// definition's own with kDefinitionSelection); the client keeps the focus
// cell, the anchor of shift selection, the cell edit control and the nine
// colours every drawing step uses. Selection changes redraw single rows.
//
// `USelectAllNoneView` is a transparent overlay that adds "Select All" and
// "Select None" to a matrix's context menu.

#include "base/containers/cmbitset.h"
#include "gui/graphics/ucolor.h"
#include "gui/views/ukeyselector.h"
#include "gui/views/uscale.h"
#include "gui/views/uscrollview.h"

#include <set>
#include <vector>

class UColumnList;
class UCursor;
class UDIBitmap;
class UDragPack;
class UDrawPort;
class UKeyCode;
class UMatrixClient;
class UMatrixView;
class UScheme;
class UWindow;

class UMatrixDef : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(UMatrixDef, CmObject)

    UMatrixDef() = default;
    ~UMatrixDef() override = default;

    // The client's colours by index 0..8 (background, dimmed text, selection,
    // selected text, text, grid, raised grid, focus, stripes); without a view a
    // shared scratch colour.
    UColor& getColor(int32 index);
    void setColor(int32 index, const UColor& color);
    // Only a name the default scheme knows replaces the colour.
    void setColorByName(int32 index, const char* name);

    // The slots the view calls, in their fixed order; every default is
    // harmless so that a definition overrides only what it needs.
    virtual bool viewAttached() { return true; }
    // The background is painted and the port's font and text colour are set.
    virtual bool drawCell(UDrawPort& /*port*/, const URect& /*cell*/, int32 /*column*/, int32 /*row*/)
    {
        return true;
    }
    // False: the view frames the focus cell itself.
    virtual bool drawFocusCell(UDrawPort& /*port*/, const URect& /*cell*/, int32 /*column*/, int32 /*row*/)
    {
        return false;
    }
    // False: the view fills the row with colour 2.
    virtual bool drawRowSelection(UDrawPort& /*port*/, const URect& /*rowRect*/, int32 /*row*/) { return false; }
    // A click or Return on a cell; column and row -1 for a click outside every
    // cell. True when handled.
    virtual bool cellClicked(const URect& /*cell*/, int32 /*column*/, int32 /*row*/, bool /*byKeyboard*/)
    {
        return false;
    }
    virtual bool canFocusCell(int32 /*column*/, int32 /*row*/) { return true; }
    virtual bool rowTouched(int32 /*row*/, int32 /*column*/, bool /*byMouse*/) { return true; }
    // The width of a text in the view's list font; 0 without a view.
    virtual int32 getTextWidth(const char16* text, bool bold);
    virtual void updateColors() {}
    // After the view selected (deselected) a row, or instead of it when the
    // definition holds the selection.
    virtual bool rowSelected(int32 /*row*/) { return true; }
    virtual bool rowDeselected(int32 /*row*/) { return true; }
    // After selectAll and deselectAll, which also report each row.
    virtual void allSelected() {}
    virtual void selectionCleared() {}
    // Asked only when the definition holds the selection.
    virtual bool isRowSelected(int32 /*row*/) { return true; }
    virtual void rowWillBeSelected(int32 /*row*/) {}
    // Never called by the view; free for definitions.
    virtual bool extensionHook1() { return true; }
    virtual bool extensionHook2() { return true; }
    virtual bool acceptsDrop(UDragPack* /*drag*/, int32 /*column*/, int32 /*row*/) { return false; }
    virtual bool drop(UDragPack* /*drag*/, int32 /*column*/, int32 /*row*/) { return false; }
    virtual bool keyDown(const UKeyCode& /*key*/) { return false; }
    virtual bool mouseOverCell(int32 /*column*/, int32 /*row*/) { return false; }
    // The row's text for type-ahead search.
    virtual bool getRowText(int32 /*row*/, Veltraxon::String& /*text*/) { return false; }
    // A full drawing pass: beginDraw, nextDrawRow after each row from 0 to the
    // last drawn, endDraw. A single row is drawn without them.
    virtual void beginDraw() {}
    virtual void nextDrawRow() {}
    virtual void endDraw() {}
    // The view that adopts (null: lets go of) the definition; not held.
    virtual void setView(UMatrixView* newView) { view = newView; }

    UMatrixView* getView() const { return view; }

protected:
    // A copy belongs to no view until one adopts it: the original's view
    // neither knows nor holds the copy, and may go first.
    UMatrixDef(const UMatrixDef& other) : CmObject(other) {}

private:
    UMatrixView* view = nullptr;
};

class UMatrixClient : public UView, public IKeySelector
{
    CM_DECLARE_CLASS_IDENTITY(UMatrixClient, UView)

    static constexpr int32 kColorCount = 9;

    UMatrixClient(UMatrixView* owner, const Veltraxon::Rect& frame, bool typeAhead);
    UMatrixClient();
    UMatrixClient(const UMatrixClient&) = delete;
    ~UMatrixClient() override;
    CmObject* clone() const override { return nullptr; }

    // The cell under a point of the client; false outside every cell.
    virtual bool cellAt(const Veltraxon::Point& where, int32& column, int32& row, URect& cell);
    // One row at once (or only invalidated while drawing is deferred).
    virtual void drawRow(int32 row);

    bool getCurrentItem(int32& index, void*& cookie, Veltraxon::String& text) override;
    bool getNextItem(int32& index, void* cookie, Veltraxon::String& text) override;
    void selectItem(int32 index, void* cookie) override;

    bool draw(const Veltraxon::Rect& update) override;
    bool redrawRect(const Veltraxon::Rect& r) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onMouseMove(const Veltraxon::Point& where) override;
    bool onKeyDown(const UKeyCode& key) override;
    bool onKeyUp(const UKeyCode& key) override;
    void onFocusIn() override;
    void drawFocus(bool focused) override;
    bool onDragEnter(const Veltraxon::Point& where, UDragPack* drag) override;
    bool onDragOver(const Veltraxon::Point& where, UDragPack* drag) override;
    int32 onDrop(const Veltraxon::Point& where, UDragPack* drag) override;
    bool notify(FMessage& message) override;
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    bool parentMoved() override;
    bool attached(UView* parent) override;

    // Removes the control there; then installs `control` (taking over the
    // caller's reference), with `focus` giving it the keyboard focus.
    void setEditControl(UView* control, bool focus, bool redraw);
    UView* getEditControl() const { return editControl; }
    bool isEditing() const { return editing; }

    UColor& getColor(int32 index) { return colors[index]; }
    UKeySelector* getKeySelector() const { return keySelector; }
    UMatrixView* getOwner() const { return owner; }

    // The cell rectangle of a column number (-1: the whole row width) in
    // client coordinates; the right edge is cut at the view's available width.
    URect cellRect(int32 column, int32 row) const;
    void scrollCellIntoView(int32 column, int32 row);

    int32 focusColumn = -1;
    int32 focusRow = -1;
    int32 anchorRow = -1;
    bool dropAccepted = false;

    // The focus row's screen height, carried to a neighbouring matrix.
    static int32 rememberedFocusHeight;

private:
    friend class UMatrixView;
    struct Selector;

    // One row of a pass: grid, stripes, selection, the cells and the focus.
    void paintRow(UDrawPort& port, int32 row, const URect& update, bool single);
    bool hasKeyFocus();
    bool handleNavigation(const UKeyCode& key);
    bool navigateRows(uint8 virtualKey, bool shift);
    bool navigateCells(uint8 virtualKey);
    bool navigateEditing(uint8 virtualKey, bool shift);
    int32 pageRows() const;
    int32 topVisibleRow() const;
    // Closes the enclosing window as by its OK (tag 1) or Cancel (-1) button.
    void closeWindow(int32 tag);
    // Drag-selection from the clicked row; answers the row under the mouse at
    // the end.
    int32 trackSelection(int32 row, bool shift, bool keep);
    // The client's top edge in its scroll view, as the scroll value has it.
    int32 scrolledTop() const;
    void moveFocusCell(int32 column, int32 row);

    UMatrixView* owner = nullptr;
    UView* editControl = nullptr;
    UKeySelector* keySelector = nullptr;
    bool editing = false;
    UColor colors[kColorCount];
};

class UMatrixView : public UScrollView
{
    CM_DECLARE_CLASS_IDENTITY(UMatrixView, UScrollView)

    // Style bits read in the 64-bit style word (bits 0, 1 and 3 are the
    // scroll view's).
    static constexpr uint64 kRedrawByInvalidation = uint64(1) << 7;
    static constexpr uint64 kKeepEditControl = uint64(1) << 14;
    static constexpr uint64 kVerticalGrid = uint64(1) << 19;
    static constexpr uint64 kHorizontalGrid = uint64(1) << 20;
    static constexpr uint64 kRowSelection = uint64(1) << 21;
    static constexpr uint64 kSingleSelection = uint64(1) << 22;
    static constexpr uint64 kKeepSelection = uint64(1) << 23;
    static constexpr uint64 kDefinitionSelection = uint64(1) << 24;
    static constexpr uint64 kClickSelects = uint64(1) << 25;
    static constexpr uint64 kCellFocus = uint64(1) << 26;
    static constexpr uint64 kDropTarget = uint64(1) << 27;
    static constexpr uint64 kDialogKeys = uint64(1) << 28;
    static constexpr uint64 kTypeAhead = uint64(1) << 29;
    static constexpr uint64 kClickOutsideDeselects = uint64(1) << 30;
    static constexpr uint64 kRaisedGrid = uint64(1) << 31;
    static constexpr uint64 kFocusWithoutKeyFocus = uint64(1) << 32;
    static constexpr uint64 kGridToBottom = uint64(1) << 33;
    static constexpr uint64 kStretchLastColumn = uint64(1) << 34;

    // Flags (the constructor's last argument).
    static constexpr uint32 kColorsFollowEnabling = 0x1;
    static constexpr uint32 kFillFocusCell = 0x2;
    static constexpr uint32 kStriped = 0x4;
    static constexpr uint32 kEmphasizeSorting = 0x8;
    static constexpr uint32 kBoldFirstColumn = 0x10;
    static constexpr uint32 kToggleMode = 0x20;
    static constexpr uint32 kToggleReplaces = 0x40;
    static constexpr uint32 kLeftStops = 0x80;
    static constexpr uint32 kRightStops = 0x100;

    // Takes over the definition's and the column list's references (either
    // may be null: no list makes one column of 100). Header height -1 is the
    // scheme's.
    UMatrixView(const URect& frame, uint64 style, UMatrixDef* definition, UColumnList* columns,
                int32 headerHeight, uint32 flags);
    UMatrixView(const UMatrixView&) = delete;
    UMatrixView& operator=(const UMatrixView&) = delete;
    ~UMatrixView() override;
    CmObject* clone() const override { return nullptr; }

    virtual int16 getColumnCount() const;
    virtual void setRowCount(int32 count);
    virtual int32 getRowCount() const { return rowCount; }
    virtual void setRowHeight(int32 height);
    virtual int32 getRowHeight() const;
    virtual bool isRowSelected(int32 row) const;
    virtual void selectRow(int32 row);
    virtual void deselectRow(int32 row);
    virtual void selectAll();
    virtual void deselectAll();
    virtual void scrollCellIntoView(int32 column, int32 row);
    // -1 the whole client; rows outside the range are ignored.
    virtual void redrawRow(int32 row);
    // The selected rows (at most 20 high) drawn for a drag; null for none.
    virtual UDIBitmap* createDragImage();
    virtual UScale* getRowScale() const { return rowScale; }
    // Holds a reference to the new scale.
    virtual void setRowScale(UScale* scale);
    // Takes over the caller's reference; null or the current one is ignored.
    virtual void setDefinition(UMatrixDef* definition);
    virtual URect& computeClientRect(URect& out);

    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    bool setEnabled(bool enable) override;
    void setTitle(const char16* text) override;
    bool onSize(const Veltraxon::Rect& oldContent) override;

    int32 firstSelectedRow() const;
    int32 lastSelectedRow() const;
    // Only that row selected (-1: none).
    void setSelectedRow(int32 row);
    const CmBitSet& getSelection() const { return selection; }
    // Takes over the caller's reference; null is ignored.
    void setColumnList(UColumnList* list);
    UColumnList* getColumnList() const { return columns; }
    int32 availableWidth();
    bool hasStretchColumn() const;
    int32 getFocusRow() const;
    int32 getFocusColumn() const;
    // Sets the focus row and the anchor.
    void setFocusRow(int32 row);
    void setFocusColumn(int32 column);
    UView* getEditControl() const;
    // A point in window coordinates; false outside the client.
    bool cellAt(const Veltraxon::Point& where, int32& column, int32& row);
    void updateClientSize();
    // An in-place text edit over a cell whose value reaches `target` with `tag`.
    void beginTextEdit(const URect& cell, const char16* text, CmObject* target, int32 tag, int32 alignment);
    void setEditControl(UView* control, bool focus = true);

    // A cell's rectangle in client coordinates (column -1: the row).
    URect getCellRect(int32 column, int32 row) const;
    UMatrixDef* getDefinition() const { return definition; }
    UMatrixClient* getMatrixClient() const { return matrixClient; }
    uint64 getStyle() const { return matrixStyle; }
    uint32 getMatrixFlags() const { return matrixFlags; }
    bool hasStyle(uint64 bits) const { return (matrixStyle & bits) != 0; }
    // Sets or clears matrix style bits (selection modes) and matrix flags
    // after construction; the rows are drawn again.
    void setMatrixStyle(uint64 bits, bool state);
    void setMatrixFlags(uint32 bits, bool state);
    bool isTracking() const { return tracking; }
    int32 getLockedRow() const { return lockedRow; }
    void setLockedRow(int32 row) { lockedRow = row; }

    // Test seam: the rows redrawn through redrawRow since the last call (the
    // first kDirtyRowsKept of them).
    static constexpr size_t kDirtyRowsKept = 1024;
    std::vector<int32> takeDirtyRows();
    void setVerticalScrollBar(bool state);
    bool hasVerticalScrollBar() const { return getScrollBar(true) != nullptr; }
    bool isRowHighlighted(int32 row) const { return highlighted.count(row) != 0; }
    void setRowHighlighted(int32 row, bool state);
    UScheme* getScheme() const;
    // The cursor shown over the view; null shows the arrow. Shared, not owned.
    void setCursor(UCursor* newCursor) { cursor = newCursor; }
    UCursor* getCursor() const { return cursor; }

private:
    friend class UMatrixClient;
    // deselectAll without telling the definition: a click or a key that
    // replaces the selection by another row does not clear it.
    void clearSelection();
    // Locks the window's drawing for a loop over rows; the destructor brings
    // the window up to date when it was not locked before.
    class UpdateLock
    {
    public:
        explicit UpdateLock(UView* view);
        ~UpdateLock();
        UpdateLock(const UpdateLock&) = delete;
        UpdateLock& operator=(const UpdateLock&) = delete;

    private:
        UWindow* window;
        bool wasLocked = false;
    };

    UScale* rowScale = nullptr;
    int32 rowCount = 0;
    bool tracking = false;
    int32 lockedRow = -1;
    UMatrixDef* definition = nullptr;
    UColumnList* columns = nullptr;
    CmBitSet selection{0};
    uint32 matrixFlags = 0;
    uint64 matrixStyle = 0;
    UMatrixClient* matrixClient = nullptr;
    std::set<int32> highlighted;
    std::vector<int32> dirtyRows;
    UCursor* cursor = nullptr;
};

class USelectAllNoneView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(USelectAllNoneView, UView)

    // Counts on `bits` when given (not owned), else on the matrix's selection.
    USelectAllNoneView(UMatrixView* matrix, CmBitSet* bits);
    USelectAllNoneView(const USelectAllNoneView&) = delete;
    CmObject* clone() const override { return nullptr; }

    bool notify(FMessage& message) override;

private:
    UMatrixView* matrix;
    CmBitSet* bits;
};
