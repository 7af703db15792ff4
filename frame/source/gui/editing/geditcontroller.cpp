/*
 * Joins one or more edit units into an editor: it builds their window, routes messages and lookups
 * to them and chooses the history their actions go to. Messages enter through handleMessage or
 * notify; what the editor does not answer itself goes on to the units through unitProtocol. Name
 * lookups ask the units in list order and take the first answer. Calls that may run foreign code
 * mostly go over a snapshot of the unit list instead of the list itself. The editor owns a
 * reference to its processor, its tool value and its window controller, and gives them back in the
 * destructor.
 */
#include "gui/editing/geditcontroller.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/archive/fattributes.h"
#include "gui/controller/ucontroller.h"
#include "gui/preferences/gpreferencevalue.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/gnavigationname.h"
#include "gui/description/fviewnode.h"
#include "gui/editing/geditunitcontroller.h"
#include "gui/menus/uviewcontextmenu.h"
#include "gui/tools/gtoolpopup.h"
#include "gui/views/ubaseview.h"
#include "gui/views/uwindow.h"
#include "gui/views/uwindowcontroller.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/udocwindow.h"

#include <algorithm>
#include <cstring>
#include <string>

QUIVRA_DEFINE_IID(IViewStorage, "29E0F62E44D8425A850BD3DBFF5B6FEA");

namespace
{

// One right click at a time: the context menu it tries first is refused.
bool gToolPopupInProgress = false;
bool gPopupToolboxOnRightClick = false;

// Null when the message has no "Action" object or one of another class; the class test is what
// makes the cast valid.
GAction* editActionOf(const FMessage& message)
{
    CmObject* object = message.getObject("Action");
    return object && object->isA("GAction") ? static_cast<GAction*>(object) : nullptr;
}

// The conversion works in place, hence the copy. The result owns its bytes, so callers may pass
// c_str() within the same expression but must not keep that pointer.
std::string editText8(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

} // namespace

GEditController::GEditController() : toolValue(new UIntValue(0, 0)), windowController(new UWindowController)
{
    toolValue->setController(this, kToolValueTag, false);
    windowController->setWindowOwner(static_cast<IController*>(this));
    units.ownership = 1;
}

GEditController::~GEditController()
{
    // Pending messages go first, so none is delivered to an editor that is partly taken down.
    if (FMessenger* messenger = FMessenger::instance())
        messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
    if (processor)
    {
        // The current history is a global pointer; it must let go of this processor before the
        // reference is released.
        if (GActionProcessorBase::getCurrentHistory() == processor)
            GActionProcessorBase::setCurrentHistory(nullptr);
        processor->releaseRef();
        processor = nullptr;
    }
    // The value may outlive the editor in a view that holds it.
    toolValue->setController(nullptr, 0, false);
    toolValue->releaseRef();
    // Cleared directly and not through setActiveUnit, so the units get no setActive call while the
    // editor goes away.
    activeUnit = nullptr;
    // Each unit loses its pointer to the editor before the list is emptied, since a unit may live
    // on through another holder's reference.
    for (GEditUnitController* unit : unitSnapshot())
        unit->setController(nullptr);
    units.removeAll();
    windowController->setWindowOwner(nullptr);
    windowController->releaseRef();
}

// Holds a reference to each unit in list order, so a loop over the snapshot stays valid when a
// called unit adds or removes units. A unit added meanwhile is not visited; a removed one still
// is.
GEditController::UnitSnapshot::UnitSnapshot(const CmLinkedList& list)
{
    for (int32 i = 0; i < list.count(); ++i)
    {
        auto* unit = static_cast<GEditUnitController*>(list.at(i));
        unit->retain();
        held.push_back(unit);
    }
}

GEditController::UnitSnapshot::~UnitSnapshot()
{
    for (GEditUnitController* unit : held)
        unit->releaseRef();
}

tresult GEditController::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (obj && Veltraxon::iidEqual(iid, IViewStorage::iid))
    {
        // viewStorage is a part of the editor and not an object of its own, so the reference is
        // counted on the editor.
        addRef();
        *obj = static_cast<IViewStorage*>(&viewStorage);
        return Veltraxon::kResultOk;
    }
    return FController::queryInterface(iid, obj);
}

