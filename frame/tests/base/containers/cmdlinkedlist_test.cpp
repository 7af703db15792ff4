/*
 * Checks CmDLinkedList, CmILinkedList and CmIDLinkedList with gtest: order, ownership modes,
 * iterators, searches, moves between lists and reading back from archives. Small element classes
 * compare by value and count destructions, so a test can tell an equal object from the same one
 * and see when a list frees something. Order checks go through expectOrder, which walks a list
 * from both ends and compares addresses. Many elements live on the stack with one reference of
 * their own, so a test that lends them to a retaining list must bring that count back to one
 * before they go out of scope. The final part writes plain lists holding repeated links and reads
 * them into the intrusive ones.
 */
#include "base/containers/cmdlinkedlist.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/containers/cmlinkedlist.h"
#include "base/streams/fmemorystream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{

// Equality goes by value, so a second object with the same value can act as a probe: searches by
// equality find the stored item, searches by identity do not.
class DItem : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(DItem, CmObject)

    explicit DItem(int value = 0) : value(value) {}
    DItem(const DItem& other) : CmObject(other), value(other.value) {}
    ~DItem() override { destroyed++; }
    bool isEqual(const CmObject* other) const override
    {
        // The cast yields null for a null argument as well as for another class, so both compare
        // as unequal.
        auto* item = dynamic_cast<const DItem*>(other);
        return item && item->value == value;
    }

    int value;
    // Shared by the whole test run and never reset. A test must save the number first and compare
    // against the difference.
    static inline int destroyed = 0;
};

// Links equal by value and ordered by it; `tag` tells equal links apart.
class Link : public CmILink
{
    CM_DECLARE_CLASS_NO_RECORD(Link, CmILink)

    explicit Link(int value = 0, int tag = 0) : value(value), tag(tag) {}
    Link(const Link& other) = default;
    ~Link() override { destroyed++; }
    bool isEqual(const CmObject* other) const override
    {
        auto* link = dynamic_cast<const Link*>(other);
        return link && link->value == value;
    }

    int value;
    int tag;
    static inline int destroyed = 0;
};

// Unlike Link this class also defines compare(), which addSorted needs to find a place.
class DLink : public CmIDLink
{
    CM_DECLARE_CLASS_NO_RECORD(DLink, CmIDLink)

    explicit DLink(int value = 0, int tag = 0) : value(value), tag(tag) {}
    // The default copy also copies the base part, so a copied link starts with the neighbours of
    // its source. SearchesAndClassRecords relies on this.
    DLink(const DLink& other) = default;
    ~DLink() override { destroyed++; }
    bool isEqual(const CmObject* other) const override
    {
        auto* link = dynamic_cast<const DLink*>(other);
        return link && link->value == value;
    }
    int32 compare(const CmObject* other) const override
    {
        // The cast is unchecked, unlike the one in isEqual: the argument must be a DLink and not
        // null.
        auto* link = static_cast<const DLink*>(other);
        return value < link->value ? -1 : value > link->value ? 1 : 0;
    }

    int value;
    int tag;
    static inline int destroyed = 0;
};

// A list that knows its element class, as event lists do.
class SearchingIDList : public CmIDLinkedList
{
public:
    bool contains(const CmObject* object) const override
    {
        // A plain list's contains() answers false for an argument typed as CmObject. Casting first
        // makes the call below pick the overload that takes a link and really searches. remove()
        // depends on this answer, so it works on this list and refuses on a plain one.
        auto* link = dynamic_cast<const CmIDLink*>(object);
        return link && CmIDLinkedList::contains(link);
    }
};

// Collects the elements in list order. next() answers the current element and then steps on, so
// done() has to be asked before each call. The caller owns the iterator, hence the unique_ptr.
std::vector<CmObject*> forwards(const CmContainer& list)
{
    std::vector<CmObject*> out;
    std::unique_ptr<CmIterator> it(list.newIterator());
    while (!it->done())
        out.push_back(it->next());
    return out;
}

// Walking backwards checks the previous pointers and the tail.
std::vector<CmObject*> backwards(const CmContainer& list)
{
    // Each element is put in front of those already collected, so the result is in forward order
    // again and can be compared with the same expected vector. The loop ends because previous() on
    // the head answers the head and leaves the iterator done.
    std::vector<CmObject*> out;
    std::unique_ptr<CmIterator> it(list.newIterator());
    it->last();
    while (!it->done())
        out.insert(out.begin(), it->previous());
    return out;
}

using Objects = std::vector<CmObject*>;

// Compares pointers, not values: an equal but different object in the right place fails. Checking
// both directions and the count catches a stale tail or a wrong counter that a forward walk alone
// would miss.
void expectOrder(const CmContainer& list, const Objects& expected)
{
    EXPECT_EQ(forwards(list), expected);
    EXPECT_EQ(backwards(list), expected);
    EXPECT_EQ(list.count(), static_cast<int32>(expected.size()));
}

} // namespace

// ---------------------------------------------------------------------------
// CmDLinkedList

