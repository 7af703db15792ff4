// The volumes of the native file system: the root folders of the mounted file
// systems by kind, the kind, root, name, disk and free space of the volume
// that holds a path, and the volume messages to the registered listeners.
// Nothing is cached: every question reads the mount table again.

#include "base/files/fnfilesystem.h"

#include "base/containers/cmcontainer.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/strings/utranslator.h"
#include "platform/files/fileops.h"
#include "platform/files/volumes.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Each kind is a single bit, so kinds can be added up to a mask for getVolumes: 2 + 8 = 10 asks
// for hard disks and compact discs.
constexpr int32 kHarddisk = 2;
constexpr int32 kRemovableDrive = 4;
constexpr int32 kCompactDisc = 8;
constexpr int32 kNetworkDrive = 32;
constexpr int32 kDataPackage = 64;

// Reported with false when the free space cannot be told.
constexpr uint64 kUnknownFreeSpace = 0x7FFFFFFF;

// Whether the path lies inside a mounted data package.
bool inPackage(FPath* path)
{
    // Without a resolver no path counts as lying in a package, and callers go on with the mount
    // table.
    FArchivePathResolver* resolver = FNFileSystem::getArchiveResolver();
    if (!resolver || !path) return false;
    Veltraxon::String text;
    path->getFullPath(text);
    text.toWideString();
    return resolver->isRegisteredText(text.text16());
}

int32 kindOf(const Platform::MountEntry& entry)
{
    switch (Platform::classifyVolume(entry))
    {
    case Platform::kVolumeNetwork:
        return kNetworkDrive;
    case Platform::kVolumeRemovable:
        return kRemovableDrive;
    case Platform::kVolumeCompactDisc:
        return kCompactDisc;
    // Whatever is not recognised counts as a hard disk, so a mount always has exactly one nonzero
    // kind and can be matched by a mask.
    default:
        return kHarddisk;
    }
}

Veltraxon::String fromUtf8(const std::string& text)
{
    Veltraxon::String result;
    // Texts from the platform layer are UTF-8 bytes; the result is made wide because callers read
    // it with text16 or pass it on as a name.
    result.fromUtf8(text.c_str());
    result.toWideString();
    return result;
}

// The mount that holds the POSIX text (which must exist).
bool mountOf(const std::string& text, Platform::MountEntry& entry)
{
    std::string resolved;
    std::vector<Platform::MountEntry> table;
    // The path is resolved first, since a link may lead to another mount than the one its text
    // suggests. The steps stop at the first failure, so the entry may be used only after true.
    return Platform::resolvePath(text, resolved) && Platform::readMountTable(table) &&
           Platform::findMount(table, resolved, entry);
}

// The POSIX text of the path, or of its folder when the path does not exist:
// the volume of a file not yet written is its folder's. The caller's path
// stays as it is.
bool existingText(FNFileSystem& system, const FNPath& path, std::string& text)
{
    // ascend changes the path it is called on, hence the copy.
    FNPath copy(path);
    // Goes up only when the item is missing, and by one level: for an unwritten
    // "/media/stick/new.txt" the folder "/media/stick" is used. Fails when there is no level
    // above.
    if (!system.exists(&copy) && !copy.ascend()) return false;
    return copy.toNative(text) && !text.empty();
}

} // namespace

// Appends to the result without clearing it first. Package roots come before the mounted volumes,
// and they stay in the result even when the mount table cannot be read.
void FNFileSystem::getVolumes(CmContainer* result, int32 kindMask)
{
    if (!result) return;
    // Packages do not appear in the mount table; the resolver that knows them adds their roots
    // itself.
    if (kindMask & kDataPackage)
    {
        if (FArchivePathResolver* resolver = getArchiveResolver()) resolver->appendRoots(result);
    }
    std::vector<Platform::MountEntry> table;
    if (!Platform::readMountTable(table)) return;
    for (const Platform::MountEntry& entry : Platform::volumeEntries(table))
    {
        // Tested before the mount point is queried, so volumes of unwanted kinds are not touched
        // at all.
        if (!(kindOf(entry) & kindMask)) continue;
        // A mount point this process cannot reach is no folder to walk.
        Platform::ItemInfo info;
        if (!Platform::getItemInfo(entry.mountPoint.c_str(), true, info, nullptr) ||
            info.kind != Platform::kItemFolder)
            continue;
        auto* root = new FNPath(FPath::kFolder);
        root->setPOSIXPath(entry.mountPoint.c_str());
        root->setKind(FPath::kFolder);
        // An accepted root is left to the container; a refused one has no other holder and is
        // given back here.
        if (!result->add(root)) root->release();
    }
}

