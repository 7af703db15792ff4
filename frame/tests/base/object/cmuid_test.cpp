/*
 * Checks two objects: an identifier that can be stored as hexadecimal text, and a wrapper that
 * passes interface queries to the object it holds. Identifiers travel through a binary archive and
 * through an attribute set, and the two readers differ in strictness: the binary one takes what
 * digits it finds, the attribute one wants the full length. The wrapper stores its delegate as a
 * class identifier plus a state block, and on restore asks the current component layer to make the
 * object again. PlugObject and FakeComponentLayer play the delegate and the layer.
 */
#include "base/object/cmuid.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

using namespace Veltraxon;

namespace
{

static_assert(std::is_abstract_v<IStorable> && sizeof(IStorable) == sizeof(void*), "interfaces hold no data");
static_assert(std::is_abstract_v<IDuplicable> && sizeof(IDuplicable) == sizeof(void*),
              "interfaces hold no data");

// Gives an identifier as its sixteen bytes in order, so the checks do not depend on how FUID keeps
// them internally.
std::vector<uint8> bytesOf(const FUID& id)
{
    TUID raw;
    id.toBytes(raw);
    return std::vector<uint8>(raw, raw + 16);
}

// A stream holding one string record, positioned at the start.
void writeRecord(FMemoryStream& stream, const char* text)
{
    FString(text).writeBinary(stream);
    // Writing leaves the position at the end, and the reader starts where the stream stands.
    stream.rewind();
}

// A plug-in object that is no framework object: its own count, IStorable, and
// a class identifier of its own.
class PlugObject : public IStorable
{
public:
    explicit PlugObject(const FUID& classId, bool canStore = true) : classId(classId), canStore(canStore) {}

    tresult queryInterface(const TUID iid, void** obj) override
    {
        // storable is read at each query, so a test can make the same object stop answering
        // IStorable after it has been wrapped.
        if (iidEqual(iid, FUnknown::iid) || (storable && iidEqual(iid, IStorable::iid)))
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
            return 0;
        }
        return static_cast<uint32>(count);
    }

    tresult getClassUID(TUID out) override
    {
        // Refusing leaves out untouched, so the caller must look at the result before using the
        // bytes.
        if (!hasClass) return kResultFalse;
        classId.toBytes(out);
        return kResultOk;
    }
    tresult storeState(IAttributes* attributes) override
    {
        ++storeCalls;
        return canStore && attributes ? kResultOk : kResultFalse;
    }
    tresult restoreState(IAttributes* attributes) override
    {
        ++restoreCalls;
        return attributes ? kResultOk : kResultFalse;
    }

    int32 count = 1;
    FUID classId;
    bool canStore;
    bool storable = true;
    bool hasClass = true;
    int32 storeCalls = 0;
    int32 restoreCalls = 0;

private:
    // Private, so the object has to be made with new and end through release(); a local PlugObject
    // would not compile.
    virtual ~PlugObject() = default;
};

const FUID kPlugClass = FUID::fromHex("00112233445566778899AABBCCDDEEFF");

// Makes PlugObjects of kPlugClass and counts module instances.
class FakeComponentLayer : public CmComponentLayer
{
public:
    // Puts back the layer that was there (the component registry's, once it
    // exists), which later tests of the process rely on.
    FakeComponentLayer() : previous(current()) { install(this); }
    ~FakeComponentLayer() { install(previous); }

    FUnknown* createInstanceById(const FUID& classId) override
    {
        ++creations;
        if (classId != kPlugClass) return nullptr;
        // The new object starts at count 1, and that reference goes to the caller. made holds
        // none, so it is valid only while the caller keeps the object alive.
        made = new PlugObject(classId);
        return made;
    }
    void addInstance(FModuleBase* module) override
    {
        if (module) ++instances;
    }
    void removeInstance(FModuleBase* module) override
    {
        if (module) --instances;
    }

    int32 creations = 0;
    int32 instances = 0;
    PlugObject* made = nullptr;

private:
    CmComponentLayer* previous;
};

} // namespace

// ---------------------------------------------------------------------------
// CmUID

