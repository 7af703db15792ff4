/*
 * Checks FMessage, a named set of keyed values, as a C++ object, through the IMessage2 table that
 * a plug-in sees, and in its binary form. Values are stored by key and read by type, and a mode
 * given with each object decides who releases it. Tracked counts its living instances, and the
 * fixture expects none after a test, so a test must give up the references it still holds. The
 * write and read helpers run a message through an archive over a memory stream, while small
 * failing classes provoke the archive's error codes.
 */
#include "base/messages/fmessage.h"

#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "base/values/fattributevalue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

using namespace Veltraxon;

namespace
{

// The size of one pointer leaves room for the operation table and nothing else. A data member
// would change the layout that callers were built against.
static_assert(std::is_abstract_v<IMessage> && sizeof(IMessage) == sizeof(void*), "interfaces hold no data");
static_assert(std::is_abstract_v<IMessage2> && sizeof(IMessage2) == sizeof(void*), "interfaces hold no data");

// The operation-table slot of a virtual function (Itanium C++ ABI: a pointer to
// a virtual member holds 1 + the byte offset of its slot).
template <class Member>
std::ptrdiff_t messageSlotOf(Member member)
{
    // Mirrors how this ABI stores a pointer to a member function: two words, of which the first
    // describes the slot. The size check below stops the build where the layout is a different
    // size.
    struct
    {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    } representation;
    static_assert(sizeof(member) == sizeof(representation));
    std::memcpy(&representation, &member, sizeof(representation));
    // With 8-byte pointers slot 3 is stored as 1 + 3 * 8 = 25, and (25 - 1) / 8 gives 3 again.
    return static_cast<std::ptrdiff_t>((representation.pointer - 1) / sizeof(void*));
}

#if defined(__x86_64__)
// Limited to x86-64 because some other processors keep the mark for a virtual function in the
// second word, which would make the arithmetic above wrong. A plug-in calls by slot number, so
// moving a function would send its calls to another one.
TEST(FMessageInterfaces, IMessage2KeepsThePublishedSlotOrder)
{
    EXPECT_EQ(messageSlotOf(&IMessage2::queryInterface), 0);
    EXPECT_EQ(messageSlotOf(&IMessage2::addRef), 1);
    EXPECT_EQ(messageSlotOf(&IMessage2::release), 2);
    EXPECT_EQ(messageSlotOf(&IMessage2::isMessage), 3);
    EXPECT_EQ(messageSlotOf(&IMessage2::getName), 4);
    EXPECT_EQ(messageSlotOf(&IMessage2::setName), 5);
    EXPECT_EQ(messageSlotOf(&IMessage2::setInt), 6);
    EXPECT_EQ(messageSlotOf(&IMessage2::getInt), 7);
    EXPECT_EQ(messageSlotOf(&IMessage2::setFloat), 8);
    EXPECT_EQ(messageSlotOf(&IMessage2::getFloat), 9);
    EXPECT_EQ(messageSlotOf(&IMessage2::setString8), 10);
    EXPECT_EQ(messageSlotOf(&IMessage2::getString8), 11);
    EXPECT_EQ(messageSlotOf(&IMessage2::setUnknown), 12);
    EXPECT_EQ(messageSlotOf(&IMessage2::getUnknown), 13);
    EXPECT_EQ(messageSlotOf(&IMessage2::setString16), 14);
    EXPECT_EQ(messageSlotOf(&IMessage2::getString16), 15);
    EXPECT_EQ(messageSlotOf(&IMessage2::setString16Entry2), 16);
    EXPECT_EQ(messageSlotOf(&IMessage2::getString16Entry2), 17);
}
#endif

// Counts living instances, to see who releases what.
class Tracked : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(Tracked, CmObject)
    Tracked() { ++alive; }
    // Copies have to be counted as well, since the destructor takes one off for each instance,
    // cloned or not.
    Tracked(const Tracked& other) : CmObject(other) { ++alive; }
    ~Tracked() override { --alive; }
    static inline int alive = 0;
};

// Its class record has no create function, so reading one fails with -98.
class Unmakeable : public CmObject
{
    CM_DECLARE_ABSTRACT_CLASS(Unmakeable, CmObject)
    CmObject* clone() const override { return new Unmakeable(*this); }
};
CM_IMPLEMENT_ABSTRACT_CLASS(Unmakeable, CmObject, 0);

