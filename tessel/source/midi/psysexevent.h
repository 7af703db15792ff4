#pragma once
// System exclusive data as a counted byte buffer (PSysexChunk) that one or
// more events (PSysexEvent) share, so that a long dump made once (a device
// definition's message, a recorded dump) is sent many times without copies.
//
// A chunk is stored as attributes ("ChunkSize0" and "Chunk0"; older files
// split a dump into "ChunkCounter" numbered pieces, read back in order) or in
// its own binary form (a 32-bit count, then the bytes). Both readers take
// outside bytes: a count never reaches beyond the bytes that are there.

#include "midi/pmidievent.h"

class FStream;

class PSysexChunk : public CmObject
{
    CM_DECLARE_CLASS(PSysexChunk, CmObject)

    // The capacity grows by this many bytes at a time.
    static constexpr int32 kGrowth = 32;

    // Empty, with room for kGrowth bytes.
    PSysexChunk();
    PSysexChunk(const PSysexChunk& other);
    PSysexChunk& operator=(const PSysexChunk&) = delete;
    ~PSysexChunk() override;

    bool isEqual(const CmObject* other) const override;

    int32 getCount() const { return count; }
    int32 getCapacity() const { return capacity; }
    // Null while empty.
    const uint8* getData() const { return count > 0 ? bytes : nullptr; }
    // 0 outside the bytes.
    uint8 byteAt(int32 index) const { return index >= 0 && index < count ? bytes[index] : 0; }

    bool appendByte(uint8 byte);
    // False for a null buffer with a count, or when memory runs out.
    bool appendBytes(const uint8* data, int32 length);
    // The content becomes `length` bytes of `data`, or, for a length below 1,
    // up to and including the first F7; never more than `bufferSize`.
    bool replace(const uint8* data, int32 length, int32 bufferSize);
    // The content becomes `length` bytes of `data` when they fit the room
    // there is; never allocates (the audio thread fills prepared chunks).
    // False, and the content unchanged, when they do not fit.
    bool fill(const uint8* data, int32 length) QUIVRA_NONBLOCKING;
    // Room for `total` bytes; false when memory runs out.
    bool reserve(int32 total);
    void clear() { count = 0; }

    // "ChunkSize0" and "Chunk0".
    bool storeAttributes(FAttributes& attributes) override;
    // "ChunkSize0"/"Chunk0", or the "ChunkCounter" pieces; each size is bounded
    // by its block's real size.
    bool restoreAttributes(FAttributes& attributes) override;
    bool writeBinary(FArchive& archive) override;
    // False for a negative count or a stream that ends early (what was there
    // is kept).
    bool readBinary(FArchive& archive) override;
    bool readBytes(FStream& stream);
    bool writeBytes(FStream& stream) const;

private:
    uint8* bytes = nullptr;
    int32 count = 0;
    int32 capacity = 0;
};

class PSysexEvent : public PMidiEvent
{
    CM_DECLARE_CLASS(PSysexEvent, PMidiEvent)

    // No chunk: no data.
    PSysexEvent();
    // Shares the chunk (one reference added, given back with the event).
    explicit PSysexEvent(PSysexChunk* chunk);
    // A chunk of its own with the bytes as PMidiEvent takes them: from the
    // first F0, `length` bytes, or up to and including the first F7 for a
    // length below 1, never beyond the buffer.
    PSysexEvent(const uint8* bytes, int32 length, int32 bufferSize);
    // A copy of the chunk, so that changing one event leaves the other.
    PSysexEvent(const PSysexEvent& other);
    // A copy that shares the other's chunk (one reference added): what
    // PMidiEvent::copyNonblocking makes, since copying the bytes allocates.
    struct ShareChunk
    {
    };
    PSysexEvent(const PSysexEvent& other, ShareChunk);
    ~PSysexEvent() override;

    // No reference added; null without one.
    PSysexChunk* getChunk() const { return chunk; }
    // Shares the chunk; null drops the event's.
    void setChunk(PSysexChunk* value);

    // The chunk's bytes (an empty buffer without chunk) and their count;
    // PEvent's getLength is the event's duration.
    const uint8* getData() const;
    int32 getDataLength() const { return chunk ? chunk->getCount() : 0; }

    const uint8* getSysexData() const override { return getDataLength() > 0 ? getData() : nullptr; }
    int32 getSysexLength() const override { return getDataLength(); }

private:
    PSysexChunk* chunk = nullptr;
};
