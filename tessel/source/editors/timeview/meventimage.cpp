/*
 * Draws an event in layers and handles the hover mark, the cursor and the split line for the
 * pointer over it. Drawing fills one record with state and colour, lets the shared scheme paint
 * the background, adds the range tint and the clipped content, then labels and handles. Mouse
 * movement stores the rectangle of the event under the pointer, and the next draw compares its own
 * rectangle with it to decide on the hover look. A set of static option bits, shared by all
 * images, switches the hover marking and several of the handles.
 */
#include "editors/timeview/meventimage.h"

#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "editors/range/prangeselection.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timeview/meventimagescheme.h"
#include "editors/timeview/mtimeview.h"
#include "gui/colorsets/ucolorset.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/udrawport.h"
#include "gui/views/utransparentwindow.h"
#include "gui/views/uwindow.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/events/mevent.h"
#include "model/project/pcolorcontroller.h"

CM_IMPLEMENT_CLASS(MEventImage, CmObject, 1);

// The constant zero is in place before any initialiser object of the program runs, so bits added
// during start-up are not wiped out later.
uint32 MEventImage::eventImageOptions = 0;

namespace
{

bool eventImageTrackLocked(MContext* context)
{
    MEvent* track = context ? context->getTrack() : nullptr;
    // Without a context or a track the answer is false, and the handles stay available.
    return track && track->isLocked();
}

bool eventImageCanSplit(MContext* context, MEvent* event)
{
    MEditMethods* methods = context ? context->getEditMethods() : nullptr;
    return methods && methods->canSplit(event);
}

// The event's colour from its own attributes: 'Colr' as 0xRRGGBB, else
// 'Farb' as an index into the project's event palette.
bool eventImageOwnColour(MEvent* event, MContext* context, uint32& rgb)
{
    if (!event) return false;
    int64 value = 0;
    if (event->getInt(MEvent::kColorId, value))
    {
        // The mask drops whatever lies above the 24 colour bits: 0xFF336699 becomes 0x336699.
        rgb = static_cast<uint32>(value) & 0xFFFFFF;
        return true;
    }
    if (!event->getInt(MEvent::kColorIndexId, value)) return false;
    MRoot* root = context ? context->getRoot() : nullptr;
    UColorSet* palette = root ? PColorController::instance().getEventColors(root) : nullptr;
    // An index outside the palette counts as no colour, so the search moves on to the owner or the
    // enclosing context. With 16 colours, the indices 0 to 15 are accepted.
    if (!palette || value < 0 || value >= palette->countColors()) return false;
    rgb = palette->getColor(static_cast<int32>(value)).getRGB() & 0xFFFFFF;
    return true;
}

// The event's attributes, then its context's owner; then again from the
// enclosing context without an event, until one gives a colour.
bool eventImageResolveColour(MEvent* event, MContext* context, uint32& rgb)
{
    // Without a context there is no root and thus no palette, so only a direct colour on the event
    // can be found.
    if (!context) return eventImageOwnColour(event, nullptr, rgb);
    MEvent* current = event;
    // The loop's last clause drops the event after the first round, while the body steps outward.
    // For a note in a part in a track context, the order is the note, the part, then the owner of
    // the context around it.
    for (MContext* at = context; at; current = nullptr)
    {
        if (current && eventImageOwnColour(current, at, rgb)) return true;
        if (eventImageOwnColour(at->getOwner(), at, rgb)) return true;
        at = at->isA("MEditContext") ? static_cast<MEditContext*>(at)->getParent() : nullptr;
    }
    return false;
}

} // namespace

void MEventImage::installStartupOptions()
{
    // The bits are added with OR, so options that are already set survive.
    eventImageOptions |= kStartupOptions;
}

// The program's start-up switches on hover marking, the split and repeat
// handles, the mute button and the name field.
FInitializer eventImageOptionsInitializer(&MEventImage::installStartupOptions, "MEventImage");

