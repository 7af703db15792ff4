// The handle layer of audio events (volume line, fade curves and handles,
// the partners' curves inside a crossfade) and the snap point marker.

#include "audio/events/maudioevent.h"
#include "base/strings/utranslator.h"
#include "editors/audio/paudioeventimage.h"
#include "editors/audio/paudioviewtexts.h"
#include "editors/timeview/mtimeview.h"
#include "editors/tracklist/ptrackview.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/upen.h"
#include "gui/graphics/upolygon.h"
#include "gui/tools/gtool.h"
#include "model/contexts/mcontext.h"
#include "transport/time/ttime.h"

#include <algorithm>

using Veltraxon::Rect;

namespace
{

const UTranslatedString& audioImageSnapPointText = AudioViewTexts::snapPoint;

// Side of the square volume handle and of the triangular fade handles, in pixels. The hit tests on
// the mouse side use a 7 of their own, so the two constants have to change together or the
// clickable zone drifts from the drawn one.
constexpr int32 kHandleSize = 7;
constexpr int16 kGuidePattern = 10;

// The comparisons are strict, so rects that merely touch do not meet: a right edge at 10 against a
// left edge at 10 gives false.
bool meetsRect(const Rect& a, const Rect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The first point is repeated at the end to close the outline, which makes four points. The port's
// brush is left blue, so a later fill has to set its own.
void fillTriangle(UDrawPort& port, int32 x0, int32 y0, int32 x1, int32 y1, int32 x2, int32 y2)
{
    UPolygon triangle(8);
    triangle.moveTo(x0, y0);
    triangle.lineTo(x1, y1);
    triangle.lineTo(x2, y2);
    triangle.lineTo(x0, y0);
    port.setBrush(UBrush(UColor(UColor::kBlue)));
    port.fillPolygon(triangle);
}

// Draws with whatever pen the port holds at that moment; callers pick it with setPen beforehand.
void drawLine(UDrawPort& port, int32 x0, int32 y0, int32 x1, int32 y1)
{
    port.moveTo(Veltraxon::Point(x0, y0));
    port.lineTo(Veltraxon::Point(x1, y1));
}

// One point per pixel column from..to of the mapped curve, hanging from the
// bottom of a band of `height` pixels that starts at `top`.
void drawCurve(UDrawPort& port, MInterpolator* curve, int32 from, int32 to, int32 top, int32 height)
{
    // Both ends are inclusive. The callers clip the range to the update area, so a fade lying
    // wholly outside it arrives with from greater than to and draws nothing.
    if (!curve || from > to) return;
    // Room for two numbers per point plus one spare point. The cap at 32000 keeps the value inside
    // int16 on very wide ranges.
    UPolygon line(static_cast<int16>(std::min(2 * (to - from + 2), 32000)));
    for (int32 x = from; x <= to; ++x)
    {
        // The curve value counts up from the bottom of the band while y grows downwards. With top
        // 20 and height 30, value 30 lands on y 20 and value 0 on y 50.
        const auto y = static_cast<int32>(top + height - curve->getValue(static_cast<double>(x)));
        if (x == from)
            line.moveTo(x, y);
        else
            line.lineTo(x, y);
    }
    port.drawPolyline(line);
}

} // namespace

// Relies on a layout that has already been computed and on layout.clip pointing at the update
// rect. The steps paint over one another, so their order decides what stays visible where the
// curves of two partners cross. The conditions for the handles are mirrored in hitFadeHandle and
// hitVolumeHandle; a change to one side needs the same change on the other.
void PAudioEventImage::drawHandleLayer(AudioEventLayout& layout, UDrawPort& port, const Rect& eventRect,
                                       bool hideHandles)
{
    MAudioEvent* event = layout.event;
    MContext* context = layout.context;
    if (!event || !context || event->isMuted() || !layout.isComputed()) return;
    MTimeView* owner = getView();
    const Rect& update = *layout.clip;
    const int32 top = eventRect.top;
    const int32 height = eventRect.getHeight();
    // Volumes above 1 are drawn as 1, which keeps the line inside the event. With top 10, height
    // 40 and volume 0.75, volumeY is 20 and volumeHeight 30, so the curve band ends at the event's
    // bottom, 50.
    const double v = std::min(1.0, static_cast<double>(event->getVolume()));
    const auto volumeY = static_cast<int32>(top + (1.0 - v) * height);
    const auto volumeHeight = static_cast<int32>(v * height);
    // Fade handles hang from the event's top edge or from the volume line, depending on
    // fadesOnTop.
    const int32 rowY = fadesOnTop ? top : volumeY;

    UPen fadePen(UColor(19));
    if (thickFadeLines)
    {
        fadePen.setWidth(2);
        fadePen.antialias = true;
    }
    UPen guidePen(UColor(19));
    guidePen.style = kGuidePattern;

    GSelection* selection = owner ? owner->getSelection() : nullptr;
    const bool selected =
        owner && owner->hasViewerFlag(kViewShowsSelection) && selection && selection->contains(event);
    GTool* tool = owner ? owner->getTool() : nullptr;
    const bool selectTool = tool && tool->isA("GSelectTool");
    const bool locked = event->isLocked();
    const bool rangeSelection = selection && selection->getSelectionKind() == GSelection::kRangeSelection;

    // 1. Volume line.
    port.setPen(fadePen);
    // At full volume the line would coincide with the top edge, so it is left out. Below that it
    // shows by option, for a selected event, or while a range is selected.
    if (volumeY > top && (showVolumeCurves || selected || rangeSelection))
    {
        // With fades on top a selected event gets the line over its whole width; otherwise the
        // line spans the part between the fades, where the curves meet it.
        if (fadesOnTop && selected)
            drawLine(port, eventRect.left, volumeY, eventRect.right - 1, volumeY);
        else
            drawLine(port, layout.fadeInEndX, volumeY, layout.fadeOutStartX - 1, volumeY);
    }

    // 2. Volume handle.
    const int32 span = layout.fadeOutStartX - layout.fadeInEndX;
    // Three 7 pixel handles side by side take 21 pixels. With fades on top they can collide only
    // near the top edge: a span of 20 hides the handle at volumeY top + 5 but not at top + 8. With
    // fades on the volume line they share a row, so the span alone decides.
    const bool offered = fadesOnTop ? !(span < 22 && volumeY <= top + kHandleSize) : span > 28;
    if (offered && selected && !locked && selectTool)
    {
        const int32 middle = fadesOnTop ? (eventRect.left + eventRect.right) / 2
                                        : (layout.fadeInEndX + layout.fadeOutStartX) / 2;
        int32 y = volumeY;
        // A handle that would reach below the event is moved above the line, so it stays reachable
        // at very low volumes. hitVolumeHandle flips its band by the same test.
        if (y + kHandleSize > eventRect.bottom) y -= kHandleSize;
        port.setBrush(UBrush(UColor(UColor::kBlue)));
        port.fillRect(Rect(middle - 3, y, middle + 4, y + kHandleSize));
    }

    const bool fadeHandles = selected && selectTool && !hideHandles;
    // The symmetry of a crossfade is read from its earlier event: here the previous partner, and
    // for the fade-out further down this event itself. A symmetric crossfade shows no separate
    // fade handle on this event.
    const bool symmetricPrevious = layout.previous && layout.previous->isCrossfadeSymmetric();
    // 3. Fade-in handle.
    if (fadeHandles && !symmetricPrevious && !locked &&
        meetsRect(Rect(layout.fadeInEndX, rowY, layout.fadeInEndX + kHandleSize, rowY + kHandleSize), update))
        fillTriangle(port, layout.fadeInEndX, rowY, layout.fadeInEndX + kHandleSize, rowY, layout.fadeInEndX,
                     rowY + kHandleSize);

    // 4. Fade-in curve.
    if (layout.fadeInEndX != eventRect.left && (layout.previous || showVolumeCurves || selected))
    {
        // With fades on top the handle sits away from the curve's end, and this patterned vertical
        // line ties the two together.
        if (fadesOnTop)
        {
            port.setPen(guidePen);
            drawLine(port, layout.fadeInEndX, top, layout.fadeInEndX, eventRect.bottom);
        }
        port.setPen(fadePen);
        // mapCurve may give null, for which no curve is drawn. A curve it returns carries a
        // reference that is released right after drawing.
        if (MInterpolator* curve =
                mapCurve(eventRect.left, layout.fadeInEndX, volumeHeight, event->getFadeInCurve()))
        {
            drawCurve(port, curve, std::max(eventRect.left, update.left),
                      std::min(layout.fadeInEndX, update.right), volumeY, volumeHeight);
            curve->releaseRef();
        }
    }

    // 5. The previous partner inside the overlap.
    if (MAudioEvent* previous = layout.previous)
    {
        // The partner is drawn from its own volume but inside this event's top and height, so both
        // curves of the overlap appear in one rect.
        const double w = previous->getVolume();
        const auto partnerY = static_cast<int32>(top + (1.0 - w) * height);
        const auto partnerHeight = static_cast<int32>(w * height);
        port.setPen(fadePen);
        if (MInterpolator* curve = mapCurve(layout.previousFadeOutStartX, layout.previousEndX, partnerHeight,
                                            previous->getFadeOutCurve()))
        {
            // The range stays one pixel inside this event's left edge and one short of the
            // partner's end, where the vertical boundary lines are drawn.
            drawCurve(port, curve, std::max({eventRect.left + 1, layout.previousFadeOutStartX, update.left}),
                      std::min(layout.previousEndX - 1, update.right), partnerY, partnerHeight);
            curve->releaseRef();
        }
        // The partner's fade-out begins after this event does, so up to that point the partner
        // plays at its plain volume, shown as a level line. The triangle points left, as a
        // fade-out handle does.
        if (layout.previousFadeOutStartX > eventRect.left)
        {
            drawLine(port, eventRect.left, partnerY, layout.previousFadeOutStartX, partnerY);
            if (selected || (selection && selection->contains(previous)))
                fillTriangle(port, layout.previousFadeOutStartX, partnerY,
                             layout.previousFadeOutStartX - kHandleSize, partnerY,
                             layout.previousFadeOutStartX, partnerY + kHandleSize);
        }
        // A grey line beside a black one marks where the partner ends. The test against the update
        // area skips both when that column is not being repainted.
        if (layout.previousEndX >= update.left && layout.previousEndX <= update.right)
        {
            port.setPen(UPen(UColor::kGray20));
            drawLine(port, layout.previousEndX - 1, top - 1, layout.previousEndX - 1, eventRect.bottom);
            port.setPen(UPen(UColor::kBlack));
            drawLine(port, layout.previousEndX, top - 1, layout.previousEndX, eventRect.bottom);
        }
    }

    // 6. Fade-out handle.
    const bool symmetricNext = layout.next && event->isCrossfadeSymmetric();
    // Mirror of the fade-in handle: the square tested against the update area and the triangle
    // extend left from fadeOutStartX, so the handle stays inside the event's faded part's inner
    // side.
    if (fadeHandles && !symmetricNext && !locked &&
        meetsRect(Rect(layout.fadeOutStartX - kHandleSize, rowY, layout.fadeOutStartX, rowY + kHandleSize),
                  update))
        fillTriangle(port, layout.fadeOutStartX, rowY, layout.fadeOutStartX - kHandleSize, rowY,
                     layout.fadeOutStartX, rowY + kHandleSize);

    // 7. Fade-out curve.
    if (layout.fadeOutStartX != eventRect.right && (layout.next || showVolumeCurves || selected))
    {
        if (fadesOnTop)
        {
            port.setPen(guidePen);
            drawLine(port, layout.fadeOutStartX, top, layout.fadeOutStartX, eventRect.bottom);
        }
        port.setPen(fadePen);
        if (MInterpolator* curve =
                mapCurve(layout.fadeOutStartX, eventRect.right, volumeHeight, event->getFadeOutCurve()))
        {
            drawCurve(port, curve, std::max(layout.fadeOutStartX, update.left),
                      std::min(eventRect.right, update.right), volumeY, volumeHeight);
            curve->releaseRef();
        }
    }

    // 8. The next partner inside the overlap.
    if (MAudioEvent* next = layout.next)
    {
        // Mirror of the previous partner's step, with the next event's volume and its fade-in
        // curve.
        const double w = next->getVolume();
        const auto partnerY = static_cast<int32>(top + (1.0 - w) * height);
        const auto partnerHeight = static_cast<int32>(w * height);
        port.setPen(fadePen);
        if (MInterpolator* curve =
                mapCurve(layout.nextStartX, layout.nextFadeInEndX, partnerHeight, next->getFadeInCurve()))
        {
            drawCurve(port, curve, std::max(layout.nextStartX + 1, update.left),
                      std::min(layout.nextFadeInEndX, update.right), partnerY, partnerHeight);
            curve->releaseRef();
        }
        // The next event's fade-in is over before this event ends, so the rest of the overlap
        // shows its level line, with a fade-in triangle pointing right.
        if (layout.nextFadeInEndX < eventRect.right)
        {
            drawLine(port, layout.nextFadeInEndX, partnerY, eventRect.right, partnerY);
            if (selected || (selection && selection->contains(next)))
                fillTriangle(port, layout.nextFadeInEndX, partnerY, layout.nextFadeInEndX + kHandleSize,
                             partnerY, layout.nextFadeInEndX, partnerY + kHandleSize);
        }
        if (layout.nextStartX >= update.left && layout.nextStartX <= update.right)
        {
            port.setPen(UPen(UColor::kGray20));
            drawLine(port, layout.nextStartX - 1, top - 1, layout.nextStartX - 1, eventRect.bottom);
            port.setPen(UPen(UColor::kBlack));
            drawLine(port, layout.nextStartX, top - 1, layout.nextStartX, eventRect.bottom);
        }
    }
}

// Draws one of two forms: a plain line for unselected or low events, or a lettered flag for a
// selected event at least 24 pixels high.
void PAudioEventImage::drawSnapPoint(AudioEventLayout& layout, UDrawPort& port, const Rect& eventRect)
{
    MAudioEvent* event = layout.event;
    MContext* context = layout.context;
    if (!event || !context) return;
    MTimeView* owner = getView();
    GSelection* selection = owner ? owner->getSelection() : nullptr;
    // In a view that is a PTrackView the event never counts as selected here, so the flag form
    // does not appear there.
    const bool selected = owner && !owner->isA("PTrackView") && owner->hasViewerFlag(kViewShowsSelection) &&
                          selection && selection->contains(event);
    // While the snap point equals the offset, an unselected event shows no marker.
    if (event->getSnapPoint() == event->getOffset() && !selected) return;
    int32 x = 0;
    if (!xOf(context->headPositionToSeconds(event, event->getSnapPosition()), x)) return;
    const Rect& update = *layout.clip;
    const int32 middle = (eventRect.top + eventRect.bottom) / 2;
    if (eventRect.getHeight() < 24 || !selected)
    {
        // The right edges are exclusive: a line at x equal to eventRect.right would belong to the
        // neighbouring pixel column.
        if (x < eventRect.left || x >= eventRect.right || x < update.left || x >= update.right) return;
        port.setPen(UPen(UColor::kBlue));
        drawLine(port, x, eventRect.top + 2, x, eventRect.bottom - 2);
        return;
    }
    // The flag is 12 pixels wide and starts at the snap position, so it can still be partly
    // visible when x itself lies left of the event or the update area.
    const Rect flag(x, eventRect.top, x + 12, eventRect.bottom);
    if (!meetsRect(flag, eventRect) || !meetsRect(flag, update)) return;
    // The flag may stick out of the event, so the clip is narrowed while it is drawn. No path
    // returns between here and the restore at the end, which later drawing on this port depends
    // on.
    Rect savedClip;
    port.getClipRect(savedClip);
    Rect clip = eventRect;
    clip.bound(savedClip);
    port.setClipRect(clip);
    port.setPen(UPen(UColor::kBlack));
    drawLine(port, x, eventRect.top, x, eventRect.bottom);
    port.setPen(UPen(UColor::kBlue));
    drawLine(port, x + 1, eventRect.top + 2, x + 1, eventRect.bottom - 2);
    const Rect box(x + 1, middle - 6, x + 12, middle + 6);
    port.setBrush(UBrush(UColor(UColor::kGray20)));
    port.fillRect(box);
    port.setPen(UPen(UColor::kBlack));
    port.drawRect(box);
    const char16* text = audioImageSnapPointText.getText();
    // The first character of the translated text is the label, with S standing in when the text is
    // null or empty. The second element terminates the string.
    const char16 letter[2] = {text && text[0] ? text[0] : u'S', 0};
    port.setFont(UFont(2, 10));
    port.drawString(letter, box, 0, 0);
    port.setClipRect(savedClip);
}
