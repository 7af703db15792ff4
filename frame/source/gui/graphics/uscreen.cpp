/*
 * Gives windows and bitmaps their drawing contexts, and blends one picture over another with a
 * constant alpha. A UScreen draws on a window's back buffer or on a context handed in, while a
 * UOffscreen draws on a surface converted from a bitmap and stores it back when it ends. Both save
 * a context's state on taking it and restore it on letting go, so the two calls must stay paired.
 * The idle list, the measuring offscreen and the blend's scratch bitmaps are shared by the whole
 * process and released by terminators at shut-down.
 */
#include "gui/graphics/uscreen.h"

#include "base/object/finitializer.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/graphics/cairocontext.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

// Counts offscreens over a view area only; those over a bitmap leave it alone.
int32 liveViewOffscreens = 0;

// Screens made during an idle pass, one reference each.
std::vector<UScreen*>& idleScreens()
{
    static std::vector<UScreen*> list;
    return list;
}
bool screenIdlePassRunning = false;

} // namespace

void UScreen::releaseIdleScreens()
{
    // The swap empties the shared list before any release: the last release runs ~UScreen, which
    // erases from that list and would upset a loop over it.
    std::vector<UScreen*> held;
    held.swap(idleScreens());
    for (UScreen* screen : held)
        screen->releaseRef();
}

void UScreen::setIdlePassRunning(bool running)
{
    screenIdlePassRunning = running;
}

bool UScreen::isIdlePassRunning()
{
    return screenIdlePassRunning;
}

int32 UScreen::countIdleScreens()
{
    return int32(idleScreens().size());
}

UScreen::UScreen(UWindow* window, Platform::GraphicsContext* given)
{
    view = window;
    // A given context takes precedence: the back buffer is then not even asked for, and `owning`
    // stays false.
    Platform::Surface* buffer = window && !given ? window->getBackBuffer() : nullptr;
    if (given)
    {
        given->save();
        context = given;
    }
    else if (buffer)
    {
        auto made = std::make_unique<Platform::CairoContext>(*buffer);
        if (made->isValid())
        {
            const URect& update = window->getUpdateArea();
            if (!update.isEmpty())
                made->clipToRect(update.left, update.top, update.getWidth(), update.getHeight());
            // The base state agrees with a reset cache: nothing antialiased.
            made->setAntialias(false);
            // Saved after the clip and the antialias setting, so that the matching restore returns
            // to this base state.
            made->save();
            ownContext = std::move(made);
            context = ownContext.get();
            // A screen clipped to an update goes with the update: kept for the
            // rest of the pass, it would clip every later drawing of a view in
            // that pass to the old area, and those pixels would be lost.
            if (screenIdlePassRunning && update.isEmpty())
            {
                // This reference belongs to the idle list; releaseIdleScreens gives it back.
                retain();
                idleScreens().push_back(this);
            }
        }
        // Set even when the context turned out invalid, so `owning` alone does not mean that there
        // is a context to draw on.
        owning = true;
    }
    else
        owning = true;
    if (window)
    {
        stateCache = &window->getStateCache();
        // The buffer cannot be null here: an owned context exists only after the branch that
        // tested it.
        if (owning && context) stateCache->clipRect = URect(0, 0, buffer->getWidth(), buffer->getHeight());
        window->attachScreen(this);
    }
}

UScreen::UScreen(UView* forView) : owning(true)
{
    view = forView;
    if (view) view->attachScreen(this);
}

// Does the destructor's finishing work early. With `context` and `view` null afterwards, the
// destructor neither restores a second time nor calls detachScreen on a window that has gone.
void UScreen::windowGone()
{
    if (context)
    {
        // Only a context made here is synchronized; one handed in just has its save undone.
        if (owning) context->synchronize();
        context->restore();
    }
    context = nullptr;
    ownContext.reset();
    stateCache = nullptr;
    view = nullptr;
}

UScreen::~UScreen()
{
    if (context)
    {
        if (owning) context->synchronize();
        context->restore();
    }
    context = nullptr;
    ownContext.reset();
    auto& list = idleScreens();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (view) view->detachScreen(this);
}

UOffscreen::UOffscreen(UView* forView, const Veltraxon::Rect& viewArea) : area(viewArea)
{
    view = forView;
    if (view)
    {
        Veltraxon::Point origin;
        view->toWindowCoords(origin);
        // Shifts the area from view to window coordinates: with the view's origin at (30, 20), a
        // left edge of 5 becomes 35 and a top edge of 5 becomes 25.
        area.offset(origin);
    }
    ++liveViewOffscreens;
}

