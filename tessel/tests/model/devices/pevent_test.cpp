// Engine events, parameter ramps and the event queues.

#include "model/devices/events/peventqueue.h"

#include "base/archive/fnewarchive.h"
#include "base/memory/frecyclepool.h"
#include "base/notify/fhostclasses.h"
#include "base/object/cmref.h"
#include "base/streams/fmemorystream.h"
#include "transport/clock/treferenceclock.h"
#include "transport/transport/tgtransport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace
{

std::vector<double> timesOf(const PEventQueue& queue)
{
    std::vector<double> times;
    for (PEvent* event = queue.first(); event; event = static_cast<PEvent*>(event->getNext()))
        times.push_back(event->getTime());
    return times;
}

PEvent* eventAt(double time, int64 tag = 0)
{
    auto* event = new PEvent;
    event->setTime(time);
    event->userValue = tag;
    return event;
}

// Inserts and hands the queue the only reference.
void put(PEventQueue& queue, PEvent* event)
{
    // The queue takes its own reference here, so the release has to come after it: the other way
    // round would free the event before it is inserted.
    ASSERT_TRUE(queue.insertSorted(event));
    event->releaseRef();
}

// The value runs from one end to the other over the length, and a length of 0 makes a point event.
// The constructor takes only the start value, so the end value is set afterwards.
PParamEvent* ramp(int32 key, double time, double length, float from, float to)
{
    auto* event = new PParamEvent(0, key, time, from);
    event->setLength(length);
    event->endValue = to;
    return event;
}

// A parameter event that runs a hook whenever the queue asks for its time,
// which lets a test act as a second party while the first one is inside.
class HookedEvent : public PParamEvent
{
public:
    HookedEvent(int32 key, double time) : PParamEvent(0, key, time, 0.0f) {}
    // The queue compares events through this virtual call while it is marked busy, so the hook
    // runs inside the queue's guarded section, on the same thread. Without a hook this is the
    // plain time.
    double getTime() const override
    {
        if (hook && !running)
        {
            // The hook calls back into the queue, which may ask this event for its time again; the
            // mark stops the hook from starting itself over and over.
            running = true;
            hook();
            running = false;
        }
        return PParamEvent::getTime();
    }
    std::function<void()> hook;
    mutable bool running = false;
};

struct Slice
{
    bool found;
    // Passed in as the wanted slice and overwritten by readSlice with the part that the event
    // really covers.
    double from, to;
    float start, end;
    int32 key;
};

Slice read(PEventQueueLocked& queue, double from, double to)
{
    Slice slice{false, from, to, 0.0f, 0.0f, -1};
    slice.found = queue.readSlice(slice.from, slice.to, slice.start, slice.end, slice.key);
    return slice;
}

} // namespace

// ---------------------------------------------------------------------------
// Events

TEST(PEvent, StartsUnsetAndCopiesItsFieldsWithAReferenceToItsData)
{
    auto* event = new PEvent;
    EXPECT_EQ(event->getTime(), -1.0);
    EXPECT_EQ(event->getLength(), 0.0);
    EXPECT_EQ(event->getFlags(), 0u);
    auto* data = new CmObject;
    event->setData(data);
    event->setTime(2.0);
    event->setLength(3.0);
    event->setOffset(1.0);
    event->userValue = 7;
    event->userWord1 = 8;
    EXPECT_EQ(data->getRefCount(), 2);

    auto* copy = static_cast<PEvent*>(event->clone());
    EXPECT_EQ(copy->getData(), data);
    EXPECT_EQ(data->getRefCount(), 3);
    EXPECT_EQ(copy->getEnd(), 5.0);
    EXPECT_EQ(copy->userValue, 7);
    EXPECT_EQ(copy->userWord1, 8u);
    EXPECT_EQ(copy->getNext(), nullptr);
    copy->releaseRef();
    event->releaseRef();
    EXPECT_EQ(data->getRefCount(), 1);
    data->releaseRef();
}

