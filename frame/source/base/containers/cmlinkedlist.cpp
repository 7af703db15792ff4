/*
 * Keeps object pointers in a singly linked chain with a head, a tail and a node count in
 * countField. The adding methods funnel into linkAfter, which retains the element, and single
 * removals into unlinkNode, which leaves the release to its caller: unlink releases, removeFirst
 * and removeLast hand the element over instead. Head and tail are both null in an empty list and
 * both set otherwise, and the tail's next is null. The iterator holds one node pointer into the
 * chain and steps backwards by walking again from the head.
 */
#include "base/containers/cmlinkedlist.h"

CM_IMPLEMENT_CLASS(CmLinkedList, CmContainer, 1);
CM_IMPLEMENT_CLASS(CmStack, CmLinkedList, 1);
// The record carries this build's object size, not the 24 bytes of a 32-bit
// layout.
CM_IMPLEMENT_CLASS(CmQueue, CmLinkedList, 0);

// The base copy constructor would copy the count field: start empty instead and
// let copyFrom count what it adds.
CmLinkedList::CmLinkedList(const CmLinkedList& other) : CmContainer()
{
    copyFrom(other);
}

CmLinkedList::CmLinkedList(const CmContainer& other) : CmContainer()
{
    copyFrom(other);
}

CmLinkedList& CmLinkedList::operator=(const CmLinkedList& other)
{
    // Without this test, assigning a list to itself would remove the elements it is about to copy.
    if (&other != this)
    {
        removeAll();
        copyFrom(other);
    }
    return *this;
}

CmLinkedList::~CmLinkedList()
{
    clearNodes();
}

// The fields are cleared before any element is released, so an element whose
// destruction reaches back into the list finds it empty.
void CmLinkedList::clearNodes()
{
    Node* node = head;
    head = tail = nullptr;
    countField = 0;
    while (node)
    {
        // Both fields are read before the delete, since the node's memory is gone when the element
        // is released and the loop moves on.
        Node* following = node->next;
        CmObject* element = node->element;
        delete node;
        releaseElement(element);
        node = following;
    }
}

void CmLinkedList::removeAll()
{
    clearNodes();
}

// Answers null for an index out of range, which at and replaceAt pass on as null and false.
CmLinkedList::Node* CmLinkedList::nodeAt(int32 index) const
{
    if (index < 0 || index >= countField) return nullptr;
    Node* node = head;
    while (node && index-- > 0)
        node = node->next;
    return node;
}

CmLinkedList::Node* CmLinkedList::findIdentical(const CmObject* object, Node** before) const
{
    Node* previous = nullptr;
    for (Node* node = head; node; previous = node, node = node->next)
    {
        if (node->element == object)
        {
            // The predecessor is written only on a hit, and is null when the head matches. A
            // caller must therefore test the returned node before using it.
            if (before) *before = previous;
            return node;
        }
    }
    return nullptr;
}

bool CmLinkedList::linkAfter(Node* after, CmObject* element)
{
    if (!element) return false;
    Node* node = new Node{nullptr, element};
    // Null means "in front of the head". In an empty list the old head is null too, so the new
    // node gets no successor and becomes both head and tail; this is why append may pass a null
    // tail.
    if (after)
    {
        // The new node takes over the successor before the predecessor is redirected; the other
        // order would lose the rest of the chain. Putting B after A in A, C makes B point to C,
        // then A to B.
        node->next = after->next;
        after->next = node;
    }
    else
    {
        node->next = head;
        head = node;
    }
    // A node without a successor is the end of the chain, whichever way it was linked in.
    if (!node->next) tail = node;
    retainElement(element);
    countField++;
    return true;
}

CmObject* CmLinkedList::unlinkNode(Node* node, Node* before)
{
    // before must be the true predecessor, and null only for the head; otherwise the chain would
    // be cut in the wrong place.
    if (before)
        before->next = node->next;
    else
        head = node->next;
    // Removing the only node sets the tail to null along with the head, so the list is properly
    // empty again.
    if (tail == node) tail = before;
    CmObject* element = node->element;
    delete node;
    countField--;
    return element;
}

