// A track's queue of engine events and its readers: sorted insertion, the
// accessor that holds the queue's lock for its whole life, copies that take
// locks and references of their own, the controller provider and the range
// tests on times.

#include "base/controller/icontroller.h"
#include "model/devices/events/pevent.h"
#include "model/interfaces/itrack.h"
#include "model/tracks/meventqueueaccessor.h"
#include "model/tracks/mtimeranges.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/ptrackcontrollerprovider.h"
#include "support/modeltesting.h"
#include "transport/time/ttime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace
{

// Returns the event with one reference, which belongs to the caller.
PEvent* mtqEvent(double time)
{
    auto* event = new PEvent;
    event->setTime(time);
    return event;
}

// Queues a new event; the queue holds the only reference.
bool mtqQueue(MTrack& track, double time, int64 mark = 0)
{
    PEvent* event = mtqEvent(time);
    event->userValue = mark;
    const bool queued = track.queueEvent(event);
    // Gives up the reference from mtqEvent(). If the queue refused the event, this is the last one
    // and the event goes away here.
    event->releaseRef();
    return queued;
}

// Whether another thread can take the lock now (it gives it back at once).
bool mtqLockIsFree(FLock& lock)
{
    // The question has to come from another thread: a test below clones an accessor while its own
    // thread already holds the lock, so that thread can take it again and would see it as free.
    // get() waits for the answer, which keeps the captured reference valid.
    return std::async(std::launch::async,
                      [&lock]
                      {
                          if (!lock.tryLock()) return false;
                          lock.unlock();
                          return true;
                      })
        .get();
}

// Reads from the accessor's current position to the end, not from the start, and leaves it there.
// Events stay in the queue, and no reference is released for them.
std::vector<double> mtqTimes(Veltraxon::IPlayListAccessor& accessor)
{
    std::vector<double> times;
    while (Veltraxon::IPlaybackObject* object = accessor.next())
        times.push_back(object->getTime());
    return times;
}

// A controller that counts its references through the object.
class MtqController : public CmObject, public IController
{
public:
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, IController::iid))
        {
            // The caller gets a reference with the interface pointer. The cast matters because the
            // IController part may lie at a different address than the CmObject part.
            addRef();
            *obj = static_cast<IController*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    // Both bases declare reference counting; sending the calls to CmObject keeps one count, which
    // getRefCount() then shows whichever interface was used.
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    tresult handleMessage(FMessage*) override { return 0; }
    UValue* getValue(const char8*) override { return nullptr; }
    bool hasProperty(const char8*) override { return false; }
    CmObject* queryValue(const char8*) override { return nullptr; }
    UView* createSubView(FViewNode*) override { return nullptr; }
    UView* verifyView(UView* view, FViewNode*) override { return view; }
    void reservedControllerSlot() override {}
};

} // namespace

TEST(MTrackQueue, EventsQueueByTimeAndAreReleasedWhenCleared)
{
    auto* track = new MTrack;
    // Kept by the test beyond queueing, so that its reference count can be followed through the
    // queue's life.
    PEvent* late = mtqEvent(5.0);
    for (double time : {3.0, 1.0})
        EXPECT_TRUE(mtqQueue(*track, time));
    EXPECT_TRUE(track->queueEvent(late));
    // Queued last at a time that is already taken. The order of arrival is 3, 1, 5, 3 and the
    // sorted order 1, 3, 3, 5, where the mark 2 tells the second 3.0 from the first.
    EXPECT_TRUE(mtqQueue(*track, 3.0, 2));
    EXPECT_FALSE(track->queueEvent(nullptr));
    {
        MEventQueueAccessor accessor(track->getQueue(), track->getQueueLock());
        EXPECT_EQ(mtqTimes(accessor), (std::vector<double>{1.0, 3.0, 3.0, 5.0}));
        EXPECT_EQ(accessor.next(), nullptr) << "stays at the end";
        accessor.rewind();
        ASSERT_NE(accessor.next(), nullptr);
        // Equal times leave in the order they came.
        EXPECT_EQ(static_cast<PEvent*>(track->getQueue().first()->getNext()->getNext())->userValue, 2);
    }
    EXPECT_EQ(late->getRefCount(), 2) << "the queue holds one of its own";
    // Clearing releases the queue's reference, so the count of late falls from 2 to 1, the one
    // this test still holds.
    track->resetQueue();
    EXPECT_EQ(late->getRefCount(), 1);
    EXPECT_EQ(track->getQueue().first(), nullptr);
    late->releaseRef();
    track->releaseRef();
}

