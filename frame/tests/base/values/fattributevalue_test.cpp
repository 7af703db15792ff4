/*
 * Checks how a tagged value reports its kind, ownership, text width and entry bits in one flags
 * word, and what each kind costs in references. Most tests store something through a setter, read
 * it back through getters of the same or another kind, then count references on the object
 * involved after the value has gone out of scope. The binary tests share one helper that writes a
 * value to a memory stream, rewinds it and reads a second value. The keyed tests repeat
 * comparison, cloning and the binary form for values that carry a text or numeric key.
 */
#include "base/values/fattributevalue.h"

#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "base/containers/cmorderedarray.h"
#include "base/object/cmuid.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Veltraxon;

namespace
{

// A plug-in object with its own count; duplicable when asked to be.
class PlugThing : public IDuplicable
{
public:
    explicit PlugThing(bool duplicable) : duplicable(duplicable) {}

    // Answers for IDuplicable only when the flag is set, so one class can play both a duplicable
    // object and one that has to be shared when its value is copied.
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (iidEqual(iid, FUnknown::iid) || (duplicable && iidEqual(iid, IDuplicable::iid)))
        {
            // A successful query hands out a reference of its own, which the caller has to
            // release; the tests count on that when they compare `count` afterwards.
            addRef();
            *obj = static_cast<IDuplicable*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return static_cast<uint32>(++count); }
    // Returns the literal 0 after deleting, because `count` is a member and may not be read once
    // the object is gone.
    uint32 release() override
    {
        if (--count == 0)
        {
            delete this;
            return 0;
        }
        return static_cast<uint32>(count);
    }
    // The new object starts with a count of 1, and that reference goes to the caller. `copy` only
    // remembers the address, so it dangles as soon as the caller's reference is released and must
    // be read before then.
    FUnknown* duplicate() override
    {
        copy = new PlugThing(duplicable);
        return copy;
    }

    // Starts at 1 for whoever calls new. It is public so that tests can read it without changing
    // it.
    int32 count = 1;
    bool duplicable;
    PlugThing* copy = nullptr;

private:
    // Private, so outside code cannot delete the object or put it on the stack; release() is the
    // way to end it.
    virtual ~PlugThing() = default;
};

// One row of the flags table: a fresh value is built with `entryArgument`, `set` stores something
// in it, and the whole flags word must equal `expected`.
struct FlagCase
{
    const char* name;
    int32 entryArgument;
    // Receives the value, an object and an interface; a row uses just the arguments its kind
    // needs.
    std::function<void(FAttributeValue&, CmObject&, FUnknown&)> set;
    uint16 expected;
};

} // namespace

