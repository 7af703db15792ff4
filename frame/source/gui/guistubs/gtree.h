#pragma once
// Trees over objects, standing in until the tree and matrix views exist.
//
// A tree (GTree) has a title and a root object; its entries pair an object
// with the entry above it. What the tree shows comes from an informer
// (GTreeInformer), asked per object for its text, icon, children and whether
// it is a folder, for the columns of a column set, to draw a cell and to take a
// click on one; it hears when the selection changes and when an entry is
// activated (double click, return). A tree view (UTreeView) shows a tree
// through its informer: it builds the entries below an object the first time
// they are needed (holding a reference to each entry's object, since informers
// may make new objects for their rows), keeps which folders are open and which
// entry is selected, and, without drawing, the columns and the rows the
// informer asked to redraw, which is what tests look at. A filter (GTreeFilter)
// picks entries out of a tree.

#include "gui/views/uview.h"

#include <vector>

class CmContainer;
class UDrawPort;
class UBitmap;
class UColumnList;
class UTreeView;

class GTreeEntry : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(GTreeEntry, CmObject)

    // Neither the object nor the parent entry is held.
    GTreeEntry(CmObject* object, GTreeEntry* parent) : object(object), parent(parent) {}
    GTreeEntry(const GTreeEntry& other) = default;

    CmObject* getObject() const { return object; }
    GTreeEntry* getParentEntry() const { return parent; }

private:
    CmObject* object;
    GTreeEntry* parent;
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

    // The root object is not held: it outlives the tree.
    GTree(const char16* title, CmObject* rootObject, int32 flags = 0);
    GTree(const GTree& other);
    GTree& operator=(const GTree&) = delete;
    ~GTree() override;

    const Veltraxon::String& getTitle() const { return title; }
    int32 getFlags() const { return flags; }
    GTreeEntry* getRootEntry() const { return root; }

private:
    Veltraxon::String title;
    int32 flags;
    GTreeEntry* root;
};

class GTreeInformer : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(GTreeInformer, CmObject)

    // Option bits: renaming in place, dragging and deleting are read-only.
    static constexpr uint32 kReadOnlyRename = 0x1;
    static constexpr uint32 kReadOnlyDrag = 0x2;
    static constexpr uint32 kReadOnlyDelete = 0x4;
    static constexpr uint32 kReadOnly = 0x7;

    GTreeInformer() = default;
    GTreeInformer(const GTreeInformer& other) : CmObject(other), options(other.options) {}

    // Hooks, in slot order. The base shows nothing.
    // The text of an object's row; valid until the next call.
    virtual const char16* getText(CmObject* /*object*/) { return nullptr; }
    virtual UBitmap* getIcon(CmObject* /*object*/) { return nullptr; }
    // Adds the columns of a column set; false when it has none.
    virtual bool createColumns(UColumnList& /*list*/, int32 /*columnSet*/) { return false; }
    // Draws a cell of an object's row; false when it drew nothing.
    virtual bool drawCell(UDrawPort& /*port*/, const URect& /*cell*/, CmObject* /*object*/, int32 /*column*/)
    {
        return false;
    }
    // A click into a cell of an object's row; true when it was taken.
    virtual bool onCellClick(CmObject* /*object*/, int32 /*column*/, int32 /*modifiers*/,
                             const URect& /*cell*/)
    {
        return false;
    }
    virtual bool isFolder(CmObject* /*object*/) { return false; }
    // Adds the object's children to `out`, each with a reference for the
    // container (give it ownership 1).
    virtual void getChildren(CmObject* /*object*/, CmContainer& /*out*/) {}
    virtual bool hasChildren(CmObject* /*object*/, bool /*foldersOnly*/) { return false; }
    // The selection of a view showing this informer changed.
    virtual void selectionChanged() {}
    // An entry was activated (double click or return); `options` bit 1 asks
    // for the window to close. True when taken.
    virtual bool activateEntry(GTreeEntry* /*entry*/, int32 /*options*/) { return false; }

    // Asks the views showing this informer to redraw the object's row.
    void redraw(CmObject* object);
    // Asks the views to redraw altogether.
    void redrawAll();
    // The entry selected in the view; null when none.
    GTreeEntry* getSelectedEntry() const;
    // The object of the entry or of the nearest entry above it that is of the
    // class; null when none is.
    static CmObject* findAncestorObject(GTreeEntry* entry, const char* className);

    uint32 getOptions() const { return options; }
    void setOptions(uint32 bits, bool state) { options = state ? (options | bits) : (options & ~bits); }
    // The tree view that shows this informer; not held.
    void setView(UTreeView* newView) { view = newView; }
    UTreeView* getView() const { return view; }

private:
    UTreeView* view = nullptr;
    uint32 options = 0;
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
