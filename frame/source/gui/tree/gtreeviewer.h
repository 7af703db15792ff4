#pragma once
// Tree viewers: views that paint one row per displayed entry of a tree, keep
// a selection and a focus entry, and ask the tree's informer for names,
// icons, filtering, drop rules and custom cells.
//
// GTreeViewer shows the indented, expandable tree; GFolderViewer lists the
// children of the folder its partner tree viewer has made current (an
// explorer's right pane). Both share GTreeViewerBase, which also answers the
// type-ahead questions of a UKeySelector.
//
// Rows are 16 pixels high. A tree viewer's row r lies at topMargin + 16 r and
// each level is indented by 20; a folder viewer's rows start at 0. Painting
// goes at once through an offscreen of the changed part unless drawing is
// deferred or the viewer is transparent, which only invalidates.
//
// The source is split by topic: gtreeviewer.cpp (classes, options, layout
// and painting), gtreeviewer_input.cpp (mouse and keys),
// gtreeviewer_commands.cpp (edit commands, clipboard, renaming),
// gtreeviewer_drop.cpp (dropping) and gfolderviewer.cpp (the folder pane).

#include "base/strings/vstring.h"
#include "gui/editing/gviewer.h"
#include "gui/tree/gtree.h"
#include "gui/views/ukeyselector.h"

class FMessage;
class GAction;
class GTreeInformer;
class GTreeSelection;
class UColumnList;
class UDragPack;
class UDrawPort;
class UKeySelector;
class UScrollView;
class UValue;

// How every viewer operation names a row; a lookup fills what is missing.
struct GTreeRowInfo
{
    int32 row = -1;               // among the displayed rows; -1 unknown
    int32 depth = 0;              // level below the start of the row walk
    GTreeEntry* entry = nullptr;  // null unknown

    GTreeRowInfo() = default;
    explicit GTreeRowInfo(int32 rowIndex) : row(rowIndex) {}
    explicit GTreeRowInfo(GTreeEntry* rowEntry) : entry(rowEntry) {}
};

// A row walk over the tree model that also tells each row's depth below the
// start of the walk.
class GTreeRowIterator
{
public:
    GTreeRowIterator(const GTree* tree, int32 walkFlags);
    GTreeRowIterator(const GTree* tree, GTreeEntry* start, int32 walkFlags);
    GTreeRowIterator(const GTreeRowIterator&) = delete;
    GTreeRowIterator& operator=(const GTreeRowIterator&) = delete;

    bool isDone() const { return walk.isDone(); }
    GTreeEntry* current() const { return walk.current(); }
    // The current entry, then one step on (as GTreeIterator::next).
    GTreeEntry* next() { return walk.next(); }
    // Depth of the current entry below the walk's top level.
    int32 depth() const;
    void first() { walk.first(); }

private:
    GTreeIterator walk;
    int32 baseDepth;
};

class GTreeViewerBase : public GViewer, public IKeySelector
{
    CM_DECLARE_CLASS_IDENTITY(GTreeViewerBase, GViewer)

    // The options word.
    static constexpr uint32 kShowLeaves = 0x1;      // stored inverted from "hideLeaves"
    static constexpr uint32 kHideRoot = 0x2;
    static constexpr uint32 kColumnHeader = 0x4;    // the tree view's, not stored
    static constexpr uint32 kAllOpen = 0x8;
    static constexpr uint32 kMultiSelect = 0x10;
    static constexpr uint32 kNoIcons = 0x20;
    static constexpr uint32 kColumnLines = 0x40;
    static constexpr uint32 kRowLines = 0x80;
    static constexpr uint32 kLastColumnLine = 0x100;
    static constexpr uint32 kRubberSelect = 0x200;
    static constexpr uint32 kWindowCommands = 0x400;
    static constexpr uint32 kKeySelect = 0x800;
    static constexpr uint32 kSinglePass = 0x1000;
    static constexpr uint32 kClickAnywhere = 0x2000;
    static constexpr uint32 kTransparent = 0x4000;
    static constexpr uint32 kHoverTips = 0x8000;
    static constexpr uint32 kDropOnRowOnly = 0x10000;
    static constexpr uint32 kEndingEdit = 0x40000;

