#pragma once
// The patch bank editor: the window in which the user edits the preset banks
// of a device node. The left side is the tree of the node's banks and presets
// (PDeviceBankInformer) under a header with the "Commands" menu and the
// "Enable Edit" switch; the right side holds the editor of the selected preset
// (a PPresetEditController the preset's bank makes) under an "Undo" button.
// Nothing changes until the user switches "Enable Edit" on; the tree allows
// renaming, dragging and deleting only when every bank of the node can be
// renamed.

#include "base/strings/vstring.h"
#include "gui/editing/geditunitcontroller.h"
#include "gui/values/fcontroller.h"
#include "model/devices/presets/ppresetchoice.h"

class GTreeEntry;
class GTreeView;
class PDeviceNode;
class PPresetBank;
class UMenu;
class UMenuValue;
class UOptionMenu;
class UTextButton;
class UValue;
class UView;

// The editor of one preset; banks that can edit their presets make them.
class PPresetEditController : public FController
{
    CM_DECLARE_CLASS_IDENTITY(PPresetEditController, FController)

    // No bank, index -1, not editable.
    PPresetEditController();
    // Editable.
    PPresetEditController(PPresetBank* bank, int32 index);
    PPresetEditController(const PPresetEditController&) = delete;
    PPresetEditController& operator=(const PPresetEditController&) = delete;
    ~PPresetEditController() override;
    CmObject* clone() const override { return nullptr; }

    // ----- Operations added, in slot order -----
    using FController::createView;
    virtual UView* createView(const URect& frame) = 0;
    virtual void close() = 0;
    virtual void undoChanges() = 0;
    // Switching editing off with changes pending undoes them first.
    virtual bool setEditable(bool on);

    PPresetBank* getBank() const { return bank; }
    int32 getIndex() const { return index; }
    bool isEditable() const { return editable; }
    // On while the preset has changes that can be undone.
    UValue* getModified() const { return modified; }

private:
    PPresetBank* bank = nullptr;
    int32 index = -1;
    bool editable = false;
    UValue* modified;
};

// The tree of a device node's banks and presets, as the editor shows it.
class PDeviceBankInformer : public PPresetInformerBase
{
    CM_DECLARE_CLASS_IDENTITY(PDeviceBankInformer, PPresetInformerBase)

    // The change the informer announces (deferred) when the selection changed.
    static constexpr int32 kSelectionChanged = 1;

    // Editable when every preset source of the node can be renamed.
    explicit PDeviceBankInformer(PDeviceNode* node);
    PDeviceBankInformer(const PDeviceBankInformer&) = delete;
    PDeviceBankInformer& operator=(const PDeviceBankInformer&) = delete;
    CmObject* clone() const override { return nullptr; }

    // Off makes renaming, dragging and deleting read-only (option bits 0x7).
    void setEditable(bool on);
    bool isEditable() const { return editable; }
    // Whether every bank of the node can be renamed (as found at construction).
    bool areBanksRenamable() const { return banksRenamable; }

    // A bank renames itself; a preset is renamed by its bank. After a success
    // the root bank announces change 1.
    bool renameObject(GTreeEntry* entry, const char16* title) override;
    // Removes the presets among entries of one parent: 1 when done, -1 when
    // nothing was removed.
    int32 deleteEntries(CmContainer& entries) override;
    void selectionChanged(GTreeViewerBase* viewer) override;

    PDeviceNode* getNode() const { return node; }
    // The entries selected in the viewers.
    void collectSelectedEntries(CmContainer& out);
    // The only selected entry; null for none or several.
    GTreeEntry* getSingleSelection();
    // Rebuilds the tree below the entry (null: all) and opens it.
    void refreshAndExpand(GTreeEntry* entry);

private:
    PDeviceNode* node;
    bool editable = false;
    bool banksRenamable = false;
};

class PPresetBankEditController : public GEditUnitController
{
    CM_DECLARE_CLASS_IDENTITY(PPresetBankEditController, GEditUnitController)

    enum CommandTags : int32
    {
        kCreateBank = 3000,
        kNewFolder = 3002,
        kNewPreset = 3003,
        kAddMultiplePresets = 3004,
    };
    static constexpr int32 kHeaderHeight = 24;
    static constexpr int32 kUndoWidth = 80;

    // The node is not held.
    explicit PPresetBankEditController(PDeviceNode* node);
    PPresetBankEditController(const PPresetBankEditController&) = delete;
    PPresetBankEditController& operator=(const PPresetBankEditController&) = delete;
    ~PPresetBankEditController() override;
    CmObject* clone() const override { return nullptr; }

    bool getTitle(Veltraxon::String& title) override;
    // The window content over the frame (see the file comment).
    UView* createMainView(const Veltraxon::Rect& frame) override;
    void update(CmObject* sender, int32 code) override;
    using GEditUnitController::update;
    bool notify(FMessage& message) override;

    // The "Commands" menu for the present selection (the caller holds it).
    UMenu* buildCommandsMenu();
    // Adds the editing commands for the selection; false when not handled.
    bool addContextCommands(UMenu& menu);
    bool selectCommand(int32 tag);
    void newFolder();
    void newPreset();
    // Closes the open preset editor and makes the one of the selection.
    void rebuildEditorSide();

    PDeviceNode* getNode() const { return node; }
    PDeviceBankInformer* getInformer() const { return informer; }
    PPresetEditController* getPresetEditor() const { return presetEditor; }
    UValue* getEnableEdit() const { return enableEdit; }
    UValue* getUndoValue() const { return undoValue; }
    UOptionMenu* getCommandsControl() const { return commandsControl; }
    UTextButton* getUndoButton() const { return undoButton; }
    UView* getEditArea() const { return editArea; }
    GTreeView* getTreeView() const { return treeView; }
    bool isEditEnabled() const;

private:
    void closePresetEditor();
    void setUndoEnabled(bool on);
    void setCommandsMenu();

    PDeviceBankInformer* informer = nullptr;
    PDeviceNode* node;
    UView* editArea = nullptr;
    PPresetEditController* presetEditor = nullptr;
    UValue* enableEdit = nullptr;
    UValue* undoValue = nullptr;
    UOptionMenu* commandsControl = nullptr;
    UMenuValue* commandsValue = nullptr;
    UTextButton* undoButton = nullptr;
    GTreeView* treeView = nullptr;
};
