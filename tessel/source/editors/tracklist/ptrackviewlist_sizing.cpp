// Sizing events in the event area: the drag of one event's start or end
// ("Size") moves the same edge of every event sized with it by one offset,
// which the most limited of them decides, and commits one "Size Events"
// step. Events of every row size together.

#include "base/actions/gaction.h"
#include "base/containers/cmlinkedlist.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timescale/ptimesnapper.h"
#include "editors/tracklist/ptracklistselection.h"
#include "editors/tracklist/ptrackview.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gselectmanipulator.h"
#include "gui/graphics/urect.h"
#include "model/access/maccessor.h"
#include "model/commands/mpostcommands.h"
#include "model/contexts/mcandidatelists.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/project/ptracklist.h"
#include "model/tracks/mtrackevent.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace
{

const URect* rectOf(GAction* action, const char8* key)
{
    return action ? dynamic_cast<URect*>(action->getObject(key)) : nullptr;
}

bool isLocked(MEvent* track)
{
    return track && track->isTrack() && static_cast<MTrackEvent*>(track)->isLocked();
}

// Excluded from sizing: not sizable, size-locked and, in the other sizing
// mode, position-locked.
bool isExcluded(MEvent* event, int32 mode)
{
    if (!event || !event->isSizable() || (event->getFlags() & MEvent::kSizeLocked)) return true;
    return mode == 1 && (event->getFlags() & MEvent::kPositionLocked);
}

bool limitsOf(MEvent* event, MContext* context, bool normalMode, double& lowStart, double& highStart,
              double& lowEnd, double& highEnd)
{
    lowStart = lowEnd = std::numeric_limits<double>::lowest();
    highStart = highEnd = std::numeric_limits<double>::max();
    // The flag is the normal (content-bound) sizing: the event image asks so too.
    return event->getSizeLimits(context, normalMode ? 1 : 0, lowStart, highStart, lowEnd, highEnd);
}

} // namespace

void PTrackViewList::collectSizedEvents(MContextCandidateList& candidates, MEvent* object, bool sizeSelection,
                                        CmContainer* additional)
{
    const int32 mode = selectToolMode();
    CmLinkedList folders;
    for (PTrackView* view : PTrackListSelection::trackViewsOf(trackList))
    {
        MTrackEvent* track = view->getTrack();
        if ((track && track->isLocked()) || (track && PTrackView::isTrackInside(track, folders))) continue;
        std::vector<MContext*> contexts;
        view->getContexts(contexts);
        std::vector<MDataNode*> visited;
        bool taken = false;
        for (MContext* context : contexts)
        {
            auto* editContext = dynamic_cast<MEditContext*>(context);
            MDataNode* node = context ? context->getContentNode() : nullptr;
            if (!editContext || !node || std::find(visited.begin(), visited.end(), node) != visited.end())
                continue;
            visited.push_back(node);
            MAccessor* accessor = view->createAccessor(MAccessor::kRead, context);
            while (MEvent* event = accessor ? accessor->next() : nullptr)
            {
                if (isExcluded(event, mode)) continue;
                const bool wanted = event == object || (sizeSelection && event->isSelected()) ||
                                    (additional && additional->contains(event));
                if (!wanted) continue;
                // A folder that sized an event sizes its sub-tracks' through it.
                if (!taken && track && track->isFolder()) folders.add(track);
                taken = true;
                candidates.add(event, editContext);
            }
            if (accessor) accessor->release();
        }
    }
    folders.removeAll();
}

