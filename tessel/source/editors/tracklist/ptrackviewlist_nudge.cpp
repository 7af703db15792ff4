// Nudging the selected events of the event area by the time scale's step
// ("Nudge" Left/Right/Start/End, "Edit" "Snap Events") and moving them
// between lanes ("Nudge" Up/Down). Every change is one undo step "Nudge".

#include "base/actions/gaction.h"
#include "base/strings/utranslator.h"
#include "editors/timescale/ptimescale.h"
#include "editors/tracklist/ptracklistselection.h"
#include "editors/tracklist/ptrackview.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gselection.h"
#include "model/access/maccessor.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcandidatelists.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/project/ptracklist.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

// kMove and kSnap shift whole events, kStart and kEnd one edge. The mode also decides which locks
// count in takesPart and which locate command the transport gets at the end.
enum class NudgeMode
{
    kMove,
    kSnap,
    kStart,
    kEnd,
};

// The selected events of every unlocked row, each context's node once, in
// row, context and node order, with their context and row view.
struct Taken
{
    MEvent* event;
    MContext* context;
    PTrackView* view;
};

// Events of one context come out next to each other, because a context's node is read in one go;
// nudgeEvents depends on this when it cuts the list into runs. The pointers are borrowed and
// nothing here frees them.
std::vector<Taken> selectedNudgeEvents(const std::vector<PTrackView*>& views)
{
    std::vector<Taken> taken;
    std::vector<MDataNode*> visited;
    for (PTrackView* view : views)
    {
        if (PTrackView::isLockedRow(view)) continue;
        std::vector<MContext*> contexts;
        view->getContexts(contexts);
        for (MContext* context : contexts)
        {
            MDataNode* node = context ? context->getContentNode() : nullptr;
            if (!node || std::find(visited.begin(), visited.end(), node) != visited.end()) continue;
            visited.push_back(node);
            MAccessor* accessor = view->createAccessor(MAccessor::kRead, context);
            if (!accessor) continue;
            while (MEvent* event = accessor->next())
                if (event->isSelected()) taken.push_back({event, context, view});
            accessor->release();
        }
    }
    return taken;
}

// Whole moves need a free position. An edge needs an event that has a length, is sizable and is
// not size-locked; a position lock stops it too unless sizing is plain.
bool takesPart(MEvent* event, NudgeMode mode, bool plainSizing)
{
    const uint32 flags = event->getFlags();
    if (mode == NudgeMode::kMove || mode == NudgeMode::kSnap) return (flags & MEvent::kPositionLocked) == 0;
    if (event->getLength() <= 0.0 || event->isPointEvent()) return false;
    if (!event->isSizable() || (flags & MEvent::kSizeLocked)) return false;
    return plainSizing || (flags & MEvent::kPositionLocked) == 0;
}

const char16* nudgeTitle()
{
    return UTranslator::global()->translate(u"Nudge");
}

} // namespace

