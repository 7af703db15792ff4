/*
 * Builds attribute lists in memory, writes them with the binary archive and reads the bytes back,
 * comparing them with records put together by hand. Data goes from a list through one helper into
 * plain bytes and through a second into another list, so a test can alter, cut or replace the
 * bytes in between. A table of cases pairs a filler with a checker for each kind of value; the
 * round trips, the object archive test and the damaged records share it. Later tests place such
 * lists inside the general object archive, where older object entries and plug-in states are read
 * too. Objects are reference counted by hand, so each test has to follow which calls take a
 * reference over.
 */
#include "storage/archive/fbinarchive.h"

#include "base/archive/fattributes.h"
#include "base/archive/fattrlist.h"
#include "base/archive/fnewarchive.h"
#include "base/archive/fxmlobject.h"
#include "base/containers/cmarray.h"
#include "base/containers/cmhashtable.h"
#include "base/memory/buffer.h"
#include "base/object/cmuid.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/variant.h"
#include "base/strings/vstring.h"
#include "testsupport/archivetesting.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace Veltraxon;

// An object that stores a number and an optional child, and writes the number
// in its binary form, so that tests can share objects and build legacy records.
// A negative number refuses to be read back.
class BinTestNode : public CmObject
{
    CM_DECLARE_CLASS(BinTestNode, CmObject)

    BinTestNode() = default;
    explicit BinTestNode(int64 value) : value(value) {}
    BinTestNode(const BinTestNode& other) : CmObject(other), value(other.value) {}
    // Gives back the one reference setChild took; copies made by the copy constructor have no
    // child.
    ~BinTestNode() override { setChild(nullptr); }

    // The new child is retained before the old one is released, so setting the same child again
    // cannot drop its last reference. The caller keeps its own reference; null just clears the
    // child.
    void setChild(CmObject* object)
    {
        if (object) object->retain();
        if (child) child->releaseRef();
        child = object;
    }

    // Refusing here is how a test makes the whole writing fail. The child goes in with mode 2,
    // since the node keeps its own reference to it.
    bool storeAttributes(FAttributes& attributes) override
    {
        if (!canStore) return false;
        attributes.setInt("value", value);
        if (child) attributes.setObject("child", child, 2);
        return true;
    }
    // A state without "value" is refused before the child is touched. An absent child comes back
    // as null, which clears the one held.
    bool restoreAttributes(FAttributes& attributes) override
    {
        if (!attributes.getInt64("value", value)) return false;
        setChild(attributes.getXmlObject("child"));
        return true;
    }
    // Stores four bytes and no child, so only numbers that fit an int32 survive this form.
    bool writeBinary(FArchive& archive) override
    {
        return archive.getStream()->writeInt32(static_cast<int32>(value));
    }
    // The four bytes are consumed before a negative number is refused, so the stream already
    // stands behind them when the read fails.
    bool readBinary(FArchive& archive) override
    {
        int32 stored = 0;
        if (!archive.getStream()->readInt32(stored) || stored < 0) return false;
        value = stored;
        return true;
    }

    int64 value = 0;
    // Holds one reference, taken and given back in setChild alone.
    CmObject* child = nullptr;
    // Set to false, it makes storeAttributes fail while the object itself stays usable.
    bool canStore = true;
};

CM_IMPLEMENT_CLASS(BinTestNode, CmObject, 1);

