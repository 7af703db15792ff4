/*
 * Lets a view live inside another view or as the sole content of a window of its own, and ties it
 * to a controller. windowize() moves it between the two states; while it is a window's sole
 * content, changes to its title, place, size, limits and help topic are passed to that window. The
 * settings name keys the stored window kind. Clicks, hiding and removal update the window's focus
 * controller, and notify() handles the menu messages and passes messages on to a controller that
 * the window does not already have.
 */
#include "gui/views/ubaseview.h"

#include "base/controller/icontroller.h"
#include "base/messages/fmessage.h"
#include "base/object/fseam.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/menus/umenu.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/udocwindow.h"
#include "gui/windows/upanel.h"
#include "gui/windows/upopupwindow.h"
#include "platform/text/textcodec.h"

#include <string>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

UBaseView::Windowizer installedWindowizer = nullptr;
// The innermost base view under a click that takes the controller focus
// claims it here while the click is dispatched.
IController* pendingFocusController = nullptr;

bool isWindowKind(int32 kind)
{
    return kind == UBaseView::kDocumentWindow || kind == UBaseView::kPanel ||
           kind == UBaseView::kPopupWindow || kind == UBaseView::kDialog;
}

std::string utf8(const Veltraxon::String& text)
{
    std::string out;
    Platform::encodeText(Platform::TextEncoding::Utf8, text.text16(), size_t(text.length()), out);
    return out;
}

} // namespace

UBaseView::UBaseView(const Rect& frameRect, int32 style, const char16* titleText)
    : UView(frameRect, titleText), windowStyle(style)
{
}

UBaseView::UBaseView() : sizeLimits(0, 0, 0, 0) {}

// The copy starts embedded, having no window, and takes its own reference to the controller even
// if the original merely borrows it.
UBaseView::UBaseView(const UBaseView& other)
    : UView(other), windowStyle(other.windowStyle), windowizedKind(kEmbedded), options(other.options),
      settingsName(other.settingsName), helpTopic(other.helpTopic), controller(other.controller),
      controllerHeld(other.controller != nullptr), templateName(other.templateName),
      idealSize(other.idealSize), sizeLimits(other.sizeLimits), backgroundBrush(other.backgroundBrush),
      behaviour(other.behaviour), scheme(other.scheme)
{
    if (controller) controller->addRef();
}

UBaseView::~UBaseView()
{
    removeAllViews();
    // A click may still be in dispatch; the pending pointer holds no reference and must not
    // outlast this view's tie to the controller.
    if (pendingFocusController == controller) pendingFocusController = nullptr;
    if (controller && controllerHeld) controller->release();
}

CmObject* UBaseView::controllerObject() const
{
    return controller ? CmObject::castFromUnknown(controller, "CmObject") : nullptr;
}

// An empty name falls back to the class name, except for a plain UBaseView, which stays unnamed so
// that unrelated plain views do not share one settings group.
void UBaseView::fillSettingsName()
{
    if (!settingsName.isEmpty()) return;
    if (std::strcmp(className(), "UBaseView") != 0) settingsName.assign(className());
}

const Veltraxon::String& UBaseView::getSettingsName()
{
    fillSettingsName();
    return settingsName;
}

void UBaseView::setController(IController* given, bool held)
{
    if (given == controller)
    {
        // The same controller, held the other way now.
        if (given && held != controllerHeld)
        {
            controllerHeld = held;
            if (held)
                given->addRef();
            else
                given->release();
        }
        return;
    }
    if (controller)
    {
        if (pendingFocusController == controller) pendingFocusController = nullptr;
        // The members are cleared before release(), which may destroy the old controller, so code
        // reached from there does not find it still set.
        IController* old = controller;
        const bool oldHeld = controllerHeld;
        controller = nullptr;
        controllerHeld = false;
        if (oldHeld) old->release();
    }
    if (!given) return;
    CmObject* object = CmObject::castFromUnknown(given, "CmObject");
    if (object && object->isA("UView")) return;
    controller = given;
    controllerHeld = held;
    if (held) controller->addRef();
    // A plain base view is named after what it shows.
    if (settingsName.isEmpty() && std::strcmp(className(), "UBaseView") == 0 && object)
        settingsName.assign(object->className());
    fillSettingsName();
}

