#pragma once
// WakeWord: a word that one thread waits on until another changes it (a
// block handed to one worker, the end of a block handed back). The waiter
// polls the word for a bounded time, then sleeps on a futex; the thread that
// changes it calls the kernel only when the waiter announced that it sleeps.
// Each word lives on a cache line of its own, so the threads that wait on
// neighbouring words do not disturb each other's polls.

#include <atomic>
#include <cstdint>

namespace Platform
{

class alignas(64) WakeWord
{
public:
    WakeWord() = default;
    WakeWord(const WakeWord&) = delete;
    WakeWord& operator=(const WakeWord&) = delete;

    std::uint32_t load() const { return word.load(std::memory_order_acquire); }
    // Sets the word and wakes whoever sleeps on it. What the changing
    // thread wrote before is visible to the waiter that sees the value.
    void publish(std::uint32_t value);
    // Publishes `value` in each of `count` words: one after the other
    // without waiting for each store to reach the other processors, then
    // wakes whoever sleeps on any of them.
    static void publishAll(WakeWord* words, std::int32_t count, std::uint32_t value);
    // Blocks while the word holds `seen`, polling for `spinNanoseconds`
    // first; returns the value that ended the wait. With `napUntil` (on the
    // monotonic clock) still ahead, it first sleeps until then, woken earlier
    // by a change as any sleeper: a waiter that knows roughly when the word
    // changes polls only around that time.
    std::uint32_t waitWhile(std::uint32_t seen, std::int64_t spinNanoseconds, std::int64_t napUntil = 0);
    // Blocks until the word holds `target`, polling first as above.
    void waitFor(std::uint32_t target, std::int64_t spinNanoseconds);

private:
    // Sleeps while the word holds `seen`, until `deadline` on the monotonic
    // clock (-1: none); returns the value it saw last.
    std::uint32_t sleepWhile(std::uint32_t seen, std::int64_t deadline);

    std::atomic<std::uint32_t> word{0};
    std::atomic<std::int32_t> sleepers{0};
};

} // namespace Platform
