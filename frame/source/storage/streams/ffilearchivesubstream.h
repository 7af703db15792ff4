#pragma once
// FFileArchiveSubStream, the entry stream of a file archive that gives each
// entry a file handle of its own: a window on a second file stream opened on
// the archive file for this window alone, so that several entries can be read
// at the same time, also from different threads.
//
// The window owns that file stream and gives it back to the native file system
// to be closed when it is destroyed. The archive counts its open sub-streams:
// it raises its counter when it makes one, and the sub-stream lowers it when it
// goes away, so that the archive knows when entry streams still read its file.
// The sub-stream holds the archive, so that a reader that outlives the
// archive's close and its owner's release still reads its entry whole.
// A copy works on a copy of the file stream (duplicated handles that it closes
// itself) and counts itself with the archive.

#include "storage/streams/fstreamproxy.h"

#include <atomic>

class FFileArchive;

class FFileArchiveSubStream : public FStreamProxy
{
    CM_DECLARE_CLASS_IDENTITY(FFileArchiveSubStream, FStreamProxy)

    // Takes over the caller's reference of `fileStream`.
    FFileArchiveSubStream(FStream* fileStream, int64 start, int64 length, bool flag = true);
    // A copy of the file stream and the same window; raises the archive's count.
    FFileArchiveSubStream(const FFileArchiveSubStream& other);
    FFileArchiveSubStream& operator=(const FFileArchiveSubStream&) = delete;
    // Closes the file stream through the native file system and lowers the
    // archive's count of open entry streams.
    ~FFileArchiveSubStream() override;

    CmObject* clone() const override { return new FFileArchiveSubStream(*this); }

    // The archive that made the stream (held until the stream goes) and its
    // counter of open entry streams, which the destructor lowers by one (the
    // archive has raised it).
    void setArchive(FFileArchive* owner, std::atomic<int32>* openEntryStreams);
    FFileArchive* getArchive() const { return archive; }

private:
    FFileArchive* archive = nullptr;
    std::atomic<int32>* openCount = nullptr;
};
