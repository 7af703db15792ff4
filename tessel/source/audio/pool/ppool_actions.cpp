// Which actions of a project's history belong to the pool: those that change
// its tree and those whose commands touch its media or the events inside them.

#include "audio/pool/ppool.h"

#include "audio/events/pmediadescriptor.h"
#include "base/actions/gaction.h"
#include "base/containers/cmlinkedlist.h"
#include "model/commands/mcommand.h"
#include "model/events/mevent.h"

namespace
{

// Compares pool identity, so a medium of another pool fails, as does a null object or one that is
// no medium.
bool poolActionsOwnMedium(PPool* pool, CmObject* object)
{
    auto* medium = dynamic_cast<PMediaDescriptor*>(object);
    return medium && medium->getPool() == pool;
}

} // namespace

PPoolActionIdentifier::PPoolActionIdentifier(PPool* pool) : pool(pool) {}

bool PPoolActionIdentifier::matches(GAction* action)
{
    if (!action || !pool) return false;
    CmLinkedList actions;
    actions.ownership = 0;
    // The action itself goes in first, so one without sub-actions is still examined.
    actions.add(action);
    action->collectSubActions(actions);
    // Both flags outlive a single pass, so the tree command and the command may come from
    // different sub-actions.
    bool tree = false;
    bool command = false;
    for (int32 i = 0; i < actions.count(); ++i)
    {
        auto* each = static_cast<GAction*>(actions.at(i));
        if (each->getObject("TreeCommand")) tree = true;
        if (auto* made = dynamic_cast<MCommand*>(each->getObject("Command")))
        {
            command = true;
            CmLinkedList objects;
            CmLinkedList events;
            objects.ownership = 0;
            events.ownership = 0;
            made->collectObjects(&objects, &events);
            for (int32 k = 0; k < objects.count(); ++k)
                if (poolActionsOwnMedium(pool, objects.at(k))) return true;
            // An event counts through its parent node, which must be a medium of this pool.
            for (int32 k = 0; k < events.count(); ++k)
                if (auto* event = dynamic_cast<MEvent*>(events.at(k));
                    event && poolActionsOwnMedium(pool, event->getParentNode()))
                    return true;
        }
        // With a tree command in sub-action 0 and a command touching none of the pool's media in
        // sub-action 1, this returns true at i = 1; either alone falls through to false.
        if (tree && command) return true;
    }
    return false;
}

GActionIdentifier* PPool::createPoolActionIdentifier()
{
    return new PPoolActionIdentifier(this);
}
