/*
 * Shows the two events of a crossfade as bands one above the other on a common time scale, and
 * turns presses on their handles into drags. All geometry comes from one chain: getEventRect gives
 * the band, getFadeMarks the fade edges inside it and getHandleRects the squares on those edges.
 * Drawing, hit testing and cursor choice use the same chain, so what is seen is what can be
 * grabbed. Events and context are asked of the owning controller each time. The controller's
 * methods at the end embed this viewer in the host, add the waveform zoom and set the time range
 * to scroll over.
 */
#include "editors/audio/pcrossfadeeventview.h"

#include "editors/audio/paudioeventimage.h"

#include "audio/events/maudioevent.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/timeedit/ptimeeditframe.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/uslider.h"
#include "gui/description/fviewnode.h"
#include "gui/editing/gmanipulator.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upen.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uscale.h"
#include "gui/views/uscrollview.h"
#include "model/contexts/mcontext.h"
#include "model/curves/minterpolator.h"
#include "transport/time/ttime.h"

#include <algorithm>
#include <cmath>

namespace
{

// Square indices.
constexpr int32 kSpliceSquare = 0;
// An event fills three of the five squares: the splice, one fade edge and one outer edge. The
// other two stay empty, which tells left and right apart in modeAt without further tests.
constexpr int32 kFadeInEndSquare = 1;
constexpr int32 kFadeOutStartSquare = 2;
constexpr int32 kRightStartSquare = 3;
constexpr int32 kLeftEndSquare = 4;

constexpr int32 kSquareCursor = 6;
constexpr int32 kBodyCursor = 5;

// The height of the waveform zoom beside the event view.
constexpr int32 kDataZoomBand = 60;

// Project seconds where the event's clip audio ends as the event plays it
// (its slip range ends where the clip's audio runs out).
double clipAudioEnd(MContext* context, MAudioEvent* event)
{
    // Example: content starts at 10 s, the event runs from 12 to 16 s and the slip range ends at
    // 5. The clip then has 5 + 4 = 9 s of audio and ends at 19 s. Without a slip range the result
    // is the event's own end.
    const double start = context->getEventContentStart(event);
    double length = context->getEventEnd(event) - start;
    double from = 0.0, to = 0.0;
    if (event->getSlipRange(context, from, to))
        length = to + (context->getEventEnd(event) - context->getEventStart(event));
    return start + length;
}

// Right and bottom edges are outside, so adjoining rectangles do not both claim a point. The test
// for empty rectangles keeps unused squares from being hit.
bool inside(const URect& rect, const Veltraxon::Point& where)
{
    return !rect.isEmpty() && where.x >= rect.left && where.x < rect.right && where.y >= rect.top &&
           where.y < rect.bottom;
}

} // namespace

MCrossfadeEventViewer::MCrossfadeEventViewer(const Veltraxon::Rect& frame, MContext* context,
                                             MCrossfadeEditUnitController* owner)
    : MTimeView(frame, context), owner(owner)
{
    // The audio image draws the waveforms (and redraws once a clip's
    // waveform is ready).
    setViewImage(new PAudioEventImage(this));
}

bool MCrossfadeEventViewer::secondsToPixel(double seconds, int32& x) const
{
    return timeToPixel(TTime(TTimeDomain::secondsDomain, seconds), x);
}

double MCrossfadeEventViewer::pixelToSeconds(int32 x) const
{
    TTime at(TTimeDomain::secondsDomain, 0.0);
    pixelToTime(x, at);
    return at.seconds();
}

// False for an event that is neither the left nor the right one. The left event takes the upper
// half and the right event the lower.
bool MCrossfadeEventViewer::getEventRect(MEvent* event, MContext* context, URect& rect)
{
    if (!owner || !event || !context) return false;
    const bool isLeft = event == owner->getLeftEvent();
    if (!isLeft && event != owner->getRightEvent()) return false;
    int32 left = 0, right = 0;
    if (!secondsToPixel(context->getEventStart(event), left) ||
        !secondsToPixel(context->getEventEnd(event), right))
        return false;
    // Both bands get the same height; with an odd height such as 101 they are 50 each and the last
    // row stays free.
    const int32 half = getHeight() / 2;
    rect = URect(left, isLeft ? 0 : half, right, isLeft ? half : 2 * half);
    return true;
}

