// The event viewer's keyboard edits: nudges, vertical steps, navigation,
// glue and paste at the cursor.

#include "editors/viewer/meventviewer.h"

int32 MEventViewer::nudge(GAction*, bool checkOnly)
{
    return checkOnly ? 1 : 0;
}

void MEventViewer::moveSelectionVertically(int32, const char16*) {}

void MEventViewer::navigate(bool, bool) {}

int32 MEventViewer::glue(GAction*, bool)
{
    return 1;
}

MEvent* MEventViewer::findGlueNeighbour(MEvent*, MContext*, const TTime&)
{
    return nullptr;
}

int32 MEventViewer::pasteAtCursor(GAction*, bool, bool, bool)
{
    return -1;
}
