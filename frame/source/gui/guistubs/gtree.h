#pragma once
// Trees over objects. The tree model, its viewers and the tree view stand in
// until the tree and matrix views exist; the informer is the real one.
//
// A tree (GTree) has a title and a root object; its entries pair an object
// with the entry above it and keep the sub-entries the tree built. What the
// tree shows comes from its informer (GTreeInformer): titles, icons, columns
// and cells, sub-objects, renaming, clicks, ordering, keeping the selection
// across a rebuild, and the colours and fonts of the rows. The informer keeps
// the tree viewers (GTreeViewer) that show its tree and tells them when an
// entry was rebuilt or needs redrawing. A tree view (UTreeView) shows a tree
// through its informer: it builds the entries below an object the first time
// they are needed (holding a reference to each entry's object, since informers
// may make new objects for their rows), keeps which folders are open and which
// entry is selected, and, without drawing, the columns and the rows the
// informer asked to redraw, which is what tests look at. A filter (GTreeFilter)
// picks entries out of a tree.

#include "gui/graphics/ucolor.h"
#include "gui/views/uview.h"

#include <vector>

class CmContainer;
class UDrawPort;
class UBitmap;
class UColumnList;
class UTreeView;

class GTreeInformer;
class GTreeViewer;
class UBrush;
class UFont;
class UScheme;
class UWindow;

class GTreeEntry : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(GTreeEntry, CmObject)

    // Flags.
    static constexpr uint32 kSorted = 0x2;
    static constexpr uint32 kOpen = 0x10;
    static constexpr uint32 kNeedsRebuild = 0x100;
    static constexpr uint32 kFolder = 0x200;
    static constexpr uint32 kMoved = 0x1000;
    static constexpr uint32 kBeingRebuilt = 0x2000;

    // Neither the object nor the parent entry is held.
    GTreeEntry(CmObject* object, GTreeEntry* parent) : object(object), parent(parent) {}
    // The object, parent and flags; no sub-entries.
    GTreeEntry(const GTreeEntry& other)
        : CmObject(other), object(other.object), parent(other.parent), flags(other.flags)
    {
    }
    GTreeEntry& operator=(const GTreeEntry&) = delete;
    ~GTreeEntry() override;

    CmObject* getObject() const { return object; }
    GTreeEntry* getParentEntry() const { return parent; }
    uint32 getFlags() const { return flags; }
    void setFlags(uint32 bits, bool state) { flags = state ? (flags | bits) : (flags & ~bits); }
    bool hasFlags(uint32 bits) const { return (flags & bits) == bits; }
    // Sub-entries, or the folder flag.
    bool isFolder() const { return !subEntries.empty() || (flags & kFolder) != 0; }

    // Holds the object from now on (entries the tree builds do).
    void holdObject();

    // The sub-entries the tree built; the entry owns them.
    const std::vector<GTreeEntry*>& getSubEntries() const { return subEntries; }
    void addSubEntry(GTreeEntry* entry) { subEntries.push_back(entry); }
    void removeSubEntries();
    // Moves a sub-entry to another position; false when it is not one.
    bool moveSubEntry(GTreeEntry* entry, size_t position);

private:
    CmObject* object;
    GTreeEntry* parent;
    uint32 flags = 0;
    bool holdsObject = false;
    std::vector<GTreeEntry*> subEntries;
};

// Accepts the entries it is looking for.
class GTreeFilter
{
public:
    virtual ~GTreeFilter() = default;
    virtual bool accept(GTreeEntry* entry) = 0;
};

class GTree : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(GTree, CmObject)

    // Flags.
    static constexpr int32 kKeepSorted = 4;

    // The root object is not held: it outlives the tree.
    GTree(const char16* title, CmObject* rootObject, int32 flags = 0);
    GTree(const GTree& other);
    GTree& operator=(const GTree&) = delete;
    ~GTree() override;

    const Veltraxon::String& getTitle() const { return title; }
    int32 getFlags() const { return flags; }
    GTreeEntry* getRootEntry() const { return root; }

    // The informer slot (not held: the informer holds the tree).
    GTreeInformer* getInformer() const { return informer; }
    void setInformer(GTreeInformer* newInformer) { informer = newInformer; }

    // The first entry, depth first from the root, whose object is this one
    // (identical) or equal to it; none when no entry carries it.
    GTreeEntry* findEntry(const CmObject* object, bool identical) const;
    // The entry's sub-entries made again from the informer; clears 0x100.
    void rebuildEntry(GTreeEntry* entry);
    void openEntry(GTreeEntry* entry, bool open);
    // Moves the entry to its place among its siblings by the informer's
    // order; true when its position changed.
    bool sortEntry(GTreeEntry* entry);

