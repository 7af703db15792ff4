#pragma once
// Paths as the component layer needs them: a path text with a folder flag.
// Folder paths end with "/", other paths do not. FNPath is a path of the
// native file system; its text converts to the UTF-8 the platform calls take.
// The file layer's full path classes take these names over once they exist.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

#include <string>

class FPath : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(FPath, CmObject)

    FPath() : folder(true) {}
    FPath(const char16* text, bool isFolder);

    // Appends one level; false for an empty name.
    bool descend(const char16* name, bool isFolder);
    bool descend(const char* name, bool isFolder);

    // The full path text.
    const Veltraxon::String& getText() const { return text; }
    bool isFolder() const { return folder; }
    bool isEmpty() const { return text.isEmpty(); }
    // The last level without its trailing separator, optionally without its
    // extension.
    void getName(Veltraxon::String& name, bool withExtension = true) const;
    // The text of the folder that holds this path, ending in "/"; empty when
    // there is none.
    void getFolderText(Veltraxon::String& folderText) const;

    // Another path with the same text (exactly) and kind.
    bool isEqual(const CmObject* other) const override;

protected:
    void setText(const char16* newText, bool isFolder);

    Veltraxon::String text;
    bool folder;
};

class FNPath : public FPath
{
    CM_DECLARE_CLASS_NO_RECORD(FNPath, FPath)

    // The application's Contents folder (the program's folder on this system).
    static constexpr int32 kAppContentsFolder = 3;

    FNPath() = default;
    FNPath(const char16* text, bool isFolder) : FPath(text, isFolder) {}
    // A name inside a location folder; an unknown kind gives an empty path.
    FNPath(int32 kind, const char16* name, bool isFolder = true);
    FNPath& operator=(const FPath& other);

    // The text in UTF-8; false when it has no UTF-8 form.
    bool toNative(std::string& result) const;
    // A path made from a UTF-8 native text.
    static FNPath fromNative(const std::string& native, bool isFolder);
};
