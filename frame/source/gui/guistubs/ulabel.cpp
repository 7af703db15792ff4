/*
 * Retitling goes through setText, so null empties the label, and then invalidates the view.
 */
#include "gui/guistubs/ulabel.h"

ULabel::ULabel(const URect& rect, int32 style, const char16* text, int32 alignment)
    : UView(rect), style(style), text(text ? text : u""), alignment(alignment)
{
}

void ULabel::setTitle(const char16* newText)
{
    setText(newText);
    invalidate();
}