TEST(MTrackQueue, AccessorHoldsTheLockForItsWholeLifeAndACopyTakesItAgain)
{
    auto* track = new MTrack;
    mtqQueue(*track, 1.0);
    mtqQueue(*track, 2.0);
    FLock& lock = track->getQueueLock();
    EXPECT_TRUE(mtqLockIsFree(lock));

    // Made on the heap so that releaseRef() can end its life, and with it the lock, at a chosen
    // point of the test.
    auto* accessor = new MEventQueueAccessor(track->getQueue(), lock);
    EXPECT_FALSE(mtqLockIsFree(lock));
    // Moves past 1.0 before cloning. The copy then delivers only 2.0, which proves that the
    // position is copied too.
    ASSERT_NE(accessor->next(), nullptr);
    auto* copy = static_cast<MEventQueueAccessor*>(accessor->clone());
    accessor->releaseRef();
    EXPECT_FALSE(mtqLockIsFree(lock)) << "the copy holds the lock of its own";
    // The copy goes on where the source was.
    EXPECT_EQ(mtqTimes(*copy), std::vector<double>{2.0});
    copy->releaseRef();
    EXPECT_TRUE(mtqLockIsFree(lock));
    track->releaseRef();
}

// The player thread tries to queue while this thread's accessor holds the lock. It must stay
// blocked until the accessor is gone and then finish its work.
TEST(MTrackQueue, QueueingWaitsForTheAccessor)
{
    auto* track = new MTrack;
    std::atomic<bool> started{false};
    std::atomic<bool> queued{false};
    auto* accessor = new MEventQueueAccessor(track->getQueue(), track->getQueueLock());
    std::thread player(
        [&]
        {
            started = true;
            mtqQueue(*track, 1.0);
            queued = true;
        });
    // Bounds the wait, so a thread that does not start cannot hang the test in this loop.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!started && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    // Gives the player time to get from setting started to the lock. If it is slower than that,
    // the check below still passes but proves less; it does not fail wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(queued) << "the queue changed under the accessor";
    EXPECT_EQ(accessor->next(), nullptr);
    // Has to come before join(): the player is waiting for the lock the accessor holds, and
    // joining first would block both threads for good.
    accessor->releaseRef();
    player.join();
    EXPECT_TRUE(queued);
    track->releaseRef();
}

TEST(MTrackQueue, AccessorAnswersItsInterface)
{
    auto* track = new MTrack;
    auto* accessor = new MEventQueueAccessor(track->getQueue(), track->getQueueLock());
    EXPECT_STREQ(accessor->className(), "MEventQueueAccessor");
    EXPECT_TRUE(accessor->isA("CmObject"));
    void* face = nullptr;
    const int32 count = accessor->getRefCount();
    ASSERT_EQ(accessor->queryInterface(Veltraxon::IPlayListAccessor::iid, &face), Veltraxon::kResultOk);
    EXPECT_EQ(face, static_cast<Veltraxon::IPlayListAccessor*>(accessor));
    EXPECT_EQ(accessor->getRefCount(), count + 1);
    // Gives back the reference that queryInterface() added, through the interface pointer it
    // returned.
    static_cast<Veltraxon::IPlayListAccessor*>(face)->release();
    face = nullptr;
    EXPECT_NE(accessor->queryInterface(Veltraxon::ITrack::iid, &face), Veltraxon::kResultOk);
    accessor->releaseRef();
    track->releaseRef();
}

TEST(MTrackQueue, CopiedTrackHasALockAndAnEmptyQueueOfItsOwn)
{
    auto* track = new MTrack;
    mtqQueue(*track, 1.0);
    // The events queued in the source are not copied; the clone starts with nothing in its queue.
    auto* copy = static_cast<MTrack*>(track->clone());
    EXPECT_EQ(copy->getQueue().first(), nullptr);
    EXPECT_NE(&copy->getQueueLock(), &track->getQueueLock());
    {
        MEventQueueAccessor accessor(track->getQueue(), track->getQueueLock());
        // Asked from another thread while the source's lock is held, which shows that the two
        // locks are independent. Queueing on this thread alone would not prove it.
        EXPECT_TRUE(mtqLockIsFree(copy->getQueueLock()));
        EXPECT_TRUE(mtqQueue(*copy, 2.0));
    }
    EXPECT_EQ(track->getQueue().count(), 1);
    copy->releaseRef();
    track->releaseRef();
}

