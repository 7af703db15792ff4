// Where projects come from and where they go: opening a project file, a new
// project in the user projects folder, the saves (plain, untitled, new
// version, save as) and the project's window.
//
// A project document belongs to the window that shows it. While the start-up
// runs, the first project waits until the framework's own start-up is done
// and then gets its window, becomes the active project and is told
// "Initialization Complete"; later projects get theirs at once.

#include "app/ptesselapplication.h"
#include "base/strings/utf8text.h"

#include "app/project/parrangement.h"
#include "app/projectwindow/parrangecontroller.h"
#include "app/project/pprojectactivation.h"
#include "app/project/pprojectfile.h"
#include "app/project/pprojectmanagement.h"
#include "app/texts/appfiletypes.h"
#include "audio/drosk/pdroskdevice.h"
#include "audio/events/paudioclip.h"
#include "audio/files/audiofile.h"
#include "audio/drosk/pdroskmanager.h"
#include "audio/mixer/qebmixerdevice.h"
#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/strings/utranslator.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/menus/umenu.h"
#include "gui/prompt/ucommondialog.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/devices/nodes/paudiodevice.h"
#include "model/devices/studio/pstudio.h"
#include "audio/pool/ppool.h"
#include "audio/tracks/maudiotrack.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/actions/gactionprocessor.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "base/containers/cmlinkedlist.h"

#include <string>

namespace
{

const UTranslatedString kProjectsSaveTitle(u"Save Project");
const UTranslatedString kProjectsNamePrompt(u"Project Name");
const UTranslatedString kProjectsNameTaken(u"Project exists, new name needed");
const UTranslatedString kProjectsOpenTitle(u"Open Project");
const UTranslatedString kProjectsSaveAsTitle(u"Save Project As");

PAudioDevice* projectsAudioDevice()
{
    PStudio* studio = PStudio::instance();
    PDevice* device = studio ? studio->findDeviceOfClass("PAudioDevice") : nullptr;
    return device ? static_cast<PAudioDevice*>(device) : nullptr;
}

bool projectsExists(const FNPath& path)
{
    FNPath probe(path);
    FNFileSystem* files = FNFileSystem::instance();
    return files && (files->exists(&probe) || files->folderExists(&probe));
}

// The name typed into the save prompt, made a legal file name; false when
// the user cancelled.
bool projectsAskName(const char16* title, std::u16string& name)
{
    Veltraxon::String answer;
    if (!UCommonDialog::askText(title, kProjectsNamePrompt.getText(), name.c_str(), answer, false))
        return false;
    name = utf16Of(answer);
    return true;
}

std::u16string projectsLegal(const std::u16string& typed)
{
    Veltraxon::String legal(typed.c_str());
    if (FNFileSystem* files = FNFileSystem::instance()) files->makeLegalName(legal, u'_');
    return utf16Of(legal);
}

// A project file of the name in the folder.
FNPath projectsFileIn(const FNPath& folder, const std::u16string& name)
{
    FNPath folderPath(folder);
    folderPath.setKind(FPath::kFolder);
    FNPath file(name.c_str(), folderPath, FPath::kFile);
    file.setFileType(AppFileTypes::getProjectFileType());
    file.appendExtension(true);
    return file;
}

// The device state a save writes: what the root kept from reading, else for
// the active project what the studio stores (null when it stores nothing).
FAttributes* projectsDeviceState(PArrangement& document, bool& made)
{
    made = false;
    MRoot* root = document.getRoot();
    if (!root) return nullptr;
    if (FAttributes* kept = root->getStudioAttributes()) return kept;
    PStudio* studio = PStudio::instance();
    if (!studio || !document.isActiveProject()) return nullptr;
    auto* list = new FAttributes;
    if (!studio->storeAttributes(*list) || list->countEntries() == 0)
    {
        list->releaseRef();
        return nullptr;
    }
    made = true;
    return list;
}


// A project saved under a new name leaves its trash behind: the files go,
// without a report, and so do the actions on them.
void projectsEmptyTrash(PArrangement& document)
{
    MRoot* root = document.getRoot();
    if (PPool* pool = root ? PPool::of(root) : nullptr) pool->emptyTrash(root->getActionHistory(), true, false);
}

} // namespace

// ---------------------------------------------------------------------------
// The project's window

PProjectManagement& PTesselApplication::getProjectManagement()
{
    if (!management)
        management = new PProjectManagement(*oldProjectPaths, [this] { return &getDemoFolder(); });
    return *management;
}

