/*
 * Keeps the remote items in step with the controls visible in the definition views, and opens and
 * closes the setup overlay. A request for an update is queued as a message; when it arrives, the
 * views' properties are bound to values, controls without an item get one, and the stored items
 * are matched to live values again. Then the context remote and the model's dependents are told.
 * Lookups by value between updates use the table the last one left. One controller and one model
 * exist at a time, made on first use and released together.
 */
#include "remote/premoteviewscontroller.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "gui/controls/ucontrol.h"
#include "gui/values/uvaluecontainer.h"
#include "remote/icontextremote.h"
#include "remote/premotedefinitionview.h"
#include "remote/premoteitem.h"
#include "gui/controller/ucontroller.h"
#include "remote/premoteitemdebugbrowser.h"
#include "remote/premoteoverlayview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace
{
PRemoteViewsController* gRemoteViewsController = nullptr;
PRemoteViewsModel* gRemoteViewsModel = nullptr;

// Visits a view before the views nested in it, at any depth.
void forEachDefinition(PRemoteDefinitionView* view, const std::function<void(PRemoteDefinitionView*)>& visit)
{
    visit(view);
    for (PRemoteDefinitionView* nested : view->getNested())
        forEachDefinition(nested, visit);
}

void collectVisibleControls(UView* view, std::vector<UControl*>& out)
{
    // A hidden view does not end the walk: its children are still asked one by one, and so are
    // controls inside other controls, the outer one first.
    if (view->isA("UControl") && view->isShown()) out.push_back(static_cast<UControl*>(view));
    for (UView* child : view->subViews())
        collectVisibleControls(child, out);
}

} // namespace

const FInitializer gRemoteViewsStartup(&PRemoteViewsController::initialize, "PRemoteViewsController");
const FTerminator gRemoteViewsShutdown(&PRemoteViewsController::releaseInstance, "PRemoteViewsController");

// The user path starts out invalid, which updateItems takes to mean that nothing has been shown
// yet.
PRemoteViewsController::PRemoteViewsController(PRemoteViewsModel* model)
    : model(model), currentUserPath(kInvalidUserPath), values(new UValueContainer)
{
    // A switch tells its dependents, not its controller.
    values->addBoolValue(this, kEnableTag, "enableRemote")->addDependent(this);
}

PRemoteViewsController::~PRemoteViewsController()
{
    // Queued messages name this object as their receiver, so they have to go before it does. The
    // null filter, unlike the one in notify, names no kind of message.
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
    if (UValue* enable = getEnableValue()) enable->removeDependent(this);
    values->releaseRef();
}

void PRemoteViewsController::initialize()
{
    PRemoteDefinitionView::registerViewClass();
    getInstance();
}

UValue* PRemoteViewsController::findValue(const char8* name)
{
    return values->findValue(name);
}

UValue* PRemoteViewsController::getValue(const char8* name)
{
    // Own values come first, so a remote's value of the same name cannot hide "enableRemote".
    if (UValue* own = findValue(name)) return own;
    if (!contextRemote) return nullptr;
    IController* controller = nullptr;
    if (contextRemote->queryInterface(IController::iid, reinterpret_cast<void**>(&controller)) != Veltraxon::kResultOk ||
        !controller)
        return nullptr;
    UValue* value = controller->getValue(name);
    // Gives back the reference queryInterface added. The value itself belongs to the remote's
    // controller and must be kept alive there.
    controller->release();
    return value;
}

bool PRemoteViewsController::askQuestion(const char8* identifier, void* attachment, const char8* question,
                                         const char8* answer0, const char8* answer1, const char8* answer2)
{
    // The gadget viewer asks; without an overlay nobody can answer.
    if (!overlay) return false;
    return overlay->getGadgetController()->askQuestion(identifier, attachment, question, answer0, answer1, answer2);
}

void PRemoteViewsController::showMessage(const char8* text, int32 seconds)
{
    // Without an overlay the message is dropped, not kept for later.
    if (overlay) overlay->getGadgetController()->showMessage(text, seconds);
}

UValue* PRemoteViewsController::getEnableValue() const
{
    return values->findValue("enableRemote");
}

PRemoteViewsController* PRemoteViewsController::getInstance()
{
    // Creates again after releaseInstance; code that may run during shutdown should use
    // peekInstance, which creates nothing.
    if (!gRemoteViewsController)
    {
        if (!gRemoteViewsModel) gRemoteViewsModel = new PRemoteViewsModel;
        gRemoteViewsController = new PRemoteViewsController(gRemoteViewsModel);
    }
    return gRemoteViewsController;
}

PRemoteViewsController* PRemoteViewsController::peekInstance()
{
    return gRemoteViewsController;
}

void PRemoteViewsController::releaseInstance()
{
    PRemoteViewsController* going = gRemoteViewsController;
    // Cleared before the release, so code run by the destructor gets null from peekInstance. The
    // model goes last because the controller keeps a plain pointer to it.
    gRemoteViewsController = nullptr;
    if (going) going->releaseRef();
    PRemoteViewsModel* model = gRemoteViewsModel;
    gRemoteViewsModel = nullptr;
    if (model) model->releaseRef();
}