TEST(FAttributeValue, FlagsOfEachKindOwnershipWidthAndEntryArgument)
{
    // Static storage lets the lambdas name these texts without capturing them, and keeps them
    // alive for the rows that borrow the pointer.
    static const char narrow[] = "n";
    static const char16 wide[] = u"w";
    // The expected numbers are sums of bits: 1 integer, 2 object, 4 float, 8 text, 16 shared or
    // borrowed, 32 owned, 256 interface, 512 pointer, 1024 wide, with the entry argument in 64 and
    // 128. The last row is 64 + 128 for entry 3, plus 8 + 16 + 1024 for borrowed wide text, which
    // gives 1240.
    const std::vector<FlagCase> cases = {
        {"none", 0, [](FAttributeValue&, CmObject&, FUnknown&) {}, 0},
        {"entry 1", 1, [](FAttributeValue&, CmObject&, FUnknown&) {}, 64},
        {"entry 2", 2, [](FAttributeValue&, CmObject&, FUnknown&) {}, 128},
        {"entry 3", 3, [](FAttributeValue&, CmObject&, FUnknown&) {}, 192},
        {"int", 0, [](FAttributeValue& v, CmObject&, FUnknown&) { v.setInt(5); }, 1},
        {"object", 0, [](FAttributeValue& v, CmObject& o, FUnknown&) { v.setObject(&o, 0); }, 2},
        {"shared object", 0, [](FAttributeValue& v, CmObject& o, FUnknown&) { v.setObject(&o, 16); }, 18},
        {"owned object", 0,
         [](FAttributeValue& v, CmObject& o, FUnknown&)
         {
             // An owning value takes over a reference without adding one. This extra one raises
             // the count to 2, so the value's release brings it back to 1 and the stack object
             // keeps its own.
             o.retain();
             v.setObject(&o, 32);
         },
         34},
        {"float", 0, [](FAttributeValue& v, CmObject&, FUnknown&) { v.setFloat(1.5); }, 4},
        {"text", 0, [](FAttributeValue& v, CmObject&, FUnknown&) { v.setString8(narrow, false); }, 8},
        {"borrowed text", 0, [](FAttributeValue& v, CmObject&, FUnknown&) { v.setString8(narrow, true); },
         24},
        {"wide text", 0, [](FAttributeValue& v, CmObject&, FUnknown&) { v.setString16(wide, false); }, 1032},
        {"borrowed wide text", 0, [](FAttributeValue& v, CmObject&, FUnknown&) { v.setString16(wide, true); },
         1048},
        {"interface", 0, [](FAttributeValue& v, CmObject&, FUnknown& u) { v.setUnknown(&u, 0); }, 256},
        {"shared interface", 0, [](FAttributeValue& v, CmObject&, FUnknown& u) { v.setUnknown(&u, 16); },
         272},
        {"pointer", 0, [](FAttributeValue& v, CmObject&, FUnknown&) { v.setPointer(&v); }, 512},
        {"entry 1 and int", 1, [](FAttributeValue& v, CmObject&, FUnknown&) { v.setInt(5); }, 65},
        {"entry 3 and wide", 3, [](FAttributeValue& v, CmObject&, FUnknown&) { v.setString16(wide, true); },
         1240},
    };
    for (const FlagCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CmObject object;
        auto* unknown = new PlugThing(false);
        {
            // The inner scope ends the value's life before the counts are checked; outside it, a
            // shared row would still show 2.
            FAttributeValue value(c.entryArgument);
            c.set(value, object, *unknown);
            EXPECT_EQ(value.getFlags(), c.expected);
        }
        // Whatever the value held it gave back.
        EXPECT_EQ(object.getRefCount(), 1);
        EXPECT_EQ(unknown->count, 1);
        unknown->release();
    }
}

// The entry bits sit beside the kind bits, so a setter has to replace the old kind without
// touching them: 65 becomes 72, then 66.
TEST(FAttributeValue, EntryFlagsSurviveSettersClearAndCopies)
{
    CmObject object;
    FAttributeValue value(1);
    value.setInt(3);
    EXPECT_EQ(value.getFlags(), 64 | 1);
    value.setString8("x", false);
    EXPECT_EQ(value.getFlags(), 64 | 8);
    value.setObject(&object, 0);
    EXPECT_EQ(value.getFlags(), 64 | 2);
    FAttributeValue copy(value);
    EXPECT_EQ(copy.getFlags(), 64 | 2);
    EXPECT_EQ(copy.getObject(), &object);

    // clear frees the content but keeps every flag.
    value.setFloat(2.0);
    // The kind stays float after clear, hence 64 | 4, while the number itself reads as 0.
    value.clear();
    EXPECT_EQ(value.getFlags(), 64 | 4);
    EXPECT_EQ(value.getFloat(), 0.0);

    // A value with no content still passes its entry bits to a copy.
    FAttributeValue none(2);
    FAttributeValue noneCopy(none);
    EXPECT_EQ(noneCopy.getFlags(), 128);
}

