#include "gui/guistubs/utextedit.h"

#include "base/values/uvalue.h"

UTextEdit::UTextEdit(const URect& rect, int32 style, UValue* value, const char16* title, int32 labelWidth)
    : UView(rect), style(style), value(value), title(title ? title : u""), labelWidth(labelWidth)
{
    setWantsFocus((style & kNoFocusStop) == 0);
    if (value) value->retain();
}

UTextEdit::UTextEdit(const UTextEdit& other)
    : UView(other), style(other.style), value(other.value), title(other.title), labelWidth(other.labelWidth)
{
    if (value) value->retain();
}

UTextEdit::~UTextEdit()
{
    setTarget(nullptr);
    if (value) value->releaseRef();
}

void UTextEdit::setText(const char16* text)
{
    if (!value)
    {
        value = new UStringValue;
        if (target) value->addDependent(target);
    }
    if (value->isA("UStringValue")) static_cast<UStringValue*>(value)->setString(text);
}

void UTextEdit::setTarget(CmObject* listener)
{
    if (listener == target) return;
    if (value && target) value->removeDependent(target);
    target = listener;
    if (value && target) value->addDependent(target);
}
