/*
 * Checks the B-tree container by its structure as well as by its contents. Contents are read with
 * iterators in both directions, while helpers from the inspection header turn the nodes into text
 * or verify the tree's rules from the root down. Small trees with known shapes cover splitting,
 * merging and equal keys, and a long random run compares the tree with a standard multiset. An
 * order of n allows at most n - 1 elements in a node, which the expected shapes depend on.
 */
#include "base/containers/cmtbtree.h"

#include "cmbtreeinspect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{

std::string intText(int value)
{
    return std::to_string(value);
}

// In the resulting text " / " separates levels, ", " separates nodes of one level and a space
// separates values within a node, so "4 6 / 2 3, 5, 7" is a root with two values over three
// leaves.
std::string shape(const CmTBTree<int>& tree)
{
    return describeTree(tree.getRoot(), intText);
}

bool intBefore(const int& a, const int& b)
{
    return a < b;
}

template <class T>
std::vector<T> forwards(const CmTBTree<T>& tree)
{
    std::vector<T> values;
    std::unique_ptr<CmTIterator<T>> iterator(tree.newIterator());
    // next() answers the current element and then moves on, so done() has to be asked before each
    // call.
    while (!iterator->done())
        values.push_back(*iterator->next());
    return values;
}

template <class T>
std::vector<T> backwards(const CmTBTree<T>& tree)
{
    std::vector<T> values;
    std::unique_ptr<CmTIterator<T>> iterator(tree.newIterator());
    // last() puts the iterator on the final element; previous() answers that one before stepping
    // back, so nothing is skipped.
    for (iterator->last(); !iterator->done();)
        values.push_back(*iterator->previous());
    return values;
}

// Ordered by key alone; the tag tells equal keys apart.
struct Keyed
{
    int key = 0;
    char tag = 0;
    // Since the tag is left out, a probe such as {1, 0} matches any element with key 1.
    bool operator==(const Keyed& other) const { return key == other.key; }
    bool operator<(const Keyed& other) const { return key < other.key; }
    bool operator>(const Keyed& other) const { return key > other.key; }
};

std::string tags(const CmTBTree<Keyed>& tree)
{
    std::string result;
    for (const Keyed& k : forwards(tree))
        result += k.tag;
    return result;
}

} // namespace

TEST(CmTBTree, OrderBelowThreeBecomesThree)
{
    EXPECT_EQ(CmTBTree<int>(0).getOrder(), 3);
    EXPECT_EQ(CmTBTree<int>(2).getOrder(), 3);
    EXPECT_EQ(CmTBTree<int>(5).getOrder(), 5);
    CmTBTree<int> tree(7);
    std::unique_ptr<CmTContainer<int>> fresh(tree.newEmpty());
    // The order of 7 is not passed on: an empty tree made this way starts at the minimum.
    EXPECT_EQ(static_cast<CmTBTree<int>&>(*fresh).getOrder(), 3);
}

