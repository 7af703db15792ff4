#include "editors/timeview/pcursor.h"

#include "gui/graphics/udrawport.h"
#include "gui/views/uuncoveredarea.h"
#include "gui/views/uview.h"
#include "gui/views/uwindow.h"

#include <algorithm>
#include <vector>

namespace
{

// Every overlay in use with the cursors on it; the list holds no reference
// of its own (each cursor holds one).
struct CursorOverlayUse
{
    UTransparentWindow* overlay;
    std::vector<PCursor*> cursors;
};

std::vector<CursorOverlayUse>& cursorOverlays()
{
    static std::vector<CursorOverlayUse> overlays;
    return overlays;
}

CursorOverlayUse* cursorOverlayUse(UTransparentWindow* overlay)
{
    for (CursorOverlayUse& use : cursorOverlays())
        if (use.overlay == overlay) return &use;
    return nullptr;
}

URect cursorWidened(const URect& r)
{
    return URect(r.left - 1, r.top, r.right + 1, r.bottom);
}

bool cursorPartsMeet(const std::vector<Veltraxon::Rect>& a, const std::vector<Veltraxon::Rect>& b)
{
    for (const Veltraxon::Rect& one : a)
        for (const Veltraxon::Rect& other : b)
        {
            Veltraxon::Rect common = one;
            if (common.bound(other)) return true;
        }
    return false;
}

} // namespace

PCursor::PCursor(UView* newView)
{
    inner.setColor(UColor(0));
    inner.alpha = 0.7f;
    outer.setColor(UColor(1));
    outer.alpha = 0.8f;
    if (newView) attach(newView, true);
}

PCursor::PCursor(const PCursor& other) : CmObject(other), inner(other.inner), outer(other.outer)
{
    inner.alpha = other.inner.alpha;
    outer.alpha = other.outer.alpha;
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

URect PCursor::getBand() const
{
    URect bounds(0, 0, 0, 0);
    for (const Veltraxon::Rect& part : bandParts)
        if (bounds.isEmpty())
            bounds = part;
        else
            bounds.join(part);
    return bounds;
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
    if (overlay && !bandParts.empty())
    {
        // In the overlay's own coordinates, where the parts were drawn: the
        // view may have moved, shrunk or gone since.
        {
            UDrawPort port(overlay);
            for (const Veltraxon::Rect& part : bandParts)
                overlay->clearRect(port, part);
        }
        // Another view may have drawn its band there since this one's view
        // moved away (a lane in the place of one that went): it is painted
        // again, unless its layer was wiped since.
        const int32 wipes = overlay->fitLayerNow();
        if (CursorOverlayUse* use = cursorOverlayUse(overlay))
            for (PCursor* other : use->cursors)
                if (other != this && other->drawn && other->bandWipes == wipes &&
                    cursorPartsMeet(other->bandParts, bandParts))
                    other->paintBand(true);
    }
    bandParts.clear();
    innerParts.clear();
}

void PCursor::paintBand(bool again)
{
    if (!overlay || bandParts.empty()) return;
    {
        UDrawPort port(overlay);
        if (again)
            for (const Veltraxon::Rect& part : bandParts)
                overlay->clearRect(port, part);
        port.setBrush(outer);
        for (const Veltraxon::Rect& part : bandParts)
            port.fillRect(part);
        port.setBrush(inner);
        for (const Veltraxon::Rect& part : innerParts)
            port.fillRect(part);
    }
    for (const Veltraxon::Rect& part : bandParts)
        overlay->flushArea(part);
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
            const bool last = use == overlays.end() || use->cursors.size() <= 1;
            if (!last && drawn)
                // Other cursors keep the overlay: this band must not stay on it.
                restoreBand();
            if (use != overlays.end())
            {
                if (last)
                    overlays.erase(use);
                else
                    use->cursors.erase(std::remove(use->cursors.begin(), use->cursors.end(), this),
                                       use->cursors.end());
            }
            overlay->releaseRef();
            overlay = nullptr;
        }
        drawn = false;
    }
    view = newView;
    bandParts.clear();
    innerParts.clear();
    if (!view) return;
    UWindow* window = view->getWindow();
    for (CursorOverlayUse& shared : cursorOverlays())
        if (shared.overlay->getOwner() == window)
        {
            overlay = shared.overlay;
            overlay->retain();
            shared.cursors.push_back(this);
            break;
        }
    if (!overlay)
    {
        overlay = new UTransparentWindow(window, 0);
        overlay->show();
        cursorOverlays().push_back({overlay, {this}});
    }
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
    // The outer band, a pixel wider at each side, and the inner one keep to
    // what the views in front leave of the view.
    const UUncoveredArea uncovered(*view, cursorWidened(rect));
    const UPoint at = overlayOffset();
    std::vector<Veltraxon::Rect> target = uncovered.getParts();
    for (Veltraxon::Rect& part : target)
        part.offset(at.x, at.y);
    // The layer takes the window's size before the band is compared: the
    // band of a layer wiped since is gone, nothing to restore.
    if (drawn && overlay->fitLayerNow() != bandWipes)
    {
        drawn = false;
        bandParts.clear();
        innerParts.clear();
    }
    if (drawn)
    {
        if (!target.empty() && target == bandParts) return;
        restoreBand();
        drawn = false;
    }
    if (target.empty())
    {
        restoreBand();
        return;
    }
    innerParts.clear();
    for (const Veltraxon::Rect& part : uncovered.getParts())
    {
        Veltraxon::Rect inside = part;
        if (!inside.bound(rect)) continue;
        inside.offset(at.x, at.y);
        innerParts.push_back(inside);
    }
    bandParts = std::move(target);
    paintBand(false);
    bandWipes = overlay->fitLayerNow();
    drawn = true;
    ++drawCount;
}

void PCursor::hide(const Veltraxon::Rect&)
{
    if (!view || !overlay) return;
    restoreBand();
    drawn = false;
}