// The same rows as the event's band, but as wide as the clip's audio, including what the event's
// edges cut off.
bool MCrossfadeEventViewer::getClipRect(MAudioEvent* event, URect& rect)
{
    MContext* context = owner ? owner->getEditContext() : nullptr;
    URect band;
    if (!event || !context || !getEventRect(event, context, band)) return false;
    int32 left = 0, right = 0;
    if (!secondsToPixel(context->getEventContentStart(event), left) ||
        !secondsToPixel(clipAudioEnd(context, event), right))
        return false;
    rect = URect(left, band.top, right, band.bottom);
    return true;
}

// Fills, in this order, the fade-in end, the fade-out start, the fade-in splice and the fade-out
// splice, all as pixel columns.
bool MCrossfadeEventViewer::getFadeMarks(MAudioEvent* event, int32 (&marks)[4])
{
    MContext* context = owner ? owner->getEditContext() : nullptr;
    URect rect;
    if (!event || !context || !getEventRect(event, context, rect)) return false;
    const double start = context->getEventStart(event);
    const double end = context->getEventEnd(event);
    const double inSpan =
        event->getFadeInLength() > 0.0 ? MCrossfadeEditUnitController::fadeInSpan(context, event) : 0.0;
    const double outSpan =
        event->getFadeOutLength() > 0.0 ? MCrossfadeEditUnitController::fadeOutSpan(context, event) : 0.0;
    // The values for an event without fades: the fade edges lie on the event's edges, and -1 says
    // that there is no splice point.
    int32 inEnd = rect.left, outStart = rect.right, inSplice = -1, outSplice = -1;
    if (inSpan > 0.0)
    {
        secondsToPixel(start + inSpan, inEnd);
        secondsToPixel(start + inSpan * event->getFadeInSplice(), inSplice);
    }
    if (outSpan > 0.0)
    {
        // The fade-out is measured back from the end. An event ending at 20 s with a span of 4 s
        // and a splice of 0.5 has its edge at 16 s and its splice at 18 s.
        secondsToPixel(end - outSpan, outStart);
        secondsToPixel(end - outSpan * event->getFadeOutSplice(), outSplice);
    }
    // The fades of a crossfaded side never cross the other fade's edge.
    if (event->getPrevPartner() && outStart < inEnd) outStart = inEnd;
    // When both sides have partners the line above has already moved the fade-out edge, so the
    // fade-in edge wins. Edges 120 and 100 become 120 and 120.
    if (event->getNextPartner() && inEnd > outStart) inEnd = outStart;
    marks[0] = inEnd;
    marks[1] = outStart;
    marks[2] = inSplice;
    marks[3] = outSplice;
    return true;
}

// The squares are emptied before anything can fail, which lets callers ignore the result and just
// find nothing to hit or draw.
bool MCrossfadeEventViewer::getHandleRects(MAudioEvent* event, URect (&rects)[kHandleCount])
{
    for (URect& rect : rects)
        rect = URect();
    MContext* context = owner ? owner->getEditContext() : nullptr;
    URect band;
    int32 marks[4] = {};
    if (!event || !context || !getEventRect(event, context, band) || !getFadeMarks(event, marks))
        return false;
    const int32 s = kHandleSize;
    const int32 middle = band.top + (band.getHeight() - s) / 2;
    if (event == owner->getLeftEvent())
    {
        if (event->getFadeOutLength() > 0.0 && marks[3] >= 0)
            rects[kSpliceSquare] = URect(marks[3] - s / 2, band.bottom - s, marks[3] + s / 2, band.bottom);
        // The fade-edge squares lie against their mark on the side away from the fade, at the top.
        // The splice squares are centred on their mark at the bottom.
        rects[kFadeOutStartSquare] = URect(marks[1] - s, band.top, marks[1], band.top + s);
        // This square lies outside the event, beside its right edge; the right event's start
        // square does the same on the left. Both are reached through the margin that hitEvent
        // adds.
        rects[kLeftEndSquare] = URect(band.right, middle, band.right + s, middle + s);
    }
    else
    {
        if (event->getFadeInLength() > 0.0 && marks[2] >= 0)
            rects[kSpliceSquare] = URect(marks[2] - s / 2, band.bottom - s, marks[2] + s / 2, band.bottom);
        rects[kFadeInEndSquare] = URect(marks[0], band.top, marks[0] + s, band.top + s);
        rects[kRightStartSquare] = URect(band.left - s, middle, band.left, middle + s);
    }
    return true;
}

MAudioEvent* MCrossfadeEventViewer::hitEvent(const Veltraxon::Point& where)
{
    MContext* context = owner ? owner->getEditContext() : nullptr;
    if (!context) return nullptr;
    for (MAudioEvent* event : {owner->getLeftEvent(), owner->getRightEvent()})
    {
        URect rect;
        if (!event || !getEventRect(event, context, rect)) continue;
        // Widened at both sides for the squares outside the band. The margin must be at least
        // kHandleSize, or part of those squares could not be grabbed.
        rect.left -= kHitMargin;
        rect.right += kHitMargin;
        if (inside(rect, where)) return event;
    }
    return nullptr;
}

