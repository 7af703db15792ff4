/*
 * Maps numbered locations to project folders and carries out new, rename and delete on disk, with
 * the user asked along the way. Location 0 is worked out on first request and then kept in
 * `userFolder` until setProjectsFolder replaces it; the old paths are shared with the list's
 * owner. Rename and delete both pass ensureNotOpen before they touch a file, and that gate gets
 * the open project closed by sending the "File"/"New Project" command to its window. The project
 * file check and the arranger track come from replaceable functions in one static object, which
 * serves static and instance methods alike.
 */
#include "app/project/pprojectmanagement.h"
#include "base/strings/utf8text.h"

#include "app/project/parrangement.h"
#include "app/texts/appfiletypes.h"
#include "base/actions/gaction.h"
#include "base/containers/cmarray.h"
#include "base/files/ffilesystem.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/object/fseam.h"
#include "base/strings/utranslator.h"
#include "gui/application/grecentdocumentpaths.h"
#include "gui/application/uapplication.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/menus/umenu.h"
#include "gui/prompt/ucommondialog.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/devices/nodes/paudiodevice.h"
#include "model/devices/studio/pstudio.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"

#include <memory>
#include <string>

namespace
{

// Used as a folder name on disk, not just as display text; newDocument takes the document title
// from the resulting folder.
const UTranslatedString kManagementUntitled(u"Untitled");
const UTranslatedString kManagementCloseProject(u"Close Project");
const UTranslatedString kManagementRenameTitle(u"Rename Project");
const UTranslatedString kManagementNamePrompt(u"Project Name");
const UTranslatedString kManagementNameTaken(u"Project exists, new name needed");
const UTranslatedString kManagementOpenNoRename(u"The Project is open and can not be renamed.");
const UTranslatedString kManagementOpenNoDelete(u"The Project is open and can not be deleted.");
const UTranslatedString kManagementAskTrash(u"Do you want to move this project to Trash?");
const UTranslatedString kManagementTrashFailed(
    u"Error: Project could not be moved to Trash.\nDo you want delete the project permanently?");
const UTranslatedString kManagementDeleteFailed(u"Error: Project could not be deleted.");
const UTranslatedString kManagementDelete(u"Delete");
const UTranslatedString kManagementCancel(u"Cancel");

// A function-local static is built on first use, so the hooks can be set or read however early a
// caller runs.
PProjectManagement::ProjectFiles& managementProjectFiles()
{
    static PProjectManagement::ProjectFiles files;
    return files;
}

// Falls back to the full file name when no base name can be had, so callers still get a text to
// compare or show.
std::u16string managementBaseName(const FNPath& path)
{
    Veltraxon::String base;
    if (!path.getBaseName(base, false)) return utf16Of(path.getName());
    return utf16Of(base);
}

std::u16string managementFolderName(const FNPath& path)
{
    FNPath folder(path);
    if (!folder.ascend()) return u"";
    return utf16Of(folder.getName());
}

// The copy starts with the kind of `path`, usually a file, and so has to be marked as a folder
// after going up one level.
FNPath managementParent(const FNPath& path)
{
    FNPath folder(path);
    folder.ascend();
    folder.setKind(FPath::kFolder);
    return folder;
}

// The file system takes a non-const pointer, hence the copy. Without a file system the answer is
// false, the same as for a folder that does not exist.
bool managementFolderExists(const FNPath& path)
{
    FNPath probe(path);
    FNFileSystem* files = FNFileSystem::instance();
    return files && files->folderExists(&probe);
}

bool managementFileExists(const FNPath& path)
{
    FNPath probe(path);
    FNFileSystem* files = FNFileSystem::instance();
    return files && files->exists(&probe);
}

// The project files directly inside the folder.
int32 managementCountProjectFiles(const FNPath& folder)
{
    FNFileSystem* files = FNFileSystem::instance();
    FNPath listed(folder);
    FFileIterator* entries = files ? files->newIterator(&listed, false) : nullptr;
    if (!entries) return 0;
    int32 found = 0;
    // The isA test comes first because it is what makes the static_cast valid; folders are skipped
    // even if their name would pass as a project file.
    while (FPath* entry = entries->next())
        if (entry->isA("FNPath") && !entry->isFolder() &&
            PProjectManagement::isProjectFile(*static_cast<FNPath*>(entry)))
            ++found;
    entries->releaseRef();
    return found;
}

// The lookup by class name stands in for a checked cast. Null without a studio or such a device,
// so callers test the result.
PAudioDevice* managementAudioDevice()
{
    PStudio* studio = PStudio::instance();
    PDevice* device = studio ? studio->findDeviceOfClass("PAudioDevice") : nullptr;
    return device ? static_cast<PAudioDevice*>(device) : nullptr;
}

void managementIdlePass()
{
    UController::instance().idle();
}

} // namespace

