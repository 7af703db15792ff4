#include "base/archive/fattributes.h"

#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "base/containers/cmarray.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

namespace
{

class AttributesTestItem : public CmObject
{
    CM_DECLARE_CLASS(AttributesTestItem, CmObject)
    AttributesTestItem() { ++live; }
    AttributesTestItem(const AttributesTestItem& other) : CmObject(other) { ++live; }
    ~AttributesTestItem() override { --live; }
    static inline int32 live = 0;
};
CM_IMPLEMENT_CLASS(AttributesTestItem, CmObject, 1);

using Item = AttributesTestItem;

class AttributesTest : public ::testing::Test
{
protected:
    void SetUp() override { liveBefore = Item::live; }
    void TearDown() override { EXPECT_EQ(Item::live, liveBefore) << "items leaked or freed twice"; }
    int32 liveBefore = 0;
};

} // namespace

TEST_F(AttributesTest, IntegersNarrowAsAsked)
{
    FAttributes attributes;
    EXPECT_TRUE(attributes.setInt64("big", 0x123456789LL));
    EXPECT_TRUE(attributes.setInt64("minus", -2));
    int64 wide = 0;
    EXPECT_TRUE(attributes.getInt64("big", wide));
    EXPECT_EQ(wide, 0x123456789LL);
    int32 narrow = 0;
    EXPECT_TRUE(attributes.getInt("big", narrow));
    EXPECT_EQ(narrow, 0x23456789);
    uint32 unsignedValue = 0;
    EXPECT_TRUE(attributes.getInt("minus", unsignedValue));
    EXPECT_EQ(unsignedValue, 0xFFFFFFFEu);
    int16 small = 0;
    EXPECT_TRUE(attributes.getInt16("minus", small));
    EXPECT_EQ(small, -2);
    uint16 unsignedSmall = 0;
    EXPECT_TRUE(attributes.getUInt16("minus", unsignedSmall));
    EXPECT_EQ(unsignedSmall, 0xFFFE);
}

TEST_F(AttributesTest, MissingKeysLeaveOutValuesAlone)
{
    FAttributes attributes;
    int64 wide = 11;
    int32 narrow = 12;
    uint32 unsignedValue = 13;
    int16 small = 14;
    uint16 unsignedSmall = 15;
    double number = 16.5;
    EXPECT_FALSE(attributes.getInt64("none", wide));
    EXPECT_FALSE(attributes.getInt("none", narrow));
    EXPECT_FALSE(attributes.getInt("none", unsignedValue));
    EXPECT_FALSE(attributes.getInt16("none", small));
    EXPECT_FALSE(attributes.getUInt16("none", unsignedSmall));
    EXPECT_FALSE(attributes.getFloat("none", number));
    EXPECT_EQ(wide, 11);
    EXPECT_EQ(narrow, 12);
    EXPECT_EQ(unsignedValue, 13u);
    EXPECT_EQ(small, 14);
    EXPECT_EQ(unsignedSmall, 15);
    EXPECT_EQ(number, 16.5);
    EXPECT_EQ(attributes.getString8Ptr("none"), nullptr);
    EXPECT_EQ(attributes.getString16Ptr("none"), nullptr);
    EXPECT_EQ(attributes.getObject("none"), nullptr);
    EXPECT_FALSE(attributes.getInt64(nullptr, wide));
    EXPECT_FALSE(attributes.setInt64(nullptr, 1));
}

TEST_F(AttributesTest, NumbersConvertBetweenKinds)
{
    FAttributes attributes;
    attributes.setFloat("float", -7.9);
    attributes.setString("text", "  42");
    attributes.setString16("wide", u"-17");
    attributes.setString("decimal", "2.25");
    attributes.setString("junk", "abc");
    attributes.setInt64("int", 3);

    int64 value = 0;
    EXPECT_TRUE(attributes.getInt64("float", value));
    EXPECT_EQ(value, -7);
    EXPECT_TRUE(attributes.getInt64("text", value));
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(attributes.getInt64("wide", value));
    EXPECT_EQ(value, -17);
    EXPECT_TRUE(attributes.getInt64("junk", value));
    EXPECT_EQ(value, 0);

    double number = 0;
    EXPECT_TRUE(attributes.getFloat("int", number));
    EXPECT_EQ(number, 3.0);
    EXPECT_TRUE(attributes.getFloat("decimal", number));
    EXPECT_EQ(number, 2.25);
    EXPECT_TRUE(attributes.getFloat("float", number));
    EXPECT_EQ(number, -7.9);
}

TEST_F(AttributesTest, NumberTextIgnoresTheProcessLocale)
{
    std::string saved = std::setlocale(LC_ALL, nullptr);
    bool haveLocale = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    FAttributes attributes;
    attributes.setString("decimal", "1.5");
    double number = 0;
    EXPECT_TRUE(attributes.getFloat("decimal", number));
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(number, 1.5) << (haveLocale ? "with a comma locale" : "locale missing");
}

TEST_F(AttributesTest, TextIsCopiedAndReplaced)
{
    FAttributes attributes;
    char buffer[] = "first";
    EXPECT_TRUE(attributes.setString("name", buffer, false));
    buffer[0] = 'X';
    EXPECT_STREQ(attributes.getString8Ptr("name"), "first");
    attributes.setString("name", "second");
    EXPECT_STREQ(attributes.getString8Ptr("name"), "second");
    EXPECT_EQ(attributes.countEntries(), 1);
    EXPECT_EQ(attributes.getString16Ptr("name"), nullptr);

    attributes.setString16("wide", u"w\u00e4");
    EXPECT_EQ(std::u16string(attributes.getString16Ptr("wide")), u"w\u00e4");
    EXPECT_EQ(attributes.getString8Ptr("wide"), nullptr);
    EXPECT_FALSE(attributes.setString("name", nullptr));
    attributes.setInt64("name", 1); // another kind replaces the text
    EXPECT_EQ(attributes.getString8Ptr("name"), nullptr);
}

