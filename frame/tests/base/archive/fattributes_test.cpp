/*
 * Tests the keyed value list FAttributes, from single numbers, texts, objects and byte blocks up
 * to nested lists, paths, sharing and the plug-in interface. A typical test stores a value under a
 * key and reads it back through getters of the same or another kind. The fixture compares the
 * number of living test items before and after each test, so references taken in a test must be
 * balanced in it. Tests that replace the locale, the binary format or the component layer put the
 * former one back, since these are shared by the whole process.
 */
#include "base/archive/fattributes.h"

#include "base/archive/fattrlist.h"
#include "base/archive/fnewarchive.h"
#include "base/archive/fxmlobject.h"
#include "base/containers/cmarray.h"
#include "base/containers/cmorderedarray.h"
#include "base/memory/buffer.h"
#include "base/notify/fhostclasses.h"
#include "base/object/cmuid.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"
#include "base/strings/variant.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

using namespace Veltraxon;

namespace
{

// Counts live instances, so that tests see leaks and double releases.
class AttributesTestItem : public CmObject
{
    CM_DECLARE_CLASS(AttributesTestItem, CmObject)
    AttributesTestItem(int64 value = 0) : value(value) { ++live; }
    // Copies have to be counted too: the destructor counts down for each object, so an uncounted
    // clone would make the balance wrong.
    AttributesTestItem(const AttributesTestItem& other) : CmObject(other), value(other.value) { ++live; }
    ~AttributesTestItem() override { --live; }

    bool storeAttributes(FAttributes& attributes) override
    {
        // Refuses before writing anything, which lets a test check that the list drops the key
        // instead of keeping an empty state.
        if (refuseStore) return false;
        return attributes.setInt("value", value);
    }
    bool restoreAttributes(FAttributes& attributes) override { return attributes.getInt64("value", value); }

    int64 value;
    bool refuseStore = false;
    // Shared by all tests in the process, so only the difference within one test has a meaning,
    // not the number itself.
    static inline int32 live = 0;
};
// Registers the class so that an item can be made from its name, as the test with the archived
// instance does.
CM_IMPLEMENT_CLASS(AttributesTestItem, CmObject, 1);

using Item = AttributesTestItem;

class AttributesTest : public ::testing::Test
{
protected:
    void SetUp() override { liveBefore = Item::live; }
    // Runs after the test body has ended, so lists and items that are local to the body are
    // already destroyed when the count is compared.
    void TearDown() override { EXPECT_EQ(Item::live, liveBefore) << "items leaked or freed twice"; }
    int32 liveBefore = 0;
};

std::string keyAt(const FAttributes& attributes, int32 index)
{
    // An index without an entry becomes an empty text, so a failed comparison shows up as a test
    // failure and not as a null access.
    FStringIDAttribute* entry = attributes.entryAt(index);
    return entry ? std::string(entry->getKey().text8()) : std::string();
}

// Four characters read as a little-endian 32-bit number.
constexpr uint32 fourChars(const char (&text)[5])
{
    // The first character lands in the lowest byte. For "Ctrl" that is 0x43 for C at the bottom
    // and 0x6C for l at the top, giving 0x6C727443. The casts to uint8 keep characters above 127
    // from spreading their sign into the higher bytes.
    return uint32(uint8(text[0])) | uint32(uint8(text[1])) << 8 | uint32(uint8(text[2])) << 16 |
           uint32(uint8(text[3])) << 24;
}
constexpr uint32 kCtrl = 0x6C727443;
static_assert(fourChars("Ctrl") == kCtrl);
constexpr uint32 kColr = fourChars("Colr");

// A plug-in object that is no framework object.
class ForeignObject : public FUnknown
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        // Only the basic interface is known, so a list cannot find a framework object behind it
        // and has to wrap it.
        if (iidEqual(iid, FUnknown::iid))
        {
            addRef();
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return static_cast<uint32>(++count); }
    // Counts down but never deletes, so the object can live on the stack and its count can be read
    // after the last release.
    uint32 release() override { return static_cast<uint32>(--count); }
    int32 count = 1;
};

using IdList = FAttributeList<FIntIDAttribute, uint32, CmOrderedArray>;
using NameList = FAttributeList<FStringIDAttribute, const char8*, CmOrderedArray>;

} // namespace

// ---------------------------------------------------------------------------
// Keys and entries

TEST_F(AttributesTest, SettingAKeyAgainReplacesTheValueInPlace)
{
    FAttributes attributes;
    // The entry array is made only when the first value is set; an unused list has none.
    EXPECT_EQ(attributes.getEntries(), nullptr);
    ASSERT_TRUE(attributes.setInt("a", 1));
    ASSERT_TRUE(attributes.setString("b", "text"));
    // Changes the kind from integer to float under the same key. The entry keeps its place at
    // index 0 and the count stays at 2.
    ASSERT_TRUE(attributes.setFloat("a", 2.5));
    ASSERT_EQ(attributes.countEntries(), 2);
    EXPECT_EQ(keyAt(attributes, 0), "a");
    EXPECT_EQ(attributes.entryAt(0)->getKind(), FAttributeValue::kFloat);
    double value = 0;
    EXPECT_TRUE(attributes.getFloat("a", value));
    EXPECT_EQ(value, 2.5);
}

TEST_F(AttributesTest, KeysAreCaseSensitiveAndWhole)
{
    FAttributes attributes;
    attributes.setInt("Name", 1);
    attributes.setInt("name", 2);
    attributes.setInt("Name2", 3);
    EXPECT_EQ(attributes.countEntries(), 3);
    EXPECT_EQ(attributes.getInt64Value("Name"), 1);
    EXPECT_EQ(attributes.getInt64Value("name"), 2);
    EXPECT_FALSE(attributes.hasAttribute("NAME"));
    // A key that is only the beginning of a stored one does not match.
    EXPECT_FALSE(attributes.hasAttribute("Nam"));
    EXPECT_FALSE(attributes.setInt(nullptr, 1));
    EXPECT_FALSE(attributes.hasAttribute(nullptr));
}

