#include "audio/plugins/presets/karnboxprogramedit.h"

#include "audio/plugins/device/qebctrlinternaleffect.h"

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
    Veltraxon::Point screen = where;
    localToGlobal(screen);
    device->browsePresets(&screen.x, &screen.y);
    return true;
}
