/*
 * Tells listeners about file system changes below the paths they registered. addListenerPath
 * records listener and path and counts a use of a path entry, which makes the path a root of the
 * platform watcher; the monitor thread runs the watcher and posts its changes as "PathChanged"
 * messages. The native file system is given the same monitor as receiver of its own changes, so
 * notify drops doubles and ignored paths before it calls listeners. `lock` guards the path
 * entries, `monitorMutex` the single instance, which shutDown retires for good.
 */
#include "storage/files/fnmonitor.h"

#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/cmregularexpression.h"
#include "base/threads/fthreadstop.h"
#include "platform/files/watcher.h"

#include <mutex>
#include <vector>

namespace
{

// The one monitor; guarded by `monitorMutex` for making and releasing, since
// the native file system asks for it on whatever thread writes a file.
std::mutex monitorMutex;
FNMonitor* theMonitor = nullptr;
// Once set it stays set: a file written late in the run then gets null from getMonitor instead of
// bringing a new monitor to life.
bool monitorShutDown = false;

CmObject* monitorAsReceiver()
{
    return FNMonitor::getMonitor();
}

bool equalIgnoringCase(const Veltraxon::String& a, const char16* b)
{
    return a.compareAt(0, Veltraxon::String(b), -1, true) == 0;
}

// The key that marks a change the platform watcher reported.
constexpr const char8* kFromWatcherKey = "fromWatcher";

// A pattern text in fnmatch's dialect: the same wildcards and escape, and a
// bracket stands for itself as it does in ours.
std::string watcherPattern(const Veltraxon::String& pattern)
{
    std::string text;
    Veltraxon::String utf8(pattern);
    utf8.toMultiByte(65001);
    const char* bytes = utf8.text8();
    for (; bytes && *bytes; ++bytes)
    {
        // An escape is copied together with the character behind it, so a bracket already escaped
        // is not escaped twice. The pattern a[1]\*.tmp becomes a\[1\]\*.tmp.
        if (*bytes == '\\' && bytes[1])
        {
            text.push_back(*bytes++);
        }
        else if (*bytes == '[' || *bytes == ']')
        {
            text.push_back('\\');
        }
        text.push_back(*bytes);
    }
    return text;
}

std::string nativeText(FPath* path)
{
    std::string text;
    // Other path classes are converted through their full path text. A null path gives an empty
    // text, which the callers treat as not watchable.
    if (auto* native = path ? path->isA("FNPath") ? static_cast<FNPath*>(path) : nullptr : nullptr)
    {
        native->toNative(text);
    }
    else if (path)
    {
        Veltraxon::String full;
        path->getFullPath(full);
        FNPath converted(full.text16(), path->getKind());
        converted.toNative(text);
    }
    return text;
}

} // namespace

// ---------------------------------------------------------------------------
// Entries and thread

FNListenerEntry::FNListenerEntry(IFileSystemListener* listener) : listener(listener), paths(0, 10)
{
    paths.ownership = 2;
}

FNPathEntry::FNPathEntry(FPath* path) : path(path)
{
    if (path) path->retain();
}

FNPathEntry::~FNPathEntry()
{
    if (path) path->release();
}

FNMonitorThread::FNMonitorThread(FNMonitor* monitor)
    : Veltraxon::FThread("File system monitor"), monitor(monitor)
{
}

int32 FNMonitorThread::run()
{
    monitor->runWatcher();
    return 0;
}

// ---------------------------------------------------------------------------
// Monitor

FNMonitor::FNMonitor() : listeners(0, 10), pathEntries(0, 10), ignorePatterns(0, 10)
{
    // The arrays own what is added to them: a new object goes in with its first reference, and the
    // code releases it itself when the add fails.
    listeners.ownership = 1;
    pathEntries.ownership = 1;
    ignorePatterns.ownership = 1;
}

FNMonitor::~FNMonitor()
{
    // The thread works with this object and its watcher, so it has to be joined before either goes
    // away.
    if (thread) stopThread();
    lock.lock();
    pathEntries.removeAll();
    lock.unlock();
    delete watcher;
    watcher = nullptr;
    // Changes still queued for this monitor must not reach a freed object.
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
}

