// The fixtures of modeltesting.h (kept in a test file so that the test
// program links them).

#include "support/modeltesting.h"

#include "base/messages/fmessage.h"
#include "model/access/maccessor.h"
#include "model/nodes/mlistnode.h"

#include <algorithm>

namespace ModelTesting
{

// Implements the events, tracks and roots from which model tests build small trees. Containers,
// tracks and roots swap their child through exchangeNode, so a held node carries one reference and
// one owner entry per holder. Tree joins a root to a top list node; tests put events in with
// Tree::insert and read them back in order with startsOf and verticalsOf. TestRoot collects
// changed nodes as plain pointers until drainQueue passes them on.
CM_IMPLEMENT_CLASS(TimedEvent, MEvent, 1);
CM_IMPLEMENT_CLASS(PointEvent, TimedEvent, 1);
CM_IMPLEMENT_CLASS(ContainerEvent, TimedEvent, 1);
CM_IMPLEMENT_CLASS(TestTrack, MTrackEvent, 1);
CM_IMPLEMENT_CLASS(TestRoot, MRoot, 1);

namespace
{

// Swaps a container's child node, keeping the owner list right.
void exchangeNode(MEvent* owner, MDataNode*& held, MDataNode* node)
{
    // Setting the held node again must change nothing, or it would gain a second owner entry.
    if (node == held) return;
    if (node)
    {
        // The new node is retained before the old one is let go, in case the old one keeps it
        // alive.
        node->retain();
        node->addOwner(owner);
    }
    if (held)
    {
        // The owner entry goes first, because releaseRef may destroy the node.
        held->removeOwner(owner);
        held->releaseRef();
    }
    held = node;
}

} // namespace

bool ContainerEvent::setChildNode(MDataNode* node)
{
    exchangeNode(this, child, node);
    return true;
}

TestTrack::TestTrack(MDataNode* node, double timeOffset) : timeOffset(timeOffset), data(new TestTrackData)
{
    setChildNode(node);
}

// The copy shares the child node and becomes another owner of it, but gets fresh data and does not
// take over the recorded updates.
TestTrack::TestTrack(const TestTrack& other)
    : MTrackEvent(other), start(other.start), length(other.length), timeOffset(other.timeOffset),
      data(new TestTrackData)
{
    setChildNode(other.child);
}

TestTrack::~TestTrack()
{
    setChildNode(nullptr);
    data->releaseRef();
}

bool TestTrack::setChildNode(MDataNode* node)
{
    exchangeNode(this, child, node);
    return true;
}

bool TestTrack::notify(FMessage& message)
{
    if (!message.isMessage(kUpdateDone)) return false;
    updates.push_back(static_cast<MDataNode*>(message.getObject("Node")));
    return true;
}

TestRoot::TestRoot(MDataNode* node, double length) : length(length)
{
    setChildNode(node);
}

TestRoot::TestRoot(const TestRoot& other) : MRoot(other), start(other.start), length(other.length)
{
    setChildNode(other.child);
}

TestRoot::~TestRoot()
{
    if (child)
    {
        MDataNode* node = child;
        // This extra reference keeps the node alive after setChildNode drops the root's own, so
        // that setRoot can still be called on it.
        node->retain();
        setChildNode(nullptr);
        node->setRoot(nullptr);
        node->releaseRef();
    }
}

bool TestRoot::setChildNode(MDataNode* node)
{
    exchangeNode(this, child, node);
    return true;
}

bool TestRoot::queueNode(MDataNode* node)
{
    if (!queues) return false;
    // A node waits once however often it is queued: A, B, A leaves A, B.
    if (std::find(queued.begin(), queued.end(), node) == queued.end()) queued.push_back(node);
    return true;
}

void TestRoot::dequeueNode(MDataNode* node)
{
    queued.erase(std::remove(queued.begin(), queued.end(), node), queued.end());
}

bool TestRoot::isChangedByRecording(MEvent* event)
{
    return std::find(recorded.begin(), recorded.end(), event) != recorded.end();
}

void TestRoot::drainQueue()
{
    std::vector<MDataNode*> nodes;
    // Emptying the queue first lets didChange queue nodes again for the next drain without
    // disturbing this loop.
    nodes.swap(queued);
    for (MDataNode* node : nodes)
        node->didChange(1);
}

std::vector<double> startsOf(MDataNode* node)
{
    std::vector<double> starts;
    MAccessor* accessor = node->createAccessor(MAccessor::kRead);
    while (MEvent* event = accessor->next())
        starts.push_back(event->getStart());
    accessor->release();
    return starts;
}

std::vector<int32> verticalsOf(MDataNode* node)
{
    std::vector<int32> verticals;
    MAccessor* accessor = node->createAccessor(MAccessor::kRead);
    while (MEvent* event = accessor->next())
        verticals.push_back(event->getVertical());
    accessor->release();
    return verticals;
}

Tree::Tree() : root(new TestRoot), top(new MListNode(u"Tracks"))
{
    root->setChildNode(top);
    top->setRoot(root);
}

Tree::~Tree()
{
    // The root still holds its own reference to the top node, so this drops just the one from the
    // constructor.
    top->releaseRef();
    root->releaseRef();
}

bool Tree::insert(MDataNode* node, MEvent* event)
{
    MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
    const bool inserted = accessor->insert(event);
    accessor->release();
    return inserted;
}

} // namespace ModelTesting
