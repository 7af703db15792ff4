/*
 * Runs three mouse drags in two steps: track follows the mouse until the drag ends, and finish
 * turns what track left behind into an edit. Each track shows rubber bands and calls the hooks
 * with 1 at the start, 2 for moves and 3 at the end. Each finish first offers the gesture to the
 * interpreter and stops if that returns true; otherwise it changes the viewer's selection or sends
 * it an action. finish relies on the band rectangle, newRect or endPoint from the drag, so track
 * has to run first.
 */
#include "gui/editing/gselectmanipulator.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gselection.h"
#include "gui/editing/gviewer.h"
#include "gui/graphics/udrawport.h"
#include "gui/views/geditmodifierpool.h"
#include "gui/views/uwindow.h"
#include "gui/windows/urubberband.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace
{

constexpr const char8* kSizeManipulatorGroup = "Size Objects";

// Sends the action to the viewer inside "Interpret".
void manipulatorInterpret(GViewer* viewer, GAction* action)
{
    // The message lives only for this call. The caller keeps its own reference to the action and
    // releases it afterwards.
    FMessage message("Interpret");
    message.setObject("Action", action, 0);
    viewer->notify(message);
}

} // namespace

// ---------------------------------------------------------------- select

GSelectManipulator::GSelectManipulator(GViewer* viewer, const Veltraxon::Point& startPoint, int32 tag)
    : GManipulator(viewer, startPoint, tag)
{
    // The band starts as a rectangle without size at the press. Without a viewer there is no band,
    // which is why the other methods test for it.
    if (viewer)
        band = new URubberBand(viewer, Veltraxon::Rect(startPoint.x, startPoint.y, startPoint.x, startPoint.y),
                               startPoint, URubberBand::kSelection);
}

GSelectManipulator::GSelectManipulator(const GSelectManipulator& other) : GManipulator(other)
{
    // The copy needs a band of its own, because each destructor releases the one it holds.
    if (other.band) band = static_cast<URubberBand*>(other.band->clone());
}

GSelectManipulator::~GSelectManipulator()
{
    if (band) band->releaseRef();
    band = nullptr;
}

void GSelectManipulator::getRect(URect& rect)
{
    if (band) band->getRect(rect);
}

bool GSelectManipulator::track()
{
    if (!band || !viewer) return false;
    Veltraxon::Point p = startPoint;
    URect visible;
    viewer->getVisibleRect(visible);
    band->show();
    notifyHooks(p, 1, true);
    bool cancelled = false;
    for (DragPasses passes; passes.next();)
    {
        // Tested before the mouse is read, so on a cancel p still holds the last tracked point for
        // the closing hook call.
        if (isCancelPending())
        {
            cancelled = true;
            break;
        }
        p = getMouseIn(viewer);
        // The visible rectangle is cached and only read again after a scroll that succeeded;
        // without that, later passes would test against the area shown before.
        if (!visible.pointInside(p) && viewer->scrollPointIntoView(p)) viewer->getVisibleRect(visible);
        band->trackTo(p);
        notifyHooks(p, 2, true);
    }
    band->hide();
    notifyHooks(p, 3, true);
    return !cancelled;
}

bool GSelectManipulator::finish()
{
    if (interpreter && interpreter->interpret(this)) return true;
    if (!viewer) return false;
    GSelection* selection = viewer->getSelection();
    URect rect;
    getRect(rect);
    CmArray caught(0, 10);
    if (!selection || !viewer->getObjectsInRect(rect, caught)) return false;
    if (!(getHeldModifiers() & UController::kCommand))
    {
        selection->addAll(caught, false);
        viewer->selectionChanged(selection);
    }
    else
    {
        // One redraw for the whole toggle, at once when nobody else held
        // the window's drawing.
        UWindowUpdateLock lock(static_cast<UView*>(viewer));
        viewer->selectionWillChange(selection);
        // Toggles object by object: with A and B selected and B and C caught, A and C remain.
        for (int32 i = 0, n = caught.count(); i < n; ++i)
        {
            CmObject* object = caught.at(i);
            if (selection->contains(object))
                selection->remove(object);
            else
                selection->add(object);
        }
        viewer->selectionChanged(selection);
    }
    if (caught.count() == 1) viewer->pickObject(caught.at(0), false);
    return true;
}

// ------------------------------------------------------------------ size