// Writes nothing of its own and refuses to be read back (-97), or to be written (-98).
class Unreadable : public CmObject
{
    CM_DECLARE_CLASS(Unreadable, CmObject)
    bool readBinary(FArchive&) override { return false; }
    bool writeBinary(FArchive&) override { return !failWrite; }
    // Off by default, so that the class can be written and then fail on reading. The test of
    // failed writing turns it on.
    bool failWrite = false;
};
CM_IMPLEMENT_CLASS(Unreadable, CmObject, 0);

// A memory stream that can no longer be trusted once a read comes up short, so
// that an archive over it reports the stream's failure.
class StrictStream : public FMemoryStream
{
public:
    StrictStream(void* memory, int32 length) : FMemoryStream(memory, length) {}
    int64 readRaw(void* buffer, int64 count) override
    {
        const int64 got = FMemoryStream::readRaw(buffer, count);
        // A negative result from a failed read also counts as short. The flag is not cleared
        // again, so the stream stays invalid even after a rewind.
        if (got < count) broken = true;
        return got;
    }
    bool isValid() const override { return !broken && FMemoryStream::isValid(); }
    bool broken = false;
};

class FMessageTest : public ::testing::Test
{
protected:
    // Starts from zero so that an instance left over from one test does not make the next one fail
    // too.
    void SetUp() override { Tracked::alive = 0; }
    void TearDown() override { EXPECT_EQ(Tracked::alive, 0); }

    static bool write(FMessage& message, FMemoryStream& stream)
    {
        FNewArchive archive(&stream, true);
        return message.writeBinary(archive);
    }
    static bool read(FMessage& message, FMemoryStream& stream)
    {
        // Writing leaves the position at the end of the data, so the stream has to go back before
        // it can be read.
        stream.rewind();
        FNewArchive archive(&stream, false);
        return message.readBinary(archive);
    }
};

TEST_F(FMessageTest, NameIsComparedExactly)
{
    FMessage message("Update");
    EXPECT_TRUE(message.isMessage("Update"));
    // Case, a shorter name and a longer name each make the comparison fail, and so does null.
    EXPECT_FALSE(message.isMessage("update"));
    EXPECT_FALSE(message.isMessage("Upd"));
    EXPECT_FALSE(message.isMessage("Updates"));
    EXPECT_FALSE(message.isMessage(nullptr));
    EXPECT_EQ(message.setName("Other"), kResultOk);
    EXPECT_STREQ(message.getName(), "Other");

    FMessage unnamed;
    ASSERT_NE(unnamed.getName(), nullptr);
    EXPECT_STREQ(unnamed.getName(), "");
    EXPECT_TRUE(unnamed.isMessage(""));
    // A null name is stored as empty text, so getName still answers a usable pointer.
    EXPECT_STREQ(FMessage(nullptr).getName(), "");
}

TEST_F(FMessageTest, GetIntAndGetFloatReportMissingKeysAndParseText)
{
    FMessage message("m");
    // The variables start with other values to show that a missing key sets them to zero as well
    // as answering kResultFalse.
    int64 number = 99;
    EXPECT_EQ(message.getInt("missing", number), kResultFalse);
    EXPECT_EQ(number, 0);
    double real = 9.5;
    EXPECT_EQ(message.getFloat("missing", real), kResultFalse);
    EXPECT_EQ(real, 0.0);

    message.setString8("text", "42");
    // The value stays text. It is parsed when a number is asked for, from either character width.
    EXPECT_EQ(message.getInt("text", number), kResultOk);
    EXPECT_EQ(number, 42);
    message.setString16("wide", u"-17");
    EXPECT_EQ(message.getInt("wide"), -17);
    message.setString8("real", "2.5");
    EXPECT_EQ(message.getFloat("real", real), kResultOk);
    EXPECT_EQ(real, 2.5);

    // Numbers of the other kind are not converted; the key still exists.
    message.setFloat("f", 3.75);
    EXPECT_EQ(message.getInt("f", number), kResultOk);
    // The stored 3.75 reads as 0, not 3, while the result is still kResultOk because the key
    // exists. A caller cannot tell this from a stored zero.
    EXPECT_EQ(number, 0);
    message.setInt("i", 7);
    EXPECT_EQ(message.getFloat("i", real), kResultOk);
    EXPECT_EQ(real, 0.0);
    EXPECT_EQ(message.getInt("i"), 7);
    EXPECT_EQ(message.getFloat("f"), 3.75);
    // The form without an output variable has no way to report a missing key, so it answers zero
    // for that as well.
    EXPECT_EQ(message.getInt("missing"), 0);
    EXPECT_EQ(message.getFloat("missing"), 0.0);
}

