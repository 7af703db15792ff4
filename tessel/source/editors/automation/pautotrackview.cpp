// PAutoTrackView: construction, the value mapping, change notices and the
// parent track view. Drawing is in pautotrackview_draw.cpp, hit tests and
// the selection queries in pautotrackview_hits.cpp.
#include "editors/automation/pautotrackview.h"

#include "base/values/uvalue.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gselection.h"
#include "gui/skin/uskincolor.h"
#include "gui/tools/gtool.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mautomationrecorder.h"
#include "model/automation/mautomationtrack.h"
#include "model/automation/mparamevent.h"
#include "model/contexts/mcontext.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistentry.h"
#include "transport/time/ttime.h"

#include <cmath>

namespace
{

// A null node counts as empty, so update() can pass the lane's point list unchecked and skip the
// redraw when no events are there.
bool autoTrackViewNodeHoldsEvents(MDataNode* node)
{
    return node && node->count() > 0;
}

} // namespace

// The view follows the automation track and the lane's parameter as a dependent. A null lane is
// tolerated: nothing is followed then and readOn ends up false.
PAutoTrackView::PAutoTrackView(MAutomationTrackEvent* lane, MContext* context)
    : PTrackView(lane, context), lineColor(USkinColor("automationLine", UColor::kBlue))
{
    if (MAutomationTrack* track = lane ? lane->getAutomationTrack() : nullptr) track->addDependent(this);
    recomputeReadOn();
    findParameterValue();
}

PAutoTrackView::~PAutoTrackView()
{
    // The lane is reached through the base class, so this has to happen here, while the PTrackView
    // part still exists.
    if (MAutomationTrack* track = getLane() ? getLane()->getAutomationTrack() : nullptr)
        track->removeDependent(this);
    if (parameterValue) parameterValue->removeDependent(this);
    parameterValue = nullptr;
    forgetParentTrackView();
}

// ---------------------------------------------------------------------------
// The lane

MAutomationTrackEvent* PAutoTrackView::getLane() const
{
    // The isA test guards the cast: a track of another class gives null, which the other methods
    // treat as having no lane.
    MTrackEvent* track = getTrack();
    return track && track->isA("MAutomationTrackEvent") ? static_cast<MAutomationTrackEvent*>(track)
                                                        : nullptr;
}

PDeviceNode* PAutoTrackView::getDevice() const
{
    MAutomationTrackEvent* lane = getLane();
    return lane ? lane->getDeviceNode() : nullptr;
}

int32 PAutoTrackView::getValueKind() const
{
    MAutomationTrackEvent* lane = getLane();
    return lane ? lane->getKind() : MAutomationTrackEvent::kContinuous;
}

// Refreshes the cached readOn that createPointAccessor() and update() rely on. It is true only
// when the track is reading and the recorder has not excluded this lane, so it must be called
// again when the read state changes.
bool PAutoTrackView::recomputeReadOn()
{
    MAutomationTrackEvent* lane = getLane();
    MAutomationTrack* track = lane ? lane->getAutomationTrack() : nullptr;
    readOn = track && track->isRead() && !MAutomationRecorder::instance().isExcludedFromRead(lane);
    return readOn;
}

bool PAutoTrackView::acceptsEdits() const
{
    MAutomationTrackEvent* lane = getLane();
    return lane && !lane->isLocked();
}

bool PAutoTrackView::isLaneLockedOrBlocked() const
{
    MAutomationTrackEvent* lane = getLane();
    // The qualified call runs MEvent's own lock test without virtual dispatch, and the device lock
    // is asked separately. A missing lane counts as blocked, just as acceptsEdits() refuses it.
    return !lane || lane->MEvent::isLocked() || lane->isDeviceLocked();
}

void PAutoTrackView::findParameterValue()
{
    MAutomationTrackEvent* lane = getLane();
    PDeviceNode* device = getDevice();
    // Without a lane or device the value found earlier stays observed.
    if (!lane || !device) return;
    UValue* found = device->getParameterByTag(lane->getTag());
    // Leaving here for an unchanged value keeps the view from registering with it a second time.
    // Otherwise the old value is released before the new one is followed, and a failed lookup
    // leaves the pointer null.
    if (found == parameterValue) return;
    if (parameterValue) parameterValue->removeDependent(this);
    parameterValue = found;
    if (parameterValue) parameterValue->addDependent(this);
}

