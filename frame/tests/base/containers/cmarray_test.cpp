/*
 * Exercises CmArray: capacity and growth, positional and sorted insertion, searching, iteration,
 * copying, and the binary and attribute forms. Much of it turns on the ownership mode. Mode 0
 * leaves references alone, mode 1 takes over the reference an element arrives with, and mode 2
 * retains one of its own, so the element is shared with the caller. Elements are ArrayTestItem
 * objects that count how many are alive, and the ArrayTest fixture compares that count before and
 * after each test, so a lost or doubled release fails the test even if its own expectations hold.
 */
#include "base/containers/cmarray.h"

#include "base/archive/fnewarchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fmemorystream.h"
#include "base/containers/cmlinkedlist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{

// An element ordered by `key`; `tag` tells apart elements with equal keys.
class ArrayTestItem : public CmObject
{
    CM_DECLARE_CLASS(ArrayTestItem, CmObject)

    explicit ArrayTestItem(int32 key = 0, int32 tag = 0) : key(key), tag(tag) { ++live; }
    // Copies are counted as well, so clones made by an owning array take part in the leak check.
    ArrayTestItem(const ArrayTestItem& other) : CmObject(other), key(other.key), tag(other.tag) { ++live; }
    ~ArrayTestItem() override { --live; }

    bool isEqual(const CmObject* other) const override
    {
        // Only the key decides and the tag is ignored. That lets a test build a probe equal to an
        // element, yet still see by tag which of several equal elements it got.
        return other && other->isA("ArrayTestItem") && static_cast<const ArrayTestItem*>(other)->key == key;
    }
    int32 compare(const CmObject* other) const override
    {
        // The cast is unchecked, so the other object must be a non-null ArrayTestItem. Comparing
        // rather than subtracting avoids overflow for keys far apart.
        int32 otherKey = static_cast<const ArrayTestItem*>(other)->key;
        return key < otherKey ? -1 : (key > otherKey ? 1 : 0);
    }
    bool writeBinary(FArchive& archive) override
    {
        return archive.getStream()->writeInt32(key) && archive.getStream()->writeInt32(tag);
    }
    bool readBinary(FArchive& archive) override
    {
        // A negative key is written without complaint but refused here, after both numbers have
        // been consumed. ReadFailingAtTheThirdObjectKeepsTwo uses this to make reading fail at a
        // chosen element.
        return archive.getStream()->readInt32(key) && archive.getStream()->readInt32(tag) && key >= 0;
    }

    int32 key;
    int32 tag;
    // Goes up in both constructors and down in the destructor, and covers items on the stack as
    // well as those in arrays.
    static inline int32 live = 0;
};
CM_IMPLEMENT_CLASS(ArrayTestItem, CmObject, 1);

using ArrayItem = ArrayTestItem;

// The index must name an existing element, since at() answers null outside the elements and the
// result is dereferenced.
int32 keyAt(const CmContainer& container, int32 index)
{
    return static_cast<ArrayItem*>(container.at(index))->key;
}

int32 tagAt(const CmContainer& container, int32 index)
{
    return static_cast<ArrayItem*>(container.at(index))->tag;
}

std::vector<int32> keysOf(const CmContainer& container)
{
    std::vector<int32> keys;
    for (int32 i = 0; i < container.count(); ++i)
        keys.push_back(keyAt(container, i));
    return keys;
}

class ArrayTest : public ::testing::Test
{
protected:
    void SetUp() override { liveBefore = ArrayItem::live; }
    // Runs after the test body has ended, when its local arrays and probes are already gone.
    void TearDown() override { EXPECT_EQ(ArrayItem::live, liveBefore) << "items leaked or freed twice"; }

    // An owning array with items of these keys, in this order; tags count up.
    static void fill(CmArray& array, std::initializer_list<int32> keys)
    {
        // The mode is set before the first add, so the array takes over the creation reference of
        // each item and the test needs no release of its own.
        array.ownership = 1;
        int32 tag = 0;
        for (int32 key : keys)
            array.add(new ArrayItem(key, tag++));
    }

    int32 liveBefore = 0;
};

} // namespace

// ---------------------------------------------------------------------------
// Capacity and growth

TEST_F(ArrayTest, GrowsByItsStepAndSizeIsTheCapacity)
{
    CmArray array(0, 10);
    EXPECT_EQ(array.size(), 0);
    array.ownership = 1;
    array.add(new ArrayItem(0));
    // The first add takes the capacity from 0 to one whole step, which then lasts for ten
    // elements. The eleventh brings it to 20.
    EXPECT_EQ(array.size(), 10);
    EXPECT_EQ(array.count(), 1);
    for (int32 i = 1; i < 10; ++i)
        array.add(new ArrayItem(i));
    EXPECT_EQ(array.size(), 10);
    array.add(new ArrayItem(10));
    EXPECT_EQ(array.size(), 20);
    EXPECT_EQ(array.count(), 11);
}