TEST(CmDLinkedList, OwnershipModes)
{
    // One row per ownership mode. Mode 0 leaves the count alone, mode 1 takes over the caller's
    // reference (1 after add, destroyed on remove), and mode 2 adds a reference of its own and
    // gives it back (2, then 1).
    struct Case
    {
        uint16 mode;
        int32 countAfterAdd;
        int32 countAfterRemove; // 0: destroyed
    };
    for (Case c : {Case{0, 1, 1}, Case{1, 1, 0}, Case{2, 2, 1}})
    {
        SCOPED_TRACE(c.mode);
        CmDLinkedList list;
        list.ownership = c.mode;
        auto* item = new DItem(1);
        int before = DItem::destroyed;
        list.add(item);
        EXPECT_EQ(item->getRefCount(), c.countAfterAdd);
        ASSERT_TRUE(list.remove(item));
        // In mode 1 the item is gone by now, so only the static counter may be read, not the item.
        if (c.countAfterRemove == 0)
        {
            EXPECT_EQ(DItem::destroyed, before + 1);
            continue;
        }
        EXPECT_EQ(item->getRefCount(), c.countAfterRemove);
        // In modes 0 and 2 the reference from new still belongs to the test and is dropped here.
        item->releaseRef();
    }

    // removeAll must free like remove does: two items owned in mode 1 raise the counter by two.
    CmDLinkedList owning;
    owning.ownership = 1;
    int before = DItem::destroyed;
    owning.add(new DItem(1));
    owning.add(new DItem(2));
    owning.removeAll();
    EXPECT_EQ(DItem::destroyed, before + 2);
}

TEST(CmDLinkedList, RemoveFirstHandsOverTheReference)
{
    CmDLinkedList list;
    list.ownership = 2;
    DItem a(1), b(2);
    list.add(&a);
    list.add(&b);
    // removeFirst does not give the list's reference back but passes it to the caller. The count
    // stays at 2, one for the stack object and one that the test must now release.
    EXPECT_EQ(list.removeFirst(), &a);
    EXPECT_EQ(a.getRefCount(), 2);
    a.releaseRef();
    expectOrder(list, {&b});
    EXPECT_EQ(list.removeFirst(), &b);
    b.releaseRef();
    EXPECT_EQ(list.removeFirst(), nullptr);
    list.add(&a); // the emptied list's tail was cleared
    expectOrder(list, {&a});
    // Both items are declared after the list and so are destroyed before it. Clearing now drops
    // the list's reference while the item still exists.
    list.removeAll();
}

TEST(CmDLinkedList, InsertAtTakesOnlyExistingPositions)
{
    DItem a(1), b(2), c(3);
    CmDLinkedList list;
    // Valid positions run from 0 to count - 1, so an empty list has none and add() is the way to
    // append. CmIDLinkedList also accepts the count itself.
    EXPECT_FALSE(list.insertAt(0, &a)); // empty list
    list.add(&b);
    EXPECT_FALSE(list.insertAt(1, &a)); // the count
    EXPECT_FALSE(list.insertAt(-1, &a));
    EXPECT_FALSE(list.insertAt(0, nullptr));
    EXPECT_TRUE(list.insertAt(0, &a));
    list.add(&c);
    DItem d(4);
    EXPECT_TRUE(list.insertAt(2, &d)); // in front of c
    expectOrder(list, {&a, &b, &d, &c});
}

TEST(CmDLinkedList, InsertAroundObjectsAndIterators)
{
    // probe equals b by value but is another object. It shows that insertBefore looks for an equal
    // element rather than the same one.
    DItem a(1), b(2), c(3), probe(2), x(7), y(8);
    CmDLinkedList list;
    list.add(&a);
    list.add(&c);
    EXPECT_FALSE(list.insertBefore(&probe, &x)); // none equal
    list.insertAfter(&a, &b);
    // With a, b, c in the list, probe matches b, so x lands between a and b.
    EXPECT_TRUE(list.insertBefore(&probe, &x));
    EXPECT_TRUE(list.insertAfter(&c, &y)); // after the tail
    expectOrder(list, {&a, &x, &b, &c, &y});
    EXPECT_TRUE(list.prepend(&probe));
    expectOrder(list, {&probe, &a, &x, &b, &c, &y});
    // probe itself now stands at 0, ahead of b at 3, and the search answers the first match.
    EXPECT_EQ(list.indexOfEqual(&probe), 0);
}

TEST(CmDLinkedList, IteratorFormsUseTheIteratorsNode)
{
    DItem a(1), b(2), p(5), q(6);
    CmDLinkedList list;
    list.add(&a);
    list.add(&b);
    list.add(&a); // a twice: the node, not the first match, is the anchor
    std::unique_ptr<CmIterator> it(list.newIterator());
    // The iterator stands on the third node, which holds the second a. An insertion that looked up
    // a by value would use the first node and give a different order.
    it->last();
    EXPECT_TRUE(list.insertBefore(it.get(), &p));
    EXPECT_TRUE(list.insertAfter(it.get(), &q));
    expectOrder(list, {&a, &b, &p, &a, &q});
    // Here the element is looked up from the front, so the answer is 0 although the iterator's own
    // node is at index 3.
    EXPECT_EQ(list.indexOfCurrent(it.get()), 0); // first node holding the element

    // An iterator over another list is refused, even though its current element is also in this
    // one.
    CmDLinkedList other;
    other.add(&a);
    std::unique_ptr<CmIterator> foreign(other.newIterator());
    EXPECT_FALSE(list.insertBefore(foreign.get(), &p));
    // Walked to the end, the iterator has no current node and so cannot be an anchor.
    while (!it->done())
        it->next();
    EXPECT_FALSE(list.insertAfter(it.get(), &p));
    // A typed null pointer selects the iterator overload.
    CmIterator* none = nullptr;
    EXPECT_FALSE(list.insertAfter(none, &p));
    // Five elements as before: the refused insertions added nothing.
    EXPECT_EQ(list.count(), 5);
}

