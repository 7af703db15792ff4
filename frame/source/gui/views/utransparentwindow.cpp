/*
 * Draws temporary marks over a view, either on an overlay or straight on the view. An overlay that
 * follows its owner has no platform window: it draws into a layer as large as the owner's window,
 * which the display lays over that window. Drawing enters through getDrawDevice and reaches the
 * screen through flushArea, with layerOrigin tying the overlay's coordinates to the layer's. A new
 * size or place empties the layer, raises layerWipes and makes the window draw again. The drawing
 * helper makes its overlay on first use and gathers its marks in one dirty box for a later erase.
 */
#include "gui/views/utransparentwindow.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/uscreen.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uscrollview.h"
#include "platform/display/display.h"
#include "platform/graphics/cairocontext.h"

#include <algorithm>
#include <cmath>

namespace
{

// Posted by update and recognised by notify; both must use this same text.
constexpr const char8* kSizeCheckMessage = "TransparentWindow needs size check";

Platform::PixelRect overlayPixels(const Veltraxon::Rect& r)
{
    // From edges to origin and size: (10, 20, 50, 60) becomes {10, 20, 40, 40}.
    return {r.left, r.top, r.getWidth(), r.getHeight()};
}

// A rectangle of the port in the device's coordinates; rounded outwards.
Veltraxon::Rect portToDevice(UDrawPort& port, const Veltraxon::Rect& r)
{
    const UTransform2D& transform = port.getTransform();
    const double left = r.left * double(transform.scaleX) + transform.offsetX;
    const double top = r.top * double(transform.scaleY) + transform.offsetY;
    const double right = r.right * double(transform.scaleX) + transform.offsetX;
    const double bottom = r.bottom * double(transform.scaleY) + transform.offsetY;
    // The min and max keep the result ordered when a scale is negative. With scale 1.5 and offset
    // 0.25, the edges 3 and 5 become 4.75 and 7.75, so the result spans 4 to 8 and covers each
    // pixel touched.
    return Veltraxon::Rect(int32(std::floor(std::min(left, right))), int32(std::floor(std::min(top, bottom))),
                           int32(std::ceil(std::max(left, right))), int32(std::ceil(std::max(top, bottom))));
}

} // namespace

// ---------------------------------------------------------------------------
// UTransparentWindow

UTransparentWindow::UTransparentWindow(UView* ownerView, int32 style)
    : UWindow(Veltraxon::Rect(), style, nullptr, WithoutPlatformWindow()), owner(ownerView), following(true)
{
    URect global;
    UPoint inWindow;
    if (ownerPlace(global, inWindow))
    {
        // The frame and the layer origin are set before anything can draw, so the first context is
        // made with the right translation. Without an owner both keep their initial values.
        UView::setFrameRect(global, false);
        layerOrigin = inWindow;
    }
    // The owner may go first: its going (2) is heard from the start.
    if (owner) owner->addDependent(this);
    createNativeWindow();
}

UTransparentWindow::UTransparentWindow(const Veltraxon::Rect& frameRect, int32 style, bool followsOwner)
    : UWindow(frameRect, style, nullptr, WithoutPlatformWindow()), following(followsOwner)
{
    createNativeWindow();
}

UTransparentWindow::~UTransparentWindow()
{
    // Pending messages and idle calls are cancelled first, as both would call into this object.
    // The layer must leave the display before it is destroyed with the other members, since the
    // display holds a pointer to it.
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
    if (idleClient) UController::instance().removeIdleClient(this);
    setDrawDevice(nullptr);
    detachFromOwner();
    if (owner) owner->removeDependent(this);
    owner = nullptr;
    layerContext.reset();
}

