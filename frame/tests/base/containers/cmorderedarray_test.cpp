/*
 * Checks that CmOrderedArray keeps its elements ascending by compare(), whether they arrive by
 * add, by copy or assignment from another container, or from a stream. The element class counts
 * its live objects and the fixture compares that count around each test, so a leaked or doubly
 * released item shows up. `fill` makes the array the owner of what it adds and numbers the items
 * as they come, so tags show where elements with equal keys land. Searches are tried below and
 * from three elements, because findIndex and find match by isEqual() in the first case and by
 * compare() in the second.
 */
#include "base/containers/cmorderedarray.h"

#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "base/containers/cmarray.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// Ordered by `key`; equal (isEqual) only when key and `tag` both match, so
// that compare-equal and isEqual-equal can be told apart.
class OrderedTestItem : public CmObject
{
    CM_DECLARE_CLASS(OrderedTestItem, CmObject)

    explicit OrderedTestItem(int32 key = 0, int32 tag = 0) : key(key), tag(tag) { ++live; }
    // Counts as well, because the destructor lowers `live` for copies too; without this, tests
    // that clone items would end with too low a count.
    OrderedTestItem(const OrderedTestItem& other) : CmObject(other), key(other.key), tag(other.tag)
    {
        ++live;
    }
    ~OrderedTestItem() override { --live; }

    bool isEqual(const CmObject* other) const override
    {
        // The cast is made before the class is known; the item is read only after the null and isA
        // checks in the next line have passed.
        auto* item = static_cast<const OrderedTestItem*>(other);
        return other && other->isA("OrderedTestItem") && item->key == key && item->tag == tag;
    }
    // Makes no check on its argument, which must be a non-null OrderedTestItem. The tag plays no
    // part, so (4, 1) and (4, 99) compare as 0.
    int32 compare(const CmObject* other) const override
    {
        int32 otherKey = static_cast<const OrderedTestItem*>(other)->key;
        return key < otherKey ? -1 : (key > otherKey ? 1 : 0);
    }
    // Key first, then tag; readBinary has to read them in the same order.
    bool writeBinary(FArchive& archive) override
    {
        return archive.getStream()->writeInt32(key) && archive.getStream()->writeInt32(tag);
    }
    bool readBinary(FArchive& archive) override
    {
        return archive.getStream()->readInt32(key) && archive.getStream()->readInt32(tag);
    }

    int32 key;
    int32 tag;
    static inline int32 live = 0;
};
CM_IMPLEMENT_CLASS(OrderedTestItem, CmObject, 1);

using OrderedItem = OrderedTestItem;

// The cast is unchecked, so the container may hold only OrderedItem elements.
std::vector<int32> orderedKeysOf(const CmContainer& container)
{
    std::vector<int32> keys;
    for (int32 i = 0; i < container.count(); ++i)
        keys.push_back(static_cast<OrderedItem*>(container.at(i))->key);
    return keys;
}

std::vector<int32> tagsOf(const CmContainer& container)
{
    std::vector<int32> tags;
    for (int32 i = 0; i < container.count(); ++i)
        tags.push_back(static_cast<OrderedItem*>(container.at(i))->tag);
    return tags;
}

class OrderedArrayTest : public ::testing::Test
{
protected:
    void SetUp() override { liveBefore = OrderedItem::live; }
    // Runs after the test body has returned, when its arrays and probes are already destroyed, so
    // whatever they owned must be gone by now.
    void TearDown() override { EXPECT_EQ(OrderedItem::live, liveBefore) << "items leaked or freed twice"; }

    // Owning; items get tags 0, 1, 2... in the order added.
    static void fill(CmOrderedArray& array, std::initializer_list<int32> keys)
    {
        // Set before the first add, so that the array takes over the reference of each new item.
        array.ownership = 1;
        // Starts at 0 on each call, so filling an array twice gives repeated tags.
        int32 tag = 0;
        for (int32 key : keys)
            array.add(new OrderedItem(key, tag++));
    }

    int32 liveBefore = 0;
};

} // namespace

TEST_F(OrderedArrayTest, AddKeepsAscendingOrder)
{
    CmOrderedArray array;
    fill(array, {3, 1, 2});
    EXPECT_EQ(orderedKeysOf(array), (std::vector<int32>{1, 2, 3}));
    // Goes into the array already filled, so the result merges both sets, with the second 2 beside
    // the first.
    fill(array, {0, 5, 4, 2});
    EXPECT_EQ(orderedKeysOf(array), (std::vector<int32>{0, 1, 2, 2, 3, 4, 5}));
    EXPECT_FALSE(array.add(nullptr));
}

