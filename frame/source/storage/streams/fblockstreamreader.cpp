#include "storage/streams/fblockstreamreader.h"

#include <algorithm>
#include <cstring>

FBlockStreamReader::FBlockStreamReader(FStream* inner, uint32 blockSize) : inner(inner)
{
    if (inner)
    {
        inner->retain();
        position = inner->tell();
    }
    if (blockSize > 0) block.setSize(blockSize);
}

FBlockStreamReader::FBlockStreamReader(const FBlockStreamReader& other)
    : FStream(other), inner(other.inner), block(other.block), position(other.position), offset(other.offset),
      cached(other.cached)
{
    if (inner) inner->retain();
    if (block.getSize() != other.block.getSize()) offset = cached = 0;
}

FBlockStreamReader::~FBlockStreamReader()
{
    if (inner) inner->releaseRef();
}

void FBlockStreamReader::rewind()
{
    seek(0, 0);
}

void FBlockStreamReader::flush()
{
    if (!inner) return;
    inner->flush();
    offset = cached = 0;
    position = inner->tell();
}

int64 FBlockStreamReader::readRaw(void* buffer, int64 count)
{
    if (!inner) return -1;
    if (count <= 0) return 0;
    const uint32 bs = block.getSize();
    if (bs == 0)
    {
        // No block: straight through.
        const int64 got = inner->readRaw(buffer, count);
        if (got > 0) position += got;
        return got;
    }

    auto* out = static_cast<uint8*>(buffer);
    auto* data = static_cast<uint8*>(block.getData());
    int64 copied = 0;
    if (cached > 0)
    {
        const uint32 n = static_cast<uint32>(std::min<int64>(count, cached));
        std::memcpy(out, data + offset, n);
        offset += n;
        cached -= n;
        copied = n;
    }
    // Large requests go straight into the caller's buffer, a block size at a time.
    bool ended = false;
    while (count - copied >= bs)
    {
        const int64 got = inner->readRaw(out + copied, bs);
        if (got <= 0)
        {
            ended = true;
            break;
        }
        copied += got;
    }
    while (!ended && copied < count)
    {
        const int64 got = inner->readRaw(data, bs);
        if (got <= 0) break;
        const uint32 n = static_cast<uint32>(std::min<int64>(count - copied, got));
        std::memcpy(out + copied, data, n);
        offset = n;
        cached = static_cast<uint32>(got) - n;
        copied += n;
    }
    position += copied;
    return copied;
}

int64 FBlockStreamReader::seek(int64 target, int32 mode)
{
    if (!inner) return -1;
    int64 distance = 0;
    if (mode == 0)
    {
        if (__builtin_sub_overflow(target, position, &distance)) return -1;
    }
    else if (mode == 1)
        distance = target;
    else
        return -1;

    if ((distance >= 0 && distance <= cached) || (distance < 0 && distance >= -static_cast<int64>(offset)))
    {
        offset = static_cast<uint32>(offset + distance);
        cached = static_cast<uint32>(cached - distance);
        position += distance;
        return position;
    }
    int64 destination = 0;
    if (__builtin_add_overflow(position, distance, &destination)) return -1;
    // The inner stream stays where it was when it cannot move: the cache then
    // still matches it.
    if (inner->seek(destination, 0) != destination) return -1;
    offset = cached = 0;
    position = destination;
    return position;
}

int64 FBlockStreamReader::writeRaw(const void* /*buffer*/, int64 /*count*/)
{
    return 0;
}
