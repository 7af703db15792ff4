/*
 * Keeps named preset lists in memory and moves them to and from disk. At start-up it tries the
 * user folder, then the factory folder, then an older binary file, and finally runs the loaded
 * hooks. What is read goes into a temporary list that is merged into the pool's list of the same
 * name, so several sources can feed one list. Saving writes the lists of kind 0 together into one
 * pool file and gives each list of kind 1 a file of its own. Folder-based lists are tracked
 * separately, without being released or saved here.
 */
#include "gui/presets/fpresetpool.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfileiterator.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fstream.h"
#include "gui/presets/fpresetfiles.h"
#include "platform/files/fileops.h"
#include "storage/xml/fxmlarchive.h"

#include <algorithm>
#include <string>

CM_IMPLEMENT_CLASS(FPresetPool, CmObject, 1);

namespace
{

// A plain pointer is null before any constructor of a static object runs, so other files can add
// hooks during their own static initialisation, whatever the order.
std::vector<FPresetPool::LoadedHook>* gLoadedHooks = nullptr;

bool endsWith(const std::u16string& text, const std::u16string& tail)
{
    // The length test comes first because the subtraction is unsigned and would wrap for a short
    // text. For "Drums.pxml" the last 5 of 10 characters are compared, from position 5; case
    // matters.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::u16string leafOf(const FPath& path)
{
    Veltraxon::String name(path.getName());
    name.toWideString();
    return name.text16() ? std::u16string(name.text16()) : std::u16string();
}

FNPath* fileIn(const FNPath& folder, const char16* name)
{
    return new FNPath(name, folder, FPath::kFile);
}

// The pool's file steps run on the program's file system; tests and tools
// that run before it exists get one of their own.
void ensureFileSystem()
{
    if (!FNFileSystem::instance()) new FNFileSystem; // the program's instance from now on
}

void installPresetPool()
{
    FDefaultPool::addAutoLoader(&FPresetPool::startUpLoad);
    FDefaultPool::addAutoSaver(&FPresetPool::autoSave);
}

// Installs the start-up load and the automatic save with the settings store.
FPreInitializer gPresetPoolRecord(&installPresetPool, "FPresetPool", 0);

} // namespace

FPresetPool::FPresetPool(const FPresetPool& other) : CmObject()
{
    for (FPresetList* list : other.lists)
        lists.push_back(static_cast<FPresetList*>(list->clone()));
    for (FPresetList* list : other.fileLists)
        fileLists.push_back(list);
}

FPresetPool::~FPresetPool()
{
    // File lists can outlive the pool, so their link back to it is cut. They are not released
    // here, unlike the pool's own lists below.
    for (FPresetList* list : fileLists)
        if (list->kind() == 2) static_cast<FFilePresetList*>(list)->setPool(nullptr);
    for (FPresetList* list : lists)
        list->releaseRef();
    // The hooks are shared by all pools, so destroying a copy must leave them alone.
    if (this == &instance())
    {
        delete gLoadedHooks;
        gLoadedHooks = nullptr;
    }
}

FPresetPool& FPresetPool::instance()
{
    static FPresetPool pool;
    return pool;
}

const FFileType& FPresetPool::getOwnFileListType()
{
    static const FFileType type(u"Veltraxon Preset File", u"TEXT", u"pxml", u"pxml");
    return type;
}

FPresetList* FPresetPool::listAt(int32 index) const
{
    if (index < 0 || index >= countLists()) return nullptr;
    return lists[static_cast<size_t>(index)];
}

FPresetList* FPresetPool::findExistingList(const Veltraxon::ConstString& name) const
{
    for (FPresetList* list : lists)
        if (list->hasName(name)) return list;
    return nullptr;
}

// The ownFile flag counts only when the list is created. A name first asked for without its own
// file keeps that kind, even if a later call passes true.
FPresetList* FPresetPool::getList(const Veltraxon::ConstString& name, bool ownFile)
{
    if (FPresetList* list = findExistingList(name)) return list;
    FPresetList* list = ownFile ? new FPresetListOwnFile(name) : new FPresetList(name);
    lists.push_back(list);
    return list;
}

FPresetList* FPresetPool::findList(const Veltraxon::ConstString& name, int32 mode, const FNPath* baseFolder)
{
    if (mode < kFolder) return getList(name, mode == kOwnFile);
    // Matched by name alone: a second request gets the first list with one more use, even when it
    // passes another base folder.
    for (FPresetList* list : fileLists)
        if (list->hasName(name))
        {
            list->addUse();
            return list;
        }
    // The name becomes a folder name below "Presets".
    Veltraxon::String text(name);
    text.toWideString();
    // The name becomes part of a path, so an unusable one gives null before any path or list is
    // made.
    if (!FFilePresetList::isUsableName(text.text16())) return nullptr;
    FNPath* folder = nullptr;
    if (baseFolder)
    {
        folder = new FNPath(kFolderName, *baseFolder, FPath::kFolder);
        folder->descend(text.text16(), FPath::kFolder);
    }
    else
        folder = new FNPath(text.text16(), FNPath::kSettingsFolder, FPath::kFolder, kFolderName, false);
    auto* list = new FFilePresetList(folder, nullptr);
    list->setPool(this);
    fileLists.push_back(list);
    return list;
}

bool FPresetPool::removeList(const Veltraxon::ConstString& name)
{
    for (auto at = lists.begin(); at != lists.end(); ++at)
        if ((*at)->hasName(name))
        {
            FPresetList* list = *at;
            // The entry leaves the vector before the release, so the pool never lists an object
            // that may already be gone.
            lists.erase(at);
            list->releaseRef();
            return true;
        }
    return false;
}

void FPresetPool::removeFileList(FPresetList* list)
{
    auto at = std::find(fileLists.begin(), fileLists.end(), list);
    if (at == fileLists.end()) return;
    fileLists.erase(at);
    if (list->kind() == 2) static_cast<FFilePresetList*>(list)->setPool(nullptr);
}

void FPresetPool::addLoadedHook(LoadedHook hook)
{
    // A null hook is ignored. The same hook added twice is kept twice and runs twice after a load.
    if (!hook) return;
    if (!gLoadedHooks)
    {
        gLoadedHooks = new std::vector<LoadedHook>;
        gLoadedHooks->reserve(5);
    }
    gLoadedHooks->push_back(hook);
}

void FPresetPool::runLoadedHooks()
{
    if (!gLoadedHooks) return;
    // A hook may add another; it runs after the next load.
    const std::vector<LoadedHook> hooks = *gLoadedHooks;
    for (LoadedHook hook : hooks)
        hook();
}

// ----- Stored forms -----

bool FPresetPool::storeAttributes(FAttributes& attributes)
{
    for (FPresetList* list : lists)
    {
        // Lists of kind 1 are left out because save writes them to their own files.
        if (list->kind() != 0) continue;
        // A list of factory presets only is still written, by its "ID".
        auto* state = new FAttributes;
        list->storeAttributes(*state);
        // A queued state belongs to the attributes from then on; only a refused one is released
        // here.
        if (!attributes.queueObject("Lists", state)) state->releaseRef();
    }
    return true;
}

bool FPresetPool::restoreAttributes(FAttributes& attributes)
{
    while (FAttributes* state = attributes.nextObject("Lists"))
    {
        auto* read = new FPresetList;
        // A state that cannot be restored is skipped and the rest are still read. The result is
        // true even then, so loadPoolFile counts the file as restored once its "Pool" entry is
        // found.
        if (read->restoreAttributes(*state)) getList(read->getName(), false)->merge(*read);
        read->releaseRef();
        state->releaseRef();
    }
    return true;
}

bool FPresetPool::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    uint16 ownership = 0;
    int32 count = 0;
    // The first value is not used later, but it has to be read to bring the stream to the count.
    if (!stream->readInt16u(ownership) || !stream->readInt32(count)) return false;
    for (int32 i = 0; i < count && archive.getError() == 0; ++i)
    {
        CmObject* object = archive.readObject("CmObject", true);
        // Entries that are null or no preset list are passed over without ending the loop; only an
        // archive error does that. Lists merged before an error stay in the pool.
        if (!object) continue;
        if (object->isA("FPresetList"))
        {
            // The old form writes no sub-lists, so merging moves just the presets.
            auto* read = static_cast<FPresetList*>(object);
            getList(read->getName(), false)->merge(*read);
        }
        object->releaseRef();
    }
    return archive.getError() == 0;
}

