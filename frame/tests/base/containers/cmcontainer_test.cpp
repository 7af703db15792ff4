/*
 * Exercises the shared container behaviour through a vector-backed subclass and a keyed item that
 * counts its live instances. The fixture notes the live count before a test and compares it
 * afterwards, so a test must balance the references it takes. The ownership modes run through all
 * sections: 0 leaves counts alone, 1 takes over the caller's reference and gives it up on removal,
 * 2 retains on adding and releases on removal. Later sections build on these rules for searching,
 * copying, visiting, iterating and the two stored forms.
 */
#include "base/containers/cmcontainer.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/containers/cmlinkedlist.h"
#include "base/streams/fmemorystream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{

// An element with a key: equal and ordered by key, counted while alive.
class ContainerTestItem : public CmObject
{
    CM_DECLARE_CLASS(ContainerTestItem, CmObject)

    explicit ContainerTestItem(int32 key = 0) : key(key) { ++live; }
    // Clones go through here and their destructor lowers `live`, so the copy must raise it too;
    // otherwise the count would sink by one with each clone destroyed.
    ContainerTestItem(const ContainerTestItem& other) : CmObject(other), key(other.key) { ++live; }
    ~ContainerTestItem() override { --live; }

    // The class is asked before the cast, so null or a foreign object is simply unequal.
    bool isEqual(const CmObject* other) const override
    {
        return other && other->isA("ContainerTestItem") &&
               static_cast<const ContainerTestItem*>(other)->key == key;
    }
    // Casts without asking the class: the argument must be a non-null item.
    int32 compare(const CmObject* other) const override
    {
        return key - static_cast<const ContainerTestItem*>(other)->key;
    }
    bool writeBinary(FArchive& archive) override { return archive.getStream()->writeInt32(key); }
    // A stored negative key stands for an object whose data is unreadable.
    bool readBinary(FArchive& archive) override { return archive.getStream()->readInt32(key) && key >= 0; }

    // This and `keyBelow` have the shape the container's member-function visitors take: one
    // untyped argument and a bool answer.
    bool isOdd(void*) { return key % 2 != 0; }
    bool keyBelow(void* limit) { return key < *static_cast<int32*>(limit); }

    int32 key;
    // Shared by all items: the two constructors raise it and the destructor lowers it, so a
    // difference across a test shows a lost or doubly freed item.
    static inline int32 live = 0;
};
CM_IMPLEMENT_CLASS(ContainerTestItem, CmObject, 3);

// The iterator needs only a pointer to the container; the members that look into `items` are
// defined further down, once the container class is complete.
class ContainerTestVector;

// A position in the owner's vector. Indexes 0 to size - 1 stand on an element; stepping past
// either end gives size or -1, and from there only `first` or `last` brings the iterator back.
class ContainerTestVectorIterator : public CmIterator
{
public:
    explicit ContainerTestVectorIterator(const ContainerTestVector* owner) : owner(owner) {}
    bool done() const override;
    CmObject* next() override;
    CmObject* previous() override;
    CmObject* current() const override;
    void first() override { index = 0; }
    void last() override;

private:
    // Not owned: the container must outlive its iterators.
    const ContainerTestVector* owner;
    int32 index = 0;
};

// A container that overrides only the abstract operations, so that the base
// searching, copying and persistent operations are what runs.
class ContainerTestVector : public CmContainer
{
    CM_DECLARE_CLASS(ContainerTestVector, CmContainer)

    ContainerTestVector() = default;
    // The new `items` is empty and `copyFrom` can fill it only through `add`, which counts up. The
    // count must therefore start at 0, or one taken over by the base copy would be added to a
    // second time.
    ContainerTestVector(const ContainerTestVector& other) : CmContainer(other)
    {
        countField = 0;
        copyFrom(other);
    }
    // The elements must be released here: when the base destructor runs, `items` is already gone
    // and virtual calls no longer reach this class.
    ~ContainerTestVector() override
    {
        for (CmObject* element : items)
            releaseElement(element);
    }

    // Refuses null but not repeats: an object added twice fills two slots, and the ownership rule
    // is applied once per slot.
    bool add(CmObject* element) override
    {
        if (!element) return false;
        items.push_back(element);
        ++countField;
        retainElement(element);
        return true;
    }
    // Looks for the very object, not an equal one, and removes the first slot that holds it. An
    // object that is not held gives false.
    bool remove(CmObject* element) override
    {
        auto it = std::find(items.begin(), items.end(), element);
        return it != items.end() && removeAt(static_cast<int32>(it - items.begin()));
    }
    // Works by object, not position: if the current element also stands in an earlier slot, that
    // earlier slot goes. A finished iterator yields null, which `add` never stores, so the answer
    // is false.
    bool removeAt(CmIterator* iterator) override { return iterator && remove(iterator->current()); }
    bool removeAt(int32 index) override
    {
        if (index < 0 || index >= countField) return false;
        // The pointer is saved and the slot closed before the release, because the release may
        // destroy the object; by then the vector and the count no longer mention it.
        CmObject* element = items[static_cast<size_t>(index)];
        items.erase(items.begin() + index);
        --countField;
        releaseElement(element);
        return true;
    }
    void removeAll() override
    {
        // The swap empties the container before the first release, so code run by an element's
        // destructor would find no slots with freed objects.
        std::vector<CmObject*> old;
        old.swap(items);
        countField = 0;
        for (CmObject* element : old)
            releaseElement(element);
    }
    // The caller owns the iterator and must delete it.
    CmIterator* newIterator() const override { return new ContainerTestVectorIterator(this); }

