/*
 * Keeps one child visible according to a value and passes messages to the child at that value's
 * position. Changes of the value, added children and attachment all go through update into
 * switchChildren, which compares each child's index with the value, moves focus out of what it
 * hides and then adjusts sizes. With the resize styles the new size travels from the inside
 * outwards, ancestor by ancestor, before the window is redrawn.
 */
#include "gui/layout/ualternateview.h"

#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/layout/urowcolumn.h"
#include "gui/views/uwindow.h"

#include <algorithm>

UAlternateView::UAlternateView(const Veltraxon::Rect& frame, UValue* boundValue, int32 viewStyle)
    : UControl(frame, nullptr, boundValue), style(viewStyle)
{
    // Enabled once here; switchChildren then leaves the state alone for this style instead of
    // copying it from the value.
    if (style & kAlwaysActive) setEnabled(true);
}

UView* UAlternateView::childAtValue() const
{
    UValue* value = getValue();
    if (!value) return nullptr;
    // With minimum 3 and value 5 the position is 2. The subtraction is done in 64 bits so that a
    // wide range cannot overflow.
    const int64 position = int64(value->getValue()) - value->getMin();
    if (position < 0 || position >= countSubViews()) return nullptr;
    return getSubView(int32(position));
}

UView* UAlternateView::getShownChild() const
{
    for (int32 i = 0; i < countSubViews(); ++i)
        if (getSubView(i)->isShown()) return getSubView(i);
    return nullptr;
}

void UAlternateView::update(CmObject* subject, int32 message)
{
    if (subject == getValue() && message == 1)
    {
        switchChildren();
        return;
    }
    UControl::update(subject, message);
}

void UAlternateView::switchChildren()
{
    UValue* value = getValue();
    if (!value) return;
    if (!(style & kAlwaysActive)) setEnabled(value->isEnabled());
    if (countSubViews() == 0) return;
    UController& controller = UController::instance();
    UView* shownChild = nullptr;
    // Runs beside the index as the value each child stands for, in 64 bits so that counting past
    // the largest int32 is no problem.
    int64 counter = value->getMin();
    const int64 current = value->getValue();
    for (int32 i = 0; i < countSubViews(); ++i, ++counter)
    {
        UView* child = getSubView(i);
        if (counter == current)
        {
            child->show();
            child->setEnabled(true);
            shownChild = child;
            continue;
        }
        // A focus inside an alternative that goes goes with it.
        auto* focus = static_cast<UView*>(controller.getFocusView());
        if (focus && (focus == child || focus->isDescendantOf(child)))
        {
            // The window and the controller each keep a focus, so both are cleared, and this
            // happens before the child is hidden.
            if (UWindow* window = focus->getWindow()) window->setFocus(nullptr);
            controller.setFocusView(nullptr);
        }
        child->hide();
        child->setEnabled(false);
    }
    // With three children, minimum 0 and value 7, no child matches and the third one is shown.
    if ((style & kLimitLast) && !shownChild)
    {
        shownChild = getLastSubView();
        shownChild->show();
        shownChild->setEnabled(true);
    }
    UWindow* window = getWindow();
    if (style & kResizeToChild)
    {
        const URect placed = shownChild ? shownChild->getFrameRect() : URect();
        // The earlier state is remembered and put back, so a hold on child layout that was set
        // outside survives this resize.
        const bool suspended = (getFlags() & kNoChildLayout) != 0;
        setNoChildLayout(true);
        // The child's right and bottom edges give the size, so its offset counts: a child from 10
        // to 110 makes the view 110 wide. With no child shown the view shrinks to nothing.
        const URect& frame = getFrameRect();
        setFrameRect(Veltraxon::Rect(frame.left, frame.top, frame.left + (shownChild ? placed.right : 0),
                                     frame.top + (shownChild ? placed.bottom : 0)),
                     true);
        setNoChildLayout(suspended);
        // Has an effect only together with kResizeToChild. The walk starts at the parent because
        // each ancestor's size depends on the one just changed inside it.
        if (style & kResizeParents)
        {
            for (UView* ancestor = getParent(); ancestor; ancestor = ancestor->getParent())
            {
                const bool held = (ancestor->getFlags() & kNoChildLayout) != 0;
                ancestor->setNoChildLayout(true);
                if (ancestor->isA("URowColumn"))
                    static_cast<URowColumn*>(ancestor)->arrange();
                else
                {
                    fitToChildren(ancestor, 0, 0);
                    ancestor->invalidate();
                }
                ancestor->setNoChildLayout(held);
            }
            if (window)
            {
                // Native controls place themselves when told of their size.
                CmArray natives(0, 10);
                window->findViewsOfClass("UDialogControl", natives, true);
                for (int32 i = 0; i < natives.count(); ++i)
                {
                    auto* control = static_cast<UView*>(natives.at(i));
                    control->onSize(control->getSizeRect());
                }
                window->drawNow(true);
            }
            return;
        }
    }
    if (window) window->drawNow(true);
}

bool UAlternateView::notify(FMessage& message)
{
    if (message.isMessage("Wheel")) return false;
    if (UView* child = countSubViews() > 0 ? childAtValue() : nullptr) return child->notify(message);
    return UControl::notify(message);
}

bool UAlternateView::addView(UView* view)
{
    const bool added = UView::addView(view);
    // Handled as a change of the value, so the new child is shown or hidden at once.
    if (added) update(getValue(), 1);
    return added;
}

bool UAlternateView::attached(UView* parent)
{
    const bool result = UView::attached(parent);
    update(getValue(), 1);
    return result;
}

void UAlternateView::fitToChildren(UView* view, int32 horizontalMargin, int32 verticalMargin)
{
    if (!view || view->countSubViews() == 0) return;
    // Only real children count.
    URect united(30000, 30000, -30000, -30000);
    // The rectangle starts inside out, so the first child replaces its starting edges.
    for (int32 i = 0; i < view->countSubViews(); ++i)
    {
        const URect& child = view->getSubView(i)->getFrameRect();
        united.left = std::min(united.left, child.left);
        united.top = std::min(united.top, child.top);
        united.right = std::max(united.right, child.right);
        united.bottom = std::max(united.bottom, child.bottom);
    }
    URect frame = view->getFrameRect();
    const URect& size = view->getSizeRect();
    // A view 200 wide from 0 whose children end at 150, with margin 10, gets the right edge 200 +
    // 150 + 10 - 200 = 160.
    if (horizontalMargin > -1) frame.right = frame.right + united.right + horizontalMargin - size.getWidth();
    if (verticalMargin > -1) frame.bottom = frame.bottom + united.bottom + verticalMargin - size.getHeight();
    if (frame != view->getFrameRect()) view->setFrameRect(frame, false);
}