TEST_F(AttributesTest, RemovingKeys)
{
    FAttributes attributes;
    EXPECT_FALSE(attributes.removeAttribute("x")); // no entry array yet
    attributes.setString("text", "t");
    // Mode 1 hands over the reference from new, so the list must free the item when the entry
    // goes.
    attributes.setObject("object", new Item, 1);
    attributes.setInt("number", 4);

    // A null text removes and answers false; on a missing key it changes nothing.
    EXPECT_FALSE(attributes.setString("text", nullptr));
    EXPECT_FALSE(attributes.hasAttribute("text"));
    EXPECT_FALSE(attributes.setWideString("missing", nullptr));
    EXPECT_EQ(attributes.countEntries(), 2);

    // A null object removes (releasing the owned item) and answers true.
    EXPECT_TRUE(attributes.setObject("object", nullptr, 1));
    EXPECT_FALSE(attributes.hasAttribute("object"));
    EXPECT_EQ(Item::live, liveBefore);
    // Unlike setObject, the optional form treats null as nothing to store: it answers true and
    // leaves the existing value alone.
    EXPECT_TRUE(attributes.setOptionalObject("number", nullptr, 1));
    EXPECT_TRUE(attributes.hasAttribute("number"));

    EXPECT_FALSE(attributes.removeAttribute("missing"));
    EXPECT_EQ(attributes.countEntries(), 1);
    EXPECT_TRUE(attributes.removeAttribute("number"));
    EXPECT_EQ(attributes.countEntries(), 0);
}

TEST_F(AttributesTest, ReplacingKeepsTheEntryFlags)
{
    FAttributes attributes;
    // The value 3 sets both entry flags, as the check below spells out.
    attributes.getList().add(new FStringIDAttribute("hidden", 3));
    attributes.setString("hidden", "now text");
    // The flags belong to the entry and not to its value, so they must survive a change of kind.
    // The mask leaves out the bits that describe the value.
    EXPECT_EQ(attributes.entryAt(0)->getFlags() & FAttributeValue::kEntryMask,
              FAttributeValue::kEntryFlag1 | FAttributeValue::kEntryFlag2);
    EXPECT_STREQ(attributes.getStringPtr("hidden"), "now text");
}

// ---------------------------------------------------------------------------
// Numbers

TEST_F(AttributesTest, IntegersFromEveryKind)
{
    FAttributes attributes;
    // Fractions are cut towards zero, so 2.9 gives 2 and -2.9 gives -2, not -3.
    attributes.setFloat("f+", 2.9);
    attributes.setFloat("f-", -2.9);
    // Text is searched for its first number: the letters before 42 are skipped, and in "x-17y" the
    // sign counts as part of the number.
    attributes.setString("mixed", "abc42");
    attributes.setWideString("wide", u"x-17y");
    attributes.setString("empty", "");
    attributes.setString("letters", "abc");
    attributes.setInt("int", -5);
    // Far beyond the range of int64; the result is held at INT64_MAX instead of being an undefined
    // conversion.
    attributes.setFloat("huge", 1e300);
    attributes.setObject("object", new Item, 1);

    struct Case
    {
        const char8* key;
        bool ok;
        int64 value;
    };
    const Case cases[] = {
        {"f+", true, 2},      {"f-", true, -2},      {"mixed", true, 42}, {"wide", true, -17},
        {"empty", false, 0},  {"letters", false, 0}, {"int", true, -5},   {"huge", true, INT64_MAX},
        {"object", false, 0}, {"missing", false, 0},
    };
    for (const Case& c : cases)
    {
        // Starts at 99, which no case expects, so a failed read that writes to the variable is
        // noticed.
        int64 value = 99;
        EXPECT_EQ(attributes.getInt64(c.key, value), c.ok) << c.key;
        EXPECT_EQ(value, c.ok ? c.value : 99) << c.key;
    }
    // The form that returns the value cannot report failure: text without a number gives the same
    // 0 as a stored zero.
    EXPECT_EQ(attributes.getInt64Value("letters"), 0);
    EXPECT_EQ(attributes.getInt64Value("mixed"), 42);
}

