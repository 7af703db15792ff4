// Mouse and keys of the tree viewers: navigation, expanding, selection by
// click, shift, command and dragging, the expand box, drag start and
// type-ahead.

#include "gui/tree/gtreeview.h"
#include "gui/tree/gtreeviewer.h"

using Veltraxon::Point;

bool GTreeViewerBase::trackingAborted = false;

// Releases end nothing the viewer tracks: handled.
bool GTreeViewerBase::onMouseUp(const Point&)
{
    return true;
}

// Navigation and type-ahead keys; none handled yet.
bool GTreeViewerBase::onKeyDown(const UKeyCode&)
{
    return false;
}

// The focus moves to the row; nothing yet.
void GTreeViewerBase::setFocusRow(const GTreeRowInfo&, bool) {}

// The focus moves to the entry's row; nothing yet.
void GTreeViewerBase::setFocusEntry(GTreeEntry*, bool, bool) {}

// Follows the mouse over rows; nothing tracked yet.
bool GTreeViewerBase::trackSelection(const Point&)
{
    return false;
}

// Drags the selection; nothing yet.
void GTreeViewerBase::startDrag() {}

// The rectangle of the selected rows; none yet.
bool GTreeViewerBase::getSelectionRect(GSelection*, URect&)
{
    return true;
}

// Type-ahead forwards to keySelectFirst.
bool GTreeViewerBase::getCurrentItem(int32&, void*&, Veltraxon::String&)
{
    return false;
}

// Type-ahead forwards to keySelectNext.
bool GTreeViewerBase::getNextItem(int32&, void*, Veltraxon::String&)
{
    return false;
}

// Type-ahead forwards to keySelectItem.
void GTreeViewerBase::selectItem(int32, void*) {}

// The first type-ahead row; none yet.
bool GTreeViewerBase::keySelectFirst(int32&, GTreeRowIterator*&, Veltraxon::String&)
{
    return false;
}

// The next type-ahead row; none yet.
bool GTreeViewerBase::keySelectNext(int32&, GTreeRowIterator*, Veltraxon::String&)
{
    return false;
}

// Focuses the typed row and deletes the walk; deletes it only yet.
void GTreeViewerBase::keySelectItem(int32, GTreeRowIterator* iterator)
{
    delete iterator;
}

// Selects the entries of the list; nothing yet.
void GTreeViewerBase::selectEntries(CmContainer&, bool) {}

// Selects a row by number; nothing yet.
bool GTreeViewerBase::selectRow(int32, bool)
{
    return false;
}

// Opens and selects the entries of the objects; nothing found yet.
bool GTreeViewerBase::revealObjects(CmContainer&)
{
    return false;
}

// Opens or closes the whole tree; nothing yet.
void GTreeViewerBase::setAllExpanded(bool) {}

// A click on the row's expand box; not hit yet.
bool GTreeViewerBase::clickExpander(const Point&, const GTreeRowInfo&)
{
    return false;
}

// A click on the expand box of the row under the point; not hit yet.
bool GTreeViewerBase::clickExpanderAt(const Point&)
{
    return false;
}

// The pop-up selector's click on an expand box; not hit yet.
bool GTreeViewerBase::clickExpanderFromScrollView(UScrollView*, const Point&)
{
    return false;
}

// Scrolls the row into view by scroll steps; not scrolled yet.
bool GTreeViewerBase::scrollRowIntoViewByStep(int32)
{
    return false;
}

// A press on the tree; not handled yet.
bool GTreeViewer::onMouseDown(const Point&)
{
    return false;
}

// Left and Right Arrow; nothing yet.
void GTreeViewer::stepHorizontal(bool) {}

// The focus moves to the parent entry; no focus yet.
bool GTreeViewer::focusParent()
{
    return false;
}

// Opens or closes the focus entry; nothing yet.
void GTreeViewer::toggleFocusExpanded() {}

// A click selects the row; nothing yet.
void GTreeViewer::selectRowByClick(const GTreeRowInfo&, const URect&, bool) {}

// Selects every row or the focus entry's siblings; nothing yet.
void GTreeViewer::selectAll(bool) {}

// Whole-width rectangles of the selected rows; none yet.
bool GFolderViewer::getSelectionRect(GSelection*, URect&)
{
    return true;
}
