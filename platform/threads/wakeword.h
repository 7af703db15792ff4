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

// A word that many waiters poll in place of their own WakeWords: whoever
// hands a value to several waiters writes their words and then rings the
// bell once, for the waiters placed below a reach. The words are then lines
// that nobody polls, so writing them waits for no other processor; only the
// one store to the bell does. A waiter that stops polling sleeps on its own
// word, so one left out of a value is never woken for it.
class alignas(64) WakeBell
{
public:
    WakeBell() = default;
    WakeBell(const WakeBell&) = delete;
    WakeBell& operator=(const WakeBell&) = delete;

    // Announces `value` to the waiters placed below `reach`. What was
    // written before is visible to the waiter that hears it. The values rung
    // count up (modulo 2^32), as do those of the waiters' words.
    void ring(std::uint32_t value, std::int32_t reach);
    // The value last rung when it comes after `seen` and reaches `place`;
    // `seen` otherwise.
    std::uint32_t heard(std::uint32_t seen, std::int32_t place) const;

private:
    // The value in the high half, the reach in the low half.
    std::atomic<std::uint64_t> rung{0};
};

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
    // Publishes `value` in each of `count` words: one after the other, from
    // the last to the first, without waiting for each store to reach the
    // other processors, then wakes whoever sleeps on any of them. A waiter
    // that sees the value in `words[i]` sees it in every word after `i`.
    // With a bell, the words are waiters 1 to `count` of it (`words[0]` is
    // place 1), and it is rung for them once the words hold the value.
    // Only the sleepers among the first `wakeCount` words are woken (-1:
    // all): the publisher pays one system call, and the waiters it woke wake
    // the others (`wake`), so that the kernel's wake-ups do not delay the
    // publisher's own work.
    static void publishAll(WakeWord* words, std::int32_t count, std::uint32_t value, WakeBell* bell = nullptr,
                           std::int32_t wakeCount = -1);
    // Wakes whoever sleeps on the word, for a value that `publishAll` wrote
    // without waking it; only calls the kernel when a sleeper announced itself.
    // The caller must have seen the value in an earlier word of that
    // `publishAll` or on its bell: a sleeper woken before its word holds the
    // value sleeps on, and nobody wakes it again.
    void wake();
    // Blocks while the word holds `seen`, polling for `spinNanoseconds`
    // first; returns the value that ended the wait. With `napUntil` (on the
    // monotonic clock) still ahead, it first sleeps until then, woken earlier
    // by a change as any sleeper: a waiter that knows roughly when the word
    // changes polls only around that time.
    std::uint32_t waitWhile(std::uint32_t seen, std::int64_t spinNanoseconds, std::int64_t napUntil = 0);
    // The same for the waiter at `place` of a bell that every publisher of
    // this word rings after it, with values that count up: the poll reads
    // the bell, not the word, and the word counts once the poll gave up
    // (and in the nap).
    // `slept`, when given, says whether the wait ended asleep (the change
    // came after the poll gave up), as opposed to in the poll.
    std::uint32_t waitWhile(std::uint32_t seen, std::int64_t spinNanoseconds, std::int64_t napUntil,
                            const WakeBell& bell, std::int32_t place, bool* slept = nullptr);
    // Sleeps while the word holds `seen`, until `deadline` on the monotonic
    // clock (-1: none), without polling: for a waiter that expects no change
    // soon. Returns the value it saw last.
    std::uint32_t waitUntil(std::uint32_t seen, std::int64_t deadline) { return sleepWhile(seen, deadline); }
    // Blocks until the word holds `target`, polling first as above.
    void waitFor(std::uint32_t target, std::int64_t spinNanoseconds);

private:
    // Sleeps while the word holds `seen`, until `deadline` on the monotonic
    // clock (-1: none); returns the value it saw last.
    std::uint32_t sleepWhile(std::uint32_t seen, std::int64_t deadline);
    // Both waitWhile forms: what they poll is the one difference.
    template <class Heard>
    std::uint32_t waitPolling(std::uint32_t seen, std::int64_t spinNanoseconds, std::int64_t napUntil,
                              Heard heard, bool* slept);

    std::atomic<std::uint32_t> word{0};
    std::atomic<std::int32_t> sleepers{0};
};

} // namespace Platform