TEST(CmUID, ConstructorsFollowTheIdentifierType)
{
    EXPECT_EQ(bytesOf(CmUID()), std::vector<uint8>(16, 0));
    // Each word is laid out with its highest byte first, so 0x01020304 gives bytes 01 02 03 04 and
    // the text reads like the four words in a row.
    CmUID words(0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10);
    std::vector<uint8> expected;
    for (uint8 i = 1; i <= 16; ++i)
        expected.push_back(i);
    EXPECT_EQ(bytesOf(words), expected);
    EXPECT_EQ(bytesOf(CmUID(words)), expected);
    TUID raw;
    words.toBytes(raw);
    EXPECT_EQ(bytesOf(CmUID(raw)), expected);

    String text;
    words.toString(text);
    EXPECT_TRUE(text == "0102030405060708090A0B0C0D0E0F10");
}

TEST(CmUID, EqualityNeedsAnotherIdentifierWithTheSameBytes)
{
    CmUID a(1, 2, 3, 4), b(1, 2, 3, 4), c(1, 2, 3, 5);
    CmObject plain;
    EXPECT_TRUE(a.isEqual(&b));
    EXPECT_FALSE(a.isEqual(&c));
    EXPECT_FALSE(a.isEqual(&plain));
    EXPECT_FALSE(a.isEqual(nullptr));

    CmObject* copy = a.clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isTypeOf("CmUID"));
    EXPECT_TRUE(a.isEqual(copy));
    copy->release();

    CmObject* made = CmUID::classRecord.createInstance();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(bytesOf(*static_cast<CmUID*>(made)), std::vector<uint8>(16, 0));
    made->release();
}

struct ReadCase
{
    const char* text;
    std::vector<uint8> expected; // starting from bytes 0xEE
};

