/*
 * Keeps a map from folders to words, each a scan state with a flag for exclusions below; a folder
 * without an entry takes its state from the nearest ancestor that has one. The calls that include,
 * exclude, reset or mark a folder change the map under the write lock, gather what changed, and
 * tell the observers once that lock is released. Changes mark the map dirty, and the idle pass
 * lets a short-lived thread save it. Shutting down saves once more and then empties the map, after
 * which folders read as excluded.
 */
#include "media/scanner/scanstates.h"

#include "base/archive/farchive.h"
#include "base/archive/fnewarchive.h"
#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/streams/fstream.h"
#include "base/threads/fthread.h"
#include "base/threads/fthreadstop.h"
#include "gui/controller/ucontroller.h"
#include "media/database/mediabase.h"
#include "media/scanner/libraryfolders.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>

namespace WzMedia
{

namespace
{

// Folders that are no media and whose walk would never end or never help.
constexpr const char* kSystemRoots[] = {"/var", "/usr",  "/tmp", "/automount", "/System", "/bin",
                                        "/etc", "/proc", "/sys", "/dev",       "/run"};

std::mutex scanStatesMutex;
ScanStates* theScanStates = nullptr;
bool scanStatesShutDown = false;
std::atomic<ScanStates::ScanRequester> scanRequester{nullptr};

// "" for the root.
std::string parentFolder(const std::string& path)
{
    // Both forms end in "", which ends the loops that climb through the ancestors: "/a/b" gives
    // "/a", then "/", then "".
    if (isLibraryLocation(path)) return libraryParentFolder(path);
    if (path.size() <= 1) return std::string();
    const size_t separator = path.find_last_of('/');
    if (separator == std::string::npos) return std::string();
    return separator == 0 ? std::string("/") : path.substr(0, separator);
}

bool isInsideOrEqual(const std::string& path, const std::string& folder)
{
    if (path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
    // A common prefix is not enough: "/music2" starts with "/music", but its character at index 6
    // is "2" and not a slash. The root is a case of its own, as its text already ends in the
    // slash.
    return path.size() == folder.size() || folder == "/" || path[folder.size()] == '/';
}

// The map's keys have this form; with "/m/" and "/m" both in use, one folder would have two
// entries. The root keeps its single slash.
std::string normalFolder(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The folder's sub-folders on disk, in name order; links are not followed.
std::vector<std::string> subFolders(const std::string& folder)
{
    std::vector<std::string> result;
    if (isLibraryLocation(folder))
    {
        std::vector<LibraryEntry> entries;
        listLibraryFolder(folder, entries);
        for (const LibraryEntry& entry : entries)
            if (entry.folder) result.push_back(entry.path);
        return result;
    }
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        if (it->is_directory(error) && !it->is_symlink(error))
            result.push_back(normalFolder(it->path().string()));
    }
    std::sort(result.begin(), result.end());
    return result;
}

bool isFolderOnDisk(const std::string& path)
{
    if (isLibraryLocation(path)) return libraryFolderExists(path);
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A disk path or a folder of a mounted library.
bool isStatePath(const std::string& path)
{
    return !path.empty() && (path[0] == '/' || isLibraryLocation(path));
}

// Saves the states once on its own thread, so that the write never holds up
// the GUI thread's idle pass.
class ScanStatesSaverThread : public Veltraxon::FThread
{
public:
    explicit ScanStatesSaverThread(ScanStates& states) : FThread("ScanStatesSaverThread"), states(states)
    {
        setPriority(0);
    }
    int32 run() override
    {
        states.save();
        return 0;
    }

private:
    ScanStates& states;
};

} // namespace

CM_IMPLEMENT_CLASS(WzMedia::PathState, CmObject, 1);

bool PathState::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !stream->writeInt32(state)) return false;
    // The archive keeps a reference on what it wrote until it ends.
    auto* native = new FNPath(FNPath::fromNative(path, FNPath::kFolder));
    const bool written = archive.writeObject(native);
    native->releaseRef();
    return written && archive.getError() == 0;
}

bool PathState::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !stream->readInt32(state)) return false;
    path.clear();
    CmObject* object = archive.readObject("FNPath");
    if (!object) return archive.getError() == 0;
    // Only what the states hold and writeBinary gives back as it is: a
    // folder on disk or in a library, whose text survives the path record
    // (a backslash or bytes that are no text would come back as another
    // entry).
    std::string text;
    if (static_cast<FNPath*>(object)->toNative(text))
    {
        text = normalFolder(text);
        std::string written;
        if (isStatePath(text) && FNPath::fromNative(text, FNPath::kFolder).toNative(written) &&
            normalFolder(written) == text)
            path = text;
    }
    object->releaseRef();
    return archive.getError() == 0;
}

