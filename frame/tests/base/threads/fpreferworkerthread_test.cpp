/*
 * Runs logging jobs on a worker thread and reads the log to see which jobs ran, in what order, and
 * which were cancelled or destroyed without running. `BusyPreferWorker` parks the worker inside
 * job 0, so that jobs added afterwards stay queued until `hold` is opened. Owners are
 * reference-counted objects: a queued job raises its owner's count from 1 to 2, and the count
 * falls back once the job is gone. A worker is made with `new` and ended by `terminate`, not
 * `delete`, and the latch and log it uses must outlive it.
 */
#include "base/threads/fpreferworkerthread.h"

#include "base/object/cmobject.h"
#include "workertestjobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

class ObservedPreferWorker : public FPreferWorkerThread
{
public:
    explicit ObservedPreferWorker(TestLatch& deleted, const char* name = nullptr)
        : FPreferWorkerThread(name), deleted(deleted)
    {
    }

protected:
    // This body runs before the base class destructor, so an open latch tells that destruction has
    // begun.
    ~ObservedPreferWorker() override { deleted.open(); }

private:
    TestLatch& deleted;
};

std::vector<std::string> list(std::initializer_list<const char*> items)
{
    return std::vector<std::string>(items.begin(), items.end());
}

// The worker gives an owner back just after destroying its job.
bool releasedToOne(CmObject& owner)
{
    // The time limit turns a reference that is not given back into a failed expectation instead of
    // an endless loop.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (owner.getRefCount() != 1)
    {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::yield();
    }
    return true;
}

// A worker whose thread is busy with job 0 (held by `hold`, owned by `runningOwner`).
struct BusyPreferWorker
{
    JobLog log;
    TestLatch hold;
    TestLatch deleted;
    CmObject runningOwner;
    // Members are initialised in declaration order, so `deleted` exists before the worker takes a
    // reference to it. Nothing here ends the worker: each test opens `hold` and sees to
    // `terminate` before this struct goes.
    ObservedPreferWorker* worker = new ObservedPreferWorker(deleted);

    BusyPreferWorker()
    {
        EXPECT_TRUE(worker->addJob(new TestJob(log, 0, &hold), &runningOwner, 0));
        // Once job 0 has logged its work it has left the queue. Without this wait, `runningOwner`
        // could still count as having a queued job, and later jobs could not be relied on to line
        // up behind a running one.
        EXPECT_TRUE(log.waitFor("work", 0));
    }
};

} // namespace

TEST(FPreferWorkerThread, DefaultNameAndLevel)
{
    JobLog log;
    TestLatch deleted;
    auto* worker = new ObservedPreferWorker(deleted);
    EXPECT_STREQ(worker->getName(), "Prefer Worker Thread");
    // The 5 is the argument handed to the job, logged as `argument5:1`; it is not a thread level,
    // which stays 0.
    EXPECT_TRUE(worker->addJob(new TestJob(log, 1), 5));
    EXPECT_EQ(worker->getPriority(), 0);
    ASSERT_TRUE(log.waitFor("destroy", 1));
    worker->terminate();
    // Called from another thread, `terminate` returns after the worker's destructor was entered,
    // so the latch can be checked without waiting.
    EXPECT_TRUE(deleted.opened());
    EXPECT_EQ(log.get(), list({"work:1", "argument5:1", "destroy:1"}));
}

TEST(FPreferWorkerThread, OneQueuedJobPerOwner)
{
    BusyPreferWorker busy;
    CmObject owner;
    EXPECT_TRUE(busy.worker->addJob(new TestJob(busy.log, 1), &owner, 0));
    EXPECT_EQ(owner.getRefCount(), 2);
    auto* refused = new TestJob(busy.log, 2);
    EXPECT_FALSE(busy.worker->addJob(refused, &owner, 0));
    // A refusal takes no reference, so the count still stands for the owner itself and its one
    // queued job.
    EXPECT_EQ(owner.getRefCount(), 2);
    refused->destroy(); // still the caller's
    // The running job's owner may queue its next job.
    EXPECT_TRUE(busy.worker->addJob(new TestJob(busy.log, 3), &busy.runningOwner, 0));
    busy.hold.open();
    // Job 3 is last in the queue, so its destruction means job 1 is finished too. The owners may
    // be released slightly later, hence the polling.
    ASSERT_TRUE(busy.log.waitFor("destroy", 3));
    EXPECT_TRUE(releasedToOne(owner));
    EXPECT_TRUE(releasedToOne(busy.runningOwner));
    busy.worker->terminate();
    EXPECT_EQ(busy.log.only("work"), list({"work:0", "work:1", "work:3"}));
}

