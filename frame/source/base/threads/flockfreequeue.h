#pragma once
// A fixed-capacity ring for one producer thread and one consumer thread,
// without a lock: only the consumer writes the read index and only the
// producer writes the write index. The producer publishes a slot with a
// release store of the write index and the consumer reads it after an acquire
// load, so an item is always complete when it is seen. One slot stays free to
// tell a full ring from an empty one, so a ring of capacity n holds n - 1 items.
//
// FLockFreeQueue is the ring of untyped pointers with a release callback for
// the items still in it when it is flushed or destroyed. Peeking, flushing and
// destruction belong to the consumer side.

#include "base/object/ftypes.h"

#include <atomic>
#include <new>

template <class T>
class CmTLockFreeQueue
{
public:
    // Allocates `capacity` slots; the capacity stays 0 when none could be had.
    explicit CmTLockFreeQueue(int32 capacity)
    {
        if (capacity > 0)
        {
            slots = new (std::nothrow) T[static_cast<std::size_t>(capacity)]();
            if (slots) this->capacity = capacity;
        }
    }
    virtual ~CmTLockFreeQueue()
    {
        if (ownsSlots) delete[] slots;
        slots = nullptr;
        capacity = 0;
        writeIndex.store(0, std::memory_order_relaxed);
        readIndex.store(0, std::memory_order_relaxed);
    }

    CmTLockFreeQueue(const CmTLockFreeQueue&) = delete;
    CmTLockFreeQueue& operator=(const CmTLockFreeQueue&) = delete;

    // Producer side: false when the ring is full or has no storage.
    bool push(const T& item)
    {
        if (capacity == 0) return false;
        const int32 write = writeIndex.load(std::memory_order_relaxed);
        const int32 next = advance(write);
        if (next == readIndex.load(std::memory_order_acquire)) return false;
        slots[write] = item;
        writeIndex.store(next, std::memory_order_release);
        return true;
    }

    // Consumer side: false when the ring is empty.
    bool pop(T& item)
    {
        const int32 read = readIndex.load(std::memory_order_relaxed);
        if (read == writeIndex.load(std::memory_order_acquire)) return false;
        item = slots[read];
        readIndex.store(advance(read), std::memory_order_release);
        return true;
    }

    // Either side; may be stale by the time it is read.
    bool isEmpty() const
    {
        return readIndex.load(std::memory_order_acquire) == writeIndex.load(std::memory_order_acquire);
    }
    int32 getCapacity() const { return capacity; }

protected:
    int32 advance(int32 index) const { return index + 1 >= capacity ? 0 : index + 1; }

    T* slots = nullptr;
    int32 capacity = 0;
    std::atomic<int32> writeIndex{0};
    std::atomic<int32> readIndex{0};
    bool ownsSlots = true;
};

class FLockFreeQueue : public CmTLockFreeQueue<void*>
{
public:
    using ReleaseCallback = void (*)(void* item);

    FLockFreeQueue(int32 capacity, ReleaseCallback release);
    // Flushes, then frees the slots.
    ~FLockFreeQueue() override;

    // The item at the read index, left in the ring. No test for emptiness:
    // only for a consumer that knows the ring holds an item.
    void* peek() const { return slots[readIndex.load(std::memory_order_relaxed)]; }
    // Takes items until the ring is empty or a null item was taken (that null
    // is consumed and not handed on), handing each item to the release
    // callback. A null item thus marks where a flush stops.
    void flush();

private:
    ReleaseCallback release;
};