TEST(PEvent, EndsAndTrimsNeverGoBelowZeroLength)
{
    PEvent event;
    event.setTime(10.0);
    event.setLength(4.0);
    // An end before the start would give 8 - 10 = -2, so the length stops at 0 and the start stays
    // at 10. The next end is measured from there: 16 - 10 = 6.
    event.setEnd(8.0);
    EXPECT_EQ(event.getLength(), 0.0);
    event.setEnd(16.0);
    EXPECT_EQ(event.getLength(), 6.0);
    // Moves the start from 10 to 12 and takes the same 2 from the length, so the end stays at 16.
    // The offset grows by 2, which keeps the content in its place in time.
    event.trimStart(2.0);
    EXPECT_EQ(event.getTime(), 12.0);
    EXPECT_EQ(event.getLength(), 4.0);
    EXPECT_EQ(event.getOffset(), 2.0);
    event.trimEnd(10.0);
    EXPECT_EQ(event.getLength(), 0.0);
}

TEST(PEvent, RunningTimesBecomeClockTimesThroughTheTransport)
{
    PEvent event;
    event.setTime(2.0);
    event.setFlags(PEvent::kRunningTime);
    // One converter serves every event, so the test takes it out again before it ends; otherwise
    // it would reach into later tests.
    PEvent::setClockTimeConverter([](double running) { return running + 100.0; });
    event.convertToClockTime();
    EXPECT_EQ(event.getTime(), 102.0);
    EXPECT_FALSE(event.getFlags() & PEvent::kRunningTime);
    event.convertToClockTime(); // the flag is gone: nothing more
    EXPECT_EQ(event.getTime(), 102.0);

    PEvent unset; // due at once: stays so
    unset.setFlags(PEvent::kRunningTime);
    // The flag goes but the time is not converted: -1 stands for unset, and adding 100 would turn
    // it into 99, a real time.
    unset.convertToClockTime();
    EXPECT_EQ(unset.getTime(), -1.0);
    EXPECT_FALSE(unset.getFlags() & PEvent::kRunningTime);

    // Without a transport the time stays, as offline.
    PEvent::setClockTimeConverter(nullptr);
    event.setFlags(PEvent::kRunningTime);
    event.convertToClockTime();
    EXPECT_EQ(event.getTime(), 102.0);
}

TEST(PEvent, RunningTimesFollowTheGlobalTransportsReferenceClock)
{
    FHostClasses::runRegistrars();
    CmRef<TGTransport> transport(new TGTransport);
    CmRef<TReferenceClock> clock(new TReferenceClock);
    // Ties running time 2.0 to clock time 100.0. Running time 3.5 is 1.5 later and so becomes
    // 101.5.
    clock->setReference(100.0, 2.0);
    transport->setRefClock(clock.get());

    PEvent event;
    event.setTime(3.5);
    event.setFlags(PEvent::kRunningTime);
    event.convertToClockTime();
    EXPECT_EQ(event.getTime(), 101.5);
}

TEST(PEvent, PlaybackInterfaceWalksTheQueueAndAsksTheSourceForItsObject)
{
    PEventQueue queue;
    PEvent* first = eventAt(1.0);
    PEvent* second = eventAt(2.0);
    put(queue, first);
    put(queue, second);
    void* answer = nullptr;
    ASSERT_EQ(first->queryInterface(Veltraxon::IPlaybackObject::iid, &answer), Veltraxon::kResultOk);
    auto* playback = static_cast<Veltraxon::IPlaybackObject*>(answer);
    EXPECT_EQ(playback->getTime(), 1.0);
    EXPECT_EQ(playback->getNextObject(static_cast<Veltraxon::IPlaybackObject*>(playback)),
              second->getPlaybackInterface());
    EXPECT_EQ(second->getNextObject(second), nullptr);
    auto* notAnEvent = new CmObject;
    EXPECT_EQ(first->getNextObject(notAnEvent), nullptr);
    playback->release();

    // The source's project object comes through the installed query.
    EXPECT_EQ(first->getSourceObject(), nullptr);
    first->setSource(notAnEvent);
    // Static because a lambda without captures can change a local variable only if it has static
    // storage.
    static Veltraxon::FUnknown* asked = nullptr;
    PEvent::setSourceObjectQuery(
        [](Veltraxon::FUnknown* source) -> Veltraxon::IProjectObject2*
        {
            asked = source;
            // The object is not a project object at all. Only its address is compared afterwards,
            // so nothing may be called through the cast pointer.
            return reinterpret_cast<Veltraxon::IProjectObject2*>(source);
        });
    EXPECT_EQ(reinterpret_cast<void*>(first->getSourceObject()), static_cast<void*>(notAnEvent));
    EXPECT_EQ(asked, notAnEvent);
    PEvent::setSourceObjectQuery(nullptr);
    notAnEvent->releaseRef();
}

