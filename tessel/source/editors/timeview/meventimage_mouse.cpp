// The event image's answers to the mouse: cursors, hit tests, size zones,
// presses, new events and sizing.

#include "editors/timeview/meventimage.h"

#include "base/actions/gaction.h"
#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/strings/utranslator.h"
#include "editors/range/prangeselecttool.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timescale/ptimesnapper.h"
#include "editors/timeview/meventimagescheme.h"
#include "editors/timeview/mtimeview.h"
#include "editors/timeview/pcreationstrfeedback.h"
#include "editors/timeview/prepeateventmanipulator.h"
#include "editors/timeview/psizeeventmanipulator.h"
#include "editors/timeview/pslipeventmanipulator.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/uidescription.h"
#include "gui/editing/gselection.h"
#include "gui/editing/gselectmanipulator.h"
#include "gui/graphics/ucursor.h"
#include "gui/skin/uiwizard.h"
#include "gui/tools/gtool.h"
#include "gui/views/geditmodifierpool.h"
#include "gui/views/uwindow.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// The group under which eventImageRepeatHeld looks up the keys of the repeat action.
constexpr const char* kEventImageSizeGroup = "Size Objects";
// Tool flag bit that both updateCursor and createSizeManipulator test, so a tool without it
// neither shows size cursors nor starts a sizing drag.
constexpr uint32 kEventImageToolSizes = 0x1;

// A null context, or one without a track, counts as not locked. Callers for which a missing
// context must end the matter test for it themselves.
bool eventImageMouseTrackLocked(MContext* context)
{
    MEvent* track = context ? context->getTrack() : nullptr;
    return track && track->isLocked();
}

// The edit methods of the context decide. Without a context, edit methods or event the answer is
// no, so the scissors and the split handle stay off.
bool eventImageMouseCanSplit(MContext* context, MEvent* event)
{
    MEditMethods* methods = context ? context->getEditMethods() : nullptr;
    return methods && event && methods->canSplit(event);
}

bool eventImageIsExactly(GTool* tool, const char* name)
{
    return tool && tool->isTypeOf(name);
}

// "Repeat Event" of "Size Objects" is held: its keys are the tool's keys
// now. An action without keys is not assigned and never held, or every
// plain drag of an end would repeat.
bool eventImageRepeatHeld(GTool* tool)
{
    // The keys are read at each call, so a changed assignment counts at once. The comparison is
    // for equality: with one more modifier held than the action names, the repeat does not apply
    // and the drag sizes.
    const int32 keys = GEditModifierPool::getModifiers(kEventImageSizeGroup, "Repeat Event");
    return tool && keys != 0 && keys == tool->getModifierState();
}

// Audio events and parts carry a name the user gives them.
bool eventImageNameEditable(MEvent* event)
{
    return event && (event->isPart() || event->isA("MAudioEvent"));
}

// Shows a cursor of the cursor table (number n is resource 1000 + n) for the
// view.
void eventImageShowCursor(UCursor* cursor, MTimeView* owner)
{
    // The caller hands over its reference to the cursor, which is given back here after the
    // controller has been told. A null cursor is passed on to the controller as it is.
    UController::instance().setCursor(cursor, owner);
    if (cursor) cursor->releaseRef();
}

void eventImageShowNumberedCursor(int32 number, MTimeView* owner)
{
    eventImageShowCursor(UCursor::getCursor(number), owner);
}

// "curMoveScissors" of the skin, else cursor 13.
void eventImageShowScissors(MTimeView* owner)
{
    UIWizard* wizard = UIWizard::getCurrent() ? UIWizard::getCurrent() : UIWizard::instance();
    UIDescription* description = wizard ? wizard->peekDescription() : nullptr;
    // The skin's cursor is borrowed from the description, so it is set directly. Passing it
    // through eventImageShowCursor would release a reference that was never taken here.
    if (UCursor* skin = description ? description->getCursor("curMoveScissors") : nullptr)
    {
        UController::instance().setCursor(skin, owner);
        return;
    }
    eventImageShowNumberedCursor(MEventImage::kCursorSplit, owner);
}

// The point inside the rectangle: left and top inclusive, right and bottom
// exclusive.
bool eventImageInside(const Veltraxon::Rect& rect, const Veltraxon::Point& point)
{
    return rect.pointInside(point);
}

// An event of the context that starts exactly at the time (seconds).
bool eventImageStartTaken(MTimeView* view, MContext* context, double seconds)
{
    if (!view || !context) return false;
    MAccessor* accessor = view->createAccessor(0, context);
    if (!accessor) return false;
    bool taken = false;
    // first() puts the accessor at the beginning before next() walks it until null. A hit leaves
    // by break and not by return, so that the accessor is still released below.
    accessor->first();
    while (MEvent* event = accessor->next())
        if (context->getEventStart(event) == seconds)
        {
            taken = true;
            break;
        }
    accessor->release();
    return taken;
}

// The same test over the contexts the view lists. A null view lists none and so answers false.
bool eventImageStartTakenAnywhere(MTimeView* view, double seconds)
{
    std::vector<MContext*> contexts;
    if (view) view->getContexts(contexts);
    for (MContext* context : contexts)
        if (eventImageStartTaken(view, context, seconds)) return true;
    return false;
}

// Empties an event selection that holds events, telling the viewer first.
void eventImageClearEventSelection(MTimeView* view)
{
    GSelection* selection = view ? view->peekSelection() : nullptr;
    // A selection of another kind, such as a range, is left as it is. An empty one returns early
    // too, so the viewer gets no notice of a change that does not happen.
    if (!selection || selection->getSelectionKind() != GSelection::kObjectSelection ||
        selection->count() == 0)
        return;
    view->selectionWillChange(selection);
    selection->removeAll();
}

