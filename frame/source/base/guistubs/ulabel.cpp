/*
 * Stores the label's title in UView; setTitle also requests a redraw.
 */
#include "base/guistubs/ulabel.h"

ULabel::ULabel(const URect& rect, int32 style, const char16* title) : UView(rect), style(style)
{
    UView::setTitle(title);
}

void ULabel::setTitle(const char16* text)
{
    UView::setTitle(text);
    invalidate();
}
