#pragma once
// PProjectManagement: projects as folders and files on disk, for the
// application object. Projects live in project locations: -1 the demo
// projects the program ships, 0 the user projects folder, 1..n the folders
// that were user projects folders before (the application's old project
// paths, which this object grows and shrinks but does not own).
//
// Everything that removes something from disk is careful about what else a
// folder may hold: a new untitled project reuses a left-over "Untitled"
// folder only when it is empty (a session that ended before its first save
// keeps its recordings there), and deleting a project takes its folder only
// when the folder is the project's own (named like it) and is no project
// location, no Documents folder and not the program's folder. What goes, goes
// to the freedesktop trash first; only on the user's word is it deleted.
//
// GUI thread only.

#include "base/strings/fstring.h"

#include <functional>

class CmArray;
class UMenu;
class FNPath;
class MRoot;
class PArrangement;

class PProjectManagement
{
public:
    // The name the user projects folder carries, and the one of new projects.
    static constexpr const char16* kProjectsFolderName = u"Quivra Projects";
    static constexpr const char* kDocumentsFolderKey = "Documents Folder";

    // What the project file's reader gives this object until it is called
    // directly: whether a path is a project file (by default: of the project
    // or the older "spr" type), and the arranger track a new project gets
    // (by default: none).
    struct ProjectFiles
    {
        std::function<bool(const FNPath& path)> isProjectFile;
        std::function<void(MRoot* root)> ensureArrangerTrack;
    };
    static void setProjectFiles(ProjectFiles files);
    static bool isProjectFile(const FNPath& path);

    // `oldProjectPaths` holds FNPath objects and outlives this object;
    // `demoFolder` answers the demo projects folder (null: none).
    PProjectManagement(CmArray& oldProjectPaths, std::function<const FNPath*()> demoFolder);
    ~PProjectManagement();
    PProjectManagement(const PProjectManagement&) = delete;
    PProjectManagement& operator=(const PProjectManagement&) = delete;

    // The location of the index into `out`; false for none.
    bool getProjectLocation(int32 index, FNPath& out);
    // Makes the folder (or the "Quivra Projects" folder inside it) the user
    // projects folder; an untitled, unmodified active project is then
    // replaced by a new one through "File"/"New Project". False when the
    // path is no folder or nothing changed.
    bool setProjectsFolder(const FNPath& folder);
    // A new project in "Untitled" (or its first free numbered variant) of
    // the user projects folder; null without one.
    PArrangement* newDocument();
    // True when the path is not (or no longer) the open project; otherwise
    // the user may close it (the project window is asked for "File"/"New
    // Project").
    bool ensureNotOpen(const FNPath& path, const char16* message, bool includeFolder);
    // Renames the project file (and its own folder); the new file path into
    // `path` on success.
    bool renameProject(FNPath& path);
    // Moves the project (a folder, or a project file and possibly its own
    // folder) to the trash, or deletes it when the user agrees.
    bool deleteProject(const FNPath& path);
    // The active project's document when it is a project document.
    static PArrangement* getActiveArrangement();

    // Rebuilds a recent-project menu: one item per recent document, titled
    // with its file name without extension, tagged with its index for the
    // recent list's handler, keys '1', '2', ... in order; disabled when empty.
    static void fillRecentMenu(UMenu& menu);

    // The folder deleteProject takes for the project file at `file`, else the
    // file itself (exposed for the dialog that lists what goes).
    void findDeleteTarget(const FNPath& file, FNPath& target);

private:
    bool isProtectedFolder(const FNPath& folder);
    bool replaceActiveProject();

    CmArray& oldPaths;
    std::function<const FNPath*()> demoFolder;
    FNPath* userFolder = nullptr;
};
