// Range edits of the event area: deleting a range, deleting or inserting
// time, the splits and colouring. They hand each affected track context to
// its edit methods, collect the commands in one preparer and commit one undo
// step under a translated title. Answers: 1 done (or possible when asked),
// -1 not possible; nothing to do still answers 1 and commits nothing.

#include "base/actions/gaction.h"
#include "base/strings/utranslator.h"
#include "editors/range/prangeselection.h"
#include "editors/range/prangeselectionmovecommand.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timescale/ptimesnapper.h"
#include "editors/tracklist/ptracklistselection.h"
#include "editors/tracklist/ptrackview.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/colorsets/ucolorset.h"
#include "gui/graphics/urect.h"
#include "model/commands/mattributecommands.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/editing/mtimerangepair.h"
#include "model/editing/mtrackactions.h"
#include "model/events/mevent.h"
#include "model/events/mvirtualgroup.h"
#include "model/project/pcolorcontroller.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistentry.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "transport/transport/tgtransport.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// A one-pixel part length at the deepest zoom would cut an event into
// millions of pieces.
constexpr double kMaxEqualParts = 10000.0;

const char16* translated(const char16* title)
{
    return UTranslator::global()->translate(title);
}

// The type test has to come first, as the static_cast is unchecked. A null snapper or one of
// another type counts as not shuffling.
bool isShuffling(PTimeSnapper* snapper)
{
    return snapper && snapper->isA("PSnapper") &&
           static_cast<PSnapper*>(snapper)->getMode() == PSnapper::kShuffle;
}

// No track counts as not locked, so a row without one is still edited.
bool isLocked(MTrackEvent* track)
{
    return track && track->isLocked();
}

