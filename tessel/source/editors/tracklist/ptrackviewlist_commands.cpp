// The event commands of the event area: they run on its event selection or
// its range selection across every track view and commit one undo step
// each. Every handler answers the can-interpret phase without changing
// anything: 1 it would act, 0 nothing to do, -1 not possible.

#include "base/actions/gaction.h"
#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "editors/range/prangeselection.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timescale/ptimesnapper.h"
#include "editors/tracklist/ptracklistselection.h"
#include "editors/tracklist/ptrackview.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/graphics/urect.h"
#include "gui/views/uwindow.h"
#include "gui/windows/uclipboard.h"
#include "model/access/maccessor.h"
#include "model/commands/mpostcommands.h"
#include "model/contexts/mcandidatelists.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/events/mevent.h"
#include "model/events/mvirtualgroup.h"
#include "model/nodes/mdatanode.h"
#include "model/project/ptracklist.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "model/transfer/mtransfermatrix.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{

// An event that may be deleted: editable, neither locked nor unremovable.
bool isDeletable(MEvent* event)
{
    // A null event answers false, so a failed cast can be passed in directly. One of the two flags
    // is enough to refuse.
    return event && (event->getFlags() & (MEvent::kLocked | MEvent::kNotRemovable)) == 0;
}

// Weaker than isDeletable: an event that is only unremovable passes, a locked one or null does
// not.
bool isEditable(MEvent* event)
{
    return event && (event->getFlags() & MEvent::kLocked) == 0;
}

// Gives a usable object even for a null context or one without edit methods of its own, since both
// fall back to the default set. Callers can therefore chain a call without a check.
MEditMethods& methodsOf(MContext* context)
{
    MEditMethods* methods = context ? context->getEditMethods() : nullptr;
    return methods ? *methods : MEditMethods::getDefault();
}

// The walk of every handler: the unlocked track views in row order, each
// context's node once.
template <typename Visit>
void forEachEventOf(const std::vector<PTrackView*>& views, Visit visit)
{
    // Shared across all views, not reset per view: a node shown in two rows is walked through the
    // first row that has it. Without this its events would be prepared twice inside one undo step.
    std::vector<MDataNode*> visited;
    for (PTrackView* view : views)
    {
        // Locked rows are dropped here, so handlers built on this walk need no row test of their
        // own. Those that look up a context themselves must test the row.
        if (PTrackView::isLockedRow(view)) continue;
        std::vector<MContext*> contexts;
        view->getContexts(contexts);
        for (MContext* context : contexts)
        {
            MDataNode* node = context ? context->getContentNode() : nullptr;
            if (!node || std::find(visited.begin(), visited.end(), node) != visited.end()) continue;
            visited.push_back(node);
            // A visitor that returns false ends the whole walk over all views, not just this
            // context. To pass over one event it has to return true.
            for (MEvent* event : view->eventsIn(context))
                if (!visit(view, context, event)) return;
        }
    }
}

// The selected events with their contexts; `stopAtFirst` for the
// can-interpret phase.
void collectSelected(const std::vector<PTrackView*>& views, MEditCandidateList& out, bool stopAtFirst,
                     uint32 skippedFlags = 0)
{
    forEachEventOf(views,
                   [&](PTrackView*, MContext* context, MEvent* event)
                   {
                       // An unselected event, or one with a flag from skippedFlags, is passed over
                       // and the walk goes on. With the default of 0 the flag test excludes
                       // nothing.
                       if (!event->isSelected() || (event->getFlags() & skippedFlags)) return true;
                       out.add(event, context);
                       // With stopAtFirst the list ends with at most one entry, which is enough to
                       // answer whether there is something to act on.
                       return !stopAtFirst;
                   });
}