bool CmLinkedList::add(CmObject* element)
{
    return append(element);
}

bool CmLinkedList::append(CmObject* element)
{
    // On an empty list the tail is null and the call turns into an insertion at the head.
    return linkAfter(tail, element);
}

bool CmLinkedList::prepend(CmObject* element)
{
    return linkAfter(nullptr, element);
}

bool CmLinkedList::insertAt(int32 index, CmObject* element)
{
    if (!element || index < 0 || index > countField) return false;
    if (index == 0) return prepend(element);
    if (index == countField) return append(element);
    // Here index lies between 1 and countField - 1, so nodeAt finds a node; a null would mean
    // prepending. With three elements and index 2, the new one goes behind node 1 and takes
    // position 2.
    return linkAfter(nodeAt(index - 1), element);
}

bool CmLinkedList::insertBefore(const CmObject* existing, CmObject* element)
{
    if (!existing || !element) return false;
    Node* previous = nullptr;
    for (Node* node = head; node; previous = node, node = node->next)
    {
        // If the head matches, previous is still null and linkAfter puts the element in front of
        // it.
        if (node->element->isEqual(existing)) return linkAfter(previous, element);
    }
    return false;
}

bool CmLinkedList::insertAfter(const CmObject* existing, CmObject* element)
{
    if (!existing || !element) return false;
    for (Node* node = head; node; node = node->next)
    {
        if (node->element->isEqual(existing)) return linkAfter(node, element);
    }
    return false;
}

bool CmLinkedList::insertBefore(CmIterator* iterator, CmObject* element)
{
    if (!iterator || !element) return false;
    CmObject* anchor = iterator->current();
    if (!anchor) return false;
    Node* previous = nullptr;
    // The miss has to be caught here, because previous would still be null and linkAfter would
    // take that as an insertion at the head.
    if (!findIdentical(anchor, &previous)) return false;
    return linkAfter(previous, element);
}

bool CmLinkedList::insertAfter(CmIterator* iterator, CmObject* element)
{
    if (!iterator || !element) return false;
    CmObject* anchor = iterator->current();
    if (!anchor) return false;
    Node* node = findIdentical(anchor, nullptr);
    if (!node) return false;
    return linkAfter(node, element);
}

// Expects a list already in ascending order, as it compares with the two ends first and then stops
// at the first greater element.
bool CmLinkedList::addSorted(CmObject* element)
{
    if (!element) return false;
    if (!head) return append(element);
    // Testing the tail first lets input that arrives in order be appended without a walk. It also
    // decides for a list of equals: adding 10 to 10, 10 appends, since the head test comes later.
    if (element->compare(tail->element) >= 0) return append(element);
    if (element->compare(head->element) <= 0) return prepend(element);
    Node* previous = head;
    // The head is known to be smaller, so the walk begins at the second node. Adding 20 to 10, 20,
    // 20, 30 passes both equals, stops at 30 and links behind the second 20.
    for (Node* node = head->next; node; previous = node, node = node->next)
    {
        if (element->compare(node->element) < 0) return linkAfter(previous, element);
    }
    // The tail was found greater above, so the loop stops there at the latest; this line is
    // reached only if compare changes its answer for the same pair.
    return append(element);
}

bool CmLinkedList::replaceAt(int32 index, CmObject* element)
{
    if (!element) return false;
    Node* node = nodeAt(index);
    if (!node) return false;
    CmObject* old = node->element;
    // The node stays and only its pointer changes, so countField and the links need no update.
    node->element = element;
    retainElement(element);
    // Released after the new element is in place, so that replacing an element
    // by itself in mode 1 or 2 keeps it alive.
    releaseElement(old);
    return true;
}

CmObject* CmLinkedList::removeFirst()
{
    if (!head) return nullptr;
    // The element is answered without releaseElement, so whatever reference the list held passes
    // to the caller.
    return unlinkNode(head, nullptr);
}

CmObject* CmLinkedList::removeLast()
{
    if (!tail) return nullptr;
    Node* before = nullptr;
    // The walk stops at the node whose successor is the tail. With a single node it does not run
    // at all, and before stays null, as unlinkNode requires for the head.
    for (Node* node = head; node != tail; node = node->next)
        before = node;
    return unlinkNode(tail, before);
}

