// The event image's one-click edits: the take menu of stacked events,
// bringing a take to front, the mute button and the name edited in place.

#include "editors/timeview/meventimage.h"

#include "base/archive/fattributes.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "editors/timeview/meventimagescheme.h"
#include "editors/timeview/mtimeview.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gselection.h"
#include "gui/values/fcontroller.h"
#include "gui/menus/umenu.h"
#include "gui/text/utextedit.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/upopupwindow.h"
#include "model/access/maccessor.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mpostcommands.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meventsorter.h"
#include "model/events/mevent.h"
#include "model/events/meventcontroller.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"

#include <algorithm>

namespace
{

// Builds the menu of events stacked under one another, carries out the choice made in it, and
// edits an event's mute state and name directly. Menu items carry their event as an attribute, so
// a "MenuSelect" message leads from notify through interpretMenuSelect back to that event, and
// from there to bringToFront or a command that removes overlaps. Changes to the stacking run as
// commands on the context's root, whereas mute and name go through values of the event's
// controller. The view supplies rectangles, contexts and the selection, so the operations give up
// early without it. Controllers, menus and commands are reference counted, and each path has to
// balance the references it holds.
constexpr int32 kEventImageNameMinWidth = 100;

MEvent* eventImageMenuEvent(UMenuItem* item)
{
    // Each step tolerates null, so an item without attributes, or one carrying something other
    // than an MEvent, simply yields null.
    FAttributes* attributes = item ? item->getAttributes(false) : nullptr;
    CmObject* object = attributes ? attributes->getXmlObject("event") : nullptr;
    return object && object->isA("MEvent") ? static_cast<MEvent*>(object) : nullptr;
}

// Sets the controller's "muted" value to 1 when it was below, else to 0, and
// releases the controller; false when it has no such value.
bool eventImageFlipMuted(CmObject* object)
{
    // Lets callers pass on a failed controller lookup unchecked; only a real object reaches the
    // release below.
    if (!object) return false;
    UValue* value = nullptr;
    if (object->isA("MEventController") || object->isA("FController"))
        value = static_cast<FController*>(object)->getValue("muted");
    // A value of 0 becomes 1, while 1 or anything above it becomes 0.
    if (value) value->setValue(value->getValue() < 1 ? 1 : 0);
    // Released even when no value was found, so the caller must not use the object afterwards. The
    // value pointer is only compared with null from here on.
    object->releaseRef();
    return value != nullptr;
}

void eventImageCarryEvent(UMenuItem* item, MEvent* event)
{
    if (FAttributes* attributes = item ? item->getAttributes(true) : nullptr)
        attributes->setObject("event", event, 0);
}

} // namespace

// ---------------------------------------------------------------------------
// Takes

UMenu* MEventImage::buildTakeMenu(MEvent* event, MContext* context, bool withRemoveAll)
{
    // Point events and those flagged kEventNoTakes get no menu; the loop below applies the same
    // test to their neighbours.
    if (!view || !event || event->isPointEvent() || (event->getFlags() & kEventNoTakes)) return nullptr;
    if (view->hasViewerFlag(kViewStepMode) || !view->hasViewerFlag(kViewSorted)) return nullptr;
    // addToContextMenu passes no context, so it is looked up from the event here.
    if (!context) context = view->contextOfEvent(event);
    if (!context) return nullptr;
    URect rect;
    if (!view->getEventRect(event, context, rect)) return nullptr;
    // Shrinks the search area so that neighbours which merely touch the event's edge are not taken
    // for stacked ones.
    rect.inset(2);
    CmArray found;
    if (!view->getObjectsInRect(rect, found) || found.count() < 2) return nullptr;
    MEventSorterArray sorted(10);
    for (int32 i = 0, n = found.count(); i < n; ++i)
    {
        CmObject* object = found.at(i);
        if (!object || !object->isA("MEvent")) continue;
        auto* take = static_cast<MEvent*>(object);
        if (take->isPointEvent() || (take->getFlags() & kEventNoTakes)) continue;
        sorted.add(take);
    }
    // The last in sort order is the one in front: it is no take to choose.
    if (sorted.count() > 0) sorted.removeAt(sorted.count() - 1);
    // With three stacked events two remain to choose from; with one, nothing is left and no menu
    // is made.
    if (sorted.count() == 0) return nullptr;

    auto* menu = new UMenu(UTranslator::global()->translate(u"To Front"));
    // The menu itself carries the event it was opened for, because the Remove All item carries
    // none and finds it through its parent menu.
    eventImageCarryEvent(menu, event);
    // Tags run from kFirstTakeTag up by index, and the cap keeps them inside the range
    // interpretMenuSelect accepts. Past kMaxTakes, the entries later in sort order, nearer the
    // front, are dropped.
    for (int32 i = 0, n = std::min(sorted.count(), kMaxTakes); i < n; ++i)
    {
        MEvent* take = sorted.eventAt(i);
        // A missing or empty name is replaced by a single space, so the take still gets an entry.
        const char16* name = take->getName();
        UCommandMenuItem* item = menu->addCommandItem(name && *name ? name : u" ", kFirstTakeTag + i, this);
        eventImageCarryEvent(item, take);
    }
    if (withRemoveAll)
    {
        menu->addCommandItem(u"~-~", 0, nullptr);
        menu->addCommandItem(UTranslator::global()->translate(u"Remove All"), kRemoveAllTag, this);
    }
    return menu;
}

