#include "platform/threads/wakeword.h"

#include "platform/threads/monotonic.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

TEST(WakeWord, HandsValuesBackAndForthWithWhatWasWrittenBefore)
{
    // A ping-pong of numbered rounds: each side publishes the round to the
    // other and waits for the answer; the payload written before a publish
    // is what the waiter reads after its wait. Sleeping at once, spinning
    // long, spinning so briefly that many waits end asleep, and napping
    // first with the change due before, around or after the nap's end.
    struct Wait
    {
        std::int64_t spin;
        std::int64_t nap;
    };
    for (const Wait wait : {Wait{0, 0}, Wait{2000000, 0}, Wait{1000, 0}, Wait{1000, 20000}, Wait{0, 5000},
                            Wait{200000, 300}})
    {
        const std::int64_t spin = wait.spin;
        constexpr std::uint32_t kRounds = 2000;
        Platform::WakeWord toWorker;
        Platform::WakeWord toDriver;
        int payload = 0;
        std::atomic<int> wrong{0};
        std::thread worker(
            [&]
            {
                std::uint32_t seen = 0;
                for (std::uint32_t round = 1; round <= kRounds; ++round)
                {
                    const std::int64_t napUntil =
                        wait.nap > 0 ? Platform::monotonicNanoseconds() + wait.nap : 0;
                    seen = toWorker.waitWhile(seen, spin, napUntil);
                    if (seen != round || payload != static_cast<int>(round)) ++wrong;
                    payload = -static_cast<int>(round);
                    toDriver.publish(round);
                }
            });
        for (std::uint32_t round = 1; round <= kRounds; ++round)
        {
            payload = static_cast<int>(round);
            toWorker.publish(round);
            toDriver.waitFor(round, spin);
            if (payload != -static_cast<int>(round)) ++wrong;
        }
        worker.join();
        EXPECT_EQ(wrong.load(), 0) << spin << " " << wait.nap;
        EXPECT_EQ(toDriver.load(), kRounds);
    }
}

TEST(WakeWord, AWaitForAValueAlreadyThereReturnsAtOnce)
{
    Platform::WakeWord word;
    word.publish(7);
    word.waitFor(7, 0);
    EXPECT_EQ(word.waitWhile(3, 0), 7u);
    // A wait for a later value is not ended by another change.
    std::thread publisher(
        [&]
        {
            word.publish(8);
            word.publish(9);
        });
    word.waitFor(9, 0);
    publisher.join();
    EXPECT_EQ(word.load(), 9u);
}

TEST(WakeWord, AChangeEndsANapAndANapThatEndsWaitsOnForTheChange)
{
    // Woken in the nap: long before its end.
    {
        Platform::WakeWord word;
        const std::int64_t napUntil = Platform::monotonicNanoseconds() + std::int64_t{60} * 1000000000;
        std::thread publisher(
            [&]
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                word.publish(5);
            });
        EXPECT_EQ(word.waitWhile(0, 0, napUntil), 5u);
        EXPECT_LT(Platform::monotonicNanoseconds(), napUntil);
        publisher.join();
    }
    // The nap ends first: the wait goes on, polling and then asleep.
    for (std::int64_t spin : {std::int64_t{0}, std::int64_t{1000000}})
    {
        Platform::WakeWord word;
        const std::int64_t napUntil = Platform::monotonicNanoseconds() + 2000000;
        std::thread publisher(
            [&]
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                word.publish(6);
            });
        EXPECT_EQ(word.waitWhile(0, spin, napUntil), 6u) << spin;
        publisher.join();
    }
    // A nap already over, or a value already changed, costs no wait.
    Platform::WakeWord word;
    word.publish(2);
    EXPECT_EQ(word.waitWhile(1, 0, Platform::monotonicNanoseconds() + std::int64_t{60} * 1000000000), 2u);
}

TEST(WakeBell, IsHeardOnlyBelowItsReachAndOnlyForALaterValue)
{
    struct Case
    {
        std::uint32_t value;
        std::int32_t reach;
        std::uint32_t seen;
        std::int32_t place;
        std::uint32_t heard;
    };
    const Case cases[] = {
        // Within the reach and later: heard.
        {5, 3, 4, 1, 5},
        {5, 3, 4, 2, 5},
        {5, 1, 4, 0, 5},
        {9, 3, 2, 1, 9},
        // Past the reach, or no reach at all.
        {5, 3, 4, 3, 4},
        {5, 3, 4, 31, 4},
        {5, 0, 4, 0, 4},
        {9, 32, 8, -1, 8},
        // The value seen, or one before it (a waiter whose word ran ahead
        // of the ring), is not heard; counting wraps around.
        {5, 3, 5, 1, 5},
        {4, 3, 5, 1, 5},
        {0, 3, 0xffffffffu, 1, 0},
        {0xffffffffu, 3, 0, 1, 0},
    };
    for (const Case& c : cases)
    {
        Platform::WakeBell bell;
        bell.ring(c.value, c.reach);
        EXPECT_EQ(bell.heard(c.seen, c.place), c.heard)
            << c.value << " reach " << c.reach << " seen " << c.seen << " place " << c.place;
    }
}