void eventImageSelectNew(MTimeView* view, MEvent* event)
{
    // This adds to what is selected and does not replace it. The new event ends up alone because
    // createEventAt and createBetweenLocators empty the event selection before they insert.
    GSelection* selection = view ? view->getSelection() : nullptr;
    if (!selection || selection->getSelectionKind() != GSelection::kObjectSelection) return;
    selection->add(event);
    view->selectionChanged(selection);
}

// The drag that draws a new event: it holds the view, the context, the
// view's window and the new event until the manipulator goes, and inserts
// the event at the release unless the view has left that window by then.
class MEventImageCreation : public GManipulationHook, public GInterpreter
{
public:
    // Takes over the creator's reference to the new event, which is why the event is the one
    // object not retained below. The window is noted at the press so that interpret can tell
    // whether the view is still in it.
    MEventImageCreation(MEventImage* image, MTimeView* view, MContext* context, MEvent* event, int32 endX)
        : image(image), view(view), window(view ? view->getWindow() : nullptr), context(context),
          event(event), pressEndX(endX)
    {
        if (view) view->retain();
        if (window) window->retain();
        if (context) context->retain();
        if (image) image->retain();
    }
    MEventImageCreation(const MEventImageCreation&) = delete;
    MEventImageCreation& operator=(const MEventImageCreation&) = delete;
    ~MEventImageCreation() override
    {
        // Never inserted: the new event was ours alone.
        if (event) event->releaseRef();
        if (context) context->releaseRef();
        if (window) window->releaseRef();
        if (view) view->releaseRef();
        if (image) image->releaseRef();
    }
    // There is no copy to give: a second object holding the same event would release the one
    // reference twice.
    CmObject* clone() const override { return nullptr; }

    // Runs at the release of the drag. Each early return leaves the event member set, so the
    // destructor disposes of the uninserted event; the answer is true whether or not something was
    // inserted.
    bool interpret(GManipulator* manipulator) override
    {
        auto* sizing = static_cast<GSizeManipulator*>(manipulator);
        // The event is null once it has been inserted, so a second call does nothing.
        if (!event || !view || !window || view->getWindow() != window) return true;
        URect rect;
        sizing->getNewRect(rect);
        // A release left of the snapped end of the press means no event. With pressEndX 120, a
        // right edge at 118 inserts nothing, while 120 or more goes on, provided the rectangle is
        // not empty.
        if (rect.right < pressEndX || rect.isEmpty()) return true;
        TTime end;
        if (!view->pixelToTime(rect.right, end)) return true;
        // The end is worked out again from the final column and snapped as an end edge, so the
        // inserted length follows the grid and not the raw pixel.
        view->snapTime(end, rect.top, manipulator, 2);
        MEvent* created = event;
        // The member is cleared before the insertion so that the destructor cannot release the
        // event again. insertNewEvent takes a reference of its own, and the one held since the
        // press is given back right after it.
        event = nullptr;
        image->insertNewEvent(context, created, startSeconds, end.seconds());
        created->releaseRef();
        return true;
    }

    // Must be called before the release, or the event would start at 0 seconds.
    void setStart(double seconds) { startSeconds = seconds; }

private:
    MEventImage* image;
    MTimeView* view;
    UWindow* window;
    MContext* context;
    MEvent* event;
    // Column of the snapped end at the press, the leftmost end interpret accepts.
    int32 pressEndX;
    double startSeconds = 0.0;
};

} // namespace

// ---------------------------------------------------------------------------
// Cursor

bool MEventImage::updateCursor(const Veltraxon::Point& point)
{
    // True means the cursor has been settled here, false leaves it to the caller. The order of the
    // tests is the order of precedence: creating over empty space, size zones, the split modifier,
    // then the handles and fields inside the event.
    if (!view) return false;
    GTool* tool = view->getTool();
    if (!tool) return false;
    const bool selectTool = tool->isA("GSelectTool");
    const bool toolSizes = (tool->getFlags() & kEventImageToolSizes) != 0;
    MEvent* event = nullptr;
    MContext* context = nullptr;
    bool splitMode = false;
    if (selectTool)
    {
        // Both results are reset on a miss, so nothing the search may have written into them is
        // used below.
        if (!view->findEventAt(point, event, context)) event = nullptr, context = nullptr;
        if (!event && (UController::instance().getModifiers() & UController::kOption))
        {
            if (toolSizes) tool->setCursorMode(6);
            eventImageShowNumberedCursor(kCursorCreate, view);
            return true;
        }
        // The split mode is only noted here. It is acted on after the size zones, so a size cursor
        // wins near an edge.
        if (event)
            splitMode =
                GTool::isSelectToolModifierDown("Split Event") && eventImageMouseCanSplit(context, event);
    }

    GSelection* selection = toolSizes ? view->getSelection() : nullptr;
    if (selection && selection->getSelectionKind() == GSelection::kObjectSelection)
    {
        // In step mode no zone is asked for, so the mode below stays 0.
        const uint32 zone = view->hasViewerFlag(kViewStepMode) ? kZoneNone : getSizeZoneAt(point);
        int32 mode = 0;
        // Mode 5 needs the true end edge and the repeat keys, the same condition under which
        // createSizeManipulator starts a repeat. Zone 2 with the keys held gives 5, while zones 1,
        // 5 and 6 give 1 with or without them.
        if (zone != kZoneNone)
            mode = (zone & kZoneEnd) && !(zone & kZoneMoved) && eventImageRepeatHeld(tool) ? 5 : 1;
        // When the tool answers false, no cursor is set at this point. A zone still ends the
        // search, but mode 0 has to go on, since the pointer may be over one of the handles
        // further down.
        if (!tool->setCursorMode(mode))
        {
            if (mode != 0) return true;
        }
        else if (mode == 1)
        {
            if (view->selectToolMode() == 2)
                eventImageShowCursor(UCursor::getCursor(kCursorStretchResource, 0), view);
            else
                eventImageShowNumberedCursor(kCursorSize, view);
            return true;
        }
        else
        {
            // Modes 0 and 5 show the tool's own cursor. After mode 0 the search continues, so a
            // handle under the pointer can still replace that cursor.
            eventImageShowCursor(tool->getCursor(point), view);
            if (mode == 5) return true;
        }
    }

    if (splitMode)
    {
        if (toolSizes) tool->setCursorMode(6);
        eventImageShowScissors(view);
        return true;
    }

    if (selectTool && event)
    {
        // Split, repeat, mute, take and name are tried in the same order as in createManipulator.
        // Where two of them overlap, the cursor therefore announces what a press will do; keep
        // both orders alike.
        if (eventImageOptions & kSplitHandle)
        {
            if (hitSplitHandle(point, event, context))
            {
                eventImageShowNumberedCursor(kCursorSplit, view);
                showSplitLine(point, event, context);
                return true;
            }
            // The pointer is on the event but off its split handle, so a split line left from an
            // earlier movement has to go. The branch after this block does the same when no event
            // is under the pointer.
            if (overlay) overlay->erase(view, true);
        }
        if ((eventImageOptions & kRepeatHandle) && hitRepeatHandle(point, event, context))
        {
            eventImageShowNumberedCursor(kCursorHandle, view);
            return true;
        }
        if ((eventImageOptions & kMuteButton) && hitMuteButton(point, event, context))
        {
            eventImageShowNumberedCursor(kCursorMute, view);
            return true;
        }
        if ((eventImageOptions & kTakeHandle) && hitTakeHandle(point, event, context))
        {
            eventImageShowNumberedCursor(kCursorHandle, view);
            return true;
        }
        if ((eventImageOptions & kNameField) && hitNameField(point, event, context))
        {
            eventImageShowNumberedCursor(kCursorHandle, view);
            return true;
        }
    }
    else if (selectTool && overlay && (eventImageOptions & kSplitHandle))
        overlay->erase(view, true);
    return false;
}

