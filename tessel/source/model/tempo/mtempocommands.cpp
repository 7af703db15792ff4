/*
 * Swaps a tempo event's BPM or function value with the one held by the command, under a write
 * access, and then notifies the node. A command without an event does nothing; one without a node
 * still changes its event but notifies nobody.
 */
#include "model/tempo/mtempocommands.h"

#include "base/containers/cmcontainer.h"
#include "model/commands/mwriteaccess.h"
#include "model/tempo/mtempoevent.h"

CM_IMPLEMENT_CLASS(MSetTempoCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MTempoTypeCommand, MCommand, 0);

namespace
{

void collect(CmContainer* nodes, CmContainer* events, MDataNode* node, MEvent* event)
{
    if (nodes && node) nodes->add(node);
    if (events && event) events->add(event);
}

} // namespace

void MSetTempoCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    collect(nodes, events, node, event);
}

void MSetTempoCommand::doIt()
{
    if (!event) return;
    const float previous = event->getBpm();
    // Without an accessor the event still changes; the start times follow
    // at the next refresh.
    MWriteAccess access(node);
    event->setBpm(bpm);
    if (node) node->notifyEventChanged(event, false);
    bpm = previous;
}

// Nothing is taken from the newer command: after its first run this one holds the value from
// before the series. With 120 set to 130 and then 140 it keeps 120, so undo restores 120 and picks
// up 140 for redo.
bool MSetTempoCommand::uniteWith(MCommand* newer)
{
    auto* other = static_cast<MSetTempoCommand*>(newer);
    return other && other->event == event && other->node == node;
}

void MTempoTypeCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    collect(nodes, events, node, event);
}

void MTempoTypeCommand::doIt()
{
    if (!event) return;
    const int32 previous = event->getFunctionValue();
    MWriteAccess access(node);
    event->setFunctionValue(function);
    if (node) node->notifyEventChanged(event, false);
    function = previous;
}

bool MTempoTypeCommand::uniteWith(MCommand* newer)
{
    auto* other = static_cast<MTempoTypeCommand*>(newer);
    return other && other->event == event && other->node == node;
}
