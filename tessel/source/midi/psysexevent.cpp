/*
 * Keeps system exclusive bytes in a growing buffer that events share by reference count. `reserve`
 * is the one place that allocates the buffer; `appendBytes` goes through it for the copy,
 * `replace` and both readers, while `fill` writes into the room already there. An event holds one
 * reference on its chunk: the plain copy constructor makes a new chunk, the `ShareChunk` one adds
 * a reference to the old.
 */
#include "midi/psysexevent.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fstream.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

CM_IMPLEMENT_CLASS(PSysexChunk, CmObject, 1);
CM_IMPLEMENT_CLASS(PSysexEvent, PMidiEvent, 1);

namespace
{

// Outside counts are read in pieces of this size, so that a count larger than
// the data never allocates more than is there.
constexpr int32 kSysexReadPiece = 4096;

void keyOf(char8 (&key)[32], const char8* stem, int32 index)
{
    std::snprintf(key, sizeof key, "%s%d", stem, int(index));
}

} // namespace

// ---------------------------------------------------------------------------
// PSysexChunk

PSysexChunk::PSysexChunk()
{
    reserve(kGrowth);
}

PSysexChunk::PSysexChunk(const PSysexChunk& other) : CmObject(other)
{
    // Room is made for the other's bytes, not its capacity: extra room prepared for `fill` is not
    // carried over to a copy.
    reserve(std::max(other.count, kGrowth));
    appendBytes(other.bytes, other.count);
}

PSysexChunk::~PSysexChunk()
{
    // The buffer comes from `realloc`, so it goes back with `free`, not `delete[]`.
    std::free(bytes);
}

bool PSysexChunk::isEqual(const CmObject* other) const
{
    if (other == this) return true;
    if (!other || !other->isA("PSysexChunk")) return false;
    const auto* chunk = static_cast<const PSysexChunk*>(other);
    return count == chunk->count && (count == 0 || std::memcmp(bytes, chunk->bytes, std::size_t(count)) == 0);
}

bool PSysexChunk::reserve(int32 total)
{
    if (total <= capacity) return true;
    // Whole growth steps, so that appending byte by byte reallocates rarely.
    const int64 wanted = (int64(total) + kGrowth - 1) / kGrowth * kGrowth;
    // The rounding is done in 64 bits, since a total near the int32 limit would overflow before
    // this test. 33 bytes round up to 64, and 64 stays 64.
    if (wanted > 0x7FFFFFFF) return false;
    auto* grown = static_cast<uint8*>(std::realloc(bytes, std::size_t(wanted)));
    // A failed `realloc` leaves the old block valid, so `bytes` is replaced only after this test.
    if (!grown) return false;
    bytes = grown;
    capacity = int32(wanted);
    return true;
}

bool PSysexChunk::appendByte(uint8 byte)
{
    if (count == capacity && !reserve(capacity + kGrowth)) return false;
    bytes[count++] = byte;
    return true;
}

bool PSysexChunk::appendBytes(const uint8* data, int32 length)
{
    if (length <= 0) return true;
    // The 64-bit sum is tested first because `count + length` in the call to `reserve` would
    // overflow. `data` must not point into this chunk, as growing may move the buffer.
    if (!data || int64(count) + length > 0x7FFFFFFF || !reserve(count + length)) return false;
    std::memcpy(bytes + count, data, std::size_t(length));
    count += length;
    return true;
}

bool PSysexChunk::fill(const uint8* data, int32 length) QUIVRA_NONBLOCKING
{
    if (length < 0 || length > capacity || (length > 0 && !data)) return false;
    if (length > 0) std::memcpy(bytes, data, std::size_t(length));
    count = length;
    return true;
}

bool PSysexChunk::replace(const uint8* data, int32 length, int32 bufferSize)
{
    // The old content is dropped first, so a failed append leaves the chunk empty.
    count = 0;
    return appendBytes(data, PMidiEvent::sysexRunLength(data, length, bufferSize));
}

bool PSysexChunk::storeAttributes(FAttributes& attributes)
{
    attributes.setInt("ChunkSize0", count);
    if (count > 0) attributes.setBinary("Chunk0", bytes, uint32(count));
    return true;
}

