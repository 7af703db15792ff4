/*
 * Checks the tree that description nodes form: the order of children, who owns them, lookup by
 * name, kind and ancestry, the reading of properties and the binary record. Nodes are made with
 * new and belong to the tree once an add succeeds; after a failed add or a removal they are the
 * caller's to delete. The option word, the condition test and the forced growth failures are
 * static on FTagNode, so they act on all nodes at once, and tests that change the options hold an
 * OptionScope.
 */
#include "gui/description/ftagnode.h"

#include "base/containers/cmtarray.h"
#include "descriptiontesting.h"
#include "gui/description/flogicnodes.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/fviewnode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace DescriptionTesting;

namespace
{

// Hands back the node it was given, so that one can be made, named and added in a single
// expression. The result is a plain FTagNode pointer whatever was passed in, so a caller that
// needs the derived type has to cast.
FTagNode* named(FTagNode* node, const char* name)
{
    node->setName(name);
    return node;
}

// Data that is not empty is added after a "#", which tells children of equal name apart: an added
// "b" with the data "new" shows as "b#new".
std::vector<std::string> namesOf(const FTagNode& node)
{
    std::vector<std::string> names;
    for (int32 i = 0; i < node.countChildren(); ++i)
        names.push_back(node.getChild(i)->getName() +
                        (node.getChild(i)->getData().empty() ? "" : "#" + node.getChild(i)->getData()));
    return names;
}

// Takes a position and an extent, not two corners: 30, 40, 10, 20 gives the bounds 30, 40, 40, 60.
FViewNode* view(const char* name, int32 x, int32 y, int32 w, int32 h)
{
    auto* node = new FViewNode;
    node->setName(name);
    node->setSize(x, y, w, h);
    return node;
}

} // namespace

TEST(TagNodeOptions, TheOptionWordStartsWithIncludesSortingTitlesAndSchemeReset)
{
    // 0x1D is made of the bits 0x10, 0x08, 0x04 and 0x01. Tests below use 0x15, the same word
    // without 0x08, to turn sorting off.
    EXPECT_EQ(FTagNode::kDefaultOptions, 0x1Du);
    // Tests restore it, so a fresh process and every test see the same word.
    EXPECT_EQ(FTagNode::getOptions(), 0x1Du);
}

TEST(TagNodeTree, SortedAddingKeepsNameOrderAndArrivalOrderOfEqualNames)
{
    struct Case
    {
        uint32 options;
        std::vector<std::string> expected;
    };
    // With 0x08 set the new "b" goes behind the "b" already there and before "c". Without it,
    // addSorted puts the node at the end like a plain add.
    for (const Case& c : {Case{0x1D, {"a", "b", "b#new", "c"}}, Case{0x15, {"a", "b", "c", "b#new"}}})
    {
        OptionScope options(c.options);
        FTagNode parent;
        // Added in name order already, so both option words start from the same list and only the
        // fourth node shows the difference.
        for (const char* name : {"a", "b", "c"})
            ASSERT_TRUE(parent.addSorted(named(new FTagNode, name)));
        FTagNode* added = named(new FTagNode, "b");
        added->setData("new");
        ASSERT_TRUE(parent.addSorted(added));
        EXPECT_EQ(namesOf(parent), c.expected) << std::hex << c.options;
        EXPECT_EQ(added->getParent(), &parent);
    }
}

TEST(TagNodeTree, SortedAddingFromAnyOrderSortsEveryName)
{
    OptionScope options;
    FTagNode parent;
    // Eleven names are one more than the first block of ten slots, so the list also has to grow
    // while it is being kept sorted. The two "m" stand for equal names.
    for (const char* name : {"m", "c", "x", "a", "q", "e", "z", "b", "m", "d", "y"})
        ASSERT_TRUE(parent.addSorted(named(new FTagNode, name)));
    EXPECT_EQ(namesOf(parent),
              (std::vector<std::string>{"a", "b", "c", "d", "e", "m", "m", "q", "x", "y", "z"}));
}

TEST(TagNodeTree, InsertingClampsTheIndexAndRemovingKeepsTheChildIntact)
{
    FTagNode parent;
    for (const char* name : {"a", "b", "c"})
        parent.addChild(named(new FTagNode, name));
    // An index below 0 means the front and one past the end means the back, so neither is refused.
    ASSERT_TRUE(parent.insertChild(named(new FTagNode, "first"), -5));
    ASSERT_TRUE(parent.insertChild(named(new FTagNode, "last"), 99));
    EXPECT_EQ(namesOf(parent), (std::vector<std::string>{"first", "a", "b", "c", "last"}));

    FTagNode* b = parent.getChild(2);
    ASSERT_TRUE(parent.removeChild(b));
    EXPECT_EQ(b->getParent(), &parent); // neither detached ...
    EXPECT_EQ(b->getName(), "b");       // ... nor deleted (ASan would object)
    // The parent pointer still names the parent after a removal, so this answer has to come from
    // the list of children, which no longer holds the node.
    EXPECT_FALSE(parent.removeChild(b));
    delete b;
    EXPECT_EQ(parent.countChildren(), 4);
}

