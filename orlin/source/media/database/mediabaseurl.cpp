/*
 * Turns native paths into the address text the database stores and back, and keeps the register of
 * volumes whose ids those addresses carry. On the way in, rootOf finds the root of a path,
 * getVolume gives that root its id, and the text below the root is appended; toPath goes back
 * through getVolumeById. The volume list is shared between threads under a read-write lock, the
 * mount table under a mutex of its own. load appends rows without looking for duplicates, so it
 * belongs before the first registration.
 */
#include "media/database/mediabaseurl.h"

#include "media/database/mediabase.h"
#include "media/database/sqlitedatabase.h"

#include "base/files/fnfilesystem.h"
#include "base/object/cmref.h"
#include "platform/files/volumes.h"
#include "storage/archives/farchivemanager.h"
#include "storage/archives/ffilearchive.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <unistd.h>

CM_IMPLEMENT_CLASS(WzMedia::MediaBaseUrl, CmString, 1);

namespace WzMedia
{

namespace
{

std::string mediaUrlNative(const FPath& path)
{
    std::string text;
    // The cast is unchecked, so callers must pass a native path; fromPath tests the class first. A
    // path that has no native form gives empty text.
    if (!static_cast<const FNPath&>(path).toNative(text)) text.clear();
    // A folder's text may end in "/"; the address of a folder has none.
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// Lower case without leading zeros: id 26 gives "1a". The cast to unsigned keeps a negative id
// within eight digits.
std::string mediaUrlHex(int32 id)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(id));
    return text;
}

// Strict hexadecimal of at most eight digits.
bool mediaUrlParseHex(const std::string& text, int32& id)
{
    // Eight digits are what 32 bits hold, so the sum below cannot overflow: "1a" gives 1 * 16 + 10
    // = 26.
    if (text.empty() || text.size() > 8) return false;
    uint32 value = 0;
    for (char c : text)
    {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        value = value * 16 + static_cast<uint32>(digit);
    }
    id = static_cast<int32>(value);
    return true;
}

std::u16string mediaUrlWide(const std::string& utf8)
{
    Veltraxon::String text;
    text.fromUtf8(utf8.c_str());
    text.toWideString();
    return text.text16();
}

} // namespace

// Volume

std::string Volume::rootText() const
{
    return mediaUrlNative(root);
}

// MediaBaseUrl

std::string MediaBaseUrl::utf8() const
{
    // The conversions change a string in place, so they run on a copy; 65001 is the code page
    // number of UTF-8.
    Veltraxon::String copy(*this);
    copy.toWideString();
    std::string text;
    copy.toMultiByte(65001);
    text = copy.text8();
    return text;
}

void MediaBaseUrl::fromPath(const FPath& path, VolumesManager* volumes)
{
    // A path of another class leaves the address as it was; it is not emptied.
    if (!path.isA("FNPath")) return;
    std::string text = mediaUrlNative(path);
    // Stays the plain path text unless the volume branch below replaces it, for instance when
    // there is no register to ask.
    std::string address = text;
    if (!volumes) volumes = VolumesManager::instance();

    FArchiveManager* archives = FArchiveManager::instance();
    FPath* asked = const_cast<FPath*>(&path);
    if (archives && FArchiveManager::isContentArchiveUrl(asked) && archives->isRegistered(asked))
    {
        // Inside a content archive: the text stays, and the archive file is
        // a volume of its own. Held while its path is read: a scan thread
        // asks this while the library may be unmounted and released.
        Veltraxon::String host;
        CmRef<FFileArchive> archive(FArchiveManager::getHost(asked, host) ? archives->retainArchive(host)
                                                                          : nullptr);
        if (volumes && archive && archive->getArchivePath())
            if (auto* file = static_cast<FNPath*>(archive->getArchivePath()); file->isA("FNPath"))
                volumes->getVolume(*file, true);
    }
    else if (!text.empty() && text[0] == '/' && volumes)
    {
        std::string root = volumes->rootOf(text);
        Volume* volume = volumes->getVolume(FNPath::fromNative(root, FPath::kFolder), true);
        if (volume)
        {
            address = "file://" + mediaUrlHex(volume->id);
            // The rest below the root: after its first "/" for the start-up
            // disk, after the root and its "/" for any other.
            std::string rest;
            // Cutting by length also works where rootOf changed the case of "/volumes/", since the
            // length stays the same. The size test keeps substr inside the text: a path that is
            // the root itself has no rest, and its address ends after the id.
            if (root == "/")
                rest = text.substr(1);
            else if (text.size() > root.size() + 1)
                rest = text.substr(root.size() + 1);
            if (!rest.empty()) address += "/" + rest;
        }
    }
    assign(mediaUrlWide(address).c_str());
}

