/*
 * Tests CmQueue on its own: the order of elements, the references it takes and gives up in each
 * ownership mode, its class record, copying, and the way through an archive. Elements are mostly
 * QueueItem objects, which count their destructions; the archive test uses CmString. peek answers
 * the oldest element and leaves it in place, while dequeue takes it out and hands over any
 * reference the queue held on it. On an empty queue both answer null.
 */
#include "base/archive/fnewarchive.h"
#include "base/containers/cmarray.h"
#include "base/containers/cmlinkedlist.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// Counts its own destructions, so that tests can see what a queue releases.
class QueueItem : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(QueueItem, CmObject)

    explicit QueueItem(int value = 0) : value(value) {}
    QueueItem(const QueueItem& other) : CmObject(other), value(other.value) {}
    ~QueueItem() override { destroyed++; }

    int value;
    // Shared by all the tests in this file and raised by local items as well, so a test that
    // relies on the number sets it first.
    static inline int destroyed = 0;
};

// Lists the elements from oldest to newest without taking any out.
std::vector<CmObject*> queueElements(const CmContainer& list)
{
    std::vector<CmObject*> out;
    std::unique_ptr<CmIterator> it(list.newIterator());
    while (!it->done())
        out.push_back(it->next());
    return out;
}

} // namespace

TEST(CmQueue, AnEmptyQueueAnswersNullAndStaysEmpty)
{
    CmQueue queue;
    EXPECT_EQ(queue.ownership, 0);
    EXPECT_EQ(queue.peek(), nullptr);
    EXPECT_EQ(queue.dequeue(), nullptr);
    EXPECT_EQ(queue.count(), 0);
    EXPECT_TRUE(queue.isEmpty());
}

TEST(CmQueue, ElementsLeaveInTheOrderTheyEntered)
{
    QueueItem a(1), b(2), c(3);
    CmQueue queue;
    EXPECT_TRUE(queue.enqueue(&a));
    EXPECT_TRUE(queue.enqueue(&b));
    EXPECT_FALSE(queue.enqueue(nullptr));
    EXPECT_EQ(queue.count(), 2);
    EXPECT_EQ(queue.peek(), &a);
    EXPECT_EQ(queue.count(), 2); // peek takes nothing out
    EXPECT_EQ(queue.dequeue(), &a);
    // Goes in after one element has already left, and must still come out behind b.
    EXPECT_TRUE(queue.enqueue(&c));
    EXPECT_EQ(queue.dequeue(), &b);
    EXPECT_EQ(queue.peek(), &c);
    EXPECT_EQ(queue.dequeue(), &c);
    EXPECT_EQ(queue.dequeue(), nullptr);
    EXPECT_EQ(queue.count(), 0);
    EXPECT_EQ(queue.peek(), nullptr);
}

TEST(CmQueue, OwnershipDecidesWhatTheQueueReleases)
{
    // Starts from zero so that the checks below can use plain totals.
    QueueItem::destroyed = 0;
    // Mode 1: the queue owns what it holds; what leaves goes with its reference.
    auto* taken = new QueueItem(1);
    {
        CmQueue queue;
        queue.ownership = 1;
        queue.enqueue(taken);
        queue.enqueue(new QueueItem(2));
        queue.enqueue(new QueueItem(3));
        // The reference moves to the caller with the item, so nothing is destroyed and the count
        // stays at 1.
        EXPECT_EQ(queue.dequeue(), taken);
        EXPECT_EQ(QueueItem::destroyed, 0);
        EXPECT_EQ(taken->getRefCount(), 1);
    }
    EXPECT_EQ(QueueItem::destroyed, 2); // the two left in the queue
    taken->releaseRef();
    EXPECT_EQ(QueueItem::destroyed, 3);

    // Mode 2: a reference on entry, handed over on the way out.
    QueueItem shared(4);
    {
        CmQueue queue;
        queue.ownership = 2;
        queue.enqueue(&shared);
        EXPECT_EQ(shared.getRefCount(), 2);
        // The same object may stand in the queue twice, and each entry takes its own reference: 1
        // + 2 = 3.
        queue.enqueue(&shared);
        EXPECT_EQ(shared.getRefCount(), 3);
        EXPECT_EQ(queue.dequeue(), &shared);
        EXPECT_EQ(shared.getRefCount(), 3); // the caller now holds the queue's reference
        // Brings the count to 2. The entry still in the queue is released by its destructor, which
        // leaves 1.
        shared.releaseRef();
    }
    EXPECT_EQ(shared.getRefCount(), 1);

    // Mode 0: plain pointers, nothing released.
    QueueItem plain(5);
    {
        CmQueue queue;
        queue.enqueue(&plain);
        EXPECT_EQ(plain.getRefCount(), 1);
    }
    EXPECT_EQ(plain.getRefCount(), 1);
}

