/*
 * Keeps a 32-bit picture and a display layer of a window's size, and draws a client's shape into
 * them in place of the window's own picture. Showing a sprite clears the view's visible part in
 * both, opens drawing, runs the draw function in view coordinates, then closes drawing, which
 * copies the pixels to the layer and presents them. Moving a visible sprite repeats this at the
 * new place. Sprites copied from one another share one reference-counted overlay, and the layer
 * leaves the window when the last reference goes.
 */
#include "gui/views/usprite.h"

#include "gui/graphics/udibitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/uscreen.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

// ---------------------------------------------------------------------------
// USpriteOverlay

USpriteOverlay::USpriteOverlay(UWindow* window)
    : UView(Veltraxon::Rect(0, 0, window ? window->getWidth() : 0, window ? window->getHeight() : 0)),
      owner(window), picture(new UDIBitmap(UPoint(window ? std::max(window->getWidth(), 1) : 1,
                                                  window ? std::max(window->getHeight(), 1) : 1),
                                           32))
{
    // Picture and layer have the same size, so one window coordinate addresses the same pixel in
    // both.
    layer.resize(picture->getWidth(), picture->getHeight());
    if (owner && owner->getPlatformWindow())
    {
        // The id is kept so that the destructor can ask the display whether the window still
        // exists. It stays 0 without a platform window, and then nothing is presented.
        platformWindow = owner->getPlatformWindow();
        UPlatformDisplay::get().addOverlay(platformWindow, &layer);
    }
}

USpriteOverlay::~USpriteOverlay()
{
    setDrawDevice(nullptr);
    if (platformWindow && UPlatformDisplay::get().exists(platformWindow))
    {
        // The display was given the address of a member of this object, so the layer has to be
        // taken out before the object is gone.
        UPlatformDisplay::get().removeOverlay(platformWindow, &layer);
        // What the sprites drew disappears with the layer.
        present(Veltraxon::Rect(0, 0, picture->getWidth(), picture->getHeight()));
    }
    picture->release();
}

void USpriteOverlay::present(const Veltraxon::Rect& area)
{
    if (!platformWindow || area.isEmpty()) return;
    UPlatformDisplay::get().present(platformWindow, {area.left, area.top, area.getWidth(), area.getHeight()});
}

void USpriteOverlay::clear(const Veltraxon::Rect& r)
{
    Veltraxon::Rect inside;
    // The area is cut to the picture before any pixel is addressed, since callers may pass one
    // that reaches beyond the window.
    if (!picture->getPixels() ||
        !Veltraxon::Rect::intersect(r, Veltraxon::Rect(0, 0, picture->getWidth(), picture->getHeight()),
                                    inside) ||
        inside.isEmpty())
        return;
    // Each pixel has four bytes, and zero in all of them, alpha included, is full transparency.
    for (int32 y = inside.top; y < inside.bottom; ++y)
        std::fill_n(picture->getPixel(inside.left, y), size_t(inside.getWidth()) * 4, uint8(0));
    picture->pixelsModified();
    layer.clear({inside.left, inside.top, inside.getWidth(), inside.getHeight()});
}

void USpriteOverlay::beginDrawing()
{
    // The creation reference is given up below, which leaves the device to the view until
    // `endDrawing` sets it to null.
    auto* device = new UOffscreen(picture);
    setDrawDevice(device);
    device->releaseRef();
}

void USpriteOverlay::endDrawing(const Veltraxon::Rect& area)
{
    setDrawDevice(nullptr);
    // The picture's premultiplied A, R, G, B bytes become the layer's words.
    Veltraxon::Rect inside;
    if (!picture->getPixels() ||
        !Veltraxon::Rect::intersect(area, Veltraxon::Rect(0, 0, picture->getWidth(), picture->getHeight()),
                                    inside) ||
        inside.isEmpty())
        return;
    Platform::Surface& surface = layer.getSurface();
    if (!surface.isValid()) return;
    surface.flush();
    for (int32 y = inside.top; y < inside.bottom && y < surface.getHeight(); ++y)
    {
        const uint8* in = picture->getPixel(inside.left, y);
        uint32_t* out = surface.getRow(y) + inside.left;
        // Bytes 80 40 00 00 (hex) become the word 0x80400000. The loops also stop at the surface's
        // own size, so a smaller surface is not overrun.
        for (int32 x = inside.left; x < inside.right && x < surface.getWidth(); ++x, in += 4)
            *out++ = (uint32_t(in[0]) << 24) | (uint32_t(in[1]) << 16) | (uint32_t(in[2]) << 8) | in[3];
    }
    surface.markDirty();
    present(inside);
}

