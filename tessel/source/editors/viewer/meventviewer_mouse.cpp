// The event viewer's mouse edits: moving and copying the selected events or
// the range selection, sizing their edges and splitting them. The tools only
// describe a gesture; each operation here collects its events, computes the
// new times and values and prepares the commands through one preparer, which
// executes them as one undoable step.

#include "editors/viewer/meventviewer.h"

#include "base/actions/gaction.h"
#include "base/containers/cmlinkedlist.h"
#include "base/strings/utranslator.h"
#include "editors/range/prangeselection.h"
#include "editors/range/prangeselectionmovecommand.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timescale/ptimesnapper.h"
#include "editors/timeview/pnodesizingarray.h"
#include "editors/viewer/mdistinctmovecommand.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/urect.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mpostcommands.h"
#include "model/contexts/mcandidatelists.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/events/mevent.h"
#include "model/transfer/mtransfermatrix.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace
{

const char16* mouseTitle(const char16* title)
{
    return UTranslator::global()->translate(title);
}

// Gives null for a missing action, a missing parameter or one of another type, so callers need a
// single test. The point still belongs to the action's parameter, which is why moveOrCopyRange
// copies both points before it removes the parameters.
const UPoint* actionPoint(GAction* action, const char8* key)
{
    CmObject* object = action ? action->getObject(key) : nullptr;
    return object && object->isA("UPoint") ? static_cast<UPoint*>(object) : nullptr;
}

const URect* actionRect(GAction* action, const char8* key)
{
    CmObject* object = action ? action->getObject(key) : nullptr;
    return object && object->isA("URect") ? static_cast<URect*>(object) : nullptr;
}

MEvent* actionEvent(GAction* action, const char8* key)
{
    CmObject* object = action ? action->getObject(key) : nullptr;
    return object && object->isA("MEvent") ? static_cast<MEvent*>(object) : nullptr;
}

// The mode exists on PSnapper, not on the general snapper type, so the class is checked before the
// cast. No snapper counts as not shuffling.
bool snapperShuffles(PTimeSnapper* snapper)
{
    return snapper && snapper->isA("PSnapper") &&
           static_cast<PSnapper*>(snapper)->getMode() == PSnapper::kShuffle;
}

bool hasLength(MEvent* event)
{
    return event && !event->isPointEvent() && event->getLength() > 0.0;
}

} // namespace

// ---------------------------------------------------------------------------
// Shared steps

void MEventViewer::addToOverlapPost(MEvent* event, MContext* context, MCommandPreparer& preparer,
                                    OverlapPostMap& map)
{
    // Keeps one overlap command for each edit context within an operation. The first event of a
    // context creates it and hands it to the preparer, and later events of that context join it
    // through the map. Moving three events inside one context thus gives one post command that
    // knows all three.
    MEditMethods* methods = context ? context->getEditMethods() : nullptr;
    // Events that ignore overlaps, and contexts whose edit methods do not delete them, are left
    // out. The class test guards the cast below, since the map is keyed by MEditContext.
    if (!event || event->ignoresOverlaps() || !methods || !methods->deleteOverlaps() ||
        !context->isA("MEditContext"))
        return;
    auto* editContext = static_cast<MEditContext*>(context);
    for (int32 i = 0, n = map.count(); i < n; ++i)
        if (map.at(i)->key == editContext)
        {
            map.at(i)->value->addEvent(event);
            return;
        }
    auto* post = new MRemoveOverlapsPostCommand(context, event);
    map.add(editContext, post);
    preparer.addPostCommand(post);
}

// ---------------------------------------------------------------------------
// Moving and copying the selected events

bool MEventViewer::makeCopies(bool light, const MEditCandidateList& source, MEditCandidateList& copies)
{
    // Grouped by context, in the order the contexts first appear.
    std::vector<MContext*> order;
    // The lists run parallel to the order vector, so a context's index there is the index of its
    // group. They are allocated singly and deleted in the loop below, whether or not their events
    // could be copied.
    std::vector<CmLinkedList*> groups;
    for (int32 i = 0, n = source.count(); i < n; ++i)
    {
        MContext* context = source.contextAt(i);
        // Copies come out context by context, not in selection order. For events a and c in one
        // context and b in another, selected as a, b, c, the copies follow as a, c, b.
        auto found = std::find(order.begin(), order.end(), context);
        if (found == order.end())
        {
            order.push_back(context);
            groups.push_back(new CmLinkedList);
            // The search result is taken again because push_back may move the vector's storage,
            // which makes the earlier iterator invalid.
            found = order.end() - 1;
        }
        groups[static_cast<size_t>(found - order.begin())]->add(source.eventAt(i));
    }
    bool made = false;
    for (size_t g = 0; g < order.size(); ++g)
    {
        MContext* context = order[g];
        // The copies come with a reference each, which this list gives back.
        CmLinkedList copiesMade;
        copiesMade.ownership = 1;
        MEditMethods* methods = context ? context->getEditMethods() : nullptr;
        if (methods && copyEvents(methods, *groups[g], copiesMade, light ? 1 : 0))
            for (int32 i = 0, n = copiesMade.count(); i < n; ++i)
                if (CmObject* copy = copiesMade.at(i); copy && copy->isA("MEvent"))
                {
                    // The copy has to be held by the caller's list before copiesMade gives its
                    // references back at the end of this pass. moveOrCopyEvents creates that list
                    // with kHoldEvents for this.
                    copies.add(static_cast<MEvent*>(copy), context);
                    made = true;
                }
        delete groups[g];
    }
    return made;
}

