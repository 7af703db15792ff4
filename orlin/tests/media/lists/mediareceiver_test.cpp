// The media receiver between a producing thread and the list that shows its
// results: batches sorted as the list shows them, finishing and cancelling
// running queries, the count of producers at work, and a list that refuses.

#include "media/lists/mediareceiver.h"

#include "audio/media/pmedium.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "base/notify/fdependencies.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Builds a file medium that always has a tempo, the attribute the target sorts by. The caller gets
// the one reference from new.
WzMedia::PMedium* receiverMedium(const std::string& path, int64 tempo)
{
    auto* attributes = new WzMedia::PAttributes;
    auto* file = new FNPath(FNPath::fromNative(path, FPath::kFile));
    attributes->setAttribute("FilePath", Variant(static_cast<Veltraxon::FUnknown*>(file)), 0);
    attributes->setAttribute("MusicalTempo", Variant(tempo), 0);
    auto* medium = new WzMedia::PMedium(static_cast<WzMedia::IAttributes*>(attributes));
    // The medium holds the attribute set from here on.
    attributes->release();
    return medium;
}

// A collection that says when it goes.
class ReceiverBatch : public CmLinkedList
{
public:
    // Counts itself in the given counter for as long as it exists, so a test can see whether the
    // receiver released a batch. The counter must outlive the batch.
    explicit ReceiverBatch(std::atomic<int>* alive = nullptr) : alive(alive)
    {
        // The test code never releases the media it appends, so the batch has to own them.
        ownership = 1;
        if (alive) ++*alive;
    }
    ~ReceiverBatch() override
    {
        if (alive) --*alive;
    }
    // May be null when a test does not count. Atomic, because batches are also created and
    // destroyed on producer threads.
    std::atomic<int>* alive;
};

// The new batch is passed to receive, which takes it over and releases it in every case; the tests
// do not release it themselves.
ReceiverBatch* batchOf(std::initializer_list<std::pair<const char*, int64>> media,
                       std::atomic<int>* alive = nullptr)
{
    auto* batch = new ReceiverBatch(alive);
    for (const auto& [path, tempo] : media)
        batch->append(receiverMedium(path, tempo));
    return batch;
}

// Records what the receiver hands it; thread-safe as a shown list is.
class RecordingTarget : public WzMedia::IMediaBatchTarget, public CmObject
{
public:
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, WzMedia::IMediaBatchTarget::iid))
        {
            // The pointer handed out carries a reference, which the caller has to release.
            addRef();
            *obj = static_cast<WzMedia::IMediaBatchTarget*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    // Both base classes declare the reference calls; sending them to CmObject keeps one count,
    // whichever interface is used.
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    CmObject* clone() const override { return nullptr; }

    void getSortLevels(WzMedia::MediaListImp::SortLevel levels[3]) override
    {
        // Fills two of the three levels and leaves the last as the caller passed it. The direction
        // is read anew at each call, so a test can change it between receivers.
        levels[0] = {"MusicalTempo", descending};
        levels[1] = {"FileName", false};
    }
    // Copies the tempos out in the order the batch has on arrival, which shows whether the
    // receiver sorted it. Returning false makes the receiver let go of the target.
    bool enqueueBatch(WzMedia::MediaListImp* batch) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (closed || refuses) return false;
        std::vector<int64> tempos;
        for (int32 i = 0; i < batch->count(); ++i)
        {
            Variant tempo;
            batch->getMedium(i)->getInfo()->getAttribute("MusicalTempo", tempo);
            tempos.push_back(int64{tempo.intValue});
        }
        batches.push_back(tempos);
        secondLevels.push_back(batch->getSortLevel(1).attributeID);
        // Each batch pretends to need two merge steps, so a receiver that merges at once must call
        // update twice.
        pending += 2;
        return true;
    }
    using CmObject::update;
    // Takes one step and reports whether more are left. The using line above keeps the update of
    // CmObject visible, which this overload would otherwise hide.
    bool update(bool& morePending) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        ++updates;
        if (pending > 0) --pending;
        morePending = pending > 0;
        return true;
    }
    void close() override
    {
        // From here on enqueueBatch refuses, as a shown list does after closing.
        std::lock_guard<std::mutex> guard(mutex);
        closed = true;
    }
    void deferChange(int32 code) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        deferred.push_back(code);
    }

    // Guards the records while several producers deliver. The tests read the fields without it,
    // but only after joining the threads.
    std::mutex mutex;
    bool descending = false;
    bool refuses = false;
    bool closed = false;
    int pending = 0;
    int updates = 0;
    std::vector<std::vector<int64>> batches;
    std::vector<std::string> secondLevels;
    std::vector<int32> deferred;
};