int32 MEventImage::addToContextMenu(UMenu* menu, int32, MEvent* event)
{
    if (!menu) return 0;
    // Leaves out Remove All, which is offered only by the menu from the take handle.
    UMenu* takes = buildTakeMenu(event, nullptr, false);
    if (!takes) return 0;
    menu->addItem(takes);
    return 2;
}

bool MEventImage::showTakeMenu(MEvent* event, MContext* context)
{
    if (!view || !event) return false;
    URect rect, handle;
    if (!view->getEventRect(event, context, rect) ||
        !MEventImageScheme::getDefault()->getTakeHandleRect(rect, handle))
        return false;
    UMenu* menu = buildTakeMenu(event, context, true);
    // True here means that the event has a take handle, not that a menu appeared; false is kept
    // for an event without one.
    if (!menu) return true;
    // The menu opens at the handle's lower left corner, converted in place from view to global
    // coordinates.
    Veltraxon::Point corner(handle.left, handle.bottom);
    view->localToGlobal(corner);
    menu->popup(UPoint(corner.x, corner.y), -1);
    menu->releaseRef();
    return true;
}

bool MEventImage::notify(FMessage& message)
{
    if (!message.isMessage("MenuSelect")) return false;
    // The result is dropped: any "MenuSelect" counts as handled, even one that interpretMenuSelect
    // answers with -1.
    interpretMenuSelect(message);
    return true;
}

int32 MEventImage::interpretMenuSelect(FMessage& message)
{
    // Returns 1 for a take entry, 0 for Remove All and -1 for anything else. The first two are
    // returned even if the event or its context could not be found and nothing was changed.
    if (!message.isMessage("MenuSelect")) return -1;
    CmObject* chosen = message.getObject("MenuItem");
    if (!chosen || !chosen->isA("UMenuItem") || !view) return -1;
    auto* item = static_cast<UMenuItem*>(chosen);
    int64 tag = 0;
    message.getInt("Tag", tag);
    // Half-open range matching the tags given out in buildTakeMenu, where the index stays below
    // kMaxTakes.
    if (tag >= kFirstTakeTag && tag < kFirstTakeTag + kMaxTakes)
    {
        MEvent* take = eventImageMenuEvent(item);
        // The context is looked up at selection time, since the items carry only the event.
        MContext* context = take ? view->contextOfEvent(take) : nullptr;
        if (context) bringToFront(take, context);
        return 1;
    }
    if (tag == kRemoveAllTag)
    {
        UMenu* menu = item->getParentUMenu();
        MEvent* event = eventImageMenuEvent(menu);
        MContext* context = event ? view->contextOfEvent(event) : nullptr;
        if (context && context->getRoot())
        {
            auto* command = new MRemoveOverlapsPostCommand(context, event);
            MCommand::execute(command, UTranslator::global()->translate(u"Remove Takes"), context->getRoot());
            command->releaseRef();
        }
        return 0;
    }
    return -1;
}

