// Copying files and folders on disk: one file (copyFile), the files and
// folders of a folder to a given depth (copyFolder) and the bare folder
// structure of a tree (copyFolderTree). The data moves through the shared
// stream copy of the file system contract. Resource forks and type and creator
// codes do not exist on this system, so a file copy is its data alone.

#include "base/files/fnfilesystem.h"

#include "base/files/fnfileiterator.h"
#include "base/files/fnpath.h"
#include "platform/files/fileops.h"

#include <set>
#include <utility>
#include <vector>

namespace
{

FNPath* copyAsNative(FPath* path)
{
    return path && path->isA("FNPath") ? static_cast<FNPath*>(path) : nullptr;
}

// One side of a data copy: the native file system with a disk path, or the
// file system of the data package that holds the path with the path inside it.
class CopySide
{
public:
    CopySide(FNFileSystem* native, FPath* path) : system(native), path(path)
    {
        if (FArchivePathResolver* resolver = FNFileSystem::getArchiveResolver())
        {
            FPath* inner = nullptr;
            if (FFileSystem* package = resolver->resolve(path, inner))
            {
                packageSystem = package;
                packagePath = inner;
                system = package;
                this->path = inner;
            }
        }
    }
    CopySide(const CopySide&) = delete;
    CopySide& operator=(const CopySide&) = delete;
    ~CopySide()
    {
        if (packagePath) packagePath->release();
        if (packageSystem) packageSystem->release();
    }

    FFileSystem* system;
    FPath* path;

private:
    FFileSystem* packageSystem = nullptr;
    FPath* packagePath = nullptr;
};

using FolderId = std::pair<uint64, uint64>;

// Device and inode of an existing folder (links followed).
bool folderId(const FNPath* path, FolderId& id)
{
    char text[FNPath::kMaxPathBytes];
    path->getPOSIXPath(text);
    Platform::ItemInfo info;
    if (!text[0] || !Platform::getItemInfo(text, true, info, nullptr) || info.kind != Platform::kItemFolder)
        return false;
    id = {info.device, info.inode};
    return true;
}

// One copyFolder call. Links to folders are followed (they are copied as real
// folders), so the copy keeps the folders it is inside of and the folders it
// made: a link back to an ancestor, or a destination inside the source, must
// not make it endless.
class FolderCopy
{
public:
    FolderCopy(FNFileSystem& system, FNPath* destination) : system(system), destinationFolder(*destination)
    {
        destinationFolder.setKind(FPath::kFolder);
    }

    void copy(FNPath* source, FNPath* destination, int32 depth)
    {
        FolderId sourceId;
        if (!folderId(source, sourceId) || made.count(sourceId) || !active.insert(sourceId).second) return;
        FolderId destinationId;
        if (folderId(destination, destinationId)) made.insert(destinationId);

        FFileIterator* iterator = system.newIterator(source, true);
        if (iterator)
        {
            iterator->reset();
            while (FPath* entry = iterator->next())
                copyEntry(static_cast<FNPath*>(entry), destination, depth);
            iterator->release();
        }
        active.erase(sourceId);
    }

private:
    void copyEntry(FNPath* entry, FNPath* destination, int32 depth)
    {
        // Links that lead nowhere and packages are left out.
        if (entry->getKind() == FPath::kLink || entry->getKind() == FPath::kPackage) return;
        // Nothing of the copy's own destination is copied again.
        if (entry->isDescendantOf(destinationFolder)) return;

        if (!entry->isFolder())
        {
            auto* target = new FNPath(*destination);
            target->descend(entry->getName().text16(), FPath::kFile);
            // A file that cannot be copied (a target that exists) is skipped.
            if (FPath* copied = system.copyFile(entry, target, nullptr, nullptr)) copied->release();
            target->release();
            return;
        }
        if (depth == 0 || depth < -1) return;

        // The iterator reuses its entry: the walk below gets a copy of its own.
        auto* folder = new FNPath(*entry);
        FolderId id;
        if (folderId(folder, id) && !made.count(id) && !active.count(id))
        {
            auto* target = new FNPath(*destination);
            target->descend(entry->getName().text16(), FPath::kFolder);
            if (system.createFolder(target))
            {
                FolderId targetId;
                if (folderId(target, targetId)) made.insert(targetId);
                copy(folder, target, depth == -1 ? -1 : depth - 1);
            }
            target->release();
        }
        folder->release();
    }

    FNFileSystem& system;
    FNPath destinationFolder;
    std::set<FolderId> active;
    std::set<FolderId> made;
};

} // namespace

FPath* FNFileSystem::copyFile(FPath* source, FPath* destination, UProgressHook* progress, int* /*error*/)
{
    FNPath* from = copyAsNative(source);
    FNPath* to = copyAsNative(destination);
    if (!from || !to) return nullptr;
    if (from->isFolder() || folderExists(from)) return nullptr;

    FNPath* target = nullptr;
    if (folderExists(to))
    {
        target = new FNPath(from->getName().text16(), *to, FPath::kFile);
    }
    else
    {
        if (to->isFolder()) return nullptr;
        to->retain();
        target = to;
    }
    // Never replacing: an existing target makes the copy fail, and a failed or
    // cancelled copy leaves no target behind. The resource fork and the type
    // and creator steps have nothing to carry on this system. Either side may
    // lie in a mounted data package.
    bool copied = false;
    {
        CopySide sourceSide(this, from);
        CopySide targetSide(this, target);
        copied = sourceSide.path && targetSide.path &&
                 copyBetween(sourceSide.system, sourceSide.path, targetSide.system, targetSide.path, progress,
                             false, nullptr);
    }
    if (!copied)
    {
        target->release();
        return nullptr;
    }
    return target;
}

void FNFileSystem::copyFolder(FNPath* source, FNPath* destination, int32 depth)
{
    if (!source || !destination) return;
    FolderCopy copy(*this, destination);
    copy.copy(source, destination, depth);
}

bool FNFileSystem::copyFolderTree(FNPath* source, FNPath* destination)
{
    if (!source || !destination) return false;
    FNPath sourceFolder(*source);
    sourceFolder.setKind(FPath::kFolder);
    FNPath destinationFolder(*destination);
    destinationFolder.setKind(FPath::kFolder);
    // A destination inside the source must not copy itself.
    const bool destinationInside = destinationFolder.isDescendantOf(sourceFolder);

    FNFolderWalker walker(new FNPath(sourceFolder));
    while (FPath* entry = walker.next())
    {
        if (!entry->isFolder()) continue;
        if (destinationInside && entry->isDescendantOf(destinationFolder)) continue;

        // The entry's names up to the source, innermost first.
        std::vector<Veltraxon::String> names;
        FNPath up(*static_cast<FNPath*>(entry));
        bool reached = false;
        for (;;)
        {
            if (up == sourceFolder)
            {
                reached = true;
                break;
            }
            names.emplace_back(up.getName());
            if (!up.ascend()) break;
        }
        if (!reached) return false;

        auto* target = new FNPath(*destination);
        target->setKind(FPath::kFolder);
        for (auto name = names.rbegin(); name != names.rend(); ++name)
            target->descend(name->text16(), FPath::kFolder);
        createFolder(target);
        target->release();
    }
    return true;
}
