/*
 * Tests the wrappers that stand for objects in an archive, first built by hand and then as made by
 * FAttributes::resolveObjects. An FXmlInstance carries an identifier, a class name and a stored
 * state from which it makes its object on demand; an FXmlReference carries the identifier and
 * answers through a target instance. The pass replaces live objects in an attribute list by such
 * wrappers: an instance at the first meeting, a reference at later ones. WrapTestNode counts its
 * living objects, and the fixture compares that count before and after each test to catch wrong
 * reference counting.
 */
#include "base/archive/fxmlobject.h"

#include "base/archive/fattributes.h"
#include "base/archive/fattrlist.h"
#include "base/containers/cmarray.h"
#include "base/containers/cmhashtable.h"
#include "base/memory/buffer.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

// An object that stores a value and, optionally, a link to another object
// (which may be itself), so that trees and cycles can be built.
class WrapTestNode : public CmObject
{
    CM_DECLARE_CLASS(WrapTestNode, CmObject)
    WrapTestNode(int64 value = 0) : value(value) { ++live; }
    // Copies the value alone. The link stays null in the copy, so two nodes never release the same
    // link.
    WrapTestNode(const WrapTestNode& other) : CmObject(other), value(other.value) { ++live; }
    ~WrapTestNode() override
    {
        --live;
        // A link without ownsLink holds no reference, so nodes may point at themselves or at each
        // other without keeping one another alive.
        if (link && ownsLink) link->releaseRef();
    }

    bool storeAttributes(FAttributes& attributes) override
    {
        // Counted before a refusal, so it tells how often the node was asked, not how often it
        // succeeded.
        ++stores;
        if (refuseStore) return false;
        attributes.setInt("value", value);
        // The last argument settles ownership: 0 borrows the pointer, 1 hands the caller's
        // reference to the entry, and 2 makes the entry take a reference of its own.
        if (link) attributes.setObject("link", link, 0);
        // A child made for the state only: it lives as long as the entry.
        if (makeChild) attributes.setObject("child", new WrapTestNode(value + 100), 1);
        return true;
    }
    bool restoreAttributes(FAttributes& attributes) override
    {
        if (refuseRestore) return false;
        return attributes.getInt64("value", value);
    }

    int64 value;
    CmObject* link = nullptr;
    bool ownsLink = false;
    bool refuseStore = false;
    bool makeChild = false;
    int32 stores = 0;
    // Static because the node to be restored is made inside getObject, where a test has no pointer
    // through which to set a member beforehand.
    static inline bool refuseRestore = false;
    static inline int32 live = 0;
};
// FXmlInstance makes nodes from the text "WrapTestNode", so the class has to be known under
// exactly that name.
CM_IMPLEMENT_CLASS(WrapTestNode, CmObject, 1);

using Node = WrapTestNode;

class XmlObjectTest : public ::testing::Test
{
protected:
    // Takes the count as it stands instead of expecting 0, so one leaking test doesn't fail those
    // after it.
    void SetUp() override { liveBefore = Node::live; }
    void TearDown() override
    {
        // The flag outlives the test that set it, and TearDown also runs after a failed ASSERT, so
        // resetting it here keeps later tests able to restore.
        Node::refuseRestore = false;
        // A count above the start means a leak, one below it a node destroyed too often. Nodes
        // local to a test body are already gone at this point.
        EXPECT_EQ(Node::live, liveBefore) << "nodes leaked or freed twice";
    }
    int32 liveBefore = 0;
};

// Returns a new state with one reference, which the tests hand over to an FXmlInstance and don't
// release themselves.
FAttributes* stateWithValue(int64 value)
{
    auto* state = new FAttributes;
    state->setInt("value", value);
    return state;
}

// Answers null for a missing key, for an entry without an object and for an object that was not
// wrapped. The isA check accepts both wrapper classes and is what makes the cast valid. The caller
// gets a borrowed pointer.
FXmlObject* wrapperAt(FAttributes& list, const char8* key)
{
    CmObject* object = list.findEntry(key) ? list.findEntry(key)->getObject() : nullptr;
    return object && object->isA("FXmlObject") ? static_cast<FXmlObject*>(object) : nullptr;
}

} // namespace