// True when the window's first and last subview are both this view, so it has no sibling. A true
// answer also means getWindow() is not null, which the callers rely on when they use it unchecked.
bool UBaseView::isSoleContent()
{
    UWindow* window = getWindow();
    if (!window || window == static_cast<UView*>(this)) return false;
    return window->getFirstSubView() == this && window->getLastSubView() == this;
}

int32 UBaseView::getStoredKind()
{
    fillSettingsName();
    int32 kind = kDocumentWindow;
    if (settingsName.isEmpty()) return kind;
    FDefaults* group = FDefaultPool::instance()->getDefaults(utf8(settingsName).c_str(), 0, true);
    if (!group || !group->getInt("State", kind)) return kDocumentWindow;
    // The settings file is outside input: a kind that names no window (and
    // the argument-only 4) opens a document window.
    return kind == kEmbedded || isWindowKind(kind) ? kind : kDocumentWindow;
}

bool UBaseView::setDefaultKind(int32 kind, bool overwrite)
{
    fillSettingsName();
    if (settingsName.isEmpty()) return false;
    FDefaults* group = FDefaultPool::instance()->getDefaults(utf8(settingsName).c_str(), 0, true);
    if (!group) return false;
    int32 stored = 0;
    if (!overwrite && group->getInt("State", stored)) return false;
    return group->setInt("State", kind);
}

// Takes the view out of wherever it is, then builds a window of the given kind around it;
// kEmbedded stops after the first half and returns null. The title, limits and other settings kept
// here are handed to the new window before the view is added to it.
UWindow* UBaseView::windowize(int32 kind, bool placeDefault, bool showWindow)
{
    fillSettingsName();
    if (kind == kStoredKind)
    {
        options |= kOpenedFromStore;
        kind = getStoredKind();
        if (!(behaviour & kPositionSet)) placeDefault = true;
    }
    else if (kind != kEmbedded && !isWindowKind(kind))
        kind = kDocumentWindow;

    if (kind == kEmbedded)
    {
        // Out of the window. The window goes with its last holder; what
        // called this learns only that the view is embedded now.
        UView* parentView = getParent();
        if (parentView && parentView->isA("UWindow"))
        {
            auto* window = static_cast<UWindow*>(parentView);
            // The window's position has to be read while the view is still its sole content, since
            // getPosition() falls back to the frame afterwards. With the window at 300,200 and a
            // 400 by 300 frame at 0,0, the frame becomes 300,200,700,500, which a following
            // windowize() uses to put the new window in the same place.
            UPoint where;
            getPosition(where);
            URect r = frame;
            r.offset(where.x - r.left, where.y - r.top);
            // The window's reference to the view passes to the caller.
            window->removeView(this);
            window->dispose();
            setFrameRect(r, true);
        }
        windowizedKind = kEmbedded;
        return nullptr;
    }

    // Read first, because the embedding step below disposes the old window.
    UWindow* owner = nullptr;
    if (UWindow* current = getWindow(); current && current != static_cast<UView*>(this))
        owner = current->getParentWindow();
    // The reference the new window takes: the old window's, handed back
    // when the view leaves it, or the old parent's, or a new one.
    if (parent && !parent->isA("UWindow"))
        parent->removeView(this);
    else if (!parent)
        retain();
    // Runs the branch above: an old window is gone afterwards, with its position saved in frame,
    // and windowizedKind is kEmbedded.
    windowize(kEmbedded, true, true);
    const URect content = frame;
    const UPoint position(frame.left, frame.top);
    UWindow* window = nullptr;
    const char16* text = title.text16();
    switch (kind)
    {
    case kPanel:
        window = new UPanel(content, windowStyle, text);
        break;
    case kPopupWindow:
        window = new UPopupWindow(content, windowStyle, text);
        break;
    case kDialog:
        window = new UDialog(content, windowStyle, text);
        break;
    default:
        window = new UDocWindow(content, windowStyle, text);
        break;
    }
    // Stored here and not in the embedded branch, so embedding a view leaves the remembered kind
    // unchanged.
    if (!settingsName.isEmpty())
    {
        if (FDefaults* group = FDefaultPool::instance()->getDefaults(utf8(settingsName).c_str(), 0, true))
            group->setInt("State", kind);
    }
    window->setTitle(text);
    if (controller) window->setController(controller);
    if (!settingsName.isEmpty()) window->setWindowName(utf8(settingsName).c_str());
    window->setSizeLimits(sizeLimits);
    window->setIdealSize(idealSize);
    if (behaviour & kBrushSet) window->setBackgroundBrush(backgroundBrush);
    if (!helpTopic.isEmpty()) window->setHelpTopic(helpTopic.text16());
    // The old place is already saved in position; from here on the frame is relative to the window
    // and fills it.
    setFrameRect(Rect(0, 0, window->getWidth(), window->getHeight()), false);
    setAttachment(static_cast<uint16>(kAttachAll));
    window->addView(this); // takes over the reference retained above
    if (placeDefault)
        window->centerOnScreen();
    else
        window->setPosition(Point(position.x, position.y));
    if (owner) owner->addChildWindow(window);
    if (showWindow) window->show();
    // Sent once the window has its view, place and owner. windowizedKind is assigned later, so
    // getWindowizedKind() still answers kEmbedded inside the handler.
    if (controller)
    {
        FMessage message("Windowized");
        message.setObject("Window", window, 0);
        controller->handleMessage(&message);
    }
    windowizedKind = kind;
    return window;
}

