#pragma once
// FNMonitor tells interested objects about changes to files and folders below
// the folders they watch.
//
// Its sources are the native file system and the platform watcher. The native
// file system posts every write, new folder, removal, rename or move it makes
// as a "PathChanged" message carrying a FileSystemChange. The platform watcher
// (platform/files/watcher.h, run on the monitor's thread) reports what any
// program changes below the folders the listeners watch, posted the same way.
// Where the watcher holds a watch for the folder of a change, the native
// notice is dropped: the kernel reports the same change, and two reports of it
// in different orders would replay a rename after what followed it. Elsewhere
// (no watch could be had) the native notices go on as before.
//
// The messenger delivers those messages here on the GUI thread. The monitor
// drops changes whose new path matches one of its ignore patterns and hands
// the others to each listener that watches a folder holding the changed path:
// once per listener, however many of its folders hold it, in the order in
// which the listeners first registered.
//
// There is one monitor, made on first use (the native file system asks for it
// with its first change). When the defaults pool runs its save hooks at the end
// of the run, the monitor is released and stays gone, so that later changes
// are no longer reported.
//
// Listeners, watched folders and ignore patterns belong to the GUI thread and
// are not locked; only the platform path entries are guarded by `lock`. The
// watcher guards its own folders and patterns.

#include "base/containers/cmarray.h"
#include "base/object/cmobject.h"
#include "base/strings/vstring.h"
#include "base/threads/flock.h"
#include "base/threads/fthread.h"

#include <atomic>

class FileSystemChange;
class FMessage;
class FNMonitor;
class FPath;

namespace Platform
{
class FileWatcher;
}

// What a monitor's listener implements. The monitor holds no reference to it:
// a listener calls FNMonitor::removeListener before it goes away.
class IFileSystemListener
{
public:
    virtual void fileSystemChanged(FileSystemChange* change) = 0;

protected:
    ~IFileSystemListener() = default;
};

// One listener with the folders it watches (each held by one reference).
class FNListenerEntry : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(FNListenerEntry, CmObject)

    explicit FNListenerEntry(IFileSystemListener* listener);
    FNListenerEntry(const FNListenerEntry&) = delete;
    FNListenerEntry& operator=(const FNListenerEntry&) = delete;
    ~FNListenerEntry() override = default;

    // An entry belongs to one monitor.
    CmObject* clone() const override { return nullptr; }

    IFileSystemListener* getListener() const { return listener; }
    CmArray& getPaths() { return paths; }

private:
    IFileSystemListener* listener;
    CmArray paths;
};

// A folder watched at the platform level, shared by its users.
class FNPathEntry : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(FNPathEntry, CmObject)

    // Takes a reference to the path; the use count starts at 1.
    explicit FNPathEntry(FPath* path);
    FNPathEntry(const FNPathEntry&) = delete;
    FNPathEntry& operator=(const FNPathEntry&) = delete;
    ~FNPathEntry() override;

    CmObject* clone() const override { return nullptr; }

    FPath* getPath() const { return path; }
    void addUse() { useCount.fetch_add(1); }
    // One use less; answers the count before.
    int32 dropUse() { return useCount.fetch_sub(1); }

    // For the platform watcher: 1 while it watches the folder.
    int32 watch = -1;
    int32 watchFlags = 0;

private:
    FPath* path;
    std::atomic<int32> useCount{1};
};

// The watcher thread: reads the platform watcher's reports until stopped.
class FNMonitorThread : public Veltraxon::FThread
{
public:
    explicit FNMonitorThread(FNMonitor* monitor);
    int32 run() override;

    FNMonitor* getMonitor() const { return monitor; }

private:
    FNMonitor* monitor;
};

class FNMonitor : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(FNMonitor, CmObject)

    static constexpr int32 kThreadRuns = 1;

    FNMonitor();
    FNMonitor(const FNMonitor&) = delete;
    FNMonitor& operator=(const FNMonitor&) = delete;
    // Stops the thread, unwatches every path entry and withdraws the messages
    // still queued for the monitor.
    ~FNMonitor() override;

    CmObject* clone() const override { return nullptr; }

    // The one monitor, made on the first call; null after shutDown.
    static FNMonitor* getMonitor();
    // Releases the monitor; from then on getMonitor answers null. Runs as a
    // save hook of the defaults pool.
    static void shutDown();
    // Ends the watcher thread of the one monitor, which stays (a later watch
    // starts it again): the process's end runs it before static destruction,
    // since the thread reports to the native file system and the messenger.
    static void endThread();

    // Appends the path to the listener's watched folders (its entry is made
    // on first use). The path is held by a reference. True.
    bool addListenerPath(IFileSystemListener* listener, FPath* path);
    // With a path, every watched folder of the listener equal to it; without,
    // all of them. A listener left without folders is forgotten. False when
    // the listener is not registered.
    bool removeListener(IFileSystemListener* listener, FPath* path = nullptr);

    // Changes whose new path matches a pattern (case not significant) reach
    // nobody. A pattern whose text is already there, ignoring case, is not
    // added again.
    void addIgnorePattern(const char16* pattern);
    // Removes the first pattern whose text equals this one, ignoring case.
    void removeIgnorePattern(const char16* pattern);
    // The pattern for a path: its full text with its wildcard characters and
    // backslashes escaped; with `includeContents` (for folders) it matches
    // everything inside the folder instead.
    static void makeIgnorePattern(FPath* path, bool includeContents, Veltraxon::String& pattern);

    // Handles "PathChanged".
    bool notify(FMessage& message) override;

    int32 getState() const { return state; }
    int32 countListeners() const { return listeners.count(); }
    int32 countPathEntries();
    // Folders watched at the kernel (roots and the folders below them).
    int32 countPlatformWatches();

    // The thread's body.
    void runWatcher();

private:
    FNListenerEntry* findEntry(IFileSystemListener* listener) const;
    // Drops one use of the platform entry of an equal path; false when there is none.
    bool unwatch(FPath* path);
    // One use more of the platform entry of an equal path, made when missing.
    void watchAtPlatform(FPath* path);
    // Whether the watcher reports changes of this path itself.
    bool isWatchedAtPlatform(FPath* path);
    void updateWatcherPatterns();
    void startThread();
    void stopThread();

    int32 state = 0;
    CmArray listeners;
    CmArray pathEntries;
    CmArray ignorePatterns;
    FNMonitorThread* thread = nullptr;
    FLock lock;
    // Made with the first platform entry.
    Platform::FileWatcher* watcher = nullptr;
};
