/*
 * Wraps the Linux file calls so that callers get a plain success answer and, through an optional
 * pointer, the error number. Most functions check their arguments, make one system call and end in
 * one of the small helpers `fail`, `invalid` or `succeed`, which fill that pointer. The yes-or-no
 * questions, such as isReadable, give no error number and answer false when the path is null or
 * cannot be examined. Nothing is kept between calls; descriptors and streams that are handed out
 * belong to the caller, who gives them back through closeDescriptor or closeStream.
 */
#include "platform/files/fileops.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{

namespace
{

// Reads errno, so it has to run straight after the failed call, before a close or any other
// library call can overwrite it.
bool fail(int* error)
{
    if (error) *error = errno;
    return false;
}

bool invalid(int* error)
{
    if (error) *error = EINVAL;
    return false;
}

bool succeed(int* error)
{
    if (error) *error = 0;
    return true;
}

ItemKind kindOfMode(unsigned mode)
{
    if (S_ISREG(mode)) return kItemFile;
    if (S_ISDIR(mode)) return kItemFolder;
    if (S_ISLNK(mode)) return kItemLink;
    return kItemOther;
}

// Serves both paths and open descriptors: `directory`, `path` and `flags` together name the entry.
// On failure `info` is reset, so a caller that reuses the structure does not see the facts of an
// earlier entry.
bool fillInfo(int directory, const char* path, int flags, ItemInfo& info, int* error)
{
    struct statx buffer
    {
    };
    if (statx(directory, path, flags, STATX_BASIC_STATS | STATX_BTIME, &buffer) != 0)
    {
        info = ItemInfo();
        return fail(error);
    }
    info.kind = kindOfMode(buffer.stx_mode);
    info.size = static_cast<int64_t>(buffer.stx_size);
    info.modified = buffer.stx_mtime.tv_sec;
    info.modifiedNanoseconds = static_cast<int32_t>(buffer.stx_mtime.tv_nsec);
    // Asking for the birth time does not mean getting it; the returned mask tells whether the file
    // system supplied one.
    info.hasCreated = (buffer.stx_mask & STATX_BTIME) != 0;
    info.created = info.hasCreated ? buffer.stx_btime.tv_sec : 0;
    // Major number in the upper 32 bits, minor in the lower: 8 and 1 give 0x800000001. This is not
    // the layout of st_dev, which EntryInfo in folderlist.h holds, so compare device numbers only
    // with others from this function.
    info.device = (static_cast<uint64_t>(buffer.stx_dev_major) << 32) | buffer.stx_dev_minor;
    info.inode = buffer.stx_ino;
    return succeed(error);
}

} // namespace

int openDescriptor(const char* path, FileAccess access, bool uncached, int* error)
{
    if (!path)
    {
        if (error) *error = EINVAL;
        return -1;
    }
    int flags = O_CLOEXEC;
    switch (access)
    {
    case kAccessRead:
        flags |= O_RDONLY;
        break;
    case kAccessReadWrite:
        flags |= O_RDWR;
        break;
    case kAccessCreate:
        flags |= O_CREAT | O_WRONLY | O_TRUNC;
        break;
    case kAccessCreateUpdate:
        flags |= O_CREAT | O_RDWR;
        break;
    }
    const int descriptor = ::open(path, flags, 0666);
    if (descriptor < 0)
    {
        fail(error);
        return -1;
    }
    // A folder opens for reading, but holds no file data.
    struct stat buffer
    {
    };
    // Opening a folder read-only succeeds in the system call, so the type is checked afterwards on
    // the descriptor itself, which cannot be exchanged for another entry in between as a path
    // could.
    if (fstat(descriptor, &buffer) == 0 && S_ISDIR(buffer.st_mode))
    {
        ::close(descriptor);
        if (error) *error = EISDIR;
        return -1;
    }
    if (uncached)
        // Advice only: what this descriptor reads is reclaimed before other
        // cached data. Dropping the file's cached pages here would make every
        // open read the whole file from the disk again, and reads after it
        // would be cached all the same.
        posix_fadvise(descriptor, 0, 0, POSIX_FADV_NOREUSE);
    succeed(error);
    return descriptor;
}

