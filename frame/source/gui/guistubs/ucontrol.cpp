/*
 * Every control, whether newly made or copied, holds its own reference to the shared value and
 * gives it back when destroyed.
 */
#include "gui/guistubs/ucontrol.h"

#include "base/guistubs/uvalue.h"

UControl::UControl(int32 kind, const URect& rect, UValue* value, const char16* title)
    : UView(rect), kind(kind), value(value), title(title ? title : u"")
{
    if (value) value->retain();
}

UControl::UControl(const UControl& other)
    : UView(other), kind(other.kind), value(other.value), title(other.title)
{
    if (value) value->retain();
}

UControl::~UControl()
{
    if (value) value->releaseRef();
}
