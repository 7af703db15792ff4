// Duplicate, repeat and fill of the event area: the selection's transfer
// placed again after itself (or across the loop) through the area's
// transfer placement, as one undo step.

#include "base/actions/gaction.h"
#include "base/strings/utranslator.h"
#include "editors/controllers/pparamdialog.h"
#include "editors/range/prangeselection.h"
#include "editors/range/prangeselectionmovecommand.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timescale/ptimesnapper.h"
#include "editors/tracklist/ptrackview.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/graphics/urect.h"
#include "midi/functions/mmidieditfunctions.h"
#include "model/automation/mautomationnode.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mpostcommands.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/project/ptracklist.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "model/transfer/mtransfermatrix.h"
#include "model/transfer/mtransfertrack.h"
#include "transport/transport/tgtransport.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace
{

// What the last object repeat asked for, as long as the program runs.
int32 gRepeatCountMemory = 1;
// Kept next to the count: repeatObjects writes both values together, whether they come from the
// action or from the dialog, and hands them to the dialog the next time it has to ask.
bool gSharedCopiesMemory = false;

// A sixteenth note in ticks: purely musical copies land on whole ones.
constexpr double kRepeatTickGrid = 120.0;

const char16* repeatTitle(const char16* title)
{
    return UTranslator::global()->translate(title);
}

// What a range move by `offset` clears of an automation lane over [start,
// end] and with which fill of the lane's erase: all of it when nothing lands
// there again, else only what the moved copy leaves uncovered (the copy
// replaces the rest, so that the two never edit the same points). False when
// nothing is cleared.
bool repeatAutomationClear(double start, double end, double offset, bool receivesCopy, double& clearStart,
                           double& clearLength, int32& fill)
{
    // For a range from 10 to 14 moved by +1, the copy covers 11 to 15, so 10 to 11 is cleared with
    // fill 3. Moved by -1, the copy covers 9 to 13, so 13 to 14 is cleared with fill 2. Moved by
    // 5, the copy no longer touches the range and all of it goes with fill 1.
    const double length = end - start;
    clearStart = start;
    clearLength = length;
    fill = 1;
    if (length < std::fabs(offset) || !receivesCopy) return true;
    // With no shift in time the arriving copy covers the whole range, so there is nothing left to
    // clear. This has to come after the test for receivesCopy: a row moved straight up or down
    // with nothing landing on it must still be emptied.
    if (std::fabs(offset) < 0.0001) return false;
    if (offset < 0.0)
    {
        clearStart = end + offset;
        clearLength = -offset;
        fill = 2;
    }
    else
    {
        clearLength = offset;
        fill = 3;
    }
    return true;
}

// The first row's context, as the placement takes it: the area has no
// context of its own, and musical positions convert through this one.
MContext* repeatFirstContext(const PTrackViewList& area)
{
    // Rows without a view or without a context are passed over. The area's own context is the last
    // resort and may be null, so callers check the result.
    for (int32 row = 0; row < area.getEntryCount(); ++row)
        if (PTrackView* view = area.getTrackViewAt(row))
            if (MContext* context = view->getFirstContext()) return context;
    return area.getFirstContext();
}

} // namespace

// Chooses the handler by command name and kind of selection. A Duplicate with a Destination is a
// drag and goes to moveRange, but just for a range selection; with objects selected it falls
// through as not handled, as Move does. The handlers get canInterpret passed on and must not
// change anything while it is set.
int32 PTrackViewList::interpretRepeatCommand(GAction* action, bool canInterpret)
{
    // A std::string must not be built from a null pointer, so a name without text becomes the
    // empty string and matches no command.
    const std::string name(action->getName().text8() ? action->getName().text8() : "");
    const bool range = peekSelection() && peekSelection()->isA("PRangeSelection");
    if (range && (name == "Move" || (name == "Duplicate" && action->getObject("Destination"))))
        return moveRange(action, canInterpret);
    if (name == "Duplicate" && !action->getObject("Destination"))
        return range ? duplicateRange(canInterpret) : duplicateObjects(canInterpret);
    if (name == "Repeat") return range ? repeatRange(canInterpret) : repeatObjects(action, canInterpret);
    if (name == "Fill Loop") return fillLoop(canInterpret);
    return kEventCommandNotHandled;
}

