#include "gui/guistubs/uvaluebox.h"

#include "base/values/uvalue.h"

UValueBox::UValueBox(const URect& rect, UValue* value, int32 style) : UView(rect), value(value), style(style)
{
    // Views do not take the focus unless they ask; a value box edits in place.
    setWantsFocus(true);
    if (!value) return;
    value->retain();
    value->addDependent(this);
}

UValueBox::UValueBox(const UValueBox& other) : UView(other), value(other.value), style(other.style)
{
    if (!value) return;
    value->retain();
    value->addDependent(this);
}

UValueBox::~UValueBox()
{
    if (!value) return;
    value->removeDependent(this);
    value->releaseRef();
}

void UValueBox::setValue(UValue* newValue)
{
    if (newValue == value) return;
    if (newValue)
    {
        newValue->retain();
        newValue->addDependent(this);
    }
    if (value)
    {
        value->removeDependent(this);
        value->releaseRef();
    }
    value = newValue;
    invalidate();
}

void UValueBox::getText(Veltraxon::String& out) const
{
    if (value)
        value->toString(out);
    else
        out.assign(u"");
}

void UValueBox::update(CmObject* sender, int32 /*code*/)
{
    if (sender && sender == value) invalidate();
}
