#pragma once
// The doubly linked list of CmObject pointers and the two intrusive lists.
//
// CmDLinkedList keeps its elements in nodes of its own, linked both ways, so it
// steps backwards in constant time. The intrusive lists allocate nothing: their
// elements are links (CmILink: next pointer; CmIDLink: next and previous) whose
// pointers are the list structure. A link therefore belongs to at most one list
// at a time; the lists cannot tell whether a link is in another list, so
// callers insert only free links and remove only links of the same list.
//
// The intrusive lists' container searches (`find`, `contains`,
// `occurrencesOf` taking any object) answer nothing, since a plain list does not
// know its element class; lists that do (event lists, queues) override them.
// Their link forms search by the links' own `isEqual`.

#include "platform/threads/nonblocking.h"
#include "base/containers/cmcontainer.h"

class CmDLinkedListIterator;
class CmILinkedListIterator;
class CmIDLinkedListIterator;

class CmDLinkedList : public CmContainer
{
    CM_DECLARE_CLASS(CmDLinkedList, CmContainer)

    CmDLinkedList() = default;
    CmDLinkedList(const CmDLinkedList& other);
    explicit CmDLinkedList(const CmContainer& other);
    CmDLinkedList& operator=(const CmDLinkedList& other);
    ~CmDLinkedList() override;

    bool add(CmObject* element) override;
    bool remove(CmObject* element) override;
    bool removeAt(CmIterator* iterator) override;
    bool removeAt(int32 index) override;
    void removeAll() override;
    CmObject* at(int32 index) const override;
    // The searches test each element with `element->isEqual(object)`.
    CmObject* find(const CmObject* object) const override;
    bool contains(const CmObject* object) const override;
    int32 occurrencesOf(const CmObject* object) const override;
    CmIterator* newIterator() const override;

    bool append(CmObject* element);
    bool prepend(CmObject* element);
    // In front of the node at `index`, 0..count() - 1 only (append with `add`).
    bool insertAt(int32 index, CmObject* element);
    // Around the first element whose `isEqual` accepts `existing`.
    bool insertBefore(const CmObject* existing, CmObject* element);
    bool insertAfter(const CmObject* existing, CmObject* element);
    // Around the node the iterator (one of this list's) stands on.
    bool insertBefore(CmIterator* iterator, CmObject* element);
    bool insertAfter(CmIterator* iterator, CmObject* element);
    bool replaceAt(int32 index, CmObject* element);
    // The first element with the list's reference; null when empty.
    CmObject* removeFirst();
    // Removes the first node holding the very object; removal rule.
    bool unlink(CmObject* element);
    int32 indexOfEqual(const CmObject* object) const;
    int32 indexOfCurrent(CmIterator* iterator) const;

protected:
    struct Node
    {
        Node* next;
        CmObject* element;
        Node* previous;
    };

    Node* nodeAt(int32 index) const;
    Node* findIdentical(const CmObject* object) const;
    // The node a CmDLinkedListIterator of this list stands on; null otherwise.
    Node* iteratorNode(CmIterator* iterator) const;
    // Links a new node in front of `before` (at the tail when null); insertion rule.
    bool linkBefore(Node* before, CmObject* element);
    CmObject* unlinkNode(Node* node);

    Node* head = nullptr;
    Node* tail = nullptr;

private:
    friend class CmDLinkedListIterator;
    void clearNodes();
};

class CmDLinkedListIterator : public CmIterator
{
public:
    explicit CmDLinkedListIterator(const CmDLinkedList* list);

    bool done() const override { return node == nullptr; }
    CmObject* next() override;
    CmObject* previous() override;
    CmObject* current() const override;
    void first() override;
    void last() override;

private:
    friend class CmDLinkedList;
    const CmDLinkedList* list;
    CmDLinkedList::Node* node;
};

// An element of a CmILinkedList: carries its own next pointer.
class CmILink : public CmObject
{
    CM_DECLARE_CLASS(CmILink, CmObject)

    CmILink() = default;
    // Copies the pointer too; inserting the copy sets it afresh.
    CmILink(const CmILink&) = default;
    CmILink& operator=(const CmILink&) = default;

    CmILink* getNext() const { return nextLink; }

private:
    friend class CmILinkedList;
    CmILink* nextLink = nullptr;
};