namespace
{

using ArchiveTesting::Bytes;
using ArchiveTesting::contentOf;

// Builds records by hand, in the host's order as the streamer writes them.
struct Record
{
    // Appends the number's bytes as they lie in memory, with no padding between numbers: i16(21)
    // adds two bytes, 15 00 in hexadecimal on a little-endian host.
    template <typename T>
    Record& value(T number)
    {
        const auto* raw = reinterpret_cast<const uint8*>(&number);
        bytes.insert(bytes.end(), raw, raw + sizeof(T));
        return *this;
    }
    Record& i16(int16 number) { return value(number); }
    Record& i32(int32 number) { return value(number); }
    Record& i64(int64 number) { return value(number); }
    Record& f64(double number) { return value(number); }
    // Neither a count nor a terminator is added, so text values need their count written first, as
    // in i32(2).raw("hi").
    Record& raw(const std::string& text)
    {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    // A key text or C text: the count with the terminator, the bytes, a zero.
    Record& key(const std::string& text)
    {
        i32(static_cast<int32>(text.size() + 1)).raw(text);
        bytes.push_back(0);
        return *this;
    }
    // An entry's key and type.
    Record& entry(const std::string& name, int16 type) { return key(name).i16(type); }
    // Type 2 marks an entry that holds an object, and the kind says which form follows.
    // object("k", 6) takes 4 + 2 + 2 + 2 = 10 bytes.
    Record& object(const std::string& name, int16 kind) { return entry(name, 2).i16(kind); }

    Bytes bytes;
};

// Each call has its own stream, archive and table, so no record depends on one written before it.
// Without the second argument a failed write fails the test; with it the caller judges the answer,
// and the bytes returned may then be incomplete.
Bytes recordOf(FAttributes& list, bool* written = nullptr)
{
    FMemoryStream stream;
    FBinArchive archive(&stream, true);
    CmHashTable table(50);
    FBinArchive::setUpArchiveTable(table);
    const bool ok = archive.writeList(list, table);
    if (written)
        *written = ok;
    else
        EXPECT_TRUE(ok);
    return contentOf(stream);
}

// Leaves what the list already holds in place, so a test can also read into a filled list. Without
// an object archive the older object kinds cannot be read.
bool readInto(const Bytes& bytes, FAttributes& list, FArchive* objectArchive = nullptr)
{
    FMemoryStream stream;
    // An empty vector may give a null pointer, so nothing is written for it and the archive meets
    // an empty stream.
    if (!bytes.empty()) stream.writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
    // Writing leaves the stream at its end; without this step the archive would find no bytes to
    // read.
    stream.rewind();
    FBinArchive archive(&stream, false, objectArchive);
    return archive.readListResolved(list);
}

// Copies the bytes, since a record has no alignment and the offset may be odd. The caller must
// have checked that two bytes lie there.
int16 int16At(const Bytes& bytes, std::size_t offset)
{
    int16 number = 0;
    std::memcpy(&number, bytes.data() + offset, sizeof(number));
    return number;
}

// As int16At, but needs eight bytes from the offset on.
uint64 uint64At(const Bytes& bytes, std::size_t offset)
{
    uint64 number = 0;
    std::memcpy(&number, bytes.data() + offset, sizeof(number));
    return number;
}

// The offset of the object kind of a record's first entry, keyed "k".
constexpr std::size_t kFirstKind = 4 + (4 + 2) + 2;

std::u16string wideOf(const FAttributes& list, const char8* key)
{
    const char16* text = list.getWideStringPtr(key);
    return text ? std::u16string(text) : std::u16string(u"<none>");
}

// A plug-in interface that is no framework object.
class ForeignUnknown : public FUnknown
{
public:
    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // The count is kept but never frees the object, which lives on a test's stack.
    uint32 addRef() override { return static_cast<uint32>(++count); }
    uint32 release() override { return static_cast<uint32>(--count); }
    int32 count = 1;
};

// Adds an entry whose value the public setters cannot make.
FStringIDAttribute* addRawEntry(FAttributes& list, const char8* key)
{
    // Puts the entry straight into the list's array, so the caller picks a key the list does not
    // hold yet.
    auto* entry = new FStringIDAttribute(key);
    list.getList().add(entry);
    return entry;
}

} // namespace

// ---------------------------------------------------------------------------
// The byte form

TEST(FBinArchive, EmptyListIsTheCountAlone)
{
    // Four zero bytes are the int32 count 0: the form has no header and no end mark.
    FAttributes empty;
    const Bytes bytes = recordOf(empty);
    EXPECT_EQ(bytes, (Bytes{0, 0, 0, 0}));
    FAttributes back;
    EXPECT_TRUE(readInto(bytes, back));
    EXPECT_EQ(back.countEntries(), 0);
}

// The key "ab" is stored as the count 3, two letters and a zero, then type 1 and eight bytes. The
// empty key has no terminator either, which is why the expected record writes it with i32(0) and
// not with key(""), whose count would be 1. In all 4 + 17 + 14 = 35 bytes.
TEST(FBinArchive, KeysAreCountedWithTheirTerminator)
{
    FAttributes list;
    list.setInt("ab", -2);
    list.setFloat("", 0.5);
    EXPECT_EQ(
        recordOf(list),
        Record().i32(2).entry("ab", 1).i64(-2).i32(0).i16(4).f64(0.5).bytes); // an empty key is the count 0

    FAttributes back;
    ASSERT_TRUE(readInto(recordOf(list), back));
    EXPECT_EQ(back.getInt64Value("ab"), -2);
    EXPECT_EQ(back.getFloatValue(""), 0.5);
}

// Wide and narrow texts share type 8. A wide one is stored as UTF-8 with the byte order mark EF BB
// BF behind it, and the mark is what brings the width back.
TEST(FBinArchive, TextValuesKeepTheirWidth)
{
    FAttributes list;
    list.setWideString("w", u"\u00e9\u6f22");
    list.setString("n", "hi");
    list.setString("e", "");
    list.setWideString("ew", u"");
    const Bytes bytes = recordOf(list);
    Record expected;
    // The count is in bytes and takes in the mark: two for the first letter, three for the second,
    // three for the mark, 8 in all. No terminator follows.
    expected.i32(4).entry("w", 8).i32(2 + 3 + 3).raw("\xC3\xA9\xE6\xBC\xA2\xEF\xBB\xBF");
    expected.entry("n", 8).i32(2).raw("hi");
    expected.entry("e", 8).i32(0).entry("ew", 8).i32(0);
    EXPECT_EQ(bytes, expected.bytes);

    FAttributes back;
    ASSERT_TRUE(readInto(bytes, back));
    EXPECT_EQ(back.entryAt(0)->isWideText(), true);
    EXPECT_EQ(wideOf(back, "w"), u"\u00e9\u6f22");
    ASSERT_TRUE(back.findEntry("n"));
    EXPECT_FALSE(back.findEntry("n")->isWideText());
    EXPECT_STREQ(back.getStringPtr("n"), "hi");
    // Empty texts store nothing.
    EXPECT_FALSE(back.hasAttribute("e"));
    EXPECT_FALSE(back.hasAttribute("ew"));
}

// Tries both sides of the limit: one byte more than kMaxRecordSize makes the writing fail, and a
// text of exactly that size comes back whole.
TEST(FBinArchive, TextsThatNoReaderAcceptsAreNotWritten)
{
    FAttributes list;
    list.setString("long", std::string(FString::kMaxRecordSize + 1, 'x').c_str());
    bool written = true;
    recordOf(list, &written);
    EXPECT_FALSE(written);

    FAttributes fits;
    fits.setString("long", std::string(FString::kMaxRecordSize, 'x').c_str());
    FAttributes back;
    ASSERT_TRUE(readInto(recordOf(fits), back));
    EXPECT_EQ(std::strlen(back.getStringPtr("long")), static_cast<std::size_t>(FString::kMaxRecordSize));
}

TEST(FBinArchive, OneObjectUnderTwoKeysIsOneRecordAndOneIdentifier)
{
    auto* node = new BinTestNode(42);
    FAttributes list;
    // Mode 2 leaves the test its own reference, released below. Mode 1, used where an object is
    // made for the list alone, hands the caller's reference over.
    list.setObject("a", node, 2);
    list.setObject("b", node, 2);
    const Bytes bytes = recordOf(list);

    // The record: class name, identifier, the node's state.
    Record head;
    head.i32(2).object("a", 20).key("BinTestNode");
    // The head is 4 + 10 + 16 = 30 bytes, so the identifier starts at byte 30. The size is checked
    // first because uint64At reads eight bytes without a check.
    ASSERT_GT(bytes.size(), head.bytes.size() + 8);
    EXPECT_TRUE(std::equal(head.bytes.begin(), head.bytes.end(), bytes.begin()));
    const uint64 identifier = uint64At(bytes, head.bytes.size());
    EXPECT_EQ(identifier, FXmlObject::identifierOf(node));
    // The second key ends the record: kind 21 and the same identifier.
    const Bytes tail = Record().object("b", 21).i64(static_cast<int64>(identifier)).bytes;
    ASSERT_GT(bytes.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.end() - static_cast<std::ptrdiff_t>(tail.size())));
    // Drops the test's own reference; what follows works on the bytes alone.
    node->releaseRef();

    FAttributes back;
    ASSERT_TRUE(readInto(bytes, back));
    CmObject* first = back.getXmlObject("a", "BinTestNode");
    CmObject* second = back.getXmlObject("b", "BinTestNode");
    ASSERT_NE(first, nullptr);
    // The object is made once, and both keys hand out that one.
    EXPECT_EQ(first, second);
    EXPECT_EQ(static_cast<BinTestNode*>(first)->value, 42);
}

