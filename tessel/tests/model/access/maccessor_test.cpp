/*
 * Exercises accessors, which walk, seek, filter and edit the events of a node, and checks that
 * array nodes and list nodes give the same answers. Most tests build a Filled tree, open an
 * accessor on its node, and release the accessor before the tree and node go away. Tests of shared
 * behaviour loop over both node makers, while seeking by time, announcing and locking pick the
 * kind they need. The locking tests open accessors on helper threads and report through atomic
 * flags; a thread that opens an accessor also releases it.
 */
#include "model/access/maccessor.h"

#include "model/events/meventfilter.h"
#include "model/nodes/marraynode.h"
#include "model/nodes/mlistnode.h"
#include "support/modeltesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace ModelTesting;
using namespace Veltraxon;

namespace
{

// Lets through muted events only, so a test chooses its visible events with setMuted(true). The
// tests keep the filter on the stack and release the accessor before it goes out of scope.
class MutedFilter : public MEventFilter
{
public:
    bool accepts(MEvent* event) override { return event->isMuted(); }
};

// Makes one node kind or the other, so that a test runs over both.
using NodeMaker = std::function<MDataNode*()>;
// Every call makes a new node whose first reference belongs to the caller; Filled gives it back in
// its destructor.
const NodeMaker kArray = [] { return new MArrayNode(u"Array"); };
const NodeMaker kList = [] { return new MListNode(u"List"); };

// A node inside a tree, filled with events at the starts given.
struct Filled
{
    // Puts the container holding the node into the tree before adding events, so the events go
    // into a node that already has a place under the root.
    Filled(const NodeMaker& make, std::vector<double> starts) : node(make())
    {
        Tree::insert(tree.top, new ContainerEvent(0.0, 100.0, node));
        for (double start : starts)
        {
            auto* event = new TimedEvent(start, 0.5);
            Tree::insert(node, event);
            // Keeps the order of the starts given, not the order in the node. For {3.0, 1.0, 2.0},
            // events[0] starts at 3.0 but has index 2 in the node.
            events.push_back(event);
        }
    }
    // Runs before the members are destroyed, so the tree still exists when this reference is given
    // back. Accessors opened on the node must be released by then.
    ~Filled() { node->release(); }

    // The caller owns the accessor and must release it; for kRead and kWrite the lock is held
    // until that release.
    MAccessor* open(int32 mode = MAccessor::kRead) { return node->createAccessor(mode); }