TEST_F(AttributesTest, NarrowIntegersKeepTheLowBits)
{
    FAttributes attributes;
    // One above the 32-bit range, 0x100000001. Reading it as 32 or 8 bits keeps the low part,
    // which is 1 in both cases.
    attributes.setInt("big", (int64(1) << 32) + 1);
    attributes.setInt("minus", -2);
    attributes.setInt("two", 2);
    attributes.setInt("zero", 0);

    int32 narrow = 0;
    EXPECT_TRUE(attributes.getInt("big", narrow));
    EXPECT_EQ(narrow, 1);
    uint32 unsignedValue = 0;
    // -2 keeps its bit pattern: 0xFFFFFFFE in 32 bits and 0xFFFE in 16 bits.
    EXPECT_TRUE(attributes.getInt("minus", unsignedValue));
    EXPECT_EQ(unsignedValue, 0xFFFFFFFEu);
    int16 small = 0;
    EXPECT_TRUE(attributes.getInt16("minus", small));
    EXPECT_EQ(small, -2);
    uint16 unsignedSmall = 0;
    EXPECT_TRUE(attributes.getUInt16("minus", unsignedSmall));
    EXPECT_EQ(unsignedSmall, 0xFFFE);
    uint8 byte = 0;
    EXPECT_TRUE(attributes.getInt8("big", byte));
    EXPECT_EQ(byte, 1);

    bool flag = true;
    // Not being zero is not enough for true: -2 reads as false and 2 as true. The flag holds the
    // opposite value before each read, so each call has to write it.
    EXPECT_TRUE(attributes.getBool("minus", flag));
    EXPECT_FALSE(flag);
    EXPECT_TRUE(attributes.getBool("two", flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(attributes.getBool("zero", flag));
    EXPECT_FALSE(flag);
}

TEST_F(AttributesTest, MissingKeysLeaveOutValuesAlone)
{
    FAttributes attributes;
    attributes.setObject("object", new Item, 1);
    // Two ways to fail: the first key does not exist, the second exists but holds an object that
    // has no number, text or bytes to offer.
    for (const char8* key : {"none", "object"})
    {
        // Each variable starts with a value of its own, so a getter that writes despite failing is
        // caught, whichever type it handles.
        int64 wide = 11;
        int32 narrow = 12;
        uint32 unsignedValue = 13;
        int16 small = 14;
        uint16 unsignedSmall = 15;
        uint8 byte = 16;
        bool flag = true;
        double number = 16.5;
        float single = 17.5f;
        String text("kept");
        EXPECT_FALSE(attributes.getInt64(key, wide));
        EXPECT_FALSE(attributes.getInt(key, narrow));
        EXPECT_FALSE(attributes.getInt(key, unsignedValue));
        EXPECT_FALSE(attributes.getInt16(key, small));
        EXPECT_FALSE(attributes.getUInt16(key, unsignedSmall));
        EXPECT_FALSE(attributes.getInt8(key, byte));
        EXPECT_FALSE(attributes.getBool(key, flag));
        EXPECT_FALSE(attributes.getFloat(key, number));
        EXPECT_FALSE(attributes.getFloat(key, single));
        EXPECT_FALSE(attributes.getString(key, text));
        EXPECT_EQ(wide, 11);
        EXPECT_EQ(narrow, 12);
        EXPECT_EQ(unsignedValue, 13u);
        EXPECT_EQ(small, 14);
        EXPECT_EQ(unsignedSmall, 15);
        EXPECT_EQ(byte, 16);
        EXPECT_TRUE(flag);
        EXPECT_EQ(number, 16.5);
        EXPECT_EQ(single, 17.5f);
        EXPECT_EQ(text, "kept");
        // The getters that return a value directly answer zero or null for both keys, so a caller
        // who must tell these from a real zero needs the forms above.
        EXPECT_EQ(attributes.getInt64Value(key), 0);
        EXPECT_EQ(attributes.getFloatValue(key), 0.0);
        EXPECT_EQ(attributes.getStringPtr(key), nullptr);
        EXPECT_EQ(attributes.getWideStringPtr(key), nullptr);
        EXPECT_EQ(attributes.getBinarySize(key), 0u);
        EXPECT_EQ(attributes.getBinaryPtr(key), nullptr);
    }
}

TEST_F(AttributesTest, FloatsFromEveryKind)
{
    FAttributes attributes;
    attributes.setInt("int", 3);
    // The characters before the sign are skipped, as with integers, so "v=-1.25" reads as -1.25.
    attributes.setString("text", "v=-1.25");
    attributes.setWideString("wide", u"0.5");
    attributes.setString("letters", "none");
    double value = 0;
    EXPECT_TRUE(attributes.getFloat("int", value));
    EXPECT_EQ(value, 3.0);
    EXPECT_TRUE(attributes.getFloat("text", value));
    EXPECT_EQ(value, -1.25);
    float single = 0;
    EXPECT_TRUE(attributes.getFloat("wide", single));
    EXPECT_EQ(single, 0.5f);
    value = 7;
    EXPECT_FALSE(attributes.getFloat("letters", value));
    EXPECT_EQ(value, 7);
    EXPECT_EQ(attributes.getFloatValue("text"), -1.25);
}

TEST_F(AttributesTest, NumberTextIgnoresTheProcessLocale)
{
    // Copied into a string, because the pointer from setlocale may become invalid with the next
    // call.
    std::string saved = std::setlocale(LC_ALL, nullptr);
    // Without the locale the test would prove nothing; ./dev deps makes it.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "de_DE.UTF-8 is not installed";
    FAttributes attributes;
    attributes.setString("decimal", "1.5");
    double number = 0;
    // German text uses a comma for decimals. A conversion that follows the locale would stop at
    // the point in "1.5" and give 1.
    EXPECT_TRUE(attributes.getFloat("decimal", number));
    // Put back before the comparison, so that a mismatch cannot leave later tests in the German
    // locale.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(number, 1.5);
}

// ---------------------------------------------------------------------------
// Texts

TEST_F(AttributesTest, TextsAreCopiedOrReferred)
{
    FAttributes attributes;
    char8 copied[] = "copied";
    char8 referred[] = "referred";
    attributes.setString("copy", copied, true);
    // With false the list stores only the pointer. The buffer must stay alive as long as the entry
    // is read, and later changes to it show through.
    attributes.setString("refer", referred, false);
    copied[0] = 'X';
    referred[0] = 'X';
    EXPECT_STREQ(attributes.getStringPtr("copy"), "copied");
    EXPECT_STREQ(attributes.getStringPtr("refer"), "Xeferred");
    EXPECT_EQ(attributes.getStringPtr("refer"), referred);
}

TEST_F(AttributesTest, TextsAnswerInTheAskedWidth)
{
    FAttributes attributes;
    attributes.setString("narrow", "eight");
    attributes.setWideString("wide", u"sixteen");
    attributes.setStringObject("fromString", String(u"w"));
    attributes.setStringObject("fromNarrow", String("n"));
    attributes.setObject("string", new CmString("object"), 1);
    attributes.setInt("number", 5);

    String text;
    // getString() keeps the width in which the text was stored and does not convert; the pointer
    // getters further down convert to the width asked for.
    ASSERT_TRUE(attributes.getString("narrow", text));
    EXPECT_FALSE(text.isWide());
    EXPECT_EQ(text, "eight");
    ASSERT_TRUE(attributes.getString("wide", text));
    EXPECT_TRUE(text.isWide());
    EXPECT_EQ(text, u"sixteen");
    ASSERT_TRUE(attributes.getString("fromString", text));
    // A string object is stored as plain text in the object's own width, so a wide one comes back
    // wide.
    EXPECT_TRUE(text.isWide());
    ASSERT_TRUE(attributes.getString("fromNarrow", text));
    EXPECT_FALSE(text.isWide());
    // Only text values, not numbers or string objects.
    EXPECT_FALSE(attributes.getString("number", text));
    EXPECT_FALSE(attributes.getString("string", text));

    EXPECT_STREQ(attributes.getStringPtr("wide"), "sixteen");
    EXPECT_EQ(std::u16string(attributes.getWideStringPtr("narrow")), u"eight");
    // The pointer getter also looks into a string object, which getString() refuses. A number is
    // turned into text by neither.
    EXPECT_STREQ(attributes.getStringPtr("string"), "object");
    EXPECT_EQ(attributes.getStringPtr("number"), nullptr);
}

// ---------------------------------------------------------------------------
// Objects

TEST_F(AttributesTest, ObjectModesCountReferences)
{
    FAttributes attributes;
    auto* referred = new Item;
    auto* handed = new Item;
    auto* shared = new Item;
    // Three modes of ownership: 0 stores the pointer without counting, 1 takes over the caller's
    // reference, and 2 adds a reference of its own. Only the last raises the count to 2.
    attributes.setObject("refer", referred, 0);
    attributes.setObject("hand", handed, 1);
    attributes.setObject("share", shared, 2);
    EXPECT_EQ(referred->getRefCount(), 1);
    EXPECT_EQ(handed->getRefCount(), 1);
    EXPECT_EQ(shared->getRefCount(), 2);

    // Storing the same object again with another mode changes the count accordingly.
    shared->retain();
    // The extra retain makes the count 3, and that reference is handed over. The entry's earlier
    // reference is released, leaving 2: one for the list and one for the test.
    attributes.setObject("share", shared, 1);
    EXPECT_EQ(shared->getRefCount(), 2);
    // Changing from uncounted to shared adds the list's reference, 1 to 2, without releasing one
    // the list did not hold before.
    attributes.setObject("refer", referred, 2);
    EXPECT_EQ(referred->getRefCount(), 2);

    attributes.setInt("hand", 1); // the owned item goes
    attributes.removeAttribute("share");
    EXPECT_EQ(shared->getRefCount(), 1);
    attributes.removeAttribute("refer");
    EXPECT_EQ(referred->getRefCount(), 1);
    // The test still owns the references from new for these two; without these calls the fixture
    // would report leaks.
    referred->releaseRef();
    shared->releaseRef();
}

TEST_F(AttributesTest, StoreAndRestoreObjectState)
{
    FAttributes attributes;
    Item source(77);
    // Makes a nested list under the key and lets the object fill it through storeAttributes(). The
    // list keeps the state and not the object, so the source may live on the stack.
    ASSERT_TRUE(attributes.storeObject("state", &source));
    ASSERT_NE(attributes.getSubAttributes("state"), nullptr);
    EXPECT_EQ(attributes.getSubAttributes("state")->getInt64Value("value"), 77);

    Item target;
    EXPECT_TRUE(attributes.restoreObject("state", &target));
    EXPECT_EQ(target.value, 77);
    EXPECT_FALSE(attributes.restoreObject("missing", &target));

    source.refuseStore = true;
    EXPECT_FALSE(attributes.storeObject("refused", &source));
    // A refused store must leave no key behind, or a later restore would find a state that was
    // never written.
    EXPECT_FALSE(attributes.hasAttribute("refused"));
}

TEST_F(AttributesTest, XmlObjectAddsAReferenceAndLooksThroughWrappers)
{
    FAttributes attributes;
    auto* item = new Item(3);
    attributes.setObject("item", item, 1);
    // The list keeps it: the caller gets no reference of its own.
    CmObject* answer = attributes.getXmlObject("item", "AttributesTestItem");
    ASSERT_EQ(answer, item);
    EXPECT_EQ(item->getRefCount(), 1);
    // The wrong class gives null even though the key holds an object, and asking must not change
    // the count.
    EXPECT_EQ(attributes.getXmlObject("item", "CmString"), nullptr);
    EXPECT_EQ(item->getRefCount(), 1);

    // An archived instance makes its object on request.
    auto* state = new FAttributes;
    state->setInt("value", 12);
    // Holds a class name and a state but no object yet. Both the instance and the state are handed
    // over, so the test releases neither.
    attributes.setObject("wrapped", new FXmlInstance(1, state, "AttributesTestItem"), 1);
    EXPECT_EQ(attributes.getInstanceAttributes("wrapped"), state);
    CmObject* made = attributes.getXmlObject("wrapped", "AttributesTestItem");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<Item*>(made)->value, 12);
    // The first request replaced the archived instance with the object it made, so there is no
    // state left to ask for. A second request therefore returns the same object instead of making
    // another.
    EXPECT_EQ(attributes.getInstanceAttributes("wrapped"), nullptr);
    // The one reference belongs to the list; the caller must retain the object to keep it longer
    // than the entry.
    EXPECT_EQ(made->getRefCount(), 1);
    EXPECT_EQ(attributes.getXmlObject("wrapped", "AttributesTestItem"), made) << "made once";

    // An interface value answers its framework object.
    auto* string = new CmString("behind");
    attributes.getList().add(new FStringIDAttribute("unknown"));
    // The owned flag hands over the reference from new, so the string is not released by the test.
    attributes.findEntry("unknown")->setUnknown(string, FAttributeValue::kOwned);
    CmObject* behind = attributes.getXmlObject("unknown");
    EXPECT_EQ(behind, string);
    // The key exists, but its object is no attribute list, and the answer is null.
    EXPECT_EQ(attributes.getSubAttributes("item"), nullptr);
}

// ---------------------------------------------------------------------------
// Byte blocks

TEST_F(AttributesTest, BinaryBlocks)
{
    FAttributes attributes;
    // Zeros at the start and the end would cut the block short if it were handled as text.
    const uint8 bytes[5] = {0, 1, 2, 0xFF, 0};
    ASSERT_TRUE(attributes.setBinary("copy", bytes, 5, true));
    ASSERT_TRUE(attributes.setBinary("refer", bytes, 5, false));
    EXPECT_FALSE(attributes.setBinary("null", nullptr, 3, true));
    EXPECT_EQ(attributes.getBinarySize("copy"), 5u);
    EXPECT_NE(attributes.getBinaryPtr("copy"), bytes);
    EXPECT_EQ(attributes.getBinaryPtr("refer"), bytes);
    EXPECT_EQ(attributes.getSubAttributes("copy"), nullptr);

    // More bytes than stored: refused, nothing copied.
    uint8 back[8];
    // A pattern that differs from the first stored bytes shows whether anything was written, and
    // how far.
    std::memset(back, 0x55, sizeof(back));
    EXPECT_FALSE(attributes.getBinary("copy", back, 6));
    EXPECT_EQ(back[0], 0x55);
    // Fewer: exactly that many.
    EXPECT_TRUE(attributes.getBinary("refer", back, 3));
    EXPECT_EQ(std::memcmp(back, bytes, 3), 0);
    EXPECT_EQ(back[3], 0x55);

    int64 number = 7;
    // A block is not interpreted as a number, even when it would fit into one.
    EXPECT_FALSE(attributes.getInt64("copy", number));
    EXPECT_EQ(number, 7);

    // A memory stream value counts as a block too.
    auto* stream = new FMemoryStream;
    stream->writeRaw(bytes, 4);
    attributes.setObject("stream", stream, 1);
    // The size is the number of bytes written to the stream, here 4.
    EXPECT_EQ(attributes.getBinarySize("stream"), 4u);
    EXPECT_TRUE(attributes.getBinary("stream", back, 4));
}

// The binary record lives in the storage layer (tested there); base alone
// cannot write or read it and says so.
TEST_F(AttributesTest, BinaryFormNeedsTheStorageLayer)
{
    // The format is one setting for the whole process, so it is remembered here and put back at
    // the end for the tests that follow.
    const FAttributes::BinaryFormat installed = FAttributes::getBinaryFormat();
    FAttributes::setBinaryFormat({});
    FAttributes attributes;
    attributes.setInt("i", 1);
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        EXPECT_FALSE(attributes.saveToStream(writer));
        // Writing the list as an object fails as well, because the object's own save does, and the
        // archive passes that on.
        EXPECT_FALSE(writer.writeObject(&attributes, false));
    }
    // Leaves some data to read, so that the failure below comes from the missing format and not
    // from an empty stream.
    stream.writeInt32(0);
    stream.rewind();
    FNewArchive reader(&stream, false);
    FAttributes loaded;
    EXPECT_FALSE(loaded.loadFromStream(reader));
    EXPECT_FALSE(loaded.hasAttribute("i"));
    FAttributes::setBinaryFormat(installed);
}