// Every command the event area's table names (categories "Range" and the
// other "Transport" commands belong to the time view). Without keys: the
// project window's key table binds the few that have defaults.
const GCommandEntry kEventAreaCommands[] = {
    {"Transport", "Locators to Selection", 0, 0, 0, 0},
    {"Edit", "Solo", 0, 0, 0, 0},
    {"Edit", "Solo Defeat", 0, 0, 0, 0},
    {"Edit", "Mute", 0, 0, 0, 0},
    {"Edit", "Record Enable", 0, 0, 0, 0},
    {"Edit", "Open Device Panel", 0, 0, 0, 0},
    {"Edit", "Monitor", 0, 0, 0, 0},
    {"Edit", "Edit Channel Settings", 0, 0, 0, 0},
    {"Edit", "Edit QEB Instrument", 0, 0, 0, 0},
    {"Edit", "Lock/Unlock Track", 0, 0, 0, 0},
    {"Edit", "Lane Display Type", 0, 0, 0, 0},
    {"Edit", "Select All", 0, 0, 0, 0},
    {"Edit", "Open", 0, 0, 0, 0},
    {"Edit", "Select None", 0, 0, 0, 0},
    {"Edit", "Select in Loop", 0, 0, 0, 0},
    {"Edit", "Select All on Tracks", 0, 0, 0, 0},
    {"Edit", "Select Equal Vertical", 0, 0, 0, 0},
    {"Edit", "Invert Selection", 0, 0, 0, 0},
    {"Edit", "Paste", 0, 0, 0, 0},
    {"Edit", "Paste Time", 0, 0, 0, 0},
    {"Edit", "Paste at Origin", 0, 0, 0, 0},
    {"Edit", "Paste Time at Origin", 0, 0, 0, 0},
    {"Edit", "Paste by Name", 0, 0, 0, 0},
    {"Edit", "Split", 0, 0, 0, 0},
    {"Edit", "Glue", 0, 0, 0, 0},
    {"Edit", "Insert", 0, 0, 0, 0},
    {"Edit", "Mute Objects", 0, 0, 0, 0},
    {"Edit", "Unmute Objects", 0, 0, 0, 0},
    {"Edit", "Mute/Unmute Objects", 0, 0, 0, 0},
    {"Edit", "Group", 0, 0, 0, 0},
    {"Edit", "Ungroup", 0, 0, 0, 0},
    {"Edit", "Lock", 0, 0, 0, 0},
    {"Edit", "Unlock", 0, 0, 0, 0},
    {"Edit", "Split At Cursor", 0, 0, 0, 0},
    {"Edit", "Split Loop", 0, 0, 0, 0},
    {"Edit", "Fill Loop", 0, 0, 0, 0},
    {"Edit", "Delete Time", 0, 0, 0, 0},
    {"Edit", "Insert Silence", 0, 0, 0, 0},
    {"Edit", "Insert Bars", 0, 0, 0, 0},
    {"Edit", "Global Copy", 0, 0, 0, 0},
    {"Edit", "Activate Next Part", 0, 0, 0, 0},
    {"Edit", "Activate Previous Part", 0, 0, 0, 0},
    {"Edit", "Move", 0, 0, 0, 0},
    {"Edit", "Duplicate", 0, 0, 0, 0},
    {"Edit", "Delete", 0, 0, 0, 0},
    {"Edit", "Cut", 0, 0, 0, 0},
    {"Edit", "Cut Time", 0, 0, 0, 0},
    {"Edit", "Copy", 0, 0, 0, 0},
    {"Edit", "Repeat", 0, 0, 0, 0},
    {"Edit", "Split Range", 0, 0, 0, 0},
    {"Edit", "Crop Range", 0, 0, 0, 0},
    {"Edit", "Move to Cursor", 0, 0, 0, 0},
    {"Edit", "Size", 0, 0, 0, 0},
    {"Edit", "Delete Later", 0, 0, 0, 0},
    {"Edit", "To Real Copy", 0, 0, 0, 0},
    {"Edit", "Move to Front", 0, 0, 0, 0},
    {"Edit", "Move to Back", 0, 0, 0, 0},
    {"Edit", "Snap Events", 0, 0, 0, 0},
    {"Edit", "Select from Start to Cursor", 0, 0, 0, 0},
    {"Edit", "Select from Cursor to End", 0, 0, 0, 0},
    {"Color", "Apply", 0, 0, 0, 0},
    {"Nudge", "Left", 0, 0, 0, 0},
    {"Nudge", "Right", 0, 0, 0, 0},
    {"Project", "Duplicate Tracks", 0, 0, 0, 0},
    {"Project", "Edit Inplace", 0, 0, 0, 0},
};

} // namespace

// ---------------------------------------------------------------------------
// Registration

void PTrackViewList::registerCommands()
{
    static bool registered = false;
    GCommandManager& commands = GCommandManager::instance();
    // A locked command manager leaves the flag unset, so a later call can still register. After
    // one successful pass the further calls return here.
    if (registered || commands.isLocked()) return;
    registered = true;
    // A command known already (with the key the project window gave it, or
    // one the user bound) stays as it is; only the missing ones are added.
    for (const GCommandEntry& entry : kEventAreaCommands)
        if (!commands.findCommand(entry.category, entry.name)) commands.registerCommands(&entry, 1);
}

// ---------------------------------------------------------------------------
// Dispatch