// Maps a press to a drag mode, or -1 when nothing there can be dragged. Squares are tested before
// the body, as some of them lie on top of it.
int32 MCrossfadeEventViewer::modeAt(const Veltraxon::Point& where, bool modifier)
{
    MAudioEvent* event = hitEvent(where);
    if (!event || !owner->getLeftEvent() || !owner->getRightEvent()) return -1;
    URect squares[kHandleCount];
    getHandleRects(event, squares);
    const bool isLeft = event == owner->getLeftEvent();
    using M = MCrossfadeMoveManipulator;
    if (inside(squares[kFadeInEndSquare], where)) return M::kFadeInEnd;
    if (inside(squares[kFadeOutStartSquare], where)) return M::kFadeOutStart;
    if (isLeft)
    {
        if (inside(squares[kSpliceSquare], where)) return M::kMoveRegion;
        if (inside(squares[kLeftEndSquare], where)) return M::kLeftEnd;
        // The left event's body cannot be dragged; the right event moves against it.
        return -1;
    }
    if (inside(squares[kSpliceSquare], where)) return M::kMoveRegionRight;
    if (inside(squares[kRightStartSquare], where)) return M::kRightStart;
    URect body;
    getEventRect(event, owner->getEditContext(), body);
    if (inside(body, where)) return modifier ? M::kSlideRightAudio : M::kMoveRight;
    // The margin beside the right event slides its audio.
    return M::kSlideRightAudio;
}

// Follows modeAt: squares get one cursor, and the right event with its margins, where a press also
// drags, gets the other.
int32 MCrossfadeEventViewer::cursorAt(const Veltraxon::Point& where)
{
    MAudioEvent* event = hitEvent(where);
    if (!event) return -1;
    URect squares[kHandleCount];
    getHandleRects(event, squares);
    for (const URect& square : squares)
        if (inside(square, where)) return kSquareCursor;
    if (event == owner->getRightEvent()) return kBodyCursor;
    return -1;
}

bool MCrossfadeEventViewer::onMouseMove(const Veltraxon::Point& where)
{
    const int32 cursor = cursorAt(where);
    UController::instance().setCursor(cursor < 0 ? UCursor::kArrow : cursor, this);
    return true;
}

bool MCrossfadeEventViewer::onSize(const Veltraxon::Rect& oldContent)
{
    // The bands and squares are placed by height, so a change of height moves all of them and
    // needs a full repaint.
    if (oldContent.bottom - oldContent.top != getHeight()) invalidate();
    return MTimeView::onSize(oldContent);
}

bool MCrossfadeEventViewer::getDrawMargins(int32& left, int32& right)
{
    MTimeView::getDrawMargins(left, right);
    if (!owner) return true;
    // The preview last started leaves room for its side's fade.
    if (owner->getPreviewTag() == MCrossfadeEditUnitController::kPreviewFadeOut) right = getHeight() / 2;
    if (owner->getPreviewTag() == MCrossfadeEditUnitController::kPreviewFadeIn) left = getHeight() / 2;
    return true;
}

GManipulator* MCrossfadeEventViewer::createManipulator(GTool* /*tool*/, const Veltraxon::Point& where)
{
    const bool modifier = UController::instance().getModifiers() != 0;
    const int32 mode = modeAt(where, modifier);
    // A press that hits nothing draggable still gets a manipulator, one that does nothing, and
    // does not ask for the automatic zoom.
    if (mode < 0) return new GNullManipulator(true);
    owner->requestAutoZoom();
    return new MCrossfadeMoveManipulator(this, where, pixelToSeconds(where.x), owner, mode);
}

// The divider and events are drawn first and the overlay last, so that it lies on top. The inner
// scope ends the first port, and the overlay starts with a fresh one.
bool MCrossfadeEventViewer::draw(const Veltraxon::Rect& update)
{
    {
        UDrawPort port(this);
        drawBackground(port, update);
        const int32 half = getHeight() / 2;
        port.setPen(UPen(0));
        port.moveTo(Veltraxon::Point(update.left, half));
        port.lineTo(Veltraxon::Point(update.right, half));
        if (owner)
        {
            if (MAudioEvent* left = owner->getLeftEvent()) drawOneEvent(port, left, update);
            // The right event appears just when the left one has a next partner, that is, while
            // the two are joined.
            if (MAudioEvent* left = owner->getLeftEvent(); left && left->getNextPartner())
                drawOneEvent(port, owner->getRightEvent(), update);
        }
    }
    UDrawPort port(this);
    drawOverlay(port, update);
    return true;
}