    // Viewer flags of GViewer that the tree viewers read.
    static constexpr uint32 kFullRowSelection = 0x8;
    static constexpr uint32 kSendsEntrySelected = 0x10;

    // Informer flags.
    static constexpr uint32 kInformerNoRename = 0x1;
    static constexpr uint32 kInformerNoDrag = 0x2;
    static constexpr uint32 kInformerNoCellActions = 0x4;
    static constexpr uint32 kInformerClipboard = 0x8;
    static constexpr uint32 kInformerFreeSelection = 0x10;

    // The notice code of an object that goes.
    static constexpr int32 kTreeViewDestroyed = 2;

    static constexpr int32 kRowHeight = 16;
    static constexpr int32 kIndent = 20;
    static constexpr int32 kIconWidth = 20;
    static constexpr int32 kNameGap = 4;
    static constexpr int32 kDefaultMargin = 6;

    GTreeViewerBase();
    // Retains the informer, joins its viewers and depends on its tree; makes
    // the selection and asks the informer to set up a column list.
    GTreeViewerBase(const Veltraxon::Rect& frame, GTreeInformer* informer, bool forFolder);
    GTreeViewerBase(const GTreeViewerBase&) = delete;
    GTreeViewerBase& operator=(const GTreeViewerBase&) = delete;
    // Ends the edit and cancels this viewer's own queued messages before it
    // leaves the informer and the tree.
    ~GTreeViewerBase() override;
    CmObject* clone() const override { return nullptr; }

    // Reads the words of a description's "style" text into `options`.
    static void parseTreeViewOptions(const char* text, uint32& options);
    static int32 getRowHeight() { return kRowHeight; }
    // Set from outside to cut a running selection tracking short.
    static bool trackingAborted;

    // ----- UView and GViewer slots -----
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    bool notify(FMessage& message) override;
    using CmObject::notify;
    bool redrawRect(const Veltraxon::Rect& r) override;
    bool onMouseUp(const Veltraxon::Point& where) override;
    bool onMouseMove(const Veltraxon::Point& where) override;
    // True while no edit control is open.
    bool updateCursor(const Veltraxon::Point& where);
    bool onMouseLeave(const Veltraxon::Point& where) override;
    bool onKeyDown(const UKeyCode& key) override;
    void onFocusIn() override;
    void onFocusOut() override;
    bool onDragLeave(const Veltraxon::Point& where, UDragPack* pack) override;
    int32 onDrop(const Veltraxon::Point& where, UDragPack* pack) override;
    bool attached(UView* parent) override;
    GSelection* createSelection() override;
    bool getSelectionRect(GSelection* selection, URect& rect) override;
    bool checkDrop(const Veltraxon::Point& where, UDragPack* pack) override;

    // ----- IKeySelector -----
    bool getCurrentItem(int32& index, void*& cookie, Veltraxon::String& text) override;
    bool getNextItem(int32& index, void* cookie, Veltraxon::String& text) override;
    void selectItem(int32 index, void* cookie) override;

    // ----- Own virtual operations, in slot order -----
    virtual void setFocusEntry(GTreeEntry* entry, bool redraw, bool scroll);
    virtual GTreeEntry* getDropTargetEntry() = 0;
    virtual void redrawEntryRow(GTreeEntry* entry, int32 rowHint, bool erase, bool noWindowUpdate);
    virtual bool editFocusEntry() = 0;
    virtual bool focusParent() = 0;
    virtual bool keySelectFirst(int32& index, GTreeRowIterator*& iterator, Veltraxon::String& text);
    virtual bool keySelectNext(int32& index, GTreeRowIterator* iterator, Veltraxon::String& text);
    virtual void keySelectItem(int32 index, GTreeRowIterator* iterator);
    virtual void redrawEntry(UDrawPort& port, GTreeEntry* entry, bool erase, bool plain);
    virtual void selectAll(bool select);
    virtual bool getContentSize(URect& rect) = 0;
    // A new row walk (the caller deletes it); null when there are no rows.
    virtual GTreeRowIterator* newRowIterator() { return nullptr; }
    virtual bool getRowRect(const GTreeRowInfo& info, URect& rect) = 0;
    virtual int32 countRows();
    virtual int32 rowToY(int32 row) = 0;
    virtual int32 yToRow(int32 y) = 0;
    virtual void setFocusRow(const GTreeRowInfo& info, bool scroll);
    virtual void stepHorizontal(bool /*toLeft*/) {}
    virtual void redrawRow(const GTreeRowInfo& info, bool erase, bool noWindowUpdate) = 0;
    virtual void selectRowByClick(const GTreeRowInfo& info, const URect& rect, bool single) = 0;
    virtual void deselectRow(const GTreeRowInfo& info, const URect& rect) = 0;

