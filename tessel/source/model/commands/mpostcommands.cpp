#include "model/commands/mpostcommands.h"

#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"

MShuffleMoveCommand::MShuffleMoveCommand(MDataNode* node, MEvent* reference, double distance,
                                         bool includeReference)
    : node(node), distance(distance), reference(reference), includeReference(includeReference)
{
}

void MShuffleMoveCommand::doIt() { MMacroCommand::doIt(); }

MShuffleMoveVCommand::MShuffleMoveVCommand(MDataNode* node, double from, double distance, MEvent* excludedEvent)
    : node(node), from(from), distance(distance)
{
    if (excludedEvent) addExcluded(excludedEvent);
}

void MShuffleMoveVCommand::addExcluded(MEvent* event)
{
    if (event) excluded.add(event);
}

void MShuffleMoveVCommand::doIt() { MMacroCommand::doIt(); }

MRemoveRangePostCommand::MRemoveRangePostCommand(MContext* context, double start, double length)
    : context(context), start(start), length(length)
{
    if (context) context->retain();
}

MRemoveRangePostCommand::MRemoveRangePostCommand(const MRemoveRangePostCommand& other)
    : MMacroCommand(other), context(other.context), start(other.start), length(other.length)
{
    if (context) context->retain();
}

MRemoveRangePostCommand::~MRemoveRangePostCommand()
{
    if (context) context->releaseRef();
}

void MRemoveRangePostCommand::doIt() { MMacroCommand::doIt(); }

MRemoveOverlapsPostCommand::MRemoveOverlapsPostCommand(MContext* context, MEvent* edited) : context(context)
{
    if (context) context->retain();
    addEvent(edited);
}

MRemoveOverlapsPostCommand::MRemoveOverlapsPostCommand(const MRemoveOverlapsPostCommand& other)
    : MMacroCommand(other), context(other.context), trimEdited(other.trimEdited), editedEvents(other.editedEvents)
{
    if (context) context->retain();
}

MRemoveOverlapsPostCommand::~MRemoveOverlapsPostCommand()
{
    if (context) context->releaseRef();
}

void MRemoveOverlapsPostCommand::addEvent(MEvent* event)
{
    if (event) editedEvents.add(event);
}

void MRemoveOverlapsPostCommand::doIt() { MMacroCommand::doIt(); }
void MRemoveOverlapsPostCommand::trimEditedEvents(MDataNode*) {}
void MRemoveOverlapsPostCommand::cutNeighbours(MDataNode*) {}
