/*
 * Shows a plug-in's own editor inside a host view by way of an X11 embed host. createFrame and
 * makeFrame build the view around an editor; attached creates the embed host in the window's
 * platform window and passes its id to the plug-in, and removed undoes this. Sizes travel both
 * ways: onSize tells the plug-in about changes made by the host, while requestResize lets the
 * plug-in resize the frame together with its window. Both end in placeHost, which keeps the embed
 * host over the view.
 */
#include "audio/plugins/editor/uplugview.h"

#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/plugins/editor/uhostplugview.h"
#include "base/controller/icontroller.h"
#include "base/messages/fmessage.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ubaseview.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

namespace
{

Platform::PixelRect plugFramePixels(const Rect& r)
{
    Platform::PixelRect pixels;
    pixels.x = r.left;
    pixels.y = r.top;
    pixels.width = r.right - r.left;
    pixels.height = r.bottom - r.top;
    return pixels;
}

} // namespace

// Uses up the caller's reference to the editor on success and failure alike, so the caller must
// not release it again. Null comes back when the editor has no IPlugView or does not support X11
// windows.
UView* UPlugView::createFrame(FUnknown* editor)
{
    if (!editor) return nullptr;
    if (CmObject* object = CmObject::castFromUnknown(editor, "UHostPlugView"))
    {
        auto* wrapper = static_cast<UHostPlugView*>(object);
        // Taken out before the wrapper is released, because its destructor would release the view
        // as well.
        UView* hosted = wrapper->takeHostedView();
        wrapper->release();
        return hosted;
    }
    void* obj = nullptr;
    if (editor->queryInterface(Qeb::IPlugView::iid.toTUID(), &obj) != kResultOk || !obj)
    {
        editor->release();
        return nullptr;
    }
    auto* view = static_cast<Qeb::IPlugView*>(obj);
    editor->release(); // the query's reference stands in for the caller's
    if (view->supportsPlatformType(kPlatformTypeX11Window) != kResultOk)
    {
        view->release();
        return nullptr;
    }
    ViewRect size;
    view->getSize(&size);
    // Only the extent counts: a reported size of 10,10 to 410,310 gives a frame of 0,0,400,300.
    return new UPlugView(Rect(0, 0, size.getWidth(), size.getHeight()), nullptr, view);
}

// Unlike createFrame it leaves the caller's reference alone; the new view holds the one the query
// added. It neither unwraps a UHostPlugView nor asks about the platform type.
UView* UPlugView::makeFrame(FUnknown* editor, const Rect& frame, const char16* title)
{
    void* obj = nullptr;
    if (!editor || editor->queryInterface(Qeb::IPlugView::iid.toTUID(), &obj) != kResultOk || !obj) return nullptr;
    return new UPlugView(frame, title, static_cast<Qeb::IPlugView*>(obj));
}

UPlugView::UPlugView(const Rect& frame, const char16* title, Qeb::IPlugView* plugView)
    : UView(frame, title), plugView(plugView)
{
    setWantsFocus(true);
}

UPlugView::~UPlugView()
{
    if (embedHost) UPlatformDisplay::get().destroyEmbedHost(embedHost);
    if (plugView) plugView->release();
}