MEventImage::MEventImage() = default;

MEventImage::MEventImage(MTimeView* view) : view(view) {}

MEventImage::MEventImage(const MEventImage& other)
    : CmObject(other), overlay(other.overlay), view(other.view), hoverRect(other.hoverRect)
{
    // The copy shares the overlay drawing instead of making its own, so it needs a reference to
    // match the release in its destructor. The view is a plain pointer in both and is not
    // retained.
    if (overlay) overlay->retain();
}

MEventImage::~MEventImage()
{
    if (overlay) overlay->releaseRef();
}

bool MEventImage::isHoverRect(const Veltraxon::Rect& rect) const
{
    // Hover is recognised by position, not by event: two events with the same rectangle are both
    // marked, and an event that moved loses its mark until the pointer moves again.
    return hoverRect == rect;
}

// ---------------------------------------------------------------------------
// Drawing

void MEventImage::draw(MEvent* event, MContext* context, UDrawPort& port, const Veltraxon::Rect& eventRect,
                       const Veltraxon::Rect& updateRect, const Veltraxon::Rect& visibleRect)
{
    if (!event) return;
    MEventImageScheme* scheme = MEventImageScheme::getDefault();
    MEventImageDrawRecord record;
    record.image = this;
    record.eventRect = eventRect;
    // An event shorter than a pixel still gets a rectangle one pixel wide.
    if (record.eventRect.right <= record.eventRect.left) record.eventRect.right = record.eventRect.left + 1;
    record.visibleRect = visibleRect;
    record.updateRect = updateRect;
    // The selected look needs the showing flag set and the hiding flag clear; without a view or a
    // selection the record keeps its default.
    if (view && view->hasViewerFlag(kViewShowsSelection) && !view->hasViewerFlag(kViewHidesSelection))
        if (GSelection* selection = view->peekSelection()) record.selected = selection->contains(event);
    const bool hoverMarking = (eventImageOptions & kHoverMarking) != 0;
    if (hoverMarking) record.hover = isHoverRect(record.eventRect);
    // The view's muted look (outside a part's borders) goes into the record
    // only: the event's flag is what playback reads.
    record.muted = event->isMuted() || (view && view->drawsMutedLook(event));
    record.color = getEventColor(event, context);

    const bool hasInner = scheme->getInnerRect(record.eventRect, record.innerRect);
    // A scheme that answers false here ends the drawing of this event, labels and handles
    // included.
    if (!scheme->drawBackground(port, record)) return;
    if (hasInner) scheme->drawOverlaps(port, record, view);
    URect tint = record.innerRect;
    tint.inset(1, 0, 1, 0);
    drawRangeTint(port, tint, updateRect);
    if (hasInner)
    {
        Veltraxon::Rect savedClip;
        port.getClipRect(savedClip);
        Veltraxon::Rect clip = record.innerRect;
        // The new clip is cut down to the one already in force, so content cannot paint outside
        // the area the caller allowed.
        clip.bound(savedClip);
        port.setClipRect(clip);
        drawContent(event, context, port, record.innerRect, updateRect, visibleRect);
        // The old clip must come back before the labels and handles, as these may lie outside the
        // inner rectangle.
        port.setClipRect(savedClip);
    }
    scheme->drawLabels(port, record, event, context);

    // Events on a locked track are drawn complete with labels but offer no handles.
    if (eventImageTrackLocked(context)) return;
    // With hover marking on, handles and edges both follow the pointer. With it off, handles show
    // on every event, but the size edges only on selected ones.
    const bool showHandles = hoverMarking ? record.hover : true;
    const bool showEdges = hoverMarking ? record.hover : record.selected;
    if (showHandles && (eventImageOptions & kSplitHandle) && eventImageCanSplit(context, event))
        drawSplitHandle(port, event, record.eventRect, visibleRect);
    if (showEdges && !(event->getFlags() & kEventNoSize) && event->isSizable())
    {
        // Bit 1 stands for edge 1 and bit 2 for edge 2, so a mask of 3 draws both. Each edge is
        // asked separately because a subclass may allow just one.
        uint32 mask = 0;
        if (canSizeEdge(event, 1)) mask |= 1;
        if (canSizeEdge(event, 2)) mask |= 2;
        if (mask) drawSizeHandles(port, event, record.eventRect, visibleRect, mask);
    }
    if (!showHandles) return;
    if ((eventImageOptions & kRepeatHandle) && !event->isPointEvent())
        drawRepeatHandle(port, record.eventRect, visibleRect);
    if ((eventImageOptions & kMuteButton) && event->isMutable() && !(event->getFlags() & kEventNoButtons))
        drawMuteButton(port, record.eventRect, visibleRect, record.selected);
    // The test for stacked takes searches the view, so it stands last and runs only when the
    // option and the event's flag permit the handle.
    if ((eventImageOptions & kTakeHandle) && !(event->getFlags() & kEventNoTakes) &&
        hasStackedTakes(event, record.eventRect))
        drawTakeHandle(port, record.eventRect, visibleRect, record.selected);
}