// ---------------------------------------------------------------------------
// Sharing and copying

TEST_F(AttributesTest, StoreAndRestoreHooksShareTheEntries)
{
    auto* a = new FAttributes;
    auto* b = new FAttributes;
    b->setInt("old", 1);
    // Makes b use the entry array of a, which drops what b held before. It has to work although a
    // has no entries yet, so that later changes show in both.
    ASSERT_TRUE(a->storeAttributes(*b));
    EXPECT_FALSE(b->hasAttribute("old"));
    b->setInt("through b", 2);
    EXPECT_EQ(a->getInt64Value("through b"), 2);
    EXPECT_EQ(a->getEntries(), b->getEntries());
    a->releaseRef(); // b keeps the array alive
    EXPECT_EQ(b->getInt64Value("through b"), 2);

    FAttributes c;
    // The same sharing in the other direction: c takes the array of b, and all later changes are
    // seen by both.
    ASSERT_TRUE(c.restoreAttributes(*b));
    c.setInt("through c", 3);
    EXPECT_EQ(b->getInt64Value("through c"), 3);
    b->releaseRef();
    // By now a and b are gone and c is the last holder of the array.
    EXPECT_EQ(c.getInt64Value("through b"), 2);
}

TEST_F(AttributesTest, CopyLeavesOutNotCopiedEntries)
{
    FAttributes source;
    // Flag 2 keeps an entry out of copies and flag 1 keeps it out of archives. The two are
    // independent, so the second entry is copied and retains its flag.
    source.getList().add(new FStringIDAttribute("not copied", 2));
    source.findEntry("not copied")->setInt(1);
    source.getList().add(new FStringIDAttribute("not archived", 1));
    source.findEntry("not archived")->setInt(2);
    source.setInt("plain", 3);
    auto* owned = new Item(4);
    auto* shared = new Item(5);
    source.setObject("owned", owned, 1);
    source.setObject("shared", shared, 2);

    FAttributes copy(source);
    EXPECT_FALSE(copy.hasAttribute("not copied"));
    ASSERT_TRUE(copy.hasAttribute("not archived"));
    EXPECT_TRUE(copy.findEntry("not archived")->getFlags() & FAttributeValue::kEntryFlag1);
    // The entry left out does not leave a gap: the next one moves up to index 0.
    EXPECT_EQ(keyAt(copy, 0), "not archived");
    EXPECT_EQ(copy.getInt64Value("plain"), 3);
    EXPECT_NE(copy.getEntries(), source.getEntries());

    CmObject* ownedCopy = copy.getXmlObject("owned");
    // An owned object is cloned, as two lists cannot own the same reference. A shared one is only
    // retained, so its count becomes 3.
    EXPECT_NE(ownedCopy, owned);
    EXPECT_EQ(static_cast<Item*>(ownedCopy)->value, 4);
    EXPECT_EQ(shared->getRefCount(), 3); // the source, the copy and ours
    shared->releaseRef();

    // The copy has entries of its own, so this must not reach the source.
    copy.setInt("plain", 9);
    EXPECT_EQ(source.getInt64Value("plain"), 3);

    CmObject* clone = source.clone();
    EXPECT_TRUE(clone->isTypeOf("FAttributes"));
    // clone() follows the same rule as the copy constructor.
    EXPECT_FALSE(static_cast<FAttributes*>(clone)->hasAttribute("not copied"));
    clone->releaseRef();

    FAttributes empty;
    FAttributes emptyCopy(empty);
    // Copying an unused list does not create an entry array either.
    EXPECT_EQ(emptyCopy.getEntries(), nullptr);
}

