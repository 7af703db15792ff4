/*
 * Serves one track either with its plain view or with that view and an automation lane view
 * stacked in a container, switching between them in createView. buildOverlay moves the existing
 * track view into a new container, layerOverlay decides which child is in front, and dropOverlay
 * takes the track view out again before letting the container go. trackView, overlay and
 * controller each carry one reference of the factory; the track is a bare pointer and has to
 * outlive it.
 */
#include "editors/automation/automationoverlaytrackfactory.h"

#include "editors/automation/moverlaytimeview.h"
#include "editors/automation/pautotrackview.h"
#include "editors/tracklist/ptrackcontroller.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mautomationtrack.h"
#include "model/contexts/mcontext.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/tracks/mtrackevent.h"

CM_IMPLEMENT_ABSTRACT_CLASS(AutomationOverlayTrackFactory, EditUnitFactory, 1);

namespace
{

Veltraxon::IEditUnit* overlayFactoryEditUnit(UView* view)
{
    void* face = nullptr;
    if (!view || view->queryInterface(Veltraxon::IEditUnit::iid, &face) != Veltraxon::kResultOk)
        return nullptr;
    return static_cast<Veltraxon::IEditUnit*>(face);
}

// The lane's own edit context below the track's; the caller's reference.
MEditContext* overlayFactoryLaneContext(MContext* parent, MTrackEvent* lane)
{
    if (parent && parent->isA("MEditContext"))
        return new MEditContext(*static_cast<MEditContext*>(parent), lane);
    return new MEditContext(parent ? parent->getRoot() : nullptr, lane->getChildNode());
}

} // namespace

AutomationOverlayTrackFactory::AutomationOverlayTrackFactory(MTrackEvent* track) : track(track)
{
    // getController hands over a reference: a PTrackController keeps it in the member until the
    // destructor, another kind gives it back at once.
    CmObject* made = track ? track->getController() : nullptr;
    if (made && made->isA("PTrackController"))
        controller = static_cast<PTrackController*>(made);
    else if (made)
        made->releaseRef();
}

AutomationOverlayTrackFactory::AutomationOverlayTrackFactory(const AutomationOverlayTrackFactory& other)
    : EditUnitFactory(other), track(other.track), trackView(other.trackView), overlay(other.overlay),
      controller(other.controller)
{
    if (trackView) trackView->retain();
    if (overlay) overlay->retain();
    if (controller) controller->retain();
}

AutomationOverlayTrackFactory::~AutomationOverlayTrackFactory()
{
    if (controller) controller->releaseRef();
    if (trackView) trackView->releaseRef();
    if (overlay) overlay->releaseRef();
}

bool AutomationOverlayTrackFactory::hasView(int32 index)
{
    if (index != 2 && index != 3) return index == 0;
    MAutomationNode* node = track ? track->getAutomationNode() : nullptr;
    return node && node->appendTrackEvent(true);
}

UView* AutomationOverlayTrackFactory::getView()
{
    UView* view = overlay ? static_cast<UView*>(overlay) : trackView;
    if (view) view->retain();
    return view;
}

void AutomationOverlayTrackFactory::alignAutomation(bool show)
{
    MAutomationNode* node = track ? track->getAutomationNode() : nullptr;
    if (!node) return;
    // Device 0 takes precedence, and its setters run only on a real change; without it, the track
    // found for null is used. For index 2 either path ends with read on and write off, for index 3
    // with both on.
    if (PDeviceNode* device = node->getTrackDevice(0))
    {
        if (!device->isReadEnabled()) device->setReadEnable(true, false);
        if (device->isWriteEnabled() != show) device->setWriteEnable(show, false);
        return;
    }
    if (MAutomationTrack* first = node->findTrackFor(nullptr))
    {
        first->setRead(true);
        first->setWrite(show);
    }
}