void MEventImage::drawContent(MEvent*, MContext*, UDrawPort&, const Veltraxon::Rect&, const Veltraxon::Rect&,
                              const Veltraxon::Rect&)
{
}

bool MEventImage::drawSplitHandle(UDrawPort& port, MEvent*, const Veltraxon::Rect& eventRect,
                                  const Veltraxon::Rect& visibleRect)
{
    URect handle;
    // A handle wholly outside the visible rectangle is not painted; the answer is true either way.
    if (getSplitHandleRect(eventRect, handle) && handle.rectOverlap(visibleRect))
        MEventImageScheme::getDefault()->drawSplitHandle(port, handle);
    return true;
}

void MEventImage::drawSizeHandles(UDrawPort& port, MEvent* event, const Veltraxon::Rect& eventRect,
                                  const Veltraxon::Rect& visibleRect, uint32 edgeMask)
{
    MEventImageScheme* scheme = MEventImageScheme::getDefault();
    for (int32 edge = 1; edge <= 2; ++edge)
    {
        // The edge number doubles as its mask bit, which holds for 1 and 2 but would not for a
        // third edge.
        if (!(edgeMask & static_cast<uint32>(edge))) continue;
        URect handle;
        if (getSizeHandleRect(eventRect, edge, handle) && handle.rectOverlap(visibleRect))
            scheme->drawSizeHandle(port, handle, edge, event && event->isMuted());
    }
}

void MEventImage::drawRepeatHandle(UDrawPort& port, const Veltraxon::Rect& eventRect,
                                   const Veltraxon::Rect& visibleRect)
{
    if (!hasRepeatHandle()) return;
    MEventImageScheme* scheme = MEventImageScheme::getDefault();
    URect handle;
    if (scheme->getRepeatHandleRect(URect(eventRect), handle) && handle.rectOverlap(visibleRect))
        scheme->drawRepeatHandle(port, handle);
}

void MEventImage::drawMuteButton(UDrawPort& port, const Veltraxon::Rect& eventRect,
                                 const Veltraxon::Rect& visibleRect, bool selected)
{
    MEventImageScheme* scheme = MEventImageScheme::getDefault();
    URect handle;
    if (scheme->getMuteButtonRect(URect(eventRect), handle) && handle.rectOverlap(visibleRect))
        scheme->drawMuteButton(port, handle, selected);
}

void MEventImage::drawTakeHandle(UDrawPort& port, const Veltraxon::Rect& eventRect,
                                 const Veltraxon::Rect& visibleRect, bool selected)
{
    MEventImageScheme* scheme = MEventImageScheme::getDefault();
    URect handle;
    if (scheme->getTakeHandleRect(URect(eventRect), handle) && handle.rectOverlap(visibleRect))
        scheme->drawTakeHandle(port, handle, selected);
}