// A query that runs until its hook cancels it.
class RunningQuery : public WzMedia::IMediaReceiverCancelHook, public CmObject
{
public:
    RunningQuery(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, WzMedia::IMediaReceiverCancelHook::iid))
        {
            addRef();
            *obj = static_cast<WzMedia::IMediaReceiverCancelHook*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    CmObject* clone() const override { return nullptr; }

    void cancel() override
    {
        // Written outside the mutex, so a log is given only where one thread cancels; the test
        // with many producers passes null.
        if (log) log->push_back(name);
        std::lock_guard<std::mutex> guard(mutex);
        // Set under the mutex that run waits with, so the wake-up cannot fall between its check
        // and its sleep.
        cancelled = true;
        wake.notify_all();
    }
    // Blocks like a long step of a database query.
    void run()
    {
        std::unique_lock<std::mutex> guard(mutex);
        running = true;
        wake.notify_all();
        // Returns at once if cancel came first, and the condition also guards against waking
        // without a reason.
        wake.wait(guard, [this] { return cancelled; });
    }
    // Lets the test go on only when run has begun, so that the cancel meets a query at work.
    void waitUntilRunning()
    {
        std::unique_lock<std::mutex> guard(mutex);
        wake.wait(guard, [this] { return running; });
    }

    std::vector<std::string>* log;
    std::string name;
    std::mutex mutex;
    std::condition_variable wake;
    bool running = false;
    bool cancelled = false;
};

class MediaReceiverTest : public ::testing::Test
{
protected:
    void SetUp() override { WzMedia::createMediaResultLimit(); }
    void TearDown() override
    {
        // The tests release their receivers first; this drops the reference from new.
        target->release();
        WzMedia::releaseMediaResultLimit();
    }
    // A new target for each test, since the fixture object is created anew.
    RecordingTarget* target = new RecordingTarget;
};

TEST_F(MediaReceiverTest, BatchesArriveSortedAsTheTargetShowsItsMedia)
{
    for (bool descending : {false, true})
    {
        // Both rounds share the target, so the batches of the first round must go before counting
        // again.
        target->batches.clear();
        target->descending = descending;
        // The arguments are the target, the client ID, the batch size and whether to merge at
        // once.
        auto* receiver = new WzMedia::MediaReceiverImp(target, 7, 100, false);
        auto* batch = batchOf({{"/a/1.wav", 120}, {"/a/2.wav", 80}, {"/a/3.wav", 100}});
        batch->append(new CmObject); // not a medium: skipped
        receiver->receive(batch);
        ASSERT_EQ(target->batches.size(), 1u);
        EXPECT_EQ(target->batches[0],
                  descending ? (std::vector<int64>{120, 100, 80}) : (std::vector<int64>{80, 100, 120}));
        // The receiver passes on the further sort levels too, not only the first.
        EXPECT_EQ(target->secondLevels.back(), "FileName");
        // Not incremental: the shown list merges on its own time.
        EXPECT_EQ(target->updates, 0);
        EXPECT_EQ(receiver->getClientId(), 7u);
        EXPECT_EQ(receiver->getBatchSize(), 100);
        receiver->release();
    }
}

TEST_F(MediaReceiverTest, AfterFinishNothingReachesTheTargetAndTheBatchIsReleased)
{
    std::atomic<int> alive{0};
    auto* receiver = new WzMedia::MediaReceiverImp(target, 1, 100, true);
    receiver->receive(batchOf({{"/a/1.wav", 1}}, &alive));
    EXPECT_EQ(alive, 0);
    // Incremental: merged at once until nothing is pending, one notice.
    EXPECT_EQ(target->updates, 2);
    EXPECT_EQ(target->deferred, (std::vector<int32>{101}));

    receiver->finish();
    EXPECT_TRUE(receiver->isFinished());
    EXPECT_TRUE(receiver->isDone());
    EXPECT_TRUE(target->closed);
    // A batch that comes too late is still taken over and released, so producers need not check
    // before they deliver.
    receiver->receive(batchOf({{"/a/2.wav", 2}}, &alive));
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(target->batches.size(), 1u);
    EXPECT_EQ(target->updates, 2);

    // A work item queued again starts afresh.
    receiver->reset();
    // Reset takes back both the finished and the done state.
    EXPECT_FALSE(receiver->isFinished());
    EXPECT_FALSE(receiver->isDone());
    receiver->release();
}