QUIVRA_SEAM(scanStatesRequesterSeam, "ScanStates::setScanRequester", "orlin_media");

int32 ScanStates::propagate(int32 sibling, int32 parent)
{
    // Rows: no entry, 0..4; columns: no state, 0..4. -1 stands for 0.
    static constexpr int32 kTable[6][6] = {
        {4, 0, 0, 2, 0, 4},    {-1, 0, 0, -1, 0, -1},  {-1, -1, 1, -1, 0, -1},
        {-1, -1, 2, 2, 2, -1}, {-1, -1, 3, -1, 3, -1}, {4, 4, 4, 4, 4, -1},
    };
    // An index is the value plus one, or 0 for a value outside 0..4. Sibling -1 under parent 4
    // reads row 0, column 5 and gives 4; sibling 0 under parent 2 reads row 1, column 3, finds -1
    // and gives 0.
    const int32 row = sibling < 0 || sibling > 4 ? 0 : sibling + 1;
    const int32 column = parent < 0 || parent > 4 ? 0 : parent + 1;
    const int32 result = kTable[row][column];
    return result < 0 ? 0 : result;
}

ScanStates* ScanStates::getInstance()
{
    ScanStates* made = nullptr;
    {
        std::lock_guard<std::mutex> guard(scanStatesMutex);
        // Once shut down, this answers with the instance made earlier, or null when there was
        // none.
        if (theScanStates || scanStatesShutDown) return theScanStates;
        made = theScanStates = new ScanStates(true);
        MediaBase* base = MediaBase::instance();
        made->loadStates(base && base->wasCreated());
    }
    // Outside the lock: the idle pass holds the controller's lock while its
    // clients ask for this instance.
    UController::instance().addIdleClient(made);
    return made;
}

void ScanStates::shutDownInstance()
{
    ScanStates* states = nullptr;
    {
        std::lock_guard<std::mutex> guard(scanStatesMutex);
        scanStatesShutDown = true;
        states = theScanStates;
    }
    // The instance stays until the process ends: scanner threads may still
    // ask it, and it answers them as for excluded folders.
    if (states) states->shutDownStates();
}

ScanStates::ScanRequester ScanStates::setScanRequester(ScanRequester requester)
{
    scanStatesRequesterSeam.setInstalled(requester != nullptr);
    return scanRequester.exchange(requester);
}

ScanStates::ScanStates(bool withSystemRoots)
{
    if (!withSystemRoots) return;
    std::string database;
    if (MediaBase::defaultPath().toNative(database) && !database.empty())
    {
        // Both are files, matched by their exact path, and accept refuses them even inside an
        // allowed folder. The system roots cover everything below them but give way to
        // addHiddenAllowed.
        addExcludedRoot(database, false);
        addExcludedRoot(database + "-journal", false);
    }
    for (const char* root : kSystemRoots)
        addExcludedRoot(root, true);
}

ScanStates::~ScanStates()
{
    waitForSaver();
}

void ScanStates::startUp(bool databaseWasCreated)
{
    loadStates(databaseWasCreated);
    UController::instance().addIdleClient(this);
}

void ScanStates::loadStates(bool databaseWasCreated)
{
    // The stored states tell which folders were scanned into the database. Kept beside a newly
    // made one, they would call folders complete whose media it does not hold.
    if (databaseWasCreated) FNewArchive::removeFile(kStatesFileName);
    noStoredStates = !FNewArchive::loadFile(kStatesFileName, this);
    started = true;
}

bool ScanStates::save()
{
    // The saver thread and shutDownStates can both come here; the mutex keeps their writes to the
    // one file apart. The saving mark goes even when the write failed, or no later save would
    // start.
    std::lock_guard<std::mutex> guard(fileMutex);
    const bool saved = FNewArchive::saveFile(kStatesFileName, this);
    saving = false;
    return saved;
}

