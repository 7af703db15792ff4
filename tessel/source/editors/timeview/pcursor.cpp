#include "editors/timeview/pcursor.h"

#include "gui/graphics/udrawport.h"
#include "gui/views/uview.h"
#include "gui/views/uwindow.h"

#include <algorithm>
#include <vector>

namespace
{

// Every overlay in use with the number of cursors on it; the list holds no
// reference of its own (each cursor holds one).
struct CursorOverlayUse
{
    UTransparentWindow* overlay;
    int32 cursors;
};

std::vector<CursorOverlayUse>& cursorOverlays()
{
    static std::vector<CursorOverlayUse> overlays;
    return overlays;
}

URect cursorWidened(const URect& r)
{
    return URect(r.left - 1, r.top, r.right + 1, r.bottom);
}

} // namespace

PCursor::PCursor(UView* newView)
{
    inner.setColor(UColor(0));
    inner.alpha = 0.7f;
    outer.setColor(UColor(1));
    outer.alpha = 0.8f;
    band = URect(0, 0, 0, 0);
    if (newView) attach(newView, true);
}

PCursor::PCursor(const PCursor& other) : CmObject(other), inner(other.inner), outer(other.outer)
{
    inner.alpha = other.inner.alpha;
    outer.alpha = other.outer.alpha;
    band = URect(0, 0, 0, 0);
}

PCursor& PCursor::operator=(const PCursor& other)
{
    if (this == &other) return *this;
    attach(nullptr, false);
    inner = other.inner;
    outer = other.outer;
    return *this;
}

PCursor::~PCursor()
{
    attach(nullptr, false);
}

int32 PCursor::countSharedOverlays()
{
    return static_cast<int32>(cursorOverlays().size());
}

UPoint PCursor::overlayOffset() const
{
    Veltraxon::Point corner;
    view->localToGlobal(corner);
    const URect& place = overlay->getFrameRect();
    return UPoint(corner.x - place.left, corner.y - place.top);
}

void PCursor::restoreBand()
{
    if (!view || !overlay || band.isEmpty()) return;
    const UPoint at = overlayOffset();
    URect local(band);
    local.offset(-at.x, -at.y);
    drawing.restoreRect(local, view, true);
}

void PCursor::attach(UView* newView, bool restore)
{
    if (newView == view) return;
    if (view)
    {
        if (drawn && restore)
        {
            restoreBand();
            drawn = false;
        }
        if (overlay)
        {
            auto& overlays = cursorOverlays();
            auto use =
                std::find_if(overlays.begin(), overlays.end(),
                             [this](const CursorOverlayUse& entry) { return entry.overlay == overlay; });
            const bool last = use == overlays.end() || use->cursors <= 1;
            if (!last && drawn)
                // Other cursors keep the overlay: this band must not stay on it.
                restoreBand();
            drawing.setWindow(nullptr);
            if (use != overlays.end())
            {
                if (last)
                    overlays.erase(use);
                else
                    --use->cursors;
            }
            overlay->releaseRef();
            overlay = nullptr;
        }
        drawn = false;
    }
    view = newView;
    band = URect(0, 0, 0, 0);
    if (!view) return;
    UWindow* window = view->getWindow();
    for (CursorOverlayUse& shared : cursorOverlays())
        if (shared.overlay->getOwner() == window)
        {
            overlay = shared.overlay;
            overlay->retain();
            ++shared.cursors;
            break;
        }
    if (!overlay)
    {
        overlay = new UTransparentWindow(window, 0);
        overlay->show();
        cursorOverlays().push_back({overlay, 1});
    }
    drawing.setEraseMethod0();
    drawing.setWindow(overlay);
}

void PCursor::showAt(const Veltraxon::Rect& rect)
{
    if (!view) return;
    draw(rect);
    drawn = true;
}

void PCursor::draw(const Veltraxon::Rect& rect)
{
    if (!view || !overlay) return;
    URect visible;
    view->getVisibleRect(visible);
    URect clip(rect);
    clip.bound(visible);
    const UPoint at = overlayOffset();
    // The layer takes the window's size before the band is compared: the
    // band of a layer wiped since is gone, nothing to restore.
    if (drawn && overlay->fitLayerNow() != bandWipes) drawn = false;
    if (drawn)
    {
        URect target = cursorWidened(clip);
        target.offset(at.x, at.y);
        if (!clip.isEmpty() && target == band) return;
        restoreBand();
        drawn = false;
    }
    if (clip.isEmpty())
    {
        band = URect(0, 0, 0, 0);
        return;
    }
    UDrawPort* port = drawing.beginDrawing(view);
    if (!port) return;
    const URect wide = cursorWidened(clip);
    port->setBrush(outer);
    port->fillRect(wide);
    port->setBrush(inner);
    port->fillRect(clip);
    port->release();
    URect flushed(wide);
    flushed.offset(at.x, at.y);
    overlay->flushArea(flushed);
    band = flushed;
    bandWipes = overlay->fitLayerNow();
    drawn = true;
    ++drawCount;
}

void PCursor::hide(const Veltraxon::Rect& rect)
{
    if (!view || !overlay) return;
    URect visible;
    view->getVisibleRect(visible);
    URect part(rect);
    part.bound(visible);
    if (!part.isEmpty()) drawing.restoreRect(cursorWidened(part), view, true);
    drawn = false;
}
