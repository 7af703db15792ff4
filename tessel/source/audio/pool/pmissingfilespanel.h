#pragma once
// PMissingFilesPanel, "Resolve Missing Files": the paths of the pool's media
// whose files are gone, and three ways to find them again: a search by name,
// a folder to look in, the file itself. Every file found is relinked in the
// pool (every medium on the missing path follows), the other missing paths
// are looked for at the same place, and the panel closes once nothing is
// missing. Built from the skin template "pool/missing files".

#include "base/containers/cmlinkedlist.h"
#include "gui/dialogs/udialogcontroller.h"
#include "gui/views/umatrixview.h"

class FNPath;
class FNPathMapper;
class PPool;

// One row per missing path: its native text, else its name.
class PMissingListDef : public UMatrixDef
{
    CM_DECLARE_CLASS_NO_RECORD(PMissingListDef, UMatrixDef)

    // The list is not held.
    explicit PMissingListDef(CmLinkedList& missing) : missing(missing) {}

    void setView(UMatrixView* newView) override;
    // The row count follows the list.
    void refresh();
    bool drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row) override;
    bool getRowText(int32 row, Veltraxon::String& text) override;
    static void rowText(CmObject* path, Veltraxon::String& text);

private:
    CmLinkedList& missing;
};

class PMissingFilesPanel : public UDialogController
{
    CM_DECLARE_CLASS_IDENTITY(PMissingFilesPanel, UDialogController)

    static constexpr const char8* kTemplateName = "pool/missing files";
    static constexpr const char8* kSearchDefaultPathKey = "Search Default Path";
    // Above this many missing paths the folder search shows its progress.
    static constexpr int32 kQuietMatchCount = 30;
    // The button values, in the order of their indices.
    enum Button
    {
        kClose = 0,
        kLocate,
        kFolder,
        kSearch
    };
    enum Mode
    {
        kLocateMode,
        kFolderMode,
        kSearchMode
    };

    // The pool is not held.
    explicit PMissingFilesPanel(PPool* pool);
    PMissingFilesPanel(const PMissingFilesPanel&) = delete;
    PMissingFilesPanel& operator=(const PMissingFilesPanel&) = delete;
    ~PMissingFilesPanel() override;
    CmObject* clone() const override { return nullptr; }

    // One reference added; the list's rows follow.
    void addMissing(FNPath* path);
    void clear();
    int32 countMissing() const { return missing.count(); }
    FNPath* getMissing(int32 index) const;

    // Looks for the first selected row's file (the first row without a
    // selection) the mode's way, relinks what it finds and closes the panel
    // once nothing is missing.
    void resolve(Mode mode);
    // The missing paths, last to first, looked for through the mapper (and
    // its first search folder's listing, names compared without regard to
    // case): every one found that opens and that the pool takes leaves the
    // list. True when any was resolved.
    bool matchFound(const FNPathMapper& mapper);

    // Runs the panel modally.
    void run();

    UView* createView(const char8* name, FViewNode* node) override;
    using UDialogController::createView;
    void valueChanged(int32 index, UValue* value) override;
    int32 getDefaultControlTag() override { return -1; }

private:
    bool relink(FNPath* target, FNPath* candidate);
    void closeWhenDone();
    void refreshList();
    FNPath* chooseFile(FNPath* target, bool folder);

    PPool* pool;
    CmLinkedList missing;
    PMissingListDef* listDef = nullptr;
    UMatrixView* listView = nullptr;
    int32 pressedButton = -1;
};