// ---------------------------------------------------------------------------
// Parameter events

TEST(PParamEvent, TrimmingARampKeepsItsCourse)
{
    PParamEvent* event = ramp(1, 10.0, 4.0, 0.0f, 1.0f);
    // A quarter of the ramp goes, 1 of 4, so the start value moves a quarter of the way from 0 to
    // 1. The offset stays 0, unlike that of a plain event, because the start value already carries
    // the change.
    event->trimStart(1.0);
    EXPECT_FLOAT_EQ(event->startValue, 0.25f);
    EXPECT_EQ(event->getTime(), 11.0);
    EXPECT_EQ(event->getLength(), 3.0);
    EXPECT_EQ(event->getOffset(), 0.0);
    // Halves the remaining length of 3, so the ramp now ends at 12.5. On the first ramp that is
    // 2.5 of 4, or 0.625.
    event->trimEnd(1.5);
    EXPECT_FLOAT_EQ(event->endValue, 0.625f); // the ramp's value at 12.5
    EXPECT_EQ(event->getLength(), 1.5);
    event->trimEnd(5.0);
    EXPECT_EQ(event->getLength(), 0.0);
    EXPECT_EQ(event->endValue, event->startValue);
    event->releaseRef();

    // With the values kept, only the times move.
    PParamEvent* kept = ramp(1, 0.0, 4.0, 0.0f, 1.0f);
    kept->setFlags(PEvent::kKeepRamp);
    kept->trimStart(1.0);
    kept->trimEnd(1.0);
    EXPECT_EQ(kept->startValue, 0.0f);
    EXPECT_EQ(kept->endValue, 1.0f);
    EXPECT_EQ(kept->getLength(), 2.0);
    kept->releaseRef();
}

TEST(PParamEvent, EqualityIgnoresTheValuesAndCopiesKeepThem)
{
    PParamEvent* a = ramp(3, 1.0, 0.0, 0.2f, 0.2f);
    a->setTarget(5);
    // Differs from the first in length as well as in values and still counts as equal; the target
    // alone, 6 against 5, makes them different.
    PParamEvent* b = ramp(3, 1.0, 2.0, 0.9f, 0.1f);
    b->setTarget(5);
    EXPECT_TRUE(a->isEqual(b));
    b->setTarget(6);
    EXPECT_FALSE(a->isEqual(b));
    EXPECT_TRUE(a->getFlags() & PEvent::kParamEvent);

    auto* copy = static_cast<PParamEvent*>(b->clone());
    EXPECT_EQ(copy->getTarget(), 6);
    EXPECT_EQ(copy->paramID, 3);
    EXPECT_EQ(copy->endValue, 0.1f);
    EXPECT_EQ(copy->getLength(), 2.0);
    copy->releaseRef();
    a->releaseRef();
    b->releaseRef();
}

