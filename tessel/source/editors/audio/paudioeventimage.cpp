/*
 * Draws an audio event's waveform in up to four pieces: the overlaps with its neighbours, the
 * fade-in, the fade-out and the plain rest. drawAudio narrows the port's clip, has computeWarp and
 * computeLayout turn times into pixel columns in one AudioEventLayout, and passes that to
 * drawWaveform and then to the handle layer. drawWaveform starts from the columns to be redrawn
 * and cuts each finished piece off that range, so the overlaps must come before the fades and the
 * rest last. Curves are cloned and mapped to pixels for each drawing, which leaves the events' own
 * curves untouched.
 */
#include "editors/audio/paudioeventimage.h"

#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/events/paudioimage.h"
#include "audio/events/waveformdrawstyle.h"
#include "audio/streams/audiostream.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timeview/mtimeview.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upen.h"
#include "gui/graphics/upolygon.h"
#include "gui/tools/gtool.h"
#include "model/contexts/mcontext.h"
#include "model/root/mroot.h"
#include "transport/time/ttime.h"

#include <algorithm>
#include <cmath>

using Veltraxon::Rect;

namespace
{

// A curve the renderer reads per pixel column.
class InterpolatorGain : public WaveformGainCurve
{
public:
    // The curve is borrowed, so it must outlive this object; drawFaded's callers release their
    // mapped curve only after the drawing.
    explicit InterpolatorGain(MInterpolator* curve) : curve(curve) {}
    float getGain(int32 x) const override
    {
        return curve ? static_cast<float>(curve->getValue(static_cast<double>(x))) : 1.0f;
    }

private:
    MInterpolator* curve;
};

bool audioImageSameRow(MAudioEvent* a, MAudioEvent* b, bool trackContext)
{
    // In a track's context partners count as being in one row whatever their vertical positions;
    // elsewhere the positions must match before an overlap is treated as a crossfade.
    return trackContext || (a && b && a->getVertical() == b->getVertical());
}

// The clip's image when the clip can be drawn at all; null otherwise.
PAudioImage* drawableImage(MAudioEvent* event)
{
    PAudioClip* clip = event ? event->getAudioClip() : nullptr;
    if (!clip || !clip->isAvailableForDisplay() || clip->getFrameCount() <= 0) return nullptr;
    return clip->getImage(true);
}

Rect boundedBy(const Rect& rect, const Rect& bound)
{
    Rect out = rect;
    out.bound(bound);
    return out;
}

// The columns of `rect` inside `bound`, over the rect's whole height: the
// waveform's rows follow the event's height whatever part of it is being
// redrawn (the port's clip keeps the pixels inside the update).
Rect acrossOf(const Rect& rect, const Rect& bound)
{
    Rect out = rect;
    out.left = std::max(rect.left, bound.left);
    out.right = std::min(rect.right, bound.right);
    // Without common columns the edges would cross: 10 to 20 inside 30 to 40 gives left 30 and
    // right 20. Moving right to 30 makes the width zero, which the callers test for before
    // drawing.
    if (out.right < out.left) out.right = out.left;
    return out;
}

} // namespace

// ----- MCombinedInterpolator -----

MCombinedInterpolator::MCombinedInterpolator(const MCombinedInterpolator& other)
    : MInterpolator(other), members(other.members)
{
    // The vector copy duplicated only the pointers. The destructor releases each member once per
    // object, so the copy needs references of its own.
    for (MInterpolator* member : members)
        member->retain();
}

MCombinedInterpolator::~MCombinedInterpolator()
{
    for (MInterpolator* member : members)
        member->releaseRef();
}

void MCombinedInterpolator::addMember(MInterpolator* member)
{
    // There is no retain here because the reference from mapCurve is passed on. A null from a
    // missing curve or a failed clone leaves the list as it was.
    if (member) members.push_back(member);
}

double MCombinedInterpolator::getValue(double x)
{
    // An empty combination is silence, which drawCrossfadeRegion relies on for an event that is
    // not audible. With two or more members, one mapped to 100 to 200 counts from 95 to 205; where
    // none counts, the product stays 1.
    if (members.empty()) return 0.0;
    if (members.size() == 1) return members.front()->getValue(x);
    double product = 1.0;
    for (MInterpolator* member : members)
        if (x >= member->getXMin() - 5.0 && x <= member->getXMax() + 5.0) product *= member->getValue(x);
    return product;
}

