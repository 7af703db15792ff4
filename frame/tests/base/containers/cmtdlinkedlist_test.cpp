/*
 * Checks the doubly linked list and the dictionary of associations, which offers the same calls
 * for adding, removing and taking from the front. List contents are read straight from the nodes,
 * once along the next links from the head and once along the previous links from the tail. Both
 * readings must agree after a change, since a removal that repairs one direction only would pass a
 * forward check alone.
 */
#include "base/containers/cmtdlinkedlist.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

template <class T>
std::vector<T> forwards(const CmTDLinkedList<T>& list)
{
    std::vector<T> values;
    for (auto* node = list.getHead(); node; node = node->next)
        values.push_back(node->value);
    return values;
}

// Also checks the back links.
template <class T>
std::vector<T> backwards(const CmTDLinkedList<T>& list)
{
    std::vector<T> values;
    // Each value goes in at the front, so a walk from the tail yields head-to-tail order and can
    // be compared with forwards() directly.
    for (auto* node = list.getTail(); node; node = node->previous)
        values.insert(values.begin(), node->value);
    return values;
}

} // namespace

TEST(CmTDLinkedList, KeepsBothLinksThroughRemovals)
{
    CmTDLinkedList<int> list;
    for (int v : {1, 2, 3, 4, 5})
        list.add(v);
    // Takes the middle, the head and then the tail: {1, 2, 4, 5}, {2, 4, 5}, {2, 4}.
    EXPECT_TRUE(list.removeAt(2));
    EXPECT_TRUE(list.removeAt(0));
    EXPECT_TRUE(list.removeAt(2));
    EXPECT_EQ(forwards(list), (std::vector<int>{2, 4}));
    EXPECT_EQ(backwards(list), forwards(list));
    EXPECT_TRUE(list.remove(4));
    EXPECT_TRUE(list.remove(2));
    // Both ends must be cleared with the last node, or a later add would link to a destroyed one.
    EXPECT_EQ(list.getHead(), nullptr);
    EXPECT_EQ(list.getTail(), nullptr);
    EXPECT_EQ(list.count(), 0);
}

TEST(CmTDLinkedList, AddsAndTakesAtTheFront)
{
    // With pointers as values the default element is null, so an empty list's removeFirst() can be
    // told from a stored address.
    CmTDLinkedList<void*> list;
    int a = 0, b = 0;
    EXPECT_EQ(list.removeFirst(), nullptr);
    list.add(&a);
    list.addFirst(&b);
    EXPECT_EQ(forwards(list), (std::vector<void*>{&b, &a}));
    EXPECT_EQ(backwards(list), forwards(list));
    EXPECT_EQ(list.removeFirst(), &b);
    EXPECT_EQ(list.removeFirst(), &a);
    EXPECT_EQ(list.removeFirst(), nullptr);
    EXPECT_TRUE(list.addFirst(&a)); // an empty list gets it as tail too
    EXPECT_EQ(list.getTail()->value, &a);
}

TEST(CmTDLinkedList, RemoveTakesOnlyTheFirstEqualValue)
{
    CmTDLinkedList<int> list;
    for (int v : {3, 1, 3})
        list.add(v);
    EXPECT_TRUE(list.remove(3));
    // The match is the head here, so the head has to move on while the equal tail stays.
    EXPECT_EQ(forwards(list), (std::vector<int>{1, 3}));
    EXPECT_EQ(backwards(list), forwards(list));
}

TEST(CmTDLinkedList, CopiesAreIndependent)
{
    CmTDLinkedList<std::string> list;
    list.add("a");
    CmTDLinkedList<std::string> copy(list);
    copy.add("b");
    EXPECT_EQ(forwards(list), std::vector<std::string>{"a"});
    EXPECT_EQ(backwards(copy), (std::vector<std::string>{"a", "b"}));
    list = copy;
    EXPECT_EQ(backwards(list), (std::vector<std::string>{"a", "b"}));
}

TEST(CmTDictionary, PutNeverReplacesAPresentKey)
{
    CmTDictionary<std::string, std::string> dictionary;
    EXPECT_TRUE(dictionary.put("title", "first"));
    // A refused put leaves both the count and the first value untouched.
    EXPECT_FALSE(dictionary.put("title", "second"));
    EXPECT_EQ(dictionary.count(), 1);
    EXPECT_EQ(*dictionary.get("title"), "first");
}

TEST(CmTDictionary, GetOfAnAbsentKeyAnswersTheDefaultAssociationsValue)
{
    CmTDictionary<unsigned long, unsigned long> dictionary;
    dictionary.put(0x102030, 0x0a0b0c);
    unsigned long* missing = dictionary.get(7);
    ASSERT_NE(missing, nullptr);
    // The answer points into the default association itself, so callers get a valid pointer on a
    // miss and must compare addresses to detect one.
    EXPECT_EQ(missing, &dictionary.getDefault()->value);
    EXPECT_EQ(*missing, 0u);
    EXPECT_EQ(*dictionary.get(0x102030), 0x0a0b0cu);
}

TEST(CmTDictionary, KeepsTheOrderOfAdditionAndRemovesFirst)
{
    CmTDictionary<int, std::string> dictionary;
    dictionary.put(3, "c");
    dictionary.put(1, "a");
    dictionary.put(2, "b");
    // Keys went in as 3, 1, 2 and come out that way; they are not sorted.
    EXPECT_EQ(dictionary.removeFirst().value, "c");
    EXPECT_EQ(dictionary.removeFirst().key, 1);
    EXPECT_EQ(dictionary.count(), 1);
    // The association matches by key, so the stored "b" does not matter.
    EXPECT_TRUE(dictionary.remove({2, ""}));
    EXPECT_EQ(dictionary.removeFirst().value, ""); // the default association
    CmTDictionary<int, std::string> copy;
    copy.put(5, "e");
    dictionary = copy;
    EXPECT_EQ(*dictionary.get(5), "e");
}
