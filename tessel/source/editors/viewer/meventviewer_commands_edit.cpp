// The event viewer's edits that are commands rather than gestures: copy, cut
// and delete of the selected events, their layer order, the edits of a range
// selection and the splits at the cursor or the locators. Each is one
// undoable step under its own title.

#include "editors/viewer/meventviewer.h"

#include "base/actions/gaction.h"
#include "base/notify/fdependencies.h"
#include "base/strings/utranslator.h"
#include "editors/range/prangeselection.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timescale/ptimesnapper.h"
#include "gui/editing/gselection.h"
#include "gui/windows/uclipboard.h"
#include "model/access/maccessor.h"
#include "model/commands/mattributecommands.h"
#include "model/contexts/mcandidatelists.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/editing/meventsorter.h"
#include "model/editing/mtimerangepair.h"
#include "model/events/mevent.h"
#include "model/events/meventfilter.h"
#include "model/nodes/mdatanode.h"
#include "model/transfer/mtransfermatrix.h"
#include "transport/transport/tgtransport.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <cmath>
#include <vector>

// The range commands, in the order of their titles.
enum class MEventViewer::RangeEdit : int32
{
    // The value doubles as the index into kTitles in editRange, so an entry added or moved here
    // needs the same change there: kCrop is 2 and picks "Crop", kSplit is 6 and picks "Split
    // Range".
    kDelete,
    kCut,
    kCrop,
    kInsertSilence,
    kDeleteTime,
    kCutTime,
    kSplit,
};

namespace
{

// Events whose start and end agree this closely stand on one layer; an
// overlap shorter than this is a touch.
constexpr double kCommandLayerTolerance = 0.01;

const char16* editCommandTitle(const char16* text)
{
    return UTranslator::global()->translate(text);
}

// The mode is read only after the class check, because the cast itself checks nothing; a null
// snapper counts as not shuffling. Only the deletes hand this answer to their preparer, while
// layer, range and split commands pass false.
bool commandShuffles(PTimeSnapper* snapper)
{
    return snapper && snapper->isA("PSnapper") &&
           static_cast<PSnapper*>(snapper)->getMode() == PSnapper::kShuffle;
}

// Serves the check pass of copyEvents only; the real copy goes through buildTransferMatrix without
// it.
class CommandCopyableFilter : public MEventFilter
{
public:
    bool accepts(MEvent* event) override { return event && event->isRecordable(); }
};

// Applies the same isRemovable test that deleteEvents repeats for each candidate on the real run.
class CommandDeletableFilter : public MEventFilter
{
public:
    bool accepts(MEvent* event) override { return event && event->isRemovable(); }
};

// The context's edit methods take precedence, and the preparer is asked directly only when there
// is no context or it has no methods. Callers read true as "something will be removed".
bool commandRemove(MCommandPreparer& preparer, MContext* context, MEvent* event)
{
    if (MEditMethods* methods = context ? context->getEditMethods() : nullptr)
        return methods->removeEvent(&preparer, context, event);
    return preparer.prepareRemove(event, context, false, false);
}

// Takes a snapshot in the accessor's order, so callers can walk the events several times after the
// accessor is gone. The pointers are borrowed, and a missing accessor gives an empty list.
std::vector<MEvent*> commandEventsOf(const MEditUnit& unit, MContext* context)
{
    std::vector<MEvent*> events;
    MAccessor* accessor = unit.createAccessor(MAccessor::kRead, context);
    if (!accessor) return events;
    accessor->first();
    while (MEvent* event = accessor->next())
        events.push_back(event);
    accessor->release();
    return events;
}

} // namespace

// ---------------------------------------------------------------------------
// Copy, cut and delete of the selected events