    Tree tree;
    MDataNode* node;
    std::vector<MEvent*> events;
};

// Records the announcements of a node.
class AnnouncingList : public MListNode
{
public:
    // Notes the code and then passes it on, so that the base class still does its part and the
    // root's queue can be checked beside the codes.
    void deferChanged(int32 code) override
    {
        codes.push_back(code);
        MListNode::deferChanged(code);
    }
    std::vector<int32> codes;
};

// Waits, at most for the limit, until the flag is set.
bool waitFor(const std::atomic<bool>& flag, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    // The steady clock does not jump when the system time is set, so the limit holds. The deadline
    // is fixed once, before the first look at the flag.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!flag.load())
    {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

// Gives another thread a moment to reach a blocking call; a wrong early pass
// could hide a fault, never invent one.
void settle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

} // namespace

TEST(MAccessor, TheBaseIsAnEmptyWalk)
{
    // Built directly rather than by a node, so there is nothing to walk: lookups answer null or
    // -1, and removeAll answers false because nothing was removed.
    MAccessor accessor;
    EXPECT_TRUE(accessor.isDone());
    EXPECT_EQ(accessor.next(), nullptr);
    EXPECT_EQ(accessor.current(), nullptr);
    EXPECT_EQ(accessor.count(), 0);
    EXPECT_EQ(accessor.indexOf(nullptr), -1);
    EXPECT_FALSE(accessor.removeAll());
    EXPECT_EQ(accessor.findNearest(1.0), nullptr);
    EXPECT_TRUE(accessor.isA("MAccessor"));
}

TEST(MAccessor, AnEmptyNodeIsDoneAtOnce)
{
    for (const NodeMaker& make : {kArray, kList})
    {
        Filled filled(make, {});
        MAccessor* accessor = filled.open();
        EXPECT_TRUE(accessor->isDone());
        EXPECT_EQ(accessor->next(), nullptr);
        EXPECT_EQ(accessor->previous(), nullptr);
        // Seeking in an empty node must not invent a position; the walk stays done.
        accessor->seekTime(3.0);
        EXPECT_TRUE(accessor->isDone());
        accessor->release();
    }
}

TEST(MAccessor, WalksForwardAndBackward)
{
    for (const NodeMaker& make : {kArray, kList})
    {
        Filled filled(make, {3.0, 1.0, 2.0});
        MAccessor* accessor = filled.open();
        std::vector<double> forward, backward;
        // next() hands out the event it stands on and then moves, so a new accessor yields 1.0
        // first and the loop leaves it past the end.
        while (MEvent* event = accessor->next())
            forward.push_back(event->getStart());
        // Needed before walking back, because the forward loop ended beyond the last event.
        // previous() also returns the current event first, so 3.0 is the first one seen.
        accessor->last();
        while (MEvent* event = accessor->previous())
            backward.push_back(event->getStart());
        EXPECT_EQ(forward, (std::vector<double>{1.0, 2.0, 3.0}));
        EXPECT_EQ(backward, (std::vector<double>{3.0, 2.0, 1.0}));
        // The starts were given as 3.0, 1.0, 2.0, so events[2] is the middle one, events[1] is at
        // index 0 and events[0] at index 2.
        accessor->seek(filled.events[2]);
        EXPECT_EQ(accessor->current(), filled.events[2]);
        EXPECT_EQ(accessor->count(), 3);
        EXPECT_EQ(accessor->at(0), filled.events[1]);
        EXPECT_EQ(accessor->indexOf(filled.events[0]), 2);
        EXPECT_TRUE(accessor->contains(filled.events[0]));
        accessor->release();
    }
}

TEST(MAccessor, AFilterHidesRejectedEvents)
{
    for (const NodeMaker& make : {kArray, kList})
    {
        Filled filled(make, {0.0, 1.0, 2.0, 3.0, 4.0});
        filled.events[1]->setMuted(true);
        filled.events[3]->setMuted(true);
        MutedFilter filter;
        MAccessor* accessor = filled.open();
        accessor->setFilter(&filter);
        EXPECT_EQ(accessor->getFilter(), &filter);
        // No step was taken since the filter was set: the unmuted event at 0.0 is already skipped
        // and the walk stands on the first accepted one.
        EXPECT_EQ(accessor->current(), filled.events[1]);
        // Counts and indexes run over accepted events only. events[3] is fourth in the node but
        // has index 1 here, and index 2 is already out of range.
        EXPECT_EQ(accessor->count(), 2);
        EXPECT_EQ(accessor->at(0), filled.events[1]);
        EXPECT_EQ(accessor->at(1), filled.events[3]);
        EXPECT_EQ(accessor->at(2), nullptr);
        EXPECT_EQ(accessor->indexOf(filled.events[3]), 1);
        std::vector<MEvent*> seen;
        while (MEvent* event = accessor->next())
            seen.push_back(event);
        EXPECT_EQ(seen, (std::vector<MEvent*>{filled.events[1], filled.events[3]}));
        // The event at 4.0 is the last in the node but is rejected, so last() has to settle on the
        // one at 3.0.
        accessor->last();
        EXPECT_EQ(accessor->current(), filled.events[3]);

        // The iterator face sees the same.
        IProjectIterator* iterator = nullptr;
        // The interface pointer comes with a reference of its own, released separately from the
        // accessor's below.
        ASSERT_EQ(accessor->queryInterface(IProjectIterator::iid, reinterpret_cast<void**>(&iterator)),
                  kResultOk);
        EXPECT_EQ(iterator->countObjects(), 2);
        // The iterator hands out object parts rather than events, so both sides are compared
        // through getObjectPart().
        EXPECT_EQ(iterator->objectAt(0), filled.events[1]->getObjectPart());
        // The walk was left on the last accepted event by last() above, so it has to be rewound.
        // After one step events[3] is still to come, hence not done.
        iterator->first();
        EXPECT_EQ(iterator->nextObject(), filled.events[1]->getObjectPart());
        EXPECT_FALSE(iterator->isDone());
        iterator->release();
        accessor->release();
    }
}

TEST(MAccessor, RemoveAllRemovesTheAcceptedEventsOnly)
{
    for (const NodeMaker& make : {kArray, kList})
    {
        Filled filled(make, {0.0, 1.0, 2.0});
        filled.events[1]->setMuted(true);
        // The survivors are named before the removal; the pointer to the removed event is not used
        // after it.
        MEvent* kept0 = filled.events[0];
        MEvent* kept2 = filled.events[2];
        MutedFilter filter;
        MAccessor* accessor = filled.open(MAccessor::kWrite);
        accessor->setFilter(&filter);
        EXPECT_TRUE(accessor->removeAll());
        // Without the filter the count covers the whole node again, so 2 means that one of three
        // events went and the rejected ones stayed.
        accessor->setFilter(nullptr);
        EXPECT_EQ(accessor->count(), 2);
        EXPECT_EQ(accessor->at(0), kept0);
        EXPECT_EQ(accessor->at(1), kept2);
        accessor->release();
    }
}

TEST(MAccessor, RemoveCurrentStepsOn)
{
    for (const NodeMaker& make : {kArray, kList})
    {
        Filled filled(make, {0.0, 1.0, 2.0});
        MEvent* last = filled.events[2];
        MAccessor* accessor = filled.open(MAccessor::kWrite);
        // Steps past the event at 0.0 and onto the one at 1.0, which removeCurrent() then takes
        // out. The walk ends up on 2.0 without a further next().
        accessor->next();
        EXPECT_TRUE(accessor->removeCurrent());
        EXPECT_EQ(accessor->current(), last);
        EXPECT_EQ(accessor->count(), 2);
        accessor->release();
    }
}

TEST(MAccessor, AForeignEventIsNotRemoved)
{
    for (const NodeMaker& make : {kArray, kList})
    {
        // Both nodes hold an event at the same start, so a lookup that compared times alone would
        // take the foreign event for its own.
        Filled mine(make, {1.0});
        Filled other(make, {1.0});
        MEvent* foreign = other.events[0];
        MAccessor* accessor = mine.open(MAccessor::kWrite);
        EXPECT_FALSE(accessor->remove(foreign));
        EXPECT_FALSE(accessor->remove(nullptr));
        EXPECT_FALSE(accessor->contains(foreign));
        accessor->release();
        // The refused calls must leave both sides as they were: the foreign event keeps its parent
        // and neither node loses an event.
        EXPECT_EQ(foreign->getParentNode(), other.node);
        EXPECT_EQ(other.node->count(), 1);
        EXPECT_EQ(mine.node->count(), 1);
        EXPECT_EQ(startsOf(other.node), (std::vector<double>{1.0}));
    }
}

// The seek goes to the last event starting at or before the time, but an exact hit goes to the
// first of the equal starts. With starts 1, 2, 2, 3, time 2.0 gives index 1 while 2.5 gives index
// 2. Times before the first or after the last event are held to the ends, so 0.5 gives index 0 and
// 9.0 gives index 3.
TEST(MAccessor, ArraySeekTimeLandsOnTheRunOfEqualStarts)
{
    struct Case
    {
        std::vector<double> starts;
        double time;
        int32 expected; // index of the event, -1 for none
    } cases[] = {
        {{1.0, 2.0, 2.0, 3.0}, 2.0, 1},
        {{1.0, 2.0, 2.0, 3.0}, 2.5, 2},
        {{1.0, 2.0, 2.0, 3.0}, 0.5, 0},
        {{1.0, 2.0, 2.0, 3.0}, 9.0, 3},
        {{1.0, 2.0, 2.0, 3.0}, 1.0, 0},
        {{1.0, 2.0}, 1.5, 0},
        {{1.0, 2.0}, 0.0, 0},
        {{1.0, 2.0}, 5.0, 1},
        {{4.0}, 0.0, 0},
        {{4.0}, 9.0, 0},
        {{}, 1.0, -1},
    };
    for (const Case& c : cases)
    {
        Filled filled(kArray, c.starts);
        // The cast holds because filled was made with kArray.
        auto* accessor = static_cast<MArrayAccessor*>(filled.open());
        accessor->seekTime(c.time);
        if (c.expected < 0)
        {
            EXPECT_TRUE(accessor->isDone());
        }
        else
        {
            // The array keeps equal starts in insertion order.
            MEvent* expected = static_cast<MArrayNode*>(filled.node)->getEvents().eventAt(c.expected);
            EXPECT_EQ(accessor->current(), expected) << c.starts.size() << " events, time " << c.time;
        }
        accessor->release();
    }
}

TEST(MAccessor, ListSeekTimeMatchesAWalkAtEveryDepth)
{
    // Large enough for the sparse index to be used.
    std::vector<double> starts;
    // Starts run from 0.0 to 499.5 in steps of 0.5, which lets the expected event be computed
    // below instead of searched for.
    for (int32 i = 0; i < 1000; ++i)
        starts.push_back(i * 0.5);
    Filled filled(kList, starts);
    for (double time : {0.0, 0.25, 0.5, 99.9, 100.0, 100.1, 250.0, 400.75, 499.5, 600.0})
    {
        // A new accessor for each time makes every seek begin from the same state rather than from
        // where the last one ended.
        MAccessor* accessor = filled.open();
        accessor->seekTime(time);
        ASSERT_NE(accessor->current(), nullptr);
        // Rounds down to the half second and holds the result to the last start: 99.9 gives
        // floor(199.8) / 2 = 99.5, and 600.0 gives 499.5.
        const double expected = time <= 0.0 ? 0.0 : std::min(499.5, std::floor(time * 2.0) / 2.0);
        EXPECT_EQ(accessor->current()->getStart(), expected) << time;
        accessor->release();
    }
    // Confirms that the index exists for this list; without it the seeks above would have tested a
    // plain walk only.
    EXPECT_EQ(static_cast<MListNode*>(filled.node)->getIndexCount(), 5);
}

TEST(MAccessor, FindNearestPrefersTheEarlierOnATie)
{
    for (const NodeMaker& make : {kArray, kList})
    {
        Filled filled(make, {1.0, 2.0});
        struct Case
        {
            // Time 1.5 is 0.5 away from both events and gives the earlier one; 1.4 and 1.6 fall to
            // the nearer side. Times outside the events give the first or the last.
            double time;
            int32 expected;
        } cases[] = {{1.4, 0}, {1.5, 0}, {1.6, 1}, {0.0, 0}, {7.0, 1}, {2.0, 1}};
        for (const Case& c : cases)
        {
            MAccessor* accessor = filled.open();
            EXPECT_EQ(accessor->findNearest(c.time), filled.events[c.expected]) << c.time;
            accessor->release();
        }
    }
}

TEST(MAccessor, AWriteAccessorAnnouncesItsChangesWhenReleased)
{
    Tree tree;
    auto* node = new AnnouncingList;
    ASSERT_TRUE(Tree::insert(tree.top, new ContainerEvent(0.0, 10.0, node)));
    // With this set the test root collects changed nodes in queued, which is read after the
    // writer's release.
    tree.root->queues = true;

    MAccessor* reader = node->createAccessor(MAccessor::kRead);
    reader->release();
    // An accessor opened for reading ends without any announcement.
    EXPECT_TRUE(node->codes.empty());

    MAccessor* writer = node->createAccessor(MAccessor::kWrite);
    writer->insert(new TimedEvent(1.0));
    // The insertion is already made but stays unannounced while the writer is open. Its release
    // then sends a single code and queues the node once.
    EXPECT_TRUE(node->codes.empty());
    writer->release();
    EXPECT_EQ(node->codes, (std::vector<int32>{1}));
    EXPECT_EQ(tree.root->queued, (std::vector<MDataNode*>{node}));

    // Nothing pending, nothing announced.
    tree.root->drainQueue();
    // Both records are emptied first, otherwise the code of the earlier insertion would still be
    // there and the last check could not tell old from new.
    node->codes.clear();
    writer = node->createAccessor(MAccessor::kWrite);
    writer->release();
    EXPECT_TRUE(node->codes.empty());
    node->release();
}

TEST(MAccessor, ReadersShareTheLockAndAWriterExcludesThem)
{
    Filled filled(kList, {1.0});
    MAccessor* reader = filled.open(MAccessor::kRead);

    // Another reader gets in while this one reads.
    std::atomic<bool> otherRead{false};
    // Runs on another thread because a thread that already holds the lock might be let in again
    // for that reason alone, which would say nothing about sharing.
    std::thread secondReader(
        [&]
        {
            MAccessor* accessor = filled.open(MAccessor::kRead);
            otherRead = true;
            accessor->release();
        });
    // The first reader is released only further down, so the flag can be set here only if both
    // hold the lock together.
    EXPECT_TRUE(waitFor(otherRead));
    secondReader.join();

    // A writer waits until the reader is gone.
    std::atomic<bool> wrote{false};
    std::thread writer(
        [&]
        {
            MAccessor* accessor = filled.open(MAccessor::kWrite);
            wrote = true;
            accessor->release();
        });
    settle();
    // The writer thread sets the flag after its open returns, so a false value means it is still
    // waiting for the reader above.
    EXPECT_FALSE(wrote.load());
    reader->release();
    EXPECT_TRUE(waitFor(wrote));
    writer.join();

    // While a writer writes, readers wait; unlocked accessors do not.
    MAccessor* holder = filled.open(MAccessor::kWrite);
    std::atomic<bool> read{false}, unlocked{false};
    std::thread waitingReader(
        [&]
        {
            MAccessor* accessor = filled.open(MAccessor::kRead);
            read = true;
            accessor->release();
        });
    std::thread unlockedReader(
        [&]
        {
            MAccessor* accessor = filled.open(MAccessor::kUnlocked);
            unlocked = true;
            accessor->release();
        });
    // The unlocked accessor is awaited first, while the write lock is surely held; this shows that
    // it passes the lock by.
    EXPECT_TRUE(waitFor(unlocked));
    settle();
    EXPECT_FALSE(read.load());
    // Has to come before the joins: the waiting reader cannot finish, and its join could not
    // return, while this thread holds the write lock.
    holder->release();
    EXPECT_TRUE(waitFor(read));
    waitingReader.join();
    unlockedReader.join();
}

// Opens a reader and a second writer on the thread that already writes. If the lock did not
// recognise its own thread, the second open would wait for itself forever.
TEST(MAccessor, TheWritingThreadMayOpenFurtherAccessors)
{
    Filled filled(kArray, {1.0, 2.0});
    MAccessor* writer = filled.open(MAccessor::kWrite);
    MAccessor* reader = filled.open(MAccessor::kRead);
    MAccessor* nested = filled.open(MAccessor::kWrite);
    EXPECT_EQ(reader->count(), 2);
    nested->release();
    reader->release();
    // A copy takes a lock of its own and gives it back.
    auto* copy = static_cast<MAccessor*>(writer->clone());
    // The copy starts at the position of its source, not at a position of its own.
    EXPECT_EQ(copy->current(), writer->current());
    copy->release();
    writer->release();

    // Only another thread can show that every lock was given back: one left over from the nested
    // accessors or the copy would keep this writer out.
    std::atomic<bool> wrote{false};
    std::thread other(
        [&]
        {
            MAccessor* accessor = filled.open(MAccessor::kWrite);
            wrote = true;
            accessor->release();
        });
    EXPECT_TRUE(waitFor(wrote));
    other.join();
}

TEST(MAccessor, ClassIdentityOfNodesListsAndAccessors)
{
    MArrayNode array;
    MPartNode part;
    // isA() follows the chain of parents, while isTypeOf() matches the exact class. A part node
    // therefore is a MListNode for the first and not for the second.
    EXPECT_FALSE(array.isA("MListNode"));
    EXPECT_TRUE(array.isA("MDataNode"));
    EXPECT_TRUE(part.isA("MListNode"));
    EXPECT_TRUE(part.isA("MDataNode"));
    EXPECT_TRUE(part.isTypeOf("MPartNode"));
    EXPECT_FALSE(part.isTypeOf("MListNode"));

    struct Case
    {
        const char* name;
        const char* parent;
    } cases[] = {{"MDataNode", "CmObject"},        {"MListNode", "MDataNode"},
                 {"MPartNode", "MListNode"},       {"MArrayNode", "MDataNode"},
                 {"MEventList", "CmIDLinkedList"}, {"MEventArray", "CmOrderedArray"},
                 {"MAutoListNode", "MListNode"}};
    for (const Case& c : cases)
    {
        // Looks up each class by name and checks its parent and that the record can make an
        // instance, so a wrong or missing registration is reported with the class name.
        FClass* record = FClassRegistry::instance()->find(c.name);
        ASSERT_NE(record, nullptr) << c.name;
        ASSERT_NE(record->getParent(), nullptr) << c.name;
        EXPECT_STREQ(record->getParent()->getName(), c.parent) << c.name;
        CmObject* made = record->createInstance();
        ASSERT_NE(made, nullptr) << c.name;
        EXPECT_TRUE(made->isTypeOf(c.name));
        // createInstance() gives the caller a reference, so each instance is released here.
        made->releaseRef();
    }

    Filled filled(kList, {1.0});
    MAccessor* accessor = filled.open();
    EXPECT_TRUE(accessor->isA("MListAccessor"));
    EXPECT_TRUE(accessor->isA("MAccessor"));
    // The list and array accessors are siblings under MAccessor; neither passes for the other.
    EXPECT_FALSE(accessor->isA("MArrayAccessor"));
    accessor->release();
}