// An identifier that no record carries makes the whole load fail, although the record has its full
// length and is otherwise well formed.
TEST(FBinArchive, AReferenceToNoRecordFailsTheLoad)
{
    FAttributes back;
    EXPECT_FALSE(readInto(Record().i32(1).object("r", 21).i64(1234).bytes, back));
    // In an object list as well.
    FAttributes list;
    EXPECT_FALSE(readInto(Record().i32(1).object("l", 201).i32(1).i16(21).i64(99).bytes, list));
}

// Records that hold themselves or each other through a reference: the
// reference that would close the cycle stays unresolved, whatever the
// identifiers (0 is one like any other), so nothing keeps itself alive.
TEST(FBinArchive, AReferenceClosingACycleOfRecordsStaysUnresolved)
{
    struct Case
    {
        const char* what;
        // Without nesting, inner only repeats outer and is not looked at.
        uint64 outer, inner;
        bool nested; // the outer record holds the inner, whose child refers back
    };
    const Case cases[] = {
        {"identifier 0 refers to itself", 0, 0, false},
        {"identifier 7 refers to itself", 7, 7, false},
        {"0 holds 5, which refers to 0", 0, 5, true},
        {"9 holds 0, which refers to 9", 9, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Record bytes;
        // The outer record. For "9 holds 0" the bytes are class name, identifier 9, two entries:
        // value 1 and a child record with identifier 0, whose own two entries are value 2 and a
        // reference to 9.
        bytes.i32(1).object("a", 20).key("BinTestNode").i64(static_cast<int64>(c.outer));
        bytes.i32(2).entry("value", 1).i64(1);
        if (c.nested)
        {
            bytes.object("child", 20).key("BinTestNode").i64(static_cast<int64>(c.inner));
            bytes.i32(2).entry("value", 1).i64(2);
        }
        // Becomes the second entry of the innermost state, the outer one without nesting and the
        // inner one with it. Either way it completes the count of 2 written before.
        bytes.object("child", 21).i64(static_cast<int64>(c.outer));
        FAttributes back;
        ASSERT_TRUE(readInto(bytes.bytes, back));
        // The stored states as read, before any object is made of them.
        auto stored = [](FAttributes* list, const char8* key) -> FXmlObject*
        {
            // Takes the entry's object directly, because getXmlObject would make a node from the
            // state. A null list or a wrong type gives null, which the assertions below catch.
            FStringIDAttribute* entry = list ? list->findEntry(key) : nullptr;
            return entry ? dynamic_cast<FXmlObject*>(entry->getObject()) : nullptr;
        };
        auto* outer = dynamic_cast<FXmlInstance*>(stored(&back, "a"));
        ASSERT_NE(outer, nullptr);
        FXmlInstance* last = outer;
        if (c.nested)
        {
            last = dynamic_cast<FXmlInstance*>(stored(outer->getAttributes(), "child"));
            ASSERT_NE(last, nullptr);
            EXPECT_EQ(last->getIdentifier(), c.inner);
        }
        auto* toOuter = dynamic_cast<FXmlReference*>(stored(last->getAttributes(), "child"));
        ASSERT_NE(toOuter, nullptr);
        EXPECT_EQ(toOuter->getIdentifier(), c.outer);
        // The load has succeeded all the same, unlike that of a reference whose identifier no
        // record has.
        EXPECT_EQ(toOuter->getTarget(), nullptr) << "the reference back to the outer record";
        // The objects come out without the cycle.
        auto* object = dynamic_cast<BinTestNode*>(back.getXmlObject("a", "BinTestNode"));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->value, 1);
    }
}

TEST(FBinArchive, InterfacesAndEmptyValuesAreTheTypeAlone)
{
    // Declared before the list so that it outlives the list's entry, which points to it.
    ForeignUnknown foreign;
    FAttributes list;
    addRawEntry(list, "i")->setUnknown(&foreign, 0);
    // A null object: written as an empty value, so that the next entry is
    // still read from the right place.
    addRawEntry(list, "n")->setObject(nullptr, 0);
    list.setInt("after", 3);
    const Bytes bytes = recordOf(list);
    // Both entries still count towards the 3 at the start, though neither has bytes after its
    // type. The reader adds no entry for them and finds "after" in its place.
    EXPECT_EQ(bytes, Record().i32(3).entry("i", 0x100).entry("n", 0).entry("after", 1).i64(3).bytes);

    FAttributes back;
    ASSERT_TRUE(readInto(bytes, back));
    EXPECT_FALSE(back.hasAttribute("i"));
    EXPECT_FALSE(back.hasAttribute("n"));
    EXPECT_EQ(back.getInt64Value("after"), 3);
}

// The writer stores the kind and the count 0, and the reader takes both in but adds no entry. A
// list emptied before saving is therefore absent after loading, not empty.
TEST(FBinArchive, EmptyIntegerListIsWrittenButNotRead)
{
    FAttributes list;
    list.setObject("k", new FIntList, 1);
    list.setObject("f", new FFloatList, 1);
    const Bytes bytes = recordOf(list);
    EXPECT_EQ(bytes, Record().i32(2).object("k", 2).i32(0).object("f", 3).i32(0).bytes);
    FAttributes back;
    ASSERT_TRUE(readInto(bytes, back));
    EXPECT_FALSE(back.hasAttribute("k"));
    EXPECT_FALSE(back.hasAttribute("f"));
}

// ---------------------------------------------------------------------------
// Round trips

