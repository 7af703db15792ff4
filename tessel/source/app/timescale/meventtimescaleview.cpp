/*
 * Draws the child events of one owner event as bars in a time ruler and lets the mouse create,
 * move, size, delete and drag them out. Mouse positions go through the ruler's time scale into
 * seconds, and the context turns seconds into the event's local time before a command changes the
 * model. A press finds or creates an event in onMouseDown, which then deletes it or passes it to
 * dragEvent. During a drag the model changes live; at the end an existing event is put back and
 * the whole change is executed as one named command. PPlayOrderView builds on this for play
 * ranges, with its own look, double click and drop handling.
 */
#include "app/timescale/meventtimescaleview.h"

#include "base/strings/utranslator.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timescale/ptimescale.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/colorsets/ucolorset.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gmanipulator.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/upen.h"
#include "gui/graphics/uscreen.h"
#include "gui/schemes/uscheme.h"
#include "gui/tools/gtool.h"
#include "gui/views/udragpack.h"
#include "gui/views/uwindow.h"
#include "model/access/maccessor.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mmovecommand.h"
#include "model/commands/msizecommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/project/pcolorcontroller.h"
#include "model/root/mroot.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <memory>

namespace
{

// Names of the actions, passed along with the commands that are executed.
const UTranslatedString eventRulerCreateText(u"Create Event");
const UTranslatedString eventRulerDeleteText(u"Delete");
const UTranslatedString eventRulerSizeText(u"Size Events");
const UTranslatedString eventRulerMoveText(u"Move Events");

// Left and top edges inside, right and bottom outside.
bool eventRulerContains(const URect& rect, const Veltraxon::Point& p)
{
    return p.x >= rect.left && p.x < rect.right && p.y >= rect.top && p.y < rect.bottom;
}

// Times in this view are absolute seconds until the context's toLocalTime converts them.
TTime eventRulerSeconds(double value)
{
    return TTime(TTimeDomain::secondsDomain, value);
}

// Without a time scale the answer is 0 seconds, so a caller that must tell the two apart checks
// the scale itself.
double eventRulerTimeAt(PTimeScaleView& ruler, int32 x)
{
    TTime t = eventRulerSeconds(0.0);
    if (PTimeScale* scale = ruler.getTimeScale()) scale->pixelToTime(x, t);
    return t.seconds();
}

void eventRulerCursor(PTimeScaleView& ruler, int32 id)
{
    UController::instance().setCursor(UCursor::getCursor(id), &ruler);
}

// The accessor is reference counted, so the smart pointer must release it and not delete it;
// unique_ptr does not call this for null.
struct EventRulerAccessorRelease
{
    void operator()(MAccessor* accessor) const { accessor->releaseRef(); }
};

// The child events of the owner, in the node's order.
template <class Visit>
void eventRulerEach(MEvent* owner, Visit visit)
{
    // A missing owner, node or accessor simply means that nothing is visited. The visitor returns
    // true to go on and false to stop.
    MDataNode* node = owner ? owner->getChildNode() : nullptr;
    std::unique_ptr<MAccessor, EventRulerAccessorRelease> accessor(
        node ? node->createAccessor(MAccessor::kRead) : nullptr);
    if (!accessor) return;
    accessor->first();
    while (MEvent* event = accessor->next())
        if (!visit(event)) break;
}

// The live-edit mark the root carries while a drag changes the model.
void eventRulerLiveMark(MContext* context, bool on)
{
    // Naming MEvent in the call picks that class's own setRecording, even if MRoot has one too.
    if (MRoot* root = context ? context->getRoot() : nullptr) root->MEvent::setRecording(on);
}

// Uses up the caller's reference: the command must not be touched afterwards. Unlike
// MCommand::execute, perform gets no action name and no root, which suits the many small steps of
// a drag.
void eventRulerPerform(MCommand* command)
{
    MCommand::perform(command);
    command->releaseRef();
}

} // namespace