int32 MEventViewer::copyEvents(GAction*, bool checkOnly)
{
    GSelection* selection = getSelection();
    if (!selection) return 0;
    if (checkOnly)
    {
        CommandCopyableFilter copyable;
        // The check pass ends here, before a matrix is built or the clipboard is touched.
        return selectionContains(true, &copyable) ? 1 : 0;
    }
    // Without a matrix the clipboard keeps what it holds.
    MTransferMatrix* matrix = buildTransferMatrix(selection, false, 0);
    if (!matrix) return 0;
    UClipboard* clipboard = UClipboard::getInstance();
    clipboard->clear();
    clipboard->add(matrix);
    // The local reference is given up only once the clipboard has been handed the matrix.
    matrix->release();
    return 1;
}

// Two ways in: an action carrying an "Object" deletes just that event, anything else deletes the
// collected selection. The check pass answers -1 for the first way, without looking at the object,
// and 1 or 0 for the second.
int32 MEventViewer::deleteEvents(GAction* action, bool checkOnly)
{
    MRoot* root = getFirstRoot();
    GSelection* selection = getSelection();
    if (CmObject* object = action ? action->getObject("Object") : nullptr)
    {
        // A deletion by mouse: the one event under it.
        if (checkOnly) return -1;
        if (!object->isA("MEvent")) return 0;
        auto* event = static_cast<MEvent*>(object);
        MContext* context = contextOfEvent(event);
        if (!context || !event->isRemovable()) return 0;
        MCommandPreparer preparer(root, nullptr, commandShuffles(getSnapper()));
        if (!commandRemove(preparer, context, event)) return 0;
        // The event leaves the selection only once its removal has been prepared, so a refused
        // removal leaves the selection as it was.
        if (selection) selection->remove(event);
        preparer.commit(editCommandTitle(u"Delete"));
        return 1;
    }
    if (checkOnly)
    {
        CommandDeletableFilter deletable;
        return selectionContains(true, &deletable) ? 1 : 0;
    }
    MEditCandidateList candidates;
    if (!collectSelection(candidates)) return 0;
    const int32 count = candidates.count();

    // The event after the last candidate takes over the selection, so that
    // repeated deletes walk on. The candidates come in any order, so the one
    // kept is the first that follows and is not deleted itself: a deleted
    // event must not come back selected on undo.
    MEvent* follower = nullptr;
    // An action that reports a mouse manipulation, a call without an action and other kinds of
    // selection get no follower. A cut passes its own action on and so follows the same rule.
    if (action && action->getInt("MouseManipulation") == 0 && selection->isA("MEventSelection"))
    {
        // "Last" means last in the candidate list, not in time. With events A B C D and the
        // candidates listed as C, B, the walk starts behind B, skips C because it is going too,
        // and settles on D.
        MEvent* last = candidates.eventAt(count - 1);
        MContext* context = candidates.contextAt(count - 1);
        const auto deleted = [&candidates, count](MEvent* event)
        {
            // A candidate that cannot be removed survives the command, so it may become the
            // follower.
            if (!event->isRemovable()) return false;
            for (int32 i = 0; i < count; ++i)
                if (candidates.eventAt(i) == event) return true;
            return false;
        };
        // Turns true once the walk has passed the last candidate. If nothing that survives comes
        // after it, the follower stays null and nothing new is selected.
        bool after = false;
        for (MEvent* event : commandEventsOf(*this, context))
        {
            if (event == last)
                after = true;
            else if (after && !deleted(event))
            {
                follower = event;
                break;
            }
        }
    }

    MCommandPreparer preparer(root, nullptr, commandShuffles(getSnapper()));
    bool removed = false;
    // This call and selectionChanged bracket every change to the selection, including the adding
    // of the follower.
    selectionWillChange(selection);
    for (int32 i = 0; i < count; ++i)
    {
        MEvent* event = candidates.eventAt(i);
        // Candidates that cannot be removed stay both in place and selected.
        if (!event->isRemovable()) continue;
        selection->remove(event);
        // The call must stand left of the ||. With removed on the left, short-circuiting would
        // skip every event after the first successful removal.
        removed = commandRemove(preparer, candidates.contextAt(i), event) || removed;
    }
    if (follower) selection->add(follower);
    selectionChanged(selection);
    preparer.commit(editCommandTitle(u"Delete"));
    return removed ? 1 : 0;
}

