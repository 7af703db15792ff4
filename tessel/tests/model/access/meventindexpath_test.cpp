/*
 * Describes where an event sits in nested nodes as one index per level, and finds the event again
 * from those indexes. build() works from the event alone or along a chain of edit contexts, and
 * both ways must give equal paths. resolve() follows the indexes down from the node it is given
 * and answers null when they lead nowhere. Paths hold at most ten levels.
 */
#include "model/access/meventindexpath.h"

#include "model/contexts/mcontext.h"
#include "model/nodes/marraynode.h"
#include "model/nodes/mlistnode.h"
#include "support/modeltesting.h"

#include <gtest/gtest.h>

using namespace ModelTesting;

TEST(MEventIndexPath, BuildsAndResolvesThroughTheLevels)
{
    Tree tree;
    Tree::insert(tree.top, new TimedEvent(0.0));
    auto* partNode = new MListNode;
    auto* part = new ContainerEvent(5.0, 10.0, partNode);
    Tree::insert(tree.top, part);
    auto* inner = new MArrayNode;
    auto* group = new ContainerEvent(1.0, 1.0, inner);
    Tree::insert(partNode, new TimedEvent(0.5));
    Tree::insert(partNode, group);
    Tree::insert(inner, new TimedEvent(0.0));
    Tree::insert(inner, new TimedEvent(0.1));
    auto* target = new TimedEvent(0.2);
    Tree::insert(inner, target);

    MEventIndexPath path;
    ASSERT_TRUE(path.build(target));
    ASSERT_EQ(path.getCount(), 3);
    // The part at 5.0 comes after the event at 0.0, so it has index 1; the group at 1.0 comes
    // after 0.5, again 1; the target at 0.2 is third, so 2.
    EXPECT_EQ(path.getIndex(0), 1);
    EXPECT_EQ(path.getIndex(1), 1);
    EXPECT_EQ(path.getIndex(2), 2);
    EXPECT_EQ(path.resolve(tree.top), target);

    // The same path from the chain of edit contexts.
    MEditContext root(tree.root);
    MEditContext inPart(root, part);
    MEditContext inGroup(inPart, group);
    MEventIndexPath fromContexts;
    ASSERT_TRUE(fromContexts.build(target, &inGroup));
    EXPECT_EQ(fromContexts, path);

    // A level that is gone resolves to nothing.
    MEventIndexPath other;
    ASSERT_TRUE(other.build(part));
    EXPECT_NE(other, path);
    // The new event starts after the part, so the part keeps index 1 and its path stays valid.
    Tree::insert(tree.top, new TimedEvent(20.0));
    EXPECT_EQ(other.resolve(tree.top), part);
    // Starting from the wrong node, index 1 leads to the plain event at 0.1, which has no node to
    // descend into.
    EXPECT_EQ(path.resolve(inner), nullptr);

    // An event that is not where its context says fails.
    TimedEvent loose;
    EXPECT_FALSE(MEventIndexPath().build(&loose, &inGroup));
    inner->release();
    partNode->release();
}

TEST(MEventIndexPath, NoMoreThanTenLevels)
{
    Tree tree;
    MDataNode* node = tree.top;
    std::vector<MDataNode*> nodes;
    MEvent* deepest = nullptr;
    for (int32 level = 0; level < 11; ++level)
    {
        auto* child = new MListNode;
        auto* holder = new ContainerEvent(0.0, 1.0, child);
        Tree::insert(node, holder);
        nodes.push_back(child);
        node = child;
        deepest = holder;
        // Levels count from 0, so this holder is the tenth one down and its path just fits; the
        // holder of the next round needs eleven indexes.
        if (level == 9)
        {
            MEventIndexPath ten;
            EXPECT_TRUE(ten.build(deepest));
            EXPECT_EQ(ten.getCount(), 10);
            EXPECT_EQ(ten.resolve(tree.top), deepest);
        }
    }
    MEventIndexPath tooDeep;
    EXPECT_FALSE(tooDeep.build(deepest));
    for (MDataNode* child : nodes)
        child->release();
}