class CmILinkedList : public CmContainer
{
    CM_DECLARE_CLASS(CmILinkedList, CmContainer)

    CmILinkedList() = default;
    CmILinkedList(const CmILinkedList& other);
    explicit CmILinkedList(const CmContainer& other);
    CmILinkedList& operator=(const CmILinkedList& other);
    ~CmILinkedList() override;

    // Accepts only CmILink objects.
    bool add(CmObject* element) override;
    // As a container reads them, except that a link is linked only once: a
    // stored reference to a link the list holds already (which only a damaged
    // record can make) is passed over, since a second linking would break
    // the chain.
    bool readBinary(FArchive& archive) override;
    bool restoreAttributes(FAttributes& attributes) override;
    // Removes only what the virtual `contains` accepts (nothing on a plain list).
    bool remove(CmObject* element) override;
    bool removeAt(CmIterator* iterator) override;
    bool removeAt(int32 index) override;
    void removeAll() override;
    CmObject* at(int32 index) const override;
    // Answer null, false and 0: a plain list does not search foreign objects.
    CmObject* find(const CmObject* object) const override;
    bool contains(const CmObject* object) const override;
    int32 occurrencesOf(const CmObject* object) const override;
    CmIterator* newIterator() const override;

    // Searches by the links' own `isEqual`.
    CmILink* find(const CmILink* link) const;
    bool contains(const CmILink* link) const;
    int32 occurrencesOf(const CmILink* link) const;

    bool append(CmILink* link);
    // In front of the link at `index`, 0..count() - 1 only.
    bool insertAt(int32 index, CmILink* link);
    // Around the first link whose `isEqual` accepts `existing`.
    bool insertBefore(const CmObject* existing, CmILink* link);
    bool insertAfter(const CmObject* existing, CmILink* link);
    // Around the iterator's current link.
    bool insertBefore(CmIterator* iterator, CmILink* link);
    bool insertAfter(CmIterator* iterator, CmILink* link);
    // 1..count() - 1 only.
    bool replaceAt(int32 index, CmILink* link);
    // The last link with the list's reference; null when empty.
    CmILink* removeLast();
    // Removes the very link; clears its next pointer; removal rule.
    bool unlink(CmILink* link);
    // Unlinks `object` itself when some link's `isEqual` accepts it.
    bool removeEqual(CmObject* object);
    int32 indexOfEqual(const CmObject* object) const;
    int32 indexOfCurrent(CmIterator* iterator) const;

protected:
    CmILink* linkAt(int32 index) const;
    CmILink* findEqual(const CmObject* object, CmILink** before) const;
    CmILink* findIdentical(const CmObject* object, CmILink** before) const;
    // Links behind `after` (at the head when null); insertion rule.
    void linkAfter(CmILink* after, CmILink* link);
    bool unlinkIdentical(const CmObject* object);

    CmILink* head = nullptr;
    CmILink* tail = nullptr;

private:
    friend class CmILinkedListIterator;
};

class CmILinkedListIterator : public CmIterator
{
public:
    explicit CmILinkedListIterator(const CmILinkedList* list);

    bool done() const override { return link == nullptr; }
    CmObject* next() override;
    // Walks from the head to find the predecessor.
    CmObject* previous() override;
    CmObject* current() const override { return link; }
    void first() override;
    void last() override;

private:
    const CmILinkedList* list;
    CmILink* link;
};

// An element of a CmIDLinkedList: carries its next and previous pointers.
class CmIDLink : public CmObject
{
    CM_DECLARE_CLASS(CmIDLink, CmObject)

    CmIDLink() = default;
    // Copies the pointers too; inserting the copy sets them afresh.
    CmIDLink(const CmIDLink&) = default;
    CmIDLink& operator=(const CmIDLink&) = default;

    CmIDLink* getNext() const { return nextLink; }
    CmIDLink* getPrevious() const { return previousLink; }

private:
    friend class CmIDLinkedList;
    CmIDLink* nextLink = nullptr;
    CmIDLink* previousLink = nullptr;
};

class CmIDLinkedList : public CmContainer
{
    CM_DECLARE_CLASS(CmIDLinkedList, CmContainer)