TEST_F(MediaReceiverTest, ARefusingTargetIsLetGoAndLaterBatchesAreDropped)
{
    target->refuses = true;
    // Measured first, so that the checks below show just the receiver's own reference.
    const int32 held = target->getRefCount();
    auto* receiver = new WzMedia::MediaReceiverImp(target, 1, 100, true);
    EXPECT_EQ(target->getRefCount(), held + 1);
    receiver->receive(batchOf({{"/a/1.wav", 1}}));
    // Done and finished differ: a lost target means there is no more work to do, while only finish
    // marks the receiver as finished.
    EXPECT_TRUE(receiver->isDone());
    EXPECT_FALSE(receiver->isFinished());
    EXPECT_EQ(target->getRefCount(), held);

    // The target would accept again, but the receiver gave up its reference and does not come back
    // to it.
    target->refuses = false;
    receiver->receive(batchOf({{"/a/2.wav", 2}}));
    EXPECT_TRUE(target->batches.empty());
    EXPECT_EQ(target->updates, 0);
    // Nothing left to close or to tell.
    receiver->finish();
    receiver->beginWork();
    receiver->endWork();
    EXPECT_FALSE(target->closed);
    EXPECT_TRUE(target->deferred.empty());
    receiver->release();
}

TEST_F(MediaReceiverTest, TheTargetHearsOnceWhenTheLastProducerEnds)
{
    auto* receiver = new WzMedia::MediaReceiverImp(target, 1, 100, false);
    EXPECT_FALSE(receiver->isBusy());
    receiver->beginWork();
    // Two producers at once. The receiver counts them, so the first endWork leaves it busy and
    // only the second sends the notice.
    receiver->beginWork();
    EXPECT_TRUE(receiver->isBusy());
    receiver->endWork();
    EXPECT_TRUE(receiver->isBusy());
    EXPECT_TRUE(target->deferred.empty());
    receiver->endWork();
    EXPECT_FALSE(receiver->isBusy());
    EXPECT_EQ(target->deferred, (std::vector<int32>{1}));
    receiver->release();
}

TEST_F(MediaReceiverTest, FinishInterruptsARunningQueryThroughItsHook)
{
    std::vector<std::string> log;
    auto* receiver = new WzMedia::MediaReceiverImp(target, 1, 100, false);
    auto* first = new RunningQuery(&log, "first");
    auto* second = new RunningQuery(&log, "second");
    auto* removed = new RunningQuery(&log, "removed");
    receiver->addCancelHook(first);
    receiver->addCancelHook(removed);
    receiver->addCancelHook(second);
    receiver->removeCancelHook(removed);
    // A null hook is ignored, as the log below shows only the two real ones.
    receiver->addCancelHook(nullptr);

    // The query runs on a producing thread until the browser finishes.
    std::thread producer(
        [receiver, first]
        {
            receiver->beginWork();
            first->run();
            receiver->receive(batchOf({{"/late.wav", 1}}));
            receiver->endWork();
        });
    // Without this wait finish could come before the query starts, and nothing running would be
    // interrupted.
    first->waitUntilRunning();
    // The producer may wake and deliver as soon as the first hook is called, before finish
    // returns. The receiver must therefore turn batches away before it calls the hooks, or the
    // late batch would reach the target.
    receiver->finish();
    producer.join();

    // The hooks are called in the order they were added, and the removed one is left out.
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(target->closed);
    EXPECT_TRUE(target->batches.empty());
    // The end of the work is still announced after closing, so the target can show that nothing is
    // running any more.
    EXPECT_EQ(target->deferred, (std::vector<int32>{1}));
    for (RunningQuery* query : {first, second, removed})
        query->release();
    receiver->release();
}