private:
    Veltraxon::String title;
    int32 flags;
    GTreeEntry* root;
    GTreeInformer* informer = nullptr;
};

// The drawing style of an informer's rows.
struct GTreeStyle
{
    UColor colors[9];
    UBitmap* closedIcon = nullptr;
    UBitmap* openIcon = nullptr;
    UBrush* brush = nullptr; // owned override
    UFont* font = nullptr;   // owned override
    UScheme* scheme = nullptr;
};

class GTreeInformer : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(GTreeInformer, CmObject)

    // Flags (given at construction; the viewer reads them).
    static constexpr uint32 kNoInPlaceEdit = 0x2;
    static constexpr uint32 kCopyPaste = 0x8;
    // The stand-in tree view's read-only bits.
    static constexpr uint32 kReadOnlyRename = 0x1;
    static constexpr uint32 kReadOnlyDrag = 0x2;
    static constexpr uint32 kReadOnlyDelete = 0x4;
    static constexpr uint32 kReadOnly = 0x7;

    GTreeInformer();
    // Retains the tree and becomes its informer when it has none.
    GTreeInformer(GTree* tree, uint32 flags);
    // The flags and the style; neither tree nor viewers.
    GTreeInformer(const GTreeInformer& other);
    GTreeInformer& operator=(const GTreeInformer&) = delete;
    // Clears the tree's informer (when it is this one) and releases the tree.
    ~GTreeInformer() override;

    // ----- The informer operations, in slot order; the base answers neutrally.
    // 1: the title of an object; none.
    virtual const char16* getTitle(CmObject* object);
    virtual bool renameObject(GTreeEntry* entry, const char16* title);
    // Below 0: no icon; above 0: the bitmap in `icon`; 0: undecided.
    virtual int32 getObjectIcon(CmObject* object, bool open, UBitmap*& icon);
    virtual bool getEntryIcon(GTreeEntry* entry, bool open, UBitmap*& icon);
    // 5: a cell of an extra column; false lets the viewer draw.
    virtual bool drawCell(GTreeEntry* entry, UDrawPort& port, const URect& rect, int32 column, int32 extra);
    virtual bool setupColumns(CmObject* object, UColumnList& list, int32 flag);
    virtual bool acceptsClickInColumn(int32 column);
    virtual bool onCellClick(GTreeEntry* entry, const URect& cell, int32 column, GTreeViewer* viewer,
                             int32 flags);
    virtual bool commitCellEdit(GTreeEntry* entry, int32 column, const char16* value, CmObject* viewerData);
    // 10
    virtual bool isFolder(CmObject* object, GTreeEntry* parent);
    virtual bool queryEntry(GTreeEntry* entry);
    // Adds the sub-objects to the list (give it ownership 1).
    virtual bool getSubObjects(CmObject* object, CmContainer& list, int32& options);
    virtual bool getSubObjectsOfEntry(GTreeEntry* entry, CmContainer& list, int32& options);
    // 1 or more: sub-objects to show; 0: none; -1: no answer.
    virtual int32 hasSubObjects(CmObject* object, bool flag);
    // 15
    virtual bool insertObjects(CmContainer& objects, GTreeEntry* target);
    virtual bool reservedQuery16() { return true; }
    virtual bool moveObjects(CmContainer& objects, CmObject* oldParent, CmObject* newParent);
    virtual int32 deleteEntries(CmContainer& entries);
    virtual bool moveEntries(CmContainer& entries, GTreeEntry* target);
    // 20
    virtual bool prepareInsert(CmContainer& objects, CmContainer& list);
    virtual bool canInsert(CmObject* object, CmObject* target);
    virtual bool reservedQuery22() { return true; }
    virtual bool canRename(CmObject* object);
    virtual int32 getTreeColumn() { return 0; }
    // 25
    virtual bool reservedQuery25() { return false; }
    // Folders first, then titles ignoring case.
    virtual int32 compareEntries(GTreeEntry* a, GTreeEntry* b);
    virtual void saveSelection(CmContainer& selection, CmContainer& list);
    virtual int64 saveFocus(GTreeEntry* entry);
    virtual GTreeEntry* restoreFocus(GTreeEntry* entry, int64 token);
    // 30
    virtual void restoreSelection(GTreeEntry* entry, CmContainer& selection, CmContainer& list);
    virtual void mouseOver(GTreeEntry* entry, int32 row, int32 column);
    virtual CmObject* resolveObject(CmObject* object);
    virtual GTree* getTree();
    virtual void selectionChanged(GTreeViewer* viewer);
    // The stand-in tree view's activation (double click, return); `options`
    // bit 1 asks for the window to close. True when taken.
    virtual bool activateEntry(GTreeEntry* /*entry*/, int32 /*options*/) { return false; }

    // ----- Viewers
    void addViewer(GTreeViewer* viewer);
    void removeViewer(GTreeViewer* viewer);
    int32 countViewers() const { return static_cast<int32>(viewers.size()); }
    GTreeViewer* getViewer(int32 index) const;

    // ----- Style
    void setBrush(const UBrush& brush);
    void setBrush(int32 standardColor);
    void setFont(const UFont& font);
    // The override, else the scheme's brush 28.
    const UBrush& getBrush() const;
    // One font shared by all informers, valid until the next call: the
    // override, else the scheme's font 9, in colour 8 while a selected entry
    // or the drop target is drawn.
    const UFont& getFont() const;
    static void setDrawingSelected(bool state);
    void setDefaultIcons(UBitmap* closed, UBitmap* open);
    void resetStyle();
    const GTreeStyle& getStyle() const { return style; }
    const UColor& getColor(int32 index) const { return style.colors[index >= 0 && index < 9 ? index : 0]; }

    // ----- Lookups
    // From the parent of the entry carrying the object upward, the first
    // object of the class; none for the root's object.
    CmObject* findObject(CmObject* object, const char* className) const;
    // The same from the entry itself.
    static CmObject* findObjectFrom(GTreeEntry* entry, const char* className);
    // The selected objects (or entries) of the viewers, or of one; true when
    // the list grew.
    bool collectSelection(CmContainer& list, bool objectsWanted, GTreeViewer* onlyViewer);
    // Rebuilds, re-sorts and redraws the entry of the object (or the entry).
    void refreshEntry(CmObject* objectOrEntry, bool redraw, bool rebuild);

    GTreeEntry* getDropTarget() const { return dropTarget; }
    void setDropTarget(GTreeEntry* entry) { dropTarget = entry; }
    uint32 getFlags() const { return flags; }

    // ----- What the stand-in tree view asks
    // Asks the views showing this informer to redraw the object's row.
    void redraw(CmObject* object);
    // Asks the views to redraw altogether.
    void redrawAll();
    // The entry selected in the view; null when none.
    GTreeEntry* getSelectedEntry() const;
    uint32 getOptions() const { return flags; }
    void setOptions(uint32 bits, bool state) { flags = state ? (flags | bits) : (flags & ~bits); }
    // The tree view that shows this informer; not held.
    void setView(UTreeView* newView) { view = newView; }
    UTreeView* getView() const { return view; }

