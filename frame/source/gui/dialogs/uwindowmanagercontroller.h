#pragma once
// The workspace organizer and the name dialog of the window manager.
//
// The organizer is a panel built from the skin's template
// "WindowLayoutManager": two lists side by side (the workspaces of the open
// project and the layouts of the current layout list) and buttons and
// switches bound to the controller's values. The controller follows every
// change of the manager and refreshes both lists. At most one organizer
// exists; opening it again brings it to the front.
//
// The name dialog asks for the name of a new or recaptured layout.
//
// The window manager lies below this layer: this file installs the
// organizer and the name dialog with it at start-up.

#include "gui/dialogs/umodaldialog.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/umatrixview.h"

class ULabel;
class UTextEdit;
class UWindowLayout;
class UWindowManagerController;

class UWindowManagerDef : public UMatrixDef
{
    CM_DECLARE_CLASS_IDENTITY(UWindowManagerDef, UMatrixDef)

    static constexpr int32 kNameTag = 1000;
    static constexpr int32 kIDTag = 23000;

    // `keepOpen` is the controller's (not held).
    UWindowManagerDef(UValue* keepOpen, bool workspaces);
    CmObject* clone() const override { return nullptr; }

    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    bool drawCell(UDrawPort& port, const URect& rect, int32 column, int32 row) override;
    bool cellClicked(const URect& rect, int32 column, int32 row, bool editRequest) override;
    bool onKey(const UKeyCode& key);
    bool getRowText(int32 row, Veltraxon::String& out) override;

    void startNameEdit(const URect& rect, int32 row);
    void startIDEdit(const URect& rect, int32 row);
    void activateRow(int32 row);
    bool isWorkspaceList() const { return workspaces; }
    // The number of rows the list shows.
    int32 countRows() const;

private:
    void startEdit(const URect& rect, const Veltraxon::String& text, int32 tag);
    UWindow* organizerWindow() const;

    UValue* keepOpen;
    bool workspaces;
};

class UWindowManagerController : public UValueContainer
{
    CM_DECLARE_CLASS_IDENTITY(UWindowManagerController, UValueContainer)

    enum Tag : int32
    {
        kNewWorkspace = 0,
        kRemoveWorkspace = 1,
        kActivateWorkspace = 2,
        kNewLayout = 3,
        kRemoveLayout = 4,
        kRestoreLayout = 5,
        kUseIDs = 6,
        kKeepOpen = 7,
        kProjectLayouts = 8,
        kOk = 9,
        kLayoutToWorkspace = 10,
        kWorkspaceToLayout = 11,
        kAutoInstantiate = 12,
    };
    static constexpr const char8* kTemplate = "WindowLayoutManager";
    static constexpr const char8* kPreferenceGroup = "Window Manager";
    static constexpr const char8* kKeepOpenKey = "Keep Open";
    static constexpr uint32 kListStyle = 0x2420001A;

    UWindowManagerController();
    UWindowManagerController(const UWindowManagerController&) = delete;
    UWindowManagerController& operator=(const UWindowManagerController&) = delete;
    // Stores "Keep Open" and leaves the manager's dependents.
    ~UWindowManagerController() override;
    CmObject* clone() const override { return nullptr; }

    UView* createView(const char8* name, FViewNode* node) override;
    // "layoutsTitle": the label is remembered and titled.
    UView* verifyView(UView* view, FViewNode* node) override;
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

    UMatrixView* getWorkspaceList() const { return workspaceList; }
    UMatrixView* getLayoutList() const { return layoutList; }
    ULabel* getLayoutsTitle() const { return layoutsTitle; }
    UWindow* getOrganizerWindow() const;
    // Both lists follow the manager's elements.
    void refreshLists();

    // Opens the organizer (the window manager's openOrganizer).
    static void openOrganizer();

private:
    UMatrixView* makeList(const URect& rect, bool workspaces);
    void retitleLayouts();
    void removeSelected(bool inWorkspaces);
    void newElement(bool workspace);

    UMatrixView* workspaceList = nullptr;
    UMatrixView* layoutList = nullptr;
    ULabel* layoutsTitle = nullptr;
};

class UNewLayoutDialog : public UModalDialog
{
    CM_DECLARE_CLASS_IDENTITY(UNewLayoutDialog, UModalDialog)

    UNewLayoutDialog(UWindowLayout* layout, const char16* title);
    UNewLayoutDialog(const UNewLayoutDialog&) = delete;
    UNewLayoutDialog& operator=(const UNewLayoutDialog&) = delete;
    ~UNewLayoutDialog() override;

    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

    bool getResult() const { return result; }
    UTextEdit* getNameField() const { return nameField; }

    // Runs the dialog for the layout (the window manager's name asker).
    static bool askName(UWindowLayout* layout, const char16* title);

private:
    bool result = false;
    UWindowLayout* layout;
    UTextEdit* nameField = nullptr;
    UValue* locked = nullptr;
};
