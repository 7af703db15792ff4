/*
 * Runs jobs through FWorkerThread and compares what they log with the expected order for queueing,
 * cancelling, pausing and ending. A test builds an ObservedWorker with new and gives it jobs that
 * write to a JobLog; many hold a job inside its work with a latch, act on the worker, open the
 * latch and wait for the log. terminate is what gets the worker deleted, so the pointer must not
 * be used once that has happened. The log and the latches are locals of the test and have to
 * outlive the worker and its jobs, which write to them until they go.
 */
#include "base/threads/fworkerthread.h"

#include "workertestjobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{

// A worker that tells when it is deleted and how its level was applied.
class ObservedWorker : public FWorkerThread
{
public:
    ObservedWorker(const char* name, int32 level, TestLatch& deleted)
        : FWorkerThread(name, level), deleted(deleted)
    {
    }

    bool setPriority(int32 level) override
    {
        bool answer = FWorkerThread::setPriority(level);
        // The handle is 0 until a thread exists, so -1 in the field means that no level has
        // reached a thread. The tests don't call this method themselves: a recorded level shows
        // that the worker applied it when it started.
        if (getHandle() != 0) levelAppliedToThread = level;
        return answer;
    }

    std::atomic<int32> levelAppliedToThread{-1};
    // The first queued job of any kind, for the caller to destroy.
    FWorkClass* takeAny()
    {
        // The predicate accepts whatever it is shown, so a nullptr answer means that the queue had
        // nothing it may hand out. A job that does come back belongs to the caller, who has to
        // call destroy on it.
        return takeFirstQueued([](FWorkClass*, void*) { return true; }, nullptr);
    }

protected:
    // Opens before the base destructor has run, so an open latch means that deletion has begun,
    // not that it is over. Being protected, it keeps tests from putting a worker on the stack or
    // deleting it directly.
    ~ObservedWorker() override { deleted.open(); }

private:
    TestLatch& deleted;
};

std::vector<std::string> nameList(std::initializer_list<const char*> items)
{
    return std::vector<std::string>(items.begin(), items.end());
}

} // namespace

TEST(FWorkerThread, WorkerWithoutJobsIsDeletedWithoutAThread)
{
    TestLatch deleted;
    auto* worker = new ObservedWorker("Idle", 1, deleted);
    EXPECT_STREQ(worker->getName(), "Idle");
    EXPECT_FALSE(worker->isStarted());
    EXPECT_EQ(worker->getHandle(), 0u);
    // With no thread to wait for, the worker is gone when terminate returns, so the latch can be
    // checked without waiting.
    worker->terminate();
    EXPECT_TRUE(deleted.opened());
}

TEST(FWorkerThread, FirstJobStartsTheThreadWithTheConstructorLevel)
{
    JobLog log;
    TestLatch deleted;
    auto* worker = new ObservedWorker(nullptr, 1, deleted);
    EXPECT_STREQ(worker->getName(), "Worker Thread");
    EXPECT_EQ(worker->getPriority(), 1);
    EXPECT_TRUE(worker->addJob(new TestJob(log, 1), 77));
    EXPECT_TRUE(worker->isStarted());
    // destroy is the last thing a job logs. Once it is there, the list below is complete and the
    // level has been applied.
    ASSERT_TRUE(log.waitFor("destroy", 1));
    EXPECT_EQ(worker->levelAppliedToThread.load(), 1);
    EXPECT_EQ(log.get(), nameList({"work:1", "argument77:1", "destroy:1"}));
    EXPECT_FALSE(worker->addJob(nullptr, 0));
    worker->terminate();
    EXPECT_TRUE(deleted.opened());
}

