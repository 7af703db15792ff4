/*
 * Keeps a time editor's scale, scroll position, cursors and ruler in step with each other, with
 * the user's edits and with the transport. Zoom requests end in setVisibleRange, setZoom or
 * setZoomFactor, which set the scale's zoom, refit the views through refreshViews and then scroll;
 * kChangingRange is set meanwhile so that the scale's own notice does not start the same work
 * again. Transport positions arrive in displayTransportPosition and go to showCursorTime, which
 * moves the cursors and scrolls if needed. Messages enter through notify(), value edits through
 * update(), and refreshes put off by flags are carried out in onIdle.
 */
#include "editors/timeedit/ptimeeditcontroller.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/settings/fdefaultpool.h"
#include "editors/timeedit/peditunitcontroller.h"
#include "editors/timeedit/pzoomhistory.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timescale/ptimescaleview.h"
#include "editors/timescale/ptimesnapper.h"
#include "editors/timeview/ptimeview.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/views/uscale.h"
#include "gui/views/uscrollbar.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/uwindowmanager.h"
#include "transport/transport/tgtransport.h"
#include "transport/values/ttimevalue.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// Shared by all time editors. Because the last zoom time is shared as well, the refresh delays in
// onIdle are measured from the latest zoom in any editor, not just in the one being refreshed.
bool gTimeEditStationaryCursors = false;
int64 gTimeEditLastZoomTime = 0;

TTime timeEditSeconds(double value)
{
    return TTime(TTimeDomain::secondsDomain, value);
}

bool timeEditTransportRunning()
{
    TGTransport* transport = TGTransport::getGlobal();
    return transport && transport->getRunPhase() == TGTransport::kRunning;
}

int64 timeEditNow()
{
    return UController::getSystemTime();
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

PTimeEditController::PTimeEditController()
{
    cursorTime = timeEditSeconds(0.0);
    previousLeft = timeEditSeconds(0.0);
    previousRight = timeEditSeconds(0.0);
    // Made before anything that uses it; as a dependent the controller hears of the scale's
    // changes in update(), where the scale is recognised by its pointer.
    timeScale = new PTimeScale(this);
    timeScale->addDependent(this);
    mouseTime = new TTimeValue(TTimeDomain::secondsDomain);
    mouseTime->setEnabled(false);
    // The second step makes edits of the value arrive in update(). The same pattern is used for
    // the values below; most are recognised there by pointer and the preview values by tag.
    mouseTime->setController(this, kMouseTimeTag, false);
    leftTimeValue = new TTimeValue(TTimeDomain::secondsDomain);
    leftTimeValue->setController(this, kRangeTag, false);
    rightTimeValue = new TTimeValue(TTimeDomain::secondsDomain);
    rightTimeValue->setController(this, kRangeTag, false);
    scrollValue = new UScrollValue;
    scrollValue->setMax(1000000);
    scrollValue->setController(this, kScrollTag, false);
    scrollValue->addDependent(this);
    autoScrollValue = new UValue;
    autoScrollValue->setValue(1);
    autoScrollValue->setController(this, kAutoScrollTag, false);
    snapValue = new UValue;
    snapValue->setValue(0);
    snapValue->setController(this, kSnapTag, false);
    zoomHistory = new PZoomHistory(20);
    // Every time editor snaps through a snapper of its own; an editor that
    // needs another kind installs it with setSnapper.
    snapper = new PSnapper(this);
    // From here on the controller gets the "Idle" messages that drive onIdle. The destructor must
    // undo it, as it must unregister the listener made on the next line.
    UController::instance().addIdleClient(this);
    autoScrollListener = new PAutoScrollTransportListener(this);
}

PTimeEditController::~PTimeEditController()
{
    // The listener goes first: a stop told on the transport's thread must
    // not reach a controller half destroyed; what it posted already is
    // dropped with the controller's other messages.
    if (autoScrollListener)
    {
        autoScrollListener->unregister();
        autoScrollListener->releaseRef();
        autoScrollListener = nullptr;
    }
    if (FMessenger* messenger = FMessenger::instance())
        messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
    // Takes the controller off the transport device's list of displays if it still follows, so
    // that no position is sent to a destroyed object.
    setFollowTransport(false);
    UController::instance().removeIdleClient(this);
    if (snapValue) snapValue->releaseRef();
    if (scrollValue)
    {
        // The value is reference counted and can outlive the controller, so each link back to it
        // is cut before the release: the dependency, and the snapper when it is this controller.
        scrollValue->removeDependent(this);
        if (scrollValue->getSnapper() == this) scrollValue->setSnapper(nullptr);
        scrollValue->releaseRef();
    }
    if (autoScrollValue) autoScrollValue->releaseRef();
    if (timeScale)
    {
        // The scale too may be held elsewhere; without an owner it can no longer call into the
        // destroyed controller.
        timeScale->setOwner(nullptr);
        timeScale->removeDependent(this);
        timeScale->releaseRef();
    }
    if (ruler) ruler->releaseRef();
    if (mouseTime) mouseTime->releaseRef();
    if (leftTimeValue) leftTimeValue->releaseRef();
    if (rightTimeValue) rightTimeValue->releaseRef();
    if (snapper) snapper->releaseRef();
    if (showInfoValue) showInfoValue->releaseRef();
    if (showOverviewValue) showOverviewValue->releaseRef();
    if (previewValue) previewValue->releaseRef();
    if (previewLoopValue) previewLoopValue->releaseRef();
    if (mouseTimeDisplay) mouseTimeDisplay->releaseRef();
    if (zoomHistory) zoomHistory->releaseRef();
    if (overviewView) overviewView->releaseRef();
    if (infoView) infoView->releaseRef();
}

tresult PTimeEditController::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::ITransportDisplay::iid))
    {
        // The caller receives a reference of its own and has to release it, as the interface rules
        // demand. Any other interface is left to the base class.
        addRef();
        *obj = static_cast<Veltraxon::ITransportDisplay*>(this);
        return Veltraxon::kResultOk;
    }
    return GEditController::queryInterface(iid, obj);
}

bool PTimeEditController::isStationaryCursors()
{
    return gTimeEditStationaryCursors;
}

void PTimeEditController::setStationaryCursors(bool state)
{
    gTimeEditStationaryCursors = state;
}

int64 PTimeEditController::getLastZoomTime()
{
    return gTimeEditLastZoomTime;
}

// ---------------------------------------------------------------------------
// Units and views

