/*
 * Two streams over memory behind the FStream operations. FMemoryStream works on a heap block of
 * its own or on a borrowed one; FBufferStream moves through a buffer object and uses that buffer's
 * fill size as its position. In FMemoryStream a write past the block goes through resize, which
 * sets growthFailed when it cannot deliver, and writeRaw then answers 0 from that point on. The
 * archive and attribute methods carry the content with a 32-bit length. A static object also
 * offers FMemoryStream to users of the host's interfaces.
 */
#include "base/streams/fmemorystream.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/memory/buffer.h"
#include "base/notify/fhostclasses.h"

#include <cstdlib>
#include <cstring>
#include <limits>

CM_IMPLEMENT_CLASS(FMemoryStream, FStream, 1);
CM_IMPLEMENT_CLASS(FBufferStream, FStream, 1);

QUIVRA_DEFINE_IID(Veltraxon::IMemoryStream, "0E7533ED80DA4E2B9DC36529C304A5DF");

namespace
{

constexpr int64 kMaxInt64 = std::numeric_limits<int64>::max();

// Interface users obtain memory streams from the host.
Veltraxon::FUnknown* newHostMemoryStream()
{
    return static_cast<Veltraxon::IMemoryStream*>(new FMemoryStream);
}

// The constructor runs during static initialisation and hands over a function, so registerClass is
// called only when that function is run.
struct HostClassRegistration
{
    HostClassRegistration()
    {
        FHostClasses::addRegistrar(
            []() { FHostClasses::registerClass(Veltraxon::IMemoryStream::iid, &newHostMemoryStream); });
    }
} hostClassRegistration;

} // namespace

// ---------------------------------------------------------------------------
// FMemoryStream

FMemoryStream::FMemoryStream() = default;

// Borrows the caller's block, which must outlive the stream: it is neither freed nor reallocated
// here. The whole length counts as content, so reads work at once and writes succeed only inside
// it.
FMemoryStream::FMemoryStream(void* memory, int32 length)
    : data(static_cast<uint8*>(memory)), capacity(memory && length > 0 ? length : 0),
      size(memory && length > 0 ? length : 0), ownsMemory(false)
{
    if (!memory) ownsMemory = true; // nothing borrowed: an empty owning stream
}

FMemoryStream::FMemoryStream(const FMemoryStream& other) : FStream(other), Veltraxon::IMemoryStream()
{
    if (other.data && other.size > 0) writeRaw(other.data, other.size);
}

// The copy owns its block even when the other stream borrows. Its position ends behind the copied
// content, not at the other's position.
FMemoryStream& FMemoryStream::operator=(const FMemoryStream& other)
{
    if (this == &other) return *this;
    freeBlock();
    data = nullptr;
    capacity = size = position = 0;
    ownsMemory = true;
    setByteOrder(other.getByteOrder());
    if (other.data && other.size > 0) writeRaw(other.data, other.size);
    return *this;
}

FMemoryStream::~FMemoryStream()
{
    freeBlock();
}

// Leaves data and the counts as they are, so a caller that goes on using the stream has to reset
// them. Owned blocks must come from malloc or realloc.
void FMemoryStream::freeBlock()
{
    if (ownsMemory && data) std::free(data);
}

tresult FMemoryStream::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (obj && Veltraxon::iidEqual(iid, Veltraxon::IMemoryStream::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IMemoryStream*>(this);
        return Veltraxon::kResultOk;
    }
    return FStream::queryInterface(iid, obj);
}

// Counting through the interface and through FStream ends in the same count.
uint32 FMemoryStream::addRef()
{
    return FStream::addRef();
}

uint32 FMemoryStream::release()
{
    return FStream::release();
}

// Moves the block without copying, borrowed or owned as it was. The other stream must give up its
// pointer, or both would free the block; it stays usable as an empty owning stream.
void FMemoryStream::take(FMemoryStream& other)
{
    if (this == &other) return;
    freeBlock();
    data = other.data;
    capacity = other.capacity;
    size = other.size;
    ownsMemory = other.ownsMemory;
    position = other.position;
    setByteOrder(other.getByteOrder());
    other.data = nullptr;
    other.capacity = other.size = other.position = 0;
    other.ownsMemory = true;
}

// Asks for at least the present capacity, so a smaller size keeps the block; compact gives memory
// back. The position stays unless the new size is 0 or less, and may then lie beyond the content.
void FMemoryStream::setSize(int64 newSize)
{
    if (newSize <= 0)
    {
        freeBlock();
        data = nullptr;
        capacity = size = position = 0;
        return;
    }
    resize(newSize, newSize > capacity ? newSize : capacity);
}