int32 MEventViewer::moveOrCopyEvents(GAction* action, bool checkOnly)
{
    if (checkOnly) return -1;
    const UPoint* destination = actionPoint(action, "Destination");
    if (!destination) return 0;
    const UPoint* originPoint = actionPoint(action, "Origin");
    // Without an origin the gesture counts as having started at the destination, so the pointer
    // distance is zero in both directions.
    const UPoint origin = originPoint ? *originPoint : *destination;
    const bool copy = std::string(action->getName().text8()) == "Duplicate";
    MEditCandidateList selected(MEditCandidateList::kHoldContexts);
    if (!collectSelection(selected)) return 0;
    GSelection* selection = getSelection();

    MEditCandidateList copies(MEditCandidateList::kHoldContexts | MEditCandidateList::kHoldEvents);
    MEditCandidateList* candidates = &selected;
    if (copy)
    {
        // Copying is refused where distinct moves apply, before anything has been created or
        // deselected.
        if (isDistinctMove(nullptr)) return -1;
        // The copies are made while the selection still holds the originals. If none could be
        // made, the method leaves with the selection intact.
        if (!makeCopies(action->getInt("LightCopy") != 0, selected, copies)) return 0;
        // From here on the copies stand in for the originals. Each is selected in the main loop,
        // and the matching selectionChanged follows at the very end, once the selection is
        // complete.
        selectionWillChange(selection);
        selection->removeAll();
        candidates = &copies;
    }

    PTimeSnapper* snapper = getSnapper();
    MCommandPreparer preparer(getFirstRoot(), nullptr, snapperShuffles(snapper));
    MDistinctMoveCommand* distinct = nullptr;
    // The distinct command works on the content node of a single context, so it is created only
    // when there is exactly one. The method owns this reference and releases it on both ways out
    // that follow.
    if (isDistinctMove(nullptr) && !copy && countContexts() == 1)
        distinct = new MDistinctMoveCommand(getFirstContext()->getContentNode());

    // The time displacement, in the reference context's own time.
    PTimeScale* scale = getTimeScale();
    // Snapping is done for one event and the result is applied to all. The grabbed event is that
    // reference if it is among the candidates, otherwise the first candidate is. An original named
    // as RefObject is not found among copies, so a copy operation uses its first copy.
    MEvent* reference = candidates->eventAt(0);
    MContext* referenceContext = candidates->contextAt(0);
    if (MEvent* grabbed = actionEvent(action, "RefObject"))
        for (int32 i = 0, n = candidates->count(); i < n; ++i)
            if (candidates->eventAt(i) == grabbed)
            {
                reference = grabbed;
                referenceContext = candidates->contextAt(i);
            }
    bool positionLocked = false;
    // One position-locked event stops the time movement of the whole selection, so that the
    // distances between events are kept. Copies are exempt because their lock is taken off before
    // they are placed.
    for (int32 i = 0, n = candidates->count(); i < n && !copy; ++i)
        if (candidates->eventAt(i)->getFlags() & MEvent::kPositionLocked) positionLocked = true;
    double displacement = 0.0;
    if (!positionLocked && destination->x != origin.x && scale && referenceContext)
    {
        TTime from(scale->getDomain(), 0.0), to(scale->getDomain(), 0.0);
        pixelToTime(origin.x, from);
        pixelToTime(destination->x, to);
        const double mouse = to.seconds() - from.seconds();
        // What lands on the grid is the event's snap point, not its start. For a start at 2.0, a
        // snap point at 2.5 and a mouse distance of 1.2, the point arrives at 3.7 and snaps to 4.0
        // on a whole-second grid. Less the offset of 0.5, the event starts at 3.5, a displacement
        // of 1.5.
        const double snapPoint = getSnapPosition(*referenceContext, reference);
        const double snapOffset = snapPoint - referenceContext->getEventStart(reference);
        const double landed = snapSeconds(snapPoint + mouse, destination->y, nullptr, 0);
        displacement = referenceContext->toLocalTime(landed - snapOffset) - reference->getStart();
    }

    // The value displacement.
    const bool transposed = showsTransposedPitches();
    int32 valueShift = 0;
    if (!isVerticalLocked(nullptr) && (destination->y != origin.y || transposed))
    {
        int32 start = 0, target = 0;
        bool known = false;
        // A single event is measured from its own value, so it lands exactly on the value under
        // the pointer wherever it was grabbed. A group is measured from the value under the
        // origin. For an event of value 3 in a context that begins at 10, the start is 13, and
        // dropping it at 15 gives a shift of 2.
        if (candidates->count() < 2 && !transposed)
        {
            int32 low = 0, high = 0;
            // A context without a value range counts from 0. The value is set again because a
            // failed call may have written to it.
            if (!contextValueRange(candidates->contextAt(0), low, high)) low = 0;
            start = low + candidates->eventAt(0)->getVertical();
            known = true;
        }
        else
            known = valueAtY(origin.y, start);
        // If either position has no value under it, the shift stays 0 and the events keep their
        // values.
        if (known && valueAtY(destination->y, target)) valueShift = target - start;
    }

    int32 result = 0;
    // Shuffling rearranges whole groups, so it has its own path and does not go through the
    // displacement computed above. It works from the plain drop time and leaves the method before
    // the loop over single events.
    if (!copy && preparer.isShuffle())
    {
        if (hasOption(kDistinctMoves))
            result = -1;
        else
        {
            TTime to(scale ? scale->getDomain() : TTimeDomain::secondsDomain, 0.0);
            if (scale) pixelToTime(destination->x, to);
            std::vector<MContext*> contexts;
            getContexts(contexts);
            bool failed = false;
            for (MContext* context : contexts)
            {
                CmLinkedList events;
                for (int32 i = 0, n = candidates->count(); i < n; ++i)
                    if (candidates->contextAt(i) == context) events.add(candidates->eventAt(i));
                // A context that holds none of the moved events has no group to prepare.
                if (events.count() == 0) continue;
                if (!preparer.prepareShuffleMoveGroup(events, context, context->toLocalTime(to.seconds()),
                                                      true, valueShift))
                    failed = true;
            }
            // One group that cannot be prepared gives up the whole move: nothing is committed, not
            // even the groups that succeeded.
            result = failed ? -1 : (preparer.commit(mouseTitle(u"Move Events")) ? 1 : 0);
        }
        if (distinct) distinct->release();
        return result;
    }

    OverlapPostMap overlapPosts(0, 10);
    PNodeSizingArray feedback;
    const bool growParts = hasOption(kShowEditFeedback);
    for (int32 i = 0, n = candidates->count(); i < n; ++i)
    {
        MEvent* event = candidates->eventAt(i);
        MContext* context = candidates->contextAt(i);
        double start = event->getStart();
        if (displacement != 0.0)
        {
            // The displacement is in the reference context's time units. An event whose context
            // counts in another domain is taken through global time into the reference's units,
            // displaced there and brought back the same way. Adding the number directly would mix
            // units.
            if (context != referenceContext && !(context->getDomain() == referenceContext->getDomain()))
            {
                const double inReference = referenceContext->toLocalTime(context->toGlobalTime(start));
                start = context->toLocalTime(referenceContext->toGlobalTime(inReference + displacement));
            }
            else
                start += displacement;
        }
        // Both global times are taken here, as transposition, the search for a target context and
        // the feedback all need times that are valid across contexts.
        const double oldGlobal = context->getEventStart(event);
        const double newGlobal = context->toGlobalTime(start);

        int32 value = -1;
        MContext* target = nullptr;
        if (!isVerticalLocked(event))
        {
            value = event->getVertical() + valueShift;
            // Transposition can differ between the old and the new time, so the stored value makes
            // up for the difference. For a value of 60 with a transposition of 0 before and 2
            // after, 58 is stored, and 58 + 2 is still 60.
            if (transposed && displacement != 0.0)
                value -= transposeAt(newGlobal, context) - transposeAt(oldGlobal, context);
            int32 low = 0, high = 0;
            // Without a context range, values are plain ones held between 0 and maxValue(), where
            // -1 means no upper limit.
            if (!contextValueRange(context, low, high))
            {
                value = std::max(value, 0);
                if (maxValue() != -1) value = std::min(value, maxValue());
                target = findContextAt(context, newGlobal, value, false);
            }
            else
            {
                // Values are stored relative to the first value of their context, so low has to be
                // added to search across contexts.
                target = findContextAt(context, newGlobal, value + low, false);
                int32 targetLow = 0, targetHigh = 0;
                const bool targetRange =
                    target && target != context && contextValueRange(target, targetLow, targetHigh);
                // Past the upper end the event changes into a neighbouring context, if there is
                // one with a range of its own, and its value is counted from that one's start.
                // From a context of 10 to 19, a value of 12 lies at 22. In a context that starts
                // at 20 it becomes 2. With no such neighbour it stays at 9, the last value of its
                // own.
                if (value > high - low)
                {
                    if (targetRange)
                        value -= targetLow - low;
                    else
                    {
                        value = high - low;
                        target = context;
                    }
                }
                else if (value < 0)
                {
                    if (targetRange)
                        value += low - targetLow;
                    else
                    {
                        value = 0;
                        target = context;
                    }
                }
            }
        }
        else
            target = findContextAt(context, newGlobal, -1, false);
        // Where no context lies under the new position, the event remains in the one it came from.
        if (!target) target = context;

        const bool contextChange = target != context;
        if (contextChange)
        {
            // The start was in the old context's local time, so it is worked out again from the
            // global time for the target. Everything below expects it in the target's units.
            start = target->toLocalTime(newGlobal);
            if (i == 0) activateContext(target, false, false);
        }
        if (growParts && (contextChange || displacement != 0.0))
        {
            const double end = hasLength(event) ? newGlobal + context->getEventLength(event) : newGlobal;
            feedback.includeRange(target, newGlobal, end);
        }
        // Whatever occupies the destination is dealt with before the event itself is placed, and
        // after start and target have their final values.
        if (isDistinctMove(event)) removeEventAtDestination(start, event, target, &preparer, distinct);

        if (copy)
        {
            // The copy is changed directly, without commands, because it is not part of a context
            // yet: undoing the insertion takes care of it as a whole. The lock is taken off first,
            // as a copy of a locked event must still be placed. A value of -1, from a locked
            // vertical axis, leaves the copied value alone.
            event->setLockFlag(MEvent::kPositionLocked, false);
            event->setStart(start);
            if (value >= 0) event->setVertical(value);
            selectEvent(event, true);
            event->retain(); // the insertion takes this reference over
            preparer.prepareInsert(event, target, true);
            continue;
        }
        // An event that would end up exactly where it was gets no command, so a gesture that
        // changes nothing leaves no undo step.
        if (start == event->getStart() && valueShift == 0 && !contextChange) continue;
        if (!contextChange)
        {
            // Distinct moves are gathered in their own command and executed together after the
            // loop. The continue keeps these events away from the preparer, which would otherwise
            // move them a second time.
            if (distinct)
            {
                if (context->getContentNode() == distinct->getNode())
                    distinct->addMoveItem(event, start, value);
                continue;
            }
            if (start == event->getStart() && (event->getFlags() & MEvent::kPositionLocked))
            {
                // The preparer leaves a position-locked event in place; its
                // value still follows.
                if (value >= 0 && value != event->getVertical())
                    preparer.addCommand(new MVerticalCommand(event, context->getContentNode(), value));
            }
            else
                preparer.prepareMoveInside(event, context, start, false, value);
        }
        else
        {
            // The value command names the target's node and is added after the move, so the event
            // is already in the target when its value is set. It is needed even with no value
            // shift, since values are counted from the start of their context: the 12 that became
            // 2 above is an example.
            preparer.prepareMove(event, context, target, start, 0);
            if (!isVerticalLocked(event))
                preparer.addCommand(new MVerticalCommand(event, target->getContentNode(), value));
        }
        if (!distinct) addToOverlapPost(event, context, preparer, overlapPosts);
    }

    if (!preparer.isEmpty())
    {
        // The enlarging commands go into the preparer's macro before the commit, so growing the
        // parts and moving the events are undone together.
        if (growParts) feedback.addEnlargeCommands(preparer.getMacro(), scale);
        result = preparer.commit(mouseTitle(copy ? u"Duplicate" : u"Move Events")) ? 1 : 0;
    }
    else if (distinct && !distinct->isEmpty())
    {
        // The history takes its own reference of the command.
        result = MCommand::execute(distinct, mouseTitle(u"Move Events"), getFirstRoot()) ? 2 : 0;
    }
    if (distinct) distinct->release();
    // Closes the change announced by selectionWillChange. For a plain move the selection holds the
    // same events as before, and nothing is announced.
    if (copy) selectionChanged(selection);
    return result;
}

