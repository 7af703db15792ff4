/*
 * Checks which references the two candidate lists take, pass on and give back. A tree with one
 * part, two events and three edit contexts supplies the candidates; each test notes reference
 * counts first and compares against them later, so the absolute counts do not matter. The first
 * list keeps plain pairs of event and context, the second gathers events under one context per
 * owner. Lists that live in inner blocks are checked after their destruction as well.
 */
#include "model/contexts/mcandidatelists.h"

#include "model/contexts/mcontext.h"
#include "model/nodes/mlistnode.h"
#include "support/modeltesting.h"

#include <gtest/gtest.h>

using namespace ModelTesting;

namespace
{

struct Candidates
{
    Candidates()
    {
        node = new MListNode;
        part = new ContainerEvent(0.0, 10.0, node);
        Tree::insert(tree.top, part);
        root = new MEditContext(tree.root);
        first = new MEditContext(*root, part);
        // Two contexts of the same part: different objects with one owner, which is the case the
        // grouping list has to recognise.
        second = new MEditContext(*root, part);
        a = new TimedEvent(1.0);
        b = new TimedEvent(2.0);
        Tree::insert(node, a);
        Tree::insert(node, b);
    }
    ~Candidates()
    {
        second->release();
        first->release();
        root->release();
        node->release();
    }

    Tree tree;
    MListNode* node;
    ContainerEvent* part;
    MEditContext* root;
    MEditContext* first;
    MEditContext* second;
    TimedEvent* a;
    TimedEvent* b;
};

} // namespace

TEST(MEditCandidateList, OptionsDecideWhichReferencesAreHeld)
{
    Candidates c;
    const int32 event = c.a->getRefCount();
    const int32 context = c.first->getRefCount();
    {
        MEditCandidateList none(0);
        ASSERT_TRUE(none.add(c.a, c.first));
        EXPECT_EQ(c.a->getRefCount(), event);
        EXPECT_EQ(c.first->getRefCount(), context);
        none.clear();
        EXPECT_EQ(none.count(), 0);
        EXPECT_EQ(c.a->getRefCount(), event);
        EXPECT_EQ(c.first->getRefCount(), context);
    }
    {
        MEditCandidateList both(MEditCandidateList::kHoldContexts | MEditCandidateList::kHoldEvents, 4);
        ASSERT_TRUE(both.add(c.a, c.first));
        EXPECT_EQ(c.a->getRefCount(), event + 1);
        EXPECT_EQ(c.first->getRefCount(), context + 1);
        // Replacing a pair gives back the old event and context and takes the new ones, so a and
        // first fall to their baselines.
        ASSERT_TRUE(both.setAt(0, c.b, c.second));
        EXPECT_EQ(c.a->getRefCount(), event);
        EXPECT_EQ(c.first->getRefCount(), context);
        EXPECT_EQ(both.eventAt(0), c.b);
        // The list holds one pair, so index 3 is refused rather than filled by growing the list.
        EXPECT_FALSE(both.setAt(3, c.a, c.first));

        // Removing the last pair leaves a list that fills again.
        EXPECT_FALSE(both.removeAt(1));
        EXPECT_TRUE(both.removeAt(0));
        EXPECT_EQ(both.count(), 0);
        EXPECT_FALSE(both.remove(c.b));
        ASSERT_TRUE(both.add(c.a, c.first));
        EXPECT_TRUE(both.remove(c.a));
        EXPECT_EQ(c.a->getRefCount(), event);
        // Left in the list on purpose: the destructor has to give these references back, which the
        // checks after the block show.
        ASSERT_TRUE(both.add(c.a, c.first));
    }
    EXPECT_EQ(c.a->getRefCount(), event);
    EXPECT_EQ(c.first->getRefCount(), context);
}

TEST(MEditCandidateList, TakeAllMovesPairsAndReferences)
{
    Candidates c;
    const int32 event = c.a->getRefCount();
    MEditCandidateList source(MEditCandidateList::kHoldEvents);
    MEditCandidateList target(MEditCandidateList::kHoldEvents);
    source.add(c.a, c.first);
    source.add(c.b, c.second);
    EXPECT_EQ(c.a->getRefCount(), event + 1);
    // The references move with the pairs: a stays at one above the baseline, where a copy would
    // make it two.
    target.takeAll(source);
    EXPECT_EQ(source.count(), 0);
    ASSERT_EQ(target.count(), 2);
    EXPECT_EQ(target.eventAt(1), c.b);
    EXPECT_EQ(target.contextAt(1), c.second);
    EXPECT_EQ(c.a->getRefCount(), event + 1);

    // The node is not the content of a or b; it is the content of the part, so adding the part
    // turns the answer.
    EXPECT_FALSE(target.containsContentOf(c.node));
    target.add(c.part, c.root);
    EXPECT_TRUE(target.containsContentOf(c.node));

    auto* copy = static_cast<MEditCandidateList*>(target.clone());
    EXPECT_EQ(c.a->getRefCount(), event + 2);
    copy->release();
    EXPECT_EQ(c.a->getRefCount(), event + 1);
}

TEST(MContextCandidateList, ContextsOfOneOwnerShareAGroup)
{
    Candidates c;
    const int32 context = c.first->getRefCount();
    {
        MContextCandidateList list(MContextCandidateList::kHoldContexts);
        ASSERT_TRUE(list.add(c.a, c.first));
        ASSERT_TRUE(list.add(c.b, c.second));
        ASSERT_EQ(list.countGroups(), 1);
        EXPECT_EQ(list.groupContext(0), c.first);
        EXPECT_EQ(list.eventCount(0), 2);
        EXPECT_EQ(list.eventAt(0, 1), c.b);
        // One context stands for the whole group. The second adds its event but is itself not
        // held, so callers get first back for both events.
        EXPECT_EQ(c.first->getRefCount(), context + 1);
        EXPECT_EQ(c.second->getRefCount(), context);

        // Another owner makes another group.
        ASSERT_TRUE(list.add(c.part, c.root));
        EXPECT_EQ(list.countGroups(), 2);
        EXPECT_TRUE(list.containsEvent(c.part));
        TimedEvent outsider;
        EXPECT_FALSE(list.containsEvent(&outsider));

        MContextCandidateList target(MContextCandidateList::kHoldContexts);
        target.takeAll(list);
        EXPECT_EQ(list.countGroups(), 0);
        EXPECT_EQ(target.countGroups(), 2);
        EXPECT_EQ(target.eventCount(0), 2);
        EXPECT_EQ(c.first->getRefCount(), context + 1);

        auto* copy = static_cast<MContextCandidateList*>(target.clone());
        EXPECT_EQ(c.first->getRefCount(), context + 2);
        EXPECT_EQ(copy->eventCount(0), 2);
        copy->release();
    }
    EXPECT_EQ(c.first->getRefCount(), context);
}