int32 PTrackViewList::interpretEventCommand(GAction* action, bool canInterpret)
{
    if (!action) return kEventCommandNotHandled;
    // A null text becomes an empty string, because std::string must not be built from a null
    // pointer.
    const std::string category(action->getCategory().text8() ? action->getCategory().text8() : "");
    const std::string name(action->getName().text8() ? action->getName().text8() : "");
    GSelection* selection = peekSelection();
    // Tells the kind of selection, not whether it holds something: an empty range selection still
    // counts as a range in the tests below.
    const bool range = selection && selection->isA("PRangeSelection");
    if (category == "Nudge" && (name == "Left" || name == "Right") && range)
    {
        const int32 mode = getSnapMode();
        // In any other mode, and with the -1 that getSnapMode gives without a PSnapper, the nudge
        // is handed back at once and the handlers below are not asked.
        if (mode != 2 && mode != 6 && mode != 7) return kEventCommandNotHandled;
        return nudgeRangeToEvent(name == "Right", canInterpret);
    }
    // The order of the tests decides. The selection commands are asked first, then the range
    // edits, and the first answer other than kEventCommandNotHandled is final. The names further
    // down are reached only when both have declined.
    if (const int32 answer = interpretSelectionCommand(action, canInterpret);
        answer != kEventCommandNotHandled)
        return answer;
    if (const int32 rangeEdit = interpretRangeEditCommand(action, canInterpret);
        rangeEdit != kEventCommandNotHandled)
        return rangeEdit;
    // Nudges of an event selection (a range nudges as the time view does).
    // Other "Nudge" names (the loop range's) belong to the time edit controller.
    static const char* const kEventNudges[] = {"Left",     "Right",     "Start Left", "Start Right",
                                               "End Left", "End Right", "Up",         "Up More",
                                               "Down",     "Down More"};
    // Without a selection these nudges are answered with -1 rather than handed back, so the
    // command counts as recognised but not possible.
    if (category == "Nudge" && !range &&
        std::find(std::begin(kEventNudges), std::end(kEventNudges), name) != std::end(kEventNudges))
        return selection ? nudgeEvents(action, canInterpret) : -1;
    if (category == "Edit" && name == "Snap Events" && !range) return nudgeEvents(action, canInterpret);
    // An empty range does not block navigation; a range with content does, and the command then
    // falls through to the category test and is handed back.
    if (category == "Navigate" && selection && (!range || selection->isEmpty()))
        return navigate(action, canInterpret);
    // From here on the category is known to be "Edit", so the remaining tests compare the name
    // alone.
    if (category != "Edit") return kEventCommandNotHandled;
    if (name == "Group" || name == "Ungroup") return groupEvents(action, name == "Group", canInterpret);
    if (name == "Crop Range" && range) return cropRange(action, canInterpret);
    if ((name == "Move to Front" || name == "Move to Back") && !range)
        return changeEventPriority(action, name == "Move to Front", canInterpret);
    // "Duplicate" belongs here only when the action carries a destination. Without one it matches
    // no later test and ends as not handled.
    if (name == "Move" || (name == "Duplicate" && action->getObject("Destination")))
        return moveOrDuplicateEvents(action, canInterpret);
    if (name == "Move to Cursor") return moveEventsToCursor(canInterpret);
    if (name == "Delete" && !range) return deleteEvents(action, canInterpret);
    if (name == "Delete Later") return deleteEventsAfter(action, canInterpret);
    if (name == "Select Equal Vertical") return selectEqualVertical(canInterpret);
    if (name == "Global Copy") return copyLocatorRange(canInterpret);
    // The range form has to be tested before the plain "Copy" below, which takes whatever
    // selection is left.
    if (name == "Copy" && range) return copyRangeToClipboard(canInterpret);
    if (name == "Copy") return copyObjects(canInterpret);
    if (name == "Cut" && !range) return cutObjects(action, canInterpret);
    if (name == "Cut" && range) return cutRange(canInterpret);
    if (name == "Cut Time" && range) return cutTime(canInterpret);
    if (name == "Insert") return insertTransfer(action, canInterpret, false);
    // Five names share one handler and differ by its flags. "Paste Time at Origin" calls paste
    // with time true, origin true and by name false; plain "Paste" has all three false.
    if (name == "Paste" || name == "Paste Time" || name == "Paste at Origin" ||
        name == "Paste Time at Origin" || name == "Paste by Name")
        return paste(name == "Paste Time" || name == "Paste Time at Origin", canInterpret,
                     name == "Paste at Origin" || name == "Paste Time at Origin", name == "Paste by Name");
    if (name == "To Real Copy") return convertToRealCopies(canInterpret);
    if (name == "Glue") return glueEvents(action, canInterpret);
    if (name == "Size") return sizeEvents(action, canInterpret);
    return kEventCommandNotHandled;
}

// Answers -1 when there is no snapper or it is not a PSnapper. That value equals none of the modes
// interpretEventCommand tests for.
int32 PTrackViewList::getSnapMode()
{
    auto* snapper = dynamic_cast<PSnapper*>(getSnapper());
    return snapper ? snapper->getMode() : -1;
}

// ---------------------------------------------------------------------------
// Move to Cursor

int32 PTrackViewList::moveEventsToCursor(bool canInterpret)
{
    // Moves the selected events as one block: the first pass finds the earliest one and where it
    // must go, the second moves the others by the same distance so that their spacing stays.
    GSelection* selection = peekSelection();
    const std::vector<PTrackView*> views = PTrackListSelection::trackViewsOf(trackList);
    if (!selection || views.empty()) return -1;
    // A shortcut for the query phase that saves the walk. The real run notices an empty result by
    // the candidate count instead.
    if (canInterpret && selection->isEmpty()) return -1;
    MEditCandidateList candidates;
    // Events with a locked position are left out in both phases, so the answer of the query agrees
    // with what the run finds. They also cannot become the reference.
    collectSelected(views, candidates, canInterpret, MEvent::kPositionLocked);
    if (canInterpret) return candidates.count() > 0 ? 1 : -1;
    if (candidates.count() == 0) return -1;

    const double cursor = getCommandCursor();
    // The earliest event is the reference (the first found on equal starts);
    // its snap point goes to the cursor.
    int32 reference = -1;
    double referenceStart = 0.0, referenceTarget = 0.0;
    for (int32 i = 0; i < candidates.count(); ++i)
    {
        MEvent* event = candidates.eventAt(i);
        MContext* context = candidates.contextAt(i);
        const double start = context->getEventStart(event);
        const double snap = context->eventLengthToSeconds(event, event->getSnapOffset());
        // The snap point lies behind the event's start, so the start goes that much before the
        // cursor, but not below zero. Cursor 2.0 and snap 0.5 give 1.5; cursor 2.0 and snap 3.0
        // give 0.0.
        const double target = std::max(0.0, cursor - snap);
        // The strict comparison keeps the first event found when two start together. The negative
        // index lets the first candidate in whatever its start is.
        if (reference < 0 || start < referenceStart)
        {
            reference = i;
            referenceStart = start;
            referenceTarget = target;
        }
    }
    MCommandPreparer preparer(trackList ? trackList->getRoot() : nullptr, nullptr, false);
    // The shift of the whole block. With events at 4 and 6, a snap of 0.5 and the cursor at 10,
    // the reference goes to 9.5 and the offset is 5.5.
    const double offset = referenceTarget - referenceStart;
    const bool automationFollows = MEditMethods::isAutomationFollowingEvents() && offset != 0.0;
    // The span of the moved events of the current run of one context, and
    // the run's overlap clean-up.
    double spanStart = 0.0, spanEnd = 0.0;
    MRemoveOverlapsPostCommand* post = nullptr;
    for (int32 i = 0; i < candidates.count(); ++i)
    {
        MEvent* event = candidates.eventAt(i);
        MContext* context = candidates.contextAt(i);
        const double start = context->getEventStart(event);
        const double end = context->getEventEnd(event);
        // Comparing with the neighbour is enough to find the runs, because the walk visits a
        // context's events one after the other. A reordered candidate list would split a context
        // into several runs and move its automation more than once.
        const bool runStarts = i == 0 || candidates.contextAt(i - 1) != context;
        // The span is built from the positions before the move; the distance is passed on
        // separately as the offset.
        spanStart = runStarts ? start : std::min(spanStart, start);
        spanEnd = runStarts ? end : std::max(spanEnd, end);
        // The distance to the reference is kept. In the example above the event at 6 goes to 9.5 +
        // (6 - 4) = 11.5.
        const double global = i == reference ? referenceTarget : referenceTarget + (start - referenceStart);
        // Positions are compared in global time, but the move takes the context's local time,
        // hence the conversion. An event that is already in place is not moved, yet it still
        // counts for the span and the overlap clean-up.
        if (global != start)
            preparer.prepareMoveInside(event, context, context->toLocalTime(global), false, -1);
        // A new context starts without a clean-up command, so that one gathered for the previous
        // context is not carried over.
        if (runStarts) post = nullptr;
        joinPostEdit(preparer, context, event, post);
        const bool runEnds = i + 1 == candidates.count() || candidates.contextAt(i + 1) != context;
        // Automation is moved once per run, after its last event, when the span is complete. Doing
        // it per event would shift the automation between overlapping events twice.
        if (automationFollows && runEnds)
            prepareAutomationMove(preparer, context, spanStart, spanEnd, offset);
    }
    preparer.commit(u"Move Events");
    return 1;
}

