/*
 * Drives a task through an event tree by mutual recursion: walkNode hands the events of a node to
 * walkEvent, which asks the task and re-enters walkNode for the child node and then the automation
 * list. A false return means stop and passes up through each level unchanged, so a single kStop
 * ends the walk at whatever depth it occurs. The tasks at the end leave their findings in a
 * container or in result.
 */
#include "model/tracks/mtrackwalk.h"

#include "base/containers/cmcontainer.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/contexts/mcontext.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"

namespace
{

MTrackEvent* asTrackEvent(MEvent* event)
{
    // A null event gives null, so callers need only test the result.
    return event && event->isTrack() && event->isA("MTrackEvent") ? static_cast<MTrackEvent*>(event)
                                                                  : nullptr;
}

// Walks a node inside the event's place: a context of its own when the walk
// has one.
bool walkInside(MDataNode* node, MEvent* event, MContext* context, MTraversalTask& task)
{
    if (!context) return MTrackWalker::walkNode(node, nullptr, task);
    // Lives on the stack for this one level, so a task must not keep the context pointer after
    // visit returns.
    MContext inner(*context, event);
    return MTrackWalker::walkNode(node, &inner, task);
}

} // namespace

bool MTrackWalker::walkEvent(MEvent* event, MContext* context, MTraversalTask& task)
{
    const int32 answer = task.visit(event, context);
    if (answer == MTraversalTask::kStop) return false;
    // Skipping is not stopping: true lets the caller's loop go on with the next sibling, and the
    // automation is passed over too.
    if (answer == MTraversalTask::kSkip) return true;
    if (answer != MTraversalTask::kSkipContent)
        if (MDataNode* node = event->getChildNode(); node && !walkInside(node, event, context, task))
            return false;
    if (MTrackEvent* track = asTrackEvent(event))
        if (MTrackList* automation = track->getAutomationNode();
            automation && !walkInside(automation, event, context, task))
            return false;
    return true;
}

bool MTrackWalker::walkNode(MDataNode* node, MContext* context, MTraversalTask& task)
{
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    // A null node, or one without an accessor, counts as walked to its end.
    if (!accessor) return true;
    while (MEvent* event = accessor->next())
    {
        if (!walkEvent(event, context, task))
        {
            accessor->release();
            return false;
        }
    }
    accessor->release();
    return true;
}

// ---------------------------------------------------------------------------
// Collectors

int32 MTrackEventCollector::visit(MEvent* event, MContext* /*context*/)
{
    if (!event->isTrack()) return kSkip;
    tracks.add(event);
    return kContinue;
}

int32 MFolderTrackCollector::visit(MEvent* event, MContext* /*context*/)
{
    MTrackEvent* track = asTrackEvent(event);
    if (!track || !track->isFolder()) return kSkip;
    folders.add(track);
    return kContinue;
}

int32 MTrackEventFromDevice::visit(MEvent* event, MContext* /*context*/)
{
    MTrackEvent* track = asTrackEvent(event);
    if (!track) return kSkip;
    MTrack* data = track->getTrack();
    // A track that does not match is still entered, since a folder may hold the one wanted. With a
    // null channel the first track whose data has no channel matches.
    if (!data || data->getChannel() != channel) return kContinue;
    result = track;
    return kStop;
}

int32 MTrackEventFromTrack::visit(MEvent* event, MContext* /*context*/)
{
    MTrackEvent* found = asTrackEvent(event);
    if (!found) return kSkip;
    if (found->getTrack() != track) return kContinue;
    result = found;
    return kStop;
}
