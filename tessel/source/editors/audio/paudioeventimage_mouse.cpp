// The audio event image's answers to the mouse: its own zones (fade and
// volume handles, crossfade edges and bodies, fade areas) before the generic
// image's, the wheel, the crossfade edit of a finished drag.

#include "audio/editing/maudioeditinterpreter.h"
#include "audio/events/maudioevent.h"
#include "audio/events/maudioeventcommands.h"
#include "audio/events/maudioeventcontroller.h"
#include "base/components/fcomponentregistry.h"
#include "base/strings/utranslator.h"
#include "editors/audio/paudioeventimage.h"
#include "editors/audio/paudiomanipulators.h"
#include "editors/audio/paudioviewtexts.h"
#include "editors/timeview/mtimeview.h"
#include "editors/timeview/psizeeventmanipulator.h"
#include "editors/timeview/pslipeventmanipulator.h"
#include "editors/timeview/pspeakertool.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/ucursor.h"
#include "gui/tools/gtool.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/events/meventcontroller.h"
#include "transport/time/ttime.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

const UTranslatedString& audioMouseMoveCrossfadeText = AudioViewTexts::moveCrossfade;
const UTranslatedString& audioMouseRemoveCrossfadeText = AudioViewTexts::removeCrossfade;

constexpr int32 kAudioMouseHandle = 7;
constexpr int32 kAudioMouseInset = 2;

// The area the handles are measured in: an event from y 10 to 50 gives 12 to 48. Left and right
// are unchanged, since time positions come from the full rect.
Rect audioMouseContent(const Rect& rect)
{
    return Rect(rect.left, rect.top + kAudioMouseInset, rect.right, rect.bottom - kAudioMouseInset);
}

// A missing context or track counts as not locked.
bool audioMouseTrackLocked(MContext* context)
{
    MEvent* track = context ? context->getTrack() : nullptr;
    return track && track->isLocked();
}

// Both ends belong to the range, so from 100 to 107 covers eight pixels.
bool audioMouseWithin(int32 x, int32 from, int32 to)
{
    return x >= from && x <= to;
}

// The edge zones of an overlap: 4 pixels from its left and, so that a 9
// pixel overlap keeps a body pixel between them, the 4 pixels up to its
// right.
int32 audioMouseEdgeZone(int32 x, int32 left, int32 right)
{
    // Returns 3 for the left edge, 4 for the right and 0 for neither. At a width of 8 the zones
    // would cover pixels 0 to 4 and 5 to 8 and leave no body, so narrow overlaps have no edges and
    // crossfadeMouseDown treats their inside as body.
    if (right - left <= 8) return 0;
    if (audioMouseWithin(x, left, left + 4)) return 3;
    if (x > right - 4 && x <= right) return 4;
    return 0;
}

// The overlap of the earlier event with its next partner, in pixels.
struct AudioMouseOverlap
{
    // The later event starts before the earlier one ends, so left is the start of the later event
    // and right the end of the earlier one.
    MAudioEvent* earlier = nullptr;
    MAudioEvent* later = nullptr;
    int32 left = 0;
    int32 right = 0;
};

} // namespace

// ---------------------------------------------------------------------------
// Hit tests