TEST(FAttributeValue, NumbersAreNotConvertedButTextIsParsed)
{
    FAttributeValue value;
    value.setInt(42);
    EXPECT_EQ(value.getInt(), 42);
    // Asking for the other number kind gives zero instead of a cast: 42 is not read as 42.0, nor
    // 42.5 as 42.
    EXPECT_EQ(value.getFloat(), 0.0);
    value.setFloat(42.5);
    EXPECT_EQ(value.getInt(), 0);
    EXPECT_EQ(value.getFloat(), 42.5);

    value.setString8("42", false);
    EXPECT_EQ(value.getInt(), 42);
    EXPECT_EQ(value.getFloat(), 42.0);
    // The number need not start the text; the digits are found behind "level ".
    value.setString16(u"level 17", true);
    EXPECT_EQ(value.getInt(), 17);
    value.setString8("2.5", true);
    EXPECT_EQ(value.getFloat(), 2.5);
    // Text without a number reads as zero, which a caller cannot tell from a stored "0".
    value.setString8("none", false);
    EXPECT_EQ(value.getInt(), 0);
    EXPECT_EQ(value.getFloat(), 0.0);

    FAttributeValue empty;
    EXPECT_EQ(empty.getInt(), 0);
    EXPECT_EQ(empty.getString(), nullptr);
    EXPECT_EQ(empty.getString8(), nullptr);
}

TEST(FAttributeValue, BorrowedTextOfTheOtherWidthBecomesAnOwnedCopy)
{
    char16 caller[] = u"abc";
    FAttributeValue value;
    value.setString16(caller, true);
    // Reading in the stored width returns the borrowed pointer itself, with no copy made.
    EXPECT_EQ(value.getString(), caller);
    EXPECT_TRUE(value.isWideText());

    // A getter can change the value: asking for the other width converts the text and stores the
    // result, so the shared bit is gone afterwards.
    const char8* narrow = value.getString8();
    ASSERT_NE(narrow, nullptr);
    EXPECT_STREQ(narrow, "abc");
    EXPECT_EQ(value.getFlags() & (FAttributeValue::kShared | FAttributeValue::kText), FAttributeValue::kText);

    // Reading wide text again converts back from the narrow copy, so the result is a new buffer
    // and no longer the caller's.
    const char16* wide = value.getString();
    ASSERT_NE(wide, nullptr);
    EXPECT_NE(wide, caller);
    // Changing the caller's array shows that the value no longer depends on it.
    caller[0] = u'z';
    EXPECT_EQ(std::u16string(value.getString()), u"abc");
}

TEST(FAttributeValue, MakeOwnedCopiesOnlyBorrowedText)
{
    char caller[] = "abc";
    FAttributeValue value;
    value.setString8(caller, true);
    value.makeOwned();
    // Comparing the whole word also proves that the shared bit was dropped and no wide bit
    // appeared.
    EXPECT_EQ(value.getFlags(), FAttributeValue::kText);
    caller[0] = 'z';
    EXPECT_STREQ(value.getString8(), "abc");
    EXPECT_FALSE(value.isWideText());

    // With a number inside there is nothing to copy, and the call leaves it alone.
    value.setInt(7);
    value.makeOwned();
    EXPECT_EQ(value.getInt(), 7);
}

TEST(FAttributeValue, OwnedTextIsReusedAndSwitchesWidth)
{
    FAttributeValue value;
    value.setString8("one", false);
    value.setString16(u"two", false);
    // Each setter has to update the wide bit along with the text, since the getters depend on it
    // to know the stored width.
    EXPECT_TRUE(value.isWideText());
    EXPECT_EQ(std::u16string(value.getString()), u"two");
    value.setString8("three", false);
    EXPECT_FALSE(value.isWideText());
    EXPECT_STREQ(value.getString8(), "three");

    static const char borrowed[] = "four";
    value.setString8(borrowed, true);
    // Pointer equality shows that the earlier owned text was replaced by the borrowed one, not
    // overwritten with its characters.
    EXPECT_EQ(value.getString8(), borrowed);
    // A null text is accepted and reads back as null, not as an empty string.
    value.setString8(nullptr, false);
    EXPECT_EQ(value.getString8(), nullptr);
}