GSizeManipulator::GSizeManipulator() : additionalObjects(0, 10), bands(5, 5)
{
    // The array owns its bands, so removeAll in track also disposes of them.
    bands.ownership = 1;
}

GSizeManipulator::GSizeManipulator(GViewer* viewer, const Veltraxon::Point& startPoint, uint32 sizeFlags,
                                   const URect& oldRect, const URect& limit, CmObject* object)
    : GManipulator(viewer, startPoint, 0), sizeFlags(sizeFlags), anchor(startPoint), oldRect(oldRect),
      limit(limit), commonLimit(limit), object(object), additionalObjects(0, 10), bands(5, 5)
{
    bands.ownership = 1;
    if (viewer && viewer->isCrossHairEnabled()) addHook(new GCrossHairCursorManipHook);
}

GSizeManipulator::GSizeManipulator(const GSizeManipulator& other)
    : GManipulator(other), sizeFlags(other.sizeFlags), offset(other.offset), anchor(other.anchor),
      oldRect(other.oldRect), newRect(other.newRect), limit(other.limit), commonLimit(other.commonLimit),
      object(other.object), additionalObjects(0, 10), bands(5, 5)
{
    // Bands and their offsets belong to a running drag and are not copied. The additional objects
    // are copied as pointers, so both manipulators refer to the same ones.
    bands.ownership = 1;
    for (int32 i = 0, n = other.additionalObjects.count(); i < n; ++i)
        additionalObjects.add(other.additionalObjects.at(i));
}

URubberBand* GSizeManipulator::getBand(int32 index) const
{
    return static_cast<URubberBand*>(bands.at(index));
}

bool GSizeManipulator::isCommonPositionHeld()
{
    return GEditModifierPool::isHeld(kSizeManipulatorGroup, "Common Position");
}

bool GSizeManipulator::isSnapping()
{
    // The flag outranks the key. The key is asked for afresh on each call, so pressing or
    // releasing it during the drag takes effect on the next pass, and finish sees its state at
    // that moment.
    if (sizeFlags & kNoSnapping) return false;
    return !GEditModifierPool::isHeld(kSizeManipulatorGroup, "Disable Snapping");
}

void GSizeManipulator::getNewRect(URect& rect)
{
    rect = newRect;
}

void GSizeManipulator::getOldRect(URect& rect)
{
    rect = oldRect;
}

int32 GSizeManipulator::getHorizontalDelta()
{
    // Reads through the virtual getNewRect, so a derived rectangle counts. An old left of 100 and
    // a new one of 80 give -20.
    URect current;
    getNewRect(current);
    if (sizeFlags & kLeft) return current.left - oldRect.left;
    if (sizeFlags & kRight) return current.right - oldRect.right;
    return 0;
}

