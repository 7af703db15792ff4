// The edit operations of an edit unit: delete later, mute, colour, invert,
// copy to tracks, and the transfer matrix built from a selection and pasted
// back (the clipboard's paste).

#include "model/editing/meditunit.h"

#include "base/actions/gaction.h"
#include "base/containers/cmlinkedlist.h"
#include "base/strings/utranslator.h"
#include "gui/editing/gselection.h"
#include "gui/windows/uclipboard.h"
#include "model/access/maccessor.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcandidatelists.h"
#include "model/contexts/mcontext.h"
#include "model/contexts/mcontextcollect.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/editing/mtimerangepair.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/project/mprojectpool.h"
#include "model/root/mroot.h"
#include "model/transfer/mtransfermatrix.h"
#include "model/transfer/mtransfertrack.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

namespace
{

// Falls back to the untranslated text when there is no global translator, so a command title is
// still available then.
const char16* editUnitTitle(const char16* text)
{
    UTranslator* translator = UTranslator::global();
    return translator ? translator->translate(text) : text;
}

// The events of an accessor, taken out before anything changes them.
std::vector<MEvent*> editUnitEventsOf(MAccessor* accessor)
{
    // Drains the accessor completely and then releases it, so the caller must not use it
    // afterwards. A null accessor gives an empty list, which lets callers pass the result of
    // createAccessor straight in.
    std::vector<MEvent*> events;
    if (!accessor) return events;
    while (MEvent* event = accessor->next())
        events.push_back(event);
    accessor->release();
    return events;
}

// Takes a snapshot of a container's non-null elements, so callers can change the container while
// they walk the result. The pointers are borrowed: nothing is retained here, and a null container
// or iterator gives an empty list.
std::vector<CmObject*> editUnitElementsOf(const CmContainer* container)
{
    std::vector<CmObject*> elements;
    if (!container) return elements;
    std::unique_ptr<CmIterator> each(container->newIterator());
    while (each && !each->done())
        if (CmObject* element = each->next()) elements.push_back(element);
    return elements;
}

} // namespace

// Works on the first context alone and reports success even when there is none. The test looks at
// an event's start: with seconds at 10.0, an event from 9.5 to 12.0 stays whole, while one
// starting exactly at 10.0 goes.
bool MEditUnit::deleteFrom(double seconds)
{
    MContext* current = getFirstContext();
    MEditMethods* methods = current ? current->getEditMethods() : nullptr;
    if (!current || !methods) return true;
    // The removals are gathered in the preparer and take the title "Delete" together at the
    // commit.
    MCommandPreparer preparer(current->getRoot(), nullptr, false);
    for (MEvent* event : editUnitEventsOf(createAccessor(MAccessor::kRead, current)))
        if (event->isRemovable() && current->getEventStart(event) >= seconds)
            methods->removeEvent(&preparer, current, event);
    preparer.commit(editUnitTitle(u"Delete"));
    return true;
}