const FNPath* PTesselApplication::getProgramFolder()
{
    if (!programFolder)
    {
        std::string contents = UPlatformController::getApplicationPath();
        if (contents.empty()) return nullptr;
        programFolder = new FNPath(FNPath::fromNative(contents, FPath::kFolder));
    }
    return programFolder;
}

GDocument* PTesselApplication::presentProject(PArrangement* document)
{
    if (!document) return nullptr;
    if (starting)
    {
        startProjects.push_back(document);
        return document;
    }
    return showProject(document) ? document : nullptr;
}

bool PTesselApplication::showProject(PArrangement* document)
{
    UWindow* window = document->createWindow(0);
    if (!window)
    {
        document->releaseRef();
        return false;
    }
    // The project is made the active one before its window shows: a close
    // the user asks for the moment it appears would otherwise arrive while
    // the activation holds the controller and be refused.
    document->makeActive();
    // The window holds the document; the caller's reference and one of the
    // window's own stay until the showing is done, since the user may close
    // the window in the idle pass below.
    window->retain();
    UDesktop::addWindow(window, 4);
    // Made active before its window was there: mixer changes reach it now.
    PArrangeController::followActiveProject(document->getRoot());
    window->show();
    // The keyboard goes to it (Ctrl+Q, the menus' keys), also where no
    // window manager hands new windows the focus.
    window->bringToFront();
    if (!firstWindow) firstWindow = window;
    closeSplash();
    UController::instance().idle();
    if (!window->isDisposed()) window->notifyMessage("Initialization Complete");
    // A window closed meanwhile took its project along.
    const bool shown = !window->isDisposed();
    window->releaseRef();
    document->releaseRef();
    return shown;
}

void PTesselApplication::showStartProjects()
{
    starting = false;
    std::vector<PArrangement*> waiting;
    waiting.swap(startProjects);
    for (PArrangement* document : waiting)
        showProject(document);
}

void PTesselApplication::closeProjectWindows()
{
    for (PArrangement* document : startProjects)
        document->releaseRef();
    startProjects.clear();
    std::vector<UWindow*> windows;
    for (int32 i = 0; i < UDesktop::countWindows(); ++i)
        if (UWindow* window = UDesktop::getWindow(i);
            window && !window->isDisposed() && dynamic_cast<PArrangement*>(window->getModel()))
        {
            window->retain();
            windows.push_back(window);
        }
    for (UWindow* window : windows)
    {
        window->dispose();
        window->releaseRef();
    }
}

void PTesselApplication::pruneProjectsFolder()
{
    FNPath folder(FPath::kFolder);
    FNFileSystem* files = FNFileSystem::instance();
    if (files && getProjectManagement().getProjectLocation(0, folder) && files->folderExists(&folder))
        files->removeEmptyFolders(&folder);
}

UWindow* PTesselApplication::getFirstWindow() const
{
    return firstWindow && UDesktop::getPlane(firstWindow) >= 0 ? firstWindow : nullptr;
}

UMenu* PTesselApplication::addRecentMenu(const char16* title)
{
    UMenu* menu = GApplication::addRecentMenu(title);
    if (menu)
    {
        menu->retain();
        recentProjectMenus.push_back(menu);
        PProjectManagement::fillRecentMenu(*menu);
    }
    return menu;
}

void PTesselApplication::updateRecentMenus(UMenu* menu)
{
    if (menu)
    {
        PProjectManagement::fillRecentMenu(*menu);
        return;
    }
    for (UMenu* each : recentProjectMenus)
        PProjectManagement::fillRecentMenu(*each);
}

GDocument* PTesselApplication::getActiveDocument()
{
    return PProjectManagement::getActiveArrangement();
}

// ---------------------------------------------------------------------------
// Opening

FFileType* PTesselApplication::getDocumentFileType()
{
    return const_cast<FFileType*>(&AppFileTypes::getProjectFileType());
}

bool PTesselApplication::getDocumentFileTypes(bool forOpening, CmContainer& list)
{
    list.add(getDocumentFileType());
    if (forOpening) list.add(const_cast<FFileType*>(&AppFileTypes::getSprFileType()));
    return true;
}

GDocument* PTesselApplication::openDocumentFile(const FNPath* path, bool flag)
{
    // The framework's other open request (a second copy) is not for projects.
    if (flag) return nullptr;
    if (path) return openDocument(*path, true);
    CmArray types;
    types.ownership = 0;
    getDocumentFileTypes(true, types);
    FNFileSystem* files = FNFileSystem::instance();
    FNPath start(FPath::kFolder);
    if (!getProjectManagement().getProjectLocation(0, start)) start = FNPath(FPath::kFolder);
    FPath* chosen = files ? files->askForFileToOpenOfTypes(kProjectsOpenTitle.getText(), &types, 0, &start,
                                                           nullptr, 0, nullptr)
                          : nullptr;
    if (!chosen) return nullptr;
    GDocument* opened = nullptr;
    if (auto* native = dynamic_cast<FNPath*>(chosen)) opened = openDocument(*native, false);
    chosen->releaseRef();
    return opened;
}