int32 PTrackViewList::nudgeEvents(GAction* action, bool canInterpret)
{
    GSelection* selection = peekSelection();
    const std::vector<PTrackView*> views = PTrackListSelection::trackViewsOf(trackList);
    if (!action || views.empty() || !selection) return -1;
    // The query looks for rows and a selection, no further: name, tool mode and snap step are
    // examined on execution and can still give -1 there.
    if (canInterpret) return 1;

    const std::string name(action->getName().text8() ? action->getName().text8() : "");
    // "Down More" gives down and more both true, "Up" gives neither. Lanes have no time step, so
    // these names leave before the scale is asked for one.
    if (name == "Up" || name == "Up More" || name == "Down" || name == "Down More")
        return moveEventsVertically(action, name.rfind("Down", 0) == 0,
                                    name.find("More") != std::string::npos, nudgeTitle(), false);
    NudgeMode mode = NudgeMode::kMove;
    if (name == "Left" || name == "Right")
        mode = NudgeMode::kMove;
    else if (name == "Snap Events")
        mode = NudgeMode::kSnap;
    else if (name == "Start Left" || name == "Start Right")
        mode = NudgeMode::kStart;
    else if (name == "End Left" || name == "End Right")
        mode = NudgeMode::kEnd;
    else
        return -1;
    const bool resizing = mode == NudgeMode::kStart || mode == NudgeMode::kEnd;
    const int32 sizingMode = selectToolMode();
    // Time-stretching has no step of its own.
    if (resizing && sizingMode == 2) return -1;
    const bool plainSizing = sizingMode == 0;

    // Filtering comes before the check at time 0, so a position-locked event standing there does
    // not refuse the nudge for the others.
    std::vector<Taken> taken;
    for (const Taken& each : selectedNudgeEvents(views))
        if (takesPart(each.event, mode, plainSizing)) taken.push_back(each);

    PTimeScale* scale = getTimeScale();
    if (!scale) return -1;
    const TTimeDomain domain = scale->getDomain();
    // Steps are added in the scale's own domain and the result is then turned into seconds,
    // because with a tempo change the same musical step can last a different time at another
    // position.
    auto inDomain = [&](double seconds)
    { return TTime(TTimeDomain::secondsDomain, seconds).convertTo(domain); };
    auto toSeconds = [&](double value) { return TTime(domain, value).seconds(); };

    double step = 0.0;
    if (mode != NudgeMode::kSnap)
    {
        TTime gridStep(domain, 0.0);
        if (!getSnapStep(gridStep)) return -1;
        step = gridStep.convertTo(domain);
        if (step == 0.0) return -1;
        if (name == "Left" || name == "Start Left" || name == "End Left") step = -step;
        // A count of 0 leaves the single step; with a step of -0.5, a Repeat of 4 gives -2.
        const int64 repeat = action->getInt("Repeat");
        if (repeat != 0) step *= static_cast<double>(repeat);
    }
    // Leftwards nothing passes time 0: an event there refuses the nudge, one
    // that would pass it shortens the step.
    if (step < 0.0 && !resizing)
        for (const Taken& each : taken)
        {
            const double start = each.context->getEventStart(each.event);
            if (std::abs(start) < 1e-12) return -1;
            const double inScale = inDomain(start);
            // The shortened step holds for the whole selection, so distances survive: with a step
            // of -2 and events at 0.5 and 3, the step becomes -0.5 and they end at 0 and 2.5.
            // Edges are not tested here, as their limits come from getSizeLimits.
            if (inScale + step < 0.0)
            {
                step = -inScale;
                if (step >= 0.0) return -1;
            }
        }

    const bool shift = (UController::instance().getModifiers() & UController::kShift) != 0;
    const bool automationFollows = MEditMethods::isAutomationFollowingEvents();
    MCommandPreparer preparer(trackList ? trackList->getRoot() : nullptr, nullptr, false);
    // Runs of one context: each run has its own step when snapping, its own
    // overlap clean-up and its own automation span.
    for (size_t first = 0; first < taken.size();)
    {
        MContext* context = taken[first].context;
        size_t last = first;
        // Contexts A, A, B give the runs 0 to 1 and 2 to 2. Setting first to last + 1 at the
        // bottom moves on even when a run had nothing to do.
        while (last + 1 < taken.size() && taken[last + 1].context == context)
            ++last;
        double runStep = step;
        if (mode == NudgeMode::kSnap)
        {
            // The first event sets the step for its run: on a grid of 1, events at 1.2 and 2.7 get
            // -0.2 and land on 1.0 and 2.5. If the snap fails, the step is 0 and the run stays
            // where it is.
            const double start = context->getEventStart(taken[first].event);
            TTime snapped(domain, inDomain(start));
            runStep = scale->snap(snapped, PTimeScale::kNearest) ? snapped.convertTo(domain) - inDomain(start)
                                                                 : 0.0;
        }
        MRemoveOverlapsPostCommand* post = nullptr;
        double spanStart = 0.0, spanEnd = 0.0;
        bool spanSet = false;
        if (runStep != 0.0)
            for (size_t i = first; i <= last; ++i)
            {
                MEvent* event = taken[i].event;
                const double start = context->getEventStart(event);
                const double end = context->getEventEnd(event);
                if (!resizing)
                {
                    // A snap step has not been through the check at time 0, so the result is held
                    // at 0 here. A change below 1e-12 adds no command, which keeps a nudge without
                    // effect from becoming an undo step.
                    const double moved = std::max(0.0, toSeconds(inDomain(start) + runStep));
                    if (std::abs(moved - start) < 1e-12) continue;
                    preparer.prepareMoveInside(event, context, context->toLocalTime(moved), false, -1);
                    spanStart = spanSet ? std::min(spanStart, start) : start;
                    spanEnd = spanSet ? std::max(spanEnd, end) : end;
                    spanSet = true;
                }
                else
                {
                    double lowStart = 0.0, highStart = 0.0, lowEnd = 0.0, highEnd = 0.0;
                    if (!event->getSizeLimits(context, plainSizing ? 0 : 1, lowStart, highStart, lowEnd,
                                              highEnd))
                        continue;
                    const bool atEnd = mode == NudgeMode::kEnd;
                    const double edge = atEnd ? end : start;
                    double moved = toSeconds(inDomain(edge) + runStep);
                    // std::clamp needs a lower bound no greater than the upper one, so the upper
                    // is raised to the lower: limits of 2 and 1.5 pin the edge to 2.
                    moved = std::clamp(moved, atEnd ? lowEnd : lowStart,
                                       std::max(atEnd ? lowEnd : lowStart, atEnd ? highEnd : highStart));
                    if (std::abs(moved - edge) < 1e-12) continue;
                    // The limits and the edge were compared in one time base; the prepare calls
                    // take the context's local time instead.
                    const double local = context->toLocalTime(moved);
                    if (atEnd && plainSizing)
                        preparer.prepareSizeEnd(event, context, local, nullptr);
                    else if (atEnd)
                        preparer.prepareMoveEnd(event, context, local);
                    else if (plainSizing)
                        preparer.prepareSizeStart(event, context, local);
                    else
                        preparer.prepareMoveStart(event, context, local);
                }
                // Reached just by events that passed the tests above, with the one post variable
                // of their run. Holding Shift leaves the overlap clean-up out.
                if (!shift) joinPostEdit(preparer, context, event, post);
            }
        // The span is set by whole moves alone, so resizing leaves automation where it is. The
        // offset is measured at the span's start and serves the whole span.
        if (automationFollows && spanSet && spanEnd > spanStart)
        {
            const double offset = toSeconds(inDomain(spanStart) + runStep) - spanStart;
            prepareAutomationMove(preparer, context, spanStart, spanEnd, offset);
        }
        first = last + 1;
    }
    if (preparer.isEmpty()) return 1;
    preparer.commit(nudgeTitle());
    scrollAfterNudge(TTime(domain, step));

    // In edit mode the transport follows what was nudged.
    TransportDevice* transport = TransportDevice::getInstance();
    if (transport && transport->isEditModeOn())
    {
        const char8* locate = mode == NudgeMode::kEnd     ? "Locate Selection End"
                              : mode == NudgeMode::kStart ? "Locate Selection"
                                                          : "Locate Selection Grab";
        // Runs after the commit, so the locate command meets the new positions.
        GCommandManager::instance().executeCommand("Transport", locate);
    }
    return 1;
}

