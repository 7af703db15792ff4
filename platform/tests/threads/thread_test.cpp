/*
 * Drives a thread wrapper through its life: create holds the new thread at a gate, release opens
 * it, and join, detach or cancel finishes with it. The gate is what lets a test inspect the name
 * or set the priority before the entry runs. Most entries write into a record owned by the test,
 * which reads it after the join. Real-time scheduling depends on what the system grants, so tests
 * that need it probe for it first and adapt or skip.
 */
#include "platform/threads/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <thread>

using Platform::Thread;
using Platform::ThreadScheduling;

namespace
{

// What the entry saw from inside its thread. The plain fields are read only after a successful
// join, which orders them after the writes; calls is atomic because one test also reads it while
// the thread exists.
struct Seen
{
    std::atomic<int> calls{0};
    ThreadScheduling scheduling;
    bool schedulingRead = false;
    Platform::ThreadHandle handle = 0;
};

std::int32_t recordEntry(void* argument)
{
    auto* seen = static_cast<Seen*>(argument);
    seen->schedulingRead = Thread::currentScheduling(seen->scheduling);
    seen->handle = Thread::currentHandle();
    ++seen->calls;
    return 7;
}

// Whether this process may put a thread into round-robin scheduling.
bool mayUseRoundRobin()
{
    bool allowed = false;
    // The probe changes the scheduling of a throwaway thread, so the caller's stays as it was.
    std::thread probe(
        [&]
        {
            sched_param parameters{};
            parameters.sched_priority = sched_get_priority_min(SCHED_RR);
            allowed = pthread_setschedparam(pthread_self(), SCHED_RR, &parameters) == 0;
        });
    probe.join();
    return allowed;
}

std::string systemName(const Thread& thread)
{
    // The system call needs room for at least 16 bytes, terminator included. The thread must not
    // have been joined yet, since its handle is used here.
    char name[32] = {};
    pthread_getname_np(static_cast<pthread_t>(thread.getHandle()), name, sizeof(name));
    return name;
}

} // namespace

TEST(Thread, RunsEntryOnceAfterReleaseAndJoinsOnce)
{
    Seen seen;
    Thread thread;
    EXPECT_FALSE(thread.isCreated());
    EXPECT_FALSE(thread.join());
    ASSERT_TRUE(thread.create(recordEntry, &seen, "worker"));
    EXPECT_TRUE(thread.isCreated());
    EXPECT_NE(thread.getHandle(), 0u);
    // A second create must be refused while the first thread is still held, or that thread's
    // handle would be lost.
    EXPECT_FALSE(thread.create(recordEntry, &seen, "again"));
    // Held at the gate until released.
    EXPECT_EQ(seen.calls.load(), 0);
    thread.release();
    EXPECT_TRUE(thread.join());
    EXPECT_EQ(seen.calls.load(), 1);
    // The handle stays readable after the join and matches the one the thread saw for itself.
    EXPECT_EQ(seen.handle, thread.getHandle());
    EXPECT_FALSE(thread.join());
    EXPECT_FALSE(thread.setPriority(1));
}

TEST(Thread, JoinOpensAGateNeverReleased)
{
    Seen seen;
    Thread thread;
    ASSERT_TRUE(thread.create(recordEntry, &seen, nullptr));
    EXPECT_TRUE(thread.join());
    EXPECT_EQ(seen.calls.load(), 1);
}

TEST(Thread, NamesAreSetAndCutToWhatTheSystemKeeps)
{
    struct Case
    {
        const char* given;
        const char* expected;
    };
    // Linux keeps 15 bytes of a name. "Name Server 12" takes 14, so the first byte of the two-byte
    // character would be the 15th and its second byte would be cut off; both are dropped.
    const Case cases[] = {
        {"Worker Thread", "Worker Thread"},
        {"Prefer Worker Thread", "Prefer Worker T"},
        // A two-byte character on the cut is left out whole.
        {"Name Server 12\xC3\xA9xyz", "Name Server 12"},
    };
    for (const Case& c : cases)
    {
        Seen seen;
        Thread thread;
        ASSERT_TRUE(thread.create(recordEntry, &seen, c.given));
        // Read while the thread is still held at the gate, so the name must be in place without
        // the entry having run.
        EXPECT_EQ(systemName(thread), c.expected) << c.given;
        thread.release();
        EXPECT_TRUE(thread.join());
    }
}

TEST(Thread, LevelsMapToPolicyAndPriority)
{
    struct Case
    {
        std::int32_t level;
        bool roundRobin;
        std::int32_t priority;
    };
    // Levels outside 0 to 5 take the nearest end: -3 maps like 0 and 9 like 5.
    const Case cases[] = {{0, false, 15}, {1, false, 27}, {2, false, 31},  {3, true, 35},
                          {4, true, 39},  {5, true, 48},  {-3, false, 15}, {9, true, 48}};
    for (const Case& c : cases)
    {
        ThreadScheduling scheduling = Thread::schedulingForLevel(c.level);
        EXPECT_EQ(scheduling.roundRobin, c.roundRobin) << c.level;
        EXPECT_EQ(scheduling.priority, c.priority) << c.level;
    }
}