void ScanStates::waitForSaver()
{
    std::unique_ptr<Veltraxon::FThread> running;
    {
        std::lock_guard<std::mutex> guard(saverMutex);
        running = std::move(saver);
    }
    if (running) running->join();
}

void ScanStates::saveWhenDue(int64 now)
{
    std::lock_guard<std::mutex> guard(saverMutex);
    if (saving || now < nextSave) return;
    statesLock.lockWrite();
    const bool due = dirty && !shutDown;
    // Cleared before the thread copies the map: a change made during the write sets it again and
    // is saved in a later round. Cleared afterwards, the mark of such a change would be lost.
    if (due) dirty = false;
    statesLock.unlockWrite();
    if (!due) return;
    // The last saver has ended (saving is clear); its record goes first.
    if (saver) saver->join();
    // Set before the thread starts, since save clears it at its end; set later, it could stay on
    // after a quick save and block the following ones.
    saving = true;
    nextSave = now + kSaveSpacing;
    saver = std::make_unique<ScanStatesSaverThread>(*this);
    saver->start();
}

bool ScanStates::notify(FMessage& message)
{
    if (!message.isMessage("Idle")) return false;
    saveWhenDue(FGuiHost::getSystemTime());
    return true;
}

bool ScanStates::writeBinary(FArchive& archive)
{
    // The map is copied under the read lock and written without it, so that slow file access does
    // not keep other threads waiting for the states.
    CmArray states(0, 10);
    states.ownership = 1;
    statesLock.lockRead();
    for (const auto& [path, word] : entries)
        states.add(new PathState(path, word));
    statesLock.unlockRead();
    return states.writeBinary(archive) && archive.getError() == 0;
}

bool ScanStates::readBinary(FArchive& archive)
{
    // What is read is owned or shared as the stored mode says; either way
    // the array releases it.
    CmArray states(0, 10);
    if (!states.readBinary(archive) || archive.getError() != 0) return false;
    // Gathered apart and put in place in one step: a failed read leaves the present entries as
    // they were. Of two records for one path the later one counts.
    std::map<std::string, int32> read;
    for (int32 i = 0; i < states.count(); ++i)
    {
        CmObject* object = states.at(i);
        if (!object || !object->isA("WzMedia::PathState")) continue;
        auto* state = static_cast<PathState*>(object);
        if (state->getPath().empty()) continue;
        read[state->getPath()] = state->getState();
    }
    statesLock.lockWrite();
    if (!shutDown) entries = std::move(read);
    statesLock.unlockWrite();
    return true;
}

// The caller holds statesLock. The folder's own entry decides, then the nearest ancestor's, then
// kScanExcluded, so a place nobody included is not scanned. With a single entry saying that "/m"
// is complete, "/m/a/b" finds nothing for itself or "/m/a" and takes complete from "/m". The found
// flag tells an exclusion that comes from an entry from the one that stands for no entry at all.
int32 ScanStates::stateLocked(const std::string& path, bool* found) const
{
    if (found) *found = false;
    auto own = entries.find(path);
    if (own != entries.end())
    {
        if (found) *found = true;
        return own->second & kScanStateMask;
    }
    for (std::string folder = parentFolder(path); !folder.empty(); folder = parentFolder(folder))
    {
        auto entry = entries.find(folder);
        if (entry == entries.end()) continue;
        if (found) *found = true;
        const int32 state = entry->second & kScanStateMask;
        // A scan running on an ancestor says nothing yet about a folder below it, so that one
        // counts as not scanned.
        return state == kScanRunning ? kScanNone : state;
    }
    return kScanExcluded;
}

int32 ScanStates::getState(const std::string& pathText, bool* hasExclusions)
{
    if (hasExclusions) *hasExclusions = false;
    const std::string path = normalFolder(pathText);
    statesLock.lockRead();
    int32 state = kScanExcluded;
    if (!shutDown)
    {
        state = stateLocked(path, nullptr);
        auto own = entries.find(path);
        if (hasExclusions && own != entries.end()) *hasExclusions = (own->second & kScanHasExclusions) != 0;
    }
    statesLock.unlockRead();
    return state;
}