// ----- Geometry -----

bool PAudioEventImage::xOf(double seconds, int32& x) const
{
    MTimeView* owner = getView();
    // Without a view x is not touched, so a default that the caller has put there beforehand stays
    // in force.
    return owner && owner->timeToPixel(TTime(TTimeDomain::secondsDomain, seconds), x);
}

bool PAudioEventImage::isLargeEnough(const Rect& rect)
{
    return rect.getHeight() >= kMinHandleSize && rect.getWidth() >= kMinHandleSize;
}

MInterpolator* PAudioEventImage::mapCurve(double x0, double x1, double height, MInterpolator* curve)
{
    if (!curve) return nullptr;
    // The range is set on a clone because the original belongs to the event and is counted in its
    // own range. recalculate follows setRange so that the copy is prepared for the new range
    // before its first getValue. The caller must release the result or give it to addMember.
    CmObject* copy = curve->clone();
    if (!copy) return nullptr;
    auto* mapped = static_cast<MInterpolator*>(copy);
    mapped->setRange(x0, x1, 0.0, height);
    mapped->recalculate();
    return mapped;
}

void PAudioEventImage::computeLayout(AudioEventLayout& layout, MTimeView* /*view*/, const Rect& eventRect,
                                     bool keepCovered)
{
    layout.flags = AudioEventLayout::kComputed;
    layout.next = layout.previous = nullptr;
    MAudioEvent* event = layout.event;
    MContext* context = layout.context;
    if (!event || !context) return;

    // The rectangle's own edge stands for "no fade": drawWaveform compares both fade positions
    // with these edges before it draws a fade.
    layout.fadeInEndX = eventRect.left;
    if (event->getFadeInLength() > 0.0)
        xOf(context->headPositionToSeconds(event, event->getFadeInLength()), layout.fadeInEndX);
    layout.fadeOutStartX = eventRect.right;
    if (event->getFadeOutLength() > 0.0)
        xOf(context->tailPositionToSeconds(event, event->getFadeOutLength()), layout.fadeOutStartX);

    if (MAudioEvent* previous = event->getPrevPartner())
    {
        layout.previous = previous;
        xOf(context->getEventEnd(previous), layout.previousEndX);
        // A symmetric crossfade is marked on the earlier event.
        const bool symmetric = previous->isCrossfadeSymmetric();
        // In a symmetric crossfade both curves span the whole overlap: the previous event fades
        // out from this event's left edge, and this event's fade-in ends where the previous one
        // ends.
        if (symmetric)
        {
            layout.previousFadeOutStartX = eventRect.left;
            layout.fadeInEndX = layout.previousEndX;
        }
        // Keeps the fade-out from starting inside the fade-in or the overlap: with a fade-out at
        // 130, a fade-in ending at 140 and the previous event ending at 150, it starts at 150.
        layout.fadeOutStartX = std::max({layout.fadeOutStartX, layout.fadeInEndX, layout.previousEndX});
        if (!keepCovered && previous->getVertical() == event->getVertical() &&
            previous->getPriority() > event->getPriority())
            layout.previous = nullptr;
        if (layout.previous && !symmetric)
            xOf(context->tailPositionToSeconds(previous, previous->getFadeOutLength()),
                layout.previousFadeOutStartX);
    }

    if (MAudioEvent* next = event->getNextPartner())
    {
        layout.next = next;
        xOf(context->getEventStart(next), layout.nextStartX);
        const bool symmetric = event->isCrossfadeSymmetric();
        if (symmetric)
        {
            layout.nextFadeInEndX = eventRect.right;
            layout.fadeOutStartX = layout.nextStartX;
        }
        layout.fadeInEndX = std::min({layout.fadeInEndX, layout.fadeOutStartX, layout.nextStartX});
        // Together with the test for the previous partner, this lets just one event of a pair in
        // the same row draw the overlap: the one with the higher priority or, when equal, the
        // later one. At 1 and 1 the earlier event drops its next partner here, while the later
        // keeps its previous one, as that test uses a strict comparison. Changing only one of the
        // two comparisons would draw the crossfade twice or not at all.
        if (!keepCovered && next->getVertical() == event->getVertical() &&
            next->getPriority() >= event->getPriority())
            layout.next = nullptr;
        if (layout.next && !symmetric)
            xOf(context->headPositionToSeconds(next, next->getFadeInLength()), layout.nextFadeInEndX);
    }
}

