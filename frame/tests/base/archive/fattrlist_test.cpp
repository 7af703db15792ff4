/*
 * Exercises the lists that FAttributes keeps under a key: integers, floats, texts, objects and
 * nested attribute sets. Adding appends to a list, reading moves a position through it, and a read
 * at the end fails and puts the position back to the first item. The tests begin with the typed
 * calls, go on to the plug-in side with its Variant values, and close with the list classes by
 * themselves. Ownership is the common thread: the fixture compares the number of living test items
 * before and after a test.
 */
#include "base/archive/fattrlist.h"

#include "base/archive/fattributes.h"
#include "base/archive/fxmlobject.h"
#include "base/object/cmuid.h"
#include "base/strings/fstring.h"
#include "base/strings/variant.h"

#include <gtest/gtest.h>

#include <string>

using namespace Veltraxon;

namespace
{

// Both constructors raise live and the destructor lowers it, so the counter is back at its start
// once each object made has been destroyed once. A leak leaves it higher, a double delete lower.
class QueuedTestItem : public CmObject
{
    CM_DECLARE_CLASS(QueuedTestItem, CmObject)
    QueuedTestItem(int64 value = 0) : value(value) { ++live; }
    QueuedTestItem(const QueuedTestItem& other) : CmObject(other), value(other.value) { ++live; }
    ~QueuedTestItem() override { --live; }

    bool storeAttributes(FAttributes& attributes) override { return attributes.setInt("value", value); }
    bool restoreAttributes(FAttributes& attributes) override { return attributes.getInt64("value", value); }

    int64 value;
    static inline int32 live = 0;
};
CM_IMPLEMENT_CLASS(QueuedTestItem, CmObject, 1);

using QueuedItem = QueuedTestItem;

class QueuedListTest : public ::testing::Test
{
protected:
    void SetUp() override { liveBefore = QueuedItem::live; }
    // Runs after the test body has returned, when its local FAttributes and lists are gone. What
    // they owned must have been released by then, so a single reference too many shows here and
    // not where it was taken.
    void TearDown() override { EXPECT_EQ(QueuedItem::live, liveBefore) << "items leaked or freed twice"; }
    int32 liveBefore = 0;
};

// A plug-in object that is no framework object and asks to be stored.
class ForeignStorable : public FUnknown
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        *obj = nullptr;
        // Each query is refused, but one for IStorable is counted, so a test can tell an object
        // that was asked and said no from one that was not asked.
        if (iidEqual(iid, IStorable::iid)) ++storableAsked;
        return kNoInterface;
    }
    uint32 addRef() override { return static_cast<uint32>(++count); }
    // Counts and does not delete, since the test keeps the object on the stack. A count that is
    // back at 1 means that references taken were given back.
    uint32 release() override { return static_cast<uint32>(--count); }
    int32 count = 1;
    int32 storableAsked = 0;
};

} // namespace

TEST_F(QueuedListTest, IntegersComeBackInOrderThenWrap)
{
    FAttributes attributes;
    EXPECT_TRUE(attributes.addInt("n", 1));
    EXPECT_TRUE(attributes.addInt("n", 2));
    EXPECT_TRUE(attributes.addInt("n", 3));
    EXPECT_EQ(attributes.getListCount("n"), 3);
    int64 value = 0;
    for (int64 expected : {1, 2, 3})
    {
        ASSERT_TRUE(attributes.nextInt("n", value));
        EXPECT_EQ(value, expected);
    }
    // 77 is a value the list does not hold. It survives the failed read, so the end of a list
    // leaves the caller's variable alone, and the read after it starts again with 1.
    value = 77;
    EXPECT_FALSE(attributes.nextInt("n", value));
    EXPECT_EQ(value, 77);
    ASSERT_TRUE(attributes.nextInt("n", value));
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(attributes.nextInt("missing", value));
}