TEST(FAttributeValue, CopiesBorrowTheSamePointerButOwnTheirOwnText)
{
    static const char borrowed[] = "shared";
    FAttributeValue source;
    source.setString8(borrowed, true);
    // Copying a borrowing value copies the pointer, so the caller's text has to outlive the copy
    // as well as the source.
    FAttributeValue borrower(source);
    EXPECT_EQ(borrower.getFlags(), source.getFlags());
    EXPECT_EQ(borrower.getString8(), borrowed);

    FAttributeValue owner;
    owner.setString16(u"mine", false);
    FAttributeValue copy(owner);
    EXPECT_EQ(copy.getFlags(), owner.getFlags());
    // Two owners need two buffers; otherwise changing the source below would change the copy, and
    // both would free the same memory.
    EXPECT_NE(copy.getString(), owner.getString());
    owner.setString16(u"changed", false);
    EXPECT_EQ(std::u16string(copy.getString()), u"mine");
}

TEST(FAttributeValue, CopiesOfObjectsFollowTheirOwnership)
{
    auto* object = new CmUID(1, 2, 3, 4);
    {
        FAttributeValue shared;
        shared.setObject(object, FAttributeValue::kShared);
        // The count goes from 1 to 2 with the shared store and to 3 with the copy, then falls back
        // to 1 when both values end.
        EXPECT_EQ(object->getRefCount(), 2);
        FAttributeValue copy(shared);
        EXPECT_EQ(copy.getObject(), object);
        EXPECT_EQ(object->getRefCount(), 3);
    }
    EXPECT_EQ(object->getRefCount(), 1);

    // Raises the count to 2, one reference for the test and one for the owning value to take over.
    object->retain();
    {
        FAttributeValue owned;
        owned.setObject(object, FAttributeValue::kOwned);
        FAttributeValue copy(owned);
        EXPECT_EQ(copy.getFlags(), FAttributeValue::kObject | FAttributeValue::kOwned);
        ASSERT_NE(copy.getObject(), nullptr);
        // An owned object is cloned, so the copy holds an equal but separate object and the
        // original's count stays at 2.
        EXPECT_NE(copy.getObject(), object);
        EXPECT_TRUE(copy.getObject()->isEqual(object));
        EXPECT_EQ(object->getRefCount(), 2);
    }
    EXPECT_EQ(object->getRefCount(), 1);
    object->release();
}

TEST(FAttributeValue, CopiesOfOwnedInterfacesDuplicateOrShare)
{
    auto* duplicable = new PlugThing(true);
    {
        FAttributeValue owned;
        owned.setUnknown(duplicable, FAttributeValue::kOwned);
        // The store left the count at 1 and this call makes it 2, which keeps the object alive for
        // the check after the scope.
        duplicable->addRef(); // the value took over a reference
        FAttributeValue copy(owned);
        ASSERT_NE(duplicable->copy, nullptr);
        // The copy holds the very object that duplicate() produced, and keeps it as owned.
        EXPECT_EQ(copy.getUnknown(), duplicable->copy);
        EXPECT_EQ(copy.getFlags(), FAttributeValue::kInterface | FAttributeValue::kOwned);
        EXPECT_EQ(duplicable->count, 2); // the answered interface was released again
    }
    EXPECT_EQ(duplicable->count, 1);
    duplicable->release();

    auto* plain = new PlugThing(false);
    {
        FAttributeValue owned;
        plain->addRef();
        owned.setUnknown(plain, FAttributeValue::kOwned);
        FAttributeValue copy(owned);
        EXPECT_EQ(copy.getUnknown(), plain);
        // Without IDuplicable the copy falls back to sharing: its flag changes from owned to
        // shared and it adds a reference, so the count is 1 + 1 + 1 = 3.
        EXPECT_EQ(copy.getFlags(), FAttributeValue::kInterface | FAttributeValue::kShared);
        EXPECT_EQ(plain->count, 3);
    }
    EXPECT_EQ(plain->count, 1);
    plain->release();
}