bool UBaseView::windowize(UView* view, int32 kind)
{
    if (!view) return false;
    // An installed windowizer takes over the whole job, including views that are not a UBaseView.
    if (installedWindowizer) return installedWindowizer(view, kind);
    if (!view->isA("UBaseView")) return false;
    UWindow* window = static_cast<UBaseView*>(view)->windowize(kind, true, true);
    if (!window) return false;
    if (UDesktop::getPlane(window) < 0)
    {
        // The kind actually used is asked back, since the argument may have been kStoredKind: a
        // stored kPanel goes to kPanelPlane. Dialogs share the document plane.
        const int32 shown = static_cast<UBaseView*>(view)->getWindowizedKind();
        UDesktop::addWindow(window, shown == kPanel         ? UPanel::kPanelPlane
                                    : shown == kPopupWindow ? UPopupWindow::kPopupPlane
                                                            : UDocWindow::kDocumentPlane);
    }
    return true;
}

QUIVRA_OPTIONAL_SEAM(uBaseViewSetWindowizerSeam, "UBaseView::setWindowizer", "frame_gui");

UBaseView::Windowizer UBaseView::setWindowizer(Windowizer windowizer)
{
    uBaseViewSetWindowizerSeam.setInstalled(windowizer != nullptr);
    Windowizer before = installedWindowizer;
    installedWindowizer = windowizer;
    return before;
}

bool UBaseView::takeControllerFocus()
{
    if (!controller || !(behaviour & kFocusOnClick)) return false;
    if (UWindow* window = getWindow()) window->setFocusController(controller);
    return true;
}

void UBaseView::resetFocusController()
{
    if (!controller || !(behaviour & kFocusOnClick)) return;
    UWindow* window = getWindow();
    // Focus that has since moved to another controller is left alone.
    if (window && window->getFocusController() == controller) window->setFocusController(nullptr);
}

void UBaseView::setBackgroundBrush(const UBrush& brush)
{
    backgroundBrush = brush;
    behaviour |= kBrushSet;
}