TEST_F(ArrayTest, AZeroStepNeverGrows)
{
    CmArray array(4, 0);
    array.ownership = 1;
    for (int32 i = 0; i < 4; ++i)
        EXPECT_TRUE(array.add(new ArrayItem(i)));
    auto* fifth = new ArrayItem(5);
    // A refused add or insert takes no reference even in mode 1. The item still belongs to the
    // test, which has to release it below.
    EXPECT_FALSE(array.add(fifth));
    EXPECT_FALSE(array.insertAt(0, fifth));
    EXPECT_EQ(array.count(), 4);
    EXPECT_EQ(array.size(), 4);
    fifth->releaseRef();
}

TEST_F(ArrayTest, CreateFunctionMakesAnEmptyArrayWithStepTen)
{
    CmObject* object = FClassRegistry::instance()->createInstance("CmArray");
    ASSERT_NE(object, nullptr);
    auto* array = static_cast<CmArray*>(object);
    EXPECT_EQ(array->size(), 0);
    EXPECT_EQ(array->getGrowthStep(), 10);
    EXPECT_EQ(array->ownership, 0);
    EXPECT_TRUE(array->isA("CmContainer"));
    array->releaseRef();
}

TEST_F(ArrayTest, ResizeKeepsOrCutsElements)
{
    CmArray array;
    fill(array, {1, 2, 3, 4});
    // An explicit resize sets exactly the capacity asked for and does not round it up to the
    // growth step.
    EXPECT_TRUE(array.resize(8));
    EXPECT_EQ(array.size(), 8);
    EXPECT_EQ(keysOf(array), (std::vector<int32>{1, 2, 3, 4}));

    int32 before = ArrayItem::live;
    EXPECT_TRUE(array.resize(2)); // mode 1: the two cut off are released
    EXPECT_EQ(ArrayItem::live, before - 2);
    EXPECT_EQ(keysOf(array), (std::vector<int32>{1, 2}));

    EXPECT_TRUE(array.resize(0));
    EXPECT_EQ(array.size(), 0);
    EXPECT_TRUE(array.isEmpty());
    // The count was taken with four elements in the array; two went at resize(2) and the last two
    // go here.
    EXPECT_EQ(ArrayItem::live, before - 4);
    EXPECT_FALSE(array.resize(-1));
}

TEST_F(ArrayTest, ResizeInSharingModeGivesReferencesBack)
{
    auto* kept = new ArrayItem(1);
    auto* cut = new ArrayItem(2);
    {
        CmArray array;
        array.ownership = 2;
        array.add(kept);
        array.add(cut);
        array.resize(1);
        // The cut item is back to the test's own reference, while the kept one still has the
        // array's as well.
        EXPECT_EQ(cut->getRefCount(), 1);
        EXPECT_EQ(kept->getRefCount(), 2);
    }
    kept->releaseRef();
    cut->releaseRef();
}

TEST_F(ArrayTest, RemoveAllKeepsTheBlock)
{
    CmArray array(0, 5);
    fill(array, {1, 2, 3});
    array.removeAll();
    EXPECT_EQ(array.count(), 0);
    EXPECT_EQ(array.size(), 5);
}

// ---------------------------------------------------------------------------
// Positional insertion and removal

TEST_F(ArrayTest, InsertAtShiftsAndAppendsAtCount)
{
    CmArray array;
    fill(array, {1, 3});
    EXPECT_TRUE(array.insertAt(1, new ArrayItem(2)));
    // The position is read after the first insertion. The array is {1, 2, 3} by then, so 4 goes in
    // at index 3, which equals the count and is the highest position allowed.
    EXPECT_TRUE(array.insertAt(array.count(), new ArrayItem(4)));
    EXPECT_TRUE(array.insertAt(0, new ArrayItem(0)));
    EXPECT_EQ(keysOf(array), (std::vector<int32>{0, 1, 2, 3, 4}));

    auto* stray = new ArrayItem(9);
    // One past the count would leave a hole, so it is refused. After the three refusals the test
    // still holds the only reference to the stray item.
    EXPECT_FALSE(array.insertAt(array.count() + 1, stray));
    EXPECT_FALSE(array.insertAt(-1, stray));
    EXPECT_FALSE(array.insertAt(0, nullptr));
    stray->releaseRef();
}