TEST_F(FMessageTest, TextIsCopiedAndConvertedToTheAskedWidth)
{
    FMessage message("m");
    char8 buffer[] = "hello";
    message.setString8("a", buffer);
    // Changing the caller's buffer after the call shows that the message kept a copy.
    buffer[0] = 'J';
    EXPECT_STREQ(message.getString8("a"), "hello");
    const char16* wide = message.getString16("a");
    ASSERT_NE(wide, nullptr);
    // Wrapped in a string because the text macro of the test library does not take char16
    // pointers, and comparing the pointers would not compare the text.
    EXPECT_EQ(std::u16string(wide), u"hello");

    message.setString16("b", u"wide");
    EXPECT_STREQ(message.getString8("b"), "wide");
    EXPECT_EQ(std::u16string(message.getString16Entry2("b")), u"wide");

    message.setInt("n", 1);
    // Numbers are not turned into text: the answer is null, the same as for a missing key.
    EXPECT_EQ(message.getString8("n"), nullptr);
    EXPECT_EQ(message.getString16("missing"), nullptr);
}

TEST_F(FMessageTest, NullKeysAreRefused)
{
    FMessage message("m");
    EXPECT_EQ(message.setInt(nullptr, 1), kResultFalse);
    EXPECT_EQ(message.setFloat(nullptr, 1), kResultFalse);
    EXPECT_EQ(message.setString8(nullptr, "x"), kResultFalse);
    EXPECT_EQ(message.setString16(nullptr, u"x"), kResultFalse);
    EXPECT_EQ(message.setUnknown(nullptr, nullptr), kResultFalse);
    EXPECT_FALSE(message.setObject(nullptr, nullptr, 0));
    EXPECT_FALSE(message.hasAttribute(nullptr));
    EXPECT_FALSE(message.removeAttribute(nullptr));
    EXPECT_EQ(message.getString8(nullptr), nullptr);
}

TEST_F(FMessageTest, HasAndRemoveAttribute)
{
    FMessage message("m");
    EXPECT_FALSE(message.hasAttribute("a"));
    EXPECT_FALSE(message.removeAttribute("a"));
    message.setInt("a", 1);
    message.setInt("b", 2);
    EXPECT_TRUE(message.hasAttribute("a"));
    EXPECT_TRUE(message.removeAttribute("a"));
    EXPECT_FALSE(message.hasAttribute("a"));
    EXPECT_TRUE(message.hasAttribute("b"));
    // A key holds one value: setting again replaces it.
    message.setString8("b", "x");
    EXPECT_STREQ(message.getString8("b"), "x");
}

TEST_F(FMessageTest, SetUnknownHoldsAReferenceUntilReplacedOrDestroyed)
{
    auto* first = new Tracked;
    auto* second = new Tracked;
    {
        FMessage message("m");
        EXPECT_EQ(message.setUnknown("u", first), kResultOk);
        // One reference is the test's and one the message's. Replacing the value or destroying the
        // message gives the second one back.
        EXPECT_EQ(first->getRefCount(), 2);
        EXPECT_EQ(message.getUnknown("u"), static_cast<FUnknown*>(first));
        EXPECT_EQ(message.getObject("u"), first);
        EXPECT_EQ(first->getRefCount(), 2); // getters add nothing
        message.setUnknown("u", second);
        EXPECT_EQ(first->getRefCount(), 1);
        EXPECT_EQ(second->getRefCount(), 2);
    }
    EXPECT_EQ(second->getRefCount(), 1);
    first->releaseRef();
    second->releaseRef();
}

