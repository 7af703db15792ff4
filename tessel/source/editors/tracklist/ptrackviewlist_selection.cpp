// The event area's selection: its kind, the track selection that follows it
// and the selection commands of the area itself.

#include "base/containers/cmcontainer.h"
#include "editors/range/prangeselection.h"
#include "editors/tracklist/ptracklistselection.h"
#include "editors/tracklist/ptrackview.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/controller/ucontroller.h"
#include "gui/tools/gtool.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "model/project/ptracklist.h"
#include "model/root/mroot.h"

#include <vector>

namespace
{
bool gTrackViewListColorsChanged = true;

// The track view and its context whose node holds the event.
MContext* ownContextOf(const std::vector<PTrackView*>& views, MEvent* event, PTrackView*& owner)
{
    MDataNode* node = event ? event->getParentNode() : nullptr;
    if (!node) return nullptr;
    for (PTrackView* view : views)
    {
        std::vector<MContext*> contexts;
        view->getContexts(contexts);
        for (MContext* context : contexts)
            if (context && context->getContentNode() == node)
            {
                owner = view;
                return context;
            }
    }
    return nullptr;
}
} // namespace

GSelection* PTrackViewList::createSelection()
{
    GTool* current = getTool();
    if (current && (current->getSelectionKinds() & GSelection::kRangeSelection) != 0)
        return MTimeView::createSelection();
    return new PTrackListSelection(this, trackList);
}

void PTrackViewList::followSelectionNotice(CmObject* sender, int32 code)
{
    if (!sender || !trackList || !PEventEditPreferences::isTrackFollowingEventSelection()) return;
    MRoot* root = trackList->getRoot();
    const bool fromSelection = sender == peekSelection();
    const bool fromRoot = root && sender == static_cast<CmObject*>(root);
    if (!fromSelection && !fromRoot) return;
    // A drag in progress changes the root at every step, and so may each
    // step of a user action (a press, a macro); the catch-up waits for the
    // end, which the selection's own notice brings.
    if (fromRoot &&
        ((root->getRootState() & MRoot::kRootBulkEdit) || UController::instance().isActionInProgress()))
        return;
    if (!synchronizer) synchronizer = new PTrackSelectionSynchronizer(trackList, this);
    synchronizer->update(sender, code);
}

void PTrackViewList::releaseSynchronizer()
{
    if (synchronizer) synchronizer->releaseRef();
    synchronizer = nullptr;
}

void PTrackViewList::selectionFinished()
{
    GSelection* selection = peekSelection();
    if (!selection) return;
    selection->setNotify(true);
    if (auto* events = dynamic_cast<MEventSelection*>(selection))
    {
        for (PTrackView* view : PTrackListSelection::trackViewsOf(trackList))
            view->showSelection(events);
    }
    else if (auto* range = dynamic_cast<PRangeSelection*>(selection))
        range->invalidateObjects();
}

void PTrackViewList::contextListChanged(const CmContainer& contexts)
{
    std::vector<MEvent*> owners;
    for (PTrackView* view : PTrackListSelection::trackViewsOf(trackList))
    {
        std::vector<MContext*> own;
        view->getContexts(own);
        for (MContext* context : own)
            if (context && context->getOwner()) owners.push_back(context->getOwner());
    }
    bool concerned = false;
    CmIterator* each = contexts.newIterator();
    while (each && !each->done() && !concerned)
    {
        auto* context = dynamic_cast<MContext*>(each->next());
        for (MEvent* owner : owners)
            if (context && context->getOwner() == owner) concerned = true;
    }
    delete each;
    if (!concerned) return;
    invalidate();
    if (auto* events = dynamic_cast<MEventSelection*>(peekSelection())) events->invalidate();
    listFlags |= kContextListChanged;
    setViewerFlag(kSelectionDisplayDirty, true);
}

int32 PTrackViewList::selectEqualVertical(bool canInterpret)
{
    if (canInterpret) return 1;
    GSelection* selection = getSelection();
    if (!selection) return -1;
    CmIterator* each = selection->newIterator();
    auto* first = each && !each->done() ? dynamic_cast<MEvent*>(each->next()) : nullptr;
    delete each;
    if (!first) return -1;
    PTrackView* view = nullptr;
    MContext* context = ownContextOf(PTrackListSelection::trackViewsOf(trackList), first, view);
    if (!context) return -1;
    MAccessor* accessor = view->createAccessor(MAccessor::kRead, context);
    if (!accessor) return -1;
    accessor->seek(first);
    while (MEvent* event = accessor->next())
        selection->add(event);
    selectionChanged(selection);
    accessor->release();
    return 1;
}

void PTrackViewList::markColorsChanged()
{
    gTrackViewListColorsChanged = true;
}

bool PTrackViewList::haveColorsChanged()
{
    return gTrackViewListColorsChanged;
}

void PTrackViewList::clearColorsChanged()
{
    gTrackViewListColorsChanged = false;
}
