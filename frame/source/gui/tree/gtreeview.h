#pragma once
// The scroll views that hold the tree viewers, the explorer that pairs a
// folder tree with a folder list, and the title bar above the list.
//
// GTreeView holds a GTreeViewer, GFolderView a GFolderViewer; both may show a
// column header over their viewer's column list. GExplorerView lays out a
// tree pane on the left, a divider, and on the right a container with the
// folder pane and, optionally, a GFolderTitleView that reads "Viewing: " and
// the shown folder's path.

#include "gui/tree/gtreeviewer.h"
#include "gui/views/uscrollview.h"
#include "gui/windows/upopupselector.h"

class GFolderTitleView;
class UColumnList;
class USeparatorView;

class GTreeViewBase : public UScrollView, public ITreePopupView
{
    CM_DECLARE_CLASS_IDENTITY(GTreeViewBase, UScrollView)

    // Scroll-view flags of the view's own flags word.
    static constexpr uint32 kHeaderShown = 0x40;
    static constexpr uint32 kNoImmediateScroll = 0x800;

    GTreeViewBase() = default;
    // A scroll view whose style has the transparent-client bit added.
    GTreeViewBase(const Veltraxon::Rect& frame, uint64 scrollStyle, int32 scrollArgument);
    CmObject* clone() const override { return nullptr; }

    // Updates the client's scroll size after the scroll view's own handling;
    // its height is measured again only when the height changed.
    bool onSize(const Veltraxon::Rect& oldContent) override;

    GTreeViewerBase* getViewer() const;
    // To the header (if any) and to the client viewer.
    void setColumnList(UColumnList* list);
    void showColumnHeader(bool on);
    // The client tree viewer's current folder; null for a folder view.
    GTreeEntry* getCurrentFolder() const;
    // A point in this view's coordinates, converted into the client's.
    bool entryAtPoint(const Veltraxon::Point& where, GTreeEntry*& entry, int32& row);
    uint32 getTreeViewFlags() const { return treeViewFlags; }

    // ITreePopupView: items are rows; points are in this view's coordinates.
    int32 getItemAt(const Veltraxon::Point& where) override;
    void setItemHighlight(int32 item, bool on) override;
    int32 getCurrentItem() override;
    bool handleTreeClick(const Veltraxon::Point& where) override;

protected:
    bool toViewer(Veltraxon::Point& where) const;

    uint32 treeViewFlags = 0;
};

class GTreeView : public GTreeViewBase
{
    CM_DECLARE_CLASS_IDENTITY(GTreeView, GTreeViewBase)

    GTreeView() = default;
    // The client is a new GTreeViewer with the informer and options; option
    // 0x4 adds a column header, 0x4000 keeps the scroll view from moving
    // pixels.
    GTreeView(const Veltraxon::Rect& frame, GTreeInformer* informer, uint32 options, uint64 scrollStyle,
              int32 scrollArgument);

    GTreeViewer* getTreeViewer() const;
};

class GFolderView : public GTreeViewBase
{
    CM_DECLARE_CLASS_IDENTITY(GFolderView, GTreeViewBase)

    GFolderView() = default;
    // The client is a new GFolderViewer of the partner; style bit 0x8 shows
    // a column header.
    GFolderView(const Veltraxon::Rect& frame, GTreeViewer* partner, uint64 scrollStyle, int32 scrollArgument);

    GFolderViewer* getFolderViewer() const;
};

class GExplorerView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(GExplorerView, UView)

    GExplorerView() = default;
    // A tree pane `treeWidth` wide (half the width when not positive) and a
    // folder pane with the rest; a title names the tree column and, with
    // `withTitleBar`, a folder title bar goes above the folder pane.
    GExplorerView(const Veltraxon::Rect& frame, GTreeInformer* informer, const char16* title, bool withTitleBar,
                  int32 treeWidth, int32 scrollArgument);
    CmObject* clone() const override { return nullptr; }

    GTreeView* getTreeView() const { return treeView; }
    GFolderView* getFolderView() const { return folderView; }
    GFolderTitleView* getTitleView() const { return titleView; }
    USeparatorView* getDivider() const { return divider; }

private:
    GTreeView* treeView = nullptr;
    GFolderView* folderView = nullptr;
    GFolderTitleView* titleView = nullptr;
    USeparatorView* divider = nullptr;
};

class GFolderTitleView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(GFolderTitleView, UView)

    // Only the part right of this x is repainted after a folder change.
    static constexpr int32 kLabelWidth = 50;

    GFolderTitleView() = default;
    // Retains and observes the viewer (may be null).
    GFolderTitleView(const Veltraxon::Rect& frame, GFolderViewer* viewer);
    GFolderTitleView(const GFolderTitleView&) = delete;
    GFolderTitleView& operator=(const GFolderTitleView&) = delete;
    ~GFolderTitleView() override;
    CmObject* clone() const override { return nullptr; }

    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    URect& updateSizeRect(URect& out) override;
    bool drawBackground(const Veltraxon::Rect& area) override;
    bool draw(const Veltraxon::Rect& update) override;

    // The title becomes the shown folder's path.
    virtual void refresh();

    GFolderViewer* getViewer() const { return viewer; }
    // The label and the path as drawn.
    Veltraxon::String getText() const;

private:
    GFolderViewer* viewer = nullptr;
};