TEST_F(OrderedArrayTest, EqualElementsKeepInsertionOrder)
{
    CmOrderedArray array;
    fill(array, {5, 5, 9, 5, 1, 1});
    EXPECT_EQ(orderedKeysOf(array), (std::vector<int32>{1, 1, 5, 5, 5, 9}));
    // The keys 5, 5, 9, 5, 1, 1 got tags 0 to 5 in turn. The 1s are tags 4 and 5, the 5s are tags
    // 0, 1 and 3, and the 9 is tag 2.
    EXPECT_EQ(tagsOf(array), (std::vector<int32>{4, 5, 0, 1, 3, 2}));

    // Equal to the first element: behind it, unlike CmArray::addSorted.
    CmOrderedArray front;
    fill(front, {1, 7});
    front.add(new OrderedItem(1, 10));
    EXPECT_EQ(tagsOf(front), (std::vector<int32>{0, 10, 1}));
}

TEST_F(OrderedArrayTest, FindInsertPosition)
{
    // Starts with no slots and grows by ten.
    CmOrderedArray array(0, 10);
    fill(array, {10, 20, 20, 30});
    struct Case
    {
        int32 key;
        int32 expected;
    };
    // The position is the one behind the last element that is not greater. Key 20 in 10, 20, 20,
    // 30 gives 3, and 5, smaller than everything, gives 0.
    for (const Case& c :
         {Case{5, 0}, Case{10, 1}, Case{15, 1}, Case{20, 3}, Case{25, 3}, Case{30, 4}, Case{35, 4}})
    {
        OrderedItem probe(c.key);
        EXPECT_EQ(array.findInsertPosition(&probe), c.expected) << "key " << c.key;
    }
    EXPECT_EQ(array.findInsertPosition(nullptr), -1);

    CmOrderedArray full(2, 0);
    fill(full, {1, 2});
    OrderedItem probe(1);
    // By order alone the answer would be 1; a full array answers -1 whatever the key.
    EXPECT_EQ(full.findInsertPosition(&probe), -1);
    CmOrderedArray empty(1, 0);
    EXPECT_EQ(empty.findInsertPosition(&probe), 0);
    CmOrderedArray noSlots; // no room yet: add grows before it asks
    EXPECT_EQ(noSlots.findInsertPosition(&probe), -1);
}

TEST_F(OrderedArrayTest, FindUsesTheSortOrderFromThreeElements)
{
    CmOrderedArray array;
    fill(array, {1, 4, 4, 4, 9});
    // Compare-equal to the run but isEqual to none of its members.
    OrderedItem probe(4, 99);
    // The run of 4s covers indexes 1 to 3, and the answer is its first index, even though the tag
    // 99 matches none of them.
    EXPECT_EQ(array.findIndex(&probe), 1);
    EXPECT_EQ(array.find(&probe), array.at(1));
    EXPECT_TRUE(array.contains(&probe));
    // Counting goes by isEqual, so the same probe that contains() accepts occurs zero times.
    EXPECT_EQ(array.occurrencesOf(&probe), 0);
    OrderedItem absent(5);
    EXPECT_EQ(array.findIndex(&absent), -1);
    EXPECT_EQ(array.find(&absent), nullptr);
    EXPECT_FALSE(array.contains(&absent));
}

TEST_F(OrderedArrayTest, FindUsesEqualityBelowThreeElements)
{
    CmOrderedArray array;
    // Two elements, one short of the number at which compare() takes over.
    fill(array, {4, 4});
    OrderedItem sameKey(4, 99);
    EXPECT_EQ(array.findIndex(&sameKey), -1);
    EXPECT_EQ(array.find(&sameKey), nullptr);
    OrderedItem second(4, 1);
    // Key and tag must both match here, so the first 4, with tag 0, is passed over.
    EXPECT_EQ(array.findIndex(&second), 1);
    EXPECT_EQ(array.find(&second), array.at(1));
    EXPECT_EQ(array.occurrencesOf(&second), 1);

    CmOrderedArray empty;
    EXPECT_EQ(empty.findIndex(&second), -1);
    EXPECT_EQ(array.findIndex(nullptr), -1);
}

