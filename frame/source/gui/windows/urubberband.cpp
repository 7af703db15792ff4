/*
 * Draws a drag rectangle or line on a transparent overlay that the bands of one window share
 * through a process-wide list of records. Each change of shape runs as hide, alter the band, show,
 * because draw() erases at the band's current coordinates and would miss the old place if these
 * had moved first. Both show() and hide() go through draw(), which reads the shown flag to tell
 * painting from erasing. Scroll values report back through update(), which only marks the overlay
 * for a full clear at the next drawing.
 */
#include "gui/windows/urubberband.h"

#include "base/values/uvalue.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uscrollview.h"
#include "gui/views/utransparentwindow.h"
#include "platform/graphics/graphicscontext.h"

#include <algorithm>
#include <vector>

namespace
{

// The windows with an overlay for bands, one record each; the list owns
// them and goes with the program.
struct BandConnections
{
    std::vector<TransWindowConnection*> records;
    // Releases the records alone; a record holds no reference to its overlay, so overlays are left
    // to the bands that retained them.
    ~BandConnections()
    {
        for (TransWindowConnection* record : records)
            record->releaseRef();
    }
};

BandConnections& bandConnections()
{
    static BandConnections list;
    return list;
}

// Left not beyond right, top not beyond bottom, as the drawing library takes
// every rectangle.
Veltraxon::Rect standardized(const Veltraxon::Rect& r)
{
    return Veltraxon::Rect(std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                           std::max(r.top, r.bottom));
}

// Narrows a 64-bit coordinate without wrapping: 2147483650 becomes 2147483647 rather than a
// negative number.
int32 clampToInt32(int64 value)
{
    return int32(std::clamp<int64>(value, INT32_MIN, INT32_MAX));
}

} // namespace

URubberBand::URubberBand(UView* onView, const Veltraxon::Rect& rect, const Veltraxon::Point& point,
                         int16 bandMode)
    : view(onView), band(rect), grip(point.x - rect.left, point.y - rect.top), mode(bandMode)
{
    UWindow* window = view ? view->getWindow() : nullptr;
    if (window)
    {
        // A band that finds its window listed takes a reference of its own on the existing
        // overlay. Otherwise it makes one and lists it, and the creation reference serves as this
        // band's. Either way each band owes exactly one releaseRef().
        for (TransWindowConnection* record : bandConnections().records)
            if (record->window == window)
            {
                overlay = record->overlay;
                overlay->retain();
                break;
            }
        if (!overlay)
        {
            overlay = new UTransparentWindow(window, 0);
            bandConnections().records.push_back(new TransWindowConnection(window, overlay));
        }
    }
    watchScrollValues(true);
}

URubberBand::URubberBand(const URubberBand& other)
    : CmObject(other), view(other.view), band(other.band), limit(other.limit), grip(other.grip),
      lastPoint(other.lastPoint), mode(other.mode), overlay(other.overlay), clearAll(other.clearAll),
      shown(other.shown), drawCount(other.drawCount)
{
    // The pointer was copied, so the copy needs its own reference to match the release in the
    // destructor. The scroll values are not copied: the new object starts with none and registers
    // itself as a dependent.
    if (overlay) overlay->retain();
    watchScrollValues(true);
}

URubberBand::~URubberBand()
{
    if (overlay)
    {
        // A count of 1 means this band is the last holder. The record has to leave the list before
        // the overlay is released, or the next band on that window would find a dead pointer
        // there.
        if (overlay->getRefCount() == 1)
        {
            auto& records = bandConnections().records;
            for (size_t i = 0; i < records.size(); ++i)
                if (records[i]->overlay == overlay)
                {
                    records[i]->releaseRef();
                    records.erase(records.begin() + std::ptrdiff_t(i));
                    break;
                }
        }
        overlay->releaseRef();
    }
    watchScrollValues(false);
}

int32 URubberBand::countConnections()
{
    return int32(bandConnections().records.size());
}