bool PAudioEventImage::hitFadeHandle(MAudioEvent*& event, const Point& point, const Rect& eventRect,
                                     bool& fadeOut, int32& distance)
{
    // The event parameter goes both ways: it comes in as the event under the pointer and is
    // replaced by a partner when the partner's handle inside the overlap is hit. Callers that
    // still need the original pass a copy. The distance is the handle's x minus the pointer's, and
    // it is set only when the result is true.
    MTimeView* owner = getView();
    if (!owner || !event || event->isLocked()) return false;
    MContext* context = owner->contextOfEvent(event);
    if (!context) return false;
    const Rect content = audioMouseContent(eventRect);
    const double volume = event->getVolume();
    // The row where the handles hang. With content top 12, height 40 and volume 0.25 it is y 42. A
    // volume above 1 would put it above the content, so the top is used instead.
    const int32 rowY = fadesOnTop || volume > 1.0
                           ? content.top
                           : static_cast<int32>(content.top + content.getHeight() * (1.0 - volume));
    // The cheap vertical tests come before the layout, which is computed only when the pointer is
    // in the handle row.
    if (point.y < rowY || point.y > rowY + kAudioMouseHandle) return false;
    if (!isLargeEnough(content)) return false;
    AudioEventLayout layout(event, context, &content);
    computeLayout(layout, owner, eventRect, false);
    const int32 x = point.x;

    // This event's own handles are tried before the partners', so where they overlap its own one
    // wins.
    if (audioMouseWithin(x, layout.fadeInEndX, layout.fadeInEndX + kAudioMouseHandle) &&
        !(layout.previous && layout.previous->isCrossfadeSymmetric()))
    {
        // Near the left edge of a tiny event the fade-out handle lies there.
        fadeOut = layout.fadeOutStartX - kAudioMouseHandle < eventRect.left &&
                  x < eventRect.left + kAudioMouseHandle;
        // Example for a tiny event with left 100, fadeInEndX 100 and fadeOutStartX 105: a press at
        // 103 is in the fade-in zone, but 98 lies left of the event and 103 is below 107, so the
        // fade-out is taken with distance 2.
        distance = (fadeOut ? layout.fadeOutStartX : layout.fadeInEndX) - x;
        return true;
    }
    if (audioMouseWithin(x, layout.fadeOutStartX - kAudioMouseHandle, layout.fadeOutStartX) &&
        !(layout.next && event->isCrossfadeSymmetric()))
    {
        // The opposite case at the right edge: with right 110, fadeInEndX 106 and fadeOutStartX
        // 110, a press at 104 takes the fade-in, because 110 is below 113 and 104 is beyond 103.
        // The distance is then 2.
        fadeOut = !(eventRect.right < layout.fadeInEndX + kAudioMouseHandle &&
                    x > eventRect.right - kAudioMouseHandle);
        distance = (fadeOut ? layout.fadeOutStartX : layout.fadeInEndX) - x;
        return true;
    }
    // In an asymmetric crossfade the previous event's fade-out handle lies over this event and can
    // be grabbed from here, so event is switched to that partner.
    if (layout.previous && !layout.previous->isCrossfadeSymmetric() &&
        audioMouseWithin(x, layout.previousFadeOutStartX - kAudioMouseHandle, layout.previousFadeOutStartX))
    {
        event = layout.previous;
        fadeOut = true;
        distance = layout.previousFadeOutStartX - x;
        return true;
    }
    if (layout.next && !event->isCrossfadeSymmetric() &&
        audioMouseWithin(x, layout.nextFadeInEndX, layout.nextFadeInEndX + kAudioMouseHandle))
    {
        event = layout.next;
        fadeOut = false;
        distance = layout.nextFadeInEndX - x;
        return true;
    }
    return false;
}

// Follows the placement in drawHandleLayer step by step, including the flip above the line and the
// two span limits, so that a handle that is not drawn cannot be grabbed.
bool PAudioEventImage::hitVolumeHandle(MAudioEvent* event, const Point& point, const Rect& eventRect)
{
    MTimeView* owner = getView();
    if (!owner || !event || event->isLocked()) return false;
    MContext* context = owner->contextOfEvent(event);
    if (!context) return false;
    const Rect content = audioMouseContent(eventRect);
    const double v = std::min(1.0, static_cast<double>(event->getVolume()));
    const auto y0 = static_cast<int32>(content.top + (1.0 - v) * content.getHeight());
    // With content bottom 48 and y0 44 the handle would end at 51, so the band starts at 37
    // instead.
    const int32 bandTop = y0 + kAudioMouseHandle > content.bottom ? y0 - kAudioMouseHandle : y0;
    if (point.y < bandTop || point.y > bandTop + kAudioMouseHandle) return false;
    if (!isLargeEnough(content)) return false;
    AudioEventLayout layout(event, context, &content);
    computeLayout(layout, owner, eventRect, false);
    const int32 span = layout.fadeOutStartX - layout.fadeInEndX;
    int32 middle = 0;
    if (fadesOnTop)
    {
        // Refused when the fade handles in the top row leave too little room beside them.
        if (span < 22 && y0 <= content.top + kAudioMouseHandle) return false;
        middle = (content.left + content.right) / 2;
    }
    else
    {
        // The same limit as the span above 28 in the drawing code.
        if (span < 29) return false;
        middle = (layout.fadeInEndX + layout.fadeOutStartX) / 2;
    }
    // One pixel of tolerance is added on either side of the 7 pixel square, which reaches from
    // middle - 3 to middle + 3.
    return audioMouseWithin(point.x, middle - 4, middle + 4) &&
           audioMouseWithin(point.y, bandTop, bandTop + 8);
}

