#pragma once
// UDataPackage, the list of objects one transfer carries: the items of a drag
// or of the clipboard (paths of dropped files, texts, presets, events). A
// receiver asks for item n as the class it can use; the package answers with
// the item itself when it already is of that class, and otherwise lets the
// global converter (UConverter) make an object of that class from it.
//
// The package holds one reference to each item. Every access checks the index
// against the item count first.

#include "base/containers/cmarray.h"

class UDataPackage : public CmObject
{
    CM_DECLARE_CLASS(UDataPackage, CmObject)

    UDataPackage();
    // Lists the same items, each with a reference of its own.
    UDataPackage(const UDataPackage& other);
    UDataPackage& operator=(const UDataPackage&) = delete;
    ~UDataPackage() override;

    // Virtual operations, in slot order.
    // Releases every item.
    virtual void removeAll();
    // Appends the item and takes a reference; null is refused.
    virtual bool add(CmObject* item);
    virtual int32 count() const;
    // The item (no reference added) when the index is valid and, with a class
    // name, the item is of that class or derives from it; else null.
    virtual CmObject* at(int32 index, const char* className = nullptr) const;
    // Releases the item at a valid index; the later items move up.
    bool removeAt(int32 index);

    // The item at a valid index is of that class, or the converter can make
    // one of it.
    bool canProvide(int32 index, const char* className) const;
    // The item itself with a reference added when it is of that class, else a
    // new object the converter makes of it; null for an invalid index or when
    // nothing can be made. One reference for the caller.
    CmObject* getAs(int32 index, const char* className) const;
    // Replaces each path item by the object the converter makes of it (target
    // class "CmObject"), at the same index; paths it makes nothing of stay.
    void resolvePaths();

protected:
    CmArray items;
};