QUIVRA_SEAM(pProjectManagementSetProjectFilesSeam, "PProjectManagement::setProjectFiles", "tessel_app");

void PProjectManagement::setProjectFiles(ProjectFiles files)
{
    // Must run before the move in the next statement, since `files` no longer reliably holds its
    // functions afterwards. One of the two hooks is enough to count as installed.
    pProjectManagementSetProjectFilesSeam.setInstalled(files.isProjectFile || files.ensureArrangerTrack);
    managementProjectFiles() = std::move(files);
}

bool PProjectManagement::isProjectFile(const FNPath& path)
{
    // An installed check decides alone; the two file types below are compared only when there is
    // none.
    if (const auto& check = managementProjectFiles().isProjectFile) return check(path);
    FNPath typed(path);
    FFileType& type = typed.getFileType();
    return type.matches(AppFileTypes::getProjectFileType()) || type.matches(AppFileTypes::getSprFileType());
}

PProjectManagement::PProjectManagement(CmArray& oldProjectPaths, std::function<const FNPath*()> demoFolder)
    : oldPaths(oldProjectPaths), demoFolder(std::move(demoFolder))
{
}

// `userFolder` is still null when location 0 was never resolved.
PProjectManagement::~PProjectManagement()
{
    if (userFolder) userFolder->releaseRef();
}

// `out` is written only when the result is true, so a caller's path survives a failed lookup.
bool PProjectManagement::getProjectLocation(int32 index, FNPath& out)
{
    if (index == -1)
    {
        const FNPath* demo = demoFolder ? demoFolder() : nullptr;
        if (!demo) return false;
        out = *demo;
        return true;
    }
    if (index == 0)
    {
        if (!userFolder)
        {
            auto* made = new FNPath(FPath::kFolder);
            // The folder stored under the key wins, but only while it exists on disk. Otherwise
            // the location becomes kProjectsFolderName inside the platform's Documents folder, and
            // that path is not tested for existence here.
            if (!made->getDefaultPath(kDocumentsFolderKey) || !managementFolderExists(*made))
            {
                made->releaseRef();
                made = nullptr;
                // The platform's Documents folder (made when missing).
                if (FNPath* documents = UPlatformController::getFolder(7))
                {
                    made = new FNPath(kProjectsFolderName, *documents, FPath::kFolder);
                    documents->releaseRef();
                }
            }
            if (made) made->setKind(FPath::kFolder);
            userFolder = made;
        }
        if (!userFolder) return false;
        out = *userFolder;
        return true;
    }
    // Old paths count from 1: with two entries, index 1 reads at(0), index 2 reads at(1), and
    // index 3 is refused.
    if (index < 1 || index > oldPaths.count()) return false;
    auto* old = dynamic_cast<FNPath*>(oldPaths.at(index - 1));
    if (!old) return false;
    out = *old;
    return true;
}

