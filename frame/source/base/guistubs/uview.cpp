#include "base/guistubs/uview.h"

#include <map>
#include <memory>

UCursor* UCursor::getCursor(int32 id)
{
    static std::map<int32, std::unique_ptr<UCursor>> cursors;
    std::unique_ptr<UCursor>& cursor = cursors[id];
    if (!cursor) cursor.reset(new UCursor(id));
    return cursor.get();
}

UView::UView(const UView& other)
    : CmObject(other), rect(other.rect), title(other.title), cursor(other.cursor),
      attachment(other.attachment), enabled(other.enabled), shown(other.shown)
{
}

UView::~UView()
{
    for (UView* child : children)
        child->release();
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