private:
    GTree* tree = nullptr;
    GTreeEntry* dropTarget = nullptr;
    uint32 flags = 0;
    std::vector<GTreeViewer*> viewers; // not held
    GTreeStyle style;
    UTreeView* view = nullptr;
};

// Asks several informers in turn.
class GTreeObjectsInformer : public GTreeInformer
{
    CM_DECLARE_CLASS_NO_RECORD(GTreeObjectsInformer, GTreeInformer)

    GTreeObjectsInformer() = default;
    GTreeObjectsInformer(GTree* tree, uint32 flags) : GTreeInformer(tree, flags) {}
    // Copies hold the same members (a reference each).
    GTreeObjectsInformer(const GTreeObjectsInformer& other);
    ~GTreeObjectsInformer() override;

    // Appends a non-null informer, taking over the caller's reference.
    virtual void addInformer(GTreeInformer* informer);

    const char16* getTitle(CmObject* object) override;
    bool renameObject(GTreeEntry* entry, const char16* title) override;
    int32 getObjectIcon(CmObject* object, bool open, UBitmap*& icon) override;
    bool getEntryIcon(GTreeEntry* entry, bool open, UBitmap*& icon) override;
    bool drawCell(GTreeEntry* entry, UDrawPort& port, const URect& rect, int32 column, int32 extra) override;
    bool setupColumns(CmObject* object, UColumnList& list, int32 flag) override;
    bool onCellClick(GTreeEntry* entry, const URect& cell, int32 column, GTreeViewer* viewer,
                     int32 flags) override;
    bool commitCellEdit(GTreeEntry* entry, int32 column, const char16* value, CmObject* viewerData) override;
    bool isFolder(CmObject* object, GTreeEntry* parent) override;
    bool queryEntry(GTreeEntry* entry) override;
    bool getSubObjects(CmObject* object, CmContainer& list, int32& options) override;
    int32 hasSubObjects(CmObject* object, bool flag) override;
    bool canRename(CmObject* object) override;

