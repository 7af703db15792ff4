#include "base/streams/ffilestream.h"

#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/progress/uprogresshook.h"
#include "base/strings/vstring.h"
#include "platform/files/fileops.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CM_IMPLEMENT_CLASS(FFileStream, FStream, 1);

namespace
{

constexpr size_t kFileBufferSize = 16384;

// The platform's number for a failure, never 0.
int lastErrno()
{
    return errno != 0 ? errno : EIO;
}

// A C stream of its own on a duplicate of `file`'s descriptor, opened for the
// same access and buffered as the native file system buffers its streams.
std::FILE* duplicateFile(std::FILE* file)
{
    int handle = ::dup(::fileno(file));
    if (handle < 0) return nullptr;
    int flags = ::fcntl(handle, F_GETFL);
    const char* access = "rb";
    if (flags >= 0 && (flags & O_ACCMODE) == O_RDWR)
        access = "rb+";
    else if (flags >= 0 && (flags & O_ACCMODE) == O_WRONLY)
        access = "wb";
    std::FILE* copy = ::fdopen(handle, access);
    if (!copy)
    {
        ::close(handle);
        return nullptr;
    }
    std::setvbuf(copy, nullptr, _IOFBF, kFileBufferSize);
    return copy;
}

} // namespace

FFileStream::FFileStream(int32 mode) : mode(mode) {}

FFileStream::FFileStream(const FFileStream& other)
    : FStream(other), path(other.path), mode(other.mode), error(other.error), progress(other.progress),
      writeFailed(other.writeFailed)
{
    if (path) path->retain();
    if (other.file)
    {
        // What the other holds back belongs in the file before a second
        // stream looks at it.
        std::fflush(other.file);
        file = duplicateFile(other.file);
    }
    if (other.descriptor != -1) descriptor = ::dup(other.descriptor);
}

FFileStream::~FFileStream()
{
    close();
    if (path) path->releaseRef();
}

void FFileStream::setPath(FNPath* newPath)
{
    if (newPath == path) return;
    if (newPath) newPath->retain();
    if (path) path->releaseRef();
    path = newPath;
}

void FFileStream::setFile(std::FILE* handle)
{
    file = handle;
    lastOperation = kNone;
}

void FFileStream::setDescriptor(int handle)
{
    descriptor = handle;
}

void FFileStream::setError(int32 number)
{
    if (error == 0) error = number;
}

void FFileStream::recordError(int number, bool writing)
{
    if (error == 0) error = number;
    if (writing) writeFailed = true;
}

void FFileStream::setProgress(UProgressHook* hook)
{
    progress = hook;
}

void FFileStream::reportMoved(int64 count)
{
    if (!progress || count <= 0) return;
    // Progress values are 32-bit and wrap like them.
    progress->setProgress(static_cast<int32>(static_cast<uint32>(progress->getProgress()) +
                                             static_cast<uint32>(static_cast<uint64>(count))));
}

int64 FFileStream::readRaw(void* buffer, int64 count)
{
    if (progress && progress->isCanceled()) return -1;
    if (!buffer || count <= 0) return 0;
    int64 got = 0;
    if (descriptor != -1)
    {
        ssize_t result;
        do
            result = ::read(descriptor, buffer, static_cast<size_t>(count));
        while (result < 0 && errno == EINTR);
        if (result < 0)
        {
            recordError(lastErrno(), false);
            return result;
        }
        got = result;
    }
    else if (file)
    {
        // The C library needs a seek between a write and a read.
        if (lastOperation == kWrite) ::fseeko(file, 0, SEEK_CUR);
        got = static_cast<int64>(std::fread(buffer, 1, static_cast<size_t>(count), file));
        if (std::ferror(file))
        {
            recordError(lastErrno(), false);
            // The indicator is sticky; the error is kept here instead.
            std::clearerr(file);
        }
        lastOperation = kRead;
    }
    reportMoved(got);
    return got;
}