    std::vector<CmObject*> items;
};
CM_IMPLEMENT_CLASS(ContainerTestVector, CmContainer, 1);

bool ContainerTestVectorIterator::done() const
{
    return index < 0 || index >= static_cast<int32>(owner->items.size());
}
CmObject* ContainerTestVectorIterator::next()
{
    // Answers the element stood on and then moves. From index 1 it returns element 1 and leaves
    // the iterator on 2; a finished iterator stays where it is.
    return done() ? nullptr : owner->items[static_cast<size_t>(index++)];
}
CmObject* ContainerTestVectorIterator::previous()
{
    return done() ? nullptr : owner->items[static_cast<size_t>(index--)];
}
CmObject* ContainerTestVectorIterator::current() const
{
    return done() ? nullptr : owner->items[static_cast<size_t>(index)];
}
void ContainerTestVectorIterator::last()
{
    // For an empty container this gives -1, which counts as done.
    index = static_cast<int32>(owner->items.size()) - 1;
}

using ContainerItem = ContainerTestItem;
using Vector = ContainerTestVector;

class ContainerTest : public ::testing::Test
{
protected:
    void SetUp() override { liveBefore = ContainerItem::live; }
    // Runs after the test body has returned, so items and containers local to the body are already
    // gone and must not be left in the count.
    void TearDown() override { EXPECT_EQ(ContainerItem::live, liveBefore) << "items leaked or freed twice"; }

    // Three items a(1), b(2), c(3), each with the caller's count of 1.
    void makeItems()
    {
        a = new ContainerItem(1);
        b = new ContainerItem(2);
        c = new ContainerItem(3);
    }
    // Gives up the caller's counts. A mode 0 container may still list the items at this point, so
    // nothing may ask it about its elements afterwards.
    void releaseItems()
    {
        a->releaseRef();
        b->releaseRef();
        c->releaseRef();
    }

    int32 liveBefore = 0;
    ContainerItem* a = nullptr;
    ContainerItem* b = nullptr;
    ContainerItem* c = nullptr;
};

} // namespace

// ---------------------------------------------------------------------------
// Ownership modes

TEST_F(ContainerTest, SharingModeRetainsOnAddAndReleasesOnRemove)
{
    makeItems();
    {
        Vector v;
        v.ownership = 2;
        ASSERT_TRUE(v.add(a));
        EXPECT_EQ(a->getRefCount(), 2);
        ASSERT_TRUE(v.remove(a));
        EXPECT_EQ(a->getRefCount(), 1);
        v.add(b);
        EXPECT_EQ(b->getRefCount(), 2);
    } // the destructor gives b's reference back
    EXPECT_EQ(b->getRefCount(), 1);
    releaseItems();
}

TEST_F(ContainerTest, HoldingModeTouchesNoCount)
{
    makeItems();
    {
        Vector v;
        v.add(a);
        v.add(b);
        EXPECT_EQ(a->getRefCount(), 1);
        v.remove(a);
        v.removeAll();
        EXPECT_EQ(a->getRefCount(), 1);
        EXPECT_EQ(b->getRefCount(), 1);
        // `c` is left inside on purpose, so that the destructor's treatment of a held element is
        // seen as well as that of `remove` and `removeAll`.
        v.add(c);
    }
    EXPECT_EQ(c->getRefCount(), 1);
    releaseItems();
}

TEST_F(ContainerTest, OwningModeDestroysOnRemovalRemoveAllAndDestruction)
{
    int32 base = ContainerItem::live;
    Vector v;
    v.ownership = 1;
    auto* x = new ContainerItem(1);
    v.add(x);
    EXPECT_EQ(x->getRefCount(), 1); // the container took over the caller's reference
    v.remove(x);
    EXPECT_EQ(ContainerItem::live, base);

    v.add(new ContainerItem(2));
    v.add(new ContainerItem(3));
    v.removeAll();
    EXPECT_EQ(ContainerItem::live, base);
    EXPECT_TRUE(v.isEmpty());

    {
        Vector scoped;
        scoped.ownership = 1;
        scoped.add(new ContainerItem(4));
        EXPECT_EQ(ContainerItem::live, base + 1);
    }
    EXPECT_EQ(ContainerItem::live, base);
}

