// The working directory on open and save, and renaming a medium's file.
//
// A pool stores the path of the project file it was saved as. Opened from
// elsewhere (a copied or moved project folder), the old and new file paths
// give a mapper that carries every path of the old tree into the new one;
// the working directory follows it and every medium is pointed to its file
// in the new place. The mappers stay with the pool, which asks them again
// for files that go missing later.

#include "audio/events/paudioclip.h"
#include "audio/events/pmediadescriptor.h"
#include "audio/pool/ppool.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/object/fseam.h"
#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/udialoghook.h"
#include "gui/files/fnpathmapper.h"
#include "model/devices/nodes/paudiodevice.h"
#include "model/devices/studio/pstudio.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{

const UTranslatedString kMovedReadOnly(
    "The project has been moved to a location that is read only!\nPlease select a new project working directory!");
const UTranslatedString kDirectoryReadOnly("The project directory is read only!\n\nPlease make a new selection!");
const char8* const kMovedQuestionSource = "The project file has been moved!\nPlease confirm the project working "
                                          "directory!\n\nDocument path is: %s\n\nNew (1):\t%s\nOld (2):\t%s";
const UTranslatedString kMovedQuestion(kMovedQuestionSource);
const UTranslatedString kNewWorkingDirectory("New (1)");
const UTranslatedString kOldWorkingDirectory("Old (2)");
const UTranslatedString kWorkdirCancel("Cancel");
const UTranslatedString kOK("OK");
const UTranslatedString kConnectingMedia("Connecting Media...");
const UTranslatedString kFileMissing("The file is missing!");
const UTranslatedString kWorkdirFind("Find");
const UTranslatedString kAlreadyExists(" already exists!");
const UTranslatedString kCouldNotRename("Could not rename the file!");

// Above this many media connecting shows a progress dialog, else the busy
// cursor.
constexpr int32 kQuietConnectCount = 40;

std::u16string textOf(const FPath& path)
{
    Veltraxon::String text;
    path.getFullPath(text);
    text.toWideString();
    return text.text16() ? text.text16() : u"";
}

// The format's "%s" directives replaced in order; the source text when a
// translation lost or added one (a translation is no format).
std::u16string withTexts(const UTranslatedString& format, const char8* source,
                         const std::vector<std::u16string>& texts)
{
    auto count = [](const std::u16string& text)
    {
        std::size_t n = 0;
        for (std::size_t at = text.find(u"%s"); at != std::u16string::npos; at = text.find(u"%s", at + 2))
            ++n;
        return n;
    };
    std::u16string text(format.getText());
    if (count(text) != texts.size())
    {
        Veltraxon::String original;
        original.fromUtf8(source);
        original.toWideString();
        text = original.text16();
    }
    std::size_t at = 0;
    for (const std::u16string& each : texts)
    {
        at = text.find(u"%s", at);
        if (at == std::u16string::npos) break;
        text.replace(at, 2, each);
        at += each.size();
    }
    return text;
}

FNPath* folderOf(const FNPath& file)
{
    auto* folder = new FNPath(file);
    folder->ascend();
    folder->setKind(FPath::kFolder);
    return folder;
}

bool isFolder(FPath* path)
{
    FNFileSystem* files = FNFileSystem::instance();
    return path && files && files->folderExists(path);
}

bool nativeWritable(FPath* path)
{
    FNFileSystem* files = FNFileSystem::instance();
    return path && files && files->isWritable(path);
}

PPool::WritableQuery& writableQuery()
{
    static PPool::WritableQuery query = &nativeWritable;
    return query;
}

bool isWritable(FPath* path)
{
    return path && writableQuery()(path);
}

// The folder kind of a path, so that mappers treat it as the folder itself.
FNPath* asFolder(FPath* path)
{
    auto* native = dynamic_cast<FNPath*>(path);
    if (!native) return nullptr;
    auto* folder = new FNPath(*native);
    folder->setKind(FPath::kFolder);
    return folder;
}