TEST(FWorkerThread, JobsFromManyThreadsRunOneAtATimeInQueueOrder)
{
    JobLog log;
    TestLatch deleted;
    auto* worker = new ObservedWorker("Many", 0, deleted);
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 25;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back(
            [&, p]
            {
                for (int i = 0; i < kPerProducer; ++i)
                {
                    // The id carries producer and position: job 7 of producer 2 is 207. This works
                    // while kPerProducer stays at 100 or less.
                    auto* job = new TestJob(log, p * 100 + i);
                    // Has to be set before addJob: from then on the worker may run and delete the
                    // job at any moment.
                    job->onWork = [&]
                    {
                        // A second job inside this block would raise running to 2 and be counted
                        // as an overlap. The yield gives such a job a chance to get in.
                        if (++running != 1) ++overlaps;
                        std::this_thread::yield();
                        --running;
                    };
                    worker->addJob(job, 0);
                }
            });
    for (auto& producer : producers)
        producer.join();
    // terminate drops what is still queued, so the last job of each producer must be done first.
    // As jobs run in queue order, its destroy means that the producer's earlier jobs are done too.
    for (int p = 0; p < kProducers; ++p)
        ASSERT_TRUE(log.waitFor("destroy", p * 100 + kPerProducer - 1));
    worker->terminate();
    EXPECT_EQ(overlaps.load(), 0);
    // Each producer's jobs ran in the order it added them, each once.
    for (int p = 0; p < kProducers; ++p)
    {
        int last = -1;
        for (const auto& event : log.only("work"))
        {
            // Skips the five characters of "work:", so "work:207" gives 207: producer 207 / 100 =
            // 2, position 207 % 100 = 7.
            int id = std::stoi(event.substr(5));
            if (id / 100 != p) continue;
            // last starts at -1, so the first id must be 0; a gap, a repeat or a swap breaks the
            // chain.
            EXPECT_EQ(id % 100, last + 1);
            last = id % 100;
        }
        EXPECT_EQ(last, kPerProducer - 1);
    }
    EXPECT_EQ(log.only("destroy").size(), size_t(kProducers * kPerProducer));
}

TEST(FWorkerThread, AddJobFirstWhileAJobRunsMakesItTheNext)
{
    JobLog log;
    TestLatch hold;
    TestLatch deleted;
    auto* worker = new ObservedWorker("First", 0, deleted);
    worker->addJob(new TestJob(log, 1, &hold), 0);
    // Job 1 must be inside its work before the others are queued. Otherwise job 4 could be put in
    // front of it and run first.
    ASSERT_TRUE(log.waitFor("work", 1));
    worker->addJob(new TestJob(log, 2), 0);
    worker->addJob(new TestJob(log, 3), 0);
    worker->addJobFirst(new TestJob(log, 4), 0);
    hold.open();
    ASSERT_TRUE(log.waitFor("destroy", 3));
    worker->terminate();
    EXPECT_EQ(log.only("work"), nameList({"work:1", "work:4", "work:2", "work:3"}));
}

TEST(FWorkerThread, CancelCurrentWithoutDiscardRunsTheJobAgainNext)
{
    JobLog log;
    TestLatch hold;
    TestLatch deleted;
    auto* worker = new ObservedWorker("Again", 0, deleted);
    worker->addJob(new TestJob(log, 1, &hold), 0);
    ASSERT_TRUE(log.waitFor("work", 1));
    worker->addJob(new TestJob(log, 2), 0);
    // Job 1 goes back to the front of the queue while its first run is still held. When that run
    // returns, the job is run again instead of destroyed, which is why the log has two work:1 but
    // one destroy:1, all ahead of job 2.
    worker->cancelCurrent(false);
    hold.open();
    ASSERT_TRUE(log.waitFor("destroy", 2));
    worker->terminate();
    EXPECT_EQ(log.get(), nameList({"work:1", "cancel:1", "work:1", "destroy:1", "work:2", "destroy:2"}));
}

TEST(FWorkerThread, CancelCurrentWithDiscardDestroysTheJobOnceItReturns)
{
    JobLog log;
    TestLatch hold;
    TestLatch deleted;
    auto* worker = new ObservedWorker("Discard", 0, deleted);
    worker->addJob(new TestJob(log, 1, &hold), 0);
    ASSERT_TRUE(log.waitFor("work", 1));
    worker->addJob(new TestJob(log, 2), 0);
    worker->cancelCurrent(true);
    // Its work still runs: it must not be destroyed under it.
    EXPECT_EQ(log.count("destroy", 1), 0);
    hold.open();
    ASSERT_TRUE(log.waitFor("destroy", 2));
    worker->cancelCurrent(true); // nothing runs: no effect
    worker->terminate();
    EXPECT_EQ(log.get(), nameList({"work:1", "cancel:1", "destroy:1", "work:2", "destroy:2"}));
}

