/*
 * Adds a guard ahead of the pure virtual openPopup: a derived pop-up is only asked to open for a
 * present, enabled value.
 */
#include "gui/controls/uoptionpopup.h"

#include "base/values/uvalue.h"

UOptionPopup::UOptionPopup(const Veltraxon::Rect& frame, int32 style, UValue* value, const char16* title,
                           int32 fieldWidth)
    : UOptionMenu(frame, value, style, title, fieldWidth)
{
}

bool UOptionPopup::onMouseDown(const Veltraxon::Point&)
{
    UValue* value = getValue();
    if (!value || !value->isEnabled()) return true;
    return openPopup();
}