    int32 countInformers() const { return static_cast<int32>(members.size()); }

private:
    std::vector<GTreeInformer*> members; // a reference each
};

// A viewer of a tree that draws nothing: it attaches to its informer, keeps a
// selection of entries and records the updates it hears.
class GTreeViewer : public UView
{
    CM_DECLARE_CLASS_IDENTITY(GTreeViewer, UView)

    // Attaches itself to the informer's viewers (the informer is not held).
    GTreeViewer(const URect& rect, GTreeInformer* informer);
    GTreeViewer(const GTreeViewer&) = delete;
    GTreeViewer& operator=(const GTreeViewer&) = delete;
    ~GTreeViewer() override;
    CmObject* clone() const override { return nullptr; }

    // An entry is about to be rebuilt (flags 0) or was rebuilt (512) and/or
    // needs redrawing (256).
    virtual void update(GTreeEntry* entry, int32 flags);
    using CmObject::update;

    GTreeInformer* getInformer() const { return informer; }
    // The selected entries, not held.
    std::vector<GTreeEntry*>& getSelection() { return selection; }
    struct Update
    {
        GTreeEntry* entry;
        int32 flags;
        bool windowLocked;
    };
    const std::vector<Update>& getUpdates() const { return updates; }
    // The window this viewer locks and redraws in; its own by default.
    void setWindowForTesting(UWindow* window) { testWindow = window; }
    UWindow* getViewerWindow();

private:
    GTreeInformer* informer;
    std::vector<GTreeEntry*> selection;
    std::vector<Update> updates;
    UWindow* testWindow = nullptr;
};

class UTreeView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(UTreeView, UView)

    // Takes over the tree and the informer and asks the informer for the
    // columns of set 0.
    UTreeView(const URect& rect, GTree* tree, GTreeInformer* informer);
    UTreeView(const UTreeView&) = delete;
    UTreeView& operator=(const UTreeView&) = delete;
    ~UTreeView() override;
    CmObject* clone() const override { return nullptr; }

    GTree* getTree() const { return tree; }
    GTreeInformer* getInformer() const { return informer; }
    UColumnList* getColumns() const { return columns; }

    void redrawObject(CmObject* object) { redrawn.push_back(object); }
    // The objects whose rows were asked to redraw since the last call.
    std::vector<CmObject*> takeRedrawn();

    // ----- Entries -----
    // The entries right below an entry (the root's are the top rows), built
    // from the informer on first use; empty for a leaf.
    const std::vector<GTreeEntry*>& getChildEntries(GTreeEntry* entry);
    // Forgets the entries built so far (selection and open folders go with
    // them): the next use asks the informer again.
    void dropEntries();
    // Opens or closes a folder entry; opening one opens the folders above it.
    void setExpanded(GTreeEntry* entry, bool state);
    bool isExpanded(GTreeEntry* entry) const;
    // Opens every folder of the whole tree.
    void expandAll();
    // Closes every folder below the first `levels` levels (0 closes all).
    void collapse(int32 levels);
    // The rows shown: the top rows and, below each open folder, its rows, in order.
    std::vector<GTreeEntry*> getVisibleEntries();
    // The first entry of the whole tree, depth first, that the filter accepts.
    GTreeEntry* findEntry(GTreeFilter& filter);

    // Selects the entry (null clears the selection); a selection the user
    // made is told to the informer, one the program makes need not be.
    void selectEntry(GTreeEntry* entry, bool tellInformer = true);
    GTreeEntry* getSelectedEntry() const { return selected; }
    // Opens the folders above the entry, so that its row shows.
    void scrollToEntry(GTreeEntry* entry);
    GTreeEntry* getScrolledEntry() const { return scrolled; }
    // Activates the selected entry (double click, return) through the informer.
    bool activateSelection(int32 options);

private:
    struct Item;
    Item* itemOf(GTreeEntry* entry) const;
    static Item* findItem(Item* item, GTreeEntry* entry);
    void build(Item* item);
    void expandAll(Item* item);
    void collapse(Item* item, int32 level, int32 levels);
    void collectVisible(Item* item, std::vector<GTreeEntry*>& out);
    GTreeEntry* findEntry(Item* item, GTreeFilter& filter);

    GTree* tree;
    GTreeInformer* informer;
    UColumnList* columns;
    std::vector<CmObject*> redrawn;
    Item* root = nullptr;
    GTreeEntry* selected = nullptr;
    GTreeEntry* scrolled = nullptr;
};
