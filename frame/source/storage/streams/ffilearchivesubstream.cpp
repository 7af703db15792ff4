#include "storage/streams/ffilearchivesubstream.h"

#include "base/files/fnfilesystem.h"
#include "base/memory/fatomic.h"
#include "storage/archives/ffilearchive.h"

FFileArchiveSubStream::FFileArchiveSubStream(FStream* fileStream, int64 start, int64 length, bool flag)
    : FStreamProxy(fileStream, start, length, flag)
{
}

FFileArchiveSubStream::FFileArchiveSubStream(const FFileArchiveSubStream& other)
    : FStreamProxy(other), archive(other.archive), openCount(other.openCount)
{
    // Sharing the other's file stream would close it twice: work on a copy
    // (a file stream copies duplicate the handles).
    inner = nullptr;
    if (other.inner)
    {
        CmObject* copy = other.inner->clone();
        if (copy && copy->isA("FStream"))
            inner = static_cast<FStream*>(copy);
        else if (copy)
            copy->releaseRef();
    }
    if (archive) archive->retain();
    if (openCount) atomicIncrement(*openCount);
}

FFileArchiveSubStream::~FFileArchiveSubStream()
{
    if (inner)
    {
        if (FNFileSystem* fileSystem = FNFileSystem::instance())
            fileSystem->closeFile(inner);
        else
            inner->releaseRef();
        inner = nullptr;
    }
    if (openCount) atomicDecrement(*openCount);
    // The counter lives in the archive: let go of it last.
    if (archive) archive->releaseRef();
}

void FFileArchiveSubStream::setArchive(FFileArchive* owner, std::atomic<int32>* openEntryStreams)
{
    if (owner) owner->retain();
    if (archive) archive->releaseRef();
    archive = owner;
    openCount = openEntryStreams;
}
