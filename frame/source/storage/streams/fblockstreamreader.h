#pragma once
// FBlockStreamReader, a read-only forward cache in front of another stream.
//
// Each refill reads the next block-size bytes of the inner stream into the
// block; reads of a block size or more go straight into the caller's buffer,
// one block size at a time. The inner stream's position is always this
// stream's position plus the unread cached bytes, so a seek that lands inside
// the cached block moves only the counters, and any other seek moves the inner
// stream and drops the cache. Seeking from the end is refused (-1), and nothing
// is ever written.

#include "base/memory/buffer.h"
#include "base/streams/fstream.h"

class FBlockStreamReader : public FStream
{
    CM_DECLARE_CLASS_NO_RECORD(FBlockStreamReader, FStream)

    // Holds one reference of `inner` and starts at its position. A block size
    // of 0 reads straight through.
    FBlockStreamReader(FStream* inner, uint32 blockSize);
    // The same inner stream (one more reference), a copy of the block and counters.
    FBlockStreamReader(const FBlockStreamReader& other);
    FBlockStreamReader& operator=(const FBlockStreamReader&) = delete;
    ~FBlockStreamReader() override;

    void rewind() override;
    // Flushes the inner stream, drops the cache and takes the inner position.
    void flush() override;

    // Bytes read; 0 at the end; -1 without an inner stream.
    int64 readRaw(void* buffer, int64 count) override;
    // Modes 0 and 1; -1 for any other mode or when the inner seek fails.
    int64 seek(int64 position, int32 mode) override;
    int64 tell() override { return position; }
    // Always 0: nothing is written.
    int64 writeRaw(const void* buffer, int64 count) override;

    using FStream::seek;
    using FStream::tell;

    FStream* getStream() const { return inner; }
    uint32 getBlockSize() const { return block.getSize(); }

private:
    FStream* inner;
    CmBuffer block;
    int64 position = 0;
    uint32 offset = 0;
    uint32 cached = 0;
};
