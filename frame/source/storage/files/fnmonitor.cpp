#include "storage/files/fnmonitor.h"

#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/cmregularexpression.h"

#include <mutex>
#include <vector>

namespace
{

// The one monitor; guarded by `monitorMutex` for making and releasing, since
// the native file system asks for it on whatever thread writes a file.
std::mutex monitorMutex;
FNMonitor* theMonitor = nullptr;
bool monitorShutDown = false;

CmObject* monitorAsReceiver()
{
    return FNMonitor::getMonitor();
}

bool equalIgnoringCase(const Veltraxon::String& a, const char16* b)
{
    return a.compareAt(0, Veltraxon::String(b), -1, true) == 0;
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
    return 0;
}

// ---------------------------------------------------------------------------
// Monitor

FNMonitor::FNMonitor() : listeners(0, 10), pathEntries(0, 10), ignorePatterns(0, 10)
{
    listeners.ownership = 1;
    pathEntries.ownership = 1;
    ignorePatterns.ownership = 1;
}

FNMonitor::~FNMonitor()
{
    if (thread) stopThread();
    lock.lock();
    pathEntries.removeAll();
    lock.unlock();
    // Changes still queued for this monitor must not reach a freed object.
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
}

FNMonitor* FNMonitor::getMonitor()
{
    std::lock_guard<std::mutex> guard(monitorMutex);
    if (!theMonitor && !monitorShutDown) theMonitor = new FNMonitor;
    return theMonitor;
}

void FNMonitor::shutDown()
{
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
    return entry->getPaths().add(path);
}

bool FNMonitor::removeListener(IFileSystemListener* listener, FPath* path)
{
    FNListenerEntry* entry = findEntry(listener);
    if (!entry) return false;
    CmArray& paths = entry->getPaths();
    for (int32 i = paths.count() - 1; i >= 0; --i)
    {
        auto* watched = static_cast<FPath*>(paths.at(i));
        if (path && !watched->isEqual(path)) continue;
        unwatch(watched);
        paths.removeAt(i);
    }
    if (paths.isEmpty()) listeners.remove(entry);

    lock.lock();
    const bool noEntries = pathEntries.isEmpty();
    lock.unlock();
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
        if (entry->dropUse() == 1) pathEntries.removeAt(i);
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
    for (int32 i = 0; i < ignorePatterns.count(); ++i)
    {
        if (equalIgnoringCase(static_cast<CmRegularExpression*>(ignorePatterns.at(i))->getPattern(), pattern))
            return;
    }
    auto* expression = new CmRegularExpression(pattern, false);
    if (!ignorePatterns.add(expression)) expression->release();
}

void FNMonitor::removeIgnorePattern(const char16* pattern)
{
    if (!pattern) return;
    for (int32 i = 0; i < ignorePatterns.count(); ++i)
    {
        if (equalIgnoringCase(static_cast<CmRegularExpression*>(ignorePatterns.at(i))->getPattern(), pattern))
        {
            ignorePatterns.removeAt(i);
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
    thread = new FNMonitorThread(this);
    thread->setPriority(0);
    thread->start();
}

void FNMonitor::stopThread()
{
    state &= ~kThreadRuns;
    if (!thread) return;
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
        FNFileSystem::setChangeReceiverProvider(nullptr);
        FNMonitor::shutDown();
    }
} monitorRegistration;

} // namespace