MEventTimeScaleView::MEventTimeScaleView(MEvent* ownerEvent, MContext* context)
{
    setContext(ownerEvent, context);
}

MEventTimeScaleView::MEventTimeScaleView(const MEventTimeScaleView& other)
    : CmObject(other), ITimeScaleHook(other), ownerEvent(other.ownerEvent), context(other.context),
      ruler(other.ruler), flags(other.flags)
{
    // The destructor releases one reference, so the copy needs one of its own.
    if (context) context->retain();
}

MEventTimeScaleView::~MEventTimeScaleView()
{
    // Setting null drops both the dependency and the reference.
    setContext(nullptr, nullptr);
}

// Takes over the caller's reference to the new context: nothing is retained here, yet the next
// call releases it. The owner event is kept as a plain pointer. The view signs off from the old
// content node before it releases the context through which it reaches that node.
void MEventTimeScaleView::setContext(MEvent* newOwner, MContext* newContext)
{
    if (context)
    {
        if (MDataNode* node = context->getContentNode()) node->removeDependent(this);
        context->releaseRef();
    }
    ownerEvent = newOwner;
    context = newContext;
    if (context)
        if (MDataNode* node = context->getContentNode()) node->addDependent(this);
}

void MEventTimeScaleView::update(CmObject* sender, int32 message)
{
    // Only changes of the content node being shown matter, and only once a ruler is attached.
    if (message == 2 || !context || !ruler || sender != context->getContentNode()) return;
    if (static_cast<MDataNode*>(sender)->getFlags() & 3) ruler->redraw();
}

// ---------------------------------------------------------------------------
// Geometry and drawing

URect MEventTimeScaleView::getEventArea(PTimeScaleView& view)
{
    URect area;
    view.getLocalRect(area);
    area.top += kInset;
    area.bottom -= kInset;
    return area;
}

// Left and right come from the time scale and may lie outside the view; top and bottom are the
// view's own, moved in by the inset. False means that the event has no place in this ruler, and
// the rectangle must then not be used.
bool MEventTimeScaleView::getEventRect(PTimeScaleView& view, MEvent* event, URect& rect)
{
    PTimeScale* scale = view.getTimeScale();
    if (!scale || !event || !context) return false;
    view.getLocalRect(rect);
    int32 left = 0, right = 0;
    if (!scale->timeToPixel(eventRulerSeconds(context->getEventStart(event)), left) ||
        !scale->timeToPixel(eventRulerSeconds(context->getEventEnd(event)), right))
        return false;
    rect.left = left;
    rect.right = right;
    rect.top += kInset;
    rect.bottom -= kInset;
    return true;
}

// Two squares in the bottom corners, inside the event as long as it is wide enough. With a handle
// size of 8, an event from 100 to 140 would get handles at 100 to 108 and 132 to 140. On a narrow
// event they overlap, and onMouseDown then prefers the right one.
void MEventTimeScaleView::getHandleRects(MEvent*, const URect& eventRect, URect& left, URect& right)
{
    left =
        URect(eventRect.left, eventRect.bottom - kHandleSize, eventRect.left + kHandleSize, eventRect.bottom);
    right = URect(eventRect.right - kHandleSize, eventRect.bottom - kHandleSize, eventRect.right,
                  eventRect.bottom);
}

void MEventTimeScaleView::drawEvent(UDrawPort& port, const URect& rect, MEvent*, MContext*)
{
    UBrush brush(UColor::kGray50);
    brush.alpha = 0.5f;
    port.setBrush(brush);
    port.fillRect(rect);
}

void MEventTimeScaleView::draw(UDrawPort& port, PTimeScaleView& view)
{
    URect visible;
    view.getVisibleRect(visible);
    eventRulerEach(ownerEvent,
                   [&](MEvent* event)
                   {
                       URect rect;
                       if (!getEventRect(view, event, rect)) return true;
                       if (rect.right < visible.left) return true;
                       // Ending the walk here relies on the children being in order of their
                       // start. With a visible right edge of 500, an event starting at 520 is
                       // still drawn, while one at 521 stops the loop.
                       if (rect.left > visible.right + 20) return false;
                       drawEvent(port, rect, event, context);
                       return true;
                   });
}