    CmIDLinkedList() = default;
    CmIDLinkedList(const CmIDLinkedList& other);
    explicit CmIDLinkedList(const CmContainer& other);
    CmIDLinkedList& operator=(const CmIDLinkedList& other);
    ~CmIDLinkedList() override;

    // Accepts only CmIDLink objects.
    bool add(CmObject* element) override;
    // As a container reads them, except that a link is linked only once: a
    // stored reference to a link the list holds already (which only a damaged
    // record can make) is passed over, since a second linking would break
    // the chain.
    bool readBinary(FArchive& archive) override;
    bool restoreAttributes(FAttributes& attributes) override;
    // Removes only what the virtual `contains` accepts (nothing on a plain list).
    bool remove(CmObject* element) override;
    bool removeAt(CmIterator* iterator) override;
    bool removeAt(int32 index) override;
    // Releases the links in modes 1 and 2 only; leaves the links' pointers as
    // they are.
    void removeAll() override;
    CmObject* at(int32 index) const override;
    // Answer null, false and 0: a plain list does not search foreign objects.
    CmObject* find(const CmObject* object) const override;
    bool contains(const CmObject* object) const override;
    int32 occurrencesOf(const CmObject* object) const override;
    CmIterator* newIterator() const override;

    // Searches by the links' own `isEqual`.
    CmIDLink* find(const CmIDLink* link) const;
    bool contains(const CmIDLink* link) const;
    int32 occurrencesOf(const CmIDLink* link) const;

    bool append(CmIDLink* link);
    bool prepend(CmIDLink* link);
    // 0 prepends, count() appends, otherwise in front of the link at `index`.
    bool insertAt(int32 index, CmIDLink* link);
    // Around `existing` itself, which must be a link of this list.
    bool insertBefore(CmIDLink* existing, CmIDLink* link);
    bool insertAfter(CmIDLink* existing, CmIDLink* link);
    // Around the iterator's current link.
    bool insertBefore(CmIterator* iterator, CmIDLink* link);
    bool insertAfter(CmIterator* iterator, CmIDLink* link);
    // Ascending `compare` order, ties as CmLinkedList::addSorted.
    bool addSorted(CmIDLink* link);
    bool replaceAt(int32 index, CmIDLink* link);
    // The first or last link with the list's reference; its own pointers are
    // left as they were. Null when empty.
    CmIDLink* removeFirst();
    CmIDLink* removeLast();
    // Removes the link (false when it is in no list); clears its pointers;
    // removal rule.
    bool unlink(CmIDLink* link);
    // Unlinks `object` itself when some link's `isEqual` accepts it.
    bool removeEqual(CmObject* object);
    int32 indexOfEqual(const CmObject* object) const;
    int32 indexOfCurrent(CmIterator* iterator) const;

    // Empties this list, then moves all of `other` here, its mode included.
    bool takeOver(CmIDLinkedList& other);
    // Exchanges links, counts and modes.
    bool swap(CmIDLinkedList& other);
    // Move all links of `other` behind this tail or in front of this head.
    bool appendList(CmIDLinkedList& other);
    bool prependList(CmIDLinkedList& other);

protected:
    CmIDLink* linkAt(int32 index) const;
    // Links in front of `before` (at the tail when null); insertion rule.
    void linkBefore(CmIDLink* before, CmIDLink* link);
    // Takes the link out of the chain; no count or reference change.
    void detach(CmIDLink* link) QUIVRA_NONBLOCKING;
    // Moves a link of this list behind the tail of `other`, the reference
    // going with it: nothing is released, so this may run where nothing may
    // be freed. Both lists must hold references the same way.
    void moveLinkTo(CmIDLink* link, CmIDLinkedList& other) QUIVRA_NONBLOCKING;

    CmIDLink* head = nullptr;
    CmIDLink* tail = nullptr;

private:
    friend class CmIDLinkedListIterator;
};

class CmIDLinkedListIterator : public CmIterator
{
public:
    // Stands on the list's head; takes no reference, so it may live on the stack.
    explicit CmIDLinkedListIterator(const CmIDLinkedList* list);

    bool done() const override { return link == nullptr; }
    CmObject* next() override;
    CmObject* previous() override;
    CmObject* current() const override { return link; }
    void first() override;
    void last() override;

private:
    const CmIDLinkedList* list;
    CmIDLink* link;
};
