#pragma once
// CmLinkedList, the singly linked container of CmObject pointers, and the
// queue and stack built on it.
//
// Each element sits in a node the list allocates; the list keeps head and tail
// so that appending, prepending and taking the first element are constant
// time, while the tail's predecessor, backward steps and all index and search
// operations walk from the head. The same object may sit in several nodes:
// identity operations act on the first node holding it.
//
// Once `next` has answered an element, the iterator already stands on the
// following node, so that element may be removed and the walk continued.

#include "base/containers/cmcontainer.h"

class CmLinkedListIterator;

class CmLinkedList : public CmContainer
{
    CM_DECLARE_CLASS(CmLinkedList, CmContainer)

    CmLinkedList() = default;
    CmLinkedList(const CmLinkedList& other);
    // An empty list filled from any container (its mode included).
    explicit CmLinkedList(const CmContainer& other);
    CmLinkedList& operator=(const CmLinkedList& other);
    ~CmLinkedList() override;

    // Container operations.
    bool add(CmObject* element) override;
    // Removes the first node holding the very object.
    bool remove(CmObject* element) override;
    bool removeAt(CmIterator* iterator) override;
    bool removeAt(int32 index) override;
    void removeAll() override;
    CmObject* at(int32 index) const override;
    // The searches test each element with `element->isEqual(object)`.
    CmObject* find(const CmObject* object) const override;
    bool contains(const CmObject* object) const override;
    bool containsIdentical(const CmObject* object) const override;
    int32 occurrencesOf(const CmObject* object) const override;
    CmIterator* newIterator() const override;

    bool append(CmObject* element);
    bool prepend(CmObject* element);
    // 0 prepends, count() appends, otherwise in front of the node at `index`.
    bool insertAt(int32 index, CmObject* element);
    // Around the first element whose `isEqual` accepts `existing`.
    bool insertBefore(const CmObject* existing, CmObject* element);
    bool insertAfter(const CmObject* existing, CmObject* element);
    // Around the first node holding the iterator's current element.
    bool insertBefore(CmIterator* iterator, CmObject* element);
    bool insertAfter(CmIterator* iterator, CmObject* element);
    // Ascending `compare` order; equals go behind their equals, except that an
    // element equal to the head goes in front of it.
    bool addSorted(CmObject* element);
    bool replaceAt(int32 index, CmObject* element);
    // Take out the first or last element and hand it over with the list's
    // reference; null when empty.
    CmObject* removeFirst();
    CmObject* removeLast();
    // Removes the first node holding the very object; removal rule.
    bool unlink(CmObject* object);
    int32 indexOfEqual(const CmObject* object) const;
    int32 indexOfCurrent(CmIterator* iterator) const;
    bool appendAll(const CmContainer& other);

protected:
    struct Node
    {
        Node* next;
        CmObject* element;
    };

    Node* nodeAt(int32 index) const;
    // The first node holding the very object, and the node before it.
    Node* findIdentical(const CmObject* object, Node** before) const;
    // Links a new node behind `after` (at the head when null); insertion rule.
    bool linkAfter(Node* after, CmObject* element);
    // Unlinks `node` (whose predecessor is `before`) and frees it; answers its element.
    CmObject* unlinkNode(Node* node, Node* before);

    Node* head = nullptr;
    Node* tail = nullptr;

private:
    friend class CmLinkedListIterator;
    void clearNodes();
};

class CmLinkedListIterator : public CmIterator
{
public:
    explicit CmLinkedListIterator(const CmLinkedList* list);

    bool done() const override { return node == nullptr; }
    // Inline, for walks that know the iterator's type.
    CmObject* next() override
    {
        if (!node) return nullptr;
        CmObject* element = node->element;
        node = node->next;
        return element;
    }
    // Walks from the head to find the predecessor.
    CmObject* previous() override;
    CmObject* current() const override;
    void first() override;
    void last() override;

private:
    const CmLinkedList* list;
    CmLinkedList::Node* node;
};

// First in, first out: elements enter at the tail and leave at the head.
// Registered as "CmQueue" so that archives and factories create it by name.
class CmQueue : public CmLinkedList
{
    CM_DECLARE_CLASS(CmQueue, CmLinkedList)

    CmQueue() = default;
    CmQueue(const CmQueue& other) = default;
    // An empty queue filled with the other's elements in its order (its mode
    // included).
    explicit CmQueue(const CmContainer& other) : CmLinkedList(other) {}
    CmQueue& operator=(const CmQueue& other) = default;

    // False, and nothing added, for null; mode 2 takes a reference.
    bool enqueue(CmObject* element) { return append(element); }
    // The oldest element, with the queue's reference (it is not released);
    // null when empty.
    CmObject* dequeue() { return removeFirst(); }
    CmObject* peek() const { return head ? head->element : nullptr; }
};

// Last in, first out.
class CmStack : public CmLinkedList
{
    CM_DECLARE_CLASS(CmStack, CmLinkedList)

    CmStack() = default;
    CmStack(const CmStack& other) = default;
    CmStack& operator=(const CmStack& other) = default;

    bool push(CmObject* element) { return prepend(element); }
    // The newest element, with the stack's reference; null when empty.
    CmObject* pop() { return removeFirst(); }
    CmObject* top() const { return head ? head->element : nullptr; }
    // The oldest element, with the stack's reference; null when empty.
    CmObject* removeBottom() { return removeLast(); }
};