TEST_F(OrderedArrayTest, RemoveTakesTheFirstEqualAtOrAfterTheRun)
{
    CmOrderedArray array;
    fill(array, {1, 4, 4, 4, 9}); // tags 0..4; the 4s have tags 1, 2, 3
    OrderedItem second(4, 2);
    // Probes count as live objects too, so the number is taken after `second` has been made.
    int32 before = OrderedItem::live;
    // Compare leads to the run of 4s at tag 1; isEqual then rejects that one and accepts the next,
    // tag 2.
    EXPECT_TRUE(array.remove(&second));
    EXPECT_EQ(tagsOf(array), (std::vector<int32>{0, 1, 3, 4}));
    EXPECT_EQ(OrderedItem::live, before - 1);

    // Its key is in the array but its tag is not, so the removal finds nothing to take.
    OrderedItem notThere(4, 77);
    EXPECT_FALSE(array.remove(&notThere));
    OrderedItem absent(6);
    EXPECT_FALSE(array.remove(&absent));
    EXPECT_FALSE(array.remove(nullptr));
}

TEST_F(OrderedArrayTest, RemoveIdenticalNeedsTheVeryPointer)
{
    CmOrderedArray array;
    fill(array, {1, 4, 4, 9});
    // Same key and tag as the element at index 2, yet a different object.
    OrderedItem twin(4, 2);
    EXPECT_FALSE(array.removeIdentical(&twin));
    CmObject* target = array.at(2);
    EXPECT_TRUE(array.removeIdentical(target));
    EXPECT_EQ(tagsOf(array), (std::vector<int32>{0, 1, 3}));
}

TEST_F(OrderedArrayTest, RemoveAtIndexAndIterator)
{
    CmOrderedArray array;
    fill(array, {1, 2, 3, 4});
    EXPECT_TRUE(array.removeAt(0));
    // Three elements are left, so 3 is one past the last index.
    EXPECT_FALSE(array.removeAt(3));
    EXPECT_FALSE(array.removeAt(-1));
    EXPECT_EQ(orderedKeysOf(array), (std::vector<int32>{2, 3, 4}));

    std::unique_ptr<CmIterator> it(array.newIterator());
    // Moves to index 1, which holds key 3 after the removal above.
    it->next();
    EXPECT_EQ(array.indexOfCurrent(it.get()), 1);
    EXPECT_TRUE(array.removeAt(it.get()));
    EXPECT_EQ(orderedKeysOf(array), (std::vector<int32>{2, 4}));
    // Five steps run past the two remaining elements, so there is no current element to remove or
    // to number.
    it->skipForward(5);
    EXPECT_FALSE(array.removeAt(it.get()));
    EXPECT_EQ(array.indexOfCurrent(it.get()), -1);
}

TEST_F(OrderedArrayTest, RemoveAllKeepsTheBlock)
{
    CmOrderedArray array;
    fill(array, {1, 2});
    int32 before = OrderedItem::live;
    array.removeAll();
    EXPECT_EQ(OrderedItem::live, before - 2);
    EXPECT_EQ(array.count(), 0);
    // These are the ten slots gained with the first add; only the elements are released.
    EXPECT_EQ(array.size(), 10);
}

TEST_F(OrderedArrayTest, BaseSearchesStillAskTheObject)
{
    CmOrderedArray array;
    fill(array, {1, 2, 3});
    CmObject* middle = array.at(1);
    EXPECT_TRUE(array.containsIdentical(middle));
    // Equal to the middle element in key and tag, so a search by isEqual finds it and one by
    // pointer does not.
    OrderedItem twin(2, 1);
    EXPECT_FALSE(array.containsIdentical(&twin));
    EXPECT_EQ(array.indexOf(&twin), 1);
    EXPECT_EQ(array.at(-1), nullptr);
    EXPECT_EQ(array.at(3), nullptr);
}

TEST_F(OrderedArrayTest, CreateFunctionGrowsInStepsOfTen)
{
    auto* array = static_cast<CmOrderedArray*>(FClassRegistry::instance()->createInstance("CmOrderedArray"));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->size(), 0);
    array->ownership = 1;
    array->add(new OrderedItem(1));
    EXPECT_EQ(array->size(), 10);
    // Ten more make eleven elements, one over the first ten slots, so a second step is needed.
    for (int32 i = 0; i < 10; ++i)
        array->add(new OrderedItem(i));
    EXPECT_EQ(array->size(), 20);
    EXPECT_EQ(array->count(), 11);
    array->releaseRef();
}

