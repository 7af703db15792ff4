#include "base/archive/friffile.h"

#include "base/streams/fstream.h"

#include <cstdint>

bool FRiffFile::beginForm(uint32 formType, uint32 size)
{
    if (!stream) return false;
    stream->rewind();
    return stream->writeInt32u(kRiffId) && stream->writeInt32u(size) && stream->writeInt32u(formType);
}

bool FRiffFile::patchSize(int64 start, int64 end, int64 size)
{
    // Size fields are 32 bits wide: a larger element cannot be described.
    if (start < 0 || size < 0 || size > UINT32_MAX || end > UINT32_MAX) return false;
    if (stream->seek(start + 4 - end, 1) != start + 4) return false;
    bool written = stream->writeInt32u(static_cast<uint32>(size));
    int64 back = stream->tell();
    return stream->seek(end - back, 1) == end && written;
}

bool FRiffFile::endForm()
{
    if (!stream) return false;
    // The position, not the stream's length: data behind it is not counted.
    int64 end = stream->tell();
    return patchSize(0, end, end - 12);
}

bool FRiffFile::beginChunk(uint32 id, uint32 size)
{
    if (!stream) return false;
    chunkStart = stream->tell();
    return chunkStart >= 0 && stream->writeInt32u(id) && stream->writeInt32u(size);
}

bool FRiffFile::endChunk()
{
    if (!stream || chunkStart < 0) return false;
    int64 end = stream->tell();
    return patchSize(chunkStart, end, end - chunkStart - 8);
}

bool FRiffFile::beginList(uint32 id, uint32 type, uint32 size)
{
    if (!stream) return false;
    listStart = stream->tell();
    return listStart >= 0 && stream->writeInt32u(id) && stream->writeInt32u(size) &&
           stream->writeInt32u(type);
}

bool FRiffFile::endList()
{
    if (!stream || listStart < 0) return false;
    int64 end = stream->tell();
    return patchSize(listStart, end, end - listStart - 12);
}

bool FRiffFile::readForm(uint32& formType, uint32& size)
{
    formType = 0;
    size = 0;
    if (!stream) return false;
    stream->rewind();
    uint32 id = 0;
    uint32 readSize = 0;
    uint32 readType = 0;
    if (!stream->readInt32u(id) || id != kRiffId) return false;
    if (!stream->readInt32u(readSize) || !stream->readInt32u(readType)) return false;
    size = readSize;
    formType = readType;
    return true;
}

bool FRiffFile::readList(uint32& id, uint32& type, uint32& size)
{
    id = 0;
    type = 0;
    size = 0;
    if (!stream) return false;
    uint32 readId = 0;
    uint32 readSize = 0;
    uint32 readType = 0;
    if (!stream->readInt32u(readId) || !stream->readInt32u(readSize) || !stream->readInt32u(readType))
        return false;
    id = readId;
    size = readSize;
    type = readType;
    return true;
}

bool FRiffFile::readChunk(uint32& id, uint32& size)
{
    id = 0;
    size = 0;
    if (!stream) return false;
    uint32 readId = 0;
    uint32 readSize = 0;
    if (!stream->readInt32u(readId) || !stream->readInt32u(readSize)) return false;
    id = readId;
    size = readSize;
    return true;
}

int64 FRiffFile::seek(int64 offset, int32 mode)
{
    return stream ? stream->seek(offset, mode) : -1;
}