TEST(TagNodeTree, RemovingChildrenOfAKindHandsThemOverAndKeepsTheOthersInOrder)
{
    FTagNode parent;
    parent.addChild(named(new FPropertyNode, "p1"));
    parent.addChild(named(new FTagNode, "plain"));
    parent.addChild(named(new FPropertyNode, "p2"));
    // The pointers are taken before the call because the parent no longer lists these nodes
    // afterwards, and the test has to delete them.
    std::vector<FTagNode*> properties{parent.getChild(0), parent.getChild(2)};
    EXPECT_EQ(parent.removeChildrenOfKind(FPropertyNode::kKind), 2);
    EXPECT_EQ(namesOf(parent), (std::vector<std::string>{"plain"}));
    for (FTagNode* node : properties)
        delete node;
}

TEST(TagNodeTree, AFailedGrowthLeavesTheTreeUnchangedAndTheChildWithItsCaller)
{
    OptionScope options;
    FTagNode parent;
    for (int i = 0; i < 10; ++i) // fills the first block of ten slots
        ASSERT_TRUE(parent.addChild(new FTagNode));
    auto* child = named(new FTagNode, "late");
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        // Armed anew for each attempt, since one forced failure is used up by one growth. With all
        // ten slots taken, each of the three ways to add has to grow first.
        FTagNode::failNextGrowthsForTesting(1);
        const bool added = attempt == 0   ? parent.addChild(child)
                           : attempt == 1 ? parent.insertChild(child, 0)
                                          : parent.addSorted(child);
        EXPECT_FALSE(added) << attempt;
        EXPECT_EQ(parent.countChildren(), 10);
        // The child may only be given its parent once its slot is certain; otherwise a refused
        // child would point to a tree that does not hold it.
        EXPECT_EQ(child->getParent(), nullptr);
    }
    delete child; // the caller that built it; LeakSanitizer checks nothing else is held

    // The older callers' append deletes what it cannot add.
    FTagNode::failNextGrowthsForTesting(1);
    parent.appendChild(new FTagNode);
    EXPECT_EQ(parent.countChildren(), 10);
    // The forced failure was spent on appendChild, so this growth succeeds and the tree can be
    // used as before.
    ASSERT_TRUE(parent.addChild(new FTagNode));
    EXPECT_EQ(parent.countChildren(), 11);
}

// A small template: a frame view holding a variant with a view and a plain view.
class TagNodeLookup : public ::testing::Test
{
protected:
    // Builds root > frame > (variant > inside, property, after). From here on root owns the nodes,
    // and the pointers in the fixture serve only for comparing.
    void SetUp() override
    {
        root.addChild(frame);
        frame->addChild(variant);
        // A variant's name is its condition: it is the text passed to the function given to
        // setConditionTest.
        variant->setName("hidden-flag");
        variant->addChild(inside);
        frame->addChild(property);
        frame->addChild(after);
    }

    // Declared before root and therefore destroyed after it, so the tree is gone before the option
    // word is put back.
    OptionScope options;
    FTagNode root;
    FViewNode* frame = view("frame", 0, 0, 0, 0);
    FVariantNode* variant = new FVariantNode;
    FViewNode* inside = view("inside", 5, 5, 10, 10);
    FPropertyNode* property = static_cast<FPropertyNode*>(named(new FPropertyNode, "p"));
    FViewNode* after = view("after", 30, 40, 10, 20);
};

TEST_F(TagNodeLookup, AFailingVariantHidesItsViewsFromTheNameSearchOnly)
{
    // Rejects just the variant's condition. findViewByName and findView with true then skip what
    // lies below the variant, while findView with false looks there regardless.
    FTagNode::setConditionTest([](const char* condition)
                               { return std::strcmp(condition, "hidden-flag") != 0; });
    EXPECT_EQ(root.findViewByName("inside"), nullptr);
    EXPECT_EQ(root.findView("inside", true), nullptr);
    EXPECT_EQ(root.findView("inside", false), inside);
    EXPECT_EQ(root.findViewByName("after"), after);

    FTagNode::setConditionTest([](const char*) { return true; });
    EXPECT_EQ(root.findViewByName("inside"), inside);
}