TEST(CmDLinkedList, RemoveAtIndexRemovesTheFirstNodeOfTheObject)
{
    DItem a(1), b(2);
    CmDLinkedList list;
    list.add(&a);
    list.add(&b);
    list.add(&a);
    // Index 2 only selects the object, a. Its first node is then removed, the one at index 0, so
    // a, b, a becomes b, a and not a, b.
    ASSERT_TRUE(list.removeAt(2));
    expectOrder(list, {&b, &a});
    std::unique_ptr<CmIterator> it(list.newIterator());
    it->last();
    ASSERT_TRUE(list.removeAt(it.get()));
    expectOrder(list, {&b});
    // One element is left, so index 1 equals the count and is out of range.
    EXPECT_FALSE(list.removeAt(1));
    EXPECT_FALSE(list.unlink(&a));
}

TEST(CmDLinkedList, ReplaceAtAndSearches)
{
    // probe equals c, so the searches below can show whether they answer the stored object or the
    // argument.
    DItem a(1), b(2), c(3), probe(3);
    CmDLinkedList list;
    list.ownership = 2;
    list.add(&a);
    list.add(&b);
    EXPECT_FALSE(list.replaceAt(2, &c));
    EXPECT_FALSE(list.replaceAt(0, nullptr));
    ASSERT_TRUE(list.replaceAt(1, &c));
    // Replacing in mode 2 releases the old element (2 to 1) and retains the new one (1 to 2).
    EXPECT_EQ(b.getRefCount(), 1);
    EXPECT_EQ(c.getRefCount(), 2);
    expectOrder(list, {&a, &c});
    EXPECT_EQ(list.find(&probe), &c);
    EXPECT_TRUE(list.contains(&probe));
    EXPECT_EQ(list.occurrencesOf(&probe), 1);
    EXPECT_EQ(list.at(1), &c);
    EXPECT_EQ(list.at(2), nullptr);
    EXPECT_EQ(list.find(nullptr), nullptr);
    // The identical form compares addresses, so the equal probe is not found.
    EXPECT_TRUE(list.containsIdentical(&c));
    EXPECT_FALSE(list.containsIdentical(&probe));
    list.removeAll();
}

TEST(CmDLinkedList, PreviousOnTheHeadAnswersItAndEnds)
{
    DItem a(1), b(2);
    CmDLinkedList list;
    list.add(&a);
    list.add(&b);
    std::unique_ptr<CmIterator> it(list.newIterator());
    // A fresh iterator stands on the head. Stepping back from it still answers a once before the
    // walk is over, which is what lets a backward loop include the first element.
    EXPECT_EQ(it->previous(), &a);
    EXPECT_TRUE(it->done());
    EXPECT_EQ(it->current(), nullptr);
}

TEST(CmDLinkedList, RemovingEachElementAfterNext)
{
    CmDLinkedList list;
    list.ownership = 1;
    for (int v = 0; v < 4; v++)
        list.add(new DItem(v));
    // next() has already moved past the node when remove() frees it, so the iterator never stands
    // on a destroyed node. Removing the current element before stepping would break the walk.
    std::unique_ptr<CmIterator> it(list.newIterator());
    while (!it->done())
        EXPECT_TRUE(list.remove(it->next()));
    EXPECT_TRUE(list.isEmpty());
}

TEST(CmDLinkedList, CopiesAndClassRecord)
{
    CmDLinkedList owning;
    owning.ownership = 1;
    owning.add(new DItem(1));
    // Copying an owning list clones its elements: the copy holds another object that is equal to
    // the original, so both lists can free their own.
    CmDLinkedList copy(owning);
    EXPECT_EQ(copy.ownership, 1);
    ASSERT_EQ(copy.count(), 1);
    EXPECT_NE(copy.at(0), owning.at(0));
    EXPECT_TRUE(copy.at(0)->isEqual(owning.at(0)));

    CmObject* made = FClassRegistry::instance()->createInstance("CmDLinkedList");
    ASSERT_NE(made, nullptr);
    // isA also accepts the name of a base class. The instance comes with a reference that the test
    // has to release.
    EXPECT_TRUE(made->isA("CmContainer"));
    made->releaseRef();
}

// ---------------------------------------------------------------------------
// CmILinkedList

TEST(CmILinkedList, AppendInsertAndReplace)
{
    Link a(1, 1), b(2, 2), c(3, 3), x(7, 7), probe(2, 0), y(8, 8), z(9, 9);
    CmILinkedList list;
    // The list is still empty, so even position 0 does not exist.
    EXPECT_FALSE(list.insertAt(0, &a)); // only 0..count - 1
    list.append(&a);
    list.append(&c);
    EXPECT_FALSE(list.insertAt(2, &b));
    EXPECT_TRUE(list.insertAt(1, &b));
    expectOrder(list, {&a, &b, &c});
    EXPECT_TRUE(list.insertBefore(&probe, &x)); // the first link equal to probe
    expectOrder(list, {&a, &x, &b, &c});
    // The cast selects the overload that takes a CmObject as anchor. Without an anchor nothing is
    // inserted.
    EXPECT_FALSE(list.insertAfter(static_cast<const CmObject*>(nullptr), &x));

    // This list refuses to replace the head, while CmIDLinkedList accepts index 0. Index 4 is
    // refused because it equals the count.
    EXPECT_FALSE(list.replaceAt(0, &y));
    EXPECT_FALSE(list.replaceAt(4, &y));
    EXPECT_TRUE(list.replaceAt(3, &y)); // the last: y becomes the tail
    EXPECT_EQ(c.getNext(), nullptr);
    // Appending tests the tail after the replacement. Had it still pointed to c, z would hang
    // behind c and the walk would miss it.
    list.append(&z);
    expectOrder(list, {&a, &x, &b, &y, &z});
    // Replacing a link by itself must not clear its pointers, or the chain would be cut.
    EXPECT_TRUE(list.replaceAt(4, &z)); // by itself: stays in place
    expectOrder(list, {&a, &x, &b, &y, &z});
}

