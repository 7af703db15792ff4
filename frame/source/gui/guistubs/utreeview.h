#pragma once
// The tree viewer and the tree view, standing in until the tree viewers exist.
//
// A tree viewer (GTreeViewer) draws nothing: it attaches to its informer,
// keeps a selection of entries and records the updates it hears. A tree view
// (UTreeView) shows a tree through its informer, on the tree's own entries:
// folders fill from the informer the first time they are needed, the open
// state is the entries' own, and the view keeps the selected entry and,
// without drawing, the columns and the rows the informer asked to redraw,
// which is what tests look at.

#include "gui/tree/gtreeinformer.h"
#include "gui/views/uview.h"

#include <vector>

class UColumnList;

class UTreeView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(UTreeView, UView)

    // Takes over the tree and the informer, makes the informer the tree's
    // when it has none, and asks the informer for the columns of set 0.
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
    // The entries right below an entry (the root's are the top rows), filled
    // from the informer on first use; empty for a leaf. Valid until the next
    // call.
    const std::vector<GTreeEntry*>& getChildEntries(GTreeEntry* entry);
    // Forgets the entries filled so far (selection and open folders go with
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
    bool isOurs(GTreeEntry* entry) const;
    void expandBelow(GTreeEntry* entry);
    void collapseBelow(GTreeEntry* entry, int32 level, int32 levels);
    void collectVisible(GTreeEntry* entry, std::vector<GTreeEntry*>& out);
    GTreeEntry* findBelow(GTreeEntry* entry, GTreeFilter& filter);

    GTree* tree;
    GTreeInformer* informer;
    UColumnList* columns;
    std::vector<CmObject*> redrawn;
    std::vector<GTreeEntry*> children;
    GTreeEntry* selected = nullptr;
    GTreeEntry* scrolled = nullptr;
};
