#include "base/trees/fnode.h"

#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/strings/fstring.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace
{

// A parent whose children are released through the test's own references.
class FNodeTest : public ::testing::Test
{
protected:
    void TearDown() override { root->releaseRef(); }

    // A new child of `parent` (the list takes the creation reference).
    FNode* add(FNode* parent, const char8* id)
    {
        auto* node = new FNode(id, nullptr);
        EXPECT_TRUE(parent->addChild(node));
        return node;
    }

    static std::string idOf(const FNode* node) { return node->getID().text8(); }

    static std::string pathOf(const FNode* node, const FNode* stop = nullptr)
    {
        FString path;
        node->getPath(path, stop);
        return path.text8();
    }

    FNode* root = new FNode("Root", nullptr);
};

TEST_F(FNodeTest, SiblingsWithOneNameAreNumberedFromTwo)
{
    FNode* first = add(root, "N");
    FNode* second = add(root, "N");
    FNode* third = add(root, "N");
    EXPECT_EQ(idOf(first), "N");
    EXPECT_EQ(idOf(second), "N 2");
    EXPECT_EQ(idOf(third), "N 3");

    // A gap is filled first.
    root->removeChild(second);
    second->releaseRef();
    EXPECT_EQ(idOf(add(root, "N")), "N 2");
    EXPECT_EQ(idOf(add(root, "M")), "M");
}

TEST_F(FNodeTest, InsertChildAndTheTwoArgumentConstructorMakeNamesUnique)
{
    FNode* first = add(root, "N");
    auto* inserted = new FNode("N", nullptr);
    EXPECT_TRUE(root->insertChild(inserted, 0));
    EXPECT_EQ(idOf(inserted), "N 2");
    EXPECT_EQ(root->getChild(0), inserted);
    EXPECT_EQ(root->getChild(1), first);

    auto* atEnd = new FNode("N", nullptr);
    EXPECT_TRUE(root->insertChild(atEnd, -1));
    EXPECT_EQ(root->getChild(2), atEnd);
    EXPECT_EQ(idOf(atEnd), "N 3");

    // Outside the list: refused, the caller keeps its node.
    auto* outside = new FNode("X", nullptr);
    EXPECT_FALSE(root->insertChild(outside, 7));
    EXPECT_EQ(root->countChildren(), 3);
    outside->releaseRef();

    // Named against the parent's children, but not entered into its list.
    auto* detached = new FNode("N", root);
    EXPECT_EQ(idOf(detached), "N 4");
    EXPECT_EQ(detached->getParent(), root);
    EXPECT_EQ(root->countChildren(), 3);
    EXPECT_EQ(detached->getIndexInParent(), -1);
    detached->releaseRef();
    EXPECT_FALSE(root->insertChild(nullptr, 0));
}

TEST_F(FNodeTest, RenamingKeepsOwnNameAndGivesUpOnATakenNumber)
{
    FNode* first = add(root, "N");
    FNode* second = add(root, "N");
    FNode* third = add(root, "N");

    first->setID("N");
    EXPECT_EQ(idOf(first), "N");
    // "N" is taken, "N 2" too, and "N 3" is this node's own: it stays.
    third->setID("N");
    EXPECT_EQ(idOf(third), "N 3");
    // "N 2" is taken by another, "N 3" is this node's: it stays as it was.
    second->setID("N");
    EXPECT_EQ(idOf(second), "N 2");
    second->setID("Other");
    EXPECT_EQ(idOf(second), "Other");
    EXPECT_TRUE(root->hasChild("Other"));
    EXPECT_FALSE(root->hasChild("other"));
}

TEST_F(FNodeTest, SetIdWithoutParentKeepsOnEmptyAndClearsOnNull)
{
    FNode node("Name", nullptr);
    node.setID("");
    EXPECT_EQ(idOf(&node), "Name");
    node.setID("Other");
    EXPECT_EQ(idOf(&node), "Other");
    node.setID(nullptr);
    EXPECT_EQ(idOf(&node), "");
}

TEST_F(FNodeTest, OverlongDuplicateNameStopsCounting)
{
    // "text number" no longer fits the 1024-byte buffer: the first candidate is
    // the text cut to 1023 bytes; once that is taken too, no other can be had.
    std::string longName(1100, 'a');
    FNode* first = add(root, longName.c_str());
    FNode* second = add(root, longName.c_str());
    FNode* third = add(root, longName.c_str());
    EXPECT_EQ(idOf(first), longName);
    EXPECT_EQ(idOf(second), std::string(1023, 'a'));
    EXPECT_EQ(idOf(third), longName);
}

TEST_F(FNodeTest, AddingAChildTwiceKeepsOneEntry)
{
    FNode* child = add(root, "A");
    EXPECT_TRUE(root->addChild(child));
    EXPECT_EQ(root->countChildren(), 1);
    EXPECT_EQ(idOf(child), "A");
    EXPECT_EQ(child->getRefCount(), 1);
    EXPECT_FALSE(root->addChild(nullptr));
}

TEST_F(FNodeTest, QueriesOnEmptyAndFilledLists)
{
    FNode empty;
    EXPECT_EQ(empty.countChildren(), 0);
    EXPECT_EQ(empty.getChild(0), nullptr);
    EXPECT_EQ(empty.findChild("A"), nullptr);
    EXPECT_EQ(empty.indexOfChild(root), -1);
    EXPECT_FALSE(empty.removeChild(root));
    EXPECT_EQ(empty.getIndexInParent(), -1);
    empty.removeAllChildren();

    FNode* a = add(root, "A");
    FNode* b = add(root, "B");
    EXPECT_EQ(root->getChild(1), b);
    EXPECT_EQ(root->getChild(2), nullptr);
    EXPECT_EQ(root->getChild(-1), nullptr);
    EXPECT_EQ(root->indexOfChild(b), 1);
    EXPECT_EQ(root->indexOfChild(nullptr), -1);
    EXPECT_EQ(a->getIndexInParent(), 0);
    EXPECT_EQ(b->getIndexInParent(), 1);
    EXPECT_EQ(a->getParent(), root);
    EXPECT_EQ(root->findChild("B"), b);
    EXPECT_EQ(root->findChild(nullptr), nullptr);
    EXPECT_TRUE(a->isSameID(a));
    EXPECT_FALSE(a->isSameID(b));
    EXPECT_FALSE(a->isSameID(nullptr));
}

TEST_F(FNodeTest, RemoveChildHandsTheReferenceBack)
{
    FNode* a = add(root, "A");
    FNode* b = add(root, "B");
    EXPECT_TRUE(root->removeChild(a));
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(a->getRefCount(), 1);
    EXPECT_EQ(root->countChildren(), 1);
    EXPECT_EQ(root->getChild(0), b);
    EXPECT_FALSE(root->removeChild(nullptr));

    // A node of another parent is left as it is.
    FNode other("Other", nullptr);
    EXPECT_TRUE(other.addChild(a));
    EXPECT_FALSE(root->removeChild(a));
    EXPECT_EQ(a->getParent(), &other);
    EXPECT_EQ(other.countChildren(), 1);

    // Re-attached after removal.
    EXPECT_TRUE(other.removeChild(a));
    EXPECT_TRUE(root->addChild(a));
    EXPECT_EQ(a->getParent(), root);
}

TEST_F(FNodeTest, RemoveAllChildrenAndDestructionReleaseEveryChild)
{
    FNode* a = add(root, "A");
    FNode* b = add(root, "B");
    FNode* grandchild = add(b, "C");
    a->retain();
    grandchild->retain();

    root->removeAllChildren();
    EXPECT_EQ(root->countChildren(), 0);
    EXPECT_EQ(a->getRefCount(), 1);
    // A child that outlives the list no longer points into it.
    EXPECT_EQ(a->getParent(), nullptr);
    // B went with the list; its child survives without a dangling parent.
    EXPECT_EQ(grandchild->getRefCount(), 1);
    EXPECT_EQ(grandchild->getParent(), nullptr);
    a->releaseRef();
    grandchild->releaseRef();
}

TEST_F(FNodeTest, PathsLeaveOutTheRootAndStopAtTheStopNode)
{
    FNode* a = add(root, "A");
    FNode* b = add(a, "B");
    FNode* c = add(b, "C");
    FNode* d = add(c, "D");

    EXPECT_EQ(pathOf(root), "");
    EXPECT_EQ(pathOf(a), "A");
    EXPECT_EQ(pathOf(b), "A\\B");
    EXPECT_EQ(pathOf(d), "A\\B\\C\\D");
    EXPECT_EQ(pathOf(d, b), "C\\D");
    EXPECT_EQ(pathOf(d, d), "");
    // A stop node that is not above the node changes nothing.
    EXPECT_EQ(pathOf(c, d), "A\\B\\C");

    FString previous("stale");
    root->getPath(previous, nullptr);
    EXPECT_TRUE(previous.isEmpty());
}

TEST_F(FNodeTest, FindByPathWalksTheIdentifiers)
{
    FNode* a = add(root, "A");
    FNode* b = add(a, "B");
    FNode* c = add(b, "C");

    struct Case
    {
        const char8* path;
        bool selfWhenEmpty;
        FNode* expected;
    };
    const Case cases[] = {
        {"", true, root},        {nullptr, true, root}, {"", false, nullptr},    {"A", true, a},
        {"A\\B\\C", true, c},    {"A\\B", false, b},    {"A\\", true, nullptr},  {"A\\X", true, nullptr},
        {"X\\B", true, nullptr}, {"B", true, nullptr},  {"a\\B", true, nullptr}, {"A\\B\\C\\", true, nullptr},
    };
    for (const Case& test : cases)
        EXPECT_EQ(root->findByPath(test.path, test.selfWhenEmpty), test.expected)
            << (test.path ? test.path : "(null)") << " " << test.selfWhenEmpty;
    EXPECT_EQ(a->findByPath("B\\C"), c);
}

TEST_F(FNodeTest, CollectNodesPutsDescendantsBeforeTheirNode)
{
    FNode* a = add(root, "A");
    FNode* a1 = add(a, "A1");
    FNode* b = add(root, "B");

    CmArray deep;
    root->collectNodes(deep, true, true);
    ASSERT_EQ(deep.count(), 4);
    EXPECT_EQ(deep.at(0), root);
    EXPECT_EQ(deep.at(1), a1);
    EXPECT_EQ(deep.at(2), a);
    EXPECT_EQ(deep.at(3), b);

    CmArray flat;
    root->collectNodes(flat, false, false);
    ASSERT_EQ(flat.count(), 2);
    EXPECT_EQ(flat.at(0), a);
    EXPECT_EQ(flat.at(1), b);
}

TEST_F(FNodeTest, MakeChildIdsUniqueRenamesLaterDuplicates)
{
    add(root, "N");
    FNode* second = add(root, "Take");
    FNode* third = add(root, "Take 7");
    EXPECT_TRUE(root->makeChildIDsUnique());

    // Restoring an identifier sets it as it is: siblings may then repeat one.
    FAttributes attributes;
    attributes.setString("IDString", "N 2!");
    third->restoreAttributes(attributes);
    second->restoreAttributes(attributes);
    ASSERT_EQ(idOf(second), "N 2!");
    ASSERT_EQ(idOf(third), "N 2!");

    // The later one is stripped to its letters ("N") and numbered from there.
    EXPECT_FALSE(root->makeChildIDsUnique());
    EXPECT_EQ(idOf(second), "N 2!");
    EXPECT_EQ(idOf(third), "N 2");
    EXPECT_TRUE(root->makeChildIDsUnique());
}

TEST_F(FNodeTest, AttributesCarryTheIdentifierAndTheChildren)
{
    FNode* a = add(root, "A");
    add(a, "A1");
    add(root, "B");

    FAttributes attributes;
    EXPECT_TRUE(root->storeAttributes(attributes));
    EXPECT_STREQ(attributes.getString8Ptr("IDString"), "Root");

    FNode copy;
    EXPECT_TRUE(copy.restoreAttributes(attributes));
    EXPECT_EQ(idOf(&copy), "Root");
    ASSERT_EQ(copy.countChildren(), 2);
    // The stored children themselves move into the new list, with a reference of its own.
    EXPECT_EQ(copy.getChild(0), a);
    EXPECT_EQ(a->getParent(), &copy);
    EXPECT_EQ(a->getRefCount(), 2);
    EXPECT_EQ(idOf(copy.getChild(1)), "B");
    EXPECT_EQ(copy.findByPath("A\\A1")->getParent(), a);
    root->removeAllChildren();
}

TEST_F(FNodeTest, RestoreSkipsEntriesThatAreNoNodes)
{
    FAttributes attributes;
    auto* stranger = new CmObject;
    auto* first = new FNode("A", nullptr);
    auto* second = new FNode("B", nullptr);
    attributes.addListObject("Children", first, true);
    attributes.addListObject("Children", stranger, true);
    attributes.addListObject("Children", second, true);
    attributes.setString16("IDString", u"Wide");

    EXPECT_TRUE(root->restoreAttributes(attributes));
    ASSERT_EQ(root->countChildren(), 2);
    EXPECT_EQ(root->getChild(0), first);
    EXPECT_EQ(root->getChild(1), second);
    EXPECT_EQ(stranger->getRefCount(), 1);
    EXPECT_EQ(idOf(root), "Wide");

    // Restored again: the same children are in the list already and stay once.
    EXPECT_TRUE(root->restoreAttributes(attributes));
    EXPECT_EQ(root->countChildren(), 2);
    EXPECT_EQ(first->getRefCount(), 2);
}

TEST_F(FNodeTest, SetParentAndCloneKeepTheLinkButNotTheChildren)
{
    add(root, "A");
    FNode* b = add(root, "B");
    add(b, "B1");

    FNode loose("A", nullptr);
    loose.setParent(root);
    EXPECT_EQ(idOf(&loose), "A 2");
    EXPECT_EQ(loose.getParent(), root);
    EXPECT_EQ(root->countChildren(), 2);
    loose.setParent(nullptr);
    EXPECT_EQ(loose.getParent(), nullptr);

    CmObject* clone = b->clone();
    ASSERT_TRUE(clone->isA("FNode"));
    auto* copy = static_cast<FNode*>(clone);
    EXPECT_EQ(idOf(copy), "B");
    EXPECT_EQ(copy->getParent(), root);
    EXPECT_EQ(copy->countChildren(), 0);
    EXPECT_EQ(b->countChildren(), 1);
    copy->releaseRef();
}

TEST(FTreeTest, BaseTreeHasNoRoot)
{
    FTree tree;
    EXPECT_EQ(tree.getRoot(), nullptr);
    EXPECT_TRUE(tree.isA("FTree"));
    CmObject* made = FClassRegistry::instance()->createInstance("FNode");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isTypeOf("FNode"));
    made->releaseRef();
}