void PAudioEventImage::computeWarp(AudioEventLayout& layout, MTimeView* /*view*/)
{
    MAudioEvent* event = layout.event;
    MContext* context = layout.context;
    PAudioClip* clip = event ? event->getAudioClip() : nullptr;
    if (!clip || !context) return;
    const int64 frames = clip->getFrameCount();
    const double rate = clip->getSampleRate();
    if (frames <= 0 || !(rate > 0.0)) return;
    const double contentStart = context->getEventContentStart(event);
    int32 x0 = 0, x1 = 0;
    if (!xOf(contentStart, x0) || !xOf(contentStart + static_cast<double>(frames) / rate, x1)) return;
    // Measured over the clip's whole content, not the visible part: 480000 frames at 48000 per
    // second last 10 s, and across 1000 pixels that gives 480. Content narrower than one pixel
    // keeps the default of 1.0, which also avoids a division by zero.
    if (x1 > x0) layout.samplesPerPixel = static_cast<double>(frames) / (x1 - x0);
}

// ----- Drawing -----

int32 PAudioEventImage::waveformStyleFlags(bool plainLook)
{
    int32 flags = 0;
    // The plain look ignores the modulation and hidden waveform preferences, but the wave style
    // still decides between outline and filling.
    if (!plainLook && backgroundModulation) flags |= kStyleModulation;
    if (!plainLook && !showWaveforms) flags |= kStyleNoWaveform;
    switch (waveStyle)
    {
    case kFramed:
        flags |= kStyleOutline;
        flags &= ~0x1;
        break;
    case kSolidAndFramed:
        flags |= kStyleOutline | kStyleFilled;
        break;
    default:
        flags |= kStyleFilled;
        break;
    }
    return flags;
}

void PAudioEventImage::drawContent(MEvent* event, MContext* context, UDrawPort& port, const Rect& innerRect,
                                   const Rect& updateRect, const Rect& /*visibleRect*/)
{
    drawAudio(event, context, port, innerRect, updateRect);
}

void PAudioEventImage::drawAudio(MEvent* event, MContext* context, UDrawPort& port, const Rect& eventRect,
                                 const Rect& updateRect)
{
    if (!event || !event->isA("MAudioEvent") || eventRect.getWidth() < 1) return;
    auto* audio = static_cast<MAudioEvent*>(event);
    MTimeView* owner = getView();
    Rect savedClip;
    port.getClipRect(savedClip);
    // The event, the update area and the clip already in force are intersected, so drawing never
    // reaches beyond what the caller allowed. The saved clip goes back at the end for whatever is
    // drawn next.
    port.setClipRect(boundedBy(boundedBy(eventRect, updateRect), savedClip));

    AudioEventLayout layout(audio, context, &updateRect);
    computeWarp(layout, owner);
    // Up to 6 pixels wide, the layout stays uncomputed: no partners and no fades, so drawWaveform
    // draws the whole range as one plain piece.
    if (eventRect.getWidth() > 6)
        computeLayout(layout, owner, eventRect, owner && owner->hasViewerFlag(kViewKeepsCovered));

    const bool plainLook = owner && owner->hasViewerFlag(kViewPlainLook);
    const bool muted = audio->isMuted();
    // The pen must be set before drawWaveform, which reads the outline colour back from the port.
    // In the start style an event that is not muted keeps the pen the row already had.
    if (plainLook)
        port.setPen(UPen(UColor::kGray70));
    else if (muted)
        port.setPen(UPen(UColor::kGray50));
    else if (waveStyle != kStartStyle)
        port.setPen(UPen(getPlainColor(event, context)));

    const UColor fill = muted ? UColor(UColor::kGray40) : UColor(getEventColor(event, context));
    MEvent* contextOwner = context ? context->getOwner() : nullptr;
    drawWaveform(layout, port, eventRect, 1.0, fill, contextOwner && contextOwner->isA("MTrackEvent"));

    if (!plainLook && !handleLayerHidden && isLargeEnough(eventRect))
    {
        bool handles = true;
        if (owner && owner->hasViewerFlag(kViewPartnerHandlesOnly))
        {
            GSelection* selection = owner->getSelection();
            // With this viewer option the handles need at least one partner in the layout, and
            // each partner present must be selected.
            handles = selection && (layout.previous || layout.next) &&
                      (!layout.previous || selection->contains(layout.previous)) &&
                      (!layout.next || selection->contains(layout.next));
        }
        if (handles) drawHandleLayer(layout, port, eventRect, false);
        if (eventRect.getWidth() > 4) drawSnapPoint(layout, port, eventRect);
    }
    port.setClipRect(savedClip);
}