TEST(FWorkerThread, TerminateDuringAJobLetsItFinishAndDropsTheQueue)
{
    JobLog log;
    TestLatch hold;
    TestLatch deleted;
    auto* worker = new ObservedWorker("Stop", 0, deleted);
    worker->addJob(new TestJob(log, 1, &hold), 0);
    ASSERT_TRUE(log.waitFor("work", 1));
    worker->addJob(new TestJob(log, 2), 0);
    worker->addJob(new TestJob(log, 3), 0);
    // terminate blocks until job 1 returns, and this test is what lets job 1 return. Called on the
    // test's own thread it would wait for a latch that nobody opens.
    std::thread stopper([&] { worker->terminate(); });
    ASSERT_TRUE(log.waitFor("cancel", 1));
    // The queue is emptied while job 1 is still held, so job 3 goes without waiting for it.
    ASSERT_TRUE(log.waitFor("destroy", 3));
    EXPECT_FALSE(deleted.opened()); // still waiting for job 1
    hold.open();
    stopper.join();
    EXPECT_TRUE(deleted.opened());
    EXPECT_EQ(log.count("work", 1), 1);
    EXPECT_EQ(log.count("destroy", 1), 1);
    for (int id : {2, 3})
    {
        EXPECT_EQ(log.count("work", id), 0) << id;
        EXPECT_EQ(log.count("cancel", id), 1) << id;
        EXPECT_EQ(log.count("destroy", id), 1) << id;
    }
    // Queued jobs are cancelled before they are destroyed.
    auto events = log.get();
    // Gives the index of the event, or events.size() if it is missing. A missing destroy would
    // therefore pass the comparison below; the counts above are what catch it.
    auto at = [&](const char* event)
    { return std::find(events.begin(), events.end(), event) - events.begin(); };
    EXPECT_LT(at("cancel:2"), at("destroy:2"));
}

// A job cancelled back into the queue still runs its `work`: neither a
// terminate nor a taker may destroy it under it.
TEST(FWorkerThread, ARequeuedJobStillRunningGoesOnlyWhenItsWorkReturns)
{
    JobLog log;
    TestLatch hold;
    TestLatch deleted;
    auto* worker = new ObservedWorker("Requeued", 0, deleted);
    worker->addJob(new TestJob(log, 1, &hold), 0);
    ASSERT_TRUE(log.waitFor("work", 1));
    // From here job 1 is both in the queue and inside its work on the worker's thread, the state
    // this test is about.
    worker->cancelCurrent(false);
    EXPECT_EQ(worker->takeAny(), nullptr) << "the requeued job is running";
    worker->addJob(new TestJob(log, 2), 0);
    FWorkClass* taken = worker->takeAny();
    ASSERT_NE(taken, nullptr) << "the queued one behind it is handed out";
    // The taken job is the test's to destroy, and it is destroyed on the test's thread without
    // having run.
    taken->destroy();
    ASSERT_TRUE(log.waitFor("destroy", 2));

    std::thread stopper([&] { worker->terminate(); });
    // The terminate cancels it a second time as it drops the queue.
    ASSERT_TRUE(log.waitFor("cancel", 1, 2));
    // The second cancel shows that terminate has got as far as job 1 in the queue, so these checks
    // look at the moment when a wrong destroy would happen.
    EXPECT_FALSE(deleted.opened());
    EXPECT_EQ(log.count("destroy", 1), 0) << "destroyed while its work runs";
    hold.open();
    stopper.join();
    EXPECT_TRUE(deleted.opened());
    EXPECT_EQ(log.count("work", 1), 1) << "not run again after the terminate";
    EXPECT_EQ(log.count("destroy", 1), 1);
}

