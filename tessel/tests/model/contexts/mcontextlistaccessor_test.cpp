/*
 * Checks an accessor that merges the events of several contexts into one walk ordered by time. The
 * fixture builds a tree with two container parts and a context on each, and the tests hand that
 * array to an accessor, which keeps one record per context and picks the current event from among
 * them. A last test drives a single record without the list. A forward walk starts with first();
 * next() then hands out the current event and moves on.
 */
#include "model/contexts/mcontextlistaccessor.h"

#include "base/containers/cmarray.h"
#include "model/contexts/mcontext.h"
#include "model/events/meventfilter.h"
#include "model/nodes/marraynode.h"
#include "model/nodes/mlistnode.h"
#include "support/modeltesting.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ModelTesting;

namespace
{

// Two parts at 0 whose events start at the given times, each with a context.
struct TwoParts
{
    TwoParts(std::vector<double> first, std::vector<double> second)
    {
        root = new MContext(tree.root);
        for (const std::vector<double>* starts : {&first, &second})
        {
            auto* node = new MArrayNode;
            // The containers start at 0.0, so nothing is added to an event's own start: 2.0 in the
            // node is 2.0 in the walk.
            Tree::insert(tree.top, new ContainerEvent(0.0, 100.0, node));
            for (double start : *starts)
                Tree::insert(node, new TimedEvent(start, 0.5));
            // getFirstOwner() relies on the insert above; it gives the event that the context is
            // opened on.
            contexts.add(new MContext(*root, node->getFirstOwner()));
            node->release();
        }
    }
    // Gives back root only. The members then go in reverse order, contexts before tree, and each
    // test sets contexts.ownership itself.
    ~TwoParts() { root->release(); }

    std::vector<double> walkForward(MContextListAccessor& accessor)
    {
        std::vector<double> starts;
        accessor.first();
        while (MEvent* event = accessor.next())
            starts.push_back(event->getStart());
        return starts;
    }

    Tree tree;
    MContext* root;
    CmArray contexts{0, 10};
};

class EverythingFilter : public MEventFilter
{
public:
    // Turns away only events that start at exactly 2.0, so 0, 2, 4 becomes 0, 4.
    bool accepts(MEvent* event) override { return event->getStart() != 2.0; }
};

} // namespace

TEST(MContextListAccessor, WalksSeveralContextsInGlobalTimeOrder)
{
    // The parts interleave, so the walk must switch context at each step; one part after the other
    // would give 0, 2, 1, 3.
    TwoParts parts({0.0, 2.0}, {1.0, 3.0});
    parts.contexts.ownership = 1;
    MContextListAccessor accessor(parts.contexts, MAccessor::kRead);
    EXPECT_EQ(accessor.countEntries(), 2);
    EXPECT_EQ(accessor.count(), 4);
    EXPECT_EQ(parts.walkForward(accessor), (std::vector<double>{0.0, 1.0, 2.0, 3.0}));
    EXPECT_TRUE(accessor.isDone());

    std::vector<double> backward;
    accessor.last();
    while (MEvent* event = accessor.previous())
        backward.push_back(event->getStart());
    EXPECT_EQ(backward, (std::vector<double>{3.0, 2.0, 1.0, 0.0}));
}

TEST(MContextListAccessor, EqualTimesMakeTheEarlierEntryCurrent)
{
    TwoParts parts({1.0}, {1.0});
    parts.contexts.ownership = 1;
    MContextListAccessor accessor(parts.contexts, MAccessor::kRead);
    accessor.first();
    EXPECT_EQ(accessor.currentContext(), parts.contexts.at(0));
}