TEST_F(ContainerTest, ChangingTheModeLeavesHeldElementsAlone)
{
    makeItems();
    Vector v;
    v.add(a); // mode 0: no reference taken
    v.ownership = 2;
    v.add(b);
    EXPECT_EQ(a->getRefCount(), 1);
    EXPECT_EQ(b->getRefCount(), 2);
    v.ownership = 0;
    v.removeAll();
    EXPECT_EQ(b->getRefCount(), 2);
    // The release rule follows the mode at removal, not at adding. The reference taken for `b`
    // under mode 2 was left behind by the removal under mode 0, so it is returned by hand: 2 to 1
    // here, then 0 in `releaseItems`.
    b->releaseRef();
    releaseItems();
}

TEST_F(ContainerTest, RulesApplyOnlyTheirOwnModes)
{
    makeItems();
    Vector v;
    for (uint16 mode : {0, 1, 2})
    {
        v.ownership = mode;
        // The extra reference makes the three rules distinguishable. From 2, mode 0 stays at 2,
        // mode 1 ignores the retain and drops to 1, and mode 2 goes to 3 and back to 2.
        a->retain();
        v.retainElement(a);
        v.releaseElement(a);
        EXPECT_EQ(a->getRefCount(), mode == 1 ? 1 : 2) << "mode " << mode;
        if (mode != 1) a->releaseRef();
    }
    releaseItems();
}

TEST_F(ContainerTest, NullIsRefused)
{
    Vector v;
    EXPECT_FALSE(v.add(nullptr));
    EXPECT_TRUE(v.isEmpty());
    EXPECT_EQ(v.find(nullptr), nullptr);
    EXPECT_FALSE(v.contains(nullptr));
    EXPECT_FALSE(v.containsIdentical(nullptr));
    EXPECT_EQ(v.occurrencesOf(nullptr), 0);
    EXPECT_EQ(v.indexOf(nullptr), -1);
}

// ---------------------------------------------------------------------------
// Searching through iteration

TEST_F(ContainerTest, SearchesUseEqualityAndIdentity)
{
    makeItems();
    Vector v;
    v.add(a);
    v.add(b);
    v.add(c);
    // Equal to `b` by key but a different object, which separates the searches by equality from
    // those by identity.
    ContainerItem twin(2);
    ContainerItem other(9);

    EXPECT_EQ(v.find(&twin), b);
    EXPECT_TRUE(v.contains(&twin));
    EXPECT_FALSE(v.containsIdentical(&twin));
    EXPECT_TRUE(v.containsIdentical(b));
    EXPECT_EQ(v.indexOf(&twin), 1);
    EXPECT_EQ(v.indexOf(&other), -1);
    EXPECT_EQ(v.find(&other), nullptr);
    EXPECT_EQ(v.occurrencesOf(&other), 0);
    // The same pointer now fills two slots, and occurrences are counted per slot.
    v.add(b);
    EXPECT_EQ(v.occurrencesOf(&twin), 2);
    releaseItems();
}

// The direction of the comparison matters. An item asked about this probe would say no, since the
// probe is not a ContainerTestItem, so these results appear only if the search calls `isEqual` on
// its argument.
TEST_F(ContainerTest, SearchesAskTheObjectPassedIn)
{
    // A probe that claims equality with everything finds the first element.
    struct EqualToAll : CmObject
    {
        bool isEqual(const CmObject*) const override { return true; }
    } probe;
    makeItems();
    Vector v;
    v.add(a);
    v.add(b);
    EXPECT_EQ(v.find(&probe), a);
    EXPECT_EQ(v.occurrencesOf(&probe), 2);
    EXPECT_EQ(v.indexOf(&probe), 0);
    releaseItems();
}

TEST_F(ContainerTest, AtIsBoundedBySize)
{
    makeItems();
    Vector v;
    v.add(a);
    v.add(b);
    EXPECT_EQ(v.at(-1), nullptr);
    // Here `size` equals the number of elements, so it is the first index out of range; both
    // bounds answer null.
    EXPECT_EQ(v.at(v.size()), nullptr);
    EXPECT_EQ(v.at(0), a);
    EXPECT_EQ(v.at(1), b);
    EXPECT_EQ(v.size(), 2);
    EXPECT_EQ(v.count(), 2);
    releaseItems();
}

// ---------------------------------------------------------------------------
// Copying and bulk operations

TEST_F(ContainerTest, CopyFromAnOwningContainerClones)
{
    Vector source;
    source.ownership = 1;
    source.add(new ContainerItem(1));
    source.add(new ContainerItem(2));
    // Taken after the source is filled, so the two extra live items at the end can only be the
    // clones.
    int32 base = ContainerItem::live;

    Vector copy;
    copy.copyFrom(source);
    EXPECT_EQ(copy.ownership, 1);
    ASSERT_EQ(copy.count(), 2);
    EXPECT_NE(copy.at(0), source.at(0));
    EXPECT_TRUE(copy.at(0)->isEqual(source.at(0)));
    // The clone's initial reference went to the copy; a further retain would keep it alive after
    // the copy's destructor.
    EXPECT_EQ(copy.at(0)->getRefCount(), 1);
    EXPECT_EQ(ContainerItem::live, base + 2);
}

