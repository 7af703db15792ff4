// The document's walks over its project: the shifter that keeps events at
// their sample positions after a rate change, and the freeze range lookup
// behind "GetFreezeParams".

#include "app/project/mprojectshifter.h"
#include "app/project/parrangement.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "model/automation/mautomationnode.h"
#include "model/commands/mmovecommand.h"
#include "model/commands/msizecommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "transport/time/ttime.h"

#include <algorithm>

// Tracks and video events are passed over, but the walk goes on into their content. The factor is
// old rate times old pull factor over the new rate, so going from 48000 to 96000 halves the
// values: a start of 10 becomes 5. Events in the samples domain get only a new start; for the
// others length and offset are scaled too.
int32 MProjectShifter::visit(MEvent* event, MContext* context)
{
    if (!event || event->isTrack() || event->isKindOf("video")) return kContinue;
    MDataNode* node = event->getParentNode();
    const int32 domainType =
        context ? context->getEventDomain(event).getType() : event->getDomain().getType();
    if (domainType == TTimeDomain::kSamples)
        preparer.addCommand(new MSimpleMoveCommand(event, node, event->getStart() * positionFactor));
    else
        preparer.addCommand(new MSizeCommand(event, node, event->getStart() * positionFactor,
                                             event->getLength() * positionFactor,
                                             event->getOffset() * positionFactor, false));
    return kContinue;
}

// One message serves for all the tracks of a walk; it names the device whose output is looked for
// and is released in the destructor.
MFreezeParamsLookup::MFreezeParamsLookup(CmObject* device) : hasOutput(new FMessage("HasOutput"))
{
    hasOutput->setObject("Device", device, 0);
}

MFreezeParamsLookup::~MFreezeParamsLookup()
{
    hasOutput->releaseRef();
}

int32 MFreezeParamsLookup::visit(MEvent* event, MContext* context)
{
    if (!context) return kStop;
    if (!event || !event->isTrack()) return kSkip;
    if (event->isA("MAutomationTrackEvent")) return kContinue;
    // Each track answers for itself whether it has the device's output. A track that says no is
    // not the end of the search, since tracks inside it may still say yes.
    if (!event->notify(*hasOutput)) return kContinue;
    MDataNode* node = event->getChildNode();
    if (!node || node->count() == 0) return kContinue;
    MEvent* first = node->eventAt(0);
    MEvent* last = node->eventAt(node->count() - 1);
    if (!first || !last || first->isTrack()) return kContinue;
    // The inner context is opened on the track itself, because the starts and ends of its events
    // have to be read from within that track.
    MContext inner(*context, event);
    const double lastEnd = last->isPointEvent() ? inner.getEventStart(last) : inner.getEventEnd(last);
    // The range only ever grows, so several tracks with the same output end up in one span from
    // the earliest start to the latest end.
    end = std::max(end, lastEnd);
    start = std::min(start, inner.getEventStart(first));
    return kSkipContent;
}

// The answer is 1 with the message filled in, or -1 without a working directory or a usable range.
// With a device the range comes from the tracks that feed it; without one only the end is set,
// taken from all events.
int32 PArrangement::getFreezeParams(FMessage& message)
{
    FNPath* folder = root ? root->getWorkingDirectory() : nullptr;
    if (!folder) return -1;
    if (CmObject* device = message.getObject("Device"))
    {
        MFreezeParamsLookup lookup(device);
        root->forEachTrack(lookup, true, false);
        // Written as a negation, the test refuses an empty range as well as one with a NaN in it.
        if (!(lookup.end > lookup.start)) return -1;
        message.setFloat("End", lookup.end);
        message.setFloat("Start", lookup.start);
    }
    else
        message.setFloat("End", root->computeEventsEnd());
    message.setObject("Path", folder, 2);
    message.setFloat("MaxEnd", root->getLength());
    return 1;
}