// ----- Window building -------------------------------------------------------

UWindow* GEditController::createWindow(const Veltraxon::Rect& rect, int32 style)
{
    URect insets;
    UWindow::getFrameInsets(insets);
    URect adjusted(rect.left + insets.left, rect.top + insets.top, rect.right - 2 * insets.right,
                   rect.bottom - 2 * insets.bottom);
    // The frame comes before the window because it decides the window's size and adds its own
    // style bits; its size may differ from the one asked for.
    UView* frame = createFrame(URect(0, 0, adjusted.getWidth(), adjusted.getHeight()));
    URect windowRect = frame->getFrameRect();
    windowRect.offset(adjusted.left - windowRect.left, adjusted.top - windowRect.top);
    const int32 frameStyle = frame->isA("UBaseView") ? static_cast<UBaseView*>(frame)->getWindowStyle() : 0;

    auto* window = new UDocWindow(windowRect, style | frameStyle, nullptr);
    window->setController(static_cast<IController*>(this));
    Veltraxon::String text;
    if (getTitle(text))
    {
        text.toWideString();
        window->setTitle(text.text16());
    }
    else
        window->setTitle(frame->getTitle().text16());
    Veltraxon::String tag;
    if (getWindowTag(tag))
    {
        tag.toWideString();
        window->setWindowTag(tag.text16());
    }
    frame->setAttachment(static_cast<uint16>(UView::kAttachAll));
    window->addView(frame);
    // getSizeLimits reads the window's rectangle from its argument and then overwrites it with the
    // limits, so it gets a copy.
    URect limits = windowRect;
    getSizeLimits(limits);
    window->setSizeLimits(limits);
    Veltraxon::String name;
    int32 number = 0;
    // getDefaults builds its key from the same name and number, so the window's name and the
    // editor's defaults stay matched.
    if (getWindowStateKey(name, number)) window->setWindowName(editText8(name).c_str(), number);
    return window;
}

UView* GEditController::createFrame(const Veltraxon::Rect& rect)
{
    Veltraxon::String title;
    const bool titled = getTitle(title);
    if (titled) title.toWideString();
    auto* frame = new UBaseView(rect, 0x31FF, titled ? title.text16() : nullptr);
    frame->setController(static_cast<IController*>(this));
    if (UView* toolbar = createToolbar()) installToolbar(toolbar, frame);
    if (UView* main = createMainView(URect(0, 0, frame->getWidth(), frame->getHeight())))
        frame->addView(main);
    return frame;
}

// Only an editor with exactly one unit takes the toolbar from it; with none or several the answer
// is null. createMainView follows the same rule.
UView* GEditController::createToolbar()
{
    return units.count() == 1 ? getUnitAt(0)->createToolbar(this) : nullptr;
}

UView* GEditController::createMainView(const Veltraxon::Rect& rect)
{
    if (units.count() != 1) return nullptr;
    GEditUnitController* unit = getUnitAt(0);
    UView* view = unit->createMainView(rect);
    if (!view) return nullptr;
    view->setAttachment(static_cast<uint16>(UView::kAttachAll));
    // The unit learns its view only here, after creation succeeded; a failed creation leaves its
    // frame as it was.
    unit->setFrame(view);
    return view;
}

// Takes over the caller's reference to the toolbar: it goes to the frame, or is released when
// there is no frame. A null toolbar with a frame just removes the present one.
bool GEditController::installToolbar(UView* toolbar, UView* frame)
{
    if (!frame)
    {
        if (toolbar) toolbar->releaseRef();
        return true;
    }
    if (UView* old = findToolbar(frame))
    {
        frame->removeView(old);
        // removeView leaves the reference with the caller, so the old toolbar is released here.
        old->releaseRef();
    }
    if (!toolbar) return true;
    const int32 height = toolbar->getFrameRect().getHeight();
    toolbar->setFrameRect(URect(0, 0, frame->getWidth() - 1, height == 0 ? 30 : height), false);
    toolbar->setAttachment(0x500);
    // This title is the only mark findToolbar goes by. Without it the next call would not find
    // this toolbar and would add a second one.
    toolbar->setTitle(kToolbarTitle);
    frame->insertView(0, toolbar);
    return true;
}