// ---------------------------------------------------------------------------
// Hit tests

bool MEventImage::hitSplitHandle(const Veltraxon::Point& point, MEvent* event, MContext* context)
{
    // The rights are checked before the geometry, so an event that cannot be split never shows
    // scissors at its handle. The handle comes from the virtual getSplitHandleRect, so a derived
    // image can move it and the hit test follows.
    if (!view || !event || !context || eventImageMouseTrackLocked(context)) return false;
    if (!eventImageMouseCanSplit(context, event)) return false;
    URect rect, handle;
    return view->getEventRect(event, context, rect) && getSplitHandleRect(rect, handle) &&
           eventImageInside(handle, point);
}

// Point events have nothing to repeat and are turned away. The rectangle comes straight from the
// scheme's current instance, so a replaced scheme moves the sensitive area at the next call.
bool MEventImage::hitRepeatHandle(const Veltraxon::Point& point, MEvent* event, MContext* context)
{
    if (!view || !event || !context || eventImageMouseTrackLocked(context) || event->isPointEvent())
        return false;
    URect rect, handle;
    return view->getEventRect(event, context, rect) &&
           MEventImageScheme::getDefault()->getRepeatHandleRect(rect, handle) &&
           eventImageInside(handle, point);
}

bool MEventImage::hitMuteButton(const Veltraxon::Point& point, MEvent* event, MContext* context)
{
    if (!view || !event || !context || eventImageMouseTrackLocked(context)) return false;
    // The event must be mutable and must not carry the flag that suppresses buttons; otherwise the
    // area over the button acts as plain event surface.
    if (!event->isMutable() || (event->getFlags() & kEventNoButtons)) return false;
    URect rect, handle;
    return view->getEventRect(event, context, rect) &&
           MEventImageScheme::getDefault()->getMuteButtonRect(rect, handle) &&
           eventImageInside(handle, point);
}

bool MEventImage::hitTakeHandle(const Veltraxon::Point& point, MEvent* event, MContext* context)
{
    if (!view || !event || !context || eventImageMouseTrackLocked(context)) return false;
    if (event->getFlags() & kEventNoTakes) return false;
    URect rect, handle;
    // The handle exists just where takes are stacked. That test needs the event's rectangle and
    // looks up the objects inside it, so it comes after the cheaper checks.
    if (!view->getEventRect(event, context, rect) || !hasStackedTakes(event, rect)) return false;
    return MEventImageScheme::getDefault()->getTakeHandleRect(rect, handle) &&
           eventImageInside(handle, point);
}

bool MEventImage::hitNameField(const Veltraxon::Point& point, MEvent* event, MContext* context)
{
    if (!view || !event || !context || eventImageMouseTrackLocked(context)) return false;
    // Shares the no-buttons flag with the mute button, and further requires an event whose name
    // the user may edit.
    if ((event->getFlags() & kEventNoButtons) || !eventImageNameEditable(event)) return false;
    URect rect, name;
    return view->getEventRect(event, context, rect) && getNameRect(rect, name) &&
           eventImageInside(name, point);
}

// ---------------------------------------------------------------------------
// Size zones