TEST_F(ContainerTest, CopyFromHoldingOrSharingKeepsTheObjects)
{
    makeItems();
    for (uint16 mode : {0, 2})
    {
        Vector source;
        source.ownership = mode;
        source.add(a);
        source.add(b);
        Vector copy;
        copy.copyFrom(source);
        EXPECT_EQ(copy.ownership, mode);
        EXPECT_EQ(copy.at(0), a);
        EXPECT_EQ(copy.at(1), b);
        // In mode 2 the three references are the caller's, the source's and the copy's; in mode 0
        // only the caller's exists.
        EXPECT_EQ(a->getRefCount(), mode == 2 ? 3 : 1);
    }
    EXPECT_EQ(a->getRefCount(), 1);
    releaseItems();
}

TEST_F(ContainerTest, CopyFromAppendsToWhatIsHeld)
{
    makeItems();
    Vector source;
    source.add(b);
    Vector target;
    target.add(a);
    target.copyFrom(source);
    ASSERT_EQ(target.count(), 2);
    EXPECT_EQ(target.at(0), a);
    EXPECT_EQ(target.at(1), b);
    releaseItems();
}

TEST_F(ContainerTest, CopyConstructorCopiesModeAndElements)
{
    Vector source;
    source.ownership = 1;
    source.add(new ContainerItem(5));
    auto* copy = static_cast<Vector*>(source.clone());
    EXPECT_EQ(copy->ownership, 1);
    ASSERT_EQ(copy->count(), 1);
    EXPECT_NE(copy->at(0), source.at(0));
    // Destroys the copy with its own clone of the item; the source still owns the original, so
    // neither frees the other's.
    copy->releaseRef();
}

TEST_F(ContainerTest, AddAllOfClonesIntoAnOwningContainerAndKeepsItsMode)
{
    makeItems();
    Vector source;
    source.ownership = 2;
    source.add(a);
    source.add(b);

    Vector owning;
    // The receiving container's mode decides, not the source's: an owning target has to clone,
    // since the source goes on using its objects.
    owning.ownership = 1;
    EXPECT_TRUE(owning.addAllOf(source));
    EXPECT_EQ(owning.ownership, 1);
    ASSERT_EQ(owning.count(), 2);
    EXPECT_NE(owning.at(0), a);
    EXPECT_TRUE(owning.at(0)->isEqual(a));

    Vector holding;
    EXPECT_TRUE(holding.addAllOf(source));
    EXPECT_EQ(holding.ownership, 0);
    EXPECT_EQ(holding.at(1), b);
    EXPECT_EQ(b->getRefCount(), 2); // only the source's reference
    source.removeAll();
    releaseItems();
}

TEST_F(ContainerTest, AddAllGivesExactlyTheAskedReference)
{
    makeItems();
    Vector source;
    source.add(a);
    // The flag alone decides the outcome in all six combinations: with it the count rises from 1
    // to 2, without it stays 1, even in mode 2, where a plain `add` would retain. For mode 2
    // without the flag, the retain below makes 2 and the destructor returns it to 1.
    for (uint16 mode : {0, 1, 2})
        for (bool flag : {false, true})
        {
            Vector target;
            target.ownership = mode;
            EXPECT_TRUE(target.addAll(source, flag));
            EXPECT_EQ(a->getRefCount(), flag ? 2 : 1) << "mode " << mode << " flag " << flag;
            // Even out before the target's destructor applies its removal rule.
            if (mode == 0 && flag) a->releaseRef();
            if (mode != 0 && !flag) a->retain();
        }
    EXPECT_EQ(a->getRefCount(), 1);
    releaseItems();
}

TEST_F(ContainerTest, RemoveAllOfRemovesEachElementOfTheOther)
{
    makeItems();
    Vector v;
    v.ownership = 2;
    v.add(a);
    v.add(b);
    v.add(c);
    // A mode 0 list of what is to go: it takes no references, so the counts checked below show
    // only what `v` gave back.
    Vector gone;
    gone.add(a);
    gone.add(c);
    EXPECT_TRUE(v.removeAllOf(gone));
    ASSERT_EQ(v.count(), 1);
    EXPECT_EQ(v.at(0), b);
    EXPECT_EQ(a->getRefCount(), 1);
    EXPECT_EQ(c->getRefCount(), 1);
    v.removeAll();
    releaseItems();
}

// ---------------------------------------------------------------------------
// Visiting, selecting

namespace
{

// Records the key before testing it, so the element that ends the visit is still seen: for 1, 2,
// 3, 4 the list ends with 3.
bool collectWhileBelowThree(CmObject* element, void* argument)
{
    auto* seen = static_cast<std::vector<int32>*>(argument);
    seen->push_back(static_cast<ContainerItem*>(element)->key);
    return static_cast<ContainerItem*>(element)->key < 3;
}

// `argument` points to the wanted key. The element is cast unchecked, so the container may hold
// only items.
bool hasKey(CmObject* element, void* argument)
{
    return static_cast<ContainerItem*>(element)->key == *static_cast<int32*>(argument);
}

bool isOddKey(CmObject* element, void*)
{
    return static_cast<ContainerItem*>(element)->key % 2 != 0;
}

} // namespace

