/*
 * Exercises CmLinkedList, and CmQueue and CmStack built on it, with small element classes whose
 * equality and destruction the tests can observe. The tests set `ownership` before the adds it
 * should govern, because the mode decides what happens to an element's reference count: 0 leaves
 * it alone, 1 takes over the adder's reference and gives it up on removal, 2 takes a reference of
 * its own and gives that back. Contents are read through iterators and compared as vectors of
 * pointers or tags. Items that are local variables start with one reference held by the test, so
 * the lists must have let go of them, in balance, before they leave scope.
 */
#include "base/containers/cmlinkedlist.h"

#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// An element equal to another by value; `tag` tells equal elements apart.
class ListItem : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(ListItem, CmObject)

    explicit ListItem(int value = 0, int tag = 0) : value(value), tag(tag) {}
    ListItem(const ListItem& other) : CmObject(other), value(other.value), tag(other.tag) {}
    ~ListItem() override { destroyed++; }

    // The dynamic_cast yields null both for a null argument and for another class, so neither
    // matches. The tag is left out on purpose: ListItem(2, 9) equals ListItem(2, 2).
    bool isEqual(const CmObject* other) const override
    {
        auto* item = dynamic_cast<const ListItem*>(other);
        return item && item->value == value;
    }
    // An object of another class gives 0, the same answer as a tie, so sorted lists in these tests
    // hold ListItem objects only.
    int32 compare(const CmObject* other) const override
    {
        auto* item = dynamic_cast<const ListItem*>(other);
        return item ? (value < item->value ? -1 : value > item->value ? 1 : 0) : 0;
    }

    int value;
    int tag;
    // Runs on across the tests and is not reset, so a test notes the value first and checks the
    // difference.
    static inline int destroyed = 0;
};

// Accepts everything: shows which side's isEqual a search calls.
class Wildcard : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(Wildcard, CmObject)
    bool isEqual(const CmObject*) const override { return true; }
};

// Reads the contents in iterator order without changing the list. next() answers the element it
// stands on and then steps, so done() has to be asked before each call. The iterator belongs to
// the caller, hence the unique_ptr.
std::vector<CmObject*> elements(const CmContainer& list)
{
    std::vector<CmObject*> out;
    std::unique_ptr<CmIterator> it(list.newIterator());
    while (!it->done())
        out.push_back(it->next());
    return out;
}

// The cast below is unchecked, so this may be called only on a list whose elements are all
// ListItem; other lists are compared through elements().
std::vector<int> listTags(const CmContainer& list)
{
    std::vector<int> out;
    for (CmObject* e : elements(list))
        out.push_back(static_cast<ListItem*>(e)->tag);
    return out;
}

// Three items held by the test (mode 0 lists touch no counts).
struct Items
{
    // Tag equals value in each, so a list of tags reads like a list of values.
    ListItem a{1, 1}, b{2, 2}, c{3, 3};
};

// Exposes head and tail for the checks on the list's ends.
struct ProbeList : CmLinkedList
{
    bool headIsNull() const { return head == nullptr; }
    bool tailIsNull() const { return tail == nullptr; }
};

} // namespace

// Runs one item through add and remove in each mode. Mode 2, for example, goes from count 1 to 2
// on add and back to 1 on remove.
TEST(CmLinkedList, OwnershipModesOnAddAndRemove)
{
    struct Case
    {
        uint16 mode;
        int32 countAfterAdd;
        int32 countAfterRemove; // 0: destroyed
    };
    for (Case c : {Case{0, 1, 1}, Case{1, 1, 0}, Case{2, 2, 1}})
    {
        SCOPED_TRACE(c.mode);
        CmLinkedList list;
        list.ownership = c.mode;
        auto* item = new ListItem(5);
        int before = ListItem::destroyed;
        ASSERT_TRUE(list.add(item));
        EXPECT_EQ(item->getRefCount(), c.countAfterAdd);
        ASSERT_TRUE(list.remove(item));
        // In mode 1 the item no longer exists here and its count can't be read, so the destruction
        // counter answers instead.
        if (c.countAfterRemove == 0)
        {
            EXPECT_EQ(ListItem::destroyed, before + 1);
            continue;
        }
        EXPECT_EQ(ListItem::destroyed, before);
        EXPECT_EQ(item->getRefCount(), c.countAfterRemove);
        // Modes 0 and 2 leave the test's own reference as the last one, and this gives it up.
        item->releaseRef();
    }
}