void PAudioEventImage::drawCrossfadeRegion(UDrawPort& port, const Rect& region, MAudioEvent* earlier,
                                           MAudioEvent* later, MContext* context, const UColor& fill,
                                           double zoom, double samplesPerPixel, int32 earlierOffset,
                                           int32 laterOffset)
{
    MInterpolator* outCurve = earlier->getFadeOutCurve();
    MInterpolator* inCurve = later->getFadeInCurve();
    PAudioImage* imageA = drawableImage(earlier);
    PAudioImage* imageB = drawableImage(later);
    if (!outCurve || !inCurve || !imageA || !imageB) return;
    AudioStream* a = imageA->getStream();
    AudioStream* b = imageB->getStream();
    if (!a || !b || a->getChannels() != b->getChannels()) return;
    MCombinedInterpolator gainA, gainB;
    // The volume enters as the height of the mapped curve, and the style below carries only the
    // zoom. Putting it in both places would apply it twice.
    if (earlier->isAudible())
        gainA.addMember(mapCurve(region.left, region.right, earlier->getVolume(), outCurve));
    if (later->isAudible()) gainB.addMember(mapCurve(region.left, region.right, later->getVolume(), inCurve));
    InterpolatorGain curveA(&gainA), curveB(&gainB);
    WaveformDrawStyle style(zoom, waveformStyleFlags(false));
    static_cast<UPen&>(style) = UPen(fill);
    (void)context;
    // Each image gets its own first column, since the two contents start at different pixels: a
    // region at 300 with contents starting at 100 and 280 reads from columns 200 and 20.
    imageA->drawCrossfade(imageB, port, region, style, samplesPerPixel, region.left - earlierOffset,
                          region.left - laterOffset, &curveA, &curveB);
}

