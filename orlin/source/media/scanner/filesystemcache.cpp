#include "media/scanner/filesystemcache.h"

#include "media/database/databasemedium.h"
#include "media/database/mediabase.h"
#include "media/database/mediabasewriter.h"
#include "media/scanner/scanstates.h"

#include "media/lists/mediareceiver.h"
#include "media/scanner/filescanner.h"
#include "media/scanner/libraryfolders.h"

#include "audio/media/mediafilter.h"
#include "audio/media/pattributes.h"
#include "audio/media/pmedium.h"
#include "base/controller/fguihost.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"
#include "base/values/uvalue.h"
#include "base/threads/fthread.h"
#include "base/threads/fthreadstop.h"
#include "base/threads/fworkerthread.h"
#include "gui/preferences/gpreference.h"
#include "gui/preferences/gpreferencevalue.h"
#include "gui/windows/utimer.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

constinit const Veltraxon::FUID WzMedia::IFileSystemCacheObserver::iid =
    Veltraxon::FUID::fromHex("02FBDA41848643B2B226EF985229A66F");

namespace WzMedia
{

namespace
{

// The medium of a path with nothing but its file attributes.
class ScannedMedium : public PMedium
{
public:
    explicit ScannedMedium(IAttributes* attributes) : PMedium(attributes) {}
};

FNPath* cacheMakePath(const std::string& path, bool folder)
{
    return new FNPath(FNPath::fromNative(path, folder ? FPath::kFolder : FPath::kFile));
}

std::string cacheTrimmed(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string cacheNative(const FPath* path)
{
    std::string text;
    if (auto* native = dynamic_cast<const FNPath*>(path)) native->toNative(text);
    return cacheTrimmed(text);
}

bool cacheStopped(IMediaReceiver* receiver)
{
    return receiver && receiver->isFinished();
}

// Restores the folder's state when a scan stops early, and otherwise sets
// the state the scan reached.
class CacheStateGuard
{
public:
    CacheStateGuard(ScanStates& states, const std::string& folder, bool root)
        : states(states), folder(folder), root(root), before(states.getState(folder))
    {
        states.setPathState(folder, kScanRunning, root, false);
    }
    ~CacheStateGuard()
    {
        const int32 state = reached >= 0 ? reached : (before == kScanComplete ? kScanComplete : kScanPartial);
        states.setPathState(folder, state, root, false);
    }
    CacheStateGuard(const CacheStateGuard&) = delete;
    CacheStateGuard& operator=(const CacheStateGuard&) = delete;

    int32 reached = -1;

private:
    ScanStates& states;
    std::string folder;
    bool root;
    int32 before;
};

} // namespace


void FileSystemCache::setPacing(int32 entryMilliseconds, int32 folderMilliseconds)
{
    entryPause = entryMilliseconds;
    folderPause = folderMilliseconds;
}

void FileSystemCache::pause(int32 milliseconds, const ScanFileSysArgs& request, bool perEntry)
{
    if (milliseconds <= 0) return;
    // Urgent: 1 ms an entry, 2 ms a folder.
    if (request.urgent) milliseconds = perEntry ? std::min(milliseconds, 1) : std::min(milliseconds, 2);
    Veltraxon::FThread::sleep(milliseconds);
}

bool FileSystemCache::listEntries(const std::string& folder, std::vector<Entry>& entries)
{
    if (isLibraryLocation(folder))
    {
        std::vector<LibraryEntry> found;
        if (!listLibraryFolder(folder, found)) return false;
        for (LibraryEntry& entry : found)
            entries.push_back({std::move(entry.path), std::move(entry.name), entry.folder});
        return true;
    }
    std::error_code error;
    std::filesystem::directory_iterator walk(folder, error);
    if (error) return false;
    for (const auto& item : walk)
    {
        std::error_code kind;
        const bool isFolder = item.is_directory(kind) && !item.is_symlink(kind);
        std::string name = item.path().filename().string();
        entries.push_back({cacheTrimmed(item.path().string()), name, isFolder});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
    return true;
}

IMedium* FileSystemCache::createMedium(const std::string& path, bool folder)
{
    FNPath* file = cacheMakePath(path, folder);
    IMedium* medium = WzMedia::createMedium(*file, false);
    file->releaseRef();
    return medium;
}

bool FileSystemCache::needsUpdate(const std::string& path, const MediaBaseFileInfo& stored)
{
    FNPath file = FNPath::fromNative(path, stored.path && stored.path->isFolder() ? FPath::kFolder : FPath::kFile);
    return WzMedia::needsUpdate(file, stored);
}

bool FileSystemCache::canOpen(const std::string& path, bool folder)
{
    FNPath file = FNPath::fromNative(path, folder ? FPath::kFolder : FPath::kFile);
    return WzMedia::canOpen(file);
}

void FileSystemCache::offer(CmArray*& batch, IMedium* medium, const Entry& entry, ScanFileSysArgs& request)
{
    IAttributes* attributes = medium->getInfo();
    if (!attributes || (request.filter && !request.filter->matches(attributes))) return;
    if (!batch)
    {
        batch = new CmArray(0, 10);
        batch->ownership = 1;
    }
    FNPath* copy = cacheMakePath(entry.path, entry.folder);
    auto* found = new DatabaseMedium(copy, medium);
    copy->releaseRef();
    found->detach();
    batch->add(found);
}

void FileSystemCache::deliver(CmArray*& batch, IMediaReceiver* receiver)
{
    if (batch && receiver && !receiver->isFinished())
        receiver->receive(batch);
    else if (batch)
        batch->releaseRef();
    batch = nullptr;
}

void FileSystemCache::commitMedia(IMediaReceiver* receiver, std::vector<IMedium*>& added,
                                  std::vector<IMedium*>& changed, bool notify)
{
    bool stop = false;
    for (IMedium* medium : added)
    {
        stop = stop || cacheStopped(receiver);
        if (!stop)
        {
            base.insert(medium, notify);
            notifyCacheObservers(medium);
        }
        medium->release();
    }
    for (IMedium* medium : changed)
    {
        stop = stop || cacheStopped(receiver);
        // A changed file is news to every list that shows it.
        if (!stop)
        {
            base.update(medium, true);
            notifyCacheObservers(medium);
        }
        medium->release();
    }
    added.clear();
    changed.clear();
}

void FileSystemCache::scanPaths(ScanFileSysArgs& request)
{
    IMediaReceiver* receiver = request.receiver;
    if (receiver) receiver->beginWork();
    for (int32 i = 0; i < request.locations.count() && !cacheStopped(receiver); ++i)
        if (CmObject* item = request.locations.at(i); item && item->isA("FPath"))
            scanFolder(cacheNative(static_cast<FPath*>(item)), request);
    if (receiver) receiver->endWork();
}

void FileSystemCache::scanFolder(const std::string& folderText, ScanFileSysArgs& request, int32 depth)
{
    IMediaReceiver* receiver = request.receiver;
    const std::string folder = cacheTrimmed(folderText);
    if (folder.empty() || cacheStopped(receiver)) return;
    const int32 state = states.getState(folder) & kScanStateMask;
    if (state == kScanExcluded) return;
    if (!request.forced && state == kScanComplete) return;
    if (request.forced) states.resetFolder(folder, false, true);

    std::vector<Entry> entries;
    if (!listEntries(folder, entries) || entries.empty()) return;
    CacheStateGuard guard(states, folder, request.rootFlag);

    // The stored rows of the folder's children; what no entry matches is
    // gone from the disk.
    CmArray children(0, 16);
    children.ownership = 1;
    struct Known
    {
        std::string path;
        const MediaBaseFileInfo* stored;
    };
    std::vector<Known> known;
    {
        FNPath where = FNPath::fromNative(folder, FPath::kFolder);
        base.listChildren(where, children);
        for (int32 i = 0; i < children.count(); ++i)
        {
            auto* child = static_cast<MediaBaseFileInfo*>(children.at(i));
            known.push_back({cacheNative(child->path), child});
        }
    }

    bool allDone = true;
    std::vector<std::string> below;
    std::vector<IMedium*> added, changed;
    CmArray* batch = nullptr;
    for (const Entry& entry : entries)
    {
        if (cacheStopped(receiver))
        {
            deliver(batch, nullptr);
            commitMedia(receiver, added, changed, request.notify);
            return;
        }
        if (entry.folder && !states.accept(entry.path, false)) continue;
        if (folder == "/" && entry.name == "Volumes") continue;
        const Known* row = nullptr;
        Known kept;
        for (size_t k = known.size(); k-- > 0;)
            if (known[k].path == entry.path)
            {
                kept = known[k];
                row = &kept;
                known.erase(known.begin() + static_cast<long>(k));
            }
        if (!entry.folder && !entry.name.empty() && entry.name[0] == '.') continue;
        if (entry.folder)
        {
            if (!states.accept(entry.path, true)) continue;
            if (request.recursive)
            {
                // A folder at the depth limit is stored, not entered.
                if (depth < kMaxScanDepth) below.push_back(entry.path);
            }
            else if (allDone)
            {
                const int32 sub = states.getState(entry.path) & kScanStateMask;
                allDone = sub == kScanComplete || sub == kScanExcluded;
            }
        }
        pause(entryPause, request, true);
        if (!row)
        {
            if (canOpen(entry.path, entry.folder))
            {
                if (IMedium* medium = createMedium(entry.path, entry.folder))
                {
                    added.push_back(medium);
                    if (receiver && !receiver->isFinished() && !receiver->isDone())
                        offer(batch, medium, entry, request);
                }
            }
            else
                scheduleRescan(FNPath::fromNative(entry.path, entry.folder ? FPath::kFolder : FPath::kFile),
                               request);
        }
        else if (needsUpdate(entry.path, *row->stored))
        {
            if (IMedium* medium = createMedium(entry.path, entry.folder)) changed.push_back(medium);
        }
        if (added.size() > 9)
        {
            deliver(batch, receiver);
            commitMedia(receiver, added, changed, request.notify);
        }
    }
    deliver(batch, receiver);
    commitMedia(receiver, added, changed, request.notify);

    // What no entry matched is gone from the disk, with everything below it.
    for (const Known& gone : known)
    {
        FNPath path = FNPath::fromNative(gone.path, FPath::kFile);
        base.remove(&path, true);
    }

    if (request.recursive)
    {
        const bool root = request.rootFlag;
        request.rootFlag = false;
        for (const std::string& sub : below)
        {
            if (cacheStopped(receiver))
            {
                allDone = false;
                break;
            }
            scanFolder(sub, request, depth + 1);
        }
        // A stop inside the last sub-folder leaves this one unfinished too:
        // marked complete, it would never be scanned down to there again.
        if (cacheStopped(receiver)) allDone = false;
        request.rootFlag = root;
    }
    guard.reached = allDone ? kScanComplete : kScanPartial;
    pause(folderPause, request, false);
}

void FileSystemCache::walkPaths(ScanFileSysArgs& request)
{
    IMediaReceiver* receiver = request.receiver;
    if (receiver) receiver->beginWork();
    for (int32 i = 0; i < request.locations.count() && !cacheStopped(receiver); ++i)
        if (CmObject* item = request.locations.at(i); item && item->isA("FPath"))
            walkFolder(cacheNative(static_cast<FPath*>(item)), request);
    if (receiver) receiver->endWork();
}

void FileSystemCache::walkFolder(const std::string& folderText, ScanFileSysArgs& request, int32 depth)
{
    IMediaReceiver* receiver = request.receiver;
    const std::string folder = cacheTrimmed(folderText);
    std::vector<Entry> entries;
    if (cacheStopped(receiver) || !listEntries(folder, entries)) return;
    std::vector<std::string> below;
    CmArray* batch = nullptr;
    for (const Entry& entry : entries)
    {
        if (cacheStopped(receiver)) break;
        if (entry.folder)
        {
            if (!states.accept(entry.path, true)) continue;
            if (request.recursive && depth < kMaxScanDepth) below.push_back(entry.path);
        }
        else if (!entry.name.empty() && entry.name[0] == '.')
            continue;
        if (IMedium* medium = createMedium(entry.path, entry.folder))
        {
            offer(batch, medium, entry, request);
            medium->release();
        }
    }
    if (cacheStopped(receiver))
    {
        deliver(batch, nullptr);
        return;
    }
    deliver(batch, receiver);
    for (const std::string& sub : below)
    {
        if (cacheStopped(receiver)) break;
        walkFolder(sub, request, depth + 1);
    }
}


namespace
{

constexpr int32 kTransportDestroyed = 2;

void pace(int32 milliseconds)
{
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool isFolderOnDisk(FNPath& path)
{
    std::string native;
    if (!path.toNative(native) || native.empty()) return path.isFolder();
    // A mounted library's folders are walked through its archive.
    if (isLibraryLocation(native)) return libraryFolderExists(native);
    std::error_code error;
    const auto status = std::filesystem::status(native, error);
    if (error) return path.isFolder();
    return std::filesystem::is_directory(status);
}

// Equal, inside or containing: either scan touches the other's items.
bool pathsMeet(const FPath& one, const FPath& other)
{
    return one == other || one.isDescendantOf(other) || other.isDescendantOf(one);
}

} // namespace

// A worker with a name that lets the cache look at its jobs.
class ScanWorkerThread : public FWorkerThread
{
public:
    explicit ScanWorkerThread(const char* name) : FWorkerThread(name, 0) {}

    // Calls `visit` with the running job and each queued job, under the
    // queue lock, so none of them can be destroyed meanwhile.
    template <class Visit>
    void visitJobs(Visit visit)
    {
        FGuard guard(getQueueLock());
        if (FWorkClass* running = getRunningJob()) visit(running);
        takeFirstQueued(
            [](FWorkClass* job, void* context) {
                (*static_cast<Visit*>(context))(job);
                return false;
            },
            &visit);
    }
    // Whether the running job's locations meet the path.
    bool runsWorkMeeting(const FPath& path);
};

class ScanWorkBase : public FWorkClass
{
public:
    // Takes over the request.
    ScanWorkBase(FileSystemCache& cache, ScanFileSysArgs* args) : cache(cache), args(args)
    {
        if (args->receiver) args->receiver->beginWork();
    }
    ScanWorkBase(const ScanWorkBase&) = delete;
    ScanWorkBase& operator=(const ScanWorkBase&) = delete;

    void work(uint32 /*argument*/) override
    {
        busy = true;
        // A work queued again after a pause starts clean.
        if (cancelled && args->receiver && args->receiver->isFinished()) args->receiver->reset();
        try
        {
            doWork();
        }
        catch (...)
        {
            // A failing scan must not take the thread with it.
        }
        busy = false;
    }
    void destroy() override { delete this; }
    void cancel() override
    {
        cancelled = true;
        if (args->receiver)
            args->receiver->finish();
        else
            busy = false;
    }

    // Whether one of the request's locations meets the path.
    bool concerns(const FPath& path) const
    {
        for (int32 i = 0; i < args->locations.count(); ++i)
            if (auto* location = dynamic_cast<FPath*>(args->locations.at(i)); location && pathsMeet(*location, path))
                return true;
        return false;
    }
    bool concernsAny(const ScanFileSysArgs& other) const
    {
        for (int32 i = 0; i < other.locations.count(); ++i)
            if (auto* location = dynamic_cast<FPath*>(other.locations.at(i)); location && concerns(*location))
                return true;
        return false;
    }
    IMediaReceiver* getReceiver() const { return args->receiver; }

protected:
    ~ScanWorkBase() override
    {
        if (args->receiver) args->receiver->endWork();
        args->releaseRef();
    }
    virtual void doWork() {}

    bool isStopped() const { return args->receiver && args->receiver->isFinished(); }

    FileSystemCache& cache;
    ScanFileSysArgs* args;
    std::atomic<bool> busy{false};
    std::atomic<bool> cancelled{false};
};

bool ScanWorkerThread::runsWorkMeeting(const FPath& path)
{
    FGuard guard(getQueueLock());
    auto* work = dynamic_cast<ScanWorkBase*>(getRunningJob());
    return work && work->concerns(path);
}

namespace
{

class FileSysScanWork : public ScanWorkBase
{
public:
    FileSysScanWork(FileSystemCache& cache, ScanFileSysArgs* request) : ScanWorkBase(cache, withOwnReceiver(request)) {}

private:
    // Background scans answer nobody: the request's receiver is replaced.
    static ScanFileSysArgs* withOwnReceiver(ScanFileSysArgs* request)
    {
        auto* receiver = new DummyReceiver;
        request->setReceiver(receiver);
        receiver->release();
        request->rootFlag = true;
        return request;
    }

    void doWork() override
    {
        IFolderScan* scan = cache.getFolderScan();
        if (!scan) return;
        for (int32 i = 0; i < args->locations.count(); ++i)
        {
            if (isStopped()) return;
            auto* location = dynamic_cast<FNPath*>(args->locations.at(i));
            if (!location) continue;
            // The request's own paths are read by other threads cancelling
            // scans (and the scans may set a path's kind): they get a copy.
            FNPath path(*location);
            if (!args->itemsOnly && isFolderOnDisk(path))
            {
                path.setKind(FPath::kFolder);
                if (args->childFoldersOnly)
                    scanChildFolders(*scan, path);
                else
                {
                    ScanFileSysArgs* itemArgs = args->copy();
                    itemArgs->recursive = false;
                    scan->scanItem(path, *itemArgs);
                    itemArgs->releaseRef();
                    pace(cache.workItemPause());
                    scan->scanFolder(path, *args);
                    pace(cache.workItemPause());
                }
            }
            else
            {
                scan->scanItem(path, *args);
                pace(cache.workItemPause());
            }
        }
    }

    void scanChildFolders(IFolderScan& scan, FNPath& folder)
    {
        std::string native;
        if (!folder.toNative(native) || native.empty()) return;
        std::error_code error;
        std::filesystem::directory_iterator entries(native, error);
        if (error) return;
        ScanStates& states = cache.getScanStates();
        for (const auto& entry : entries)
        {
            if (isStopped()) return;
            std::error_code kindError;
            if (!entry.is_directory(kindError) || kindError) continue;
            const std::string child = entry.path().string();
            if (!states.accept(child)) continue;
            FNPath childPath = FNPath::fromNative(child, FPath::kFolder);
            scan.scanFolder(childPath, *args);
            pace(cache.workItemPause());
        }
    }
};

class LookupAndScanWork : public ScanWorkBase
{
public:
    using ScanWorkBase::ScanWorkBase;

private:
    void doWork() override
    {
        IFolderScan* scan = cache.getFolderScan();
        if (scan && args->receiver) scan->lookupMedia(*args);
    }
};

// A look-up's scan of the folders it showed from the database: what changed
// on disk since reaches the browser's receiver too.
class ScanWork : public ScanWorkBase
{
public:
    using ScanWorkBase::ScanWorkBase;

private:
    void doWork() override
    {
        IFolderScan* scan = cache.getFolderScan();
        if (scan && args->receiver && !args->receiver->isFinished()) scan->scanPaths(*args);
    }
};

// Every cache not yet shut down, for the unmount of a library. The lock is
// held while their scans of it are stopped, so a cache shuts down (and goes)
// only after that. Never destroyed: a cache may end after static
// destruction began.
struct LiveCaches
{
    std::mutex lock;
    std::vector<FileSystemCache*> caches;
};
LiveCaches& liveCaches()
{
    static auto* live = new LiveCaches;
    return *live;
}

FileSystemCache* gCache = nullptr;
MediaBase* gCacheBase = nullptr;
bool gCacheEnded = false;
FLock gCacheLock{"FileSystemCache instance"};
// Generous: at the process's end the writer may still hold a scan's batch.
constexpr int32 kCacheEndWriterMilliseconds = 120000;

// "Stop scanning folders when closing Karnbox": on at start, the stored
// choice loaded where the preferences exist.
UValue* gStopWhenClosed = nullptr;
const UTranslatedString gStopWhenClosedTitle("Stop scanning folders when closing Karnbox");
const UTranslatedString gStopWhenClosedPage("Karnbox");

bool stopWhenClosedChosen()
{
    return !gStopWhenClosed || gStopWhenClosed->getValue() != 0;
}

// Hands a new choice to the process's cache.
class StopWhenClosedListener : public CmObject
{
public:
    using CmObject::update;
    void update(CmObject* sender, int32 code) override
    {
        if (code != UValue::kChanged || !sender || sender != gStopWhenClosed) return;
        FGuard guard(gCacheLock);
        if (gCache) gCache->setStopWhenClosed(stopWhenClosedChosen());
    }
    CmObject* clone() const override { return nullptr; }
};
StopWhenClosedListener* gStopWhenClosedListener = nullptr;

void startFileSystemCache()
{
    ScanStates::setScanRequester(&FileSystemCache::requestFolderScan);
    if (gStopWhenClosed) return;
    gStopWhenClosed = new UValue;
    gStopWhenClosed->setValue(1);
    // The cache hears the choice when it is made, not in the next idle pass.
    gStopWhenClosed->setImmediateNotify(true);
    gStopWhenClosedListener = new StopWhenClosedListener;
    gStopWhenClosed->addDependent(gStopWhenClosedListener);
    GPreferenceManager* manager = GPreferenceManager::instance();
    if (!manager) return;
    // The preference holds a reference of its own.
    gStopWhenClosed->retain();
    auto* preference =
        new GPreferenceValue(GPreferenceValue::kOnOff, gStopWhenClosedTitle.getText(), gStopWhenClosed);
    preference->setDefaultsLocation("Karnbox", "stop scanning when closing");
    preference->load();
    const char16* page[] = {gStopWhenClosedPage.getText(), nullptr};
    manager->addPreference(preference, page, "Media");
}

void endFileSystemCache()
{
    FileSystemCache::releaseInstance();
    if (gStopWhenClosed)
    {
        gStopWhenClosed->removeDependent(gStopWhenClosedListener);
        gStopWhenClosed->releaseRef();
        gStopWhenClosed = nullptr;
    }
    if (gStopWhenClosedListener)
    {
        gStopWhenClosedListener->releaseRef();
        gStopWhenClosedListener = nullptr;
    }
}

// The process's end: its cache's scans stop and their threads end before
// the static objects the scans ask (the native file system, the registries)
// are destroyed, and the writes they queued are done. The cache itself
// stays for its terminator; a cache shut down already does nothing.
void stopFileSystemCacheThreads()
{
    FileSystemCache* cache = nullptr;
    MediaBase* base = nullptr;
    {
        // Not held while the threads end: a scan may ask for the cache.
        FGuard guard(gCacheLock);
        cache = gCache;
        base = gCacheBase;
        if (cache) cache->retain();
        if (base) base->retain();
    }
    if (cache)
    {
        cache->shutdown();
        cache->releaseRef();
    }
    if (base)
    {
        if (MediaBaseWriter* writer = base->getWriter()) writer->waitIdle(kCacheEndWriterMilliseconds);
        base->releaseRef();
    }
}

FInitializer cacheInitializer(&startFileSystemCache, "FileSystemCache");
FTerminator cacheTerminator(&endFileSystemCache, "FileSystemCache");
FThreadStop cacheThreadsStop(&stopFileSystemCacheThreads, "FileSystemCache");

CmObject* startMessageTimer(FileSystemCache& cache, int32 delay, ScanFileSysArgs* args)
{
    auto* message = new FMessage("Trigger Rescan");
    message->setObject("Scan Args", args, 1);
    return new UMessageTimer(&cache, delay, message);
}

// The last reference of a pending timer cancels it. A cancelled timer waits
// for the next idle pass to let go of itself and its request; at the end of
// the run none comes, so on the main thread (where the idle passes run, so
// none sweeps it meanwhile) it is handed one now.
void dropTimers(std::vector<CmObject*>& timers)
{
    FMessage idle("Idle");
    for (CmObject* timer : timers)
    {
        auto* messageTimer = static_cast<UMessageTimer*>(timer);
        const bool pending = messageTimer->isPending();
        timer->releaseRef();
        if (pending && FGuiHost::isMainThread()) messageTimer->notify(idle);
    }
    timers.clear();
}

} // namespace

// Tests put a recording folder scan in; the program runs the cache's own.
QUIVRA_OPTIONAL_SEAM(folderScanSeam, "FileSystemCache::setFolderScan", "orlin_media");

FileSystemCache::FileSystemCache(MediaBase& base, ScanStates& states, CmObject* transportObject)
    : base(base),
      states(states),
      runState([] {
          TGTransport* global = TGTransport::getGlobal();
          return global ? global->getRequestedState() : int32(TGTransport::kRequestStop);
      }),
      scanner(new ScanWorkerThread("filesystem scanner")),
      urgentScanner(new ScanWorkerThread("filesystem urgent scanner"))
{
    transport = transportObject ? transportObject : TGTransport::getGlobal();
    if (transport) transport->addDependent(this);
    LiveCaches& live = liveCaches();
    std::lock_guard<std::mutex> guard(live.lock);
    live.caches.push_back(this);
}

void FileSystemCache::setFolderScan(IFolderScan* scan)
{
    folderScanSeam.setInstalled(scan != nullptr);
    folderScan.store(scan);
}

IFolderScan* FileSystemCache::getFolderScan()
{
    IFolderScan* scan = folderScan.load();
    return scan ? scan : &ownFolderScan;
}

void FileSystemCache::OwnFolderScan::scanItem(FNPath& path, ScanFileSysArgs& args)
{
    cache.scanItem(path, args);
}

void FileSystemCache::OwnFolderScan::scanFolder(FNPath& path, ScanFileSysArgs& args)
{
    std::string native;
    if (path.toNative(native) && !native.empty()) cache.scanFolder(native, args);
}

void FileSystemCache::OwnFolderScan::lookupMedia(ScanFileSysArgs& args)
{
    cache.lookupMedia(args);
}

void FileSystemCache::scanItem(FNPath& path, ScanFileSysArgs& request)
{
    IMediaReceiver* receiver = request.receiver;
    if (cacheStopped(receiver)) return;
    if (receiver) receiver->beginWork();
    DatabaseMedium* stored = base.findMedium(path);
    // A stored item is written again only when the file changed since, or
    // when a forced request says it did: a file made anew within the second
    // of its stored date looks unchanged (dates are whole seconds).
    if (!stored || (request.forced && !path.isFolder()) || isModified(path, stored))
    {
        if (!WzMedia::canOpen(path))
            scheduleRescan(path, request);
        else if (IMedium* medium = WzMedia::createMedium(path, false))
        {
            if (stored)
                base.update(medium, request.notify);
            else
                base.insert(medium, request.notify);
            notifyCacheObservers(medium);
            medium->release();
        }
    }
    if (stored) stored->releaseRef();
    if (receiver) receiver->endWork();
}

void FileSystemCache::lookupMedia(ScanFileSysArgs& request)
{
    IMediaReceiver* receiver = request.receiver;
    if (request.locations.count() == 0 || cacheStopped(receiver)) return;
    if (receiver) receiver->beginWork();
    request.rootFlag = true;
    // Removable disks and paths the database cannot address are walked
    // directly; the rest is answered from the database first.
    std::vector<CmObject*> given, indexed, walked;
    FNFileSystem* files = FNFileSystem::instance();
    for (int32 i = 0; i < request.locations.count(); ++i)
    {
        CmObject* location = request.locations.at(i);
        location->retain();
        given.push_back(location);
        auto* native = dynamic_cast<FNPath*>(location);
        const int32 kind = native && files ? files->getVolumeKind(native) : 0;
        (native && kind != kVolumeRemovable && kind != kVolumeCompactDisc ? indexed : walked).push_back(location);
    }
    auto useLocations = [&request](const std::vector<CmObject*>& list) {
        request.locations.removeAll();
        for (CmObject* location : list)
        {
            location->retain();
            request.locations.add(location);
        }
    };

    useLocations(indexed);
    if (!indexed.empty()) base.search(request);
    if (!cacheStopped(receiver))
    {
        if (!indexed.empty())
        {
            queueLookupScan(request);
            if (!request.recursive)
            {
                // The background scan of the folders runs beside the look-up's
                // own: what it stores first, the look-up's scan finds stored and
                // offers nobody, so its writes tell the lists themselves.
                const bool asked = request.notify;
                request.notify = true;
                submitScan(request);
                request.notify = asked;
            }
        }
        if (!walked.empty())
        {
            useLocations(walked);
            walkPaths(request);
        }
    }
    useLocations(given);
    for (CmObject* location : given) location->releaseRef();
    if (receiver) receiver->endWork();
}

void FileSystemCache::queueLookupScan(const ScanFileSysArgs& request)
{
    if (!request.receiver) return;
    const uint32 key = request.receiver->getClientId();
    FGuard guard(clientsLock);
    if (isShutDown) return;
    for (ClientEntry& entry : clients)
    {
        if (entry.key != key) continue;
        if (!entry.lookupThread) entry.lookupThread = new ScanWorkerThread("media lookup");
        // Its writes tell the lists: another browser's look-up may have read
        // the database before them and then find the folders scanned.
        ScanFileSysArgs* own = request.copy();
        own->notify = true;
        auto* work = new ScanWork(*this, own);
        if (!entry.lookupThread->addJob(work, 0)) work->destroy();
        return;
    }
}

void FileSystemCache::OwnFolderScan::scanPaths(ScanFileSysArgs& args)
{
    cache.scanPaths(args);
}

void FileSystemCache::setThreadPacing(int32 itemMilliseconds, int32 cancelMilliseconds)
{
    itemPacing = itemMilliseconds;
    cancelPacing = cancelMilliseconds;
}


FileSystemCache::~FileSystemCache()
{
    shutdown();
}

FileSystemCache* FileSystemCache::getInstance()
{
    // The scan states are made before the cache's lock is taken: making them
    // registers an idle client, and the idle pass asks for this cache while
    // it holds the controller's lock.
    ScanStates::getInstance();
    FGuard guard(gCacheLock);
    if (!gCache && !gCacheEnded)
    {
        // The database is opened (and made or upgraded) on the main thread
        // only; elsewhere a cache needs the one already there.
        MediaBase* base = FGuiHost::isMainThread() ? MediaBase::instance() : MediaBase::existingInstance();
        ScanStates* states = ScanStates::getInstance();
        if (base && states)
        {
            // Held until the threads have ended: the media base's terminator
            // may run before the cache's.
            base->retain();
            gCacheBase = base;
            gCache = new FileSystemCache(*base, *states);
            // The cache starts unpaused (the start-up's scans run); the
            // pause follows the choice from the next change on.
            gCache->stopWhenClosed = stopWhenClosedChosen();
        }
    }
    return gCache;
}

void FileSystemCache::requestFolderScan(const std::string& folder, bool force)
{
    FileSystemCache* cache = getInstance();
    if (!cache) return;
    auto* args = new ScanFileSysArgs;
    args->addLocation(new FNPath(FNPath::fromNative(folder, FPath::kFolder)));
    args->recursive = true;
    args->forced = force;
    // A browser may show the folder already (the user content it joins):
    // its list hears of the new media only through the writes' notices.
    args->notify = true;
    cache->submitScan(*args);
    args->releaseRef();
}

void FileSystemCache::releaseInstance()
{
    FileSystemCache* cache = nullptr;
    MediaBase* base = nullptr;
    {
        FGuard guard(gCacheLock);
        cache = gCache;
        base = gCacheBase;
        gCache = nullptr;
        gCacheBase = nullptr;
        gCacheEnded = true;
    }
    if (cache)
    {
        cache->shutdown();
        cache->releaseRef();
    }
    if (base) base->releaseRef();
}




void FileSystemCache::setRescanTimer(RescanTimer timer)
{
    FGuard guard(timersLock);
    rescanTimer = std::move(timer);
}

void FileSystemCache::setRunStateReader(RunStateReader reader)
{
    FGuard guard(clientsLock);
    runState = std::move(reader);
}

void FileSystemCache::setStopWhenClosed(bool state)
{
    stopWhenClosed = state;
    if (!isShutDown) setPaused(!mayRun());
}

void FileSystemCache::submitScan(const ScanFileSysArgs& args)
{
    FGuard guard(setupLock);
    if (isShutDown) return;
    // Paused normal requests are dropped: the next scan of the folder comes
    // with the next browser or change.
    if (!args.urgent && paused) return;
    ScanWorkerThread* thread = args.urgent ? urgentScanner : scanner;
    auto* work = new FileSysScanWork(*this, args.copy());
    if (!thread->addJob(work, 0)) work->destroy();
}

void FileSystemCache::rescanPath(const FNPath& path)
{
    auto* args = new ScanFileSysArgs;
    args->addLocation(new FNPath(path));
    args->recursive = true;
    args->urgent = true;
    args->forced = true;
    args->notify = true;
    args->itemsOnly = true;
    args->childFoldersOnly = false;
    submitScan(*args);
    args->releaseRef();
}

void FileSystemCache::lookup(const ScanFileSysArgs& args)
{
    if (!args.receiver) return;
    const uint32 key = args.receiver->getClientId();
    if (key == 0) return;
    FGuard guard(clientsLock);
    if (isShutDown) return;
    for (ClientEntry& entry : clients)
    {
        if (entry.key != key) continue;
        if (!entry.lookupThread) entry.lookupThread = new ScanWorkerThread("media lookup");
        if (args.cancelLookups) entry.lookupThread->cancelCurrent(true);
        cancelScansOn(scanner, args);
        auto* work = new LookupAndScanWork(*this, args.copy());
        if (!entry.lookupThread->addJobFirst(work, 0)) work->destroy();
        return;
    }
}

void FileSystemCache::cancelScansOn(ScanWorkerThread* thread, const ScanFileSysArgs& args)
{
    if (!thread) return;
    thread->visitJobs([&args](FWorkClass* job) {
        if (auto* work = dynamic_cast<ScanWorkBase*>(job); work && work->concernsAny(args) && work->getReceiver())
            work->getReceiver()->finish();
    });
}

bool FileSystemCache::finishScansMeeting(const FPath& path)
{
    auto finishMeeting = [&path](FWorkClass* job) {
        if (auto* work = dynamic_cast<ScanWorkBase*>(job); work && work->concerns(path) && work->getReceiver())
            work->getReceiver()->finish();
    };
    FGuard guard(clientsLock);
    if (isShutDown) return false;
    scanner->visitJobs(finishMeeting);
    urgentScanner->visitJobs(finishMeeting);
    for (ClientEntry& entry : clients)
        if (entry.lookupThread) entry.lookupThread->visitJobs(finishMeeting);
    return true;
}

void FileSystemCache::cancelScansFor(const FPath& path)
{
    if (finishScansMeeting(path)) pace(cancelPacing);
}

void FileSystemCache::stopScansOf(const FPath& path)
{
    if (!finishScansMeeting(path)) return;
    // A finished work stops at its next item. The threads are asked under
    // the clients lock, which keeps them, and the lock is let go between the
    // looks: a running scan may take it.
    for (;;)
    {
        {
            FGuard guard(clientsLock);
            // Shut down: its threads were joined.
            if (isShutDown || !scanner) return;
            bool running = scanner->runsWorkMeeting(path) || urgentScanner->runsWorkMeeting(path);
            for (const ClientEntry& entry : clients)
                running = running || (entry.lookupThread && entry.lookupThread->runsWorkMeeting(path));
            if (!running) return;
        }
        pace(1);
    }
}

void FileSystemCache::stopScansIn(const FPath& path)
{
    LiveCaches& live = liveCaches();
    std::lock_guard<std::mutex> guard(live.lock);
    for (FileSystemCache* cache : live.caches)
        cache->stopScansOf(path);
}

void FileSystemCache::addClient(uint32 key)
{
    {
        FGuard guard(clientsLock);
        for (const ClientEntry& entry : clients)
            if (entry.key == key) return;
        clients.push_back({key, nullptr});
    }
    if (mayRun()) setPaused(false);
}

void FileSystemCache::removeClient(uint32 key)
{
    ScanWorkerThread* thread = nullptr;
    {
        FGuard guard(clientsLock);
        for (auto it = clients.begin(); it != clients.end(); ++it)
            if (it->key == key)
            {
                thread = it->lookupThread;
                clients.erase(it);
                break;
            }
    }
    if (thread) thread->terminate();
    if (!isShutDown && !mayRun()) setPaused(true);
}

int32 FileSystemCache::countClients() const
{
    FGuard guard(clientsLock);
    return static_cast<int32>(clients.size());
}

void FileSystemCache::scheduleRescan(const FPath& path, const ScanFileSysArgs& args)
{
    if (args.retriesLeft < 1 || isShutDown) return;
    const int32 delay = rescanDelay(args.retriesLeft);
    ScanFileSysArgs* retry = args.copy();
    retry->locations.removeAll();
    retry->addLocation(path.clone());
    retry->retriesLeft = args.retriesLeft - 1;
    RescanTimer start;
    {
        FGuard guard(timersLock);
        start = rescanTimer;
    }
    // Neither is started under the timers lock: a message timer registers
    // with the idle pass, which holds its own lock while it delivers earlier
    // timers to notify, and notify takes the timers lock.
    if (start)
    {
        start(*this, delay, retry);
        return;
    }
    CmObject* timer = startMessageTimer(*this, delay, retry);
    std::vector<CmObject*> late;
    {
        FGuard guard(timersLock);
        // A scan still running while the cache shuts down: shutdown drops
        // this one after the threads have ended.
        timers.push_back(timer);
        if (isShutDown && FGuiHost::isMainThread()) late.swap(timers);
    }
    dropTimers(late);
}

bool FileSystemCache::mayRun() const
{
    RunStateReader reader;
    {
        FGuard guard(clientsLock);
        reader = runState;
    }
    if (reader && reader() == TGTransport::kRequestPlay) return false;
    if (!stopWhenClosed) return true;
    return countClients() > 0;
}

void FileSystemCache::setPaused(bool pause)
{
    FGuard guard(setupLock);
    if (isShutDown || paused == pause) return;
    paused = pause;
    if (pause)
    {
        scanner->pause();
        // The running scan goes back to the front and starts again on resume.
        scanner->cancelCurrent(false);
    }
    else
        scanner->resume();
}

void FileSystemCache::update(CmObject* sender, int32 code)
{
    if (!sender || sender != transport) return;
    if (code == kTransportDestroyed)
        shutdown();
    else
        setPaused(!mayRun());
}

bool FileSystemCache::notify(FMessage& message)
{
    if (!message.isMessage("Trigger Rescan")) return false;
    if (auto* args = dynamic_cast<ScanFileSysArgs*>(message.getObject("Scan Args"))) submitScan(*args);
    // Timers that delivered are done with.
    FGuard guard(timersLock);
    for (auto it = timers.begin(); it != timers.end();)
        if (!static_cast<UMessageTimer*>(*it)->isPending())
        {
            (*it)->releaseRef();
            it = timers.erase(it);
        }
        else
            ++it;
    return true;
}

void FileSystemCache::shutdown()
{
    {
        FGuard guard(setupLock);
        if (isShutDown) return;
        isShutDown = true;
    }
    {
        LiveCaches& live = liveCaches();
        std::lock_guard<std::mutex> guard(live.lock);
        live.caches.erase(std::remove(live.caches.begin(), live.caches.end(), this), live.caches.end());
    }
    auto dropPendingTimers = [this] {
        std::vector<CmObject*> pending;
        {
            FGuard guard(timersLock);
            pending.swap(timers);
        }
        dropTimers(pending);
    };
    dropPendingTimers();
    if (transport)
    {
        transport->removeDependent(this);
        transport = nullptr;
    }
    // Under the clients lock: cancelScansFor and lookup reach the threads
    // through it. Running work takes no lock of the cache's but the timers'.
    {
        FGuard guard(clientsLock);
        for (ClientEntry& entry : clients)
            if (entry.lookupThread) entry.lookupThread->terminate();
        clients.clear();
        scanner->terminate();
        urgentScanner->terminate();
        scanner = nullptr;
        urgentScanner = nullptr;
    }
    // What scans still running started meanwhile.
    dropPendingTimers();
}

void FileSystemCache::addObserver(CmObject* observer)
{
    if (!observer) return;
    // The face is kept without a reference: it lives as long as the observer,
    // which leaves before it goes. The scans touch no count of an observer's,
    // so that none is ever destroyed on a scan's thread.
    void* face = nullptr;
    if (observer->queryInterface(IFileSystemCacheObserver::iid, &face) != Veltraxon::kResultOk || !face)
        return;
    auto* cacheObserver = static_cast<IFileSystemCacheObserver*>(face);
    cacheObserver->release();
    FGuard guard(observersLock);
    if (std::none_of(observers.begin(), observers.end(),
                     [&](const Observer& each) { return each.object == observer; }))
        observers.push_back({observer, cacheObserver});
}

void FileSystemCache::removeObserver(CmObject* observer)
{
    // Waits for a scan that tells the observer now: the lock is held while
    // observers are told.
    FGuard guard(observersLock);
    observers.erase(std::remove_if(observers.begin(), observers.end(),
                                   [&](const Observer& each) { return each.object == observer; }),
                    observers.end());
}

void FileSystemCache::notifyCacheObservers(IMedium* medium)
{
    if (!medium) return;
    // Told under the lock, so that an observer that removed itself is never
    // told again: it may be gone once removeObserver answers. The lock is
    // re-entrant, so an observer may add or remove observers meanwhile.
    FGuard guard(observersLock);
    const std::vector<Observer> round = observers;
    for (const Observer& observer : round)
        if (std::any_of(observers.begin(), observers.end(),
                        [&](const Observer& each) { return each.object == observer.object; }))
            observer.face->onFileAdded(medium);
}

} // namespace WzMedia
