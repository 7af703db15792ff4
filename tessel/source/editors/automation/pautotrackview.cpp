#include "editors/automation/pautotrackview.h"

#include "model/automation/mautomationnode.h"

PAutoTrackView::PAutoTrackView(MAutomationTrackEvent* lane, MContext* context) : PTrackView(lane, context) {}

PAutoTrackView::~PAutoTrackView() = default;

MAutomationTrackEvent* PAutoTrackView::getLane() const
{
    return static_cast<MAutomationTrackEvent*>(getTrack());
}
PDeviceNode* PAutoTrackView::getDevice() const
{
    return nullptr;
}
int32 PAutoTrackView::getValueKind() const
{
    return MAutomationTrackEvent::kContinuous;
}
bool PAutoTrackView::recomputeReadOn()
{
    return readOn;
}
bool PAutoTrackView::acceptsEdits() const
{
    return true;
}
bool PAutoTrackView::isLaneLockedOrBlocked() const
{
    return false;
}
int32 PAutoTrackView::valueToY(float) const
{
    return 0;
}
float PAutoTrackView::yToValue(int32) const
{
    return 0.0f;
}
int32 PAutoTrackView::xOfPosition(double) const
{
    return 0;
}
double PAutoTrackView::positionOfX(int32) const
{
    return 0.0;
}
MAccessor* PAutoTrackView::createPointAccessor(int32)
{
    return nullptr;
}
MParamEvent* PAutoTrackView::findPointNear(const Veltraxon::Point&)
{
    return nullptr;
}
void PAutoTrackView::deselectLanePoints(bool) {}
void PAutoTrackView::findParameterValue() {}
PTrackView* PAutoTrackView::findParentTrackView()
{
    return nullptr;
}
bool PAutoTrackView::selectObjectsInRect(const Veltraxon::Rect&, GSelection*)
{
    return false;
}
bool PAutoTrackView::getSelectionBounds(GSelection*, URect&)
{
    return false;
}
bool PAutoTrackView::adjustManipulationPoint(Veltraxon::Point&, int32)
{
    return false;
}
bool PAutoTrackView::selectInRangeSelection(GSelection*)
{
    return false;
}
void PAutoTrackView::update(CmObject* sender, int32 code)
{
    PTrackView::update(sender, code);
}
bool PAutoTrackView::onMouseMove(const Veltraxon::Point& where)
{
    return PTrackView::onMouseMove(where);
}
bool PAutoTrackView::attached(UView* parent)
{
    return PTrackView::attached(parent);
}
void PAutoTrackView::directManipulate(GManipulator* manipulator, const Veltraxon::Point& point)
{
    trackManipulation(manipulator, point);
}
CmObject* PAutoTrackView::findObjectAt(const Veltraxon::Point&)
{
    return nullptr;
}
bool PAutoTrackView::getObjectsInRect(const Veltraxon::Rect&, CmContainer&)
{
    return false;
}
bool PAutoTrackView::getSelectionRect(GSelection*, URect&)
{
    return false;
}
bool PAutoTrackView::adjustCrossHairPoint(Veltraxon::Point&, CmObject*)
{
    return false;
}
bool PAutoTrackView::drawUnderlay(UDrawPort& port, const Veltraxon::Rect& rect)
{
    return PTrackView::drawUnderlay(port, rect);
}
void PAutoTrackView::drawEvents(UDrawPort&, const Veltraxon::Rect&) {}
void PAutoTrackView::drawEvent(MEvent*, MContext*, UDrawPort&, const URect&, const URect&, const URect&) {}
bool PAutoTrackView::getEventRect(MEvent*, MContext*, URect&)
{
    return false;
}
bool PAutoTrackView::getDrawMargins(int32& left, int32& right)
{
    left = right = 2;
    return true;
}
bool PAutoTrackView::findEventAt(const Veltraxon::Point&, MEvent*&, MContext*&)
{
    return false;
}
bool PAutoTrackView::getSelectionRange(GSelection*, double&, double&)
{
    return false;
}
PTrackView* PAutoTrackView::makeForDeviceTrack(MTrackEvent*, MContext*)
{
    return nullptr;
}
void PAutoTrackView::forgetParentTrackView() {}
void PAutoTrackView::redrawNow() {}
