#pragma once
// The modal "Preferences" dialog: the manager's tree of folders and page
// preferences on the left, the focused entry's title and page on the right.
// Pages edit copies only; "OK" and "Apply" make them live, closing drops
// them. With presets the state of every (or every marked) preference is kept
// in the preset list "Configurations"; the "Store" column marks entries.

#include "gui/dialogs/umodaldialog.h"
#include "gui/tree/gtreeinformer.h"

#include <map>

class GPreference;
class GPreferenceManager;
class GTree;
class GTreeEntry;
class GTreeViewer;
class UFrame;
class UPresetListValue;
class UTextDisplay;
class UView;

// The editor's tree informer: preference titles and the "Store" column.
class GTreePrefInformer : public GTreeInformer
{
    CM_DECLARE_CLASS_NO_RECORD(GTreePrefInformer, GTreeInformer)

    static constexpr int32 kStoreColumn = 1;
    static constexpr int32 kCrossColor = 10;

    GTreePrefInformer(GTree* tree, uint32 flags) : GTreeInformer(tree, flags) {}
    ~GTreePrefInformer() override = default;

    const char16* getTitle(CmObject* object) override;
    // Column 1: a cross for a marked entry.
    bool drawCell(GTreeEntry* entry, UDrawPort& port, const URect& rect, int32 column, int32 extra) override;
    // Column 1: toggles the entry's mark and hands it to the folders below
    // it (below the root while a modifier key is held).
    bool onCellClick(GTreeEntry* entry, const URect& cell, int32 column, GTreeViewerBase* viewer,
                     int32 flags) override;
};

class GPreferenceEditor : public UModalDialog
{
    CM_DECLARE_CLASS_IDENTITY(GPreferenceEditor, UModalDialog)

    static constexpr int32 kApplyTag = 1000;
    static constexpr int32 kDefaultsTag = 1001;
    static constexpr int32 kStorePresetTag = 1002;
    static constexpr int32 kRenamePresetTag = 1003;
    static constexpr int32 kDeletePresetTag = 1004;
    static constexpr int32 kMarkedOnlyTag = 1005;
    static constexpr int32 kStoreColumnWidth = 35;
    static constexpr int32 kTreeWidth = 180;
    static constexpr const char8* kSettingsGroup = "PreferenceEditor";
    static constexpr const char8* kFocusKey = "FocusEntry";

    // A focus index of -1 takes the one remembered at the last closing.
    GPreferenceEditor(GPreferenceManager* manager, int32 focusIndex);
    GPreferenceEditor(const GPreferenceEditor&) = delete;
    // Drops every edit state and remembers the focused entry.
    ~GPreferenceEditor() override;
    CmObject* clone() const override { return nullptr; }

    // The viewer's focus change (message 1) and the dialog's controls.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    // The "Preferences" command of "File" closes the dialog.
    bool notify(FMessage& message) override;
    using CmObject::notify;

    // `apply` of every preference shown in the editor.
    void applyEdited();
    void setMarkMode(bool on);
    // The page of an entry: its section preferences in rows, or its page
    // preference's view; null when there is none.
    UView* buildPage(GTreeEntry* entry, const URect& rect);

    GTreeViewer* getViewer() const { return viewer; }
    UView* getTreeView() const;
    UFrame* getPageFrame() const { return pageFrame; }
    UView* getCurrentPage() const { return currentPage; }
    UTextDisplay* getTitleDisplay() const { return titleDisplay; }
    UPresetListValue* getPresetValue() const { return presetValue; }
    GPreferenceManager* getManager() const { return manager; }
    bool isMarkMode() const { return markMode; }

    // The entries the tree shows as folders, depth first (the root left out).
    static int32 countFolders(GTree* tree, const GTreeEntry* upTo);
    // What the manager's openEditor runs: the editor, modally, then released.
    static void run(GPreferenceManager* manager, int32 focusIndex);

private:
    void showFocus();
    void onControl(int32 tag, int32 value);
    void revertFocus();

    GPreferenceManager* manager = nullptr;
    GTree* tree = nullptr;
    GTreeViewer* viewer = nullptr; // one reference held, so that closing can read the focus
    UView* treeScroll = nullptr; // the tree view, owned by the view tree
    UFrame* contentFrame = nullptr;
    UFrame* pageFrame = nullptr;
    UView* currentPage = nullptr;
    UTextDisplay* titleDisplay = nullptr;
    UPresetListValue* presetValue = nullptr;
    std::map<GTreeEntry*, UView*> pages; // a reference held for each page; null: none can be made
    bool markMode = false;
};