void PTimeEditController::forEachTimeUnit(const std::function<void(PEditUnitController&)>& visit)
{
    // The units are listed before the first visit, so a visitor that changes the controller's unit
    // list does not disturb the loop. The list holds no references, so a visitor must not destroy
    // a unit that is still to be visited.
    std::vector<PEditUnitController*> found;
    for (int32 i = 0; i < countUnits(); ++i)
        if (GEditUnitController* unit = getUnitAt(i))
            if (unit->isA("PEditUnitController")) found.push_back(static_cast<PEditUnitController*>(unit));
    for (PEditUnitController* unit : found)
        visit(*unit);
}

void PTimeEditController::forEachTimeView(const std::function<void(PTimeView&)>& visit)
{
    forEachTimeUnit(
        [&](PEditUnitController& unit)
        {
            // Gathered per unit before any view is visited, again without references; units are
            // visited in index order.
            std::vector<PTimeView*> views;
            unit.collectTimeViews(views);
            for (PTimeView* view : views)
                visit(*view);
        });
}

void PTimeEditController::moveCursors(int32 x, bool redraw)
{
    forEachTimeView([&](PTimeView& view) { view.setCursorPosition(x, redraw); });
}

void PTimeEditController::movePositionLines(int32 x, bool redraw)
{
    forEachTimeView([&](PTimeView& view) { view.setPositionLine(x, redraw); });
}

void PTimeEditController::refreshUnits()
{
    for (int32 i = 0; i < countUnits(); ++i)
        if (GEditUnitController* unit = getUnitAt(i)) unit->invalidateViewers();
}

void PTimeEditController::redrawFirstUnitWindow()
{
    if (countUnits() == 0) return;
    if (UWindow* window = getUnitAt(0)->getWindow()) window->updateNow(false);
}

UScrollView* PTimeEditController::rulerScrollView() const
{
    // Null when there is no ruler or when it does not sit in a scroll view. Callers take that as
    // having no visible range, and zooming through setVisibleRange then fails.
    if (!ruler) return nullptr;
    return static_cast<UScrollView*>(ruler->findAncestorOfType("UScrollView"));
}

bool PTimeEditController::rulerVisibleRect(URect& rect)
{
    if (!ruler || !rulerScrollView()) return false;
    return ruler->getVisibleRect(rect);
}

int32 PTimeEditController::visibleWidth()
{
    UScrollView* scrollView = rulerScrollView();
    if (!scrollView) return 0;
    URect visible;
    scrollView->getVisibleRect(visible);
    return visible.getWidth();
}