// ---------------------------------------------------------------------------
// Identity and the plug-in interface

TEST_F(AttributesTest, ClassIdentityAndArchiveName)
{
    FAttributes attributes;
    EXPECT_STREQ(attributes.className(), "FAttributes");
    EXPECT_TRUE(attributes.isA("CmObject"));
    EXPECT_FALSE(attributes.isTypeOf("CmObject"));
    // The class is stored under a name different from its C++ name, and the registry must make it
    // from the stored one.
    EXPECT_STREQ(FAttributes::classRecord.getPersistentName(), "Attributes");
    CmObject* made = FClassRegistry::instance()->createInstance("Attributes");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isTypeOf("FAttributes"));
    made->releaseRef();
}

TEST_F(AttributesTest, InterfacePartSharesTheCount)
{
    // Returns the object with one reference. The query for the other interface adds a second to
    // the same count, and the cast to the framework object adds none, so the count is 2.
    FUnknown* unknown = FAttributes::createInterface();
    void* part = nullptr;
    ASSERT_EQ(unknown->queryInterface(IAttributes::iid, &part), kResultOk);
    auto* attributes = static_cast<IAttributes*>(part);
    CmObject* object = CmObject::castFromUnknown(attributes, "FAttributes");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->getRefCount(), 2);
    // Releasing through one interface lowers the common count; the release through the other then
    // frees the object.
    EXPECT_EQ(attributes->release(), 1u);
    unknown->release();

    // Plug-ins make lists through the host classes.
    FHostClasses::runRegistrars();
    // The registrars have to run first, since the lookup by interface id can only find classes
    // that have been registered.
    FUnknown* hosted = FHostClasses::getInstance(IAttributes::iid);
    ASSERT_NE(hosted, nullptr);
    EXPECT_NE(CmObject::castFromUnknown(hosted, "FAttributes"), nullptr);
    hosted->release();
}

