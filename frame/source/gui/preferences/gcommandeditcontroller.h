#pragma once
// The key command editor's controller: made by the command manager on
// itself with the GUI description template "KeyCommands" and run as a modal
// dialog. The skin lays the dialog out; this controller supplies its values
// (tags 1 and 10000-10019), its five custom views (the command tree, the key
// list, the key field, the macro tree and the list of alternative key sets)
// and acts on the command manager at once for every change made there. It
// is also the preset storage of the "KeyCommands" preset list.
//
// The framework's controller slots carry the editor's own operations:
// `hasProperty` is the condition test (`testCondition`), `queryValue` the
// sub-controller query (`getSubController`), `verifyView` the report of
// every view built (`viewCreated`) and `reservedControllerSlot` the end of
// the build (`viewsCreated`); window messages arrive in `notify`
// (`receiveMessage`).
//
// The dialog runner and the set switcher are test seams; without a runner
// the real dialog runs.

#include "base/strings/vstring.h"
#include "gui/dialogs/udialogcontroller.h"
#include "gui/presets/upresetlistvalue.h"
#include "gui/tree/gtreeinformer.h"

#include <functional>

class FAttributes;
class FFileType;
class FMessage;
class FViewNode;
class GCommand;
class GCommandManager;
class GMacroCommandInformer;
class GTree;
class GTreeEntry;
class GTreeView;
class GTreeViewer;
class UColumnList;
class UKeyCodeEdit;
class UPresetController;
class UStringList;
class UValue;
class UView;

// The command tree's informer: the categories of the command manager with
// their commands, the keys of each command and, while the storage filter is
// on, the "Store" column of marks.
class GCommandInformer : public GTreeInformer
{
    CM_DECLARE_CLASS_NO_RECORD(GCommandInformer, GTreeInformer)

    // Informer flag: the "Store" column is hidden (storage filter off).
    static constexpr uint32 kHideStoreColumn = 0x4;
    // Entry flag: the entry is marked for storing.
    static constexpr uint32 kStoreMark = 0x4;
    static constexpr int32 kKeysColumn = 1;
    static constexpr int32 kStoreColumn = 2;
    static constexpr int32 kMarkColor = 10;

    GCommandInformer(GTree* tree, uint32 flags) : GTreeInformer(tree, flags) {}
    GCommandInformer(const GCommandInformer& other) = default;
    ~GCommandInformer() override = default;

    GCommandManager* commandManager = nullptr; // the tree's root object; not held

    const char16* getTitle(CmObject* object) override;
    // Keys: the command's keys joined by "; "; Store: the mark.
    bool drawCell(GTreeEntry* entry, UDrawPort& port, const URect& rect, int32 column, int32 extra) override;
    // Index 0 (the tree viewer's columns) only.
    bool setupColumns(CmObject* object, UColumnList& list, int32 index) override;
    // Store: toggles the mark and hands it to every entry below the clicked
    // one (below the root while a modifier key is held).
    bool onCellClick(GTreeEntry* entry, const URect& cell, int32 column, GTreeViewerBase* viewer,
                     int32 flags) override;
    bool isFolder(CmObject* object, GTreeEntry* parentEntry) override;
    bool getSubObjects(CmObject* object, CmContainer& list, int32& options) override;

    // The keys of the command in translated form, joined by "; ".
    Veltraxon::String keysText(GCommand* command) const;
};

class GCommandEditController : public UDialogController, public Veltraxon::IPresetStorage
{
    CM_DECLARE_CLASS_IDENTITY(GCommandEditController, UDialogController)

    // Shows the controller's dialog with the option bits and title; answers
    // when it closed.
    using DialogRunner =
        std::function<void(GCommandEditController& controller, int32 options, const char16* title)>;
    // Switches between the two key command sets; true when it switched.
    using SetSwitcher = std::function<bool()>;