bool MEventImage::getSizeHandleRect(const Veltraxon::Rect& eventRect, int32 edge, URect& out)
{
    return MEventImageScheme::getDefault()->getSizeHandleRect(URect(eventRect), edge, out);
}

bool MEventImage::getSplitHandleRect(const Veltraxon::Rect& eventRect, URect& out)
{
    return MEventImageScheme::getDefault()->getSplitHandleRect(URect(eventRect), out);
}

bool MEventImage::getNameRect(const Veltraxon::Rect& eventRect, URect& out)
{
    if (!view) return false;
    URect visible;
    // The visible rectangle goes along so that the scheme can take the scroll position into
    // account when it places the name.
    view->getVisibleRect(visible);
    return MEventImageScheme::getDefault()->getNameRect(URect(eventRect), visible, out);
}

bool MEventImage::hasStackedTakes(MEvent*, const Veltraxon::Rect& rect)
{
    if (!view) return false;
    // The probe is smaller than the event by two pixels, so a neighbour that merely touches the
    // border does not pass for a take. One object found is not a stack; two or more are.
    Veltraxon::Rect probe = rect;
    probe.inset(2);
    CmArray found;
    return view->getObjectsInRect(probe, found) && found.count() >= 2;
}

void MEventImage::drawRangeTint(UDrawPort& port, const Veltraxon::Rect& rect, const Veltraxon::Rect& clipRect)
{
    if (!view) return;
    URect range;
    if (!view->getRangeRect(range)) return;
    GSelection* selection = view->peekSelection();
    if (selection && selection->isA("PRangeSelection"))
    {
        auto* rangeSelection = static_cast<PRangeSelection*>(selection);
        PTimeView* owner = rangeSelection->getOwnerView();
        // A range owned by another view may cover only some of its rows, so the event's centre is
        // carried over through global coordinates and its row is tested there. Only the y value
        // matters. For the view's own range, the range rectangle is enough.
        if (owner && owner != view)
        {
            Veltraxon::Point centre((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
            view->localToGlobal(centre);
            owner->globalToLocal(centre);
            if (!rangeSelection->isRowSelectedAt(centre.y)) return;
        }
    }
    Veltraxon::Rect tint = range;
    // The tint is the overlap of range, event and update area, and nothing is painted once one
    // step leaves none. Horizontally, a range of 50 to 150, an event of 100 to 300 and an update
    // of 0 to 120 give 100 to 120.
    if (!tint.bound(rect) || !tint.bound(clipRect)) return;
    port.setBrush(UBrush(PRangeSelection::getBackColor()));
    port.fillRect(tint);
}

// ---------------------------------------------------------------------------
// Colours

const UColor& MEventImage::getEventColor(MEvent* event, MContext* context)
{
    // One colour object serves every call, so the returned reference shows the new colour after
    // the next call; copy it to keep it. The object is never deleted.
    static UColor* shared = new UColor;
    uint32 rgb = 0;
    // A resolved value of 0 counts as uncoloured here, so the scheme's background colour is used
    // instead of black.
    if (PTimeEditController::isColorizeEventBackground() && eventImageResolveColour(event, context, rgb) &&
        rgb != 0)
        *shared = UColor::fromRgb(rgb);
    else
        MEventImageScheme::getDefault()->getEventBackColor(*shared);
    return *shared;
}

bool MEventImage::findEventColour(MEvent* event, MContext* context, UColor& out)
{
    uint32 rgb = 0;
    // Unlike the two getters around it, this one ignores the colourise setting and accepts 0 as a
    // colour. On failure the output is left alone.
    if (!eventImageResolveColour(event, context, rgb)) return false;
    out = UColor::fromRgb(rgb);
    return true;
}

const UColor& MEventImage::getPlainColor(MEvent* event, MContext* context)
{
    static UColor* shared = new UColor;
    uint32 rgb = 0;
    // The condition is the reverse of getEventColor's: the event's colour is given when
    // backgrounds are not colourised, otherwise black. The shared object is a separate one, so a
    // call here does not overwrite that function's result.
    if (!PTimeEditController::isColorizeEventBackground() && eventImageResolveColour(event, context, rgb))
        *shared = UColor::fromRgb(rgb);
    else
        *shared = UColor::fromRgb(0);
    return *shared;
}

// ---------------------------------------------------------------------------
// Hover marking

void MEventImage::redrawRects(const Veltraxon::Rect& first, const Veltraxon::Rect* second)
{
    if (!view) return;
    // One window update for both: the old and the new event show at once.
    UWindowUpdateLock lock(view);
    view->redrawRect(first);
    if (second) view->redrawRect(*second);
}

bool MEventImage::updateHoverRect(const Veltraxon::Point& point)
{
    if (!view) return false;
    MEvent* event = nullptr;
    MContext* context = nullptr;
    URect rect;
    // An event counts as found only if its rectangle can be had too, since the rectangle is what
    // gets stored and compared.
    const bool found = view->findEventAt(point, event, context) && view->getEventRect(event, context, rect);
    const bool had = !hoverRect.isEmpty();
    if (!had && found)
    {
        // The new rectangle is stored before the redraw because draw() reads it through
        // isHoverRect; the other way round, an event could be painted with its old look.
        hoverRect = rect;
        redrawRects(hoverRect, nullptr);
        return true;
    }
    if (had && !found)
    {
        const URect old = hoverRect;
        hoverRect = URect();
        redrawRects(old, nullptr);
        return true;
    }
    // Moving within one event changes nothing and causes no redraw. Going straight from an event
    // at 10..50 to one at 60..90 redraws both, the old one from the copy made before hoverRect is
    // overwritten.
    if (had && found && !(hoverRect == rect))
    {
        const URect old = hoverRect;
        hoverRect = rect;
        redrawRects(old, &hoverRect);
        return true;
    }
    return false;
}

bool MEventImage::mouseMoved(const Veltraxon::Point& point)
{
    if (eventImageOptions & kHoverMarking) updateHoverRect(point);
    // The answer tells whether the cursor was handled; a change of the hover mark is not reported
    // to the caller.
    return updateCursor(point);
}

bool MEventImage::mouseExited()
{
    if ((eventImageOptions & kHoverMarking) && !hoverRect.isEmpty())
    {
        const URect old = hoverRect;
        hoverRect = URect();
        redrawRects(old, nullptr);
    }
    // A split line left from the last movement is removed as the pointer leaves, whether or not
    // hover marking is on.
    if (overlay && view) overlay->erase(view, true);
    return true;
}

bool MEventImage::showSplitLine(const Veltraxon::Point& point, MEvent* event, MContext* context)
{
    if (!view) return false;
    // The overlay is made on first use and kept for later lines, until the destructor releases it.
    if (!overlay)
    {
        overlay = new UOverlayDrawing;
        overlay->setEraseMethod0();
    }
    // The previous line goes before anything can fail, so a false answer below leaves no stale
    // line on the screen.
    overlay->erase(view, true);
    URect rect;
    if (!view->getEventRect(event, context, rect)) return false;
    UDrawPort* port = overlay->beginDrawing(view);
    if (!port) return false;
    Veltraxon::Point snapped = point;
    view->snapPoint(snapped, nullptr);
    // A line exactly on an edge would split nothing, so both edges are excluded: in 100..200 it
    // shows from 101 to 199. The snapped position is tested because snapping may carry the point
    // out of the event; the answer is still true then.
    if (snapped.x > rect.left && snapped.x < rect.right)
    {
        port->setPenColor(0);
        port->moveTo(Veltraxon::Point(snapped.x, rect.top));
        port->lineTo(Veltraxon::Point(snapped.x, rect.bottom - 1));
    }
    // The port is released on the path without a line as well, to pair with beginDrawing.
    port->release();
    return true;
}