TEST(FPreferWorkerThread, PreferMovesAnOwnersJobToTheFront)
{
    BusyPreferWorker busy;
    CmObject a, b, c, stranger;
    busy.worker->addJob(new TestJob(busy.log, 1), &a, 0);
    busy.worker->addJob(new TestJob(busy.log, 2), &b, 0);
    busy.worker->addJob(new TestJob(busy.log, 3), &c, 0);
    EXPECT_TRUE(busy.worker->prefer(&c));
    EXPECT_TRUE(busy.worker->prefer(&c)); // already first
    EXPECT_FALSE(busy.worker->prefer(&stranger));
    EXPECT_FALSE(busy.worker->prefer(nullptr));
    // The running owner: true, and nothing moves.
    EXPECT_TRUE(busy.worker->prefer(&busy.runningOwner));
    busy.hold.open();
    // Moving c's job forward turns the order 1, 2, 3 into 3, 1, 2, so job 2 is now the last one to
    // wait for.
    ASSERT_TRUE(busy.log.waitFor("destroy", 2));
    busy.worker->terminate();
    EXPECT_EQ(busy.log.only("work"), list({"work:0", "work:3", "work:1", "work:2"}));
    for (CmObject* owner : {&a, &b, &c})
        EXPECT_EQ(owner->getRefCount(), 1);
}

TEST(FPreferWorkerThread, ClearDropsQueuedJobsAndReleasesTheirOwners)
{
    BusyPreferWorker busy;
    CmObject a, b;
    busy.worker->addJob(new TestJob(busy.log, 1), &a, 0);
    busy.worker->addJob(new TestJob(busy.log, 2), &b, 0);
    busy.worker->addJob(new TestJob(busy.log, 3), nullptr, 0);
    busy.worker->clear();
    // The counts are read without polling: `clear` has released the queued jobs' owners by the
    // time it returns.
    EXPECT_EQ(a.getRefCount(), 1);
    EXPECT_EQ(b.getRefCount(), 1);
    for (int id : {1, 2, 3})
    {
        EXPECT_EQ(busy.log.count("cancel", id), 1) << id;
        EXPECT_EQ(busy.log.count("destroy", id), 1) << id;
    }
    // The running job was cancelled; it finishes and is destroyed by the worker.
    EXPECT_EQ(busy.log.count("cancel", 0), 1);
    // Job 0 is still blocked on `hold`; cancelling a running job does not destroy it.
    EXPECT_EQ(busy.log.count("destroy", 0), 0);
    busy.hold.open();
    ASSERT_TRUE(busy.log.waitFor("destroy", 0));
    EXPECT_TRUE(releasedToOne(busy.runningOwner));
    // The worker goes on with new jobs.
    busy.worker->addJob(new TestJob(busy.log, 4), &a, 0);
    ASSERT_TRUE(busy.log.waitFor("destroy", 4));
    busy.worker->terminate();
    EXPECT_EQ(busy.log.only("work"), list({"work:0", "work:4"}));
}