// Each early return leaves `context` and `surface` null, so isUsable is false and the destructor
// stores no pixels.
UOffscreen::UOffscreen(UBitmap* target) : bitmap(target), ownCache(std::make_unique<UGraphicsStateCache>())
{
    stateCache = ownCache.get();
    if (!bitmap) return;
    bitmap->getRect(area);
    int32 rowBytes = 0;
    uint8* memory = bitmap->getPixelMemory(rowBytes);
    if (!memory || area.isEmpty()) return;
    // The pixels are drawn into as they are: premultiplied colour, and an
    // opaque picture's alpha bytes read as 255.
    auto made = std::make_unique<Platform::Surface>();
    if (!made->create(area.getWidth(), area.getHeight())) return;
    made->loadArgb(memory, rowBytes, true, bitmap->getDepth() != 32);
    auto drawing = std::make_unique<Platform::CairoContext>(*made);
    if (!drawing->isValid()) return;
    drawing->setAntialias(false);
    drawing->save();
    surface = std::move(made);
    ownContext = std::move(drawing);
    context = ownContext.get();
}

UOffscreen::~UOffscreen()
{
    // Counted down first, so the test below sees how many others remain: of two view-area
    // offscreens, the first to end finds 1 and skips the block, the second finds 0 and runs it.
    if (!bitmap) --liveViewOffscreens;
    if (liveViewOffscreens < 1 || bitmap)
    {
        if (ownContext)
        {
            // The drawing must be complete and its context gone before storeArgb reads the surface
            // further down.
            ownContext->restore();
            ownContext->synchronize();
        }
        context = nullptr;
        ownContext.reset();
        if (view) view->detachScreen(this);
        if (bitmap)
        {
            // The address and row length are asked for afresh, so the bitmap's memory may have
            // moved since construction, but it must still hold the surface's width and height.
            int32 rowBytes = 0;
            uint8* memory = surface ? bitmap->getPixelMemory(rowBytes) : nullptr;
            if (memory)
                surface->storeArgb(Platform::PixelRect{0, 0, surface->getWidth(), surface->getHeight()},
                                   memory, rowBytes);
            bitmap->markDirty();
        }
    }
    stateCache = nullptr;
}

// The count is process-wide, so with two view-area offscreens alive an offscreen over a bitmap
// reports false as well.
bool UOffscreen::isUsable() const
{
    return liveViewOffscreens <= 1 && context != nullptr;
}

bool UOffscreen::copyTo(UPhysicalDrawDevice* target, const Veltraxon::Rect*, int16)
{
    return target != nullptr;
}

int32 UOffscreen::countLiveViewOffscreens()
{
    return liveViewOffscreens;
}

namespace
{

UBitmap* measuringBitmap = nullptr;
UOffscreen* measuringOffscreen = nullptr;

void releaseMeasuringOffscreen()
{
    // The offscreen ends before its bitmap, because its destructor still writes into the bitmap
    // and it holds no reference to it.
    if (measuringOffscreen) measuringOffscreen->releaseRef();
    if (measuringBitmap) measuringBitmap->release();
    measuringOffscreen = nullptr;
    measuringBitmap = nullptr;
}

// Made at start-up, so that the first measurement costs nothing extra.
FInitializer measuringStartup([]() { UOffscreen::getMeasuringOffscreen(); }, "UDrawDevice");
FTerminator measuringShutdown(releaseMeasuringOffscreen, "UDrawDevice");
// Before the windows they belong to go.
FTerminator idleScreensShutdown([]() { UScreen::releaseIdleScreens(); }, "UScreen");

} // namespace

UOffscreen* UOffscreen::getMeasuringOffscreen()
{
    if (!measuringOffscreen)
    {
        measuringBitmap = new UBitmap(UPoint(500, 100));
        // The pixels must exist before the offscreen is made; without them its constructor would
        // leave it with no context.
        measuringBitmap->allocBits();
        measuringOffscreen = new UOffscreen(measuringBitmap);
    }
    return measuringOffscreen;
}

bool UOffscreen::measuringOffscreenExists()
{
    return measuringOffscreen != nullptr;
}

namespace
{

// The blend's scratch bitmaps, grown as needed and kept until shut-down.
struct BlendScratch
{
    UDIBitmap* destination = nullptr;
    UDIBitmap* source = nullptr;
    void release()
    {
        if (destination) destination->release();
        if (source) source->release();
        destination = source = nullptr;
    }
};
BlendScratch scratch;
FTerminator blendShutdown([]() { scratch.release(); }, "UAlphaBlend");

// Returns the slot's bitmap with an additional reference for the caller to release. It may be
// larger than asked for. A replacement gets exactly the requested size: a 100 x 50 scratch asked
// for 80 x 60 becomes 80 x 60.
UDIBitmap* scratchOf(UDIBitmap*& slot, int32 w, int32 h)
{
    if (!slot || slot->getWidth() < w || slot->getHeight() < h)
    {
        if (slot) slot->release();
        slot = new UDIBitmap(UPoint(w, h), 32);
    }
    slot->retain();
    return slot;
}

// Only the upper end needs a limit, since the callers pass sums of non-negative terms.
uint8 saturated(int32 value)
{
    return uint8(std::min(value, 255));
}

} // namespace

