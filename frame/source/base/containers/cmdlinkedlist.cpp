/*
 * Three lists of reference-counted objects: CmDLinkedList keeps its elements in nodes of its own,
 * while CmILinkedList and CmIDLinkedList chain the elements through pointers stored in the links
 * themselves, one way and both ways. Insertions end in linkBefore or linkAfter, which set the
 * pointers, apply retainElement and raise countField. Removals take the element out of the chain
 * first and then either release it by the ownership mode or hand its reference to the caller.
 * Head, tail and countField must change together, since index lookups trust the count and the
 * walks trust the pointers. Each iterator starts at the head and is done once its position is
 * null.
 */
#include "base/containers/cmdlinkedlist.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fstream.h"

#include <memory>
#include <unordered_set>
#include <utility>

CM_IMPLEMENT_CLASS(CmDLinkedList, CmContainer, 1);
CM_IMPLEMENT_CLASS(CmILinkedList, CmContainer, 1);
CM_IMPLEMENT_CLASS(CmIDLinkedList, CmContainer, 1);
CM_IMPLEMENT_CLASS(CmILink, CmObject, 1);
CM_IMPLEMENT_CLASS(CmIDLink, CmObject, 1);

namespace
{

// The links a list holds, by address: each may be linked once only.
template <class List>
std::unordered_set<const CmObject*> linkedListHeld(const List& list)
{
    std::unordered_set<const CmObject*> held;
    if (list.count() == 0) return held;
    std::unique_ptr<CmIterator> walk(list.newIterator());
    // `next` answers the current element before it steps, so the last one is inserted too.
    while (walk && !walk->done())
        held.insert(walk->next());
    return held;
}

// The read-back test of the lists' binary reading: a link the list holds
// already (or was just given) is passed over, so that it is linked once.
bool passOverHeld(const CmObject* element, void* argument)
{
    // `insert` answers false in `second` when the address was there already. The first time an
    // element is read this gives false and the element is added; a second record of the same
    // object gives true and is passed over. The test therefore also records what it lets through.
    return !static_cast<std::unordered_set<const CmObject*>*>(argument)->insert(element).second;
}

// Shared by the two intrusive lists. It reads "ownership" and then the "obj" elements, adding them
// behind whatever the list holds already.
template <class List>
bool linkedListRestoreAttributes(List& list, FAttributes& attributes)
{
    // Mode 0 while adding keeps retainElement from taking a second reference: the one that came
    // with the element read becomes the list's own.
    list.ownership = 0;
    // Zero is the value that is not stored, so it also stands for a missing attribute.
    // modeAfterReading then turns it into 2, so that the references taken here are given back on
    // removal.
    uint16 mode = 0;
    attributes.getUInt16("ownership", mode);
    mode = CmContainer::modeAfterReading(mode);
    std::unordered_set<const CmObject*> held = linkedListHeld(list);
    while (CmObject* element = attributes.nextListObject("obj"))
    {
        // The held test must come before `add`, because adding a link that is already chained
        // would overwrite its pointers and break the list. Duplicates and refused elements give
        // back the reference this read brought.
        if (held.count(element) || !list.add(element))
            element->releaseRef();
        else
            held.insert(element);
    }
    // Set only now, after the last `add`, so that the mode governs later insertions and removals
    // but not the reading itself.
    list.ownership = mode;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// CmDLinkedList

// Start empty (not with the other's count field) and let copyFrom count.
CmDLinkedList::CmDLinkedList(const CmDLinkedList& other) : CmContainer()
{
    copyFrom(other);
}

// Accepts any container as the source. The new list takes its mode with copyFrom, so a source in
// mode 1 is cloned element by element.
CmDLinkedList::CmDLinkedList(const CmContainer& other) : CmContainer()
{
    copyFrom(other);
}

CmDLinkedList& CmDLinkedList::operator=(const CmDLinkedList& other)
{
    // Without this test, assigning a list to itself would empty the source before it is copied.
    // The old elements go first because copyFrom overwrites the mode they must be released by.
    if (&other != this)
    {
        removeAll();
        copyFrom(other);
    }
    return *this;
}

CmDLinkedList::~CmDLinkedList()
{
    // Dictionaries built on this list have already run their own removeAll in their destructor, so
    // for them the list is empty here.
    clearNodes();
}

// Detached first, so an element whose destruction reaches back into the list
// finds it empty.
void CmDLinkedList::clearNodes()
{
    Node* node = head;
    head = tail = nullptr;
    countField = 0;
    while (node)
    {
        // Everything needed from the node is read before it is deleted, and the element is
        // released last because that may destroy it.
        Node* following = node->next;
        CmObject* element = node->element;
        delete node;
        releaseElement(element);
        node = following;
    }
}

void CmDLinkedList::removeAll()
{
    clearNodes();
}

// Walks from the head: index 2 takes two steps. Null for a negative index and for countField or
// more, which callers use as their range check.
CmDLinkedList::Node* CmDLinkedList::nodeAt(int32 index) const
{
    if (index < 0 || index >= countField) return nullptr;
    Node* node = head;
    while (node && index-- > 0)
        node = node->next;
    return node;
}

// Compares addresses, not `isEqual`, so an equal but different object is not found.
CmDLinkedList::Node* CmDLinkedList::findIdentical(const CmObject* object) const
{
    for (Node* node = head; node; node = node->next)
    {
        if (node->element == object) return node;
    }
    return nullptr;
}

// Gives null for a null iterator, for one of another container type, for one made by a different
// list, and for one that is done. This keeps nodes of another list out of linkBefore.
CmDLinkedList::Node* CmDLinkedList::iteratorNode(CmIterator* iterator) const
{
    auto* own = dynamic_cast<CmDLinkedListIterator*>(iterator);
    if (!own || own->list != this) return nullptr;
    return own->node;
}

// The one place where nodes are inserted. A null `before` means the end of the list. Inserting B
// before C in A, C makes a node with next C and previous A, then redirects A's next and C's
// previous to it; head and tail change only when there is no neighbour on that side.
bool CmDLinkedList::linkBefore(Node* before, CmObject* element)
{
    if (!element) return false;
    Node* node = new Node{before, element, before ? before->previous : tail};
    if (node->previous)
        node->previous->next = node;
    else
        head = node;
    if (before)
        before->previous = node;
    else
        tail = node;
    retainElement(element);
    countField++;
    return true;
}

// Takes the node out and deletes it but does not release the element. The caller receives the
// list's reference and must either pass it on, as removeFirst does, or release it, as unlink does.
CmObject* CmDLinkedList::unlinkNode(Node* node)
{
    if (node->previous)
        node->previous->next = node->next;
    else
        head = node->next;
    if (node->next)
        node->next->previous = node->previous;
    else
        tail = node->previous;
    CmObject* element = node->element;
    delete node;
    countField--;
    return element;
}

bool CmDLinkedList::add(CmObject* element)
{
    return append(element);
}

bool CmDLinkedList::append(CmObject* element)
{
    return linkBefore(nullptr, element);
}

bool CmDLinkedList::prepend(CmObject* element)
{
    return linkBefore(head, element);
}

// Only positions that hold an element are accepted: with three elements 0 to 2 work and 3 is
// refused, so this cannot append, not even to an empty list.
bool CmDLinkedList::insertAt(int32 index, CmObject* element)
{
    if (!element) return false;
    Node* node = nodeAt(index);
    return node ? linkBefore(node, element) : false;
}

// Places the element before the first one whose own `isEqual` accepts `existing`; without a match
// nothing is inserted or retained.
bool CmDLinkedList::insertBefore(const CmObject* existing, CmObject* element)
{
    if (!existing || !element) return false;
    for (Node* node = head; node; node = node->next)
    {
        if (node->element->isEqual(existing)) return linkBefore(node, element);
    }
    return false;
}

bool CmDLinkedList::insertAfter(const CmObject* existing, CmObject* element)
{
    if (!existing || !element) return false;
    for (Node* node = head; node; node = node->next)
    {
        // At the tail `node->next` is null, which linkBefore takes as an append.
        if (node->element->isEqual(existing)) return linkBefore(node->next, element);
    }
    return false;
}

bool CmDLinkedList::insertBefore(CmIterator* iterator, CmObject* element)
{
    // Null covers both a foreign iterator and one that is done, so a finished iterator never turns
    // into an append.
    Node* node = iteratorNode(iterator);
    if (!node || !element || !head) return false;
    return linkBefore(node, element);
}

bool CmDLinkedList::insertAfter(CmIterator* iterator, CmObject* element)
{
    Node* node = iteratorNode(iterator);
    if (!node || !element || !head) return false;
    return linkBefore(node->next, element);
}

// Reuses the node, so neighbours and countField stay as they are. In mode 0 neither element's
// reference count changes.
bool CmDLinkedList::replaceAt(int32 index, CmObject* element)
{
    if (!element) return false;
    Node* node = nodeAt(index);
    if (!node) return false;
    CmObject* old = node->element;
    node->element = element;
    // Retain before releasing, so that an element replaced by itself survives.
    retainElement(element);
    releaseElement(old);
    return true;
}

CmObject* CmDLinkedList::removeFirst()
{
    // No releaseElement here: in modes 1 and 2 the caller now holds the reference the list had.
    return head ? unlinkNode(head) : nullptr;
}

// Removes one node, the first that holds this very object. If the same object was added twice, the
// second node stays and so does its reference.
bool CmDLinkedList::unlink(CmObject* element)
{
    if (!element || !head) return false;
    Node* node = findIdentical(element);
    if (!node) return false;
    // The node is unlinked before the release, so an element whose destruction looks at the list
    // finds it consistent and without itself.
    releaseElement(unlinkNode(node));
    return true;
}

bool CmDLinkedList::remove(CmObject* element)
{
    return unlink(element);
}

bool CmDLinkedList::removeAt(CmIterator* iterator)
{
    CmObject* element = iterator ? iterator->current() : nullptr;
    return element ? unlink(element) : false;
}

bool CmDLinkedList::removeAt(int32 index)
{
    CmObject* element = at(index);
    return element ? unlink(element) : false;
}

CmObject* CmDLinkedList::at(int32 index) const
{
    Node* node = nodeAt(index);
    return node ? node->element : nullptr;
}

// Each stored element's `isEqual` is asked with the object as argument, which matters where
// equality is not symmetric. Dictionaries pass a temporary association here, so it is the stored
// association that judges the key.
CmObject* CmDLinkedList::find(const CmObject* object) const
{
    if (!object) return nullptr;
    for (Node* node = head; node; node = node->next)
    {
        if (node->element->isEqual(object)) return node->element;
    }
    return nullptr;
}

bool CmDLinkedList::contains(const CmObject* object) const
{
    return find(object) != nullptr;
}

int32 CmDLinkedList::occurrencesOf(const CmObject* object) const
{
    if (!object) return 0;
    int32 found = 0;
    for (Node* node = head; node; node = node->next)
    {
        if (node->element->isEqual(object)) found++;
    }
    return found;
}

int32 CmDLinkedList::indexOfEqual(const CmObject* object) const
{
    if (!object) return -1;
    int32 index = 0;
    for (Node* node = head; node; node = node->next, index++)
    {
        if (node->element->isEqual(object)) return index;
    }
    return -1;
}

// Only the address of the iterator's current element is used, so equal objects do not count as a
// match. A null or finished iterator gives -1.
int32 CmDLinkedList::indexOfCurrent(CmIterator* iterator) const
{
    CmObject* element = iterator ? iterator->current() : nullptr;
    if (!element) return -1;
    int32 index = 0;
    for (Node* node = head; node; node = node->next, index++)
    {
        if (node->element == element) return index;
    }
    return -1;
}

CmIterator* CmDLinkedList::newIterator() const
{
    return new CmDLinkedListIterator(this);
}

// A null list gives an iterator that is done from the start.
CmDLinkedListIterator::CmDLinkedListIterator(const CmDLinkedList* list)
    : list(list), node(list ? list->head : nullptr)
{
}

// Steps to the following node only after reading the element. Past the tail the position is null,
// and from there neither direction moves again until `first` or `last` is called.
CmObject* CmDLinkedListIterator::next()
{
    if (!node) return nullptr;
    CmObject* element = node->element;
    node = node->next;
    return element;
}

CmObject* CmDLinkedListIterator::previous()
{
    if (!node) return nullptr;
    CmObject* element = node->element;
    node = node->previous;
    return element;
}

CmObject* CmDLinkedListIterator::current() const
{
    return node ? node->element : nullptr;
}

void CmDLinkedListIterator::first()
{
    node = list ? list->head : nullptr;
}

void CmDLinkedListIterator::last()
{
    node = list ? list->tail : nullptr;
}

// ---------------------------------------------------------------------------
// CmILinkedList

CmILinkedList::CmILinkedList(const CmILinkedList& other) : CmContainer()
{
    copyFrom(other);
}

CmILinkedList::CmILinkedList(const CmContainer& other) : CmContainer()
{
    copyFrom(other);
}

CmILinkedList& CmILinkedList::operator=(const CmILinkedList& other)
{
    // The same order as in CmDLinkedList: links are released under the old mode before copyFrom
    // brings the new one.
    if (&other != this)
    {
        removeAll();
        copyFrom(other);
    }
    return *this;
}

CmILinkedList::~CmILinkedList()
{
    removeAll();
}

// The links' own next pointers are left as they are; inserting sets them anew.
void CmILinkedList::removeAll()
{
    // The list is emptied before any link is released, so a destructor that reaches back sees no
    // links and a count of zero.
    CmILink* link = head;
    head = tail = nullptr;
    countField = 0;
    // Mode 0 has nothing to give back, so the links are not even visited.
    if (ownership != 1 && ownership != 2) return;
    while (link)
    {
        // Read before the release, which may destroy the link.
        CmILink* following = link->nextLink;
        releaseElement(link);
        link = following;
    }
}

CmILink* CmILinkedList::linkAt(int32 index) const
{
    if (index < 0 || index >= countField) return nullptr;
    CmILink* link = head;
    while (link && index-- > 0)
        link = link->nextLink;
    return link;
}

// Links have no pointer backwards, so the walk remembers the predecessor for callers that insert
// in front of the match. `*before` becomes null when the match is the head and is left untouched
// when there is no match; the return value tells the two apart.
CmILink* CmILinkedList::findEqual(const CmObject* object, CmILink** before) const
{
    CmILink* previous = nullptr;
    for (CmILink* link = head; link; previous = link, link = link->nextLink)
    {
        if (link->isEqual(object))
        {
            if (before) *before = previous;
            return link;
        }
    }
    return nullptr;
}

// As findEqual, but by address. Removal and the iterator insertions use it, since an equal link
// elsewhere in the chain would have the wrong predecessor.
CmILink* CmILinkedList::findIdentical(const CmObject* object, CmILink** before) const
{
    CmILink* previous = nullptr;
    for (CmILink* link = head; link; previous = link, link = link->nextLink)
    {
        if (link == object)
        {
            if (before) *before = previous;
            return link;
        }
    }
    return nullptr;
}

// The insertion step of this list; a null `after` means the front. Putting B after A in A, C first
// points B at C and then A at B; the other order would lose C. A link has one next pointer, so it
// must not be in a list already when it comes here.
void CmILinkedList::linkAfter(CmILink* after, CmILink* link)
{
    if (after)
    {
        link->nextLink = after->nextLink;
        after->nextLink = link;
    }
    else
    {
        link->nextLink = head;
        head = link;
    }
    // Nothing follows the new link, so it is the last one. This also sets the tail on the first
    // insertion into an empty list.
    if (!link->nextLink) tail = link;
    retainElement(link);
    countField++;
}

// Shared by unlink, removeEqual and both removeAt forms. Null is refused, so callers can pass on
// the result of linkAt or of an iterator's `current` unchecked.
bool CmILinkedList::unlinkIdentical(const CmObject* object)
{
    if (!object || !head) return false;
    CmILink* before = nullptr;
    CmILink* link = findIdentical(object, &before);
    if (!link) return false;
    if (before)
        before->nextLink = link->nextLink;
    else
        head = link->nextLink;
    // When the only link goes, `before` is null and head and tail both end up null.
    if (tail == link) tail = before;
    // Done before the release, after which the link may no longer exist.
    link->nextLink = nullptr;
    countField--;
    releaseElement(link);
    return true;
}

bool CmILinkedList::add(CmObject* element)
{
    // An object that is not a CmILink becomes null in the cast and is refused by append.
    return append(dynamic_cast<CmILink*>(element));
}

bool CmILinkedList::readBinary(FArchive& archive)
{
    // Starts with the links present, and passOverHeld adds each one it lets through. If the list
    // holds A and the archive gives A, B, B, only one B is linked. Linking one twice would
    // overwrite its next pointer and corrupt the chain.
    std::unordered_set<const CmObject*> held = linkedListHeld(*this);
    return readBinaryElements(archive, passOverHeld, &held);
}

bool CmILinkedList::restoreAttributes(FAttributes& attributes)
{
    return linkedListRestoreAttributes(*this, attributes);
}

bool CmILinkedList::append(CmILink* link)
{
    if (!link) return false;
    link->nextLink = nullptr;
    // In an empty list the tail is null, so this inserts at the front, which is then also the end.
    linkAfter(tail, link);
    return true;
}

bool CmILinkedList::insertAt(int32 index, CmILink* link)
{
    if (!link || index < 0 || index >= countField) return false;
    // Goes after the predecessor: index 2 links behind the link at 1. Index 0 has none and uses
    // null for the front. With three links, index 3 is refused.
    linkAfter(index == 0 ? nullptr : linkAt(index - 1), link);
    return true;
}

bool CmILinkedList::insertBefore(const CmObject* existing, CmILink* link)
{
    if (!existing || !link || !head) return false;
    CmILink* before = nullptr;
    // The result is tested rather than `before`, because a null `before` is also what a match at
    // the head gives.
    if (!findEqual(existing, &before)) return false;
    linkAfter(before, link);
    return true;
}

bool CmILinkedList::insertAfter(const CmObject* existing, CmILink* link)
{
    if (!existing || !link || !head) return false;
    CmILink* anchor = findEqual(existing, nullptr);
    if (!anchor) return false;
    linkAfter(anchor, link);
    return true;
}

bool CmILinkedList::insertBefore(CmIterator* iterator, CmILink* link)
{
    CmObject* current = iterator ? iterator->current() : nullptr;
    if (!current || !link || !head) return false;
    CmILink* before = nullptr;
    // Looked up by address, so an equal link earlier in the list is not mistaken for the
    // iterator's position. A position that is not in this list makes the call fail.
    if (!findIdentical(current, &before)) return false;
    linkAfter(before, link);
    return true;
}

bool CmILinkedList::insertAfter(CmIterator* iterator, CmILink* link)
{
    CmObject* current = iterator ? iterator->current() : nullptr;
    if (!current || !link || !head) return false;
    CmILink* anchor = findIdentical(current, nullptr);
    if (!anchor) return false;
    linkAfter(anchor, link);
    return true;
}

bool CmILinkedList::replaceAt(int32 index, CmILink* link)
{
    if (!link || index < 1 || index >= countField) return false;
    CmILink* before = linkAt(index - 1);
    CmILink* old = before ? before->nextLink : nullptr;
    if (!old) return false;
    if (old == link) return true; // already in place: nothing moves, no count changes
    before->nextLink = link;
    // Takes over the rest of the chain before the old link's pointer is cleared below. The old
    // link is released last because that may destroy it.
    link->nextLink = old->nextLink;
    if (tail == old) tail = link;
    old->nextLink = nullptr;
    retainElement(link);
    releaseElement(old);
    return true;
}

// Needs a walk from the head to find the new tail, so its cost grows with the list. With a single
// link `before` stays null and the list becomes empty. The list's reference goes to the caller.
CmILink* CmILinkedList::removeLast()
{
    if (!tail) return nullptr;
    CmILink* last = tail;
    CmILink* before = nullptr;
    for (CmILink* link = head; link != last; link = link->nextLink)
        before = link;
    if (before)
        before->nextLink = nullptr;
    else
        head = nullptr;
    tail = before;
    last->nextLink = nullptr;
    countField--;
    return last;
}

bool CmILinkedList::unlink(CmILink* link)
{
    return unlinkIdentical(link);
}

bool CmILinkedList::removeEqual(CmObject* object)
{
    if (!object || !findEqual(object, nullptr)) return false;
    return unlinkIdentical(object);
}

bool CmILinkedList::remove(CmObject* element)
{
    if (!element || !head) return false;
    if (!contains(element)) return false;
    return unlinkIdentical(element);
}

bool CmILinkedList::removeAt(CmIterator* iterator)
{
    return iterator ? unlinkIdentical(iterator->current()) : false;
}

bool CmILinkedList::removeAt(int32 index)
{
    // An index out of range gives null from linkAt, which unlinkIdentical answers with false.
    return unlinkIdentical(linkAt(index));
}

CmObject* CmILinkedList::at(int32 index) const
{
    return linkAt(index);
}

CmObject* CmILinkedList::find(const CmObject* /*object*/) const
{
    return nullptr;
}

bool CmILinkedList::contains(const CmObject* /*object*/) const
{
    return false;
}

int32 CmILinkedList::occurrencesOf(const CmObject* /*object*/) const
{
    return 0;
}

// The overload picked when the argument is typed as a CmILink pointer; it searches with each
// link's own `isEqual`.
CmILink* CmILinkedList::find(const CmILink* link) const
{
    return link ? findEqual(link, nullptr) : nullptr;
}

bool CmILinkedList::contains(const CmILink* link) const
{
    return find(link) != nullptr;
}

int32 CmILinkedList::occurrencesOf(const CmILink* link) const
{
    if (!link) return 0;
    int32 found = 0;
    for (CmILink* walk = head; walk; walk = walk->nextLink)
    {
        if (walk->isEqual(link)) found++;
    }
    return found;
}

int32 CmILinkedList::indexOfEqual(const CmObject* object) const
{
    if (!object) return -1;
    int32 index = 0;
    for (CmILink* link = head; link; link = link->nextLink, index++)
    {
        if (link->isEqual(object)) return index;
    }
    return -1;
}

int32 CmILinkedList::indexOfCurrent(CmIterator* iterator) const
{
    CmObject* current = iterator ? iterator->current() : nullptr;
    if (!current) return -1;
    int32 index = 0;
    for (CmILink* link = head; link; link = link->nextLink, index++)
    {
        if (link == current) return index;
    }
    return -1;
}

CmIterator* CmILinkedList::newIterator() const
{
    return new CmILinkedListIterator(this);
}

CmILinkedListIterator::CmILinkedListIterator(const CmILinkedList* list)
    : list(list), link(list ? list->head : nullptr)
{
}

CmObject* CmILinkedListIterator::next()
{
    CmILink* answer = link;
    if (link) link = link->getNext();
    return answer;
}

// Links know only their successor, so each step back walks from the head. Standing on C in A, B, C
// it passes A and B, answers C and then stands on B. From the head no predecessor is found and the
// iterator is done.
CmObject* CmILinkedListIterator::previous()
{
    CmILink* answer = link;
    // This also covers an iterator made without a list: its link is null, so `list` is not
    // dereferenced below.
    if (!link) return nullptr;
    CmILink* before = nullptr;
    for (CmILink* walk = list->head; walk && walk != link; walk = walk->getNext())
        before = walk;
    link = before;
    return answer;
}

void CmILinkedListIterator::first()
{
    link = list ? list->head : nullptr;
}

void CmILinkedListIterator::last()
{
    link = list ? list->tail : nullptr;
}

// ---------------------------------------------------------------------------
// CmIDLinkedList

CmIDLinkedList::CmIDLinkedList(const CmIDLinkedList& other) : CmContainer()
{
    copyFrom(other);
}

CmIDLinkedList::CmIDLinkedList(const CmContainer& other) : CmContainer()
{
    copyFrom(other);
}

CmIDLinkedList& CmIDLinkedList::operator=(const CmIDLinkedList& other)
{
    if (&other != this)
    {
        removeAll();
        copyFrom(other);
    }
    return *this;
}

CmIDLinkedList::~CmIDLinkedList()
{
    removeAll();
}

// Mode 0 visits nothing: the links' pointers stay as they were.
void CmIDLinkedList::removeAll()
{
    CmIDLink* link = head;
    head = tail = nullptr;
    countField = 0;
    if (ownership != 1 && ownership != 2) return;
    while (link)
    {
        // Read first, since the release may destroy the link that holds the pointer.
        CmIDLink* following = link->nextLink;
        releaseElement(link);
        link = following;
    }
}

CmIDLink* CmIDLinkedList::linkAt(int32 index) const
{
    if (index < 0 || index >= countField) return nullptr;
    CmIDLink* link = head;
    while (link && index-- > 0)
        link = link->nextLink;
    return link;
}

// Works like the node version in CmDLinkedList but writes into the link itself. A null `before`
// appends, and in an empty list head and tail both become the link. The link must not be in any
// list, because its two pointers are overwritten.
void CmIDLinkedList::linkBefore(CmIDLink* before, CmIDLink* link)
{
    link->nextLink = before;
    link->previousLink = before ? before->previousLink : tail;
    if (link->previousLink)
        link->previousLink->nextLink = link;
    else
        head = link;
    if (before)
        before->previousLink = link;
    else
        tail = link;
    retainElement(link);
    countField++;
}

// Moves a link of this list to the end of the other without touching its reference count. The
// reference travels with the link, and from then on the other list's mode decides whether it is
// given back. If both are the same list, the link moves to the end.
void CmIDLinkedList::moveLinkTo(CmIDLink* link, CmIDLinkedList& other) QUIVRA_NONBLOCKING
{
    detach(link);
    countField--;
    link->nextLink = nullptr;
    link->previousLink = other.tail;
    if (other.tail)
        other.tail->nextLink = link;
    else
        other.head = link;
    other.tail = link;
    other.countField++;
}

// Joins the neighbours only. The count, the link's own pointers and its reference are left to the
// callers, each of which lowers countField itself.
void CmIDLinkedList::detach(CmIDLink* link) QUIVRA_NONBLOCKING
{
    if (link->previousLink)
        link->previousLink->nextLink = link->nextLink;
    else
        head = link->nextLink;
    if (link->nextLink)
        link->nextLink->previousLink = link->previousLink;
    else
        tail = link->previousLink;
}

bool CmIDLinkedList::add(CmObject* element)
{
    return append(dynamic_cast<CmIDLink*>(element));
}

bool CmIDLinkedList::readBinary(FArchive& archive)
{
    // Same rule as in CmILinkedList: a link already chained here, or repeated in the archive, is
    // linked once.
    std::unordered_set<const CmObject*> held = linkedListHeld(*this);
    return readBinaryElements(archive, passOverHeld, &held);
}

bool CmIDLinkedList::restoreAttributes(FAttributes& attributes)
{
    return linkedListRestoreAttributes(*this, attributes);
}

bool CmIDLinkedList::append(CmIDLink* link)
{
    if (!link) return false;
    linkBefore(nullptr, link);
    return true;
}

bool CmIDLinkedList::prepend(CmIDLink* link)
{
    if (!link) return false;
    linkBefore(head, link);
    return true;
}

// Unlike insertAt of the other two lists, this accepts countField as an append: with three links,
// 3 appends and 4 is refused. Index 0 works on an empty list too.
bool CmIDLinkedList::insertAt(int32 index, CmIDLink* link)
{
    if (!link || index < 0 || index > countField) return false;
    if (index == 0) return prepend(link);
    if (index == countField) return append(link);
    linkBefore(linkAt(index), link);
    return true;
}

// `existing` is used directly without a search, so the cost is constant. It must be a link of this
// very list, since its pointers and this list's head, tail and count are updated together.
bool CmIDLinkedList::insertBefore(CmIDLink* existing, CmIDLink* link)
{
    if (!existing || !link || !head) return false;
    linkBefore(existing, link);
    return true;
}

bool CmIDLinkedList::insertAfter(CmIDLink* existing, CmIDLink* link)
{
    if (!existing || !link || !head) return false;
    linkBefore(existing->nextLink, link);
    return true;
}

bool CmIDLinkedList::insertBefore(CmIterator* iterator, CmIDLink* link)
{
    // A null or finished iterator, or a current element that is not a CmIDLink, becomes null and
    // is refused by the overload called here.
    return insertBefore(iterator ? dynamic_cast<CmIDLink*>(iterator->current()) : nullptr, link);
}

bool CmIDLinkedList::insertAfter(CmIterator* iterator, CmIDLink* link)
{
    return insertAfter(iterator ? dynamic_cast<CmIDLink*>(iterator->current()) : nullptr, link);
}

// Expects a list already in ascending order by `compare`. The ends are tried first, so adding in
// order costs one comparison after the first link. Adding 3 to 1, 3, 3, 5 passes both ends and
// both threes and links before 5, behind its equals; a link equal only to the head goes in front
// of it.
bool CmIDLinkedList::addSorted(CmIDLink* link)
{
    if (!link) return false;
    if (!head) return append(link);
    if (link->compare(tail) >= 0) return append(link);
    if (link->compare(head) <= 0) return prepend(link);
    for (CmIDLink* walk = head->nextLink; walk; walk = walk->nextLink)
    {
        if (link->compare(walk) < 0)
        {
            linkBefore(walk, link);
            return true;
        }
    }
    // Since the link compared below the tail, a consistent `compare` lets the loop find a place at
    // the tail at the latest; this catches any other outcome.
    return append(link);
}

bool CmIDLinkedList::replaceAt(int32 index, CmIDLink* link)
{
    if (!link) return false;
    CmIDLink* old = linkAt(index);
    if (!old) return false;
    if (old == link) return true; // already in place: nothing moves, no count changes
    // The new link copies both pointers while the old one still has them, then the neighbours, or
    // head and tail, are redirected to it. The count stays the same. The new link must not be in a
    // list already.
    link->previousLink = old->previousLink;
    link->nextLink = old->nextLink;
    if (link->previousLink)
        link->previousLink->nextLink = link;
    else
        head = link;
    if (link->nextLink)
        link->nextLink->previousLink = link;
    else
        tail = link;
    // Cleared before the release, which may destroy the old link.
    old->previousLink = old->nextLink = nullptr;
    retainElement(link);
    releaseElement(old);
    return true;
}

// No release: the caller receives the list's reference together with the link.
CmIDLink* CmIDLinkedList::removeFirst()
{
    CmIDLink* link = head;
    if (!link) return nullptr;
    detach(link);
    countField--;
    return link;
}

CmIDLink* CmIDLinkedList::removeLast()
{
    CmIDLink* link = tail;
    if (!link) return nullptr;
    detach(link);
    countField--;
    return link;
}

bool CmIDLinkedList::unlink(CmIDLink* link)
{
    if (!link || !head) return false;
    // A link with no neighbour that is not this list's end is in no list.
    if (link != head && !link->previousLink) return false;
    if (link != tail && !link->nextLink) return false;
    detach(link);
    // Must precede the release. For a link that survives it, the cleared pointers also make
    // another unlink fail the tests above, as long as it is not put in a list again.
    link->previousLink = link->nextLink = nullptr;
    countField--;
    releaseElement(link);
    return true;
}

bool CmIDLinkedList::removeEqual(CmObject* object)
{
    if (!object) return false;
    for (CmIDLink* link = head; link; link = link->nextLink)
    {
        if (link->isEqual(object)) return unlink(dynamic_cast<CmIDLink*>(object));
    }
    return false;
}

bool CmIDLinkedList::remove(CmObject* element)
{
    if (!element || !head) return false;
    if (!contains(element)) return false;
    return unlink(dynamic_cast<CmIDLink*>(element));
}

bool CmIDLinkedList::removeAt(CmIterator* iterator)
{
    return iterator ? unlink(dynamic_cast<CmIDLink*>(iterator->current())) : false;
}

bool CmIDLinkedList::removeAt(int32 index)
{
    // Out of range gives null, which unlink refuses.
    return unlink(linkAt(index));
}

CmObject* CmIDLinkedList::at(int32 index) const
{
    return linkAt(index);
}

CmObject* CmIDLinkedList::find(const CmObject* /*object*/) const
{
    return nullptr;
}

bool CmIDLinkedList::contains(const CmObject* /*object*/) const
{
    return false;
}

int32 CmIDLinkedList::occurrencesOf(const CmObject* /*object*/) const
{
    return 0;
}

// The typed overload: the stored link's `isEqual` decides, and the first match from the head is
// returned.
CmIDLink* CmIDLinkedList::find(const CmIDLink* link) const
{
    if (!link) return nullptr;
    for (CmIDLink* walk = head; walk; walk = walk->nextLink)
    {
        if (walk->isEqual(link)) return walk;
    }
    return nullptr;
}

bool CmIDLinkedList::contains(const CmIDLink* link) const
{
    return find(link) != nullptr;
}

int32 CmIDLinkedList::occurrencesOf(const CmIDLink* link) const
{
    if (!link) return 0;
    int32 found = 0;
    for (CmIDLink* walk = head; walk; walk = walk->nextLink)
    {
        if (walk->isEqual(link)) found++;
    }
    return found;
}

int32 CmIDLinkedList::indexOfEqual(const CmObject* object) const
{
    if (!object) return -1;
    int32 index = 0;
    for (CmIDLink* link = head; link; link = link->nextLink, index++)
    {
        if (link->isEqual(object)) return index;
    }
    return -1;
}

int32 CmIDLinkedList::indexOfCurrent(CmIterator* iterator) const
{
    CmObject* current = iterator ? iterator->current() : nullptr;
    if (!current) return -1;
    int32 index = 0;
    for (CmIDLink* link = head; link; link = link->nextLink, index++)
    {
        if (link == current) return index;
    }
    return -1;
}

// Moves the whole chain in constant time after the list's own links are gone. No reference count
// changes for the moved links, because the mode that governs them comes along.
bool CmIDLinkedList::takeOver(CmIDLinkedList& other)
{
    if (&other == this) return false;
    // Runs before the mode is overwritten, so the old links are released by the mode they were
    // held under.
    removeAll();
    ownership = other.ownership;
    head = other.head;
    tail = other.tail;
    countField = other.countField;
    // The other list must forget the links, or its destructor could release them a second time. It
    // keeps its mode.
    other.head = other.tail = nullptr;
    other.countField = 0;
    return true;
}

bool CmIDLinkedList::swap(CmIDLinkedList& other)
{
    if (&other == this) return false;
    std::swap(head, other.head);
    std::swap(tail, other.tail);
    std::swap(countField, other.countField);
    // The mode goes with the links, so each chain is still released by the rule it was filled
    // under and no count needs to change.
    std::swap(ownership, other.ownership);
    return true;
}

// Splices the other chain behind the tail without visiting its links: a list of 2 and a list of 3
// give 5 here and 0 there. No reference count changes.
bool CmIDLinkedList::appendList(CmIDLinkedList& other)
{
    if (&other == this) return false;
    // An empty list takes the other's mode as well. Otherwise this list keeps its own mode, which
    // from then on also governs the links moved in.
    if (!head) return takeOver(other);
    if (!other.head) return true;
    tail->nextLink = other.head;
    other.head->previousLink = tail;
    tail = other.tail;
    countField += other.countField;
    other.head = other.tail = nullptr;
    other.countField = 0;
    return true;
}

// The mirror of appendList: the other chain keeps its order and goes in front, and an empty list
// again takes the other's mode.
bool CmIDLinkedList::prependList(CmIDLinkedList& other)
{
    if (&other == this) return false;
    if (!head) return takeOver(other);
    if (!other.head) return true;
    other.tail->nextLink = head;
    head->previousLink = other.tail;
    head = other.head;
    countField += other.countField;
    other.head = other.tail = nullptr;
    other.countField = 0;
    return true;
}

CmIterator* CmIDLinkedList::newIterator() const
{
    return new CmIDLinkedListIterator(this);
}

CmIDLinkedListIterator::CmIDLinkedListIterator(const CmIDLinkedList* list)
    : list(list), link(list ? list->head : nullptr)
{
}

CmObject* CmIDLinkedListIterator::next()
{
    CmIDLink* answer = link;
    if (link) link = link->getNext();
    return answer;
}

// One step through the link's own back pointer, without the walk the one-way list needs. From the
// head it leads to null and the iterator is done.
CmObject* CmIDLinkedListIterator::previous()
{
    CmIDLink* answer = link;
    if (link) link = link->getPrevious();
    return answer;
}

void CmIDLinkedListIterator::first()
{
    // Reads the head anew, so this also restarts an iterator that is done.
    link = list ? list->head : nullptr;
}

void CmIDLinkedListIterator::last()
{
    link = list ? list->tail : nullptr;
}
