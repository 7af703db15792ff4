#include "base/values/fattributelist.h"

#include "base/archive/fnewarchive.h"
#include "base/containers/cmarray.h"
#include "base/containers/cmorderedarray.h"
#include "base/object/cmuid.h"
#include "base/streams/fmemorystream.h"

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

TEST(FAttributeList, OrderedEntriesStaySortedAfterManySets)
{
    StringList list;
    const char* keys[] = {"m", "c", "x", "a", "m", "q", "c", "b", "z", "a", "k", "d", "x"};
    int64 n = 0;
    for (const char* key : keys)
        list.setInt(key, n++);
    ASSERT_EQ(list.getList().count(), 9);
    for (int32 i = 1; i < list.getList().count(); ++i)
        EXPECT_LT(keyAt(list, i - 1), keyAt(list, i));
    EXPECT_EQ(list.find("x")->getInt(), 12);
    EXPECT_EQ(list.indexOf("a"), 0);
}

TEST(FAttributeList, ArrayListsKeepInsertionOrder)
{
    FAttributeList<FStringIDAttribute, const char8*, CmArray> list;
    EXPECT_EQ(list.indexOf("b"), -1);
    list.setInt("b", 1);
    list.setInt("a", 2);
    list.setInt("b", 3);
    ASSERT_EQ(list.getList().count(), 2);
    EXPECT_EQ(static_cast<FStringIDAttribute*>(list.getList().at(0))->getKey(), "b");
    EXPECT_EQ(list.find("b")->getInt(), 3);
    EXPECT_EQ(list.indexOf("a"), 1);
    EXPECT_TRUE(list.removeAttribute("b"));
    EXPECT_FALSE(list.removeAttribute("b"));
    EXPECT_EQ(list.indexOf("a"), 0);
}

TEST(FAttributeList, IntegersFromTextAndMissingKeys)
{
    IdList list;
    list.setString8(1, "42");
    list.setString16(2, u"x-3");
    list.setString8(3, "none");
    list.setFloat(4, 2.5);
    EXPECT_EQ(list.getIntOrZero(1), 42);
    EXPECT_EQ(list.getIntOrZero(2), -3);
    EXPECT_EQ(list.getIntOrZero(3), 0);
    EXPECT_EQ(list.getIntOrZero(9), 0);
    int64 value = 5;
    EXPECT_FALSE(list.getInt(9, value));
    EXPECT_FALSE(list.getInt(3, value));
    EXPECT_FALSE(list.getInt(4, value));
    EXPECT_EQ(value, 5);
    EXPECT_TRUE(list.getInt(1, value));
    EXPECT_EQ(value, 42);
}

TEST(FAttributeList, TextIsCopiedUnlessReferred)
{
    char8 text[] = "mine";
    StringList list;
    list.setString8("copy", text);
    list.setString8("refer", text, true, 2);
    text[0] = 'X';
    EXPECT_STREQ(list.find("copy")->getString8(), "mine");
    EXPECT_EQ(list.find("refer")->getString8(), text);
    EXPECT_EQ(list.find("refer")->getFlags() & FAttributeValue::kEntryMask, FAttributeValue::kEntryFlag2);
}

TEST(FAttributeList, PointersAreNeverArchived)
{
    int32 a = 0;
    int32 b = 0;
    StringList list;
    list.setPointer("p", &a);
    list.setPointer("q", &b, 2);
    EXPECT_EQ(list.find("p")->getFlags(), FAttributeValue::kPointer | FAttributeValue::kEntryFlag1);
    EXPECT_EQ(list.find("q")->getFlags(),
              FAttributeValue::kPointer | FAttributeValue::kEntryFlag1 | FAttributeValue::kEntryFlag2);
    EXPECT_EQ(list.find("p")->getPointer(), &a);
    // An existing entry keeps its flags.
    list.setInt("n", 1);
    list.setPointer("n", &b, 2);
    EXPECT_EQ(list.find("n")->getFlags(), FAttributeValue::kPointer);
}

TEST(FAttributeList, InterfaceEntriesBySetter)
{
    auto* object = new CmUID(3, 3, 3, 3);
    StringList list;
    EXPECT_TRUE(list.setInterface("i", object, 2));
    EXPECT_EQ(list.find("i")->getKind(), FAttributeValue::kInterface);
    EXPECT_EQ(object->getRefCount(), 2);
    EXPECT_EQ(list.getObject("i", "CmUID"), object);
    EXPECT_TRUE(list.setInterface("i", nullptr));
    EXPECT_EQ(list.getObject("i"), nullptr);
    EXPECT_EQ(object->getRefCount(), 1);
    object->release();
}

namespace
{

// Writes the list with the exclusion mask, then reads it back into `back`.
template <class TList>
bool binaryRoundTrip(const TList& list, TList& back,
                     uint16 excluded = FAttributeValue::kEntryFlag1 | FAttributeValue::kPointer)
{
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        if (!list.writeBinary(archive, excluded)) return false;
    }
    stream.rewind();
    FNewArchive archive(&stream, false);
    return back.readBinary(archive) && stream.tell() == stream.getSize();
}

} // namespace