// ---------------------------------------------------------------------------
// Moving and copying the range selection

int32 MEventViewer::moveOrCopyRange(GAction* action)
{
    GSelection* selection = getSelection();
    if (!selection || !selection->isA("PRangeSelection") || selection->isEmpty()) return 0;
    auto* range = static_cast<PRangeSelection*>(selection);
    const UPoint* originPoint = actionPoint(action, "Origin");
    const UPoint* destinationPoint = actionPoint(action, "Destination");
    if (!originPoint || !destinationPoint) return -1;
    // The points are copied because the action's parameters are removed further down, and the
    // pointers must not be used after that.
    const UPoint origin = *originPoint;
    const UPoint destination = *destinationPoint;
    const bool move = std::string(action->getName().text8()) == "Move";

    // Without a value axis the pasted events keep their own values.
    int32 rows = 0;
    // A row of -1 is passed to the paste when the vertical axis is locked. Otherwise the target is
    // the range's first row, moved by the difference between the two pointer values.
    int32 targetRow = -1;
    if (!isVerticalLocked(nullptr))
    {
        int32 from = 0, to = 0;
        // Both positions must lie on a value. If one does not, rows stays 0 and the range keeps
        // its rows.
        if (valueAtY(destination.y, to) && valueAtY(origin.y, from)) rows = to - from;
        targetRow = range->getFirstRow() + rows;
    }
    PTimeScale* scale = getTimeScale();
    TTime landed(scale ? scale->getDomain() : TTimeDomain::secondsDomain, 0.0);
    if (scale) pixelToTime(destination.x, landed);
    snapTime(landed, destination.y, nullptr, 0);
    double rangeStart = 0.0, rangeEnd = 0.0;
    range->getRange(rangeStart, rangeEnd);
    // The range's start is what lands on the snapped destination. A range from 4 to 6 dropped at 9
    // has a shift of 5 and ends up from 9 to 11. The same shift serves the paste, the clearing and
    // the new selection.
    const double shift = landed.seconds() - rangeStart;
    action->removeParameter("Origin");
    action->removeParameter("Destination");

    // The contents are collected and the paste is prepared before the deletion is, while the old
    // events are still in place.
    MTransferMatrix* matrix = buildTransferMatrix(selection, move, 0);
    if (!matrix) return 1;
    auto* paste = new MMacroCommand;
    // On failure both the macro and the matrix are released, and nothing has been executed. On
    // success the matrix is released right after, so the paste macro must not depend on this
    // reference.
    if (!pasteTransfer(matrix, matrix->getLinearRange().getStart() + shift, paste, targetRow,
                       kPasteKeepLayers, 2, nullptr, nullptr))
    {
        paste->release();
        matrix->release();
        return -1;
    }
    matrix->release();

    // The order inside this macro matters: delete the source, clear the destination, paste, then
    // move the selection. For a range of 4 to 6 moved by 1, source and destination overlap from 5
    // to 6. Clearing 5 to 7 after the paste would remove the events just pasted.
    auto* outer = new MMacroCommand;
    const double length = rangeEnd - rangeStart;
    std::vector<MContext*> contexts;
    getContexts(contexts);
    MRoot* root = getFirstRoot();
    if (move)
    {
        auto* deletion = new MMacroCommand;
        // This preparer writes into the given macro and is not committed by itself. The deletion
        // runs as part of the outer macro, so it shares its undo step.
        MCommandPreparer preparer(root, deletion, false);
        for (MContext* context : contexts)
            if (MEditMethods* methods = context->getEditMethods())
                methods->deleteRange(&preparer, context, rangeStart, length, false, nullptr, true);
        outer->add(deletion);
    }
    // While this modifier bit is set, the destination is not cleared, and the pasted events join
    // what is already there. Contexts that do not delete overlaps are left alone in either case.
    if ((UController::instance().getModifiers() & 1) == 0)
    {
        auto* clearing = new MMacroCommand;
        for (MContext* context : contexts)
            if (MEditMethods* methods = context->getEditMethods(); methods && methods->deleteOverlaps())
            {
                clearing->add(new MRemoveRangePostCommand(context, rangeStart + shift, length));
            }
        outer->add(clearing);
    }
    outer->add(paste);
    // Two clones are used because the command needs the selection's state on either side of the
    // edit. The live selection is not altered here, as the command is the part that moves it.
    auto* before = static_cast<PRangeSelection*>(range->clone());
    auto* after = static_cast<PRangeSelection*>(range->clone());
    after->setRange(TTime(TTimeDomain::secondsDomain, rangeStart + shift),
                    TTime(TTimeDomain::secondsDomain, rangeEnd + shift));
    if (rows != 0) after->moveRows(rows, false);
    MContext* first = getFirstContext();
    outer->add(new PRangeSelectionMoveCommand(first ? first->getOwner() : nullptr, before, after));
    MCommand::execute(outer, mouseTitle(move ? u"Move Range" : u"Duplicate Range"), root);
    outer->release();
    return 1;
}