    // The values' tags.
    enum Tag : int32
    {
        kOk = 1,
        kResetAll = 10000,
        kExpandAll = 10001,
        kCollapseAll = 10002,
        kAssignedCommand = 10003,
        kFindCommandFromKey = 10004,
        kRemoveKeyCommand = 10005,
        kAssignKeyCommand = 10006,
        kResetCurrent = 10007,
        kSearchText = 10008,
        kSearch = 10009,
        kStorageFilter = 10010,
        kImportKeyFile = 10011,
        kStoreAlternateSet = 10012,
        kDeleteAlternateSet = 10013,
        kLoadAlternateSet = 10014,
        kKeyListTarget = 10015, // the key list's target tag; no value has it
        kShowMacros = 10016,
        kNewMacro = 10017,
        kDeleteMacro = 10018,
        kAddToMacro = 10019
    };
    // The style and title the command manager runs the editor with.
    static constexpr int32 kDialogStyle = 0x3001;
    static constexpr const char8* kTemplateName = "KeyCommands";
    static constexpr const char8* kMacroCategory = "Macro";
    // What a view tells its dependents when it goes.
    static constexpr int32 kViewDestroyed = 2;

    // For the class registry: no manager (the global one), no template.
    GCommandEditController();
    // A null manager is the global one.
    GCommandEditController(GCommandManager* commandManager, const char8* templateName);
    // The fields and the values (cloned); the views are not copied.
    GCommandEditController(const GCommandEditController& other);
    GCommandEditController& operator=(const GCommandEditController&) = delete;
    // With `modified`, the menus get the new keys (and macros).
    ~GCommandEditController() override;
    CmObject* clone() const override { return new GCommandEditController(*this); }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // The command manager the editor works on (never null).
    GCommandManager& getCommandManager() const;
    CmObject* getOwner() const;
    const char8* getTemplateName() const { return getDescriptionName(); }

    // The dialog through the installed runner, else the real one.
    void runDialog(int32 options, const char16* title);
    // Answers the runner installed before.
    static DialogRunner setDialogRunner(DialogRunner runner);

    // ----- Framework entries -----
    // Values by tag, the command viewer's selection, the key field's capture,
    // a renamed macro.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    // "Before Open", "Before Close", "MsgWindowSized", "Interpret".
    bool notify(FMessage& message) override;
    using CmObject::notify;
    UValue* findValue(const char8* name) override;
    UView* createView(const char8* name, FViewNode* node) override;
    using UDialogController::createView;
    UView* verifyView(UView* view, FViewNode* node) override;
    void reservedControllerSlot() override { viewsCreated(); }
    bool hasProperty(const char8* name) override { return testCondition(name); }
    CmObject* queryValue(const char8* name) override;

    // The answers of a "Before Open" etc. message (0 not handled).
    virtual int32 receiveMessage(FMessage& message);
    // Remembers the "showMacros" and "macroControls" views.
    virtual void viewCreated(UView* view, FViewNode* node);
    // Records the macro part's parent and hides the macro part.
    virtual void viewsCreated();
    // "Preset" only: the preset controller (no reference added).
    virtual IController* getSubController(const char8* name);
    // "macroCommands": the command manager's macros are on.
    virtual bool testCondition(const char8* name);

    // IPresetStorage: the key commands (filtered) as an FAttributes; null
    // when nothing would be stored. Applying restores them.
    CmObject* createPresetObject(CmObject* context) override;
    bool applyPresetObject(CmObject* context, CmObject* presetObject) override;

    // ----- The editor's operations -----
    void rebuildTrees();
    void selectCommand(const char8* categoryName, const char8* commandName);
    void refresh(bool rebuild);
    void showKeysOfSelection();
    // The command tree's focus entry's command; null for a category or none.
    GCommand* getSelectedCommand() const;
    void assignKey();
    void removeKey();
    void resetCommand();
    void search();
    void setStorageFilter(bool on);
    bool isStorageFilterOn() const;
    // The command manager's key commands: all of them, or with the storage
    // filter on the marked commands only; false when nothing was stored.
    bool storeKeyCommands(FAttributes& attributes);

