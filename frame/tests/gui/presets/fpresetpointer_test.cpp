// Shared preset objects: the registry watches each named object once and
// fans its notices out per pointer; exchanges move every pointer and tell the
// owners; multi-presets exchange element by element and copy into private
// objects.

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/notify/fdependencies.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"
#include "gui/presets/fpresetpointer.h"
#include "presettesting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace PresetTesting;

namespace
{

struct Owner : CmObject
{
    void update(CmObject* sender, int32 code) override { notices.push_back({sender, code}); }
    int32 heard(CmObject* sender) const
    {
        int32 count = 0;
        for (const auto& notice : notices)
            if (notice.first == sender) ++count;
        return count;
    }
    std::vector<std::pair<CmObject*, int32>> notices;
};

// A multi-preset class of its own, for the exact-class comparison.
class DerivedMulti : public FMultiPreset
{
    CM_DECLARE_CLASS_NO_RECORD(DerivedMulti, FMultiPreset)
};

// Whether the registry (or anybody) still listens to the object.
bool watched(CmObject* object)
{
    return FDependencies::instance()->changed(object, 1);
}

// A shared multi-preset of the given element texts.
FMultiPreset* sharedMulti(std::initializer_list<const char*> texts)
{
    auto* multi = new FMultiPreset;
    for (const char* value : texts)
        multi->addObject(text(value));
    return multi;
}

} // namespace

TEST(FPresetPointer, TheRegistryWatchesAnObjectOnceAndTellsEachOwnerOncePerPointer)
{
    CmString* shared = text("curve");
    CmString* other = text("other");
    Owner first, second, third;
    auto* a = new FPresetPointer(shared, &first);
    auto* b = new FPresetPointer(shared, &second);
    auto* c = new FPresetPointer(other, &third);
    EXPECT_EQ(shared->getRefCount(), 3);

    shared->changed(1);
    EXPECT_EQ(first.heard(shared), 1);
    EXPECT_EQ(second.heard(shared), 1);
    EXPECT_EQ(third.heard(shared), 0);

    // One pointer gone: the other owner still hears, once.
    a->releaseRef();
    shared->changed(1);
    EXPECT_EQ(first.heard(shared), 1);
    EXPECT_EQ(second.heard(shared), 2);
    EXPECT_TRUE(FPresetPointerList::instance().contains(b));

    // The last pointer gone: nobody listens any more.
    b->releaseRef();
    EXPECT_FALSE(watched(shared));
    EXPECT_EQ(shared->getRefCount(), 1);
    EXPECT_TRUE(watched(other));

    c->releaseRef();
    EXPECT_FALSE(watched(other));
    shared->releaseRef();
    other->releaseRef();
}

TEST(FPresetPointer, PointingElsewhereOrAtNothingMovesTheRegistrationAndTheReference)
{
    CmString* first = text("one");
    CmString* second = text("two");
    Owner owner;
    auto* pointer = new FPresetPointer(first, &owner);
    pointer->setObject(second);
    EXPECT_EQ(first->getRefCount(), 1);
    EXPECT_EQ(second->getRefCount(), 2);
    EXPECT_FALSE(watched(first));
    second->changed(1);
    EXPECT_EQ(owner.heard(second), 1);

    pointer->setObject(nullptr);
    EXPECT_FALSE(FPresetPointerList::instance().contains(pointer));
    EXPECT_FALSE(watched(second));
    pointer->releaseRef();
    first->releaseRef();
    second->releaseRef();
}

TEST(FPresetPointer, ExchangingTellsEveryOtherOwnerAndLeavesEachPointerWithOneReference)
{
    CmString* old = text("old");
    CmString* fresh = text("fresh");
    Owner caller, second, third;
    auto* mine = new FPresetPointer(old, &caller);
    auto* theirs = new FPresetPointer(old, &second);
    auto* another = new FPresetPointer(old, &third);
    old->retain(); // keeps the old object alive to look at it afterwards

    mine->replaceObject(fresh, &caller);
    EXPECT_EQ(caller.heard(fresh), 0);
    EXPECT_EQ(second.heard(fresh), 1);
    EXPECT_EQ(third.heard(fresh), 1);
    for (FPresetPointer* pointer : {mine, theirs, another})
        EXPECT_EQ(pointer->getObject(), fresh);
    EXPECT_EQ(fresh->getRefCount(), 1 + 3);
    EXPECT_EQ(old->getRefCount(), 2);

    // The registry moved over to the new object, once.
    EXPECT_FALSE(watched(old));
    second.notices.clear();
    fresh->changed(1);
    EXPECT_EQ(second.heard(fresh), 1);
    EXPECT_EQ(caller.heard(fresh), 1);

    for (FPresetPointer* pointer : {mine, theirs, another})
        pointer->releaseRef();
    EXPECT_EQ(fresh->getRefCount(), 1);
    old->releaseRef();
    old->releaseRef();
    fresh->releaseRef();
}