bool UTransparentWindow::ownerPlace(URect& global, UPoint& inWindow) const
{
    // Both results are left untouched when there is no owner, so callers must check the return
    // value.
    if (!owner) return false;
    URect visible;
    owner->getVisibleRect(visible);
    Veltraxon::Point corner(visible.left, visible.top);
    Veltraxon::Point windowCorner = corner;
    if (owner->isA("UWindow"))
    {
        // A window's visible rectangle is its content: its frame on the screen.
        const URect& frameRect = owner->getFrameRect();
        global = URect(frameRect.left, frameRect.top, frameRect.left + visible.getWidth(),
                       frameRect.top + visible.getHeight());
        inWindow = UPoint(0, 0);
        return true;
    }
    // Both calls convert their point in place, which is why the visible corner was copied: one
    // copy becomes the screen position, the other the position inside the window. The size comes
    // from the visible part alone, so a half-scrolled owner gets a smaller overlay.
    owner->localToGlobal(corner);
    owner->toWindowCoords(windowCorner);
    global = URect(corner.x, corner.y, corner.x + visible.getWidth(), corner.y + visible.getHeight());
    inWindow = UPoint(windowCorner.x, windowCorner.y);
    return true;
}

bool UTransparentWindow::createNativeWindow()
{
    if (following)
    {
        // A layer of the owner's window, no window of its own.
        adoptPlatformWindow(0);
        return true;
    }
    Platform::WindowOptions options;
    options.popup = true;
    options.transparent = true;
    const URect& place = getFrameRect();
    const uint32 made = UPlatformDisplay::get().createWindow(
        {place.left, place.top, place.getWidth(), place.getHeight()}, std::string(), options);
    // A zero handle means that no window was made; nothing is adopted then.
    if (!made) return false;
    adoptPlatformWindow(made);
    return true;
}

UWindow::NativeKind UTransparentWindow::getNativeKind()
{
    return following ? NativeKind::kNone : NativeKind::kPopup;
}

bool UTransparentWindow::fitLayer()
{
    // Before attaching there is no group window yet, so the owner's window gives the size. This
    // lets drawing start before the overlay is attached.
    UWindow* window = groupWindow ? groupWindow : (owner ? owner->getWindow() : nullptr);
    if (!window) return false;
    // At least one pixel each way, so a collapsed window still gets a valid surface.
    const int32 width = std::max(window->getWidth(), 1), height = std::max(window->getHeight(), 1);
    Platform::Surface& surface = layer.getSurface();
    if (surface.isValid() && surface.getWidth() == width && surface.getHeight() == height) return true;
    // The context draws on the surface that resize replaces, so it goes first; getDrawDevice makes
    // a new one when needed.
    layerContext.reset();
    if (!layer.resize(width, height)) return false;
    // A new layer holds nothing: what showed of the old one goes. Its owners
    // draw their marks again as the window draws, whichever of them drew
    // before this layer came (the window's resize has them draw in any order,
    // the check after the layout settled may come after its drawing, and a
    // mark drawn before the overlay attached went to no layer at all).
    ++layerWipes;
    window->invalidate();
    if (shown && groupWindow && groupWindow->getPlatformWindow())
        UPlatformDisplay::get().present(groupWindow->getPlatformWindow(), {0, 0, width, height});
    return true;
}

int32 UTransparentWindow::fitLayerNow()
{
    // The returned number grows each time the layer is emptied. A caller that remembers the last
    // number knows from a difference that its marks are gone and must be drawn again.
    if (following) fitLayer();
    return layerWipes;
}

UDrawDevice* UTransparentWindow::getDrawDevice(Veltraxon::Point& origin)
{
    if (!following) return UWindow::getDrawDevice(origin);
    if (drawDevice)
    {
        // The caller gets a reference of its own, just as with the new screens returned below, and
        // can release any of them alike.
        drawDevice->retain();
        return drawDevice;
    }
    if (!fitLayer()) return new UScreen(static_cast<UView*>(this));
    if (!layerContext)
    {
        // Kept between drawings until the layer changes size or place. The translation is built in
        // here, so a changed layerOrigin needs a new context.
        layerContext = std::make_unique<Platform::CairoContext>(layer.getSurface());
        // The base state: the overlay's own coordinates and what a reset
        // state cache believes (nothing antialiased).
        layerContext->translate(layerOrigin.x, layerOrigin.y);
        layerContext->setAntialias(false);
    }
    getStateCache().reset();
    return new UScreen(this, layerContext.get());
}