// Looks at direct children only; a toolbar nested deeper is not found.
UView* GEditController::findToolbar(UView* view)
{
    if (!view) return nullptr;
    for (int32 i = 0; i < view->countSubViews(); ++i)
        if (UView* child = view->getSubView(i); child->getTitle() == kToolbarTitle) return child;
    return nullptr;
}

// On return, left and top hold the minimum width and height, right and bottom the maximum. The
// unit's call takes the height first. Without limits from the active unit, a bottom of 700 gives a
// minimum height of 550.
bool GEditController::getSizeLimits(URect& rect)
{
    int32 minimumHeight = 0;
    int32 minimumWidth = 0;
    if (!activeUnit || !activeUnit->getSizeLimits(minimumHeight, minimumWidth))
    {
        minimumWidth = 300;
        // A small window would give a negative minimum.
        minimumHeight = std::max<int32>(rect.bottom - 150, 0);
    }
    const URect area = UDesktop::getWorkArea();
    // The maximum is one and a half times the work area: 1920 by 1040 gives 2880 by 1560.
    rect = URect(minimumWidth, minimumHeight, area.getWidth() * 3 / 2, area.getHeight() * 3 / 2);
    return true;
}

bool GEditController::getTitle(Veltraxon::String& title)
{
    return activeUnit && activeUnit->getTitle(title);
}

bool GEditController::getWindowStateKey(Veltraxon::String& name, int32& number)
{
    return activeUnit && activeUnit->getWindowStateKey(name, number);
}

bool GEditController::getWindowTag(Veltraxon::String& tag)
{
    return activeUnit && activeUnit->getWindowTag(tag);
}

void GEditController::updateWindowTitle()
{
    Veltraxon::String title;
    if (!getTitle(title)) return;
    UWindow* window = getWindow();
    CmObject* owner = window ? window->getController() : nullptr;
    // getWindow may return a window that a unit sits in but another controller runs; its title is
    // left alone.
    if (!owner || owner != static_cast<CmObject*>(this) || !owner->isA("GEditController")) return;
    title.toWideString();
    if (!window->hasTitle(title.text16())) window->setTitle(title.text16());
}

UWindow* GEditController::getWindow()
{
    // The units are asked first; the search by controller covers an editor whose units have no
    // window yet.
    for (int32 i = 0; i < units.count(); ++i)
        if (UWindow* window = getUnitAt(i)->getWindow()) return window;
    return UDesktop::findWindowForController(this);
}

FDefaults* GEditController::getDefaults()
{
    Veltraxon::String name;
    int32 number = 0;
    if (getWindowStateKey(name, number))
        return FDefaultPool::instance()->getDefaults(editText8(name).c_str(), number, true);
    return activeUnit ? activeUnit->getDefaults() : nullptr;
}

// ----- Units -----------------------------------------------------------------

GEditUnitController* GEditController::getUnitAt(int32 index) const
{
    return static_cast<GEditUnitController*>(units.at(index));
}

// Takes over the caller's reference, which the list then holds. The controller is set before the
// unit can become active, so setActive already runs with an editor in place. The first unit in an
// empty list becomes the active one.
void GEditController::addUnit(GEditUnitController* unit)
{
    if (!unit) return;
    if (units.containsIdentical(unit))
    {
        // The list holds the unit already; the reference handed over goes back.
        unit->releaseRef();
        return;
    }
    units.add(unit);
    unit->setController(this);
    if (units.count() == 1) setActiveUnit(unit);
    refreshToolRange();
}

bool GEditController::removeUnit(GEditUnitController* unit)
{
    if (!unit) return false;
    const bool listed = units.containsIdentical(unit);
    // Unlinking may drop the last reference, and the unit is still compared afterwards; this one
    // keeps it alive until the end.
    unit->retain();
    unit->setController(nullptr);
    units.unlink(unit);
    if (listed && unit == activeUnit)
    {
        // Cleared first so that setActiveUnit does not call setActive on the removed unit. The
        // first remaining unit takes its place.
        activeUnit = nullptr;
        setActiveUnit(getUnitAt(0));
    }
    unit->releaseRef();
    return listed;
}