FNMonitor* FNMonitor::getMonitor()
{
    std::lock_guard<std::mutex> guard(monitorMutex);
    if (!theMonitor && !monitorShutDown) theMonitor = new FNMonitor;
    return theMonitor;
}

void FNMonitor::endThread()
{
    FNMonitor* monitor = nullptr;
    {
        std::lock_guard<std::mutex> guard(monitorMutex);
        monitor = theMonitor;
        // The extra reference keeps the monitor alive if shutDown runs meanwhile. The join itself
        // happens outside the mutex, so callers of getMonitor do not wait for it.
        if (monitor) monitor->addRef();
    }
    if (!monitor) return;
    monitor->stopThread();
    monitor->release();
}

void FNMonitor::shutDown()
{
    // The pointer is detached under the mutex and released after it, since the release may run the
    // destructor and its join. A second call finds null and does nothing.
    FNMonitor* monitor = nullptr;
    {
        std::lock_guard<std::mutex> guard(monitorMutex);
        monitorShutDown = true;
        monitor = theMonitor;
        theMonitor = nullptr;
    }
    if (monitor) monitor->release();
}

FNListenerEntry* FNMonitor::findEntry(IFileSystemListener* listener) const
{
    for (int32 i = 0; i < listeners.count(); ++i)
    {
        auto* entry = static_cast<FNListenerEntry*>(listeners.at(i));
        if (entry->getListener() == listener) return entry;
    }
    return nullptr;
}

bool FNMonitor::addListenerPath(IFileSystemListener* listener, FPath* path)
{
    if (!listener || !path) return false;
    FNListenerEntry* entry = findEntry(listener);
    if (!entry)
    {
        entry = new FNListenerEntry(listener);
        if (!listeners.add(entry))
        {
            entry->release();
            return false;
        }
    }
    // A stored path goes with one use of a path entry, which removeListener gives back through
    // unwatch. Two listeners on one folder share an entry: the first makes it, the second adds a
    // use.
    if (!entry->getPaths().add(path)) return false;
    watchAtPlatform(path);
    return true;
}

void FNMonitor::watchAtPlatform(FPath* path)
{
    lock.lock();
    for (int32 i = 0; i < pathEntries.count(); ++i)
    {
        auto* entry = static_cast<FNPathEntry*>(pathEntries.at(i));
        if (entry->getPath() && entry->getPath()->isEqual(path))
        {
            entry->addUse();
            lock.unlock();
            return;
        }
    }
    if (!watcher)
    {
        watcher = new Platform::FileWatcher;
        updateWatcherPatterns();
    }
    auto* entry = new FNPathEntry(path);
    const std::string text = nativeText(path);
    // 1 when the platform took the root, -1 when not. The entry is kept in both cases so that uses
    // stay counted; changes the native file system reports itself can still get through notify for
    // such a path.
    entry->watch = !text.empty() && watcher->addRoot(text) ? 1 : -1;
    if (!pathEntries.add(entry)) entry->release();
    lock.unlock();
    startThread();
}

bool FNMonitor::isWatchedAtPlatform(FPath* path)
{
    if (!watcher || !path) return false;
    // The kernel reports an entry through the watch of the folder holding it,
    // and a watched root through its own.
    const std::string text = nativeText(path);
    if (text.empty()) return false;
    // For "/data/a.wav" the text itself is tried first, then "/data". For "/a" the separator is at
    // 0, where cutting would leave nothing, so "/" is asked for.
    if (watcher->isWatched(text)) return true;
    const size_t separator = text.find_last_of('/');
    if (separator == std::string::npos) return false;
    return watcher->isWatched(separator == 0 ? std::string("/") : text.substr(0, separator));
}

int32 FNMonitor::countPlatformWatches()
{
    return watcher ? watcher->countWatches() : 0;
}

void FNMonitor::updateWatcherPatterns()
{
    if (!watcher) return;
    // The watcher gets the whole list anew on a change. Patterns added before a watcher exists
    // wait in `ignorePatterns` until watchAtPlatform makes one.
    std::vector<std::string> patterns;
    for (int32 i = 0; i < ignorePatterns.count(); ++i)
        patterns.push_back(
            watcherPattern(static_cast<CmRegularExpression*>(ignorePatterns.at(i))->getPattern()));
    watcher->setIgnorePatterns(std::move(patterns));
}