TEST(CmTBTree, OneToSevenIteratesBothWaysAndSplitsAtTheMedian)
{
    CmTBTree<int> tree(3);
    for (int v = 1; v <= 7; ++v)
        ASSERT_TRUE(tree.add(v));
    // Adding 3 overfills the leaf 1 2 3 and sends 2 up; 5 sends 4 up. Adding 7 sends 6 up, which
    // overfills the root 2 4 6, so 4 becomes a new root and the tree gains a level.
    EXPECT_EQ(shape(tree), "4 / 2, 6 / 1, 3, 5, 7");
    EXPECT_EQ(forwards(tree), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(backwards(tree), (std::vector<int>{7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(tree.count(), 7);
    EXPECT_EQ(*tree.at(3), 4);
    EXPECT_TRUE(treeIsSound(tree.getRoot(), 3, 7, intBefore));
}

TEST(CmTBTree, RemovingEverySecondValueKeepsTheRestFindableAndOrdered)
{
    CmTBTree<int> tree(3);
    for (int v = 1; v <= 7; ++v)
        tree.add(v);
    for (int v : {2, 4, 6})
    {
        ASSERT_TRUE(tree.remove(v));
        // Checked after each removal, because a later one could hide a broken intermediate state.
        EXPECT_TRUE(treeIsSound(tree.getRoot(), 3, tree.count(), intBefore)) << v;
    }
    for (int v : {1, 3, 5, 7})
        EXPECT_EQ(*tree.find(v), v);
    // Compares addresses, since a miss is recognised by the default element itself and not by its
    // value.
    for (int v : {2, 4, 6})
        EXPECT_EQ(tree.find(v), tree.getDefault());
    EXPECT_EQ(forwards(tree), (std::vector<int>{1, 3, 5, 7}));
    EXPECT_EQ(backwards(tree), (std::vector<int>{7, 5, 3, 1}));
}

TEST(CmTBTree, RemovingOneMergesTwiceAndReplacesTheRoot)
{
    CmTBTree<int> tree(3);
    for (int v = 1; v <= 7; ++v)
        tree.add(v);
    // The leaf of 1 empties and its neighbour 3 has nothing to spare, so they join with the
    // separator 2 into 2 3. That empties the parent, which joins with 4 and 6 in the same way, and
    // the tree loses a level.
    ASSERT_TRUE(tree.remove(1));
    EXPECT_EQ(shape(tree), "4 6 / 2 3, 5, 7");
    EXPECT_EQ(forwards(tree), (std::vector<int>{2, 3, 4, 5, 6, 7}));
}

TEST(CmTBTree, EqualValuesStayInOrderOfAddition)
{
    CmTBTree<Keyed> tree(4);
    for (Keyed k : {Keyed{1, 'a'}, Keyed{1, 'b'}, Keyed{1, 'c'}, Keyed{2, 'd'}, Keyed{0, 'e'}, Keyed{0, 'f'}})
        tree.add(k);
    // Keys 0, 1 and 2 come out as ef, abc and d: a new element goes behind those equal to it.
    EXPECT_EQ(tags(tree), "efabcd");
    EXPECT_EQ(tree.find({2, 0})->tag, 'd');
    EXPECT_EQ(tree.occurrencesOf({1, 0}), 3);
    EXPECT_TRUE(tree.remove({1, 0}));
    EXPECT_EQ(tree.count(), 5);
    EXPECT_EQ(tree.occurrencesOf({1, 0}), 2);
}

TEST(CmTBTree, RemoveAtFollowsTheSearchPath)
{
    // Equal a, b, c: b goes up, a and c become leaves. The search path runs to
    // the right of every equal element, so a is off it.
    CmTBTree<Keyed> tree(3);
    for (char tag : {'a', 'b', 'c'})
        tree.add({5, tag});
    std::unique_ptr<CmTIterator<Keyed>> onA(tree.newIterator());
    EXPECT_EQ(onA->current()->tag, 'a');
    // Refusal leaves the tree unchanged, although the iterator stands on a real element.
    EXPECT_FALSE(tree.removeAt(onA.get()));
    std::unique_ptr<CmTIterator<Keyed>> onC(tree.newIterator());
    onC->last();
    EXPECT_EQ(onC->current()->tag, 'c');
    // Taking c empties its leaf, and a has nothing to spare, so a and b merge into a single node.
    // That puts b at index 1 for the removal below.
    EXPECT_TRUE(tree.removeAt(onC.get()));
    EXPECT_EQ(tags(tree), "ab");
    EXPECT_TRUE(tree.removeAt(1)); // b, the root
    EXPECT_EQ(tags(tree), "a");
    EXPECT_FALSE(tree.removeAt(1));
}

TEST(CmTBTree, RemovingTheOnlyValueEmptiesTheTree)
{
    CmTBTree<std::string> tree;
    tree.add("only");
    EXPECT_TRUE(tree.remove("only"));
    // The root is released with the last value, so an empty tree is a null root and not a node
    // without elements.
    EXPECT_EQ(tree.getRoot(), nullptr);
    EXPECT_EQ(tree.count(), 0);
    std::unique_ptr<CmTIterator<std::string>> iterator(tree.newIterator());
    EXPECT_TRUE(iterator->done());
    EXPECT_FALSE(tree.remove("only"));
}

TEST(CmTBTree, AddingAStoredValueIsSafe)
{
    CmTBTree<std::string> tree(3);
    // Two strings fill a node of order 3, so the third add has to split it while its argument
    // still refers to a string inside.
    tree.add(std::string(30, 'b'));
    tree.add(std::string(30, 'c'));
    EXPECT_TRUE(tree.add(*tree.find(std::string(30, 'b')))); // splits the node it lives in
    EXPECT_EQ(forwards(tree),
              (std::vector<std::string>{std::string(30, 'b'), std::string(30, 'b'), std::string(30, 'c')}));
}

TEST(CmTBTree, CopiesTakeTheOrder)
{
    CmTBTree<int> tree(5);
    for (int v : {3, 1, 2})
        tree.add(v);
    CmTBTree<int> copy(tree);
    EXPECT_EQ(copy.getOrder(), 5);
    copy.add(4);
    EXPECT_EQ(forwards(tree), (std::vector<int>{1, 2, 3}));
    CmTBTree<int> other(3);
    other.add(9);
    // Assignment replaces the order along with the values: the target was built with 3 and held a
    // 9, and neither remains.
    other = copy;
    EXPECT_EQ(other.getOrder(), 5);
    EXPECT_EQ(forwards(other), (std::vector<int>{1, 2, 3, 4}));
}

// Random additions and removals against a multiset, checking every rule of
// the tree after each step, for several orders.
TEST(CmTBTree, StaysSoundUnderRandomAdditionsAndRemovals)
{
    for (int32 order : {3, 4, 5, 6, 7})
    {
        SCOPED_TRACE(order);
        // The seed depends on the order alone, so a failing step comes up again on the next run.
        // The factor is unsigned to keep the product free of signed overflow.
        std::mt19937 random(static_cast<unsigned>(order) * 7919u);
        CmTBTree<int> tree(order);
        std::multiset<int> expected;
        for (int step = 0; step < 1500; ++step)
        {
            // Sixty possible values over 1500 steps make duplicates frequent.
            const int value = static_cast<int>(random() % 60);
            // About two of three steps add, so the tree keeps growing while removals are mixed in.
            if (random() % 3 != 0)
            {
                ASSERT_TRUE(tree.add(value));
                expected.insert(value);
            }
            else
            {
                const bool present = expected.count(value) > 0;
                ASSERT_EQ(tree.remove(value), present);
                // Erasing through an iterator takes one element; erasing by value would take every
                // equal one, whereas the tree removes one.
                if (present) expected.erase(expected.find(value));
            }
            ASSERT_TRUE(treeIsSound(tree.getRoot(), order, static_cast<int32>(expected.size()), intBefore))
                << "step " << step;
        }
        EXPECT_EQ(forwards(tree), std::vector<int>(expected.begin(), expected.end()));
        EXPECT_EQ(backwards(tree), std::vector<int>(expected.rbegin(), expected.rend()));
        while (!tree.isEmpty())
        {
            // The loop condition keeps count() above zero, so the modulus is valid. The value is
            // copied out first, because remove() destroys an element that a reference might point
            // into.
            const int value = *tree.at(static_cast<int32>(random() % static_cast<unsigned>(tree.count())));
            ASSERT_TRUE(tree.remove(value));
            ASSERT_TRUE(treeIsSound(tree.getRoot(), order, tree.count(), intBefore));
        }
        EXPECT_EQ(tree.getRoot(), nullptr);
    }
}