TEST_F(AttributesTest, PluginValuesRoundTrip)
{
    auto* list = new FAttributes;
    // The same object seen through its interface, with no extra reference, so the single release
    // at the end is enough.
    IAttributes* plug = list;

    ::Variant integer(int64(-4));
    ::Variant number(0.25);
    ::Variant narrow("narrow");
    ::Variant wide(u"wide");
    EXPECT_EQ(plug->set("i", integer), kResultOk);
    EXPECT_EQ(plug->set("f", number), kResultOk);
    EXPECT_EQ(plug->set("s", narrow), kResultOk);
    EXPECT_EQ(plug->set("w", wide), kResultOk);
    EXPECT_EQ(list->getInt64Value("i"), -4);
    // A different address shows that the list made its own copy and does not depend on the
    // variant's text.
    EXPECT_NE(list->getStringPtr("s"), (+narrow.string8)); // copied

    ::Variant out;
    EXPECT_EQ(plug->get("i", out), kResultOk);
    EXPECT_EQ(out.type, ::Variant::kInteger);
    EXPECT_EQ(int64(out.intValue), -4);
    EXPECT_EQ(plug->get("f", out), kResultOk);
    EXPECT_EQ(double(out.floatValue), 0.25);
    EXPECT_EQ(plug->get("w", out), kResultOk);
    EXPECT_EQ(out.type, ::Variant::kString16);
    EXPECT_EQ(std::u16string((+out.string16)), u"wide");
    EXPECT_EQ(plug->get("s", out), kResultOk);
    EXPECT_EQ(out.type, ::Variant::kString8);
    // The variant points at the list's text without owning it.
    EXPECT_EQ((+out.string8), list->getStringPtr("s"));
    out.clear();
    // Clearing the variant must not free the text it pointed to, because that text belongs to the
    // list.
    EXPECT_STREQ(list->getStringPtr("s"), "narrow");
    EXPECT_EQ(plug->get("missing", out), kResultFalse);

    // A null text removes the key and answers failure.
    ::Variant nullText(static_cast<const char8*>(nullptr));
    EXPECT_EQ(plug->set("s", nullText), kResultFalse);
    EXPECT_FALSE(list->hasAttribute("s"));
    ::Variant empty;
    // A variant without a value has nothing to store and is refused.
    EXPECT_EQ(plug->set("e", empty), kResultFalse);

    // Binary blocks.
    const uint8 bytes[3] = {7, 8, 9};
    EXPECT_EQ(plug->setBinaryBlock("b", bytes, 3, true), kResultOk);
    EXPECT_EQ(plug->binaryBlockSize("b"), 3u);
    uint8 back[4] = {};
    // Asking for 4 of 3 bytes fails, by the same rule as getBinary().
    EXPECT_EQ(plug->getBinaryBlock("b", back, 4), kResultFalse);
    EXPECT_EQ(plug->getBinaryBlock("b", back, 3), kResultOk);
    EXPECT_EQ(back[2], 9);
    list->releaseRef();
}