// Decides by the path itself, whatever its scan state: the excluded roots first, then hidden
// names. With exactOnly a system root refuses itself but not what lies below it.
bool ScanStates::accept(const std::string& pathText, bool exactOnly)
{
    const std::string path = normalFolder(pathText);
    statesLock.lockRead();
    bool accepted = !shutDown;
    bool inSystemFolder = false;
    for (const Root& root : excludedRoots)
    {
        if (!accepted) break;
        if (exactOnly || !root.isFolder ? path == root.path : isInsideOrEqual(path, root.path))
        {
            if (root.isFolder)
                inSystemFolder = true;
            else
                accepted = false;
        }
    }
    const std::vector<std::string> allowed = hiddenAllowed;
    statesLock.unlockRead();
    if (!accepted) return false;
    // The content libraries are scanned wherever they lie: an installed
    // program keeps its factory content below "/usr".
    if (inSystemFolder && std::none_of(allowed.begin(), allowed.end(), [&](const std::string& folder)
                                       { return isInsideOrEqual(path, folder); }))
        return false;

    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return true;
    const size_t separator = path.find_last_of('/');
    // The last name alone is tested. For "/" the comparison starts at the end of the text, which
    // is allowed and finds no dot.
    const bool visible = separator == std::string::npos || path.compare(separator + 1, 1, ".") != 0;
    if (visible) return true;
    for (const std::string& folder : allowed)
        if (isInsideOrEqual(path, folder)) return true;
    return false;
}

// A running folder outweighs the rest, and excluded ones do not count beside others: complete with
// excluded gives complete, none with complete gives partial. An empty group reads as excluded.
int32 ScanStates::summaryState(const std::vector<std::string>& paths)
{
    bool counts[5] = {};
    for (const std::string& path : paths)
        counts[getState(path)] = true;
    if (counts[kScanRunning]) return kScanRunning;
    if (counts[kScanNone] && !counts[kScanComplete] && !counts[kScanPartial]) return kScanNone;
    if (counts[kScanComplete] && !counts[kScanPartial] && !counts[kScanNone]) return kScanComplete;
    if (!counts[kScanNone] && !counts[kScanComplete] && !counts[kScanPartial]) return kScanExcluded;
    return kScanPartial;
}

// The caller holds the write lock. The exclusions flag survives a change of state, as the
// exclusions below are still there, but an excluded folder has no use for it. An unchanged word
// adds nothing to the changes, so observers do not hear of it.
void ScanStates::setEntry(const std::string& path, int32 state, Changes& changes)
{
    auto entry = entries.find(path);
    const int32 kept =
        entry != entries.end() && state != kScanExcluded ? (entry->second & kScanHasExclusions) : 0;
    const int32 word = (state & kScanStateMask) | kept;
    if (entry != entries.end() && entry->second == word) return;
    entries[path] = word;
    changes.emplace_back(path, word);
}

// Gives the folders beside this one entries of their own, worked out from the parent's state as it
// is now. Callers do this before recompute changes the parent; otherwise folders that had only
// inherited their state could take on the new one. As propagate does not return -1, a sibling
// without an entry ends up with one.
void ScanStates::deriveSiblings(const std::string& folder, Changes& changes)
{
    const std::string parent = parentFolder(folder);
    if (parent.empty()) return;
    bool parentFound = false;
    const int32 parentState = stateLocked(parent, &parentFound);
    for (const std::string& sibling : subFolders(parent))
    {
        if (sibling == folder) continue;
        auto entry = entries.find(sibling);
        const int32 own = entry == entries.end() ? -1 : (entry->second & kScanStateMask);
        const int32 result = propagate(own, parentFound ? parentState : -1);
        if (result != own) setEntry(sibling, result, changes);
    }
}

