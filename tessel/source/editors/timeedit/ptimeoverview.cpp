/*
 * Draws the editor's whole range as a strip and turns mouse gestures on it into new visible
 * ranges. Pixels become times through the strip's own scale, and the result goes to the controller
 * by showRange. The gestures don't move the drawn rectangle themselves: it is computed from the
 * two watched time values, and update redraws the strip when either of them reports a change. A
 * change of size, or an editor range that differs from the fitted one, makes fitToProject set the
 * scale again.
 */
#include "editors/timeedit/ptimeoverview.h"

#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timescale/ptimescale.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upen.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/utrackingpass.h"
#include "gui/windows/urubberband.h"
#include "transport/values/ttimevalue.h"

#include <algorithm>
#include <climits>

namespace
{

constexpr int32 kOverviewOuterColour = 18;
constexpr int32 kOverviewInnerColour = 19;
// Below this many pixels the rectangle is two lines.
constexpr int32 kOverviewLineWidth = 3;

TTime overviewSeconds(double value)
{
    return TTime(TTimeDomain::secondsDomain, value);
}

// The pointer now, in the view's coordinates.
Veltraxon::Point overviewPointer(UView* view)
{
    Veltraxon::Point mouse = UTrackingPass::getMouseOnScreen();
    view->globalToLocal(mouse);
    return mouse;
}

} // namespace

CM_IMPLEMENT_CLASS(PTimeOverview, PTimeView, 0);

PTimeOverview::PTimeOverview() = default;

PTimeOverview::PTimeOverview(const Veltraxon::Rect& frame, PTimeEditController* owner)
    : PTimeView(frame), controller(owner)
{
    if (!controller) return;
    watch(leftTime = controller->getLeftTimeValue());
    watch(rightTime = controller->getRightTimeValue());
    // Its own scale: fitting rewrites origin, end and zoom, which the
    // editor's scale must keep.
    auto* own = new PTimeScale;
    if (PTimeScale* editorScale = controller->getTimeScale())
    {
        own->setTracks(editorScale->getTempoTrack(), editorScale->getSignatureTrack());
        own->setSampleRate(editorScale->getSampleRate());
        own->setDomain(editorScale->getDomain());
    }
    setTimeScale(own);
    own->releaseRef();
    fitToProject();
}

PTimeOverview::PTimeOverview(const PTimeOverview& other) : PTimeView(other), controller(other.controller)
{
    watch(leftTime = other.leftTime);
    watch(rightTime = other.rightTime);
    // The copy gets a scale of its own too; with a shared one, fitting either strip would rewrite
    // the other's origin, end and zoom.
    if (PTimeScale* scale = other.getTimeScale())
    {
        auto* own = new PTimeScale(*scale);
        setTimeScale(own);
        own->releaseRef();
    }
}

PTimeOverview::~PTimeOverview()
{
    unwatch(leftTime);
    unwatch(rightTime);
}

// Takes a reference and registers the strip for change notices. The destructor undoes this through
// unwatch for both values.
void PTimeOverview::watch(TTimeValue* value)
{
    if (!value) return;
    value->retain();
    value->addDependent(this);
}

// Leaves the value before giving up the reference, because the release may destroy it. The pointer
// is taken by reference so that the member itself ends up null and a second call does nothing.
void PTimeOverview::unwatch(TTimeValue*& value)
{
    if (!value) return;
    value->removeDependent(this);
    value->releaseRef();
    value = nullptr;
}

void PTimeOverview::setUnitController(GEditUnitController* unit)
{
    // Not PTimeView's: that one would put the editor's scale in place of
    // the strip's own.
    GViewer::setUnitController(unit);
}

void PTimeOverview::update(CmObject* sender, int32 code)
{
    // Testing the sender for null keeps it from matching a leftTime or rightTime that was not set.
    if (sender && (sender == leftTime || sender == rightTime))
    {
        // The editor's range may have grown or shrunk since the last fit.
        TTime start = overviewSeconds(0.0);
        TTime end = overviewSeconds(0.0);
        PTimeScale* scale = getTimeScale();
        if (scale && controller && controller->getStart(start) && controller->getEnd(end) &&
            (!(start == scale->getOrigin()) || !(end == scale->getEnd())))
            fitToProject();
        URect local;
        getLocalRect(local);
        redrawRect(local);
        return;
    }
    PTimeView::update(sender, code);
}