// Used for the cursor. It looks at the overlaps on both sides of the event and measures them in
// this view's pixels with the same zones as crossfadeMouseDown.
bool PAudioEventImage::hitCrossfadeEdge(MAudioEvent* event, const Point& point)
{
    MTimeView* owner = getView();
    if (!owner || !event || event->isLocked()) return false;
    MContext* context = owner->contextOfEvent(event);
    if (!context) return false;
    auto edgeHit = [&](int32 left, int32 right) { return audioMouseEdgeZone(point.x, left, right) != 0; };
    int32 left = 0, right = 0;
    if (MAudioEvent* next = event->getNextPartner())
        if (xOf(context->getEventStart(next), left) && xOf(context->getEventEnd(event), right) &&
            edgeHit(left, right))
            return true;
    // A locked partner takes this overlap out, since moving its boundary would involve the partner
    // too.
    if (MAudioEvent* previous = event->getPrevPartner(); previous && !previous->isLocked())
        if (xOf(context->getEventStart(event), left) && xOf(context->getEventEnd(previous), right) &&
            edgeHit(left, right))
            return true;
    return false;
}

// An edge that lies in a crossfade is not offered for plain sizing: edge 1 is refused with a
// previous partner and edge 2 with a next one. Those edges are sized through crossfadeMouseDown,
// which takes the partner along.
bool PAudioEventImage::canSizeEdge(MEvent* event, int32 edge)
{
    if (!event || !event->isA("MAudioEvent")) return MEventImage::canSizeEdge(event, edge);
    auto* audio = static_cast<MAudioEvent*>(event);
    if (edge == 1 && audio->getPrevPartner()) return false;
    if (edge == 2 && audio->getNextPartner()) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Cursor

bool PAudioEventImage::updateCursor(const Point& point)
{
    // The zones are tested in the order a press uses them, so the cursor announces what
    // createManipulator would do: fade handles, then crossfade edges and the volume handle, then
    // the generic image.
    MTimeView* owner = getView();
    if (!owner) return false;
    if (audioMouseTrackLocked(owner->getFirstContext())) return false;
    GTool* tool = owner->getTool();
    if (isScrubTool(tool)) return updateScrubCursor(tool, point);
    if (!tool || !tool->isA("GSelectTool")) return MEventImage::updateCursor(point);
    MEvent* found = nullptr;
    MContext* context = nullptr;
    if (!owner->findEventAt(point, found, context)) found = nullptr;
    if (!found)
    {
        if (tool->getModifierState() == 2) return false;
        return MEventImage::updateCursor(point);
    }
    if (found->isA("MAudioEvent") && !handleLayerHidden)
    {
        auto* event = static_cast<MAudioEvent*>(found);
        URect rect;
        int32 mode = 0;
        if (owner->getEventRect(event, context, rect))
        {
            // A copy, because hitFadeHandle may replace it by a partner while the crossfade and
            // volume tests need the event under the pointer.
            MAudioEvent* hit = event;
            bool fadeOut = false;
            int32 distance = 0;
            if (hitFadeHandle(hit, point, rect, fadeOut, distance) || hitCrossfadeEdge(event, point))
                mode = 1;
            else if (hitVolumeHandle(event, point, rect))
                mode = 2;
        }
        if (mode != 0)
        {
            // The cursor is fetched again only when the tool reports success for the mode. The
            // result is true either way, so the generic image does not put its own cursor over the
            // handle.
            if (tool->setCursorMode(mode))
            {
                UCursor* cursor = tool->getCursor(point);
                UController::instance().setCursor(cursor, owner);
                if (cursor) cursor->releaseRef();
            }
            return true;
        }
    }
    return MEventImage::updateCursor(point);
}

// ---------------------------------------------------------------------------
// Presses

GManipulator* PAudioEventImage::createManipulator(GTool* tool, const Point& point)
{
    // Each reading of the press gets its turn until one answers: scrub and speaker tools first,
    // then fade handle, volume handle, crossfade, double click on a fade, and last the generic
    // image. Handles come before the crossfade because they can lie inside an overlap.
    MTimeView* owner = getView();
    if (!tool || !owner) return MEventImage::createManipulator(tool, point);
    if (isScrubTool(tool)) return scrubMouseDown(tool, point);
    if (tool->isA("PSpeakerTool")) return speakerMouseDown(point);
    const bool selectTool = tool->isA("GSelectTool");
    if (!selectTool && !tool->isA("PRangeSelectTool")) return MEventImage::createManipulator(tool, point);
    MEvent* found = nullptr;
    MContext* context = nullptr;
    if (!owner->findEventAt(point, found, context) || !found || !found->isA("MAudioEvent"))
        return MEventImage::createManipulator(tool, point);
    auto* event = static_cast<MAudioEvent*>(found);
    // On a locked track the press on an audio event yields nothing, not even the generic image's
    // answer.
    if (audioMouseTrackLocked(context)) return nullptr;
    URect rect;
    if (!owner->getEventRect(event, context, rect)) return nullptr;

    if (selectTool && !handleLayerHidden)
    {
        MAudioEvent* hit = event;
        bool fadeOut = false;
        int32 distance = 0;
        if (hitFadeHandle(hit, point, rect, fadeOut, distance))
        {
            // The event under the pointer becomes the sole selection if it was not selected, even
            // when the handle grabbed belongs to its partner. An existing selection that contains
            // it is kept.
            GSelection* selection = owner->getSelection();
            if (selection && !selection->contains(event))
            {
                owner->selectionWillChange(selection);
                selection->removeAll();
                selection->add(event);
                owner->selectionChanged(selection);
            }
            MContext* hitContext = owner->contextOfEvent(hit);
            // A partner that the view finds no context for is edited in the context of the event
            // under the pointer.
            if (!hitContext) hitContext = context;
            auto* fade = new PFadeManipulator(owner, point, fadeOut, hit, hitContext);
            fade->addHook(
                new GStringFeedbackManipHook(new PFadeStringFeedback(hit, hitContext, fadeOut), true));
            return fade;
        }
        if (hitVolumeHandle(event, point, rect))
        {
            auto* volume = new PVolumeManipulator(owner, context, event);
            volume->setStartPoint(point);
            GSelection* selection = owner->getSelection();
            // With several objects selected, the unlocked audio events among them are added, so
            // one drag changes their volumes together.
            if (selection && selection->count() > 1)
                for (int32 i = 0, n = selection->count(); i < n; ++i)
                    if (CmObject* object = selection->at(i); object && object->isA("MAudioEvent") &&
                                                             !static_cast<MAudioEvent*>(object)->isLocked())
                        volume->addEvent(static_cast<MAudioEvent*>(object));
            // Makes this image the interpreter, whose interpret method answers true for this
            // manipulator and adds no edit of its own.
            volume->setInterpreter(this);
            return volume;
        }
    }

    if (GManipulator* crossfade = crossfadeMouseDown(event, point, rect, selectTool)) return crossfade;

    // A double click above a fade curve opens that fade's editor.
    if (UPlatformController::isDoubleClick() &&
        (event->getFadeInLength() > 0.0 || event->getFadeOutLength() > 0.0))
    {
        // The fade area is the part below the volume line. With content top 12, height 40 and
        // volume 0.5, areaTop is 32 and fadedHeight 20; with fades on top the whole content height
        // counts.
        const Rect content = audioMouseContent(rect);
        const double scale = fadesOnTop ? 1.0 : std::min(1.0, static_cast<double>(event->getVolume()));
        const double areaTop = content.top + (1.0 - scale) * content.getHeight();
        const double fadedHeight = scale * content.getHeight();
        AudioEventLayout layout(event, context, &content);
        computeLayout(layout, owner, rect, false);
        // Stays at -1 when the pointer is in neither fade, and then no editor opens. Where the two
        // fades overlap, the fade-in is tried first.
        int32 kind = -1;
        MInterpolator* mapped = nullptr;
        if (event->getFadeInLength() > 0.0 && point.x <= layout.fadeInEndX)
        {
            kind = MAudioEditInterpreter::kFadeInKind;
            mapped = mapCurve(rect.left, layout.fadeInEndX, fadedHeight, event->getFadeInCurve());
        }
        else if (event->getFadeOutLength() > 0.0 && point.x >= layout.fadeOutStartX)
        {
            kind = MAudioEditInterpreter::kFadeOutKind;
            mapped = mapCurve(layout.fadeOutStartX, rect.right, fadedHeight, event->getFadeOutCurve());
        }
        if (kind >= 0)
        {
            // Without a curve the fade is a straight line.
            double curveValue = 0.0;
            // For a straight fade-in from x 100 to 150 with fadedHeight 20, a press at 125 gives
            // 10. The divisor is held at 1 or more so that a fade less than a pixel wide does not
            // divide by zero.
            if (mapped)
                curveValue = mapped->getValue(point.x);
            else if (kind == MAudioEditInterpreter::kFadeInKind)
                curveValue = fadedHeight * (point.x - rect.left) / std::max(1, layout.fadeInEndX - rect.left);
            else
                curveValue =
                    fadedHeight * (rect.right - point.x) / std::max(1, rect.right - layout.fadeOutStartX);
            if (mapped) mapped->releaseRef();
            // The value is turned into a y from the bottom of the area: 32 + 20 - 10 is 42, so a
            // double click at y 41 opens the editor and one at 43 goes on to the generic image.
            if (point.y < areaTop + fadedHeight - curveValue)
            {
                MAudioEditInterpreter::openFadeEditor(event, context, kind);
                // A null manipulator rather than a null pointer: the double click is used up here
                // and does not reach the generic image below.
                return new GNullManipulator(true);
            }
        }
    }
    GManipulator* generic = MEventImage::createManipulator(tool, point);
    // Slipping an audio event in edit mode with the transport stopped moves
    // the project cursor along with the snap point.
    if (generic && generic->isA("PSlipEventManipulator"))
    {
        // The hook is added only for audio events, in edit mode, with the transport stopped and a
        // context found; in the other cases the slip is returned as the generic image made it.
        MEvent* slipped = static_cast<PSlipEventManipulator*>(generic)->getSlipEvent();
        TransportDevice* transport = TransportDevice::getInstance();
        if (slipped && slipped->isA("MAudioEvent") && transport && transport->isEditModeOn() &&
            !transport->isRunning())
            if (MContext* slippedContext = owner->contextOfEvent(slipped))
                generic->addHook(new PAESlipEditModeHook(slippedContext, static_cast<MAudioEvent*>(slipped)));
    }
    return generic;
}

// Gathers the overlaps of the event with its partners and finds the zone the press is in. An edge
// gives a sizing of one event with its partner following, the body gives a move of the whole
// crossfade or its editor. Null means no crossfade was taken, and createManipulator goes on.
GManipulator* PAudioEventImage::crossfadeMouseDown(MAudioEvent* event, const Point& rowPoint,
                                                   const Rect& rowRect, bool selectTool)
{
    MTimeView* row = getView();
    if (!row || !event || event->isLocked()) return nullptr;
    // A row inside an event area hands the drag to the area, which sees
    // every track's events and the whole selection.
    MTimeView* owner = row;
    Point point = rowPoint;
    URect eventRect = rowRect;
    if (UView* parent = row->getParent(); parent && parent->isA("MTimeView"))
    {
        owner = static_cast<MTimeView*>(parent);
        row->localToGlobal(point);
        owner->globalToLocal(point);
        // The rect moves by the same amount as the point. A press at row point (50, 10) that is
        // (50, 210) in the area shifts the rect down by 200.
        const int32 dy = point.y - rowPoint.y, dx = point.x - rowPoint.x;
        eventRect.offset(dx, dy);
    }
    MContext* context = owner->contextOfEvent(event);
    // The area may not know the event's context, so the row is asked next.
    if (!context) context = row->contextOfEvent(event);
    if (!context || (!event->getNextPartner() && !event->getPrevPartner())) return nullptr;
    // Hides the image's own xOf on purpose of the coordinates: the pixels have to be those of
    // owner, which may be the enclosing area and not the row.
    auto xOf = [owner](double seconds, int32& x)
    { return owner->timeToPixel(TTime(TTimeDomain::secondsDomain, seconds), x); };

    std::vector<AudioMouseOverlap> overlaps;
    if (MAudioEvent* next = event->getNextPartner())
    {
        AudioMouseOverlap o{event, next, 0, 0};
        if (xOf(context->getEventStart(next), o.left) && xOf(context->getEventEnd(event), o.right))
            overlaps.push_back(o);
    }
    if (MAudioEvent* previous = event->getPrevPartner())
    {
        // A locked previous partner stops the press here, also when it falls on the overlap with
        // the next event.
        if (previous->isLocked()) return nullptr;
        AudioMouseOverlap o{previous, event, 0, 0};
        if (xOf(context->getEventStart(event), o.left) && xOf(context->getEventEnd(previous), o.right))
            overlaps.push_back(o);
    }

    // The overlap with the next partner was added first, so it wins where both overlaps cover the
    // press.
    for (const AudioMouseOverlap& o : overlaps)
    {
        int32 zone = audioMouseEdgeZone(point.x, o.left, o.right);
        // Inside the overlap but on neither edge is the body, zone 2. For overlaps of 8 pixels or
        // less this is the whole inside, without the two boundary columns.
        if (zone == 0 && point.x > o.left && point.x < o.right) zone = 2;
        if (zone == 0) continue;

        const bool modifier = UController::instance().getModifiers() != 0;
        GSelection* selection = owner->getSelection();
        const bool clickedSelected = selection && selection->contains(event);

        if (zone == 3 || zone == 4)
        {
            if (!selectTool) return nullptr;
            // The overlap's left edge is the later event's start and its right edge the earlier
            // event's end. With events from 0 to 10 s and 8 to 20 s, the edge at 8 sizes the later
            // event and the one at 10 the earlier.
            const bool start = zone == 3;
            MAudioEvent* sized = start ? o.later : o.earlier;
            MAudioEvent* partner = start ? o.earlier : o.later;
            double minStart = 0.0, latestStart = 0.0, earliestEnd = 0.0, maxEnd = 0.0;
            // Starts as the full width of the view and is then narrowed to the pixels the dragged
            // edge may reach.
            URect room(0, eventRect.top, owner->getWidth(), eventRect.bottom);
            if (sized->getSizeLimits(context, 1, minStart, latestStart, earliestEnd, maxEnd))
            {
                int32 low = room.left, high = room.right;
                if (start)
                {
                    // A start may not go before time zero, even where the event's own limit would
                    // allow it.
                    xOf(std::max(0.0, minStart), low);
                    xOf(latestStart, high);
                }
                else
                {
                    xOf(earliestEnd, low);
                    // An end limit of 1e300 or more stands for no limit and is not turned into a
                    // pixel.
                    if (maxEnd < 1e300) xOf(maxEnd, high);
                }
                // Limits outside the view do not widen the room beyond it.
                room.left = std::max(room.left, low);
                room.right = std::min(room.right, high);
            }
            URect sizedRect;
            owner->getEventRect(sized, context, sizedRect);
            const uint32 flags = start ? GSizeManipulator::kLeft | GSizeManipulator::kNoSnapping
                                       : GSizeManipulator::kRight | GSizeManipulator::kNoSnapping;
            auto* sizing =
                new PSizeEventManipulator(owner, point, flags, sizedRect, room, sized, false, context);
            sizing->setEventSizeFlags(sizing->getEventSizeFlags() | PSizeEventManipulator::kClipToLimit);
            sizing->setCommonLimit(room);
            // The partner follows the sized event, so the pair is handled as one edit.
            sizing->addFollower(partner);
            // When the clicked event is part of the selection and no modifier is held, the
            // crossfades at the starts of the other selected audio events are sized too.
            if (clickedSelected && !modifier)
                for (int32 i = 0, n = selection->count(); i < n; ++i)
                {
                    CmObject* object = selection->at(i);
                    if (!object || object == event || !object->isA("MAudioEvent")) continue;
                    auto* other = static_cast<MAudioEvent*>(object);
                    MAudioEvent* previous = other->getPrevPartner();
                    if (!previous) continue;
                    // The same side is sized as in the clicked crossfade: the later event when a
                    // start is dragged, otherwise the earlier one, and the other of the pair
                    // follows.
                    MAudioEvent* joined = start ? other : previous;
                    // An event may be reached by way of the clicked crossfade and the selection
                    // both; it must not be added a second time.
                    if (joined == sized || sizing->containsEvent(joined)) continue;
                    sizing->addEvent(joined);
                    sizing->addFollower(start ? previous : other);
                }
            sizing->addHook(new GStringFeedbackManipHook(new PSizingStringFeedback(sized, start), true));
            return sizing;
        }

        // The body.
        if (UPlatformController::isDoubleClick())
        {
            MAudioEditInterpreter::openCrossfadeEditor(o.earlier, context, owner->getWindow());
            return new GNullManipulator(true);
        }
        // A press on the body that does not become a drag returns null, so createManipulator can
        // still treat it as an ordinary press on the event.
        if (!selectTool || !UPlatformController::isDragGesture()) return nullptr;
        int32 earlierStart = 0, laterEnd = 0;
        xOf(context->getEventStart(o.earlier), earlierStart);
        xOf(context->getEventEnd(o.later), laterEnd);
        const URect crossfade(o.left, eventRect.top, o.right, eventRect.bottom);
        URect bounds(0, eventRect.top, owner->getWidth(), eventRect.bottom);
        double minStart = 0.0, latestStart = 0.0, earliestEnd = 0.0, maxEnd = 0.0;
        // The crossfade can move left as far as the later event can start and right as far as the
        // earlier event can end. Without a limit the view's own edge stays in force.
        if (o.later->getSizeLimits(context, 1, minStart, latestStart, earliestEnd, maxEnd))
            xOf(std::max(0.0, minStart), bounds.left);
        if (o.earlier->getSizeLimits(context, 1, minStart, latestStart, earliestEnd, maxEnd) &&
            maxEnd < 1e300)
            xOf(maxEnd, bounds.right);
        // Spans both events, from the start of the earlier to the end of the later one.
        const URect keep(earlierStart, eventRect.top, laterEnd, eventRect.bottom);
        auto* move = new GCFMoveManipulator(owner, point, o.earlier, crossfade, bounds, keep);
        move->setInterpreter(this);
        if (clickedSelected && !modifier)
        {
            const double from = context->getEventStart(o.later), to = context->getEventEnd(o.earlier);
            // At most one crossfade is taken per context, and the clicked one has already used its
            // own.
            std::vector<MContext*> used{context};
            for (int32 i = 0, n = selection->count(); i < n; ++i)
            {
                CmObject* object = selection->at(i);
                if (!object || object == event || object == o.later || !object->isA("MAudioEvent")) continue;
                auto* other = static_cast<MAudioEvent*>(object);
                MAudioEvent* previous = other->getPrevPartner();
                MContext* otherContext = owner->contextOfEvent(other);
                if (!previous || previous == o.earlier || !otherContext) continue;
                if (std::find(used.begin(), used.end(), otherContext) != used.end()) continue;
                const double otherStart = otherContext->getEventStart(other);
                const double otherEnd = otherContext->getEventEnd(previous);
                // A further crossfade joins only when it lies wholly inside the time of the
                // clicked one. With the clicked overlap from 8 to 10 s, one from 8.5 to 9.5 s
                // joins and one from 7.9 to 9 s does not.
                if (otherStart < from || otherEnd > to) continue;
                int32 l = 0, r = 0;
                xOf(otherStart, l);
                xOf(otherEnd, r);
                URect otherRect;
                owner->getEventRect(other, otherContext, otherRect);
                // Registered by its earlier event, which is how interpret later finds the pair
                // again through getNextPartner.
                move->addCrossfade(previous, owner, URect(l, otherRect.top, r, otherRect.bottom));
                used.push_back(otherContext);
            }
        }
        return move;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// The wheel

bool PAudioEventImage::handleStep(int32 value, bool vertical)
{
    // With the option on, the wheel is used up here even when nothing is changed, so the generic
    // image does not also act on it.
    if (!wheelEditsEvents) return MEventImage::handleStep(value, vertical);
    MTimeView* owner = getView();
    if (!owner) return true;
    const Point point = GManipulator::getMouseIn(owner);
    MEvent* found = nullptr;
    MContext* context = nullptr;
    if (!owner->findEventAt(point, found, context) || !found || !found->isA("MAudioEvent")) return true;
    GSelection* selection = owner->getSelection();
    // Only an object selection that contains the event under the pointer is edited; turning the
    // wheel over an unselected event has no effect.
    if (!selection || selection->getSelectionKind() != GSelection::kObjectSelection ||
        !selection->contains(found))
        return true;
    FComponentRegistry* registry = FComponentRegistry::instance();
    CmObject* component =
        registry ? registry->createComponentByClass(found, "MultiEventController") : nullptr;
    if (!component) return true;
    if (component->isA("MEventController"))
    {
        // A step that is not vertical changes the volume by 10 per unit.
        const char* name = "volume";
        int32 step = 10;
        if (vertical)
        {
            URect rect;
            owner->getEventRect(found, context, rect);
            // A vertical step changes the fade on the nearer side. In a rect from 100 to 200 with
            // the pointer at 170, the right edge is 30 away and the left 70, so it is the
            // fade-out. At the exact middle the fade-in is taken.
            const bool nearerRight = rect.right - point.x < point.x - rect.left;
            name = nearerRight ? "fadeOut" : "fadeIn";
            // The sign is reversed on the right: a value of 2 nudges the fade-in by 2 and the
            // fade-out by -2.
            step = nearerRight ? -1 : 1;
        }
        // The whole selection is passed on, not just audio events; each entry that is an MEvent
        // goes to the controller.
        std::vector<MEvent*> events;
        for (int32 i = 0, n = selection->count(); i < n; ++i)
            if (CmObject* object = selection->at(i); object && object->isA("MEvent"))
                events.push_back(static_cast<MEvent*>(object));
        auto* controller = static_cast<MEventController*>(component);
        controller->setSelection(&events, owner);
        controller->nudgeValue(name, step * value);
    }
    // The component was created for this one step and is released whether or not it was an event
    // controller.
    component->releaseRef();
    return true;
}

// ---------------------------------------------------------------------------
// The crossfade edit

bool PAudioEventImage::interpret(GManipulator* manipulator)
{
    // Turns a finished crossfade drag into commands. A drag that ends as a move shifts the shared
    // region, any other removes the crossfades. The further pairs collected in crossfadeMouseDown
    // are treated like the first.
    if (!manipulator) return false;
    if (std::string_view(manipulator->className()) == "PVolumeManipulator") return true;
    if (!manipulator->isA("GCFMoveManipulator")) return false;
    auto* move = static_cast<GCFMoveManipulator*>(manipulator);
    // The view the drag ran in: the row's event area when it sits in one.
    GViewer* viewer = move->getViewer();
    // Contexts and pixels have to come from the view the drag was measured in, so this image's own
    // view is just the fallback.
    MTimeView* owner = viewer && viewer->isA("MTimeView") ? static_cast<MTimeView*>(viewer) : getView();
    MAudioEvent* earlier = move->getEarlierEvent();
    MContext* context = owner && earlier ? owner->contextOfEvent(earlier) : nullptr;
    if (!context) return true;
    // The commands for the various pairs go into one preparer and are committed once, under one
    // text.
    MCommandPreparer preparer(context->getRoot(), nullptr, false);

    std::vector<std::pair<MAudioEvent*, MTimeView*>> pairs{{earlier, owner}};
    for (int32 i = 0, n = move->countCrossfades(); i < n; ++i)
        pairs.emplace_back(move->getCrossfade(i), move->getCrossfadeView(i));

    if (!move->isMove())
    {
        for (auto& [event, view] : pairs)
        {
            MContext* own = view ? view->contextOfEvent(event) : nullptr;
            // A pair that no longer has a next partner has no crossfade left to remove.
            if (event->getNextPartner())
                preparer.addCommand(new MCrossFadeRemoveCommand(event, audioEventNodeOf(own)));
        }
        preparer.commit(audioMouseRemoveCrossfadeText.getText());
        return true;
    }

    // The drag is kept in pixels and applied to each pair through its own view's time scale.
    const int32 delta = move->getCurrentPoint().x - move->getStartPoint().x;
    for (auto& [event, view] : pairs)
    {
        MContext* own = view ? view->contextOfEvent(event) : nullptr;
        MAudioEvent* later = event->getNextPartner();
        if (!own || !later) continue;
        // The crossfade is moved by its end, and its start follows from the overlap. At 100 pixels
        // a second, an end at 10.0 s with an overlap of 2.0 s dragged by 50 pixels gives newEnd
        // 10.5 and newStart 8.5.
        const double end = own->getEventEnd(event);
        int32 endX = 0;
        if (!view->timeToPixel(TTime(TTimeDomain::secondsDomain, end), endX)) continue;
        TTime moved(TTimeDomain::secondsDomain, 0.0);
        if (!view->pixelToTime(endX + delta, moved)) continue;
        double newEnd = moved.seconds();
        const double overlap = event->overlapWithNext(*own);
        double newStart = newEnd - overlap;
        double minStart = 0.0, latestStart = 0.0, earliestEnd = 0.0, maxEnd = 0.0;
        double laterMinStart = 0.0;
        const bool earlierLimits = event->getSizeLimits(own, 1, minStart, latestStart, earliestEnd, maxEnd);
        // Saved before the second getSizeLimits call, which writes the later event's value into
        // maxEnd.
        const double earlierMaxEnd = maxEnd;
        const bool laterLimits =
            later->getSizeLimits(own, 1, laterMinStart, latestStart, earliestEnd, maxEnd);
        if (earlierLimits && newEnd > earlierMaxEnd)
        {
            // Both times are shifted by the same amount, which keeps the overlap's length. With an
            // earlierMaxEnd of 10.3 the example above is pulled back by 0.2 to 8.3 and 10.3.
            const double excess = newEnd - earlierMaxEnd;
            newEnd -= excess;
            newStart -= excess;
        }
        else if (laterLimits && newStart < laterMinStart)
        {
            // The same correction in the other direction, when the later event cannot start that
            // early.
            const double shortfall = laterMinStart - newStart;
            newEnd += shortfall;
            newStart += shortfall;
        }
        // Nothing is left of the move after the limits, so no command is made for this pair.
        if (newEnd == end) continue;
        // Both edges are changed in the same commit: the earlier event gets the new end and the
        // later one the new start, converted from global to the context's local time.
        preparer.prepareSizeEnd(event, own, own->toLocalTime(newEnd), nullptr);
        preparer.prepareSizeStart(later, own, own->toLocalTime(newStart));
    }
    preparer.commit(audioMouseMoveCrossfadeText.getText());
    return true;
}