// The range selection as seconds; false without a real range (size 2).
bool rangeSpan(PRangeSelection* range, double& start, double& end)
{
    // start and end are written only on success, so callers test the answer first.
    if (!range || range->size() <= 1) return false;
    start = range->getStart().seconds();
    end = range->getEnd().seconds();
    // A selection running backwards from 8 to 5 leaves as 5 and 8; callers rely on this when they
    // pass end - start as a length.
    if (end < start) std::swap(start, end);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Dispatch

int32 PTrackViewList::interpretRangeEditCommand(GAction* action, bool canInterpret)
{
    // kEventCommandNotHandled marks a command that belongs elsewhere, while -1 marks one that
    // belongs here but cannot run now.
    const std::string category(action->getCategory().text8() ? action->getCategory().text8() : "");
    const std::string name(action->getName().text8() ? action->getName().text8() : "");
    if (category == "Color")
    {
        if (name != "Apply") return kEventCommandNotHandled;
        MRoot* root = trackList ? trackList->getRoot() : nullptr;
        CmObject* colors = action->getObject("ColorSet");
        // Only a colour of this project's palette applies to its objects.
        if (!root || !colors ||
            colors != static_cast<CmObject*>(PColorController::instance().getEventColors(root)))
            return kEventCommandNotHandled;
        return canInterpret ? 1 : applyColor(action);
    }
    if (category != "Edit") return kEventCommandNotHandled;
    // Repeat commands share the "Edit" category and get the first look, before the names below are
    // compared.
    if (const int32 repeat = interpretRepeatCommand(action, canInterpret); repeat != kEventCommandNotHandled)
        return repeat;
    // "Delete" with another kind of selection falls through to the last line as not handled.
    const bool range = peekSelection() && peekSelection()->isA("PRangeSelection");
    if (name == "Delete" && range) return deleteRange(canInterpret);
    if (name == "Delete Time") return deleteTime(canInterpret);
    if (name == "Insert Silence") return insertSilence(canInterpret);
    if (name == "Split" && action->getObject("Objects") && action->getObject("Point"))
        return splitObjects(action, canInterpret);
    if (name == "Split Range") return splitRange(canInterpret);
    if (name == "Split Loop") return splitLoop(canInterpret);
    if (name == "Split At Cursor") return splitAtCursor(canInterpret);
    return kEventCommandNotHandled;
}

// ---------------------------------------------------------------------------
// Rows of a range

std::vector<MContext*> PTrackViewList::collectRangeContexts(PRangeSelection* range)
{
    std::vector<MContext*> contexts;
    if (!range) return contexts;
    const int32 first = range->getFirstRow();
    const int32 last = range->getLastRow();
    // The range may name rows outside the views, so both ends are bounded: rows -1 to 7 with five
    // views are read as 0 to 4.
    for (int32 row = std::max(0, first); row <= last && row < countSubViews(); ++row)
    {
        // The rows between first and last need not all be selected.
        if (!range->isRowSelected(row)) continue;
        PTrackView* view = getTrackViewAt(row);
        if (!view || isLocked(getTrackOf(view))) continue;
        std::vector<MContext*> viewContexts;
        view->getContexts(viewContexts);
        for (MContext* context : viewContexts)
        {
            // Only the contexts of containers: the project or a part.
            if (!context || !context->getContentNode()) continue;
            // Two rows can share a context. Taking it twice would run the same edit on it twice,
            // and a delete time would remove the span a second time.
            if (std::find(contexts.begin(), contexts.end(), context) != contexts.end()) continue;
            contexts.push_back(context);
        }
    }
    return contexts;
}

// The range collapsed to its start in the edit's own step. Without a window
// that shows the area the step cannot find it again, so the range is set here
// too (the next undo leaves it where it is).
void PTrackViewList::collapseRangeInStep(MCommandPreparer& preparer, PRangeSelection* range, double start)
{
    MRoot* root = trackList ? trackList->getRoot() : nullptr;
    if (PRangeSelectionMoveCommand* move = PRangeSelectionMoveCommand::createMove(root, range, start, start))
        preparer.addCommand(move);
}

void PTrackViewList::finishCollapse(PRangeSelection* range, double start)
{
    // Does nothing when the committed move has already brought the range's end to start, so the
    // selection is not announced as changed once more.
    if (range && range->getEnd().seconds() != start)
    {
        selectionWillChange(range);
        range->setRange(TTime(TTimeDomain::secondsDomain, start), TTime(TTimeDomain::secondsDomain, start));
        selectionChanged(range);
    }
}

// ---------------------------------------------------------------------------
// Delete a range

int32 PTrackViewList::deleteRange(bool canInterpret)
{
    auto* range = dynamic_cast<PRangeSelection*>(peekSelection());
    double start = 0.0, end = 0.0;
    if (countSubViews() == 0 || !rangeSpan(range, start, end)) return -1;
    const std::vector<MContext*> contexts = collectRangeContexts(range);
    if (canInterpret)
    {
        // The query passes no preparer and asks for a dry run, stopping at the first context that
        // answers yes. Contexts without edit methods are passed over, here and in the real pass.
        for (MContext* context : contexts)
            if (MEditMethods* methods = context->getEditMethods();
                methods && methods->deleteRange(nullptr, context, start, end - start, true, nullptr, false))
                return 1;
        return -1;
    }
    // The shuffle mode is handed to the preparer here and in splitObjects; the time edits and the
    // range, loop and cursor splits pass false.
    MCommandPreparer preparer(trackList ? trackList->getRoot() : nullptr, nullptr, isShuffling(getSnapper()));
    for (MContext* context : contexts)
        if (MEditMethods* methods = context->getEditMethods())
            methods->deleteRange(&preparer, context, start, end - start, false, nullptr, false);
    // Tested before the collapse, because the collapse adds a command of its own and would leave
    // an undo step in which nothing was deleted.
    if (preparer.isEmpty()) return 1;
    collapseRangeInStep(preparer, range, start);
    preparer.commit(translated(u"Delete"));
    finishCollapse(range, start);
    return 1;
}

// ---------------------------------------------------------------------------
// Delete time and insert silence

int32 PTrackViewList::deleteTime(bool canInterpret)
{
    return editTime(true, canInterpret);
}

int32 PTrackViewList::insertSilence(bool canInterpret)
{
    return editTime(false, canInterpret);
}

// One body serves both edits, so their scope rules agree. An object selection works between the
// locators on the whole project; a range of full height does the same between its own ends; a
// lesser range touches its selected, unlocked rows.
int32 PTrackViewList::editTime(bool remove, bool canInterpret)
{
    MRoot* root = trackList ? trackList->getRoot() : nullptr;
    if (!root) return -1;
    const char16* title = translated(remove ? u"Delete Time" : u"Insert Silence");
    GSelection* selection = peekSelection();
    auto* range = dynamic_cast<PRangeSelection*>(selection);

    // Over every track of the project, the global ones too.
    auto overAllTracks = [&](double start, double end) -> int32
    {
        // On a query the preparer is passed along but never committed; the action's result gives
        // the answer.
        MCommandPreparer preparer(root, nullptr, false);
        if (remove)
        {
            MDeleteTimeAction action(&preparer, start, end - start, canInterpret);
            root->forEachTrack(action, true, true);
            if (canInterpret) return action.result ? 1 : -1;
        }
        else
        {
            MInsertTimeAction action(&preparer, start, end - start, canInterpret);
            root->forEachTrack(action, true, true);
            if (canInterpret) return action.result ? 1 : -1;
        }
        if (preparer.isEmpty()) return 1;
        // Deleting takes away the time the range covered, so the range shrinks to its start.
        // Inserting leaves it over the new silence, and with an object selection there is no range
        // to shrink.
        const bool collapse = remove && range;
        if (collapse) collapseRangeInStep(preparer, range, start);
        preparer.commit(title);
        if (collapse) finishCollapse(range, start);
        return 1;
    };

    if (selection && selection->getSelectionKind() == GSelection::kObjectSelection)
    {
        double left = 0.0, right = 0.0;
        if (!TransportDevice::currentLocators(left, right) || !(right > left)) return -1;
        return overAllTracks(left, right);
    }
    double start = 0.0, end = 0.0;
    if (countSubViews() == 0 || !rangeSpan(range, start, end)) return -1;
    // A range can count more rows than there are views and is then taken as covering the project.
    // With five views, six selected rows go this way, while five rows without the flag go through
    // their own contexts below.
    if (range->hasFlag(PRangeSelection::kFullVertical) || range->getSelectedRowCount() > countSubViews())
        return overAllTracks(start, end);

    const std::vector<MContext*> contexts = collectRangeContexts(range);
    MCommandPreparer preparer(root, nullptr, false);
    for (MContext* context : contexts)
    {
        MEditMethods* methods = context->getEditMethods();
        if (!methods) continue;
        // Deletion takes a start and a length, insertion a MTimeRangePair built for the context at
        // hand.
        const bool answer = remove ? methods->deleteTime(canInterpret ? nullptr : &preparer, context, start,
                                                         end - start, canInterpret, false, nullptr, 0)
                                   : methods->insertTime(canInterpret ? nullptr : &preparer, context,
                                                         MTimeRangePair(start, end, context), canInterpret,
                                                         false, nullptr, 0);
        // Both twins answer availability alike: a delete time that would
        // change something is offered, as insert silence is.
        if (canInterpret && answer) return 1;
    }
    if (canInterpret) return -1;
    // As in deleteRange, emptiness is tested before the collapse adds its command.
    if (preparer.isEmpty()) return 1;
    if (remove) collapseRangeInStep(preparer, range, start);
    preparer.commit(title);
    if (remove) finishCollapse(range, start);
    return 1;
}

// ---------------------------------------------------------------------------
// Splits between two times

int32 PTrackViewList::splitBetween(double start, double end, PRangeSelection* range, bool canInterpret,
                                   const char16* title, bool selectedFirst)
{
    MRoot* root = trackList ? trackList->getRoot() : nullptr;
    if (countSubViews() == 0 || !root) return -1;
    // splitAtCursor passes the same time twice and so gets length 0; a reversed pair is cut to 0
    // as well.
    const double length = std::max(0.0, end - start);
    if (range)
    {
        const std::vector<MContext*> contexts = collectRangeContexts(range);
        if (canInterpret)
        {
            // With selectedFirst the passes are true, then false. Without it both entries are
            // false, and the break below ends the loop after one pass.
            for (bool selectedOnly : {selectedFirst, false})
            {
                for (MContext* context : contexts)
                    if (MEditMethods* methods = context->getEditMethods();
                        methods &&
                        methods->splitRange(nullptr, context, start, length, true, selectedOnly, nullptr))
                        return 1;
                if (!selectedOnly) break;
            }
            return -1;
        }
        MCommandPreparer preparer(root, nullptr, false);
        for (bool selectedOnly : {selectedFirst, false})
        {
            for (MContext* context : contexts)
                if (MEditMethods* methods = context->getEditMethods())
                    methods->splitRange(&preparer, context, start, length, false, selectedOnly, nullptr);
            // Leaves after a pass that prepared something, since a further one would go over the
            // same events again.
            if (!preparer.isEmpty() || !selectedOnly) break;
        }
        if (!preparer.isEmpty()) preparer.commit(title);
        return 1;
    }
    // Every track of the project: the selected events at the position
    // first, every event there when none of them lies there.
    MCommandPreparer preparer(root, nullptr, false);
    for (bool selectedOnly : {selectedFirst, false})
    {
        MSplitRangeAction action(canInterpret ? nullptr : &preparer, start, length, canInterpret, nullptr,
                                 selectedOnly);
        root->forEachTrack(action, true, false);
        if (canInterpret && action.result) return 1;
        // Suppose the one selected event runs from 1 to 3 and the split is at 5: the first pass
        // prepares nothing, so the second takes the events lying at 5. Had the first pass prepared
        // a split, the unselected events would stay whole.
        if (!canInterpret && !preparer.isEmpty()) break;
        if (!selectedOnly) break;
    }
    if (canInterpret) return -1;
    if (!preparer.isEmpty()) preparer.commit(title);
    return 1;
}

int32 PTrackViewList::splitRange(bool canInterpret)
{
    auto* range = dynamic_cast<PRangeSelection*>(peekSelection());
    double start = 0.0, end = 0.0;
    if (countSubViews() == 0 || !rangeSpan(range, start, end)) return -1;
    // Passing the range limits the split to its rows. selectedFirst is false, so the selection
    // state of single events plays no part.
    return splitBetween(start, end, range, canInterpret, translated(u"Split Range"), false);
}

int32 PTrackViewList::splitLoop(bool canInterpret)
{
    double left = 0.0, right = 0.0;
    if (countSubViews() == 0 || !TransportDevice::currentLocators(left, right) || !(left < right)) return -1;
    // The null range sends the split over the project's tracks instead of the rows of a range.
    return splitBetween(left, right, nullptr, canInterpret, translated(u"Split Loop"), true);
}

int32 PTrackViewList::splitAtCursor(bool canInterpret)
{
    if (countSubViews() == 0) return -1;
    double time = getCommandCursor();
    // Only a running transport snaps the cursor, and only to the grid.
    TGTransport* transport = TGTransport::getGlobal();
    // The cast yields null for a missing snapper or one of another type, and the cursor time then
    // stays as it is.
    auto* snapper = dynamic_cast<PSnapper*>(getSnapper());
    if (transport && transport->getRequestedState() == TGTransport::kRequestPlay && isSnapOn() && snapper &&
        snapper->getMode() == PSnapper::kGrid)
    {
        TTime snapped(TTimeDomain::secondsDomain, time);
        snapper->snapTime(snapped, 0, 0);
        time = snapped.seconds();
    }
    return splitBetween(time, time, nullptr, canInterpret, translated(u"Split at Cursor"), true);
}

// ---------------------------------------------------------------------------
// Split objects at a point

int32 PTrackViewList::splitObjects(GAction* action, bool canInterpret)
{
    // A query is always answered with -1; objects and point matter on execution alone.
    if (canInterpret || countSubViews() == 0) return -1;
    CmObject* objects = action->getObject("Objects");
    CmObject* pointObject = action->getObject("Point");
    // Types are tested before the static casts below, which do no check themselves.
    if (!objects || !objects->isA("CmContainer") || !pointObject || !pointObject->isA("UPoint")) return -1;
    const auto* point = static_cast<UPoint*>(pointObject);
    PTimeScale* scale = getTimeScale();
    if (!scale) return -1;
    TTime at(scale->getDomain(), 0.0);
    pixelToTime(point->x, at);
    double time = at.seconds();
    PTimeSnapper* snapper = getSnapper();
    // In shuffle mode the cut stays at the exact pixel; otherwise a failed snap leaves it there as
    // well.
    if (isSnapOn() && !isShuffling(snapper))
    {
        TTime snapped(TTimeDomain::secondsDomain, time);
        if (snapTime(snapped, point->y, nullptr, 0)) time = snapped.seconds();
    }
    const bool equalParts = action->getInt("Equal Parts") > 0;

    struct Target
    {
        MEvent* event;
        MContext* context;
    };
    std::vector<Target> targets;
    // Gate for both the given objects and their group members. Duplicates are refused because a
    // member may be in the list already and would be split twice; so are events without a row or
    // context, events on a locked track and those canSplit turns down.
    auto gather = [&](MEvent* event) -> bool
    {
        for (const Target& each : targets)
            if (each.event == event) return false;
        MTrackEvent* track = nullptr;
        MContext* context = nullptr;
        int32 row = -1;
        if (!findTrackViewOfEvent(event, &track, &row, &context) || row < 0 || !context) return false;
        if (isLocked(track)) return false;
        MEditMethods* methods = context->getEditMethods();
        if (methods && !methods->canSplit(event)) return false;
        targets.push_back({event, context});
        return true;
    };
    auto* list = static_cast<CmContainer*>(objects);
    for (int32 i = 0, n = list->count(); i < n; ++i)
        if (CmObject* item = list->at(i); item && item->isA("MEvent")) gather(static_cast<MEvent*>(item));
    // A grouped event brings the rest of its group.
    MRoot* root = trackList ? trackList->getRoot() : nullptr;
    // n is taken before the loop while gather lengthens targets, so members added here are not
    // searched in turn. The event pointer is copied out first because push_back may move the
    // vector's elements.
    for (size_t i = 0, n = targets.size(); i < n && root; ++i)
    {
        MEvent* event = targets[i].event;
        MVirtualGroupEvent* group = event->isInGroup() ? root->findVirtualGroupOf(event) : nullptr;
        if (!group || !group->getGroup()) continue;
        CmIterator* each = group->getGroup()->getMembers().newIterator();
        while (each && !each->done())
            if (auto* member = dynamic_cast<MEvent*>(each->next())) gather(member);
        // The iterator belongs to this loop once newIterator has returned it.
        delete each;
    }

    const bool zeroCrossing = snapper && snapper->isGlobalSwitchOn();
    // Runs parallel to targets, one entry for each, as an event can shift the cut to its own zero
    // crossing.
    std::vector<double> times;
    for (const Target& target : targets)
    {
        double eventTime = time;
        if (zeroCrossing) target.event->snapToZeroCrossing(target.context, eventTime);
        times.push_back(eventTime);
        if (!equalParts) continue;
        const double length = eventTime - target.context->getEventStart(target.event);
        const double whole =
            target.context->getEventEnd(target.event) - target.context->getEventStart(target.event);
        // Checked for the whole list before anything is prepared, so a refusal changes nothing. An
        // event of 10 seconds with parts of 0.0005 would give 20000 pieces and is refused. A cut
        // at or before the event's start has no positive length and is not counted.
        if (length > 0.0 && whole / length > kMaxEqualParts) return -1;
    }

    MCommandPreparer preparer(root, nullptr, isShuffling(snapper));
    for (size_t i = 0; i < targets.size(); ++i)
    {
        MEvent* event = targets[i].event;
        MContext* context = targets[i].context;
        const double eventStart = context->getEventStart(event);
        const double eventEnd = context->getEventEnd(event);
        MSplitCommand* split = preparer.prepareSplit(event, context, times[i]);
        if (!split || !equalParts) continue;
        // The first part sets the length of the others: an event from 10 to 20 cut at 13 has
        // length 3, so k = 2 and 3 add cuts at 16 and 19, and the last part is 1 long. The margin
        // of 1e-9 keeps a cut off the event's end, as with length 5, where k = 2 gives 20.
        const double length = times[i] - eventStart;
        if (!(length > 0.0)) continue;
        // Whole steps from the start, so rounding does not pile up.
        for (int32 k = 2; eventStart + k * length < eventEnd - 1e-9; ++k)
            preparer.addSplitTime(split, eventStart + k * length);
    }
    preparer.commit(translated(u"Split"));
    GSelection* selection = peekSelection();
    TransportDevice* device = TransportDevice::getInstance();
    if (selection && selection->getSelectionKind() == GSelection::kObjectSelection && device &&
        device->isEditModeOn())
        selection->changed(1);
    return 1;
}

// ---------------------------------------------------------------------------
// Colour

int32 PTrackViewList::applyColor(GAction* action)
{
    const auto index = static_cast<int32>(action->getInt("ColorIndex"));
    MRoot* root = trackList ? trackList->getRoot() : nullptr;
    MCommandPreparer preparer(root, nullptr, false);
    GSelection* selection = peekSelection();
    // A non-empty object selection colours its events; an empty one, or a selection of another
    // kind, leads to the selected tracks instead.
    if (selection && !selection->isEmpty() && selection->getSelectionKind() == GSelection::kObjectSelection)
    {
        CmIterator* each = selection->newIterator();
        while (each && !each->done())
        {
            auto* event = dynamic_cast<MEvent*>(each->next());
            // next() has already advanced, so skipping folder data or an event without a context
            // cannot stall the loop.
            if (!event || event->isFolderData()) continue;
            MContext* context = contextOfEvent(event);
            if (!context) continue;
            // An event's command carries the content node of its context; a track's command below
            // carries none.
            preparer.addCommand(new MColorCommand(event, index, context->getContentNode()));
        }
        delete each;
    }
    else if (trackList)
    {
        for (int32 i = 0, n = trackList->count(); i < n; ++i)
        {
            PTrackListEntry* entry = trackList->entryAt(i);
            MTrackEvent* track = entry ? entry->getTrack() : nullptr;
            // Folder tracks are left out, and the tracks in them are coloured only if selected
            // themselves.
            if (!track || !track->isSelected() || track->isFolder()) continue;
            preparer.addCommand(new MColorCommand(track, index, nullptr));
        }
    }
    preparer.commit(translated(u"Colorize Events"));
    return 1;
}