bool UTransparentWindow::attachToOwner()
{
    // May be called repeatedly: once attached it does nothing. It fails while the owner's window
    // has no platform window, and show then leaves the retry to the idle calls.
    if (groupWindow) return true;
    UWindow* window = owner ? owner->getWindow() : nullptr;
    if (!window || window == this || !window->getPlatformWindow()) return false;
    if (!watching)
    {
        // Set even if no scroll view is found, so the search and the registration happen once per
        // attachment.
        watching = true;
        if (UView* scroll = owner->findScrollView())
        {
            ownerScrollView = static_cast<UScrollView*>(scroll);
            ownerScrollView->addDependent(this);
        }
    }
    // Set before the calls below, because both use it to invalidate and present the window.
    groupWindow = window;
    groupWindow->addOverlayWindow(this);
    fitLayer();
    updatePosition(false);
    return true;
}

void UTransparentWindow::detachFromOwner()
{
    // Must come before groupWindow is cleared: without the group window showLayer returns early
    // and the layer would stay on the display.
    showLayer(false);
    if (ownerScrollView) ownerScrollView->removeDependent(this);
    ownerScrollView = nullptr;
    watching = false;
    if (groupWindow) groupWindow->removeOverlayWindow(this);
    groupWindow = nullptr;
}

void UTransparentWindow::showLayer(bool on)
{
    if (!groupWindow || !groupWindow->getPlatformWindow()) return;
    Platform::Display& display = UPlatformDisplay::get();
    const uint32 target = groupWindow->getPlatformWindow();
    const std::vector<const Platform::Overlay*>& layers = display.getOverlays(target);
    // The display's own list decides, not a flag kept here, so repeated calls neither add the
    // layer twice nor remove it twice.
    const bool there = std::find(layers.begin(), layers.end(), &layer) != layers.end();
    if (on == there) return;
    layer.setOpacity(getOpacity());
    if (on)
        display.addOverlay(target, &layer);
    else
        display.removeOverlay(target, &layer);
    const Platform::Surface& surface = layer.getSurface();
    // Needed after removing as well as after adding: the marks appear or vanish only when the area
    // is presented again.
    if (surface.isValid()) display.present(target, {0, 0, surface.getWidth(), surface.getHeight()});
}

bool UTransparentWindow::show()
{
    if (!following) return UWindow::show();
    if (owner && !attachToOwner() && !idleClient)
    {
        // The flag keeps repeated calls of show from registering twice. Each idle call then tries
        // to attach again until it succeeds.
        idleClient = true;
        UController::instance().addIdleClient(this);
    }
    // Recorded even if attaching failed; showLayer does nothing in that case, and notify shows the
    // layer once the overlay is attached.
    shown = true;
    flags |= kVisible;
    showLayer(true);
    return true;
}

bool UTransparentWindow::hide()
{
    if (!following) return UWindow::hide();
    // An idle registration stays in place: the overlay may still attach later, but notify leaves
    // the layer off while this is false.
    shown = false;
    flags &= ~kVisible;
    showLayer(false);
    return true;
}

bool UTransparentWindow::isVisible()
{
    return following ? shown : UWindow::isVisible();
}

bool UTransparentWindow::isAttached()
{
    // A following overlay counts as attached only while it is also shown.
    return following ? shown && groupWindow != nullptr : UWindow::isAttached();
}

bool UTransparentWindow::invalidRect(const Veltraxon::Rect& r)
{
    if (!following) return UWindow::invalidRect(r);
    // The layer holds its own marks: what is drawn there shows when flushed.
    flushArea(r);
    return true;
}

bool UTransparentWindow::drawBackground(const Veltraxon::Rect& area)
{
    // The background of an overlay is transparency, so the area is cleared and not painted.
    UDrawPort port(this);
    clearRect(port, area);
    return true;
}

