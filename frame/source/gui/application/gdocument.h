#pragma once
// A document of the document application: what the File commands open, save
// and revert. This is the least the application needs of one: its path, the
// unsaved-changes flag, the path offered when it has none, the path of its
// next version, showing it, closing it and whether it loaded. A document adds
// itself to the application's list when it is made and leaves it when it
// goes; its contents are the derived class's binary form (writeBinary and
// readBinary, through the simple archive).

#include "base/object/cmobject.h"

class FNPath;

class GDocument : public CmObject
{
    CM_DECLARE_ABSTRACT_CLASS(GDocument, CmObject)

    GDocument();
    GDocument(const GDocument&) = delete;
    GDocument& operator=(const GDocument&) = delete;
    ~GDocument() override;
    CmObject* clone() const override { return nullptr; }

    // Null while it has none (a new document).
    FNPath* getPath() const { return path; }
    // A copy is kept; null removes the path.
    virtual void setPath(const FNPath* newPath);

    virtual bool isModified() const { return modified; }
    virtual void setModified(bool state) { modified = state; }
    void clearModified() { setModified(false); }

    // A new path (the caller's reference) offered by the save dialog when the
    // document has none; the base offers "Untitled" in no folder.
    virtual FNPath* createSuggestedPath() const;
    // A new path (the caller's reference) for "Save New Version": the name
    // with " 2", " 3", ... before the extension, the next one that is free.
    // Null without a path.
    virtual FNPath* createNextVersionPath() const;

    // Shows the document (a window in the product); the base only notes it.
    virtual void open(int32 mode);
    // Closes it: the base releases the application's hold by releasing it.
    virtual void close();
    // Whether reading it brought back a usable document.
    virtual bool isLoaded() const { return true; }

    bool isOpen() const { return shown; }

private:
    FNPath* path = nullptr;
    bool modified = false;
    bool shown = false;
};
