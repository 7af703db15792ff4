/*
 * Checks a reference-counted object list, both used directly and obtained through the host classes
 * registry by interface identifier. The counts show who holds what: the list takes one reference
 * per position, a copy takes its own, and a list handed out arrives with a single reference for
 * the caller.
 */
#include "base/notify/uhostlist.h"

#include "base/notify/fhostclasses.h"

#include <gtest/gtest.h>

namespace
{

TEST(UHostList, HoldsOneReferencePerElementAndGivesItBack)
{
    auto* list = new UHostList;
    CmObject first;
    CmObject second;
    list->add(&first);
    list->add(nullptr);
    list->add(&second);
    list->add(&first);
    ASSERT_EQ(list->getCount(), 3);
    EXPECT_EQ(list->getAt(0), &first);
    EXPECT_EQ(list->getAt(1), &second);
    EXPECT_EQ(list->getAt(2), &first);
    EXPECT_EQ(list->getAt(-1), nullptr);
    EXPECT_EQ(list->getAt(3), nullptr);
    // One reference is the object's own and two come from the two positions that hold it; the null
    // added above took no position.
    EXPECT_EQ(first.getRefCount(), 3);

    // Only the first position holding the pointer goes.
    EXPECT_EQ(list->remove(&first), 2u);
    ASSERT_EQ(list->getCount(), 2);
    EXPECT_EQ(list->getAt(0), &second);
    EXPECT_EQ(list->remove(&first), 1u);
    EXPECT_EQ(list->remove(&first), 0u) << "no longer held";
    EXPECT_EQ(list->remove(nullptr), 0u);

    // A copy holds references of its own; destruction gives them back.
    auto* copy = static_cast<UHostList*>(list->clone());
    // One each for the object itself, the list and the copy.
    EXPECT_EQ(second.getRefCount(), 3);
    list->release();
    EXPECT_EQ(copy->getAt(0), &second);
    copy->release();
    EXPECT_EQ(second.getRefCount(), 1);
}

TEST(UHostList, TheHostClassesMakeANewEmptyListForTheInterface)
{
    FHostClasses::runRegistrars();
    Veltraxon::FUnknown* made = FHostClasses::getInstance(Veltraxon::IList::iid);
    ASSERT_NE(made, nullptr);
    Veltraxon::FUnknown* other = FHostClasses::getInstance(Veltraxon::IList::iid);
    // Two lookups give two separate lists, so callers do not share one.
    EXPECT_NE(made, other);

    void* list = nullptr;
    ASSERT_EQ(made->queryInterface(Veltraxon::IList::iid, &list), Veltraxon::kResultOk);
    EXPECT_EQ(static_cast<Veltraxon::IList*>(list)->getCount(), 0);
    // Drops the reference from queryInterface; castFromUnknown below adds none, so the next
    // release reaches 0 and ends the list.
    EXPECT_EQ(static_cast<Veltraxon::IList*>(list)->release(), 1u);
    EXPECT_STREQ(CmObject::castFromUnknown(made, "UHostList")->className(), "UHostList");
    EXPECT_EQ(made->release(), 0u);
    other->release();
}

// Callers that keep their own lists take them as plug-ins would, and have
// one even before the host classes answer.
TEST(UHostList, MakeAnswersANewEmptyListWithOneReference)
{
    FHostClasses::runRegistrars();
    Veltraxon::IList* first = UHostList::make();
    Veltraxon::IList* second = UHostList::make();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->getCount(), 0);
    EXPECT_EQ(first->release(), 0u);
    EXPECT_EQ(second->release(), 0u);
}

} // namespace
