/*
 * Saves a project document as an XML archive of named root objects and builds it again from such
 * an archive, with the repairs a loaded project needs. Saving runs from save(), which checks the
 * conditions, through write(), which handles the pending file, to writeTo(), which fills the
 * stream. Loading runs from the file form of read(), which owns the stream and connects the pool
 * to its folder, to the stream form, which checks and completes the document. Both directions
 * handle the pool's document path with care, because the stored path later tells where a project
 * was moved from.
 */
#include "app/project/pprojectfile.h"

#include "app/project/pappversion.h"
#include "app/project/parrangement.h"
#include "app/ptesselapplication.h"
#include "app/texts/appfiletypes.h"
#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "base/archive/fattributes.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "base/strings/variant.h"
#include "base/strings/vstring.h"
#include "editors/playorder/mplayrangetrackevent.h"
#include "gui/dialogs/ualert.h"
#include "model/commands/minserttrackcommand.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/access/maccessor.h"
#include "model/nodes/mdatanode.h"
#include "audio/pool/ppool.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtrackwalk.h"
#include "storage/xml/fxmlarchive.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace
{
const UTranslatedString kProjectFileNotOpened(u"The project could not be opened: ");
const UTranslatedString kProjectFileNotSaved(u"The project could not be saved: ");
const UTranslatedString kProjectFileDemo(u"Demo projects can not be saved.");
// These keys name the root objects in the file, and writeTo() and read() share them. A file whose
// "Project" key is not found is rejected, while the other three may be absent.
constexpr const char8* kProjectFileVersionKey = "Version";
constexpr const char8* kProjectFileProjectKey = "Project";
constexpr const char8* kProjectFileDevicesKey = "Devices";
constexpr const char8* kProjectFileGuiStateKey = "GuiState";
// The track list's own mark of the arranger track.
constexpr uint32 kProjectFileTrackListId = fourCharId("TLID");

bool projectFileSameText(const FString& a, const char16* b)
{
    // firstDifference() answers the position where the texts part, and -1 when they do not. The
    // comparisons further down rely on the same -1.
    return a.firstDifference(Veltraxon::String(b)) == -1;
}

void projectFileAlert(const UTranslatedString& what, const FNPath& file)
{
    Veltraxon::String text(what.getText());
    text.append(file.getName().text16());
    UAlert::showMessage(text.text16());
}

// Every clip the node's events play, once each, in the order of the tree;
// events holding nodes of their own (tracks, parts, folders) are walked into.
void collectAudioClips(MDataNode* node, std::vector<PAudioClip*>& clips)
{
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    // Also the end of the recursion: an event without children passes a null node and returns
    // here.
    if (!accessor) return;
    while (MEvent* event = accessor->next())
    {
        // The search through the clips found so far keeps the tree's order and drops repeats. A
        // clip played by three events is listed once, at its first event.
        if (auto* audio = dynamic_cast<MAudioEvent*>(event))
            if (PAudioClip* clip = audio->getAudioClip();
                clip && std::ranges::find(clips, clip) == clips.end())
                clips.push_back(clip);
        collectAudioClips(event->getChildNode(), clips);
    }
    accessor->release();
}

template <typename T>
void projectFileRelease(T*& object)
{
    if (object) object->releaseRef();
    object = nullptr;
}

// A read stream on the file, or false.
// The stream refers to the path until it is closed.
bool projectFileOpenStream(FNPath& file, FStream*& stream)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!files) return false;
    int error = 0;
    stream = files->openFile(&file, FNFileSystem::kModeRead | FNFileSystem::kModeReader, &error);
    return stream != nullptr;
}

// Accepts null, so read() can call it whether or not the opening succeeded, and clears the
// caller's pointer so that it cannot be used after closing.
void projectFileCloseStream(FStream*& stream)
{
    if (!stream) return;
    if (FNFileSystem* files = FNFileSystem::instance()) files->closeFile(stream);
    stream = nullptr;
}