bool GSizeManipulator::track()
{
    if (!viewer) return false;
    // Left wins over right and top over bottom, so at most one edge moves on each axis even if
    // opposite flags are set.
    const bool left = (sizeFlags & kLeft) != 0;
    const bool right = !left && (sizeFlags & kRight) != 0;
    const bool top = (sizeFlags & kTop) != 0;
    const bool bottom = !top && (sizeFlags & kBottom) != 0;
    int16 bandFlags = 0;
    if (left) bandFlags |= URubberBand::kLeftEdge;
    if (right) bandFlags |= URubberBand::kRightEdge;
    if (top) bandFlags |= URubberBand::kTopEdge;
    if (bottom) bandFlags |= URubberBand::kBottomEdge;
    const bool horizontal = left || right;
    const bool vertical = top || bottom;
    const bool corner = horizontal && vertical;

    // Mouse points get the same offset below, which keeps the anchor and the tracked point
    // comparable.
    anchor.offset(offset.x, offset.y);
    // Sizing a selection with no band still starts from the object's
    // rectangle, not from an empty one.
    newRect = oldRect;
    bands.removeAll();
    bandOffsets.clear();
    // Fills both containers together, so that index i means the same band in each.
    auto addBand = [&](const URect& rect, int32 horizontalOffset)
    {
        bands.add(new URubberBand(viewer, rect, anchor, bandFlags));
        bandOffsets.push_back(horizontalOffset);
    };
    if (sizeFlags & kSelection)
    {
        if (GSelection* selection = viewer->peekSelection())
        {
            // The main object's band must come first: band 0 follows the mouse without a shift and
            // supplies newRect. The loop therefore skips this object, along with those that have
            // no rectangle.
            if (object) addBand(oldRect, 0);
            for (int32 i = 0, n = selection->count(); i < n; ++i)
            {
                CmObject* selected = selection->at(i);
                URect rect;
                if (!selected || selected == object || !viewer->getObjectRect(selected, rect)) continue;
                // Distance of this object's moving edge from the main one. With left edges at 140
                // and 100 the shift is 40, so dragging the main edge to 110 takes this band to
                // 150.
                const int32 shift = left ? rect.left - oldRect.left : right ? rect.right - oldRect.right : 0;
                addBand(rect, shift);
            }
        }
    }
    else
        addBand(oldRect, 0);
    if (countBands() > 0) getBand(0)->getRect(newRect);

    URect visible;
    viewer->getVisibleRect(visible);
    auto showAll = [&]()
    {
        for (int32 i = 0, n = countBands(); i < n; ++i)
            getBand(i)->show();
    };
    auto hideAll = [&]()
    {
        for (int32 i = 0, n = countBands(); i < n; ++i)
            getBand(i)->hide();
    };
    showAll();
    Veltraxon::Point previous(startPoint.x + offset.x, startPoint.y + offset.y);
    notifyHooks(previous, 1, true);
    bool mayScroll = true;
    bool common = false;
    bool cancelled = false;
    for (DragPasses passes; passes.next();)
    {
        Veltraxon::Point p = getMouseIn(viewer);
        p.offset(offset.x, offset.y);
        // A switch of mode must redraw even when the mouse rests, because the shifted bands then
        // get other targets.
        const bool wasCommon = common;
        common = isCommonPositionHeld();
        const bool modeChanged = common != wasCommon;
        if ((sizeFlags & kCancelable) && isCancelPending())
        {
            cancelled = true;
            break;
        }
        // When only one axis is sized, the other coordinate is pinned to the press, so sideways
        // drift of the mouse neither scrolls the view nor counts as a move.
        if (!corner)
        {
            if (horizontal)
                p.y = startPoint.y;
            else if (vertical)
                p.x = startPoint.x;
        }
        // After a scroll that failed, no further attempt is made until the tracked point or the
        // mode changes. Otherwise a mouse resting outside the view would hide and show the bands
        // on every pass.
        if (mayScroll)
        {
            Veltraxon::Rect around(p.x, p.y, p.x, p.y);
            around.inset(-10);
            if (!visible.contains(around))
            {
                notifyFeedbackHooks(false, p);
                hideAll();
                if (viewer->scrollRectIntoView(around, false))
                {
                    viewer->getVisibleRect(visible);
                    mayScroll = true;
                }
                else
                    mayScroll = false;
                showAll();
                notifyFeedbackHooks(true, p);
            }
        }
        auto takePoint = [&](const Veltraxon::Point& point)
        {
            if (left) newRect.left = point.x;
            if (right) newRect.right = point.x;
            if (top) newRect.top = point.y;
            if (bottom) newRect.bottom = point.y;
        };
        // Without kSnappedRect the rectangle takes the raw point while the bands follow the
        // snapped, limited one. With x at 103 and snapping to 100, newRect.left becomes 103 here,
        // but 100 when the flag delays this step until after the limit.
        if (!(sizeFlags & kSnappedRect)) takePoint(p);
        if (isSnapping())
        {
            Veltraxon::Point snapped = p;
            viewer->snapPoint(snapped, this);
            p.x = snapped.x;
            if (vertical) p.y = snapped.y;
        }
        const URect& range = common ? commonLimit : limit;
        // std::clamp needs a low bound that does not exceed the high one. The max ensures this: a
        // range from 50 to 20 collapses to 50. Only x is limited.
        p.x = std::clamp(p.x, range.left, std::max(range.left, range.right));
        if (sizeFlags & kSnappedRect) takePoint(p);
        if (p == previous && !modeChanged) continue;
        hideAll();
        notifyHooks(p, 2, true);
        for (int32 i = 0, n = countBands(); i < n; ++i)
        {
            Veltraxon::Point target = p;
            // In common mode each band goes to the same x; otherwise it keeps its distance from
            // the first.
            if (i > 0 && !common) target.x += bandOffsets[static_cast<size_t>(i)];
            getBand(i)->trackTo(target);
        }
        showAll();
        previous = p;
        mayScroll = true;
    }
    // Reached after a cancel too, so the hooks get their closing call and no band outlives the
    // drag. newRect stays for finish.
    hideAll();
    notifyHooks(previous, 3, true);
    bands.removeAll();
    bandOffsets.clear();
    return !cancelled;
}