TEST_F(XmlObjectTest, InstanceMakesItsObjectOnce)
{
    FAttributes* state = stateWithValue(7);
    auto* instance = new FXmlInstance(100, state, "WrapTestNode");
    EXPECT_EQ(instance->getAttributes(), state);
    CmObject* object = instance->getObject();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(static_cast<Node*>(object)->value, 7);
    // The state is used up when the object is made, so later calls have to answer the stored
    // object.
    EXPECT_EQ(instance->getAttributes(), nullptr);
    EXPECT_EQ(instance->getObject(), object);
    // getObject adds no reference for the caller: the pointer lives as long as the instance, and
    // releasing it here would free the node too early.
    EXPECT_EQ(object->getRefCount(), 1); // the instance's
    instance->releaseRef();
}

TEST_F(XmlObjectTest, UnknownClassesAndFailedRestoresStayEmpty)
{
    auto* unknown = new FXmlInstance(1, stateWithValue(1), "NoSuchClass");
    EXPECT_EQ(unknown->getObject(), nullptr);
    // The state is dropped although no object came of it, so a second call has nothing to try
    // again with.
    EXPECT_EQ(unknown->getAttributes(), nullptr);
    EXPECT_EQ(unknown->getObject(), nullptr);
    unknown->releaseRef();

    Node::refuseRestore = true;
    auto* refused = new FXmlInstance(2, stateWithValue(1), "WrapTestNode");
    // The node exists before its restore is refused, so it must be freed on this path; TearDown
    // would count it otherwise.
    EXPECT_EQ(refused->getObject(), nullptr);
    refused->releaseRef();

    auto* nameless = new FXmlInstance(3, stateWithValue(1), nullptr);
    EXPECT_EQ(nameless->getObject(), nullptr);
    // Without a class name no attempt is made and the state stays, unlike with an unknown name
    // above.
    EXPECT_NE(nameless->getAttributes(), nullptr);
    nameless->releaseRef();
}

TEST_F(XmlObjectTest, ReferencesAnswerTheirTarget)
{
    FXmlReference unresolved(5);
    EXPECT_EQ(unresolved.getObject(), nullptr);
    EXPECT_EQ(unresolved.getAttributes(), nullptr);

    auto* instance = new FXmlInstance(5, stateWithValue(3), "WrapTestNode");
    auto* first = new FXmlReference(5);
    auto* second = new FXmlReference(5);
    first->setTarget(instance);
    second->setTarget(instance);
    instance->releaseRef(); // the references keep it
    // The state is reached through the target. It has to be asked for before getObject, which uses
    // it up.
    EXPECT_NE(first->getAttributes(), nullptr);
    CmObject* object = first->getObject();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(second->getObject(), object);

    // The copy holds the target by itself. Once both other references are released it is the last
    // holder, and its own release frees the instance and the node.
    auto* copy = static_cast<FXmlReference*>(first->clone());
    EXPECT_EQ(copy->getTarget(), instance);
    EXPECT_EQ(copy->getIdentifier(), 5u);
    first->releaseRef();
    second->releaseRef();
    EXPECT_EQ(copy->getObject(), object);
    copy->releaseRef();
}

TEST_F(XmlObjectTest, IdentityHashAndOrderByIdentifier)
{
    // Gives 0x100000010: the low half equals the identifier of c, and only the high half tells
    // them apart.
    const uint64 high = (uint64(1) << 32) | 0x10;
    FXmlReference a(high);
    FXmlInstance b(high, nullptr, "x");
    FXmlReference c(0x10);
    // Equality goes by identifier, so a reference equals an instance. This lets one be looked up
    // by the other.
    EXPECT_TRUE(a.isEqual(&b));
    EXPECT_FALSE(a.isEqual(&c)); // the high half counts
    // A result of 0 from compare is thus no proof of equality; isEqual has to decide that.
    EXPECT_EQ(a.compare(&c), 0); // ordering looks at the low half only
    FXmlReference small(1);
    FXmlReference large(0xFFFFFFFF);
    // In 32 bits 1 - 0xFFFFFFFF wraps to 2, so the smaller identifier sorts as the greater one.
    EXPECT_GT(small.compare(&large), 0); // a wrapping 32-bit subtraction
    // The hash uses all 64 bits: 0x100000010 >> 4 is 268435457, and modulo 50 that is 7. The low
    // half alone would give 1.
    EXPECT_EQ(a.hash(50), static_cast<uint32>((high >> 4) % 50));

    // Live objects hash their address in 32 bits, wrappers their identifier.
    Node live;
    const auto address = static_cast<uint32>(FXmlObject::identifierOf(&live));
    // The address is cut to 32 bits before the shift, but a wrapper's identifier is not. The two
    // hashes agree for certain only while the address fits in 32 bits.
    EXPECT_EQ(archiveObjectHash(&live, 50), static_cast<int32>((address >> 4) % 50));
    EXPECT_EQ(archiveObjectHash(&a, 50), static_cast<int32>(a.hash(50)));
    EXPECT_EQ(archiveObjectHash(nullptr, 50), 0);
    FXmlReference probe(FXmlObject::identifierOf(&live));
    EXPECT_TRUE(probe.isA("FXmlObject"));
    EXPECT_FALSE(probe.isA("FXmlInstance"));
}

