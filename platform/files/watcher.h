#pragma once
// Changes made on disk by any program, below the folders a caller watches.
//
// Each watched root and every folder below it gets one inotify watch; folders
// that appear later (made, or moved in) are watched as they appear, and a
// folder moved within the tree keeps its watches under its new path. What a
// new folder already holds when its watch is in place is reported as written. What the
// kernel reports becomes three kinds of change:
//   1 written or added: a file closed after writing, an entry made, or its
//     attributes (dates, permissions) changed;
//   2 removed: an entry deleted, or moved away out of every watched folder
//     (a watched root moved away too: its folders are no longer watched);
//   4 moved: a pair of halves of one rename with the same cookie, carrying the
//     new and the old path; a half whose partner never comes counts as 2 (the
//     source) or 1 (the target).
// When the kernel's queue overflows, changes were lost: every root is then
// reported as written (kind 1), which asks its listeners to look at the whole
// folder again, and the trees are walked again for folders missed meanwhile.
//
// Changes whose path (for a move, the new path) matches an ignore pattern are
// dropped; patterns are fnmatch texts compared without regard to case.
//
// `run` reads the kernel's reports on the caller's thread until `stop`; the
// roots and patterns may be changed from other threads meanwhile.

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct inotify_event;

namespace Platform
{

struct WatchedChange
{
    enum Kind
    {
        kWritten = 1,
        kRemoved = 2,
        kMoved = 4
    };
    int kind = 0;
    // The changed entry; for a move, where it is now.
    std::string path;
    // For a move, where it was.
    std::string oldPath;
    bool isFolder = false;
};

class FileWatcher
{
public:
    using Deliver = std::function<void(const WatchedChange&)>;

    FileWatcher();
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // False when the kernel gave no inotify instance.
    bool isOpen() const { return inotifyFd >= 0; }

    // Watches the folder and every folder below it. A root added again gains a
    // use. False when the folder cannot be watched (missing, or no watches
    // left); folders below that cannot be watched are skipped.
    bool addRoot(const std::string& root);
    // One use less; the last one unwatches the folders that no other root holds.
    void removeRoot(const std::string& root);
    int countRoots() const;
    // The number of folders watched at the kernel.
    int countWatches() const;
    bool isWatched(const std::string& folder) const;

    void setIgnorePatterns(std::vector<std::string> patterns);
    bool isIgnored(const std::string& path) const;

    // Hands each change to `deliver` until stop is called; answers at once
    // when stop was called since the last resume.
    void run(const Deliver& deliver);
    void stop();
    // Lets the next run read again after a stop.
    void resume();

    // How long the first half of a rename waits for its partner.
    static constexpr int kPairingMilliseconds = 50;

private:
    struct PendingMove
    {
        unsigned cookie = 0;
        std::string path;
        bool isFolder = false;
        bool active = false;
    };

    // With `deliver`, each entry found is reported as written.
    void addTree(const std::string& root, const Deliver* deliver);
    bool addWatch(const std::string& folder);
    void moveWatches(const std::string& from, const std::string& to);
    void dropWatches(const std::string& folder);
    void dropWatchesLocked(const std::string& folder, bool keepOtherRoots);
    bool isRootLocked(const std::string& folder) const;
    void handle(const ::inotify_event& event, const Deliver& deliver);
    void flushPending(const Deliver& deliver);
    void overflow(const Deliver& deliver);
    void send(const WatchedChange& change, const Deliver& deliver) const;

    int inotifyFd = -1;
    int wakeFd = -1;
    std::atomic<bool> stopping{false};

    mutable std::mutex mutex;
    std::map<std::string, int> roots;   // root → uses
    std::map<int, std::string> folders; // watch → folder
    std::map<std::string, int> watches; // folder → watch
    std::vector<std::string> ignorePatterns;

    PendingMove pending; // the watcher thread's own
};

} // namespace Platform
