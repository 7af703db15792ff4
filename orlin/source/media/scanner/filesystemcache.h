#pragma once
// WzMedia::FileSystemCache: brings the media database in line with the
// disks. The folder scan compares one folder's entries with the rows stored
// for its children and queues inserts, updates and removals with the
// writer; the direct walk lists folders the database does not index
// (removable disks) straight to the receiver. Both report what the request's
// filter accepts to its receiver as DatabaseMedium batches and stop as soon
// as the receiver is finished.
//
// The cache also owns the scanning threads. Normal scan requests run on
// "filesystem scanner", which pauses while the project plays and, with the
// stop preference on, while no media browser is open; urgent re-scans run
// on "filesystem urgent scanner", which never pauses; each browser's
// look-ups run on a "media lookup" thread of its own.
//
// The file helpers the scans use (the medium of a path, whether a stored
// row is out of date, whether a file can be read) are filescanner.h's.

#include "media/scanner/scanfilesysargs.h"

#include "audio/files/audiofile.h"
#include "base/files/fnpath.h"
#include "base/object/cmobject.h"
#include "base/threads/flock.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

class FMessage;

namespace WzMedia
{

class MediaBase;
class MediaBaseFileInfo;
class ScanStates;
class ScanWorkerThread;

// Told of every medium whose row a scan or a commit queued for writing (the
// browser's filter panels keep their value lists with it). Called on the
// thread that queued the write, outside the cache's locks.
class IFileSystemCacheObserver : public Veltraxon::FUnknown
{
public:
    virtual void onFileAdded(IMedium* medium) = 0;

    static const Veltraxon::FUID iid;

protected:
    ~IFileSystemCacheObserver() = default;
};

// What the scanning threads' work hands paths and requests to: the cache's
// own folder scan unless a test puts another in.
class IFolderScan
{
public:
    // The item of the path alone.
    virtual void scanItem(FNPath& path, ScanFileSysArgs& args) = 0;
    // The folder's entries (and below them with `recursive`).
    virtual void scanFolder(FNPath& path, ScanFileSysArgs& args) = 0;
    // The immediate answer of a browser: stored media, then a scan.
    virtual void lookupMedia(ScanFileSysArgs& args) = 0;
    // The request's locations, each as the database knows it.
    virtual void scanPaths(ScanFileSysArgs& args) = 0;

protected:
    ~IFolderScan() = default;
};

class FileSystemCache : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::FileSystemCache, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    // A one-shot timer due after `delay` ms that submits `args` (taken over)
    // to the cache; the default sends "Trigger Rescan" through a message timer.
    using RescanTimer = std::function<void(FileSystemCache& cache, int32 delay, ScanFileSysArgs* args)>;
    // The requested run state of the transport (3 plays).
    using RunStateReader = std::function<int32()>;

    // Neither is held; both outlive the cache. Depends on the transport
    // given, else on the global one when there is one.
    FileSystemCache(MediaBase& base, ScanStates& states, CmObject* transportObject = nullptr);
    FileSystemCache(const FileSystemCache&) = delete;
    FileSystemCache& operator=(const FileSystemCache&) = delete;
    ~FileSystemCache() override;

    // The process's cache, made on first use; null once shut down or while
    // there is no media database.
    static FileSystemCache* getInstance();
    // The terminator's: releases the cache; no new one is made afterwards.
    static void releaseInstance();
    // The scan states' requester the start-up installs: a folder the user
    // includes (or forces) is scanned with everything below, on the process's
    // cache, and its writes are told to the lists that show it.
    static void requestFolderScan(const std::string& folder, bool force);

    // Another folder scan for the threads' work (not held); null: the cache's own.
    void setFolderScan(IFolderScan* scan);
    IFolderScan* getFolderScan();
    ScanStates& getScanStates() const { return states; }
    // The threads' sleeps in ms (0 in tests): after each item and folder
    // handed on, and after cancelling scans.
    void setThreadPacing(int32 itemMilliseconds, int32 cancelMilliseconds);
    int32 workItemPause() const { return itemPacing.load(); }
    void setRescanTimer(RescanTimer timer);
    void setRunStateReader(RunStateReader reader);
    // "Stop scanning folders when closing Karnbox".
    void setStopWhenClosed(bool state);

    // Queues a copy: urgent requests always; normal ones only while not paused.
    void submitScan(const ScanFileSysArgs& args);
    // The observer's re-scan of one path.
    void rescanPath(const FNPath& path);
    // A browser's look-up, in front of its earlier ones.
    void lookup(const ScanFileSysArgs& args);
    void addClient(uint32 key);
    void removeClient(uint32 key);
    int32 countClients() const;
    // Finishes the receiver of every queued or running work whose locations
    // meet the path.
    void cancelScansFor(const FPath& path);
    // A later try at a folder that could not be read, by the back-off.
    void scheduleRescan(const FPath& path, const ScanFileSysArgs& args);
    // Finishes every work of this cache whose locations meet the path and
    // returns once none of them runs (a shut-down cache has none).
    void stopScansOf(const FPath& path);
    // The same on every cache of the process: what reads a content library
    // about to be unmounted ends before its archive is closed.
    static void stopScansIn(const FPath& path);

    bool mayRun() const;
    void setPaused(bool pause);
    bool isPaused() const { return paused.load(); }
    void shutdown();