TEST(FAttributeValue, StoringTheSameObjectAgainChangesNothing)
{
    CmObject object;
    FAttributeValue value;
    value.setObject(&object, FAttributeValue::kShared);
    EXPECT_EQ(object.getRefCount(), 2);
    // Storing the held object a second time must neither add a reference nor release the one
    // already held.
    value.setObject(&object, FAttributeValue::kShared);
    EXPECT_EQ(object.getRefCount(), 2);
    value.setObject(nullptr, 0);
    EXPECT_EQ(object.getRefCount(), 1);
    EXPECT_EQ(value.getObject(), nullptr);
}

TEST(FAttributeValue, StringObjectsReadAsText)
{
    auto* string = new CmString(u"12");
    FAttributeValue value;
    // The value takes over the reference from new, so the test does not release the string.
    value.setObject(string, FAttributeValue::kOwned);
    // A string object counts as text for the getters although its kind is object; width, parsing
    // and conversion all work through it.
    EXPECT_TRUE(value.isWideText());
    EXPECT_EQ(value.getInt(), 12);
    EXPECT_STREQ(value.getString8(), "12");

    // Replaces the string object, and a raw pointer has no text form, so the text getters answer
    // null and false.
    value.setPointer(&value);
    EXPECT_EQ(value.getPointer(), &value);
    EXPECT_EQ(value.getString(), nullptr);
    EXPECT_FALSE(value.isWideText());
    value.setInt(1);
    EXPECT_EQ(value.getPointer(), nullptr);
}

// ---------------------------------------------------------------------------
// Binary form

namespace
{

// Writes the value, then reads it into `back` from the start.
bool roundTrip(FAttributeValue& value, FAttributeValue& back)
{
    FMemoryStream stream;
    {
        // The writing archive is closed by the end of this scope before the stream is rewound and
        // read.
        FNewArchive archive(&stream, true);
        if (!value.writeBinary(archive)) return false;
    }
    stream.rewind();
    FNewArchive archive(&stream, false);
    // Also demands that reading ends exactly at the end of the stream, so leftover bytes count as
    // a failure.
    return back.readBinary(archive) && stream.tell() == stream.getSize();
}

} // namespace

TEST(FAttributeValue, NumbersAndTextRoundTrip)
{
    // `back` starts without entry bits, so the 64 it shows later can only have come from the
    // stream.
    FAttributeValue value(1), back;
    // Too large for 32 bits, so a shortened integer would be noticed.
    value.setInt(-1234567890123LL);
    ASSERT_TRUE(roundTrip(value, back));
    EXPECT_EQ(back.getFlags(), 64 | 1);
    EXPECT_EQ(back.getInt(), -1234567890123LL);

    // 0.125 is a power of two and exact in binary, which allows comparing with equality.
    value.setFloat(0.125);
    ASSERT_TRUE(roundTrip(value, back));
    EXPECT_EQ(back.getFloat(), 0.125);

    value.setString16(u"wide \u00e9", false);
    ASSERT_TRUE(roundTrip(value, back));
    EXPECT_EQ(back.getFlags(), 64 | 8 | 1024);
    EXPECT_TRUE(back.isWideText());
    EXPECT_EQ(std::u16string(back.getString()), u"wide \u00e9");

    value.setString8("narrow", false);
    ASSERT_TRUE(roundTrip(value, back));
    EXPECT_STREQ(back.getString8(), "narrow");
}