TEST(CmUID, ReadBinaryParsesPairsAndKeepsWhatTheTextDoesNotReach)
{
    // Digits are taken in pairs into successive bytes. "12F" gives 0x12, then F with no partner
    // fills the high half only, 0xF0, and the other fourteen bytes stay as they were. A character
    // that is no digit counts as 0: "zz1G" gives 0x00 and 0x10. Of a longer text only the first 32
    // digits count, and the empty text changes nothing.
    const std::vector<ReadCase> cases = {
        {"0123456789abcdefABCDEF0123456789",
         {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89}},
        {"12F",
         {0x12, 0xF0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"", std::vector<uint8>(16, 0xEE)},
        {"0123456789ABCDEF0123456789ABCDEF77777777",
         {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}},
        {"zz1G",
         {0x00, 0x10, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
    };
    for (const ReadCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        FMemoryStream stream;
        writeRecord(stream, c.text);
        FNewArchive archive(&stream, false);
        // Filled with 0xEE rather than zero, so a byte left alone differs from one that was parsed
        // as 0.
        CmUID id(0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE);
        EXPECT_TRUE(id.readBinary(archive));
        EXPECT_EQ(bytesOf(id), c.expected);
        // The whole record was read, however long the text.
        EXPECT_EQ(stream.tell(), stream.getSize());
    }
}

TEST(CmUID, WriteBinaryStoresUpperCaseDigitsThatReadBack)
{
    const CmUID id(0xDEADBEEF, 0x00010203, 0xA0B0C0D0, 0xFFFFFFFF);
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        EXPECT_TRUE(CmUID(id).writeBinary(archive));
    }
    stream.rewind();
    // Read first as a plain string to check the stored form, then again from the start through an
    // archive, so both the text and the round trip are covered.
    FString text;
    ASSERT_TRUE(text.readBinary(stream));
    EXPECT_TRUE(text == "DEADBEEF00010203A0B0C0D0FFFFFFFF");

    stream.rewind();
    FNewArchive archive(&stream, false);
    CmUID back;
    EXPECT_TRUE(back.readBinary(archive));
    EXPECT_TRUE(back.isEqual(&id));
}

TEST(CmUID, AttributesHoldTheDigitsAsWideText)
{
    CmUID id(0x01234567, 0x89ABCDEF, 0x01234567, 0x89ABCDEF);
    FAttributes attributes;
    EXPECT_TRUE(id.storeAttributes(attributes));
    const char16* stored = attributes.getString16Ptr("GUID");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(std::u16string(stored), u"0123456789ABCDEF0123456789ABCDEF");

    CmUID back;
    EXPECT_TRUE(back.restoreAttributes(attributes));
    EXPECT_TRUE(back.isEqual(&id));
}

TEST(CmUID, RestoreNeedsExactlyThirtyTwoDigits)
{
    const CmUID original(5, 6, 7, 8);
    // The texts have 31, 33 and 0 digits. The binary reader accepts such lengths, but here each
    // fails and the identifier must keep its old bytes, as it must when the attribute is missing.
    for (const char16* text : {u"0123456789ABCDEF0123456789ABCDE", u"0123456789ABCDEF0123456789ABCDEF0", u""})
    {
        FAttributes attributes;
        attributes.setString16("GUID", text);
        CmUID id(original);
        EXPECT_FALSE(id.restoreAttributes(attributes));
        EXPECT_TRUE(id.isEqual(&original));
    }
    FAttributes empty;
    CmUID id(original);
    EXPECT_FALSE(id.restoreAttributes(empty));
    EXPECT_TRUE(id.isEqual(&original));
}

// ---------------------------------------------------------------------------
// CmDelegatingUnknown

TEST(CmDelegatingUnknown, HoldsOneReferenceOnItsDelegate)
{
    auto* plug = new PlugObject(kPlugClass);
    {
        auto* wrapper = new CmDelegatingUnknown(plug);
        // One reference from new and one held by the wrapper. The clone shares the delegate
        // instead of copying it and adds a third.
        EXPECT_EQ(plug->count, 2);
        CmObject* copy = wrapper->clone();
        EXPECT_EQ(plug->count, 3);
        EXPECT_EQ(static_cast<CmDelegatingUnknown*>(copy)->getDelegate(), plug);
        copy->release();
        wrapper->release();
    }
    EXPECT_EQ(plug->count, 1);
    plug->release();
}

TEST(CmDelegatingUnknown, ForwardsEveryQueryToItsDelegate)
{
    // A framework object as delegate: even the CmObject identifier is its answer.
    auto* target = new CmUID(1, 2, 3, 4);
    auto* wrapper = new CmDelegatingUnknown(target);
    void* answer = nullptr;
    EXPECT_EQ(wrapper->queryInterface(CmObject::iid, &answer), kResultOk);
    EXPECT_EQ(answer, static_cast<CmObject*>(target));
    // The cast asks through queryInterface, so it finds the delegate's object and not the wrapper,
    // although the wrapper is a CmObject too.
    EXPECT_EQ(CmObject::castFromUnknown(wrapper, "CmUID"), target);

    const int32 before = target->getRefCount();
    EXPECT_EQ(wrapper->queryInterface(FUnknown::iid, &answer), kResultOk);
    EXPECT_EQ(answer, static_cast<FUnknown*>(target));
    EXPECT_EQ(target->getRefCount(), before + 1);
    target->release();

    EXPECT_EQ(wrapper->queryInterface(IStorable::iid, &answer), kNoInterface);
    EXPECT_EQ(answer, nullptr);
    wrapper->release();
    target->release();

    // A plug-in object: its own interfaces come through.
    auto* plug = new PlugObject(kPlugClass);
    auto* plugWrapper = new CmDelegatingUnknown(plug);
    EXPECT_EQ(plugWrapper->queryInterface(IStorable::iid, &answer), kResultOk);
    EXPECT_EQ(answer, static_cast<IStorable*>(plug));
    plug->release();
    EXPECT_EQ(plugWrapper->queryInterface(CmObject::iid, &answer), kNoInterface);
    plugWrapper->release();
    plug->release();
}

TEST(CmDelegatingUnknown, WithoutDelegateNothingIsSupported)
{
    CmDelegatingUnknown* empty =
        static_cast<CmDelegatingUnknown*>(CmDelegatingUnknown::classRecord.createInstance());
    ASSERT_NE(empty, nullptr);
    void* answer = &answer;
    EXPECT_EQ(empty->queryInterface(FUnknown::iid, &answer), kNoInterface);
    EXPECT_EQ(answer, nullptr);
    FMemoryStream stream;
    FNewArchive archive(&stream, true);
    EXPECT_FALSE(empty->writeBinary(archive));
    FAttributes attributes;
    EXPECT_FALSE(empty->storeAttributes(attributes));
    EXPECT_EQ(attributes.countEntries(), 0);
    empty->release();
}

TEST(CmDelegatingUnknown, EqualityComparesDelegatesOfWrappersOnly)
{
    auto* target = new CmUID(9, 9, 9, 9);
    auto* plug = new PlugObject(kPlugClass);
    CmDelegatingUnknown a(target), b(target), c(plug);
    EXPECT_TRUE(a.isEqual(&b));
    EXPECT_FALSE(a.isEqual(&c));
    // The delegate's own object is another object.
    EXPECT_FALSE(a.isEqual(target));
    EXPECT_TRUE(a.isEqual(&a));
    // These drop only the references from new; the wrappers still hold theirs and let go when they
    // are destroyed at the end of the test.
    target->release();
    plug->release();
}

TEST(CmDelegatingUnknown, ModuleCountsTheWrapperAsAnInstance)
{
    // The wrapper reports to the layer that is current, so the fake must be installed before the
    // wrapper is made and stay until it is gone.
    FakeComponentLayer layer;
    auto* module = reinterpret_cast<FModuleBase*>(&layer); // only passed through
    auto* plug = new PlugObject(kPlugClass);
    auto* wrapper = new CmDelegatingUnknown(plug, module);
    EXPECT_EQ(layer.instances, 1);
    CmObject* copy = wrapper->clone(); // a copy has no module
    EXPECT_EQ(layer.instances, 1);
    copy->release();
    wrapper->release();
    EXPECT_EQ(layer.instances, 0);
    plug->release();
}

TEST(CmDelegatingUnknown, StoringNeedsAStorableDelegateWithAClass)
{
    auto* plug = new PlugObject(kPlugClass);
    CmDelegatingUnknown wrapper(plug);

    plug->storable = false;
    FAttributes none;
    EXPECT_FALSE(wrapper.storeAttributes(none));
    EXPECT_EQ(none.countEntries(), 0);

    plug->storable = true;
    plug->hasClass = false;
    FAttributes noClass;
    EXPECT_FALSE(wrapper.storeAttributes(noClass));
    EXPECT_EQ(noClass.countEntries(), 0);
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        EXPECT_FALSE(wrapper.writeBinary(archive));
    }
    // The delegate's class is checked before anything is written, so a refused store leaves no
    // partial record in the stream.
    EXPECT_EQ(stream.getSize(), 0);
    plug->release();
}

TEST(CmDelegatingUnknown, StateThatCannotBeStoredLeavesOnlyTheClass)
{
    auto* plug = new PlugObject(kPlugClass, false);
    CmDelegatingUnknown wrapper(plug);
    FAttributes attributes;
    // A refused state does not take the class identifier back, so false does not mean an empty
    // attribute set here.
    EXPECT_FALSE(wrapper.storeAttributes(attributes));
    const char16* guid = attributes.getString16Ptr("GUID");
    ASSERT_NE(guid, nullptr);
    EXPECT_EQ(std::u16string(guid), u"00112233445566778899AABBCCDDEEFF");
    EXPECT_FALSE(attributes.hasAttribute("ObjData"));
    plug->release();
}

TEST(CmDelegatingUnknown, RestoreMakesTheDelegateByClass)
{
    FakeComponentLayer layer;
    auto* old = new PlugObject(kPlugClass);
    CmDelegatingUnknown wrapper(old);

    // A malformed identifier changes nothing.
    FAttributes malformed;
    // One digit short, 31 instead of 32, so the restore stops before the layer is asked and the
    // old delegate stays.
    malformed.setString16("GUID", u"0011223344556677889AABBCCDDEEFF");
    EXPECT_FALSE(wrapper.restoreAttributes(malformed));
    EXPECT_EQ(wrapper.getDelegate(), old);
    EXPECT_EQ(layer.creations, 0);

    // A known class without state: the delegate is made, the restore fails.
    FAttributes known;
    CmUID(kPlugClass).storeAttributes(known);
    // There is no ObjData entry, so false is answered although the exchange has already happened;
    // a caller cannot count on the old delegate after a failure.
    EXPECT_FALSE(wrapper.restoreAttributes(known));
    EXPECT_EQ(layer.creations, 1);
    EXPECT_EQ(wrapper.getDelegate(), layer.made);
    EXPECT_EQ(old->count, 1); // the old delegate was released

    // An unknown class leaves the wrapper without delegate.
    FAttributes unknown;
    CmUID(1, 2, 3, 4).storeAttributes(unknown);
    // With a state block present, it is the unknown class, answered by the layer with null, that
    // makes the restore fail.
    unknown.setObject("ObjData", new FAttributes, 1);
    // layer.made must not be used after this: the wrapper has let go of that delegate.
    EXPECT_FALSE(wrapper.restoreAttributes(unknown));
    EXPECT_EQ(wrapper.getDelegate(), nullptr);
    old->release();
}

// Reading and writing the state block needs the binary attribute record of
// the storage layer: tested with it (storage/archive).