TEST_F(ArrayTest, ReplaceAtAppliesBothRules)
{
    auto* oldOne = new ArrayItem(1);
    auto* newOne = new ArrayItem(2);
    {
        CmArray array;
        array.ownership = 2;
        array.add(oldOne);
        EXPECT_TRUE(array.replaceAt(0, newOne));
        EXPECT_EQ(oldOne->getRefCount(), 1);
        EXPECT_EQ(newOne->getRefCount(), 2);
        // Replacing an element by itself keeps it alive.
        EXPECT_TRUE(array.replaceAt(0, newOne));
        // Replacing an element by itself takes one reference and gives one back, so the count
        // stays at 2.
        EXPECT_EQ(newOne->getRefCount(), 2);
        EXPECT_FALSE(array.replaceAt(1, oldOne));
        EXPECT_FALSE(array.replaceAt(0, nullptr));
    }
    oldOne->releaseRef();
    newOne->releaseRef();
}

TEST_F(ArrayTest, RemoveTakesTheVeryPointerNotAnEqualOne)
{
    CmArray array;
    auto* first = new ArrayItem(7, 1);
    auto* second = new ArrayItem(7, 2);
    array.ownership = 1;
    array.add(first);
    array.add(second);
    ArrayItem twin(7);
    // The twin equals both elements by key but is neither of them. If remove went by equality, it
    // would take out the first one here.
    EXPECT_FALSE(array.remove(&twin));
    EXPECT_TRUE(array.remove(second));
    ASSERT_EQ(array.count(), 1);
    EXPECT_EQ(array.at(0), first);
    EXPECT_FALSE(array.remove(nullptr));
}

TEST_F(ArrayTest, RemoveAtClearsTheVacatedSlot)
{
    CmArray array;
    fill(array, {1, 2, 3});
    EXPECT_TRUE(array.removeAt(0));
    EXPECT_EQ(keysOf(array), (std::vector<int32>{2, 3}));
    // Slot 2 lies behind the last element after the shift but still inside the block, and must
    // read as null instead of the old pointer to key 3.
    EXPECT_EQ(array.at(2), nullptr);
    EXPECT_FALSE(array.removeAt(2));
    EXPECT_FALSE(array.removeAt(-1));
}

TEST_F(ArrayTest, RemovingTheElementJustReturnedSkipsItsSuccessor)
{
    CmArray array;
    fill(array, {1, 2, 3, 4});
    std::unique_ptr<CmIterator> it(array.newIterator());
    std::vector<int32> seen;
    while (!it->done())
    {
        auto* element = static_cast<ArrayItem*>(it->next());
        // The key is read before the removal, because the array owns the element and frees it when
        // removing it.
        seen.push_back(element->key);
        if (element->key == 2) array.remove(element);
    }
    // When next() has returned key 2 the iterator already stands at index 2. The removal shifts 3
    // down to index 1 and 4 to index 2, so the following next() returns 4 and key 3 is never seen.
    EXPECT_EQ(seen, (std::vector<int32>{1, 2, 4}));
    EXPECT_EQ(keysOf(array), (std::vector<int32>{1, 3, 4}));
}

TEST_F(ArrayTest, RemoveAtIteratorUsesItsCurrentElement)
{
    CmArray array;
    fill(array, {1, 2, 3});
    std::unique_ptr<CmIterator> it(array.newIterator());
    it->next();
    // next() returned key 1 and moved on, so the current element is key 2. That one is removed,
    // not the one just returned.
    EXPECT_TRUE(array.removeAt(it.get()));
    EXPECT_EQ(keysOf(array), (std::vector<int32>{1, 3}));
    it->last();
    it->next();
    EXPECT_FALSE(array.removeAt(it.get())); // done: no current element
    EXPECT_FALSE(array.removeAt(static_cast<CmIterator*>(nullptr)));
}

// ---------------------------------------------------------------------------
// Searching

TEST_F(ArrayTest, SearchesAskTheElements)
{
    // A probe whose own isEqual refuses everything: the array asks its
    // elements, the base indexOf asks the probe.
    struct Shy : ArrayItem
    {
        // Shy declares no class name of its own, so isA still accepts it as an ArrayTestItem and
        // the elements compare it by key.
        explicit Shy(int32 key) : ArrayItem(key) {}
        bool isEqual(const CmObject*) const override { return false; }
    } probe(2);
    CmArray array;
    fill(array, {1, 2, 2, 3});
    EXPECT_EQ(array.find(&probe), array.at(1));
    EXPECT_TRUE(array.contains(&probe));
    EXPECT_EQ(array.occurrencesOf(&probe), 2);
    EXPECT_EQ(array.indexOfEqual(&probe), 1);
    // The same probe is found above and missed here, so the two calls are not interchangeable when
    // isEqual differs between the two sides.
    EXPECT_EQ(array.indexOf(&probe), -1);
    EXPECT_FALSE(array.containsIdentical(&probe));
    EXPECT_TRUE(array.containsIdentical(array.at(3)));
    EXPECT_EQ(array.indexOfIdentical(array.at(3)), 3);
}