TEST(PParamEvent, BinaryFormIsIdTimeAndStartValue)
{
    // Four different bytes in the id would show up a wrong byte order, and a length and end value
    // other than 0 make it visible that neither is stored.
    PParamEvent* event = ramp(0x01020304, 2.5, 3.0, 0.75f, 0.25f);
    auto* stream = new FMemoryStream;
    {
        FNewArchive archive(stream, true);
        EXPECT_TRUE(event->writeBinary(archive));
    }
    ASSERT_EQ(stream->getSize(), 16);
    stream->seek(0, 0);
    int32 id = 0;
    double time = 0;
    float value = 0;
    EXPECT_TRUE(stream->readInt32(id) && stream->readDouble(time) && stream->readFloat(value));
    EXPECT_EQ(id, 0x01020304);
    EXPECT_EQ(time, 2.5);
    EXPECT_EQ(value, 0.75f);

    stream->seek(0, 0);
    auto* read = new PParamEvent;
    {
        FNewArchive archive(stream, false);
        EXPECT_TRUE(read->readBinary(archive));
    }
    EXPECT_EQ(read->paramID, 0x01020304);
    EXPECT_EQ(read->getTime(), 2.5);
    EXPECT_EQ(read->startValue, 0.75f);
    EXPECT_EQ(read->getLength(), 0.0); // not stored
    EXPECT_EQ(read->endValue, 0.0f);

    // A damaged record: the event keeps what was read and reports false.
    stream->setSize(6);
    stream->seek(0, 0);
    // Six bytes hold the whole id but only two of the eight for the time. So the id is replaced,
    // while the time keeps the 9.0 given here.
    auto* damaged = new PParamEvent(0, 0, 9.0, 0.5f);
    {
        FNewArchive archive(stream, false);
        EXPECT_FALSE(damaged->readBinary(archive));
    }
    EXPECT_EQ(damaged->paramID, 0x01020304);
    EXPECT_EQ(damaged->getTime(), 9.0);
    damaged->releaseRef();
    read->releaseRef();
    event->releaseRef();
    stream->releaseRef();
}

TEST(PParamEvent, ThePoolKeepsAtMost2000FreedBlocks)
{
    std::vector<PParamEvent*> events;
    // All the events live at once, so none can reuse another's block. Freeing them offers one
    // block more than the pool keeps, and the count stops at the limit whatever the pool held
    // before.
    for (int32 i = 0; i < PParamEvent::kPoolKeeps + 1; ++i)
        events.push_back(new PParamEvent(0, i, 0.0, 0.0f));
    for (PParamEvent* event : events)
        event->releaseRef();
    EXPECT_EQ(PParamEvent::getPool().getFreeCount(), 2000);
    EXPECT_EQ(PParamEvent::getPool().getBlockSize(), sizeof(PParamEvent));

    // A block comes back from the pool.
    auto* reused = new PParamEvent;
    EXPECT_EQ(PParamEvent::getPool().getFreeCount(), 1999);
    reused->releaseRef();
}

TEST(PParamEvent, EventsAndQueuesAreMadeByClassName)
{
    CmObject* event = FClassRegistry::instance()->createInstance("PParamEvent");
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(static_cast<PParamEvent*>(event)->paramID, 0);
    EXPECT_EQ(static_cast<PParamEvent*>(event)->getTime(), 0.0);
    event->releaseRef();
    CmObject* queue = FClassRegistry::instance()->createInstance("PEventQueueLocked");
    ASSERT_NE(queue, nullptr);
    EXPECT_FALSE(static_cast<PEventQueueLocked*>(queue)->isBusy());
    queue->releaseRef();
}

// ---------------------------------------------------------------------------
// Queues

TEST(PEventQueue, KeepsEventsByTimeWithEqualTimesInArrivalOrder)
{
    PEventQueue queue;
    put(queue, eventAt(3.0, 1));
    put(queue, eventAt(1.0, 2));
    put(queue, eventAt(2.0, 3));
    put(queue, eventAt(2.0, 4));
    EXPECT_EQ(timesOf(queue), (std::vector<double>{1.0, 2.0, 2.0, 3.0}));
    PEventQueueIterator iterator(queue);
    std::vector<int64> tags;
    while (!iterator.done())
        tags.push_back(static_cast<PEvent*>(iterator.next())->userValue);
    // The tags prove what the times cannot: of the two events at 2.0, the one inserted first, tag
    // 3, comes before tag 4.
    EXPECT_EQ(tags, (std::vector<int64>{2, 3, 4, 1}));

    PEventQueue other;
    put(other, eventAt(0.0));
    put(other, eventAt(5.0));
    put(other, eventAt(-1.0));
    EXPECT_EQ(timesOf(other), (std::vector<double>{-1.0, 0.0, 5.0}));
    EXPECT_FALSE(queue.insertSorted(nullptr));
}