TEST(CmLinkedList, ModeOneRemovalDestroysAnElementAddedWithCountOne)
{
    CmLinkedList list;
    list.ownership = 1;
    int before = ListItem::destroyed;
    // The list takes over the reference that `new` gives, so the test keeps no pointer and
    // releases nothing itself.
    list.add(new ListItem(1));
    list.add(new ListItem(2));
    ASSERT_TRUE(list.removeAt(0));
    EXPECT_EQ(ListItem::destroyed, before + 1);
    list.removeAll();
    // The figure is measured from the start: one item went with removeAt, the second with
    // removeAll.
    EXPECT_EQ(ListItem::destroyed, before + 2);
    EXPECT_TRUE(list.isEmpty());
}

TEST(CmLinkedList, DestructorReleasesByMode)
{
    auto* shared = new ListItem(1);
    int before = ListItem::destroyed;
    {
        CmLinkedList list;
        list.ownership = 2;
        list.add(shared);
        EXPECT_EQ(shared->getRefCount(), 2);
    }
    // The mode 2 list has given back only what it took, so the item outlives it and can go into
    // the next list.
    EXPECT_EQ(shared->getRefCount(), 1);
    {
        CmLinkedList list;
        list.ownership = 1;
        // Adding in mode 1 hands the test's remaining reference to the list. The list's destructor
        // then destroys the item, which is why no releaseRef follows.
        list.add(shared);
    }
    EXPECT_EQ(ListItem::destroyed, before + 1);
}

TEST(CmLinkedList, TakingElementsOutHandsOverTheListsReference)
{
    CmLinkedList list;
    list.ownership = 2;
    // Declared after the list, so they are destroyed before it. The list must hold neither by the
    // end, or its destructor would release objects that are gone.
    ListItem a(1), b(2);
    list.add(&a);
    list.add(&b);
    EXPECT_EQ(list.removeFirst(), &a);
    EXPECT_EQ(a.getRefCount(), 2); // the caller now holds the list's reference
    EXPECT_EQ(list.removeLast(), &b);
    EXPECT_EQ(b.getRefCount(), 2);
    EXPECT_EQ(list.removeFirst(), nullptr);
    EXPECT_EQ(list.removeLast(), nullptr);
    // Ends the reference that removeFirst handed over, which brings the count back to 1 before the
    // next add.
    a.releaseRef();
    b.releaseRef();

    list.add(&a);
    // Unlike removeFirst, remove gives up the list's reference itself, so the count is 1 again
    // with no releaseRef by the test.
    list.remove(&a);
    EXPECT_EQ(a.getRefCount(), 1);
}

TEST(CmLinkedList, NullAndAbsentArgumentsChangeNothing)
{
    Items i;
    CmLinkedList list;
    // The typed null selects the iterator overloads of insertBefore and removeAt.
    CmIterator* noIterator = nullptr;
    EXPECT_FALSE(list.add(nullptr));
    EXPECT_FALSE(list.prepend(nullptr));
    EXPECT_FALSE(list.addSorted(nullptr));
    EXPECT_FALSE(list.insertBefore(&i.a, &i.b)); // empty list
    EXPECT_FALSE(list.insertAfter(&i.a, &i.b));
    list.add(&i.a);
    EXPECT_FALSE(list.insertAt(0, nullptr));
    EXPECT_FALSE(list.insertBefore(static_cast<const CmObject*>(nullptr), &i.b));
    EXPECT_FALSE(list.insertAfter(&i.a, nullptr));
    EXPECT_FALSE(list.insertBefore(noIterator, &i.b));
    EXPECT_FALSE(list.insertAfter(&i.c, &i.b)); // no equal element
    EXPECT_FALSE(list.replaceAt(0, nullptr));
    EXPECT_FALSE(list.replaceAt(1, &i.b));
    EXPECT_FALSE(list.replaceAt(-1, &i.b));
    EXPECT_FALSE(list.remove(&i.b));
    EXPECT_FALSE(list.unlink(nullptr));
    EXPECT_FALSE(list.removeAt(1));
    EXPECT_FALSE(list.removeAt(-1));
    EXPECT_FALSE(list.removeAt(noIterator));
    // Still only `a`: every refused call above left the list as it was.
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.at(-1), nullptr);
    EXPECT_EQ(list.at(list.size()), nullptr);
    EXPECT_EQ(list.find(nullptr), nullptr);
    EXPECT_FALSE(list.contains(nullptr));
    EXPECT_EQ(list.occurrencesOf(nullptr), 0);
    EXPECT_EQ(list.indexOfEqual(nullptr), -1);
    EXPECT_EQ(list.indexOfEqual(&i.c), -1);
    EXPECT_EQ(list.indexOf(nullptr), -1);
}