void PRemoteViewsController::update(CmObject* sender, int32 code)
{
    if (sender && sender == getEnableValue())
    {
        // Switching on opens the overlay if none is open. Switching off does not close it here;
        // that goes through the messages in notify. The debug panel step runs for both.
        if (getEnableValue()->getIntValue() >= 1 && !overlay) openOverlay();
        debugPanelStep();
        return;
    }
    FController::update(sender, code);
}

// The modifiers are compared as a whole, so Shift with Control matches neither case. Shift alone
// closes an open panel, Control alone opens a missing one, and otherwise an existing panel is just
// shown.
void PRemoteViewsController::debugPanelStep()
{
    // Command is Control here, as everywhere in the program.
    const int32 modifiers = UController::instance().getModifiers();
    PRemoteItemDebugBrowserPanel* panel = PRemoteItemDebugBrowserPanel::peek();
    if (panel && modifiers == UController::kShift)
    {
        panel->close();
        // Asked again because closing may have destroyed the panel; the old pointer must not be
        // shown below.
        panel = PRemoteItemDebugBrowserPanel::peek();
    }
    if (!panel && modifiers == UController::kCommand)
    {
        panel = new PRemoteItemDebugBrowserPanel(this);
        UDesktop::addWindow(panel);
    }
    if (panel) panel->show();
}

void PRemoteViewsController::openOverlay()
{
    UWindow* window = UDesktop::findWindowByControllerClass("PArrangeEditorController");
    if (!window) return;
    UWindowUpdateLock lock(window);
    auto* view = new PRemoteOverlayView(window, this);
    window->addView(view);
}

void PRemoteViewsController::closeOverlay()
{
    // A local pointer, since the member may change while the view is taken out of its parent. An
    // overlay without a parent counts as closed already.
    PRemoteOverlayView* open = overlay;
    if (!open || !open->getParent()) return;
    UWindowUpdateLock lock(open);
    open->getParent()->removeView(open);
    open->releaseRef();
}

PRemoteItem* PRemoteViewsController::currentItem() const
{
    PRemoteItemGadget* gadget = overlay ? overlay->getCurrentGadget() : nullptr;
    return gadget ? gadget->getItem() : nullptr;
}

void PRemoteViewsController::postUpdate()
{
    // Queued instead of run at once, so a burst of requests ends in one update.
    if (FMessenger* messenger = FMessenger::instance())
        messenger->postMessage(static_cast<CmObject*>(this), new FMessage(PRemoteDefinitionView::kUpdateMessage), true);
}

bool PRemoteViewsController::notify(FMessage& message)
{
    if (message.isMessage(PRemoteDefinitionView::kUpdateMessage))
    {
        // Requests still waiting are cancelled after the update, not before, so those posted by
        // the update itself go too and it does not set itself off again. Of three queued requests,
        // the first does the work and the other two are dropped.
        updateItems();
        if (FMessenger* messenger = FMessenger::instance())
        {
            FMessage filter(PRemoteDefinitionView::kUpdateMessage);
            messenger->cancelMessages(static_cast<CmObject*>(this), &filter);
        }
        return true;
    }
    if (message.isMessage("Switch Mouse Down") && message.getInt("Tag") == kEnableTag)
    {
        // Closing is posted because the click may come from the switch copy, a sub-view of the
        // overlay: closing at once would remove the view while it is still handling the mouse.
        if (FMessenger* messenger = FMessenger::instance())
            messenger->postMessage(static_cast<CmObject*>(this), new FMessage("CloseOverlay"), false);
        return true;
    }
    if (message.isMessage("CloseOverlay"))
    {
        closeOverlay();
        return true;
    }
    return FController::notify(message);
}