// ---------------------------------------------------------------------------
// Value mapping

int32 PAutoTrackView::valueToY(float value) const
{
    const float usable = static_cast<float>(getHeight() - 2 * kValueMargin);
    const auto n = static_cast<int32>(usable * value);
    if (getValueKind() == MAutomationTrackEvent::kContinuous2) return n + kValueMargin;
    return static_cast<int32>(usable) - n + kValueMargin;
}

float PAutoTrackView::yToValue(int32 y) const
{
    const float usable = static_cast<float>(getHeight() - 2 * kValueMargin);
    // A view too low to have a usable range maps everything to 0.
    if (usable <= 0.0f) return 0.0f;
    const int32 kind = getValueKind();
    float v = kind == MAutomationTrackEvent::kContinuous2
                  ? static_cast<float>(y - kValueMargin) / usable
                  : (usable + static_cast<float>(kValueMargin) - static_cast<float>(y)) / usable;
    // Exactly 0.5 still maps to 0.
    if (kind == MAutomationTrackEvent::kToggle) return v > 0.5f ? 1.0f : 0.0f;
    if (kind == MAutomationTrackEvent::kDiscrete && parameterValue)
    {
        const auto steps = static_cast<float>(parameterValue->getMax() - parameterValue->getMin());
        // Snaps to the nearest step: with a range of 4, 0.6 becomes trunc(2.9) / 4 = 0.5. A
        // discrete lane without a parameter value, or with an empty range, stays unsnapped.
        if (steps > 0.0f) v = std::trunc(v * steps + 0.5f) / steps;
    }
    // Clamping comes last because a y inside a margin or outside the view gives values beyond
    // 0..1, and snapping can keep them there.
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

int32 PAutoTrackView::xOfPosition(double position) const
{
    MContext* context = getFirstContext();
    int32 x = 0;
    if (!context) return 0;
    timeToPixel(TTime(TTimeDomain::secondsDomain, context->toGlobalTime(position)), x);
    return x;
}

// The inverse of xOfPosition(): pixel to global time, then to the context's local time. A missing
// context or a failed conversion also gives 0.0, so callers cannot tell failure from position 0.
double PAutoTrackView::positionOfX(int32 x) const
{
    MContext* context = getFirstContext();
    TTime time;
    if (!context || !pixelToTime(x, time)) return 0.0;
    return context->toLocalTime(time.seconds());
}

// ---------------------------------------------------------------------------
// Points

MAccessor* PAutoTrackView::createPointAccessor(int32 flags)
{
    MAutomationTrackEvent* lane = getLane();
    if (!lane || !readOn || lane->isDeviceLocked() || isEditingDisabled()) return nullptr;
    return lane->createChildAccessor(flags);
}

void PAutoTrackView::deselectLanePoints(bool redraw)
{
    GSelection* selection = getSelection();
    MAutomationTrackEvent* lane = getLane();
    MDataNode* points = lane ? lane->getPointList() : nullptr;
    if (!selection || !points || selection->getSelectionKind() != GSelection::kObjectSelection) return;
    // The points' parent links are not kept by every node kind: the lane's
    // own list decides what is its.
    std::vector<CmObject*> leaving;
    if (selection->count() > 0)
        if (MAccessor* walk = lane->createChildAccessor(MAccessor::kRead))
        {
            walk->first();
            while (MEvent* point = walk->next())
                if (selection->contains(point)) leaving.push_back(point);
            walk->releaseRef();
        }
    if (leaving.empty()) return;
    // Removal waits until the walk is over and its accessor released, so the selection does not
    // change during the walk.
    for (CmObject* object : leaving)
        selection->remove(object);
    if (redraw)
        redrawNow();
    else
        markTrackViewList();
}

// ---------------------------------------------------------------------------
// The view of the track the automation belongs to

PTrackView* PAutoTrackView::findParentTrackView()
{
    MAutomationTrackEvent* lane = getLane();
    MDataNode* node = lane ? lane->getParentNode() : nullptr;
    MEvent* owner = node ? node->getFirstOwner() : nullptr;
    // The isTrack() test is what permits the cast to MTrackEvent for the entry lookup below.
    if (!owner || !owner->isTrack()) return nullptr;
    UView* area = findTrackViewList();
    PTrackList* list = area ? static_cast<PTrackViewList*>(area)->getTrackList() : nullptr;
    PTrackListEntry* entry = list ? list->findEntry(static_cast<MTrackEvent*>(owner)) : nullptr;
    if (!entry) return nullptr;
    for (int32 i = 0, n = entry->countViews(); i < n; ++i)
    {
        UView* view = entry->getViewAt(i);
        if (!view || !view->isA("PTrackView") || view == this) continue;
        auto* trackView = static_cast<PTrackView*>(view);
        // A view with this flag ends the whole search, even if a later view of the entry would
        // qualify. Views lacking a context or an image are merely passed over.
        if (trackView->hasViewerFlag(kParentNoUnderlay)) return nullptr;
        if (trackView->getFirstContext() && trackView->getViewImage()) return trackView;
    }
    return nullptr;
}

void PAutoTrackView::forgetParentTrackView()
{
    if (parentTrackView) parentTrackView->removeDependent(this);
    parentTrackView = nullptr;
}

bool PAutoTrackView::attached(UView* parent)
{
    if (!isOverlay())
    {
        PTrackView* found = findParentTrackView();
        // Attaching again with the same parent view keeps the one registration. A different
        // result, null included, first releases the old view. Overlays never look for one.
        if (found != parentTrackView)
        {
            forgetParentTrackView();
            parentTrackView = found;
            if (parentTrackView) parentTrackView->addDependent(this);
        }
    }
    return PTrackView::attached(parent);
}

// ---------------------------------------------------------------------------
// Change notices

void PAutoTrackView::redrawNow()
{
    URect visible;
    if (getVisibleRect(visible) && !visible.isEmpty()) redrawRect(visible);
}

void PAutoTrackView::update(CmObject* sender, int32 code)
{
    MAutomationTrackEvent* lane = getLane();
    MAutomationTrack* track = lane ? lane->getAutomationTrack() : nullptr;
    if (sender && sender == track)
    {
        if (code == kTrackConnectionChanged)
        {
            if (getDevice()) findParameterValue();
            if (isAttached() && autoTrackViewNodeHoldsEvents(lane->getPointList())) redrawNow();
        }
        else if (code == kTrackReadChanged)
        {
            // The flag is refreshed first, since it decides whether the points leave the
            // selection. They go without a redraw of their own because redrawNow() follows anyway.
            if (!recomputeReadOn()) deselectLanePoints(false);
            findParameterValue();
            redrawNow();
        }
        return;
    }
    MDataNode* node = lane ? lane->getParentNode() : nullptr;
    // This branch does not return: the owner's notice still goes on to the checks below and, if
    // none takes it, to the base class.
    if (sender && node && sender == node->getFirstOwner())
    {
        MContext* parentContext = parentTrackView ? parentTrackView->getFirstContext() : nullptr;
        MDataNode* parentNode = parentContext ? parentContext->getContentNode() : nullptr;
        if (parentNode && (parentNode->getNodeFlags() & 0x2) != 0) redrawNow();
    }
    if (sender && sender == parameterValue)
    {
        if (code == 2)
        {
            // The pointer is dropped along with the registration, so neither the destructor nor a
            // later findParameterValue() touches this value again.
            parameterValue->removeDependent(this);
            parameterValue = nullptr;
        }
        else if (code == 1 && !(readOn && lane && lane->hasPoints()))
            redrawNow();
        return;
    }
    if (sender && sender == parentTrackView)
    {
        if (code == 2) forgetParentTrackView();
        return;
    }
    PTrackView::update(sender, code);
}

// ---------------------------------------------------------------------------
// The mouse

bool PAutoTrackView::onMouseMove(const Veltraxon::Point& where)
{
    GTool* tool = getTool();
    // The modifiers must equal kOption exactly, so Option together with another modifier falls
    // through to the base class, as does a lane that refuses edits.
    if (tool && tool->isA("GSelectTool") && acceptsEdits() &&
        UController::instance().getModifiers() == UController::kOption)
    {
        UController::instance().setCursor(kDrawingCursor, this);
        return true;
    }
    return PTrackView::onMouseMove(where);
}

void PAutoTrackView::directManipulate(GManipulator* manipulator, const Veltraxon::Point& point)
{
    trackManipulation(manipulator, point);
}