void UTransparentWindow::clearRect(UDrawPort& port, const Veltraxon::Rect& r)
{
    Veltraxon::Rect inDevice = portToDevice(port, r);
    if (!following)
    {
        Platform::Surface* buffer = getBackBuffer();
        if (!buffer) return;
        // Pending drawing must reach the pixels before they are written directly, and markDirty
        // afterwards tells the surface that they changed.
        buffer->flush();
        // Clipped to the buffer, as the loop writes to memory directly: in a buffer 100 wide, -5
        // to 120 becomes 0 to 100. If the area lies wholly to the right, the max in the fill makes
        // the range empty instead of reversed.
        const int32 left = std::max(inDevice.left, 0), top = std::max(inDevice.top, 0);
        const int32 right = std::min(inDevice.right, buffer->getWidth());
        const int32 bottom = std::min(inDevice.bottom, buffer->getHeight());
        for (int32 y = top; y < bottom; ++y)
            std::fill(buffer->getRow(y) + left, buffer->getRow(y) + std::max(left, right), 0u);
        buffer->markDirty();
        if (isVisible()) UPlatformDisplay::get().present(getPlatformWindow(), overlayPixels(inDevice));
        return;
    }
    if (!fitLayer()) return;
    // Only the overlay's own area of the layer.
    Veltraxon::Rect inside;
    if (!Veltraxon::Rect::intersect(inDevice, Veltraxon::Rect(0, 0, getWidth(), getHeight()), inside)) return;
    // Into the layer's coordinates for the clear, then back, because flushArea adds the origin
    // itself. With the origin at (30, 40), the area (0, 0, 10, 10) is cleared at (30, 40, 40, 50).
    inside.offset(layerOrigin.x, layerOrigin.y);
    layer.clear(overlayPixels(inside));
    inside.offset(-layerOrigin.x, -layerOrigin.y);
    flushArea(inside);
}

void UTransparentWindow::flushArea(const Veltraxon::Rect& r)
{
    if (!following)
    {
        if (isVisible() && getPlatformWindow())
            UPlatformDisplay::get().present(getPlatformWindow(), overlayPixels(r));
        return;
    }
    // The area is in the overlay's coordinates. While the overlay is hidden or unattached the
    // marks simply stay in the layer, and showLayer presents them all later.
    if (!shown || !groupWindow || !groupWindow->getPlatformWindow() || r.isEmpty()) return;
    // Finishes what the context still holds back, so that the display reads complete pixels.
    if (layerContext) layerContext->synchronize();
    layer.setOpacity(getOpacity());
    Veltraxon::Rect inWindow = r;
    inWindow.offset(layerOrigin.x, layerOrigin.y);
    UPlatformDisplay::get().present(groupWindow->getPlatformWindow(), overlayPixels(inWindow));
}

void UTransparentWindow::updatePosition(bool /*detachGroup*/)
{
    // The window group moves its members together on its own: here nothing
    // holds it back while the frame is set.
    URect global;
    UPoint inWindow;
    if (!ownerPlace(global, inWindow)) return;
    fitLayer();
    // Only a move inside the window empties the layer. If the whole window moves on the screen by
    // (50, 0), the place in the window stays the same, the marks are kept and just the frame below
    // changes.
    if (inWindow.x != layerOrigin.x || inWindow.y != layerOrigin.y)
    {
        // What was drawn belongs to the old place.
        layerContext.reset();
        layer.clear({0, 0, layer.getSurface().getWidth(), layer.getSurface().getHeight()});
        ++layerWipes;
        // Asks the window to draw again, so that the marks can be drawn anew at the new place.
        if (groupWindow) groupWindow->invalidate();
        layerOrigin = inWindow;
        if (shown && groupWindow && groupWindow->getPlatformWindow())
            UPlatformDisplay::get().present(
                groupWindow->getPlatformWindow(),
                {0, 0, layer.getSurface().getWidth(), layer.getSurface().getHeight()});
    }
    if (global == getFrameRect()) return;
    // The frame's size handling runs with the old size.
    UView::setFrameRect(global, true);
}

void UTransparentWindow::followOwner(int32 change)
{
    switch (change)
    {
    case kOwnerMoved:
        updatePosition(false);
        break;
    case kOwnerCollapsed:
        if (shown) hide();
        break;
    case kOwnerExpanded:
        // Goes through show and not just showLayer, so the overlay attaches again if it has to.
        show();
        break;
    case kOwnerGone:
        // Its layer went with its platform window.
        groupWindow = nullptr;
        // The window is not called here, unlike in detachFromOwner. With groupWindow and watching
        // cleared, a later attachToOwner starts afresh.
        if (ownerScrollView) ownerScrollView->removeDependent(this);
        ownerScrollView = nullptr;
        watching = false;
        break;
    default:
        break;
    }
}