namespace
{

// One kind of value with the way to make it and the way to recognise it. The functions are called
// by several tests, so they must make new objects on each call and keep no state.
struct KindCase
{
    const char* name;
    // The number expected at kFirstKind in a record of this case alone.
    int16 kind;
    // Must put its value under "k" before anything else, since kFirstKind counts on a first key of
    // one letter.
    std::function<void(FAttributes&)> fill;
    // May move through lists with the next calls, so it needs a list that was just read, and only
    // once.
    std::function<void(FAttributes&)> check;
};

// Zeros at both ends and bytes with the top bit set would show a reader that treats the block as
// text.
const uint8 kBlock[5] = {0, 1, 0xFF, 0x80, 0};

// Serves copied bytes, referred bytes and a stream alike, since all three are stored as kind 7 and
// read back the same way.
void checkBlock(FAttributes& back)
{
    ASSERT_EQ(back.getBinarySize("k"), 5u);
    uint8 copy[5] = {};
    ASSERT_TRUE(back.getBinary("k", copy, 5));
    EXPECT_EQ(std::memcmp(copy, kBlock, 5), 0);
    FMemoryStream* stream = static_cast<FMemoryStream*>(back.getXmlObject("k", "FMemoryStream"));
    ASSERT_NE(stream, nullptr);
    // The stream must stand at its start even after getBinary has copied from the same entry.
    EXPECT_EQ(stream->tell(), 0);
}

// The place in the table matters for one entry: the object list must stay second, as a later test
// takes it by its index. The names serve as keys in other tests and so must differ.
const KindCase kKindCases[] = {
    {"nested list", 6,
     [](FAttributes& list)
     {
         auto* nested = new FAttributes;
         nested->setInt("i", 4);
         nested->setWideString("w", u"\u00fc");
         list.setObject("k", nested, 1);
     },
     [](FAttributes& back)
     {
         FAttributes* nested = back.getSubAttributes("k");
         ASSERT_NE(nested, nullptr);
         EXPECT_EQ(nested->getInt64Value("i"), 4);
         EXPECT_EQ(wideOf(*nested, "w"), u"\u00fc");
     }},
    {"object list", 201,
     [](FAttributes& list)
     {
         auto* one = new BinTestNode(1);
         list.addListObject("k", one, true);
         list.addListObject("k", new BinTestNode(2), true);
         // The list takes over one reference for each item added with true. The first add used up
         // the one from new, so the second needs another.
         one->retain();
         list.addListObject("k", one, true); // written again as a reference
     },
     [](FAttributes& back)
     {
         ASSERT_EQ(back.getListCount("k"), 3);
         CmObject* items[3] = {};
         for (CmObject*& item : items)
         {
             // Unlike getXmlObject, this call gives the caller a reference, released at the end.
             // The first and third items are one object and are released once each.
             item = back.nextListObject("k", "BinTestNode");
             ASSERT_NE(item, nullptr);
         }
         EXPECT_EQ(static_cast<BinTestNode*>(items[0])->value, 1);
         EXPECT_EQ(static_cast<BinTestNode*>(items[1])->value, 2);
         EXPECT_EQ(items[2], items[0]);
         for (CmObject* item : items)
             item->releaseRef();
     }},
    {"sub-list", 5,
     [](FAttributes& list)
     {
         for (int64 i = 1; i <= 2; ++i)
         {
             auto* item = new FAttributes;
             item->setInt("n", i);
             // The queue takes the new item over, so it is not released here.
             list.queueObject("k", item);
         }
     },
     [](FAttributes& back)
     {
         ASSERT_EQ(back.getListCount("k"), 2);
         for (int64 i = 1; i <= 2; ++i)
         {
             FAttributes* item = back.nextObject("k");
             ASSERT_NE(item, nullptr);
             EXPECT_EQ(item->getInt64Value("n"), i);
             // nextObject hands its item out with a reference that belongs to the caller.
             item->releaseRef();
         }
     }},
    {"integer list", 2,
     [](FAttributes& list)
     {
         // A negative number and the largest int64 would show values cut to 32 bits or read
         // without their sign.
         for (int64 value : {int64(1), int64(-5), INT64_MAX})
             list.addInt("k", value);
     },
     [](FAttributes& back)
     {
         int64 value = 0;
         for (int64 expected : {int64(1), int64(-5), INT64_MAX})
         {
             ASSERT_TRUE(back.nextInt("k", value));
             EXPECT_EQ(value, expected);
         }
         EXPECT_FALSE(back.nextInt("k", value));
     }},
    {"float list", 3,
     [](FAttributes& list)
     {
         list.addFloat("k", 0.1);
         list.addFloat("k", -2.5);
     },
     [](FAttributes& back)
     {
         double value = 0;
         ASSERT_TRUE(back.nextFloat("k", value));
         // An exact comparison holds even for 0.1, since the eight bytes of the double are stored
         // unchanged.
         EXPECT_EQ(value, 0.1);
         ASSERT_TRUE(back.nextFloat("k", value));
         EXPECT_EQ(value, -2.5);
         EXPECT_FALSE(back.nextFloat("k", value));
     }},
    {"string list", 41,
     [](FAttributes& list)
     {
         // The texts need two, three and four bytes a character in UTF-8; the last is also a
         // surrogate pair in UTF-16.
         list.addString("k", u"Gr\u00fc\u00dfe");
         list.addString("k", u"\u65e5\u672c");
         list.addString("k", u"\U0001F3B5");
     },
     [](FAttributes& back)
     {
         ASSERT_EQ(back.getListCount("k"), 3);
         auto* texts = static_cast<FStringList*>(back.getAttrList("k"));
         // The stream the texts were read from is gone by now, so the list has to own them.
         ASSERT_TRUE(texts->isOwning());
         EXPECT_EQ(std::u16string(texts->at(0)), u"Gr\u00fc\u00dfe");
         EXPECT_EQ(std::u16string(texts->at(1)), u"\u65e5\u672c");
         EXPECT_EQ(std::u16string(texts->at(2)), u"\U0001F3B5");
     }},
    {"copied bytes", 7, [](FAttributes& list) { list.setBinary("k", kBlock, 5, true); }, checkBlock},
    {"referred bytes", 7, [](FAttributes& list) { list.setBinary("k", kBlock, 5, false); }, checkBlock},
    {"memory stream", 7,
     [](FAttributes& list)
     {
         auto* stream = new FMemoryStream;
         // Leaves the stream at position 5, yet all five bytes must be stored, wherever the stream
         // stands when the list is written.
         stream->writeRaw(kBlock, 5);
         list.setObject("k", stream, 1);
     },
     checkBlock},
    {"object record", 20,
     [](FAttributes& list)
     {
         auto* node = new BinTestNode(7);
         auto* child = new BinTestNode(8);
         node->setChild(child);
         // setChild took its own reference, so after this the node alone keeps the child alive.
         child->releaseRef();
         list.setObject("k", node, 1);
     },
     [](FAttributes& back)
     {
         auto* node = static_cast<BinTestNode*>(back.getXmlObject("k", "BinTestNode"));
         ASSERT_NE(node, nullptr);
         EXPECT_EQ(node->value, 7);
         ASSERT_NE(node->child, nullptr);
         EXPECT_EQ(static_cast<BinTestNode*>(node->child)->value, 8);
     }},
    {"reference without target", 21,
     [](FAttributes& list)
     {
         // Stands for the instance written under the next key.
         list.setObject("k", new FXmlReference(77), 1);
         // The reference comes first in the record, so its identifier cannot be matched while it
         // is read, only once the instance behind it is known.
         auto* state = new FAttributes;
         state->setInt("value", 5);
         list.setObject("m", new FXmlInstance(77, state, "BinTestNode"), 1);
     },
     [](FAttributes& back)
     {
         CmObject* first = back.getXmlObject("k", "BinTestNode");
         CmObject* second = back.getXmlObject("m", "BinTestNode");
         ASSERT_NE(first, nullptr);
         EXPECT_EQ(first, second);
         EXPECT_EQ(static_cast<BinTestNode*>(first)->value, 5);
     }},
};

} // namespace