TEST(MContextListAccessor, SeekTimeTakesTheLatestEventAtOrBefore)
{
    TwoParts parts({0.0, 2.0}, {1.0, 3.0});
    parts.contexts.ownership = 1;
    MContextListAccessor accessor(parts.contexts, MAccessor::kRead);
    // At 1.5 the first part offers 0.0 and the second 1.0. The later of the two becomes current,
    // and the current context moves to index 1 with it.
    accessor.seekTime(1.5);
    ASSERT_NE(accessor.current(), nullptr);
    EXPECT_EQ(accessor.current()->getStart(), 1.0);
    EXPECT_EQ(accessor.currentContext(), parts.contexts.at(1));

    // Before every event: the first one forward.
    accessor.seekTime(-1.0);
    ASSERT_NE(accessor.current(), nullptr);
    EXPECT_EQ(accessor.current()->getStart(), 0.0);

    // Positioning on an event of one context lines the others up with it.
    MEvent* three = static_cast<MContext*>(parts.contexts.at(1))->getContentNode()->eventAt(1);
    // The other entry goes to its latest event not after 3.0, which is 2.0.
    accessor.seekEventInContext(three, static_cast<MContext*>(parts.contexts.at(1)));
    EXPECT_EQ(accessor.current(), three);
    EXPECT_EQ(accessor.entryAt(0)->getTime(), 2.0);
}

TEST(MContextListAccessor, OneContextWalksAsItsOwnAccessor)
{
    TwoParts parts({0.0, 2.0, 4.0}, {});
    parts.contexts.ownership = 1;
    parts.contexts.removeAt(1);
    MContextListAccessor accessor(parts.contexts, MAccessor::kRead);
    EXPECT_EQ(parts.walkForward(accessor), (std::vector<double>{0.0, 2.0, 4.0}));
    EverythingFilter filter;
    // The filter goes onto an accessor already walked to its end. The second walk still works
    // because walkForward begins with first().
    accessor.setFilter(&filter);
    EXPECT_EQ(accessor.count(), 2);
    EXPECT_EQ(parts.walkForward(accessor), (std::vector<double>{0.0, 4.0}));
}

TEST(MContextListAccessor, CopiesHoldTheirOwnRecords)
{
    TwoParts parts({0.0}, {1.0});
    parts.contexts.ownership = 1;
    auto* accessor = new MContextListAccessor(parts.contexts, MAccessor::kRead);
    accessor->first();
    MContextInfo* record = accessor->entryAt(0);
    const int32 held = record->getRefCount();
    // The clone shares the record instead of copying it, which adds one reference; releasing the
    // original takes exactly one away and leaves the copy's position intact.
    auto* copy = static_cast<MContextListAccessor*>(accessor->clone());
    EXPECT_EQ(record->getRefCount(), held + 1);
    EXPECT_EQ(copy->entryAt(0), record);
    EXPECT_EQ(copy->current(), accessor->current());
    accessor->release();
    EXPECT_EQ(record->getRefCount(), held);
    EXPECT_EQ(copy->current()->getStart(), 0.0);
    copy->release();

    // Every record gave its lock back: a writer gets in.
    auto* node = static_cast<MContext*>(parts.contexts.at(0))->getContentNode();
    MAccessor* writer = node->createAccessor(MAccessor::kWrite);
    writer->release();
}

TEST(MContextInfo, WithoutContextThereIsNoAccessorAndNoTime)
{
    MContextInfo info(nullptr, MAccessor::kRead);
    EXPECT_EQ(info.getAccessor(), nullptr);
    info.refresh();
    EXPECT_FALSE(info.isValid());

    TwoParts parts({2.0}, {});
    parts.contexts.ownership = 1;
    auto* context = static_cast<MContext*>(parts.contexts.at(0));
    const int32 held = context->getRefCount();
    {
        // The inner braces end the record's life before the last check, where the context's count
        // must be back at held.
        MContextInfo withContext(context, MAccessor::kRead);
        EXPECT_EQ(context->getRefCount(), held + 1);
        ASSERT_NE(withContext.getAccessor(), nullptr);
        withContext.refresh();
        EXPECT_TRUE(withContext.isValid());
        EXPECT_EQ(withContext.getTime(), 2.0);
    }
    EXPECT_EQ(context->getRefCount(), held);
}