// Looks in time first and in pixels second: the first child whose span holds the clicked time is
// the candidate, and its rectangle must then contain the point, which also checks the height. The
// caller's rectangle is written only on a hit.
MEvent* MEventTimeScaleView::findEventAt(PTimeScaleView& view, const Veltraxon::Point& point, URect* rectOut)
{
    if (!context) return nullptr;
    const double t = eventRulerTimeAt(view, point.x);
    MEvent* found = nullptr;
    eventRulerEach(ownerEvent,
                   [&](MEvent* event)
                   {
                       if (context->getEventStart(event) > t || t > context->getEventEnd(event)) return true;
                       found = event;
                       return false;
                   });
    URect rect;
    if (!found || !getEventRect(view, found, rect) || !eventRulerContains(rect, point)) return nullptr;
    if (rectOut) *rectOut = rect;
    return found;
}

// ---------------------------------------------------------------------------
// The mouse

bool MEventTimeScaleView::onMouseMove(PTimeScaleView& view, const Veltraxon::Point& where)
{
    if (!eventRulerContains(getEventArea(view), where)) return false;
    const bool option = (UController::instance().getModifiers() & UController::kOption) != 0;
    URect rect;
    if (MEvent* event = findEventAt(view, where, &rect))
    {
        URect left, right;
        getHandleRects(event, rect, left, right);
        // Tested before the body, because the handles lie inside it.
        if ((flags & kSizable) && event->isSizable() &&
            (eventRulerContains(left, where) || eventRulerContains(right, where)))
        {
            eventRulerCursor(view, kCursorSize);
            return true;
        }
        // False leaves the cursor to the ruler.
        if (!(flags & kMovable)) return false;
        eventRulerCursor(view, option ? kCursorDelete : kCursorMove);
        return true;
    }
    if (!option) return false;
    eventRulerCursor(view, kCursorCreate);
    return true;
}

bool MEventTimeScaleView::onMouseDown(PTimeScaleView& view, const Veltraxon::Point& where)
{
    // A press above or below the event area is left to the ruler.
    if (!context || !eventRulerContains(getEventArea(view), where)) return false;
    PTimeEditController* editor = view.getTimeEditController();
    const bool snap = editor && editor->isSnapOn();
    const bool option = (UController::instance().getModifiers() & UController::kOption) != 0;
    PTimeScale* scale = view.getTimeScale();

    URect rect;
    MEvent* event = findEventAt(view, where, &rect);
    bool created = false;
    if (!event)
    {
        // Creating needs the flag, the Option key and a scale; otherwise a press on empty ground
        // is not ours.
        if (!(flags & kCreates) || !option || !scale) return false;
        TTime at = eventRulerSeconds(eventRulerTimeAt(view, where.x));
        // Snapped before the event is placed, so its start already lies on the grid.
        if (snap) scale->snapToStep(at, 0);
        MEditMethods* methods = context->getEditMethods();
        MEvent* made = methods ? methods->createEvent(context, false) : nullptr;
        MDataNode* node = context->getContentNode();
        if (!made || !node)
        {
            // The event is not in the model yet, so the reference held here is the only one to
            // give back.
            if (made) made->releaseRef();
            return false;
        }
        context->moveEventTo(made, at.seconds(), false);
        // Length 0: the new event starts where the click was and the drag
        // that may follow draws its end.
        context->setEventLength(made, 0.0);
        made->retain(); // the insertion takes the other reference over
        auto* insert = new MInsertCommand(made, node);
        MCommand::execute(insert, eventRulerCreateText.getText(), context->getRoot());
        insert->releaseRef();
        event = made;
        created = true;
        // The drag below works from this rectangle, and findEventAt found none for an event that
        // did not exist yet.
        getEventRect(view, event, rect);
    }

    bool handled = true;
    // Comes before deleting and dragging, so a double click that is taken does neither. If the
    // action returns false, the press goes on as a normal one.
    if ((flags & kDoubleClicks) && UPlatformController::isDoubleClick() &&
        doubleClickAction(event, where, context))
    {
        if (created) event->releaseRef();
        return true;
    }
    // Going by their use in dragEvent, the entries are the lowest and highest start, then the
    // lowest and highest end, in seconds.
    double limits[4] = {0.0, 0.0, 0.0, 0.0};
    event->getSizeLimits(context, 0, limits[0], limits[1], limits[2], limits[3]);
    const bool sizable = (flags & kSizable) && event->isSizable();
    if ((flags & kMovable) || sizable)
    {
        URect left, right;
        getHandleRects(event, rect, left, right);
        // A new event always has its end drawn, even if it is not sizable otherwise. This also
        // keeps it from being deleted at once: Option is still held from creating it, and the
        // delete branch below asks for a press that sizes nothing.
        const bool sizeEnd = (sizable && eventRulerContains(right, where)) || created;
        const bool sizeStart = !sizeEnd && sizable && eventRulerContains(left, where);
        if (!sizeEnd && !sizeStart && option)
            deleteEvent(event, view);
        else if (GSelectTool::isMouseStillDown())
            dragEvent(view, event, rect, where, sizeStart, sizeEnd, created, snap, limits);
    }
    // Gives back the reference from creation; the model keeps the one the insertion took.
    if (created) event->releaseRef();
    return handled;
}