// Registers with up to two scroll values, or gives them up. Entries are nulled when given up, so a
// second call with false does nothing. Without a view or an enclosing scroll view there is nothing
// to watch.
void URubberBand::watchScrollValues(bool watch)
{
    if (!watch)
    {
        for (UValue*& value : scrollValues)
            if (value)
            {
                value->removeDependent(this);
                value = nullptr;
            }
        return;
    }
    UView* scroll = view ? view->findScrollView() : nullptr;
    if (!scroll) return;
    auto* scrollView = static_cast<UScrollView*>(scroll);
    for (int i = 0; i < 2; ++i)
        if ((scrollValues[i] = scrollView->getScrollValue(i == 1))) scrollValues[i]->addDependent(this);
}

void URubberBand::update(CmObject* sender, int32 message)
{
    if (message == 2)
    {
        // A scroll value going is no longer watched.
        for (UValue*& value : scrollValues)
            if (value == sender) value = nullptr;
        return;
    }
    if (message == 1 && (sender == scrollValues[0] || sender == scrollValues[1])) clearAll = true;
}

void URubberBand::setRect(const Veltraxon::Rect& rect, const Veltraxon::Point& point, bool redraw)
{
    if (redraw) hide();
    band = rect;
    // The grip is the pointer's distance from the top-left corner: with left at 10 and the pointer
    // at 14 it is 4, and tracking to 50 then puts left at 46.
    if (mode & kMove) grip = UPoint(point.x - rect.left, point.y - rect.top);
    if (redraw) show();
}

void URubberBand::trackTo(const Veltraxon::Point& point)
{
    // An unmoved pointer causes no erase and repaint, but a band that is still hidden gets shown.
    if (point.x == lastPoint.x && point.y == lastPoint.y)
    {
        if (!shown) show();
        return;
    }
    lastPoint = UPoint(point.x, point.y);
    hide();
    if (mode & kLine)
    {
        band.right = point.x;
        band.bottom = point.y;
    }
    else if (mode & kMove)
    {
        // Computed in 64 bits, since the default limit spans nearly the whole int32 range and a
        // sum could overflow. With a limit of 0 to 100, a width of 30, a grip of 5 and the pointer
        // at 95, x starts as 90, ends past 100 and is pulled back to 70. The size is kept.
        const int64 width = band.getWidth(), height = band.getHeight();
        int64 x = std::max<int64>(limit.left, int64(point.x) - grip.x);
        if (x + width > limit.right) x = int64(limit.right) - width;
        int64 y = std::max<int64>(limit.top, int64(point.y) - grip.y);
        if (y + height > limit.bottom) y = int64(limit.bottom) - height;
        band = URect(clampToInt32(x), clampToInt32(y), clampToInt32(x + width), clampToInt32(y + height));
    }
    else
    {
        // A pulled edge that crosses its opposite either stops there or, with kMayFlip, trades
        // roles with it.
        const bool mayFlip = (mode & kMayFlip) != 0;
        bool flipH = false, flipV = false;
        if (mode & kLeftEdge)
        {
            band.left = point.x;
            if (band.left > band.right)
            {
                if (mayFlip)
                    flipH = true;
                else
                    band.left = band.right;
            }
        }
        if (mode & kRightEdge)
        {
            band.right = point.x;
            if (band.right < band.left)
            {
                if (mayFlip)
                    flipH = true;
                else
                    band.right = band.left;
            }
        }
        if (mode & kTopEdge)
        {
            band.top = point.y;
            if (band.top > band.bottom)
            {
                if (mayFlip)
                    flipV = true;
                else
                    band.top = band.bottom;
            }
        }
        if (mode & kBottomEdge)
        {
            band.bottom = point.y;
            if (band.bottom < band.top)
            {
                if (mayFlip)
                    flipV = true;
                else
                    band.bottom = band.top;
            }
        }
        if (flipH)
        {
            // With 10 to 50 and the right edge pulled to 4, the swap gives 4 to 10 and the mode
            // now pulls the left edge, so the next move continues from the side the pointer is on.
            mode = int16(mode ^ (kLeftEdge | kRightEdge));
            std::swap(band.left, band.right);
        }
        if (flipV)
        {
            mode = int16(mode ^ (kTopEdge | kBottomEdge));
            std::swap(band.top, band.bottom);
        }
        // The limit is applied to a copy; if bound() returns false, the band keeps its unlimited
        // rectangle.
        Veltraxon::Rect cut = band;
        if (cut.bound(limit)) band = cut;
    }
    show();
}

