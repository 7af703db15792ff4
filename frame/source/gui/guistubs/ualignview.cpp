/*
 * Keeps the first child placed by the alignment flags; adding a view, resizing the container and
 * giving that child a new frame all end in align. The child keeps its size, and an axis without a
 * flag puts it at 0.
 */
#include "gui/guistubs/ualignview.h"

bool UAlignView::addView(UView* view)
{
    const bool added = UView::addView(view);
    if (added) align();
    return added;
}

bool UAlignView::onSize(const Veltraxon::Rect& oldContent)
{
    UView::onSize(oldContent);
    align();
    return true;
}

bool UAlignView::setChildFrame(UView* child, const Veltraxon::Rect& frame, bool redraw)
{
    const bool result = UView::setChildFrame(child, frame, redraw);
    if (child == getFirstSubView()) align();
    return result;
}

void UAlignView::align()
{
    UView* child = getFirstSubView();
    if (!child || aligning) return;
    aligning = true;
    const URect& current = child->getFrameRect();
    const int32 width = current.getWidth();
    const int32 height = current.getHeight();
    int32 x = 0;
    int32 y = 0;
    // Right wins over centre when both bits are set: in a container 100 wide, a child 30 wide goes
    // to x 70, or to 35 when centred.
    if (alignment & kRight)
        x = getWidth() - width;
    else if (alignment & kHorizontalCenter)
        x = (getWidth() - width) / 2;
    if (alignment & kBottom)
        y = getHeight() - height;
    else if (alignment & kVerticalCenter)
        y = (getHeight() - height) / 2;
    const URect placed(x, y, x + width, y + height);
    // The base class call bypasses the override above, which would run align again.
    if (!(placed == current)) UView::setChildFrame(child, placed, isVisible());
    aligning = false;
}