TEST_F(OrderedArrayTest, AZeroStepRefusesWhenFull)
{
    CmOrderedArray array(2, 0);
    fill(array, {2, 1});
    auto* extra = new OrderedItem(3);
    EXPECT_FALSE(array.add(extra));
    // A refused add doesn't take over the reference, so it is still the test's to release.
    extra->releaseRef();
    // Makes room for one more, which the next add takes without any growth.
    EXPECT_TRUE(array.resize(3));
    array.add(new OrderedItem(0));
    EXPECT_EQ(orderedKeysOf(array), (std::vector<int32>{0, 1, 2}));
    int32 before = OrderedItem::live;
    // Shrinking below the count releases the elements that no longer fit, here keys 1 and 2 from
    // the end.
    EXPECT_TRUE(array.resize(1));
    EXPECT_EQ(OrderedItem::live, before - 2);
    EXPECT_EQ(orderedKeysOf(array), (std::vector<int32>{0}));
}

TEST_F(OrderedArrayTest, IteratorPastTheFirstElementIsDone)
{
    CmOrderedArray array;
    fill(array, {1, 2});
    std::unique_ptr<CmIterator> it(array.newIterator());
    // Answers the first element and steps off the front; from there next() doesn't come back in.
    EXPECT_EQ(it->previous(), array.at(0));
    EXPECT_TRUE(it->done());
    EXPECT_EQ(it->next(), nullptr);
    EXPECT_EQ(it->current(), nullptr);
    EXPECT_EQ(it->previous(), nullptr);
    it->last();
    EXPECT_EQ(it->next(), array.at(1));
    EXPECT_TRUE(it->done());
}

TEST_F(OrderedArrayTest, CopiesReinsertInOrder)
{
    CmOrderedArray source(0, 4);
    fill(source, {3, 1, 2});
    CmOrderedArray copy(source);
    EXPECT_EQ(copy.ownership, 1);
    EXPECT_EQ(copy.getGrowthStep(), 4);
    EXPECT_EQ(orderedKeysOf(copy), (std::vector<int32>{1, 2, 3}));
    // The source owns its items, so the copy has to hold others with the same keys.
    EXPECT_NE(copy.at(0), source.at(0));

    CmArray unsorted;
    unsorted.ownership = 1;
    unsorted.add(new OrderedItem(9));
    unsorted.add(new OrderedItem(4));
    // The cast selects the constructor that takes any container. The new array has as many slots
    // as the source has elements, and step 0.
    CmOrderedArray fromArray(static_cast<const CmContainer&>(unsorted));
    EXPECT_EQ(fromArray.size(), 2);
    EXPECT_EQ(fromArray.getGrowthStep(), 0);
    EXPECT_EQ(orderedKeysOf(fromArray), (std::vector<int32>{4, 9}));

    CmOrderedArray assigned;
    fill(assigned, {7});
    assigned = source;
    EXPECT_EQ(orderedKeysOf(assigned), (std::vector<int32>{1, 2, 3}));
    // The second name makes it a self-assignment, which must leave the elements in place.
    CmOrderedArray& same = assigned;
    assigned = same;
    EXPECT_EQ(orderedKeysOf(assigned), (std::vector<int32>{1, 2, 3}));

    auto* cloned = static_cast<CmOrderedArray*>(source.clone());
    EXPECT_TRUE(cloned->isTypeOf("CmOrderedArray"));
    EXPECT_EQ(orderedKeysOf(*cloned), (std::vector<int32>{1, 2, 3}));
    cloned->releaseRef();
}

TEST_F(OrderedArrayTest, BinaryFormIsThePlainContainerBlock)
{
    FMemoryStream stream;
    {
        CmOrderedArray array(0, 4);
        fill(array, {2, 1});
        FNewArchive out(&stream, true);
        // Called directly and not through writeObject, so the stream begins with the container's
        // own data.
        ASSERT_TRUE(array.writeBinary(out));
    }
    stream.rewind();
    // The block opens with the 16-bit mode, followed by the 32-bit count.
    uint16 mode = 0;
    int32 count = 0;
    stream.readInt16u(mode);
    stream.readInt32(count);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(count, 2);

    // Read into a plain container block reader that re-inserts in order.
    stream.rewind();
    FNewArchive in(&stream, false);
    CmOrderedArray back;
    fill(back, {0, 3});
    // Differs from the written mode 1 on purpose, to show that reading replaces it.
    back.ownership = 2;
    ASSERT_TRUE(back.readBinary(in));
    EXPECT_EQ(back.ownership, 1);
    // Reading adds to what is there: 1 and 2 from the stream fall between 0 and 3.
    EXPECT_EQ(orderedKeysOf(back), (std::vector<int32>{0, 1, 2, 3}));
    // Owned now: the two items made by fill were added while it owned them.
}
