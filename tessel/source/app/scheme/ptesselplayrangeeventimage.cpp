/*
 * Draws the events of the play-range track and handles clicks on them, acting as image and scheme
 * in one object. The component registry makes it through a creation function registered when the
 * program's static objects are set up. Drawing fills one record per event and passes it through
 * the inherited scheme's background, overlap and label steps, adding size handles under the mouse.
 * Clicks with a selection tool select the event first, and a double click then sends its start and
 * end to the transport.
 */
#include "app/scheme/ptesselplayrangeeventimage.h"

#include "base/components/fcomponentregistry.h"
#include "base/object/finitializer.h"
#include "editors/timeview/mtimeview.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gmanipulator.h"
#include "gui/editing/gselection.h"
#include "gui/tools/gtool.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "transportdevices/transportdevice.h"

namespace
{

MTimeView* playRangeImageView(Veltraxon::FUnknown* view)
{
    return static_cast<MTimeView*>(CmObject::castFromUnknown(view, "MTimeView"));
}

CmObject* playRangeImageCreate(Veltraxon::FUnknown* view, FComponentDescription*)
{
    return PTesselPlayRangeEventImage::create(view);
}

void playRangeImageRegister()
{
    if (FComponentRegistry* registry = FComponentRegistry::instance())
        registry->registerComponent("MEventImage", "PPlayRangeEventImage", 1, playRangeImageCreate);
}

// The registration depends on this static object: it is what hands playRangeImageRegister over to
// be run.
FInitializer playRangeImageInitializer(playRangeImageRegister, "PTesselPlayRangeEventImage");

} // namespace

PTesselPlayRangeEventImage::PTesselPlayRangeEventImage(MTimeView* view) : MEventImage(view)
{
    if (view) view->enableOverlapMarking(true);
}

PTesselPlayRangeEventImage::PTesselPlayRangeEventImage(const PTesselPlayRangeEventImage& other)
    : MEventImage(other), PTesselPlayRangeEventImageScheme(other)
{
}

CmObject* PTesselPlayRangeEventImage::create(Veltraxon::FUnknown* view)
{
    MTimeView* timeView = playRangeImageView(view);
    return timeView ? new PTesselPlayRangeEventImage(timeView) : nullptr;
}

void PTesselPlayRangeEventImage::draw(MEvent* event, MContext* context, UDrawPort& port,
                                      const Veltraxon::Rect& eventRect, const Veltraxon::Rect& updateRect,
                                      const Veltraxon::Rect& visibleRect)
{
    if (!event) return;
    MTimeView* view = getView();
    MEventImageDrawRecord record;
    record.image = this;
    record.eventRect = eventRect;
    // The whole event counts as inner area here, without asking getInnerRect. Since it is not
    // empty, drawLabels limits the name bar to 17 pixels, and the overlap strip sits near the
    // event's own bottom.
    record.innerRect = eventRect;
    record.visibleRect = visibleRect;
    record.updateRect = updateRect;
    if (view && view->hasViewerFlag(kViewShowsSelection) && !view->hasViewerFlag(kViewHidesSelection))
        if (GSelection* selection = view->peekSelection()) record.selected = selection->contains(event);
    record.hover = isHoverRect(eventRect);
    record.color = getEventColor(event, context);

    // The qualified calls use this object's own scheme part, whatever the time views' default is.
    // Virtual calls made inside them still reach the subclass, so keepsNameVisible answers false
    // and names do not slide.
    PTesselEventImageScheme::drawBackground(port, record);
    if (!record.hover) PTesselEventImageScheme::drawOverlaps(port, record, view);
    PTesselEventImageScheme::drawLabels(port, record, event, context);
    if (!record.hover) return;
    // Bit 1 stands for the start edge and bit 2 for the end edge; an event that can be sized at
    // both passes 3.
    uint32 sides = 0;
    if (canSizeEdge(event, kStartEdge)) sides |= 1;
    if (canSizeEdge(event, kEndEdge)) sides |= 2;
    if (sides) drawSizeHandles(port, event, eventRect, visibleRect, sides);
}

GManipulator* PTesselPlayRangeEventImage::createManipulator(GTool* tool, const Veltraxon::Point& point)
{
    if (!tool) return nullptr;
    MTimeView* view = getView();
    CmObject* hit = nullptr;
    // A hit is looked up only for selection tools other than the range tool. A non-null hit
    // therefore proves that the view exists and that the tool is a GSelectTool, which the cast and
    // the use of the view below rely on.
    if (view && !tool->isA("PRangeSelectTool") && tool->isA("GSelectTool")) hit = view->findObjectAt(point);
    UController& controller = UController::instance();
    if (!hit || (controller.getModifiers() & UController::kShift))
        return MEventImage::createManipulator(tool, point);

    static_cast<GSelectTool*>(tool)->selectObject(hit, true);
    if (!UPlatformController::isDoubleClick()) return MEventImage::createManipulator(tool, point);

    // Each link may be missing: the event must be a play range, its node must belong to a
    // play-range track, and a context and the transport must exist. The context supplies start and
    // end in seconds.
    auto* range = hit->isA("MPlayRangeEvent") ? static_cast<MEvent*>(hit) : nullptr;
    MDataNode* node = range ? range->getParentNode() : nullptr;
    MEvent* track = node ? node->getFirstOwner() : nullptr;
    MContext* context = view->getFirstContext();
    TransportDevice* transport = TransportDevice::getInstance();
    if (track && track->isA("MPlayRangeTrackEvent") && context && transport)
        transport->setLocators(TTime(TTimeDomain::secondsDomain, context->getEventStart(range)),
                               TTime(TTimeDomain::secondsDomain, context->getEventEnd(range)), false);
    // The click is used up either way: no drag follows a double click.
    return new GNullManipulator(true);
}
