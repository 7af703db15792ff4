/*
 * The one clipboard is made on first use and never deleted, so it outlasts static destruction.
 */
#include "gui/guistubs/uclipboard.h"

CM_IMPLEMENT_CLASS(UClipboard, UDataPackage, 0);

UClipboard& UClipboard::instance()
{
    static UClipboard* clipboard = new UClipboard;
    return *clipboard;
}

bool UClipboard::removeAt(int32 index)
{
    if (index < 0 || index >= items.count()) return false;
    return items.removeAt(index);
}
