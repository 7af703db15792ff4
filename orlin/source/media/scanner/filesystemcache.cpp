#include "media/scanner/filesystemcache.h"

#include "media/database/databasemedium.h"
#include "media/database/mediabase.h"
#include "media/scanner/scanstates.h"

#include "audio/media/mediafilter.h"
#include "audio/media/pattributes.h"
#include "audio/media/pmedium.h"
#include "base/strings/vstring.h"
#include "base/threads/fthread.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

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

FileSystemCache::FileSystemCache(MediaBase& base, ScanStates& states) : base(base), states(states) {}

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
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return nullptr;
    auto* attributes = new PAttributes;
    FNPath* file = cacheMakePath(path, folder);
    attributes->setAttribute("FilePath", Variant(static_cast<Veltraxon::FUnknown*>(file)), kWriteProtected | kFileAttribute);
    Veltraxon::String name;
    name.fromUtf8(std::filesystem::path(path).filename().string().c_str());
    name.toWideString();
    attributes->setAttribute("FileName", Variant(name.text16()), kFileAttribute);
    // Dates are unsigned 32-bit seconds.
    attributes->setAttribute("FileDModified", Variant(static_cast<int64>(static_cast<uint32>(info.st_mtime))),
                             kWriteProtected | kFileAttribute);
    if (folder)
        attributes->setAttribute("MediaType", Variant(u"Folder"), kWriteProtected | kFileAttribute);
    else
        attributes->setAttribute("FileSize", Variant(static_cast<int64>(info.st_size)), kWriteProtected | kFileAttribute);
    auto* medium = new ScannedMedium(attributes);
    attributes->release();
    return medium;
}

bool FileSystemCache::needsUpdate(const std::string& path, int64 storedModified)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return true;
    return static_cast<int64>(static_cast<uint32>(info.st_mtime)) != storedModified;
}

bool FileSystemCache::canOpen(const std::string& path)
{
    return ::access(path.c_str(), R_OK) == 0;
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
        if (!stop) base.insert(medium, notify);
        medium->release();
    }
    for (IMedium* medium : changed)
    {
        stop = stop || cacheStopped(receiver);
        // A changed file is news to every list that shows it.
        if (!stop) base.update(medium, true);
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

void FileSystemCache::scanFolder(const std::string& folderText, ScanFileSysArgs& request)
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

    struct Known
    {
        std::string path;
        int64 modified;
    };
    std::vector<Known> known;
    {
        CmArray children(0, 16);
        children.ownership = 1;
        FNPath where = FNPath::fromNative(folder, FPath::kFolder);
        base.listChildren(where, children);
        for (int32 i = 0; i < children.count(); ++i)
        {
            auto* child = static_cast<MediaBaseFileInfo*>(children.at(i));
            known.push_back({cacheNative(child->path), child->modified});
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
                below.push_back(entry.path);
            else if (allDone)
            {
                const int32 sub = states.getState(entry.path) & kScanStateMask;
                allDone = sub == kScanComplete || sub == kScanExcluded;
            }
        }
        pause(entryPause, request, true);
        if (!row)
        {
            if (canOpen(entry.path))
            {
                if (IMedium* medium = createMedium(entry.path, entry.folder))
                {
                    added.push_back(medium);
                    if (receiver && !receiver->isFinished() && !receiver->isDone())
                        offer(batch, medium, entry, request);
                }
            }
            else
                scheduleRescan(entry.path);
        }
        else if (needsUpdate(entry.path, row->modified))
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
            scanFolder(sub, request);
        }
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

void FileSystemCache::walkFolder(const std::string& folderText, ScanFileSysArgs& request)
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
            if (request.recursive) below.push_back(entry.path);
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
        walkFolder(sub, request);
    }
}

} // namespace WzMedia