TEST_F(ArrayTest, SearchEdges)
{
    CmArray array;
    ArrayItem probe(1);
    EXPECT_EQ(array.find(&probe), nullptr);
    EXPECT_EQ(array.occurrencesOf(&probe), 0);
    EXPECT_FALSE(array.contains(&probe));
    fill(array, {1});
    EXPECT_EQ(array.find(nullptr), nullptr);
    EXPECT_EQ(array.occurrencesOf(nullptr), 0);
    EXPECT_FALSE(array.contains(nullptr));
    EXPECT_EQ(array.indexOf(nullptr), -1);
    ArrayItem absent(5);
    EXPECT_EQ(array.indexOf(&absent), -1);
    EXPECT_EQ(array.at(-1), nullptr);
    // The array holds one element, so this asks for an empty slot, while the next line asks for a
    // position past the block. Both have to give null.
    EXPECT_EQ(array.at(array.count()), nullptr);
    EXPECT_EQ(array.at(array.size()), nullptr);
}

// ---------------------------------------------------------------------------
// Iterator

TEST_F(ArrayTest, IteratorWalksBothWays)
{
    CmArray array;
    fill(array, {1, 2, 3});
    std::unique_ptr<CmIterator> it(array.newIterator());
    EXPECT_EQ(it->current(), array.at(0));
    it->last();
    // previous() returns the current element and then steps back, mirroring next(). After two
    // calls from index 2 the iterator stands at index 0.
    EXPECT_EQ(it->previous(), array.at(2));
    EXPECT_EQ(it->previous(), array.at(1));
    EXPECT_EQ(it->current(), array.at(0));
}

TEST_F(ArrayTest, PreviousAtTheStartLeavesTheIteratorDone)
{
    CmArray array;
    fill(array, {1, 2});
    std::unique_ptr<CmIterator> it(array.newIterator());
    // The element at index 0 is still returned, but the step back leaves no position. From then on
    // neither next() nor previous() brings the iterator back; only first() does in this test.
    EXPECT_EQ(it->previous(), array.at(0));
    EXPECT_TRUE(it->done());
    EXPECT_EQ(it->next(), nullptr);
    EXPECT_EQ(it->previous(), nullptr);
    EXPECT_EQ(it->current(), nullptr);
    EXPECT_TRUE(it->done());
    it->first();
    EXPECT_EQ(it->current(), array.at(0));
}

TEST_F(ArrayTest, IndexOfCurrent)
{
    CmArray array;
    fill(array, {1, 2, 3});
    std::unique_ptr<CmIterator> it(array.newIterator());
    it->skipForward(2);
    // skipForward(2) moves from index 0 to index 2, the last element. One more next() ends the
    // walk, and with no current element the answer is -1.
    EXPECT_EQ(array.indexOfCurrent(it.get()), 2);
    it->next();
    EXPECT_EQ(array.indexOfCurrent(it.get()), -1);
    EXPECT_EQ(array.indexOfCurrent(nullptr), -1);
}

// ---------------------------------------------------------------------------
// Sorted use

TEST_F(ArrayTest, FindInsertPositionCases)
{
    CmArray array;
    fill(array, {10, 20, 20, 30, 40});
    struct Case
    {
        int32 key;
        int32 expected;
    };
    // A key up to the first one goes to 0 and a key from the last one on goes to the end, so 10
    // gives 0 and 40 gives 5. In between, the position is behind any equal elements: 20 gives 3,
    // after both 20s. The high bound of -1 stands for the whole array.
    for (const Case& c : {Case{5, 0}, Case{10, 0}, Case{15, 1}, Case{20, 3}, Case{25, 3}, Case{30, 4},
                          Case{35, 4}, Case{40, 5}, Case{50, 5}})
    {
        ArrayItem probe(c.key);
        EXPECT_EQ(array.findInsertPosition(&probe, 0, -1), c.expected) << "key " << c.key;
    }
    EXPECT_EQ(array.findInsertPosition(nullptr, 0, -1), -1);
    CmArray empty;
    ArrayItem probe(1);
    // An empty array has one possible position, 0, whereas a null probe gives -1.
    EXPECT_EQ(empty.findInsertPosition(&probe, 0, -1), 0);
}

TEST_F(ArrayTest, FindInsertPositionWithAnInnerUpperBound)
{
    CmArray array;
    fill(array, {10, 20, 30, 40, 50});
    // An inner `high` bounds the search and the last element is not consulted.
    ArrayItem big(99);
    EXPECT_EQ(array.findInsertPosition(&big, 0, 2), 5);
    ArrayItem mid(25);
    EXPECT_EQ(array.findInsertPosition(&mid, 0, 2), 2);
    // A `low` above 0 skips the front rule.
    ArrayItem front(10);
    EXPECT_EQ(array.findInsertPosition(&front, 1, -1), 1);
}

