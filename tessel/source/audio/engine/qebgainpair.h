#pragma once
// Two gains that only make sense together (the left and right click gains,
// say), published as one atomic 64-bit word: a block never reads the left
// gain of one setting with the right gain of the next.

#include "platform/threads/nonblocking.h"

#include <atomic>
#include <bit>
#include <cstdint>

class QebGainPair
{
public:
    struct Gains
    {
        float first;
        float second;
    };

    QebGainPair(float first = 1.0f, float second = 1.0f) : word(pack(first, second)) {}
    QebGainPair(const QebGainPair&) = delete;
    QebGainPair& operator=(const QebGainPair&) = delete;

    void store(float first, float second) QUIVRA_NONBLOCKING
    {
        word.store(pack(first, second), std::memory_order_relaxed);
    }
    Gains load() const QUIVRA_NONBLOCKING
    {
        const uint64_t value = word.load(std::memory_order_relaxed);
        return {std::bit_cast<float>(static_cast<uint32_t>(value)),
                std::bit_cast<float>(static_cast<uint32_t>(value >> 32))};
    }

private:
    static uint64_t pack(float first, float second)
    {
        return static_cast<uint64_t>(std::bit_cast<uint32_t>(first)) |
               (static_cast<uint64_t>(std::bit_cast<uint32_t>(second)) << 32);
    }

    std::atomic<uint64_t> word;
    static_assert(std::atomic<uint64_t>::is_always_lock_free, "the pair must be read without a lock");
};