int32 FNFileSystem::getVolumeKind(FPath* location)
{
    // Asked before the path is made native, because a package is told by its registered text and
    // not by a mount.
    if (inPackage(location)) return kDataPackage;
    FNPath* path = toNativePath(location);
    if (!path) return 0;
    std::string text;
    Platform::MountEntry entry;
    // Uses the path as it stands, without falling back to its folder, so an item that does not
    // exist gives 0, the answer for an unknown volume.
    const bool found = path->toNative(text) && !text.empty() && mountOf(text, entry);
    // The entry holds its own data, so the path can be given back before the kind is worked out.
    path->release();
    return found ? kindOf(entry) : 0;
}

const char16* FNFileSystem::getVolumeKindText(int32 kind)
{
    // The texts are created on the first call and kept, so the returned pointer stays owned by
    // them and must not be freed by the caller.
    static const UTranslatedString harddisk(u"Harddisk");
    static const UTranslatedString removable(u"Removable Drive");
    static const UTranslatedString compactDisc(u"Compact Disc");
    static const UTranslatedString network(u"Network Drive");
    switch (kind)
    {
    case kHarddisk:
        return harddisk.getText();
    case kRemovableDrive:
        return removable.getText();
    case kCompactDisc:
        return compactDisc.getText();
    case kNetworkDrive:
        return network.getText();
    default:
        // Takes one kind, not a mask. A data package, 0 and any sum of kinds have no text.
        return nullptr;
    }
}

bool FVolumeRecord::isEqual(const CmObject* other) const
{
    // The class is checked before the cast, so a record can be compared with any object, null
    // included.
    return other && other->isA("FVolumeRecord") && sameVolume(this, static_cast<const FVolumeRecord*>(other));
}

bool FVolumeRecord::sameVolume(const FVolumeRecord* first, const FVolumeRecord* second)
{
    // A missing record equals nothing, not even another missing one.
    if (!first || !second) return false;
    // Source and device must both match. Comparing the lengths as well keeps a name from matching
    // one that merely begins with it, such as "sda1" and "sda10".
    return first->source.length() == second->source.length() &&
           first->source.compareAt(0, second->source, -1, true) == 0 &&
           first->device.length() == second->device.length() &&
           first->device.compareAt(0, second->device, -1, true) == 0;
}

// Describes the volume by its source and device number, the two texts sameVolume compares. The
// caller gets a new record, or null for a package or when no mount is found.
FVolumeRecord* FNFileSystem::volumeOf(FPath* location)
{
    if (inPackage(location)) return nullptr;
    FNPath* path = toNativePath(location);
    if (!path) return nullptr;
    std::string text;
    Platform::MountEntry entry;
    const bool found = existingText(*this, *path, text) && mountOf(text, entry);
    path->release();
    if (!found) return nullptr;
    const Veltraxon::String source = fromUtf8(entry.source);
    Veltraxon::String device;
    // Major 8 and minor 17 give "8:17"; the colon keeps pairs such as 1, 12 and 11, 2 apart.
    device.printf("%u:%u", entry.major, entry.minor);
    device.toWideString();
    return new FVolumeRecord(source.text16(), device.text16());
}

// The root is a new path whose reference goes to the caller. An item not yet written gets the root
// of its folder's volume.
FNPath* FNFileSystem::getVolumeRoot(FPath* location)
{
    FNPath* path = toNativePath(location);
    if (!path) return nullptr;
    std::string text;
    Platform::MountEntry entry;
    const bool found = existingText(*this, *path, text) && mountOf(text, entry);
    path->release();
    if (!found) return nullptr;
    auto* root = new FNPath(FPath::kFolder);
    root->setPOSIXPath(entry.mountPoint.c_str());
    root->setKind(FPath::kFolder);
    return root;
}

bool FNFileSystem::getVolumeName(FPath* location, Veltraxon::String& name)
{
    if (FArchivePathResolver* resolver = getArchiveResolver(); resolver && location)
    {
        FPath* inner = nullptr;
        // When a package claims the location, its answer is final: a failure there does not fall
        // through to the mount table.
        if (FFileSystem* package = resolver->resolve(location, inner))
        {
            // The name is fetched before the two references from resolve are given back, because
            // both objects are needed for it.
            const bool done = inner && package->getVolumeName(inner, name);
            if (inner) inner->release();
            package->release();
            return done;
        }
    }
    FNPath* path = toNativePath(location);
    if (!path) return false;
    std::string text;
    Platform::MountEntry entry;
    const bool found = existingText(*this, *path, text) && mountOf(text, entry);
    path->release();
    if (!found) return false;

    std::string label;
    // The volume's own label is preferred; the mount point is only the substitute.
    if (!Platform::findVolumeLabel(entry.source, label))
    {
        // The last component of the mount point; the root keeps its "/".
        const size_t slash = entry.mountPoint.find_last_of('/');
        // "/media/stick" gives "stick". In "/" the slash is also the last character, so the whole
        // text is kept instead of an empty name.
        label = slash == std::string::npos || slash + 1 == entry.mountPoint.size()
                    ? entry.mountPoint
                    : entry.mountPoint.substr(slash + 1);
    }
    name = fromUtf8(label);
    return true;
}