TEST(CmILinkedList, IteratorAnchorsAndTail)
{
    Link a(1), b(2), p(5), q(6);
    CmILinkedList list;
    list.append(&a);
    list.append(&b);
    std::unique_ptr<CmIterator> it(list.newIterator());
    // The iterator stays on b throughout. Inserting q behind it and p before it gives a, p, b, q,
    // so b's index moves from 1 to 2.
    it->last();
    EXPECT_TRUE(list.insertAfter(it.get(), &q)); // after the tail
    EXPECT_TRUE(list.insertBefore(it.get(), &p));
    expectOrder(list, {&a, &p, &b, &q});
    EXPECT_EQ(list.indexOfCurrent(it.get()), 2);
    it->first();
    EXPECT_EQ(it->previous(), &a); // the head: answered, then done
    EXPECT_TRUE(it->done());
}

TEST(CmILinkedList, RemoveOnAPlainListRemovesNothing)
{
    Link a(1), b(2), probe(2);
    CmILinkedList list;
    list.append(&a);
    list.append(&b);
    // remove() takes its answer from the CmObject form of contains(), which is false here even for
    // a link that is in the list. Use unlink() or removeEqual() to take a link out of a plain
    // list.
    EXPECT_FALSE(list.remove(&b));
    expectOrder(list, {&a, &b});
    // The casts matter: the static type of the argument picks the overload, and the CmObject forms
    // find nothing. The same probe passed as a link is compared by value and matches b.
    EXPECT_EQ(list.find(static_cast<const CmObject*>(&probe)), nullptr);
    EXPECT_FALSE(list.contains(static_cast<const CmObject*>(&probe)));
    EXPECT_EQ(list.occurrencesOf(static_cast<const CmObject*>(&probe)), 0);
    // The link forms search.
    EXPECT_EQ(list.find(&probe), &b);
    EXPECT_TRUE(list.contains(&probe));
    EXPECT_EQ(list.occurrencesOf(&probe), 1);
    EXPECT_FALSE(list.removeEqual(&probe)); // equal, but not in the list itself
    EXPECT_TRUE(list.unlink(&b));
    // The removed link's pointer is cleared, so it can be appended again without dragging old
    // neighbours along.
    EXPECT_EQ(b.getNext(), nullptr);
    expectOrder(list, {&a});
    list.append(&b);
    EXPECT_TRUE(list.removeEqual(&b));
    EXPECT_FALSE(list.unlink(&b));
    expectOrder(list, {&a});
}

TEST(CmILinkedList, RemoveLastAndOwnership)
{
    CmILinkedList list;
    list.ownership = 2;
    Link a(1), b(2);
    list.append(&a);
    list.append(&b);
    EXPECT_EQ(a.getRefCount(), 2);
    EXPECT_EQ(list.removeLast(), &b);
    // Same contract as removeFirst: the list's reference goes to the caller, who must release it.
    EXPECT_EQ(b.getRefCount(), 2); // handed over
    b.releaseRef();
    expectOrder(list, {&a});
    EXPECT_EQ(list.removeLast(), &a);
    a.releaseRef();
    EXPECT_EQ(list.removeLast(), nullptr);
    // Appending after the last removal shows that head and tail were both reset.
    list.append(&b);
    expectOrder(list, {&b});
    // In contrast to removeLast, removeAt gives the list's reference back itself, so the count is
    // 1 with no release by the test.
    EXPECT_TRUE(list.removeAt(0));
    EXPECT_EQ(b.getRefCount(), 1);

    CmILinkedList owning;
    owning.ownership = 1;
    int before = Link::destroyed;
    owning.append(new Link(1));
    owning.append(new Link(2));
    owning.append(new Link(3));
    // After one next() the iterator is on the second link, so freeing the first leaves its
    // position valid.
    std::unique_ptr<CmIterator> it(owning.newIterator());
    it->next();
    EXPECT_TRUE(owning.removeAt(0)); // the link already passed
    EXPECT_EQ(Link::destroyed, before + 1);
    owning.removeAll();
    EXPECT_EQ(Link::destroyed, before + 3);
}

