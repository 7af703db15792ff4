#pragma once
// FBufferPool keeps memory blocks that their users gave back, so that the next
// request of a similar size reuses one instead of allocating. Blocks are
// CmBuffer objects in an array (ownership 0: the array holds one reference of
// each, which passes to whoever takes the block out), searched first fit from
// the oldest. Memory moves between pool and callers; it is never copied.
// Every look at the array holds the pool's lock; allocation happens outside it.

#include "base/containers/cmarray.h"
#include "base/memory/buffer.h"
#include "base/threads/flock.h"

class FBufferPool
{
public:
    FBufferPool();
    // Releases every pooled block.
    ~FBufferPool();

    FBufferPool(const FBufferPool&) = delete;
    FBufferPool& operator=(const FBufferPool&) = delete;

    // The oldest pooled block of at least `size` bytes, taken out of the pool,
    // else a new block of exactly that size. The caller owns the reference.
    CmBuffer* get(uint32 size);
    // Keeps a block with memory (taking over the caller's reference); releases
    // one without. Null does nothing.
    void put(CmBuffer* block);
    // Gives the buffer memory of at least `size` bytes: a buffer that has memory
    // is resized exactly; an empty one takes a pooled block's memory when one
    // fits, else gets exactly `size` bytes. False when the memory cannot be had.
    bool fill(Veltraxon::Buffer& buffer, uint32 size);
    // Moves the buffer's memory into the pool, leaving the buffer empty.
    void giveBack(Veltraxon::Buffer& buffer);
    // Releases the blocks given back last until at most `maximum` remain.
    void trim(int32 maximum);

    int32 count();

private:
    // Under the lock: the index of the first block of at least `size` bytes, or -1.
    int32 firstFit(uint32 size) const;

    CmArray blocks;
    FLock lock;
};