void FNMonitor::runWatcher()
{
    Platform::FileWatcher* source = watcher;
    if (!source) return;
    source->run(
        [this](const Platform::WatchedChange& reported)
        {
            FMessenger* messenger = FMessenger::instance();
            if (!messenger) return;
            const int16 kind = reported.isFolder ? FPath::kFolder : FPath::kFile;
            auto* newPath = new FNPath(FNPath::fromNative(reported.path, kind));
            FNPath* oldPath =
                reported.oldPath.empty() ? nullptr : new FNPath(FNPath::fromNative(reported.oldPath, kind));
            // The change is given this path twice, as its subject and as the new path, and needs a
            // reference for each.
            newPath->retain();
            auto* change = new FileSystemChange(reported.kind, newPath, newPath, oldPath);
            auto* message = new FMessage("PathChanged");
            message->setObject("change", change, 1);
            message->setInt(kFromWatcherKey, 1);
            messenger->postMessage(this, message, false);
        });
}

bool FNMonitor::removeListener(IFileSystemListener* listener, FPath* path)
{
    FNListenerEntry* entry = findEntry(listener);
    if (!entry) return false;
    CmArray& paths = entry->getPaths();
    // Backwards, so that a removal does not shift entries still to be visited. A null `path`
    // removes all of the listener's paths.
    for (int32 i = paths.count() - 1; i >= 0; --i)
    {
        auto* watched = static_cast<FPath*>(paths.at(i));
        if (path && !watched->isEqual(path)) continue;
        // Before the removal, because the array may hold the last reference to the path being
        // compared.
        unwatch(watched);
        paths.removeAt(i);
    }
    if (paths.isEmpty()) listeners.remove(entry);

    lock.lock();
    const bool noEntries = pathEntries.isEmpty();
    lock.unlock();
    // Without path entries there is nothing to watch; a later watchAtPlatform starts a new thread.
    if (noEntries) stopThread();
    return true;
}

bool FNMonitor::unwatch(FPath* path)
{
    lock.lock();
    bool found = false;
    for (int32 i = 0; i < pathEntries.count(); ++i)
    {
        auto* entry = static_cast<FNPathEntry*>(pathEntries.at(i));
        if (!entry->getPath() || !entry->getPath()->isEqual(path)) continue;
        found = true;
        if (entry->dropUse() == 1)
        {
            // The root is taken out while the entry, which holds its path, still exists, and just
            // when the platform had accepted it.
            if (watcher && entry->watch == 1) watcher->removeRoot(nativeText(entry->getPath()));
            pathEntries.removeAt(i);
        }
        break;
    }
    lock.unlock();
    return found;
}

int32 FNMonitor::countPathEntries()
{
    lock.lock();
    const int32 count = pathEntries.count();
    lock.unlock();
    return count;
}

void FNMonitor::addIgnorePattern(const char16* pattern)
{
    if (!pattern) return;
    // A pattern differing from a stored one in case alone counts as a duplicate;
    // removeIgnorePattern compares the same way.
    for (int32 i = 0; i < ignorePatterns.count(); ++i)
    {
        if (equalIgnoringCase(static_cast<CmRegularExpression*>(ignorePatterns.at(i))->getPattern(), pattern))
            return;
    }
    auto* expression = new CmRegularExpression(pattern, false);
    if (!ignorePatterns.add(expression)) expression->release();
    updateWatcherPatterns();
}

void FNMonitor::removeIgnorePattern(const char16* pattern)
{
    if (!pattern) return;
    for (int32 i = 0; i < ignorePatterns.count(); ++i)
    {
        if (equalIgnoringCase(static_cast<CmRegularExpression*>(ignorePatterns.at(i))->getPattern(), pattern))
        {
            ignorePatterns.removeAt(i);
            updateWatcherPatterns();
            return;
        }
    }
}