// Each case goes through its own lists, so a checker that moves the read position does not disturb
// the next case. Cases whose value is no list skip the last check.
TEST(FBinArchive, EveryKindWrittenReadsBack)
{
    for (const KindCase& test : kKindCases)
    {
        SCOPED_TRACE(test.name);
        FAttributes list;
        test.fill(list);
        const Bytes bytes = recordOf(list);
        // Ensures that the two bytes of the kind, at offset 12, are there before int16At reads
        // them.
        ASSERT_GT(bytes.size(), kFirstKind + 2);
        EXPECT_EQ(int16At(bytes, kFirstKind), test.kind);
        FAttributes back;
        ASSERT_TRUE(readInto(bytes, back));
        test.check(back);
        // Written lists are left at their first item.
        if (FAttrList* written = list.getAttrList("k"))
        {
            EXPECT_EQ(written->getPosition(), 0);
        }
    }
}

TEST(FBinArchive, ObjectListsTagRecordsAndReferences)
{
    FAttributes list;
    // Index 1 is the "object list" case.
    kKindCases[1].fill(list);
    const Bytes bytes = recordOf(list);
    // Kind 201, three items: a record, a record, a reference to the first.
    EXPECT_EQ(int16At(bytes, kFirstKind + 2 + 4), 20);
    const Bytes tail = Record().i16(21).bytes;
    ASSERT_GT(bytes.size(), 10u);
    EXPECT_EQ(int16At(bytes, bytes.size() - 10), 21);
    // The closing reference is 10 bytes, a tag and an identifier. The first item's tag stands at
    // 12 + 2 + 4 = 18; past the tag and the 16 bytes of the class name its identifier is at 36.
    // Both identifiers must agree.
    EXPECT_EQ(uint64At(bytes, bytes.size() - 8), uint64At(bytes, kFirstKind + 2 + 4 + 2 + 16));
}

TEST(FBinArchive, ARecordReadAndWrittenAgainKeepsItsBytes)
{
    auto* node = new BinTestNode(42);
    FAttributes list;
    // The one reference from new goes to the list here; the two adds below leave it alone.
    list.setObject("a", node, 1);
    list.setObject("b", node, 2);
    list.addListObject("c", node, false);
    const Bytes bytes = recordOf(list);

    FAttributes back;
    ASSERT_TRUE(readInto(bytes, back));
    // No object has been asked for yet, so this writes the stored state and the references as they
    // were read.
    EXPECT_EQ(recordOf(back), bytes);
    // Once made, the object is written from its state under the instance's
    // identifier, which the references still carry.
    CmObject* made = back.getXmlObject("a");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(recordOf(back), bytes);
}

// Reading replaces key by key: "keep" stays 1, "x" goes from 1 to 2, and "ints" ends as the single
// value 3, not as 1, 2, 3.
TEST(FBinArchive, ReadingJoinsTheValuesToTheList)
{
    FAttributes source;
    source.setInt("x", 2);
    source.addInt("ints", 3);
    const Bytes bytes = recordOf(source);

    FAttributes list;
    list.setInt("keep", 1);
    list.setInt("x", 1);
    list.addInt("ints", 1);
    list.addInt("ints", 2);
    ASSERT_TRUE(readInto(bytes, list));
    EXPECT_EQ(list.getInt64Value("keep"), 1);
    EXPECT_EQ(list.getInt64Value("x"), 2);
    // The list read replaces the one the key held.
    ASSERT_EQ(list.getListCount("ints"), 1);
    int64 value = 0;
    ASSERT_TRUE(list.nextInt("ints", value));
    EXPECT_EQ(value, 3);
}

// Every one of the six lists holds one value that cannot be written, at a different place:
// directly, in a nested list, in a queued item, in an object list, as an instance without a state,
// and as a buffer without bytes. The failure has to come up through each of these levels.
TEST(FBinArchive, WritingFailsWhenAStateCannotBeStored)
{
    auto* refusing = new BinTestNode(1);
    refusing->canStore = false;
    FAttributes direct;
    direct.setObject("o", refusing, 2);
    FAttributes nested;
    auto* inner = new FAttributes;
    inner->setObject("o", refusing, 2);
    nested.setObject("n", inner, 1);
    FAttributes queued;
    auto* item = new FAttributes;
    item->setObject("o", refusing, 2);
    queued.queueObject("q", item);
    FAttributes listed;
    // Makes the reference that the object list takes over; the release two lines below then drops
    // the test's own.
    refusing->retain();
    listed.addListObject("l", refusing, true);
    refusing->releaseRef();
    // An instance whose object cannot be made has no state to write.
    FAttributes empty;
    empty.setObject("i", new FXmlInstance(5, nullptr, "NoSuchClass"), 1);
    FAttributes noBytes;
    // Claims four bytes but has none to give.
    noBytes.setObject("b", new FAttrBuffer(nullptr, 4), 1);

    for (FAttributes* list : {&direct, &nested, &queued, &listed, &empty, &noBytes})
    {
        bool written = true;
        recordOf(*list, &written);
        EXPECT_FALSE(written);
    }
}

// A class name nobody knows does not fail the load. The state stays readable under its key, and
// only asking for the object gives null.
TEST(FBinArchive, UnknownClassesGiveInstancesWithoutObjects)
{
    FAttributes list;
    auto* state = new FAttributes;
    state->setInt("value", 1);
    list.setObject("i", new FXmlInstance(5, state, "NoSuchClass"), 1);
    FAttributes back;
    ASSERT_TRUE(readInto(recordOf(list), back));
    ASSERT_NE(back.getInstanceAttributes("i"), nullptr);
    EXPECT_EQ(back.getXmlObject("i"), nullptr);
}

// ---------------------------------------------------------------------------
// Inside the binary object archive