TEST_F(ContainerTest, ForEachVisitsInOrderUntilFalse)
{
    Vector v;
    v.ownership = 1;
    for (int32 key : {1, 2, 3, 4})
        v.add(new ContainerItem(key));
    std::vector<int32> seen;
    v.forEach(collectWhileBelowThree, &seen);
    EXPECT_EQ(seen, (std::vector<int32>{1, 2, 3}));

    int32 limit = 3;
    // The cast turns a member of the item class into the container's general member type. Calling
    // it is defined only on objects that really are items, so the container must hold nothing
    // else.
    auto below = static_cast<CmContainer::MemberFunction>(&ContainerItem::keyBelow);
    EXPECT_EQ(static_cast<ContainerItem*>(v.firstThat(below, &limit))->key, 1);
    EXPECT_EQ(static_cast<ContainerItem*>(v.lastThat(below, &limit))->key, 2);
    v.forEach(below, &limit); // stops at 3 without harm
}

TEST_F(ContainerTest, FirstThatAndLastThatSearchFromEitherEnd)
{
    Vector v;
    v.ownership = 1;
    // The odd keys 5 and 7 lie away from both ends, so an answer that merely took the first or
    // last element would fail.
    for (int32 key : {2, 5, 6, 7, 8})
        v.add(new ContainerItem(key));
    EXPECT_EQ(static_cast<ContainerItem*>(v.firstThat(isOddKey, nullptr))->key, 5);
    EXPECT_EQ(static_cast<ContainerItem*>(v.lastThat(isOddKey, nullptr))->key, 7);
    int32 missing = 42;
    EXPECT_EQ(v.firstThat(hasKey, &missing), nullptr);
    EXPECT_EQ(v.lastThat(hasKey, &missing), nullptr);
    auto odd = static_cast<CmContainer::MemberFunction>(&ContainerItem::isOdd);
    EXPECT_EQ(static_cast<ContainerItem*>(v.firstThat(odd, nullptr))->key, 5);
    EXPECT_EQ(static_cast<ContainerItem*>(v.lastThat(odd, nullptr))->key, 7);
}

TEST_F(ContainerTest, SelectMakesAHoldingListInOrder)
{
    Vector v;
    v.ownership = 1;
    for (int32 key : {1, 2, 3, 4, 5})
        v.add(new ContainerItem(key));

    // The caller gets a list with one reference and must release it. As the list is in mode 0,
    // releasing it leaves the items with `v`.
    CmLinkedList* odd = v.select(isOddKey, nullptr);
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->ownership, 0);
    ASSERT_EQ(odd->count(), 3);
    EXPECT_EQ(odd->at(0), v.at(0));
    EXPECT_EQ(odd->at(2), v.at(4));
    EXPECT_EQ(v.at(0)->getRefCount(), 1);
    odd->releaseRef();

    CmLinkedList* members = v.select(static_cast<CmContainer::MemberFunction>(&ContainerItem::isOdd), nullptr);
    EXPECT_EQ(members->count(), 3);
    members->releaseRef();

    // Used only as a pattern. It lives on the stack and must not be added to `v`, whose mode 1
    // would release it.
    ContainerItem three(3);
    v.add(new ContainerItem(3));
    CmLinkedList* equal = v.selectEqual(&three);
    // `v` now holds 1, 2, 3, 4, 5, 3, so the matches stand at 2 and 5.
    ASSERT_EQ(equal->count(), 2);
    EXPECT_EQ(equal->at(0), v.at(2));
    EXPECT_EQ(equal->at(1), v.at(5));
    equal->releaseRef();
}

TEST_F(ContainerTest, SelectOnAnEmptyContainerGivesAnEmptyList)
{
    Vector v;
    CmLinkedList* list = v.select(isOddKey, nullptr);
    // No match still gives a list and not null, so callers can count it without a check but must
    // release it.
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isEmpty());
    list->releaseRef();
    ContainerItem probe(1);
    list = v.selectEqual(&probe);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 0);
    list->releaseRef();
}

// ---------------------------------------------------------------------------
// Iterators

class IteratorTest : public ContainerTest
{
protected:
    // The base part must run first: it notes the live count before the four items exist. The other
    // way round, the items would be in the starting count and the final comparison would fail.
    void SetUp() override
    {
        ContainerTest::SetUp();
        v.ownership = 1;
        // The key 2 occurs at positions 1 and 3, which gives the find tests a second match to go
        // on to.
        for (int32 key : {1, 2, 3, 2})
            v.add(new ContainerItem(key));
        it = v.newIterator();
    }
    // The iterator goes while its container still exists. `v` is a member and would outlive this
    // method, so it is emptied by hand before the base compares the live count.
    void TearDown() override
    {
        delete it;
        v.removeAll();
        ContainerTest::TearDown();
    }