// Climbs from the folder towards the root, deriving each folder's word from those of its
// sub-folders, and stops where a word comes out unchanged or there are no sub-folders. With /m/a
// complete and /m/b excluded, /m becomes complete with the exclusions flag; the entry of /m/a is
// then dropped, because /m gives the same answer, and that of /m/b stays. With /m/a complete and
// /m/b not scanned, /m is partial and both entries remain.
void ScanStates::recompute(std::string folder, Changes& changes)
{
    for (; !folder.empty(); folder = parentFolder(folder))
    {
        const std::vector<std::string> subs = subFolders(folder);
        if (subs.empty()) return;
        const int32 folderState = stateLocked(folder, nullptr);
        bool seen[5] = {};
        bool flagged = false;
        for (const std::string& sub : subs)
        {
            auto entry = entries.find(sub);
            int32 word = 0;
            if (entry != entries.end())
            {
                word = entry->second;
            }
            else
            {
                // Written out so that sub-folders without an entry keep what they inherited when
                // the folder's own word changes. A folder that is running or partial says nothing
                // certain about them, so they count as not scanned. These additions are not
                // reported as changes.
                word = folderState == kScanComplete   ? kScanComplete
                       : folderState == kScanExcluded ? kScanExcluded
                                                      : kScanNone;
                entries[sub] = word;
            }
            seen[word & kScanStateMask] = true;
            if (word & kScanHasExclusions) flagged = true;
        }
        int32 state = kScanPartial;
        if (seen[kScanRunning])
            state = kScanRunning;
        else if (seen[kScanNone] && !seen[kScanComplete] && !seen[kScanPartial])
            state = kScanNone;
        else if (seen[kScanComplete] && !seen[kScanNone] && !seen[kScanPartial])
            state = kScanComplete;
        else if (!seen[kScanNone] && !seen[kScanRunning] && !seen[kScanComplete] && !seen[kScanPartial])
            // Every sub-folder excluded: the folder keeps its own state, since
            // its own files and what comes into it later are still scanned.
            state = folderState;
        int32 word = state;
        if (state < kScanExcluded && (seen[kScanExcluded] || flagged)) word |= kScanHasExclusions;

        // Entries the folder's own state now gives are redundant.
        if (state == kScanNone || state == kScanComplete || state == kScanExcluded)
        {
            for (const std::string& sub : subs)
            {
                auto entry = entries.find(sub);
                if (entry == entries.end()) continue;
                // Exclusions, and the flags that lead down to them, cannot be had from the parent
                // and stay. Below an excluded folder everything inherits the exclusion, so no
                // entry is needed.
                const bool kept =
                    state != kScanExcluded && ((entry->second & kScanStateMask) == kScanExcluded ||
                                               (entry->second & kScanHasExclusions));
                if (!kept) entries.erase(entry);
            }
        }
        auto own = entries.find(folder);
        if (own != entries.end() && own->second == word) return;
        entries[folder] = word;
        changes.emplace_back(folder, word);
    }
}

// Undoes the exclusions below a folder. It goes down only where the flag says there is one, and
// clears that flag on the way back up. The folder's own flag is left to the recompute that follows
// in includeFolder.
void ScanStates::reinclude(const std::string& folder, Changes& changes)
{
    const int32 folderState = stateLocked(folder, nullptr);
    for (const std::string& sub : subFolders(folder))
    {
        auto entry = entries.find(sub);
        if (entry == entries.end())
        {
            setEntry(sub, folderState == kScanComplete ? kScanComplete : kScanNone, changes);
            continue;
        }
        if ((entry->second & kScanStateMask) == kScanExcluded)
        {
            entry->second = (entry->second & kScanHasExclusions) | kScanNone;
            changes.emplace_back(sub, entry->second);
        }
        if (entry->second & kScanHasExclusions)
        {
            reinclude(sub, changes);
            entries[sub] &= ~kScanHasExclusions;
            changes.emplace_back(sub, entries[sub]);
        }
    }
}

// The caller holds the write lock. The whole map is walked, because a subtree is not one run of
// keys: "/m/a-b" sorts between "/m/a" and "/m/a/x". keepExcluded spares exclusions below the
// folder but not the folder's own entry.
void ScanStates::removeBelow(const std::string& folder, bool keepExcluded, bool includingFolder)
{
    for (auto it = entries.begin(); it != entries.end();)
    {
        const bool inside = isInsideOrEqual(it->first, folder) && (includingFolder || it->first != folder);
        const bool kept =
            keepExcluded && it->first != folder &&
            ((it->second & kScanStateMask) == kScanExcluded || (it->second & kScanHasExclusions));
        if (inside && !kept)
            it = entries.erase(it);
        else
            ++it;
    }
}

