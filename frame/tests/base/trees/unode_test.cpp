#include "base/trees/unode.h"

#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// A node that counts how many of its kind are alive.
class UNodeTestCounted : public UNode
{
    CM_DECLARE_CLASS_NO_RECORD(UNodeTestCounted, UNode)

    explicit UNodeTestCounted(const char8* text) : UNode(text, nullptr) { ++live; }
    UNodeTestCounted(const UNodeTestCounted& other) : UNode(other) { ++live; }
    ~UNodeTestCounted() override { --live; }

    static inline int32 live = 0;
};

UNode* addNamed(UNode* parent, const Veltraxon::ConstString& name)
{
    auto* node = new UNode(name, nullptr);
    EXPECT_TRUE(parent->addChild(node));
    return node;
}

std::string nameOf(const UNode* node)
{
    Veltraxon::String copy(node->getName());
    copy.toWideString();
    std::string ascii;
    for (int32 i = 0; i < copy.length(); ++i)
        ascii += static_cast<char>(copy.getChar16(i));
    return ascii;
}

// Names level by level: "name(child,child(grandchild))".
std::string shapeOf(const UNode* node)
{
    std::string text = nameOf(node);
    if (node->countChildren() == 0) return text;
    text += "(";
    for (int32 i = 0; i < node->countChildren(); ++i)
        text += (i ? "," : "") + shapeOf(node->childAt(i));
    return text + ")";
}

TEST(UNodeTest, AddingTheSameChildTwiceKeepsOneEntry)
{
    UNode root("Root", nullptr);
    auto* child = new UNode("Child", nullptr);
    EXPECT_TRUE(root.addChild(child));
    EXPECT_EQ(child->getParent(), &root);
    EXPECT_TRUE(root.addChild(child));
    EXPECT_EQ(root.countChildren(), 1);
    EXPECT_EQ(child->getRefCount(), 1);
    EXPECT_FALSE(root.addChild(nullptr));
}

TEST(UNodeTest, EmptyNodeAnswersNothing)
{
    UNode empty;
    EXPECT_TRUE(empty.getName().isEmpty());
    EXPECT_EQ(empty.getParent(), nullptr);
    EXPECT_EQ(empty.countChildren(), 0);
    EXPECT_EQ(empty.childAt(0), nullptr);
    EXPECT_EQ(empty.findChild("A"), nullptr);
}

TEST(UNodeTest, TwoArgumentConstructorOnlyLinksTheParent)
{
    UNode root("Root", nullptr);
    UNode child("Child", &root);
    EXPECT_EQ(child.getParent(), &root);
    EXPECT_EQ(root.countChildren(), 0);
}

TEST(UNodeTest, FindChildAnswersTheFirstOfEqualNames)
{
    UNode root("Root", nullptr);
    UNode* first = addNamed(&root, "Same");
    UNode* second = addNamed(&root, "Same");
    UNode* wide = addNamed(&root, u"Wide");
    EXPECT_NE(first, second);
    EXPECT_EQ(root.countChildren(), 3);
    EXPECT_EQ(root.childAt(1), second);
    EXPECT_EQ(root.childAt(3), nullptr);
    EXPECT_EQ(root.findChild("Same"), first);
    EXPECT_EQ(root.findChild("same"), nullptr);
    EXPECT_EQ(root.findChild("Sam"), nullptr);
    EXPECT_EQ(root.findChild("Same "), nullptr);
    // Texts of either width compare by their characters.
    EXPECT_EQ(root.findChild("Wide"), wide);
    EXPECT_EQ(root.findChild(u"Same"), first);

    EXPECT_TRUE(first->hasSameName(second));
    EXPECT_FALSE(first->hasSameName(wide));
    EXPECT_FALSE(first->hasSameName(nullptr));
}

TEST(UNodeTest, CollectNodesPutsDescendantsBeforeTheirNode)
{
    UNode root("Root", nullptr);
    UNode* child = addNamed(&root, "Child");
    UNode* grandchild = addNamed(child, "Grandchild");

    CmArray deep;
    root.collectNodes(deep, true, true);
    ASSERT_EQ(deep.count(), 3);
    EXPECT_EQ(deep.at(0), &root);
    EXPECT_EQ(deep.at(1), grandchild);
    EXPECT_EQ(deep.at(2), child);

    UNode* second = addNamed(&root, "Second");
    CmArray flat;
    root.collectNodes(flat, false, false);
    ASSERT_EQ(flat.count(), 2);
    EXPECT_EQ(flat.at(0), child);
    EXPECT_EQ(flat.at(1), second);
}

