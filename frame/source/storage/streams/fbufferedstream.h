#pragma once
// FBufferedStream keeps one block of an inner stream in memory, aligned on
// block boundaries, so that callers reading or writing a few bytes at a time
// (line readers, typed values) touch the inner stream once per block.
//
// In read mode small reads are served from the cached block, which is loaded
// on the first read inside it and dropped when the position moves to another
// block; transfers larger than a block bypass it. In write mode the block
// collects small writes and only the changed, contiguous range of it is
// written back: when the position moves to another block, on `flush`, when
// the inner stream is replaced and when the stream is destroyed. Reads in
// write mode write the block back first and then go to the inner stream.
// Writes in read mode go straight to the inner stream and drop the cached
// block, so it never shows stale bytes.
//
// The block size is the block's allocated size: without a pool the requested
// size rounded up to the block buffer's growth step of 4096 bytes; with a pool
// the first spare block that is large enough. A block size of 0 (no memory)
// makes the stream a plain pass-through. Seeking from the end is not
// supported: it answers the position unchanged.
//
// FBlockStreamReader is a forward-reading cache: each refill takes the next
// block-size bytes of the inner stream, whatever its position; large reads go
// straight into the caller's buffer and small seeks stay inside the block.

#include "base/memory/buffer.h"
#include "base/streams/fstream.h"

class FBufferPool;
class UProgressHook;

class FBufferedStream : public FStream
{
    CM_DECLARE_CLASS_NO_RECORD(FBufferedStream, FStream)

    // Takes its block from `pool` when one is given (and gives it back when
    // destroyed), then sets the inner stream (one reference is added).
    FBufferedStream(FStream* inner, uint32 blockSize, bool writeMode, FBufferPool* pool = nullptr);
    // The same inner stream (one more reference), a copy of the block, the same
    // positions, flags, hook and pool.
    FBufferedStream(const FBufferedStream& other);
    FBufferedStream& operator=(const FBufferedStream&) = delete;
    // Writes a dirty block back and releases the inner stream.
    ~FBufferedStream() override;

    // Writes a dirty block back, releases the current inner stream and holds
    // `newInner` (may be null), taking over its byte order and position.
    void setStream(FStream* newInner);
    FStream* getStream() const { return inner; }

    void rewind() override;
    // Writes a dirty block back (write mode); does not flush the inner stream.
    void flush() override;
    // False once a write-back did not reach the inner stream whole.
    bool isValid() const override { return !writeBackFailed; }
    // The hook is not owned; it sees the position and can cancel transfers.
    void setProgress(UProgressHook* hook) override;

    // Bytes read; 0 at the end; -1 when the progress hook is cancelled.
    int64 readRaw(void* buffer, int64 count) override;
    // Bytes taken; -1 when the progress hook is cancelled.
    int64 writeRaw(const void* buffer, int64 count) override;
    // Modes 0 and 1; mode 2 answers the position unchanged.
    int64 seek(int64 position, int32 mode) override;
    int64 tell() override { return position; }

    using FStream::seek;
    using FStream::tell;

    uint32 getBlockSize() const { return block.getSize(); }
    bool isWriteMode() const { return writeMode; }

private:
    int64 readDirect(void* buffer, int64 count);
    int64 writeDirect(const void* buffer, int64 count);
    // Loads the current block; it stays empty when nothing could be read.
    void loadBlock();
    void emptyBlock();
    int64 blockStart() const;

    FStream* inner = nullptr;
    CmBuffer block;
    uint32 dirtyStart = 0;
    int64 blockIndex = 0;
    int64 position = 0;
    bool writeMode;
    bool dirty = false;
    bool writeBackFailed = false;
    UProgressHook* progress = nullptr;
    FBufferPool* pool;
};
