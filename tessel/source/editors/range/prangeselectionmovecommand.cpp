/*
 * Builds the undo step for a moved range from two clones of the live selection, and replays it by
 * copying one of them into the selection of the view that shows the owner event. That view is
 * searched for again at each execution and never stored, so no pointer to a closed view is kept.
 * The state lives in the order of the two ranges, which each execution reverses, so executions
 * have to alternate strictly between do and undo.
 */
#include "editors/range/prangeselectionmovecommand.h"

#include "editors/range/prangeselection.h"
#include "editors/timeview/mtimeview.h"
#include "gui/editing/geditcontroller.h"
#include "gui/editing/geditunitcontroller.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "transport/time/ttime.h"

#include <utility>
#include <vector>

CM_IMPLEMENT_CLASS(PRangeSelectionMoveCommand, MCommand, 0);

namespace
{

bool rangeMoveViewShows(MTimeView* view, MEvent* ownerEvent)
{
    std::vector<MContext*> contexts;
    view->getContexts(contexts);
    for (MContext* context : contexts)
        if (context && context->getOwner() == ownerEvent) return true;
    return false;
}

} // namespace

PRangeSelectionMoveCommand::PRangeSelectionMoveCommand(MEvent* ownerEvent, PRangeSelection* previousRange,
                                                       PRangeSelection* newRange)
    : ownerEvent(ownerEvent), rangeToApply(newRange), otherRange(previousRange)
{
}

PRangeSelectionMoveCommand::PRangeSelectionMoveCommand(const PRangeSelectionMoveCommand& other)
    : MCommand(other), ownerEvent(other.ownerEvent), rangeToApply(other.rangeToApply),
      otherRange(other.otherRange)
{
    // The destructor of each command releases both ranges, so the copy needs references of its
    // own.
    if (rangeToApply) rangeToApply->retain();
    if (otherRange) otherRange->retain();
}

PRangeSelectionMoveCommand::~PRangeSelectionMoveCommand()
{
    if (rangeToApply) rangeToApply->releaseRef();
    if (otherRange) otherRange->releaseRef();
}

PRangeSelectionMoveCommand* PRangeSelectionMoveCommand::createMove(MEvent* ownerEvent, GSelection* range,
                                                                   double start, double end)
{
    if (!range || !range->isA("PRangeSelection")) return nullptr;
    auto* current = static_cast<PRangeSelection*>(range);
    // Clones keep the recorded states apart from the live selection, which goes on changing after
    // the command is made.
    auto* before = static_cast<PRangeSelection*>(current->clone());
    auto* moved = static_cast<PRangeSelection*>(current->clone());
    moved->setRange(TTime(TTimeDomain::secondsDomain, start), TTime(TTimeDomain::secondsDomain, end));
    return new PRangeSelectionMoveCommand(ownerEvent, before, moved);
}

MTimeView* PRangeSelectionMoveCommand::findViewShowing(MEvent* ownerEvent)
{
    if (!ownerEvent) return nullptr;
    UWindow* window = UDesktop::findWindowForModel("UWindow", ownerEvent);
    CmObject* controller = window ? window->getController() : nullptr;
    if (!controller || !controller->isA("GEditController")) return nullptr;
    auto* editor = static_cast<GEditController*>(controller);
    for (int32 u = 0; u < editor->countUnits(); ++u)
    {
        GEditUnitController* unit = editor->getUnitAt(u);
        if (!unit) continue;
        for (int32 v = 0; v < unit->countViewers(); ++v)
        {
            GViewer* viewer = unit->viewerAt(v);
            if (!viewer || !viewer->isA("MTimeView")) continue;
            auto* view = static_cast<MTimeView*>(viewer);
            if (rangeMoveViewShows(view, ownerEvent)) return view;
        }
    }
    return nullptr;
}

void PRangeSelectionMoveCommand::doIt()
{
    if (MTimeView* view = findViewShowing(ownerEvent))
    {
        GSelection* selection = view->getSelection();
        if (rangeToApply && selection && selection->isA("PRangeSelection"))
        {
            // The two view calls bracket the copy: the first has to run while the selection still
            // holds its old content.
            view->selectionWillChange(selection);
            static_cast<PRangeSelection*>(selection)->copyFrom(*rangeToApply);
            view->selectionChanged(selection);
        }
    }
    // Stands outside the view check on purpose. With 1 to 2 s before and 3 to 4 s after the move,
    // runs apply 3 to 4, then 1 to 2, then 3 to 4; a run without a view still uses up its turn.
    std::swap(rangeToApply, otherRange);
}