// ---------------------------------------------------------------------------
// Sizing

double MEventViewer::shiftedEdgeTime(bool start, MEvent* event, MContext* context, double delta)
{
    // The delta must be in the units sizeDelta returned: ppq on a musical scale, seconds
    // otherwise. For an edge at ppq 4 and a delta of 1, the result is the time of ppq 5, so events
    // in places of different tempo grow by the same musical amount.
    const double edge = start ? context->getEventStart(event) : context->getEventEnd(event);
    PTimeScale* scale = getTimeScale();
    if (scale && scale->getDomain().isMusical())
        return context->ppqToSeconds(context->secondsToPpq(edge) + delta);
    return edge + delta;
}

// Works out one delta for a group from the grabbed object: the pixel distance is applied to its
// edge, snapped, and then cut down until every event with limits can follow. All edges then shift
// by the same amount, in ppq or seconds depending on the scale. shiftedEdgeTime applies it event
// by event.
double MEventViewer::sizeDelta(bool start, MEvent* object, MContext* context, MEditCandidateList& events,
                               const URect& newSize, const URect& oldSize, bool normalMode, bool noSnapping)
{
    PTimeScale* scale = getTimeScale();
    if (!scale) return 0.0;
    const bool musical = scale->getDomain().isMusical();
    // Only the difference between the rectangles counts. It is added to the pixel of the object's
    // real edge, so a drawn rectangle that does not match the event's times exactly brings no
    // error in.
    const int32 pixels = start ? newSize.left - oldSize.left : newSize.right - oldSize.right;
    const double base = start ? context->getEventStart(object) : context->getEventEnd(object);
    // The call with zeros is a probe: -1 says that no length grid is set. The grid concerns
    // lengths, so it is used for the end edge and not for the start.
    const bool lengthGrid = !start && quantizeLength(0.0, 0.0, 0) != -1.0;
    int32 x = 0;
    timeToPixel(TTime(TTimeDomain::secondsDomain, base), x);
    TTime moved(scale->getDomain(), 0.0);
    pixelToTime(x + pixels, moved);
    double target = moved.seconds();
    if (!noSnapping)
    {
        if (lengthGrid)
        {
            const double objectStart = context->getEventStart(object);
            // The length is quantized in the context's local units and counted from the object's
            // start, then taken back to global time. With a length grid of 1, an event that starts
            // at 0.3 and is dragged to a length of 1.9 ends at 2.3, not on a whole position.
            const double local = context->toLocalTime(target) - context->toLocalTime(objectStart);
            const double quantized = quantizeLength(object->getStart(), local, object->getVertical());
            target = context->toGlobalTime(object->getStart() + quantized);
        }
        else
            target = snapSeconds(target, oldSize.bottom, nullptr, 0);
    }
    auto units = [&](double seconds) { return musical ? context->secondsToPpq(seconds) : seconds; };
    double delta = units(target) - units(base);
    // In tool mode 2 the events are stretched, and the size limits do not apply.
    if (selectToolMode() == 2) return delta;
    const int32 mode = normalMode ? 0 : 1;
    for (int32 i = 0, n = events.count(); i < n; ++i)
    {
        MEvent* event = events.eventAt(i);
        MContext* eventContext = events.contextAt(i);
        if (!hasLength(event) || !eventContext) continue;
        double lowStart = 0.0, highStart = 0.0, lowEnd = 0.0, highEnd = 0.0;
        if (!event->getSizeLimits(eventContext, mode, lowStart, highStart, lowEnd, highEnd)) continue;
        const double edge =
            units(start ? eventContext->getEventStart(event) : eventContext->getEventEnd(event));
        const double lowest = units(start ? lowStart : lowEnd);
        const double highest = units(start ? highStart : highEnd);
        // The delta shrinks from event to event, so the tightest limit wins. With a delta of 3, an
        // end at 10 limited to 11 leaves 1, and an end at 5 limited to 5.5 leaves 0.5 for both.
        if (edge + delta > highest) delta = highest - edge;
        if (edge + delta < lowest) delta = lowest - edge;
    }
    return delta;
}

