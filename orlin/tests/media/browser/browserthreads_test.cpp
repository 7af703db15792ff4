// The media browser's threads: the forgetter lets go of an object only once
// it alone holds it, and the object dies on the forgetter's thread; the
// cleanup thread removes the closed browser's client entry from the
// file-system cache and ends its worker, cancelling what runs and dropping
// what waits; the worker's cancel reaches only the job that runs, never one
// being destroyed; and at program end the shut-down waits for all of them
// before the media library goes.

#include "media/browser/browserthreads.h"
#include "media/browser/observedmedialist.h"

#include "media/database/mediabase.h"
#include "media/scanner/filesystemcache.h"
#include "media/scanner/scanstates.h"

#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "base/threads/fthread.h"

#include "attributes/attributetesting.h"
#include "database/databasetesting.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace
{

// Generous: the bounds are for a loaded machine, the events come sooner.
constexpr auto kThreadBound = std::chrono::seconds(20);

// Something that happens once, waited for with a bound.
class ThreadEvent
{
public:
    void set()
    {
        std::lock_guard<std::mutex> guard(lock);
        happened = true;
        condition.notify_all();
    }
    bool isSet()
    {
        std::lock_guard<std::mutex> guard(lock);
        return happened;
    }
    bool wait() { return waitFor(kThreadBound); }
    bool waitFor(std::chrono::milliseconds bound)
    {
        std::unique_lock<std::mutex> guard(lock);
        return condition.wait_for(guard, bound, [this] { return happened; });
    }

private:
    std::mutex lock;
    std::condition_variable condition;
    bool happened = false;
};

std::string currentThreadName()
{
    Veltraxon::FThread* thread = Veltraxon::FThread::getCurrent();
    return thread ? thread->getName() : "";
}

// Tells where and when it died.
class CountedObject : public CmObject
{
public:
    explicit CountedObject(ThreadEvent& died, std::string& diedOn) : died(died), diedOn(diedOn) {}
    ~CountedObject() override
    {
        diedOn = currentThreadName();
        died.set();
    }
    CmObject* clone() const override { return nullptr; }

private:
    ThreadEvent& died;
    std::string& diedOn;
};

// A notification job: runs until it is cancelled (or at once when told so),
// and records what the worker did with it.
class RecordedJob : public FWorkClass
{
public:
    struct Record
    {
        ThreadEvent started;
        ThreadEvent cancelled;
        ThreadEvent destroyed;
        // Opened by the test; destroy waits for it when set up to.
        ThreadEvent destroyGate;
        ThreadEvent destroying;
        std::atomic<bool> ran{false};
        bool untilCancelled = true;
        bool holdDestroy = false;
        std::function<void()> onDestroy;
    };
    explicit RecordedJob(Record& record) : record(record) {}

    void work(uint32 /*argument*/) override
    {
        record.ran = true;
        record.started.set();
        if (record.untilCancelled) record.cancelled.wait();
    }
    void cancel() override { record.cancelled.set(); }
    void destroy() override
    {
        record.destroying.set();
        if (record.holdDestroy) record.destroyGate.wait();
        if (record.onDestroy) record.onDestroy();
        Record& kept = record;
        delete this;
        kept.destroyed.set();
    }

private:
    Record& record;
};

// Waits for every one-shot thread the test made: none may outlive it.
void endOneShotThreads()
{
    WzMedia::waitForMediaBrowserThreads();
    EXPECT_EQ(WzMedia::countMediaBrowserThreads(), 0);
}

TEST(ForgetterThread, TheObjectDiesOnTheForgetterOnlyOnceNobodyElseHoldsIt)
{
    for (bool heldElsewhere : {true, false})
    {
        SCOPED_TRACE(heldElsewhere ? "held by a reader" : "held by nobody else");
        ThreadEvent died;
        std::string diedOn;
        auto* object = new CountedObject(died, diedOn); // the forgetter's reference
        if (heldElsewhere) object->retain();            // a reader's
        auto* forgetter = new WzMedia::PForgetterThread(object);
        EXPECT_EQ(forgetter->getPriority(), 0);
        EXPECT_FALSE(forgetter->isStarted()) << "the creator starts it";
        forgetter->start();
        if (heldElsewhere)
        {
            // It must not die in a span of a few polls, and had the
            // forgetter let go meanwhile, this release would destroy it
            // here, on the test's thread.
            EXPECT_FALSE(
                died.waitFor(std::chrono::milliseconds(3 * WzMedia::PForgetterThread::kPollMilliseconds)));
            object->releaseRef();
        }
        ASSERT_TRUE(died.wait());
        EXPECT_EQ(diedOn, "PForgetterThread");
        endOneShotThreads();
    }
    // Without an object there is nothing to wait for.
    (new WzMedia::PForgetterThread(nullptr))->start();
    endOneShotThreads();
}

// At program end nobody would release the object for it: the forgetter
// gives up its own reference, and the last holder destroys the object.
TEST(ForgetterThread, AtTheEndAForgetterGivesUpAnObjectStillHeld)
{
    ThreadEvent died;
    std::string diedOn;
    auto* object = new CountedObject(died, diedOn);
    object->retain();
    (new WzMedia::PForgetterThread(object))->start();
    WzMedia::waitForMediaBrowserThreads();
    EXPECT_EQ(WzMedia::countMediaBrowserThreads(), 0);
    EXPECT_FALSE(died.isSet());
    EXPECT_EQ(object->getRefCount(), 1);
    object->releaseRef();
    EXPECT_TRUE(died.isSet());

    // Once the end has passed, a new forgetter waits for its holder again.
    ThreadEvent laterDied;
    std::string laterDiedOn;
    auto* later = new CountedObject(laterDied, laterDiedOn);
    later->retain();
    (new WzMedia::PForgetterThread(later))->start();
    EXPECT_FALSE(
        laterDied.waitFor(std::chrono::milliseconds(3 * WzMedia::PForgetterThread::kPollMilliseconds)));
    later->releaseRef();
    ASSERT_TRUE(laterDied.wait());
    EXPECT_EQ(laterDiedOn, "PForgetterThread");
    endOneShotThreads();
}

class CleanupThreadTest : public AttributeTesting::StandardRegistry
{
protected:
    void SetUp() override
    {
        StandardRegistry::SetUp();
        ASSERT_FALSE(folder.path.empty());
        if (!FNFileSystem::instance()) ownFiles = new FNFileSystem;
        FNPath where = FNPath::fromNative(folder.at("karnbox.db"), FPath::kFile);
        base = std::make_unique<WzMedia::MediaBase>(&where);
        cache = std::make_unique<WzMedia::FileSystemCache>(*base, states);
    }
    void TearDown() override
    {
        cache.reset();
        base.reset();
        if (ownFiles) ownFiles->release();
        StandardRegistry::TearDown();
    }

    QuivraTesting::TempFolder folder{"browserthreads"};
    DatabaseTesting::TestVolumes volumes{folder.at("sys")};
    FNFileSystem* ownFiles = nullptr;
    std::unique_ptr<WzMedia::MediaBase> base;
    WzMedia::ScanStates states{false};
    std::unique_ptr<WzMedia::FileSystemCache> cache;
};

TEST_F(CleanupThreadTest, ABrowserThatNeverNotifiedOnlyLeavesTheCache)
{
    cache->addClient(7);
    cache->addClient(8);
    auto* cleanup = new WzMedia::PMediaBrowserCleanupThread(nullptr, 7, cache.get());
    EXPECT_EQ(cleanup->getPriority(), 0);
    EXPECT_FALSE(cleanup->isStarted());
    cleanup->start();
    endOneShotThreads();
    EXPECT_EQ(cache->countClients(), 1) << "the other browser stays";
    cache->removeClient(8);
    EXPECT_EQ(cache->countClients(), 0) << "it was 8 that stayed";

    // A key nobody registered removes nothing.
    cache->addClient(8);
    (new WzMedia::PMediaBrowserCleanupThread(nullptr, 9, cache.get()))->start();
    endOneShotThreads();
    EXPECT_EQ(cache->countClients(), 1);
}

TEST_F(CleanupThreadTest, TheClosedBrowsersWorkerIsEndedWithItsRunningAndQueuedJobs)
{
    cache->addClient(7);
    RecordedJob::Record running;
    RecordedJob::Record queued;
    auto* worker = new WzMedia::NotificationWorkerThread("location observers");
    EXPECT_STREQ(worker->getName(), "location observers");
    ASSERT_TRUE(worker->addJob(new RecordedJob(running), 0));
    ASSERT_TRUE(running.started.wait());
    ASSERT_TRUE(worker->addJob(new RecordedJob(queued), 0));

    (new WzMedia::PMediaBrowserCleanupThread(worker, 7, cache.get()))->start();
    endOneShotThreads();
    EXPECT_EQ(cache->countClients(), 0);
    EXPECT_TRUE(running.cancelled.isSet());
    EXPECT_TRUE(running.destroyed.isSet());
    EXPECT_TRUE(queued.destroyed.isSet());
    EXPECT_FALSE(queued.ran) << "a queued notification is dropped, not run";
}

TEST(NotificationWorker, ALaterLocationCancelsTheRunningNotificationAndRunsItself)
{
    RecordedJob::Record first;
    RecordedJob::Record waiting;
    RecordedJob::Record second;
    waiting.untilCancelled = false;
    second.untilCancelled = false;
    auto* worker = new WzMedia::NotificationWorkerThread("location observers");
    ASSERT_TRUE(worker->addJob(new RecordedJob(first), 0));
    ASSERT_TRUE(first.started.wait());
    ASSERT_TRUE(worker->addJob(new RecordedJob(waiting), 0));

    // The browser's order for a new location: cancel, then append.
    worker->cancelCurrentJob();
    ASSERT_TRUE(worker->addJob(new RecordedJob(second), 0));
    ASSERT_TRUE(second.started.wait());
    EXPECT_TRUE(first.cancelled.isSet());
    EXPECT_TRUE(first.destroyed.wait());
    EXPECT_TRUE(waiting.ran) << "queued jobs stay";
    EXPECT_FALSE(waiting.cancelled.isSet());
    EXPECT_FALSE(second.cancelled.isSet());
    ASSERT_TRUE(second.destroyed.wait());

    // With nothing running there is nothing to cancel.
    worker->cancelCurrentJob();
    worker->terminate();
}

TEST(NotificationWorker, AJobBeingDestroyedIsNeverAskedToCancel)
{
    RecordedJob::Record finished;
    finished.untilCancelled = false;
    finished.holdDestroy = true;
    auto* worker = new WzMedia::NotificationWorkerThread("location observers");
    ASSERT_TRUE(worker->addJob(new RecordedJob(finished), 0));
    ASSERT_TRUE(finished.destroying.wait());
    worker->cancelCurrentJob();
    EXPECT_FALSE(finished.cancelled.isSet());
    finished.destroyGate.set();
    ASSERT_TRUE(finished.destroyed.wait());
    worker->terminate();
}

// The observed list a closing browser handed over: tells whether the
// media database was still there when it went, and on which thread.
class QuitObservedList : public ObservedMediaList
{
public:
    ~QuitObservedList() override
    {
        databaseThere = WzMedia::MediaBase::existingInstance() != nullptr;
        diedOn = currentThreadName();
    }
    static inline bool databaseThere = false;
    static inline std::string diedOn;
};

// The program's start-up, a browser closed (its old list with a forgetter,
// a notification running on its worker) and at once the program's end.
int quitAtOnceChild(const std::string& folder)
{
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    FInitializer::runAll();
    WzMedia::FileSystemCache* cache = WzMedia::FileSystemCache::getInstance();
    if (!cache) return 1;
    const uint32 key = 0x5eed;
    cache->addClient(key);
    const int32 clientsBefore = cache->countClients();

    RecordedJob::Record notification;
    int32 clientsSeen = -1;
    // Runs on the worker while the cleanup thread ends it: the cache is
    // still there and the browser has left it.
    notification.onDestroy = [&clientsSeen]
    {
        if (WzMedia::FileSystemCache* files = WzMedia::FileSystemCache::getInstance())
            clientsSeen = files->countClients();
    };
    auto* worker = new WzMedia::NotificationWorkerThread("location observers");
    if (!worker->addJob(new RecordedJob(notification), 0) || !notification.started.wait()) return 2;

    auto* list = new QuitObservedList;
    if (!list->startObserving()) return 3;
    list->retain(); // a reader that lets go just before the end
    (new WzMedia::PForgetterThread(list))->start();
    (new WzMedia::PMediaBrowserCleanupThread(worker, key, nullptr))->start();
    list->releaseRef();

    FTerminator::runAll();
    if (WzMedia::countMediaBrowserThreads() != 0) return 4;
    if (!notification.cancelled.isSet() || !notification.destroyed.isSet()) return 5;
    if (clientsSeen != clientsBefore - 1) return 6;
    if (!QuitObservedList::databaseThere) return 7;
    if (QuitObservedList::diedOn != "PForgetterThread") return 8;
    return 0;
}

TEST(MediaBrowserThreadsDeathTest, QuittingRightAfterABrowserClosedWaitsForItsThreads)
{
    // A process of its own: the program's start-up and end run there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QuivraTesting::TempFolder folder{"browserquit"};
    ASSERT_FALSE(folder.path.empty());
    EXPECT_EXIT(std::exit(quitAtOnceChild(folder.path)), ::testing::ExitedWithCode(0), "");
}

} // namespace