    // ----- Rows and geometry -----
    // Fills whichever of row and entry is missing; false when not shown.
    bool findRow(GTreeRowInfo& info);
    bool getEntryRowRect(GTreeRowInfo& info, URect& rect);
    bool rowAtPoint(const Veltraxon::Point& where, GTreeRowInfo& info);
    int32 rowOfEntry(GTreeEntry* entry);
    bool entryAtPoint(const Veltraxon::Point& where, GTreeEntry*& entry, int32& row);
    int32 iconWidth(GTreeEntry* entry);
    // The summed width of the shown columns before the name column.
    int32 columnOffset();
    void updateScrollSize(bool fullMeasure, bool measureHeight);
    // False when the list is the present one.
    bool setColumnList(UColumnList* list);
    UColumnList* getColumnList() const { return columns; }
    void scrollRowIntoView(int32 row);
    void scrollEntryIntoView(GTreeEntry* entry, bool withChildren);
    bool ensureColumnVisible(int32 index);
    bool scrollRowIntoViewByStep(int32 row);

    // ----- Painting -----
    void drawEntryCell(UDrawPort& port, const URect& rect, GTreeEntry* entry, bool plain, bool focusFrame);
    bool drawEntryIcon(UDrawPort& port, const Veltraxon::Point& where, GTreeEntry* entry);
    void drawFolderIcon(UDrawPort& port, const Veltraxon::Point& where, bool open);
    void drawColumnLines(UDrawPort& port, const URect& update);
    void drawRowLines(UDrawPort& port, const URect& update);
    // Background, grid lines and the cell of one row's entry.
    void paintEntryCell(UDrawPort& port, GTreeEntry* entry, const URect& rect, bool erase, bool plain);

    // ----- Messages to the window -----
    void sendEntrySelected(GTreeEntry* entry);
    void sendWindowCommand(int32 tag);
    void setKeySelectEnabled(bool on);
    void setMargins(int32 left, int32 top);

    // ----- Mouse and keys -----
    bool trackSelection(const Veltraxon::Point& where);
    void startDrag();
    void selectEntries(CmContainer& entries, bool scroll);
    bool selectRow(int32 row, bool byClick);
    bool revealObjects(CmContainer& objects);
    void setAllExpanded(bool expand);
    bool clickExpander(const Veltraxon::Point& where, const GTreeRowInfo& info);
    bool clickExpanderAt(const Veltraxon::Point& where);
    // The pop-up selector's click, in the scroll view's coordinates.
    static bool clickExpanderFromScrollView(UScrollView* scrollView, const Veltraxon::Point& where);

    // ----- Commands and in-place editing -----
    int32 removeSelection(GAction* action);
    void createFolder(GTreeEntry* parent);
    void setEditControl(UView* control);
    bool setEditControlFor(UView* control, CmObject* rect, int32 state);
    bool beginEditEntry(GTreeEntry* entry, const URect& rowRect);
    bool beginEdit(GTreeEntry* entry);
    // The answer of an "Edit" action asked ("CanInterpret") or done.
    int32 editCommand(GAction* action, bool asking);
    // The clipboard's objects the tree takes, inserted on the focus entry.
    int32 pasteOnFocus(bool asking);
    // The tag the next edit control's value gets (-1000 down to -10000, then
    // -1000 again), and taking it.
    static int32 takeEditTag();
    static int32 getNextEditTagForTesting();
    static void setNextEditTagForTesting(int32 tag);

