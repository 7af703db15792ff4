// Splitting plain events, their sizing limits, filtered searches of a subtree
// and the default copying of the edit methods.

#include "base/containers/cmlinkedlist.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/events/meventfilter.h"
#include "model/nodes/mlistnode.h"
#include "support/modeltesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

using namespace ModelTesting;

namespace
{

// Accepts the events of a given set, or all.
class PickFilter : public MEventFilter
{
public:
    // With no events given the filter accepts every event: an empty list means all, not none.
    explicit PickFilter(std::vector<MEvent*> picked = {}) : picked(std::move(picked)) {}
    bool accepts(MEvent* event) override
    {
        // Refused events are counted too, so the number tells how many events a search has looked
        // at.
        ++asked;
        return picked.empty() || std::find(picked.begin(), picked.end(), event) != picked.end();
    }

    std::vector<MEvent*> picked;
    int asked = 0;
};

// A container whose full copy copies its node as well.
class DeepContainer : public ContainerEvent
{
    CM_DECLARE_CLASS(DeepContainer, ContainerEvent)

    explicit DeepContainer(double start = 0.0, MDataNode* node = nullptr) : ContainerEvent(start, 1.0, node)
    {
    }
    // The clone comes with a reference of its own. Once setChildNode has made the container a
    // holder, releaseRef gives that first one back, so the copy is left as the owner of its node.
    DeepContainer(const DeepContainer& other) : ContainerEvent(other)
    {
        if (!other.getChildNode()) return;
        auto* node = static_cast<MDataNode*>(other.getChildNode()->clone());
        setChildNode(node);
        node->releaseRef();
    }
    // At level 1 the copy is handed out without a child node: the copy constructor has just made a
    // clone, and setting null drops it again. Attaching the original's node is left to the caller,
    // as mode 1 in the sharing test expects. Other levels follow the base.
    MEvent* duplicate(int32 level) override
    {
        if (level != 1) return ContainerEvent::duplicate(level);
        auto* copy = new DeepContainer(*this);
        copy->setChildNode(nullptr);
        return copy;
    }
};
CM_IMPLEMENT_CLASS(DeepContainer, ContainerEvent, 1);

// A container in `parent` holding a node of its own.
ContainerEvent* addContainer(MDataNode* parent, double start)
{
    // The container holds the node once it is constructed, so the local reference can be given
    // back right after.
    auto* node = new MListNode;
    auto* container = new ContainerEvent(start, 1.0, node);
    node->releaseRef();
    Tree::insert(parent, container);
    return container;
}

std::vector<MEvent*> eventsIn(const CmContainer& list)
{
    std::vector<MEvent*> events;
    for (int32 i = 0; i < list.count(); ++i)
        events.push_back(static_cast<MEvent*>(list.at(i)));
    return events;
}

// The tree searched below:
//   top: a (children: b (child: c), d), e
struct SearchTree
{
    SearchTree()
    {
        // Built from the top down, as a container must exist before its child node can be filled.
        // The searches below expect b before its sibling d.
        a = addContainer(tree.top, 0.0);
        b = addContainer(a->getChildNode(), 0.0);
        c = new TimedEvent(0.0, 1.0);
        Tree::insert(b->getChildNode(), c);
        d = new TimedEvent(1.0, 1.0);
        Tree::insert(a->getChildNode(), d);
        e = new TimedEvent(5.0, 1.0);
        Tree::insert(tree.top, e);
    }

    Tree tree;
    MEvent* a;
    MEvent* b;
    MEvent* c;
    MEvent* d;
    MEvent* e;
};

} // namespace