// ---------------------------------------------------------------------------
// USprite

USprite::USprite() = default;

// A rectangle at (10, 20) with the point (15, 22) gives the hot spot (5, 2). Without a view in a
// window there is no overlay, and `show` then only sets the flag.
USprite::USprite(UView* over, const URect& r, int32 value, DrawFunction draw, const UPoint& hotSpotPoint,
                 int32 object)
    : drawFunction(draw), rect(r), hotSpot(hotSpotPoint.x - r.left, hotSpotPoint.y - r.top), view(over),
      userObject(object), userValue(value)
{
    if (view)
        if (UWindow* window = view->getWindow()) overlay = new USpriteOverlay(window);
}

// The draw count is not copied, so a copy starts at 0.
USprite::USprite(const USprite& other)
    : CmObject(other), drawFunction(other.drawFunction), rect(other.rect), limits(other.limits),
      hotSpot(other.hotSpot), position(other.position), visible(other.visible), overlay(other.overlay),
      view(other.view), userObject(other.userObject), userValue(other.userValue)
{
    if (overlay) overlay->retain();
}

USprite::~USprite()
{
    if (overlay) overlay->release();
}

void USprite::setPosition(const UPoint& point)
{
    if (point == position) return;
    position = point;
    // With the hot spot (5, 2), the point (100, 50) puts the top-left corner at (95, 48).
    rect.moveTo(Veltraxon::Point(point.x - hotSpot.x, point.y - hotSpot.y));
}

void USprite::moveTo(void* context, const UPoint& point)
{
    // An unchanged position returns early, which saves a redraw when the mouse reports the same
    // point again.
    if (point == position) return;
    const bool wasVisible = visible;
    if (wasVisible) hide(context);
    position = point;
    rect.moveTo(Veltraxon::Point(point.x - hotSpot.x, point.y - hotSpot.y));
    if (wasVisible) show(context);
}

void USprite::show(void*)
{
    visible = true;
    if (!overlay || !view) return;
    Veltraxon::Point origin(0, 0);
    view->toWindowCoords(origin);
    URect shown;
    view->getVisibleRect(shown);
    URect inWindow = shown;
    inWindow.offset(origin);
    // Clearing the whole visible part removes the former shape wherever it was, so no old
    // rectangle has to be remembered.
    overlay->clear(inWindow);
    overlay->beginDrawing();
    {
        // The inner block ends the port's life before `endDrawing` takes the device away.
        UDrawPort port(overlay);
        port.setClipRect(inWindow);
        port.getTransform().translate(UPoint(origin));
        if (drawFunction) drawFunction(port, this);
        ++drawCount;
    }
    overlay->endDrawing(inWindow);
}

void USprite::hide(void*)
{
    visible = false;
}

// Meant for rectangles of equal size. From (0, 0, 100, 50) to (10, -5, 110, 45) gives the bands
// (0, 45, 100, 50) and (0, 0, 10, 45) and the common part (10, 0, 100, 45), which together cover
// `from` without overlap.
void USprite::splitMoveRects(const URect& from, const URect& to, URect& bandH, URect& bandV, URect& common)
{
    const int32 dx = to.left - from.left, dy = to.top - from.top;
    bandH = URect();
    bandV = URect();
    // Rectangles that only touch share no pixel.
    Veltraxon::Rect shared;
    if (!Veltraxon::Rect::intersect(from, to, shared) || shared.isEmpty() || (dx == 0 && dy == 0))
    {
        // Without a shared pixel or without movement both bands stay empty and the common part is
        // all of `from`.
        common = from;
        return;
    }
    if (dy < 0 && dx >= 0)
    {
        bandH = URect(from.left, to.bottom, from.right, from.bottom);
        bandV = URect(from.left, from.top, to.left, to.bottom);
        common = URect(to.left, from.top, from.right, to.bottom);
    }
    else if (dy < 0)
    {
        bandH = URect(from.left, to.bottom, from.right, from.bottom);
        bandV = URect(to.right, from.top, from.right, to.bottom);
        common = URect(from.left, from.top, to.right, to.bottom);
    }
    else if (dx < 0)
    {
        bandH = URect(from.left, from.top, from.right, to.top);
        bandV = URect(to.right, to.top, from.right, from.bottom);
        common = URect(from.left, to.top, to.right, from.bottom);
    }
    else
    {
        bandH = URect(from.left, from.top, from.right, to.top);
        bandV = URect(from.left, to.top, to.left, from.bottom);
        common = URect(to.left, to.top, from.right, from.bottom);
    }
}
