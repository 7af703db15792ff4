#pragma once
// What the edit commands share to change a node: a write accessor held for a
// scope, and taking an event out of its node's order and putting it back.

#include "model/access/maccessor.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"

// A write accessor of the node for the scope; null without a node or when the
// node gives none.
class MWriteAccess
{
public:
    explicit MWriteAccess(MDataNode* node)
        : accessor(node ? node->createAccessor(MAccessor::kWrite) : nullptr)
    {
    }
    ~MWriteAccess() { release(); }
    MWriteAccess(const MWriteAccess&) = delete;
    MWriteAccess& operator=(const MWriteAccess&) = delete;

    explicit operator bool() const { return accessor != nullptr; }
    MAccessor* operator->() const { return accessor; }
    MAccessor* get() const { return accessor; }
    // Gives the lock back now; the node's changes are announced.
    void release()
    {
        if (accessor) accessor->releaseRef();
        accessor = nullptr;
    }

private:
    MAccessor* accessor;
};

// Carries an event out of its node and back in. A node gives its reference
// back when an event leaves and takes over one when it enters, so the carrier
// holds one meanwhile: `insert` hands it to the node, and one left over when
// the event could not be put back is given back at the end of the scope.
class MEventCarrier
{
public:
    explicit MEventCarrier(MEvent* event) : event(event)
    {
        if (event) event->retain();
    }
    ~MEventCarrier()
    {
        if (event) event->releaseRef();
    }
    MEventCarrier(const MEventCarrier&) = delete;
    MEventCarrier& operator=(const MEventCarrier&) = delete;

    bool remove(MAccessor& accessor) const { return event && accessor.remove(event); }
    // Once put in, the node holds the carried reference.
    bool insert(MAccessor& accessor)
    {
        if (!event || !accessor.insert(event)) return false;
        event = nullptr;
        return true;
    }

private:
    MEvent* event;
};
