/*
 * Tests undo steps against nodes and events that must be registered beforehand. Asking is not free
 * of effects: matches takes the touching commands out of a macro and keeps them in its own list,
 * so a step can shrink although the answer is no. Objects are compared by identity.
 */
#include "model/root/mrootremove.h"

#include "model/commands/mcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"

PNodesRemoveIdentifier::PNodesRemoveIdentifier()
{
    // The macro hands each extracted command over with a reference.
    commands.ownership = 1;
    nodes.ownership = 0;
    events.ownership = 0;
}

PNodesRemoveIdentifier::~PNodesRemoveIdentifier() = default;

void PNodesRemoveIdentifier::addNode(MDataNode* node)
{
    if (node) nodes.add(node);
}

void PNodesRemoveIdentifier::addEvent(MEvent* event)
{
    if (event) events.add(event);
}

bool PNodesRemoveIdentifier::matches(GAction* action)
{
    CmObject* object = action ? action->getObject(MCommand::kCommandKey) : nullptr;
    if (!object || !object->isA("MCommand")) return false;
    // A macro with a single command is treated like a plain command. With three commands, two of
    // them touching, the macro keeps one and the answer is false; if all three touch, it ends up
    // empty and matches.
    if (object->isA("MMacroCommand") && static_cast<MMacroCommand*>(object)->countCommands() >= 2)
    {
        auto* macro = static_cast<MMacroCommand*>(object);
        for (int32 i = 0; i < nodes.count(); ++i)
        {
            macro->extractCommandsTouching(static_cast<MDataNode*>(nodes.at(i)), nullptr, &commands);
            if (macro->isEmpty()) return true;
        }
        for (int32 i = 0; i < events.count(); ++i)
        {
            macro->extractCommandsTouching(nullptr, static_cast<MEvent*>(events.at(i)), &commands);
            if (macro->isEmpty()) return true;
        }
        return false;
    }
    CmLinkedList touchedNodes;
    CmLinkedList touchedEvents;
    touchedNodes.ownership = 0;
    touchedEvents.ownership = 0;
    // Here the command is only inspected, never altered; one shared node or event is enough for
    // the whole step to match.
    static_cast<MCommand*>(object)->collectObjects(&touchedNodes, &touchedEvents);
    for (int32 i = 0; i < touchedNodes.count(); ++i)
        if (nodes.containsIdentical(touchedNodes.at(i))) return true;
    for (int32 i = 0; i < touchedEvents.count(); ++i)
        if (events.containsIdentical(touchedEvents.at(i))) return true;
    return false;
}