TEST(MEventSplit, APlainEventSplitsIntoTwoPiecesAndStaysAsItWas)
{
    Tree tree;
    auto* event = new TimedEvent(1.0, 2.0);
    event->offset = 0.25;
    Tree::insert(tree.top, event);
    MContext context(tree.root);

    MEvent* left = nullptr;
    MEvent* right = nullptr;
    // The cut at 2 s lies 1 s into the event, so the right piece begins 1 s further into the
    // content, at offset 0.25 + 1 = 1.25, while the left piece keeps 0.25.
    ASSERT_TRUE(event->splitAt(&context, 2.0, left, right));
    EXPECT_EQ(left->getStart(), 1.0);
    EXPECT_EQ(left->getLength(), 1.0);
    EXPECT_EQ(left->getOffset(), 0.25);
    EXPECT_EQ(right->getStart(), 2.0);
    EXPECT_EQ(right->getLength(), 1.0);
    EXPECT_EQ(right->getOffset(), 1.25);
    EXPECT_EQ(event->getStart(), 1.0);
    EXPECT_EQ(event->getLength(), 2.0);
    // The pieces were put into no node, so the test has to give them back itself.
    left->release();
    right->release();

    // A cut at 1 or 3, the event's edges, would leave an empty piece, and 0 and 7 lie outside. The
    // pointers are filled with the event beforehand, so that writing even null to them on a
    // refusal would show.
    for (double at : {1.0, 3.0, 0.0, 7.0})
    {
        MEvent* untouched = event;
        MEvent* other = event;
        EXPECT_FALSE(event->splitAt(&context, at, untouched, other)) << at;
        EXPECT_EQ(untouched, event) << at;
        EXPECT_EQ(other, event) << at;
    }
}

TEST(MEventSplit, SizeAndPositionLimits)
{
    Tree tree;
    auto* event = new TimedEvent(1.0, 2.0);
    Tree::insert(tree.top, event);
    MContext context(tree.root);

    // -1 is none of the expected limits, so one left unwritten would be noticed, the lowest start
    // of 0 included.
    double lowestStart = -1.0, highestStart = -1.0, lowestEnd = -1.0, highestEnd = -1.0;
    ASSERT_TRUE(event->getSizeLimits(&context, 0, lowestStart, highestStart, lowestEnd, highestEnd));
    EXPECT_EQ(lowestStart, 0.0);
    // The smallest size is 0.0001 s: the start may go up to 3 - 0.0001 and the end down to 1 +
    // 0.0001.
    EXPECT_DOUBLE_EQ(highestStart, 2.9999);
    EXPECT_DOUBLE_EQ(lowestEnd, 1.0001);
    EXPECT_EQ(highestEnd, 8640000.0);

    double lowest = 0.0, highest = 0.0;
    ASSERT_TRUE(event->getPositionLimits(&context, lowest, highest));
    EXPECT_EQ(lowest, std::numeric_limits<double>::lowest());
    EXPECT_EQ(highest, std::numeric_limits<double>::max());
}

TEST(MEventSearch, BreadthFirstTakesEachLevelBeforeTheNextAndDepthFirstEachBranch)
{
    SearchTree tree;
    PickFilter all;
    CmLinkedList breadth;
    EXPECT_TRUE(MEvent::collectMatching(tree.a, &all, breadth, false));
    EXPECT_EQ(eventsIn(breadth), (std::vector<MEvent*>{tree.a, tree.b, tree.d, tree.c}));

    CmLinkedList depth;
    EXPECT_TRUE(MEvent::collectMatching(tree.a, &all, depth, true));
    EXPECT_EQ(eventsIn(depth), (std::vector<MEvent*>{tree.a, tree.b, tree.c, tree.d}));

    // e is in the tree but beside a, not below it, so a search that begins at a does not meet it.
    PickFilter none({tree.e});
    CmLinkedList nothing;
    EXPECT_FALSE(MEvent::collectMatching(tree.a, &none, nothing, false));
    EXPECT_FALSE(MEvent::collectMatching(tree.a, &none, nothing, true));
    EXPECT_EQ(nothing.count(), 0);

    // Without a child node there is nothing below to search.
    CmLinkedList leaf;
    EXPECT_FALSE(MEvent::collectMatchingDepthFirst(&all, tree.c, leaf, false));
}

