#include "base/guistubs/uview.h"

#include "base/guistubs/ucontroller.h"
#include "base/guistubs/udocwindow.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>

namespace
{
std::atomic<int32> waitDepth{0};
}

UWaitCursor::UWaitCursor(bool on) : on(on)
{
    if (on) waitDepth++;
}

UWaitCursor::~UWaitCursor()
{
    if (on) waitDepth--;
}

int32 UWaitCursor::getDepth()
{
    return waitDepth.load();
}

UCursor* UCursor::getCursor(int32 id)
{
    static std::map<int32, std::unique_ptr<UCursor>> cursors;
    std::unique_ptr<UCursor>& cursor = cursors[id];
    if (!cursor) cursor.reset(new UCursor(id));
    return cursor.get();
}

UView::UView(const UView& other)
    : CmObject(other), rect(other.rect), title(other.title), cursor(other.cursor),
      attachment(other.attachment), enabled(other.enabled), shown(other.shown), wantsFocus(other.wantsFocus)
{
}

UView::~UView()
{
    UController& controller = UController::instance();
    if (controller.getFocusView() == this) controller.setFocusView(nullptr);
    for (UView* child : children)
    {
        child->parent = nullptr;
        child->release();
    }
}

bool UView::removeView(UView* child, bool release)
{
    auto found = std::find(children.begin(), children.end(), child);
    if (!child || found == children.end()) return false;
    children.erase(found);
    child->parent = nullptr;
    if (release) child->release();
    return true;
}

UWindow* UView::getWindow() const
{
    for (const UView* view = this; view; view = view->parent)
        if (view->isA("UWindow")) return static_cast<UWindow*>(const_cast<UView*>(view));
    return nullptr;
}

void UView::localToGlobal(UPoint& point) const
{
    for (const UView* view = this; view; view = view->parent)
    {
        point.x += view->rect.left;
        point.y += view->rect.top;
    }
}

bool UView::hasFocus() const
{
    return UController::instance().getFocusView() == this;
}

void UView::addView(UView* child)
{
    if (!child || child == this) return;
    child->parent = this;
    children.push_back(child);
}

UView* UView::getView(int32 index) const
{
    if (index < 0 || index >= countViews()) return nullptr;
    return children[static_cast<size_t>(index)];
}

int32 UView::getContentWidth() const
{
    int32 width = 0;
    for (const UView* child : children)
        if (child->rect.right > width) width = child->rect.right;
    return width;
}

int32 UView::getContentHeight() const
{
    int32 height = 0;
    for (const UView* child : children)
        if (child->rect.bottom > height) height = child->rect.bottom;
    return height;
}

void UView::sizeToFit(int32 horizontalMargin, int32 verticalMargin)
{
    rect.right = rect.left + getContentWidth() + horizontalMargin;
    rect.bottom = rect.top + getContentHeight() + verticalMargin;
}