// ---------------------------------------------------------------------------
// FNodeID

void writeElement(FNodeID& id, const char8* text)
{
    ASSERT_TRUE(id.writeInt32(FNodeID::kMarker));
    ASSERT_TRUE(FString::writeString(id, Veltraxon::ConstString(text)));
}

std::string readPath(FNodeID& id, bool includeFirst, bool* result = nullptr)
{
    FString path("untouched");
    bool ok = id.getPath(path, includeFirst);
    if (result) *result = ok;
    return path.text8();
}

TEST(FNodeIDTest, IsAMemoryStreamInReversedByteOrder)
{
    FNodeID id;
    EXPECT_EQ(id.getByteOrder(), 1);
    for (const char8* name : {"FNodeID", "FMemoryStream", "FStream", "CmObject"})
        EXPECT_TRUE(id.isA(name)) << name;
    EXPECT_FALSE(id.isA("FNode"));

    // Byte-reversed on this little-endian host: the marker reads "CONT".
    if constexpr (std::endian::native == std::endian::little)
    {
        ASSERT_TRUE(id.writeInt32(FNodeID::kMarker));
        ASSERT_EQ(id.getSize(), 4);
        EXPECT_EQ(std::string(static_cast<const char*>(id.getData()), 4), "CONT");
    }
}