TEST_F(ArrayTest, AddSortedPlacesEqualsAsDescribed)
{
    CmArray array;
    fill(array, {10, 20, 30});
    array.addSorted(new ArrayItem(10, 100)); // equal to the first: goes in front
    // fill() handed out tags 0 to 2, so tags from 100 on mark the items added later.
    EXPECT_EQ(tagAt(array, 0), 100);
    array.addSorted(new ArrayItem(20, 101)); // equal to a middle one: behind it
    EXPECT_EQ(keysOf(array), (std::vector<int32>{10, 10, 20, 20, 30}));
    EXPECT_EQ(tagAt(array, 3), 101);
    array.addSorted(new ArrayItem(30, 102)); // equal to the last: appended
    EXPECT_EQ(tagAt(array, 5), 102);
    // Tag 2 is the original 30, which stays ahead of the equal item just appended.
    EXPECT_EQ(tagAt(array, 4), 2);
    array.addSorted(new ArrayItem(15, 103));
    EXPECT_EQ(keysOf(array), (std::vector<int32>{10, 10, 15, 20, 20, 30, 30}));
    EXPECT_FALSE(array.addSorted(nullptr));

    CmArray empty;
    empty.ownership = 1;
    EXPECT_TRUE(empty.addSorted(new ArrayItem(1)));
    EXPECT_EQ(empty.count(), 1);
}

TEST_F(ArrayTest, AddSortedRespectsAZeroStep)
{
    CmArray array(2, 0);
    fill(array, {1, 3});
    auto* extra = new ArrayItem(2);
    // The array is full and has a step of 0. Like a refused add, this leaves the item with the
    // test, hence the release below.
    EXPECT_FALSE(array.addSorted(extra));
    extra->releaseRef();
}

namespace
{

// Both lists must already be in ascending order, since mergeSorted relies on it and does not sort.
struct MergeCase
{
    std::vector<int32> existing;
    std::vector<int32> incoming;
};

// Works out the expected keys independently of the array. The first list is taken by value because
// the answer is built in it.
std::vector<int32> sortedMerge(std::vector<int32> a, const std::vector<int32>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    std::sort(a.begin(), a.end());
    return a;
}

} // namespace

TEST_F(ArrayTest, MergeSortedKeepsOrderAndGrowsExactly)
{
    const MergeCase cases[] = {
        {{}, {1, 2, 3}},                       // empty array: append
        {{1, 2}, {2, 3, 4}},                   // all behind: append
        {{5, 6}, {1, 2, 5}},                   // all in front
        {{1, 4, 7, 10}, {0, 2, 3, 8, 11, 12}}, // interleaved
        {{1, 3, 5}, {3, 3}},                   // equal to an inner element
        {{2, 4}, {}},                          // nothing to add
    };
    for (const MergeCase& c : cases)
    {
        CmArray array(0, 10);
        // In mode 2 the array shares the items, so the test keeps the creation references in
        // `made` and can check every item's count after the merge.
        array.ownership = 2;
        std::vector<ArrayItem*> made;
        for (int32 key : c.existing)
        {
            made.push_back(new ArrayItem(key));
            array.add(made.back());
        }
        // This array keeps the default mode and takes no references. A count of 2 below is
        // therefore the test's own plus one from the merged array.
        CmArray other;
        for (int32 key : c.incoming)
        {
            made.push_back(new ArrayItem(key));
            other.add(made.back());
        }
        int32 capacity = array.size();
        EXPECT_TRUE(array.mergeSorted(other));
        EXPECT_EQ(keysOf(array), sortedMerge(c.existing, c.incoming));
        int32 total = static_cast<int32>(c.existing.size() + c.incoming.size());
        // A merge that does not fit grows to exactly the total, not to the next step: the empty
        // array goes from 0 to 3. With four elements and six more, the total of 10 still fits the
        // first block and the capacity stays.
        EXPECT_EQ(array.size(), total > capacity ? total : capacity);
        for (ArrayItem* item : made)
            EXPECT_EQ(item->getRefCount(), 2); // mode 2 retained each one once
        // The array gives its references back first, so each releaseRef in the loop drops the last
        // one.
        array.removeAll();
        for (ArrayItem* item : made)
            item->releaseRef();
    }
}

TEST_F(ArrayTest, MergeSortedKeepsTheOthersOrderAmongEquals)
{
    CmArray array;
    fill(array, {1, 9});
    CmArray other;
    // The other array must not own its items, because the merge hands their only references to the
    // first array. Two owners would each release them.
    other.ownership = 0;
    std::vector<ArrayItem*> incoming = {new ArrayItem(5, 1), new ArrayItem(5, 2), new ArrayItem(5, 3)};
    for (ArrayItem* item : incoming)
        other.add(item);
    EXPECT_TRUE(array.mergeSorted(other)); // mode 1 takes over the references
    EXPECT_EQ(keysOf(array), (std::vector<int32>{1, 5, 5, 5, 9}));
    // The three equal items land at indexes 1 to 3, and their tags have to read 1, 2, 3 as in the
    // other array.
    EXPECT_EQ(tagAt(array, 1), 1);
    EXPECT_EQ(tagAt(array, 3), 3);
}