TEST(MEventSearch, FindingTheFirstMatchStopsThere)
{
    SearchTree tree;
    struct Case
    {
        const char* name;
        std::vector<MEvent*> (*picked)(SearchTree&);
        bool depthFirst;
        MEvent* SearchTree::*expected;
    };
    const Case cases[] = {
        {"itself",
         [](SearchTree& t) {
             return std::vector<MEvent*>{t.a, t.c};
         },
         false, &SearchTree::a},
        {"breadth: d before c",
         [](SearchTree& t) {
             return std::vector<MEvent*>{t.c, t.d};
         },
         false, &SearchTree::d},
        {"depth: c before d",
         [](SearchTree& t) {
             return std::vector<MEvent*>{t.c, t.d};
         },
         true, &SearchTree::c},
    };
    for (const Case& item : cases)
    {
        PickFilter filter(item.picked(tree));
        EXPECT_EQ(MEvent::findFirstMatching(tree.a, &filter, item.depthFirst), tree.*item.expected)
            << item.name;
    }
    PickFilter self({tree.a});
    MEvent::findFirstMatching(tree.a, &self, true);
    EXPECT_EQ(self.asked, 1) << "an accepted event is answered without searching below it";
    PickFilter outside({tree.e});
    EXPECT_EQ(MEvent::findFirstMatching(tree.a, &outside, false), nullptr);
}

TEST(MEditMethods, DuplicatingSharesChildNodesAsTheModeSays)
{
    Tree tree;
    auto* singleNode = new MListNode;
    auto* single = new DeepContainer(0.0, singleNode);
    singleNode->releaseRef();
    Tree::insert(tree.top, single);
    auto* sharedNode = new MListNode;
    auto* shared = new DeepContainer(2.0, sharedNode);
    auto* sharedAgain = new DeepContainer(4.0, sharedNode);
    sharedNode->releaseRef();
    Tree::insert(tree.top, shared);
    Tree::insert(tree.top, sharedAgain);
    // Mode 2 depends on this count: its copies share a node that already has two holders and get
    // another one where there is a single holder. Mode 1 shares in both cases, 0 and 7 in neither.
    ASSERT_EQ(sharedNode->instanceCount(), 2u);

    struct Case
    {
        int32 mode;
        bool singleShared;
        bool sharedShared;
    };
    for (const Case& item :
         {Case{0, false, false}, Case{1, true, true}, Case{2, false, true}, Case{7, false, false}})
    {
        CmLinkedList source;
        source.add(single);
        source.add(shared);
        CmLinkedList copies;
        ASSERT_TRUE(MEditMethods::getDefault().duplicateObjects(tree.root, source, copies, item.mode))
            << item.mode;
        ASSERT_EQ(copies.count(), 2);
        auto* first = static_cast<MEvent*>(copies.at(0));
        auto* second = static_cast<MEvent*>(copies.at(1));
        EXPECT_NE(first, single);
        EXPECT_EQ(first->getRefCount(), 1);
        EXPECT_EQ(first->getChildNode() == singleNode, item.singleShared) << item.mode;
        EXPECT_EQ(second->getChildNode() == sharedNode, item.sharedShared) << item.mode;
        // Each copy has one reference that the test does not give back itself, so the list is made
        // the owner. The next turn needs this too: a mode 1 copy left alive would be a second
        // holder of singleNode and make it count as shared in mode 2.
        copies.ownership = 1;
    }
}

TEST(MEditMethods, AFailedDuplicateLeavesTheDestinationEmpty)
{
    Tree tree;
    auto* event = new TimedEvent(0.0, 1.0);
    Tree::insert(tree.top, event);
    CmLinkedList source;
    source.add(event);
    // Placed after the event, so that a copy may already have been made when the failure comes; it
    // must not stay in the list.
    source.add(tree.top); // not an event: cannot be copied as one
    CmLinkedList copies;
    EXPECT_FALSE(MEditMethods::getDefault().duplicateObjects(tree.root, source, copies, 0));
    EXPECT_EQ(copies.count(), 0);
    // One reference is left, the tree's: neither the source list nor the failed call holds on to
    // the event.
    EXPECT_EQ(event->getRefCount(), 1);
}