    // ----- Macros (gcommandeditcontroller_macros.cpp) -----
    void showMacroControls(bool show);
    void newMacro();
    void addToMacro();
    void deleteMacroItem();

    // ----- Alternative key sets (see gkeycommandsets.h) -----
    void refreshAltKeySetList();
    // Asks for a name ("Name") and stores the key commands as that set; a
    // name that would leave the sets' folder counts as cancelled.
    bool storeAlternateSet();
    // The set named by the list's selected row: loaded into the manager, or
    // deleted after "Do you want to remove this key command set?".
    bool loadAlternateSet();
    bool deleteAlternateSet();
    // The action "Toggle Alternate Key Commands": loads the set at the
    // cursor into the global manager and moves the cursor on (wrapping); a
    // cursor past the last set starts again at the first. True once a set
    // file was found, also when it could not be read (the cursor stays then).
    static bool toggleAlternateKeySet();
    // Tests: answers in place of the sets while installed.
    static SetSwitcher setSetSwitcher(SetSwitcher switcher);
    // The transient message after a toggle, filled with the set's name.
    static constexpr int32 kSetLoadedMilliseconds = 1400;

    // ----- Import -----
    // Offers the key and macro commands files in the open dialog ("Import
    // Key Commands") and reads the chosen one into the command manager. True
    // when it was restored from or read to its end; cancelled, unreadable or
    // refused (with its message): false.
    bool importKeyFile();
    // The two file types the import offers: "Key Commands File" (".key") and
    // "Macro Commands File" (".mac"), both 'TEXT'.
    static FFileType& keyCommandsFileType();
    static FFileType& macroCommandsFileType();

    // ----- Access -----
    GTreeViewer* getCommandViewer() const;
    GTreeViewer* getMacroViewer() const;
    GTreeView* getCommandTreeView() const { return commandTreeView; }
    GTreeView* getMacroTreeView() const { return macroTreeView; }
    GCommandInformer* getCommandInformer() const { return commandInformer; }
    GMacroCommandInformer* getMacroInformer() const { return macroInformer; }
    UStringList* getKeyList() const { return keyList; }
    UStringList* getAltKeySetList() const { return altKeySetList; }
    UKeyCodeEdit* getKeyInput() const { return keyInput; }
    UView* getShowMacrosButton() const { return showMacrosButton; }
    UView* getMacroControls() const { return macroControls; }
    UView* getMacroControlsParent() const { return macroControlsParent; }
    UPresetController* getPresetController() const { return presetController; }
    bool isModified() const { return modified; }
    // The value of that tag; null for 10015 and unknown tags.
    UValue* valueOfTag(int32 tag) const;

protected:
    UPresetController* presetController = nullptr; // owned
    UView* showMacrosButton = nullptr; // not owned
    // Not owned while it sits in the view tree; held while detached.
    UView* macroControls = nullptr;
    UView* macroControlsParent = nullptr; // not owned
    UStringList* keyList = nullptr; // in the view tree
    UStringList* altKeySetList = nullptr; // one reference held
    UKeyCodeEdit* keyInput = nullptr; // in the view tree
    GMacroCommandInformer* macroInformer = nullptr; // the view holds it
    GCommandManager* commandManager = nullptr; // not held; null: the global one
    GCommandInformer* commandInformer = nullptr; // the view holds it
    bool modified = false;
    // The tree views the custom views made (in the view tree, not held).
    GTreeView* commandTreeView = nullptr;
    GTreeView* macroTreeView = nullptr;

private:
    void addValues();
    void valueTagChanged(int32 tag, UValue* value);
    void keyCaptured();
    void beforeOpen();
    void beforeClose();
    void windowSized(FMessage& message);
    void detachViews();
    Veltraxon::String selectedAltKeySet() const;

    GTreeViewer* observedViewer = nullptr; // its dependent while set
    UKeyCodeEdit* observedKeyInput = nullptr; // its dependent while set
};