// Whether the version record in the stream asks for the legacy text reading.
bool projectFileNeedsLegacyText(FStream& stream)
{
    const char8* language = UTranslator::global() ? UTranslator::global()->getLanguageCode() : nullptr;
    // Any other program language, or no translator at all, is answered without touching the
    // stream. The version record is read for "jp" alone.
    if (!language || std::string(language) != "jp") return false;
    bool legacy = false;
    {
        FXmlArchive probe(&stream, false);
        if (probe.read(PProjectFile::kRootElement, kProjectFileVersionKey))
            if (CmObject* object = probe.getRoot(kProjectFileVersionKey, "PAppVersion"))
            {
                auto* version = static_cast<PAppVersion*>(object);
                Veltraxon::String platform;
                // Both conditions must hold: the file was written on "WIN" and its version text
                // begins its first number with major version 1. A file without a version record is
                // read the normal way.
                legacy = version->getPlatformName(platform) && platform == "WIN" &&
                         PProjectFile::isFirstMajorVersion(version->version.text16());
                object->releaseRef();
            }
    }
    // The probe has consumed part of the stream. The real reading in read() needs it from the
    // beginning, and the inner block has ended the probe before this point.
    stream.rewind();
    return legacy;
}

} // namespace

bool PProjectFile::isInsideFolder(const FNPath& file, const FNPath* folder)
{
    if (!folder) return false;
    std::string filePath;
    std::string folderPath;
    if (!file.toNative(filePath) || !folder->toNative(folderPath) || folderPath.empty()) return false;
    std::error_code error;
    // Canonical paths make links and ".." parts comparable. The weak form also accepts a path
    // whose last parts do not exist yet, as with a project not yet saved. Any failure here counts
    // as not inside.
    const auto a = std::filesystem::weakly_canonical(filePath, error);
    if (error) return false;
    const auto b = std::filesystem::weakly_canonical(folderPath, error);
    if (error) return false;
    const std::string fileText = a.string();
    std::string folderText = b.string();
    // The closing slash limits the match to whole folder names. Without it, /app/Demo would also
    // claim /app/Demos/song. It also means that the folder is not inside itself.
    if (folderText.empty() || folderText.back() != '/') folderText.push_back('/');
    return fileText.compare(0, folderText.size(), folderText) == 0;
}