TEST(CmILinkedList, AddRefusesNonLinksAndClassRecords)
{
    CmILinkedList list;
    CmObject plain;
    // add() takes any CmObject, so it has to check for the link type at run time. A refused object
    // leaves the list empty.
    EXPECT_FALSE(list.add(&plain));
    EXPECT_FALSE(list.add(nullptr));
    EXPECT_TRUE(list.isEmpty());

    for (const char* name : {"CmILinkedList", "CmILink"})
    {
        CmObject* made = FClassRegistry::instance()->createInstance(name);
        ASSERT_NE(made, nullptr) << name;
        EXPECT_TRUE(made->isTypeOf(name));
        made->releaseRef();
    }
    // The class record's parent is what name-based type checks walk up.
    EXPECT_STREQ(CmILink::classRecord.getParent()->getName(), "CmObject");
}

// ---------------------------------------------------------------------------
// CmIDLinkedList

TEST(CmIDLinkedList, InsertAtAcceptsZeroToCount)
{
    DLink a(1), b(2), c(3), d(4);
    CmIDLinkedList list;
    EXPECT_TRUE(list.insertAt(0, &b)); // empty list: succeeds
    // Unlike the other two lists, a position equal to the count appends. The calls build b; b, d;
    // b, c, d; and a, b, c, d, and then 5 is refused as one past the count of 4.
    EXPECT_TRUE(list.insertAt(1, &d)); // the count: appends
    EXPECT_TRUE(list.insertAt(1, &c));
    EXPECT_TRUE(list.insertAt(0, &a));
    EXPECT_FALSE(list.insertAt(5, &a));
    EXPECT_FALSE(list.insertAt(-1, &a));
    EXPECT_FALSE(list.insertAt(0, nullptr));
    expectOrder(list, {&a, &b, &c, &d});
}

TEST(CmIDLinkedList, InsertAroundTheLinkItself)
{
    // equalToA has a's value but is never inserted. It serves only the search by value further
    // down.
    DLink a(1), b(2), equalToA(1), x(7), y(8);
    CmIDLinkedList list;
    EXPECT_FALSE(list.insertAfter(&a, &x)); // empty list
    list.append(&a);
    list.append(&b);
    EXPECT_TRUE(list.insertBefore(&a, &x)); // new head
    EXPECT_TRUE(list.insertAfter(&b, &y));  // new tail
    expectOrder(list, {&x, &a, &b, &y});
    CmIDLinkedListIterator it(&list);
    // After one step the iterator stands on a at index 1, so p goes between a and b.
    it.next();
    DLink p(5);
    EXPECT_TRUE(list.insertAfter(&it, &p));
    expectOrder(list, {&x, &a, &p, &b, &y});
    EXPECT_EQ(list.indexOfEqual(&equalToA), 1);
    EXPECT_EQ(list.indexOfCurrent(&it), 1);
}

// Links are added in the order 20, 30, 10, 10, 30, 20. A link equal to the head goes in front of
// it, so h2 precedes h1. Any other tie goes behind its equals, so m2 follows m1 and t2 follows t1.
// Equal links thus do not keep insertion order at the head.
TEST(CmIDLinkedList, AddSortedTieRules)
{
    DLink h1(10, 1), h2(10, 2), m1(20, 3), m2(20, 4), t1(30, 5), t2(30, 6);
    CmIDLinkedList list;
    for (DLink* l : {&m1, &t1, &h1, &h2, &t2, &m2})
        ASSERT_TRUE(list.addSorted(l));
    expectOrder(list, {&h2, &h1, &m1, &m2, &t1, &t2});
    EXPECT_FALSE(list.addSorted(nullptr));
}

TEST(CmIDLinkedList, RemoveUnlinkAndLinksInNoList)
{
    DLink a(1), b(2), c(3), loose(4);
    CmIDLinkedList list;
    list.append(&a);
    list.append(&b);
    list.append(&c);
    EXPECT_FALSE(list.remove(&b)); // a plain list's contains answers false
    expectOrder(list, {&a, &b, &c});
    // A link that was never inserted must be recognised as foreign, or the count would drop
    // without a removal.
    EXPECT_FALSE(list.unlink(&loose)); // never inserted
    EXPECT_EQ(list.count(), 3);
    EXPECT_TRUE(list.unlink(&b));
    EXPECT_EQ(b.getNext(), nullptr);
    EXPECT_EQ(b.getPrevious(), nullptr);
    expectOrder(list, {&a, &c});
    EXPECT_FALSE(list.unlink(&b)); // no longer in the list
    EXPECT_TRUE(list.removeEqual(&c));
    EXPECT_FALSE(list.removeEqual(&c));
    expectOrder(list, {&a});

    // b was unlinked above and is free to enter another list. A link has one pair of pointers, so
    // it can stand in only one list at a time.
    SearchingIDList searching;
    searching.append(&b);
    EXPECT_TRUE(searching.remove(&b)); // a list whose contains knows links
    EXPECT_TRUE(searching.isEmpty());
}

TEST(CmIDLinkedList, RemoveFirstAndLastHandOverAndKeepTheirPointers)
{
    CmIDLinkedList list;
    list.ownership = 2;
    DLink a(1), b(2), c(3);
    list.append(&a);
    list.append(&b);
    list.append(&c);
    EXPECT_EQ(list.removeFirst(), &a);
    // Taking a link off either end leaves its own pointers as they were, in contrast to unlink.
    // They are stale from then on and must not be followed as if the link were still in the list.
    EXPECT_EQ(a.getNext(), &b); // left as it was
    EXPECT_EQ(a.getRefCount(), 2);
    EXPECT_EQ(list.removeLast(), &c);
    EXPECT_EQ(c.getPrevious(), &b);
    expectOrder(list, {&b});
    EXPECT_EQ(list.removeLast(), &b);
    EXPECT_EQ(list.removeFirst(), nullptr);
    EXPECT_EQ(list.removeLast(), nullptr);
    // Each link still carries the reference handed over by its removal.
    for (DLink* l : {&a, &b, &c})
        l->releaseRef();
    list.append(&c); // an emptied list starts afresh
    expectOrder(list, {&c});
    // c still pointed back to b after removeLast, so append has to set both pointers anew.
    EXPECT_EQ(c.getPrevious(), nullptr);
    EXPECT_EQ(c.getNext(), nullptr);
    list.removeAll();
    EXPECT_EQ(c.getRefCount(), 1);
}

