// The event viewer's paste, repeat and context lookup, the distinct moves'
// destination check and its drag feedbacks.

#include "editors/viewer/meventviewer.h"

#include "base/actions/gaction.h"
#include "base/containers/cmlinkedlist.h"
#include "base/utilities/fapprox.h"
#include "editors/controllers/pparamdialog.h"
#include "editors/range/prangeselection.h"
#include "editors/range/prangeselectionmovecommand.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/viewer/mdistinctmovecommand.h"
#include "editors/viewer/meventdragfeedback.h"
#include "gui/editing/gselection.h"
#include "model/access/maccessor.h"
#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcandidatelists.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/editing/mtimerangepair.h"
#include "model/events/mevent.h"
#include "audio/pool/ppool.h"
#include "model/root/mroot.h"
#include "model/transfer/mtransfermatrix.h"
#include "model/transfer/mtransfertrack.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace
{

// Two starts this close count as one.
constexpr double kSameStartTolerance = 1e-5;
// Events with this flag are never copied.
constexpr uint32 kNotCopyable = 0x20;

// Takes a snapshot of the element pointers, so a caller can go on to empty the container while it
// still walks the result. Nothing is retained here, and a null container gives an empty vector.
std::vector<CmObject*> pasteElementsOf(const CmContainer* container)
{
    std::vector<CmObject*> elements;
    if (!container) return elements;
    std::unique_ptr<CmIterator> each(container->newIterator());
    while (each && !each->done())
        if (CmObject* element = each->next()) elements.push_back(element);
    return elements;
}

// Where a context's owner begins and ends, in global seconds; a context
// without an owner inside another covers all time.
void contextSpan(MContext* context, double& start, double& end)
{
    // The infinite defaults let a context without an owner or parent pass every time test: its
    // start lies before, and its end after, any finite position.
    start = -std::numeric_limits<double>::infinity();
    end = std::numeric_limits<double>::infinity();
    auto* edit = dynamic_cast<MEditContext*>(context);
    MEditContext* parent = edit ? edit->getParent() : nullptr;
    MEvent* owner = context ? context->getOwner() : nullptr;
    if (!parent || !owner) return;
    start = parent->getEventStart(owner);
    end = parent->getEventEnd(owner);
}

// Room for the matrix's length at the position, made by the context's edit methods.
void insertPasteTime(MCommandPreparer& preparer, MEditUnit& unit, MContext* context, MTransferMatrix* matrix,
                     double at)
{
    // A missing context or missing edit methods means that no room is made; the caller isn't told
    // and goes on with its paste.
    MEditMethods* methods = context ? context->getEditMethods() : nullptr;
    if (!methods) return;
    MTimeRangePair range;
    range.getSecondsRange().set(at, at + matrix->getLinearRange().getLength());
    // Only the start is converted to ticks. The length comes from the matrix's own musical range,
    // so it isn't derived from the seconds. With at = 10, a linear length of 2 and a musical
    // length of 960, the ranges are 10 to 12 seconds, and ticks to ticks + 960.
    const double ticks = context->secondsToPpq(at);
    range.getPpqRange().set(ticks, ticks + matrix->getMusicalRange().getLength());
    // The edit methods release the accessor they are handed.
    methods->insertTime(&preparer, context, range, false, false,
                        unit.createAccessor(MAccessor::kRead, context), 0);
}

bool isCopyable(MEvent* event)
{
    return event && event->isEditable() && !(event->getFlags() & kNotCopyable);
}

// Whether a repeat has anything to copy: a copyable selected event, or a
// range that is set (it copies what lies inside it).
bool repeatHasCopyable(GSelection* selection, const std::vector<MEvent*>& selected, int32 kind)
{
    // For a range the selected events don't count at all; a set range is enough, even if no event
    // is selected.
    if (kind == MEditUnit::kRangeSelection) return selection && !selection->isEmpty();
    return std::any_of(selected.begin(), selected.end(), isCopyable);
}

// The test before an actual run. Unlike repeatHasCopyable it looks only at how much is selected,
// not at the flags of the events.
bool repeatHasObjects(GSelection* selection, int32 kind)
{
    if (!selection) return false;
    return kind == MEditUnit::kRangeSelection ? !selection->isEmpty() : selection->count() > 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Drag feedbacks

GDragFeedback* MEventViewer::createDragFeedback(DragFeedbackKind kind, UDragPack* pack)
{
    switch (kind)
    {
    case kMoveFeedback:
        return new MEVMoveFeedback(this, pack);
    case kShuffleFeedback:
        return new MEVShuffleFeedback(this, pack);
    case kInsertFeedback:
        return new MEVInsertFeedback(this, pack);
    }
    // Reached only with a value outside the three kinds, so callers have to expect null.
    return nullptr;
}

// ---------------------------------------------------------------------------
// Distinct moves

bool MEventViewer::findEventStartingAt(MContext* context, double seconds, MEvent*& found)
{
    // Cleared first, so that a false answer can't leave an old pointer with the caller. The
    // position is compared directly with getStart(), so it must be in the context's own time;
    // moveToCursor converts with toLocalTime() before it gets here.
    found = nullptr;
    if (!context) return false;
    MAccessor* accessor = createAccessor(MAccessor::kRead, context);
    if (!accessor) return false;
    bool answer = false;
    while (MEvent* event = accessor->next())
    {
        const double start = event->getStart();
        // The tolerance test must come before the early stop below. For a position of 4.0, an
        // event at 4.000005 is a match, but it is also greater than 4.0 and would end the search
        // if that were asked first.
        if (isApproxEqual(start, seconds, kSameStartTolerance))
        {
            found = event;
            answer = true;
            break;
        }
        // Stopping here relies on the accessor delivering events in ascending order of start.
        if (start > seconds) break;
    }
    // Both ways out of the loop lead here, so the accessor is released whether or not an event was
    // found. A return from inside the loop would skip this.
    accessor->releaseRef();
    return answer;
}

// Clears the place a distinct move is about to take. A null context needs no test of its own,
// because findEventStartingAt answers false for it before the context is used below.
void MEventViewer::removeEventAtDestination(double seconds, MEvent* /*moved*/, MContext* context,
                                            MCommandPreparer* preparer, MDistinctMoveCommand* command)
{
    MEvent* found = nullptr;
    if (!findEventStartingAt(context, seconds, found)) return;
    // A selected event there moves as well.
    GSelection* selection = peekSelection();
    // Removing it would delete an event that the same operation is moving away.
    if (selection && selection->containsIdentical(found)) return;
    // The command can take the event only if it works on this context's content node. Otherwise
    // the removal goes to the preparer, and with neither of them the event stays. moveToCursor
    // passes no command, so it always uses the preparer.
    if (command && command->getNode() == context->getContentNode())
        command->addRemovedEvent(found);
    else if (preparer)
        preparer->prepareRemove(found, context, false, true);
}

// ---------------------------------------------------------------------------
// Context lookup

MContext* MEventViewer::findContextAt(MContext* hint, double seconds, int32 value, bool allContexts)
{
    std::vector<MContext*> list;
    getContexts(list);
    if (list.empty()) return nullptr;
    // A single context is returned untested: neither its value range, its time span nor whether it
    // is editable matters.
    if (list.size() == 1) return list.front();

    // The hint may be null or come from elsewhere; the first context then stands in, so hint is
    // never null from here on.
    if (!hint || std::find(list.begin(), list.end(), hint) == list.end()) hint = list.front();
    // A context without a value range accepts any value. The ranged result tells the loop below
    // which contexts still need the track test.
    auto holdsValue = [this](MContext* context, int32 v, bool& ranged)
    {
        int32 low = 0, high = 0;
        ranged = contextValueRange(context, low, high);
        return !ranged || (v >= low && v <= high);
    };
    {
        bool ranged = false;
        double start = 0.0, end = 0.0;
        contextSpan(hint, start, end);
        // The hint wins if it holds both value and time, without being asked whether it is
        // editable. Its end is exclusive: a hint from 4 to 8 is taken at 4 but not at 8.
        if (holdsValue(hint, value, ranged) && start <= seconds && end > seconds) return hint;
    }

    MContext* latest = nullptr;
    double latestStart = 0.0;
    MContext* earliest = nullptr;
    double earliestStart = 0.0;
    for (MContext* context : list)
    {
        if (!allContexts && !isContextEditable(context)) continue;
        bool ranged = false;
        if (!holdsValue(context, value, ranged)) continue;
        // Without a value range nothing ties the context to the value, so only contexts on the
        // hint's track qualify.
        if (!ranged && context->getTrack() != hint->getTrack()) continue;
        double start = 0.0, end = 0.0;
        contextSpan(context, start, end);
        const bool containsTime = end > seconds;
        // Picks the context that starts last at or before the position; on equal starts the later
        // one in the list wins. Without allContexts it may already have ended: with spans 0 to 4
        // and 6 to 10, position 5 gives the first. With allContexts the same position gives null.
        if (start <= seconds && (!allContexts || containsTime) && (!latest || start >= latestStart))
        {
            latest = context;
            latestStart = start;
        }
        // The fallback for a position before every candidate: with starts at 2 and 6, position 1
        // gives the one at 2. It matters only without allContexts, since with it the condition is
        // the same as for latest.
        if ((!allContexts || (start <= seconds && containsTime)) && (!earliest || start < earliestStart))
        {
            earliest = context;
            earliestStart = start;
        }
    }
    return latest ? latest : earliest;
}

// Prefers the first context of the row that covers the position, here with the end included,
// unlike findContextAt. Otherwise it returns the row's last context in list order, even if it is
// far from the position, and null only if the row has none.
MContext* MEventViewer::findContextInRow(int32 row, double seconds)
{
    std::vector<MContext*> list;
    getContexts(list);
    MContext* last = nullptr;
    for (MContext* context : list)
    {
        if (getContextRow(context) != row) continue;
        double start = 0.0, end = 0.0;
        contextSpan(context, start, end);
        if (start <= seconds && end >= seconds) return context;
        last = context;
    }
    return last;
}

// ---------------------------------------------------------------------------
// Pasting

bool MEventViewer::pasteTransfer(MTransferMatrix* matrix, double seconds, MMacroCommand* macro,
                                 int32 vertical, int32 flags, int32 copyMode, double* usedPosition,
                                 MContext* target)
{
    if (!matrix) return false;
    if (matrix->flags & MTransferMatrix::kProjectCopy)
    {
        // Whole tracks: the root pastes them itself, at the cursor.
        MRoot* root = getFirstRoot();
        if (!root) return false;
        PTimeEditController* controller = findTimeEditController();
        // The position, the vertical value and the target passed in play no part for whole tracks.
        const double cursor = controller ? controller->getCursorTime().seconds() : getCursor();
        return root->pasteTransferMatrix(macro, matrix, cursor, flags, copyMode);
    }
    if (getSelectionKind() == kEventSelection)
    {
        int32 pasteFlags = flags | kPasteSelectPasted;
        if (hasOption(kValuesTopDown)) pasteFlags |= kPasteAnchorLowest;
        return MTimeView::pasteTransfer(matrix, seconds, macro, vertical, pasteFlags, copyMode, usedPosition,
                                        target);
    }
    // The target isn't handed on: pasteTransferAtValue looks up its own context from the position
    // and the value.
    return pasteTransferAtValue(matrix, seconds, macro, vertical, flags, copyMode, usedPosition);
}

// A false return can come after some insertions were already prepared, so the caller must then
// drop the macro unexecuted, as repeatSelection does.
bool MEventViewer::pasteTransferAtValue(MTransferMatrix* matrix, double seconds, MMacroCommand* macro,
                                        int32 value, int32 flags, int32 mode, double* pastedAt)
{
    if (!matrix) return false;
    MRoot* root = getFirstRoot();
    PPool* pool = root ? PPool::of(root) : nullptr;
    // The import comes before any event is copied or prepared, so a failure here leaves the macro
    // untouched.
    if (pool && !pool->importTransfer(matrix)) return false;
    MCommandPreparer preparer(root, macro, false);
    const bool keepLayers = (flags & kPasteKeepLayers) != 0;

    MContext* target = findContextAt(nullptr, seconds, value, false);
    int32 low = 0, high = 0;
    const bool ranged = target && contextValueRange(target, low, high);

    // Loose objects of the matrix: copies for the target context.
    bool timeInserted = false;
    for (int32 i = 0; i < matrix->getTransferEvents().count(); ++i)
    {
        MTransferEvent* record = *matrix->getTransferEvents().at(i);
        CmObject* object = record ? record->getObject() : nullptr;
        if (!object) continue;
        // One loose object without a target fails the whole paste, while null records and records
        // without an object are just skipped.
        if (!target) return false;
        MEditMethods* methods = target->getEditMethods();
        MEvent* copy = methods ? methods->placeObject(target, object, seconds) : nullptr;
        if (!copy) return false;
        // The insertion takes over a reference; the record keeps its own.
        if (copy == object) copy->retain();
        // With alignment the snap point, not the start, lands on the position: at position 10 with
        // a snap offset of 0.5 seconds the copy starts at 9.5.
        const double align =
            (flags & kPasteAlignSnapPoint) ? target->eventLengthToSeconds(copy, copy->getSnapOffset()) : 0.0;
        const double at = seconds - align;
        copy->setStart(target->toLocalTime(at));
        if (pastedAt) *pastedAt = at;
        const MRange& linear = matrix->getLinearRange();
        const double length = target->getEventLength(copy);
        // This changes the matrix itself. The range must have grown before insertPasteTime reads
        // its length, or the room made would be shorter than the copy.
        if (length > linear.getLength())
            matrix->setLinearRange(linear.getStart(), linear.getStart() + length, target);
        // A ranged context counts verticals from its low value: 65 in a range from 60 to 71
        // becomes 5. A negative value leaves the vertical as placeObject set it.
        if (value >= 0) copy->setVertical(ranged ? value - low : value);
        // Loose objects share one target and one position, so room is made once; repeating it
        // would push later events further with each object.
        if ((flags & kPasteInsertTime) && !timeInserted)
        {
            insertPasteTime(preparer, *this, target, matrix, seconds);
            timeInserted = true;
        }
        if (flags & kPasteSelectPasted) copy->setSelected(true);
        preparer.prepareInsert(copy, target, !keepLayers);
    }
    if (!target) return false;

    // Tracks of the matrix: each into the context of its row, shifted by
    // the target's row.
    const int32 firstRow = matrix->countTracks() > 0 ? matrix->getFirstTrackRow() : 0;
    // Keeps the tracks' distances in rows. If the matrix starts at row 2 and the target is in row
    // 5, the offset is 3 and a track of row 4 goes to row 7.
    const int32 rowOffset = matrix->countTracks() > 0 ? getContextRow(target) - firstRow : 0;
    for (CmObject* element : pasteElementsOf(&matrix->getTracks()))
    {
        auto* track = static_cast<MTransferTrack*>(element);
        if (!track || track->countEvents() == 0) continue;
        MContext* into = findContextInRow(track->getRow() + rowOffset, seconds);
        MEditMethods* methods = into ? into->getEditMethods() : nullptr;
        // A track whose row has no context is left out without failing the paste.
        if (!methods) continue;
        double at = seconds;
        if (flags & kPasteInsertTime) insertPasteTime(preparer, *this, into, matrix, at);
        MEvent* leading = track->getFirstEvent();
        // Only a single track is aligned, by its first event's snap offset. Several tracks could
        // each have a different offset and would shift against one another.
        if ((flags & kPasteAlignSnapPoint) && matrix->countTracks() == 1 && leading)
        {
            const double snap = into->eventLengthToSeconds(leading, leading->getSnapOffset());
            if (snap > 0.0) at -= snap;
        }
        if (pastedAt) *pastedAt = at;
        const double local = into->toLocalTime(at);
        CmLinkedList accepted;
        for (CmObject* event : pasteElementsOf(&track->getEvents()))
            if (methods->canInsert(into, static_cast<MEvent*>(event))) accepted.add(event);
        CmLinkedList copies;
        if (!copyEvents(methods, accepted, copies, mode)) return false;
        // The pointers are saved because the list is emptied before the insertions. They stay
        // usable only because its ownership is switched off before removeAll().
        const std::vector<CmObject*> made = pasteElementsOf(&copies);
        int32 lowest = std::numeric_limits<int32>::max();
        for (CmObject* copy : made)
            lowest = std::min(lowest, static_cast<MEvent*>(copy)->getVertical());
        int32 intoLow = 0, intoHigh = 0;
        const bool intoRanged = contextValueRange(into, intoLow, intoHigh);
        int32 shift = 0;
        // With no copies lowest is still the int32 maximum and must not enter the calculation.
        if (!made.empty())
        {
            // Anchored, the value is counted down from the high end: high 71, value 65 and lowest
            // 2 give 6 - 2 = 4, so the lowest copy lands on 6. Otherwise it is counted up from the
            // low end: low 60 gives 5 - 2 = 3. A value below the low end, such as the -1 from
            // repeatSelection with a low of 0, keeps the verticals.
            if (flags & kPasteAnchorLowest)
                shift = std::max(0, (intoRanged ? intoHigh : 0) - value) - lowest;
            else if (value - (intoRanged ? intoLow : 0) >= 0)
                shift = value - (intoRanged ? intoLow : 0) - lowest;
        }
        // The insertions take over the copies' references.
        copies.ownership = 0;
        copies.removeAll();
        for (CmObject* element2 : made)
        {
            auto* copy = static_cast<MEvent*>(element2);
            // Starts in the copies are offsets from the paste position. One shift applies to all
            // copies of the track, so their vertical distances stay as they were.
            copy->setStart(copy->getStart() + local);
            if (shift != 0) copy->setVertical(copy->getVertical() + shift);
            preparer.prepareInsert(copy, into, !keepLayers);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Repeat and Duplicate

int32 MEventViewer::repeatEvents(GAction* action, bool checkOnly)
{
    if (hasOption(kDistinctMoves)) return 0;
    if (hasOption(kTimeRangeOnly) && getSelectionKind() == kRangeSelection) return -1;
    std::vector<MEvent*> selected;
    getSelectedEvents(selected, nullptr);
    GSelection* selection = peekSelection();
    const int32 kind = getSelectionKind();
    // A check is answered here, before a dialog can open or the selection can change.
    if (checkOnly) return repeatHasCopyable(selection, selected, kind) ? 1 : 0;
    if (!repeatHasObjects(selection, kind)) return 0;
    // No action, or one without a usable count, leaves this below 1 and opens the dialog. The
    // count stays 64 bits wide until it has been compared with the maximum, so the narrowing cast
    // comes last.
    int64 count = action ? action->getInt("RepeatCount") : 0;
    bool shared = action && action->getInt("SharedCopies") != 0;
    if (count < 1)
    {
        // The dialog offers the count and the shared copies together; its
        // choice replaces the action's.
        int32 asked = 1;
        if (!PParamDialog::askRepeatEvents(asked, shared) || asked < 1) return -1;
        count = asked;
    }
    // The dialog's largest count bounds the counts actions bring, too.
    if (count > PParamDialog::kMaxRepeatCount) return -1;
    return repeatSelection(action, int32(count), shared);
}

int32 MEventViewer::duplicateEvents(GAction* action, bool checkOnly)
{
    if (hasOption(kDistinctMoves)) return 0;
    if (hasOption(kTimeRangeOnly) && getSelectionKind() == kRangeSelection) return -1;
    std::vector<MEvent*> selected;
    getSelectedEvents(selected, nullptr);
    GSelection* selection = peekSelection();
    const int32 kind = getSelectionKind();
    if (checkOnly) return repeatHasCopyable(selection, selected, kind) ? 1 : 0;
    if (!repeatHasObjects(selection, kind)) return 0;
    // A repeat with a count of one and full copies, so no dialog is needed.
    return repeatSelection(action, 1, false);
}

int32 MEventViewer::repeatSelection(GAction* /*action*/, int32 count, bool lightCopies)
{
    GSelection* selection = peekSelection();
    // Must be built before the selection is emptied below, because the selection is its source.
    // Returns of this method are 1 when executed, 0 when there was nothing to execute and -1 on
    // failure.
    MTransferMatrix* matrix = buildTransferMatrix(selection, false, lightCopies ? 1 : 0);
    if (!matrix) return -1;

    // The copies become the selection: the old one is emptied quietly.
    PRangeSelection* range = nullptr;
    if (selection)
    {
        // From here on there must be no early return: notification has to be switched on again,
        // selectionChanged has to answer selectionWillChange, and the macro and matrix have to be
        // released.
        selection->setNotify(false);
        selectionWillChange(selection);
        if (selection->getSelectionKind() == kRangeSelection)
        {
            // A range is kept rather than emptied, since the move command added below shifts it
            // onto the copies.
            range = static_cast<PRangeSelection*>(selection);
            range->setFlag(PRangeSelection::kShown, true);
        }
        else
            selection->removeAll();
    }
    setViewerFlag(kViewerSelectionMade, true);

    auto* macro = new MMacroCommand;
    MContext* first = getFirstContext();
    const MRange& linear = matrix->getLinearRange();
    // In a musical context the step is measured in ticks, so the copies stay evenly spaced in the
    // music even where a tick's length in seconds changes.
    const bool musical = first && first->getDomain().isMusical();
    const double musicalStep = matrix->getMusicalRange().getLength();
    const double linearStep = linear.getEnd() - linear.getStart();
    // The first copy starts where the original range ends. In a linear context, a range from 2 to
    // 5 repeated three times puts copies at 5, 8 and 11 and leaves position at 14, the end of the
    // last copy.
    double position = linear.getEnd();
    const double firstPosition = position;
    bool pasted = true;
    for (int32 i = 0; i < count && pasted; ++i)
    {
        // The vertical value -1 means that no value is asked for.
        pasted = pasteTransfer(matrix, position, macro, -1, kPasteKeepLayers, 2, nullptr, nullptr);
        position = musical ? first->ppqToSeconds(first->secondsToPpq(position) + musicalStep)
                           : position + linearStep;
    }
    if (selection) selection->setNotify(true);

    // A paste that failed half way leaves nothing behind: the macro goes
    // unexecuted, as a failed range move's does.
    int32 result = pasted ? 0 : -1;
    if (pasted && !macro->isEmpty())
    {
        // The range covers the copies, from the first one's start to the
        // last one's end (a single copy would otherwise leave it empty).
        if (range)
        {
            MEvent* owner = first ? first->getOwner() : nullptr;
            if (MCommand* move =
                    PRangeSelectionMoveCommand::createMove(owner, range, firstPosition, position))
                macro->add(move);
        }
        // All copies and the range move run as one command named Repeat.
        MMacroCommand::executeIfNotEmpty(macro, u"Repeat", getFirstRoot());
        result = 1;
    }
    macro->releaseRef();
    matrix->releaseRef();
    if (selection) selectionChanged(selection);
    return result;
}

// ---------------------------------------------------------------------------
// Move to Cursor

int32 MEventViewer::moveToCursor(GAction* /*action*/, bool checkOnly)
{
    if (hasOption(kDistinctMoves)) return -1;
    std::vector<MEvent*> selected;
    getSelectedEvents(selected, nullptr);
    if (selected.empty()) return -1;
    PTimeEditController* controller = findTimeEditController();
    const double cursor = controller ? controller->getCursorTime().seconds() : getCursor();

    struct Moved
    {
        MEvent* event;
        MContext* context;
        double start;
    };
    std::vector<Moved> moved;
    for (MEvent* event : selected)
    {
        MContext* context = contextOfEvent(event);
        if (!context || (event->getFlags() & MEvent::kPositionLocked)) continue;
        MEvent* track = context->getTrack();
        if (track && (track->getFlags() & MEvent::kPositionLocked)) continue;
        // The first event that can move settles the check, so nothing needs to be collected.
        if (checkOnly) return 1;
        moved.push_back({event, context, context->getEventStart(event)});
    }
    if (checkOnly) return -1;
    if (moved.empty()) return 1;

    // The earliest event leads the move. Taking a pointer into the vector works because nothing is
    // added to it afterwards.
    const Moved* reference = &moved.front();
    for (const Moved& each : moved)
        if (each.start < reference->start) reference = &each;
    const double snap =
        reference->context->eventLengthToSeconds(reference->event, reference->event->getSnapOffset());
    // The snap point goes to the cursor, but the start never falls below zero: cursor 0.2 with a
    // snap offset of 0.5 gives 0. As the reference is the earliest, the others can't fall below
    // zero either.
    const double target = std::max(0.0, cursor - snap);
    // Already in place, so no command is created, yet the action counts as handled.
    if (reference->start == target) return 1;

    MCommandPreparer preparer(getFirstRoot(), nullptr, false);
    OverlapPostMap overlaps(0, 10);
    const double referenceStart = reference->start;
    for (const Moved& each : moved)
    {
        // Distances between events are kept: starts of 4 and 6 with a target of 9.5 become 9.5 and
        // 11.5. The sum is in global time and is converted for each event's own context.
        const double global = &each == reference ? target : target + (each.start - referenceStart);
        const double local = each.context->toLocalTime(global);
        if (isDistinctMove(each.event))
            removeEventAtDestination(local, each.event, each.context, &preparer, nullptr);
        preparer.prepareMoveInside(each.event, each.context, local, false, -1);
        addToOverlapPost(each.event, each.context, preparer, overlaps);
    }
    // The loop only prepares; the removals and moves are carried out together here.
    preparer.commit(u"Move to Cursor");
    return 1;
}