TEST(FWorkerThread, PauseThenAddJobOnAnIdleWorkerRunsItThenHolds)
{
    JobLog log;
    TestLatch deleted;
    // A worker that has no job yet is idle for certain; one that just finished
    // a job may still be about to look at the pause flag.
    auto* worker = new ObservedWorker("Pause", 0, deleted);
    // Set before there is a thread. The pause lets the first job through and holds the worker
    // after it.
    worker->pause();
    worker->addJob(new TestJob(log, 1), 0);
    ASSERT_TRUE(log.waitFor("destroy", 1));

    std::atomic<bool> resumed{false};
    std::atomic<bool> ranBeforeResume{false};
    auto* held = new TestJob(log, 2);
    held->onWork = [&]
    {
        if (!resumed) ranBeforeResume = true;
    };
    worker->addJob(held, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a wrong early run shows up here
    EXPECT_EQ(log.count("work", 2), 0);
    // Must come before resume: the other way round, job 2 could run while the flag is still false
    // and be reported as too early.
    resumed = true;
    worker->resume();
    ASSERT_TRUE(log.waitFor("destroy", 2));
    EXPECT_FALSE(ranBeforeResume.load());
    worker->terminate();
}

TEST(FWorkerThread, TerminateWakesAPausedWorker)
{
    JobLog log;
    TestLatch deleted;
    auto* worker = new ObservedWorker("Held", 0, deleted);
    worker->pause();
    worker->addJob(new TestJob(log, 1), 0);
    ASSERT_TRUE(log.waitFor("destroy", 1));
    // Stays queued behind the pause, so terminate has both a held worker to wake and a job to drop
    // without running it.
    worker->addJob(new TestJob(log, 2), 0); // held: never runs
    worker->terminate();
    EXPECT_TRUE(deleted.opened());
    EXPECT_EQ(log.count("work", 2), 0);
    EXPECT_EQ(log.count("destroy", 2), 1);
}

TEST(FWorkerThread, TerminateFromItsOwnJobDeletesTheWorkerAfterTheJob)
{
    JobLog log;
    TestLatch deleted;
    auto* worker = new ObservedWorker("Self", 0, deleted);
    TestLatch queued;
    auto* job = new TestJob(log, 1);
    job->onWork = [&]
    {
        // Keeps job 1 from calling terminate until job 2 is queued, so that there is a job to
        // drop.
        queued.wait();
        // On the worker's own thread terminate can't wait for the running job, so it returns here.
        // Job 2 is cancelled and destroyed inside the call, while job 1 goes on, logs once more
        // and is destroyed after its work returns.
        worker->terminate();
        log.add("after terminate", 1);
    };
    worker->addJob(job, 0);
    worker->addJob(new TestJob(log, 2), 0);
    queued.open();
    ASSERT_TRUE(deleted.wait());
    // The thread finishes deleting the worker after the latch opened; only
    // then is it no longer the default.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Compares addresses and does not touch the worker, which may be deleted already.
    while (FWorkerThread::getDefaultWorker() == worker && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_NE(FWorkerThread::getDefaultWorker(), worker);
    EXPECT_EQ(log.get(),
              nameList({"work:1", "cancel:1", "cancel:2", "destroy:2", "after terminate:1", "destroy:1"}));
}

TEST(FWorkerThread, FirstWorkerBuiltIsTheDefaultUntilItGoes)
{
    TestLatch deletedA;
    TestLatch deletedB;
    // Holds if the workers of earlier tests are gone; one left over would still be the default
    // here.
    ASSERT_EQ(FWorkerThread::getDefaultWorker(), nullptr);
    auto* a = new ObservedWorker("A", 0, deletedA);
    auto* b = new ObservedWorker("B", 0, deletedB);
    EXPECT_EQ(FWorkerThread::getDefaultWorker(), a);
    b->terminate();
    EXPECT_EQ(FWorkerThread::getDefaultWorker(), a);
    a->terminate();
    EXPECT_EQ(FWorkerThread::getDefaultWorker(), nullptr);
}