TEST(PEventQueue, HoldsAReferenceAndPlacesNothingButByTime)
{
    PEventQueue queue;
    PEvent* event = eventAt(1.0);
    ASSERT_TRUE(queue.insertSorted(event));
    EXPECT_EQ(event->getRefCount(), 2);
    PEvent* other = eventAt(0.5);
    EXPECT_FALSE(queue.add(other)) << "placing anywhere is refused";
    other->releaseRef();
    EXPECT_EQ(queue.count(), 1);
    // The event is in the queue, yet the general list calls answer as if it were not. It is unlink
    // that takes it out and drops the queue's reference.
    EXPECT_FALSE(queue.remove(event));
    EXPECT_FALSE(queue.contains(static_cast<CmObject*>(event)));
    EXPECT_EQ(queue.find(static_cast<CmObject*>(event)), nullptr);
    EXPECT_TRUE(queue.unlink(event));
    EXPECT_EQ(event->getRefCount(), 1);
    event->releaseRef();
}

TEST(PEventQueue, RemovingByKeyTakesOutTheParameterEventsOfTheKey)
{
    PEventQueue queue;
    put(queue, ramp(1, 0.0, 0.0, 0, 0));
    put(queue, ramp(2, 1.0, 0.0, 0, 0));
    put(queue, ramp(1, 2.0, 0.0, 0, 0));
    put(queue, eventAt(3.0)); // not a parameter event
    // Takes events from the head and from the middle, so the walk has to go on after a removal.
    // The plain event at 3.0 carries no key and stays.
    queue.removeByKey(1);
    EXPECT_EQ(timesOf(queue), (std::vector<double>{1.0, 3.0}));
}

TEST(PEventQueue, CopiesHoldCopiesOfTheEvents)
{
    PEventQueue queue;
    put(queue, eventAt(1.0));
    put(queue, eventAt(2.0));
    PEventQueue copy(queue);
    EXPECT_EQ(timesOf(copy), (std::vector<double>{1.0, 2.0}));
    // An event holds its own link to the next one and so can stand in one queue only. A copied
    // queue therefore needs events of its own, each with a single reference.
    EXPECT_NE(copy.first(), queue.first());
    EXPECT_EQ(timesOf(queue), (std::vector<double>{1.0, 2.0})); // the original is untouched
    EXPECT_EQ(copy.first()->getRefCount(), 1);
    PEventQueue assigned;
    put(assigned, eventAt(9.0));
    assigned = queue;
    EXPECT_EQ(timesOf(assigned), (std::vector<double>{1.0, 2.0}));
}

// ---------------------------------------------------------------------------
// Slices

TEST(PEventQueueLocked, ReadingASliceOfARampAnswersItsValuesAtTheSliceEdges)
{
    PEventQueueLocked queue;
    PParamEvent* event = ramp(7, 0.0, 40.0, 0.0f, 40.0f);
    // Pairs with the release after the insert. The reference from new stays with the test, so the
    // event can be examined even after the queue has let it go.
    event->retain();
    ASSERT_TRUE(queue.insert(event));
    event->releaseRef();

    Slice slice = read(queue, 10.0, 20.0);
    ASSERT_TRUE(slice.found);
    EXPECT_EQ(slice.key, 7);
    EXPECT_EQ(slice.from, 10.0);
    EXPECT_EQ(slice.to, 20.0);
    EXPECT_FLOAT_EQ(slice.start, 10.0f);
    EXPECT_FLOAT_EQ(slice.end, 20.0f);
    // Reading uses the ramp up: what is left runs from 20 to 40, so the same slice cannot be
    // delivered twice.
    EXPECT_EQ(event->getTime(), 20.0);
    EXPECT_EQ(event->getLength(), 20.0);
    EXPECT_FLOAT_EQ(event->startValue, 20.0f);
    EXPECT_FALSE(read(queue, 10.0, 20.0).found); // nothing more in this slice

    // The slice is narrowed to the ramp.
    slice = read(queue, 30.0, 50.0);
    ASSERT_TRUE(slice.found);
    // The rest of the ramp began at 20, and its part before 30 is passed over. From 30 on it is
    // delivered, and the slice is cut to 40, where the ramp ends.
    EXPECT_EQ(slice.from, 30.0);
    EXPECT_EQ(slice.to, 40.0);
    EXPECT_FLOAT_EQ(slice.start, 30.0f);
    EXPECT_FLOAT_EQ(slice.end, 40.0f);
    event->releaseRef();
}