FNPath* MediaBaseUrl::toPath(bool folder, VolumesManager* volumes) const
{
    if (isEmpty()) return nullptr;
    std::string text = utf8();
    int16 kind = folder ? FPath::kFolder : FPath::kFile;
    if (text.compare(0, 7, "file://") != 0)
    {
        FArchiveManager* archives = FArchiveManager::instance();
        std::u16string wide = mediaUrlWide(text);
        if (!archives || !archives->isRegisteredText(wide.c_str())) return nullptr;
        return new FNPath(wide.c_str(), kind);
    }
    size_t slash = text.find('/', 7);
    if (slash == std::string::npos) return nullptr;
    int32 id = 0;
    if (!mediaUrlParseHex(text.substr(7, slash - 7), id)) return nullptr;
    std::string rest = text.substr(slash + 1);
    if (rest.empty()) return nullptr;
    if (!volumes) volumes = VolumesManager::instance();
    Volume* volume = volumes ? volumes->getVolumeById(id) : nullptr;
    if (!volume) return nullptr;
    std::string root = volume->rootText();
    // rootText ends in "/" only for the start-up disk, so any other root needs the separator
    // added: "/media/usb" and "a/b.wav" give "/media/usb/a/b.wav".
    std::string full = root == "/" ? root + rest : root + "/" + rest;
    return new FNPath(FNPath::fromNative(full, kind));
}

int32 MediaBaseUrl::depth() const
{
    int32 slashes = 0;
    for (int32 i = 0; i < length(); ++i)
        if (getChar16(i) == u'/') ++slashes;
    return slashes - 2;
}

// VolumesManager

VolumesManager::VolumesManager(MediaBase& base) : base(base) {}

VolumesManager::~VolumesManager()
{
    for (Volume* volume : volumes) volume->releaseRef();
    if (mountWatch >= 0) ::close(mountWatch);
}

VolumesManager* VolumesManager::instance()
{
    MediaBase* base = MediaBase::instance();
    return base ? base->getVolumes() : nullptr;
}

bool VolumesManager::load()
{
    Sqlite::Database* database = base.getDatabase();
    if (!database) return false;
    // Rows are gathered outside the lock and taken over only after a full read, so a failed read
    // leaves the register as it was.
    std::vector<Volume*> read;
    int32 highest = 0;
    bool done;
    {
        Sqlite::Query query(*database, "SELECT id, serial, root, name FROM volumes", true);
        Sqlite::Transaction transaction(query);
        done = query.isPrepared() && query.begin();
        while (done && query.step())
        {
            auto* volume = new Volume(FNPath::fromNative(query.columnText(2), FPath::kFile));
            volume->id = query.columnInt(0);
            volume->serial = query.columnInt(1);
            Veltraxon::String name;
            query.columnText(3, name);
            volume->name = name.text16();
            highest = std::max(highest, volume->id);
            read.push_back(volume);
        }
        // step also ends on an error; only SQLITE_DONE tells that the last row was reached.
        done = done && query.getLastResult() == SQLITE_DONE;
    }
    lock.lockWrite();
    if (done)
    {
        // An empty table counts as read too: the highest id is then 0 and the first new volume
        // gets 1.
        volumes.insert(volumes.end(), read.begin(), read.end());
        highestId = highest;
        loaded = true;
    }
    lock.unlockWrite();
    if (!done)
        for (Volume* volume : read) volume->releaseRef();
    return done;
}