int32 PTrackViewList::moveEventsVertically(GAction*, bool down, bool more, const char16* title,
                                           bool canInterpret)
{
    GSelection* selection = peekSelection();
    const std::vector<PTrackView*> views = PTrackListSelection::trackViewsOf(trackList);
    if (views.empty() || !selection) return -1;
    if (canInterpret)
    {
        if (selection->isEmpty() || !selection->isA("PTrackListSelection")) return -1;
        // A row without lanes has nowhere to move its events to.
        return std::any_of(views.begin(), views.end(),
                           [](PTrackView* view) { return !view->refusesVerticalMove(nullptr); })
                   ? 1
                   : -1;
    }

    MMacroCommand* macro = new MMacroCommand;
    MEvent* firstEvent = nullptr;
    PTrackView* firstView = nullptr;
    for (const Taken& each : selectedNudgeEvents(views))
    {
        if ((each.event->getFlags() & MEvent::kLocked) || each.view->refusesVerticalMove(each.event))
            continue;
        // Remembered before the lane test below, so the view shows this event at the end even if
        // its own move is dropped.
        if (!firstEvent)
        {
            firstEvent = each.event;
            firstView = each.view;
        }
        // The sign can flip twice: "Up More" with a page of 8 gives -8, and a row whose lanes
        // count upward turns this into 8.
        int32 amount = more ? each.view->pageSize() : 1;
        if (!down) amount = -amount;
        if (each.view->lanesCountUpward()) amount = -amount;
        const int32 vertical = each.event->getVertical() + amount;
        // An event that would go below lane 0 stays while the others still move, so the lane
        // distances between them can change.
        if (vertical < 0) continue;
        macro->add(new MVerticalCommand(each.event, each.context->getContentNode(), vertical));
    }
    MMacroCommand::executeIfNotEmpty(macro, title, trackList ? trackList->getRoot() : nullptr);
    // This function's own reference is given back whether or not the macro held anything.
    macro->releaseRef();
    if (firstView) firstView->showEvent(firstEvent, true);
    return 1;
}