bool FNFileSystem::getFreeSpace(FPath* location, uint64& free, uint64* total)
{
    // Set at once so that the package and failure exits leave a defined total.
    if (total) *total = 0;
    if (inPackage(location))
    {
        // Inside a package 0 is a known answer, hence true; the failure below reports its own
        // value with false.
        free = 0;
        return true;
    }
    FNPath* path = toNativePath(location);
    std::string text;
    uint64 available = 0;
    uint64 size = 0;
    // The path may be null here, so it is tested first and again before its release.
    const bool found = path && existingText(*this, *path, text) && Platform::getSpace(text, available, size);
    if (path) path->release();
    if (!found)
    {
        free = kUnknownFreeSpace;
        return false;
    }
    free = available;
    if (total) *total = size;
    return true;
}

bool FNFileSystem::addVolumeListener(CmObject* listener)
{
    // handleVolumeEvent posts to the objects in this collection; a null listener is refused.
    return listener && volumeListeners.add(listener);
}

bool FNFileSystem::removeVolumeListener(CmObject* listener)
{
    return listener && volumeListeners.remove(listener);
}

bool FNFileSystem::handleVolumeEvent(const char* name, FNPath* root)
{
    // Only these two messages are accepted; any other name gives false before a message is made.
    if (!name || (std::strcmp(name, "VolMount") != 0 && std::strcmp(name, "VolUnmount") != 0)) return false;
    auto* message = new FMessage(name);
    if (root)
    {
        // The message carries its own copy, since it may be handled after the caller has changed
        // or released its root. Marking the copy as a folder leaves the caller's path alone.
        auto* rootFolder = new FNPath(*root);
        rootFolder->setKind(FPath::kFolder);
        message->setObject("kRootPath", rootFolder, 1);
    }
    // Every listener gets the same message, each post with a reference of its own.
    if (FMessenger* messenger = FMessenger::instance())
    {
        CmIterator* iterator = volumeListeners.newIterator();
        while (iterator && !iterator->done())
        {
            CmObject* listener = iterator->next();
            // Taken before the post, so that the message does not depend on the reference from its
            // creation, which is given back below.
            message->retain();
            messenger->postMessage(listener, message, false);
        }
        delete iterator;
    }
    // With no messenger or no listeners this is the last reference and the message ends here.
    message->release();
    // True says that the event name was known, not that anybody was listening.
    return true;
}

bool FNFileSystem::getDiskName(FPath* location, Veltraxon::String& name)
{
    FNPath* path = toNativePath(location);
    if (!path) return false;
    std::string text;
    Platform::MountEntry entry;
    const bool found = existingText(*this, *path, text) && mountOf(text, entry);
    path->release();
    if (!found) return false;

    // The kernel knows the whole disk of a partition; its names ("sdb1",
    // "nvme0n1p2") do not end the disk's name at the first run of digits.
    std::string disk;
    if (Platform::wholeDiskName(entry.major, entry.minor, disk))
    {
        name = fromUtf8(disk);
        return true;
    }
    // Without an answer for the device numbers, the disk name is cut from the text of the mount's
    // source.
    wholeDiskName(fromUtf8(entry.source), name);
    return !name.isEmpty();
}

// Keeps the text up to the end of the first run of digits: "disk0s2" becomes "disk0".
void FNFileSystem::wholeDiskName(const Veltraxon::String& deviceName, Veltraxon::String& name)
{
    name = deviceName;
    // A source given as a path is kept whole, because digits in its folders would end the name too
    // early.
    if (deviceName.getChar16(0) == u'/') return;
    const int32 length = deviceName.length();
    int32 index = 0;
    while (index < length && !deviceName.isDigitAt(index))
        ++index;
    while (index < length && deviceName.isDigitAt(index))
        ++index;
    // Nothing is cut when the digits end the name or there are none; in both cases the index has
    // reached the length.
    if (index < length) name.remove(index, -1);
}
