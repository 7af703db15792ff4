// The event viewer's paste, repeat and context lookup, the distinct moves'
// destination check and its drag feedbacks.

#include "editors/viewer/meventviewer.h"

#include "model/contexts/mcontext.h"

MContext* MEventViewer::findContextAt(MContext* hint, double, int32, bool)
{
    return hint ? hint : getFirstContext();
}

MContext* MEventViewer::findContextInRow(int32, double)
{
    return getLastContext() ? getLastContext() : getFirstContext();
}

bool MEventViewer::pasteTransfer(MTransferMatrix* matrix, double seconds, MMacroCommand* macro,
                                 int32 vertical, int32 flags, int32 copyMode, double* usedPosition,
                                 MContext* target)
{
    return MTimeView::pasteTransfer(matrix, seconds, macro, vertical, flags, copyMode, usedPosition, target);
}

bool MEventViewer::pasteTransferAtValue(MTransferMatrix* matrix, double seconds, MMacroCommand* macro,
                                        int32 value, int32 flags, int32 mode, double* pastedAt)
{
    return pasteTransfer(matrix, seconds, macro, value, flags, mode, pastedAt, nullptr);
}

int32 MEventViewer::repeatEvents(GAction*, bool)
{
    return -1;
}

int32 MEventViewer::duplicateEvents(GAction*, bool)
{
    return -1;
}

int32 MEventViewer::repeatSelection(GAction*, int32, bool)
{
    return -1;
}

int32 MEventViewer::moveToCursor(GAction*, bool)
{
    return -1;
}

bool MEventViewer::findEventStartingAt(MContext*, double, MEvent*& found)
{
    found = nullptr;
    return false;
}

void MEventViewer::removeEventAtDestination(double, MEvent*, MContext*, MCommandPreparer*,
                                            MDistinctMoveCommand*)
{
}

GDragFeedback* MEventViewer::createDragFeedback(DragFeedbackKind, UDragPack*)
{
    return nullptr;
}
