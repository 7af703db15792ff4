#include "gui/views/uuncoveredarea.h"

#include "gui/views/uview.h"

#include <typeinfo>

UUncoveredArea::UUncoveredArea(UView& view, const Veltraxon::Rect& area)
{
    for (UView* in = &view; in; in = in->getParent())
        if (!in->isShown()) return;
    URect visible;
    if (!view.getVisibleRect(visible)) return;
    Veltraxon::Rect start = area;
    if (!start.bound(visible)) return;
    // Window coordinates while the views in front are taken out.
    Veltraxon::Point origin;
    view.toWindowCoords(origin);
    start.offset(origin.x, origin.y);
    parts.push_back(start);
    for (UView *child = &view, *parent = view.getParent(); parent && !parts.empty();
         child = parent, parent = parent->getParent())
    {
        bool behind = true;
        for (UView* sibling : parent->subViews())
        {
            if (behind)
                behind = sibling != child;
            else
                removeView(*sibling);
        }
    }
    for (Veltraxon::Rect& part : parts)
        part.offset(-origin.x, -origin.y);
}

Veltraxon::Rect UUncoveredArea::getBounds() const
{
    if (parts.empty()) return Veltraxon::Rect();
    Veltraxon::Rect bounds = parts.front();
    for (const Veltraxon::Rect& part : parts)
        bounds.join(part);
    return bounds;
}

void UUncoveredArea::removeView(UView& front)
{
    if (!front.isShown() || parts.empty()) return;
    URect visible;
    if (!front.getVisibleFrame(visible)) return;
    Veltraxon::Point origin;
    front.frameToWindow(origin);
    visible.offset(origin.x, origin.y);
    // A plain view draws nothing of its own, only its children: a container
    // of a skin, as the pages are, lies over its whole frame.
    if (!front.isSeeThrough() && typeid(front) != typeid(UView))
    {
        remove(visible);
        return;
    }
    // Its children lie inside its frame: one outside every part covers nothing.
    bool meets = false;
    for (const Veltraxon::Rect& part : parts)
        meets = meets || part.rectOverlap(visible);
    if (!meets) return;
    for (UView* child : front.subViews())
        removeView(*child);
}

void UUncoveredArea::remove(const Veltraxon::Rect& cover)
{
    std::vector<Veltraxon::Rect> left;
    left.reserve(parts.size() + 4);
    for (const Veltraxon::Rect& part : parts)
    {
        Veltraxon::Rect common = part;
        if (!common.bound(cover))
        {
            left.push_back(part);
            continue;
        }
        // What lies above and below the cover, then beside it.
        if (part.top < common.top) left.emplace_back(part.left, part.top, part.right, common.top);
        if (common.bottom < part.bottom) left.emplace_back(part.left, common.bottom, part.right, part.bottom);
        if (part.left < common.left) left.emplace_back(part.left, common.top, common.left, common.bottom);
        if (common.right < part.right) left.emplace_back(common.right, common.top, part.right, common.bottom);
    }
    parts.swap(left);
}
