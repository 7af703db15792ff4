#include "storage/streams/fbufferedstream.h"

#include "base/memory/fbufferpool.h"
#include "base/progress/uprogresshook.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{

int64 addClamped(int64 a, int64 b)
{
    int64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<int64>::max() : std::numeric_limits<int64>::min();
}

// The block holding `position`; a negative position lies in no real block.
int64 blockOf(int64 position, uint32 blockSize)
{
    if (blockSize == 0) return 0;
    return position < 0 ? -1 : position / blockSize;
}

} // namespace

FBufferedStream::FBufferedStream(FStream* newInner, uint32 blockSize, bool writeMode, FBufferPool* pool)
    : writeMode(writeMode), pool(pool)
{
    if (pool)
        pool->fill(block, blockSize);
    else if (blockSize > 0)
        block.grow(blockSize);
    setStream(newInner);
}

FBufferedStream::FBufferedStream(const FBufferedStream& other)
    : FStream(other), inner(other.inner), block(other.block), dirtyStart(other.dirtyStart),
      blockIndex(other.blockIndex), position(other.position), writeMode(other.writeMode), dirty(other.dirty),
      writeBackFailed(other.writeBackFailed), progress(other.progress), pool(other.pool)
{
    if (inner) inner->retain();
    // A copy that could not get its memory holds nothing to write back.
    if (block.getSize() != other.block.getSize()) emptyBlock();
}

FBufferedStream::~FBufferedStream()
{
    setStream(nullptr);
    if (pool) pool->giveBack(block);
}

void FBufferedStream::setStream(FStream* newInner)
{
    // A dirty block belongs to the stream it was written for.
    if (inner) flush();
    if (newInner) newInner->retain();
    if (inner) inner->releaseRef();
    inner = newInner;
    if (inner)
    {
        setByteOrder(inner->getByteOrder());
        position = inner->tell();
    }
    else
        position = 0;
    emptyBlock();
    blockIndex = blockOf(position, block.getSize());
}

int64 FBufferedStream::blockStart() const
{
    return blockIndex * static_cast<int64>(block.getSize());
}

void FBufferedStream::emptyBlock()
{
    block.setFillSize(0);
    dirty = false;
    dirtyStart = 0;
}

void FBufferedStream::loadBlock()
{
    block.setFillSize(0);
    const int64 start = blockStart();
    if (inner->seek(start, 0) != start) return;
    const int64 got = inner->readRaw(block.getData(), block.getSize());
    if (got > 0) block.setFillSize(static_cast<uint32>(got));
}

void FBufferedStream::rewind()
{
    seek(0, 0);
}

void FBufferedStream::flush()
{
    if (!writeMode || !dirty) return;
    const uint32 fill = block.getFillSize();
    if (inner && fill > dirtyStart)
    {
        const int64 target = blockStart() + dirtyStart;
        const int64 count = fill - dirtyStart;
        const auto* bytes = static_cast<const uint8*>(block.getData()) + dirtyStart;
        // A write-back that does not arrive whole loses data: the stream says so.
        if (inner->seek(target, 0) != target || inner->writeRaw(bytes, count) != count)
            writeBackFailed = true;
        inner->seek(position, 0);
    }
    emptyBlock();
}

void FBufferedStream::setProgress(UProgressHook* hook)
{
    progress = hook;
}

int64 FBufferedStream::seek(int64 offset, int32 mode)
{
    if (mode == 2) return position;
    if (mode == 0)
        position = offset;
    else if (mode == 1)
        position = addClamped(position, offset);
    if (progress) progress->setProgress(static_cast<int32>(static_cast<uint32>(position)));

    const int64 index = blockOf(position, block.getSize());
    if (index != blockIndex)
    {
        if (writeMode) flush();
        emptyBlock();
        blockIndex = index;
    }
    return position;
}

int64 FBufferedStream::readDirect(void* buffer, int64 count)
{
    if (writeMode) flush();
    // Reading from anywhere but the position would hand out the wrong bytes.
    if (inner->seek(position, 0) != position) return -1;
    const int64 result = inner->readRaw(buffer, count);
    seek(inner->tell(), 0);
    return result;
}

int64 FBufferedStream::writeDirect(const void* buffer, int64 count)
{
    if (writeMode) flush();
    if (inner->seek(position, 0) != position) return -1;
    const int64 result = inner->writeRaw(buffer, count);
    // A read-mode block may hold the bytes just overwritten.
    if (!writeMode) emptyBlock();
    seek(inner->tell(), 0);
    return result;
}

int64 FBufferedStream::readRaw(void* buffer, int64 count)
{
    if (progress && progress->isCanceled()) return -1;
    if (!inner) return -1;
    const uint32 bs = block.getSize();
    if (writeMode || count > bs) return readDirect(buffer, count);
    if (count <= 0 || position < 0) return 0;

    auto* out = static_cast<uint8*>(buffer);
    const auto* data = static_cast<const uint8*>(block.getData());
    int64 copied = 0;
    while (copied < count)
    {
        if (block.getFillSize() == 0) loadBlock();
        const uint32 offset = static_cast<uint32>(position % bs);
        const uint32 fill = block.getFillSize();
        if (offset >= fill) break; // end of the data
        const int64 n = std::min<int64>(fill - offset, count - copied);
        std::memcpy(out + copied, data + offset, static_cast<size_t>(n));
        copied += n;
        seek(position + n, 0);
    }
    return copied;
}

int64 FBufferedStream::writeRaw(const void* buffer, int64 count)
{
    if (progress && progress->isCanceled()) return -1;
    if (!inner) return -1;
    if (count <= 0) return 0;
    const uint32 bs = block.getSize();
    // Read mode writes through, so that the inner stream gets every byte.
    if (!writeMode || count > bs) return writeDirect(buffer, count);
    if (position < 0) return 0;

    const auto* in = static_cast<const uint8*>(buffer);
    auto* data = static_cast<uint8*>(block.getData());
    int64 done = 0;
    while (done < count)
    {
        const uint32 offset = static_cast<uint32>(position % bs);
        const uint32 n = static_cast<uint32>(std::min<int64>(bs - offset, count - done));
        // The write-back covers one contiguous range: a write apart from the
        // dirty range sends that range out first, so no unwritten block bytes
        // between the two ever reach the inner stream.
        if (dirty && (offset > block.getFillSize() || offset + n < dirtyStart)) flush();
        if (!dirty || offset < dirtyStart) dirtyStart = offset;
        std::memcpy(data + offset, in + done, n);
        dirty = true;
        if (offset + n > block.getFillSize()) block.setFillSize(offset + n);
        done += n;
        seek(position + n, 0);
    }
    return count;
}