std::string VolumesManager::rootOf(const std::string& path)
{
    if (path.empty() || path[0] != '/') return std::string();
    // "/volumes/Disk/a.wav" gives "/Volumes/Disk": the prefix takes its fixed case, the name keeps
    // its own. "/Volumes/" alone, or with an empty name behind it, goes on to the mount table.
    if (path.size() > kVolumesPrefixLength && strncasecmp(path.c_str(), kVolumesPrefix, kVolumesPrefixLength) == 0)
    {
        size_t end = path.find('/', kVolumesPrefixLength);
        std::string name = path.substr(kVolumesPrefixLength, end == std::string::npos ? std::string::npos
                                                                                      : end - kVolumesPrefixLength);
        if (!name.empty()) return kVolumesPrefix + name;
    }
    std::lock_guard<std::mutex> guard(mountLock);
    bool changed = !mountsRead;
    // Opened before the table is first read, so a mount that comes between the two still shows at
    // the next poll.
    if (mountWatch < 0) mountWatch = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (mountWatch < 0)
        changed = true;
    else
    {
        // A timeout of 0 makes this a check, not a wait. The kernel reports a change once per open
        // file, so the table must be read again right after it.
        pollfd watch{mountWatch, POLLPRI, 0};
        if (::poll(&watch, 1, 0) > 0 && (watch.revents & (POLLPRI | POLLERR))) changed = true;
    }
    if (changed)
    {
        mounts.clear();
        // After a failed read the flag stays false: this call answers "/" and the next one tries
        // again.
        mountsRead = Platform::readMountTable(mounts);
    }
    Platform::MountEntry entry;
    if (mountsRead && Platform::findMount(mounts, path, entry) && !entry.mountPoint.empty()) return entry.mountPoint;
    return "/";
}

Volume* VolumesManager::getVolume(const FNPath& root, bool create)
{
    // Roots match by their text: a root read from the table is a file path,
    // one made from an address a folder path.
    std::string text = mediaUrlNative(root);
    // The read lock is given up before addVolume takes the same lock for writing. Another thread
    // can get in between, which is why addVolume searches again.
    lock.lockRead();
    Volume* found = nullptr;
    for (Volume* volume : volumes)
        if (volume->rootText() == text)
        {
            found = volume;
            break;
        }
    lock.unlockRead();
    if (!found && create) found = addVolume(root);
    return found;
}

Volume* VolumesManager::addVolume(const FNPath& root)
{
    std::string text = mediaUrlNative(root);
    lock.lockWrite();
    // Another thread may have registered it since the caller looked.
    for (Volume* volume : volumes)
        if (volume->rootText() == text)
        {
            lock.unlockWrite();
            return volume;
        }
    auto* volume = new Volume(root);
    Veltraxon::String name;
    FNPath copy(root);
    if (FNFileSystem* files = FNFileSystem::instance(); files && files->getVolumeName(&copy, name) && !name.isEmpty())
    {
        name.toWideString();
        volume->name = name.text16();
    }
    else
        volume->name = mediaUrlWide(volume->rootText());
    // Known rows were read at the open; the table is asked only when that
    // failed.
    int32 stored = loaded ? 0 : base.findVolumeId(*volume);
    // Ids start at 1, so 0 means that the table has no row for this root. A row found there is not
    // written a second time.
    if (stored != 0)
    {
        volume->id = stored;
        volumes.push_back(volume);
    }
    else
    {
        // -1 means that the highest id is not known yet, so the table is asked once. With 4 as the
        // highest, the new volume gets 5. Counting and listing happen under one hold of the write
        // lock, so two roots cannot draw the same number.
        if (highestId == -1) highestId = base.maxVolumeId();
        volume->id = ++highestId;
        volumes.push_back(volume);
        base.addVolume(*volume);
    }
    lock.unlockWrite();
    return volume;
}

Volume* VolumesManager::getVolumeById(int32 id)
{
    lock.lockRead();
    for (Volume* volume : volumes)
        if (volume->id == id)
        {
            lock.unlockRead();
            return volume;
        }
    // The table is read without the lock held, so another thread may add the same volume
    // meanwhile. The second search then keeps the registered object and releases the one just
    // read, so callers share one object per id.
    lock.unlockRead();
    Volume* loaded = base.loadVolume(id);
    if (!loaded) return nullptr;
    lock.lockWrite();
    for (Volume* volume : volumes)
        if (volume->id == id)
        {
            lock.unlockWrite();
            loaded->releaseRef();
            return volume;
        }
    volumes.push_back(loaded);
    lock.unlockWrite();
    return loaded;
}

} // namespace WzMedia