int64 FFileStream::writeRaw(const void* buffer, int64 count)
{
    if (progress && progress->isCanceled()) return -1;
    if (!buffer || count <= 0) return 0;
    int64 put = 0;
    if (descriptor != -1)
    {
        // A regular file takes a write in pieces only when it runs out of room;
        // the piece that fails tells why.
        const auto* bytes = static_cast<const uint8*>(buffer);
        while (put < count)
        {
            ssize_t result = ::write(descriptor, bytes + put, static_cast<size_t>(count - put));
            if (result < 0 && errno == EINTR) continue;
            if (result <= 0)
            {
                recordError(result < 0 ? lastErrno() : EIO, true);
                break;
            }
            put += result;
        }
        if (put == 0 && count > 0 && writeFailed) put = -1;
    }
    else if (file)
    {
        if (lastOperation == kRead) ::fseeko(file, 0, SEEK_CUR);
        put = static_cast<int64>(std::fwrite(buffer, 1, static_cast<size_t>(count), file));
        // Buffered bytes fail later, at a flush or the close.
        if (put < count) recordError(lastErrno(), true);
        lastOperation = kWrite;
    }
    reportMoved(put);
    return put;
}

int64 FFileStream::seek(int64 position, int32 whence)
{
    if (progress)
    {
        if (whence == 0)
            progress->setProgress(static_cast<int32>(position));
        else if (whence == 1)
            progress->setProgress(static_cast<int32>(static_cast<uint32>(progress->getProgress()) +
                                                     static_cast<uint32>(static_cast<uint64>(position))));
    }
    int origin = whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : SEEK_SET;
    if (descriptor != -1) return ::lseek(descriptor, position, origin);
    if (file)
    {
        lastOperation = kNone;
        if (::fseeko(file, position, origin) != 0) return -1;
        return tell();
    }
    return -1;
}

int64 FFileStream::tell()
{
    if (descriptor != -1) return ::lseek(descriptor, 0, SEEK_CUR);
    if (file) return ::ftello(file);
    return -1;
}

void FFileStream::rewind()
{
    if (progress) progress->setProgress(0);
    seek(0, 0);
}

void FFileStream::flush()
{
    if (!file) return;
    if (std::fflush(file) != 0) recordError(lastErrno(), true);
    lastOperation = kNone;
}

bool FFileStream::sync()
{
    flush();
    const int handle = file ? ::fileno(file) : descriptor;
    if (handle < 0) return false;
    int number = 0;
    if (!Platform::syncDescriptor(handle, &number))
    {
        recordError(number != 0 ? number : EIO, true);
        return false;
    }
    return !writeFailed;
}

bool FFileStream::isAtEnd()
{
    if (descriptor != -1)
    {
        struct stat info;
        if (::fstat(descriptor, &info) != 0) return true;
        return ::lseek(descriptor, 0, SEEK_CUR) >= info.st_size;
    }
    if (file)
    {
        if (std::feof(file)) return true;
        // The end-of-file indicator is set only by a read that hit the end, so
        // a freshly opened file is measured. Bytes still held in the buffer lie
        // at the position, so the disk's length is enough for the comparison.
        struct stat info;
        if (::fstat(::fileno(file), &info) != 0) return true;
        return ::ftello(file) >= info.st_size;
    }
    return true;
}

bool FFileStream::truncate(int64 length)
{
    if (length < 0) return false;
    int handle = descriptor;
    if (handle == -1 && file)
    {
        // Buffered bytes written after the cut would grow the file again.
        flush();
        handle = ::fileno(file);
    }
    if (handle == -1) return false;
    return ::ftruncate(handle, length) == 0;
}

int64 FFileStream::getSize()
{
    if (!isOpen()) return 0;
    int64 position = tell();
    int64 end = seek(0, 2);
    if (position >= 0) seek(position, 0);
    return end < 0 ? 0 : end;
}

int32 FFileStream::getError(bool raw) const
{
    if (raw || error == 0) return error;
    return FNFileSystem::errorCode(error);
}

void FFileStream::getErrorText(Veltraxon::String& text) const
{
    FNFileSystem::errorText(error, text);
}

bool FFileStream::close()
{
    bool closed = true;
    if (file)
    {
        // fclose writes out the buffer: a failure there means lost data.
        if (std::fclose(file) != 0)
        {
            recordError(lastErrno(), true);
            closed = false;
        }
        file = nullptr;
        lastOperation = kNone;
    }
    if (descriptor != -1)
    {
        if (::close(descriptor) != 0 && errno != EINTR)
        {
            recordError(lastErrno(), true);
            closed = false;
        }
        descriptor = -1;
    }
    return closed && !writeFailed;
}
