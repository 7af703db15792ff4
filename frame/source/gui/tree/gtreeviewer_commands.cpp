// Edit commands of the tree viewers (delete, select all and none, copy,
// paste, open, context menu), renaming in place and new folders.

#include "gui/tree/gtreeviewer.h"

// The edit commands and "ResetEditControl"; the viewer's answer for now.
bool GTreeViewerBase::notify(FMessage& message)
{
    return GViewer::notify(message);
}

// The in-place edit control's and its value's notices; none taken yet.
bool GTreeViewerBase::editControlNotice(CmObject*, int32)
{
    return false;
}

// Ends the running edit and installs the control; nothing yet.
void GTreeViewerBase::setEditControl(UView*) {}

// Ends the running edit, keeps the rectangle and state, installs the control.
bool GTreeViewerBase::setEditControlFor(UView*, CmObject*, int32)
{
    return true;
}

// Starts renaming the entry; not started yet.
bool GTreeViewerBase::beginEditEntry(GTreeEntry*, const URect&)
{
    return false;
}

// Starts renaming the entry at its row; not started yet.
bool GTreeViewerBase::beginEdit(GTreeEntry*)
{
    return false;
}

// Deletes the selected entries; nothing yet.
int32 GTreeViewerBase::removeSelection(GAction*)
{
    return 0;
}

// Creates "New Folder" and renames it; nothing yet.
void GTreeViewerBase::createFolder(GTreeEntry*) {}

// Return: a cell action or a rename; nothing yet.
bool GTreeViewer::editFocusEntry()
{
    return false;
}