double PTrackViewList::computeSizeOffset(bool startSide, MEvent* object, MContext* context,
                                         MContextCandidateList& candidates, const URect& newSize,
                                         const URect& oldSize, bool normalMode, bool noSnap)
{
    PTimeScale* scale = getTimeScale();
    if (!scale || !object || !context) return 0.0;
    const int32 pixels = startSide ? newSize.left - oldSize.left : newSize.right - oldSize.right;
    const double edge = startSide ? context->getEventStart(object) : context->getEventEnd(object);
    int32 x = 0;
    timeToPixel(TTime(TTimeDomain::secondsDomain, edge), x);
    TTime moved(scale->getDomain(), 0.0);
    pixelToTime(x + pixels, moved);
    if (!noSnap) snapSizedEdge(startSide, moved, object, newSize);
    double offset = moved.seconds() - edge;
    if (selectToolMode() == 2) return offset;
    for (int32 g = 0; g < candidates.countGroups(); ++g)
        for (int32 i = 0; i < candidates.eventCount(g); ++i)
        {
            MEvent* event = candidates.eventAt(g, i);
            MEditContext* eventContext = candidates.groupContext(g);
            double lowStart, highStart, lowEnd, highEnd;
            if (!limitsOf(event, eventContext, normalMode, lowStart, highStart, lowEnd, highEnd)) continue;
            const double at =
                startSide ? eventContext->getEventStart(event) : eventContext->getEventEnd(event);
            const double lowest = startSide ? lowStart : lowEnd;
            const double highest = startSide ? highStart : highEnd;
            if (at + offset > highest) offset = highest - at;
            if (lowest > at + offset) offset = lowest - at;
        }
    return offset;
}

bool PTrackViewList::computeCommonSizeTime(bool startSide, MEvent* object, MContextCandidateList& candidates,
                                           const URect& newSize, bool normalMode, bool noSnap, double& time)
{
    PTimeScale* scale = getTimeScale();
    if (!scale) return false;
    TTime at(scale->getDomain(), 0.0);
    pixelToTime(startSide ? newSize.left : newSize.right, at);
    if (!noSnap) snapSizedEdge(startSide, at, object, newSize);
    time = at.seconds();
    if (selectToolMode() == 2) return true;
    double lower = 0.0, upper = std::numeric_limits<double>::max();
    for (int32 g = 0; g < candidates.countGroups(); ++g)
        for (int32 i = 0; i < candidates.eventCount(g); ++i)
        {
            double lowStart, highStart, lowEnd, highEnd;
            if (!limitsOf(candidates.eventAt(g, i), candidates.groupContext(g), normalMode, lowStart,
                          highStart, lowEnd, highEnd))
                continue;
            lower = std::max(lower, startSide ? lowStart : lowEnd);
            upper = std::min(upper, startSide ? highStart : highEnd);
        }
    if (lower > upper) return false;
    time = std::clamp(time, lower, upper);
    return true;
}

void PTrackViewList::snapSizedEdge(bool startSide, TTime& time, MEvent* object, const URect& newSize)
{
    // The snap point's y is the middle of the grabbed event's row.
    int32 y = (newSize.top + newSize.bottom) / 2;
    PTrackView* view = nullptr;
    int32 row = -1;
    if (findTrackViewOfEvent(object, nullptr, &row, nullptr) && (view = getTrackViewAt(row)))
    {
        const URect frame = getRowFrame(view);
        y = frame.top + frame.getHeight() / 2;
    }
    if (startSide)
    {
        snapTime(time, y, object, 0);
        return;
    }
    // The end snaps as an end: for a size manipulator of the right edge.
    auto* end = new GSizeManipulator(this, Veltraxon::Point(newSize.right, y), GSizeManipulator::kRight,
                                     newSize, URect(), object);
    snapTime(time, y, end, 0);
    end->releaseRef();
}

void PTrackViewList::joinPostEdit(MCommandPreparer& preparer, MContext* context, MEvent* event,
                                  MRemoveOverlapsPostCommand*& post)
{
    MEditMethods* methods = context ? context->getEditMethods() : nullptr;
    if (!event || event->ignoresOverlaps() || !methods || !methods->deleteOverlaps()) return;
    if (post)
    {
        post->addEvent(event);
        return;
    }
    post = new MRemoveOverlapsPostCommand(context, event);
    preparer.addPostCommand(post);
}