TEST_F(AttributesTest, PluginObjectsAreHandedOverOrWrapped)
{
    FAttributes attributes;
    auto* item = new Item;
    ::Variant owned(static_cast<FUnknown*>(item));
    // The owner bit says that the variant hands over its reference instead of lending it.
    owned.type |= ::Variant::kOwner;
    EXPECT_EQ(attributes.setValue("owned", owned), kResultOk);
    // Clearing the bit matters: otherwise both the variant and the list would release the same
    // single reference.
    EXPECT_FALSE(owned.isOwner()); // the list now holds the reference
    EXPECT_EQ(item->getRefCount(), 1);

    ::Variant out;
    EXPECT_EQ(attributes.getValue("owned", out), kResultOk);
    EXPECT_EQ(out.type, ::Variant::kObject);
    EXPECT_EQ((+out.object), static_cast<FUnknown*>(item));
    // Reading lends the pointer and adds no reference, so it is valid only while the entry keeps
    // the object.
    EXPECT_EQ(item->getRefCount(), 1);

    // A foreign interface is kept in a wrapper that holds a reference on it.
    ForeignObject foreign;
    ::Variant outside(static_cast<FUnknown*>(&foreign));
    EXPECT_EQ(attributes.setValue("foreign", outside), kResultOk);
    // One reference from the start and one from the wrapper; removing the entry frees the wrapper
    // and brings the count back to 1.
    EXPECT_EQ(foreign.count, 2);
    CmObject* wrapper = attributes.getXmlObject("foreign", "CmDelegatingUnknown");
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(static_cast<CmDelegatingUnknown*>(wrapper)->getDelegate(), &foreign);
    attributes.removeAttribute("foreign");
    EXPECT_EQ(foreign.count, 1);
}

// ---------------------------------------------------------------------------
// Additional attributes

TEST_F(AttributesTest, AdditionalAttributesUseFourCharacterKeys)
{
    IdList source;
    source.setInt(kCtrl, 5);
    source.setString8(kColr, "red");
    source.setWideString(fourChars("Wide"), u"wide");
    auto* item = new Item(8);
    source.setObject(fourChars("Objt"), item, 1);
    // The last argument sets the flag that keeps the entry out of the nested list.
    source.setInt(fourChars("Hide"), 1, 1); // not archived
    int32 marker = 0;
    // A raw address is left out too, so the nested list has no entry for it.
    source.setPointer(fourChars("Ptr "), &marker);

    FAttributes attributes;
    // Turns each number key back into its four characters and puts the values into a nested list
    // under the default name.
    ASSERT_TRUE(attributes.storeAdditionalAttributes(source));
    FAttributes* nested = attributes.getSubAttributes("Additional Attributes");
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->getInt64Value("Ctrl"), 5);
    // Stored as 8-bit text but wide in the nested list; this path widens all text.
    EXPECT_EQ(std::u16string(nested->getWideStringPtr("Colr")), u"red");
    EXPECT_FALSE(nested->hasAttribute("Hide"));
    EXPECT_FALSE(nested->hasAttribute("Ptr "));
    EXPECT_EQ(nested->findEntry("Objt")->getObject(), item);
    // The nested list only points to the item, so the source must stay alive while it is used.
    // Here attributes is declared after source and is therefore destroyed before it.
    EXPECT_EQ(item->getRefCount(), 1); // referred to, not counted

    // Back into another list, under a key of our choosing.
    attributes.storeAdditionalAttributes(source, "Other");
    IdList target;
    target.setInt(kCtrl, 99);
    ASSERT_TRUE(attributes.restoreAdditionalAttributes(target, "Other", true));
    // With the last argument true, a key already present in the target wins, so 99 stays and the
    // stored 5 is ignored.
    EXPECT_EQ(target.getIntOrZero(kCtrl), 99); // only missing values restored
    ASSERT_NE(target.find(kColr), nullptr);
    EXPECT_STREQ(target.find(kColr)->getString8(), "red");
    EXPECT_EQ(target.getObject(fourChars("Objt")), item);
    // One reference is held by the source and one by the target, so the target no longer depends
    // on the source.
    EXPECT_EQ(item->getRefCount(), 2); // the target shares it

    ASSERT_TRUE(attributes.restoreAdditionalAttributes(target));
    // Without that argument the stored value overwrites the one in the target, 99 becoming 5.
    EXPECT_EQ(target.getIntOrZero(kCtrl), 5);
    EXPECT_FALSE(attributes.restoreAdditionalAttributes(target, "missing"));
}

TEST_F(AttributesTest, AdditionalAttributesAllHiddenStoreNothing)
{
    IdList hidden;
    hidden.setInt(kCtrl, 1, 1);
    hidden.setFloat(kColr, 2, 1);
    FAttributes attributes;
    // Answers true because nothing went wrong, but makes no empty nested list when each entry is
    // hidden or there is none.
    EXPECT_TRUE(attributes.storeAdditionalAttributes(hidden));
    EXPECT_FALSE(attributes.hasAttribute("Additional Attributes"));
    IdList none;
    EXPECT_TRUE(attributes.storeAdditionalAttributes(none));
    EXPECT_EQ(attributes.countEntries(), 0);
}

TEST_F(AttributesTest, ShortKeysRestoreAsPaddedIdentifiers)
{
    FAttributes attributes;
    auto* nested = new FAttributes;
    nested->setInt("ab", 1);
    attributes.setObject("Additional Attributes", nested, 1);
    FAttributeList<FIntIDAttribute, uint32, CmArray> target;
    ASSERT_TRUE(attributes.restoreAdditionalAttributes(target));
    // "ab" gives 0x61 in the lowest byte and 0x62 above it, while the two missing characters count
    // as zero. The target uses the unordered array, so restoring does not depend on the kind of
    // container.
    EXPECT_EQ(target.getIntOrZero(0x6261), 1);
}

TEST_F(AttributesTest, NamedAdditionalAttributesKeepTheirWidth)
{
    NameList source;
    source.setString8("narrow", "n");
    source.setWideString("wide", u"w");
    source.setFloat("float", 1.5);
    FAttributes attributes;
    attributes.storeAdditionalNamedAttributes(source);
    FAttributes* nested = attributes.getSubAttributes("Additional Attributes");
    ASSERT_NE(nested, nullptr);
    // Lists with text keys keep 8-bit text as it is, unlike those with four-character keys, which
    // widen it.
    EXPECT_FALSE(nested->findEntry("narrow")->isWideText());
    EXPECT_TRUE(nested->findEntry("wide")->isWideText());

    NameList target;
    target.setFloat("float", 7);
    // A null name stands for the default one, under which the store above put the nested list.
    ASSERT_TRUE(attributes.restoreAdditionalNamedAttributes(target, nullptr, true));
    EXPECT_EQ(target.find("float")->getFloat(), 7);
    EXPECT_STREQ(target.find("narrow")->getString8(), "n");
    EXPECT_EQ(std::u16string(target.find("wide")->getString()), u"w");
}