// True only when the active unit changes. The old unit is switched off while it is still
// activeUnit, and the new one is switched on after it has become activeUnit, so both see
// themselves as active during their call.
bool GEditController::setActiveUnit(GEditUnitController* unit)
{
    if (unit == activeUnit) return false;
    if (activeUnit) activeUnit->setActive(false);
    if (!unit)
    {
        activeUnit = nullptr;
        return true;
    }
    activeUnit = unit;
    unit->setActive(true);
    return true;
}

// ----- History ---------------------------------------------------------------

GActionProcessorBase* GEditController::getActionProcessor()
{
    // The flag wins even over a processor of the editor's own. Without either, the editor shares
    // the default history, so callers must be ready for null and for a history other editors use.
    if (flags & kNoHistory) return nullptr;
    if (processor) return processor;
    return &GActionProcessor::getDefault();
}

// Takes over the caller's reference, so passing the processor already held releases the extra one.
void GEditController::setActionProcessor(GActionProcessorBase* newProcessor)
{
    if (newProcessor == processor)
    {
        if (newProcessor) newProcessor->releaseRef();
        return;
    }
    GActionProcessorBase* old = processor;
    processor = newProcessor;
    if (old)
    {
        // The current history moves on before the old processor is released; otherwise the global
        // could point to a freed object.
        if (GActionProcessorBase::getCurrentHistory() == old)
            GActionProcessorBase::setCurrentHistory(processor);
        old->releaseRef();
    }
}

void GEditController::activate(bool state)
{
    // An editor without a history leaves the current one untouched, but its units still hear of
    // the activation.
    if (GActionProcessorBase* history = getActionProcessor())
    {
        if (state) GActionProcessorBase::setCurrentHistory(history);
        // Another editor may have made its own current meanwhile.
        else if (GActionProcessorBase::getCurrentHistory() == history)
            GActionProcessorBase::setCurrentHistory(nullptr);
    }
    for (GEditUnitController* unit : unitSnapshot())
        unit->windowActivated(state);
}

// ----- Controller faces --------------------------------------------------------

CmObject* GEditController::findSubController(const char8* name)
{
    for (int32 i = 0; i < units.count(); ++i)
        if (CmObject* found = getUnitAt(i)->queryValue(name)) return found;
    return nullptr;
}

void GEditController::viewHook()
{
    for (GEditUnitController* unit : unitSnapshot())
        unit->reservedControllerSlot();
}

UView* GEditController::onViewCreated(UView* view, FViewNode* node)
{
    // An answer other than the view itself ends the search, and null counts as such an answer, so
    // a unit can reject a view.
    for (int32 i = 0; i < units.count(); ++i)
        if (UView* answer = getUnitAt(i)->verifyView(view, node); answer != view) return answer;
    return view;
}

bool GEditController::checkCondition(const char8* name)
{
    for (int32 i = 0; i < units.count(); ++i)
        if (getUnitAt(i)->hasProperty(name)) return true;
    return false;
}

bool GEditController::storeViewState(const char8*, FAttributes& attributes)
{
    return storeAttributes(attributes);
}

bool GEditController::restoreViewState(const char8*, FAttributes& attributes)
{
    return restoreAttributes(attributes);
}

UValue* GEditController::findValue(const char8* name)
{
    // The window controller's values come first and hide a unit's value of the same name.
    if (UValue* value = windowController->findValue(name)) return value;
    for (int32 i = 0; i < units.count(); ++i)
        if (UValue* value = getUnitAt(i)->findValue(name)) return value;
    return nullptr;
}

UView* GEditController::createView(const char8* name, FViewNode* node)
{
    // This name belongs to the editor: without a node the answer is null and the units are not
    // asked.
    if (name && std::strcmp(name, "toolGroup") == 0) return node ? createToolGroup(node->getRect()) : nullptr;
    for (int32 i = 0; i < units.count(); ++i)
        if (UView* view = getUnitAt(i)->createView(name, node)) return view;
    return nullptr;
}