// Choosing "/Music" gives "/Music/Quivra Projects", while choosing a folder already called "Quivra
// Projects" uses it directly. The comparison with the current location is made on that final path,
// so picking either form of the present folder changes nothing and returns false.
bool PProjectManagement::setProjectsFolder(const FNPath& chosen)
{
    if (!managementFolderExists(chosen)) return false;
    FNPath folder(chosen);
    folder.setKind(FPath::kFolder);
    if (utf16Of(folder.getName()) != kProjectsFolderName)
        folder = FNPath(kProjectsFolderName, chosen, FPath::kFolder);

    FNPath current(FPath::kFolder);
    const bool hadFolder = getProjectLocation(0, current);
    if (hadFolder && current == folder) return false;

    // Stored under the key that getProjectLocation reads first, so the choice is found again when
    // location 0 is next resolved from scratch.
    folder.setDefaultPath(kDocumentsFolderKey);

    PArrangement* active = getActiveArrangement();
    // Only a project without a path and without changes may be swapped for a new one; a saved or
    // edited project stays open where it is.
    const bool replace = active && !active->getPath() && !active->isModified();

    if (hadFolder)
    {
        FNFileSystem* files = FNFileSystem::instance();
        if (files && managementFolderExists(current))
        {
            // Empty subfolders go first, and the result decides what happens to the old location:
            // an empty one is removed, one with content is remembered as an old path unless
            // already listed. Both apply only to a folder named kProjectsFolderName; one with
            // another name is neither removed nor listed.
            const bool empty = files->removeEmptyFolders(&current);
            if (utf16Of(current.getName()) == kProjectsFolderName)
            {
                if (empty)
                    files->removeFolder(&current, true);
                else if (oldPaths.indexOfEqual(&current) < 0)
                    oldPaths.add(new FNPath(current));
            }
        }
        // `hadFolder` guarantees that `userFolder` is set, because getProjectLocation(0) succeeds
        // only with it. Without it there is nothing to release.
        userFolder->releaseRef();
        userFolder = nullptr;
    }
    userFolder = new FNPath(folder);
    // A former location that becomes current again leaves the old list, so the same folder is not
    // reachable both as 0 and under a later index.
    const int32 listed = oldPaths.indexOfEqual(userFolder);
    if (listed >= 0) oldPaths.removeAt(listed);

    if (replace) replaceActiveProject();
    return true;
}

// Goes to the application rather than a window, unlike the request in ensureNotOpen. Only the
// answer 1 counts as done, and without an application the result is false.
bool PProjectManagement::replaceActiveProject()
{
    FMessage message("Interpret");
    auto* action = new GAction("File", "New Project");
    message.setObject("Action", action, 0);
    int32 answer = 0;
    if (UApplication* application = UApplication::current())
        answer = GCommandManager::ask(application, message);
    action->releaseRef();
    return answer == 1;
}

// Null when there is no active root, and also when the active document is of another class, so
// callers treat both as no open project.
PArrangement* PProjectManagement::getActiveArrangement()
{
    MProject* projects = MProject::instance();
    MRoot* root = projects ? projects->getActiveRoot() : nullptr;
    return root ? dynamic_cast<PArrangement*>(root->getDocument()) : nullptr;
}

PArrangement* PProjectManagement::newDocument()
{
    FNPath folder(FPath::kFolder);
    if (!getProjectLocation(0, folder)) return nullptr;
    FNPath candidate(kManagementUntitled.getText(), folder, FPath::kFolder);
    // A left-over "Untitled" is reused only when nothing is in it: one that
    // holds files keeps them (recordings of a session that never saved).
    FNFileSystem* files = FNFileSystem::instance();
    if (files && managementFolderExists(candidate) && !files->isFolderEmpty(&candidate))
        candidate.makeUnique();
    // The root holds its working folder.
    auto* working = new FNPath(candidate);
    auto* document = new PArrangement(working);
    // Gives up the reference from `new`; the document's root keeps the folder alive from here on.
    working->releaseRef();
    document->setTitle(utf16Of(candidate.getName()).c_str());
    if (MRoot* root = document->getRoot())
        if (const auto& ensure = managementProjectFiles().ensureArrangerTrack) ensure(root);
    return document;
}

