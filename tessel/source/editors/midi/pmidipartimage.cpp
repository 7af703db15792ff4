/*
 * Draws the notes of a MIDI part as small bars inside the part's rectangle and decides which
 * manipulator a click on a part gets. Drawing first finds the part's pitch range, then places each
 * note by its time across and by its pitch within that range down. The owning view does the
 * conversion from time to pixels.
 */
#include "editors/midi/pmidipartimage.h"

#include "editors/timeview/mtimeview.h"
#include "gui/editing/gmanipulator.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upen.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mdatanode.h"
#include "transport/time/ttime.h"

#include <algorithm>

namespace
{

// Light parts get dark bars and dark parts light ones.
UColor midiPartBarColour(const UColor& fill)
{
    int hue = 0, lightness = 0, saturation = 0;
    fill.getHSL(hue, lightness, saturation);
    return UColor(lightness < 110 ? UColor::kWhite : UColor::kBlack);
}

} // namespace

bool PMidiPartImage::noteRect(MContext* partContext, MMidiNote* note, int32 lowest, int32 highest,
                              const Veltraxon::Rect& innerRect, URect& out) const
{
    MTimeView* owner = getView();
    if (!owner || !partContext || !note || innerRect.getHeight() < 1) return false;
    int32 left = 0, right = 0;
    const double start = partContext->getEventStart(note);
    const double end = partContext->getEventEnd(note);
    if (!owner->timeToPixel(TTime(TTimeDomain::secondsDomain, start), left) ||
        !owner->timeToPixel(TTime(TTimeDomain::secondsDomain, end), right))
        return false;
    // Notes wholly outside the rectangle are refused; the others are cut to it and stay at least
    // one pixel wide.
    if (right <= innerRect.left || left >= innerRect.right) return false;
    left = std::max(left, static_cast<int32>(innerRect.left));
    right = std::min(std::max(right, left + 1), static_cast<int32>(innerRect.right));

    const int32 height = innerRect.getHeight();
    const int32 span = std::max(0, highest - lowest);
    // The range has span + 1 pitches. With a height of 40 and pitches 60 to 67 the bar is 40 / 8 =
    // 5, if kMaxBarHeight allows it.
    const int32 bar = std::clamp(height / (span + 1), 1, kMaxBarHeight);
    // The highest pitch at the top, the lowest on the bottom edge.
    const int32 room = height - bar;
    // Multiplying before dividing keeps the integer steps even: with room 35 and span 7, pitch 67
    // gives 0, 64 gives 15 and 60 gives 35. A single pitch sits in the middle.
    const int32 step = span > 0 ? (highest - note->getData1()) * room / span : room / 2;
    const int32 top = innerRect.top + std::clamp(step, 0, room);
    out = URect(left, top, right, top + bar);
    return true;
}

void PMidiPartImage::drawContent(MEvent* event, MContext* context, UDrawPort& port,
                                 const Veltraxon::Rect& innerRect, const Veltraxon::Rect& updateRect,
                                 const Veltraxon::Rect& /*visibleRect*/)
{
    if ((options & kShowEvents) == 0 || !event || !event->isA("MMidiPartEvent") || !context || !getView())
        return;
    MDataNode* node = event->getChildNode();
    if (!node || node->count() == 0 || innerRect.getWidth() < 1 || innerRect.getHeight() < 1) return;

    // The limits start crossed over, so the first note sets both. Without any note nothing is
    // drawn.
    int32 lowest = 127, highest = 0;
    bool any = false;
    for (int32 i = 0, n = node->count(); i < n; ++i)
        if (MEvent* child = node->eventAt(i); child && child->isA("MMidiNote"))
        {
            const int32 pitch = static_cast<MMidiNote*>(child)->getData1();
            lowest = std::min(lowest, pitch);
            highest = std::max(highest, pitch);
            any = true;
        }
    if (!any) return;

    // The notes' times are the part's own: its context places them.
    auto* partContext = new MContext(*context, event);
    Veltraxon::Rect savedClip;
    port.getClipRect(savedClip);
    // Bars show only where the inner rectangle, the area to update and the port's present clip
    // overlap; the old clip is put back after the loop.
    URect clip(innerRect);
    clip.bound(updateRect);
    clip.bound(savedClip);
    port.setClipRect(clip);
    port.setBrush(UBrush(event->isMuted() ? UColor(UColor::kGray50)
                                          : midiPartBarColour(getEventColor(event, context))));
    for (int32 i = 0, n = node->count(); i < n; ++i)
    {
        MEvent* child = node->eventAt(i);
        if (!child || !child->isA("MMidiNote")) continue;
        URect bar;
        if (noteRect(partContext, static_cast<MMidiNote*>(child), lowest, highest, innerRect, bar))
            port.fillRect(bar);
    }
    port.setClipRect(savedClip);
    partContext->releaseRef();
}

GManipulator* PMidiPartImage::createManipulator(GTool* tool, const Veltraxon::Point& point)
{
    MTimeView* owner = getView();
    MEvent* event = nullptr;
    MContext* context = nullptr;
    // A MIDI part that is not editable gets a null manipulator, so the base class never starts a
    // gesture on it.
    if (owner && owner->findEventAt(point, event, context) && event && event->isA("MMidiPartEvent") &&
        !event->isEditable())
        return new GNullManipulator(true);
    return MEventImage::createManipulator(tool, point);
}