void UBaseView::setHelpTopic(const char16* text)
{
    helpTopic.assign(text ? text : u"");
    if (isSoleContent()) getWindow()->setHelpTopic(helpTopic.text16());
}

void UBaseView::setTitle(const char16* text)
{
    UView::setTitle(text);
    if (isSoleContent()) getWindow()->setTitle(text);
}

void UBaseView::closeWindow()
{
    if (UWindow* window = getWindow(); window && window != static_cast<UView*>(this)) window->dispose();
}

void UBaseView::setPosition(const UPoint& where)
{
    // Marks the place as chosen, so windowize(kStoredKind) does not centre the window on its own
    // account.
    behaviour |= kPositionSet;
    if (isSoleContent())
    {
        getWindow()->setPosition(Point(where.x, where.y));
        return;
    }
    URect r = frame;
    r.offset(where.x - r.left, where.y - r.top);
    setFrameRect(r, false);
}

void UBaseView::getPosition(UPoint& out)
{
    if (isSoleContent())
    {
        getWindow()->getPosition(out);
        return;
    }
    out = UPoint(frame.left, frame.top);
}

void UBaseView::setSize(const UPoint& size)
{
    if (isSoleContent())
    {
        getWindow()->setSize(size);
        return;
    }
    setFrameRect(Rect(frame.left, frame.top, frame.left + size.x, frame.top + size.y), false);
}

void UBaseView::getSize(UPoint& out)
{
    if (isSoleContent())
    {
        getWindow()->getSize(out);
        return;
    }
    out = UPoint(frame.getWidth(), frame.getHeight());
}

void UBaseView::bringToFront()
{
    if (isSoleContent()) getWindow()->bringToFront();
}

void UBaseView::setSizeLimits(const Rect& limits)
{
    // Kept as well as forwarded: an embedded view has no window of its own to tell, and
    // windowize() passes the value to the next one.
    sizeLimits = limits;
    if (isSoleContent()) getWindow()->setSizeLimits(limits);
}

void UBaseView::setIdealSize(const Rect& ideal)
{
    idealSize = ideal;
    if (isSoleContent()) getWindow()->setIdealSize(ideal);
}

bool UBaseView::storeAttributes(FAttributes& attributes)
{
    UWindow* window = getWindow();
    // isSoleContent() comes first because window may be null. A window that has this view as its
    // controller is not asked, and the answer is true either way.
    if (isSoleContent() && window->getController() != this) window->storeAttributes(attributes);
    return true;
}

bool UBaseView::restoreAttributes(FAttributes& attributes)
{
    UWindow* window = getWindow();
    if (isSoleContent() && window->getController() != this) window->restoreAttributes(attributes);
    return true;
}

bool UBaseView::show()
{
    const bool result = UView::show();
    if (isSoleContent()) getWindow()->show();
    return result;
}

bool UBaseView::hide()
{
    // Focus is given up while the view is still visible, and the sole-content test is made before
    // UView::hide(), so both rest on the state before hiding.
    if (isVisible()) resetFocusController();
    const bool sole = isSoleContent();
    const bool result = UView::hide();
    if (sole) getWindow()->hide();
    return result;
}

// With view A around view B, both focusing on click, A sets the pending pointer, the dispatch
// reaches B, and B overwrites it, focuses its own controller and clears it. Back in A the pointer
// is null, so A does not take the focus from B.
bool UBaseView::onMouseDown(const Point& where)
{
    if (controller && (behaviour & kFocusOnClick)) pendingFocusController = controller;
    const bool handled = UView::onMouseDown(where);
    if (pendingFocusController)
    {
        if (UWindow* window = getWindow()) window->setFocusController(pendingFocusController);
        pendingFocusController = nullptr;
    }
    return handled;
}

bool UBaseView::removed(UView* parentView)
{
    // Done before the base class handles the removal, while the window can still be looked up.
    resetFocusController();
    return UView::removed(parentView);
}