GDocument* PTesselApplication::openDocument(const FNPath& path, bool setProject)
{
    // A project open already is the one asked for.
    for (int32 i = 0; i < countDocuments(); ++i)
        if (GDocument* open = getDocument(i); open && open->getPath() && *open->getPath() == path)
        {
            if (UWindow* window = UDesktop::findWindowForModel("UWindow", open)) window->bringToFront();
            return open;
        }
    PArrangement* document = readProject(path);
    if (!document) return nullptr;
    if (setProject)
        if (PArrangement* active = PProjectManagement::getActiveArrangement())
            if (UWindow* window = UDesktop::findWindowForModel("UWindow", active))
            {
                FMessage message("Set Project");
                message.setObject("Project", document, 0);
                // A window that switches to the project keeps it.
                if (window->notify(message))
                {
                    document->releaseRef();
                    return document;
                }
            }
    return presentProject(document);
}

PArrangement* PTesselApplication::readProject(const FNPath& path)
{
    UController& controller = UController::instance();
    controller.setWaitCursorShown(true);
    // The questions about a moved project would stand behind the splash.
    closeSplash();
    PArrangement* document = PProjectFile::read(path, getProgramFolder(), true);
    if (document)
        if (PPool* pool = PPool::of(document->getRoot()))
        {
            // Files that moved or went missing are looked for, and what is
            // still missing is the user's to find; the project opens anyway.
            if (pool->collectMissingFiles(nullptr))
            {
                controller.setWaitCursorShown(false);
                pool->checkFiles(false, true);
            }
        }
    controller.setWaitCursorShown(false);
    if (document) addRecentDocument(&path);
    return document;
}

GDocument* PTesselApplication::newDocument(int32)
{
    return presentProject(getProjectManagement().newDocument());
}

bool PTesselApplication::hasOpenDocument() const
{
    return GApplication::hasOpenDocument();
}

void PTesselApplication::rebuildPlaylists()
{
    for (int32 d = 0; d < countDocuments(); ++d)
    {
        auto* project = dynamic_cast<PArrangement*>(getDocument(d));
        MRoot* root = project ? project->getRoot() : nullptr;
        if (!root) continue;
        CmLinkedList tracks;
        tracks.ownership = 0;
        root->collectTracks(tracks, true, false);
        for (int32 i = 0; i < tracks.count(); ++i)
            if (CmObject* object = tracks.at(i); object && object->isA("MAudioTrackEvent"))
                if (MAudioTrack* audio = static_cast<MAudioTrackEvent*>(object)->getAudioTrack();
                    audio && audio->isConnected())
                    audio->playlistChanged(0.0, 0.0);
    }
}

// ---------------------------------------------------------------------------
// Saving

bool PTesselApplication::saveDocument(GDocument* document, const FNPath* path)
{
    auto* project = dynamic_cast<PArrangement*>(document);
    if (!project) return GApplication::saveDocument(document, path);
    if (!path) return saveDocument(document, false);
    return writeProject(*project, *path, true);
}

bool PTesselApplication::writeProject(PArrangement& document, const FNPath& target, bool replace)
{
    MRoot* root = document.getRoot();
    PPool* pool = root ? PPool::of(root) : nullptr;
    if (!pool) return false;
    bool madeDevices = false;
    PProjectFile::SaveContent content;
    content.devices = projectsDeviceState(document, madeDevices);
    // The window's state (the play-order pads among it) goes with the file,
    // so that reopening the project shows the window as it was saved.
    content.guiState = PArrangeController::storeGuiStateOf(root);
    UController& controller = UController::instance();
    controller.setWaitCursorShown(true);
    pool->beginSave();
    const bool written = PProjectFile::write(document, target, content, replace);
    pool->endSave();
    controller.setWaitCursorShown(false);
    if (madeDevices) content.devices->releaseRef();
    if (content.guiState) content.guiState->releaseRef();
    // The old file is kept and the project stays modified; the user learns
    // that the changes are not on disk.
    if (!written) PProjectFile::saveFailedAlert(target);
    return written;
}