TEST(FBinArchive, AttributeListsAreTheirOwnBinaryForm)
{
    FMemoryStream stream;
    auto* list = new FAttributes;
    for (const KindCase& test : kKindCases)
    {
        auto* part = new FAttributes;
        test.fill(*part);
        // The case's name becomes the key under which its part is found after reading.
        list->setObject(test.name, part, 1);
    }
    list->setInt("i", 12);
    {
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(writer.writeObject(list, true));
        ASSERT_TRUE(writer.writeObject(list, true)); // a back-reference
        // A marker right behind the second object: it reads back correctly only if both reads stop
        // exactly at their ends.
        stream.writeInt32(0x5A5A5A5A);
        EXPECT_EQ(writer.getError(), 0);
    }
    // The parts were handed over to this list with mode 1, so they need no release of their own.
    list->releaseRef();

    stream.rewind();
    FNewArchive reader(&stream, false);
    CmObject* first = reader.readObject("FAttributes", true);
    CmObject* second = reader.readObject("FAttributes", true);
    ASSERT_NE(first, nullptr);
    // The second read follows the back-reference to the object already made, and each read gives
    // the caller a reference, so both are released below.
    EXPECT_EQ(first, second);
    auto* back = static_cast<FAttributes*>(first);
    EXPECT_EQ(back->getInt64Value("i"), 12);
    for (const KindCase& test : kKindCases)
    {
        SCOPED_TRACE(test.name);
        FAttributes* part = back->getSubAttributes(test.name);
        ASSERT_NE(part, nullptr);
        test.check(*part);
    }
    int32 marker = 0;
    ASSERT_TRUE(stream.readInt32(marker));
    EXPECT_EQ(marker, 0x5A5A5A5A);
    first->releaseRef();
    second->releaseRef();
}

TEST(FBinArchive, WithoutTheFormatListsAreNotWritten)
{
    const FAttributes::BinaryFormat installed = FAttributes::getBinaryFormat();
    // Shows that a format was in place, so that the refusals below come from its removal.
    ASSERT_NE(installed.save, nullptr);
    ASSERT_NE(installed.load, nullptr);
    // The format is shared by the whole process. Until it is put back below the checks use EXPECT,
    // because an ASSERT would leave the test early and later tests would run without a format.
    FAttributes::setBinaryFormat({});
    FMemoryStream stream;
    FAttributes list;
    {
        FNewArchive writer(&stream, true);
        EXPECT_FALSE(list.saveToStream(writer));
    }
    FNewArchive reader(&stream, false);
    EXPECT_FALSE(list.loadFromStream(reader));
    FAttributes::setBinaryFormat(installed);
}

TEST(FBinArchive, LegacyObjectsAreReadThroughTheObjectArchive)
{
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        // Writes list bytes by hand into the stream that the writer also uses, so the hand-made
        // parts and the objects come to lie behind one another in call order.
        auto put = [&stream](const Record& record)
        { stream.writeRaw(record.bytes.data(), static_cast<int64>(record.bytes.size())); };
        auto object = [&writer](int64 value)
        {
            auto* node = new BinTestNode(value);
            EXPECT_TRUE(writer.writeObject(node, true));
            node->releaseRef();
        };
        // An entry of kind 8 has no bytes of its own after the kind: the object follows in the
        // object archive's form.
        put(Record().i32(3).object("one", 8));
        object(5);
        // The middle object fails to read itself: it is passed over, and the
        // list still ends after its three records.
        put(Record().object("many", 1).i32(3));
        object(6);
        // readBinary of the node refuses negative numbers, so of the three objects announced only
        // 6 and 7 arrive.
        object(-1);
        object(7);
        put(Record().entry("after", 1).i64(9));
    }

    stream.rewind();
    {
        FNewArchive reader(&stream, false);
        FAttributes back;
        ASSERT_TRUE(back.loadFromStream(reader));
        EXPECT_EQ(reader.getError(), 0);
        auto* one = static_cast<BinTestNode*>(back.getXmlObject("one", "BinTestNode"));
        ASSERT_NE(one, nullptr);
        EXPECT_EQ(one->value, 5);
        ASSERT_EQ(back.getListCount("many"), 2);
        for (int64 expected : {6, 7})
        {
            auto* item = static_cast<BinTestNode*>(back.nextListObject("many", "BinTestNode"));
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->value, expected);
            item->releaseRef();
        }
        EXPECT_EQ(back.getInt64Value("after"), 9);
    }

    // Without an object archive the legacy kinds cannot be read.
    stream.rewind();
    // The same bytes now fail at their first entry, of kind 8.
    FBinArchive alone(&stream, false, nullptr);
    FAttributes back;
    EXPECT_FALSE(alone.readListResolved(back));
}

// A legacy object entry that refers back to the list being read would store
// the list inside itself, a cycle that is never freed: it is passed over.
TEST(FBinArchive, ALegacyEntryCannotPutTheListInsideItself)
{
    // An int64 entry keyed "abcde" has the size of an object entry keyed
    // "abcdefg" of kind 8 whose object is a back-reference, so the list's
    // own record can be turned into one that names the list.
    const Bytes original = Record().key("abcde").i16(1).i64(77).bytes;
    // The flag is the text itself: empty puts the list at the top of the archive, otherwise it
    // sits under "inner" in a wrapper.
    for (const char* outer : {"", "FAttributes"})
    {
        SCOPED_TRACE(*outer ? "nested in a list" : "at the top");
        FMemoryStream stream;
        {
            auto* list = new FAttributes;
            list->setInt("abcde", 77);
            FNewArchive writer(&stream, true);
            if (*outer)
            {
                auto* wrapper = new FAttributes;
                // The wrapper takes over the list's reference, which is why only the other branch
                // releases the list.
                wrapper->setObject("inner", list, 1);
                ASSERT_TRUE(writer.writeObject(wrapper, true));
                wrapper->releaseRef();
            }
            else
            {
                ASSERT_TRUE(writer.writeObject(list, true));
                list->releaseRef();
            }
        }
        Bytes bytes = contentOf(stream);
        const auto at = std::search(bytes.begin(), bytes.end(), original.begin(), original.end());
        ASSERT_NE(at, bytes.end());
        // The archive object's record starts with its entry count, after the
        // size field that a back-reference names.
        const Bytes start = Record().i32(1).key(*outer ? "inner" : "abcde").bytes;
        const auto record = std::search(bytes.begin(), bytes.end(), start.begin(), start.end());
        ASSERT_NE(record, bytes.end());
        // The size field is the four bytes before the entry count: with the count found at byte
        // 60, a back-reference would name 56.
        const auto sizeField = static_cast<int32>(record - bytes.begin()) - 4;
        // Both entries take 20 bytes: 4 + 6 for the key, 2 for the type and 8 for the number,
        // against 4 + 8 for the longer key, 2 + 2 for type and kind and 4 for the reference. Equal
        // sizes keep every other length and offset in the archive true.
        const Bytes crafted = Record().key("abcdefg").i16(2).i16(8).i32(sizeField).bytes;
        ASSERT_EQ(crafted.size(), original.size());
        std::copy(crafted.begin(), crafted.end(), at);

        FMemoryStream damaged;
        damaged.writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
        damaged.rewind();
        FNewArchive reader(&damaged, false);
        auto* top = static_cast<FAttributes*>(reader.readObject("FAttributes", true));
        ASSERT_NE(top, nullptr);
        // Nested, the object that the reference names is the wrapper around this list; at the top
        // it is the list itself.
        FAttributes* list = *outer ? top->getSubAttributes("inner") : top;
        ASSERT_NE(list, nullptr);
        EXPECT_FALSE(list->hasAttribute("abcdefg"));
        // The reader's table and the caller hold it, nothing inside it does.
        EXPECT_EQ(top->getRefCount(), 2);
        top->releaseRef();
    }
}