void PTrackViewList::prepareAutomationMove(MCommandPreparer& preparer, MContext* context, double start,
                                           double end, double offset)
{
    MEvent* owner = context->getOwner();
    // Contexts not owned by a track event, and tracks without an automation node, are passed over
    // silently; their events still move.
    if (!owner || !owner->isA("MTrackEvent")) return;
    MAutomationNode* automation = static_cast<MTrackEvent*>(owner)->getAutomationNode();
    if (!automation) return;
    MAutomationTrackEditMethods& methods = MAutomationTrackEditMethods::getInstance();
    // The automation is edited in the context above the track. An edit context may know that
    // parent already; otherwise one is built from the owner's parent node.
    if (context->isA("MEditContext") && static_cast<MEditContext*>(context)->getParent())
    {
        methods.moveAutomationWithEvents(&preparer, static_cast<MEditContext*>(context)->getParent(),
                                         automation, start, end, offset);
    }
    else if (MDataNode* parentNode = owner->getParentNode())
    {
        // Lives on the stack for this one call, so the edit methods get a pointer that is valid
        // only until they return.
        MContext parent(context->getRoot(), parentNode);
        methods.moveAutomationWithEvents(&preparer, &parent, automation, start, end, offset);
    }
}

// The time edit controller's cursor comes before the transport's. With neither the answer is 0.0,
// so Move to Cursor would then aim at the start of the project. The result is in seconds.
double PTrackViewList::getCommandCursor()
{
    if (PTimeEditController* controller = getTimeEditController())
        return controller->getCursorTime().seconds();
    TGTransport* transport = TGTransport::getGlobal();
    return transport ? transport->getCursorTime() : 0.0;
}

// ---------------------------------------------------------------------------
// Delete

int32 PTrackViewList::deleteEvents(GAction* action, bool canInterpret)
{
    GSelection* selection = peekSelection();
    const std::vector<PTrackView*> views = PTrackListSelection::trackViewsOf(trackList);
    if (!selection || views.empty()) return -1;
    MRoot* root = trackList ? trackList->getRoot() : nullptr;
    // Two separate paths: an action that carries an object deletes just that event, whether
    // selected or not, while the rest of the function works on the selection.
    if (CmObject* object = action ? action->getObject("Object") : nullptr)
    {
        // The erase tool's click: the one event under it.
        if (canInterpret) return -1;
        auto* event = dynamic_cast<MEvent*>(object);
        // An object that is no event, or one that must not be deleted, ends the click as handled
        // without a change.
        if (!event || !isDeletable(event)) return 1;
        // Taken out of the selection before the removal is prepared, so that the selection does
        // not go on holding an event that leaves the project.
        selection->remove(event);
        // The click delivers only the event, so its context is searched for: it is the one whose
        // content node is the event's parent node. The first match ends the search.
        for (PTrackView* view : views)
        {
            std::vector<MContext*> contexts;
            view->getContexts(contexts);
            for (MContext* context : contexts)
                if (context && context->getContentNode() == event->getParentNode())
                {
                    if (PTrackView::isLockedRow(view)) return -1;
                    MCommandPreparer preparer(root, nullptr, false);
                    methodsOf(context).removeEvent(&preparer, context, event);
                    preparer.commit(u"Delete");
                    return 1;
                }
        }
        return 1;
    }
    if (canInterpret && selection->isEmpty()) return -1;
    MEditCandidateList candidates;
    collectSelected(views, candidates, canInterpret);
    if (canInterpret) return candidates.count() > 0 ? 1 : -1;
    if (candidates.count() == 0) return -1;

    // The event after the last deleted one takes the selection, so that the
    // next Delete goes on from there; one that is deleted itself would come
    // back selected on undo, so the first that stays is taken.
    MEvent* follower = nullptr;
    int64 mouse = 0;
    // The presence of the attribute decides. Its value lands in a variable that is not read
    // afterwards.
    const bool byMouse = action && action->getInt("MouseManipulation", mouse);
    // A deletion by mouse, and one from another kind of selection, leaves no new event selected.
    if (!byMouse && selection->isA("PTrackListSelection"))
    {
        // Candidates stand in walk order, so the last one is the last selected event of the lowest
        // row that has some. The follower is looked for in that context alone.
        const int32 last = candidates.count() - 1;
        MEvent* lastEvent = candidates.eventAt(last);
        MContext* context = candidates.contextAt(last);
        PTrackView* owner = nullptr;
        for (PTrackView* view : views)
        {
            std::vector<MContext*> contexts;
            view->getContexts(contexts);
            if (std::find(contexts.begin(), contexts.end(), context) != contexts.end()) owner = view;
        }
        // Set once the last deleted event has been passed. With A, B, C, D in a row and B and C
        // selected, C sets it and D becomes the follower. If D is selected too, nothing comes
        // after it and the follower stays null.
        bool after = false;
        if (owner)
            for (MEvent* event : owner->eventsIn(context))
            {
                if (event == lastEvent)
                    after = true;
                else if (after && !(event->isSelected() && isDeletable(event)))
                {
                    follower = event;
                    break;
                }
            }
    }
    MCommandPreparer preparer(root, nullptr, false);
    for (int32 i = 0; i < candidates.count(); ++i)
    {
        MEvent* event = candidates.eventAt(i);
        // The walk collected every selected event, so locked and unremovable ones drop out here
        // and stay selected.
        if (!isDeletable(event)) continue;
        selection->remove(event);
        methodsOf(candidates.contextAt(i)).removeEvent(&preparer, candidates.contextAt(i), event);
    }
    // Done after the loop, when the deleted events have left the selection, so the follower is
    // added to what remains.
    if (follower)
    {
        selection->add(follower);
        selectionChanged(selection);
    }
    preparer.commit(u"Delete");
    return 1;
}

