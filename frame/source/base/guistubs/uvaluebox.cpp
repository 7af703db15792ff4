#include "base/guistubs/uvaluebox.h"

#include "base/guistubs/uvalue.h"

UValueBox::UValueBox(const URect& rect, UValue* value, int32 style) : UView(rect), value(value), style(style)
{
    if (value) value->retain();
}

UValueBox::UValueBox(const UValueBox& other) : UView(other), value(other.value), style(other.style)
{
    if (value) value->retain();
}

UValueBox::~UValueBox()
{
    if (value) value->releaseRef();
}

void UValueBox::getText(Veltraxon::String& out) const
{
    if (value)
        value->toString(out);
    else
        out.assign(u"");
}
