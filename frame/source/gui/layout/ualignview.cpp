/*
 * Recomputes child placement from the flags after a child is added, after a child's frame changes
 * and after the container is resized. All three routes end in align, which works only from the
 * current sizes and can therefore be repeated.
 */
#include "gui/layout/ualignview.h"

#include "base/strings/fstring.h"

UAlignView::UAlignView(const Veltraxon::Rect& frame, uint32 flags, const char* name)
    : UView(frame), alignment(flags), nameHash(name ? CmString::hash(name, 0xFFFFFFFF) : 0)
{
}

bool UAlignView::addView(UView* view)
{
    const bool added = UView::addView(view);
    if (added) align();
    return added;
}

bool UAlignView::onSize(const Veltraxon::Rect& oldContent)
{
    // Only the stacked pair follows its attachments; a single child is placed.
    if (alignment & (kSecondRight | kSecondBelow)) UView::onSize(oldContent);
    align();
    return true;
}

bool UAlignView::setChildFrame(UView* child, const Veltraxon::Rect& frame, bool redraw)
{
    if (!UView::setChildFrame(child, frame, redraw)) return false;
    align();
    return true;
}

void UAlignView::align()
{
    UView* first = getFirstSubView();
    // align itself sets child frames, so the flag turns away a call that comes back during the
    // work. Each exit below must clear it.
    if (!first || aligning) return;
    aligning = true;
    const URect r = first->getFrameRect();
    if (alignment & (kSecondRight | kSecondBelow))
    {
        if (countSubViews() == 2)
        {
            Veltraxon::Rect rest(0, 0, getWidth(), getHeight());
            // In a 300 wide container, a first child 80 wide leaves 80 to 300 for the second.
            if (alignment & kSecondRight) rest.left = r.getWidth();
            if (alignment & kSecondBelow) rest.top = r.getHeight();
            getSubView(1)->setFrameRect(rest, true);
        }
        aligning = false;
        return;
    }
    int32 x = r.left, y = r.top;
    // Centring wins over the edge flags. With neither, the child keeps its coordinate; a child 100
    // wide centred in 300 starts at 100.
    if (alignment & kHorizontalCenter)
        x = (getWidth() - r.getWidth()) / 2;
    else if (alignment & kRight)
        x = getWidth() - r.getWidth();
    if (alignment & kVerticalCenter)
        y = (getHeight() - r.getHeight()) / 2;
    else if (alignment & kBottom)
        y = getHeight() - r.getHeight();
    const URect placed(x, y, x + r.getWidth(), y + r.getHeight());
    if (placed != r) first->setFrameRect(placed, true);
    if (alignment & kHideOutside)
    {
        const bool inside =
            placed.left >= 0 && placed.top >= 0 && placed.right <= getWidth() && placed.bottom <= getHeight();
        if (inside)
            first->show();
        else
            first->hide();
    }
    aligning = false;
}
