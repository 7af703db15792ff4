#pragma once
// MDistinctMoveCommand moves events of one node that holds at most one event
// at any start (a controller lane) as one undoable step, together with the
// unselected events it removes because a moved event lands on their start.
//
// Each move item keeps the start and vertical position to apply and, after a
// run, the ones it replaced: do and undo are the same swap. All moved events
// leave the node before any comes back, so that events moving past each other
// never stand out of order in it.
//
// The node gives its reference of a removed event back, so while the command
// is done (and owns its objects) it holds one of every event it removed; a
// done command releases them with itself, an undone one has given them back
// to the node.

#include "base/containers/cmlinkedlist.h"
#include "base/containers/cmtlinkedlist.h"
#include "model/commands/mcommand.h"

#include <vector>

class MAccessor;

struct MMoveItem
{
    MEvent* event = nullptr;
    // In the event's own time; after a run the start it replaced.
    double start = 0.0;
    // -1 leaves the vertical position alone; after a run the one replaced.
    int32 value = -1;

    bool operator==(const MMoveItem& other) const { return event == other.event; }
};

class MDistinctMoveCommand : public MCommand
{
    CM_DECLARE_CLASS(MDistinctMoveCommand, MCommand)

    explicit MDistinctMoveCommand(MDataNode* node = nullptr);
    // The same node, removed events and move items.
    MDistinctMoveCommand(const MDistinctMoveCommand& other);
    ~MDistinctMoveCommand() override;

    // The node, then every removed and every moved event.
    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override;

    // Appends a move; always true.
    bool addMoveItem(MEvent* event, double start, int32 value);
    // An event of the node that is to leave it when the command runs.
    void addRemovedEvent(MEvent* event);
    bool isEmpty() const { return removed.count() == 0 && items.getHead() == nullptr; }

    MDataNode* getNode() const { return node; }
    const CmLinkedList& getRemovedEvents() const { return removed; }
    const CmTLinkedList<MMoveItem>& getMoveItems() const { return items; }

private:
    // Exchanges the stored and the current starts and values through the
    // node's write accessor.
    void swap(MAccessor& accessor);
    MDataNode* node = nullptr;
    CmLinkedList removed;
    CmTLinkedList<MMoveItem> items;
    // Of each removed event (same order): out of the node now, and whether
    // the command holds a reference of it meanwhile.
    struct Taken
    {
        bool out = false;
        bool held = false;
    };
    std::vector<Taken> taken;
};