TEST(FBinArchive, LegacyStatesAndStringsAreRead)
{
    Record record;
    record.i32(5);
    // Three texts are announced, "abc" and two empty ones, one with the count 0 and one with the
    // count 1 and a lone zero. Only "abc" is kept.
    record.object("s", 4).i32(3).key("abc").i32(0).key("");
    // Kind 101 holds, for each item, a class name and a state, with no identifier between them.
    // One of the three gives an object; the others are dropped without failing the load.
    record.object("many", 101).i32(3);
    record.key("BinTestNode").i32(1).entry("value", 1).i64(11);
    record.key("NoSuchClass").i32(0);
    record.key("BinTestNode").i32(0); // does not restore without a value
    // Kind 108 is the same form for a single object, so it has no item count.
    record.object("one", 108).key("BinTestNode").i32(1).entry("value", 1).i64(12);
    record.object("none", 108).key("NoSuchClass").i32(0);
    record.entry("after", 1).i64(1);

    FAttributes back;
    ASSERT_TRUE(readInto(record.bytes, back));
    ASSERT_EQ(back.getListCount("s"), 1);
    EXPECT_EQ(std::u16string(static_cast<FStringList*>(back.getAttrList("s"))->at(0)), u"abc");
    ASSERT_EQ(back.getListCount("many"), 1);
    auto* item = static_cast<BinTestNode*>(back.nextListObject("many", "BinTestNode"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->value, 11);
    item->releaseRef();
    auto* one = static_cast<BinTestNode*>(back.getXmlObject("one", "BinTestNode"));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->value, 12);
    EXPECT_FALSE(back.hasAttribute("none"));
    EXPECT_EQ(back.getInt64Value("after"), 1);
}

// After an unknown type, or an unknown kind, the reader expects the next entry at once. "after"
// would be misread if it skipped even a byte.
TEST(FBinArchive, UnknownTypesAndKindsCarryNoPayload)
{
    FAttributes back;
    ASSERT_TRUE(
        readInto(Record().i32(3).entry("t", 0x40).object("k", 99).entry("after", 1).i64(4).bytes, back));
    EXPECT_FALSE(back.hasAttribute("t"));
    EXPECT_FALSE(back.hasAttribute("k"));
    EXPECT_EQ(back.getInt64Value("after"), 4);
}

// ---------------------------------------------------------------------------
// Damaged records

namespace
{

// A record with every kind, a shared object and nested objects.
Bytes richRecord()
{
    FAttributes list;
    // Each case gets a list of its own, as they all store under "k".
    for (const KindCase& test : kKindCases)
    {
        auto* part = new FAttributes;
        test.fill(*part);
        list.setObject(test.name, part, 1);
    }
    list.setInt("i", 1);
    list.setFloat("f", 2);
    list.setString("s", "text");
    list.setWideString("w", u"\u00e9");
    return recordOf(list);
}

} // namespace

// Cuts the record at every length from 0 up to one byte short. As the counts at the front promise
// more than is left, no shorter piece may pass for a whole record.
TEST(FBinArchive, EveryTruncatedRecordFails)
{
    const Bytes bytes = richRecord();
    FAttributes whole;
    // First shows that the uncut record reads, so that the failures below come from the cut.
    ASSERT_TRUE(readInto(bytes, whole));
    for (std::size_t size = 0; size < bytes.size(); ++size)
    {
        FAttributes back;
        EXPECT_FALSE(readInto(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)), back))
            << "cut at " << size;
    }
}

TEST(FBinArchive, ChangedBytesAreReadWithoutHarm)
{
    const Bytes bytes = richRecord();
    // The patterns flip all bits, the lowest and the highest: a byte 01 becomes FE, 00 and 81.
    // None is zero, so the byte always changes.
    for (uint8 change : {uint8(0xFF), uint8(0x01), uint8(0x80)})
        for (std::size_t at = 0; at < bytes.size(); ++at)
        {
            Bytes damaged = bytes;
            damaged[at] ^= change;
            FAttributes back;
            readInto(damaged, back); // either answer; the sanitizers watch the reading
        }
}

TEST(FBinArchive, StoredCountsMustFitTheBytesLeft)
{
    const int32 huge = 0x7FFFFFFF;
    // Each record has one count that is negative or too large, at a different level: the entries,
    // the items of a list, the length of a text, a block or a key. The integer list, for example,
    // announces 2147483647 numbers and has the eight bytes of one.
    const Bytes cases[] = {
        Record().i32(huge).bytes,
        Record().i32(-1).bytes,
        Record().i32(1).object("k", 2).i32(huge).i64(1).bytes,
        Record().i32(1).object("k", 3).i32(huge).f64(1).bytes,
        Record().i32(1).object("k", 5).i32(huge).i32(0).bytes,
        Record().i32(1).object("k", 41).i32(huge).i32(0).bytes,
        Record().i32(1).object("k", 41).i32(1).i32(huge).raw("ab").bytes,
        Record().i32(1).object("k", 4).i32(-3).bytes,
        Record().i32(1).object("k", 201).i32(huge).i16(7).bytes,
        Record().i32(1).object("k", 7).i32(huge).raw("abcd").bytes,
        Record().i32(1).object("k", 7).i32(-4).bytes,
        Record().i32(1).object("k", 101).i32(huge).bytes,
        Record().i32(1).entry("k", 8).i32(FString::kMaxRecordSize + 1).raw("ab").bytes,
        Record().i32(1).i32(huge).raw("k").bytes,
    };
    for (const Bytes& bytes : cases)
    {
        FAttributes back;
        EXPECT_FALSE(readInto(bytes, back));
    }
}