// Runs in two passes: the first picks the events the mode applies to, the second changes them, so
// a query can stop before any command is built. Returns -1 without a time view or event selection;
// as a query, 1 if an event qualifies and 0 if none does; otherwise 1.
int32 MEditUnit::muteSelection(GAction* action, int32 mode, bool testOnly)
{
    GSelection* selection = hasTimeView() ? getEventSelection() : nullptr;
    if (!selection) return -1;
    std::vector<std::pair<MEvent*, MContext*>> taking;
    for (CmObject* element : editUnitElementsOf(selection))
    {
        auto* event = dynamic_cast<MEvent*>(element);
        if (!event || !event->isMutable()) continue;
        // Events already in the wanted state drop out here, so a kMute query over events that are
        // all muted answers 0. Any mode other than kMute and kUnmute drops nothing at this point
        // and toggles each event further down.
        if ((mode == kMute && event->isMuted()) || (mode == kUnmute && !event->isMuted())) continue;
        MContext* context = contextOfEvent(event);
        MEvent* track = context ? context->getTrack() : nullptr;
        // Events on a locked track are left out one by one; the rest of the selection still takes
        // part.
        if (track && track->isLocked()) continue;
        // One qualifying event settles the query, so the remaining elements need no look.
        if (testOnly) return 1;
        taking.emplace_back(event, context);
    }
    if (testOnly) return 0;
    MCommandPreparer preparer(getFirstRoot(), nullptr, false);
    bool someMuted = false;
    bool someUnmuted = false;
    for (const auto& [event, context] : taking)
    {
        MEditMethods* methods = context ? context->getEditMethods() : nullptr;
        if (!methods) continue;
        const bool wasMuted = event->isMuted();
        // The old state is read before the change because both the toggle and the title depend on
        // it. When toggling, a muted event becomes unmuted and the other way round.
        const bool muted = mode == kMute ? true : mode == kUnmute ? false : !wasMuted;
        if (!methods->mute(&preparer, context, event, muted)) continue;
        (wasMuted ? someMuted : someUnmuted) = true;
    }
    // someMuted means that an event was muted before, so it has now been unmuted. Toggling one
    // muted and one unmuted event sets both marks and gives the combined title; changing unmuted
    // events alone leaves someMuted false and gives "Mute Events".
    const char16* title = !someMuted     ? u"Mute Events"
                          : !someUnmuted ? u"Unmute Events"
                                         : u"Mute / Unmute Events";
    // With an action the commit goes through that action, otherwise the preparer commits directly;
    // the title is the same either way.
    if (action)
        preparer.commitWithAction(action, editUnitTitle(title));
    else
        preparer.commit(editUnitTitle(title));
    return 1;
}

// Reads the colour index from the action, with -1 standing in when there is no action. A current
// selection that is empty or of another type counts as handled and gives 1, without a command.
int32 MEditUnit::colorizeSelection(GAction* action)
{
    auto* selection = dynamic_cast<GSelection*>(getCurrentSelection());
    if (!selection || selection->isEmpty()) return 1;
    const auto index = static_cast<int32>(action ? action->getInt("ColorIndex") : -1);
    MCommandPreparer preparer(getFirstRoot(), nullptr, false);
    for (CmObject* element : editUnitElementsOf(selection))
    {
        auto* event = dynamic_cast<MEvent*>(element);
        if (!event) continue;
        MContext* context = contextOfEvent(event);
        // An event whose context can't be found still gets its colour command, with a null node in
        // place of the content node.
        preparer.addCommand(new MColorCommand(event, index, context ? context->getContentNode() : nullptr));
    }
    preparer.commit(editUnitTitle(u"Colorize Events"));
    return 1;
}

// Inverts across all editable contexts, not just the first. A query answers 1 as soon as there is
// an event selection, without looking at what could be inverted.
int32 MEditUnit::invertSelection(bool testOnly)
{
    GSelection* selection = getEventSelection();
    if (!selection) return -1;
    if (testOnly) return 1;
    // This announcement is paired with announceSelectionDidChange at the end. A failure in the
    // loop therefore breaks out instead of returning, so that the second announcement still goes
    // out.
    announceSelectionWillChange(selection);
    int32 answer = 1;
    std::vector<MContext*> list;
    getContexts(list);
    // A node two contexts share is inverted once: twice would undo it.
    std::vector<MDataNode*> visited;
    for (MContext* context : list)
    {
        if (!isContextEditable(context)) continue;
        MDataNode* node = context->getContentNode();
        // A context without a content node can't be recognised as a duplicate, so the null check
        // keeps such contexts from being taken for one another.
        if (node && std::find(visited.begin(), visited.end(), node) != visited.end()) continue;
        MAccessor* accessor = createAccessor(MAccessor::kRead, context);
        if (!accessor)
        {
            answer = 0;
            break;
        }
        visited.push_back(node);
        for (MEvent* event : editUnitEventsOf(accessor))
        {
            // Selected events are dropped whether or not they are editable, but only editable ones
            // are added. Inverting twice therefore need not restore the first selection: a
            // selected event that isn't editable goes out and does not come back.
            if (selection->contains(event))
                selection->remove(event);
            else if (event->isEditable())
                selection->add(event);
        }
    }
    announceSelectionDidChange(selection);
    return answer;
}