bool GSizeManipulator::finish()
{
    if (interpreter && interpreter->interpret(this)) return true;
    if (!viewer) return false;
    // Allocated on the heap because the action takes them over below; only the early return has to
    // release them here.
    auto* sized = new URect;
    auto* before = new URect;
    getNewRect(*sized);
    getOldRect(*before);
    if (static_cast<const Veltraxon::Rect&>(*sized) == static_cast<const Veltraxon::Rect&>(*before))
    {
        sized->releaseRef();
        before->releaseRef();
        return true;
    }
    // The keys are asked for again at this point, and the answer selects both the action's flag
    // and the limit sent with it.
    const bool common = isCommonPositionHeld();
    auto* action = new GAction("Edit", "Size");
    action->setObject("NewSize", sized, true);
    action->setObject("OldSize", before, true);
    if (sizeFlags & kAlternative) action->setInt("Alternative", 1);
    if (!isSnapping()) action->setInt("No Snapping", 1);
    if (common) action->setInt("Common Position", 1);
    if (sizeFlags & kSelection) action->setInt("SizeSelection", 1);
    if (object) action->setObject("Object", object, false);
    if (additionalObjects.count() > 0) action->setObject("Additional Objects", &additionalObjects, false);
    const URect& range = common ? commonLimit : limit;
    // An empty range is left out of the action; otherwise a copy is sent, independent of this
    // manipulator.
    if (!range.isEmpty()) action->setObject("MaxSize", new URect(range), true);
    manipulatorInterpret(viewer, action);
    // The parameter points at a member of this manipulator, so it is taken out before the action
    // is released, in case a receiver keeps the action longer.
    action->removeParameter("Additional Objects");
    action->releaseRef();
    return true;
}

// ------------------------------------------------------------------ line

GLineManipulator::GLineManipulator(GViewer* viewer, const Veltraxon::Point& startPoint)
    : GManipulator(viewer, startPoint, 0), endPoint(startPoint)
{
}

bool GLineManipulator::track()
{
    if (!viewer) return false;
    URect visible;
    viewer->getVisibleRect(visible);
    notifyHooks(startPoint, 1, true);
    auto* band = new URubberBand(viewer, Veltraxon::Rect(endPoint.x, endPoint.y, endPoint.x + 2, endPoint.y + 2),
                                 Veltraxon::Point(0, 0), URubberBand::kLine);
    band->show();
    for (DragPasses passes; passes.next();)
    {
        Veltraxon::Point p = getMouseIn(viewer);
        p.offset(offset.x, offset.y);
        // Applied before the visibility test, so a vertical line does not scroll the view sideways
        // because the mouse strays.
        if (isVerticalOnly()) p.x = startPoint.x;
        if (!visible.pointInside(p))
        {
            band->hide();
            if (viewer->scrollPointIntoView(p)) viewer->getVisibleRect(visible);
            band->trackTo(p);
            band->show();
        }
        // The limit comes last and so has the final say; an empty one means no limit. With a view
        // ending at 400 and a limit at 300, a mouse at 450 is first brought to 400 and then to
        // 300.
        p.bound(visible);
        if (!limit.isEmpty()) p.bound(limit);
        endPoint = p;
        band->trackTo(endPoint);
        notifyHooks(endPoint, 2, true);
    }
    band->hide();
    band->releaseRef();
    notifyHooks(endPoint, 3, true);
    return true;
}

bool GLineManipulator::finish()
{
    if (interpreter && interpreter->interpret(this)) return true;
    if (!viewer) return false;
    UPoint a = startPoint;
    UPoint b = endPoint;
    // The casts swap just the coordinates, not the objects around them. A drag from (90, 10) to
    // (40, 30) sends Start (40, 30) and End (90, 10); with equal x the drag's own order stays.
    if (a.x > b.x) std::swap(static_cast<Veltraxon::Point&>(a), static_cast<Veltraxon::Point&>(b));
    if (a == b) return true;
    auto* action = new GAction("Edit", "LineManipulation");
    action->setObject("Start", &a, false);
    action->setObject("End", &b, false);
    manipulatorInterpret(viewer, action);
    // Start and End point at locals of this function, so they must leave the action before it can
    // outlive the call.
    action->removeParameter("Start");
    action->removeParameter("End");
    action->releaseRef();
    return true;
}