TEST(FBinArchive, NestingIsBoundedBothWays)
{
    // The number counts the top list too: chain(3) is a top with two lists below it. The caller
    // gets one reference, to the top, which holds the rest.
    auto chain = [](int32 lists)
    {
        auto* top = new FAttributes;
        FAttributes* current = top;
        for (int32 i = 1; i < lists; ++i)
        {
            auto* nested = new FAttributes;
            current->setObject("n", nested, 1);
            current = nested;
        }
        current->setInt("bottom", 1);
        return top;
    };

    // The limit itself must pass both ways; the chain one list longer below must already be
    // refused by the writer.
    FAttributes* deepest = chain(FBinArchive::kMaxDepth);
    bool written = false;
    const Bytes bytes = recordOf(*deepest, &written);
    EXPECT_TRUE(written);
    FAttributes back;
    EXPECT_TRUE(readInto(bytes, back));
    deepest->releaseRef();

    FAttributes* tooDeep = chain(FBinArchive::kMaxDepth + 1);
    recordOf(*tooDeep, &written);
    EXPECT_FALSE(written);
    tooDeep->releaseRef();

    // Nested lists, sub-lists and object records count alike.
    for (int16 kind : {int16(6), int16(5), int16(20)})
    {
        Record record;
        // Goes 44 levels past the limit, built by hand because the writer would refuse to make
        // such a record.
        for (int32 i = 0; i < FBinArchive::kMaxDepth + 44; ++i)
        {
            record.i32(1).object("n", kind);
            // A sub-list states its number of items before the first one.
            if (kind == 5) record.i32(1);
            // An object record has its class name and identifier before its state; counting from 1
            // gives every level a different identifier.
            if (kind == 20) record.key("BinTestNode").i64(i + 1);
        }
        // An empty innermost list completes the record, so that the depth is the only reason to
        // refuse it.
        record.i32(0);
        FAttributes nested;
        EXPECT_FALSE(readInto(record.bytes, nested)) << kind;
    }
}

// ---------------------------------------------------------------------------
// A plug-in object's state inside the object archive

namespace
{

class PlugObject : public IStorable
{
public:
    explicit PlugObject(const FUID& classId) : classId(classId) {}

    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (iidEqual(iid, FUnknown::iid) || iidEqual(iid, IStorable::iid))
        {
            // Whoever asks for an interface gets a reference with it and has to release it.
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
        // The count starts at 1 for whoever made the object. The destructor is private, so this is
        // the way it is destroyed, and it can only live on the heap.
        if (--count == 0)
        {
            delete this;
            return 0;
        }
        return static_cast<uint32>(count);
    }
    tresult getClassUID(TUID out) override
    {
        classId.toBytes(out);
        return kResultOk;
    }
    // Without attributes nothing is stored and the answer is kResultFalse, as it is when setting
    // the value fails.
    tresult storeState(IAttributes* attributes) override
    {
        ::Variant value(state);
        return attributes && attributes->set("state", value) == kResultOk ? kResultOk : kResultFalse;
    }
    // The number held is changed only once an integer has been found; any other answer leaves it
    // as it was.
    tresult restoreState(IAttributes* attributes) override
    {
        ::Variant value;
        if (!attributes || attributes->get("state", value) != kResultOk ||
            value.getKind() != ::Variant::kInteger)
            return kResultFalse;
        state = value.intValue;
        return kResultOk;
    }

    int32 count = 1;
    FUID classId;
    int64 state = 0;

private:
    virtual ~PlugObject() = default;
};

// The one class PlugLayer can make.
const FUID kPlugClass = FUID::fromHex("00112233445566778899AABBCCDDEEFF");

class PlugLayer : public CmComponentLayer
{
public:
    // The layer is in force exactly as long as the object lives, so a test declares it before
    // anything that asks for a plug-in class.
    PlugLayer() { install(this); }
    ~PlugLayer() { install(nullptr); }

    FUnknown* createInstanceById(const FUID& classId) override
    {
        // Counted before the class is compared, so that requests for an unknown class count as
        // well.
        ++creations;
        if (classId != kPlugClass) return nullptr;
        made = new PlugObject(classId);
        return made;
    }
    void addInstance(FModuleBase*) override {}
    void removeInstance(FModuleBase*) override {}

    int32 creations = 0;
    // Keeps no reference, so it may be used only while whoever asked for the instance still holds
    // it.
    PlugObject* made = nullptr;
};

} // namespace

TEST(FBinArchive, PlugInStatesTravelInTheObjectArchive)
{
    PlugLayer layer;
    FMemoryStream stream;
    for (const FUID& classId : {kPlugClass, FUID::fromHex("0102030405060708090A0B0C0D0E0F10")})
    {
        auto* plug = new PlugObject(classId);
        plug->state = 31;
        CmDelegatingUnknown wrapper(plug);
        // The wrapper holds its own reference, so the plug is still there when its state is
        // written.
        plug->release();
        // Each wrapper is written by a writer of its own into the one stream, while a single
        // reader below takes both.
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(wrapper.writeBinary(writer));
    }
    stream.writeInt32(0x5A5A5A5A); // what follows the wrappers

    stream.rewind();
    FNewArchive reader(&stream, false);
    CmDelegatingUnknown known;
    ASSERT_TRUE(known.readBinary(reader));
    ASSERT_NE(layer.made, nullptr);
    EXPECT_EQ(known.getDelegate(), static_cast<FUnknown*>(layer.made));
    EXPECT_EQ(layer.made->state, 31);
    // An unknown class still has its state read, so that what follows is found.
    CmDelegatingUnknown unknown;
    EXPECT_FALSE(unknown.readBinary(reader));
    EXPECT_EQ(unknown.getDelegate(), nullptr);
    // Both reads asked the layer, the second without getting an object.
    EXPECT_EQ(layer.creations, 2);
    int32 marker = 0;
    ASSERT_TRUE(stream.readInt32(marker));
    EXPECT_EQ(marker, 0x5A5A5A5A);
}