// Finds one absolute time for the edges of all events, unlike sizeDelta, which keeps their
// distances. False means that there is no time scale, or no time that every event's limits allow.
// The caller then leaves that edge as it is.
bool MEventViewer::commonSizeTime(bool start, MEvent*, MContext* context, MEditCandidateList& events,
                                  const URect& newSize, bool normalMode, bool noSnapping, TTime& result)
{
    PTimeScale* scale = getTimeScale();
    if (!scale) return false;
    TTime at(scale->getDomain(), 0.0);
    pixelToTime(start ? newSize.left : newSize.right, at);
    double target = at.seconds();
    if (!noSnapping) target = snapSeconds(target, newSize.bottom, nullptr, 0);
    (void)context;
    result = TTime(TTimeDomain::secondsDomain, target);
    if (selectToolMode() == 2) return true;
    // The two bounds are the overlap of all the events' limits, in global seconds. With limits of
    // 2 to 8 and 4 to 6 the overlap is 4 to 6, and a target of 7 becomes 6. Events without a
    // length or without limits do not narrow it.
    double lowest = 0.0, highest = std::numeric_limits<double>::max();
    const int32 mode = normalMode ? 0 : 1;
    for (int32 i = 0, n = events.count(); i < n; ++i)
    {
        MEvent* event = events.eventAt(i);
        double lowStart = 0.0, highStart = 0.0, lowEnd = 0.0, highEnd = 0.0;
        if (!hasLength(event) || !events.contextAt(i) ||
            !event->getSizeLimits(events.contextAt(i), mode, lowStart, highStart, lowEnd, highEnd))
            continue;
        lowest = std::max(lowest, start ? lowStart : lowEnd);
        highest = std::min(highest, start ? highStart : highEnd);
    }
    // Limits of 2 to 8 and 9 to 10 have no time in common. The test also has to precede
    // std::clamp, which requires the lower bound not to exceed the upper one.
    if (lowest > highest) return false;
    result = TTime(TTimeDomain::secondsDomain, std::clamp(target, lowest, highest));
    return true;
}