TEST(Thread, PriorityIsInPlaceBeforeTheEntryRuns)
{
    const bool roundRobin = mayUseRoundRobin();
    Seen seen;
    Thread thread;
    // Without a created thread there is nothing to schedule, so the call reports failure.
    EXPECT_FALSE(thread.setPriority(4));
    ASSERT_TRUE(thread.create(recordEntry, &seen, "level 4"));
    EXPECT_TRUE(thread.setPriority(4));
    thread.release();
    ASSERT_TRUE(thread.join());
    ASSERT_TRUE(seen.schedulingRead);
    // Falls back quietly to normal scheduling where real-time is refused.
    EXPECT_EQ(seen.scheduling.roundRobin, roundRobin);
    // 39 is the priority that level 4 maps to; under normal scheduling Linux reports 0.
    if (roundRobin)
        EXPECT_EQ(seen.scheduling.priority, 39);
    else
        EXPECT_EQ(seen.scheduling.priority, 0);
}

TEST(Thread, NewThreadsDoNotInheritRealTimeScheduling)
{
    if (!mayUseRoundRobin()) GTEST_SKIP() << "real-time scheduling not granted to this process";
    Seen seen;
    std::thread creator(
        [&]
        {
            // The creator makes itself real-time first, because a pthread by default inherits its
            // creator's policy. The entry must nevertheless find itself under normal scheduling.
            sched_param parameters{};
            parameters.sched_priority = sched_get_priority_min(SCHED_RR);
            pthread_setschedparam(pthread_self(), SCHED_RR, &parameters);
            Thread thread;
            ASSERT_TRUE(thread.create(recordEntry, &seen, nullptr));
            thread.release();
            thread.join();
        });
    creator.join();
    EXPECT_FALSE(seen.scheduling.roundRobin);
}

TEST(Thread, JoiningItselfFails)
{
    struct Self
    {
        Thread thread;
        // Starts out true so that an entry that never ran fails the test too.
        std::atomic<bool> joinedSelf{true};
    } self;
    ASSERT_TRUE(self.thread.create(
        [](void* argument) -> std::int32_t
        {
            auto* s = static_cast<Self*>(argument);
            s->joinedSelf = s->thread.join();
            return 0;
        },
        &self, nullptr));
    // Until this release the entry cannot touch self.thread, so create has finished filling it in
    // before the entry tries to join it.
    self.thread.release();
    EXPECT_TRUE(self.thread.join());
    EXPECT_FALSE(self.joinedSelf.load());
}

// A record that stands for a thread another party runs (the GUI thread) names
// it and nothing more: joining, detaching, cancelling or rescheduling it from
// the record would reach into a thread that is not ours.
TEST(Thread, AnAdoptedThreadIsNamedButNeverJoinedCancelledOrRescheduled)
{
    Thread record;
    std::atomic<bool> adopted{false}, current{false}, refused{false}, survived{false};
    std::atomic<Platform::ThreadHandle> handle{0};
    std::atomic<bool> ready{false}, release{false};
    std::thread owner(
        [&]
        {
            adopted = record.adoptCurrent();
            current = record.isCurrent();
            handle = Thread::currentHandle();
            // The null argument is never used as long as create refuses; recordEntry would write
            // through it if it ran.
            refused = !record.adoptCurrent() && !record.create(recordEntry, nullptr, nullptr);
            // A cancel through the record must not end this thread at its
            // next cancellation point.
            record.cancel();
            ready = true;
            // Keeps the adopted thread alive while the test queries the record, and passes through
            // repeated sleeps where a pending cancel would take effect.
            while (!release)
                Platform::sleepMilliseconds(1);
            survived = true;
        });
    // The owner sets ready last, so the results stored before it are complete once this loop ends.
    while (!ready)
        std::this_thread::yield();
    EXPECT_TRUE(adopted.load());
    EXPECT_TRUE(current.load());
    EXPECT_TRUE(refused.load()) << "a second adopt or a create over the adopted thread";
    EXPECT_TRUE(record.isAdopted());
    EXPECT_EQ(record.getHandle(), handle.load());
    EXPECT_FALSE(record.isCurrent()) << "asked from another thread";
    EXPECT_FALSE(record.setPriority(5));
    EXPECT_FALSE(record.detach());
    EXPECT_FALSE(record.join()) << "answers at once, without waiting for the owner's thread";
    release = true;
    owner.join();
    EXPECT_TRUE(survived.load());
}

TEST(Thread, CancelEndsAThreadBlockedForEver)
{
    Thread thread;
    ASSERT_TRUE(thread.create(
        [](void*) -> std::int32_t
        {
            // A negative time sleeps without end, so only the cancel lets the join below return.
            Platform::sleepMilliseconds(-1);
            return 0;
        },
        nullptr, "sleeper"));
    thread.release();
    // The cancel may arrive before the sleep begins or during it; the join must succeed in both
    // cases.
    thread.cancel();
    EXPECT_TRUE(thread.join());
}

TEST(Thread, DetachedThreadEndsOnItsOwn)
{
    std::atomic<bool> ran{false};
    Thread thread;
    ASSERT_TRUE(thread.create(
        [](void* argument) -> std::int32_t
        {
            static_cast<std::atomic<bool>*>(argument)->store(true);
            return 0;
        },
        &ran, nullptr));
    // The thread was never released, so it can only set the flag if detach opens the gate, as join
    // does. Afterwards the object has no thread left to detach or join.
    EXPECT_TRUE(thread.detach());
    EXPECT_FALSE(thread.detach());
    EXPECT_FALSE(thread.join());
    // A detached thread cannot be joined, so the flag is polled for at most ten seconds. The flag
    // lives on this stack, which is why the test waits for the store.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ran && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    EXPECT_TRUE(ran.load());
}

TEST(Thread, SleepLastsAtLeastItsTime)
{
    const auto start = std::chrono::steady_clock::now();
    Platform::sleepMilliseconds(40);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
    Platform::sleepMilliseconds(0);
}
