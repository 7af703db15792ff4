#pragma once
// AudioBuffer owns one block of raw sample memory from the audio memory zone;
// AudioBufferPool keeps blocks that their users gave back, so that streaming
// code does not allocate a block for every read.
//
// Every block a buffer allocates or grows is cleared, unless the caller says
// it overwrites it at once (the block cache, which reads the file into it);
// a block taken from the pool is handed out as it was given back. The pool
// is bounded: past its maximum it evicts its smallest block, keeping the
// large ones conversion needs, and it hands out the last block that fits,
// which is usually the one the same reader just gave back. One pool is
// global (made by the start-up step "AudioAccessor"); the block cache of
// file access streams keeps an unbounded one of its own.

#include "base/containers/cmarray.h"
#include "base/threads/flock.h"

#include <atomic>

class AudioBuffer : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(AudioBuffer, CmObject)

    // A cleared block of `size` bytes; no block for 0 or when the memory
    // cannot be had.
    explicit AudioBuffer(uint32 size = 0);
    // A block of its own with the same bytes, and the same fill.
    AudioBuffer(const AudioBuffer& other);
    AudioBuffer& operator=(const AudioBuffer&) = delete;
    ~AudioBuffer() override;

    // Nothing when the block holds `size` bytes already (content and fill
    // stay); otherwise the block is grown and wholly cleared, fill 0 (not
    // cleared without `clear`, for a caller that overwrites it next). False
    // (capacity 0) when no block results.
    bool ensureCapacity(uint32 size, bool clear = true);
    // Frees this block and takes over the other's; the other ends empty.
    void takeMemory(AudioBuffer& other);

    void* getData() const { return data; }
    uint32 getCapacity() const { return capacity; }
    uint32 getFill() const { return fill; }
    void setFill(uint32 bytes) { fill = bytes; }

private:
    void freeBlock();

    void* data = nullptr;
    uint32 capacity = 0;
    uint32 fill = 0;
};

class AudioBufferPool
{
public:
    // 0 or less: no bound.
    explicit AudioBufferPool(int32 maxCount);
    ~AudioBufferPool();
    AudioBufferPool(const AudioBufferPool&) = delete;
    AudioBufferPool& operator=(const AudioBufferPool&) = delete;

    // Without the lock.
    int32 count() const { return buffers.count(); }
    void addNew(uint32 size);

    // Adds buffers of `size` bytes until the pool holds n.
    void preallocate(int32 n, uint32 size);
    // Releases the last buffers until at most n remain; false for n below 0.
    bool trim(int32 n);
    // Gives the target a block of at least `size` bytes: its own grown, the
    // last pooled block that fits, or a new one, cleared unless `clear` is
    // false.
    void obtain(AudioBuffer& target, uint32 size, bool clear = true);
    // Takes the source's block into the pool; the source ends empty.
    void recycle(AudioBuffer& source);

    int32 getMaxCount() const { return maxCount; }
    // The capacity of the pooled buffer at `index`, 0 outside the range.
    uint32 capacityAt(int32 index);

    // The global pool, null outside the lifetime of its start-up step.
    static AudioBufferPool* global() { return globalPool.load(std::memory_order_acquire); }
    // Obtains from the global pool, or grows the buffer itself without one.
    static void obtainGlobal(AudioBuffer& target, uint32 size);
    // Recycles into the global pool; without one the block is freed.
    static void recycleGlobal(AudioBuffer& target);

    static constexpr int32 kGlobalMaxCount = 15;

private:
    friend struct AudioBufferPoolStartup;

    FLock lock;
    CmArray buffers{0, 10};
    int32 maxCount;

    static std::atomic<AudioBufferPool*> globalPool;
};
