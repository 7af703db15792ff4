// Dropping onto the tree viewers: finding and highlighting the target,
// moving the viewer's own entries there or inserting dragged objects.

#include "gui/tree/gtreeinformer.h"
#include "gui/tree/gtreeviewer.h"

using Veltraxon::Point;

// Finds and highlights the drop target; no target yet.
bool GTreeViewerBase::checkDrop(const Point&, UDragPack*)
{
    return false;
}

// The viewer's handling, then the highlight goes; the viewer's only yet.
bool GTreeViewerBase::onDragLeave(const Point& where, UDragPack* pack)
{
    return GViewer::onDragLeave(where, pack);
}

// Performs the drop; nothing done yet.
int32 GTreeViewerBase::onDrop(const Point&, UDragPack*)
{
    return 0;
}

// Repaints the drop target without highlight; nothing yet.
void GTreeViewerBase::clearDropHighlight(UDragPack*) {}

// The informer's drop target.
GTreeEntry* GTreeViewer::getDropTargetEntry()
{
    return informer ? informer->getDropTarget() : nullptr;
}

// The drop target unless it is the root, else the partner's current folder.
GTreeEntry* GFolderViewer::getDropTargetEntry()
{
    return nullptr;
}