std::FILE* openStream(const char* path, const char* mode, int* error)
{
    if (!path || !mode)
    {
        if (error) *error = EINVAL;
        return nullptr;
    }
    // The C library opens a folder for reading; a stream on one is of no use.
    std::string fullMode(mode);
    // The C library's 'e' flag closes the stream's descriptor on exec, as O_CLOEXEC does in
    // openDescriptor: "rb" becomes "rbe".
    fullMode += 'e';
    std::FILE* stream = std::fopen(path, fullMode.c_str());
    if (!stream)
    {
        fail(error);
        return nullptr;
    }
    struct stat buffer
    {
    };
    if (fstat(fileno(stream), &buffer) == 0 && S_ISDIR(buffer.st_mode))
    {
        std::fclose(stream);
        if (error) *error = EISDIR;
        return nullptr;
    }
    // The buffer has to be set before the first read or write on the stream. With a null pointer
    // the library provides the memory itself.
    std::setvbuf(stream, nullptr, _IOFBF, 16384);
    succeed(error);
    return stream;
}

bool closeDescriptor(int descriptor, int* error)
{
    if (descriptor < 0)
    {
        if (error) *error = EBADF;
        return false;
    }
    // After a failed close the descriptor is gone as well (Linux); never retry.
    if (::close(descriptor) != 0) return fail(error);
    return succeed(error);
}

bool closeStream(std::FILE* stream, int* error)
{
    if (!stream)
    {
        if (error) *error = EBADF;
        return false;
    }
    // fclose writes out what is still buffered, so an error of an earlier write may show up only
    // here.
    if (std::fclose(stream) != 0) return fail(error);
    return succeed(error);
}

bool syncDescriptor(int descriptor, int* error)
{
    if (descriptor < 0)
    {
        if (error) *error = EBADF;
        return false;
    }
    int result;
    // A signal can interrupt the wait, and then the sync is simply asked for again. Other errors
    // end the loop and are reported.
    do
        result = ::fsync(descriptor);
    while (result != 0 && errno == EINTR);
    if (result != 0) return fail(error);
    return succeed(error);
}

bool syncParentFolder(const char* path, int* error)
{
    if (!path || !*path) return invalid(error);
    std::string folder(path);
    // "/a/b" gives "/a", "/b" gives "/" and a bare "b" gives the current folder ".". Without the
    // case for a slash at 0, resizing would leave an empty path.
    const size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos)
        folder = ".";
    else if (slash == 0)
        folder = "/";
    else
        folder.resize(slash);
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return fail(error);
    // Kept in a variable of its own because the decision below needs the number even when the
    // caller passed no `error`.
    int number = 0;
    const bool synced = syncDescriptor(descriptor, &number);
    ::close(descriptor);
    if (!synced)
    {
        // Some file systems cannot sync a folder; there is nothing more to do.
        if (number == EINVAL || number == EROFS) return succeed(error);
        if (error) *error = number;
        return false;
    }
    return succeed(error);
}

bool getItemInfo(const char* path, bool followLinks, ItemInfo& info, int* error)
{
    if (!path || !*path)
    {
        info = ItemInfo();
        if (error) *error = ENOENT;
        return false;
    }
    return fillInfo(AT_FDCWD, path, followLinks ? 0 : AT_SYMLINK_NOFOLLOW, info, error);
}

bool getDescriptorInfo(int descriptor, ItemInfo& info, int* error)
{
    // The empty path with AT_EMPTY_PATH makes statx describe the descriptor itself, so the answer
    // holds even after the file was renamed or removed.
    return fillInfo(descriptor, "", AT_EMPTY_PATH, info, error);
}

bool isReadable(const char* path)
{
    if (!path || !*path) return false;
    // Opening tells what a real read would meet (also for the super-user and
    // access lists); non-blocking, so a pipe without a writer does not hang.
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) return false;
    ::close(descriptor);
    return true;
}

bool isWritable(const char* path)
{
    if (!path || !*path) return false;
    return faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
}