void FNMonitor::makeIgnorePattern(FPath* path, bool includeContents, Veltraxon::String& pattern)
{
    pattern = Veltraxon::String();
    if (!path) return;
    Veltraxon::String text;
    path->getFullPath(text);
    // The path stands for itself: characters the pattern dialect treats
    // specially are escaped.
    Veltraxon::String escaped;
    for (int32 i = 0; i < text.length(); ++i)
    {
        const char16 c = text.getChar16(i);
        if (c == CmRegularExpression::kEscape || c == CmRegularExpression::kAnyChar ||
            c == CmRegularExpression::kAnyRun)
            escaped.append(CmRegularExpression::kEscape);
        escaped.append(c);
    }
    // Everything inside the folder: its separator, then any run of characters.
    if (includeContents)
    {
        if (escaped.isEmpty() || escaped.getChar16(escaped.length() - 1) != FPath::kSeparator)
            escaped.append(FPath::kSeparator);
        escaped.append(CmRegularExpression::kAnyRun);
    }
    pattern = escaped;
}

bool FNMonitor::notify(FMessage& message)
{
    if (!message.isMessage("PathChanged")) return false;
    CmObject* object = message.getObject("change");
    // A message of the right name counts as handled even when it carries no usable change; false
    // is kept for other messages.
    if (!object || !object->isA("FileSystemChange")) return true;
    auto* change = static_cast<FileSystemChange*>(object);

    if (!ignorePatterns.isEmpty() && change->getNewPath())
    {
        Veltraxon::String text;
        change->getNewPath()->getFullPath(text);
        for (int32 i = 0; i < ignorePatterns.count(); ++i)
        {
            if (static_cast<CmRegularExpression*>(ignorePatterns.at(i))->matches(text.text16())) return true;
        }
    }

    FPath* subject = change->getPath();
    if (!subject) return true;
    // A change the program makes in a watched folder arrives twice, from the native file system
    // and from the watcher. The unmarked one is dropped here, so listeners hear of it once,
    // through the watcher's.
    if (message.getInt(kFromWatcherKey) != 1 && isWatchedAtPlatform(subject)) return true;
    // A listener may add or remove listeners while it is told: the round works
    // on the entries as they were, each held, and skips those removed meanwhile.
    std::vector<FNListenerEntry*> round;
    round.reserve(static_cast<size_t>(listeners.count()));
    for (int32 i = 0; i < listeners.count(); ++i)
    {
        auto* entry = static_cast<FNListenerEntry*>(listeners.at(i));
        entry->retain();
        round.push_back(entry);
    }
    for (FNListenerEntry* entry : round)
    {
        if (listeners.containsIdentical(entry))
        {
            const CmArray& paths = entry->getPaths();
            for (int32 i = 0; i < paths.count(); ++i)
            {
                if (subject->isDescendantOf(*static_cast<FPath*>(paths.at(i))))
                {
                    entry->getListener()->fileSystemChanged(change);
                    // One call per listener, even when several of its paths contain the subject.
                    break;
                }
            }
        }
        entry->release();
    }
    return true;
}

void FNMonitor::startThread()
{
    state |= kThreadRuns;
    if (thread) return;
    // An earlier stopThread has told the watcher to stop; that is undone before the new thread
    // enters its run.
    if (watcher) watcher->resume();
    thread = new FNMonitorThread(this);
    thread->setPriority(0);
    thread->start();
}

void FNMonitor::stopThread()
{
    state &= ~kThreadRuns;
    if (!thread) return;
    // The watcher is stopped first, since the thread sits in its run and the join would otherwise
    // wait on it. Clearing `thread` afterwards lets startThread make another.
    if (watcher) watcher->stop();
    thread->join();
    delete thread;
    thread = nullptr;
}

// ---------------------------------------------------------------------------
// Start-up and shut-down

namespace
{

struct MonitorRegistration
{
    MonitorRegistration()
    {
        FNFileSystem::setChangeReceiverProvider(monitorAsReceiver);
        // Saving the settings at the end of the run ends the reports.
        FDefaultPool::addAutoSaver(FNMonitor::shutDown);
    }
    ~MonitorRegistration()
    {
        // The provider goes first, so that the native file system no longer asks for a monitor
        // that is being released. The shutDown after it is harmless if the settings saver already
        // ran one.
        FNFileSystem::setChangeReceiverProvider(nullptr);
        FNMonitor::shutDown();
    }
} monitorRegistration;

// Uses endThread, which ends the thread but leaves the monitor and its listeners in place, unlike
// shutDown.
FThreadStop monitorThreadStop(&FNMonitor::endThread, "FNMonitor");

} // namespace