// Makes one copy of each selected event for each target track, at the same musical position. A
// query, a missing track list and a missing selection all answer 1 without doing anything.
int32 MEditUnit::copyToTracks(GSelection* selection, GAction* action, bool testOnly)
{
    auto* tracks = dynamic_cast<CmContainer*>(action ? action->getObject("Track List") : nullptr);
    if (testOnly || !tracks || !selection) return 1;
    MRoot* root = getFirstRoot();
    auto* macro = new MMacroCommand;
    // The targets are listed once, before the loop, because the same tracks serve every selected
    // event.
    const std::vector<CmObject*> targets = editUnitElementsOf(tracks);
    for (CmObject* element : editUnitElementsOf(selection))
    {
        auto* event = dynamic_cast<MEvent*>(element);
        MContext* context = event ? contextOfEvent(event) : nullptr;
        // Events that may not be copied stay behind, as on every other copy.
        if (!context || !event->isRecordable()) continue;
        // The musical position is cut to a whole number, so 959.6 becomes 959. The same number
        // picks the part on the target track and places the copy, which keeps the two in
        // agreement.
        const auto position = static_cast<int32>(context->localToMusical(event->getStart()));
        for (CmObject* target : targets)
        {
            auto* track = dynamic_cast<MEvent*>(target);
            if (!track) continue;
            ContextCollect parts(root);
            parts.add(track);
            MEditContext* part = parts.contextAt(position);
            // A track with no part at that position gets no copy; no part is created for it.
            if (!part) continue;
            auto* copy = dynamic_cast<MEvent*>(event->clone());
            if (!copy) continue;
            // The clone still carries a start in the time of its source context, so it is set anew
            // in the time of the part that receives it.
            copy->setStart(part->musicalToLocal(position));
            macro->add(new MInsertCommand(copy, part->getContentNode()));
        }
    }
    MMacroCommand::executeIfNotEmpty(macro, editUnitTitle(u"Copy"), root);
    // Gives up the reference from the new above, whether or not the macro held anything to
    // execute.
    macro->releaseRef();
    return 1;
}

