#pragma once
// The file calls the native file system stands on: opening, closing, facts
// about an entry, renaming without replacing, removing, folders and links.
// Paths are UTF-8 texts with '/' as separator. Every call answers whether it
// worked; where an `error` pointer is given it receives the system's error
// number on failure (0 on success), so callers can turn it into the program's
// error codes and texts.

#include <cstdint>
#include <cstdio>
#include <string>

namespace Platform
{

enum FileAccess
{
    kAccessRead = 0,        // an existing file, read only
    kAccessReadWrite = 1,   // an existing file, read and write
    kAccessCreate = 2,      // created when missing, truncated, write only
    kAccessCreateUpdate = 3 // created when missing, kept as it is, read and write
};

// A descriptor (closed on exec) or -1. Created files get 0666 before the
// process mask. `uncached` asks the system not to keep the file's data in its
// cache (advice only; a refusal does not fail the open).
int openDescriptor(const char* path, FileAccess access, bool uncached, int* error);
// A standard stream opened with the C library mode ("rb", "rb+", "wb", "wb+"),
// fully buffered with a 16384-byte buffer; null on failure. A folder never
// opens.
std::FILE* openStream(const char* path, const char* mode, int* error);
// Close and report: a failed close (e.g. written data that could not reach
// the disk) answers false. The handle is gone either way.
bool closeDescriptor(int descriptor, int* error);
bool closeStream(std::FILE* stream, int* error);
// Waits until the file's bytes are on the disk: a file that replaces another
// by a rename must be complete there before its name is.
bool syncDescriptor(int descriptor, int* error);
// Puts the folder that holds `path` on the disk, so that a rename or a new
// entry in it survives a power cut.
bool syncParentFolder(const char* path, int* error);

enum ItemKind
{
    kItemMissing = 0,
    kItemFile = 1,
    kItemFolder = 2,
    kItemLink = 3, // only when links are not followed
    kItemOther = 4 // devices, pipes, sockets
};

struct ItemInfo
{
    ItemKind kind = kItemMissing;
    int64_t size = 0;
    // Seconds since the epoch (UTC), and the nanoseconds within that second.
    int64_t modified = 0;
    int32_t modifiedNanoseconds = 0;
    // The birth time, when the file system records one.
    bool hasCreated = false;
    int64_t created = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
};

// Facts about an entry; `followLinks` false describes a link itself.
bool getItemInfo(const char* path, bool followLinks, ItemInfo& info, int* error);
bool getDescriptorInfo(int descriptor, ItemInfo& info, int* error);

// Whether the entry can be opened for reading (a folder can) by this process.
bool isReadable(const char* path);
// Whether this process may write the entry, by its effective ids and all its
// groups.
bool isWritable(const char* path);
// Whether the entry's mode gives this process no write permission: the owner,
// group or other bits by the process's ids; for the super-user, no write bit
// at all. A protected file so counts as protected for the super-user too.
bool isWriteProtected(const char* path);
// Whether this process may change the entry's mode (it owns it, or is root),
// so that a write-protected file can be made writable.
bool canChangeMode(const char* path);
// Adds write permission for the owner.
bool makeWritable(const char* path, int* error);
// Flushes a file's data to the disk.
bool syncFile(const char* path, int* error);

// Renames `from` to `to`; with `replace` false an existing entry at `to`
// (also a dangling link or one the process may not read) makes it fail with
// EEXIST, never replaced. EXDEV tells that the two lie on different devices.
bool renameEntry(const char* from, const char* to, bool replace, int* error);
bool removeFile(const char* path, int* error);
// One folder with 0777 before the process mask; its parent must exist.
bool makeFolder(const char* path, int* error);
bool removeFolder(const char* path, int* error);
bool changeCurrentFolder(const char* path, int* error);

bool isSymbolicLink(const char* path);
// The link's text as stored (at most 1023 bytes).
bool readSymbolicLink(const char* path, std::string& text, int* error);
bool makeSymbolicLink(const char* target, const char* link, int* error);

// The system's description of an error number, in the C locale's words.
std::string errorDescription(int number);

} // namespace Platform