// Needs an owner, which draw() has tested. A null event or context is accepted and draws nothing.
void MCrossfadeEventViewer::drawOneEvent(UDrawPort& port, MAudioEvent* event, const Veltraxon::Rect& update)
{
    MContext* context = owner->getEditContext();
    URect band, clip;
    if (!event || !context || !getEventRect(event, context, band)) return;
    // Without a clip rectangle the band stands in for it, so the two grey parts have no width and
    // are skipped.
    if (!getClipRect(event, clip)) clip = band;
    // The audio around the event in light grey, the event in light blue.
    auto* image = static_cast<PAudioEventImage*>(getViewImage());
    AudioEventLayout layout(event, context, &update);
    image->computeWarp(layout, this);
    double zoom = 1.0;
    // This is the value that the slider made in createMainView changes. If it is missing or of
    // another class the waveform is drawn at factor 1.
    if (UValue* value = owner->getValue(MCrossfadeEditUnitController::kDataZoom);
        value && value->isA("UZoomValue"))
        zoom = static_cast<UZoomValue*>(value)->getFactor();
    // Draws one stretch of the waveform in one colour. Stretches that are empty or wholly outside
    // the update area are skipped; the row at top and bottom is left to the band's edge.
    auto wave = [&](int32 from, int32 to, int32 colour)
    {
        const URect part(from, band.top + 1, to, band.bottom - 1);
        if (part.right <= part.left || part.right <= update.left || part.left >= update.right) return;
        image->drawWaveform(layout, port, part, zoom, UColor(colour), false);
    };
    wave(clip.left, band.left, 5);
    wave(band.left, band.right, 19);
    wave(band.right, clip.right, 5);
    // The bevel one pixel inside the event.
    URect bevel(band.left + 1, band.top + 1, band.right - 1, band.bottom - 1);
    port.setPen(UPen(1));
    port.moveTo(Veltraxon::Point(bevel.left, bevel.bottom - 1));
    port.lineTo(Veltraxon::Point(bevel.left, bevel.top));
    port.lineTo(Veltraxon::Point(bevel.right - 1, bevel.top));
    // The pen changes at the top right corner without a moveTo(), so the second tone goes on from
    // where the first one ended.
    port.setPen(UPen(11));
    port.lineTo(Veltraxon::Point(bevel.right - 1, bevel.bottom - 1));
    port.lineTo(Veltraxon::Point(bevel.left, bevel.bottom - 1));
    // The fade edges and splice points: white under black.
    int32 marks[4] = {};
    getFadeMarks(event, marks);
    for (int32 x : marks)
    {
        // Leaves out the missing splice points. A mark scrolled off to the left is negative too
        // and needs no line either.
        if (x < 0) continue;
        UPen white(1);
        white.setWidth(2);
        port.setPen(white);
        port.moveTo(Veltraxon::Point(x, band.top));
        port.lineTo(Veltraxon::Point(x, band.bottom));
        port.setPen(UPen(0));
        port.moveTo(Veltraxon::Point(x, band.top));
        port.lineTo(Veltraxon::Point(x, band.bottom));
    }
    // The fade curves, one point per column.
    port.setPen(UPen(11));
    auto drawCurve = [&](MInterpolator* curve, int32 from, int32 to)
    {
        if (!curve || to <= from) return;
        auto* copy = static_cast<MInterpolator*>(curve->clone());
        // The bottom is passed as the lower end of y and the top as the upper, so that louder is
        // higher on screen: in a band from 0 to 50, silence lies on row 50 and full level on row
        // 0. It is done on a clone, as the event's own curve must keep its range.
        copy->setRange(from, to, band.bottom, band.top);
        copy->recalculate();
        bool first = true;
        // Just the columns inside the update area are computed, but over the whole fade's range,
        // so a partial repaint joins up with what is already there.
        for (int32 x = std::max(from, static_cast<int32>(update.left));
             x <= std::min(to, static_cast<int32>(update.right)); ++x)
        {
            const Veltraxon::Point p(x, static_cast<int32>(std::lround(copy->calculate(x))));
            if (first)
                port.moveTo(p);
            else
                port.lineTo(p);
            first = false;
        }
        copy->releaseRef();
    };
    if (event->getFadeInLength() > 0.0) drawCurve(event->getFadeInCurve(), band.left, marks[0]);
    if (event->getFadeOutLength() > 0.0) drawCurve(event->getFadeOutCurve(), marks[1], band.right);
    // The squares.
    URect squares[kHandleCount];
    getHandleRects(event, squares);
    for (const URect& square : squares)
    {
        // Skips the squares that do not belong to this event, and the splice square when it has no
        // fade.
        if (square.isEmpty()) continue;
        port.setBrush(UBrush(0));
        port.fillRect(square);
        URect inner = square;
        // One pixel of the first fill stays visible as the square's border.
        inner.inset(1, 1);
        port.setBrush(UBrush(1));
        port.fillRect(inner);
    }
}