    Vector v;
    CmIterator* it = nullptr;
};

TEST_F(IteratorTest, ANewIteratorStandsOnTheFirstElement)
{
    EXPECT_FALSE(it->done());
    EXPECT_EQ(it->current(), v.at(0));
}

TEST_F(IteratorTest, SkipForwardAndBackward)
{
    EXPECT_EQ(it->skipForward(0), v.at(0));
    // Zero or a negative number of steps does not move and answers the current element.
    EXPECT_EQ(it->skipForward(-3), v.at(0));
    EXPECT_EQ(it->skipForward(2), v.at(2));
    EXPECT_EQ(it->skipBackward(1), v.at(1));
    EXPECT_EQ(it->skipBackward(0), v.at(1));
    // Going past the end answers null and leaves the iterator done, not on the last element.
    EXPECT_EQ(it->skipForward(10), nullptr);
    EXPECT_TRUE(it->done());
}

TEST_F(IteratorTest, MoveToFindsTheVeryObject)
{
    ContainerItem twin(3);
    // The answer is true even though the equal twin is not held; only `done` tells that the object
    // was not found. The next call succeeds from this finished state, so the search does not
    // depend on where the iterator stood.
    EXPECT_TRUE(it->moveTo(&twin));
    EXPECT_TRUE(it->done());
    EXPECT_TRUE(it->moveTo(v.at(2)));
    EXPECT_EQ(it->current(), v.at(2));
}

TEST_F(IteratorTest, FindNextAnswersTheMatchAndStandsBehindIt)
{
    ContainerItem two(2);
    // Equal to the current element: that element, iterator on the following one.
    it->skipForward(1);
    EXPECT_EQ(it->findNext(&two), v.at(1));
    EXPECT_EQ(it->current(), v.at(2));
    // Starts on position 2, whose key 3 does not match, answers position 3 and ends behind the
    // last element.
    EXPECT_EQ(it->findNext(&two), v.at(3));
    EXPECT_TRUE(it->done());
    EXPECT_EQ(it->findNext(&two), nullptr);

    it->first();
    ContainerItem absent(7);
    EXPECT_EQ(it->findNext(&absent), nullptr);
    EXPECT_TRUE(it->done());
}

TEST_F(IteratorTest, FindPreviousSearchesBackwards)
{
    ContainerItem two(2);
    it->last();
    EXPECT_EQ(it->findPrevious(&two), v.at(3));
    EXPECT_EQ(it->current(), v.at(2));
    // The mirror image: from position 2 it passes key 3, answers position 1 and stands on 0. The
    // next search rejects key 1 there and runs off the front.
    EXPECT_EQ(it->findPrevious(&two), v.at(1));
    EXPECT_EQ(it->current(), v.at(0));
    EXPECT_EQ(it->findPrevious(&two), nullptr);
    EXPECT_TRUE(it->done());
}

// ---------------------------------------------------------------------------
// CmPtrContainer

TEST_F(ContainerTest, PtrContainerKeepsOnlyTheLastElement)
{
    makeItems();
    {
        CmPtrContainer one;
        one.ownership = 2; // ignored: it applies no rule
        EXPECT_TRUE(one.add(a));
        // Replaces `a` without releasing it, as the count of 1 at the end confirms; whoever adds
        // an element here keeps the duty to release it.
        EXPECT_TRUE(one.add(b));
        EXPECT_EQ(one.count(), 1);
        EXPECT_EQ(one.getElement(), b);
        EXPECT_EQ(b->getRefCount(), 1);
        EXPECT_FALSE(one.add(nullptr));
        EXPECT_EQ(one.getElement(), b);

        EXPECT_EQ(one.newIterator(), nullptr);
        EXPECT_EQ(one.clone(), nullptr);
        EXPECT_EQ(one.find(b), nullptr); // cannot be iterated
        EXPECT_TRUE(one.isA("CmContainer"));

        // The argument is not compared with the held element: removing `c`, which was not held,
        // still empties the container. An index of 5 and a null iterator below do the same.
        EXPECT_TRUE(one.remove(c));
        EXPECT_TRUE(one.isEmpty());
        EXPECT_EQ(one.getElement(), nullptr);
        one.add(a);
        EXPECT_TRUE(one.removeAt(5));
        EXPECT_EQ(one.count(), 0);
        one.add(a);
        EXPECT_TRUE(one.removeAt(static_cast<CmIterator*>(nullptr)));
        EXPECT_EQ(one.count(), 0);
    }
    EXPECT_EQ(a->getRefCount(), 1);
    releaseItems();
}

// ---------------------------------------------------------------------------
// Class identity

