#pragma once
// The projects of one location as a tree: the root object is the location
// folder; its project files are leaves, titled with their names without
// extension. A folder holding exactly one project file shows as that project
// (its own folder folds away); one holding two or more shows as a folder, so
// that its projects can be reached below it; one without project files is
// left out. The order is the file system's.
//
// The informer keeps what the user selected (a copy of the path of the
// first selected entry, or none), which the projects dialog acts on.

#include "gui/tree/gtreeinformer.h"

#include <string>

class FNPath;

class PBrowseProjectsInformer : public GTreeInformer
{
    CM_DECLARE_CLASS_IDENTITY(PBrowseProjectsInformer, GTreeInformer)
    CmObject* clone() const override { return nullptr; }

    // The skin's folder icons.
    static constexpr const char* kClosedFolderIcon = "bmTreeFolderClosed";
    static constexpr const char* kOpenFolderIcon = "bmTreeFolderOpened";
    // The rows' font: standard font 2, 12 points, plain, in this colour of
    // the current scheme.
    static constexpr int32 kFontNumber = 2;
    static constexpr int32 kFontSize = 12;
    static constexpr int32 kFontColor = 29;

    // Retains the tree and becomes its informer; sets the rows' font and
    // folder icons and builds the tree.
    explicit PBrowseProjectsInformer(GTree* tree);
    PBrowseProjectsInformer(const PBrowseProjectsInformer&) = delete;
    PBrowseProjectsInformer& operator=(const PBrowseProjectsInformer&) = delete;
    ~PBrowseProjectsInformer() override;

    // A path: its file name without extension; nothing for anything else.
    const char16* getTitle(CmObject* object) override;
    // A path that is a folder; otherwise only the file system's own object.
    bool isFolder(CmObject* object, GTreeEntry* parent) override;
    // The projects of a folder path, folded as above (new paths, owned by
    // the list).
    bool getSubObjects(CmObject* object, CmContainer& list, int32& options) override;
    // The first selected entry's path becomes the selected object.
    void selectionChanged(GTreeViewerBase* viewer) override;

    // The tree anew from its root object: the viewers let go of the old
    // entries first, the selection is forgotten. A new root object (not
    // null) replaces the old one; the tree holds its own reference.
    void rebuild(CmObject* newRoot = nullptr);
    // What was last selected; null for nothing.
    FNPath* getSelectedObject() const { return selected; }
    void setSelectedObject(const FNPath* path);

    // The project files directly in the folder, at most `limit` of them
    // (0: all) into `first` when given.
    static int32 countProjectFiles(const FNPath& folder, int32 limit, FNPath* first);

private:
    FNPath* selected = nullptr;
    std::u16string title;
};
