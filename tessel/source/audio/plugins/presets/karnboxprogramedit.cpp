#include "audio/plugins/presets/karnboxprogramedit.h"

#include "audio/plugins/device/qebctrlinternaleffect.h"

KarnboxProgramEdit::KarnboxProgramEdit(const URect& rect, int32 style, UValue* value,
                                       QebCtrlInternalEffect* device, int32 justification)
    : UTextEdit(rect, style, value, nullptr, 0), device(device), justification(justification)
{
}

bool KarnboxProgramEdit::onMouseDown(const Veltraxon::Point& where)
{
    if (!device) return UTextEdit::onMouseDown(where);
    Veltraxon::Point screen = where;
    localToGlobal(screen);
    device->browsePresets(&screen.x, &screen.y);
    return true;
}