TEST_F(QueuedListTest, NarrowItemsKeepTheLowBits)
{
    FAttributes attributes;
    // 65537 is 0x10001, whose low 16 bits are 1; two to the power of 32 plus 5 leaves 5 in the low
    // 32 bits. Items too wide for the caller's variable are cut on reading, without an error.
    attributes.addInt("n", 65537);
    attributes.addInt("n", (int64(1) << 32) + 5);
    int16 small = 0;
    ASSERT_TRUE(attributes.nextInt16("n", small));
    EXPECT_EQ(small, 1);
    int32 narrow = 0;
    ASSERT_TRUE(attributes.nextInt32("n", narrow));
    EXPECT_EQ(narrow, 5);
}

TEST_F(QueuedListTest, FloatsAndTexts)
{
    FAttributes attributes;
    attributes.addFloat("f", 0.5);
    attributes.addFloat("f", -2);
    double number = 0;
    ASSERT_TRUE(attributes.nextFloat("f", number));
    EXPECT_EQ(number, 0.5);
    ASSERT_TRUE(attributes.nextFloat("f", number));
    EXPECT_EQ(number, -2);
    EXPECT_FALSE(attributes.nextFloat("f", number));

    char16 caller[] = u"mine";
    // The first add settles whether the list copies its texts or refers to the caller's. Later
    // adds of the other sort are refused, which the two lists show in both directions.
    EXPECT_TRUE(attributes.addString("copied", caller, true));
    EXPECT_TRUE(attributes.addStringAsWide("copied", "narrow"));
    EXPECT_FALSE(attributes.addString("copied", nullptr, true));
    EXPECT_FALSE(attributes.addString("copied", caller, false)); // the list copies
    // The change comes after the copying add, so the copy still reads mine. The referring list
    // below is given the same buffer after the change and reads Xine straight from it.
    caller[0] = u'X';
    String text;
    ASSERT_TRUE(attributes.nextString("copied", text));
    EXPECT_EQ(text, u"mine");
    ASSERT_TRUE(attributes.nextString("copied", text));
    EXPECT_EQ(text, u"narrow");
    EXPECT_FALSE(attributes.nextString("copied", text));

    EXPECT_TRUE(attributes.addString("referred", caller, false));
    EXPECT_FALSE(attributes.addString("referred", caller, true));
    EXPECT_FALSE(attributes.addStringAsWide("referred", "x"));
    ASSERT_TRUE(attributes.nextString("referred", text));
    EXPECT_EQ(text, u"Xine");
}

TEST_F(QueuedListTest, ListsOfAnotherKindCountAsMissing)
{
    FAttributes attributes;
    attributes.setInt("n", 4);
    EXPECT_EQ(attributes.getListCount("n"), 0);
    EXPECT_EQ(attributes.getQueueCount("n"), 0);
    EXPECT_FALSE(attributes.rewindList("n"));
    attributes.addFloat("f", 1);
    int64 value = 0;
    EXPECT_FALSE(attributes.nextInt("f", value));
    // An add onto a key of another kind replaces the value by a new list.
    EXPECT_TRUE(attributes.addInt("n", 9));
    EXPECT_EQ(attributes.getListCount("n"), 1);
}

TEST_F(QueuedListTest, ObjectListsHonourOwnership)
{
    FAttributes attributes;
    // With true the list takes over the reference that new made, so the test does not release
    // owned itself. The two refused adds take nothing.
    auto* owned = new QueuedItem(1);
    EXPECT_TRUE(attributes.addListObject("owned", owned, true));
    EXPECT_FALSE(attributes.addListObject("owned", owned, false));
    EXPECT_FALSE(attributes.addListObject("owned", nullptr, true));

    QueuedItem referred(2);
    EXPECT_TRUE(attributes.addListObject("referred", &referred, false));
    EXPECT_EQ(referred.getRefCount(), 1);
    auto* stray = new QueuedItem(3);
    // A refused add leaves the reference with the caller, hence the release that follows. Without
    // it stray would stay alive and fail the check in TearDown.
    EXPECT_FALSE(attributes.addListObject("referred", stray, true));
    stray->releaseRef();

    CmObject* answer = attributes.nextListObject("owned");
    ASSERT_EQ(answer, owned);
    EXPECT_EQ(owned->getRefCount(), 2);
    answer->releaseRef();
    // The null answer marks the end of the one-item list and puts it back to the start, so the
    // next call yields the same object again. releaseRef answers the count left, the 1 that
    // belongs to the list.
    EXPECT_EQ(attributes.nextListObject("owned"), nullptr);
    EXPECT_EQ(attributes.nextListObject("owned")->releaseRef(), 1);
}