bool MEventImage::bringToFront(MEvent* event, MContext* context)
{
    if (!view || !event || !context || !context->getRoot()) return false;
    // The event's own parent node comes first, then the context's content node. The result may
    // still be null, which the lane and priority steps below allow for.
    MDataNode* node = event->getParentNode() ? event->getParentNode() : context->getContentNode();
    auto* macro = new MMacroCommand;
    MEvent* owner = context->getOwner();
    // Lanes matter only when the context belongs to the track itself and that track uses them;
    // otherwise the priority alone decides.
    if (owner && owner == context->getTrack() && owner->isA("MTrackEvent") &&
        static_cast<MTrackEvent*>(owner)->usesLanes() && node)
    {
        const double start = context->getEventStart(event);
        const double end = context->getEventEnd(event);
        // Starting from the event's own lane means it is never moved down. On lane 1 with
        // overlapping events on lanes 0 and 3 it goes to 3; with only lane 0 overlapping it stays
        // and no lane command is added.
        int32 highest = event->getLane();
        if (MAccessor* accessor = node->createAccessor(MAccessor::kRead))
        {
            accessor->first();
            // The comparisons include equality, so an event that starts exactly where this one
            // ends counts as overlapping.
            while (MEvent* other = accessor->next())
                if (other != event && context->getEventStart(other) <= end &&
                    context->getEventEnd(other) >= start)
                    highest = std::max(highest, other->getLane());
            accessor->release();
        }
        if (highest != event->getLane()) macro->add(new MVerticalCommand(event, node, highest));
    }
    // The node hands out the next z-order; without a node, the event's own priority is raised by
    // one.
    const int32 priority = node ? static_cast<int32>(node->nextZOrder()) : event->getPriority() + 1;
    // Added in every case, so the macro is never empty, and a lane change runs together with it
    // under one name.
    macro->add(new MPriorityCommand(event, node, priority));
    MMacroCommand::executeIfNotEmpty(macro, UTranslator::global()->translate(u"To Front"),
                                     context->getRoot());
    macro->releaseRef();
    if (GSelection* selection = view->getSelection())
    {
        view->selectionWillChange(selection);
        // Clearing first leaves the event brought to front as the sole selected one.
        selection->removeAll();
        view->selectionChanged(selection);
        selection->add(event);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Mute button and name field

bool MEventImage::toggleMute(MEvent* event, MContext* context)
{
    if (!view || !event) return false;
    CmObject* controller = nullptr;
    GSelection* selection = view->peekSelection();
    // The whole selection is muted only if the event belongs to it and its first object is an
    // event; otherwise just this event is changed.
    if (event->isSelected() && selection && selection->count() > 0 && selection->at(0) &&
        selection->at(0)->isA("MEvent"))
    {
        FComponentRegistry* registry = FComponentRegistry::instance();
        controller =
            registry ? registry->createComponentByClass(selection->at(0), "MultiEventController") : nullptr;
        if (controller && controller->isA("MEventController"))
        {
            // Selected objects that are not events are filtered out. The controller receives a
            // pointer to this local list, so the flip is done inside this block, while the list
            // still exists.
            std::vector<MEvent*> events;
            for (int32 i = 0, n = selection->count(); i < n; ++i)
                if (CmObject* object = selection->at(i); object && object->isA("MEvent"))
                    events.push_back(static_cast<MEvent*>(object));
            static_cast<MEventController*>(controller)->setSelection(&events, view);
            return eventImageFlipMuted(controller);
        }
    }
    else
    {
        controller = event->getController();
        if (controller && controller->isA("MEventController"))
            static_cast<MEventController*>(controller)->setContext(context);
    }
    // Takes the single event's controller, and also the case where the registry gave null or some
    // other kind of object; null gives false.
    return eventImageFlipMuted(controller);
}

bool MEventImage::editNameInPlace(MEvent* event, MContext* context)
{
    if (!view || !event) return false;
    CmObject* object = event->getController();
    if (!object || !object->isA("MEventController"))
    {
        if (object) object->releaseRef();
        return false;
    }
    auto* controller = static_cast<MEventController*>(object);
    // Set before the name value is fetched, so the controller already knows its context when the
    // edit binds to that value.
    controller->setContext(context);
    UValue* name = controller->getValue("name");
    URect rect, nameRect;
    if (!name || !view->getEventRect(event, context, rect) || !getNameRect(rect, nameRect))
    {
        controller->releaseRef();
        return false;
    }
    Veltraxon::Point topLeft(nameRect.left, nameRect.top);
    view->localToGlobal(topLeft);
    // Widens narrow fields so there is room to type: a name rectangle 60 wide gives a window of
    // 100, one 140 wide stays at 140.
    const int32 width = std::max(nameRect.getWidth(), kEventImageNameMinWidth);
    const URect frame(topLeft.x, topLeft.y, topLeft.x + width, topLeft.y + nameRect.getHeight());
    auto* window = new UPopupWindow(frame, 0, nullptr);
    window->setPopupState(UPopupWindow::kCloseOnDeactivate, true);
    // The window holds the controller: the event's cache alone would let it
    // (and the name value the edit is bound to) go.
    window->setController(static_cast<IController*>(controller));
    // Placed at 0, 0 because its rectangle is relative to the window, whereas the frame above is
    // global. It is bound to the controller's name value.
    auto* edit =
        new UTextEdit(URect(0, 0, width, nameRect.getHeight()), UTextEdit::kCloseWindow, name, nullptr, 0);
    window->addView(edit);
    window->setContentFocus(edit);
    // Attached to the view's window when there is one; otherwise the desktop takes the popup
    // directly.
    if (UWindow* owner = view->getWindow())
        owner->addAttachedWindow(window);
    else
        UDesktop::addWindow(window);
    window->show();
    UController::instance().setFocusView(edit);
    // Drops this method's own reference only now, after the window has taken the controller over.
    controller->releaseRef();
    return true;
}
