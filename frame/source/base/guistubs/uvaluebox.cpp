#include "base/guistubs/uvaluebox.h"

#include "base/guistubs/uvalue.h"

UValueBox::UValueBox(const URect& rect, int32 style, UValue* value)
    : UControl(kValueBox, rect, value, nullptr), style(style)
{
    if (value) value->addDependent(this);
}

UValueBox::UValueBox(const UValueBox& other) : UControl(other), style(other.style)
{
    if (getValue()) getValue()->addDependent(this);
}

UValueBox::~UValueBox()
{
    if (getValue()) getValue()->removeDependent(this);
}

void UValueBox::setValue(UValue* newValue)
{
    UValue* old = getValue();
    if (newValue == old) return;
    if (old) old->removeDependent(this);
    UControl::setValue(newValue);
    if (newValue) newValue->addDependent(this);
    invalidate();
}

void UValueBox::getText(Veltraxon::String& out) const
{
    out.assign("");
    if (UValue* value = getValue()) value->toString(out);
}

void UValueBox::update(CmObject* sender, int32 /*code*/)
{
    if (sender && sender == getValue()) invalidate();
}
