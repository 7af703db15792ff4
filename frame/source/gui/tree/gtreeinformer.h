#pragma once
// Tree informers: what a tree viewer knows of the objects its tree's entries
// stand for. GTreeInformer answers every question neutrally, owns the drawing
// style of the rows and keeps the viewers of its tree, so that a change
// reaches all of them; GTreeObjectsInformer asks several informers in turn.
// The tree model calls the informer to fill folders, order siblings, and
// remove or move data objects before it changes its own entries.

#include "gui/graphics/ucolor.h"
#include "gui/tree/gtree.h"

#include <vector>

class CmContainer;
class UBitmap;
class UBrush;
class UColumnList;
class UDrawPort;
class UFont;
class UScheme;
class GTreeViewerBase;
class URect;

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
    // Read-only bits of the informer's callers.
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
    virtual bool onCellClick(GTreeEntry* entry, const URect& cell, int32 column, GTreeViewerBase* viewer,
                             int32 flags);
    virtual bool commitCellEdit(GTreeEntry* entry, int32 column, const char16* value, CmObject* viewerData);
    // 10
    virtual bool isFolder(CmObject* object, GTreeEntry* parent);
    // Whether the entry shows in a walk that asks the informer.
    virtual bool isShown(GTreeEntry* entry);
    // Adds the sub-objects to the list (give it ownership 1).
    virtual bool getSubObjects(CmObject* object, CmContainer& list, int32& options);
    virtual bool getSubObjectsOfEntry(GTreeEntry* entry, CmContainer& list, int32& options);
    // 1 or more: sub-objects to show; 0: none; -1: no answer.
    virtual int32 hasSubObjects(CmObject* object, bool flag);
    // 15: asked before the tree adds entries for objects (addObjects).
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
    virtual void selectionChanged(GTreeViewerBase* viewer);
    // Asked before the tree removes entries of objects below the parent
    // object; false refuses.
    virtual bool removeObjects(CmContainer& objects, CmObject* parentObject);
    // Whether the object may be removed (as a sub-entry of a removed one).
    virtual bool canRemove(CmObject* object, bool isSubEntry);
    // Activation of an entry (a double click, Return); `options` bit 1 asks
    // for the window to close. True when taken.
    virtual bool activateEntry(GTreeEntry* /*entry*/, int32 /*options*/) { return false; }

    // ----- Viewers
    void addViewer(GTreeViewerBase* viewer);
    void removeViewer(GTreeViewerBase* viewer);
    int32 countViewers() const { return static_cast<int32>(viewers.size()); }
    GTreeViewerBase* getViewer(int32 index) const;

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
    // A skin may give any role its own colour; an index outside 0..8 is ignored.
    void setColor(int32 index, const UColor& color)
    {
        if (index >= 0 && index < 9) style.colors[index] = color;
    }

    // ----- Lookups
    // From the parent of the entry carrying the object upward, the first
    // object of the class; none for the root's object.
    CmObject* findObject(CmObject* object, const char* className) const;
    // The same from the entry itself.
    static CmObject* findObjectFrom(GTreeEntry* entry, const char* className);
    // The selected objects (or entries) of the viewers, or of one; true when
    // the list grew.
    bool collectSelection(CmContainer& list, bool objectsWanted, GTreeViewerBase* onlyViewer);
    // Rebuilds, re-sorts and redraws the entry of the object (or the entry).
    void refreshEntry(CmObject* objectOrEntry, bool redraw, bool rebuild);

    GTreeEntry* getDropTarget() const { return dropTarget; }
    void setDropTarget(GTreeEntry* entry) { dropTarget = entry; }
    uint32 getFlags() const { return flags; }

    // ----- Through the viewers
    // Every viewer repaints the row of the object's entry.
    void redraw(CmObject* object);
    // Every viewer repaints altogether.
    void redrawAll();
    // The first selected entry of the first viewer; null when none.
    GTreeEntry* getSelectedEntry() const;
    uint32 getOptions() const { return flags; }
    void setOptions(uint32 bits, bool state) { flags = state ? (flags | bits) : (flags & ~bits); }
    // Serves another tree: retains it and becomes its informer when it has
    // none; the old tree is let go. For an informer made before its tree.
    void setTree(GTree* newTree);

private:
    GTree* tree = nullptr;
    GTreeEntry* dropTarget = nullptr;
    uint32 flags = 0;
    std::vector<GTreeViewerBase*> viewers; // not held
    GTreeStyle style;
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
    bool onCellClick(GTreeEntry* entry, const URect& cell, int32 column, GTreeViewerBase* viewer,
                     int32 flags) override;
    bool commitCellEdit(GTreeEntry* entry, int32 column, const char16* value, CmObject* viewerData) override;
    bool isFolder(CmObject* object, GTreeEntry* parent) override;
    bool isShown(GTreeEntry* entry) override;
    bool getSubObjects(CmObject* object, CmContainer& list, int32& options) override;
    int32 hasSubObjects(CmObject* object, bool flag) override;
    bool canRename(CmObject* object) override;

    int32 countInformers() const { return static_cast<int32>(members.size()); }

private:
    std::vector<GTreeInformer*> members; // a reference each
};
