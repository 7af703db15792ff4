// Adding and removing a view while the window makes room for it: used where
// a part of a dialog is shown and hidden (the key command editor's macros).
#include "gui/views/uview.h"

#include "gui/views/uwindow.h"

#include <vector>

namespace
{

int32 growingStart(const URect& r, bool vertical)
{
    return vertical ? r.top : r.left;
}

int32 growingEnd(const URect& r, bool vertical)
{
    return vertical ? r.bottom : r.right;
}

void growingOffset(URect& r, int32 distance, bool vertical)
{
    if (vertical)
        r.offset(0, distance);
    else
        r.offset(distance, 0);
}

// From `container` up to the top of the tree: the children (other than the
// one the change comes from) starting at or beyond `edge` move by
// `distance`, and each ancestor ends `distance` further than it did, without
// laying out its children again. The top view (a window, or a view not yet
// in one) changes size last. The ends are taken before anything changes: a
// container that fits itself to its child may have moved an ancestor's
// already.
void growingMakeRoom(UView* container, UView* inner, int32 edge, int32 distance, bool vertical)
{
    std::vector<UView*> chain;
    std::vector<URect> before;
    for (UView* level = container; level; level = level->getParent())
    {
        chain.push_back(level);
        before.push_back(level->getFrameRect());
    }
    for (size_t i = 0; i < chain.size(); ++i)
    {
        UView* level = chain[i];
        for (UView* child : level->subViews())
        {
            if (child == inner || growingStart(child->getFrameRect(), vertical) < edge) continue;
            URect moved = child->getFrameRect();
            growingOffset(moved, distance, vertical);
            level->setChildFrame(child, moved, true);
        }
        URect grown = level->getFrameRect();
        (vertical ? grown.bottom : grown.right) = growingEnd(before[i], vertical) + distance;
        if (grown != level->getFrameRect())
        {
            const bool suspended = (level->getFlags() & UView::kNoChildLayout) != 0;
            level->setNoChildLayout(true);
            if (UView* above = level->getParent())
                above->setChildFrame(level, grown, true);
            else if (level->isA("UWindow") && static_cast<UWindow*>(level)->hasPlatformWindow())
            {
                // The window's own size change (its limits apply) tells its
                // controller "MsgWindowSized".
                static_cast<UWindow*>(level)->setSize(Veltraxon::Point(grown.getWidth(), grown.getHeight()));
                level->invalidate();
            }
            else
                level->setFrameRect(grown, false);
            level->setNoChildLayout(suspended);
        }
        edge = growingEnd(before[i], vertical);
        inner = level;
    }
}

} // namespace

bool UView::addViewGrowing(UView* parent, UView* view, int32 gap, int32 mode)
{
    if (!parent || !view || view->getParent()) return false;
    const bool vertical = (mode & 1) != 0;
    const URect& r = view->getFrameRect();
    const int32 distance = (vertical ? r.getHeight() : r.getWidth()) + gap;
    const int32 edge = growingStart(r, vertical);
    if (!parent->addView(view)) return false;
    growingMakeRoom(parent, view, edge, distance, vertical);
    view->invalidate();
    return true;
}

bool UView::removeViewShrinking(UView* parent, UView* view, int32 gap, int32 mode)
{
    if (!parent || !view || view->getParent() != parent) return false;
    const bool vertical = (mode & 1) != 0;
    const URect& r = view->getFrameRect();
    const int32 distance = (vertical ? r.getHeight() : r.getWidth()) + gap;
    // Still a child while the window shrinks: whoever hears the size change
    // sees the part in place.
    growingMakeRoom(parent, view, growingEnd(r, vertical), -distance, vertical);
    return parent->removeView(view);
}