TEST(WakeWord, AWaiterOnABellTakesItsOwnBlocksAndSleepsThroughTheOthers)
{
    // Two waiters at places 1 and 2 of one bell; every third round is handed
    // to place 1 only. Each waiter must see exactly its rounds, in order,
    // with the payload written before, whether it polls (long spin), gives
    // up polling at once (asleep on its word) or in between.
    for (const std::int64_t spin : {std::int64_t{2000000}, std::int64_t{0}, std::int64_t{2000}})
    {
        constexpr std::uint32_t kRounds = 3000;
        Platform::WakeBell bell;
        Platform::WakeWord words[2];
        Platform::WakeWord done[2];
        int payload = 0;
        std::atomic<int> wrong{0};
        // Set by a waiter that took a round not handed to it: the rounds are
        // then out of step, and both sides stop instead of waiting for ever.
        std::atomic<bool> lost{false};
        const auto bothTake = [](std::uint32_t round) { return round % 3 != 0; };
        std::thread waiters[2];
        for (int w = 0; w < 2; ++w)
            waiters[w] = std::thread(
                [&, w]
                {
                    std::uint32_t seen = 0;
                    for (std::uint32_t round = 1; round <= kRounds; ++round)
                    {
                        if (w == 1 && !bothTake(round)) continue;
                        seen = words[w].waitWhile(seen, spin, 0, bell, w + 1);
                        if (seen != round)
                        {
                            ++wrong;
                            lost.store(true);
                            return;
                        }
                        if (payload != static_cast<int>(round)) ++wrong;
                        done[w].publish(round);
                    }
                });
        for (std::uint32_t round = 1; round <= kRounds && !lost.load(); ++round)
        {
            payload = static_cast<int>(round);
            const std::int32_t count = bothTake(round) ? 2 : 1;
            Platform::WakeWord::publishAll(words, count, round, &bell);
            for (int w = 0; w < count; ++w)
                while (done[w].load() != round && !lost.load())
                    std::this_thread::yield();
        }
        // A waiter still waiting after the others stopped is let go.
        if (lost.load()) Platform::WakeWord::publishAll(words, 2, kRounds + 1, &bell);
        for (std::thread& waiter : waiters)
            waiter.join();
        EXPECT_EQ(wrong.load(), 0) << spin;
        EXPECT_FALSE(lost.load()) << spin;
        EXPECT_EQ(done[0].load(), kRounds);
        EXPECT_EQ(done[1].load(), kRounds - 1);
    }
}

TEST(WakeWord, AWaiterWhoseWordRanAheadOfTheBellWaitsForALaterRing)
{
    // A waiter that took its value from its word (asleep, or at once with no
    // spin) before the ring for it came must not take the older ring still
    // on the bell for a new value.
    Platform::WakeBell bell;
    Platform::WakeWord word;
    word.publish(1);
    bell.ring(1, 2);
    word.publish(2);
    EXPECT_EQ(word.waitWhile(1, 0, 0, bell, 1), 2u);
    std::thread publisher(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            word.publish(3);
            bell.ring(3, 2);
        });
    // Polling the bell, which still holds 1, then asleep on the word.
    EXPECT_EQ(word.waitWhile(2, 5000000, 0, bell, 1), 3u);
    publisher.join();
}

