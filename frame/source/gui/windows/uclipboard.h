#pragma once
// The bridge to the system clipboard. The one clipboard of the program is a
// data package whose clearing also clears the system clipboard and whose
// adding also puts a text form of the object there: the object's own text
// for a string, else what the converter writes of it as "Text File". Files
// (paths, and objects the converter turns into paths, such as media) go
// there as the file managers take them, all the package's files together,
// with their paths as text. Three
// static operations read and write the system clipboard by kind:
//
//     kind 0, 1   text (UTF-8 on the system clipboard, CmString here)
//     kind 2      a picture ("image/png"): only its presence can be asked
//     other       nothing
//
// Text another program put there arrives checked (invalid sequences
// replaced, the size and the time waited bounded; platform/display).

#include "storage/files/udatapackage.h"

class UClipboard : public UDataPackage
{
    CM_DECLARE_CLASS_IDENTITY(UClipboard, UDataPackage)

    static constexpr int32 kText = 0;
    static constexpr int32 kUnicodeText = 1;
    static constexpr int32 kPicture = 2;
    // How long another program's answers are waited for.
    static constexpr int32 kWaitMillis = 1000;

    UClipboard() = default;
    UClipboard(const UClipboard&) = delete;
    UClipboard& operator=(const UClipboard&) = delete;
    CmObject* clone() const override { return nullptr; }

    // The program's clipboard, made on first use; it goes at exit.
    static UClipboard* getInstance();

    // Clears the system clipboard, then releases the items.
    void removeAll() override;
    void clear() { removeAll(); }
    // Releases the items only: what the user copied stays on the system
    // clipboard (for a clipboard manager) when the program ends.
    void dropItems() { UDataPackage::removeAll(); }
    // The object's text form (when it has a non-empty one), or for a file
    // the package's files, replace what the system clipboard holds; the
    // object joins the package either way.
    bool add(CmObject* object) override;

    static bool hasData(int32 kind);
    // A new CmString for the caller, or null.
    static CmObject* getData(int32 kind);
    // A CmString's text for kinds 0 and 1; anything else writes nothing and
    // answers false. The clipboard is not cleared first.
    static bool setData(CmObject* object, int32 kind);
};