TEST_F(ArrayTest, SortOrdersByCompare)
{
    CmArray empty;
    empty.sort();
    EXPECT_TRUE(empty.isEmpty());

    CmArray array;
    fill(array, {5, 3, 9, 1, 3, 7});
    array.sort();
    // Only the keys are compared, so the test does not settle which of the two 3s comes first.
    EXPECT_EQ(keysOf(array), (std::vector<int32>{1, 3, 3, 5, 7, 9}));
}

TEST_F(ArrayTest, SwapExchangesTwoSlots)
{
    CmArray array;
    fill(array, {1, 2, 3});
    EXPECT_TRUE(array.swap(0, 2));
    EXPECT_EQ(keysOf(array), (std::vector<int32>{3, 2, 1}));
    EXPECT_TRUE(array.swap(1, 1));
    EXPECT_FALSE(array.swap(0, 3));
    EXPECT_FALSE(array.swap(-1, 0));
    // Swapping moves the pointers alone. No reference is taken or given back, so the count is
    // still the one the array started with.
    EXPECT_EQ(array.at(0)->getRefCount(), 1);
}

// ---------------------------------------------------------------------------
// Copies

TEST_F(ArrayTest, CopyConstructionFromAnArrayClonesInOwningMode)
{
    CmArray source(3, 7);
    fill(source, {1, 2});
    CmArray copy(source);
    // The copy takes over the capacity of 3 although only two slots are used, and the growth step
    // too.
    EXPECT_EQ(copy.size(), 3);
    EXPECT_EQ(copy.getGrowthStep(), 7);
    EXPECT_EQ(copy.ownership, 1);
    EXPECT_EQ(keysOf(copy), (std::vector<int32>{1, 2}));
    // In mode 1 each array releases its elements when it goes, so sharing the pointers would
    // release them twice. The copy has to clone them.
    EXPECT_NE(copy.at(0), source.at(0));

    auto* cloned = static_cast<CmArray*>(source.clone());
    EXPECT_TRUE(cloned->isTypeOf("CmArray"));
    EXPECT_EQ(keysOf(*cloned), (std::vector<int32>{1, 2}));
    cloned->releaseRef();
}

TEST_F(ArrayTest, CopyFromAnotherContainerHasNoGrowth)
{
    auto* a = new ArrayItem(1);
    auto* b = new ArrayItem(2);
    CmLinkedList list;
    list.ownership = 2;
    list.add(a);
    list.add(b);
    {
        CmArray copy(static_cast<const CmContainer&>(list));
        // The capacity is just the number of elements and the step is 0, so the copy is full from
        // the start and the add below is refused.
        EXPECT_EQ(copy.size(), 2);
        EXPECT_EQ(copy.getGrowthStep(), 0);
        EXPECT_EQ(copy.ownership, 2);
        EXPECT_EQ(copy.at(1), b);
        // The test, the list and the copy hold one reference each. Mode 2 is taken over from the
        // list, so the items are shared and not cloned.
        EXPECT_EQ(b->getRefCount(), 3);
        auto* extra = new ArrayItem(3);
        EXPECT_FALSE(copy.add(extra)); // full, and it never grows by itself
        extra->releaseRef();
    }
    EXPECT_EQ(b->getRefCount(), 2);
    list.removeAll();
    a->releaseRef();
    b->releaseRef();
}

TEST_F(ArrayTest, AssignmentReplacesAndSelfAssignmentKeeps)
{
    CmArray source(4, 3);
    fill(source, {1, 2});
    CmArray target;
    fill(target, {7, 8, 9});
    target = source;
    // The three old items must have been released on the way; the fixture's count at the end would
    // show them otherwise.
    EXPECT_EQ(keysOf(target), (std::vector<int32>{1, 2}));
    EXPECT_EQ(target.getGrowthStep(), 3);
    EXPECT_EQ(target.size(), 4);
    EXPECT_NE(target.at(0), source.at(0));

    CmArray& same = target;
    // Assignment first drops the target's elements in the ordinary case, so when both sides are
    // the same array it has to leave them alone or there would be nothing left to copy.
    target = same;
    EXPECT_EQ(keysOf(target), (std::vector<int32>{1, 2}));
}

// ---------------------------------------------------------------------------
// Persistent forms