// Does nothing without an event or a content node. The command is released after execution, as
// this function holds only the reference from new.
void MEventTimeScaleView::deleteEvent(MEvent* event, PTimeScaleView& view)
{
    MDataNode* node = context ? context->getContentNode() : nullptr;
    if (!event || !node) return;
    auto* remove = new MRemoveCommand(event, node);
    MCommand::execute(remove, eventRulerDeleteText.getText(), context->getRoot());
    remove->releaseRef();
    UWindowUpdateLock lock(&view, true);
    view.redraw();
}

void MEventTimeScaleView::dragEvent(PTimeScaleView& view, MEvent* event, const URect& eventRect,
                                    const Veltraxon::Point& click, bool sizeStart, bool sizeEnd, bool created,
                                    bool snap, const double limits[4])
{
    PTimeScale* scale = view.getTimeScale();
    MDataNode* node = context->getContentNode();
    if (!scale || !node) return;
    // Start and length are remembered in local time, as the event stores them, and not in seconds.
    const double startBefore = event->getStart();
    const double lengthBefore = event->getLength();
    // Keep the event alive whatever the live changes do.
    event->retain();
    // Must be matched by the switch-off at the end, so the code between leaves the loop by break
    // and never returns.
    eventRulerLiveMark(context, true);
    // Keeps the grabbed spot under the mouse: for an event at 100 pressed at 112 the offset is
    // -12, so a mouse at 150 puts the start at 138. Sizing the end uses the mouse position itself.
    const int32 offset = eventRect.left - click.x;
    URect visible;
    view.getVisibleRect(visible);
    bool dragOut = false;
    for (GManipulator::DragPasses passes; passes.next();)
    {
        Veltraxon::Point p = GManipulator::getMouseIn(&view);
        const int32 x = sizeEnd ? p.x : p.x + offset;
        TTime at = eventRulerSeconds(eventRulerTimeAt(view, x));
        // Snapping comes before the clamping below, so the limits have the last word even when
        // they lie off the grid.
        if (snap) scale->snap(at, 0);
        double t = at.seconds();
        if (sizeEnd)
        {
            // std::clamp is undefined if the upper bound is below the lower. The inner max rules
            // that out: limits of 4 and 2 become 4 and 4, and the end stays at 4.
            t = std::clamp(t, limits[2], std::max(limits[2], limits[3]));
            auto* size = new MSizeEndCommand(event, context, context->toLocalTime(t), nullptr);
            // The command works out the resulting length when it is made. A pass that changes
            // nothing is dropped here, so a resting mouse does not alter the model again and
            // again.
            if (size->getLength() != event->getLength())
                eventRulerPerform(size);
            else
                size->releaseRef();
        }
        else if (sizeStart)
        {
            t = std::clamp(t, limits[0], std::max(limits[0], limits[1]));
            auto* size = new MSizeStartCommand(event, context, context->toLocalTime(t));
            if (size->getStart() != event->getStart())
                eventRulerPerform(size);
            else
                size->releaseRef();
        }
        else
        {
            // Only leaving the ruler upwards or downwards counts, as sideways movement is an
            // ordinary move. With a distance of 20 and a visible bottom of 30, y 51 starts the
            // drag out and y 50 does not.
            if ((flags & kDragsOut) &&
                (p.y + kDragOutDistance < visible.top || p.y - kDragOutDistance > visible.bottom))
            {
                dragOut = true;
                break;
            }
            t = std::clamp(t, limits[0], std::max(limits[0], limits[3]));
            const double local = context->toLocalTime(t);
            // The event keeps its place among overlapping ones.
            if (local != event->getStart())
                eventRulerPerform(new MMoveInsideCommand(event, node, local, event->getPriority(), -1));
        }
        // The mouse is read anew, and the visible area is fetched again after scrolling, since the
        // next pass measures the drag-out distance against it.
        p = GManipulator::getMouseIn(&view);
        view.scrollPointIntoView(p);
        view.getVisibleRect(visible);
    }

    // A new event keeps what the live changes gave it, as its insertion has already been executed.
    if (!created)
    {
        const double startReached = event->getStart();
        const double lengthReached = event->getLength();
        // The event goes back to its state before the drag, so that the macro below spans the
        // whole change. Start 2 and length 4 dragged to 3 and 3 is first reset to 2 and 4, then
        // executed once as 3 and 3. The length is set last, so it holds whatever setting the start
        // did to it.
        eventRulerPerform(new MSizeStartCommand(event, context, startBefore));
        eventRulerPerform(new MLengthCommand(event, node, lengthBefore));
        // The event is back in its old place by now, so dragging it out leaves no half-finished
        // move behind.
        if (dragOut)
            dragAndDrop(view, event, eventRect);
        else
        {
            auto* macro = new MMacroCommand;
            macro->add(new MSizeStartCommand(event, context, startReached));
            macro->add(new MLengthCommand(event, node, lengthReached));
            MMacroCommand::executeIfNotEmpty(
                macro, sizeStart || sizeEnd ? eventRulerSizeText.getText() : eventRulerMoveText.getText(),
                context->getRoot());
            macro->releaseRef();
        }
    }
    eventRulerLiveMark(context, false);
    // Balances the retain above; the event may go away here if it was removed in the meantime.
    event->releaseRef();
}