    // Transport changes re-evaluate the pause; its end shuts down.
    void update(CmObject* sender, int32 code) override;
    // "Trigger Rescan" with the request under "Scan Args".
    bool notify(FMessage& message) override;

    // The folder scan of every location, in order.
    void scanPaths(ScanFileSysArgs& request);
    // One path against its stored row: inserted when new, updated when the
    // file changed since (a file always when the request is forced: its
    // maker knows it changed); a path that cannot be read is tried again
    // later.
    void scanItem(FNPath& path, ScanFileSysArgs& request);
    // A browser's look-up: what the database holds for the locations at
    // once, then a scan of them on the client's look-up thread; removable
    // disks are walked directly.
    void lookupMedia(ScanFileSysArgs& request);
    // `depth`: levels below the location the request named. Folders more
    // than kMaxScanDepth levels below it are not entered (a listing without
    // end, a tree too deep for the database's paths), by the scan and the
    // walk alike.
    void scanFolder(const std::string& folder, ScanFileSysArgs& request, int32 depth = 0);
    // The direct walk of every location, without the database.
    void walkPaths(ScanFileSysArgs& request);
    void walkFolder(const std::string& folder, ScanFileSysArgs& request, int32 depth = 0);
    static constexpr int32 kMaxScanDepth = 128;
    // Queues the writes (changed media always notify); the receiver's being
    // finished ends the writing. Both lists are released and emptied.
    void commitMedia(IMediaReceiver* receiver, std::vector<IMedium*>& added, std::vector<IMedium*>& changed,
                     bool notify);

    // A medium with the file attributes of the path (the caller's
    // reference), or null while the program quits.
    IMedium* createMedium(const std::string& path, bool folder);
    // Whether the entry changed since its row was stored (or was renamed).
    bool needsUpdate(const std::string& path, const MediaBaseFileInfo& stored);
    bool canOpen(const std::string& path, bool folder);

    // The pauses per entry and per folder (urgent requests take shorter
    // ones); tests set them to 0.
    void setPacing(int32 entryMilliseconds, int32 folderMilliseconds);

    // Cache observers answer IFileSystemCacheObserver (one that does not is
    // not added); they are not held, and leave before they go. The removal
    // waits while a scan tells the observer.
    void addObserver(CmObject* observer);
    void removeObserver(CmObject* observer);
    // Each observer still there hears of the medium, on the caller's thread;
    // one may leave while it is told.
    void notifyCacheObservers(IMedium* medium);

private:
    // Asks every queued and running scan that reads `path` to finish; false
    // once the cache is shut down.
    bool finishScansMeeting(const FPath& path);
    struct Entry
    {
        std::string path;
        std::string name;
        bool folder;
    };
    // False when the folder cannot be listed.
    static bool listEntries(const std::string& folder, std::vector<Entry>& entries);
    void pause(int32 milliseconds, const ScanFileSysArgs& request, bool perEntry);
    // Adds a detached database medium of the medium to the batch when the
    // filter accepts it.
    static void offer(CmArray*& batch, IMedium* medium, const Entry& entry, ScanFileSysArgs& request);
    static void deliver(CmArray*& batch, IMediaReceiver* receiver);

    struct ClientEntry
    {
        uint32 key;
        ScanWorkerThread* lookupThread;
    };
    // The cache's own folder scan as the threads' work sees it.
    class OwnFolderScan : public IFolderScan
    {
    public:
        explicit OwnFolderScan(FileSystemCache& cache) : cache(cache) {}
        void scanItem(FNPath& path, ScanFileSysArgs& args) override;
        void scanFolder(FNPath& path, ScanFileSysArgs& args) override;
        void lookupMedia(ScanFileSysArgs& args) override;
        void scanPaths(ScanFileSysArgs& args) override;

    private:
        FileSystemCache& cache;
    };

    void cancelScansOn(ScanWorkerThread* thread, const ScanFileSysArgs& args);
    // A path scan of the request behind the client's look-ups.
    void queueLookupScan(const ScanFileSysArgs& request);

    // Volume kinds walked without the database.
    static constexpr int32 kVolumeRemovable = 4;
    static constexpr int32 kVolumeCompactDisc = 8;

    MediaBase& base;
    ScanStates& states;
    int32 entryPause = 2;
    int32 folderPause = 60;

    OwnFolderScan ownFolderScan{*this};
    std::atomic<IFolderScan*> folderScan{nullptr};
    std::atomic<int32> itemPacing{2};
    std::atomic<int32> cancelPacing{200};
    RescanTimer rescanTimer;
    RunStateReader runState;
    std::atomic<bool> stopWhenClosed{true};
    std::atomic<bool> paused{false};
    std::atomic<bool> isShutDown{false};
    CmObject* transport = nullptr;
    ScanWorkerThread* scanner = nullptr;
    ScanWorkerThread* urgentScanner = nullptr;
    std::vector<ClientEntry> clients;
    mutable FLock clientsLock{"FileSystemCache clients"};
    FLock setupLock{"FileSystemCache setup"};
    std::vector<CmObject*> timers; // pending re-scans, one reference each
    FLock timersLock{"FileSystemCache timers"};
    struct Observer
    {
        CmObject* object;
        IFileSystemCacheObserver* face;
    };
    std::vector<Observer> observers; // not held
    FLock observersLock{"FileSystemCache observers"};
};

} // namespace WzMedia
