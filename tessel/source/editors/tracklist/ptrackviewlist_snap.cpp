// The event area's snapping across rows, its tool, the drag label's lane
// and the tempo track's changes.

#include "base/containers/cmlinkedlist.h"
#include "base/notify/fdependencies.h"
#include "base/strings/vstring.h"
#include "editors/range/prangeselecttool.h"
#include "editors/timescale/ptimesnapper.h"
#include "editors/tracklist/ptrackview.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gselection.h"
#include "gui/views/udragpack.h"
#include "gui/views/uscale.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"

#include <vector>

bool PTrackViewList::snapTime(TTime& time, int32 y, CmObject* object, int32 mode)
{
    if (getSnapMode() == PSnapper::kShuffle && isSnapOn()) return groupSnapTime(time, y, object);
    return MTimeView::snapTime(time, y, object, mode);
}

bool PTrackViewList::groupSnapTime(TTime& time, int32 y, CmObject* object)
{
    auto* pack = dynamic_cast<UDragPack*>(object);
    GSelection* selection = getSelection();
    UScale* rows = getValueScale();
    if (!pack || !selection || selection->getSelectionKind() != GSelection::kObjectSelection || !rows)
        return false;
    // The dragged events come from the row the drag started in and land in
    // the row under y; a row above the first is the first.
    int32 source = -1, under = -1;
    rows->getIndex(pack->getStartPoint().y, source);
    rows->getIndex(y, under);
    if (source < 0) return false;
    const int32 offset = std::max(under - source, -source);
    PTrackView* sourceView = getTrackViewAt(source);
    PTrackView* target = offset != 0 ? getTrackViewAt(source + offset) : sourceView;
    if (!sourceView || !target) return false;
    MContext* targetContext = target->getFirstContext();
    if (!targetContext) return false;
    std::vector<MContext*> contexts;
    sourceView->getContexts(contexts);
    if (offset != 0)
        for (MContext* context : contexts)
            if (!context || !(context->getDomain() == targetContext->getDomain())) return false;
    CmLinkedList events;
    CmIterator* walk = selection->newSelectionIterator();
    while (CmObject* selected = walk ? walk->next() : nullptr)
        if (auto* event = dynamic_cast<MEvent*>(selected))
            for (MContext* context : contexts)
                if (context && context->getContentNode() &&
                    context->getContentNode() == event->getParentNode())
                {
                    events.add(event);
                    break;
                }
    delete walk;
    if (events.count() == 0) return false;
    // Packed among the target's events; a modifier held lets it land where
    // it is.
    const bool snap = UController::instance().getModifiers() == 0;
    const double local =
        targetContext->snapTimeToEvents(targetContext->toLocalTime(time.seconds()), events, snap);
    events.removeAll();
    time.setTime(TTime(TTimeDomain::secondsDomain, targetContext->toGlobalTime(local)));
    return true;
}

void PTrackViewList::setTool(GTool* tool)
{
    MTimeView::setTool(tool);
    // A range in the event area takes its rows' contents along when dragged.
    if (tool && tool->isA("PRangeSelectTool"))
    {
        auto* range = static_cast<PRangeSelectTool*>(tool);
        range->setToolState(range->getToolState() | PRangeSelectTool::kDragsContents);
    }
}

bool PTrackViewList::getDropLabel(const Veltraxon::Point& where, UDragPack* pack, Veltraxon::String& text)
{
    if (!MTimeView::getDropLabel(where, pack, text) || !pack) return false;
    // Over a row that shows lanes, the lane under the pointer follows.
    PTrackView* view = nullptr;
    if (!hitTrackView(where, &view) || !view || !view->isLaneMode()) return true;
    Veltraxon::String lane;
    if (!view->getLaneText(where.y - getRowFrame(view).top, lane) || lane.isEmpty()) return true;
    Veltraxon::String joined(text);
    joined.toWideString();
    lane.toWideString();
    std::u16string out = joined.text16() ? joined.text16() : u"";
    out += u" / ";
    out += lane.text16() ? lane.text16() : u"";
    text = Veltraxon::String(out.c_str());
    return true;
}

void PTrackViewList::followTempoTrack(MEvent* tempo)
{
    if (tempo == followedTempo) return;
    // Through the registry: the old track may be gone already (a loaded
    // project brings its own).
    if (followedTempo) FDependencies::instance()->removeDependent(followedTempo, this);
    followedTempo = tempo;
    if (followedTempo) followedTempo->addDependent(this);
}

void PTrackViewList::tempoTrackChanged()
{
    GSelection* selection = peekSelection();
    if (selection && selection->isA("PRangeSelection")) setViewerFlag(kSelectionDisplayDirty, true);
    // Only musical content moves on the screen with the tempo.
    for (UView* child : subViews())
    {
        auto* view = dynamic_cast<PTrackView*>(child);
        if (!view) continue;
        std::vector<MContext*> contexts;
        view->getContexts(contexts);
        for (MContext* context : contexts)
            if (context && context->getDomain().isMusical())
            {
                view->invalidate();
                break;
            }
    }
}