bool UAlphaBlend(UPhysicalDrawDevice* device, const URect& dst, UBitmap* source, const URect& src,
                 uint8 alpha)
{
    int32 w = dst.getWidth(), h = dst.getHeight();
    if (w <= 0 || h <= 0 || !device || !source) return false;
    UDIBitmap* d = scratchOf(scratch.destination, w, h);
    if (!d->getPixels())
    {
        d->releaseRef();
        return false;
    }
    // The device's pixels under `dst`, premultiplied.
    Platform::GraphicsContext* context = device->getContext();
    if (Platform::Surface* target = context ? context->getTarget() : nullptr)
    {
        target->storeArgb(Platform::PixelRect{dst.left, dst.top, w, h}, d->getPixels(), d->getRowBytes());
        d->pixelsModified();
    }
    UDIBitmap* s = nullptr;
    URect from = src;
    // A bitmap of 24 bits or more whose source area matches the destination's size is read in
    // place. Any other is first drawn into a 32-bit scratch, which settles depth and scale
    // together.
    if (source->isA("UDIBitmap") && source->getDepth() >= 24 && src.getWidth() == w && src.getHeight() == h)
    {
        s = static_cast<UDIBitmap*>(source);
        s->retain();
    }
    else
    {
        s = scratchOf(scratch.source, w, h);
        // Otherwise pixels of an earlier blend would show wherever the source covers nothing.
        if (s->getPixels()) std::memset(s->getPixels(), 0, size_t(s->getRowBytes()) * size_t(s->getHeight()));
        s->drawBitmapInto(source, src, URect(0, 0, w, h), UBitmap::kPlain);
        from = URect(0, 0, w, h);
    }
    const bool threeBytes = s->getDepth() == 24;
    const size_t inStep = threeBytes ? 3 : 4;
    // The columns whose source pixel lies inside the source; others stay.
    const int32 firstX = std::max(0, -from.left), endX = std::min(w, s->getWidth() - from.left);
    // With `from.left` at -3, a width of 10 and a source 5 wide, firstX is 3 and endX is 8:
    // columns 3 to 7 take source columns 0 to 4.
    if (s->getPixels() && firstX < endX)
        for (int32 y = 0; y < h; ++y)
        {
            const int32 sourceY = y + from.top;
            if (sourceY < 0 || sourceY >= s->getHeight()) continue;
            // A scratch pixel is four bytes with alpha first. A three-byte source has the same
            // colour order without alpha, hence the shift by one; out[0] is never written.
            uint8* out = d->getPixel(0, y) + size_t(firstX) * 4;
            const uint8* in = s->getPixels() + size_t(sourceY) * size_t(s->getRowBytes()) +
                              size_t(firstX + from.left) * inStep;
            const int32 count = endX - firstX;
            // Opaque three-byte pixels are copied. Otherwise both sides are weighted: at alpha
            // 128, 200 over 100 gives (200 * 128 + 100 * 127) >> 8 = 149.
            if (threeBytes && alpha == 255)
                for (int32 x = 0; x < count; ++x, out += 4, in += 3)
                {
                    out[1] = in[0];
                    out[2] = in[1];
                    out[3] = in[2];
                }
            else if (threeBytes)
                for (int32 x = 0; x < count; ++x, out += 4, in += 3)
                    for (int c = 0; c < 3; ++c)
                        out[c + 1] = uint8((in[c] * alpha + out[c + 1] * (255 - alpha)) >> 8);
            // Saturated: a source that is not premultiplied would otherwise
            // wrap round to dark values. The source's bytes are read before
            // any is written, as the compiler cannot know that the rows
            // never overlap.
            else if (alpha == 255)
                for (int32 x = 0; x < count; ++x, out += 4, in += 4)
                {
                    // The source colour is already multiplied by its alpha, so only the
                    // destination is scaled: source alpha 128 and red 100 over 200 give ((200 *
                    // 127) >> 8) + 100 = 199.
                    const int32 keep = 255 - in[0], r = in[1], g = in[2], b = in[3];
                    out[1] = saturated(((out[1] * keep) >> 8) + r);
                    out[2] = saturated(((out[2] * keep) >> 8) + g);
                    out[3] = saturated(((out[3] * keep) >> 8) + b);
                }
            else
                for (int32 x = 0; x < count; ++x, out += 4, in += 4)
                {
                    // The destination keeps what both alphas together leave over: in[0] of 255 and
                    // alpha 128 give k = (65025 - 32640) >> 8 = 126.
                    const int32 k = (65025 - in[0] * alpha) >> 8, r = in[1], g = in[2], b = in[3];
                    out[1] = saturated((r * alpha + out[1] * k) >> 8);
                    out[2] = saturated((g * alpha + out[2] * k) >> 8);
                    out[3] = saturated((b * alpha + out[3] * k) >> 8);
                }
        }
    d->pixelsModified();
    d->draw(*device, URect(0, 0, w, h), dst, UBitmap::kPlain);
    // Pairs with the retain above or the one in scratchOf; the slots keep their own reference for
    // the next blend.
    s->releaseRef();
    d->releaseRef();
    return true;
}