uint32 MEventImage::hitSizeZone(MContext* context, MEvent* event, const Veltraxon::Point& point,
                                URect* eventRectOut)
{
    // Works in three stages: the start handle, the end handle, then a strip along the bottom of
    // small events. The start is tried first, so it wins where the two handles overlap on a short
    // event. The result is a set of bits: 1 or 2 for the edge, with 4 added when the sensitive
    // place is not at the edge itself.
    if (!view || !context || !event || eventImageMouseTrackLocked(context)) return kZoneNone;
    if (!view->isContextEditable(context) || !event->isSizable() || (event->getFlags() & kEventNoSize))
        return kZoneNone;
    const int32 mode = view->selectToolMode();
    // In the select tool's modes other than 0, events with this flag offer no size zone at all.
    if (mode != 0 && (event->getFlags() & kEventNoTakes)) return kZoneNone;
    URect eventRect;
    if (!view->getEventRect(event, context, eventRect)) return kZoneNone;
    // Filled once the event has passed the checks above, even if no zone is hit in the end. When a
    // check fails it stays untouched, so callers should use it after a zone was found.
    if (eventRectOut) *eventRectOut = eventRect;
    URect visible;
    view->getVisibleRect(visible);
    const int32 middle = (eventRect.top + eventRect.bottom) / 2;

    // Finds another event that answers at a column inside this one, at half its height, and so
    // covers it there. The event itself, objects that are not events and point events give null.
    auto neighbour = [&](int32 x) -> MEvent*
    {
        CmObject* found = view->findObjectAt(Veltraxon::Point(x, middle));
        if (!found || found == event || !found->isA("MEvent")) return nullptr;
        auto* other = static_cast<MEvent*>(found);
        return other->isPointEvent() ? nullptr : other;
    };

    URect handle;
    if (getSizeHandleRect(eventRect, 1, handle))
    {
        uint32 moved = 0;
        // An event that begins left of the visible part gets its start handle at the view's
        // visible edge. With the event at -40 and the visible part from 0, the handle moves to
        // column 0 and a hit answers 5.
        if (eventRect.left < visible.left)
        {
            handle.offset(visible.left - handle.left, 0);
            moved = kZoneMoved;
        }
        if (eventImageInside(handle, point)) return moved | kZoneStart;
        if (point.y >= handle.top && point.y <= handle.bottom)
            if (MEvent* other = neighbour(eventRect.left + handle.getWidth()))
            {
                URect otherRect;
                MContext* otherContext = view->contextOfEvent(other);
                // Where another event covers the start, a strip just right of that event's end
                // stands in for the hidden handle. If the other ends at 200 and the handle is 8
                // wide, columns 202 to 207 answer 5.
                if (otherContext && view->getEventRect(other, otherContext, otherRect) &&
                    point.x > otherRect.right + 1 && point.x < otherRect.right + handle.getWidth())
                    return kZoneMoved | kZoneStart;
            }
    }
    if (getSizeHandleRect(eventRect, 2, handle))
    {
        uint32 moved = 0;
        if (visible.right < eventRect.right)
        {
            // Mirror case for the end: the handle is shifted so that it finishes at the visible
            // right edge. With that edge at 800 and a handle 8 wide, its left becomes 792.
            handle.offset(visible.right - handle.getWidth() - handle.left, 0);
            moved = kZoneMoved;
        }
        if (eventImageInside(handle, point)) return moved | kZoneEnd;
        if (MEvent* other = neighbour(eventRect.right - 8))
        {
            URect otherRect;
            MContext* otherContext = view->contextOfEvent(other);
            // The strip now lies left of the covering event. If that one starts at 300 and the
            // handle is 8 wide, columns 293 to 298 answer 6.
            if (otherContext && view->getEventRect(other, otherContext, otherRect) &&
                point.x > otherRect.left - handle.getWidth() && point.x < otherRect.left - 1)
                return kZoneMoved | kZoneEnd;
        }
    }

    const int32 width = eventRect.getWidth();
    // The last stage is for events at most 16 pixels wide or high, and there just for the bottom 8
    // rows. Larger events have been dealt with by their handles.
    if ((width > 16 && eventRect.getHeight() > 16) || point.y < eventRect.bottom - 8) return kZoneNone;
    double lowStart = 0.0, highStart = 0.0, lowEnd = 0.0, highEnd = 0.0;
    if (event->getSizeLimits(context, mode == 0 ? 1 : 0, lowStart, highStart, lowEnd, highEnd))
    {
        // If the limits leave the start no room to move, the whole strip sizes the end, and the
        // other way round. The columns are then not looked at.
        if (std::fabs(highStart - lowStart) < 0.0001) return kZoneEnd;
        if (std::fabs(highEnd - lowEnd) < 0.0001) return kZoneStart;
    }
    // A narrow event gives 18 percent of its width to each edge, rounded down, so that a middle
    // part remains. Width 10 gives a band of 1 and width 16 a band of 2; below 6 the band is 0 and
    // just the edge column counts. Wide but low events use 2.
    const int32 band = width <= 16 ? static_cast<int32>(width * 0.18) : 2;
    if (point.x >= eventRect.right - band && point.x <= eventRect.right) return kZoneEnd;
    if (point.x >= eventRect.left && point.x <= eventRect.left + band) return kZoneStart;
    return kZoneNone;
}

uint32 MEventImage::getSizeZoneAt(const Veltraxon::Point& point)
{
    if (!view) return kZoneNone;
    GSelection* selection = view->peekSelection();
    // A selection of another kind than objects switches the size zones off, while having no
    // selection at all does not.
    if (selection && selection->getSelectionKind() != GSelection::kObjectSelection) return kZoneNone;
    MEvent* event = nullptr;
    MContext* context = nullptr;
    if (!view->findEventAt(point, event, context) || !event || event->isPointEvent()) return kZoneNone;
    return hitSizeZone(context, event, point, nullptr);
}

