/*
 * Maps a port's rectangle to device coordinates and hands it to the platform's theme painter,
 * which gets a bare device context and plain numbers and so cannot apply the port's transform
 * itself.
 */
#include "gui/controls/uthemebutton.h"

#include "gui/graphics/udrawport.h"
#include "gui/graphics/uphysicaldrawdevice.h"

namespace ThemeButtons
{

Veltraxon::Rect toDevice(UDrawPort& port, const Veltraxon::Rect& rect)
{
    Veltraxon::Rect r = rect;
    port.getTransform().transform(r);
    return r;
}

bool draw(UDrawPort& port, const Veltraxon::Rect& rect, const Platform::ThemeButton& button)
{
    port.prepare();
    const Veltraxon::Rect r = toDevice(port, rect);
    UPhysicalDrawDevice* device = port.getDevice();
    // Without a device, a usable clip or a context, nothing is painted and the caller gets false.
    if (!device || !device->applyClip() || !device->getContext()) return false;
    return Platform::Theme::current().drawButton(*device->getContext(), button, r.left, r.top,
                                                 r.right - r.left, r.bottom - r.top);
}

int32 metric(int which, int32 fallback)
{
    int value = 0;
    return Platform::Theme::current().getMetric(which, value) ? value : fallback;
}

} // namespace ThemeButtons