TEST(ContainerIdentityTest, ContainerRecordIsAbstract)
{
    FClass* record = FClassRegistry::instance()->find("CmContainer");
    ASSERT_NE(record, nullptr);
    // The class can be looked up by name but not instantiated, so callers of `createInstance` must
    // expect null.
    EXPECT_EQ(record->createInstance(), nullptr);
    EXPECT_TRUE(record->isA("CmObject"));
    Vector v;
    EXPECT_TRUE(v.isA("CmContainer"));
    EXPECT_TRUE(v.isA("CmObject"));
    // `isTypeOf` matches the exact class, while `isA` also accepts base classes.
    EXPECT_FALSE(v.isTypeOf("CmContainer"));
}

// ---------------------------------------------------------------------------
// Binary form

TEST_F(ContainerTest, EmptyContainerWritesModeAndZeroCount)
{
    FMemoryStream stream;
    {
        Vector v;
        v.ownership = 2;
        FNewArchive out(&stream, true);
        EXPECT_TRUE(v.writeBinary(out));
    }
    // Two bytes for the mode and four for the count; an empty container writes nothing else.
    ASSERT_EQ(stream.getSize(), 6);
    stream.rewind();
    // Both start at 9, a value the container did not write, so a read that left them alone would
    // show.
    uint16 mode = 9;
    int32 count = 9;
    stream.readInt16u(mode);
    stream.readInt32(count);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(count, 0);

    stream.rewind();
    FNewArchive in(&stream, false);
    Vector back;
    EXPECT_TRUE(back.readBinary(in));
    EXPECT_TRUE(back.isEmpty());
    EXPECT_EQ(back.ownership, 2);
}

TEST_F(ContainerTest, BinaryRoundTripRestoresModeAndElements)
{
    FMemoryStream stream;
    {
        Vector v;
        v.ownership = 1;
        for (int32 key : {4, 5, 6})
            v.add(new ContainerItem(key));
        FNewArchive out(&stream, true);
        // Writes the container as an object of its own, so that reading can create it again.
        // `writeBinary`, used in other tests, writes only the contents and needs an existing
        // container to read into.
        ASSERT_TRUE(out.writeObject(&v, false));
    }
    stream.rewind();
    FNewArchive in(&stream, false);
    // Asked for by its base class, yet the object that comes back is the concrete vector, which
    // the cast below relies on.
    CmObject* object = in.readObject("CmContainer", false);
    ASSERT_NE(object, nullptr);
    auto* back = static_cast<Vector*>(object);
    EXPECT_EQ(back->ownership, 1);
    ASSERT_EQ(back->count(), 3);
    EXPECT_EQ(static_cast<ContainerItem*>(back->at(2))->key, 6);
    back->releaseRef();
}

TEST_F(ContainerTest, SharedElementsComeBackAsOneObject)
{
    makeItems();
    FMemoryStream stream;
    {
        Vector v;
        v.add(a);
        v.add(a);
        v.add(b);
        FNewArchive out(&stream, true);
        ASSERT_TRUE(v.writeBinary(out));
    }
    stream.rewind();
    {
        FNewArchive in(&stream, false);
        // Declared after the archive and so destroyed before it: the container returns its two
        // references first, then the reader's table goes.
        Vector back;
        back.ownership = 2;
        ASSERT_TRUE(back.readBinary(in));
        ASSERT_EQ(back.count(), 3);
        EXPECT_EQ(back.at(0), back.at(1));
        EXPECT_NE(back.at(0), a);
        // Mode 0 was stored: the container shares what it read and gives the
        // references handed over back when it goes.
        EXPECT_EQ(back.ownership, 2);
        EXPECT_EQ(back.at(0)->getRefCount(), 3); // two slots and the reader's table
    }
    releaseItems();
}

TEST_F(ContainerTest, ReadStopsAtTheFirstUnreadableObjectAndKeepsTheRest)
{
    FMemoryStream stream;
    {
        Vector v;
        v.ownership = 1;
        v.add(new ContainerItem(1));
        v.add(new ContainerItem(2));
        // Writing succeeds, since the number itself is stored normally. Reading fails in the
        // item's own `key >= 0` test, after its bytes have been consumed.
        v.add(new ContainerItem(-1)); // its data cannot be read back
        v.add(new ContainerItem(4));
        FNewArchive out(&stream, true);
        ASSERT_TRUE(v.writeBinary(out));
    }
    stream.rewind();
    FNewArchive in(&stream, false);
    Vector back;
    back.ownership = 2; // replaced by the mode read, also on failure
    EXPECT_FALSE(back.readBinary(in));
    // Items 1 and 2 were added before the failure and stay; 4 follows the failed one and is not
    // read. The caller thus gets a partly filled container along with false.
    ASSERT_EQ(back.count(), 2);
    EXPECT_EQ(static_cast<ContainerItem*>(back.at(1))->key, 2);
    EXPECT_EQ(back.ownership, 1);
    EXPECT_EQ(in.getError(), -97);
}