TEST(CmLinkedList, InsertAtBounds)
{
    Items i;
    ProbeList list;
    // Inserting into an empty list has to set both ends; the iterator's last() below shows that
    // the tail was set too.
    ASSERT_TRUE(list.insertAt(0, &i.b));
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(elements(list), (std::vector<CmObject*>{&i.b}));
    std::unique_ptr<CmIterator> it(list.newIterator());
    it->last();
    EXPECT_EQ(it->current(), &i.b);       // head and tail
    EXPECT_FALSE(list.insertAt(2, &i.c)); // count + 1
    EXPECT_FALSE(list.insertAt(-1, &i.c));
    EXPECT_TRUE(list.insertAt(1, &i.c)); // count: append
    EXPECT_TRUE(list.insertAt(0, &i.a));
    ListItem d(4, 4);
    // The list is b's neighbours in order 1, 2, 3 at this point; index 2 holds c, so d lands
    // between b and c and the tail stays c.
    EXPECT_TRUE(list.insertAt(2, &d)); // in front of the node at 2
    EXPECT_EQ(listTags(list), (std::vector<int>{1, 2, 4, 3}));
    // The iterator was made when the list had one node. last() looks up the tail anew, so it finds
    // c, which was added later.
    it->last();
    EXPECT_EQ(it->current(), &i.c);
}

TEST(CmLinkedList, AddSortedTieRules)
{
    ListItem h1(10, 1), h2(10, 2), m1(20, 3), m2(20, 4), t1(30, 5), t2(30, 6), low(5, 7);
    CmLinkedList list;
    for (ListItem* e : {&m1, &t1, &h1})
        ASSERT_TRUE(list.addSorted(e));
    // Keys 10, 20, 30 sorted from the order 20, 30, 10; the expected values are tags, not keys.
    EXPECT_EQ(listTags(list), (std::vector<int>{1, 3, 5}));
    list.addSorted(&h2); // equal to the head: goes first
    list.addSorted(&t2); // equal to the tail: goes last
    list.addSorted(&m2); // equal to a middle element: behind it
    list.addSorted(&low);
    // Keys read 5, 10, 10, 20, 20, 30, 30. Tag 2 stands before tag 1 because a tie with the head
    // goes in front, while tags 4 and 6 stand behind their equals.
    EXPECT_EQ(listTags(list), (std::vector<int>{7, 2, 1, 3, 4, 5, 6}));
}

TEST(CmLinkedList, RemoveAtIndexRemovesTheFirstNodeOfTheObject)
{
    ListItem a(1, 1), b(2, 2);
    CmLinkedList list;
    list.add(&a);
    list.add(&b);
    list.add(&a);
    // Index 2 only picks the object. The removal then takes the first node that holds it, node 0,
    // so b, a remains and not a, b.
    ASSERT_TRUE(list.removeAt(2));
    EXPECT_EQ(elements(list), (std::vector<CmObject*>{&b, &a}));
}

TEST(CmLinkedList, RemoveLastOfOneElementEmptiesHeadAndTail)
{
    Items i;
    ProbeList list;
    list.add(&i.a);
    EXPECT_EQ(list.removeLast(), &i.a);
    EXPECT_TRUE(list.headIsNull());
    EXPECT_TRUE(list.tailIsNull());
    EXPECT_EQ(list.count(), 0);
    // Refilling from both sides shows that an emptied list starts afresh; a tail left pointing at
    // the old node would lose b.
    list.append(&i.b);
    list.prepend(&i.a);
    EXPECT_EQ(elements(list), (std::vector<CmObject*>{&i.a, &i.b}));
}

TEST(CmLinkedList, UnlinkingTheTailMovesIt)
{
    Items i;
    CmLinkedList list;
    list.add(&i.a);
    list.add(&i.b);
    list.add(&i.c);
    // Takes the tail out by unlink and then by remove. If either left the tail on the removed
    // node, removeLast would not answer b.
    ASSERT_TRUE(list.unlink(&i.c));
    list.append(&i.c);
    ASSERT_TRUE(list.remove(&i.c));
    EXPECT_EQ(list.removeLast(), &i.b);
    // Must link behind a, the only node left after b was taken out.
    list.append(&i.c);
    EXPECT_EQ(elements(list), (std::vector<CmObject*>{&i.a, &i.c}));
}

