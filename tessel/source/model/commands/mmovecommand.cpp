/*
 * Changes an event's start, and in some commands its priority, vertical position or node, by
 * swapping stored values with the event's own. The nodes are written under MWriteAccess. Except in
 * MShiftCommand, an MEventCarrier takes the event out before its start changes and puts it back
 * afterwards, so that the node places it by the new values. After a successful run the fields hold
 * the previous values, so a second run, or a transfer with the nodes exchanged, restores them. A
 * run that cannot get write access clears kCommandUndoable.
 */
#include "model/commands/mmovecommand.h"

#include "base/containers/cmcontainer.h"
#include "model/commands/mwriteaccess.h"
#include "model/root/mroot.h"

#include <cstring>

namespace
{

// A null node and a node without a root both count as inactive.
bool rootIsActive(MDataNode* node)
{
    MRoot* root = node ? node->getRoot() : nullptr;
    return root && root->isActive();
}

// Either list may be null when the caller wants only the other, and a null node or event is
// skipped.
void collectInto(CmContainer* nodes, CmContainer* events, MDataNode* node, MEvent* event)
{
    if (nodes && node) nodes->add(node);
    if (events && event) events->add(event);
}

// The newer command, when it is of the same class as `command`.
template <class Command>
Command* sameKind(const Command* command, MCommand* newer)
{
    // The names must match exactly, so a derived class that reports its own name is refused. The
    // static_cast below relies on this check.
    if (!newer || std::strcmp(newer->className(), command->className()) != 0) return nullptr;
    return static_cast<Command*>(newer);
}

} // namespace

// ---------------------------------------------------------------------------
// MMoveInsideCommand

MMoveInsideCommand::MMoveInsideCommand(MEvent* event, MDataNode* node, double start, int32 priority,
                                       int32 vertical)
    : event(event), node(node), start(start), vertical(vertical), priority(priority)
{
}

void MMoveInsideCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    collectInto(nodes, events, node, event);
}

// Nothing is copied from the newer command, because this one already holds the values from before
// the first move. With moves from 4 to 5 and then 5 to 6, this command holds 4; if the newer one
// has run and is then dropped, undo takes the event from 6 to 4 and stores 6 for redo.
bool MMoveInsideCommand::uniteWith(MCommand* newer)
{
    const MMoveInsideCommand* other = sameKind(this, newer);
    return other && other->event == event && other->node == node;
}

void MMoveInsideCommand::doIt()
{
    if (!event)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    const double oldStart = event->getStart();
    // The -1 has to survive the swap. If the real position were stored here, undo would set a
    // vertical that the first run never touched.
    const int32 oldVertical = vertical >= 0 ? event->getVertical() : -1;
    const int32 oldPriority = event->getPriority();

    const bool detached = rootIsActive(node);
    // Taken before the write access, while the event is still in place; the result also decides
    // about the refresh further down.
    if (detached) event->invalidateContexts();
    MEventCarrier carrier(event);
    bool removed = false;
    {
        MWriteAccess access(node);
        if (!access)
        {
            // The contexts were already invalidated above, so they need the refresh although
            // nothing has moved.
            if (detached) event->refreshContent();
            clearFlags(kCommandUndoable);
            return;
        }
        node->setFlags(MDataNode::kChangeMembers);
        // Removal comes before the setters, so the node does not hold the event at a place that
        // its new start and priority contradict. The result decides whether the event is inserted
        // again.
        removed = carrier.remove(*access.get());
        event->setStart(start);
        if (vertical >= 0) event->setVertical(vertical);
        event->setPriority(priority);
        if (removed) carrier.insert(*access.get());
    }
    // Placed after the inner block so that the write access has ended before the content is
    // refreshed.
    if (detached && removed) event->refreshContent();

    // Completes the swap: with 8 stored and the event at 4, the event is now at 8 and the field
    // holds 4, so the next run goes back.
    start = oldStart;
    vertical = oldVertical;
    priority = oldPriority;
}

// ---------------------------------------------------------------------------
// MMoveCommand

MMoveCommand::MMoveCommand(MEvent* event, MDataNode* source, MDataNode* target, double start, int32 priority)
    : event(event), source(source), target(target), start(start), priority(priority)
{
}

void MMoveCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    collectInto(nodes, events, target, nullptr);
    collectInto(nodes, events, source, event);
}

bool MMoveCommand::transfer(MDataNode* from, MDataNode* to)
{
    if (!event) return false;
    MWriteAccess toAccess(to);
    MWriteAccess fromAccess(from);
    // Both accesses are checked before the event is touched, so a refusal by either node leaves
    // the event and the stored values as they were.
    if (!toAccess || !fromAccess) return false;

    MEventCarrier carrier(event);
    // An event the node does not hold is left where it is: putting it into
    // the other node as well would link it into two nodes.
    if (!carrier.remove(*fromAccess.get())) return false;
    const double oldStart = event->getStart();
    const int32 oldPriority = event->getPriority();
    event->setStart(start);
    event->setPriority(priority);
    if (!carrier.insert(*toAccess.get()))
    {
        // Refused: the event goes back to where it was rather than be lost.
        event->setStart(oldStart);
        event->setPriority(oldPriority);
        carrier.insert(*fromAccess.get());
        return false;
    }
    // Stored only once the insert has succeeded. After a refusal the fields still hold the values
    // that were to be applied.
    start = oldStart;
    priority = oldPriority;
    return true;
}

void MMoveCommand::doIt()
{
    if (!transfer(source, target)) clearFlags(kCommandUndoable);
}

void MMoveCommand::undoIt()
{
    // Only the nodes change places; start and priority already hold the old values, because the
    // transfer in doIt swapped them.
    transfer(target, source);
}

// ---------------------------------------------------------------------------
// MSimpleMoveCommand

MSimpleMoveCommand::MSimpleMoveCommand(MEvent* event, MDataNode* node, double start)
    : event(event), node(node), start(start)
{
}

void MSimpleMoveCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    collectInto(nodes, events, node, event);
}

bool MSimpleMoveCommand::uniteWith(MCommand* newer)
{
    const MSimpleMoveCommand* other = sameKind(this, newer);
    return other && other->event == event && other->node == node;
}

void MSimpleMoveCommand::doIt()
{
    MWriteAccess access(node);
    if (!event || !access)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    node->setFlags(MDataNode::kChangeMembers);
    const double oldStart = event->getStart();
    MEventCarrier carrier(event);
    // As in MMoveInsideCommand, the event is out of the node while its start changes, which is
    // what sorts it anew on insertion.
    const bool removed = carrier.remove(*access.get());
    event->setStart(start);
    if (removed) carrier.insert(*access.get());
    start = oldStart;
}

// ---------------------------------------------------------------------------
// MShiftCommand

MShiftCommand::MShiftCommand(MEvent* event, MDataNode* node, double start)
    : event(event), node(node), start(start)
{
}

void MShiftCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    collectInto(nodes, events, node, event);
}

// No carrier is used, so the event keeps its place in the node whatever its new start. The caller
// must make sure that the order still holds: events at 1, 2 and 3 that all shift by 5 stay in
// order, while moving only the first to 6 would break it.
void MShiftCommand::doIt()
{
    MWriteAccess access(node);
    if (!event || !access)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    node->setFlags(MDataNode::kChangeMembers);
    const double oldStart = event->getStart();
    // Sent once with the old start and once with the new one, so that a receiver can deal with
    // both the place left and the place taken.
    node->notifyEventChanged(event, true);
    event->setStart(start);
    node->notifyEventChanged(event, true);
    node->changed(1);
    start = oldStart;
}