TEST(PEventQueueLocked, EventsTakenOutWhereNothingMayBeFreedAreReleasedByTheNextInsert)
{
    // Reading, clearing and removing by key run on the audio thread: the
    // events they take out keep their memory until an insert releases it.
    PEventQueueLocked queue;
    PParamEvent* point = ramp(1, 5.0, 0.0, 0.5f, 0.5f);
    PParamEvent* keyed = ramp(2, 50.0, 0.0, 0.5f, 0.5f);
    PParamEvent* cleared = ramp(3, 60.0, 0.0, 0.5f, 0.5f);
    for (PParamEvent* event : {point, keyed, cleared})
        ASSERT_TRUE(queue.insert(event)); // the test keeps its own reference too
    ASSERT_TRUE(read(queue, 0.0, 10.0).found);
    EXPECT_TRUE(queue.removeByKey(2));
    EXPECT_EQ(queue.count(), 1);
    queue.removeAll();
    EXPECT_EQ(queue.count(), 0);
    // Two references are still there: the test's own and the one the queue has set aside, although
    // the queue counts no events.
    for (PParamEvent* event : {point, keyed, cleared})
        EXPECT_EQ(event->getRefCount(), 2);
    PParamEvent* next = ramp(4, 70.0, 0.0, 0.5f, 0.5f);
    ASSERT_TRUE(queue.insert(next));
    next->releaseRef();
    for (PParamEvent* event : {point, keyed, cleared})
    {
        EXPECT_EQ(event->getRefCount(), 1);
        event->releaseRef();
    }
    EXPECT_EQ(queue.count(), 1);
}

TEST(PEventQueueLocked, PointEventsAreDeliveredOnceEvenOnTheBoundaryOfTwoSlices)
{
    PEventQueueLocked queue;
    ASSERT_TRUE(queue.insert(ramp(1, 5.0, 0.0, 0.5f, 0.5f)));  // inside the first slice
    ASSERT_TRUE(queue.insert(ramp(2, 10.0, 0.0, 0.7f, 0.7f))); // on the boundary
    ASSERT_TRUE(queue.insert(ramp(3, 0.0, 0.0, 0.9f, 0.9f)));  // at the very start
    // The walk can go on after each release because the queue's own reference keeps the event and
    // its link alive.
    for (PEvent* event = queue.first(); event; event = static_cast<PEvent*>(event->getNext()))
        event->releaseRef(); // the queue holds the only references now

    std::vector<int32> keys;
    // A slice takes in its start and leaves out its end, so the event at 10.0 waits for the second
    // slice while the one at 0.0 belongs to the first. Each slice is read until nothing is found.
    for (double from = 0.0; from < 20.0; from += 10.0)
        for (;;)
        {
            Slice slice = read(queue, from, from + 10.0);
            if (!slice.found) break;
            EXPECT_EQ(slice.start, slice.end);
            keys.push_back(slice.key);
        }
    EXPECT_EQ(keys, (std::vector<int32>{3, 1, 2}));
    EXPECT_EQ(queue.count(), 0);

    // An event before the slice has passed and goes unread.
    ASSERT_TRUE(queue.insert(ramp(4, 1.0, 0.0, 0.1f, 0.1f)));
    queue.first()->releaseRef();
    EXPECT_FALSE(read(queue, 2.0, 3.0).found);
    // Nothing was found, but the event that had passed is dropped all the same, so such events do
    // not pile up.
    EXPECT_EQ(queue.count(), 0);
}