TEST_F(MediaReceiverTest, ProducersAndAFinishOnOtherThreadsShareTheReceiver)
{
    auto* receiver = new WzMedia::MediaReceiverImp(target, 1, 10, true);
    std::atomic<int> alive{0};
    std::vector<std::thread> producers;
    // Four producers with 50 batches each race against one finish, which may fall anywhere. How
    // many batches arrive is therefore open, and only what holds in every order is checked.
    for (int p = 0; p < 4; ++p)
        producers.emplace_back(
            [receiver, p, &alive]
            {
                receiver->beginWork();
                // Never run, only added and removed, to change the list of hooks while finish may
                // be walking through it.
                auto* hook = new RunningQuery(nullptr, "hook");
                for (int b = 0; b < 50; ++b)
                {
                    receiver->addCancelHook(hook);
                    const std::string path = "/p" + std::to_string(p) + "/" + std::to_string(b) + ".wav";
                    receiver->receive(batchOf({{path.c_str(), b}}, &alive));
                    receiver->removeCancelHook(hook);
                }
                hook->release();
                receiver->endWork();
            });
    std::thread browser([receiver] { receiver->finish(); });
    browser.join();
    for (std::thread& producer : producers)
        producer.join();
    // All 200 batches are gone, whether the target took them or the receiver dropped them.
    EXPECT_EQ(alive, 0);
    EXPECT_FALSE(receiver->isBusy());
    EXPECT_TRUE(receiver->isFinished());
    // The last producer to end sends its notice after every batch, so it comes last, behind any
    // merge notices.
    EXPECT_EQ(target->deferred.back(), 1);
    receiver->release();
}

// The browser that depends on a receiver reads GUI state when it hears of
// the busy change, so a producer's thread never calls it: the change reaches
// it deferred, on the GUI thread, where a change made there arrives at once.
TEST_F(MediaReceiverTest, ItsDependentsHearTheBusyChangeOnTheGuiThread)
{
    class Listener : public CmObject
    {
    public:
        // Notes the thread as well as the code, since the thread is what matters here.
        void update(CmObject*, int32 code) override
        {
            codes.push_back(code);
            threads.push_back(std::this_thread::get_id());
        }
        std::vector<int32> codes;
        std::vector<std::thread::id> threads;
    };
    // Delivers changes still waiting from earlier, so that the flush below brings only those of
    // this test.
    FDependencies::instance()->flushDeferred();
    auto* receiver = new WzMedia::MediaReceiverImp(target, 1, 100, false);
    auto* listener = new Listener;
    receiver->addDependent(listener);
    // Joined before the check, so an empty record means the change was held back and not merely
    // late.
    std::thread producer([receiver] { receiver->beginWork(); });
    producer.join();
    EXPECT_TRUE(listener->codes.empty()) << "nothing heard on the producer's thread";
    // The state itself changes at once; only the notice waits.
    EXPECT_TRUE(receiver->isBusy());
    FDependencies::instance()->flushDeferred();
    // This thread plays the GUI thread, and the flush delivers here what the producer caused.
    EXPECT_EQ(listener->codes, std::vector<int32>{1});
    receiver->endWork();
    // No flush is needed for the second notice, as endWork is called on this thread.
    EXPECT_EQ(listener->codes, (std::vector<int32>{1, 1})) << "on the GUI thread at once";
    for (const std::thread::id& thread : listener->threads)
        EXPECT_EQ(thread, std::this_thread::get_id());
    // The dependency ends before the listener goes, so the receiver cannot notify an object that
    // is gone.
    receiver->removeDependent(listener);
    listener->releaseRef();
    receiver->release();
}

TEST(DummyReceiverTest, StandsInWithoutAConsumer)
{
    auto* receiver = new WzMedia::DummyReceiver;
    EXPECT_EQ(receiver->getBatchSize(), -1);
    EXPECT_EQ(receiver->getClientId(), 0u);
    // It reports done and busy at the same time, and done even before finish is called. Only
    // isFinished follows finish and reset.
    EXPECT_TRUE(receiver->isDone());
    EXPECT_TRUE(receiver->isBusy());
    EXPECT_GT(receiver->getStartTime(), 0);
    std::atomic<int> alive{0};
    // The batch is dropped but still released, so producers can treat it like a real receiver.
    receiver->receive(batchOf({{"/a.wav", 1}}, &alive));
    EXPECT_EQ(alive, 0);
    receiver->finish();
    EXPECT_TRUE(receiver->isFinished());
    receiver->reset();
    EXPECT_FALSE(receiver->isFinished());
    void* face = nullptr;
    ASSERT_EQ(receiver->queryInterface(WzMedia::IMediaReceiver::iid, &face), Veltraxon::kResultOk);
    EXPECT_EQ(face, static_cast<WzMedia::IMediaReceiver*>(receiver));
    receiver->release();
    // The second release gives back the reference that queryInterface added.
    receiver->release();
}

} // namespace
