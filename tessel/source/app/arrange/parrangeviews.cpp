#include "app/arrange/parrangeviews.h"

#include "app/arrange/iarrangeviewowner.h"
#include "gui/editing/gselection.h"
#include "gui/views/udragpack.h"
#include "model/events/mevent.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempoevent.h"
#include "model/tempo/mtempotrackevent.h"
#include "model/tempo/mtransposeplayer.h"
#include "model/transfer/mtransfermatrix.h"

#include <limits>

namespace
{

// A key read as 16 bits: 65535 (-1) is none.
bool arrangeViewsHasRootKey(MEvent* event)
{
    return event && static_cast<uint16>(event->getRootKey()) != std::numeric_limits<uint16>::max();
}

} // namespace

MEvent* IArrangeViewOwner::getDraggedEvent(UDragPack* drag)
{
    CmObject* item = drag ? drag->at(0) : nullptr;
    if (!item) return nullptr;
    if (item->isA("MEvent")) return static_cast<MEvent*>(item);
    if (item->isA("GSelection"))
    {
        auto* selection = static_cast<GSelection*>(item);
        CmObject* first = selection->isEmpty() ? nullptr : selection->at(0);
        return first && first->isA("MEvent") ? static_cast<MEvent*>(first) : nullptr;
    }
    if (item->isA("MTransferMatrix"))
    {
        MTransferTrack* track = static_cast<MTransferMatrix*>(item)->findTrackByClass(nullptr);
        return track ? track->getFirstEvent() : nullptr;
    }
    return nullptr;
}

// ----- Tempo drop zone -----

PTempoDropView::PTempoDropView(IArrangeViewOwner* controller, const Veltraxon::Rect& frame)
    : UView(frame), controller(controller)
{
}

bool PTempoDropView::onDragEnter(const Veltraxon::Point& /*where*/, UDragPack* drag)
{
    double tempo = 0.0;
    MEvent* event = IArrangeViewOwner::getDraggedEvent(drag);
    return event && event->getOriginalTempo(&tempo);
}

int32 PTempoDropView::onDrop(const Veltraxon::Point& /*where*/, UDragPack* drag)
{
    double tempo = 0.0;
    MEvent* event = IArrangeViewOwner::getDraggedEvent(drag);
    if (!event || !event->getOriginalTempo(&tempo)) return 0;
    MRoot* root = controller ? controller->getRoot() : nullptr;
    MTempoTrackEvent* track = root ? root->getTempoTrackEvent() : nullptr;
    if (!track) return 0;
    // The project's tempo is its first tempo event's; changing it there keeps
    // the event's function and makes the drop one undo step.
    double position = 0.0;
    int32 function = 0;
    if (MTempoEvent* first = track->eventAt(0))
    {
        position = first->getStart();
        function = first->getFunction();
    }
    track->setTempoAt(position, static_cast<float>(tempo), function);
    return 2;
}

// ----- Root-key drop zone -----

PRootKeyDropView::PRootKeyDropView(IArrangeViewOwner* controller, const Veltraxon::Rect& frame)
    : UView(frame), controller(controller)
{
}

bool PRootKeyDropView::onDragEnter(const Veltraxon::Point& /*where*/, UDragPack* drag)
{
    return arrangeViewsHasRootKey(IArrangeViewOwner::getDraggedEvent(drag));
}

int32 PRootKeyDropView::onDrop(const Veltraxon::Point& /*where*/, UDragPack* drag)
{
    MEvent* event = IArrangeViewOwner::getDraggedEvent(drag);
    if (!arrangeViewsHasRootKey(event)) return 0;
    MTransposePlayer::global()->setRootKey(static_cast<int16>(event->getRootKey()));
    return 2;
}

// ----- Holders -----

PEditorView::PEditorView(IArrangeViewOwner* controller, const Veltraxon::Rect& frame)
    : UView(frame), controller(controller)
{
}

PEditorView::~PEditorView()
{
    if (controller) controller->editorViewGone(this);
}

void PEditorView::removeAllViews()
{
    if (controller) controller->updateEditorView(true, false);
}

PTrackInspectorView::PTrackInspectorView(IArrangeViewOwner* controller, const Veltraxon::Rect& frame)
    : UView(frame), controller(controller)
{
}

PTrackInspectorView::~PTrackInspectorView()
{
    if (controller) controller->inspectorViewGone(this);
}
