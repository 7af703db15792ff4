#pragma once
// Object filters decide which candidates a finder keeps. Each filter has a
// name (offered in the finder view's filter choice when a finder has several)
// and may make a small view of its settings, which the finder view shows
// above the results. `prepare` brackets every search: with false when the
// search begins (the filter locks its controls and takes over their values),
// with true when it ends.
//
// CmFileNameFilter keeps files and folders whose leaf name holds a text
// (wildcards "*" and "?" allowed; a backslash makes them literal), below a
// search folder or on every volume. The search folder is remembered as the
// default path "Finder Base Path". CmFileTypeFilter keeps paths of the file
// types of its list.
//
// `accept` runs on the search thread when the finder is threaded: it reads
// only what `prepare(view, false)` fixed on the GUI thread before the search.

#include "base/containers/cmlinkedlist.h"
#include "base/object/cmobject.h"
#include "base/strings/cmregularexpression.h"

class CmContainer;
class FFileType;
class FNPath;
class ULabel;
class UStringValue;
class UTextSwitch;
class UValue;
class UView;

class CmObjectFilter : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(CmObjectFilter, CmObject)

    CmObjectFilter() = default;
    CmObjectFilter(const CmObjectFilter&) = delete;
    CmObjectFilter& operator=(const CmObjectFilter&) = delete;
    // A filter belongs to one finder; it is not copied.
    CmObject* clone() const override { return nullptr; }

    // Virtual operations after notify, in slot order.
    virtual bool accept(CmObject* object) = 0;
    virtual const char16* getName() = 0;
    // A new view of the filter's settings (the caller's), or null.
    virtual UView* createView() = 0;
    virtual void prepare(UView* /*view*/, bool /*enable*/) {}
};

class CmFileNameFilter : public CmObjectFilter
{
    CM_DECLARE_CLASS_IDENTITY(CmFileNameFilter, CmObjectFilter)

    // The tag under which the "Search Folder" switch reports.
    static constexpr int32 kSearchFolderTag = 1001;
    static constexpr const char* kBasePathKey = "Finder Base Path";

    // `name` may be null: an empty search text.
    explicit CmFileNameFilter(const char16* name);
    ~CmFileNameFilter() override;

    bool accept(CmObject* object) override;
    const char16* getName() override;
    UView* createView() override;
    void prepare(UView* view, bool enable) override;
    // The "Search Folder" switch: chooses the folder (cancel: every volume).
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

    const Veltraxon::String& getSearchText() const;
    bool isCaseSensitive() const;
    UStringValue* getNameValue() const { return nameValue; }
    UValue* getCaseValue() const { return caseValue; }
    // Null: every volume.
    FNPath* getSearchFolder() const { return searchFolder; }
    // Takes over the caller's reference (null: every volume); stores nothing.
    void setSearchFolder(FNPath* folder);
    const CmRegularExpression& getPattern() const { return pattern; }
    // Valid only while the view createView made exists.
    UTextSwitch* getFolderButton() const { return folderButton; }
    ULabel* getFolderLabel() const { return folderLabel; }
    // The view that held the switch and label is going.
    void forgetView();

private:
    void showSearchFolder();

    UStringValue* nameValue;
    UValue* caseValue;
    UTextSwitch* folderButton = nullptr;
    ULabel* folderLabel = nullptr;
    CmRegularExpression pattern{static_cast<const char16*>(nullptr), true};
    FNPath* searchFolder = nullptr;
    // The switch's value, reporting to this filter.
    UValue* folderValue = nullptr;
};

class CmFileTypeFilter : public CmObjectFilter
{
    CM_DECLARE_CLASS_IDENTITY(CmFileTypeFilter, CmObjectFilter)

    // Every element of the container (null: none); the types are not held.
    explicit CmFileTypeFilter(CmContainer* types);
    explicit CmFileTypeFilter(FFileType* type);

    bool accept(CmObject* object) override;
    const char16* getName() override;
    UView* createView() override { return nullptr; }

    int32 countTypes() const { return types.count(); }

private:
    CmLinkedList types;
};