bool PSysexChunk::restoreAttributes(FAttributes& attributes)
{
    count = 0;
    // `storeAttributes` writes no counter, so its dump is read as this single piece.
    int32 pieces = 1;
    attributes.getInt("ChunkCounter", pieces);
    bool complete = true;
    for (int32 index = 0; index < pieces; ++index)
    {
        char8 sizeKey[32];
        char8 dataKey[32];
        keyOf(sizeKey, "ChunkSize", index);
        keyOf(dataKey, "Chunk", index);
        int32 size = 0;
        if (!attributes.getInt(sizeKey, size)) break; // fewer pieces than counted
        const uint32 present = attributes.getBinarySize(dataKey);
        const auto* data = static_cast<const uint8*>(attributes.getBinaryPtr(dataKey));
        // A negative size must not reach the unsigned comparison below, where it would become a
        // huge number.
        if (size < 0 || !data) size = 0;
        if (uint32(size) > present)
        {
            // A size of 100 with 60 bytes present takes the 60. Later pieces are still read, but
            // the answer is false.
            size = int32(present);
            complete = false;
        }
        if (!appendBytes(data, size)) return false;
    }
    return complete;
}

bool PSysexChunk::writeBytes(FStream& stream) const
{
    if (!stream.writeInt32(count)) return false;
    return count == 0 || stream.writeRaw(bytes, count) == count;
}

bool PSysexChunk::readBytes(FStream& stream)
{
    count = 0;
    int32 total = 0;
    if (!stream.readInt32(total) || total < 0) return false;
    uint8 piece[kSysexReadPiece];
    while (count < total)
    {
        // A total of 10000 is read as 4096, 4096 and 1808 bytes, so the buffer grows only with
        // bytes that have arrived.
        const int32 wanted = std::min(kSysexReadPiece, total - count);
        const int64 got = stream.readRaw(piece, wanted);
        // A short piece is appended before the early end is reported, which keeps what did arrive.
        if (got > 0 && !appendBytes(piece, int32(got))) return false;
        if (got < wanted) return false; // the stream ended before the count
    }
    return true;
}

bool PSysexChunk::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return stream && writeBytes(*stream) && archive.getError() == 0;
}

bool PSysexChunk::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return stream && readBytes(*stream) && archive.getError() == 0;
}

// ---------------------------------------------------------------------------
// PSysexEvent

PSysexEvent::PSysexEvent() : PMidiEvent(0xF0) {}

PSysexEvent::PSysexEvent(PSysexChunk* chunk) : PMidiEvent(0xF0)
{
    setChunk(chunk);
}

PSysexEvent::PSysexEvent(const uint8* bytes, int32 length, int32 bufferSize) : PMidiEvent(0xF0)
{
    chunk = new PSysexChunk;
    const uint8* start = nullptr;
    const int32 count = findSysex(bytes, length, bufferSize, start);
    // Without a message in the bytes the event still has a chunk, but an empty one.
    if (count > 0) chunk->appendBytes(start, count);
}

PSysexEvent::PSysexEvent(const PSysexEvent& other) : PMidiEvent(other)
{
    if (other.chunk) chunk = new PSysexChunk(*other.chunk);
}

PSysexEvent::PSysexEvent(const PSysexEvent& other, ShareChunk) : PMidiEvent(other), chunk(other.chunk)
{
    if (chunk) chunk->retain();
}

PSysexEvent::~PSysexEvent()
{
    if (chunk) chunk->release();
}

void PSysexEvent::setChunk(PSysexChunk* value)
{
    // Retained before the old one is released, so that setting the chunk the event already holds
    // does not free it.
    if (value) value->retain();
    if (chunk) chunk->release();
    chunk = value;
}

const uint8* PSysexEvent::getData() const
{
    // Callers get a pointer that is not null even without bytes. `getDataLength` is 0 then, so
    // this byte is not data.
    static const uint8 empty[1] = {0};
    return chunk && chunk->getData() ? chunk->getData() : empty;
}