TEST_F(QueuedListTest, RejectedItemsStillAdvance)
{
    FAttributes attributes;
    attributes.addListObject("mixed", new CmString("no item"), true);
    attributes.addListObject("mixed", new QueuedItem(5), true);
    // The CmString is no QueuedTestItem, so the answer is null, yet the position has moved past
    // it. Null alone thus does not tell a rejected item from the end of the list.
    EXPECT_EQ(attributes.nextListObject("mixed", "QueuedTestItem"), nullptr);
    CmObject* next = attributes.nextListObject("mixed", "QueuedTestItem");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(static_cast<QueuedItem*>(next)->value, 5);
    next->releaseRef();
}

TEST_F(QueuedListTest, ObjectListsLookThroughArchivedWrappers)
{
    FAttributes attributes;
    auto* state = new FAttributes;
    state->setInt("value", 21);
    // The list holds a description, a class name and a state, in place of the object. Reading it
    // under that class name yields a real QueuedTestItem restored from the state, so value comes
    // out as 21.
    attributes.addListObject("list", new FXmlInstance(5, state, "QueuedTestItem"), true);
    CmObject* made = attributes.nextListObject("list", "QueuedTestItem");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<QueuedItem*>(made)->value, 21);
    made->releaseRef();
}

TEST_F(QueuedListTest, NestedListsAndObjectStates)
{
    FAttributes attributes;
    QueuedItem first(10);
    QueuedItem second(20);
    // What is queued is the attributes that storeAttributes writes, not the object.
    // restoreNextObject hands them to restoreAttributes of target, which is why a different object
    // ends up with the 10 of first.
    EXPECT_TRUE(attributes.queueObjectState("states", &first, false));
    EXPECT_TRUE(attributes.queueObjectState("states", &second, true));
    EXPECT_EQ(attributes.getListCount("states"), 2);

    QueuedItem target;
    EXPECT_TRUE(attributes.restoreNextObject("states", &target));
    EXPECT_EQ(target.value, 10);
    FAttributes* next = attributes.nextObject("states");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->getInt64Value("value"), 20);
    EXPECT_EQ(next->getRefCount(), 2);
    next->releaseRef();
    EXPECT_FALSE(attributes.restoreNextObject("states", &target));
    EXPECT_EQ(attributes.nextObject("states")->releaseRef(), 1); // wrapped to the first
}

TEST_F(QueuedListTest, RewindListsReachesEveryLevel)
{
    FAttributes root;
    auto* item = new FAttributes;
    item->addInt("ints", 1);
    item->addInt("ints", 2);
    root.queueObject("items", item);
    auto* member = new FAttributes;
    member->addFloat("floats", 1);
    member->addFloat("floats", 2);
    root.setObject("member", member, 1);
    root.addInt("top", 1);
    root.addInt("top", 2);

    int64 value = 0;
    double number = 0;
    item->nextInt("ints", value);
    member->nextFloat("floats", number);
    root.nextInt("top", value);
    FAttributes* taken = root.nextObject("items");
    taken->releaseRef();
    // Position 1 of a list with one item is its end. The wrap to 0 would come with the next
    // failing read, so the 0 further down is the work of rewindLists.
    EXPECT_EQ(root.getAttrList("items")->getPosition(), 1);

    root.rewindLists();
    EXPECT_EQ(root.getAttrList("items")->getPosition(), 0);
    EXPECT_EQ(item->getAttrList("ints")->getPosition(), 0);
    EXPECT_EQ(member->getAttrList("floats")->getPosition(), 0);
    EXPECT_EQ(root.getAttrList("top")->getPosition(), 0);
}