TEST_F(XmlObjectTest, InstanceCopiesShareObjectAndState)
{
    FXmlInstance original(9, stateWithValue(4), "WrapTestNode");
    auto* copy = static_cast<FXmlInstance*>(original.clone());
    // Both hold the same state, not two equal ones, so a change made through one would be seen
    // through the other.
    EXPECT_EQ(copy->getAttributes(), original.getAttributes());
    EXPECT_EQ(copy->getArchiveName(), "WrapTestNode");
    EXPECT_EQ(copy->getIdentifier(), 9u);
    CmObject* made = original.getObject();
    copy->releaseRef();
    // Cloned after the object was made, so it has to take over that object; making another would
    // break identity between copies.
    auto* later = static_cast<FXmlInstance*>(original.clone());
    EXPECT_EQ(later->getObject(), made);
    later->releaseRef();
}

// ---------------------------------------------------------------------------
// The wrapping pass

TEST_F(XmlObjectTest, SameObjectTwiceGivesInstanceThenReference)
{
    FAttributes list;
    auto* node = new Node(11);
    // The entry takes its own reference, which is why the releaseRef below leaves the node alive
    // with the list as sole owner. The second entry just borrows the pointer.
    list.setObject("first", node, 2);
    list.setObject("second", node, 0);
    node->releaseRef();
    ASSERT_TRUE(FAttributes::resolveObjects(&list));

    FXmlObject* first = wrapperAt(list, "first");
    FXmlObject* second = wrapperAt(list, "second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The order of the entries decides: the one met first gets the state, and the later one merely
    // names the same identifier.
    EXPECT_TRUE(first->isTypeOf("FXmlInstance"));
    EXPECT_TRUE(second->isTypeOf("FXmlReference"));
    EXPECT_EQ(first->getIdentifier(), second->getIdentifier());
    EXPECT_EQ(static_cast<FXmlInstance*>(first)->getArchiveName(), "WrapTestNode");
    ASSERT_NE(first->getAttributes(), nullptr);
    EXPECT_EQ(first->getAttributes()->getInt64Value("value"), 11);
    // The snapshot no longer holds the live object: it was freed with the pass.
    EXPECT_EQ(Node::live, liveBefore);

    // Reading the snapshot back makes a new object.
    CmObject* made = list.getXmlObject("first", "WrapTestNode");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<Node*>(made)->value, 11);
}

TEST_F(XmlObjectTest, CyclesAreWrappedOnce)
{
    FAttributes list;
    auto* node = new Node(1);
    node->link = node; // its state holds the node itself
    list.setObject("node", node, 1);
    // The entry was given the first reference and drops it during the pass. This second one keeps
    // the node readable for the check of stores.
    node->retain();
    ASSERT_TRUE(FAttributes::resolveObjects(&list));
    // The node must be recorded before its state is walked. Otherwise its own link would have it
    // stored again, without end.
    EXPECT_EQ(node->stores, 1);
    node->releaseRef();

    FXmlObject* instance = wrapperAt(list, "node");
    ASSERT_NE(instance, nullptr);
    FAttributes* state = instance->getAttributes();
    ASSERT_NE(state, nullptr);
    FXmlObject* back = wrapperAt(*state, "link");
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isTypeOf("FXmlReference"));
    EXPECT_EQ(back->getIdentifier(), instance->getIdentifier());

    // Two objects that hold each other.
    auto* a = new Node(2);
    auto* b = new Node(3);
    a->link = b;
    b->link = a;
    FAttributes pair;
    pair.setObject("a", a, 1);
    pair.setObject("b", b, 1);
    ASSERT_TRUE(FAttributes::resolveObjects(&pair));
    EXPECT_TRUE(wrapperAt(pair, "a")->isTypeOf("FXmlInstance"));
    // The walk goes depth first: wrapping a stores its state, where b is met under "link" and gets
    // its instance. By the time the pass reaches this entry, b is already known.
    EXPECT_TRUE(wrapperAt(pair, "b")->isTypeOf("FXmlReference"));
}