    // ----- Dropping -----
    // Repaints the drop target's cell without highlight (it stays set).
    void clearDropHighlight(UDragPack* pack);
    // The drop is asked again at every move over the viewer.
    bool onDragOver(const Veltraxon::Point& where, UDragPack* pack) override;
    // What a drag carries: this viewer's selection (mapped objects), or the
    // pack's selection's items, else its objects from the last to the first.
    void collectDraggedObjects(UDragPack* pack, CmContainer& objects);
    // The viewer a drag comes from when it shows this informer's tree (this
    // one included); null for any other source.
    GTreeViewerBase* dragSourceViewer(UDragPack* pack);

    // ----- Fields -----
    GTreeInformer* getInformer() const { return informer; }
    GTree* getTree() const;
    GTreeSelection* getTreeSelection();
    uint32 getOptions() const { return options; }
    bool hasOption(uint32 bit) const { return (options & bit) != 0; }
    void setOptions(uint32 bits) { options = bits; }
    GTreeEntry* getFocusEntry() const { return focusEntry; }
    UView* getEditControl() const { return editControl; }
    GTreeEntry* getEditEntry() const { return editEntry; }
    int32 getEditColumn() const { return editColumn; }
    void setEditColumn(int32 column) { editColumn = column; }
    int32 getEditRow() const { return editRow; }
    int32 getEditState() const { return editState; }
    UKeySelector* getKeySelector() const { return keySelector; }
    int32 getLeftMargin() const { return leftMargin; }
    int32 getTopMargin() const { return topMargin; }
    bool isTransparent() const { return hasOption(kTransparent); }
    bool showsLeaves() const { return hasOption(kShowLeaves); }

protected:
    // Paint at once through an offscreen, else invalidate (and update the
    // window unless `noWindowUpdate`).
    void paintOrInvalidate(const URect& rect, bool noWindowUpdate);
    bool paintsImmediately();
    // Whether the viewer has the keyboard focus.
    bool hasKeyFocus();
    // The width of a name in the style font plus the gap; 0 without a name.
    int32 nameWidth(UDrawPort* port, GTreeEntry* entry);
    void drawExpandTriangle(UDrawPort& port, const URect& box, bool expanded);
    // Ends a running in-place edit (committing it unless it was canceled).
    void endEdit() { setEditControl(nullptr); }
    // The in-place edit control's or its value's notice; false when the
    // sender is neither.
    bool editControlNotice(CmObject* sender, int32 message);
    // The edit control's value changed: a rename takes the typed name.
    void takeTypedName(UValue* value);
    // After a model change: strike missing entries from selection and focus.
    void checkSelectionAfterTreeChange();
    void columnsChanged();

    GTreeInformer* informer = nullptr;
    uint32 options = 0;
    UColumnList* columns = nullptr;
    GTreeEntry* focusEntry = nullptr;
    UView* editControl = nullptr;
    GTreeEntry* editEntry = nullptr;
    int32 editColumn = 0;
    int32 editRow = -1;
    CmObject* editRect = nullptr;
    int32 editState = -1;
    UKeySelector* keySelector = nullptr;
    int32 leftMargin = kDefaultMargin;
    int32 topMargin = kDefaultMargin;
};

class GTreeViewer : public GTreeViewerBase
{
    CM_DECLARE_CLASS_IDENTITY(GTreeViewer, GTreeViewerBase)

    GTreeViewer();
    // Options as a description gives them: bit 0x1 "hideLeaves" is stored
    // inverted, 0x4 dropped, 0x800 makes the key selector; 0x8 opens the
    // whole tree, otherwise the root is opened.
    GTreeViewer(const Veltraxon::Rect& frame, GTreeInformer* informer, uint32 options);
    ~GTreeViewer() override;

    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    bool draw(const Veltraxon::Rect& update) override;
    bool onMouseDown(const Veltraxon::Point& where) override;