void URubberBand::show()
{
    if (shown) return;
    // Only a band without width and height is skipped; a flat one, such as a horizontal line, is
    // still drawn.
    if (band.left == band.right && band.top == band.bottom) return;
    // The flag changes after the call because draw() must still see the old state: false here
    // makes it paint, true in hide() makes it stop after erasing.
    draw();
    shown = true;
}

void URubberBand::hide()
{
    if (!shown) return;
    draw();
    shown = false;
}

void URubberBand::draw()
{
    if (!overlay || !view) return;
    // The band in the window's coordinates (the port's origin; scale 1).
    Veltraxon::Point origin;
    view->toWindowCoords(origin);
    Veltraxon::Rect inWindow = band;
    inWindow.offset(origin.x, origin.y);
    if (!overlay->isVisible()) overlay->show();
    // Into the overlay's coordinates, grown by a pixel for the strokes.
    const UPoint& overlayOrigin = overlay->getLayerOrigin();
    Veltraxon::Rect shape = inWindow;
    // The shape keeps its direction, since a line may run up or to the left; only the grown copy
    // is put in order.
    shape.offset(-overlayOrigin.x, -overlayOrigin.y);
    Veltraxon::Rect grown = standardized(shape);
    grown.inset(-1, -1);
    UDrawPort port(overlay);
    if (clearAll)
    {
        // This also wipes what other bands have drawn on the shared overlay. The flag starts out
        // true, so a band's first drawing clears everything too.
        overlay->clearRect(port, Veltraxon::Rect(0, 0, overlay->getWidth(), overlay->getHeight()));
        clearAll = false;
    }
    else
        overlay->clearRect(port, grown);
    if (shown) return;
    UPhysicalDrawDevice* device = port.getDevice();
    Platform::GraphicsContext* context = device ? device->getContext() : nullptr;
    if (!context) return;
    URect visible;
    view->getVisibleRect(visible);
    // The visible part gets the same shift as the band, from view to window to overlay
    // coordinates.
    visible.offset(origin.x - overlayOrigin.x, origin.y - overlayOrigin.y);
    context->save();
    context->clipToRect(visible.left, visible.top, visible.getWidth(), visible.getHeight());
    // Both clips apply together. This one keeps the strokes inside the area that the next erase
    // clears, as the 3-wide line would otherwise reach 1.5 to each side and leave traces.
    context->clipToRect(grown.left, grown.top, grown.getWidth(), grown.getHeight());
    context->setAntialias(true);
    if (mode & kLine)
    {
        context->beginPath();
        context->moveTo(shape.left, shape.top);
        context->lineTo(shape.right, shape.bottom);
        // The wide white stroke goes first, so that it remains as a rim around the thin dark one
        // and the line shows on light and dark ground.
        context->setStrokeColor(1, 1, 1, 1);
        context->setLineWidth(3);
        context->strokePath();
        context->beginPath();
        context->moveTo(shape.left, shape.top);
        context->lineTo(shape.right, shape.bottom);
        context->setStrokeColor(0, 0, 0, 0.8);
        context->setLineWidth(1);
        context->strokePath();
    }
    else
    {
        const Veltraxon::Rect r = standardized(shape);
        const UColor& selection = UScheme::getDefault()->getColor(UScheme::kListSelect);
        context->setLineWidth(1);
        context->setFillColor(selection.getRed() / 65536.0, selection.getGreen() / 65536.0,
                              selection.getBlue() / 65536.0, 0.15);
        context->fillRect(r.left, r.top, r.getWidth(), r.getHeight());
        context->setStrokeColor(0, 0, 0, 0.8);
        context->strokeRect(r.left, r.top, r.getWidth(), r.getHeight());
        context->setStrokeColor(1, 1, 1, 0.8);
        // The light frame runs inside the dark one: for left 10 and width 20 it goes from 11.5 to
        // 28.5.
        context->strokeRect(r.left + 1.5, r.top + 1.5, r.getWidth() - 3.0, r.getHeight() - 3.0);
    }
    context->restore();
    context->synchronize();
    overlay->flushArea(grown);
    ++drawCount;
}