bool PTimeOverview::draw(const Veltraxon::Rect& update)
{
    UDrawPort port(this);
    drawRangeBackground(port, update);
    drawContent(port, update);
    drawFrame(port);
    return true;
}

void PTimeOverview::drawContent(UDrawPort&, const Veltraxon::Rect&) {}

void PTimeOverview::drawFrame(UDrawPort& port)
{
    const URect r = shownRangeRect();
    // Under three pixels two nested outlines have no room, so two lines side by side stand for the
    // range. Even an empty range at column 50 shows, at columns 50 and 51.
    if (r.right - r.left < kOverviewLineWidth)
    {
        port.setPen(UPen(kOverviewOuterColour));
        port.moveTo(Veltraxon::Point(r.left, r.top));
        port.lineTo(Veltraxon::Point(r.left, r.bottom - 1));
        port.setPen(UPen(kOverviewInnerColour));
        port.moveTo(Veltraxon::Point(r.left + 1, r.top));
        port.lineTo(Veltraxon::Point(r.left + 1, r.bottom - 1));
        return;
    }
    port.setPen(UPen(kOverviewOuterColour));
    port.drawRect(r);
    port.setPen(UPen(kOverviewInnerColour));
    port.drawRect(URect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1));
}

URect PTimeOverview::shownRangeRect() const
{
    int32 x1 = 0, x2 = 0;
    if (leftTime) timeToPixel(leftTime->getTime(), x1);
    if (rightTime) timeToPixel(rightTime->getTime(), x2);
    return URect(x1, 0, x2, getFrameRect().getHeight());
}

bool PTimeOverview::hitTest(const Veltraxon::Point& where, int32& mode, URect& rect)
{
    rect = shownRangeRect();
    const int32 x1 = rect.left, x2 = rect.right, h = rect.bottom;
    mode = kNone;
    // Take a rectangle from 100 to 200: in the lower half, columns below 108 give the left edge,
    // columns above 192 the right edge, and those between move it. The edge zones are open
    // outwards, so the lower half always hits something, and a band or a centring click can only
    // start in the upper half. There a rectangle from 100 to 120 is caught from 96 to 124.
    if (where.y <= h / 2)
    {
        if (x2 - x1 <= kNarrowWidth && where.x >= x1 - kNarrowMargin && where.x <= x2 + kNarrowMargin)
            mode = kMove;
    }
    else if (where.x < x1 + kEdgeZone && where.x < x2)
        mode = kLeftEdge;
    else if (where.x > x2 - kEdgeZone && where.x > x1)
        mode = kRightEdge;
    else
        mode = kMove;
    return true;
}

bool PTimeOverview::onMouseMove(const Veltraxon::Point& where)
{
    int32 mode = kNone;
    URect r;
    hitTest(where, mode, r);
    const int32 number = mode == kMove                             ? UCursor::kMoveHand
                         : mode == kLeftEdge || mode == kRightEdge ? UCursor::kSizeHorizontal
                                                                   : -1;
    UCursor* cursor = number >= 0 ? UCursor::getCursor(number) : nullptr;
    // Null shows the default cursor.
    UController::instance().setCursor(cursor, this);
    if (cursor) cursor->releaseRef();
    return true;
}

bool PTimeOverview::onSize(const Veltraxon::Rect& oldContent)
{
    const bool result = UView::onSize(oldContent);
    fitToProject();
    if (isAttached())
    {
        URect local;
        getLocalRect(local);
        redrawRect(local);
    }
    return result;
}

void PTimeOverview::fitToProject()
{
    PTimeScale* scale = getTimeScale();
    if (!scale || !controller) return;
    TTime start = overviewSeconds(0.0);
    TTime end = overviewSeconds(0.0);
    controller->getStart(start);
    controller->getEnd(end);
    scale->setOrigin(start);
    scale->setEnd(end);
    const int32 width = getWidth();
    // A strip without width keeps its old zoom, which avoids a division by zero; onSize fits it
    // again later.
    if (width <= 0) return;
    // The difference in the scale's zoom domain, which its zoom counts in.
    const TTimeDomain& domain = scale->getZoomDomain();
    // A range of 120 seconds over 600 pixels gives 0.2 seconds per pixel when the zoom domain is
    // seconds.
    scale->setZoom((end.convertTo(domain) - start.convertTo(domain)) / width);
}

void PTimeOverview::showRange(const TTime& left, const TTime& right)
{
    if (controller) controller->setVisibleRange(left, right, true, false, 0);
}

