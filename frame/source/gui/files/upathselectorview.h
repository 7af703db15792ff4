#pragma once
// Naming a file or folder by typing its path or browsing for it.
//
// UPathSelectorView is the composite of a label, the path's text field and a
// browse button; the GUI description makes it for "pathselector" and the
// path preference for its page. UPathController keeps one path behind the
// text value "pathString" and the command "browse"; UPathListController
// keeps an outside list of paths behind "pathList" with "addPath" and
// "removePath" (the plug-in path controller derives from it).
//
// Typed text is accepted when it is left: a path is built from it, and with
// the must-exist flag a path to nothing puts the old text back; otherwise
// the current path object takes over the new one's name, kind, type and
// folder, so that whoever holds the path sees the change.

#include "base/containers/cmlinkedlist.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/uview.h"

class FFileType;
class FNPath;
class ULabel;
class UStringValue;
class UTextEdit;
class UValue;
struct UIClassArguments;

namespace Veltraxon
{
class IList;
}

class UPathSelectorView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(UPathSelectorView, UView)

    // Style bits.
    static constexpr int32 kLabelAbove = 0x1;
    static constexpr int32 kHideInactive = 0x2;
    static constexpr int32 kMustExist = 0x4;
    static constexpr int32 kAllowPackages = 0x8;
    static constexpr int32 kKindMask = 0xF0;
    static constexpr int32 kKindFile = 0x10;
    static constexpr int32 kBrowseTag = 101;

    // The text value (a reference is taken; null: a new one) decides the
    // path when given; else `path` (a reference is taken; null: a new empty
    // one).
    UPathSelectorView(const URect& frame, int32 style, FNPath* path, const char16* label,
                      const char16* buttonTitle, UStringValue* value);
    UPathSelectorView(const UPathSelectorView&) = delete;
    UPathSelectorView& operator=(const UPathSelectorView&) = delete;
    ~UPathSelectorView() override;
    CmObject* clone() const override { return nullptr; }

    FNPath* getPath() const { return path; }
    // A different non-null path replaces the current one (a reference is
    // taken); the text is refreshed in every case.
    void setPath(FNPath* newPath);
    // The path's text into the text value; the view signals a change.
    void refreshText();
    bool hasPath() const;
    // Handed to the file selector as its type list; not held.
    void addFileType(FFileType* type);
    // Text value and button; the view is enabled exactly when its value is.
    bool setEnabled(bool enable) override;
    // As a plain view, without child layout meanwhile.
    void sizeToFit(int32 horizontalMargin, int32 verticalMargin) override;
    // Typed text (code 1 from the text value) and the browse button.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

    int32 getStyle() const { return style; }
    bool isFileKind() const { return (style & kKindMask) == kKindFile; }
    UStringValue* getTextValue() const { return textValue; }
    UTextEdit* getTextField() const { return field; }
    UView* getButton() const { return button; }
    ULabel* getLabel() const { return label; }
    // The file selector's mode the button runs: 0, 2, 3 or 4.
    int32 getBrowseMode() const;

    // The creation function of the construction table's "pathselector" row.
    static UView* create(const UIClassArguments& arguments);
    // Registers it; the start-up runs it.
    static void initialize();

private:
    void acceptText();
    void browse();

    int32 style;
    UStringValue* textValue;
    FNPath* path = nullptr;
    UView* button = nullptr;
    UValue* buttonValue = nullptr;
    ULabel* label = nullptr;
    UTextEdit* field = nullptr;
    CmLinkedList fileTypes;
};

class UPathController : public UValueContainer
{
    CM_DECLARE_CLASS_IDENTITY(UPathController, UValueContainer)

    static constexpr int32 kPathStringTag = 100;
    static constexpr int32 kBrowseTag = 101;
    static constexpr uint32 kMustExist = 0x1;

    explicit UPathController(bool folderMode);
    // The folder mode from the path's kind; a reference is taken.
    explicit UPathController(FNPath* path);
    UPathController(const UPathController&) = delete;
    UPathController& operator=(const UPathController&) = delete;
    ~UPathController() override;
    CmObject* clone() const override { return nullptr; }

    // Replaces the path (a reference is taken), takes its folder mode and
    // refreshes the text.
    void setPath(FNPath* newPath);
    FNPath* getPath() const { return path; }
    bool isFolderMode() const { return folderMode; }
    uint32 getFlags() const { return flags; }
    void setFlags(uint32 bits) { flags = bits; }
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    // "pathString" takes the path's text when it differs.
    void refreshText();

private:
    void acceptText();

    FNPath* path = nullptr;
    bool folderMode;
    uint32 flags = 0;
    UStringValue* pathString = nullptr;
};

class UPathListController : public UValueContainer
{
    CM_DECLARE_CLASS_IDENTITY(UPathListController, UValueContainer)

    static constexpr int32 kAddTag = 0;
    static constexpr int32 kRemoveTag = 1;
    static constexpr int32 kListTag = 2;

    UPathListController();
    UPathListController(const UPathListController&) = delete;
    UPathListController& operator=(const UPathListController&) = delete;
    ~UPathListController() override;
    CmObject* clone() const override { return nullptr; }

    // Replaces the list (a reference is taken; null: none) and rebuilds
    // "pathList".
    void setPathList(Veltraxon::IList* list);
    Veltraxon::IList* getPathList() const { return pathList; }
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

    // The selected index of "pathList".
    int32 getSelectedIndex() const;

private:
    void addChosenFolder();
    void removeSelected();

    Veltraxon::IList* pathList = nullptr;
    UValue* listValue = nullptr;
};