TEST(PEventQueueLocked, ABusyQueueRefusesInsertAndReadAndLeavesClearsToTheNextParty)
{
    PEventQueueLocked queue;
    auto* hooked = new HookedEvent(1, 5.0);
    ASSERT_TRUE(queue.insert(hooked));
    hooked->releaseRef();
    PParamEvent* late = ramp(2, 9.0, 0.0, 0, 0);
    PParamEvent* refused = ramp(3, 1.0, 0.0, 0, 0);
    // Each answer starts as the opposite of what is expected, so a hook that never ran would fail
    // the test.
    bool insertAnswer = true, readAnswer = true, removeAnswer = false;
    hooked->hook = [&]
    {
        // A second party while the first is inside.
        EXPECT_TRUE(queue.isBusy());
        // This has to refuse at once and not wait: the first party is further up the same call
        // stack and could not leave while this call waited.
        insertAnswer = queue.insert(refused);
        double from = 0, to = 100;
        float start, end;
        int32 key;
        readAnswer = queue.readSlice(from, to, start, end, key);
        queue.removeAll();
        // True means that the removal is noted, not that it is done.
        removeAnswer = queue.removeByKey(2);
    };
    ASSERT_TRUE(queue.insert(late)); // compares with the hooked event's time
    hooked->hook = nullptr;
    EXPECT_FALSE(insertAnswer);
    EXPECT_FALSE(readAnswer);
    EXPECT_TRUE(removeAnswer);
    EXPECT_EQ(refused->getRefCount(), 1); // the refused caller keeps its event
    EXPECT_EQ(queue.count(), 2);          // the clear waits for the next party
    EXPECT_TRUE(queue.hasPendingRequests());
    EXPECT_FALSE(queue.isBusy());

    // The waiting clear runs before the new event goes in, so the two older events leave and only
    // this one stays. In the other order the queue would end up empty.
    ASSERT_TRUE(queue.insert(refused));
    EXPECT_EQ(queue.count(), 1);
    EXPECT_EQ(queue.first(), refused);
    EXPECT_FALSE(queue.hasPendingRequests());
    late->releaseRef();
    refused->releaseRef();
}

TEST(PEventQueueLocked, PendingRemovalsAreKeptUntilTheirSlotsRunOut)
{
    PEventQueueLocked queue;
    auto* hooked = new HookedEvent(100, 0.0);
    ASSERT_TRUE(queue.insert(hooked));
    hooked->releaseRef();
    for (int32 key = 0; key < 12; ++key)
    {
        PParamEvent* event = ramp(key, 1.0 + key, 0.0, 0, 0);
        ASSERT_TRUE(queue.insert(event));
        event->releaseRef();
    }
    std::vector<bool> answers;
    hooked->hook = [&]
    {
        // Asks for one more removal than there are slots, so the last one is refused. A key that
        // already waits needs no new slot and is accepted even when all are taken.
        for (int32 key = 0; key < PEventQueueLocked::kPendingSlots + 1; ++key)
            answers.push_back(queue.removeByKey(key));
        answers.push_back(queue.removeByKey(0)); // already waiting
    };
    PParamEvent* trigger = ramp(50, -0.5, 0.0, 0, 0); // compared with every queued event
    ASSERT_TRUE(queue.insert(trigger));
    trigger->releaseRef();
    hooked->hook = nullptr;
    // The expected list fits a single run of the hook, so the insert must ask the hooked event for
    // its time exactly once.
    std::vector<bool> expected(PEventQueueLocked::kPendingSlots, true);
    expected.push_back(false);
    expected.push_back(true);
    EXPECT_EQ(answers, expected);

    // The next party removes every key that was kept, and none is lost.
    queue.removeByKey(-1);
    // No event has the key -1; the call only serves to enter the queue. Of the 14 events, each key
    // that was kept takes out one.
    EXPECT_EQ(queue.count(), 1 + 12 + 1 - PEventQueueLocked::kPendingSlots);
    for (PEvent* event = queue.first(); event; event = static_cast<PEvent*>(event->getNext()))
    {
        EXPECT_GE(static_cast<PParamEvent*>(event)->paramID, PEventQueueLocked::kPendingSlots);
    }
}