void FMemoryStream::resize(int64 newSize, int64 wanted)
{
    // The first test leaves room for the rounding below, the second keeps the size within what
    // size_t can carry. A refused size drops the content.
    if (wanted > kMaxInt64 - (kGrowStep - 1) || wanted > static_cast<int64>(SIZE_MAX / 2))
    {
        growthFailed = true;
        freeBlock();
        data = nullptr;
        capacity = size = position = 0;
        return;
    }
    // Rounds up to whole steps: a request for kGrowStep + 1 bytes takes two steps, one for exactly
    // kGrowStep takes one.
    wanted = (wanted + kGrowStep - 1) / kGrowStep * kGrowStep;
    if (wanted == capacity)
    {
        size = newSize;
        return;
    }
    // The caller's memory cannot go through realloc. Block and content stay readable, and only the
    // failure is noted.
    if (data && !ownsMemory)
    {
        growthFailed = true;
        return;
    }
    uint8* block = nullptr;
    if (data)
    {
        // A failed realloc leaves the old block valid, so a separate block can still be tried and
        // filled from it.
        block = static_cast<uint8*>(std::realloc(data, static_cast<size_t>(wanted)));
        if (!block)
        {
            block = static_cast<uint8*>(std::malloc(static_cast<size_t>(wanted)));
            if (block)
            {
                std::memcpy(block, data, static_cast<size_t>(capacity < wanted ? capacity : wanted));
                std::free(data);
            }
        }
    }
    else
        block = static_cast<uint8*>(std::malloc(static_cast<size_t>(wanted)));

    if (!block)
    {
        growthFailed = true;
        freeBlock();
        data = nullptr;
        capacity = size = position = 0;
        return;
    }
    // Fresh memory is cleared: a write beyond the end leaves a gap that is read
    // back, and it must not show what the heap held before.
    int64 kept = data ? capacity : 0;
    if (wanted > kept) std::memset(block + kept, 0, static_cast<size_t>(wanted - kept));
    data = block;
    capacity = wanted;
    size = newSize;
    ownsMemory = true;
}

// Makes the capacity exactly the size, no longer a multiple of the step. An empty stream frees its
// block, because realloc to 0 bytes has no dependable result.
bool FMemoryStream::compact()
{
    if (!ownsMemory) return false;
    if (capacity == size) return true;
    if (size == 0)
    {
        std::free(data);
        data = nullptr;
        capacity = 0;
        return true;
    }
    auto* block = static_cast<uint8*>(std::realloc(data, static_cast<size_t>(size)));
    // A failed shrink keeps the larger block, which still holds the content.
    if (!block) return false;
    data = block;
    capacity = size;
    return true;
}

bool FMemoryStream::truncate()
{
    // A position outside the content cannot end it.
    if (position < 0 || position > size) return false;
    // With 100 bytes and position 40, the first 40 remain. For borrowed memory the size changes
    // too, though compact answers false.
    size = position;
    return compact();
}

int64 FMemoryStream::seek(int64 offset, int32 mode)
{
    switch (mode)
    {
    case 0:
        // Taken unchecked: a position beyond the end is allowed, and reads and writes move nothing
        // at a negative one.
        position = offset;
        break;
    case 1:
        if ((offset > 0 && position > kMaxInt64 - offset) ||
            (offset < 0 && position < std::numeric_limits<int64>::min() - offset))
            break; // beyond what a position can hold: stay
        position += offset;
        break;
    case 2:
        // The end is the furthest point here: with 100 bytes, -10 gives 90 and +10 gives 100.
        if (offset > 0) offset = 0;
        position = size + offset;
        break;
    default:
        break;
    }
    return position;
}

int64 FMemoryStream::readRaw(void* buffer, int64 count)
{
    if (!data || position < 0 || !buffer) return 0;
    // Subtracting avoids the overflow that position + count could have. With size 100, position 90
    // and count 20, 10 bytes are read; a position past the end is pulled back to the end.
    if (count > size - position)
    {
        count = size - position;
        if (count <= 0)
        {
            position = size;
            return 0;
        }
    }
    if (count <= 0) return 0;
    std::memcpy(buffer, data + position, static_cast<size_t>(count));
    position += count;
    return count;
}

int64 FMemoryStream::writeRaw(const void* buffer, int64 count)
{
    if (growthFailed) return 0;
    if (!buffer || count <= 0 || position < 0) return 0;
    if (position > kMaxInt64 - count)
    {
        growthFailed = true;
        return 0;
    }
    int64 end = position + count;
    if (end > size)
    {
        if (end > capacity)
        {
            // Half as much again as the block holds, so that a stream written
            // in small pieces is copied a bounded number of times overall.
            const int64 grown = capacity < kMaxInt64 / 2 ? capacity + capacity / 2 : end;
            // A full block of 1000 bytes given 10 more asks for 1500 before rounding; a write of
            // 800 asks for 1800, since the larger value wins.
            resize(end, grown > end ? grown : end);
            if (growthFailed) return 0;
        }
        else
            size = end;
    }
    if (!data) return 0;
    std::memcpy(data + position, buffer, static_cast<size_t>(count));
    position = end;
    return count;
}