bool PProjectManagement::ensureNotOpen(const FNPath& path, const char16* message, bool includeFolder)
{
    // Loops because closing one project may leave another active one that matches too. The check
    // is repeated after each close, and true is returned only once the active project no longer
    // matches.
    for (;;)
    {
        PArrangement* active = getActiveArrangement();
        if (!active) return true;
        bool matches = active->getPath() && *active->getPath() == path;
        if (!matches && includeFolder)
            if (MRoot* root = active->getRoot())
                if (FNPath* working = root->getWorkingDirectory())
                {
                    // With the working folder "/P/Song", both "/P/Song" itself and anything below
                    // it count as open, even if the project has never been saved and has no path.
                    FNPath folder(*working);
                    folder.setKind(FPath::kFolder);
                    matches = folder == path || path.isDescendantOf(folder);
                }
        if (!matches) return true;
        if (UAlert::ask(message, kManagementCloseProject.getText(), kManagementCancel.getText()) != 1)
            return false;
        UWindow* window = UDesktop::findWindowForModel("UWindow", active);
        if (!window) return false;
        PAudioDevice* audio = managementAudioDevice();
        // The exclusive section spans just the command and is ended before the answer is looked
        // at, so a refused close cannot leave the device held.
        if (audio) audio->beginExclusive(true);
        FMessage interpret("Interpret");
        auto* action = new GAction("File", "New Project");
        interpret.setObject("Action", action, 0);
        const int32 answer = GCommandManager::ask(window, interpret);
        action->releaseRef();
        if (audio) audio->endExclusive();
        if (answer != 1) return false;
    }
}

// A project file with the same base name as its folder is renamed together with that folder.
// Renaming "Song/Song" to "Tune" first turns the folder into "Tune", then the file inside it. In a
// folder with a different name only the file changes. `path` stays untouched when the user cancels
// or the first rename fails.
bool PProjectManagement::renameProject(FNPath& path)
{
    // Passes false for the folder, so only the open project's own file path blocks the rename.
    if (!ensureNotOpen(path, kManagementOpenNoRename.getText(), false)) return false;
    FNFileSystem* files = FNFileSystem::instance();
    if (!files) return false;
    const std::u16string current = managementBaseName(path);
    const bool ownFolder = managementFolderName(path) == current;
    Veltraxon::String typed(current.c_str());
    const char16* title = kManagementRenameTitle.getText();
    FNPath file(path);
    for (;;)
    {
        Veltraxon::String answer;
        typed.toWideString();
        if (!UCommonDialog::askText(title, kManagementNamePrompt.getText(), typed.text16(), answer, false))
            return false;
        // Keeps what was typed as the next prompt's starting text, so a refused name can be edited
        // rather than entered again.
        typed = answer;
        // Existence checks and renames use the name as makeLegal leaves it, which can differ from
        // what was typed.
        FNPath legal(utf16Of(typed).c_str(), managementParent(path), FPath::kFile);
        legal.makeLegal('_');
        const std::u16string name = utf16Of(legal.getName());
        // Set before the checks, so whichever `continue` follows brings the prompt back under this
        // title.
        title = kManagementNameTaken.getText();
        if (name.empty()) continue;
        if (ownFolder)
        {
            FNPath projectFolder = managementParent(path);
            FNPath sibling(name.c_str(), managementParent(projectFolder), FPath::kFolder);
            if (managementFolderExists(sibling) || managementFileExists(sibling)) continue;
            if (!files->rename(&projectFolder, name.c_str())) return false;
            // The folder has already moved, so the old path leads nowhere; the second rename has
            // to start from the new folder and the still unchanged file name.
            file = FNPath(utf16Of(path.getName()).c_str(), sibling, FPath::kFile);
        }
        else
        {
            FNPath target(name.c_str(), managementParent(path), FPath::kFile);
            target.setFileType(AppFileTypes::getProjectFileType());
            target.appendExtension(true);
            if (managementFileExists(target)) continue;
        }
        FNPath renamed(name.c_str(), managementParent(file), FPath::kFile);
        renamed.setFileType(AppFileTypes::getProjectFileType());
        renamed.appendExtension(true);
        if (!files->rename(&file, utf16Of(renamed.getName()).c_str()))
        {
            // The folder went; the path names the file still in it.
            path = file;
            return false;
        }
        path = renamed;
        return true;
    }
}

