#pragma once
// Folder listing on the POSIX calls. A listing is read once, in the order the
// file system returns the names (nothing is sorted), and keeps only the entry
// types a folder walk can use: unknown, folder, regular file and symbolic link.
// Pipes, devices and sockets are left out. Entries are examined one at a time
// afterwards (`examineEntry`), so a listing costs one pass over the folder and
// an entry removed meanwhile simply fails its examination.
// Paths are UTF-8.

#include <cstdint>
#include <string>
#include <vector>

namespace Platform
{

enum class EntryKind
{
    File,         // a regular file, or a link to one
    Folder,       // a folder, or a link to one
    DanglingLink, // a symbolic link whose target is missing
    Other         // anything else (a pipe, device or socket, or a link to one)
};

struct EntryInfo
{
    // A symbolic link that `stat` follows has the kind of its target.
    EntryKind kind = EntryKind::Other;
    int64_t size = 0;
    // Identify a folder for cycle checks; 0 for a dangling link.
    uint64_t device = 0;
    uint64_t inode = 0;
};

class FolderList
{
public:
    FolderList() = default;

    // Lists the folder; false, and an empty list, when it cannot be read. The
    // names "." and ".." are listed as the file system returns them.
    bool read(const char* folderPath);
    void clear() { names.clear(); }

    int32_t count() const { return static_cast<int32_t>(names.size()); }
    // The name at a 0-based index.
    const std::string& name(int32_t index) const { return names[static_cast<size_t>(index)]; }

private:
    std::vector<std::string> names;
};

// What `stat` finds at the path, and `lstat` when that fails: false when there
// is nothing at the path (or it cannot be examined); a symbolic link whose
// target is missing answers true with the kind DanglingLink.
bool examineEntry(const char* path, EntryInfo& info);

} // namespace Platform