TEST_F(XmlObjectTest, WrappedObjectsStayAliveUntilThePassEnds)
{
    // Each entry holds the only reference on its object, and the entry lets go
    // of it as soon as it is wrapped. Were the freed addresses reused during
    // the pass, a new object could be taken for one already wrapped.
    FAttributes list;
    for (int32 i = 0; i < 20; ++i)
    {
        std::string key = "k" + std::to_string(i);
        list.setObject(key.c_str(), new Node(i), 1);
    }
    ASSERT_TRUE(FAttributes::resolveObjects(&list));
    for (int32 i = 0; i < 20; ++i)
    {
        std::string key = "k" + std::to_string(i);
        FXmlObject* wrapper = wrapperAt(list, key.c_str());
        ASSERT_NE(wrapper, nullptr);
        // A reference here would mean that a node was taken for an earlier one at the same
        // address.
        EXPECT_TRUE(wrapper->isTypeOf("FXmlInstance")) << key;
        EXPECT_EQ(wrapper->getAttributes()->getInt64Value("value"), i);
    }
    EXPECT_EQ(Node::live, liveBefore);
}

TEST_F(XmlObjectTest, ObjectsMadeDuringThePassAreNotMistakenForOthers)
{
    // Each parent's state holds a child made just for it; the child goes as
    // soon as its entry is wrapped, and the next child may get its memory.
    FAttributes list;
    for (int32 i = 0; i < 20; ++i)
    {
        auto* parent = new Node(i);
        parent->makeChild = true;
        list.setObject(("p" + std::to_string(i)).c_str(), parent, 1);
    }
    ASSERT_TRUE(FAttributes::resolveObjects(&list));
    for (int32 i = 0; i < 20; ++i)
    {
        FXmlObject* parent = wrapperAt(list, ("p" + std::to_string(i)).c_str());
        ASSERT_NE(parent, nullptr);
        ASSERT_NE(parent->getAttributes(), nullptr);
        FXmlObject* child = wrapperAt(*parent->getAttributes(), "child");
        ASSERT_NE(child, nullptr);
        // The children are made one after another while the pass runs, so they too must be kept
        // until it ends. The value i + 100 below also proves that the state belongs to this
        // parent's child.
        ASSERT_TRUE(child->isTypeOf("FXmlInstance")) << i;
        EXPECT_EQ(child->getAttributes()->getInt64Value("value"), i + 100);
    }
    EXPECT_EQ(Node::live, liveBefore);
}

TEST_F(XmlObjectTest, TextsAndBlocksBecomeOwnCopies)
{
    char8 narrow[] = "narrow";
    char16 wide[] = u"wide";
    const uint8 bytes[3] = {1, 2, 3};
    // The test keeps the one reference this starts with, and the entry below merely borrows it.
    auto* keep = new CmBuffer(bytes, 3);
    FAttributes list;
    list.setString("narrow", narrow, false);
    list.setWideString("wide", wide, false);
    list.addString("strings", wide, false);
    list.setBinary("block", bytes, 3, false);
    list.setObject("buffer", keep, 0);
    ASSERT_TRUE(FAttributes::resolveObjects(&list));

    // Changing the sources after the pass shows whether the list still points at them.
    narrow[0] = 'X';
    wide[0] = u'X';
    EXPECT_STREQ(list.getStringPtr("narrow"), "narrow");
    EXPECT_EQ(std::u16string(list.getWideStringPtr("wide")), u"wide");
    auto* strings = static_cast<FStringList*>(list.getAttrList("strings"));
    ASSERT_NE(strings, nullptr);
    EXPECT_TRUE(strings->isOwning());
    EXPECT_EQ(std::u16string(strings->at(0)), u"wide");

    CmObject* block = list.findEntry("block")->getObject();
    // The raw block becomes a memory stream set back to position 0, ready to be read from its
    // first byte.
    ASSERT_TRUE(block->isTypeOf("FMemoryStream"));
    EXPECT_EQ(static_cast<FMemoryStream*>(block)->getSize(), 3);
    EXPECT_EQ(static_cast<FMemoryStream*>(block)->tell(), 0);
    EXPECT_NE(list.getBinaryPtr("block"), static_cast<const void*>(bytes));
    EXPECT_EQ(std::memcmp(list.getBinaryPtr("block"), bytes, 3), 0);

    // A referred buffer is now held by the entry as well.
    EXPECT_EQ(keep->getRefCount(), 2);
    EXPECT_TRUE(list.findEntry("buffer")->getFlags() & FAttributeValue::kShared);
    // From here on the entry is the sole owner, and the size must still be readable through it.
    keep->releaseRef();
    EXPECT_EQ(list.getBinarySize("buffer"), 3u);
}