int32 PTrackViewList::sizeEvents(GAction* action, bool canInterpret)
{
    if (canInterpret) return -1;
    const URect* newRect = rectOf(action, "NewSize");
    const URect* oldRect = rectOf(action, "OldSize");
    auto* object = action ? dynamic_cast<MEvent*>(action->getObject("Object")) : nullptr;
    if (!newRect || !oldRect || !object) return 0;
    const URect newSize = *newRect;
    const URect oldSize = *oldRect;
    const int32 mode = selectToolMode();
    const bool normalMode = mode == 0;
    const bool stretch = mode == 2;
    const bool noSnap = action->getInt("No Snapping") != 0;
    const bool common = action->getInt("Common Position") != 0;

    MContext* context = contextOfEvent(object);
    MEvent* track = context ? context->getTrack() : nullptr;
    if (!track || isLocked(track)) return -1;
    // A position-locked track takes only the normal sizing.
    if (!normalMode && (track->getFlags() & MEvent::kPositionLocked)) return -1;

    auto* additional = dynamic_cast<CmContainer*>(action->getObject("Additional Objects"));
    MContextCandidateList candidates(MContextCandidateList::kHoldContexts);
    collectSizedEvents(candidates, object, action->getInt("SizeSelection") != 0, additional);
    if (candidates.countGroups() == 0) return 0;

    const bool startMoved = newSize.left != oldSize.left;
    const bool endMoved = newSize.right != oldSize.right;
    double startOffset = 0.0, endOffset = 0.0, startTime = 0.0, endTime = 0.0;
    bool startCommon = false, endCommon = false;
    if (!common)
    {
        if (startMoved)
            startOffset =
                computeSizeOffset(true, object, context, candidates, newSize, oldSize, normalMode, noSnap);
        if (endMoved)
            endOffset =
                computeSizeOffset(false, object, context, candidates, newSize, oldSize, normalMode, noSnap);
        if (startOffset == 0.0 && endOffset == 0.0) return 0;
    }
    else
    {
        startCommon = startMoved &&
                      computeCommonSizeTime(true, object, candidates, newSize, normalMode, noSnap, startTime);
        endCommon = endMoved &&
                    computeCommonSizeTime(false, object, candidates, newSize, normalMode, noSnap, endTime);
        if (!startCommon && !endCommon) return 0;
    }

    const bool shift = (UController::instance().getModifiers() & UController::kShift) != 0;
    int32 total = 0;
    for (int32 g = 0; g < candidates.countGroups(); ++g)
        total += candidates.eventCount(g);
    PTimeSnapper* snapper = getSnapper();
    int32 flags = stretch ? kSizeStretch : (normalMode ? kSizeNormal : 0);
    if (!noSnap && snapper && snapper->isGlobalSwitchOn() && normalMode && candidates.countGroups() == 1 &&
        total == 1)
        flags |= kSizeSingleSnap;
    if (shift) flags |= kSizeShift;

    MCommandPreparer preparer(trackList ? trackList->getRoot() : context->getRoot(), nullptr,
                              getSnapMode() == PSnapper::kShuffle);
    for (int32 g = 0; g < candidates.countGroups(); ++g)
    {
        MEditContext* groupContext = candidates.groupContext(g);
        MEditMethods* methods = groupContext->getEditMethods();
        if (!methods) methods = &MEditMethods::getDefault();
        MRemoveOverlapsPostCommand* post = nullptr;
        for (int32 i = 0; i < candidates.eventCount(g); ++i)
        {
            MEvent* event = candidates.eventAt(g, i);
            const double start = groupContext->getEventStart(event);
            const double end = groupContext->getEventEnd(event);
            if (startCommon || startOffset != 0.0)
                methods->setEventTime(flags, event, groupContext, &preparer,
                                      startCommon ? startTime : start + startOffset);
            if (endCommon || endOffset != 0.0)
                methods->setEventTime(flags | kSizeEnd, event, groupContext, &preparer,
                                      endCommon ? endTime : end + endOffset);
            // The overlaps the sizing made are cleared after it, one clean-up
            // per context; Shift keeps them.
            if (!shift) joinPostEdit(preparer, groupContext, event, post);
        }
    }
    for (const char8* key : {"Object", "DeltaStart", "DeltaEnd", "NewSize", "OldSize"})
        action->removeParameter(key);
    if (stretch) action->setInt("Time Stretched", 1);
    return preparer.commit(u"Size Events") ? 1 : 0;
}