// With /m excluded and no entry below it, including /m/a/b passes /m/a and stops at /m. The
// folders beside /m/a and /m/a/b get excluded entries and /m/a/b becomes not scanned; recompute
// then turns /m/a and /m into not scanned with the exclusions flag, and drops the entry of /m/a/b
// as its parent now covers it. A folder already covered by an included ancestor changes nothing,
// but its scan is still requested.
void ScanStates::includeFolder(const std::string& pathText, bool forceScan)
{
    const std::string path = normalFolder(pathText);
    if (!isStatePath(path) || !isFolderOnDisk(path)) return;
    Changes changes;
    statesLock.lockWrite();
    if (shutDown)
    {
        statesLock.unlockWrite();
        return;
    }
    auto own = entries.find(path);
    if (own != entries.end())
    {
        const int32 state = own->second & kScanStateMask;
        if (state == kScanExcluded)
        {
            setEntry(path, kScanNone, changes);
            deriveSiblings(path, changes);
            recompute(parentFolder(path), changes);
        }
        else if (own->second & kScanHasExclusions)
        {
            reinclude(path, changes);
            recompute(path, changes);
        }
    }
    else
    {
        std::vector<std::string> passed;
        std::string ancestor = parentFolder(path);
        while (!ancestor.empty() && !hasEntry(ancestor))
        {
            passed.push_back(ancestor);
            ancestor = parentFolder(ancestor);
        }
        bool add = ancestor.empty();
        if (!add && (entries[ancestor] & kScanStateMask) == kScanExcluded)
        {
            // The folders beside the way down stay excluded by entries of their own.
            deriveSiblings(ancestor, changes);
            for (auto it = passed.rbegin(); it != passed.rend(); ++it)
                deriveSiblings(*it, changes);
            add = true;
        }
        if (add)
        {
            setEntry(path, kScanNone, changes);
            deriveSiblings(path, changes);
            recompute(parentFolder(path), changes);
        }
    }
    if (!changes.empty()) dirty = true;
    statesLock.unlockWrite();
    tell(changes);
    // Asked without the lock, so that the requester is free to use the states. Loaded once, so
    // that the pointer tested is the one called.
    if (ScanRequester requester = scanRequester.load()) requester(path, forceScan);
}

void ScanStates::excludeFolder(const std::string& pathText, bool removeFromDatabase)
{
    const std::string path = normalFolder(pathText);
    if (!isStatePath(path)) return;
    Changes changes;
    statesLock.lockWrite();
    if (shutDown)
    {
        statesLock.unlockWrite();
        return;
    }
    // Entries below would win over the inherited exclusion and keep their folders in the scan, so
    // they go too.
    removeBelow(path, false, true);
    deriveSiblings(path, changes);
    setEntry(path, kScanExcluded, changes);
    recompute(parentFolder(path), changes);
    dirty = true;
    statesLock.unlockWrite();
    tell(changes);
    if (removeFromDatabase)
    {
        if (MediaBase* base = MediaBase::instance())
        {
            FNPath folder = FNPath::fromNative(path, FPath::kFolder);
            base->remove(&folder, true);
        }
    }
}

// Forgets what was scanned here but keeps the exclusions below. Without addEntry the folder falls
// back to what its ancestors give. The ancestors' words are not worked out again.
void ScanStates::resetFolder(const std::string& pathText, bool removeFromDatabase, bool addEntry)
{
    const std::string path = normalFolder(pathText);
    if (!isStatePath(path)) return;
    Changes changes;
    statesLock.lockWrite();
    if (shutDown)
    {
        statesLock.unlockWrite();
        return;
    }
    removeBelow(path, true, true);
    if (addEntry) setEntry(path, kScanNone, changes);
    deriveSiblings(path, changes);
    dirty = true;
    statesLock.unlockWrite();
    if (removeFromDatabase)
    {
        if (MediaBase* base = MediaBase::instance())
        {
            FNPath folder = FNPath::fromNative(path, FPath::kFolder);
            base->remove(&folder, false);
        }
    }
    tell(changes);
}