// ---------------------------------------------------------------------------
// Paths

TEST_F(AttributesTest, PathsReachNestedLists)
{
    FAttributes root;
    auto* outer = new FAttributes;
    auto* inner = new FAttributes;
    inner->setInt("deep", 42);
    inner->setString("text", "found");
    outer->setObject("inner", inner, 1);
    // The same key with a number in the root shows that each step of a path looks only in the list
    // reached so far.
    root.setInt("inner", 1); // not a list: passed over
    root.setObject("outer", outer, 1);

    EXPECT_EQ(root.findSubAttributes("outer|inner"), inner);
    EXPECT_EQ(root.findSubAttributes("outer"), outer);
    EXPECT_EQ(root.findSubAttributes("outer|nothing"), nullptr);

    ::Variant value;
    // The last part names the value and the parts before it name nested lists.
    EXPECT_TRUE(root.getValueByPath("outer|inner|deep", value));
    EXPECT_EQ(value.type, ::Variant::kInteger);
    EXPECT_EQ(int64(value.intValue), 42);
    EXPECT_TRUE(root.getValueByPath("outer|inner|text", value));
    EXPECT_STREQ((+value.string8), "found");
    EXPECT_FALSE(root.getValueByPath("outer|inner|missing", value));
}

TEST_F(AttributesTest, PathsSearchQueuedListItems)
{
    FAttributes root;
    auto* first = new FAttributes;
    auto* second = new FAttributes;
    auto* target = new FAttributes;
    second->setObject("target", target, 1);
    root.queueObject("items", first);
    root.queueObject("items", second);
    // The first queued list has no "target", so the search has to go on to the second instead of
    // giving up.
    EXPECT_EQ(root.findSubAttributes("items|target"), target);
    // Searching must not move the reading position of the queue, or a later reader would miss
    // items.
    EXPECT_EQ(root.getAttrList("items")->getPosition(), 0);
}

// ---------------------------------------------------------------------------
// Plug-in objects store their state through the interface part

namespace
{

// Joins the two classes below: the plug-in reports this id when stored, and the layer makes a new
// plug-in when asked for it.
const FUID kStatefulClass = FUID::fromHex("0F1E2D3C4B5A69788796A5B4C3D2E1F0");

// A plug-in object with a state of its own, stored through IAttributes.
class StatefulPlug : public IStorable
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        // Also answers for the storing interface, which is how the wrapper finds out that this
        // object has a state to save.
        if (iidEqual(iid, FUnknown::iid) || iidEqual(iid, IStorable::iid))
        {
            addRef();
            *obj = static_cast<IStorable*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return static_cast<uint32>(++count); }
    uint32 release() override
    {
        if (--count == 0)
        {
            delete this;
            // The object is gone at this point, so the result must not be read from its counter.
            return 0;
        }
        return static_cast<uint32>(count);
    }
    tresult getClassUID(TUID out) override
    {
        // Without the class id a restored wrapper would not know which object to make before
        // giving it the state.
        kStatefulClass.toBytes(out);
        return kResultOk;
    }
    tresult storeState(IAttributes* attributes) override
    {
        ::Variant value(state);
        return attributes->set("state", value);
    }
    tresult restoreState(IAttributes* attributes) override
    {
        ::Variant value;
        // When the state is missing, the method stops before assigning, and the old value stays.
        if (attributes->get("state", value) != kResultOk) return kResultFalse;
        state = value.intValue;
        return kResultOk;
    }

    int32 count = 1;
    int64 state = 0;

private:
    // Private, so that the object can be neither deleted directly nor placed on the stack;
    // release() is the one way to end it.
    virtual ~StatefulPlug() = default;
};

class StatefulLayer : public CmComponentLayer
{
public:
    // The layer installed before comes back afterwards: other tests rely on it.
    StatefulLayer() : previous(current()) { install(this); }
    ~StatefulLayer() { install(previous); }
    FUnknown* createInstanceById(const FUID& classId) override
    {
        if (classId != kStatefulClass) return nullptr;
        // Only remembered for the test. The first reference goes to the caller, so this pointer is
        // valid as long as the caller keeps the object.
        made = new StatefulPlug;
        return made;
    }
    void addInstance(FModuleBase*) override {}
    void removeInstance(FModuleBase*) override {}
    StatefulPlug* made = nullptr;
    // Filled in the initialiser list, before the constructor body installs this layer; otherwise
    // the layer would remember itself.
    CmComponentLayer* previous;
};

} // namespace

TEST_F(AttributesTest, DelegatedPluginStateRoundTrips)
{
    // Declared first, so the layer is in place for the restore and is removed only after both
    // wrappers are gone.
    StatefulLayer layer;
    auto* plug = new StatefulPlug;
    plug->state = 31;
    CmDelegatingUnknown wrapper(plug);
    // The wrapper holds its own reference, so the plug-in lives on until the wrapper lets it go.
    plug->release();

    FAttributes attributes;
    ASSERT_TRUE(wrapper.storeAttributes(attributes));
    FAttributes* state = attributes.getSubAttributes("ObjData");
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->getInt64Value("state"), 31);
    EXPECT_EQ(state->getRefCount(), 1); // the interface part's reference was given back

    CmDelegatingUnknown restored;
    // Starts from an empty wrapper: the stored class id leads to the layer, which makes a new
    // plug-in, and that plug-in then reads 31 from the nested state.
    ASSERT_TRUE(restored.restoreAttributes(attributes));
    ASSERT_NE(layer.made, nullptr);
    EXPECT_EQ(restored.getDelegate(), static_cast<FUnknown*>(layer.made));
    EXPECT_EQ(layer.made->state, 31);
}