void UTransparentWindow::update(CmObject* sender, int32 message)
{
    if (sender == owner && message == 2)
    {
        // The owner goes: the overlay stays, over nothing.
        detachFromOwner();
        // From here on ownerPlace fails, so a size check still in the queue changes nothing, and
        // the destructor does not touch the departed owner.
        owner = nullptr;
        return;
    }
    if (message == UView::kSizeChanged && sender == owner)
    {
        // The place is corrected at once and checked again when the message arrives, since the
        // layout may still change after this notification.
        if (FMessenger* messenger = FMessenger::instance())
            messenger->postMessage(this, new FMessage(kSizeCheckMessage), true);
        updatePosition(true);
        return;
    }
    UWindow::update(sender, message);
}

bool UTransparentWindow::notify(FMessage& message)
{
    if (message.isMessage("Idle"))
    {
        if (attachToOwner())
        {
            idleClient = false;
            UController::instance().removeIdleClient(this);
            // The overlay may have been hidden while it waited, so attaching alone does not show
            // it.
            if (shown) showLayer(true);
        }
        return true;
    }
    if (message.isMessage(kSizeCheckMessage))
    {
        updatePosition(true);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// UOverlayDrawing

UOverlayDrawing::UOverlayDrawing() = default;

UOverlayDrawing::UOverlayDrawing(const UOverlayDrawing& other)
    : CmObject(other), eraseMethod(other.eraseMethod), dirty(other.dirty)
{
    // The copy shares the overlay window but goes through setWindow to get its own reference and
    // its own registration as a dependent.
    setWindow(other.window);
}

UOverlayDrawing::~UOverlayDrawing()
{
    setWindow(nullptr);
}

void UOverlayDrawing::update(CmObject* sender, int32 message)
{
    // The window is going: its reference is no longer ours to give back.
    if (sender == window && message == 2) window = nullptr;
}

void UOverlayDrawing::setWindow(UTransparentWindow* newWindow)
{
    // Without this test, setting the same window again could release its last reference before
    // taking the new one.
    if (newWindow == window) return;
    if (window)
    {
        window->removeDependent(this);
        window->releaseRef();
    }
    window = newWindow;
    if (window)
    {
        window->retain();
        window->addDependent(this);
    }
}

UDrawPort* UOverlayDrawing::createPort(UView* view)
{
    return view ? new UDrawPort(view) : nullptr;
}

UDrawPort* UOverlayDrawing::beginDrawing(UView* view)
{
    // The caller owns the returned port and must release it; a null view gives null.
    if (!view) return nullptr;
    if (eraseMethod != kOverlayWindow) return new UDrawPort(view);
    if (!window)
    {
        // Made for the view's window and not for the view itself, so the overlay covers the
        // window's whole content and later calls with other views of that window can share it.
        auto* made = new UTransparentWindow(view->getWindow(), 0);
        // Set before show, which passes the opacity on to the layer.
        made->setOpacity(0.9f);
        made->show();
        setWindow(made);
        // Gives back the reference from creation; the one taken by setWindow keeps the overlay
        // alive.
        made->releaseRef();
    }
    auto* port = new UDrawPort(window);
    // The view's own coordinates, on the overlay.
    Veltraxon::Point corner;
    view->localToGlobal(corner);
    const URect& place = window->getFrameRect();
    // The view's corner relative to the overlay: a view at (130, 90) on the screen and an overlay
    // at (100, 50) give (30, 40).
    const UPoint at(corner.x - place.left, corner.y - place.top);
    URect visible;
    view->getVisibleRect(visible);
    visible.offset(at.x, at.y);
    // The visible area was already moved by the same offset, so the clip is set before the
    // translation is added to the port.
    port->setClipRect(visible);
    port->getTransform().translate(at);
    return port;
}

void UOverlayDrawing::restoreRect(const Veltraxon::Rect& r, UView* view, bool now)
{
    switch (eraseMethod)
    {
    case kOverlayWindow:
        // Without a window nothing was drawn on an overlay, and beginDrawing would create one
        // merely to clear it.
        if (window)
            if (UDrawPort* port = beginDrawing(view))
            {
                window->clearRect(*port, r);
                port->release();
            }
        break;
    case kInvalidate:
        if (!view) break;
        view->invalidRect(r);
        // Invalidating only marks the area; with now the window draws its pending areas before
        // this returns.
        if (now)
            if (UWindow* in = view->getWindow()) in->drawNow(true);
        break;
    case kRedraw:
        if (!view) break;
        if (now)
            view->redrawRect(r);
        else
            view->invalidRect(r);
        break;
    // Inverting the same pixels twice brings them back, so this undoes one earlier inversion of
    // exactly this rectangle.
    case kInvert:
        if (UDrawPort* port = beginDrawing(view))
        {
            port->invertRect(r);
            port->release();
        }
        break;
    default:
        break;
    }
}

void UOverlayDrawing::erase(UView* view, bool now)
{
    // Nothing drawn since the last erase means nothing to restore, so calling this repeatedly does
    // no harm.
    if (dirty.isEmpty()) return;
    Veltraxon::Rect area = dirty;
    if (eraseMethod == kOverlayWindow && window && view)
    {
        // From the overlay's coordinates into the view's.
        Veltraxon::Point corner;
        view->localToGlobal(corner);
        const URect& place = window->getFrameRect();
        // The reverse of the offset in beginDrawing: with the view at (130, 90) and the overlay at
        // (100, 50) the shift is (-30, -40), so (35, 45) on the overlay becomes (5, 5) in the
        // view.
        area.offset(place.left - corner.x, place.top - corner.y);
    }
    restoreRect(area, view, now);
    // Emptied so that the next erase does not treat the same area again; with inversion that would
    // bring the marks back.
    dirty = URect();
}

void UOverlayDrawing::addDirty(UDrawPort& port, const Veltraxon::Rect& r)
{
    Veltraxon::Rect area = r;
    // On an overlay the box is kept in the overlay's coordinates, as ports for different views
    // have different translations; otherwise it stays in the coordinates of the port.
    if (eraseMethod == kOverlayWindow) area = portToDevice(port, r);
    if (dirty.isEmpty())
        dirty = area;
    else
        dirty.join(area);
    // Drawing into the layer does not show by itself, so the area is presented here, at the end of
    // each drawing method.
    if (eraseMethod == kOverlayWindow && window && port.getView() == window) window->flushArea(area);
}

void UOverlayDrawing::frameRect(UDrawPort& port, const Veltraxon::Rect& r)
{
    // Only the overlay gets an outline; the other methods invert the whole rectangle.
    if (eraseMethod == kOverlayWindow)
        port.drawRect(r);
    else
        port.invertRect(r);
    addDirty(port, r);
}

void UOverlayDrawing::drawLabel(UDrawPort& port, const char16* text, const Veltraxon::Point& where)
{
    if (!text) return;
    UFont font(UScheme::getDefault()->getFont(5));
    font.setMode(0);
    font.setColor(UColor(UColor::kBlack));
    port.setFont(font);
    Veltraxon::Rect box;
    port.getStringRect(text, box);
    box.left -= 5;
    box.right += 5;
    const int32 height = box.getHeight();
    // Subtracting the box's own left and top makes the result independent of where the measured
    // text lay. For where (100, 200) and a widened box of 50 by 12, the label covers (115, 214,
    // 165, 226), to the lower right of the point.
    box.offset(where.x + 15 - box.left, where.y + height + 2 - box.top);
    port.setBrush(UBrush(UColor::kWhite));
    port.fillRect(box);
    port.setPen(UPen(UColor::kBlack));
    port.drawRect(box);
    port.drawString(text, box, 0, 0);
    addDirty(port, box);
}

void UOverlayDrawing::drawMarker(UDrawPort& port, const Veltraxon::Rect& r)
{
    if (eraseMethod != kOverlayWindow)
    {
        port.invertRect(r);
        addDirty(port, r);
        return;
    }
    Veltraxon::Rect widened = r;
    // One unit of white on either side keeps the black bar visible on dark ground: a marker from
    // 10 to 12 gets white from 9 to 13.
    widened.left -= 1;
    widened.right += 1;
    UBrush white(UColor::kWhite);
    white.alpha = 0.8f;
    port.setBrush(white);
    port.fillRect(widened);
    UBrush black(UColor::kBlack);
    black.alpha = 0.7f;
    port.setBrush(black);
    port.fillRect(r);
    // The widened area is recorded, as erasing r alone would leave the white edges behind.
    addDirty(port, widened);
}
