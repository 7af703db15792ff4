#pragma once
// The file of the defaults pool. The pool lives in the base layer, which
// cannot reach the XML object archive; this unit installs the functions that
// read and write the pool's attribute form as a settings file when the
// program is loaded (FDefaultPool::setFileFunctions).
//
// Reading takes the file from the user's settings folder, else from the
// application's folder; writing goes to the settings folder through the
// archive's save procedure, which replaces the previous file only once the
// new one is completely on disk.

#include "base/object/ftypes.h"

class CmObject;

class FDefaultsFile
{
public:
    // The settings file `fileName` (extension included) with that root
    // element, handed to the object's restoreAttributes.
    static bool load(const char16* fileName, const char8* rootElement, CmObject* object);
    // The object's stored state written to the settings file; with `ask` an
    // existing file is replaced only when the user agrees.
    static bool save(const char16* fileName, const char8* rootElement, CmObject* object, bool ask = false);
};