bool CmLinkedList::unlink(CmObject* object)
{
    if (!object || !head) return false;
    Node* before = nullptr;
    Node* node = findIdentical(object, &before);
    if (!node) return false;
    // unlinkNode finishes before releaseElement runs, so an element destroyed by the release is no
    // longer reachable through the list.
    releaseElement(unlinkNode(node, before));
    return true;
}

bool CmLinkedList::remove(CmObject* element)
{
    return unlink(element);
}

bool CmLinkedList::removeAt(CmIterator* iterator)
{
    if (!iterator) return false;
    // An iterator standing on the removed node is left pointing at freed memory and must be set
    // again with first or last before further use.
    CmObject* element = iterator->current();
    return element ? unlink(element) : false;
}

bool CmLinkedList::removeAt(int32 index)
{
    CmObject* element = at(index);
    return element ? unlink(element) : false;
}

CmObject* CmLinkedList::at(int32 index) const
{
    Node* node = nodeAt(index);
    return node ? node->element : nullptr;
}

CmObject* CmLinkedList::find(const CmObject* object) const
{
    if (!object) return nullptr;
    for (Node* node = head; node; node = node->next)
    {
        if (node->element->isEqual(object)) return node->element;
    }
    return nullptr;
}

bool CmLinkedList::contains(const CmObject* object) const
{
    return find(object) != nullptr;
}

bool CmLinkedList::containsIdentical(const CmObject* object) const
{
    return object && findIdentical(object, nullptr) != nullptr;
}

int32 CmLinkedList::occurrencesOf(const CmObject* object) const
{
    if (!object) return 0;
    int32 found = 0;
    for (Node* node = head; node; node = node->next)
    {
        if (node->element->isEqual(object)) found++;
    }
    return found;
}

int32 CmLinkedList::indexOfEqual(const CmObject* object) const
{
    if (!object) return -1;
    int32 index = 0;
    for (Node* node = head; node; node = node->next, index++)
    {
        if (node->element->isEqual(object)) return index;
    }
    return -1;
}

// Compares pointers, unlike indexOfEqual, and answers the position of the first node holding the
// iterator's current object.
int32 CmLinkedList::indexOfCurrent(CmIterator* iterator) const
{
    if (!iterator) return -1;
    CmObject* element = iterator->current();
    if (!element) return -1;
    int32 index = 0;
    for (Node* node = head; node; node = node->next, index++)
    {
        if (node->element == element) return index;
    }
    return -1;
}

bool CmLinkedList::appendAll(const CmContainer& other)
{
    CmIterator* iterator = other.newIterator();
    if (!iterator) return false;
    // Elements go in through the virtual add, in the other container's iteration order. Its
    // answers are not checked, so true means that the walk was completed.
    while (!iterator->done())
        add(iterator->next());
    // newIterator allocates the iterator and the caller owns it.
    delete iterator;
    return true;
}

CmIterator* CmLinkedList::newIterator() const
{
    return new CmLinkedListIterator(this);
}

// A null list is accepted and gives an iterator that is done from the start.
CmLinkedListIterator::CmLinkedListIterator(const CmLinkedList* list)
    : list(list), node(list ? list->head : nullptr)
{
}

CmObject* CmLinkedListIterator::previous()
{
    if (!node) return nullptr;
    CmObject* element = node->element;
    CmLinkedList::Node* before = nullptr;
    // The list pointer needs no test here, since a non-null node can only have come from a list.
    // Stepping back from the head leaves before null, so the iterator is then done.
    for (CmLinkedList::Node* walk = list->head; walk && walk != node; walk = walk->next)
        before = walk;
    node = before;
    return element;
}

CmObject* CmLinkedListIterator::current() const
{
    return node ? node->element : nullptr;
}

void CmLinkedListIterator::first()
{
    node = list ? list->head : nullptr;
}

void CmLinkedListIterator::last()
{
    // Starts a backward walk with previous. As each step searches from the head, a full backward
    // pass takes quadratic time.
    node = list ? list->tail : nullptr;
}
