/*
 * Turns drags and window changes into project edits and rebuilt child views. Both drop zones
 * reduce a drag to one event through getDraggedEvent and test it on entering and again on
 * dropping, before the tempo track or the global transpose player is changed. The editor holder
 * passes opening and closing to its controller and keeps references to the events involved, while
 * the inspector holder fills itself, first from the inspected track, then from the mixer. Both
 * holders report their destruction to the controller unless it was forgotten before.
 */
#include "app/arrange/parrangeviews.h"

#include "app/arrange/iarrangeviewowner.h"
#include "audio/mixer/qebmixerdevice.h"
#include "base/archive/fattributes.h"
#include "base/components/fcomponentregistry.h"
#include "editors/info/pinspectorinfoview.h"
#include "gui/editing/gselection.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/udragpack.h"
#include "gui/views/uwindow.h"
#include "model/events/mevent.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempoevent.h"
#include "model/tempo/mtempotrackevent.h"
#include "model/tempo/mtransposeplayer.h"
#include "model/transfer/mtransfermatrix.h"

#include <algorithm>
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
    // Only the first item of a drag counts; further items are ignored.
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
    // The tempo read here is dropped; what matters is whether the event has one.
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
    // A tempo track without events gets the dropped tempo at position 0 with function 0.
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
    // The key goes to the global player, so this drop works without asking the controller for a
    // project.
    MTransposePlayer::global()->setRootKey(static_cast<int16>(event->getRootKey()));
    return 2;
}

// ----- Lower-zone editor -----

PEditorView::PEditorView(IArrangeViewOwner* controller, const Veltraxon::Rect& frame)
    : UView(frame), controller(controller)
{
}

PEditorView::~PEditorView()
{
    // The lists hold plain pointers, so their references must be given back by hand; setting an
    // empty list does that.
    setShownEvents({});
    setControllerSelection({});
    if (controller) controller->editorViewGone(this);
}

// The controller's update step must clear the children with removeEditorViews, since this override
// would lead straight back into that step.
void PEditorView::removeAllViews()
{
    showEditor(true, false);
}

bool PEditorView::removed(UView* parent)
{
    // Closing comes first, so the controller's step runs before the base class takes the view out
    // of its parent.
    showEditor(true, false);
    return UView::removed(parent);
}

bool PEditorView::attached(UView* parent)
{
    const bool result = UView::attached(parent);
    // Attached is heard only inside a shown window.
    if (getWindow()) showEditor(false, true);
    return result;
}

void PEditorView::showEditor(bool close, bool holdDrawing)
{
    if (controller)
        controller->updateEditorView(close, holdDrawing);
    else if (close)
    {
        // With no controller the view empties itself. The base class version is named on purpose:
        // the view's own removeAllViews would call showEditor again without end.
        setShownEvents({});
        UView::removeAllViews();
    }
}

MEvent* PEditorView::getShownEvent(int32 index) const
{
    return index >= 0 && index < countShownEvents() ? shownEvents[size_t(index)] : nullptr;
}

// Order does not count: while A and B are shown, B and A answer true, A and C false.
bool PEditorView::showsEvents(const std::vector<MEvent*>& events) const
{
    if (events.size() != shownEvents.size()) return false;
    for (MEvent* event : events)
        if (std::find(shownEvents.begin(), shownEvents.end(), event) == shownEvents.end()) return false;
    return true;
}

// The new references are taken before the old ones are released, so an event in both lists never
// loses its last reference in between. The slot already has its new content when the releases run.
// Null entries are kept but not counted.
void PEditorView::hold(std::vector<MEvent*>& slot, const std::vector<MEvent*>& events)
{
    for (MEvent* event : events)
        if (event) event->addRef();
    std::vector<MEvent*> old;
    old.swap(slot);
    slot = events;
    for (MEvent* event : old)
        if (event) event->release();
}

void PEditorView::setShownEvents(const std::vector<MEvent*>& events)
{
    hold(shownEvents, events);
}

// The returned address stays the same from call to call and is valid as long as the view; only the
// list behind it changes.
const std::vector<MEvent*>* PEditorView::setControllerSelection(const std::vector<MEvent*>& events)
{
    hold(controllerSelection, events);
    return &controllerSelection;
}

// ----- Inspector -----

PTrackInspectorView::PTrackInspectorView(IArrangeViewOwner* controller, const Veltraxon::Rect& frame)
    : UView(frame), controller(controller)
{
}

PTrackInspectorView::~PTrackInspectorView()
{
    if (controller) controller->inspectorViewGone(this);
}

// Here the view clears its own children; the controller has no part in it, unlike in the editor
// holder.
bool PTrackInspectorView::removed(UView* parent)
{
    UView::removeAllViews();
    return UView::removed(parent);
}

bool PTrackInspectorView::attached(UView* parent)
{
    const bool result = UView::attached(parent);
    rebuild();
    return result;
}

FAttributes* PTrackInspectorView::sectionStates()
{
    // One store for the program's run: a track of a class seen before opens
    // the sections it had open, whichever project window shows it.
    static FAttributes* store = new FAttributes;
    return store;
}

// True means a panel now fills the view; on false nothing was left behind and the caller goes on
// to the channel's inspector.
bool PTrackInspectorView::showTrackInspector(MEvent* track)
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    if (!track || !registry) return false;
    if (registry->countViews(track, PInspectorInfoView::kViewCategory) == 0 &&
        !registry->findDescriptionForObject(track, PInspectorInfoView::kViewCategory))
        return false;
    // Children are placed relative to this view, so only the size is used: a frame from (100, 50)
    // to (400, 250) gives the panel (0, 0, 300, 200).
    const URect frame = getFrameRect();
    auto* panel = new PInspectorInfoView(URect(0, 0, frame.getWidth(), frame.getHeight()));
    panel->setAttachment(UView::kAttachAll);
    panel->setStateStore(sectionStates());
    addView(panel);
    panel->setObject(track);
    if (panel->getPanel()) return true;
    // A factory that built nothing (its skin has no template) leaves the
    // channel's inspector to show.
    removeView(panel);
    // Taking the panel out of the view leaves the reference from its creation, which is given back
    // here.
    panel->releaseRef();
    return false;
}

void PTrackInspectorView::rebuild()
{
    // A hidden view returns before anything is removed, so it keeps its old children.
    if (!isVisible()) return;
    // The lock lasts until the method returns, whichever way it leaves, and so covers both the
    // clearing and the refilling.
    UWindowUpdateLock hold(this);
    UView::removeAllViews();
    // With no track selected the call gets null and answers false, which leads on to the mixer's
    // channel.
    if (controller && showTrackInspector(controller->getInspectedTrack())) return;
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    PDeviceNode* channel = mixer ? mixer->getSelectedChannel(0) : nullptr;
    if (!channel) return;
    const URect frame = getFrameRect();
    UView* inspector = UIWizard::instance()->createView("ChannelInspector", channel);
    if (!inspector) return;
    inspector->setFrameRect(URect(0, 0, frame.getWidth(), frame.getHeight()), false);
    inspector->setAttachment(UView::kAttachAll);
    addView(inspector);
}