int32 PTrackViewList::deleteEventsAfter(GAction* action, bool canInterpret)
{
    if (canInterpret) return 1;
    auto* where = action ? dynamic_cast<UPoint*>(action->getObject("Where")) : nullptr;
    if (!where) return -1;
    const Veltraxon::Point point(where->x, where->y);
    PTrackView* view = nullptr;
    // The hit test is tried first. A point that meets no view falls back to the row at that
    // height, so a click beside the drawn views can still name a track.
    hitTrackView(point, &view);
    if (!view) view = trackViewAtY(point.y);
    if (!view) return 1;
    PTimeScale* scale = getTimeScale();
    if (!scale) return 1;
    TTime time(scale->getDomain(), 0.0);
    // Without a time for the pixel there is no limit to delete from, so nothing is removed.
    if (!pixelToTime(point.x, time)) return 1;
    const double from = time.seconds();
    MCommandPreparer preparer(trackList ? trackList->getRoot() : nullptr, nullptr, false);
    // The walk gets a single view but still applies its row test, so on a locked track nothing is
    // prepared.
    forEachEventOf({view},
                   [&](PTrackView*, MContext* context, MEvent* event)
                   {
                       // The start decides, and selection plays no part. With the limit at 4, an
                       // event from 4 to 5 goes, while one from 3 to 6 stays whole although it
                       // reaches past the limit.
                       if (isDeletable(event) && context->getEventStart(event) >= from)
                           methodsOf(context).removeEvent(&preparer, context, event);
                       return true;
                   });
    preparer.commit(u"Delete");
    return 1;
}