TEST(FPresetPointer, ExchangingForAnObjectOthersNameAlreadyKeepsOneWatch)
{
    CmString* old = text("old");
    CmString* fresh = text("fresh");
    Owner first, second;
    auto* moving = new FPresetPointer(old, &first);
    auto* staying = new FPresetPointer(fresh, &second);
    moving->replaceObject(fresh, nullptr);
    first.notices.clear();
    second.notices.clear();
    fresh->changed(1);
    EXPECT_EQ(first.heard(fresh), 1);
    EXPECT_EQ(second.heard(fresh), 1);
    moving->releaseRef();
    staying->releaseRef();
    EXPECT_FALSE(watched(fresh));
    old->releaseRef();
    fresh->releaseRef();
}

TEST(FPresetPointer, ACopyHoldsItsOwnReferenceAndRegistration)
{
    CmString* shared = text("shared");
    Owner owner;
    auto* source = new FPresetPointer(shared, &owner);
    auto* copy = static_cast<FPresetPointer*>(source->clone());
    source->releaseRef();
    shared->releaseRef();
    // The copy alone keeps the object alive and hears it.
    ASSERT_EQ(copy->getObject(), shared);
    EXPECT_EQ(shared->getRefCount(), 1);
    EXPECT_EQ(copy->getOwner(), &owner);
    shared->changed(1);
    EXPECT_EQ(owner.heard(shared), 1);
    copy->releaseRef();
}

TEST(FPresetPointer, AttributesCarryTheNamedObject)
{
    CmString* shared = text("stored");
    auto* pointer = new FPresetPointer(shared, nullptr);
    auto* attributes = new FAttributes;
    ASSERT_TRUE(pointer->storeAttributes(*attributes));
    auto* restored = new FPresetPointer;
    EXPECT_TRUE(restored->restoreAttributes(*attributes));
    EXPECT_EQ(textOf(restored->getObject()), "stored");
    EXPECT_TRUE(FPresetPointerList::instance().contains(restored));
    attributes->releaseRef();
    restored->releaseRef();
    pointer->releaseRef();
    shared->releaseRef();

    // Nothing stored for a pointer to nothing, and restoring nothing is fine.
    auto* empty = new FPresetPointer;
    auto* none = new FAttributes;
    EXPECT_TRUE(empty->storeAttributes(*none));
    EXPECT_FALSE(none->hasAttribute("Preset"));
    EXPECT_TRUE(empty->restoreAttributes(*none));
    EXPECT_EQ(empty->getObject(), nullptr);
    none->releaseRef();
    empty->releaseRef();
}

TEST(FMultiPreset, ExchangingAgainstADifferentShapeChangesNothing)
{
    FMultiPreset* two = sharedMulti({"a", "b"});
    FMultiPreset* three = sharedMulti({"x", "y", "z"});
    CmString* plain = text("plain");
    Owner owner;
    auto* pointer = new FPresetPointer(two, &owner);
    CmObject* firstBefore = two->objectAt(0);

    struct Case
    {
        const char* what;
        CmObject* replacement;
    };
    for (const Case& item :
         {Case{"other count", three}, Case{"not a multi-preset", plain}, Case{"none", nullptr}})
    {
        SCOPED_TRACE(item.what);
        pointer->replaceObject(item.replacement, nullptr);
        EXPECT_EQ(pointer->getObject(), two);
        EXPECT_EQ(two->objectAt(0), firstBefore);
        EXPECT_EQ(textOf(two->objectAt(1)), "b");
        EXPECT_TRUE(owner.notices.empty());
    }
    pointer->releaseRef();
    two->releaseRef();
    three->releaseRef();
    plain->releaseRef();
}

TEST(FMultiPreset, ExchangingElementsMovesThemAndTellsTheOwnersOfTheMultiPresetOnce)
{
    FMultiPreset* current = sharedMulti({"a", "b"});
    FMultiPreset* stored = sharedMulti({"x", "y"});
    auto* copy = static_cast<FMultiPreset*>(stored->clone());
    Owner viewer, caller;
    auto* seen = new FPresetPointer(current, &viewer);
    auto* mine = new FPresetPointer(current, &caller);
    // Another owner of the first element itself learns of the exchange too.
    Owner elementOwner;
    auto* element = new FPresetPointer(current->objectAt(0), &elementOwner);

    mine->replaceObject(copy, &caller);
    EXPECT_EQ(textOf(current->objectAt(0)), "x");
    EXPECT_EQ(textOf(current->objectAt(1)), "y");
    EXPECT_EQ(current->objectAt(0), copy->objectAt(0));
    EXPECT_EQ(viewer.heard(current), 1);
    EXPECT_EQ(caller.heard(current), 0);
    EXPECT_EQ(element->getObject(), copy->objectAt(0));
    EXPECT_EQ(elementOwner.heard(copy->objectAt(0)), 1);

    // The copy form itself is never exchanged into.
    mine->releaseRef();
    auto* intoCopy = new FPresetPointer(copy, &caller);
    intoCopy->replaceObject(stored, nullptr);
    EXPECT_EQ(textOf(copy->objectAt(0)), "x");
    intoCopy->releaseRef();

    element->releaseRef();
    seen->releaseRef();
    current->releaseRef();
    stored->releaseRef();
    copy->releaseRef();
}