namespace PProjectFile
{

bool isProjectFile(const FNPath& path)
{
    Veltraxon::String extension;
    if (!path.getExtension(extension)) return false;
    for (const FFileType* type : {&AppFileTypes::getProjectFileType(), &AppFileTypes::getSprFileType()})
        if (extension.firstDifference(type->getDosType(), true) == -1) return true;
    return false;
}

bool writeTo(FStream& stream, PArrangement& document, const SaveContent& content)
{
    auto* version =
        new PAppVersion(PTesselApplication::kName, PTesselApplication::kVersionText, kInternalNumber);
    // The inner block destroys the archive before the version record is released below. The
    // document and the optional parts belong to the caller and are not released here.
    bool written;
    {
        FXmlArchive archive(&stream, true);
        archive.addRoot(kProjectFileVersionKey, version);
        archive.addRoot(kProjectFileProjectKey, &document);
        // A null part leaves its key out of the file, and read() then gets null for it and leaves
        // the root without that part.
        if (content.devices) archive.addRoot(kProjectFileDevicesKey, content.devices);
        if (content.guiState) archive.addRoot(kProjectFileGuiStateKey, content.guiState);
        written = archive.write(kRootElement);
    }
    version->releaseRef();
    return written;
}

void saveFailedAlert(const FNPath& file)
{
    projectFileAlert(kProjectFileNotSaved, file);
}

bool save(PArrangement& document, const FNPath* programFolder, const SaveContent& content)
{
    MRoot* root = document.getRoot();
    FNPath* path = document.getPath();
    // A document without root, pool, working directory or path cannot be saved in place. This is
    // answered with false and no message, as is a failure of write() below; saveFailedAlert() is a
    // separate call.
    if (!root || !PPool::of(root) || !root->getWorkingDirectory() || !path) return false;
    if (isInsideFolder(*path, programFolder))
    {
        UAlert::showMessage(kProjectFileDemo.getText());
        return false;
    }
    return write(document, *path, content);
}

bool write(PArrangement& document, const FNPath& target, const SaveContent& content, bool replace)
{
    FNPath* pending = nullptr;
    FStream* stream = FXmlArchive::beginSaveFile(target, &pending);
    if (!stream) return false;
    // The pool keeps the path it is saved as: opened from elsewhere, the
    // project tells from it where its folder moved from.
    PPool* pool = document.getRoot() ? PPool::of(document.getRoot()) : nullptr;
    // Kept with a reference of its own, because setting the new path may release the old one and a
    // failed save has to put it back.
    FPath* before = pool ? pool->getDocumentPath() : nullptr;
    if (before) before->retain();
    if (pool)
    {
        auto* saved = new FNPath(target);
        pool->setDocumentPath(saved);
        saved->releaseRef();
    }
    bool written = writeTo(*stream, document, content);
    // An empty file is no project: the old one stays.
    stream->flush();
    // After the flush, the stream position serves as the number of bytes written. If the position
    // cannot be read, the save counts as failed.
    int64 size = 0;
    written = written && stream->tell(&size) == Veltraxon::kResultOk && size > 0;
    // Called after a failed writing too, since it takes back the stream and the pending path that
    // beginSaveFile() handed out. `written` tells it which way the save went.
    const bool done = FXmlArchive::endSaveFile(written, &target, pending, stream, replace);
    // The target did not become the project's file, so the pool returns to the path it had before,
    // which may be null.
    if (!done && pool) pool->setDocumentPath(before);
    if (before) before->releaseRef();
    return done;
}

PArrangement* read(const FNPath& file, const FNPath* programFolder, bool interactive)
{
    // A local copy that lives until the stream is closed, as the stream refers to the path it was
    // opened with.
    FNPath opened(file);
    FStream* stream = nullptr;
    PArrangement* document = nullptr;
    if (projectFileOpenStream(opened, stream)) document = read(*stream, file, programFolder);
    projectFileCloseStream(stream);
    if (!document)
    {
        projectFileAlert(kProjectFileNotOpened, file);
        return nullptr;
    }
    if (PPool* pool = PPool::of(document->getRoot()))
    {
        pool->readImageCache(file, PPool::getCacheFileType());
        auto* path = new FNPath(file);
        const bool connected = pool->connectWorkingDirectory(path, interactive, true);
        path->releaseRef();
        // Without a working directory an interactive opening is given up, and the caller gets null
        // with no further alert. A non-interactive one keeps the document and goes on without the
        // connection.
        if (!connected && interactive)
        {
            document->releaseRef();
            return nullptr;
        }
    }
    // The stream form has already done this, but reading the cache and connecting the folder come
    // later and must not leave a project that was just opened marked as changed.
    document->resetModified();
    return document;
}

PArrangement* read(FStream& stream, const FNPath& file, const FNPath* programFolder)
{
    // Has to come before the archive below is made, because it reads from the same stream and
    // rewinds it.
    const bool legacy = projectFileNeedsLegacyText(stream);
    PAppVersion* version = nullptr;
    PArrangement* document = nullptr;
    FAttributes* devices = nullptr;
    FAttributes* guiState = nullptr;
    bool valid = false;
    {
        FXmlArchive archive(&stream, false);
        if (archive.read(kRootElement, nullptr, legacy))
        {
            version = static_cast<PAppVersion*>(archive.getRoot(kProjectFileVersionKey, "PAppVersion"));
            document = static_cast<PArrangement*>(archive.getRoot(kProjectFileProjectKey, "PArrangement"));
            devices = static_cast<FAttributes*>(archive.getRoot(kProjectFileDevicesKey, "FAttributes"));
            guiState = static_cast<FAttributes*>(archive.getRoot(kProjectFileGuiStateKey, "FAttributes"));
            // A missing version record is accepted, but one that names another application is not.
            // The document must also be valid and have a root, which the code below uses without
            // asking again.
            valid = (!version || projectFileSameText(version->application, PTesselApplication::kName)) &&
                    document && document->isValid() && document->getRoot();
        }
    }
    projectFileRelease(version);
    if (!valid)
    {
        projectFileRelease(document);
        projectFileRelease(devices);
        projectFileRelease(guiState);
        return nullptr;
    }

    MRoot& root = *document->getRoot();
    removeDuplicateTracks(root);
    // The counterpart of the refusal in save(): projects in the program folder open with editing
    // locked.
    if (isInsideFolder(file, programFolder))
    {
        ::Variant locked(static_cast<int64>(1));
        root.getObjectPart()->setAttribute("editLock", locked, false);
    }
    // The root takes over both references.
    if (devices) root.setStudioAttributes(devices);
    if (guiState) root.setObject(kGuiStateId, guiState, 1);

    // The pool keeps the path it was saved as, which tells where the
    // project was moved from.
    PPool* pool = PPool::of(&root);
    FPath* saved = pool ? pool->getDocumentPath() : nullptr;
    // Held across setPath(), which may replace the pool's path. Putting the old one back lets
    // connectWorkingDirectory() in the file form still see where the project was saved.
    if (saved) saved->retain();
    auto* path = new FNPath(file);
    document->setPath(path);
    path->releaseRef();
    if (pool) pool->setDocumentPath(saved);
    if (saved) saved->releaseRef();
    Veltraxon::String title;
    file.getBaseName(title, false);
    // The title comes from the file's present name and not from the archive, so a file renamed
    // outside the program shows its new name.
    document->setTitle(title.text16());

    ensureArrangerTrack(root);
    gatherPoolClips(root);
    // The clips' saved edits can be undone as before the project was closed.
    std::vector<PAudioClip*> clips;
    collectAudioClips(root.getChildNode(), clips);
    // The list holds each clip once, so its history is restored once, however many events play it.
    for (PAudioClip* clip : clips)
        clip->restoreHistoryActions(&root);
    // The repairs above remove and add tracks and set path and title. None of this is the user's
    // work, so the document starts out unmodified.
    document->resetModified();
    return document;
}

FString suggestVersionName(const char16* name, int32 projectFiles)
{
    std::u16string text(name ? name : u"");
    size_t end = text.size();
    while (end > 0 && text[end - 1] >= u'0' && text[end - 1] <= u'9')
        --end;
    // A number is dropped only when a space and some text precede it. With four project files,
    // "Song 3" becomes "Song 5", "Song3" becomes "Song3 5", and "2024" becomes "2024 5". The new
    // number comes from the file count, not from the old number.
    if (end < text.size() && end > 0 && text[end - 1] == u' ') text.resize(end - 1);
    FString suggestion;
    suggestion.printf(u"%s %d", text.c_str(), static_cast<int>(projectFiles + 1));
    return suggestion;
}

int32 countProjectFiles(const FNPath& folder)
{
    std::string native;
    if (!folder.toNative(native)) return 0;
    int32 count = 0;
    std::error_code error;
    // Looks at the folder itself and not into subfolders. A folder that cannot be opened gives an
    // empty iteration and so a count of 0.
    for (const auto& entry : std::filesystem::directory_iterator(native, error))
    {
        if (!entry.is_regular_file(error)) continue;
        if (isProjectFile(FNPath::fromNative(entry.path().string(), FPath::kFile))) ++count;
    }
    return count;
}

void removeDuplicateTracks(MRoot& root)
{
    CmLinkedList tracks;
    tracks.ownership = 0;
    root.collectTracks(tracks, false, false);
    std::vector<MTrackEvent*> connected;
    for (int32 i = 0; i < tracks.count(); ++i)
    {
        CmObject* object = tracks.at(i);
        if (!object || !object->isA("MTrackEvent")) continue;
        auto* event = static_cast<MTrackEvent*>(object);
        MTrack* track = event->getTrack();
        // Tracks without a device connection are left out, so they are never taken for duplicates
        // of each other.
        if (track && track->getConnectionInfo().type == PConnectionInfo::kDevice) connected.push_back(event);
    }
    // Collected first and removed afterwards, so that no track goes away while others are still
    // compared with it. The first track of a device stays: for devices A, B, A, A the third and
    // fourth go.
    std::vector<MTrackEvent*> duplicates;
    for (size_t i = 0; i < connected.size(); ++i)
    {
        if (std::find(duplicates.begin(), duplicates.end(), connected[i]) != duplicates.end()) continue;
        const FString& device = connected[i]->getTrack()->getConnectionInfo().deviceName;
        for (size_t j = i + 1; j < connected.size(); ++j)
            if (connected[j]->getTrack()->getConnectionInfo().deviceName.firstDifference(device) == -1 &&
                std::find(duplicates.begin(), duplicates.end(), connected[j]) == duplicates.end())
                duplicates.push_back(connected[j]);
    }
    // Straight away, outside the history: the user never made them.
    for (MTrackEvent* track : duplicates)
        if (MDataNode* parent = track->getParentNode())
        {
            MCommand* command = new MRemoveTrackCommand(track, parent);
            MCommand::perform(command);
            command->releaseRef();
        }
}

void gatherPoolClips(MRoot& root)
{
    PPool* pool = PPool::of(&root);
    if (!pool) return;
    struct Gatherer : MTraversalTask
    {
        explicit Gatherer(PPool& pool) : pool(pool) {}
        int32 visit(MEvent* event, MContext* /*context*/) override
        {
            // The clip is offered once for each event that plays it, so the pool may be handed the
            // same clip repeatedly.
            if (event && event->isA("MAudioEvent"))
                if (PAudioClip* clip = static_cast<MAudioEvent*>(event)->getAudioClip()) pool.insertMedium(clip);
            return kContinue;
        }
        PPool& pool;
    } gatherer(*pool);
    MTrackWalker::walk(gatherer, root.getChildNode());
}

void ensureArrangerTrack(MRoot& root)
{
    CmLinkedList tracks;
    tracks.ownership = 0;
    root.collectTracks(tracks, false, false);
    for (int32 i = 0; i < tracks.count(); ++i)
    {
        CmObject* track = tracks.at(i);
        if (track && track->isA("MPlayRangeTrackEvent"))
        {
            // The mark is set on an existing arranger track too, whatever the file held. The first
            // one found ends the search, and nothing is created.
            static_cast<MEvent*>(track)->setInt(kProjectFileTrackListId, -1);
            return;
        }
    }
    FComponentRegistry* registry = FComponentRegistry::instance();
    CmObject* made = registry ? registry->createComponent(static_cast<CmObject*>(&root), "Track Class",
                                                          MPlayRangeTrackEvent::kTrackClassName)
                              : nullptr;
    // Without a registry, or when it cannot make the track, the project opens without an arranger
    // track.
    if (!made) return;
    auto* track = static_cast<MEvent*>(made);
    track->setInt(kProjectFileTrackListId, -1);
    // The list takes over the reference.
    MDataNode* list = root.getChildNode();
    if (!list || !list->insertEvent(track)) made->releaseRef();
}

bool isFirstMajorVersion(const char16* version)
{
    for (const char16* at = version; at && *at; ++at)
    {
        if (*at < u'0' || *at > u'9') continue;
        // The first run of digits decides: "Version 1.5" gives 1 and true, "12.0" gives 12 and
        // false. The bound stops adding digits at seven significant ones, well before an int32
        // could overflow. A null text, or one without digits, gives false.
        int32 value = 0;
        while (*at >= u'0' && *at <= u'9' && value < 1000000)
            value = value * 10 + (*at++ - u'0');
        return value == 1;
    }
    return false;
}

} // namespace PProjectFile