UView* PTimeEditController::getCornerView(int32 which) const
{
    switch (which)
    {
    case 0:
        return topLeftView;
    case 1:
        return topRightView;
    case 2:
        return bottomLeftView;
    case 3:
        return bottomRightView;
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Values

bool PTimeEditController::isSnapOn() const
{
    return snapValue && snapValue->getValue() != 0;
}

bool PTimeEditController::isMouseTimeEnabled() const
{
    return mouseTime && mouseTime->isEnabled();
}

const TTime& PTimeEditController::getMouseTime() const
{
    return mouseTime->getTime();
}

UValue* PTimeEditController::getShowInfoValue()
{
    if (!showInfoValue)
    {
        // Made on first request and preset from the settings, with 0 when nothing is stored. The
        // controller is attached after the preset, so update() is not yet in play while the stored
        // state is being set.
        showInfoValue = new UValue;
        FDefaults* defaults = getDefaults();
        int32 number = 0;
        showInfoValue->setValue(defaults && defaults->getInt("Show Info", number) ? number : 0);
        showInfoValue->setController(this, kShowInfoTag, false);
    }
    return showInfoValue;
}

UValue* PTimeEditController::getShowOverviewValue()
{
    if (!showOverviewValue)
    {
        showOverviewValue = new UValue;
        FDefaults* defaults = getDefaults();
        int32 number = 0;
        showOverviewValue->setValue(defaults && defaults->getInt("Show Overview", number) ? number : 0);
        showOverviewValue->setController(this, kShowOverviewTag, false);
    }
    return showOverviewValue;
}

UValue* PTimeEditController::findValue(const char8* name)
{
    if (!name) return nullptr;
    const std::string key(name);
    if (key == "autoScrollButton") return getAutoScrollValue();
    if (key == "leftTime") return leftTimeValue;
    if (key == "rightTime") return rightTimeValue;
    if (key == "horizontalScroll") return scrollValue;
    if (key == "preview" || key == "previewLoop")
    {
        // A reference to the member pointer, so the value made below is stored in the right one of
        // the two. update() passes edits of both on to the active unit.
        UValue*& value = key == "preview" ? previewValue : previewLoopValue;
        if (!value)
        {
            value = new UValue;
            value->setController(this, key == "preview" ? kPreviewTag : kPreviewLoopTag, false);
        }
        return value;
    }
    if (key == "mouseTimeValue")
    {
        // A separate value for display, disabled so that it cannot be edited; the scale branch of
        // update() keeps its domain equal to the scale's. Like the other values returned here it
        // belongs to the controller, and the caller gets no reference.
        if (!mouseTimeDisplay)
        {
            mouseTimeDisplay = new TTimeValue(TTimeDomain::secondsDomain);
            mouseTimeDisplay->setDomain(timeScale->getDomain());
            mouseTimeDisplay->setEnabled(false);
        }
        return mouseTimeDisplay;
    }
    return GEditController::findValue(name);
}

void PTimeEditController::setSnapper(PTimeSnapper* newSnapper)
{
    if (newSnapper == snapper) return;
    // The new snapper is retained before the old one is released, so an object that only the old
    // snapper keeps alive survives the exchange. Null is accepted and leaves the editor without a
    // snapper.
    if (newSnapper) newSnapper->retain();
    if (snapper) snapper->releaseRef();
    snapper = newSnapper;
}

void PTimeEditController::setAutoScroll(bool state)
{
    autoScrollValue->setValue(state ? 1 : 0);
    autoScrollValue->changed(UValue::kChanged);
}

// ---------------------------------------------------------------------------
// Scale range and views

void PTimeEditController::updateScaleRange()
{
    // Merges the content ranges of the units: with one from 5 to 30 seconds and one from 2 to 50,
    // the scale runs from 2 to 50. Units that report no start or no end are skipped, and if none
    // reports one, that end of the scale is kept.
    TTime earliest = timeEditSeconds(81920.0);
    TTime latest = timeEditSeconds(0.0);
    bool hasStart = false;
    bool hasEnd = false;
    forEachTimeUnit(
        [&](PEditUnitController& unit)
        {
            TTime start = timeEditSeconds(0.0);
            if (unit.getContentStart(start))
            {
                if (start < earliest) earliest.setTime(start);
                hasStart = true;
            }
            TTime finish = timeEditSeconds(0.0);
            if (unit.getContentEnd(finish))
            {
                if (finish > latest) latest.setTime(finish);
                hasEnd = true;
            }
        });
    if (hasStart) timeScale->setOrigin(earliest);
    if (hasEnd) timeScale->setEnd(latest);
    // The pixel places of the cursor and the mouse time are derived from their times and are stale
    // after each change of range or zoom, so they are worked out again here.
    timeScale->timeToPixel(cursorTime, cursorPixel);
    timeScale->timeToPixel(mouseTime->getTime(), mouseTimePixel);
}

void PTimeEditController::refreshViews(bool invalidate)
{
    updateScaleRange();
    forEachTimeView(
        [&](PTimeView& view)
        {
            // A view that answers false is left untouched, with neither its lines moved nor a
            // redraw. For the others the lines are placed without drawing, and the whole view is
            // invalidated only if asked.
            if (!view.fitWidthToTimeScale()) return;
            view.setCursorPosition(cursorPixel, false);
            view.setPositionLine(mouseTimePixel, false);
            if (invalidate) view.invalidate();
        });
    // Brings the two range values up to date with the scroll position at the new scale. setZoom
    // depends on this when it centres.
    TTime left = timeEditSeconds(0.0);
    TTime right = timeEditSeconds(0.0);
    if (getVisibleRange(left, right))
    {
        leftTimeValue->setTime(left);
        rightTimeValue->setTime(right);
    }
}

bool PTimeEditController::getVisibleRange(TTime& left, TTime& right)
{
    UScrollView* scrollView = rulerScrollView();
    if (!ruler || !scrollView) return false;
    // The range is read from the scroll value and the view's width: position 300 and width 800
    // give the times at pixels 300 and 1100. The sum is formed in double so that it cannot
    // overflow before clampPixel limits it.
    const int32 position = scrollValue->getValue();
    timeScale->pixelToTime(position, left);
    timeScale->pixelToTime(PTimeScale::clampPixel(static_cast<double>(position) + visibleWidth()), right);
    return true;
}

bool PTimeEditController::adjustVisibleRange(TTime&, TTime&, int32, TTime*, bool)
{
    // The default leaves the range as it is. It is called only while kRangeHook is set, and
    // setZoom applies the range left in the arguments only when the answer is true.
    return false;
}

bool PTimeEditController::getStart(TTime& time)
{
    time.setTime(timeScale->getOrigin());
    return true;
}

bool PTimeEditController::getEnd(TTime& time)
{
    time.setTime(timeScale->getEnd());
    return true;
}

bool PTimeEditController::getScaleRange(TTime& start, TTime& end)
{
    start.setTime(timeScale->getOrigin());
    end.setTime(timeScale->getEnd());
    return true;
}

bool PTimeEditController::fitToView()
{
    UScrollView* scrollView = rulerScrollView();
    if (!scrollView || !ruler) return false;
    const int32 width = visibleWidth();
    // A ruler that fills the view needs no fitting, except that with kRangeHook the present range
    // is sent through setVisibleRange again to give the hook its say. A ruler narrower than the
    // view, such as 600 pixels in 900, is stretched to show the whole scale.
    if (ruler->getWidth() >= width)
    {
        if (!(flags & kRangeHook)) return false;
        TTime left = timeEditSeconds(0.0);
        TTime right = timeEditSeconds(0.0);
        if (!getVisibleRange(left, right)) return false;
        return setVisibleRange(left, right, true, false, 2);
    }
    return setVisibleRange(timeScale->getOrigin(), timeScale->getEnd(), true, false, 0);
}

void PTimeEditController::setScrollPosition(int32 position)
{
    // The order matters: getVisibleRange, used by onScrolled, reads the scroll value, so that must
    // hold the new position first. The scroll view is told directly as well, besides the value's
    // own notice.
    scrollValue->setValue(position);
    scrollValue->changed(UValue::kChanged);
    if (UScrollView* scrollView = rulerScrollView()) scrollView->update(scrollValue, UValue::kChanged);
    onScrolled();
}

void PTimeEditController::onScrolled()
{
    TTime left = timeEditSeconds(0.0);
    TTime right = timeEditSeconds(0.0);
    if (!getVisibleRange(left, right)) return;
    leftTimeValue->setTime(left);
    rightTimeValue->setTime(right);
}

// ---------------------------------------------------------------------------
// Visible range and zoom

bool PTimeEditController::setVisibleRange(TTime left, TTime right, bool redraw, bool withMargin,
                                          int32 hookArg)
{
    TTime l(left);
    TTime r(right);
    if (withMargin && l.domain == r.domain)
    {
        // Adds a twentieth of the length on both sides: 10 to 30 becomes 9 to 31. The left end
        // stops at 0, so 0 to 40 becomes 0 to 42. Ends in different domains get no margin, as
        // their raw numbers cannot be subtracted.
        const double m = (r.value - l.value) / 20.0;
        l.value = std::max(0.0, l.value - m);
        r.value += m;
    }
    if (flags & kRangeHook) adjustVisibleRange(l, r, hookArg, nullptr, (flags & kRestoringRange) != 0);
    if (!ruler || !rulerScrollView()) return false;
    // While this is set, update() answers the scale's notice by adjusting the display interval at
    // most, because the refresh is done below. Each way out from here has to clear it again.
    flags |= kChangingRange;
    const int32 w = visibleWidth();
    const TTimeDomain& zoomDomain = timeScale->getZoomDomain();
    const double d = r.convertTo(zoomDomain) - l.convertTo(zoomDomain);
    // Written as a negation so that a length that is not a number is refused along with zero and
    // negative ones. A width of 0 would otherwise divide by zero.
    if (!(d > 0.0) || w <= 0)
    {
        flags &= ~kChangingRange;
        return false;
    }
    {
        UWindowUpdateLock lock(ruler);
        // Zoom is the time per pixel in the zoom domain, so 40 seconds over 800 pixels give 0.05
        // and a smaller number means closer in. The views are refitted before the scroll, because
        // the new position may lie beyond the old width.
        timeScale->setZoom(d / w);
        refreshViews(redraw);
        int32 x = 0;
        timeScale->timeToPixel(l, x);
        setScrollPosition(x);
        // Written once more because scrolling has just filled these values from whole pixels; now
        // they hold the exact ends that were asked for.
        leftTimeValue->setTime(l);
        rightTimeValue->setTime(r);
        if (redraw) FDependencies::instance()->flushDeferred(nullptr);
    }
    flags &= ~kChangingRange;
    gTimeEditLastZoomTime = timeEditNow();
    return true;
}

bool PTimeEditController::zoomBy(TTime anchor, double factor, bool redraw, bool centre, int32 hookArg)
{
    return setZoom(anchor, factor * timeScale->getZoom(), redraw, centre, hookArg);
}

bool PTimeEditController::setZoom(TTime anchor, double zoom, bool redraw, bool centre, int32 hookArg)
{
    flags |= kChangingRange;
    TTime a(anchor);
    const TTime& left = leftTimeValue->getTime();
    const TTime& right = rightTimeValue->getTime();
    // An anchor out of sight would make the view jump, so it is replaced by the middle of the
    // visible range: with 10 to 30 visible, an anchor at 50 becomes 20, expressed in the anchor's
    // own domain.
    if (a < left || a > right)
        a.value = left.convertTo(a.domain) + (right.convertTo(a.domain) - left.convertTo(a.domain)) * 0.5;
    bool answer = true;
    {
        UWindowUpdateLock lock(ruler);
        int32 offset = 0;
        int32 anchorX = 0;
        int32 leftX = 0;
        // Remembers how far the anchor lies from the left edge, so this has to be measured before
        // the zoom changes. With the anchor at pixel 500 and the left edge at 400 the offset is
        // 100; if zooming in moves the anchor to 1000, the view scrolls to 900.
        if (!centre)
        {
            timeScale->timeToPixel(a, anchorX);
            timeScale->timeToPixel(left, leftX);
            offset = anchorX - leftX;
        }
        timeScale->setZoom(zoom);
        refreshViews(redraw);
        timeScale->timeToPixel(a, anchorX);
        if (centre)
        {
            // The range values hold the visible range at the new zoom now.
            int32 rightX = 0;
            timeScale->timeToPixel(leftTimeValue->getTime(), leftX);
            timeScale->timeToPixel(rightTimeValue->getTime(), rightX);
            setScrollPosition(std::max(0, anchorX - (rightX - leftX) / 2));
        }
        else
            setScrollPosition(std::max(0, anchorX - offset));
        // The hook sees the range that resulted from the zoom, and the anchor only when its
        // distance from the left edge is being kept. If it answers true, its range is applied in
        // the same way as in setVisibleRange: zoom, refit, then scroll.
        if (flags & kRangeHook)
        {
            TTime l(leftTimeValue->getTime());
            TTime r(rightTimeValue->getTime());
            if (adjustVisibleRange(l, r, hookArg, centre ? nullptr : &a, (flags & kRestoringRange) != 0))
            {
                const int32 w = visibleWidth();
                const TTimeDomain& zoomDomain = timeScale->getZoomDomain();
                const double d = r.convertTo(zoomDomain) - l.convertTo(zoomDomain);
                if (!ruler || !rulerScrollView())
                    answer = false;
                else if (w >= 1 && d > 0.0)
                {
                    timeScale->setZoom(d / w);
                    refreshViews(redraw);
                    int32 x = 0;
                    timeScale->timeToPixel(l, x);
                    setScrollPosition(x);
                }
            }
        }
        // Deferred notices are delivered while the window is still locked and kChangingRange still
        // set, so that they belong to this change and do not start another.
        if (redraw) FDependencies::instance()->flushDeferred(nullptr);
    }
    flags &= ~kChangingRange;
    gTimeEditLastZoomTime = timeEditNow();
    return answer;
}

bool PTimeEditController::zoomAroundFocus(double zoom, bool redraw, int32 hookArg)
{
    // The anchor is the mouse time when that is enabled, otherwise the time from the first unit
    // that supplies one, otherwise the transport cursor.
    TTime anchor(cursorTime);
    if (isMouseTimeEnabled())
        anchor = mouseTime->getTime();
    else
    {
        bool found = false;
        forEachTimeUnit(
            [&](PEditUnitController& unit)
            {
                if (!found && unit.getZoomAnchor(anchor)) found = true;
            });
        // Assigned again because a unit that answered false may still have written to the anchor.
        if (!found) anchor = cursorTime;
    }
    return setZoom(anchor, zoom, redraw, true, hookArg);
}

bool PTimeEditController::zoomStep(bool in)
{
    flags |= kZooming;
    // The factors are inverse to each other, so a step in and a step out lead back to the start:
    // 0.6 becomes 0.5, and 0.5 times 1.2 is 0.6.
    const double factor = in ? 5.0 / 6.0 : 1.2;
    zoomAroundFocus(factor * timeScale->getZoom(), true, in ? 1 : 0);
    flags &= ~kZooming;
    // Refreshes asked for during the step were parked under kRefreshAfterBurst by requestRefresh.
    // They are moved to kRefreshSoon, which onIdle handles without needing kZooming.
    if (flags & kRefreshAfterBurst)
    {
        flags |= kRefreshSoon;
        flags &= ~kRefreshAfterBurst;
    }
    // A run of steps makes one history entry. The time is noted only together with the entry, so
    // onIdle counts kZoomBurstLength from the first step of the run and later steps do not extend
    // it.
    if (!(flags & kZoomEntryRecorded))
    {
        pushZoomHistory();
        flags |= kZoomEntryRecorded;
        lastZoomStepTime = timeEditNow();
    }
    return true;
}

void PTimeEditController::setScaleEditing(bool begin)
{
    if (begin)
    {
        // Between begin and end kZooming stays set, so requested refreshes wait for onIdle to
        // spread them out. One history entry is made for the whole gesture, and the end carries
        // out at once what is still waiting.
        flags |= kZooming;
        gTimeEditLastZoomTime = timeEditNow();
        pushZoomHistory();
        return;
    }
    flags &= ~kZooming;
    if (flags & kRefreshAfterBurst)
    {
        flags &= ~kRefreshAfterBurst;
        refreshUnits();
        redrawFirstUnitWindow();
    }
}

void PTimeEditController::pushTrackZoom()
{
    if (flags & kZoomEntryRecorded) return;
    pushZoomHistory();
    flags |= kZoomEntryRecorded;
    lastZoomStepTime = timeEditNow();
}

void PTimeEditController::requestRefresh()
{
    // During a zoom gesture the refresh waits for kBurstRefreshDelay or the end of the gesture;
    // otherwise it waits for kSingleRefreshDelay. Both are handled in onIdle, so several requests
    // lead to one refresh.
    flags |= (flags & kZooming) ? kRefreshAfterBurst : kRefreshSoon;
}

void PTimeEditController::setZoomFactor(const TTime& factor)
{
    // Brings the scale's range up to date first, so that the maximum zoom is asked for with the
    // units' present content.
    refreshViews(false);
    const double z =
        factor.value == -1.0 ? timeScale->getMaxZoom() : factor.convertTo(timeScale->getZoomDomain());
    flags |= kChangingRange;
    timeScale->setZoom(z);
    refreshViews(false);
    // Without a transport the view starts at the beginning. Otherwise the cursor is put in the
    // middle: at pixel 1000 with a width of 800 the position is 600, and it never goes below 0.
    if (flags & kNoTransport)
        setScrollPosition(0);
    else
        setScrollPosition(std::max(0, cursorPixel - visibleWidth() / 2));
    FDependencies::instance()->flushDeferred(nullptr);
    flags &= ~kChangingRange;
}

void PTimeEditController::noteRangeForZoomLast()
{
    const TTime& left = leftTimeValue->getTime();
    const TTime& right = rightTimeValue->getTime();
    // Compared in the domain of the remembered values and with a small tolerance, so a range that
    // differs only by rounding does not replace them.
    const bool same = std::fabs(previousLeft.value - left.convertTo(previousLeft.domain)) < 0.00001 &&
                      std::fabs(previousRight.value - right.convertTo(previousRight.domain)) < 0.00001;
    if (!same)
    {
        previousLeft = left;
        previousRight = right;
    }
}

bool PTimeEditController::zoomFull()
{
    // The range must be noted before it is changed, since zoomLast returns to what is stored here.
    noteRangeForZoomLast();
    pushZoomHistory();
    return setVisibleRange(timeScale->getOrigin(), timeScale->getEnd(), true, true, 0);
}

bool PTimeEditController::zoomLast(bool query)
{
    // Two zeros mean that no range is remembered. This is the start state, and the end of this
    // method returns to it, so one noted range can be restored once.
    if (previousLeft.value == 0.0 && previousRight.value == 0.0) return false;
    if (query) return true;
    {
        UWindowUpdateLock lock(ruler);
        pushZoomHistory();
        // Tells adjustVisibleRange, through its last argument, that an earlier range is being
        // restored and not a new one chosen.
        flags |= kRestoringRange;
        setVisibleRange(previousLeft, previousRight, true, false, 0);
        flags &= ~kRestoringRange;
    }
    previousLeft = timeEditSeconds(0.0);
    previousRight = timeEditSeconds(0.0);
    return true;
}

bool PTimeEditController::zoomToLocators()
{
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport) return false;
    pushZoomHistory();
    return setVisibleRange(transport->getLeftLocator(), transport->getRightLocator(), true, true, 0);
}

void PTimeEditController::pushZoomHistory()
{
    if (!zoomHistory) return;
    auto* entry = new PZoomUndoCommand(this);
    zoomHistory->add(entry);
    // Gives up the reference from the creation, so that the history alone decides how long the
    // entry lives.
    entry->releaseRef();
}

void PTimeEditController::captureZoomState(TTime& left, TTime& right, UScale*& verticalZoom)
{
    // Without a ruler in a scroll view the times stay as the caller set them. The vertical zoom is
    // null unless the active unit's focused viewer is a PTimeView, and restoreZoomState then
    // leaves the vertical zoom alone.
    getVisibleRange(left, right);
    verticalZoom = nullptr;
    if (GEditUnitController* unit = getActiveUnit())
        if (GViewer* focus = unit->focusViewer())
            if (focus->isA("PTimeView")) static_cast<PTimeView*>(focus)->saveValueZoom(verticalZoom);
}

void PTimeEditController::restoreZoomState(const TTime& left, const TTime& right, UScale* verticalZoom)
{
    UWindowUpdateLock lock(ruler);
    setVisibleRange(left, right, true, false, 0);
    // The vertical zoom goes to the time view that has the focus now, which need not be the one it
    // was captured from.
    if (verticalZoom)
        if (GEditUnitController* unit = getActiveUnit())
            if (GViewer* focus = unit->focusViewer())
                if (focus->isA("PTimeView")) static_cast<PTimeView*>(focus)->restoreValueZoom(verticalZoom);
}

void PTimeEditController::updateDisplayInterval()
{
    const double z = timeScale->getZoom();
    if (!(z > 0.0) || (flags & kNoTransport)) return;
    TransportDevice* device = TransportDevice::getInstance();
    if (!device || device->getDisplayMode() != 1) return;
    const double secondsPerPixel =
        TTimeDomain::convert(timeScale->getZoomDomain(), TTimeDomain::secondsDomain, z);
    // The interval grows with the time per pixel, since a coarser view needs fewer position
    // updates: 0.04 seconds per pixel gives 10, while 0.01 would give 2.5 and is raised to 4.
    device->setDisplayInterval(std::max(4.0, secondsPerPixel * 250.0));
}

// ---------------------------------------------------------------------------
// Following the transport

void PTimeEditController::followTransport()
{
    if (flags & kNoTransport)
    {
        cursorPixel = 0;
        cursorTime = timeEditSeconds(0.0);
        return;
    }
    TransportDevice* device = TransportDevice::getInstance();
    if (!device) return;
    // Guards against being added to the device twice, as this method runs on each "Before Open"
    // and from setFollowTransport.
    if (!displayRegistered)
    {
        device->addTransportDisplay(this);
        displayRegistered = true;
    }
    // Sets the time only. The pixel place follows in updateScaleRange, which notify() reaches
    // through refreshViews after calling this on opening.
    cursorTime = device->getDisplayTimeValue().getTime();
}

void PTimeEditController::setFollowTransport(bool state)
{
    const bool following = !(flags & kNoTransport);
    // Being allowed to follow and being registered are separate states: a request to follow goes
    // on when the flag permits it but the device does not know this controller yet. A request to
    // stop returns early when following is already off.
    if (state == following && (state == displayRegistered || !state)) return;
    if (!state)
    {
        flags |= kNoTransport;
        if (displayRegistered)
            if (TransportDevice* device = TransportDevice::getInstance())
                device->removeTransportDisplay(this);
        displayRegistered = false;
        return;
    }
    flags &= ~kNoTransport;
    followTransport();
}

void PTimeEditController::displayTransportPosition(double seconds)
{
    if (flags & (kPointFollow | kPointFollowPlayback)) return;
    if (timeScale->getFlags() & PTimeScale::kFixedFormat) return;
    if (flags & kNoTransport)
    {
        setFollowTransport(false);
        return;
    }
    // showCursorTime returns early when the pixel is unchanged. Making the stored pixel wrong by
    // one forces a full pass, so a stopped transport with stationary cursors is still brought back
    // to the middle.
    if (!timeEditTransportRunning() && !(flags & kAutoScrollSuspended) && gTimeEditStationaryCursors)
        --cursorPixel;
    showCursorTime(timeEditSeconds(seconds));
}

void PTimeEditController::suspendAutoScroll(bool suspend)
{
    if (suspend)
    {
        // Only an autoscroll that is on can be suspended, and only while something is playing. The
        // flag remembers that it was on, which lets the resuming branch switch it back without
        // turning on what the user had switched off.
        if (autoScrollValue->getValue() <= 0 || (flags & kAutoScrollSuspended)) return;
        if (!timeEditTransportRunning() && !(flags & kPointFollowPlayback)) return;
        flags |= kAutoScrollSuspended;
        autoScrollValue->setValue(0);
        autoScrollValue->changed(UValue::kChanged);
        return;
    }
    if (!(flags & kAutoScrollSuspended)) return;
    flags &= ~kAutoScrollSuspended;
    autoScrollValue->setValue(1);
    autoScrollValue->changed(UValue::kChanged);
}

void PTimeEditController::setPointFollowPlayback(bool state)
{
    if (state)
    {
        flags |= kPointFollowPlayback;
        return;
    }
    flags &= ~kPointFollowPlayback;
    suspendAutoScroll(false);
}

void PTimeEditController::showCursorTime(const TTime& time)
{
    // Places the cursor and decides whether the view has to scroll. The time is snapped first if
    // wanted and then mapped by the first unit that maps transport times; later units are not
    // asked once one has done so.
    TTime t(time);
    if (flags & kSnapTransport) timeScale->snap(t, PTimeScale::kNearest);
    bool mapped = false;
    forEachTimeUnit(
        [&](PEditUnitController& unit)
        {
            if (mapped || !unit.mapsTransportTime() || unit.isTimeMappingSuspended()) return;
            TTime out(t);
            unit.mapTransportTime(t, out);
            t = out;
            mapped = true;
        });
    int32 x = 0;
    timeScale->timeToPixel(t, x);
    // Kept even when the pixel stays the same, so that the next change of zoom places the cursor
    // from the exact time.
    cursorTime = t;
    if (x == cursorPixel) return;
    const bool hasWindow = getWindow() != nullptr || (ruler && ruler->getWindow());
    TransportDevice* device = TransportDevice::getInstance();
    const bool edit = device && device->isEditModeOn() && !device->isEditModeHeld();
    // While the user drags something, or in the device's edit mode, the view must not scroll. The
    // cursors are moved here only for kCursorOnly or edit mode; during a plain drag just the pixel
    // is noted.
    if ((flags & (kManipulating | kCursorOnly)) || edit)
    {
        if ((flags & kCursorOnly) || edit) moveCursors(x, hasWindow);
        cursorPixel = x;
        return;
    }
    URect r;
    const bool haveRuler = rulerVisibleRect(r);
    // A tenth of the visible width less one pixel, so 79 for 800. The cursor counts as out of view
    // once it enters this strip at the right edge, which makes the view turn before the cursor
    // reaches the end. Following a point uses no margin.
    const int32 margin = haveRuler ? ((flags & kPointFollow) ? 0 : r.getWidth() / 10 - 1) : 0;
    bool visible = true;
    if (haveRuler)
    {
        if (r.left >= 1 && x < r.left)
            visible = false;
        else
            visible = x <= r.right - margin;
        setFlagBit(kCursorHidden, !visible);
    }
    if (autoScrollValue->getValue() <= 0 && !(flags & kPointFollow))
    {
        moveCursors(x, hasWindow);
        cursorPixel = x;
        return;
    }
    if (!haveRuler) return;
    if (gTimeEditStationaryCursors && !(flags & kPointFollow))
    {
        // Scrolls so that the cursor stands in the middle. Near the ends bound() limits the
        // position; when that leaves the scroll value unchanged, the cursor itself moves instead.
        const int32 p = scrollValue->bound(x - r.getWidth() / 2);
        if (p != scrollValue->getValue())
        {
            moveCursors(x, false);
            cursorPixel = x;
            if (flags & kUserScrolling)
                suspendAutoScroll(true);
            else
                setScrollPosition(p);
        }
        else
        {
            moveCursors(x, hasWindow);
            cursorPixel = x;
        }
        return;
    }
    moveCursors(x, hasWindow);
    // The distance tells the direction and has to be taken before the stored pixel is overwritten.
    const int32 dx = x - cursorPixel;
    cursorPixel = x;
    if (visible) return;
    if (flags & kPointFollow)
    {
        Veltraxon::Point point(x + ((flags & kPointFollowPlayback) ? margin : 0), r.top);
        ruler->scrollPointIntoView(point);
        return;
    }
    // The user's scrolling wins: autoscroll is suspended instead of pulling the view back to the
    // cursor.
    if (flags & kUserScrolling)
    {
        suspendAutoScroll(true);
        return;
    }
    int32 position = 0;
    if (dx > 0)
    {
        // If the cursor is in the right strip and the active cycle's right locator is in view, no
        // page is turned, because playback will jump back from there.
        if (x >= r.right - margin && x <= r.right)
        {
            TGTransport* transport = TGTransport::getGlobal();
            if (transport && transport->isCycleActive())
            {
                int32 rightX = 0;
                timeScale->timeToPixel(transport->getRightLocator(), rightX);
                if (rightX >= r.left && rightX <= r.right) return;
            }
        }
        // Going forward, the cursor lands one margin from the left edge: pixel 1000 with a margin
        // of 79 scrolls to 921. Going back it lands near the right edge: with a width of 800 the
        // position is 1000 - 800 + 79 = 279.
        position = std::max(0, x - margin);
        if (flags & kScrollSnapping) position = snapScrollPosition(position, 1);
    }
    else
    {
        position = std::max(0, x - r.getWidth() + margin);
        if (flags & kScrollSnapping) position = snapScrollPosition(position, 2);
    }
    setScrollPosition(position);
}

// ---------------------------------------------------------------------------
// Mouse time

void PTimeEditController::setMouseTimeEnabled(bool state)
{
    // Autoscroll and the mouse time exclude each other, so one value is enabled as the other is
    // disabled. The scale's range is renewed before a time outside it is moved to the origin.
    if (mouseTime->isEnabled() == state) return;
    autoScrollValue->setEnabled(!state);
    mouseTime->setEnabled(state);
    updateScaleRange();
    if (state)
    {
        const TTime& t = mouseTime->getTime();
        if (t < timeScale->getOrigin() || t > timeScale->getEnd()) mouseTime->setTime(timeScale->getOrigin());
    }
    forEachTimeView([&](PTimeView& view) { view.showPositionLine(state); });
}

void PTimeEditController::setMouseTime(const TTime& time)
{
    int32 x = 0;
    timeScale->timeToPixel(time, x);
    // Times that fall on the same pixel are dropped, so the stored mouse time may differ from the
    // given one by less than a pixel.
    if (x == mouseTimePixel) return;
    mouseTime->setTime(time);
    URect r;
    if (rulerVisibleRect(r) && ((r.left > 0 && x < r.left) || x > r.right))
        ruler->scrollPointIntoView(Veltraxon::Point(x, r.top));
    movePositionLines(x, true);
    mouseTimePixel = x;
}

// ---------------------------------------------------------------------------
// Notices and messages

void PTimeEditController::update(CmObject* sender, int32 code)
{
    if (sender == timeScale)
    {
        const uint32 scaleFlags = timeScale->getFlags();
        // The zooming method that set the flag refreshes the views itself; a second refresh from
        // here would repeat it in the middle of the change.
        if (flags & kChangingRange)
        {
            if (scaleFlags & PTimeScale::kZoomChanged) updateDisplayInterval();
            return;
        }
        if (countUnits() > 0)
        {
            UWindowUpdateLock lock(ruler);
            if (scaleFlags & PTimeScale::kDisplayChanged) mouseTime->setDomain(timeScale->getDomain());
            refreshViews(false);
            for (int32 i = 0; i < countUnits(); ++i)
                if (GEditUnitController* unit = getUnitAt(i)) unit->update(sender, code);
            if (mouseTimeDisplay) mouseTimeDisplay->setDomain(timeScale->getDomain());
        }
        if (scaleFlags & PTimeScale::kZoomChanged) updateDisplayInterval();
        return;
    }
    if (code == 2)
    {
        GEditController::update(sender, code);
        return;
    }
    auto* value = sender && sender->isA("UValue") ? static_cast<UValue*>(sender) : nullptr;
    if (!value)
    {
        GEditController::update(sender, code);
        return;
    }
    if (value == scrollValue)
    {
        onScrolled();
        return;
    }
    // Edits of the left or right time field set the visible range. The controller's own setTime
    // calls on these values are made while it is refreshing, to report the range.
    if (value == leftTimeValue || value == rightTimeValue)
    {
        setVisibleRange(leftTimeValue->getTime(), rightTimeValue->getTime(), true, false, 0);
        return;
    }
    if (value == autoScrollValue)
    {
        // An edit by hand replaces a suspension, so a later resume finds no flag and does not
        // override the user's choice.
        flags &= ~kAutoScrollSuspended;
        if (!timeEditTransportRunning())
        {
            // As in displayTransportPosition, a pixel off by one makes showCursorTime do its full
            // work, so switching autoscroll on while stopped brings the cursor into view at once.
            --cursorPixel;
            if (TransportDevice* device = TransportDevice::getInstance())
                showCursorTime(device->getDisplayTimeValue().getTime());
        }
        return;
    }
    if (value == snapValue)
    {
        FMessage message("Snap OnOff");
        message.setInt("Status", snapValue->getValue());
        for (int32 i = 0; i < countUnits(); ++i)
            if (GEditUnitController* unit = getUnitAt(i)) unit->notify(message);
        return;
    }
    if (value == mouseTime)
    {
        const bool on = mouseTime->isEnabled();
        // updateScaleRange overwrites the stored pixel, and the old one is needed below to tell
        // the direction.
        const int32 old = mouseTimePixel;
        updateScaleRange();
        const int32 p = mouseTimePixel;
        URect r;
        if (on && rulerVisibleRect(r))
        {
            const int32 margin = (flags & kPointFollow) ? 0 : r.getWidth() / 10 - 1;
            // A mark outside the view or in its right strip scrolls it. Moving left or not at all
            // places the mark one margin from the right edge, moving right places it one margin
            // from the left edge, never below 0.
            if ((p < r.left && r.left >= 1) || p > r.right - margin)
                setScrollPosition(p - old < 1 ? std::max(0, margin + p - r.getWidth())
                                              : std::max(0, p - margin));
        }
        movePositionLines(p, on);
        return;
    }
    if (value == showInfoValue || value == showOverviewValue)
    {
        const bool isInfo = value == showInfoValue;
        showPanel(isInfo ? infoView : overviewView, value->getValue() != 0, isInfo);
        return;
    }
    const int32 tag = value->getTag();
    // These values concern what is being edited, so the active unit gets them; without an active
    // unit the edit ends here.
    if (tag == kEditingModeTag || tag == kPreviewTag || tag == kPreviewLoopTag)
    {
        if (GEditUnitController* unit = getActiveUnit()) unit->update(sender, code);
        return;
    }
    GEditController::update(sender, code);
}

void PTimeEditController::showPanel(UView* panel, bool show, bool isInfo)
{
    if (!panel || !frameView) return;
    const bool shown = panel->getParent() == frameView;
    // Whether the panel is shown is read from its parent, so a repeated request neither inserts it
    // twice nor releases a reference twice.
    if (shown == show) return;
    if (show)
    {
        URect place(panel->getFrameRect());
        int32 top = toolbarBottom;
        // The overview goes directly below the info panel when that is showing, otherwise directly
        // below the toolbar.
        if (!isInfo && infoView && infoView->getParent() == frameView) top = infoView->getFrameRect().bottom;
        place.offset(0, top - place.top);
        panel->setFrameRect(place, false);
        // This reference is for the frame and is balanced by the releaseRef after removeView. The
        // controller's own one is kept, so a hidden panel can be shown again.
        panel->retain();
        frameView->insertView(0, panel);
    }
    else
    {
        // The frame hands back the reference it held; the controller keeps its own.
        frameView->removeView(panel);
        panel->releaseRef();
    }
    if (isInfo) forEachTimeView([](PTimeView& view) { view.invalidate(); });
}

void PTimeEditController::activate(bool state)
{
    GEditController::activate(state);
    if (state) updateDisplayInterval();
}

void PTimeEditController::manipulationChanged(bool begins)
{
    if (begins)
    {
        // Suspending comes with the start, but the end only clears the flag; autoscroll is resumed
        // through the "ResumeAutoScroll" message or by ending point-follow playback.
        suspendAutoScroll(true);
        flags |= kManipulating;
    }
    else
        flags &= ~kManipulating;
}

void PTimeEditController::windowSized(const URect& oldSize, const URect& rect)
{
    // Only a change of width matters, because the time axis is horizontal. The views are refitted
    // before fitToView compares the ruler's width with the visible one.
    if (!timeScale || oldSize.getWidth() == rect.getWidth()) return;
    refreshViews(true);
    fitToView();
}

bool PTimeEditController::setActiveUnit(GEditUnitController* unit)
{
    // The frame is asked for again after the base class has run, since that decides which unit is
    // active. Both frames are redrawn only when the frame really changed.
    UView* before = getActiveUnit() ? getActiveUnit()->getFrame() : nullptr;
    const bool result = GEditController::setActiveUnit(unit);
    UView* after = getActiveUnit() ? getActiveUnit()->getFrame() : nullptr;
    if (before != after)
    {
        if (before) before->invalidate();
        if (after) after->invalidate();
    }
    return result;
}

bool PTimeEditController::notify(FMessage& message)
{
    if (message.isMessage("Idle"))
    {
        int64 ticks = 0;
        if (message.getInt("CurrentTicks", ticks) != Veltraxon::kResultOk) ticks = timeEditNow();
        // Ends the protection that restoreAttributes set up: from the first idle pass on, the
        // cursor may scroll the view again.
        flags &= ~kCursorOnly;
        onIdle(ticks);
        return GCommandManager::answer(message, 1);
    }
    if (message.isMessage("ResumeAutoScroll"))
    {
        suspendAutoScroll(false);
        return GCommandManager::answer(message, 1);
    }
    if (message.isMessage("Before Open"))
    {
        if ((flags & kScrollSnapping) && scrollValue) scrollValue->setSnapper(this);
        // The order is fixed: the cursor's time comes first, as loading the settings may centre
        // the view on it; then the views are refitted, and last the content is stretched if it is
        // narrower than the view.
        followTransport();
        // A project layout being applied brings the editor's state itself.
        UWindowManager* manager = UWindowManager::instance();
        const bool layoutRestores =
            manager && UWindowManager::isApplyingLayout() && manager->usesProjectLayouts();
        if (!layoutRestores) loadEditorDefaults(getDefaults());
        refreshViews(true);
        fitToView();
        return GEditController::notify(message);
    }
    if (message.isMessage("WillScroll") || message.isMessage("HorizontalScroll"))
    {
        flags |= kUserScrolling;
        return GCommandManager::answer(message, 1);
    }
    if (message.isMessage("ScrollDone"))
    {
        flags &= ~kUserScrolling;
        return GCommandManager::answer(message, 1);
    }
    if (message.isMessage("SuspendAutoScroll"))
    {
        suspendAutoScroll(true);
        return GCommandManager::answer(message, 1);
    }
    if (message.isMessage("Interpret") || message.isMessage("CanInterpret"))
    {
        CmObject* action = message.getObject("Action");
        if (!action) return GCommandManager::answer(message, -1);
        if (action->isA("GAction"))
            if (const int32 answer =
                    interpretCommand(*static_cast<GAction*>(action), message.isMessage("CanInterpret")))
                return GCommandManager::answer(message, answer);
        return GEditController::notify(message);
    }
    if (message.isMessage("Before Close"))
    {
        // The settings are saved while the panels still exist, because saveEditorDefaults records
        // their presence. Afterwards the pointers are cleared, so that the destructor does not
        // release the views a second time.
        if (FDefaults* defaults = getDefaults()) saveEditorDefaults(defaults);
        if (overviewView) overviewView->releaseRef();
        if (infoView) infoView->releaseRef();
        overviewView = nullptr;
        infoView = nullptr;
        return GEditController::notify(message);
    }
    if (message.isMessage("WorkArea Insets"))
    {
        // -1 stands for an inset the message does not carry, and it is handed on to
        // applyWorkAreaInsets as it is.
        int64 left = -1;
        int64 right = -1;
        message.getInt("InsetLeft", left);
        message.getInt("InsetRight", right);
        applyWorkAreaInsets(static_cast<int32>(left), static_cast<int32>(right), message.getObject("Sender"));
        return GCommandManager::answer(message, 1);
    }
    // These messages only set or clear a flag and are then passed to the base class as well,
    // unlike the ones above that are answered here.
    if (message.isMessage("MsgWindowSizeStart")) flags |= kResizing;
    if (message.isMessage("MsgWindowSizeEnd")) flags &= ~kResizing;
    if (message.isMessage("MaximizeWindow") || message.isMessage("MinimizeWindow")) flags |= kMaximized;
    return GEditController::notify(message);
}

void PTimeEditController::onIdle(int64 now)
{
    forEachTimeView([&](PTimeView& view) { view.onIdle(now); });
    if (ruler) ruler->placeCursorAgain();
    // During a long gesture the units are refreshed each time kBurstRefreshDelay has passed since
    // the last zoom.
    if ((flags & kZooming) && (flags & kRefreshAfterBurst) &&
        now - gTimeEditLastZoomTime > kBurstRefreshDelay)
    {
        flags &= ~kRefreshAfterBurst;
        refreshUnits();
        // Lifted for the redraw only, so that a refresh requested while drawing is filed as
        // kRefreshSoon and not added to the gesture's waiting ones; it is set again because the
        // gesture is still going on.
        flags &= ~kZooming;
        redrawFirstUnitWindow();
        flags |= kZooming;
        gTimeEditLastZoomTime = now;
    }
    else if ((flags & kRefreshSoon) && now - gTimeEditLastZoomTime > kSingleRefreshDelay)
    {
        flags &= ~kRefreshSoon;
        refreshUnits();
        redrawFirstUnitWindow();
    }
    // Ends the run of zoom steps, so the next step or track zoom makes a history entry of its own.
    if ((flags & kZoomEntryRecorded) && now - lastZoomStepTime > kZoomBurstLength)
        flags &= ~kZoomEntryRecorded;
    if (flags & kDeferredRefresh)
    {
        refreshViews(true);
        fitToView();
        flags &= ~kDeferredRefresh;
    }
}

void PTimeEditController::redrawAllEditors()
{
    for (int32 i = 0; i < UDesktop::countWindows(); ++i)
    {
        UWindow* window = UDesktop::getWindow(i);
        // Windows without a controller, or with one of another kind, are passed over; the class
        // test also has to come before the cast below.
        CmObject* owner = window ? window->getController() : nullptr;
        if (!owner || !owner->isA("PTimeEditController")) continue;
        window->invalidate();
        if (UView* info = static_cast<PTimeEditController*>(owner)->getInfoView())
        {
            FMessage message("invalid");
            info->notify(message);
        }
    }
    // One redraw of the desktop however many changes asked for it.
    UDesktop* desktop = UDesktop::getDesktop();
    FMessenger* messenger = FMessenger::instance();
    if (desktop && messenger)
        messenger->postMessage(static_cast<CmObject*>(desktop), new FMessage("redrawWindow"), true);
}