// Puts back the same values the two variables start with: one copy, not shared.
void PTrackViewList::resetRepeatMemory()
{
    gRepeatCountMemory = 1;
    gSharedCopiesMemory = false;
}

int32 PTrackViewList::getRepeatCountMemory()
{
    return gRepeatCountMemory;
}

bool PTrackViewList::getSharedCopiesMemory()
{
    return gSharedCopiesMemory;
}

// ---------------------------------------------------------------------------
// Shared steps

MMacroCommand* PTrackViewList::clearDestination(double timeOffset, int32 rowOffset, int32 count)
{
    // Builds the removals for the area a copy is about to cover, without executing them. The
    // caller owns the result and has to cope with both a null pointer (no usable range) and an
    // empty macro (nothing to clear), which it must release itself.
    auto* range = dynamic_cast<PRangeSelection*>(peekSelection());
    if (countSubViews() == 0 || !range || range->size() <= 1) return nullptr;
    double start = range->getStart().seconds(), end = range->getEnd().seconds();
    if (end < start) std::swap(start, end);
    const double areaStart = start + timeOffset;
    // Copies follow one another without a gap, so one removal spans them all: a range of 4 seconds
    // repeated 3 times clears 12 seconds from areaStart. A count of 0 or 1 clears a single length.
    const double areaLength = count > 1 ? count * (end - start) : end - start;
    auto* macro = new MMacroCommand;
    // The loop runs over destination rows, while the selection is asked about the source row. With
    // rows 2 to 3 selected and an offset of 1, rows 3 and 4 are cleared according to the selection
    // of rows 2 and 3. An offset upwards can give negative rows, which are skipped.
    for (int32 row = range->getFirstRow() + rowOffset; row <= range->getLastRow() + rowOffset; ++row)
    {
        if (row < 0 || !range->isRowSelected(row - rowOffset)) continue;
        PTrackView* view = getTrackViewAt(row);
        MTrackEvent* track = view ? getTrackOf(view) : nullptr;
        if (!track || track->isLocked() || track->isFolder()) continue;
        std::vector<MContext*> contexts;
        view->getContexts(contexts);
        // A view may list the same context more than once; without this list its range would be
        // removed twice in one undo step.
        std::vector<MContext*> seen;
        for (MContext* context : contexts)
        {
            if (!context || !context->getContentNode()) continue;
            if (std::find(seen.begin(), seen.end(), context) != seen.end()) continue;
            seen.push_back(context);
            MEditMethods* methods = context->getEditMethods();
            if (methods && methods->deleteOverlaps())
                macro->add(new MRemoveRangePostCommand(context, areaStart, areaLength));
        }
    }
    return macro;
}

