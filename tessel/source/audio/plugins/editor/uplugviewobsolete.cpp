/*
 * Carries an old-generation editor through its life in a window: wrapped by a factory, hooked up
 * on attach, resized from either side and taken down on removal. Attaching gives the editor its
 * frame, then a native parent, then idle calls. Removing stops the idle calls, detaches the editor
 * and destroys the embed host last. Sizes set from outside travel through `onSize` to host and
 * editor, while the editor's own wishes enter at `requestResize` and change the window too.
 * `plugView` holds the counted reference; `plugView2` points into the same object, and its being
 * set decides whether there is an embed host.
 */
#include "audio/plugins/editor/uplugviewobsolete.h"

#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/pluginhost/uhostplugview.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

using namespace Veltraxon;
using Veltraxon::Qeb::ViewRect;

namespace
{

// Turns edges into a place and a size: (10, 20) to (110, 70) becomes x 10, y 20, width 100, height
// 50.
Platform::PixelRect oldPlugFramePixels(const Rect& r)
{
    Platform::PixelRect pixels;
    pixels.x = r.left;
    pixels.y = r.top;
    pixels.width = r.right - r.left;
    pixels.height = r.bottom - r.top;
    return pixels;
}

} // namespace

UView* UPlugViewObsolete::createFrame(IPlugViewObsolete* editor)
{
    if (!editor) return nullptr;
    if (CmObject* object = CmObject::castFromUnknown(editor, "UHostPlugViewObsolete"))
    {
        // The view is taken out first, since the wrapper may not outlive the release.
        auto* wrapper = static_cast<UHostPlugViewObsolete*>(object);
        UView* hosted = wrapper->takeHostedView();
        wrapper->release();
        return hosted;
    }
    // A view of the first old form starts at 0 x 0.
    ViewRect size;
    void* obj = nullptr;
    if (editor->queryInterface(IPlugView2Obsolete::iid.toTUID(), &obj) == kResultOk && obj)
    {
        // Borrowed for the size only: this reference goes back at once, while the caller's
        // reference to `editor` passes to the frame.
        auto* second = static_cast<IPlugView2Obsolete*>(obj);
        second->getSize(&size);
        second->release();
    }
    return new UPlugViewObsolete(Rect(0, 0, size.getWidth(), size.getHeight()), nullptr, editor);
}

UView* UPlugViewObsolete::makeFrame(FUnknown* editor, const Rect& frame, const char16* title)
{
    void* obj = nullptr;
    if (!editor || editor->queryInterface(IPlugViewObsolete::iid.toTUID(), &obj) != kResultOk || !obj) return nullptr;
    // The reference the query gave is the one the constructor takes over, so nothing is released
    // here.
    return new UPlugViewObsolete(frame, title, static_cast<IPlugViewObsolete*>(obj));
}

UPlugViewObsolete::UPlugViewObsolete(const Rect& frame, const char16* title, IPlugViewObsolete* plugView)
    : UView(frame, title), plugView(plugView)
{
    setWantsFocus(true);
    void* obj = nullptr;
    if (plugView && plugView->queryInterface(IPlugView2Obsolete::iid.toTUID(), &obj) == kResultOk && obj)
    {
        // A second interface of the object we hold: no reference kept.
        plugView2 = static_cast<IPlugView2Obsolete*>(obj);
        plugView2->release();
    }
}

UPlugViewObsolete::~UPlugViewObsolete()
{
    // A frame destroyed while still attached must not stay behind as an idle client.
    UController::instance().removeIdleClient(this);
    if (embedHost) UPlatformDisplay::get().destroyEmbedHost(embedHost);
    if (plugView) plugView->release();
}