void PTesselApplication::projectSaved(PArrangement& document, const FNPath& file)
{
    document.resetModified();
    // The window is titled with the project's name, which a first save or
    // a new version changes.
    if (UWindow* window = UDesktop::findWindowForModel("UWindow", &document))
        window->setTitle(document.getTitle().text16());
    if (MRoot* root = document.getRoot())
        if (PPool* pool = PPool::of(root)) pool->writeImageCache(file, PPool::getCacheFileType());
    addRecentDocument(&file);
}

bool PTesselApplication::saveDocument(GDocument* document, bool asNewVersion)
{
    auto* project = dynamic_cast<PArrangement*>(document);
    MRoot* root = project ? project->getRoot() : nullptr;
    if (!root || !PPool::of(root) || !root->getWorkingDirectory()) return false;
    if (!project->getPath()) return saveUntitled(*project);
    FNPath path(*project->getPath());
    if (PProjectFile::isInsideFolder(path, getProgramFolder()))
        // The demo alert; nothing is written.
        return PProjectFile::save(*project, getProgramFolder(), {});
    if (!asNewVersion)
    {
        if (!writeProject(*project, path, true)) return false;
        projectSaved(*project, path);
        return true;
    }
    FNPath folder(path);
    folder.ascend();
    folder.setKind(FPath::kFolder);
    Veltraxon::String base;
    path.getBaseName(base, false);
    std::u16string name = utf16Of(
        PProjectFile::suggestVersionName(utf16Of(base).c_str(), PProjectFile::countProjectFiles(folder)));
    const char16* title = kProjectsSaveTitle.getText();
    for (;;)
    {
        if (!projectsAskName(title, name)) return false;
        title = kProjectsNameTaken.getText();
        const std::u16string legal = projectsLegal(name);
        if (legal.empty()) continue;
        FNPath target = projectsFileIn(folder, legal);
        if (projectsExists(target)) continue;
        projectsEmptyTrash(*project);
        // Never over a file that appeared meanwhile.
        if (!writeProject(*project, target, false)) return false;
        auto* held = new FNPath(target);
        project->setPath(held);
        held->releaseRef();
        Veltraxon::String titleText;
        target.getBaseName(titleText, false);
        project->setTitle(utf16Of(titleText).c_str());
        projectSaved(*project, target);
        return true;
    }
}

bool PTesselApplication::saveUntitled(PArrangement& document)
{
    MRoot* root = document.getRoot();
    FNPath* working = root->getWorkingDirectory();
    PAudioDevice* audio = projectsAudioDevice();
    // A recording writes into the working folder, which the save renames.
    if (audio && audio->isRecording()) return false;
    FNFileSystem* files = FNFileSystem::instance();
    if (!files) return false;
    FNPath folder(*working);
    folder.setKind(FPath::kFolder);
    FNPath parent(folder);
    parent.ascend();
    parent.setKind(FPath::kFolder);
    std::u16string name = utf16Of(document.getTitle());
    std::u16string legal;
    const char16* title = kProjectsSaveTitle.getText();
    for (;;)
    {
        if (!projectsAskName(title, name)) return false;
        title = kProjectsNameTaken.getText();
        legal = projectsLegal(name);
        if (legal.empty()) continue;
        FNPath candidate(legal.c_str(), parent, FPath::kFolder);
        if (candidate == folder) break;
        if (!projectsExists(candidate)) break;
        // An empty folder of that name makes room; anything else is kept and
        // the first free numbered name is offered.
        if (files->isFolderEmpty(&candidate) && files->removeFolder(&candidate, false)) break;
        candidate.makeUnique();
        name = utf16Of(candidate.getName());
    }
    const bool renaming = FNPath(legal.c_str(), parent, FPath::kFolder) != folder;
    std::string oldFolder;
    if (renaming) folder.toNative(oldFolder);
    // Written inside the working folder under its present name, which takes
    // the typed name once the file is complete.
    FNPath target = projectsFileIn(folder, legal);
    if (audio && renaming) audio->closeRecordFiles();
    if (renaming) PPool::of(root)->folderWillBeRenamed(legal.c_str());
    const bool written = writeProject(document, target, true);
    if (renaming) PPool::of(root)->folderWillBeRenamed(nullptr);
    if (written && renaming && !files->rename(working, legal.c_str()))
    {
        // The project stays where it is, complete, under its new file name.
        if (audio)
        {
            audio->setRecordFolder(working);
            audio->reopenRecordFiles();
        }
        auto* held = new FNPath(target);
        document.setPath(held);
        held->releaseRef();
        document.setTitle(legal.c_str());
        projectSaved(document, target);
        return true;
    }
    // Media inside the old folder make the file written under the old name
    // stale.
    bool rebased = false;
    if (written && renaming)
    {
        // The media inside the old folder, and a channel's own record folder
        // there, would point into a folder that no longer exists.
        FNPath old = FNPath::fromNative(oldFolder, FPath::kFolder);
        for (PMediaDescriptor* medium : PPool::of(root)->getMedia())
            if (FPath* path = medium->getPath(0); path && path->isDescendantOf(old)) rebased = true;
        PPool::suspendAudio(false);
        PPool::of(root)->moveWorkingDirectory(&old, legal.c_str());
        PPool::resumeAudio();
    }
    if (audio && renaming)
    {
        audio->setRecordFolder(working);
        // Armed channels had their files let go around the rename.
        audio->reopenRecordFiles();
    }
    if (!written) return false;
    FNPath renamedFolder(*working);
    renamedFolder.setKind(FPath::kFolder);
    FNPath file = projectsFileIn(renamedFolder, legal);
    auto* held = new FNPath(file);
    document.setPath(held);
    held->releaseRef();
    document.setTitle(legal.c_str());
    if (renaming)
    {
        // The pool works in the renamed folder, and a take recorded before
        // the first save is found there when the project is opened again.
        auto* poolFolder = new FNPath(renamedFolder);
        PPool::of(root)->setFolder(poolFolder);
        poolFolder->releaseRef();
        // Written again with the rebased media paths.
        if (rebased && !writeProject(document, file, true)) return false;
    }
    projectSaved(document, file);
    return true;
}