// Prepares the change of one edge to a global time. The tool mode decides how: mode 2 stretches,
// normal mode sizes the event, and the remaining modes move the edge over the event's contents
// through prepareMoveStart or prepareMoveEnd.
void MEventViewer::applyEdgeTime(bool start, MEvent* event, MContext* context, MCommandPreparer& preparer,
                                 double time, bool zeroCrossing, bool normalMode)
{
    if (selectToolMode() == 2)
    {
        // Stretching adds its commands straight to the preparer's macro, so it stays in the same
        // undo step as the other events.
        if (MEditMethods* methods = context->getEditMethods())
            methods->sizeStretched(event, context, preparer.getMacro(), time, start);
        return;
    }
    // The call adjusts the time in place, so it must come before the conversion to local time.
    if (zeroCrossing) event->snapToZeroCrossing(context, time);
    const double local = context->toLocalTime(time);
    if (start)
    {
        // An edge that already has this time gets no command. The comparison is exact, so even the
        // smallest change is carried out.
        if (local == event->getStart()) return;
        if (normalMode)
            preparer.prepareSizeStart(event, context, local);
        else
            preparer.prepareMoveStart(event, context, local);
        return;
    }
    if (local == context->getEventLocalEnd(event)) return;
    if (normalMode)
        preparer.prepareSizeEnd(event, context, local, nullptr);
    else
        preparer.prepareMoveEnd(event, context, local);
}