bool isWriteProtected(const char* path)
{
    struct stat facts = {};
    if (!path || !*path || ::stat(path, &facts) != 0) return false;
    // The super-user is held back only by a file that nobody may write.
    if (geteuid() == 0) return (facts.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    // Only the first class that matches counts, as in the kernel's own check: with mode 0466 the
    // owner is held back although group and others may write. Hence the order owner, group,
    // others, each returning at once.
    if (facts.st_uid == geteuid()) return (facts.st_mode & S_IWUSR) == 0;
    if (facts.st_gid == getegid()) return (facts.st_mode & S_IWGRP) == 0;
    return (facts.st_mode & S_IWOTH) == 0;
}

bool canChangeMode(const char* path)
{
    struct stat facts = {};
    if (!path || !*path || ::stat(path, &facts) != 0) return false;
    return geteuid() == 0 || facts.st_uid == geteuid();
}

bool makeWritable(const char* path, int* error)
{
    struct stat facts = {};
    if (!path || !*path) return invalid(error);
    if (::stat(path, &facts) != 0) return fail(error);
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits: 0100444
    // becomes 0444, and with the owner's write bit 0644.
    if (::chmod(path, (facts.st_mode & 07777) | S_IWUSR) != 0) return fail(error);
    return succeed(error);
}

bool syncFile(const char* path, int* error)
{
    if (!path || !*path) return invalid(error);
    // Read access is enough for fsync on Linux, so a file that this process may not write can be
    // flushed as well.
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return fail(error);
    const bool synced = syncDescriptor(descriptor, error);
    ::close(descriptor);
    return synced;
}

bool renameEntry(const char* from, const char* to, bool replace, int* error)
{
    if (!from || !to)
    {
        if (error) *error = EINVAL;
        return false;
    }
    if (replace)
    {
        if (::rename(from, to) != 0) return fail(error);
        return succeed(error);
    }
    // The kernel tests and renames in one step here, so no other program can create `to` in
    // between.
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return succeed(error);
    // Only these two numbers can mean that the flag is not supported. EINVAL also comes from
    // moving a folder into itself; the plain rename below then fails the same way and reports it.
    if (errno != EINVAL && errno != ENOSYS) return fail(error);
    // File systems without the no-replace flag: test with lstat, which also
    // sees a dangling link, then rename. Another program could still slip in
    // between, which these file systems give no way to prevent.
    struct stat buffer
    {
    };
    if (lstat(to, &buffer) == 0)
    {
        if (error) *error = EEXIST;
        return false;
    }
    if (::rename(from, to) != 0) return fail(error);
    return succeed(error);
}

bool removeFile(const char* path, int* error)
{
    if (!path) return invalid(error);
    // Removes the name only: a symbolic link goes without its target, and data that is still open
    // elsewhere lives on until it is closed.
    if (::unlink(path) != 0) return fail(error);
    return succeed(error);
}

bool makeFolder(const char* path, int* error)
{
    if (!path) return invalid(error);
    if (::mkdir(path, 0777) != 0) return fail(error);
    return succeed(error);
}

bool removeFolder(const char* path, int* error)
{
    if (!path) return invalid(error);
    // Works on an empty folder only; one with entries fails and stays as it is.
    if (::rmdir(path) != 0) return fail(error);
    return succeed(error);
}

bool changeCurrentFolder(const char* path, int* error)
{
    if (!path) return invalid(error);
    // The current folder belongs to the whole process, so this changes what relative paths mean in
    // every thread.
    if (::chdir(path) != 0) return fail(error);
    return succeed(error);
}

bool isSymbolicLink(const char* path)
{
    struct stat buffer
    {
    };
    return path && lstat(path, &buffer) == 0 && S_ISLNK(buffer.st_mode);
}

bool readSymbolicLink(const char* path, std::string& text, int* error)
{
    if (!path)
    {
        if (error) *error = EINVAL;
        return false;
    }
    char buffer[1024];
    const ssize_t length = ::readlink(path, buffer, sizeof(buffer) - 1);
    if (length < 0) return fail(error);
    // readlink adds no terminating zero, so the text is built from the returned length.
    text.assign(buffer, static_cast<size_t>(length));
    return succeed(error);
}

bool makeSymbolicLink(const char* target, const char* link, int* error)
{
    if (!target || !link) return invalid(error);
    // `target` is stored as given and not looked up, so a link to a missing entry can be made.
    if (::symlink(target, link) != 0) return fail(error);
    return succeed(error);
}

std::string errorDescription(int number)
{
    // The C locale's words, whatever locale the process runs in.
    locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    std::string text;
    if (c)
    {
        // Copied into `text` before the locale is freed, since the returned words may not outlive
        // it.
        text = strerror_l(number, c);
        freelocale(c);
    }
    else
    {
        char buffer[256];
        // This form of strerror_r returns the text, which may lie outside `buffer`; so the result
        // is used, not the buffer.
        text = strerror_r(number, buffer, sizeof(buffer));
    }
    return text;
}

} // namespace Platform
