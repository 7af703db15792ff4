// Rules every typed value container shares: misses answer the default element,
// iterators at either end answer it too, and a finished iterator removes
// nothing.

#include "base/containers/cmtcontainers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{

// The dynamic class of a container; through a reference, since typeid of an
// expression that calls (a smart pointer's operator*) is evaluated.
const std::type_info& classOfContainer(const CmTContainer<int>& container)
{
    return typeid(container);
}

int32 hashInt(const int& value, int32 buckets)
{
    // The second modulus brings negative values into range: with 4 buckets, -1 % 4 is -1, adding 4
    // gives 3, and 3 % 4 stays 3.
    return (value % buckets + buckets) % buckets;
}

// Pairs a label for failure messages with a factory. A factory lets each test start from a new
// container, which the caller owns and here puts into a unique_ptr.
struct Member
{
    const char* name;
    std::function<CmTContainer<int>*()> make;
};

// A container class listed here is run through every shared rule below, so a new one needs just an
// entry that returns it ready to accept values.
std::vector<Member> members()
{
    return {
        {"CmTArray", [] { return new CmTArray<int>; }},
        {"CmTOrderedArray", [] { return new CmTOrderedArray<int>; }},
        {"CmTLinkedList", [] { return new CmTLinkedList<int>; }},
        {"CmTStack", [] { return new CmTStack<int>; }},
        {"CmTQueue", [] { return new CmTQueue<int>; }},
        {"CmTDLinkedList", [] { return new CmTDLinkedList<int>; }},
        {"CmTHashTable",
         []
         {
             auto* table = new CmTHashTable<int>(4);
             // Without a hash function the table would refuse each add, and the shared tests would
             // fail on their first value.
             table->setHashFunction(hashInt);
             return table;
         }},
        {"CmTBTree", [] { return new CmTBTree<int>(3); }},
    };
}

std::vector<int> iterate(const CmTContainer<int>& container)
{
    std::vector<int> values;
    std::unique_ptr<CmTIterator<int>> iterator(container.newIterator());
    while (!iterator->done())
        values.push_back(*iterator->next());
    return values;
}

} // namespace

TEST(CmTContainer, MissesAnswerTheDefaultElementNeverNull)
{
    for (const Member& member : members())
    {
        SCOPED_TRACE(member.name);
        std::unique_ptr<CmTContainer<int>> container(member.make());
        // Held as a pointer because the checks below compare addresses; a stored 0 would have the
        // same value as the default element.
        int* fallback = container->getDefault();
        ASSERT_NE(fallback, nullptr);
        EXPECT_EQ(*fallback, 0); // value-initialised
        EXPECT_EQ(container->at(0), fallback);
        EXPECT_EQ(container->find(1), fallback);

        for (int v : {5, 7, 9})
            ASSERT_TRUE(container->add(v));
        EXPECT_EQ(container->count(), 3);
        EXPECT_FALSE(container->isEmpty());
        // With three elements the valid indexes are 0 to 2, so -1 and 3 are the nearest misses on
        // either side.
        EXPECT_EQ(container->at(-1), fallback);
        EXPECT_EQ(container->at(3), fallback);
        EXPECT_EQ(container->find(8), fallback);
        EXPECT_FALSE(container->contains(8));
        EXPECT_EQ(container->occurrencesOf(8), 0);
        // An assertion, so that the value is read only when a real element was found.
        ASSERT_NE(container->find(7), fallback);
        EXPECT_EQ(*container->find(7), 7);
        EXPECT_TRUE(container->contains(7));
        EXPECT_FALSE(container->remove(8));
        EXPECT_FALSE(container->removeAt(-1));
        EXPECT_FALSE(container->removeAt(3));
        EXPECT_EQ(container->count(), 3);
    }
}

