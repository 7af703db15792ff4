#pragma once
// The four atomic operations every reference count and lock-free counter rests
// on. Each is one atomic step with a full memory barrier, safe from any thread,
// the audio thread included. The plain-word forms serve counters kept in
// ordinary int32 fields; such a field must only ever be changed through them.

#include "base/object/ftypes.h"

#include <atomic>

// Adds 1 and answers the value before.
inline int32 atomicIncrement(std::atomic<int32>& word)
{
    return word.fetch_add(1, std::memory_order_seq_cst);
}

// Subtracts 1 and answers the value before.
inline int32 atomicDecrement(std::atomic<int32>& word)
{
    return word.fetch_sub(1, std::memory_order_seq_cst);
}

// Adds `amount` and answers the value before.
inline int32 atomicAdd(std::atomic<int32>& word, int32 amount)
{
    return word.fetch_add(amount, std::memory_order_seq_cst);
}

// Stores `newValue` when the word holds `expected`; otherwise leaves it alone.
inline bool atomicCompareAndSwap(std::atomic<int32>& word, int32 expected, int32 newValue)
{
    return word.compare_exchange_strong(expected, newValue, std::memory_order_seq_cst);
}

inline int32 atomicIncrement(int32& word)
{
    return std::atomic_ref<int32>(word).fetch_add(1, std::memory_order_seq_cst);
}

inline int32 atomicDecrement(int32& word)
{
    return std::atomic_ref<int32>(word).fetch_sub(1, std::memory_order_seq_cst);
}

inline int32 atomicAdd(int32& word, int32 amount)
{
    return std::atomic_ref<int32>(word).fetch_add(amount, std::memory_order_seq_cst);
}

inline bool atomicCompareAndSwap(int32& word, int32 expected, int32 newValue)
{
    return std::atomic_ref<int32>(word).compare_exchange_strong(expected, newValue,
                                                                std::memory_order_seq_cst);
}
