#pragma once
// A ring of fixed-size elements (first in, first out): floats, parameter
// values, transport commands, pointers. One slot always stays unused, so equal
// read and write indexes mean empty and the ring is full when the write index
// is just behind the read index. As with the byte ring, one writer thread and
// one reader thread may share it; resizing needs it to itself. A ring that does
// not own its elements (made over the caller's array) is never resized.

#include "base/object/ftypes.h"

#include <atomic>
#include <cstddef>
#include <new>

namespace Veltraxon
{

template <typename T>
class CmTRingBuffer
{
public:
    // An owning ring of `capacity` slots (none for 0).
    explicit CmTRingBuffer(int32 capacity = 0) { resize(capacity); }
    // A ring over the caller's array of `capacity` slots; the caller keeps it.
    CmTRingBuffer(T* elements, int32 capacity)
        : elements(elements), capacity(elements && capacity > 0 ? capacity : 0), owning(false)
    {
    }
    virtual ~CmTRingBuffer() { resize(0); }

    CmTRingBuffer(const CmTRingBuffer&) = delete;
    CmTRingBuffer& operator=(const CmTRingBuffer&) = delete;

    // Owning rings only: new storage of `newCapacity` slots, both indexes 0;
    // buffered elements are lost. Answers whether the ring has storage.
    bool resize(int32 newCapacity)
    {
        if (!owning) return elements != nullptr;
        delete[] elements;
        elements = nullptr;
        capacity = 0;
        if (newCapacity > 0)
        {
            elements = new (std::nothrow) T[static_cast<std::size_t>(newCapacity)];
            if (elements) capacity = newCapacity;
        }
        writeIndex.store(0, std::memory_order_relaxed);
        readIndex.store(0, std::memory_order_release);
        return elements != nullptr;
    }

    int32 getCapacity() const { return capacity; }
    bool isOwning() const { return owning; }

    // Elements that can be written or read now.
    int32 getFree() const
    {
        if (capacity == 0) return 0;
        int32 free =
            readIndex.load(std::memory_order_acquire) - writeIndex.load(std::memory_order_acquire) - 1;
        return free < 0 ? free + capacity : free;
    }
    int32 getUsed() const { return capacity == 0 ? 0 : capacity - 1 - getFree(); }
    bool isEmpty() const
    {
        return readIndex.load(std::memory_order_acquire) == writeIndex.load(std::memory_order_acquire);
    }

    // False when the ring is full.
    bool write(const T& value)
    {
        if (capacity == 0) return false;
        int32 at = writeIndex.load(std::memory_order_relaxed);
        int32 next = at + 1 == capacity ? 0 : at + 1;
        if (next == readIndex.load(std::memory_order_acquire)) return false;
        elements[at] = value;
        writeIndex.store(next, std::memory_order_release);
        return true;
    }

    // False, `value` untouched, when the ring is empty.
    bool read(T& value)
    {
        int32 at = readIndex.load(std::memory_order_relaxed);
        if (at == writeIndex.load(std::memory_order_acquire)) return false;
        value = elements[at];
        readIndex.store(at + 1 == capacity ? 0 : at + 1, std::memory_order_release);
        return true;
    }

    // Empties the ring from the reading side.
    void reset() { readIndex.store(writeIndex.load(std::memory_order_acquire), std::memory_order_release); }

private:
    T* elements = nullptr;
    int32 capacity = 0;
    std::atomic<int32> writeIndex{0};
    std::atomic<int32> readIndex{0};
    bool owning = true;
};

} // namespace Veltraxon
