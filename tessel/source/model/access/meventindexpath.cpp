/*
 * Turns an event into its chain of indices and finds it again from that chain. Both build()
 * versions climb and collect indices bottom-up, store() turns them round, and resolve() descends
 * from the given node. Each level opens a read accessor and releases it before the next, so these
 * accessors do not hold a lock across the whole path.
 */
#include "model/access/meventindexpath.h"

#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"

namespace
{

// The event's index in the node through a read accessor; -1 when absent.
int32 indexIn(MDataNode* node, MEvent* event)
{
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return -1;
    const int32 index = accessor->indexOf(event);
    accessor->release();
    return index;
}

} // namespace

MEvent* MEventIndexPath::resolve(MDataNode* node) const
{
    MEvent* event = nullptr;
    for (int32 level = 0; level < count; ++level)
    {
        // Level 0 looks in the given node, deeper levels in the child node of the event just
        // found: path 2, 0 is the first event below the node's third.
        MDataNode* current = level == 0 ? node : event->getChildNode();
        MAccessor* accessor = current ? current->createAccessor(MAccessor::kRead) : nullptr;
        if (!accessor) return nullptr;
        event = accessor->at(indices[level]);
        accessor->release();
        if (!event) return nullptr;
    }
    return event;
}

bool MEventIndexPath::build(MEvent* event)
{
    int32 bottomUp[kMaxLevels];
    int32 levels = 0;
    while (event)
    {
        MDataNode* holder = event->getParentNode();
        if (!holder) break;
        const int32 index = indexIn(holder, event);
        if (index >= 0)
        {
            // Tested before the write; a failure leaves the stored path as it was.
            if (levels == kMaxLevels) return false;
            bottomUp[levels++] = index;
        }
        event = holder->getFirstOwner();
    }
    return store(bottomUp, levels);
}

bool MEventIndexPath::build(MEvent* event, MEditContext* context)
{
    int32 bottomUp[kMaxLevels];
    int32 levels = 0;
    for (; context && event; context = context->getParent())
    {
        const int32 index = indexIn(context->getContentNode(), event);
        if (index < 0 || levels == kMaxLevels) return false;
        bottomUp[levels++] = index;
        event = context->getOwner();
        if (!context->getParent()) break;
    }
    return store(bottomUp, levels);
}

bool MEventIndexPath::store(const int32* bottomUp, int32 levels)
{
    if (levels > kMaxLevels) return false;
    count = static_cast<uint16>(levels);
    // Bottom-up 4, 0, 2 is stored as 2, 0, 4.
    for (int32 i = 0; i < levels; ++i)
        indices[i] = static_cast<uint16>(bottomUp[levels - 1 - i]);
    return true;
}

bool MEventIndexPath::operator==(const MEventIndexPath& other) const
{
    if (count != other.count) return false;
    // Slots past count may hold indices of an earlier, longer path and must not be compared.
    for (int32 i = 0; i < count; ++i)
        if (indices[i] != other.indices[i]) return false;
    return true;
}
