/*
 * Keeps the lists of content libraries, content folders, user content folders and preset folders,
 * and passes changes in them on to the scan states, the folder observer and the archive manager.
 * The settings have to be read before the libraries are started, because missing libraries are
 * worked out by comparing the stored list with what is found on disk. The library lists own one
 * counted reference per entry, so an entry leaving a list is released or moved, never just
 * dropped. Without scan states the lists still change, but nothing is scanned or reset. At quit
 * the settings are written before the lists are emptied.
 */
#include "media/content/contentmanager.h"

#include "media/content/content.h"
#include "media/content/contentimport.h"
#include "media/content/contentpack.h"

#include "base/archive/fattributes.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/notify/falerthost.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "base/strings/utf8text.h"
#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"
#include "gui/files/ufileselector.h"
#include "media/content/startupinformation.h"
#include "media/scanner/filesysobserver.h"
#include "media/scanner/filesystemcache.h"
#include "media/scanner/scanstates.h"
#include "platform/files/standardfolders.h"
#include "storage/archives/farchivemanager.h"
#include "storage/xml/fxmlarchive.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace WzMedia
{

namespace
{
// The lower layers may ask before anything has touched the manager.
FInitializer contentLocationsInitializer(&registerContentLocations, "ContentManager");

// The settings are written while the libraries are still listed; the
// mounted libraries go before the archive manager does. A manager that never
// read its settings (a run that ended before the start-up got to it) writes
// none, so that it cannot replace the stored lists with empty ones.
void endContentManager()
{
    ContentManager& manager = ContentManager::instance();
    if (manager.settingsRead) manager.writeSettings();
    manager.unmountLibraries();
    manager.forgetStoredLibraries();
}
FTerminator contentManagerTerminator(&endContentManager, "ContentManager");

// The older keys are only read: restoring merges both generations of each list, while storing uses
// the newer keys alone. Changing a key's text makes the lists saved under it unreadable.
constexpr const char8* kStoredLibrariesKey = "QEB Sound Libraries";
constexpr const char8* kStoredUserContentKey = "QEB Sound User Content";
constexpr const char8* kStoredContentFoldersKey = "QEB Sound Content Folders";
constexpr const char8* kOlderLibrariesKey = "Tonvale Libraries";
constexpr const char8* kOlderUserContentKey = "Tonvale User Content";
constexpr const char8* kOlderContentFoldersKey = "Tonvale Content Folders";
constexpr const char8* kActiveUserContentKey = "Active User Content";

// These two texts are constants of their own because formatTranslatedMessage is given the source
// text beside its translation. The "%s" takes the library's path in the first and its file name in
// the second.
constexpr const char16* kLibraryNotFoundText = u"QEB Sound Library not found:\n%s";
constexpr const char16* kLocateLibraryText = u"Locate QEB Sound Library: %s";
const UTranslatedString gLibraryNotFound(kLibraryNotFoundText);
const UTranslatedString gLibraryRemove(u"Remove");
const UTranslatedString gLibraryIgnore(u"Ignore");
const UTranslatedString gLibraryLocate(u"Locate");
const UTranslatedString gLocateLibrary(kLocateLibraryText);
const UTranslatedString gLibraryNoLink(u"Could not create link for:\n");

Veltraxon::String contentManagerText(const std::string& utf8)
{
    Veltraxon::String text;
    text.fromUtf8(utf8.c_str());
    text.toWideString();
    return text;
}

// Changes ASCII letters only. The bytes of other UTF-8 characters stay as they are, so "É" and "é"
// still differ after this.
std::string contentManagerLower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The file the user picks for a missing library, starting where it was (or
// the nearest folder above that is left); false when cancelled.
bool contentManagerChooseFile(const Content& missing, const std::string& leaf, std::string& chosen)
{
    const Veltraxon::String title = formatTranslatedMessage(gLocateLibrary.getText(), kLocateLibraryText,
                                                            {contentManagerText(leaf).text16()});
    FNPath start(missing.path);
    UFileSelector selector(UFileSelector::kOpenFile, title.text16(), &start);
    // A result below 1 means nothing was picked, and the caller then asks its question again.
    if (selector.run() < 1) return false;
    FNPath* path = selector.getResult(0);
    return path && path->toNative(chosen) && !chosen.empty();
}

// Removes the links of `folder` that lead to `stored` (compared without
// case) and the broken ones named as its file.
void contentManagerRemoveLinks(const std::filesystem::path& folder, const std::filesystem::path& stored)
{
    std::error_code error;
    std::filesystem::directory_iterator items(folder, error);
    if (error) return;
    std::vector<std::filesystem::path> links;
    // The links are collected first and removed afterwards, so the folder does not change while it
    // is being listed.
    for (const auto& item : items)
        if (item.is_symlink(error)) links.push_back(item.path());
    const std::string wanted = contentManagerLower(stored.lexically_normal().string());
    for (const std::filesystem::path& link : links)
    {
        std::filesystem::path target = std::filesystem::read_symlink(link, error);
        if (error) continue;
        // A relative link target counts from the folder that holds the link. In "/u/lib" a link to
        // "../old/a.x" becomes "/u/lib/../old/a.x", which the normalising below turns into
        // "/u/old/a.x". That step works on the text alone, so it also works when the target is
        // gone.
        if (target.is_relative()) target = folder / target;
        const bool toStored = contentManagerLower(target.lexically_normal().string()) == wanted;
        // exists() follows the link, so it is false for a link whose target has gone.
        const bool broken = !std::filesystem::exists(link, error);
        // A broken link with another file name is left alone, as it may belong to a different
        // library that is only out of reach for now.
        if (toStored || (broken && link.filename() == stored.filename()))
            std::filesystem::remove(link, error);
    }
}

bool contentManagerIsFolder(const std::string& native)
{
    // The error code overload makes a missing or unreadable path count as no folder instead of
    // throwing.
    std::error_code error;
    return !native.empty() && std::filesystem::is_directory(native, error);
}

// The root's path record has an empty name, which the settings file does
// not keep: it would not read back, so the root is no stored folder.
bool contentManagerStorable(const std::string& folder)
{
    return !folder.empty() && folder != "/";
}

// The folders a stored list holds, in order, also those gone from disk (the
// start-up's update and validation let them go with their media); items of
// other kinds are passed over.
std::vector<std::string> contentManagerFolders(FAttributes& attributes, const char8* key)
{
    std::vector<std::string> folders;
    // The count drives the loop rather than a null result, because null also comes back for an
    // item of another kind in the middle of the list.
    const int32 count = attributes.getListCount(key);
    attributes.rewindList(key);
    for (int32 i = 0; i < count; ++i)
    {
        CmObject* stored = attributes.nextListObject(key, "FNPath");
        if (!stored) continue;
        std::string native;
        // Only absolute paths are taken. Trailing slashes are then cut so that one folder has one
        // spelling: "/home/a/Sounds//" becomes "/home/a/Sounds", while "/" keeps its single
        // character and is turned down by the storable check below. The list searches compare
        // plain text and rely on this.
        if (static_cast<FNPath*>(stored)->toNative(native) && !native.empty() && native[0] == '/')
        {
            while (native.size() > 1 && native.back() == '/')
                native.pop_back();
            // Only a text the path keeps as it is: written again, it must
            // name the same folder.
            std::string again;
            if (FNPath::fromNative(native, FPath::kFolder).toNative(again))
                while (again.size() > 1 && again.back() == '/')
                    again.pop_back();
            if (again == native && contentManagerStorable(native)) folders.push_back(native);
        }
        // The item is released on the way out whether or not its folder was taken; only its text
        // is kept.
        stored->releaseRef();
    }
    return folders;
}

// A plug-in's vendor or class as the host names its preset folders: a legal
// file name with every "." turned into "_" (so no name leaves the folder).
std::string contentManagerPresetName(const std::u16string& text)
{
    Veltraxon::String name(text.c_str());
    name.toWideString();
    // A local file system object does the renaming when the shared one does not exist, so the
    // result does not depend on start-up order.
    if (FNFileSystem* files = FNFileSystem::instance())
        files->makeLegalName(name, u'_');
    else
    {
        FNFileSystem own;
        own.makeLegalName(name, u'_');
    }
    // This covers the names "." and ".." too: ".." becomes "__" and can no longer climb out of the
    // preset folder when it is joined into a path.
    name.replaceChars(u".", u'_');
    return name.isEmpty() ? std::string() : utf8Of(name);
}

// Exact text comparison, so both sides have to be spelled alike, without trailing slashes and with
// links resolved the same way.
bool contentManagerListed(const std::vector<std::string>& list, const std::string& folder)
{
    return std::find(list.begin(), list.end(), folder) != list.end();
}

constexpr const char* kUserContentName = "User Content";
constexpr const char* kClassPresetsName = "QEB3 Presets";

// Keeps a list free of empty entries and duplicates while preserving the order of first arrival.
// With "/a", "/b" and "/a" added in turn, the list is "/a", "/b".
void contentManagerAddOnce(std::vector<std::string>& list, const std::string& folder)
{
    if (!folder.empty() && std::find(list.begin(), list.end(), folder) == list.end()) list.push_back(folder);
}

void contentManagerStoreFolders(FAttributes& attributes, const char8* key,
                                const std::vector<std::string>& folders)
{
    // The root and empty names are passed over here just as they are on reading, so a list that is
    // written reads back the same.
    for (const std::string& folder : folders)
        if (contentManagerStorable(folder))
            attributes.addListObject(key, new FNPath(FNPath::fromNative(folder, FPath::kFolder)), true);
}

// Asks the archive manager instead of keeping a flag. Only the identifier is looked up, not the
// kind, so a library counts as mounted as soon as an archive is registered under its identifier,
// even if another library object put it there. One without an identifier never counts as mounted.
bool contentIsMounted(const Content& library)
{
    FArchiveManager* archives = FArchiveManager::instance();
    Veltraxon::String host(library.identifierText.c_str());
    return archives && !library.identifierText.empty() && archives->containsHost(host);
}
} // namespace

FClass ContentManager::classRecord(
    "WzMedia::ContentManager", &CmObject::classRecord, []() -> CmObject* { return new ContentManager; },
    sizeof(ContentManager), 1);

ContentManager::ContentManager() = default;

// The scan states, the settings flag and the observing flag are not taken over, so a copy starts
// with their defaults and writes no settings at quit. The locations member is left out as well and
// gets its default, which binds it to this copy rather than to the source.
ContentManager::ContentManager(const ContentManager& other)
    : CmObject(other), factorySets(other.factorySets), contentSets(other.contentSets),
      contentFolders(other.contentFolders), userContentFolder(other.userContentFolder),
      userContent(other.userContent), presetFolders(other.presetFolders), libraries(other.libraries),
      storedLibraries(other.storedLibraries), unanswered(other.unanswered), ownFolders(other.ownFolders)
{
    // The vectors copied only pointers. Each list needs its own reference, as the destructor
    // releases every entry of all three.
    for (const std::vector<Content*>* list : {&libraries, &storedLibraries, &unanswered})
        for (Content* library : *list)
            library->retain();
}

ContentManager::~ContentManager()
{
    for (std::vector<Content*>* list : {&libraries, &storedLibraries, &unanswered})
        for (Content* library : *list)
            library->releaseRef();
}

ContentManager& ContentManager::instance()
{
    // Never deleted: it outlives every terminator, the archive manager's too.
    static ContentManager* manager = new ContentManager;
    // Called after the manager exists. The registration may ask for the locations, which leads
    // back here, and by then the static pointer is set.
    registerContentLocations();
    return *manager;
}

Veltraxon::FUnknown* ContentManager::locationsFace()
{
    return &instance().locations;
}

// Safe to call repeatedly and from either side: the initializer calls it early, and instance()
// calls it each time. It creates no manager itself, since it registers only the function that
// fetches one.
void registerContentLocations()
{
    static bool registered = false;
    if (registered) return;
    // Set before registering, so that a call coming back through locationsFace() and instance()
    // returns at once instead of recursing.
    registered = true;
    FHostClasses::registerClass(IContentLocations::iid, &ContentManager::locationsFace);
}

// Both identifiers give the same pointer. No reference is added on success because the object is
// not counted. A request for any other interface clears the result.
tresult ContentManager::Locations::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (!obj) return Veltraxon::kInvalidArgument;
    if (Veltraxon::iidEqual(iid, IContentLocations::iid) ||
        Veltraxon::iidEqual(iid, Veltraxon::FUnknown::iid))
    {
        *obj = static_cast<IContentLocations*>(this);
        return Veltraxon::kResultOk;
    }
    *obj = nullptr;
    return Veltraxon::kNoInterface;
}

// An empty folder clears the choice but leaves the user content list as it was, and neither starts
// a scan nor tells dependents. A folder chosen earlier stays in the list when another one takes
// its place.
void ContentManager::setUserContentFolder(const std::string& folder)
{
    userContentFolder = folder;
    contentManagerAddOnce(userContent, folder);
    if (folder.empty()) return;
    if (scanStates) scanStates->addHiddenAllowed(folder);
    // While observing is off no watch is set here. The folder is already in the list, so
    // setObserveUserContent(true) picks it up later.
    if (observeUserContent)
        if (FileSysObserver* observer = FileSysObserver::getInstance())
            observer->addWatch(FNPath::fromNative(folder, FPath::kFolder));
    if (scanStates) scanStates->includeFolder(folder, true);
    deferChanged(kUserContentChanged);
}

void ContentManager::setObserveUserContent(bool on)
{
    // Without this check, switching on twice would add a second watch for each folder.
    if (on == observeUserContent) return;
    // Kept before the observer is looked up, so the wish is remembered even when there is no
    // observer yet and setUserContentFolder can act on it.
    observeUserContent = on;
    FileSysObserver* observer = FileSysObserver::getInstance();
    if (!observer) return;
    for (const std::string& folder : userContent)
    {
        const FNPath path = FNPath::fromNative(folder, FPath::kFolder);
        if (on)
            observer->addWatch(path);
        else
            observer->removeWatch(path);
    }
}

void ContentManager::resetFolder(const std::string& folder)
{
    if (scanStates) scanStates->resetFolder(folder, true, false);
}

bool ContentManager::updateContentFolders(const std::vector<std::string>& folders)
{
    // The new candidates are gathered completely before anything is changed. If one library folder
    // cannot be listed, the function returns with the content folders untouched; otherwise its
    // content would look deleted and lose its scan states.
    std::vector<std::string> candidates;
    for (const std::string& folder : folders)
    {
        std::error_code error;
        std::filesystem::directory_iterator items(folder, error);
        if (error) return false;
        std::vector<std::filesystem::path> entries;
        for (const auto& item : items)
            entries.push_back(item.path());
        // A directory iterator promises no order. Sorting makes new folders join in the same order
        // on every run.
        std::sort(entries.begin(), entries.end());
        for (const std::filesystem::path& entry : entries)
        {
            std::error_code kind;
            // A link is the folder it leads to.
            const std::filesystem::path target = std::filesystem::canonical(entry, kind);
            if (kind || !std::filesystem::is_directory(target, kind)) continue;
            // Both names are checked, since a link with another name may lead to "User Content"
            // and a link of that name may lead elsewhere. User content has its own list.
            if (entry.filename() == kUserContentName || target.filename() == kUserContentName) continue;
            contentManagerAddOnce(candidates, target.string());
        }
    }
    std::vector<std::string> kept;
    for (const std::string& folder : contentFolders)
    {
        const bool there = contentManagerIsFolder(folder);
        // A folder stays when it exists and is either still in a library folder or one of the
        // program's own. With "/a" and "/b" listed, "/b" deleted and "/c" new, "/a" is kept, "/b"
        // is reset and "/c" is appended. Kept folders hold their old order and are not included
        // again.
        if (there && (contentManagerListed(candidates, folder) || contentManagerListed(ownFolders, folder)))
            kept.push_back(folder);
        else
            resetFolder(folder);
    }
    for (const std::string& folder : candidates)
    {
        if (contentManagerListed(kept, folder)) continue;
        if (scanStates)
        {
            // The folder is accepted for hidden items before it is included, so the scan that
            // follows already knows of it.
            scanStates->addHiddenAllowed(folder);
            scanStates->includeFolder(folder, false);
        }
        kept.push_back(folder);
    }
    contentFolders = std::move(kept);
    return true;
}

// Works on the disk as it is now, so a folder on a volume that is not connected counts as gone. It
// drops such folders first and only then looks at the active one, which may have been among them.
bool ContentManager::validateUserContent()
{
    std::vector<std::string> kept;
    for (const std::string& folder : userContent)
        if (contentManagerIsFolder(folder))
            kept.push_back(folder);
        else
            resetFolder(folder);
    userContent = std::move(kept);
    // Nothing chosen is a valid state: the result then only says whether a user library folder can
    // be named, and no folder is made.
    if (userContentFolder.empty()) return !userLibraryFolder().empty();
    if (contentManagerListed(userContent, userContentFolder)) return true;
    // Cleared before the replacement is made, so that a failure below leaves no active folder
    // rather than one that is gone.
    userContentFolder.clear();
    const std::string library = userLibraryFolder();
    if (library.empty()) return false;
    const std::string folder = library + "/" + kUserContentName;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The folder itself is tested instead of the error, as what counts is that it is there,
    // whether it was just made or existed before.
    if (!contentManagerIsFolder(folder)) return false;
    userContentFolder = folder;
    contentManagerAddOnce(userContent, folder);
    return true;
}

// Not a plain getter: each call checks the disk, may drop folders from the list and may create
// "User Content". The reference is to the member itself, so its text changes with later calls.
const std::string& ContentManager::getActiveUserContent()
{
    validateUserContent();
    return userContentFolder;
}

void ContentManager::addPresetFolder(const std::string& folder)
{
    if (folder.empty()) return;
    presetFolders.push_back(folder);
    if (!scanStates) return;
    scanStates->addHiddenAllowed(folder);
    if (scanStates->hasNoStoredStates())
    {
        scanStates->includeFolder(folder, false);
        return;
    }
    StartupInformation* information = StartupInformation::instance();
    // With stored states a preset folder of another name needs no scan here, and without start-up
    // information there are no classes to go through.
    if (std::filesystem::path(folder).filename() != kClassPresetsName || !information) return;
    CmLinkedListIterator classes(&information->classes);
    while (CmObject* each = classes.next())
    {
        const auto* plugin = static_cast<const QebPluginInfo*>(each);
        const std::string vendor = contentManagerPresetName(plugin->vendor);
        const std::string name = contentManagerPresetName(plugin->name);
        // An empty part would shorten the path, so that for a missing class name the vendor's
        // whole folder would be scanned.
        if (vendor.empty() || name.empty()) continue;
        // For a vendor "A.B" and a class "Synth 1." the folder looked for is "<folder>/A_B/Synth
        // 1_".
        const std::string classFolder = folder + "/" + vendor + "/" + name;
        if (contentManagerIsFolder(classFolder)) scanStates->includeFolder(classFolder, true);
    }
}

void ContentManager::registerLocations()
{
    // Does nothing without scan states. startLibraries calls it last, once the lists have been
    // brought up to date with the disk.
    if (!scanStates) return;
    for (const std::vector<std::string>* list : {&userContent, &contentFolders, &presetFolders})
        for (const std::string& folder : *list)
            scanStates->addHiddenAllowed(folder);
}

void ContentManager::collectLibraryRoots(std::vector<std::string>& list, const std::u16string* family) const
{
    // Libraries that did not mount are left out, because their URLs lead nowhere the archive
    // manager knows.
    for (Content* library : libraries)
        if ((!family || library->family == *family) && contentIsMounted(*library))
            list.push_back(library->url());
}

void ContentManager::collectFamilies(std::vector<std::u16string>& list, bool all) const
{
    for (Content* library : libraries)
    {
        // Only a mounted library can be left out here. An unmounted one still contributes its
        // family, even if its URL is among the preset folders.
        if (!all && contentIsMounted(*library) && contentManagerListed(presetFolders, library->url()))
            continue;
        if (std::find(list.begin(), list.end(), library->family) == list.end())
            list.push_back(library->family);
    }
}

bool ContentManager::storeAttributes(FAttributes& attributes)
{
    // Found and unanswered libraries go under the same key and read back as one list. An
    // unanswered library that is still absent at the next start is therefore missing again and
    // asked about again.
    for (Content* library : libraries)
        attributes.addListObject(kStoredLibrariesKey, library, false);
    for (Content* library : unanswered)
        attributes.addListObject(kStoredLibrariesKey, library, false);
    contentManagerStoreFolders(attributes, kStoredUserContentKey, userContent);
    contentManagerStoreFolders(attributes, kStoredContentFoldersKey, contentFolders);
    // Restoring accepts this folder only if the user content list written above holds it too.
    if (contentManagerStorable(userContentFolder))
        attributes.setObject(kActiveUserContentKey,
                             new FNPath(FNPath::fromNative(userContentFolder, FPath::kFolder)), 1);
    return true;
}

void ContentManager::forgetStoredLibraries()
{
    // An unanswered library is usually in the stored list as well. It was retained when it joined
    // the second list, so releasing it from both is balanced.
    forgetUnanswered();
    for (Content* library : storedLibraries)
        library->releaseRef();
    storedLibraries.clear();
}

bool ContentManager::restoreAttributes(FAttributes& attributes)
{
    // The old references are released before the lists are filled again, so reading twice does not
    // double the libraries. The content folders are not cleared, as they may already hold folders
    // the program added itself; stored ones are merged behind them.
    forgetStoredLibraries();
    userContent.clear();
    for (const char8* key : {kStoredLibrariesKey, kOlderLibrariesKey})
    {
        const int32 count = attributes.getListCount(key);
        attributes.rewindList(key);
        // The reference each item comes with passes to the stored list and is released in
        // forgetStoredLibraries().
        for (int32 i = 0; i < count; ++i)
            if (CmObject* stored = attributes.nextListObject(key, "WzMedia::Content"))
                storedLibraries.push_back(static_cast<Content*>(stored));
    }
    for (const char8* key : {kStoredUserContentKey, kOlderUserContentKey})
        for (const std::string& folder : contentManagerFolders(attributes, key))
            contentManagerAddOnce(userContent, folder);
    for (const char8* key : {kStoredContentFoldersKey, kOlderContentFoldersKey})
        for (const std::string& folder : contentManagerFolders(attributes, key))
            contentManagerAddOnce(contentFolders, folder);
    userContentFolder.clear();
    std::string active;
    if (CmObject* stored = attributes.getXmlObject(kActiveUserContentKey, "FNPath");
        stored && static_cast<FNPath*>(stored)->toNative(active))
    {
        // Cut in the same way as the list entries, since the comparison below is by text.
        while (active.size() > 1 && active.back() == '/')
            active.pop_back();
        if (contentManagerListed(userContent, active)) userContentFolder = active;
    }
    return true;
}

bool ContentManager::readSettings()
{
    // Set before loading, so a first run without a settings file still writes one at quit.
    settingsRead = true;
    auto* stored = new FAttributes;
    const bool read = FXmlArchive::loadAttributes(kSettingsFileName, kSettingsRoot, *stored);
    if (read) restoreAttributes(*stored);
    stored->releaseRef();
    return read;
}

bool ContentManager::writeSettings()
{
    auto* list = new FAttributes;
    const bool written =
        storeAttributes(*list) && FXmlArchive::saveAttributes(kSettingsFileName, kSettingsRoot, *list, false);
    list->releaseRef();
    return written;
}

void ContentManager::addContentFolder(const std::string& folder)
{
    // Membership in the own folders is what lets updateContentFolders keep a folder that lies
    // outside the library folders. It still has to exist on disk to stay.
    contentManagerAddOnce(ownFolders, folder);
    contentManagerAddOnce(contentFolders, folder);
}

std::vector<std::string> ContentManager::findContentFolders(const std::string& name) const
{
    std::vector<std::string> found;
    // Only a single path component is accepted. "Presets" passes, while "a/b", "." and ".." give
    // an empty result, so the search cannot leave the two base folders.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return found;
    for (int where : {Platform::kContentsFolder, Platform::kUserDataFolder})
    {
        std::string base;
        if (!Platform::getStandardFolder(where, base)) continue;
        std::error_code error;
        const std::string folder = base + "/" + name;
        if (std::filesystem::is_directory(folder, error)) found.push_back(folder);
    }
    return found;
}

bool ContentManager::findLibraries(const std::vector<std::string>& folders)
{
    // Each record held by one reference until it joins the libraries.
    std::vector<Content*> found;
    bool listed = true;
    // Builds a test for one record, used both against the libraries of earlier folders and against
    // those of the current one.
    auto equalTo = [](Content* record)
    { return [record](Content* known) { return known->isEqual(record); }; };
    for (const std::string& folder : folders)
    {
        std::error_code error;
        std::filesystem::directory_iterator items(folder, error);
        if (error)
        {
            // The search stops here, but the libraries collected so far still replace the old list
            // below. Only the return value tells that the result is incomplete.
            listed = false;
            break;
        }
        std::vector<std::filesystem::path> files;
        for (const auto& item : items)
            files.push_back(item.path());
        // The order the folder lists its files in, the same on every start.
        std::sort(files.begin(), files.end());
        std::vector<Content*> here;
        for (const std::filesystem::path& file : files)
        {
            std::error_code kind;
            // A link is the library it leads to.
            const std::filesystem::path target = std::filesystem::canonical(file, kind);
            if (kind || !std::filesystem::is_regular_file(target, kind)) continue;
            Content* read = Content::createFromFile(FNPath::fromNative(target.string(), FPath::kFile));
            if (!read) continue;
            // A library from an earlier folder wins whatever its edition; editions are compared
            // only within one folder. Edition 1 in the user's folder therefore hides edition 2 in
            // the machine's.
            if (std::any_of(found.begin(), found.end(), equalTo(read)))
            {
                read->releaseRef();
                continue;
            }
            const auto same = std::find_if(here.begin(), here.end(), equalTo(read));
            if (same == here.end())
                here.push_back(read);
            else if (read->compareEditions(*same) > 0)
            {
                (*same)->releaseRef();
                here.erase(same);
                here.push_back(read);
            }
            else
                read->releaseRef();
        }
        found.insert(found.end(), here.begin(), here.end());
    }
    // The old list is taken down before it is replaced, as assigning over it would lose its
    // references and leave its archives registered.
    unmountLibraries();
    libraries = std::move(found);
    return listed;
}

int32 ContentManager::mountLibraries()
{
    FArchiveManager* archives = FArchiveManager::instance();
    if (!archives) return 0;
    int32 mounted = 0;
    // Going backwards does not change the list order. A library already mounted is skipped and not
    // counted, so a second call returns only what was newly mounted.
    for (auto it = libraries.rbegin(); it != libraries.rend(); ++it)
    {
        Content* library = *it;
        if (contentIsMounted(*library) || !library->open()) continue;
        if (archives->registerArchive(library->getArchive(), Veltraxon::String(library->protocol.c_str()),
                                      &library->identifier))
            ++mounted;
        else
            library->close();
    }
    return mounted;
}

void ContentManager::unmountLibraries()
{
    FArchiveManager* archives = FArchiveManager::instance();
    for (Content* library : libraries)
    {
        // Only libraries with an archive are unregistered. The order matters: first the archive is
        // taken out of the manager, then running scans are stopped, then it is closed, and the
        // reference goes last because the URL and identifier are still needed until then.
        if (archives && library->getArchive())
        {
            archives->unregisterArchive(Veltraxon::String(library->protocol.c_str()), &library->identifier);
            // No new scan finds the library now; those that read it end
            // before its archive is closed.
            FileSystemCache::stopScansIn(FNPath::fromNative(library->url(), FPath::kFolder));
        }
        library->close();
        library->releaseRef();
    }
    libraries.clear();
}

std::string ContentManager::userLibraryFolder()
{
    std::string user;
    if (!Platform::getStandardFolder(Platform::kUserDataFolder, user) || user.empty()) return {};
    return user + "/Veltraxon/Content/QEB Sound";
}

std::vector<std::string> ContentManager::libraryFolders()
{
    std::vector<std::string> folders;
    std::string user;
    std::string machine;
    const bool hasUser = Platform::getStandardFolder(Platform::kUserDataFolder, user) && !user.empty();
    const bool hasMachine =
        Platform::getStandardFolder(Platform::kSharedDataFolders, machine) && !machine.empty();
    std::error_code error;
    if (hasUser)
    {
        // At most four folders are returned, the user's first. This order decides which library
        // wins, because findLibraries prefers the earlier folder.
        const std::string made = userLibraryFolder();
        std::filesystem::create_directories(made, error);
        // Tested on disk instead of through the result of create_directories, which also reports
        // false when the folder was already there.
        if (std::filesystem::is_directory(made, error)) folders.push_back(made);
    }
    for (const std::string& folder : {hasMachine ? machine + "/Veltraxon/Content/QEB Sound" : std::string(),
                                      hasUser ? user + "/Veltraxon/Tonvale" : std::string(),
                                      hasMachine ? machine + "/Veltraxon/Tonvale" : std::string()})
        if (!folder.empty() && std::filesystem::is_directory(folder, error)) folders.push_back(folder);
    return folders;
}

// The pointers are borrowed from the stored list. Callers must not release them, and they are good
// only until that list is cleared.
std::vector<Content*> ContentManager::getMissingLibraries() const
{
    std::vector<Content*> missing;
    for (Content* stored : storedLibraries)
        if (std::none_of(libraries.begin(), libraries.end(),
                         [stored](Content* found) { return found->isEqual(stored); }))
            missing.push_back(stored);
    return missing;
}

void ContentManager::forgetUnanswered()
{
    for (Content* library : unanswered)
        library->releaseRef();
    unanswered.clear();
}

void ContentManager::askAboutMissingLibraries(ScanStates* states)
{
    // Answers from an earlier round are dropped first, so a library is not kept as unanswered
    // twice.
    forgetUnanswered();
    // The loop runs over a list made beforehand, so a located library can join the manager's
    // libraries meanwhile without disturbing it.
    for (Content* missing : getMissingLibraries())
    {
        std::string native;
        missing->path.toNative(native);
        const std::string leaf = std::filesystem::path(native).filename().string();
        const Veltraxon::String question = formatTranslatedMessage(
            gLibraryNotFound.getText(), kLibraryNotFoundText, {contentManagerText(native).text16()});
        // Repeats until the question is settled. Cancelling the file selector, choosing a file
        // that is not this library and failing to make the link all lead back to the question; the
        // last one shows a message first.
        for (;;)
        {
            const int32 answer = FAlertHost::ask(question.text16(), gLibraryRemove.getText(),
                                                 gLibraryIgnore.getText(), gLibraryLocate.getText());
            if (answer == 1)
            {
                // Without an identifier the URL would name every library of
                // the kind.
                if (states && !missing->protocol.empty() && !missing->identifierText.empty())
                    states->resetFolder(missing->url(), true, false);
                break;
            }
            if (answer == 2) break;
            if (answer != 3)
            {
                // The unanswered list needs a reference of its own, since the stored list releases
                // its entries separately.
                missing->retain();
                unanswered.push_back(missing);
                break;
            }
            std::string chosen;
            if (!contentManagerChooseFile(*missing, leaf, chosen)) continue;
            const Located located = locateLibrary(*missing, chosen);
            if (located == Located::kLinked) break;
            if (located == Located::kNoLink)
            {
                const std::string chosenLeaf = std::filesystem::path(chosen).filename().string();
                Veltraxon::String message(gLibraryNoLink.getText());
                message.toWideString();
                message.append(contentManagerText(chosenLeaf + "\n").text16());
                FAlertHost::showMessage(message.text16(), strOK.getText());
            }
        }
    }
}

ContentManager::Located ContentManager::locateLibrary(const Content& missing, const std::string& chosen)
{
    Content* found = Content::createFromFile(FNPath::fromNative(chosen, FPath::kFile));
    // The file counts only if it reads as a library and equals the missing one; its name and place
    // do not matter. On every failure path the new record is released here.
    if (!found || !found->isEqual(&missing))
    {
        if (found) found->releaseRef();
        return Located::kOtherFile;
    }
    const std::string folder = userLibraryFolder();
    std::error_code error;
    if (folder.empty() || !std::filesystem::is_directory(folder, error))
    {
        found->releaseRef();
        return Located::kNoLink;
    }
    std::string stored;
    missing.path.toNative(stored);
    // Old links go first because create_symlink fails when the name is already taken, for example
    // by a broken link with the same file name.
    contentManagerRemoveLinks(folder, stored);
    const std::filesystem::path file(chosen);
    std::filesystem::create_symlink(file, std::filesystem::path(folder) / file.filename(), error);
    if (error)
    {
        found->releaseRef();
        return Located::kNoLink;
    }
    // The reference from createFromFile passes to the list. The library is not open yet;
    // mountLibraries does that afterwards.
    libraries.push_back(found);
    return Located::kLinked;
}

int32 ContentManager::startLibraries(MediaBase* base, ScanStates* states)
{
    // Stored first, as the folder updates below reach the scan states through this member.
    scanStates = states;
    const std::vector<std::string> folders = libraryFolders();
    // The order below is fixed by what each step needs. Finding comes before asking, since missing
    // means stored but not found. Asking comes before mounting, so that a located library is
    // mounted too. Importing comes last of these, as the scripts are read from the mounted
    // archives. If a library folder cannot be listed, nothing is asked, mounted or imported.
    if (!findLibraries(folders)) return 0;
    askAboutMissingLibraries(states);
    const int32 mounted = mountLibraries();
    importLibraries(base, states);
    // The user content is validated only if the content folders could be updated, and the
    // locations are registered only if both succeeded.
    if (updateContentFolders(folders) && validateUserContent()) registerLocations();
    return mounted;
}

void ContentManager::importLibraries(MediaBase* base, ScanStates* states)
{
    // Both the database and the scan states are needed; with either missing the libraries stay
    // mounted but nothing is imported.
    if (!base || !states) return;
    ScanStatesForImport target(*states);
    FNFileSystem* files = FNFileSystem::instance();
    for (Content* library : libraries)
    {
        ContentLibraryRef reference{library->protocol, library->identifierText, library->identifier,
                                    library->edition, library->name};
        // Stays null when the library has no open archive or the script cannot be opened. The
        // import is called all the same and then works without a script.
        FStream* script = nullptr;
        if (files && library->getArchive())
        {
            // The script is addressed through the library's own URL, so opening it depends on the
            // library having been registered with the archive manager.
            Veltraxon::String text;
            text.fromUtf8((library->url() + "/.veltraxon/karnbox_insert.sql").c_str());
            text.toWideString();
            FNPath member(text.text16(), FPath::kFile);
            script = files->openFile(&member, FFileSystem::kReadMode, nullptr);
        }
        importContentLibrary(reference, *base, target, script);
        // Closed only after the import returns, as the import is handed the open stream.
        if (script) files->closeFile(script);
    }
}

std::vector<std::string> ContentManager::getScanRoots() const
{
    // Only the active user content folder is added, not the whole user content list, and not a
    // second time if it is already a content folder.
    std::vector<std::string> roots = contentFolders;
    if (!userContentFolder.empty() && std::find(roots.begin(), roots.end(), userContentFolder) == roots.end())
        roots.push_back(userContentFolder);
    return roots;
}

} // namespace WzMedia