TEST_F(AttributesTest, ObjectModesAndRemoval)
{
    auto* item = new Item;
    {
        FAttributes attributes;
        EXPECT_TRUE(attributes.setObject("plain", item, 0));
        EXPECT_EQ(item->getRefCount(), 1);
        EXPECT_TRUE(attributes.setObject("shared", item, 2));
        EXPECT_EQ(item->getRefCount(), 2);
        EXPECT_EQ(attributes.getObject("shared"), item);
        EXPECT_EQ(attributes.getObject("shared", "AttributesTestItem"), item);
        EXPECT_EQ(attributes.getObject("shared", "CmArray"), nullptr);
        EXPECT_EQ(item->getRefCount(), 2); // getObject adds no reference

        // Setting the same object again keeps it alive.
        EXPECT_TRUE(attributes.setObject("shared", item, 2));
        EXPECT_EQ(item->getRefCount(), 2);

        EXPECT_TRUE(attributes.setObject("shared", nullptr, 0));
        EXPECT_FALSE(attributes.contains("shared"));
        EXPECT_EQ(item->getRefCount(), 1);

        EXPECT_FALSE(attributes.setObject("bad", item, 3));
        item->retain();
        EXPECT_TRUE(attributes.setObject("owned", item, 1));
        EXPECT_EQ(item->getRefCount(), 2);
        int64 notANumber = 5;
        EXPECT_FALSE(attributes.getInt64("owned", notANumber));
        EXPECT_EQ(notANumber, 5);
    } // the owned entry gives its reference back
    EXPECT_EQ(item->getRefCount(), 1);
    item->releaseRef();
}

TEST_F(AttributesTest, ObjectListsAppendAndReadInTurn)
{
    auto* a = new Item;
    auto* b = new Item;
    FAttributes attributes;
    EXPECT_TRUE(attributes.addListObject("obj", a, false));
    EXPECT_TRUE(attributes.addListObject("obj", b, false));
    EXPECT_EQ(a->getRefCount(), 1);
    auto* list = static_cast<FObjectList*>(attributes.getObject("obj", "FObjectList"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getArray().getGrowthStep(), 10);
    EXPECT_EQ(list->getArray().ownership, 0);

    CmObject* first = attributes.nextListObject("obj");
    EXPECT_EQ(first, a);
    EXPECT_EQ(a->getRefCount(), 2); // one for the caller
    first->releaseRef();
    CmObject* second = attributes.nextListObject("obj");
    EXPECT_EQ(second, b);
    second->releaseRef();
    EXPECT_EQ(attributes.nextListObject("obj"), nullptr);
    // Back at the start.
    CmObject* again = attributes.nextListObject("obj", "AttributesTestItem");
    EXPECT_EQ(again, a);
    again->releaseRef();
    EXPECT_EQ(attributes.nextListObject("obj", "CmArray"), nullptr);
    EXPECT_EQ(attributes.nextListObject("missing"), nullptr);

    a->releaseRef();
    b->releaseRef();
}

TEST_F(AttributesTest, ObjectListOwningStateMustMatch)
{
    auto* held = new Item;
    FAttributes attributes;
    EXPECT_TRUE(attributes.addListObject("owned", new Item, true));
    EXPECT_FALSE(attributes.addListObject("owned", held, false));
    EXPECT_TRUE(attributes.addListObject("held", held, false));
    auto* stray = new Item;
    EXPECT_FALSE(attributes.addListObject("held", stray, true));
    attributes.setInt64("number", 1);
    EXPECT_FALSE(attributes.addListObject("number", stray, false));
    EXPECT_FALSE(attributes.addListObject("held", nullptr, false));
    EXPECT_EQ(attributes.countEntries(), 3);
    stray->releaseRef();
    held->releaseRef();
}

TEST(FAttributes, BinaryBlocks)
{
    FAttributes attributes;
    const unsigned char bytes[5] = {0, 1, 2, 0xFF, 0};
    EXPECT_FALSE(attributes.setBinary("b", bytes, 0));
    EXPECT_EQ(attributes.getBinarySize("b"), 0u);
    ASSERT_TRUE(attributes.setBinary("b", bytes, 5));
    EXPECT_EQ(attributes.getBinarySize("b"), 5u);
    unsigned char small[4];
    EXPECT_FALSE(attributes.getBinary("b", small, 4));
    unsigned char back[8] = {};
    ASSERT_TRUE(attributes.getBinary("b", back, 8));
    EXPECT_EQ(std::memcmp(back, bytes, 5), 0);
    int64 number = 7;
    EXPECT_FALSE(attributes.getInt64("b", number));
    EXPECT_EQ(number, 7);

    // The block survives the list's binary form, zero bytes included.
    FMemoryStream stream;
    FNewArchive writer(&stream, true);
    ASSERT_TRUE(attributes.saveToStream(writer));
    stream.rewind();
    FNewArchive reader(&stream, false);
    FAttributes loaded;
    ASSERT_TRUE(loaded.loadFromStream(reader));
    ASSERT_EQ(loaded.getBinarySize("b"), 5u);
    std::memset(back, 0x55, sizeof(back));
    ASSERT_TRUE(loaded.getBinary("b", back, 5));
    EXPECT_EQ(std::memcmp(back, bytes, 5), 0);
}