// All states are queued under one name, so only their order tells them apart. restoreAttributes
// hands them out in the same way and needs the units in the order they had when stored.
bool GEditController::storeAttributes(FAttributes& attributes)
{
    for (GEditUnitController* unit : unitSnapshot())
        attributes.queueObjectState("Controller", unit, false);
    return true;
}

bool GEditController::restoreAttributes(FAttributes& attributes)
{
    for (GEditUnitController* unit : unitSnapshot())
        attributes.restoreNextObject("Controller", unit);
    // Each restore moves on through the list; rewinding lets a later restore from the same
    // attributes start at the first unit again.
    attributes.rewindList("Controller");
    return true;
}

// ----- Messages ----------------------------------------------------------------

tresult GEditController::handleMessage(FMessage* message)
{
    if (!message) return 0;
    const int32 result = dispatchMessage(*message);
    // Only a result other than 0 is written into the message, so 0 leaves it unanswered.
    if (result != 0) GCommandManager::answer(*message, result);
    return result;
}

int32 GEditController::dispatchMessage(FMessage& message)
{
    if (message.isMessage("MsgWindowSized"))
    {
        CmObject* window = message.getObject("Window");
        CmObject* oldSize = message.getObject("OldSize");
        // Both objects must be present and of the right class; otherwise the message takes the
        // ordinary way through GCommandManager::ask.
        if (window && window->isA("UWindow") && oldSize && oldSize->isA("URect"))
        {
            const URect now = static_cast<UWindow*>(window)->getFrameRect();
            windowSized(*static_cast<URect*>(oldSize), now);
            windowController->dispatchMessage(message);
            return 1;
        }
    }
    return GCommandManager::ask(this, message);
}

bool GEditController::notify(FMessage& message)
{
    // The window controller has the first say; a message it handles reaches neither the editor nor
    // the units.
    if (windowController->dispatchMessage(message) != 0) return GCommandManager::answer(message, 1);
    if (message.isMessage("MsgWindowSizeStart") || message.isMessage("MsgWindowSizeEnd"))
        return GCommandManager::answer(message, 1);
    if (message.isMessage("ContextMenu")) return GCommandManager::answer(message, answerContextMenu(message));
    const bool asking = message.isMessage("CanInterpret");
    if (asking || message.isMessage("Interpret"))
        return GCommandManager::answer(message, interpretAction(message, asking));
    if (message.isMessage("Select Tool"))
    {
        selectToolIndex(static_cast<int32>(message.getInt("Index")));
        return GCommandManager::answer(message, 1);
    }
    const bool begins = message.isMessage("Begin Manipulation");
    if (begins || message.isMessage("End Manipulation"))
    {
        manipulationChanged(begins);
        // The units' answers are ignored: this is an announcement, and the message is answered
        // with 1 in any case.
        for (GEditUnitController* unit : unitSnapshot())
            GCommandManager::ask(unit, message);
        return GCommandManager::answer(message, 1);
    }
    if (message.isMessage("MsgCloseRequest"))
    {
        // The first unit that refuses decides with -1, and the units after it are not asked.
        for (int32 i = 0; i < units.count(); ++i)
            if (!getUnitAt(i)->canClose()) return GCommandManager::answer(message, -1);
        return GCommandManager::answer(message, 1);
    }
    if (message.isMessage("RightMouseClick"))
    {
        const int32 result = rightMouseClick(message);
        // A 0 means the tool popup does not apply here, so the click goes on to the units like any
        // other message.
        return GCommandManager::answer(message, result != 0 ? result : unitProtocol(message));
    }
    if (message.isMessage("MsgWindowOnActivate"))
    {
        activate(message.getInt("State") != 0);
        return GCommandManager::answer(message, 1);
    }
    if (message.isMessage("Before Open"))
    {
        for (GEditUnitController* unit : unitSnapshot())
            GCommandManager::ask(unit, message);
        return GCommandManager::answer(message, 1);
    }
    return GCommandManager::answer(message, unitProtocol(message));
}

