// The default edit methods: copying a container's events at the depth each
// mode asks for, and giving back every copy when one event cannot be copied.

#include "base/containers/cmlinkedlist.h"
#include "model/editing/meditmethods.h"
#include "model/nodes/mlistnode.h"
#include "support/modeltesting.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ModelTesting;

namespace
{

// Records the depth it is copied at; refuses to be copied when told.
class CopyDepthEvent : public ContainerEvent
{
    CM_DECLARE_CLASS_NO_RECORD(CopyDepthEvent, ContainerEvent)

    using ContainerEvent::ContainerEvent;
    // Copies the base part and nothing else, so a copy starts with an empty level log and refuse
    // off.
    CopyDepthEvent(const CopyDepthEvent& other) : ContainerEvent(other) {}

    MEvent* duplicate(int32 level) override
    {
        // Logged before the refusal is decided, so a refused request still leaves its level
        // behind.
        levels.push_back(level);
        return refuse ? nullptr : new CopyDepthEvent(*this);
    }

    std::vector<int32> levels;
    bool refuse = false;
};

struct CopySource
{
    CopySource()
    {
        Tree::insert(tree.top, shared);
        Tree::insert(tree.top, alsoShared);
        Tree::insert(tree.top, single);
        Tree::insert(tree.top, plain);
        // alsoShared stays out of the source list: it is in the tree to give sharedNode a second
        // user, which is what sets shared apart in mode 2.
        for (MEvent* event : {static_cast<MEvent*>(shared), static_cast<MEvent*>(single),
                              static_cast<MEvent*>(plain)})
            source.add(event);
    }
    ~CopySource()
    {
        // Gives back the references the nodes were created with; tree and source are destroyed
        // after this body has run.
        sharedNode->releaseRef();
        singleNode->releaseRef();
    }

    std::vector<int32> levels() const
    {
        std::vector<int32> all;
        for (CopyDepthEvent* event : {shared, single, plain})
            all.insert(all.end(), event->levels.begin(), event->levels.end());
        return all;
    }

    Tree tree;
    // The nodes are declared ahead of the events because members are initialised in this order and
    // the events take the node pointers.
    MListNode* sharedNode = new MListNode(u"shared");
    MListNode* singleNode = new MListNode(u"single");
    CopyDepthEvent* shared = new CopyDepthEvent(0.0, 1.0, sharedNode);
    ContainerEvent* alsoShared = new ContainerEvent(2.0, 1.0, sharedNode);
    CopyDepthEvent* single = new CopyDepthEvent(4.0, 1.0, singleNode);
    CopyDepthEvent* plain = new CopyDepthEvent(6.0, 1.0);
    CmLinkedList source;
};

TEST(MEditMethodsDuplicate, CopiesEachEventAtTheDepthOfTheMode)
{
    struct Case
    {
        int32 mode;
        std::vector<int32> levels;
    };
    // Levels are listed for shared, single and plain. In mode 2 shared, whose node alsoShared uses
    // too, is copied at 2 and the other two at 0. Mode 7 gives the same levels as mode 0.
    const Case cases[] = {
        {0, {0, 0, 0}},
        {1, {2, 2, 2}},
        {2, {2, 0, 0}},
        {7, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // A new source for each case, because the level logs grow with every copy.
        CopySource s;
        CmLinkedList destination;
        destination.ownership = 1;
        EXPECT_TRUE(MEditMethods::getDefault().duplicateObjects(s.tree.root, s.source, destination, c.mode));
        EXPECT_EQ(s.levels(), c.levels);
        ASSERT_EQ(destination.count(), 3);
        for (int32 i = 0; i < 3; ++i)
        {
            EXPECT_NE(destination.at(i), s.source.at(i));
            EXPECT_EQ(destination.at(i)->getRefCount(), 1);
        }
    }
}

TEST(MEditMethodsDuplicate, AnEventThatCannotBeCopiedLeavesTheDestinationEmpty)
{
    CopySource s;
    // single is second in the list, so a copy of shared already exists when the refusal comes and
    // has to be given back.
    s.single->refuse = true;
    CmLinkedList destination;
    auto* kept = new TimedEvent;
    // The test now holds two references, so a release by the list would show as a count below 2
    // without deleting the event.
    kept->retain();
    destination.add(kept);
    EXPECT_FALSE(MEditMethods::getDefault().duplicateObjects(s.tree.root, s.source, destination, 0));
    EXPECT_TRUE(destination.isEmpty());
    EXPECT_EQ(destination.ownership, 1);
    // What the destination held without owning it is not released.
    EXPECT_EQ(kept->getRefCount(), 2);
    kept->releaseRef();
    kept->releaseRef();
    // The third event was never asked.
    EXPECT_TRUE(s.plain->levels.empty());

    // Objects that are no events cannot be copied either.
    CmLinkedList odd;
    auto* notAnEvent = new CmObject;
    odd.add(notAnEvent);
    CmLinkedList out;
    EXPECT_FALSE(MEditMethods::getDefault().duplicateObjects(nullptr, odd, out, 0));
    notAnEvent->releaseRef();
}

} // namespace