// Copies the selected events, grouped by context, into a matrix whose tracks hold starts counted
// from the beginning of the range. The caller owns the reference it gets back; null means there
// was nothing to transfer. pasteTransfer is the counterpart that adds the target position again.
MTransferMatrix* MEditUnit::buildTransferMatrix(GSelection* selection, bool includeAll, int32 copyMode)
{
    if (!selection) return nullptr;
    MEditCandidateList candidates;
    if (!collectCandidates(&candidates, *selection)) return nullptr;
    double start = std::numeric_limits<double>::max();
    double end = std::numeric_limits<double>::lowest();
    const bool rangeMode =
        selection->getSelectionKind() == kRangeSelection && selection->getRange(start, end);
    if (!rangeMode)
    {
        // getRange may have written to these before it reported failure, so the extremes are set
        // again for the minimum and maximum search below.
        start = std::numeric_limits<double>::max();
        end = std::numeric_limits<double>::lowest();
    }
    // Groups in the order their contexts were first met, events in selection order.
    std::vector<std::pair<MContext*, std::vector<MEvent*>>> groups;
    for (int32 i = 0; i < candidates.count(); ++i)
    {
        MEvent* event = candidates.eventAt(i);
        MContext* context = candidates.contextAt(i);
        // The two modes ask different questions: includeAll takes everything whose position isn't
        // locked, recordable or not, while the plain mode goes by isRecordable and ignores the
        // position lock.
        const bool joins =
            includeAll ? (event->getFlags() & MEvent::kPositionLocked) == 0 : event->isRecordable();
        if (!joins) continue;
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [context](const auto& g) { return g.first == context; });
        if (group == groups.end())
        {
            groups.emplace_back(context, std::vector<MEvent*>());
            // Adding to the vector may move its storage, which makes the old iterator invalid, so
            // it is taken again from the end.
            group = groups.end() - 1;
        }
        group->second.push_back(event);
        if (!rangeMode)
        {
            const double eventStart = context->getEventStart(event);
            start = std::min(start, eventStart);
            // A point event counts with its start as its end. A single one at 3.0 therefore gives
            // a range from 3.0 to 3.0, with no length.
            end = std::max(end, event->isPointEvent() ? eventStart : context->getEventEnd(event));
        }
    }
    if (groups.empty()) return nullptr;
    auto* matrix = new MTransferMatrix;
    matrix->setLinearRange(start, end, getFirstContext());
    for (auto& [context, events] : groups)
    {
        CmLinkedList source;
        for (MEvent* event : events)
            source.add(event);
        CmLinkedList copies;
        // A group whose events can't be copied is left out and the others go on. If this happens
        // to all groups, the matrix ends up without tracks and is released below.
        if (!copyEvents(context->getEditMethods(), source, copies, copyMode)) continue;
        // The range is kept in seconds, but events store their starts in the time of their
        // context, so both ends are converted for each context.
        const double localStart = context->toLocalTime(start);
        const double localEnd = context->toLocalTime(end);
        auto* track = new MTransferTrack(context, getContextRow(context), false);
        matrix->addTrack(track);
        for (CmObject* element : editUnitElementsOf(&copies))
        {
            auto* copy = static_cast<MEvent*>(element);
            // In range mode the copies are cut to the range. With a range of 4 to 8 seconds, an
            // event from 3 to 9 loses one second at each end. This has to come before the start is
            // made relative, because the trims need the copy's real place in the context.
            if (rangeMode)
            {
                if (copy->getStart() < localStart)
                    context->trimEventStart(copy, start - context->getEventStart(copy));
                if (context->getEventLocalEnd(copy) > localEnd)
                    context->trimEventEnd(copy, context->getEventEnd(copy) - end);
            }
            // From here on the start counts from the range's beginning: with localStart at 960, an
            // event at 1440 is stored at 480.
            copy->setStart(copy->getStart() - localStart);
        }
        // The copies leave the plain list for the track's own.
        const std::vector<CmObject*> moved = editUnitElementsOf(&copies);
        // Ownership is cleared before the list is emptied, so that removeAll doesn't dispose of
        // the copies the track is about to receive.
        copies.ownership = 0;
        copies.removeAll();
        for (CmObject* element : moved)
            track->addEvent(static_cast<MEvent*>(element));
    }
    // Records which editor the matrix came from. pasteTransfer compares this with its own owner to
    // decide whether tracks go back to the contexts they were copied from.
    if (MContext* current = getFirstContext()) matrix->sourceEvent = current->getOwner();
    if (matrix->countTracks() == 0)
    {
        matrix->releaseRef();
        return nullptr;
    }
    return matrix;
}

