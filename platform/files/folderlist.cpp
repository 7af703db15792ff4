#include "platform/files/folderlist.h"

#include <dirent.h>
#include <sys/stat.h>

namespace Platform
{

namespace
{

// The directory-entry types a walk keeps: unknown (examined later), folder,
// regular file and symbolic link.
bool isListedType(unsigned char type)
{
    return type == DT_UNKNOWN || type == DT_DIR || type == DT_REG || type == DT_LNK;
}

} // namespace

bool FolderList::read(const char* folderPath)
{
    names.clear();
    if (!folderPath || !*folderPath) return false;
    DIR* folder = opendir(folderPath);
    if (!folder) return false;
    // readdir gives the names in the file system's own order, which the
    // listing keeps.
    while (const dirent* entry = readdir(folder))
    {
        if (isListedType(entry->d_type)) names.emplace_back(entry->d_name);
    }
    closedir(folder);
    return true;
}

bool examineEntry(const char* path, EntryInfo& info)
{
    info = EntryInfo();
    if (!path || !*path) return false;
    struct stat status;
    if (stat(path, &status) != 0)
    {
        struct stat linkStatus;
        if (lstat(path, &linkStatus) != 0 || !S_ISLNK(linkStatus.st_mode)) return false;
        info.kind = EntryKind::DanglingLink;
        return true;
    }
    if (S_ISDIR(status.st_mode))
        info.kind = EntryKind::Folder;
    else if (S_ISREG(status.st_mode))
        info.kind = EntryKind::File;
    else
        info.kind = EntryKind::Other;
    info.size = static_cast<int64_t>(status.st_size);
    info.device = static_cast<uint64_t>(status.st_dev);
    info.inode = static_cast<uint64_t>(status.st_ino);
    return true;
}

} // namespace Platform
