#pragma once
// WzMedia::ScanStates: which folders the media scanning includes, which it
// excludes, and how far scanning has got below each.
//
// A folder's state is its own entry's, or else the nearest ancestor's that
// has one (an ancestor being scanned counts as waiting), or excluded when no
// folder up to the root has one. Entries are kept sparse: a folder has one
// only where its state cannot be derived that way, so changes spread to the
// folders beside a changed one (the propagation table) and up to its
// ancestors, whose state sums up their sub-folders'. Excluded sub-folders
// only flag the sum: a folder whose sub-folders are all excluded keeps its
// own state, since its own files are still scanned.
//
// Paths compare by their exact POSIX text: on this system two folders whose
// names differ only in case are two folders.
//
// The states are read by scanner threads and changed from the GUI thread and
// the folder scan; all access goes through one re-entrant read-write lock.
// Observers are told outside the lock, one call per change batch.

#include "audio/media/pmedium.h"
#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "base/object/cmobject.h"
#include "base/threads/flock.h"
#include "base/threads/frwlock.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class FArchive;
class FMessage;
namespace Veltraxon
{
class FThread;
}

namespace WzMedia
{

// A state word: the scan state (ScanState of the media layer) in the low 8
// bits, and kScanHasExclusions: something below the folder is excluded, kept
// while the state changes among 0-3 and cleared when it becomes 4.
constexpr int32 kScanStateMask = 0xFF;
constexpr int32 kScanHasExclusions = 0x100;

// One folder's entry as observers are told of it.
// Stored as the state word, then the path as a native path object.
class PathState : public CmObject
{
    CM_DECLARE_CLASS(WzMedia::PathState, CmObject)

public:
    PathState() = default;
    PathState(const std::string& path, int32 state) : path(path), state(state) {}

    bool writeBinary(FArchive& archive) override;
    // False when the word or the path cannot be read; a path without a
    // text reads as the empty path.
    bool readBinary(FArchive& archive) override;

    // The folder's POSIX text.
    const std::string& getPath() const { return path; }
    int32 getState() const { return state; }

private:
    std::string path;
    int32 state = 0;
};

// Told of each batch of changed entries (PathState objects), outside the lock.
class IScanStateObserver
{
public:
    virtual void scanStatesChanged(const CmArray& changed) = 0;

protected:
    ~IScanStateObserver() = default;
};

class ScanStates : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(ScanStates, CmObject)

public:
    // The propagation table: the new state of a folder beside a changed one
    // from its own state (-1: no entry) and its parent's (-1: no folder up
    // to the root has an entry).
    static int32 propagate(int32 siblingState, int32 parentState);

    // The process-wide states, made on first use. After shutdown it is the
    // same object, answering every query as for an excluded folder (scanner
    // threads may still ask); null only when shutdown came before any use.
    static ScanStates* getInstance();
    // The terminator's half: saves the states, forgets every entry, and
    // from then on every query answers as for an excluded folder.
    static void shutDownInstance();

    // The settings file the states are kept in ("scannedFolders.bin").
    static constexpr const char16* kStatesFileName = u"scannedFolders";
    // The least time between two saves made while the program runs.
    static constexpr int64 kSaveSpacing = 30000;

    // What includeFolder asks of the scanner: a recursive, notifying scan of
    // the folder, forced when asked. Null: nothing is asked.
    using ScanRequester = void (*)(const std::string& folder, bool force);
    static ScanRequester setScanRequester(ScanRequester requester);

    // `withSystemRoots` fills the excluded roots (the media database's files,
    // then the system folders and the kernel's pseudo file systems).
    explicit ScanStates(bool withSystemRoots = true);
    ScanStates(const ScanStates&) = delete;
    ScanStates& operator=(const ScanStates&) = delete;
    ~ScanStates() override;
    CmObject* clone() const override { return nullptr; }

    // The folder's state (4 after shutdown); `hasExclusions` gets bit 0x100
    // of the folder's own entry only.
    int32 getState(const std::string& path, bool* hasExclusions = nullptr);
    bool isIncluded(const std::string& path) { return getState(path) != kScanExcluded; }
    // Whether a scan may enter the path: not an excluded root or inside one
    // (with `exactOnly`, not equal to one), and visible unless it lies in a
    // folder added with addHiddenAllowed. A path that does not exist is
    // accepted.
    bool accept(const std::string& path, bool exactOnly = false);
    // The state of a set of folders taken together.
    int32 summaryState(const std::vector<std::string>& paths);

    void includeFolder(const std::string& path, bool forceScan);
    void excludeFolder(const std::string& path, bool removeFromDatabase);
    void resetFolder(const std::string& path, bool removeFromDatabase, bool addEntry);
    void setPathState(const std::string& path, int32 state, bool updateAncestors, bool updateFromPath);

    void addObserver(IScanStateObserver* observer);
    void removeObserver(IScanStateObserver* observer);
    void addExcludedRoot(const std::string& path, bool isFolder = true);
    void addHiddenAllowed(const std::string& path);

    bool isDirty();
    bool isShutDown() const { return shutDown; }
    // Whether the states file could not be read at start-up.
    bool hasNoStoredStates() const { return noStoredStates; }

    // The process-wide instance's start: drops the states file when the
    // media database was made anew (its states would describe other
    // contents), reads the file, and becomes an idle client so that changes
    // are saved. Shutdown then saves once more.
    void startUp(bool databaseWasCreated);
    // Writes the states file now; false when it could not be written.
    bool save();
    // The idle step: when dirty, no save running and `now` (milliseconds)
    // has reached the next save time, starts the saver thread.
    void saveWhenDue(int64 now);
    bool isSaving() const { return saving.load(); }
    // Waits for a running saver thread.
    void waitForSaver();
    bool notify(FMessage& message) override;

    // The states array as it is stored: replaces the entries (entries
    // without a path are dropped). False when the data cannot be read.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    // The entries as they stand (path → state word), for tests and saving.
    std::map<std::string, int32> getEntries();

    // Forgets every entry and root; afterwards queries answer excluded.
    void shutDownStates();

private:
    // `startUp` without becoming an idle client.
    void loadStates(bool databaseWasCreated);
    using Changes = std::vector<std::pair<std::string, int32>>;

    int32 stateLocked(const std::string& path, bool* found) const;
    bool hasEntry(const std::string& path) const { return entries.count(path) != 0; }
    void setEntry(const std::string& path, int32 state, Changes& changes);
    void deriveSiblings(const std::string& folder, Changes& changes);
    void recompute(std::string folder, Changes& changes);
    void reinclude(const std::string& folder, Changes& changes);
    void removeBelow(const std::string& folder, bool keepExcluded, bool includingFolder);
    void tell(const Changes& changes);

    FRwLock statesLock{"scan states"};
    std::map<std::string, int32> entries;
    struct Root
    {
        std::string path;
        bool isFolder;
    };
    std::vector<Root> excludedRoots;
    std::vector<std::string> hiddenAllowed;
    FLock observersLock;
    std::vector<IScanStateObserver*> observers;
    bool dirty = false;
    bool shutDown = false;
    bool noStoredStates = false;
    // Set by startUp: only then does shutdown save and leave the idle list.
    bool started = false;

    // One saver at a time; the next is started only once this one ended.
    std::mutex saverMutex;
    std::unique_ptr<Veltraxon::FThread> saver;
    std::atomic<bool> saving{false};
    int64 nextSave = 0;
    // Saves are written one at a time (saver thread and shutdown).
    std::mutex fileMutex;
};

} // namespace WzMedia
