/*
 * These functions answer the scanner's questions about one path by combining what the disk reports
 * with what was stored earlier. Almost all of them go through readInfo, which sends paths inside a
 * mounted library to the library and the rest to the platform. createMedium picks the medium and
 * has fillFileAttributes write the dates that isModified later compares. Dates are compared in
 * their stored 32-bit form, so the writing and the comparing side must both use storedSeconds.
 */
#include "media/scanner/filescanner.h"

#include "media/database/databasemedium.h"
#include "media/scanner/libraryfolders.h"

#include "audio/media/pattributes.h"
#include "audio/media/pmediaregistry.h"
#include "audio/media/pmedium.h"
#include "base/files/fnpath.h"
#include "gui/controller/ucontroller.h"
#include "platform/files/fileops.h"

#include <ctime>
#include <string>

namespace WzMedia
{

namespace
{

// The file system's facts of the path; false when it reports none.
bool readInfo(FNPath& path, Platform::ItemInfo& info)
{
    std::string native;
    if (!path.toNative(native) || native.empty()) return false;
    if (isLibraryLocation(native)) return libraryItemInfo(native, info);
    // A call that succeeds but reports a missing item counts as no information.
    return Platform::getItemInfo(native.c_str(), true, info, nullptr) && info.kind != Platform::kItemMissing;
}

// Keeps the low 32 bits: 4294967301 becomes 5, and -1 becomes 4294967295.
int64 storedSeconds(int64 seconds)
{
    return static_cast<int64>(static_cast<uint32>(seconds));
}

// A stored date equals the file's only in the stored form: upper bits clear.
bool sameSeconds(int64 stored, int64 fileSeconds)
{
    // Only the file's side is reduced. A stored 4294967301 does not match a file date of 5,
    // although their low 32 bits agree.
    return (static_cast<uint64>(stored) >> 32) == 0 && stored == storedSeconds(fileSeconds);
}

int64 currentSeconds()
{
    return static_cast<int64>(std::time(nullptr));
}

// What the disk says wins over the kind noted in the path, which serves only when there is no
// information.
bool isFolderPath(FNPath& path, const Platform::ItemInfo* info)
{
    if (info) return info->kind == Platform::kItemFolder;
    return path.isFolder();
}

// A folder medium until the folder factory registers with the registry.
class PlainFolderMedium : public StdMedium
{
protected:
    void fillAttributes(IAttributes& attributes) override
    {
        attributes.setAttribute("MediaType", Variant("Folder"), kFileAttribute);
    }
};

} // namespace

void fillFileAttributes(FNPath& path, IAttributes& attributes)
{
    auto* copy = new FNPath(path);
    // The set takes over this reference.
    attributes.setAttribute("FilePath", Variant(static_cast<Veltraxon::FUnknown*>(copy)),
                            kWriteProtected | kFileAttribute);
    // A volume's root has no name of its own; the name its medium gave it stays.
    if (!path.getName().isEmpty() || !attributes.hasAttribute("FileName"))
        attributes.setAttribute("FileName", Variant(path.getName().text16()), kFileAttribute);

    Platform::ItemInfo info;
    const bool known = readInfo(path, info);
    attributes.setAttribute("FileSize", Variant(static_cast<int64>(known ? info.size : 0)),
                            kWriteProtected | kFileAttribute);
    if (!attributes.hasAttribute("FileType"))
    {
        const FFileType& type = path.getFileType();
        attributes.setAttribute("FileType", Variant(type.getName().text16()), kWriteProtected | kFileAttribute);
    }
    // Without information the size above was written as 0, but dates already in the set stay
    // untouched.
    if (!known) return;
    if (info.hasCreated)
        attributes.setAttribute("FileDCreated", Variant(storedSeconds(info.created)), kWriteProtected | kFileAttribute);
    attributes.setAttribute("FileDModified", Variant(storedSeconds(info.modified)), kWriteProtected | kFileAttribute);
}

IMedium* createMedium(FNPath& path, bool existingOnly)
{
    if (UController::instance().isQuitRequested()) return nullptr;
    Platform::ItemInfo info;
    const bool known = readInfo(path, info);
    const bool folder = isFolderPath(path, known ? &info : nullptr);
    // Changes the caller's path, and does so before the registry sees it, so that the factories
    // are offered a folder.
    if (folder) path.setKind(FPath::kFolder);

    IMedium* medium = getMediaRegistry()->createMedium(static_cast<Veltraxon::FUnknown*>(&path));
    if (!medium)
    {
        // Folders are tested before existingOnly, so a folder no factory takes still gets a
        // medium, while such a file yields null.
        if (folder)
            medium = new PlainFolderMedium;
        else if (existingOnly)
            return nullptr;
        else
            medium = new StdMedium;
    }
    if (IAttributes* attributes = medium->getInfo()) fillFileAttributes(path, *attributes);
    return medium;
}

bool isModified(FNPath& path, IMedium* medium, int64 now)
{
    IAttributes* attributes = medium ? medium->getInfo() : nullptr;
    if (!attributes) return true;
    Variant stored;
    // getAttribute returns 0 on success. A date of another kind than integer is treated as no
    // date.
    const bool hasDate = attributes->getAttribute("FileDModified", stored) == 0 && stored.getKind() == Variant::kInteger;

    Platform::ItemInfo info;
    if (readInfo(path, info)) return !(hasDate && sameSeconds(stored.intValue, info.modified));
    if (!path.isFolder()) return true;
    // With now at 1000000 the limit is 827200: a folder stored at 827199 counts as changed, one
    // stored at 827200 does not.
    return !hasDate || stored.intValue < now - kFolderRecheckSeconds;
}

bool isModified(FNPath& path, IMedium* medium)
{
    return isModified(path, medium, currentSeconds());
}

bool needsUpdate(FNPath& path, const MediaBaseFileInfo& stored, int64 now)
{
    Platform::ItemInfo info;
    const bool known = readInfo(path, info);
    const bool folder = isFolderPath(path, known ? &info : nullptr);
    // Only files are compared by name. A folder is judged by its date alone, so a record without a
    // path does not by itself force a rewrite of a folder.
    if (!folder && (!stored.path || stored.path->getName() != path.getName().text16())) return true;
    if (known) return !sameSeconds(stored.modified, info.modified);
    if (!folder) return true;
    return stored.modified < now - kFolderRecheckSeconds;
}

bool needsUpdate(FNPath& path, const MediaBaseFileInfo& stored)
{
    return needsUpdate(path, stored, currentSeconds());
}

bool canOpen(FNPath& path)
{
    Platform::ItemInfo info;
    // A folder passes without being opened, so a true answer does not promise that its entries can
    // be listed.
    if (readInfo(path, info) && info.kind == Platform::kItemFolder) return true;
    std::string native;
    if (!path.toNative(native) || native.empty()) return false;
    if (isLibraryLocation(native)) return canReadLibraryFile(native);
    // Opening the file is the test itself; the descriptor is closed at once and nothing is read.
    const int descriptor = Platform::openDescriptor(native.c_str(), Platform::kAccessRead, false, nullptr);
    if (descriptor < 0) return false;
    Platform::closeDescriptor(descriptor, nullptr);
    return true;
}

// FileSystemCache::scheduleRescan asks with the current count and hands the retry one less.
// Starting from 5, the waits are 500, 1000, 5000, 30000 and 300000, after which it gives up.
// Counts above 5 wait 100 each.
int32 rescanDelay(int32 retriesLeft)
{
    switch (retriesLeft)
    {
    case 1:
        return 300000;
    case 2:
        return 30000;
    case 3:
        return 5000;
    case 4:
        return 1000;
    case 5:
        return 500;
    default:
        return 100;
    }
}

} // namespace WzMedia