bool PTesselApplication::saveProjectAs(PArrangement& document)
{
    CmArray types;
    types.ownership = 0;
    getDocumentFileTypes(false, types);
    FNFileSystem* files = FNFileSystem::instance();
    FNPath start(FPath::kFile);
    if (FNPath* path = document.getPath()) start = *path;
    FPath* chosen = files ? files->askForFileToSaveOfTypes(kProjectsSaveAsTitle.getText(), &types, 0, &start,
                                                           nullptr, 0, nullptr)
                          : nullptr;
    auto* target = dynamic_cast<FNPath*>(chosen);
    if (!target)
    {
        if (chosen) chosen->releaseRef();
        return false;
    }
    projectsEmptyTrash(document);
    // Another file of that name is never replaced.
    const bool written = writeProject(document, *target, false);
    if (written)
    {
        document.setPath(target);
        Veltraxon::String titleText;
        target->getBaseName(titleText, false);
        document.setTitle(utf16Of(titleText).c_str());
        projectSaved(document, *target);
    }
    target->releaseRef();
    return written;
}

int32 PTesselApplication::interpretProjectCommand(GAction& action, bool onlyAsk, bool& handled)
{
    handled = false;
    if (action.getCategory() != "File") return 0;
    const bool save = action.getName() == "Save";
    const bool newVersion = action.getName() == "Save New Version";
    const bool saveAs = action.getName() == "Save As";
    if (!save && !newVersion && !saveAs) return 0;
    PArrangement* project = PProjectManagement::getActiveArrangement();
    if (!project) return 0;
    handled = true;
    if (onlyAsk) return (save || saveAs || project->getPath()) ? 1 : -1;
    if (saveAs) return saveProjectAs(*project) ? 1 : -1;
    return saveDocument(project, newVersion) ? 1 : -1;
}

// ---------------------------------------------------------------------------
// A project that becomes the active one

void PTesselApplication::rebuildInputBuses()
{
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    PDroskManager* drivers = PDroskManager::instance();
    PDroskDevice* device = drivers ? drivers->getCurrentDevice() : nullptr;
    if (!mixer || !device) return;
    UController& controller = UController::instance();
    controller.setWaitCursorShown(true);
    const bool changed = PProjectActivation::rebuildInputBuses(*mixer, *device);
    controller.setWaitCursorShown(false);
    if (changed) controller.idle();
}

void PTesselApplication::setUpEffectChannels()
{
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    if (!mixer) return;
    MProject* projects = MProject::instance();
    PProjectActivation::setUpEffectChannels(*mixer, projects ? projects->getActiveRoot() : nullptr);
}

void PTesselApplication::projectActivated(Veltraxon::IProject2* project)
{
    rebuildInputBuses();
    setUpEffectChannels();
    CmObject* object = project ? CmObject::castFromUnknown(project, "MRoot") : nullptr;
    // Mixer changes reach the active project's window.
    PArrangeController::followActiveProject(static_cast<MRoot*>(object));
    PPool* pool = object ? PPool::of(static_cast<MRoot*>(object)) : nullptr;
    if (!pool) return;
    pool->refresh();
    // The alert would stand behind the splash.
    PProjectActivation::relinkMissingMedia(*pool, [this] { closeSplash(); });
}