TEST(CmLinkedList, InsertAroundObjectsAndIterators)
{
    Items i;
    // Only equalToB's value matters, since it is used to find b; its tag 9 never shows up in the
    // list.
    ListItem equalToB(2, 9), x(7, 7), y(8, 8);
    CmLinkedList list;
    list.add(&i.a);
    list.add(&i.b);
    list.add(&i.c);
    EXPECT_TRUE(list.insertBefore(&equalToB, &x)); // by isEqual
    EXPECT_TRUE(list.insertAfter(&i.c, &y));       // after the tail
    EXPECT_EQ(listTags(list), (std::vector<int>{1, 7, 2, 3, 8}));

    std::unique_ptr<CmIterator> it(list.newIterator());
    // The order is now 1, 7, 2, 3, 8, so one step from the head reaches tag 7.
    it->next(); // stands on x
    ListItem p(5, 5), q(6, 6);
    EXPECT_TRUE(list.insertBefore(it.get(), &p));
    EXPECT_TRUE(list.insertAfter(it.get(), &q));
    EXPECT_EQ(listTags(list), (std::vector<int>{1, 5, 7, 6, 2, 3, 8}));
    // The iterator keeps to its element and not to an index: x was at 1 and is at 2 since p went
    // in before it.
    EXPECT_EQ(list.indexOfCurrent(it.get()), 2);
    it->last();
    ListItem z(9, 10);
    // The iterator stands on y, the last element, so z becomes the new tail, which the second
    // iterator confirms.
    EXPECT_TRUE(list.insertAfter(it.get(), &z)); // tail moves
    std::unique_ptr<CmIterator> it2(list.newIterator());
    it2->last();
    EXPECT_EQ(it2->current(), &z);
    while (!it->done())
        it->next();
    EXPECT_FALSE(list.insertBefore(it.get(), &z)); // a done iterator has no current element
    EXPECT_EQ(list.indexOfCurrent(it.get()), -1);
}

TEST(CmLinkedList, SearchesCallTheElementsIsEqual)
{
    // Equality is lopsided here: w.isEqual(x) is true, while x.isEqual(w) is false because w is no
    // ListItem. The result therefore tells which of the two was asked.
    Wildcard w;
    ListItem x(1);
    CmLinkedList list;
    list.add(&w);
    EXPECT_EQ(list.find(&x), &w);
    EXPECT_TRUE(list.contains(&x));
    EXPECT_EQ(list.occurrencesOf(&x), 1);
    EXPECT_EQ(list.indexOfEqual(&x), 0);
    EXPECT_FALSE(list.containsIdentical(&x));
    EXPECT_EQ(list.indexOf(&x), -1); // the base search asks the object
}

TEST(CmLinkedList, SearchesByValue)
{
    // The probe has the value of a and a2 but is not in the list, so value searches find it and
    // identity searches don't.
    ListItem a(1, 1), b(2, 2), a2(1, 3), probe(1, 0);
    CmLinkedList list;
    list.add(&a);
    list.add(&b);
    list.add(&a2);
    EXPECT_EQ(list.find(&probe), &a);
    EXPECT_EQ(list.occurrencesOf(&probe), 2);
    EXPECT_EQ(list.indexOfEqual(&b), 1);
    EXPECT_EQ(list.at(2), &a2);
    EXPECT_TRUE(list.containsIdentical(&a2));
    EXPECT_FALSE(list.containsIdentical(&probe));
}

TEST(CmLinkedList, ReplaceAtAppliesBothRules)
{
    CmLinkedList list;
    list.ownership = 2;
    ListItem a(1), b(2);
    list.add(&a);
    // The outgoing element loses the list's reference, so a goes from 2 to 1, and the incoming one
    // gains one, so b goes from 1 to 2.
    ASSERT_TRUE(list.replaceAt(0, &b));
    EXPECT_EQ(a.getRefCount(), 1);
    EXPECT_EQ(b.getRefCount(), 2);
    ASSERT_TRUE(list.replaceAt(0, &b)); // by itself: survives
    EXPECT_EQ(b.getRefCount(), 2);
    EXPECT_EQ(list.at(0), &b);
    // a and b are declared after the list and go first, so the list has to let go of b while it
    // still exists.
    list.removeAll();
    EXPECT_EQ(b.getRefCount(), 1);
}