TEST(UNodeTest, AttributesRoundTripKeepsNamesAndOrderAtEveryLevel)
{
    UNode root("Root", nullptr);
    UNode* a = addNamed(&root, "A");
    addNamed(a, "A1");
    addNamed(a, u"A\u00e92");
    UNode* b = addNamed(&root, "B");
    addNamed(addNamed(b, "B1"), "B11");
    addNamed(&root, "A");

    FAttributes attributes;
    EXPECT_TRUE(root.storeAttributes(attributes));
    EXPECT_STREQ(attributes.getString8Ptr("String"), "Root");

    UNode copy;
    EXPECT_TRUE(copy.restoreAttributes(attributes));
    EXPECT_EQ(shapeOf(&copy), "Root(A(A1,A\xe9"
                              "2),B(B1(B11)),A)");
    EXPECT_EQ(shapeOf(&copy), shapeOf(&root));
    // The stored nodes themselves are linked to the new node.
    EXPECT_EQ(copy.childAt(0), a);
    EXPECT_EQ(a->getParent(), &copy);
}

TEST(UNodeTest, RestoreStopsAtTheFirstEntryThatIsNoNode)
{
    FAttributes attributes;
    auto* first = new UNode("First", nullptr);
    auto* stranger = new CmObject;
    auto* after = new UNode("After", nullptr);
    attributes.addListObject("Children", first, true);
    attributes.addListObject("Children", stranger, true);
    attributes.addListObject("Children", after, true);

    UNode node("Kept", nullptr);
    EXPECT_TRUE(node.restoreAttributes(attributes));
    ASSERT_EQ(node.countChildren(), 1);
    EXPECT_EQ(node.childAt(0), first);
    EXPECT_EQ(first->getRefCount(), 2);
    EXPECT_EQ(after->getRefCount(), 1);
    // No "String": the name stays.
    EXPECT_EQ(nameOf(&node), "Kept");
}

TEST(UNodeTest, DestructionReleasesChildrenAndUnlinksSurvivors)
{
    ASSERT_EQ(UNodeTestCounted::live, 0);
    auto* root = new UNodeTestCounted("Root");
    auto* kept = new UNodeTestCounted("Kept");
    root->addChild(new UNodeTestCounted("A"));
    root->addChild(kept);
    kept->addChild(new UNodeTestCounted("B"));
    kept->retain();
    EXPECT_EQ(UNodeTestCounted::live, 4);

    root->releaseRef();
    EXPECT_EQ(UNodeTestCounted::live, 2);
    EXPECT_EQ(kept->getParent(), nullptr);
    EXPECT_EQ(kept->countChildren(), 1);
    kept->releaseRef();
    EXPECT_EQ(UNodeTestCounted::live, 0);
}

TEST(UNodeTest, CloneCopiesNameAndLinkButNoChildren)
{
    UNode root("Root", nullptr);
    UNode* child = addNamed(&root, "Child");
    addNamed(child, "Grandchild");

    CmObject* clone = child->clone();
    ASSERT_TRUE(clone->isTypeOf("UNode"));
    auto* copy = static_cast<UNode*>(clone);
    EXPECT_EQ(nameOf(copy), "Child");
    EXPECT_EQ(copy->getParent(), &root);
    EXPECT_EQ(copy->countChildren(), 0);
    EXPECT_EQ(root.countChildren(), 1);
    copy->releaseRef();
}

TEST(UTreeTest, BaseTreeHasNoRootAndBothClassesAreCreatable)
{
    UTree tree;
    EXPECT_EQ(tree.getRoot(), nullptr);
    CmObject* clone = tree.clone();
    EXPECT_TRUE(clone->isTypeOf("UTree"));
    clone->releaseRef();

    for (const char* name : {"UTree", "UNode"})
    {
        CmObject* made = FClassRegistry::instance()->createInstance(name);
        ASSERT_NE(made, nullptr) << name;
        EXPECT_TRUE(made->isTypeOf(name));
        EXPECT_TRUE(made->isA("CmObject"));
        made->releaseRef();
    }
}

} // namespace