TEST(FAttributeValue, ObjectsRoundTripAndAreHeldByTheValueRead)
{
    auto* object = new CmUID(1, 2, 3, 4);
    // Ownership 0 and shared are both written as the object itself; `value` ends with each pass
    // and leaves the original's count at 1.
    for (uint16 ownership : {uint16(0), uint16(FAttributeValue::kShared)})
    {
        FAttributeValue value, back;
        value.setObject(object, ownership);
        ASSERT_TRUE(roundTrip(value, back));
        ASSERT_NE(back.getObject(), nullptr);
        EXPECT_NE(back.getObject(), object);
        EXPECT_TRUE(back.getObject()->isEqual(object));
        // The object read has exactly one holder, the value.
        EXPECT_EQ(back.getObject()->getRefCount(), 1);
        // The value read must carry an ownership bit even if the written one had none, or nobody
        // would release the new object.
        EXPECT_NE(back.getFlags() & FAttributeValue::kOwnershipMask, 0);
    }
    object->release();
}

TEST(FAttributeValue, WhatCannotBeWrittenAnswersFalseAfterTheFlags)
{
    static const char borrowed[] = "b";
    FAttributeValue text, none(1), pointer;
    text.setString8(borrowed, true);
    pointer.setPointer(&pointer);
    for (FAttributeValue* value : {&text, &none, &pointer})
    {
        FMemoryStream stream;
        FNewArchive archive(&stream, true);
        EXPECT_FALSE(value->writeBinary(archive));
        // The flags word goes out before the content is examined, so a failed write still leaves
        // its 2 bytes in the stream.
        ASSERT_EQ(stream.getSize(), 2);
        stream.rewind();
        uint16 flags = 0;
        stream.readInt16u(flags);
        EXPECT_EQ(flags, value->getFlags());
    }

    // An interface whose object cannot store its state is not written either.
    auto* plug = new PlugThing(false);
    {
        FAttributeValue value;
        value.setUnknown(plug, FAttributeValue::kShared);
        FMemoryStream stream;
        FNewArchive archive(&stream, true);
        EXPECT_FALSE(value.writeBinary(archive));
        EXPECT_EQ(stream.getSize(), 2);
    }
    // The failed attempt to store the object must not leave a reference behind.
    EXPECT_EQ(plug->count, 1);
    plug->release();

    // Reading such flags back gives false too.
    FMemoryStream stream;
    stream.writeInt16u(FAttributeValue::kPointer);
    stream.rewind();
    FNewArchive archive(&stream, false);
    FAttributeValue back;
    EXPECT_FALSE(back.readBinary(archive));
    EXPECT_EQ(back.getPointer(), nullptr);
}

TEST(FAttributeValue, ReadingTextNeverBorrowsTheStringRead)
{
    // A flags word claiming borrowed text followed by a string record.
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        // Builds by hand a record that the value itself does not write, since writing borrowed
        // text fails.
        stream.writeInt16u(FAttributeValue::kText | FAttributeValue::kShared);
        auto* string = new CmString("read");
        archive.writeObject(string, false);
        string->release();
    }
    stream.rewind();
    FNewArchive archive(&stream, false);
    FAttributeValue back;
    EXPECT_TRUE(back.readBinary(archive));
    // The shared bit from the stream is dropped and the text copied; a borrowed pointer would
    // depend on the string object that was read.
    EXPECT_EQ(back.getFlags(), FAttributeValue::kText);
    EXPECT_STREQ(back.getString8(), "read");
}

TEST(FAttributeValue, ShortNumbersFailToRead)
{
    FMemoryStream stream;
    stream.writeInt16u(FAttributeValue::kInteger);
    // Puts 4 bytes where a 64-bit integer is expected, so the read runs out of data.
    stream.writeInt32(1);
    stream.rewind();
    FNewArchive archive(&stream, false);
    FAttributeValue back;
    EXPECT_FALSE(back.readBinary(archive));
}

// ---------------------------------------------------------------------------
// Keyed values