TEST(FNodeIDTest, ReadsThePathWithOrWithoutTheRoot)
{
    FNodeID id;
    writeElement(id, "Root");
    writeElement(id, "Audio");
    writeElement(id, "Out 1");

    bool ok = false;
    EXPECT_EQ(readPath(id, false, &ok), "Audio\\Out 1");
    EXPECT_TRUE(ok);
    EXPECT_EQ(readPath(id, true, &ok), "Root\\Audio\\Out 1");
    EXPECT_TRUE(ok);

    FNodeID single;
    writeElement(single, "Root");
    EXPECT_EQ(readPath(single, false, &ok), "");
    EXPECT_TRUE(ok);
    EXPECT_EQ(readPath(single, true, &ok), "Root");
}

TEST(FNodeIDTest, TheOtherByteOrderIsReadAndToggled)
{
    for (uint16 written : {0, 1})
    {
        FNodeID id;
        id.setByteOrder(written);
        writeElement(id, "Root");
        writeElement(id, "Bus");
        // The reader starts in the other order and finds the marker reversed.
        id.setByteOrder(written ? 0 : 1);
        bool ok = false;
        EXPECT_EQ(readPath(id, true, &ok), "Root\\Bus") << written;
        EXPECT_TRUE(ok);
        EXPECT_EQ(id.getByteOrder(), written);
        // Read again in the order now set, with no toggling.
        EXPECT_EQ(readPath(id, false, &ok), "Bus");
        EXPECT_EQ(id.getByteOrder(), written);
    }
}