bool MEventImage::getSizeLimits(double& minTime, double& maxTime, GSelection* selection, uint32 edgeFlags)
{
    if (!view || !selection) return false;
    const int32 mode = view->selectToolMode();
    // Starts with the widest span and narrows it by each event, so the result is what all of them
    // allow. Start limits of 0 to 4 and 2 to 9 seconds give 2 to 4. When the answer is false the
    // two values may be half worked out and must not be used.
    minTime = 0.0;
    maxTime = std::numeric_limits<double>::max();
    for (int32 i = 0, n = selection->count(); i < n; ++i)
    {
        CmObject* object = selection->at(i);
        if (!object || !object->isA("MEvent")) continue;
        auto* event = static_cast<MEvent*>(object);
        MContext* context = view->contextOfEvent(event);
        if (!context) continue;
        if (mode == 1 && (event->getFlags() & kEventNoTakes)) return false;
        // One event that may not be sized refuses the whole selection. This stands before the test
        // for point events, so a point event on a locked track refuses it as well.
        if ((event->getFlags() & kEventNoSize) || eventImageMouseTrackLocked(context)) return false;
        // In modes above 1 an event sets no limit, but its flags and track have already been
        // checked.
        if (event->isPointEvent() || mode > 1) continue;
        double lowStart = 0.0, highStart = 0.0, lowEnd = 0.0, highEnd = 0.0;
        if (!event->getSizeLimits(context, mode == 0 ? 1 : 0, lowStart, highStart, lowEnd, highEnd)) continue;
        if (edgeFlags & 1)
        {
            minTime = std::max(minTime, lowStart);
            maxTime = std::min(maxTime, highStart);
        }
        else
        {
            minTime = std::max(minTime, lowEnd);
            maxTime = std::min(maxTime, highEnd);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Presses

GManipulator* MEventImage::createManipulator(GTool* tool, const Veltraxon::Point& point)
{
    // Null means that nothing here wanted the press. A GNullManipulator uses it up without a drag:
    // with true after an action has been asked for, with false where the press is turned down. The
    // branches run from modifier keys and drawing tools to sizing and last to the handles, and the
    // first that answers wins.
    if (!tool || !view) return nullptr;
    const bool selectTool = tool->isA("GSelectTool");
    MEvent* event = nullptr;
    MContext* context = nullptr;
    if (selectTool)
    {
        if (!view->findEventAt(point, event, context)) event = nullptr, context = nullptr;
        if (!event && (UController::instance().getModifiers() & UController::kOption))
        {
            // A null answer, as when the view has no context, lets the press go on to the tests
            // below.
            if (GManipulator* created = createEventAt(tool, point)) return created;
        }
        else if (event && GTool::isSelectToolModifierDown("Split Event") &&
                 !UPlatformController::isDragGesture())
        {
            split(event, point, 0, false);
            return new GNullManipulator(true);
        }
    }
    // The curve tool draws events with option 0; its other options share the branch of the line
    // tool, which uses the press up without creating anything.
    if (eventImageIsExactly(tool, "GDrawTool") ||
        (eventImageIsExactly(tool, "PCurveTool") && tool->getOptionTag() == 0))
    {
        if (GManipulator* created = createEventAt(tool, point)) return created;
    }
    else if (eventImageIsExactly(tool, "GLineTool") || eventImageIsExactly(tool, "PCurveTool"))
        return new GNullManipulator(false);

    if (selectTool || tool->isA("PRangeSelectTool"))
        if (GManipulator* created = createBetweenLocators(tool, point)) return created;

    if (selectTool && GTool::isSelectToolModifierDown("Slip Event"))
    {
        MContext* first = view->getFirstContext();
        CmObject* object = view->findObjectAt(point);
        auto* slipped = object && object->isA("MEvent") ? static_cast<MEvent*>(object) : nullptr;
        // A slip needs an unlocked track on the view's first context and an unmuted event that has
        // a parent node and lacks the no-takes flag.
        if (first && first->getTrack() && !first->getTrack()->isLocked() && slipped && !slipped->isMuted() &&
            !(slipped->getFlags() & kEventNoTakes) && slipped->getParentNode())
        {
            UView* parent = view->getParent();
            // In a view nested in another time view the parent runs the slip, so the point is
            // carried over through global coordinates. Passing the local point would start the
            // drag at the wrong place.
            if (parent && parent->isA("MTimeView"))
            {
                Veltraxon::Point there = point;
                view->localToGlobal(there);
                parent->globalToLocal(there);
                return new PSlipEventManipulator(static_cast<MTimeView*>(parent), there, slipped);
            }
            return new PSlipEventManipulator(view, point, slipped);
        }
        // With the slip keys held, a press that cannot slip ends here, so it does not turn into
        // sizing or a handle action by surprise.
        return new GNullManipulator(false);
    }

    // Comes before the handles so that an edge wins over a handle lying on it, as it does in
    // updateCursor.
    if (GManipulator* sizing = createSizeManipulator(tool, point)) return sizing;

    if (selectTool && event)
    {
        if ((eventImageOptions & kSplitHandle) && hitSplitHandle(point, event, context))
        {
            split(event, point, 0, true);
            return new GNullManipulator(true);
        }
        if ((eventImageOptions & kRepeatHandle) && hitRepeatHandle(point, event, context))
        {
            auto* toolView = tool->getViewer() && tool->getViewer()->isA("PTimeView")
                                 ? static_cast<PTimeView*>(tool->getViewer())
                                 : static_cast<PTimeView*>(view);
            return new PRepeatEventManipulator(toolView, point, event);
        }
        if ((eventImageOptions & kMuteButton) && hitMuteButton(point, event, context))
        {
            toggleMute(event, context);
            return new GNullManipulator(true);
        }
        if ((eventImageOptions & kTakeHandle) && hitTakeHandle(point, event, context))
        {
            showTakeMenu(event, context);
            return new GNullManipulator(true);
        }
        // Needs a double click. A single click on the name falls through to null and is left to
        // the caller.
        if ((eventImageOptions & kNameField) && hitNameField(point, event, context) &&
            UPlatformController::isDoubleClick())
        {
            editNameInPlace(event, context);
            return new GNullManipulator(true);
        }
    }
    return nullptr;
}

GManipulator* MEventImage::createBetweenLocators(GTool* tool, const Veltraxon::Point& point)
{
    TransportDevice* transport = TransportDevice::getInstance();
    // No event is made without a transport or while its state flag is set.
    if (!transport || transport->isStateFlagSet()) return nullptr;
    MContext* context = view->getFirstContext();
    // The first context must belong to the track itself; a context with any other owner is left
    // out.
    if (!context || !context->getOwner() || context->getOwner() != context->getTrack()) return nullptr;
    const double left = transport->getCycleLeft();
    const double right = transport->getCycleRight();
    // Written as a negation so that equal locators, reversed ones and values that are not numbers
    // are all turned away.
    if (!(left < right)) return nullptr;
    TTime at;
    if (!view->pixelToTime(point.x, at)) return nullptr;
    const double seconds = at.seconds();
    // Both locators count as inside, and the place pressed must be free of objects.
    if (seconds < left || seconds > right || view->findObjectAt(point)) return nullptr;
    // Tested before the event is created, so a single click has nothing to clean up and goes on to
    // the other actions.
    if (!UPlatformController::isDoubleClick()) return nullptr;
    MEditMethods* methods = context->getEditMethods();
    MEvent* event = methods ? methods->createEvent(context, false) : nullptr;
    if (!event) return nullptr;
    (void)tool;
    eventImageClearEventSelection(view);
    // The place pressed only had to lie between the locators; the event spans from one to the
    // other. insertNewEvent holds a reference of its own, so the one from createEvent is released
    // whether the insertion succeeded or not.
    insertNewEvent(context, event, left, right);
    event->releaseRef();
    return new GNullManipulator(true);
}

// ---------------------------------------------------------------------------
// New events

bool MEventImage::insertNewEvent(MContext* context, MEvent* event, double startSeconds, double endSeconds)
{
    if (!context || !event) return false;
    // The start is set first because the end is given as a time and not as a length. An end that
    // does not lie after the start is ignored, which leaves the event the length it was created
    // with.
    context->moveEventTo(event, startSeconds, false);
    if (event->isSizable() && endSeconds > startSeconds) context->setEventEnd(event, endSeconds);
    // The priority is set while the event is still outside the node, so it goes in with its place
    // in the stacking order already fixed.
    if (MDataNode* node = context->getContentNode()) event->setPriority(node->nextZOrder());
    MCommandPreparer preparer(context->getRoot(), nullptr, false);
    // The insertion takes a reference over; the caller keeps its own.
    event->retain();
    preparer.prepareInsert(event, context, false);
    const bool done = preparer.commit(UTranslator::global()->translate(u"Create Event"));
    // Selected after a successful commit only, so the selection never holds an event that did not
    // get into the context.
    if (done) eventImageSelectNew(view, event);
    return done;
}

// Events without a size are inserted at the press, those with one are handed to createSizedEvent,
// which takes over the reference. A null answer means there was no view, tool or context.
GManipulator* MEventImage::createEventAt(GTool* tool, const Veltraxon::Point& point)
{
    if (!view || !tool) return nullptr;
    MContext* context = view->getFirstContext();
    if (!context) return nullptr;
    if (eventImageMouseTrackLocked(context)) return new GNullManipulator(false);
    MEditMethods* methods = context->getEditMethods();
    // The command key is passed on to createEvent, which decides what it changes.
    const bool variant = (UController::instance().getModifiers() & UController::kCommand) != 0;
    MEvent* event = methods ? methods->createEvent(context, variant) : nullptr;
    // When the context has no event to offer, the tool's own manipulator takes the press.
    if (!event) return tool->createManipulator(view, point);
    // Happens before the start is checked, so a press refused below has still emptied the event
    // selection.
    eventImageClearEventSelection(view);

    if (!event->isSizable())
    {
        TTime at;
        view->pixelToTime(point.x, at);
        view->snapTime(at, point.y, nullptr, 0);
        const double seconds = at.seconds();
        // The time is compared after snapping. Two presses that snap to the same time therefore
        // give one event, and the second press is used up without effect.
        if (eventImageStartTakenAnywhere(view, seconds))
        {
            event->releaseRef();
            return new GNullManipulator(false);
        }
        insertNewEvent(context, event, seconds, seconds);
        event->releaseRef();
        return new GNullManipulator(true);
    }
    return createSizedEvent(tool, point, context, event);
}

// Owns the event reference from here on: it is released if the start is taken, otherwise it passes
// to the MEventImageCreation. The tool is not needed.
GManipulator* MEventImage::createSizedEvent(GTool*, const Veltraxon::Point& point, MContext* context,
                                            MEvent* event)
{
    TTime start, end;
    view->pixelToTime(point.x, start);
    // Both edges come from the same pressed time and are then snapped separately, one as start and
    // one as end. They may land on different times, which gives the event its first length before
    // the mouse has moved.
    end = start;
    view->snapTime(start, point.y, nullptr, 1);
    view->snapTime(end, point.y, nullptr, 2);
    int32 startX = point.x, endX = point.x;
    view->timeToPixel(start, startX);
    view->timeToPixel(end, endX);
    const double startSeconds = start.seconds();
    if (eventImageStartTaken(view, context, startSeconds))
    {
        event->releaseRef();
        return new GNullManipulator(false);
    }
    // Puts the event at its start for the time of the drag, though it is not inserted yet.
    // insertNewEvent sets the same start again at the release.
    context->moveEventTo(event, startSeconds, false);
    const int32 height = view->getHeight();
    const URect objectRect(startX, 2, endX, height - 2);
    // The room for the end edge runs from its first snapped column to the view's right side,
    // matching the leftmost end that interpret accepts.
    const URect limit(endX, 2, view->getWidth(), height);
    auto* sizing = new GSizeManipulator(view, point, kCreationSizeFlags, objectRect, limit, event);
    sizing->addHook(new GStringFeedbackManipHook(new PCreationStrFeedback(start), true));
    auto* creation = new MEventImageCreation(this, view, context, event, endX);
    creation->setStart(startSeconds);
    // One object has both roles: as interpreter it inserts the event at the release, and as hook
    // it cleans up when the manipulator goes. The start has to be set before either can happen.
    sizing->setInterpreter(creation);
    // The hook goes with the manipulator and takes the new event with it
    // when nothing was inserted.
    sizing->addHook(creation);
    return sizing;
}

// ---------------------------------------------------------------------------
// Sizing

GManipulator* MEventImage::createSizeManipulator(GTool* tool, const Veltraxon::Point& point)
{
    // Finds the edge under the mouse, makes sure the event is selected, works out how far the edge
    // may go for the whole selection and then picks the manipulator. Null lets createManipulator
    // try the handles.
    if (!view || !tool || !(tool->getFlags() & kEventImageToolSizes)) return nullptr;
    GSelection* selection = view->peekSelection();
    if (selection && selection->getSelectionKind() != GSelection::kObjectSelection) return nullptr;
    MEvent* event = nullptr;
    MContext* context = nullptr;
    if (!view->findEventAt(point, event, context) || !event || event->isPointEvent()) return nullptr;

    URect eventRect;
    const uint32 zone = hitSizeZone(context, event, point, &eventRect);
    uint32 sizeFlags = 0;
    int32 edgeX = 0;
    bool startEdge = false;
    if (zone & kZoneStart)
    {
        sizeFlags = GSizeManipulator::kLeft;
        edgeX = eventRect.left;
        startEdge = true;
    }
    else if (zone & kZoneEnd)
    {
        sizeFlags = GSizeManipulator::kRight;
        edgeX = eventRect.right;
    }
    else
        return nullptr;
    const bool moved = (zone & kZoneMoved) != 0;
    Veltraxon::Point press = point;
    // A moved handle lies away from its edge, so the drag is made to begin at the edge itself.
    // With the edge at -40 and the press at 3, starting from 3 would make the edge jump by 43
    // pixels.
    if (moved) press.x = edgeX;

    auto* toolViewer = tool->getViewer() ? tool->getViewer() : static_cast<GViewer*>(view);
    PTimeView* toolView =
        toolViewer->isA("PTimeView") ? static_cast<PTimeView*>(toolViewer) : static_cast<PTimeView*>(view);
    // Leaves before the selection is touched, so a repeat drag does not change what is selected
    // here.
    if (!moved && !startEdge && eventImageRepeatHeld(tool))
        return new PRepeatEventManipulator(toolView, point, event);

    const int32 mode = view->selectToolMode();
    if (mode == 2) sizeFlags |= GSizeManipulator::kCancelable;
    sizeFlags |= GSizeManipulator::kSelection;

    if (selection && !selection->contains(event))
    {
        // Notification is off while the selection is rebuilt, and the viewer is told once before
        // and once after. It thus never hears of the empty state between removeAll and add. With
        // shift held the event joins the others.
        selection->setNotify(false);
        toolView->selectionWillChange(selection);
        if (!(UController::instance().getModifiers() & UController::kShift)) selection->removeAll();
        selection->add(event);
        selection->setNotify(true);
        toolView->selectionChanged(selection);
    }
    // Distance from the mouse to the edge, kept as the manipulator's offset. With the end at 200
    // and the press at 197 it is 3, so the edge does not jump to the pointer when the drag begins.
    const int32 grab = moved ? 0 : edgeX - point.x;

    URect room = eventRect;
    room.left = 0;
    room.right = toolView->getWidth();
    // Copied before room is narrowed: room follows the limits as distances from the pressed edge,
    // while bounds takes the common time limits of the selection.
    URect bounds = room;
    if (mode == 1 && (event->getFlags() & kEventNoTakes)) return nullptr;
    // A time limit as a column, clamped to the view: limits far beyond it
    // (or none, the largest double) stay at its edges.
    TTime firstTime, lastTime;
    const bool hasSpan =
        toolView->pixelToTime(0, firstTime) && toolView->pixelToTime(toolView->getWidth(), lastTime);
    // For a view 1000 pixels wide that shows 10 to 20 seconds, a limit of 5 gives column 0, the
    // largest double gives 1000, and 15 is converted. Without the clamp such huge times would go
    // through timeToPixel into a 32-bit column.
    auto columnOf = [&](double seconds, int32 fallback) -> int32
    {
        if (!hasSpan || !std::isfinite(seconds)) return fallback;
        if (seconds <= firstTime.seconds()) return 0;
        if (seconds >= lastTime.seconds()) return toolView->getWidth();
        int32 x = fallback;
        return view->timeToPixel(TTime(TTimeDomain::secondsDomain, seconds), x) ? x : fallback;
    };
    // low and high go in as fallback and come out as columns, so they must hold usable values
    // before the call. On false they are unchanged.
    auto limitsInX = [&](MEvent* e, MContext* c, int32& low, int32& high) -> bool
    {
        double lowStart = 0.0, highStart = 0.0, lowEnd = 0.0, highEnd = 0.0;
        if (!e->getSizeLimits(c, mode == 0 ? 1 : 0, lowStart, highStart, lowEnd, highEnd)) return false;
        low = columnOf(startEdge ? lowStart : lowEnd, low);
        high = columnOf(startEdge ? highStart : highEnd, high);
        return true;
    };
    if (mode <= 1) limitsInX(event, context, room.left, room.right);

    int32 counted = 1;
    if (selection)
    {
        // The events lie at different columns, so their room is compared as distances from each
        // one's own edge. With the pressed edge at 300 and room 200 to 500, these are 100 and 200.
        // Another edge at 600 with limits 560 and 900 cuts the left one to 40, so room becomes 260
        // to 500.
        int32 leftRoom = edgeX - room.left;
        int32 rightRoom = room.right - edgeX;
        for (int32 i = 0, n = selection->count(); i < n; ++i)
        {
            CmObject* object = selection->at(i);
            if (!object || object == event || !object->isA("MEvent")) continue;
            auto* other = static_cast<MEvent*>(object);
            if (other->isPointEvent()) continue;
            MContext* otherContext = view->contextOfEvent(other);
            ++counted;
            // One selected event that may not be sized calls off the whole drag, so the selection
            // is never sized in part. The selection change made above stays.
            if ((mode == 1 && (other->getFlags() & kEventNoTakes)) || (other->getFlags() & kEventNoSize) ||
                eventImageMouseTrackLocked(otherContext))
                return nullptr;
            if (mode > 1 || !otherContext) continue;
            URect otherRect;
            if (!view->getEventRect(other, otherContext, otherRect)) continue;
            const int32 otherEdge = startEdge ? otherRect.left : otherRect.right;
            int32 low = 0, high = toolView->getWidth();
            if (limitsInX(other, otherContext, low, high))
            {
                leftRoom = std::min(leftRoom, otherEdge - low);
                rightRoom = std::min(rightRoom, high - otherEdge);
            }
        }
        room.left = edgeX - leftRoom;
        room.right = edgeX + rightRoom;
        if (startEdge) eventRect.right = eventRect.left;
        double minTime = 0.0, maxTime = 0.0;
        // When the selection gives no common limits, bounds keeps the full width of the view.
        if (getSizeLimits(minTime, maxTime, selection, startEdge ? 1 : 2))
        {
            bounds.left = columnOf(minTime, bounds.left);
            bounds.right = columnOf(maxTime, bounds.right);
        }
    }

    // Starts from the corrected press and not from the raw point, so a moved handle still begins
    // at its edge after the change to the tool view's coordinates.
    Veltraxon::Point toolPoint = press;
    if (toolView != view)
    {
        view->localToGlobal(toolPoint);
        toolView->globalToLocal(toolPoint);
    }

    GSizeManipulator* sizing = nullptr;
    // Up to nine counted events in modes 0 and 1 get the event manipulator. Ten events, or mode 2
    // with any number, get the generic one. The pressed event is included in the count.
    if (counted < kGenericSizingCount && mode <= 1)
    {
        auto* live = new PSizeEventManipulator(toolView, toolPoint, sizeFlags, eventRect, room, event,
                                               mode == 0, nullptr);
        live->setCommonLimit(bounds);
        if (!moved) live->setOffset(Veltraxon::Point(grab, 0));
        sizing = live;
    }
    else
    {
        // The rectangle so far is in this view's coordinates, so it is fetched again from the view
        // that runs the drag.
        if (toolView != view) toolView->getObjectRect(event, eventRect);
        sizing = new GSizeManipulator(toolView, toolPoint, sizeFlags, eventRect, room, event);
        sizing->setCommonLimit(bounds);
        // The generic manipulator has its snapping prepared here for the edge that moves; the
        // event manipulator above gets no such call.
        toolView->prepareEdgeSnap(event, toolPoint.y, sizing, startEdge ? 1 : 2);
        if (!moved) sizing->setOffset(Veltraxon::Point(grab, 0));
    }
    sizing->addHook(new GStringFeedbackManipHook(new PSizingStringFeedback(event, startEdge), true));
    return sizing;
}

// ---------------------------------------------------------------------------
// Splitting

void MEventImage::split(MEvent* event, const Veltraxon::Point& point, int32, bool fromHandle)
{
    if (!view || !event) return;
    GSelection* selection = view->getSelection();
    // The action goes to the viewer that owns the selection, which may be another than this view.
    // If the owner is not a viewer, this view takes it.
    GViewer* target = view;
    if (selection && selection->getOwner() && selection->getOwner()->isA("GViewer"))
        target = static_cast<GViewer*>(selection->getOwner());
    // The copy is in the target's coordinates, for its object rectangles and the action. The
    // original point stays in this view's, which the search under the handle needs.
    Veltraxon::Point at = point;
    if (target != view)
    {
        view->localToGlobal(at);
        target->globalToLocal(at);
    }
    // The action refers to the list; the viewer carries out the split before
    // notify returns.
    CmArray list;
    CmArray* objects = &list;
    // The pressed event is always in the list and comes first, even when the searches below add
    // nothing.
    objects->add(event);
    if (!fromHandle)
    {
        // A split with the modifier extends to the rest of the selection if the pressed event
        // belongs to it. Otherwise that event is split alone.
        if (selection && selection->count() > 0 && selection->contains(event))
            for (int32 i = 0, n = selection->count(); i < n; ++i)
            {
                CmObject* object = selection->at(i);
                URect rect;
                if (!object || objects->indexOfIdentical(object) >= 0 || !target->getObjectRect(object, rect))
                    continue;
                // Both edges are excluded, since a cut there would leave a piece without length.
                // At column 150 an event from 100 to 200 is added, one from 150 to 250 is not.
                if (rect.left < at.x && at.x < rect.right) objects->add(object);
            }
    }
    else
    {
        CmArray under;
        // A split from the handle ignores the selection and takes the events stacked at the point.
        // A single object found there needs no search, as the pressed event is already listed.
        if (view->getObjectsInRect(Veltraxon::Rect(point.x, point.y, point.x, point.y), under) &&
            under.count() >= 2)
            for (int32 i = 0, n = under.count(); i < n; ++i)
            {
                CmObject* object = under.at(i);
                if (object && object->isA("MEvent") && objects->indexOfIdentical(object) < 0)
                    objects->add(object);
            }
    }
    auto* action = new GAction("Edit", "Split");
    action->setObject("Objects", objects, false);
    action->setObject("Point", new UPoint(at), true);
    FMessage message("Interpret");
    message.setObject("Action", action, 1);
    target->notify(message);
}