// The loop includes oldPaths.count() because old locations start at 1: with two of them it tries
// -1, 0, 1 and 2. Locations that do not resolve are skipped.
bool PProjectManagement::isProtectedFolder(const FNPath& folder)
{
    for (int32 index = -1; index <= oldPaths.count(); ++index)
    {
        FNPath location(FPath::kFolder);
        if (getProjectLocation(index, location) && location == folder) return true;
    }
    if (FNPath* documents = UPlatformController::getFolder(7))
    {
        const bool same = *documents == folder;
        documents->releaseRef();
        if (same) return true;
    }
    if (FNPath* contents = UPlatformController::getFolder(1))
    {
        // Folders that enclose this one are protected as well, since removing a parent would take
        // it along.
        const bool same = *contents == folder || contents->isDescendantOf(folder);
        contents->releaseRef();
        if (same) return true;
    }
    return folder.isRoot();
}

// Starts from the path itself and widens to the folder only after every test passes. A path that
// is already a folder is returned as it is.
void PProjectManagement::findDeleteTarget(const FNPath& file, FNPath& target)
{
    target = file;
    if (managementFolderExists(file)) return;
    FNPath folder = managementParent(file);
    if (utf16Of(folder.getName()) != managementBaseName(file)) return;
    if (isProtectedFolder(folder)) return;
    // The project's own file accounts for one, so a count of 2 means another project lives there
    // and only the file is taken.
    if (managementCountProjectFiles(folder) > 1) return;
    target = folder;
}

bool PProjectManagement::deleteProject(const FNPath& path)
{
    // Includes the working folder, because the deletion may take the whole folder and not just the
    // project file.
    if (!ensureNotOpen(path, kManagementOpenNoDelete.getText(), true)) return false;
    if (UAlert::ask(kManagementAskTrash.getText(), kManagementDelete.getText(),
                    kManagementCancel.getText()) != 1)
        return false;
    managementIdlePass();
    FNFileSystem* files = FNFileSystem::instance();
    if (!files) return false;
    FNPath target(FPath::kFile);
    findDeleteTarget(path, target);
    // Determined while the target is still in place; it later selects between removing a folder
    // and removing a file.
    const bool folder = managementFolderExists(target);
    if (files->moveToTrash(&target)) return true;
    // Permanent deletion needs this second consent; declining returns false without a removal
    // attempt.
    if (UAlert::ask(kManagementTrashFailed.getText(), kManagementDelete.getText(),
                    kManagementCancel.getText()) != 1)
        return false;
    managementIdlePass();
    if (folder ? files->removeFolder(&target, true) : files->removeFile(&target)) return true;
    UAlert::showMessage(kManagementDeleteFailed.getText());
    return false;
}

void PProjectManagement::fillRecentMenu(UMenu& menu)
{
    GRecentDocumentPaths& list = GRecentDocumentPaths::instance();
    menu.removeAll();
    int32 added = 0;
    for (int32 index = 0; index < list.count(); ++index)
    {
        FNPath* path = list.at(index);
        if (!path) continue;
        const std::u16string title = managementBaseName(*path);
        // The tag is the position in the list, while the key follows the number of items added. If
        // entry 1 is null, entries 0 and 2 get the tags 0 and 2 but the keys '1' and '2'.
        if (UCommandMenuItem* item = menu.addCommandItem(title.c_str(), index, &list))
        {
            item->setKeyCode(UKeyCode(static_cast<char16>(u'1' + added), 0, UKeyCode::kCommand));
            ++added;
        }
    }
    menu.setEnabled(added > 0);
}