int32 MEventViewer::cutEvents(GAction* action, bool checkOnly)
{
    // The copy has to succeed before anything is deleted. The check pass asks deleteEvents alone,
    // so whether the events can be copied is found out only on the real run.
    if (!checkOnly && copyEvents(action, false) != 1) return 0;
    return deleteEvents(action, checkOnly);
}

// ---------------------------------------------------------------------------
// Layer order

int32 MEventViewer::arrangeLayer(GAction*, bool toFront, bool checkOnly)
{
    if (!hasViewerFlag(kSortedMode)) return 0;
    GSelection* selection = getSelection();
    const bool any = selection && selection->isA("MEventSelection") && !selection->isEmpty();
    // The check pass looks at the mode and the selection only; a missing context or content node
    // shows up on the real run.
    if (checkOnly) return any ? 1 : 0;
    MContext* context = getFirstContext();
    MDataNode* node = context ? context->getContentNode() : nullptr;
    if (!any || !node) return 0;

    // Only the first context is read, so selected events in other contexts are not moved.
    const std::vector<MEvent*> all = commandEventsOf(*this, context);
    MEventSorterArray sorted;
    // Locked events are never moved, but they remain in the full list and can still be found as
    // the event behind a moved one.
    for (MEvent* event : all)
        if (event->isSelected() && (event->getFlags() & MEvent::kLocked) == 0) sorted.add(event);
    // Of events on the same spot only the last in sort order moves.
    std::vector<MEvent*> moved;
    // Each event is compared with those after it, and both ends must agree. With A at 1.000 to
    // 2.000 and B at 1.004 to 2.003, A finds B and stays while B moves; had B ended at 2.500, both
    // would move.
    for (int32 i = 0, n = sorted.count(); i < n; ++i)
    {
        MEvent* event = sorted.eventAt(i);
        const double start = context->getEventStart(event), end = context->getEventEnd(event);
        bool later = false;
        for (int32 j = i + 1; j < n && !later; ++j)
        {
            MEvent* other = sorted.eventAt(j);
            later = std::abs(context->getEventStart(other) - start) < kCommandLayerTolerance &&
                    std::abs(context->getEventEnd(other) - end) < kCommandLayerTolerance;
        }
        if (!later) moved.push_back(event);
    }
    // Reached with nothing to move when, for instance, every selected event is locked.
    if (moved.empty()) return 0;

    // What lies just behind each event sent back becomes the selection.
    std::vector<MEvent*> behind;
    // This has to be worked out before the commit, because it compares the priorities the commands
    // are about to replace.
    if (!toFront)
        for (MEvent* event : moved)
        {
            const double start = context->getEventStart(event), end = context->getEventEnd(event);
            MEvent* best = nullptr;
            for (MEvent* other : all)
            {
                if (std::find(moved.begin(), moved.end(), other) != moved.end()) continue;
                // An event of equal priority still counts as lying behind.
                if (other->getPriority() > event->getPriority()) continue;
                // For an event from 1.0 to 2.0, a neighbour ending at 1.005 reaches in by only
                // 0.005 and is a touch; one ending at 1.5 overlaps.
                const bool overlaps = context->getEventEnd(other) - start > kCommandLayerTolerance &&
                                      end - context->getEventStart(other) > kCommandLayerTolerance;
                // The highest priority among the overlapping events wins, and on a tie the first
                // one met is kept.
                if (overlaps && (!best || other->getPriority() > best->getPriority())) best = other;
            }
            // One event can lie behind several moved ones but is listed once.
            if (best && std::find(behind.begin(), behind.end(), best) == behind.end()) behind.push_back(best);
        }

    // The moved events keep their order among themselves.
    MCommandPreparer preparer(getFirstRoot(), nullptr, false);
    const int64 next = node->nextZOrder();
    const int32 n = static_cast<int32>(moved.size());
    for (int32 i = 0; i < n; ++i)
    {
        // Both directions give rising values, which keeps the inner order. With next at 5 and
        // three events, the front gets 5, 6, 7 and the back gets -7, -6, -5.
        const int64 z = toFront ? next + i : -(next + (n - 1 - i));
        preparer.addCommand(new MPriorityCommand(moved[size_t(i)], node, static_cast<int32>(z)));
    }
    preparer.commit(editCommandTitle(toFront ? u"To Front" : u"Move to Back"));
    if (!toFront)
    {
        // Notification stays off while the selection is emptied and refilled, and deferred
        // messages are flushed before selectionChanged reports the result. If nothing lay behind
        // the moved events, the selection ends up empty.
        selection->setNotify(false);
        selectionWillChange(selection);
        selection->removeAll();
        for (MEvent* event : behind)
            selection->add(event);
        FDependencies::instance()->flushDeferred();
        selectionChanged(selection);
        selection->setNotify(true);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Range commands

int32 MEventViewer::editRange(RangeEdit edit, bool checkOnly)
{
    GSelection* selection = getSelection();
    if (!selection || !selection->isA("PRangeSelection")) return 0;
    auto* range = static_cast<PRangeSelection*>(selection);
    double start = 0.0, end = 0.0;
    // Written as a negated comparison so that a NaN bound is turned away along with an empty or
    // reversed range.
    if (!range->getRange(start, end) || !(end > start)) return 0;
    const double length = end - start;

    if (edit == RangeEdit::kCut || edit == RangeEdit::kCutTime)
    {
        const int32 copied = copySelection(nullptr, checkOnly);
        // A failed copy stops the cut before any event is touched. The check pass hands back the
        // copy's own answer instead of flattening it to 0.
        if (copied != 1) return checkOnly ? copied : 0;
    }
    MContext* first = getFirstContext();
    const MTimeRangePair silence(start, end, first);
    // One preparer collects the commands of all contexts, which makes the whole edit a single undo
    // step.
    MCommandPreparer preparer(getFirstRoot(), nullptr, false);
    bool firstAnswer = false;
    bool asked = false;
    for (MContext* context : contextList())
    {
        MEditMethods* methods = context->getEditMethods();
        // A skipped context does not count as asked, so the check is answered by the first context
        // that can be edited.
        if (!methods || !isContextEditable(context)) continue;
        MAccessor* accessor = createAccessor(MAccessor::kRead, context);
        if (accessor)
        {
            // Narrows the accessor to the vertical extent of the range, so the edit methods get it
            // already filtered. Without an accessor they are passed null.
            MEventFilter* filter = accessor->getFilter();
            installVerticalRangeFilter(filter, context);
            accessor->setFilter(filter);
        }
        bool answer = false;
        // Most edits take a start and a length: a range from 2.0 to 5.0 is passed as 2.0 and 3.0.
        // Inserting silence takes the time pair built from the first context, the same for each
        // context.
        switch (edit)
        {
        // Cut differs from delete only in the copy made above and in its title.
        case RangeEdit::kDelete:
        case RangeEdit::kCut:
            answer = methods->deleteRange(&preparer, context, start, length, checkOnly, accessor, false);
            break;
        case RangeEdit::kCrop:
            answer = methods->cropRange(&preparer, context, start, length, checkOnly, accessor);
            break;
        case RangeEdit::kInsertSilence:
            answer = methods->insertTime(&preparer, context, silence, checkOnly, false, accessor, 0);
            break;
        case RangeEdit::kDeleteTime:
        case RangeEdit::kCutTime:
            answer = methods->deleteTime(&preparer, context, start, length, checkOnly, false, accessor, 0);
            break;
        case RangeEdit::kSplit:
            answer = methods->splitRange(&preparer, context, start, length, checkOnly, false, accessor);
            break;
        }
        if (!asked) firstAnswer = answer;
        asked = true;
        if (checkOnly) break;
    }
    if (checkOnly) return firstAnswer ? 1 : 0;
    // On the real run the prepared commands decide, not the answers. With none prepared there is
    // no undo step and the range stays as it is.
    if (preparer.isEmpty()) return 0;
    static constexpr const char16* kTitles[] = {u"Delete",      u"Cut",      u"Crop",       u"Insert Silence",
                                                u"Delete Time", u"Cut Time", u"Split Range"};
    preparer.commit(editCommandTitle(kTitles[static_cast<int32>(edit)]));
    // The deleted stretch collapses to its start, so 2.0 to 5.0 becomes 2.0 to 2.0. The other
    // edits leave the range alone.
    if (edit == RangeEdit::kDelete || edit == RangeEdit::kCut)
        range->setRange(range->getStart(), range->getStart());
    return 1;
}

int32 MEventViewer::deleteRange(GAction*, bool checkOnly)
{
    return editRange(RangeEdit::kDelete, checkOnly);
}

int32 MEventViewer::cutRange(GAction*, bool checkOnly)
{
    return editRange(RangeEdit::kCut, checkOnly);
}

int32 MEventViewer::cropRange(GAction*, bool checkOnly)
{
    return editRange(RangeEdit::kCrop, checkOnly);
}

int32 MEventViewer::insertSilence(GAction*, bool checkOnly)
{
    return editRange(RangeEdit::kInsertSilence, checkOnly);
}

int32 MEventViewer::deleteTime(GAction*, bool checkOnly)
{
    return editRange(RangeEdit::kDeleteTime, checkOnly);
}

int32 MEventViewer::cutTime(GAction*, bool checkOnly)
{
    return editRange(RangeEdit::kCutTime, checkOnly);
}

int32 MEventViewer::splitRange(GAction*, bool checkOnly)
{
    return editRange(RangeEdit::kSplit, checkOnly);
}

// ---------------------------------------------------------------------------
// Splitting at the cursor or the locators

int32 MEventViewer::splitAt(double start, double length, const char16* title, bool checkOnly)
{
    const std::vector<MContext*> contexts = contextList();
    if (checkOnly)
    {
        // The check asks about selected events only and passes no preparer. It answers -1 rather
        // than 0 when none can be split, since the real run may still split unselected ones.
        for (MContext* context : contexts)
            if (MEditMethods* methods = context->getEditMethods();
                methods && methods->splitRange(nullptr, context, start, length, true, true, nullptr))
                return 1;
        return -1;
    }
    MCommandPreparer preparer(getFirstRoot(), nullptr, false);
    // The selected events first; without any there, every event.
    for (bool selectedOnly : {true, false})
    {
        // All contexts are visited before the pass is judged, so one selected event split in any
        // of them keeps unselected events whole everywhere.
        for (MContext* context : contexts)
            if (MEditMethods* methods = context->getEditMethods())
                methods->splitRange(&preparer, context, start, length, false, selectedOnly, nullptr);
        if (!preparer.isEmpty()) break;
    }
    if (preparer.isEmpty()) return 0;
    preparer.commit(editCommandTitle(title));
    // A finished split returns 2, while a positive check returns 1.
    return 2;
}

int32 MEventViewer::splitAtCursor(GAction*, bool checkOnly)
{
    PTimeEditController* controller = findTimeEditController();
    // The time edit controller's cursor comes first; the view's own is used only without a
    // controller.
    const double cursor = controller ? controller->getCursorTime().seconds() : getCursor();
    return splitAt(cursor, 0.0, u"Split at Cursor", checkOnly);
}

int32 MEventViewer::splitLoop(GAction*, bool checkOnly)
{
    double left = 0.0, right = 0.0;
    // Equal locators pass and give a length of 0, the same form as a split at the cursor. Locators
    // at 4.0 and 12.0 become start 4.0 and length 8.0.
    if (!TransportDevice::currentLocators(left, right) || left > right) return 0;
    return splitAt(left, right - left, u"Split Loop", checkOnly);
}
