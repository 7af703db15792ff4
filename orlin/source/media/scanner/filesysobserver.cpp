/*
 * One observer per process keeps copies of the watched folder paths, registers them with the
 * file-system monitor and passes reported changes on to the database or the cache. Construction
 * loads the settings file, which restores the watches through addWatch; destruction writes the
 * list back. getInstance and releaseInstance share one lock around the global pointer, while the
 * list itself has none and must stay on one thread. onChange acts on a change only if the scan
 * states include a path it names.
 */
#include "media/scanner/filesysobserver.h"

#include "media/database/mediabase.h"
#include "media/scanner/filesystemcache.h"
#include "media/scanner/scanstates.h"

#include "base/archive/fattributes.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/vstring.h"
#include "storage/xml/fxmlarchive.h"

#include <filesystem>
#include <mutex>
#include <string>

namespace WzMedia
{

namespace
{

// The database's own files, and those of the browsers' temporary
// databases: writing them must not start a scan that writes them again.
constexpr const char16* kIgnorePatterns[] = {u"*karnbox.db", u"*karnbox.db-journal", u"*autobrowse?.db",
                                             u"*autobrowse?.db-journal", u"*sqlite*"};

constexpr const char8* kWatchedPathsKey = "watchedPaths";

std::recursive_mutex& instanceLock()
{
    // A function-local static is made on first use, so the lock is ready even if another file's
    // static initialisation needs it.
    static std::recursive_mutex lock;
    return lock;
}

FileSysObserver* gObserver = nullptr;

bool existsOnDisk(const FNPath& path)
{
    std::string native;
    if (!path.toNative(native) || native.empty()) return false;
    std::error_code error;
    // The overload with an error code does not throw; a path that cannot be examined counts as
    // absent.
    return std::filesystem::exists(native, error);
}

// The writing of the file belongs to the end of the run; the next user
// after it reads the file again. Under the instance lock.
void registerAutoSaver()
{
    // Stays set after releaseInstance, so an observer made later does not register the saver a
    // second time.
    static bool registered = false;
    if (registered) return;
    registered = true;
    FDefaultPool::addAutoSaver(&FileSysObserver::releaseInstance);
}

void startObserver()
{
    // Made by its first user (the start-up's content folders).
    std::lock_guard<std::recursive_mutex> guard(instanceLock());
    registerAutoSaver();
}

// Registers only the saver at start-up; the observer itself waits for the first getInstance.
FInitializer observerInitializer(&startObserver, "FileSysObserver");

} // namespace

FileSysObserver::FileSysObserver() : FileSysObserver(Targets{}) {}

FileSysObserver::FileSysObserver(Targets targets) : targets(targets), watchedPaths(0, 10)
{
    // Set before the file is loaded, because loading already adds copies that the list has to own.
    watchedPaths.ownership = 1;
    if (targets.settingsFile) FXmlArchive::loadFile(kSettingsFileName, kRootElement, this);
    if (FNMonitor* monitor = FNMonitor::getMonitor())
        for (const char16* pattern : kIgnorePatterns) monitor->addIgnorePattern(pattern);
}

FileSysObserver::~FileSysObserver()
{
    // The order matters: the monitor was handed the very copies in the list, so it is left before
    // they go, and save reads the list, so it runs before removeAll.
    if (FNMonitor* monitor = FNMonitor::getMonitor()) monitor->removeListener(this);
    if (targets.settingsFile) save();
    watchedPaths.removeAll();
}

FileSysObserver* FileSysObserver::getInstance()
{
    // Held through the construction, so two threads asking at once get the same observer. The
    // caller receives no reference of its own.
    std::lock_guard<std::recursive_mutex> guard(instanceLock());
    if (!gObserver)
    {
        registerAutoSaver();
        gObserver = new FileSysObserver;
    }
    return gObserver;
}

void FileSysObserver::releaseInstance()
{
    FileSysObserver* observer = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(instanceLock());
        observer = gObserver;
        gObserver = nullptr;
    }
    // Released outside the lock: the destructor writes a file, and other threads need not wait for
    // that. The pointer is already cleared, so a getInstance meanwhile makes a new observer.
    if (observer) observer->releaseRef();
}

int32 FileSysObserver::findWatch(const FPath& path) const
{
    for (int32 i = 0; i < watchedPaths.count(); ++i)
        if (static_cast<const FNPath*>(watchedPaths.at(i))->isEqual(&path)) return i;
    return -1;
}