TEST_F(QueuedListTest, PluginQueueOperations)
{
    FAttributes attributes;
    IAttributes* plug = &attributes;
    ::Variant integer(int64(65537));
    ::Variant number(1.5);
    ::Variant wide(u"wide");
    ::Variant narrow("narrow");
    EXPECT_EQ(plug->queue("i", integer), kResultOk);
    EXPECT_EQ(plug->queue("f", number), kResultOk);
    EXPECT_EQ(plug->queue("s", wide), kResultOk);
    EXPECT_EQ(plug->queue("s", narrow), kResultOk);
    EXPECT_EQ(plug->queueCount("s"), 2);

    ::Variant out;
    EXPECT_EQ(plug->unqueue("i", out), kResultOk);
    EXPECT_EQ(out.type, ::Variant::kInteger);
    EXPECT_EQ(int64(out.intValue), 65537);
    EXPECT_EQ(plug->unqueue("i", out), kResultFalse);
    EXPECT_EQ(plug->unqueue("f", out), kResultOk);
    EXPECT_EQ(double(out.floatValue), 1.5);
    EXPECT_EQ(plug->unqueue("s", out), kResultOk);
    EXPECT_EQ(out.type, ::Variant::kString16);
    EXPECT_EQ(std::u16string((+out.string16)), u"wide");
    EXPECT_EQ(plug->rewindQueue("s"), kResultOk);
    EXPECT_EQ(plug->rewindQueue("missing"), kResultFalse);
    EXPECT_EQ(plug->unqueue("s", out), kResultOk);
    EXPECT_EQ(std::u16string((+out.string16)), u"wide");
    EXPECT_EQ(plug->rewindAllQueues(), kResultOk);
    EXPECT_EQ(plug->unqueue("missing", out), kResultFalse);

    // Nested lists come back owned by the variant.
    auto* sub = new FAttributes;
    sub->setInt("x", 1);
    ::Variant subValue(static_cast<FUnknown*>(static_cast<IAttributes*>(sub)));
    // The owner flag offers the variant's reference to the queue. A queue that accepts takes the
    // reference and clears the flag, so sub is not released twice.
    subValue.type |= ::Variant::kOwner;
    EXPECT_EQ(plug->queue("subs", subValue), kResultOk);
    EXPECT_FALSE(subValue.isOwner());
    EXPECT_EQ(plug->unqueue("subs", out), kResultOk);
    EXPECT_EQ(out.type, ::Variant::kObject | ::Variant::kOwner);
    EXPECT_EQ(sub->getRefCount(), 2);
    out.clear();
    EXPECT_EQ(sub->getRefCount(), 1);
}