// ---------------------------------------------------------------------------
// The crossfade controller's main view

UView* MCrossfadeEditUnitController::createMainView(const Veltraxon::Rect& rect)
{
    MTimeEditController* host = getTimeEditOwner();
    MContext* context = getEditContext();
    // The view needs a host for its time scale and a context for its events; without either there
    // is no view.
    if (!host || !context) return nullptr;
    auto* frame = new PTimeEditFrame(rect, this);
    // The frame takes the given place, while the viewer inside starts at 0, 0 with the same size.
    const URect local(0, 0, rect.right - rect.left, rect.bottom - rect.top);
    auto* view = new MCrossfadeEventViewer(local, context, this);
    view->setAttachment(UView::kAttachTop | UView::kAttachBottom);
    // Presses reach the view's drags through the unit's select tool.
    view->setFollowsTool(true);
    // Without a current tool a press would have nothing to go through, so the unit's first one is
    // chosen. A tool already set is kept.
    if (!getCurrentTool() && countTools() > 0) setTool(getToolAt(0));
    // The scroll view takes the view; the host gives it its time scale and
    // the ruler's scroll position.
    UScrollView* scrollView = host->embedTimeView(this, frame, view, local, 0);
    // The waveforms' vertical zoom in a band at the scroll view's top right.
    const UScheme* scheme = UScheme::getDefault();
    if (scrollView && scheme)
    {
        URect place(scrollView->getFrameRect());
        const int32 width = scheme->getMetric(UScheme::kScrollBarWidth) > 0
                                ? scheme->getMetric(UScheme::kScrollBarWidth)
                                : 15;
        // The slider takes the top of a column as wide as a scroll bar. For a scroll view from 0
        // to 600 and a width of 15 it lies at 585 to 600.
        const URect band(place.right - width, place.top, place.right, place.top + kDataZoomBand);
        if (UView* zoom =
                scheme->createControl(UScheme::kSlider, band, nullptr,
                                      USlider::kVerticalSmall | USlider::kRamp, getValue(kDataZoom)))
        {
            zoom->setAttachment(UView::kAttachTop | UView::kAttachRight);
            // The scroll view is narrowed once the slider exists, here to 585, so without a slider
            // it keeps the full width.
            place.right -= width;
            scrollView->setFrameRect(place, false);
            frame->addView(zoom);
        }
    }
    return frame;
}

// One node name is handled here; every other node, and a null one, goes to the base class.
UView* MCrossfadeEditUnitController::createViewFromNode(FViewNode* node)
{
    if (!node || node->getName() != "CrossfadeEventView")
        return MEditUnitController::createViewFromNode(node);
    UView* frame = createMainView(node->getRect());
    if (frame) frame->setAttachment(UView::kAttachAll);
    return frame;
}

// The range starts at project time 0 and not at the first event, so positions agree with the
// project's time.
bool MCrossfadeEditUnitController::getContentStart(TTime& time)
{
    time.setTime(TTime(TTimeDomain::secondsDomain, 0.0));
    return true;
}

bool MCrossfadeEditUnitController::getContentEnd(TTime& time)
{
    MContext* context = getEditContext();
    // Without a left event there is no crossfade to measure, and the base class decides.
    if (!context || !leftEvent) return MEditUnitController::getContentEnd(time);
    double end = 0.0, first = context->getEventStart(leftEvent), last = context->getEventEnd(leftEvent);
    for (MAudioEvent* event : {leftEvent, rightEvent})
    {
        if (!event) continue;
        // The event's end counts beside the clip's, because an event may reach past its audio.
        end = std::max({end, clipAudioEnd(context, event), context->getEventEnd(event)});
        first = std::min(first, context->getEventStart(event));
        last = std::max(last, context->getEventEnd(event));
    }
    // The zoom shows the crossfade with its own length on either side.
    time.setTime(TTime(TTimeDomain::secondsDomain, end + (last - first)));
    return true;
}