    // The explorer-aware form: moves the current-folder mark and opens the
    // ancestors; `collapseOld` closes those of the old focus entry.
    void setFocusEntry(GTreeEntry* entry, bool collapseOld, bool scroll) override;
    GTreeEntry* getDropTargetEntry() override;
    bool editFocusEntry() override;
    bool focusParent() override;
    void selectAll(bool select) override;
    bool getContentSize(URect& rect) override;
    GTreeRowIterator* newRowIterator() override;
    bool getRowRect(const GTreeRowInfo& info, URect& rect) override;
    int32 rowToY(int32 row) override { return topMargin + kRowHeight * row; }
    int32 yToRow(int32 y) override { return (y - topMargin) / kRowHeight; }
    void stepHorizontal(bool toLeft) override;
    void redrawRow(const GTreeRowInfo& info, bool erase, bool noWindowUpdate) override;
    void selectRowByClick(const GTreeRowInfo& info, const URect& rect, bool single) override;
    void deselectRow(const GTreeRowInfo& info, const URect& rect) override;
    virtual void toggleFocusExpanded();

    // Marks the folder current, opens its ancestors and selects it alone.
    void setCurrentFolder(GTreeEntry* entry, bool force);
    GTreeEntry* getCurrentFolder() const { return currentFolder; }
    // Only the field: the caller moves the tree's current mark.
    void markCurrentFolder(GTreeEntry* entry) { currentFolder = entry; }
    // Rows from an open entry's first child down to its last shown child
    // (`toLastChild`), or its whole open subtree.
    int32 countRowsBelow(GTreeEntry* entry, bool toLastChild);
    void paintRows(UDrawPort& port, const URect& strip, const URect& update, int32 column);
    void drawExpandMark(UDrawPort& port, const Veltraxon::Point& where, bool expanded);
    // The walk flags of the rows.
    int32 rowWalkFlags() const;

private:
    GTreeEntry* currentFolder = nullptr;
    // The entry about to change while it held the current folder.
    GTreeEntry* pendingFolder = nullptr;
};

class GFolderViewer : public GTreeViewerBase
{
    CM_DECLARE_CLASS_IDENTITY(GFolderViewer, GTreeViewerBase)

    GFolderViewer();
    // Multi-selects with full-row selection; retains and depends on the partner.
    GFolderViewer(const Veltraxon::Rect& frame, GTreeViewer* partner);
    ~GFolderViewer() override;

    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    bool notify(FMessage& message) override;
    using CmObject::notify;
    bool draw(const Veltraxon::Rect& update) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onKeyDown(const UKeyCode& key) override;
    bool onSize(const Veltraxon::Rect& oldContent) override;
    bool getSelectionRect(GSelection* selection, URect& rect) override;

    GTreeEntry* getDropTargetEntry() override;
    bool editFocusEntry() override;
    bool focusParent() override;
    void redrawEntry(UDrawPort& port, GTreeEntry* entry, bool erase, bool plain) override;
    bool getContentSize(URect& rect) override;
    GTreeRowIterator* newRowIterator() override;
    bool getRowRect(const GTreeRowInfo& info, URect& rect) override;
    int32 rowToY(int32 row) override { return kRowHeight * row; }
    int32 yToRow(int32 y) override { return y / kRowHeight; }
    void stepHorizontal(bool toLeft) override;
    void redrawRow(const GTreeRowInfo& info, bool erase, bool noWindowUpdate) override;
    void selectRowByClick(const GTreeRowInfo& info, const URect& rect, bool single) override;
    void deselectRow(const GTreeRowInfo& info, const URect& rect) override;

    // 0 backward, 1 forward, 2 up, 3 down, 4 and 5 the page keys.
    void moveEditCell(int32 direction);
    void openInPartner(GTreeEntry* entry);
    void paintFolderRow(UDrawPort& port, GTreeEntry* entry, int32 row, int32 y, int32 right, bool plain);

    GTreeViewer* getPartner() const { return partner; }
    GTreeEntry* getShownFolder() const { return shownFolder; }

private:
    void followPartner();
    void entryNotice(GTreeEntry* entry, int32 message);
    void sortingNotice();

    GTreeViewer* partner = nullptr;
    GTreeEntry* shownFolder = nullptr;
    // What an announced rebuild keeps, per viewer, until its notice.
    GTreeEntry* savedFolder = nullptr;
    int64 savedKey = 0;
    int32 savedRow = -1;
    CmLinkedList savedObjects;
};