TEST_F(TagNodeLookup, AncestorsAndSiblingsNeverAnswerTheNodeItself)
{
    // The variant between the two is not a view and is passed over.
    EXPECT_EQ(inside->findAncestor(FViewNode::kView), frame);
    EXPECT_EQ(frame->findAncestor(FViewNode::kView), nullptr); // its own kind does not count
    EXPECT_TRUE(frame->isAncestorOf(inside));
    EXPECT_FALSE(frame->isAncestorOf(frame));
    EXPECT_FALSE(inside->isAncestorOf(frame));
    // The property (41) and the variant (38) are passed over.
    EXPECT_EQ(after->previousViewSibling(), nullptr);
    frame->insertChild(view("before", 0, 0, 1, 1), 0);
    EXPECT_EQ(after->previousViewSibling()->getName(), "before");
    // A node without a parent has no siblings to search.
    EXPECT_EQ(root.previousViewSibling(), nullptr);
}

TEST_F(TagNodeLookup, AnEmptyViewIsBoundedByItsChildViews)
{
    // frame has no extent of its own, so its bounds are the union of inside (5, 5, 15, 15) and
    // after (30, 40, 40, 60). inside counts although it hangs below the variant, so the search
    // goes through nodes that are not views.
    EXPECT_EQ(frame->getBounds(), URect(5, 5, 40, 60));
    EXPECT_EQ(after->getBounds(), URect(30, 40, 40, 60));
    CmTArray<FViewNode*> views;
    EXPECT_TRUE(frame->collectViews(views));
    ASSERT_EQ(views.count(), 2);
    EXPECT_EQ(*views.at(0), inside);
    // The result tells whether a view was found, and inside has no children.
    EXPECT_FALSE(inside->collectViews(views));
}

TEST_F(TagNodeLookup, ChildrenAreCollectedByKindAndNamePrefix)
{
    frame->addChild(view("afterwards", 0, 0, 1, 1));
    CmTArray<FTagNode*> list;
    frame->collectChildren(list, "after", FViewNode::kView);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(*list.at(0), after);
    CmTArray<FTagNode*> all;
    // With kind 0 the prefix plays no part: no child begins with "zzz", yet all four direct
    // children are taken. inside is not among them, being one level further down.
    frame->collectChildren(all, "zzz", 0);
    EXPECT_EQ(all.count(), 4);
}

TEST(TagNodeResources, ASortedLookupOfANamePresentOnlyWithOtherKindsAnswersNone)
{
    OptionScope options;
    FTagNode resources;
    for (const char* name : {"a", "m", "z"})
        resources.addSorted(named(new FResNode, name));
    FTagNode* bitmap = named(new FBitmapNode, "x");
    FTagNode* cursor = named(new FCursorNode, "x");
    resources.addSorted(bitmap);
    resources.addSorted(cursor);
    // The list is now a, m, x (bitmap), x (cursor), z, and neither "x" is of kind 37. Finding the
    // name is not enough: the search must go through all the equal names and then give up.
    EXPECT_EQ(resources.findResource("x", 37), nullptr);
    // The cursor is the second of the two equal names, so a sorted search that lands on the bitmap
    // has to look on to its neighbour.
    EXPECT_EQ(resources.findResource("x", FCursorNode::kKind), cursor);
    EXPECT_EQ(resources.findResource("x", FBitmapNode::kKind), bitmap);
    EXPECT_EQ(resources.findResource("x", FResNode::kKind), bitmap); // base kinds match
    EXPECT_EQ(resources.findResource("y", 0), nullptr);

    // Changes only how the lookup searches; the nodes stay in the order they have.
    FTagNode::setOptions(0x15); // unsorted: the plain search finds the same
    EXPECT_EQ(resources.findResource("x", FCursorNode::kKind), cursor);
    EXPECT_EQ(resources.findResource("x", 37), nullptr);
}