// ----- Files -----

void FPresetPool::setAside(const FNPath& file)
{
    // The user's presets stay on disk for a later look; the next save writes
    // a new pool file beside them.
    auto* aside = new FNPath(file);
    aside->setName(kUnreadableFileName);
    std::string from;
    std::string to;
    if (file.toNative(from) && aside->toNative(to))
    {
        if (!Platform::renameEntry(from.c_str(), to.c_str(), false, nullptr))
        {
            // An older set-aside copy is there: keep both under a new name.
            aside->makeUnique();
            if (aside->toNative(to)) Platform::renameEntry(from.c_str(), to.c_str(), false, nullptr);
        }
    }
    aside->releaseRef();
}

bool FPresetPool::loadPoolFile(const FNPath& folder)
{
    FNPath* path = fileIn(folder, kPoolFileName);
    FStream* stream = PresetFiles::openForReading(*path);
    // A file that cannot be opened is simply reported as not loaded. Only one that opened but gave
    // no pool is set aside below.
    if (!stream)
    {
        path->releaseRef();
        return false;
    }
    // The inner block ends the archive's life before its stream is closed, and the stream is
    // closed before setAside may rename the file.
    bool restored = false;
    {
        FXmlArchive archive(stream, false);
        if (archive.read("Presets"))
            if (FAttributes* state = archive.getRootObjects().getInstanceAttributes("Pool"))
                restored = restoreAttributes(*state);
    }
    PresetFiles::close(stream);
    if (!restored) setAside(*path);
    path->releaseRef();
    return restored;
}