TEST_F(QueuedListTest, PluginObjectQueues)
{
    FAttributes attributes;
    auto* item = new QueuedItem(4);
    ::Variant owned(static_cast<FUnknown*>(item));
    owned.type |= ::Variant::kOwner;
    EXPECT_EQ(attributes.queueValue("objects", owned), kResultOk);
    EXPECT_FALSE(owned.isOwner());
    EXPECT_EQ(item->getRefCount(), 1);

    // Strings hand their text over to the variant.
    ::Variant string(static_cast<FUnknown*>(new CmString(u"given")));
    string.type |= ::Variant::kOwner;
    EXPECT_EQ(attributes.queueValue("objects", string), kResultOk);

    ::Variant out;
    EXPECT_EQ(attributes.unqueueValue("objects", out), kResultOk);
    // No owner flag here: the variant borrows the item from the list, unlike a nested list, which
    // comes back with a reference of its own.
    EXPECT_EQ(out.type, ::Variant::kObject);
    EXPECT_EQ((+out.object), static_cast<FUnknown*>(item));
    EXPECT_EQ(attributes.unqueueValue("objects", out), kResultOk);
    EXPECT_EQ(out.type, ::Variant::kString16 | ::Variant::kOwner);
    EXPECT_EQ(std::u16string((+out.string16)), u"given");
    out.clear();

    // A plain object onto a list that owns would need the variant's reference.
    QueuedItem stack(1);
    ::Variant borrowed(static_cast<FUnknown*>(&stack));
    EXPECT_EQ(attributes.queueValue("objects", borrowed), kResultFalse);
    EXPECT_EQ(stack.getRefCount(), 1);

    // Foreign objects are not queued.
    ForeignStorable foreign;
    ::Variant outside(static_cast<FUnknown*>(&foreign));
    // The object is asked once for IStorable and says no. The refusal leaves no reference behind
    // and does not create the list either.
    EXPECT_EQ(attributes.queueValue("foreign", outside), kResultFalse);
    EXPECT_EQ(foreign.storableAsked, 1);
    EXPECT_EQ(foreign.count, 1);
    EXPECT_FALSE(attributes.hasAttribute("foreign"));
}

TEST_F(QueuedListTest, CopiesKeepPositionAndOwnership)
{
    FIntList ints;
    ints.add(1);
    ints.add(2);
    int64 value = 0;
    ints.next(value);
    auto* intCopy = static_cast<FIntList*>(ints.clone());
    EXPECT_EQ(intCopy->getPosition(), 1);
    EXPECT_EQ(intCopy->at(1), 2);
    intCopy->releaseRef();

    FStringList owning(true);
    owning.add(u"a");
    auto* owningCopy = static_cast<FStringList*>(owning.clone());
    EXPECT_TRUE(owningCopy->isOwning());
    // An owning list has its own texts, so the clone gets new buffers. A referring list passes on
    // the caller's pointer, which the equality test below shows.
    EXPECT_NE(owningCopy->at(0), owning.at(0));
    owningCopy->releaseRef();

    const char16* text = u"b";
    FStringList referring(false);
    referring.add(text);
    auto* referringCopy = static_cast<FStringList*>(referring.clone());
    EXPECT_EQ(referringCopy->at(0), text);
    referringCopy->releaseRef();

    FObjectList objects(true);
    objects.add(new QueuedItem(6));
    auto* objectCopy = static_cast<FObjectList*>(objects.clone());
    EXPECT_TRUE(objectCopy->isOwning());
    EXPECT_NE(objectCopy->at(0), objects.at(0));
    EXPECT_EQ(static_cast<QueuedItem*>(objectCopy->at(0))->value, 6);
    objectCopy->releaseRef();

    QueuedItem shared(7);
    FObjectList refers(false);
    refers.add(&shared);
    auto* refersCopy = static_cast<FObjectList*>(refers.clone());
    EXPECT_FALSE(refersCopy->isOwning());
    EXPECT_EQ(refersCopy->at(0), &shared);
    refersCopy->releaseRef();
}

TEST_F(QueuedListTest, ListClassesAreToldApartByName)
{
    FSubList sub;
    FObjectList objects;
    EXPECT_TRUE(sub.isA("FAttrList"));
    EXPECT_FALSE(sub.isA("FObjectList"));
    EXPECT_TRUE(objects.isTypeOf("FObjectList"));
    EXPECT_FALSE(objects.isA("FSubList"));
    FAttributes attributes;
    attributes.queueObject("subs", new FAttributes);
    // A list of nested attribute sets is no FObjectList, so the object read refuses it. The
    // position stays 0 and the count 1, unlike a rejected item inside an object list, which is
    // passed over.
    EXPECT_EQ(attributes.nextListObject("subs"), nullptr);
    EXPECT_EQ(attributes.getAttrList("subs")->getPosition(), 0);
    EXPECT_EQ(attributes.getListCount("subs"), 1);
}