TEST_F(FMessageTest, ObjectModesDecideWhoReleases)
{
    auto* plain = new Tracked;
    auto* owned = new Tracked;
    auto* shared = new Tracked;
    {
        FMessage message("m");
        // Mode 0 stores a bare pointer and leaves the count alone, mode 1 takes over the caller's
        // reference, and mode 2 adds a reference of its own.
        EXPECT_TRUE(message.setObject("plain", plain, 0));
        EXPECT_TRUE(message.setObject("owned", owned, 1));
        EXPECT_TRUE(message.setObject("shared", shared, 2));
        EXPECT_EQ(plain->getRefCount(), 1);
        EXPECT_EQ(owned->getRefCount(), 1);
        EXPECT_EQ(shared->getRefCount(), 2);
        EXPECT_EQ(message.getObject("owned"), owned);
        EXPECT_EQ(message.getUnknown("shared"), static_cast<FUnknown*>(shared));
        message.setInt("n", 3);
        EXPECT_EQ(message.getObject("n"), nullptr);
        EXPECT_EQ(message.getUnknown("n"), nullptr);
        // A null object removes the key.
        EXPECT_TRUE(message.setObject("plain", nullptr, 0));
        EXPECT_FALSE(message.hasAttribute("plain"));
        // Removing the key of the bare pointer did not destroy its object, so all three are still
        // alive.
        EXPECT_EQ(Tracked::alive, 3);
    }
    EXPECT_EQ(Tracked::alive, 2); // the owned one went with the message
    EXPECT_EQ(shared->getRefCount(), 1);
    // Only these two are released here. The owned object was destroyed with the message, so its
    // pointer must not be used any more.
    plain->releaseRef();
    shared->releaseRef();
}

TEST_F(FMessageTest, SetValueCopiesAValueWithItsEntryFlags)
{
    FMessage message("m");
    // A value built with 1 is transient: it works like others in memory but is left out of the
    // binary form.
    FAttributeValue transient(1);
    transient.setInt(5);
    EXPECT_TRUE(message.setValue("t", transient));
    EXPECT_EQ(message.getInt("t"), 5);

    int marker = 0;
    FAttributeValue pointer;
    pointer.setPointer(&marker);
    EXPECT_TRUE(message.setValue("p", pointer));
    EXPECT_EQ(message.getPointer("p"), &marker);
    EXPECT_EQ(message.getPointer("t"), nullptr);

    FAttributeValue text;
    text.setString16(u"copied", true); // borrowed: the message still keeps its own copy
    EXPECT_TRUE(message.setValue("s", text));
    EXPECT_NE(message.getString16("s"), text.getString());
    EXPECT_EQ(std::u16string(message.getString16("s")), u"copied");

    {
        FAttributeValue owned;
        owned.setObject(new Tracked, FAttributeValue::kOwned);
        EXPECT_TRUE(message.setValue("o", owned));
        // An owned object cannot have two owners, so the message holds a clone: one instance
        // belongs to the local value and one to the message.
        EXPECT_EQ(Tracked::alive, 2);
        EXPECT_NE(message.getObject("o"), owned.getObject());
    }
    EXPECT_EQ(Tracked::alive, 1);
    auto* shared = new Tracked;
    {
        FAttributeValue value;
        value.setObject(shared, FAttributeValue::kShared);
        EXPECT_TRUE(message.setValue("o", value)); // replaces the owned clone
        // Replacing the value destroyed the clone, so only the shared object is left.
        EXPECT_EQ(Tracked::alive, 1);
        // The three references belong to the test, the local value and the message. The local
        // value gives its one back at the end of the block.
        EXPECT_EQ(shared->getRefCount(), 3);
    }
    EXPECT_EQ(shared->getRefCount(), 2);
    message.removeAttribute("o");
    EXPECT_EQ(shared->getRefCount(), 1);
    shared->releaseRef();
}

TEST_F(FMessageTest, CloneCopiesNameAndEveryValue)
{
    auto* shared = new Tracked;
    FMessage original("Copy me");
    original.setInt("i", 1);
    original.setString8("s", "text");
    original.setObject("owned", new Tracked, 1);
    original.setObject("shared", shared, 2);

    auto* copy = static_cast<FMessage*>(original.clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->className(), "FMessage");
    EXPECT_TRUE(copy->isMessage("Copy me"));
    EXPECT_EQ(copy->getInt("i"), 1);
    EXPECT_STREQ(copy->getString8("s"), "text");
    EXPECT_NE(copy->getObject("owned"), original.getObject("owned"));
    // The three instances are the shared object, the owned one and the clone of the owned one. The
    // shared object gains a reference instead of a copy.
    EXPECT_EQ(Tracked::alive, 3);
    EXPECT_EQ(copy->getObject("shared"), shared);
    EXPECT_EQ(shared->getRefCount(), 3);

    copy->setInt("i", 2);
    copy->setString8("s", "changed");
    EXPECT_EQ(original.getInt("i"), 1);
    EXPECT_STREQ(original.getString8("s"), "text");
    copy->releaseRef();
    // The copy took its own clone with it and gave back its reference to the shared object,
    // leaving the original as it was.
    EXPECT_EQ(Tracked::alive, 2);
    EXPECT_EQ(shared->getRefCount(), 2);
    // The message gives up its reference first, so the release below destroys the object. The
    // owned one goes with the message at the end of the body, before TearDown counts.
    original.removeAttribute("shared");
    shared->releaseRef();
}