// Works in stages that depend on each other: bind the properties, list the bound and the stored
// values, create items for values not yet covered, then resolve the whole model. The first two
// tables serve createItem alone and are emptied before the properties are unbound.
void PRemoteViewsController::updateItems()
{
    if (!topDefinition || !topDefinition->getWindow())
    {
        // The views went: what they showed is no longer present, or the
        // remotes would follow a user path no window shows, through values
        // that went with it.
        const bool had = !itemsByValue.empty() || currentUserPath != kInvalidUserPath;
        itemsByValue.clear();
        currentUserPath = kInvalidUserPath;
        for (PRemoteItem* item : model->getItems())
            item->setPresent(false);
        // Taken before the clearing above, so a second update without views tells nobody again.
        if (!had) return;
        if (contextRemote) contextRemote->remoteItemsUpdated();
        model->changed(1);
        return;
    }

    std::vector<UControl*> controls;
    collectVisibleControls(topDefinition, controls);
    topDefinition->renumber(true);
    forEachDefinition(topDefinition, [](PRemoteDefinitionView* view) {
        for (PRemoteValueProperty* property : view->getProperties())
            property->bind(view);
    });

    propertiesByValue.clear();
    forEachDefinition(topDefinition, [this](PRemoteDefinitionView* view) {
        for (PRemoteValueProperty* property : view->getProperties())
            if (UValue* value = property->getBoundValue()) propertiesByValue.push_back({value, property});
    });

    // Stored items whose view or value cannot be found now are left out, so they do not stop a
    // visible control from getting an item.
    storedByValue.clear();
    for (PRemoteItem* item : model->getItems())
        if (PRemoteDefinitionView* view = PRemoteDefinitionView::findDefinition(topDefinition, item->getViewPath().c_str()))
            if (UValue* value = item->getValuePath() ? item->getValuePath()->resolve(view) : nullptr)
                storedByValue.push_back({value, item});

    for (UControl* control : controls)
        if (PRemoteItem* item = createItem(control))
        {
            model->addItem(item);
            // Lets later controls in this pass see the new item, so two controls on one value do
            // not both get one. With a slider first and a text display second, the display gets
            // none.
            storedByValue.push_back({control->getValue(), item});
        }

    propertiesByValue.clear();
    storedByValue.clear();
    resolveItems();
    forEachDefinition(topDefinition, [](PRemoteDefinitionView* view) {
        for (PRemoteValueProperty* property : view->getProperties())
            property->unbind();
    });
    // Told last, when the value table and the user path are complete, because listeners may look
    // things up at once.
    if (contextRemote) contextRemote->remoteItemsUpdated();
    model->changed(1);
}

// Returns a new item for the caller to add to the model, or null if the control has no known type
// or value, no property is bound to its value, or an item already covers it.
PRemoteItem* PRemoteViewsController::createItem(UControl* control)
{
    const char8* type = PRemoteDefinitionView::getControlType(control);
    UValue* value = control->getValue();
    if (!type || !value) return nullptr;
    auto property = std::find_if(propertiesByValue.begin(), propertiesByValue.end(),
                                 [value](const ValueProperty& pair) { return pair.value == value; });
    if (property == propertiesByValue.end()) return nullptr;
    auto stored = std::find_if(storedByValue.begin(), storedByValue.end(),
                               [value](const ValueItem& pair) { return pair.value == value; });
    if (stored == storedByValue.end()) return new PRemoteItem(control, property->property);
    // A text display gives way to a control of another type on the same value. If the display came
    // first, its item is removed and the slider's takes its place; the reverse changes nothing.
    if (stored->item->getControlType() == "TextDisplay" && std::strcmp(type, "TextDisplay") != 0)
    {
        // Saved first, because erasing the entry invalidates the iterator.
        PRemoteItem* replaced = stored->item;
        storedByValue.erase(stored);
        model->removeItem(replaced);
        return new PRemoteItem(control, property->property);
    }
    return nullptr;
}

void PRemoteViewsController::resolveItems()
{
    itemsByValue.clear();
    currentUserPath = kInvalidUserPath;
    int32 best = -1;
    for (PRemoteItem* item : model->getItems())
    {
        // Items that do not resolve stay in the model, marked as not present, and can be found
        // again when their view returns.
        item->setPresent(false);
        PRemoteDefinitionView* view =
            topDefinition ? PRemoteDefinitionView::findDefinition(topDefinition, item->getViewPath().c_str()) : nullptr;
        UValue* value = view && item->getValuePath() ? item->getValuePath()->resolve(view) : nullptr;
        if (!value) continue;
        itemsByValue.push_back({value, item});
        item->setPresent(true);
        const int32 depth = int32(std::count(item->getUserPath().begin(), item->getUserPath().end(), '/'));
        // The deepest path wins, counted in slashes: "A/B/C" with 2 replaces "A/B" with 1, while a
        // later "A/B/D" does not, since a tie keeps the earlier item. Starting from -1 lets a path
        // without slashes count.
        if (depth > best)
        {
            currentUserPath = item->getUserPath();
            best = depth;
        }
    }
}

UValue* PRemoteViewsController::resolveValue(const char8* viewPath, const char8* valuePath)
{
    if (!topDefinition || !valuePath || !viewPath) return nullptr;
    for (PRemoteItem* item : model->getItems())
    {
        // Both paths must match exactly, and the item must have been present at the last update.
        // The value is then resolved anew from the live view, not taken from the table.
        if (!item->isPresent() || item->getViewPath() != viewPath || !item->getValuePath() ||
            item->getValuePath()->getPath() != valuePath)
            continue;
        if (PRemoteDefinitionView* view = PRemoteDefinitionView::findDefinition(topDefinition, viewPath))
            return item->getValuePath()->resolve(view);
    }
    return nullptr;
}

PRemoteItem* PRemoteViewsController::findItemOfValue(UValue* value) const
{
    // Compares pointers without following them. Null values are not entered in the table, so
    // asking for null finds nothing.
    for (const ValueItem& pair : itemsByValue)
        if (pair.value == value) return pair.item;
    return nullptr;
}
