#include "base/guistubs/utextedit.h"

#include "base/guistubs/uvalue.h"

UTextEdit::UTextEdit(const URect& rect, int32 style, UValue* value, const char16* title, int32 labelWidth)
    : UView(rect), style(style), value(value), title(title ? title : u""), labelWidth(labelWidth)
{
    if (value) value->retain();
}

UTextEdit::UTextEdit(const UTextEdit& other)
    : UView(other), style(other.style), value(other.value), title(other.title), labelWidth(other.labelWidth)
{
    if (value) value->retain();
}

UTextEdit::~UTextEdit()
{
    if (value) value->releaseRef();
}