// Paths equal as native paths (ignoring case) share it.
std::u16string pathKey(const FPath& path)
{
    std::u16string key = textOf(path);
    for (char16& c : key)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16>(c - u'A' + u'a');
    return key;
}

// Held for the scope of a call (null stays null).
struct HeldPath
{
    explicit HeldPath(FNPath* taken = nullptr) : path(taken) {}
    ~HeldPath() { reset(nullptr); }
    HeldPath(const HeldPath&) = delete;
    HeldPath& operator=(const HeldPath&) = delete;
    void reset(FNPath* taken)
    {
        if (path) path->releaseRef();
        path = taken;
    }
    FNPath* get() const { return path; }
    FNPath* path;
};

} // namespace

QUIVRA_OPTIONAL_SEAM(pPoolSetWritableQuerySeam, "PPool::setWritableQuery", "tessel_audio");

bool PPool::canWriteIn(FPath* folder)
{
    return isWritable(folder);
}

PPool::WritableQuery PPool::setWritableQuery(WritableQuery query)
{
    if (!query) query = &nativeWritable;
    pPoolSetWritableQuerySeam.setInstalled(query != &nativeWritable);
    return std::exchange(writableQuery(), query);
}

bool PPool::connectWorkingDirectory(FPath* projectFile, bool interactive, bool adoptMedia)
{
    auto* project = dynamic_cast<FNPath*>(projectFile);
    if (!project) return false;
    FNFileSystem* files = FNFileSystem::instance();
    // The root's working directory is the one saved with the project; the
    // pool's own folder follows the file the project was read from.
    HeldPath working(asFolder(root ? root->getWorkingDirectory() : folder));
    moveState = 0;
    FNPathMapper* moveMapper = nullptr;
    if (auto* saved = dynamic_cast<FNPath*>(projectPath); saved && !saved->isEqual(project))
    {
        HeldPath savedFolder(folderOf(*saved));
        HeldPath projectFolder(folderOf(*project));
        if (*savedFolder.get() != *projectFolder.get())
        {
            moveMapper = new FNPathMapper(*saved, *project);
            addPathMapper(moveMapper);
            moveState = files && files->exists(saved) ? 2 : 1;
        }
    }
    setDocumentPath(project);
    addPathMapper(new FNPathMapper(*project));

    auto settle = [this](FNPath* path)
    {
        setWorkingDirectory(path);
        return true;
    };
    auto chooseFolder = [this, &working, &settle]() -> bool
    {
        HeldPath chosen(selectProjectFolder());
        if (!chosen.get()) return false;
        if (working.get()) addPathMapper(new FNPathMapper(*working.get(), *chosen.get()));
        return settle(chosen.get());
    };

    if (isFolder(working.get()))
    {
        if (moveState != 0)
        {
            HeldPath mapped(moveMapper->map(*working.get()));
            if (!isFolder(mapped.get()))
            {
                if (interactive && !chooseFolder()) return false;
            }
            else if (*mapped.get() == *working.get())
            {
                // Nothing moved as far as the media are concerned.
                pathMappers.erase(std::find(pathMappers.begin(), pathMappers.end(), moveMapper));
                moveMapper->releaseRef();
                moveMapper = nullptr;
            }
            else if (!isWritable(mapped.get()) && !(interactive && files && files->setWritable(mapped.get(), true)))
            {
                if (interactive)
                {
                    if (UAlert::ask(kMovedReadOnly.getText(), kOK.getText(), kWorkdirCancel.getText()) != 1) return false;
                    if (!chooseFolder()) return false;
                }
            }
            else if (interactive && moveState == 2)
            {
                const std::u16string question = withTexts(
                    kMovedQuestion, kMovedQuestionSource, {textOf(*project), textOf(*mapped.get()), textOf(*working.get())});
                const int32 answer = UAlert::ask(question.c_str(), kNewWorkingDirectory.getText(),
                                                 kOldWorkingDirectory.getText(), kWorkdirCancel.getText());
                if (answer == 1)
                    settle(mapped.get());
                else if (answer != 2)
                    return false;
            }
            else
                settle(mapped.get());
        }
    }
    else
    {
        bool settled = false;
        HeldPath mapped(moveMapper && working.get() ? moveMapper->map(*working.get()) : nullptr);
        if (isFolder(mapped.get()))
        {
            if (isWritable(mapped.get()) || (interactive && files && files->setWritable(mapped.get(), true)))
                settled = settle(mapped.get());
            else if (interactive &&
                     UAlert::ask(kDirectoryReadOnly.getText(), kOK.getText(), kWorkdirCancel.getText()) != 1)
                return false;
        }
        if (!settled)
        {
            HeldPath projectFolder(folderOf(*project));
            // A project saved without a working directory works where its
            // file is, without a question.
            const bool sameName =
                !working.get() || working.get()->getName().firstDifference(projectFolder.get()->getName()) < 0;
            if (sameName || !interactive)
            {
                if (!interactive && working.get())
                    addPathMapper(new FNPathMapper(*working.get(), *projectFolder.get()));
                settle(projectFolder.get());
            }
            else if (!chooseFolder())
                return false;
        }
    }

    // Reconnecting every medium.
    const std::vector<PMediaDescriptor*> media = getMedia();
    std::unique_ptr<UDialogHook> progress;
    const bool busy = interactive && static_cast<int32>(media.size()) <= kQuietConnectCount;
    if (interactive && !busy)
    {
        progress = std::make_unique<UDialogHook>(kConnectingMedia.getText());
        progress->begin();
        progress->setText(project->getName().text16());
        progress->setMinimum(0);
        progress->setMaximum(static_cast<int32>(media.size()));
    }
    if (busy) UController::instance().setWaitCursorShown(true);
    for (PMediaDescriptor* medium : media)
        medium->retain();
    // The media on each path, so that a file found is given to every medium
    // on its old path without a walk over the whole pool for each (a moved
    // folder of many media would take quadratic time).
    std::unordered_map<std::u16string, std::vector<std::pair<PMediaDescriptor*, int32>>> users;
    for (PMediaDescriptor* medium : media)
        for (int32 i = 0; i < medium->countPaths(); ++i)
            if (FPath* path = medium->getPath(i)) users[pathKey(*path)].emplace_back(medium, i);
    auto relink = [this, &users](FNPath* oldPath, FNPath* newPath)
    {
        oldPath->retain();
        for (auto& [medium, index] : users[pathKey(*oldPath)])
        {
            FPath* now = medium->getPath(index);
            if (!now || !now->isEqual(oldPath) || !medium->setPath(newPath, index)) continue;
            if (medium->isFileAvailable(index)) medium->checkAvailability();
            setModified();
        }
        oldPath->releaseRef();
    };
    for (PMediaDescriptor* medium : media)
    {
        const bool present = medium->checkAvailability();
        if (moveState == 2 || !present)
            for (int32 i = 0; i < medium->countPaths(); ++i)
            {
                auto* path = dynamic_cast<FNPath*>(medium->getPath(i));
                if (!path) continue;
                const bool missing = !medium->isFileAvailable(i);
                if (!missing && moveState != 2) continue;
                FNPath* found = nullptr;
                for (FNPathMapper* mapper : pathMappers)
                    if ((found = mapper->find(*path, missing))) break;
                // A present file no mapper found keeps its path: it is the
                // file the project used, wherever it lies.
                if (found)
                {
                    relink(path, found);
                    found->releaseRef();
                }
            }
        if (adoptMedia && !medium->getPool()) medium->setPool(this);
        if (progress) progress->advance(1);
    }
    for (PMediaDescriptor* medium : media)
        medium->releaseRef();
    if (busy) UController::instance().setWaitCursorShown(false);
    if (progress) progress->end();
    return true;
}