TEST_F(ContainerTest, ReadingAppendsToWhatIsHeld)
{
    makeItems();
    FMemoryStream stream;
    {
        Vector v;
        v.add(b);
        FNewArchive out(&stream, true);
        v.writeBinary(out);
    }
    stream.rewind();
    FNewArchive in(&stream, false);
    {
        Vector back;
        back.add(a);
        ASSERT_TRUE(back.readBinary(in));
        ASSERT_EQ(back.count(), 2);
        EXPECT_EQ(back.at(0), a);
        // Sharing now: the element held before the read gains one reference.
        EXPECT_EQ(back.ownership, 2);
        // The count goes from 1 to 2 here and back to 1 when `back` applies its mode 2 rule to all
        // its elements, `a` included. Without this line the caller's own reference would be used
        // up.
        a->retain();
    }
    releaseItems();
}

TEST_F(ContainerTest, WriteStopsAtTheFirstFailedObject)
{
    // An item without a readable class name cannot be written.
    struct Unwritable : CmObject
    {
        FClass* classInfo() const override { return nullptr; }
    } bad;
    makeItems();
    FMemoryStream stream;
    FNewArchive out(&stream, true);
    Vector v;
    v.add(a);
    // `bad` lives on the stack, so it may only be held by a container in mode 0.
    v.add(&bad);
    v.add(b);
    EXPECT_FALSE(v.writeBinary(out));
    EXPECT_EQ(out.getError(), -98);
    releaseItems();
}

TEST_F(ContainerTest, OwnershipHelpersUseSixteenBits)
{
    FMemoryStream stream;
    Vector v;
    v.ownership = 2;
    EXPECT_TRUE(v.writeOwnership(stream));
    // The mode takes two bytes and nothing precedes it, so a reader needs no marker to skip.
    EXPECT_EQ(stream.getSize(), 2);
    stream.rewind();
    Vector back;
    EXPECT_TRUE(back.readOwnership(stream));
    EXPECT_EQ(back.ownership, 2);
}

// ---------------------------------------------------------------------------
// Attribute form

TEST_F(ContainerTest, HoldingModeStoresNoOwnershipKey)
{
    makeItems();
    FAttributes attributes;
    Vector v;
    v.add(a);
    v.add(b);
    EXPECT_TRUE(v.storeAttributes(attributes));
    EXPECT_FALSE(attributes.hasAttribute("ownership"));
    EXPECT_EQ(a->getRefCount(), 1); // the list holds without owning

    {
        Vector back;
        back.ownership = 1;
        EXPECT_TRUE(back.restoreAttributes(attributes));
        // Each element came with a reference that only the container holds:
        // it shares them and gives them back when it goes.
        EXPECT_EQ(back.ownership, 2);
        ASSERT_EQ(back.count(), 2);
        EXPECT_EQ(back.at(0), a);
        EXPECT_EQ(back.at(1), b);
        // One reference is the caller's and one the container's; the mode 1 set beforehand has
        // been replaced.
        EXPECT_EQ(a->getRefCount(), 2);
    }
    EXPECT_EQ(a->getRefCount(), 1);
    releaseItems();
}

TEST_F(ContainerTest, AttributeRoundTripInSharingMode)
{
    makeItems();
    FAttributes attributes;
    {
        Vector v;
        v.ownership = 2;
        v.add(a);
        v.add(b);
        v.add(c);
        EXPECT_TRUE(v.storeAttributes(attributes));
        int64 mode = 0;
        EXPECT_TRUE(attributes.getInt64("ownership", mode));
        EXPECT_EQ(mode, 2);
    }
    {
        Vector back;
        // `v` has gone by now, so besides the caller only the attribute list holds the items. A
        // count of 2 afterwards shows that its reference was handed on and not doubled.
        EXPECT_TRUE(back.restoreAttributes(attributes));
        EXPECT_EQ(back.ownership, 2);
        ASSERT_EQ(back.count(), 3);
        EXPECT_EQ(back.at(2), c);
        EXPECT_EQ(c->getRefCount(), 2); // the list's reference became the container's
    }
    EXPECT_EQ(c->getRefCount(), 1);
    releaseItems();
}

TEST_F(ContainerTest, StoreStopsWhenTheObjectListOwns)
{
    makeItems();
    FAttributes attributes;
    // Puts an owning list under the container's object name in advance. Storing into it must fail,
    // because that list would later release items it was merely shown; item 7 belongs to the list
    // and goes with `attributes`.
    attributes.addListObject("obj", new ContainerItem(7), true);
    Vector v;
    v.add(a);
    EXPECT_FALSE(v.storeAttributes(attributes));
    EXPECT_EQ(a->getRefCount(), 1);
    releaseItems();
}

TEST_F(ContainerTest, EmptyContainerStoresNoList)
{
    FAttributes attributes;
    Vector v;
    EXPECT_TRUE(v.storeAttributes(attributes));
    // Neither an empty list nor an ownership key is written, so restoring has to treat missing
    // entries as an empty container and still succeed.
    EXPECT_EQ(attributes.countEntries(), 0);
    Vector back;
    EXPECT_TRUE(back.restoreAttributes(attributes));
    EXPECT_TRUE(back.isEmpty());
}