TEST(FMultiPreset, ElementChangesReachTheMultiPresetWhichPassesOnOneDeferredNotice)
{
    FMultiPreset* multi = sharedMulti({"a", "b"});
    Owner owner;
    multi->addDependent(&owner);
    CmObject* first = multi->objectAt(0);
    first->changed(1);
    first->changed(1);
    multi->objectAt(1)->changed(1);
    EXPECT_EQ(multi->countChangedElements(), 2);
    FDependencies::instance()->flushDeferred(multi);
    EXPECT_EQ(owner.heard(multi), 1);
    EXPECT_EQ(multi->countChangedElements(), 0);
    multi->removeDependent(&owner);
    multi->releaseRef();
}

TEST(FMultiPreset, RestoringNeedsTheFormAndMakesElementPointersOwnedByTheMultiPreset)
{
    auto* without = new FAttributes;
    without->addListObject("Objects", text("a"), true);
    auto* multi = new FMultiPreset;
    EXPECT_FALSE(multi->restoreAttributes(*without));
    without->releaseRef();

    auto* shared = new FAttributes;
    shared->setInt("IsCopy", 0);
    for (const char* value : {"a", "b", "c"})
        shared->addListObject("Objects", text(value), true);
    ASSERT_TRUE(multi->restoreAttributes(*shared));
    shared->releaseRef();
    EXPECT_FALSE(multi->isCopy());
    ASSERT_EQ(multi->countElements(), 3);
    EXPECT_EQ(textOf(multi->objectAt(2)), "c");
    // Shared form: the multi-preset owns pointers to its elements and hears them.
    Owner owner;
    multi->addDependent(&owner);
    multi->objectAt(1)->changed(1);
    EXPECT_EQ(multi->countChangedElements(), 1);
    FDependencies::instance()->flushDeferred(multi);
    EXPECT_EQ(owner.heard(multi), 1);
    multi->removeDependent(&owner);
    multi->releaseRef();
}

TEST(FMultiPreset, ACopyIsInTheCopyFormAndDoesNotFollowTheSource)
{
    FMultiPreset* source = sharedMulti({"a", "b"});
    auto* copy = static_cast<FMultiPreset*>(source->clone());
    EXPECT_TRUE(copy->isCopy());
    ASSERT_EQ(copy->countElements(), 2);
    EXPECT_NE(copy->objectAt(0), source->objectAt(0));
    EXPECT_TRUE(copy->isEqual(source));
    static_cast<CmString*>(source->objectAt(0))->assign("changed");
    EXPECT_EQ(textOf(copy->objectAt(0)), "a");
    EXPECT_FALSE(copy->isEqual(source));
    // The copy keeps its elements when the source goes.
    source->releaseRef();
    EXPECT_EQ(textOf(copy->objectAt(1)), "b");
    copy->releaseRef();
}

TEST(FMultiPreset, EqualityWantsTheSameClassCountAndElements)
{
    auto* empty = new FMultiPreset;
    auto* alsoEmpty = new FMultiPreset;
    auto* derived = new DerivedMulti;
    FMultiPreset* ab = sharedMulti({"a", "b"});
    FMultiPreset* abAgain = sharedMulti({"a", "b"});
    FMultiPreset* ac = sharedMulti({"a", "c"});
    FMultiPreset* a = sharedMulti({"a"});
    struct Case
    {
        const char* what;
        FMultiPreset* left;
        FMultiPreset* right;
        bool equal;
    };
    for (const Case& item :
         {Case{"two empty", empty, alsoEmpty, true}, Case{"derived class", empty, derived, false},
          Case{"derived on the left", derived, empty, false}, Case{"same elements", ab, abAgain, true},
          Case{"other element", ab, ac, false}, Case{"other count", ab, a, false}})
    {
        SCOPED_TRACE(item.what);
        EXPECT_EQ(item.left->isEqual(item.right), item.equal);
    }
    for (FMultiPreset* multi : {empty, alsoEmpty, static_cast<FMultiPreset*>(derived), ab, abAgain, ac, a})
        multi->releaseRef();
}

TEST(FMultiPreset, TheBinaryFormKeepsTheFormAndTheElements)
{
    for (bool copyForm : {false, true})
    {
        SCOPED_TRACE(copyForm ? "copy form" : "shared form");
        FMultiPreset* shared = sharedMulti({"first", "second"});
        FMultiPreset* source = copyForm ? static_cast<FMultiPreset*>(shared->clone()) : shared;
        auto* stream = new FMemoryStream;
        {
            FNewArchive writer(stream, true);
            ASSERT_TRUE(source->writeBinary(writer));
        }
        stream->rewind();
        auto* read = new FMultiPreset;
        {
            FNewArchive reader(stream, false);
            ASSERT_TRUE(read->readBinary(reader));
        }
        EXPECT_EQ(read->isCopy(), copyForm);
        ASSERT_EQ(read->countElements(), 2);
        EXPECT_EQ(textOf(read->objectAt(1)), "second");
        EXPECT_TRUE(read->isEqual(source));
        read->releaseRef();
        stream->releaseRef();
        if (source != shared) source->releaseRef();
        shared->releaseRef();
    }
}
