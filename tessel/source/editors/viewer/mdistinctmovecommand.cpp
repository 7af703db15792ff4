/*
 * Moves events of one node to individual new positions and takes a list of other events out, as
 * one undoable step. doIt removes first and then moves; undoIt runs the same two steps in reverse.
 * Moving is an exchange: swap leaves the old position in the move item, so calling it again
 * restores it. The list of removed events and the taken records run in parallel by index and must
 * grow together; the records tell which events are out and which are kept alive by this command.
 */
#include "editors/viewer/mdistinctmovecommand.h"

#include "base/containers/cmcontainer.h"
#include "model/commands/mwriteaccess.h"
#include "model/root/mroot.h"

CM_IMPLEMENT_CLASS(MDistinctMoveCommand, MCommand, 0);

namespace
{

// Contexts and content are refreshed only under an active root. A null node, or one without a
// root, counts as inactive.
bool distinctMoveRootIsActive(MDataNode* node)
{
    MRoot* root = node ? node->getRoot() : nullptr;
    return root && root->isActive();
}

} // namespace

MDistinctMoveCommand::MDistinctMoveCommand(MDataNode* node) : node(node) {}

MDistinctMoveCommand::MDistinctMoveCommand(const MDistinctMoveCommand& other)
    : MCommand(other), node(other.node), removed(other.removed), items(other.items), taken(other.taken)
{
    // A copy that holds removed events holds them with references of its own.
    int32 index = 0;
    // The index walks the taken records in step with the list. These extra references are given
    // back by the copy's own destructor.
    CmIterator* it = removed.newIterator();
    while (CmObject* event = it->next())
    {
        if (taken[size_t(index)].held) event->retain();
        ++index;
    }
    delete it;
}

// Releases only events still marked as held. Undo clears the mark when the node takes an event
// back, so that reference is not released twice.
MDistinctMoveCommand::~MDistinctMoveCommand()
{
    int32 index = 0;
    CmIterator* it = removed.newIterator();
    while (CmObject* event = it->next())
    {
        if (taken[size_t(index)].held) event->releaseRef();
        ++index;
    }
    delete it;
}

// Start and value are the target until the first swap, which puts the old ones in their place. A
// negative value means that only the start changes.
bool MDistinctMoveCommand::addMoveItem(MEvent* event, double start, int32 value)
{
    MMoveItem item;
    item.event = event;
    item.start = start;
    item.value = value;
    return items.add(item) || true;
}

// Both lists grow in the same call, which keeps their indexes matched; null is ignored so that
// neither gets an entry.
void MDistinctMoveCommand::addRemovedEvent(MEvent* event)
{
    if (!event) return;
    removed.append(event);
    taken.push_back(Taken());
}

// Reports the node and all events touched, removed ones first and then moved ones. Either
// container may be null if the caller does not want that part.
void MDistinctMoveCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    if (nodes && node) nodes->add(node);
    if (!events) return;
    CmIterator* it = removed.newIterator();
    while (CmObject* event = it->next())
        events->add(event);
    delete it;
    for (auto* item = items.getHead(); item; item = item->next)
        if (item->value.event) events->add(item->value.event);
}

// Exchanges positions between events and move items. For an event at 4.0 with vertical 55 and an
// item of 8.0 and 60, the event ends at 8.0 and 60 and the item holds 4.0 and 55; the next call
// reverses that. The node must not be null and must be open for writing, which both callers
// ensure.
void MDistinctMoveCommand::swap(MAccessor& accessor)
{
    const bool active = distinctMoveRootIsActive(node);
    node->setFlags(MDataNode::kChangeMembers);
    // All out first: the node never holds two moved events out of order.
    std::vector<bool> out;
    for (auto* item = items.getHead(); item; item = item->next)
    {
        MEvent* event = item->value.event;
        bool left = false;
        if (event)
        {
            if (active) event->invalidateContexts();
            // The node's reference comes back on removal; this one carries
            // the event until it is inserted again.
            event->retain();
            left = accessor.remove(event);
            if (!left) event->releaseRef();
        }
        // One entry for every item, null events included, so the second loop can use the same
        // index.
        out.push_back(left);
    }
    size_t index = 0;
    for (auto* item = items.getHead(); item; item = item->next, ++index)
    {
        MMoveItem& move = item->value;
        MEvent* event = move.event;
        if (!event) continue;
        const double oldStart = event->getStart();
        // With a negative value the vertical is left alone and -1 is stored back, so undo leaves
        // it alone too.
        const int32 oldValue = move.value >= 0 ? event->getVertical() : -1;
        event->setStart(move.start);
        if (move.value >= 0) event->setVertical(move.value);
        move.start = oldStart;
        move.value = oldValue;
        // An event the node did not hold stays outside it.
        if (!out[index]) continue;
        if (!accessor.insert(event)) event->releaseRef();
        if (active) event->refreshContent();
    }
}

void MDistinctMoveCommand::doIt()
{
    MWriteAccess access(node);
    if (!access)
    {
        // Nothing was changed, so the command must not be offered for undo.
        clearFlags(kCommandUndoable);
        return;
    }
    const bool owns = (flags & kCommandOwnsObjects) != 0;
    const bool active = distinctMoveRootIsActive(node);
    size_t index = 0;
    CmIterator* it = removed.newIterator();
    while (CmObject* object = it->next())
    {
        auto* event = static_cast<MEvent*>(object);
        Taken& state = taken[index++];
        // Already outside the node, for example when an earlier undo could not put it back.
        if (state.out) continue;
        if (active) event->invalidateContexts();
        event->retain();
        state.out = access->remove(event);
        // Marks the reference taken above as kept by this command, if it owns its objects. An
        // event the node did not hold gets neither mark, so undo will not insert it.
        state.held = state.out && owns;
        if (!state.held) event->releaseRef();
        if (state.out) markEventTreeChanged(event);
    }
    delete it;
    swap(*access.get());
}

void MDistinctMoveCommand::undoIt()
{
    MWriteAccess access(node);
    if (!access) return;
    // The moves go back first because doIt made them last; the removed events then return to a
    // node whose other events are at their old places.
    swap(*access.get());
    const bool active = distinctMoveRootIsActive(node);
    size_t index = 0;
    CmIterator* it = removed.newIterator();
    while (CmObject* object = it->next())
    {
        auto* event = static_cast<MEvent*>(object);
        Taken& state = taken[index++];
        // Only events that doIt really took out are put back.
        if (!state.out) continue;
        // The node takes over the held reference, or a new one.
        if (!state.held) event->retain();
        if (!access->insert(event))
        {
            event->releaseRef();
            state.held = false;
            continue;
        }
        state.out = false;
        state.held = false;
        markEventTreeChanged(event);
        if (active) event->refreshContent();
    }
    delete it;
}