TEST(CmTContainer, IteratorsAnswerTheDefaultElementOffTheEnds)
{
    for (const Member& member : members())
    {
        SCOPED_TRACE(member.name);
        std::unique_ptr<CmTContainer<int>> container(member.make());
        {
            std::unique_ptr<CmTIterator<int>> empty(container->newIterator());
            EXPECT_TRUE(empty->done());
            EXPECT_EQ(empty->current(), container->getDefault());
            EXPECT_EQ(empty->next(), container->getDefault());
            // Moving to the last element of an empty container leaves the iterator finished.
            empty->last();
            EXPECT_TRUE(empty->done());
        }
        for (int v : {1, 2, 3})
            container->add(v);
        std::unique_ptr<CmTIterator<int>> iterator(container->newIterator());
        std::vector<int> forwards;
        while (!iterator->done())
            forwards.push_back(*iterator->next());
        // The iterator has already run off the end; asking again must keep answering the default
        // element instead of moving.
        EXPECT_EQ(iterator->next(), container->getDefault());
        EXPECT_EQ(iterator->current(), container->getDefault());

        std::vector<int> backwards;
        // The same finished iterator is put back to work by last(), so being done is not final.
        for (iterator->last(); !iterator->done();)
            backwards.push_back(*iterator->previous());
        EXPECT_EQ(iterator->previous(), container->getDefault());
        // Compares the two directions with each other and not with a fixed list, which leaves
        // every container free to have its own order.
        EXPECT_EQ(std::vector<int>(backwards.rbegin(), backwards.rend()), forwards);
        EXPECT_EQ(forwards.size(), 3u);
    }
}

TEST(CmTContainer, FinishedIteratorRemovesNothingEvenWhenADefaultValueIsStored)
{
    for (const Member& member : members())
    {
        SCOPED_TRACE(member.name);
        std::unique_ptr<CmTContainer<int>> container(member.make());
        // A finished iterator's current() answers the default element, whose value is also 0. A
        // removal that went by that value would wrongly take this one out.
        container->add(0);
        container->add(4);
        std::unique_ptr<CmTIterator<int>> iterator(container->newIterator());
        while (!iterator->done())
            iterator->next();
        EXPECT_FALSE(container->removeAt(iterator.get()));
        // The cast selects the overload taking a typed iterator; a null one is refused just like a
        // finished one.
        EXPECT_FALSE(container->removeAt(static_cast<CmTIterator<int>*>(nullptr)));
        EXPECT_EQ(container->count(), 2);
    }
}

TEST(CmTContainer, RemoveAtIteratorRemovesTheCurrentValue)
{
    for (const Member& member : members())
    {
        SCOPED_TRACE(member.name);
        std::unique_ptr<CmTContainer<int>> container(member.make());
        for (int v : {1, 2, 3})
            container->add(v);
        std::unique_ptr<CmTIterator<int>> iterator(container->newIterator());
        // The comma operator completes next() before current() is read, so this is the second
        // element in iteration order. It is copied because removeAt() destroys the element. Which
        // value it is depends on the container, hence no literal.
        const int second = (iterator->next(), *iterator->current());
        EXPECT_TRUE(container->removeAt(iterator.get()));
        EXPECT_EQ(container->count(), 2);
        EXPECT_FALSE(container->contains(second));
    }
}

TEST(CmTContainer, NewEmptyMakesAnEmptyContainerOfTheSameKind)
{
    for (const Member& member : members())
    {
        SCOPED_TRACE(member.name);
        std::unique_ptr<CmTContainer<int>> container(member.make());
        // A value is stored first so that the new container's emptiness cannot come from an empty
        // source.
        container->add(1);
        std::unique_ptr<CmTContainer<int>> empty(container->newEmpty());
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->count(), 0);
        EXPECT_TRUE(empty->isEmpty());
        // Compares dynamic classes, so a derived container that inherited its parent's newEmpty()
        // would fail here.
        EXPECT_EQ(classOfContainer(*empty), classOfContainer(*container));
    }
}

TEST(CmTContainer, RemoveAllEmptiesAndTheContainerStaysUsable)
{
    for (const Member& member : members())
    {
        SCOPED_TRACE(member.name);
        std::unique_ptr<CmTContainer<int>> container(member.make());
        // Twenty-five values give the order 3 tree several levels and put six or seven values in
        // each of the hash table's 4 buckets, so emptying has real structure to clear.
        for (int v = 0; v < 25; ++v)
            container->add(v);
        container->removeAll();
        EXPECT_EQ(container->count(), 0);
        EXPECT_TRUE(iterate(*container).empty());
        // For the hash table this also shows that its hash function survives removeAll(), as the
        // add would otherwise be refused.
        EXPECT_TRUE(container->add(42));
        EXPECT_EQ(iterate(*container), std::vector<int>{42});
    }
}

TEST(CmTContainer, StringValuesAreCopiedIn)
{
    CmTArray<std::string> array;
    std::string text = "alpha";
    array.add(text);
    // Changing the source afterwards tells a stored copy from a stored reference.
    text = "changed";
    EXPECT_EQ(*array.at(0), "alpha");
    EXPECT_EQ(*array.at(1), ""); // default element
}
