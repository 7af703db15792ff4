#pragma once
// UClipboard: the program's clipboard, a data package of the objects last
// copied. A stand-in until the clipboard of the window layer exists: it
// keeps the objects only and puts no text on the system clipboard.

#include "storage/files/udatapackage.h"

class UClipboard : public UDataPackage
{
    CM_DECLARE_CLASS(UClipboard, UDataPackage)

    UClipboard() = default;
    UClipboard(const UClipboard& other) = default;

    // The one clipboard of the program.
    static UClipboard& instance();

    // Empties the package.
    void clear() { removeAll(); }
    // The item when it is of the class (or derived from it); no reference.
    CmObject* getObject(int32 index, const char* className) const { return at(index, className); }
    // Releases the item at a valid index.
    bool removeAt(int32 index);
};