void PTimeOverview::applyRange()
{
    if (leftTime && rightTime) showRange(leftTime->getTime(), rightTime->getTime());
}

bool PTimeOverview::onMouseDown(const Veltraxon::Point& where)
{
    if (!controller || !leftTime || !rightTime) return false;
    int32 mode = kNone;
    URect rect;
    hitTest(where, mode, rect);
    // A drag or a close of the window may drop the strip meanwhile.
    retain();
    if (mode != kNone)
        trackRange(where, mode, rect);
    else if (UCarbonEventHandler::waitForDrag())
        trackBand(where);
    else
        centreOn(where);
    releaseRef();
    return true;
}

void PTimeOverview::trackBand(const Veltraxon::Point& where)
{
    const int32 h = getHeight();
    const URect start(where.x, 0, where.x + 1, h);
    auto* band = new URubberBand(this, start, where, kBandMode);
    band->setLimit(URect(0, 0, getWidth(), h));
    band->show();
    while (UTrackingPass::isMouseDown())
    {
        UTrackingPass::run();
        band->trackTo(overviewPointer(this));
    }
    URect r = band->getRect();
    band->hide();
    band->releaseRef();
    // A band still equal to its first, one pixel wide rectangle changes nothing. One that has
    // shrunk to no width is widened to a pixel below, so that its two columns differ.
    if (r == start) return;
    if (r.right == r.left) r.right = r.left + 1;
    TTime left = overviewSeconds(0.0);
    TTime right = overviewSeconds(0.0);
    pixelToTime(std::min(r.left, r.right), left);
    pixelToTime(std::max(r.left, r.right), right);
    showRange(left, right);
}

void PTimeOverview::centreOn(const Veltraxon::Point& where)
{
    TTime clicked = overviewSeconds(0.0);
    pixelToTime(where.x, clicked);
    TTime start = overviewSeconds(0.0);
    TTime end = overviewSeconds(0.0);
    controller->getStart(start);
    controller->getEnd(end);
    // The visible width is kept and the range pushed back inside the editor's. With an editor
    // range of 0 to 100 seconds and 20 visible, a click at 5 gives -5, which becomes 0 to 20; a
    // click at 95 gives 85 to 105, which becomes 80 to 100.
    const double width = rightTime->getTime().seconds() - leftTime->getTime().seconds();
    double left = clicked.seconds() - width / 2.0;
    if (left < start.seconds()) left = start.seconds();
    double right = left + width;
    if (right > end.seconds())
    {
        right = end.seconds();
        left = right - width;
    }
    showRange(overviewSeconds(left), overviewSeconds(right));
}

void PTimeOverview::trackRange(const Veltraxon::Point& where, int32 mode, const URect& rect)
{
    const int32 width = getWidth();
    URect r = rect;
    // A move starts from the pressed column; an edge follows the first step.
    int32 last = mode == kMove ? where.x : INT_MIN;
    bool first = true;
    do
    {
        if (!first) UTrackingPass::run();
        const int32 column = first ? where.x : overviewPointer(this).x;
        first = false;
        // In a do loop, continue goes to the condition, so a pointer that rests sends no range
        // while the button is still polled. A move pressed and released in one column leaves the
        // visible range as it is.
        if (column == last) continue;
        // In a strip 200 wide, a rectangle from 10 to 60 pressed at 30 and dragged to 15 shifts to
        // -5..45 and is put back at 0..50, keeping its width. An edge follows the pointer's column
        // but not past the opposite edge. The inner max and min keep the lower bound of std::clamp
        // at or below the upper one, which it requires.
        if (mode == kMove)
        {
            const int32 shift = column - last;
            r.left += shift;
            r.right += shift;
            if (r.left < 0)
            {
                r.right -= r.left;
                r.left = 0;
            }
            if (r.right > width)
            {
                r.left -= r.right - width;
                r.right = width;
            }
        }
        else if (mode == kLeftEdge)
            r.left = std::clamp(column, 0, std::max(0, r.right));
        else
            r.right = std::clamp(column, std::min(r.left, width), width);
        TTime left = overviewSeconds(0.0);
        TTime right = overviewSeconds(0.0);
        pixelToTime(r.left, left);
        pixelToTime(r.right, right);
        showRange(left, right);
        last = column;
    } while (UTrackingPass::isMouseDown());
}