TEST(PTrackControllerProvider, AsksUntilTheTrackHasAControllerAndKeepsIt)
{
    auto* track = new ModelTesting::TestTrack;
    auto* provider = new PTrackControllerProvider(track);
    EXPECT_STREQ(provider->className(), "PTrackControllerProvider");
    EXPECT_TRUE(provider->isA("CmObject"));
    EXPECT_EQ(provider->getController(), nullptr);
    // An earlier null answer must not be remembered, or the controller added below would not be
    // found.
    EXPECT_EQ(provider->getController(), nullptr) << "asked again, still none";

    auto* controller = new MtqController;
    ASSERT_TRUE(track->setObject(MEvent::kControllerId, controller, 1, 3));
    // Taken after the track has the controller, so the track's share is in it and the differences
    // below come from the providers alone.
    const int32 before = controller->getRefCount();
    IController* found = provider->getController();
    EXPECT_EQ(found, static_cast<IController*>(controller));
    EXPECT_EQ(controller->getRefCount(), before + 1) << "the provider keeps one reference";
    EXPECT_EQ(provider->getController(), found);
    // The second request returns the kept pointer without adding another reference.
    EXPECT_EQ(controller->getRefCount(), before + 1);

    // A copy takes a reference of its own; each gives back its own.
    auto* copy = static_cast<PTrackControllerProvider*>(provider->clone());
    EXPECT_EQ(copy->getController(), found);
    // One reference for the provider and one for its copy. After both are released the count is
    // back at its starting value.
    EXPECT_EQ(controller->getRefCount(), before + 2);
    copy->releaseRef();
    provider->releaseRef();
    EXPECT_EQ(controller->getRefCount(), before);

    // Without a track there is nothing to ask.
    PTrackControllerProvider none;
    EXPECT_EQ(none.getController(), nullptr);
    void* face = nullptr;
    ASSERT_EQ(none.queryInterface(ITrackControllerProvider::iid, &face), Veltraxon::kResultOk);
    EXPECT_EQ(face, static_cast<ITrackControllerProvider*>(&none));
    // Returns the reference taken by queryInterface(). The provider is a local object, so its own
    // lifetime ends with the test and not with this call.
    none.release();
    track->releaseRef();
}

TEST(MTrackTimeRanges, BothEndsCountAndEqualRangesNest)
{
    // Samples at 1000 per second, compared with seconds.
    const auto seconds = [](double value) { return TTime(TTimeDomain::kSeconds, 1.0, value); };
    // The second argument is the rate, so 1500 samples stand for 1.5 seconds and can be compared
    // with times given in seconds.
    const auto samples = [](double value) { return TTime(TTimeDomain::kSamples, 1000.0, value); };
    struct WithinCase
    {
        TTime time, start, end;
        bool within;
    };
    // The first two cases sit exactly on the start and on the end. The last two miss by a
    // thousandth of a second, 2.001 against 2.0 and 999 samples, or 0.999 seconds, against 1.0.
    const WithinCase within[] = {
        {seconds(1.0), seconds(1.0), seconds(2.0), true},
        {seconds(2.0), seconds(1.0), seconds(2.0), true},
        {seconds(1.5), samples(1000.0), samples(2000.0), true},
        {seconds(2.001), samples(1000.0), samples(2000.0), false},
        {samples(999.0), seconds(1.0), seconds(2.0), false},
    };
    for (const WithinCase& entry : within)
        EXPECT_EQ(isWithin(entry.time, entry.start, entry.end), entry.within) << entry.time.value;

    struct NestedCase
    {
        TTime start1, end1, start2, end2;
        bool nested;
    };
    // The order of the two ranges does not matter: 1 to 2 and 0 to 3 nest whichever comes first.
    // Overlap is not enough, so 0 to 2 with 1 to 3 gives false, and so does 1 to 2 seconds with
    // 1500 to 2500 samples.
    const NestedCase nested[] = {
        {seconds(1.0), seconds(2.0), seconds(1.0), seconds(2.0), true},
        {seconds(1.0), seconds(2.0), seconds(0.0), seconds(3.0), true},
        {seconds(0.0), seconds(3.0), seconds(1.0), seconds(2.0), true},
        {seconds(0.0), seconds(2.0), seconds(1.0), seconds(3.0), false},
        {seconds(1.0), seconds(2.0), samples(1000.0), samples(2000.0), true},
        {seconds(1.0), seconds(2.0), samples(1500.0), samples(2500.0), false},
    };
    for (const NestedCase& entry : nested)
        EXPECT_EQ(isNested(entry.start1, entry.end1, entry.start2, entry.end2), entry.nested)
            << entry.start1.value << " " << entry.start2.value;
}
