#pragma once
// Atomic 32-bit add and compare-and-swap with a full memory barrier, the
// primitives reference counts and shared counters are built on.

#include <atomic>
#include <cstdint>

namespace Platform
{

// Adds `amount` and answers the value after the add.
inline std::int32_t atomicAdd(std::atomic<std::int32_t>& value, std::int32_t amount)
{
    return value.fetch_add(amount, std::memory_order_seq_cst) + amount;
}

// Stores `newValue` when `value` holds `expected`; answers whether it did.
inline bool atomicCompareAndSwap(std::atomic<std::int32_t>& value, std::int32_t expected,
                                 std::int32_t newValue)
{
    return value.compare_exchange_strong(expected, newValue, std::memory_order_seq_cst);
}

} // namespace Platform
