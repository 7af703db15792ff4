#pragma once
// Trees over objects, standing in until the tree and matrix views exist.
//
// A tree (GTree) has a title and a root object; its entries pair an object
// with the entry above it. What the tree shows comes from an informer
// (GTreeInformer), asked per object for its text, icon, children and whether
// it is a folder, for the columns of a column set, to draw a cell and to take a
// click on one. A tree view (UTreeView) shows a tree through its informer;
// without drawing, it keeps the columns and the rows the informer asked to
// redraw, which is what tests look at.

#include "base/guistubs/uview.h"

class CmContainer;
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

    GTreeInformer() = default;
    GTreeInformer(const GTreeInformer& other) : CmObject(other) {}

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
    // Adds the object's children to `out` (no references: give it ownership 0).
    virtual void getChildren(CmObject* /*object*/, CmContainer& /*out*/) {}
    virtual bool hasChildren(CmObject* /*object*/, bool /*foldersOnly*/) { return false; }

    // Asks the views showing this informer to redraw the object's row.
    void redraw(CmObject* object);
    // The tree view that shows this informer; not held.
    void setView(UTreeView* newView) { view = newView; }
    UTreeView* getView() const { return view; }

private:
    UTreeView* view = nullptr;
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

private:
    GTree* tree;
    GTreeInformer* informer;
    UColumnList* columns;
    std::vector<CmObject*> redrawn;
};