bool PPool::moveWorkingDirectory(FPath* oldFolder, const char16* newName)
{
    auto* old = dynamic_cast<FNPath*>(oldFolder);
    if (!old || !newName || !*newName) return true;
    HeldPath from(asFolder(old));
    HeldPath to(asFolder(old));
    to.get()->setName(newName);
    for (PMediaDescriptor* medium : getMedia())
    {
        // A clip made of several files keeps a path for each of them.
        auto* clip = dynamic_cast<PAudioClip*>(medium);
        const int32 count = clip ? std::max(clip->getFileCount(), 1) : medium->countPaths();
        for (int32 i = 0; i < count; ++i)
        {
            AudioFile* file = clip && i > 0 ? clip->getFile(i) : nullptr;
            auto* path = dynamic_cast<FNPath*>(file ? file->getPath() : medium->getPath(i));
            if (!path || !path->isDescendantOf(*from.get())) continue;
            FNPath relative(FPath::kFile);
            if (!relative.makeRelative(from.get(), path)) continue;
            HeldPath rebased(relative.resolveRelative(to.get()));
            if (rebased.get()) medium->setPath(rebased.get(), i);
        }
    }
    PStudio* studio = PStudio::instance();
    if (auto* device = studio ? dynamic_cast<PAudioDevice*>(studio->findDeviceOfClass("PAudioDevice")) : nullptr)
        device->relocatePaths(*from.get(), *to.get());
    return true;
}