// Sends the whole content whatever the position was, and leaves this stream at its start.
bool FMemoryStream::writeTo(FStream& destination)
{
    if (tell() != 0) rewind();
    if (!data || size <= 0) return true;
    return destination.writeRaw(data, size) == size;
}

bool FMemoryStream::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    int64 count = data ? size : 0;
    if (count > std::numeric_limits<int32>::max()) return false;
    bool written = stream->writeInt32(static_cast<int32>(count));
    if (count == 0) return written;
    return written && stream->writeRaw(data, count) == count;
}

bool FMemoryStream::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    int32 count = 0;
    if (!stream->readInt32(count)) return false;
    if (count == 0) return true;
    if (count < 0) return false;
    // The count comes from the data: beyond a first block the content grows as
    // the bytes arrive, so a damaged count cannot claim gigabytes up front.
    constexpr int32 kReserve = 1 << 20;
    const int32 reserved = count < kReserve ? count : kReserve;
    setSize(reserved);
    // setSize reports nothing, so a failed allocation shows only in the size.
    if (size != reserved) return false;
    rewind();
    bool copied = copyFrom(*stream, static_cast<uint32>(count));
    rewind();
    return copied;
}

bool FMemoryStream::storeAttributes(FAttributes& attributes)
{
    if (size > std::numeric_limits<int32>::max()) return false;
    return attributes.setBinary("Data", data, static_cast<uint32>(data ? size : 0), false);
}

bool FMemoryStream::restoreAttributes(FAttributes& attributes)
{
    uint32 count = attributes.getBinarySize("Data");
    if (count > static_cast<uint32>(std::numeric_limits<int32>::max())) return false;
    // getBinary fills the block directly, so the block must have its full size first.
    setSize(count);
    if (count == 0) return true;
    if (size != static_cast<int64>(count)) return false;
    rewind();
    return attributes.getBinary("Data", data, count);
}

// ---------------------------------------------------------------------------
// FBufferStream

void FBufferStream::rewind()
{
    if (buffer) buffer->setFillSize(0);
}

int64 FBufferStream::tell()
{
    return buffer ? buffer->getFillSize() : 0;
}

int64 FBufferStream::seek(int64 offset, int32 mode)
{
    if (!buffer) return 0;
    const int64 fill = buffer->getFillSize();
    const int64 allocated = buffer->getSize();
    int64 target = fill;
    switch (mode)
    {
    case 0:
        target = offset;
        break;
    case 1:
        target = fill + offset;
        break;
    case 2:
        // The offset counts back from the end of the allocated block: with 100 bytes, 10 gives 90.
        // A negative offset is refused.
        target = allocated - offset;
        if (target < 0 || target > allocated) return fill;
        buffer->setFillSize(static_cast<uint32>(target));
        return target;
    default:
        return fill;
    }
    // A block cannot reach outside 0 to 4 GB; such a target leaves it as it was.
    if (target < 0 || target > static_cast<int64>(std::numeric_limits<uint32>::max())) return fill;
    // Moving past the block enlarges it. A refused move answers the old position.
    if (target > allocated && !buffer->grow(static_cast<uint32>(target))) return fill;
    buffer->setFillSize(static_cast<uint32>(target));
    return buffer->getFillSize();
}

int64 FBufferStream::readRaw(void* destination, int64 count)
{
    if (!buffer || !destination || count <= 0) return 0;
    const int64 fill = buffer->getFillSize();
    // Reads run from the fill size to the allocated size, so data just written is read only after
    // a rewind. With 100 bytes and fill 90, a read of 20 gives 10; the next gives 0 and returns to
    // the start.
    int64 left = static_cast<int64>(buffer->getSize()) - fill;
    if (left <= 0)
    {
        buffer->setFillSize(0);
        return 0;
    }
    int64 moved = count < left ? count : left;
    std::memcpy(destination, static_cast<const uint8*>(buffer->getData()) + fill, static_cast<size_t>(moved));
    buffer->setFillSize(static_cast<uint32>(fill + moved));
    return moved;
}

// Answers the whole count or 0, never a part.
int64 FBufferStream::writeRaw(const void* source, int64 count)
{
    if (!buffer || count <= 0) return 0;
    if (count > static_cast<int64>(std::numeric_limits<uint32>::max())) return 0;
    return buffer->put(source, static_cast<uint32>(count)) ? count : 0;
}
