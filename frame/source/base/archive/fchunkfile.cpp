/*
 * Writes and reads the headers of a chunked file, leaving the content between them to the caller.
 * Only one chunk start is remembered, so each beginChunk needs its endChunk before the next one
 * begins.
 */
#include "base/archive/fchunkfile.h"

#include "base/streams/fstream.h"

#include <cstdint>

bool FChunkFile::start(int32 formType, int32 size)
{
    if (!stream) return false;
    stream->rewind();
    return stream->writeInt32(kRiffId) && stream->writeInt32(size) && stream->writeInt32(formType);
}

bool FChunkFile::readHeader(int32& formType, int32& size)
{
    formType = 0;
    size = 0;
    if (!stream) return false;
    stream->rewind();
    int32 id = 0;
    if (!stream->readInt32(id) || id != kRiffId) return false;
    // Read into locals first, so that a failure on the second value leaves both outputs 0.
    int32 readSize = 0;
    int32 readForm = 0;
    if (!stream->readInt32(readSize) || !stream->readInt32(readForm)) return false;
    size = readSize;
    formType = readForm;
    return true;
}

bool FChunkFile::beginChunk(int32 id, int32 size)
{
    if (!stream) return false;
    chunkStart = stream->tell();
    return chunkStart >= 0 && stream->writeInt32(id) && stream->writeInt32(size);
}

bool FChunkFile::endChunk()
{
    if (!stream) return false;
    int64 end = stream->tell();
    // A chunk begun at 12 and ended at 30 has 30 - 12 - 8 = 10 content bytes, patched in at 16,
    // behind the id.
    int64 size = end - chunkStart - 8;
    // The size field is 32-bit: a larger chunk cannot be described.
    if (size < 0 || size > INT32_MAX) return false;
    if (stream->seek(chunkStart + 4, 0) < 0) return false;
    bool written = stream->writeInt32(static_cast<int32>(size));
    // The seek comes first in the condition, so the position returns to the end even when the
    // patch failed.
    return stream->seek(end, 0) == end && written;
}

bool FChunkFile::readChunkHeader(int32& id, int32& size)
{
    id = 0;
    size = 0;
    if (!stream) return false;
    int32 readId = 0;
    int32 readSize = 0;
    if (!stream->readInt32(readId) || !stream->readInt32(readSize)) return false;
    id = readId;
    size = readSize;
    return true;
}