// Runs inside dragEvent, whose extra reference keeps the event alive even if the drop ends in its
// removal.
void MEventTimeScaleView::dragAndDrop(PTimeScaleView& view, MEvent* event, const URect& eventRect)
{
    auto* selection = new GSelectionList(&view);
    selection->add(event);
    auto* pack = new UDragPack(selection, &view, 0);
    // The pack works with the selection from here on, so the local reference is given up.
    selection->releaseRef();
    // An event of no width still needs a picture of at least one pixel.
    const int32 width = std::max(1, eventRect.getWidth()), height = std::max(1, eventRect.getHeight());
    auto* picture = new UDIBitmap(UPoint(width, height), 32);
    {
        const Veltraxon::Rect area(0, 0, width, height);
        auto* canvas = new UView(area, nullptr);
        {
            // The inner block ends the draw port before the canvas it draws for is released.
            UDrawPort port(canvas, new UOffscreen(picture), &area, 0);
            port.setClipRect(area);
            drawEvent(port, URect(area), event, context);
        }
        canvas->releaseRef();
    }
    // Half the size, negated, centres the picture on the mouse: 40 by 12 gives -20, -6.
    const UPoint centred(-width / 2, -height / 2);
    pack->setDragImage(picture, &centred);
    picture->releaseRef();
    const int32 result = pack->doDrag();
    pack->releaseRef();
    dropFinished(event, context, view, result);
}

