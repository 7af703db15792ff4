#include "base/containers/cmbtree.h"

#include "base/archive/fnewarchive.h"
#include "base/containers/cmarray.h"
#include "base/streams/fmemorystream.h"
#include "cmbtreeinspect.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// An element ordered by its value; the tag tells equal elements apart.
class BTreeItem : public CmObject
{
    CM_DECLARE_CLASS(BTreeItem, CmObject)

    explicit BTreeItem(int32 value = 0, char tag = 0) : value(value), tag(tag) { ++alive; }
    BTreeItem(const BTreeItem& other) : CmObject(other), value(other.value), tag(other.tag) { ++alive; }
    ~BTreeItem() override { --alive; }

    int32 compare(const CmObject* other) const override
    {
        const auto* item = static_cast<const BTreeItem*>(other);
        return value < item->value ? -1 : (value > item->value ? 1 : 0);
    }
    bool isEqual(const CmObject* other) const override
    {
        return other && other->isA("BTreeItem") && compare(other) == 0;
    }
    bool writeBinary(FArchive& archive) override { return archive.getStream()->writeInt32(value); }
    bool readBinary(FArchive& archive) override { return archive.getStream()->readInt32(value); }

    int32 value;
    char tag;
    static inline int alive = 0;
};

CM_IMPLEMENT_CLASS(BTreeItem, CmObject, 1);

std::string label(CmObject* const& element)
{
    return std::to_string(static_cast<BTreeItem*>(element)->value);
}

bool itemBefore(CmObject* const& a, CmObject* const& b)
{
    return a->compare(b) < 0;
}

std::string shape(const CmBTree& tree)
{
    return describeTree(tree.getRoot(), label);
}

::testing::AssertionResult sound(const CmBTree& tree)
{
    return treeIsSound(tree.getRoot(), tree.getOrder(), tree.count(), itemBefore);
}

std::vector<int32> values(const CmContainer& container)
{
    std::vector<int32> result;
    std::unique_ptr<CmIterator> iterator(container.newIterator());
    while (!iterator->done())
        result.push_back(static_cast<BTreeItem*>(iterator->next())->value);
    return result;
}

std::string tags(const CmContainer& container)
{
    std::string result;
    std::unique_ptr<CmIterator> iterator(container.newIterator());
    while (!iterator->done())
        result += static_cast<BTreeItem*>(iterator->next())->tag;
    return result;
}

// A tree of the values in mode 1, owning one reference of each.
void fill(CmBTree& tree, std::initializer_list<int32> list)
{
    tree.ownership = 1;
    for (int32 v : list)
        tree.add(new BTreeItem(v));
}

class CmBTreeTest : public ::testing::Test
{
protected:
    void SetUp() override { aliveBefore = BTreeItem::alive; }
    void TearDown() override { EXPECT_EQ(BTreeItem::alive, aliveBefore) << "elements leaked or lost"; }

    int aliveBefore = 0;
};

} // namespace

TEST_F(CmBTreeTest, OrderBelowThreeAndTheClassRecordGiveThree)
{
    EXPECT_EQ(CmBTree(0).getOrder(), 3);
    EXPECT_EQ(CmBTree(2).getOrder(), 3);
    EXPECT_EQ(CmBTree(6).getOrder(), 6);
    CmObject* made = FClassRegistry::instance()->createInstance("CmBTree");
    ASSERT_NE(made, nullptr);
    auto* tree = static_cast<CmBTree*>(made);
    EXPECT_EQ(tree->getOrder(), 3);
    EXPECT_TRUE(tree->isEmpty());
    EXPECT_TRUE(tree->isA("CmContainer"));
    EXPECT_TRUE(tree->isA("CmObject"));
    EXPECT_STREQ(tree->className(), "CmBTree");
    made->release();
}

TEST_F(CmBTreeTest, ThreeElementsSplitIntoARootAndTwoLeaves)
{
    CmBTree tree(3);
    fill(tree, {1, 2, 3});
    EXPECT_EQ(shape(tree), "2 / 1, 3");
    EXPECT_EQ(values(tree), (std::vector<int32>{1, 2, 3}));
    std::unique_ptr<CmIterator> iterator(tree.newIterator());
    iterator->last();
    std::vector<int32> backwards;
    while (!iterator->done())
        backwards.push_back(static_cast<BTreeItem*>(iterator->previous())->value);
    EXPECT_EQ(backwards, (std::vector<int32>{3, 2, 1}));
    EXPECT_EQ(iterator->previous(), nullptr);
    EXPECT_EQ(iterator->next(), nullptr);
    EXPECT_EQ(iterator->current(), nullptr);
}