TEST_F(ArrayTest, BinaryBlockStartsWithTheGrowthStep)
{
    FMemoryStream stream;
    {
        CmArray array(0, 7);
        fill(array, {3, 4});
        // The second argument is true for writing and false for reading.
        FNewArchive out(&stream, true);
        ASSERT_TRUE(array.writeBinary(out));
    }
    stream.rewind();
    int32 step = 0;
    uint16 mode = 0;
    int32 count = 0;
    // The block begins with the step in four bytes, the mode in two and the count in four,
    // followed by the elements. ReadingReservesOnlyWhatTheDataCanHold patches the step and count
    // at these offsets.
    stream.readInt32(step);
    stream.readInt16u(mode);
    stream.readInt32(count);
    EXPECT_EQ(step, 7);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(count, 2);

    stream.rewind();
    FNewArchive in(&stream, false);
    CmArray back(0, 10);
    ASSERT_TRUE(back.readBinary(in));
    // The array was made with a step of 10, so the 7 can only come from the stream.
    EXPECT_EQ(back.getGrowthStep(), 7);
    EXPECT_EQ(back.ownership, 1);
    EXPECT_EQ(keysOf(back), (std::vector<int32>{3, 4}));
}

TEST_F(ArrayTest, AnArrayThatNeverGrowsStillReadsBack)
{
    FMemoryStream stream;
    {
        CmArray array(3, 0);
        fill(array, {1, 2, 3});
        FNewArchive out(&stream, true);
        ASSERT_TRUE(out.writeObject(&array, true));
    }
    stream.rewind();
    FNewArchive in(&stream, false);
    auto* back = static_cast<CmArray*>(in.readObject("CmArray", true));
    ASSERT_NE(back, nullptr);
    // A step of 0 means add() cannot make room. Reading must therefore reserve the slots itself,
    // or grow before it takes over the stored step, or not one element would fit.
    EXPECT_EQ(keysOf(*back), (std::vector<int32>{1, 2, 3}));
    EXPECT_EQ(back->getGrowthStep(), 0);
    back->releaseRef();
}

TEST_F(ArrayTest, ReadFailingAtTheThirdObjectKeepsTwo)
{
    FMemoryStream stream;
    {
        CmArray array;
        // The item with key -1 is written normally but its readBinary refuses it, so reading stops
        // there and the item with key 4 is not reached.
        fill(array, {1, 2, -1, 4});
        FNewArchive out(&stream, true);
        ASSERT_TRUE(array.writeBinary(out));
    }
    stream.rewind();
    FNewArchive in(&stream, false);
    CmArray back;
    EXPECT_FALSE(back.readBinary(in));
    EXPECT_EQ(keysOf(back), (std::vector<int32>{1, 2}));
    // The mode has to be in force even though reading failed, since the array still owns the two
    // items it kept and must free them.
    EXPECT_EQ(back.ownership, 1);
}

TEST_F(ArrayTest, AttributeFormHasNoGrowthStep)
{
    FAttributes attributes;
    CmArray array(0, 7);
    fill(array, {1, 2});
    ASSERT_TRUE(array.storeAttributes(attributes));
    int64 mode = 0;
    EXPECT_TRUE(attributes.getInt64("ownership", mode));
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(attributes.countEntries(), 2); // "ownership" and "obj"

    CmArray back;
    ASSERT_TRUE(back.restoreAttributes(attributes));
    EXPECT_EQ(back.ownership, 1);
    ASSERT_EQ(back.count(), 2);
    // The attribute form passes on the objects themselves, so this is the same item and not a copy
    // as in the binary form.
    EXPECT_EQ(back.at(0), array.at(0));
    // Mode 1 now: both arrays own one reference each.
    EXPECT_EQ(array.at(0)->getRefCount(), 2);
}

// ---------------------------------------------------------------------------
// Reading from damaged or hostile data

// Whatever mode an array was stored in, the elements read arrive with one
// reference that only the array holds: it must give each back when it goes.
TEST_F(ArrayTest, ReadElementsAreGivenBackInEveryStoredMode)
{
    // Mode 9 is none of the three modes used elsewhere here and stands for a damaged value.
    for (uint16 mode : {0, 1, 2, 9})
    {
        SCOPED_TRACE(mode);
        FMemoryStream stream;
        FAttributes attributes;
        CmArray array;
        fill(array, {5, 6, 7});
        // The items were added in mode 1 and the mode is changed only while storing. It goes back
        // to 1 further down, before removeAll, so that the array still frees its own items.
        array.ownership = mode;
        {
            FNewArchive out(&stream, true);
            ASSERT_TRUE(out.writeObject(&array, true));
        }
        ASSERT_TRUE(array.storeAttributes(attributes));
        array.ownership = 1;
        stream.rewind();
        {
            FNewArchive in(&stream, false);
            auto* back = static_cast<CmArray*>(in.readObject("CmArray", true));
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(keysOf(*back), (std::vector<int32>{5, 6, 7}));
            // Only a stored 1 comes back unchanged; 0, 2 and 9 all become 2. If mode 0 were kept,
            // the array would not release the references it received and the items would leak.
            EXPECT_EQ(back->ownership, mode == 1 ? 1 : 2);
            back->releaseRef();
        }
        {
            CmArray restored;
            ASSERT_TRUE(restored.restoreAttributes(attributes));
            EXPECT_EQ(keysOf(restored), (std::vector<int32>{5, 6, 7}));
            EXPECT_EQ(restored.ownership, mode == 1 ? 1 : 2);
        }
        // The attributes may still hold the items through this entry, so it is removed along with
        // the array's elements. The live count can then be checked in each round, which ties a
        // leak to its mode.
        attributes.removeAttribute("obj");
        array.removeAll();
        EXPECT_EQ(ArrayItem::live, liveBefore);
    }
}

