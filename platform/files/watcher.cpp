#include "platform/files/watcher.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace Platform
{

namespace
{

constexpr uint32_t kWatchMask = IN_CLOSE_WRITE | IN_CREATE | IN_ATTRIB | IN_DELETE | IN_DELETE_SELF |
                                IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW |
                                IN_EXCL_UNLINK;

std::string joinWatched(const std::string& folder, const char* name)
{
    if (!name || !*name) return folder;
    if (folder == "/") return folder + name;
    return folder + "/" + name;
}

// `path` is `folder` or lies inside it.
bool isWithin(const std::string& path, const std::string& folder)
{
    if (path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
    if (path.size() == folder.size()) return true;
    return folder == "/" || path[folder.size()] == '/';
}

std::string withoutTrailingSeparator(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

FileWatcher::FileWatcher()
{
    inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0 && inotifyFd >= 0)
    {
        close(inotifyFd);
        inotifyFd = -1;
    }
}

FileWatcher::~FileWatcher()
{
    // Closing the instance drops every watch with it.
    if (inotifyFd >= 0) close(inotifyFd);
    if (wakeFd >= 0) close(wakeFd);
}

bool FileWatcher::addWatch(const std::string& folder)
{
    const int watch = inotify_add_watch(inotifyFd, folder.c_str(), kWatchMask);
    if (watch < 0) return false;
    std::lock_guard<std::mutex> guard(mutex);
    // A folder reached under two names (a hard-linked or bind-mounted tree)
    // shares one watch; the last name wins.
    if (auto old = folders.find(watch); old != folders.end() && old->second != folder)
        watches.erase(old->second);
    folders[watch] = folder;
    watches[folder] = watch;
    return true;
}

void FileWatcher::addTree(const std::string& root, const Deliver* deliver)
{
    std::vector<std::string> open{root};
    while (!open.empty())
    {
        const std::string folder = std::move(open.back());
        open.pop_back();
        if (!addWatch(folder)) continue;
        DIR* listing = opendir(folder.c_str());
        if (!listing) continue;
        while (const dirent* entry = readdir(listing))
        {
            if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
            const std::string child = joinWatched(folder, entry->d_name);
            bool isFolder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN)
            {
                struct stat info;
                isFolder = lstat(child.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
            }
            if (isFolder) open.push_back(child);
            // Entries made in a new folder before its watch was in place are
            // reported here, or they would never be.
            if (deliver) send({WatchedChange::kWritten, child, std::string(), isFolder}, *deliver);
        }
        closedir(listing);
    }
}

bool FileWatcher::addRoot(const std::string& rootText)
{
    if (!isOpen() || rootText.empty() || rootText[0] != '/') return false;
    const std::string root = withoutTrailingSeparator(rootText);
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (auto found = roots.find(root); found != roots.end())
        {
            ++found->second;
            return true;
        }
    }
    struct stat info;
    if (stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    addTree(root, nullptr);
    std::lock_guard<std::mutex> guard(mutex);
    if (!watches.count(root)) return false;
    ++roots[root];
    return true;
}

void FileWatcher::removeRoot(const std::string& rootText)
{
    const std::string root = withoutTrailingSeparator(rootText);
    std::lock_guard<std::mutex> guard(mutex);
    auto found = roots.find(root);
    if (found == roots.end()) return;
    if (--found->second > 0) return;
    roots.erase(found);
    dropWatchesLocked(root, true);
}

bool FileWatcher::isRootLocked(const std::string& folder) const
{
    return roots.count(folder) != 0;
}

void FileWatcher::dropWatchesLocked(const std::string& folder, bool keepOtherRoots)
{
    for (auto it = watches.begin(); it != watches.end();)
    {
        bool held = !isWithin(it->first, folder);
        // A folder that another root still holds stays watched.
        for (auto root = roots.begin(); keepOtherRoots && !held && root != roots.end(); ++root)
            held = isWithin(it->first, root->first);
        if (held)
        {
            ++it;
            continue;
        }
        inotify_rm_watch(inotifyFd, it->second);
        folders.erase(it->second);
        it = watches.erase(it);
    }
}

void FileWatcher::dropWatches(const std::string& folder)
{
    std::lock_guard<std::mutex> guard(mutex);
    dropWatchesLocked(folder, false);
}

void FileWatcher::moveWatches(const std::string& from, const std::string& to)
{
    std::lock_guard<std::mutex> guard(mutex);
    std::vector<std::pair<std::string, int>> moved;
    for (auto it = watches.begin(); it != watches.end();)
    {
        if (!isWithin(it->first, from))
        {
            ++it;
            continue;
        }
        moved.emplace_back(to + it->first.substr(from.size()), it->second);
        it = watches.erase(it);
    }
    for (const auto& [folder, watch] : moved)
    {
        watches[folder] = watch;
        folders[watch] = folder;
    }
}

int FileWatcher::countRoots() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return static_cast<int>(roots.size());
}

int FileWatcher::countWatches() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return static_cast<int>(watches.size());
}

bool FileWatcher::isWatched(const std::string& folder) const
{
    std::lock_guard<std::mutex> guard(mutex);
    return watches.count(withoutTrailingSeparator(folder)) != 0;
}

void FileWatcher::setIgnorePatterns(std::vector<std::string> patterns)
{
    std::lock_guard<std::mutex> guard(mutex);
    ignorePatterns = std::move(patterns);
}

bool FileWatcher::isIgnored(const std::string& path) const
{
    std::lock_guard<std::mutex> guard(mutex);
    for (const std::string& pattern : ignorePatterns)
    {
        if (fnmatch(pattern.c_str(), path.c_str(), FNM_CASEFOLD) == 0) return true;
    }
    return false;
}

void FileWatcher::send(const WatchedChange& change, const Deliver& deliver) const
{
    if (change.path.empty() || isIgnored(change.path)) return;
    deliver(change);
}

void FileWatcher::flushPending(const Deliver& deliver)
{
    if (!pending.active) return;
    pending.active = false;
    // Moved out of every watched folder: gone, as far as the listeners can tell,
    // and its watches would report under a name that no longer holds it.
    if (pending.isFolder) dropWatches(pending.path);
    send({WatchedChange::kRemoved, pending.path, std::string(), pending.isFolder}, deliver);
}

void FileWatcher::overflow(const Deliver& deliver)
{
    pending.active = false;
    std::vector<std::string> all;
    {
        std::lock_guard<std::mutex> guard(mutex);
        for (const auto& [root, uses] : roots)
            all.push_back(root);
    }
    for (const std::string& root : all)
    {
        addTree(root, nullptr);
        send({WatchedChange::kWritten, root, std::string(), true}, deliver);
    }
}

void FileWatcher::handle(const ::inotify_event& event, const Deliver& deliver)
{
    if (event.mask & IN_Q_OVERFLOW)
    {
        overflow(deliver);
        return;
    }
    std::string folder;
    bool isRoot = false;
    {
        std::lock_guard<std::mutex> guard(mutex);
        auto found = folders.find(event.wd);
        if (found == folders.end()) return;
        folder = found->second;
        isRoot = isRootLocked(folder);
        if (event.mask & IN_IGNORED)
        {
            watches.erase(folder);
            folders.erase(found);
            return;
        }
    }
    const bool isFolder = (event.mask & IN_ISDIR) != 0;
    const std::string path = joinWatched(folder, event.len ? event.name : nullptr);

    if (pending.active && !((event.mask & IN_MOVED_TO) && event.cookie == pending.cookie))
        flushPending(deliver);

    if (event.mask & IN_MOVED_FROM)
    {
        pending = {event.cookie, path, isFolder, true};
    }
    else if (event.mask & IN_MOVED_TO)
    {
        if (pending.active)
        {
            pending.active = false;
            if (isFolder) moveWatches(pending.path, path);
            send({WatchedChange::kMoved, path, pending.path, isFolder}, deliver);
        }
        else
        {
            send({WatchedChange::kWritten, path, std::string(), isFolder}, deliver);
            if (isFolder) addTree(path, &deliver);
        }
    }
    else if (event.mask & IN_CREATE)
    {
        send({WatchedChange::kWritten, path, std::string(), isFolder}, deliver);
        if (isFolder) addTree(path, &deliver);
    }
    else if (event.mask & (IN_CLOSE_WRITE | IN_ATTRIB))
    {
        // A folder's own attributes reach its parent's watch too; only a root
        // has no parent to hear them.
        if (!event.len && !isRoot) return;
        send({WatchedChange::kWritten, path, std::string(), isFolder || !event.len}, deliver);
    }
    else if (event.mask & IN_DELETE)
    {
        send({WatchedChange::kRemoved, path, std::string(), isFolder}, deliver);
    }
    else if (event.mask & IN_DELETE_SELF)
    {
        // A folder inside the tree was already reported by its parent's watch.
        if (isRoot) send({WatchedChange::kRemoved, folder, std::string(), true}, deliver);
    }
    else if (event.mask & IN_MOVE_SELF)
    {
        // A root moved away is gone from where it was watched; its watches
        // would go on reporting under names that no longer hold anything.
        if (!isRoot) return;
        {
            std::lock_guard<std::mutex> guard(mutex);
            dropWatchesLocked(folder, false);
        }
        send({WatchedChange::kRemoved, folder, std::string(), true}, deliver);
    }
}

void FileWatcher::run(const Deliver& deliver)
{
    if (!isOpen()) return;
    alignas(inotify_event) char buffer[64 * 1024];
    while (!stopping.load())
    {
        pollfd sources[2] = {{inotifyFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int ready = poll(sources, 2, pending.active ? kPairingMilliseconds : -1);
        if (stopping.load()) break;
        if (ready < 0)
        {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0)
        {
            flushPending(deliver);
            continue;
        }
        if (!(sources[0].revents & POLLIN)) continue;
        for (;;)
        {
            const ssize_t length = read(inotifyFd, buffer, sizeof(buffer));
            if (length <= 0) break;
            for (ssize_t offset = 0; offset < length;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                handle(*event, deliver);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }
    pending.active = false;
}

void FileWatcher::stop()
{
    stopping.store(true);
    if (wakeFd >= 0)
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wakeFd, &one, sizeof(one));
    }
}

void FileWatcher::resume()
{
    if (wakeFd >= 0)
    {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t drained = read(wakeFd, &count, sizeof(count));
    }
    stopping.store(false);
}

} // namespace Platform