namespace
{

// A publisher held between two of its stores, as the kernel holds one that
// lost its processor there: the words after the first lie on a page that is
// read-only until the test lets go, so the first store to it faults, and the
// handler waits before it makes the page writable and the store is done again.
// The handler touches only plain words and makes only raw system calls: the
// store that faults may be inside a sanitizer's runtime, which must not be
// entered again from the handler.
char* volatile gHeldPage = nullptr;
volatile std::size_t gHeldPageSize = 0;
volatile int gPublisherHeld = 0;
volatile int gLetPublisherGo = 0;

#if defined(__clang__)
__attribute__((no_sanitize("thread")))
#endif
void holdAtFault(int, siginfo_t*, void*)
{
    const int savedErrno = errno;
    // Only the publisher writes to the held page, and nothing else faults
    // while the handler is set.
    gPublisherHeld = 1;
    while (gLetPublisherGo == 0)
        syscall(SYS_sched_yield);
    syscall(SYS_mprotect, gHeldPage, gHeldPageSize, PROT_READ | PROT_WRITE);
    errno = savedErrno;
}

bool publisherHeld()
{
    return __atomic_load_n(&gPublisherHeld, __ATOMIC_ACQUIRE) != 0;
}

// Whether the thread `tid` sleeps in the kernel's futex wait on `address`
// (it may be woken and run, but is back there).
bool asleepOn(pid_t tid, const void* address)
{
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    std::FILE* stat = std::fopen((task + "/stat").c_str(), "r");
    if (!stat) return false;
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    const char* name = std::strrchr(line, ')');
    if (!read || !name || name[1] != ' ' || name[2] != 'S') return false;
    std::FILE* call = std::fopen((task + "/syscall").c_str(), "r");
    if (!call) return false;
    long number = -1;
    unsigned long first = 0;
    const bool parsed = std::fscanf(call, "%ld %lx", &number, &first) == 2;
    std::fclose(call);
    return parsed && number == SYS_futex && first == reinterpret_cast<std::uintptr_t>(address);
}

// Waits up to 20 s for `done`; false when it never came.
template <class Done>
bool within20s(Done done)
{
    const std::int64_t deadline = Platform::monotonicNanoseconds() + std::int64_t{20} * 1000000000;
    while (!done())
    {
        if (Platform::monotonicNanoseconds() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

TEST(WakeWord, AChainOfWakesLosesNoWaiterWhenThePublisherIsHeldBetweenItsStores)
{
    // Three waiters of one bell, as the engine hands out a block: the
    // publisher wakes only the first, and the first, once it sees its value,
    // wakes the two others. The publisher loses its processor between two
    // of its stores. Waiters 2 and 3 sleep on their words, and the test
    // plays waiter 1.
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* region = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(region, MAP_FAILED);
    char* second = static_cast<char*>(region) + page;
    static_assert(sizeof(Platform::WakeWord) == 64, "a word a line");
    // Word 1 at the end of the first page, words 2 and 3 on the second.
    auto* words = reinterpret_cast<Platform::WakeWord*>(second - sizeof(Platform::WakeWord));
    for (int w = 0; w < 3; ++w)
        new (&words[w]) Platform::WakeWord();
    Platform::WakeBell bell;

    std::atomic<pid_t> tids[2] = {};
    std::atomic<std::uint32_t> taken[2] = {};
    std::thread sleepers[2];
    for (int s = 0; s < 2; ++s)
        sleepers[s] = std::thread(
            [&, s]
            {
                tids[s].store(static_cast<pid_t>(syscall(SYS_gettid)));
                taken[s].store(words[s + 1].waitWhile(0, 0, 0, bell, s + 2));
            });
    const auto bothAsleep = [&]
    { return asleepOn(tids[0].load(), &words[1]) && asleepOn(tids[1].load(), &words[2]); };
    ASSERT_TRUE(within20s([&] { return tids[0].load() != 0 && tids[1].load() != 0 && bothAsleep(); }));

    struct sigaction hold = {};
    hold.sa_sigaction = holdAtFault;
    hold.sa_flags = SA_SIGINFO;
    sigemptyset(&hold.sa_mask);
    gPublisherHeld = 0;
    gLetPublisherGo = 0;
    gHeldPageSize = page;
    gHeldPage = second;
    struct sigaction previous = {};
    ASSERT_EQ(sigaction(SIGSEGV, &hold, &previous), 0);
    ASSERT_EQ(mprotect(second, page, PROT_READ), 0);

    std::thread publisher([&] { Platform::WakeWord::publishAll(words, 3, 1, &bell, 1); });
    EXPECT_TRUE(within20s(publisherHeld));
    // Held: whatever waiter 1 finds in its word now, it takes, and passes
    // the wake on; waiters woken for a value not in their words sleep on.
    bool chained = false;
    if (words[0].load() == 1)
    {
        words[1].wake();
        words[2].wake();
        chained = true;
        EXPECT_TRUE(within20s(bothAsleep));
    }
    __atomic_store_n(&gLetPublisherGo, 1, __ATOMIC_RELEASE);
    publisher.join();
    if (!chained)
    {
        EXPECT_EQ(words[0].load(), 1u);
        words[1].wake();
        words[2].wake();
    }
    const bool woken = within20s([&] { return taken[0].load() != 0 && taken[1].load() != 0; });
    EXPECT_TRUE(woken) << "a waiter slept through the value it was handed";
    EXPECT_EQ(taken[0].load(), 1u);
    EXPECT_EQ(taken[1].load(), 1u);

    sigaction(SIGSEGV, &previous, nullptr);
    gHeldPage = nullptr;
    // A waiter left asleep is let go with a later value.
    if (!woken) Platform::WakeWord::publishAll(words, 3, 2);
    for (std::thread& sleeper : sleepers)
        sleeper.join();
    munmap(region, 2 * page);
}