TEST_F(CmBTreeTest, OneToSevenAndTheRemovalOfOne)
{
    CmBTree tree(3);
    fill(tree, {1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(shape(tree), "4 / 2, 6 / 1, 3, 5, 7");
    EXPECT_TRUE(sound(tree));
    BTreeItem one(1);
    ASSERT_TRUE(tree.remove(&one));
    // Two merges, and the emptied root gives way.
    EXPECT_EQ(shape(tree), "4 6 / 2 3, 5, 7");
    EXPECT_EQ(values(tree), (std::vector<int32>{2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(tree.count(), 6);
    EXPECT_TRUE(sound(tree));
}

TEST_F(CmBTreeTest, UnderfullNodesBorrowFromTheRightSiblingFirst)
{
    CmBTree tree(3);
    fill(tree, {1, 2, 3, 4, 5});
    ASSERT_EQ(shape(tree), "2 4 / 1, 3, 5");
    tree.add(new BTreeItem(6));
    ASSERT_EQ(shape(tree), "2 4 / 1, 3, 5 6");
    BTreeItem three(3);
    // The middle leaf empties; its right sibling has one to spare.
    ASSERT_TRUE(tree.remove(&three));
    EXPECT_EQ(shape(tree), "2 5 / 1, 4, 6");
    EXPECT_TRUE(sound(tree));
}

TEST_F(CmBTreeTest, ALastChildBorrowsFromOrMergesIntoItsLeftSibling)
{
    CmBTree tree(3);
    fill(tree, {1, 2, 3, 4, 5});
    tree.add(new BTreeItem(0));
    ASSERT_EQ(shape(tree), "2 4 / 0 1, 3, 5");
    BTreeItem five(5), three(3);
    // The last leaf empties; its left sibling (3) has none to spare: merge.
    ASSERT_TRUE(tree.remove(&five));
    EXPECT_EQ(shape(tree), "2 / 0 1, 3 4");
    EXPECT_TRUE(sound(tree));
    // Now the last leaf borrows from a left sibling that has one to spare.
    ASSERT_TRUE(tree.remove(&three));
    BTreeItem four(4);
    ASSERT_TRUE(tree.remove(&four));
    EXPECT_EQ(shape(tree), "1 / 0, 2");
    EXPECT_TRUE(sound(tree));
}

TEST_F(CmBTreeTest, InnerElementsAreReplacedByTheirSuccessor)
{
    CmBTree tree(3);
    fill(tree, {1, 2, 3, 4, 5, 6, 7});
    BTreeItem four(4);
    ASSERT_TRUE(tree.remove(&four));
    EXPECT_EQ(values(tree), (std::vector<int32>{1, 2, 3, 5, 6, 7}));
    // The successor 5 left its leaf; the repairs merged up to a new root.
    EXPECT_EQ(shape(tree), "2 5 / 1, 3, 6 7");
    EXPECT_TRUE(sound(tree));
}

TEST_F(CmBTreeTest, EqualElementsIterateInOrderOfAddition)
{
    CmBTree tree(3);
    tree.ownership = 1;
    for (char tag : {'a', 'b', 'c'})
        tree.add(new BTreeItem(1, tag));
    EXPECT_EQ(tags(tree), "abc");
    BTreeItem one(1);
    EXPECT_TRUE(tree.remove(&one));
    EXPECT_EQ(tree.count(), 2);
}

TEST_F(CmBTreeTest, OrderFourKeepsEqualElementsInOrderOfAddition)
{
    CmBTree tree(4);
    tree.ownership = 1;
    const std::pair<int32, char> added[] = {{1, 'a'}, {1, 'b'}, {1, 'c'}, {2, 'd'}, {0, 'e'}, {0, 'f'}};
    for (auto [value, tag] : added)
        tree.add(new BTreeItem(value, tag));
    EXPECT_EQ(values(tree), (std::vector<int32>{0, 0, 1, 1, 1, 2}));
    EXPECT_EQ(tags(tree), "efabcd");
    BTreeItem two(2);
    CmObject* found = tree.find(&two);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(static_cast<BTreeItem*>(found)->tag, 'd');
    BTreeItem one(1);
    EXPECT_EQ(tree.occurrencesOf(&one), 3);
    EXPECT_TRUE(sound(tree));
}

TEST_F(CmBTreeTest, RemovalOfEqualElementsFollowsTheSearchPath)
{
    CmBTree tree(3);
    tree.ownership = 1;
    auto* a = new BTreeItem(5, 'a');
    auto* b = new BTreeItem(5, 'b');
    auto* c = new BTreeItem(5, 'c');
    tree.add(a);
    tree.add(b);
    tree.add(c);
    EXPECT_EQ(describeTree(tree.getRoot(), [](CmObject* const& e)
                           { return std::string(1, static_cast<BTreeItem*>(e)->tag); }),
              "b / a, c");

    // The search path passes to the right of every equal element: a lies off it.
    std::unique_ptr<CmIterator> onA(tree.newIterator());
    ASSERT_EQ(onA->current(), a);
    EXPECT_FALSE(tree.removeAt(onA.get()));

    BTreeItem five(5);
    EXPECT_TRUE(tree.remove(&five)); // the first met: b in the root
    EXPECT_EQ(tags(tree), "ac");

    std::unique_ptr<CmIterator> onC(tree.newIterator());
    onC->last();
    ASSERT_EQ(onC->current(), c);
    EXPECT_TRUE(tree.removeAt(onC.get()));
    EXPECT_EQ(tags(tree), "a");
    EXPECT_EQ(tree.count(), 1);
}

TEST_F(CmBTreeTest, FindAnswersTheStoredElement)
{
    CmBTree tree(3);
    auto* stored = new BTreeItem(8, 'A');
    tree.ownership = 1;
    tree.add(stored);
    tree.add(new BTreeItem(3));
    BTreeItem search(8, 'B');
    EXPECT_EQ(tree.find(&search), stored);
    EXPECT_TRUE(tree.contains(&search));
    BTreeItem absent(9);
    EXPECT_EQ(tree.find(&absent), nullptr);
    EXPECT_FALSE(tree.contains(&absent));
    EXPECT_EQ(tree.find(nullptr), nullptr);
    EXPECT_EQ(tree.occurrencesOf(nullptr), 0);
    EXPECT_EQ(tree.indexOf(stored), 1);
    EXPECT_TRUE(tree.containsIdentical(stored));
    EXPECT_FALSE(tree.containsIdentical(&search));
}

TEST_F(CmBTreeTest, RemovingTheOnlyElementFreesTheRoot)
{
    CmBTree tree(3);
    fill(tree, {4});
    BTreeItem four(4);
    EXPECT_TRUE(tree.remove(&four));
    EXPECT_EQ(tree.getRoot(), nullptr);
    EXPECT_EQ(tree.count(), 0);
    std::unique_ptr<CmIterator> iterator(tree.newIterator());
    EXPECT_TRUE(iterator->done());
    EXPECT_FALSE(tree.remove(&four));
    EXPECT_FALSE(tree.removeAt(iterator.get()));
    EXPECT_FALSE(tree.removeAt(0));
}

TEST_F(CmBTreeTest, NullArgumentsAreRefused)
{
    CmBTree tree(3);
    EXPECT_FALSE(tree.add(nullptr));
    EXPECT_EQ(tree.count(), 0);
    fill(tree, {1});
    EXPECT_FALSE(tree.remove(nullptr));
    EXPECT_FALSE(tree.removeAt(static_cast<CmIterator*>(nullptr)));
    EXPECT_EQ(tree.at(-1), nullptr);
    EXPECT_EQ(tree.at(1), nullptr);
    EXPECT_EQ(tree.count(), 1);
}

TEST_F(CmBTreeTest, RemoveAtIndexTakesThatPositionOfTheOrder)
{
    CmBTree tree(3);
    fill(tree, {10, 30, 20, 50, 40});
    EXPECT_TRUE(tree.removeAt(2));
    EXPECT_EQ(values(tree), (std::vector<int32>{10, 20, 40, 50}));
    EXPECT_FALSE(tree.removeAt(4));
    EXPECT_TRUE(sound(tree));
}

TEST_F(CmBTreeTest, ModeTwoRetainsOnAddAndReleasesOnEveryRemoval)
{
    auto* x = new BTreeItem(1);
    auto* y = new BTreeItem(2);
    auto* z = new BTreeItem(3);
    {
        CmBTree tree(3);
        tree.ownership = 2;
        tree.add(x);
        tree.add(y);
        tree.add(z);
        EXPECT_EQ(x->getRefCount(), 2);
        EXPECT_EQ(y->getRefCount(), 2);
        EXPECT_TRUE(tree.remove(x));
        EXPECT_EQ(x->getRefCount(), 1);
        std::unique_ptr<CmIterator> iterator(tree.newIterator());
        EXPECT_TRUE(tree.removeAt(iterator.get()));
        EXPECT_EQ(y->getRefCount(), 1);
        tree.add(x);
        tree.removeAll();
        EXPECT_EQ(x->getRefCount(), 1);
        EXPECT_EQ(z->getRefCount(), 1);
        tree.add(z);
        EXPECT_EQ(z->getRefCount(), 2);
    } // the destructor releases like removeAll
    EXPECT_EQ(z->getRefCount(), 1);
    x->release();
    y->release();
    z->release();
}

TEST_F(CmBTreeTest, ModeOneRemovalDestroysAnElementAddedWithCountOne)
{
    BTreeItem seven(7); // the search object
    const int before = BTreeItem::alive;
    CmBTree tree(3);
    tree.ownership = 1;
    auto* item = new BTreeItem(7);
    tree.add(item);
    EXPECT_EQ(item->getRefCount(), 1);
    EXPECT_EQ(BTreeItem::alive, before + 1);
    EXPECT_TRUE(tree.remove(&seven));
    EXPECT_EQ(BTreeItem::alive, before);
    fill(tree, {1, 2, 3});
    tree.removeAll();
    EXPECT_EQ(BTreeItem::alive, before);
}

TEST_F(CmBTreeTest, ModeZeroTouchesNoCount)
{
    BTreeItem a(1), b(2);
    {
        CmBTree tree(3);
        tree.add(&a);
        tree.add(&b);
        EXPECT_EQ(a.getRefCount(), 1);
        EXPECT_TRUE(tree.remove(&a));
        EXPECT_EQ(a.getRefCount(), 1);
        tree.removeAll();
        EXPECT_EQ(b.getRefCount(), 1);
        tree.add(&b);
    }
    EXPECT_EQ(b.getRefCount(), 1);
}

TEST_F(CmBTreeTest, CopiesTakeOrderModeAndClonesInModeOne)
{
    CmBTree tree(5);
    fill(tree, {3, 1, 2});
    CmBTree copy(tree);
    EXPECT_EQ(copy.getOrder(), 5);
    EXPECT_EQ(copy.ownership, 1);
    EXPECT_EQ(copy.count(), 3);
    EXPECT_EQ(values(copy), (std::vector<int32>{1, 2, 3}));
    EXPECT_NE(copy.at(0), tree.at(0)); // clones

    CmObject* cloned = tree.clone();
    EXPECT_STREQ(cloned->className(), "CmBTree");
    EXPECT_EQ(static_cast<CmBTree*>(cloned)->count(), 3);
    cloned->release();

    CmBTree shared(3);
    shared.ownership = 2;
    shared.add(tree.at(0));
    CmBTree other(4);
    other = shared;
    EXPECT_EQ(other.getOrder(), 3);
    EXPECT_EQ(other.at(0), tree.at(0)); // the same object, retained again
    EXPECT_EQ(tree.at(0)->getRefCount(), 3);
    auto& self = other; // through a reference: the assignment itself is what is tested
    other = self;
    EXPECT_EQ(other.count(), 1);
}

TEST_F(CmBTreeTest, CopyFromAnyContainerSortsWithOrderThree)
{
    CmArray array(0, 10);
    array.ownership = 1;
    for (int32 v : {5, 3, 9, 1})
        array.add(new BTreeItem(v));
    CmBTree tree(static_cast<const CmContainer&>(array));
    EXPECT_EQ(tree.getOrder(), 3);
    EXPECT_EQ(tree.ownership, 1);
    EXPECT_EQ(values(tree), (std::vector<int32>{1, 3, 5, 9}));
    EXPECT_EQ(tree.count(), 4);
    EXPECT_TRUE(sound(tree));
}

TEST_F(CmBTreeTest, BinaryFormRoundTripsSorted)
{
    FMemoryStream stream;
    {
        CmBTree tree(3);
        fill(tree, {4, 2, 6, 1});
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(tree.writeBinary(writer));
    }
    stream.rewind();
    FNewArchive reader(&stream, false);
    CmBTree read(3);
    ASSERT_TRUE(read.readBinary(reader));
    EXPECT_EQ(read.ownership, 1);
    EXPECT_EQ(values(read), (std::vector<int32>{1, 2, 4, 6}));
    EXPECT_TRUE(sound(read));
}