const FNPath* FileSysObserver::watchAt(int32 index) const
{
    return index >= 0 && index < watchedPaths.count() ? static_cast<const FNPath*>(watchedPaths.at(index))
                                                      : nullptr;
}

int32 FileSysObserver::addWatch(const FNPath& path)
{
    // A path at index 2 returns 3. The added one keeps index 0 apart from the failure value 0, so
    // a result of 1 means either the first entry or a newly watched path.
    if (const int32 index = findWatch(path); index >= 0) return index + 1;
    auto* copy = new FNPath(path);
    if (!watchedPaths.add(copy))
    {
        // The list did not take the copy, so its reference is still held here.
        copy->releaseRef();
        return 0;
    }
    FNMonitor* monitor = FNMonitor::getMonitor();
    return monitor && monitor->addListenerPath(this, copy) ? 1 : 0;
}

void FileSysObserver::removeWatch(const FNPath& path)
{
    const int32 index = findWatch(path);
    if (index < 0) return;
    auto* watched = static_cast<FNPath*>(watchedPaths.at(index));
    // The monitor must let go of the copy before removeAt, since the list owns it and may destroy
    // it there.
    if (FNMonitor* monitor = FNMonitor::getMonitor()) monitor->removeListener(this, watched);
    watchedPaths.removeAt(index);
}

void FileSysObserver::addIgnoredPath(FPath& path)
{
    FNMonitor* monitor = FNMonitor::getMonitor();
    if (!monitor) return;
    Veltraxon::String pattern;
    FNMonitor::makeIgnorePattern(&path, false, pattern);
    // The pattern goes to the shared monitor, not into this object; nothing in this class takes it
    // back or saves it.
    if (!pattern.isEmpty()) monitor->addIgnorePattern(pattern.text16());
}

bool FileSysObserver::storeAttributes(FAttributes& attributes)
{
    for (int32 i = 0; i < watchedPaths.count(); ++i)
        attributes.addListObject(kWatchedPathsKey, watchedPaths.at(i), false);
    return true;
}

bool FileSysObserver::restoreAttributes(FAttributes& attributes)
{
    // A folder deleted while the program was closed is watched no more.
    while (CmObject* stored = attributes.nextListObject(kWatchedPathsKey, "FNPath"))
    {
        auto* path = static_cast<FNPath*>(stored);
        // addWatch makes its own copy and skips duplicates, so the restored object is released
        // whether or not it was used.
        if (existsOnDisk(*path)) addWatch(*path);
        path->releaseRef();
    }
    return true;
}

bool FileSysObserver::save()
{
    return FXmlArchive::writeObject(kSettingsFileName, kRootElement, this, false);
}

bool FileSysObserver::isIncluded(ScanStates& states, const FNPath* path) const
{
    std::string native;
    // A null path is simply not included, which lets onChange pass on the change's paths
    // unchecked.
    if (!path || !path->toNative(native) || native.empty()) return false;
    return states.isIncluded(native);
}

void FileSysObserver::onChange(FileSystemChange* change)
{
    if (!change || !FNFileSystem::instance()) return;
    FileSystemCache* cache = targets.cache ? targets.cache : FileSystemCache::getInstance();
    if (!cache) return;
    MediaBase* base = targets.base ? targets.base : MediaBase::instance();
    // By default the states come from the cache, which is why the cache is looked up first and
    // must exist even for a removal.
    ScanStates& states = targets.states ? *targets.states : cache->getScanStates();
    FNPath* path = change->getNewPath();
    FNPath* oldPath = change->getOldPath();
    switch (change->getKind())
    {
    case FileSystemChange::kRemoved:
        if (base && isIncluded(states, path)) base->remove(path, true);
        break;
    case FileSystemChange::kRenamed:
        if (!path || !oldPath) break;
        // The old path decides. An item leaving an included folder is still moved in the database,
        // wherever it went; one arriving from a folder that is not included has no such origin and
        // is scanned as a new item.
        if (isIncluded(states, oldPath))
        {
            if (base) base->move(oldPath, path, true);
        }
        else if (isIncluded(states, path))
            cache->rescanPath(*path);
        break;
    case FileSystemChange::kWritten:
        // rescanPath sends an urgent request, which submitScan accepts even while normal scanning
        // is paused.
        if (isIncluded(states, path)) cache->rescanPath(*path);
        break;
    default:
        break;
    }
}

} // namespace WzMedia
