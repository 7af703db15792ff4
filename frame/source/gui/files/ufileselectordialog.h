#pragma once
// The file selector's dialog, built from framework views in a modal window:
// the folder shown (a path line and the parent button), the list of its
// entries (name, size and date; folders first), the type pop-up, the file
// name field of the save dialog, "New Folder" in the folder modes, OK and
// Cancel, and the selector's added view in a custom area below the list.
// It calls the selector's callback points at the moments the user acts, so
// the selector sees the same things from it as from a runner. With a parent
// window it is that window's transient (window-modal); without one it is
// application-modal. Its modal loop runs the idle pass, so the application's
// idle work goes on behind it.

#include "gui/dialogs/umodaldialog.h"
#include "gui/files/ufileselector.h"

#include <string>
#include <vector>

class FNPath;
class UMatrixView;
class UOptionMenu;
class UStringListValue;
class UTextButton;
class UTextEdit;
class UTextView;

class UFileSelectorDialog : public UModalDialog
{
    CM_DECLARE_CLASS_IDENTITY(UFileSelectorDialog, UModalDialog)

    static constexpr int32 kParentTag = 10;
    static constexpr int32 kNewFolderTag = 11;
    static constexpr int32 kTypeTag = 12;
    static constexpr int32 kWidth = 560;
    static constexpr int32 kListHeight = 260;
    // Resizable, with a close box; the top bit lets Return in the name field
    // reach the dialog (it saves).
    static constexpr int32 kDialogStyle = static_cast<int32>(0x80003001u);

    struct Entry
    {
        Veltraxon::String name;
        bool folder = false;
        int64 size = -1;
        int64 modified = 0; // seconds since the epoch, 0: unknown
    };

    UFileSelectorDialog(const UFileSelector::Request& request, UFileSelector::Answer& answer);
    ~UFileSelectorDialog() override;

    // The dialog presenter the start-up installs: runs one dialog.
    static void present(const UFileSelector::Request& request, UFileSelector::Answer& answer);

    // ----- What the user does (the controls and keys call these) -----
    // Lists the folder; false when it is no folder.
    bool showFolder(const FNPath& folder);
    bool goToParent();
    // A click on row `row`; `open` for a double click (a folder opens, a file
    // is chosen).
    void clickEntry(int32 row, bool open);
    void chooseType(int32 entry);
    void setFileName(const char16* name);
    // A folder named `name` (made unique) in the folder shown, then shown.
    bool makeNewFolder(const char16* name);
    // OK: false when nothing can be chosen yet.
    bool accept();
    void cancel();

    const FNPath& getFolder() const { return *folder; }
    const std::vector<Entry>& getEntries() const { return entries; }
    int32 findEntry(const char16* name) const;
    UMatrixView* getList() const { return list; }
    UOptionMenu* getTypeMenu() const { return typeMenu; }
    UTextEdit* getNameField() const { return nameField; }
    UTextButton* getNewFolderButton() const { return newFolderButton; }
    Veltraxon::String getFileName() const;

    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    bool onKeyDown(const UKeyCode& key) override;
    bool close() override;

private:
    bool foldersOnly() const;
    bool listsAsFile(const FPath& entry) const;
    void refreshList();

    const UFileSelector::Request& request;
    UFileSelector::Answer& answer;
    FNPath* folder;
    std::vector<Entry> entries;
    UTextView* pathLine = nullptr;
    UMatrixView* list = nullptr;
    UOptionMenu* typeMenu = nullptr;
    UStringListValue* typeValue = nullptr;
    UTextEdit* nameField = nullptr;
    UTextButton* newFolderButton = nullptr;
    UValue* parentValue = nullptr;
    UValue* newFolderValue = nullptr;
    bool decided = false;
};
