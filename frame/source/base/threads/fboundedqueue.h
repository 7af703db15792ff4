#pragma once
// A fixed-capacity queue that any number of threads may put into and take
// from at once, without a lock and without allocating once made: every cell
// carries a sequence number that tells whose turn it is, so a slot is never
// taken twice and there is no ABA hazard as with a linked free list. The
// cells are made by the constructor, off the threads that must not allocate.
//
// Items leave in the order their puts won their cells; a put that finds the
// queue full and a take that finds it empty answer at once.

#include "base/object/ftypes.h"
#include "platform/threads/nonblocking.h"

#include <atomic>
#include <memory>

template <class T>
class FBoundedQueue
{
public:
    // The capacity is rounded up to a power of two (at least 2).
    explicit FBoundedQueue(uint32 wanted)
    {
        while (capacity < wanted && capacity < (1u << 30))
            capacity <<= 1;
        cells.reset(new Cell[capacity]);
        for (uint32 i = 0; i < capacity; ++i)
            cells[i].sequence.store(i, std::memory_order_relaxed);
    }
    FBoundedQueue(const FBoundedQueue&) = delete;
    FBoundedQueue& operator=(const FBoundedQueue&) = delete;

    // False when the queue is full.
    bool put(const T& item) QUIVRA_NONBLOCKING
    {
        uint32 position = tail.load(std::memory_order_relaxed);
        for (;;)
        {
            Cell& cell = cells[position & (capacity - 1)];
            const uint32 sequence = cell.sequence.load(std::memory_order_acquire);
            const int32 difference = static_cast<int32>(sequence - position);
            if (difference == 0)
            {
                if (tail.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                {
                    cell.item = item;
                    cell.sequence.store(position + 1, std::memory_order_release);
                    held.fetch_add(1, std::memory_order_relaxed);
                    return true;
                }
            }
            else if (difference < 0)
                return false;
            else
                position = tail.load(std::memory_order_relaxed);
        }
    }

    // False when the queue is empty.
    bool take(T& out) QUIVRA_NONBLOCKING
    {
        uint32 position = head.load(std::memory_order_relaxed);
        for (;;)
        {
            Cell& cell = cells[position & (capacity - 1)];
            const uint32 sequence = cell.sequence.load(std::memory_order_acquire);
            const int32 difference = static_cast<int32>(sequence - (position + 1));
            if (difference == 0)
            {
                if (head.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                {
                    out = cell.item;
                    cell.sequence.store(position + capacity, std::memory_order_release);
                    held.fetch_sub(1, std::memory_order_relaxed);
                    return true;
                }
            }
            else if (difference < 0)
                return false;
            else
                position = head.load(std::memory_order_relaxed);
        }
    }

    // May be stale by the time it is read.
    int32 count() const QUIVRA_NONBLOCKING { return held.load(std::memory_order_relaxed); }
    uint32 getCapacity() const { return capacity; }

private:
    struct Cell
    {
        std::atomic<uint32> sequence{0};
        T item{};
    };
    uint32 capacity = 2;
    std::unique_ptr<Cell[]> cells;
    alignas(64) std::atomic<uint32> head{0};
    alignas(64) std::atomic<uint32> tail{0};
    std::atomic<int32> held{0};
};