int32 GEditController::interpretAction(FMessage& message, bool queryOnly)
{
    GAction* action = editActionOf(message);
    if (!action) return unitProtocol(message);
    if (action->getCategory() == "Edit")
    {
        const bool undo = action->getName() == "Undo";
        if (undo || action->getName() == "Redo")
        {
            GActionProcessorBase* history = getActionProcessor();
            if (!history || history->isLocked() || queryOnly) return -1;
            if (undo)
                history->undo();
            else
                history->redo();
            return 1;
        }
        if (action->getName() == "History")
        {
            GActionProcessorBase* history = getActionProcessor();
            // showHistory and the counts are used through GActionProcessor, so any other kind of
            // history answers 0.
            if (!history || !history->isA("GActionProcessor")) return 0;
            if (history->isLocked()) return -1;
            auto* full = static_cast<GActionProcessor*>(history);
            // A query is answered with 1 when there is something to list: no undo and three redo
            // actions are enough.
            if (queryOnly) return full->countUndo() > 0 || full->countRedo() > 0 ? 1 : 0;
            full->showHistory();
            return 1;
        }
    }
    else if (action->getCategory() == "Tool")
    {
        if (action->getName() == "Popup Tools")
        {
            // A query gets the same 1 but must not open the popup.
            if (!queryOnly) GToolPopup::open(this, false);
            return 1;
        }
        if (handleToolCommand(action, queryOnly)) return 1;
    }
    return unitProtocol(message);
}

int32 GEditController::unitProtocol(FMessage& message)
{
    // A 2 stays inside this method: it becomes 1 once the action has been handed to the history,
    // so callers need not know it.
    const int32 result = askEditMembersInTurn(activeUnit, units, message);
    if (result != 2) return result;
    // Handled in part: the editor's history carries the action out.
    GAction* action = editActionOf(message);
    GActionProcessorBase* history = getActionProcessor();
    if (action && history) history->perform(action);
    return 1;
}

int32 GEditController::rightMouseClick(FMessage& message)
{
    bool offersTools = false;
    // One unit must offer two tools by itself; two units with one tool each do not count.
    for (int32 i = 0; i < units.count() && !offersTools; ++i)
        offersTools = getUnitAt(i)->countTools() >= 2;
    if (!offersTools) return 0;
    const bool modifier = UController::instance().getModifiers() != 0;
    // A held modifier key reverses the preference. With it on, a plain click goes on and a
    // modified one returns 0; with it off, only a modified click goes on.
    if (gPopupToolboxOnRightClick == modifier) return 0;
    CmObject* object = message.getObject("MouseView");
    UView* view = object && object->isA("UView") ? static_cast<UView*>(object) : nullptr;
    // The menu or the popup may cause the editor's last outside reference to be dropped; this one
    // keeps it alive until the method is done.
    retain();
    gToolPopupInProgress = true;
    const bool shown = view && ViewPopupContextMenu(view, true);
    // The tool popup opens only when no context menu was shown, which includes a message without a
    // usable view.
    if (!shown) GToolPopup::open(this, false);
    gToolPopupInProgress = false;
    releaseRef();
    return 1;
}

bool GEditController::isToolPopupInProgress()
{
    return gToolPopupInProgress;
}

bool GEditController::isPopupToolboxOnRightClick()
{
    return gPopupToolboxOnRightClick;
}

void GEditController::setPopupToolboxOnRightClick(bool state)
{
    gPopupToolboxOnRightClick = state;
}

void GEditController::registerPreferences()
{
    GPreferenceManager* manager = GPreferenceManager::instance();
    if (!manager) return;
    static const char16* const path[] = {u"Editing", u"Tools", nullptr};
    // The preference works on the variable itself, so rightMouseClick and
    // setPopupToolboxOnRightClick share one state with it.
    auto* popup = new GPrefBoolValue(u"Popup Toolbox on right Click", &gPopupToolboxOnRightClick);
    popup->setDefaultsLocation("GEditor", "Popup Toolbox");
    manager->addPreference(popup, path);
}

bool GEditController::parseNavigationCommand(const char8* name, int32& key, bool& extend)
{
    return parseNavigationName(name, key, extend);
}
