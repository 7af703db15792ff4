/*
 * Turns a click on the preset name field into the device's preset browser, and outlines the field
 * while the name is empty. Without a device the click goes to the text edit as usual.
 */
#include "audio/plugins/presets/karnboxprogramedit.h"

#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"

KarnboxProgramEdit::KarnboxProgramEdit(const URect& rect, int32 style, UValue* value,
                                       QebCtrlInternalEffect* device, int32 justification)
    : UTextEdit(rect, style, value, nullptr, 0), device(device), justification(justification)
{
    // The justification's numbers are the ones the text is drawn with.
    setAlignment(uint8(justification == kLeft || justification == kRight ? justification : kCentred));
}

bool KarnboxProgramEdit::onMouseDown(const Veltraxon::Point& where)
{
    if (!device) return UTextEdit::onMouseDown(where);
    // A copy, since localToGlobal converts the point in place.
    Veltraxon::Point screen = where;
    localToGlobal(screen);
    device->browsePresets(&screen.x, &screen.y);
    return true;
}

bool KarnboxProgramEdit::draw(const Veltraxon::Rect& update)
{
    UTextEdit::draw(update);
    const int32 style = getStyle();
    // The outline is left out while the user types and for the styles kFramed and kNoField; the
    // base class has drawn by then, so the answer is true either way.
    if (isEditing() || (style & (kFramed | kNoField))) return true;
    Veltraxon::String text;
    getText(text);
    if (!text.isEmpty()) return true;
    // The frame of an inactive field: it marks the place, not a value.
    UDrawPort port(this);
    if (UScheme* scheme = UScheme::getDefault())
        scheme->drawElement(&port, URect(0, 0, getWidth(), getHeight()), 7, nullptr);
    return true;
}