TEST(CmLinkedList, IteratorSteps)
{
    Items i;
    CmLinkedList list;
    list.add(&i.a);
    list.add(&i.b);
    list.add(&i.c);
    std::unique_ptr<CmIterator> it(list.newIterator());
    EXPECT_EQ(it->current(), &i.a);
    it->last();
    // previous() answers the element it stands on and then steps back, the mirror of next().
    EXPECT_EQ(it->previous(), &i.c);
    EXPECT_EQ(it->previous(), &i.b);
    EXPECT_EQ(it->previous(), &i.a); // the head: answered, then done
    EXPECT_TRUE(it->done());
    EXPECT_EQ(it->previous(), nullptr);
    EXPECT_EQ(it->next(), nullptr);
    // A done iterator can be used again after first() or last().
    it->first();
    // Moves two elements on from a and answers the one it reaches.
    EXPECT_EQ(it->skipForward(2), &i.c);

    CmLinkedList empty;
    std::unique_ptr<CmIterator> none(empty.newIterator());
    EXPECT_TRUE(none->done());
    // With no tail to go to, last() leaves the iterator done.
    none->last();
    EXPECT_TRUE(none->done());
}

TEST(CmLinkedList, RemovingEachElementAfterNextEmptiesInOnePass)
{
    CmLinkedList list;
    list.ownership = 1;
    int before = ListItem::destroyed;
    for (int v = 0; v < 5; v++)
        list.add(new ListItem(v));
    std::unique_ptr<CmIterator> it(list.newIterator());
    int visited = 0;
    while (!it->done())
    {
        // next() has already moved the iterator on when it returns, so the node of e can go
        // without taking the iterator's place with it. Removing before stepping would leave it on
        // a deleted node.
        CmObject* e = it->next();
        // The search is by isEqual; the values 0 to 4 differ, so it finds e itself. In mode 1 this
        // also destroys e, which must not be used afterwards.
        EXPECT_TRUE(list.remove(e));
        visited++;
    }
    EXPECT_EQ(visited, 5);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(ListItem::destroyed, before + 5);
}

TEST(CmLinkedList, CopiesFollowTheOthersMode)
{
    CmLinkedList owning;
    owning.ownership = 1;
    owning.add(new ListItem(1, 1));
    owning.add(new ListItem(2, 2));

    // In mode 1 two lists can't own the same objects, so the copy gets its own, with values and
    // tags carried over.
    CmLinkedList copy(owning);
    EXPECT_EQ(copy.ownership, 1);
    EXPECT_EQ(copy.count(), 2);
    EXPECT_NE(copy.at(0), owning.at(0)); // clones
    EXPECT_EQ(listTags(copy), (std::vector<int>{1, 2}));

    Items i;
    CmLinkedList sharing;
    sharing.ownership = 2;
    sharing.add(&i.a);
    copy = sharing;
    EXPECT_EQ(copy.ownership, 2);
    EXPECT_EQ(elements(copy), (std::vector<CmObject*>{&i.a}));
    // One reference is the item's own, one is held by `sharing` and one by `copy`.
    EXPECT_EQ(i.a.getRefCount(), 3);
    auto& self = copy; // through a reference: the assignment itself is what is tested
    copy = self;
    EXPECT_EQ(copy.count(), 1);

    CmObject* cloned = sharing.clone();
    ASSERT_TRUE(cloned->isTypeOf("CmLinkedList"));
    EXPECT_EQ(static_cast<CmLinkedList*>(cloned)->count(), 1);
    cloned->releaseRef();
    // `copy` is declared before the items and would be destroyed after them, so it must give up
    // i.a here.
    copy.removeAll();
    // The clone's reference went with the clone and the copy's with removeAll, which leaves the
    // item's own and that of `sharing`.
    EXPECT_EQ(i.a.getRefCount(), 2);
    sharing.removeAll();
}

TEST(CmLinkedList, AppendAllKeepsTheOthersOrder)
{
    Items i;
    CmLinkedList source, target;
    source.add(&i.a);
    source.add(&i.b);
    target.add(&i.c);
    // Set after c was added in mode 0, so only a and b, which come in through appendAll, gain a
    // reference.
    target.ownership = 2;
    EXPECT_TRUE(target.appendAll(source));
    EXPECT_EQ(elements(target), (std::vector<CmObject*>{&i.c, &i.a, &i.b}));
    EXPECT_EQ(i.a.getRefCount(), 2);
    // c came in without a reference. A mode 2 destructor would release one for it all the same and
    // bring its count of 1 to 0.
    target.ownership = 0;
}