TEST(FAttributeList, BinaryFormKeepsIdsKindsAndEntryFlagsAndLeavesOutTransientEntries)
{
    int32 somewhere = 0;
    auto* object = new CmUID(1, 2, 3, 4);
    IdList list;
    list.setInt(0x6C727443, -3);
    list.setFloat(7, 2.5, 2);
    list.setString16(9, u"text");
    list.setObject(11, object, 2);
    list.setInt(13, 1, 1);           // not archived
    list.setPointer(15, &somewhere); // raw pointers never are

    IdList back;
    ASSERT_TRUE(binaryRoundTrip(list, back));
    EXPECT_EQ(back.list().count(), 4);
    EXPECT_EQ(back.find(0x6C727443)->getInt(), -3);
    EXPECT_EQ(back.find(7)->getFloat(), 2.5);
    EXPECT_EQ(back.find(7)->getFlags() & FAttributeValue::kEntryMask, FAttributeValue::kEntryFlag2);
    EXPECT_EQ(std::u16string(back.find(9)->getString()), u"text");
    CmObject* read = back.getObject(11, "CmUID");
    ASSERT_NE(read, nullptr);
    EXPECT_NE(read, object);
    EXPECT_TRUE(read->isEqual(object));
    EXPECT_EQ(back.find(13), nullptr);
    EXPECT_EQ(back.find(15), nullptr);

    // A wider mask leaves out the entries flagged not to be copied as well.
    IdList narrow;
    ASSERT_TRUE(binaryRoundTrip(list, narrow,
                                FAttributeValue::kEntryFlag1 | FAttributeValue::kEntryFlag2 |
                                    FAttributeValue::kPointer));
    EXPECT_EQ(narrow.list().count(), 3);
    EXPECT_EQ(narrow.find(7), nullptr);
    object->release();
}

TEST(FAttributeList, ReadingReplacesTheListUnlessTheStoredCountIsBelowOne)
{
    StringList stored;
    stored.setInt("a", 1);
    StringList target;
    target.setInt("a", 9);
    target.setInt("b", 2);
    ASSERT_TRUE(binaryRoundTrip(stored, target));
    EXPECT_EQ(target.list().count(), 1);
    EXPECT_EQ(target.find("a")->getInt(), 1);
    EXPECT_EQ(target.find("b"), nullptr);

    // An empty list, or one holding only transient entries, writes a count of
    // 0 and reads back empty, making no array.
    IdList empty, back;
    ASSERT_TRUE(binaryRoundTrip(empty, back));
    EXPECT_EQ(back.getArray(), nullptr);
    IdList transient;
    transient.setInt(3, 3, 1);
    ASSERT_TRUE(binaryRoundTrip(transient, back));
    EXPECT_EQ(back.getArray(), nullptr);

    // A stored count of 0 or below keeps what the list already holds.
    for (const int32 count : {0, -1, -0x7FFFFFFF})
    {
        FMemoryStream stream;
        {
            FNewArchive archive(&stream, true);
            ASSERT_TRUE(FAttributeListBinary::writeCount(archive, count));
        }
        stream.rewind();
        FNewArchive archive(&stream, false);
        IdList kept;
        kept.setInt(5, 50);
        EXPECT_TRUE(kept.readBinary(archive)) << count;
        ASSERT_NE(kept.find(5), nullptr);
        EXPECT_EQ(kept.find(5)->getInt(), 50);
        EXPECT_EQ(archive.getError(), 0);
    }
}

namespace
{

// An object that writes itself but refuses to load, as a class of a newer
// program whose data this one cannot read.
class UnreadableObject : public CmObject
{
    CM_DECLARE_CLASS(UnreadableObject, CmObject)
    bool writeBinary(FArchive& archive) override { return archive.getStream()->writeInt32(7); }
    bool readBinary(FArchive& /*archive*/) override { return false; }
};
CM_IMPLEMENT_CLASS(UnreadableObject, CmObject, 0);

} // namespace

TEST(FAttributeList, EntriesWhoseObjectCannotLoadArePassedOver)
{
    auto* unreadable = new UnreadableObject;
    IdList list;
    list.setInt(1, 10);
    list.setObject(2, unreadable, 2);
    list.setInt(3, 30);
    unreadable->release();

    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(list.writeBinary(archive));
        ASSERT_TRUE(stream.writeInt32(0x5A5A5A5A)); // what follows the list
    }
    stream.rewind();
    FNewArchive archive(&stream, false);
    IdList back;
    back.setInt(9, 90);
    ASSERT_TRUE(back.readBinary(archive));
    EXPECT_EQ(archive.getError(), 0);
    EXPECT_EQ(back.list().count(), 2);
    EXPECT_EQ(back.find(1)->getInt(), 10);
    EXPECT_EQ(back.find(2), nullptr);
    EXPECT_EQ(back.find(3)->getInt(), 30);
    EXPECT_EQ(back.find(9), nullptr);
    int32 after = 0;
    ASSERT_TRUE(stream.readInt32(after));
    EXPECT_EQ(after, 0x5A5A5A5A);
}

TEST(FAttributeList, DamagedCountFailsAtTheEndOfTheData)
{
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(FAttributeListBinary::writeCount(archive, 0x7FFFFFFF));
        IdList one;
        one.setInt(5, 5);
        ASSERT_TRUE(one.list().at(0)->writeBinary(archive));
    }
    stream.rewind();
    FNewArchive archive(&stream, false);
    IdList back;
    EXPECT_FALSE(back.readBinary(archive));
    // What was read before the damage stays.
    ASSERT_NE(back.find(5), nullptr);
    EXPECT_EQ(back.list().count(), 1);
}