TEST(FPreferWorkerThread, PauseCancelsTheRunningJobAndHoldsUntilResume)
{
    BusyPreferWorker busy;
    // Returns while job 0 is still blocked, so pausing cancels the running job without waiting for
    // it to end.
    busy.worker->pause();
    EXPECT_EQ(busy.log.count("cancel", 0), 1);
    std::atomic<bool> resumed{false};
    std::atomic<bool> ranBeforeResume{false};
    auto* held = new TestJob(busy.log, 1);
    held->onWork = [&]
    {
        if (!resumed) ranBeforeResume = true;
    };
    busy.worker->addJob(held, 0);
    busy.hold.open();
    ASSERT_TRUE(busy.log.waitFor("destroy", 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a wrong early run shows up here
    EXPECT_EQ(busy.log.count("work", 1), 0);
    // Set before `resume`, because the held job may run at once and would otherwise be taken for
    // an early run.
    resumed = true;
    busy.worker->resume();
    ASSERT_TRUE(busy.log.waitFor("destroy", 1));
    EXPECT_FALSE(ranBeforeResume.load());
    busy.worker->terminate();
}

TEST(FPreferWorkerThread, TerminateDuringAJobDropsTheQueueAndReleasesOwners)
{
    BusyPreferWorker busy;
    CmObject a;
    busy.worker->addJob(new TestJob(busy.log, 1), &a, 0);
    // `terminate` waits for the running job, which ends only after `hold` is opened below, so
    // calling it on this thread would block the test for good.
    std::thread stopper([&] { busy.worker->terminate(); });
    ASSERT_TRUE(busy.log.waitFor("cancel", 0));
    // Job 1 is destroyed while job 0 is still held, which shows that the queue is dropped before
    // the running job ends.
    ASSERT_TRUE(busy.log.waitFor("destroy", 1));
    busy.hold.open();
    stopper.join();
    EXPECT_TRUE(busy.deleted.opened());
    EXPECT_EQ(busy.log.count("work", 1), 0);
    EXPECT_EQ(busy.log.count("destroy", 0), 1);
    EXPECT_EQ(a.getRefCount(), 1);
    EXPECT_EQ(busy.runningOwner.getRefCount(), 1);
}

TEST(FPreferWorkerThread, TerminateFromItsOwnJob)
{
    JobLog log;
    TestLatch deleted;
    auto* worker = new ObservedPreferWorker(deleted, "Self");
    TestLatch queued;
    auto* job = new TestJob(log, 1);
    job->onWork = [&]
    {
        // Keeps job 1 from terminating the worker until job 2 is queued; otherwise there might be
        // no queued job to drop.
        queued.wait();
        worker->terminate();
    };
    CmObject owner;
    worker->addJob(job, 0);
    worker->addJob(new TestJob(log, 2), &owner, 0);
    queued.open();
    // The worker goes away on its own thread here, so the test waits for the latch and must not
    // use the pointer afterwards.
    ASSERT_TRUE(deleted.wait());
    EXPECT_EQ(log.get(), list({"work:1", "cancel:1", "cancel:2", "destroy:2", "destroy:1"}));
    EXPECT_EQ(owner.getRefCount(), 1);
}

TEST(FPreferWorkerThread, OwnersAddingFromManyThreads)
{
    JobLog log;
    TestLatch deleted;
    auto* worker = new ObservedPreferWorker(deleted);
    constexpr int kThreads = 4;
    constexpr int kJobs = 20;
    CmObject owners[kThreads];
    std::atomic<int> accepted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kJobs; ++i)
                {
                    // The ids stay distinct as long as a thread adds at most 100 jobs: thread 2
                    // uses 200 to 219.
                    auto* job = new TestJob(log, t * 100 + i);
                    if (worker->addJob(job, &owners[t], 0))
                        ++accepted;
                    else
                        job->destroy();
                    // The neighbour may have no job queued at this moment, so either answer is
                    // fine. Thread 3 wraps round to owner 0.
                    worker->prefer(&owners[(t + 1) % kThreads]);
                }
            });
    for (auto& thread : threads)
        thread.join();
    worker->terminate();
    for (auto& owner : owners)
        EXPECT_EQ(owner.getRefCount(), 1);
    // Every accepted job was either run or dropped, and destroyed once.
    EXPECT_EQ(int(log.only("destroy").size()), kThreads * kJobs);
    // A thread's first job cannot be refused, since its owner has nothing queued yet; that gives
    // at least one accepted job per thread.
    EXPECT_GE(accepted.load(), kThreads);
}