TEST(FStringIDAttribute, KeysCompareExactly)
{
    // `a` and `b` differ in their entry argument alone, which equality and order ignore.
    FStringIDAttribute a("Key"), b("Key", 1), c("key"), d("Key2");
    EXPECT_TRUE(a.isEqual(&b));
    EXPECT_FALSE(a.isEqual(&c));
    EXPECT_FALSE(a.isEqual(&d));
    EXPECT_EQ(a.compare(&b), 0);
    EXPECT_EQ(a.compare(&c), -1); // 'K' before 'k'
    EXPECT_EQ(d.compare(&a), 1);

    FAttributeValue plain;
    EXPECT_FALSE(a.isEqual(&plain));
}

TEST(FStringIDAttribute, CloneAndBinaryFormKeepKeyAndValue)
{
    FStringIDAttribute entry("volume", 1);
    entry.setFloat(0.5);
    CmObject* clone = entry.clone();
    ASSERT_NE(clone, nullptr);
    // Checked before the static_cast below, which does no checking of its own.
    ASSERT_TRUE(clone->isTypeOf("FStringIDAttribute"));
    auto* copy = static_cast<FStringIDAttribute*>(clone);
    // Equality covers the key alone, so the number and flags need their own checks.
    EXPECT_TRUE(copy->isEqual(&entry));
    EXPECT_EQ(copy->getFloat(), 0.5);
    EXPECT_EQ(copy->getFlags(), entry.getFlags());
    clone->release();

    FStringIDAttribute back;
    // The helper takes plain value references, so the key survives only because writing and
    // reading dispatch to the keyed class.
    ASSERT_TRUE(roundTrip(entry, back));
    EXPECT_TRUE(back.getKey() == "volume");
    EXPECT_EQ(back.getFloat(), 0.5);
}

TEST(FIntIDAttribute, IdsOrderAsUnsignedNumbers)
{
    // 2147483648 has the top bit set; compared as a signed 32-bit number it would be negative and
    // sort before 1.
    FIntIDAttribute high(2147483648u), low(1), same(1, 2);
    EXPECT_EQ(low.compare(&high), -1);
    EXPECT_EQ(high.compare(&low), 1);
    EXPECT_EQ(low.compare(&same), 0);
    EXPECT_TRUE(low.isEqual(&same));
    EXPECT_FALSE(low.isEqual(&high));

    CmOrderedArray array;
    array.ownership = 1;
    // Added from largest to smallest, the ids come out ascending. Signed comparison would give
    // 2147483648, 0xFFFFFFFF, 1 instead.
    array.add(new FIntIDAttribute(0xFFFFFFFFu));
    array.add(new FIntIDAttribute(2147483648u));
    array.add(new FIntIDAttribute(1));
    EXPECT_EQ(static_cast<FIntIDAttribute*>(array.at(0))->getId(), 1u);
    EXPECT_EQ(static_cast<FIntIDAttribute*>(array.at(1))->getId(), 2147483648u);
    EXPECT_EQ(static_cast<FIntIDAttribute*>(array.at(2))->getId(), 0xFFFFFFFFu);
}

TEST(FIntIDAttribute, CloneAndBinaryFormKeepIdAndValue)
{
    FIntIDAttribute entry(0x6C727443, 2); // 'Ctrl'
    entry.setString8("on", false);
    CmObject* clone = entry.clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(static_cast<FIntIDAttribute*>(clone)->getId(), 0x6C727443u);
    // 128 comes from entry argument 2 and 8 from the text; the wide bit is absent because "on" is
    // narrow.
    EXPECT_EQ(static_cast<FIntIDAttribute*>(clone)->getFlags(), 128 | 8);
    clone->release();

    FIntIDAttribute back;
    ASSERT_TRUE(roundTrip(entry, back));
    EXPECT_EQ(back.getId(), 0x6C727443u);
    EXPECT_STREQ(back.getString8(), "on");

    // An instance made through the class record starts with id 0 and no flags, ready to be filled
    // by readBinary.
    CmObject* made = FIntIDAttribute::classRecord.createInstance();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<FIntIDAttribute*>(made)->getId(), 0u);
    EXPECT_EQ(static_cast<FIntIDAttribute*>(made)->getFlags(), 0);
    made->release();
}