TEST(CmLinkedList, QueueIsFirstInFirstOut)
{
    Items i;
    CmQueue queue;
    EXPECT_EQ(queue.peek(), nullptr);
    EXPECT_EQ(queue.dequeue(), nullptr);
    queue.enqueue(&i.a);
    queue.enqueue(&i.b);
    EXPECT_EQ(queue.peek(), &i.a);
    EXPECT_EQ(queue.dequeue(), &i.a);
    EXPECT_EQ(queue.dequeue(), &i.b);
    EXPECT_TRUE(queue.isEmpty());
}

TEST(CmLinkedList, StackIsLastInFirstOut)
{
    Items i;
    CmStack stack;
    EXPECT_EQ(stack.top(), nullptr);
    stack.push(&i.a);
    stack.push(&i.b);
    stack.push(&i.c);
    EXPECT_EQ(stack.top(), &i.c);
    // Takes the oldest element, from the end opposite to push and pop.
    EXPECT_EQ(stack.removeBottom(), &i.a);
    stack.push(&i.a); // a on top now
    EXPECT_EQ(stack.pop(), &i.a);
    EXPECT_EQ(stack.pop(), &i.c);
    EXPECT_EQ(stack.pop(), &i.b);
    EXPECT_EQ(stack.pop(), nullptr);

    CmStack ordered;
    ordered.push(&i.a);
    ordered.push(&i.b);
    ordered.push(&i.c);
    std::vector<CmObject*> popped;
    // An empty stack answers null, which ends the loop.
    while (CmObject* e = ordered.pop())
        popped.push_back(e);
    EXPECT_EQ(popped, (std::vector<CmObject*>{&i.c, &i.b, &i.a}));
}

TEST(CmLinkedList, StackPopHandsOverTheReference)
{
    CmStack stack;
    stack.ownership = 2;
    ListItem a(1);
    stack.push(&a);
    EXPECT_EQ(a.getRefCount(), 2);
    EXPECT_EQ(stack.pop(), &a);
    // The count stays at 2 because the stack's reference passes to the caller instead of being
    // dropped; the release below ends it.
    EXPECT_EQ(a.getRefCount(), 2);
    a.releaseRef();
}

TEST(CmLinkedList, ClassRecords)
{
    // The instance comes with one reference, which the test gives up through releaseRef.
    CmObject* list = FClassRegistry::instance()->createInstance("CmLinkedList");
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isA("CmContainer"));
    EXPECT_EQ(static_cast<CmLinkedList*>(list)->count(), 0);
    list->releaseRef();

    CmObject* stack = FClassRegistry::instance()->createInstance("CmStack");
    ASSERT_NE(stack, nullptr);
    EXPECT_TRUE(stack->isA("CmLinkedList"));
    EXPECT_STREQ(stack->classInfo()->getParent()->getName(), "CmLinkedList");
    // Cloning through the base pointer must still give a CmStack and not the parent class.
    CmObject* copy = stack->clone();
    EXPECT_TRUE(copy->isTypeOf("CmStack"));
    copy->releaseRef();
    stack->releaseRef();
}

TEST(CmLinkedList, BinaryFormKeepsModeOrderAndClass)
{
    CmStack stack;
    stack.ownership = 1;
    stack.push(new CmString("bottom"));
    stack.push(new CmString(u"top"));

    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(writer.writeObject(&stack, false));
    }
    stream.rewind();
    FNewArchive reader(&stream, false);
    // The name asked for is that of the parent class; the object that comes back is still a
    // CmStack, the class that was written.
    CmObject* read = reader.readObject("CmLinkedList", false);
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(read->isTypeOf("CmStack"));
    auto* back = static_cast<CmStack*>(read);
    EXPECT_EQ(back->ownership, 1);
    ASSERT_EQ(back->count(), 2);
    CmString top(u"top"), bottom("bottom");
    // Index 0 is the top of the stack, so the element pushed first is found at index 1.
    EXPECT_TRUE(back->top()->isEqual(&top));
    EXPECT_TRUE(back->at(1)->isEqual(&bottom));
    read->releaseRef(); // mode 1: the elements go with it
}
