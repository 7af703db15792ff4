/*
 * Makes and dissolves virtual groups as undoable steps, with the owner's list and the command
 * passing one reference to the group back and forth. `held` records which side has it: it turns
 * true when the owner gives the group up and false when the owner takes it back, and the
 * destructors release only a held group. A run that finds nothing to work on clears
 * kCommandUndoable.
 */
#include "model/commands/mvgroupcommands.h"

#include "base/containers/cmcontainer.h"
#include "model/access/maccessor.h"
#include "model/events/mgroupevent.h"
#include "model/events/mvirtualgroup.h"

namespace
{

// The members of the group, then the group; only the group when its content
// cannot be read.
void collectGroup(MVirtualGroupEvent* group, CmContainer* events)
{
    if (!group || !events) return;
    if (MAccessor* accessor = group->createNodeAccessor())
    {
        while (MEvent* member = accessor->next())
            events->add(member);
        accessor->releaseRef();
    }
    events->add(group);
}

} // namespace

// ---------------------------------------------------------------------------
// MVGroupCreateCommand

MVGroupCreateCommand::MVGroupCreateCommand(const MVGroupCreateCommand& other)
    : MCommand(other), members(other.members), owner(other.owner)
{
}

MVGroupCreateCommand::~MVGroupCreateCommand()
{
    if (held && group) group->releaseRef();
}

void MVGroupCreateCommand::addEvent(MEvent* event)
{
    if (event && !members.containsIdentical(event)) members.append(event);
}

void MVGroupCreateCommand::collectObjects(CmContainer* /*nodes*/, CmContainer* events)
{
    collectGroup(group, events);
}

void MVGroupCreateCommand::doIt()
{
    if (!owner)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    if (group)
    {
        // A repeated run brings back the same group object instead of building a second one.
        // `held` falls only when the owner accepts, so a refused group is still released by the
        // destructor.
        if (held && owner->addVirtualGroup(group)) held = false;
        announceGroupMembers(group);
        return;
    }
    if (members.isEmpty())
    {
        clearFlags(kCommandUndoable);
        return;
    }
    group = owner->createVirtualGroup(nullptr);
    if (!group)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    for (int32 i = 0; i < members.count(); ++i)
        group->getGroup()->insertEvent(static_cast<MEvent*>(members.at(i)));
    // From here the group itself carries the membership; later runs take the branch above and no
    // longer need the list.
    members.removeAll();
    announceGroupMembers(group);
}

void MVGroupCreateCommand::undoIt()
{
    if (!group || !owner) return;
    // Announced while the group is still in the owner's list. Its members are not taken out of it,
    // so a redo finds them in place.
    announceGroupMembers(group);
    if (owner->removeVirtualGroup(group)) held = true;
}

// ---------------------------------------------------------------------------
// MVGroupRemoveCommand

MVGroupRemoveCommand::MVGroupRemoveCommand(MGroupEvent* owner, MEvent* event)
    : owner(owner), group(owner && event ? owner->findVirtualGroupOf(event) : nullptr)
{
}

MVGroupRemoveCommand::MVGroupRemoveCommand(const MVGroupRemoveCommand& other)
    : MCommand(other), owner(other.owner), group(other.group)
{
}

MVGroupRemoveCommand::~MVGroupRemoveCommand()
{
    // A copy starts with `held` false, so two commands on one group never release the same
    // reference.
    if (held && group) group->releaseRef();
}

void MVGroupRemoveCommand::collectObjects(CmContainer* /*nodes*/, CmContainer* events)
{
    collectGroup(group, events);
}

void MVGroupRemoveCommand::doIt()
{
    if (!group || !owner)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    if (owner->removeVirtualGroup(group)) held = true;
    announceGroupMembers(group);
}

void MVGroupRemoveCommand::undoIt()
{
    if (!group || !owner) return;
    if (held && owner->addVirtualGroup(group)) held = false;
    announceGroupMembers(group);
}
