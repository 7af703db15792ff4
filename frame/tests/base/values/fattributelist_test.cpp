#include "base/values/fattributelist.h"

#include "base/containers/cmorderedarray.h"
#include "base/object/cmuid.h"

#include <gtest/gtest.h>

#include <string>

using namespace Veltraxon;

namespace
{

using StringList = FAttributeList<FStringIDAttribute, char const*, CmOrderedArray>;
using IdList = FAttributeList<FIntIDAttribute, uint32, CmOrderedArray>;

std::string keyAt(StringList& list, int32 index)
{
    return static_cast<FStringIDAttribute*>(list.list().at(index))->getKey().text8();
}

} // namespace

TEST(FAttributeList, ArrayIsMadeOnFirstUseOwningItsEntries)
{
    StringList list;
    EXPECT_EQ(list.getArray(), nullptr);
    EXPECT_EQ(list.find("a"), nullptr);
    EXPECT_EQ(list.indexOfKey("a"), -1);
    EXPECT_EQ(list.getObject("a"), nullptr);
    EXPECT_EQ(list.getArray(), nullptr);

    CmOrderedArray& array = list.list();
    EXPECT_EQ(&array, list.getArray());
    EXPECT_EQ(array.ownership, 1);
    EXPECT_EQ(array.getGrowthStep(), 10);
    EXPECT_EQ(array.count(), 0);
}

TEST(FAttributeList, OneEntryPerKeyInKeyOrder)
{
    StringList list;
    EXPECT_TRUE(list.setInt("b", 1));
    EXPECT_TRUE(list.setFloat("a", 2.5));
    EXPECT_TRUE(list.setWideString("c", u"three"));
    EXPECT_TRUE(list.setInt("B", 4));
    EXPECT_TRUE(list.setInt("b", 5));
    ASSERT_EQ(list.list().count(), 4);
    EXPECT_EQ(keyAt(list, 0), "B");
    EXPECT_EQ(keyAt(list, 1), "a");
    EXPECT_EQ(keyAt(list, 2), "b");
    EXPECT_EQ(keyAt(list, 3), "c");
    EXPECT_EQ(list.find("b")->getInt(), 5);
    EXPECT_EQ(list.find("a")->getFloat(), 2.5);
    EXPECT_EQ(std::u16string(list.find("c")->getString()), u"three");
    EXPECT_EQ(list.indexOfKey("c"), 3);
    EXPECT_EQ(list.find("C"), nullptr);
    EXPECT_FALSE(list.setInt(nullptr, 1));
}

TEST(FAttributeList, EntryArgumentAndBorrowingReachTheValue)
{
    static const char16 text[] = u"borrowed";
    StringList list;
    list.setWideString("t", text, true, 1);
    FStringIDAttribute* entry = list.find("t");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->getFlags(), 64 | 8 | 16 | 1024);
    EXPECT_EQ(entry->getString(), text);
    list.setWideString("t", text);
    EXPECT_EQ(entry->getFlags(), 64 | 8 | 1024);
    EXPECT_NE(entry->getString(), text);
}

TEST(FAttributeList, ObjectModesGiveOwnershipBits)
{
    auto* object = new CmUID(1, 1, 1, 1);
    {
        StringList list;
        list.setObject("plain", object, 0);
        list.setObject("shared", object, 2);
        object->retain();
        list.setObject("owned", object, 1);
        EXPECT_EQ(list.find("plain")->getFlags(), 2);
        EXPECT_EQ(list.find("shared")->getFlags(), 2 | 16);
        EXPECT_EQ(list.find("owned")->getFlags(), 2 | 32);
        EXPECT_EQ(object->getRefCount(), 3);

        EXPECT_EQ(list.getObject("plain"), object);
        EXPECT_EQ(list.getObject("plain", "CmUID"), object);
        EXPECT_EQ(list.getObject("plain", "CmString"), nullptr);

        // Null removes the entry and gives its reference back.
        EXPECT_TRUE(list.setObject("shared", nullptr));
        EXPECT_EQ(list.find("shared"), nullptr);
        EXPECT_EQ(object->getRefCount(), 2);
    }
    EXPECT_EQ(object->getRefCount(), 1);
    object->release();
}

TEST(FAttributeList, NullObjectForAnAbsentKeyChangesNothing)
{
    StringList list;
    EXPECT_TRUE(list.setObject("x", nullptr));
    EXPECT_EQ(list.getArray(), nullptr);
    list.setInt("y", 1);
    EXPECT_TRUE(list.setObject("x", nullptr));
    EXPECT_EQ(list.list().count(), 1);
}

TEST(FAttributeList, InterfaceEntriesAnswerTheirFrameworkObject)
{
    auto* object = new CmUID(2, 2, 2, 2);
    StringList list;
    list.setInt("i", 0);
    list.find("i")->setUnknown(object, FAttributeValue::kShared);
    EXPECT_EQ(list.getObject("i"), object);
    EXPECT_EQ(list.getObject("i", "CmUID"), object);
    EXPECT_EQ(list.getObject("i", "FAttributeValue"), nullptr);

    list.setInt("n", 3);
    EXPECT_EQ(list.getObject("n"), nullptr);
    list.setObject("i", nullptr);
    EXPECT_EQ(object->getRefCount(), 1);
    object->release();
}

TEST(FAttributeList, WorksWithIdKeys)
{
    IdList list;
    list.setInt(2147483648u, 1);
    list.setInt(1, 2);
    EXPECT_EQ(static_cast<FIntIDAttribute*>(list.list().at(0))->getId(), 1u);
    EXPECT_EQ(list.find(2147483648u)->getInt(), 1);
    EXPECT_EQ(list.indexOfKey(7), -1);
}