TEST_F(FMessageTest, QueryInterfaceHandsOutTheMessagePartWithAReference)
{
    FMessage message("m");
    for (const FUID* iid : {&IMessage::iid, &IMessage2::iid})
    {
        void* obj = nullptr;
        EXPECT_EQ(message.queryInterface(*iid, &obj), kResultOk);
        // Both interface ids answer the same IMessage2 pointer, which is why the cast of the void
        // pointer below is valid for either.
        EXPECT_EQ(obj, static_cast<IMessage2*>(&message));
        EXPECT_EQ(message.getRefCount(), 2);
        static_cast<IMessage2*>(obj)->release();
    }
    void* obj = nullptr;
    EXPECT_EQ(message.queryInterface(FUnknown::iid, &obj), kResultOk);
    // FUnknown can be reached through CmObject and through IMessage2, at different addresses. The
    // answer has to be the one by way of CmObject, so that an object has a single identity.
    EXPECT_EQ(obj, static_cast<FUnknown*>(static_cast<CmObject*>(&message)));
    static_cast<FUnknown*>(obj)->release();
    EXPECT_EQ(message.queryInterface(CmObject::iid, &obj), kResultOk);
    // This query adds no reference, unlike those above: the count is 1 again at the end without a
    // release for it.
    EXPECT_EQ(obj, static_cast<CmObject*>(&message));
    const FUID other = FUID::fromHex("00112233445566778899AABBCCDDEEFF");
    EXPECT_EQ(message.queryInterface(other, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(message.getRefCount(), 1);
    // Starting from the interface pointer, the cast finds its way back to the start of the whole
    // object.
    EXPECT_EQ(CmObject::castFromUnknown(static_cast<IMessage2*>(&message), "FMessage"), &message);
}

// A plug-in sees the same values through its table, both 16-bit entries included.
TEST_F(FMessageTest, PlugInTableForwardsToTheMessage)
{
    FMessage message("m");
    IMessage2* plug = &message;
    EXPECT_EQ(plug->setName("Plugged"), kResultOk);
    EXPECT_TRUE(plug->isMessage("Plugged"));
    EXPECT_EQ(plug->setInt("i", 12), kResultOk);
    int64 number = 0;
    EXPECT_EQ(plug->getInt("i", number), kResultOk);
    EXPECT_EQ(number, 12);
    EXPECT_EQ(plug->setFloat("f", 0.5), kResultOk);
    double real = 0;
    EXPECT_EQ(plug->getFloat("f", real), kResultOk);
    EXPECT_EQ(real, 0.5);
    // Text stored through one 16-bit entry is read through the other, which shows that both pairs
    // reach the same value.
    EXPECT_EQ(plug->setString16Entry2("w", u"second"), kResultOk);
    EXPECT_EQ(std::u16string(plug->getString16("w")), u"second");
    EXPECT_EQ(plug->setString16("w", u"first"), kResultOk);
    EXPECT_EQ(std::u16string(plug->getString16Entry2("w")), u"first");
    EXPECT_EQ(plug->setString8("s", "eight"), kResultOk);
    EXPECT_STREQ(message.getString8("s"), "eight");
}

TEST_F(FMessageTest, BinaryFormLeavesOutTransientValuesAndPointers)
{
    FMessage message("Persist");
    message.setInt("i", -5);
    message.setFloat("f", 1.25);
    message.setString8("s8", "eight");
    message.setString16("s16", u"sixteen");
    // Mode 1 hands the new string over to the message, so it is not released here.
    message.setObject("o", new CmString("object"), 1);
    FAttributeValue transient(1);
    transient.setInt(9);
    message.setValue("transient", transient);
    int marker = 0;
    FAttributeValue pointer;
    pointer.setPointer(&marker);
    message.setValue("pointer", pointer);

    FMemoryStream stream;
    ASSERT_TRUE(write(message, stream));

    // The name record, then the count of the values written.
    stream.rewind();
    FString name;
    ASSERT_TRUE(name.readBinary(stream));
    EXPECT_EQ(name, "Persist");
    int32 count = 0;
    ASSERT_TRUE(stream.readInt32(count));
    // Seven values were set. The transient one and the pointer are not written, which leaves five,
    // and the count has to match or a reader would look for entries that are not there.
    EXPECT_EQ(count, 5);

    FMessage copy;
    // Set beforehand to show that reading a message with values discards the old ones.
    copy.setInt("stale", 1);
    ASSERT_TRUE(read(copy, stream));
    EXPECT_TRUE(copy.isMessage("Persist"));
    EXPECT_FALSE(copy.hasAttribute("stale"));
    EXPECT_FALSE(copy.hasAttribute("transient"));
    EXPECT_FALSE(copy.hasAttribute("pointer"));
    EXPECT_EQ(copy.getInt("i"), -5);
    EXPECT_EQ(copy.getFloat("f"), 1.25);
    EXPECT_STREQ(copy.getString8("s8"), "eight");
    EXPECT_EQ(std::u16string(copy.getString16("s16")), u"sixteen");
    CmObject* object = copy.getObject("o");
    ASSERT_NE(object, nullptr);
    // The type is confirmed first because the static cast below would not check it.
    ASSERT_TRUE(object->isA("CmString"));
    EXPECT_EQ(*static_cast<CmString*>(object), "object");
}

TEST_F(FMessageTest, MessageWithoutValuesWritesCountZeroAndReadingItKeepsValues)
{
    FMessage empty("Empty");
    FMemoryStream stream;
    ASSERT_TRUE(write(empty, stream));
    stream.rewind();
    FString name;
    ASSERT_TRUE(name.readBinary(stream));
    int32 count = -1;
    ASSERT_TRUE(stream.readInt32(count));
    EXPECT_EQ(count, 0);
    // Nothing follows the count when it is zero.
    EXPECT_EQ(stream.tell(), stream.getSize());

    FMessage target("Old");
    target.setInt("kept", 3);
    ASSERT_TRUE(read(target, stream));
    EXPECT_TRUE(target.isMessage("Empty"));
    // With a count of zero the name is replaced but the old values stay, unlike reading a message
    // that has values.
    EXPECT_EQ(target.getInt("kept"), 3);
}

TEST_F(FMessageTest, GetNameOfASixteenBitNameAnswersEightBitText)
{
    FMemoryStream stream;
    // Builds the binary form by hand, a name record and a zero count, because the message's own
    // constructor takes 8-bit text only.
    ASSERT_TRUE(FString::writeString(stream, ConstString(u"Wide name")));
    ASSERT_TRUE(stream.writeInt32(0));
    FMessage message;
    ASSERT_TRUE(read(message, stream));
    EXPECT_STREQ(message.getName(), "Wide name");
    EXPECT_TRUE(message.isMessage("Wide name"));
}

// An entry whose object cannot be made (-98) or read (-97) is dropped and
// reading goes on with the next one.
TEST_F(FMessageTest, ReadingSkipsEntriesWithRecoverableErrors)
{
    struct Case
    {
        const char* label;
        CmObject* object;
    };
    // Both objects are made before the first round. Each is handed to the message of its round
    // with mode 1 and destroyed with it.
    for (const Case& c : {Case{"unmakeable", new Unmakeable}, Case{"unreadable", new Unreadable}})
    {
        SCOPED_TRACE(c.label);
        FMessage message("m");
        message.setInt("a", 1);
        message.setObject("b", c.object, 1);
        message.setInt("c", 3);
        FMemoryStream stream;
        ASSERT_TRUE(write(message, stream));

        FMessage copy;
        stream.rewind();
        // The archive is made here and not in the helper, so that its error can be checked after
        // the read.
        FNewArchive archive(&stream, false);
        EXPECT_TRUE(copy.readBinary(archive));
        // A skipped entry also clears its error, so the caller sees a successful read.
        EXPECT_EQ(archive.getError(), 0);
        EXPECT_EQ(copy.getInt("a"), 1);
        EXPECT_FALSE(copy.hasAttribute("b"));
        // Finding the value behind the dropped entry shows that reading went on at the right place
        // in the stream.
        EXPECT_EQ(copy.getInt("c"), 3);
    }
}

TEST_F(FMessageTest, ReadingStopsAtOtherErrors)
{
    FMessage message("m");
    message.setInt("a", 1);
    message.setInt("b", 2);
    FMemoryStream full;
    ASSERT_TRUE(write(message, full));
    // The same bytes cut short inside the last entry.
    StrictStream cut(full.getData(), static_cast<int32>(full.getSize() - 3));
    FMessage copy;
    EXPECT_FALSE(read(copy, cut));
    // The first entry was complete before the cut, so it stays in the message although the read as
    // a whole failed.
    EXPECT_EQ(copy.getInt("a"), 1);
    EXPECT_FALSE(copy.hasAttribute("b"));
}

// The value count is data: a count beyond the entries present ends at the
// end of the data, not after the count's worth of failed reads.
TEST_F(FMessageTest, ReadingEndsWithTheDataWhateverTheCount)
{
    FMemoryStream empty;
    FMessage nameOnly("m");
    ASSERT_TRUE(write(nameOnly, empty));
    // A message without values ends in its 4-byte count. The messages below have the same name, so
    // their count lies at the same position.
    const int64 countAt = empty.getSize() - 4;

    // One more than the two entries present, far more, and the largest int32, with which a loop
    // that ran the count down would take very long.
    for (int32 count : {3, 1000, 0x7fffffff})
    {
        SCOPED_TRACE(count);
        FMessage message("m");
        message.setInt("a", 1);
        message.setInt("b", 2);
        FMemoryStream stream;
        ASSERT_TRUE(write(message, stream));
        // Overwrites only the count and leaves the two entries behind it as they were.
        stream.seek(countAt, 0);
        stream.writeInt32(count);
        FMessage copy;
        EXPECT_FALSE(read(copy, stream));
        EXPECT_EQ(copy.getInt("a"), 1);
        EXPECT_EQ(copy.getInt("b"), 2);
        EXPECT_EQ(stream.tell(), stream.getSize());
    }
}

TEST_F(FMessageTest, WritingStopsAtTheFirstValueThatFails)
{
    FMessage message("m");
    auto* failing = new Unreadable;
    failing->failWrite = true;
    message.setObject("a", failing, 1);
    message.setInt("b", 2);
    FMemoryStream stream;
    FNewArchive archive(&stream, true);
    // The archive stays in the test so that its error code can be read after the failure.
    EXPECT_FALSE(message.writeBinary(archive));
    EXPECT_EQ(archive.getError(), -98);
}

// A message that holds itself, directly or through another, would be written
// inside itself without end; the writer refuses it as the reader refuses a
// back-reference into a message it is reading.
TEST_F(FMessageTest, WritingAMessageThatHoldsItselfFails)
{
    for (bool throughAnother : {false, true})
    {
        SCOPED_TRACE(throughAnother ? "through another message" : "directly");
        auto* outer = new FMessage("outer");
        outer->setInt("before", 1);
        // In the direct case inner and outer are the same message, so the loop entry below points
        // from the message to itself.
        FMessage* inner = outer;
        if (throughAnother)
        {
            inner = new FMessage("inner");
            outer->setObject("inner", inner, 2);
            // Mode 2 added a reference, so giving up the creator's leaves outer as the only
            // holder, and releasing outer later destroys both.
            inner->releaseRef();
        }
        inner->setObject("loop", outer, 0); // a plain pointer, so nothing leaks
        FMemoryStream stream;
        {
            FNewArchive archive(&stream, true);
            EXPECT_FALSE(outer->writeBinary(archive));
            EXPECT_EQ(archive.getError(), FArchive::kBadData);
        }
        {
            // A new archive is needed because the first one has already recorded an error. This
            // pass enters through writeObject, which must refuse the loop as well.
            FNewArchive archive(&stream, true);
            EXPECT_FALSE(archive.writeObject(outer, false));
            EXPECT_EQ(archive.getError(), FArchive::kBadData);
        }
        inner->removeAttribute("loop");
        // Without the loop the same message writes again.
        FMemoryStream again;
        // Success here also shows that the refused attempts left nothing on the message that would
        // block a later write.
        EXPECT_TRUE(write(*outer, again));
        outer->releaseRef();
    }
}

} // namespace