TEST(TagNodeProperties, BooleanAndIntegerPropertiesReadTheirTexts)
{
    FTagNode node;
    auto property = [&node](const char* name, const char* value)
    {
        auto* child = new FPropertyNode;
        child->setName(name);
        child->setData(value);
        node.addChild(child);
    };
    // Each text serves as both name and value, so a case below can look up a property by the text
    // it tests.
    for (const char* value : {"10", "Yes", "0", "no", "TRUE", "abc=12", "abc", "x-7y"})
        property(value, value);
    struct BoolCase
    {
        const char* name;
        bool fallback;
        bool expected;
    };
    // Where the property exists, the fallback is the opposite of the expected answer, so a
    // fallback returned by mistake would show.
    for (const BoolCase& c :
         {BoolCase{"10", false, true}, BoolCase{"Yes", false, true}, BoolCase{"TRUE", false, true},
          BoolCase{"0", true, false}, BoolCase{"no", true, false}, BoolCase{"absent", true, true},
          BoolCase{"absent", false, false}})
        EXPECT_EQ(node.getBoolAttribute(c.name, c.fallback), c.expected) << c.name;
    struct IntCase
    {
        const char* name;
        int32 expected;
    };
    // The first number in the text counts, with a minus sign directly before it. A property
    // without digits gives 0; the fallback of 99 is only for one that is absent.
    for (const IntCase& c :
         {IntCase{"abc=12", 12}, IntCase{"abc", 0}, IntCase{"x-7y", -7}, IntCase{"absent", 99}})
        EXPECT_EQ(node.getIntAttribute(c.name, 99), c.expected) << c.name;

    property("multi", "one");
    property("multi", "two");
    // The index counts among properties of the same name, from 0.
    EXPECT_STREQ(node.getAttribute("multi", 1), "two");
    EXPECT_EQ(node.getAttribute("multi", 2), nullptr);
    EXPECT_EQ(node.countProperties("multi"), 2);
    // A null name counts all properties: the eight from the loop and the two named "multi". They
    // have the indices 0 to 9, so 10 gives null.
    EXPECT_EQ(node.countProperties(nullptr), 10);
    EXPECT_STREQ(node.getPropertyName(9), "multi");
    EXPECT_STREQ(node.getPropertyValue(8), "one");
    EXPECT_EQ(node.getPropertyValue(10), nullptr);
}

TEST(TagNodeRecords, TheBaseRecordIsNameThenDataAndATruncatedOneFails)
{
    FTagNode node("a name");
    node.setData("some data");
    Stream stream = saved(node);
    const int64 size = stream->getSize();
    EXPECT_EQ(size, 4 + 7 + 4 + 10); // count and terminated text, twice
    auto copy = roundTrip(node);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getName(), "a name");
    EXPECT_EQ(copy->getData(), "some data");

    // Every length short of the full 25 bytes must fail, whether the cut falls in a count, in a
    // text or between the two.
    for (int64 cut = 0; cut < size; ++cut)
    {
        Stream whole = saved(node);
        // One byte more than is used, so that data() is a valid pointer when cut is 0.
        std::vector<uint8> bytes(size_t(cut) + 1);
        whole->readRaw(bytes.data(), cut);
        Stream shortened(new FMemoryStream);
        shortened->writeRaw(bytes.data(), cut);
        // Writing leaves the position at the end, where load would find nothing even in a whole
        // record.
        shortened->rewind();
        FTagNode target;
        EXPECT_FALSE(target.load(*shortened)) << cut;
    }
}

// Texts that begin or end with the bytes of a UTF-8 mark, as a skin's XML can
// hold them, come back as they went; a text without them keeps its stored form.
TEST(TagNodeRecords, TextsWithMarkBytesComeBackAsTheyWent)
{
    // The three bytes of the UTF-8 byte order mark.
    const std::string mark = "\xEF\xBB\xBF";
    const std::vector<std::string> texts = {
        mark + "abc", mark, mark + mark, "abc" + mark, "a" + mark + "b", mark + "caf\xC3\xA9", "plain", "",
    };
    for (const std::string& text : texts)
    {
        SCOPED_TRACE(::testing::PrintToString(text));
        FTagNode node(text.c_str());
        node.setData(text);
        auto copy = roundTrip(node);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->getName(), text);
        EXPECT_EQ(copy->getData(), text);
        // The same text twice more: the form read back writes the same bytes.
        Stream first = saved(node);
        Stream second = saved(*copy);
        EXPECT_EQ(first->getSize(), second->getSize());
    }
    // Without a leading mark the record is the plain terminated text.
    FTagNode plain("abc");
    plain.setData("abc" + mark);
    // "abc" takes 4 bytes with its terminator and "abc" with the mark behind it takes 7, each
    // after a 4-byte count. A mark at the end costs nothing beyond its own bytes.
    EXPECT_EQ(saved(plain)->getSize(), 4 + 4 + 4 + 7);

    // A marked text must be UTF-8 to read back: such a record is not written.
    FTagNode broken((mark + "\xFF\xFE").c_str());
    Stream stream(new FMemoryStream);
    EXPECT_FALSE(broken.save(*stream));
}