// Adds the insertions for a matrix to the caller's macro; nothing is committed here. Plain objects
// come first and then the tracks. The two differ on failure: an object that no context takes fails
// the whole paste, while a track without a context is skipped.
bool MEditUnit::pasteTransfer(MTransferMatrix* matrix, double seconds, MMacroCommand* macro, int32 vertical,
                              int32 flags, int32 copyMode, double* usedPosition, MContext* target)
{
    MContext* current = getFirstContext();
    if (!matrix || !current) return false;
    MRoot* root = getFirstRoot();
    MCommandPreparer preparer(root, macro, false);
    GSelection* selection = nullptr;
    if (flags & kPasteSelectPasted)
    {
        auto* shown = dynamic_cast<GSelection*>(getCurrentSelection());
        // Selecting what is pasted needs a current selection of this type, and without one the
        // paste is refused. If the selection is of a kind other than events, just the flag is
        // dropped and the paste goes on without touching it.
        if (!shown) return false;
        if (shown->getSelectionKind() == kEventSelection)
        {
            selection = shown;
            // Notification stays off while the selection is emptied and refilled. From here on
            // each return has to pass through finish, which turns it on again and sends the
            // closing announcement.
            selection->setNotify(false);
            announceSelectionWillChange(selection);
            selection->removeAll();
        }
        else
            flags &= ~kPasteSelectPasted;
    }
    auto finish = [this, &selection](bool done)
    {
        if (selection)
        {
            selection->setNotify(true);
            announceSelectionDidChange(selection);
        }
        return done;
    };
    double position = seconds;
    if (usedPosition) *usedPosition = position;
    MProjectPool* pool = root ? root->getPool() : nullptr;
    // The pool takes in the matrix before any event is placed, and a failure ends the paste before
    // commands are added.
    if (pool && !pool->importTransfer(matrix)) return finish(false);
    const bool keepLayers = (flags & kPasteKeepLayers) != 0;

    // Time for the matrix range moved to the position, in the context.
    auto insertTime = [&](MContext* context, double at)
    {
        MEditMethods* methods = context->getEditMethods();
        if (!methods) return;
        const MRange& linear = matrix->getLinearRange();
        const MRange& musical = matrix->getMusicalRange();
        MTimeRangePair range;
        // The edit methods get the gap both in seconds and in ticks, each with the matrix's own
        // length. At 2.0 seconds with a linear length of 3.0, the seconds range runs from 2.0 to
        // 5.0.
        range.getSecondsRange().set(at, at + linear.getLength());
        const double ticks = context->secondsToPpq(at);
        range.getPpqRange().set(ticks, ticks + musical.getLength());
        // The edit methods release the accessor they are handed.
        methods->insertTime(&preparer, context, range, false, false,
                            createAccessor(MAccessor::kRead, context), 0);
    };

    // Plain objects: the first context that accepts one places it.
    for (int32 i = 0; i < matrix->getTransferEvents().count(); ++i)
    {
        MTransferEvent* record = *matrix->getTransferEvents().at(i);
        CmObject* object = record ? record->getObject() : nullptr;
        if (!object) continue;
        std::vector<MContext*> list;
        getContexts(list);
        MContext* into = nullptr;
        for (MContext* context : list)
            if (MEditMethods* methods = context->getEditMethods();
                methods && methods->canAccept(object, context))
            {
                into = context;
                break;
            }
        MEditMethods* methods = into ? into->getEditMethods() : nullptr;
        MEvent* event = methods ? methods->placeObject(into, object, position) : nullptr;
        // The record keeps its object for the next paste: the project gets a
        // copy (the insertion takes over the copy's reference).
        if (event && event == object) event = dynamic_cast<MEvent*>(object->clone());
        if (!event) return finish(false);
        // Moves the event earlier so that its snap point, not its start, meets the position. With
        // position 10.0 and a snap offset of 0.5 seconds, the event starts at 9.5. The position
        // itself is left alone here, so the next object is aligned from the same place.
        const double align =
            (flags & kPasteAlignSnapPoint) ? into->eventLengthToSeconds(event, event->getSnapOffset()) : 0.0;
        const double at = position - align;
        event->setStart(into->toLocalTime(at));
        if (usedPosition) *usedPosition = at;
        const double length = into->getEventLength(event);
        const MRange& linear = matrix->getLinearRange();
        // The range is widened when the placed event is longer and is otherwise kept. This is how
        // pasteClipboard learns the length of an object it wrapped in an empty matrix.
        if (length > linear.getEnd() - linear.getStart())
            matrix->setLinearRange(linear.getStart(), linear.getStart() + length, current);
        if (vertical >= 0) event->setVertical(vertical);
        if (flags & kPasteInsertTime) insertTime(into, position);
        preparer.prepareInsert(event, into, !keepLayers);
        if (selection) selection->add(event);
    }

    // Transfer tracks: each into its own context.
    std::vector<MTransferTrack*> tracks;
    for (int32 i = 0; i < matrix->countTracks(); ++i)
        tracks.push_back(static_cast<MTransferTrack*>(matrix->getTracks().at(i)));
    for (MTransferTrack* track : tracks)
    {
        MEvent* first = track ? track->getFirstEvent() : nullptr;
        if (!first) continue;
        MContext* into = nullptr;
        // A given target counts only when the matrix has a single track. The order of choice is
        // the target, then the source context if the paste is in the same editor, then the first
        // context that accepts the track's first event.
        if (tracks.size() < 2 && target) into = target;
        std::vector<MContext*> list;
        getContexts(list);
        // Back into the editor it came from: the context it was copied from.
        if (!into && matrix->sourceEvent && matrix->sourceEvent == current->getOwner())
            for (MContext* context : list)
                if (context->getOwner() == track->getSource())
                {
                    into = context;
                    break;
                }
        if (!into)
        {
            for (MContext* context : list)
                if (MEditMethods* methods = context->getEditMethods();
                    methods && methods->canAccept(first, context))
                {
                    into = context;
                    break;
                }
        }
        if (!into) continue;
        MEditMethods* methods = into->getEditMethods();
        if (!methods) continue;
        double local = into->toLocalTime(position);
        if (flags & kPasteInsertTime) insertTime(into, position);
        // Alignment is limited to a single track because it moves the shared position, which would
        // shift the tracks that follow.
        if ((flags & kPasteAlignSnapPoint) && tracks.size() == 1)
        {
            const double snap = into->eventLengthToSeconds(first, first->getSnapOffset());
            if (snap > 0.0)
            {
                position -= snap;
                local = into->toLocalTime(position);
                if (usedPosition) *usedPosition = position;
            }
        }
        CmLinkedList accepted;
        // Events the context refuses are left behind one by one. The rest are copied rather than
        // moved, so the matrix can be pasted again.
        for (CmObject* element : editUnitElementsOf(&track->getEvents()))
            if (methods->canInsert(into, static_cast<MEvent*>(element))) accepted.add(element);
        CmLinkedList copies;
        if (!copyEvents(methods, accepted, copies, copyMode)) return finish(false);
        const std::vector<CmObject*> made = editUnitElementsOf(&copies);
        int32 shift = 0;
        if (vertical >= 0)
        {
            int32 lowest = 2147483647;
            int32 highest = 0;
            for (CmObject* element : made)
            {
                const int32 row = static_cast<MEvent*>(element)->getVertical();
                lowest = std::min(lowest, row);
                highest = std::max(highest, row);
            }
            int32 anchor = vertical;
            // Rows are shifted together, keeping their distances. For rows 3 to 7 and vertical 10
            // the anchor is 6 and the shift 3, so the top row lands on 10; with kPasteAnchorLowest
            // the lowest row lands there instead. Vertical 2 would give -2, so the anchor stops at
            // 0.
            if (!(flags & kPasteAnchorLowest)) anchor = std::max(0, vertical - (highest - lowest));
            shift = anchor - lowest;
        }
        // The insertions take over the copies' references.
        copies.ownership = 0;
        copies.removeAll();
        for (CmObject* element : made)
        {
            auto* copy = static_cast<MEvent*>(element);
            // The stored start counts from the range's beginning, so adding the local position
            // completes what buildTransferMatrix subtracted.
            copy->setStart(copy->getStart() + local);
            if (shift != 0) copy->setVertical(copy->getVertical() + shift);
            preparer.prepareInsert(copy, into, !keepLayers);
            if (selection) selection->add(copy);
        }
    }
    return finish(true);
}