tresult UPlugViewObsolete::queryInterface(const TUID iid, void** obj)
{
    if (obj && iidEqual(iid, IPlugFrameObsolete::iid.toTUID()))
    {
        addRef();
        *obj = static_cast<IPlugFrameObsolete*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

uint64 UPlugViewObsolete::getPlatformView() const
{
    return embedHost ? UPlatformDisplay::get().getEmbeddedClient(embedHost) : 0;
}

// Adds the frame's offset to its parent's origin in the window: a parent at (30, 40) and a 100 x
// 50 frame at (5, 6) give (35, 46) to (135, 96).
Rect UPlugViewObsolete::windowRect()
{
    Point origin;
    if (UView* up = getParent()) up->getWindowOrigin(origin);
    const URect& f = getFrameRect();
    origin.offset(f.left, f.top);
    return Rect(origin.x, origin.y, origin.x + f.getWidth(), origin.y + f.getHeight());
}

// Compares with the display's current frame first, so repeated calls from `onSize` and
// `requestResize` cost no needless move.
void UPlugViewObsolete::placeHost()
{
    if (!embedHost || !plugView2) return;
    const Platform::PixelRect target = oldPlugFramePixels(windowRect());
    if (!(UPlatformDisplay::get().getEmbedHostFrame(embedHost) == target))
        UPlatformDisplay::get().placeEmbedHost(embedHost, target);
}

tresult UPlugViewObsolete::requestResize(IPlugViewObsolete* view, ViewRect* newSize)
{
    if (!view || view != plugView || !newSize || resizing) return kResultFalse;
    const URect current = getFrameRect();
    const int32 width = newSize->getWidth();
    const int32 height = newSize->getHeight();
    const Rect wanted(current.left, current.top, current.left + width, current.top + height);
    if (Rect(current.left, current.top, current.right, current.bottom) == wanted) return kResultOk;
    // Growth is measured against the copy taken before the change: from 400 x 300 to 500 x 280 it
    // is 100 and -20, added to the window's right and bottom edges.
    const int32 growX = width - current.getWidth();
    const int32 growY = height - current.getHeight();
    UView::setFrameRect(wanted, true);
    // While this is set, our `setFrameRect` ignores the window's layout, and a further request
    // from the editor is turned away instead of nesting.
    resizing = true;
    if (UWindow* window = getWindow(); window && window != static_cast<UView*>(this))
    {
        const URect& f = window->getFrameRect();
        window->setFrameRect(Rect(f.left, f.top, f.right + growX, f.bottom + growY), true);
    }
    resizing = false;
    // The host is placed from where the frame ends up once the window has its new size.
    placeHost();
    return kResultOk;
}

bool UPlugViewObsolete::notify(FMessage& message)
{
    // Counts as handled even without an editor.
    if (message.isMessage("Idle"))
    {
        if (plugView) plugView->idle();
        return true;
    }
    if (message.isMessage("Wheel"))
    {
        if (!plugView) return false;
        return plugView->onWheel(static_cast<float>(message.getInt("Distance"))) == kResultOk;
    }
    return false;
}

void UPlugViewObsolete::onFocusIn()
{
    if (plugView2) plugView2->onFocus(true);
}

void UPlugViewObsolete::onFocusOut()
{
    if (plugView2) plugView2->onFocus(false);
}

bool UPlugViewObsolete::setFrameRect(const Rect& frame, bool redraw)
{
    if (resizing) return true;
    return UView::setFrameRect(frame, redraw);
}

bool UPlugViewObsolete::onSize(const Rect& oldContent)
{
    UView::onSize(oldContent);
    // The host gets its new size before the editor is told, so the editor finds its parent window
    // already fitting.
    placeHost();
    if (plugView)
    {
        URect local;
        getLocalRect(local);
        ViewRect size{local.left, local.top, local.right, local.bottom};
        plugView->onSize(&size);
    }
    return true;
}

bool UPlugViewObsolete::attached(UView* parent)
{
    // Set before `attachTo`, so the editor can already ask for a size while it builds its window.
    if (plugView2) plugView2->setPlugFrame(this);
    UWindow* window = getWindow();
    uint64 nativeParent = 0;
    if (window && window != static_cast<UView*>(this))
    {
        auto* focus = static_cast<UView*>(UController::instance().getFocusView());
        // Takes the focus only when no view of this window has it.
        if (!focus || focus->getWindow() != window) window->setFocus(this);
        if (window->hasPlatformWindow())
        {
            if (plugView2 && !embedHost)
            {
                embedHost = UPlatformDisplay::get().createEmbedHost(window->getPlatformWindow(),
                                                                    oldPlugFramePixels(windowRect()));
                if (embedHost)
                {
                    hostWindow = window;
                    window->registerEmbedHost(embedHost, this);
                }
            }
            // The first old form builds itself into the window alone.
            nativeParent = plugView2 ? embedHost : UPlatformDisplay::get().getNativeWindow(window->getPlatformWindow());
        }
    }
    // The window identifier is a number carried in a pointer argument; it is null when there is no
    // platform window or no host could be made.
    if (plugView) plugView->attachTo(reinterpret_cast<void*>(static_cast<uintptr_t>(nativeParent)));
    UController::instance().addIdleClient(this);
    return UView::attached(parent);
}

bool UPlugViewObsolete::removed(UView* parent)
{
    UController::instance().removeIdleClient(this);
    if (plugView)
    {
        // The editor lets go while its parent window and its frame still exist; only then are both
        // taken away.
        plugView->detach();
        if (plugView2) plugView2->setPlugFrame(nullptr);
    }
    if (embedHost)
    {
        // Unregisters with the window remembered at attach time, the one that knows this host.
        if (hostWindow) hostWindow->unregisterEmbedHost(embedHost);
        UPlatformDisplay::get().destroyEmbedHost(embedHost);
        embedHost = 0;
        hostWindow = nullptr;
    }
    return UView::removed(parent);
}