bool UBaseView::attached(UView* parentView)
{
    if (UWindow* window = getWindow(); window && !helpTopic.isEmpty())
        window->setHelpTopic(helpTopic.text16());
    return UView::attached(parentView);
}

bool UBaseView::setChildFrame(UView* child, const Rect& childFrame, bool redraw)
{
    // An only child determines this view's size: the view is fitted to it and the new frame is
    // passed to the parent, which may do the same further up. Child layout is suspended meanwhile
    // so that fitting does not resize the child again, and the earlier setting is put back in case
    // it was already suspended.
    if (parent && countSubViews() == 1)
    {
        child->setFrameRect(childFrame, redraw);
        const bool wasSuspended = (flags & kNoChildLayout) != 0;
        setNoChildLayout(true);
        sizeToFit(0, 0);
        setNoChildLayout(wasSuspended);
        return parent->setChildFrame(this, frame, redraw);
    }
    child->setFrameRect(childFrame, redraw);
    return true;
}

int32 UBaseView::forwardToController(FMessage& message)
{
    CmObject* object = controllerObject();
    // 0 means not handled. A controller that is this view itself is skipped, since asking it would
    // lead back here. CmObject controllers are asked through the command manager; others answer
    // through their interface, with kResultOk counting as 1.
    if (object == this) return 0;
    if (object) return GCommandManager::ask(object, message);
    return controller && controller->handleMessage(&message) == Veltraxon::kResultOk ? 1 : 0;
}

bool UBaseView::notify(FMessage& message)
{
    UWindow* window = getWindow();
    // True for a controller that is neither the window's nor this view itself, so one shared with
    // the window is not asked again from here.
    const bool foreignController = controller &&
                                   (!window || window->getControllerInterface() != controller) &&
                                   controllerObject() != this;
    if (message.isMessage("ContextMenu"))
    {
        int32 result = 0;
        if ((options & kOpenedFromStore) && parent && parent->isA("UWindow"))
        {
            if (auto* menu = dynamic_cast<UMenu*>(message.getObject("Menu")))
            {
                const char16* text = u"Always on Top";
                if (UTranslator* translator = UTranslator::global()) text = translator->translate(text);
                if (UCommandMenuItem* item = menu->addCommandItem(text, kAlwaysOnTopTag, this))
                    item->setChecked(windowizedKind == kPanel);
            }
            result = 2;
        }
        // An edit unit adds nothing to a context menu: its editor fills it.
        CmObject* object = controllerObject();
        if (foreignController && !(object && object->isA("GEditUnitController")))
            if (const int32 answer = forwardToController(message))
                return GCommandManager::answer(message, answer);
        return result ? GCommandManager::answer(message, result) : false;
    }
    if (message.isMessage("MenuSelect"))
    {
        if (foreignController)
            if (const int32 answer = forwardToController(message))
                return GCommandManager::answer(message, answer);
        if (message.getInt("Tag") == kAlwaysOnTopTag)
        {
            // Switching between document window and panel keeps the place, as placeDefault is
            // false and the embedding step saves the position. Other kinds stay as they are, and
            // the message still counts as handled.
            if (windowizedKind == kDocumentWindow)
                windowize(kPanel, false, true);
            else if (windowizedKind == kPanel)
                windowize(kDocumentWindow, false, true);
            return true;
        }
        return false;
    }
    if (message.isMessage("SetActivePane"))
    {
        if (window && window != static_cast<UView*>(this) && !helpTopic.isEmpty())
            window->setHelpTopic(helpTopic.text16());
        if (window && foreignController)
            if (const int32 answer = forwardToController(message))
                return GCommandManager::answer(message, answer);
        return true;
    }
    // As sole content the view declines the remaining messages without asking the controller;
    // embedded in a window, it passes them on.
    if (isSoleContent()) return false;
    if (window && foreignController) return forwardToController(message) != 0;
    return false;
}