int32 MEventViewer::sizeEvents(GAction* action, bool checkOnly)
{
    if (checkOnly) return -1;
    const URect* newSizeRect = actionRect(action, "NewSize");
    const URect* oldSizeRect = actionRect(action, "OldSize");
    MEvent* object = actionEvent(action, "Object");
    if (!getSelection() || !newSizeRect || !oldSizeRect || !object) return 0;
    // The rectangles are copied because the parameters that hold them are removed from the action
    // before the method ends.
    const URect newSize = *newSizeRect;
    const URect oldSize = *oldSizeRect;
    const int32 mode = selectToolMode();
    const bool normalMode = mode == 0;
    const bool noSnapping = action->getInt("No Snapping") != 0;

    MEditCandidateList events(MEditCandidateList::kHoldContexts);
    if (action->getInt("SizeSelection") != 0)
        collectSelection(events);
    else if (CmObject* more = action->getObject("Additional Objects"); more && more->isA("CmContainer"))
    {
        auto* list = static_cast<CmContainer*>(more);
        // Additional objects that are not events, or whose context is not found, are passed over
        // without stopping the operation.
        for (int32 i = 0, n = list->count(); i < n; ++i)
            if (CmObject* item = list->at(i); item && item->isA("MEvent"))
                if (MContext* context = contextOfEvent(static_cast<MEvent*>(item)))
                    events.add(static_cast<MEvent*>(item), context);
    }
    MContext* objectContext = contextOfEvent(object);
    if (!objectContext) return 0;
    // The grabbed event has to be in the list, as the limits and the new edges are worked out for
    // the listed events. It is added only if missing, since a second entry would size it twice.
    bool listed = false;
    for (int32 i = 0, n = events.count(); i < n; ++i)
        listed = listed || events.eventAt(i) == object;
    if (!listed) events.add(object, objectContext);

    double startDelta = 0.0, endDelta = 0.0;
    TTime startTarget, endTarget;
    bool startCommon = false, endCommon = false;
    const bool common = action->getInt("Common Position") != 0;
    if (!common)
    {
        if (newSize.left != oldSize.left)
            startDelta =
                sizeDelta(true, object, objectContext, events, newSize, oldSize, normalMode, noSnapping);
        if (newSize.right != oldSize.right)
            endDelta =
                sizeDelta(false, object, objectContext, events, newSize, oldSize, normalMode, noSnapping);
        // Limits can reduce a visible drag to nothing. The method then ends before a preparer
        // exists, and the action keeps its parameters.
        if (startDelta == 0.0 && endDelta == 0.0) return 0;
    }
    else
    {
        startCommon =
            newSize.left != oldSize.left &&
            commonSizeTime(true, object, objectContext, events, newSize, normalMode, noSnapping, startTarget);
        endCommon =
            newSize.right != oldSize.right &&
            commonSizeTime(false, object, objectContext, events, newSize, normalMode, noSnapping, endTarget);
        if (!startCommon && !endCommon) return 0;
    }

    // Zero crossings are the grid of one event's own audio: only a plain
    // sizing of that one event goes to them.
    PTimeSnapper* snapper = getSnapper();
    const bool zeroCrossing =
        !noSnapping && snapper && snapper->isGlobalSwitchOn() && normalMode && events.count() == 1;
    MCommandPreparer preparer(getFirstRoot(), nullptr, snapperShuffles(snapper));
    OverlapPostMap overlapPosts(0, 10);
    for (int32 i = 0, n = events.count(); i < n; ++i)
    {
        MEvent* event = events.eventAt(i);
        MContext* context = events.contextAt(i);
        if (!hasLength(event)) continue;
        // The two edges are independent, so a gesture that changes both prepares two commands for
        // an event. A common target goes to each event as it is, while a delta is added to the
        // event's own edge.
        if (startDelta != 0.0 || startCommon)
            applyEdgeTime(true, event, context, preparer,
                          startCommon ? startTarget.seconds()
                                      : shiftedEdgeTime(true, event, context, startDelta),
                          zeroCrossing, normalMode);
        if (endDelta != 0.0 || endCommon)
            applyEdgeTime(false, event, context, preparer,
                          endCommon ? endTarget.seconds() : shiftedEdgeTime(false, event, context, endDelta),
                          zeroCrossing, normalMode);
        // Overlaps are registered once for each event, after both edges have been prepared.
        addToOverlapPost(event, context, preparer, overlapPosts);
    }
    for (const char8* key : {"Object", "DeltaStart", "DeltaEnd", "NewSize", "OldSize"})
        action->removeParameter(key);
    if (mode == 2) action->setInt("Time Stretched", 1);
    preparer.commit(mouseTitle(u"Size Events"));
    return 1;
}