TEST(FNodeIDTest, PathEndsAtTheFirstValueThatIsNotTheMarker)
{
    FNodeID id;
    writeElement(id, "Root");
    writeElement(id, "A");
    ASSERT_TRUE(id.writeInt32(7));
    writeElement(id, "Hidden");
    EXPECT_EQ(readPath(id, false), "A");

    // A marker cut short ends the path as well.
    FNodeID cut;
    writeElement(cut, "Root");
    writeElement(cut, "A");
    ASSERT_TRUE(cut.writeInt16(0x434F));
    bool ok = false;
    EXPECT_EQ(readPath(cut, false, &ok), "A");
    EXPECT_TRUE(ok);
}

TEST(FNodeIDTest, DataWithoutTheMarkerOrWithABrokenRecordIsRefused)
{
    bool ok = true;
    FNodeID empty;
    EXPECT_EQ(readPath(empty, true, &ok), "untouched");
    EXPECT_FALSE(ok);

    FNodeID other;
    ASSERT_TRUE(other.writeInt32(0x12345678));
    EXPECT_EQ(readPath(other, true, &ok), "untouched");
    EXPECT_FALSE(ok);
    EXPECT_EQ(other.getByteOrder(), 1);

    // The marker followed by a text record that runs past the data.
    FNodeID broken;
    writeElement(broken, "Root");
    ASSERT_TRUE(broken.writeInt32(FNodeID::kMarker));
    ASSERT_TRUE(broken.writeInt32(40));
    ASSERT_TRUE(broken.writeInt32(0x41414141));
    EXPECT_EQ(readPath(broken, true, &ok), "untouched");
    EXPECT_FALSE(ok);
}

TEST(FNodeIDTest, EqualWhenTheBytesAreEqual)
{
    FNodeID first;
    writeElement(first, "Root");
    writeElement(first, "A");
    FNodeID copy(first);
    EXPECT_EQ(copy.getByteOrder(), 1);
    EXPECT_TRUE(copy.isEqual(&first));
    EXPECT_EQ(readPath(copy, false), "A");

    FNodeID different;
    writeElement(different, "Root");
    writeElement(different, "B");
    EXPECT_FALSE(different.isEqual(&first));

    FNodeID shorter;
    writeElement(shorter, "Root");
    EXPECT_FALSE(shorter.isEqual(&first));
    FNodeID none;
    FNodeID alsoNone;
    EXPECT_TRUE(none.isEqual(&alsoNone));

    FMemoryStream plain;
    plain.writeRaw(first.getData(), first.getSize());
    EXPECT_FALSE(first.isEqual(&plain));
    EXPECT_FALSE(first.isEqual(nullptr));

    CmObject* clone = first.clone();
    EXPECT_TRUE(first.isEqual(clone));
    clone->releaseRef();
}

} // namespace
