/*
 * Answers yes-or-no questions for code that walks event lists or an undo history. The event
 * filters look at one event and refuse null. The action identifiers gather what an action's
 * commands touch into lists that do not own their entries, then compare by identity.
 */
#include "audio/events/maudioeventfilters.h"

#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/events/paudiocommand.h"
#include "base/containers/cmlinkedlist.h"
#include "model/commands/mmacrocommand.h"

MDataNode* eventNodeOf(MEvent* event)
{
    if (!event) return nullptr;
    if (event->isA("MAudioEvent")) return static_cast<MAudioEvent*>(event)->getAudioClip();
    return event->getChildNode();
}

bool MEventNodeFilter::accepts(MEvent* event)
{
    return event && eventNodeOf(event) == node;
}

bool MEventIsMuted::accepts(MEvent* event)
{
    return event && event->isMuted();
}

bool MEventNotMuted::accepts(MEvent* event)
{
    return event && !event->isMuted();
}

bool MEventActionIdentifier::matches(GAction* action)
{
    if (!action || !event) return false;
    CmLinkedList actions;
    actions.ownership = 0;
    action->collectSubActions(actions);
    // The action joins its own sub-actions, so that a command it holds directly is examined as
    // well.
    actions.add(action);
    for (int32 i = 0; i < actions.count(); ++i)
    {
        auto* candidate = static_cast<GAction*>(actions.at(i));
        CmObject* held = candidate->getObject(MCommand::kCommandKey);
        if (!held || !held->isA("MCommand")) continue;
        CmLinkedList touched;
        touched.ownership = 0;
        // Nodes and events alike: an event may be named in either list.
        static_cast<MCommand*>(held)->collectObjects(&touched, &touched);
        if (touched.containsIdentical(event)) return true;
    }
    return false;
}

bool PRemoveCommandIdentifier::matches(GAction* action)
{
    CmObject* held = action ? action->getObject(MCommand::kCommandKey) : nullptr;
    if (!held || !command) return false;
    // A command that stands alone leaves blocked untouched.
    if (held == command) return true;
    if (!held->isA("MMacroCommand")) return false;
    auto* macro = static_cast<MMacroCommand*>(held);
    if (!macro->containsCommand(command)) return false;
    PAudioClip* clip =
        command->isA("PAudioCommand") ? static_cast<PAudioCommand*>(command)->getClip() : nullptr;
    CmLinkedList touched;
    touched.ownership = 0;
    macro->collectObjects(&touched, &touched);
    for (int32 i = 0; i < touched.count(); ++i)
    {
        CmObject* object = touched.at(i);
        if (object && object->isA("MEvent") && eventNodeOf(static_cast<MEvent*>(object)) != clip)
        {
            // Once set, blocked is not cleared here, so each search needs a fresh identifier. The
            // action still matches; the caller has to ask isBlocked as well.
            blocked = 1;
            break;
        }
    }
    return true;
}