TEST(CmQueue, ClassIdentityAndRecord)
{
    CmQueue queue;
    EXPECT_STREQ(queue.className(), "CmQueue");
    EXPECT_TRUE(queue.isTypeOf("CmQueue"));
    // isTypeOf accepts the object's own class only; isA, used below, accepts its ancestors too.
    EXPECT_FALSE(queue.isTypeOf("CmLinkedList"));
    EXPECT_FALSE(queue.isTypeOf(nullptr));
    for (const char* name : {"CmQueue", "CmLinkedList", "CmContainer", "CmObject"})
        EXPECT_TRUE(queue.isA(name)) << name;
    EXPECT_FALSE(queue.isA("CmStack"));
    EXPECT_FALSE(queue.isA(nullptr));

    FClass* record = queue.classInfo();
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->getName(), "CmQueue");
    EXPECT_EQ(record->getParent(), &CmLinkedList::classRecord);
    EXPECT_EQ(record->getVersion(), 0);
    // The registry answers the very record that the object points to.
    EXPECT_EQ(FClassRegistry::instance()->find("CmQueue"), record);

    CmObject* made = FClassRegistry::instance()->createInstance("CmQueue");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isTypeOf("CmQueue"));
    EXPECT_EQ(static_cast<CmQueue*>(made)->count(), 0);
    made->releaseRef();
}

TEST(CmQueue, CopiesKeepTheOrder)
{
    QueueItem a(1), b(2), c(3);
    CmArray array;
    // The array is in mode 0, so the queue made from it holds the same pointers and not clones, as
    // the comparison below expects.
    array.add(&a);
    array.add(&b);
    array.add(&c);
    // The cast selects the constructor that takes any container.
    CmQueue fromArray(static_cast<const CmContainer&>(array));
    EXPECT_EQ(queueElements(fromArray), (std::vector<CmObject*>{&a, &b, &c}));
    EXPECT_EQ(fromArray.dequeue(), &a);

    // newInstance: a new queue with this one's queueElements.
    CmObject* copy = fromArray.clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isTypeOf("CmQueue"));
    auto* queue = static_cast<CmQueue*>(copy);
    // The clone was made after a had left, so it begins with b.
    EXPECT_EQ(queue->dequeue(), &b);
    EXPECT_EQ(queue->dequeue(), &c);
    EXPECT_EQ(queue->dequeue(), nullptr);
    copy->releaseRef();
    EXPECT_EQ(fromArray.count(), 2); // the copy took nothing from the original
}

TEST(CmQueue, AnArchiveCreatesItByName)
{
    FMemoryStream stream;
    {
        auto* queue = new CmQueue;
        // Lets the queue own its strings, so releasing it below destroys them too.
        queue->ownership = 1;
        queue->enqueue(new CmString(u"first"));
        queue->enqueue(new CmString(u"second"));
        FNewArchive archive(&stream, true);
        EXPECT_TRUE(archive.writeObject(queue, true));
        EXPECT_EQ(archive.getError(), 0);
        queue->releaseRef();
    }
    // Writing has left the position at the end of the data, and reading must begin at the start.
    stream.rewind();
    FNewArchive archive(&stream, false);
    // The second argument matches the one given to writeObject.
    CmObject* read = archive.readObject("CmQueue", true);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(archive.getError(), 0);
    auto* queue = static_cast<CmQueue*>(read);
    // Stops the test if the elements are missing, since peek would then answer null and be
    // dereferenced below.
    ASSERT_EQ(queue->count(), 2);
    CmString expected(u"first");
    EXPECT_TRUE(queue->peek()->isEqual(&expected));
    read->releaseRef();
}
