/*
 * Keeps the display in use in one global pointer that get() reads on each call, so set() acts at
 * once.
 */
#include "gui/graphics/uplatformdisplay.h"

#include "platform/display/display.h"

namespace
{

Platform::Display* current = nullptr;

} // namespace

Platform::Display& UPlatformDisplay::get()
{
    if (current) return *current;
    static Platform::HeadlessDisplay fallback;
    return fallback;
}

void UPlatformDisplay::set(Platform::Display* display)
{
    current = display;
}
