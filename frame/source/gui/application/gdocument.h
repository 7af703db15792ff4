#pragma once
// A document of the document application: what the File commands open, save
// and revert. This is the least the application needs of one: its path, the
// unsaved-changes flag, the path offered when it has none, the path of its
// next version, showing it, closing it and whether it loaded. A document adds
// itself to the application's list when it is made and leaves it when it
// goes; its contents are the derived class's binary form (writeBinary and
// readBinary, through the simple archive).

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

class FNPath;
class UWindow;

class GDocument : public CmObject
{
    CM_DECLARE_CLASS(GDocument, CmObject)

    GDocument();
    // The title and the flag; the path is shared, with a reference of the
    // copy's own. The copy joins the application's list too.
    GDocument(const GDocument& other);
    GDocument& operator=(const GDocument&) = delete;
    ~GDocument() override;

    // ----- Virtual operations, in slot order -----
    virtual void setTitle(const char16* text);
    virtual const Veltraxon::String& getTitle() const { return title; }
    // Holds a reference to the path (null clears it); the same path again
    // changes nothing.
    virtual void setPath(FNPath* newPath);
    // Null while it has none (a new document).
    virtual FNPath* getPath() const { return path; }
    // The document's path, else the default path "Project Path"; false when
    // neither exists.
    virtual bool getDocumentPath(FNPath& out) const;
    virtual void setModified(bool state = true) { modified = state; }
    virtual bool isModified() const { return modified; }
    // Whether "Save" is offered: the base only for unsaved changes.
    virtual bool canSave() const { return modified; }
    // After saving: a document with more state than the flag clears it all.
    virtual void resetModified() { setModified(false); }
    // Closes the window that shows the document; false when none does.
    virtual bool close();
    virtual bool activate() { return true; }
    virtual bool deactivate() { return true; }
    virtual bool isOpen() const { return true; }
    // Whether reading it brought back a usable document.
    virtual bool isValid() const { return true; }
    // The document's window of that index; none in the base.
    virtual UWindow* createWindow(int32 /*index*/) { return nullptr; }
    virtual bool getDisplayName(Veltraxon::String&) const { return false; }

    // A new path (the caller's reference) offered by the save dialog when the
    // document has none; the base offers "Untitled" in no folder.
    virtual FNPath* createSuggestedPath() const;
    // A new path (the caller's reference) for "Save New Version": the name
    // with " 2", " 3", ... before the extension, the next one that is free.
    // Null without a path.
    virtual FNPath* createNextVersionPath() const;

    // Shows the document (a window in the product); the base only notes it.
    virtual void open(int32 mode);
    bool isShown() const { return shown; }

private:
    Veltraxon::String title;
    bool modified = false;
    FNPath* path = nullptr;
    bool shown = false;
};
