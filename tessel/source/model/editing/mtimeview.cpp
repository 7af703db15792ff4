/*
 * Manages the counted selection reference, which the destructor also drops, and one transposition
 * flag shared by all views.
 */
#include "model/editing/mtimeview.h"

MTimeView::~MTimeView()
{
    setCurrentSelection(nullptr);
}

void MTimeView::setCurrentSelection(CmObject* object)
{
    // Retain comes before release, so that setting the same object again cannot destroy it.
    if (object) object->retain();
    if (selection) selection->releaseRef();
    selection = object;
}

namespace
{
bool gTimeViewGlobalTransposed = false;
}

bool MTimeView::isGlobalDisplayTransposed()
{
    return gTimeViewGlobalTransposed;
}

void MTimeView::setGlobalDisplayTransposed(bool state)
{
    gTimeViewGlobalTransposed = state;
}