tresult UPlugView::queryInterface(const TUID iid, void** obj)
{
    if (obj && iidEqual(iid, IPlugFrame::iid.toTUID()))
    {
        addRef();
        *obj = static_cast<IPlugFrame*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

uint64 UPlugView::getPlatformView() const
{
    // 0 means that there is no embed host.
    return embedHost ? UPlatformDisplay::get().getEmbeddedClient(embedHost) : 0;
}

// The frame is relative to the parent, but the embed host sits directly in the platform window and
// needs window coordinates. With the parent at 10,30, a frame of 5,5 to 205,105 becomes 15,35 to
// 215,135.
Rect UPlugView::windowRect()
{
    Point origin;
    if (UView* up = getParent()) up->getWindowOrigin(origin);
    const URect& f = getFrameRect();
    origin.offset(f.left, f.top);
    return Rect(origin.x, origin.y, origin.x + f.getWidth(), origin.y + f.getHeight());
}

void UPlugView::placeHost()
{
    if (!embedHost) return;
    const Platform::PixelRect target = plugFramePixels(windowRect());
    // The display is asked to move the host only if its frame really differs.
    if (!(UPlatformDisplay::get().getEmbedHostFrame(embedHost) == target))
        UPlatformDisplay::get().placeEmbedHost(embedHost, target);
}

tresult UPlugView::requestResize(Qeb::IPlugView* view, ViewRect* newSize)
{
    // Refuses a request for another view, and one made while the window is being resized below.
    if (!view || view != plugView || !newSize || resizing) return kResultFalse;
    const URect current = getFrameRect();
    const int32 width = newSize->getWidth();
    const int32 height = newSize->getHeight();
    const Rect wanted(current.left, current.top, current.left + width, current.top + height);
    if (Rect(current.left, current.top, current.right, current.bottom) == wanted) return kResultOk;
    // Taken from the copy in current, so the old size still counts after the frame changes. Going
    // from 400x300 to 500x350, the window grows by 100 and 50 at its right and bottom edges.
    const int32 growX = width - current.getWidth();
    const int32 growY = height - current.getHeight();
    UView::setFrameRect(wanted, true);
    // The frame already has its wanted size. While the flag is set, setFrameRect ignores changes
    // that the window's resize passes on to this view, which would otherwise add the growth a
    // second time.
    resizing = true;
    if (UWindow* window = getWindow(); window && window != static_cast<UView*>(this))
    {
        const URect& f = window->getFrameRect();
        window->setFrameRect(Rect(f.left, f.top, f.right + growX, f.bottom + growY), true);
    }
    resizing = false;
    placeHost();
    return kResultOk;
}

bool UPlugView::notify(FMessage& message)
{
    if (message.isMessage("Wheel"))
    {
        if (!plugView) return false;
        const float distance = static_cast<float>(message.getInt("Distance"));
        return plugView->onWheel(distance) == kResultOk;
    }
    return false;
}

bool UPlugView::onKeyDown(const UKeyCode& key)
{
    return plugView && plugView->onKeyDown(static_cast<int16>(key.character), key.virtualKey, key.modifiers) ==
                           kResultOk;
}

bool UPlugView::onKeyUp(const UKeyCode& key)
{
    return plugView && plugView->onKeyUp(static_cast<int16>(key.character), key.virtualKey, key.modifiers) ==
                           kResultOk;
}

void UPlugView::onFocusIn()
{
    if (plugView) plugView->onFocus(true);
}

void UPlugView::onFocusOut()
{
    if (plugView) plugView->onFocus(false);
}

bool UPlugView::setFrameRect(const Rect& frame, bool redraw)
{
    // Reports success although nothing changes, since requestResize has already set the frame.
    if (resizing) return true;
    return UView::setFrameRect(frame, redraw);
}

bool UPlugView::onSize(const Rect& oldContent)
{
    UView::onSize(oldContent);
    // The embed host gets its new place before the plug-in hears of the new size.
    placeHost();
    if (plugView)
    {
        URect local;
        getLocalRect(local);
        // The plug-in draws in the embed host, so it is given the local rectangle and not the
        // position in the parent.
        ViewRect size{local.left, local.top, local.right, local.bottom};
        plugView->onSize(&size);
    }
    return true;
}

bool UPlugView::getValueDescription(const Point& where, bool, UValue*& value, String& text)
{
    // Searches outward from the parent. A controller that lacks the lookup, or finds no parameter
    // at the point, does not end the search; the nearest one with a hit does.
    for (UView* up = getParent(); up; up = up->getParent())
    {
        IController* controller = nullptr;
        if (up->isA("UBaseView"))
            controller = static_cast<UBaseView*>(up)->getController();
        else if (up->isA("UWindow"))
            controller = static_cast<UWindow*>(up)->getControllerInterface();
        if (!controller) continue;
        void* obj = nullptr;
        if (controller->queryInterface(IPlugViewValueLookup::iid.toTUID(), &obj) != kResultOk || !obj) continue;
        auto* lookup = static_cast<IPlugViewValueLookup*>(obj);
        // The landed lookup has no room for a flag byte: it is dropped.
        const bool found = lookup->findParameterAt(plugView, where.x, where.y, value, text) != 0;
        lookup->release();
        if (found) return true;
    }
    return false;
}

bool UPlugView::attached(UView* parent)
{
    // Set before attachTo, so the plug-in can already ask for a resize while it attaches.
    if (plugView) plugView->setPlugFrame(this);
    UWindow* window = getWindow();
    if (window && window != static_cast<UView*>(this))
    {
        auto* focus = static_cast<UView*>(UController::instance().getFocusView());
        // Takes the focus only if it is not already in this window, so a view the user is working
        // in keeps it.
        if (!focus || focus->getWindow() != window) window->setFocus(this);
        if (!embedHost && window->hasPlatformWindow())
        {
            embedHost = UPlatformDisplay::get().createEmbedHost(window->getPlatformWindow(),
                                                                plugFramePixels(windowRect()));
            if (embedHost)
            {
                // Kept so that removed unregisters the host from this same window, whatever
                // getWindow() returns by then.
                hostWindow = window;
                window->registerEmbedHost(embedHost, this);
            }
        }
    }
    if (plugView)
        plugView->attachTo(reinterpret_cast<void*>(static_cast<uintptr_t>(embedHost)), kPlatformTypeX11Window);
    return UView::attached(parent);
}

bool UPlugView::removed(UView* parent)
{
    if (plugView)
    {
        // The plug-in detaches while the embed host still exists, and only then loses its frame.
        plugView->detach();
        plugView->setPlugFrame(nullptr);
    }
    if (embedHost)
    {
        // Unregistered before it is destroyed, so the window does not keep the id of a host that
        // is gone. Resetting embedHost lets a later attached create a new one.
        if (hostWindow) hostWindow->unregisterEmbedHost(embedHost);
        UPlatformDisplay::get().destroyEmbedHost(embedHost);
        embedHost = 0;
        hostWindow = nullptr;
    }
    return UView::removed(parent);
}