PTrackView* PTrackViewList::trackViewAtY(int32 y)
{
    for (PTrackView* view : PTrackListSelection::trackViewsOf(trackList))
    {
        // A track without a row view is skipped before its frame is asked for.
        if (!getRowView(view)) continue;
        const URect frame = getRowFrame(view);
        // The bottom edge belongs to the next row: with frames 20 to 40 and 40 to 60, a y of 40
        // finds the second. Rows that touch therefore never both match.
        if (y >= frame.top && y < frame.bottom) return view;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Clipboard

int32 PTrackViewList::copyRangeToClipboard(bool canInterpret)
{
    GSelection* selection = peekSelection();
    if (!selection || selection->isEmpty()) return -1;
    if (canInterpret) return 1;
    // Nothing in the range: the clipboard keeps what it holds.
    if (MTransferMatrix* copy = copyRange())
    {
        UClipboard* clipboard = UClipboard::getInstance();
        // Cleared only once a copy exists, so the new content replaces the old instead of joining
        // it.
        clipboard->clear();
        clipboard->add(copy);
        // Gives up the reference this function received with the copy, after the clipboard has
        // been handed it.
        copy->release();
    }
    return 1;
}

// The result may be null, and a caller that gets one has to release it, as copyRangeToClipboard
// does.
MTransferMatrix* PTrackViewList::copyRange()
{
    return createTransferFromRange(peekSelection(), 0, true);
}

int32 PTrackViewList::copyLocatorRange(bool canInterpret)
{
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport) return -1;
    const double left = transport->getLeftLocator().seconds();
    const double right = transport->getRightLocator().seconds();
    // Equal locators enclose no time, so there is nothing to copy. The selection is not consulted
    // here at all.
    if (left == right) return -1;
    if (canInterpret) return 1;
    MRoot* root = trackList ? trackList->getRoot() : nullptr;
    // The locators may stand in reverse order, and the smaller one is passed as the start: left 8
    // and right 4 copy from 4 to 8.
    MTransferMatrix* copy =
        root ? root->createTransferMatrix(std::min(left, right), std::max(left, right), 0, 2) : nullptr;
    if (copy)
    {
        UClipboard* clipboard = UClipboard::getInstance();
        clipboard->clear();
        clipboard->add(copy);
        copy->release();
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Nudging a range to the neighbouring event boundary

int32 PTrackViewList::nudgeRangeToEvent(bool right, bool canInterpret)
{
    auto* range = dynamic_cast<PRangeSelection*>(peekSelection());
    const std::vector<PTrackView*> views = PTrackListSelection::trackViewsOf(trackList);
    if (!range || views.empty()) return 0;
    if (canInterpret) return 1;
    // Only the range's first row supplies boundaries, even when the range covers more rows. A
    // range over the full height uses row 0.
    const int32 firstRow = range->hasFlag(PRangeSelection::kFullVertical) ? 0 : range->getFirstRow();
    PTrackView* view = firstRow >= 0 && trackList && firstRow < trackList->count()
                           ? PTrackListSelection::trackViewOf(trackList->entryAt(firstRow))
                           : nullptr;
    if (!view) return 0;
    const double start = range->getStart().seconds();
    const double end = range->getEnd().seconds();
    bool found = false;
    // The starting value is the worst possible target for the direction. To the left this is also
    // a valid goal: with no boundary before a start of 5, the range moves to 0.
    double target = right ? std::numeric_limits<double>::max() : 0.0;
    std::vector<MContext*> contexts;
    view->getContexts(contexts);
    for (MContext* context : contexts)
        for (MEvent* event : view->eventsIn(context))
            for (double boundary : {context->getEventStart(event), context->getEventEnd(event)})
            {
                // Strict on both sides, so a range that already starts on a boundary goes on to
                // the next one. With boundaries at 2, 4 and 7 and a start of 4, right gives 7 and
                // left gives 2.
                if (right && boundary > start && boundary < target)
                {
                    target = boundary;
                    found = true;
                }
                if (!right && boundary < start && boundary > target) target = boundary;
            }
    // With nothing further right the target is still the largest double and must not be used. The
    // command counts as handled and the range stays.
    if (right && !found) return 1;
    // The start is what meets the boundary; the end gets the same offset, so the length of the
    // range is kept.
    const double offset = target - start;
    if (offset == 0.0) return 1;

    URect before;
    // The old rectangle has to be read before setRange, since afterwards it could no longer be
    // redrawn.
    const bool hadRect = range->getRect(before);
    range->setRange(TTime(TTimeDomain::secondsDomain, start + offset),
                    TTime(TTimeDomain::secondsDomain, end + offset));
    URect after;
    if (range->getRect(after))
    {
        // One drawing of the scroll and the redraw, when the window was not
        // locked already.
        UWindowUpdateLock lock(this);
        scrollRectIntoView(after, false);
        // The area covers the new place and, when there was one, the old place, so that no trace
        // of the range stays behind. It is widened by two pixels at the left and the right.
        URect dirty = after;
        if (hadRect) dirty.join(before);
        dirty.left -= 2;
        dirty.right += 2;
        lastNudgeRedraw = dirty;
        invalidRect(dirty);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Keyboard navigation

MEvent* PTrackViewList::findNeighbourEvent(MEvent* event, int32 direction)
{
    if (!event) return nullptr;
    const std::vector<PTrackView*> views = PTrackListSelection::trackViewsOf(trackList);
    int32 row = -1;
    MContext* context = nullptr;
    // The event does not name its row, so the first context whose content is its parent node is
    // taken. The loop ends as soon as one is found, and that view's index is the starting row.
    for (int32 i = 0; i < static_cast<int32>(views.size()) && !context; ++i)
    {
        std::vector<MContext*> contexts;
        views[i]->getContexts(contexts);
        for (MContext* each : contexts)
            if (each && each->getContentNode() == event->getParentNode())
            {
                context = each;
                row = i;
                break;
            }
    }
    if (!context) return nullptr;
    // 13 looks forward and 11 backward among the events of the same context, while 12 takes the
    // row above and 14 the row below. Other values give null.
    if (direction == 11 || direction == 13)
    {
        const std::vector<MEvent*> events = views[row]->eventsIn(context);
        auto at = std::find(events.begin(), events.end(), event);
        if (at == events.end()) return nullptr;
        if (direction == 13)
        {
            // Locked events are stepped over unless they are already selected, so the search does
            // not stop at them.
            for (auto it = at + 1; it != events.end(); ++it)
                if (isEditable(*it) || (*it)->isSelected()) return *it;
        }
        else
        {
            // A reverse iterator made from a position refers to the element before it. The search
            // therefore starts with the previous event and does not return the event itself.
            for (auto it = std::make_reverse_iterator(at); it != events.rend(); ++it)
                if (isEditable(*it) || (*it)->isSelected()) return *it;
        }
        return nullptr;
    }
    if (direction != 12 && direction != 14) return nullptr;
    const int32 other = direction == 12 ? row - 1 : row + 1;
    // No wrapping: above the first row and below the last one there is no neighbour.
    if (other < 0 || other >= static_cast<int32>(views.size())) return nullptr;
    PTrackView* target = views[other];
    MContext* targetContext = target->getFirstContext();
    if (!targetContext) return nullptr;
    // The start, in global time, in the other view's context.
    const double time = context->getEventStart(event);
    MEvent* nearest = nullptr;
    double best = std::numeric_limits<double>::max();
    for (MEvent* candidate : target->eventsIn(targetContext))
    {
        // Unlike the sideways search, this one also passes over events that are selected already.
        if (!isEditable(candidate) || candidate->isSelected()) continue;
        const double distance = std::abs(targetContext->getEventStart(candidate) - time);
        if (distance == 0.0) return candidate;
        // Relies on the events being ordered by start: once the distance stops shrinking, later
        // ones lie further away. For time 5 and starts 1, 4, 7, 9 the distances are 4, 1, 2, so
        // the loop ends at 7 and returns the event at 4. On equal distances the earlier event
        // stays.
        if (distance < best)
        {
            best = distance;
            nearest = candidate;
        }
        else if (nearest)
            break;
    }
    return nearest;
}

// ---------------------------------------------------------------------------
// Shared copies to real copies

int32 PTrackViewList::convertToRealCopies(bool canInterpret)
{
    GSelection* selection = peekSelection();
    const std::vector<PTrackView*> views = PTrackListSelection::trackViewsOf(trackList);
    if (!selection || views.empty()) return -1;
    MEditCandidateList shared;
    forEachEventOf(views,
                   [&](PTrackView*, MContext* context, MEvent* event)
                   {
                       // An event counts as a shared copy when its content has at least two
                       // instances; one without content is passed over. The counts are read before
                       // a replacement is prepared, so if both events sharing one content are
                       // selected, both are converted.
                       MDataNode* content = event->getChildNode();
                       if (!event->isSelected() || !content || content->instanceCount() < 2) return true;
                       shared.add(event, context);
                       return !canInterpret;
                   });
    if (canInterpret) return shared.count() > 0 ? 1 : 0;
    MCommandPreparer preparer(trackList ? trackList->getRoot() : nullptr, nullptr, false);
    for (int32 i = 0; i < shared.count(); ++i)
    {
        MContext* context = shared.contextAt(i);
        methodsOf(context).replaceChildNode(&preparer, context, shared.eventAt(i));
    }
    preparer.commit(u"Convert to Real Copies");
    return 1;
}

// ---------------------------------------------------------------------------
// Glue

namespace
{

// The lane is the event's vertical position. Gluing compares it only while the view shows lanes.
int32 laneOf(MEvent* event)
{
    return event->getVertical();
}

} // namespace

// Finds the partner for a glue. An event that starts at or after this one's end is taken at once
// if nothing closer turned up before it; otherwise the one nearest to the given time wins. Null
// when no event qualifies.
MEvent* PTrackViewList::findFollowingEvent(PTrackView* view, MContext* context, MEvent* event, double time,
                                           bool lanes)
{
    const double end = context->getEventEnd(event);
    MEvent* best = nullptr;
    double bestDistance = 0.0;
    for (MEvent* other : view->eventsIn(context))
    {
        if (other == event || (other->getFlags() & MEvent::kLocked)) continue;
        if (lanes && laneOf(other) != laneOf(event)) continue;
        const double start = context->getEventStart(other);
        // This shortcut depends on the order of the events: the first one behind the end is taken
        // as the direct successor without measuring a distance.
        if (!best && start >= end) return other;
        // An event starting at or after the time is measured by its start, one reaching over the
        // time by its end. For an event from 0 to 4 and time 3, another from 2 to 6 scores 6 - 3 =
        // 3, then one from 3.5 to 5 scores 0.5 and wins. Events that ended before the time are
        // ignored.
        double distance = 0.0;
        if (start >= time)
            distance = start - time;
        else if (context->getEventEnd(other) >= time)
            distance = context->getEventEnd(other) - time;
        else
            continue;
        if (!best || distance < bestDistance)
        {
            best = other;
            bestDistance = distance;
        }
    }
    return best;
}

// The events come by value because they are sorted here, and the caller's list keeps its order.
// The result tells whether a glue was prepared.
bool PTrackViewList::prepareGlue(MCommandPreparer& preparer, MContext* context, std::vector<MEvent*> events)
{
    // Callers pass what they found without counting, so a lone event is turned away here without
    // an edit.
    if (events.size() < 2) return false;
    // The edit methods get the events in order of their start, whatever order they were collected
    // in. The stable sort keeps equal starts in their given order.
    std::stable_sort(events.begin(), events.end(),
                     [context](MEvent* a, MEvent* b)
                     { return context->getEventStart(a) < context->getEventStart(b); });
    CmLinkedList list;
    for (MEvent* event : events)
        list.append(event);
    return methodsOf(context).glue(&preparer, list, context);
}

int32 PTrackViewList::glueEvents(GAction* action, bool canInterpret)
{
    const std::vector<PTrackView*> views = PTrackListSelection::trackViewsOf(trackList);
    if (views.empty()) return -1;
    CmObject* object = action ? action->getObject("Object") : nullptr;
    auto* click = action ? dynamic_cast<UPoint*>(action->getObject("Point")) : nullptr;
    if (!object || !click) return 1;
    if (canInterpret) return -1;
    auto* clicked = dynamic_cast<MEvent*>(object);
    if (!clicked || (clicked->getFlags() & MEvent::kLocked)) return -1;
    PTrackView* owner = nullptr;
    MContext* context = nullptr;
    // The search runs on after a match, but the null test on the context keeps the first one.
    // Owner and context are set together, so they belong to each other.
    for (PTrackView* view : views)
    {
        std::vector<MContext*> contexts;
        view->getContexts(contexts);
        for (MContext* each : contexts)
            if (!context && each && each->getContentNode() == clicked->getParentNode())
            {
                owner = view;
                context = each;
            }
    }
    if (!context || PTrackView::isLockedRow(owner)) return -1;
    const Veltraxon::Point point(click->x, click->y);
    PTrackView* atPoint = nullptr;
    hitTrackView(point, &atPoint);
    if (!atPoint) atPoint = trackViewAtY(point.y);
    if (!atPoint) return -1;
    // Whether lanes matter is taken from the view under the click, which need not be the view
    // found to own the event.
    const bool lanes = atPoint->isLaneMode();
    PTimeScale* scale = getTimeScale();
    TTime clickTime(TTimeDomain::secondsDomain, 0.0);
    if (scale)
    {
        clickTime = TTime(scale->getDomain(), 0.0);
        pixelToTime(point.x, clickTime);
    }
    const double time = clickTime.seconds();
    MCommandPreparer preparer(trackList ? trackList->getRoot() : nullptr, nullptr, false);
    // Both stay 0 when the action does not carry them, which leads to the plain click case. "Glue
    // All" comes before "Glue Selected" when both are set.
    int64 all = 0, selected = 0;
    action->getInt("Glue All", all);
    action->getInt("Glue Selected", selected);

    if (all > 0)
    {
        std::vector<MEvent*> glued{clicked};
        if (MEvent* following = findFollowingEvent(owner, context, clicked, time, lanes))
        {
            // Collecting starts with the partner found, not directly behind the clicked event. The
            // clicked event is skipped in the loop because it is in the list already.
            bool after = false;
            for (MEvent* event : owner->eventsIn(context))
            {
                if (event == following) after = true;
                if (!after || event == clicked || (event->getFlags() & MEvent::kLocked)) continue;
                if (lanes && laneOf(event) != laneOf(clicked)) continue;
                glued.push_back(event);
            }
        }
        prepareGlue(preparer, context, glued);
    }
    else if (selected > 0)
    {
        // Folder tracks whose events were glued in this run. Tracks inside them are skipped
        // further on, so that their content is not glued a second time; this works because the
        // views come in row order, the folder first.
        CmLinkedList gluedFolders;
        for (PTrackView* view : views)
        {
            MTrackEvent* track = view->getTrack();
            if (PTrackView::isLockedRow(view) || (track && PTrackView::isTrackInside(track, gluedFolders)))
                continue;
            // Selected events are taken from the view's first context alone, and a view without
            // one is passed over.
            MContext* current = view->getFirstContext();
            if (!current) continue;
            const bool viewLanes = view->isLaneMode();
            std::vector<MEvent*> chosen;
            for (MEvent* event : view->eventsIn(current))
                if (event->isSelected() && !(event->getFlags() & MEvent::kLocked)) chosen.push_back(event);
            if (chosen.empty()) continue;
            // Per lane when the view shows lanes: runs of one lane each.
            std::vector<std::vector<MEvent*>> runs;
            if (viewLanes)
            {
                // Equal lanes must stand side by side for the grouping that follows. Lanes 1, 0, 1
                // become 0, 1, 1 and give two runs, of one and of two events. The stable sort
                // keeps the order within a lane.
                std::stable_sort(chosen.begin(), chosen.end(),
                                 [](MEvent* a, MEvent* b) { return laneOf(a) < laneOf(b); });
                for (MEvent* event : chosen)
                {
                    if (runs.empty() || laneOf(runs.back().front()) != laneOf(event)) runs.emplace_back();
                    runs.back().push_back(event);
                }
            }
            else
                runs.push_back(chosen);
            // The prepareGlue calls below stand to the left of the ||, so a run is still prepared
            // after an earlier one succeeded. The other way round, the first success would
            // suppress the rest.
            bool glued = false;
            for (std::vector<MEvent*>& run : runs)
            {
                // A single selected event has no partner in the selection, so the following event
                // is used, selected or not. Two or more are glued with one another only.
                if (run.size() == 1)
                {
                    MEvent* single = run.front();
                    // The clicked event is measured from the click, the others from their own
                    // start, because the click says nothing about their place.
                    const double from = single == clicked ? time : current->getEventStart(single);
                    if (MEvent* following = findFollowingEvent(view, current, single, from, viewLanes))
                        glued = prepareGlue(preparer, current, {single, following}) || glued;
                }
                else
                    glued = prepareGlue(preparer, current, run) || glued;
            }
            if (glued && track && track->isFolder()) gluedFolders.append(track);
        }
    }
    else
    {
        // Events already used in this glue. The group members below are checked against it, so
        // none is glued twice.
        std::vector<MEvent*> listed{clicked};
        if (MEvent* following = findFollowingEvent(owner, context, clicked, time, lanes))
        {
            listed.push_back(following);
            prepareGlue(preparer, context, {clicked, following});
        }
        MRoot* root = trackList ? trackList->getRoot() : nullptr;
        // The group is looked up only for an event that belongs to one; without it the iterator
        // stays null and the loop below does not run.
        MVirtualGroupEvent* group =
            clicked->isInGroup() && root ? root->findVirtualGroupOf(clicked) : nullptr;
        const CmLinkedList* members = group && group->getGroup() ? &group->getGroup()->getMembers() : nullptr;
        CmIterator* each = members ? members->newIterator() : nullptr;
        while (each && !each->done())
        {
            auto* member = dynamic_cast<MEvent*>(each->next());
            if (!member || std::find(listed.begin(), listed.end(), member) != listed.end()) continue;
            PTrackView* memberView = nullptr;
            MContext* memberContext = nullptr;
            for (PTrackView* view : views)
            {
                std::vector<MContext*> contexts;
                view->getContexts(contexts);
                for (MContext* candidate : contexts)
                    if (!memberContext && candidate && candidate->getContentNode() == member->getParentNode())
                    {
                        memberView = view;
                        memberContext = candidate;
                    }
            }
            // A member in the clicked event's own context is left out, as that context has its
            // glue already. Members on locked rows, or in none of the views, are left out as well.
            if (!memberContext || memberContext == context || PTrackView::isLockedRow(memberView)) continue;
            listed.push_back(member);
            // Members are measured from the same click time, so the glue happens at a matching
            // place on each track of the group.
            if (MEvent* following = findFollowingEvent(memberView, memberContext, member, time, lanes))
            {
                listed.push_back(following);
                prepareGlue(preparer, memberContext, {member, following});
            }
        }
        // The iterator was created for this function and belongs to it. Deleting a null pointer
        // does nothing, so the case without a group needs no test.
        delete each;
    }
    // All three ways gather into the same preparer, so glues on several tracks are undone
    // together. With nothing prepared no empty undo step is made.
    if (!preparer.isEmpty()) preparer.commit(u"Glue");
    return 1;
}