int32 PTrackViewList::repeatTransfer(MTransferMatrix* matrix, int32 count, int32 flags, int32 sharing,
                                     bool clearFirst, const char16* name)
{
    // Returns 1 when the macro received any command and 0 otherwise. The matrix stays with the
    // caller, who releases it after the call.
    MRoot* root = trackList ? trackList->getRoot() : nullptr;
    if (!matrix || !root || count < 1) return 0;
    MTransferMatrix linear, musical;
    // The two parts are stepped separately: linear content by seconds, musical content by ticks
    // that are converted for every copy. With a changing tempo, equal steps in ticks are not equal
    // steps in seconds, so one common step would push musical copies off the beat.
    matrix->splitByDomain(linear, musical);
    const MRange& bounds = matrix->getLinearRange();
    const double step = bounds.getLength();
    double musicalStep = matrix->getMusicalRange().getLength();
    // Purely musical content has its step rounded to the grid: 500 ticks become 480, and 40 ticks,
    // which would round to 0, become 120. Once linear tracks are present the musical length is
    // used unrounded, so that it is not altered against the linear step beside it.
    if (linear.countTracks() == 0)
        // At least one sixteenth: a shorter range would round to no step and
        // stack every copy on the original.
        musicalStep = std::max(kRepeatTickGrid, std::round(musicalStep / kRepeatTickGrid) * kRepeatTickGrid);
    flags |= kTransferKeepAsIs | kTransferRepeat;

    auto* macro = new MMacroCommand;
    auto* range = dynamic_cast<PRangeSelection*>(peekSelection());
    if (clearFirst)
    {
        // The removals go into the macro ahead of the copies, since a removal running after them
        // would delete what was just placed. The placement is told to leave out its own overlap
        // clean-up because the destination is dealt with here.
        flags |= kTransferNoOverlapCleanUp;
        if (MMacroCommand* clearing = clearDestination(step, 0, count))
        {
            // Adding hands the clearing over to the outer macro; an empty one is released instead,
            // so that it does not make the outer macro count as filled.
            if (clearing->isEmpty())
                clearing->releaseRef();
            else
                macro->add(clearing);
        }
    }
    MContext* first = repeatFirstContext(*this);
    // Counting starts at 1 because copy 0 would be the original. Positions are computed from the
    // start each time instead of being added up, so rounding errors do not grow with the count.
    for (int32 i = 1; i <= count; ++i)
    {
        if (linear.countTracks() > 0 || linear.getTransferEvents().count() > 0)
            pasteTransfer(&linear, bounds.getStart() + i * step, macro, 0, flags, sharing, nullptr, nullptr);
        if (musical.countTracks() > 0)
        {
            const double ticks = matrix->getMusicalRange().getStart() + i * musicalStep;
            // Without any context ticks cannot be converted, and the copy falls back to the step
            // in seconds.
            const double at = first ? first->ppqToSeconds(ticks) : bounds.getStart() + i * step;
            pasteTransfer(&musical, at, macro, 0, flags, sharing, nullptr, nullptr);
        }
    }
    // The range selection moves on to cover the copies: a range from 4 to 6 repeated 3 times
    // becomes 6 to 12, so a further repeat continues behind them. The check for an empty macro
    // keeps a mere selection change from becoming an undo step of its own.
    if (clearFirst && range && !macro->isEmpty())
        if (PRangeSelectionMoveCommand* move = PRangeSelectionMoveCommand::createMove(
                root, range, bounds.getEnd(), bounds.getEnd() + count * step))
            macro->add(move);
    const bool placed = !macro->isEmpty();
    MMacroCommand::executeIfNotEmpty(macro, repeatTitle(name ? name : u"Repeat"), root);
    macro->releaseRef();
    return placed ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Range and object repeats

int32 PTrackViewList::repeatRange(bool canInterpret)
{
    // The state is checked before canInterpret is answered, so the command is offered just for a
    // selection that is not empty, and the number dialog does not open while the command is merely
    // being tested.
    GSelection* selection = peekSelection();
    if (!selection || selection->isEmpty()) return -1;
    if (canInterpret) return 1;
    const int32 count =
        MMidiEditFunctions::askNumber(repeatTitle(u"Repeat Range"), repeatTitle(u"Count"), 1, 1, 100);
    // An answer outside 1 to 100 ends the command before a transfer is created, so there is
    // nothing to release.
    if (count < 1 || count > 100) return -1;
    MTransferMatrix* matrix = createTransferFromRange(selection, 0, false);
    if (!matrix) return -1;
    const int32 placed = repeatTransfer(matrix, count, 0, 2, true, u"Repeat");
    matrix->releaseRef();
    return placed > 0 ? 1 : -1;
}

// A repeat with a count fixed at 1 and no dialog. Unlike repeatRange it reports 1 even when
// repeatTransfer placed nothing.
int32 PTrackViewList::duplicateRange(bool canInterpret)
{
    GSelection* selection = peekSelection();
    if (!selection || selection->isEmpty()) return -1;
    if (canInterpret) return 1;
    MTransferMatrix* matrix = createTransferFromRange(selection, 0, false);
    if (!matrix) return -1;
    repeatTransfer(matrix, 1, 0, 2, true, u"Duplicate");
    matrix->releaseRef();
    return 1;
}

// The object selection emptied quietly: the copies are selected instead.
void PTrackViewList::clearSelectionForCopies(GSelection* selection)
{
    if (!selection || selection->isEmpty()) return;
    // Notification is switched off before the change begins, and the removal stays between
    // selectionWillChange and selectionFinished. Callers must have built their transfer by now,
    // since it is made from the selected objects.
    selection->setNotify(false);
    selectionWillChange(selection);
    selection->removeAll();
    selectionFinished();
}

int32 PTrackViewList::repeatObjects(GAction* action, bool canInterpret)
{
    GSelection* selection = peekSelection();
    if (!selection || selection->isEmpty()) return -1;
    if (canInterpret) return 1;
    // The count stays 64 bits wide until it has been compared with the maximum, so a huge value
    // cannot wrap into a valid one when it is cast to int32. Zero or a negative value leads to the
    // dialog.
    int64 count = action->getInt("RepeatCount");
    // The dialog's largest count bounds the counts actions bring, too.
    if (count > PParamDialog::kMaxRepeatCount) return -1;
    if (count >= 1)
    {
        gRepeatCountMemory = static_cast<int32>(count);
        gSharedCopiesMemory = action->getInt("SharedCopies") >= 1;
    }
    else
    {
        // The dialog works on local copies, so a cancelled or invalid answer leaves the remembered
        // values as they were.
        int32 asked = gRepeatCountMemory;
        bool shared = gSharedCopiesMemory;
        if (!PParamDialog::askRepeatEvents(asked, shared) || asked < 1) return -1;
        gRepeatCountMemory = asked;
        gSharedCopiesMemory = shared;
    }
    MTransferMatrix* matrix = createTransferFromObjects(selection, 1, false);
    if (!matrix) return -1;
    clearSelectionForCopies(selection);
    // The bounds are copied by value because they are needed for scrolling after the copies are
    // placed. With bounds from 6 to 8 and 3 repeats the view scrolls past 14, the end of the last
    // copy.
    const MRange bounds = matrix->getLinearRange();
    if (repeatTransfer(matrix, gRepeatCountMemory, kTransferSelect, gSharedCopiesMemory ? 1 : 0, false,
                       u"Repeat") == 1)
        scrollPastTime(bounds.getEnd() + gRepeatCountMemory * bounds.getLength());
    matrix->releaseRef();
    return 1;
}

int32 PTrackViewList::duplicateObjects(bool canInterpret)
{
    GSelection* selection = peekSelection();
    if (!selection || selection->isEmpty()) return -1;
    if (canInterpret) return 1;
    MTransferMatrix* matrix = createTransferFromObjects(selection, 2, false);
    if (!matrix) return -1;
    // The kind is read before the selection is emptied, as it decides below whether the copies get
    // selected and whether a change is sent at the end.
    const bool objects = selection->getSelectionKind() == GSelection::kObjectSelection;
    clearSelectionForCopies(selection);
    int32 flags = kTransferKeepAsIs;
    // In shuffle mode the placement receives an additional flag. A snapper of another class, or
    // none at all, fails the cast and leaves the flags alone.
    if (auto* snapper = dynamic_cast<PSnapper*>(getSnapper());
        snapper && snapper->getMode() == PSnapper::kShuffle)
        flags |= kTransferShuffle;
    if (objects) flags |= kTransferSelect;
    const MRange bounds = matrix->getLinearRange();
    if (repeatTransfer(matrix, 1, flags, 2, false, u"Repeat") == 1)
        scrollPastTime(bounds.getEnd() + bounds.getLength());
    matrix->releaseRef();
    TransportDevice* device = TransportDevice::getInstance();
    if (objects && device && device->isEditModeOn()) selection->changed(1);
    return 1;
}

// ---------------------------------------------------------------------------
// Fill Loop

int32 PTrackViewList::fillLoop(bool canInterpret)
{
    GSelection* selection = peekSelection();
    MRoot* root = trackList ? trackList->getRoot() : nullptr;
    double left = 0.0, right = 0.0;
    // Needs locators in ascending order; an empty or reversed loop is refused. Later results
    // differ: 0 when the selection yields no transfer or no tracks, 1 once the fill has been
    // carried out.
    if (countSubViews() == 0 || !root || !selection || !TransportDevice::currentLocators(left, right) ||
        !(left < right))
        return -1;
    if (canInterpret) return selection->isEmpty() ? -1 : 1;
    MTransferMatrix* matrix = selection->isA("PRangeSelection")
                                  ? createTransferFromRange(selection, 0, false)
                                  : createTransferFromObjects(selection, 2, false);
    if (!matrix) return 0;
    if (matrix->countTracks() == 0)
    {
        matrix->releaseRef();
        return 0;
    }
    auto* macro = new MMacroCommand;
    // The loop is cleared on the row of every transfer track with events.
    std::vector<MContext*> cleared;
    for (int32 i = 0; i < matrix->getTracks().count(); ++i)
    {
        auto* transferTrack = dynamic_cast<MTransferTrack*>(matrix->getTracks().at(i));
        if (!transferTrack || transferTrack->countEvents() == 0) continue;
        PTrackView* view = getTrackViewAt(transferTrack->getRow());
        MContext* context = view ? view->getFirstContext() : nullptr;
        MTrackEvent* track = view ? getTrackOf(view) : nullptr;
        if (!context || (track && track->isLocked())) continue;
        // Several transfer tracks can lead to the same context, which is then cleared once. Locked
        // tracks are left untouched, and the removals precede the copies in the macro.
        if (std::find(cleared.begin(), cleared.end(), context) != cleared.end()) continue;
        cleared.push_back(context);
        macro->add(new MRemoveRangePostCommand(context, left, right - left));
    }
    const double length = matrix->getLinearRange().getLength();
    const double start = matrix->getLinearRange().getStart();
    MContext* first = repeatFirstContext(*this);
    // With a loop from 0 to 10 and a length of 4, copies land at 0, 4 and 8. The third would end
    // at 12, so the matrix is cut to its first 2 seconds. Cutting changes the matrix itself, which
    // is fine because length keeps the old value: t becomes 12 and the loop ends.
    for (double t = left; t < right;)
    {
        // The last copy ends at the right locator.
        if (t + length > right) matrix->setLinearRange(start, start + (right - t), first);
        pasteTransfer(matrix, t, macro, 0, kTransferKeepAsIs, 2, nullptr, nullptr);
        // Events without length give bounds of no length: one copy only.
        if (!(length > 0.0)) break;
        t += length;
    }
    MMacroCommand::executeIfNotEmpty(macro, repeatTitle(u"Fill Loop"), root);
    macro->releaseRef();
    matrix->releaseRef();
    return 1;
}

// ---------------------------------------------------------------------------
// Moving or duplicating a range by dragging

int32 PTrackViewList::moveRange(GAction* action, bool canInterpret)
{
    // A drag is not offered when the command is merely tested; it is carried out directly with its
    // two points.
    if (canInterpret) return -1;
    auto* range = dynamic_cast<PRangeSelection*>(peekSelection());
    CmObject* originObject = action->getObject("Origin");
    CmObject* destinationObject = action->getObject("Destination");
    MRoot* root = trackList ? trackList->getRoot() : nullptr;
    if (!range || range->isEmpty() || !root || !originObject || !originObject->isA("UPoint") ||
        !destinationObject || !destinationObject->isA("UPoint"))
        return -1;
    // The points are copied because the parameters that hold them are removed from the action
    // right afterwards.
    const UPoint from = *static_cast<UPoint*>(originObject);
    const UPoint to = *static_cast<UPoint*>(destinationObject);
    // A repeat of the action must not move again by the same points.
    action->removeParameter("Origin");
    action->removeParameter("Destination");
    const std::string name(action->getName().text8() ? action->getName().text8() : "");
    const bool move = name == "Move";

    double start = range->getStart().seconds(), end = range->getEnd().seconds();
    if (end < start) std::swap(start, end);
    // The target row is limited to one past the last entry: with 5 rows, a drop far below counts
    // as row 5, and a drag begun on row 3 gives an offset of 2.
    const int32 rowOffset = std::min(rowIndexAt(to.y), getEntryCount()) - rowIndexAt(from.y);
    PTimeScale* scale = getTimeScale();
    // The pixel is read in the domain of the time scale and turned into seconds before snapping,
    // since all offsets below are in seconds.
    TTime destinationTime(scale ? scale->getDomain() : TTimeDomain::secondsDomain, 0.0);
    pixelToTime(to.x, destinationTime);
    TTime snapped(TTimeDomain::secondsDomain, destinationTime.seconds());
    if (isSnapOn()) snapTime(snapped, to.y, nullptr, 0);
    // Measured from the start of the range, not from the point where it was grabbed: a range from
    // 4 to 6 dropped at 9 gets an offset of 5, so its start lands on the snapped position.
    const double timeOffset = snapped.seconds() - start;

    MTransferMatrix* matrix = createTransferFromRange(range, move ? 1 : 0, true);
    if (!matrix) return -1;
    // The parameters whose automation each row's transfer carries, by the
    // rows they come from.
    std::map<int32, std::vector<int32>> carriedLanes;
    // Has to run before the rows are renumbered below, because setRow would replace the source
    // rows that serve as keys here.
    for (int32 i = 0; i < matrix->countTracks(); ++i)
        if (auto* track = dynamic_cast<MTransferTrack*>(matrix->getTracks().at(i)))
            for (auto* link = static_cast<CmILink*>(track->getAutoTracks().at(0)); link;
                 link = link->getNext())
                carriedLanes[track->getRow()].push_back(
                    static_cast<MTransferAutoTrack*>(link)->getParameterTag());
    // The placement takes a row offset of 0 or more; a move upwards renumbers
    // the transfer's rows instead.
    if (rowOffset < 0)
        for (int32 i = 0; i < matrix->countTracks(); ++i)
            if (auto* track = dynamic_cast<MTransferTrack*>(matrix->getTracks().at(i)))
                track->setRow(std::max(0, track->getRow() + rowOffset));
    const double boundsStart = matrix->getLinearRange().getStart();
    const double boundsEnd = matrix->getLinearRange().getEnd();
    // The copies are collected in a macro of their own before any removal is built. When the
    // placement fails, nothing has been executed and the project is unchanged.
    auto* placement = new MMacroCommand;
    if (!pasteTransfer(matrix, boundsStart + timeOffset, placement, std::max(0, rowOffset),
                       kTransferKeepAsIs | kTransferNoOverlapCleanUp, 2, nullptr, nullptr))
    {
        placement->releaseRef();
        matrix->releaseRef();
        return -1;
    }
    matrix->releaseRef();

    // The order inside the macro matters: clear the source, clear the destination, place the
    // copies, then move the selection. Clearing after the placement would remove the copies where
    // source and destination overlap.
    auto* macro = new MMacroCommand;
    if (move)
    {
        // The source rows are cleared first; an automation row moved by less
        // than the range keeps what the moved copy covers again. The hidden
        // lanes of a moved track go the same way when automation follows the
        // events (the placement took them along), so that they are moved, not
        // copied.
        auto* removal = new MMacroCommand;
        const bool lanesFollow = MEditMethods::isAutomationFollowingEvents();
        // True when a lane has a selected row of its own. That row's pass already clears the lane,
        // so the pass of its parent track must leave it out.
        auto selectedRowShows = [&](MTrackEvent* lane)
        {
            for (int32 row = std::max(0, range->getFirstRow()); row <= range->getLastRow(); ++row)
                if (PTrackView* shown = getTrackViewAt(row);
                    shown && range->isRowSelected(row) && getTrackOf(shown) == lane)
                    return true;
            return false;
        };
        for (int32 row = std::max(0, range->getFirstRow()); row <= range->getLastRow(); ++row)
        {
            if (!range->isRowSelected(row)) continue;
            PTrackView* view = getTrackViewAt(row);
            MTrackEvent* track = view ? getTrackOf(view) : nullptr;
            if (!track || track->isLocked()) continue;
            const bool automation = track->isA("MAutomationTrackEvent");
            double clearStart = start, clearLength = end - start;
            int32 fill = -1;
            // The row landing here comes from row - rowOffset. With rows 2 and 3 selected and
            // moved down by one, row 3 receives row 2 and keeps what the copy covers, while row 2
            // receives nothing from the selection and is cleared entirely. Event rows skip this
            // and lose the full range.
            if (automation &&
                !repeatAutomationClear(start, end, timeOffset, range->isRowSelected(row - rowOffset),
                                       clearStart, clearLength, fill))
                continue;
            std::vector<MContext*> contexts;
            view->getContexts(contexts);
            std::vector<MContext*> seen;
            for (MContext* context : contexts)
            {
                if (!context || !context->getContentNode()) continue;
                if (std::find(seen.begin(), seen.end(), context) != seen.end()) continue;
                seen.push_back(context);
                removal->add(new MRemoveRangePostCommand(context, clearStart, clearLength, fill));
            }
            MAutomationNode* lanes = track->getAutomationNode();
            const auto carried = carriedLanes.find(row);
            // Hidden lanes are cleared just when the transfer carried automation from this row.
            // Otherwise nothing was placed for them elsewhere, and clearing them would lose their
            // points.
            if (automation || !lanesFollow || !lanes || seen.empty() || carried == carriedLanes.end())
                continue;
            // A lane receives a copy again where the row whose content lands
            // here carried the same parameter.
            const auto landing = carriedLanes.find(row - rowOffset);
            for (int32 i = 0, n = lanes->countTrackEvents(); i < n; ++i)
            {
                MAutomationTrackEvent* lane = lanes->trackEventAt(i);
                if (!lane || !lane->hasPoints() || lane->isLocked() || selectedRowShows(lane)) continue;
                const int32 tag = lane->getParameterTag();
                const bool receives =
                    range->isRowSelected(row - rowOffset) && landing != carriedLanes.end() &&
                    std::find(landing->second.begin(), landing->second.end(), tag) != landing->second.end();
                double laneStart = 0.0, laneLength = 0.0;
                int32 laneFill = 1;
                if (!repeatAutomationClear(start, end, timeOffset, receives, laneStart, laneLength, laneFill))
                    continue;
                // The lane has no context in the view's list, so one is derived from the track's
                // first context. The local reference is dropped once the command has been given
                // it.
                auto* laneContext = new MContext(*seen.front(), lane);
                removal->add(new MRemoveRangePostCommand(laneContext, laneStart, laneLength, laneFill));
                laneContext->releaseRef();
            }
        }
        if (removal->isEmpty())
            removal->releaseRef();
        else
            macro->add(removal);
    }
    // Passing a count of 0 clears a single range length at the destination, on the shifted rows.
    if (MMacroCommand* clearing = clearDestination(timeOffset, rowOffset, 0))
    {
        if (clearing->isEmpty())
            clearing->releaseRef();
        else
            macro->add(clearing);
    }
    macro->add(placement);
    if (auto* moveCommand = PRangeSelectionMoveCommand::createMove(root, range, boundsStart + timeOffset,
                                                                   boundsEnd + timeOffset))
    {
        // createMove is given times alone, so the row shift is applied to the range it will set.
        // Without this the selection would stay on the source rows while the content sits on
        // others.
        if (PRangeSelection* applied = moveCommand->getRangeToApply())
        {
            applied->setFirstRow(range->getFirstRow() + rowOffset);
            applied->setLastRow(range->getLastRow() + rowOffset);
        }
        macro->add(moveCommand);
    }
    MMacroCommand::executeIfNotEmpty(macro, repeatTitle(move ? u"Move Range" : u"Duplicate Range"), root);
    macro->releaseRef();
    return 1;
}