TEST_F(XmlObjectTest, ListsAndNestedListsAreWrapped)
{
    FAttributes list;
    auto* nested = new FAttributes;
    // Nodes on the stack must be borrowed, with ownership 0 or false, since a final releaseRef
    // would delete memory that was never allocated.
    Node inNested(1);
    nested->setObject("node", &inNested, 0);
    list.setObject("nested", nested, 1);

    Node inList(2);
    Node alsoInList(3);
    list.addListObject("objects", &inList, false);
    list.addListObject("objects", &alsoInList, false);
    list.addListObject("objects", &inList, false);
    list.addListObject("empty", &inList, false);
    FAttrList* emptyList = list.getAttrList("empty");
    // Adding an object and then removing it is how the test gets a list that exists but has no
    // elements.
    static_cast<FObjectList*>(emptyList)->getArray().removeAll();

    auto* item = new FAttributes;
    Node inSub(4);
    item->setObject("node", &inSub, 0);
    list.queueObject("subs", item);

    ASSERT_TRUE(FAttributes::resolveObjects(&list));
    // The nested list is walked in place and not wrapped itself, so the pointer from before the
    // pass is still good.
    EXPECT_NE(wrapperAt(*nested, "node"), nullptr);
    EXPECT_NE(wrapperAt(*item, "node"), nullptr);
    EXPECT_EQ(list.getAttrList("empty"), emptyList); // left as it is

    auto* objects = static_cast<FObjectList*>(list.getAttrList("objects"));
    ASSERT_NE(objects, nullptr);
    EXPECT_TRUE(objects->isOwning());
    ASSERT_EQ(objects->count(), 3);
    EXPECT_TRUE(objects->at(0)->isTypeOf("FXmlInstance"));
    EXPECT_TRUE(objects->at(1)->isTypeOf("FXmlInstance"));
    EXPECT_TRUE(objects->at(2)->isTypeOf("FXmlReference"));
    // The list and the pass have both let go of their references, leaving the one the node started
    // with.
    EXPECT_EQ(inList.getRefCount(), 1);
}

TEST_F(XmlObjectTest, StoreFailureFailsThePass)
{
    FAttributes list;
    Node good(1);
    Node bad(2);
    bad.refuseStore = true;
    // Set before the refusing node, so that it is already wrapped when the pass fails. There is no
    // rollback.
    list.setObject("good", &good, 0);
    list.setObject("bad", &bad, 0);
    EXPECT_FALSE(FAttributes::resolveObjects(&list));
    EXPECT_NE(wrapperAt(list, "good"), nullptr); // converted stays converted
    EXPECT_EQ(list.findEntry("bad")->getObject(), &bad);

    // Inside a sub-list a failure is not looked at.
    FAttributes withSub;
    auto* item = new FAttributes;
    item->setObject("bad", &bad, 0);
    withSub.queueObject("subs", item);
    EXPECT_TRUE(FAttributes::resolveObjects(&withSub));

    FAttributes withList;
    withList.addListObject("objects", &bad, false);
    EXPECT_FALSE(FAttributes::resolveObjects(&withList));
    // On failure the element in the list remains the live object, not a null or a half-made
    // wrapper.
    EXPECT_EQ(static_cast<FObjectList*>(withList.getAttrList("objects"))->at(0), &bad);
}

TEST_F(XmlObjectTest, WrapObjectWithAnOwnTable)
{
    CmHashTable table(50);
    // Has to be set before the first wrapObject call, because a node is found again by the slot
    // that this hash gave it.
    table.setHashFunction(archiveObjectHash);
    table.ownership = 2;
    Node node(5);
    FXmlObject* first = FAttributes::wrapObject(&node, table);
    FXmlObject* second = FAttributes::wrapObject(&node, table);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->isTypeOf("FXmlInstance"));
    EXPECT_TRUE(second->isTypeOf("FXmlReference"));
    // wrapObject links no target, so this reference has an identifier but can't answer an object.
    EXPECT_EQ(second->getObject(), nullptr); // no target
    EXPECT_EQ(first->getIdentifier(), FXmlObject::identifierOf(&node));
    // wrapObject hands its result to the caller, who has to release it; the table doesn't do so.
    first->releaseRef();
    second->releaseRef();
    EXPECT_EQ(FAttributes::wrapObject(nullptr, table), nullptr);
    // The table holds references on what was wrapped. They must be gone before the node, a local
    // variable, is destroyed, and the count of 1 confirms it.
    table.removeAll();
    EXPECT_EQ(node.getRefCount(), 1);
}
