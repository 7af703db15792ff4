#pragma once
// FFileStream, the stream on a file of the local disk.
//
// The stream opens nothing itself: the native file system opens or creates the
// file, hands over either a fully buffered C library stream or, for unbuffered
// access, a POSIX descriptor, and sets the path and mode. Exactly one of the two
// handles is in use while the file is open. The C library demands a seek between
// a read and a write on the same stream, so the stream remembers the last
// direction and repositions in place when it changes.
//
// The first platform error of a read, write or flush is kept (`getError`), and a
// failed write or flush is remembered until `close`, so that closing reports
// data that never reached the file. A progress hook, when given, sees the bytes
// moved and stops reads and writes (-1) once it is cancelled.

#include "base/streams/fstream.h"

#include <cstdio>

class FNPath;

class FFileStream : public FStream
{
    CM_DECLARE_CLASS(FFileStream, FStream)

    // No file yet; `mode` is the open mode the native file system was asked for.
    explicit FFileStream(int32 mode = 0);
    // A clone works on duplicates of the handles (sharing the file position of a
    // descriptor), so that each stream closes its own.
    FFileStream(const FFileStream& other);
    FFileStream& operator=(const FFileStream&) = delete;
    // Releases the path and closes what is still open.
    ~FFileStream() override;

    // Sets the hook's progress to 0, then seeks to the start.
    void rewind() override;
    // Flushes the C stream; a failure is kept for getError and close.
    void flush() override;
    // The hook is not owned.
    void setProgress(UProgressHook* progress) override;

    // Bytes read, 0 without a file, -1 when the progress hook is cancelled.
    int64 readRaw(void* buffer, int64 count) override;
    // Bytes written (short when the file refuses more), -1 when cancelled.
    int64 writeRaw(const void* buffer, int64 count) override;
    // The new position, -1 without a file or when the seek fails.
    int64 seek(int64 position, int32 mode) override;
    // The position, -1 without a file.
    int64 tell() override;

    using FStream::seek;
    using FStream::tell;

    // At the end of the data; true without a file.
    bool isAtEnd();
    // Cuts or extends the file to `length` bytes.
    bool truncate(int64 length);
    // The file's length (0 without a file); the position stays.
    int64 getSize();
    bool isOpen() const { return file != nullptr || descriptor != -1; }

    // The first platform error number (raw), or its program code (-2000 when
    // the number has none); 0 while no error occurred.
    int32 getError(bool raw) const;
    // The user text for the stored error.
    void getErrorText(Veltraxon::String& text) const;

    // The native file system's side.
    FNPath* getPath() const { return path; }
    // Holds its own reference to `newPath` and gives back the one it held.
    void setPath(FNPath* newPath);
    int32 getMode() const { return mode; }
    std::FILE* getFile() const { return file; }
    void setFile(std::FILE* handle);
    int getDescriptor() const { return descriptor; }
    void setDescriptor(int handle);
    // Stores a platform error number (for example of the open) unless one is kept.
    void setError(int32 number);
    // True when a write or flush failed since the file was opened.
    bool hasWriteFailed() const { return writeFailed; }
    // Writes out the buffer and waits until the file's bytes are on the disk.
    // False when that fails or a write or flush failed before; a file that is
    // to replace another by a rename must pass this first.
    bool sync();
    // Closes the handles (both become unset). False when closing fails or a
    // write or flush failed before, so that lost data is reported.
    bool close();

private:
    enum LastOperation : int8
    {
        kNone = -1,
        kRead = 1,
        kWrite = 2
    };

    void recordError(int number, bool writing);
    void reportMoved(int64 count);

    FNPath* path = nullptr;
    int32 mode;
    int32 error = 0;
    std::FILE* file = nullptr;
    LastOperation lastOperation = kNone;
    int descriptor = -1;
    UProgressHook* progress = nullptr;
    bool writeFailed = false;
};