bool FPresetPool::load(const FNPath& folder)
{
    ensureFileSystem();
    // The pool file comes first, so a name found both there and in a list file keeps the kind it
    // got from the pool file, and the next save writes it there.
    bool result = loadPoolFile(folder);
    FNFileIterator entries(const_cast<FNPath*>(&folder), false);
    while (FPath* entry = entries.next())
    {
        if (!entry->isFile() || !endsWith(leafOf(*entry), u".pxml")) continue;
        FStream* stream = PresetFiles::openForReading(*static_cast<FNPath*>(entry));
        if (!stream) continue;
        auto* read = new FPresetListOwnFile;
        bool restored = false;
        {
            FXmlArchive archive(stream, false);
            if (archive.read("Presets"))
                if (FAttributes* state = archive.getRootObjects().getInstanceAttributes("PresetList"))
                    restored = read->restoreAttributes(*state);
        }
        PresetFiles::close(stream);
        // One readable list file is enough for success, even if the pool file failed. A file
        // without a usable "PresetList" entry is skipped and stays where it is.
        if (restored)
        {
            getList(read->getName(), true)->merge(*read);
            result = true;
        }
        read->releaseRef();
    }
    return result;
}

bool FPresetPool::save(const FNPath& folder)
{
    // With no lists nothing is written, so files from an earlier save stay untouched.
    if (lists.empty()) return true;
    ensureFileSystem();
    bool result = true;
    FNPath* path = fileIn(folder, kPoolFileName);
    result = PresetFiles::writeSafely(
                 *path,
                 [this](FStream& stream)
                 {
                     FXmlArchive archive(&stream, true);
                     archive.addRoot("Pool", this);
                     return archive.write("Presets");
                 },
                 true) &&
             result;
    path->releaseRef();
    for (FPresetList* list : lists)
    {
        if (list->kind() != 1) continue;
        Veltraxon::String name(list->getName());
        name.toWideString();
        // The list's name becomes a file name.
        if (!FFilePresetList::isUsableName(name.text16()))
        {
            result = false;
            continue;
        }
        name.append(u".pxml");
        FNPath* file = fileIn(folder, name.text16());
        // The write stands before the && so that it runs whatever the result so far. If the second
        // of three files fails, the third is still written and the method returns false.
        result = PresetFiles::writeSafely(
                     *file,
                     [list](FStream& stream)
                     {
                         FXmlArchive archive(&stream, true);
                         archive.addRoot("PresetList", list);
                         return archive.write("Presets");
                     },
                     true) &&
                 result;
        file->releaseRef();
    }
    return result;
}

bool FPresetPool::loadLegacy(const FNPath& file)
{
    ensureFileSystem();
    FStream* stream = PresetFiles::openForReading(file);
    if (!stream) return false;
    bool ok = false;
    {
        // As in loadPoolFile, the archive must be gone before its stream is closed.
        FNewArchive archive(stream, false);
        ok = readBinary(archive);
    }
    PresetFiles::close(stream);
    return ok;
}

void FPresetPool::loadAtStartUp()
{
    ensureFileSystem();
    FNFileSystem* files = FNFileSystem::instance();
    auto* user = new FNPath(kFolderName, FNPath::kSettingsFolder, FPath::kFolder, nullptr, false);
    auto* factory = new FNPath(kFolderName, FNPath::kAppContentsFolder, FPath::kFolder, nullptr, false);
    // The factory presets are copied only when the user folder is missing and could be created, so
    // an existing folder is not overwritten.
    if (!files->folderExists(user) && files->folderExists(factory) && files->createFolder(user))
        files->copyFolder(factory, user, -1);
    // Each source is tried only if the one before gave nothing. A single list read from the user
    // folder therefore keeps both the factory folder and the old file out.
    bool read = load(*user);
    if (!read) read = load(*factory);
    if (!read)
    {
        auto* legacy = new FNPath(kLegacyFileName, FNPath::kAppContentsFolder, FPath::kFile, nullptr, false);
        // The old file goes only once its presets are safely in the new form.
        if (files->exists(legacy) && loadLegacy(*legacy) && saveToUserFolder()) files->removeFile(legacy);
        legacy->releaseRef();
    }
    factory->releaseRef();
    user->releaseRef();
    // The hooks run even when no source could be read, so they cannot take loaded presets for
    // granted.
    runLoadedHooks();
}

bool FPresetPool::saveToUserFolder()
{
    // Tested before the folder step, so an empty pool does not create a user folder. That matters
    // because loadAtStartUp copies the factory presets only while this folder is missing.
    if (lists.empty()) return true;
    ensureFileSystem();
    FNFileSystem* files = FNFileSystem::instance();
    auto* user = new FNPath(kFolderName, FNPath::kSettingsFolder, FPath::kFolder, nullptr, true);
    if (!files->folderExists(user)) files->createFolder(user);
    const bool saved = save(*user);
    user->releaseRef();
    return saved;
}