// Gathers the paste of all clipboard items into one macro and executes it at the end. Returns -1
// when there is nothing to paste or a matrix fails, and 1 otherwise. As a query it changes nothing
// and answers whether an item would be accepted.
int32 MEditUnit::pasteClipboard(GSelection* selection, double seconds, GAction* action, bool insertTime,
                                bool testOnly, bool atOrigin, MContext* target)
{
    UClipboard* clipboard = UClipboard::getInstance();
    std::vector<CmObject*> items;
    for (int32 i = 0; clipboard; ++i)
    {
        CmObject* item = clipboard->at(i);
        // The clipboard is read by index until the first null, which marks its end.
        if (!item) break;
        items.push_back(item);
    }
    // Nothing to paste is refused, as the query says.
    if (items.empty()) return -1;
    if (testOnly)
    {
        std::vector<MContext*> list;
        getContexts(list);
        for (CmObject* item : items)
        {
            // A matrix answers the query at once, without asking any context. At the origin, other
            // objects don't count for the query.
            if (dynamic_cast<MTransferMatrix*>(item)) return 1;
            if (atOrigin) continue;
            for (MContext* context : list)
                if (MEditMethods* methods = context->getEditMethods();
                    methods && methods->canAccept(item, context))
                    return 1;
        }
        return -1;
    }
    const bool inRange = selection && selection->getSelectionKind() == kRangeSelection;
    double position = seconds;
    int32 vertical = -1;
    // A range selection overrides the given position with its own start and supplies the row to
    // paste at.
    if (inRange)
    {
        double end = 0.0;
        selection->getRange(position, end);
        vertical = getRangeFirstRow(selection);
    }
    // Has to follow the range block, because pasting at the origin overrides the range's position
    // and row too. Each matrix then sets the position to the start of its own range.
    if (atOrigin)
    {
        vertical = -1;
        position = 0.0;
    }
    const int32 flags =
        (atOrigin ? 0 : kPasteAlignSnapPoint) | (insertTime ? kPasteInsertTime : 0) | kPasteSelectPasted;
    constexpr int32 kPasteCopyMode = 2;
    auto* whole = new MMacroCommand;
    double longest = -1.0;
    double used = 0.0;
    for (CmObject* item : items)
    {
        auto* sub = new MMacroCommand;
        if (auto* matrix = dynamic_cast<MTransferMatrix*>(item))
        {
            const MRange& range = matrix->getLinearRange();
            longest = std::max(longest, range.getEnd() - range.getStart());
            if (atOrigin) position = range.getStart();
            if (!pasteTransfer(matrix, position, sub, vertical, flags, kPasteCopyMode, &used, target))
            {
                // One failed matrix drops the whole paste: the commands gathered so far are
                // released without having been executed.
                sub->releaseRef();
                whole->releaseRef();
                return -1;
            }
        }
        else
        {
            // A plain object is wrapped in a matrix of its own so that pasteTransfer can handle it
            // as well. The result isn't checked; an object that could not be placed leaves sub
            // empty and is passed over.
            auto* wrapper = new MTransferMatrix;
            wrapper->addTransferEvent(new MTransferEvent(item));
            pasteTransfer(wrapper, position, sub, vertical, flags, kPasteCopyMode, &used, target);
            if (!sub->isEmpty())
            {
                const MRange& range = wrapper->getLinearRange();
                longest = std::max(longest, range.getEnd() - range.getStart());
            }
            wrapper->releaseRef();
        }
        // A filled sub macro goes into the whole one, while an empty one is released here because
        // nobody else will take it.
        if (!sub->isEmpty())
            whole->add(sub);
        else
            sub->releaseRef();
    }
    if (!whole->isEmpty())
    {
        // The range selection moves on to what was pasted, as part of the same macro. Items are
        // laid over each other rather than in a row, so the longest one decides: lengths of 4 and
        // 6 seconds pasted at 10 give a range from 10 to 16.
        if (inRange && longest > 0.0)
            if (MCommand* move = createRangeMoveCommand(selection, getFirstRoot(), used, used + longest))
                whole->add(move);
        if (action)
            MMacroCommand::executeWithActionIfNotEmpty(whole, action, editUnitTitle(u"Paste"),
                                                       getFirstRoot());
        else
            MMacroCommand::executeIfNotEmpty(whole, editUnitTitle(u"Paste"), getFirstRoot());
    }
    whole->releaseRef();
    return 1;
}
