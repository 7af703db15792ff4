/*
 * Applies one range edit to track after track. The walker calls visit, which filters the event and
 * builds a context for the track; step then passes the span to that track's edit methods. The
 * edits gather in the preparer, and the answer of each step decides whether the walk goes on.
 */
#include "model/editing/mtrackactions.h"

#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/editing/mtimerangepair.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"

int32 MTrackAction::visit(MEvent* event, MContext* parentContext)
{
    // A folder's tracks are walked for their own steps.
    if (MDataNode* node = event->getChildNode(); node && node->isA("MTrackList")) return kContinue;
    if (!event->isTrack()) return kSkip;
    // A locked track is left alone; its automation tracks are still visited.
    if (event->isLocked()) return kSkipContent;
    if (filter && !filter->accept(event)) return kContinue;
    if (!parentContext) return kSkipContent;
    MContext trackContext(*parentContext, event);
    result = step(&trackContext);
    // One comparison serves both modes: a test stops on true (something would change), a real run
    // stops on false (an edit failed). A track without edit methods answers false, so it ends a
    // real run but not a test.
    return result == testOnly ? kStop : kSkipContent;
}

namespace
{
MEditMethods* editMethodsOf(MContext* context)
{
    return context ? context->getEditMethods() : nullptr;
}
} // namespace

bool MInsertTimeAction::step(MContext* trackContext)
{
    MEditMethods* methods = editMethodsOf(trackContext);
    if (!methods) return false;
    // Start 2 and length 3 give the span 2 to 5 seconds; the ticks come from the track's context.
    const MTimeRangePair range(start, start + length, trackContext);
    return methods->insertTime(preparer, trackContext, range, testOnly, option, nullptr, extra, bars);
}

bool MDeleteTimeAction::step(MContext* trackContext)
{
    MEditMethods* methods = editMethodsOf(trackContext);
    return methods &&
           methods->deleteTime(preparer, trackContext, start, length, testOnly, option, nullptr, extra, bars);
}

bool MDeleteRangeAction::step(MContext* trackContext)
{
    MEditMethods* methods = editMethodsOf(trackContext);
    return methods && methods->deleteRange(preparer, trackContext, start, length, testOnly, nullptr, option);
}

bool MSplitRangeAction::step(MContext* trackContext)
{
    MEditMethods* methods = editMethodsOf(trackContext);
    return methods && methods->splitRange(preparer, trackContext, start, length, testOnly, option, nullptr);
}