TEST(CmIDLinkedList, ModeZeroRemoveAllTouchesNothing)
{
    DLink a(1), b(2);
    CmIDLinkedList list;
    list.append(&a);
    list.append(&b);
    // With nothing to release, the list just forgets its links. They keep pointing at each other
    // until they are inserted elsewhere.
    list.removeAll();
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(a.getRefCount(), 1);
    EXPECT_EQ(a.getNext(), &b); // pointers as they were
    EXPECT_EQ(b.getPrevious(), &a);

    CmIDLinkedList other;
    other.append(&b); // inserted again: pointers set afresh
    EXPECT_EQ(b.getPrevious(), nullptr);
    EXPECT_EQ(b.getNext(), nullptr);
    expectOrder(other, {&b});
}

TEST(CmIDLinkedList, OwningListsDestroyTheirLinks)
{
    int before = DLink::destroyed;
    {
        // The inner scope makes the list's destructor run before the last check: removeAt frees
        // one link, the destructor the other two.
        CmIDLinkedList list;
        list.ownership = 1;
        list.append(new DLink(1));
        list.append(new DLink(2));
        list.append(new DLink(3));
        EXPECT_TRUE(list.removeAt(1));
        EXPECT_EQ(DLink::destroyed, before + 1);
    }
    EXPECT_EQ(DLink::destroyed, before + 3);
}

TEST(CmIDLinkedList, ReplaceAt)
{
    DLink a(1), b(2), c(3), x(7), y(8);
    CmIDLinkedList list;
    list.ownership = 2;
    list.append(&a);
    list.append(&b);
    list.append(&c);
    EXPECT_FALSE(list.replaceAt(3, &x));
    EXPECT_FALSE(list.replaceAt(0, nullptr));
    EXPECT_TRUE(list.replaceAt(0, &x));
    EXPECT_TRUE(list.replaceAt(2, &y));
    expectOrder(list, {&x, &b, &y});
    // A replaced link leaves with cleared pointers and without the list's reference.
    EXPECT_EQ(a.getNext(), nullptr);
    EXPECT_EQ(c.getPrevious(), nullptr);
    EXPECT_EQ(a.getRefCount(), 1);
    EXPECT_EQ(x.getRefCount(), 2);
    EXPECT_TRUE(list.replaceAt(1, &b)); // by itself
    expectOrder(list, {&x, &b, &y});
    // Releasing the old and retaining the new link must cancel out when they are the same: the
    // count stays at 2.
    EXPECT_EQ(b.getRefCount(), 2);
    list.removeAll();
}

TEST(CmIDLinkedList, MovingListsKeepsCounts)
{
    DLink a(1), b(2), c(3), d(4);
    CmIDLinkedList empty, full;
    full.ownership = 2;
    full.append(&a);
    full.append(&b);
    // References move together with the links: a still has 2, one for the test and one for
    // whichever list now holds it.
    EXPECT_TRUE(empty.appendList(full)); // empty target: takes the links and the mode
    EXPECT_EQ(empty.ownership, 2);
    EXPECT_TRUE(full.isEmpty());
    expectOrder(empty, {&a, &b});
    EXPECT_EQ(a.getRefCount(), 2);

    CmIDLinkedList more;
    more.append(&c);
    more.append(&d);
    // more is in mode 0, so c and d arrive in a mode 2 list without being retained. Their counts
    // stay at 1, which matters at the end of this test.
    EXPECT_TRUE(empty.appendList(more));
    expectOrder(empty, {&a, &b, &c, &d});
    EXPECT_TRUE(more.isEmpty());
    EXPECT_TRUE(empty.appendList(more)); // other empty
    EXPECT_FALSE(empty.appendList(empty));

    // The links come off from the tail, d and then c, and are put back into more as c, d.
    // prependList keeps that order in front of a, b.
    EXPECT_EQ(empty.removeLast(), &d);
    EXPECT_EQ(empty.removeLast(), &c);
    more.append(&c);
    more.append(&d);
    EXPECT_TRUE(empty.prependList(more));
    expectOrder(empty, {&c, &d, &a, &b});
    EXPECT_TRUE(more.isEmpty());

    CmIDLinkedList other;
    DLink e(5);
    other.append(&e);
    EXPECT_TRUE(empty.swap(other)); // modes too
    EXPECT_EQ(other.ownership, 2);
    EXPECT_EQ(empty.ownership, 0);
    expectOrder(empty, {&e});
    expectOrder(other, {&c, &d, &a, &b});
    EXPECT_FALSE(other.swap(other));

    // The target's former content, e, is dropped, and the other list's links and mode take its
    // place.
    EXPECT_TRUE(empty.takeOver(other));
    EXPECT_EQ(empty.ownership, 2);
    expectOrder(empty, {&c, &d, &a, &b});
    EXPECT_TRUE(other.isEmpty());
    EXPECT_EQ(other.ownership, 2); // the other keeps its mode
    EXPECT_FALSE(empty.takeOver(empty));
    EXPECT_EQ(a.getRefCount(), 2);
    EXPECT_EQ(c.getRefCount(), 1); // c and d came in through mode-0 lists
    // The list is in mode 2 but holds no reference on c and d, so clearing it would take their
    // counts from 1 to 0 on stack objects. Mode 0 makes it forget the links, and the two
    // references it held on a and b are then released by hand.
    empty.ownership = 0;
    empty.removeAll();
    a.releaseRef();
    b.releaseRef();
}