// By default a double click is not taken, and the press continues as a single one.
bool MEventTimeScaleView::doubleClickAction(MEvent*, const Veltraxon::Point&, MContext*)
{
    return false;
}

// By default the event stays as it was, whatever the drop result.
void MEventTimeScaleView::dropFinished(MEvent*, MContext*, PTimeScaleView&, int32) {}

// ---------------------------------------------------------------------------
// The play order's ranges

PPlayOrderView::PPlayOrderView(MEvent* ownerEvent, MContext* context)
    : MEventTimeScaleView(ownerEvent, context)
{
    // Without this flag onMouseDown would not ask for doubleClickAction. The flags already set are
    // kept.
    setFlags(getFlags() | kDoubleClicks);
}

bool PPlayOrderView::getEventRect(PTimeScaleView& view, MEvent* event, URect& rect)
{
    if (!MEventTimeScaleView::getEventRect(view, event, rect)) return false;
    // Makes the range lower than the base event; since drawing, hit testing and handles start from
    // this rectangle, they shrink with it.
    rect.top += kRangeInset;
    rect.bottom -= kRangeInset;
    return true;
}

void PPlayOrderView::drawEvent(UDrawPort& port, const URect& rect, MEvent* event, MContext* context)
{
    if (!event || !event->isA("MPlayRangeEvent")) return;
    UColor colour(UColor::kBlack);
    int64 value = 0;
    // A colour stored with the event wins over a palette index. Only the low 24 bits are used, so
    // 0xFF336699 becomes 0x336699.
    if (event->getInt(MEvent::kColorId, value))
        colour = UColor::fromRgb(static_cast<uint32>(value) & 0xFFFFFF);
    else if (event->getInt(MEvent::kColorIndexId, value))
    {
        MRoot* root = context ? context->getRoot() : nullptr;
        UColorSet* palette = root ? PColorController::instance().getEventColors(root) : nullptr;
        // An index outside the palette, or a missing palette, leaves the range black.
        if (palette && value >= 0 && value < palette->countColors())
            colour = palette->getColor(static_cast<int32>(value));
    }
    UBrush brush(colour);
    brush.alpha = 0.7f;
    port.setBrush(brush);
    port.fillRect(rect);
    const char16* name = event->getName();
    // A range without a name is only a coloured bar.
    if (!name || !*name) return;
    UFont font(UScheme::getDefault()->getFont(2));
    font.setColor(UColor(UColor::kWhite));
    port.setFont(font);
    port.drawString(name, rect, 0, 0);
}

// Shift alone moves the transport to the range's start; anything else sets the locators around the
// range. For a range from 4 to 8 seconds, Shift locates to 4, while a plain double click sets the
// locators to 4 and 8. The modifiers are compared as a whole, so Shift with Command counts as
// neither and sets the locators with false as the last argument.
bool PPlayOrderView::doubleClickAction(MEvent* event, const Veltraxon::Point&, MContext* context)
{
    TransportDevice* transport = TransportDevice::getInstance();
    // True even when nothing can be done, so that the double click does not turn into a drag or a
    // deletion.
    if (!event || !context || !transport) return true;
    const double start = context->getEventStart(event);
    const double end = context->getEventEnd(event);
    const int32 modifiers = UController::instance().getModifiers();
    if (modifiers == UController::kShift)
        transport->locate(eventRulerSeconds(start), 0);
    else
        transport->setLocators(eventRulerSeconds(start), eventRulerSeconds(end),
                               modifiers == UController::kCommand);
    return true;
}

void PPlayOrderView::dropFinished(MEvent* event, MContext*, PTimeScaleView& view, int32 dropResult)
{
    // A result of 0 removes the range from the play order; with any other result it stays where it
    // was.
    if (dropResult == 0) deleteEvent(event, view);
}