void ScanStates::setPathState(const std::string& pathText, int32 state, bool updateAncestors,
                              bool updateFromPath)
{
    const std::string path = normalFolder(pathText);
    if (path.empty() || getState(path) == state) return;
    Changes changes;
    statesLock.lockWrite();
    if (shutDown || stateLocked(path, nullptr) == state)
    {
        statesLock.unlockWrite();
        return;
    }
    // The parent may turn to running too, and a folder without an entry under it would then read
    // as not scanned.
    if (state == kScanRunning) deriveSiblings(path, changes);
    setEntry(path, state, changes);
    // Starting at the path itself lets its sub-folders overrule the new state: set to complete
    // with one sub-folder complete and one not scanned, it ends as partial. Starting at the parent
    // leaves the state as set.
    if (!changes.empty() && updateAncestors) recompute(updateFromPath ? path : parentFolder(path), changes);
    dirty = true;
    statesLock.unlockWrite();
    tell(changes);
}

void ScanStates::addObserver(IScanStateObserver* observer)
{
    if (!observer) return;
    observersLock.lock();
    if (std::find(observers.begin(), observers.end(), observer) == observers.end())
        observers.push_back(observer);
    observersLock.unlock();
}

void ScanStates::removeObserver(IScanStateObserver* observer)
{
    observersLock.lock();
    observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
    observersLock.unlock();
}

void ScanStates::tell(const Changes& changes)
{
    if (changes.empty()) return;
    CmArray changed(0, 10);
    changed.ownership = 1;
    for (const auto& [path, word] : changes)
        changed.add(new PathState(path, word));
    // Told under the lock, so that an observer that removed itself is never
    // called again: it may be gone once removeObserver answers. The lock is
    // re-entrant, so an observer may add or remove observers meanwhile.
    observersLock.lock();
    // Walking a copy keeps the loop valid while observers come and go; one added now waits for the
    // next round.
    const std::vector<IScanStateObserver*> round = observers;
    for (IScanStateObserver* observer : round)
        if (std::find(observers.begin(), observers.end(), observer) != observers.end())
            observer->scanStatesChanged(changed);
    observersLock.unlock();
}

void ScanStates::addExcludedRoot(const std::string& pathText, bool isFolder)
{
    const std::string path = normalFolder(pathText);
    statesLock.lockWrite();
    if (std::none_of(excludedRoots.begin(), excludedRoots.end(),
                     [&](const Root& root) { return root.path == path; }))
        excludedRoots.push_back({path, isFolder});
    statesLock.unlockWrite();
}

void ScanStates::addHiddenAllowed(const std::string& pathText)
{
    const std::string path = normalFolder(pathText);
    statesLock.lockWrite();
    if (std::find(hiddenAllowed.begin(), hiddenAllowed.end(), path) == hiddenAllowed.end())
        hiddenAllowed.push_back(path);
    statesLock.unlockWrite();
}

bool ScanStates::isDirty()
{
    statesLock.lockRead();
    const bool result = dirty;
    statesLock.unlockRead();
    return result;
}

std::map<std::string, int32> ScanStates::getEntries()
{
    statesLock.lockRead();
    std::map<std::string, int32> result = entries;
    statesLock.unlockRead();
    return result;
}

// The order matters: leaving the idle pass stops new savers, the running one is waited for, and
// the last save comes before the map is cleared, or an empty one would be stored.
void ScanStates::shutDownStates()
{
    if (started)
    {
        UController::instance().removeIdleClient(this);
        waitForSaver();
        save();
    }
    statesLock.lockWrite();
    excludedRoots.clear();
    hiddenAllowed.clear();
    entries.clear();
    shutDown = true;
    statesLock.unlockWrite();
}

namespace
{
FTerminator scanStatesTerminator(&ScanStates::shutDownInstance, "ScanStates");

// The process's instance stays to the end: a save still running on its own
// thread ends before static destruction takes the files it writes with.
void waitForScanStatesSaver()
{
    ScanStates* states = nullptr;
    {
        std::lock_guard<std::mutex> guard(scanStatesMutex);
        states = theScanStates;
    }
    if (states) states->waitForSaver();
}
FThreadStop scanStatesSaverStop(&waitForScanStatesSaver, "ScanStates");
} // namespace

} // namespace WzMedia