TEST(CmIDLinkedList, LocalIteratorWalksBothWays)
{
    DLink a(1), b(2), c(3);
    CmIDLinkedList list;
    list.append(&a);
    list.append(&b);
    list.append(&c);
    CmIDLinkedListIterator it(&list);
    EXPECT_EQ(it.current(), &a);
    // next() answers a and moves to b. previous() then answers b and moves to a, so turning round
    // repeats no element and skips none.
    EXPECT_EQ(it.next(), &a);
    EXPECT_EQ(it.previous(), &b);
    EXPECT_EQ(it.previous(), &a);
    EXPECT_TRUE(it.done());
    // An iterator that is done can be positioned again with first() or last().
    it.last();
    EXPECT_EQ(it.current(), &c);
    // The link just answered may be removed and the walk go on.
    it.first();
    while (!it.done())
        EXPECT_TRUE(list.unlink(static_cast<CmIDLink*>(it.next())));
    EXPECT_TRUE(list.isEmpty());
}

TEST(CmIDLinkedList, SearchesAndClassRecords)
{
    DLink a(1), b(2), probe(2);
    CmIDLinkedList list;
    list.append(&a);
    list.append(&b);
    EXPECT_EQ(list.find(&probe), &b);
    EXPECT_EQ(list.occurrencesOf(&probe), 1);
    EXPECT_EQ(list.find(static_cast<const CmObject*>(&probe)), nullptr);
    EXPECT_EQ(list.at(1), &b);
    EXPECT_EQ(list.at(2), nullptr);
    CmObject plain;
    EXPECT_FALSE(list.add(&plain));

    for (const char* name : {"CmIDLinkedList", "CmIDLink"})
    {
        CmObject* made = FClassRegistry::instance()->createInstance(name);
        ASSERT_NE(made, nullptr) << name;
        made->releaseRef();
    }
    // A copy of a link carries its pointers until it is inserted.
    CmIDLink* copy = static_cast<CmIDLink*>(a.clone());
    EXPECT_EQ(copy->getNext(), &b);
    CmIDLinkedList other;
    other.append(copy);
    EXPECT_EQ(copy->getNext(), nullptr);
    // Set after appending, mode 1 makes the list take over the clone's only reference, so
    // removeAll destroys it.
    other.ownership = 1;
    other.removeAll();
}

// ---------------------------------------------------------------------------
// Reading intrusive lists back