// The stored growth step and count are data: the block reserved while reading
// is the stored count when the bytes left can hold that many records, and
// never the step. The stored step is the array's own afterwards.
TEST_F(ArrayTest, ReadingReservesOnlyWhatTheDataCanHold)
{
    struct Case
    {
        const char* what;
        int32 step;
        int32 count;  // stored count; -1: the real one
        bool read;    // readBinary succeeds
        int32 size;   // capacity afterwards
    };
    // With a plausible count the capacity ends at exactly 3, whatever the step says. With a count
    // the data cannot hold nothing is reserved in advance, and the array grows by its own step to
    // 10 for the three items that are there.
    const Case cases[] = {
        {"ordinary step", 7, -1, true, 3},
        {"step larger than the data", 200000000, -1, true, 3},
        {"largest step", 0x7fffffff, -1, true, 3},
        {"no step", 0, -1, true, 3},
        {"count beyond the data", 0x7fffffff, 0x7fffffff, false, 10},
        {"count a little beyond the data", 0x7fffffff, 1000, false, 10},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        FMemoryStream stream;
        {
            CmArray array(0, 10);
            fill(array, {1, 2, 3});
            FNewArchive out(&stream, true);
            ASSERT_TRUE(array.writeBinary(out));
        }
        stream.rewind();
        // Overwrites the stored step at the start of the block, leaving the mode and the elements
        // as written.
        stream.writeInt32(test.step);
        if (test.count >= 0)
        {
            // The count sits at offset 6, behind four bytes of step and two of mode.
            stream.seek(6, 0);
            stream.writeInt32(test.count);
        }
        stream.rewind();
        FNewArchive in(&stream, false);
        CmArray back;
        EXPECT_EQ(back.readBinary(in), test.read);
        // This holds for the failing cases too: the three real items are kept and reading fails
        // only when it looks for a fourth.
        EXPECT_EQ(keysOf(back), (std::vector<int32>{1, 2, 3}));
        EXPECT_EQ(back.size(), test.size);
        // The stored step is taken over even when reading failed, so only later growth uses it.
        EXPECT_EQ(back.getGrowthStep(), test.step);
    }
}

// An array that holds itself (our writer writes one as a back-reference)
// comes back without that element: holding itself, it would never be freed.
TEST_F(ArrayTest, AnArrayDoesNotReadItselfBackAsItsElement)
{
    FMemoryStream stream;
    {
        auto* array = new CmArray;
        array->ownership = 1;
        array->add(new ArrayItem(1));
        // The array adds itself in mode 0 so that no reference to itself is taken over. The mode
        // goes back to 1 afterwards, giving the elements item 1, the array, item 2.
        array->ownership = 0;
        array->add(array);
        array->ownership = 1;
        array->add(new ArrayItem(2));
        FNewArchive out(&stream, true);
        ASSERT_TRUE(out.writeObject(array, true));
        // Removing itself in mode 1 would make the array release its own last reference in the
        // middle of the call. Mode 0 takes the pointer out without that, and mode 1 is then needed
        // again so that the final release frees the two items.
        array->ownership = 0;
        array->removeAt(1);
        array->ownership = 1;
        array->releaseRef();
    }
    stream.rewind();
    FNewArchive in(&stream, false);
    auto* back = static_cast<CmArray*>(in.readObject("CmArray", true));
    ASSERT_NE(back, nullptr);
    // keysOf casts each element to ArrayTestItem, so it relies on the array itself having been
    // left out.
    EXPECT_EQ(keysOf(*back), (std::vector<int32>{1, 2}));
    // Leaving the element out does not count as a read error, and item 2 behind it is still read.
    EXPECT_EQ(in.getError(), 0);
    EXPECT_EQ(back->getRefCount(), 2); // the reader's table and ours
    back->releaseRef();
}
