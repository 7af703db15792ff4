/*
 * Checks the singly linked list together with the stack and queue variants. Contents are read by
 * following the next links from the head, and the tail is checked separately because appending
 * depends on it. Most tests therefore take nodes from an end and then look at or add to what
 * remains. The variants differ in which end is used: a stack pushes at the head, while a queue
 * adds at the tail and is emptied from index 0.
 */
#include "base/containers/cmtlinkedlist.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

template <class T>
std::vector<T> contents(const CmTLinkedList<T>& list)
{
    std::vector<T> values;
    for (auto* node = list.getHead(); node; node = node->next)
        values.push_back(node->value);
    return values;
}

} // namespace

TEST(CmTLinkedList, RemovesByIndexAtHeadMiddleAndTail)
{
    CmTLinkedList<int> list;
    for (int v : {1, 2, 3, 4, 5})
        list.add(v);
    // Removing the tail first, then the head, then a middle node gives {1, 2, 3, 4}, {2, 3, 4} and
    // {2, 4}.
    EXPECT_TRUE(list.removeAt(4));
    EXPECT_EQ(list.getTail()->value, 4);
    EXPECT_TRUE(list.removeAt(0));
    EXPECT_TRUE(list.removeAt(1));
    EXPECT_EQ(contents(list), (std::vector<int>{2, 4}));
    EXPECT_EQ(list.count(), 2);
    EXPECT_TRUE(list.add(6)); // the tail is still right
    EXPECT_EQ(contents(list), (std::vector<int>{2, 4, 6}));
}

TEST(CmTLinkedList, RemoveTakesOnlyTheFirstEqualValue)
{
    CmTLinkedList<int> list;
    for (int v : {7, 1, 7, 2})
        list.add(v);
    EXPECT_TRUE(list.remove(7));
    // The second 7 stays in place; only the one nearest the head goes.
    EXPECT_EQ(contents(list), (std::vector<int>{1, 7, 2}));
    EXPECT_EQ(list.occurrencesOf(7), 1);
}

TEST(CmTLinkedList, RemoveLastAnswersTheTailOrTheDefault)
{
    CmTLinkedList<std::string> list;
    // An empty list answers the default value and stays empty, so callers that must know the
    // difference ask isEmpty() first.
    EXPECT_EQ(list.removeLast(), "");
    list.add("a");
    list.add("b");
    EXPECT_EQ(list.removeLast(), "b");
    // The node before the removed one becomes the tail, although nodes hold no link back to it.
    EXPECT_EQ(list.getTail()->value, "a");
    EXPECT_EQ(list.removeLast(), "a");
    EXPECT_EQ(list.getHead(), nullptr);
    EXPECT_EQ(list.getTail(), nullptr);
    EXPECT_TRUE(list.isEmpty());
}

TEST(CmTLinkedList, IteratorStepsBackThroughASinglyLinkedList)
{
    CmTLinkedList<int> list;
    for (int v : {1, 2, 3})
        list.add(v);
    std::unique_ptr<CmTIterator<int>> iterator(list.newIterator());
    // Nodes link forwards only, yet stepping back has to visit 3, 2 and 1 and then finish.
    iterator->last();
    EXPECT_EQ(*iterator->previous(), 3);
    EXPECT_EQ(*iterator->previous(), 2);
    EXPECT_EQ(*iterator->previous(), 1);
    EXPECT_TRUE(iterator->done());
}

TEST(CmTLinkedList, CopiesAreIndependent)
{
    CmTLinkedList<int> list;
    list.add(1);
    CmTLinkedList<int> copy(list);
    copy.add(2);
    EXPECT_EQ(contents(list), std::vector<int>{1});
    EXPECT_EQ(contents(copy), (std::vector<int>{1, 2}));
    list = copy;
    auto& self = list; // through a reference: the assignment itself is what is tested
    // Self-assignment must not clear the list before copying from it, or both values would be
    // lost.
    list = self;
    EXPECT_EQ(contents(list), (std::vector<int>{1, 2}));
}

TEST(CmTStack, PushPutsTheNewestAtTheHead)
{
    CmTStack<int> stack;
    for (int v : {1, 2, 3})
        EXPECT_TRUE(stack.push(v));
    EXPECT_EQ(stack.getHead()->value, 3);
    // The first push also set the tail, and later pushes leave it there, so the tail is the oldest
    // value.
    EXPECT_EQ(stack.getTail()->value, 1);
    EXPECT_EQ(*stack.at(0), 3);
    EXPECT_EQ(stack.count(), 3);
    EXPECT_TRUE(stack.removeAt(0));
    EXPECT_EQ(stack.getHead()->value, 2);
    // With 3 gone from the head, the stack is 2, 1 and its tail is the oldest value, not the
    // newest.
    EXPECT_EQ(stack.removeLast(), 1);
    EXPECT_EQ(stack.removeLast(), 2);
    EXPECT_TRUE(stack.push(4)); // an emptied stack gets a tail again
    EXPECT_EQ(stack.getTail()->value, 4);
}

TEST(CmTQueue, UserValuesStartAtZero)
{
    CmTQueue<int> queue;
    EXPECT_EQ(queue.userValue1, 0);
    EXPECT_EQ(queue.userValue2, 0);
    queue.add(1);
    queue.add(2);
    // Index 0 is the value added first, so removing there gives first in, first out.
    EXPECT_TRUE(queue.removeAt(0));
    EXPECT_EQ(*queue.at(0), 2);
}