namespace
{

// A link the archive can make again, counted while alive.
template <class Base>
class StoredLinkOf : public Base
{
public:
    explicit StoredLinkOf(int32 value = 0) : value(value) { ++live; }
    // Copies count too, since the destructor lowers the counter for them as well. Without this it
    // would go below zero.
    StoredLinkOf(const StoredLinkOf& other) : Base(other), value(other.value) { ++live; }
    ~StoredLinkOf() override { --live; }
    // Only the value is stored, not the neighbours. The list that reads the links has to rebuild
    // the chain.
    bool writeBinary(FArchive& archive) override { return archive.getStream()->writeInt32(value); }
    bool readBinary(FArchive& archive) override { return archive.getStream()->readInt32(value); }
    bool storeAttributes(FAttributes& attributes) override
    {
        attributes.setInt("value", value);
        return true;
    }
    // Uses the same key as storeAttributes; the two must stay in step.
    bool restoreAttributes(FAttributes& attributes) override
    {
        attributes.getInt("value", value);
        return true;
    }
    int32 value;
    static inline int32 live = 0;
};

class StoredDoubleLink : public StoredLinkOf<CmIDLink>
{
    // Has a class record, unlike the test classes above, so an archive can create it by class. The
    // record names CmIDLink as parent because the template between them has no record.
    CM_DECLARE_CLASS(StoredDoubleLink, CmIDLink)
    using StoredLinkOf::StoredLinkOf;
};
CM_IMPLEMENT_CLASS(StoredDoubleLink, CmIDLink, 0);

class StoredSingleLink : public StoredLinkOf<CmILink>
{
    CM_DECLARE_CLASS(StoredSingleLink, CmILink)
    using StoredLinkOf::StoredLinkOf;
};
CM_IMPLEMENT_CLASS(StoredSingleLink, CmILink, 0);

// A plain list that holds a repeated value as the same link again, as only
// a damaged record of an intrusive list holds it (a back-reference): a plain
// list writes and stores the same form.
template <class Link>
void fillLinkArray(CmLinkedList& array, const std::vector<int32>& values)
{
    // Mode 1 means the list releases one reference for each entry, so a repeated link is retained
    // once more before it is added again. From 1, 2, 1, 3, 2 come five entries but three links: 1
    // and 2 with a count of 2, and 3 with a count of 1.
    array.ownership = 1;
    std::vector<Link*> made;
    for (int32 value : values)
    {
        auto found = std::find_if(made.begin(), made.end(), [value](Link* l) { return l->value == value; });
        if (found != made.end())
        {
            (*found)->retain();
            array.add(*found);
            continue;
        }
        made.push_back(new Link(value));
        array.add(made.back());
    }
}

// Reads at most ten values, more than these tests store. A cyclic chain then shows up as a wrong
// result instead of a test that hangs.
template <class Link>
std::vector<int32> linkValues(const CmContainer& list)
{
    std::vector<int32> values;
    std::unique_ptr<CmIterator> walk(list.newIterator());
    // A chain broken into a cycle would never end.
    while (walk && !walk->done() && values.size() < 10)
        values.push_back(static_cast<Link*>(walk->next())->value);
    return values;
}

// Writes a plain list with repeats and reads it into List, once through the binary archive and
// once through attributes. The five entries must come back as three links in order of first
// appearance.
template <class List, class Link>
void expectLinkedOnce()
{
    {
        SCOPED_TRACE("binary");
        FMemoryStream stream;
        {
            CmLinkedList array;
            fillLinkArray<Link>(array, {1, 2, 1, 3, 2});
            FNewArchive out(&stream, true);
            ASSERT_TRUE(array.writeBinary(out));
        }
        // The plain list has freed its links, so what is counted from here on was made by reading.
        ASSERT_EQ(Link::live, 0);
        {
            List back;
            stream.rewind();
            FNewArchive in(&stream, false);
            EXPECT_TRUE(back.readBinary(in));
            EXPECT_EQ(back.count(), 3);
            EXPECT_EQ(linkValues<Link>(back), (std::vector<int32>{1, 2, 3}))
                << "each link once, the chain unbroken";
        }
        EXPECT_EQ(Link::live, 0) << "the list gives back every reference it got";
    }
    {
        SCOPED_TRACE("attributes");
        // This list stays alive while the attributes are read back, so the live count is not zero
        // here and is not checked.
        CmLinkedList array;
        fillLinkArray<Link>(array, {1, 2, 1, 3, 2});
        FAttributes attributes;
        ASSERT_TRUE(array.storeAttributes(attributes));
        {
            List back;
            EXPECT_TRUE(back.restoreAttributes(attributes));
            EXPECT_EQ(back.count(), 3);
            EXPECT_EQ(linkValues<Link>(back), (std::vector<int32>{1, 2, 3}));
        }
    }
}

} // namespace

TEST(IntrusiveListReading, AStoredLinkNamedTwiceIsLinkedOnce)
{
    expectLinkedOnce<CmIDLinkedList, StoredDoubleLink>();
    expectLinkedOnce<CmILinkedList, StoredSingleLink>();
}

TEST(IntrusiveListReading, ALinkHeldBeforeTheReadIsNotLinkedAgain)
{
    FMemoryStream stream;
    {
        // Three references are held: the one from new taken by array, one kept by the test and one
        // added by the mode 2 list.
        auto* held = new StoredDoubleLink(7);
        CmLinkedList array;
        array.ownership = 1;
        array.add(held);
        held->retain();
        CmIDLinkedList list;
        list.ownership = 2;
        list.add(held);
        // Written from the plain list, read back into the list that holds
        // it: the archive's table knows the link from the first record.
        FNewArchive out(&stream, true);
        // Both records go through one archive and the order matters: the link is written out in
        // the first, and the second only refers back to it.
        ASSERT_TRUE(list.writeBinary(out));
        ASSERT_TRUE(array.writeBinary(out));
        held->releaseRef();
    }
    stream.rewind();
    FNewArchive in(&stream, false);
    CmIDLinkedList list;
    ASSERT_TRUE(list.readBinary(in));
    ASSERT_EQ(list.count(), 1);
    // The same archive object must read both records for the back-reference to resolve. The link
    // it yields is already in the list.
    ASSERT_TRUE(list.readBinary(in));
    EXPECT_EQ(list.count(), 1);
    auto* link = static_cast<CmIDLink*>(list.at(0));
    // A link inserted twice would end up as its own neighbour, so null on both sides proves there
    // is no cycle.
    EXPECT_EQ(link->getNext(), nullptr);
    EXPECT_EQ(link->getPrevious(), nullptr);
}

// A record cut inside its second link reads as a failure, whatever it linked
// before the cut, and the links read are given back with the list.
TEST(IntrusiveListReading, ARecordCutInsideALinkAnswersFalse)
{
    FMemoryStream stream;
    {
        CmLinkedList array;
        // This list's links are destroyed with the scope, so the live count at the end covers only
        // links made by the failed read.
        fillLinkArray<StoredDoubleLink>(array, {1, 2});
        FNewArchive out(&stream, true);
        ASSERT_TRUE(array.writeBinary(out));
    }
    stream.setSize(stream.getSize() - 2);
    stream.rewind();
    {
        FNewArchive in(&stream, false);
        CmIDLinkedList back;
        back.ownership = 2;
        EXPECT_FALSE(back.readBinary(in));
        // One link at most may be kept: the first one, read before the cut.
        EXPECT_LE(back.count(), 1);
    }
    // Checked after both the list and the archive are gone, so references held by either have been
    // given up.
    EXPECT_EQ(StoredDoubleLink::live, 0);
}