// ---------------------------------------------------------------------------
// Splitting

int32 MEventViewer::splitEvents(GAction* action, bool checkOnly)
{
    if (checkOnly) return -1;
    CmObject* objects = action->getObject("Objects");
    const UPoint* point = actionPoint(action, "Point");
    if (hasViewerFlag(kStepMode) || !objects || !objects->isA("CmContainer") || !point) return 0;
    PTimeScale* scale = getTimeScale();
    if (!scale) return 0;
    TTime at(scale->getDomain(), 0.0);
    pixelToTime(point->x, at);
    double time = at.seconds();
    // In shuffle mode the split stays at the time under the pointer.
    if (isSnapOn() && !snapperShuffles(getSnapper())) time = snapSeconds(time, point->y, nullptr, 0);
    const bool equalParts = action->getInt("Equal Parts") > 0;

    // Each event that can be split, with the time it is split at: with the
    // zero-crossing switch on, an event moves the time to a crossing of its
    // own audio, and the events after it take the moved time.
    PTimeSnapper* snapper = getSnapper();
    const bool zeroCrossing = snapper && snapper->isGlobalSwitchOn();
    auto* list = static_cast<CmContainer*>(objects);
    struct Target
    {
        MEvent* event;
        MContext* context;
        double time;
    };
    std::vector<Target> targets;
    for (int32 i = 0, n = list->count(); i < n; ++i)
        if (CmObject* item = list->at(i); item && item->isA("MEvent"))
            if (MContext* context = contextOfEvent(static_cast<MEvent*>(item)))
            {
                auto* event = static_cast<MEvent*>(item);
                MEditMethods* methods = context->getEditMethods();
                // An event its edit methods refuse to split is skipped before the zero-crossing
                // step, so it cannot move the time for the events after it.
                if (methods && !methods->canSplit(event)) continue;
                if (zeroCrossing) event->snapToZeroCrossing(context, time);
                targets.push_back({event, context, time});
            }

    // Equal parts are counted before anything is prepared: a one-pixel length
    // at the deepest zoom would cut an event into millions of pieces.
    if (equalParts)
        for (const Target& target : targets)
        {
            MContext* context = target.context;
            const double length = target.time - context->getEventStart(target.event);
            if (length <= 0.0) continue;
            const double pieces =
                (context->getEventEnd(target.event) - context->getEventStart(target.event)) / length;
            // One event over the limit cancels the whole split, including events that would have
            // been fine. An event from 0 to 8 split at 2 has 4 pieces, while one of 1000 seconds
            // split after a millisecond would have a million.
            if (pieces > kMaxEqualParts) return 0;
        }

    MCommandPreparer preparer(getFirstRoot(), nullptr, snapperShuffles(snapper));
    for (const Target& target : targets)
    {
        MEvent* event = target.event;
        MContext* context = target.context;
        const double time = target.time;
        const double eventStart = context->getEventStart(event);
        const double eventEnd = context->getEventEnd(event);
        MSplitCommand* split = preparer.prepareSplit(event, context, time);
        // The preparer may return no split, and then there is nothing to add further times to.
        if (!split || !equalParts) continue;
        const double length = time - eventStart;
        if (length <= 0.0) continue;
        // Whole steps from the start, so rounding does not pile up.
        for (int32 k = 2; eventStart + k * length < eventEnd - 1e-9; ++k)
            preparer.addSplitTime(split, eventStart + k * length);
    }
    preparer.commit(mouseTitle(u"Split"));
    return 1;
}