TEST(PEventQueueLocked, ACopyTakesTheEventsAndPendingRequestsButIsNotBusy)
{
    PEventQueueLocked queue;
    auto* hooked = new HookedEvent(1, 1.0);
    ASSERT_TRUE(queue.insert(hooked));
    hooked->releaseRef();
    PEventQueueLocked* copy = nullptr;
    hooked->hook = [&]
    {
        queue.removeAll();
        // The new event is not linked in yet at this moment, so the copy gets the hooked event
        // alone.
        copy = static_cast<PEventQueueLocked*>(queue.clone()); // made while busy
    };
    PParamEvent* other = ramp(2, 2.0, 0.0, 0, 0);
    ASSERT_TRUE(queue.insert(other));
    other->releaseRef();
    hooked->hook = nullptr;
    ASSERT_NE(copy, nullptr);
    // The busy mark belongs to the party inside the original. If it were copied along, nobody
    // would take it back and the copy would refuse every insert and read.
    EXPECT_FALSE(copy->isBusy());
    EXPECT_TRUE(copy->hasPendingRequests());
    EXPECT_EQ(copy->count(), 1);
    PParamEvent* fresh = ramp(3, 3.0, 0.0, 0, 0);
    EXPECT_TRUE(copy->insert(fresh)); // the pending clear runs first
    EXPECT_EQ(copy->count(), 1);
    fresh->releaseRef();
    copy->releaseRef();
}

// One producer and one consumer on real threads: every ramp is delivered once,
// in order, and a removal asked while the consumer is inside is not lost.
TEST(PEventQueueLocked, AProducerAndAConsumerThreadShareAQueue)
{
    constexpr int32 kEvents = 2000;
    constexpr int32 kRemovedKey = 2;
    // Both threads give up at the same moment, so a lost event fails the test instead of hanging
    // it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    PEventQueueLocked queue;
    std::atomic<bool> timedOut{false};

    std::thread producer(
        [&]
        {
            // Events far in the future that the producer then withdraws.
            for (int32 i = 0; i < 50; ++i)
            {
                // These times lie far beyond the last slice, so the consumer never reads them and
                // only the removal can take them out.
                PParamEvent* withdrawn = ramp(kRemovedKey, 1e9 + i, 0.0, -1.0f, -1.0f);
                while (!queue.insert(withdrawn))
                    if (std::chrono::steady_clock::now() > deadline) return timedOut.store(true);
                withdrawn->releaseRef();
            }
            for (int32 i = 0; i < kEvents; ++i)
            {
                PParamEvent* event = ramp(1, i, 0.0, static_cast<float>(i), static_cast<float>(i));
                // A refused insert leaves the event with its caller, so the same event can be
                // offered again until the consumer is out.
                while (!queue.insert(event))
                {
                    if (std::chrono::steady_clock::now() > deadline)
                    {
                        event->releaseRef();
                        return timedOut.store(true);
                    }
                    std::this_thread::yield();
                }
                event->releaseRef();
                // Asked halfway, when the consumer may be inside. True can mean that the removal
                // was only noted and is left to the next party.
                if (i == kEvents / 2)
                    while (!queue.removeByKey(kRemovedKey))
                        if (std::chrono::steady_clock::now() > deadline) return timedOut.store(true);
            }
        });

    // Slice [i, i + 1) holds event i: the consumer moves on once it has it.
    std::vector<float> values;
    std::vector<int32> keys;
    int32 next = 0;
    while (next < kEvents && std::chrono::steady_clock::now() < deadline && !timedOut.load())
    {
        double sliceFrom = next, sliceTo = next + 1.0;
        float start = 0, end = 0;
        int32 key = 0;
        // False means either that the queue was busy or that the event is not there yet. Both are
        // answered by trying the same slice again; moving on would let a late event be dropped as
        // passed.
        if (queue.readSlice(sliceFrom, sliceTo, start, end, key))
        {
            values.push_back(start);
            keys.push_back(key);
            ++next;
        }
        else
            std::this_thread::yield();
    }
    // The join comes before the fatal assertion, since returning with the thread not yet joined
    // would end the whole program.
    producer.join();
    ASSERT_FALSE(timedOut.load());
    ASSERT_EQ(static_cast<int32>(values.size()), kEvents);
    for (int32 i = 0; i < kEvents; ++i)
    {
        EXPECT_EQ(values[static_cast<size_t>(i)], static_cast<float>(i));
        EXPECT_EQ(keys[static_cast<size_t>(i)], 1);
    }
    // The withdrawn ramps are gone once one more party went in.
    double sliceFrom = 0, sliceTo = 0;
    float start, end;
    int32 key;
    // A slice from 0 to 0 holds nothing; the call only enters the queue so that a removal still
    // waiting is carried out.
    queue.readSlice(sliceFrom, sliceTo, start, end, key);
    EXPECT_EQ(queue.count(), 0);
}