void PAudioEventImage::drawWaveform(AudioEventLayout& layout, UDrawPort& port, const Rect& eventRect,
                                    double zoom, const UColor& fill, bool trackContext)
{
    if (!showWaveforms && !backgroundModulation) return;
    MAudioEvent* event = layout.event;
    MContext* context = layout.context;
    PAudioImage* image = drawableImage(event);
    if (!image || !context) return;
    // The clip is watched from here on, but drawing continues with the image as it is.
    if (!image->isReady()) awaitImage(event->getAudioClip());

    MTimeView* owner = getView();
    // A zoom in progress draws no waveforms; the editor redraws once it ends.
    if (PTimeEditController::isQuickZoom())
        if (PTimeEditController* editor = owner ? owner->findTimeEditController() : nullptr;
            editor && (editor->getStateFlags() & PTimeEditController::kZooming))
        {
            editor->setStateFlags(editor->getStateFlags() | PTimeEditController::kRefreshAfterBurst);
            return;
        }
    const bool plainLook = owner && owner->hasViewerFlag(kViewPlainLook);
    const double gain = static_cast<double>(event->getVolume()) * zoom;
    const int32 flags = waveformStyleFlags(plainLook);
    // The framed look draws in the row's pen; the solid ones fill in the
    // event's colour.
    WaveformDrawStyle style(gain, flags);
    const UColor outline = port.getPen().getColor();
    static_cast<UPen&>(style) = UPen((flags & kStyleFilled) ? fill : outline);

    int32 eventX = 0, contentX = 0;
    xOf(context->getEventStart(event), eventX);
    xOf(context->getEventContentStart(event), contentX);
    // Pixel x of the row shows image column x - origin: the content's
    // start lies contentOffset pixels before the event's.
    const int32 contentOffset = eventX - contentX;
    // With the event at pixel 100 and its content starting at 60, the offset is 40 and the origin
    // 60, so pixel 100 shows image column 40.
    const int32 origin = eventX - contentOffset;
    Rect range = acrossOf(eventRect, *layout.clip);
    const double spp = layout.samplesPerPixel;

    if (layout.next && audioImageSameRow(event, layout.next, trackContext))
    {
        const Rect region =
            acrossOf(Rect(layout.nextStartX, eventRect.top, eventRect.right, eventRect.bottom), *layout.clip);
        if (region.getWidth() > 0)
        {
            int32 partnerOrigin = 0;
            xOf(context->getEventContentStart(layout.next), partnerOrigin);
            drawCrossfadeRegion(port, region, event, layout.next, context, fill, zoom, spp, origin,
                                partnerOrigin);
        }
        // The overlap now belongs to the crossfade, so the rest must end where the next event
        // starts.
        range.right = std::min(range.right, layout.nextStartX);
    }
    if (layout.previous && audioImageSameRow(event, layout.previous, trackContext))
    {
        const Rect region =
            acrossOf(Rect(eventRect.left, eventRect.top, layout.previousEndX, eventRect.bottom), *layout.clip);
        if (region.getWidth() > 0)
        {
            int32 partnerOrigin = 0;
            xOf(context->getEventContentStart(layout.previous), partnerOrigin);
            drawCrossfadeRegion(port, region, layout.previous, event, context, fill, zoom, spp, partnerOrigin,
                                origin);
        }
        range.left = std::max(range.left, layout.previousEndX);
    }

    auto drawFaded = [&](const Rect& region, MInterpolator* curve)
    {
        InterpolatorGain faded(curve);
        WaveformDrawStyle fadedStyle(style);
        fadedStyle.gainCurve = &faded;
        // The style is copied for each fade, so the curve never stays behind in the style used for
        // the plain rest.
        image->drawPeaks(port, region, region.left - origin, spp, fadedStyle, nullptr, true);
    };

    if (layout.isComputed())
    {
        MInterpolator* fadeIn = event->getFadeInCurve();
        const bool coveredIn = layout.previous && audioImageSameRow(event, layout.previous, trackContext) &&
                               layout.fadeInEndX <= layout.previousFadeOutStartX;
        // After a symmetric crossfade range.left is already at or beyond the fade-in's end, so the
        // comparison with it fails and the fade is not applied a second time.
        if (fadeIn && layout.fadeInEndX != eventRect.left && layout.fadeInEndX > range.left && !coveredIn)
        {
            Rect region(range.left, range.top, std::min(layout.fadeInEndX, range.right), range.bottom);
            // The curve spans the whole fade rather than the columns being redrawn. With a fade
            // from 100 to 200 and an update of 150 to 160, the gain still starts from the middle
            // of the curve, and a partial redraw matches a full one.
            if (MInterpolator* mapped = mapCurve(eventRect.left, layout.fadeInEndX, 1.0, fadeIn))
            {
                if (region.getWidth() > 0) drawFaded(region, mapped);
                mapped->releaseRef();
            }
            // When the update lies wholly inside the fade, region.right equals range.right; the
            // range becomes empty and nothing more is drawn.
            range.left = region.right;
        }
        MInterpolator* fadeOut = event->getFadeOutCurve();
        const bool coveredOut = layout.next && audioImageSameRow(event, layout.next, trackContext) &&
                                layout.nextStartX <= layout.fadeOutStartX;
        if (fadeOut && layout.fadeOutStartX != eventRect.right && layout.fadeOutStartX < range.right &&
            !coveredOut)
        {
            // range.left may already have been moved by the overlap or the fade-in, and starting
            // no earlier than that keeps those columns from being drawn again.
            Rect region(std::max(layout.fadeOutStartX, range.left), range.top, range.right, range.bottom);
            if (MInterpolator* mapped = mapCurve(layout.fadeOutStartX, eventRect.right, 1.0, fadeOut))
            {
                if (region.getWidth() > 0) drawFaded(region, mapped);
                mapped->releaseRef();
            }
            range.right = region.left;
        }
    }

    if (range.getWidth() <= 0) return;
    // The width tested is the event's, not that of the remaining range, so a partial redraw picks
    // the same drawing as a full one. At 300 samples per pixel an event 8 pixels wide takes the
    // summary, while one 10 pixels wide gets the full peaks.
    if (spp > kSummarySamplesPerPixel && eventRect.getWidth() <= kSummaryMaxWidth)
        image->drawPeaksFast(port, range, range.left - origin, spp, style, nullptr);
    else
        image->drawPeaks(port, range, range.left - origin, spp, style, nullptr, true);
}