bool AutomationOverlayTrackFactory::buildOverlay(MContext* parent)
{
    MAutomationNode* node = track ? track->getAutomationNode() : nullptr;
    MAutomationTrackEvent* lane = node ? node->appendTrackEvent(true) : nullptr;
    // This return comes before any view is moved, so the plain view stays usable.
    if (!lane || !trackView) return false;
    if (controller) controller->setAutomationController(lane);
    MEditContext* context = overlayFactoryLaneContext(parent, lane);
    auto* laneView = new PAutoTrackView(lane, context);
    context->releaseRef();
    laneView->setViewerFlag(PAutoTrackView::kOverlay, true);

    URect frame = trackView->getFrameRect();
    overlay = new MOverlayTimeView(frame);
    if (UView* holder = trackView->getParent())
    {
        // removeView does not give up the reference the holder had, so it is released here; the
        // factory's own keeps the view alive.
        holder->removeView(trackView);
        trackView->releaseRef();
    }
    // Inside the container the children start at the origin: a frame of 100, 40, 300, 90 becomes
    // 0, 0, 200, 50.
    frame.offset(-frame.left, -frame.top);
    constexpr uint16 kTopAndBottom = UView::kAttachTop | UView::kAttachBottom;
    trackView->setFrameRect(frame, true);
    trackView->setAttachment(kTopAndBottom);
    // addView takes over a reference, so the track view gets an extra one, while the lane view
    // gives its creation reference. The lane view must be added last, because layerOverlay looks
    // for it there.
    trackView->retain();
    overlay->addView(trackView);
    laneView->setFrameRect(frame, true);
    laneView->setAttachment(kTopAndBottom);
    overlay->addView(laneView);
    return true;
}

// Switching the front changes who receives the input, not the child order, so the lane view stays
// the last child in both modes and is found again on the next switch.
void AutomationOverlayTrackFactory::layerOverlay(bool automationInFront)
{
    const int32 n = overlay->countSubViews();
    UView* last = n > 0 ? overlay->getSubView(n - 1) : nullptr;
    if (!last || !last->isA("PAutoTrackView")) return;
    auto* laneView = static_cast<PAutoTrackView*>(last);
    if (automationInFront)
    {
        overlay->setFrontView(laneView);
        laneView->setViewerFlag(MOverlayTimeView::kActive, true);
        laneView->setViewerFlag(PAutoTrackView::kBackgroundOverlay, false);
        trackView->setViewerFlag(MOverlayTimeView::kActive, false);
    }
    else
    {
        overlay->setFrontView(trackView);
        trackView->setViewerFlag(MOverlayTimeView::kActive, true);
        laneView->setViewerFlag(MOverlayTimeView::kActive, false);
        laneView->setViewerFlag(PAutoTrackView::kBackgroundOverlay, true);
    }
    overlay->invalidate();
}

void AutomationOverlayTrackFactory::dropOverlay()
{
    if (controller) controller->setAutomationController(nullptr);
    if (!overlay) return;
    // The track view goes on as the plain row: out of the container, which
    // its holders may keep a while longer.
    if (trackView && trackView->getParent() == overlay)
    {
        // A container still held elsewhere then falls back to its last child, the lane view, as
        // its front.
        overlay->setFrontView(nullptr);
        overlay->removeView(trackView);
        trackView->releaseRef();
    }
    overlay->releaseRef();
    overlay = nullptr;
}

Veltraxon::IEditUnit* AutomationOverlayTrackFactory::trackViewUnit(MContext* parent)
{
    if (!trackView) trackView = createTrackView(track, parent);
    return overlayFactoryEditUnit(trackView);
}

Veltraxon::IEditUnit* AutomationOverlayTrackFactory::createView(int32 index, MContext* parent)
{
    // An earlier index 3 cleared this flag on the track view. The plain view gets it back here,
    // and layerOverlay clears it once more when the automation is in front.
    if (trackView) trackView->setViewerFlag(MOverlayTimeView::kActive, true);
    if (index == 2 || index == 3)
    {
        alignAutomation(index == 3);
        if (!trackView) trackView = createTrackView(track, parent);
        if (!overlay) buildOverlay(parent);
        if (overlay && trackView)
        {
            layerOverlay(index == 3);
            return overlayFactoryEditUnit(overlay);
        }
        // No lane could be had, so the track is shown plain.
        return trackViewUnit(parent);
    }
    dropOverlay();
    if (index == 1) return nullptr;
    return trackViewUnit(parent);
}