bool PPool::renameMediumFile(PMediaDescriptor* medium, const char16* newName, bool interactive)
{
    if (!medium || isMediumInTrash(medium)) return false;
    if (TGTransport* transport = TGTransport::getGlobal(); transport && transport->isRecording()) return false;
    auto* oldPath = dynamic_cast<FNPath*>(medium->getPath(0));
    FNFileSystem* files = FNFileSystem::instance();
    if (!oldPath || !files) return false;
    if (!files->exists(oldPath))
    {
        if (interactive && UAlert::ask(kFileMissing.getText(), kWorkdirFind.getText(), kWorkdirCancel.getText()) == 1)
            return checkFiles(interactive, false);
        return false;
    }
    if (!newName || !*newName) return false;
    std::u16string leaf(newName);
    Veltraxon::String extension;
    if (oldPath->getExtension(extension) && !extension.isEmpty())
    {
        extension.toWideString();
        leaf += u".";
        leaf += extension.text16();
    }
    HeldPath held(new FNPath(*oldPath));
    HeldPath target(new FNPath(*oldPath));
    target.get()->setName(leaf.c_str());
    // Only the letter case differing is the same file under another spelling.
    if (*target.get() != *oldPath && files->exists(target.get()))
    {
        if (interactive)
            UAlert::showMessage((std::u16string(newName) + kAlreadyExists.getText()).c_str(), kWorkdirCancel.getText());
        return false;
    }
    CmLinkedList users;
    users.ownership = 0;
    CmLinkedList pools;
    pools.ownership = 0;
    if (MProject* projects = MProject::instance()) projects->collectPools(pools);
    if (!pools.contains(this)) pools.add(this);
    for (int32 i = 0; i < pools.count(); ++i)
        if (auto* pool = dynamic_cast<PPool*>(pools.at(i))) pool->collectMediaWithFile(held.get(), users);
    if (!users.contains(medium)) users.insertAt(0, medium);
    suspendAudio(false);
    auto* first = static_cast<PMediaDescriptor*>(users.at(0));
    if (!first->renameFile(leaf.c_str()))
    {
        if (interactive) UAlert::showMessage(kCouldNotRename.getText());
        resumeAudio();
        return false;
    }
    if (PPool* owner = first->getPool())
        owner->setModified();
    else
        setModified();
    auto* renamed = dynamic_cast<FNPath*>(first->getPath(0));
    for (int32 i = 1; renamed && i < users.count(); ++i)
    {
        auto* other = static_cast<PMediaDescriptor*>(users.at(i));
        // A path object of its own: a later rename works on it in place.
        HeldPath own(new FNPath(*renamed));
        other->setPath(own.get(), 0);
        if (PPool* owner = other->getPool()) owner->setModified();
    }
    resumeAudio();
    return true;
}
